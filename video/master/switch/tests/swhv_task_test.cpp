// The switch task booted in the test program from a start list of SWHV and SWHV_TIMER, beside
// test tasks on the real bus for the tasks that talk to it (VCTL, VCODEC, VMOUSE, VLCM, VRMS):
// its start, the sender filter and the dispatch, the 10 ms timer ticked by hand, the route
// sequences main control sends, band changes, deletions, the video switch, the encoded-packet
// handler on the real video-to-switch buffers and a share queue read by a second process.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "service_program_support.h"
#include "swhv_internal.h"
#include "switch_seam.h"
#include "task_inbox.h"
#include "timer_seam.h"
#include "video_service_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace swhv_task_test {
namespace {

using video_master_test::Lines;

struct Got {
    JBXV_S_MESSAGE msg;
    uint32_t bufType;
    std::vector<uint8_t> data;
};
using Inbox = video_master_test::TaskInbox<Got>;

Inbox &InboxOf(uint32_t taskIdx)
{
    static std::map<uint32_t, Inbox> boxes;
    static std::mutex lock;
    std::lock_guard<std::mutex> l(lock);
    return boxes[taskIdx];
}

template <uint32_t Idx>
int Handler(TagMsgBlock *m)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return 1;
    }
    g.bufType = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (g.bufType < JBXV_BUFFER_BUTT && g.msg.ulParam1 != 0u) {
        g.data = video_master_test::TakeMessageBuffer(g.msg.ulParam1, g.msg.ulParam2, g.bufType);
    }
    InboxOf(Idx).Add(std::move(g));
    return 0;
}

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};
const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>},       {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>},
    {TASKIDX_VMOUSE, "VMOUSE", Handler<TASKIDX_VMOUSE>}, {TASKIDX_VLCM, "VLCM", Handler<TASKIDX_VLCM>},
    {TASKIDX_VRMS, "VRMS", Handler<TASKIDX_VRMS>},       {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

// What the FEC and conversion objects were asked for, in order, with a handle per creation.
struct HandleCall {
    std::string what;
    int chanNo;
    int a;
    int b;
    int c;
    int d;
};
std::mutex g_callLock;
std::vector<HandleCall> g_calls;
std::atomic<uint32_t> g_polls{0u};
// A test may hold the switch inside a poll (the poll is counted as entered first).
std::mutex g_pollHoldLock;
std::condition_variable g_pollHoldCv;
bool g_pollHeld = false;
std::atomic<uint32_t> g_pollsEntered{0u};
// The next polls that find a full bulk waiting (as the real poll notes when it reads one).
std::atomic<uint32_t> g_pollsLeavingPackets{0u};
std::atomic<uintptr_t> g_nextHandle{0x5000u};
std::atomic<uint32_t> g_switchFails{0u};  // the switch command answers this while non-zero

void Record(const HandleCall &c)
{
    std::lock_guard<std::mutex> l(g_callLock);
    g_calls.push_back(c);
}
std::vector<HandleCall> TakeCalls()
{
    std::lock_guard<std::mutex> l(g_callLock);
    std::vector<HandleCall> out;
    out.swap(g_calls);
    return out;
}
void *NewHandle()
{
    return reinterpret_cast<void *>(g_nextHandle.fetch_add(16u));
}
void InstallObjectDoubles()
{
    VideoSwitchSeam &p = VideoSwitchSeamTable();
    p.initSecRestorHandle = [](int ch, int ptl, int svc, int h263, int open) -> void * {
        Record({"restore", ch, ptl, svc, h263, open});
        return NewHandle();
    };
    p.initSecDecHandle = [](int ch, int ptl, int svc, int ignored) -> void * {
        Record({"decoder", ch, ptl, svc, ignored, 0});
        return NewHandle();
    };
    p.deleteOneEcDecChannl = [](void *) -> uint32_t {
        Record({"delete", 0, 0, 0, 0, 0});
        return 0u;
    };
    p.stmSecSetDecSwitch = [](void *, int ch, int on) -> uint32_t {
        Record({"switch", ch, on, 0, 0, 0});
        return g_switchFails.load();
    };
    p.secSetDecVidPtl = [](void *, int ch, int ptl) -> uint32_t {
        Record({"protocol", ch, ptl, 0, 0, 0});
        return 0u;
    };
    p.recvPoll = [] {
        g_pollsEntered.fetch_add(1u);
        {
            std::unique_lock<std::mutex> lock(g_pollHoldLock);
            g_pollHoldCv.wait(lock, [] { return !g_pollHeld; });
        }
        g_polls.fetch_add(1u);
        (void)SWHV_ProcRecvBuffer();
        uint32_t left = g_pollsLeavingPackets.load();
        while (left != 0u && !g_pollsLeavingPackets.compare_exchange_weak(left, left - 1u)) {
        }
        if (left != 0u) {
            SwhvNoteRecvLeftBehind();
        }
    };
}

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;
std::atomic<uint32_t> g_barrier{0x9000u};
std::vector<std::string> g_bootLines;

void CountingSleep(uint32_t) {}

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg =
        video_master_test::WriteServiceConfig(g_root->path(), SHIPPED_VIDEO_CONFIG_DIR, {"SWHV", "SWHV_TIMER"});
    using video_master_test::QueueItem;
    video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                              QueueItem("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
                                              QueueItem("QWEB", JBXV_BUFFER_QWEB, 4u, 345856u) +
                                              QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

void Send(uint32_t sender, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType = JBXV_BUFFER_BUTT)
{
    TagJbxvSmsg req{};
    req.ulWithData = bufType < JBXV_BUFFER_BUTT ? 1u : 0u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(sender, TASKIDX_SWHV, &req), 0);
}

void WaitLine(const std::string &line)
{
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Contains(line); }, 30000)) << line;
}

// Everything sent to the switch before has been handled: an unknown id goes through last.
void SwhvBarrier()
{
    const uint32_t id = g_barrier.fetch_add(1u);
    Send(TASKIDX_VCTL, static_cast<uint16_t>(id), 0u, 0u, 0u);
    WaitLine("Msg ID[" + std::to_string(id) + "] is error!");
}

// Everything the switch sent a test task before has been handled there, and its buffer given
// back on that task's thread.
void TestTaskBarrier(uint32_t taskIdx)
{
    const uint16_t id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
    TagJbxvSmsg req{};
    req.usMsgID = id;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, taskIdx, &req), 0);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const Got &g : InboxOf(taskIdx).Items()) {
                if (g.msg.usMsgID == id) {
                    return true;
                }
            }
            return false;
        },
        30000))
        << taskIdx;
}

void Boot()
{
    WriteConfig();
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    for (const TestTask &t : kTestTasks) {
        g_tasks.push_back(std::make_unique<vyra::test::BusTask>(t.name, 10240u, t.handler));
        ASSERT_EQ(g_tasks.back()->RegResult(), OS_MSG_OK) << t.name;
    }
    video_master_test::CaptureLines();
    InstallObjectDoubles();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    JBXV_InitMsgQue();
    // Main control has synchronised with the video tasks (the switch registers its queues).
    JbxvInitCommAdp();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(CountingSleep);
    vyra_timer::ManagerSetManualTickForTest(true);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    std::vector<Got> got = InboxOf(TASKIDX_VCTL).WaitCount(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].msg.usMsgID, VIDEO_ALL_TASK_READY_MSG);
    SwhvBarrier();
    (void)VideoServiceSeamSetSleep(nullptr);
    g_bootLines = Lines().Lines();
    g_booted = true;
}

const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    (void)Swhv_DeleteTimer();
    video_master_test::EndService(g_service);
    // The two task threads end after their loops: their last lines are awaited before the
    // capture goes.
    video_master_test::AwaitSwitchTaskExit();
    video_master_test::StopCapture();
    g_tasks.clear();
    (void)OsMsgUninit();
    VideoSwitchSeamTable() = VideoSwitchSeam{};
});

uint32_t Outstanding(uint32_t type)
{
    const JbxvQueueTbl &t = JBXV_GetQueueTblPtr()[type];
    return t.QLength - t.CurCount;
}

