// Received websocket fragments of any sizes and content: reassembled within the 1 MiB bound,
// each complete message delivered once; the heart period read from any text.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "nms_ws_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)GetHeartTimeOutValue(text.c_str());
    NmsWsReassembly r;
    std::string msg;
    size_t at = 0u;
    while (at < size) {
        // One control byte: fragment length (x 997, to reach the larger buffers) and final flag.
        const uint8_t c = data[at++];
        const size_t len = std::min<size_t>((c >> 1) * 997u % 70000u, size - at);
        const bool final = (c & 1u) != 0u;
        if (r.Append(reinterpret_cast<const char *>(data + at), len, final) != 0) {
            if (r.Take(&msg)) {
                __builtin_trap();  // nothing is left after a refusal
            }
        } else if (final) {
            if (!r.Take(&msg) || msg.size() > NMS_WS_MESSAGE_MAX || r.Take(&msg)) {
                __builtin_trap();
            }
        }
        if (r.Capacity() > 2u * NMS_WS_MESSAGE_MAX) {
            __builtin_trap();
        }
        at += len;
    }
    return 0;
}
