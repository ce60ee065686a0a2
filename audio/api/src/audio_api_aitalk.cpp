/*
 * Wake-up and speech switches of the audio service. The AI and speech-recognition entry points
 * exist for their callers but are not supported on this platform.
 */
#include "audio_api_internal.h"

#define AUD_API_MODULE "audio_api_aitalk"

extern "C" {

VYRA_AUDIO_API_API uint32_t VyraAudioWakeStartRecord(void)
{
    AUD_API_LOG(AUD_LOG_INFO, "VyraAudioWakeStartRecord");
    return AudApiPostPlain(AUD_SER_MSG_SET_WAKE_UP_ENABLE, 1, 0);
}

VYRA_AUDIO_API_API uint32_t VyraAudioWakeStopRecord(void)
{
    AUD_API_LOG(AUD_LOG_INFO, "VyraAudioWakeStopRecord");
    return AudApiPostPlain(AUD_SER_MSG_SET_WAKE_UP_ENABLE, 0, 0);
}

VYRA_AUDIO_API_API uint32_t VyraAudioTtsStopPlay(void)
{
    AUD_API_LOG(AUD_LOG_INFO, "VyraAudioTtsStopPlay");
    return AudApiPostPlain(AUD_SER_MSG_STOP_TTS, 0, 0);
}

}  // extern "C"

extern "C" {

VYRA_AUDIO_API_API uint32_t VyraAudioAIEvent(const void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioAISetParam(const void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioWakeRead(void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioAsrStartRecord(const void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioAsrStopRecord(const void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioAsrRead(void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioTtsStartPlay(const void *, uint32_t) { return 1; }
VYRA_AUDIO_API_API uint32_t VyraAudioTtsWrite(const void *, uint32_t) { return 1; }

}  // extern "C"