uint32_t FreeInPool(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

// A route record as main control builds it.
SWHV_ADD_ROUTER Route(uint8_t isLocOrRem, uint8_t stmType, uint8_t rcv, uint8_t snd, uint8_t dir, uint16_t rate,
                      uint32_t handle, uint8_t mouse = 0u, uint8_t protocol = 2u)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.ucStmType = stmType;
    r.ucRcvStrmNo = rcv;
    r.ucSndStrmNo = snd;
    r.ucDir = dir;
    r.ucProtocol = protocol;
    r.ucType = 96u;
    r.uwRate = rate;
    r.ucIsDataAuxMouse = mouse;
    r.shareQHandle = handle;
    return r;
}

void AddRoute(const SWHV_ADD_ROUTER &r, uint16_t stream)
{
    void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof r, __func__, __LINE__);
    ASSERT_NE(b, nullptr);
    std::memcpy(b, &r, sizeof r);
    Send(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, stream, reinterpret_cast<uintptr_t>(b), sizeof r, JBXV_BUFFER_QMSG);
}

void DelRoute(uint16_t stream, uint8_t isLocOrRem, uint8_t dir)
{
    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_VIDEO_CHAN, stream, static_cast<uintptr_t>(isLocOrRem | (dir << 8)), 0u);
}

void SwitchVideo(uint8_t srcStm, uint8_t srcLoc, uint8_t dstStm, uint8_t dstLoc)
{
    Send(TASKIDX_VCTL, SWITCH_MSG_VIDEO_SWITCH, 0u,
         static_cast<uintptr_t>(srcStm | (srcLoc << 8) | (static_cast<uint32_t>(dstStm) << 24)), dstLoc);
}

SWHV_CHAN_INFO_S *Chan(uint32_t ch)
{
    return SWHV_GetSwhvChanInfoByChanNo(ch);
}

uint32_t RingCapacity(const SwhQueInfo &info)
{
    return info.QueHandle != 0u ? reinterpret_cast<BiDirQueue *>(info.QueHandle)->capacity : 0u;
}

class SwhvTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_booted) {
            Boot();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(g_booted);
        video_master_test::CaptureLines();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
            outstanding_[i] = Outstanding(i);
        }
        (void)TakeCalls();
        g_switchFails.store(0u);
    }
    void TearDown() override
    {
        Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
        SwhvBarrier();
        // Every channel is free, every switch buffer back in its pool, every task buffer back.
        for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
            EXPECT_EQ(Chan(ch)->stmNO, 0xFFFFFFFFu) << ch;
        }
        EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
        EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
            EXPECT_EQ(Outstanding(i), outstanding_[i]) << "buffer type " << i;
        }
    }

private:
    uint32_t outstanding_[JBXV_BUFFER_BUTT] = {};
};

// The start: the task's steps in order, the switch's twelve video-to-switch queues registered
// with main control, the 10 ms timer, both tasks reporting ready.
TEST_F(SwhvTaskTest, StartsInOrder)
{
    (void)this;
    static const char *const kSteps[] = {"SWHV_ModuleInit Successful", "SWHV_CreateAllVidToSwhvDataChan Successful!!!",
                                         "SWHV_CreateAllSwhvToVidDataChan is Successful", "SwhvInitMsgRecord Successful!!!",
                                         "Swhv_InitTimer Successful!!!", "SwhvInitTask is Successful"};
    const std::vector<std::string> &lines = g_bootLines;
    size_t at = 0;
    for (const char *step : kSteps) {
        bool found = false;
        for (; at < lines.size() && !found; ++at) {
            found = lines[at].find(step) != std::string::npos;
        }
        EXPECT_TRUE(found) << step;
    }
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        SWHV_V2S_DATA_CHAN_S *d = SWHV_GetV2SDataChanInfoByChanNO(n);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->pfnAllocEmpty, nullptr);
        EXPECT_NE(d->pfnReturnFull, nullptr);
    }
}

// By sender: VCTL, VMOUSE and VLCM are recorded, VCODEC is not, the timer's own ticks go to the
// receive poll, any other sender is refused; an unknown id answers 0.
TEST_F(SwhvTaskTest, SenderFilterAndDispatch)
{
    struct Row {
        uint32_t sender;
        bool recorded;
    };
    const Row rows[] = {{TASKIDX_VCTL, true},   {TASKIDX_VMOUSE, true}, {TASKIDX_VLCM, true},
                        {TASKIDX_VCODEC, false}, {TASKIDX_VIO, false}};
    std::vector<uint16_t> ids;
    for (const Row &r : rows) {
        const auto id = static_cast<uint16_t>(g_barrier.fetch_add(1u));
        ids.push_back(id);
        Send(r.sender, id, 7u, 0u, 0u);
    }
    SwhvBarrier();
    const JBXV_S_MESSAGE *rec = SwhvMsgRecordTable();
    ASSERT_NE(rec, nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        bool found = false;
        for (uint32_t k = 0; k < SWHV_MSG_RECORD_NUM && !found; ++k) {
            found = rec[k].usMsgID == ids[i] && rec[k].ulSenderTaskIndex == rows[i].sender;
        }
        EXPECT_EQ(found, rows[i].recorded) << rows[i].sender;
        const std::string unknown = "Msg ID[" + std::to_string(ids[i]) + "] is error!";
        EXPECT_EQ(Lines().Contains(unknown), rows[i].sender != TASKIDX_VIO) << rows[i].sender;
    }
    EXPECT_TRUE(Lines().Contains("VideoProcTask, Receive invalid msg! TskID = 3, MsgID = " + std::to_string(ids[4]) +
                                 ", SMsgID = 7, P1 = 0x0, P2 = 0x0"));
    // 0x8007 is one of the ids without a handler.
    Send(TASKIDX_VCTL, 0x8007u, 0u, 0u, 0u);
    SwhvBarrier();
    EXPECT_TRUE(Lines().Contains("Msg ID[32775] is error!"));
    EXPECT_FALSE(Lines().Contains("Proc msg fail!"));
}

// Ticks the timer manager for one 10 ms period, then once more for a one-shot probe timer that
// posts an unknown id to the switch; the consumer delivers in order, so once the switch has
// answered the probe it has handled every poll the ticks caused.
void TickAndDeliver()
{
    const uint32_t ticks = 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t i = 0; i < ticks; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    const uint32_t id = g_barrier.fetch_add(1u);
    const JBXV_S_MESSAGE probe{TASKIDX_VCTL, static_cast<uint16_t>(id), 0u, 0u, 0u};
    uint32_t timer = 0u;
    ASSERT_EQ(JBXV_SetTimer(1u, TASKIDX_SWHV, OS_TMR_TYPE_ONCE, &probe, &timer), 0);
    for (uint32_t i = 0; i < ticks; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    WaitLine("Msg ID[" + std::to_string(id) + "] is error!");
}

// The receive poll runs only while a receive channel is open: with none, the ticks of the timer
// manager post nothing to the switch (its timer is not armed); once main control opens a remote
// receive channel every tick sends 0x8011 from the switch to itself, one poll per 10 ms, not
// recorded; closing the channel disarms it again. Disabled twice, the second finds no timer.
TEST_F(SwhvTaskTest, TimerPollsEveryTenMillisecondsWhileAReceiveChannelIsOpen)
{
    ASSERT_FALSE(SwhvSeamPollTickArmed());
    uint32_t before = g_polls.load();
    for (uint32_t n = 1; n <= 5u; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load(), before);

    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    SwhvBarrier();
    ASSERT_TRUE(SwhvSeamPollTickArmed());
    before = g_polls.load();
    const uint32_t ticks = 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t n = 1; n <= 5u; ++n) {
        for (uint32_t i = 0; i < ticks; ++i) {
            vyra_timer::ManagerTickOnce();
        }
        ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() - before >= n; }, 30000)) << n;
    }
    SwhvBarrier();
    EXPECT_EQ(g_polls.load() - before, 5u);
    const JBXV_S_MESSAGE *rec = SwhvMsgRecordTable();
    for (uint32_t k = 0; k < SWHV_MSG_RECORD_NUM; ++k) {
        EXPECT_NE(rec[k].usMsgID, SWITCH_MSG_10MS_TIMER) << k;
    }

    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    SwhvBarrier();
    EXPECT_FALSE(SwhvSeamPollTickArmed());
    TickAndDeliver();   // a poll posted before the close may still arrive
    before = g_polls.load();
    for (uint32_t n = 1; n <= 5u; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load(), before);

    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    SwhvBarrier();
    ASSERT_TRUE(SwhvSeamPollTickArmed());
    EXPECT_EQ(Swhv_DeleteTimer(), 0);
    EXPECT_TRUE(Lines().Contains("delete swhv timer, ret[0]."));
    EXPECT_FALSE(SwhvSeamPollTickArmed());
    EXPECT_EQ(Swhv_DeleteTimer(), 1);
    EXPECT_TRUE(Lines().Contains("invalid timer ID."));
    TickAndDeliver();
    before = g_polls.load();
    for (uint32_t n = 1; n <= 5u; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load(), before);
    // Enabled again with the channel still open: the poll runs at once.
    ASSERT_EQ(Swhv_InitTimer(), 0u);
    EXPECT_TRUE(SwhvSeamPollTickArmed());
    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    SwhvBarrier();
    EXPECT_FALSE(SwhvSeamPollTickArmed());
}

