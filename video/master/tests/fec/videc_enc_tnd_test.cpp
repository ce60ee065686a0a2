// TND for H.264: a frame is held and sent as its check packets, then its data packets. Each check
// packet is compared with the exclusive-or the test computes over exactly the packets its matrix
// row names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fec/videc_test_support.h"

using namespace videctest;

namespace {

using Pkt = std::vector<uint8_t>;

// Judges the encoder's H.264 TND output packet by packet: a test feeds packets built by Frame to
// an Encoder and reads back what it sent. ParseTnd splits one check packet into this struct, and
// ExpectCheck recomputes the fields from the group's data packets and compares them. The other
// fields mean something only when ok is true. The last test calls the byte escaping and the size
// writer directly.
struct TndCheck {
    std::vector<uint8_t> xorBlock;
    std::vector<uint8_t> sums;
    uint16_t lenSum = 0;
    uint8_t n = 0;
    uint32_t word = 0;
    bool ok = false;
};

// The block has no length field, so its length comes from the total. Ten bytes stand in front,
// then l bytes of exclusive-or, n tail sums, the length sum (2), n (1), the word (4), TNDO (4) and
// the stop byte, which makes len = l + n + 22.
TndCheck ParseTnd(const Pkt &pkt)
{
    TndCheck c;
    const std::vector<uint8_t> r = Rbsp(pkt);
    if (r.size() < 23 || r[0] != 0x06 || r[1] != 169 || r.back() != 0x80) {
        return c;
    }
    const size_t len = r.size();
    c.n = r[len - 10];
    const size_t l = len - c.n - 22;
    c.xorBlock.assign(r.begin() + 10, r.begin() + 10 + static_cast<long>(l));
    c.sums.assign(r.begin() + 10 + static_cast<long>(l), r.begin() + 10 + static_cast<long>(l) + c.n);
    c.lenSum = static_cast<uint16_t>((r[len - 12] << 8) | r[len - 11]);
    c.word = Le32(&r[len - 9]);
    c.ok = std::string(r.begin() + static_cast<long>(len) - 5, r.end() - 1) == "TNDO";
    // The SEI size counts everything from after the size bytes to before the stop byte.
    const Sei s = ParseSei(pkt);
    // The block starts at index 10 however many size bytes there are, so each further size byte
    // leaves one byte less to count. With l = 288 and n = 6 the sum is 312; two size bytes leave
    // 311, and 311 / 255 = 1 agrees.
    c.ok = c.ok && s.stop && s.size == l + c.n + 18 - (s.size >= 255 ? s.size / 255 : 0);
    return c;
}

// What a check packet over `covered` of the group `group` must hold.
void ExpectCheck(const Pkt &chk, const std::vector<Pkt> &group, const std::string &row, unsigned node,
                 unsigned matIdx, unsigned grpNo)
{
    const TndCheck c = ParseTnd(chk);
    ASSERT_TRUE(c.ok) << "check node " << node;
    size_t l = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> x;
    for (size_t j = 0; j < group.size(); ++j) {
        // Only the first group.size() characters are read, so a full matrix row may be passed for
        // a short group.
        if (row[j] != '1') {
            continue;
        }
        const Pkt &d = group[j];
        l = std::max(l, d.size() - 12);
        sum += static_cast<uint32_t>(d.size() - 12);
        // x never shrinks, and shorter packets count as padded with zeros. A row that covers
        // nothing leaves x empty and sum 0, which is still a check to compare.
        x.resize(l, 0);
        for (size_t b = 12; b < d.size(); ++b) {
            x[b - 12] ^= d[b];
        }
    }
    EXPECT_EQ(c.xorBlock, x) << "node " << node;
    EXPECT_EQ(c.lenSum, static_cast<uint16_t>(sum));
    ASSERT_EQ(c.n, group.size());
    // The tail sums list every packet of the group, also those the row leaves out. For a 13-byte
    // packet the four bytes are 9 to 12, three of them in the RTP header.
    for (size_t j = 0; j < group.size(); ++j) {
        const Pkt &d = group[j];
        const size_t e = d.size();
        EXPECT_EQ(c.sums[j], static_cast<uint8_t>(d[e - 1] + d[e - 2] + d[e - 3] + d[e - 4]));
    }
    // The length after the RTP header is split over the word: its low four bits sit at bit 16 and
    // the rest at bit 24. A length of 312 (0x138) gives 8 and 0x13.
    const uint32_t ebsp = static_cast<uint32_t>(chk.size() - 12);
    EXPECT_EQ(c.word & 0x3Fu, node);
    EXPECT_EQ((c.word >> 6) & 0x3Fu, 1u);
    EXPECT_EQ((c.word >> 12) & 0xFu, matIdx);
    EXPECT_EQ((c.word >> 16) & 0xFu, ebsp & 0xFu);
    EXPECT_EQ((c.word >> 20) & 0xFu, grpNo & 0xFu);
    EXPECT_EQ(c.word >> 24, ebsp >> 4);
    EXPECT_FALSE(Marker(chk));
}

// Lengths are whole packets including the 12-byte RTP header. The seed follows the sequence
// number, so payloads differ from packet to packet. Without the marker the frame stays open, which
// the flush test needs.
std::vector<Pkt> Frame(uint16_t seq, uint32_t ts, const std::vector<uint32_t> &lens, bool marker = true)
{
    std::vector<Pkt> f;
    for (size_t i = 0; i < lens.size(); ++i) {
        f.push_back(H264Len(static_cast<uint16_t>(seq + i), ts, marker && i + 1 == lens.size(), lens[i],
                            static_cast<uint32_t>(seq + i)));
    }
    return f;
}

EcEncParams TndParams(uint32_t mat, uint32_t skip = 0)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    p.eTndMatIdx = mat;
    p.udwTndSkipGroup = skip;
    return p;
}

