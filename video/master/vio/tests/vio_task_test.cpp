// The real task VIO booted in the test program's process "VIDEO" beside a test task in the
// place of main control (VCTL), the logic behind it recorded by a double, the timer ticked by
// hand: its start, its handler table over the real bus, and what happens to the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "timer_seam.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vio_internal.h"
#include "vio_input_engine.h"
#include "vio_logic_enable.h"
#include "vio_debug.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_overlay.h"
#include "vio_output_engine.h"
#include "vio_seam.h"
#include "vio_ports.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_timer.h"

namespace {

using video_master_test::Lines;

struct Call {
    std::string name;
    uintptr_t a, b, c, d;
};

std::mutex g_lock;
std::condition_variable g_cond;
std::vector<Call> g_calls;
std::map<std::string, int32_t> g_results;
std::vector<JBXV_S_MESSAGE> g_vctl;
std::atomic<bool> g_semFreeInCall{false};

int32_t Named(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_calls.push_back({name, a, b, c, d});
    g_cond.notify_all();
    auto it = g_results.find(name);
    return it != g_results.end() ? it->second : 0;
}

std::vector<Call> CallsOf(const std::string &name)
{
    std::lock_guard<std::mutex> l(g_lock);
    std::vector<Call> out;
    for (const Call &c : g_calls) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> Names()
{
    std::lock_guard<std::mutex> l(g_lock);
    std::vector<std::string> out;
    for (const Call &c : g_calls) {
        if (c.name != "VIO_TestDotAdd") {
            out.push_back(c.name);
        }
    }
    return out;
}

// Main control's remote pointer streams (201..204) and the decoder streams bound to its inputs.
struct MouseEntry {
    uint8_t shared, used;
    uint32_t dec;
};
MouseEntry g_mouse[4] = {{1u, 1u, 7u}, {0u, 1u, 9u}, {0u, 0u, 7u}, {0u, 1u, 11u}};
std::map<uint32_t, uint32_t> g_bound = {{55u, 7u}, {72u, 9u}};

uint32_t MouseRecv(uint32_t index, uint8_t *shared, uint8_t *used, uint32_t *dec)
{
    if (index >= 4u) {
        return 1u;
    }
    *shared = g_mouse[index].shared;
    *used = g_mouse[index].used;
    *dec = g_mouse[index].dec;
    return 0u;
}

uint32_t InPortBinding(uint32_t inEngNo, uint32_t *port, uint32_t *dec)
{
    auto it = g_bound.find(inEngNo);
    *port = inEngNo;
    *dec = it != g_bound.end() ? it->second : 255u;
    return 0u;
}

struct LoopFmt {
    uint32_t stm, w, h;
};
std::vector<LoopFmt> g_loopFmt;
std::atomic<uint32_t> g_svc{0u};
std::atomic<uint32_t> g_loopFmtResult{0u};

uint32_t IsSvc()
{
    return g_svc.load();
}

uint32_t DealLoopFmt(uint32_t stm, uint32_t w, uint32_t h)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_loopFmt.push_back({stm, w, h});
    return g_loopFmtResult.load();
}

int VctlHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m{};
    if (ParseSimpleMsg(msg, &m) == 0) {
        std::lock_guard<std::mutex> l(g_lock);
        g_vctl.push_back(m);
        g_cond.notify_all();
    }
    return 0;
}

int VioHandler(TagMsgBlock *msg)
{
    return VIO_MsgHandler(msg);
}

int LoopEntry(OsTaskInfo *self)
{
    (void)OsMsgTaskRoutineByName(self->name);
    return 0;
}

int VioEntry(OsTaskInfo *)
{
    return VIO_m_TaskMain();
}

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