// A readable notice from the receive side makes the switch poll at once, with no timer tick
// (the test's timer manager only ticks when told, and is not told here); notices while one is
// still waiting to be taken cost no further message: the switch held inside its poll sees a
// hundred notices as one more poll.
TEST_F(SwhvTaskTest, ReadableNoticePollsAtOnceAndCoalesces)
{
    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    SwhvBarrier();
    ASSERT_TRUE(SwhvSeamPollTickArmed());
    const uint32_t polls = g_polls.load();
    const uint32_t entered = g_pollsEntered.load();
    const uint64_t posts = SwhvSeamReadablePosts();
    {
        std::lock_guard<std::mutex> lock(g_pollHoldLock);
        g_pollHeld = true;
    }
    OsQueueWakeReadable();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_pollsEntered.load() - entered >= 1u; }, 30000));
    for (int i = 0; i < 100; ++i) {
        OsQueueWakeReadable();
    }
    EXPECT_EQ(SwhvSeamReadablePosts() - posts, 2u);
    {
        std::lock_guard<std::mutex> lock(g_pollHoldLock);
        g_pollHeld = false;
    }
    g_pollHoldCv.notify_all();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() - polls >= 2u; }, 30000));
    SwhvBarrier();
    EXPECT_EQ(g_polls.load() - polls, 2u);
    // Once taken, the next notice posts again.
    OsQueueWakeReadable();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() - polls >= 3u; }, 30000));
    EXPECT_EQ(SwhvSeamReadablePosts() - posts, 3u);
    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    SwhvBarrier();
}

// The client reads the receive queues (its read callback is installed): its readable notices
// bring the polls, and the timer sleeps while a receive channel is open. A poll that found more
// than it could read keeps the timer polling every 10 ms until a poll leaves nothing behind.
uint32_t ReadNothing(uint32_t, QueueBuffer **, uint32_t)
{
    return 0u;
}

TEST_F(SwhvTaskTest, ClientReadQueuesArePolledOnNoticesWithTheTimerAsBackstop)
{
    VyraVideoCallback cb{};
    cb.readRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(&ReadNothing);
    ASSERT_EQ(SwhvKeepCallback(&cb), 0u);
    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    SwhvBarrier();
    EXPECT_FALSE(SwhvSeamPollTickArmed());
    uint32_t before = g_polls.load();
    for (uint32_t n = 1; n <= 5u; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load(), before);
    OsQueueWakeReadable();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() - before >= 1u; }, 30000));
    SwhvBarrier();
    EXPECT_FALSE(SwhvSeamPollTickArmed());

    // The notice's poll and the timer's next one leave packets behind; the one after drains.
    g_pollsLeavingPackets.store(2u);
    before = g_polls.load();
    OsQueueWakeReadable();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() - before >= 1u; }, 30000));
    SwhvBarrier();
    EXPECT_TRUE(SwhvSeamPollTickArmed());
    // The timer's first tick comes one period after it is armed, whatever the manager's phase.
    auto tickUntil = [&](uint32_t polls) {
        for (int i = 0; i < 5 && g_polls.load() - before < polls; ++i) {
            TickAndDeliver();
        }
        return g_polls.load() - before;
    };
    // (A round of TickAndDeliver spans two periods.)
    EXPECT_EQ(tickUntil(3u), 3u);
    EXPECT_FALSE(SwhvSeamPollTickArmed());
    for (uint32_t n = 1; n <= 3u; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load() - before, 3u);

    const VyraVideoCallback none{};
    ASSERT_EQ(SwhvKeepCallback(&none), 0u);
    // Read from the shared queues again: the timer polls while the channel is open.
    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    SwhvBarrier();
    EXPECT_TRUE(SwhvSeamPollTickArmed());
}

uint32_t Binding(uint32_t stream)
{
    return SwhvGetShareQHandleByStmNo(stream);
}

// The routes main control sends for an encoder stream (local send, remote send, switch), a
// decoder stream (remote receive) and the mouse streams 200 and 201, as one table of channels.
TEST_F(SwhvTaskTest, RouteSequencesOfMainControl)
{
    AddRoute(Route(0, 0, 255, 96, 1, 16000, 0), 96);
    AddRoute(Route(1, 0, 255, 96, 1, 16000, 0x6096u), 96);
    SwitchVideo(96, 0, 96, 1);
    AddRoute(Route(1, 0, 5, 255, 0, 16000, 0x6005u), 5);
    AddRoute(Route(1, 1, 255, 200, 1, 8000, 0x6200u, 1, 0), 200);
    AddRoute(Route(1, 1, 201, 255, 0, 8000, 0x6201u, 1, 0), 201);
    SwhvBarrier();
    struct Row {
        uint32_t ch;
        uint32_t stream;
        uint8_t isLocOrRem;
        uint32_t rcv;
        uint32_t snd;
        uint8_t mouse;
        uint32_t binding;  // of the stream
        uint32_t band;
        uint32_t selSrc;
        uint32_t lastSrc;
    };
    const Row rows[] = {
        {45, 96, 0, 0, 1, 0, 0x6096u, 16000, 1, 0xFFFFFFFFu},
        {0, 96, 1, 0, 1, 0, 0x6096u, 0, 0, 45},
        {1, 5, 1, 1, 0, 0, 0x6005u, 16000, 0, 0xFFFFFFFFu},
        {2, 200, 1, 0, 1, 1, 0x6200u, 0, 0, 0xFFFFFFFFu},
        {3, 201, 1, 1, 0, 1, 0x6201u, 0, 0, 0xFFFFFFFFu},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ch);
        SWHV_CHAN_INFO_S *c = Chan(r.ch);
        EXPECT_EQ(c->stmNO, r.stream);
        EXPECT_EQ(c->isLocOrRem, r.isLocOrRem);
        EXPECT_EQ(c->udwRcvChanStatus, r.rcv);
        EXPECT_EQ(SwhvLoad(c->udwSndChanStatus), r.snd);
        EXPECT_EQ(c->ucIsMouseChan, r.mouse);
        EXPECT_EQ(Binding(r.stream), r.binding);
        EXPECT_EQ(c->udwBand, r.band);
        EXPECT_EQ(c->udwIsSelSrc, r.selSrc);
        EXPECT_EQ(c->udwLastSrcChanNo, r.lastSrc);
    }
    EXPECT_EQ(Chan(0)->udwLastSrcStmNo, 96u);
    EXPECT_EQ(Chan(45)->udwSndBandMax, 20000u);
    EXPECT_EQ(Chan(45)->stSndAttrib.udwProtocol, 2u);
    EXPECT_EQ(Chan(1)->stRcvAttrib.udwType, 96u);
    // The data channels: 250 buffers (16000 / 64) for the local send and the remote receive.
    EXPECT_EQ(SWHV_GetV2SDataChanInfoByChanNO(0)->ucQueLen, 250u);
    EXPECT_EQ(SWHV_GetV2SDataChanInfoByChanNO(0)->udwSwhvChanNo, 45u);
    EXPECT_EQ(SWHV_GetS2VDataChanInfoByChanNO(1)->ucQueLen, 250u);
    EXPECT_EQ(SWHV_GetS2VDataChanInfoByChanNO(1)->udwSwhvChanNo, 1u);
    EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM - 250u);
    EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM - 250u);
    // The remote send channel has no empty queue of its own to grow.
    EXPECT_TRUE(Lines().Contains("Change receive channel band, Add buff failure!"));
    // The FEC objects: a restore handle off on the local channel, a decoder on the remote send
    // channel (restarted by the switch), a restore handle on for the remote receive.
    const std::vector<HandleCall> calls = TakeCalls();
    std::vector<std::string> got;
    for (const HandleCall &c : calls) {
        got.push_back(c.what + " " + std::to_string(c.chanNo) + " " + std::to_string(c.a) + " " + std::to_string(c.b) +
                      " " + std::to_string(c.c) + " " + std::to_string(c.d));
    }
    const std::vector<std::string> want = {"restore 65581 2 0 0 0", "decoder 65593 2 0 0 0", "switch 65593 0 0 0 0",
                                           "switch 65593 1 0 0 0", "restore 65537 2 0 0 1"};
    EXPECT_EQ(got, want);
    // The same switch again changes the source of nobody: no restart.
    SwitchVideo(96, 0, 96, 1);
    SwhvBarrier();
    EXPECT_TRUE(TakeCalls().empty());
    // Delete-all: four handles per used channel deleted, every binding cleared.
    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    SwhvBarrier();
    EXPECT_EQ(TakeCalls().size(), 3u);
    for (uint32_t s : {5u, 96u, 200u, 201u}) {
        EXPECT_EQ(Binding(s), 0u) << s;
    }
}

