// What creation builds for a mark: the chip sequence, the bins of the band with their chips and
// segments, and the history.
#ifndef SOUNDSEAL_WM_GEN_H
#define SOUNDSEAL_WM_GEN_H

#include <cstdint>
#include <vector>

#include "wm_mark.h"

namespace AWM {

// The band over the bins of an N-point frame (single precision, as the map uses it).
struct WmDataParams {
    float lnStep;     // logarithm of the frequency ratio one chip covers
    float lowEdge;    // band edges, in bins (exclusive)
    float highEdge;
    float frameLength;
};

struct BandShape {
    float centre;  // centre bin, N x xz
    WmDataParams params;
};

// The message bits and their check byte (least significant bit first), 1 -> +1 and 0 -> -1.
uint32_t BuildPolarSequence(const std::vector<int32_t> &messages, std::vector<float> *polar);

// The spread polar values first, then the template of lengthTpl chips.
uint32_t BuildChipSequence(const std::vector<float> &polar, int32_t lengthTpl, int32_t lengthPN, uint32_t seed,
                           std::vector<float> *chips);

BandShape ComputeBandShape(int32_t frameLength, double xz, double frequencyDomain, int32_t chipCount);

// Chip number (from 1) of bin j; a double holding an integer, or not finite.
double ChipOfBin(int32_t bin, const BandShape &shape, int32_t chipCount);

// Fills binChips and the segment tables of the mark (sized for n + 1 segments and N / 2 + 1 bins).
uint32_t MapBand(Mark *mark, const std::vector<float> &chips, int32_t lengthPN, int32_t frameLength, double xz,
                 double frequencyDomain);

uint32_t CreatePreAudio(Mark *mark, int32_t lengy, int32_t preAudioCount);

}  // namespace AWM

#endif
