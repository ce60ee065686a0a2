// The exported functions of device variants this platform does not have (Bluetooth output,
// SCO, the other variants' volume and output-mode calls, alarms, device management): each
// gives its fixed result.
#include "audio_service_internal.h"

extern "C" {

// Keeps callers of the absent features linking and running by answering with constants. The
// functions hold no state, touch no hardware and need no order of calls: those returning void do
// nothing, and the rest give 0, -1 or a fixed text. C linkage keeps the exported names unmangled.
void AudioLoadOpsPlugStatus(void) {}
void AudioDevmSetMaVersion(void) {}
void AudioDevmCtrlLedSysState(void) {}
void AudioDevmInit(void) {}
void AudioDevmUnInit(void) {}
void AudioGetOutPutModeList(void) {}
int32_t AudioStartSetBtOutPutTimer(void) { return 0; }
int32_t AudioStartReActiveBtTimer(void) { return 0; }
const char *AudGetAudioSystemModeName(void) { return ""; }
void AudioDelBtTimer(void) {}
void AudioSyncVolumeTimerFunc(void) {}
void AudioDelReActiveBtTimer(void) {}
void AudInitOutPutModeLock(void) {}
void AudDestroyOutPutModeLock(void) {}
// A literal rather than null, so callers can print it without a check. The spelling is part of the
// returned value, so a caller comparing text would notice a change.
const char *AudioGetOutputName(void) { return "unkown"; }
const char *AudGetScoStatusName(void) { return "unkown"; }
void AudioOutputTypeInsertChange(void) {}
void AudioSetBtOut(void) {}
void AudioMICLinkOffAlarmPro(void) {}
void AudioLowVolumnAlarmPro(void) {}
void AudioALowVolumnAlarmProcess(void) {}
void AudioMICLinkAlarmProcess(void) {}
// The message is neither read nor freed here, so its ownership stays as it was before the call.
void AudEnableBt(TagMsgBlock *) {}
int32_t AudioExistOutPutType(void) { return 0; }
int32_t AudGetOutputModeIsPlug(void) { return 0; }
int32_t AudSystemSleeping(void) { return 0; }
int32_t AudSetBtOutPut(void) { return 0; }
// Gives -1 where AudioGetOutPutBtId gives 0, so the two can't be compared to find a change of
// device.
int32_t AudioGetLastBtId(void) { return -1; }
int32_t AudSetAndroidVolume(void) { return 0; }
int32_t AudGetAndroidVolume(void) { return 0; }
int32_t AudSetAndroidMute(void) { return 0; }
int32_t AudGetAndroidMute(void) { return 0; }
int32_t AudSetAndroidMuteOfStream(void) { return 0; }
// The calls for a single stream give -1 from here on, while setting the mute of a stream and the
// calls for the whole device give 0.
int32_t AudSetAndroidVolumeOfStream(void) { return -1; }
int32_t AudGetAndroidVolumeOfStream(void) { return -1; }
int32_t AudGetAndroidMuteOfStream(void) { return -1; }
void AudioSetLastOutPutMode(void) {}
void AudioActiveOutPutMode(void) {}
void AudioSetEngineBtMode(void) {}
void AudGetOutPutModeNum(TagMsgBlock *) {}
void AudGetOutPutModeList(TagMsgBlock *) {}
void AudInitOutPutModeInfo(void) {}
void AudAddScoStatusRec(void) {}
void InitAclEnv(void) {}
int32_t AudioExistBtPort(void) { return 0; }
int32_t AudioIsBtOutPut(void) { return 0; }
int32_t AudioGetOutPutBtId(void) { return 0; }
int32_t AudioGetOutPutMode(void) { return 0; }
int32_t AudioGetLastOutPutMode(void) { return 0; }
int32_t AudGetAudioOutputDevice(void) { return 0; }
// AudInspectOutNotSpkFt relies on this: 0 lies outside its range 2 to 5, so that check gives 1.
int32_t AudioGetCurrOutPutType(void) { return 0; }
int32_t AudSetAudioOutputDevice(void) { return -1; }
int32_t AudGetScoStatusRec(void) { return 0; }
int32_t AudGetScoStatusRecIndex(void) { return 0; }
int32_t AudGetScoStatusRecFirstIndex(void) { return 0; }
uint64_t AudGetLastVyraUiSetVolTime(void) { return 0; }
// AudioTraceInfoPrintfEx calls this for codes in its fault range and ignores the -1.
int32_t AudSerReportErrorToLoomer(void) { return -1; }
int32_t AudSerReportFenceInfo(void) { return 0; }

}  // extern "C"
