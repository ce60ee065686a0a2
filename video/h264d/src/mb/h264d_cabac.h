// The arithmetic decoder of CABAC slices and its constant tables.
#ifndef H264D_CABAC_H
#define H264D_CABAC_H

#include <cstdint>

namespace h264d {

// Builds the lookup arrays of the arithmetic decoder at compile time, so that a decoding step can
// read tables where it would otherwise branch. MakeCabacLookup fills one CabacLookup from
// g_rangeTabLps and g_transIdxLps, and the references at the end give its three arrays names of
// their own. A change to either source table therefore reaches the derived arrays by itself.
extern const int8_t g_cabacContextInitI[460][2];
extern const int8_t g_cabacContextInitPb[3][460][2];

// rangeTabLPS[pStateIdx][qCodIRangeIdx].
inline constexpr uint8_t g_rangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158}, {90, 110, 130, 150}, {85, 104, 123, 142}, {81, 99, 117, 135},
    {77, 94, 111, 128}, {73, 89, 105, 122}, {69, 85, 100, 116}, {66, 80, 95, 110},
    {62, 76, 90, 104}, {59, 72, 86, 99}, {56, 69, 81, 94}, {53, 65, 77, 89},
    {51, 62, 73, 85}, {48, 59, 69, 80}, {46, 56, 66, 76}, {43, 53, 63, 72},
    {41, 50, 59, 69}, {39, 48, 56, 65}, {37, 45, 54, 62}, {35, 43, 51, 59},
    {33, 41, 48, 56}, {32, 39, 46, 53}, {30, 37, 43, 50}, {29, 35, 41, 48},
    {27, 33, 39, 45}, {26, 31, 37, 43}, {24, 30, 35, 41}, {23, 28, 33, 39},
    {22, 27, 32, 37}, {21, 26, 30, 35}, {20, 24, 29, 33}, {19, 23, 27, 31},
    {18, 22, 26, 30}, {17, 21, 25, 28}, {16, 20, 23, 27}, {15, 19, 22, 25},
    {14, 18, 21, 24}, {14, 17, 20, 23}, {13, 16, 19, 22}, {12, 15, 18, 21},
    {12, 14, 17, 20}, {11, 14, 16, 19}, {11, 13, 15, 18}, {10, 12, 15, 17},
    {10, 12, 14, 16}, {9, 11, 13, 15}, {9, 11, 12, 14}, {8, 10, 12, 14},
    {8, 9, 11, 13}, {7, 9, 11, 12}, {7, 9, 10, 12}, {7, 8, 10, 11},
    {6, 8, 9, 11}, {6, 7, 9, 10}, {6, 7, 8, 9}, {2, 2, 2, 2},
};

// transIdxLPS of Table 9-45; transIdxMPS is pStateIdx + 1 up to 62.
inline constexpr uint8_t g_transIdxLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
                                   18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
                                   31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};


// The decoder's lookup tables, derived from the two above at compile time. A state byte is
// 2 x pStateIdx + valMPS.
struct CabacLookup {
    uint8_t lpsRange[512];   // 128 x ((range >> 6) & 3) + state byte: rangeTabLPS
    uint8_t mlpsState[256];  // [128 + s]: after an MPS; [127 - s]: after an LPS
    uint8_t normShift[512];  // renormalisation shift of a range value
};

constexpr CabacLookup MakeCabacLookup()
{
    CabacLookup t{};
    for (int q = 0; q < 4; q++) {
        for (int s = 0; s < 128; s++) {
            // Both values of valMPS get the same range, so the state byte serves as index
            // unshifted. State byte 21 (pStateIdx 10, valMPS 1) with q = 1 fills entry 149 with
            // 104.
            t.lpsRange[128 * q + s] = g_rangeTabLps[s >> 1][q];
        }
    }
    for (int s = 0; s < 128; s++) {
        const int p = s >> 1, mps = s & 1;
        // pStateIdx 62 and 63 stay put after an MPS; below them 21 becomes 23.
        t.mlpsState[128 + s] = static_cast<uint8_t>(p < 62 ? 2 * (p + 1) + mps : s);
        const int next = g_transIdxLps[p];
        // 127 - s equals 128 + ~s, so one base serves both outcomes, indexed by s or its
        // complement. An LPS at pStateIdx 0 flips valMPS (0 becomes 1, 1 becomes 0); elsewhere
        // valMPS is kept, so 21 becomes 17.
        t.mlpsState[127 - s] = static_cast<uint8_t>(2 * next + (p == 0 ? 1 - mps : mps));
    }
    for (int v = 0; v < 512; v++) {
        int bits = 0;
        for (int x = v; x > 0; x >>= 1) {
            bits++;
        }
        // The shift brings a nonzero range back to at least 256: 6 has 3 bits, so it shifts by 6
        // to 384.
        t.normShift[v] = static_cast<uint8_t>(v >= 256 ? 0 : 9 - bits);
    }
    return t;
}

inline constexpr CabacLookup g_cabacLookup = MakeCabacLookup();
inline constexpr const uint8_t (&g_h264LpsRange)[512] = g_cabacLookup.lpsRange;
inline constexpr const uint8_t (&g_h264MlpsState)[256] = g_cabacLookup.mlpsState;
inline constexpr const uint8_t (&g_normShift)[512] = g_cabacLookup.normShift;

}  // namespace h264d

#endif
