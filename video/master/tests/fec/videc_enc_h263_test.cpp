// The H.263 TND encoder on RFC 2190 packets: frames held up to their marker or 24 packets, the
// matrix by frame size, trailers with their words, check packets rebuilt here from the matrix
// rows (exclusive-or, length sum and count), the skip groups, the 25th packet, switching at frame
// starts, H.263+ passing through, and a packet with no room for its trailer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fec/videc_test_support.h"

namespace videc_enc_h263_test {
namespace {

using Bytes = std::vector<uint8_t>;
using videctest::Encoder;

// An RFC 2190 mode A packet (payload type 34) of `len` bytes.
Bytes H263(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint8_t seed)
{
    Bytes p = videctest::H263ModeA(seq, ts, marker, len, 0x61, 0x1F); // CIF, a P picture, R bit set low
    // The pattern starts after the 12-byte RTP header and the 4-byte mode A header. It depends on
    // seed and position, so exclusive-or over the wrong packets shows up.
    for (uint32_t i = 16; i < len; ++i) {
        p[i] = static_cast<uint8_t>(seed * 31u + i * 7u);
    }
    return p;
}

// With skip at 0 every frame is protected; with 2, two unprotected frames follow each protected
// one.
EcEncParams H263Params(uint32_t skip, uint32_t open = 1, uint32_t plus = 0)
{
    EcEncParams p = videctest::BaseParams(VIDEC_MODE_TND);
    p.eVidPtl = VIDEC_PTL_H263;
    p.udwH263Plus = plus;
    p.udwOpenFlag = open;
    p.udwTndSkipGroup = skip;
    return p;
}

std::vector<Bytes> Frame(uint16_t seq0, uint32_t ts, uint32_t count, uint32_t minLen, bool marker = true)
{
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < count; ++i) {
        // The product is taken before the remainder, so lengths grow by 37 and fall back at 400:
        // packet 11 gets minLen + 407 % 400 = minLen + 7. Unequal lengths exercise the padding in
        // the check packets.
        out.push_back(H263(static_cast<uint16_t>(seq0 + i), ts, marker && i + 1 == count, minLen + 37u * i % 400u,
                           static_cast<uint8_t>(seq0 + i)));
    }
    return out;
}

// The size test comes first, so a packet under four bytes is not read before its start.
bool HasTndo(const Bytes &p)
{
    return p.size() >= 4 && std::memcmp(p.data() + p.size() - 4, "TNDO", 4) == 0;
}

// The four-byte word that stands before the "TNDO" mark, split into its fields.
struct Word {
    uint32_t mat, grp, check, node, counter;
};
Word WordAt(const Bytes &p)
{
    const uint8_t *w = p.data() + p.size() - 8;
    // Bytes 97 0F 00 0C give matrix 7, group 1, the check flag set, node 15 and counter 12. The
    // counter has its high byte first.
    const uint32_t b0 = w[0];
    return {b0 & 0xFu, (b0 >> 4) & 7u, b0 >> 7, w[1] & 0x3Fu, (uint32_t{w[2]} << 8) | w[3]};
}

// The rows of TND_15_5 (check node 0 first).
const char *const kTnd15_5[] = {"111111100111111", "001111111010110", "011000110110101", "001001010011011",
                                "110010011010111"};

// Twelve packets use only the first 12 of the matrix's 15 columns; the other three take no part in
// the checks.
TEST(VidEcEncH263Test, ProtectedFrameOfTwelvePackets)
{
    Encoder enc(H263Params(0));
    ASSERT_EQ(enc.initResult, 0);
    const std::vector<Bytes> in = Frame(100, 9000, 12, 200);
    for (const Bytes &p : in) {
        EXPECT_EQ(enc.Process(p), 0);
    }
    const auto &sent = enc.rec.sent;
    ASSERT_EQ(sent.size(), 12u + 5u) << "TND_15_5: twelve data packets, then five check packets";
    for (size_t i = 0; i < 12; ++i) {
        const Bytes &d = sent[i].bytes;
        // The 8 added bytes are the four-byte word and the four letters "TNDO".
        ASSERT_EQ(d.size(), in[i].size() + 8u) << i;
        EXPECT_TRUE(HasTndo(d));
        const Word w = WordAt(d);
        EXPECT_EQ(w.mat, 7u);
        EXPECT_EQ(w.check, 0u);
        EXPECT_EQ(w.node, i);
        EXPECT_EQ(w.counter, i + 1u);
        EXPECT_EQ(d[13] & 1u, 0u);
        EXPECT_EQ(d[14] >> 5, 3u) << "R bits 0011";
        EXPECT_EQ(d[1] & 0x80u, 0u) << "the marker moves to the last check packet";
        EXPECT_EQ(std::memcmp(d.data() + 16, in[i].data() + 16, in[i].size() - 16), 0);
    }
    for (size_t c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const Bytes &k = sent[12 + c].bytes;
        // The check packet rebuilt from the matrix row over the data packets as sent.
        Bytes x;
        uint32_t sum = 0;
        for (size_t j = 0; j < 12; ++j) {
            if (kTnd15_5[c][j] != '1') {
                continue;
            }
            // The length comes from the input packet, so the trailer added to the sent one stays
            // outside the exclusive-or and the sum.
            const size_t plen = in[j].size() - 12;
            // Shorter packets count as padded with zeros up to the longest one in the row.
            x.resize(std::max(x.size(), plen), 0);
            for (size_t b = 0; b < plen; ++b) {
                // The bytes come from the sent packet because the encoder has changed the R bits,
                // and the checks cover the header as sent.
                x[b] ^= sent[j].bytes[12 + b];
            }
            sum += static_cast<uint32_t>(plen);
        }
        // Beyond the exclusive-or there are 12 bytes of RTP header, 4 of H.263 header, 2 of length
        // sum, 1 of packet count and 8 of trailer, 27 in all.
        ASSERT_EQ(k.size(), x.size() + 27u);
        // 0x22 is payload type 34; the last check packet adds the marker bit, 0x80.
        EXPECT_EQ(k[1], c == 4 ? 0xA2u : 0x22u);
        EXPECT_EQ((Bytes(k.begin() + 4, k.begin() + 8)), (Bytes(in[0].begin() + 4, in[0].begin() + 8)));
        EXPECT_EQ((Bytes(k.begin() + 12, k.begin() + 16)), (Bytes{0x00, 0x00, 0x60, 0x00}));
        EXPECT_EQ(Bytes(k.begin() + 16, k.begin() + 16 + static_cast<long>(x.size())), x);
        EXPECT_EQ((uint32_t{k[16 + x.size()]} << 8) | k[17 + x.size()], sum);
        // This counts the data packets of the whole group, not just those the row covers.
        EXPECT_EQ(k[18 + x.size()], 12u);
        EXPECT_TRUE(HasTndo(k));
        const Word w = WordAt(k);
        EXPECT_EQ(w.check, 1u);
        // Check nodes go on from the full 15 columns, even though only 12 data packets were sent.
        EXPECT_EQ(w.node, 15u + c);
        EXPECT_EQ(w.counter, 12u);
    }
    // One output sequence.
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(videctest::Seq(sent[i].bytes), static_cast<uint16_t>(videctest::Seq(sent[0].bytes) + i));
    }
}

