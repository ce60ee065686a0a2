// Start and stop of the client task, the init count, the one address watch per process and
// the events of the service reaching the callbacks through the real bus.
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devm_test_util.h"
#include "vyra_os_msg.h"

using namespace devmtest;

namespace {

class ClientTask : public DevmTest {};

// Whether the client task is on the bus: a message to it is accepted or refused.
uint32_t SendToClient(uint32_t msgId, uint32_t p0, uint32_t p1, void *data = nullptr, uint32_t len = 0)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, "devmtest");
    std::strcpy(msg.recvTaskName, DEVM_CLIENT_TASK_NAME);
    msg.msgId = msgId;
    msg.paramNum = 2;
    msg.params[0] = p0;
    msg.params[1] = p1;
    msg.data = data;
    msg.dataLen = len;
    return OsMsgAsynSend(&msg);
}

// The notices the test sent. The client's real address watch reports the machine's addresses
// (its first look, and any change another program makes) at any moment, each with the adapter's
// record; the notices the test sends carry none.
std::vector<Notice> SentNotices()
{
    std::vector<Notice> sent;
    for (const Notice &n : Notices()) {
        if (!(n.cbId == VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE && n.hasData)) {
            sent.push_back(n);
        }
    }
    return sent;
}

TEST_F(ClientTask, NameLengthDecidesTheStart)
{
    struct Case {
        const char *name;
        int expect;
    } cases[] = {
        {nullptr, VYRA_OM_DEVM_ERR_PARAM},
        {"sixteen_chars_xx", VYRA_OM_DEVM_ERR_PARAM},
        {"fifteen_chars_x", VYRA_OM_DEVM_OK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expect, VyraOmDevmClientInit(c.name, 0)) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(1, DevmSeamInitCount());
    EXPECT_TRUE(IsReadyInit());
    EXPECT_EQ(1, LogCount("[DevmClient]Init success: processName[fifteen_chars_x]"));
}

TEST_F(ClientTask, SecondStartChangesNothingAndOneStopRemovesTheTask)
{
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    uint32_t watches = DevmSeamWatchRegistrations();
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    EXPECT_EQ(1, LogCount("DevmClient already init"));
    EXPECT_EQ(1, DevmSeamInitCount());
    EXPECT_EQ(watches, DevmSeamWatchRegistrations());
    EXPECT_EQ(OS_MSG_OK, SendToClient(DEVM_EVENT_DEVM_NOTICE, 0, 0));

    EXPECT_EQ(0, VyraOmDevmClientUnInit());
    EXPECT_EQ(0, DevmSeamInitCount());
    EXPECT_EQ(1, LogCount("[DevmClient]uninit success"));
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, SendToClient(DEVM_EVENT_DEVM_NOTICE, 0, 0));

    // A stop without a start keeps the count at 0.
    EXPECT_EQ(0, VyraOmDevmClientUnInit());
    EXPECT_EQ(0, DevmSeamInitCount());
    EXPECT_FALSE(IsReadyInit());
}

TEST_F(ClientTask, RestartAfterStopRegistersExactlyOneWatch)
{
    uint32_t before = DevmSeamWatchRegistrations();
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    EXPECT_EQ(1u, DevmSeamActiveWatches());
    ASSERT_EQ(0, VyraOmDevmClientUnInit());
    EXPECT_EQ(0u, DevmSeamActiveWatches());
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    EXPECT_EQ(1u, DevmSeamActiveWatches());
    EXPECT_EQ(before + 2u, DevmSeamWatchRegistrations());
    // A watch registered by hand while one runs is not a second one.
    ProcMsgLisIpChange();
    EXPECT_EQ(before + 2u, DevmSeamWatchRegistrations());
}

