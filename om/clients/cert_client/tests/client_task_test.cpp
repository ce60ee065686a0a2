// The client task: one start per process, the seven subscriptions, event values taken from
// the data or the header, refusals of bad events, and the callback table that refuses a
// 65th callback instead of overwriting the first.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "cert_test_util.h"

using namespace certtest;

namespace {

struct Call {
    int tag;
    uint32_t id;
    uint32_t v1;
    uint32_t v2;
    bool hasData;
};

std::mutex g_mu;
std::vector<Call> g_calls;

void Record(int tag, uint32_t id, uint32_t v1, uint32_t v2, void *data)
{
    std::lock_guard<std::mutex> g(g_mu);
    g_calls.push_back({tag, id, v1, v2, data != nullptr});
}
void CbA(uint32_t id, uint32_t v1, uint32_t v2, void *d) { Record(1, id, v1, v2, d); }
void CbB(uint32_t id, uint32_t v1, uint32_t v2, void *d) { Record(2, id, v1, v2, d); }
void CbC(uint32_t id, uint32_t v1, uint32_t v2, void *d) { Record(3, id, v1, v2, d); }

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> g(g_mu);
    return g_calls;
}

size_t CallCount()
{
    std::lock_guard<std::mutex> g(g_mu);
    return g_calls.size();
}

class ClientTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureClient());
        CertSeamResetCallbacks();
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_calls.clear();
        }
        StartLogCapture();
    }
    void TearDown() override
    {
        CertSeamResetCallbacks();
        StopLogCapture();
    }
    // Waits until n callback calls arrived.
    static bool WaitCalls(size_t n) { return WaitFor([n] { return CallCount() >= n; }); }
};

TEST(ClientStart, BadNameRefusedThenStartSubscribesAllEvents)
{
    EnsureBus();
    if (CertSeamStarted() != 0u) {
        GTEST_SKIP() << "the client task of this process was started by an earlier test";
    }
    StartLogCapture();
    EXPECT_EQ(1u, VyraOmCertClientInit(nullptr));
    EXPECT_EQ(1u, VyraOmCertClientInit("seventeen-chars-x"));
    EXPECT_EQ(2, LogCount("set process name fail"));
    EXPECT_EQ(0u, CertSeamStarted());
    ASSERT_TRUE(EnsureClient());
    // One subscription per event id, in order.
    for (uint32_t id = 0; id < CERT_EVENT_NUM; ++id) {
        EXPECT_EQ(1, LogCount("subscrie msgID: " + std::to_string(id))) << id;
    }
    EXPECT_EQ(1, LogCount("Init success"));
    StopLogCapture();
}

TEST_F(ClientTaskTest, SecondStartKeepsTheOneTask)
{
    EXPECT_EQ(0u, VyraOmCertClientInit(kProcName));
    EXPECT_EQ(1, LogCount("already inited"));
    // Even a name that could not be stored is not looked at once started.
    EXPECT_EQ(0u, VyraOmCertClientInit("a-name-longer-than-16"));
    // The task exists with its handler: registering it again is refused by the bus.
    EXPECT_EQ(OS_MSG_ERR_TASK_EXIST, OsMsgRegTask(CERT_CLIENT_TASK_NAME, 4, CertClientMsgHandler));
    VyraOmCertClientUnInit(); // does nothing: events still arrive afterwards
    VyraOmCertNotifyCallback(CbA);
    ASSERT_EQ(OS_MSG_OK, CertBroadcastEvent(CERT_EVENT_STARTED, nullptr, 0));
    EXPECT_TRUE(WaitCalls(1));
}

TEST_F(ClientTaskTest, EventValuesComeFromDataOrHeader)
{
    VyraOmCertNotifyCallback(CbA);
    VyraOmCertNotifyCallback(CbB);
    struct {
        uint32_t id;
        Bytes data;
        uint32_t v1;
        uint32_t v2;
    } cases[] = {
        {CERT_EVENT_SRV_CHANGED, Word(7), 7, 0},
        {CERT_EVENT_CA_CHANGED, {}, 0, 0},
        {CERT_EVENT_RESERVED, {}, 0, 0},
        {CERT_EVENT_CRL_CHANGED, Word(0xCAFE), 0xCAFE, 0},
        {CERT_EVENT_OVERDUE, Words({CERT_OVERDUE_WILL_YES, CERT_OVERDUE_YES}), 2, 0},
        {CERT_EVENT_OVERDUE, Words({CERT_OVERDUE_NO, CERT_OVERDUE_WILL, 99}), 3, 1},
        {CERT_EVENT_DHP_CHANGED, {}, 0, 0},
        {CERT_EVENT_STARTED, {}, 0, 0},
    };
    size_t expected = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(OS_MSG_OK, CertBroadcastEvent(c.id, c.data.empty() ? nullptr : c.data.data(),
                                                static_cast<uint32_t>(c.data.size())));
        expected += 2;
    }
    ASSERT_TRUE(WaitCalls(expected));
    auto calls = Calls();
    ASSERT_EQ(expected, calls.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Both callbacks, in registration order, with the same values.
        EXPECT_EQ(1, calls[2 * i].tag);
        EXPECT_EQ(2, calls[2 * i + 1].tag);
        for (int k = 0; k < 2; ++k) {
            const Call &c = calls[2 * i + k];
            EXPECT_EQ(cases[i].id, c.id);
            EXPECT_EQ(cases[i].v1, c.v1);
            EXPECT_EQ(cases[i].v2, c.v2);
            EXPECT_EQ(!cases[i].data.empty(), c.hasData);
        }
    }
}

