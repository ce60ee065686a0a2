// Cast permissions and the smaller requests: 36104 with its permission report and the share it
// stops, the application's permission change (30009), the device's projection code (36103), the
// cast-client list (31010), bus broadcasts to subscribers, and the pre-play check.
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>

#include "conf_support.h"
#include "vyra_test_bus_task.h"

using namespace conftest;
using projtest::Event;
using projtest::EventsWithId;
using projtest::NotifyBarrier;

namespace {

// Fixture for the cast tests. Tests feed device messages or make application requests, then look
// at the shared state in M(), the messages sent and the events reported. Permission reports are
// expected with a fixed data length, and LastReport takes them apart.
class Cast : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        projtest::ExpectDataLen(CORVALINK_ON_CAST_AUTH_REPORT, PROJECTION_CAST_AUTH_LEN);
    }
    // Returns the newest report as four words: mirror control type, projection control type, then
    // two words that both equal castAuthValue in these tests. Older reports are ignored, so a test
    // that needs a fresh one clears the events first.
    std::vector<uint32_t> LastReport()
    {
        NotifyBarrier();
        std::vector<Event> ev = EventsWithId(CORVALINK_ON_CAST_AUTH_REPORT);
        EXPECT_FALSE(ev.empty());
        // Taking back() of an empty list is undefined, so a missing report gives an empty vector,
        // which then fails the caller's comparison.
        if (ev.empty()) {
            return {};
        }
        return {DataWord(ev.back(), 0), DataWord(ev.back(), 1), DataWord(ev.back(), 2), DataWord(ev.back(), 3)};
    }
};

TEST_F(Cast, NoticeValueWithdrawsBothPermissionsAndStopsTheShare)
{
    // There has to be a running share, or the withdrawal would have nothing to stop.
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    // Value 4 has its two low bits clear and both permissions go; value 3 further down sets both
    // bits and brings them back. Bit 4 is what castNotice follows: 1 here, and 0 after a reset to
    // defaults.
    FeedJson(36104, "{\"castAuthValue\":4,\"mirrorControlType\":3,\"projectionControlType\":1}");
    EXPECT_EQ(M()->castNotice.load(), 1u);
    EXPECT_EQ(M()->isMirrorAuthed.load(), 0u);
    EXPECT_EQ(M()->isProjectionAuthed.load(), 0u);
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), 0u);
    EXPECT_EQ(M()->mirrorControlType.load(), 3u);
    EXPECT_EQ(M()->projectionControlType.load(), 1u);
    EXPECT_EQ(LastReport(), (std::vector<uint32_t>{3, 1, 4, 4}));
    // The share is stopped as the application's stop does it: 20006, the stop event, state 4.
    ASSERT_TRUE(projtest::WaitFor([&] { return SentWithId(20006).size() == 1u; }, 5000));
    EXPECT_TRUE(projtest::WaitForEvents(CORVALINK_ON_STOP_RESULT, 1));
    // The stop event goes out just before the state moves: let the dispatcher finish the stop.
    Request(PROJECTION_MSG_START_P2P, {});
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_CONNECT));

    // Permissions given back: no stop; the mirror permission also makes mirroring trusted.
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    // The control types are left out on purpose: the report below still shows 3 and 1, so a
    // missing key keeps the earlier value.
    FeedJson(36104, "{\"castAuthValue\":3}");
    EXPECT_EQ(M()->isMirrorAuthed.load(), 1u);
    EXPECT_EQ(M()->isProjectionAuthed.load(), 1u);
    EXPECT_EQ(M()->trust.mirrorTrustStatus.load(), static_cast<uint32_t>(CONF_TRUST_TRUSTED));
    EXPECT_EQ(LastReport(), (std::vector<uint32_t>{3, 1, 3, 3}));
    // Lets the dispatcher work off anything queued before the test claims that no stop happened.
    // The single 20006 counted next is the one from the first half.
    Request(PROJECTION_MSG_START_P2P, {});
    EXPECT_EQ(SentWithId(20006).size(), 1u);
    EXPECT_EQ(GetAirStatus(), static_cast<uint32_t>(PROJECTION_C_STATUS_SEND));
}

TEST_F(Cast, MissingPermissionValueReportsZerosAndKeepsTheValues)
{
    // Three ways to have no usable value: the key is missing, the text is not JSON, or the number
    // is negative. Each still gives a report, but one of zeros.
    for (const std::string &body : {std::string("{\"mirrorControlType\":2}"), std::string("not json"),
                                    std::string("{\"castAuthValue\":-1}")}) {
        projtest::ClearEvents();
        FeedJson(36104, body);
        EXPECT_EQ(LastReport(), (std::vector<uint32_t>{0, 0, 0, 0})) << body;
        // The first body does carry a mirrorControlType of 2, but it stays 1: without a valid
        // castAuthValue the other keys are not taken over.
        EXPECT_EQ(M()->mirrorControlType.load(), 1u) << body;
        EXPECT_EQ(M()->isMirrorAuthed.load(), 1u) << body;
        EXPECT_EQ(M()->isProjectionAuthed.load(), 1u) << body;
    }
    // Not a terminated text: nothing at all.
    projtest::ClearEvents();
    // The two bytes are valid JSON, so only the missing NUL can be the reason for the refusal.
    // Unlike the bodies above, this one does not even give a report of zeros.
    FeedDevice(ctrltest::DataMsg(36104, Bytes{'{', '}'}));
    NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_CAST_AUTH_REPORT).empty());
    EXPECT_TRUE(projtest::SawLine("check pData failed"));
}

