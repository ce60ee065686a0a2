// CABAC macroblock layer: the arithmetic decoder and the binarisations and context choices of
// the macroblock syntax of I and P slices, with I_PCM macroblocks read between two runs of the
// arithmetic decoder.
#include <cstring>
#include <initializer_list>

#include "mb/h264d_cabac.h"
#include "mb/h264d_mb_decode.h"

namespace h264d {

namespace {

constexpr int32_t kCabacMask = 0xFFFF;

// The arithmetic decoder's registers, copied out of the engine for a run of bins. A context
// state is written through a byte pointer, which as far as the compiler knows may be the
// engine's own bytes: bins decoded on the engine itself reload and store its registers each
// time, while these stay in processor registers.
struct CabacRegs {
    explicit CabacRegs(const CabacEngine &e)
        : low(e.low), range(e.range), start(e.start), pos(e.pos), size(e.size), overrun(e.overrun)
    {
    }
    void Store(CabacEngine &e) const
    {
        e.low = low;
        e.range = range;
        e.pos = pos;
        e.overrun = overrun;
    }
    int32_t low;
    int32_t range;
    const uint8_t *start;
    int32_t pos;
    int32_t size;
    int32_t overrun;
};

// Adds the next two input bytes below the pending bits; past the end the input reads as zero
// bytes, and more than two bytes past it the engine is marked as overrun.
template <typename E>
[[gnu::always_inline]] inline void Refill(E &e, int shift)
{
    if (e.pos > e.size + 2) {
        e.overrun = 1;
        return;
    }
    const int32_t left = e.size - e.pos;
    int32_t x = -kCabacMask;
    if (left >= 2) {
        x += (e.start[e.pos] << 9) + (e.start[e.pos + 1] << 1);
    } else if (left == 1) {
        x += e.start[e.pos] << 9;
    }
    e.pos += 2;
    // In 32 unsigned bits: a damaged slice can leave low at any value (its first bytes give a
    // start beyond the range), and the sum then wraps as the shifts before it do.
    e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) + (static_cast<uint32_t>(x) << shift));
}

template <typename E>
[[gnu::always_inline]] inline int GetCabac(E &e, uint8_t *state)
{
    int32_t s = *state;
    const int32_t lps = g_h264LpsRange[2 * (e.range & 0xC0) + s];
    e.range -= lps;
    int bit;
    if (e.low <= (e.range << 17)) {
        bit = s & 1;
        *state = g_h264MlpsState[128 + s];
    } else {
        e.low -= e.range << 17;
        e.range = lps;
        bit = (s & 1) ^ 1;
        *state = g_h264MlpsState[127 - s];
    }
    const int shift = g_normShift[e.range];
    e.range <<= shift;
    e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) << shift);
    if (!(e.low & kCabacMask)) {
        // The lowest set bit and the ones below it; unsigned, as low may be the lowest value of
        // 32 bits when a damaged slice has driven it there.
        const uint32_t u = static_cast<uint32_t>(e.low);
        const uint32_t x = u ^ (u - 1);
        Refill(e, 7 - g_normShift[(x >> 15) & 511]);
    }
    return bit;
}

template <typename E>
[[gnu::always_inline]] inline int GetCabacBypass(E &e)
{
    e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) << 1);
    if (!(e.low & kCabacMask)) {
        Refill(e, 0);
    }
    const int32_t range = e.range << 17;
    if (e.low < range) {
        return 0;
    }
    e.low -= range;
    return 1;
}

// The value for a 1 bin, its negation for a 0 bin. Taken without a branch: a sign is as
// likely one way as the other, and a test of it was mispredicted about every other time. The
// comparison is made in 64 bits, so that it gives the bin GetCabacBypass gives whatever value
// a damaged slice has left in low.
template <typename E>
[[gnu::always_inline]] inline int32_t GetCabacBypassSign(E &e, int32_t value)
{
    e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) << 1);
    if (!(e.low & kCabacMask)) {
        Refill(e, 0);
    }
    const int32_t range = e.range << 17;
    // All ones for a 0 bin (low below the range), else zero.
    const int32_t zero = static_cast<int32_t>((int64_t{e.low} - range) >> 63);
    e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) - (static_cast<uint32_t>(range) & ~static_cast<uint32_t>(zero)));
    return (value ^ zero) - zero;
}

// 0, or for a 1 bin the bytes taken so far (0 when none).
inline int32_t GetCabacTerminate(CabacEngine &e)
{
    e.range -= 2;
    if (e.low < (e.range << 17)) {
        const int shift = e.range < 0x100 ? 1 : 0;
        e.range <<= shift;
        e.low = static_cast<int32_t>(static_cast<uint32_t>(e.low) << shift);
        if (!(e.low & kCabacMask)) {
            Refill(e, 0);
        }
        return 0;
    }
    return e.pos;
}

