// Pieces of the macroblock layer against the test's own formulation of the standard: list-0
// motion-vector prediction (8.4.1.3) over every availability combination, the vector clamp,
// the loop filter's boundary strengths (8.7.2.1) over random macroblock pairs, and the
// arithmetic decoder's lookup tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "decoder_fixture.h"
#include "mb/h264d_cabac.h"
#include "mb/h264d_mb_decode.h"

using namespace h264d_test;

namespace {

struct Nb {
    int ref;  // -2 not available, -1 intra, else the index
    int mvx, mvy;
};

int Med(int a, int b, int c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// 8.4.1.3 for one partition: C replaced by D when not available, the directional rules of
// 16x8 and 8x16, then B and C replaced by A when both are missing, one match or the median.
std::pair<int, int> Direct(Nb a, Nb b, Nb c, Nb d, int ref, int shape, int part)
{
    if (c.ref == -2) {
        c = d;
    }
    if (shape == 1 && part == 0 && b.ref == ref) return {b.mvx, b.mvy};
    if (shape == 1 && part == 1 && a.ref == ref) return {a.mvx, a.mvy};
    if (shape == 2 && part == 0 && a.ref == ref) return {a.mvx, a.mvy};
    if (shape == 2 && part == 1 && c.ref == ref) return {c.mvx, c.mvy};
    if (b.ref == -2 && c.ref == -2 && a.ref != -2) {
        b = a;
        c = a;
    }
    const int matches = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
    if (matches == 1) {
        const Nb &n = a.ref == ref ? a : (b.ref == ref ? b : c);
        return {n.mvx, n.mvy};
    }
    return {Med(a.mvx, b.mvx, c.mvx), Med(a.mvy, b.mvy, c.mvy)};
}

TEST(MotionVectorPrediction, EveryRuleAndAvailabilityAgainstTheStandard)
{
    std::mt19937 rng(7);
    const int refs[] = {-2, -1, 0, 1};
    int cases = 0;
    // shape 0: 16x16, 1: 16x8, 2: 8x16, 3: an 8x8 quadrant or sub-block (median only).
    for (int shape = 0; shape < 4; shape++) {
        for (int part = 0; part < 2; part++) {
            for (int combo = 0; combo < 256; combo++) {
                int8_t refCache[h264d::kCacheCells];
                int16_t mvCache[h264d::kCacheCells][2];
                for (int c = 0; c < h264d::kCacheCells; c++) {
                    refCache[c] = -2;
                    mvCache[c][0] = static_cast<int16_t>(static_cast<int>(rng() % 64) - 32);
                    mvCache[c][1] = static_cast<int16_t>(static_cast<int>(rng() % 64) - 32);
                }
                int cell = 24, width = 4;
                if (shape == 1) {
                    cell = part == 0 ? 24 : 56;
                } else if (shape == 2) {
                    cell = part == 0 ? 24 : 26;
                    width = 2;
                } else if (shape == 3) {
                    cell = part == 0 ? 41 : 58;  // block 3 of quadrant 0; quadrant 3
                    width = part == 0 ? 1 : 2;
                }
                const int cells[4] = {cell - 1, cell - 16, cell - 16 + width, cell - 17};
                Nb nb[4];
                for (int k = 0; k < 4; k++) {
                    const int ref = refs[(combo >> (2 * k)) & 3];
                    refCache[cells[k]] = static_cast<int8_t>(ref);
                    if (ref == -2) {
                        mvCache[cells[k]][0] = 0;
                        mvCache[cells[k]][1] = 0;
                    }
                    nb[k] = Nb{ref, mvCache[cells[k]][0], mvCache[cells[k]][1]};
                }
                for (int ref = 0; ref < 2; ref++) {
                    const uint32_t got =
                        shape == 0 ? h264d::Get16x16Mvp(refCache, mvCache, ref)
                                   : h264d::GetMvp(refCache, mvCache, ref, width, cell,
                                                   shape == 1 ? h264d::kMvpRule16x8
                                                              : (shape == 2 ? h264d::kMvpRule8x16 : h264d::kMvpRuleMedian));
                    const auto want = Direct(nb[0], nb[1], nb[2], nb[3], ref, shape == 3 ? 0 : shape, part);
                    ASSERT_EQ(h264d::MvX(got), want.first) << shape << " " << part << " " << combo << " " << ref;
                    ASSERT_EQ(h264d::MvY(got), want.second) << shape << " " << part << " " << combo << " " << ref;
                    cases++;
                }
                if (shape == 0 && part == 0) {
                    // P_Skip: zero when A or B is missing or either is reference 0 with a zero vector.
                    h264d::MbState s{};
                    std::memcpy(s.refCache, refCache, sizeof refCache);
                    std::memcpy(s.mvCache, mvCache, sizeof mvCache);
                    const bool zero = nb[0].ref == -2 || nb[1].ref == -2 ||
                                      (nb[0].ref == 0 && nb[0].mvx == 0 && nb[0].mvy == 0) ||
                                      (nb[1].ref == 0 && nb[1].mvx == 0 && nb[1].mvy == 0);
                    const auto want = zero ? std::make_pair(0, 0) : Direct(nb[0], nb[1], nb[2], nb[3], 0, 0, 0);
                    const uint32_t got = h264d::PSkipMv(s);
                    ASSERT_EQ(h264d::MvX(got), want.first) << combo;
                    ASSERT_EQ(h264d::MvY(got), want.second) << combo;
                }
            }
        }
    }
    EXPECT_EQ(cases, 4 * 2 * 256 * 2);
}

TEST(MotionVectorClamp, BlocksStayInsideTheBorder)
{
    struct Row {
        int px, py, mvx, mvy, wantX, wantY;  // wanted block positions in whole samples
    } rows[] = {
        {0, 0, -4 * 100, 0, -24, 0},           // 100 samples left
        {32, 16, -4 * 200, -4 * 100, -24, -24},
        {160, 0, 4 * 400, 0, 176 + 8, 0},      // far right of a 176-wide picture
        {0, 128, 0, 4 * 300, 0, 144 + 8},
        {16, 16, -4 * 40 + 3, 4 * 5 + 1, -24, 21},  // clamped to a whole sample
        {16, 16, -4 * 40 + 8 * 4 + 1, 0, -24 + 8, 16},  // -16: inside, kept with its fraction
    };
    for (const Row &r : rows) {
        int mvx = r.mvx, mvy = r.mvy;
        h264d::ClampMv(r.px, r.py, 176, 144, &mvx, &mvy);
        EXPECT_EQ(r.px + (mvx >> 2), r.wantX) << r.px << "," << r.mvx;
        EXPECT_EQ(r.py + (mvy >> 2), r.wantY) << r.py << "," << r.mvy;
        if (r.px + (r.mvx >> 2) < -24 || r.px + (r.mvx >> 2) > 176 + 8) {
            EXPECT_EQ(mvx & 3, 0);
        } else {
            EXPECT_EQ(mvx, r.mvx);
        }
    }
}

// 8.7.2.1 for one segment of frame macroblocks in P slices.
int DirectStrength(const h264d::MbRecord &p, int bp, const h264d::MbRecord &q, int bq, bool mbEdge, int refP,
                   int refQ)
{
    if (p.mbType <= 2 || q.mbType <= 2) {
        return mbEdge ? 4 : 3;
    }
    if (p.nnz[bp] || q.nnz[bq]) {
        return 2;
    }
    if (refP != refQ) {
        return 1;
    }
    return std::abs(p.mv[bp][0] - q.mv[bq][0]) >= 4 || std::abs(p.mv[bp][1] - q.mv[bq][1]) >= 4 ? 1 : 0;
}

TEST(BoundaryStrength, RandomPairsAgainstTheStandard)
{
    DecoderContext dec;
    h264d::DecObj *ctx = dec.ctx();
    h264d::MbRecord records[4] = {};
    uint8_t ids[4][4] = {};
    ctx->mbRecords = records;
    ctx->widthInMbs = 2;
    ctx->refIdentity = ids;
    ctx->refIdentityCount = 4;
    std::mt19937 rng(11);
    const int8_t types[] = {h264d::kMbINxN, h264d::kMbI16x16, h264d::kMbIPcm, h264d::kMbP16x16, h264d::kMbP8x8,
                            h264d::kMbPSkip};
    int ones = 0, zeros = 0;
    for (int round = 0; round < 2000; round++) {
        for (int m = 0; m < 4; m++) {
            h264d::MbRecord &r = records[m];
            r = h264d::MbRecord{};
            r.mbType = types[rng() % 6];
            for (int b = 0; b < 16; b++) {
                r.nnz[b] = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 16) : 0;
                // Vectors close together, so that differences of 3 and 4 both occur.
                r.mv[b][0] = static_cast<int16_t>(static_cast<int>(rng() % 9) - 4);
                r.mv[b][1] = static_cast<int16_t>(static_cast<int>(rng() % 9) - 4);
            }
            for (int qd = 0; qd < 4; qd++) {
                r.refIdx[qd] = static_cast<int8_t>(rng() % 2);
                // Equal indices may name different pictures (another slice's list) and back.
                ids[m][qd] = static_cast<uint8_t>(rng() % 3);
            }
            if (r.mbType == h264d::kMbP16x16 || r.mbType == h264d::kMbPSkip) {
                // One vector and one reference for the whole macroblock, no residual for P_Skip.
                for (int b = 1; b < 16; b++) {
                    r.mv[b][0] = r.mv[0][0];
                    r.mv[b][1] = r.mv[0][1];
                    r.nnz[b] = r.mbType == h264d::kMbPSkip ? 0 : r.nnz[b];
                }
                r.nnz[0] = r.mbType == h264d::kMbPSkip ? 0 : r.nnz[0];
                for (int qd = 1; qd < 4; qd++) {
                    r.refIdx[qd] = r.refIdx[0];
                    ids[m][qd] = ids[m][0];
                }
            }
        }
        // Macroblock 3 with its left (2) and top (1) neighbours.
        uint8_t vert[16], horz[16];
        h264d::get_vert_edge_strength(ctx, 1, 3, vert);
        h264d::get_horz_edge_strength(ctx, 1, 3, horz);
        const auto quad = [](int b) { return (b >> 3) * 2 + ((b & 3) >> 1); };
        for (int e = 0; e < 4; e++) {
            for (int i = 0; i < 4; i++) {
                const int bq = 4 * i + e;
                const h264d::MbRecord &pv = e == 0 ? records[2] : records[3];
                const int bpv = e == 0 ? 4 * i + 3 : bq - 1;
                const int mp = e == 0 ? 2 : 3;
                const int want = DirectStrength(pv, bpv, records[3], bq, e == 0, ids[mp][quad(bpv)], ids[3][quad(bq)]);
                ASSERT_EQ(vert[4 * e + i], want) << "vertical edge " << e << " segment " << i << " round " << round;
                const int bqh = 4 * e + i;
                const h264d::MbRecord &ph = e == 0 ? records[1] : records[3];
                const int bph = e == 0 ? 12 + i : bqh - 4;
                const int mh = e == 0 ? 1 : 3;
                const int wantH = DirectStrength(ph, bph, records[3], bqh, e == 0, ids[mh][quad(bph)], ids[3][quad(bqh)]);
                ASSERT_EQ(horz[4 * e + i], wantH) << "horizontal edge " << e << " segment " << i;
                ones += want == 1;
                zeros += want == 0;
            }
        }
    }
    EXPECT_GT(ones, 100);
    EXPECT_GT(zeros, 100);
    ctx->mbRecords = nullptr;
    ctx->refIdentity = nullptr;
}

// The loop filter asks whether two quadrants predict from one picture: slices of one picture
// may order their lists differently, so a quadrant's identity is its picture's, not its index;
// an intra quadrant and an index past the list name no picture.
TEST(RefIdentity, OnePictureOneIdentityWhateverItsPlaceInAList)
{
    DecoderContext dec;
    h264d::DecObj *ctx = dec.ctx();
    h264d::Dpb dpb{};
    h264d::FrameStore stores[3] = {};
    dpb.size = 3;
    for (int j = 0; j < 3; j++) {
        dpb.fs[j] = &stores[j];
    }
    h264d::Dpb *const saved = ctx->common->dpb;
    ctx->common->dpb = &dpb;
    h264d::MbRecord records[2] = {};
    uint8_t ids[2][4] = {};
    ctx->refIdentity = ids;
    ctx->refIdentityCount = 2;
    struct Slice {
        int order[3];  // the frame stores of list entries 0-2
        int8_t refIdx[4];
    } slices[2] = {{{2, 0, 1}, {0, 1, 2, -1}}, {{1, 2, 0}, {1, 2, 0, 3}}};
    for (int m = 0; m < 2; m++) {
        for (int i = 0; i < 3; i++) {
            ctx->refList[0][i] = &stores[slices[m].order[i]].pic;
        }
        ctx->listLength[0] = 3;
        h264d::SetRefIdentities(ctx);
        std::memcpy(records[m].refIdx, slices[m].refIdx, 4);
        ctx->mb.mbAddr = m;
        ctx->mb.cur = &records[m];
        h264d::SaveRefIdentity(ctx);
    }
    // Both slices' quadrants 0-2 name frame stores 2, 0, 1 by other indices.
    for (int q = 0; q < 3; q++) {
        EXPECT_EQ(ids[0][q], ids[1][q]) << q;
        EXPECT_NE(ids[0][q], h264d::kNoRefIdentity) << q;
    }
    EXPECT_NE(ids[0][0], ids[0][1]);
    EXPECT_NE(ids[0][1], ids[0][2]);
    EXPECT_EQ(ids[0][3], h264d::kNoRefIdentity);  // intra
    EXPECT_EQ(ids[1][3], h264d::kNoRefIdentity);  // index 3 of a list of three
    ctx->refIdentity = nullptr;
    ctx->common->dpb = saved;
}

// The arithmetic decoder's lookup tables against the standard's rules written out here.
TEST(CabacTables, LookupTablesFollowTheStandardsTables)
{
    // Four rows of rangeTabLPS as Table 9-44 prints them, first and last.
    const uint8_t rows[][4] = {{128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}};
    for (int s = 0; s < 4; s++) {
        for (int q = 0; q < 4; q++) {
            EXPECT_EQ(h264d::g_h264LpsRange[128 * q + 2 * s], rows[s][q]);
            EXPECT_EQ(h264d::g_h264LpsRange[128 * q + 2 * s + 1], rows[s][q]);
        }
    }
    EXPECT_EQ(h264d::g_h264LpsRange[128 * 3 + 2 * 62], 9);
    EXPECT_EQ(h264d::g_h264LpsRange[2 * 63], 2);
    for (int s = 0; s < 63; s++) {
        for (int q = 0; q < 4; q++) {
            EXPECT_GE(h264d::g_rangeTabLps[s][q], h264d::g_rangeTabLps[s + 1][q]) << "falls with the state";
            if (q < 3) {
                EXPECT_LE(h264d::g_rangeTabLps[s][q], h264d::g_rangeTabLps[s][q + 1]);
            }
        }
    }
    for (int v = 1; v < 512; v++) {
        int shift = 0;
        while ((v << shift) < 256) {
            shift++;
        }
        EXPECT_EQ(h264d::g_normShift[v], shift) << v;
    }
    EXPECT_EQ(h264d::g_normShift[0], 9);
    for (int s = 0; s < 128; s++) {
        const int p = s >> 1, mps = s & 1;
        const int afterMps = h264d::g_h264MlpsState[128 + s], afterLps = h264d::g_h264MlpsState[127 - s];
        EXPECT_EQ(afterMps & 1, mps);
        EXPECT_EQ(afterMps >> 1, p == 63 ? 63 : std::min(p + 1, 62));
        EXPECT_EQ(afterLps & 1, p == 0 ? 1 - mps : mps) << "valMPS flips at state 0";
        EXPECT_EQ(afterLps >> 1, h264d::g_transIdxLps[p]);
    }
    // Context 0 of an I slice at QP 26 (m 20, n -15): preCtxState 17, state byte 2 * (63 - 17).
    EXPECT_EQ(h264d::g_cabacContextInitI[0][0], 20);
    EXPECT_EQ(h264d::g_cabacContextInitI[0][1], -15);
}

}  // namespace
