// The capture frame's journey through the 3A chain, frame by frame on the test's thread (the
// task's handler), with capture frames and reference nodes in the real queues, the scripted test
// voice library, and the automixer and manager as recording tasks: the channel selection, the
// instance's re-creation sequence, the gains, the output accumulator, the frame-length bound, the
// howling window and the reference fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_fence.h"
#include "auds_fence_internal.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "auds_sf_fence.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "maec_test_util.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using maectest::Events;
using maectest::Hook;

uint32_t g_frameLen = 384;
uint32_t FrameLen() { return g_frameLen; }
int32_t g_gain = 8192;
int32_t InputGain(uint32_t) { return g_gain; }
const AudApaCaptureOps kOps = {FrameLen, InputGain, nullptr, nullptr, nullptr, nullptr};

// Posts a capture frame whose port p holds p * 1000 + i at sample i.
void PostCapture()
{
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(q, Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    auto *s = static_cast<int32_t *>(AcmQueNodePayload(n));
    for (uint32_t p = 0; p < 60; ++p) {
        for (uint32_t i = 0; i < 384; ++i) {
            s[p * 384 + i] = static_cast<int32_t>(p * 1000 + i);
        }
    }
    ASSERT_EQ(AcmQuePost(q, n, Q_MIC_MAEC_IN_F), 0u);
}

// Posts a reference node of refs channels of 384 samples, channel c sample i = -(c * 100 + i).
void PostReference(uint32_t refs)
{
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    auto *b = static_cast<uint8_t *>(AcmQueNodePayload(n));
    const uint32_t len = 384;
    std::memcpy(b + 4, &refs, 4);
    std::memcpy(b + 8, &len, 4);
    auto *s = reinterpret_cast<int16_t *>(b + 16);
    for (uint32_t c = 0; c < refs; ++c) {
        for (uint32_t i = 0; i < len; ++i) {
            s[c * len + i] = static_cast<int16_t>(-static_cast<int32_t>(c * 100 + i));
        }
    }
    ASSERT_EQ(AcmQuePost(q, n, Q_REF_DATA_3A_F), 0u);
}

void RunFrame(bool withRef = true, uint32_t refs = 1)
{
    PostCapture();
    if (withRef) {
        PostReference(refs);
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AI_DATA;
    m.udwTaskID = TASKIDX_AUDAI;
    AudApaProAIData(&m);
}

AudApaParamRecord LastRecord(uint32_t cmd)
{
    AudApaParamRecord r;
    std::memset(&r, 0, sizeof(r));
    EXPECT_EQ(Hook<int (*)(uint32_t, AudApaParamRecord *)>("ApaTestLastRecord")(cmd, &r), 1);
    return r;
}

class MaecProc : public ::testing::Test {
protected:
    void Load(uint32_t items)
    {
        maectest::LoadConfig(dir_, items);
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        cfg->sclient = 0;
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudsGetCtrlTaskInfo()->taskDriveMode = 0u;
        g_frameLen = 384;
        g_gain = 8192;
        AudApaSetCaptureOps(&kOps);
        ASSERT_EQ(AudApaInit(), 0u);
        AudApaInfo &i = *AudApaGetState();
        i.enWorkMode = 0u;
        AudmApaItem *it = AudmGetApaCfg()->items;
        for (uint32_t k = 0; k < items; ++k) {
            it[k].echoID = static_cast<int32_t>(6 + (k % 2));
            it[k].gaintype = 7;
            it[k].workmode = 0;
            it[k].TRS3A = 196;
            it[k].micArrMaxNum = 3;
        }
        Hook<void (*)()>("ApaTestClearCommands")();
        audtest::ClearLog();
    }
    void SetUp() override
    {
        for (RecordingTask *t : {&am_, &mctrl_, &ctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
    }
    void TearDown() override
    {
        AudApaDeInit();
        AudApaSetCaptureOps(nullptr);
        maectest::ClearQueues();
    }
    size_t Count(RecordingTask &t, uint16_t id, size_t atLeast)
    {
        while (kept_[&t].size() < atLeast && t.WaitCount(1)) {
            for (const Received &r : t.Take()) {
                if (r.msg.uwMsgID == id) {
                    kept_[&t].push_back(r);
                }
            }
        }
        return kept_[&t].size();
    }
    vyra::test::TempDir dir_;
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask ctrl_{"AUDCTRL", 1024};
    std::map<RecordingTask *, std::vector<Received>> kept_;
};

// Which configured channels go through the library, with how many references.
TEST_F(MaecProc, SelectionTable)
{
    struct Row {
        const char *name;
        uint32_t workMode;
        int32_t itemUsb[2];       // per item
        int32_t fenceValid[2];    // per item
        uint32_t stateUsb;
        uint8_t usbLink0;
        uint8_t usbSpkEnable;
        uint32_t echoCnt;
        uint32_t refNum;
    } rows[] = {
        {"work mode 0", 0, {0, 0}, {0, 0}, 0, 0, 0, 2, 1},
        {"work mode 1", 1, {0, 0}, {0, 0}, 0, 0, 0, 2, 2},
        {"usb microphone linked", 0, {0, 1}, {0, 0}, 1, 1, 0, 1, 1},
        {"usb microphone configured, not linked", 0, {0, 1}, {0, 0}, 0, 0, 0, 1, 1},
        {"usb speaker only", 0, {0, 1}, {0, 0}, 1, 1, 1, 1, 1},
        {"fence channel never taken here", 0, {0, 0}, {1, 0}, 0, 0, 0, 1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Load(2);
        AudApaInfo &i = *AudApaGetState();
        AudmApaItem *it = AudmGetApaCfg()->items;
        i.enWorkMode = r.workMode;
        i.usbMicNum = r.stateUsb;
        i.usbMicLink[0] = r.usbLink0;
        i.usbSpkEnable = r.usbSpkEnable;
        i.usbSpkCardId = 99;
        for (uint32_t k = 0; k < 2; ++k) {
            it[k].workmode = static_cast<int32_t>(r.workMode);
            it[k].usbMicNum = r.itemUsb[k];
            it[k].fenceValid = r.fenceValid[k];
        }
        RunFrame();
        const AudApaChnInfo &chn = *AudApaGetChnCtx();
        EXPECT_EQ(chn.echoCnt, r.echoCnt);
        EXPECT_EQ(chn.refNum, r.refNum);
        uint32_t c = 0, refs = 0;
        Hook<void (*)(uint32_t *, uint32_t *)>("ApaTestCreateArgs")(&c, &refs);
        EXPECT_EQ(c, r.echoCnt);
        EXPECT_EQ(refs, r.refNum);
        EXPECT_NE(chn.apaHandle, 0u);
        EXPECT_EQ(maectest::Count(Events(), maectest::kProcessLen), 1u);
        AudApaDeInit();
    }
}

// 15 channels: no instance; the automixer is driven every frame all the same.
TEST_F(MaecProc, FifteenChannelsRunWithoutAnInstance)
{
    Load(15);
    for (int f = 0; f < 3; ++f) {
        RunFrame();
    }
    EXPECT_EQ(AudApaGetChnCtx()->echoCnt, 15u);
    EXPECT_EQ(AudApaGetChnCtx()->apaHandle, 0u);
    EXPECT_EQ(maectest::Count(Events(), maectest::kCreate), 0u);
    EXPECT_EQ(Count(am_, AUD_MSG_AM_PRO_DATA_TIMER, 3), 3u);
}

// A selection change re-creates the instance: fetch, delete, create, channels, apply (24, 25),
// load the coefficients.
TEST_F(MaecProc, RecreationSequence)
{
    Load(2);
    RunFrame();
    ASSERT_NE(AudApaGetChnCtx()->apaHandle, 0u);
    Hook<void (*)()>("ApaTestClearCommands")();
    AudApaGetState()->enWorkMode = 1u;
    for (uint32_t k = 0; k < 2; ++k) {
        AudmGetApaCfg()->items[k].workmode = 1;
    }
    RunFrame(true, 2);
    std::vector<uint32_t> ev = Events();
    const auto first = std::find(ev.begin(), ev.end(), APA_CMD_GET_COEF);
    ASSERT_NE(first, ev.end());
    std::vector<uint32_t> seq(first, ev.end());
    std::vector<uint32_t> lead;
    for (uint32_t e : seq) {
        if (e == APA_CMD_SET_MUTE_GAIN) {
            break;
        }
        lead.push_back(e);
    }
    const std::vector<uint32_t> want = {APA_CMD_GET_COEF,  maectest::kDel,        maectest::kCreate,
                                        APA_CMD_SET_CHANNELS, APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS,
                                        APA_CMD_SET_COEF};
    EXPECT_EQ(lead, want);
    EXPECT_EQ(AudApaGetParam()->workModeWord, 2u);
    // The frame conversion: value for value, and the reference of channel 1 from the node.
    const AudApaChnInfo &chn = *AudApaGetChnCtx();
    EXPECT_EQ(chn.frameBuf[0][5], 6005.0f);
    EXPECT_EQ(chn.frameBuf[1][5], 7005.0f);
    EXPECT_EQ(chn.frameBuf[1][480 + 5], -105.0f);
}

// Gains per gain type, the beam-with-array scaling, applied with command 23.
TEST_F(MaecProc, GainsTable)
{
    struct Row {
        const char *name;
        int32_t echo[2];
        int32_t gaintype[2];
        int32_t inputGain;
        float want[2];
    } rows[] = {
        {"capture inputs at half gain", {6, 7}, {0, 1}, 4096, {0.5f, 0.5f}},
        {"array microphones +6 dB", {10, 11}, {12, 13}, 8192, {1.995262f, 1.995262f}},
        {"other gain types unity", {6, 7}, {7, 8}, 4096, {1.0f, 1.0f}},
        {"beam before array", {3, 12}, {3, 12}, 8192, {0.3548f, 1.995262f}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Load(2);
        g_gain = r.inputGain;
        AudApaGetState()->beamGain = 1.0f;
        for (uint32_t k = 0; k < 2; ++k) {
            AudmGetApaCfg()->items[k].echoID = r.echo[k];
            AudmGetApaCfg()->items[k].gaintype = r.gaintype[k];
        }
        RunFrame();
        const AudApaParamRecord rec = LastRecord(APA_CMD_SET_MUTE_GAIN);
        EXPECT_NEAR(rec.chnGain[0], r.want[0], 1e-6);
        EXPECT_NEAR(rec.chnGain[1], r.want[1], 1e-6);
        EXPECT_EQ(rec.chnMute[0], 0u);
        AudApaDeInit();
    }
}

// Output in 128-sample callbacks: every third posts one 384-sample block. An oversized callback
// appends what fits and counts the rest.
TEST_F(MaecProc, OutputAccumulator)
{
    Load(1);
    RunFrame();
    const uint32_t h = AudApaGetChnCtx()->apaHandle;
    ASSERT_NE(h, 0u);
    uint32_t err = 0;
    AcmQueMgr *q = AudGetSysQueMgr();
    (void)AcmQueClear(q, Q_APA_OUT_F, __FILE__, __LINE__);
    std::vector<int16_t> pcm(4000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(i);
    }
    auto emit = Hook<int32_t (*)(uint32_t, const int16_t *, uint32_t, uint32_t)>("ApaTestEmitOutput");
    for (int call = 1; call <= 6; ++call) {
        emit(h, pcm.data() + (call - 1) * 128, 128, 1);
        EXPECT_EQ(AcmQueGetNodeNum(q, Q_APA_OUT_F, &err), static_cast<uint32_t>(call / 3)) << call;
    }
    for (uint32_t b = 0; b < 2; ++b) {
        AcmQueNode *n = AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->samples, 384u);
        EXPECT_EQ(static_cast<int16_t *>(AcmQueNodePayload(n))[0], static_cast<int16_t>(b * 384));
        (void)AcmQueReturn(q, n, __FILE__, __LINE__);
    }
    emit(h, pcm.data(), 2000, 1);
    EXPECT_EQ(AudApaGetAccDropped(), 2000u - 1536u);
    EXPECT_EQ(AcmQueGetNodeNum(q, Q_APA_OUT_F, &err), 4u);
    EXPECT_TRUE(audtest::LogHas("Auds", "accumulator full"));
}

// A frame length above the frame buffer's half slot is refused before anything is converted.
TEST_F(MaecProc, FrameLongerThan480IsRefused)
{
    Load(1);
    g_frameLen = 481;
    RunFrame(false);
    EXPECT_TRUE(audtest::LogHas("Auds", "frame length[481]"));
    EXPECT_EQ(maectest::Count(Events(), maectest::kProcessLen), 0u);
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_MIC_MAEC_IN_F, &err), 0u);
    g_frameLen = 480;
    RunFrame(false);
    EXPECT_EQ(Hook<uint32_t (*)()>("ApaTestProcessLenSamples")(), 480u);
}

// Howling in 12 of the last 64 frames: one report per episode, none while muted, re-armed by
// the howling switch.
TEST_F(MaecProc, HowlingWindow)
{
    Load(1);
    RunFrame();
    const uint32_t h = AudApaGetChnCtx()->apaHandle;
    AudSerMsg on = {};
    on.uwMsgID = AUD_MSG_HOWL_DECT_SET;
    on.sdwParam1 = 1;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&on), 1u);
    std::vector<int16_t> pcm(384);
    auto emit = Hook<int32_t (*)(uint32_t, const int16_t *, uint32_t, uint32_t)>("ApaTestEmitOutput");
    auto howl = Hook<void (*)(uint8_t)>("ApaTestSetHowl");
    auto frames = [&](int n, uint8_t flag) {
        howl(flag);
        for (int i = 0; i < n; ++i) {
            emit(h, pcm.data(), 384, 1);
        }
    };
    frames(11, 1);
    EXPECT_EQ(AudApaGetState()->HowlReportCnt, 0u);
    frames(1, 1);
    EXPECT_EQ(AudApaGetState()->HowlReportCnt, 1u);
    frames(20, 1);
    EXPECT_EQ(AudApaGetState()->HowlReportCnt, 1u);
    EXPECT_EQ(Count(mctrl_, AUDS_MSG_IS_HOWL, 1), 1u);
    EXPECT_EQ(kept_[&mctrl_][0].msg.sdwParam1, 1);

    // Muted: the window fills, nothing is reported.
    ASSERT_EQ(AudApaProCtrlTaskMsg(&on), 1u);
    AudApaGetState()->bLocalMicMute = 1u;
    frames(20, 1);
    EXPECT_EQ(AudApaGetState()->HowlReportCnt, 0u);
    AudApaGetState()->bLocalMicMute = 0u;
    // Re-armed: the next episode reports again.
    ASSERT_EQ(AudApaProCtrlTaskMsg(&on), 1u);
    frames(12, 1);
    EXPECT_EQ(AudApaGetState()->HowlReportCnt, 1u);
    EXPECT_EQ(Count(mctrl_, AUDS_MSG_IS_HOWL, 2), 2u);
}

// While an echo-path check runs, its worker owns the instance: a selection change waits until
// the check has ended and then re-creates.
TEST_F(MaecProc, RecreationWaitsForTheEchoCheck)
{
    Load(2);
    for (uint32_t k = 0; k < 2; ++k) {
        AudmGetApaCfg()->items[k].sdlocn = 1; // the channel check keeps running during the check
    }
    RunFrame();
    ASSERT_NE(AudApaGetChnCtx()->apaHandle, 0u);
    AudSfStartDetect();
    ASSERT_EQ(AudSfGetState(), 1u);
    Hook<void (*)()>("ApaTestClearCommands")();
    AudApaGetState()->enWorkMode = 1u;
    for (uint32_t k = 0; k < 2; ++k) {
        AudmGetApaCfg()->items[k].workmode = 1;
    }
    for (int f = 0; f < 5; ++f) {
        RunFrame(true, 2);
    }
    EXPECT_EQ(AudApaGetChnCtx()->refNum, 2u);
    EXPECT_EQ(maectest::Count(Events(), maectest::kDel), 0u);
    EXPECT_EQ(maectest::Count(Events(), maectest::kCreate), 0u);
    AudSfStopDetect(nullptr);
    RunFrame(true, 2); // the check ends in this frame's input hook
    ASSERT_EQ(AudSfGetState(), 0u);
    AudSfGetCtx()->stop.store(0u);
    RunFrame(true, 2);
    EXPECT_EQ(maectest::Count(Events(), maectest::kDel), 1u);
    EXPECT_EQ(maectest::Count(Events(), maectest::kCreate), 1u);
    uint32_t c = 0, refs = 0;
    Hook<void (*)(uint32_t *, uint32_t *)>("ApaTestCreateArgs")(&c, &refs);
    EXPECT_EQ(refs, 2u);
}

// Command 29 after each run: new costs summed, a cost of a second or more counted as a time-out.
TEST_F(MaecProc, CostStatistics)
{
    Load(1);
    Hook<void (*)(uint32_t, uint32_t)>("ApaTestSetCost")(3u, 1500000u);
    RunFrame();
    const AudApaInfo &i = *AudApaGetState();
    EXPECT_EQ(i.lastStatCount, 3u);
    EXPECT_EQ(i.npuTimeOutCnt, 1u);
    EXPECT_EQ(i.cpuRing[1], 1u);
    EXPECT_EQ(i.processRunTime[15], 1500000u);
    EXPECT_EQ(i.lastStat, 1500000u); // the other ring entries are 0
    Hook<void (*)(uint32_t, uint32_t)>("ApaTestSetCost")(3u, 10u);
    RunFrame();
    EXPECT_EQ(i.lastStat, 1500000u); // no new frame counted
    EXPECT_EQ(i.npuTimeOutCnt, 1u);
}

// The Bluetooth microphone and a USB speakerphone go straight to the automixer: the port's low
// 16 bits, one channel; the library's output is discarded meanwhile.
TEST_F(MaecProc, PassThroughPorts)
{
    struct Row {
        const char *name;
        uint8_t sco;
        uint32_t usbCard; // the speakerphone's card, matched by USB microphone 2 (port 26)
        uint32_t port;
    } rows[] = {{"bluetooth", 1, 0, 59}, {"usb speakerphone", 0, 5, 26}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Load(1);
        RunFrame();
        const uint32_t h = AudApaGetChnCtx()->apaHandle;
        AcmQueMgr *q = AudGetSysQueMgr();
        (void)AcmQueClear(q, Q_APA_OUT_F, __FILE__, __LINE__);
        AudApaInfo &i = *AudApaGetState();
        i.bScoEnable = r.sco;
        if (r.usbCard != 0u) {
            i.usbMicNum = 1u;
            i.usbMicLink[1] = 1u;
            i.usbSpkEnable = 1u;
            i.usbSpkCardId = r.usbCard;
            i.usbMicCardId[1] = r.usbCard;
        }
        RunFrame();
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->channels, 1u);
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
        EXPECT_EQ(s[0], static_cast<int16_t>(r.port * 1000));
        EXPECT_EQ(s[383], static_cast<int16_t>(r.port * 1000 + 383));
        (void)AcmQueReturn(q, n, __FILE__, __LINE__);
        std::vector<int16_t> pcm(384, 1);
        Hook<int32_t (*)(uint32_t, const int16_t *, uint32_t, uint32_t)>("ApaTestEmitOutput")(h, pcm.data(), 384, 1);
        EXPECT_EQ(AcmQueGetNodeNum(q, Q_APA_OUT_F, &err), 0u);
        AudApaDeInit();
    }
}

