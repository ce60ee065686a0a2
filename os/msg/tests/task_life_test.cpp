// Life of tasks and of the bus: deleting tasks with running, blocked or self-deleting loops,
// slow-handler records, and the main wait.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "msg_seams.h"
#include "msg_test_util.h"
#include "vyra_test_temp_dir.h"

using namespace msgtest;

namespace {

class TaskLifeTest : public BusTest {};

// A latch a handler can block on.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
};

std::atomic<uint32_t> g_fakeNow{0};
uint32_t FakeClock() { return g_fakeNow.load(); }

std::string DumpText()
{
    const vyra::test::TempDir scratch("msgdump");
    const std::string name = scratch / "dump";
    const char *path = name.c_str();
    int fd = scratch.path().empty() ? -1 : open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return "";
    }
    SimpleMsgDump(fd);
    close(fd);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(path);
    return ss.str();
}

}  // namespace

TEST_F(TaskLifeTest, DeletingATaskEndsItsLoopPromptly)
{
    std::atomic<int> handled{0};
    SetHandler("worker", [&](TagMsgBlock *) { ++handled; });
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("worker", 0, Trampoline));
    std::atomic<uint32_t> loopRet{0xFFFFFFFFu};
    std::thread loop([&] { loopRet = OsMsgTaskRoutineByName("worker"); });
    TagMsgBlock m = MakeMsg("", "", "unitproc", "worker", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    ASSERT_TRUE(WaitFor([&] { return handled.load() == 1; }));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "worker"));
    loop.join();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 500);
    EXPECT_EQ(OS_MSG_OK, loopRet.load());
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&m));
}

// Waiting messages of a deleted task are dropped with their data (the leak checker sees
// any block left behind).
TEST_F(TaskLifeTest, DeletingDiscardsWaitingMessages)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("parked", 16, nullptr));
    std::vector<uint8_t> data(3000, 7);
    for (int i = 0; i < 10; ++i) {
        TagMsgBlock m = MakeMsg("", "", "unitproc", "parked", i, data.data(), 3000);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    }
    EXPECT_EQ(10, WaitingCount("parked"));
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "parked"));
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("parked", 16, nullptr));
    EXPECT_EQ(0, WaitingCount("parked"));
}

// A handler may delete its own task; the loop must not touch the record afterwards.
TEST_F(TaskLifeTest, HandlerDeletesItsOwnTask)
{
    std::atomic<uint32_t> unregRet{0xFFFFFFFFu};
    std::atomic<int> calls{0};
    TaskThread self("selfdel", [&](TagMsgBlock *) {
        ++calls;
        unregRet = OsMsgUnregTask(nullptr, 0, "selfdel");
    });
    std::vector<uint8_t> data(100, 1);
    TagMsgBlock m = MakeMsg("", "", "unitproc", "selfdel", 1, data.data(), 100);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    TagMsgBlock m2 = MakeMsg("", "", "unitproc", "selfdel", 2, data.data(), 100);
    (void)OsMsgAsynSend(&m2);  // may or may not be queued before the deletion
    ASSERT_TRUE(WaitFor([&] { return unregRet.load() != 0xFFFFFFFFu; }));
    EXPECT_EQ(OS_MSG_OK, unregRet.load());
    self.Stop();
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(OS_MSG_OK, self.LoopResult());
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&m));
}

// A loop stuck in its handler: the deletion gives up after three waits and says so; the
// record stays for the loop, which leaves cleanly once its handler returns.
TEST_F(TaskLifeTest, LoopThatCannotQuitIsReported)
{
    MsgSeamSetQuitWait(20);
    Gate gate;
    std::atomic<bool> entered{false};
    SetHandler("stuck", [&](TagMsgBlock *) {
        entered = true;
        gate.Wait();
    });
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("stuck", 0, Trampoline));
    std::atomic<uint32_t> loopRet{0xFFFFFFFFu};
    std::thread loop([&] { loopRet = OsMsgTaskRoutineByName("stuck"); });
    TagMsgBlock m = MakeMsg("", "", "unitproc", "stuck", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_MSG_ERR_LOOP_ALIVE, OsMsgUnregTask(nullptr, 0, "stuck"));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 55);
    EXPECT_LT(ms, 1000);
    // The name is free again at once.
    EXPECT_EQ(OS_MSG_OK, OsMsgRegTask("stuck", 0, nullptr));
    gate.Open();
    loop.join();
    EXPECT_EQ(OS_MSG_OK, loopRet.load());
}

