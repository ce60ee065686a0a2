// The voice-processing task's control table, one row per message: the message in, the 3A state
// and parameter record fields it leaves, the commands the scripted test voice library saw, and
// the messages the capture, automixer, output and control tasks (recording tasks on the real
// bus) received.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_sf.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "maec_test_util.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using maectest::Events;
using maectest::Hook;

struct Sent {
    uint32_t task;
    uint16_t id;
    int32_t p1;
};

struct CtrlRow {
    const char *name;
    uint16_t id;
    int32_t p1;
    int32_t p2;
    std::vector<uint8_t> data; // sent as the message's data block when not empty
    std::function<void()> before;
    std::function<void()> check;
    std::vector<uint32_t> cmds; // the library's commands, in order
    std::vector<Sent> sent;     // messages to the recording tasks, in order per task
};

const uint32_t kTableIds[AUDS_APA_CTRL_TABLE_LEN] = {
    1011, 2026, 2027, 2004, 2032, 2005, 2035, 2034, 2006, 2036, 2836, 1208, 2010, 2831, 2843,
    2024, 2012, 2013, 2819, 1217, 1271, 2023, 2025, 2014, 2020, 2021, 2015, 2016, 2017, 2018,
    2019, 2022, 3507, 2812, 2821, 1242, 1243, 2029, 2030, 1247, 1251, 1509, 1512, 1253, 1262,
    2615, 2616, 1214, 2047, 2048, 2042, 2043, 2044, 2045, 2054, 2055, 1548, 2622, 2623, 1300};

AudApaInfo &I() { return *AudApaGetState(); }
AudApaParamRecord &P() { return *AudApaGetParam(); }

std::vector<uint8_t> Words16(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    std::vector<uint8_t> v(8);
    const uint16_t w[4] = {a, b, c, d};
    std::memcpy(v.data(), w, 8);
    return v;
}

std::vector<uint8_t> Motor(uint32_t code, uint32_t w2, uint32_t w3)
{
    std::vector<uint8_t> v(24, 0);
    const uint32_t r[3] = {code, w2, w3};
    std::memcpy(v.data(), r, sizeof(r));
    return v;
}

class MaecCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        maectest::LoadConfig(dir_, 2);
        for (RecordingTask *t : {&ai_, &am_, &ao_, &ctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudApaGetChnCtx()->refManage = refManage_.data();
    }
    void TearDown() override
    {
        AudApaGetChnCtx()->refManage = nullptr;
        AudApaGetChnCtx()->apaHandle = 0u;
        maectest::ClearQueues();
    }
    RecordingTask *Of(uint32_t task)
    {
        switch (task) {
            case TASKIDX_AUDAI: return &ai_;
            case TASKIDX_AUDAM: return &am_;
            case TASKIDX_AUDAO: return &ao_;
            default: return &ctrl_;
        }
    }
    void Run(const CtrlRow &r)
    {
        SCOPED_TRACE(r.name);
        AudApaInitProInfo();
        std::memset(&P(), 0, sizeof(P()));
        AudApaGetChnCtx()->apaHandle = 7u;
        if (r.before) {
            r.before();
        }
        Hook<void (*)()>("ApaTestClearCommands")();
        AudSerMsg m = {};
        m.uwMsgID = r.id;
        m.udwTaskID = TASKIDX_AUDCTRL;
        std::vector<uint8_t> data = r.data;
        if (!data.empty()) {
            m.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
            m.sdwParam2 = static_cast<int32_t>(data.size());
        } else {
            m.sdwParam1 = r.p1;
            m.sdwParam2 = r.p2;
        }
        ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
        if (r.check) {
            r.check();
        }
        std::vector<uint32_t> cmds;
        for (uint32_t e : Events()) {
            if (e < maectest::kCreate) {
                cmds.push_back(e);
            }
        }
        EXPECT_EQ(cmds, r.cmds);
        // The messages each task must have received, in order; later rows see no leftovers
        // because each row waits for all of its own.
        std::map<RecordingTask *, std::vector<Sent>> want;
        for (const Sent &s : r.sent) {
            want[Of(s.task)].push_back(s);
        }
        for (auto &w : want) {
            std::vector<Received> got;
            while (got.size() < w.second.size() && w.first->WaitCount(1)) {
                for (const Received &x : w.first->Take()) {
                    if (x.msg.uwMsgID != AUD_MSG_SLAVE_LOG) {
                        got.push_back(x);
                    }
                }
            }
            ASSERT_EQ(got.size(), w.second.size());
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].msg.uwMsgID, w.second[k].id);
                EXPECT_EQ(AudSerMsgParam1I32(&got[k].msg), w.second[k].p1);
            }
        }
    }
    vyra::test::TempDir dir_;
    std::vector<uint8_t> refManage_ = std::vector<uint8_t>(AUDS_APA_REF_MANAGE_LEN, 0xAB);
    RecordingTask ai_{"AUDAI", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask ao_{"AUDAO", 1024};
    RecordingTask ctrl_{"AUDCTRL", 1024};
};

