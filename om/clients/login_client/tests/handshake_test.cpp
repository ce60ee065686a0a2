// Start of the client: the handshake with its retries, the callback table, stop and restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "fake_login_service.h"

namespace {

using namespace logintest;

class LoginHandshake : public LoginTest {};

TEST_F(LoginHandshake, ConnectsWithTheIdTheServiceGives)
{
    EXPECT_EQ(VyraLoginInitialize(nullptr), LOGIN_ERR_PARAM);
    EXPECT_EQ(VyraLoginInitialize(Record), 0);
    EXPECT_EQ(LoginClientSeamConnectionId(), kConnId);
    auto r = Requests(LOGIN_MSG_INIT);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].msgType, OS_MSG_TYPE_SYN);
    EXPECT_EQ(r[0].task, LOGIN_SERVER_TASK_NAME);
    EXPECT_EQ(r[0].paramNum, 1u);
    EXPECT_EQ(r[0].params[0], 0xFFFFFFFFu); // not connected yet
    EXPECT_TRUE(Pauses().empty());
}

// With the service's task absent every attempt fails at once: ten attempts, nine pauses of
// 500 ms (through the pause seam), then 10050007 without a minute of blocking.
TEST_F(LoginHandshake, AbsentServiceFailsAfterTenAttemptsWithoutBlocking)
{
    StopServer();
    const auto start = std::chrono::steady_clock::now();
    const int ret = VyraLoginInitialize(Record);
    const auto spent = std::chrono::steady_clock::now() - start;
    StartServer();
    EXPECT_EQ(ret, LOGIN_ERR_MSG);
    EXPECT_EQ(Pauses(), std::vector<uint32_t>(9, 500u));
    EXPECT_LT(spent, std::chrono::seconds(3));
    EXPECT_EQ(LoginClientSeamConnectionId(), -1);
    EXPECT_TRUE(SawLog("LoginSendInitMsgToServer OsMsgSynSend fail. ret:0x80020015"));
    uint32_t status = 0;
    EXPECT_EQ(VyraLoginGetLoginStatus(&status), LOGIN_ERR_NOT_CONNECTED);
}

TEST_F(LoginHandshake, UnansweredAttemptsAreRetriedUntilOneIsAnswered)
{
    LoginClientSeamSetTimeout(30);
    DropHandshakes(3);
    EXPECT_EQ(VyraLoginInitialize(Record), 0);
    EXPECT_EQ(Requests(LOGIN_MSG_INIT).size(), 4u);
    EXPECT_EQ(Pauses().size(), 3u);
    EXPECT_EQ(LoginClientSeamConnectionId(), kConnId);

    LoginClientSeamSetConnectionId(-1);
    ClearRequests();
    DropHandshakes(10);
    EXPECT_EQ(VyraLoginInitialize(Record), LOGIN_ERR_MSG);
    EXPECT_EQ(Requests(LOGIN_MSG_INIT).size(), 10u);
}

TEST_F(LoginHandshake, ReplyWithoutDataFailsAtOnce)
{
    SetRawReply(LOGIN_MSG_INIT, std::vector<uint8_t>{});
    EXPECT_EQ(VyraLoginInitialize(Record), LOGIN_ERR_MSG);
    EXPECT_EQ(Requests(LOGIN_MSG_INIT).size(), 1u);
    EXPECT_EQ(LoginClientSeamConnectionId(), -1);
}

int g_countA = 0;
int CountA(uint32_t, void *) { return ++g_countA; }

// The same callback keeps one entry; twenty distinct ones fit; the twenty-first is refused
// and every earlier one, entry 0 included, is still called.
TEST_F(LoginHandshake, CallbackTableKeepsOneEntryPerCallbackAndRefusesWhenFull)
{
    g_countA = 0;
    ASSERT_EQ(VyraLoginInitialize(CountA), 0);
    ASSERT_EQ(VyraLoginInitialize(CountA), 0);
    RunCallBackFunc(99, nullptr);
    EXPECT_EQ(g_countA, 1);

    // Nineteen more distinct callbacks fill the table.
    static int counts[20] = {};
    using Fn = int (*)(uint32_t, void *);
    static const Fn fns[] = {
#define CB(i) [](uint32_t, void *) { return ++counts[i]; }
        CB(0), CB(1), CB(2), CB(3), CB(4), CB(5), CB(6), CB(7), CB(8), CB(9),
        CB(10), CB(11), CB(12), CB(13), CB(14), CB(15), CB(16), CB(17), CB(18), CB(19),
#undef CB
    };
    for (int i = 0; i < 19; ++i) {
        ASSERT_EQ(VyraLoginInitialize(fns[i]), 0) << i;
    }
    EXPECT_EQ(VyraLoginInitialize(fns[19]), LOGIN_ERR_PARAM);
    EXPECT_TRUE(SawLog("callback table is full"));
    RunCallBackFunc(99, nullptr);
    EXPECT_EQ(g_countA, 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[18], 1);
    EXPECT_EQ(counts[19], 0);
}

TEST_F(LoginHandshake, StopDisconnectsAndARestartHandshakesAgain)
{
    Connect();
    EXPECT_EQ(VyraLoginUninitialize(), 0);
    ASSERT_TRUE(WaitFor([] { return Requests(LOGIN_MSG_UNINIT).size() == 1u; }));
    EXPECT_EQ(Requests(LOGIN_MSG_UNINIT)[0].msgType, OS_MSG_TYPE_ASYN);
    EXPECT_EQ(LoginClientSeamConnectionId(), -1);
    EXPECT_EQ(VyraLoginLogout(), LOGIN_ERR_NOT_CONNECTED);
    // Stopping again sends nothing: not connected.
    EXPECT_EQ(VyraLoginUninitialize(), LOGIN_ERR_NOT_CONNECTED);
    ClearRequests();
    EXPECT_EQ(VyraLoginInitialize(Record), 0);
    EXPECT_EQ(Requests(LOGIN_MSG_INIT).size(), 1u);
    EXPECT_EQ(VyraLoginLogout(), 0);
}

// Operations from many threads while the connection id changes stay consistent.
TEST_F(LoginHandshake, OperationsFromManyThreads)
{
    Connect();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (VyraLoginSetServerType(1) == 0) {
                    ok.fetch_add(1);
                }
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(ok.load(), 80);
    for (const auto &r : Requests(4)) {
        EXPECT_EQ(r.params[0], static_cast<uint32_t>(kConnId));
    }
}

// Stopping the client threads takes the task off the bus; a later start brings it back.
TEST_F(LoginHandshake, ClientTaskStopsAndStartsAgain)
{
    Connect();
    EXPECT_EQ(LoginClientMsgUnInit(), 0);
    EXPECT_NE(OsMsgRegTask(LOGIN_CLIENT_TASK_NAME, 0, nullptr), OS_MSG_ERR_TASK_EXIST);
    (void)OsMsgUnregTask(nullptr, 0, LOGIN_CLIENT_TASK_NAME);
    LoginClientSeamSetConnectionId(-1);
    ASSERT_EQ(VyraLoginInitialize(Record), 0);
    ASSERT_EQ(Notify(5, {}), 0u);
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 1u; }));
    EXPECT_EQ(Calls()[0].event, 5u);
}

}  // namespace
