// SyncCallback: live-object checks, the destructor waiting for a running callable, nested
// call objects, the default sync function, and the hand-off to a server task on the real bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <new>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "media_sync_callback.h"
#include "media_sync_callback_internal.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace {

std::atomic<int> g_calls{0};
std::atomic<std::thread::id> g_lastThread{};

void Count(uint32_t a, uint32_t b, uint32_t c, void *p)
{
    g_calls.fetch_add(static_cast<int>(a + b + c) + (p != nullptr ? 100 : 0));
    g_lastThread.store(std::this_thread::get_id());
}

class SyncCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSyncFunction(nullptr);
        g_calls.store(0);
    }
    void TearDown() override { RegisterSyncFunction(nullptr); }
};

TEST_F(SyncCallbackTest, DestroyedOrEmptyObjectsAreNotExecuted)
{
    auto *gone = new SyncCallback();
    gone->SetCallback(Count, 1u, 0u, 0u, static_cast<void *>(nullptr));
    SyncCallback *address = gone;
    delete gone;
    EXPECT_FALSE(SyncCallback::IsAvailableAndExecute(address));
    SyncCallback empty;
    EXPECT_FALSE(SyncCallback::IsAvailableAndExecute(&empty));
    EXPECT_FALSE(SyncCallback::IsAvailableAndExecute(nullptr));
    EXPECT_EQ(g_calls.load(), 0);

    SyncCallback live;
    int marker = 0;
    live.SetCallback(Count, 1u, 2u, 3u, static_cast<void *>(&marker));
    EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(&live));
    EXPECT_EQ(g_calls.load(), 106);
}

TEST_F(SyncCallbackTest, RunBeforeRegistrationRunsInPlace)
{
    SyncCallback call;
    call.Run(); // no callable: nothing
    EXPECT_EQ(g_calls.load(), 0);
    call.SetCallback(Count, 2u, 0u, 0u, static_cast<void *>(nullptr));
    call.Run();
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(g_lastThread.load(), std::this_thread::get_id());
}

std::atomic<const SyncCallback *> g_waiting{nullptr};

void NoteWaiting(const SyncCallback *object)
{
    g_waiting.store(object);
}

TEST_F(SyncCallbackTest, DestructorWaitsForARunningCallable)
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedSeenAtEnd{true};
    g_waiting.store(nullptr);
    MediaSyncSetWaitSeamForTest(NoteWaiting);
    auto *call = new SyncCallback();
    const SyncCallback *address = call;
    call->SetCallback([&] {
        started.store(true);
        while (!release.load()) {
            std::this_thread::yield();
        }
        destroyedSeenAtEnd.store(destroyed.load());
    });
    std::thread server([&] { EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(call)); });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return started.load(); }));
    std::thread owner([&] {
        delete call;
        destroyed.store(true);
    });
    // The owner is inside the destructor, waiting for the callable.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_waiting.load() == address; }));
    EXPECT_FALSE(destroyed.load());
    release.store(true);
    server.join();
    owner.join();
    MediaSyncSetWaitSeamForTest(nullptr);
    EXPECT_FALSE(destroyedSeenAtEnd.load());
    EXPECT_TRUE(destroyed.load());
}

TEST_F(SyncCallbackTest, CallableMayUseAndDestroyOtherCallObjects)
{
    SyncCallback outer;
    outer.SetCallback([] {
        SyncCallback inner;
        inner.SetCallback(Count, 5u, 0u, 0u, static_cast<void *>(nullptr));
        EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(&inner));
        inner.Run();
    });
    EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(&outer));
    EXPECT_EQ(g_calls.load(), 10);

    // A callable that destroys its own object on the executing thread does not wait for itself.
    auto *self = new SyncCallback();
    self->SetCallback([self] { delete self; });
    EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(self));
}

TEST_F(SyncCallbackTest, MessageMustCarryExactlyOneLiveToken)
{
    SyncCallback call;
    call.SetCallback(Count, 1u, 0u, 0u, static_cast<void *>(nullptr));
    uint64_t token = call.Token();
    EXPECT_FALSE(SyncCallback::ExecuteMessage(&token, 4));
    EXPECT_FALSE(SyncCallback::ExecuteMessage(nullptr, MEDIA_SYNC_CALLBACK_MSG_LEN));
    EXPECT_EQ(g_calls.load(), 0);
    EXPECT_TRUE(SyncCallback::ExecuteMessage(&token, MEDIA_SYNC_CALLBACK_MSG_LEN));
    EXPECT_EQ(g_calls.load(), 1);
    // Neither the address nor a token of a gone object runs anything; the drop is logged.
    SyncCallback *address = &call;
    uint64_t gone = 0;
    {
        SyncCallback other;
        gone = other.Token();
    }
    EXPECT_NE(gone, token);
    capture::Clear();
    EXPECT_FALSE(SyncCallback::ExecuteMessage(&address, MEDIA_SYNC_CALLBACK_MSG_LEN));
    EXPECT_FALSE(SyncCallback::ExecuteMessage(&gone, MEDIA_SYNC_CALLBACK_MSG_LEN));
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(capture::Count("SyncCallback", "call object " + std::to_string(gone) + " is gone, message dropped"), 1u);
}