OsTaskInfo g_tasks[2] = {
    {"VCTL", 0, 0, 1024, VctlHandler, LoopEntry},
    {"VIO", 0, 0, 1024, VioHandler, VioEntry},
};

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
        // No tick may post into the bus while the program's statics go away.
        VyraVideoVioDeleteVioTimer();
        vyra_timer::ManagerSetManualTickForTest(false);
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        if (g_run.joinable()) {
            g_run.join();
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

int Send(uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, uint32_t sender = TASKIDX_VSPC)
{
    const TagJbxvSmsg req{0u, 24u, id, sub, p1, p2};
    return JBXV_SendMsgInSameCpu(sender, TASKIDX_VIO, &req);
}

// Task VIO handles in order: once its pass-through of this marker reached VCTL, all before is done.
void Barrier()
{
    static std::atomic<uintptr_t> seq{0x10000u};
    const uintptr_t mine = ++seq;
    ASSERT_EQ(Send(VIO_E_MSG_DELETE_ENCODER, 0u, mine, 0u), 0);
    std::unique_lock<std::mutex> l(g_lock);
    ASSERT_TRUE(g_cond.wait_for(l, std::chrono::seconds(20), [&] {
        for (const JBXV_S_MESSAGE &m : g_vctl) {
            if (m.usMsgID == 0x2023 && m.ulParam1 == mine) {
                return true;
            }
        }
        return false;
    }));
}

void *HeapBlock(uint32_t size)
{
    void *b = VIO_McMntMemAllocMem(__FILE__, __LINE__, size, 0u);
    std::memset(b, 0x5a, size);
    return b;
}

uint32_t Pool1Free()
{
    return QueueTable()[JBXV_BUFFER_QMSG].CurCount;
}

class VioTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            video_master_test::CaptureLines();
            ResetBufferQueues();
            JbxvQueueTbl *tbl = QueueTable();
            tbl[JBXV_BUFFER_QMSG].needInit = 1u;
            tbl[JBXV_BUFFER_QMSG].QLength = 8u;
            tbl[JBXV_BUFFER_QMSG].BufSize = 128u;
            ASSERT_EQ(JBXV_CreateQueue(), 0);
            JBXV_InitMcSemaphore();
            VideoVioSeamLogic().named = Named;
            VideoVioSeamPorts().decPause = [](uint32_t stm) {
                return static_cast<uint32_t>(Named("JBX_V_Decoder_Pause", stm, 0u, 0u, 0u));
            };
            VideoVioSeamTable().mcMouseRecvStream = MouseRecv;
            VideoVioSeamTable().mcInPortBinding = InPortBinding;
            VideoConfSeamNeighbours().isSvcConf = IsSvc;
            VideoConfSeamNeighbours().mcDealDecReportLoopFmt = DealLoopFmt;
            // No camera is ever set up here: main control's wait for them passes at once.
            JbxvMcSeamSetCameraSleep([](uint32_t) {});
            // The service's timers count in 10 ms ticks of the manager.
            ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
            ASSERT_EQ(VyraVideoInitTimer(), 0);
            vyra_timer::ManagerSetManualTickForTest(true);
            JbxvSetMsgQueInitOk();
            ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
            g_started = true;
            g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
            g_run = std::thread([] { (void)OsTaskRun("VIDEO", g_tasks, 2); });
            // Task VIO serves its queue once it is up: the first pass-through is the sign.
            bool up = false;
            for (int i = 0; i < 20000 && !up; ++i) {
                if (Send(VIO_E_MSG_DELETE_ENCODER, 0u, 1u, 0u) == 0) {
                    std::unique_lock<std::mutex> l(g_lock);
                    up = g_cond.wait_for(l, std::chrono::milliseconds(5), [] { return !g_vctl.empty(); });
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ASSERT_TRUE(up);
            bootLines_ = new std::vector<std::string>();
            for (const char *l : {"----------VIO_m_TaskMain Start------------",
                                  "----------After VioLogicCtrlInit Init------------", "VIO INIT START",
                                  "----------After VIO_InEngCtrlInit------------",
                                  "----------After VIO_OutEngCtrlInit------------", "Startup record start timer! (Time=10 ms",
                                  "----------VIO Init OK------------", "local cpuid = "}) {
                if (Lines().Contains(l)) {
                    bootLines_->push_back(l);
                }
            }
            bootNames_ = new std::vector<std::string>(Names());
        });
    }
    void SetUp() override
    {
        Barrier();
        video_master_test::CaptureLines();
        std::lock_guard<std::mutex> l(g_lock);
        g_calls.clear();
        g_results.clear();
        VioMainSeamReset();
    }
    void TearDown() override { video_master_test::StopCapture(); }

    static std::vector<std::string> *bootLines_;
    static std::vector<std::string> *bootNames_;
};
std::vector<std::string> *VioTaskTest::bootLines_ = nullptr;
std::vector<std::string> *VioTaskTest::bootNames_ = nullptr;

TEST_F(VioTaskTest, StartsInOrderAndReportsReady)
{
    ASSERT_NE(bootLines_, nullptr);
    EXPECT_EQ(bootLines_->size(), 8u);
    // The input engines start unbound.
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(0u), 100u);
    // The output engines are numbered by the start.
    tagVIO_S_OUT_ENG_INFO e{};
    ASSERT_EQ(VIO_OutEngCtrlGetEngineInfo(64u, &e), 0);
    EXPECT_EQ(e.OutEngNum, 64u);
    EXPECT_EQ(g_stVioState.InitState, 1u);
    EXPECT_TRUE(VioMainHasLogicTimer());
    EXPECT_EQ(JBXV_MC_GetMsgFxnFeedbackVIO(), &VIO_JBXV_CallBack);
}

TEST_F(VioTaskTest, AFailingStartStepEndsTheTaskWithoutTimerLoopOrReadyReport)
{
    for (const char *step : {"VIO_InEngCtrlInit", "VIO_OutEngCtrlInit"}) {
        SCOPED_TRACE(step);
        Lines().Clear();
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_calls.clear();
            g_results.clear();
        }
        if (std::string(step) == "VIO_OutEngCtrlInit") {
            VioOutEngSeamFailNextInit();
        } else {
            VioInEngSeamFailNextInit();
        }
        // The running task's timer stays; a second start must not add one.
        std::thread again([] { EXPECT_EQ(VIO_m_TaskMain(), 0); });
        again.join();
        EXPECT_TRUE(Lines().Contains("VIO init fail."));
        EXPECT_FALSE(Lines().Contains("Startup record start timer!"));
        EXPECT_FALSE(Lines().Contains("----------VIO Init OK------------"));
        EXPECT_FALSE(Lines().Contains("local cpuid = "));
        EXPECT_FALSE(Lines().Contains("Notify exit VIO task!"));
        EXPECT_TRUE(Lines().Contains("Sem init fail."));
        EXPECT_EQ(Lines().Contains("----------After VIO_InEngCtrlInit------------"),
                  std::string(step) == "VIO_OutEngCtrlInit");
    }
    EXPECT_TRUE(Lines().Contains("Output engine init fail."));
}

