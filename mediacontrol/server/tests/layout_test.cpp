// Layout requests: the answers without a layout engine, and with the reaction plug-in's layout
// engine the arguments it receives, the permission flow and the application opening codes.
#include <cstring>
#include <gtest/gtest.h>

#include "media_server_internal.h"
#include "media_server_resource.h"
#include "server_env.h"
#include "reaction_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {

int32_t I32(const Answer &answer)
{
    int32_t value = 0;
    EXPECT_EQ(answer.data.size(), 4u);
    if (answer.data.size() >= 4) {
        std::memcpy(&value, answer.data.data(), 4);
    }
    return value;
}

std::string Text(const Answer &answer)
{
    return answer.data.empty() ? std::string("<none>") : std::string(answer.data.begin(), answer.data.end() - 1);
}

std::vector<uint8_t> ViewAttribute(uint32_t stream, uint32_t viewType, uint32_t scale, int32_t ox, int32_t oy,
                                   int32_t fx, int32_t fy, uint8_t select, uint32_t screen)
{
    std::vector<uint8_t> data(48, 0xEE);
    auto put = [&data](size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
    put(0, stream);
    put(4, viewType);
    put(8, scale);
    put(12, static_cast<uint32_t>(ox));
    put(16, static_cast<uint32_t>(oy));
    put(20, static_cast<uint32_t>(fx));
    put(24, static_cast<uint32_t>(fy));
    data[40] = select;
    put(44, screen);
    return data;
}

using NoLayout = StreamsOnlyServerTest;
using WithLayout = ReactionServerTest;

} // namespace

TEST_F(NoLayout, RequestsAnswerTheirMissingLayoutValues)
{
    const uint32_t view = 5;
    const uint8_t hide[8] = {5, 0, 0, 0, 1, 0, 0, 0};
    const auto attribute = ViewAttribute(1, 2, 3, 4, 5, 6, 7, 1, 9);
    const auto layoutText = TextBytes("{\"layout\":1}");
    struct Case {
        uint32_t id;
        std::vector<uint8_t> data;
        std::vector<uint8_t> answer;
    };
    const std::vector<uint8_t> minusOne = {0xFF, 0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {HIDE_VIEW, {hide, hide + 8}, minusOne},
        {SET_VIEW_ATTRIBUTE, attribute, minusOne},
        {MAXIMIZE_VIEW, {5, 0, 0, 0}, minusOne},
        {GET_SCREEN_INFO, {}, {0}},
        {GET_AVAILABLE_INFO, {}, {0}},
        {GET_TRIPLE_AVAILABLE_MODE_INFO, TextBytes("{\"boxType\":2}"), {0}},
        {CAN_SWITCH, {}, {0}},
        {REQUEST_LAYOUT, layoutText, {0, 0, 0, 0}},
        {RETURN_HOME_VIEW, {}, TextBytes("{\n\t\"result\" : -1\n}\n")},
        {RETURN_APPLICATION_VIEW, TextBytes("{\"application\":{\"packageName\":\"p\",\"className\":\"c\",\"taskId\":3}}"),
         TextBytes("{\n\t\"result\" : -1\n}\n")},
        {CANCEL_LAYOUT, {5, 0, 0, 0}, {}},
        // The triple-screen box is asked only for a box type other than 0.
        {GET_TRIPLE_SCREEN_INFO, TextBytes("{\"boxType\":0}"), {0}},
        {GET_TRIPLE_SCREEN_INFO, TextBytes("{}"), {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.id) + " " + std::to_string(c.data.size()));
        Answer answer = Request(c.id, c.data.empty() ? nullptr : c.data.data(), static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(answer.result, 0u);
        EXPECT_EQ(answer.data, c.answer);
    }
    EXPECT_TRUE(HasLine("MediaHideView|Get layout interface error!"));
    (void)view;
    // Opening an application fails and announces nothing.
    EventSubscriber subscriber;
    int32_t ret = 0;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    OnServer([&ret] { ret = MediaOpenApplication("pkg", "cls"); });
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(MediaPrintLayoutDebugInfo(), "");
    EXPECT_TRUE(HasLine("ShowLayout|get layout failed"));
    EXPECT_EQ(subscriber.Count(), 0u);
}

TEST_F(NoLayout, RequestsOfTheWrongSizeAnswerTheirFailureValue)
{
    struct Case {
        uint32_t id;
        uint32_t len;
        std::vector<uint8_t> answer;
        const char *line;
    };
    const std::vector<uint8_t> minusOne = {0xFF, 0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {SET_VIEW_ATTRIBUTE, 47, minusOne, "payload is nullptr or dataLen[47] error"},
        {SET_VIEW_ATTRIBUTE, 49, minusOne, "payload is nullptr or dataLen[49] error"},
        {SET_TRIPLE_SCREEN_VIEW, 1035, minusOne, "payload is nullptr or dataLen[1035] error"},
        {HIDE_VIEW, 7, minusOne, "payload is nullptr or dataLen[7] error"},
        {MAXIMIZE_VIEW, 5, minusOne, "payload is nullptr or dataLen[5] error"},
        {CANCEL_LAYOUT, 3, {}, "msg dataLen[3] error!"},
        {REQUEST_LAYOUT, 4, {0, 0, 0, 0}, "msg data error!"},
        {REPLACE_STRM, 4, minusOne, "msg json data error!"},
    };
    std::vector<uint8_t> junk(2048, 'x');
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.id) + " " + std::to_string(c.len));
        ClearLines();
        Answer answer = Request(c.id, junk.data(), c.len);
        EXPECT_EQ(answer.result, 0u);
        EXPECT_EQ(answer.data, c.answer);
        EXPECT_TRUE(HasLine(c.line));
    }
}