// A receive route added again changes the band: whole 64-unit buffers are added up to the
// bound of 8000 or removed down to at least 10.
TEST_F(SwhvTaskTest, BandChangeTable)
{
    AddRoute(Route(1, 0, 5, 255, 0, 1280, 0x6005u), 5);
    SwhvBarrier();
    const int32_t ch = SWHV_GetRemChanNoByStreamNo(5);
    ASSERT_GE(ch, 0);
    SWHV_CHAN_INFO_S *c = Chan(static_cast<uint32_t>(ch));
    SWHV_S2V_DATA_CHAN_S *d = SWHV_GetS2VDataChanInfoByChanNO(static_cast<uint32_t>(ch));
    ASSERT_EQ(c->stmNO, 5u);
    EXPECT_EQ(c->udwBand, 1280u);
    EXPECT_EQ(RingCapacity(d->stEmptyQueInfo), 20u);
    struct Row {
        uint16_t rate;
        uint32_t band;
        uint32_t buffers;
        const char *line;
    };
    const Row rows[] = {
        {1600, 1600, 25, "Change receive channel band, Add 5 Buff"},
        {1650, 1600, 25, "Change receive channel band, Add 0 Buff"},
        {8000, 8000, 125, "Change receive channel band, Add 100 Buff"},
        {8064, 8000, 125, "Change receive channel band, bitrate[8064] is large than maxVal[8000]"},
        {640, 640, 10, "Change receive channel band, Remove 115 Buff"},
        {64, 640, 10, "Change receive channel band, Remove 0 Buff"},
        {0, 640, 10, "Change receive channel band, bitrate[0] is too small"},
        {6400, 6400, 100, "Change receive channel band, Add 90 Buff"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.rate);
        Lines().Clear();
        AddRoute(Route(1, 0, 5, 255, 0, r.rate, 0x6005u), 5);
        SwhvBarrier();
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_EQ(c->udwBand, r.band);
        EXPECT_EQ(RingCapacity(d->stEmptyQueInfo), r.buffers);
        EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM - r.buffers);
        EXPECT_EQ(c->stRcvAttrib.udwBand, r.rate);
        EXPECT_EQ(Binding(5), 0x6005u);
    }
    // The send side compares half the band with the bound.
    Lines().Clear();
    AddRoute(Route(1, 0, 255, 98, 1, 16002, 0x6098u), 98);
    SwhvBarrier();
    EXPECT_TRUE(Lines().Contains("Change receive channel band, bitrate[16002] is too large"));
    EXPECT_TRUE(Lines().Contains("SWHV_AddRemVideoChanl failed!"));
}

// Deleting the send direction of a remote channel keeps its stream's binding, of a local
// channel clears it; a channel with both directions closed is freed.
TEST_F(SwhvTaskTest, DeleteKeepsOrClearsTheBinding)
{
    AddRoute(Route(1, 0, 7, 255, 0, 1280, 0x6007u), 7);
    AddRoute(Route(1, 0, 255, 7, 1, 1280, 0x6007u), 7);
    SwhvBarrier();
    ASSERT_EQ(Chan(0)->stmNO, 7u);
    ASSERT_EQ(SwhvLoad(Chan(0)->udwSndChanStatus), 1u);
    DelRoute(7, 1, 1);
    SwhvBarrier();
    EXPECT_EQ(Binding(7), 0x6007u);
    EXPECT_EQ(Chan(0)->udwRcvChanStatus, 1u);
    EXPECT_EQ(SwhvLoad(Chan(0)->udwSndChanStatus), 0u);
    EXPECT_EQ(Chan(0)->stSndAttrib.udwProtocol, 106u);
    DelRoute(7, 1, 0);
    SwhvBarrier();
    EXPECT_EQ(Binding(7), 0u);
    EXPECT_EQ(Chan(0)->stmNO, 0xFFFFFFFFu);
    EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);

    AddRoute(Route(1, 0, 255, 97, 1, 1280, 0x6097u), 97);
    AddRoute(Route(0, 0, 255, 97, 1, 1280, 0), 97);
    AddRoute(Route(0, 0, 97, 255, 0, 1280, 0), 97);
    SwhvBarrier();
    ASSERT_EQ(Chan(46)->stmNO, 97u);
    ASSERT_EQ(Chan(46)->udwRcvChanStatus, 1u);
    EXPECT_EQ(Binding(97), 0x6097u);
    DelRoute(97, 0, 1);
    SwhvBarrier();
    EXPECT_EQ(Binding(97), 0u);
    EXPECT_EQ(Chan(46)->udwRcvChanStatus, 1u);
    EXPECT_EQ(SwhvLoad(Chan(0)->udwSndChanStatus), 1u);
    EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);

    Lines().Clear();
    DelRoute(50, 1, 0);
    SwhvBarrier();
    EXPECT_TRUE(Lines().Contains("Error, DelVidChanl, This site is not existed!"));
}

