// The virtual-camera transport plug-in's entry points, bound by name by the module manager. Its
// one group refuses a second registration in the same process.
#include <new>
#include <vector>

#include "media_module.h"
#include "stream_frame.h"
#include "virtual_camera_transport_stream.h"

namespace {
const char *const kUnit = "VirtualCameraTransportStreamGroup";
constexpr int kMaxStreams = 256;
} // namespace

// Appends to the caller's list without clearing it and ignores a null list. It needs no loaded
// group, so it can be asked before the load.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    if (types != nullptr) {
        types->push_back(kStreamVirtualCameraTransport);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    // Checked before anything is allocated, so a repeated load returns -1 and leaves both the
    // first group and info untouched.
    if (MediaStreamGroup::GetGroup(static_cast<int>(kStreamVirtualCameraTransport)) != nullptr) {
        STREAM_LOG(ERROR, "vyra_mediacontrol_module_load", kUnit,
                   "STREAM_VIRTUAL_CAMERA_TRANSPORT Stream has been registered.");
        return -1;
    }
    // With nothrow a failed allocation gives null instead of an exception, and the entry point can
    // answer with -1.
    auto *group = new (std::nothrow)
        VirtualCameraTransportStreamGroup(static_cast<int>(kStreamVirtualCameraTransport), kMaxStreams);
    if (group == nullptr) {
        STREAM_LOG(ERROR, "vyra_mediacontrol_module_load", kUnit, "STREAM_VIRTUAL_CAMERA_TRANSPORT Stream create failed.");
        return -1;
    }
    (void)MediaStreamGroup::RegisterGroup(*group);
    STREAM_LOG(INFO, "vyra_mediacontrol_module_load", kUnit, "STREAM_VIRTUAL_CAMERA_TRANSPORT register success.");
    // The type is reported after the registration, so a failed load adds nothing to the list.
    info->registeredTypes.push_back(kStreamVirtualCameraTransport);
    return 0;
}

// Takes the type rather than a group pointer, since load keeps none in this module.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    stream_frame::Unload(type);
    STREAM_LOG(INFO, "vyra_mediacontrol_module_unload", kUnit, "STREAM_VIRTUAL_CAMERA_TRANSPORT deregister success.");
}