TEST_F(VioTaskTest, LogicTimerTicksTenTimesASecond)
{
    const uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    ASSERT_GT(period, 0u);
    Barrier();
    // Work for the timer: the count is needed for longer than this second.
    VioLogicCtrlNeedCountFor(VIO_LogicCtrlGetTimeoutCount(), 100u);
    const uint32_t before = VIO_LogicCtrlGetTimeoutCount();
    const uint32_t dots69 = VioDotCount(69u);
    for (uint32_t ms = 0; ms < 1000u; ms += period) {
        vyra_timer::ManagerTickOnce();
    }
    // Expired timers post from the manager's worker: wait for the tenth tick to be counted.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return VIO_LogicCtrlGetTimeoutCount() - before >= 10u; }, 20000));
    Barrier();
    const uint32_t ticks = VIO_LogicCtrlGetTimeoutCount() - before;
    EXPECT_GE(ticks, 10u);
    EXPECT_LE(ticks, 11u);
    EXPECT_EQ(VioDotCount(69u) - dots69, ticks) << "every tick also runs the countdown";
}

// A second of the timer manager's periods.
void TickOneSecond()
{
    const uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    ASSERT_GT(period, 0u);
    for (uint32_t ms = 0; ms < 1000u; ms += period) {
        vyra_timer::ManagerTickOnce();
    }
}

// While the logic timer is armed: one 100 ms period of the manager at a time, each waited for
// until its tick has reached VIO, so that no tick is still on its way once the timer sleeps.
// The ticks counted.
uint32_t TickUntilLogicTimerSleeps()
{
    const uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    EXPECT_GT(period, 0u);
    uint32_t ticks = 0u;
    for (int i = 0; i < 1000 && period > 0u && VioMainSeamLogicTimerArmed(); ++i) {
        const uint32_t before = VIO_LogicCtrlGetTimeoutCount();
        for (uint32_t ms = 0; ms < 100u; ms += period) {
            vyra_timer::ManagerTickOnce();
        }
        EXPECT_TRUE(vyra::test::WaitFor([&] { return VIO_LogicCtrlGetTimeoutCount() != before; }, 20000));
        Barrier();
        ticks += VIO_LogicCtrlGetTimeoutCount() - before;
    }
    return ticks;
}

TEST_F(VioTaskTest, LogicTimerSleepsWithoutWorkAndRunsWhileTheCountIsNeeded)
{
    // Whatever work earlier tests gave the timer runs out; its last tick puts it to sleep.
    (void)TickUntilLogicTimerSleeps();
    ASSERT_FALSE(VioMainSeamLogicTimerArmed());
    const uint32_t asleep = VIO_LogicCtrlGetTimeoutCount();
    TickOneSecond();
    Barrier();
    EXPECT_EQ(VIO_LogicCtrlGetTimeoutCount(), asleep) << "no tick reaches VIO without work";
    EXPECT_TRUE(VioMainHasLogicTimer());

    // A pointer binding's delay of three ticks: the timer runs until the count is past it.
    VioLogicCtrlNeedCountFor(asleep, 3u);
    EXPECT_TRUE(VioMainSeamLogicTimerArmed());
    EXPECT_EQ(TickUntilLogicTimerSleeps(), 4u);
    const uint32_t done = VIO_LogicCtrlGetTimeoutCount();
    TickOneSecond();
    Barrier();
    EXPECT_EQ(VIO_LogicCtrlGetTimeoutCount(), done);

    // A countdown to an enable is work as well: it runs down in its two ticks, then sleeps.
    VioLogicCtrlApplyDeferred();
    EXPECT_TRUE(VioMainSeamLogicTimerArmed());
    EXPECT_EQ(TickUntilLogicTimerSleeps(), 2u);
    uint32_t logicDo = 1u;
    (void)VioLogicSeamCountdown(&logicDo);
    EXPECT_EQ(logicDo, 0u);
    TickOneSecond();
    Barrier();
    EXPECT_EQ(VIO_LogicCtrlGetTimeoutCount(), done + 2u);
}

constexpr uintptr_t kSkip = ~uintptr_t{0};

struct Row {
    uint16_t id;
    uint16_t sub;
    uint32_t blockLen; // 0: Param1 is a plain value
    bool pool;
    uintptr_t p1;
    uint32_t p2;
    const char *logic;
    int blockArg;  // which argument of the logic call is the block (-1 none)
    uintptr_t args[2]; // the first plain arguments expected (after the block, if any)
};

