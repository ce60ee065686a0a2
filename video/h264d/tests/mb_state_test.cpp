// Neighbour availability, the neighbour caches, constrained intra prediction and the saved
// macroblock record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "syntax/h264d_mb.h"

namespace {

constexpr int kW = 5;
constexpr int kH = 4;

// Decoding order of the 4x4 blocks by raster position (x, y), and of the 8x8 blocks.
int Order4x4(int x, int y)
{
    return 4 * (2 * (y / 2) + x / 2) + 2 * (y % 2) + x % 2;
}

// Is the luma sample (xr, yr), relative to macroblock addr, decoded before the block of size
// `size` at (bx, by) of that macroblock, inside the slice starting at first? Written from the
// picture's geometry and decoding order alone.
bool SampleAvailable(int addr, int first, int size, int bx, int by, int xr, int yr)
{
    const int mbX = addr % kW, mbY = addr / kW;
    const int x = mbX * 16 + xr, y = mbY * 16 + yr;
    if (x < 0 || y < 0 || x >= kW * 16 || y >= kH * 16) {
        return false;
    }
    const int n = (y / 16) * kW + x / 16;
    if (n != addr) {
        return n < addr && n >= first;
    }
    const int cx = (x % 16) / size, cy = (y % 16) / size;
    if (size == 4) {
        return Order4x4(cx, cy) < Order4x4(bx, by);
    }
    return cy * 2 + cx < by * 2 + bx;
}

uint8_t ExpectedMask(int addr, int first, int size, int bx, int by)
{
    const int x0 = bx * size, y0 = by * size;
    uint8_t mask = 0;
    mask |= SampleAvailable(addr, first, size, bx, by, x0 - 1, y0) ? 1 : 0;
    mask |= SampleAvailable(addr, first, size, bx, by, x0, y0 - 1) ? 2 : 0;
    mask |= SampleAvailable(addr, first, size, bx, by, x0 + size, y0 - 1) ? 4 : 0;
    mask |= SampleAvailable(addr, first, size, bx, by, x0 - 1, y0 - 1) ? 8 : 0;
    return mask;
}

uint32_t ExpectedFlags(int addr, int first)
{
    uint32_t f = 0;
    f |= SampleAvailable(addr, first, 16, 0, 0, -1, 0) ? h264d::kNbA : 0;
    f |= SampleAvailable(addr, first, 16, 0, 0, 0, -1) ? h264d::kNbB : 0;
    f |= SampleAvailable(addr, first, 16, 0, 0, 16, -1) ? h264d::kNbC : 0;
    f |= SampleAvailable(addr, first, 16, 0, 0, -1, -1) ? h264d::kNbD : 0;
    return f;
}

struct Picture {
    std::vector<h264d::MbRecord> records = std::vector<h264d::MbRecord>(kW * kH);
    h264d::MbState state{};
    h264d::MbSliceView slice{kW, 0, 30, 0, 0, 0, 0};
};

// A macroblock known to be P_Skip reads only its neighbours' motion: every motion cell, the
// neighbour pointers and flags, the position and the QP predictor come out as a full update
// leaves them, at every macroblock of a slice starting mid-row.
TEST(MbUpdate, AMotionOnlyUpdateReadsTheMotionAFullOneReads)
{
    Picture pic;
    for (int i = 0; i < kW * kH; i++) {
        h264d::MbRecord &r = pic.records[i];
        r.mbType = h264d::kMbP16x16;
        for (int b = 0; b < 16; b++) {
            r.mv[b][0] = static_cast<int16_t>(i * 100 + b);
            r.mv[b][1] = static_cast<int16_t>(-(i * 100 + 3 * b));
        }
        for (int q = 0; q < 4; q++) {
            r.refIdx[q] = static_cast<int8_t>((i + q) % 3);
        }
    }
    pic.slice.firstMb = 7;
    h264d::MbState full{}, motion{};
    for (int addr = pic.slice.firstMb; addr < kW * kH; addr++) {
        const uint32_t flags = h264d::MbUpdate(&full, pic.records.data(), pic.slice, addr);
        ASSERT_EQ(h264d::MbUpdate(&motion, pic.records.data(), pic.slice, addr, true), flags) << "addr " << addr;
        EXPECT_EQ(std::memcmp(full.refCache, motion.refCache, sizeof full.refCache), 0) << "addr " << addr;
        EXPECT_EQ(std::memcmp(full.mvCache, motion.mvCache, sizeof full.mvCache), 0) << "addr " << addr;
        EXPECT_EQ(full.nbA, motion.nbA);
        EXPECT_EQ(full.nbB, motion.nbB);
        EXPECT_EQ(full.nbC, motion.nbC);
        EXPECT_EQ(full.nbD, motion.nbD);
        EXPECT_EQ(full.cur, motion.cur);
        EXPECT_EQ(full.mbX, motion.mbX);
        EXPECT_EQ(full.mbY, motion.mbY);
        EXPECT_EQ(full.predQp, motion.predQp);
    }
}

TEST(MbUpdate, AvailabilityOverEveryMacroblockOfThreeSlices)
{
    // A slice starting mid-row, one starting in the last column, one starting in the first row.
    for (int first : {7, 9, 0}) {
        Picture pic;
        pic.slice.firstMb = first;
        for (int addr = first; addr < kW * kH; addr++) {
            const uint32_t flags = h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, addr);
            EXPECT_EQ(flags, ExpectedFlags(addr, first)) << "addr " << addr << " first " << first;
            EXPECT_EQ(pic.state.mbX, addr % kW);
            EXPECT_EQ(pic.state.mbY, addr / kW);
            for (int b = 0; b < 4; b++) {
                EXPECT_EQ(pic.state.intraAvail8x8[b], ExpectedMask(addr, first, 8, b % 2, b / 2))
                    << "addr " << addr << " first " << first << " 8x8 " << b;
            }
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 4; x++) {
                    EXPECT_EQ(pic.state.intraAvail4x4[Order4x4(x, y)], ExpectedMask(addr, first, 4, x, y))
                        << "addr " << addr << " first " << first << " 4x4 " << x << "," << y;
                }
            }
        }
    }
}

