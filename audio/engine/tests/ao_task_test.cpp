// The output task AUDAO on the real bus with a test output HAL loaded by name: the binding and
// its callback table, the driver thread's ticks, the period and its sender table, sleep, the
// blocked check, quitting with the library already stopped, the routing matrix and the
// device reads out of the output queues.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_aotask.h"
#include "ao_task_fixture.h"
#include "auds_ao_proc.h"
#include "audm_xml_cfg.h"
#include "audio_device.h"
#include "../config/audm_dev_caps_internal.h"
#include "vyra_audio_monitor.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_stream_impl.h"
#include "ao_test_hal.h"
#include "vyra_test_paths.h"
#include "vyra_test_tone.h"
#include "echo_metrics.h"

using audtest::Hal;
using audtest::PairValue;
using audtest::PostDecodeFrame;
using audtest::RecordingTask;

namespace {

constexpr uint32_t kOk = 0xF100u;
constexpr uint32_t kFrame = 384u;


size_t CountLog(const char *text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

uint32_t Waiting(uint32_t queue)
{
    uint32_t err = 0;
    return AcmQueGetNodeNum(Mgr(), queue, &err);
}

// A node of `channels` planes into a queue; plane c holds base + 1000 c + i.
void PostNode(uint32_t queue, uint32_t channels, int base)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kFrame; ++i) {
            pcm[c * kFrame + i] = static_cast<int16_t>(base + 1000 * static_cast<int>(c) + static_cast<int>(i));
        }
    }
    node->channels = channels;
    node->samples = kFrame;
    ASSERT_EQ(AcmQuePost(Mgr(), node, queue), ACM_QUE_OK);
}

std::vector<int16_t> Ramp(int start)
{
    std::vector<int16_t> v(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i) {
        v[i] = static_cast<int16_t>(start + static_cast<int>(i));
    }
    return v;
}

std::atomic<uint64_t> g_virtualUs{0};
uint64_t VirtualClock()
{
    return g_virtualUs.load();
}
void Advance33ms()
{
    g_virtualUs.fetch_add(33000u);
}

class AoTask : public audtest::AoTaskFixture {};

TEST_F(AoTask, BindsTheHalInOrderAndHandsTheWholeTableByAddress)
{
    Hal &hal = Start(false);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0u, 0xFFFFFFFFu}, {10u, 1u}, {48u, 0u}, {47u, 0u}};
    EXPECT_EQ(hal.Cmds(), want);
    EXPECT_EQ(hal.Fn<uint32_t (*)(void)>("TestHaoSco")(), 1u);
    AoAdaptCallbackTable t = {};
    ASSERT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    EXPECT_EQ(t.getDataFunc, &AudFillOutput);
    EXPECT_EQ(t.setMatrixMapFunc, &AudSetMatrixMap);
    EXPECT_EQ(t.setAOInfoFunc, &AudAoSetAoInfo);
    EXPECT_EQ(t.setOutputMapUsedFunc, &AudAoSetOutPortMap);
    EXPECT_EQ(t.setOutputMapEnableFunc, &AudAoSetOutPortUsed);
    EXPECT_EQ(t.getProcTimesFunc, &AudAoGetProcTimes);
    EXPECT_EQ(t.driveFunc, &AudAoDriveSemPost);
    EXPECT_NE(t.logFunc, nullptr);
    EXPECT_EQ(t.initFarrowFilterFunc, &AudAoInitFarrow);
    EXPECT_EQ(t.farrowFilterFunc, &AudAoFarrowFilter);
    EXPECT_EQ(t.sendToMasterFunc, &AudAoSendDataToMasterCpu);
    EXPECT_EQ(t.portSupportFunc, &AudsSetPortSupportList);
    EXPECT_EQ(t.virtualIOStreamFunc, &AudAoVirtualIoStream);
    EXPECT_EQ(t.setDirectEqCurveFunc, &AudSetDirectEqCurve);
    EXPECT_EQ(t.reserved17, nullptr);
    EXPECT_EQ(t.reserved20, nullptr);
    // The last slots arrive too: the library copies the table by its size, not a 32-bit figure.
    EXPECT_EQ(t.outputAllowedFunc, &AudAoIsUltraSending);
    EXPECT_NE(t.capDataFunc, nullptr);
}

// The library's log lines: every one into the engine's log at the info level; one the library
// gives a level also to the engine manager at that level, under the library's line.
TEST_F(AoTask, TheLibrarysLogLinesReachTheEngineLogAndLeveledOnesTheManager)
{
    Hal &hal = Start(false);
    AoAdaptCallbackTable t = {};
    ASSERT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    ASSERT_NE(t.logFunc, nullptr);
    (void)mctrl_.Take();
    audtest::ClearLog();
    t.logFunc(0, "/hal/ao_play.cpp", 17, "plain line %d", 1);
    t.logFunc(3, "/hal/ao_dev_event.cpp", 42, "leveled %s", "line");
    int plain = 0, leveled = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        if (l.module == "Auds" && l.level == AUDM_LOG_LEVEL_INFO) {
            plain += l.text == "plain line 1";
            leveled += l.text == "leveled line";
        }
    }
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(leveled, 1);
    // Other reports of the task may reach the manager first: the record is waited for itself.
    int records = 0;
    for (int waits = 0; records == 0 && waits < 8 && mctrl_.WaitCount(1u); ++waits) {
        for (const audtest::Received &r : mctrl_.Take()) {
            if (r.msg.uwMsgID != AUDS_MSG_SLAVE_LOG || r.data.size() < sizeof(AudSlaveLogRecord)) {
                continue;
            }
            AudSlaveLogRecord rec;
            std::memcpy(&rec, r.data.data(), sizeof(rec));
            rec.text[sizeof(rec.text) - 1u] = '\0';
            EXPECT_EQ(std::strstr(rec.text, "plain line"), nullptr);
            if (std::strstr(rec.text, "leveled line") != nullptr) {
                ++records;
                EXPECT_EQ(rec.level, 3);
                EXPECT_EQ(rec.line, 42);
            }
        }
    }
    EXPECT_EQ(records, 1);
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

TEST_F(AoTask, QuitWithTheHalAlreadyStoppedJoinsTheDriverThread)
{
    Hal &hal = Start();
    hal.Run(2u);
    hal.StopPlay();  // no tick will come any more
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1001u), 0u);
    for (bool acked = false; !acked;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const audtest::Received &r : ctrl_.Take()) {
            acked = acked || (r.msg.uwMsgID == AUD_MSG_QUIT_ACK && r.msg.sdwParam1 == 5);
        }
    }
    EXPECT_EQ(AudAoDriverRunning(), 1u);
    Stop();  // the entry returns only after the driver thread was joined
    EXPECT_EQ(AudAoDriverRunning(), 0u);
}

TEST_F(AoTask, DecodedFramesRouteToTheMappedPortsAndRefusedEditsChangeNothing)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L, decR = AUD_INPUT_E_DEC01_L + 1u;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &decR, 1u, 1u), 0u);
    // One input out of range refuses the whole edit.
    const uint32_t bad[] = {decR, AUD_INPUT_E_BUTT};
    EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, bad, 2u, 1u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_BUTT, &decL, 1u, 1u), AUDAO_ERR_PARAM);
    AudAoMapRow row = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &row), 0u);
    static_assert(sizeof(AudAoMapRow) == 1528u, "map row record");
    int connected = 0;
    for (const AudAoMapPair &p : row.pairs) {
        connected += p.value;
        if (p.inPort == static_cast<int32_t>(decL)) {
            EXPECT_EQ(p.value, 1);
        }
    }
    EXPECT_EQ(connected, 1);
    PostDecodeFrame(1u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(100));
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), Ramp(-300));
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_SPK_L_LOW), std::vector<int16_t>(kFrame, 0));
    // Disconnected again: silence.
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 0u), 0u);
    PostDecodeFrame(1u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
}

