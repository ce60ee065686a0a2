// Dequantisation tables against LevelScale written from the standard's formulas, and the
// fall-back rules of absent scaling lists.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "decoder_fixture.h"

using namespace h264d_test;

namespace {

// 8.5.9 with the positions given as row i, column j.
int32_t NormAdjust4x4(int m, int i, int j)
{
    // Rows are qp % 6. Columns are both indices even, both odd, and mixed: row 1, column 2 at m =
    // 0 gives 13.
    static const int v[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
    if (i % 2 == 0 && j % 2 == 0) {
        return v[m][0];
    }
    if (i % 2 == 1 && j % 2 == 1) {
        return v[m][1];
    }
    return v[m][2];
}

int32_t NormAdjust8x8(int m, int i, int j)
{
    // Six position classes, the last taking what the tests below leave over: at m = 0, row 2,
    // column 4 gives 25 and row 1, column 2 falls through to 24.
    static const int v[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
    if (i % 4 == 0 && j % 4 == 0) {
        return v[m][0];
    }
    if (i % 2 == 1 && j % 2 == 1) {
        return v[m][1];
    }
    if (i % 4 == 2 && j % 4 == 2) {
        return v[m][2];
    }
    if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) {
        return v[m][3];
    }
    if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) {
        return v[m][4];
    }
    return v[m][5];
}

// Checks every table against weights given at raster positions (row i, column j).
void ExpectTables(const h264d::DequantTables &t, const int32_t (&w4)[6][4][4], const int32_t (&w8)[2][8][8],
                  bool check8x8, const char *what)
{
    // An ASSERT leaves only this function, so a wrong table gives one message and the calling test
    // carries on after it.
    for (int list = 0; list < 6; list++) {
        for (int qp = 0; qp < 52; qp++) {
            for (int i = 0; i < 4; i++) {
                for (int j = 0; j < 4; j++) {
                    // The expected value carries two extra bits of scale: a weight of 16 at qp 0,
                    // row 0, column 0 is 16 * 10 << 2 = 640.
                    const int32_t want = (w4[list][i][j] * NormAdjust4x4(qp % 6, i, j)) << (qp / 6 + 2);
                    // The decoder's tables run down the columns, so row 1, column 2 is found at 4
                    // * 2 + 1 = 9, not at raster index 6.
                    ASSERT_EQ(t.level4x4Table[list][qp][4 * j + i], want)
                        << what << " list " << list << " qp " << qp << " row " << i << " col " << j;
                }
            }
        }
    }
    // With check8x8 off, w8 is not read at all, so a caller may leave it unfilled.
    for (int list = 0; check8x8 && list < 2; list++) {
        for (int qp = 0; qp < 52; qp++) {
            for (int i = 0; i < 8; i++) {
                for (int j = 0; j < 8; j++) {
                    // No extra scale bits here, unlike the 4x4 tables: a weight of 16 at qp 0
                    // gives 16 * 20 = 320 in the first position.
                    const int32_t want = (w8[list][i][j] * NormAdjust8x8(qp % 6, i, j)) << (qp / 6);
                    ASSERT_EQ(t.level8x8Table[list][qp][8 * j + i], want)
                        << what << " 8x8 list " << list << " qp " << qp << " row " << i << " col " << j;
                }
            }
        }
    }
}

// The standard's zig-zag scans as (row, column) of each scan index.
void Zigzag4x4(int k, int *row, int *col)
{
    // Scan index 2 maps to raster 4, which is row 1, column 0.
    static const int raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
    *row = raster[k] / 4;
    *col = raster[k] % 4;
}

void Zigzag8x8(int k, int *row, int *col)
{
    static const int raster[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    *row = raster[k] / 8;
    *col = raster[k] % 8;
}

// Default lists of Tables 7-3 and 7-4 in scan order.
const int kD4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
// Serves lists 3 to 5, while the intra list above serves lists 0 to 2.
const int kD4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
// Default of syntax list 6, which is index 0 in the 8x8 tables; the inter one below is list 7,
// index 1.
const int kD8Intra[64] = {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
                          25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
                          31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
const int kD8Inter[64] = {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
                          22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
                          27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

void Fill4(int32_t (&w)[4][4], const int *scanOrder)
{
    // Reads 16 entries without a length check. A short list such as {0} must not be passed; give
    // the list it resolves to.
    for (int k = 0; k < 16; k++) {
        int r, c;
        Zigzag4x4(k, &r, &c);
        w[r][c] = scanOrder[k];
    }
}

void Fill8(int32_t (&w)[8][8], const int *scanOrder)
{
    // Needs all 64 entries, under the same condition as the 4x4 version.
    for (int k = 0; k < 64; k++) {
        int r, c;
        Zigzag8x8(k, &r, &c);
        w[r][c] = scanOrder[k];
    }
}

std::vector<int> Ramp(int n, int start, int step)
{
    std::vector<int> v;
    for (int k = 0; k < n; k++) {
        // Values stay within 1 to 250, so no 0 ends the list early. Ramp(64, 5, 11) drops from 248
        // to 9 at index 23, a step of -239 that has to be coded as 17.
        v.push_back(1 + (start + step * k) % 250);
    }
    return v;
}

TEST(Dequant, FlatTables)
{
    h264d::DequantTables t{};
    // Initialisation alone, with no parameter sets, must already give the tables of weight 16
    // everywhere.
    h264d::InitDequantTables(&t);
    int32_t w4[6][4][4], w8[2][8][8];
    for (auto &l : w4) for (auto &r : l) for (int32_t &v : r) v = 16;
    for (auto &l : w8) for (auto &r : l) for (int32_t &v : r) v = 16;
    ExpectTables(t, w4, w8, true, "flat");
    // Literal values beside the formula check. Index 5 is row 1, column 1: 16 * 16 << 2 = 1024,
    // and six qp steps up it doubles to 2048.
    EXPECT_EQ(t.level4x4Table[0][0][0], 640);
    EXPECT_EQ(t.level4x4Table[0][0][5], 1024);
    EXPECT_EQ(t.level4x4Table[3][6][5], 2048);
    // qp 51 takes norm row 51 % 6 = 3 and shift 51 / 6 + 2 = 10; the 8x8 table below shifts by 8
    // only.
    EXPECT_EQ(t.level4x4Table[0][51][0], (14 * 16) << 10);
    EXPECT_EQ(t.level8x8Table[1][51][0], (28 * 16) << 8);
}

// Parameter sets with lists given in scan order, parsed by the decoder, then AssignQuantParams.
struct ListCase {
    const char *name;
    bool spsMatrix;
    std::vector<int> sps[8];
    bool ppsMatrix;
    std::vector<int> pps[8];
    // Decides both whether the PPS can carry 8x8 lists and whether RunLists compares the 8x8
    // tables.
    int transform8x8;
};

void RunLists(const ListCase &c, const int32_t (&w4)[6][4][4], const int32_t (&w8)[2][8][8])
{
    DecoderContext dec;
    SpsFields s;
    // A profile with scaling list syntax is needed, or WriteSps would leave the matrix out.
    s.profile = 100;
    s.scalingMatrix = c.spsMatrix;
    for (int i = 0; i < 8; i++) {
        s.lists[i] = c.sps[i];
    }
    PpsFields p;
    // The transform flag and the PPS lists are written only as part of the tail.
    p.tail = true;
    p.transform8x8 = c.transform8x8;
    p.scalingMatrix = c.ppsMatrix;
    for (int i = 0; i < 8; i++) {
        p.lists[i] = c.pps[i];
    }
    ASSERT_EQ(dec.Sps(WriteSps(s)), 0u) << c.name;
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u) << c.name;
    h264d::DequantTables t{};
    h264d::InitDequantTables(&t);
    // Both sets keep the default id 0, hence slot 0 in each list.
    h264d::AssignQuantParams(&t, *dec.ctx()->sps_list[0], *dec.ctx()->pps_list[0]);
    ExpectTables(t, w4, w8, c.transform8x8 != 0, c.name);
}

TEST(Dequant, RuleAInTheSps)
{
    ListCase c{"SPS lists 0 and 4, 8x8 intra", true, {}, false, {}, 1};
    c.sps[0] = Ramp(16, 3, 7);
    c.sps[4] = Ramp(16, 40, 3);
    c.sps[6] = Ramp(64, 5, 11);
    int32_t w4[6][4][4], w8[2][8][8];
    std::vector<int> l0 = c.sps[0], l4 = c.sps[4];
    Fill4(w4[0], l0.data());
    Fill4(w4[1], l0.data());  // absent list 1: the list before
    // The fall-back chains: list 2 copies list 1, which is itself a copy of list 0.
    Fill4(w4[2], l0.data());
    Fill4(w4[3], kD4Inter);   // absent list 3: the default
    Fill4(w4[4], l4.data());
    Fill4(w4[5], l4.data());
    Fill8(w8[0], c.sps[6].data());
    // List 7 is absent and has no earlier inter 8x8 list to copy, so it takes the default.
    Fill8(w8[1], kD8Inter);
    RunLists(c, w4, w8);
}

TEST(Dequant, UseDefaultFlagTakesTheStandardList)
{
    ListCase c{"first delta gives 0", true, {}, false, {}, 1};
    // WriteLists codes this as the single delta -8, which brings the first scale to 0 and selects
    // the default list.
    c.sps[0] = {0};  // nextScale 0 at j = 0
    c.sps[3] = Ramp(16, 9, 5);
    c.sps[7] = {0};
    int32_t w4[6][4][4], w8[2][8][8];
    Fill4(w4[0], kD4Intra);
    // Absent lists 1 and 2 copy what list 0 resolved to, here the default.
    Fill4(w4[1], kD4Intra);
    Fill4(w4[2], kD4Intra);
    Fill4(w4[3], c.sps[3].data());
    Fill4(w4[4], c.sps[3].data());
    Fill4(w4[5], c.sps[3].data());
    Fill8(w8[0], kD8Intra);
    Fill8(w8[1], kD8Inter);
    RunLists(c, w4, w8);
}

TEST(Dequant, RuleBKeepsTheSpsLevelWhenThePpsOmitsAList)
{
    ListCase c{"SPS and PPS lists", true, {}, true, {}, 1};
    c.sps[0] = Ramp(16, 3, 7);
    c.sps[3] = Ramp(16, 50, 9);
    c.sps[6] = Ramp(64, 5, 11);
    c.pps[1] = Ramp(16, 77, 2);  // list 0 absent: the SPS's list 0 stays
    c.pps[7] = Ramp(64, 8, 3);
    int32_t w4[6][4][4], w8[2][8][8];
    Fill4(w4[0], c.sps[0].data());
    Fill4(w4[1], c.pps[1].data());
    // List 2 follows list 1 of the PPS, although in the SPS the same list resolves to the SPS's
    // list 0.
    Fill4(w4[2], c.pps[1].data());
    Fill4(w4[3], c.sps[3].data());
    Fill4(w4[4], c.sps[3].data());  // absent in the PPS: the list before, at the PPS level
    Fill4(w4[5], c.sps[3].data());
    // List 6 is absent in the PPS, so it falls back to the SPS's list and not to the default.
    Fill8(w8[0], c.sps[6].data());
    Fill8(w8[1], c.pps[7].data());
    RunLists(c, w4, w8);
}

TEST(Dequant, PpsListsAloneFallBackByRuleA)
{
    // With no matrix in the SPS, absent PPS lists fall back to the defaults, not to flat 16. The
    // 8x8 transform is off, so w8 stays unfilled and unread.
    ListCase c{"PPS lists only", false, {}, true, {}, 0};
    c.pps[2] = Ramp(16, 11, 13);
    int32_t w4[6][4][4], w8[2][8][8];
    Fill4(w4[0], kD4Intra);
    Fill4(w4[1], kD4Intra);
    Fill4(w4[2], c.pps[2].data());
    Fill4(w4[3], kD4Inter);
    Fill4(w4[4], kD4Inter);
    Fill4(w4[5], kD4Inter);
    RunLists(c, w4, w8);
}

// A High profile SPS with a scaling matrix whose list 0 is given (the others absent).
SpsFields HighWithList0(std::vector<int> list0)
{
    SpsFields s;
    s.profile = 100;
    s.scalingMatrix = true;
    s.lists[0] = std::move(list0);
    return s;
}

TEST(Dequant, MainSpsAfterAHighSpsWithMatricesIsFlat)
{
    DecoderContext dec;
    const SpsFields high = HighWithList0(Ramp(16, 3, 7));
    PpsFields p;
    ASSERT_EQ(dec.Sps(WriteSps(high)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    // Only zeroed, not initialised, so AssignQuantParams has to build every table that is checked
    // at the end.
    h264d::DequantTables t{};
    h264d::AssignQuantParams(&t, *dec.ctx()->sps_list[0], *dec.ctx()->pps_list[0]);
    // The ramp starts at 4, giving 4 * 10 << 2 = 160 where flat weights give 640.
    EXPECT_NE(t.level4x4Table[0][0][0], 640);
    // Same id 0, so this set takes over slot 0. Its profile 77 carries no lists, and nothing of
    // the earlier matrix may remain in the tables; the PPS is not sent again.
    ASSERT_EQ(dec.Sps(WriteSps(SpsFields{})), 0u);
    h264d::AssignQuantParams(&t, *dec.ctx()->sps_list[0], *dec.ctx()->pps_list[0]);
    int32_t w4[6][4][4], w8[2][8][8];
    for (auto &l : w4) for (auto &r : l) for (int32_t &v : r) v = 16;
    for (auto &l : w8) for (auto &r : l) for (int32_t &v : r) v = 16;
    ExpectTables(t, w4, w8, true, "Main after High");
}

// One decoder's tables follow each slice's parameter sets as they change and change back, the
// same as tables built afresh for that slice.
TEST(Dequant, ReusedTablesFollowEveryChangeOfLists)
{
    DecoderContext dec;
    SpsFields withLists = HighWithList0(Ramp(16, 3, 7));
    withLists.lists[6] = Ramp(64, 5, 11);
    SpsFields other = withLists;
    // Differs in list 0, and so in lists 1 and 2 that copy it; the 8x8 lists stay the same.
    other.lists[0] = Ramp(16, 9, 5);
    SpsFields flat;
    flat.profile = 100;
    PpsFields p;
    p.tail = true;
    p.transform8x8 = 1;
    // Sent before any SPS, and expected to parse all the same.
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    h264d::DequantTables t{};
    h264d::InitDequantTables(&t);
    // Covers repeated lists, lists to flat and back, one set of lists to another and back, and
    // flat repeated.
    const SpsFields *order[] = {&withLists, &withLists, &flat, &withLists, &other, &withLists, &flat, &flat};
    int step = 0;
    for (const SpsFields *sps : order) {
        ASSERT_EQ(dec.Sps(WriteSps(*sps)), 0u);
        ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
        h264d::AssignQuantParams(&t, *dec.ctx()->sps_list[0], *dec.ctx()->pps_list[0]);
        // t carries over from step to step while this one starts anew, so a table left stale by a
        // change shows up as a difference. Agreement alone does not prove the values right; the
        // tests above check those.
        h264d::DequantTables fresh{};
        h264d::InitDequantTables(&fresh);
        h264d::AssignQuantParams(&fresh, *dec.ctx()->sps_list[0], *dec.ctx()->pps_list[0]);
        for (int list = 0; list < 6; list++) {
            // One comparison spans all 52 qp values of 16 coefficients each for this list.
            ASSERT_EQ(std::memcmp(t.level4x4Table[list], fresh.level4x4Table[list], sizeof(int32_t) * 52 * 16), 0)
                << "step " << step << " 4x4 list " << list;
        }
        for (int list = 0; list < 2; list++) {
            ASSERT_EQ(std::memcmp(t.level8x8Table[list], fresh.level8x8Table[list], sizeof(int32_t) * 52 * 64), 0)
                << "step " << step << " 8x8 list " << list;
        }
        step++;
    }
}

}  // namespace
