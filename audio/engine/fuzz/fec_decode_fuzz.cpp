// The FEC decoder on arbitrary received packets: media and parity packets of any length, mask,
// base and recovery fields. Every packet it hands out is read whole.
//
// Input: records of {u16 length (little end), length bytes}; the second byte of a record is
// forced to the media or the parity payload type by its low bit, so that most records reach the
// rebuild.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_fec.h"

namespace {

constexpr uint16_t kMax = 300;
constexpr uint8_t kMediaPT = 96;
constexpr uint8_t kFecPT = 120;
volatile uint32_t g_sink;

int32_t Consume(const uint8_t *packet, uint32_t length, uintptr_t, uint32_t)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum += packet[i];
    }
    g_sink = sum;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    std::vector<uint64_t> mem((FECDEC_GetMemSize(kMax) + 7u) / 8u);
    FecDecParams p = {};
    p.recordSize = sizeof(p);
    p.maxPktSize = kMax;
    p.fecPT = kFecPT;
    p.mediaPT = kMediaPT;
    p.mediaKept = 4;
    p.fecKept = 3;
    p.callback = Consume;
    p.memMode = 1;
    p.mem = mem.data();
    p.memSize = FECDEC_GetMemSize(kMax);
    int32_t err = 0;
    void *dec = FECDEC_Create(&p, &err);
    if (dec == nullptr) {
        __builtin_trap();
    }
    size_t at = 0;
    while (at + 2u <= size) {
        size_t len = static_cast<size_t>(input[at] | (input[at + 1] << 8)) % 512u;
        at += 2u;
        if (len > size - at) {
            len = size - at;
        }
        std::vector<uint8_t> pkt(input + at, input + at + len);
        at += len;
        if (pkt.size() >= 2u) {
            pkt[1] = static_cast<uint8_t>((pkt[1] & 0x80u) | ((pkt[1] & 1u) != 0u ? kFecPT : kMediaPT));
        }
        (void)FEC_Decode(dec, pkt.empty() ? input : pkt.data(), static_cast<uint32_t>(pkt.size()), &err);
    }
    (void)FECDEC_Delete(dec);
    return 0;
}
