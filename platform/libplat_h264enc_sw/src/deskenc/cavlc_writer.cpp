// CAVLC residual blocks. The level codes are computed; every other code comes from tables built
// while compiling from the code lengths and values below, which are our decoder's own tables
// (video/h264d/src/mb/cavlc.cpp) as they stand there, so that the writer and the reader cannot
// disagree on a code: the round-trip test reads every block back with that decoder.
#include "cavlc_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace deskenc {

namespace {

// coeff_token lengths and code values for nC 0..1, 2..3 and 4..7 (rows), index
// 4 x TotalCoeff + TrailingOnes.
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
// Chroma DC (nC -1), the same index.
constexpr uint8_t kChromaDcCoeffTokenLen[20] = {2, 0, 0, 0, 6, 1, 0, 0, 6, 6, 3, 0, 6, 7, 7, 6, 6, 8, 8, 7};
constexpr uint8_t kChromaDcCoeffTokenBits[20] = {1, 0, 0, 0, 7, 1, 0, 0, 4, 6, 1, 0, 3, 3, 2, 5, 2, 3, 2, 0};
// total_zeros of 4x4 blocks by TotalCoeff 1..15 (row) and total_zeros (column).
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
// total_zeros of chroma DC blocks by TotalCoeff 1..3.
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
// run_before by zerosLeft 1..6 and above 6 (row) and run_before (column).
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

struct Code {
    uint16_t value;
    uint8_t length;
};

struct CavlcCodes {
    // coeff_token by nC class (0..1, 2..3, 4..7, 8 and up, chroma DC), TotalCoeff and
    // TrailingOnes; the trailing ones' sign bits are appended to it when written.
    Code token[5][17][4];
    // total_zeros by TotalCoeff - 1 and total_zeros, for 4x4 blocks and for chroma DC.
    Code totalZeros[15][16];
    Code totalZerosChromaDc[3][4];
    // run_before by min(zerosLeft, 7) - 1 and run_before.
    Code runBefore[7][15];
};

constexpr CavlcCodes BuildCodes()
{
    CavlcCodes c{};
    for (int i = 0; i < 68; i++) {
        for (int cls = 0; cls < 3; cls++) {
            c.token[cls][i >> 2][i & 3] = Code{kCoeffTokenBits[cls][i], kCoeffTokenLen[cls][i]};
        }
    }
    // nC of 8 and up: six bits, TotalCoeff - 1 and TrailingOnes, except 000011 for no coefficient.
    c.token[3][0][0] = Code{3, 6};
    for (int total = 1; total <= 16; total++) {
        for (int t1 = 0; t1 < 4 && t1 <= total; t1++) {
            c.token[3][total][t1] = Code{static_cast<uint16_t>((total - 1) << 2 | t1), 6};
        }
    }
    for (int i = 0; i < 20; i++) {
        c.token[4][i >> 2][i & 3] = Code{kChromaDcCoeffTokenBits[i], kChromaDcCoeffTokenLen[i]};
    }
    for (int t = 0; t < 15; t++) {
        for (int z = 0; z < 16; z++) {
            c.totalZeros[t][z] = Code{kTotalZerosBits[t][z], kTotalZerosLen[t][z]};
        }
    }
    for (int t = 0; t < 3; t++) {
        for (int z = 0; z < 4; z++) {
            c.totalZerosChromaDc[t][z] = Code{kChromaDcTotalZerosBits[t][z], kChromaDcTotalZerosLen[t][z]};
        }
    }
    for (int z = 0; z < 7; z++) {
        for (int r = 0; r < 15; r++) {
            c.runBefore[z][r] = Code{kRunBeforeBits[z][r], kRunBeforeLen[z][r]};
        }
    }
    return c;
}

constexpr CavlcCodes kCodes = BuildCodes();

// coeff_token class of nC 0..16 and more.
constexpr uint8_t kNcClass[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// Where a block's levels are not zero, where they are of magnitude one (bit i for levels[i],
// i < count, count 4, 15 or 16) and whether one lies beyond 2063 in magnitude. A level up to
// 2063 has a levelCode of at most 4125, which level_prefix 15 reaches at every suffixLength:
// only a block with a larger one can be refused. Nothing is read beyond count.
struct BlockScan {
    uint32_t nonZero;
    uint32_t ones;
    bool large;
};

constexpr int kAlwaysCodable = 2063;

inline BlockScan ScanBlock(const int16_t *levels, int count)
{
#if defined(__SSE2__)
    if (count == 4 || count == 15 || count == 16) {
        // For 4, one 8-byte load, its upper lanes zero; for 15 the second load ends at the last
        // level and overlaps the first by one.
        __m128i a, b;
        if (count == 4) {
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(levels));
            b = a;
        } else {
            a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(levels));
            b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(levels + count - 8));
        }
        const __m128i zero = _mm_setzero_si128();
        // Saturating: the magnitude of -32768 is 32767.
        const __m128i absA = _mm_max_epi16(a, _mm_subs_epi16(zero, a));
        const __m128i absB = _mm_max_epi16(b, _mm_subs_epi16(zero, b));
        const __m128i one = _mm_set1_epi16(1), bound = _mm_set1_epi16(kAlwaysCodable);
        const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
        const uint32_t ones = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(absA, one), _mm_cmpeq_epi16(absB, one))));
        const int large = _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(absA, bound), _mm_cmpgt_epi16(absB, bound)));
        const uint32_t nonZero = ~zeros & 0xffffu;
        if (count == 4) {
            return BlockScan{nonZero & 0xfu, ones & 0xfu, large != 0};
        }
        const int high = count - 8;
        return BlockScan{(nonZero & 0xffu) | (nonZero >> 8) << high, (ones & 0xffu) | (ones >> 8) << high, large != 0};
    }
