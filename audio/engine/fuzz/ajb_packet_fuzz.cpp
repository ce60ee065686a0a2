// The adaptive buffer whole, through the input task's glue, on arbitrary received packets: any
// header (sequence number, timestamp, SSRC, CSRC count, payload type) and any length, with
// reads, clock steps and re-initialisations between them. Records: op, length, bytes. Every
// packet copy the glue makes must be freed exactly once, and a read must always hand out
// 10 ms of both channels. Bit 1 of the first byte makes the buffer a local source's, with a
// frame of 80 to 480 samples chosen by its upper bits; a look at the count (op 3) with bit 6 set
// marks its reads as paced by its frames (bit 5 set) or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "acm_ajb.h"
#include "aud_clock.h"

namespace {

std::set<void *> g_live;
uint64_t g_nowMs = 0;

void *Alloc(size_t n, const char *, uint32_t)
{
    void *p = std::malloc(n);
    g_live.insert(p);
    return p;
}

void Release(void *p, const char *, uint32_t)
{
    if (g_live.erase(p) != 1u) {
        abort(); /* freed twice or never made */
    }
    std::free(p);
}

void Print(const char *, ...) {}

uint64_t Now(void *)
{
    return g_nowMs;
}
void Sleep(void *, uint32_t ms)
{
    g_nowMs += ms;
}
const AudClockOps kClock{Now, Sleep, nullptr};

/* The payload read as 16-bit samples; a lost or empty one is 20 ms of silence at 8 kHz. */
int32_t Output(AcmAjb *, const uint8_t *packet, uint32_t length, int16_t *out, uint32_t *outSamples, uint32_t lost)
{
    uint32_t n = 160;
    if (lost == 0u && packet != nullptr && length > 12u + 1u) {
        n = (length - 12u) / 2u;
    }
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = 0; i < n; ++i) {
            int16_t s = 0;
            if (lost == 0u && packet != nullptr && length >= 12u + 2u * (i + 1u)) {
                std::memcpy(&s, packet + 12 + 2 * i, 2);
            }
            out[c * n + i] = s;
        }
    }
    *outSamples = n;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    static const bool ready = [] {
        AudClockSetSeam(&kClock);
        return AcmAjb_RegCallback(Alloc, Release, Print) == ACM_AJB_SUCCESS;
    }();
    if (!ready || size < 1u) {
        return 0;
    }
    const uint32_t localFrame = (input[0] & 2u) != 0u ? 80u * (1u + (input[0] >> 2u) % 6u) : 0u;
    auto create = [localFrame](uint32_t rate) {
        AcmAjb *made = AcmAjb_Create(rate, Output);
        if (made == nullptr || (localFrame != 0u && AcmAjb_SetLocalSource(made, localFrame) != ACM_AJB_SUCCESS)) {
            abort();
        }
        return made;
    };
    AcmAjb *ajb = create(input[0] % 2u == 0u ? 0u : 1u);
    size_t at = 1;
    while (at + 2u <= size) {
        const uint8_t op = input[at];
        const size_t len = input[at + 1u] * (op & 0x80u ? 8u : 1u);
        at += 2u;
        switch (op & 3u) {
        case 0: {
            const size_t n = len < size - at ? len : size - at;
            const uint32_t rc = AcmAjb_AddPacket(ajb, input + at, static_cast<uint32_t>(n));
            at += n;
            if (rc == ACM_AJB_REINIT) {
                (void)AcmAjb_Delete(ajb);
                ajb = create(0);
            }
            break;
        }
        case 1: {
            int16_t *pcm = nullptr;
            uint32_t samples = 0;
            const uint32_t rc = AcmAjb_GetData(ajb, &pcm, &samples);
            if (rc == ACM_AJB_SUCCESS && (pcm == nullptr || samples == 0u)) {
                abort();
            }
            if (rc == ACM_AJB_SUCCESS && localFrame != 0u && samples != localFrame) {
                abort();
            }
            if (rc == ACM_AJB_REINIT) {
                (void)AcmAjb_Delete(ajb);
                ajb = create(1);
            }
            AudClockSleepMs(10);
            break;
        }
        case 2:
            AudClockSleepMs(static_cast<uint32_t>(len));
            break;
        default: {
            if ((op & 0x40u) != 0u) {  // a local source's reads paced by its frames, or not
                (void)AcmAjb_SetLocalPaced(ajb, (op & 0x20u) != 0u ? 1u : 0u);
            }
            uint32_t held = 0;
            (void)AcmAjb_GetPackNum(ajb, &held);
            if (held > 4000u) {
                abort();
            }
            break;
        }
        }
    }
    (void)AcmAjb_Delete(ajb);
    if (!g_live.empty()) {
        abort();
    }
    return 0;
}