TEST_F(Cast, ClearedNoticeEmptiesTheCastClientListAndClosesTheMirror)
{
    // Sets up the starting point: the notice bit is on (5 is 4 plus 1) and the control type is 2.
    // The mirroring state and the cleared events follow afterwards, so that what is counted below
    // comes from the second message alone.
    FeedJson(36104, "{\"castAuthValue\":5,\"mirrorControlType\":2}");
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    projtest::ClearEvents();
    // Notice cleared and the control type leaves 2: the empty list, then the mirror closes.
    FeedJson(36104, "{\"castAuthValue\":1,\"mirrorControlType\":1}");
    NotifyBarrier();
    std::vector<Event> lists = EventsWithId(CORVALINK_ON_CAST_CLIENT_LIST);
    ASSERT_EQ(lists.size(), 1u);
    Json::Value v;
    std::istringstream in(projtest::DataText(lists[0]));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr));
    // The emptied list is still sent as a proper list document, with count 0 and status 1.
    EXPECT_EQ(v["count"].asInt(), 0);
    EXPECT_EQ(v["status"].asInt(), 1);
    std::vector<Event> stops = EventsWithId(CORVALINK_ON_STOP_MIRROR_CONTROL);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].p1, 14u);
    EXPECT_EQ(stops[0].p2, 0u);
}

TEST_F(Cast, PermissionChangeGoesOutAsStyledJsonOfTwelveBytes)
{
    // The request body is three little-endian words in the order clientID, actionType,
    // castAuthValue, twelve bytes together.
    Bytes body;
    for (uint32_t w : {77u, 2u, 3u}) {
        ctrltest::PutLe32(body, w);
    }
    Request(PROJECTION_MSG_CAST_AUTH, body);
    std::vector<Sent> sent = SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 30009u);
    ASSERT_FALSE(sent[0].body.empty());
    EXPECT_EQ(sent[0].body.back(), 0u);
    const std::string text(reinterpret_cast<const char *>(sent[0].body.data()));
    // A newline followed by a tab appears only in indented output, so compact JSON would fail
    // here.
    EXPECT_NE(text.find("\n\t"), std::string::npos) << "styled";
    Json::Value v;
    std::istringstream in(text);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr));
    EXPECT_EQ(v["clientID"].asUInt(), 77u);
    EXPECT_EQ(v["actionType"].asInt(), 2);
    EXPECT_EQ(v["castAuthValue"].asInt(), 3);

    // Eleven bytes: refused, nothing sent, and no error event (the request reports nothing).
    ClearSent();
    projtest::ClearEvents();
    // Cuts the last byte of the third word. The log line gives the actual size first, then the
    // required one.
    body.resize(11);
    Request(PROJECTION_MSG_CAST_AUTH, body);
    EXPECT_TRUE(SentMessages().empty());
    EXPECT_TRUE(projtest::SawLine("ulBodySize is invalid 11 12"));
    NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
}

TEST_F(Cast, MulticastDetectionIsABodylessRequest)
{
    // The request has no parameters, so the message must go out with an empty body, without even a
    // terminator.
    Request(PROJECTION_MSG_MULTICAST_DETECT, {});
    std::vector<Sent> sent = SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 20017u);
    EXPECT_TRUE(sent[0].body.empty());
}

TEST_F(Cast, DeviceCodeAndClientListPages)
{
    // Cleared first so that the 1 seen below can only come from the code just received.
    M()->reconnectByCode.store(0u);
    FeedDevice(ctrltest::DataMsg(36103, ctrltest::JsonText("AB12CD34")));
    EXPECT_EQ(M()->reconnectByCode.load(), 1u);
    M()->reconnectByCode.store(0u);
    // A code of 65 characters is too long to be copied, and the log line shows that the copy was
    // refused.
    FeedDevice(ctrltest::DataMsg(36103, ctrltest::JsonText(std::string(65, 'A'))));
    EXPECT_TRUE(projtest::SawLine("copy projectionCode fail."));

    // Starts from an empty list, so pages collected earlier cannot mix with this one. The page
    // announces one client and holds it, which completes the list and gives one event.
    ProjectionClientSeamResetCastList();
    FeedJson(31010, "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":9,\"clientName\":\"pc\",\"clientType\":1,"
                    "\"castAuthValue\":3,\"serviceStatus\":0}]}");
    NotifyBarrier();
    std::vector<Event> lists = EventsWithId(CORVALINK_ON_CAST_CLIENT_LIST);
    ASSERT_EQ(lists.size(), 1u);
    // The spaces around the colon belong to the styled output, so this match also depends on how
    // the list is written.
    EXPECT_NE(projtest::DataText(lists[0]).find("\"clientID\" : 9"), std::string::npos);
}

