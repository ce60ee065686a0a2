// Preview and display of streams on surfaces, the display map, view changes and the stream
// commands, against the stream and device plug-ins of the tests.
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "media_absent_interfaces.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"
#include "virtual_camera_out_interface.h"

using namespace server_test;

namespace {
struct ViewRecord {
    uint32_t streamId = 0;
    uint64_t displayId = 0;
    uint32_t screenId = 2;
    uint8_t mirror = 1;
    int32_t x = -5, y = 6, w = 640, h = 360;
    uint32_t scale = 1;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(kDisplayViewRecordLen, 0xEE);
        std::memcpy(out.data(), &streamId, 4);
        std::memcpy(out.data() + 8, &displayId, 8);
        std::memcpy(out.data() + 16, &screenId, 4);
        out[20] = mirror;
        const int32_t rect[] = {x, y, w, h};
        std::memcpy(out.data() + 24, rect, sizeof(rect));
        std::memcpy(out.data() + 40, &scale, 4);
        return out;
    }
};

std::vector<uint8_t> Records(const std::vector<ViewRecord> &records)
{
    std::vector<uint8_t> out;
    for (const ViewRecord &record : records) {
        std::vector<uint8_t> bytes = record.Bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<uint8_t> StopEntries(const std::vector<std::pair<uint32_t, uint64_t>> &entries)
{
    std::vector<uint8_t> out(entries.size() * kStopDisplayEntryLen, 0xEE);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(out.data() + i * kStopDisplayEntryLen, &entries[i].first, 4);
        std::memcpy(out.data() + i * kStopDisplayEntryLen + 8, &entries[i].second, 8);
    }
    return out;
}

std::atomic<int> g_submits{0};
std::atomic<int> g_heldSubmits{0};
// Asked from another thread while the display control applies the views.
void ProbeDisplayLock()
{
    ++g_submits;
    std::thread probe([] {
        if (MediaDisplayMutex().try_lock()) {
            MediaDisplayMutex().unlock();
        } else {
            ++g_heldSubmits;
        }
    });
    probe.join();
}

class StreamDisplay : public StreamServerTest {
protected:
    StreamDisplay() { libraries_ = {"srvtest_streams", "srvtest_channels", "srvtest_devices"}; }
    void SetUp() override
    {
        StreamServerTest::SetUp();
        MediaClearDisplayMapForTest();
        Devices()->onSubmit = ProbeDisplayLock;
        g_submits = 0;
        g_heldSubmits = 0;
    }
    void ClearCalls()
    {
        Script().calls.clear();
        Devices()->calls.clear();
        Channels()->calls.clear();
    }
    uint32_t NewStream(uint32_t type = 0x4020000) { return StreamWith(type, {}).StreamId(); }
    std::vector<std::pair<uint64_t, uint32_t>> Map()
    {
        auto map = MediaDisplayMapForTest();
        std::sort(map.begin(), map.end());
        return map;
    }
};

class DisplayWithoutScreen : public StreamServerTest {
protected:
    DisplayWithoutScreen() { libraries_ = {"srvtest_streams"}; }
};

class StreamCommands : public StreamDisplay {
protected:
    int Command(uint32_t id, const std::string &text)
    {
        return MediaStreamControl(id, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
};

std::string View(uint32_t flag, uint64_t surface, uint32_t scale)
{
    return "flag=" + std::to_string(flag) + " virt=1 mirror=1 type=0x1880001 mode=0 surface=" +
           std::to_string(surface) + " rect=-5,6,640,360 scale=" + std::to_string(scale) +
           " colour=4 level=1 screen=0x2";
}
} // namespace

TEST_F(StreamDisplay, PreviewTakesTheRecordWithoutTheDisplayFlag)
{
    uint32_t id = NewStream();
    for (uint32_t scale : {0u, 3u, 4u, 7u, 0xFFFFFFFFu}) {
        ClearCalls();
        ViewRecord record;
        record.streamId = 0x9999;  // preview takes the id of its request
        record.displayId = 0x1234567890ull;
        record.scale = scale;
        EXPECT_EQ(MediaStartStreamPreview(id, record.Bytes().data()), 0);
        EXPECT_EQ(Script().Calls(),
                  std::vector<std::string>{"preview " + Hex(id) + " " + View(0, 0x1234567890ull, scale <= 3 ? scale : 4)});
    }
    Script().previewResult = 8;
    EXPECT_EQ(MediaStartStreamPreview(id, ViewRecord().Bytes().data()), 8);
    EXPECT_EQ(MediaStartStreamPreview(0x7777, ViewRecord().Bytes().data()), -1);
    EXPECT_TRUE(HasLine("MediaStartStreamPreview|get stream[0x7777] failed!"));
    MediaStopStreamPreview(0x7777);
    EXPECT_TRUE(HasLine("MediaStopStreamPreview|get local preview stream failed!"));
}

TEST_F(StreamDisplay, OneSurfaceShowsOneStream)
{
    const uint32_t a = NewStream();
    const uint32_t b = NewStream();
    ViewRecord onA;
    onA.streamId = a;
    onA.displayId = 10;
    ViewRecord onB = onA;
    onB.streamId = b;

    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({onA}).data()), 0);
    ClearCalls();
    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({onB}).data()), 0);
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"erase " + Hex(a) + " 10", "display " + Hex(b) + " " + View(1, 10, 1)}));
    EXPECT_EQ(Map(), (std::vector<std::pair<uint64_t, uint32_t>>{{10, b}}));

    // The same stream on the same surface again: erased and set again.
    ClearCalls();
    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({onB}).data()), 0);
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"erase " + Hex(b) + " 10", "display " + Hex(b) + " " + View(1, 10, 1)}));
    EXPECT_EQ(g_submits.load(), 3);
    EXPECT_EQ(g_heldSubmits.load(), 3);  // every submit ran under the display lock

    Devices()->results["submit"] = 6;
    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({onA}).data()), 6);
}