#endif
    BlockScan scan{0, 0, false};
    for (int i = 0; i < count; i++) {
        const int magnitude = levels[i] < 0 ? -levels[i] : levels[i];
        scan.nonZero |= static_cast<uint32_t>(magnitude != 0) << i;
        scan.ones |= static_cast<uint32_t>(magnitude == 1) << i;
        scan.large = scan.large || magnitude > kAlwaysCodable;
    }
    return scan;
}

// The largest levelCode the short form (level_prefix below 15, or 14 at suffixLength 0) takes
// at each suffixLength, plus one.
constexpr uint32_t kShortLimit[7] = {14, 15 << 1, 15 << 2, 15 << 3, 15 << 4, 15 << 5, 15 << 6};
// suffixLength grows past a level of magnitude above this (none at 6).
constexpr int kGrowAbove[7] = {0, 3, 6, 12, 24, 48, 1 << 30};

// level_prefix and level_suffix of one levelCode as one field (the prefix's zeros, its one, the
// suffix); false when it needs a level_prefix above 15.
inline bool LevelCode(uint32_t levelCode, int suffixLength, uint32_t *value, int *length)
{
    if (levelCode < kShortLimit[suffixLength]) {
        // At suffixLength 0 this is a prefix alone: the one and no suffix.
        *value = (1u << suffixLength) | (levelCode & ((1u << suffixLength) - 1));
        *length = static_cast<int>(levelCode >> suffixLength) + 1 + suffixLength;
        return true;
    }
    if (suffixLength == 0) {
        if (levelCode < 30) {
            // level_prefix 14 carries a 4-bit suffix.
            *value = 16 | (levelCode - 14);
            *length = 15 + 4;
            return true;
        }
        levelCode -= 30;
    } else {
        levelCode -= 15u << suffixLength;
    }
    // level_prefix 15 and a 12-bit suffix.
    if (levelCode >= 4096) {
        return false;
    }
    *value = 4096 | levelCode;
    *length = 16 + 12;
    return true;
}

// Positive levels take the even codes, negative the odd (without a branch on the sign, which
// is a coin toss).
inline uint32_t LevelCodeOf(int level)
{
    const uint32_t magnitude = static_cast<uint32_t>(level < 0 ? -level : level);
    return 2u * magnitude - 2u + static_cast<uint32_t>(level < 0);
}

inline int NextSuffixLength(int suffixLength, int level)
{
    const int magnitude = level < 0 ? -level : level;
    suffixLength += suffixLength == 0;
    return suffixLength + (magnitude > kGrowAbove[suffixLength]);
}

} // namespace

// The most bytes one block takes: coeff_token and signs 19 bits, 16 levels of at most 28,
// total_zeros and runs 30.
constexpr size_t kMaxBlockBytes = (19 + 16 * 28 + 30 + 7) / 8;

