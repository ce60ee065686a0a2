// The desktop encoder: an H.264 encoder made for pictures of a screen. Most of a desktop stays
// where it was from one picture to the next and what moves is moved whole (a window dragged, a page
// scrolled), so the encoder looks for that first: a macroblock whose samples did not change since
// the last picture and whose reconstruction is already as fine as the picture's step is skipped
// without any analysis, a moved one is found among the vectors its neighbours and the last picture
// used, and only what is new is searched and coded. It writes a CAVLC stream of I and P slices
// (16x16 intra and inter macroblocks, whole-sample vectors, one reference picture, no loop filter,
// as the fastest encoders' settings do) that every Baseline decoder reads, one slice per thread.
#ifndef DESKENC_ENCODER_H
#define DESKENC_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace deskenc {

struct Config {
    int width = 0;           // even, 16..4096
    int height = 0;          // even, 16..4096
    int profileIdc = 66;     // 66, 77 or 100: what the parameter sets say
    double frameRate = 30.0; // pictures a second
    uint32_t bitRate = 0;    // bit/s the rate control aims at
    uint32_t maxBitRate = 0; // bit/s (the level's bound; at least bitRate)
    int minQp = 0;           // the rate control's bounds, 0..51
    int maxQp = 51;
    int threads = 1;         // one slice per thread (1..8)
};

struct Picture {
    const uint8_t *plane[3] = {nullptr, nullptr, nullptr}; // Y, U, V of the configured size
    int stride[3] = {0, 0, 0};
};

struct NalUnit {
    size_t offset = 0; // into Output::bytes, at its start code
    size_t size = 0;   // start code included
    uint32_t type = 0; // nal_unit_type
};

struct Output {
    std::vector<uint8_t> bytes; // the picture's NAL units, each with a 4-byte start code
    std::vector<NalUnit> units; // in decoding order: SPS and PPS ahead of an IDR picture
    bool idr = false;
    int qp = 0; // the picture's slice QP
    // What a P picture was made of: its macroblocks, those whose samples changed since the last
    // picture, and of these the ones a vector found again as they were (a scroll, a window
    // dragged). A screen changes in places and moves whole; a camera changes everywhere and
    // nothing comes back as it was.
    uint32_t macroblocks = 0, changed = 0, found = 0;
};

class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Sets the encoder up afresh: its next picture is an IDR picture. False for a record it cannot
    // take (nothing changes then).
    bool Open(const Config &config);
    bool IsOpen() const;
    // New rates and frame rate for the pictures after this call, without a new IDR picture.
    void SetRates(uint32_t bitRate, uint32_t maxBitRate, double frameRate);
    // Encodes one picture into `out` (cleared first). `idr` asks for an IDR picture. With fixedQp
    // in 1..51 an IDR picture is coded at that step when it costs at most maxFixedBits bits (0: no
    // bound), else again under the rate control. False when the picture cannot be read.
    bool Encode(const Picture &picture, bool idr, int fixedQp, uint64_t maxFixedBits, Output &out);

    // The reconstruction of the last coded picture (what every decoder shows): for tests.
    const uint8_t *ReconstructedPlane(int plane, int *stride) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Whether a picture of this shape and these settings is one the desktop encoder codes.
bool Supports(const Config &config);

} // namespace deskenc

#endif
