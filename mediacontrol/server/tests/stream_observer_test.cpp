// The stream observer: what a plug-in's stream reports reaches the subscribers as media events.
#include <gtest/gtest.h>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
// An event of its own after the ones under test: when it has arrived, every earlier one has.
constexpr VyraMediaEvent kSentinel = VYRA_MEDIA_EVT_DEC_DISPLAY_ABNORMAL;

// Raises the observer slots of a plug-in stream through the script and checks which media events
// reach a subscriber and what JSON they carry. Events arrive asynchronously, so a test creates its
// subscriber, raises the slots, calls Settle and only then reads the texts. Without Settle, a
// check that no event came could pass merely because the event was still on its way. Log lines
// cover the cases where a slot is refused or publishes nothing.
class StreamObserver : public StreamServerTest {
protected:
    uint32_t Create(uint32_t type)
    {
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStream(type, id), 0);
        return id;
    }
    void Raise(uint32_t id, int slot, const SrvTestRaise &args = SrvTestRaise())
    {
        Script().raise(id, slot, args);
    }
    // Waits until everything published so far has arrived.
    void Settle(EventSubscriber &subscriber)
    {
        // Counting first lets Settle be used again on the same subscriber, since it waits for one
        // more sentinel than before. The length 2 covers the letter and its terminator.
        size_t before = subscriber.Texts(kSentinel).size();
        MediaSrvNotifySubscriber(kSentinel, "x", 2);
        // A fatal failure here leaves only Settle; the calling test runs on.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(kSentinel).size() > before; }));
    }
    static MediaJson Parse(const std::string &text)
    {
        MediaJson json;
        EXPECT_EQ(GetJsonValue(text, json), 0) << text;
        return json;
    }
};

std::vector<StreamFlowInfo> TwoFlows()
{
    // With rates 100 and 300, taking the first gives 100 and adding gives 400, so a test can tell
    // the two rules apart.
    return {{0x1111, 100, "10.0.0.1"}, {0x2222, 300, "fe80::1"}};
}
} // namespace

TEST_F(StreamObserver, EachSlotBecomesItsEventWithItsPayload)
{
    uint32_t id = Create(0x4010000);
    EventSubscriber subscriber;
    // Slots 6 and 7 both end as the same FIR event, hence two identical texts below.
    Raise(id, 6);
    Raise(id, 7);
    SrvTestRaise source;
    source.a = 0x1170001;
    source.b = 0x1060001;
    Raise(id, 4, source);
    SrvTestRaise rate;
    rate.a = 4096;
    Raise(id, 9, rate);
    Settle(subscriber);

    // The whole text is compared, so tabs, the spaces around the colon and the final newline are
    // part of the expected format. The id is decimal here but hexadecimal in the log line.
    const std::string fir = "{\n\t\"streamId\" : " + std::to_string(id) + "\n}\n";
    EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FIR), (std::vector<std::string>{fir, fir}));
    EXPECT_TRUE(HasLine("FrashFrameRequest|FrashFrameRequest streamid " + [id] {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%x", id);
        return std::string(hex);
    }()));
    auto change = subscriber.Texts(VYRA_MEDIA_EVT_SOURCE_CHANGE);
    ASSERT_EQ(change.size(), 1u);
    MediaJson json = Parse(change[0]);
    EXPECT_EQ(json["streamType"].AsInt(), 0x4010000);
    EXPECT_EQ(json["streamId"].AsUInt(), id);
    EXPECT_EQ(json["sourceDevice"].AsUInt(), 0x1170001u);
    EXPECT_EQ(json["targetDevice"].AsUInt(), 0x1060001u);
    auto limit = subscriber.Texts(VYRA_MEDIA_EVT_STREAM_RATE_LIMIT);
    ASSERT_EQ(limit.size(), 1u);
    EXPECT_EQ(Parse(limit[0])["recvTotalBandwidth"].AsUInt(), 4096u);
    // The full member list is compared, so any field added to this payload fails the test.
    EXPECT_EQ(Parse(limit[0]).GetMemberNames(), (std::vector<std::string>{"recvTotalBandwidth", "streamId"}));
}

