// The RTP channel from end to end, each case in a process of its own: the real media-process
// service runs its entry on a thread of the test, the real media-control server loads the
// plug-in and the peer plug-in (whose codec makes real queues in the server's queue map), and a
// channel stream is created, configured, started, given a rate, read for its statistics and
// freed through the real media-control client. What the service did is seen on the loop-back
// addresses: the ports it bound for the channel are taken while the stream lives and free again
// once it is gone. With the video-callback capability, the buffer functions the plug-in hands
// the video service (a task of the test) reach the service's engine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_capability.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "rtp_channel_interface.h"
#include "rtptest_peers.h"
#include "server_env.h"
#include "loopback_service.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"

namespace {

using rtp_test::FreePair;
using rtp_test::PortFree;
using rtp_test::ServiceAnswers;

void OnServer(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

RtpTestScript *Script()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kRtpTestScriptType));
    return media != nullptr ? static_cast<RtpTestScript *>(media->Interfaces()) : nullptr;
}

MediaControl *Channel(uint32_t streamId)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    return stream != nullptr ? stream->GetControl(static_cast<int>(kMediaChannelRtp)) : nullptr;
}

// The service on a thread, then the server loading the plug-ins from a configuration of the
// test (with the capability file given); the peer plug-in's codecs make real queues.
void StartServiceAndServer(const vyra::test::TempDir &dir, const char *capabilities)
{
    std::thread([] { (void)VyraMediaProcessTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(ServiceAnswers, 30000));

    const std::string cfg = dir.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml")
        << "<r><lib>libvyra_mediacontrol_channels_rtp</lib><lib>rtptest_peers</lib></r>";
    if (capabilities != nullptr) {
        std::filesystem::create_directories(cfg + "/mediacontrol/capability");
        std::ofstream(cfg + "/mediacontrol/capability/capability.xml") << capabilities;
    }
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaInitialize("./"), 0);
    ASSERT_NE(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp)), nullptr);
    EXPECT_TRUE(server_test::HasLine("init succeed!")) << "the service attached the server's queue map";
    ASSERT_NE(Script(), nullptr);
    Script()->realQueues = true;
}

// A channel stream configured with a loop-back pair of its own; the pair's first port (0 on
// failure), bound by the service once this returns.
uint16_t ConfiguredStream(uint32_t &stream)
{
    EXPECT_EQ(VyraMediaCreateStream(kRtpTestStreamType, &stream), 0);
    const uint16_t local = FreePair();
    const uint16_t remote = FreePair();
    if (local == 0 || remote == 0 || Channel(stream) == nullptr) {
        ADD_FAILURE() << "no stream or no free ports";
        return 0;
    }
    const std::string json =
        "{\"userContextId\": 1, \"type\": 1, \"direction\": 1, \"payload\": 96,"
        " \"localRtp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(local) + "},"
        " \"localRtcp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(local + 1) + "},"
        " \"remoteRtp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(remote) + "},"
        " \"remoteRtcp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(remote + 1) + "}}";
    EXPECT_EQ(VyraMediaStreamSetParam(stream, kMediaChannelRtp, json.c_str()), 0);
    // The service binds the pair the channel asked for.
    const bool bound = vyra::test::WaitFor(
        [&] { return !PortFree(local) && !PortFree(static_cast<uint16_t>(local + 1)); }, 30000);
    EXPECT_TRUE(bound);
    return bound ? local : 0;
}

void DumpLinesOnFailure()
{
    if (::testing::Test::HasFailure()) {
        for (const std::string &line : server_test::Lines()) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
}

void ChannelThroughTheRealService()
{
    vyra::test::TempDir dir;
    StartServiceAndServer(dir, nullptr);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    uint32_t stream = 0;
    const uint16_t local = ConfiguredStream(stream);
    ASSERT_NE(local, 0u);
    MediaControl *channel = Channel(stream);
    // The service took the stream into its user and bound it to the codec's real queue.
    EXPECT_TRUE(server_test::HasLine("CreateStrm|mc stm ")) << "the stream was added and bound";
    auto *rtp = static_cast<RtpInterface *>(channel->Interfaces());
    OnServer([&] {
        std::unique_ptr<RtpParametersImpl> p = rtp->CreateRtpParam();
        EXPECT_EQ(rtp->GetRtpParam(*p), 0);
        EXPECT_EQ(p->localRtp.port, local);
        EXPECT_EQ(p->localRtcp.port, local + 1);
    });

    // Started (the service enables the stream), then told the rate the far end may send: the
    // service answers. (The peer plug-in's streams are video send streams, on which the
    // service refuses an I-frame request, so none is asked for here.)
    ASSERT_EQ(VyraMediaStartStream(stream), 0);
    int flow = -2;
    int status = -1;
    OnServer([&] {
        status = channel->ControlStatus();
        flow = rtp->RequestFlowControl(2048);
    });
    EXPECT_EQ(status, IMediaControl::CONTROL_RUNNING);
    EXPECT_EQ(flow, 0);

    // The statistics come from the service's answer.
    char text[1024] = {};
    ASSERT_EQ(VyraMediaStreamGetParam(stream, kMediaChannelRtp, text, sizeof(text)), 0);
    EXPECT_NE(std::string(text).find("\"realTimeStatis\""), std::string::npos) << text;

    // Stopped and freed: the service gave the ports up.
    ASSERT_EQ(VyraMediaStopStream(stream), 0);
    ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] { return PortFree(local) && PortFree(static_cast<uint16_t>(local + 1)); }, 30000));
    EXPECT_FALSE(server_test::HasLine("failed")) << "no request of the channel failed";
    DumpLinesOnFailure();
}

