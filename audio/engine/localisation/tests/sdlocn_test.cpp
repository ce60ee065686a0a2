// The localisation task AUDSL on the real bus: its control table, the terminal type with the
// engine's bridge (library absent: frames dropped, one log line per 500) and with a test-only
// library bound by file name (initialisation order, parameter copies committed only when the
// library takes them), the speed-of-sound rule and the speaker-position file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_apa.h"
#include "auds_ctrltask.h"
#include "auds_fence.h"
#include "audm_xml_apa.h"
#include "auds_queue.h"
#include "auds_sdlocn.h"
#include "auds_xpu.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "xml_env.h"

#include "sdlocn_fixture.h"

namespace {

using namespace sdlocntest;

TEST_F(Sdlocn, ControlTableAnswersEachMessage)
{
    const float spk[3] = {1.0f, 0.5f, 0.1f};
    const uint16_t link[4] = {1, 2, 3, 0};
    struct Case {
        uint32_t src;
        uint16_t id;
        intptr_t p1;
        int32_t p2;
        const void *data;
        uint32_t len;
        const char *line;
    };
    const Case cases[] = {
        {TASKIDX_AUDCTRL, 1204, 1, 1, nullptr, 0, "LOCAL mic [1] m1:[0] m2:[1] m3:[0] m4:[0]"},
        {TASKIDX_MSC, 1204, 7, 1, nullptr, 0, "LOCAL mic [7] m1:[0] m2:[1] m3:[0] m4:[0]"},
        {TASKIDX_AUDCTRL, 2613, 1, 0, nullptr, 0, "Switch[1] Track Success."},
        {TASKIDX_AUDCTRL, 2612, 0, 0, spk, 12, "Set Spk Check Param Success"},
        {TASKIDX_AUDCTRL, 2612, 0, 0, spk, 8, "Check pointer Failed ! spkParam is NULL ~!"},
        {TASKIDX_AUDCTRL, 2608, 0, 0, nullptr, 0, "Start Bar Left Spk Check Success."},
        {TASKIDX_AUDCTRL, 2609, 0, 0, nullptr, 0, "Start Bar Right Spk Check Success."},
        {TASKIDX_AUDCTRL, 2605, 0, 0, nullptr, 0, "Start Mic Board Check, lStartCheckMicBoard[0x1]."},
        {TASKIDX_AUDCTRL, 2604, 0, 0, nullptr, 0, "[AudSdlocnProConsyMsg]pstChan is Null."},
        {TASKIDX_AUDCTRL, 2607, 0, 0, nullptr, 0, "[AudSdlocnProPhaseCheckMsg]pstChan is Null"},
        {TASKIDX_AUDCTRL, 2617, 1, 0, nullptr, 0, "bSdLocnSwitch [1] bMaecSwitch [1]"},
        {TASKIDX_AUDCTRL, 2831, 0, 0, link, 8, "AudSdlocnProMaLinkStatusMsg [1] [2] [3]"},
        {TASKIDX_AUDCTRL, 9999, 0, 0, nullptr, 0, "UnSupport Msg, Sdlocn Pro Failed! MsgID[0x270f]"},
        {TASKIDX_AUDAO, 1204, 0, 0, nullptr, 0, "error msg. udwTaskID[5] uwMsgID[1204]."},
        {TASKIDX_AUDCTRL, 1004, 25, 0, nullptr, 0, "Invalid Terminal Type <0x19>"},
    };
    for (const Case &c : cases) {
        if (c.data != nullptr) {
            SendData(c.id, c.data, c.len);
        } else {
            Send(c.src, c.id, c.p1, c.p2);
        }
        EXPECT_TRUE(audtest::WaitLogHas("Auds", c.line)) << c.id << " " << c.line;
    }
    // A plain message with the switch's current value logs nothing new; 2 is ignored.
    Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_SDLOCN, 1);
    Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_SDLOCN, 2);
    Sync();
    EXPECT_EQ(CountLines("AudSdlocnProSdLocnSwitchMsg success"), 1u);
    const AudSdlocnStatus s = Status();
    EXPECT_EQ(s.localMic[1], 1u);
    EXPECT_EQ(s.bTrackSwitch, 1u);
    EXPECT_EQ(s.spkParam[1], 0.5f);
    EXPECT_EQ(s.maLink, 1u);
    EXPECT_EQ(s.enTerminalID, 0u);
    EXPECT_EQ(s.enable, 0u);
}

