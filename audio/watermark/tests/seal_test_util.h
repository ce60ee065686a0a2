// Small helpers the sound-seal tests share: configurations and marks owned by the test, and
// random messages.
#ifndef SOUNDSEAL_SEAL_TEST_UTIL_H
#define SOUNDSEAL_SEAL_TEST_UTIL_H

#include <memory>
#include <random>
#include <vector>

#include "seal_detector.h"
#include "soundseal_awm.h"
#include "wm_mark.h"

namespace soundseal_test {

using ConfigPtr = std::unique_ptr<AWM::InterConfig, void (*)(AWM::Config *)>;
using MarkPtr = std::unique_ptr<AWM::WaterMark, void (*)(AWM::WaterMark *)>;

// lengy set (and extendLengy when given, else 20 x lengy).
inline ConfigPtr MakeConfig(int lengy, int extendLengy = 0)
{
    ConfigPtr c(dynamic_cast<AWM::InterConfig *>(AWM::CreateConfig()), &AWM::DeleteConfig);
    if (c && lengy != 0) {
        c->SetLengy(lengy);
        if (extendLengy != 0) {
            c->SetExtendLengy(extendLengy);
        }
    }
    return c;
}

inline MarkPtr MakeMark(const std::vector<int32_t> &bits, AWM::Config *config, uint32_t *rv = nullptr)
{
    uint32_t code = 0;
    MarkPtr m(AWM::CreateEmbedWatermark(&code, bits, config), &AWM::DeleteEmbedWatermark);
    if (rv != nullptr) {
        *rv = code;
    }
    return m;
}

inline AWM::Mark *AsMark(const MarkPtr &m)
{
    return dynamic_cast<AWM::Mark *>(m.get());
}

inline std::vector<int32_t> RandomBits(uint32_t seed, int count = 24)
{
    std::mt19937 gen(seed);
    std::vector<int32_t> bits(static_cast<size_t>(count));
    for (int32_t &b : bits) {
        b = static_cast<int32_t>(gen() & 1u);
    }
    return bits;
}

// The detector's settings for a configuration.
inline seal_detector::Settings DetectorSettings(const AWM::InterConfig &c)
{
    seal_detector::Settings s;
    s.frameLength = c.GetExtendLengy();
    s.blockLength = c.GetLengy();
    s.historyBlocks = c.GetPreAudioCount();
    s.xz = c.GetXZ();
    s.frequencyDomain = c.GetFrequencyDomain();
    s.lengthTpl = c.GetLengthTpl();
    s.lengthPN = c.GetLengthPN();
    s.seed = c.GetMarkSeed();
    return s;
}

}  // namespace soundseal_test

#endif
