// An STND group closed before its matrix is full (a frame end after 4 of STND_8_4's 8 columns):
// every loss pattern of such a group, and the decoder must rebuild exactly the data packets the
// received checks determine (over GF(2), not only by peeling), the whole group lost included.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fec/videc_dec_support.h"

namespace videctest {
namespace stnd_short {

using Pkt = std::vector<uint8_t>;

// Compares by what follows the 12 RTP header bytes and the first payload byte, so a difference in
// sequence number or in that byte does not count. Needs at least 13 bytes.
Pkt Key(const Pkt &p) { return Pkt(p.begin() + 13, p.end()); }

// The data positions of `lost` that the received check rows determine.
std::set<unsigned> Determined(const videc::Matrix &mat, const std::vector<unsigned> &rows, unsigned d,
                              const std::set<unsigned> &lost)
{
    std::vector<unsigned> cols(lost.begin(), lost.end());
    std::vector<uint64_t> vec;
    for (unsigned r : rows) {
        uint64_t v = 0;
        for (size_t b = 0; b < cols.size(); ++b) {
            // Bit b stands for cols[b]. Received columns are left out because their values are
            // known, so a row covering 0, 1 and 2 with 1 and 2 lost becomes binary 11.
            v |= videc::Covers(mat, r, cols[b]) ? uint64_t{1} << b : 0;
        }
        vec.push_back(v);
    }
    size_t rank = 0;
    for (size_t b = 0; b < cols.size(); ++b) {
        size_t piv = rank;
        while (piv < vec.size() && ((vec[piv] >> b) & 1u) == 0) {
            ++piv;
        }
        // No remaining row holds this column, so it gets no pivot and rank stays for the next one.
        if (piv == vec.size()) {
            continue;
        }
        std::swap(vec[piv], vec[rank]);
        // Clearing the bit above the pivot as well as below gives the reduced form that the
        // single-bit test further down relies on.
        for (size_t r = 0; r < vec.size(); ++r) {
            if (r != rank && ((vec[r] >> b) & 1u) != 0) {
                vec[r] ^= vec[rank];
            }
        }
        ++rank;
    }
    std::set<unsigned> out;
    for (size_t r = 0; r < rank; ++r) {
        // One bit left means the row fixes that packet alone. Rows 011, 110 and 111 have no
        // single-loss row for peeling to start from, yet reduce to 001, 010 and 100, so all three
        // are determined.
        if (__builtin_popcountll(vec[r]) == 1) {
            out.insert(cols[static_cast<size_t>(__builtin_ctzll(vec[r]))]);
        }
    }
    (void)d;
    return out;
}

TEST(VidEcStndShortGroup, EveryLossPatternRebuildsWhatTheChecksDetermine)
{
    constexpr unsigned kMat = 2; // STND_8_4
    EcEncParams p = BaseParams(VIDEC_MODE_STND);
    p.ucStndMatIdx = kMat;
    const std::vector<Pkt> input = MakeFrames(5, 4, 100, 3);
    const std::vector<Pkt> wire = Encode(p, input);
    const std::vector<WireGroup> groups = SplitGroups(Scheme::Stnd, wire);
    ASSERT_GE(groups.size(), 4u);
    // At least one group lies on either side of this one, and their packets are never dropped.
    const WireGroup &g = groups[2];
    ASSERT_EQ(g.data.size(), 4u) << "the frame end closes the group after 4 fragments";
    const videc::Matrix &mat = videc::kStnd[kMat];
    std::vector<size_t> members(g.data.begin(), g.data.end());
    members.insert(members.end(), g.checks.begin(), g.checks.end());
    unsigned wrong = 0;
    unsigned rebuiltSum = 0;
    std::string first;
    // Data packets take the low bits and checks the high ones. Starting at 1 skips the loss-free
    // case, and the last pattern drops the whole group.
    for (uint32_t pattern = 1; pattern < (1u << members.size()); ++pattern) {
        std::set<size_t> drop;
        for (size_t b = 0; b < members.size(); ++b) {
            if ((pattern >> b) & 1u) {
                drop.insert(members[b]);
            }
        }
        std::set<unsigned> lost;
        for (unsigned j = 0; j < g.data.size(); ++j) {
            if (drop.count(g.data[j]) != 0) {
                lost.insert(j);
            }
        }
        std::vector<unsigned> rows;
        for (size_t k = 0; k < g.checks.size(); ++k) {
            if (drop.count(g.checks[k]) == 0) {
                rows.push_back(g.checkRow[k]);
            }
        }
        const std::set<unsigned> want = Determined(mat, rows, static_cast<unsigned>(g.data.size()), lost);
        const DecodeResult r = Decode(DecParams(), wire, drop);
        std::set<Pkt> got;
        for (const Delivered &d : r.out) {
            got.insert(Key(d.bytes));
        }
        std::set<unsigned> rebuilt;
        for (unsigned j : lost) {
            // A lost packet counts as rebuilt only if its exact bytes were delivered, so a wrong
            // reconstruction shows up as a missing one.
            if (got.count(Key(wire[g.data[j]])) != 0) {
                rebuilt.insert(j);
            }
        }
        rebuiltSum += static_cast<unsigned>(rebuilt.size());
        // The counter moves only on a mismatch, so the text describes the first failing pattern.
        if (rebuilt != want && wrong++ == 0) {
            first = "pattern " + std::to_string(pattern) + ": rebuilt " + std::to_string(rebuilt.size()) + " of the " +
                    std::to_string(want.size()) + " the checks determine";
        }
    }
    // Guards against a run where nothing was ever rebuilt or expected.
    EXPECT_GT(rebuiltSum, 0u);
    EXPECT_EQ(wrong, 0u) << first;
}

} // namespace stnd_short
} // namespace videctest