TEST_F(SyncCallbackTest, BindingWaitsWhileTheCallableRunsElsewhere)
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> firstRuns{0};
    SyncCallback call;
    call.SetCallback([&] {
        started.store(true);
        while (!release.load()) {
            std::this_thread::yield();
        }
        firstRuns.fetch_add(1);
    });
    std::thread server([&] { EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(&call)); });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return started.load(); }));
    std::thread binder([&] { call.SetCallback(Count, 3u, 0u, 0u, static_cast<void *>(nullptr)); });
    release.store(true);
    server.join();
    binder.join();
    EXPECT_EQ(firstRuns.load(), 1);
    EXPECT_TRUE(SyncCallback::IsAvailableAndExecute(&call));
    EXPECT_EQ(g_calls.load(), 3);
}

struct AsyncSeen {
    std::vector<uint32_t> ids;
    std::vector<bool> flags;
};
AsyncSeen g_async;
void AsyncFn(uint32_t id, void *, uint32_t len)
{
    g_async.ids.push_back(id + len);
}
void SlaveFn(uint32_t id, void *, uint32_t, bool flag)
{
    g_async.ids.push_back(id);
    g_async.flags.push_back(flag);
}
void MasterFn(uint32_t id, void *, uint32_t, bool flag)
{
    g_async.ids.push_back(id * 10);
    g_async.flags.push_back(flag);
}

TEST_F(SyncCallbackTest, AsyncEventsForwardOnlyOnceInstalled)
{
    char data[4] = {};
    SendAsyncEvent(1, data, 4);
    SendAsyncEventToSlave(2, data, 4, true);
    SendAsyncEventToMaster(3, data, 4, false);
    EXPECT_TRUE(g_async.ids.empty());
    RegisterAsyncFunction(AsyncFn);
    RegisterAsyncSlaveFunction(SlaveFn);
    RegisterAsyncMasterFunction(MasterFn);
    SendAsyncEvent(1, data, 4);
    SendAsyncEventToSlave(2, data, 4, true);
    SendAsyncEventToMaster(3, data, 4, false);
    EXPECT_EQ(g_async.ids, (std::vector<uint32_t>{5, 2, 30}));
    EXPECT_EQ(g_async.flags, (std::vector<bool>{true, false}));
}

// ---- The server task on the real bus ----

std::atomic<uint32_t> g_timeoutMs{MEDIA_SYNC_CALLBACK_TIMEOUT_MS};
std::mutex g_gateLock;
std::condition_variable g_gateCv;
bool g_gateOpen = true;
std::atomic<int> g_handled{0};
std::atomic<int> g_executed{0};

void BusSync(const SyncCallback &call)
{
    const uint64_t token = call.Token();
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = MEDIA_SYNC_CALLBACK_MSG_ID;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.data = const_cast<uint64_t *>(&token);
    msg.dataLen = MEDIA_SYNC_CALLBACK_MSG_LEN;
    TagMsgBlock *resp = nullptr;
    if (OsMsgSynSend(&msg, &resp, g_timeoutMs.load()) == 0 && resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
}

int ServerHandler(TagMsgBlock *msg)
{
    if (msg->msgId != MEDIA_SYNC_CALLBACK_MSG_ID) {
        return 0;
    }
    {
        std::unique_lock<std::mutex> lock(g_gateLock);
        g_gateCv.wait(lock, [] { return g_gateOpen; });
    }
    if (SyncCallback::ExecuteMessage(msg->data, msg->dataLen)) {
        g_executed.fetch_add(1);
    }
    (void)OsMsgSynSendResp(msg, nullptr, 0);
    g_handled.fetch_add(1);
    return 0;
}

void SetGate(bool open)
{
    {
        std::lock_guard<std::mutex> lock(g_gateLock);
        g_gateOpen = open;
    }
    g_gateCv.notify_all();
}

class SyncCallbackBusTest : public SyncCallbackTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(OsMsgInit(MEDIA_CTL_SRV_PROC_NAME), 0u); }
    void SetUp() override
    {
        SyncCallbackTest::SetUp();
        g_handled.store(0);
        g_executed.store(0);
        SetGate(true);
        RegisterSyncFunction(BusSync);
    }
};