// A switch between channels of different stream types, or to a local main-video channel that
// is sending, is refused and changes nothing.
TEST_F(SwhvTaskTest, SwitchRefusals)
{
    AddRoute(Route(0, 0, 255, 96, 1, 1280, 0), 96);
    AddRoute(Route(1, 2, 9, 255, 0, 1280, 0x6009u), 9);
    AddRoute(Route(1, 0, 5, 255, 0, 1280, 0x6005u), 5);
    SwhvBarrier();
    (void)TakeCalls();
    struct Row {
        uint8_t srcStm, srcLoc, dstStm, dstLoc;
        const char *line;
    };
    const Row rows[] = {
        {96, 0, 9, 1, "VidSwhMsg, ucSrcSiteCN != ucDstSiteCN"},
        {5, 1, 96, 0, "VidSwhMsg, Error, DstSite is MultiPicSite!"},
        {60, 1, 5, 1, "pstSrcChanInfo is NULL!"},
        {96, 0, 61, 1, "pstSrcChanInfo is NULL!"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        Lines().Clear();
        SwitchVideo(r.srcStm, r.srcLoc, r.dstStm, r.dstLoc);
        SwhvBarrier();
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_TRUE(Lines().Contains("Failed to process the control message! ret[1], Msg ID[32772]"));
        for (uint32_t ch : {0u, 1u, 45u}) {
            EXPECT_EQ(Chan(ch)->udwLastSrcChanNo, 0xFFFFFFFFu) << ch;
            EXPECT_EQ(Chan(ch)->udwIsSelSrc, 0u) << ch;
        }
    }
    EXPECT_TRUE(TakeCalls().empty());
}

// A route buffer goes back to its pool on every path, also when the add fails.
TEST_F(SwhvTaskTest, RouteBufferReturnedOnFailure)
{
    struct Row {
        SWHV_ADD_ROUTER route;
        uint32_t length;
        const char *line;
    };
    const Row rows[] = {
        {Route(0, 3, 255, 96, 1, 1280, 0), 24, "AddVidChanl, LocalSiteChanNO error!"},
        {Route(0, 0, 255, 120, 1, 1280, 0), 24, "pSwhvChan[255] is NULL."},
        {Route(0, 0, 255, 96, 1, 1280, 0), 4, "invalid parameter! length[4]"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        Lines().Clear();
        void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, 24u, __func__, __LINE__);
        ASSERT_NE(b, nullptr);
        std::memcpy(b, &r.route, sizeof r.route);
        Send(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, 96u, reinterpret_cast<uintptr_t>(b), r.length, JBXV_BUFFER_QMSG);
        SwhvBarrier();
        EXPECT_TRUE(Lines().Contains(r.line));
    }
    Lines().Clear();
    Send(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, 96u, 0u, 24u);
    SwhvBarrier();
    EXPECT_TRUE(Lines().Contains("invalid parameter!"));
    EXPECT_TRUE(Lines().Contains("Failed to process the control message! ret[134217728], Msg ID[32769]"));
}

// The change handlers: FEC capability by side, the decoded payload type restarting the restore
// handle only for a new value, the frame rate; the non-RTP mouse queues.
TEST_F(SwhvTaskTest, ChangeHandlersAndMouseQueueTable)
{
    AddRoute(Route(0, 0, 255, 96, 1, 1280, 0), 96);
    AddRoute(Route(1, 0, 255, 96, 1, 1280, 0x6096u), 96);
    AddRoute(Route(1, 0, 5, 255, 0, 1280, 0x6005u), 5);
    AddRoute(Route(1, 1, 255, 200, 1, 8000, 0x6200u, 1, 0), 200);
    SwhvBarrier();
    (void)TakeCalls();
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_ENC_SEC_CAP, 96u, 0u | (5u << 16), 0u);
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_ENC_SEC_CAP, 96u, 1u | (3u << 16), 0u);
    Send(TASKIDX_VCTL, SWITCH_MSG_UPDATE_FRAME_RATE, 96u, 1u | (4u << 8) | (25u << 16), 0u);
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_SEC_CAP, 50u, 1u | (3u << 16), 0u);
    SwhvBarrier();
    EXPECT_EQ(Chan(45)->udwEcCap, 5u);
    EXPECT_EQ(Chan(0)->udwEcCap, 3u);
    EXPECT_EQ(Chan(0)->udwFrameRate, 25u);
    EXPECT_TRUE(Lines().Contains("Modify Sec Capacity, site[50]  isLocOrRemp[1] is not in conference"));
    // Payload type 3 for the receive channel of stream 5: off, protocol, on; then 3 again: no call.
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 5u, 1u | (3u << 16), 0u);
    SwhvBarrier();
    std::vector<HandleCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what + std::to_string(calls[0].chanNo) + "/" + std::to_string(calls[0].a), "switch65537/0");
    EXPECT_EQ(calls[1].what + std::to_string(calls[1].chanNo) + "/" + std::to_string(calls[1].a), "protocol65537/3");
    EXPECT_EQ(calls[2].what + std::to_string(calls[2].chanNo) + "/" + std::to_string(calls[2].a), "switch65537/1");
    EXPECT_EQ(Chan(1)->stSndAttrib.udwProtocol, 3u);
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 5u, 1u | (3u << 16), 0u);
    SwhvBarrier();
    EXPECT_TRUE(TakeCalls().empty());
    // A failing command is reported, the value still taken.
    g_switchFails.store(1u);
    Send(TASKIDX_VCTL, SWITCH_MSG_MODIFY_DEC_VID_PT, 5u, 1u | (2u << 16), 0u);
    SwhvBarrier();
    EXPECT_EQ(TakeCalls().size(), 3u);
    EXPECT_TRUE(Lines().Contains("Sec update VidPtl failed. SwhvChanNo 65537, VidPtl 2."));
    EXPECT_EQ(Chan(1)->stSndAttrib.udwProtocol, 2u);

    // 0x8010: only Param2 0 marks a queue as bare mouse data; a destroyed binding unmarks it.
    Send(TASKIDX_VCTL, SWITCH_MSG_SET_IS_RTP_DATA, 0u, 0x6200u, 0u);
    Send(TASKIDX_VCTL, SWITCH_MSG_SET_IS_RTP_DATA, 0u, 0x6200u, 0u);
    Send(TASKIDX_VCTL, SWITCH_MSG_SET_IS_RTP_DATA, 0u, 0x6005u, 1u);
    SwhvBarrier();
    EXPECT_TRUE(SwhvIsMouseNoRtpQue(0x6200u));
    EXPECT_FALSE(SwhvIsMouseNoRtpQue(0x6005u));
    EXPECT_EQ(Lines().Count("insert mouseNoRtpDataTable queHandle[25088]"), 1u);
    DelRoute(200, 1, 1);
    SwhvBarrier();
    EXPECT_FALSE(SwhvIsMouseNoRtpQue(0x6200u));
    EXPECT_TRUE(Lines().Contains("remove queHandle[25088] from mouseNoRtpDataTable"));
}

// ---- Encoded packets into the share queues ---------------------------------------------------

std::string ShmPrefix()
{
    return "swt" + std::to_string(getpid());
}

// A share queue as the engine makes it, attached by the engine and the video service.
uint32_t MakeQueue(uint32_t sizeClass, uint32_t count)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = sizeClass;
    desc.count = count;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

std::vector<std::vector<uint8_t>> Drain(uint32_t id)
{
    std::vector<std::vector<uint8_t>> out;
    QueueBuffer *bufs[16];
    uint32_t n;
    while ((n = OsShmAdvancedReadBulkQueue(id, 0u, bufs, 16)) > 0u) {
        for (uint32_t i = 0; i < n; ++i) {
            out.emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
            EXPECT_EQ(OsShmAdvancedMemFreeBuffer(bufs[i]), 0);
        }
    }
    return out;
}

// An RTP packet as the packer writes it: the frame sequence little-endian in bytes 8..11.
std::vector<uint8_t> RtpPacket(uint16_t seq, uint32_t frame, uint32_t length)
{
    std::vector<uint8_t> p(length);
    for (uint32_t i = 0; i < length; ++i) {
        p[i] = static_cast<uint8_t>(i * 7u + seq);
    }
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    std::memcpy(&p[8], &frame, sizeof frame);
    return p;
}

// What VLCM does with a packet of the stream: a buffer through the switch's registered allocate
// function, the packet and its send trailer copied in, 0x8000 with the buffer and the length.
void SendAsVlcm(uint32_t index, uint16_t sub, const std::vector<uint8_t> &packet, uint32_t frame)
{
    const uint32_t total = static_cast<uint32_t>(packet.size()) + 16u;
    void *b = SwhGetV2SAllocEmptyVideoBufFunc(index)(static_cast<int32_t>(total));
    ASSERT_NE(b, nullptr);
    std::memcpy(b, packet.data(), packet.size());
    const uint32_t trailer[4] = {index, 0u, 0xFFFFFFFFu, frame};
    std::memcpy(static_cast<uint8_t *>(b) + packet.size(), trailer, sizeof trailer);
    Send(TASKIDX_VLCM, SWITCH_MSG_H323_PACKET_REPORT, sub, reinterpret_cast<uintptr_t>(b), total);
}

class SwhvPacketTest : public SwhvTaskTest {
protected:
    void SetUp() override
    {
        SwhvTaskTest::SetUp();
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
        ASSERT_NE(OsShmAdvancedQueueServerInit(ShmPrefix().c_str()), nullptr);
        queue_ = MakeQueue(1, 64);  // 2560-byte buffers
        AddRoute(Route(0, 0, 255, 96, 1, 1280, 0), 96);
        AddRoute(Route(1, 0, 255, 96, 1, 1280, queue_), 96);
        SwitchVideo(96, 0, 96, 1);
        SwhvBarrier();
        data_ = SWHV_GetV2SDataChanInfoByChanNO(0);
        ASSERT_NE(RingCapacity(data_->stEmptyQueInfo), 0u);
    }
    void TearDown() override
    {
        // Every buffer of the stream's allotment is back in its empty queue.
        auto *ring = reinterpret_cast<BiDirQueue *>(data_->stEmptyQueInfo.QueHandle);
        EXPECT_EQ(static_cast<uint32_t>(ring->count), ring->capacity);
        EXPECT_EQ(data_->stEmptyQueInfo.udwQueueBalance, 0u);
        SwhvTaskTest::TearDown();
        (void)Drain(queue_);
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
    }
    uint32_t queue_ = 0;
    SWHV_V2S_DATA_CHAN_S *data_ = nullptr;
};

