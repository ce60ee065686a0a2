// The engine service's device and processing-setting commands of module "Audio": device
// activation and switching, I2S reset, insertions, fences, EQ, the 3A work mode, UAC gain, the
// main play device and the localisation DSP switch (each one engine message, the reply saying
// whether it was queued), and three reports: the application play call times, the memory
// monitor's dumps and the decoder sites. Reply texts keep their spelling.
#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "aud_absent_algos.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_dbg_cmds.h"
#include "auds_dbg_dec_site.h"
#include "auds_dectask.h"
#include "iae_stream_data.h"
#include "vyra_audio_common.h"

namespace {

constexpr uint32_t kLongBuf = 102400u;

// One message and the reply of its outcome; 0, or -1 after "invalid param" when the one
// argument is not an integer in [low, high].
struct OneArgMsg {
    const char *label; // operation log label, or null
    uint32_t src;
    uint32_t dst;
    uint32_t msgId;
    int32_t low;
    int32_t high;
    const char *ok;
    const char *failed;
};

int32_t SendOneArg(const OneArgMsg &m, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t v = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], m.low, m.high, &v)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return m.label != nullptr ? AudDbgLogged(m.label, argc, argv, -1) : -1;
    }
    const uint32_t rc = AudDbgSendMsg(m.src, m.dst, m.msgId, v, 0);
    AudDbgReply(rc1, rc2, rc == 0u ? m.ok : m.failed);
    return m.label != nullptr ? AudDbgLogged(m.label, argc, argv, 0) : 0;
}

// The device list of ActivateDevice and SwitchDevice without arguments.
int32_t DeviceList(void *rc1, void *rc2)
{
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return -1;
    }
    std::vector<AudmDevCapacity> ins(AUDM_DEV_CAPS_MAX);
    std::vector<AudmDevCapacity> outs(AUDM_DEV_CAPS_MAX);
    const uint32_t ni = AudmCopyInputDevCaps(ins.data(), AUDM_DEV_CAPS_MAX);
    const uint32_t no = AudmCopyOutputDevCaps(outs.data(), AUDM_DEV_CAPS_MAX);
    if (ni != 0u && no != 0u) {
        AudStrBuffAppend(b.get(), "name               portId\n");
        for (uint32_t i = 0; i < ni; ++i) {
            ins[i].devName[AUDM_DEV_NAME_LEN - 1u] = '\0';
            AudStrBuffAppend(b.get(), "[in ] %-16s 0x%-10x\n", ins[i].devName, ins[i].portId);
        }
        for (uint32_t i = 0; i < no; ++i) {
            outs[i].devName[AUDM_DEV_NAME_LEN - 1u] = '\0';
            AudStrBuffAppend(b.get(), "[out] %-16s 0x%-10x\n", outs[i].devName, outs[i].portId);
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

// "port 0|1": the port (hexadecimal with 0x) and the switch; false refuses without reply.
bool PortAndSwitch(uint32_t argc, char **argv, uint32_t *port, uint32_t *on)
{
    if (argc != 2u) {
        return false;
    }
    const int32_t p = AudHexStrToInt32(argv[0]);
    if (p == -1 || !AudDbgSwitchArg(argv[1], on)) {
        return false;
    }
    *port = static_cast<uint32_t>(p);
    return true;
}

// ---- Memory monitor ---------------------------------------------------------------------------------

// The output target of the dump in progress: one process-wide pair, safe because debug requests
// run one at a time.
std::atomic<void *> g_memRc1{nullptr};
std::atomic<void *> g_memRc2{nullptr};
std::atomic<bool> g_memActive{false};

void MemLine(const char *text, uint32_t len)
{
    if (text == nullptr || len == 0u || text[0] == '\0') {
        return;
    }
    AudDbgReply(g_memRc1.load(), g_memRc2.load(), text);
}

// ---- Localisation DSP flag --------------------------------------------------------------------------

std::atomic<uint32_t> g_sdLocnDsp{0};

}  // namespace

extern "C" {

uint32_t AudsDbgGetSdLocnDspSupport(void)
{
    return g_sdLocnDsp.load();
}

int32_t AudsDbgActivateDevice(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc == 0u) {
        return DeviceList(rc1, rc2);
    }
    uint32_t port = 0;
    uint32_t on = 0;
    if (!PortAndSwitch(argc, argv, &port, &on)) {
        return -1;
    }
    const uint32_t rc = AudDbgSendMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_ACTIVATE_DEVICE,
                                      static_cast<int32_t>(port), static_cast<int32_t>(on));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSwitchDevice(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc == 0u) {
        return DeviceList(rc1, rc2);
    }
    uint32_t port = 0;
    uint32_t on = 0;
    if (!PortAndSwitch(argc, argv, &port, &on)) {
        return -1;
    }
    const uint32_t id =
        (port & 0xFF000000u) == 0xAA000000u ? AUD_MSG_IN_DEVICE_SWITCH : AUD_MSG_OUT_DEVICE_SWITCH;
    const uint32_t rc =
        AudDbgSendMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, id, static_cast<int32_t>(port), static_cast<int32_t>(on));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgResetIis(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {"audio ResetIis", TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_IIS, 0, 1,
                                "reset pcm success\r\n", "reset pcm failed\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSetSdLocnSwitch(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetSdLocnSwitch";
    uint32_t on = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &on)) {
        return AudDbgLogged(kLabel, argc, argv, AudDbgInvalid(rc1, rc2));
    }
    g_sdLocnDsp.store(on);
    // The localisation library applies the flag; on this build it is absent and says so.
    (void)SdLocnSetDspSupport();
    char text[32];
    (void)std::snprintf(text, sizeof(text), "dspSuport: %u\r\n", on);
    AudDbgReply(rc1, rc2, text);
    return AudDbgLogged(kLabel, argc, argv, 0);
}

