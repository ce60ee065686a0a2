// The one kind of watermark: the band map made at creation and the per-stream history that
// embedding carries from block to block.
#ifndef SOUNDSEAL_WM_MARK_H
#define SOUNDSEAL_WM_MARK_H

#include <cstdint>
#include <vector>

#include "soundseal_awm.h"

namespace AWM {

// Buffers of one embedded block, sized once for the frame and block lengths in use so that a
// block allocates nothing; only a change of those lengths sizes them again.
struct EmbedWork {
    std::vector<float> frame;        // N samples
    std::vector<float> spectrum;     // N bins (re, im): the forward routine's output
    std::vector<float> newSpectrum;  // N bins: the inverse routine's input
    std::vector<float> diffResult;   // N samples
    std::vector<float> magnitudes;   // N / 2 + 1
    std::vector<float> modulated;    // N / 2 + 1
    std::vector<float> audioClips;       // L
    std::vector<float> differenceClips;  // L
    int32_t frameLength = 0;
    int32_t blockLength = 0;

    // False when memory is exhausted.
    bool Prepare(int32_t n, int32_t l);
};

class Mark : public WaterMark {
public:
    ~Mark() override;

    std::vector<float> segmentStart;
    std::vector<float> segmentBins;
    std::vector<float> segmentPositives;
    std::vector<float> segmentNegatives;
    std::vector<float> binChips;
    int32_t polarCount = 0;
    std::vector<float> preAudio_;
    int32_t preAudioLength = 0;
    float lastOutput = 0.0f;
    float lastInput = 0.0f;

    EmbedWork work;
};

// A de-emphasised value as a 16-bit sample: clipped at +-1.0, otherwise truncated toward zero.
int16_t ToSample(float z);

}  // namespace AWM

#endif
