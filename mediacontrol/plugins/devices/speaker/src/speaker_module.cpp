// The plug-in's entry points: one speaker media object, registered once.
#include <new>

#include "media_module_frame.h"
#include "speaker_manager.h"

namespace {
Media *CreateSpeaker()
{
    return new (std::nothrow) SpeakerManager();
}

const media_frame::TypeRow kRows[] = {
    {kDeviceSpeaker, CreateSpeaker, media_frame::Existing::Fail, "speaker have been registered!",
     media_frame::NoMemory::Fail, "speaker new failed!", "speaker register succeed!"},
};
const media_frame::Library kLibrary = {"SpeakerModule", kRows, sizeof kRows / sizeof kRows[0],
                                       "SpeakerManager deregister success.%x", nullptr};
} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    media_frame::Query(kLibrary, types);
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    return media_frame::Load(kLibrary, info);
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    media_frame::Unload(kLibrary, type);
}
