// The black-screen plug-in's entry points, bound by name by the module manager: the virtual
// image device, whose permanent picture controls it closes before the device's shutdown.
#include <new>
#include <vector>

#include "media_module.h"
#include "media_module_frame.h"
#include "virtual_image_manager.h"

namespace {

Media *MakeVirtualImages()
{
    return new (std::nothrow) VirtualImageManager();
}

void ClosePermanentControls(Media &media)
{
    if (auto *device = dynamic_cast<VirtualImageManager *>(&media)) {
        device->CloseVirtualControls();
    }
}

const media_frame::TypeRow kRows[] = {
    {DEVICE_VIRTUAL_IN, MakeVirtualImages, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip, nullptr,
     nullptr},
};

const media_frame::Library kLibrary = {"BlackScreenModule", kRows, sizeof kRows / sizeof kRows[0], nullptr,
                                       ClosePermanentControls};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