void StartEngine(CabacEngine &e, const uint8_t *start, int32_t size)
{
    e.start = start;
    e.size = size;
    e.pos = 0;
    e.overrun = 0;
    auto byte = [&](int i) { return i < size ? static_cast<int32_t>(start[i]) : 0; };
    e.low = (byte(0) << 18) | (byte(1) << 10) | (byte(2) << 2) | 2;
    e.pos = 3;
    e.range = 510;
}

// 8x8 frame-coded significance and last-position context increments.
constexpr uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4,  3,
                                 3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8,  9,
                                 14, 10, 9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
constexpr uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
                                  4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};
// Context offsets of the block categories: significance / last, and absolute level.
constexpr int kSigOffset[5] = {0, 15, 29, 44, 47};
constexpr int kLevelOffset[5] = {0, 10, 20, 30, 39};
constexpr uint8_t kLevel1Ctx[8] = {1, 2, 3, 4, 0, 0, 0, 0};
constexpr uint8_t kLevelGt1Ctx[8] = {5, 5, 5, 5, 6, 7, 8, 9};
constexpr uint8_t kLevelTransition[2][8] = {{1, 2, 3, 3, 4, 5, 6, 7}, {4, 4, 4, 4, 5, 6, 7, 7}};

inline bool Available(const MbRecord *r)
{
    return r->mbType != kMbSentinel;
}

// One residual block of category cat (0 luma DC, 1 luma AC, 2 luma 4x4, 3 chroma DC, 4 chroma
// AC, 5 luma 8x8); the coded_block_flag context increment is given. Each decoded level goes
// to place(index in the block's list, level); returns the number of levels.
template <typename Place>
int32_t ResidualBlockRegs(CabacRegs &e, uint8_t *states, int cat, int cbfInc, int maxCount, Place place)
{
    if (cat != 5 && !GetCabac(e, &states[85 + 4 * cat + cbfInc])) {
        return 0;
    }
    uint8_t *sig = cat == 5 ? &states[402] : &states[105 + kSigOffset[cat]];
    uint8_t *last = cat == 5 ? &states[417] : &states[166 + kSigOffset[cat]];
    uint8_t *abs = cat == 5 ? &states[426] : &states[227 + kLevelOffset[cat]];
    int32_t index[64];
    int32_t count = 0;
    int32_t i = 0;
    for (; i < maxCount - 1; i++) {
        const int sigInc = cat == 5 ? kSig8x8[i] : i;
        if (GetCabac(e, &sig[sigInc])) {
            index[count++] = i;
            const int lastInc = cat == 5 ? kLast8x8[i] : i;
            if (GetCabac(e, &last[lastInc])) {
                break;
            }
        }
        if (e.overrun) {
            break;
        }
    }
    if (i == maxCount - 1) {
        index[count++] = i;
    }
    int node = 0;
    for (int32_t k = count - 1; k >= 0; k--) {
        int32_t level = 1;
        if (!GetCabac(e, &abs[kLevel1Ctx[node]])) {
            node = kLevelTransition[0][node];
        } else {
            uint8_t *ctx = &abs[kLevelGt1Ctx[node]];
            node = kLevelTransition[1][node];
            level = 2;
            while (level < 15 && GetCabac(e, ctx)) {
                level++;
            }
            if (level >= 15) {
                int j = 0;
                while (j < 23 && GetCabacBypass(e)) {
                    j++;
                }
                int32_t v = 1;
                while (j-- > 0) {
                    v = 2 * v + GetCabacBypass(e);
                }
                level = v + 14;
            }
        }
        place(index[k], GetCabacBypassSign(e, -level));
        if (e.overrun) {
            break;
        }
    }
    return count;
}

template <typename Place>
int32_t ResidualBlock(CabacEngine &e, uint8_t *states, int cat, int cbfInc, int maxCount, Place place)
{
    CabacRegs regs(e);
    const int32_t count = ResidualBlockRegs(regs, states, cat, cbfInc, maxCount, place);
    regs.Store(e);
    return count;
}

// The residual blocks of a macroblock through three bodies, not one inlined per category and
// place: each body holds its bins' decoding several times over, and one a category made the
// residual's code larger than the first-level instruction cache, which it then missed twice as
// often as libavcodec's decoder. A dequantised block (luma 4x4, luma AC, chroma AC; 8x8 in a
// body of its own for its context tables): level k goes to the coefficient at scan[k], scaled.
template <bool Is8x8>
[[gnu::noinline]] int32_t ResidualBlockScaled(CabacEngine &e, uint8_t *states, int cat, int cbfInc, int maxCount,
                                              int16_t *blk, const int32_t *scale, const uint8_t *scan)
{
    return ResidualBlock(e, states, Is8x8 ? 5 : cat, cbfInc, maxCount, [&](int k, int32_t v) {
        const int p = scan[k];
        blk[Is8x8 ? Raster8(p) : Raster4(p)] = Dequant(v, scale[p]);
    });
}

