// The command lists of the engine's debug modules, in table order. Each list names a command
// with one of four shapes: F(name) forwarded with the plain usage text, U(name, usage) forwarded
// with its own usage text, C(name, usage) forwarded after a local step of its own handler, and
// L(name, handler, usage) executed by the service itself.
#ifndef AUDIO_DEBUG_CMD_LISTS_H
#define AUDIO_DEBUG_CMD_LISTS_H

#define AUD_DBG_AUDM_SETTRACE_USAGE                                                                  \
    "example:\n\rSetTrace <enum> <enable> : [0|1|2|3] [on|off]\n\r0 : Error, 1 : Warning, 2 : Info, " \
    "3 : All\n\ron : open trace, off : close trace\n\r"
#define AUD_DBG_AUDIO_SETTRACE_USAGE                                                                 \
    "example:\n\rSetTrace <type> <mode> <enable> : [0~9] [0~3] [on|off]\n\r0 : All, 1 : Ajb, 2 : Enc, " \
    "3 : Dec, 4 : Que, 5 : Src, 6 : Matrix, 7 : Fec, 8 : Auds, 9 : Proxy\n\r0 : Error, 1 : Warning, "    \
    "2 : Info, 3 : All\n\ron : open trace, off : close trace\n\r"
#define AUD_DBG_AUDIO_CTRLFEC_USAGE                                                                  \
    "example:\n\rCtrlFec <SiteIndex> <type> <Enable> <Redundancy> : [0~39] [0|1] [0|1] [0~3]\n\r"     \
    "type 0 : Enc, 1 : Dec\n\rRedundancy 0 : 100%, 1 : 66%, 2 : 50%, 3 : 33%\n\r"
#define AUD_DBG_AUDIO_HDMI_USAGE "example:\n\rSetHdmiForceOut <enable> : [0|1]\n\r"

/* "AudHAI": 6 commands. */
#define AUD_DBG_HAI_CMDS(F, U, C, L) \
    F(GetVersion) \
    F(GetHalAIInfo) \
    F(GetIISInfo) \
    F(ShowSlotData) \
    F(GetPcmDevInfo) \
    F(GetPcmCallTime)

/* "AudHAO": 4 commands. */
#define AUD_DBG_HAO_CMDS(F, U, C, L) \
    F(GetVersion) \
    F(GetHalAOInfo) \
    F(GetPcmDevInfo) \
    F(GetPcmCallTime)

/* "AudioTest": 3 commands. */
#define AUD_DBG_TEST_CMDS(F, U, C, L) \
    F(ShowState) \
    F(CapRtpPkt) \
    F(capPcmData)

/* "Audm": 14 commands. */
#define AUD_DBG_AUDM_CMDS(F, U, C, L) \
    F(GetCpuCfgTable) \
    F(GetHeartBeatInfo) \
    F(GetSysCfgInfo) \
    F(GetXmlCfgInfo) \
    F(TraceMsgRec) \
    F(ResetMsgRec) \
    C(SetTrace, AUD_DBG_AUDM_SETTRACE_USAGE) \
    F(GetDecCodecCapInfo) \
    F(GetSwhInfo) \
    F(GetDynLibMgrInfo) \
    F(GetXmlMaecCfgInfo) \
    F(TraceAndroidMsgRec) \
    F(ResetAndroidMsgRec) \
    F(LogcatPrimaryHalInfo)