TEST(MbUpdate, NamedPositions)
{
    struct Row {
        int addr, first;
        uint32_t flags;
    } rows[] = {
        {7, 7, 0},                                   // mid-row slice start: no left though mbX > 0
        {8, 7, h264d::kNbA},                         // no top: 3 precedes the slice
        {12, 7, h264d::kNbA | h264d::kNbB | h264d::kNbC},  // top-left 6 precedes the slice
        {13, 7, 15},
        {9, 0, h264d::kNbA | h264d::kNbB | h264d::kNbD},  // last column: never a top-right
        {2, 0, h264d::kNbA},                         // first row: none of B, C, D
        {5, 0, h264d::kNbB | h264d::kNbC},           // first column: none of A, D
        {9, 9, 0},
        {10, 6, h264d::kNbC},                        // only the slice's first macroblock, above right
    };
    for (const Row &r : rows) {
        Picture pic;
        pic.slice.firstMb = r.first;
        EXPECT_EQ(h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, r.addr), r.flags)
            << r.addr << " " << r.first;
    }
}

TEST(MbUpdate, CachesTakeTheNeighboursEdgesOrTheNotAvailableValues)
{
    Picture pic;
    for (int i = 0; i < kW * kH; i++) {
        h264d::MbRecord &r = pic.records[i];
        r.mbType = h264d::kMbP16x16;
        for (int b = 0; b < 16; b++) {
            r.nnz[b] = static_cast<uint8_t>(i * 16 + b);
            r.intraPredMode[b] = static_cast<int8_t>(b % 9);
            r.mv[b][0] = static_cast<int16_t>(i * 100 + b);
            r.mv[b][1] = static_cast<int16_t>(-(i * 100 + b));
            r.mvd[b][0] = static_cast<int16_t>(b);
            r.mvd[b][1] = static_cast<int16_t>(i);
        }
        for (int q = 0; q < 4; q++) {
            r.refIdx[q] = static_cast<int8_t>(i % 7 + q);
        }
        for (int c = 0; c < 8; c++) {
            r.nnzChroma[c] = static_cast<uint8_t>(200 + c);
        }
    }
    pic.slice.firstMb = 0;
    pic.slice.entropyCodingModeFlag = 1;  // the vector differences are CABAC context
    const int addr = 6;  // A = 5, B = 1, C = 2, D = 0
    ASSERT_EQ(h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, addr), 15u);
    const h264d::MbState &s = pic.state;
    for (int row = 0; row < 4; row++) {
        const int cell = 24 + 16 * row - 1;
        EXPECT_EQ(s.nnzCache[cell], 5 * 16 + 4 * row + 3);
        EXPECT_EQ(s.mvCache[cell][0], 500 + 4 * row + 3);
        EXPECT_EQ(s.mvdCache[cell][1], 5);
        EXPECT_EQ(s.refCache[cell], pic.records[5].refIdx[row < 2 ? 1 : 3]);
        EXPECT_EQ(s.ipredCache[cell], (4 * row + 3) % 9);
    }
    for (int col = 0; col < 4; col++) {
        const int cell = 8 + col;
        EXPECT_EQ(s.nnzCache[cell], 1 * 16 + 12 + col);
        EXPECT_EQ(s.mvCache[cell][1], -(100 + 12 + col));
        EXPECT_EQ(s.refCache[cell], pic.records[1].refIdx[col < 2 ? 2 : 3]);
    }
    EXPECT_EQ(s.refCache[h264d::kCellTopLeft], pic.records[0].refIdx[3]);
    EXPECT_EQ(s.mvCache[h264d::kCellTopLeft][0], 15);
    EXPECT_EQ(s.refCache[h264d::kCellTopRight], pic.records[2].refIdx[2]);
    EXPECT_EQ(s.mvCache[h264d::kCellTopRight][0], 200 + 12);
    for (int row = 1; row <= 4; row++) {
        EXPECT_EQ(s.refCache[16 * row + 12], -2);  // blocks to the right: never available
    }
    // Chroma counts: Cb at columns 4-5 rows 1-2, Cr rows 4-5.
    EXPECT_EQ(s.nnzCache[19], 201);
    EXPECT_EQ(s.nnzCache[35], 203);
    EXPECT_EQ(s.nnzCache[67], 205);
    EXPECT_EQ(s.nnzCache[83], 207);
    EXPECT_EQ(s.nnzCache[4], 202);
    EXPECT_EQ(s.nnzCache[5], 203);
    EXPECT_EQ(s.nnzCache[52], 206);
    EXPECT_EQ(s.nnzCache[53], 207);

    // The first macroblock of the picture sees only the not-available values.
    ASSERT_EQ(h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, 0), 0u);
    for (int cell : {23, 39, 55, 71, 8, 9, 10, 11, 19, 35, 67, 83, 4, 5, 52, 53}) {
        EXPECT_EQ(s.nnzCache[cell], 128) << cell;
    }
    for (int cell : {23, 71, 8, 11, 7, 12}) {
        EXPECT_EQ(s.refCache[cell], -2) << cell;
        EXPECT_EQ(s.mvCache[cell][0], 0) << cell;
    }
    for (int cell : {23, 71, 8, 11}) {
        EXPECT_EQ(s.ipredCache[cell], -1) << cell;
    }
    EXPECT_EQ(s.nbA, h264d::GetInvalidIntraNeighbor());
    EXPECT_EQ(s.nbD, h264d::GetInvalidIntraNeighbor());
}

