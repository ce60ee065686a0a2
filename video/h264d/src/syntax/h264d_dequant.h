// Dequantisation: for every QP and coefficient position the normalisation factor times the
// scaling weight, pre-shifted by QP / 6 (4x4 tables by two more). Positions are numbered
// column by column like the scaling lists.
#ifndef H264D_DEQUANT_H
#define H264D_DEQUANT_H

#include <cstdint>

namespace h264d {

struct Sps;
struct Pps;
struct DecObj;

constexpr int kQpCount = 52;

struct DequantTables {
    int32_t weight4x4[6][16];   // Intra Y, Cb, Cr, Inter Y, Cb, Cr
    int32_t weight8x8[2][64];   // Intra Y, Inter Y
    int32_t level4x4[6][kQpCount][16];
    int32_t level8x8[2][kQpCount][64];
    const int32_t (*level4x4Table[6])[16];
    const int32_t (*level8x8Table[2])[64];
    // The weights the level tables were last built from (bit 0: 4x4, bit 1: 8x8 built).
    int32_t builtWeight4x4[6][16];
    int32_t builtWeight8x8[2][64];
    int32_t built;
};

extern const int32_t Default_4x4_Intra[16];
extern const int32_t Default_4x4_Inter[16];
extern const int32_t Default_8x8_Intra[64];
extern const int32_t Default_8x8_Inter[64];

void CalculateQuant4x4Param(DequantTables *t);
void CalculateQuant8x8Param(DequantTables *t);
// The same, only when the weights differ from those the tables were last built from.
void RefreshQuant4x4Param(DequantTables *t);
void RefreshQuant8x8Param(DequantTables *t);
void InitDequantTables(DequantTables *t);
// The weights and tables of a slice under its SPS and PPS.
void AssignQuantParams(DequantTables *t, const Sps &sps, const Pps &pps);

}  // namespace h264d

#endif