// The 0x8000 handler: sub ids around the local streams, lengths around 2048 (trailer
// included); a refused packet's buffer goes back through its channel or to the pool.
TEST_F(SwhvPacketTest, EncodedPacketHandlerTable)
{
    struct Row {
        uint16_t sub;
        uint32_t total;  // with the trailer
        bool fromPool;   // the buffer names no channel of its own
        bool sent;
        const char *line;
    };
    const Row rows[] = {
        {0x5FFF, 1016, true, false, "ChnNo[95] is too small."},
        {0x6000, 1016, false, true, nullptr},
        {0x6000, 2047, false, true, nullptr},
        {0x6000, 2048, false, false, "ChnNo[96]: packet length[2048] is too long."},
        {0x6BFF, 100, true, false, "PrcoMsgFromVid, vid channel[11] not create!"},
        {0x6C00, 100, true, false, "ChnNo[108] is too big."},
    };
    const SwhvHandle pool = SwhGetVidToSwhBufPoolHandle();
    const uint32_t poolFree = FreeInPool(pool);
    std::vector<std::vector<uint8_t>> sent;
    uint16_t seq = 100;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sub);
        Lines().Clear();
        const std::vector<uint8_t> p = RtpPacket(seq++, 7u, r.total - 16u);
        if (r.fromPool) {
            void *b = SwhGetEmptyBufFromBufPool(pool);
            ASSERT_NE(b, nullptr);
            std::memcpy(b, p.data(), p.size());
            Send(TASKIDX_VLCM, SWITCH_MSG_H323_PACKET_REPORT, r.sub, reinterpret_cast<uintptr_t>(b), r.total);
        } else {
            SendAsVlcm(0, r.sub, p, 7u);
        }
        SwhvBarrier();
        if (r.sent) {
            sent.push_back(p);
        } else {
            EXPECT_TRUE(Lines().Contains(r.line));
        }
        EXPECT_EQ(FreeInPool(pool), poolFree);
    }
    EXPECT_EQ(Drain(queue_), sent);
    // The null buffer: refused, nothing to give back.
    Lines().Clear();
    Send(TASKIDX_VLCM, SWITCH_MSG_H323_PACKET_REPORT, 0x6000u, 0u, 100u);
    SwhvBarrier();
    EXPECT_TRUE(Lines().Contains("ChnNo[96]: Param 1 is null."));
}

// MJPEG frames: index 0..11, lengths below 345856; the type-8 buffer always goes back.
TEST_F(SwhvPacketTest, MjpegFrameTable)
{
    struct Row {
        uint16_t index;
        uint32_t length;
        const char *line;
    };
    const Row rows[] = {
        {0, 345855, "recv mjpet stream, stmNo=96"},
        {0, 345856, "stmNo[96]:Package length[345856] is too big."},
        {12, 100, "stmNo[108] is too big."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        Lines().Clear();
        void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QWEB, 345856u, __func__, __LINE__);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VCODEC, SWHV_MSG_MJPEG_STREAM, r.index, reinterpret_cast<uintptr_t>(b), r.length,
             JBXV_BUFFER_QWEB);
        SwhvBarrier();
        EXPECT_TRUE(Lines().Contains(r.line));
    }
}

// The main road: packets with their trailers from the encoder side's buffers into the switch,
// read by a second process playing the engine: byte for byte without the trailer, the frame
// sequence in bytes 8..11, the allotment balanced afterwards.
TEST_F(SwhvPacketTest, PacketsReachTheEngineProcess)
{
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t i = 0; i < 200u; ++i) {
        packets.push_back(RtpPacket(static_cast<uint16_t>(65500u + i), i / 4u, 12u + (i * 37u) % 1400u));
    }
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFd[0]);
        size_t got = 0;
        while (got < packets.size()) {
            QueueBuffer *bufs[16];
            const uint32_t n = OsShmAdvancedReadBulkQueue(queue_, 1u, bufs, 16);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t len = bufs[i]->len;
                if (write(pipeFd[1], &len, sizeof len) != static_cast<ssize_t>(sizeof len) ||
                    write(pipeFd[1], bufs[i]->data, len) != static_cast<ssize_t>(len)) {
                    _exit(2);
                }
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
                ++got;
            }
        }
        _exit(0);
    }
    close(pipeFd[1]);
    std::string bytes;
    size_t want = 0;
    for (const auto &p : packets) {
        want += sizeof(uint32_t) + p.size();
    }
    bool timedOut = false;
    size_t next = 0;
    size_t whole = 0;    // packets the reader has sent back whole
    size_t parsed = 0;   // bytes of them
    while (bytes.size() < want) {
        while (parsed + 4u <= bytes.size()) {
            uint32_t len = 0;
            std::memcpy(&len, bytes.data() + parsed, sizeof len);
            if (parsed + 4u + len > bytes.size()) {
                break;
            }
            parsed += 4u + len;
            ++whole;
        }
        // At most 16 packets ahead of the reader: the switch's allotment and the queue hold more.
        while (next < packets.size() && next < whole + 16u) {
            SendAsVlcm(0, 0x6000u, packets[next], static_cast<uint32_t>(next / 4u));
            ++next;
        }
        pollfd p{pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) {
            timedOut = true;
            break;
        }
        char chunk[4096];
        const ssize_t n = read(pipeFd[0], chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SwhvBarrier();
    size_t at = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_LE(at + 4u, bytes.size());
        uint32_t len = 0;
        std::memcpy(&len, bytes.data() + at, sizeof len);
        at += sizeof len;
        ASSERT_EQ(len, packets[i].size()) << i;
        EXPECT_EQ(std::memcmp(bytes.data() + at, packets[i].data(), len), 0) << i;
        uint32_t frame = 0;
        std::memcpy(&frame, bytes.data() + at + 8, sizeof frame);
        EXPECT_EQ(frame, i / 4u) << i;
        at += len;
    }
}


// ---- The receive road ------------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// An RTP packet: header (with `cc` contributing sources), an optional extension of `extWords`
// words whose bytes count up from 0xE0, then the payload.
Bytes Rtp(uint16_t seq, uint32_t cc, int extWords, const Bytes &payload, bool marker = false)
{
    Bytes p = {static_cast<uint8_t>(0x80u | cc | (extWords >= 0 ? 0x10u : 0u)),
               static_cast<uint8_t>(96u | (marker ? 0x80u : 0u)),
               static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq),
               1, 2, 3, 4, 0xA1, 0xA2, 0xA3, 0xA4};
    for (uint32_t i = 0; i < 4u * cc; ++i) {
        p.push_back(static_cast<uint8_t>(0xC0u + i));
    }
    if (extWords >= 0) {
        p.insert(p.end(), {0xBE, 0xDE, 0, static_cast<uint8_t>(extWords)});
        for (int i = 0; i < 4 * extWords; ++i) {
            p.push_back(static_cast<uint8_t>(0xE0 + i));
        }
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes Payload(uint32_t n, uint8_t first)
{
    Bytes b(n);
    for (uint32_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(first + i);
    }
    return b;
}

// Writes the packets into a share queue from a second process, as the engine does.
void WriteAsEngine(uint32_t queue, const std::vector<Bytes> &packets)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const Bytes &p : packets) {
            QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0u);
            if (b == nullptr || b->size < p.size()) {
                _exit(2);
            }
            std::memcpy(b->data, p.data(), p.size());
            b->len = static_cast<uint32_t>(p.size());
            if (OsShmAdvancedWriteBulkQueue(queue, &b, 1u) != 0) {
                _exit(3);
            }
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void TickPoll()
{
    const uint32_t before = g_polls.load();
    const uint32_t ticks = 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t i = 0; i < ticks; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_polls.load() != before; }, 30000));
    SwhvBarrier();
}

