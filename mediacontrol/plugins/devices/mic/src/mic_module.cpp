// The plug-in's entry points: one microphone media object, registered once.
#include <new>

#include "media_module_frame.h"
#include "mic_manager.h"

namespace {
Media *CreateMicrophone()
{
    return new (std::nothrow) MicrophoneManager();
}

const media_frame::TypeRow kRows[] = {
    {kDeviceMic, CreateMicrophone, media_frame::Existing::Fail, "microphone has been registed!",
     media_frame::NoMemory::Fail, "microphone new failed!", "microphone register successful!"},
};
const media_frame::Library kLibrary = {"MicrophoneModule", kRows, sizeof kRows / sizeof kRows[0],
                                       "DEVICE_MIC deregister success.", nullptr};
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
