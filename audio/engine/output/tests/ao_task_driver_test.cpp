// The output task AUDAO on the real bus with a test output HAL loaded by name; here the driver
// thread: one period per tick, sleep, read ticks, the blocked check, the stream pumps and the
// quality estimator it wakes.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

void Advance33ms()
{
    g_virtualUs.fetch_add(33000u);
}

TEST_F(AoTask, OnePeriodPerTickOverTenVirtualSecondsAndTheDecodeTickWithIt)
{
    Hal &hal = Start(false);
    const uint32_t procs0 = hal.Procs();
    const uint32_t times0 = AudAoGetProcTimes();
    hal.Run(1250u);  // 10 s of 8 ms periods
    EXPECT_EQ(AudAoGetProcTimes() - times0, 1250u);
    EXPECT_EQ(hal.Procs() - procs0, 1250u);
    size_t ticks = 0;
    while (ticks < 1250u) {
        ASSERT_TRUE(dec_.WaitCount(1));
        for (const audtest::Received &r : dec_.Take()) {
            EXPECT_EQ(r.msg.uwMsgID, 2853u);
            EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDHALAO));
            ++ticks;
        }
    }
    EXPECT_EQ(ticks, 1250u);
}

TEST_F(AoTask, SleepCountsPeriodsButHandsNothingToTheHalOrTheQueues)
{
    Hal &hal = Start();
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 1), 0u);
    Sync();
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    const uint32_t procs = hal.Procs();
    const uint32_t times = AudAoGetProcTimes();
    hal.Run(10u);
    EXPECT_EQ(AudAoGetProcTimes() - times, 10u);
    EXPECT_EQ(hal.Procs(), procs);
    EXPECT_EQ(Waiting(Q_AO_OUT_MAINOUT_L_F), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 0), 0u);
    hal.Run(2u);
    EXPECT_GE(hal.Procs() - procs, 1u);
    EXPECT_GE(Waiting(Q_AO_OUT_MAINOUT_L_F), 1u);
}

TEST_F(AoTask, ReadTicksRunAPeriodOnlyFromTheHalSender)
{
    (void)Start();
    struct Case {
        uint32_t sender;
        const char *log;  // expected once, or null
    };
    const Case cases[] = {
        {TASKIDX_AUDDEC, "[AudAoProDECTaskMsg]Rcv Dec Read Msg"},
        {TASKIDX_AUDAI, nullptr},
        {TASKIDX_AUDCTRL, "UnSupport Msg, Enc Pro Failed! MsgID[0xaf7]"},
        {TASKIDX_AUDSWH, nullptr},
    };
    const std::string unknown = "error msg. udwTaskID[" + std::to_string(TASKIDX_AUDSWH) + "] uwMsgID[2807].";
    const size_t unknownBefore = CountLog(unknown.c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        const size_t before = c.log != nullptr ? CountLog(c.log) : 0u;
        const uint32_t times = AudAoGetProcTimes();
        ASSERT_EQ(ToAo(c.sender, 2807u), 0u);
        Sync();
        EXPECT_EQ(AudAoGetProcTimes() - times, 1u);  // only the synchronising tick
        if (c.log != nullptr) {
            EXPECT_EQ(CountLog(c.log), before + 1u);
        }
    }
    EXPECT_EQ(CountLog(unknown.c_str()), unknownBefore + 1u);
}

TEST_F(AoTask, AHandlerOf33MillisecondsLogsBlockedOnce)
{
    Hal &hal = Start();
    AudAoSetClockForTest(VirtualClock);
    const char *text = "Ao pro msg blocked. udwTaskID[21] uwMsgID[2807].";
    const size_t before = CountLog(text);
    hal.Run(3u);
    EXPECT_EQ(CountLog(text), before);
    hal.Hook(Advance33ms);
    hal.Run(1u);
    hal.Hook(nullptr);
    hal.Run(2u);
    EXPECT_EQ(CountLog(text), before + 1u);
}

