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

// The same kind of stream made by the ffmpeg program's libx265 encoder from its test pattern, for
// settings this process's libx265 cannot run under the sanitizers (several slices per picture);
// the access units are found from the NAL units.
Stream MakeStreamWithFfmpeg(const std::string &x265Params, int width, int height, int frames);

// Offsets of the access units of an Annex B H.265 stream.
std::vector<size_t> FindAccessUnits(const std::vector<uint8_t> &bytes);

}  // namespace h265_test

#endif