TEST_F(StreamObserver, FlowListsGiveFirstRateOrWrappingSum)
{
    StartConfigService();
    // Slot 11 publishes its event or not depending on this role, so it must be set before the
    // requests are raised.
    ASSERT_EQ(SetConfig("DEVM.DEVICE.TERMINALROLE", "0"), 0);
    uint32_t id = Create(0x4010000);
    EventSubscriber subscriber;
    SrvTestRaise none;
    // An empty list is only logged. The later counts, one indication and two requests, show that
    // it publishes no event.
    Raise(id, 8, none);
    Raise(id, 11, none);
    EXPECT_TRUE(HasLine("FlowIndication|flows is empty"));
    EXPECT_TRUE(HasLine("FlowRequest|flows is empty"));
    SrvTestRaise two;
    two.flows = TwoFlows();
    Raise(id, 8, two);
    Raise(id, 11, two);
    SrvTestRaise wrapping;
    // The sum is kept in 32 bits: 0xFFFFFFF0 + 0x20 = 0x100000010, which leaves 0x10.
    wrapping.flows = {{1, 0xFFFFFFF0u, "a"}, {2, 0x20, "b"}};
    Raise(id, 11, wrapping);
    Settle(subscriber);

    auto indication = subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FLOW_IND);
    ASSERT_EQ(indication.size(), 1u);
    MediaJson ind = Parse(indication[0]);
    EXPECT_EQ(ind["bandwidth"].AsUInt(), 100u);
    ASSERT_EQ(ind["flowArray"].Size(), 2);
    // The address key is "RemoteIp" in the indication but "remoteIp" in the request, and JSON keys
    // are case-sensitive, so a reader must use the spelling of the event it handles.
    EXPECT_EQ(ind["flowArray"][1]["RemoteIp"].AsString(), "fe80::1");
    EXPECT_EQ(ind["flowArray"][1]["ssrc"].AsUInt(), 0x2222u);
    EXPECT_FALSE(ind["flowArray"][0].IsMember("remoteIp"));

    auto request = subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FLOW_REQ);
    ASSERT_EQ(request.size(), 2u);
    MediaJson req = Parse(request[0]);
    EXPECT_EQ(req["bandwidth"].AsUInt(), 400u);
    EXPECT_EQ(req["streamId"].AsUInt(), id);
    EXPECT_EQ(req["flowArray"][0]["remoteIp"].AsString(), "10.0.0.1");
    EXPECT_EQ(req["flowArray"][0]["rate"].AsUInt(), 100u);
    EXPECT_FALSE(req["flowArray"][0].IsMember("RemoteIp"));
    EXPECT_EQ(Parse(request[1])["bandwidth"].AsUInt(), 0x10u);
}

TEST_F(StreamObserver, FlowRequestFollowsTheTerminalRole)
{
    StartConfigService();
    uint32_t id = Create(0x4010000);
    struct Case {
        const char *role;
        bool event;
        bool asksPeers;
    };
    // Roles 0 and 7 publish the request, role 1 turns to the peer screens instead, and roles 2 and
    // 3 do neither.
    const Case cases[] = {{"0", true, false}, {"1", false, true}, {"2", false, false}, {"3", false, false},
                          {"7", true, false}};
    SrvTestRaise two;
    two.flows = TwoFlows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        // The key is one item whatever its spelling.
        ASSERT_EQ(SetConfig("Devm.Device.terminalRole", c.role), 0);
        // A new subscriber for each role keeps the counts of one case out of the next.
        EventSubscriber subscriber;
        ClearLines();
        Raise(id, 11, two);
        Settle(subscriber);
        EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FLOW_REQ).size(), c.event ? 1u : 0u);
        // No peer screen answers here: the left failure is only logged, the right one stops.
        EXPECT_EQ(HasLine("FlowRequest|Failed set FlowControl for left screens"), c.asksPeers);
        EXPECT_EQ(HasLine("FlowRequest|Failed set FlowControl for right screens"), c.asksPeers);
        EXPECT_FALSE(HasLine("Successfully end set FlowControl"));
    }
    // Puts back role 0, as the last case leaves 7 in the configuration.
    ASSERT_EQ(SetConfig("DEVM.DEVICE.TERMINALROLE", "0"), 0);
}