// A mix-strategy item adds its source port into its destination before the conversion, when its
// conditions hold.
TEST_F(MaecProc, MixStrategyAddsPorts)
{
    Load(1);
    static AudmMixStrategy mix[2] = {{7, 0, 0, 3, 0, 196, 6}, {8, 1, 0, 3, 0, 196, 6}};
    AudmApaCfg *apa = AudmGetApaCfg();
    apa->mixStrategies = mix;
    apa->mixStrategyCount = 2;
    RunFrame();
    apa->mixStrategies = nullptr;
    apa->mixStrategyCount = 0;
    // Port 6 + port 7 (work mode 0 matches); the work-mode-1 item does not apply.
    EXPECT_EQ(AudApaGetChnCtx()->frameBuf[0][5], 6005.0f + 7005.0f);
}

// No reference node: the reference half is silence and the miss is counted.
TEST_F(MaecProc, MissingReferenceIsSilence)
{
    Load(1);
    RunFrame(true);
    EXPECT_EQ(AudApaGetChnCtx()->frameBuf[0][480 + 7], -7.0f);
    const uint32_t failed = AudApaGetState()->getRefDataFailed;
    RunFrame(false);
    EXPECT_EQ(AudApaGetState()->getRefDataFailed, failed + 1u);
    for (uint32_t i = 0; i < 384; ++i) {
        ASSERT_EQ(AudApaGetChnCtx()->frameBuf[0][480 + i], 0.0f) << i;
    }
}

