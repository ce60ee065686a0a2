// Test-only seam: the engine's multi-channel resampler for the tests that need one before the
// library holds its own. Weak, so the library's resampler takes its place once it is linked in.
#include <speex/speex_resampler.h>

#include <cstdint>
#include <vector>

namespace {

const uint32_t kRates[] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 192000u};

struct SeamSrc {
    SpeexResamplerState *st;
    std::vector<int16_t> out;
};

}  // namespace

extern "C" __attribute__((weak)) void *AcmSrc_Create(uint32_t chnNum, uint32_t inRate, uint32_t outRate, uint32_t,
                                                     uint32_t)
{
    if (chnNum != 1u || inRate > 7u || outRate > 7u) {
        return nullptr;
    }
    int err = 0;
    SpeexResamplerState *st = speex_resampler_init(1, kRates[inRate], kRates[outRate], 8, &err);
    if (st == nullptr) {
        return nullptr;
    }
    return new SeamSrc{st, std::vector<int16_t>(6144)};
}

extern "C" __attribute__((weak)) uint32_t AcmSrc_Process(void *handle, int16_t *in, uint32_t inLen, uint32_t,
                                                         uint32_t, int16_t **out, uint32_t *outLen, uint32_t)
{
    auto *s = static_cast<SeamSrc *>(handle);
    spx_uint32_t inCount = inLen;
    spx_uint32_t outCount = static_cast<spx_uint32_t>(s->out.size());
    if (speex_resampler_process_int(s->st, 0, in, &inCount, s->out.data(), &outCount) != 0) {
        return 1u;
    }
    *out = s->out.data();
    *outLen = outCount;
    return 0u;
}

extern "C" __attribute__((weak)) void AcmSrc_Delete(void *handle)
{
    auto *s = static_cast<SeamSrc *>(handle);
    if (s != nullptr) {
        speex_resampler_destroy(s->st);
        delete s;
    }
}
