// The H.263 FEC decoder on streams of our H.263 TND encoder: every single and double loss of
// TND_10_4 and TND_15_5 groups recovers what peeling over the matrix rows (written here from
// their published rows) reaches, the rest counted as failures; reserved bits cleared in output
// mode 0 and kept with the trailers in output mode 1; HD parity frames from a writer here; CSRC
// lists in received packets.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fec/videc_dec_support.h"
#include "fec/videc_test_support.h"

namespace videc_dec_h263_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes H263(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint8_t seed, uint8_t rField = 0)
{
    Bytes p = videctest::H263ModeA(seq, ts, marker, len, static_cast<uint8_t>(0x60u | (rField >> 3)),
                                   static_cast<uint8_t>(0x1Fu | ((rField & 7u) << 5)));
    for (uint32_t i = 16; i < len; ++i) {
        p[i] = static_cast<uint8_t>(seed * 29u + i * 13u);
    }
    return p;
}

EcEncParams EncH263()
{
    EcEncParams p = videctest::BaseParams(VIDEC_MODE_TND);
    p.eVidPtl = VIDEC_PTL_H263;
    p.udwTndSkipGroup = 0;
    return p;
}

EcDecParams DecH263(uint32_t outMode = 0)
{
    EcDecParams p = videctest::DecParams(VIDEC_PTL_H263);
    p.udwEcOutMode = outMode;
    return p;
}

// Three frames of `k` packets each, as the encoder protects them.
std::vector<Bytes> Input(uint32_t k)
{
    std::vector<Bytes> in;
    for (uint32_t f = 0; f < 3; ++f) {
        for (uint32_t i = 0; i < k; ++i) {
            in.push_back(H263(static_cast<uint16_t>(f * k + i), 3000u * f, i + 1 == k, 120u + 53u * ((i * 7u + f) % 9u),
                              static_cast<uint8_t>(f * 16 + i)));
        }
    }
    return in;
}

// What the test compares: the payload from its third byte on, the reserved bits in it masked
// (they are the decoder's to clear or keep).
Bytes Body(const Bytes &p)
{
    Bytes b(p.begin() + 14, p.end());
    b[0] = static_cast<uint8_t>(b[0] & 0x1Fu);
    return b;
}

// Peeling over the rows: the positions of data present once every check with exactly one absent
// covered position has given it (positions past the group's real count are present, empty).
std::set<unsigned> Peel(const std::vector<const char *> &rows, unsigned d, unsigned n, const std::set<unsigned> &lost)
{
    std::set<unsigned> present;
    for (unsigned j = 0; j < d; ++j) {
        if (j >= n || lost.count(j) == 0) {
            present.insert(j);
        }
    }
    for (bool again = true; again;) {
        again = false;
        for (const char *row : rows) {
            unsigned absent = 0;
            unsigned which = 0;
            for (unsigned j = 0; j < d; ++j) {
                if (row[j] == '1' && present.count(j) == 0) {
                    ++absent;
                    which = j;
                }
            }
            if (absent == 1) {
                present.insert(which);
                again = true;
            }
        }
    }
    return present;
}

struct Scheme {
    const char *name;
    uint32_t k;  // packets per frame
    unsigned d;
    std::vector<const char *> rows;
    bool somePairsLost;  // two columns of the rows are alike
};