// A DC block: level k raw to base[offset[k]]. Luma DC (category 0, 16 levels) and chroma DC
// (category 3, 4 levels) each in a body of its own with its count as a constant: the chroma
// loops of at most four steps, taken in turn with the luma ones of sixteen, mispredicted their
// ends.
template <int Cat, int MaxCount>
[[gnu::noinline]] int32_t ResidualBlockDc(CabacEngine &e, uint8_t *states, int cbfInc, int16_t *base,
                                          const uint16_t *offset)
{
    return ResidualBlock(e, states, Cat, cbfInc, MaxCount,
                         [&](int k, int32_t v) { base[offset[k]] = static_cast<int16_t>(v); });
}

struct DcOffsets {
    uint16_t luma[16];
    uint16_t chroma[4];
};

constexpr DcOffsets BuildDcOffsets()
{
    DcOffsets t{};
    for (int k = 0; k < 16; k++) {
        t.luma[k] = static_cast<uint16_t>(LumaDcOffset(k));
    }
    for (int k = 0; k < 4; k++) {
        t.chroma[k] = static_cast<uint16_t>(16 * k);
    }
    return t;
}

constexpr DcOffsets kDcOffsets = BuildDcOffsets();

}  // namespace

uint32_t StartDecodingCabacSlice(DecObj *ctx)
{
    Bitstream *bs = ctx->bitstream;
    BsByteAlign(bs, 1);
    const int32_t at = bs->iConsumedBits >> 3;
    CabacEngine &e = ctx->cabac;
    StartEngine(e, bs->pData + at, bs->iRbspLength - at);
    const int32_t qp = ctx->slice.slice_qp;
    const int8_t(*init)[2] = ctx->slice.slice_type == 2 ? g_cabacContextInitI : g_cabacContextInitPb[ctx->slice.cabac_init_idc];
    for (int i = 0; i < 460; i++) {
        int32_t pre = ((init[i][0] * qp) >> 4) + init[i][1];
        pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
        e.states[i] = static_cast<uint8_t>(pre <= 63 ? 2 * (63 - pre) : 2 * (pre - 64) + 1);
    }
    return IQV264D_OK;
}

int32_t CabacDecodeTerminate(DecObj *ctx)
{
    return GetCabacTerminate(ctx->cabac) != 0 ? 1 : 0;
}