TEST_F(ClientTask, MessagesOnTheTaskReachTheCallbacksWithTheirWords)
{
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    VyraOmDevmNotifyCallback(RecordNotice);
    uint32_t word = 0xA5A5;
    ASSERT_EQ(OS_MSG_OK, SendToClient(DEVM_EVENT_DEVM_NOTICE, 7, 9, &word, sizeof(word)));
    ASSERT_EQ(OS_MSG_OK, SendToClient(30, 1, 1));
    ASSERT_EQ(OS_MSG_OK, SendToClient(DEVM_EVENT_NETWORK_CHANGE, 0, 6));
    ASSERT_TRUE(WaitFor([] { return SentNotices().size() >= 2u; }));
    ASSERT_TRUE(WaitFor([] { return LogCount("[DevmClient]cbMsgId invalid, msgid: 30") == 1; }));
    auto n = SentNotices();
    ASSERT_EQ(2u, n.size());
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE, n[0].cbId);
    EXPECT_EQ(7u, n[0].p1);
    EXPECT_EQ(9u, n[0].p2);
    EXPECT_EQ(0xA5A5u, n[0].word);
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, n[1].cbId);
    EXPECT_EQ(0u, n[1].p1);
    EXPECT_EQ(6u, n[1].p2);
    EXPECT_FALSE(n[1].hasData);
}

// The service's two events, published on the bus by its tasks, arrive as callback ids 1 and
// 113; an event the client did not subscribe to does not.
TEST_F(ClientTask, SubscribedEventsOfTheServiceArrive)
{
    ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    VyraOmDevmNotifyCallback(RecordNotice);
    ASSERT_TRUE(WaitFor([] { return LogCount("[DevmClient]Subscrie devmmsgtask task all msg succ") == 1; }));
    EXPECT_EQ(1, LogCount("[DevmClient]Subscrie ConfigClient task all msg succ"));

    uint32_t word = 31;
    OsMsgBroadcastInfo ev[3];
    std::memset(ev, 0, sizeof(ev));
    std::strcpy(ev[0].srcTaskName, DEVM_SERVER_MSG_TASK);
    ev[0].eventId = DEVM_EVENT_DEVM_NOTICE;
    ev[0].dataLen = sizeof(word);
    ev[0].data = &word;
    std::strcpy(ev[1].srcTaskName, DEVM_SERVER_MSG_TASK);
    ev[1].eventId = 30; // not subscribed
    std::strcpy(ev[2].srcTaskName, DEVM_SERVER_CONFIG_TASK);
    ev[2].eventId = DEVM_EVENT_NETWORK_CHANGE;
    for (const auto &e : ev) {
        ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&e, 1));
    }
    ASSERT_TRUE(WaitFor([] { return SentNotices().size() >= 2u; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, LogCount("[DevmClient]cbMsgId invalid, msgid: 30"));
    auto n = SentNotices();
    ASSERT_EQ(2u, n.size());
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE, n[0].cbId);
    EXPECT_EQ(31u, n[0].word);
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, n[1].cbId);
}

// The task-only start registers the task and thread but counts nothing and watches nothing.
TEST_F(ClientTask, StartWithMessageRegistrationOnly)
{
    EXPECT_EQ(VYRA_OM_DEVM_ERR_PARAM, VyraOmDevmClientInitWithMsgReg("sixteen_chars_xx", 0));
    ASSERT_EQ(0, VyraOmDevmClientInitWithMsgReg("devmtest", 3));
    EXPECT_EQ(0, DevmSeamInitCount());
    EXPECT_EQ(0u, DevmSeamActiveWatches());
    EXPECT_EQ(1, LogCount("[DevmClient]InitWithMsgReg success: processName[devmtest]"));
    EXPECT_EQ(OS_MSG_OK, SendToClient(DEVM_EVENT_DEVM_NOTICE, 0, 0));
    // A second one finds the task registered.
    EXPECT_EQ(VYRA_OM_DEVM_FAIL, VyraOmDevmClientInitWithMsgReg("devmtest", 3));
    EXPECT_EQ(1, LogCount("[DevmClient]InitWithMsgReg OsMsgRegTask failed"));
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, DEVM_CLIENT_TASK_NAME));
}

} // namespace
