// The auxiliary (share-stream) echo canceller: speexdsp's MDF on 384-sample frames against the
// auxiliary reference. The input is two planes of 384 floats in 16-bit scale, the share stream
// and then its reference; the output takes the 384 cancelled samples and the level word the
// count of samples produced. The setting word is kept; nothing here has a use for it.
#define APA_D_LIBRARY 1
#include <speex/speex_echo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "apa_d_api.h"
#include "apa_dsp.h"
#include "apa_handles.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {
namespace {

constexpr int kAuxFrame = 384;
constexpr int kAuxTail = 4800;

struct Aux {
    Aux()
    {
        echo = speex_echo_state_init(kAuxFrame, kAuxTail);
        int rate = 48000;
        speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    ~Aux() { speex_echo_state_destroy(echo); }
    Aux(const Aux &) = delete;
    Aux &operator=(const Aux &) = delete;
    SpeexEchoState *echo;
    uint32_t setting = 0;
    std::mutex mu;
};

Handles<Aux> &Table()
{
    static Handles<Aux> t;
    return t;
}

}  // namespace
}  // namespace apa

APA_EXPORT uint32_t AuxCreate(uint32_t one, uint32_t mode)
{
    (void)one;
    (void)mode;
    return apa::Table().Add(std::make_unique<apa::Aux>());
}

APA_EXPORT int32_t AuxControl(uint32_t handle, uint32_t cmd, const uint32_t *setting)
{
    auto a = apa::Table().Get(handle);
    if (!a || setting == nullptr) {
        return 1;
    }
    (void)cmd;
    std::lock_guard<std::mutex> lock(a->mu);
    a->setting = *setting;
    return 0;
}

APA_EXPORT int32_t AuxProcess(uint32_t handle, const void *input, uint32_t one, void *output, float *level)
{
    auto a = apa::Table().Get(handle);
    if (!a || input == nullptr || output == nullptr) {
        return 1;
    }
    (void)one;
    const float *in = static_cast<const float *>(input);
    int16_t mic[apa::kAuxFrame];
    int16_t ref[apa::kAuxFrame];
    int16_t out[apa::kAuxFrame];
    for (int i = 0; i < apa::kAuxFrame; ++i) {
        mic[i] = apa::ToPcm16(in[i]);
        ref[i] = apa::ToPcm16(in[apa::kAuxFrame + i]);
    }
    {
        std::lock_guard<std::mutex> lock(a->mu);
        speex_echo_cancellation(a->echo, mic, ref, out);
    }
    float *o = static_cast<float *>(output);
    for (int i = 0; i < apa::kAuxFrame; ++i) {
        o[i] = out[i];
    }
    if (level != nullptr) {
        *level = static_cast<float>(apa::kAuxFrame);
    }
    return 0;
}

APA_EXPORT int32_t AuxDel(uint32_t handle)
{
    return apa::Table().Remove(handle) ? 0 : 1;
}