TEST_F(Sdlocn, WithoutItsLibraryTheTaskDropsEveryFrameWithARateLimitedLine)
{
    Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 3);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Aud SdLocn Init Failed!"));
    for (int i = 0; i < 1200; ++i) {
        Send(TASKIDX_AUDTIMER, AUD_MSG_SDLOCN_WRITE);
        if (i % 200 == 199) {
            Sync();  // keeps the task's message ring from filling
        }
    }
    Sync();
    const AudSdlocnStatus s = Status();
    EXPECT_EQ(s.enable, 1u);
    EXPECT_EQ(s.bInitOK, 0u);
    EXPECT_EQ(s.enTerminalID, 3u);
    EXPECT_EQ(s.framesDropped, 1200u);
    // Once, then every 500th: frames 1, 501 and 1001.
    EXPECT_EQ(CountLines("AUDIO SDLOCN INIT Failed![0x0]"), 3u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Sd_Locn Init API failed: -1"));
    // The engine's bridge refuses parameters: the block stays as it was.
    Send(TASKIDX_AUDCTRL, AUD_MSG_SET_ANGLE_RANGE, 0, 180);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "set Lev Min/Max Value params fail."));
    const AudSdlocnStatus after = Status();
    EXPECT_EQ(std::memcmp(after.params, s.params, AUDSL_PARAM_BYTES), 0);
    // The quit is acknowledged with the task's own number.
    Send(TASKIDX_AUDCTRL, AUD_MSG_QUIT);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    const std::vector<audtest::Received> got = ctrl_.Take();
    EXPECT_EQ(got[0].msg.uwMsgID, 1002u);
    EXPECT_EQ(got[0].msg.udwTaskID, TASKIDX_AUDSL);
    EXPECT_EQ(got[0].msg.sdwParam1, 10);
    // The task leaves its loop right after the acknowledgement has gone.
    EXPECT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isLoop[TASKIDX_AUDSL].load() == 0u; }, 60000));
}


TEST_F(SdlocnScripted, TwoFramesMakeOneLibraryCallAndFourBlocksOneReport)
{
    const float az[4] = {30.0f, -1.0f, 95.5f, 140.0f};
    script_(az, 4u);
    Frames(1u);
    uint32_t calls = 0, sent = 0;
    (void)AudSdlocnGetProCnt(&calls, &sent);
    EXPECT_EQ(calls, 0u);  // half a block waits
    Frames(7u);
    EXPECT_EQ(AudSdlocnGetProCnt(&calls, &sent), 4u);
    EXPECT_EQ(calls, 4u);
    EXPECT_EQ(sent, 1u);
    ASSERT_TRUE(mctrl_.WaitCount(1));
    const std::vector<audtest::Received> got = mctrl_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUDS_MSG_ANGLE_RESULT);
    ASSERT_EQ(got[0].data.size(), 208u);
    AudSdlocnAngleReport r;
    std::memcpy(&r, got[0].data.data(), sizeof(r));
    for (uint32_t k = 0; k < 4u; ++k) {
        EXPECT_EQ(r.sub[k].cand[0].azimuth, az[k]) << k;
        EXPECT_EQ(r.sub[k].cand[0].elevation, 10.0f) << k;
        EXPECT_EQ(r.sub[k].cand[1].azimuth, -1.0f) << k;
    }
}

// AUDXPU not running: each signal-processor request of the library fails after its bound (the
// first) or at once (while that one is unanswered), is counted and logged at a bounded rate, and
// AUDSL goes on to its report.
TEST_F(SdlocnScripted, SignalProcessorRequestsWithoutAUDXPUFailAndTheTaskGoesOn)
{
    using UseDspFn = void (*)(int, unsigned *, unsigned *);
    auto useDsp = reinterpret_cast<UseDspFn>(dlsym(lib_, "TestSdlocnUseDsp"));
    ASSERT_NE(useDsp, nullptr);
    ASSERT_EQ(AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].load(), 0u);
    unsigned calls0 = 0, failed0 = 0;
    useDsp(1, &calls0, &failed0);
    const uint32_t timeouts0 = AudXpuGetTimeoutCount();
    const float az[1] = {90.0f};
    script_(az, 1u);
    Frames(8u);
    unsigned calls = 0, failed = 0;
    useDsp(0, &calls, &failed);
    EXPECT_EQ(calls - calls0, 4u);
    EXPECT_EQ(failed - failed0, 4u);
    EXPECT_EQ(AudXpuGetTimeoutCount() - timeouts0, 4u);
    EXPECT_EQ(CountLines("xpu request of task[10] failed: no answer in time"), 1u);
    EXPECT_EQ(CountLines("xpu request of task[10] failed"), 1u);
    ASSERT_TRUE(mctrl_.WaitCount(1));
    EXPECT_EQ(mctrl_.Take()[0].msg.uwMsgID, AUDS_MSG_ANGLE_RESULT);
    (void)AcmQueClear(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
}