TEST_F(StreamDisplay, AMissingStreamEndsTheRequestWithoutSubmit)
{
    const uint32_t a = NewStream();
    ViewRecord first;
    first.streamId = a;
    first.displayId = 1;
    ViewRecord missing = first;
    missing.streamId = 0x7777;
    missing.displayId = 2;
    EXPECT_EQ(MediaStartStreamsDisplay(2, Records({first, missing}).data()), -1);
    EXPECT_EQ(Script().Calls(), std::vector<std::string>{"display " + Hex(a) + " " + View(1, 1, 1)});
    EXPECT_EQ(g_submits.load(), 0);
    EXPECT_EQ(Map(), (std::vector<std::pair<uint64_t, uint32_t>>{{1, a}}));

    // A surface whose stream is gone is taken over without an erase.
    ASSERT_EQ(MediaFreeStream(a), 0);
    const uint32_t b = NewStream();
    ViewRecord takeOver = first;
    takeOver.streamId = b;
    ClearCalls();
    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({takeOver}).data()), 0);
    EXPECT_TRUE(HasLine("DeleteDuplicateDisplayParam|get stream[" + Hex(a) + "] failed!"));
    EXPECT_EQ(Script().Calls(), std::vector<std::string>{"display " + Hex(b) + " " + View(1, 1, 1)});
}

TEST_F(StreamDisplay, StopDisplayByStreamOrBySurface)
{
    const uint32_t a = NewStream();
    const uint32_t b = NewStream();
    ViewRecord one;
    one.streamId = a;
    one.displayId = 1;
    ViewRecord two = one;
    two.streamId = b;
    two.displayId = 2;
    ASSERT_EQ(MediaStartStreamsDisplay(2, Records({one, two}).data()), 0);
    ClearCalls();
    g_submits = 0;

    // Stream id 0 names the stream shown on the surface; display id 0 stops the preview.
    MediaStopStreamsDisplay(2, StopEntries({{0, 1}, {b, 0}}).data());
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"erase " + Hex(a) + " 1", "stop preview " + Hex(b)}));
    EXPECT_EQ(Map(), (std::vector<std::pair<uint64_t, uint32_t>>{{2, b}}));
    EXPECT_EQ(g_submits.load(), 1);

    // An unknown surface under stream id 0 is a missing stream: nothing after it, no submit.
    ClearCalls();
    MediaStopStreamsDisplay(2, StopEntries({{0, 99}, {b, 2}}).data());
    EXPECT_TRUE(HasLine("MediaStopStreamsDisplay|get stream[0] failed!"));
    EXPECT_TRUE(Script().Calls().empty());
    EXPECT_EQ(g_submits.load(), 1);
}

TEST_F(StreamDisplay, ViewChangeFlushesTheShownDecodingStreams)
{
    const uint32_t entries[][2] = {{0x11, 0x101}, {0x12, 0x100}, {0x13, 0x001}, {0x14, 0x101}};
    EXPECT_EQ(MediaNotifyViewChange(4, reinterpret_cast<const uint8_t *>(entries)), 0);
    EXPECT_EQ(Script().Calls(), std::vector<std::string>{"flush 0x4020000 0x11 0x14"});
}

TEST_F(DisplayWithoutScreen, DisplayInterfaceNeedsTheScreen)
{
    EXPECT_EQ(GetDisplayInterface(), nullptr);
    EXPECT_TRUE(HasLine("GetDisplayInterface|DEVICE_SCREEN is null"));
    const uint32_t a = StreamWith(0x4020000, {}).StreamId();
    ViewRecord record;
    record.streamId = a;
    EXPECT_EQ(MediaStartStreamsDisplay(1, Records({record}).data()), -1);
    EXPECT_TRUE(HasLine("GetDisplayInterface|displayinterface is null"));
}

