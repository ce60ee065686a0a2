// Events of the diagnostics service reaching the registered callbacks, and the results that
// event 10 carries by value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fake_diag_service.h"
#include "vyra_om_diag_client.h"
#include "vyra_test_bytes.h"

namespace {

using diagtest::ClearLog;
using diagtest::ClearNotices;
using diagtest::Logged;
using diagtest::Notices;
using diagtest::Publish;
using diagtest::WaitFor;

// Recorder and log tap are installed once for the whole program and keep collecting between tests.
// Each test therefore starts by emptying both lists, or a notice or line left by an earlier test
// would satisfy its wait.
class DiagEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearNotices();
        ClearLog();
        // The recorder is given no payload length and copies this many bytes from any non-null
        // data that is not a result. Zero makes it copy none, so a length set by an earlier test
        // cannot make it read past a shorter payload.
        diagtest::SetNoticeDataLen(0);
    }
};

// Publishes one event at a time and waits for its notice before the next. Event 5, for example,
// must arrive as callback id 1 with the payload 0xA005, whichever of the two tasks it names as its
// source.
TEST_F(DiagEvents, EachEventOfEitherTaskReachesTheCallbacksWithItsId)
{
    struct Case {
        const char *task;
        uint32_t eventId;
        uint32_t cbId;
    } cases[] = {
        {DIAG_NETD_TASK_NAME, 1, 0},      {DIAG_DIAGNOSIS_TASK_NAME, 1, 0}, {DIAG_NETD_TASK_NAME, 5, 1},
        {DIAG_DIAGNOSIS_TASK_NAME, 5, 1}, {DIAG_NETD_TASK_NAME, 7, 2},      {DIAG_DIAGNOSIS_TASK_NAME, 7, 2},
    };
    diagtest::SetNoticeDataLen(4);
    for (const Case &c : cases) {
        // Without this the wait below would return at once on the previous case's notice.
        ClearNotices();
        const uint32_t payload = 0xA000u + c.eventId;
        Publish(c.task, c.eventId, &payload, 4);
        // Delivery happens behind the test's back, so the notice is polled for. The fatal form
        // matters, as n[0] below must not be read from an empty vector.
        ASSERT_TRUE(WaitFor([] { return !Notices().empty(); })) << c.task << " " << c.eventId;
        auto n = Notices();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].cbId, c.cbId);
        uint32_t seen = 0;
        std::memcpy(&seen, n[0].data.data(), 4);
        EXPECT_EQ(seen, payload);
    }
}

// Sends straight to the client's task instead of publishing, with message id 3. The first two
// header parameters must come out as v1 and v2, and the data must be passed on.
TEST_F(DiagEvents, AnyOtherMessageReachesTheCallbacksWithIdFourAndItsHeaderWords)
{
    // Matches dataLen below: the three letters without their terminating zero.
    diagtest::SetNoticeDataLen(3);
    const char text[] = "abc";
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    // Client and test live in the same process, so the sender's process name is also the
    // receiver's.
    std::strcpy(msg.recvProcName, msg.sendProcName);
    std::strcpy(msg.recvTaskName, DIAG_CLIENT_TASK_NAME);
    msg.msgId = 3;
    msg.paramNum = 2;
    msg.params[0] = 11;
    msg.params[1] = 22;
    msg.data = const_cast<char *>(text);
    msg.dataLen = 3;
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    auto n = Notices();
    EXPECT_EQ(n[0].cbId, DIAG_CB_OTHER);
    EXPECT_EQ(n[0].v1, 11u);
    EXPECT_EQ(n[0].v2, 22u);
    EXPECT_EQ(std::string(n[0].data.begin(), n[0].data.end()), "abc");
    EXPECT_TRUE(Logged("[DiagClient]No found, msgId: 3"));
}

// Builds the data of event 10: the head, then the entry bytes directly behind it. The head's
// resultLen is taken from the entries, so the lengths agree until a test overwrites the field.
// With 24 entry bytes, resultLen is 24 and the data is the head's size plus 24.
std::vector<uint8_t> ResultEvent(uint32_t count, uint32_t isLast, const std::vector<uint8_t> &entries)
{
    LocalDiagResult head{count, isLast, static_cast<uint32_t>(entries.size()), 0u};
    std::vector<uint8_t> out(sizeof(head));
    std::memcpy(out.data(), &head, sizeof(head));
    vyra::test::Append(out, entries);
    return out;
}

