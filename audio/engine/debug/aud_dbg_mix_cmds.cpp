// The automixer commands of the "Audio" debug module: the automixer's state report, the
// dereverberation level of the echo-cancellation stage, and the automixer AGC's parameters.
// The AGC is reached only through the control entry the automixer registers, which takes the
// same lock as its per-frame processing, so a parameter write never tears a frame's read.
#include <atomic>
#include <initializer_list>

#include "agc_api.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {

constexpr uint16_t kMsgDereverb = 2034u;

using AgcControlFn = uint32_t (*)(uint32_t, AgcStatus *);
std::atomic<AgcControlFn> g_amAgc{nullptr};

uint32_t AmAgcControl(uint32_t command, AgcStatus *status)
{
    const AgcControlFn fn = g_amAgc.load();
    return fn != nullptr ? fn(command, status) : AGC_ERR_NULL;
}

}  // namespace

extern "C" {

void AudDbgSetAmAgcControl(uint32_t (*control)(uint32_t command, AgcStatus *status))
{
    g_amAgc.store(control);
}

int32_t AudDbgSetAMAgcParam(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return AudDbgAgcParamCmd(argc, argv, rc1, rc2, "audio SetAMAgcParam", AmAgcControl);
}

int32_t AudDbgSetDereverbParam(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t level = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 4, &level) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio SetDereverbParam", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDMCTRL;
    m.uwMsgID = kMsgDereverb;
    m.sdwParam1 = level;
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &m, 0u);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send Set AEC Msg successfully.\r\n" : "Send Set AEC Msg failed.\r\n");
    AudmLogSshCmd("audio SetDereverbParam", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgGetAMTaskInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (argc > 0u) {
        AudDbgReply(rc1, rc2, "param err\r\n");
        return 1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]malloc failed", "AudDbgGetAMTaskInfo");
        return -1;
    }
    // The automixer's context is not in this library yet: every value reads 0, and its FAGC
    // instances cannot be read (that section is skipped, as for a failed read).
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "\r\n---------------------AM Task Info-------------\r\n");
    for (const char *hex : {"TerminalID", "AMWorkMode", "EffectMicType", "LoopType", "isEncoding"}) {
        AudStrBuffAppend(t, "%s\t:[0x%x]\r\n", hex, 0u);
    }
    for (const char *dec : {"androidRecord", "andHdmiInUse", "opsInsert"}) {
        AudStrBuffAppend(t, "%s\t:[%d]\r\n", dec, 0);
    }
    AudStrBuffAppend(t, "ulAMProCnt\t:%u\r\n", 0u);
    AudStrBuffAppend(t, "MicAutoSwitch\t:%d\r\n", 0);
    AudStrBuffAppend(t, "AgcEnable\t:%d[%d]\r\n", 0, 0);
    for (const char *v : {"enableAmVE", "micMute", "LineInJoinMix", "RCAInJoinMix", "bHasPSTN", "ulMicArrayNum",
                          "bChannelLeft", "CurChannelCnt", "enSampleRate", "enFrameLen", "ulSampleNum",
                          "switchMicOutVol", "videoMirrorMode", "isEnableASR", "isEnableWakeup", "isEnableVad",
                          "asrState"}) {
        AudStrBuffAppend(t, "%s\t:%d\r\n", v, 0);
    }
    AudStrBuffAppend(t, "\r\n---------------------AM FAGC Info-------------\r\n");
    AudStrBuffAppend(t, "******************for Vad Notify*************\r\n");
    AudStrBuffAppend(t, "vadReportCount\t:%u\r\n", 0u);
    AudStrBuffAppend(t, "vadReportNoiceCount\t:%u\r\n", 0u);
    AudStrBuffAppend(t, "vadResults\t:%0.3f\r\n", 0.0);
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

}  // extern "C"
