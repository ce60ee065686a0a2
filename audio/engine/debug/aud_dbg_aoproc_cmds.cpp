// The output processing commands of the "Audio" debug module: the VE settings (DRC, virtual
// bass and its filters, adaptive and direct EQ), the output ANS equaliser and minimum gain, the
// output AGC, the sixteen post-processing switches, the watermark parameters and the
// low-frequency mode. They run on the debug caller's thread; every control call on the output
// task's objects goes through the chain's locked entries, so a write never tears a frame's
// parameter read.
#include <cstring>

#include "agc_api.h"
#include "ans_api.h"
#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_dbg_send.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_ao_proc.h"
#include "auds_aotask.h"
#include "auds_aowm.h"
#include "ve_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {

constexpr char kWrongCommand[] = "Wrong Comand.\r\n";
constexpr uint32_t kFilterTableLen = 19u;
constexpr uint32_t kFilterCoefs = 18u;
constexpr uint32_t kAnsEqBands = 20u;
constexpr uint32_t kWaterMarkPauseMs = 2000u;

const char *const kBandNames[VE_DIRECT_EQ_POINTS_48K] = {"62.5Hz", "125Hz", "250Hz", "500Hz", "1KHz",
                                                         "2kHz",   "4KHz",  "8KHz",  "16KHz"};

// The debug filter table: the section count, then three sections of six coefficients. No command
// writes it, so it stays at zeros and the VE refuses it (the section count is 0).
float g_filterTable[kFilterTableLen] = {};

// The test watermark the watermark switch sends after switching on.
struct WaterMarkInfo {
    uint32_t tag;
    uint32_t value;
    char text[512];
    uint32_t length;
};
static_assert(sizeof(WaterMarkInfo) == AUDAO_WM_INFO_BYTES, "the watermark record is 524 bytes");
static_assert(offsetof(WaterMarkInfo, length) == 520, "the length after the text field");
constexpr char kWaterMarkText[] = "10.11.12.13";
static_assert(sizeof(kWaterMarkText) == 12, "an 11-character text with its NUL");


AudDbgBuff NewBuff(void *rc1, void *rc2)
{
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
    }
    return b;
}

void Send(const AudDbgBuff &b, void *rc1, void *rc2)
{
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
}

// ---- scalar VE settings ------------------------------------------------------------------

enum class ArgRule { kIntRange, kAbove19, kZeroOrOne };

struct ScalarVe {
    ArgRule rule;
    int32_t low, high;
    uint32_t readCode, writeCode;
    float VeCtrlRecord::*field;
    const char *oldLine, *getFailed, *newLine, *setFailed;
};

bool ArgOk(const ScalarVe &s, uint32_t argc, char **argv)
{
    if (argc != 1u || argv == nullptr || argv[0] == nullptr) {
        return false;
    }
    switch (s.rule) {
        case ArgRule::kIntRange:
            return AudioVerifyIntLimit(argv[0], s.low, s.high) != 0;
        case ArgRule::kAbove19:
            return AudioStrToInt(argv[0], 0) > 19;
        case ArgRule::kZeroOrOne:
            return AudioStrEquals(argv[0], "0") || AudioStrEquals(argv[0], "1");
    }
    return false;
}

int32_t ScalarVeCmd(const ScalarVe &s, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (!ArgOk(s, argc, argv)) {
        AudDbgReply(rc1, rc2, kWrongCommand);
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    VeCtrlRecord rec = {};
    uint32_t ret = AudAoVeControl(s.readCode, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b.get(), s.oldLine, static_cast<double>(rec.*s.field));
    } else {
        AudStrBuffAppend(b.get(), s.getFailed, ret);
    }
    rec.*s.field = AudioStrTofloat(argv[0], 0.0f);
    ret = AudAoVeControl(s.writeCode, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b.get(), s.newLine, static_cast<double>(rec.*s.field));
    } else {
        AudStrBuffAppend(b.get(), s.setFailed, ret);
    }
    Send(b, rc1, rc2);
    return 0;
}