namespace {

// mb_type of an intra macroblock (0 I_NxN, 1-24 I_16x16, 25 I_PCM) from context base 3 (I
// slices, with the neighbour increment) or 17 (the suffix in P slices).
int32_t CabacDecodeMbTypeIntra(DecObj *ctx, bool intraSlice)
{
    CabacEngine &e = ctx->cabac;
    uint8_t *st = e.states;
    const MbState &s = ctx->mb;
    int base = 17;
    if (intraSlice) {
        const int inc = (Available(s.nbA) && s.nbA->mbType != kMbINxN ? 1 : 0) +
                        (Available(s.nbB) && s.nbB->mbType != kMbINxN ? 1 : 0);
        if (!GetCabac(e, &st[3 + inc])) {
            return 0;
        }
        base = 5;
    } else if (!GetCabac(e, &st[17])) {
        return 0;
    }
    if (GetCabacTerminate(e) != 0 || e.overrun) {
        return 25;
    }
    int32_t t = 1 + 12 * GetCabac(e, &st[base + 1]);
    const int chroma2 = intraSlice ? 1 : 0;
    if (GetCabac(e, &st[base + 2])) {
        t += 4 + 4 * GetCabac(e, &st[base + 2 + chroma2]);
    }
    t += 2 * GetCabac(e, &st[base + 3 + chroma2]);
    t += GetCabac(e, &st[base + 3 + 2 * chroma2]);
    return t;
}

uint32_t CabacDecodeMbQpDelta(DecObj *ctx, const char *rangeText)
{
    CabacEngine &e = ctx->cabac;
    MbState &s = ctx->mb;
    int ctxIdx = 60 + (s.prevQpDelta != 0 ? 1 : 0);
    int32_t k = 0;
    while (GetCabac(e, &e.states[ctxIdx])) {
        ctxIdx = ctxIdx < 62 ? 62 : 63;
        k++;
        if (k > 102 || e.overrun) {
            break;
        }
    }
    const int32_t value = (k & 1) ? (k + 1) / 2 : -(k / 2);
    if (value < -26 || value > 25) {
        return MbError(ctx, rangeText);
    }
    if (value != 0) {
        int32_t qp = s.predQp + value;
        qp = qp < 0 ? qp + 52 : (qp > 51 ? qp - 52 : qp);
        SetMbQp(ctx, qp);
    }
    return IQV264D_OK;
}

void DecodeCbpCabac(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    uint8_t *st = e.states;
    MbState &s = ctx->mb;
    const int a = s.nbA->cbp, b = s.nbB->cbp;
    int cbp = 0;
    int inc = !(a & 0x02) + 2 * !(b & 0x04);
    cbp += GetCabac(e, &st[73 + inc]);
    inc = !(cbp & 0x01) + 2 * !(b & 0x08);
    cbp += GetCabac(e, &st[73 + inc]) << 1;
    inc = !(a & 0x08) + 2 * !(cbp & 0x01);
    cbp += GetCabac(e, &st[73 + inc]) << 2;
    inc = !(cbp & 0x04) + 2 * !(cbp & 0x02);
    cbp += GetCabac(e, &st[73 + inc]) << 3;
    const int ca = (a >> 4) & 3, cb = (b >> 4) & 3;
    inc = (ca > 0 ? 1 : 0) + (cb > 0 ? 2 : 0);
    if (GetCabac(e, &st[77 + inc])) {
        inc = 4 + (ca == 2 ? 1 : 0) + (cb == 2 ? 2 : 0);
        cbp |= (1 + GetCabac(e, &st[77 + inc])) << 4;
    }
    s.cbp = cbp;
}

int DecodeTransformFlag(DecObj *ctx)
{
    const MbState &s = ctx->mb;
    const int inc = (Available(s.nbA) && s.nbA->transform8x8 ? 1 : 0) + (Available(s.nbB) && s.nbB->transform8x8 ? 1 : 0);
    return GetCabac(ctx->cabac, &ctx->cabac.states[399 + inc]);
}

void CabacGetI4x4PredMode(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    MbState &s = ctx->mb;
    if (ctx->activePps->transform_8x8_mode_flag) {
        s.cur->transform8x8 = DecodeTransformFlag(ctx);
    }
    const bool t8 = s.cur->transform8x8 != 0;
    for (int i = 0; i < (t8 ? 4 : 16); i++) {
        const int cell = t8 ? 24 + 2 * (i & 1) + 32 * (i >> 1) : BLOCK_4X4_SCAN[i];
        int32_t pred = s.ipredCache[cell - 1] < s.ipredCache[cell - 16] ? s.ipredCache[cell - 1] : s.ipredCache[cell - 16];
        if (pred < 0) {
            pred = 2;
        }
        int32_t mode = pred;
        if (!GetCabac(e, &e.states[68])) {
            int32_t rem = GetCabac(e, &e.states[69]);
            rem += 2 * GetCabac(e, &e.states[69]);
            rem += 4 * GetCabac(e, &e.states[69]);
            mode = rem + (rem >= pred ? 1 : 0);
        }
        s.ipredCache[cell] = static_cast<int8_t>(mode);
        if (t8) {
            s.ipredCache[cell + 1] = static_cast<int8_t>(mode);
            s.ipredCache[cell + 16] = static_cast<int8_t>(mode);
            s.ipredCache[cell + 17] = static_cast<int8_t>(mode);
        }
    }
}

int32_t DecodeChromaPredMode(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    const MbState &s = ctx->mb;
    const int inc = (Available(s.nbA) && s.nbA->intraChromaPredMode != 0 ? 1 : 0) +
                    (Available(s.nbB) && s.nbB->intraChromaPredMode != 0 ? 1 : 0);
    if (!GetCabac(e, &e.states[64 + inc])) {
        return 0;
    }
    if (!GetCabac(e, &e.states[67])) {
        return 1;
    }
    return GetCabac(e, &e.states[67]) ? 3 : 2;
}

// The residual of the macroblock; the counts go to the cache, DC blocks set their cbp bits.
void CabacResidual(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    uint8_t *st = e.states;
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    int16_t *coef = s.coeff;
    SetOwnCounts(s.nnzCache, 0);
    r->codedBlockMask = 0;
    if (s.cbp == 0 && r->mbType != kMbI16x16) {
        return;
    }
    ClearCoefficients(ctx);
    uint32_t mask = 0;
    const bool intra = IsIntraMb(r->mbType);
    const int tableY = intra ? 0 : 3;
    const auto &dq = ctx->dequant;
    const int32_t qp = s.qp;
    auto cbfInc = [&](int cell) { return (s.nnzCache[cell - 1] != 0 ? 1 : 0) + (s.nnzCache[cell - 16] != 0 ? 2 : 0); };

    if (r->mbType == kMbI16x16) {
        const int inc = ((s.nbA->cbp >> 8) & 1) + 2 * ((s.nbB->cbp >> 8) & 1);
        const int32_t n = ResidualBlockDc<0, 16>(e, st, inc, coef, kDcOffsets.luma);
        if (n > 0) {
            s.cbp |= 0x100;
            mask = 0xFFFF;
            ctx->kernels.lumaDc(coef, dq.level4x4Table[0][qp][0]);
        }
        if ((s.cbp & 15) != 0) {
            for (int i = 0; i < 16; i++) {
                const int cell = BLOCK_4X4_SCAN[i];
                int16_t *blk = coef + 16 * i;
                const int32_t c = ResidualBlockScaled<false>(e, st, 1, cbfInc(cell), 15, blk, dq.level4x4Table[0][qp],
                                                             AC_ZIGZAG_SCAN_4x4 + 1);
                s.nnzCache[cell] = static_cast<uint8_t>(c);
                if (c > 0) {
                    mask |= 1u << i;
                }
            }
        }
    } else {
        for (int q = 0; q < 4; q++) {
            if (!(s.cbp & (1 << q))) {
                continue;
            }
            if (r->transform8x8) {
                int16_t *blk = coef + 64 * q;
                const int32_t c = ResidualBlockScaled<true>(e, st, 5, 0, 64, blk, dq.level8x8Table[intra ? 0 : 1][qp],
                                                            AC_ZIGZAG_SCAN_8x8);
                for (int i = 0; i < 4; i++) {
                    s.nnzCache[BLOCK_4X4_SCAN[4 * q + i]] = static_cast<uint8_t>(c);
                }
                if (c > 0) {
                    mask |= 0xFu << (4 * q);
                }
            } else {
                for (int i = 0; i < 4; i++) {
                    const int b = 4 * q + i;
                    const int cell = BLOCK_4X4_SCAN[b];
                    int16_t *blk = coef + 16 * b;
                    const int32_t c = ResidualBlockScaled<false>(e, st, 2, cbfInc(cell), 16, blk,
                                                                 dq.level4x4Table[tableY][qp], AC_ZIGZAG_SCAN_4x4);
                    s.nnzCache[cell] = static_cast<uint8_t>(c);
                    if (c > 0) {
                        mask |= 1u << b;
                    }
                }
            }
        }
    }
    const int chroma = (s.cbp >> 4) & 3;
    if (chroma >= 1) {
        for (int c = 0; c < 2; c++) {
            int16_t *base = coef + 256 + 64 * c;
            const int inc = ((s.nbA->cbp >> (6 + c)) & 1) + 2 * ((s.nbB->cbp >> (6 + c)) & 1);
            const int32_t n = ResidualBlockDc<3, 4>(e, st, inc, base, kDcOffsets.chroma);
            if (n > 0) {
                s.cbp |= 0x40 << c;
                const int32_t qpc = c == 0 ? s.qpCb : s.qpCr;
                ctx->kernels.chromaDc(base, dq.level4x4Table[tableY + 1 + c][qpc][0]);
                mask |= 0xFu << (16 + 4 * c);
            }
        }
    }
    if (chroma == 2) {
        for (int c = 0; c < 2; c++) {
            const int32_t qpc = c == 0 ? s.qpCb : s.qpCr;
            const auto *table = dq.level4x4Table[tableY + 1 + c][qpc];
            for (int k = 0; k < 4; k++) {
                const int cell = BLOCK_4X4_SCAN_EX[16 + 4 * c + k];
                int16_t *blk = coef + 256 + 64 * c + 16 * k;
                const int32_t n = ResidualBlockScaled<false>(e, st, 4, cbfInc(cell), 15, blk, table, AC_ZIGZAG_SCAN_4x4 + 1);
                s.nnzCache[cell] = static_cast<uint8_t>(n);
                if (n > 0) {
                    mask |= 1u << (16 + 4 * c + k);
                }
            }
        }
    }
    r->codedBlockMask = static_cast<int32_t>(mask);
    // Every coefficient written lies in a block of the mask.
    s.coeffDirty = mask;
}

// The unavailable left and top neighbours of an inter macroblock read as not coded.
void UseInterSentinel(MbState &s)
{
    if (!Available(s.nbA)) {
        s.nbA = GetInvalidInterNeighbor();
        for (int cell : {23, 39, 55, 71, 19, 35, 67, 83}) {
            s.nnzCache[cell] = 0;
        }
    }
    if (!Available(s.nbB)) {
        s.nbB = GetInvalidInterNeighbor();
        for (int cell : {8, 9, 10, 11, 4, 5, 52, 53}) {
            s.nnzCache[cell] = 0;
        }
    }
}

uint32_t CabacDecodePcm(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    r->mbType = kMbIPcm;
    // The samples start at the first byte the arithmetic decoder has not consumed.
    int32_t at = e.pos;
    if (e.low & 1) {
        at--;
    }
    if (e.low & 0x1FF) {
        at--;
    }
    if (at < 0 || at + 384 > e.size) {
        e.overrun = 1;
        return MbError(ctx, "CabacDecodeIsliceMb : pcm samples exceed the slice data!\n");
    }
    const uint8_t *src = e.start + at;
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    StorablePicture *pic = ctx->common->currentPic;
    uint8_t *y = pic->y + 16 * s.mbY * lp + 16 * s.mbX;
    uint8_t *cb = pic->cb + 8 * s.mbY * cp + 8 * s.mbX;
    uint8_t *cr = pic->cr + 8 * s.mbY * cp + 8 * s.mbX;
    for (int row = 0; row < 16; row++) {
        std::memcpy(y + row * lp, src + 16 * row, 16);
    }
    for (int row = 0; row < 8; row++) {
        std::memcpy(cb + row * cp, src + 256 + 8 * row, 8);
        std::memcpy(cr + row * cp, src + 320 + 8 * row, 8);
    }
    StartEngine(e, e.start + at + 384, e.size - at - 384);
    s.cbp = 0x1EF;
    r->codedBlockMask = 0xFFFF;
    SetOwnCounts(s.nnzCache, 16);
    SaveCounts(s);
    return IQV264D_OK;
}

uint32_t CabacDecodeIsliceMb(DecObj *ctx, int32_t mbType)
{
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    if (mbType == 25) {
        return CabacDecodePcm(ctx);
    }
    if (mbType == 0) {
        r->mbType = kMbINxN;
    } else {
        r->mbType = kMbI16x16;
        s.i16PredMode = (mbType - 1) & 3;
        s.cbp = (((mbType - 1) >> 2) % 3) << 4 | (mbType >= 13 ? 15 : 0);
    }
    if (ctx->slice.slice_type == 0 && ctx->activePps->constrained_intra_pred_flag) {
        ConstrainedIntraPredMbUpdate(&s);
    }
    if (r->mbType == kMbINxN) {
        CabacGetI4x4PredMode(ctx);
    }
    s.intraChromaPredMode = DecodeChromaPredMode(ctx);
    r->intraChromaPredMode = static_cast<int16_t>(s.intraChromaPredMode);
    if (r->mbType == kMbINxN) {
        DecodeCbpCabac(ctx);
    }
    if (s.cbp != 0 || r->mbType == kMbI16x16) {
        const uint32_t status = CabacDecodeMbQpDelta(ctx, "CabacDecodeIsliceMb : dqp exceeds range [-26,25]!\n");
        if (status != IQV264D_OK) {
            return status;
        }
    }
    CabacResidual(ctx);
    SaveCounts(s);
    IntraMbReconstrut(ctx);
    return IQV264D_OK;
}

// ref_idx_l0 of the partition whose first cell is given; 127 after 32 ones.
int32_t DecodeRef(DecObj *ctx, int cell)
{
    if (ctx->slice.num_ref_idx_l0_active_minus1 == 0) {
        return 0;
    }
    CabacEngine &e = ctx->cabac;
    const MbState &s = ctx->mb;
    int inc = (s.refCache[cell - 1] > 0 ? 1 : 0) + (s.refCache[cell - 16] > 0 ? 2 : 0);
    int32_t ref = 0;
    while (GetCabac(e, &e.states[54 + inc])) {
        ref++;
        inc = inc < 4 ? 4 : 5;
        if (ref >= 32) {
            return 127;
        }
        if (e.overrun) {
            break;
        }
    }
    return ref;
}

int32_t CabacDecodeMvdComponent(DecObj *ctx, int base, int32_t sum)
{
    CabacEngine &e = ctx->cabac;
    if (!GetCabac(e, &e.states[base + (sum > 2 ? 1 : 0) + (sum > 32 ? 1 : 0)])) {
        return 0;
    }
    int32_t mvd = 1;
    int ctxIdx = base + 3;
    while (mvd < 9 && GetCabac(e, &e.states[ctxIdx])) {
        if (mvd < 4) {
            ctxIdx++;
        }
        mvd++;
        if (e.overrun) {
            break;
        }
    }
    if (mvd >= 9) {
        int k = 3;
        while (GetCabacBypass(e)) {
            mvd += 1 << k;
            k++;
            if (k > 24) {
                return -1;
            }
        }
        while (k-- > 0) {
            mvd += GetCabacBypass(e) << k;
        }
    }
    return GetCabacBypassSign(e, -mvd);
}

inline int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// mvd of a partition, its predicted vector, and both into the cells it covers.
void DecodePartitionMv(DecObj *ctx, int cell, int w, int h, int32_t ref, int rule)
{
    MbState &s = ctx->mb;
    auto absOf = [](int16_t v) { return v < 0 ? -static_cast<int32_t>(v) : static_cast<int32_t>(v); };
    const int32_t sumX = absOf(s.mvdCache[cell - 1][0]) + absOf(s.mvdCache[cell - 16][0]);
    const int32_t sumY = absOf(s.mvdCache[cell - 1][1]) + absOf(s.mvdCache[cell - 16][1]);
    const uint32_t mvp = rule == 0 ? Get16x16Mvp(s.refCache, s.mvCache, ref) : GetMvp(s.refCache, s.mvCache, ref, w, cell, rule);
    const int32_t dx = CabacDecodeMvdComponent(ctx, 40, sumX);
    const int32_t dy = CabacDecodeMvdComponent(ctx, 47, sumY);
    const int16_t mvx = AddMvd(MvX(mvp), dx), mvy = AddMvd(MvY(mvp), dy);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int c = cell + x + 16 * y;
            s.mvCache[c][0] = mvx;
            s.mvCache[c][1] = mvy;
            s.mvdCache[c][0] = Sat16(dx);
            s.mvdCache[c][1] = Sat16(dy);
        }
    }
}

