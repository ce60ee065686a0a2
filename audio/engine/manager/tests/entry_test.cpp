// Engine start-up: which tasks a CPU record starts and in which order, and VyraAudioInit on the
// real bus with test tasks in the places of the engine's tasks, its failure codes and the
// real-time priority asked of the OS layer, granted as root and refused to an unprivileged user.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aud_ser_comm.h"
#include "audio_entry.h"
#include "audm_xml_internal.h"
#include "engine_test_env.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace
{

// Plain calls check the fixed task table, the start flags and the task array in the test process,
// while each engine start runs in a death-test child. A child installs the logger, writes the
// configuration, joins the bus, fills the task mains and sets the resource directory, and only
// then calls VyraAudioInit. The started test tasks report through one shared Seen record, which
// their entry and handler fill under its mutex and on which the test body waits. Expected names
// are listed in task id order, which differs from the order of the fixed table.
const char *const kAllInIdOrder[] = {"AUDMCTRL",     "AUDCTRL", "AUDAI",         "AUDAO",      "AUDDEC",
                                     "AUDMAEC",      "AUDAM",   "AUDCAP",        "AUDSL",      "AUDSWH",
                                     "AUDMONIT",     "AUDDBG",  "AUDXPU",        "AUDFMQDOWN", "AUDFMQUP",
                                     "AUDFMQSUBMIX", "AUDVQE",  "AUDULTRASOUND", "AUDFMQHDMI", "AUDWAKEUP"};

// What the test tasks saw: each started task's record address, its scheduling, and every
// message that reached a task.
struct Seen {
    // Held by the test tasks while they write the containers below, since several tasks can report
    // at the same time.
    std::mutex mu;
    std::condition_variable cv;
    // Keyed by name, so WaitStarted counts distinct tasks. The value is the record pointer the
    // entry received, kept because its address shows the position in the array.
    std::map<std::string, const OsTaskInfo *> started;
    std::map<std::string, int> policy;
    std::map<std::string, int> priority;
    // One entry per handled message with duplicates kept, so a task that handled two messages
    // appears twice.
    std::vector<std::string> received;
};
Seen &S()
{
    // Allocated once and not deleted, so a task still running while the process ends cannot touch
    // a destroyed mutex or map.
    static Seen *s = new Seen;
    return *s;
}

// Entry shared by the test tasks: it reads the scheduling its own thread really got, records it
// under the task's name, wakes the waiting test and then enters the bus routine for that name, so
// that messages to it reach TestTaskHandler.
int TestTaskEntry(OsTaskInfo *self)
{
    // The query's result is discarded below, so the start value must not look like a real policy:
    // 0 would pass for SCHED_OTHER on Linux, -1 matches no expected policy.
    int policy = -1;
    sched_param param{};
    (void)pthread_getschedparam(pthread_self(), &policy, &param);
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().started[self->name] = self;
        S().policy[self->name] = policy;
        S().priority[self->name] = param.sched_priority;
    }
    // Notified after the lock is released, so the woken test can take the mutex at once, and
    // before the message routine, which may keep this thread for as long as the task serves
    // messages.
    S().cv.notify_all();
    (void)OsMsgTaskRoutineByName(self->name);
    return 0;
}

// One handler serves all the test tasks, so the task that was reached is known only from the
// receiver name in the message.
int TestTaskHandler(TagMsgBlock *msg)
{
    {
        std::lock_guard<std::mutex> lock(S().mu);
        S().received.push_back(msg->recvTaskName);
    }
    S().cv.notify_all();
    return 0;
}

// Every engine task's row filled with the test task, as the modules fill theirs.
void FillAllMains()
{
    for (const char *name : kAllInIdOrder) {
        // The wake-up task keeps the engine's own entry and handler, which the table and array
        // tests compare against.
        if (std::strcmp(name, "AUDWAKEUP") != 0) {
            // A failed ASSERT returns from this helper only; the calling test carries on with the
            // remaining rows unfilled.
            ASSERT_EQ(AudEntrySetTaskMain(name, TestTaskHandler, TestTaskEntry), 0u) << name;
        }
    }
}

std::vector<std::string> Names(const OsTaskInfo *tasks, uint32_t count)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(tasks[i].name);
    }
    return out;
}