TEST_F(DiagEvents, ResultsTravelByValueToTheCallbacks)
{
    std::vector<uint8_t> entries(24);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The bytes run from 1 to 24, all different and none zero, so a shifted, lost or cleared
        // byte shows when the block is compared.
        entries[i] = static_cast<uint8_t>(i + 1u);
    }
    const std::vector<uint8_t> ev = ResultEvent(3u, 1u, entries);
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, ev.data(), static_cast<int32_t>(ev.size()));
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    auto n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cbId, DIAG_CB_LOCAL_RESULT);
    LocalDiagResult seen;
    // For a result the recorder keeps exactly the head in data, whatever SetNoticeDataLen says, so
    // this copy has its full size to read even though the fixture set 0.
    std::memcpy(&seen, n[0].data.data(), sizeof(seen));
    EXPECT_EQ(seen.count, 3u);
    EXPECT_EQ(seen.isLast, 1u);
    EXPECT_EQ(seen.resultLen, 24u);
    EXPECT_EQ(n[0].block, entries);
    // An empty last result is a result too.
    ClearNotices();
    // The data is the head alone, with resultLen 0, which still adds up.
    const std::vector<uint8_t> empty = ResultEvent(0u, 1u, {});
    Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, empty.data(), static_cast<int32_t>(empty.size()));
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    EXPECT_TRUE(Notices()[0].block.empty());
}

// Memory a forged result points at: nothing may free it or write to it.
uint8_t g_notAResultBlock[64];

// Sends a record that begins with a pointer to the global block and expects a refusal each time,
// with no notice and the block unchanged.
TEST_F(DiagEvents, ResultFromAnotherTaskIsNotFreed)
{
    // Every sender of the process can name itself "diagnosisTask", as a direct message or as
    // the publisher of an event, and can put a pointer where a result block used to be.
    std::memset(g_notAResultBlock, 0xA5, sizeof(g_notAResultBlock));
    // With an 8-byte pointer, count lies at offset 8 and isLast at 12. Offset 8 is where the head
    // has resultLen, so the 1 stored in count is read as a length.
    struct OldLayout {
        void *result;
        uint32_t count;
        uint32_t isLast;
    } forged{g_notAResultBlock, 1u, 1u};
    static_assert(sizeof(forged) == 16, "the former 16-byte record");
    struct Case {
        bool direct;
        const char *task;
    } cases[] = {
        {true, DIAG_DIAGNOSIS_TASK_NAME},
        {true, DIAG_NETD_TASK_NAME},
        {false, DIAG_DIAGNOSIS_TASK_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.direct ? "direct from " : "event from ") + c.task);
        // All three cases wait for the same log text, so a line left by the previous case would
        // end the wait too early.
        ClearLog();
        ClearNotices();
        if (c.direct) {
            TagMsgBlock msg;
            std::memset(&msg, 0, sizeof(msg));
            (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
            // In a direct message the sender's task name is just a field that the sender fills in.
            std::strcpy(msg.sendTaskName, c.task);
            std::strcpy(msg.recvProcName, msg.sendProcName);
            std::strcpy(msg.recvTaskName, DIAG_CLIENT_TASK_NAME);
            msg.msgId = DIAG_EVENT_LOCAL_RESULT;
            msg.data = &forged;
            msg.dataLen = sizeof(forged);
            ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
        } else {
            Publish(c.task, DIAG_EVENT_LOCAL_RESULT, &forged, sizeof(forged));
        }
        // The former count lands where the entries' length is read: not the data's.
        ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] result length 1 does not match data length 16"); }));
        EXPECT_TRUE(Notices().empty());
        // The block was filled with 0xA5 before the first case, so any write to it, in any of the
        // cases, shows here.
        for (uint8_t b : g_notAResultBlock) {
            ASSERT_EQ(b, 0xA5u);
        }
    }
}