TEST_F(MaecCtrl, TableHoldsTheSixtyIdsInOrder)
{
    const uint32_t *ids = AudApaCtrlTableIds();
    for (uint32_t i = 0; i < AUDS_APA_CTRL_TABLE_LEN; ++i) {
        EXPECT_EQ(ids[i], kTableIds[i]) << i;
    }
    AudSerMsg m = {};
    m.uwMsgID = 1301;
    EXPECT_EQ(AudApaProCtrlTaskMsg(&m), 0u);
}

TEST_F(MaecCtrl, Messages)
{
    const uint32_t AI = TASKIDX_AUDAI, AM = TASKIDX_AUDAM, AO = TASKIDX_AUDAO, CTRL = TASKIDX_AUDCTRL;
    const std::vector<CtrlRow> rows = {
        {"sample rate and frame length", 1011, 1, 1, {}, nullptr,
         [] { EXPECT_EQ(I().MaecWorkSR, 1u); EXPECT_EQ(I().frameLenCode, 1u); }, {}, {}},
        {"sample rate 3 refused", 1011, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().MaecWorkSR, 5u); }, {}, {}},
        {"work mode 2 forwarded", 2026, 2, 2, {}, [] { I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().enWorkMode, 2u); EXPECT_EQ(I().restoreWorkMode, 2u); }, {},
         {{AI, 2026, 2}, {AM, 2026, 2}, {AO, 2026, 2}}},
        {"work mode 1 with two arrays stores 0, forwards 1", 2026, 1, 0, {},
         [] { I().enWorkMode = 2; I().MicArrNum = 2; },
         [] { EXPECT_EQ(I().enWorkMode, 0u); }, {}, {{AI, 2026, 1}, {AM, 2026, 1}, {AO, 2026, 1}}},
        {"work mode repeated changes nothing", 2026, 0, 2, {}, [] { I().enWorkMode = 0; I().restoreWorkMode = 1; },
         [] { EXPECT_EQ(I().restoreWorkMode, 1u); }, {}, {}},
        {"work mode 3 refused", 2026, 3, 0, {}, [] { I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().enWorkMode, 0u); }, {}, {}},
        {"reset buffers in mode 0", 2027, 0, 0, {}, [] { I().enWorkMode = 0; I().EchoLeftSampleNum = 9; },
         [] {
             EXPECT_EQ(I().EchoLeftSampleNum, 0u);
             EXPECT_EQ(AudApaGetChnCtx()->bChnActive, 1u);
             EXPECT_EQ(static_cast<uint8_t *>(AudApaGetChnCtx()->refManage)[100], 0u);
         },
         {}, {}},
        {"reset buffers in mode 2 only logs", 2027, 0, 0, {}, [] { I().enWorkMode = 2; I().EchoLeftSampleNum = 9; },
         [] { EXPECT_EQ(I().EchoLeftSampleNum, 9u); }, {}, {}},
        {"aec off", 2004, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bEnableMaec, 0u); }, {}, {}},
        {"ai denoise without support", 2032, 1, 0, {}, [] { I().bSupportDnn = 0; },
         [] { EXPECT_EQ(I().bDnnDenoise, 0u); }, {}, {}},
        {"ai denoise with support", 2032, 1, 0, {}, [] { I().bSupportDnn = 1; },
         [] { EXPECT_EQ(I().bDnnDenoise, 1u); EXPECT_EQ(P().aiDenoise, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"ai residual echo with support", 2005, 1, 0, {}, [] { I().bSupportDnn = 1; },
         [] { EXPECT_EQ(I().bDnnRes, 1u); }, {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation switch", 2035, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bDnnDereverb, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 2", 2034, 2, 0, {}, nullptr,
         [] { EXPECT_FLOAT_EQ(I().dereverbFactor, 0.25f); EXPECT_EQ(I().bDnnDereverb, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 4 off", 2034, 4, 0, {}, nullptr, [] { EXPECT_EQ(I().bDnnDereverb, 0u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"dereverberation level 0", 2034, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bDereverbLevelZero, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"noise suppression off", 2006, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bEnableAns, 0u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"all parameters", 2036, 0, 0, {}, nullptr, nullptr, {APA_CMD_SET_PARAMS}, {}},
        {"maec rate 5 refused", 2836, 5, 0, {}, [] { I().MaecWorkSR = 3; }, [] { EXPECT_EQ(I().MaecWorkSR, 3u); },
         {}, {}},
        {"maec rate 7 stored", 2836, 7, 0, {}, nullptr, [] { EXPECT_EQ(I().MaecWorkSR, 7u); }, {}, {}},
        {"local mute released", 1208, 0, 0, {}, [] { I().bLocalMicMute = 1; I().HowlNotified = 1; },
         [] {
             EXPECT_EQ(I().bLocalMicMute, 0u);
             EXPECT_EQ(I().HowlNotified, 0u);
             EXPECT_EQ(I().linkSettle[2], 8u);
         },
         {}, {}},
        {"music mode", 2010, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bMusicMode, 1u); EXPECT_EQ(P().musicMode, 1u); },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"array links: two arrays ask for mode 0", 2831, 0, 0, Words16(2, 1, 1, 0), nullptr,
         [] { EXPECT_EQ(I().MicArrNum, 2u); EXPECT_EQ(I().MicArrLink[1], 1u); EXPECT_EQ(I().linkSettle[0], 8u); },
         {}, {{CTRL, 2026, 0}}},
        {"array links: one array restores mode 1", 2831, 0, 0, Words16(1, 1, 0, 0),
         [] { I().restoreWorkMode = 2; I().enWorkMode = 0; }, nullptr, {}, {{CTRL, 2026, 1}}},
        {"array links with 7 bytes ignored", 2831, 0, 0, std::vector<uint8_t>(7, 1), [] { I().MicArrNum = 1; },
         [] { EXPECT_EQ(I().MicArrNum, 1u); }, {}, {}},
        // A running canceller gets the switch at once (the record's estimator byte and an apply).
        {"delay estimator", 2843, 5, 0, {}, nullptr,
         [] {
             EXPECT_EQ(I().bEnableDelayEstimtor, 1u);
             EXPECT_EQ(P().delayEstSwitch, 1u);
         },
         {24}, {}},
        {"delay estimator unchanged", 2843, 0, 0, {}, nullptr,
         [] {
             EXPECT_EQ(I().bEnableDelayEstimtor, 0u);
             EXPECT_EQ(P().delayEstSwitch, 0u);
         },
         {}, {}},
        {"mic run mute", 2024, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bMicRunMute, 1u); }, {}, {}},
        {"leak threshold 150 stored at level 0", 2012, 150, 0, {}, [] { I().ulLeakLevel = 0; },
         [] {
             EXPECT_EQ(I().ulLeakThd, 150u);
             EXPECT_TRUE(audtest::LogHas("Auds", "LeakThd param error,ulLeakThd[150]"));
             EXPECT_TRUE(audtest::LogHas("Auds", "Invalid Leak Thd!"));
         },
         {}, {}},
        {"leak level 2", 2013, 2, 0, {}, nullptr,
         [] {
             EXPECT_EQ(P().aecLevel, 1u);
             EXPECT_EQ(P().resSwitch, 1u);
             EXPECT_EQ(P().leakUpdated, 1u);
             EXPECT_EQ(P().aiResSwitch, 0u);
             EXPECT_EQ(I().ulLeakLevel, 2u);
         },
         {APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2, APA_CMD_SET_LEVEL}, {}},
        {"leak level 1", 2013, 1, 0, {}, nullptr,
         [] { EXPECT_EQ(P().aecLevel, 0u); EXPECT_EQ(P().resSwitch, 0u); EXPECT_EQ(P().aiResSwitch, 1u); },
         {APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2, APA_CMD_SET_LEVEL}, {}},
        {"reset canceller", 2819, 0, 0, {}, nullptr, nullptr, {APA_CMD_RESET_AEC}, {}},
        {"line-in mode and type", 1217, 1, 0, {}, [] { I().bLineInType = 1; }, [] { EXPECT_EQ(I().bLineIn3A, 1u); },
         {}, {}},
        {"line-in type alone", 1271, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bLineIn3A, 0u); }, {}, {}},
        {"noise mode", 2023, 3, 0, {}, nullptr, [] { EXPECT_EQ(P().nsMode, 3u); }, {APA_CMD_SET_NOISE_MODE}, {}},
        {"inner speaker", 2025, 0, 0, {}, nullptr, [] { EXPECT_EQ(I().bInerSpk, 0u); }, {}, {}},
        {"nlp threshold", 2014, -4, 0, {}, nullptr, [] { EXPECT_EQ(I().lNlpThrd, -4); }, {}, {}},
        {"mdf threshold", 2020, 9, 1, {}, nullptr, [] { EXPECT_EQ(I().ulMdfUpdatThrd[1], 9u); }, {}, {}},
        {"sine low threshold", 2021, 31000, 0, {}, nullptr, [] { EXPECT_EQ(I().ulSinLowThrd, 31000u); }, {}, {}},
        {"blocks", 2015, 4, 6, {}, nullptr, [] { EXPECT_EQ(I().mdfBlock, 4u); EXPECT_EQ(I().resBlock, 6u); }, {}, {}},
        {"res factor", 2016, 12, 0, {}, nullptr, [] { EXPECT_EQ(I().resFactor, 12u); }, {}, {}},
        {"make rate", 2017, 20, 0, {}, nullptr, [] { EXPECT_EQ(I().resMakeRate, 20u); }, {}, {}},
        {"res1", 2018, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().res1UpFact, 3u); }, {}, {}},
        {"res2", 2019, 4, 0, {}, nullptr, [] { EXPECT_EQ(I().res2UpFact, 4u); }, {}, {}},
        {"dynamic gain off", 2022, 0, 0, {}, nullptr, [] { EXPECT_EQ(P().nsDynGain, 0u); }, {APA_CMD_SET_DYN_GAIN}, {}},
        {"agc average gain", 2812, 20000, 0, {}, nullptr,
         [] { EXPECT_EQ(I().agcAvgGain, 20000u); EXPECT_EQ(AudApaGetChnCtx()->inputLevel, 20000); }, {}, {}},
        {"join meeting", 2821, 0, 0, {}, nullptr, nullptr, {}, {}},
        {"usb microphone on", 1242, 25, 1, {}, nullptr,
         [] { EXPECT_EQ(I().usbMicLink[1], 1u); EXPECT_EQ(I().usbMicNum, 1u); }, {}, {{CTRL, 2026, 0}}},
        {"usb microphone port 23 ignored", 1242, 23, 1, {}, nullptr, [] { EXPECT_EQ(I().usbMicNum, 0u); }, {}, {}},
        {"last usb microphone off restores mode 1", 1242, 24, 0, {},
         [] { I().usbMicLink[0] = 1; I().usbMicNum = 1; I().restoreWorkMode = 2; I().enWorkMode = 0; },
         [] { EXPECT_EQ(I().usbMicNum, 0u); }, {}, {{CTRL, 2026, 1}}},
        {"usb microphone card", 1243, 29, 4, {}, nullptr, [] { EXPECT_EQ(I().usbMicCardId[5], 4u); }, {}, {}},
        {"usb speaker", 2029, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().usbSpkEnable, 1u); }, {}, {}},
        {"usb speaker card", 2030, 3, 0, {}, nullptr, [] { EXPECT_EQ(I().usbSpkCardId, 3u); }, {}, {}},
        {"ops insert", 1247, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().opsInsertStatus, 1u); }, {}, {}},
        {"android recording falls", 1251, 0, 0, {}, [] { I().androidRecordStatus = 1; },
         [] { EXPECT_EQ(I().androidRecordStatus, 0u); }, {}, {}},
        {"loop", 1509, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().inLoop, 1u); }, {}, {}},
        {"encoding", 1512, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().isEncoding, 1u); }, {}, {}},
        {"uac stream", 1253, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().uacOutStreamState, 1u); }, {}, {}},
        {"auto mic", 1262, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().autoMicUsed, 1u); }, {}, {}},
        {"fence switch stays off", 2615, 1, 0, {}, nullptr, [] { EXPECT_EQ(AudApaGetChnCtx()->fenceType, 0u); }, {},
         {}},
        {"fence grade", 2616, 2, 0, {}, nullptr, nullptr, {}, {}},
        {"motor run", 1214, 0, 0, Motor(1, 2, 3), nullptr,
         [] {
             EXPECT_EQ(P().motorCode, 1u);
             EXPECT_EQ(P().motorWord2, 2u);
             EXPECT_EQ(P().motorWord3, 3u);
             EXPECT_EQ(P().motorOther1, 1u);
         },
         {APA_CMD_SET_MOTOR}, {}},
        {"motor zoom", 1214, 0, 0, Motor(2, 1, 1), nullptr, [] { EXPECT_EQ(P().motorOther1, 0u); }, {}, {}},
        {"frequency shift on", 2042, 1, 0, {}, nullptr, [] { EXPECT_EQ(AudSfIsEnabled(), 1u); }, {}, {}},
        {"frequency shift off", 2042, 0, 0, {}, nullptr, [] { EXPECT_EQ(AudSfIsEnabled(), 0u); }, {}, {}},
        {"frequency shift amount", 2043, 20000, 0, {}, nullptr,
         [] { EXPECT_FLOAT_EQ(AudSfGetCtx()->diffFreq, 15.0f); }, {}, {}},
        {"32 ms", 2044, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bUsed32Ms, 1u); }, {}, {}},
        {"kalman", 2045, 1, 0, {}, nullptr, [] { EXPECT_EQ(I().bAECKLEnable, 1u); }, {}, {}},
        {"howling switch", 2054, 1, 0, {}, [] { I().HowlCnt = 5; I().HowlNotified = 1; },
         [] {
             EXPECT_EQ(I().HowldtEnable, 1u);
             EXPECT_EQ(I().HowlCnt, 0u);
             EXPECT_EQ(I().HowlNotified, 0u);
             EXPECT_EQ(P().howlSwitch, 1u);
         },
         {APA_CMD_SET_PARAMS, APA_CMD_GET_AEC_STATUS}, {}},
        {"input eq -6 dB", 2055, 3, -6, {}, nullptr,
         [] {
             EXPECT_FLOAT_EQ(AudApaGetInputEqGains()[3], -6.0f);
             EXPECT_EQ(P().inEqBandNum, 8u);
             ASSERT_NE(P().inEqGains, nullptr);
             EXPECT_FLOAT_EQ(P().inEqGains[3], -6.0f);
             EXPECT_EQ(P().inEqFreqs[3], 1000);
         },
         {APA_CMD_SET_PARAMS}, {}},
        {"input eq band 8 refused", 2055, 8, 1, {}, nullptr, [] { EXPECT_EQ(P().inEqBandNum, 0u); }, {}, {}},
        {"input eq gain 7 refused", 2055, 2, 7, {}, nullptr, [] { EXPECT_EQ(P().inEqBandNum, 0u); }, {}, {}},
        {"output mode bluetooth", 1548, 5, 0, {}, nullptr, [] { EXPECT_EQ(I().bScoEnable, 1u); }, {}, {}},
        {"output mode 6 refused", 1548, 6, 0, {}, [] { I().bScoEnable = 1; }, [] { EXPECT_EQ(I().bScoEnable, 1u); },
         {}, {}},
        {"fence type", 2622, 2, 0, {}, nullptr, [] { EXPECT_EQ(AudApaGetChnCtx()->fenceType, 0u); }, {}, {}},
        {"circle fence range", 2623, 1, 2, {}, nullptr, nullptr, {}, {}},
    };
    for (const CtrlRow &r : rows) {
        Run(r);
    }
}