TEST(VidEcDecH263Test, EverySingleAndDoubleLossRecoversWhatPeelingReaches)
{
    const Scheme schemes[] = {
        {"TND_10_4", 10, 10, {"0110011111", "1010110011", "0111100101", "1111111010"}, true},
        {"TND_15_5 short group", 12, 15,
         {"111111100111111", "001111111010110", "011000110110101", "001001010011011", "110010011010111"}, false},
    };
    for (const Scheme &s : schemes) {
        SCOPED_TRACE(s.name);
        const std::vector<Bytes> in = Input(s.k);
        const std::vector<Bytes> wire = videctest::Encode(EncH263(), in);
        const size_t c = s.rows.size();
        ASSERT_EQ(wire.size(), 3 * (s.k + c));
        const size_t base = s.k + c;  // the second frame's group
        std::vector<std::set<unsigned>> patterns;
        for (unsigned a = 0; a < s.k; ++a) {
            patterns.push_back({a});
            for (unsigned b = a + 1; b < s.k; ++b) {
                patterns.push_back({a, b});
            }
        }
        size_t partial = 0;
        for (const std::set<unsigned> &lost : patterns) {
            std::set<size_t> drop;
            for (unsigned p : lost) {
                drop.insert(base + p);
            }
            const videctest::DecodeResult r = videctest::Decode(DecH263(), wire, drop);
            const std::set<unsigned> present = Peel(s.rows, s.d, s.k, lost);
            std::multiset<Bytes> want;
            uint32_t failures = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                const unsigned pos = static_cast<unsigned>(i % s.k);
                if (i / s.k == 1 && present.count(pos) == 0) {
                    ++failures;
                    continue;
                }
                want.insert(Body(in[i]));
            }
            // Numbered as the data packets were: free numbers only for the ones lost for good.
            ASSERT_FALSE(r.out.empty());
            const uint16_t first = videctest::Seq(r.out[0].bytes);
            EXPECT_EQ(videctest::Seq(r.out.back().bytes), static_cast<uint16_t>(first + in.size() - 1u));
            std::multiset<Bytes> got;
            for (const videctest::Delivered &o : r.out) {
                got.insert(Body(o.bytes));
                EXPECT_EQ(o.bytes[14] >> 5, 0u) << "reserved bits cleared";
            }
            EXPECT_EQ(got, want) << *lost.begin() << "," << *lost.rbegin();
            EXPECT_EQ(r.status.udwH263RecFail, failures) << *lost.begin() << "," << *lost.rbegin();
            partial += failures != 0 ? 1u : 0u;
        }
        EXPECT_EQ(partial > 0u, s.somePairsLost) << "double losses under the same checks only";
    }
}

TEST(VidEcDecH263Test, PeelingEdgeCasesOfTnd10_4)
{
    const std::vector<Bytes> in = Input(10);
    const std::vector<Bytes> wire = videctest::Encode(EncH263(), in);
    // Positions 2 and 7: check 1 covers 2 but not 7 and gives 2, then check 0 gives 7.
    const videctest::DecodeResult both = videctest::Decode(DecH263(), wire, {14 + 2, 14 + 7});
    EXPECT_EQ(both.out.size(), in.size());
    EXPECT_EQ(both.status.udwH263RecFail, 0u);
    // Positions 5 and 8 lie under checks 0, 1 and 3, each covering both.
    const videctest::DecodeResult none = videctest::Decode(DecH263(), wire, {14 + 5, 14 + 8});
    EXPECT_EQ(none.out.size(), in.size() - 2);
    EXPECT_EQ(none.status.udwH263RecFail, 2u);
}

TEST(VidEcDecH263Test, OutputModesClearOrKeepTheMarking)
{
    const std::vector<Bytes> in = Input(4);
    const std::vector<Bytes> wire = videctest::Encode(EncH263(), in);
    ASSERT_EQ(wire[0][14] >> 5, 3u) << "R bits 0011 on the wire";
    const videctest::DecodeResult m0 = videctest::Decode(DecH263(0), wire, {});
    ASSERT_EQ(m0.out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(m0.out[i].bytes.size(), in[i].size()) << "without the trailer";
        EXPECT_EQ(m0.out[i].bytes[13] & 1u, 0u);
        EXPECT_EQ(m0.out[i].bytes[14] >> 5, 0u) << "R bits 0000";
        EXPECT_EQ((m0.out[i].bytes[1] & 0x80u) != 0u, i % 4 == 3) << "the marker on each frame's last";
        EXPECT_EQ(videctest::Seq(m0.out[i].bytes), videctest::Seq(m0.out[0].bytes) + i) << "no holes for checks";
    }
    const videctest::DecodeResult m1 = videctest::Decode(DecH263(1), wire, {2});
    ASSERT_EQ(m1.out.size(), wire.size()) << "data and check packets, the lost one rebuilt";
    for (size_t i = 0; i < wire.size(); ++i) {
        const Bytes &o = m1.out[i].bytes;
        EXPECT_EQ(o[14] >> 5, 3u) << i;
        EXPECT_EQ(std::memcmp(o.data() + o.size() - 4, "TNDO", 4), 0) << i;
        // The rebuilt packet too, its trailer with the counter the sender gave it.
        EXPECT_EQ(Bytes(o.begin() + 12, o.end()), Bytes(wire[i].begin() + 12, wire[i].end())) << i;
    }
    EXPECT_EQ(Body(Bytes(m1.out[2].bytes.begin(), m1.out[2].bytes.end() - 8)), Body(in[2]));
}

