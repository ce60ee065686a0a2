// The mouse codec plug-in's entry points, bound by name by the module manager: the mouse
// decoder manager, then the mouse encoder manager.
#include <cstddef>
#include <new>
#include <vector>

#include "media_module.h"
#include "media_module_frame.h"
#include "mouse_codecs.h"

namespace {

Media *MakeDecoderManager()
{
    return new (std::nothrow) MouseDecoderManager();
}

Media *MakeEncoderManager()
{
    return new (std::nothrow) MouseEncoderManager();
}

const media_frame::TypeRow kRows[] = {
    {kMediaMouseDec, MakeDecoderManager, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
    {kMediaMouseEnc, MakeEncoderManager, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
};

const media_frame::Library kLibrary = {"MouseCodecModule", kRows, sizeof kRows / sizeof kRows[0], nullptr, nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