const ScalarVe kTargetLevel = {ArgRule::kIntRange, -30, 0, VE_CMD_GET_DRC_TARGET_LEVEL, VE_CMD_SET_DRC_TARGET_LEVEL,
                               &VeCtrlRecord::drcTargetLevel, "Old DRC_TRAGET_LEVEL:%f \r\n",
                               "Get DRC_TRAGET_LEVEL Failed! lRet[0x%x]\r\n", "New DRC_TRAGET_LEVEL:%f \r\n",
                               "Set DRC_TRAGET_LEVEL Failed! lRet[0x%x]\r\n"};
const ScalarVe kFluctuation = {ArgRule::kIntRange, 0, 12, VE_CMD_GET_DRC_FLUCTUATION, VE_CMD_SET_DRC_FLUCTUATION,
                               &VeCtrlRecord::drcFluctuation, "Old DRC_FLUCTUATION:%f \r\n",
                               "Get DRC_FLUCTUATION Failed! lRet[0x%x]\r\n", "New DRC_FLUCTUATION:%f \r\n",
                               "Set DRC_FLUCTUATION Failed! lRet[0x%x]\r\n"};
const ScalarVe kMaxLevel = {ArgRule::kAbove19, 0, 0, VE_CMD_GET_DRC_MAX_LEVEL, VE_CMD_SET_DRC_MAX_LEVEL,
                            &VeCtrlRecord::drcMaxLevel, "Old MAX_LEVEL:%f \r\n", "Get MAX_LEVEL Failed! lRet[0x%x]\r\n",
                            "New MAX_LEVEL:%f \r\n", "Set MAX_LEVEL Failed! lRet[0x%x]\r\n"};
const ScalarVe kVbBoost = {ArgRule::kIntRange, 0, 4, VE_CMD_GET_VB_BOOST, VE_CMD_SET_VB_BOOST, &VeCtrlRecord::vbBoost,
                           "Old VB_BOOST:%f \r\n", "Get VB_BOOST Failed! lRet[0x%x]\r\n", "New VB_BOOST:%f \r\n",
                           "Set VB_BOOST Failed! lRet[0x%x]\r\n"};
const ScalarVe kAeqGain = {ArgRule::kZeroOrOne, 0, 0, VE_CMD_GET_ADAPTIVE_EQ_GAIN, VE_CMD_SET_ADAPTIVE_EQ_GAIN,
                           &VeCtrlRecord::aeqGain, "Old Gain:%f \r\n", "Get Gain Failed! lRet[0x%x]\r\n",
                           "New Gain:%f \r\n", "Set Gain Failed! lRet[0x%x]\r\n"};

// ---- VB filters --------------------------------------------------------------------------

void ListFilter(AudStrBuff *b, uint32_t readCode)
{
    float coefs[kFilterCoefs] = {};
    const uint32_t ret = AudGetVbFilter(readCode, coefs);
    if (ret != VE_OK) {
        AudStrBuffAppend(b, "Get VB_SPK_HP_FILTER Failed! ret[%d]\r\n", static_cast<int>(ret));
        return;
    }
    AudStrBuffAppend(b, "\nOld filter param: \n");
    for (uint32_t i = 0; i < kFilterCoefs; ++i) {
        AudStrBuffAppend(b, "%.10f ", static_cast<double>(coefs[i]));
        if (i % VE_FILTER_SECTION_FLOATS == VE_FILTER_SECTION_FLOATS - 1u) {
            AudStrBuffAppend(b, "\n");
        }
    }
}

struct VbFilter {
    uint32_t readCode, writeCode;
    const char *success, *failed;
    bool oneReply;
};

int32_t VbFilterCmd(const VbFilter &f, uint32_t argc, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    ListFilter(b.get(), f.readCode);
    float table[kFilterTableLen];
    std::memcpy(table, g_filterTable, sizeof(table));
    VeCtrlRecord rec = {};
    rec.array = table;
    const uint32_t ret = AudAoVeControl(f.writeCode, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b.get(), "%s", f.success);
    } else {
        AudStrBuffAppend(b.get(), f.failed, ret);
    }
    if (!f.oneReply) {
        Send(b, rc1, rc2);
        AudStrBuffReset(b.get());
    }
    ListFilter(b.get(), f.readCode);
    Send(b, rc1, rc2);
    return 0;
}

