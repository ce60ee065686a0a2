// The external-capture plug-in's entry points, bound by name by the module manager.
#include <new>
#include <vector>

#include "external_capture_manager.h"
#include "media_module.h"
#include "media_module_frame.h"

namespace {

// Takes no arguments and returns the Media base because the kRows row stores its address as the
// factory.
Media *MakeExternalCapture()
{
    return new (std::nothrow) ExternalCaptureManager();
}

// One row binds the device id to its factory.
const media_frame::TypeRow kRows[] = {
    {kDeviceExternalCapture, MakeExternalCapture, media_frame::Existing::Fail, nullptr, media_frame::NoMemory::Fail,
     nullptr, nullptr},
};

// The test compares the deregister text letter for letter, so its spelling has to stay.
const media_frame::Library kLibrary = {"ExternalCaptureModule", kRows, sizeof kRows / sizeof kRows[0],
                                       "DEVICE_EXTERANL_IN deregister success.", nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
