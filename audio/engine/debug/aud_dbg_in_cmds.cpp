// The input side commands of the "Audio" debug module: the local microphone mute, each input
// port's gain and switch, line-in routing and mode, the volume-set delay, the microphone-array
// selection, the beam-forming DSP support and QMF switches, raw microphone PCM reading through
// the input HAL, and the beam-forming and localisation reports. Settings the input side reads
// directly are atomic words written by the debug caller's thread.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "../localisation/auds_sdlocn_internal.h"
#include "aud_absent_algos.h"
#include "aud_cap_points.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_dbg_send.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_log.h"
#include "auds_aitask.h"
#include "auds_mic.h"
#include "auds_sdlocn.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {

constexpr uint32_t kNoInputPort = 180u;
constexpr uint32_t kHalOk = 0xF100u;
constexpr uint32_t kHalPcmReadEnable = 35u;
constexpr uint32_t kHalPcmMicType = 36u;
constexpr uint32_t kHalPcmFileName = 37u;
constexpr size_t kPcmNameMax = 128u;

// The engine words these commands write: single atomic stores, read by the input side.
std::atomic<uint32_t> g_micArrSel{0u};
std::atomic<uint8_t> g_dspSupport{0u};
std::atomic<uint32_t> g_dspSupportWord{0u};
std::atomic<uint32_t> g_qmfCur{0u};
std::atomic<uint32_t> g_qmfLast{0u};


void ListInputPorts(AudStrBuff *b)
{
    AudmSubDevList list = {};
    AudmListInSubDevs(&list, false);
    AudDbgListPorts(b, list);
}

struct PortCmd {
    const char *label;
    uint16_t msgId;
    uint32_t dst;
    bool isSwitch;
    const char *refused, *sent, *failed;
};

int32_t InputPortCmd(const PortCmd &c, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc == 0u) {
        AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
        if (!b) {
            AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
            return -1;
        }
        ListInputPorts(b.get());
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return 0;
    }
    int32_t equip = 0, gain = 0;
    uint32_t on = 0u;
    const bool valueOk = argc == 2u && argv != nullptr &&
                         (c.isSwitch ? AudDbgSwitchArg(argv[1], &on) != 0 : AudDbgIntArg(argv[1], -12, 12, &gain) != 0);
    if (!valueOk || AudDbgIntArg(argv[0], 0, 179, &equip) == 0 ||
        AudmInEquipIdToPort(static_cast<uint32_t>(equip)) == kNoInputPort) {
        AudDbgReply(rc1, rc2, c.refused);
        AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const uint32_t ret =
        AudDbgSendPlain(TASKIDX_AUDMCTRL, c.dst, c.msgId, equip, c.isSwitch ? static_cast<int32_t>(on) : gain);
    AudDbgReply(rc1, rc2, ret == 0u ? c.sent : c.failed);
    AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, static_cast<int32_t>(ret));
    return static_cast<int32_t>(ret);
}

struct SwitchMsg {
    const char *label;
    uint32_t src, dst;
    uint16_t msgId;
    const char *sent, *failed;
};

// A "0"/"1" command that only sends its message: 0 whether or not the message was queued.
int32_t SwitchMsgCmd(const SwitchMsg &c, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    if (argc != 1u || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const uint32_t ret = AudDbgSendPlain(c.src, c.dst, c.msgId, static_cast<int32_t>(on), 0);
    AudDbgReply(rc1, rc2, ret == 0u ? c.sent : c.failed);
    AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

// A capture file name: a plain name (no directory part, no "..", not empty), placed under the
// capture root. False when it is not one or the full path does not fit the HAL's field.
bool PcmPath(const char *name, std::string *path)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= kPcmNameMax || std::strchr(name, '/') != nullptr ||
        std::strchr(name, '\\') != nullptr || std::strstr(name, "..") != nullptr) {
        return false;
    }
    const char *root = AudioGetCapRootPath();
    if (root == nullptr || root[0] == '\0') {
        return false;
    }
    *path = std::string(root);
    if (path->back() != '/') {
        path->push_back('/');
    }
    *path += name;
    return path->size() < kPcmNameMax;
}