// ---- post-processing switches ------------------------------------------------------------

using SwitchFn = int32_t (*)(uint32_t value, AudStrBuff *b);

int32_t EngineWord(uint32_t which, uint32_t value, AudStrBuff *b, const char *oldLine, const char *newLine)
{
    AudStrBuffAppend(b, oldLine, static_cast<int>(AudAoGetSwitch(which)));
    AudAoSetSwitch(which, value);
    AudStrBuffAppend(b, newLine, static_cast<int>(AudAoGetSwitch(which)));
    return 0;
}

int32_t AgcWords(uint32_t which, uint32_t value, AudStrBuff *b)
{
    AudStrBuffAppend(b, "Old AoAgc Status:%d lAoAgcFlg:%d \r\n", static_cast<int>(AudAoGetSwitch(AUDAO_SW_AO_AGC)),
                     static_cast<int>(AudAoGetSwitch(AUDAO_SW_AGC_FLG)));
    AudAoSetSwitch(which, value);
    AudStrBuffAppend(b, "New AoAgc Status:%d lAoAgcFlg:%d \r\n", static_cast<int>(AudAoGetSwitch(AUDAO_SW_AO_AGC)),
                     static_cast<int>(AudAoGetSwitch(AUDAO_SW_AGC_FLG)));
    return 0;
}

struct VeSwitch {
    uint32_t VeCtrlRecord::*field;
    uint32_t writeCode;
    const char *oldLine, *getFailed, *newLine, *setFailed;
};

int32_t VeSwitchCmd(const VeSwitch &s, uint32_t value, AudStrBuff *b)
{
    VeCtrlRecord rec = {};
    uint32_t ret = AudAoVeControl(VE_CMD_GET_STATUS, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b, s.oldLine, static_cast<int>(rec.*s.field));
    } else {
        AudStrBuffAppend(b, s.getFailed, ret);
    }
    rec.*s.field = value;
    ret = AudAoVeControl(s.writeCode, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b, s.newLine, static_cast<int>(value));
    } else {
        AudStrBuffAppend(b, s.setFailed, ret);
    }
    return 0;
}

struct AnsSwitch {
    uint32_t AnsCtrlRecord::*field;
    uint32_t writeCode;
    const char *oldLine, *getFailed, *newLine, *setFailed;
};

int32_t AnsSwitchCmd(const AnsSwitch &s, uint32_t value, AudStrBuff *b)
{
    AnsCtrlRecord rec = {};
    uint32_t ret = AudAoAnsControl(ANS_CMD_GET_STATUS, &rec);
    if (ret == ANS_OK) {
        AudStrBuffAppend(b, s.oldLine, static_cast<int>(rec.*s.field));
    } else {
        AudStrBuffAppend(b, s.getFailed, ret);
    }
    rec.*s.field = value;
    ret = AudAoAnsControl(s.writeCode, &rec);
    if (ret == ANS_OK) {
        AudStrBuffAppend(b, s.newLine, static_cast<int>(value));
    } else {
        AudStrBuffAppend(b, s.setFailed, ret);
    }
    return 0;
}

const VeSwitch kDrcSwitch = {&VeCtrlRecord::drcSwitch, VE_CMD_SET_DRC_SWITCH, "Old DRC Status:%d \r\n",
                             "Get Old DRC Status Failed! lRet[0x%x]\r\n", "New DRC Status:%d \r\n",
                             "Set DRC Status Failed! lRet[0x%x]\r\n"};
const VeSwitch kVbSwitch = {&VeCtrlRecord::vbSwitch, VE_CMD_SET_VB_SWITCH, "Old VB Status:%d \r\n",
                            "Get Old VB Status Failed! lRet[0x%x]\r\n", "New VB Status:%d \r\n",
                            "Set VB Status Failed! lRet[0x%x]\r\n"};