// The destroyed state itself is still delivered; what the stream raises after it is dropped.
TEST_F(StreamObserver, DestroyedStateIsTheLastEventTheStreamSends)
{
    uint32_t id = Create(0x4010000);
    EventSubscriber subscriber;
    SrvTestRaise running;
    running.a = IMediaStream::RUNNING;
    Raise(id, 2, running);
    SrvTestRaise destroyed;
    destroyed.a = IMediaStream::DESTORY;
    Raise(id, 2, destroyed);
    // This slot gives a FIR event for a live stream, so the empty list at the end shows that the
    // destroyed state cut it off.
    Raise(id, 6);
    Settle(subscriber);
    auto status = subscriber.Texts(VYRA_MEDIA_EVT_STREAM_RUN_STATUS);
    ASSERT_EQ(status.size(), 2u);
    // The payload carries the bare enum number: 5 for RUNNING and 6 for DESTORY.
    EXPECT_EQ(Parse(status[0])["status"].AsInt(), 5);
    EXPECT_EQ(Parse(status[1])["status"].AsInt(), 6);
    EXPECT_EQ(Parse(status[1])["streamId"].AsUInt(), id);
    EXPECT_TRUE(subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FIR).empty());
}

TEST_F(StreamObserver, PreviewAndCaptureAreaOnlyForTheirStreamTypes)
{
    uint32_t encoder = Create(0x4010000);
    uint32_t display = Create(0x41a0000);
    uint32_t mouse = Create(0x40e0000);
    EventSubscriber subscriber;
    // One argument set serves both slots: 14 reports the flag, 15 the size of the area.
    SrvTestRaise on;
    on.flag = true;
    on.area = {5, 6, 1280, 720};
    Raise(encoder, 14, on);
    Raise(encoder, 15, on);
    Raise(display, 14, on);
    Raise(mouse, 15, on);
    Settle(subscriber);
    EXPECT_TRUE(HasLine("PreviewStatus|Input streamType:0x4010000 is error!"));
    EXPECT_TRUE(HasLine("CaptureArea|Input streamType:0x4010000 is error!"));
    EXPECT_TRUE(HasLine("PreviewStatus|PreviewStatus streamType:0x41a0000, runStatus:1."));
    EXPECT_TRUE(HasLine("CaptureArea|streamType:0x40e0000, width:1280, height:720."));
    auto preview = subscriber.Texts(VYRA_MEDIA_EVT_PREVIEW);
    // Slot 14 was raised twice, but the encoder's raise was refused by type, which leaves one
    // event.
    ASSERT_EQ(preview.size(), 1u);
    MediaJson p = Parse(preview[0]);
    EXPECT_TRUE(p["previewStatus"].AsBool());
    EXPECT_EQ(p["previewType"].AsInt(), 0x41a0000);
    EXPECT_EQ(p["screenId"].AsInt(), 0);
    EXPECT_EQ(p["isGuiScreen"].AsInt(), 1);
    auto area = subscriber.Texts(VYRA_MEDIA_EVT_MOUSE_DISPLAY);
    ASSERT_EQ(area.size(), 1u);
    // Of the area {5, 6, 1280, 720} only the size is sent; the position and the stream id are not
    // in the payload.
    EXPECT_EQ(area[0], "{\n\t\"height\" : 720,\n\t\"width\" : 1280\n}\n");
}