TEST(VidEcEncH263Test, FrameSizeChoosesTheMatrixAndSkipGroupsLeaveFramesUnprotected)
{
    struct Row {
        uint32_t packets, mat, checks;
    };
    // Sizes on both sides of a change, such as 10 and 11 or 20 and 21, pin down where the encoder
    // moves to a larger matrix.
    for (const Row &r : {Row{1, 5, 4}, Row{10, 5, 4}, Row{11, 7, 5}, Row{16, 8, 5}, Row{20, 8, 5}, Row{21, 9, 6}}) {
        Encoder enc(H263Params(0));
        for (const Bytes &p : Frame(1, 3000, r.packets, 100)) {
            EXPECT_EQ(enc.Process(p), 0);
        }
        ASSERT_EQ(enc.rec.sent.size(), r.packets + r.checks) << r.packets;
        EXPECT_EQ(WordAt(enc.rec.sent[0].bytes).mat, r.mat) << r.packets;
    }
    // Skip 2: a protected frame, then two without check packets; the group number runs on.
    Encoder enc(H263Params(2));
    std::vector<size_t> perFrame;
    std::vector<uint32_t> groups;
    // Frames 0 and 3 are protected and send 4 data and 4 check packets; the others send just their
    // 4 data packets.
    for (uint32_t f = 0; f < 6; ++f) {
        const size_t before = enc.rec.sent.size();
        for (const Bytes &p : Frame(static_cast<uint16_t>(10 * f), 3000 * f, 4, 120)) {
            EXPECT_EQ(enc.Process(p), 0);
        }
        perFrame.push_back(enc.rec.sent.size() - before);
        const Bytes &first = enc.rec.sent[before].bytes;
        if (HasTndo(first)) {
            groups.push_back(WordAt(first).grp);
        } else {
            // 8 bytes longer, all zero: no word, no "TNDO".
            EXPECT_EQ(Bytes(first.end() - 8, first.end()), Bytes(8, 0));
            EXPECT_EQ(first[1] & 0x80u, 0u);
        }
    }
    EXPECT_EQ(perFrame, (std::vector<size_t>{8, 4, 4, 8, 4, 4}));
    // Unprotected frames use up group numbers as well, so the second protected frame is group 3.
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 3}));
    // Frame 0 fills indices 0 to 7, so index 11 is the last packet of the unprotected frame 1.
    EXPECT_EQ(enc.rec.sent[11].bytes[1] & 0x80u, 0x80u) << "an unprotected frame keeps its marker";
}

