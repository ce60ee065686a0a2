// The virtual camera output plug-in's entry points, bound by name by the module manager.
#include <new>
#include <vector>

#include "media_module.h"
#include "media_module_frame.h"
#include "virtual_camera_out_manager.h"

namespace {

Media *MakeVirtualCameraOut()
{
    return new (std::nothrow) VirtualCameraOutManager();
}

const media_frame::TypeRow kRows[] = {
    {kDeviceVirtualCameraOut, MakeVirtualCameraOut, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Skip,
     nullptr, "DEVICE_VIRTUAL_CAMERA_OUT register success."},
};

const media_frame::Library kLibrary = {"VirtualCameraOutModule", kRows, sizeof kRows / sizeof kRows[0], nullptr,
                                       nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