uint32_t McseCap() { return 1u; }
const AudApaCaptureOps kMcseOps = {FrameLen, InputGain, McseCap, nullptr, nullptr, nullptr};

// In the enhancer's mode the record's slave slot carries the block hand-off exactly when the
// enhancer runs on the slave processor; what the library hands it reaches the enhancer task on
// the bus as data message 1300 with its blocks' length.
TEST_F(MaecProc, TheEnhancerOnTheSlaveGetsTheBlockHandOff)
{
    RecordingTask maec{"AUDMAEC", 1024};
    ASSERT_EQ(maec.RegResult(), 0u);
    maec.Start();
    Load(2);
    AudApaSetCaptureOps(&kMcseOps);
    AudmApaCfg *apa = AudmGetApaCfg();
    apa->mcseSwitch = 1u;
    for (uint32_t k = 0; k < 2; ++k) {
        apa->items[k].mcse = 1;
    }
    AudApaInfo &info = *AudApaGetState();
    info.bDnnDenoise = 1u;
    info.bDnnDereverb = 1u;
    const AudApaParamRecord &p = *AudApaGetParam();
    // The callbacks are set as the enhancer's mode begins: each round leaves the mode first.
    for (const uint8_t onSlave : {1u, 0u, 1u}) {
        apa->mcseOnSlaveSwh = onSlave;
        info.bDnnDereverb = 0u;
        RunFrame();
        EXPECT_EQ(AudApaGetChnCtx()->mcseMode, 0u);
        info.bDnnDereverb = 1u;
        RunFrame();
        EXPECT_EQ(AudApaGetChnCtx()->mcseMode, 1u);
        EXPECT_EQ(p.slaveEnhancer, onSlave != 0u ? reinterpret_cast<ApaRecordCallback>(AudApaErrMakeProcess) : nullptr)
            << int(onSlave);
    }
    ASSERT_NE(p.slaveEnhancer, nullptr);
    std::vector<uint8_t> blocks(2u * AUDS_APA_SLAVE_BLOCK_LEN);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = static_cast<uint8_t>(i * 7u);
    }
    reinterpret_cast<void (*)(void *, uint32_t)>(p.slaveEnhancer)(blocks.data(), 2u);
    ASSERT_EQ(Count(maec, AUD_MSG_SLAVE_BLOCK, 1), 1u);
    const Received &r = kept_[&maec][0];
    EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAI));
    EXPECT_EQ(r.msg.sdwParam2, static_cast<int32_t>(blocks.size()));
    EXPECT_EQ(r.data, blocks);
    AudApaSetCaptureOps(&kOps);
}

