// The fixed tables of the VidEc FEC code: the TND and STND matrices (the far end holds the same
// ones, so a changed bit breaks repair there), the band table of the encoder channel, and the
// GF(2^8) tables and Reed-Solomon generators. All of it is read-only data made at compile time.
#ifndef VIDEC_TABLES_H
#define VIDEC_TABLES_H

#include <cstddef>
#include <cstdint>

namespace videc {

// A matrix of D data nodes and C check nodes: check node i covers data node j when rows[i][j] is '1'.
struct Matrix {
    const char *name;
    uint8_t dataNum;
    uint8_t chkNum;
    const char *rows[8];
};

constexpr bool Covers(const Matrix &m, unsigned row, unsigned col)
{
    return row < m.chkNum && col < m.dataNum && m.rows[row][col] == '1';
}

#define VIDEC_ONES34 "1111111111111111111111111111111111"

// The distinct TND matrices.
constexpr Matrix kTnd2_1{"TND_2_1", 2, 1, {"11"}};
constexpr Matrix kTnd4_3{"TND_4_3", 4, 3, {"1011", "1101", "1110"}};
constexpr Matrix kTnd4_4{"TND_4_4", 4, 4, {"1111", "1111", "1001", "0101"}};
constexpr Matrix kTnd6_4{"TND_6_4", 6, 4, {"111111", "101110", "001101", "110100"}};
constexpr Matrix kTnd10_4{"TND_10_4", 10, 4, {"0110011111", "1010110011", "0111100101", "1111111010"}};
constexpr Matrix kTnd10_5{"TND_10_5", 10, 5,
                          {"1111111111", "1011011111", "1100001101", "1000111010", "0010011001"}};
constexpr Matrix kTnd15_5{"TND_15_5", 15, 5,
                          {"111111100111111", "001111111010110", "011000110110101", "001001010011011",
                           "110010011010111"}};
constexpr Matrix kTnd20_5{"TND_20_5", 20, 5,
                          {"01111011110100111011", "11101011000011010111", "00111111000101001100",
                           "01001001011110110100", "11001110111111001101"}};
constexpr Matrix kTnd24_6{"TND_24_6", 24, 6,
                          {"111111101111111111101111", "110000111111111111110001", "110101001111101000010010",
                           "110011001001010101010100", "111110100000111000101000", "101111010011110110110000"}};
constexpr Matrix kTnd29_6{"TND_29_6", 29, 6,
                          {"01101111111101011011111111111", "11110101100111111110100011101",
                           "01101001010001110100000111110", "11100010011101001100100101000",
                           "00100101000110000111010101100", "10111010010111111111001100101"}};
constexpr Matrix kTnd34_6{"TND_34_6", 34, 6,
                          {"1111111000111010111111101110111110", "1101111110001001101110111011001001",
                           "1010110000000011100100110011101111", "0000111101010001100011001010110011",
                           "0000011100001111111101100101100000", "0110011111110111011101011011101011"}};
constexpr Matrix kTnd34_1{"TND_34_1", 34, 1, {VIDEC_ONES34}};

// H.264/H.265 TND index 0..8; index 9 chooses by frame size.
constexpr unsigned kTndH264MatNum = 9;
constexpr unsigned kTndMatBySize = 9;
constexpr const Matrix *kTndH264[kTndH264MatNum] = {&kTnd2_1,  &kTnd6_4,  &kTnd10_4, &kTnd15_5, &kTnd20_5,
                                                    &kTnd24_6, &kTnd29_6, &kTnd34_6, &kTnd34_1};
// H.263 TND index 0..11.
constexpr unsigned kTndH263MatNum = 12;
constexpr const Matrix *kTndH263[kTndH263MatNum] = {&kTnd2_1,  &kTnd4_3,  &kTnd4_4,  &kTnd6_4,
                                                    &kTnd24_6, &kTnd10_4, &kTnd10_5, &kTnd15_5,
                                                    &kTnd20_5, &kTnd29_6, &kTnd34_6, &kTnd34_1};
// Trace names of the H.264 indices, 9 being "TND_BUTT".
const char *TndH264MatName(unsigned idx);

// STND index 0..15: 13 chooses by bit rate; 13..15 are empty.
constexpr unsigned kStndMatNum = 16;
constexpr unsigned kStndMatByBand = 13;
constexpr Matrix kStnd[kStndMatNum] = {
    {"STND_5_5", 5, 5, {"11110", "11101", "11011", "10111", "01111"}},
    {"STND_7_7", 7, 7, {"1101001", "1111010", "1011100", "1110111", "1001111", "0111101", "0101110"}},
    {"STND_8_4", 8, 4, {"10011101", "11110101", "01110011", "01001111"}},
    {"STND_9_6", 9, 6, {"110100111", "010101100", "001111101", "100110010", "011011111", "101100100"}},
    {"STND_10_4", 10, 4, {"0110011111", "1010110011", "0111100101", "1111111010"}},
    {"STND_11_4", 11, 4, {"11101100101", "10111010011", "01011001111", "00100111111"}},
    {"STND_12_6", 12, 6,
     {"011011101001", "001110011011", "111110100111", "101001111111", "010111111111", "101010101010"}},
    {"STND_15_5", 15, 5,
     {"111110101110011", "001010111010101", "101101111010010", "010011111001110", "010100100111111"}},
    {"STND_18_6", 18, 6,
     {"100100110011110101", "011001110101010011", "010101101011001111", "101111100100111111",
      "010010011111111111", "101010101001010110"}},
    {"STND_19_5", 19, 5,
     {"1010100111001001001", "1111101101011011011", "0110011100111000111", "0001111100000111111",
      "0000000011111111111"}},
    {"STND_24_7", 24, 7,
     {"110101110010010101000111", "101111001110001011001100", "010111100101011000111101",
      "001100111111111000010010", "001100100100100111111111", "110010111101100110100100",
      "101011110110111100101101"}},
    {"STND_26_6", 26, 6,
     {"11010111001100101011000111", "10111100111100010111001100", "01011110010010110010111101",
      "00110011111111110010010010", "00110010011001001101111111", "11001011111011001110100100"}},
    {"STND_34_1", 34, 1, {VIDEC_ONES34}},
    {"STND_BUTT", 0, 0, {}},
    {"", 0, 0, {}},
    {"", 0, 0, {}},
};
#undef VIDEC_ONES34

// Band table of the encoder channel: defaults by bit rate.
struct BandRow {
    uint16_t multiFrm;
    uint16_t sliceLen;
    uint8_t stndMatIdx;
    uint8_t matSat;
    uint32_t bandBelow; // exclusive upper bound; 0 = none
};
constexpr unsigned kBandRowNum = 16;
constexpr BandRow kBand[kBandRowNum] = {
    {10, 250, 3, 100, 176000},  {10, 250, 3, 100, 240000},  {10, 250, 3, 100, 320000},  {8, 250, 5, 100, 448000},
    {8, 300, 5, 100, 704000},   {8, 300, 8, 100, 1024000},  {5, 300, 10, 100, 1344000}, {5, 400, 10, 100, 1408000},
    {5, 400, 10, 100, 1664000}, {5, 400, 10, 100, 2624000}, {5, 600, 10, 100, 3584000}, {5, 0, 10, 100, 4544000},
    {2, 0, 10, 100, 5504000},   {2, 0, 10, 100, 6464000},   {2, 0, 10, 100, 7424000},   {2, 0, 10, 100, 0},
};
// The band row of a bit rate: below 112000 row 9, else the first row whose bound exceeds it.
unsigned BandRowOf(uint32_t bitRate);

// ---- GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, alpha = 2 ------------------------------------------

constexpr unsigned kGfPoly = 0x11D;
constexpr unsigned kGfExpLen = 510; // alpha^0 .. alpha^509: a sum of two logarithms needs no reduction
constexpr unsigned kRsMaxChk = 12;
constexpr unsigned kRsGenLen = kRsMaxChk + 1;

struct GfTables {
    uint8_t exp[kGfExpLen];
    int16_t log[256]; // log(0) = -1
};

constexpr GfTables MakeGfTables()
{
    GfTables t{};
    unsigned x = 1;
    for (unsigned i = 0; i < kGfExpLen; ++i) {
        t.exp[i] = static_cast<uint8_t>(x);
        x <<= 1;
        if (x & 0x100) {
            x ^= kGfPoly;
        }
    }
    t.log[0] = -1;
    for (unsigned i = 0; i < 255; ++i) {
        t.log[t.exp[i]] = static_cast<int16_t>(i);
    }
    return t;
}
constexpr GfTables kGf = MakeGfTables();

constexpr uint8_t GfMulExp(unsigned a, unsigned b)
{
    return (a == 0 || b == 0) ? 0 : kGf.exp[kGf.log[a] + kGf.log[b]];
}

// The generator of degree n in logarithm form, g_0 .. g_n (g_n = log 1 = 0): built from x + alpha
// by multiplying with (x + alpha^i) for i = 2 .. n. Odd n take the row of n + 1, n = 0 is zero.
struct GenRow {
    int16_t g[kRsGenLen];
};
constexpr GenRow MakeGenerator(unsigned n)
{
    uint8_t c[kRsGenLen + 1] = {};
    GenRow row{};
    if (n == 0) {
        return row;
    }
    c[0] = 2; // alpha
    c[1] = 1;
    for (unsigned i = 2; i <= n; ++i) {
        const unsigned ai = kGf.exp[i];
        c[i] = 1;
        for (unsigned k = i - 1; k >= 1; --k) {
            c[k] = static_cast<uint8_t>(c[k - 1] ^ GfMulExp(c[k], ai));
        }
        c[0] = GfMulExp(c[0], ai);
    }
    for (unsigned k = 0; k <= n; ++k) {
        row.g[k] = kGf.log[c[k]];
    }
    return row;
}
struct GenTable {
    GenRow row[kRsGenLen];
};
constexpr GenTable MakeGenTable()
{
    GenTable t{};
    for (unsigned n = 0; n <= kRsMaxChk; ++n) {
        t.row[n] = MakeGenerator((n & 1u) ? n + 1 : n);
    }
    return t;
}
constexpr GenTable kRsGen = MakeGenTable();
static_assert(kRsGen.row[2].g[0] == 3 && kRsGen.row[2].g[1] == 26 && kRsGen.row[2].g[2] == 0,
              "x^2 + alpha^26 x + alpha^3");

} // namespace videc

#endif