// Gives the head a resultLen that differs from the bytes really behind it. The refusal must name
// both numbers, so each case waits for a line of its own.
TEST_F(DiagEvents, ResultLengthsThatDoNotAddUpAreRefused)
{
    // The first case claims more than is there, the second less. The last two lie near the top of
    // 32 bits, where a sum can wrap: 0xFFFFFFF0 plus 16 is 0. The length check has to hold for
    // them as well.
    struct Case {
        uint32_t resultLen;
        size_t entryBytes;
    } cases[] = {{8u, 4u}, {4u, 8u}, {0xFFFFFFFFu, 8u}, {0xFFFFFFF0u, 0u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resultLen);
        ClearLog();
        std::vector<uint8_t> ev = ResultEvent(1u, 0u, std::vector<uint8_t>(c.entryBytes, 7u));
        // ResultEvent has stored the true length, which is replaced here in the finished bytes.
        std::memcpy(ev.data() + offsetof(LocalDiagResult, resultLen), &c.resultLen, sizeof(c.resultLen));
        Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, ev.data(), static_cast<int32_t>(ev.size()));
        ASSERT_TRUE(WaitFor([&] {
            return Logged("[DiagClientMsgHandler] result length " + std::to_string(c.resultLen) +
                          " does not match data length " + std::to_string(ev.size()));
        }));
    }
    // Anything queued behind the last refusal has been handled once a good event has.
    const std::vector<uint8_t> good = ResultEvent(0u, 1u, {});
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, good.data(), static_cast<int32_t>(good.size()));
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    // Exactly one notice: the good event's own. A second would mean that one of the four refused
    // events had reached the callbacks.
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(DiagEvents, ShortResultDataIsRefused)
{
    // Twelve bytes reach to the end of resultLen but do not fill the head, so the client fails
    // while copying the head, before it compares any lengths.
    const uint8_t twelve[12] = {0};
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, twelve, sizeof(twelve));
    ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] memcpy_s failed, err = 34!"); }));
    EXPECT_TRUE(Notices().empty());
}

// Calls the handler directly on the test's thread, so its return value and log can be checked
// without waiting.
TEST_F(DiagEvents, HandlerRefusesForeignUsers)
{
    EXPECT_EQ(DiagClientMsgHandler(nullptr), 1);
    EXPECT_TRUE(Logged("msg is NULL"));
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    // Id 1 does reach the callbacks when it is published, so the missing notice below is down to
    // the uid.
    msg.msgId = 1;
    msg.uid = 5;
    EXPECT_EQ(DiagClientMsgHandler(&msg), 1);
    EXPECT_TRUE(Logged("[DiagClientMsgHandler]Recv uid is invalid, uid: 5."));
    EXPECT_TRUE(Notices().empty());
}

// Takes the client down and starts it twice. The second start must succeed without subscribing
// again, since a doubled subscription would deliver one event two times.
TEST_F(DiagEvents, RestartDeliversEachEventOnce)
{
    VyraOmDiagClientUnInit();
    EXPECT_TRUE(Logged("uninit success"));
    ASSERT_EQ(VyraOmDiagClientInit(), 0);
    ASSERT_EQ(VyraOmDiagClientInit(), 0);
    EXPECT_TRUE(Logged("diagClient already init"));
    // The log was cleared in SetUp, so this line comes from the restart and not from the
    // environment's first start. An event published before the subscription is reported might be
    // missed.
    ASSERT_TRUE(WaitFor([] { return Logged("Subscrie all msg succ"); }));
    const uint32_t payload = 1;
    Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_5, &payload, 4);
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    // Anything queued behind it has arrived once a second event has.
    Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_7, &payload, 4);
    // The size alone is not enough: if event 5 came twice, two notices would be there before event
    // 7. Requiring event 7 at the back makes sure that all of event 5's notices are in.
    ASSERT_TRUE(WaitFor([] { return Notices().size() >= 2u && Notices().back().cbId == DIAG_CB_EVENT_7; }));
    size_t fives = 0;
    for (const auto &n : Notices()) {
        fives += n.cbId == DIAG_CB_EVENT_5 ? 1u : 0u;
    }
    EXPECT_EQ(fives, 1u);
}

}  // namespace
