/*
 * Operations for platform audio devices this system has none of (extension and interaction
 * devices, ODM hooks, operation-log tracking, their port-id registers): each has a fixed result and
 * no effect, so that the control plane can call them unconditionally. Arguments are ignored.
 */
#ifndef VYRA_AUDIO_DEVEXT_H
#define VYRA_AUDIO_DEVEXT_H

#include <stdint.h>

#include "libvyra_audio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 */
VYRA_AUDIO_API int32_t CreateExtendDevice(void);
/* The device getters share the -1 of the operations around them, so a caller has to treat a
   negative answer as no device and not use it as an index or id. */
VYRA_AUDIO_API int32_t GetAudioOutputDeviceExtend(void);
VYRA_AUDIO_API int32_t GetAudioInputDeviceExtend(void);
VYRA_AUDIO_API int32_t SetDefaultAudioInputDevice(void);
VYRA_AUDIO_API int32_t SetDefaultAudioOutputDevice(void);
/* The gain is a float but the answer is an integer status of -1. The getter of the same pair,
   GetAudioInputDeviceGainExtend, answers in float with -1.0, so the two results need different
   types at the call site. */
VYRA_AUDIO_API int32_t SetAudioInputDeviceGainExtend(float gain);
VYRA_AUDIO_API int32_t GetAudioAlgorithmCapExtend(void);
VYRA_AUDIO_API int32_t EnableAudioAlgorithm(void);
VYRA_AUDIO_API int32_t SendRefToInnerSpk(void);
/* Muting and unmuting both give -1, so a caller that keeps its own mute state must not take the
   call as having changed the microphone. */
VYRA_AUDIO_API int32_t SetMicrophoneMute(int32_t mute);
VYRA_AUDIO_API int32_t RegisterAudioCallBackList(void);
VYRA_AUDIO_API int32_t GetMusicStreamVolume(void);
VYRA_AUDIO_API int32_t OdmTrackingCreate(void);
VYRA_AUDIO_API int32_t OdmTrackingWrite(void);
VYRA_AUDIO_API int32_t CreateInteraChnnlDevice(void);
VYRA_AUDIO_API int32_t GetAudioInputDeviceIntera(void);
VYRA_AUDIO_API int32_t GetAudioOutputDeviceIntera(void);
VYRA_AUDIO_API int32_t ActivateAudioInputDevice(void);
VYRA_AUDIO_API int32_t ActivateAudioOutputDevice(void);
VYRA_AUDIO_API int32_t SetAudioInputDeviceGainIntera(float gain);
/* Unlike the Extend getter, which returns a float, this gain comes back as int32_t. The two cannot
   be called through one function pointer type. */
VYRA_AUDIO_API int32_t GetAudioInputDeviceGainIntera(void);
VYRA_AUDIO_API int32_t SetAudioOutputDeviceGain(void);
VYRA_AUDIO_API int32_t GetAudioOutputDeviceGain(void);
VYRA_AUDIO_API int32_t SetLocalPlay(void);
VYRA_AUDIO_API int32_t SetAudioInputType(void);
VYRA_AUDIO_API int32_t SetAudioOutputDeviceEq(void);
VYRA_AUDIO_API int32_t GetAudioAlgorithmCapIntera(void);
VYRA_AUDIO_API int32_t SetAudioAlgorithm(void);
VYRA_AUDIO_API int32_t GetAudioAlgorithmIntera(void);
VYRA_AUDIO_API int32_t GetSpeakerEqMode(void);
VYRA_AUDIO_API int32_t SetSpeakerEqMode(int32_t mode);
VYRA_AUDIO_API int32_t GetAudioLineOutType(void);
VYRA_AUDIO_API int32_t SetAudioLineOutType(void);
VYRA_AUDIO_API int32_t AudSetOutputModeOmd(int32_t mode);
VYRA_AUDIO_API int32_t AudFreshDeviceList(void);
VYRA_AUDIO_API int32_t AudoutPutModeToType(void);
VYRA_AUDIO_API int32_t AudoutPutTypeToMode(void);
/* The four port-id getters take a channel or a type, yet the answer is -1 for every argument. The
   setters with matching names further down take no parameters and return nothing, so no id set
   there can come back here. */
