// The share streams through the real media-control client against the test program's stand-in
// media-control service, for what the real server cannot be made to do: refuse a free, hand out a
// malformed device list, name a transfer device with the snapshot queues' shared-memory map.
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "media_service_stand_in.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_monitor.h"
#include "projection_env.h"
#include "share_session_setup.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_codec_types.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_os_queue.h"

namespace mediastreams {
namespace {

using projtest::SawLine;
using projtest::media::CallsOf;

constexpr uint32_t kShareMic = 0x10e0005u;
constexpr uint32_t kByomMic = 0x10e0006u;
constexpr uint32_t kKeyMic = 0x10e0007u;

class MediaStreamsTest : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::EngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                    "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kShareMic) +
                                        ",\"deviceName\":\"Corvalink\"},{\"deviceId\":" + std::to_string(kByomMic) +
                                        ",\"deviceName\":\"VyraByom\"},{\"deviceId\":" + std::to_string(kKeyMic) +
                                        ",\"deviceName\":\"CorvalinkKey\"}]}");
        uint32_t id = 0u;
        projtest::StartShareSession(&id);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(id, 0u);
        projtest::media::Reset();
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                    "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kShareMic) +
                                        ",\"deviceName\":\"Corvalink\"},{\"deviceId\":" + std::to_string(kByomMic) +
                                        ",\"deviceName\":\"VyraByom\"},{\"deviceId\":" + std::to_string(kKeyMic) +
                                        ",\"deviceName\":\"CorvalinkKey\"}]}");
    }
    void TearDown() override
    {
        ProjectionClientSetEncryptFlag(0u);
        (void)CloseMediaChannel();
        ProjectionSetIsSupportHid(0u);
        ProjectionClientSeamSetShareClock(nullptr);
        projtest::EngineTest::TearDown();
    }
};

// The real service forgets a stream whatever its plug-in answers, so only this service can refuse
// a free: a video stream that cannot be freed keeps the share open.
TEST_F(MediaStreamsTest, AVideoStreamTheServiceCannotFreeKeepsTheShareOpen)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 3));
    projtest::media::SetResult(FREE_STREAM, 1u);
    EXPECT_EQ(CloseMediaChannel(), 0u);
    EXPECT_TRUE(SawLine("StopAndFreeStream video failed[1]!"));
    projtest::media::Reset();
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_TRUE(SawLine("air enc had opened"));
    EXPECT_TRUE(CallsOf(CREATE_STREAM_FROM_SRC).empty());
}

// A stop the service did not answer is no stop: "Cast audio" unticked must not read as the
// share's sound stopped when the stream may still run. The share microphone goes off all the
// same, and a stop the service answers is a success again.
TEST_F(MediaStreamsTest, AnAudioStopTheServiceDidNotAnswerIsReportedAsFailed)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 3));
    projtest::media::Barrier();
    projtest::ClearLines();
    projtest::media::SetReply(STREAM_STOP, {});
    EXPECT_EQ(ProjectionClientStopMediaStream(0u), 1u);
    EXPECT_TRUE(SawLine("VyraMediaStopStream failed, ret "));
    EXPECT_FALSE(SawLine("stop type 0 stream succ"));
    EXPECT_TRUE(SawLine("activate 0 deviceId")) << "the share microphone stays on";
    projtest::media::Reset();
    EXPECT_EQ(ProjectionClientStopMediaStream(0u), 0u);
    EXPECT_TRUE(SawLine("stop type 0 stream succ"));
}

// The share's sound is optional: without the share microphone (no virtual microphone
// "Corvalink" until the audio service makes one) the share opens with its picture and pointer and
// says why in the log; the service is not asked for a stream of no device.
TEST_F(MediaStreamsTest, WithoutTheShareMicrophoneTheShareOpensWithoutSound)
{
    projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kByomMic) +
                                    ",\"deviceName\":\"VyraByom\"}]}");
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 2));
    projtest::media::Barrier();
    EXPECT_EQ(CallsOf(STREAM_START).size(), 2u) << "video and pointer only";
    EXPECT_EQ(CallsOf(CREATE_STREAM_FROM_DEVICE_ID).size(), 0u) << "a stream of no microphone";
    EXPECT_TRUE(SawLine("no microphone \"Corvalink\" for the audio stream"));
    EXPECT_TRUE(SawLine("the share opens without audio: the share microphone \"Corvalink\" cannot be had"));
    // The application hears why the share is silent, once.
    projtest::NotifyBarrier();
    const auto errors = projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].p1, uint32_t{CORVALINK_SHARE_AUDIO_UNAVAILABLE});
    // The channel is open: a second open finds it so, and the close ends what was started.
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_TRUE(SawLine("air enc had opened"));
    EXPECT_EQ(CloseMediaChannel(), 0u);
    projtest::media::Barrier();
    EXPECT_EQ(CallsOf(STREAM_STOP).size(), 2u);
}