void SaveMotion(MbState &s)
{
    // Whole rows through a local record pointer: each 16-bit store could otherwise be taken to
    // change the pointer and the caches, to be read again before the next.
    MbRecord *r = s.cur;
    for (int y = 0; y < 4; y++) {
        std::memcpy(r->mv[4 * y], s.mvCache[24 + 16 * y], sizeof r->mv[0] * 4);
        std::memcpy(r->mvd[4 * y], s.mvdCache[24 + 16 * y], sizeof r->mvd[0] * 4);
    }
    const int8_t refs[4] = {s.refCache[24], s.refCache[26], s.refCache[56], s.refCache[58]};
    std::memcpy(r->refIdx, refs, sizeof refs);
}

uint32_t CabacDecodeMbMv(DecObj *ctx, int32_t pType)
{
    MbState &s = ctx->mb;
    const int32_t count = ctx->slice.num_ref_idx_l0_active_minus1 + 1;
    auto refError = [&](const char *text) {
        const uint32_t code = MbError(ctx, text);
        MbErrorAgain(ctx, code, "CabacDecodeMb : CabacGetP8x8RefMvd failed!\n");
        return code;
    };
    for (int q = 0; q < 4; q++) {
        s.subPartNum[q] = 1;
        s.subPartWidth[q] = MBTYPE_PART_WIDTH_MAP[pType];
        s.subPartHeight[q] = MBTYPE_PART_HEIGHT_MAP[pType];
    }
    if (pType == 0) {
        const int32_t ref = DecodeRef(ctx, 24);
        if (ref >= count) {
            return refError("CabacGetP16x16RefMvd : refIdx error!\n");
        }
        FillRef(s, 24, 4, 4, static_cast<int8_t>(ref));
        DecodePartitionMv(ctx, 24, 4, 4, ref, 0);
    } else if (pType == 1) {
        const int32_t r0 = DecodeRef(ctx, 24);
        if (r0 >= count) {
            return refError("CabacGetP16x8RefMvd : first part ref_idx error!\n");
        }
        FillRef(s, 24, 4, 2, static_cast<int8_t>(r0));
        const int32_t r1 = DecodeRef(ctx, 56);
        if (r1 >= count) {
            return refError("CabacGetP16x8RefMvd : second part ref_idx error!\n");
        }
        FillRef(s, 56, 4, 2, static_cast<int8_t>(r1));
        DecodePartitionMv(ctx, 24, 4, 2, r0, kMvpRule16x8);
        DecodePartitionMv(ctx, 56, 4, 2, r1, kMvpRule16x8);
    } else if (pType == 2) {
        const int32_t r0 = DecodeRef(ctx, 24);
        if (r0 >= count) {
            return refError("CabacGetP8x16RefMvd : first part ref_idx error!\n");
        }
        FillRef(s, 24, 2, 4, static_cast<int8_t>(r0));
        const int32_t r1 = DecodeRef(ctx, 26);
        if (r1 >= count) {
            return refError("CabacGetP8x16RefMvd : second part ref_idx error!\n");
        }
        FillRef(s, 26, 2, 4, static_cast<int8_t>(r1));
        DecodePartitionMv(ctx, 24, 2, 4, r0, kMvpRule8x16);
        DecodePartitionMv(ctx, 26, 2, 4, r1, kMvpRule8x16);
    } else {
        CabacEngine &e = ctx->cabac;
        int subType[4];
        for (int q = 0; q < 4; q++) {
            if (GetCabac(e, &e.states[21])) {
                subType[q] = 0;
            } else if (!GetCabac(e, &e.states[22])) {
                subType[q] = 1;
            } else {
                subType[q] = GetCabac(e, &e.states[23]) ? 2 : 3;
            }
            s.subPartNum[q] = SUBTYPE_PART_NUM_MAP[subType[q]];
            s.subPartWidth[q] = SUBTYPE_PART_WIDTH_MAP[subType[q]];
            s.subPartHeight[q] = SUBTYPE_PART_HEIGHT_MAP[subType[q]];
        }
        int32_t ref[4];
        bool bad = false;
        for (int q = 0; q < 4; q++) {
            const int base = 24 + 2 * (q & 1) + 32 * (q >> 1);
            ref[q] = DecodeRef(ctx, base);
            bad = bad || ref[q] >= count;
            FillRef(s, base, 2, 2, static_cast<int8_t>(ref[q] < count ? ref[q] : 0));
        }
        if (bad) {
            return refError("CabacGetP8x8RefMvd : ref_idx error!\n");
        }
        // Quadrants not yet reached count as unavailable for the top-right neighbours.
        FillRef(s, 24, 4, 4, kRefNotAvailable);
        for (int q = 0; q < 4; q++) {
            const int base = 24 + 2 * (q & 1) + 32 * (q >> 1);
            FillRef(s, base, 2, 2, static_cast<int8_t>(ref[q]));
            const int w = s.subPartWidth[q] / 4, h = s.subPartHeight[q] / 4;
            for (int k = 0; k < s.subPartNum[q]; k++) {
                const int cell = base + (w == 2 ? 0 : (k & 1)) + 16 * (h == 2 ? 0 : (w == 2 ? k : (k >> 1)));
                DecodePartitionMv(ctx, cell, w, h, ref[q], kMvpRuleMedian);
            }
        }
    }
    SaveMotion(s);
    return IQV264D_OK;
}

}  // namespace