// What a recording task received before a marker sent to it now: the periods that ran before
// have sent everything they send, so whatever they sent is ahead of the marker.
std::vector<audtest::Received> UntilMarker(RecordingTask &task, uint32_t taskId)
{
    constexpr intptr_t kMarker = 0x4D41524B;
    AudSerMsg m = {};
    m.uwMsgID = 1u;
    m.sdwParam1 = kMarker;
    EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, taskId, &m, 0u), 0u);
    std::vector<audtest::Received> got;
    for (bool seen = false; !seen;) {
        if (!task.WaitCount(1)) {
            ADD_FAILURE() << "the marker never arrived";
            break;
        }
        for (audtest::Received &r : task.Take()) {
            if (r.msg.sdwParam1 == kMarker && r.msg.udwTaskID == static_cast<uint32_t>(TASKIDX_AUDCTRL)) {
                seen = true;
            } else {
                got.push_back(r);
            }
        }
    }
    return got;
}

// The stream pumps of the local processor: the down-stream pump gets one read message a period
// (with the input task's sender id), the submix pump only while the submix read stream is open;
// a processor that lists neither pump gets none.
TEST_F(AoTask, EachPeriodWakesTheStreamPumpsTheProcessorRuns)
{
    RecordingTask down{"AUDFMQDOWN", 256};
    RecordingTask submix{"AUDFMQSUBMIX", 256};
    for (RecordingTask *t : {&down, &submix}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    Hal &hal = Start();
    AudmXmlCfg *cfg = AudmXmlLoaderCfg();
    const int32_t savedLocal = cfg->localCpu;
    const AudmCpuCfg savedCpu = cfg->cpuCfg[0];
    cfg->localCpu = 7;
    cfg->cpuCfg[0].cpuId = 7;
    IAEStream *stream = IAEStreamRecord(1u, 5u, 0u);
    ASSERT_NE(stream, nullptr);
    struct Case {
        const char *name;
        int32_t fmqDown, fmqSubmix;
        bool submixOpen;
        size_t downMsgs, submixMsgs;  // over three periods
    };
    const Case cases[] = {
        {"neither listed", 0, 0, true, 0u, 0u},
        {"both listed, submix closed", 1, 1, false, 3u, 0u},
        {"both listed, submix open", 1, 1, true, 3u, 3u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cfg->cpuCfg[0].fmqDown = c.fmqDown;
        cfg->cpuCfg[0].fmqSubmix = c.fmqSubmix;
        stream->inUse.store(c.submixOpen ? 1u : 0u);
        hal.Run(3u);
        const std::vector<audtest::Received> d = UntilMarker(down, TASKIDX_AUDFMQDOWN);
        const std::vector<audtest::Received> s = UntilMarker(submix, TASKIDX_AUDFMQSUBMIX);
        EXPECT_EQ(d.size(), c.downMsgs);
        EXPECT_EQ(s.size(), c.submixMsgs);
        for (const audtest::Received &r : d) {
            EXPECT_EQ(r.msg.uwMsgID, 1543u);
            EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAI));
        }
        for (const audtest::Received &r : s) {
            EXPECT_EQ(r.msg.uwMsgID, 1544u);
            EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAO));
        }
        cfg->cpuCfg[0].fmqDown = cfg->cpuCfg[0].fmqSubmix = 0;
    }
    stream->inUse.store(0u);
    cfg->cpuCfg[0] = savedCpu;
    cfg->localCpu = savedLocal;
    Stop();
    down.Stop();
    submix.Stop();
}

// While the speech-quality estimator is switched on, every decode tick of the driver thread is
// followed by one estimator tick to AUDVQE, sent as the library's; switched off, none.
TEST_F(AoTask, TheDriverTicksTheQualityEstimatorWhileItIsOn)
{
    RecordingTask vqe{"AUDVQE", 256};
    ASSERT_EQ(vqe.RegResult(), 0u);
    vqe.Start();
    Hal &hal = Start();
    for (intptr_t on : {1, 0}) {
        SCOPED_TRACE(on);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1273u, on), 0u);
        Sync();
        (void)UntilMarker(vqe, TASKIDX_AUDVQE);
        hal.Run(3u);
        const std::vector<audtest::Received> got = UntilMarker(vqe, TASKIDX_AUDVQE);
        ASSERT_EQ(got.size(), on != 0 ? 3u : 0u);
        for (const audtest::Received &r : got) {
            EXPECT_EQ(r.msg.uwMsgID, 2870u);
            EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDHALAO));
        }
    }
    Stop();
    vqe.Stop();
}

}  // namespace