// Output mode 1 keeps the stream protected: a check packet lost from a group whose data all came
// is built again as the encoder built it, protected-packet counter included; one lost with a
// data packet cannot be, and its number stays free.
TEST(VidEcDecH263Test, OutputMode1RebuildsLostCheckPackets)
{
    const std::vector<Bytes> in = Input(6);
    const std::vector<Bytes> wire = videctest::Encode(EncH263(), in);
    ASSERT_EQ(wire.size(), 3u * (6u + 4u));
    for (size_t lostCheck : {6u + 4u + 6u, 6u + 4u + 9u}) {
        SCOPED_TRACE(lostCheck);
        const videctest::DecodeResult r = videctest::Decode(DecH263(1), wire, {lostCheck});
        ASSERT_EQ(r.out.size(), wire.size());
        for (size_t i = 0; i < wire.size(); ++i) {
            Bytes got(r.out[i].bytes.begin() + 4, r.out[i].bytes.end());
            Bytes want(wire[i].begin() + 4, wire[i].end());
            EXPECT_EQ(got, want) << i;
            EXPECT_EQ(r.out[i].bytes[1], wire[i][1]) << i;
        }
    }
    // A data packet and a check covering it lost: the data rebuilt from another check, then the
    // check built again.
    const videctest::DecodeResult both = videctest::Decode(DecH263(1), wire, {10u + 1u, 16u});
    ASSERT_EQ(both.out.size(), wire.size());
    for (size_t i = 10; i < 20; ++i) {
        EXPECT_EQ(Bytes(both.out[i].bytes.begin() + 12, both.out[i].bytes.end()),
                  Bytes(wire[i].begin() + 12, wire[i].end()))
            << i;
    }
    // Data position 1 and the three checks covering it lost: neither comes back, and the
    // numbers of the lost ones stay free.
    const videctest::DecodeResult lost = videctest::Decode(DecH263(1), wire, {10u + 1u, 16u, 18u, 19u});
    ASSERT_EQ(lost.out.size(), wire.size() - 4u);
    EXPECT_EQ(lost.status.udwH263RecFail, 1u);
    const uint16_t first = videctest::Seq(lost.out[0].bytes);
    EXPECT_EQ(videctest::Seq(lost.out.back().bytes), static_cast<uint16_t>(first + wire.size() - 1u));
}

// HD parity as a far sender writes it: SSRC = the frame's packets (data packets + 1), timestamp
// field = the sum of the payload lengths, payload = their exclusive-or.
std::vector<Bytes> HdFrame(uint32_t ssrcExtra)
{
    std::vector<Bytes> f;
    Bytes x;
    uint32_t sum = 0;
    for (uint16_t i = 0; i < 3; ++i) {
        Bytes p = H263(static_cast<uint16_t>(10 + i), 9000, false, 100u + 40u * i, static_cast<uint8_t>(i), 2);
        const size_t plen = p.size() - 12;
        x.resize(std::max(x.size(), plen), 0);
        for (size_t b = 0; b < plen; ++b) {
            x[b] ^= p[12 + b];
        }
        sum += static_cast<uint32_t>(plen);
        f.push_back(p);
    }
    Bytes chk = {0x80, 0x80 | 34, 0, 13, static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                 static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum), 0, 0, 0, static_cast<uint8_t>(3 + ssrcExtra)};
    chk.insert(chk.end(), x.begin(), x.end());
    f.push_back(chk);
    f.push_back(H263(14, 12000, true, 60, 9));
    return f;
}

