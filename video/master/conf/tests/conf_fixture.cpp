/*
 * Starts a set of recording tasks on a background thread, once per process, and puts the tested
 * module's tables and replaceable calls back to a known state around each test. A message sent to
 * one of these tasks reaches its handler, goes through Handle into the inbox at that task's slot,
 * and is then passed to the action a test may have set. Tests read the inboxes from their own
 * thread, so they call Barrier first when they need to know that earlier messages have been
 * handled. The inboxes, actions and camera records are shared by the tests, which is why SetUp and
 * TearDown must reset them.
 */
#include "conf_fixture.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "conf_seam.h"
#include "swhv_types.h"
#include "master_test_support.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_main_ctrl.h"

namespace conf_test {

namespace {

using video_master_test::Received;

// The position in this list is the slot number used for both g_inboxes and g_actions. A task added
// here also needs a row in g_tasks, which takes its size from this list and would otherwise end in
// a zeroed entry.
constexpr uint32_t kTasks[] = {TASKIDX_VCTL, TASKIDX_VIO,     TASKIDX_VLCM,
                               TASKIDX_VSPC, TASKIDX_SWHV, TASKIDX_VDECSTM, TASKIDX_VCAP};
constexpr size_t kTaskNum = sizeof kTasks / sizeof kTasks[0];
// Reserved for the fixture's own messages: Views drops whatever carries this id, so a tested
// message using it would go unseen.
constexpr uint16_t kMarker = 0x7FFE;

video_master_test::Inbox g_inboxes[kTaskNum];
std::mutex g_actionLock;
std::function<void(const JBXV_S_MESSAGE &)> g_actions[kTaskNum];

// An unknown index fails the test but still yields slot 0, which keeps array accesses in range;
// the caller then carries on with VCTL's inbox or action.
size_t Slot(uint32_t idx)
{
    for (size_t i = 0; i < sizeof kTasks / sizeof kTasks[0]; ++i) {
        if (kTasks[i] == idx) {
            return i;
        }
    }
    ADD_FAILURE() << "no test task at index " << idx;
    return 0;
}

int Handle(uint32_t idx, TagMsgBlock *msg)
{
    Received r;
    std::memcpy(&r.head, msg, sizeof r.head);
    // Cleared first so that fields the parser leaves unwritten read as zero. A message that fails
    // to parse is still recorded, with its parseResult, and still reaches the action.
    std::memset(&r.parsed, 0, sizeof r.parsed);
    r.parseResult = ParseSimpleMsg(msg, &r.parsed);
    // A carried pool buffer: its bytes are kept and it goes back, as its receiver would do.
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    // For a carried buffer, ulParam1 is its address and ulParam2 its length. The recorded ulParam1
    // keeps the old address after the buffer is returned, so tests must read the data copy
    // instead.
    if (r.parseResult == 0 && type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && r.parsed.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(r.parsed.ulParam1);
        r.data.assign(p, p + r.parsed.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(r.parsed.ulParam1), r.parsed.ulParam2, type,
                                         __func__, __LINE__);
    }
    // Copied before r is moved into the inbox, because the action below still needs it.
    const JBXV_S_MESSAGE parsed = r.parsed;
    g_inboxes[Slot(idx)].Add(std::move(r));
    std::function<void(const JBXV_S_MESSAGE &)> action;
    {
        // The lock covers only the copy. Running the action outside it lets an action call
        // SetTaskAction without deadlock and keeps a slow one from holding up other tasks.
        std::lock_guard<std::mutex> g(g_actionLock);
        action = g_actions[Slot(idx)];
    }
    if (action) {
        action(parsed);
    }
    return 0;
}

int VctlHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VCTL, msg);
}
int VioHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VIO, msg);
}
int VlcmHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VLCM, msg);
}
int VspcHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VSPC, msg);
}
int SwhvHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_SWHV, msg);
}
int VdecstmHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VDECSTM, msg);
}
int VcapHandler(TagMsgBlock *msg)
{
    return Handle(TASKIDX_VCAP, msg);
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

OsTaskInfo g_tasks[kTaskNum] = {
    {"VCTL", 0, 0, 1024, VctlHandler, LoopEntry},
    {"VIO", 0, 0, 1024, VioHandler, LoopEntry},
    {"VLCM", 0, 0, 10240, VlcmHandler, LoopEntry},
    {"VSPC", 0, 0, 1024, VspcHandler, LoopEntry},
    {"SWHV", 0, 0, 1024, SwhvHandler, LoopEntry},
    {"VDECSTM", 0, 0, 1024, VdecstmHandler, LoopEntry},
    {"VCAP", 0, 0, 1024, VcapHandler, LoopEntry},
};

bool g_started = false;
std::thread g_run;
std::unique_ptr<vyra::test::BusTask> g_sysctrl;
JbxvCameraMgnt g_cameras[VIO_E_IN_ENG_INDEX_BUTT];

JbxvCameraMgnt *CameraOf(uint32_t inEngNo)
{
    return inEngNo < VIO_E_IN_ENG_INDEX_BUTT ? &g_cameras[inEngNo] : nullptr;
}

class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Stays false when bus initialisation did not succeed, and then there is nothing to take
        // down.
        if (!g_started) {
            return;
        }
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        // The thread must be joined before the bus is uninitialised, and a std::thread still
        // joinable at its destruction would terminate the process.
        if (g_run.joinable()) {
            g_run.join();
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

video_master_test::Inbox &Inbox(uint32_t taskIdx)
{
    return g_inboxes[Slot(taskIdx)];
}

// Markers count towards atLeast but are left out of the result: with one marker and one real
// message in the inbox, asking for 2 returns 1 view.
std::vector<JBXV_S_MESSAGE> Views(uint32_t taskIdx, size_t atLeast)
{
    std::vector<JBXV_S_MESSAGE> out;
    for (const Received &r : Inbox(taskIdx).WaitCount(atLeast)) {
        if (r.parsed.usMsgID != kMarker) {
            out.push_back(r.parsed);
        }
    }
    return out;
}

// Must not be called from an action of the same task, which could not handle the marker until that
// action returned. A failure returns only from this function, so the caller continues.
void Barrier(uint32_t taskIdx)
{
    // The task handles its messages in order: once this marker is in, everything sent before is.
    static std::atomic<uintptr_t> seq{0u};
    // Numbers start at 1, so neither the start-up greeting, which carries 0, nor an earlier
    // barrier's marker can match.
    const uintptr_t mine = ++seq;
    const TagJbxvSmsg marker{0u, 0u, kMarker, 0, mine, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &marker), 0);
    size_t want = 1u;
    for (;;) {
        const std::vector<Received> items = Inbox(taskIdx).WaitCount(want);
        for (const Received &r : items) {
            if (r.parsed.usMsgID == kMarker && r.parsed.ulParam1 == mine) {
                return;
            }
        }
        if (items.size() < want) {
            FAIL() << "task " << taskIdx << " did not handle the marker";
        }
        // Waits for one message more than was just searched: after 3 without the marker, the next
        // wait is for 4.
        want = items.size() + 1u;
    }
}

std::vector<SwitchRouteDel> SwitchRouteDeletes()
{
    Barrier(TASKIDX_SWHV);
    std::vector<SwitchRouteDel> out;
    for (const JBXV_S_MESSAGE &m : Views(TASKIDX_SWHV, 0u)) {
        if (m.usMsgID == SWITCH_MSG_DEL_VIDEO_CHAN) {
            // The low byte is locOrRem and the next one dir, so a ulParam1 of 0x0100 gives
            // locOrRem 0 and dir 1.
            out.push_back({m.usSubMsgID, static_cast<uint32_t>(m.ulParam1 & 0xFFu), static_cast<uint32_t>((m.ulParam1 >> 8) & 0xFFu)});
        }
    }
    return out;
}

void SetTaskAction(uint32_t taskIdx, std::function<void(const JBXV_S_MESSAGE &)> action)
{
    // Replacing an action does not stop a copy already running, so whatever it captured must stay
    // alive until a Barrier on that task returns.
    std::lock_guard<std::mutex> g(g_actionLock);
    g_actions[Slot(taskIdx)] = std::move(action);
}

void ConfTest::SetUpTestSuite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        JBXV_InitMcSemaphore();
        JbxvInitStm();
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        // Set straight after initialisation so that the bus is taken down even if a later step
        // here fails.
        g_started = true;
        g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
        g_run = std::thread([] { (void)OsTaskRun("VIDEO", g_tasks, static_cast<int>(kTaskNum)); });
        const TagJbxvSmsg hello{0u, 0u, kMarker, 0, 0u, 0u};
        for (uint32_t idx : kTasks) {
            bool sent = false;
            // The tasks come up on another thread, so a refused send is retried every millisecond,
            // up to 30000 times, before the start counts as failed.
            for (int i = 0; i < 30000 && !sent; ++i) {
                sent = JBXV_SendMsgInSameCpu(TASKIDX_COMMON, idx, &hello) == 0;
                if (!sent) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ASSERT_TRUE(sent);
            (void)Inbox(idx).WaitCount(1);
        }
    });
}

