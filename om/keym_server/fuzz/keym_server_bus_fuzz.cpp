// The key service's two task handlers on messages from other processes: key-id requests,
// encryption and decryption of any data, the version request. The store is open in a folder of
// the target's own, so that the requests go as far as they do in the running service.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keym_server_internal.h"
#include "vyra_fuzz_bus.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace {

const vyra::fuzz::BusHandler kHandlers[] = {KeymServerMsgHandler, KeymRandMsgHandler};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Removed when the process ends.
    static vyra::test::TempDir storage("keym_server_bus_fuzz");
    static const bool ready = [] {
        if (storage.path().empty() ||
            VyraOmCustUtilSetStoragePath(storage.path().c_str(), static_cast<uint32_t>(storage.path().size())) != 0u ||
            KeymServerReloadStore() != 0u) {
            std::abort();
        }
        return true;
    }();
    (void)ready;
    vyra::fuzz::RunBusHandler(kHandlers, sizeof kHandlers / sizeof kHandlers[0], data, size);
    return 0;
}