TEST_F(WithLayout, ViewAttributesReachTheLayoutEngineField_by_field)
{
    reactions_->layoutResult = 3;
    Answer answer = Request(SET_VIEW_ATTRIBUTE, ViewAttribute(0x4010002, 7, 2, -10, 20, -3, 4, 1, 0x55).data(), 48);
    EXPECT_EQ(I32(answer), 3);
    EXPECT_EQ(reactions_->Calls(), (std::vector<std::string>{"attach " + std::to_string(0x4010002) +
                                                          " 7 2 1 85 -10 20 -3 4"}));
    EXPECT_TRUE(HasLine("bind stm:0x4010002,type:0x7,isSelectScreen:1,screenId:0x55"));
    // The detail of the request for the history: nine labelled lines.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    auto data = ViewAttribute(0x4010002, 7, 2, -10, 20, -3, 4, 1, 0x55);
    msg.msgId = SET_VIEW_ATTRIBUTE;
    msg.data = data.data();
    msg.dataLen = 48;
    EXPECT_EQ(MediaSrvSetViewAttributeDetail(&msg),
              "StreamId:0x4010002\nscale mode:2\nviewType:7\nxOff:-10\nyOff:20\nxFactor:-3\nyFactor:4\n"
              "isSelectScreen:1\nscreenId:0x55");
    msg.data = nullptr;
    EXPECT_EQ(MediaSrvSetViewAttributeDetail(&msg), "data is null");
}

TEST_F(WithLayout, UpdateLayoutAsksPermissionWhenTheEngineNeedsIt)
{
    const auto request = TextBytes("{\"layoutInf\":{\"grid\":2},\"view\":9,\"mode\":3}");
    struct Case {
        bool needed;
        bool granted;
        std::vector<std::string> calls;
    };
    const std::string update = "update 9 3 {\n\t\"grid\" : 2\n}\n";
    const Case cases[] = {
        {false, false, {update}},
        {true, true, {"permission 0", update}},
        {true, false, {"permission 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.needed) + std::to_string(c.granted));
        reactions_->Reset();
        reactions_->permissionNeeded = c.needed;
        reactions_->permissionGranted = c.granted;
        ClearLines();
        ASSERT_EQ(Post(UPDATE_LAYOUT, 0, request.data(), static_cast<uint32_t>(request.size())), 0u);
        ASSERT_TRUE(WaitLine("MediaUpdateLayout|MediaUpdateLayout 0x9 to 0x3"));
        OnServer([] {});
        EXPECT_EQ(reactions_->Calls(), c.calls);
        EXPECT_EQ(HasLine("Get permision failed!"), !c.granted && c.needed);
    }
}

TEST_F(WithLayout, OpeningAnApplicationMapsTheEnginesRefusals)
{
    EventSubscriber subscriber;
    struct Case {
        int32_t engine;
        int32_t result;
        bool event;
    };
    const Case cases[] = {{1, 16010042, false}, {2, 16010043, false}, {0, 0, true}, {7, 0, true}};
    size_t events = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        reactions_->layoutResult = c.engine;
        int32_t ret = -5;
        OnServer([&ret] { ret = MediaOpenApplication("com.app", "Main"); });
        EXPECT_EQ(ret, c.result);
        events += c.event ? 1 : 0;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_OPEN_APPLICATION).size() == events; }));
    }
    EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_OPEN_APPLICATION)[0],
              "{\n\t\"className\" : \"Main\",\n\t\"packageName\" : \"com.app\"\n}\n");
}

