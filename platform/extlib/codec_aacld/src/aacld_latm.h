// The AAC-LD stream's configuration and its RTP payload. The AudioSpecificConfig of ER AAC LD
// (object type 23) says rate, channels and frame length. In packet mode 3 a payload is one
// LATM AudioMuxElement as MP4A-LATM carries it with the configuration in band: a flag that
// says whether the StreamMuxConfig (which holds the AudioSpecificConfig and the number of
// units) follows, then every unit's length and bytes; the units of a packet share one element.
#ifndef AACLD_LATM_H
#define AACLD_LATM_H

#include <cstddef>
#include <cstdint>

#include "aacld_bits.h"

namespace aacld {

constexpr uint32_t kObjectType = 23;
constexpr uint32_t kLatmPacketMode = 3;
constexpr uint32_t kMaxUnits = 8;
// An access unit is at most the decoder's input buffer of two channels.
constexpr size_t kMaxUnitBytes = 1536;

struct StreamConfig {
    uint32_t rate;      // 48000 or 32000
    uint32_t channels;  // 1 or 2
    uint32_t frameLen;  // 480 or 512
};

enum LatmResult {
    kLatmOk = 0,
    kLatmTruncated = 1,    // the payload ends inside a field or a unit
    kLatmUnsupported = 2,  // a mux or stream configuration this codec does not decode
    kLatmNoConfig = 3,     // a unit count is needed and none is known
    kLatmTooLarge = 4,     // more units, or a larger unit, than the bounds
};

void WriteAsc(BitWriter &w, const StreamConfig &cfg);
// The configuration as bytes (libavcodec's extradata); returns its length, 3.
size_t AscBytes(const StreamConfig &cfg, uint8_t *out, size_t room);
// kLatmOk with cfg filled, or why the configuration is refused.
int ReadAsc(BitReader &r, StreamConfig *cfg);

// One payload from count units; withConfig puts the StreamMuxConfig in. Returns the bytes, 0
// when room is too small or the arguments are out of bounds.
size_t PackLatm(const StreamConfig &cfg, bool withConfig, const uint8_t *const *units, const size_t *sizes,
                uint32_t count, uint8_t *out, size_t room);

// What a receiver keeps between payloads: the last configuration read in band, or the one set
// up out of band (have = true with units given) before any arrives.
struct LatmState {
    bool have;
    StreamConfig cfg;
    uint32_t units;
};

// The units of one payload, copied byte-aligned into store (room bytes): unit i is at
// store + offsets[i], sizes[i] bytes. state is updated by a configuration in band.
int UnpackLatm(const uint8_t *in, size_t bytes, LatmState *state, uint8_t *store, size_t room,
               size_t offsets[kMaxUnits], size_t sizes[kMaxUnits], uint32_t *count);

}  // namespace aacld

#endif  // AACLD_LATM_H