// The rows that reach other modules: the echo check start and stop, the reference queues' clear
// and the slave block from a control sender.
TEST_F(MaecCtrl, CheckStartStopAndQueues)
{
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = 2047;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    EXPECT_EQ(AudSfGetState(), 1u);
    m.uwMsgID = 2048;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    float frame[AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN] = {};
    EXPECT_EQ(AudSfProcessInput(frame, 1, 1), 0u);
    EXPECT_EQ(AudSfGetState(), 0u);

    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(AcmQuePost(q, n, Q_REF_DATA_3A_F), 0u);
    m.uwMsgID = 3507;
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    EXPECT_EQ(AcmQueGetNodeNum(q, Q_REF_DATA_3A_F, &err), 0u);

    AudApaGetChnCtx()->apaHandle = 0u;
    AudmGetApaCfg()->mcseInLen = 1;
    std::vector<uint8_t> block(AUDS_APA_SLAVE_BLOCK_LEN);
    m.uwMsgID = 1300;
    m.sdwParam1 = reinterpret_cast<intptr_t>(block.data());
    m.sdwParam2 = static_cast<int32_t>(block.size());
    ASSERT_EQ(AudApaProCtrlTaskMsg(&m), 1u);
    EXPECT_EQ(maectest::Count(Events(), maectest::kCreate), 1u);
}

}  // namespace