VYRA_AUDIO_API int32_t AudGetInputportIdIntera(int32_t channel);
VYRA_AUDIO_API int32_t AudGetOutputportIdIntera(int32_t channel);
VYRA_AUDIO_API int32_t AudGetOutputPortIdExtend(int32_t type);
VYRA_AUDIO_API int32_t AudGetInputPortIdExtend(int32_t type);
/* -1.0 */
VYRA_AUDIO_API float GetAudioInputDeviceGainExtend(void);
VYRA_AUDIO_API float GetAudioInputDeviceVol(void);
VYRA_AUDIO_API float StopGetAudioInputDeviceVol(void);
/* no instance, no name, 0 */
VYRA_AUDIO_API void *GetExtendInstence(void);
/* The instance is a null pointer, so it has to be tested before anything is reached through it. */
VYRA_AUDIO_API void *GetInteraChnnlInstence(void);
/* Null rather than an empty string: a caller that prints the name with %s or compares it with
   strcmp must check it first. */
VYRA_AUDIO_API const char *AudGetInteraModeName(void);
VYRA_AUDIO_API int32_t IsMicUsing(void);
VYRA_AUDIO_API int32_t GetApiListExtend(void);
VYRA_AUDIO_API int32_t GetApiListIntera(void);
VYRA_AUDIO_API int32_t GetSystemAudioMode(void);
VYRA_AUDIO_API int32_t AudGetOutPortIdInteraPlug(void);
VYRA_AUDIO_API int32_t AudGetInPortIdInteraPlug(void);
/* Here the volume getters answer 0, not -1, so the result alone does not tell an absent device
   from a level of zero. */
VYRA_AUDIO_API int32_t AudGetOpsVolume(void);
VYRA_AUDIO_API int32_t AudGetBoeVolume(void);
VYRA_AUDIO_API int32_t AudInitDereverbParam(void);
VYRA_AUDIO_API int32_t AudInitOutEffectMode(void);
VYRA_AUDIO_API int32_t AudIsTrellick3Pro(void);
VYRA_AUDIO_API int32_t AudDevExistMic(void);
VYRA_AUDIO_API int32_t AudGetInitOdmDeviceFinish(void);
/* 1: an ODM device is reported finished although the finish flag itself reads 0 */
VYRA_AUDIO_API int32_t GetAudioAlgorithmExtend(void);
VYRA_AUDIO_API int32_t AudInitOdmDeviceFinish(void);
/* nothing */
VYRA_AUDIO_API void SetdeviceDefaultChange(void);
/* It returns nothing and has no effect, so it can be called even though OdmTrackingCreate answered
   -1. */
VYRA_AUDIO_API void OdmTrackingDestory(void);
VYRA_AUDIO_API void AudInitDeviceOdm(void);
VYRA_AUDIO_API void InitConfigOutputMode(void);
/* These setters have C linkage, so their symbols carry no parameter types. A parameter added here
   but not in the definition would still link when the two are compiled apart, so both have to
   change together. */
VYRA_AUDIO_API void AudSetInputportIdIntera(void);
VYRA_AUDIO_API void AudSetOutputportIdIntera(void);
VYRA_AUDIO_API void AudSetOutputPortIdExtend(void);
VYRA_AUDIO_API void AudSetInputPortIdExtend(void);
VYRA_AUDIO_API void AudResetOutputModePlugExt(void);
VYRA_AUDIO_API void AudSetOutPortIdInteraPlug(void);
VYRA_AUDIO_API void AudSetInPortIdInteraPlug(void);
VYRA_AUDIO_API void AudGetDeviceListDebug(void);
VYRA_AUDIO_API void AudInitOdmVolume(void);
VYRA_AUDIO_API void AudSetMicGain(void);
VYRA_AUDIO_API void AudSetDereverbParam(void);
VYRA_AUDIO_API void AudSetSpeakEqMode(void);
VYRA_AUDIO_API void AudSetOutEffectMode(void);
VYRA_AUDIO_API void AudioDelOdmDeviceTimer(void);
VYRA_AUDIO_API void AudSetUIMicShow(void);
VYRA_AUDIO_API void AudOdmDefaultDeviceChange(void);
VYRA_AUDIO_API void AudOdmProVolumeChange(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_DEVEXT_H */
