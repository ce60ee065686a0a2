/*
 * The audio service: the boot's task main, the control task "AUDIOCTRL" and the recovery task
 * "AUDIORECOVERY" of the bus process "AUDIO_MAIN", the engine bridge and the service's log.
 * Exported names only; everything else stays inside the library.
 */
#ifndef VYRA_AUDIO_SERVICE_H
#define VYRA_AUDIO_SERVICE_H

#include <stdint.h>

#include "libvyra_audio_export.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Entry -------------------------------------------------------------------------------- */

/* The boot's entry: runs the service for the life of the process; 0. */
VYRA_AUDIO_API int VyraAudioTaskMain(void);
/* Initialisation and process loop; 0 once OsTaskRun returns. */
VYRA_AUDIO_API int VyraAudioServerInit(void);
/* Resource directory handed to the engine at start (before the service starts); the bounded
 * copy's result (0 on success; a missing path changes nothing and gives 0). */
VYRA_AUDIO_API int VyraAudioSetResourcePath(const char *path);
/* 0 until the control task finished its start-up, then 1. */
VYRA_AUDIO_API uint8_t AudGetServerInitStatus(void);
VYRA_AUDIO_API int AudioCtrlInitHeartBeatTimer(void);
VYRA_AUDIO_API int AudioCtrlTaskEntry(void);

/* ---- Engine bridge ------------------------------------------------------------------------ */

/* The engine's build variant as it reported it (0 until it did). */
VYRA_AUDIO_API int32_t AudGetSoftType(void);
VYRA_AUDIO_API void AudioInitSoftType(void);

/* ---- Dispatch ----------------------------------------------------------------------------- */

/* Passes a checked bus message to the engine unchanged and relays an answer the requester
 * waits for. */
VYRA_AUDIO_API void AudTransparentMsgPro(TagMsgBlock *msg);
/* Ends the message loop of the named task of this process: 0 or the bus's code; 1 for null. */
VYRA_AUDIO_API int AudIAEProProxyQuitMsg(const char *taskName);

/* ---- Posting ------------------------------------------------------------------------------ */

VYRA_AUDIO_API uint32_t AudLayerAsynTransferMasterMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask,
                                                      struct AudSerMsg *msg, uint32_t dataFlag);

/* ---- Fixed-result functions of the device variants this platform does not have ------------ */

VYRA_AUDIO_API void AudioLoadOpsPlugStatus(void);
VYRA_AUDIO_API void AudioDevmSetMaVersion(void);
VYRA_AUDIO_API void AudioDevmCtrlLedSysState(void);
VYRA_AUDIO_API void AudioDevmInit(void);
VYRA_AUDIO_API void AudioDevmUnInit(void);
VYRA_AUDIO_API void AudioGetOutPutModeList(void);
VYRA_AUDIO_API int32_t AudioStartSetBtOutPutTimer(void);
VYRA_AUDIO_API int32_t AudioStartReActiveBtTimer(void);
VYRA_AUDIO_API const char *AudGetAudioSystemModeName(void);
VYRA_AUDIO_API void AudioDelBtTimer(void);
VYRA_AUDIO_API void AudioSyncVolumeTimerFunc(void);
VYRA_AUDIO_API void AudioDelReActiveBtTimer(void);
VYRA_AUDIO_API void AudInitOutPutModeLock(void);
VYRA_AUDIO_API void AudDestroyOutPutModeLock(void);
VYRA_AUDIO_API const char *AudioGetOutputName(void);
VYRA_AUDIO_API const char *AudGetScoStatusName(void);
VYRA_AUDIO_API void AudioOutputTypeInsertChange(void);
VYRA_AUDIO_API void AudioSetBtOut(void);
VYRA_AUDIO_API void AudioMICLinkOffAlarmPro(void);
VYRA_AUDIO_API void AudioLowVolumnAlarmPro(void);
VYRA_AUDIO_API void AudioALowVolumnAlarmProcess(void);
VYRA_AUDIO_API void AudioMICLinkAlarmProcess(void);
VYRA_AUDIO_API void AudEnableBt(TagMsgBlock *msg);
VYRA_AUDIO_API int32_t AudioExistOutPutType(void);
VYRA_AUDIO_API int32_t AudGetOutputModeIsPlug(void);
VYRA_AUDIO_API int32_t AudSystemSleeping(void);
VYRA_AUDIO_API int32_t AudSetBtOutPut(void);
VYRA_AUDIO_API int32_t AudioGetLastBtId(void);
VYRA_AUDIO_API int32_t AudSetAndroidVolume(void);
VYRA_AUDIO_API int32_t AudGetAndroidVolume(void);
VYRA_AUDIO_API int32_t AudSetAndroidMute(void);
VYRA_AUDIO_API int32_t AudGetAndroidMute(void);
VYRA_AUDIO_API int32_t AudSetAndroidMuteOfStream(void);
VYRA_AUDIO_API int32_t AudSetAndroidVolumeOfStream(void);
VYRA_AUDIO_API int32_t AudGetAndroidVolumeOfStream(void);
VYRA_AUDIO_API int32_t AudGetAndroidMuteOfStream(void);
VYRA_AUDIO_API void AudioSetLastOutPutMode(void);
VYRA_AUDIO_API void AudioActiveOutPutMode(void);
VYRA_AUDIO_API void AudioSetEngineBtMode(void);
VYRA_AUDIO_API void AudGetOutPutModeNum(TagMsgBlock *msg);
VYRA_AUDIO_API void AudGetOutPutModeList(TagMsgBlock *msg);
VYRA_AUDIO_API void AudInitOutPutModeInfo(void);
VYRA_AUDIO_API void AudAddScoStatusRec(void);
VYRA_AUDIO_API void InitAclEnv(void);
VYRA_AUDIO_API int32_t AudioExistBtPort(void);
VYRA_AUDIO_API int32_t AudioIsBtOutPut(void);
VYRA_AUDIO_API int32_t AudioGetOutPutBtId(void);
VYRA_AUDIO_API int32_t AudioGetOutPutMode(void);
VYRA_AUDIO_API int32_t AudioGetLastOutPutMode(void);
VYRA_AUDIO_API int32_t AudGetAudioOutputDevice(void);
VYRA_AUDIO_API int32_t AudioGetCurrOutPutType(void);
VYRA_AUDIO_API int32_t AudSetAudioOutputDevice(void);
VYRA_AUDIO_API int32_t AudGetScoStatusRec(void);
VYRA_AUDIO_API int32_t AudGetScoStatusRecIndex(void);
VYRA_AUDIO_API int32_t AudGetScoStatusRecFirstIndex(void);
VYRA_AUDIO_API uint64_t AudGetLastVyraUiSetVolTime(void);
VYRA_AUDIO_API int32_t AudSerReportErrorToLoomer(void);
VYRA_AUDIO_API int32_t AudSerReportFenceInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_SERVICE_H */