// The input task's steps feed the task through its queue: eight steps, four library calls, one
// report.
TEST_F(SdlocnScripted, InputTaskStepsFeedTheLibraryAndTheReport)
{
    const float az[1] = {75.0f};
    script_(az, 1u);
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    for (uint32_t m = 0; m < 4u; ++m) {
        AudmXmlLoaderCfg()->micCheck.selectMic[m] = 1u;
    }
    AudAiResetForTest();
    for (uint32_t step = 0; step < 8u; ++step) {
        for (uint32_t m = 0; m < 4u; ++m) {
            ASSERT_EQ(AIAdaptAIMapConctrl(m, 0u, 1u), 0);
            std::vector<int16_t> d(3u * 1536u, 0);
            for (uint32_t i = 0; i < 384u; ++i) {
                d[i] = static_cast<int16_t>((i * (m + 3u)) % 1000u);
            }
            AiPutFrameInfo f = {m, 0u, 5u, 1u, 2u, d.data(), 0u};
            ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
        }
        AudAiRunStep();
    }
    Sync();
    uint32_t calls = 0, sent = 0;
    (void)AudSdlocnGetProCnt(&calls, &sent);
    EXPECT_EQ(calls, 4u);
    EXPECT_EQ(sent, 1u);
    ASSERT_TRUE(mctrl_.WaitCount(1));
    const std::vector<audtest::Received> got = mctrl_.Take();
    ASSERT_EQ(got[0].data.size(), 208u);
    AudSdlocnAngleReport r;
    std::memcpy(&r, got[0].data.data(), sizeof(r));
    EXPECT_EQ(r.sub[0].cand[0].azimuth, 75.0f);
    AudAiResetForTest();
}

// On the signal-processor path the frames are not resampled: the library is handed the 48 kHz
// blocks the two 8 ms frames filled (the 16 kHz blocks are never filled on that path).
TEST_F(SdlocnScripted, OnTheSignalProcessorPathTheLibraryGetsTheFortyEightKilohertzBlock)
{
    ASSERT_NO_FATAL_FAILURE(StartWithSignalProcessor());
    using LastInputFn = void (*)(int32_t *, float *);
    auto lastInput = reinterpret_cast<LastInputFn>(dlsym(lib_, "TestSdlocnLastInput"));
    ASSERT_NE(lastInput, nullptr);
    const float az[1] = {80.0f};
    script_(az, 1u);
    Frames(4u);
    uint32_t calls = 0;
    (void)AudSdlocnGetProCnt(&calls, nullptr);
    EXPECT_EQ(calls, 2u);
    int32_t mic[2] = {0, 0};
    float noise = 0.0f;
    lastInput(mic, &noise);
    // The frames' first samples: (i * 7) % 2000 - 1000 for i = 0, 1.
    EXPECT_EQ(mic[0], -1000);
    EXPECT_EQ(mic[1], -993);
}

// The 3A module's view of each block: its noise level goes to the library and decides the report's
// noise word (1 below 63.5), and its flag set mutes the whole report.
TEST_F(SdlocnScripted, TheThreeAModulesNoiseLevelAndFlagShapeTheReport)
{
    using LastInputFn = void (*)(int32_t *, float *);
    auto lastInput = reinterpret_cast<LastInputFn>(dlsym(lib_, "TestSdlocnLastInput"));
    ASSERT_NE(lastInput, nullptr);
    float savedEnergy = 0.0f;
    uint32_t savedValid = 0u;
    AudApaGetLocReport(&savedEnergy, &savedValid);
    const float az[1] = {100.0f};
    script_(az, 1u);
    struct Row {
        float noise;
        uint32_t flag;
        float third;  // the first candidate's third word of every sub-record
        float azimuth;
    };
    const Row rows[] = {{70.0f, 0u, 0.0f, 100.0f}, {63.5f, 0u, 0.0f, 100.0f}, {10.0f, 0u, 1.0f, 100.0f},
                        {10.0f, 1u, -1.0f, -1.0f}};
    for (const Row &row : rows) {
        AudApaStoreLocReport(row.noise, row.flag);
        Frames(8u);
        ASSERT_TRUE(mctrl_.WaitCount(1));
        const std::vector<audtest::Received> got = mctrl_.Take();
        ASSERT_EQ(got.size(), 1u);
        AudSdlocnAngleReport r;
        std::memcpy(&r, got[0].data.data(), sizeof(r));
        for (uint32_t k = 0; k < 4u; ++k) {
            EXPECT_EQ(r.sub[k].cand[0].third, row.third) << row.noise << " " << row.flag << " " << k;
            EXPECT_EQ(r.sub[k].cand[0].azimuth, row.azimuth) << row.noise << " " << row.flag << " " << k;
        }
        int32_t mic[2] = {0, 0};
        float noise = 0.0f;
        lastInput(mic, &noise);
        EXPECT_EQ(noise, row.noise);
    }
    AudApaStoreLocReport(savedEnergy, savedValid);
}