TEST_F(VioTaskTest, EachMessageReachesItsHandlerAndItsRecordIsDisposedOf)
{
    // The encoder-start handle is the address of the encoder's stream-number word: no stream.
    // The encoder start carries the stream number itself; the codec's events an encoder handle
    // (the address of the word holding it).
    const uintptr_t noStreamNumber = 255u;
    static const uint32_t kNoStream = 255u;
    const uintptr_t noStream = reinterpret_cast<uintptr_t>(&kNoStream);
    const Row rows[] = {
        {0x4000, 7, 0, false, 0, 0, "", -1, {0, 0}},
        {0x4001, 8, 0, false, 0, 0, "", -1, {0, 0}},
        {0x4005, 9, 1552, false, 0, 1552, "", -1, {0, 0}},
        {0x4007, 3, 360, false, 0, 360, "", -1, {0, 0}},
        {0x4008, 2, 2972, false, 0, 2972, "", 1, {2, 0}},
        // Connect, disconnect and stream-input change of input 0 and stream 0: checked below.
        {0x4009, 0, 12, true, 0, 12, "", -1, {0, 0}},
        {0x400a, 0, 12, false, 0, 12, "", -1, {0, 0}},
        {0x400b, 0, 0, false, noStreamNumber, 0, "", -1, {0, 0}},
        {0x400c, 0, 0, false, 0, 0, "", -1, {0, 0}}, // pointers off: checked below
        {0x400d, 0, 12, false, 0, 12, "", -1, {0, 0}},
        {0x4010, 0, 32, false, 0, 32, "", -1, {0, 0}}, // a report without a decoder: refused
        {0x4011, 0, 0, false, 0x99, 5, "", -1, {0, 0}},  // an unknown decoder handle: refused
        {0x4002, 0, 0, false, 12, 0, "", -1, {0, 0}},
        {0x4003, 0, 0, false, 13, 0, "", -1, {0, 0}},
        {0x4004, 0, 0, false, 14, 0, "JBX_V_Decoder_Pause", -1, {14, 0}},
        // An encoder handle (the address of its stream word) of a stream that is not an encoder's.
        {0x4014, 0, 0, false, noStream, 0, "", -1, {0, 0}},
        {0x4015, 0, 0, false, noStream, 0, "", -1, {0, 0}},
        {0x4016, 0, 0, false, 0, 0, "", -1, {0, 0}}, // the UVC logic: its own test program
        {0x4017, 0, 0, false, 2, 0, "", -1, {0, 0}},
        {0x4018, 0, 112, false, 0, 112, "", -1, {0, 0}},
        {0x4019, 0, 112, false, 0, 112, "", -1, {0, 0}},
        {0x401a, 0, 0, false, 3, 0, "", -1, {0, 0}},
        {0x401b, 0, 0, false, 3, 0, "", -1, {0, 0}},
        {0x401c, 0, 0, false, 3, 0, "", -1, {0, 0}},
        {0x401d, 0, 0, false, 3, 0, "", -1, {0, 0}},
        {0x401e, 0, 512, false, 0, 512, "VIO_LogicCtrlSetDynamicWallpaper", 0, {0, 0}},
        {0x401f, 204, 64, true, 0, 64, "", -1, {0, 0}}, // an update for a stream without a decoder
        {0x4020, 0, 0, false, 1920, 1080, "", -1, {0, 0}}, // the shared screen's size: checked below
        {0x4021, 0, 0, false, 200, 1, "OS_SetMouseShowEnable", -1, {200, 1}},
        {0x4022, 0, 0, false, 200, 2, "OS_SetLocalMouseIndependent", -1, {200, 0}},
        {0x4023, 200, 8, false, 0, 8, "OS_SetLocalMouseParam", -1, {200, kSkip}},
        {0x4027, 0, 0, false, 201, 40, "", -1, {0, 0}}, // the marked layout sources: checked below
        {0x4028, 0, 0, false, 201, 52, "", -1, {0, 0}},
        {0x402a, 0, 0, false, 0, 0, "", -1, {0, 0}},
        {0x402c, 98, 72, true, 0, 72, "", -1, {0, 0}},
        {0x402f, 0, 0, false, 7, 0, "", -1, {0, 0}},
        {0x4036, 4, 0, false, 5, 6, "SetSlaveRealTimeCalibrateState", -1, {4, 5}},
    };
    const uint32_t updates = VioDotCount(177u);
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.id));
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_calls.clear();
        }
        const uint32_t poolBefore = Pool1Free();
        uintptr_t p1 = row.p1;
        if (row.blockLen != 0u) {
            void *b = row.pool ? JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, row.blockLen, "test", 1u)
                               : HeapBlock(row.blockLen);
            ASSERT_NE(b, nullptr);
            p1 = reinterpret_cast<uintptr_t>(b);
        }
        Lines().Clear();
        ASSERT_EQ(Send(row.id, row.sub, p1, row.p2), 0);
        Barrier();
        EXPECT_EQ(Pool1Free(), poolBefore); // pool rows gave their buffer back
        // The logic built behind a handler leaves its line.
        const std::map<uint16_t, const char *> built = {
            {0x400b, "vio set enc start fail, enchandle:255"}, {0x4011, "hDecHandle is not exist, failed!"},
            {0x4014, "strmNO[255] Delete enc, need to disconnect EncEngine"}, {0x4015, "Enc is updated"},
            {0x4008, "Vo[2] udwCapHandle[1515870810]."}};
        auto line = built.find(row.id);
        if (line != built.end()) {
            EXPECT_TRUE(Lines().Contains(line->second)) << line->second;
        }
        if (row.logic[0] == '\0') {
            continue;
        }
        const std::vector<Call> calls = CallsOf(row.logic);
        ASSERT_EQ(calls.size(), 1u);
        const uintptr_t got[4] = {calls[0].a, calls[0].b, calls[0].c, calls[0].d};
        size_t plain = 0u;
        for (int i = 0; i < 4 && plain < 2u; ++i) {
            if (i == row.blockArg) {
                EXPECT_EQ(got[i], p1) << "argument " << i;
            } else {
                if (row.args[plain] != kSkip) {
                    EXPECT_EQ(got[i], row.args[plain]) << "argument " << i;
                }
                ++plain;
            }
        }
    }
    EXPECT_EQ(VioDotCount(177u), updates + 1u) << "one pointer update taken";
    EXPECT_EQ(VioGetMouseStateFlag(), 0u);
    (void)VIO_MouseStateChanged(1u);
    // 0x4020 stored the shared screen's size in the pointer state.
    EXPECT_EQ(VioGetMouseInfo()->ScreenWidth, 1920u);
    EXPECT_EQ(VioGetMouseInfo()->ScreenHeight, 1080u);
}

