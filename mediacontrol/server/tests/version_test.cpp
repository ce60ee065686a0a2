// Versions, surface and activity information, shared-application freezing, a device's buffer
// queue, stream parameters as a whole and the application objects of the engines.
#include <cstring>
#include <gtest/gtest.h>

#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "reaction_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {

// Reads four bytes at offset at, in the host's byte order. An answer shorter than at + 4 bytes
// reads as 0, the same as a success code, so a test that must tell the two apart checks the size
// first.
int32_t I32(const Answer &answer, size_t at = 0)
{
    int32_t value = 0;
    if (answer.data.size() >= at + 4) {
        // The answer is a plain byte vector, so the value is copied out rather than read through a
        // cast pointer, which could be misaligned.
        std::memcpy(&value, answer.data.data() + at, 4);
    }
    return value;
}

// The 32-bit value -1 as raw bytes; comparing the whole vector also fixes the answer's length at
// four.
const std::vector<uint8_t> kMinusOne = {0xFF, 0xFF, 0xFF, 0xFF};

using Platform = StreamsOnlyServerTest;
using PlatformWithLayout = ReactionServerTest;

} // namespace

TEST_F(Platform, VersionsAreAnsweredByteExact)
{
    Answer server = Request(GET_SERVER_VERSION, nullptr, 0);
    ASSERT_EQ(server.result, 0u);
    // The terminating zero belongs to the answer: seven characters and the zero make eight bytes.
    EXPECT_EQ(server.data, (std::vector<uint8_t>{'5', '.', '1', '.', '0', '.', '1', 0}));
    EXPECT_TRUE(HasLine("MediaSrvGetVersionResp|Get version:5.1.0.1."));
    Answer platform = Request(GET_PLATFORM_VERSION, nullptr, 0);
    ASSERT_EQ(platform.result, 0u);
    EXPECT_EQ(platform.data, (std::vector<uint8_t>{'4', '.', '1', '.', '0', '.', '1', 0}));
    // A request for another task is not answered: the requester runs into its own time-out.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = GET_SERVER_VERSION;
    std::strcpy(msg.recvProcName, "RedarOdeDivOra");
    std::strcpy(msg.recvTaskName, "OtherTask");
    int ret = 0;
    // ret is read right after this call, so OnServer must not return before the handler has run.
    OnServer([&] { ret = MediaSrvGetServerVersionHandler(&msg); });
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(HasLine("MediaSrvGetServerVersionHandler|check failed!"));
}

TEST_F(Platform, WithoutLayoutEngineTheRequestsFail)
{
    const std::string minusOneResult = "{\n\t\"result\" : -1\n}\n";
    // The length counts the terminator: nine characters of text plus one. The temporary vector
    // lives until the end of the full expression, so the pointer stays valid during the request.
    Answer activity = Request(ACTIVITY_STATUS, TextBytes("{\"top\":1}").data(), 10);
    EXPECT_EQ(std::string(activity.data.begin(), activity.data.end() - 1), minusOneResult);
    Answer freeze = Request(FREEZE_SHARE_APP, TextBytes("{\"isFreeze\":true}").data(), 18);
    EXPECT_EQ(freeze.data, kMinusOne);
    // The request names neither member, so both are logged as empty texts.
    EXPECT_TRUE(HasLine("MediaFreezeShareAppLayout|start freeze share app : packageName[] className[]"));
    EXPECT_TRUE(HasLine("call func failed, ret:0xffffffff!"));
    ClearLines();
    // A post brings back no handler result, so the outcome is awaited in the log. Three bytes hold
    // "abc" without its terminator and are refused; four include it, and the request gets as far
    // as the layout lookup.
    ASSERT_EQ(Post(SET_SURFACE_VIEW_INFO, 0, "abc", 3), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvSetSurfaceViewInfoHandler|param err."));
    ASSERT_EQ(Post(SET_SURFACE_VIEW_INFO, 0, "abc", 4), 0u);
    EXPECT_TRUE(WaitLine("MediaSetSurfaceViewInfo|Get layout interface error!"));
}

TEST_F(PlatformWithLayout, LayoutEngineGetsSurfaceActivityAndFreeze)
{
    Answer activity = Request(ACTIVITY_STATUS, TextBytes("{\"top\":1}").data(), 10);
    EXPECT_EQ(std::string(activity.data.begin(), activity.data.end() - 1), "{\n\t\"result\" : 0\n}\n");
    auto freeze = TextBytes("{\"packageName\":\"com.x\",\"className\":\"Y\",\"isFreeze\":false}");
    EXPECT_EQ(I32(Request(FREEZE_SHARE_APP, freeze.data(), static_cast<uint32_t>(freeze.size()))), 0);
    EXPECT_TRUE(HasLine("stop freeze share app : packageName[com.x] className[Y]"));
    // A layout result other than 0 is not passed on: the engine's 4 reaches the requester as -1.
    reactions_->layoutResult = 4;
    EXPECT_EQ(Request(FREEZE_SHARE_APP, freeze.data(), static_cast<uint32_t>(freeze.size())).data, kMinusOne);
    ASSERT_EQ(Post(SET_SURFACE_VIEW_INFO, 0, "s1", 3), 0u);
    OnServer([] {});
    // The surface information was posted, not requested, so its call may be recorded later than
    // the answers above; the list is compared only once four calls are there.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return reactions_->Calls().size() == 4; }));
    // The refused freeze is recorded too, hence two equal entries. The last field is isFreeze, 0
    // for false.
    EXPECT_EQ(reactions_->Calls(), (std::vector<std::string>{"activity {\"top\":1}", "freeze com.x Y 0",
                                                          "freeze com.x Y 0", "surface s1"}));
}

TEST_F(Platform, BufferQueueOfAMissingStreamOrDeviceIsMinusOne)
{
    // This request fails with eight bytes of 0xFF, not the four of kMinusOne.
    const std::vector<uint8_t> failed = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Two 32-bit words: the stream id, then the device id.
    uint32_t request[2] = {0x4010009, 0x1170000};
    EXPECT_EQ(Request(GET_BUFFER_QUEUE_FROM_DEVICE, request, 8).data, failed);
    EXPECT_TRUE(HasLine("query stream failed!"));
    uint32_t id = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, id), 0);
    // Now the stream exists but has no such device, so the lookup fails one step later, with
    // another log line.
    request[0] = id;
    EXPECT_EQ(Request(GET_BUFFER_QUEUE_FROM_DEVICE, request, 8).data, failed);
    EXPECT_TRUE(HasLine("inter is nullptr."));
    EXPECT_EQ(Request(GET_BUFFER_QUEUE_FROM_DEVICE, request, 7).data, failed);
    EXPECT_TRUE(HasLine("msg data is nullptr or dataLen[7] error"));
    // The history's texts.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = GET_BUFFER_QUEUE_FROM_DEVICE;
    request[0] = 0x4010001;
    msg.data = request;
    msg.dataLen = 8;
    EXPECT_EQ(MediaSrvBufferQueueParamsText(&msg), "Id:0x4010001, deviceId:0x1170000");
    // Four bytes cover the stream id alone; the text then reads as missing data although the
    // pointer is set.
    msg.dataLen = 4;
    EXPECT_EQ(MediaSrvBufferQueueParamsText(&msg), "data is null");
}

