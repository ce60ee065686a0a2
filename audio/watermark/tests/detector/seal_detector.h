// Test tooling: looks for the sound seal in 16-bit audio, written from the description of the
// seal alone (it links nothing of the library). It rebuilds the band map from the settings and
// the seed, pre-emphasises the audio as the embedder does, and over many frames compares the mean
// magnitudes of the bins whose chip is +1 with those whose chip is -1, segment by segment; the
// signs give the polar values, whose last 8 must be the check byte of the first ones.
#ifndef SOUNDSEAL_SEAL_DETECTOR_H
#define SOUNDSEAL_SEAL_DETECTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "soundseal_seed.h"

namespace seal_detector {

struct Settings {
    int frameLength = 0;  // extendLengy
    int blockLength = 0;  // lengy
    int historyBlocks = 4;
    double xz = 0.1333;
    double frequencyDomain = 1.31;
    int lengthTpl = 32;
    int lengthPN = 4;
    int messageBits = 24;
    uint32_t seed = SOUNDSEAL_MARK_SEED;
};

struct Segment {
    int start = 0;
    int bins = 0;
    int positives = 0;  // filled by ExpectedTables only
    int negatives = 0;
    bool isTemplate = false;
};

struct BandMap {
    float centre = 0.0f;
    float lowEdge = 0.0f;
    float highEdge = 0.0f;
    std::vector<int> chipOfBin;     // N / 2 + 1 entries: chip number from 1, 0 outside the band
    std::vector<Segment> segments;  // in bin order
    std::vector<int> pattern;       // lengthPN chips of +1 / -1
    std::vector<int> wmTemplate;    // lengthTpl chips of +1 / -1
    int polarCount = 0;
};

BandMap MapBand(const Settings &settings);

// The chip value of every bin and the per-segment counts that a message gives.
struct Tables {
    std::vector<float> binChips;
    std::vector<Segment> segments;
};
Tables ExpectedTables(const Settings &settings, const std::vector<int> &message);

uint8_t CheckByte(const std::vector<int> &message);

// Mean template contrast above which a seal counts as present (unmarked audio stays near 0).
constexpr double kTemplateThreshold = 0.1;

struct Result {
    bool found = false;
    std::vector<int> bits;            // the message bits read (also when not found)
    bool checkMatches = false;
    double templateScore = 0.0;       // mean contrast of the template's chips, about 0 unmarked
    double weakestPolarScore = 0.0;   // smallest |contrast| of a polar segment
};

Result Detect(const Settings &settings, const int16_t *audio, size_t samples);

}  // namespace seal_detector

#endif