TEST(MbUpdate, QpPredictionRestartsAtTheSlicesFirstMacroblock)
{
    Picture pic;
    pic.slice.firstMb = 3;
    pic.slice.sliceQp = 28;
    pic.state.qp = 40;
    pic.state.predQp = 12;
    h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, 3);
    EXPECT_EQ(pic.state.predQp, 28);
    EXPECT_EQ(pic.state.prevQpDelta, 0);
    pic.state.qp = 31;  // the macroblock decoded QP 31
    h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, 4);
    EXPECT_EQ(pic.state.predQp, 31);
    EXPECT_EQ(pic.state.prevQpDelta, 3);
}

TEST(Sentinels, CarryTheInferredValuesAndDifferOnlyInCbp)
{
    const h264d::MbRecord *intra = h264d::GetInvalidIntraNeighbor();
    const h264d::MbRecord *inter = h264d::GetInvalidInterNeighbor();
    EXPECT_EQ(intra->cbp, 0x1CF);
    EXPECT_EQ(inter->cbp, 0);
    for (const h264d::MbRecord *r : {intra, inter}) {
        EXPECT_EQ(r->mbType, -1);
        EXPECT_EQ(r->qp, -1);
        EXPECT_EQ(r->qpCb, -1);
        EXPECT_EQ(r->qpCr, -1);
        for (int q = 0; q < 4; q++) {
            EXPECT_EQ(r->refIdx[q], -2);
        }
        for (int b = 0; b < 16; b++) {
            EXPECT_EQ(r->intraPredMode[b], -1);
            EXPECT_EQ(r->nnz[b], 0);
            EXPECT_EQ(r->mv[b][0] | r->mv[b][1] | r->mvd[b][0] | r->mvd[b][1], 0);
        }
    }
    h264d::MbRecord a = *intra, b = *inter;
    a.cbp = b.cbp = 0;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // The range tests: I_PCM is intra for both; types 5 and up are inter.
    EXPECT_TRUE(h264d::IsIntraMb(h264d::kMbIPcm) && h264d::IsIntraForDeblocking(h264d::kMbIPcm));
    EXPECT_FALSE(h264d::IsIntraMb(h264d::kMbP16x16) || h264d::IsIntraForDeblocking(h264d::kMbP16x16));
    EXPECT_TRUE(h264d::IsIntraMb(h264d::kMbSentinel));
}