TEST_F(WithLayout, ReplaceNeedsBothStreamsAndOtherRequestsPassTheirArguments)
{
    Answer half = Request(REPLACE_STRM, TextBytes("{\"streamId\":1}").data(), 15);
    EXPECT_EQ(I32(half), -1);
    EXPECT_TRUE(reactions_->Calls().empty());
    auto both = TextBytes("{\"streamId\":1,\"replacedStrmId\":2}");
    EXPECT_EQ(I32(Request(REPLACE_STRM, both.data(), static_cast<uint32_t>(both.size()))), 0);
    reactions_->screenInfo = "three screens";
    EXPECT_EQ(Text(Request(GET_SCREEN_INFO, nullptr, 0)), "three screens");
    reactions_->layoutResult = 1;
    EXPECT_EQ(Request(CAN_SWITCH, nullptr, 0).data, (std::vector<uint8_t>{1}));
    const uint8_t hide[8] = {9, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(I32(Request(HIDE_VIEW, hide, 8)), 1);
    const uint32_t timer[4] = {1, 2, 3, 4};
    ASSERT_EQ(Post(LAYOUT_TIMER_TIME_OUT, 0, timer, 16), 0u);
    ASSERT_TRUE(WaitLine("content[0x2] view[0x3] type[1] timer time out"));
    EXPECT_EQ(Text(Request(GET_TRIPLE_AVAILABLE_MODE_INFO, TextBytes("{\"boxType\":2}").data(), 14)), "triple 2");
    EXPECT_EQ(MediaPrintLayoutDebugInfo(), "layout debug");
    OnServer([] {});
    EXPECT_EQ(reactions_->Calls(), (std::vector<std::string>{"replace 1 2", "hide 9 1", "timer"}));
    // The history's texts of the requests.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = HIDE_VIEW;
    msg.data = const_cast<uint8_t *>(hide);
    msg.dataLen = 8;
    EXPECT_EQ(MediaSrvLayoutParamsText(&msg), "viewId:0x9, hiddenStatus:true");
    msg.msgId = CLEAR_ATTR;
    EXPECT_EQ(MediaSrvLayoutParamsText(&msg), "streamId:0x9, viewType:0x1");
    msg.msgId = MAXIMIZE_VIEW;
    EXPECT_EQ(MediaSrvLayoutParamsText(&msg), "viewId:0x9");
    msg.dataLen = 3;
    EXPECT_EQ(MediaSrvLayoutParamsText(&msg), "data is null");
}

TEST_F(NoLayout, OutputPolicyComesFromTheConfiguration)
{
    StartConfigService();
    struct Case {
        const char *value;
        int32_t policy;
    };
    // The configuration utilities already bound this key to 0..4 and give its default 1 for
    // any value outside, so the server's own check never sees one.
    const Case cases[] = {{"0", 0}, {"4", 4}, {"7", 1}, {"-1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ClearLines();
        ASSERT_EQ(SetConfig("MEDIACTRL.VO.DOUBLESCREENPOLICY", c.value), 0);
        EXPECT_EQ(I32(Request(OUTPUT_POLICY, nullptr, 0)), c.policy);
        EXPECT_FALSE(HasLine("invalid config value["));
    }
}
