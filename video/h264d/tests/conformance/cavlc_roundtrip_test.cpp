// Residual blocks written by the desktop encoder's CAVLC writer (its own code tables, written
// apart from the decoder's) and read back by the decoder's block reader: every shape and nC
// class, counts from none to full, trailing ones, small and escaped levels and zeros in every
// place. Each block's coefficients come back where they were, and each block takes exactly the
// bits written for it, read well inside the RBSP (by words) and at its end (through the
// refilling reader record) alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "decoder_fixture.h"
#include "deskenc/cavlc_writer.h"
#include "mb/h264d_mb_decode.h"

using namespace h264d_test;

namespace {

struct Block {
    int nC;
    int maxCount;
    int16_t levels[16];
    size_t endBit;  // where the writer left off after it
};

// Mostly few coefficients of magnitude one (the trailing ones), with larger levels, full
// blocks and levels that need the escape now and then.
void RandomBlock(std::mt19937 &rng, Block *b)
{
    std::fill(std::begin(b->levels), std::end(b->levels), int16_t{0});
    const int shape = static_cast<int>(rng() % 8);
    int count = 0;
    switch (shape) {
    case 0: count = b->maxCount; break;
    case 1: count = static_cast<int>(rng() % (b->maxCount + 1)); break;
    default: count = static_cast<int>(rng() % (std::min(b->maxCount, 6) + 1)); break;
    }
    std::vector<int> places(static_cast<size_t>(b->maxCount));
    for (int i = 0; i < b->maxCount; i++) {
        places[static_cast<size_t>(i)] = i;
    }
    std::shuffle(places.begin(), places.end(), rng);
    for (int k = 0; k < count; k++) {
        const int kind = static_cast<int>(rng() % 16);
        int magnitude = 1;
        if (kind >= 14) {
            magnitude = 1 + static_cast<int>(rng() % 2000);
        } else if (kind >= 8) {
            magnitude = 2 + static_cast<int>(rng() % 30);
        }
        b->levels[places[static_cast<size_t>(k)]] = static_cast<int16_t>(rng() & 1 ? magnitude : -magnitude);
    }
}

struct Rbsp {
    std::vector<uint8_t> bytes;
    h264d::Bitstream bs{};
    // The reader record over the bytes as they stand: the writer's bytes carry no emulation
    // prevention, which the usual set-up would take out.
    explicit Rbsp(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        bs.pData = bytes.data();
        bs.iRbspLength = static_cast<int32_t>(bytes.size());
        bs.iEndIndex = bs.iRbspLength;
    }
};

TEST(CavlcRoundTrip, BlocksTheEncoderWritesReadBackAsWrittenByWordsAndAtTheRbspsEnd)
{
    DecoderContext dec;
    h264d::DecObj *ctx = dec.ctx();
    h264d::Bitstream *const saved = ctx->bitstream;
    std::mt19937 rng(220);
    const int kinds[][2] = {{-1, 4}, {0, 16}, {1, 15}, {2, 16}, {3, 15}, {4, 16}, {5, 15},
                            {7, 16}, {8, 15}, {11, 16}, {16, 16}, {0, 15}, {6, 16}};
    int blocks = 0, coded = 0, withRuns = 0;
    for (int round = 0; round < 400; round++) {
        deskenc::BitWriter bw;
        std::vector<Block> written;
        for (int i = 0; i < 60; i++) {
            const auto &kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
            Block b{};
            b.nC = kind[0];
            b.maxCount = kind[1];
            RandomBlock(rng, &b);
            if (deskenc::WriteResidualCavlc(bw, b.levels, b.maxCount, b.nC) < 0) {
                continue;  // a level beyond what the writer codes: nothing was written
            }
            b.endBit = bw.BitCount();
            written.push_back(b);
        }
        bw.PutTrailing();
        const std::vector<uint8_t> bytes(bw.Data(), bw.Data() + bw.ByteCount());
        // Exactly the bytes (the last blocks through the record), and the same with room after
        // them (every block by words).
        std::vector<uint8_t> roomy = bytes;
        roomy.resize(bytes.size() + 256, 0);
        const std::vector<uint8_t> *const sources[] = {&bytes, &roomy};
        for (const std::vector<uint8_t> *source : sources) {
            Rbsp rbsp(*source);
            ctx->bitstream = &rbsp.bs;
            for (size_t i = 0; i < written.size(); i++) {
                const Block &b = written[i];
                int32_t levels[16] = {}, runs[16] = {}, count = -1;
                ASSERT_EQ(h264d::ResidualBlockCavlc(ctx, levels, runs, &count, b.nC, b.maxCount), 0u)
                    << "round " << round << " block " << i;
                ASSERT_EQ(static_cast<size_t>(rbsp.bs.iConsumedBits), b.endBit) << "round " << round << " block " << i;
                int16_t back[16] = {};
                int pos = -1;
                for (int32_t k = count - 1; k >= 0; k--) {
                    pos += runs[k] + 1;
                    ASSERT_LT(pos, b.maxCount) << "round " << round << " block " << i;
                    back[pos] = static_cast<int16_t>(levels[k]);
                }
                for (int p = 0; p < b.maxCount; p++) {
                    ASSERT_EQ(back[p], b.levels[p]) << "round " << round << " block " << i << " place " << p;
                }
                blocks++;
                coded += count > 0 ? 1 : 0;
                withRuns += count > 1 && pos + 1 > count ? 1 : 0;
            }
        }
    }
    ctx->bitstream = saved;
    EXPECT_GT(blocks, 30000);
    EXPECT_GT(coded, 25000);
    EXPECT_GT(withRuns, 10000);
    std::printf("%d blocks read back, %d with levels, %d with zeros between them\n", blocks, coded, withRuns);
}

}  // namespace
