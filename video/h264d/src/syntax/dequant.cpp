// Dequantisation tables from the scaling matrices of the active SPS and PPS, with the
// standard's fall-back rules A and B for absent lists.
#include "syntax/h264d_dequant.h"

#include <cstring>

#include "syntax/h264d_param_sets.h"

namespace h264d {

// Tables 7-3 and 7-4 at the column-first coefficient positions.
const int32_t Default_4x4_Intra[16] = {6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42};
const int32_t Default_4x4_Inter[16] = {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34};
const int32_t Default_8x8_Intra[64] = {6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29,
                                       13, 16, 18, 23, 25, 27, 29, 31, 16, 18, 23, 25, 27, 29, 31, 33,
                                       18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29, 31, 33, 36, 38,
                                       25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42};
const int32_t Default_8x8_Inter[64] = {9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25,
                                       15, 17, 19, 21, 22, 24, 25, 27, 17, 19, 21, 22, 24, 25, 27, 28,
                                       19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25, 27, 28, 30, 32,
                                       22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35};

namespace {

// normAdjust4x4 by qP mod 6 and position class: both even, one odd, both odd.
constexpr int32_t kNorm4x4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                    {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
// normAdjust8x8 by qP mod 6 and the six position classes.
constexpr int32_t kNorm8x8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                    {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
constexpr int kClass8x8[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};

int Class4x4(int pos)
{
    const int col = pos / 4, row = pos % 4;
    return (row & 1) + (col & 1);
}

int Class8x8(int pos)
{
    const int col = pos / 8, row = pos % 8;
    return kClass8x8[4 * (row % 4) + (col % 4)];
}

void SetPointers(DequantTables *t)
{
    for (int i = 0; i < 6; i++) {
        t->level4x4Table[i] = t->level4x4[i];
    }
    for (int i = 0; i < 2; i++) {
        t->level8x8Table[i] = t->level8x8[i];
    }
}

template <int N>
void Copy(int32_t (&dst)[N], const int32_t *src)
{
    for (int k = 0; k < N; k++) {
        dst[k] = src[k];
    }
}

// The lists of one parameter set over the weights in place: a present list (or its default)
// replaces them; an absent list 0, 3 or 8x8 list takes the default (rule A) or keeps what is
// there (rule B, the SPS level); lists 1, 2, 4 and 5 take the list before.
void ApplyLists(DequantTables *t, int32_t count, const int32_t *present, const int32_t (*list4x4)[16],
                const int32_t (*list8x8)[64], const int32_t *useDefault, bool ruleB)
{
    for (int i = 0; i < 6; i++) {
        const int32_t *fallback = i == 0 ? Default_4x4_Intra : (i == 3 ? Default_4x4_Inter : nullptr);
        if (i < count && present[i]) {
            Copy(t->weight4x4[i], useDefault[i] ? (i < 3 ? Default_4x4_Intra : Default_4x4_Inter) : list4x4[i]);
        } else if (fallback == nullptr) {
            Copy(t->weight4x4[i], t->weight4x4[i - 1]);
        } else if (!ruleB) {
            Copy(t->weight4x4[i], fallback);
        }
    }
    for (int i = 0; i < 2; i++) {
        const int32_t *def = i == 0 ? Default_8x8_Intra : Default_8x8_Inter;
        if (6 + i < count && present[6 + i]) {
            Copy(t->weight8x8[i], useDefault[6 + i] ? def : list8x8[i]);
        } else if (!ruleB) {
            Copy(t->weight8x8[i], def);
        }
    }
}

}  // namespace

void CalculateQuant4x4Param(DequantTables *t)
{
    for (int i = 0; i < 6; i++) {
        for (int qp = 0; qp < kQpCount; qp++) {
            for (int k = 0; k < 16; k++) {
                t->level4x4[i][qp][k] = kNorm4x4[qp % 6][Class4x4(k)] * t->weight4x4[i][k] << (qp / 6 + 2);
            }
        }
    }
    std::memcpy(t->builtWeight4x4, t->weight4x4, sizeof t->weight4x4);
    t->built |= 1;
    SetPointers(t);
}

void CalculateQuant8x8Param(DequantTables *t)
{
    for (int i = 0; i < 2; i++) {
        for (int qp = 0; qp < kQpCount; qp++) {
            for (int k = 0; k < 64; k++) {
                t->level8x8[i][qp][k] = kNorm8x8[qp % 6][Class8x8(k)] * t->weight8x8[i][k] << (qp / 6);
            }
        }
    }
    std::memcpy(t->builtWeight8x8, t->weight8x8, sizeof t->weight8x8);
    t->built |= 2;
    SetPointers(t);
}

// Every slice assigns its tables, most often with the weights of the slice before: a rebuild
// (about 12,000 products) cost as much as a few dozen macroblocks, once per slice.
void RefreshQuant4x4Param(DequantTables *t)
{
    if ((t->built & 1) == 0 || std::memcmp(t->builtWeight4x4, t->weight4x4, sizeof t->weight4x4) != 0) {
        CalculateQuant4x4Param(t);
    }
    SetPointers(t);
}

void RefreshQuant8x8Param(DequantTables *t)
{
    if ((t->built & 2) == 0 || std::memcmp(t->builtWeight8x8, t->weight8x8, sizeof t->weight8x8) != 0) {
        CalculateQuant8x8Param(t);
    }
    SetPointers(t);
}

void InitDequantTables(DequantTables *t)
{
    for (auto &w : t->weight4x4) {
        for (int32_t &v : w) {
            v = 16;
        }
    }
    for (auto &w : t->weight8x8) {
        for (int32_t &v : w) {
            v = 16;
        }
    }
    RefreshQuant4x4Param(t);
    RefreshQuant8x8Param(t);
}

void AssignQuantParams(DequantTables *t, const Sps &sps, const Pps &pps)
{
    const bool spsLists = sps.seq_scaling_matrix_present_flag != 0;
    const bool ppsLists = pps.pic_scaling_matrix_present_flag != 0;
    if (!spsLists && !ppsLists) {
        InitDequantTables(t);
        return;
    }
    if (spsLists) {
        ApplyLists(t, 8, sps.seq_scaling_list_present_flag, sps.scaling_list_4x4, sps.scaling_list_8x8,
                   sps.use_default_scaling_matrix_flag, false);
    }
    if (ppsLists) {
        ApplyLists(t, 6 + 2 * pps.transform_8x8_mode_flag, pps.pic_scaling_list_present_flag, pps.scaling_list_4x4,
                   pps.scaling_list_8x8, pps.use_default_scaling_matrix_flag, spsLists);
    }
    RefreshQuant4x4Param(t);
    if (pps.transform_8x8_mode_flag) {
        RefreshQuant8x8Param(t);
    }
}

}  // namespace h264d
