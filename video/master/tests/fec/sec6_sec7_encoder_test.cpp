// The sec7 encoder's parity rows against a direct evaluation of the parity rule with ISA-L's
// GF(256) arithmetic, over streams of groups of every size the channels use.
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "sec6/sec7_encoder.h"

namespace sec6 {
namespace {

using Block = std::vector<uint8_t>;

// ISA-L's products, looked up: the per-byte call would dominate the test's time.
const std::vector<uint8_t> &IsalProducts()
{
    static const std::vector<uint8_t> t = [] {
        std::vector<uint8_t> v(256 * 256);
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned b = 0; b < 256; ++b) {
                v[a * 256 + b] = gf_mul(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
            }
        }
        return v;
    }();
    return t;
}

Jbx_v_sec7_encoder_params_t InitParams(uint8_t window)
{
    Jbx_v_sec7_encoder_params_t p{};
    p.windowSize = window;
    p.maxDelay = 8;
    p.parityRows = 24;
    p.infoRows = 24;
    return p;
}

// Parity row r of the newest group: the groups in the window (newest first), each a list of K
// blocks of slot bytes (zero rows included), with the newest group's section sect.
Block Reference(const std::deque<std::vector<Block>> &groups, uint32_t window, uint32_t sect, uint32_t r,
                uint32_t slot)
{
    constexpr uint32_t K = 24;
    constexpr uint32_t R = 24;
    Block out(slot, 0);
    for (uint32_t s = 0; s < window && s < groups.size(); ++s) {
        for (uint32_t i = 0; i < K; ++i) {
            const unsigned char g = gf_inv(static_cast<unsigned char>((sect * R + r) ^ (120 + s * K + i)));
            const uint8_t *row = &IsalProducts()[g * 256u];
            for (uint32_t b = 0; b < slot; ++b) {
                out[b] ^= row[groups[s][i][b]];
            }
        }
    }
    return out;
}

TEST(Sec6Sec7Encoder, ParityRowsEqualTheRuleOverAStreamOfGroups)
{
    for (uint8_t window : {1, 3, 5}) {
        JbxRersEncoder enc;
        Jbx_v_sec7_encoder_params_t init = InitParams(window);
        ASSERT_EQ(enc.Jbx_v_sec7_encoder_init(&init), 0u) << unsigned(window);
        EXPECT_EQ(enc.backwardSteps(), 9u - window);
        EXPECT_EQ(enc.columns(), 9u);
        std::mt19937_64 rng(300 + window);
        std::deque<std::vector<Block>> dataSent;
        std::deque<std::vector<Block>> lenSent;
        for (uint32_t g = 0; g < 12; ++g) {
            if (g == 10) {
                // A restart: the next group's parity depends on that group alone.
                enc.Jbx_v_sec7_encoder_reinit(window);
                dataSent.clear();
                lenSent.clear();
            }
            const uint32_t sect = (g >= 10 ? g - 10 : g) % window;
            Jbx_v_sec7_encoder_params_t p{};
            p.dataNum = static_cast<uint8_t>(1 + rng() % 24);
            // Every size up to a full column once, small check sets otherwise (as the channels send).
            p.checkNum = static_cast<uint8_t>(g == 4 ? 24 : 1 + rng() % 8);
            p.blockLen = static_cast<uint16_t>(1 + rng() % 1500);
            std::vector<Block> data(24, Block(kSec7DataSlot, 0));
            std::vector<Block> lens(24, Block(kSec7LenSlot, 0));
            std::vector<Jbx_v_sec7_block_t> dataList(kSec7ListSize);
            std::vector<Jbx_v_sec7_block_t> lenList(kSec7ListSize);
            for (uint32_t i = 0; i < p.dataNum; ++i) {
                for (uint32_t b = 0; b < p.blockLen; ++b) {
                    data[i][b] = static_cast<uint8_t>(rng());
                }
                const uint32_t len = static_cast<uint32_t>(rng() % 1506);
                for (uint32_t b = 0; b < 4; ++b) {
                    lens[i][b] = static_cast<uint8_t>(len >> (8 * b));
                }
                dataList[i].data = data[i].data();
                lenList[i].data = lens[i].data();
            }
            dataSent.push_front(data);
            lenSent.push_front(lens);
            std::vector<Block> out(kSec7ListSize, Block(kSec7DataSlot, 0xA5));
            std::vector<uint8_t *> outList(kSec7ListSize);
            for (uint32_t r = 0; r < kSec7ListSize; ++r) {
                outList[r] = out[r].data();
            }
            ASSERT_EQ(enc.Jbx_v_sec7_encode_data(&p, dataList.data(), outList.data(), kSec7ListSize, kSec7ListSize),
                      0u);
            for (uint32_t r = 0; r < 24; ++r) {
                if (r < p.checkNum) {
                    ASSERT_EQ(out[r], Reference(dataSent, window, sect, r, kSec7DataSlot))
                        << "W " << unsigned(window) << " group " << g << " row " << r;
                } else {
                    ASSERT_EQ(out[r], Block(kSec7DataSlot, 0xA5)) << "row " << r << " written";
                }
            }
            Jbx_v_sec7_encoder_params_t lp = p;
            lp.blockLen = 4;
            ASSERT_EQ(enc.Jbx_v_sec7_encode_len(&lp, lenList.data(), outList.data(), kSec7ListSize, kSec7ListSize),
                      0u);
            for (uint32_t r = 0; r < p.checkNum; ++r) {
                ASSERT_EQ(Block(out[r].begin(), out[r].begin() + 4), Reference(lenSent, window, sect, r, 4))
                    << "length row " << r;
            }
            if (dataSent.size() > 9) {
                dataSent.pop_back();
                lenSent.pop_back();
            }
        }
        EXPECT_EQ(enc.groupsEncoded(), 12u);
    }
}

// A sender builds each block in its row of the newest column (dataRow) and asks for the
// window's longest block of parity alone: the parities are the rule's, an output's bytes past
// what was asked stay as they were, and a row built again before its column ticks (a group
// abandoned after its blocks were built, then built anew with shorter blocks) keeps no byte of
// the longer block.
TEST(Sec6Sec7Encoder, BlocksBuiltInTheirRowsGiveTheRulesParities)
{
    constexpr uint8_t kWindow = 3;
    JbxRersEncoder enc;
    Jbx_v_sec7_encoder_params_t init = InitParams(kWindow);
    ASSERT_EQ(enc.Jbx_v_sec7_encoder_init(&init), 0u);
    EXPECT_EQ(enc.dataRow(24, 10), nullptr);
    EXPECT_EQ(enc.dataRow(0, kSec7DataSlot + 1), nullptr);
    std::mt19937_64 rng(0x5107);
    std::deque<std::vector<Block>> sent;
    std::deque<uint32_t> longest;
    for (uint32_t g = 0; g < 30; ++g) {
        Jbx_v_sec7_encoder_params_t p{};
        p.dataNum = static_cast<uint8_t>(1 + rng() % 24);
        p.checkNum = 8;
        // Long groups and short ones in turn, so that rows once long are built short.
        const uint32_t most = g % 3 == 0 ? 1500 : 40 + static_cast<uint32_t>(rng() % 300);
        if (g % 4 == 1) {
            // The abandoned build: long blocks in the rows, never encoded.
            for (uint32_t i = 0; i < 24; ++i) {
                uint8_t *row = enc.dataRow(i, kSec7DataSlot);
                ASSERT_NE(row, nullptr);
                std::fill(row, row + kSec7DataSlot, 0xEE);
            }
        }
        std::vector<Block> data(24, Block(kSec7DataSlot, 0));
        std::vector<Jbx_v_sec7_block_t> list(kSec7ListSize);
        uint32_t largest = 0;
        for (uint32_t i = 0; i < p.dataNum; ++i) {
            const uint32_t len = 1 + static_cast<uint32_t>(rng() % most);
            uint8_t *row = enc.dataRow(i, len);
            ASSERT_NE(row, nullptr);
            for (uint32_t b = 0; b < len; ++b) {
                data[i][b] = row[b] = static_cast<uint8_t>(rng());
            }
            list[i].data = row;
            largest = std::max(largest, len);
        }
        p.blockLen = static_cast<uint16_t>(largest);
        sent.push_front(data);
        longest.push_front(largest);
        if (sent.size() > kWindow) {
            sent.pop_back();
            longest.pop_back();
        }
        const uint32_t asked = *std::max_element(longest.begin(), longest.end());
        std::vector<Block> out(8, Block(kSec7DataSlot, 0xA5));
        std::vector<uint8_t *> outList;
        for (auto &o : out) {
            outList.push_back(o.data());
        }
        ASSERT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), outList.data(), kSec7ListSize, 8, asked), 0u);
        for (uint32_t r = 0; r < 8; ++r) {
            Block want = Reference(sent, kWindow, g % kWindow, r, asked);
            want.resize(kSec7DataSlot, 0xA5);
            ASSERT_EQ(out[r], want) << "group " << g << " row " << r << " asked " << asked;
        }
    }
    Jbx_v_sec7_encoder_params_t p{};
    p.dataNum = 1;
    p.checkNum = 1;
    p.blockLen = 1;
    std::vector<Jbx_v_sec7_block_t> list(1, Jbx_v_sec7_block_t{enc.dataRow(0, 1), 0});
    std::vector<uint8_t> out(kSec7DataSlot + 1);
    uint8_t *o = out.data();
    EXPECT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), &o, 1, 1, kSec7DataSlot + 1), 1u);
}