TEST_F(VioTaskTest, SetVoParamOfPortZeroAlsoSetsTheDisplay)
{
    auto *vo = static_cast<VIO_S_VO_PORT_PARAM *>(HeapBlock(sizeof(VIO_S_VO_PORT_PARAM)));
    vo->udwWidth = 1920u;
    vo->udwHeight = 1080u;
    vo->ucFramerate = 60u;
    vo->ucFormat = 57u;
    vo->isMainOutPort = 0u;
    vo->bEnable = 0u;
    ASSERT_EQ(Send(0x4007, 0, reinterpret_cast<uintptr_t>(vo), 360u), 0);
    Barrier();
    // The logic took the parameters of output 0.
    EXPECT_EQ(g_stVioState.vo[0].FR, 60u);
    EXPECT_EQ(g_stVioState.vo[0].bEnable, 0u);
    const std::vector<Call> disp = CallsOf("OsVidSetDispParam");
    ASSERT_EQ(disp.size(), 1u);
    EXPECT_EQ(disp[0].a, 0u);
    EXPECT_EQ(disp[0].b, 1920u);
    EXPECT_EQ(disp[0].c, 1080u);
    EXPECT_EQ(disp[0].d, 60u);
}

TEST_F(VioTaskTest, UnknownIdsAreLoggedAndKeepTheirBlock)
{
    for (uint16_t id : {uint16_t{0x4006}, uint16_t{0x400e}, uint16_t{0x4037}}) {
        void *b = HeapBlock(16u);
        ASSERT_EQ(Send(id, 0, reinterpret_cast<uintptr_t>(b), 16u), 0);
        Barrier();
        EXPECT_TRUE(Lines().Contains("Recv Msg ERR! TaskID = 5,MsgID = " + std::to_string(id) + "."));
        // Still ours: a handler that had released it would make this a use after free.
        std::memset(b, 0, 16u);
        VIO_McMntMemFreeMem(__FILE__, __LINE__, b, 0u);
    }
}

TEST_F(VioTaskTest, MouseParameterOfTheWrongLengthIsReleasedAndNotApplied)
{
    ASSERT_EQ(Send(0x4023, 200, reinterpret_cast<uintptr_t>(HeapBlock(12u)), 12u), 0);
    Barrier();
    EXPECT_TRUE(CallsOf("OS_SetLocalMouseParam").empty());
    EXPECT_TRUE(Lines().Contains("param size[12] not equal to VyraVideoMouseParam!"));
}

TEST_F(VioTaskTest, LocalMouseQueueIsKeptWhileTheLocalMouseRuns)
{
    ASSERT_EQ(Send(0x4025, 0, 200u, 0u), 0);
    ASSERT_EQ(Send(0x402b, 0, 5u, 200u), 0);
    Barrier();
    EXPECT_EQ(CallsOf("OS_MouseStart").size(), 1u);
    EXPECT_TRUE(Lines().Contains("mouseStmNo[200] not stopped, queHandle[5]"));
    EXPECT_FALSE(Lines().Contains("VioDeleteMouseQueHandle ret[")) << "the queue is not detached";
    // Pointer updates are not applied while the local mouse runs, but their buffer goes back.
    const uint32_t poolBefore = Pool1Free();
    const uint32_t updates = VioDotCount(177u);
    ASSERT_EQ(Send(0x401f, 204, reinterpret_cast<uintptr_t>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, 64, "t", 1)), 64u),
              0);
    ASSERT_EQ(Send(0x4026, 0, 200u, 0u), 0);
    ASSERT_EQ(Send(0x402b, 0, 5u, 200u), 0);
    Barrier();
    EXPECT_EQ(Pool1Free(), poolBefore);
    EXPECT_EQ(VioDotCount(177u), updates) << "no pointer update taken";
    // Once stopped, the local stream's queue is detached (here no such queue exists: refused).
    EXPECT_TRUE(Lines().Contains("VioDeleteMouseQueHandle ret["));
    EXPECT_TRUE(Lines().Contains("mouseStmNo[200] queHandle[5]"));
}