uint32_t CabacDecodeMb(DecObj *ctx)
{
    CabacEngine &e = ctx->cabac;
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    if (ctx->slice.slice_type == 2) {
        return CabacDecodeIsliceMb(ctx, CabacDecodeMbTypeIntra(ctx, true));
    }
    const int skipInc = (Available(s.nbA) && s.nbA->mbType != kMbPSkip ? 1 : 0) +
                        (Available(s.nbB) && s.nbB->mbType != kMbPSkip ? 1 : 0);
    if (GetCabac(e, &e.states[11 + skipInc])) {
        r->mbType = kMbPSkip;
        s.cbp = 0;
        r->codedBlockMask = 0;
        SetOwnCounts(s.nnzCache, 0);
        SaveCounts(s);
        const uint32_t mv = PSkipMv(s);
        FillRef(s, 24, 4, 4, 0);
        for (int c = 24; c < 80; c++) {
            s.mvCache[c][0] = MvX(mv);
            s.mvCache[c][1] = MvY(mv);
            s.mvdCache[c][0] = 0;
            s.mvdCache[c][1] = 0;
        }
        SaveMotion(s);
        McSkip(ctx);
        return IQV264D_OK;
    }
    if (GetCabac(e, &e.states[14])) {
        const uint32_t status = CabacDecodeIsliceMb(ctx, CabacDecodeMbTypeIntra(ctx, false));
        std::memset(r->refIdx, -1, sizeof r->refIdx);
        return status;
    }
    int32_t pType = 0;
    if (!GetCabac(e, &e.states[15])) {
        pType = GetCabac(e, &e.states[16]) ? 3 : 0;
    } else {
        pType = GetCabac(e, &e.states[17]) ? 1 : 2;
    }
    r->mbType = MBTYPE_MB_MODE_MAP[pType];
    uint32_t status = CabacDecodeMbMv(ctx, pType);
    if (status != IQV264D_OK) {
        return status;
    }
    DecodeCbpCabac(ctx);
    bool all8x8 = true;
    for (int q = 0; q < 4; q++) {
        all8x8 = all8x8 && s.subPartNum[q] == 1;
    }
    if (all8x8 && (s.cbp & 15) != 0 && ctx->activePps->transform_8x8_mode_flag) {
        r->transform8x8 = DecodeTransformFlag(ctx);
    }
    if (s.cbp != 0) {
        status = CabacDecodeMbQpDelta(ctx, "CabacDecodeMb : dqp exceeds range [-26,25]!\n");
        if (status != IQV264D_OK) {
            return status;
        }
    }
    UseInterSentinel(s);
    CabacResidual(ctx);
    SaveCounts(s);
    return InterMbReconstruct(ctx);
}

}  // namespace h264d