/* "Audio": 137 commands. */
#define AUD_DBG_AUDIO_CMDS(F, U, C, L) \
    F(GetCtrlTaskInfo) \
    F(SetLineOutInsert) \
    F(GetMosInfo) \
    F(Set3AWorkMode) \
    F(SetEq) \
    F(AOPostRefNode) \
    F(SetEffSpk) \
    F(SetAEQGain) \
    F(SetDRCMaxLevel) \
    F(SetDRCTragetLevel) \
    F(SetDRCFluctuation) \
    F(ShowFilterInfo) \
    F(SetVBBoost) \
    F(SetAEQDirectGain) \
    F(SetAnsEQDirectGain) \
    F(SetVBSpkHpFilter) \
    F(SetVBLpFilter) \
    F(SetVBHlpFilter) \
    F(SetVBDcFilter) \
    F(GetMaecXmlInfo) \
    F(RemoveHF) \
    F(SetResOddEven) \
    F(SetMaecEq) \
    F(SetMaecResStep) \
    F(SetMaecSampleRate) \
    F(SetMicArrSel) \
    F(SetAmVE) \
    F(GetQueInfo) \
    F(GetEtyQueNodeInfo) \
    F(ClearQue) \
    F(SetLocalSpkQuiet) \
    F(SetOutputGain) \
    F(SetOutputSwitch) \
    F(GetAOTaskInfo) \
    F(GetAOMatrixInfo) \
    F(GetAOMatrixInPortInfo) \
    F(GetAOMatrixOutPortInfo) \
    F(GetAOMatrixMapInfo) \
    F(SwitchAoPostProc) \
    F(SetAOAnsGain) \
    F(SetAMAgcParam) \
    F(SetMosEnable) \
    F(SetAOAgcGain) \
    F(ResetMsgRec) \
    F(TraceMsgRec) \
    F(SetAEC) \
    F(SetDereverbParam) \
    F(SetAGC) \
    F(GetMaecStatus) \
    F(GetMaecInfo) \
    F(ResetMaec) \
    F(SetAnsExpectNoise) \
    F(SetMaecAnsMinGain) \
    F(SetNoiseMode) \
    F(SwitchMaec) \
    F(SetLocalMicMute) \
    F(GetAIDspCfg) \
    F(SetInputSwitch) \
    F(SetInputGain) \
    F(GetAITaskInfo) \
    F(GetAIInputInfo) \
    F(GetSdSourceProInfo) \
    F(GetSdLocnAngle) \
    F(GetSdSourceStatus) \
    F(SetLineInToRemote) \
    F(SetLineInLocalOut) \
    F(GetAMTaskInfo) \
    F(GetAIInfo) \
    F(GetAIMixInfo) \
    F(SetAudioMap) \
    F(SetAioMap) \
    F(GetEncSite) \
    F(GetBarSpkCheckParam) \
    F(HoldEnc) \
    F(SetEncSeq) \
    F(SwitchFec) \
    F(SetWaterMarkDelta) \
    F(SetLowFreqMode) \
    F(GetDecSite) \
    F(GetFecStatus) \
    F(SetEncSendMask) \
    U(CtrlFec, AUD_DBG_AUDIO_CTRLFEC_USAGE) \
    F(SetFec) \
    F(SetNetATELogOn) \
    F(SetEncNetATEEnable) \
    F(SetDecNetATEEnable) \
    F(SetNetateDelay) \
    F(SetEncTS) \
    F(SetG7221CCodeMode) \
    F(SetLocalLoopOpusBitRate) \
    F(StartLocalLoop) \
    C(SetTrace, AUD_DBG_AUDIO_SETTRACE_USAGE) \
    F(GetJittInfo) \
    F(SetJittNum) \
    F(SetPLCTest) \
    F(ShowRtpRcvInfo) \
    F(UseFecOldVersion) \
    F(SetRtpRcvInfo) \
    F(SetAVSync) \
    F(GetMicArraySwitchInfo) \
    F(ver) \
    F(SetSleep) \
    F(SetSdLocnSwitch) \
    F(SetBrisaInsert) \
    F(SwitchMaecChn) \
    F(SetAjbEnable) \
    F(GetAjbRunParams) \
    F(GetAjbInfo) \
    F(GetSoundWaveInfo) \
    F(SetLineInMode) \
    F(SwitchBF) \
    F(GetEncNetATEInfo) \
    F(GetDecNetATEInfo) \
    F(SetOpusParam) \
    F(SendDtmf) \
    F(SetAJBOutOfOrderThreshold) \
    F(SetWaEnable) \
    F(SetAIDsaQMFEnable) \
    F(SetVolumeSetDelay) \
    F(SetSwitchFence) \
    F(SetSwitchFenceGrade) \
    F(ActivateDevice) \
    F(SwitchDevice) \
    F(GetAIMicarraySwitchInfo) \
    F(SetUacGainLevel) \
    F(GetUacInCfgInfo) \
    F(GetUacOutCfgInfo) \
    F(SetCompoundGain) \
    F(PlayCompound) \
    F(GetCompoundInfo) \
    F(SetMaecAnsEnhance) \
    F(ResetIis) \
    F(ShowAppCallTime) \
    F(MemMonitor) \
    F(GetCodecStreamInOutCfg) \
    L(SetHdmiForceOut, AudioDbgSetHdmiForceOut, AUD_DBG_AUDIO_HDMI_USAGE) \
    F(ReadMicPcm)

/* "AudMic": 21 commands. */
#define AUD_DBG_MIC_CMDS(F, U, C, L) \
    F(SetTrace) \
    F(GetAckCtrl) \
    F(GetDebugInfo) \
    F(GetApiCmdLog) \
    F(GetTrsCmdLog) \
    F(GetChnnlCmdLog) \
    F(SetCtrlStrm) \
    F(GetCtrlStrm) \
    F(GetMicStatus) \
    F(ShowRcv) \
    F(MicTestReg) \
    F(MicTestLed) \
    F(MicTestFlash) \
    F(getCapsend) \
    F(GetMicLedRec) \
    F(SetMicSleep) \
    F(TestSendLed) \
    F(GetTermAdapt) \
    F(GetSyncCmdBufInfo) \
    F(SetSyncFrameCnt) \
    F(CheckUpChannel)

#endif
