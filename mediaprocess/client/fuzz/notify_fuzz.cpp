// A notification as the bus delivers it to the client task, through the client's handler: the
// size and sender checks and the record handed to the callback. Layout: as vyra_fuzz_bus.h
// gives it (the handler index byte is unused).
#include <cstdint>
#include <cstring>

#include "mediaprocess_client_internal.h"
#include "vyra_fuzz_bus.h"
#include "vyra_mediaprocess_protocol.h"

namespace {

// Reads every byte it is handed, as a callback copying the data would.
volatile uint32_t g_sum = 0;
void Callback(uint32_t type, uint32_t strmNo, void *data)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t sum = type ^ strmNo;
    for (uint32_t i = 0; i < MEDIAPROCESS_NOTIFY_DATA_LEN; ++i) {
        sum += p[i];
    }
    g_sum = sum;
}

const vyra::fuzz::BusHandler kHandlers[] = {MediaProcessCliMsgHandler};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MediaProcessClientSetCallbackForTest(Callback);
    vyra::fuzz::RunBusHandler(kHandlers, 1, data, size);
    return 0;
}