TEST_F(SyncCallbackBusTest, RunExecutesOnTheServerTask)
{
    vyra::test::BusTask task(MEDIA_CTL_SRV_TASK_NAME, 16, ServerHandler);
    ASSERT_EQ(task.RegResult(), 0u);
    g_timeoutMs.store(MEDIA_SYNC_CALLBACK_TIMEOUT_MS);
    std::thread::id taskThread;
    SyncCallback call;
    call.SetCallback([&] { taskThread = std::this_thread::get_id(); });
    call.Run();
    EXPECT_EQ(g_executed.load(), 1);
    EXPECT_NE(taskThread, std::thread::id());
    EXPECT_NE(taskThread, std::this_thread::get_id());
}

TEST_F(SyncCallbackBusTest, LateMessageFindsTheObjectGone)
{
    vyra::test::BusTask task(MEDIA_CTL_SRV_TASK_NAME, 16, ServerHandler);
    ASSERT_EQ(task.RegResult(), 0u);
    SetGate(false);
    g_timeoutMs.store(100); // the server's wait, shortened
    std::atomic<int> ran{0};
    {
        SyncCallback call;
        call.SetCallback([&] { ran.fetch_add(1); });
        call.Run(); // returns after the time-out: the task is held at the gate
    }
    SetGate(true);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_handled.load() == 1; }));
    EXPECT_EQ(g_executed.load(), 0);
    EXPECT_EQ(ran.load(), 0);
    g_timeoutMs.store(MEDIA_SYNC_CALLBACK_TIMEOUT_MS);
}

TEST_F(SyncCallbackBusTest, LateMessageNeverRunsALaterObjectAtTheSameAddress)
{
    vyra::test::BusTask task(MEDIA_CTL_SRV_TASK_NAME, 16, ServerHandler);
    ASSERT_EQ(task.RegResult(), 0u);
    // Both call objects live in one slot, as two notices handled one after the other build
    // theirs in the same stack frame.
    alignas(SyncCallback) unsigned char slot[sizeof(SyncCallback)];
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    SetGate(false);
    g_timeoutMs.store(100); // the server's wait, shortened
    auto *early = new (slot) SyncCallback();
    early->SetCallback([&] { first.fetch_add(1); });
    early->Run(); // gives up: the task is held at the gate with the message
    early->~SyncCallback();
    auto *later = new (slot) SyncCallback();
    ASSERT_EQ(static_cast<void *>(later), static_cast<void *>(early));
    later->SetCallback([&] { second.fetch_add(1); });
    capture::Clear();
    SetGate(true);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_handled.load() == 1; }));
    g_timeoutMs.store(MEDIA_SYNC_CALLBACK_TIMEOUT_MS);
    later->Run();
    later->~SyncCallback();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1);
    EXPECT_EQ(g_executed.load(), 1);
}

// A server task that is busy until the test lets it go: the sync function blocks there.
std::mutex g_busyLock;
std::condition_variable g_busyChanged;
bool g_busy = false;
std::atomic<int> g_handedOver{0};

void BusyServer(const SyncCallback &callback)
{
    g_handedOver.fetch_add(1);
    {
        std::unique_lock<std::mutex> guard(g_busyLock);
        g_busyChanged.wait(guard, [] { return !g_busy; });
    }
    callback();
}

void SetBusy(bool busy)
{
    {
        std::lock_guard<std::mutex> guard(g_busyLock);
        g_busy = busy;
    }
    g_busyChanged.notify_all();
}

TEST_F(SyncCallbackTest, RunWithoutWaitingReturnsBeforeTheHandOver)
{
    RegisterSyncFunction(BusyServer);
    g_handedOver.store(0);
    SetBusy(true);
    SyncCallback call;
    call.SetCallback(Count, 5u, 0u, 0u, static_cast<void *>(nullptr));
    call.Run(false); // returns although the server is busy
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_handedOver.load() == 1; }, 30000));
    EXPECT_EQ(g_calls.load(), 0);
    SetBusy(false);
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_calls.load() == 5; }, 30000));
    EXPECT_NE(g_lastThread.load(), std::this_thread::get_id());
}

TEST_F(SyncCallbackTest, RunWithoutWaitingOfAnObjectGoneMeanwhileRunsNothing)
{
    RegisterSyncFunction(BusyServer);
    g_handedOver.store(0);
    SetBusy(true);
    {
        SyncCallback call;
        call.SetCallback(Count, 7u, 0u, 0u, static_cast<void *>(nullptr));
        call.Run(false);
        EXPECT_TRUE(vyra::test::WaitFor([] { return g_handedOver.load() == 1; }, 30000));
    }
    // The stand-in the helper handed over runs now and finds the object gone.
    SyncCallback after;
    after.SetCallback(Count, 1u, 0u, 0u, static_cast<void *>(nullptr));
    SetBusy(false);
    after.Run(); // handed over behind the stand-in, so it runs after it
    EXPECT_EQ(g_calls.load(), 1);
}

} // namespace