// The library's map puts every decode site's pair on the BYOM output (as the client's output
// configuration does): once the BYOM device's event marks its ports mapped and used, a site's
// decoded frame reaches the BYOM port queues and the device read of the virtual audio device,
// while the main outputs, whose rows the library leaves alone, stay silent.
TEST_F(AoTask, TheLibrarysMapCarriesDecodeSitesOntoTheByomOutput)
{
    Hal &hal = Start();
    constexpr uint32_t kByomL = 38u, kByomR = 39u;  // the BYOM output pair
    static AcmStMatrixOutportMap rows[2];
    AcmStMatrixCfgNode outs[2] = {};
    for (uint32_t side = 0; side < 2u; ++side) {
        rows[side] = {};
        rows[side].outPortIndex = kByomL + side;
        for (uint32_t site = 0; site < 40u; ++site) {
            rows[side].inPort[site] = {AUD_INPUT_E_DEC01_L + 2u * site + side, 1u};
        }
        rows[side].inPortNum = 40u;
        outs[side].portType = 1u;
        outs[side].portIndex = kByomL + side;
        outs[side].enable = 1u;
    }
    ASSERT_EQ(AudSetMatrixMap(0u, 2u, nullptr, outs, rows), static_cast<int32_t>(kOk));
    EXPECT_EQ(PairValue(kByomL, AUD_INPUT_E_DEC01_L + 4u), 1);
    EXPECT_EQ(PairValue(kByomR, AUD_INPUT_E_DEC01_L + 5u), 1);
    // Before the device is there nothing is queued for it.
    PostDecodeFrame(3u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(kByomL), Ramp(100));
    EXPECT_EQ(Waiting(Q_AO_OUT_BYOM_L_F), 0u);
    for (uint32_t port : {kByomL, kByomR}) {
        ASSERT_EQ(AudAoSetOutPortMap(port, 1u), static_cast<int32_t>(kOk));
        ASSERT_EQ(AudAoSetOutPortUsed(port, 1u), static_cast<int32_t>(kOk));
    }
    PostDecodeFrame(3u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
    const std::pair<uint32_t, int> reads[] = {{kByomL, 100}, {kByomR, -300}};
    for (const auto &r : reads) {
        std::vector<int16_t> buf(kFrame, 55);
        AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(r.first, &req, 1u), static_cast<int32_t>(kOk)) << r.first;
        EXPECT_EQ(buf, Ramp(r.second)) << r.first;
    }
}

// The terminal type starts the library (its processor record, then the configuration folder)
// and opens the far-end mix; the working format goes to the library as 8 ms at 48 kHz only.
TEST_F(AoTask, TheTerminalTypeStartsTheHalAndOpensTheReceiveGain)
{
    Hal &hal = Start(false);
    EXPECT_EQ(AudAoGetRcvGain(), 0);
    // Decode-site audio is silent until the terminal type.
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    PostDecodeFrame(1u, Ramp(100), Ramp(100));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
    const size_t bound = hal.Cmds().size();
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 3, 0), 0u);  // 32 kHz: refused, nothing sent
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 5, 0), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1004u, 3), 0u);
    Sync();
    EXPECT_EQ(AudAoGetRcvGain(), 8192);
    std::vector<uint32_t> after;
    const std::vector<std::pair<uint32_t, uint32_t>> cmds = hal.Cmds();
    for (size_t i = bound; i < cmds.size(); ++i) {
        after.push_back(cmds[i].first);
    }
    EXPECT_EQ(after, (std::vector<uint32_t>{24u, 25u, 2u, 3u}));
    EXPECT_EQ(cmds[bound].second, 8u);
    EXPECT_EQ(cmds[bound + 1u].second, 5u);
    PostDecodeFrame(1u, Ramp(100), Ramp(100));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(100));
}

TEST_F(AoTask, MapEditsFromAnotherThreadNeverTearAPeriod)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            (void)AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, i & 1u);
            std::this_thread::yield();
        }
    });
    const std::vector<int16_t> level(kFrame, 1000);
    const uint32_t mixed0 = hal.Mixed();
    for (int p = 0; p < 100; ++p) {
        PostDecodeFrame(1u, level, level);
        hal.Run(1u);
        const std::vector<int16_t> got = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        ASSERT_TRUE(got == level || got == std::vector<int16_t>(kFrame, 0)) << "period " << p;
    }
    done.store(true);
    editor.join();
    EXPECT_EQ(hal.Mixed(), mixed0);
}

TEST_F(AoTask, DeviceReadsAt48kCopyAFrameAndAnEmptyQueueGivesZeros)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_SPK_L_LOW, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_SPK_L_LOW, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_SPK_L_LOW, 1u), static_cast<int32_t>(kOk));
    PostDecodeFrame(1u, Ramp(7), Ramp(7));
    hal.Run(1u);
    ASSERT_EQ(Waiting(Q_AO_OUT_SPK_L_LOW_F), 1u);
    std::vector<int16_t> buf(kFrame, 55);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW, &req, 1u), static_cast<int32_t>(kOk));
    EXPECT_EQ(buf, Ramp(7));
    EXPECT_EQ(req.engineValue, 2u);
    std::fill(buf.begin(), buf.end(), 55);
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW, &req, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
    EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 0));
    // Bad arguments.
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_BUTT, &req, 1u), static_cast<int32_t>(AUDAO_HAL_BAD_PARAM));
    AoGetDataRequest none = {nullptr, 768u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(0u, &none, 1u), static_cast<int32_t>(AUDAO_HAL_NULL));
    // A port without a queue (the platform HDMI pair) never reads a decode queue.
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_ANDROID_HDMI_L, &req, 0u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
}

TEST_F(AoTask, DeviceReadsAt44kGive441SamplesOfAContinuousTone)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    const double f = 1000.0;
    uint64_t n = 0;
    std::vector<int16_t> out;
    std::vector<int16_t> buf(441u);
    uint32_t firstCode = 0u;
    bool first = true;
    for (int p = 0; p < 250; ++p) {
        std::vector<int16_t> frame(kFrame);
        for (uint32_t i = 0; i < kFrame; ++i, ++n) {
            frame[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * f * n / 48000.0)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        // A 10 ms device read every 10 ms of output: 5 reads per 6 periods.
        while (Waiting(Q_AO_OUT_MAINOUT_L_F) >= 1u) {
            AoGetDataRequest req = {buf.data(), 441u * 2u, 0u, 4u, 0u, 0u};
            const int32_t r = AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u);
            if (first) {
                firstCode = static_cast<uint32_t>(r);
                first = false;
            }
            if (r == static_cast<int32_t>(kOk)) {
                EXPECT_EQ(req.reserved, 441u);
                out.insert(out.end(), buf.begin(), buf.end());
            }
        }
    }
    EXPECT_EQ(firstCode, AUDAO_HAL_NO_DATA);
    ASSERT_GT(out.size(), 441u * 150u);
    // The tone at 1 kHz of a 44.1 kHz signal, without seams: Goertzel power at f against its
    // neighbours, and no step larger than a clean tone's.
    const size_t skip = 441u * 4u;
    double best = 0.0, at = 0.0;
    for (double g = 900.0; g <= 1100.0; g += 25.0) {
        const double w = 2.0 * M_PI * g / 44100.0, c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = skip; i < out.size(); ++i) {
            const double s = out[i] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best) {
            best = power;
            at = g;
        }
    }
    EXPECT_EQ(at, 1000.0);
    const double cleanStep = 8000.0 * 2.0 * M_PI * f / 44100.0;
    int maxStep = 0;
    for (size_t i = skip + 1u; i < out.size(); ++i) {
        maxStep = std::max(maxStep, std::abs(out[i] - out[i - 1u]));
    }
    EXPECT_LE(maxStep, 2.0 * cleanStep);
}