// Builds a CPU record with the named flags set to one common value and the rest 0, using member
// pointers. For example, Cpu({&AudmCpuCfg::masterctrl}, 2) gives masterctrl 2 and leaves ai, dec
// and monitor at 0.
AudmCpuCfg Cpu(std::initializer_list<int32_t AudmCpuCfg::*> flags, int32_t value = 1)
{
    AudmCpuCfg cpu;
    std::memset(&cpu, 0, sizeof(cpu));
    for (auto f : flags) {
        cpu.*f = value;
    }
    return cpu;
}

// This order is not the task id order: AUDMAEC follows AUDAM here but precedes it in
// kAllInIdOrder, so neither list can stand in for the other.
TEST(EntryTaskTable, TwentyRecordsInTheirFixedOrder)
{
    const char *const tableOrder[] = {"AUDMCTRL", "AUDCTRL",      "AUDAI",         "AUDAO",      "AUDDEC",
                                      "AUDAM",    "AUDSWH",       "AUDMAEC",       "AUDSL",      "AUDCAP",
                                      "AUDDBG",   "AUDVQE",       "AUDXPU",        "AUDMONIT",   "AUDFMQDOWN",
                                      "AUDFMQUP", "AUDFMQSUBMIX", "AUDULTRASOUND", "AUDFMQHDMI", "AUDWAKEUP"};
    const OsTaskInfo *table = AudGetEngineTaskTable();
    for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
        EXPECT_STREQ(table[i].name, tableOrder[i]);
        EXPECT_EQ(table[i].stackSize, 0u);
        EXPECT_EQ(table[i].queueDepth, AUD_TASK_QUEUE_DEPTH);
    }
    for (const char *rt : {"AUDAI", "AUDAO", "AUDDEC", "AUDAM", "AUDMAEC", "AUDXPU"}) {
        auto it = std::find_if(table, table + AUD_ENGINE_TASK_NUM,
                               [rt](const OsTaskInfo &t) { return std::strcmp(t.name, rt) == 0; });
        ASSERT_NE(it, table + AUD_ENGINE_TASK_NUM);
        EXPECT_EQ(it->priority, AUD_TASK_RT_PRIORITY) << rt;
    }
    // Counting the non-zero priorities completes the loop above: the six named tasks are
    // real-time, and a total of exactly 6 means the other fourteen have priority 0.
    int realTime = 0;
    for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
        realTime += table[i].priority != 0 ? 1 : 0;
    }
    EXPECT_EQ(realTime, 6);
    // Index 19 is the last of the twenty records, AUDWAKEUP, whose entry is set without any
    // AudEntrySetTaskMain call.
    EXPECT_EQ(table[19].entry, AudWakeupTaskEntry);
    EXPECT_EQ(AudWakeupTaskEntry(nullptr), 0) << "the wake-up task never loops";
    // Both refusals return 1: a name that is not in the table, and a known name without an entry,
    // even though a handler is given.
    EXPECT_EQ(AudEntrySetTaskMain("AUDNONE", TestTaskHandler, TestTaskEntry), 1u);
    EXPECT_EQ(AudEntrySetTaskMain("AUDAI", TestTaskHandler, nullptr), 1u);
}

TEST(EntryStartInfo, NullAndCountAreRefused)
{
    AudmCpuCfg cpu = Cpu({});
    AudTaskStartInfo info[AUD_TASK_ID_NUM];
    EXPECT_EQ(AudSetTaskStartInfo(nullptr, info, AUD_TASK_ID_NUM), 1u);
    EXPECT_EQ(AudSetTaskStartInfo(&cpu, nullptr, AUD_TASK_ID_NUM), 1u);
    // The count has to match exactly: 34 is refused, while the same arguments with AUD_TASK_ID_NUM
    // are accepted below.
    EXPECT_EQ(AudSetTaskStartInfo(&cpu, info, 34), 1u);
    // Slots of tasks that are not switched on are left as they were, so the array must be zeroed
    // for info[23].name to read as an empty string.
    std::memset(info, 0, sizeof(info));
    // The value 2 shows that the flag is carried over as it is and not reduced to 1: startFlag of
    // slot 4 is 2 afterwards. The single ai flag fills two slots, 4 for AUDAI and 9 for AUDCAP.
    cpu.ai = 2;
    ASSERT_EQ(AudSetTaskStartInfo(&cpu, info, AUD_TASK_ID_NUM), 0u);
    EXPECT_STREQ(info[4].name, "AUDAI");
    EXPECT_STREQ(info[9].name, "AUDCAP");
    EXPECT_STREQ(info[31].name, "AUDVQE") << "always";
    EXPECT_STREQ(info[23].name, "") << "monitor is forced on by the task array, not here";
    EXPECT_EQ(info[4].startFlag, 2u);
}