class SwhvRecvTest : public SwhvTaskTest {
protected:
    void SetUp() override
    {
        SwhvTaskTest::SetUp();
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
        ASSERT_NE(OsShmAdvancedQueueServerInit(ShmPrefix().c_str()), nullptr);
        queue_ = MakeQueue(1, 64);
        AddRoute(Route(1, 0, 5, 255, 0, 1280, queue_), 5);
        SwhvBarrier();
        ch_ = Chan(static_cast<uint32_t>(SWHV_GetRemChanNoByStreamNo(5)));
    }
    void TearDown() override
    {
        // Every share buffer was released within its poll.
        EXPECT_TRUE(Drain(queue_).empty());
        SwhvTaskTest::TearDown();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
    }
    std::vector<Bytes> Received(size_t n)
    {
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VRMS).WaitCount(n)) {
            EXPECT_EQ(g.msg.usMsgID, 0x203Eu);
            EXPECT_EQ(g.msg.usSubMsgID, 5u);
            EXPECT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_SWHV));
            EXPECT_EQ(g.bufType, static_cast<uint32_t>(JBXV_BUFFER_QSDE));
            out.push_back(g.data);
        }
        return out;
    }
    uint32_t queue_ = 0;
    SWHV_CHAN_INFO_S *ch_ = nullptr;
};

// The header extension (short and long form, covering the whole packet, after two contributing
// sources) and the padding come off; the frame sequence of the long form lands in bytes 8..11;
// packets below 12 bytes, bad padding and padding alone reach nobody.
TEST_F(SwhvRecvTest, ExtensionAndPaddingTable)
{
    struct Row {
        const char *name;
        Bytes in;
        bool delivered;
        Bytes out;
    };
    std::vector<Row> rows;
    uint16_t seq = 1;
    {
        Bytes in = Rtp(seq++, 0, -1, Payload(200, 1), true);
        rows.push_back({"plain", in, true, in});
    }
    {
        // Short form: one word; bytes 30..31 are payload, taken as the frame sequence anyway.
        Bytes in = Rtp(seq++, 0, 1, Payload(80, 0x10));
        Bytes out(in.begin(), in.begin() + 12);
        out[0] &= 0xEF;
        out[8] = in[31];
        out[9] = in[30];
        out[10] = out[11] = 0;
        out.insert(out.end(), in.begin() + 20, in.end());
        rows.push_back({"short extension", in, true, out});
    }
    {
        // Long form: four words, the frame sequence 0xEEEF big-endian in bytes 30..31.
        Bytes in = Rtp(seq++, 0, 4, Payload(100, 0x20));
        Bytes out(in.begin(), in.begin() + 12);
        out[0] &= 0xEF;
        out[8] = 0xEF;
        out[9] = 0xEE;
        out[10] = out[11] = 0;
        out.insert(out.end(), in.begin() + 32, in.end());
        rows.push_back({"long extension", in, true, out});
    }
    rows.push_back({"extension covering the packet", Rtp(seq++, 0, 4, {}), true, {}});
    {
        // Two contributing sources: the extension follows them and they stay in the header.
        Bytes in = Rtp(seq++, 2, 4, Payload(50, 0x30));
        Bytes out(in.begin(), in.begin() + 20);
        out[0] &= 0xEF;
        out[8] = in[39];
        out[9] = in[38];
        out[10] = out[11] = 0;
        out.insert(out.end(), in.begin() + 40, in.end());
        rows.push_back({"two sources and an extension", in, true, out});
    }
    {
        Bytes in = Rtp(seq++, 0, -1, Payload(60, 0x40));
        in[0] |= 0x20;
        in.insert(in.end(), {0, 0, 0, 4});
        Bytes out(in.begin(), in.end() - 4);
        out[0] &= 0xDF;
        rows.push_back({"padded", in, true, out});
    }
    {
        Bytes in = Rtp(seq++, 0, 1, Payload(40, 0x50));
        in[0] |= 0x20;
        in.insert(in.end(), {0, 0, 3});
        Bytes out(in.begin(), in.begin() + 12);
        out[0] &= 0xCF;
        out[8] = in[31];
        out[9] = in[30];
        out[10] = out[11] = 0;
        out.insert(out.end(), in.begin() + 20, in.end() - 3);
        rows.push_back({"extension and padding", in, true, out});
    }
    {
        Bytes in = Rtp(seq++, 0, -1, {0, 0, 0, 0, 0, 0, 0, 8});
        in[0] |= 0x20;
        rows.push_back({"padding alone", in, false, {}});
    }
    {
        Bytes in = Rtp(seq++, 0, -1, Payload(10, 0x60));
        in[0] |= 0x20;
        in.back() = 0;
        rows.push_back({"padding count 0", in, false, {}});
    }
    {
        Bytes in = Rtp(seq++, 0, -1, Payload(10, 0x60));
        in[0] |= 0x20;
        in.back() = 11;
        rows.push_back({"padding past the payload", in, false, {}});
    }
    rows.push_back({"below 12 bytes", Bytes{0x80, 96, 0, 99, 1, 2, 3, 4}, false, {}});
    rows.push_back({"extension header cut", Bytes{0x90, 96, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0xBE, 0xDE}, false, {}});
    std::vector<Bytes> in;
    std::vector<Bytes> want;
    for (const Row &r : rows) {
        in.push_back(r.in);
        if (r.delivered) {
            want.push_back(r.out);
        }
    }
    WriteAsEngine(queue_, in);
    TickPoll();
    const std::vector<Bytes> got = Received(want.size());
    ASSERT_EQ(got.size(), want.size());
    size_t k = 0;
    for (const Row &r : rows) {
        if (r.delivered) {
            EXPECT_EQ(got[k], r.out) << r.name;
            ++k;
        }
    }
    EXPECT_TRUE(Lines().Contains("fatal error, rtp buf is nullptr or len[8] error, chanNO: 0."));
    EXPECT_EQ(ch_->udwRcvFirstPkt, 1u);
    EXPECT_EQ(ch_->udwRcvFirstFrame, 1u);
    EXPECT_EQ(SwhvLoad(ch_->stStat.udwPacketsPolled), rows.size());
}

// Sequence breaks are counted except after 65535 -> 0 and for the packet after a last 0.
TEST_F(SwhvRecvTest, SequenceBreaks)
{
    struct Row {
        std::vector<uint16_t> seqs;
        uint32_t breaks;
    };
    const Row rows[] = {
        {{10, 11, 12}, 0},
        {{14}, 1},
        {{65534, 65535, 0, 1}, 1},  // 14 -> 65534 breaks; the wrap does not
        {{5}, 1},
        {{0, 7}, 1},  // after a last 0 nothing is judged
    };
    // The record keeps the last number of the channel's earlier stream: start from none.
    ch_->udwLastRcvSeq = 0;
    uint32_t total = SwhvLoad(ch_->stStat.udwDisconRtpSeqNum);
    for (const Row &r : rows) {
        std::vector<Bytes> in;
        for (uint16_t s : r.seqs) {
            in.push_back(Rtp(s, 0, -1, Payload(20, 1)));
        }
        WriteAsEngine(queue_, in);
        TickPoll();
        total += r.breaks;
        EXPECT_EQ(SwhvLoad(ch_->stStat.udwDisconRtpSeqNum), total) << r.seqs.front();
        EXPECT_EQ(ch_->udwLastRcvSeq, r.seqs.back());
    }
    EXPECT_EQ(Received(11u).size(), 11u);
}

