// One CAVLC residual block read well inside the RBSP (each field from a word at the bit
// position) and read near the RBSP's end (through the refilling reader record): over random
// bits and every nC class, both give the same code, levels, runs and bits consumed, and leave
// the reader where the next field reads the same bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "decoder_fixture.h"
#include "mb/h264d_mb_decode.h"

using namespace h264d_test;

namespace {

struct BlockResult {
    uint32_t code;
    int32_t count;
    int32_t levels[16];
    int32_t runs[16];
    int32_t consumed;
    uint64_t next;  // the 61 bits after the block
};

BlockResult ReadOne(h264d::DecObj *ctx, h264d::Bitstream *bs, int32_t nC, int32_t maxCount)
{
    BlockResult r{};
    ctx->bitstream = bs;
    r.code = h264d::ResidualBlockCavlc(ctx, r.levels, r.runs, &r.count, nC, maxCount);
    r.consumed = bs->iConsumedBits;
    // A peek, then reads that refill: all must see the bits right after the block.
    uint32_t peek = 0, part = 0;
    h264d::BsShowBits(bs, 13, &peek);
    h264d::BsReadNbits(bs, 13, &part);
    EXPECT_EQ(peek, part);
    r.next = part;
    for (int i = 0; i < 3; i++) {
        h264d::BsReadNbits(bs, 16, &part);
        r.next = r.next << 16 | part;
    }
    return r;
}

TEST(CavlcResidualBlock, InsideTheRbspAndNearItsEndReadAlike)
{
    DecoderContext dec;
    h264d::DecObj *ctx = dec.ctx();
    h264d::Bitstream *const saved = ctx->bitstream;
    std::mt19937 rng(204);
    const int32_t kinds[][2] = {{-1, 4}, {0, 16}, {1, 15}, {2, 16}, {3, 15}, {4, 16}, {6, 15}, {8, 16}, {13, 16}};
    // Short: every block lies within 128 bytes of the end. Long: the same bytes and more after
    // them, so that the first blocks are read by words.
    constexpr int32_t kShort = 96, kLong = 256;
    int compared = 0, coded = 0, refused = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> bytes(kLong);
        // Sparse ones now and then: long zero prefixes, escapes and large levels.
        const int density = static_cast<int>(rng() % 4);
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(rng());
            if (density == 0) {
                b &= static_cast<uint8_t>(rng());
            }
            if (b == 0x03) {
                b = 0x13;  // no emulation-prevention byte: both readers see the bytes as given
            }
        }
        std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + kShort);
        h264d::Bitstream shortBs{}, longBs{};
        h264d::BsInit(&shortBs, shortBytes.data(), kShort);
        h264d::BsInit(&longBs, bytes.data(), kLong);
        for (int block = 0; block < 40; block++) {
            const auto &kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
            const BlockResult s = ReadOne(ctx, &shortBs, kind[0], kind[1]);
            const BlockResult l = ReadOne(ctx, &longBs, kind[0], kind[1]);
            // What the short reader took, its peeks and the reads after the block lie inside its bytes.
            if (s.consumed + 64 > 8 * kShort) {
                break;
            }
            compared++;
            ASSERT_EQ(s.code, l.code) << "round " << round << " block " << block;
            ASSERT_EQ(s.consumed, l.consumed) << "round " << round << " block " << block;
            ASSERT_EQ(s.next, l.next) << "round " << round << " block " << block;
            ASSERT_EQ(s.count, l.count);
            if (s.code == 0 && s.count > 0) {
                coded++;
                for (int32_t i = 0; i < s.count; i++) {
                    ASSERT_EQ(s.levels[i], l.levels[i]) << "level " << i;
                    ASSERT_EQ(s.runs[i], l.runs[i]) << "run " << i;
                }
            }
            if (s.code != 0) {
                refused++;
                break;
            }
        }
    }
    ctx->bitstream = saved;
    // The random bits reach coded blocks and refused ones alike.
    EXPECT_GT(compared, 8000);
    EXPECT_GT(coded, 2000);
    EXPECT_GT(refused, 300);
    std::printf("%d blocks compared, %d with levels, %d refused\n", compared, coded, refused);
}

}  // namespace