struct StartCase {
    const char *what;
    AudmCpuCfg cpu;
    // Expected tasks in id order; the length of the list is also the expected count.
    std::vector<std::string> names;
};

TEST(EntryTaskArray, StartCountAndTaskIdOrder)
{
    FillAllMains();
    std::vector<std::string> all(std::begin(kAllInIdOrder), std::end(kAllInIdOrder));
    // Sets the flags to -1 to show that any non-zero value switches a task on, not just a positive
    // one. The monitor flag is left out, yet AUDMONIT is still expected.
    AudmCpuCfg everything =
        Cpu({&AudmCpuCfg::ai, &AudmCpuCfg::ao, &AudmCpuCfg::xpu, &AudmCpuCfg::dec, &AudmCpuCfg::sdlocn,
             &AudmCpuCfg::maec, &AudmCpuCfg::am, &AudmCpuCfg::fmqUp, &AudmCpuCfg::fmqDown, &AudmCpuCfg::fmqSubmix,
             &AudmCpuCfg::fmqHdmiIn, &AudmCpuCfg::ultraSound, &AudmCpuCfg::wakeUp, &AudmCpuCfg::masterctrl,
             &AudmCpuCfg::slavectrl, &AudmCpuCfg::debug, &AudmCpuCfg::codec, &AudmCpuCfg::preproc},
            -1);
    // Each row expects AUDMONIT and AUDVQE, which need no flag in the record. With masterctrl at
    // 2, AUDMCTRL and AUDSWH join them, so four tasks start.
    const StartCase cases[] = {
        {"every flag 0", Cpu({}), {"AUDMONIT", "AUDVQE"}},
        {"codec and preproc start nothing", Cpu({&AudmCpuCfg::codec, &AudmCpuCfg::preproc}), {"AUDMONIT", "AUDVQE"}},
        {"ai starts two", Cpu({&AudmCpuCfg::ai}), {"AUDAI", "AUDCAP", "AUDMONIT", "AUDVQE"}},
        {"masterctrl starts two", Cpu({&AudmCpuCfg::masterctrl}, 2), {"AUDMCTRL", "AUDSWH", "AUDMONIT", "AUDVQE"}},
        {"wakeUp", Cpu({&AudmCpuCfg::wakeUp}), {"AUDMONIT", "AUDVQE", "AUDWAKEUP"}},
        {"every flag -1", everything, all},
        {"the deployment's processor",
         Cpu({&AudmCpuCfg::masterctrl, &AudmCpuCfg::slavectrl, &AudmCpuCfg::ai, &AudmCpuCfg::ao, &AudmCpuCfg::dec,
              &AudmCpuCfg::maec, &AudmCpuCfg::am, &AudmCpuCfg::codec, &AudmCpuCfg::preproc}),
         {"AUDMCTRL", "AUDCTRL", "AUDAI", "AUDAO", "AUDDEC", "AUDMAEC", "AUDAM", "AUDCAP", "AUDSWH", "AUDMONIT",
          "AUDVQE"}},
        {"the pumps",
         Cpu({&AudmCpuCfg::fmqDown, &AudmCpuCfg::fmqUp, &AudmCpuCfg::fmqSubmix}),
         {"AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX", "AUDVQE"}},
    };
    for (const StartCase &c : cases) {
        // Works on a copy because AudEntryMallocTaskNode writes to the record: it sets monitor to
        // 1, which is checked below, and the cases are const.
        AudmCpuCfg cpu = c.cpu;
        uint32_t count = 0;
        OsTaskInfo *tasks = AudEntryMallocTaskNode(&cpu, &count);
        ASSERT_NE(tasks, nullptr) << c.what;
        EXPECT_EQ(cpu.monitor, 1) << c.what;
        EXPECT_EQ(count, c.names.size()) << c.what;
        EXPECT_EQ(Names(tasks, count), c.names) << c.what;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(tasks[i].queueDepth, AUD_TASK_QUEUE_DEPTH);
            EXPECT_NE(tasks[i].entry, nullptr);
            EXPECT_EQ(tasks[i].handler,
                      std::string(tasks[i].name) == "AUDWAKEUP" ? AudWakeupMsgHandler : TestTaskHandler);
        }
        // The array belongs to the caller and is released after the last look at its records.
        AudEntryFreeTaskNode(tasks);
    }
    uint32_t count = 0;
    EXPECT_EQ(AudEntryMallocTaskNode(nullptr, &count), nullptr);
}