TEST_F(StreamCommands, CommandTableByExactName)
{
    const uint32_t enc = NewStream(0x4010000);
    ClearLines();
    EXPECT_EQ(Command(enc, "{\"cmd\": \"setDefaultImage\", \"param\": {\"filePath\": \"x\"}}"), -1);
    EXPECT_EQ(Command(enc, "{\"cmd\": \"FORCEIFRAME\"}"), -1);
    EXPECT_TRUE(Lines().empty());  // unknown commands are not logged
    EXPECT_EQ(Command(enc, "{\"nocmd\": 1}"), -1);
    EXPECT_TRUE(HasLine("MediaStreamControl|No cmd!"));
    EXPECT_EQ(Command(enc, "{"), -1);
    EXPECT_TRUE(HasLine("MediaStreamControl|GetJsonValue failed"));
    EXPECT_EQ(Command(0x7777, "{\"cmd\": \"snapshot\"}"), -1);
    EXPECT_TRUE(HasLine("MediaStreamControl|get stream error streamId[0x7777]"));
    EXPECT_EQ(MediaStreamControl(enc, nullptr, 4), -1);
    EXPECT_TRUE(HasLine("MediaStreamControl|check data failed!"));

    // The text commands reach the stream whole.
    for (const char *name : {"cameraPreview", "setVideoLoopStream", "snapshot"}) {
        ClearCalls();
        const std::string text = std::string("{\"cmd\": \"") + name + "\", \"param\": {\"on\": 1}}";
        Script().paramsResult = 4;
        EXPECT_EQ(Command(enc, text), 4) << name;
        EXPECT_EQ(Script().Calls(), std::vector<std::string>{"params " + Hex(enc) + " " + text});
    }
}

TEST_F(StreamCommands, StateAndTypeConditions)
{
    MediaStream &enc = StreamWith(0x4010000, {kMediaVideoEnc, kMediaChannelRtp});
    const uint32_t id = enc.StreamId();
    EXPECT_EQ(Command(id, "{\"cmd\": \"forceIframe\"}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamForceIframe|stream is not running or suspend"));
    ASSERT_EQ(MediaStreamStart(id), 0);
    MediaSuspendStream(id);
    ASSERT_EQ(enc.RunStatus(), IMediaStream::SUSPEND);
    EXPECT_EQ(Command(id, "{\"cmd\": \"forceIframe\"}"), 0);

    // Mute suspends; unmute starts, also a stream already running; the result is 0 either way.
    ClearCalls();
    Script().startResult = 9;
    EXPECT_EQ(Command(id, "{\"cmd\": \"muteEncoder\", \"param\": {\"isMute\": 0}}"), 0);
    EXPECT_EQ(Command(id, "{\"cmd\": \"muteEncoder\", \"param\": {\"isMute\": 1}}"), 0);
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"start " + Hex(id), "suspend " + Hex(id)}));
    EXPECT_EQ(Command(id, "{\"cmd\": \"muteEncoder\", \"param\": {}}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamMuteEncoder|No isMute!"));

    for (const char *name : {"enableAudioAux", "showEncMouse"}) {
        EXPECT_EQ(Command(id, std::string("{\"cmd\": \"") + name + "\"}"), -1);
        EXPECT_TRUE(HasLine(std::string(name == std::string("enableAudioAux") ? "MediaCmdStreamEnableAudioAux"
                                                                              : "MediaCmdStreamShowEncMouse") +
                            "|stream type[0x4010000] invalid"));
    }
    EXPECT_EQ(Command(NewStream(0x4020000), "{\"cmd\": \"setCaptureResolution\"}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamSetCaptureResolution|stream type[0x4020000] invalid"));

    // The picture mode needs a running decoder and the top-level state.
    MediaStream &dec = StreamWith(0x4020000, {kMediaVideoDec});
    EXPECT_EQ(Command(dec.StreamId(), "{\"cmd\": \"setMediaPictureMode\", \"state\": 1}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamMediaPictureMode|stream is not running"));
    Script().startResult = 0;
    ASSERT_EQ(MediaStreamStart(dec.StreamId()), 0);
    EXPECT_EQ(Command(dec.StreamId(), "{\"cmd\": \"setMediaPictureMode\", \"param\": {\"state\": 1}}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamMediaPictureMode|No state param!"));
    EXPECT_EQ(Command(dec.StreamId(), "{\"cmd\": \"setMediaPictureMode\", \"state\": 1}"), 0);
    EXPECT_TRUE(HasLine("MediaCmdStreamMediaPictureMode|SetMediaPictureMode[1]"));
}