TEST_F(ClientTaskTest, ShortExpiryEventAndUnknownIdsReachNoCallback)
{
    VyraOmCertNotifyCallback(CbA);
    Bytes four = Word(CERT_OVERDUE_YES);
    ASSERT_EQ(OS_MSG_OK, CertBroadcastEvent(CERT_EVENT_OVERDUE, four.data(), 4));
    ASSERT_EQ(OS_MSG_OK, CertBroadcastEvent(CERT_EVENT_OVERDUE, nullptr, 0));
    // An id the client never subscribed to, sent straight to its task.
    TagMsgBlock msg{};
    std::strcpy(msg.recvProcName, kProcName);
    std::strcpy(msg.recvTaskName, CERT_CLIENT_TASK_NAME);
    msg.msgId = CERT_EVENT_NUM;
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&msg));
    // A marker behind them: the ring keeps order, so once it arrived the others were handled.
    ASSERT_EQ(OS_MSG_OK, CertBroadcastEvent(CERT_EVENT_DHP_CHANGED, nullptr, 0));
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_TRUE(WaitFor([] { return LogCount("cbMsgID invalid, msgid: 7") == 1; }));
    auto calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(CERT_EVENT_DHP_CHANGED, calls[0].id);
    EXPECT_EQ(1, LogCount("cbMsgID 4, msgDataErr:4, need:8"));
    EXPECT_EQ(1, LogCount("cbMsgID 4, msgDataErr:0, need:8"));
}

TEST_F(ClientTaskTest, SenderUserIdChecked)
{
    VyraOmCertNotifyCallback(CbA);
    struct {
        uint32_t uid;
        int ret;
        size_t calls;
    } cases[] = {{0, 0, 1}, {1000, 0, 2}, {5, 1, 2}, {999, 1, 2}};
    for (const auto &c : cases) {
        TagMsgBlock msg{};
        msg.uid = c.uid;
        msg.msgId = CERT_EVENT_STARTED;
        msg.paramNum = 2;
        msg.params[0] = 11;
        msg.params[1] = 22;
        EXPECT_EQ(c.ret, CertClientMsgHandler(&msg)) << c.uid;
        EXPECT_EQ(c.calls, CallCount()) << c.uid;
    }
    // Header words reach the callback for events without data.
    EXPECT_EQ(11u, Calls()[0].v1);
    EXPECT_EQ(22u, Calls()[0].v2);
    EXPECT_EQ(1, LogCount("cert rcv msg uid err 5"));
    EXPECT_EQ(1, CertClientMsgHandler(nullptr));
}

TEST_F(ClientTaskTest, NoCallbackIsNotAnError)
{
    TagMsgBlock msg{};
    msg.msgId = CERT_EVENT_STARTED;
    EXPECT_EQ(0, CertClientMsgHandler(&msg));
    EXPECT_EQ(1, LogCount("to do but g_notifyHandler is NULL"));
}

TEST_F(ClientTaskTest, FullTableRefusesInsteadOfOverwriting)
{
    VyraOmCertNotifyCallback(CbA);
    for (uint32_t i = 1; i < CERT_CALLBACK_MAX; ++i) {
        VyraOmCertNotifyCallback(CbB);
    }
    ASSERT_EQ(CERT_CALLBACK_MAX, CertSeamCallbackCount());
    VyraOmCertNotifyCallback(CbC);
    VyraOmCertNotifyCallback(nullptr);
    EXPECT_EQ(CERT_CALLBACK_MAX, CertSeamCallbackCount());
    EXPECT_EQ(2, LogCount("register cert call back failed"));
    TagMsgBlock msg{};
    msg.msgId = CERT_EVENT_STARTED;
    ASSERT_EQ(0, CertClientMsgHandler(&msg));
    auto calls = Calls();
    ASSERT_EQ(CERT_CALLBACK_MAX, calls.size());
    EXPECT_EQ(1, calls[0].tag); // the first callback is still in place
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(2, calls[i].tag);
    }
}

TEST(ProcessName, LengthsAndRequestNames)
{
    struct {
        const char *name;
        uint32_t expect;
    } cases[] = {{"p", 0}, {"sixteen-chars-ok", 0}, {"seventeen-chars-x", 1}, {nullptr, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.expect, VyraOmCertSetProcessName(c.name)) << (c.name ? c.name : "null");
    }
    // The last good name stays: "sixteen-chars-ok".
    char out[CERT_SHM_REQ_NAME_LEN];
    EXPECT_EQ(0u, VyraOmCertGetShmReqName(CERT_SHM_IMPORT_PREFIX, out, sizeof(out)));
    EXPECT_STREQ("certMsgImportsixteen-chars-ok", out);
    // 16 + 16 characters do not fit 31.
    EXPECT_EQ(1u, VyraOmCertGetShmReqName(CERT_SHM_GET_CERT_ID_PREFIX, out, sizeof(out)));
    EXPECT_EQ(1u, VyraOmCertGetShmReqName(nullptr, out, sizeof(out)));
    EXPECT_EQ(0u, VyraOmCertSetProcessName(kProcName));
    EXPECT_EQ(0u, VyraOmCertGetShmReqName(CERT_SHM_GET_CERT_ID_PREFIX, out, sizeof(out)));
    EXPECT_STREQ("certMsgGetCertIdcerttest", out);
}

} // namespace