TEST(EntryTaskArray, ATaskWithoutItsModuleIsNotStarted)
{
    // The threadsafe style runs the test binary again for the child, so task mains that an earlier
    // test set in this process are not present there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body is a lambda because a failed ASSERT returns from the enclosing function: it then
    // leaves only the lambda, and the child still reaches EndFreshProcess.
    auto body = [&]() {
        audtest::CapturingLogger &log = *new audtest::CapturingLogger; // outlives the tasks
        log.Install();
        ASSERT_EQ(AudEntrySetTaskMain("AUDAI", TestTaskHandler, TestTaskEntry), 0u);
        AudmCpuCfg cpu = Cpu({&AudmCpuCfg::ai});
        uint32_t count = 0;
        OsTaskInfo *tasks = AudEntryMallocTaskNode(&cpu, &count);
        ASSERT_NE(tasks, nullptr);
        EXPECT_EQ(Names(tasks, count), std::vector<std::string>({"AUDAI", "AUDCAP", "AUDMONIT", "AUDVQE"}));
        EXPECT_EQ(log.Matching("has no entry, not started").size(), 0u);
        AudEntryFreeTaskNode(tasks);
    };
    EXPECT_EXIT(
        {
            body();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// The engine's start on the real bus in a process of its own: the bus, a configuration in a
// directory readable by every user, and the test tasks.
class EngineStart : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Call it once per directory, as the mkdir fails if the audio folder already exists. The files
    // are written with the caller's rights, so this has to come before any drop of privilege.
    static void WriteConfig(const vyra::test::TempDir &dir, const std::string &text)
    {
        // chmod sets the mode exactly, whereas a mode given at creation is reduced by the umask.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "audio").c_str(), 0755), 0);
        ASSERT_TRUE(vyra::test::WriteBytes(dir / "audio/vyraui_audiocfg.xml", text.data(), text.size()));
        ASSERT_EQ(chmod((dir / "audio/vyraui_audiocfg.xml").c_str(), 0644), 0);
    }

    static bool WaitStarted(size_t n)
    {
        std::unique_lock<std::mutex> lock(S().mu);
        // The predicate is tested before the first wait, so tasks that started earlier are not
        // missed. After 60 seconds the result is false and the caller's ASSERT fails instead of
        // the test hanging.
        return S().cv.wait_for(lock, std::chrono::seconds(60), [n] { return S().started.size() >= n; });
    }

    // Sends one message to each task and waits until each has handled it.
    static void ExpectEachReachable(const std::vector<std::string> &names)
    {
        for (const std::string &name : names) {
            TagMsgBlock msg;
            std::memset(&msg, 0, sizeof(msg));
            char proc[OS_MSG_NAME_LEN] = {};
            // The receiver is addressed by process and task name; the test tasks live in this
            // process, so its own bus name is used.
            ASSERT_EQ(OsMsgGetProcName(proc, sizeof(proc)), 0u);
            std::memcpy(msg.recvProcName, proc, sizeof(proc));
            // At most OS_MSG_NAME_LEN - 1 characters are copied, and the zeroed message supplies
            // the terminator.
            std::strncpy(msg.recvTaskName, name.c_str(), OS_MSG_NAME_LEN - 1u);
            msg.msgId = 1;
            ASSERT_EQ(OsMsgAsynSend(&msg), 0u) << name;
        }
        std::unique_lock<std::mutex> lock(S().mu);
        ASSERT_TRUE(
            S().cv.wait_for(lock, std::chrono::seconds(60), [&] { return S().received.size() >= names.size(); }));
        std::vector<std::string> got = S().received;
        std::vector<std::string> want = names;
        // The tasks handle their messages in no fixed order, so both lists are sorted. A missing
        // or doubled name still makes them differ.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }

    // The started tasks by the address of their record in the array the OS layer was given:
    // the order in which it registered them.
    static std::vector<std::string> StartedInArrayOrder()
    {
        std::lock_guard<std::mutex> lock(S().mu);
        std::vector<std::pair<const OsTaskInfo *, std::string>> v;
        for (const auto &kv : S().started) {
            v.push_back({kv.second, kv.first});
        }
        // Pairs compare by address first, and within one array addresses grow with the index. The
        // map itself would give alphabetical order.
        std::sort(v.begin(), v.end());
        std::vector<std::string> out;
        for (const auto &p : v) {
            out.push_back(p.second);
        }
        return out;
    }
};

// The record is chosen by its id and not by its position: localcpu 0x7 selects cpu1. The ao flag
// stands only in cpu0, so AUDAO must not start.
const char kStartXml[] = R"(<audiocfg>
  <device><localcpu>0x7</localcpu><slavenum>1</slavenum></device>
  <cpu0 id="0x3"><ai>1</ai><ao>1</ao></cpu0>
  <cpu1 id="0x7"><masterctrl>1</masterctrl><slavectrl>1</slavectrl><ai>1</ai><dec>1</dec><fmqUp>-1</fmqUp></cpu1>
</audiocfg>)";

// A CPU record that switches on only tasks whose modules this build lacks (the engine manager's
// is built in, so the record leaves it off).
const char kNoModuleXml[] = R"(<audiocfg>
  <device><localcpu>0x7</localcpu><slavenum>1</slavenum></device>
  <cpu0 id="0x7"><ai>1</ai><dec>1</dec></cpu0>
</audiocfg>)";

// Follows from cpu1 of kStartXml: masterctrl gives AUDMCTRL and AUDSWH, slavectrl AUDCTRL, ai
// AUDAI and AUDCAP, dec AUDDEC, fmqUp AUDFMQUP. With AUDMONIT and AUDVQE that makes nine.
const std::vector<std::string> kStartNames = {"AUDMCTRL", "AUDCTRL",  "AUDAI",    "AUDDEC", "AUDCAP",
                                              "AUDSWH",   "AUDMONIT", "AUDFMQUP", "AUDVQE"};

struct PrivilegeCase {
    const char *what;
    bool dropPrivilege; /* run as uid 65534 */
    int rtPolicy;       /* what the real-time tasks get */
    size_t refusedLines;
};

// After start-up the engine's copy of the message code takes a header by its sender's names, not
// its user id: this process's name with an audio task passes (the header's user id is root's,
// which the client's rule refuses for uid 65534), another process's is refused with its line.
void ExpectEngineSenderRule(audtest::CapturingLogger &log)
{
    TagMsgBlock header;
    // Clearing the header is also what leaves its sender user id at 0, that of root.
    std::memset(&header, 0, sizeof(header));
    ASSERT_EQ(OsMsgGetProcName(header.sendProcName, sizeof(header.sendProcName)), 0u);
    std::strncpy(header.sendTaskName, "AUDVQE", OS_MSG_NAME_LEN - 1u);
    header.msgId = 1821u;
    AudSerMsg msg;
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(&header, &msg), 0u);
    // The whole field is cleared first, so nothing of the previous name is left, including the
    // last byte, which strncpy does not reach.
    std::memset(header.sendProcName, 0, sizeof(header.sendProcName));
    std::strncpy(header.sendProcName, "OTHERPROC", OS_MSG_NAME_LEN - 1u);
    EXPECT_NE(AudSerParseOsMsgBlockSafety(&header, &msg), 0u);
    std::vector<audtest::LogLine> refused = log.Matching("failed for msgid[1821] sender[OTHERPROC AUDVQE]");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, IAE_LOG_LEVEL_ERROR);
    EXPECT_NE(refused[0].text.find("[Auds]Permission deny! check uid["), std::string::npos) << refused[0].text;
}

