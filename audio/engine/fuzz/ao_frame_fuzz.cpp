// The output task's frames from another processor: the plug-in PC frame and the slot frame,
// of any length and content, into the port buffers and the output queues.
//
// Input: one byte choosing the frame kind (even: plug-in PC, odd: slot), then the frame.
#include <cstddef>
#include <cstdint>

#include "auds_aotask.h"
#include "auds_queue.h"

namespace {

const bool g_ready = [] {
    if (AudsInitSysQue() != 0u) {
        return false;
    }
    AudAoResetForTest();
    // Every port routed, so an accepted frame reaches the queues.
    for (uint32_t port = 0; port < AUDAO_OUT_PORT_NUM; ++port) {
        (void)AudAoSetOutPortMap(port, 1u);
        (void)AudAoSetOutPortUsed(port, 1u);
    }
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (!g_ready || size == 0u) {
        return 0;
    }
    const uint8_t *frame = size > 1u ? input + 1 : nullptr;
    const uint32_t length = static_cast<uint32_t>(size - 1u);
    if ((input[0] & 1u) == 0u) {
        (void)AudAoRcvSoftData(frame, length);
    } else {
        (void)AudAoRcvOutData(frame, length);
    }
    return 0;
}