bool ReadMicPcm(uint32_t argc, char **argv)
{
    uint32_t on = 0u;
    if ((argc != 1u && argc != 3u) || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        return false;
    }
    if (argc == 1u && on == 1u) {
        return false;
    }
    int32_t type = 0;
    std::string path;
    if (on == 1u) {
        // Checked before anything changes: a refused name leaves the HAL as it was.
        if (AudDbgIntArg(argv[1], 0, 1, &type) == 0 || !PcmPath(argv[2], &path)) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]refused pcm file name", "AudDbgReadMicPcm");
            return false;
        }
    }
    uint8_t enable = static_cast<uint8_t>(on);
    if (AudMicCallAiCmd(kHalPcmReadEnable, &enable) != kHalOk) {
        return false;
    }
    if (on == 0u) {
        return true;
    }
    uint32_t t = static_cast<uint32_t>(type);
    if (AudMicCallAiCmd(kHalPcmMicType, &t) != kHalOk) {
        return false;
    }
    std::string text = path;
    return AudMicCallAiCmd(kHalPcmFileName, &text[0]) == kHalOk;
}

}  // namespace

namespace {

// The localisation task's state when the command has no argument and localisation is enabled;
// false once the refusal or the text for a missing localisation context has been replied.
bool SdlocnEnabled(uint32_t argc, AudSdlocnStatus *st, const char *absent, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return false;
    }
    std::memset(st, 0, sizeof(*st));
    AudSdlocnGetStatus(st);
    if (st->enable == 0u) {
        // Localisation is not configured: it keeps no processing context.
        AudDbgReply(rc1, rc2, absent);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t AudAiGetMicArrSel(void)
{
    return g_micArrSel.load();
}

uint32_t AudAiGetDspSupport(void)
{
    return g_dspSupportWord.load();
}

void AudAiGetDsaQmf(uint32_t *current, uint32_t *previous)
{
    if (current != nullptr) {
        *current = g_qmfCur.load();
    }
    if (previous != nullptr) {
        *previous = g_qmfLast.load();
    }
}

int32_t AudDbgSetLocalMicMute(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const SwitchMsg c = {"audio SetLocalMicMute", TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_LOCAL_MIC_MUTE,
                                "Send Set Mic Local Mute Msg successfully.\r\n", "Send Set Mic Local Mute Msg failed.\r\n"};
    return SwitchMsgCmd(c, argc, argv, rc1, rc2);
}

int32_t AudDbgSetLineInMode(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const SwitchMsg c = {"audio SetLineInMode", TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_LINEIN_MODE,
                                "Send Set LineIn Mode Msg successfully.\r\n", "Send Set LineIn Mode Msg failed.\r\n"};
    return SwitchMsgCmd(c, argc, argv, rc1, rc2);
}

int32_t AudDbgSetLineInToRemote(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    int32_t rc = 1;
    if (argc == 1u && argv != nullptr && AudDbgSwitchArg(argv[0], &on) != 0) {
        const uint32_t ret =
            AudDbgSendPlain(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_LINEIN_TO_REMOTE, static_cast<int32_t>(on), 0);
        AudDbgReply(rc1, rc2, ret == 0u ? "set Audio in to Remote success\r\n" : "set Audio in to Remote failed\r\n");
        rc = ret == 0u ? 0 : 1;
    } else {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
    }
    AudmLogSshCmd("audio SetLineInToRemote", static_cast<int32_t>(argc), argv, rc);
    return rc;
}

int32_t AudDbgSetVolumeSetDelay(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t delay = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 1, 100000, &delay) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    const uint32_t ret = AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_VOLUME_SET_DELAY, delay, 0);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send Volume Set Delay Time Msg successfully.\r\n"
                                    : "Send Volume Set Delay Time failed.\r\n");
    return 0;
}

int32_t AudDbgSetInputGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const PortCmd c = {"audio SetInputGain", AUD_MSG_INPUT_GAIN, TASKIDX_AUDMCTRL, false, "invalid param!\r\n",
                              "Send Set Input Gain successfully.\r\n", "Send Set Input Gain failed.\r\n"};
    return InputPortCmd(c, argc, argv, rc1, rc2);
}

int32_t AudDbgSetInputSwitch(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const PortCmd c = {"audio SetInputSwitch",
                              AUD_MSG_DEBUG_INPUT_SWITCH,
                              TASKIDX_AUDCTRL,
                              true,
                              AUD_DBG_INVALID_PARAM,
                              "Send Set Input Switch Msg successfully.\r\n",
                              "Send Set Input Switch Msg failed.\r\n"};
    return InputPortCmd(c, argc, argv, rc1, rc2);
}

