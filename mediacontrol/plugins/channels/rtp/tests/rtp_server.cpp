/*
 * Starts a real media-control server before each RtpServerTest case and takes it down afterwards.
 * SetUp writes a library list into a temporary directory, points the server at it, and returns
 * once a probe notification has come through, so a case begins with the notification path working.
 * The helpers then take two ways in: NewStream and Configure go through the client, while OnServer
 * runs a function on the server task. What the media process was asked is read from the shared
 * Peer().
 */
#include "rtp_server.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "media.h"
#include "media_module.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "server_env.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_wait.h"

namespace rtp_test {
namespace {
constexpr uint32_t kProbeStrmNo = 0xFFFFFF00u;
} // namespace

RtpTestScript &RtpServerTest::Script()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kRtpTestScriptType));
    EXPECT_NE(media, nullptr);
    return *static_cast<RtpTestScript *>(media->Interfaces());
}

void RtpServerTest::SetUp()
{
    Peer().Clear();
    const std::string cfg = dir_.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml")
        << "<r><lib>libvyra_mediacontrol_channels_rtp</lib><lib>rtptest_peers</lib></r>";
    // The path must be known before MediaInitialize, which loads the libraries listed there.
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(MediaInitialize("./"), 0);
    ASSERT_NE(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp)), nullptr);
    // The client subscribes to the media process's notifications from a thread of its own:
    // a notification for a stream nobody has is sent until one of them came through.
    int polls = 0;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            // One probe in 20 polls, the first included, is enough to catch the subscription
            // without flooding the bus.
            if (polls++ % 20 == 0) {
                Peer().Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, kProbeStrmNo, nullptr, 0);
            }
            return server_test::HasLine("strmNo = 0xffffff00, eventId:2.");
        },
        30000));
    // Drops the probes' lines, so that a case finds its own.
    server_test::ClearLines();
}

void RtpServerTest::TearDown()
{
    // A posted request (a configuration the peer has seen, whose handler is still running)
    // is finished before its stream goes.
    server_test::UninitializeOnServerTask();
}

uint32_t RtpServerTest::NewStream()
{
    uint32_t id = 0;
    EXPECT_EQ(VyraMediaCreateStream(kRtpTestStreamType, &id), 0);
    return id;
}

MediaControl *RtpServerTest::Channel(uint32_t streamId)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    // An unknown stream gives null, and Rtp passes the null on.
    return stream != nullptr ? stream->GetControl(static_cast<int>(kMediaChannelRtp)) : nullptr;
}

RtpInterface *RtpServerTest::Rtp(uint32_t streamId)
{
    MediaControl *channel = Channel(streamId);
    return channel != nullptr ? static_cast<RtpInterface *>(channel->Interfaces()) : nullptr;
}

void RtpServerTest::OnServer(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

void RtpServerTest::Configure(uint32_t streamId, const std::string &json, size_t configurations)
{
    ASSERT_EQ(VyraMediaStreamSetParam(streamId, kMediaChannelRtp, json.c_str()), 0);
    // The number is the total the peer has seen since its last Clear, so a case's second stream
    // waits for 2.
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_CONFIG_PARAM, configurations));
}

uint32_t RtpServerTest::StrmNoOfLastBinding()
{
    Bytes body = Peer().Last(MEDIAPROCESS_MSG_BIND_QUEUE);
    uint32_t strmNo = 0;
    // A missing or short binding yields 0.
    if (body.size() >= 4) {
        std::memcpy(&strmNo, body.data(), 4);
    }
    return strmNo;
}

} // namespace rtp_test