const VeSwitch kTsSwitch = {&VeCtrlRecord::tsSwitch, VE_CMD_SET_TS_SWITCH, "Old TS Status:%d \r\n",
                            "Get Old TS Status Failed! lRet[0x%x]\r\n", "New TS Status:%d \r\n",
                            "Set TS Status Failed! lRet[0x%x]\r\n"};
const AnsSwitch kAnsAeq = {&AnsCtrlRecord::aeqSwitch, ANS_CMD_SET_AEQ_SWITCH, "Old Ans AEQ Status:%d \r\n",
                           "Get Old AEQ Status Failed! result[0x%x]\r\n", "New Ans AEQ Status:%d \r\n",
                           "Set AEQ Status Failed! result[0x%x]\r\n"};
const AnsSwitch kAnsHp = {&AnsCtrlRecord::hpSwitch, ANS_CMD_SET_HP_SWITCH, "Old HP Status:%d \r\n",
                          "Get Old HP Status Failed! lRet[0x%x]\r\n", "new HP Status:%d \r\n",
                          "new HP Status Failed! lRet[0x%x]\r\n"};
const AnsSwitch kAnsEq = {&AnsCtrlRecord::eqSwitch, ANS_CMD_SET_ANS_EQ, "Old EQ Status:%d \r\n",
                          "Get Old EQ Status Failed! lRet[0x%x]\r\n", "new EQ Status:%d \r\n",
                          "new EQ Status Failed! lRet[0x%x]\r\n"};

// Farrow: the engine word, then the output library; without a library no reply and -1.
int32_t FarrowSwitch(uint32_t value, AudStrBuff *b)
{
    AudAoSetFarrow(value);
    const uint32_t ret = AudAoHalCommand(8u, value);
    if (ret == AUDAO_HAL_NULL) {
        return -1;
    }
    if (ret != AUDAO_HAL_OK) {
        AudStrBuffAppend(b, "CMD_SET_FARROW_ENABLE CMD Failed[%x]", ret);
    }
    AudStrBuffAppend(b, "set Farrow:[%d]\r\n", static_cast<int>(AudAoGetFarrow()));
    return 0;
}

// The watermark: the switch to the output task (through AUDCTRL), a 2 s pause, then on
// switching on the test mark.
int32_t WaterMarkSwitch(uint32_t value, AudStrBuff *b)
{
    uint32_t ret =
        AudDbgSendPlain(TASKIDX_AUDDEC, TASKIDX_AUDCTRL, AUD_MSG_SET_WATER_MARK_ENABLE, static_cast<int32_t>(value), 0);
    AudStrBuffAppend(b, ret == 0u ? "Send Set WaterMark enable Msg successfully.\r\n"
                                  : "Send Set WaterMark enable Msg failed.\r\n");
    AudClockSleepMs(kWaterMarkPauseMs);
    if (value != 0u) {
        WaterMarkInfo info = {};
        info.tag = 0xAA000001u;
        info.value = 4u;
        std::memcpy(info.text, kWaterMarkText, sizeof(kWaterMarkText));
        info.length = sizeof(kWaterMarkText);
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = AUD_MSG_SET_WATER_MARK_INFO;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&info);
        m.sdwParam2 = static_cast<int32_t>(sizeof(info));
        ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u);
        AudStrBuffAppend(b, ret == 0u ? "Send Set WaterMark info Msg successfully.\r\n"
                                      : "Send Set WaterMark info Msg failed.\r\n");
    }
    return 0;
}

