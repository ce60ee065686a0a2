/*
 * Runs six test tasks on one bus process, files what each is sent in an inbox of its own, and lets
 * a test wait until a task has caught up. Messages come through the Handler instances into Handle,
 * which picks the inbox by the task's position in kTasks; Settled, Drain and Notices read them
 * back. The waiting rests on numbered markers queued behind the messages of interest and left out
 * of the results. The first suite set-up brings the bus up and a global environment takes it down
 * at the end of the program's tests, while SetUp and TearDown settle the tasks and restore the
 * shared call tables around each test.
 */
#include "dec_side_fixture.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "main_ctrl_dec_side.h"
#include "master_test_support.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg.h"

namespace dec_side_test {

namespace {

using video_master_test::Received;

// A task's position here is its slot in g_inboxes. kTaskNum also sizes g_tasks, so an index added
// here needs an entry there too, or OsTaskRun is given an empty one.
constexpr uint32_t kTasks[] = {kClientTask, TASKIDX_VIO, TASKIDX_VSPC, TASKIDX_SWHV, TASKIDX_VMOUSE, TASKIDX_VRMS};
constexpr size_t kTaskNum = sizeof kTasks / sizeof kTasks[0];
constexpr uint16_t kMarker = 0x7FFE;
constexpr char kClientName[] = "DECCLNT";

video_master_test::Inbox g_inboxes[kTaskNum];
// Atomic because the test thread sets it while the VMOUSE task's thread reads it in Handle.
std::atomic<bool> g_vmouseReal{false};
std::mutex g_feedbackLock;
std::vector<Feedback> g_feedbacks;

// An unknown index fails the test but still yields slot 0, so the caller goes on with the client's
// inbox and does not index past the array.
size_t Slot(uint32_t idx)
{
    for (size_t i = 0; i < kTaskNum; ++i) {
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
    std::memset(&r.parsed, 0, sizeof r.parsed);
    if (idx == kClientTask) {
        // A notification: the client's header and its data.
        r.parseResult = 0;
        // A message too short for the client's header is parsed as a plain bus message and still
        // recorded.
        if (msg->data != nullptr && msg->dataLen >= VYRA_VIDEO_MSG_HEAD_LEN) {
            VyraVideoNorthMsgHeader h;
            std::memcpy(&h, msg->data, sizeof h);
            r.parsed.usMsgID = static_cast<uint16_t>(h.msgId);
            r.parsed.ulParam1 = h.ulParam1;
            r.parsed.ulParam2 = h.ulParam2;
            const auto *p = static_cast<const uint8_t *>(msg->data);
            r.data.assign(p + VYRA_VIDEO_MSG_HEAD_LEN, p + msg->dataLen);
        } else {
            r.parseResult = ParseSimpleMsg(msg, &r.parsed);
        }
        g_inboxes[Slot(idx)].Add(std::move(r));
        return 0;
    }
    r.parseResult = ParseSimpleMsg(msg, &r.parsed);
    // Markers stay out of the real handler, so Barrier works in this mode too. The record is added
    // before the handler runs and holds no buffer bytes, because the buffer is left for the
    // handler.
    if (idx == TASKIDX_VMOUSE && r.parseResult == 0 && r.parsed.usMsgID != kMarker && g_vmouseReal.load()) {
        // The task's own handler, as the service runs it; what it was given is recorded.
        g_inboxes[Slot(idx)].Add(Received(r));
        return JBXV_DataAuxMouseHandler(msg);
    }
    // A type strictly between the two limits means that ulParam1 is a buffer's address. After the
    // buffer is taken, that address is good for comparing but no longer for reading.
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (r.parseResult == 0 && type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && r.parsed.ulParam1 != 0u) {
        r.data = video_master_test::TakeMessageBuffer(r.parsed.ulParam1, r.parsed.ulParam2, type);
    }
    g_inboxes[Slot(idx)].Add(std::move(r));
    return 0;
}

// The task table takes a plain function pointer with no context argument, so the index is bound at
// compile time, one instance per task.
template <uint32_t Idx>
int Handler(TagMsgBlock *msg)
{
    return Handle(Idx, msg);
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
    {"DECCLNT", 0, 0, 1024, Handler<kClientTask>, LoopEntry},
    {"VIO", 0, 0, 1024, Handler<TASKIDX_VIO>, LoopEntry},
    {"VSPC", 0, 0, 1024, Handler<TASKIDX_VSPC>, LoopEntry},
    {"SWHV", 0, 0, 1024, Handler<TASKIDX_SWHV>, LoopEntry},
    {"VMOUSE", 0, 0, 1024, Handler<TASKIDX_VMOUSE>, LoopEntry},
    {"VRMS", 0, 0, 1024, Handler<TASKIDX_VRMS>, LoopEntry},
};

// Set once the bus is initialised. A run whose filter picks no DecSideTest leaves it false, and
// the environment then has nothing to take down.
bool g_started = false;
std::thread g_run;
std::unique_ptr<vyra::test::BusTask> g_sysctrl;

class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_started) {
            return;
        }
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        // OsTaskRun has to return before the system control task and the bus go away, and
        // destroying a thread that is still joinable would end the program.
        if (g_run.joinable()) {
            g_run.join();
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// The client task is no task of the service: reached by its bus name.
int SendMarkerToClient(uintptr_t mine)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = kMarker;
    h.ulParam1 = static_cast<uint32_t>(mine);
    TagMsgBlock m;
    std::memset(&m, 0, sizeof m);
    std::strncpy(m.recvProcName, "VIDEO", sizeof m.recvProcName - 1u);
    std::strncpy(m.recvTaskName, kClientName, sizeof m.recvTaskName - 1u);
    std::strncpy(m.sendProcName, "VIDEO", sizeof m.sendProcName - 1u);
    std::strncpy(m.sendTaskName, "TEST", sizeof m.sendTaskName - 1u);
    m.msgId = kMarker;
    m.data = &h;
    m.dataLen = sizeof h;
    return static_cast<int>(OsMsgAsynSend(&m));
}

// Returns once the task has recorded this call's own marker, and so the messages queued ahead of
// it. A failure here ends just this function; Settled would still go on to read the inbox.
void Barrier(uint32_t taskIdx)
{
    static std::atomic<uintptr_t> seq{0u};
    // Numbers start at 1, so the start-up markers, which carry 0, never match a barrier.
    const uintptr_t mine = ++seq;
    if (taskIdx == kClientTask) {
        ASSERT_EQ(SendMarkerToClient(mine), 0);
    } else {
        const TagJbxvSmsg marker{0u, 0u, kMarker, 0, mine, 0u};
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &marker), 0);
    }
    size_t want = 1u;
    for (;;) {
        const std::vector<Received> items = g_inboxes[Slot(taskIdx)].WaitCount(want);
        for (const Received &r : items) {
            if (r.parsed.usMsgID == kMarker && r.parsed.ulParam1 == mine) {
                return;
            }
        }
        // A list shorter than asked for means the wait gave up. Otherwise the next round asks for
        // one item more than was just searched.
        if (items.size() < want) {
            FAIL() << "task " << taskIdx << " did not handle the marker";
        }
        want = items.size() + 1u;
    }
}

}  // namespace