// The active fence's per-frame process stands in the record's external slot; with no fence type
// enabled by the automixer (the default here) no fence becomes active and the slot stays empty.
// The fence items are the channels' own until the last row, which runs the plain channels.
TEST_F(MaecProc, ActiveFenceTypeInstallsItsProcess)
{
    Load(2);
    AudmGetFenceCfg()->sShape.present = 1u;
    AudFenceState *fs = AudFenceGetState();
    fs->fenceSwitch = 1u;
    struct FenceRow {
        uint32_t type;
        bool enabled;
        int32_t fenceValid;
        ApaRecordFrameFunc slot;
    };
    const FenceRow rows[] = {
        {1u, false, 0, nullptr},
        {1u, true, 7, AudsSFenceExtProcess},
        {2u, true, 7, AudsCircleFenceProcess},
        {3u, true, 7, AudsTFenceProcess},
        {3u, false, 0, nullptr},
    };
    const AudApaParamRecord &p = *AudApaGetParam();
    for (const FenceRow &row : rows) {
        for (uint32_t k = 0; k < 2; ++k) {
            AudmGetApaCfg()->items[k].fenceValid = row.fenceValid;
        }
        AudFenceSetTypeEnabled(row.type, row.enabled ? 1u : 0u);
        fs->fenceType = row.type;
        const size_t before = maectest::Count(Events(), maectest::kProcessLen);
        RunFrame();
        // The fence's model is absent, so no fence is ever ready; the 3A output flows all the same.
        EXPECT_EQ(AudFenceIsReady(), 0u);
        EXPECT_EQ(maectest::Count(Events(), maectest::kProcessLen), before + 1u) << row.type;
        EXPECT_EQ(AudApaGetChnCtx()->fenceType, row.enabled ? row.type : 0u) << row.type;
        EXPECT_EQ(p.extProc, row.slot) << row.type;
        EXPECT_EQ(p.extProcFlag, row.slot != nullptr ? 1u : 0u) << row.type;
        AudFenceSetTypeEnabled(row.type, 0u);
    }
    // The S-shape slot runs the fence on the channels the record hands the library.
    std::vector<uint8_t> frame(AUD_SFENCE_MAX_CHN * AUD_SFENCE_CHN_RECORD, 0u);
    AudApaParamRecord &rec = *AudApaGetParam();
    const uint32_t savedChannels = rec.echoChnNum;
    fs->procCount = 0u;
    rec.echoChnNum = 2u;
    EXPECT_EQ(AudsSFenceExtProcess(frame.data(), nullptr), 1);
    EXPECT_EQ(fs->procCount, 1u);
    rec.echoChnNum = AUD_SFENCE_MAX_CHN + 1u;
    EXPECT_EQ(AudsSFenceExtProcess(frame.data(), nullptr), 0);
    EXPECT_EQ(fs->procCount, 1u);
    rec.echoChnNum = savedChannels;
    fs->fenceSwitch = 0u;
    AudmGetFenceCfg()->sShape.present = 0u;
}

}  // namespace

