// Test tool: H.264 streams made at test time by libx264 from synthetic pictures the tool draws
// itself. One thread, fixed seeds: the same settings give the same bytes.
#ifndef H264D_TEST_X264_STREAM_H
#define H264D_TEST_X264_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

namespace h264d_test {

enum class Content { kNatural, kScreen };

struct StreamSettings {
    std::string preset = "medium";
    std::string tune;             // empty: none
    std::string profile = "high";
    std::string params;           // x264 "key=value:key=value"; bframes=0 and weightp=0 unless given
    int width = 176;
    int height = 144;
    int frames = 8;
    Content content = Content::kNatural;
    bool i422 = false;            // 4:2:2 input (refusal rows)
};

struct Stream {
    std::vector<uint8_t> bytes;          // Annex B, headers repeated
    std::vector<size_t> accessUnits;     // offset of each access unit
    std::string error;                   // why nothing was made
};

Stream MakeStream(const StreamSettings &settings);

// The seed the tool's pictures start from, so that other encoders can be given the same pictures.
constexpr uint32_t kPictureSeed = 20261218u;

// Draws picture `frame` of the settings' content (size, chroma format) into the planes; the noise
// of natural content advances *seed, which starts at kPictureSeed for the first picture.
void DrawPicture(const StreamSettings &settings, int frame, uint32_t *seed, uint8_t *const plane[3],
                 const int stride[3]);

// The NAL units of an Annex B buffer, each without its start code.
std::vector<std::vector<uint8_t>> SplitNalUnits(const uint8_t *data, size_t size);

}  // namespace h264d_test

#endif