// The ultrasonic block: fetched on the SPK_L_LOW read, the same on SPK_L_HIGH, none on other
// ports nor on a 44.1 kHz read; a new signal takes over only where the playing one ends.
TEST_F(AoTask, UltrasoundRidesOnly48kSpeakerReadsAndSwapsAtTheSignalsEnd)
{
    (void)Start();
    constexpr uint32_t kLen = 1000u;
    std::vector<int16_t> a(kLen), b(kLen);
    for (uint32_t i = 0; i < kLen; ++i) {
        a[i] = static_cast<int16_t>(static_cast<int>(i * 37u % 20001u) - 10000);
        b[i] = static_cast<int16_t>(-a[i] / 2);
    }
    ASSERT_EQ(AudAoUltraSetSignal(a.data(), kLen, 0u), 0u);
    AudAoUltraSetSending(1u, 1u);
    EXPECT_EQ(AudAoIsUltraSending(), 1);
    // The model: a position in the playing signal, the block scaled by 0.15 toward zero.
    const std::vector<int16_t> *playing = &a;
    uint32_t pos = 0;
    bool pending = false;
    auto next = [&](std::vector<int16_t> &blk) {
        blk.assign(kFrame, 0);
        for (uint32_t i = 0; i < kFrame; ++i) {
            if (pos == kLen) {
                if (pending) {
                    playing = &b;
                    pending = false;
                    pos = 0;
                    for (uint32_t k = i; k < kFrame; ++k) {
                        blk[k] = 0;
                    }
                    return;
                }
                pos = 0;
            }
            blk[i] = static_cast<int16_t>(static_cast<int32_t>((*playing)[pos++] * 0.15));
        }
    };
    std::vector<int16_t> buf(kFrame), want;
    for (int period = 0; period < 8; ++period) {
        SCOPED_TRACE(period);
        if (period == 3) {
            ASSERT_EQ(AudAoUltraSetSignal(b.data(), kLen, 0u), 0u);
            pending = true;
        }
        next(want);
        AoGetDataRequest main = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &main, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
        EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 0));
        for (uint32_t port : {AUD_OUTPUT_E_SPK_L_LOW, AUD_OUTPUT_E_SPK_L_HIGH}) {
            AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
            EXPECT_EQ(AudFillOutput(port, &req, 1u), static_cast<int32_t>(kOk));
            EXPECT_EQ(buf, want) << "port " << port;
        }
        // A 44.1 kHz speaker read gets none of it.
        std::vector<int16_t> low(441u, 9);
        AoGetDataRequest req44 = {low.data(), 441u * 2u, 0u, 4u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_R_LOW, &req44, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
        EXPECT_EQ(low, std::vector<int16_t>(441u, 0));
    }
    EXPECT_EQ(playing, &b);  // the new signal did take over
    AudAoUltraSetSending(0u, 0u);
    EXPECT_EQ(AudAoIsUltraSending(), 0);
}

// A port whose queue keeps a backlog loses one frame per period once the backlog lasted 1000
// periods, and goes on losing while it lasts.
TEST_F(AoTask, ABacklogLasting1000PeriodsIsDrainedAFramePerPeriod)
{
    Hal &hal = Start();
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    hal.Run(2u);  // two frames ahead of the reader
    std::vector<int16_t> buf(kFrame);
    std::vector<uint32_t> depth;
    for (int p = 0; p < 1010; ++p) {
        hal.Run(1u);
        AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        ASSERT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u), static_cast<int32_t>(kOk));
        depth.push_back(Waiting(Q_AO_OUT_MAINOUT_L_F));
    }
    size_t firstDrop = depth.size();
    for (size_t i = 0; i < depth.size(); ++i) {
        if (depth[i] < 2u) {
            firstDrop = i;
            break;
        }
    }
    // Two queued before each period's check: the counter starts with the first period.
    ASSERT_LT(firstDrop, depth.size());
    EXPECT_GE(firstDrop, 997u);
    EXPECT_LE(firstDrop, 1001u);
    for (size_t i = 0; i + 1u < firstDrop; ++i) {
        ASSERT_EQ(depth[i], 2u) << i;
    }
    EXPECT_EQ(depth.back(), 1u);
}

std::vector<uint8_t> OpsFrame(uint32_t sequence, uint32_t marker, int16_t left, int16_t right)
{
    std::vector<uint8_t> f(AUDAO_OPS_FRAME_BYTES);
    for (uint32_t i = 0; i < 480u; ++i) {
        std::memcpy(&f[2u * i], &left, 2u);
        std::memcpy(&f[960u + 2u * i], &right, 2u);
    }
    std::memcpy(&f[1920], &sequence, 4u);
    std::memcpy(&f[1924], &marker, 4u);
    return f;
}

// Frames from another processor: the length decides, a wrong constant and a gap in the
// sequence are counted, an accepted frame reaches the ports' queues.
TEST_F(AoTask, FramesFromAnotherProcessorAreTakenOnlyAtTheirExactLength)
{
    ASSERT_EQ(AudAoSetOutPortMap(31u, 1u), static_cast<int32_t>(kOk));  // UAC_L
    ASSERT_EQ(AudAoSetOutPortUsed(31u, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
        uint32_t want;
        uint32_t queued;  // frames in UAC_L's queue afterwards
        uint32_t badFixed, contFailed;
    };
    std::vector<uint8_t> shortFrame = OpsFrame(5, AUDAO_OPS_MARKER, 1, 2);
    shortFrame.pop_back();
    std::vector<uint8_t> longFrame = OpsFrame(5, AUDAO_OPS_MARKER, 1, 2);
    longFrame.push_back(0);
    const Case cases[] = {
        {"1927 bytes", shortFrame, AUDAO_ERR_PARAM, 0u, 1u, 0u},
        {"1929 bytes", longFrame, AUDAO_ERR_PARAM, 0u, 2u, 0u},
        {"sequence 7", OpsFrame(7, AUDAO_OPS_MARKER, 100, -100), 0u, 1u, 2u, 0u},
        {"sequence 9: one lost", OpsFrame(9, AUDAO_OPS_MARKER, 100, -100), 0u, 2u, 2u, 1u},
        {"sequence 10, wrong constant", OpsFrame(10, 0xA1A2A3A5u, 100, -100), 0u, 3u, 3u, 1u},
        {"empty", {}, AUDAO_ERR_PARAM, 3u, 4u, 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudAoRcvSoftData(c.frame.empty() ? nullptr : c.frame.data(), static_cast<uint32_t>(c.frame.size())),
                  c.want);
        AudAoFrameStats st = {};
        AudAoGetFrameStats(&st);
        EXPECT_EQ(st.rcvDataBadFixedCnt, c.badFixed);
        EXPECT_EQ(st.rcvDataContFailedCnt, c.contFailed);
        EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), c.queued);
    }
    std::vector<int16_t> buf(kFrame);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    ASSERT_EQ(AudFillOutput(31u, &req, 1u), static_cast<int32_t>(kOk));
    EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 100));
    // The slot frame: 3456 bytes exactly.
    std::vector<uint8_t> slot(AUDAO_SLOT_FRAME_BYTES, 0);
    EXPECT_EQ(AudAoRcvOutData(slot.data(), 3455u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoRcvOutData(nullptr, 3456u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoRcvOutData(slot.data(), 3456u), 0u);
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 3u);
    EXPECT_EQ(st.badSlotFrames, 2u);
}

