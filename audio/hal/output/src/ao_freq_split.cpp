// The three speaker and line-out split filters. Each table holds the rising half of a symmetric
// 128-tap low-pass; the "Rev" tables give the falling half by reading the same values backwards.
#include <array>

#include "ao_config.h"

namespace {

#include "ao_freq_split_tables.inc"

using Half = std::array<float, AO_FREQ_SPLIT_HALF>;

constexpr Half Reversed(const float (&half)[AO_FREQ_SPLIT_HALF])
{
    Half out{};
    for (uint32_t i = 0; i < AO_FREQ_SPLIT_HALF; ++i) {
        out[i] = half[AO_FREQ_SPLIT_HALF - 1u - i];
    }
    return out;
}

constexpr Half kSplit200HzRev = Reversed(kSplit200Hz);
constexpr Half kSplit5KHzRev = Reversed(kSplit5KHz);
constexpr Half kSplit3KHzRev = Reversed(kSplit3KHz);

}  // namespace

extern "C" {

const float *AudGetFreqSplit48KOrder128To200HzHamming(void) { return kSplit200Hz; }
const float *AudGetFreqSplit48KRevOrder128To200HzHamming(void) { return kSplit200HzRev.data(); }
const float *AudGetFreqSplit48KOrder128To5KHzHamming(void) { return kSplit5KHz; }
const float *AudGetFreqSplit48KRevOrder128To5KHzHamming(void) { return kSplit5KHzRev.data(); }
const float *AudGetFreqSplit48K3KHzHamming(void) { return kSplit3KHz; }
const float *AudGetFreqSplit48KRev3KHzHamming(void) { return kSplit3KHzRev.data(); }

}
