// The audio capabilities, projection inputs, wireless-audio path and the links to the room
// device's output belong to the audio routing, which is not built yet: until it is, the engine
// events of those features are taken without effect, the stored capability values stay 0 and
// the switches change nothing. The routing replaces this file.
#include "mic_manager.h"

void MicrophoneManager::RecvMuteDetection(uint32_t, const void *) {}

void MicrophoneManager::RecvHowling(uint32_t, const void *) {}

void MicrophoneManager::BusinessNotifyEvent(uint32_t, const void *) {}

void MicrophoneManager::AcousticBaffleNotify(uint32_t, const void *) {}

uint32_t MicrophoneManager::GetAudioSupportCap(uint32_t index)
{
    return index < sizeof capabilityValues / sizeof capabilityValues[0] ? capabilityValues[index] : 0;
}

int MicrophoneManager::SwitchSonnex(uint32_t, uint32_t, uint8_t)
{
    MIC_LOG(WARN, "SwitchSonnex", "audio routing is not available");
    return -1;
}

void MicrophoneManager::RefreshAudioCapbility(uint32_t, uint8_t) {}

void MicrophoneManager::SetProjectionCode(const std::string &) {}

void MicrophoneManager::AudioProjectionFindNotify(uint32_t, const char *) {}

void MicrophoneManager::ConnectToAndroid(const std::string &, uint8_t) {}

void MicrophoneManager::WakeUpEventNotify(uint32_t, const void *) {}