// The share's audio encoder is set up with the audio send settings the client starts with
// (Opus, one channel, 48 kHz), so its stream carries the device's Opus payload type; an encoder
// document of codec 0 at no rate and no channel would leave the service's encoder unset.
TEST_F(MediaStreamsTest, TheShareAudioEncoderIsSetUpForOpus)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 2));
    projtest::media::Barrier();
    bool found = false;
    for (const projtest::media::Call &c : CallsOf(STREAM_SET_PARAM)) {
        if (c.word != 0x2000000u) {
            continue;
        }
        found = true;
        const Json::Value doc = projtest::media::ParseJson(c.text);
        EXPECT_EQ(doc["codecInfo"]["codecType"].asUInt(), 4u) << c.text;
        EXPECT_EQ(doc["codecInfo"]["channels"].asUInt(), 1u) << c.text;
        EXPECT_EQ(doc["codecInfo"]["sample"].asUInt(), 5u) << "48000 Hz: " << c.text;
        EXPECT_EQ(doc["codecInfo"]["payload"].asUInt(), 116u) << c.text;
        EXPECT_EQ(doc["opus"]["minRate"].asUInt(), 24u) << c.text;
    }
    EXPECT_TRUE(found) << "no audio encoder document";
}

// A device list the real service never gives (its lists are built from the devices it has) still
// finds nothing, with the reason in the log.
TEST_F(MediaStreamsTest, MalformedDeviceListsFindNothing)
{
    const struct {
        const char *list;
        const char *line;
    } cases[] = {
        {"{\"deviceInfo\":[]}", "no member named deviceNum"},
        {"{\"deviceNum\":1,\"deviceInfo\":[]}", "get deviceInfo failed"},
        {"[1,", "parse json failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        projtest::media::Reset();
        projtest::ClearLines();
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE, c.list);
        EXPECT_EQ(ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, "Corvalink"), -1);
        EXPECT_TRUE(SawLine(c.line));
    }
}

// The snapshot queues come from the shared-memory map the service names in its transfer device's
// document; without it the start-up goes on without them.
TEST_F(MediaStreamsTest, StartUpAttachesTwoSnapshotQueuesOfTheServicesMap)
{
    static const char *map = OsShmAdvancedQueueServerInit(("dpsnap" + std::to_string(getpid())).c_str());
    ASSERT_NE(map, nullptr);
    const struct {
        const char *why;
        std::string doc;  // empty: the service lists no transfer device
        const char *line;
    } cases[] = {
        {"the map named", "{\"typeName\":\"" + std::string(map) + "\"}", "OsShmAdvancedBuffCreateQueue primary id"},
        {"no transfer device", "", "get serverNameParam failed!"},
        {"not JSON", "{\"typeName\":", "parse json failed"},
        {"no name", "{\"typeName\":3}", "Get server name failed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ProjectionClientUninitMediaService();
        projtest::media::Reset();
        projtest::ClearLines();
        if (!c.doc.empty()) {
            projtest::media::SetDevices(0x1140000u, c.doc);
        }
        EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
        EXPECT_TRUE(SawLine(c.line));
        uint32_t primary = 0u;
        uint32_t secondary = 0u;
        ProjectionClientWithShareStreams([&](ShareStreamState &s) {
            primary = s.primarySnapshotQueue;
            secondary = s.secondarySnapshotQueue;
        });
        if (c.doc.rfind("{\"typeName\":\"", 0) == 0) {
            ASSERT_NE(primary, MEDIA_ID_NONE);
            ASSERT_NE(secondary, MEDIA_ID_NONE);
            EXPECT_NE(primary, secondary);
            OsShmPoolHandle pool;
            EXPECT_EQ(OSShmAdvancedGetQueinfoByID(primary, &pool), 0);
            EXPECT_EQ(OSShmAdvancedGetQueinfoByID(secondary, &pool), 0);
        } else {
            EXPECT_EQ(primary, MEDIA_ID_NONE);
            EXPECT_EQ(secondary, MEDIA_ID_NONE);
            EXPECT_TRUE(SawLine("GetShmServerName failed!"));
        }
    }
}

}  // namespace
}  // namespace mediastreams