int32_t RunSwitch(uint32_t index, uint32_t value, AudStrBuff *b)
{
    switch (index) {
        case 0:
            return EngineWord(AUDAO_SW_RCV_EQ, value, b, "Old EQ Status:%d \r\n", "New EQ Status:%d \r\n");
        case 1:
            return AnsSwitchCmd(kAnsAeq, value, b);
        case 2:
            return VeSwitchCmd(kDrcSwitch, value, b);
        case 3:
            return EngineWord(AUDAO_SW_VE, value, b, "Old VE Status:%d \r\n", "New VE Status:%d \r\n");
        case 4:
            return VeSwitchCmd(kVbSwitch, value, b);
        case 5:
            return VeSwitchCmd(kTsSwitch, value, b);
        case 6:
            return EngineWord(AUDAO_SW_EQ, value, b, "Old eq Status:%d \r\n", "New eq Status:%d \r\n");
        case 7:
            return EngineWord(AUDAO_SW_SPK_ANS, value, b, "Old SpkAns Status:%d \r\n", "New SpkAns Status:%d \r\n");
        case 8:
            return AgcWords(AUDAO_SW_AO_AGC, value, b);
        case 9:
            return AgcWords(AUDAO_SW_AGC_FLG, value, b);
        case 10:
            return FarrowSwitch(value, b);
        case 11:
            return AnsSwitchCmd(kAnsHp, value, b);
        case 12: {
            const int32_t r = AnsSwitchCmd(kAnsEq, value, b);
            AudAoSetSwitch(AUDAO_SW_ANS_EQ, value);
            return r;
        }
        case 13:
            return WaterMarkSwitch(value, b);
        case 14:
            AudStrBuffAppend(b, AudDbgSendPlain(TASKIDX_AUDCTRL, TASKIDX_AUDWAKEUP, AUD_MSG_WAKE_UP,
                                                static_cast<int32_t>(value), 0) == 0u
                                    ? "Send wake up Msg successfully.\r\n"
                                    : "Send wake up enable Msg failed.\r\n");
            return 0;
        default:
            AudStrBuffAppend(b, AudDbgSendPlain(TASKIDX_AUDCTRL, TASKIDX_AUDAM, AUD_MSG_SET_VAD_ENABLE,
                                                static_cast<int32_t>(value), 0) == 0u
                                    ? "Send vad Msg successfully.\r\n"
                                    : "Send vad enable Msg failed.\r\n");
            return 0;
    }
}

// ---- AGC parameter listing (shared with the mixer's AGC command) -------------------------

void ListAgc(AudStrBuff *b, const AgcStatus &s)
{
    AudStrBuffAppend(b, "swEfftLevelMax: %d \r\n", static_cast<int>(s.upperLevel));
    AudStrBuffAppend(b, "swEfftLevelMin: %d \r\n", static_cast<int>(s.lowerLevel));
    AudStrBuffAppend(b, "swEfftLevelMid: %d \r\n", static_cast<int>(s.middleLevel));
    AudStrBuffAppend(b, "enMinGain: %d \r\n", static_cast<int>(s.attenIdx));
    AudStrBuffAppend(b, "enMaxGain: %d \r\n", static_cast<int>(s.maxGainIdx));
}

}  // namespace

extern "C" {

uint32_t AudGetVbFilter(uint32_t readCode, float coefs[18])
{
    VeCtrlRecord rec = {};
    rec.array = coefs;
    return AudAoVeControl(readCode, &rec);
}

int32_t AudDbgSetDRCTragetLevel(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return ScalarVeCmd(kTargetLevel, argc, argv, rc1, rc2);
}

int32_t AudDbgSetDRCFluctuation(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return ScalarVeCmd(kFluctuation, argc, argv, rc1, rc2);
}

int32_t AudDbgSetDRCMaxLevel(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return ScalarVeCmd(kMaxLevel, argc, argv, rc1, rc2);
}

int32_t AudDbgSetVBBoost(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return ScalarVeCmd(kVbBoost, argc, argv, rc1, rc2);
}

int32_t AudDbgSetAEQGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return ScalarVeCmd(kAeqGain, argc, argv, rc1, rc2);
}

int32_t AudDbgSetVBSpkHpFilter(uint32_t argc, char **, void *rc1, void *rc2)
{
    static const VbFilter f = {VE_CMD_GET_VB_SPK_HP_FILTER, VE_CMD_SET_VB_SPK_HP_FILTER,
                               "Set VB_SPK_HP_FILTER Success!\r\n", "Set VB_SPK_HP_FILTER Failed! ret[0x%x]\r\n", true};
    return VbFilterCmd(f, argc, rc1, rc2);
}

