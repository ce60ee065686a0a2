// Test tool: H.265 streams made at test time by libx265 from synthetic pictures drawn here. One
// thread, no pools, fixed seeds: the same settings give the same bytes.
#ifndef PLAT_H265DEC_TEST_X265_STREAM_H
#define PLAT_H265DEC_TEST_X265_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

namespace h265_test {

struct StreamSettings {
    std::string preset = "veryfast";
    std::string tune;   // empty: none
    std::string params; // x265 "key=value:key=value"; bframes=0 unless given
    int width = 176;
    int height = 144;
    int frames = 8;
    bool main10 = false; // 10-bit samples (refusal rows)
};

struct Stream {
    std::vector<uint8_t> bytes;       // Annex B, headers repeated
    std::vector<size_t> accessUnits;  // offset of each access unit
    std::string error;                // why nothing was made
};

Stream MakeStream(const StreamSettings &settings);

}  // namespace h265_test

#endif
