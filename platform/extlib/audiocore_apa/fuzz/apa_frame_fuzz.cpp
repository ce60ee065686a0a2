// ApaPreProcessLen with arbitrary frame content and lengths: the first bytes pick the sample
// count and the slot count, the rest is float bit patterns (NaN and infinities included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apa_d_api.h"
#include "apa_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool init = [] {
        setenv("VYRA_APA_BACKEND", "webrtc", 1);
        return ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
    }();
    (void)init;
    static uint32_t h = ApaPreCreate(3, 2, nullptr);
    if (size < 3) {
        return 0;
    }
    uint32_t samples = data[0] % 2 == 0 ? 384u : static_cast<uint32_t>(data[0]) * 4u;
    uint32_t slots = data[1] % 30;
    std::vector<float> frame(apa::kMaxSlots * apa::kSlotLen, 0.0f);
    std::memcpy(frame.data(), data + 2, std::min(size - 2, frame.size() * sizeof(float)));
    (void)ApaPreProcessLen(h, frame.data(), samples, slots, nullptr);
    (void)ApaPreProcess(h, frame.data(), samples, 0);
    return 0;
}
