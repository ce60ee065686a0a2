// The service's two task handlers on messages from other processes: any id, sender, kind, words
// and data (message 24 makes real shared-memory blocks; at most 64 stay pending).
#include <cstdint>

#include "cert_frame.h"
#include "vyra_fuzz_bus.h"

namespace {

const vyra::fuzz::BusHandler kHandlers[] = {CertMainTaskMsgHandler, CertUseCertTaskMsgHandler};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        cert::CertMainMsgMapInit();
        cert::CertUseCertMsgMapInit();
        return true;
    }();
    (void)ready;
    vyra::fuzz::RunBusHandler(kHandlers, sizeof kHandlers / sizeof kHandlers[0], data, size);
    // No block outlives its input: none is left in the system's shared memory at the end.
    cert::CertShmFreePending();
    return 0;
}