TEST_F(StreamCommands, ElementCommandsReachTheirElements)
{
    MediaStream &dec = StreamWith(0x4020000, {kMediaVideoDec, kMediaChannelRtp, kDeviceVirtualCameraOut});
    const uint32_t id = dec.StreamId();
    struct Case {
        std::string text;
        int result;
        std::string deviceCall;  // "" none
        std::string line;        // "" none
    };
    const Case cases[] = {
        {"{\"cmd\": \"flowControlReq\", \"param\": {\"bitrate\": 512}}", 0, "", ""},
        {"{\"cmd\": \"flowControlReq\", \"param\": {}}", -1, "", "MediaCmdStreamFlowControlReq|No bitrate param!"},
        {"{\"cmd\": \"multiFlowControlReq\", \"param\": [{\"streamId\": 1, \"bitrate\": 2}]}", 0, "", ""},
        {"{\"cmd\": \"multiFlowControlReq\"}", -1, "", "MediaCmdStreamMultiFlowControlReq|No bitrate param!"},
        {"{\"cmd\": \"SetDefaultImage\", \"param\": {\"filePath\": \"/p.png\"}}", 0, "camout /p.png", ""},
        {"{\"cmd\": \"SetDefaultImage\", \"param\": {}}", -1, "", "MediaCmdStreamSetDefaultImage|No filePath!"},
        {"{\"cmd\": \"SetDefaultImage\"}", -1, "", "MediaCmdStreamSetDefaultImage|No param!"},
        {"{\"cmd\": \"freezeVideoIn\", \"param\": {\"isFreeze\": true, \"isIFrameDefreeze\": false}}", 0,
         "freeze 0 1 0", ""},
        {"{\"cmd\": \"freezeVideoIn\", \"param\": {\"isFreeze\": true}}", -1, "",
         "MediaCmdStreamFreezeVideoDecoder|No frame defreeze!"},
        {"{\"cmd\": \"freezeVideoIn\", \"param\": {\"isIFrameDefreeze\": true}}", -1, "",
         "MediaCmdStreamFreezeVideoDecoder|No freeze!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearCalls();
        ClearLines();
        EXPECT_EQ(Command(id, c.text), c.result);
        EXPECT_EQ(Devices()->Calls(), c.deviceCall.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.deviceCall});
        if (!c.line.empty()) {
            EXPECT_TRUE(HasLine(c.line));
        }
    }
    Devices()->results["camout"] = 3;
    EXPECT_EQ(Command(id, "{\"cmd\": \"SetDefaultImage\", \"param\": {\"filePath\": \"q\"}}"), 3);
    EXPECT_TRUE(HasLine("MediaCmdStreamSetDefaultImage|set cam out failed!"));
    MediaStream &bare = StreamWith(0x4020000, {});
    EXPECT_EQ(Command(bare.StreamId(), "{\"cmd\": \"flowControlReq\", \"param\": {\"bitrate\": 1}}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamFlowControlReq|get rtpChannel failed!"));
    EXPECT_EQ(Command(bare.StreamId(), "{\"cmd\": \"SetDefaultImage\", \"param\": {\"filePath\": \"q\"}}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamSetDefaultImage|No stream cam out!"));
}

TEST_F(StreamCommands, CaptureResolutionFollowsTheSourceType)
{
    struct Case {
        uint32_t source;
        int result;
        std::string call;
    };
    const Case cases[] = {
        {0x1010000, 0, "resolution 1280x720"},
        {0x1030000, 0, "resolution 1280x720"},
        {0x10B0000, 0, "source resolution 1280x720"},
        {0x1130000, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.source));
        uint32_t id = kNoStream;
        ASSERT_EQ(MediaCreateStreamFromSource(c.source, 0x4010000, id), 0);
        ClearCalls();
        EXPECT_EQ(Command(id, "{\"cmd\": \"setCaptureResolution\", \"param\": {\"width\": 1280, \"height\": 720}}"),
                  c.result);
        EXPECT_EQ(Devices()->Calls(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
    EXPECT_TRUE(HasLine("SetCaptureResolution|source type err"));
    EXPECT_EQ(Command(NewStream(0x4010000), "{\"cmd\": \"setCaptureResolution\", \"param\": {\"width\": 1}}"), -1);
    EXPECT_TRUE(HasLine("MediaCmdStreamSetCaptureResolution|json err"));
    EXPECT_EQ(Command(NewStream(0x4010000), "{\"cmd\": \"setCaptureResolution\", \"param\": {\"width\": 1, \"height\": 1}}"),
              -1);
    EXPECT_TRUE(HasLine("SetCaptureResolution|get source failed!"));
}