// A handler that runs 3000 ms or longer leaves a record; the list keeps the newest 101.
TEST_F(TaskLifeTest, SlowHandlersAreRecordedNewestFirst)
{
    MsgSeamSetClock(FakeClock);
    g_fakeNow = 1000;
    std::atomic<int> done{0};
    TaskThread slow("slowpoke", [&](TagMsgBlock *m) {
        g_fakeNow += (m->msgId == 0 ? 2999u : 3000u);
        ++done;
    });
    const int n = 103;  // message 0 runs 2999 ms; 1..102 run 3000 ms each
    for (int i = 0; i < n; ++i) {
        TagMsgBlock m = MakeMsg("", "", "unitproc", "slowpoke", i);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    }
    ASSERT_TRUE(WaitFor([&] { return done.load() == n; }));
    std::string dump = DumpText();
    const std::string begin = " ----------- ---   SimpleMsgDump  Begin ---------------- \n";
    const std::string end = "\n ----------- SimpleMsgDump  End------------- \n";
    ASSERT_EQ(58u, begin.size());
    ASSERT_EQ(47u, end.size());
    ASSERT_EQ(0u, dump.find(begin));
    ASSERT_EQ(dump.size() - end.size(), dump.rfind(end));
    std::vector<unsigned> ids;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned id, interval;
        char task[32];
        if (sscanf(line.c_str(), " acTaskName:%31[^,], sendProcName:%*s sendTaskName:%*s msgId:%u, intervalTime:%u",
                   task, &id, &interval) == 3) {
            EXPECT_STREQ("slowpoke", task);
            EXPECT_EQ(3000u, interval);
            ids.push_back(id);
        }
    }
    ASSERT_EQ(101u, ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(102u - i, ids[i]);
    }
    EXPECT_NE(std::string::npos, dump.find("TaskName: slowpoke  MsgNum: 0\n"));
}

TEST_F(TaskLifeTest, DestroyWithAnotherNameLeavesMainWaiting)
{
    std::atomic<bool> returned{false};
    std::atomic<uint32_t> mainRet{0xFFFFFFFFu};
    std::thread mainFlow([&] {
        mainRet = OsMsgMain();
        returned = true;
    });
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgDestroy("otherproc"));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgDestroy(""));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(OS_MSG_OK, OsMsgDestroy("unitproc"));
    mainFlow.join();
    EXPECT_EQ(0u, mainRet.load());
    // Once destroyed the server no longer runs.
    EXPECT_EQ(OS_MSG_ERR_SERVER_DOWN, OsMsgMain());
}

TEST(BusLifeMain, MainBeforeInitIsRefused)
{
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgMain());
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgDestroy("unitproc"));
}

// Uninit stops every loop and a second round of the bus works as the first.
TEST(BusLifeMain, UninitStopsLoopsAndTheBusStartsAgain)
{
    for (const char *name : {"roundone", "sysctrl"}) {
        ASSERT_EQ(OS_MSG_OK, OsMsgInit(name));
        std::atomic<int> got{0};
        SetHandler("looper", [&](TagMsgBlock *) { ++got; });
        ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("looper", 0, Trampoline));
        std::thread loop([] { (void)OsMsgTaskRoutineByName("looper"); });
        TagMsgBlock m = MakeMsg("", "", name, "looper", 1);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
        EXPECT_TRUE(WaitFor([&] { return got.load() == 1; }));
        EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
        loop.join();
        ClearHandlers();
    }
}