TEST_F(VioTaskTest, VideoLinksRefreshOnTheThirdDifferingValue)
{
    for (uint16_t v : {uint16_t{5}, uint16_t{6}, uint16_t{6}}) {
        ASSERT_EQ(Send(0xa000, v, 0u, 0u), 0);
    }
    Barrier();
    // The refresh recomputes every engine and enables at once.
    const uint32_t recomputes = VioDotCount(30u);
    EXPECT_EQ(VioDotCount(53u), VioDotCount(54u));
    const uint32_t enables = VioDotCount(53u);
    ASSERT_EQ(Send(0xa000, 6, 0u, 0u), 0);
    Barrier();
    EXPECT_EQ(VioDotCount(30u) - recomputes, 1u);
    EXPECT_EQ(VioDotCount(53u) - enables, 1u);
    // 6 is stored now: equal values change nothing.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Send(0xa000, 6, 0u, 0u), 0);
    }
    Barrier();
    EXPECT_EQ(VioDotCount(30u) - recomputes, 1u);
    // "Execute" recomputes and enables at once as well.
    ASSERT_EQ(Send(0x402a, 0, 0u, 0u), 0);
    Barrier();
    EXPECT_EQ(VioDotCount(30u) - recomputes, 2u);
    EXPECT_EQ(VioDotCount(53u) - enables, 2u);
}

TEST_F(VioTaskTest, EncoderEventsRunUnderTheConferenceSemaphore)
{
    // The handles are addresses of encoder stream words; the decisions count dots 57 and 92.
    static const uint32_t kStreams[2] = {0x31u, 0x32u};
    const uint32_t deletes = VioDotCount(57u);
    const uint32_t updates = VioDotCount(92u);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    ASSERT_EQ(Send(0x4014, 0, reinterpret_cast<uintptr_t>(&kStreams[0]), 0u), 0);
    ASSERT_EQ(Send(0x4015, 0, reinterpret_cast<uintptr_t>(&kStreams[1]), 0u), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(VioDotCount(57u), deletes);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    Barrier();
    EXPECT_EQ(VioDotCount(57u), deletes + 1u);
    EXPECT_EQ(VioDotCount(92u), updates + 1u);
}

TEST_F(VioTaskTest, PassThroughToMainControl)
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_vctl.clear();
    }
    ASSERT_EQ(Send(0x402d, 97, 12u, 0u), 0);
    Barrier();
    std::lock_guard<std::mutex> l(g_lock);
    ASSERT_GE(g_vctl.size(), 2u);
    EXPECT_EQ(g_vctl[0].usMsgID, 0x2032);
    EXPECT_EQ(g_vctl[0].ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
    EXPECT_EQ(g_vctl[0].usSubMsgID, 97);
    EXPECT_EQ(g_vctl[0].ulParam1, 12u);
    EXPECT_EQ(g_vctl[1].usMsgID, 0x2023);
}

TEST_F(VioTaskTest, TargetFormatDecisionRunsOnTaskVio)
{
    // The request's first word is the stream; the capture handle the address of its input word.
    uint32_t word = 96u;
    static const uint32_t kInput = 3u;
    VIO_S_ENC_FORMAT_INFO fmt{1280, 720, 30, 96, 0, 8, 0, 0, 0, 0, 0, 96};
    const uint32_t decisions = VioDotCount(0u);
    // The media control's thread holds the conference semaphore while it reports.
    JBXV_sm_p(&m_stJbxvMcConfSem);
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&word), reinterpret_cast<uintptr_t>(&kInput), 700u, &fmt);
    word = 0u; // the caller's request is gone once the callback returned
    JBXV_sm_v(&m_stJbxvMcConfSem);
    Barrier();
    EXPECT_EQ(VioDotCount(0u), decisions + 1u);
    EXPECT_TRUE(Lines().Contains("set enc format subMsgId:0 Param2:48"));
    EXPECT_TRUE(Lines().Contains("EngNo[3] EncNo[96] stmNo["));
}