std::vector<Received> Got(uint32_t taskIdx)
{
    std::vector<Received> out;
    // Asking for 0 items takes what is there without waiting for more.
    for (Received &r : g_inboxes[Slot(taskIdx)].WaitCount(0u)) {
        if (r.parsed.usMsgID != kMarker) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<Received> Settled(uint32_t taskIdx)
{
    Barrier(taskIdx);
    return Got(taskIdx);
}

void SetVmouseReal(bool real)
{
    g_vmouseReal.store(real);
}

std::vector<Received> Drain(uint32_t taskIdx)
{
    std::vector<Received> got = Settled(taskIdx);
    g_inboxes[Slot(taskIdx)].Clear();
    return got;
}

// The client's inbox is not emptied, so the result grows through a test and callers compare it
// with an earlier count.
std::vector<Notice> Notices()
{
    std::vector<Notice> out;
    for (const Received &r : Settled(kClientTask)) {
        out.push_back(Notice{r.parsed.usMsgID, static_cast<uint32_t>(r.parsed.ulParam1), r.parsed.ulParam2, r.data});
    }
    return out;
}

// Resets both records, then ties them together with the port number equal to the stream number.
// The port is not marked ready here; a test that needs that calls JBXV_Dec_SetReady afterwards.
JbxvDecPortInfo *PrepareDecoder(uint32_t stm, uint32_t type, std::initializer_list<uint32_t> cpus)
{
    JBXV_StmDec_Initial(stm);
    JBXV_Dec_Initial(stm);
    JBXV_Stm_SetEnableIcon(stm, 1u);
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(stm);
    s->StreamType = type;
    // A recognisable channel number: a test sees that a record was reset by this 9 being gone.
    s->ChannelNo = 9u;
    s->fxnFeedbackVIO = RecordFeedback;
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(stm);
    p->ulStreamNo = stm;
    p->ulStmType = type;
    s->pstDecCpuIdArr.actualIndex = 0u;
    p->pstDecCpuIdArr.actualIndex = 0u;
    for (uint32_t c : cpus) {
        s->pstDecCpuIdArr.cpuId[s->pstDecCpuIdArr.actualIndex++] = c;
        p->pstDecCpuIdArr.cpuId[p->pstDecCpuIdArr.actualIndex++] = c;
    }
    JBXV_StmDec_GetStmCfgInfoPtr(stm)->DecPortNo = static_cast<int32_t>(stm);
    return p;
}

void RecordFeedback(uintptr_t handle, uintptr_t, uint32_t msgId, void *data)
{
    Feedback f{handle, msgId, {}};
    const auto *w = static_cast<const uint32_t *>(data);
    // Message 711 carries a VideoDecodeInfo, kept word by word; any other id is read as a single
    // word, such as the frame rate of 712.
    const size_t n = msgId == 711u ? sizeof(VideoDecodeInfo) / 4u : 1u;
    if (w != nullptr) {
        f.words.assign(w, w + n);
    }
    std::lock_guard<std::mutex> g(g_feedbackLock);
    g_feedbacks.push_back(std::move(f));
}

std::vector<Feedback> Feedbacks()
{
    std::lock_guard<std::mutex> g(g_feedbackLock);
    return g_feedbacks;
}

void DecSideTest::SetUpTestSuite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        JBXV_InitMcSemaphore();
        JbxvInitStm();
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        g_started = true;
        g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
        g_run = std::thread([] { (void)OsTaskRun("VIDEO", g_tasks, static_cast<int>(kTaskNum)); });
        const TagJbxvSmsg hello{0u, 0u, kMarker, 0, 0u, 0u};
        for (uint32_t idx : kTasks) {
            bool sent = false;
            // A send fails until the task has registered, so it is retried every millisecond, up
            // to 30000 times.
            for (int i = 0; i < 30000 && !sent; ++i) {
                sent = idx == kClientTask ? SendMarkerToClient(0u) == 0
                                          : JBXV_SendMsgInSameCpu(TASKIDX_COMMON, idx, &hello) == 0;
                if (!sent) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ASSERT_TRUE(sent);
            (void)g_inboxes[Slot(idx)].WaitCount(1);
        }
        JbxvMcSeamSetNorthRegister("VIDEO", kClientName);
    });
}

