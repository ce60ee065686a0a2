// The type-length-value walk of a device-management conversion result on any bytes: the first
// byte is the entry count, the rest the notice's data with its own length as the bound.
#include <cstdint>
#include <vector>

#include "cert_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0u) {
        return 0;
    }
    const uint32_t count = data[0];
    // A copy of exactly the data's size: a read past it is caught.
    std::vector<uint8_t> notice(data + 1, data + size);
    const uint8_t *out = nullptr;
    uint32_t len = 0;
    for (uint32_t type = 0; type < 2u; ++type) {
        if (cert::CertParseTlv(count, notice.data(), static_cast<uint32_t>(notice.size()), type, &out, &len) == 0u) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < len; ++i) {
                sum = static_cast<uint8_t>(sum + out[i]);
            }
            (void)sum;
        }
    }
    return 0;
}
