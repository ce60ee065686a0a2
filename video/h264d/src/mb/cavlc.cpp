// CAVLC macroblock layer: mb_type, prediction data, coded block pattern, QP change and the
// residual blocks of I and P macroblocks, read with the standard's variable-length codes and
// dequantised as they are placed.
#include <cstring>

#include "mb/h264d_mb_decode.h"

namespace h264d {

namespace {

// Table 9-5: coeff_token lengths and codes by nC class, index 4 x TotalCoeff + TrailingOnes.
constexpr uint8_t kCoeffTokenLen[3][68] = {
    {1, 0, 0, 0, 6, 2, 0, 0, 8, 6, 3, 0, 9, 8, 7, 5, 10, 9, 8, 6, 11, 10, 9, 7, 13, 11, 10, 8, 13, 13, 11, 9, 13, 13, 13, 10, 14, 14, 13, 11, 14, 14, 14, 13, 15, 15, 14, 14, 15, 15, 15, 14, 16, 15, 15, 15, 16, 16, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16},
    {2, 0, 0, 0, 6, 2, 0, 0, 6, 5, 3, 0, 7, 6, 6, 4, 8, 6, 6, 4, 8, 7, 7, 5, 9, 8, 8, 6, 11, 9, 9, 6, 11, 11, 11, 7, 12, 11, 11, 9, 12, 12, 12, 11, 12, 12, 12, 11, 13, 13, 13, 12, 13, 13, 13, 13, 13, 14, 13, 13, 14, 14, 14, 13, 14, 14, 14, 14},
    {4, 0, 0, 0, 6, 4, 0, 0, 6, 5, 4, 0, 6, 5, 5, 4, 7, 5, 5, 4, 7, 5, 5, 4, 7, 6, 6, 4, 7, 6, 6, 4, 8, 7, 7, 5, 8, 8, 7, 6, 9, 8, 8, 7, 9, 9, 8, 8, 9, 9, 9, 8, 10, 9, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};
constexpr uint8_t kCoeffTokenBits[3][68] = {
    {1, 0, 0, 0, 5, 1, 0, 0, 7, 4, 1, 0, 7, 6, 5, 3, 7, 6, 5, 3, 7, 6, 5, 4, 15, 6, 5, 4, 11, 14, 5, 4, 8, 10, 13, 4, 15, 14, 9, 4, 11, 10, 13, 12, 15, 14, 9, 12, 11, 10, 13, 8, 15, 1, 9, 12, 11, 14, 13, 8, 7, 10, 9, 12, 4, 6, 5, 8},
    {3, 0, 0, 0, 11, 2, 0, 0, 7, 7, 3, 0, 7, 10, 9, 5, 7, 6, 5, 4, 4, 6, 5, 6, 7, 6, 5, 8, 15, 6, 5, 4, 11, 14, 13, 4, 15, 10, 9, 4, 11, 14, 13, 12, 8, 10, 9, 8, 15, 14, 13, 12, 11, 10, 9, 12, 7, 11, 6, 8, 9, 8, 10, 1, 7, 6, 5, 4},
    {15, 0, 0, 0, 15, 14, 0, 0, 11, 15, 13, 0, 8, 12, 14, 12, 15, 10, 11, 11, 11, 8, 9, 10, 9, 14, 13, 9, 8, 10, 9, 8, 15, 14, 13, 13, 11, 14, 10, 12, 15, 10, 13, 12, 11, 14, 9, 12, 8, 10, 13, 8, 13, 7, 9, 12, 9, 12, 11, 10, 5, 8, 7, 6, 1, 4, 3, 2},
};
constexpr uint8_t kChromaDcCoeffTokenLen[20] = {2, 0, 0, 0, 6, 1, 0, 0, 6, 6, 3, 0, 6, 7, 7, 6, 6, 8, 8, 7};
constexpr uint8_t kChromaDcCoeffTokenBits[20] = {1, 0, 0, 0, 7, 1, 0, 0, 4, 6, 1, 0, 3, 3, 2, 5, 2, 3, 2, 0};
// Tables 9-7 and 9-8: total_zeros by TotalCoeff 1..15.
constexpr uint8_t kTotalZerosLen[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},
    {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},
    {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},
    {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},
    {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},
    {4, 4, 2, 1, 3},
    {3, 3, 1, 2},
    {2, 2, 1},
    {1, 1},
};
constexpr uint8_t kTotalZerosBits[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1},
    {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},
    {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},
    {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},
    {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1},
    {0, 1, 1},
    {0, 1},
};
// Table 9-9 (a): chroma DC total_zeros by TotalCoeff 1..3.
constexpr uint8_t kChromaDcTotalZerosLen[3][4] = {
    {1, 2, 3, 3},
    {1, 2, 2},
    {1, 1},
};
constexpr uint8_t kChromaDcTotalZerosBits[3][4] = {
    {1, 1, 1, 0},
    {1, 1, 0},
    {1, 0},
};
// Table 9-10: run_before by zerosLeft 1..6 and above 6.
constexpr uint8_t kRunBeforeLen[7][15] = {
    {1, 1},
    {1, 2, 2},
    {2, 2, 2, 2},
    {2, 2, 2, 3, 3},
    {2, 2, 3, 3, 3, 3},
    {2, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
constexpr uint8_t kRunBeforeBits[7][15] = {
    {1, 0},
    {1, 1, 0},
    {3, 2, 1, 0},
    {3, 2, 1, 1, 0},
    {3, 2, 3, 2, 1, 0},
    {3, 0, 1, 3, 2, 5, 4},
    {7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// Coded block pattern by code number (Table 9-4, 4:2:0): intra then inter.
constexpr uint8_t kCbpMap[48][2] = {
    {47, 0},  {31, 16}, {15, 1},  {0, 2},   {23, 4},  {27, 8},  {29, 32}, {30, 3},  {7, 5},   {11, 10}, {13, 12}, {14, 15},
    {39, 47}, {43, 7},  {45, 11}, {46, 13}, {16, 14}, {3, 6},   {5, 9},   {10, 31}, {12, 35}, {19, 37}, {21, 42}, {26, 44},
    {28, 33}, {35, 34}, {37, 36}, {42, 40}, {44, 39}, {1, 43},  {2, 45},  {4, 46},  {8, 17},  {17, 18}, {18, 20}, {20, 24},
    {24, 19}, {6, 21},  {9, 26},  {22, 28}, {25, 23}, {32, 27}, {33, 29}, {34, 30}, {36, 22}, {40, 25}, {38, 38}, {41, 41}};

// A code table read from a fixed-width peek: every value of the peek maps to the code it
// starts with (length 0: no code).
struct VlcEntry {
    uint8_t length;
    uint8_t first;
    uint8_t second;
};

template <int Bits>
struct VlcTable {
    VlcEntry e[1 << Bits];
    constexpr void Add(int length, int code, int first, int second)
    {
        if (length == 0) {
            return;
        }
        if (length > Bits) {
            throw "a code longer than the table's peek";
        }
        const int shift = Bits - length;
        for (int s = 0; s < (1 << shift); s++) {
            e[(code << shift) | s] = VlcEntry{static_cast<uint8_t>(length), static_cast<uint8_t>(first),
                                              static_cast<uint8_t>(second)};
        }
    }
};

// A table of long codes that begin with leading zeros: looked up by the count of leading zeros
// and the four bits after the first one, so that it stays small enough to keep in cache (a
// flat 16-bit table is 192 KiB, read at random). Every code has at most four bits after its
// first one (a longer one stops the build).
template <int Bits>
struct PrefixVlcTable {
    VlcEntry e[Bits + 1][16];
    constexpr void Add(int length, int code, int first, int second)
    {
        if (length == 0 || length > Bits) {
            return;
        }
        int width = 0;
        for (int c = code; c > 0; c >>= 1) {
            width++;
        }
        const int zeros = length - width, rest = width - 1;
        if (width == 0 || rest > 4) {
            throw "a code of more than four bits after its first one";
        }
        const int base = (code & ((1 << rest) - 1)) << (4 - rest);
        for (int s = 0; s < (1 << (4 - rest)); s++) {
            e[zeros][base | s] = VlcEntry{static_cast<uint8_t>(length), static_cast<uint8_t>(first),
                                          static_cast<uint8_t>(second)};
        }
    }
};

struct CavlcTables {
    // coeff_token for nC 0-1, 2-3 and 4-7, all read the same way, so that the class is chosen
    // by an index and not by a branch that neighbouring blocks keep turning the other way.
    PrefixVlcTable<16> token[3];
    VlcTable<8> tokenChromaDc;
    // total_zeros: nine bits with one coefficient, at most six with more. Flat tables of nine
    // bits for every count would be 23 KiB, most of the first-level data cache, looked up at
    // random once per block.
    VlcTable<9> totalZeros1;
    VlcTable<6> totalZeros[14];  // TotalCoeff 2..15
    VlcTable<3> totalZerosChromaDc[3];
    VlcTable<3> runBefore[6];
    PrefixVlcTable<11> runBefore7;
    // Two run_before codes at once while at most six zeros are left: by zerosLeft and the next
    // six bits, the first run, the second (read with the zeros the first leaves; 0 when it
    // leaves none) and their lengths together. Each code is at most three bits.
    VlcTable<6> runPairs[6];
    // The trailing ones' levels by their count and sign bits, the first read first.
    int8_t trailingOnes[4][8][4];
};

// Built while compiling: the decoder allocates nothing outside its caller's callbacks.
constexpr CavlcTables BuildTables()
{
    CavlcTables t{};
    for (int i = 0; i < 68; i++) {
        for (int k = 0; k < 3; k++) {
            t.token[k].Add(kCoeffTokenLen[k][i], kCoeffTokenBits[k][i], i >> 2, i & 3);
        }
    }
    for (int i = 0; i < 20; i++) {
        t.tokenChromaDc.Add(kChromaDcCoeffTokenLen[i], kChromaDcCoeffTokenBits[i], i >> 2, i & 3);
    }
    for (int z = 0; z < 16; z++) {
        t.totalZeros1.Add(kTotalZerosLen[0][z], kTotalZerosBits[0][z], z, 0);
    }
    for (int tc = 1; tc < 15; tc++) {
        for (int z = 0; z < 16; z++) {
            t.totalZeros[tc - 1].Add(kTotalZerosLen[tc][z], kTotalZerosBits[tc][z], z, 0);
        }
    }
    for (int tc = 0; tc < 3; tc++) {
        for (int z = 0; z < 4; z++) {
            t.totalZerosChromaDc[tc].Add(kChromaDcTotalZerosLen[tc][z], kChromaDcTotalZerosBits[tc][z], z, 0);
        }
    }
    for (int zl = 0; zl < 6; zl++) {
        for (int r = 0; r < 15; r++) {
            t.runBefore[zl].Add(kRunBeforeLen[zl][r], kRunBeforeBits[zl][r], r, 0);
        }
    }
    for (int r = 0; r < 15; r++) {
        t.runBefore7.Add(kRunBeforeLen[6][r], kRunBeforeBits[6][r], r, 0);
    }
    for (int zl = 1; zl <= 6; zl++) {
        for (int bits = 0; bits < 64; bits++) {
            const VlcEntry a = t.runBefore[zl - 1].e[bits >> 3];
            VlcEntry b{0, 0, 0};
            if (zl - a.first > 0) {
                b = t.runBefore[zl - a.first - 1].e[((bits << a.length) & 63) >> 3];
            }
            t.runPairs[zl - 1].e[bits] = VlcEntry{static_cast<uint8_t>(a.length + b.length), a.first, b.first};
        }
    }
    for (int n = 0; n < 4; n++) {
        for (int signs = 0; signs < 8; signs++) {
            for (int k = 0; k < 4; k++) {
                t.trailingOnes[n][signs][k] = static_cast<int8_t>(k < n && ((signs >> (n - 1 - k)) & 1) ? -1 : 1);
            }
        }
    }
    return t;
}

constexpr CavlcTables kCavlcTables = BuildTables();

inline const CavlcTables &Tables()
{
    return kCavlcTables;
}

// A longer level_prefix gives a level beyond what 8-bit samples can carry.
constexpr int32_t kMaxLevelPrefix = 20;

// Bits of level_suffix after a level_prefix, with the block's current suffixLength.
inline int32_t LevelSuffixSize(int32_t prefix, int32_t suffixLength)
{
    if (prefix == 14 && suffixLength == 0) {
        return 4;
    }
    return prefix >= 15 ? prefix - 3 : suffixLength;
}

// The two readers a residual block is read with. RecordReader goes through the RBSP reader
// record, refilling as it runs short; WordReader, for a block that lies well inside the RBSP,
// reads its fields from a 64-bit big-endian window held in a register and loaded again at the
// bit position when a field could run past it, so that the block needs no bounds checks and
// keeps its position in registers. Both give the same values and consume the same bits.
struct RecordReader {
    Bitstream *bs;
    uint32_t Show(int32_t n)
    {
        uint32_t v = 0;
        BsShowBits(bs, n, &v);
        return v;
    }
    bool Skip(int32_t n) { return bitread::Consume(bs, n) == IQV264D_OK; }
    bool Read(int32_t n, uint32_t *v) { return BsReadNbits(bs, n, v) == IQV264D_OK; }
    // level_prefix (leading zeros) and level_suffix; false for a prefix beyond 20, one of 32
    // zeros or more, or bits past the end.
    bool Level(int32_t suffixLength, int32_t *prefix, uint32_t *suffix)
    {
        // The cache holds zeros below its valid bits: a set bit in it ends a prefix, and only
        // a cache of zeros needs refilling first.
        uint32_t peek = bs->uiCache;
        if (peek == 0) {
            BsShowBits(bs, 32, &peek);
        }
        if (peek == 0) {
            return false;
        }
        *prefix = __builtin_clz(peek);
        if (!Skip(*prefix + 1) || *prefix > kMaxLevelPrefix) {
            return false;
        }
        const int32_t size = LevelSuffixSize(*prefix, suffixLength);
        *suffix = 0;
        return size == 0 || Read(size, suffix);
    }
};

// The most bits one residual block can take (coeff_token 16, signs 3, 16 levels of at most
// 21 + 17, total_zeros 9, 15 runs of at most 11) is below this many bytes less the 8 of a load.
constexpr int32_t kWordReaderBytes = 128;

struct WordReader {
    const uint8_t *data;
    int32_t pos;      // bits from the start of the RBSP
    uint64_t window;  // the bits from pos on, the first at the top; zeros below the valid ones
    int32_t left;     // valid bits in the window

    WordReader(const uint8_t *d, int32_t p) : data(d), pos(p) { Load(); }
    // The window is loaded again only when a field could run past its valid bits, so that
    // most fields are read with a shift and no load on the way from one field to the next.
    void Load()
    {
        uint64_t w = 0;
        std::memcpy(&w, data + (pos >> 3), sizeof w);
        window = __builtin_bswap64(w) << (pos & 7);
        left = 64 - (pos & 7);
    }
    void Need(int32_t n)
    {
        if (left < n) {
            Load();
        }
    }
    uint32_t Show(int32_t n)
    {
        Need(n);
        return static_cast<uint32_t>(window >> (64 - n));
    }
    bool Skip(int32_t n)
    {
        window <<= n;
        left -= n;
        pos += n;
        return true;
    }
    bool Read(int32_t n, uint32_t *v)
    {
        *v = Show(n);
        return Skip(n);
    }
    // The prefix and suffix from one window: at most 21 + 17 bits.
    bool Level(int32_t suffixLength, int32_t *prefix, uint32_t *suffix)
    {
        // The common level, a prefix of under 14 zeros and at most 6 suffix bits, lies in the
        // next 21 bits: the window is loaded again for it only when it holds fewer.
        Need(21);
        uint64_t w = window;
        uint32_t top = static_cast<uint32_t>(w >> 32);
        int32_t zeros = top == 0 ? 32 : __builtin_clz(top);
        if (zeros < 14) [[likely]] {
            *prefix = zeros;
            // The suffix is suffixLength bits; shifted in two steps, so that a length of 0
            // gives 0 without a shift by 64.
            *suffix = static_cast<uint32_t>(((w << (zeros + 1)) >> 1) >> (63 - suffixLength));
            Skip(zeros + 1 + suffixLength);
            return true;
        }
        Need(38);
        w = window;
        top = static_cast<uint32_t>(w >> 32);
        if (top == 0) {
            return false;
        }
        *prefix = __builtin_clz(top);
        if (*prefix > kMaxLevelPrefix) {
            Skip(*prefix + 1);
            return false;
        }
        const int32_t size = LevelSuffixSize(*prefix, suffixLength);
        *suffix = size == 0 ? 0u : static_cast<uint32_t>((w << (*prefix + 1)) >> (64 - size));
        Skip(*prefix + 1 + size);
        return true;
    }
};

template <typename Reader, int Bits>
[[gnu::always_inline]] inline bool ReadVlc(Reader &rd, const PrefixVlcTable<Bits> &table, VlcEntry *out)
{
    const uint32_t peek = rd.Show(Bits);
    if (peek == 0) {
        return false;
    }
    const int zeros = __builtin_clz(peek) - (32 - Bits);
    const uint32_t after = ((peek << (zeros + 1)) >> (Bits - 4)) & 15;
    const VlcEntry &e = table.e[zeros][after];
    if (e.length == 0) {
        return false;
    }
    *out = e;
    return rd.Skip(e.length);
}

template <typename Reader, int Bits>
[[gnu::always_inline]] inline bool ReadVlc(Reader &rd, const VlcTable<Bits> &table, VlcEntry *out)
{
    const VlcEntry &e = table.e[rd.Show(Bits)];
    if (e.length == 0) {
        return false;
    }
    *out = e;
    return rd.Skip(e.length);
}

inline int32_t NcOf(const MbState &s, int cell)
{
    const int32_t sum = s.nnzCache[cell - 1] + s.nnzCache[cell - 16];
    return sum < 128 ? (sum + 1) >> 1 : sum & 127;
}

// Raster cell of luma block i (decoding order) inside the record's 4x4 arrays.
inline int RasterOfBlock(int i)
{
    const int x = (i & 1) + 2 * ((i >> 2) & 1), y = ((i >> 1) & 1) + 2 * (i >> 3);
    return 4 * y + x;
}

// (g + 52) mod 52 for every value the standard allows, then clamped; a damaged stream's
// value is worked on in 64 bits.
int32_t WrapQp(int64_t g)
{
    g = g + 52 - 52 * (((g + 52) * 79) >> 12);
    return g < 0 ? 0 : (g > 51 ? 51 : static_cast<int32_t>(g));
}

uint32_t ReadQpDelta(DecObj *ctx)
{
    const int32_t delta = SeV(ctx->bitstream);
    if (delta != 0) {
        SetMbQp(ctx, WrapQp(int64_t{ctx->mb.predQp} + delta));
    }
    return IQV264D_OK;
}

void FillMv(MbState &s, int cell, int w, int h, int16_t mvx, int16_t mvy)
{
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            s.mvCache[cell + x + 16 * y][0] = mvx;
            s.mvCache[cell + x + 16 * y][1] = mvy;
        }
    }
}

// The vectors and references of the macroblock's cache into its record.
void SaveMotion(MbState &s)
{
    // Whole rows through a local record pointer: each byte store could otherwise be taken to
    // change the pointer and the caches, to be read again before the next.
    MbRecord *r = s.cur;
    for (int y = 0; y < 4; y++) {
        std::memcpy(r->mv[4 * y], s.mvCache[24 + 16 * y], sizeof r->mv[0] * 4);
    }
    const int8_t refs[4] = {s.refCache[24], s.refCache[26], s.refCache[56], s.refCache[58]};
    std::memcpy(r->refIdx, refs, sizeof refs);
}

uint32_t ReadRef(DecObj *ctx, uint32_t *ref)
{
    const uint32_t max = static_cast<uint32_t>(ctx->slice.num_ref_idx_l0_active_minus1);
    *ref = 0;
    if (max == 0) {
        return IQV264D_OK;
    }
    TeV(ctx->bitstream, ref, max);
    return IQV264D_OK;
}

uint32_t GetP16x16RefMvd(DecObj *ctx)
{
    MbState &s = ctx->mb;
    uint32_t ref = 0;
    ReadRef(ctx, &ref);
    if (ref > static_cast<uint32_t>(ctx->slice.num_ref_idx_l0_active_minus1)) {
        return MbError(ctx, "GetP16x16RefMvd : ref_idx exceeds max_ref_idx!\n");
    }
    const uint32_t mvp = Get16x16Mvp(s.refCache, s.mvCache, static_cast<int32_t>(ref));
    const int32_t dx = SeV(ctx->bitstream), dy = SeV(ctx->bitstream);
    FillRef(s, 24, 4, 4, static_cast<int8_t>(ref));
    FillMv(s, 24, 4, 4, AddMvd(MvX(mvp), dx), AddMvd(MvY(mvp), dy));
    SaveMotion(s);
    return IQV264D_OK;
}

uint32_t GetP16x8RefMvd(DecObj *ctx)
{
    MbState &s = ctx->mb;
    uint32_t ref[2] = {0, 0};
    const uint32_t max = static_cast<uint32_t>(ctx->slice.num_ref_idx_l0_active_minus1);
    ReadRef(ctx, &ref[0]);
    if (ref[0] > max) {
        return MbError(ctx, "GetP16x8RefMvd : first part ref_idx error!\n");
    }
    ReadRef(ctx, &ref[1]);
    if (ref[1] > max) {
        return MbError(ctx, "GetP16x8RefMvd : second part ref_idx error!\n");
    }
    for (int part = 0; part < 2; part++) {
        const int cell = 24 + 32 * part;
        const uint32_t mvp = GetMvp(s.refCache, s.mvCache, static_cast<int32_t>(ref[part]), 4, cell, kMvpRule16x8);
        const int32_t dx = SeV(ctx->bitstream), dy = SeV(ctx->bitstream);
        FillRef(s, cell, 4, 2, static_cast<int8_t>(ref[part]));
        FillMv(s, cell, 4, 2, AddMvd(MvX(mvp), dx), AddMvd(MvY(mvp), dy));
    }
    SaveMotion(s);
    return IQV264D_OK;
}

uint32_t GetP8x16RefMvd(DecObj *ctx)
{
    MbState &s = ctx->mb;
    uint32_t ref[2] = {0, 0};
    const uint32_t max = static_cast<uint32_t>(ctx->slice.num_ref_idx_l0_active_minus1);
    ReadRef(ctx, &ref[0]);
    if (ref[0] > max) {
        return MbError(ctx, "GetP8x16RefMvd : first part ref_idx error!\n");
    }
    ReadRef(ctx, &ref[1]);
    if (ref[1] > max) {
        return MbError(ctx, "GetP8x16RefMvd : second part ref_idx error!\n");
    }
    // The right half's top-right neighbour is the macroblock above and to the right; its own
    // cells must not look decoded before they are.
    FillRef(s, 26, 2, 4, kRefNotAvailable);
    for (int part = 0; part < 2; part++) {
        const int cell = 24 + 2 * part;
        const uint32_t mvp = GetMvp(s.refCache, s.mvCache, static_cast<int32_t>(ref[part]), 2, cell, kMvpRule8x16);
        const int32_t dx = SeV(ctx->bitstream), dy = SeV(ctx->bitstream);
        FillRef(s, cell, 2, 4, static_cast<int8_t>(ref[part]));
        FillMv(s, cell, 2, 4, AddMvd(MvX(mvp), dx), AddMvd(MvY(mvp), dy));
    }
    SaveMotion(s);
    return IQV264D_OK;
}

uint32_t CavlcGetP8x8RefMvd(DecObj *ctx, bool ref0)
{
    MbState &s = ctx->mb;
    Bitstream *bs = ctx->bitstream;
    uint32_t subType[4];
    for (uint32_t &t : subType) {
        UeV(bs, &t);
        if (t > 3) {
            return MbError(ctx, "CavlcGetP8x8RefMvd : sub_mb_type error!\n");
        }
    }
    for (int q = 0; q < 4; q++) {
        s.subPartNum[q] = SUBTYPE_PART_NUM_MAP[subType[q]];
        s.subPartWidth[q] = SUBTYPE_PART_WIDTH_MAP[subType[q]];
        s.subPartHeight[q] = SUBTYPE_PART_HEIGHT_MAP[subType[q]];
    }
    uint32_t ref[4] = {0, 0, 0, 0};
    if (!ref0) {
        for (uint32_t &r : ref) {
            ReadRef(ctx, &r);
        }
    }
    for (uint32_t r : ref) {
        if (r > static_cast<uint32_t>(ctx->slice.num_ref_idx_l0_active_minus1)) {
            return MbError(ctx, "CavlcGetP8x8RefMvd : ref_idx error!\n");
        }
    }
    // Quadrants not yet reached count as unavailable for the top-right neighbours.
    FillRef(s, 24, 4, 4, kRefNotAvailable);
    for (int q = 0; q < 4; q++) {
        const int base = 24 + 2 * (q & 1) + 32 * (q >> 1);
        FillRef(s, base, 2, 2, static_cast<int8_t>(ref[q]));
        const int w = s.subPartWidth[q] / 4, h = s.subPartHeight[q] / 4;
        for (int k = 0; k < s.subPartNum[q]; k++) {
            const int cell = base + (w == 2 ? 0 : (k & 1)) + 16 * (h == 2 ? 0 : (w == 2 ? k : (k >> 1)));
            const int32_t dx = SeV(bs), dy = SeV(bs);
            const uint32_t mvp = GetMvp(s.refCache, s.mvCache, static_cast<int32_t>(ref[q]), w, cell, kMvpRuleMedian);
            FillMv(s, cell, w, h, AddMvd(MvX(mvp), dx), AddMvd(MvY(mvp), dy));
        }
    }
    SaveMotion(s);
    return IQV264D_OK;
}

uint32_t CavlcGetI4x4PredMode(DecObj *ctx, Bitstream *bs)
{
    MbState &s = ctx->mb;
    uint32_t bit = 0;
    if (ctx->activePps->transform_8x8_mode_flag) {
        if (BsRead1Bits(bs, &bit) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
        s.cur->transform8x8 = static_cast<int32_t>(bit);
    }
    const bool t8 = s.cur->transform8x8 != 0;
    for (int i = 0; i < (t8 ? 4 : 16); i++) {
        const int cell = t8 ? 24 + 2 * (i & 1) + 32 * (i >> 1) : BLOCK_4X4_SCAN[i];
        int32_t pred = s.ipredCache[cell - 1] < s.ipredCache[cell - 16] ? s.ipredCache[cell - 1] : s.ipredCache[cell - 16];
        if (pred < 0) {
            pred = 2;
        }
        // The flag and the three bits that may follow it from one look at the cache.
        uint32_t peek = 0;
        BsShowBits(bs, 4, &peek);
        // Chosen, not branched on: the flag is as likely set as not.
        const bool usePred = (peek & 8) != 0;
        const int32_t rem = static_cast<int32_t>(peek & 7);
        // By a mask: the compiler made a branch of the choice, taken as often as not.
        const int32_t use = -static_cast<int32_t>(usePred);
        const int32_t mode = (pred & use) | ((rem + (rem >= pred ? 1 : 0)) & ~use);
        if (bitread::Consume(bs, 4 - 3 * static_cast<int32_t>(usePred)) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
        s.ipredCache[cell] = static_cast<int8_t>(mode);
        if (t8) {
            s.ipredCache[cell + 1] = static_cast<int8_t>(mode);
            s.ipredCache[cell + 16] = static_cast<int8_t>(mode);
            s.ipredCache[cell + 17] = static_cast<int8_t>(mode);
        }
    }
    return IQV264D_OK;
}

}  // namespace

// The count cache of the macroblock into its record.
void SaveCounts(MbState &s)
{
    // Row moves: byte stores through the record could be the cache as far as the compiler
    // knows, which would reload the record's address after each one.
    MbRecord *r = s.cur;
    for (int y = 0; y < 4; y++) {
        std::memcpy(r->nnz + 4 * y, s.nnzCache + 24 + 16 * y, 4);
    }
    // The chroma cells lie in pairs (BLOCK_4X4_SCAN_EX from 16 on): Cb at 20 and 36, Cr at 68
    // and 84.
    std::memcpy(r->nnzChroma + 0, s.nnzCache + 20, 2);
    std::memcpy(r->nnzChroma + 2, s.nnzCache + 36, 2);
    std::memcpy(r->nnzChroma + 4, s.nnzCache + 68, 2);
    std::memcpy(r->nnzChroma + 6, s.nnzCache + 84, 2);
}


namespace {

// coeff_token, the trailing ones, the levels (highest frequency first) and total_zeros of one
// block. With the reader record, the levels are built in an array of the caller's own: a store
// through other int32_t pointers could be the record's counters as far as the compiler knows,
// which would reload and store them after every level. The word reader keeps its position in
// a local and writes where it is told. A block without coefficients gives OK with a count of 0.
template <typename Reader>
[[gnu::always_inline]] inline uint32_t ReadLevels(Reader &bs, int32_t *levels, int32_t *count, int32_t *zeros,
                                                  int32_t nC, int32_t maxCount)
{
    const CavlcTables &t = Tables();
    VlcEntry e{};
    int32_t total = 0, trailing = 0;
    bool ok = true;
    if (static_cast<uint32_t>(nC) < 8) {
        ok = ReadVlc(bs, t.token[nC < 2 ? 0 : (nC < 4 ? 1 : 2)], &e);
    } else if (nC == -1) {
        ok = ReadVlc(bs, t.tokenChromaDc, &e);
    } else {
        uint32_t code = 0;
        ok = bs.Read(6, &code);
        e.first = static_cast<uint8_t>(code == 3 ? 0 : (code >> 2) + 1);
        e.second = static_cast<uint8_t>(code == 3 ? 0 : code & 3);
    }
    if (!ok) {
        return IQV264D_ERR_SYNTAX;
    }
    total = e.first;
    trailing = e.second;
    *count = total;
    if (total == 0) {
        return IQV264D_OK;
    }
    if (trailing > total || total > maxCount) {
        return IQV264D_ERR_SYNTAX;
    }
    {
        // All three places from a table, whatever the count (none: the levels read next
        // overwrite them), and the sign bits from a look at the next three: a loop of one to
        // three steps, or a test for none, was mispredicted as often as the count changed.
        const uint32_t signs = bs.Show(3) >> (3 - trailing);
        bs.Skip(trailing);
        const int8_t *ones = t.trailingOnes[trailing][signs];
        levels[0] = ones[0];
        levels[1] = ones[1];
        levels[2] = ones[2];
    }
    int32_t suffixLength = (total > 10) & (trailing < 3);
    // The first level after fewer than three trailing ones cannot be +-1: its code starts at 2.
    int32_t bump = trailing < 3 ? 2 : 0;
    for (int32_t i = trailing; i < total; i++) {
        int32_t prefix = 0;
        uint32_t suffix = 0;
        if (!bs.Level(suffixLength, &prefix, &suffix)) {
            return IQV264D_ERR_SYNTAX;
        }
        int32_t levelCode = ((prefix < 15 ? prefix : 15) << suffixLength) + static_cast<int32_t>(suffix);
        if (prefix >= 15) [[unlikely]] {
            if (suffixLength == 0) {
                levelCode += 15;
            }
            if (prefix >= 16) {
                levelCode += (1 << (prefix - 3)) - 4096;
            }
        }
        levelCode += bump;
        bump = 0;
        // Even codes are positive levels, odd ones negative, of magnitude (code + 2) / 2: the
        // sign is applied without a branch, as it is as likely one way as the other.
        const int32_t magnitude = (levelCode + 2) >> 1;
        const int32_t negative = -(levelCode & 1);
        levels[i] = (magnitude ^ negative) - negative;
        suffixLength += suffixLength == 0 ? 1 : 0;
        suffixLength += magnitude > (3 << (suffixLength - 1)) && suffixLength < 6 ? 1 : 0;
    }
    int32_t zerosLeft = 0;
    if (total < maxCount) {
        if (nC == -1) {
            ok = ReadVlc(bs, t.totalZerosChromaDc[total - 1], &e);
        } else {
            ok = total == 1 ? ReadVlc(bs, t.totalZeros1, &e) : ReadVlc(bs, t.totalZeros[total - 2], &e);
        }
        if (!ok) {
            return IQV264D_ERR_SYNTAX;
        }
        zerosLeft = e.first;
    }
    *zeros = zerosLeft;
    return IQV264D_OK;
}

// One block into arrays: its levels and, for each, the zeros below it before the next.
template <typename Reader>
[[gnu::always_inline]] inline uint32_t ReadResidualBlock(Reader &bs, int32_t *levels, int32_t *runs, int32_t *count,
                                                         int32_t nC, int32_t maxCount)
{
    const CavlcTables &t = Tables();
    VlcEntry e{};
    int32_t zerosLeft = 0;
    const uint32_t code = ReadLevels(bs, levels, count, &zerosLeft, nC, maxCount);
    const int32_t total = *count;
    if (code != IQV264D_OK || total == 0) {
        return code;
    }
    // Runs are read while zeros are left; the coefficients after the last zero follow each
    // other, so every run starts as 0 (whole stores, not a loop of the count's length). Each
    // run read waits for the length of the one before: with six zeros or fewer left, two are
    // read by one look-up, and their codes (every bit pattern is one) need no check.
    std::memset(runs, 0, 16 * sizeof *runs);
    int32_t i = 0;
    while (i < total - 1 && zerosLeft > 0) {
        if (zerosLeft <= 6) {
            const bool pair = i + 1 < total - 1;
            const VlcEntry &r = pair ? t.runPairs[zerosLeft - 1].e[bs.Show(6)]
                                     : t.runBefore[zerosLeft - 1].e[bs.Show(3)];
            if (!bs.Skip(r.length)) {
                return IQV264D_ERR_SYNTAX;
            }
            runs[i] = r.first;
            runs[i + 1] = pair ? r.second : 0;
            zerosLeft -= r.first + (pair ? r.second : 0);
            i += pair ? 2 : 1;
            continue;
        }
        if (!ReadVlc(bs, t.runBefore7, &e) || e.first > zerosLeft) {
            return IQV264D_ERR_SYNTAX;
        }
        runs[i++] = e.first;
        zerosLeft -= e.first;
    }
    runs[total - 1] = zerosLeft;
    return IQV264D_OK;
}

// One block read and placed at once: each level goes to its scan position as its run is read,
// with no array of runs and no second pass over the levels. The highest position is known
// once total_zeros is, so one test against `last` covers every level of the block. Runs are
// read as above (two by one look-up while six zeros or fewer are left); when a look-up has
// only one run for the levels left, the second place is the first one again with the same
// value, so that the pair is stored without a branch.
template <typename Reader, typename Place>
[[gnu::always_inline]] inline uint32_t ReadPlacedBlock(Reader &bs, int32_t *count, int32_t nC, int32_t maxCount,
                                                       int32_t first, int32_t last, const Place &place)
{
    const CavlcTables &t = Tables();
    int32_t levels[16];
    int32_t zerosLeft = 0;
    const uint32_t code = ReadLevels(bs, levels, count, &zerosLeft, nC, maxCount);
    const int32_t total = *count;
    if (code != IQV264D_OK || total == 0) {
        return code;
    }
    int32_t pos = first + total + zerosLeft - 1;
    if (pos > last) {
        return IQV264D_ERR_SYNTAX;
    }
    place(pos, levels[0]);
    int32_t i = 1;  // the next level to place
    while (i < total && zerosLeft > 0) {
        if (zerosLeft <= 6) {
            const bool pair = i + 1 < total;
            const VlcEntry &r = pair ? t.runPairs[zerosLeft - 1].e[bs.Show(6)]
                                     : t.runBefore[zerosLeft - 1].e[bs.Show(3)];
            if (!bs.Skip(r.length)) {
                return IQV264D_ERR_SYNTAX;
            }
            pos -= 1 + r.first;
            place(pos, levels[i]);
            const int32_t second = pair ? pos - 1 - r.second : pos;
            place(second, levels[pair ? i + 1 : i]);
            pos = second;
            zerosLeft -= r.first + (pair ? r.second : 0);
            i += pair ? 2 : 1;
            continue;
        }
        VlcEntry e{};
        if (!ReadVlc(bs, t.runBefore7, &e) || e.first > zerosLeft) {
            return IQV264D_ERR_SYNTAX;
        }
        pos -= 1 + e.first;
        place(pos, levels[i++]);
        zerosLeft -= e.first;
    }
    // No zeros left: the remaining levels lie side by side below the last one placed.
    for (; i < total; i++) {
        place(--pos, levels[i]);
    }
    return IQV264D_OK;
}

}  // namespace

uint32_t ResidualBlockCavlc(DecObj *ctx, int32_t *levels, int32_t *runs, int32_t *count, int32_t nC, int32_t maxCount)
{
    Bitstream *bs = ctx->bitstream;
    const int32_t max = maxCount < 16 ? maxCount : 16;
    if (bs->iEndIndex - (bs->iConsumedBits >> 3) >= kWordReaderBytes) {
        // The position is the reader's own: the levels go straight to the caller's arrays.
        WordReader rd(bs->pData, bs->iConsumedBits);
        const uint32_t code = ReadResidualBlock(rd, levels, runs, count, nC, max);
        BsSeekBits(bs, rd.pos);
        return code;
    }
    int32_t lv[16] = {}, rn[16] = {};
    int32_t n = 0;
    RecordReader rd{bs};
    const uint32_t code = ReadResidualBlock(rd, lv, rn, &n, nC, max);
    *count = n;
    if (code == IQV264D_OK && n > 0) {
        // Whole arrays: a fixed-size copy is a few vector moves.
        std::memcpy(levels, lv, sizeof lv);
        std::memcpy(runs, rn, sizeof rn);
    }
    return code;
}

namespace {

// An empty block's coeff_token, by nC class (0-1, 2-3, 4-7, 8 and up, chroma DC): the most
// frequent block of all, taken here from the reader's cache without setting up a block read.
// False (nothing consumed) for any other code or a cache too short to tell.
inline bool SkipEmptyBlock(Bitstream *bs, int32_t nC)
{
    // By nC + 1 (nC is -1 for chroma DC, at most 16 otherwise): looked up, as neighbouring
    // blocks keep changing class.
    static constexpr uint8_t kLength[18] = {2, 1, 1, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    static constexpr uint8_t kCode[18] = {1, 1, 1, 3, 3, 15, 15, 15, 15, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    const int k = nC < 16 ? nC + 1 : 17;
    const int32_t n = kLength[k];
    if (bs->iCacheBits < n || (bs->uiCache >> (32 - n)) != kCode[k]) {
        return false;
    }
    bitread::Consume(bs, n);
    return true;
}

// Where a block's levels go, and the block's shape: the most coefficients it has, its first
// and last scan positions, and whether it is chroma DC (read with its own coeff_token table).
// Each kind is a type of its own, so that its reader is compiled with these as constants: the
// tests of the count, of the class of nC and of the positions fold away. A 4x4 block (luma, or
// AC from position 1): dequantised to its raster place; a DC block: raw, to the first
// coefficient of the 4x4 block of each position; one of the four interleaved parts of an 8x8
// block: dequantised with the 8x8 scales.
template <int32_t MaxCount, int32_t First, int32_t Last, bool ChromaDc = false>
struct BlockShape {
    static constexpr int32_t kMaxCount = MaxCount;
    static constexpr int32_t kFirst = First;
    static constexpr int32_t kLast = Last;
    static constexpr bool kChromaDc = ChromaDc;
};

template <int32_t MaxCount, int32_t First>
struct Place4x4 : BlockShape<MaxCount, First, 15> {
    int16_t *blk;
    const int32_t *scale;
    Place4x4(int16_t *b, const int32_t *sc) : blk(b), scale(sc) {}
    void operator()(int32_t pos, int32_t v) const
    {
        const int p = AC_ZIGZAG_SCAN_4x4[pos];
        blk[Raster4(p)] = Dequant(v, scale[p]);
    }
};
using PlaceLuma4x4 = Place4x4<16, 0>;
using PlaceAc4x4 = Place4x4<15, 1>;

struct PlaceLumaDc : BlockShape<16, 0, 15> {
    int16_t *base;
    const uint16_t *offset;  // by scan position
    PlaceLumaDc(int16_t *b, const uint16_t *o) : base(b), offset(o) {}
    void operator()(int32_t pos, int32_t v) const { base[offset[pos]] = static_cast<int16_t>(v); }
};

// The DC of each 4x4 block of one chroma plane, the blocks 16 coefficients apart.
struct PlaceChromaDc : BlockShape<4, 0, 3, true> {
    int16_t *base;
    explicit PlaceChromaDc(int16_t *b) : base(b) {}
    void operator()(int32_t pos, int32_t v) const { base[16 * pos] = static_cast<int16_t>(v); }
};

struct Place8x8 : BlockShape<16, 0, 15> {
    int16_t *blk;
    const int32_t *scale;
    int32_t part;
    Place8x8(int16_t *b, const int32_t *sc, int32_t pt) : blk(b), scale(sc), part(pt) {}
    void operator()(int32_t pos, int32_t v) const
    {
        const int p = AC_ZIGZAG_SCAN_8x8[4 * pos + part];
        blk[Raster8(p)] = Dequant(v, scale[p]);
    }
};

struct LumaDcOffsets {
    uint16_t v[16];
};

constexpr LumaDcOffsets BuildLumaDcOffsets()
{
    LumaDcOffsets t{};
    for (int k = 0; k < 16; k++) {
        t.v[k] = static_cast<uint16_t>(LumaDcOffset(k));
    }
    return t;
}

constexpr LumaDcOffsets kLumaDcOffsets = BuildLumaDcOffsets();

// One block that is not the empty one read and placed, with the reader its position allows:
// one body per kind of place, not one per call site.
template <typename Place>
[[gnu::noinline]] uint32_t ReadPlaced(Bitstream *bs, int32_t *count, int32_t nC, const Place &place)
{
    const int32_t n = Place::kChromaDc ? -1 : nC;
    if (bs->iEndIndex - (bs->iConsumedBits >> 3) >= kWordReaderBytes) {
        WordReader rd(bs->pData, bs->iConsumedBits);
        const uint32_t code = ReadPlacedBlock(rd, count, n, Place::kMaxCount, Place::kFirst, Place::kLast, place);
        BsSeekBits(bs, rd.pos);
        return code;
    }
    RecordReader rd{bs};
    return ReadPlacedBlock(rd, count, n, Place::kMaxCount, Place::kFirst, Place::kLast, place);
}

}  // namespace

uint32_t CavlcResidual(DecObj *ctx)
{
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    int16_t *coef = s.coeff;
    SetOwnCounts(s.nnzCache, 0);
    r->codedBlockMask = 0;
    if (s.cbp == 0 && r->mbType != kMbI16x16) {
        return IQV264D_OK;  // nothing coded: no block is added
    }
    ClearCoefficients(ctx);
    uint32_t mask = 0;
    const bool intra = IsIntraMb(r->mbType);
    const int tableY = intra ? 0 : 3;
    const auto &dq = ctx->dequant;
    int32_t count = 0;
    const int32_t qp = s.qp;
    // The block's scales in a local: the count stored after each block is a byte store, which
    // as far as the compiler knows could change the tables' pointers.
    const int32_t *const scaleY = dq.level4x4Table[tableY][qp];
    Bitstream *const bs = ctx->bitstream;
    // The empty block from the cache; any other read and placed from scan position `first`
    // to at most `last`.
    auto read = [&](int32_t nC, const auto &place) -> uint32_t {
        if (SkipEmptyBlock(bs, nC)) {
            count = 0;
            return IQV264D_OK;
        }
        return ReadPlaced(bs, &count, nC, place);
    };

    if (r->mbType == kMbI16x16) {
        if (read(NcOf(s, 24), PlaceLumaDc(coef, kLumaDcOffsets.v)) != IQV264D_OK) {
            return MbError(ctx, "CavlcResidual : i16x16 : coeff_idx exceeds 15 in residual zig-zag scan!\n");
        }
        if (count > 0) {
            mask = 0xFFFF;
            ctx->kernels.lumaDc(coef, dq.level4x4Table[0][qp][0]);
        }
        if ((s.cbp & 15) != 0) {
            for (int i = 0; i < 16; i++) {
                const int cell = BLOCK_4X4_SCAN[i];
                if (read(NcOf(s, cell), PlaceAc4x4(coef + 16 * i, scaleY)) != IQV264D_OK) {
                    return MbError(ctx, "CavlcResidual : dct8x8 : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
                }
                s.nnzCache[cell] = static_cast<uint8_t>(count);
                if (count > 0) {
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
                const int32_t *scale8 = dq.level8x8Table[intra ? 0 : 1][qp];
                int32_t any = 0;
                for (int i = 0; i < 4; i++) {
                    const int cell = BLOCK_4X4_SCAN[4 * q + i];
                    if (read(NcOf(s, cell), Place8x8(blk, scale8, i)) != IQV264D_OK) {
                        return MbError(ctx, "CavlcResidual : 8x8 dct : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
                    }
                    s.nnzCache[cell] = static_cast<uint8_t>(count);
                    any += count;
                }
                if (any > 0) {
                    mask |= 0xFu << (4 * q);
                }
            } else {
                for (int i = 0; i < 4; i++) {
                    const int b = 4 * q + i;
                    const int cell = BLOCK_4X4_SCAN[b];
                    if (read(NcOf(s, cell), PlaceLuma4x4(coef + 16 * b, scaleY)) != IQV264D_OK) {
                        return MbError(ctx, "CavlcResidual : dct8x8 : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
                    }
                    s.nnzCache[cell] = static_cast<uint8_t>(count);
                    if (count > 0) {
                        mask |= 1u << b;
                    }
                }
            }
        }
    }

    const int chroma = s.cbp >> 4;
    if (chroma >= 1) {
        for (int c = 0; c < 2; c++) {
            int16_t *base = coef + 256 + 64 * c;
            if (read(-1, PlaceChromaDc(base)) != IQV264D_OK) {
                return MbError(ctx, "CavlcResidual : chroma dc : the coeff_idx exceeds 3 in 2x2 residual zig-zag scan!\n");
            }
            if (count > 0) {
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
                if (read(NcOf(s, cell), PlaceAc4x4(coef + 256 + 64 * c + 16 * k, table)) != IQV264D_OK) {
                    return MbError(ctx, "CavlcResidual : chroma ac : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
                }
                s.nnzCache[cell] = static_cast<uint8_t>(count);
                if (count > 0) {
                    mask |= 1u << (16 + 4 * c + k);
                }
            }
        }
    }
    r->codedBlockMask = static_cast<int32_t>(mask);
    // Every coefficient written lies in a block of the mask.
    s.coeffDirty = mask;
    return IQV264D_OK;
}

uint32_t DecodeCbp(DecObj *ctx)
{
    uint32_t k = 0;
    UeV(ctx->bitstream, &k);
    if (k + 1 < 1 || k + 1 > 48) {
        return MbError(ctx, "DecodeCbp : cbp exceeds 47!\n");
    }
    ctx->mb.cbp = kCbpMap[k][ctx->mb.cur->mbType == kMbINxN ? 0 : 1];
    return IQV264D_OK;
}

uint32_t DecodeIntraMbCavlc(DecObj *ctx, int32_t mbType)
{
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    Bitstream *bs = ctx->bitstream;
    if (mbType == 25) {
        r->mbType = kMbIPcm;
        BsByteAlign(bs, 0);
        DecodeIntraPcm(ctx, bs);
        s.cbp = 0x1EF;  // every luma and chroma block and every DC block coded
        r->codedBlockMask = 0xFFFF;
        // Every block counts as fully coded for the neighbours' nC; the QP predictor stays.
        SetOwnCounts(s.nnzCache, 16);
        SaveCounts(s);
        return IQV264D_OK;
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
    uint32_t status = IQV264D_OK;
    if (r->mbType == kMbINxN) {
        status = CavlcGetI4x4PredMode(ctx, bs);
        if (status != IQV264D_OK) {
            return MbError(ctx, "DecodeIntraMbCavlc : CavlcGetI4x4PredMode failed!\n");
        }
    }
    uint32_t chromaMode = 0;
    UeV(bs, &chromaMode);
    if (chromaMode > 3) {
        return MbError(ctx, "DecodeIntraMbCavlc : chroma_pred_mode error!\n");
    }
    s.intraChromaPredMode = static_cast<int32_t>(chromaMode);
    r->intraChromaPredMode = static_cast<int16_t>(chromaMode);
    if (r->mbType == kMbINxN) {
        status = DecodeCbp(ctx);
        if (status != IQV264D_OK) {
            MbErrorAgain(ctx, status, "DecodeIntraMbCavlc : DecodeCbp failed!\n");
            return status;
        }
    }
    if (s.cbp != 0 || r->mbType == kMbI16x16) {
        ReadQpDelta(ctx);
    }
    status = CavlcResidual(ctx);
    if (status != IQV264D_OK) {
        MbErrorAgain(ctx, status, "DecodeIntraMbCavlc : CavlcResidual failed!\n");
        return status;
    }
    SaveCounts(s);
    IntraMbReconstrut(ctx);
    return IQV264D_OK;
}

uint32_t CavlcDecodeMb(DecObj *ctx)
{
    MbState &s = ctx->mb;
    MbRecord *r = s.cur;
    Bitstream *bs = ctx->bitstream;
    uint32_t mbType = 0;
    if (ctx->slice.slice_type == 2) {
        UeV(bs, &mbType);
        if (mbType >= 26) {
            return MbError(ctx, "CavlcDecodeMb : decode residual failed!\n");
        }
        return DecodeIntraMbCavlc(ctx, static_cast<int32_t>(mbType));
    }
    if (s.skipRun < 0) {
        uint32_t run = 0;
        UeV(bs, &run);
        s.skipRun = run > static_cast<uint32_t>(ctx->picMbCount) ? ctx->picMbCount + 1 : static_cast<int32_t>(run);
    }
    if (s.skipRun > 0) {
        r->mbType = kMbPSkip;
        s.cbp = 0;
        r->codedBlockMask = 0;
        // Counts, references and vectors straight into the record: the next macroblock reads
        // its neighbours from the records, and writes its own cells of the caches before it
        // reads any of them, so a skipped macroblock's cells need not be filled first.
        std::memset(r->nnz, 0, sizeof r->nnz);
        std::memset(r->nnzChroma, 0, sizeof r->nnzChroma);
        const uint32_t mv = PSkipMv(s);
        std::memset(r->refIdx, 0, sizeof r->refIdx);
        const int16_t pair[2] = {MvX(mv), MvY(mv)};
        uint32_t block = 0;
        std::memcpy(&block, pair, sizeof block);
        const uint32_t row[4] = {block, block, block, block};
        for (int y = 0; y < 4; y++) {
            std::memcpy(r->mv[4 * y], row, sizeof row);
        }
        McSkip(ctx);
        s.skipRun--;
        return IQV264D_OK;
    }
    UeV(bs, &mbType);
    if (mbType > 30) {
        return MbError(ctx, "CavlcDecodeMb : mb_type error!\n");
    }
    s.skipRun = -1;
    if (mbType >= 5) {
        const uint32_t status = DecodeIntraMbCavlc(ctx, static_cast<int32_t>(mbType) - 5);
        std::memset(r->refIdx, -1, sizeof r->refIdx);
        return status;
    }
    r->mbType = MBTYPE_MB_MODE_MAP[mbType];
    for (int q = 0; q < 4; q++) {
        s.subPartNum[q] = 1;
        s.subPartWidth[q] = MBTYPE_PART_WIDTH_MAP[mbType];
        s.subPartHeight[q] = MBTYPE_PART_HEIGHT_MAP[mbType];
    }
    uint32_t status = IQV264D_OK;
    switch (mbType) {
    case 0: status = GetP16x16RefMvd(ctx); break;
    case 1: status = GetP16x8RefMvd(ctx); break;
    case 2: status = GetP8x16RefMvd(ctx); break;
    default: status = CavlcGetP8x8RefMvd(ctx, mbType == 4); break;
    }
    if (status != IQV264D_OK) {
        MbErrorAgain(ctx, status, "CavlcDecodeMb : get refidx and mv failed!\n");
        return status;
    }
    status = DecodeCbp(ctx);
    if (status != IQV264D_OK) {
        MbErrorAgain(ctx, status, "CavlcDecodeMb : DecodeCbp failed!\n");
        return status;
    }
    bool all8x8 = true;  // no partition smaller than 8x8
    for (int q = 0; q < 4; q++) {
        all8x8 = all8x8 && s.subPartNum[q] == 1;
    }
    if (all8x8 && ctx->activePps->transform_8x8_mode_flag && (s.cbp & 15) != 0) {
        uint32_t bit = 0;
        if (BsRead1Bits(bs, &bit) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
        r->transform8x8 = static_cast<int32_t>(bit);
    }
    if (s.cbp != 0) {
        ReadQpDelta(ctx);
    }
    status = CavlcResidual(ctx);
    if (status != IQV264D_OK) {
        MbErrorAgain(ctx, status, "CavlcDecodeMb : CavlcResidual failed!\n");
        return status;
    }
    SaveCounts(s);
    return InterMbReconstruct(ctx);
}

}  // namespace h264d