// Output 0 shows inputs 55 and 52 side by side while a test runs; its record comes back after.
class ShownInputs {
public:
    ShownInputs() : saved_(g_stVioState.vo[0])
    {
        tagVIO_S_VO_INFO &vo = g_stVioState.vo[0];
        vo.bEnable = 1u;
        vo.VoSrcInfo.SubPicNum = 2u;
        vo.VoSrcInfo.source[0].stBasePicInfo.CapHandle = 55u;
        vo.VoSrcInfo.source[1].stBasePicInfo.CapHandle = 52u;
        Clear();
    }
    ~ShownInputs() { g_stVioState.vo[0] = saved_; }
    void Clear()
    {
        for (uint32_t i = 0u; i < 2u; ++i) {
            g_stVioState.vo[0].VoSrcInfo.source[i].mouseIndepFlag = 0u;
            Image()->subImg[i].mouseIndepFlag = 0u;
        }
    }
    // The picture's flag, the same in the record and in the output's picture.
    uint32_t Flag(uint32_t i) const
    {
        const uint32_t rec = g_stVioState.vo[0].VoSrcInfo.source[i].mouseIndepFlag;
        EXPECT_EQ(Image()->subImg[i].mouseIndepFlag, rec) << "picture " << i;
        return rec;
    }
    static tagVIO_S_IMAGE_INFO *Image() { return VIO_LogicCtrlGetImage(g_stVioState.vo[0].ImgType); }

private:
    tagVIO_S_VO_INFO saved_;
};

TEST_F(VioTaskTest, RemoteMouseConnectMarksTheSharedContentInputOfItsDecoder)
{
    ShownInputs shown;
    ASSERT_NE(ShownInputs::Image(), nullptr);
    const struct {
        uintptr_t mouse;
        int picture; // -1: nothing is marked
    } rows[] = {// 202's decoder feeds a decoder input, not a shared-content one; 203's entry is not in use,
                // but its decoder stream is still the one looked for; 204's is shown nowhere.
                {201u, 0}, {202u, -1}, {203u, 0}, {204u, -1}, {200u, -1}, {205u, -1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mouse);
        shown.Clear();
        Lines().Clear();
        ASSERT_EQ(Send(0x4027, 0, r.mouse, 40u), 0);
        Barrier();
        EXPECT_EQ(shown.Flag(0u), r.picture == 0 ? 1u : 0u);
        EXPECT_EQ(shown.Flag(1u), 0u);
        EXPECT_EQ(Lines().Contains("Vo[0] PicNum[0] set mouse independent 1."), r.picture == 0);
    }
    // The disconnect clears the flag of the input it names, on every output showing it.
    g_stVioState.vo[0].VoSrcInfo.source[1].mouseIndepFlag = 1u;
    ShownInputs::Image()->subImg[1].mouseIndepFlag = 1u;
    ASSERT_EQ(Send(0x4027, 0, 201u, 40u), 0);
    ASSERT_EQ(Send(0x4028, 0, 201u, 52u), 0);
    Barrier();
    EXPECT_EQ(shown.Flag(0u), 1u);
    EXPECT_EQ(shown.Flag(1u), 0u);
    // An output without its picture record: the call fails and task VIO says so.
    const uint32_t img = g_stVioState.vo[0].ImgType;
    g_stVioState.vo[0].ImgType = VIO_E_IMAGE_TYPE_BUTT;
    ASSERT_EQ(Send(0x4027, 0, 201u, 40u), 0);
    Barrier();
    g_stVioState.vo[0].ImgType = img;
    EXPECT_TRUE(Lines().Contains("imgInfo is NULL."));
    EXPECT_TRUE(
        Lines().Contains("VIO_LogicCtrlSetMouseIndependent fail, mouseStmNo[201], DecStmNo[40], viport[55]"));
}

TEST_F(VioTaskTest, LayoutSourcesOfTheRemotePointerAreMarked)
{
    struct Case {
        const char *name;
        MouseEntry table[4];
        uint32_t devId;
    } cases[] = {
        // The first used entry decides: shared content names its air-aux port.
        {"shared", {{1u, 1u, 7u}, {0u, 1u, 9u}, {0u, 0u, 0u}, {0u, 0u, 0u}}, 55u},
        // A decoder input's number counts from DEC 1.
        {"decoder", {{1u, 0u, 7u}, {0u, 1u, 9u}, {0u, 0u, 0u}, {0u, 0u, 0u}}, 3u},
        // An entry whose decoder no input shows is passed over.
        {"unbound first", {{0u, 1u, 30u}, {1u, 1u, 7u}, {0u, 0u, 0u}, {0u, 0u, 0u}}, 55u},
        {"none", {{0u, 0u, 7u}, {0u, 0u, 9u}, {0u, 0u, 0u}, {0u, 0u, 0u}}, 100u},
    };
    const MouseEntry saved[4] = {g_mouse[0], g_mouse[1], g_mouse[2], g_mouse[3]};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(std::begin(c.table), std::end(c.table), std::begin(g_mouse));
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_calls.clear();
        }
        VIO_S_VO_MULTIPIC mp{};
        const uint32_t handles[] = {1u, 55u, 3u, 100u, 55u};
        for (size_t i = 0; i < VIO_MP_SOURCE_MAX; ++i) {
            mp.astSource[i].stBasePicInfo.CapHandle = i < 5u ? handles[i] : 1000u + static_cast<uint32_t>(i);
        }
        EXPECT_EQ(SetMouseIndependFlag(6u, &mp), 0);
        size_t marked = 0u;
        for (size_t i = 0; i < VIO_MP_SOURCE_MAX; ++i) {
            const bool want = mp.astSource[i].stBasePicInfo.CapHandle == c.devId;
            EXPECT_EQ(mp.astSource[i].mouseIndepFlag, want ? 1u : 0u) << i;
            marked += want ? 1u : 0u;
        }
        // Each marked source draws the pointer on output 6: the display id is kept and the
        // render graph's pointer display switched on.
        const std::vector<Call> ids = CallsOf("OS_SetMouseDisplay");
        EXPECT_EQ(ids.size(), marked);
        for (const Call &call : ids) {
            EXPECT_EQ(call.a, 1u);
        }
        if (marked != 0u) {
            EXPECT_EQ(VioLogicCtrlGetMouseDisplayId(), 6u);
        }
    }
    std::copy(std::begin(saved), std::end(saved), std::begin(g_mouse));
    EXPECT_EQ(SetMouseIndependFlag(6u, nullptr), -1);
}