// Each processed block goes to the capture while it is wanted: the azimuth track and the MECC
// value the library left in its channel (x 100), block by block.
TEST_F(SdlocnScripted, ProcessedBlocksReachTheCaptureWithTheLibrarysMecc)
{
    using MeccFn = void (*)(float);
    auto setMecc = reinterpret_cast<MeccFn>(dlsym(lib_, "TestSdlocnSetMecc"));
    ASSERT_NE(setMecc, nullptr);
    setMecc(2.5f);
    const float az[2] = {45.0f, 135.0f};
    script_(az, 2u);
    AudSdlocnSetCapSwitch(1u);
    Frames(4u);
    AudSdlocnSetCapSwitch(0u);
    Frames(2u);  // the next block closes the files
    setMecc(0.0f);
    const std::string root = AudioGetCapRootPath();
    const std::string level = vyra::test::ReadFile(root + "AiLevel.pcm");
    const std::string mecc = vyra::test::ReadFile(root + "AiMecc.pcm");
    ASSERT_EQ(level.size(), 2u * 512u);
    ASSERT_EQ(mecc.size(), 2u * 512u);
    int16_t v = 0;
    std::memcpy(&v, level.data(), 2);
    EXPECT_EQ(v, 45);
    std::memcpy(&v, level.data() + 512, 2);
    EXPECT_EQ(v, 135);
    std::memcpy(&v, mecc.data() + 510, 2);
    EXPECT_EQ(v, 250);
}

// The library's back-talk findings, with back-talk on: a real one empties the block's angle, an
// energy one with a low-band drop below -6 dB counts as sure (flag 2); back-talk off, or the
// configuration's clean switch, clears them all.
TEST_F(SdlocnScripted, BackTalkFindingsCountAndARealOneEmptiesTheAngle)
{
    using BackFn = void (*)(int, int, float, float);
    auto setBack = reinterpret_cast<BackFn>(dlsym(lib_, "TestSdlocnSetBackTalk"));
    ASSERT_NE(setBack, nullptr);
    const float az[1] = {60.0f};
    script_(az, 1u);
    // Four blocks (eight frames), the back-talk switch as given, then the report.
    const auto period = [&](int32_t backSwitch) {
        Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_BACK_TALK, backSwitch);
        for (uint32_t f = 0; f < 8u; ++f) {
            uint32_t err = 0;
            AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            std::memset(AcmQueNodePayload(node), 0, 4u * 384u * 4u);
            ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_MIC_SDLOCN_IN_F), 0u);
            Send(TASKIDX_AUDTIMER, AUD_MSG_SDLOCN_WRITE);
        }
        static int mark = 1000;
        Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_BACK_TALK, ++mark);
        ASSERT_TRUE(audtest::WaitLogHas("Auds", "Switch Talk Mode[" + std::to_string(mark) + "]"));
        Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_BACK_TALK, backSwitch);
        ASSERT_TRUE(mctrl_.WaitCount(1));
    };
    const auto report = [&] {
        const std::vector<audtest::Received> got = mctrl_.Take();
        AudSdlocnAngleReport r;
        std::memcpy(&r, got.back().data.data(), sizeof(r));
        return r;
    };
    AudSdlocnBackTalk b = {};

    setBack(1, 0, -8.0f, 1.5f);
    ASSERT_NO_FATAL_FAILURE(period(1));
    AudSdlocnGetBackTalk(&b);
    EXPECT_EQ(report().sub[3].cand[0].azimuth, 60.0f);
    for (uint32_t e = 0; e < 4u; ++e) {
        EXPECT_EQ(b.engBack[e], 2) << e;
        EXPECT_EQ(b.realBack[e], 0) << e;
        EXPECT_EQ(b.deltaLow[e], -8.0f) << e;
        EXPECT_EQ(b.deltaHigh[e], 1.5f) << e;
    }
    EXPECT_EQ(b.engCount, 16u);  // four entries a block, four blocks
    EXPECT_EQ(b.sureCount, 16u);
    EXPECT_EQ(b.realCount, 0u);

    setBack(1, 1, -2.0f, 0.0f);
    ASSERT_NO_FATAL_FAILURE(period(1));
    AudSdlocnGetBackTalk(&b);
    const AudSdlocnAngleReport r = report();
    for (uint32_t k = 0; k < 4u; ++k) {
        EXPECT_EQ(r.sub[k].cand[0].azimuth, -1.0f) << k;
    }
    EXPECT_EQ(b.engBack[0], 1);
    EXPECT_EQ(b.realCount, 16u);
    EXPECT_EQ(b.engCount, 32u);
    EXPECT_EQ(b.sureCount, 16u);

    ASSERT_NO_FATAL_FAILURE(period(0));
    AudSdlocnGetBackTalk(&b);
    EXPECT_EQ(report().sub[0].cand[0].azimuth, 60.0f);
    EXPECT_EQ(b.engBack[2], -1);
    EXPECT_EQ(b.realBack[2], -1);
    EXPECT_EQ(b.deltaLow[2], 0.0f);
    EXPECT_EQ(b.realCount + b.engCount + b.sureCount, 0u);

    AudmXmlLoaderCfg()->micCheck.backTalkClean = 1;
    ASSERT_NO_FATAL_FAILURE(period(1));
    AudmXmlLoaderCfg()->micCheck.backTalkClean = 0;
    AudSdlocnGetBackTalk(&b);
    EXPECT_EQ(report().sub[1].cand[0].azimuth, 60.0f);
    EXPECT_EQ(b.realBack[0], -1);
    EXPECT_EQ(b.realCount + b.engCount + b.sureCount, 0u);
    setBack(0, 0, 0.0f, 0.0f);
}

