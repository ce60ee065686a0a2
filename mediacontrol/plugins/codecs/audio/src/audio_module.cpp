// The plug-in's entry points: the decoder media, then the encoder media.
#include <new>

#include "audio_codec_managers.h"
#include "media_module_frame.h"

namespace {
// Gives a null pointer when memory runs out instead of throwing; the row for this type asks the
// frame to skip in that case.
Media *CreateDecoderManager()
{
    return new (std::nothrow) AudioDecoderManager();
}

Media *CreateEncoderManager()
{
    return new (std::nothrow) AudioEncoderManager();
}

// Ties each media type to the function that creates its manager. The entry points below all work
// from this table.
const media_frame::TypeRow kRows[] = {
    {kMediaAudioDec, CreateDecoderManager, media_frame::Existing::NotLookedUp, nullptr, media_frame::NoMemory::Skip,
     nullptr, nullptr},
    {kMediaAudioEnc, CreateEncoderManager, media_frame::Existing::NotLookedUp, nullptr, media_frame::NoMemory::Skip,
     nullptr, nullptr},
};
// The row count is computed from the table, so a further row needs no change here.
const media_frame::Library kLibrary = {"AudioModule", kRows, sizeof kRows / sizeof kRows[0], nullptr, nullptr};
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
