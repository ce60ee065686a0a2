// Work handed to the server task: synchronous callbacks, nested ones, and posted events.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "server_env.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
class SyncOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaSrvSetInitialized(true);
        ClearLines();
    }
    void TearDown() override { MediaSrvSetInitialized(false); }
};

// The id of the server task's thread, learnt by running a callback there.
std::thread::id ServerThread()
{
    std::thread::id id;
    SyncCallback callback;
    callback.SetCallback([&id] { id = std::this_thread::get_id(); });
    callback.Run();
    return id;
}
} // namespace

TEST_F(SyncOnServer, RunExecutesOnTheServerTaskAndWaits)
{
    std::thread::id server = ServerThread();
    EXPECT_NE(server, std::thread::id());
    EXPECT_NE(server, std::this_thread::get_id());
    // From several threads at once, each run finishes before its Run returns.
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&done, server] {
            for (int i = 0; i < 20; ++i) {
                bool ran = false;
                std::thread::id where;
                SyncCallback callback;
                callback.SetCallback([&ran, &where] {
                    ran = true;
                    where = std::this_thread::get_id();
                });
                callback.Run();
                if (ran && where == server) {
                    done.fetch_add(1);
                }
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(done.load(), 80);
}

TEST_F(SyncOnServer, NestedRunOnTheServerTaskRunsInline)
{
    std::thread::id server = ServerThread();
    std::vector<int> order;
    SyncCallback outer;
    outer.SetCallback([&order, server] {
        order.push_back(1);
        SyncCallback inner;
        inner.SetCallback([&order, server] {
            EXPECT_EQ(std::this_thread::get_id(), server);
            order.push_back(2);
        });
        inner.Run();
        order.push_back(3);
    });
    outer.Run();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(HasLine("is gone"));
}

TEST_F(SyncOnServer, CallbackPayloadOfAnyOtherWidthIsAnsweredEmptyAndNotRun)
{
    std::atomic<bool> ran{false};
    SyncCallback callback;
    callback.SetCallback([&ran] { ran = true; });
    uint64_t token = callback.Token();
    uint8_t wide[16] = {};
    std::memcpy(wide, &token, sizeof(token));
    for (uint32_t len : {4u, 16u}) {
        SCOPED_TRACE(len);
        Answer answer = Request(kMsgCallback, wide, len);
        EXPECT_EQ(answer.result, OS_MSG_OK);
        EXPECT_TRUE(answer.data.empty());
        EXPECT_FALSE(ran.load());
    }
    Answer answer = Request(kMsgCallback, &token, sizeof(token));
    EXPECT_EQ(answer.result, OS_MSG_OK);
    EXPECT_TRUE(answer.data.empty());
    EXPECT_TRUE(ran.load());
}

TEST_F(SyncOnServer, DestroyedOrNullCallbackIsAnsweredEmptyAndLogged)
{
    uint64_t token = 0;
    {
        SyncCallback gone;
        gone.SetCallback([] {});
        token = gone.Token();
    }
    Answer answer = Request(kMsgCallback, &token, sizeof(token));
    EXPECT_EQ(answer.result, OS_MSG_OK);
    EXPECT_TRUE(answer.data.empty());
    EXPECT_TRUE(WaitLine("MediaSrvCallBackHandler|func is not avaliable, resp os msg:0!"));
    EXPECT_TRUE(WaitLine("MediaMsgResultHandler|Resp failed or invalid msg:0x700053, ret:0xffffffff"));

    uint64_t null = 0;
    answer = Request(kMsgCallback, &null, sizeof(null));
    EXPECT_EQ(answer.result, OS_MSG_OK);
    EXPECT_TRUE(WaitLine("MediaSrvCallBackHandler|msg callback, func is null!, resp os msg:0!"));
}

TEST_F(SyncOnServer, PostedEventIsServedByTheCatalogueRowOfItsId)
{
    uint32_t payload = 7;
    SendAsyncEvent(0x700063, &payload, sizeof(payload));
    EXPECT_TRUE(WaitLine("MediaSrvMsgHandler|Cannot find msg:0x700063!"));
    // A posted CALLBACK runs its object like a waited one; the answer is refused by the bus.
    std::atomic<bool> ran{false};
    SyncCallback callback;
    callback.SetCallback([&ran] { ran = true; });
    uint64_t token = callback.Token();
    SendAsyncEvent(kMsgCallback, &token, sizeof(token));
    EXPECT_TRUE(vyra::test::WaitFor([&ran] { return ran.load(); }));
}

namespace {
std::atomic<int> g_sleeps{0};
void CountSleep(uint32_t ms)
{
    EXPECT_EQ(ms, 1000u);
    g_sleeps.fetch_add(1);
}
} // namespace

TEST_F(SyncOnServer, CrossProcessorSendsLoopBackOnceAndSlaveSendsFollowTheCapability)
{
    // The processor link counts as synchronised here: a waiting send goes out at once, and
    // reaches this process's own server, which serves it by id once and does not send again.
    uint32_t payload = 1;
    SendAsyncEventToMaster(0x700063, &payload, sizeof(payload), true);
    EXPECT_TRUE(WaitLine("SendAfterMscReady|reliable sent after 0s wait"));
    EXPECT_TRUE(WaitLine("MediaSrvMsgHandler|Cannot find msg:0x700063!"));
    ClearLines();
    SendAsyncEventToSlave(0x700063, &payload, sizeof(payload), false);
    EXPECT_TRUE(WaitLine("MediaSrvMsgHandler|Cannot find msg:0x700063!"));
}

TEST(CrossProcessor, HeaderNamesTheOtherProcessorAndChannelOne)
{
    for (uint32_t target : {1u, 2u}) {
        TagMsgBlock msg;
        std::memset(&msg, 0xA5, sizeof(msg));
        uint32_t data = 3;
        MediaFillCrossCpuHeader(&msg, 0x700006, &data, sizeof(data), target);
        EXPECT_EQ(msg.msgType, 0u);
        EXPECT_EQ(msg.sendCpuId, target == 2 ? 1u : 2u);
        EXPECT_EQ(msg.recvCpuId, target);
        EXPECT_EQ(msg.msgId, 0x700006u);
        EXPECT_EQ(msg.params[0], 0x10u);  // channel type 1 in bits 4 to 6, the rest cleared
        for (int i = 1; i < 16; ++i) {
            EXPECT_EQ(msg.params[i], 0u) << i;
        }
        EXPECT_EQ(msg.dataLen, 4u);
        EXPECT_EQ(msg.data, &data);
    }
}

namespace {
uint32_t NeverSynchronised()
{
    return 0;
}
} // namespace

TEST(CrossProcessor, WaitingSendGivesUpAfterSixtyOneSecondWaits)
{
    ClearLines();
    g_sleeps = 0;
    MediaSrvSetSleepSeamForTest(CountSleep);
    MediaSrvSetMscStatusSeamForTest(NeverSynchronised);
    uint32_t payload = 1;
    SendAsyncEventToMaster(0x700063, &payload, sizeof(payload), true);
    EXPECT_TRUE(WaitLine("SendAfterMscReady|reliable sync time out"));
    EXPECT_EQ(g_sleeps.load(), 60);
    EXPECT_FALSE(HasLine("Cannot find msg:0x700063!"));
    MediaSrvSetMscStatusSeamForTest(nullptr);
    MediaSrvSetSleepSeamForTest(nullptr);
}