namespace {

uint32_t LocalisationOn() { return 1u; }
const AudApaCaptureOps kLocalisationOps = {FrameLen, InputGain, nullptr, LocalisationOn, nullptr, nullptr};

// The echo-cancelled channels the library hands back go to the localisation: in the enhancer's
// mode the microphones its section lists, one block after another, up to the array's size;
// otherwise the one channel.
TEST_F(MaecProc, TheEchoCancelledBlocksTheLocalisationTakes)
{
    Load(1);
    AudApaSetCaptureOps(&kLocalisationOps);
    AudmXmlCfg *cfg = AudmXmlLoaderCfg();
    cfg->cpuCfg[0].sdlocn = 1;
    constexpr uint32_t kSamples = 256, kChannels = 6;
    std::vector<int16_t> in(kSamples * kChannels);
    for (uint32_t k = 0; k < kChannels; ++k) {
        for (uint32_t i = 0; i < kSamples; ++i) {
            in[k * kSamples + i] = static_cast<int16_t>(k * 1000 + i);
        }
    }
    struct Case {
        uint8_t mcse;
        int32_t allMics;
        std::vector<uint32_t> listed, taken;
    };
    const Case cases[] = {
        {1, 2, {1, 3, 4}, {1, 3}},
        {1, 3, {1, 3, 4}, {1, 3, 4}},
        {1, 4, {0, 5}, {0, 5}},
        {0, 4, {1, 3, 4}, {0}},
    };
    AcmQueMgr *q = AudGetSysQueMgr();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "enhancer " << int(c.mcse) << ", " << c.allMics << " microphones");
        AudApaGetChnCtx()->mcseMode = c.mcse;
        std::memset(cfg->micCheck.mcseMic, 0, sizeof(cfg->micCheck.mcseMic));
        for (uint32_t k : c.listed) {
            cfg->micCheck.mcseMic[k] = 1u;
        }
        cfg->micCheck.allMicNum = c.allMics;
        AudApaAecPostProcess(in.data(), kSamples, static_cast<int32_t>(kChannels));
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(q, Q_SDL_AEC_F, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr) << "no block for the localisation";
        const auto *out = static_cast<const int16_t *>(AcmQueNodePayload(node));
        for (size_t b = 0; b < c.taken.size(); ++b) {
            for (uint32_t i = 0; i < kSamples; i += 51) {
                EXPECT_EQ(out[b * kSamples + i], static_cast<int16_t>(c.taken[b] * 1000 + i)) << "block " << b;
            }
        }
        (void)AcmQueReturn(q, node, __FILE__, __LINE__);
        EXPECT_EQ(AcmQueGetNodeNum(q, Q_SDL_AEC_F, &err), 0u);
    }
    AudApaGetChnCtx()->mcseMode = 0u;
    cfg->micCheck = AudmMicCheckCfg{};
    cfg->cpuCfg[0].sdlocn = 0;
}