// The frames feed the microphone-energy records from the status the library keeps in its channel:
// a microphone it finds too quiet is logged with the energies once half an hour of frames has
// passed, and not again on the next frames.
TEST_F(SdlocnScripted, AMicrophoneTheLibraryFindsTooQuietIsLoggedOnTheFrameCadence)
{
    using TooSmallFn = void (*)(unsigned, float);
    auto tooSmall = reinterpret_cast<TooSmallFn>(dlsym(lib_, "TestSdlocnSetMicTooSmall"));
    ASSERT_NE(tooSmall, nullptr);
    AudmXmlLoaderCfg()->micCheck.micCheckNum = 4;
    Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 6);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Set enTerminalID[0x6]"));
    const float az[1] = {90.0f};
    script_(az, 1u);
    tooSmall(2u, -61.5f);
    Frames(4u);  // the library's status is in the channel from the first block on
    EXPECT_EQ(CountLines("MIC[3]ENG TOO SMALL ERROR"), 0u);
    AudSdlocnDbgSetWritePos(AUDSL_MIC_LOG_FRAMES + 10u);
    Frames(4u);
    EXPECT_EQ(CountLines("MIC[3]ENG TOO SMALL ERROR"), 1u);
    EXPECT_EQ(CountLines("LOW BAND ENERGY:0.0 0.0 -61.5 0.0 "), 1u);
    EXPECT_EQ(CountLines("MIC[1]ENG TOO SMALL ERROR"), 0u);
}

TEST_F(SdlocnScripted, TheThirtyFirstDistinctAngleOverwritesTheFirstHistoryEntry)
{
    float az[32];
    for (uint32_t i = 0; i < 32u; ++i) {
        az[i] = static_cast<float>(10 + i);
    }
    script_(az, 32u);
    Frames(62u);  // 31 blocks
    EXPECT_EQ(Status().lCurrPos, 27);  // history is taken per 64 ms period: 28 angles so far
    Frames(2u);   // the 32nd block closes the 8th period: 32 distinct angles
    EXPECT_EQ(Status().lCurrPos, 1);
    EXPECT_EQ(AudSdlocnGetHistory(0)->angle, 40);
    EXPECT_EQ(AudSdlocnGetHistory(1)->angle, 41);
    EXPECT_EQ(AudSdlocnGetHistory(2)->angle, 12);
    EXPECT_EQ(AudSdlocnGetHistory(29)->angle, 39);
    // A repeated angle counts on its entry.
    const float same[1] = {41.0f};
    script_(same, 1u);
    Frames(8u);
    EXPECT_EQ(Status().lCurrPos, 1);
    EXPECT_EQ(AudSdlocnGetHistory(1)->count, 4u);
    EXPECT_EQ(AudSdlocnGetHistory(30), nullptr);
}

TEST_F(SdlocnScripted, StartUpWindowProcessesFramesWithTheSwitchOffForTwentySeconds)
{
    const float az[1] = {90.0f};
    script_(az, 1u);
    Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_SDLOCN, 0);
    Sync();
    ASSERT_EQ(Status().bSdLocnSwitch, 0u);
    AudSdlocnDbgSetStartupMs(19976u);
    Frames(4u);  // 19984 and 19992 ms are inside the window, 20000 closes it
    uint32_t calls = 0;
    (void)AudSdlocnGetProCnt(&calls, nullptr);
    EXPECT_EQ(calls, 1u);
    Frames(10u);
    (void)AudSdlocnGetProCnt(&calls, nullptr);
    EXPECT_EQ(calls, 1u);
    // The switch on again: processed.
    Send(TASKIDX_AUDCTRL, AUD_MSG_SWITCH_SDLOCN, 1);
    Frames(4u);
    (void)AudSdlocnGetProCnt(&calls, nullptr);
    EXPECT_EQ(calls, 3u);
}

