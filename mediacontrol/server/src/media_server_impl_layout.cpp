// The layout requests of the clients, handed to the layout engine that a plug-in registers,
// and the conference call status that the layout and the devices follow. Without the layout
// plug-in every request takes its path for a missing interface.
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "mic_manager_interface.h"

namespace {

const char *const kFile = "media_server_impl_layout";
} // namespace

const char *MediaCallStatusName(int32_t status)
{
    switch (status) {
    case 0:
        return "NOT_IN_CONF";
    case 1:
        return "IN_CONF";
    case 2:
        return "THIRD_CONF";
    default:
        return "UNKNOWN";
    }
}

void MediaSetCallStatus(int32_t status)
{
    MEDIA_SRV_LOG(INFO, "MediaSetCallStatus", kFile, "call status change into %s", MediaCallStatusName(status));
    if (auto *layout = InterfaceOfType<LayoutInterface>(kDeviceLayout)) {
        layout->SetCallStatus(status);
    }
    if (auto *mic = InterfaceOfType<MicManagerInterface>(kDeviceMic)) {
        mic->OnCallStatusChange(static_cast<uint32_t>(status));
    }
    if (auto *uvc = InterfaceOfType<UvcOutInterface>(kDeviceUvcOut)) {
        uvc->SetCallStatus(status);
    }
    // The presentation source device follows the status too; it is not part of this system
    // and has no interface here.
    if (status == 0) {
        MediaFreeStreamCreateByConf("VyraUIConf");
    }
}
