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

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
