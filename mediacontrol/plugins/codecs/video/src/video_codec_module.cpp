// The video codec plug-in's entry points, bound by name by the module manager. The library's
// types are reported, created and registered in table order: the video decoder manager, the
// encoder manager, then the decoder-output device.
#include <cstddef>
#include <new>
#include <vector>

#include "media_module.h"
#include "media_module_frame.h"
#include "video_decin_manager.h"
#include "video_decoder_manager.h"
#include "video_encoder_manager.h"

namespace {

Media *MakeDecoderManager()
{
    return new (std::nothrow) VideoDecoderManager();
}

Media *MakeEncoderManager()
{
    return new (std::nothrow) VideoEncoderManager();
}

Media *MakeDecInManager()
{
    return new (std::nothrow) VideoDecInManager();
}

const media_frame::TypeRow kRows[] = {
    {kMediaVideoDec, MakeDecoderManager, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
    {kMediaVideoEnc, MakeEncoderManager, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
    {kDeviceVideoDecIn, MakeDecInManager, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
};

const media_frame::Library kLibrary = {"VideoCodecModule", kRows, sizeof kRows / sizeof kRows[0], nullptr, nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