void ConfTest::SetUp()
{
    video_master_test::CaptureLines();
    for (auto &box : g_inboxes) {
        box.Clear();
    }
    VideoConfSeamNeighbours() = VideoConfNeighbours{};
    VideoConfSeamNeighbours().getCameraMgnt = CameraOf;
    std::memset(g_cameras, 0, sizeof g_cameras);
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_BUTT; ++i) {
        // Zero would read as encoder stream 0, so the cleared records need this value to mean that
        // no stream is attached.
        g_cameras[i].ulEncStreamNo = VIDEO_STREAM_NO_BUTT;
    }
    JbxvStmSeamSetCursors(VIDEO_LOC_STREAM_FIRST, 0u);
    JbxvStmSetTestSecCap(6u);
    JbxvStmSetTestSvcFlag(0u);
    // Main control starts in a conference; these tests start from outside one unless they say.
    JBXV_SetInConfIcon(0u);
    JBXV_StmInit();
    JbxvStmWallpaperDecInitial();
}

void ConfTest::TearDown()
{
    // A task may still be running an action it copied: the next test starts once each has
    // handled a message after the change.
    for (uint32_t idx : kTasks) {
        SetTaskAction(idx, nullptr);
        Barrier(idx);
    }
    (void)JbxvConfDeInitial();
    // Replacements set by a test remain in force during JbxvConfDeInitial, so what they use must
    // outlive the test body.
    VideoConfSeamNeighbours() = VideoConfNeighbours{};
    video_master_test::StopCapture();
}