TEST(VidEcEncTnd, Tnd64FrameOfSix)
{
    Encoder e(TndParams(1));
    const std::vector<Pkt> f = Frame(700, 9000, {300, 280, 1200, 13, 640, 900});
    for (const Pkt &p : f) {
        ASSERT_EQ(e.Process(p), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 10u);
    const char *rows[] = {"111111", "101110", "001101", "110100"};
    // Nodes are numbered after the matrix's data columns, so the four rows of TND_6_4 are nodes 6
    // to 9 whatever the size of the frame.
    for (unsigned i = 0; i < 4; ++i) {
        ExpectCheck(e.rec.sent[i].bytes, f, rows[i], 6 + i, 1, 0);
    }
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(Seq(e.rec.sent[i].bytes), 700 + i);
    }
    // The four checks take 700 to 703, so the first data packet becomes 704 (0x02C0), bytes 0x02
    // and 0xC0.
    for (unsigned j = 0; j < 6; ++j) {
        Pkt want = f[j];
        want[2] = static_cast<uint8_t>((700 + 4 + j) >> 8);
        want[3] = static_cast<uint8_t>(700 + 4 + j);
        EXPECT_EQ(e.rec.sent[4 + j].bytes, want) << "data unchanged but for its number";
    }
    EXPECT_EQ(e.Status().udwH264TndBufSnd, 10u);
}

