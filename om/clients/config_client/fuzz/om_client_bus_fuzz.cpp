// The task handlers of the O&M clients on messages from other processes: the certificate,
// configuration, device, inspection, key, login, network-management, shell and diagnostics
// clients each take what the bus hands them. With a callback registered where a client hands
// events on, so that the handlers go as far as they would in a running program.
#include <cstdint>

#include "cert_client_internal.h"
#include "vyra_fuzz_bus.h"
#include "vyra_om_config_client.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_login_client.h"
#include "vyra_om_nms_client.h"
#include "vyra_om_ssh_client.h"

namespace {

void CertEvent(uint32_t, uint32_t, uint32_t, void *) {}
void DevmEvent(uint32_t, uint32_t, uint32_t, void *) {}
void InspectEvent(uint32_t, uint32_t, uint32_t, const void *) {}
void NmsEvent(uint32_t, uint32_t, uint32_t, void *) {}
void DiagEvent(uint32_t, uint32_t, uint32_t, const void *) {}

const vyra::fuzz::BusHandler kHandlers[] = {
    CertClientMsgHandler, VyraOmMsgProcess,   DevmClientMsgHandler, InspectClientMsgHandler, KeymMsgHandler,
    LoginClientMsgHandler, NmsClientMsgHandler, ClientMsgHandler,     DiagClientMsgHandler,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        VyraOmCertNotifyCallback(CertEvent);
        VyraOmDevmNotifyCallback(DevmEvent);
        (void)InspectNotifyCallback(InspectEvent);
        VyraOmNmsNotifyCallback(NmsEvent);
        VyraOmNmsWebsocketNotifyCallback(NmsEvent);
        VyraOmDiagNotifyCallback(DiagEvent);
        return true;
    }();
    (void)registered;
    vyra::fuzz::RunBusHandler(kHandlers, sizeof kHandlers / sizeof kHandlers[0], data, size);
    return 0;
}