// With the S-shape fence active (model 1, 60..120 degrees): a period at 55 degrees is refused
// whole; a period without any angle is judged on the last valid one.
TEST_F(SdlocnScripted, FenceJudgesEachPeriodAndAnEmptyPeriodOnTheLastValidAngle)
{
    AudmGetFenceCfg()->sShape.present = 1u;
    AudsFenceInfoInit();
    AudFenceSetTypeEnabled(1u, 1u);
    AudSerMsg on = {};
    on.sdwParam1 = 1;
    AudApaProSwitchFence(&on);
    ASSERT_EQ(AudFenceGetActiveType(), 1u);
    AudSdlocnSetFenceModel(1u, 0u);
    // Periods: 90 (kept), none (kept on 90), 55 (refused), none (refused on 55); model 2 keeps 55.
    const float az[16] = {90, 90, 90, 90, -1, -1, -1, -1, 55, 55, 55, 55, -1, -1, -1, -1};
    script_(az, 16u);
    Frames(32u);
    ASSERT_TRUE(mctrl_.WaitCount(4));
    std::vector<audtest::Received> got = mctrl_.Take();
    ASSERT_EQ(got.size(), 4u);
    const float elevation[4] = {10.0f, 10.0f, -1.0f, -1.0f};
    for (uint32_t p = 0; p < 4u; ++p) {
        AudSdlocnAngleReport r;
        ASSERT_EQ(got[p].data.size(), sizeof(r));
        std::memcpy(&r, got[p].data.data(), sizeof(r));
        EXPECT_EQ(r.sub[0].cand[0].elevation, elevation[p]) << p;
    }
    AudSdlocnSetFenceModel(2u, 0u);
    const float az55[4] = {55, 55, 55, 55};
    script_(az55, 4u);
    Frames(8u);
    ASSERT_TRUE(mctrl_.WaitCount(1));
    got = mctrl_.Take();
    AudSdlocnAngleReport r;
    std::memcpy(&r, got.back().data.data(), sizeof(r));
    EXPECT_EQ(r.sub[3].cand[0].azimuth, 55.0f);
    on.sdwParam1 = 0;
    AudApaProSwitchFence(&on);
    AudFenceSetTypeEnabled(1u, 0u);
    AudmGetFenceCfg()->sShape.present = 0u;
    AudSdlocnSetFenceModel(0u, 0u);
}

TEST(SdlocnFence, FenceModelsAndLimitSwitchTable)
{
    struct Row {
        uint32_t type, model, limit;
        float angle;
        bool kept;
    };
    const Row rows[] = {
        {1, 1, 0, 55.0f, false}, {1, 2, 0, 55.0f, true},  {1, 1, 0, 60.0f, true},  {1, 1, 0, 120.0f, true},
        {1, 1, 0, 120.5f, false}, {1, 2, 0, 130.0f, true}, {1, 2, 0, 49.0f, false}, {1, 3, 0, 10.0f, true},
        {0, 1, 1, 10.0f, true},  {2, 0, 1, 90.0f, false}, {3, 0, 0, 90.0f, true},  {3, 0, 1, 90.0f, false},
    };
    for (const Row &r : rows) {
        AudSdlocnAngleReport rep = {};
        rep.sub[2].cand[0].azimuth = 77.0f;
        AudSdlocnFenceFilter(&rep, r.type, r.model, r.limit, r.angle);
        EXPECT_EQ(rep.sub[2].cand[0].azimuth, r.kept ? 77.0f : -1.0f) << r.type << r.model << r.limit << r.angle;
        EXPECT_EQ(rep.sub[0].cand[3].elevation, r.kept ? 0.0f : -1.0f);
    }
}

TEST_F(Sdlocn, TestLibraryInitialisesInOrderAndParametersCommitOnlyWhenTaken)
{
    void *lib = dlopen(SDLOCN_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const auto calls = reinterpret_cast<CallsFn>(dlsym(lib, "TestSdlocnCalls"));
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(AudSdlocnBindLibrary(SDLOCN_TEST_LIBRARY), 0);
    Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 4);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "AudSdLocnInit successful"));
    // The handler sets the state after the line above and ends with this one.
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Set enTerminalID[0x4]"));
    float tuning = 0;
    AudSdlocnControlRecord control = {};
    int speedUpdates = 0;
    EXPECT_STREQ(calls(&tuning, &control, &speedUpdates), "MRICKPD");
    EXPECT_FLOAT_EQ(tuning, 12.453921f);
    EXPECT_EQ(control.mode, 2);
    EXPECT_EQ(control.value2, 2);
    AudSdlocnStatus s = Status();
    EXPECT_EQ(s.bInitOK, 1u);
    EXPECT_EQ(s.enable, 1u);
    EXPECT_EQ(s.lCurrPos, -1);
    EXPECT_EQ(s.bSdLocnSwitch, 1u);
    EXPECT_EQ(s.soundSpeed, 347.0f);
    // Angle ranges: ignored outside min < max <= 180, refused by the library for min 7.
    struct Range {
        int32_t lo, hi;
        int32_t keptLo, keptHi;
    };
    const Range ranges[] = {{0, 180, 0, 180}, {90, 90, 0, 180}, {0, 181, 0, 180}, {10, 120, 10, 120},
                            {7, 100, 10, 120}, {-5, 100, 10, 120}};
    for (const Range &r : ranges) {
        Send(TASKIDX_AUDCTRL, AUD_MSG_SET_ANGLE_RANGE, r.lo, r.hi);
        Sync();
        s = Status();
        int32_t lo = 0, hi = 0;
        std::memcpy(&lo, s.params + 148, 4);
        std::memcpy(&hi, s.params + 152, 4);
        EXPECT_EQ(lo, r.keptLo) << r.lo << "/" << r.hi;
        EXPECT_EQ(hi, r.keptHi) << r.lo << "/" << r.hi;
    }
    EXPECT_TRUE(audtest::LogHas("Auds", "set Lev Min/Max Value params fail."));
    // Microphone-check and phase data land at their byte ranges and clear the echo switch.
    uint8_t check[28];
    for (uint32_t i = 0; i < 28u; ++i) {
        check[i] = static_cast<uint8_t>(i + 1u);
    }
    SendData(AUD_MSG_SET_MIC_CHECK, check, sizeof(check));
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "set sdlocn params success"));
    const uint8_t phase[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    SendData(AUD_MSG_SET_PHASE_PARAM, phase, sizeof(phase));
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Set Phase Check Param Success"));
    s = Status();
    EXPECT_EQ(std::memcmp(s.params + 112, check, 28), 0);
    EXPECT_EQ(std::memcmp(s.params + 140, phase, 8), 0);
    EXPECT_EQ(s.bMaecSwitch, 0u);
    // Sixty temperature reports of 25 degrees, then a frame: the speed follows the rule.
    for (int i = 0; i < 60; ++i) {
        Send(TASKIDX_AUDMONIT, AUD_MSG_BSP_TEMP, 25);
    }
    Frames(2u);  // one 16 ms block
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Sd_Locn temp cnt 60, c speed is : 343.00"));
    (void)calls(&tuning, &control, &speedUpdates);
    EXPECT_EQ(speedUpdates, 1);
    EXPECT_EQ(Status().soundSpeed, 343.0f);
    (void)AudSdlocnBindLibrary(nullptr);
    dlclose(lib);
}