// Three packets in a six-column matrix still give all four checks, each row cut to its first three
// columns: 4 + 3 = 7 packets.
TEST(VidEcEncTnd, Tnd64FrameOfThreeAndTheGoldenBlock)
{
    Encoder e(TndParams(1));
    const std::vector<Pkt> f = Frame(1, 1, {100, 60, 80});
    for (const Pkt &p : f) {
        ASSERT_EQ(e.Process(p), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 7u);
    // The length field is the sum of the covered packets' lengths after the RTP header (88 + 48 +
    // 68), which the far end subtracts its packets from to find the lost one's length.
    const TndCheck all = ParseTnd(e.rec.sent[0].bytes);
    EXPECT_EQ(all.xorBlock.size(), 88u);
    EXPECT_EQ(all.lenSum, 204);
    ExpectCheck(e.rec.sent[2].bytes, f, "001", 8, 1, 0);
    ExpectCheck(e.rec.sent[3].bytes, f, "110", 9, 1, 0);
    EXPECT_EQ(ParseTnd(e.rec.sent[2].bytes).xorBlock.size(), 68u) << "row 001101 covers packet 2 alone";
}

// Index 9 lies past the nine concrete matrices and leaves the choice to the encoder. Twelve
// packets settle it at 3, and the later frame of 20 is split to fit that matrix instead of moving
// to a larger one.
TEST(VidEcEncTnd, IndexNineChoosesOnceAndKeepsIt)
{
    Encoder e(TndParams(9));
    std::vector<uint32_t> lens(12, 400);
    const std::vector<Pkt> f = Frame(10, 1, lens);
    for (const Pkt &p : f) {
        ASSERT_EQ(e.Process(p), 0);
    }
    EXPECT_EQ(e.Status().eTndMatIdx, 3) << "TND_15_5";
    ASSERT_EQ(e.rec.sent.size(), 17u);
    ExpectCheck(e.rec.sent[1].bytes, f, "001111111010110", 16, 3, 0);
    const std::vector<Pkt> g = Frame(22, 2, std::vector<uint32_t>(20, 300));
    for (const Pkt &p : g) {
        ASSERT_EQ(e.Process(p), 0);
    }
    // TND_15_5 holds 15 packets at most: 15 and then 5 more.
    ASSERT_EQ(e.rec.sent.size(), 17u + 5 + 15 + 5 + 5);
    EXPECT_EQ(e.Status().eTndMatIdx, 3);
}

// Five packets of one frame fall into groups of 2, 2 and 1, each with its own check and the next
// group number: 3 + 5 = 8 packets. The last check covers a single packet, so its block equals that
// packet's payload.
TEST(VidEcEncTnd, Tnd21WorksInPairs)
{
    Encoder e(TndParams(0));
    const std::vector<Pkt> f = Frame(50, 1, {200, 210, 220, 230, 240});
    for (const Pkt &p : f) {
        ASSERT_EQ(e.Process(p), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 8u);
    const std::vector<Pkt> pairs[] = {{f[0], f[1]}, {f[2], f[3]}, {f[4]}};
    size_t at = 0;
    for (unsigned g = 0; g < 3; ++g) {
        const unsigned d = static_cast<unsigned>(pairs[g].size());
        ExpectCheck(e.rec.sent[at].bytes, pairs[g], "11", 2, 0, g);
        at += 1 + d;
    }
}

// A protected frame of two costs 4 checks and 2 data packets. Row 2 covers neither packet, yet its
// check is sent and counted.
TEST(VidEcEncTnd, SkippedFramesGoOutUnprotected)
{
    Encoder e(TndParams(1, 2));
    uint16_t seq = 0;
    std::vector<size_t> counts;
    for (uint32_t frame = 0; frame < 6; ++frame) {
        const size_t before = e.rec.sent.size();
        for (const Pkt &p : Frame(seq, frame, {300, 300})) {
            ASSERT_EQ(e.Process(p), 0);
        }
        seq = static_cast<uint16_t>(seq + 2);
        counts.push_back(e.rec.sent.size() - before);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{6, 2, 2, 6, 2, 2})) << "first frame protected, then every third";
}

TEST(VidEcEncTnd, OverlongCheckIsNotSentAndLeavesNothingBehind)
{
    Encoder e(TndParams(1));
    // 1620-byte packets make a 1608-byte block: beyond the EBSP limit of 1600.
    const std::vector<Pkt> big = Frame(1, 1, {1620, 200});
    for (const Pkt &p : big) {
        ASSERT_EQ(e.Process(p), 0);
    }
    // Row 0 (11) and row 1 (10) and row 3 (11) cover packet 0; row 2 (00) covers nothing.
    ASSERT_EQ(e.rec.sent.size(), 3u);
    ExpectCheck(e.rec.sent[0].bytes, big, "00", 8, 1, 0);
    const std::vector<Pkt> f = Frame(3, 2, {100, 120});
    for (const Pkt &p : f) {
        ASSERT_EQ(e.Process(p), 0);
    }
    // Group number 1 shows that the first frame used up number 0 although three of its checks were
    // dropped. Bytes left over from the long block would show in the exact comparison of these
    // short ones.
    ASSERT_EQ(e.rec.sent.size(), 9u);
    const char *rows[] = {"11", "10", "00", "11"};
    for (unsigned i = 0; i < 4; ++i) {
        ExpectCheck(e.rec.sent[3 + i].bytes, f, rows[i], 6 + i, 1, 1);
    }
}

TEST(VidEcEncTnd, FrameWithoutMarkerIsFlushedAndTheNextStartsClean)
{
    Encoder e(TndParams(1));
    const std::vector<Pkt> a = Frame(1, 1, {300, 310}, false);
    for (const Pkt &p : a) {
        ASSERT_EQ(e.Process(p), 0);
    }
    const std::vector<Pkt> b = Frame(3, 2, {200, 220, 240});
    for (const Pkt &p : b) {
        ASSERT_EQ(e.Process(p), 0);
    }
    // Frame a leaves as two plain data packets with their own numbers, then come four checks and
    // three data packets of b. Group number 0 on b's checks shows that the flushed frame used
    // none.
    ASSERT_EQ(e.rec.sent.size(), 2u + 4 + 3);
    EXPECT_FALSE(IsCheck(e.rec.sent[0].bytes, 169));
    EXPECT_EQ(Seq(e.rec.sent[1].bytes), 2);
    // After a flush the skip counter restarts at 0; with no skip groups the frame is protected.
    const char *rows[] = {"111", "101", "001", "110"};
    for (unsigned i = 0; i < 4; ++i) {
        ExpectCheck(e.rec.sent[2 + i].bytes, b, rows[i], 6 + i, 1, 0);
    }
}

TEST(VidEcEncTnd, MissingCheckBufferLeavesOutOnlyWhatItWouldHaveHeld)
{
    Encoder e(TndParams(1));
    const std::vector<Pkt> g = Frame(7, 2, {300, 310});
    // Row 0's buffer cannot be had for packet 0; packet 1 obtains it, so row 0 covers packet 1 only.
    e.rec.failGets = 1;
    for (const Pkt &p : g) {
        ASSERT_EQ(e.Process(p), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 4u + 2);
    // Packet 0 is absent from this row's exclusive-or and length sum, but the tail sums still list
    // both packets.
    ExpectCheck(e.rec.sent[0].bytes, g, "01", 6, 1, 0);
    ExpectCheck(e.rec.sent[1].bytes, g, "10", 7, 1, 0);
    // No buffer at all when the group is sent: that node is skipped but keeps its number.
    const std::vector<Pkt> h = Frame(9, 3, {300, 310});
    e.rec.failGetsAfter = 3; // rows 0, 1 and 3 at packet 0; row 2 (covering nothing) finds none
    for (const Pkt &p : h) {
        ASSERT_EQ(e.Process(p), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 6u + 3 + 2);
    ExpectCheck(e.rec.sent[6].bytes, h, "11", 6, 1, 1);
    ExpectCheck(e.rec.sent[7].bytes, h, "10", 7, 1, 1);
    ExpectCheck(e.rec.sent[8].bytes, h, "11", 9, 1, 1);
    e.rec.failGetsAfter = -1;
}

// The result is the number of bytes written, or -1 when the limit is too small. Counting of zeros
// restarts after an inserted 3, so four zeros become 00 00 03 00 00: a limit of 4 fails and 5
// succeeds.
TEST(VidEcEncTnd, RbspToEbsp)
{
    struct Case {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x01}},
        {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00, 0x00}},
        {{0x00, 0x00, 0x04, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0x03}},
        {{0x00, 0x01, 0x00, 0x02}, {0x00, 0x01, 0x00, 0x02}},
    };
    for (const Case &c : cases) {
        uint8_t out[16] = {};
        const int32_t n =
            videc::EcEncH264TndRbspToEbsp(out, c.in.data(), static_cast<uint32_t>(c.in.size()), sizeof(out));
        ASSERT_EQ(n, static_cast<int32_t>(c.out.size()));
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.out);
    }
    const uint8_t z[4] = {};
    uint8_t out[8];
    EXPECT_EQ(videc::EcEncH264TndRbspToEbsp(out, z, 4, 4), -1);
    // Long units against the rule applied byte by byte: zero pairs inside and across eight-byte
    // words, at the start and the end, none at all, and limits on both sides of the result.
    std::mt19937 rng(0xeb5);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> in(static_cast<size_t>(round % 7 == 0 ? rng() % 24 : 1 + rng() % 1500));
        for (auto &b : in) {
            const uint32_t r = rng() % 64;
            b = r < 3 ? 0 : r == 3 ? static_cast<uint8_t>(rng() % 4) : static_cast<uint8_t>(1 + rng() % 255);
        }
        if (round % 5 == 1 && in.size() > 9) {
            // The index is the last byte of a whole eight-byte word, so it lies inside the input,
            // while the byte after it may not. The 0x11 in front makes the run of zeros begin
            // exactly here.
            const size_t at = (rng() % (in.size() / 8)) * 8 + 7; // a pair across two words
            in[at - 1] = 0x11;
            in[at] = 0;
            if (at + 1 < in.size()) {
                in[at + 1] = 0;
            }
        }
        std::vector<uint8_t> want;
        unsigned zeros = 0;
        for (uint8_t b : in) {
            if (zeros >= 2 && b <= 3) {
                want.push_back(3);
                zeros = 0;
            }
            want.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        std::vector<uint8_t> got(want.size() + 8, 0xA5);
        const auto limit = static_cast<uint32_t>(want.size());
        ASSERT_EQ(videc::EcEncH264TndRbspToEbsp(got.data(), in.data(), static_cast<uint32_t>(in.size()), limit),
                  static_cast<int32_t>(want.size()))
            << "round " << round;
        ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(want.size())), want)
            << "round " << round;
        // An empty result has limit 0, and limit - 1 would wrap to the largest uint32_t, so there
        // is no failure to expect.
        if (!want.empty()) {
            EXPECT_EQ(videc::EcEncH264TndRbspToEbsp(got.data(), in.data(), static_cast<uint32_t>(in.size()), limit - 1),
                      -1)
                << "round " << round;
        }
    }
    EXPECT_EQ(videc::EcEncH264TndRbspToEbsp(out, z, 4, 5), 5);
    uint8_t sz[8];
    // 1007 = 3 * 255 + 242, hence three FF bytes and F2. A size of 255 needs a second byte because
    // FF alone means that more follows.
    ASSERT_EQ(videc::WriteSeiSize(sz, 1007), 4u);
    EXPECT_EQ(std::vector<uint8_t>(sz, sz + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xF2}));
    EXPECT_EQ(videc::WriteSeiSize(sz, 254), 1u);
    EXPECT_EQ(videc::WriteSeiSize(sz, 255), 2u);
}

} // namespace
