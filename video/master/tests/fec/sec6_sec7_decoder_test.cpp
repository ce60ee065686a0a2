// The sec7 encoder and decoder back to back, with the losses in between: released columns come
// out oldest first, once each, byte-exact, from the rows the release reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "common/loss_model.h"
#include "sec6/sec7_decoder.h"
#include "sec6/sec7_encoder.h"

namespace sec6 {
namespace {

using Block = std::vector<uint8_t>;
constexpr uint32_t K = 24;
constexpr uint32_t R = 24;

struct Group {
    std::vector<Block> data; // OC blocks of BB bytes
    std::vector<uint32_t> lens;
};

class Sec7Link {
public:
    explicit Sec7Link(uint64_t seed) : rng_(seed)
    {
        Jbx_v_sec7_encoder_params_t ep{};
        ep.windowSize = 3;
        ep.maxDelay = 8;
        ep.parityRows = R;
        ep.infoRows = K;
        EXPECT_EQ(enc_.Jbx_v_sec7_encoder_init(&ep), 0u);
        EXPECT_EQ(dec_.Jbx_v_sec7_decoder_init(Params(0, 0, 0)), 0u);
        for (uint32_t r = 0; r < kSec7OutRows; ++r) {
            for (uint32_t c = 0; c < kSec7OutCols; ++c) {
                outData_[r].emplace_back(1500, 0);
                outLen_[r].emplace_back(4, 0);
                dataRows_[r][c] = outData_[r][c].data();
                lenRows_[r][c] = outLen_[r][c].data();
            }
        }
    }

    static Jbx_v_sec7_decoder_params_t Params(uint8_t oc, uint8_t rc, uint16_t bb)
    {
        Jbx_v_sec7_decoder_params_t p{};
        p.WS = 3;
        p.RS = 8;
        p.OC = oc;
        p.RC = rc;
        p.BB = bb;
        p.MAXRC = R;
        p.MAXOC = K;
        return p;
    }

    // Sends group number g of oc blocks with rc checks; lost[i] drops data row i (i < oc) or
    // check row i - 24.
    void Send(uint16_t g, uint8_t oc, uint8_t rc, uint16_t bb, const std::vector<bool> &lost)
    {
        Group grp;
        std::vector<Jbx_v_sec7_block_t> dl(kSec7ListSize);
        std::vector<Jbx_v_sec7_block_t> ll(kSec7ListSize);
        std::vector<std::array<uint8_t, 4>> lenBytes(oc);
        // Blocks are zero-padded to the slot; the parity covers the longest block of this
        // group and the W - 1 before it, so that is what a receiver copies of every block.
        recentBb_.push_front(bb);
        if (recentBb_.size() > 3) {
            recentBb_.pop_back();
        }
        const uint16_t copy = *std::max_element(recentBb_.begin(), recentBb_.end());
        for (uint32_t i = 0; i < oc; ++i) {
            Block b(1500, 0);
            for (uint32_t k = 0; k < bb; ++k) {
                b[k] = static_cast<uint8_t>(rng_());
            }
            grp.data.push_back(b);
            grp.lens.push_back(static_cast<uint32_t>(rng_() % 1501));
            for (uint32_t k = 0; k < 4; ++k) {
                lenBytes[i][k] = static_cast<uint8_t>(grp.lens[i] >> (8 * k));
            }
        }
        for (uint32_t i = 0; i < oc; ++i) {
            dl[i].data = grp.data[i].data();
            ll[i].data = lenBytes[i].data();
        }
        std::vector<Block> checks(rc, Block(1500));
        std::vector<Block> lenChecks(rc, Block(1500));
        std::vector<uint8_t *> co(kSec7ListSize);
        std::vector<uint8_t *> lo(kSec7ListSize);
        for (uint32_t r = 0; r < rc; ++r) {
            co[r] = checks[r].data();
            lo[r] = lenChecks[r].data();
        }
        Jbx_v_sec7_encoder_params_t ep{};
        ep.dataNum = oc;
        ep.checkNum = rc;
        ep.blockLen = bb;
        ASSERT_EQ(enc_.Jbx_v_sec7_encode_data(&ep, dl.data(), co.data(), 256, 256), 0u);
        ep.blockLen = 4;
        ASSERT_EQ(enc_.Jbx_v_sec7_encode_len(&ep, ll.data(), lo.data(), 256, 256), 0u);
        sent_[g] = grp;

        // The receiving side: one entry per row, -1 for what did not arrive.
        std::vector<JbxvSec7Block> db(K + R);
        std::vector<JbxvSec7Block> lb(K + R);
        std::vector<int32_t> iLen(K + R, -1);
        for (uint32_t i = 0; i < oc; ++i) {
            if (!lost[i]) {
                db[i].data = grp.data[i].data();
                lb[i].data = lenBytes[i].data();
                iLen[i] = bb;
            }
        }
        for (uint32_t r = 0; r < rc; ++r) {
            if (!lost[K + r]) {
                db[K + r].data = checks[r].data();
                lb[K + r].data = lenChecks[r].data();
                iLen[K + r] = copy;
            }
        }
        const RedSN red{g, static_cast<uint16_t>(g + 1000), 0, oc};
        lastResult_ = dec_.Jbx_v_sec7_decode(db.data(), iLen.data(), Params(oc, rc, copy), red);
        canRecover_ = 1;
        uint16_t popData = 0;
        RedSN dataRed[kSec7OutRows] = {};
        ASSERT_EQ(dec_.Jbx_v_popDatatoBlock_data(dataRows_, Params(oc, rc, bb), &canRecover_, &popData, dataRed), 0u);
        ASSERT_GE(dec_.Jbx_v_sec7_decode_len(lb.data(), iLen.data(), Params(oc, rc, 4), red), 0);
        uint32_t lenCan = 1;
        uint16_t popLen = 0;
        RedSN lenRed[kSec7OutRows] = {};
        ASSERT_EQ(dec_.Jbx_v_popDatatoBlock_len(lenRows_, Params(oc, rc, 4), &lenCan, &popLen, lenRed), 0u);
        ASSERT_EQ(popData, popLen);
        lastPop_ = popData;
        // Oldest first: row popNum - 1 holds the oldest released group.
        for (int row = popData - 1; row >= 0; --row) {
            const uint16_t got = dataRed[row].fSN;
            ASSERT_EQ(got, nextGroup_) << "released out of order";
            ASSERT_EQ(lenRed[row].fSN, got);
            ASSERT_EQ(dataRed[row].lSN, static_cast<uint16_t>(got + 1000));
            const Group &want = sent_.at(got);
            ASSERT_EQ(dataRed[row].dc, static_cast<int32_t>(want.data.size()));
            for (uint32_t i = 0; i < want.data.size(); ++i) {
                ASSERT_EQ(std::memcmp(outData_[row][i].data(), want.data[i].data(), want.data[i].size()), 0)
                    << "group " << got << " row " << i;
                uint32_t l = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    l |= static_cast<uint32_t>(outLen_[row][i][k]) << (8 * k);
                }
                ASSERT_EQ(l, want.lens[i]) << "group " << got << " row " << i;
            }
            ++released_;
            nextGroup_ = static_cast<uint16_t>(got + 1);
        }
        ASSERT_EQ(dec_.Jbx_v_sec7_decoder_tick(), 0u);
        if (canRecover_ == 0) {
            // The channel's restart: both ends start a fresh window together.
            enc_.Jbx_v_sec7_encoder_reinit(3);
            ASSERT_EQ(dec_.Jbx_v_sec7_decoder_reinit(3), 0u);
            dec_.reinit_rers_pop_indexs();
            recentBb_.clear();
            given_up_ += static_cast<uint16_t>(g + 1 - nextGroup_);
            nextGroup_ = static_cast<uint16_t>(g + 1);
        }
    }