int32_t AudDbgSetMicArrSel(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t sel = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 5, &sel) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    g_micArrSel.store(static_cast<uint32_t>(sel));
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    AudStrBuffAppend(b.get(), "Set MicArr Sel OK. ulMicArrSel=%u\r\n", g_micArrSel.load());
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudDbgSwitchBF(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    if (argc != 1u || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio SwitchBF", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    g_dspSupport.store(static_cast<uint8_t>(on));
    g_dspSupportWord.store(on);
    (void)SdLocnSetDspSupport();
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    AudStrBuffAppend(b.get(), "dspSuport      :%u \r\n", static_cast<unsigned>(g_dspSupport.load()));
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudmLogSshCmd("audio SwitchBF", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgSetBFQMF(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    if (argc != 1u || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        return -1;
    }
    g_qmfLast.store(g_qmfCur.load());
    g_qmfCur.store(on);
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    AudStrBuffAppend(b.get(), "dsaQmfEnableLast:[%u] dsaQmfEnableCur:[%u]\r\n", g_qmfLast.load(), g_qmfCur.load());
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudDbgReadMicPcm(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    const bool ok = ReadMicPcm(argc, argv);
    AudDbgReply(rc1, rc2, ok ? "audio ReadMicPcm successfully." : "audio ReadMicPcm failed.");
    AudmLogSshCmd("audio ReadMicPcm", static_cast<int32_t>(argc), argv, ok ? 0 : -1);
    return ok ? 0 : -1;
}

int32_t AudDbgGetAIInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    // The input task keeps no beam-output-to-output switch: it reads 0.
    AudStrBuffAppend(b.get(), "**---------------------AI Info----------------------------------------------**\r\n");
    AudStrBuffAppend(b.get(), "sendBeamOutToAo %u\r\n", 0u);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudDbgGetSoundWaveInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // The beam-forming library of this build answers no status query, so there is no record to
    // print.
    uint8_t status[DSA_STATUS_SIZE] = {};
    (void)DsaGetStatus(nullptr, status);
    AudDbgReply(rc1, rc2, "sound wave is null\r\n");
    return 0;
}

int32_t AudDbgGetSdSourceProInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudSdlocnStatus st;
    if (!SdlocnEnabled(argc, &st, "SdSource not used\r\n", rc1, rc2)) {
        return argc != 0u ? -1 : 0;
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    const audsl::SlState &sl = audsl::State();
    uint32_t calls = 0u, reports = 0u;
    const uint32_t proCnt = AudSdlocnGetProCnt(&calls, &reports);
    AudStrBuff *t = b.get();
    // Counters of the original's reference and capture paths that this task does not keep
    // print as 0.
    AudStrBuffAppend(t, "-------------------------SdLocn Pro Info---------------------\r\n");
    AudStrBuffAppend(t, "enable:%u\r\nsdMode:%d\r\nbInitOK:%u\r\ndspSuport:%u\r\n", st.enable, static_cast<int>(sl.sdMode),
                     st.bInitOK, AudAiGetDspSupport());
    AudStrBuffAppend(t, "dspProcCount:%u\r\nsuportTemperature:%u\r\ncurTemperature:%.2f\r\ncurTemperatureCnt:%u\r\n",
                     sl.dspProcCount, st.suportTemperature, static_cast<double>(st.curTemperature), st.curTemperatureCnt);
    const struct {
        const char *name;
        int64_t value;
    } values[] = {{"bMicMute", AudAiGetMicMute()},
                  {"lMicCheckNum", sl.micCheckNum},
                  {"lAllMicNum", sl.allMicNum},
                  {"bSdLocnSwitch(Config State)", st.bSdLocnSwitch},
                  {"bTrackSwitch", st.bTrackSwitch},
                  {"ulWritePos", 0},
                  {"lSdLocnProCnt", proCnt},
                  {"sendAngleResSucCnt", reports},
                  {"sendAngleResFailCnt", 0},
                  {"bSdLocnReport", st.bSdLocnReport},
                  {"bMaecSwitch", st.bMaecSwitch},
                  {"bCapSdlocnData", 0},
                  {"bCapSdlocnSwitch", 0},
                  {"ulWriteMicRefCnt", 0},
                  {"bCapAngData", 0},
                  {"lChannelNum", 0},
                  {"ulGetRefDataSuccess", 0},
                  {"ulGetRefDataFailed", 0},
                  {"ulMicReadPos", 0},
                  {"ulMicWritePos", 0},
                  {"ulMicDataLen", 0},
                  {"bRefEchoReady", 0},
                  {"sendRef3aFailCnt", 0},
                  {"bPureAngleSwitch", sl.bPureAngleSwitch},
                  {"lCurrPos", st.lCurrPos},
                  {"lBackTalkSwitch", st.lBackTalkSwitch},
                  {"recevieCount", 0}};
    for (const auto &v : values) {
        AudStrBuffAppend(t, "%s\t:%lld\r\n", v.name, static_cast<long long>(v.value));
    }
    // The microphone energy table. The library's per-microphone levels are not kept in the
    // task's state: the rows print 0.
    if (sl.chan == nullptr) {
        AudDbgReply(rc1, rc2, "Sdlocn Chan Pst Null\r\n");
        return -1;
    }
    if (sl.allMicNum < 0 || sl.allMicNum >= 15) {
        AudDbgReply(rc1, rc2, "Sdlocn Mic Num Error\r\n");
        return -1;
    }
    AudStrBuffAppend(t, "**-------------------------------MIC ENERGY------------------------------------**\r\n");
    AudStrBuffAppend(t, "Name    bMute   LB(dB)  HB(dB) LCnt    LFlag  STRUCnt  STRUFLAG    BCnt    BFlag    NoSCnt    "
                        "NoSFlag\r\n");
    for (int32_t m = 0; m < sl.allMicNum; ++m) {
        char name[16];
        (void)std::snprintf(name, sizeof(name), "MIC%02d", static_cast<int>(m + 1));
        AudStrBuffAppend(t, "%-7s %-7u  %5.1f %-5.1f %-8d %-8d %-8d %-8d %-8d %-8d %-8d %-8d\r\n", name, 0u, 0.0, 0.0, 0, 0,
                         0, 0, 0, 0, 0, 0);
    }
    AudStrBuffAppend(t, "%-4s  %-6u   %5.1f %-5.1f %-8d %-8d %-8d %-8d %-8d %-8d\r\n", "AllMIC", 0u, 0.0, 0.0, 0, 0, 0, 0, 0,
                     0);
    if (AudStrBufLen(t) + 1u >= AUD_DBG_BUF_LEN) {
        AudDbgReply(rc1, rc2, "Show Info failed\r\n");
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudDbgGetSdSourceStatus(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudSdlocnStatus st;
    if (!SdlocnEnabled(argc, &st, "SdSource is null\r\n", rc1, rc2)) {
        return argc != 0u ? -1 : 0;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return 1;
    }
    // The library's noise, speech-level, band and feature figures are not kept in the
    // localisation task's state: they print as 0; the back-talk switch is the task's.
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "**---------------------------SDLOCN STATUS---------------------------**\r\n");
    AudStrBuffAppend(t, "fAnsDynNoiseEnrgRef\t:%.2f\r\n", 0.0);
    for (const char *name : {"iNoiseEnvironment", "iLevBackSpeak", "iLevLowVoiceSpeak", "iLevNormalVolumeSpeak",
                             "iLevLowOKHighNOK", "iLevLowOKHighOK"}) {
        AudStrBuffAppend(t, "%s\t:%d\r\n", name, 0);
    }
    AudStrBuffAppend(t, "fMecc\t:%.2f\r\n", 0.0);
    for (const char *name : {"iVolume", "aiRefSigleVAD", "refSpk", "BAND_250-500", "BAND_100-1000", "BAND_500-2000",
                             "BAND_3000-7000", "iStatusSNS"}) {
        AudStrBuffAppend(t, "%s\t:%d\r\n", name, 0);
    }
    AudStrBuffAppend(t, "fSmoothfMaxCep\t:%.2f\r\n", 0.0);
    AudStrBuffAppend(t, "lBackTalkSwitch\t:%d\r\n", static_cast<int>(st.lBackTalkSwitch));
    for (const char *name : {"ulRealBackCnt", "ulEngBackCnt", "ulSureBackCnt"}) {
        AudStrBuffAppend(t, "%s\t:%u\r\n", name, 0u);
    }
    AudStrBuffAppend(t, "afDeltaHighBand\t:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "\tfp47\tfp40\tfp78\tfp48\tfp53\tfp52\tfp37\tfp39\tfp68\tfp32\tfp56\r\n");
    for (uint32_t row = 1; row <= 39u; ++row) {
        AudStrBuffAppend(t, "%u", row);
        for (uint32_t f = 0; f < 11u; ++f) {
            AudStrBuffAppend(t, "\t%.2f", 0.0);
        }
        AudStrBuffAppend(t, "\r\n");
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

}  // extern "C"