void FillRefQueue(uint32_t nodes)
{
    (void)AcmQueClear(Mgr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    for (uint32_t i = 0; i < nodes; ++i) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(Mgr(), Q_DATA_16K_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(AcmQuePost(Mgr(), node, Q_REF_DATA_3A_F), ACM_QUE_OK);
    }
}

// The echo reference's path: the voice processing up, both processor switches on, the first
// decode site's left channel on MAINOUT_L and that output queued.
void OpenReferencePath()
{
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(1u);
    uint32_t cfg[6] = {0u, 0u, 0u, 1u, 1u, 0u};
    ASSERT_EQ(AudAOCpuResCfg(reinterpret_cast<const uint8_t *>(cfg)), 0u);
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
}

// The reference node: the main output's frame with the period's library time stamp.
TEST_F(AoTask, TheEchoReferenceCarriesTheMainOutputWithTheHalTimeStamp)
{
    Hal &hal = Start();
    g_virtualUs.store(5000000u);
    AudAoSetClockForTest(VirtualClock);
    OpenReferencePath();
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    FillRefQueue(0u);
    PostDecodeFrame(1u, Ramp(-50), Ramp(0));
    hal.Run(1u);
    AudAoProRefData();
    ASSERT_EQ(Waiting(Q_REF_DATA_3A_F), 1u);
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->reserved1, 5000u);  // milliseconds of the library's tick
    const auto *w = static_cast<const uint32_t *>(AcmQueNodePayload(node));
    EXPECT_EQ(w[0], AudAoGetProcTimes());
    EXPECT_EQ(w[1], 1u);  // mono work mode: L only
    EXPECT_EQ(w[2], kFrame);
    const auto *pcm = reinterpret_cast<const int16_t *>(w + 4);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + kFrame), Ramp(-50));
    (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
}

// The reference backlog watchdog: 1250 calls with a backlog, more than 625 of them with a full
// queue, send one reset to the control task; 625 full ones do not.
TEST_F(AoTask, AStuckReferenceQueueSendsOneReset)
{
    (void)Start();
    struct Case {
        uint32_t fullCalls;
        uint32_t resets;
    };
    for (const Case &c : {Case{625u, 0u}, Case{700u, 1u}}) {
        SCOPED_TRACE(c.fullCalls);
        FillRefQueue(0u);
        AudAoProRefData();  // counters start afresh
        const uint32_t before = AudAoGetRefFullCount();
        FillRefQueue(6u);
        for (uint32_t i = 0; i < c.fullCalls; ++i) {
            AudAoProRefData();
        }
        FillRefQueue(5u);
        for (uint32_t i = c.fullCalls; i < 1250u; ++i) {
            AudAoProRefData();
        }
        EXPECT_EQ(AudAoGetRefFullCount() - before, c.resets);
    }
    for (bool reset = false; !reset;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const audtest::Received &r : ctrl_.Take()) {
            reset = reset || r.msg.uwMsgID == AUD_MSG_RESET_REF;
        }
    }
    FillRefQueue(0u);
}

// The stream layer reads the output task's queues through the task's entries of its peer
// table, installed while the task runs and taken away when it ends.
TEST_F(AoTask, TheStreamLayerReadsTheOutputQueuesWhileTheTaskRuns)
{
    Hal &hal = Start();
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    ASSERT_NE(peers.aoFillOutput, nullptr);
    ASSERT_NE(peers.aoSetOutPortMap, nullptr);
    ASSERT_NE(peers.aoSetOutPortUsed, nullptr);
    ASSERT_NE(peers.aoResetDevSrc, nullptr);
    constexpr uint32_t kSubmixL = 85u;
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(kSubmixL, &decL, 1u, 1u), 0u);
    EXPECT_EQ(peers.aoSetOutPortMap(kSubmixL, 1u), kOk);
    EXPECT_EQ(peers.aoSetOutPortUsed(kSubmixL, 1u), kOk);
    (void)AcmQueClear(Mgr(), 15u, __FILE__, __LINE__);
    PostDecodeFrame(1u, Ramp(1000), Ramp(0));
    hal.Run(1u);
    std::vector<int16_t> buf(kFrame);
    EXPECT_EQ(peers.aoFillOutput(kSubmixL, buf.data(), kFrame * 2u, 5u, 1u), kOk);
    EXPECT_EQ(buf, Ramp(1000));
    peers.aoResetDevSrc(kSubmixL);
    Stop();
    EXPECT_EQ(IAEStreamGetPeers().aoFillOutput, nullptr);
}

// A device at another rate (16 kHz): every 8 ms frame goes through the port's own resampler.
TEST_F(AoTask, DeviceReadsAtAnotherRateGoThroughThePortsResampler)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_C, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_C, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_C, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_C_F, __FILE__, __LINE__);
    std::vector<double> out;
    uint64_t n = 0;
    std::vector<int16_t> buf(128u);
    for (int p = 0; p < 125; ++p) {
        std::vector<int16_t> frame(kFrame);
        for (uint32_t i = 0; i < kFrame; ++i, ++n) {
            frame[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 500.0 * n / 48000.0)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        AoGetDataRequest req = {buf.data(), 128u * 2u, 0u, 1u, 0u, 0u};
        ASSERT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_C, &req, 1u), static_cast<int32_t>(kOk));
        EXPECT_EQ(req.reserved, 128u);
        out.insert(out.end(), buf.begin(), buf.end());
    }
    const std::vector<double> tail(out.begin() + 128 * 10, out.end());
    EXPECT_GT(vyra::test::Goertzel(tail, 500.0, 16000.0), 100.0 * vyra::test::Goertzel(tail, 700.0, 16000.0));
    EXPECT_NEAR(vyra::test::ToneAmplitude(tail, 500.0, 16000.0), 8000.0, 800.0);
}

}  // namespace