// The library's localisation status changes block by block while the sound localisation reads it
// from another thread: every pair read is the noise energy and the flag of one status, and the
// last status stands. Built with ThreadSanitizer, the stores beside the reads show no race.
TEST_F(MaecProc, TheLocalisationReadsTheEnergyAndFlagOfOneStatus)
{
    Load(1);
    AudApaSetCaptureOps(&kLocalisationOps);
    AudmXmlCfg *cfg = AudmXmlLoaderCfg();
    cfg->cpuCfg[0].sdlocn = 1;
    AudApaGetChnCtx()->apaHandle = 7u;  // the status is asked of a library instance
    auto setStatus = Hook<void (*)(float, uint32_t)>("ApaTestSetLocStatus");
    constexpr uint32_t kSamples = 256u;
    constexpr uint32_t kStatuses = 400u;
    const std::vector<int16_t> in(kSamples, 100);
    AudApaStoreLocReport(0.0f, 0u);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> reads{0};
    std::atomic<uint32_t> torn{0};
    std::thread reader([&] {
        while (!done.load() || reads.load() == 0u) {
            float energy = 0.0f;
            uint32_t valid = 0u;
            AudApaGetLocReport(&energy, &valid);
            // Status i carries energy i and flag i + 1; 0 and 0 before the first.
            const bool start = energy == 0.0f && valid == 0u;
            torn.fetch_add(!start && valid != static_cast<uint32_t>(energy) + 1u ? 1u : 0u);
            reads.fetch_add(1u);
        }
    });
    AcmQueMgr *q = AudGetSysQueMgr();
    for (uint32_t i = 0; i < kStatuses; ++i) {
        setStatus(static_cast<float>(i), i + 1u);
        AudApaAecPostProcess(const_cast<int16_t *>(in.data()), kSamples, 1);
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(q, Q_SDL_AEC_F, &err, __FILE__, __LINE__);
        if (node != nullptr) {
            (void)AcmQueReturn(q, node, __FILE__, __LINE__);
        }
    }
    done.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(torn.load(), 0u);
    float energy = 0.0f;
    uint32_t valid = 0u;
    AudApaGetLocReport(&energy, &valid);
    EXPECT_EQ(energy, static_cast<float>(kStatuses - 1u));
    EXPECT_EQ(valid, kStatuses);
    EXPECT_EQ(AudApaGetState()->locEnergy, energy);
    EXPECT_EQ(AudApaGetState()->locValid, valid);
    setStatus(0.0f, 0u);
    AudApaStoreLocReport(0.0f, 0u);
    AudApaGetChnCtx()->apaHandle = 0u;
    cfg->cpuCfg[0].sdlocn = 0;
}

}  // namespace
