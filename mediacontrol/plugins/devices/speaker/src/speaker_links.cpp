// The speaker's audio links in the engine (sources linked to a speaker, the submix speaker and
// its sources) belong to the audio routing, which is not built yet: until it is, an engine link
// event is logged and refused and the submix switches change nothing. The routing replaces this
// file.
#include "speaker_manager.h"

int32_t SpeakerManager::OnAudioEngineConnect(const AudLinkInfo &)
{
    SPK_LOG(WARN, "OnAudioEngineConnect", "audio links are not available");
    return -1;
}

void SpeakerManager::SwitchSubmixSources(const std::set<uint32_t> &, bool) {}

void SpeakerManager::SwitchSubmixSource(uint32_t, bool) {}