namespace {

// Every playback source of a period, each routed alone to MAINOUT_L: which plane of which node
// reaches which input port, and that every node goes back to its pool exactly once whatever its
// release flags (a lent node returned twice or never shows in the pool's count).
TEST_F(AoTask, EveryPlaybackSourceFillsItsPortsAndEachNodeGoesBackOnce)
{
    struct Case {
        const char *name;
        uint32_t queue, channels, port;
        int want;  // the first sample MAINOUT_L carries (0: silent), the rest ramps from it
    };
    const Case cases[] = {
        {"rcv L of 3", Q_LOCAL_OUT_F, 3u, AUD_INPUT_E_RCV_L, 10},
        {"rcv C of 3", Q_LOCAL_OUT_F, 3u, AUD_INPUT_E_RCV_L + 1u, 1010},
        {"rcv R of 2", Q_LOCAL_OUT_F, 2u, AUD_INPUT_E_RCV_L + 2u, 1010},
        {"rcv C of 2 is silence", Q_LOCAL_OUT_F, 2u, AUD_INPUT_E_RCV_L + 1u, 0},
        {"loop R of mono", Q_LOOP_AO_MATRIX_F, 1u, AUD_INPUT_E_LOOP_L + 2u, 10},
        {"local input C of 3", Q_LOCALIN_TO_AO_MATRIX_F, 3u, AUD_INPUT_E_LOCALIN_L + 1u, 1010},
        {"local input R of 2", Q_LOCALIN_TO_AO_MATRIX_F, 2u, AUD_INPUT_E_LOCALIN_L + 2u, 1010},
        {"tts", Q_AO_OUT_TTS_F, 1u, AUD_INPUT_E_TTS, 10},
        {"tts refuses stereo", Q_AO_OUT_TTS_F, 2u, AUD_INPUT_E_TTS, 0},
        {"input monitor", Q_MIN_LTEN_AO_MATRIX_F, 1u, AUD_INPUT_E_MIN_LTN, 10},
        {"output monitor", Q_MOUT_LTEN_AO_MATRIX_F, 1u, AUD_INPUT_E_MOUT_LTN, 10},
        {"mic 1", Q_MIC01_AO_MATRIX_F, 1u, 0u, 10},
        {"mic 24", Q_MIC01_AO_MATRIX_F + 23u, 1u, 23u, 10},
        {"usb 6", Q_USB1_AO_MATRIX_F + 5u, 1u, 29u, 10},
        {"mic array 3_3", Q_MA1_1_AO_MATRIX_F + 8u, 1u, 48u, 10},
        {"hdmi 4 R", Q_HDMI1_AO_MATRIX_F + 3u, 2u, 57u, 1010},
        {"rca L", Q_RCA_AO_MATRIX_F, 2u, 38u, 10},
        {"share R", Q_ESHARE_AO_MATRIX_F, 2u, 76u, 1010},
        {"sco", Q_SCO_AO_MATRIX_F, 1u, 62u, 10},
        {"hdmi refuses mono", Q_HDMI1_AO_MATRIX_F, 1u, 50u, 0},
        {"decode site 40 R", Q_DEC_OUT01_AO_MATRIX_F + 39u, 2u, AUD_INPUT_E_DEC01_L + 79u, 1010},
    };
    Hal &hal = Start();
    uint32_t err = 0;
    const uint32_t pool = AcmQueGetNodeNum(Mgr(), Q_RAW_DATA_8MS_E, &err);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 1u), 0u);
        PostNode(c.queue, c.channels, 10);
        hal.Run(1u);
        const std::vector<int16_t> got = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        EXPECT_EQ(got, c.want == 0 ? std::vector<int16_t>(kFrame, 0) : Ramp(c.want));
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 0u), 0u);
        EXPECT_EQ(Waiting(c.queue), 0u);
        EXPECT_EQ(AcmQueGetNodeNum(Mgr(), Q_RAW_DATA_8MS_E, &err), pool);
    }
    EXPECT_GE(CountLog("Need Mono Data!"), 1u);
    EXPECT_GE(CountLog("Need Stereo Data!"), 1u);
}

}  // namespace

namespace {

// The echo canceller's gain on an echo of the speaker, fed `far` as its reference: ERLE in dB
// after a 2 s convergence window (16 kHz, 10 ms blocks).
double ErleDb(const std::vector<int16_t> &far, const std::vector<int16_t> &mic)
{
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create();
    const webrtc::StreamConfig cfg(16000, 1);
    webrtc::ProcessingConfig pc = {{cfg, cfg, cfg, cfg}};
    EXPECT_EQ(apm->Initialize(pc), webrtc::AudioProcessing::kNoError);
    apm->echo_cancellation()->Enable(true);
    apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    double in = 0, out = 0;
    std::vector<float> f(160), m(160);
    for (size_t at = 0; at + 160 <= std::min(far.size(), mic.size()); at += 160) {
        for (size_t i = 0; i < 160; ++i) {
            f[i] = far[at + i] / 32768.0f;
            m[i] = mic[at + i] / 32768.0f;
        }
        float *fp = f.data();
        float *mp = m.data();
        EXPECT_EQ(apm->ProcessReverseStream(&fp, cfg, cfg, &fp), webrtc::AudioProcessing::kNoError);
        (void)apm->set_stream_delay_ms(0);
        const double before = [&] { double e = 0; for (float v : m) e += v * v; return e; }();
        EXPECT_EQ(apm->ProcessStream(&mp, cfg, cfg, &mp), webrtc::AudioProcessing::kNoError);
        if (at >= 32000u) {
            in += before;
            for (float v : m) {
                out += static_cast<double>(v) * v;
            }
        }
    }
    delete apm;
    return 10.0 * std::log10(in / (out > 1e-12 ? out : 1e-12));
}

// 48 kHz to 16 kHz by the mean of three (the same for every signal compared).
std::vector<int16_t> To16k(const std::vector<int16_t> &x)
{
    std::vector<int16_t> y(x.size() / 3u);
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = static_cast<int16_t>((x[3 * i] + x[3 * i + 1] + x[3 * i + 2]) / 3);
    }
    return y;
}

// The echo reference as echo cancellation sees it: the reference nodes given as the far end,
// the microphone the speaker's hand-off convolved with a seeded room. The canceller must stay
// within 1 dB of the same canceller fed the test's own source; a wrong channel falls far short.
TEST_F(AoTask, TheEchoReferenceCancelsTheSpeakersEchoAsWellAsTheSource)
{
    Hal &hal = Start();
    OpenReferencePath();
    (void)AcmQueClear(Mgr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    std::mt19937 rng(179u);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<int16_t> src, spk, ref;
    double lp = 0;
    for (uint32_t period = 0; period < 625u; ++period) {  // 5 s
        std::vector<int16_t> frame(kFrame);
        for (int16_t &v : frame) {
            lp = 0.7 * lp + 0.3 * noise(rng);
            v = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, lp)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        const std::vector<int16_t> out = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        AudAoProRefData();
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(Mgr(), Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr) << period;
        const auto *w = static_cast<const uint32_t *>(AcmQueNodePayload(node));
        const auto *pcm = reinterpret_cast<const int16_t *>(w + 4);
        ref.insert(ref.end(), pcm, pcm + w[2]);
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        src.insert(src.end(), frame.begin(), frame.end());
        spk.insert(spk.end(), out.begin(), out.end());
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
    const std::vector<int16_t> spk16 = To16k(spk), ref16 = To16k(ref), src16 = To16k(src);
    const std::vector<double> h = audio_metrics::RoomResponse(0.05, 16000, 40u, 0.25, 7u);
    std::vector<int16_t> mic(spk16.size());
    for (size_t n = 0; n < mic.size(); ++n) {
        double acc = 0;
        for (size_t k = 0; k < h.size() && k <= n; ++k) {
            acc += h[k] * spk16[n - k];
        }
        mic[n] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, acc)));
    }
    const double measured = ErleDb(ref16, mic);
    const double ideal = ErleDb(src16, mic);
    // A wrong-channel reference: another signal of the same level.
    std::vector<int16_t> other(src16.size());
    for (int16_t &v : other) {
        lp = 0.7 * lp + 0.3 * noise(rng);
        v = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, lp)));
    }
    const double wrong = ErleDb(other, mic);
    std::printf("ERLE with the engine's reference %.1f dB, with the source %.1f dB, with another channel %.1f dB\n",
                measured, ideal, wrong);
    // This canceller (webrtc-audio-processing 0.3, moderate suppression) reaches about 17 dB on
    // this room with the ideal reference itself; the engine's reference must do as well.
    EXPECT_GE(measured, 15.0);
    EXPECT_NEAR(measured, ideal, 1.0);
    EXPECT_LT(wrong, ideal - 6.0);
}

}  // namespace