// Root is granted priority 99; an unprivileged user is refused, which is logged once for the two
// real-time tasks, and the engine runs all the same.
TEST_F(EngineStart, TasksOfTheLocalCpuRegisteredInTaskIdOrder)
{
    // Both rows need the tests to run as root: the first for the real-time priority, the second to
    // change the owner of the folder and to switch user.
    const PrivilegeCase cases[] = {{"as root", false, SCHED_FIFO, 0u}, {"as uid 65534", true, SCHED_OTHER, 1u}};
    for (const PrivilegeCase &c : cases) {
        auto body = [&]() {
            audtest::CapturingLogger &log = *new audtest::CapturingLogger; // outlives the tasks
            log.Install();
            vyra::test::TempDir dir;
            WriteConfig(dir, kStartXml);
            ASSERT_EQ(OsMsgInit("AUDENGTEST"), 0u);
            FillAllMains();
            // Must come before VyraAudioInit, which looks for audio/vyraui_audiocfg.xml under this
            // directory.
            VyraSetAudioResource(dir.path().c_str());
            if (c.dropPrivilege) {
                // The child removes its folder as the user it becomes: the folder is that user's.
                std::error_code err;
                // The recursive iterator below visits only what lies inside the directory, so the
                // directory itself is handed over separately, while the process still has the
                // right to do so.
                ASSERT_EQ(lchown(dir.path().c_str(), 65534, 65534), 0);
                for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path(), err)) {
                    ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
                }
                ASSERT_FALSE(err) << err.message();
                // The group goes first, because after the user change the process may no longer
                // set its group ids. Real, effective and saved ids are all replaced, so root
                // cannot be regained.
                ASSERT_EQ(setresgid(65534, 65534, 65534), 0);
                ASSERT_EQ(setresuid(65534, 65534, 65534), 0);
            }
            // Read before the start so that the changed values further down, AUD_SER_CHECK_ENGINE
            // and 3000, can be put down to VyraAudioInit.
            EXPECT_EQ(AudSerGetSenderCheckMode(), AUD_SER_CHECK_UID) << "the client's rule until the engine starts";
            EXPECT_EQ(AudSerGetSyncTimeout(), AUD_SER_SYNC_TIMEOUT_MS);
            ASSERT_EQ(VyraAudioInit(), 0);
            // The tasks report from their own threads, so a return of 0 does not mean that their
            // entries have run; the records are read only after this wait.
            ASSERT_TRUE(WaitStarted(kStartNames.size()));
            EXPECT_EQ(StartedInArrayOrder(), kStartNames);
            EXPECT_EQ(AudSerGetSenderCheckMode(), AUD_SER_CHECK_ENGINE);
            EXPECT_EQ(AudSerGetSyncTimeout(), 3000u);
            ExpectEngineSenderRule(log);
            ExpectEachReachable(kStartNames);
            for (const char *rt : {"AUDAI", "AUDDEC"}) {
                EXPECT_EQ(S().policy[rt], c.rtPolicy) << rt;
                // The priority is compared only under SCHED_FIFO, since under SCHED_OTHER the
                // thread does not hold the requested real-time priority.
                if (c.rtPolicy == SCHED_FIFO) {
                    EXPECT_EQ(S().priority[rt], AUD_TASK_RT_PRIORITY) << rt;
                }
            }
            // AUDMCTRL is not a real-time task, so it keeps the normal policy in both cases, even
            // when root could grant more.
            EXPECT_EQ(S().policy["AUDMCTRL"], SCHED_OTHER);
            std::vector<audtest::LogLine> refused = log.Matching("real-time priority 99 refused");
            ASSERT_EQ(refused.size(), c.refusedLines);
            for (const audtest::LogLine &l : refused) {
                EXPECT_EQ(l.category, IAE_LOG_CATEGORY_TRACE);
                EXPECT_EQ(l.level, IAE_LOG_LEVEL_WARN);
            }
            EXPECT_EQ(log.Matching("read xml OK").size(), 1u);
            EXPECT_EQ(log.Matching("VyraAudioInit leave 0").size(), 1u);
            TagMsgBlock msg;
            std::memset(&msg, 0, sizeof(msg));
            (void)OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName));
            // FillAllMains gave AUDMAEC an entry too, so only the missing maec flag in the CPU
            // record keeps it from being registered.
            std::strncpy(msg.recvTaskName, "AUDMAEC", OS_MSG_NAME_LEN - 1u);
            EXPECT_NE(OsMsgAsynSend(&msg), 0u) << "a task the record does not switch on is not on the bus";
        };
        EXPECT_EXIT(
            {
                body();
                vyra::test::EndFreshProcess();
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    }
}