int32_t AudDbgSetVBLpFilter(uint32_t argc, char **, void *rc1, void *rc2)
{
    static const VbFilter f = {VE_CMD_GET_VB_LP_FILTER, VE_CMD_SET_VB_LP_FILTER, "Set VB_LP_FILTER Success!\r\n",
                               "Set VB_LP_FILTER Failed! ret[0x%x]\r\n", false};
    return VbFilterCmd(f, argc, rc1, rc2);
}

int32_t AudDbgSetVBHlpFilter(uint32_t argc, char **, void *rc1, void *rc2)
{
    static const VbFilter f = {VE_CMD_GET_VB_HLP_FILTER, VE_CMD_SET_VB_HLP_FILTER, "Set VB_HLP_FILTER Success!\r\n",
                               "Set VB_HLP_FILTER Failed! ret[0x%x]\r\n", false};
    return VbFilterCmd(f, argc, rc1, rc2);
}

int32_t AudDbgSetVBDcFilter(uint32_t argc, char **, void *rc1, void *rc2)
{
    static const VbFilter f = {VE_CMD_GET_VB_DC_FILTER, VE_CMD_SET_VB_DC_FILTER, "Set VB_DC_FILTER Success!\r\n",
                               "Set VB_DC_FILTER Failed! ret[0x%x]\r\n", false};
    return VbFilterCmd(f, argc, rc1, rc2);
}

int32_t AudDbgShowFilterInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    for (uint32_t i = 0; i < kFilterTableLen; ++i) {
        AudStrBuffAppend(b.get(), "[i, val] %d %.14f\r\n", static_cast<int>(i), static_cast<double>(g_filterTable[i]));
    }
    Send(b, rc1, rc2);
    AudStrBuffReset(b.get());
    AudStrBuffAppend(b.get(), "%.14f\r\n", static_cast<double>(g_filterTable[0]));
    for (uint32_t i = 1; i < kFilterTableLen; ++i) {
        AudStrBuffAppend(b.get(), " %.14f", static_cast<double>(g_filterTable[i]));
        if (i % VE_FILTER_SECTION_FLOATS == 0u) {
            AudStrBuffAppend(b.get(), "\n");
        }
    }
    Send(b, rc1, rc2);
    return 0;
}

const char *AudDbgVeBandName(uint32_t band)
{
    return band < VE_DIRECT_EQ_POINTS_48K ? kBandNames[band] : "";
}

int32_t AudDbgGetdirEqCur(AudStrBuff *b)
{
    float curve[VE_DIRECT_EQ_POINTS_48K] = {};
    VeCtrlRecord rec = {};
    rec.array = curve;
    const uint32_t ret = AudAoVeControl(VE_CMD_GET_DIRECT_EQ_CURVE, &rec);
    if (ret != VE_OK) {
        AudStrBuffAppend(b, "Get ADAPTIVE_EQ_GAIN Failed! ret[0x%x]\r\n", ret);
        return -1;
    }
    for (uint32_t i = 0; i < VE_DIRECT_EQ_POINTS_48K; ++i) {
        AudStrBuffAppend(b, "%s : %.10f \r\n", kBandNames[i], static_cast<double>(curve[i]));
    }
    return 0;
}

int32_t AudDbgSetdirEqCur(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc != VE_DIRECT_EQ_POINTS_48K || argv == nullptr) {
        AudDbgReply(rc1, rc2, kWrongCommand);
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    (void)AudDbgGetdirEqCur(b.get());
    float curve[VE_DIRECT_EQ_POINTS_48K] = {};
    for (uint32_t i = 0; i < VE_DIRECT_EQ_POINTS_48K; ++i) {
        if (!AudioVerifyFloatLimit(argv[i], -20.0f, 20.0f)) {
            AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
            return -1;
        }
        curve[i] = AudioStrTofloat(argv[i], 0.0f);
    }
    VeCtrlRecord rec = {};
    rec.array = curve;
    const uint32_t ret = AudAoVeControl(VE_CMD_SET_DIRECT_EQ_CURVE, &rec);
    if (ret == VE_OK) {
        AudStrBuffAppend(b.get(), "Set ADAPTIVE_EQ_GAIN Success!\r\n");
    } else {
        AudStrBuffAppend(b.get(), "Set ADAPTIVE_EQ_GAIN Failed! ret[0x%x]\r\n", ret);
    }
    (void)AudDbgGetdirEqCur(b.get());
    Send(b, rc1, rc2);
    return 0;
}

}  // extern "C"