TEST(VidEcEncH263Test, TwentyFifthPacketStartsTheNextFrame)
{
    Encoder enc(H263Params(0));
    // All 30 packets share one timestamp and only the last has the marker, so the limit of 24
    // alone closes the first group.
    const std::vector<Bytes> in = Frame(0, 500, 30, 90, true);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(enc.Process(in[i]), 0);
    }
    ASSERT_EQ(enc.rec.sent.size(), 24u + 6u) << "closed after 24 packets with TND_29_6";
    EXPECT_EQ(WordAt(enc.rec.sent[0].bytes).mat, 9u);
    EXPECT_EQ(enc.rec.sent.back().bytes[1], 0x22u) << "no marker: the frame's last packet had none";
    for (size_t i = 24; i < 30; ++i) {
        EXPECT_EQ(enc.Process(in[i]), 0);
    }
    // The six remaining packets form a group of their own with the small matrix and its 4 checks.
    ASSERT_EQ(enc.rec.sent.size(), 30u + 6u + 4u);
    EXPECT_EQ(WordAt(enc.rec.sent[30].bytes).node, 0u);
    EXPECT_EQ(WordAt(enc.rec.sent[30].bytes).grp, 1u);
    EXPECT_EQ(enc.rec.faults, 0u);
}

TEST(VidEcEncH263Test, SwitchingTakesEffectAtTheNextFrameStart)
{
    Encoder enc(H263Params(0, 0));
    const std::vector<Bytes> f1 = Frame(0, 100, 3, 100);
    EXPECT_EQ(enc.Process(f1[0]), 0);
    // FEC is switched on after the frame's first packet has already gone out unprotected.
    EcEncParams on = H263Params(0, 1);
    EXPECT_EQ(enc.Control(ECENC_SET_EC_SWITCH, &on), 0);
    EXPECT_EQ(enc.Process(f1[1]), 0);
    EXPECT_EQ(enc.Process(f1[2]), 0);
    ASSERT_EQ(enc.rec.sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(enc.rec.sent[i].bytes.size(), f1[i].size()) << "the frame begun without FEC stays so";
    }
    for (const Bytes &p : Frame(3, 200, 3, 100)) {
        EXPECT_EQ(enc.Process(p), 0);
    }
    // Three plain packets, then the next frame's three data packets and four checks.
    ASSERT_EQ(enc.rec.sent.size(), 3u + 3u + 4u);
    EXPECT_TRUE(HasTndo(enc.rec.sent[3].bytes));
}

TEST(VidEcEncH263Test, H263PlusPassesAndAFullBufferGoesWithoutTrailer)
{
    Encoder plus(H263Params(0, 1, 1));
    const std::vector<Bytes> in = Frame(40, 100, 4, 150);
    for (const Bytes &p : in) {
        EXPECT_EQ(plus.Process(p), 0);
    }
    ASSERT_EQ(plus.rec.sent.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        Bytes want = in[i];
        // The sequence bytes are copied from the output, which leaves them out of the comparison
        // while all other bytes must match.
        want[2] = plus.rec.sent[i].bytes[2];
        want[3] = plus.rec.sent[i].bytes[3];
        EXPECT_EQ(plus.rec.sent[i].bytes, want) << "unchanged but for the sequence number";
    }
    // 2041..2048 bytes leave no room for the trailer in the packet's buffer.
    Encoder enc(H263Params(0));
    std::vector<Bytes> f = Frame(0, 100, 3, 100);
    // With an 8-byte trailer, 2044 bytes would become 2052, more than the 2048 available.
    f[1] = H263(1, 100, false, 2044, 9);
    for (const Bytes &p : f) {
        EXPECT_EQ(enc.Process(p), 0);
    }
    // The other two packets are still protected, so the four checks are sent.
    ASSERT_EQ(enc.rec.sent.size(), 3u + 4u);
    EXPECT_EQ(enc.rec.sent[1].bytes.size(), 2044u);
    EXPECT_EQ(enc.rec.sent[0].bytes.size(), f[0].size() + 8u);
    // Nodes count only packets with a trailer: the first is node 0 and the third is node 1.
    EXPECT_EQ(WordAt(enc.rec.sent[2].bytes).node, 1u) << "the packet without trailer took no node";
    EXPECT_EQ(enc.rec.faults, 0u);
}

}  // namespace
}  // namespace videc_enc_h263_test