struct FailCase {
    const char *what;
    const char *xml; /* null: no file */
    // Part of the error text; exactly one captured line has to contain it.
    const char *line;
    bool fillMains = true; /* the test tasks in the engine's places */
    const char *takenTask = nullptr; /* a task name some other code holds on the bus already */
};

// Does nothing, as its registration serves only to occupy the name on the bus.
int TakenTaskHandler(TagMsgBlock *)
{
    return 0;
}

TEST_F(EngineStart, FailuresReturnOneWithTheirCodeLine)
{
    // The root name is case-sensitive: audioCfg fails with the same line as a missing file. In the
    // third row localcpu 0x5 finds only a record with id 0x1, and in the fourth the value 5
    // without its prefix is reported as 0xffffffff.
    const FailCase cases[] = {
        {"no file", nullptr, "[Audm]read XML failed \n"},
        {"wrong root", "<audioCfg/>", "[Audm]read XML failed \n"},
        {"no CPU record for localcpu",
         "<audiocfg><device><localcpu>0x5</localcpu></device>"
         "<cpu0 id=\"0x1\"><ai>1</ai></cpu0></audiocfg>",
         "[Audm]get xml Cpu Info Failed. local[0x5]"},
        {"localcpu without 0x", "<audiocfg><device><localcpu>5</localcpu></device></audiocfg>",
         "[Audm]get xml Cpu Info Failed. local[0xffffffff]"},
        {"the one task with a module taken on the bus", kNoModuleXml, "[Audm][VyraAudioInit]Task Run Failed, ret[",
         false, "AUDMONIT"},
    };
    for (const FailCase &c : cases) {
        auto body = [&]() {
            audtest::CapturingLogger &log = *new audtest::CapturingLogger; // outlives the tasks
            log.Install();
            vyra::test::TempDir dir;
            // Without a text the directory stays empty but is still set as the resource directory,
            // so it is the read of the file that fails.
            if (c.xml != nullptr) {
                WriteConfig(dir, c.xml);
            }
            ASSERT_EQ(OsMsgInit("AUDENGTEST"), 0u);
            if (c.fillMains) {
                FillAllMains();
            }
            if (c.takenTask != nullptr) {
                // Registered before the engine starts, so the engine's own registration of the
                // same name is the one that fails.
                ASSERT_EQ(OsMsgRegTask(c.takenTask, 16, TakenTaskHandler), 0u);
            }
            VyraSetAudioResource(dir.path().c_str());
            EXPECT_EQ(VyraAudioInit(), 1) << c.what;
            std::vector<audtest::LogLine> lines = log.Matching(c.line);
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0].level, IAE_LOG_LEVEL_ERROR);
            // A search limited to position 0 tests for a prefix: the line has to begin with the
            // tag of the source file that logged it.
            EXPECT_EQ(lines[0].text.rfind("[audio_entry.cpp:", 0), 0u) << lines[0].text;
            // A failed start must not have run any test task.
            EXPECT_TRUE(S().started.empty());
        };
        EXPECT_EXIT(
            {
                body();
                vyra::test::EndFreshProcess();
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    }
}

