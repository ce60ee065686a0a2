// The ER AAC-LD encoder (object type 23): long blocks only, sine window, one channel element
// per frame (a single channel, or a channel pair coded as two independent channels with no
// common window and no M/S), per-band scale factors from a simple masking model, quantisation
// and Huffman coding under a bit reservoir bounded to one frame. No TNS, LTP, PNS or intensity.
#ifndef AACLD_ENCODER_H
#define AACLD_ENCODER_H

#include <cstddef>
#include <cstdint>

#include "aacld_mdct.h"

namespace aacld {

constexpr uint32_t kMaxChannels = 2;
constexpr int kMaxBands = 51;
constexpr int kMaxQuant = 8191;

// The scale-factor bands of one frame length at one rate: offsets[0..bands].
struct BandTable {
    uint32_t rate;
    uint32_t frameLen;
    int bands;
    const uint16_t *offsets;
};

// Null when the pair is not one this encoder codes (48000 or 32000 Hz, 480 or 512).
const BandTable *BandsFor(uint32_t rate, uint32_t frameLen);

struct EncoderConfig {
    uint32_t rate;
    uint32_t channels;
    uint32_t frameLen;
    uint32_t bitrate;  // bit/s for all channels together
};

// One channel's coded frame, as the bitstream writer and the tests see it.
struct ChannelFrame {
    int maxSfb;
    int sf[kMaxBands];
    int book[kMaxBands];
    int q[kMaxFrame];
};

class Encoder {
public:
    // False for a configuration the encoder does not code; the encoder is then unusable.
    bool Init(const EncoderConfig &cfg);

    // Encodes one frame: pcm holds the channels one after another, frameLen samples each.
    // Returns the access unit's bytes, 0 when room cannot hold the smallest frame.
    size_t EncodeFrame(const int16_t *pcm, uint8_t *out, size_t room);

    const EncoderConfig &config() const { return cfg_; }
    // Samples from an input sample to the decoder's output of it: one frame of overlap.
    uint32_t OutputDelay() const { return cfg_.frameLen; }
    // Bits a frame may take on average, and the reservoir at most.
    uint32_t FrameBits() const { return frameBits_; }
    int32_t Reservoir() const { return reservoir_; }

    // The last frame as quantised, channel c.
    const ChannelFrame &LastFrame(uint32_t c) const { return last_[c]; }

    // The bitstream of already quantised channels: an exposed step so tests can put any code
    // word through the independent decoder. Returns the bits written, 0 on overflow.
    size_t Write(const ChannelFrame *frames, uint8_t *out, size_t room) const;

private:
    void Analyse(const int16_t *pcm);
    void Masking(uint32_t ch, float *target) const;
    size_t Quantise(const float *target, const int *floorSf, int level, ChannelFrame *frames) const;

    EncoderConfig cfg_{};
    const Mdct *mdct_ = nullptr;
    const BandTable *bands_ = nullptr;
    int codedBands_ = 0;
    uint32_t frameBits_ = 0;
    int32_t reservoir_ = 0;
    int32_t reservoirMax_ = 0;
    float block_[kMaxChannels][2 * kMaxFrame] = {};
    float spec_[kMaxChannels][kMaxFrame] = {};
    float pow34_[kMaxChannels][kMaxFrame] = {};  // |spec|^(3/4)
    ChannelFrame last_[kMaxChannels] = {};
};

// Bits of one band's values in a book, or a very large number when the book cannot hold them.
int BandBits(const int *q, int width, int book);

}  // namespace aacld

#endif  // AACLD_ENCODER_H
