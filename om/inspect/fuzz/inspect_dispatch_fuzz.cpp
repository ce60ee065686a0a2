// The service's message handler on messages from other processes: any id, sender, kind and
// data. The runs a message starts end before the next input (the poll sleeps are skipped).
#include <cstdint>

#include "inspect_config.h"
#include "inspect_server_internal.h"
#include "vyra_fuzz_bus.h"

namespace {

const vyra::fuzz::BusHandler kHandlers[] = {InspectMsgProcess};

void NoSleep(uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        InspectServerSetSleepForTest(NoSleep);
        InspectServerSetConfigPathForTest("/nonexistent/inspect_config.xml");
        inspect::ServiceStartup();
        return true;
    }();
    (void)ready;
    vyra::fuzz::RunBusHandler(kHandlers, sizeof kHandlers / sizeof kHandlers[0], data, size);
    inspect::ResultMgr::Instance().Tasks().Drain();
    return 0;
}