JbxvCameraMgnt *Cameras()
{
    return g_cameras;
}

JBX_V_ENC_PARAMS MainStreamParams(uint32_t width, uint32_t height, float fr)
{
    JBX_V_ENC_PARAMS p{};
    p.eCodecType = 1u;
    p.uiPayloadType = 106u;
    p.uiWidth = width;
    p.uiHeight = height;
    p.fFrameRate = fr;
    p.BitRate = 2000000u;
    p.AntiPktLoss = 0u;
    p.StmType = 0u;
    p.colorGamut = 3u;
    return p;
}

// Failures are recorded without stopping, so a failed creation can return VIDEO_STREAM_NO_BUTT.
uint32_t MakeEncoder(const JBX_V_ENC_PARAMS &params, bool connect)
{
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    EXPECT_EQ(JBX_V_Encoder_Create(&stm, 0u, 0u), 0u);
    EXPECT_EQ(JBX_V_Encoder_SetParams(stm, &params), 0u);
    const JBX_V_PRE_PROCESS_PARAMS pre{1u, 0u, 0u};
    EXPECT_EQ(JBX_V_Encoder_SetPreProcessParams(stm, &pre), 0u);
    if (connect) {
        EXPECT_EQ(JbxvCaptureConnect(3u, stm, 0u), 0u);
        // Waiting before clearing keeps late connection messages out of the test's counts;
        // whatever VCTL had received earlier is dropped too.
        Barrier(TASKIDX_VCTL);
        Inbox(TASKIDX_VCTL).Clear();
    }
    return stm;
}

}  // namespace conf_test