namespace {

// The ANS EQ table; false (with the failure line) when it cannot be read.
bool ListAnsEq(AudStrBuff *b, const char *title, int32_t *freqs, float *gains, uint32_t *count)
{
    const uint32_t ret = AudAoAnsGetDirectEq(freqs, gains, kAnsEqBands, count);
    if (ret != ANS_OK) {
        AudStrBuffAppend(b, "Get Ans EQ GAIN Failed! ret[0x%x] \r\n", ret);
        return false;
    }
    AudioTableRowCells(b, 3u);
    AudioTableTitle(b, "%s", title);
    for (uint32_t i = 0; i < *count; ++i) {
        AudioTableCellAppend(b, "| %-6dHz : %-10.4f", static_cast<int>(freqs[i]), static_cast<double>(gains[i]));
    }
    return true;
}

}  // namespace

extern "C" {

int32_t AudDbgSetAnsEQDirectGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc != 11u || argv == nullptr || !(AudioStrEquals(argv[0], "0") || AudioStrEquals(argv[0], "1"))) {
        AudDbgReply(rc1, rc2, "Wrong param.\r\n");
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    int32_t freqs[kAnsEqBands] = {};
    float gains[kAnsEqBands] = {};
    uint32_t count = 0u;
    (void)ListAnsEq(b.get(), "*******************Before AO ANS EQ Status *********************", freqs, gains, &count);
    const uint32_t first = argv[0][0] == '1' ? 10u : 0u;
    float wanted[10] = {};
    for (uint32_t i = 0; i < 10u; ++i) {
        if (!AudioVerifyFloatLimit(argv[1u + i], -20.0f, 20.0f)) {
            AudStrBuffAppend(b.get(), AUD_DBG_INVALID_PARAM);
            Send(b, rc1, rc2);
            return -1;
        }
        wanted[i] = AudioStrTofloat(argv[1u + i], 0.0f);
    }
    // Bands the EQ does not have are left out; the others keep their gains.
    for (uint32_t i = 0; i < 10u && first + i < kAnsEqBands; ++i) {
        gains[first + i] = wanted[i];
    }
    if (AudAoAnsSetDirectEq(freqs, gains, count) != ANS_OK) {
        AudDbgReply(rc1, rc2, "Set Ans EQ GAIN Failed!\r\n");
        return -1;
    }
    (void)ListAnsEq(b.get(), "*******************After AO ANS EQ Status *********************", freqs, gains, &count);
    Send(b, rc1, rc2);
    return 0;
}

int32_t AudDbgSetAOAnsGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t level = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 5, &level) == 0) {
        AudDbgReply(rc1, rc2, kWrongCommand);
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AnsCtrlRecord rec = {};
    rec.minGainLevel = static_cast<uint32_t>(level);
    const uint32_t ret = AudAoAnsControl(ANS_CMD_SET_MIN_GAIN_LEVEL, &rec);
    if (ret != ANS_OK) {
        AudStrBuffAppend(b.get(), "Maec Control Failed! lRet[0x%x]\r\n", ret);
        Send(b, rc1, rc2);
        AudmLogSshCmd("audio SetAOAnsGain", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudStrBuffAppend(b.get(), "Set AO Ans Min Gain Success! AnsMinGain[%d]\r\n", static_cast<int>(level));
    Send(b, rc1, rc2);
    AudmLogSshCmd("audio SetAOAnsGain", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgAgcParamCmd(uint32_t argc, char **argv, void *rc1, void *rc2, const char *label,
                          uint32_t (*control)(uint32_t, AgcStatus *))
{
    int32_t minGain = 0, maxGain = 0;
    if (argc != 5u || argv == nullptr || !AudioIsIntStr(argv[0]) || !AudioIsIntStr(argv[1]) ||
        !AudioIsIntStr(argv[2]) || AudDbgIntArg(argv[3], 0, 4, &minGain) == 0 ||
        AudDbgIntArg(argv[4], 0, 6, &maxGain) == 0) {
        AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AgcStatus st = {};
    (void)control(AGC_CMD_GET_STATUS, &st);
    AudStrBuffAppend(b.get(), "---get old Agc Param----\r\n");
    ListAgc(b.get(), st);
    st.lowerLevel = static_cast<int16_t>(AudioStrToInt(argv[0], 0));
    st.middleLevel = static_cast<int16_t>(AudioStrToInt(argv[1], 0));
    st.upperLevel = static_cast<int16_t>(AudioStrToInt(argv[2], 0));
    st.attenIdx = static_cast<uint32_t>(minGain);
    st.maxGainIdx = static_cast<uint32_t>(maxGain);
    (void)control(AGC_CMD_SET_LEVELS, &st);
    (void)control(AGC_CMD_SET_ATTEN_IDX, &st);
    (void)control(AGC_CMD_SET_MAX_GAIN_IDX, &st);
    AgcStatus now = {};
    (void)control(AGC_CMD_GET_STATUS, &now);
    AudStrBuffAppend(b.get(), "---get new Agc Param----\r\n");
    ListAgc(b.get(), now);
    Send(b, rc1, rc2);
    AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgSetAOAgcGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return AudDbgAgcParamCmd(argc, argv, rc1, rc2, "audio SetAOAgcGain", AudAoAgcControl);
}

int32_t AudDbgSwitchAoPostProc(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t index = 0;
    uint32_t value = 0u;
    if (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 0, 15, &index) == 0 ||
        AudDbgSwitchArg(argv[1], &value) == 0) {
        AudmLogSshCmd("audio SwitchAoPostProc", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudDbgBuff b = NewBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    const int32_t rc = RunSwitch(static_cast<uint32_t>(index), value, b.get());
    if (rc == 0) {
        Send(b, rc1, rc2);
    }
    AudmLogSshCmd("audio SwitchAoPostProc", static_cast<int32_t>(argc), argv, rc);
    return rc;
}

int32_t AudDbgSetWaterMarkDelta(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc != 4u || argv == nullptr || !AudioVerifyFloatLimit(argv[0], 0.0f, 5.0f) ||
        !AudioVerifyFloatLimit(argv[1], 0.0f, 0.4f) || !AudioVerifyFloatLimit(argv[2], 0.0f, 1.0f) ||
        !AudioVerifyFloatLimit(argv[3], 0.0f, 3.0f)) {
        AudDbgReply(rc1, rc2, "audio SetWaterMarkDelta fail");
        return 0;
    }
    (void)AudSetWaterMarkDelta(AudioStrTofloat(argv[0], 0.0f));
    (void)AudSetWaterMarkXZ(AudioStrTofloat(argv[1], 0.0f));
    (void)AudSetWaterMarkA(AudioStrTofloat(argv[2], 0.0f));
    (void)AudSetWaterMarkTpl(AudioStrTofloat(argv[3], 0.0f));
    AudDbgReply(rc1, rc2, "Send Set WaterMark delta successfully.\r\n");
    return 0;
}

int32_t AudDbgSetLowFreqMode(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t mode = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 4, &mode) == 0) {
        AudmLogSshCmd("audio SetLowFreqMode", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const uint32_t ret = AudDbgSendPlain(TASKIDX_AUDCTRL, TASKIDX_AUDAO, AUD_MSG_LOW_FREQ_MODE, mode & 0xFF, 0);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send SetLowFreqMode Msg successfully.\r\n" : "Send SetLowFreqMode Msg failed.\r\n");
    return 0;
}

}  // extern "C"