namespace {

// Held-back sources: with the decoder's jitter buffer on and a 40 ms video sync delay (5
// frames) the received mix starts only in the period its queue holds 5 nodes and then takes one
// a period, keeping the backlog; a decode site with a 40 ms delay waits the same way. Without
// the jitter buffer the received mix plays from its first node.
TEST_F(AoTask, DelayedSourcesWaitUntilTheirFramesHaveGathered)
{
    struct Case {
        const char *name;
        bool ajb;          // MSG_SET_AJB_ENABLE from the decode task
        uint32_t queue, port;
        bool site;         // the delay is a decode site's (MSG_SET_STREAM_DELAY)
        uint32_t waitFrom; // the first node plays in the period the queue holds this many
    };
    const Case cases[] = {
        {"received mix, jitter buffer on", true, Q_LOCAL_OUT_F, AUD_INPUT_E_RCV_L, false, 5u},
        {"received mix, jitter buffer off", false, Q_LOCAL_OUT_F, AUD_INPUT_E_RCV_L, false, 1u},
        {"decode site 4 delayed", false, Q_DEC_OUT01_AO_MATRIX_F + 3u, AUD_INPUT_E_DEC01_L + 6u, true, 5u},
    };
    Hal &hal = Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToAo(TASKIDX_AUDDEC, 2846u, c.ajb ? 1 : 0), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1510u, 0, 40), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1265u, c.site ? static_cast<intptr_t>(0xAA000003u) : 0, c.site ? 40 : 0),
                  0u);
        Sync();
        (void)AcmQueClear(Mgr(), c.queue, __FILE__, __LINE__);
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 1u), 0u);
        for (uint32_t n = 1; n < c.waitFrom; ++n) {
            PostNode(c.queue, 2u, 10 * static_cast<int>(n));
            hal.Run(1u);
            EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0)) << n;
            EXPECT_EQ(Waiting(c.queue), n);
        }
        // From the period the backlog is complete, one node a period plays, oldest first.
        for (uint32_t n = c.waitFrom; n < c.waitFrom + 3u; ++n) {
            PostNode(c.queue, 2u, 10 * static_cast<int>(n));
            hal.Run(1u);
            EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(10 * static_cast<int>(n + 1u - c.waitFrom))) << n;
            EXPECT_EQ(Waiting(c.queue), c.waitFrom - 1u);
        }
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 0u), 0u);
        (void)AcmQueClear(Mgr(), c.queue, __FILE__, __LINE__);
    }
    EXPECT_EQ(AudAoGetDelayNodeNum(), 5u);
}

// The dual-mono fold: in the mono work mode, while an encoding runs, a stereo source carries
// (L + R) at about -6 dB each on both of its ports; in the stereo work mode, or without a
// reason to fold, L and R stay apart.
TEST_F(AoTask, TheMonoWorkModeFoldsStereoSourcesWhileTheOutputIsEncoded)
{
    struct Case {
        const char *name;
        intptr_t workMode, encoding;
        bool folded;
    };
    const Case cases[] = {
        {"mono, no encoding", 0, 0, false},
        {"mono, encoding", 0, 1, true},
        {"stereo, encoding", 1, 1, false},
    };
    Hal &hal = Start();
    const uint32_t hdmiL = 50u, hdmiR = 51u;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &hdmiL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &hdmiR, 1u, 1u), 0u);
    std::vector<int16_t> fold(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i) {
        const int l = 10 + static_cast<int>(i), r = 1010 + static_cast<int>(i);
        fold[i] = static_cast<int16_t>(((l * 4105) >> 13) + ((r * 4105) >> 13));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2026u, c.workMode), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1512u, c.encoding), 0u);
        Sync();
        EXPECT_EQ(AudAoIsMixData(), c.folded ? 1u : 0u);
        PostNode(Q_HDMI1_AO_MATRIX_F, 2u, 10);
        hal.Run(1u);
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), c.folded ? fold : Ramp(10));
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), c.folded ? fold : Ramp(1010));
    }
}

// The USB-audio stream state opens and closes the plug-in PC's left output (its map and used
// flags) and is logged only when it changes.
TEST_F(AoTask, TheUsbAudioStreamStateOpensThePlugInPcOutput)
{
    (void)Start();
    audtest::ClearLog();
    constexpr uint32_t kOpsL = 33u;
    EXPECT_EQ(AudAoGetOutPortMap(kOpsL), 0u);
    for (intptr_t state : {1, 1, 0}) {
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1253u, state), 0u);
        Sync();
        EXPECT_EQ(AudAoGetOutPortMap(kOpsL), static_cast<uint32_t>(state));
        EXPECT_EQ(AudAoGetOutPortUsed(kOpsL), static_cast<uint32_t>(state));
    }
    EXPECT_EQ(CountLog("Ao Rcv stream state, Status[0 -> 1]"), 1u);
    EXPECT_EQ(CountLog("Ao Rcv stream state, Status[1 -> 0]"), 1u);
    AudAoUacStreamInfo info = {};
    AudGetUacStreamInfo(&info);
    EXPECT_EQ(info.stateReceived, 1u);
    EXPECT_EQ(info.streamState, 0u);
}

// Ports out of range are refused and change nothing.
TEST_F(AoTask, PortsOutOfRangeAreRefused)
{
    (void)Start();
    audtest::ClearLog();
    const uint32_t rcvL = AUD_INPUT_E_RCV_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &rcvL, 1u, 1u), 0u);
    AudAoMapRow before = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &before), 0u);
    struct Case {
        uint32_t in, out;
    };
    for (const Case &c : {Case{180u, AUD_OUTPUT_E_MAINOUT_L}, Case{rcvL, 90u}}) {
        EXPECT_NE(AudAoSetMapByInPortID(c.in, c.out, 0u), 0u);
    }
    AudAoMapRow after = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &after), 0u);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_EQ(CountLog("Invalid Port ID, inputEquip[180] outputEquip[0]"), 1u);
    EXPECT_EQ(CountLog("Invalid Port ID, inputEquip[86] outputEquip[90]"), 1u);
    EXPECT_EQ(AudAoGetOutPortUsed(90u), 0xAEF00009u);
    EXPECT_EQ(AudAoGetOutPortMap(90u), 0xAEF00009u);
    EXPECT_EQ(AudAoSetOutPortUsed(90u, 1u), static_cast<int32_t>(0xF104u));
    EXPECT_EQ(AudAoSetOutPortMap(90u, 1u), static_cast<int32_t>(0xF104u));
}

}  // namespace

namespace {

AoAdaptCallbackTable TableOf(Hal &hal)
{
    AoAdaptCallbackTable t = {};
    EXPECT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    return t;
}

std::vector<int16_t> ReadPort(uint32_t port)
{
    std::vector<int16_t> buf(kFrame);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(port, &req, 1u), static_cast<int32_t>(kOk)) << port;
    return buf;
}

