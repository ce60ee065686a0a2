// Starting a task table with OsCreateTask: refused tables start nothing, a later failure
// leaves the entries before it running.

#include "bus_fixture.h"
#include "sysctrl_internal.h"

#include <cerrno>

namespace sysctrl_test {
namespace {

// Tables built with MakeTask go to OsCreateTask or to a whole service, and the outcome is read
// from the result, from whether a send finds an entry's bus task, and from which entries and
// threads ran. The tables stand at namespace scope because a started thread gets a pointer to its
// own entry and may use it after the test function has returned. Early() carries data between the
// sending thread, the creating thread and the test under one mutex. The last test checks thread
// attributes alone, without the bus.
OsTaskInfo g_badTables[2];

// The whole table is checked before anything is registered: "firstOk" is good and comes first, yet
// it gets no bus task when the second entry is bad. Count 0 is an error, while count -1 returns
// OS_SYSCTRL_OK and still starts nothing.
TEST_F(SysctrlBusTest, RefusedTablesStartNothing)
{
    OsTaskInfo unterminated = MakeTask("x", TaskHandler, LoopEntry);
    // Every byte is overwritten, the last one included, so the name has no end inside its field.
    std::memset(unterminated.name, 'n', sizeof(unterminated.name));

    struct TableCase {
        const char *what;
        OsTaskInfo second;  // the first entry is always a good one named "firstOk"
        bool nullTable;
        int32_t count;
        uint32_t expected;
    } cases[] = {
        {"null table", {}, true, 1, OS_SYSCTRL_ERR_NO_TABLE},
        {"count 0", MakeTask("second", TaskHandler, LoopEntry), false, 0, OS_SYSCTRL_ERR_NO_TABLE},
        {"negative count", MakeTask("second", TaskHandler, LoopEntry), false, -1, OS_SYSCTRL_OK},
        {"entry without entry function", MakeTask("second", TaskHandler, nullptr), false, 2,
         OS_SYSCTRL_ERR_PARAM},
        {"name without its NUL", unterminated, false, 2, OS_SYSCTRL_ERR_PARAM},
    };
    for (const TableCase &c : cases) {
        g_badTables[0] = MakeTask("firstOk", TaskHandler, LoopEntry);
        g_badTables[1] = c.second;
        EXPECT_EQ(OsCreateTask(c.nullTable ? nullptr : g_badTables, c.count), c.expected) << c.what;
        // The good entry before the bad one was neither registered nor started.
        EXPECT_EQ(SendDirect("tester", "firstOk", 1), OS_MSG_ERR_NO_TASK) << c.what;
        EXPECT_EQ(SendDirect("tester", "second", 1), OS_MSG_ERR_NO_TASK) << c.what;
    }
    // A thread started by mistake would need a moment to reach its entry, so the check for no
    // entries comes after a pause.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Entries().Snapshot().empty());
    EXPECT_EQ(CountThreadsNamed("firstOk"), 0u);
}

// One row for each case: the kept entry of the first case is still in use by its thread while the
// second case fills its own row.
OsTaskInfo g_partialTables[2][3];

// A failure part-way leaves the entries before it running and starts none after it.
TEST_F(SysctrlBusTest, LaterFailureKeepsEarlierEntriesRunning)
{
    // This takes the name beforehand, so the first case fails at registering "dupTask" on the bus.
    // The second case fails later, when the thread is to be made with a stack of 1 byte.
    ASSERT_EQ(OsMsgRegTask("dupTask", 4, TaskHandler), OS_MSG_OK);
    struct PartialCase {
        const char *what;
        const char *kept;
        OsTaskInfo failing;
        const char *after;
        uint32_t expected;
    } cases[] = {
        {"task name already on the bus", "keepA", MakeTask("dupTask", TaskHandler, LoopEntry),
         "afterA", OS_MSG_ERR_TASK_EXIST},
        {"stack size the platform refuses", "keepB",
         MakeTask("tinyStack", TaskHandler, NoteEntry, 0, 0, 1), "afterB", EINVAL},
    };
    for (size_t i = 0; i < 2; ++i) {
        const PartialCase &c = cases[i];
        g_partialTables[i][0] = MakeTask(c.kept, TaskHandler, LoopEntry);
        g_partialTables[i][1] = c.failing;
        g_partialTables[i][2] = MakeTask(c.after, TaskHandler, LoopEntry);
        EXPECT_EQ(OsCreateTask(g_partialTables[i], 3), c.expected) << c.what;
        // The entry after the failing one must have no bus task, whichever step failed.
        EXPECT_EQ(SendDirect("tester", c.after, 1), OS_MSG_ERR_NO_TASK) << c.what;
        TagMsgBlock msg = MakeMsg("tester", "tester", c.kept, 0x42u, c.kept);
        EXPECT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK) << c.what;
    }
    // One message for each kept task, "keepA" and "keepB". Its arrival on a thread of the same
    // name shows that both the bus task and its loop survived the failure.
    ASSERT_TRUE(TaskBox().WaitCount(2));
    for (const Received &r : TaskBox().Snapshot()) {
        EXPECT_EQ(r.thread, Field(r.head.recvTaskName));
        EXPECT_EQ(r.Text(), Field(r.head.recvTaskName));
    }
    // The refused stack size never got a thread.
    for (const EntryRun &e : Entries().Snapshot()) {
        EXPECT_NE(std::string(e.self->name), "tinyStack");
    }
    EXPECT_EQ(CountThreadsNamed("afterA") + CountThreadsNamed("afterB"), 0u);
}

// The first entry of a table sends to the later entries' tasks as soon as its thread runs, as a
// service's first task hands out a start-up request; the creating thread is held after starting
// it until those sends have returned, as a busy machine may hold it.
struct EarlySends {
    // Guards the three data members below; the sending entry, the hook and the test run on
    // different threads.
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::vector<uint32_t> results;
    std::vector<std::string> receivers;
};

EarlySends &Early()
{
    // The object is never freed, so a thread still running at process exit does not find its mutex
    // destroyed.
    static EarlySends *early = new EarlySends;
    return *early;
}

// Copies the receivers under the lock but sends without it, so a slow send does not block the
// other users of the mutex. The results and done are then published together, so whoever sees done
// also sees the results. Afterwards it carries on as an ordinary LoopEntry.
int SendsAtOnceEntry(OsTaskInfo *self)
{
    std::vector<std::string> receivers;
    {
        std::lock_guard<std::mutex> lock(Early().mu);
        receivers = Early().receivers;
    }
    std::vector<uint32_t> results;
    for (const std::string &to : receivers) {
        results.push_back(SendDirect("tester", to.c_str(), 0x61u, to.c_str()));
    }
    {
        std::lock_guard<std::mutex> lock(Early().mu);
        Early().results = results;
        Early().done = true;
        Early().cv.notify_all();
    }
    return LoopEntry(self);
}

// Holds the thread that creates the table once the sending entry has started; for other entries it
// returns at once. The predicate is tested before waiting, so sends that finished earlier are not
// missed. After 30 s it lets go in any case, and the test's own wait on done then reports the
// failure.
void HoldUntilTheEarlySendsReturned(const OsTaskInfo *entry)
{
    if (entry->entry != SendsAtOnceEntry) {
        return;
    }
    std::unique_lock<std::mutex> lock(Early().mu);
    (void)Early().cv.wait_for(lock, 30s, [] { return Early().done; });
}

// One row for each case, as the threads of the first table go on using their entries during the
// second.
OsTaskInfo g_earlyTables[2][4];

// While the hook holds the creating thread, that thread can register nothing more. Both sends can
// therefore return OS_MSG_OK only if the tasks of all later entries were registered before the
// first thread was started. A table that registers and starts entry by entry would give an error
// for "tNext" and "tLast".
TEST_F(SysctrlBusTest, AnEntryReachesTheLaterEntriesOfItsTableAsSoonAsItRuns)
{
    struct EarlyCase {
        const char *what;
        const char *service;  // null: the table is started with OsCreateTask alone
        const char *prefix;
    } cases[] = {
        {"task table", nullptr, "t"},
        {"service", "svcEarly", "s"},
    };
    // Installs the hook when constructed and puts the previous one back when destroyed, which also
    // covers an ASSERT that leaves the test early.
    struct HookScope {
        vyra_sysctrl::EntryStartedHook previous =
            vyra_sysctrl::SetEntryStartedHookForTest(HoldUntilTheEarlySendsReturned);
        ~HookScope() { (void)vyra_sysctrl::SetEntryStartedHookForTest(previous); }
    } hook;
    for (size_t i = 0; i < 2; ++i) {
        const EarlyCase &c = cases[i];
        const std::string p = c.prefix;
        const std::vector<std::string> receivers = {p + "Next", p + "Last"};
        {
            std::lock_guard<std::mutex> lock(Early().mu);
            // Must be reset before the table starts; a done left over from the first case would
            // let the hook and the wait below pass at once with old results.
            Early().done = false;
            Early().results.clear();
            Early().receivers = receivers;
        }
        TaskBox().Clear();
        g_earlyTables[i][0] = MakeTask((p + "Sender").c_str(), TaskHandler, SendsAtOnceEntry);
        g_earlyTables[i][1] = MakeTask(receivers[0].c_str(), TaskHandler, LoopEntry);
        // An entry without a handler stands between the two receivers, so registering has to skip
        // it and go on to the last one.
        g_earlyTables[i][2] = MakeTask((p + "NoTask").c_str(), nullptr, NoteEntry);
        g_earlyTables[i][3] = MakeTask(receivers[1].c_str(), TaskHandler, LoopEntry);
        if (c.service == nullptr) {
            EXPECT_EQ(OsCreateTask(g_earlyTables[i], 4), OS_SYSCTRL_OK) << c.what;
        } else {
            StartService(c.service, g_earlyTables[i], 4);
            ASSERT_TRUE(WaitServicesUp({c.service})) << c.what;
        }
        std::vector<uint32_t> results;
        {
            std::unique_lock<std::mutex> lock(Early().mu);
            ASSERT_TRUE(Early().cv.wait_for(lock, 30s, [] { return Early().done; })) << c.what;
            results = Early().results;
        }
        // Every entry of the table has run before the next case (or test) counts entries.
        EXPECT_TRUE(Entries().WaitCount(4 * (i + 1))) << c.what;
        EXPECT_EQ(results, std::vector<uint32_t>(2, OS_MSG_OK)) << c.what;
        if (results != std::vector<uint32_t>(2, OS_MSG_OK)) {
            // A refused message cannot arrive, so waiting for it would only add a second failure.
            continue;
        }
        // Each later task takes the message up on its own thread once that thread runs.
        EXPECT_TRUE(TaskBox().WaitUntil([&](const std::vector<Received> &v) {
            // Counts a message only if its id, its thread and its text all match the receiver, so
            // both receivers must have handled their own.
            size_t got = 0;
            for (const Received &r : v) {
                got += r.head.msgId == 0x61u && r.thread == Field(r.head.recvTaskName) &&
                               r.Text() == r.thread
                           ? 1
                           : 0;
            }
            return got == receivers.size();
        })) << c.what;
    }
}

TEST(ThreadAttributes, FollowTheEntry)
{
    UseTempLogDir();
    struct AttrCase {
        const char *what;
        uint32_t stackSize;
        int32_t priority;
        uint32_t expected;
        size_t stackAfter;  // 0: the platform default, not checked
        int priorityAfter;
    } cases[] = {
        {"defaults", 0, 0, OS_SYSCTRL_OK, 0, 0},
        {"stack size", 262144, 0, OS_SYSCTRL_OK, 262144, 0},
        {"priority", 0, 7, OS_SYSCTRL_OK, 0, 7},
        {"both", 1048576, 3, OS_SYSCTRL_OK, 1048576, 3},
        {"stack below the platform minimum", 1, 0, static_cast<uint32_t>(EINVAL), 0, 0},
    };
    for (const AttrCase &c : cases) {
        OsTaskInfo info = MakeTask("attrTask", nullptr, NoteEntry, 0, c.priority, c.stackSize);
        TagOsThreadAttr attr;
        ASSERT_EQ(OsSetThreadAttr(&attr, &info), c.expected) << c.what;
        // After a refusal the attributes are not read or used any further.
        if (c.expected != OS_SYSCTRL_OK) {
            continue;
        }
        size_t stack = 0;
        EXPECT_EQ(OsPthreadAttrGetStacksize(&attr, &stack), 0) << c.what;
        if (c.stackAfter != 0) {
            EXPECT_EQ(stack, c.stackAfter) << c.what;
        }
        OsSchedParam param;
        EXPECT_EQ(OsPthreadAttrGetSchedparam(&attr, &param), 0) << c.what;
        // This reads back what the attributes store; the priority a thread really runs with is not
        // checked.
        EXPECT_EQ(param.sched_priority, c.priorityAfter) << c.what;
        // Whatever the entry asks, a thread made with these attributes starts.
        pthread_t thread;
        ASSERT_EQ(OsPthreadCreate(&thread, &attr, [](void *) -> void * { return nullptr; }, nullptr),
                  0)
            << c.what;
        EXPECT_EQ(OsPthreadJoin(thread, nullptr), 0);
        EXPECT_EQ(OsPthreadAttrDestroy(&attr), 0) << c.what;
    }
    OsTaskInfo info = MakeTask("attrTask", nullptr, NoteEntry);
    TagOsThreadAttr attr;
    // Either pointer being null is refused, with the other one valid in each call.
    EXPECT_EQ(OsSetThreadAttr(nullptr, &info), OS_SYSCTRL_ERR_PARAM);
    EXPECT_EQ(OsSetThreadAttr(&attr, nullptr), OS_SYSCTRL_ERR_PARAM);
}

}  // namespace
}  // namespace sysctrl_test
