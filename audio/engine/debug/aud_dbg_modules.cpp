// The engine's eight-place debug module list and its command tables. Names keep their spelling;
// lookup is exact and case-sensitive, and a name may repeat across modules.
#include "aud_dbg.h"

#include "aud_dbg_args.h"
#include "auds_apa_dbg.h"
#include "auds_dbg_cmds.h"

#include <cstring>

namespace {

const IAEDebugCmd kInputCmds[AUD_DBG_INPUT_CMD_NUM] = {
    {"GetVersion", AudsDbgHalAiGetVersion},    {"GetHalAIInfo", AudsDbgHalAiGetHalAIInfo},
    {"GetIISInfo", AudsDbgHalAiGetIISInfo},    {"ShowSlotData", AudsDbgHalAiShowSlotData},
    {"GetPcmDevInfo", AudsDbgHalAiGetPcmDevInfo}, {"GetPcmCallTime", AudsDbgHalAiGetPcmCallTime},
};

const IAEDebugCmd kOutputCmds[AUD_DBG_OUTPUT_CMD_NUM] = {
    {"GetVersion", AudsDbgHalAoGetVersion},
    {"GetHalAOInfo", AudsDbgHalAoGetHalAOInfo},
    {"GetPcmDevInfo", AudsDbgHalAoGetPcmDevInfo},
    {"GetPcmCallTime", AudsDbgHalAoGetPcmCallTime},
};

const IAEDebugCmd kCaptureCmds[AUD_DBG_CAPTURE_CMD_NUM] = {
    {"ShowState", AudCapDbgShowState},
    {"CapRtpPkt", AudCapDbgCapRtpPkt},
    {"capPcmData", AudCapDbgCapPcmData},
};

const IAEDebugCmd kAudmCmds[AUD_DBG_AUDM_CMD_NUM] = {
    {"GetCpuCfgTable", AudmDbgGetCpuCfgTable},
    {"GetHeartBeatInfo", AudmDbgGetHeartBeatInfo},
    {"GetSysCfgInfo", AudmDbgGetSysCfgInfo},
    {"GetXmlCfgInfo", AudmDbgGetXmlCfgInfo},
    {"TraceMsgRec", AudmDbgTraceMsgRec},
    {"ResetMsgRec", AudmDbgResetMsgRec},
    {"SetTrace", AudmDbgSetTrace},
    {"GetDecCodecCapInfo", AudmDbgGetDecCodecCapInfo},
    {"GetSwhInfo", AudDbgCmdNotAvailable},
    {"GetDynLibMgrInfo", AudmDbgGetDynLibMgrInfo},
    {"GetXmlMaecCfgInfo", AudmDbgGetXmlMaecCfgInfo},
    {"TraceAndroidMsgRec", AudmDbgTraceAndroidMsgRec},
    {"ResetAndroidMsgRec", AudmDbgResetAndroidMsgRec},
    {"LogcatPrimaryHalInfo", AudmDbgLogcatPrimaryHalInfo},
};

const IAEDebugCmd kAudioCmds[AUD_DBG_AUDIO_CMD_NUM] = {
    {"Set3AWorkMode", AudsDbgSet3AWorkMode},
    {"SetEq", AudsDbgSetEq},
    {"AOPostRefNode", AudDbgCmdNotAvailable},
    {"SetEffSpk", AudDbgCmdNotAvailable},
    {"SetAEQGain", AudDbgCmdNotAvailable},
    {"SetDRCMaxLevel", AudDbgCmdNotAvailable},
    {"SetDRCTragetLevel", AudDbgCmdNotAvailable},
    {"SetDRCFluctuation", AudDbgCmdNotAvailable},
    {"ShowFilterInfo", AudDbgCmdNotAvailable},
    {"SetVBBoost", AudDbgCmdNotAvailable},
    {"SetAEQDirectGain", AudDbgCmdNotAvailable},
    {"SetAnsEQDirectGain", AudDbgCmdNotAvailable},
    {"SetVBSpkHpFilter", AudDbgCmdNotAvailable},
    {"SetVBLpFilter", AudDbgCmdNotAvailable},
    {"SetVBHlpFilter", AudDbgCmdNotAvailable},
    {"SetVBDcFilter", AudDbgCmdNotAvailable},
    {"GetMaecXmlInfo", AudDbgCmdNotAvailable},
    {"RemoveHF", AudDbgCmdNotAvailable},
    {"SetResOddEven", AudDbgCmdNotAvailable},
    {"SetMaecEq", AudDbgCmdNotAvailable},
    {"SetMaecResStep", AudDbgCmdNotAvailable},
    {"SetMaecSampleRate", AudDbgCmdNotAvailable},
    {"SetMicArrSel", AudDbgCmdNotAvailable},
    {"SetAmVE", AudDbgCmdNotAvailable},
    {"GetMosInfo", AudsDbgGetMosInfo},
    {"SetMosEnable", AudsDbgSetMosEnable},
    {"SetAMAgcParam", AudDbgCmdNotAvailable},
    {"SetJittNum", AudsDbgSetJittNum},
    {"SetPLCTest", AudsDbgSetPLCTest},
    {"ShowRtpRcvInfo", AudsDbgShowRtpRcvInfo},
    {"UseFecOldVersion", AudsDbgUseFecOldVersion},
    {"GetBarSpkCheckParam", AudDbgCmdNotAvailable},
    {"HoldEnc", AudsDbgHoldEnc},
    {"SetEncSeq", AudsDbgSetEncSeq},
    {"SwitchFec", AudsDbgSwitchFec},
    {"SetWaterMarkDelta", AudDbgCmdNotAvailable},
    {"SetLowFreqMode", AudDbgCmdNotAvailable},
    {"CtrlFec", AudsDbgCtrlFec},
    {"SetFec", AudsDbgSetFec},
    {"SetNetATELogOn", AudsDbgSetNetATELogOn},
    {"SetEncNetATEEnable", AudsDbgSetEncNetATEEnable},
    {"SetDecNetATEEnable", AudsDbgSetDecNetATEEnable},
    {"SetNetateDelay", AudsDbgSetNetateDelay},
    {"SetEncTS", AudsDbgSetEncTS},
    {"SetG7221CCodeMode", AudsDbgSetG7221CCodeMode},
    {"SetLocalLoopOpusBitRate", AudsDbgSetLocalLoopOpusBitRate},
    {"SetBrisaInsert", AudsDbgSetBrisaInsert},
    {"SwitchMaecChn", AudDbgCmdNotAvailable},
    {"SetAjbEnable", AudsDbgSetAjbEnable},
    {"GetAjbRunParams", AudsDbgGetAjbRunParams},
    {"SetOpusParam", AudsDbgSetOpusParam},
    {"SendDtmf", AudsDbgSendDtmf},
    {"SetAJBOutOfOrderThreshold", AudsDbgSetAJBOutOfOrderThreshold},
    {"SetAIDsaQMFEnable", AudDbgCmdNotAvailable},
    {"SetVolumeSetDelay", AudDbgCmdNotAvailable},
    {"SetSwitchFence", AudsDbgSetSwitchFence},
    {"SetSwitchFenceGrade", AudsDbgSetSwitchFenceGrade},
    {"ActivateDevice", AudsDbgActivateDevice},
    {"SwitchDevice", AudsDbgSwitchDevice},
    {"ReadMicPcm", AudDbgCmdNotAvailable},
    {"GetCtrlTaskInfo", AudsDbgGetCtrlTaskInfo},
    {"SetLineOutInsert", AudsDbgSetLineOutInsert},
    {"GetQueInfo", AudsDbgGetQueInfo},
    {"GetEtyQueNodeInfo", AudsDbgGetEtyQueNodeInfo},
    {"ClearQue", AudsDbgClearQue},
    {"SetLocalSpkQuiet", AudDbgCmdNotAvailable},
    {"SetOutputGain", AudDbgCmdNotAvailable},
    {"SetOutputSwitch", AudDbgCmdNotAvailable},
    {"GetAOTaskInfo", AudDbgCmdNotAvailable},
    {"GetAOMatrixInfo", AudDbgCmdNotAvailable},
    {"GetAOMatrixInPortInfo", AudDbgCmdNotAvailable},
    {"GetAOMatrixOutPortInfo", AudDbgCmdNotAvailable},
    {"GetAOMatrixMapInfo", AudDbgCmdNotAvailable},
    {"SwitchAoPostProc", AudDbgCmdNotAvailable},
    {"SetAOAnsGain", AudDbgCmdNotAvailable},
    {"SetAOAgcGain", AudDbgCmdNotAvailable},
    {"ResetMsgRec", AudsDbgResetMsgRec},
    {"TraceMsgRec", AudsDbgTraceMsgRec},
    {"SetAEC", AudDbgCmdNotAvailable},
    {"SetDereverbParam", AudDbgCmdNotAvailable},
    {"SetAGC", AudDbgCmdNotAvailable},
    {"GetMaecStatus", AudDbgCmdNotAvailable},
    {"GetMaecInfo", AudDbgCmdNotAvailable},
    {"ResetMaec", AudDbgCmdNotAvailable},
    {"SetAnsExpectNoise", AudDbgCmdNotAvailable},
    {"SetMaecAnsMinGain", AudDbgCmdNotAvailable},
    {"SetNoiseMode", AudDbgCmdNotAvailable},
    {"SwitchMaec", AudDbgCmdNotAvailable},
    {"SetLocalMicMute", AudDbgCmdNotAvailable},
    {"GetAIDspCfg", AudDbgCmdNotAvailable},
    {"SetInputSwitch", AudDbgCmdNotAvailable},
    {"SetInputGain", AudDbgCmdNotAvailable},
    {"GetAITaskInfo", AudDbgCmdNotAvailable},
    {"GetAIInputInfo", AudDbgCmdNotAvailable},
    {"GetSdSourceProInfo", AudDbgCmdNotAvailable},
    {"GetSdLocnAngle", AudDbgCmdNotAvailable},
    {"GetSdSourceStatus", AudDbgCmdNotAvailable},
    {"SetLineInToRemote", AudDbgCmdNotAvailable},
    {"SetLineInLocalOut", AudsDbgSetLineInLocalOut},
    {"GetAMTaskInfo", AudDbgCmdNotAvailable},
    {"GetAIInfo", AudDbgCmdNotAvailable},
    {"GetAIMixInfo", AudDbgCmdNotAvailable},
    {"SetAudioMap", AudsDbgSetAudioMap},
    {"SetAioMap", AudsDbgSetAioMap},
    {"GetEncSite", AudsDbgGetEncSite},
    {"GetDecSite", AudsDbgGetDecSite},
    {"GetFecStatus", AudsDbgGetFecStatus},
    {"SetEncSendMask", AudsDbgSetEncSendMask},
    {"StartLocalLoop", AudsDbgStartLocalLoop},
    {"SetTrace", AudsDbgSetTrace},
    {"GetJittInfo", AudsDbgGetJittInfo},
    {"SetRtpRcvInfo", AudsDbgSetRtpRcvInfo},
    {"SetAVSync", AudsDbgSetAVSync},
    {"GetMicArraySwitchInfo", AudsDbgGetMicArraySwitchInfo},
    {"ver", AudsDbgVer},
    {"SetSleep", AudsDbgSetSleep},
    {"SetSdLocnSwitch", AudsDbgSetSdLocnSwitch},
    {"GetAjbInfo", AudsDbgGetAjbInfo},
    {"GetSoundWaveInfo", AudDbgCmdNotAvailable},
    {"SetLineInMode", AudDbgCmdNotAvailable},
    {"SwitchBF", AudDbgCmdNotAvailable},
    {"GetEncNetATEInfo", AudsDbgGetEncNetATEInfo},
    {"GetDecNetATEInfo", AudsDbgGetDecNetATEInfo},
    {"GetAIMicarraySwitchInfo", AudDbgCmdNotAvailable},
    {"SetUacGainLevel", AudsDbgSetUacGainLevel},
    {"GetUacInCfgInfo", AudDbgCmdNotAvailable},
    {"GetUacOutCfgInfo", AudDbgCmdNotAvailable},
    {"SetCompoundGain", AudDbgCmdNotAvailable},
    {"PlayCompound", AudDbgCmdNotAvailable},
    {"GetCompoundInfo", AudDbgCmdNotAvailable},
    {"SelectMainPlayDevice", AudsDbgSelectMainPlayDevice},
    {"SetMaecAnsEnhance", AudDbgCmdNotAvailable},
    {"ResetIis", AudsDbgResetIis},
    {"ShowAppCallTime", AudsDbgShowAppCallTime},
    {"MemMonitor", AudsDbgMemMonitor},
    {"GetCodecStreamInOutCfg", AudsDbgGetCodecStreamInOutCfg},
};

const IAEDebugCmd kMicCmds[AUD_DBG_MIC_CMD_NUM] = {
    {"SetTrace", AudMicDbgSetTrace},
    {"GetAckCtrl", AudDbgCmdNotAvailable},
    {"GetDebugInfo", AudDbgCmdNotAvailable},
    {"GetTermAdapt", AudDbgCmdNotAvailable},
    {"GetChnnlCmdLog", AudDbgCmdNotAvailable},
    {"GetCtrlStrm", AudDbgCmdNotAvailable},
    {"GetMicStatus", AudDbgCmdNotAvailable},
    {"CheckUpChannel", AudDbgCmdNotAvailable},
    {"GetApiCmdLog", AudDbgCmdNotAvailable},
    {"GetTrsCmdLog", AudDbgCmdNotAvailable},
    {"SetCtrlStrm", AudDbgCmdNotAvailable},
    {"ShowRcv", AudDbgCmdNotAvailable},
    {"MicTestReg", AudDbgCmdNotAvailable},
    {"MicTestLed", AudDbgCmdNotAvailable},
    {"MicTestFlash", AudDbgCmdNotAvailable},
    {"getCapsend", AudDbgCmdNotAvailable},
    {"GetMicLedRec", AudDbgCmdNotAvailable},
    {"SetMicSleep", AudDbgCmdNotAvailable},
    {"TestSendLed", AudDbgCmdNotAvailable},
    {"GetSyncCmdBufInfo", AudDbgCmdNotAvailable},
    {"SetSyncFrameCnt", AudDbgCmdNotAvailable},
};

int32_t Give(const IAEDebugCmd *entries, uint32_t count, const IAEDebugCmd **table, uint32_t *size)
{
    if (table == nullptr || size == nullptr) {
        return -1;
    }
    *table = entries;
    *size = count;
    return 0;
}

const IAEDebugModuleFunc kModules[IAE_DEBUG_MODULE_NUM] = {
    nullptr,
    AudDbgGetInputModule,
    AudDbgGetOutputModule,
    nullptr,
    AudDbgGetCaptureModule,
    AudDbgGetAudmModule,
    AudDbgGetAudioModule,
    AudDbgGetMicModule,
};

}  // namespace