void OpenPort(uint32_t port, uint32_t queue)
{
    ASSERT_EQ(AudAoSetOutPortMap(port, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(port, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), queue, __FILE__, __LINE__);
}

// A slave processor's period through the library's hand-off slot: the slot frame goes over the
// bus to the master's output task (this one: a single processor is its own master), whose
// handler puts HDMI1_L, HDMI1_R and UAC_L into their ports' queues.
TEST_F(AoTask, ASlavesFrameReachesTheMasterOutputTaskOverTheBus)
{
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.sendToMasterFunc, nullptr);
    OpenPort(17u, Q_AO_OUT_HDMI1_L_F);
    OpenPort(18u, Q_AO_OUT_HDMI1_L_F + 1u);
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    std::vector<int16_t> hdmiL = Ramp(10), hdmiR = Ramp(-2000), uac(480);
    for (uint32_t i = 0; i < 480u; ++i) {
        uac[i] = static_cast<int16_t>(5000 + static_cast<int>(i));
    }
    AoOutDataInfo rec = {};
    rec.outDataPtr[17] = hdmiL.data();
    rec.outDataPtr[18] = hdmiR.data();
    rec.outDataPtr[31] = uac.data();
    rec.frameLen = kFrame;
    EXPECT_EQ(table.sendToMasterFunc(&rec), static_cast<int32_t>(kOk));
    Sync();
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 1u);
    EXPECT_EQ(st.badSlotFrames, 0u);
    EXPECT_EQ(ReadPort(17u), hdmiL);
    EXPECT_EQ(ReadPort(18u), hdmiR);
    EXPECT_EQ(ReadPort(31u), std::vector<int16_t>(uac.begin(), uac.begin() + kFrame));
    // A record without one of its buffers, or none at all, sends nothing.
    rec.outDataPtr[31] = nullptr;
    EXPECT_EQ(table.sendToMasterFunc(&rec), static_cast<int32_t>(0xF10Bu));
    EXPECT_EQ(table.sendToMasterFunc(nullptr), static_cast<int32_t>(0xF103u));
    Sync();
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.ulHdmiDateRcvCount, 1u);
}

// The plug-in PC stream written to the virtual device travels to the master output task only
// while its permission, the wake state, its plug, its stream and its device type's switch are
// all on; each frame carries the next sequence number, so none is counted lost.
TEST_F(AoTask, ThePlugInPcStreamTravelsOnlyWhileEveryOneOfItsSwitchesIsOn)
{
    AudmDevCapsClear();
    auto ops = std::make_unique<AudmDevCapacity>();
    std::memset(ops.get(), 0, sizeof(AudmDevCapacity));
    ops->portId = 0xBB000044u;
    ops->dev = 4u;  // the plug-in PC's output device type
    std::snprintf(ops->devName, sizeof(ops->devName), "%s", "ops");
    ASSERT_NE(AudmAddOutDeviceCapacity(ops.get()), 0u);
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.virtualIOStreamFunc, nullptr);
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    struct Switch {
        const char *name;
        uint16_t id;
        intptr_t p1;
        int32_t p2;
    };
    const Switch switches[] = {
        {"permission", 1226u, 1, 0},
        {"plug", 1247u, 1, 0},
        {"stream", 1253u, 1, 0},
        {"device type", 1249u, static_cast<intptr_t>(0xBB000044u), 1},
    };
    std::vector<int16_t> interleaved(480);
    for (uint32_t i = 0; i < 480u; ++i) {
        interleaved[i] = static_cast<int16_t>(300 + static_cast<int>(i));
    }
    uint32_t sent = 0u;
    for (size_t on = 0; on <= 4u; ++on) {
        SCOPED_TRACE(on);
        if (on > 0u) {
            const Switch &sw = switches[on - 1u];
            EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, sw.id, sw.p1, sw.p2), 0u) << sw.name;
        }
        Sync();
        // Another stream type is not the plug-in PC's.
        table.virtualIOStreamFunc(15u, interleaved.data(), 2u, 240u);
        table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
        sent += on == 4u ? 1u : 0u;
        Sync();
        AudAoFrameStats st = {};
        AudAoGetFrameStats(&st);
        EXPECT_EQ(st.uacDataRcvCount, sent);
    }
    // Asleep, nothing goes.
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 1), 0u);
    Sync();
    table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 0), 0u);
    Sync();
    (void)AcmQueClear(Mgr(), Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
    table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
    Sync();
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.uacDataRcvCount, 2u);
    EXPECT_EQ(st.lastSequence, 1u);
    EXPECT_EQ(st.rcvDataContFailedCnt, 0u);
    EXPECT_EQ(st.rcvDataBadFixedCnt, 0u);
    EXPECT_EQ(ReadPort(31u), std::vector<int16_t>(interleaved.begin(), interleaved.begin() + kFrame));
    AudAoUacStreamInfo info = {};
    AudGetUacStreamInfo(&info);
    EXPECT_EQ(info.uacDataSendCount, 2u);
    EXPECT_EQ(info.streamState, 1u);
    AudmDevCapsClear();
}

// The HDMI paths' Farrow step hands the block back unchanged through the path's work buffers
// and keeps the echo canceller's delta T with the time the previous one lasted.
TEST_F(AoTask, TheFarrowStepHandsTheBlockBackAndTracksTheDeltaT)
{
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.farrowFilterFunc, nullptr);
    EXPECT_EQ(table.initFarrowFilterFunc(), static_cast<int32_t>(kOk));
    std::vector<int16_t> l = Ramp(100), r = Ramp(-100);
    int16_t *lOut = nullptr, *rOut = nullptr;
    AoFarrowFilterParam p = {l.data(), &lOut, kFrame, r.data(), &rOut, kFrame};
    uint32_t count = 0u;
    EXPECT_EQ(table.farrowFilterFunc(&p, 2u, &count), static_cast<int32_t>(0xF104u));
    EXPECT_EQ(table.farrowFilterFunc(nullptr, 0u, &count), static_cast<int32_t>(0xF103u));
    for (uint32_t path = 0; path < 2u; ++path) {
        SCOPED_TRACE(path);
        lOut = rOut = nullptr;
        ASSERT_EQ(table.farrowFilterFunc(&p, path, &count), static_cast<int32_t>(kOk));
        ASSERT_NE(lOut, nullptr);
        ASSERT_NE(rOut, nullptr);
        EXPECT_NE(lOut, l.data());
        EXPECT_EQ(count, kFrame);
        EXPECT_EQ(std::vector<int16_t>(lOut, lOut + kFrame), l);
        EXPECT_EQ(std::vector<int16_t>(rOut, rOut + kFrame), r);
    }
    hal.Run(3u);
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2820u, 7), 0u);
    Sync();
    const uint32_t before = AudAoGetProcTimes();
    ASSERT_EQ(table.farrowFilterFunc(&p, 1u, &count), static_cast<int32_t>(kOk));
    const uint32_t after = AudAoGetProcTimes();
    uint32_t out = 0u, diff = 0u;
    ASSERT_EQ(AudAoGetFarrowStats(1u, &out, &diff), 0u);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(diff % 8u, 0u);
    EXPECT_GE(diff, before * 8u);
    EXPECT_LE(diff, after * 8u);
    ASSERT_EQ(AudAoGetFarrowStats(0u, &out, &diff), 0u);
    EXPECT_EQ(out, 0u) << "path 0 has not run since the change";
}

// The library's list of supported ports, published once, starts the device monitor: one data
// message with four bytes per port. Without a list nothing is sent and the failure is logged.
TEST_F(AoTask, TheLibrarysPortListGoesToTheDeviceMonitor)
{
    RecordingTask monit{"AUDMONIT", 64};
    ASSERT_EQ(monit.RegResult(), 0u);
    monit.Start();
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.portSupportFunc, nullptr);
    AudmDevCapsClear();
    audm_caps::AppendSupportedPort(3u);
    audm_caps::AppendSupportedPort(20u);
    table.portSupportFunc();
    ASSERT_TRUE(monit.WaitCount(1));
    const std::vector<audtest::Received> got = monit.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1239u);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAO));
    ASSERT_EQ(got[0].data.size(), 8u);
    uint32_t ports[2] = {};
    std::memcpy(ports, got[0].data.data(), sizeof(ports));
    EXPECT_EQ(ports[0], 3u);
    EXPECT_EQ(ports[1], 20u);
    AudmDevCapsClear();
    audtest::ClearLog();
    table.portSupportFunc();
    EXPECT_EQ(CountLog("Send massage to MONIT task Failed!"), 1u);
    monit.Stop();
}