TEST(EntryResource, BoundedDirectory)
{
    // The directory is process-wide state, and its initial null can be seen only in a process
    // where nothing has set it yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [&]() {
        EXPECT_EQ(AudGetResourceDir(), nullptr);
        VyraSetAudioResource(nullptr);
        EXPECT_EQ(AudGetResourceDir(), nullptr);
        // The limit includes the terminator: 512 characters would need 513 bytes and are refused,
        // while 511 fill the buffer exactly.
        std::string tooLong(AUD_RESOURCE_DIR_LEN, 'd');
        VyraSetAudioResource(tooLong.c_str());
        EXPECT_EQ(AudGetResourceDir(), nullptr) << "512 characters do not fit";
        std::string longest(AUD_RESOURCE_DIR_LEN - 1u, 'd');
        VyraSetAudioResource(longest.c_str());
        ASSERT_NE(AudGetResourceDir(), nullptr);
        EXPECT_EQ(std::string(AudGetResourceDir()), longest);
        // A refused value leaves the stored directory whole; it is neither cleared nor replaced by
        // a shortened copy.
        VyraSetAudioResource(tooLong.c_str());
        EXPECT_EQ(std::string(AudGetResourceDir()), longest) << "a longer one changes nothing";
    };
    EXPECT_EXIT(
        {
            body();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