int WriteResidualCavlc(BitWriter &writer, const int16_t *levels, int maxNumCoeff, int nC)
{
    // Blocks of 4:2:0 only: chroma DC with nC -1 has four coefficients, every other block 15 or 16.
    if (nC == kChromaDcNc ? maxNumCoeff != 4 : (nC < 0 || (maxNumCoeff != 15 && maxNumCoeff != 16))) {
        return -1;
    }
    const int cls = nC == kChromaDcNc ? 4 : kNcClass[nC < 16 ? nC : 16];
    BitWriter::Run bw(writer, kMaxBlockBytes);
    const BlockScan scan = ScanBlock(levels, maxNumCoeff);
    if (scan.nonZero == 0) {
        const Code &token = kCodes.token[cls][0][0];
        bw.Put(token.value, token.length);
        return 0;
    }
    const int last = 31 - __builtin_clz(scan.nonZero);

    // The levels from the highest scan position down, with their positions.
    int level[16];
    int pos[16];
    level[1] = level[2] = 0;
    int total = 0;
    for (uint32_t m = scan.nonZero; m != 0; total++) {
        const int p = 31 - __builtin_clz(m);
        m ^= 1u << p;
        pos[total] = p;
        level[total] = levels[p];
    }

    // Up to three levels of magnitude one at the top go as trailing ones, a sign bit each: the
    // ones above the highest level of another magnitude.
    const uint32_t others = scan.nonZero & ~scan.ones;
    uint32_t top = others == 0 ? scan.nonZero : scan.nonZero & ~((2u << (31 - __builtin_clz(others))) - 1);
    int trailing = top != 0;
    top &= top - 1;
    trailing += top != 0;
    top &= top - 1;
    trailing += top != 0;
    const uint32_t signs = (static_cast<uint32_t>(level[0] < 0) << 2 | static_cast<uint32_t>(level[1] < 0) << 1 |
                            static_cast<uint32_t>(level[2] < 0)) >> (3 - trailing);

    // The first level after fewer than three trailing ones cannot be of magnitude one: its codes
    // start two lower.
    int suffixLength = total > 10 && trailing < 3 ? 1 : 0;
    uint32_t firstShift = trailing < 3 ? 2 : 0;
    const Code &token = kCodes.token[cls][total][trailing];
    if (!scan.large) {
        bw.Put(static_cast<uint32_t>(token.value) << trailing | signs, token.length + trailing);
        for (int i = trailing; i < total; i++) {
            uint32_t value = 0;
            int length = 0;
            LevelCode(LevelCodeOf(level[i]) - firstShift, suffixLength, &value, &length);
            bw.Put(value, length);
            firstShift = 0;
            suffixLength = NextSuffixLength(suffixLength, level[i]);
        }
    } else {
        // Every level's code before anything is written, so that a block that cannot be coded
        // leaves the writer as it was.
        uint32_t codeValue[16];
        int codeLength[16];
        for (int i = trailing; i < total; i++) {
            if (!LevelCode(LevelCodeOf(level[i]) - firstShift, suffixLength, &codeValue[i], &codeLength[i])) {
                return -1;
            }
            firstShift = 0;
            suffixLength = NextSuffixLength(suffixLength, level[i]);
        }
        bw.Put(static_cast<uint32_t>(token.value) << trailing | signs, token.length + trailing);
        for (int i = trailing; i < total; i++) {
            bw.Put(codeValue[i], codeLength[i]);
        }
    }

    // total_zeros and the runs, gathered in one field: together they take at most 30 bits (the
    // most over every pattern of positions in 15 and 16 coefficients, eight levels at the top
    // and one at the bottom).
    uint32_t tail = 0;
    int tailLength = 0;
    int zerosLeft = last + 1 - total;
    if (total < maxNumCoeff) {
        const Code &tz = nC == kChromaDcNc ? kCodes.totalZerosChromaDc[total - 1][zerosLeft]
                                           : kCodes.totalZeros[total - 1][zerosLeft];
        tail = tz.value;
        tailLength = tz.length;
    }
    // run_before of each level but the last while zeros are left; the last level's run is what
    // is left.
    for (int i = 0; i < total - 1 && zerosLeft > 0; i++) {
        const int run = pos[i] - pos[i + 1] - 1;
        const Code &rb = kCodes.runBefore[(zerosLeft < 7 ? zerosLeft : 7) - 1][run];
        tail = tail << rb.length | rb.value;
        tailLength += rb.length;
        zerosLeft -= run;
    }
    bw.Put(tail, tailLength);
    return total;
}

} // namespace deskenc
