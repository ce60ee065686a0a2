/*
 * Turns a stream configuration and its access units into a LATM payload and back, bit by bit, with
 * no state of its own. The configuration writer serves both the standalone bytes and the in-band
 * header, and its reader takes the same fields in the same order, so the two must change together.
 * Packing and unpacking mirror each other too: one flag bit, an optional mux header, then each
 * unit's length followed by its bytes. What must outlive a payload sits in the caller's LatmState,
 * which changes only when the whole payload has parsed.
 */
#include "aacld_latm.h"

namespace aacld {
namespace {

// Any rate but 48000 maps to 5, the index of 32000, so the caller must have checked the rate.
uint32_t RateIndex(uint32_t rate)
{
    return rate == 48000 ? 3u : 5u;
}

}  // namespace

void WriteAsc(BitWriter &w, const StreamConfig &cfg)
{
    w.Put(kObjectType, 5);
    w.Put(RateIndex(cfg.rate), 4);
    w.Put(cfg.channels, 4);
    w.Put(cfg.frameLen == 480 ? 1u : 0u, 1);  // frame length flag
    w.Put(0, 1);                              // no core coder
    w.Put(1, 1);                              // the error-resilience flags follow
    w.Put(0, 3);                              // sections, scale factors, spectra as plain data
    w.Put(0, 1);                              // no further extension
    w.Put(0, 2);                              // no error protection
}

size_t AscBytes(const StreamConfig &cfg, uint8_t *out, size_t room)
{
    BitWriter w(out, room);
    WriteAsc(w, cfg);
    // The fields come to 22 bits, so alignment rounds them up to 3 bytes.
    w.Align();
    return w.overflow() ? 0 : w.bytes();
}

int ReadAsc(BitReader &r, StreamConfig *cfg)
{
    const uint32_t aot = r.Get(5);
    const uint32_t rateIndex = r.Get(4);
    const uint32_t channels = r.Get(4);
    const uint32_t shortFrame = r.Get(1);
    const uint32_t core = r.Get(1);
    const uint32_t extension = r.Get(1);
    uint32_t resilience = 0;
    if (extension != 0) {
        resilience = r.Get(3);
        (void)r.Get(1);
    }
    const uint32_t ep = r.Get(2);
    // Tested before the values are judged, so a cut-off configuration is reported as truncated and
    // not as unsupported.
    if (r.overrun()) {
        return kLatmTruncated;
    }
    if (aot != kObjectType || (rateIndex != 3 && rateIndex != 5) || channels < 1 || channels > 2 || core != 0 ||
        resilience != 0 || ep != 0) {
        return kLatmUnsupported;
    }
    // cfg is written only from here on; a refused configuration leaves it as it was.
    cfg->rate = rateIndex == 3 ? 48000 : 32000;
    cfg->channels = channels;
    cfg->frameLen = shortFrame != 0 ? 480 : 512;
    return kLatmOk;
}

size_t PackLatm(const StreamConfig &cfg, bool withConfig, const uint8_t *const *units, const size_t *sizes,
                uint32_t count, uint8_t *out, size_t room)
{
    if (count == 0 || count > kMaxUnits || out == nullptr) {
        return 0;
    }
    BitWriter w(out, room);
    w.Put(withConfig ? 0u : 1u, 1);  // the same stream mux as before
    if (withConfig) {
        w.Put(0, 1);          // mux version 0
        w.Put(1, 1);          // all streams share the time framing
        w.Put(count - 1, 6);  // units in the element, less one
        w.Put(0, 4);          // one program
        w.Put(0, 3);          // one layer
        WriteAsc(w, cfg);
        w.Put(0, 3);     // payload lengths in bytes
        w.Put(0xff, 8);  // buffer fullness not given
        w.Put(0, 1);     // no other data
        w.Put(0, 1);     // no checksum
    }
    for (uint32_t u = 0; u < count; ++u) {
        if (units[u] == nullptr || sizes[u] == 0 || sizes[u] > kMaxUnitBytes) {
            return 0;
        }
        size_t left = sizes[u];
        // A length is a run of 255s closed by a byte below 255: 600 goes out as 255, 255, 90, and
        // 255 as 255, 0. Without that closing 0 the reader would take the unit's first byte as
        // more length.
        while (left >= 255) {
            w.Put(255, 8);
            left -= 255;
        }
        w.Put(static_cast<uint32_t>(left), 8);
        // The flag bit or the header leaves the writer off a byte boundary, so the unit's bytes go
        // through Put and cannot be block-copied.
        for (size_t i = 0; i < sizes[u]; ++i) {
            w.Put(units[u][i], 8);
        }
    }
    w.Align();
    return w.overflow() ? 0 : w.bytes();
}

int UnpackLatm(const uint8_t *in, size_t bytes, LatmState *state, uint8_t *store, size_t room,
               size_t offsets[kMaxUnits], size_t sizes[kMaxUnits], uint32_t *count)
{
    *count = 0;
    if (in == nullptr || bytes == 0) {
        return kLatmTruncated;
    }
    BitReader r(in, bytes);
    // Parsing works on a copy, so a payload that fails halfway leaves the last good configuration
    // in place, though store, offsets and sizes may already be partly written.
    LatmState next = *state;
    if (r.GetBit() == 0) {
        const uint32_t version = r.GetBit();
        if (version != 0) {
            return kLatmUnsupported;
        }
        const uint32_t sameFraming = r.GetBit();
        const uint32_t subFrames = r.Get(6);
        const uint32_t programs = r.Get(4);
        const uint32_t layers = r.Get(3);
        if (r.overrun()) {
            return kLatmTruncated;
        }
        if (sameFraming != 1 || programs != 0 || layers != 0) {
            return kLatmUnsupported;
        }
        // The 6-bit field can announce 64 units; this bound keeps the later writes inside offsets
        // and sizes.
        if (subFrames + 1 > kMaxUnits) {
            return kLatmTooLarge;
        }
        const int asc = ReadAsc(r, &next.cfg);
        if (asc != kLatmOk) {
            return asc;
        }
        const uint32_t lengthType = r.Get(3);
        (void)r.Get(8);  // buffer fullness
        if (lengthType != 0) {
            return r.overrun() ? kLatmTruncated : kLatmUnsupported;
        }
        if (r.GetBit() != 0) {  // other data: its length is read and the data left unread
            uint32_t escape;
            uint32_t steps = 0;
            do {
                escape = r.GetBit();
                (void)r.Get(8);
            } while (escape != 0 && !r.overrun() && ++steps < 4);
        }
        if (r.GetBit() != 0) {
            (void)r.Get(8);  // checksum
        }
        if (r.overrun()) {
            return kLatmTruncated;
        }
        next.units = subFrames + 1;
        next.have = true;
    } else if (!state->have || state->units == 0 || state->units > kMaxUnits) {
        return kLatmNoConfig;
    }
    size_t used = 0;
    for (uint32_t u = 0; u < next.units; ++u) {
        size_t len = 0;
        uint32_t tmp;
        do {
            tmp = r.Get(8);
            len += tmp;
        } while (tmp == 255 && !r.overrun());
        // Checked before copying, so the loop below never reads past the payload; a zero length
        // counts as truncated.
        if (r.overrun() || len == 0 || len * 8 > r.left()) {
            return kLatmTruncated;
        }
        if (len > kMaxUnitBytes || used + len > room) {
            return kLatmTooLarge;
        }
        offsets[u] = used;
        sizes[u] = len;
        for (size_t i = 0; i < len; ++i) {
            store[used + i] = static_cast<uint8_t>(r.Get(8));
        }
        used += len;
    }
    *state = next;
    *count = next.units;
    return kLatmOk;
}

}  // namespace aacld