TEST(VidEcDecH263Test, HdParityRebuildsOnlyAWellFormedFrame)
{
    const std::vector<Bytes> good = HdFrame(1);
    const videctest::DecodeResult r = videctest::Decode(DecH263(), good, {1});
    ASSERT_EQ(r.out.size(), 4u);
    EXPECT_EQ(Body(r.out[1].bytes), Body(good[1])) << "the lost packet rebuilt in its place";
    EXPECT_EQ(r.out[1].bytes[14] >> 5, 0u);
    EXPECT_EQ(Bytes(r.out[1].bytes.begin() + 4, r.out[1].bytes.begin() + 12),
              Bytes(good[1].begin() + 4, good[1].begin() + 12))
        << "the frame's timestamp and SSRC, not the check's length sum and count";
    EXPECT_EQ(r.out[2].bytes[1] & 0x80u, 0x80u) << "the frame's last takes the marker";
    // The frame's last data packet lost: rebuilt in its place, behind the two that came.
    const videctest::DecodeResult last = videctest::Decode(DecH263(), good, {2});
    ASSERT_EQ(last.out.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Body(last.out[i].bytes), Body(good[i])) << i;
    }
    const videctest::DecodeResult bad = videctest::Decode(DecH263(), HdFrame(2), {1});
    ASSERT_EQ(bad.out.size(), 3u) << "SSRC = count + 2: nothing rebuilt";
    EXPECT_EQ(Body(bad.out[1].bytes), Body(good[2]));
}

// Output mode 1 passes HD frames on protected: the check packet follows its frame's data as it
// came, after the rebuilt packet when one was lost; the marking stays.
TEST(VidEcDecH263Test, OutputMode1PassesHdCheckPacketsOn)
{
    const std::vector<Bytes> good = HdFrame(1);
    struct Case {
        const char *name;
        std::set<size_t> lost;
    };
    const Case cases[] = {{"nothing lost", {}}, {"first lost", {0}}, {"middle lost", {1}}, {"last lost", {2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const videctest::DecodeResult r = videctest::Decode(DecH263(1), good, c.lost);
        ASSERT_EQ(r.out.size(), good.size());
        for (size_t i = 0; i < good.size(); ++i) {
            EXPECT_EQ(Bytes(r.out[i].bytes.begin() + 4, r.out[i].bytes.end()), Bytes(good[i].begin() + 4, good[i].end()))
                << i;
            EXPECT_EQ(r.out[i].bytes[1], good[i][1]) << i << ": marker as sent";
            EXPECT_EQ(videctest::Seq(r.out[i].bytes), videctest::Seq(r.out[0].bytes) + i) << i;
        }
    }
    const videctest::DecodeResult m0 = videctest::Decode(DecH263(0), good, {});
    EXPECT_EQ(m0.out.size(), good.size() - 1u) << "output mode 0 drops the check";
}

// A far end's CSRC list: payloads begin behind it; a list that leaves no payload is refused.
TEST(VidEcDecH263Test, CsrcListsMoveThePayload)
{
    const std::vector<Bytes> in = Input(4);
    std::vector<Bytes> wire = videctest::Encode(EncH263(), in);
    // The first frame's data packets carry two CSRCs (the checks cover the payloads only).
    for (size_t i = 0; i < 4; ++i) {
        Bytes &p = wire[i];
        p[0] = static_cast<uint8_t>(0x80u | 2u);
        p.insert(p.begin() + 12, {1, 2, 3, 4, 5, 6, 7, 8});
    }
    const videctest::DecodeResult r = videctest::Decode(DecH263(), wire, {});
    ASSERT_EQ(r.out.size(), in.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.out[i].bytes.size(), in[i].size() + 8u) << "CSRCs kept, trailer gone";
        EXPECT_EQ(Bytes(r.out[i].bytes.begin() + 22, r.out[i].bytes.end()), Body(in[i]));
    }
    Bytes tiny = H263(99, 50000, true, 20, 1, 3);
    tiny[0] = 0x80u | 3u;  // 12 CSRC bytes: no room for a payload header
    const videctest::DecodeResult t = videctest::Decode(DecH263(), {tiny}, {});
    ASSERT_EQ(t.out.size(), 1u) << "delivered as it came";
}

}  // namespace
}  // namespace videc_dec_h263_test
