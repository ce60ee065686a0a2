// The video streams from end to end, in a process of their own: the real media-process
// service runs its entry on a thread of the test, the real media-control server loads the video
// stream plug-in, the real RTP channel plug-in and the control plug-in (whose codecs make real
// queues in the server's queue map), and an encode and a decode stream are created, configured,
// started, stopped and freed through the real media-control client. What the service did is
// seen on the loop-back addresses: the ports it bound for each channel are taken while the
// stream lives and free again once it is gone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_e2e.h"
#include "strmtest_controls.h"
#include "video_codec_interface.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using rtp_test::FreePair;
using rtp_test::PortFree;
using strm_e2e::ChannelStatus;
using strm_e2e::Script;
using strm_e2e::Stream;

// A stream whose channel is configured with a loop-back pair of its own; the pair's first
// port (0 on failure), bound by the service once this returns.
uint16_t Configure(uint32_t stream, int direction)
{
    const uint16_t local = FreePair();
    const uint16_t remote = FreePair();
    if (local == 0 || remote == 0) {
        ADD_FAILURE() << "no free ports";
        return 0;
    }
    const std::string json =
        "{\"userContextId\": 1, \"type\": 1, \"direction\": " + std::to_string(direction) + ", \"payload\": 96,"
        " \"localRtp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(local) + "},"
        " \"localRtcp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(local + 1) + "},"
        " \"remoteRtp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(remote) + "},"
        " \"remoteRtcp\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(remote + 1) + "}}";
    EXPECT_EQ(VyraMediaStreamSetParam(stream, kMediaChannelRtp, json.c_str()), 0);
    const bool bound = vyra::test::WaitFor(
        [&] { return !PortFree(local) && !PortFree(static_cast<uint16_t>(local + 1)); }, 30000);
    EXPECT_TRUE(bound);
    return bound ? local : 0;
}

// Posted start, then a request answered after it.
void Start(uint32_t stream)
{
    ASSERT_EQ(VyraMediaStartStream(stream), 0);
    (void)VyraMediaGetStreamState(stream);
}

void StreamsThroughTheRealService()
{
    strm_e2e::StartService();
    vyra::test::TempDir dir;
    strm_e2e::StartServer(dir, {"libvyra_mediacontrol_channels_rtp", "strmtest_controls",
                                "libvyra_mediacontrol_stream_video"});
    if (::testing::Test::HasFatalFailure()) {
        return;
    }

    // The encode stream: the channel's queue bound by the service, the chain started in order.
    uint32_t encode = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromDeviceId(0x1170001, 0x4010000, &encode), 0);
    const uint16_t sendPort = Configure(encode, 1);
    ASSERT_NE(sendPort, 0u);
    EXPECT_TRUE(server_test::HasLine("CreateStrm|mc stm ")) << "the stream was added and bound";
    Script().Clear();
    Start(encode);
    EXPECT_EQ(VyraMediaGetStreamState(encode), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_EQ(ChannelStatus(encode), static_cast<int>(IMediaControl::CONTROL_RUNNING));
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"source OnStart 0x1170001 rtp=3",
                                                           "encoder ConnectCodec 0x1170001",
                                                           "encoder OnStart 0x2020000 rtp=3"}));

    // The decode stream: the decoder's real queue bound by the service; the first picture runs it.
    uint32_t decode = 0;
    ASSERT_EQ(VyraMediaCreateStream(0x4020000, &decode), 0);
    const uint16_t recvPort = Configure(decode, 2);
    ASSERT_NE(recvPort, 0u);
    Start(decode);
    EXPECT_EQ(ChannelStatus(decode), static_cast<int>(IMediaControl::CONTROL_RUNNING));
    EXPECT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::CREATE));
    MediaControl *decoder = nullptr;
    {
        SyncCallback callback;
        callback.SetCallback([&] { decoder = Stream(decode)->GetControl(static_cast<int>(kMediaVideoDec)); });
        callback.Run();
    }
    std::thread engine([&] { Script().decoderStatus(*decoder, true); });
    engine.join();
    EXPECT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::RUNNING));

    // Stopped and freed: the service gave the ports up.
    for (uint32_t stream : {encode, decode}) {
        ASSERT_EQ(VyraMediaStopStream(stream), 0);
        ASSERT_EQ(VyraMediaFreeStream(stream), 0);
    }
    for (uint16_t port : {sendPort, recvPort}) {
        EXPECT_TRUE(strm_e2e::PairFreed(port)) << port;
    }
    strm_e2e::PrintLinesOnFailure();
}

TEST(VideoStreamEndToEnd, EncodeAndDecodeStreamsThroughTheRealServerAndTheRealMediaProcessService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StreamsThroughTheRealService();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
