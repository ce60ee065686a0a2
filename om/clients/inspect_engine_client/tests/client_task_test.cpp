// The process's one client task: shared start, stop and restart, and the notification
// callbacks that every accepted message reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

#include "fake_inspect_service.h"
#include "vyra_om_inspect_engine_client.h"

using namespace inspecttest;

namespace {

// Leaves itemName alone, because RunInspectHandler has already filled it in before the handler
// runs.
void Answer(const char *, uint32_t, InspectItemResult *r)
{
    std::strcpy(r->result, INSPECT_RESULT_SUCCESS);
    std::strcpy(r->detail, "still here");
}

// The client task, its handlers and its callbacks belong to the process and carry over from test
// to test; only notices, log lines and requests are reset.
class ClientTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events an earlier test published may still be on their way to the client task.
        ASSERT_TRUE(ClearNoticesAfterEarlierEvents());
        ClearLog();
        ClearRequests();
    }
};

TEST_F(ClientTaskTest, LaterStartsShareTheOneTask)
{
    // The global environment has already started the task, so this call takes the early return
    // even though the name differs.
    EXPECT_EQ(InspectClientInit("anotherLibrary"), INSPECT_OK);
    EXPECT_TRUE(Logged("already init return"));
    // Null is rejected before the started flag is looked at, so a running task does not turn it
    // into success.
    EXPECT_EQ(InspectClientInit(nullptr), INSPECT_ERR_PARAM);
}

// The item is registered once, before the stop, so an answer after the restart shows that the
// registry outlives the task.
TEST_F(ClientTaskTest, RestartKeepsHandlersAndAnswersAgain)
{
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::strcpy(item.itemName, "task_restart_item");
    item.handler = Answer;
    item.timeout = 100;
    ASSERT_EQ(InspectRegHandler(&item, 1), INSPECT_OK);

    ASSERT_EQ(InspectClientUnInit(), INSPECT_OK);
    // Stopped: the task is gone, so the run request finds nobody.
    RunReply stopped = RunItem(INSPECT_CLIENT_TASK_NAME, "task_restart_item", "{}");
    EXPECT_EQ(stopped.ret, OS_MSG_ERR_NO_TASK);

    ASSERT_EQ(InspectClientInit("again"), INSPECT_OK);
    // SetUp cleared the log, so the line's absence shows that the stop reset the started flag and
    // a real start took place.
    EXPECT_FALSE(Logged("already init return"));
    RunReply r = RunItem(INSPECT_CLIENT_TASK_NAME, "task_restart_item", "{}");
    ASSERT_EQ(r.ret, OS_MSG_OK);
    ASSERT_EQ(r.data.size(), INSPECT_RESULT_LEN);
    EXPECT_STREQ(reinterpret_cast<const InspectItemResult *>(r.data.data())->detail, "still here");

    // The new routine thread subscribed again: events arrive.
    uint32_t finished = 3;
    ASSERT_TRUE(WaitFor([&] {
        Publish(INSPECT_EVENT_RUN_FINISHED, &finished, 4);
        return WaitFor([] { return !Notices().empty(); }, 20);
    }));
}

TEST_F(ClientTaskTest, EventsAndRunRequestsReachCallbacksInOrder)
{
    InspectItemResult res;
    std::memset(&res, 0, sizeof(res));
    std::strcpy(res.itemName, "remote_item");
    std::strcpy(res.result, "fail");
    std::strcpy(res.detail, "timeout");
    Publish(INSPECT_EVENT_ITEM_RESULT, &res, sizeof(res));
    uint32_t finished = 0x1234;
    Publish(INSPECT_EVENT_RUN_FINISHED, &finished, 4);
    ASSERT_TRUE(WaitFor([] { return Notices().size() >= 2u; }));
    std::vector<Notice> n = Notices();
    EXPECT_EQ(n[0].msgId, INSPECT_EVENT_ITEM_RESULT);
    // NotifyAll passes zero for both middle arguments.
    EXPECT_EQ(n[0].a1, 0u);
    EXPECT_EQ(n[0].a2, 0u);
    ASSERT_EQ(n[0].data.size(), sizeof(res));
    EXPECT_EQ(std::memcmp(n[0].data.data(), &res, sizeof(res)), 0);
    EXPECT_EQ(n[1].msgId, INSPECT_EVENT_RUN_FINISHED);
    uint32_t got = 0;
    std::memcpy(&got, n[1].data.data(), 4);
    EXPECT_EQ(got, 0x1234u);

    // No item of this name is registered; the callback still sees the request because callbacks
    // run before the registry is searched.
    ClearNotices();
    (void)RunItem(INSPECT_CLIENT_TASK_NAME, "anything", "{}");
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    EXPECT_EQ(Notices()[0].msgId, INSPECT_MSG_RUN_ITEM);
}

// Atomic because the client task's thread counts while the test thread reads.
std::atomic<int> g_extraCalls{0};
void Extra(uint32_t, uint32_t, uint32_t, const void *)
{
    ++g_extraCalls;
}

// Callbacks cannot be removed, so Extra stays in its 63 slots for the rest of the process and
// counts later events too.
TEST_F(ClientTaskTest, CallbackTableHoldsSixtyFour)
{
    // The environment's recorder holds the first slot.
    uint32_t count = 0;
    for (uint32_t i = 1; i < INSPECT_NOTIFY_MAX; ++i) {
        count = InspectNotifyCallback(Extra);
        // The count includes the recorder: the first pass returns 2 and the last, with i at 63,
        // returns 64.
        ASSERT_EQ(count, i + 1u);
    }
    EXPECT_EQ(count, INSPECT_NOTIFY_MAX);
    EXPECT_EQ(InspectNotifyCallback(Extra), INSPECT_NOTIFY_MAX);  // full: ignored

    uint32_t finished = 9;
    Publish(INSPECT_EVENT_RUN_FINISHED, &finished, 4);
    // Reaching 63 only proves the lower bound; the short sleep then gives a surplus call time to
    // show up.
    ASSERT_TRUE(WaitFor([] { return g_extraCalls.load() >= 63; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_extraCalls.load(), 63);  // the refused 65th is never called
}

}  // namespace