// The video service's request task of the test: keeps the body of the callback request and
// answers every request with a header whose result is 0.
std::mutex g_videoLock;
std::vector<uint8_t> &g_videoRequest = *new std::vector<uint8_t>;  // the bus task outlives main()
int VideoServiceTask(TagMsgBlock *msg)
{
    VyraVideoNorthMsgHeader head{};
    const auto *data = static_cast<const uint8_t *>(msg->data);
    if (data != nullptr && msg->dataLen >= sizeof(head)) {
        std::memcpy(&head, data, sizeof(head));
    }
    if (head.msgId == VYRA_VIDEO_MSG_SET_CALLBACK) {
        std::lock_guard<std::mutex> guard(g_videoLock);
        g_videoRequest.assign(data, data + msg->dataLen);
    }
    VyraVideoNorthMsgHeader answer{};
    if (msg->msgType == 1) {
        (void)OsMsgSynSendResp(msg, &answer, sizeof(answer));
    }
    return 0;
}

using ReadWrite = uint32_t (*)(uint32_t, QueueBuffer **, uint32_t);
using Allocate = QueueBuffer *(*)(void);
using Free = uint32_t (*)(QueueBuffer *);

void VideoCallbackPathThroughTheRealService()
{
    vyra::test::BusTask video(VYRA_VIDEO_SERVICE_TASK, 64, VideoServiceTask);
    ASSERT_EQ(video.RegResult(), OS_MSG_OK);
    vyra::test::TempDir dir;
    StartServiceAndServer(dir, "<?xml version=\"1.0\"?>\n<caps>\n<is_support_videocallback capability=\"1\"/>\n</caps>\n");
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    // At load the video service was given the four buffer functions and no notification table.
    VyraVideoCallback callback{};
    {
        std::lock_guard<std::mutex> guard(g_videoLock);
        ASSERT_EQ(g_videoRequest.size(), VYRA_VIDEO_MSG_HEAD_LEN + sizeof(callback));
        VyraVideoNorthMsgHeader head;
        std::memcpy(&head, g_videoRequest.data(), sizeof(head));
        EXPECT_EQ(head.msgId, VYRA_VIDEO_MSG_SET_CALLBACK);
        std::memcpy(&callback, g_videoRequest.data() + VYRA_VIDEO_MSG_HEAD_LEN, sizeof(callback));
    }
    EXPECT_EQ(callback.notifyFunc, nullptr);
    ASSERT_NE(callback.readRtpBuffer, nullptr);
    ASSERT_NE(callback.writeRtpBuffer, nullptr);
    ASSERT_NE(callback.allocRtpBuffer, nullptr);
    ASSERT_NE(callback.freeRtpBuffer, nullptr);
    auto read = reinterpret_cast<ReadWrite>(callback.readRtpBuffer);
    auto write = reinterpret_cast<ReadWrite>(callback.writeRtpBuffer);
    auto allocate = reinterpret_cast<Allocate>(callback.allocRtpBuffer);
    auto release = reinterpret_cast<Free>(callback.freeRtpBuffer);

    uint32_t stream = 0;
    ASSERT_NE(ConfiguredStream(stream), 0u);
    const uint32_t codecQueue = Script()->lastQueue;
    ASSERT_NE(codecQueue, 0u);
    ASSERT_EQ(VyraMediaStartStream(stream), 0);

    // A buffer of the service's pool, filled with an RTP packet and written to the stream the
    // codec queue names; the service takes its own copy.
    QueueBuffer *buf = allocate();
    ASSERT_NE(buf, nullptr);
    ASSERT_GE(buf->len, 12u);
    std::memset(buf->data, 0, 12);
    buf->data[0] = 0x80; // version 2
    buf->data[1] = 96;
    EXPECT_EQ(write(codecQueue, &buf, 1), 0u);
    // More than one write takes is refused by the service, through the same path.
    std::vector<QueueBuffer *> many(65, buf);
    EXPECT_EQ(write(codecQueue, many.data(), 65), 1u);
    // A send stream has nothing to read; a queue no channel maps reads stream 0.
    QueueBuffer *got[4] = {};
    EXPECT_EQ(read(codecQueue, got, 4), 0u);
    EXPECT_EQ(read(0xFFFFu, got, 4), 0u);
    EXPECT_EQ(release(buf), 0u);
    EXPECT_EQ(release(nullptr), 1u);

    ASSERT_EQ(VyraMediaStopStream(stream), 0);
    ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    DumpLinesOnFailure();
}

TEST(RtpChannelEndToEnd, AChannelStreamThroughTheRealServerAndTheRealMediaProcessService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChannelThroughTheRealService();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RtpChannelEndToEnd, TheVideoEnginesBufferFunctionsReachTheRealService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VideoCallbackPathThroughTheRealService();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