// A section's coefficients are kept while the groups keep their sizes: a run of equal groups,
// then one with fewer checks and one with more, fewer data packets in the newest column and then
// in an older one only, a full column, and a restart on a narrower window. Every parity is the
// rule's.
TEST(Sec6Sec7Encoder, KeptCoefficientsFollowEveryChangeOfTheGroupsSizes)
{
    struct Group {
        uint8_t data, check;
        uint8_t restartTo; // a restart on this window before the group, 0 for none
    };
    const std::vector<Group> groups = {
        {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 4, 0},
        {8, 12, 0}, {8, 8, 0}, {5, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {24, 24, 0}, {8, 8, 0},
        {8, 8, 0}, {8, 8, 0}, {8, 8, 2}, {8, 8, 0}, {8, 8, 0}, {3, 8, 0}, {8, 8, 0}, {8, 8, 4},
        {8, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 0},
    };
    JbxRersEncoder enc;
    Jbx_v_sec7_encoder_params_t init = InitParams(4);
    ASSERT_EQ(enc.Jbx_v_sec7_encoder_init(&init), 0u);
    uint32_t window = 4;
    uint32_t sect = 0;
    std::mt19937_64 rng(0xc0ef);
    std::deque<std::vector<Block>> sent;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group &gr = groups[g];
        if (gr.restartTo != 0) {
            enc.Jbx_v_sec7_encoder_reinit(gr.restartTo);
            window = gr.restartTo;
            sect = 0;
            sent.clear();
        }
        Jbx_v_sec7_encoder_params_t p{};
        p.dataNum = gr.data;
        p.checkNum = gr.check;
        p.blockLen = 1200;
        std::vector<Block> data(24, Block(kSec7DataSlot, 0));
        std::vector<Jbx_v_sec7_block_t> list(kSec7ListSize);
        for (uint32_t i = 0; i < gr.data; ++i) {
            for (uint32_t b = 0; b < 1200; ++b) {
                data[i][b] = static_cast<uint8_t>(rng());
            }
            list[i].data = data[i].data();
        }
        sent.push_front(data);
        std::vector<Block> out(24, Block(kSec7DataSlot, 0xA5));
        std::vector<uint8_t *> outList;
        for (auto &o : out) {
            outList.push_back(o.data());
        }
        ASSERT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), outList.data(), kSec7ListSize, 24, 1200), 0u);
        for (uint32_t r = 0; r < gr.check; ++r) {
            Block want = Reference(sent, window, sect, r, 1200);
            want.resize(kSec7DataSlot, 0xA5);
            ASSERT_EQ(out[r], want) << "group " << g << " row " << r;
        }
        sect = (sect + 1) % window;
        if (sent.size() > 9) {
            sent.pop_back();
        }
    }
}