void DecSideTest::SetUp()
{
    video_master_test::CaptureLines();
    for (uint32_t idx : kTasks) {
        // The barrier comes before the clear, or a message still queued from the previous test
        // would land in the emptied inbox and be counted in this one.
        Barrier(idx);
        g_inboxes[Slot(idx)].Clear();
    }
    {
        std::lock_guard<std::mutex> g(g_feedbackLock);
        g_feedbacks.clear();
    }
    VideoConfSeamNeighbours() = VideoConfNeighbours{};
    JbxvMcSeamDecSideCalls() = JbxvMcDecSideCalls{};
    JbxvMcSeamResetDecSide();
    JbxvStmSeamSetCursors(VIDEO_LOC_STREAM_FIRST, 0u);
    JBXV_StmInit();
    JbxvStmWallpaperDecInitial();
}

void DecSideTest::TearDown()
{
    for (uint32_t idx : kTasks) {
        // The tasks finish what they were sent before the call tables and the VMOUSE switch go
        // back to their defaults.
        Barrier(idx);
    }
    JbxvMcSeamDecSideCalls() = JbxvMcDecSideCalls{};
    VideoConfSeamNeighbours() = VideoConfNeighbours{};
    g_vmouseReal.store(false);
    video_master_test::StopCapture();
}

}  // namespace dec_side_test