int32_t AudsDbgSetBrisaInsert(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {nullptr, TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_BRISA_INSERT, 0, 1,
                                "Send set Brisa insert Msg successfully.\r\n", "Send Set Brisa insertt Msg failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSetLineOutInsert(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {"audio SetLineOutInsert", TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL,
                                AUD_MSG_LINE_OUT_INSERT, 0, 1, "switch LineOut Insert status successfully.\r\n",
                                "switch LineOut Insert status failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSet3AWorkMode(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t type = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], 0, 2, &type)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const uint32_t rc = AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_3A_WORK_MODE, type, 0);
    char text[64];
    (void)std::snprintf(text, sizeof(text), rc == 0u ? "Set 3AWorkMode Type[%u] Success\r\n" : "Set 3AWorkMode Type[%u] Failed\r\n",
                        static_cast<unsigned>(type));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgSetEq(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t index = 0;
    int32_t gain = 0;
    if (argc != 2u || !AudDbgIntArg(argv[0], 0, 2, &index) || !AudDbgIntArg(argv[1], -6, 6, &gain)) {
        AudDbgReply(rc1, rc2, "Invalid params.");
        return -1;
    }
    const uint32_t rc = AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_EQ_SET, index, gain);
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Set Eq Msg successfully.\r\n" : "Send Set Eq Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSetLineInLocalOut(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {"audio SetLineInLocalOut", TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL,
                                AUD_MSG_LINEIN_LOCAL_OUT, 0, 1, "Send Set LineIn Local Out successfully.\r\n",
                                "Send Set LineIn Local Out failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSetUacGainLevel(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetUacGainLevel";
    int32_t level = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], 0, 24, &level)) {
        AudDbgReply(rc1, rc2, "Invaild parameter.\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    if (AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_SET_UAC_GAIN, level, 0) != 0u) {
        AudDbgReply(rc1, rc2, "Send Msg failed.\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    AudDbgReply(rc1, rc2, "Send Msg success.\r\n");
    return AudDbgLogged(kLabel, argc, argv, 0);
}

int32_t AudsDbgSetSwitchFence(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {nullptr, TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_SWITCH_FENCE, 0, 1,
                                "Send Switch Fence successfully.\r\n", "Send Switch Fence failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSetSwitchFenceGrade(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {nullptr, TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_SET_FENCE_GRADE, 1, 2,
                                "Send Switch Fence successfully.\r\n", "Send Switch Fence failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgSelectMainPlayDevice(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const OneArgMsg m = {"audio SelectMainPlayDevice", TASKIDX_AUDCTRL, TASKIDX_AUDAO,
                                AUD_MSG_OUTPUT_MODE, 0, 8, "Send Select Ao Main Play Device successfully.\r\n",
                                "Send Select Ao Main Play Device failed.\r\n"};
    return SendOneArg(m, argc, argv, rc1, rc2);
}

int32_t AudsDbgShowAppCallTime(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    AudDbgBuff b = AudDbgNewBuffer(kLongBuf, rc1, rc2);
    if (!b) {
        return -1;
    }
    const IAEAppPlayCallTime *c = IAEGetAppPlayCallTime();
    AudStrBuff *t = b.get();
    static const char kName[] = "app   play";
    AudStrBuffAppend(t, "\r\n===========================================================\r\n");
    AudStrBuffAppend(t, ":::: %s status info \r\n", kName);
    // The stream keeps the last call's duration and interval, the slow-call counts and two rings
    // of the last 1000 durations and intervals (in microseconds).
    AudStrBuffAppend(t, "runTimes :%d\t", static_cast<int>(c->callCount.load()));
    AudStrBuffAppend(t, "blockTime :%d\t", static_cast<int>(c->lastIntervalUs.load()));
    AudStrBuffAppend(t, "callTime :%d\t", static_cast<int>(c->lastDurationUs.load()));
    AudStrBuffAppend(t, "blockTimeOut :%d\t", static_cast<int>(c->slowIntervals.load()));
    AudStrBuffAppend(t, "callTimeOut :%d\r\n", static_cast<int>(c->slowCalls.load()));
    AudStrBuffAppend(t, "-------------------%s blockTime Interval-------------------r\n", kName);
    for (uint32_t i = 0; i < IAE_APP_CALL_RING; ++i) {
        AudStrBuffAppend(t, "%u ", c->intervalsUs[i].load());
        if ((i + 1u) % 20u == 0u) {
            AudStrBuffAppend(t, "\r\n");
        }
    }
    AudStrBuffAppend(t, "-------------------%s callTime Interval--------------------r\n", kName);
    for (uint32_t i = 0; i < IAE_APP_CALL_RING; ++i) {
        AudStrBuffAppend(t, "%u ", c->durationsUs[i].load());
        if ((i + 1u) % 20u == 0u) {
            AudStrBuffAppend(t, "\r\n");
        }
    }
    AudStrBuffAppend(t, "\r\n");
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudsDbgMemMonitor(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio MemMonitor";
    if (argc == 0u || argv[0] == nullptr || std::strlen(argv[0]) != 1u) {
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    const char kind = argv[0][0];
    const bool alone = argc == 1u;
    if (!((kind >= '0' && kind <= '2' && alone) || (kind == '3' && argc <= 2u))) {
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    // One dump at a time: the target is process-wide.
    const bool wasActive = g_memActive.exchange(true);
    assert(!wasActive && "a memory dump is already running");
    if (wasActive) {
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    g_memRc1.store(rc1);
    g_memRc2.store(rc2);
    int32_t rc = 0;
    switch (kind) {
        case '0': rc = AudioMemGetMemScan(MemLine); break;
        case '1': rc = AudioMemGetMemoryUseMonitor(MemLine); break;
        case '2': rc = AudioMemGetMemStatus(MemLine); break;
        default: rc = AudioMemGetMemRec(argc == 2u ? argv[1] : nullptr, MemLine); break;
    }
    if (rc != 0) {
        AudDbgReply(rc1, rc2, "display memory info err.\r\n");
    }
    g_memRc1.store(nullptr);
    g_memRc2.store(nullptr);
    g_memActive.store(false);
    return AudDbgLogged(kLabel, argc, argv, 0);
}

int32_t AudsDbgGetDecSite(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc >= 2u) {
        return -1;
    }
    if (argc == 1u) {
        int32_t site = 0;
        if (!AudDbgIntArg(argv[0], 0, static_cast<int32_t>(AUD_DBG_DEC_SITE_NUM) - 1, &site)) {
            return AudDbgInvalid(rc1, rc2);
        }
        AudDecSiteView v = {};
        if (AudDecCopySiteView(static_cast<uint32_t>(site), &v) != 0u || v.inUse == 0u) {
            AudDbgReply(rc1, rc2, "Dec Site Isn't In Use!!!!");
            return 0;
        }
        uint32_t port = 0;
        uint32_t channel = 0;
        const uint32_t hasStream = AudsGetCodecStreamPortInfo(static_cast<uint32_t>(site), 0u, &port, &channel);
        return AudsDbgDecSiteReport(static_cast<uint32_t>(site), &v, port, hasStream, rc1, rc2);
    }
    AudDbgBuff b = AudDbgNewBuffer(kLongBuf, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "Site bIsUse Protocol FecVer DecRate SampleRate ChnNum MaxTick MinTick volume\r\n");
    for (uint32_t s = 0; s < AUD_DBG_DEC_SITE_NUM; ++s) {
        AudDecSiteView v = {};
        (void)AudDecCopySiteView(s, &v);
        // The decoding task keeps no decode rate, tick extremes or volume average per site: 0.
        AudStrBuffAppend(b.get(), "%-4u %-6d %-8d %-6d %-7d %-10u %-6d %-7u %-10u %-10d\r\n", s,
                         static_cast<int>(v.inUse), static_cast<int>(v.protocol), static_cast<int>(v.fecVersion), 0,
                         v.sampleRate, static_cast<int>(v.channelCount), 0u, 0u, 0);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

}  // extern "C"
