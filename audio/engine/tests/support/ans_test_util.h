// Helpers of the noise suppressor's tests: instances in library memory, whole signals through
// them frame by frame, and the noise/speech figures measured against the clean signal.
#ifndef ANS_TEST_UTIL_H
#define ANS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ans_api.h"
#include "audio_metrics.h"
#include "vyra_test_paths.h"

namespace ans_test {

using audio_metrics::Pcm;
constexpr size_t kFrame = ANS_FRAME_SAMPLES;
constexpr size_t kChainDelay = 856; // band split 88 + one 512-sample hop at 32 kHz

inline Pcm Signal(const std::string &name)
{
    Pcm pcm = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

inline void *Create(uint32_t channels)
{
    AnsCreateParam p = {};
    p.channels = channels;
    p.bandMode = ANS_BAND_MODE;
    p.memMode = ANS_MEM_SELF;
    uint32_t err = 1;
    void *h = ANS_Create(&p, &err);
    EXPECT_EQ(err, ANS_OK);
    return h;
}

// Sends one command with one record field set.
template <typename Set>
uint32_t Command(void *h, uint32_t cmd, Set set)
{
    AnsCtrlRecord r = {};
    set(r);
    return ANS_Control(h, cmd, &r);
}

inline void Switches(void *h, uint32_t ans, uint32_t hp, uint32_t eq, uint32_t aeq)
{
    EXPECT_EQ(Command(h, ANS_CMD_SET_ANS_SWITCH, [&](AnsCtrlRecord &r) { r.ansSwitch = ans; }), ANS_OK);
    EXPECT_EQ(Command(h, ANS_CMD_SET_HP_SWITCH, [&](AnsCtrlRecord &r) { r.hpSwitch = hp; }), ANS_OK);
    EXPECT_EQ(Command(h, ANS_CMD_SET_ANS_EQ, [&](AnsCtrlRecord &r) { r.eqSwitch = eq; }), ANS_OK);
    EXPECT_EQ(Command(h, ANS_CMD_SET_AEQ_SWITCH, [&](AnsCtrlRecord &r) { r.aeqSwitch = aeq; }), ANS_OK);
}

// A mono signal through a mono instance, whole frames; perFrame(frameIndex) runs after each.
template <typename PerFrame>
Pcm RunAns(void *h, const Pcm &in, PerFrame perFrame, float strength = 1.0f)
{
    Pcm out(in.size() / kFrame * kFrame);
    for (size_t f = 0; (f + 1) * kFrame <= in.size(); ++f) {
        EXPECT_EQ(ANS_Process(h, &in[f * kFrame], &out[f * kFrame], kFrame, strength), ANS_OK);
        perFrame(f);
    }
    return out;
}

inline Pcm RunAns(void *h, const Pcm &in, float strength = 1.0f)
{
    return RunAns(h, in, [](size_t) {}, strength);
}

inline Pcm Scaled(const Pcm &x, double gain)
{
    Pcm y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, x[i] * gain))));
    }
    return y;
}

inline double Rms(const Pcm &x)
{
    return std::sqrt(audio_metrics::Energy(x.data(), x.size()) / static_cast<double>(x.size()));
}

} // namespace ans_test

#endif // ANS_TEST_UTIL_H
