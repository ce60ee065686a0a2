// The partition descriptors and residual offsets rebuilt at each slice header, and the
// macroblock summary entry of a picture.
#include <gtest/gtest.h>

#include <cstring>

#include "decoder_fixture.h"

using namespace h264d_test;

namespace {

// Starts an IDR picture of (widthMinus1 + 1) x 9 macroblocks.
void StartPicture(DecoderContext &dec, uint64_t widthMinus1)
{
    // A slice header refers to a PPS and a PPS to an SPS, so the three go in this order. A failed
    // ASSERT returns from this helper only; the calling test continues.
    SpsFields sps;
    sps.widthMinus1 = widthMinus1;
    ASSERT_EQ(dec.Sps(WriteSps(sps)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(PpsFields{})), 0u);
    ASSERT_EQ(dec.SliceHeader(WriteSliceHeader(SliceFields{})), 0u);
}

// Every descriptor of a set tiles its area once; its indices and offsets follow its position.
void CheckSet(const h264d::PartDesc *parts, int count, int areaX, int areaY, int areaSize, int lumaClass,
              int lumaPitch, int chromaPitch, const char *name)
{
    // Counts how many partitions claim each luma sample: a gap leaves 0 and an overlap gives 2, so
    // both fail the final comparison.
    int cover[16][16] = {};
    for (int k = 0; k < count; k++) {
        const h264d::PartDesc &d = parts[k];
        SCOPED_TRACE(testing::Message() << name << " partition " << k);
        for (int y = d.y; y < d.y + d.height; y++) {
            for (int x = d.x; x < d.x + d.width; x++) {
                // Has to be an ASSERT: it returns before a partition reaching past 16 could write
                // outside cover.
                ASSERT_TRUE(x < 16 && y < 16);
                cover[y][x]++;
            }
        }
        // With x = 12, y = 8 and pitches 240 and 120: quadrant 3, block 11, luma offset 12 + 8 *
        // 240 = 1932, chroma offset 6 + 4 * 120 = 486.
        EXPECT_EQ(d.quadrant, 2 * (d.y / 8) + d.x / 8);
        EXPECT_EQ(d.block, 4 * (d.y / 4) + d.x / 4);
        EXPECT_EQ(d.lumaOffset, d.x + d.y * lumaPitch);
        EXPECT_EQ(d.chromaOffset, d.x / 2 + (d.y / 2) * chromaPitch);
        EXPECT_EQ(d.lumaClass, lumaClass);
        // Chroma class depends on width alone, so it can differ from the luma class: 16x8 has luma
        // class 1 but chroma class 0.
        EXPECT_EQ(d.chromaClass, d.width == 16 ? 0 : d.width == 8 ? 1 : 2);
    }
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const bool inside = x >= areaX && x < areaX + areaSize && y >= areaY && y < areaY + areaSize;
            ASSERT_EQ(cover[y][x], inside ? 1 : 0) << name << " at " << x << "," << y;
        }
    }
}

}  // namespace

TEST(BlockLayout, DescriptorsAndOffsetsFollowThePitches)
{
    DecoderContext dec;
    // One decoder goes from 11 macroblocks wide to 22 and back, so offsets kept from the previous
    // width would fail.
    for (uint64_t widthMinus1 : {10u, 21u, 10u}) {
        StartPicture(dec, widthMinus1);
        const h264d::DecObj *ctx = dec.ctx();
        const int w = 16 * static_cast<int>(widthMinus1 + 1);
        // Width 11 gives w = 176 and pitches 240 and 120; width 22 gives 352, 416 and 208.
        const int lumaPitch = w + 64, chromaPitch = w / 2 + 32;
        ASSERT_EQ(ctx->lumaPitch, lumaPitch);
        const h264d::BlockLayout &b = ctx->blocks;
        CheckSet(b.p16x16, 1, 0, 0, 16, 0, lumaPitch, chromaPitch, "16x16");
        CheckSet(b.p16x8, 2, 0, 0, 16, 1, lumaPitch, chromaPitch, "16x8");
        CheckSet(b.p8x16, 2, 0, 0, 16, 1, lumaPitch, chromaPitch, "8x16");
        CheckSet(b.p8x8, 4, 0, 0, 16, 1, lumaPitch, chromaPitch, "8x8");
        for (int q = 0; q < 4; q++) {
            const int qx = 8 * (q % 2), qy = 8 * (q / 2);
            CheckSet(b.p8x4[q], 2, qx, qy, 8, 2, lumaPitch, chromaPitch, "8x4");
            CheckSet(b.p4x8[q], 2, qx, qy, 8, 2, lumaPitch, chromaPitch, "4x8");
            CheckSet(b.p4x4[q], 4, qx, qy, 8, 2, lumaPitch, chromaPitch, "4x4");
            // The tiling check passes in either order, so these lines pin which half comes second.
            EXPECT_EQ(b.p8x4[q][1].y, qy + 4);
            EXPECT_EQ(b.p4x8[q][1].x, qx + 4);
        }
        EXPECT_EQ(b.p16x8[1].quadrant, 2);
        EXPECT_EQ(b.p8x16[1].quadrant, 1);
        // Residual blocks sit where the neighbour cache's scan puts them.
        for (int i = 0; i < 16; i++) {
            // Cache cells lie 16 to a row with the first luma block at 24. Cell 41 becomes 17:
            // column 1, row 1, offset 4 + 4 * lumaPitch.
            const int cell = h264d::BLOCK_4X4_SCAN[i] - 24;
            EXPECT_EQ(b.lumaBlockOffset[i], 4 * (cell % 16) + 4 * (cell / 16) * lumaPitch) << i;
        }
        for (int k = 0; k < 4; k++) {
            // Chroma cells start at column 4, row 1, so cell 20 gives offset 0 and cell 37 gives 4
            // + 4 * chromaPitch.
            const int cell = h264d::BLOCK_4X4_SCAN_EX[16 + k];
            EXPECT_EQ(b.chromaBlockOffset[k], 4 * (cell % 16 - 4) + 4 * (cell / 16 - 1) * chromaPitch) << k;
        }
    }
}