TEST(ConstrainedIntra, InterNeighboursCountAsOutsideButKeepTheirRecordsForEntropy)
{
    Picture pic;
    pic.slice.firstMb = 0;
    pic.slice.entropyCodingModeFlag = 1;  // the vector differences are CABAC context
    const int addr = 6;  // A = 5, B = 1, C = 2, D = 0
    pic.records[5].mbType = h264d::kMbINxN;
    pic.records[1].mbType = h264d::kMbP16x16;
    pic.records[2].mbType = h264d::kMbPSkip;
    pic.records[0].mbType = h264d::kMbIPcm;
    for (int b = 0; b < 16; b++) {
        pic.records[5].intraPredMode[b] = 4;
        pic.records[1].intraPredMode[b] = 2;
    }

    // An I slice keeps every neighbour (the slice loop runs the update only in P slices).
    h264d::MbState iSlice{};
    ASSERT_EQ(h264d::MbUpdate(&iSlice, pic.records.data(), pic.slice, addr), 15u);

    ASSERT_EQ(h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, addr), 15u);
    h264d::ConstrainedIntraPredMbUpdate(&pic.state);
    const h264d::MbState &s = pic.state;
    EXPECT_EQ(s.nbFlags, h264d::kNbA | h264d::kNbD);
    EXPECT_EQ(s.nbB, &pic.records[1]);
    EXPECT_EQ(s.nbA, &pic.records[5]);
    EXPECT_EQ(s.nbC, h264d::GetInvalidIntraNeighbor());
    EXPECT_EQ(s.nbD, &pic.records[0]);
    for (int cell : {8, 9, 10, 11}) {
        EXPECT_EQ(s.ipredCache[cell], -1);
    }
    for (int cell : {23, 39, 55, 71}) {
        EXPECT_EQ(s.ipredCache[cell], 4);
    }
    // The masks are those of a macroblock with only A and D around it.
    EXPECT_EQ(s.intraAvail4x4[0], 1 | 8);
    EXPECT_EQ(s.intraAvail4x4[1], 1);
    EXPECT_EQ(s.intraAvail4x4[5], 1);
    EXPECT_EQ(s.intraAvail8x8[1], 1);
    EXPECT_EQ(s.intraAvail4x4[2], 15);
    EXPECT_EQ(iSlice.intraAvail4x4[1], 15);
    EXPECT_EQ(iSlice.intraAvail8x8[1], 1 | 2 | 4 | 8);
}