TEST(Sec6Sec7Encoder, GroupsThatDoNotFitAreRefusedWithTheRingsUntouched)
{
    JbxRersEncoder enc;
    Jbx_v_sec7_encoder_params_t init = InitParams(3);
    ASSERT_EQ(enc.Jbx_v_sec7_encoder_init(&init), 0u);
    std::vector<Block> data(kSec7ListSize, Block(kSec7DataSlot, 0x5A));
    std::vector<Jbx_v_sec7_block_t> list(kSec7ListSize);
    std::vector<uint8_t *> outs(kSec7ListSize);
    std::vector<Block> out(kSec7ListSize, Block(kSec7DataSlot, 0));
    for (uint32_t i = 0; i < kSec7ListSize; ++i) {
        list[i].data = data[i].data();
        outs[i] = out[i].data();
    }
    struct Case {
        const char *what;
        uint8_t data, check;
        uint16_t len;
        bool lenSide;
    };
    const Case cases[] = {
        {"no check rows", 5, 0, 100, false}, {"no data", 0, 4, 100, false},
        {"no length", 5, 4, 0, false},      {"25 data blocks", 25, 4, 100, false},
        {"25 check rows", 5, 25, 100, false}, {"a block above the slot", 5, 4, 1501, false},
        {"a length block above 4 bytes", 5, 4, 5, true}, {"more than 256 rows", 200, 100, 10, false},
    };
    const uint32_t head = enc.dataBuffer()->head();
    for (const Case &c : cases) {
        Jbx_v_sec7_encoder_params_t p{};
        p.dataNum = c.data;
        p.checkNum = c.check;
        p.blockLen = c.len;
        const uint32_t r = c.lenSide ? enc.Jbx_v_sec7_encode_len(&p, list.data(), outs.data(), 256, 256)
                                     : enc.Jbx_v_sec7_encode_data(&p, list.data(), outs.data(), 256, 256);
        EXPECT_EQ(r, 1u) << c.what;
        EXPECT_EQ(enc.dataBuffer()->head(), head) << c.what;
        const uint8_t *s = enc.dataBuffer()->slot(0, 0);
        EXPECT_EQ(std::count(s, s + kSec7DataSlot, 0), static_cast<long>(kSec7DataSlot)) << c.what;
    }
    EXPECT_EQ(enc.groupsEncoded(), 0u);
    // Lists too short for the group are refused as well.
    Jbx_v_sec7_encoder_params_t p{};
    p.dataNum = 5;
    p.checkNum = 4;
    p.blockLen = 100;
    EXPECT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), outs.data(), 4, 256), 1u);
    EXPECT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), outs.data(), 256, 3), 1u);
    EXPECT_EQ(enc.Jbx_v_sec7_encode_data(&p, nullptr, outs.data(), 256, 256), 1u);
    EXPECT_EQ(enc.Jbx_v_sec7_encode_data(&p, list.data(), outs.data(), 256, 256), 0u);
    EXPECT_EQ(enc.dataBuffer()->head(), (head + 1) % 9);

    // Windows the code cannot hold.
    for (uint8_t w : {0, 6}) {
        JbxRersEncoder bad;
        Jbx_v_sec7_encoder_params_t bi = InitParams(w);
        EXPECT_EQ(bad.Jbx_v_sec7_encoder_init(&bi), 1u) << unsigned(w);
    }
}

} // namespace
} // namespace sec6