// Beside the echo canceller's reference, the reference step feeds the auxiliary voice path
// (configured on and the kit's aux attached) and, while the platform recording asks for it,
// the recording's reference queue with the left main output in mono.
TEST_F(AoTask, TheReferenceAlsoFeedsTheAuxiliaryPathAndThePlatformRecording)
{
    AudmXmlLoaderCfg()->apaEnable = 1;
    Hal &hal = Start();
    OpenReferencePath();
    for (uint32_t q : {static_cast<uint32_t>(Q_REF_DATA_AUX_F), static_cast<uint32_t>(Q_ANDROID_RECORD_REFDATA_F)}) {
        (void)AcmQueClear(Mgr(), q, __FILE__, __LINE__);
    }
    FillRefQueue(0u);
    struct Case {
        const char *name;
        int kitAux;
        intptr_t android;
        uint32_t aux, platform;  // nodes each queue gained
    };
    const Case cases[] = {
        {"neither", 0, 0, 0u, 0u},
        {"kit aux attached", 1, 0, 1u, 0u},
        {"platform recording", 0, 1, 0u, 1u},
    };
    uint32_t err = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudMonitEventInfo e;
        std::memset(&e, 0, sizeof(e));
        e.eventType = 1u;
        e.portType = 20u;
        e.insert = static_cast<uint8_t>(c.kitAux);
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_MONIT_EVENT_DATA;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&e);
        m.sdwParam2 = static_cast<int32_t>(sizeof(e));
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AIANDROID, 1257u, c.android), 0u);
        Sync();
        (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
        PostDecodeFrame(1u, Ramp(-70), Ramp(0));
        hal.Run(1u);
        AudAoProRefData();
        EXPECT_EQ(Waiting(Q_REF_DATA_3A_F), 1u);
        EXPECT_EQ(Waiting(Q_REF_DATA_AUX_F), c.aux);
        ASSERT_EQ(Waiting(Q_ANDROID_RECORD_REFDATA_F), c.platform);
        if (c.platform != 0u) {
            AcmQueNode *node = AcmQueGet(Mgr(), Q_ANDROID_RECORD_REFDATA_F, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->channels, 1u);
            EXPECT_EQ(node->samples, kFrame);
            const auto *pcm = static_cast<const int16_t *>(AcmQueNodePayload(node));
            EXPECT_EQ(std::vector<int16_t>(pcm, pcm + kFrame), Ramp(-70));
            (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        }
        for (uint32_t q : {static_cast<uint32_t>(Q_REF_DATA_AUX_F), static_cast<uint32_t>(Q_ANDROID_RECORD_REFDATA_F)}) {
            (void)AcmQueClear(Mgr(), q, __FILE__, __LINE__);
        }
        FillRefQueue(0u);
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
    AudmXmlLoaderCfg()->apaEnable = 0;
}

}  // namespace

namespace {

// A plug-in PC sending silence while its USB-audio queues back up: after 1000 silent frames the
// queues are emptied whenever they hold more than 4; a frame with sound starts the count anew.
TEST_F(AoTask, ASilentPlugInPcEmptiesItsBackedUpQueues)
{
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    OpenPort(32u, Q_AO_OUT_UAC_R_F);
    uint32_t seq = 0u;
    auto send = [&](int16_t l, int16_t r) {
        std::vector<uint8_t> f = OpsFrame(seq++, AUDAO_OPS_MARKER, l, r);
        ASSERT_EQ(AudAoRcvSoftData(f.data(), static_cast<uint32_t>(f.size())), 0u);
    };
    // 1000 silent frames never clear, however full the queues (16 is the queues' own bound).
    for (uint32_t i = 0; i < 1000u; ++i) {
        send(0, 0);
    }
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 0u);
    EXPECT_GT(Waiting(Q_AO_OUT_UAC_L_F), 4u);
    // The 1001st clears both.
    send(0, 0);
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 1u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), 0u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_R_F), 0u);
    // Then each time they grow past 4 again.
    for (uint32_t i = 0; i < 5u; ++i) {
        send(0, 0);
    }
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 2u);
    // Sound on either side starts the count again: the backlog stays.
    send(3000, 0);
    for (uint32_t i = 0; i < 10u; ++i) {
        send(0, 0);
    }
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 2u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), 11u);
    EXPECT_EQ(st.rcvDataContFailedCnt, 0u);
}

}  // namespace

namespace {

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

}  // namespace

namespace {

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

namespace {

// The line-in mode reaches the main outputs through the library's edit of their rows: with two
// main outputs the line inputs' right channels go to the second row (MAINOUT_R), with three to
// the third (MAINOUT_R again, MAINOUT_C untouched); another count is refused and logged.
TEST_F(AoTask, TheLineInModeRoutesTheLineInputsOntoTheMainOutputsTheLibraryCounts)
{
    Hal &hal = Start();
    constexpr uint32_t kTrsL = 32u, kTrsR = 33u, kRcaL = 38u, kRcaR = 39u;
    const uint32_t outs[3] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R};
    std::vector<AcmStMatrixOutportMap> maps(3);
    for (uint32_t k = 0; k < 3u; ++k) {
        std::memset(&maps[k], 0, sizeof(maps[k]));
        maps[k].outPortIndex = outs[k];
        const uint32_t ins[4] = {kTrsL, kTrsR, kRcaL, kRcaR};
        for (uint32_t in : ins) {
            maps[k].inPort[maps[k].inPortNum++] = AcmStMatrixInportPair{in, 0u};
        }
    }
    std::vector<AcmStMatrixCfgNode> nodes(3);
    audtest::ClearLog();
    ASSERT_EQ(AudSetMatrixMap(0u, 3u, nullptr, nodes.data(), maps.data()), static_cast<int32_t>(kOk));
    struct Case {
        const char *name;
        uint32_t mainOuts;
        intptr_t lineIn;
        // TRS1_L and RCA_L on MAINOUT_L, TRS1_R and RCA_R on MAINOUT_C and on MAINOUT_R
        int32_t left, centreRight, right;
    };
    const Case cases[] = {
        {"two outputs, line in on", 2u, 1, 1, 0, 1},
        {"two outputs, line in off", 2u, 0, 0, 0, 0},
        {"three outputs, line in on", 3u, 1, 1, 0, 1},
        {"four outputs: refused", 4u, 0, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hal.Fn<void (*)(uint32_t)>("TestHaoSetMainOutNum")(c.mainOuts);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2002u, c.lineIn), 0u);
        Sync();
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kTrsL), c.left);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kRcaL), c.left);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kTrsR), 0);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_C, kTrsR), c.centreRight);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kTrsR), c.right);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kRcaR), c.right);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kTrsL), 0);
    }
    uint32_t type = 0u, value = 0u;
    EXPECT_EQ(hal.Fn<uint32_t (*)(uint32_t *, uint32_t *)>("TestHaoLineInCalls")(&type, &value), 3u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(CountLog("maxOutPutNum error 4"), 1u);
}

}  // namespace
