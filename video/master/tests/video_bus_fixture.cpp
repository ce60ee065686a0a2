/*
 * Brings up one message bus per test program and records what its two test tasks receive. The
 * first suite setup starts the bus, runs the tasks on a background thread and sends each a
 * greeting until it is accepted. From then on a handler copies each message into its inbox, where
 * test threads wait for it. The bus outlives single tests, which only empty the inboxes and reset
 * the action; a global environment takes it down at the end.
 */
#include "video_bus_fixture.h"

#include <atomic>
#include <memory>

#include "master_test_support.h"

namespace video_master_test {

namespace {

std::mutex g_actionLock;
std::function<void(const JBXV_S_MESSAGE &)> g_vctlAction;

// Copies header and payload, so the record does not depend on the message block's lifetime. The
// parsed part is zeroed first, as parsing may fail.
Received Record(TagMsgBlock *msg)
{
    Received r;
    std::memcpy(&r.head, msg, sizeof r.head);
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        r.data.assign(p, p + msg->dataLen);
    }
    std::memset(&r.parsed, 0, sizeof r.parsed);
    r.parseResult = ParseSimpleMsg(msg, &r.parsed);
    return r;
}

int VctlHandler(TagMsgBlock *msg)
{
    Received r = Record(msg);
    // Copied before the record is moved into the inbox, because the action still needs it.
    JBXV_S_MESSAGE parsed = r.parsed;
    VctlInbox().Add(std::move(r));
    std::function<void(const JBXV_S_MESSAGE &)> action;
    {
        // Only the copy is made under the lock. The action runs without it and may itself call
        // SetVctlAction.
        std::lock_guard<std::mutex> g(g_actionLock);
        action = g_vctlAction;
    }
    if (action) {
        action(parsed);
    }
    return 0;
}

int VcodecHandler(TagMsgBlock *msg)
{
    VcodecInbox().Add(Record(msg));
    return 0;
}

int LoopEntry(OsTaskInfo *self)
{
    (void)OsMsgTaskRoutineByName(self->name);
    return 0;
}

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

// The start list lives as long as the tasks run.
OsTaskInfo g_tasks[2] = {
    {"VCTL", 0, 0, 1024, VctlHandler, LoopEntry},
    {"VCODEC", 0, 0, 1024, VcodecHandler, LoopEntry},
};

bool g_started = false;
std::thread g_run;
std::unique_ptr<vyra::test::BusTask> g_sysctrl;
std::vector<std::thread> g_services;

// Ends the process and the bus once every test has run.
class BusEnvironment : public ::testing::Environment {
public:
    // Destroying the control queue comes first, as it lets the joined threads end; the bus is
    // released only after nothing runs on it. Without a started bus there is nothing to do.
    void TearDown() override
    {
        if (!g_started) {
            return;
        }
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        if (g_run.joinable()) {
            g_run.join();
        }
        for (std::thread &t : g_services) {
            t.join();
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

Inbox &VctlInbox()
{
    static Inbox box;
    return box;
}

Inbox &VcodecInbox()
{
    static Inbox box;
    return box;
}

void SetVctlAction(std::function<void(const JBXV_S_MESSAGE &)> action)
{
    std::lock_guard<std::mutex> g(g_actionLock);
    g_vctlAction = std::move(action);
}

void StartBusService(std::function<void()> main)
{
    g_services.emplace_back(std::move(main));
}

void VideoBusTest::SetUpTestSuite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        // Set right after the bus exists, so teardown also runs when a later step of the start
        // fails.
        g_started = true;
        g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
        // The service's process runs until every test has run.
        g_run = std::thread([] { (void)OsTaskRun("VIDEO", g_tasks, 2); });
        // Both tasks are up once a message reaches each of them.
        const TagJbxvSmsg hello{0u, 0u, 0x7FFF, 0, 0u, 0u};
        for (uint32_t idx : {static_cast<uint32_t>(TASKIDX_VCTL), static_cast<uint32_t>(TASKIDX_VCODEC)}) {
            bool sent = false;
            // The task may not have registered yet, so sending is retried up to 5000 times with 1
            // ms pauses, at least five seconds per task.
            for (int i = 0; i < 5000 && !sent; ++i) {
                sent = JBXV_SendMsgInSameCpu(TASKIDX_COMMON, idx, &hello) == 0;
                if (!sent) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ASSERT_TRUE(sent);
        }
        (void)VctlInbox().WaitCount(1);
        (void)VcodecInbox().WaitCount(1);
    });
}

void VideoBusTest::SetUp()
{
    CaptureLines();
    // Drops the greetings and whatever an earlier test left, so counts start at zero.
    VctlInbox().Clear();
    VcodecInbox().Clear();
    SetVctlAction(nullptr);
}

void VideoBusTest::TearDown()
{
    SetVctlAction(nullptr);
    StopCapture();
}

}  // namespace video_master_test
