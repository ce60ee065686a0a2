// The screen plug-in's entry points, bound by name by the module manager. The library's types
// are reported, created and registered in this order; the screen device comes before the
// cast-in device and the screen-input device after it once they are built.
#include <new>
#include <vector>

#include "cast_in_manager.h"
#include "media_module.h"
#include "media_module_frame.h"

namespace {

Media *MakeCastIn()
{
    return new (std::nothrow) CastInManager();
}

const media_frame::TypeRow kRows[] = {
    {kDeviceCastIn, MakeCastIn, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr, nullptr},
};

const media_frame::Library kLibrary = {"ScreenModule", kRows, sizeof kRows / sizeof kRows[0], nullptr, nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