// The board's sensor reads 5 degrees above the air: the rule takes t = reading - 5.
TEST_F(Sdlocn, SpeedOfSoundFollowsTheAlgorithmsOffsetRule)
{
    const struct {
        float celsius;
        float speed;
    } rows[] = {{5.0f, 0.0f},   {5.5f, 343.0f}, {25.0f, 343.0f}, {25.5f, 347.0f}, {35.0f, 347.0f},
                {35.5f, 350.0f}, {49.9f, 350.0f}, {50.0f, 0.0f},  {-10.0f, 0.0f}};
    for (const auto &r : rows) {
        EXPECT_EQ(AudSdlocnSpeedForTemperature(r.celsius), r.speed) << r.celsius;
    }
}

TEST_F(Sdlocn, SpeakerPositionIsWrittenUnderTheDataDirectoryOnly)
{
    char path[512];
    ASSERT_EQ(AudSdlocnSpkPosPath(path, sizeof(path)), 0u);
    EXPECT_EQ(std::string(path).rfind(dir_.path(), 0), 0u) << path;
    Send(TASKIDX_AUDCTRL, AUD_MSG_SPK_POSITIVE, 0x01020304);
    Sync();
    struct stat st = {};
    ASSERT_EQ(stat(path, &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4);
    const std::string bytes = vyra::test::ReadFile(path);
    int32_t v = 0;
    std::memcpy(&v, bytes.data(), 4);
    EXPECT_EQ(v, 0x01020304);
    // A link in its place is not followed.
    ASSERT_EQ(unlink(path), 0);
    const std::string target = dir_.path() + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), path), 0);
    Send(TASKIDX_AUDCTRL, AUD_MSG_SPK_POSITIVE, 5);
    Sync();
    EXPECT_TRUE(audtest::LogHas("Auds", "fpSpkPos is Null."));
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    (void)unlink(path);  // the data directory is the next test's too
}

}  // namespace

namespace {

TEST(SdlocnDiag, RunLengthFormTable)
{
    struct Row {
        std::vector<int32_t> values;
        const char *text;
    };
    const Row rows[] = {
        {{5, 5, 5, 7}, "3*5,7"},
        {{7}, "7"},
        {{1, 2, 3}, "1,2,3"},
        {{-4, -4}, "2*-4"},
        {{1, 1, 2, 2, 2, 3}, "2*1,3*2,3"},
        {std::vector<int32_t>(30, 9), "30*9"},
    };
    for (const Row &r : rows) {
        char out[256];
        const uint32_t n = AudSdlocnRunLength(r.values.data(), static_cast<uint32_t>(r.values.size()), out, sizeof(out));
        EXPECT_STREQ(out, r.text);
        EXPECT_EQ(n, std::strlen(r.text));
    }
    char small[4];
    const int32_t v[3] = {100, 200, 300};
    EXPECT_EQ(AudSdlocnRunLength(v, 3u, small, sizeof(small)), 0u);
}

TEST(SdlocnDiag, EnergyRecordsFollowTheirCadenceOnTheFrameCount)
{
    AudSdlocnReset();
    audtest::ClearLog();
    AudSdlocnMicStatus st = {};
    st.micCount = 3u;
    st.mic[1][0] = 1;  // microphone 2 too quiet
    st.lowDb[1] = -61.5f;
    const struct {
        uint32_t writePos;
        size_t lines;  // "MIC[2]ENG TOO SMALL ERROR" so far
    } steps[] = {{1u, 0u}, {225000u, 0u}, {225001u, 1u}, {225002u, 1u}, {450001u, 1u}, {450002u, 2u}};
    for (const auto &s : steps) {
        AudSdlocnMicEnergyRecord(&st, s.writePos);
        EXPECT_EQ(CountLines("MIC[2]ENG TOO SMALL ERROR"), s.lines) << s.writePos;
    }
    EXPECT_TRUE(audtest::LogHas("Auds", "LOW BAND ENERGY:0.0 -61.5 0.0 "));
    // The whole array's status takes over, on its hourly cadence.
    st.array[2] = 3;
    AudSdlocnMicEnergyRecord(&st, 450003u);
    AudSdlocnMicEnergyRecord(&st, 900003u);
    EXPECT_EQ(CountLines("ALL LEV MIC ENG TOO BIG ERROR"), 1u);
    AudSdlocnMicEnergyRecord(&st, 900004u);
    EXPECT_EQ(CountLines("ALL LEV MIC ENG TOO BIG ERROR"), 2u);
    AudSdlocnMicEnergyRecord(nullptr, 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "pstChan is NULL ~!"));
}