TEST(MbSave, IntraAndSkipRecordsTakeTheirFixedValues)
{
    Picture pic;
    pic.slice.entropyCodingModeFlag = 1;
    pic.slice.disableDeblockingFilterIdc = 2;
    pic.slice.sliceAlphaC0OffsetDiv2 = -3;
    pic.slice.sliceBetaOffsetDiv2 = 6;
    struct Row {
        int8_t type;
        bool keepsModes, clearsRefs, clearsMvd;
    } rows[] = {
        {h264d::kMbINxN, true, true, true},
        {h264d::kMbI16x16, false, true, true},
        {h264d::kMbIPcm, false, true, true},
        {h264d::kMbP16x16, false, false, false},
        {h264d::kMbPSkip, false, false, true},
    };
    for (const Row &r : rows) {
        h264d::MbUpdate(&pic.state, pic.records.data(), pic.slice, 7);
        h264d::MbRecord &rec = *pic.state.cur;
        rec.mbType = r.type;
        for (int b = 0; b < 16; b++) {
            rec.mv[b][0] = 5;
            rec.mvd[b][0] = 7;
            pic.state.ipredCache[24 + b % 4 + 16 * (b / 4)] = static_cast<int8_t>(b % 9);
        }
        std::memset(rec.refIdx, 1, sizeof rec.refIdx);
        pic.state.qp = 33;
        pic.state.cbp = 0x2F;
        pic.state.intraChromaPredMode = 3;
        pic.state.subPartNum[0] = pic.state.subPartNum[1] = pic.state.subPartNum[3] = 1;
        pic.state.subPartNum[2] = r.type == h264d::kMbP16x16 ? 1 : 4;
        h264d::MbSave(&pic.state, pic.slice);
        EXPECT_EQ(rec.qp, 33);
        EXPECT_EQ(rec.cbp, 0x2F);
        EXPECT_EQ(rec.intraPredMode[6], r.keepsModes ? 6 : 2);
        EXPECT_EQ(rec.refIdx[0], r.clearsRefs ? -1 : 1);
        EXPECT_EQ(rec.mv[0][0], r.clearsRefs ? 0 : 5);
        EXPECT_EQ(rec.mvd[3][0], r.clearsMvd ? 0 : 7);
        EXPECT_EQ(rec.mvd[12][0], r.clearsMvd ? 0 : 7);
        EXPECT_EQ(rec.mvd[0][0], 7);  // inner differences are nobody's neighbours
        EXPECT_EQ(rec.intraChromaPredMode, h264d::IsIntraMb(r.type) ? 3 : 0);
        EXPECT_EQ(rec.subPartitioned, r.type == h264d::kMbP16x16 ? 0 : 1);
        EXPECT_EQ(rec.filterOffsetA, -6);
        EXPECT_EQ(rec.filterOffsetB, 12);
        EXPECT_EQ(rec.disableDeblockingFilterIdc, 2);
    }
}

}  // namespace