TEST_F(Platform, StreamParametersNeedATextEndingInsideTheRequest)
{
    uint32_t id = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, id), 0);
    // The request is the four-byte stream id followed directly by the parameter text.
    std::vector<uint8_t> request(4);
    std::memcpy(request.data(), &id, 4);
    // Only the stream id, or a text without its end: refused before the stream is asked.
    EXPECT_EQ(Request(STREAM_SET_PARAMETERS, request.data(), 4).data, kMinusOne);
    std::vector<uint8_t> open = request;
    open.insert(open.end(), {'{', '}'});
    EXPECT_EQ(Request(STREAM_SET_PARAMETERS, open.data(), 6).data, kMinusOne);
    EXPECT_TRUE(HasLine("MediaSrvSetStreamParametersHandler|msg data is nullptr"));
    std::vector<uint8_t> good = open;
    // With the terminator the request is 4 + 2 + 1 = 7 bytes and is accepted.
    good.push_back(0);
    EXPECT_EQ(I32(Request(STREAM_SET_PARAMETERS, good.data(), 7)), 0);
    // The same valid request now fails, so this -1 comes from the stream and not from the length
    // check.
    Script().paramsResult = -1;
    EXPECT_EQ(Request(STREAM_SET_PARAMETERS, good.data(), 7).data, kMinusOne);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.data = good.data();
    msg.dataLen = 7;
    EXPECT_EQ(MediaSrvStreamParametersDetail(&msg), "Id:" + Hex(id) + "\n{}");
    // The zero is still in the buffer but outside dataLen, so the length alone decides where the
    // text must end.
    msg.dataLen = 6;
    EXPECT_EQ(MediaSrvStreamParametersDetail(&msg), "data is null");
}

TEST_F(Platform, VideoEngineRefusingTheContextKeepsItFromTheAudioEngine)
{
    struct Case {
        uint32_t id;
        // Ends in ", " because the result code is appended before the comparison.
        const char *videoLine;
        const char *audioLine;
    };
    const Case cases[] = {
        {SET_ANDROID_CONTEXT, "VyraVideoSetAndroidContext error, ", "VyraAudioSetAndroidContext error"},
        {SET_ANDROID_PROJECTION, "VyraVideoSetAndroidProjection error, ", "VyraAudioSetAndroidProjection error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.videoLine);
        // Both cases expect the same "msg data is nullptr" line, so lines left from the first pass
        // would satisfy the second.
        ClearLines();
        // No video engine runs in this program: its client refuses.
        const uint32_t objects[2] = {0, 0};
        Answer answer = Request(c.id, objects, 8);
        ASSERT_EQ(answer.data.size(), 4u);
        EXPECT_NE(I32(answer), 0);
        // The code in the log must equal the one answered, whatever its value.
        EXPECT_TRUE(HasLine(c.videoLine + std::to_string(I32(answer))));
        EXPECT_FALSE(HasLine(c.audioLine));
        // One byte short of the two words, so the length check refuses it with a plain -1.
        EXPECT_EQ(Request(c.id, objects, 7).data, kMinusOne);
        EXPECT_TRUE(HasLine("msg data is nullptr"));
    }
}
