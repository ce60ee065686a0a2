// The request senders towards the service: small service tasks on the real bus record what
// arrives and answer it.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "devm_test_util.h"
#include "vyra_os_msg.h"

using namespace devmtest;

namespace {

// Checks the request senders end to end: each test starts service-side tasks whose handler is
// Record, calls a sender, then reads back what arrived. Record runs for the service side and
// appends to a list shared with the test body, so both touch it under one mutex. For a synchronous
// message it stores the entry first and answers afterwards, which lets a test read the list as
// soon as its send returns. Asynchronous sends give no such signal and have to be polled for. The
// fixture empties the list before each test, since the list outlives them.
struct Seen {
    std::string task;
    uint32_t msgId;
    uint32_t msgType;
    uint32_t paramNum;
    uint32_t params[OS_MSG_PARAM_NUM];
    std::string data;
    std::string recvProc;
};

std::mutex g_seenMu;
std::vector<Seen> g_seen;

void Record(TagMsgBlock *msg)
{
    Seen s{};
    // The name fields are read with a length limit because a name that fills its field may have no
    // terminator.
    s.task = std::string(msg->recvTaskName, strnlen(msg->recvTaskName, OS_MSG_NAME_LEN));
    s.recvProc = std::string(msg->recvProcName, strnlen(msg->recvProcName, OS_MSG_NAME_LEN));
    s.msgId = msg->msgId;
    s.msgType = msg->msgType;
    s.paramNum = msg->paramNum;
    // Copies the whole parameter area whatever paramNum says, so a test can compare words and
    // count separately.
    std::memcpy(s.params, msg->params, sizeof(s.params));
    if (msg->data != nullptr) {
        s.data.assign(static_cast<const char *>(msg->data), msg->dataLen);
    }
    {
        // The lock ends before the answer is sent, so the entry is already visible when the
        // waiting sender wakes, and no lock is held during the bus call.
        std::lock_guard<std::mutex> g(g_seenMu);
        g_seen.push_back(s);
    }
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        const char answer[] = "done";
        (void)OsMsgSynSendResp(msg, answer, sizeof(answer));
    }
}

class Requests : public DevmTest {
protected:
    void SetUp() override
    {
        DevmTest::SetUp();
        {
            std::lock_guard<std::mutex> g(g_seenMu);
            g_seen.clear();
        }
        // The client's names come from its start.
        ASSERT_EQ(0, VyraOmDevmClientInit("devmtest", 0));
    }
    std::vector<Seen> SeenNow()
    {
        // Returns a copy, so a test can index the result while another message is being recorded.
        std::lock_guard<std::mutex> g(g_seenMu);
        return g_seen;
    }
};

TEST_F(Requests, EachSenderReachesItsServiceTaskAndGetsTheAnswer)
{
    FakeTask msgTask(DEVM_SERVER_MSG_TASK, Record);
    FakeTask gcuTask(DEVM_SERVER_GCU_TASK, Record);
    FakeTask pwrTask(DEVM_SERVER_LOWPWR_TASK, Record);
    using Sender = uint32_t (*)(uint32_t, void *, uint32_t, TagMsgBlock **);
    struct Case {
        Sender send;
        const char *task;
    } cases[] = {
        {DevmSynSendMsgtoServer, DEVM_SERVER_MSG_TASK},
        {DevmSynSendGcuMsgtoServer, DEVM_SERVER_GCU_TASK},
        {DevmSynSendLowPwrMsgtoServer, DEVM_SERVER_LOWPWR_TASK},
    };
    // Each sender gets its own id (0x500, 0x501, 0x502), so an entry left by the previous round
    // cannot pass for the current one.
    uint32_t id = 0x500;
    for (const Case &c : cases) {
        char payload[] = "question";
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OS_MSG_OK, c.send(id, payload, sizeof(payload), &resp)) << c.task;
        ASSERT_NE(nullptr, resp);
        // Five bytes are the four letters of "done" plus its terminator, which the string
        // comparison below relies on.
        ASSERT_EQ(5u, resp->dataLen);
        EXPECT_STREQ("done", static_cast<const char *>(resp->data));
        SynMsgRespFree(resp);
        auto seen = SeenNow();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(c.task, seen.back().task);
        EXPECT_EQ(id, seen.back().msgId);
        // The payload is compared with its terminating NUL, so "question" has to arrive as 9
        // bytes.
        EXPECT_EQ(std::string(payload, sizeof(payload)), seen.back().data);
        ++id;
    }
}

