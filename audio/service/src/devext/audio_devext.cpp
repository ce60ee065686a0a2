// Fixed results of the device operations: there is no such hardware on this platform.
#include "vyra_audio_devext.h"

// Answers the device operations with constants: no argument is read and no state is kept, so calls
// may come in any order and from any thread. Operations with an integer result give -1, 0 or 1,
// float readings give -1.0f, pointer getters give nullptr, and the void ones have empty bodies.
// AudioApplyCfgItem only logs such results, and the AudSer commands print or drop them, so a -1
// from here does not stop either.
int32_t CreateExtendDevice(void)
{
    return -1;
}

int32_t GetAudioOutputDeviceExtend(void)
{
    return -1;
}

int32_t GetAudioInputDeviceExtend(void)
{
    return -1;
}

int32_t SetDefaultAudioInputDevice(void)
{
    return -1;
}

int32_t SetDefaultAudioOutputDevice(void)
{
    return -1;
}

int32_t SetAudioInputDeviceGainExtend(float /*gain*/)
{
    return -1;
}

int32_t GetAudioAlgorithmCapExtend(void)
{
    return -1;
}

int32_t EnableAudioAlgorithm(void)
{
    return -1;
}

int32_t SendRefToInnerSpk(void)
{
    return -1;
}

// The -1 only reaches the log of AudioApplyCfgItem, which sends the mute message to the engine all
// the same.
int32_t SetMicrophoneMute(int32_t /*mute*/)
{
    return -1;
}

int32_t RegisterAudioCallBackList(void)
{
    return -1;
}

int32_t GetMusicStreamVolume(void)
{
    return -1;
}

int32_t OdmTrackingCreate(void)
{
    return -1;
}

int32_t OdmTrackingWrite(void)
{
    return -1;
}

int32_t CreateInteraChnnlDevice(void)
{
    return -1;
}

int32_t GetAudioInputDeviceIntera(void)
{
    return -1;
}

int32_t GetAudioOutputDeviceIntera(void)
{
    return -1;
}

int32_t ActivateAudioInputDevice(void)
{
    return -1;
}

int32_t ActivateAudioOutputDevice(void)
{
    return -1;
}

// AudioApplyCfgItem calls this right after the Extend variant with the same gain and drops the
// result.
int32_t SetAudioInputDeviceGainIntera(float /*gain*/)
{
    return -1;
}

int32_t GetAudioInputDeviceGainIntera(void)
{
    return -1;
}

int32_t SetAudioOutputDeviceGain(void)
{
    return -1;
}

int32_t GetAudioOutputDeviceGain(void)
{
    return -1;
}

int32_t SetLocalPlay(void)
{
    return -1;
}

int32_t SetAudioInputType(void)
{
    return -1;
}

int32_t SetAudioOutputDeviceEq(void)
{
    return -1;
}

int32_t GetAudioAlgorithmCapIntera(void)
{
    return -1;
}

int32_t SetAudioAlgorithm(void)
{
    return -1;
}

int32_t GetAudioAlgorithmIntera(void)
{
    return -1;
}

int32_t GetSpeakerEqMode(void)
{
    return -1;
}

// AudioApplyCfgItem logs this result but returns 0 for the key, since message 5 is not sent on to
// the engine on soft type 3.
int32_t SetSpeakerEqMode(int32_t /*mode*/)
{
    return -1;
}

int32_t GetAudioLineOutType(void)
{
    return -1;
}

int32_t SetAudioLineOutType(void)
{
    return -1;
}

int32_t AudSetOutputModeOmd(int32_t /*mode*/)
{
    return -1;
}

int32_t AudFreshDeviceList(void)
{
    return -1;
}

int32_t AudoutPutModeToType(void)
{
    return -1;
}

int32_t AudoutPutTypeToMode(void)
{
    return -1;
}

// GetoutPutMode prints this -1 in its InportId column for both channels.
int32_t AudGetInputportIdIntera(int32_t /*channel*/)
{
    return -1;
}

int32_t AudGetOutputportIdIntera(int32_t /*channel*/)
{
    return -1;
}

int32_t AudGetOutputPortIdExtend(int32_t /*type*/)
{
    return -1;
}

int32_t AudGetInputPortIdExtend(int32_t /*type*/)
{
    return -1;
}

// Negative, so it cannot be mistaken for a gain of 0.
float GetAudioInputDeviceGainExtend(void)
{
    return -1.0f;
}

float GetAudioInputDeviceVol(void)
{
    return -1.0f;
}

float StopGetAudioInputDeviceVol(void)
{
    return -1.0f;
}

void *GetExtendInstence(void)
{
    return nullptr;
}

void *GetInteraChnnlInstence(void)
{
    return nullptr;
}

// Callers must test for null before printing; GetoutPutMode puts an empty text in its place.
const char *AudGetInteraModeName(void)
{
    return nullptr;
}

int32_t IsMicUsing(void)
{
    return 0;
}

int32_t GetApiListExtend(void)
{
    return 0;
}

int32_t GetApiListIntera(void)
{
    return 0;
}

int32_t GetSystemAudioMode(void)
{
    return 0;
}

int32_t AudGetOutPortIdInteraPlug(void)
{
    return 0;
}

int32_t AudGetInPortIdInteraPlug(void)
{
    return 0;
}

int32_t AudGetOpsVolume(void)
{
    return 0;
}

int32_t AudGetBoeVolume(void)
{
    return 0;
}

// Unlike the -1 operations, this one appears as result 0 in the log line for message 119.
int32_t AudInitDereverbParam(void)
{
    return 0;
}

int32_t AudInitOutEffectMode(void)
{
    return 0;
}

int32_t AudIsTrellick3Pro(void)
{
    return 0;
}

int32_t AudDevExistMic(void)
{
    return 0;
}

int32_t AudGetInitOdmDeviceFinish(void)
{
    return 0;
}

// One of the two operations answering 1; its Intera counterpart answers -1.
int32_t GetAudioAlgorithmExtend(void)
{
    return 1;
}

int32_t AudInitOdmDeviceFinish(void)
{
    return 1;
}

void SetdeviceDefaultChange(void) {}

void OdmTrackingDestory(void) {}

void AudInitDeviceOdm(void) {}

void InitConfigOutputMode(void) {}

void AudSetInputportIdIntera(void) {}

void AudSetOutputportIdIntera(void) {}

void AudSetOutputPortIdExtend(void) {}

void AudSetInputPortIdExtend(void) {}

void AudResetOutputModePlugExt(void) {}

void AudSetOutPortIdInteraPlug(void) {}

void AudSetInPortIdInteraPlug(void) {}

// Called by GetoutPutMode on soft type 3, where it adds nothing to the answer.
void AudGetDeviceListDebug(void) {}

void AudInitOdmVolume(void) {}

void AudSetMicGain(void) {}

void AudSetDereverbParam(void) {}

void AudSetSpeakEqMode(void) {}

void AudSetOutEffectMode(void) {}

void AudioDelOdmDeviceTimer(void) {}

void AudSetUIMicShow(void) {}

void AudOdmDefaultDeviceChange(void) {}

void AudOdmProVolumeChange(void) {}