// A subscriber task of the bus: what reached it, kept past the tasks' threads.
struct Received {
    // Guards events, which the subscriber's task fills while the test's thread polls it.
    std::mutex mu;
    std::vector<std::pair<uint32_t, std::string>> events;
};
Received &Got()
{
    // Allocated once and not destroyed at exit, so a task thread that is still running then finds
    // a valid mutex.
    static Received *r = new Received;
    return *r;
}
int Subscriber(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> lock(Got().mu);
    // The text is copied by its length, so it needs no terminator.
    Got().events.emplace_back(msg->msgId, std::string(static_cast<const char *>(msg->data), msg->dataLen));
    return 0;
}

TEST_F(Cast, BroadcastReachesTheSubscribersOfItsEvent)
{
    // The task is registered before the subscription names it, and the same name has to be used in
    // both places.
    vyra::test::BusTask sub("confSubscriber", 0, Subscriber);
    ASSERT_EQ(sub.RegResult(), OS_MSG_OK);
    OsMsgSubscribeInfo entry;
    // Clears the fields that are not set below, so no stack garbage reaches the bus.
    std::memset(&entry, 0, sizeof(entry));
    entry.eventId = 65616;
    std::strcpy(entry.pubProcName, PROJECTION_PROC_NAME);
    std::strcpy(entry.pubTaskName, PROJECTION_MAIN_TASK);
    std::strcpy(entry.subTaskName, "confSubscriber");
    ASSERT_EQ(OsMsgSubscribeEvent(&entry, 1), OS_MSG_OK);
    {
        // The record outlives a single test, so entries from an earlier run are removed before
        // publishing.
        std::lock_guard<std::mutex> lock(Got().mu);
        Got().events.clear();
    }
    // The subscription is made through the bus: publish until it is in place.
    ASSERT_TRUE(projtest::WaitFor([&] {
        // The result is 0 in every round, even before the subscription is in place, so it does not
        // prove delivery; only the recorded event does. Each round waits 100 ms, then publishes
        // again.
        EXPECT_EQ(ProjectionClientNotifySubscriber(65616, "sharing", 7u), 0u);
        return projtest::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(Got().mu);
                return !Got().events.empty();
            },
            100);
    }));
    {
        std::lock_guard<std::mutex> lock(Got().mu);
        // Several rounds may have delivered the same event, so only the first is examined, not the
        // count.
        EXPECT_EQ(Got().events.front().first, 65616u);
        EXPECT_EQ(Got().events.front().second, "sharing");
    }
    // A length word reaching past the body is refused.
    Bytes bad;
    // The body is an event id, a length and the text. The length claims 50 bytes while only a
    // short word follows. The handler is called directly, so its result can be checked.
    ctrltest::PutLe32(bad, 65616);
    ctrltest::PutLe32(bad, 50);
    ctrltest::PutText(bad, "short");
    EXPECT_EQ(ProjectionClientSubscriberProc(PROJECTION_MSG_SUBSCRIBER, bad.data(), static_cast<uint32_t>(bad.size())), 1u);
    (void)OsMsgUnsubscribeEvent(&entry, 1);
    sub.Stop();
}

TEST_F(Cast, PrePlayCheckRefusesWhileMirroring)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, 0);
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    // The same request is made twice, once while mirroring and once connected. Exactly one error,
    // 33, may come out, so the second pass has to be silent.
    Request(PROJECTION_MSG_REFUSE_SHARE, {});
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    Request(PROJECTION_MSG_REFUSE_SHARE, {});
    NotifyBarrier();
    std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].p1, 33u);
}

TEST_F(Cast, DefaultsComeBackForTheNextSession)
{
    // Moves the values away from their defaults so that the reset is visible; isMultiCast is not
    // part of this message and is set by hand.
    FeedJson(36104, "{\"castAuthValue\":4,\"mirrorControlType\":2,\"projectionControlType\":1}");
    M()->isMultiCast.store(1u);
    ProjectionClientResetCastDefaults();
    // The two control types have different defaults: 1 for mirroring, 0 for projection. Both
    // permissions come back as granted, so a withdrawal does not carry over into the next session.
    EXPECT_EQ(M()->mirrorControlType.load(), 1u);
    EXPECT_EQ(M()->projectionControlType.load(), 0u);
    EXPECT_EQ(M()->isMirrorAuthed.load(), 1u);
    EXPECT_EQ(M()->isProjectionAuthed.load(), 1u);
    EXPECT_EQ(M()->castNotice.load(), 0u);
    EXPECT_EQ(M()->isMultiCast.load(), 0u);
}

}  // namespace
