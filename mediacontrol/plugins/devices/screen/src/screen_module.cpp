// The screen plug-in's entry points, bound by name by the module manager. The library's types
// are reported, created and registered in this order: the screen device, the cast-in device,
// and the screen-input device, which maps its screens onto the cast-in device's ports.
#include <new>
#include <vector>

#include "cast_in_manager.h"
#include "media_module.h"
#include "media_module_frame.h"
#include "screen_in_manager.h"
#include "screen_manager.h"

namespace {

Media *MakeScreen()
{
    return new (std::nothrow) ScreenManager();
}

Media *MakeCastIn()
{
    return new (std::nothrow) CastInManager();
}

Media *MakeScreenIn()
{
    return new (std::nothrow) ScreenInManager();
}

const media_frame::TypeRow kRows[] = {
    {DEVICE_SCREEN, MakeScreen, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr, nullptr},
    {kDeviceCastIn, MakeCastIn, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr, nullptr},
    {kDeviceScreenIn, MakeScreenIn, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
};

// The screen device opened its display controls itself: it closes them before its shutdown,
// which would otherwise wait for them.
void CloseOwnControls(Media &media)
{
    if (dynamic_cast<ScreenManager *>(&media) != nullptr) {
        media.ClearController();
    }
}

const media_frame::Library kLibrary = {"ScreenModule", kRows, sizeof kRows / sizeof kRows[0], nullptr,
                                       CloseOwnControls};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