TEST_F(Requests, SixteenParameterWordsFillTheWholeArea)
{
    FakeTask msgTask(DEVM_SERVER_MSG_TASK, Record);
    // One word more than the area holds, so the refused call further down still points at
    // initialised memory for its whole count.
    uint32_t words[OS_MSG_PARAM_NUM + 1];
    for (uint32_t i = 0; i < OS_MSG_PARAM_NUM + 1; ++i) {
        words[i] = 0x1000u + i;
    }
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OS_MSG_OK, DevmSynSendClientMsgtoDevmServerBasic(0x77, nullptr, 0, words, OS_MSG_PARAM_NUM, &resp,
                                                               DEVM_SERVER_MSG_TASK));
    SynMsgRespFree(resp);
    auto seen = SeenNow();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(OS_MSG_PARAM_NUM, seen[0].paramNum);
    for (uint32_t i = 0; i < OS_MSG_PARAM_NUM; ++i) {
        EXPECT_EQ(words[i], seen[0].params[i]) << i;
    }
    // Seventeen words do not fit: nothing is sent.
    resp = nullptr;
    EXPECT_NE(OS_MSG_OK, DevmSynSendClientMsgtoDevmServerBasic(0x78, nullptr, 0, words, OS_MSG_PARAM_NUM + 1, &resp,
                                                               DEVM_SERVER_MSG_TASK));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ(1, LogCount("[DevmClient]secure func failed"));
    // Still one entry, the one from the accepted send.
    EXPECT_EQ(1u, SeenNow().size());
}

TEST_F(Requests, AsynchronousSendArrivesWithItsData)
{
    FakeTask msgTask(DEVM_SERVER_MSG_TASK, Record);
    char payload[] = "note";
    ASSERT_EQ(OS_MSG_OK, DevmAsynSendMsgtoServer(0x99, payload, sizeof(payload)));
    // The send may return before the handler has run, so the entry is waited for instead of read
    // at once.
    ASSERT_TRUE(WaitFor([this] { return SeenNow().size() == 1u; }));
    auto seen = SeenNow();
    EXPECT_EQ(0x99u, seen[0].msgId);
    EXPECT_EQ(OS_MSG_TYPE_ASYN, seen[0].msgType);
    EXPECT_EQ(std::string(payload, sizeof(payload)), seen[0].data);
}

TEST_F(Requests, AbsentServiceEndsWithTheBusTimeout)
{
    // No FakeTask is created in this test, so nothing can answer; the lowered limit keeps the wait
    // short.
    DevmSeamSetMaxWaitTime(100);
    TagMsgBlock *resp = nullptr;
    EXPECT_EQ(OS_MSG_ERR_TRANS_TIMEOUT, DevmSynSendMsgtoServer(0x10, nullptr, 0, &resp));
    EXPECT_EQ(nullptr, resp);
}

TEST_F(Requests, UnsetTaskNameOrOversizedReceiverIsRefusedBeforeSending)
{
    // The task name is a global shared with the other tests. It is put back below, and the checks
    // in between are EXPECTs, which do not leave the test early.
    const char *saved = DEVM_CLIENT_TASK_NAME;
    DEVM_CLIENT_TASK_NAME = nullptr;
    TagMsgBlock *resp = nullptr;
    EXPECT_EQ(static_cast<uint32_t>(VYRA_OM_DEVM_ERR_PARAM), DevmSynSendMsgtoServer(1, nullptr, 0, &resp));
    EXPECT_EQ(static_cast<uint32_t>(VYRA_OM_DEVM_ERR_PARAM), DevmAsynSendMsgtoServer(1, nullptr, 0));
    DEVM_CLIENT_TASK_NAME = saved;

    // This name has 16 characters and needs 17 bytes with its terminator.
    EXPECT_NE(OS_MSG_OK, DevmSynSendMsgtoServerBasic(1, nullptr, 0, &resp, "receiver_name_16"));
    EXPECT_EQ(1, LogCount("[DevmClient]secure func failed"));
    SynMsgRespFree(nullptr);
    EXPECT_EQ(1, LogCount("[Devm]ptr is NULL."));
}

} // namespace
