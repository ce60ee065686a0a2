// The capture task's two records on arbitrary bytes: the check of a MSG_CAPTURE_DATA body
// (header, channel count, the blocks it announces, in 64-bit arithmetic) and, for a body that
// passes, a read of every block it announces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audm_cap_task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    std::vector<uint8_t> body(input, input + size);
    const int32_t length = static_cast<int32_t>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size);
    if (AudmCapCheckData(body.empty() ? nullptr : body.data(), length) != 0u) {
        return 0;
    }
    AudmCapDataHeader head;
    std::memcpy(&head, body.data(), sizeof(head));
    const size_t bytes = static_cast<size_t>(head.channels) * head.samples * (head.bitsMode != 0u ? 4u : 2u);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum = static_cast<uint8_t>(sum + body[sizeof(head) + i]);
    }
    return 0;
}