TEST_F(VioTaskTest, DecoderFormatReachesTheConferenceLocalLoopOnlyInAScalableConference)
{
    constexpr uint32_t kStm = 5u;
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(kStm);
    ASSERT_NE(cfg, nullptr);
    const auto savedLoop = cfg->bLocLoopInConf;
    // The stream's decoder is open in slot 4: its report is accepted.
    tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[4];
    const tagVIO_S_DEC_SLOT savedSlot = slot;
    slot.bUsed = 1u;
    slot.DecStmNo = kStm;
    const struct {
        uint32_t svc, loop, result;
        bool applied, failed;
    } rows[] = {{0u, 1u, 0u, false, false}, {1u, 0u, 0u, false, false}, {1u, 1u, 0u, true, false},
                {1u, 1u, 1u, true, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.svc) + " " + std::to_string(r.loop) + " " + std::to_string(r.result));
        Lines().Clear();
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_loopFmt.clear();
        }
        g_svc = r.svc;
        g_loopFmtResult = r.result;
        cfg->bLocLoopInConf = static_cast<decltype(cfg->bLocLoopInConf)>(r.loop);
        auto *info = static_cast<VIO_S_DEC_FORMAT_INFO *>(HeapBlock(sizeof(VIO_S_DEC_FORMAT_INFO)));
        *info = VIO_S_DEC_FORMAT_INFO{kStm, kStm, 1280u, 720u, 30u, 2u, 1u, 0u};
        ASSERT_EQ(Send(0x4010, 0, reinterpret_cast<uintptr_t>(info), sizeof *info), 0);
        Barrier();
        std::lock_guard<std::mutex> l(g_lock);
        ASSERT_EQ(g_loopFmt.size(), r.applied ? 1u : 0u);
        if (r.applied) {
            EXPECT_EQ(g_loopFmt[0].stm, kStm);
            EXPECT_EQ(g_loopFmt[0].w, 1280u);
            EXPECT_EQ(g_loopFmt[0].h, 720u);
        }
        EXPECT_EQ(Lines().Contains("JBXV_McDealDecReportLoopFmt ERR, udwStreamNo:5"), r.failed);
    }
    g_svc = 0u;
    cfg->bLocLoopInConf = savedLoop;
    slot = savedSlot;
}

// The master CPU's main control is asked for the AI link only for an AI camera, and told to
// delete it only after a create went out.
TEST_F(VioTaskTest, AiLinkDeleteFollowsOnlyASentCreate)
{
    constexpr uint32_t kEng = 30u;
    VideoChipPortInfo *chip = GetChipPortInfo();
    const VideoViPortInfo saved = chip->viPort[kEng];
    NotifyMasterCreateOrDeleteAiLink(kEng, 0u); // whatever an earlier run left
    struct Step {
        uint32_t portType, subPicNum;
        std::vector<uint16_t> sent;
    };
    const Step steps[] = {
        {5u, 3u, {}},                 // not an AI camera
        {21u, 0u, {}},                // nothing created yet
        {21u, 2u, {0x2056}},
        {21u, 1u, {0x2056}},          // a new layout asks again
        {21u, 0u, {0x2057}},
        {21u, 0u, {}},                // already deleted
        {5u, 4u, {}},
        {5u, 0u, {}},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(std::to_string(st.portType) + " " + std::to_string(st.subPicNum));
        chip->viPort[kEng].portType = st.portType;
        Barrier();
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_vctl.clear();
        }
        NotifyMasterCreateOrDeleteAiLink(kEng, st.subPicNum);
        Barrier();
        std::vector<uint16_t> got;
        std::lock_guard<std::mutex> l(g_lock);
        for (const JBXV_S_MESSAGE &m : g_vctl) {
            if (m.usMsgID == 0x2056 || m.usMsgID == 0x2057) {
                got.push_back(m.usMsgID);
                EXPECT_EQ(m.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
            }
        }
        EXPECT_EQ(got, st.sent);
    }
    EXPECT_TRUE(Lines().Contains("viPort=30 subPicNum=2"));
    chip->viPort[kEng] = saved;
}

}  // namespace