// A share queue written through this process's queue layer (the engine beside the switch) has
// its writer heard: each write brings a poll at once, and the 10 ms timer, armed while the queue
// had not been heard written, sleeps from the tick after the first write; a still stream then
// costs the switch and the timer nothing. A queue opened again is polled until it is heard again
// (its writer may be another process's, as WriteAsEngine's is, which the timer serves).
TEST_F(SwhvRecvTest, AQueueWrittenInThisProcessBringsItsPollsAndTheTimerSleeps)
{
    const auto writeHere = [&](uint16_t seq) {
        const Bytes p = Rtp(seq, 0, -1, Payload(20, 1));
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue_, 0u);
        ASSERT_NE(b, nullptr);
        ASSERT_GE(b->size, p.size());
        std::memcpy(b->data, p.data(), p.size());
        b->len = static_cast<uint32_t>(p.size());
        ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue_, &b, 1u), 0);
    };
    ASSERT_TRUE(SwhvSeamPollTickArmed()) << "a queue not heard written yet is polled by the timer";
    writeHere(1);
    EXPECT_EQ(Received(1u).size(), 1u) << "the write brought its poll without a tick";
    TickAndDeliver();
    EXPECT_FALSE(SwhvSeamPollTickArmed());
    const uint32_t polls = g_polls.load();
    for (int n = 0; n < 5; ++n) {
        TickAndDeliver();
    }
    EXPECT_EQ(g_polls.load(), polls) << "the timer polled a queue whose writer is heard";
    writeHere(2);
    EXPECT_EQ(Received(2u).size(), 2u);
    SwhvBarrier();
    EXPECT_FALSE(SwhvSeamPollTickArmed());

    Send(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
    AddRoute(Route(1, 0, 5, 255, 0, 1280, queue_), 5);
    SwhvBarrier();
    EXPECT_TRUE(SwhvSeamPollTickArmed());
    WriteAsEngine(queue_, {Rtp(3, 0, -1, Payload(20, 1))});
    TickPoll();
    EXPECT_EQ(Received(3u).size(), 3u);
}

// Mouse channels: a queue marked as bare data passes on whole, an RTP one without its header
// (a packet below 40 bytes whole), to the mouse task as 0x2040.
TEST_F(SwhvRecvTest, MouseChannels)
{
    const uint32_t bare = MakeQueue(1, 16);
    const uint32_t rtp = MakeQueue(1, 16);
    AddRoute(Route(1, 1, 201, 255, 0, 8000, bare, 1, 0), 201);
    AddRoute(Route(1, 1, 202, 255, 0, 8000, rtp, 1, 0), 202);
    Send(TASKIDX_VCTL, SWITCH_MSG_SET_IS_RTP_DATA, 0u, bare, 0u);
    SwhvBarrier();
    Bytes data = Payload(48, 0x90);
    WriteAsEngine(bare, {data});
    const Bytes big = Rtp(3, 0, -1, Payload(48, 0x11));
    const Bytes small = Rtp(4, 0, -1, Payload(20, 0x22));
    WriteAsEngine(rtp, {big, small});
    TickPoll();
    const std::vector<Got> got = InboxOf(TASKIDX_VMOUSE).WaitCount(3);
    ASSERT_EQ(got.size(), 3u);
    std::map<uint32_t, std::vector<Bytes>> byStream;
    for (const Got &g : got) {
        EXPECT_EQ(g.msg.usMsgID, 0x2040u);
        EXPECT_EQ(g.bufType, static_cast<uint32_t>(JBXV_BUFFER_QMSG));
        byStream[g.msg.usSubMsgID].push_back(g.data);
    }
    EXPECT_EQ(byStream[201], (std::vector<Bytes>{data}));
    EXPECT_EQ(byStream[202], (std::vector<Bytes>{Payload(48, 0x11), small}));
    EXPECT_TRUE(Drain(bare).empty());
    EXPECT_TRUE(Drain(rtp).empty());
    EXPECT_TRUE(InboxOf(TASKIDX_VRMS).Items().empty());
}

// ---- Key frames ------------------------------------------------------------------------------

TEST(SwhvKeyFrame, Table)
{
    auto h264 = [](uint32_t cc, const Bytes &payload) { return Rtp(1, cc, -1, payload); };
    auto stap = [](const std::vector<Bytes> &units) {
        Bytes p = {24};
        for (const Bytes &u : units) {
            p.push_back(static_cast<uint8_t>(u.size() >> 8));
            p.push_back(static_cast<uint8_t>(u.size()));
            p.insert(p.end(), u.begin(), u.end());
        }
        return p;
    };
    struct Row {
        const char *name;
        Bytes packet;
        uint32_t protocol;
        uint32_t h263Plus;
        uint32_t want;
    };
    const Bytes sei = {6, 5, 1, 0x80};
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0x95};
    const Bytes pps = {0x68, 0xCE, 0x3C, 0x80};
    const Bytes idr = {0x65, 0x88, 0x84, 0x00};
    std::vector<Row> rows = {
        {"any packet without protocol", h264(0, idr), 0, 0, 1},
        {"H.264 SPS", h264(0, sps), 2, 0, 1},
        {"H.264 SPS after two sources", h264(2, sps), 2, 0, 1},
        {"H.264 IDR slice alone", h264(0, idr), 2, 0, 0},
        {"H.264 STAP-A with the SPS second", h264(0, stap({sei, sps, pps})), 2, 0, 1},
        {"H.264 STAP-A without SPS", h264(0, stap({sei, pps})), 2, 0, 0},
        {"H.264 FU-A of an SPS", h264(0, {0x7C, 0x87, 1, 2}), 2, 0, 1},
        {"H.264 FU-A of an IDR", h264(0, {0x7C, 0x85, 1, 2}), 2, 0, 0},
        {"H.264 PACSI with I", h264(0, {0x7E, 0x40, 0, 0}), 2, 0, 1},
        {"H.264 PACSI without I", h264(0, {0x7E, 0x00, 0, 0}), 2, 0, 0},
        {"H.264 FU-A cut after its indicator", h264(0, {0x7C}), 2, 0, 0},
        {"H.264 STAP-A size pointing past the end", h264(0, {24, 0x7F, 0xFF, 0x06, 1, 2}), 2, 0, 0},
        {"H.265 VPS", h264(0, {0x40, 0x01, 0x0C}), 3, 0, 1},
        {"H.265 AP with the VPS first", h264(0, {0x60, 0x01, 0x00, 0x03, 0x40, 0x01, 0x0C}), 3, 0, 1},
        {"H.265 AP cut before its first unit", h264(0, {0x60, 0x01, 0x00}), 3, 0, 0},
        {"H.265 IDR without VPS", h264(0, {0x26, 0x01, 0xAF}), 3, 0, 0},
        {"H.263 mode A, I picture", h264(0, {0x00, 0x00, 0, 0}), 1, 0, 1},
        {"H.263 mode A, P picture", h264(0, {0x00, 0x10, 0, 0}), 1, 0, 0},
        {"H.263 mode B, I picture", h264(0, {0x80, 0, 0, 0, 0x00, 0, 0, 0}), 1, 0, 1},
        {"H.263 mode B, P picture", h264(0, {0x80, 0, 0, 0, 0x80, 0, 0, 0}), 1, 0, 0},
        {"H.263 mode B cut", h264(0, {0x80, 0, 0}), 1, 0, 0},
        {"H.263 mode C", h264(0, {0xC0, 0x10}), 1, 0, 1},
        {"H.263+", h264(0, {0x00, 0x10}), 1, 1, 1},
        {"protocol 4", h264(0, sps), 4, 0, 0},
        {"header only", Rtp(1, 0, -1, {}), 2, 0, 0},
        {"sources past the end", Bytes{0x8F, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x67}, 2, 0, 0},
    };
    Bytes big = h264(0, sps);
    big.resize(2048, 0);
    rows.push_back({"2048 bytes", big, 2, 0, 1});
    Bytes tooBig = big;
    tooBig.push_back(0);
    rows.push_back({"2049 bytes", tooBig, 2, 0, 0});
    for (Row &r : rows) {
        // Each packet in a buffer of exactly its size: a read past it is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[r.packet.size()]);
        std::memcpy(copy.get(), r.packet.data(), r.packet.size());
        EXPECT_EQ(SWHV_IsPacketIFrame(copy.get(), static_cast<uint32_t>(r.packet.size()), r.protocol, r.h263Plus),
                  r.want)
            << r.name;
    }
    EXPECT_EQ(SWHV_IsPacketIFrame(nullptr, 20, 2, 0), 0u);
    EXPECT_EQ(SWHV_IsPacketIFrame(big.data(), 0, 2, 0), 0u);
}

}  // namespace
}  // namespace swhv_task_test