TEST(MbSummary, EntryByMacroblockType)
{
    DecoderContext dec;
    StartPicture(dec, 10);
    h264d::DecObj *ctx = dec.ctx();
    ASSERT_EQ(h264d::NewPicture(ctx), 0u);
    uint8_t *info = ctx->common->currentPic->mbInfo;
    ASSERT_NE(info, nullptr);
    // Differs from every byte the rows expect to be written, so a stray or missing write shows.
    const uint8_t kUntouched = 0xA5;
    struct Row {
        int8_t type;
        int16_t mvx, mvy;
        // Vectors are stored low byte first, x then y: -5 is 0xFFFB, giving FB FF, and 300 is
        // 0x012C, giving 2C 01.
        uint8_t want[6];  // kUntouched where nothing is written
    } rows[] = {
        {h264d::kMbINxN, 7, 7, {0, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {h264d::kMbI16x16, 7, 7, {1, kUntouched, 3, 2, kUntouched, kUntouched}},
        {h264d::kMbIPcm, 7, 7, {2, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {h264d::kMbP16x16, -5, 300, {5, kUntouched, 0xFB, 0xFF, 0x2C, 0x01}},
        {h264d::kMbP8x8, -5, 300, {8, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {h264d::kMbPSkip, -32768, 32767, {10, kUntouched, 0x00, 0x80, 0xFF, 0x7F}},
    };
    int32_t addr = 0;
    for (const Row &r : rows) {
        std::memset(info, kUntouched, static_cast<size_t>(h264d::kMbInfoBytes) * ctx->picMbCount);
        // With 99 macroblocks the addresses run 37, 74, 12, 49, 86, 24.
        addr = (addr + 37) % ctx->picMbCount;
        h264d::MbState &s = ctx->mb;
        s.mbAddr = addr;
        s.cur = &ctx->mbRecords[addr];
        s.cur->mbType = r.type;
        s.cur->mv[0][0] = r.mvx;
        s.cur->mv[0][1] = r.mvy;
        // Set for every row, though only the I16x16 row expects these values in its entry.
        s.i16PredMode = 3;
        s.intraChromaPredMode = 2;
        h264d::SaveMBstreamInfo(ctx);
        for (int32_t m = 0; m < ctx->picMbCount; m++) {
            for (int k = 0; k < h264d::kMbInfoBytes; k++) {
                const uint8_t want = m == addr ? r.want[k] : kUntouched;
                ASSERT_EQ(info[h264d::kMbInfoBytes * m + k], want) << int(r.type) << " mb " << m << " byte " << k;
            }
        }
    }
    // An address outside the picture writes nothing.
    std::memset(info, kUntouched, static_cast<size_t>(h264d::kMbInfoBytes) * ctx->picMbCount);
    // The first address past the end. cur still points at a valid record, so only the address can
    // prevent the write.
    ctx->mb.mbAddr = ctx->picMbCount;
    h264d::SaveMBstreamInfo(ctx);
    for (int32_t i = 0; i < h264d::kMbInfoBytes * ctx->picMbCount; i++) {
        ASSERT_EQ(info[i], kUntouched) << i;
    }
}
