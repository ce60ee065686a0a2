// The plug-in's entry points: one speaker media object, registered once.
#include <new>

#include "media_module_frame.h"
#include "speaker_manager.h"

namespace {
// Allocates the speaker media without throwing, so a full heap yields a null pointer, and
// describes it to the module frame in a one-row table that answers Fail both to an existing
// speaker and to that null.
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

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