extern "C" {

int32_t AudDbgCmdNotAvailable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argc;
    (void)argv;
    AudDbgReply(rc1, rc2, AUD_DBG_NOT_FOUND_TEXT);
    return 0;
}

int32_t AudDbgGetInputModule(const IAEDebugCmd **table, uint32_t *size)
{
    return Give(kInputCmds, AUD_DBG_INPUT_CMD_NUM, table, size);
}

int32_t AudDbgGetOutputModule(const IAEDebugCmd **table, uint32_t *size)
{
    return Give(kOutputCmds, AUD_DBG_OUTPUT_CMD_NUM, table, size);
}

int32_t AudDbgGetCaptureModule(const IAEDebugCmd **table, uint32_t *size)
{
    return Give(kCaptureCmds, AUD_DBG_CAPTURE_CMD_NUM, table, size);
}

int32_t AudDbgGetAudmModule(const IAEDebugCmd **table, uint32_t *size)
{
    return Give(kAudmCmds, AUD_DBG_AUDM_CMD_NUM, table, size);
}

int32_t AudDbgGetAudioModule(const IAEDebugCmd **table, uint32_t *size)
{
    // The voice-processing commands take their places in the table by name, once.
    static const struct Filled {
        IAEDebugCmd cmds[AUD_DBG_AUDIO_CMD_NUM];
        Filled()
        {
            uint32_t count = 0;
            const AudApaDbgCmd *apa = AudApaDbgGetCmds(&count);
            for (uint32_t i = 0; i < AUD_DBG_AUDIO_CMD_NUM; ++i) {
                cmds[i] = kAudioCmds[i];
                for (uint32_t k = 0; apa != nullptr && k < count; ++k) {
                    if (std::strcmp(apa[k].name, cmds[i].name) == 0) {
                        cmds[i].handler = apa[k].handler;
                    }
                }
            }
        }
    } filled;
    return Give(filled.cmds, AUD_DBG_AUDIO_CMD_NUM, table, size);
}

int32_t AudDbgGetMicModule(const IAEDebugCmd **table, uint32_t *size)
{
    return Give(kMicCmds, AUD_DBG_MIC_CMD_NUM, table, size);
}

const IAEDebugModuleFunc *IAEGetDebugModuleList(uint32_t *count)
{
    if (count == nullptr) {
        return nullptr;
    }
    *count = IAE_DEBUG_MODULE_NUM;
    return kModules;
}

}  // extern "C"