TEST(SdlocnDiag, NoiseAndMeccLineAfterThirtySamplesTakenEveryNinetyFourthOccasion)
{
    AudSdlocnReset();
    audtest::ClearLog();
    for (uint32_t k = 1; k <= 94u * 30u; ++k) {
        AudSdlocnMeccLog(k <= 94u * 3u ? 5.9f : 7.0f, 0.25f * static_cast<float>(k / 94u));
        if (k < 94u * 30u) {
            ASSERT_EQ(CountLines("NOISE["), 0u) << k;
        }
    }
    EXPECT_TRUE(audtest::LogHas("Auds", "NOISE[3*5,27*7], MECC[3*0,4*1,4*2,4*3,4*4,4*5,4*6,3*7]"));
}

}  // namespace

namespace {

// Capture point 58 (or the task's own switch) opens the tracks under the capture root; every
// track grows by 256 samples a block; the point off closes them; a failed write stops it once.
TEST_F(Sdlocn, CaptureOnPointFiftyEightWritesAlignedTracksUnderTheCaptureRoot)
{
    const std::string root = AudioGetCapRootPath();
    ASSERT_EQ(root.rfind(dir_.path(), 0), 0u) << root;
    std::vector<int32_t> m48(768, 40000), m16(256, 7);
    std::vector<int16_t> echo(256, 3);
    AudSdlocnCapBlock b = {};
    b.azimuth = 90;
    b.vadProb = 0.5f;
    b.echo = echo.data();
    for (uint32_t m = 0; m < 2u; ++m) {
        b.mic48k[m] = m48.data();
        b.mic16k[m] = m16.data();
    }
    EXPECT_EQ(AudAICapFaceAndSdlocnData(&b, 2u), 0u);
    AudioCapOpenTargetId(1u, 58u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(AudAICapFaceAndSdlocnData(&b, 2u), 1u);
    }
    AudioCapOpenTargetId(0u, 58u);
    EXPECT_EQ(AudAICapFaceAndSdlocnData(&b, 2u), 0u);
    const struct {
        const char *name;
        off_t size;
    } files[] = {{"AiLevel.pcm", 3 * 512}, {"vadStatus.pcm", 3 * 512}, {"errEcho.pcm", 3 * 512},
                 {"mic48k16bit2.pcm", 3 * 1536}, {"mic16k32bit1.pcm", 3 * 1024}, {"AiREF2.pcm", 0},
                 {"AiAngData.txt", 0}};
    for (const auto &f : files) {
        struct stat st = {};
        ASSERT_EQ(stat((root + f.name).c_str(), &st), 0) << f.name;
        EXPECT_EQ(st.st_size, f.size) << f.name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.name;
    }
    const std::string level = vyra::test::ReadFile(root + "AiLevel.pcm");
    int16_t first = 0;
    std::memcpy(&first, level.data(), 2);
    EXPECT_EQ(first, 90);
    const std::string mic = vyra::test::ReadFile(root + "mic48k16bit1.pcm");
    std::memcpy(&first, mic.data(), 2);
    EXPECT_EQ(first, 32767);
    // A file size limit stands in for a full disk.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 5000;  // three blocks of the largest track fit, the fourth does not
    AudSdlocnSetCapSwitch(1u);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    uint32_t running[4];
    for (uint32_t &r : running) {
        r = AudAICapFaceAndSdlocnData(&b, 2u);
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &old, nullptr), 0);
    EXPECT_EQ(running[0], 1u);
    EXPECT_EQ(running[3], 0u);
    EXPECT_EQ(CountLines("sdlocn capture write failed, capture stopped"), 1u);
    AudSdlocnSetCapSwitch(0u);
}

}  // namespace