    std::mt19937_64 rng_;
    JbxRersEncoder enc_;
    JbxRersDecoder dec_;
    std::map<uint16_t, Group> sent_;
    std::deque<uint16_t> recentBb_;
    std::vector<Block> outData_[kSec7OutRows];
    std::vector<Block> outLen_[kSec7OutRows];
    Sec7OutRows dataRows_{};
    Sec7OutRows lenRows_{};
    int32_t lastResult_ = -1;
    uint32_t canRecover_ = 1;
    uint16_t lastPop_ = 0;
    uint16_t nextGroup_ = 1;
    uint64_t released_ = 0;
    uint64_t given_up_ = 0;
};

std::vector<bool> Keep() { return std::vector<bool>(K + R, false); }

TEST(Sec6Sec7Decoder, GroupsAreReleasedOnceInOrder)
{
    Sec7Link link(1);
    EXPECT_EQ(link.dec_.columns(), 9u);
    // Every block present.
    link.Send(1, 8, 2, 300, Keep());
    EXPECT_EQ(link.lastResult_, 0);
    EXPECT_EQ(link.lastPop_, 1);
    // One data block lost, a parity arrived: restored with its column.
    std::vector<bool> one = Keep();
    one[5] = true;
    link.Send(2, 8, 2, 300, one);
    EXPECT_EQ(link.lastPop_, 1);
    // Rows beyond the group's data are zero blocks, never missing.
    for (uint32_t i = 8; i < K; ++i) {
        EXPECT_FALSE(link.dec_.dataBuffer()->isMissing(1, i)) << i; // one back after the tick
    }
    // Three lost with two parities: held; the next group's parities finish it, and both columns
    // come out at once.
    std::vector<bool> three = Keep();
    three[0] = three[3] = three[7] = true;
    link.Send(3, 8, 2, 300, three);
    EXPECT_EQ(link.lastResult_, 1);
    EXPECT_EQ(link.lastPop_, 0);
    link.Send(4, 8, 2, 300, Keep());
    EXPECT_EQ(link.lastResult_, 0);
    EXPECT_EQ(link.lastPop_, 2);
    EXPECT_EQ(link.released_, 4u);
    ASSERT_FALSE(HasFatalFailure());

    // A record of more than 256 rows is refused before anything is written.
    const int32_t frames = link.dec_.frameCounter();
    std::vector<JbxvSec7Block> blocks(K + R);
    std::vector<int32_t> iLen(K + R, -1);
    EXPECT_EQ(link.dec_.Jbx_v_sec7_decode(blocks.data(), iLen.data(), Sec7Link::Params(200, 57, 10), RedSN{}), 1);
    EXPECT_EQ(link.dec_.Jbx_v_sec7_decode(nullptr, iLen.data(), Sec7Link::Params(2, 2, 10), RedSN{}), 1);
    EXPECT_EQ(link.dec_.Jbx_v_sec7_decode(blocks.data(), nullptr, Sec7Link::Params(2, 2, 10), RedSN{}), 1);
    EXPECT_EQ(link.dec_.frameCounter(), frames);
}

TEST(Sec6Sec7Decoder, AColumnWithoutParityIsRepairedByTheNext)
{
    Sec7Link link(3);
    // A restart first, and a group after it that repairs two of its own rows.
    const uint16_t before = 12;
    for (uint16_t g = 1; g <= before; ++g) {
        std::vector<bool> first = Keep();
        if (g == 5) {
            first[0] = first[1] = true;
        }
        link.Send(g, 8, 4, 1373, first);
        if (g == 4) {
            link.enc_.Jbx_v_sec7_encoder_reinit(3);
            ASSERT_EQ(link.dec_.Jbx_v_sec7_decoder_reinit(3), 0u);
            link.dec_.reinit_rers_pop_indexs();
        }
    }
    std::vector<bool> lost = Keep();
    lost[1] = true;
    for (uint32_t r = 0; r < 4; ++r) {
        lost[K + r] = true;
    }
    link.Send(before + 1, 8, 4, 1373, lost);
    EXPECT_EQ(link.lastPop_, 0);
    link.Send(before + 2, 8, 4, 1373, Keep());
    EXPECT_EQ(link.lastPop_, 2);
    EXPECT_EQ(link.released_, before + 2u);
}

TEST(Sec6Sec7Decoder, ALossWithoutParityRunsOutOfDepth)
{
    Sec7Link link(2);
    link.Send(1, 6, 2, 100, Keep());
    std::vector<bool> lost = Keep();
    lost[2] = lost[K] = lost[K + 1] = true; // a data block and every check of its group
    link.Send(2, 6, 2, 100, lost);
    // The checks of the next W - 1 groups cover it too: they are lost as well.
    std::vector<bool> checksGone = Keep();
    checksGone[K] = checksGone[K + 1] = true;
    for (uint16_t g = 3; g <= 9; ++g) {
        link.Send(g, 6, 2, 100, g <= 4 ? checksGone : Keep());
        EXPECT_EQ(link.lastPop_, 0) << g;
        EXPECT_EQ(link.canRecover_, 1u) << g;
    }
    // Eight groups later the held column is at the decoder's depth.
    link.Send(10, 6, 2, 100, Keep());
    EXPECT_EQ(link.canRecover_, 0u);
    EXPECT_EQ(link.given_up_, 9u);
    // After the restart the stream goes on.
    link.Send(11, 6, 2, 100, Keep());
    EXPECT_EQ(link.lastPop_, 1);
}

TEST(Sec6Sec7Decoder, SeededLossesOverAStream)
{
    for (uint64_t seed : {21u, 22u}) {
        std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
        Sec7Link link(seed);
        vyratest::GilbertElliott ge(seed, 0.05, 3);
        std::mt19937_64 sizes(seed);
        uint64_t lost = 0;
        for (uint16_t g = 1; g <= 200; ++g) {
            const auto oc = static_cast<uint8_t>(1 + sizes() % 24);
            const auto rc = static_cast<uint8_t>(2 + 2 * (sizes() % 4));
            std::vector<bool> drop = Keep();
            for (uint32_t i = 0; i < oc; ++i) {
                drop[i] = ge.Drop();
                lost += drop[i] ? 1 : 0;
            }
            for (uint32_t r = 0; r < rc; ++r) {
                drop[K + r] = ge.Drop();
            }
            link.Send(g, oc, rc, static_cast<uint16_t>(1 + sizes() % 1500), drop);
            ASSERT_FALSE(HasFatalFailure()) << "group " << g;
        }
        EXPECT_GT(lost, 0u);
        // Every group is either released or given up, apart from those still in the window.
        EXPECT_LE(link.released_ + link.given_up_, 200u);
        EXPECT_GE(link.released_ + link.given_up_ + 9, 200u);
        std::printf("released %llu, given up %llu\n", static_cast<unsigned long long>(link.released_),
                    static_cast<unsigned long long>(link.given_up_));
    }
}

} // namespace
} // namespace sec6
