// List-0 motion-vector prediction of frame macroblocks from the neighbour caches, shared by
// both entropy decoders. Unavailable cells hold reference -2 and a zero vector.
#include "mb/h264d_mb_decode.h"

namespace h264d {

namespace {

// Predicts a motion vector from the left (a), top (b), top-right (c) and top-left (d) cells of
// caches laid out 16 cells to a row. GetMvp and Get16x16Mvp turn a partition into those four
// indices and Predict chooses among them; PSkipMv tests for a zero vector first. Results travel as
// one packed word, which MvX and MvY split again.
inline uint32_t Pack(int32_t x, int32_t y)
{
    // The 16-bit casts keep a negative x from spilling its sign into y: (-1, 2) packs to
    // 0x0002FFFF.
    return (static_cast<uint32_t>(static_cast<uint16_t>(x))) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

inline int32_t Median(int32_t a, int32_t b, int32_t c)
{
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return c < lo ? lo : (c > hi ? hi : c);
}

uint32_t Predict(const int8_t *refCache, const int16_t (*mvCache)[2], int32_t ref, int32_t a, int32_t b, int32_t c,
                 int32_t d, int32_t rule, bool firstPart)
{
    // This must come before rc is read, since the directional rule, the match count and the median
    // all use the replaced cell.
    if (refCache[c] == kRefNotAvailable) {
        c = d;
    }
    const int8_t ra = refCache[a], rb = refCache[b], rc = refCache[c];
    // A directional neighbour with another reference falls through to the common rules below.
    if (rule == kMvpRule16x8) {
        if (firstPart && rb == ref) {
            return Pack(mvCache[b][0], mvCache[b][1]);
        }
        if (!firstPart && ra == ref) {
            return Pack(mvCache[a][0], mvCache[a][1]);
        }
    } else if (rule == kMvpRule8x16) {
        if (firstPart && ra == ref) {
            return Pack(mvCache[a][0], mvCache[a][1]);
        }
        if (!firstPart && rc == ref) {
            return Pack(mvCache[c][0], mvCache[c][1]);
        }
    }
    const int matches = (ra == ref) + (rb == ref) + (rc == ref);
    if (matches == 1) {
        const int32_t n = ra == ref ? a : (rb == ref ? b : c);
        return Pack(mvCache[n][0], mvCache[n][1]);
    }
    // With only the left cell available its vector is taken whole, as a median with two zero
    // vectors could lose it.
    if (matches == 0 && rb == kRefNotAvailable && rc == kRefNotAvailable && ra != kRefNotAvailable) {
        return Pack(mvCache[a][0], mvCache[a][1]);
    }
    return Pack(Median(mvCache[a][0], mvCache[b][0], mvCache[c][0]), Median(mvCache[a][1], mvCache[b][1], mvCache[c][1]));
}

}  // namespace

uint32_t GetMvp(const int8_t *refCache, const int16_t (*mvCache)[2], int32_t ref, int32_t width, int32_t cell,
                int32_t rule)
{
    // Cell 24 is the macroblock's first, so it marks the first partition; width counts cells. The
    // right 8x16 half, cell 26 and width 2, reads 25, 10, 12 and 9.
    return Predict(refCache, mvCache, ref, cell - 1, cell - 16, cell - 16 + width, cell - 17, rule, cell == 24);
}

uint32_t Get16x16Mvp(const int8_t *refCache, const int16_t (*mvCache)[2], int32_t ref)
{
    return Predict(refCache, mvCache, ref, 23, 8, 12, 7, kMvpRuleMedian, true);
}

uint32_t PSkipMv(const MbState &s)
{
    const int8_t ra = s.refCache[23], rb = s.refCache[8];
    // An available neighbour with a negative reference does not force zero here.
    if (ra == kRefNotAvailable || rb == kRefNotAvailable || (ra == 0 && s.mvCache[23][0] == 0 && s.mvCache[23][1] == 0) ||
        (rb == 0 && s.mvCache[8][0] == 0 && s.mvCache[8][1] == 0)) {
        return 0;
    }
    return Get16x16Mvp(s.refCache, s.mvCache, 0);
}

}  // namespace h264d
