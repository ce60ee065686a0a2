/*
 * Runs a small bus process on its own thread, whose one task stores what it is sent, and lets
 * tests wait for that task or block it. A message goes through the task's ring to the handler,
 * which files it as an item or, for the fixture's own markers, as a marker. The handler and the
 * test threads share these lists and the hold flags under one lock and one condition variable. The
 * process is started once for all suites and ended after the last test, and a test that holds the
 * task must release it before the next barrier can pass.
 */
#include "vio_fixture.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "buffer_queue_internal.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"

namespace vio_test {

namespace {

// Reserved for the fixture: a message with this id is filed as a marker and does not appear in
// Received.
constexpr uint16_t kMarker = 0x7FFE;
constexpr uint32_t kDepth = 16u; // room for a test's burst, small enough to fill

std::mutex g_lock;
std::condition_variable g_cond;
std::vector<Got> g_items;
std::vector<uintptr_t> g_markers;
bool g_held = false;
bool g_parked = false; // the handler waits inside a message while held

// Runs on the bus thread. While held it waits inside the message with g_lock given up by the wait,
// so the test can still see g_parked and lift the hold.
int VioHandler(TagMsgBlock *msg)
{
    Got g{};
    if (ParseSimpleMsg(msg, &g.msg) != 0) {
        return 1;
    }
    // Read from the raw block, because the parsed message has no field for it.
    g.buffType = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    std::unique_lock<std::mutex> l(g_lock);
    if (g_held) {
        g_parked = true;
        g_cond.notify_all();
        g_cond.wait(l, [] { return !g_held; });
        g_parked = false;
    }
    if (g.msg.usMsgID == kMarker) {
        g_markers.push_back(g.msg.ulParam1);
    } else {
        g_items.push_back(g);
    }
    g_cond.notify_all();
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

OsTaskInfo g_tasks[1] = {{"VIO", 0, 0, kDepth, VioHandler, LoopEntry}};

bool g_started = false;
std::thread g_run;
std::unique_ptr<vyra::test::BusTask> g_sysctrl;

// Ends the bus in order: destroying the control queue lets the task thread finish, the join waits
// for it, and then the control task and the bus itself go. Does nothing if no bus test ran.
class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_started) {
            return;
        }
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        if (g_run.joinable()) {
            g_run.join();
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// No VCTL sets up the cameras in this program, so main control's wait for them, asked by every
// input engine start, always runs out: its sleeps pass at once instead of five seconds a test.
void NoCameraWait(uint32_t) {}
class CameraWaitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { JbxvMcSeamSetCameraSleep(NoCameraWait); }
    void TearDown() override { JbxvMcSeamSetCameraSleep(nullptr); }
};
::testing::Environment *const g_cameraEnv = ::testing::AddGlobalTestEnvironment(new CameraWaitEnvironment);

int SendMarker(uintptr_t seq)
{
    const TagJbxvSmsg marker{0u, 0u, kMarker, 0, seq, 0u};
    return JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VIO, &marker);
}

// Starts at 1 because the probes sent at start-up carry 0, so no barrier can mistake one of them
// for its own marker.
std::atomic<uintptr_t> g_seq{1u};

}  // namespace

std::vector<Got> Received(size_t n)
{
    std::unique_lock<std::mutex> l(g_lock);
    (void)g_cond.wait_for(l, std::chrono::seconds(20), [&] { return g_items.size() >= n; });
    return g_items;
}

void Barrier()
{
    const uintptr_t mine = g_seq++;
    // Right after a hold the ring may still be full for a moment.
    bool sent = false;
    // Up to 20000 tries with 1 ms between them, about 20 seconds in all.
    for (int i = 0; i < 20000 && !sent; ++i) {
        sent = SendMarker(mine) == 0;
        if (!sent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(sent);
    std::unique_lock<std::mutex> l(g_lock);
    const bool seen = g_cond.wait_for(l, std::chrono::seconds(20), [&] {
        // Looks for its own number, so markers left by HoldAndFill or by an earlier barrier do not
        // end the wait too soon.
        for (uintptr_t m : g_markers) {
            if (m == mine) {
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(seen) << "VIO test task did not handle the marker";
}

void HoldAndFill()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_held = true;
    }
    // One message parks the handler, the rest fill the ring until the bus refuses.
    ASSERT_EQ(SendMarker(g_seq++), 0);
    {
        std::unique_lock<std::mutex> l(g_lock);
        // Once the handler is parked, the first marker has left the ring and nothing more is taken
        // out, so the sends below can only fill it. 64 tries are ample for a depth of 16.
        ASSERT_TRUE(g_cond.wait_for(l, std::chrono::seconds(20), [] { return g_parked; }));
    }
    int refused = 0;
    for (int i = 0; i < 64 && refused == 0; ++i) {
        refused = SendMarker(g_seq++);
    }
    ASSERT_NE(refused, 0) << "the ring of VIO never filled";
}

void Release()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_held = false;
    }
    g_cond.notify_all();
    // Waits until the backlog is worked off, so that the ring takes messages again when this
    // returns.
    Barrier();
}

uint32_t Pool1Free()
{
    return QueueTable()[JBXV_BUFFER_QMSG].CurCount;
}

void VioBusTest::SetUpTestSuite()
{
    // Each suite built on this class calls this function, but the process may have just one bus,
    // so the start runs a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        // Pool 1 preallocated, so that its free count shows every buffer that is out.
        ResetBufferQueues();
        JbxvQueueTbl *tbl = QueueTable();
        // The pool is described before JBXV_CreateQueue builds it: 8 buffers of 128 bytes. With
        // two of them out, Pool1Free gives 6.
        tbl[JBXV_BUFFER_QMSG].needInit = 1u;
        tbl[JBXV_BUFFER_QMSG].QLength = 8u;
        tbl[JBXV_BUFFER_QMSG].BufSize = 128u;
        ASSERT_EQ(JBXV_CreateQueue(), 0);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        g_started = true;
        g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
        g_run = std::thread([] { (void)OsTaskRun("VIDEO", g_tasks, 1); });
        bool sent = false;
        for (int i = 0; i < 30000 && !sent; ++i) {
            // The task thread needs a moment to open its queue. Sending is repeated until one
            // marker is accepted, which shows that VIO can be reached.
            sent = SendMarker(0u) == 0;
            if (!sent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(sent);
    });
}

void VioBusTest::SetUp()
{
    video_master_test::CaptureLines();
    // The barrier comes before the clearing, so that late messages of the previous test are filed
    // and then removed instead of turning up in this one.
    Barrier();
    std::lock_guard<std::mutex> l(g_lock);
    g_items.clear();
}

void VioBusTest::TearDown()
{
    video_master_test::StopCapture();
}

}  // namespace vio_test
