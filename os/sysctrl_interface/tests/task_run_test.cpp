// Running a service with OsTaskRun: its table's threads and bus tasks, its process task, the
// created notice to "sysctrl", its own process name while other services run, and refusals.

#include "bus_fixture.h"

#include <unistd.h>

#include <map>

namespace sysctrl_test {
namespace {

constexpr const char *kProcLoopThread = kProcLoopThreadName;

OsTaskInfo g_threeTasks[3];

TEST_F(SysctrlBusTest, TableOfThreeRunsEachTaskOnItsOwnThreadAndBusTask)
{
    g_threeTasks[0] = MakeTask("taskA", TaskHandler, LoopEntry, 0);
    g_threeTasks[1] = MakeTask("taskB", TaskHandler, LoopEntry, 16, 0, 262144);
    g_threeTasks[2] = MakeTask("taskC", TaskHandler, LoopEntry, 64, 5);
    const ThreadSnapshot before = ThreadsById();
    ServiceRun &run = StartService("svcRun", g_threeTasks, 3);

    ASSERT_TRUE(WaitServicesUp({"svcRun"}));
    ASSERT_TRUE(Entries().WaitCount(3));

    // Each entry ran once, on a thread named as its task, with a pointer to its own entry.
    std::map<const OsTaskInfo *, std::string> ran;
    for (const EntryRun &e : Entries().Snapshot()) {
        ran[e.self] = e.thread;
    }
    ASSERT_EQ(ran.size(), 3u);
    for (OsTaskInfo &info : g_threeTasks) {
        ASSERT_EQ(ran.count(&info), 1u) << info.name;
        EXPECT_EQ(ran[&info], info.name);
        EXPECT_EQ(CountThreadsNamed(info.name), 1u) << info.name;
    }
    // The process task has its own loop thread and is registered under the process name.
    EXPECT_TRUE(WaitNewThreadCount(kProcLoopThread, before, 1));
    EXPECT_EQ(OsMsgRegTask("svcRun", 1, nullptr), OS_MSG_ERR_TASK_EXIST);

    // Every task receives through the real bus, from another process name (loop-back) and
    // from its own (direct ring), in order, on its own thread.
    for (int k = 0; k < 4; ++k) {
        for (const OsTaskInfo &info : g_threeTasks) {
            std::string payload = std::string(info.name) + "#" + std::to_string(k);
            const char *from = (k % 2 == 0) ? "tester" : "svcRun";
            TagMsgBlock msg = MakeMsg(from, "svcRun", info.name, 0x5000u + k, payload.c_str());
            ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
        }
    }
    ASSERT_TRUE(TaskBox().WaitCount(12));
    std::map<std::string, int> next;
    for (const Received &r : TaskBox().Snapshot()) {
        std::string task = Field(r.head.recvTaskName);
        int k = next[task]++;
        EXPECT_EQ(r.thread, task);
        EXPECT_EQ(r.head.msgId, 0x5000u + k);
        EXPECT_EQ(r.Text(), task + "#" + std::to_string(k));
    }
    EXPECT_EQ(next.size(), 3u);

    // Exactly one created notice, with success, and the service is still running.
    std::vector<Received> notices = SysctrlBox().Snapshot();
    EXPECT_EQ(MessageBox::CountId(notices, OS_MSG_SERVICE_CREATED), 1u);
    EXPECT_FALSE(run.done.load());
}

TEST_F(SysctrlBusTest, CreatedNoticeCarriesTheServiceRecord)
{
    StartService("svcNote", nullptr, 0);
    ASSERT_TRUE(WaitServicesUp({"svcNote"}));

    std::vector<Received> v = SysctrlBox().Snapshot();
    ASSERT_EQ(MessageBox::CountId(v, OS_MSG_SERVICE_CREATED), 1u);
    const Received &r = v.front();
    EXPECT_EQ(r.head.msgType, OS_MSG_TYPE_ASYN);
    EXPECT_EQ(Field(r.head.sendProcName), "svcNote");
    EXPECT_EQ(Field(r.head.sendTaskName), "svcNote");
    EXPECT_EQ(Field(r.head.recvTaskName), "sysctrl");
    EXPECT_EQ(r.head.pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(r.head.uid, 0u);
    ASSERT_EQ(r.head.dataLen, sizeof(OsServiceInfo));
    ASSERT_EQ(r.data.size(), 40u);
    OsServiceInfo info = r.Record();
    EXPECT_EQ(info.pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(Field(info.instName), "svcNote");
    EXPECT_EQ(Field(info.serviceName), "svcNote");
    EXPECT_EQ(info.flag, 1u);
}

TEST_F(SysctrlBusTest, ServiceWithoutTableRunsUntilTheBusIsDestroyed)
{
    const ThreadSnapshot before = ThreadsById();
    ServiceRun &run = StartService("svcBare", nullptr, 0);
    ASSERT_TRUE(WaitServicesUp({"svcBare"}));
    EXPECT_TRUE(WaitNewThreadCount(kProcLoopThread, before, 1));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(run.done.load());

    ASSERT_EQ(OsMsgDestroy(OS_SYSCTRL_NAME), OS_MSG_OK);
    run.thread.join();
    EXPECT_TRUE(run.done.load());
    EXPECT_EQ(run.result.load(), OS_SYSCTRL_OK);
    // The run shut the bus down on its way out.
    char name[OS_MSG_NAME_LEN];
    EXPECT_EQ(OsMsgGetProcName(name, sizeof(name)), OS_MSG_ERR_NOT_INIT);
}

OsTaskInfo g_depthTasks[3];

TEST_F(SysctrlBusTest, RingDepthFollowsTheTableAndOnlyHandlersGetABusTask)
{
    struct DepthCase {
        const char *task;
        uint32_t depth;
        uint32_t capacity;
    } cases[] = {{"deep0", 0, OS_MSG_DEFAULT_DEPTH}, {"deep7", 7, 7}};
    g_depthTasks[0] = MakeTask(cases[0].task, TaskHandler, GatedLoopEntry, cases[0].depth);
    g_depthTasks[1] = MakeTask(cases[1].task, TaskHandler, GatedLoopEntry, cases[1].depth);
    g_depthTasks[2] = MakeTask("noHandler", nullptr, NoteEntry, 99);
    EntryGate().Close();
    StartService("svcDepth", g_depthTasks, 3);
    ASSERT_TRUE(WaitServicesUp({"svcDepth"}));
    ASSERT_TRUE(Entries().WaitCount(3));

    uint32_t expectedTotal = 0;
    for (const DepthCase &c : cases) {
        for (uint32_t i = 0; i < c.capacity; ++i) {
            ASSERT_EQ(SendDirect("svcDepth", c.task, i), OS_MSG_OK) << c.task << " #" << i;
        }
        EXPECT_EQ(SendDirect("svcDepth", c.task, c.capacity), OS_MSG_ERR_FULL) << c.task;
        expectedTotal += c.capacity;
    }
    // The entry without a handler ran on its own thread but has no bus task.
    EXPECT_EQ(SendDirect("svcDepth", "noHandler", 1), OS_MSG_ERR_NO_TASK);
    bool noHandlerRan = false;
    for (const EntryRun &e : Entries().Snapshot()) {
        noHandlerRan = noHandlerRan || (e.self == &g_depthTasks[2] && e.thread == "noHandler");
    }
    EXPECT_TRUE(noHandlerRan);

    EntryGate().Open();
    ASSERT_TRUE(TaskBox().WaitCount(expectedTotal));
    std::map<std::string, uint32_t> next;
    for (const Received &r : TaskBox().Snapshot()) {
        std::string task = Field(r.head.recvTaskName);
        EXPECT_EQ(r.head.msgId, next[task]++) << task;
    }
    EXPECT_EQ(next["deep0"], OS_MSG_DEFAULT_DEPTH);
    EXPECT_EQ(next["deep7"], 7u);
}

OsTaskInfo g_clashTasks[2];

TEST_F(SysctrlBusTest, EntryNamedLikeTheProcessStartsNothingAndKeepsTheBus)
{
    g_clashTasks[0] = MakeTask("early", TaskHandler, LoopEntry);
    g_clashTasks[1] = MakeTask("svcClash", TaskHandler, LoopEntry);
    const ThreadSnapshot before = ThreadsById();

    EXPECT_EQ(OsTaskRun("svcClash", g_clashTasks, 2), OS_SYSCTRL_ERR_PARAM);

    // Nothing of the table started, not even the entry before the clash.
    EXPECT_EQ(SendDirect("svcClash", "early", 1), OS_MSG_ERR_NO_TASK);
    EXPECT_EQ(CountThreadsNamed("early"), 0u);
    // The failed run took back its own process task and loop, and only those.
    EXPECT_EQ(SendDirect("svcClash", "svcClash", 1), OS_MSG_ERR_NO_TASK);
    EXPECT_TRUE(WaitNewThreadCount(kProcLoopThread, before, 0));
    // The shared bus and "sysctrl" still serve; no created notice was sent.
    ASSERT_EQ(OsCreateServiceNotify("probe", 1), OS_MSG_OK);
    ASSERT_TRUE(SysctrlBox().WaitCount(1));
    std::vector<Received> v = SysctrlBox().Snapshot();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(Field(v[0].head.sendProcName), "probe");
    EXPECT_TRUE(Entries().Snapshot().empty());
}

OsTaskInfo g_serviceTasks[4][1];

// Services run OsTaskRun at the same time on their own threads; each one's process task must
// act for its own service whatever the others stored since.
TEST_F(SysctrlBusTest, ConcurrentServicesKeepTheirOwnProcessNames)
{
    const char *services[4] = {"svcOne", "svcTwo", "svcThree", "svcFour"};
    const char *tasks[4] = {"oneTask", "twoTask", "threeTask", "fourTask"};
    std::vector<ServiceRun *> runs;
    for (int i = 0; i < 4; ++i) {
        g_serviceTasks[i][0] = MakeTask(tasks[i], TaskHandler, LoopEntry);
        runs.push_back(&StartService(services[i], g_serviceTasks[i], 1));
    }
    ASSERT_TRUE(WaitServicesUp({services[0], services[1], services[2], services[3]}));

    // Stop them in an order other than the start order: each exit notice names the service
    // whose process task got the stop.
    for (int i : {0, 2, 3, 1}) {
        SysctrlBox().Clear();
        TagMsgBlock stop = MakeMsg("tester", services[i], services[i], OS_MSG_PROC_STOP);
        ASSERT_EQ(OsMsgAsynSend(&stop), OS_MSG_OK);
        ASSERT_TRUE(SysctrlBox().WaitForId(OS_MSG_SERVICE_EXITED)) << services[i];
        std::vector<Received> v = SysctrlBox().Snapshot();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(Field(v[0].head.sendProcName), services[i]);
        EXPECT_EQ(Field(v[0].head.sendTaskName), services[i]);
        OsServiceInfo info = v[0].Record();
        EXPECT_EQ(Field(info.instName), services[i]);
        EXPECT_EQ(Field(info.serviceName), services[i]);
        EXPECT_EQ(info.flag, 0u);
    }

    // The bus is "sysctrl": no service may destroy it, so all of them still run and serve.
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(runs[i]->done.load()) << services[i];
        TagMsgBlock msg = MakeMsg("tester", services[i], tasks[i], 0x77u, tasks[i]);
        ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    }
    ASSERT_TRUE(TaskBox().WaitCount(4));
    for (const Received &r : TaskBox().Snapshot()) {
        EXPECT_EQ(r.thread, Field(r.head.recvTaskName));
    }
}

TEST(OsTaskRunArguments, BadArgumentsAreRefusedBeforeTheBusIsTouched)
{
    UseTempLogDir();
    OsTaskInfo table[1] = {MakeTask("argTask", TaskHandler, LoopEntry)};
    struct ArgCase {
        const char *what;
        const char *procName;
        OsTaskInfo *table;
        int32_t count;
        uint32_t expected;
    } cases[] = {
        {"16 characters", "sixteen_chars_xx", table, 1, OS_SYSCTRL_ERR_PARAM},
        {"null name", nullptr, table, 1, OS_SYSCTRL_ERR_PARAM},
        {"empty name", "", table, 1, OS_SYSCTRL_ERR_PARAM},
        {"null table with a count", "svcArgs", nullptr, 2, OS_SYSCTRL_ERR_NO_TABLE},
    };
    for (const ArgCase &c : cases) {
        EXPECT_EQ(OsTaskRun(c.procName, c.table, c.count), c.expected) << c.what;
        char name[OS_MSG_NAME_LEN];
        EXPECT_EQ(OsMsgGetProcName(name, sizeof(name)), OS_MSG_ERR_NOT_INIT) << c.what;
    }
}

// A service that named the bus itself is ended by the stop message to its process task.
TEST(OsTaskRunOwnBus, StopMessageEndsTheServiceThatNamedTheBus)
{
    UseTempLogDir();
    ASSERT_TRUE(WaitThreadCount(kProcLoopThread, 0));
    std::atomic<bool> done{false};
    std::atomic<uint32_t> result{0xFFFFFFFFu};
    std::thread service([&] {
        result = OsTaskRun("soloSvc", nullptr, 0);
        done = true;
    });

    // The process loop thread starts once the process task is registered; then stop it.
    ASSERT_TRUE(WaitThreadCount(kProcLoopThread, 1));
    uint32_t sent = SendDirect("soloSvc", "soloSvc", OS_MSG_PROC_STOP);
    ASSERT_EQ(sent, OS_MSG_OK);
    service.join();
    EXPECT_TRUE(done.load());
    // 0 from a wake-up inside OsMsgMain; a stop that came before the run reached it finds the
    // bus already stopped.
    EXPECT_TRUE(result.load() == OS_SYSCTRL_OK || result.load() == OS_MSG_ERR_SERVER_DOWN)
        << std::hex << result.load();
    char name[OS_MSG_NAME_LEN];
    EXPECT_EQ(OsMsgGetProcName(name, sizeof(name)), OS_MSG_ERR_NOT_INIT);
}

}  // namespace
}  // namespace sysctrl_test
