// Re-cutting into fragmentation units, and the STND and Reed-Solomon groups built from the
// fragments: what is sent, in which order, with which marks and check-packet words.
#include <gtest/gtest.h>

#include "fec/videc_test_support.h"

using namespace videctest;

namespace {

using Pkt = std::vector<uint8_t>;

// Holds the return value of the cutting function and copies of the stored packets. They are copies
// because the buffers themselves go back to the recorder.
struct Cut {
    int32_t n = 0;
    std::vector<Pkt> frags;
};

// Cuts one packet straight into the store, then gives every stored buffer back.
Cut CutOne(Encoder &e, const Pkt &p)
{
    // Works on the manager directly, without Process, so no group is closed and no check packet is
    // built between cutting and looking.
    videc::EcEncMgnt *m = e.Mgnt();
    uint8_t *buf = e.rec.Offer(p);
    // Assumes no CSRC list. The one test that adds a CSRC still takes the right path: byte 12 is
    // then 0xC1, whose low five bits give 1 and not 28.
    const unsigned off = 12;
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    // An input that is already a fragment needs the other cutting function. The NAL type is 49 in
    // bits 1 to 6 for H.265, or 28 in the low five bits for H.264.
    const bool fu = h265 ? ((p[off] >> 1) & 0x3F) == 49 : (p[off] & 0x1F) == 28;
    Cut c;
    c.n = fu ? videc::VidCutRfc3984FuAPkt(e.Handle(), buf, static_cast<uint32_t>(p.size()))
             : videc::VidRfc3984FragUnitA(e.Handle(), buf, static_cast<uint32_t>(p.size()));
    // With 0 returned the packet was not stored, so the loop below would miss its buffer; it is
    // given back here by a send of length 0.
    if (c.n == 0) {
        Recorder::Snd(m->udwChanNo, buf, 0);
    }
    for (unsigned i = 0; i < m->udwPktsWaiting; ++i) {
        // The store is a ring: reading starts at uwRdIdx and wraps at kStoreSlots.
        const videc::PktSlot &s = m->astPkt[(m->uwRdIdx + i) % videc::kStoreSlots];
        c.frags.emplace_back(s.pBuf, s.pBuf + s.udwLen);
        // Must follow the copy above, since the bytes are no longer ours once the buffer is
        // returned.
        Recorder::Snd(m->udwChanNo, s.pBuf, 0);
    }
    // Empties the store so that a second call on the same encoder sees its own fragments only.
    videc::EcEncStoreReset(m);
    return c;
}

// The defaults are the large slice length and cut flag 1; tests that want cutting pass a smaller
// length.
EcEncParams StndParams(uint8_t mat, uint16_t sliceLen = 1456, uint16_t cutFlag = 1)
{
    EcEncParams p = BaseParams(VIDEC_MODE_STND);
    p.ucStndMatIdx = mat;
    p.uwSliceLen = sliceLen;
    p.uwSliceCutFlag = cutFlag;
    return p;
}

TEST(VidEcEncRecut, FragmentSizesAndHeaders)
{
    // The 1000 bytes after the NAL header exceed the limit of 400 and give three fragments. The
    // first two carry 335 bytes and the last takes the rest, 1000 - 670 = 330.
    Encoder e(StndParams(10, 400));
    Pkt in = H264Nal(9, 77, true, 0x65, 1000); // IDR, NRI 3
    in[0] = 0x81;                               // one CSRC: dropped from every fragment
    in.insert(in.begin() + 12, {0xC1, 0xC2, 0xC3, 0xC4});
    const Cut c = CutOne(e, in);
    ASSERT_EQ(c.n, 3);
    ASSERT_EQ(c.frags.size(), 3u);
    const size_t sizes[] = {335, 335, 330};
    // All three keep NAL type 5. The first adds the start bit (0x80 | 5), the middle one has
    // neither bit, and the last adds the end bit (0x40 | 5).
    const uint8_t fuHdr[] = {0x85, 0x05, 0x45};
    // Skips 12 bytes of RTP header, 4 of CSRC and the NAL header byte. That byte is not copied, as
    // its content is split between the FU indicator and the FU header.
    size_t at = 17;
    for (int i = 0; i < 3; ++i) {
        const Pkt &f = c.frags[i];
        // The 14 bytes are the RTP header, the FU indicator and the FU header.
        ASSERT_EQ(f.size(), 14 + sizes[i]);
        EXPECT_EQ(f[0], 0x80) << "CSRC count 0";
        EXPECT_EQ(Marker(f), i == 2);
        EXPECT_EQ(f[12], 0x5C) << "FU-A with reference indication 2";
        EXPECT_EQ(f[13], fuHdr[i]);
        EXPECT_TRUE(std::equal(f.begin() + 14, f.end(), in.begin() + static_cast<long>(at)));
        at += sizes[i];
    }
}

TEST(VidEcEncRecut, CasesLeftUncutAndSpecialForms)
{
    {
        Encoder e(StndParams(10, 1456));
        const Cut c = CutOne(e, H264Len(1, 1, false, 1000));
        ASSERT_EQ(c.n, 1);
        Pkt idr = H264Nal(1, 1, false, 0x65, 987);
        const Cut d = CutOne(e, idr);
        ASSERT_EQ(d.n, 1);
        // Even an uncut packet is altered: 0x65 turns into 0x45, with the type kept.
        EXPECT_EQ(d.frags[0][12], 0x45) << "reference indication 3 becomes 2";
    }
    {
        Encoder e(StndParams(10, 400, 2));
        // The slice length of 400 alone would call for a cut; flag 2 holds it back until the
        // packet is longer than 1456 bytes.
        EXPECT_EQ(CutOne(e, H264Len(1, 1, false, 1400)).n, 1) << "cut flag 2 below 1457 bytes";
        EXPECT_EQ(CutOne(e, H264Len(1, 1, false, 1457)).n, 4);
    }
    {
        // A middle FU-A fragment re-cut in two keeps neither S nor E; S and E stay where they were.
        Encoder e(StndParams(10, 500));
        // The columns are the FU header going in, then those expected on the first and second
        // piece. A start bit may stay only on the first piece and an end bit only on the second,
        // or a receiver would see the unit begin or finish twice.
        const uint8_t hdrs[][3] = {{0x05, 0x05, 0x05}, {0x85, 0x85, 0x05}, {0x45, 0x05, 0x45}};
        for (const auto &h : hdrs) {
            Pkt in = H264Nal(1, 1, false, 0x7C, 1000);
            in[13] = h[0];
            const Cut c = CutOne(e, in);
            ASSERT_EQ(c.n, 2);
            EXPECT_EQ(c.frags[0][12], 0x7C) << "the input FU indicator";
            EXPECT_EQ(c.frags[0][13], h[1]);
            EXPECT_EQ(c.frags[1][13], h[2]);
            // Both pieces carry 14 header bytes where the input had 14 once, so one set is taken
            // off before comparing.
            EXPECT_EQ(c.frags[0].size() + c.frags[1].size() - 14, in.size()) << "no byte lost or doubled";
        }
    }
    {
        EcEncParams p = StndParams(10, 400);
        p.udwIsSvc = 1;
        Encoder e(p);
        const Cut c = CutOne(e, H264Nal(1, 1, false, 0x65, 1000));
        ASSERT_EQ(c.n, 3);
        EXPECT_EQ(c.frags[0][12], 0x7C) << "SVC keeps reference indication 3";
    }
    {
        // The group of 10 has 7 packets: a packet that would give 2 fragments gives 3 and ends it.
        Encoder e(StndParams(4, 400));
        // Puts the manager into the wanted state by hand instead of sending seven packets first.
        // With 7 of 10 taken, two fragments would leave one place open, while three fill the group
        // exactly.
        e.Mgnt()->udwGrpPktNum = 10;
        e.Mgnt()->udwDataPktNum = 7;
        const Cut c = CutOne(e, H264Nal(1, 1, false, 0x41, 800));
        ASSERT_EQ(c.n, 3);
        // The bytes are spread again over the larger number of fragments: 268 + 268 + 264 = 800.
        EXPECT_EQ(c.frags[0].size(), 14u + 268);
        EXPECT_EQ(c.frags[2].size(), 14u + 264);
    }
    {
        Encoder e(StndParams(10, 400));
        e.rec.failGets = 1;
        const Cut c = CutOne(e, H264Nal(1, 1, false, 0x65, 1000));
        ASSERT_EQ(c.n, 1) << "first fragment's buffer missing: stored uncut";
        // The whole input is 12 + 1 + 1000 bytes, and it comes through at full length although it
        // is over the limit.
        EXPECT_EQ(c.frags[0].size(), 1013u);
        EXPECT_EQ(c.frags[0][12], 0x45);
        e.rec.failGetsAfter = 1;
        const Cut d = CutOne(e, H264Nal(1, 1, false, 0x65, 1000));
        ASSERT_EQ(d.n, 2) << "a later fragment's bytes go with the last";
        // Here 1000 - 335 = 665 bytes travel in one fragment. The limit of 400 gives way so that
        // no byte is lost when a buffer cannot be had.
        EXPECT_EQ(d.frags[1].size(), 14u + 665);
        e.rec.failGetsAfter = -1;
    }
    {
        EcEncParams p = StndParams(10, 400);
        p.eVidPtl = VIDEC_PTL_H265;
        Encoder e(p);
        const Cut c = CutOne(e, Rtp(1, 1, true, [] {
                                 // The first payload byte 0x26 holds NAL type 19 in bits 1 to 6,
                                 // and two header bytes plus 1000 make up the length of 1002.
                                 Pkt pl = {0x26, 0x01};
                                 pl.resize(1002, 0x5A);
                                 return pl;
                             }()));
        ASSERT_EQ(c.n, 3);
        // Type 49 shifted left by one gives 0x62. The second header byte is carried over, and the
        // original type 19 moves into the FU header that follows.
        EXPECT_EQ(c.frags[0][12], 0x62);
        EXPECT_EQ(c.frags[0][13], 0x01);
        EXPECT_EQ(c.frags[0][14], 0x80 | 19);
        EXPECT_EQ(c.frags[2][14], 0x40 | 19);
        // H.265 needs 15 header bytes: 12 for RTP, 2 for the payload header and 1 for the FU
        // header.
        EXPECT_EQ(c.frags[0].size(), 15u + 335);
    }
}

// What a check packet carries: the parity bytes, followed by a trailer of seven bytes made up of a
// 4-byte word, a 2-byte length field and a packet count.
struct StndCheck {
    std::vector<uint8_t> parity;
    uint32_t word = 0;
    uint16_t lenXor = 0;
    uint8_t count = 0;
    bool ok = false;
};

StndCheck ParseStnd(const Pkt &pkt)
{
    StndCheck c;
    const Sei s = ParseSei(pkt);
    // The size test has to come before the subtraction below, which is unsigned and would wrap for
    // a payload shorter than the trailer. On refusal ok stays false and the parity stays empty.
    if (s.type != 170 || !s.stop || s.payload.size() < 7) {
        return c;
    }
    const size_t l = s.payload.size() - 7;
    c.parity.assign(s.payload.begin(), s.payload.begin() + static_cast<long>(l));
    // The byte order is mixed: the word is read little-endian, the length field after it
    // big-endian.
    c.word = Le32(&s.payload[l]);
    c.lenXor = static_cast<uint16_t>((s.payload[l + 4] << 8) | s.payload[l + 5]);
    c.count = s.payload[l + 6];
    c.ok = true;
    return c;
}

// The exclusive-or of the payloads (after the RTP header) of the data packets the row names.
std::vector<uint8_t> XorOf(const std::vector<Pkt> &data, const char *row, uint16_t *lenXor)
{
    std::vector<uint8_t> x;
    *lenXor = 0;
    for (size_t j = 0; j < data.size(); ++j) {
        // The row must have at least as many characters as there are data packets, since it is
        // indexed by packet.
        if (row[j] != '1') {
            continue;
        }
        const size_t pl = data[j].size() - 12;
        // Grows the result to the longest packet seen so far, so shorter packets count as if
        // padded with zeros.
        x.resize(std::max(x.size(), pl), 0);
        for (size_t b = 0; b < pl; ++b) {
            x[b] ^= data[j][12 + b];
        }
        *lenXor = static_cast<uint16_t>(*lenXor ^ pl);
    }
    return x;
}

TEST(VidEcEncStnd, Stnd55GroupOfFive)
{
    Encoder e(StndParams(0));
    const uint32_t payloads[] = {200, 180, 220, 200, 190};
    for (uint16_t i = 0; i < 5; ++i) {
        // All five share one timestamp and only the last has the marker, so the frame end falls
        // together with the full group.
        ASSERT_EQ(e.Process(H264Len(100 + i, 9, i == 4, 12 + payloads[i], i)), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 10u);
    std::vector<Pkt> data;
    for (int i = 0; i < 5; ++i) {
        // The parity is checked against the packets as sent, not as offered. The lowered reference
        // indication of the last packet is therefore part of it, and a marking done after the
        // parity was computed would fail here.
        data.push_back(e.rec.sent[i].bytes);
        EXPECT_EQ(Seq(data.back()), 100 + i);
        EXPECT_FALSE(Marker(data.back())) << "the marker moves to the last check packet";
    }
    EXPECT_EQ(data[4][12], 0x21) << "the group's last packet: reference indication 1";
    EXPECT_EQ(data[3][12], 0x41);
    const char *rows[] = {"11110", "11101", "11011", "10111", "01111"};
    for (unsigned i = 0; i < 5; ++i) {
        const Pkt &chk = e.rec.sent[5 + i].bytes;
        const StndCheck c = ParseStnd(chk);
        ASSERT_TRUE(c.ok) << i;
        uint16_t lx = 0;
        EXPECT_EQ(c.parity, XorOf(data, rows[i], &lx)) << i;
        // Row 2 is 11011 and leaves out the packet of 220 bytes, so its longest is 200. Its length
        // field is 200 ^ 180 ^ 200 ^ 190 = 10.
        EXPECT_EQ(c.parity.size(), i == 2 ? 200u : 220u);
        EXPECT_EQ(c.lenXor, lx);
        EXPECT_EQ(c.count, 5);
        EXPECT_EQ(c.word & 0xFu, 0u) << "group 0";
        EXPECT_EQ((c.word >> 4) & 0xFu, 0u) << "STND_5_5";
        EXPECT_EQ((c.word >> 8) & 1u, 1u) << "frame end";
        // The marker sits in the RTP header, outside the parity, so it travels in the word. Only
        // packet 4 came in with it, hence the result is 1 for the rows that cover column 4.
        EXPECT_EQ((c.word >> 9) & 3u, rows[i][4] == '1' ? 1u : 0u) << "marker exclusive-or";
        EXPECT_EQ((c.word >> 11) & 0xFu, i);
        EXPECT_EQ((c.word >> 15) & 1u, i == 4 ? 1u : 0u);
        // The mask is 0x001F, one bit for each of the five packets, with its high byte stored
        // first.
        EXPECT_EQ(((c.word >> 16) & 0xFFu) << 8 | (c.word >> 24), 0x1Fu) << "send mask, big-endian in bytes 2-3";
        EXPECT_EQ(Marker(chk), i == 4);
        EXPECT_EQ(chk[0], 0x80);
        EXPECT_EQ(Seq(chk), 105 + i);
    }
}

TEST(VidEcEncStnd, SaturationSixtyClosesAfterSix)
{
    EcEncParams p = StndParams(4);
    p.ucStndMatSat = 60;
    p.uwMultiFrm = 5;
    Encoder e(p);
    // No packet has the marker and all share a timestamp, so no frame end can close the group; the
    // saturation does. Packets 7 and 8 open a second group, which is still waiting and has no
    // check packets yet.
    for (uint16_t i = 0; i < 8; ++i) {
        ASSERT_EQ(e.Process(H264Len(i, 9, false, 300, i)), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 6u + 4 + 2);
    std::vector<Pkt> data;
    for (int i = 0; i < 6; ++i) {
        data.push_back(e.rec.sent[i].bytes);
    }
    // The rows show six columns, one for each data packet that got into the group.
    const char *rows[] = {"011001", "101011", "011110", "111111"};
    for (unsigned i = 0; i < 4; ++i) {
        uint16_t lx = 0;
        EXPECT_EQ(ParseStnd(e.rec.sent[6 + i].bytes).parity, XorOf(data, rows[i], &lx));
    }
    EXPECT_EQ(data[5][12], 0x21);
}

TEST(VidEcEncStnd, GroupBoundaries)
{
    {
        // An IDR in mid-group: the group closes first.
        Encoder e(StndParams(0));
        ASSERT_EQ(e.Process(H264Len(1, 9, false, 300)), 0);
        ASSERT_EQ(e.Process(H264Len(2, 9, false, 300)), 0);
        ASSERT_EQ(e.Process(H264Nal(3, 9, false, 0x65, 287)), 0);
        // Two data packets, five check packets for the closed group, then the IDR as the first
        // packet of the next group at index 7.
        ASSERT_EQ(e.rec.sent.size(), 2u + 5 + 1) << "every row covers column 0 or 1";
        EXPECT_TRUE(IsCheck(e.rec.sent[2].bytes, 170));
        EXPECT_EQ(e.rec.sent[7].bytes[12], 0x45);
        EXPECT_EQ(ParseStnd(e.rec.sent[2].bytes).count, 2);
    }
    {
        // Two frames per group: the first frame's last packet keeps its marker.
        EcEncParams p = StndParams(10);
        p.uwMultiFrm = 2;
        Encoder e(p);
        for (uint16_t i = 0; i < 4; ++i) {
            // Packets 0 and 1 form the first frame, 2 and 3 the second, with the marker on 1 and
            // 3. Only packet 3 ends the group, so only it gives up the marker and has its
            // reference indication lowered.
            ASSERT_EQ(e.Process(H264Len(i, i / 2u, i % 2 == 1, 200, i)), 0);
        }
        ASSERT_GE(e.rec.sent.size(), 5u);
        EXPECT_TRUE(Marker(e.rec.sent[1].bytes));
        EXPECT_FALSE(Marker(e.rec.sent[3].bytes));
        EXPECT_EQ(e.rec.sent[3].bytes[12], 0x21);
        size_t checks = 0;
        for (size_t i = 4; i < e.rec.sent.size(); ++i) {
            checks += IsCheck(e.rec.sent[i].bytes, 170) ? 1 : 0;
        }
        EXPECT_EQ(checks, e.rec.sent.size() - 4);
        EXPECT_TRUE(Marker(e.rec.sent.back().bytes));
    }
    {
        // An aggregation packet goes out unprotected, between groups.
        Encoder e(StndParams(0));
        ASSERT_EQ(e.Process(H264Len(1, 9, false, 300)), 0);
        const Pkt stap = Rtp(2, 9, false, {0x18, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1F, 0x00, 0x03, 0x68, 0xCE, 0x38});
        ASSERT_EQ(e.Process(stap), 0);
        // Four check packets and not five: the row 01111 does not cover column 0, the only one in
        // use, so nothing is sent for it.
        ASSERT_EQ(e.rec.sent.size(), 1u + 4 + 1);
        Pkt want = stap;
        // The data packet has number 1 and the check packets 2 to 5, so the aggregate is
        // renumbered from 2 to 6. Nothing else in it may change.
        want[3] = 6;
        EXPECT_EQ(e.rec.sent.back().bytes, want);
    }
}

// Differs from the STND form in the trailer, where the two length bytes are kept apart.
struct RsCheck {
    std::vector<uint8_t> parity;
    uint32_t word = 0;
    uint8_t len1 = 0, len0 = 0, count = 0;
    bool ok = false;
};

RsCheck ParseRs(const Pkt &pkt, bool h265 = false)
{
    RsCheck c;
    const Sei s = ParseSei(pkt, h265);
    // The SEI type tells the codecs apart, 172 for H.264 and 173 for H.265, so a caller has to say
    // which one it expects.
    if (s.type != (h265 ? 173 : 172) || !s.stop || s.payload.size() < 7) {
        return c;
    }
    const size_t l = s.payload.size() - 7;
    c.parity.assign(s.payload.begin(), s.payload.begin() + static_cast<long>(l));
    c.word = Le32(&s.payload[l]);
    c.len1 = s.payload[l + 4];
    c.len0 = s.payload[l + 5];
    c.count = s.payload[l + 6];
    c.ok = true;
    return c;
}

EcEncParams RsParams(EcEncRsRefRow npf)
{
    EcEncParams p = BaseParams(VIDEC_MODE_RS);
    // Fills the NPF row alone; tests using other reference types add those rows themselves.
    p.astRsRef[VIDEC_REF_NPF] = npf;
    p.uwMultiFrm = 40;
    return p;
}

TEST(VidEcEncRs, PlannedChecks)
{
    {
        Encoder e(RsParams({10, 3, 1456}));
        for (uint16_t i = 0; i < 10; ++i) {
            ASSERT_EQ(e.Process(H264Len(i, 1, false, 300, i)), 0);
        }
        ASSERT_EQ(e.rec.sent.size(), 13u) << "degree 4, three sent";
        for (unsigned i = 0; i < 3; ++i) {
            const RsCheck c = ParseRs(e.rec.sent[10 + i].bytes);
            ASSERT_TRUE(c.ok);
            // The number of check packets sent and the degree of the code are separate fields,
            // because fewer may be sent than the code provides: here 3 out of 4.
            EXPECT_EQ((c.word >> 8) & 0xFu, 3u);
            EXPECT_EQ((c.word >> 12) & 0xFu, 4u);
            EXPECT_EQ((c.word >> 16) & 0xFFu, i);
            EXPECT_EQ((c.word >> 24) & 1u, i == 2 ? 1u : 0u);
            EXPECT_EQ((c.word >> 26) & 3u, 2u) << "reference indication of the last packet taken in";
            EXPECT_EQ(c.count, 10);
        }
    }
    {
        EcEncParams p = RsParams({10, 4, 1456});
        p.astRsRef[VIDEC_REF_LPF] = EcEncRsRefRow{10, 4, 1456};
        Encoder e(p);
        for (uint16_t i = 0; i < 3; ++i) {
            // The frame end closes this LPF group after 3 of 10 packets, although uwMultiFrm is
            // 40. The integer division gives 12 / 10 = 1, and adding 1 makes two check packets.
            ASSERT_EQ(e.Process(H264Len(i, 1, i == 2, 300, i), VIDEC_REF_LPF), 0);
        }
        ASSERT_EQ(e.rec.sent.size(), 5u) << "4 * 3 / 10 + 1 = 2";
        const RsCheck c0 = ParseRs(e.rec.sent[3].bytes);
        const RsCheck c1 = ParseRs(e.rec.sent[4].bytes);
        EXPECT_EQ((c0.word >> 24) & 1u, 0u);
        EXPECT_EQ((c1.word >> 24) & 1u, 1u);
        EXPECT_EQ((c1.word >> 25) & 1u, 1u) << "frame end";
        EXPECT_EQ((c1.word >> 8) & 0xFu, 2u);
        EXPECT_FALSE(Marker(e.rec.sent[2].bytes));
        EXPECT_TRUE(Marker(e.rec.sent[4].bytes));
        EXPECT_EQ(e.rec.sent[2].bytes[12], 0x21);
    }
}

TEST(VidEcEncRs, ReferenceModeChangeClosesWithTheOldCode)
{
    EcEncParams p = RsParams({10, 4, 1456});
    p.astRsRef[VIDEC_REF_LPF] = EcEncRsRefRow{10, 4, 1456};
    p.astRsRef[VIDEC_REF_SPF] = EcEncRsRefRow{5, 2, 1456};
    Encoder e(p);
    ASSERT_EQ(e.Process(H264Len(1, 1, false, 300), VIDEC_REF_LPF), 0);
    ASSERT_EQ(e.Process(H264Len(2, 1, false, 300), VIDEC_REF_LPF), 0);
    ASSERT_EQ(e.Process(H264Len(3, 1, false, 300), VIDEC_REF_SPF), 0);
    // Two data packets, 4 * 2 / 10 + 1 = 1 check packet, then the SPF packet that forced the
    // close. The new row may take effect only after that check packet is built, or it would
    // describe the wrong code.
    ASSERT_EQ(e.rec.sent.size(), 4u);
    const RsCheck c = ParseRs(e.rec.sent[2].bytes);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ((c.word >> 12) & 0xFu, 4u) << "the old degree";
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(e.Status().uwRSChkNum, 2);
    EXPECT_EQ(e.Status().udwPreRefType, 2u);
}

TEST(VidEcEncRs, SettingsAppliedAtOnceCloseTheGroupFirst)
{
    Encoder e(RsParams({10, 4, 1456}));
    ASSERT_EQ(e.Process(H264Len(1, 1, false, 300)), 0);
    ASSERT_EQ(e.Process(H264Len(2, 1, false, 300)), 0);
    EcEncParams q = BaseParams(VIDEC_MODE_RS);
    q.uwRSChkNum = 2;
    // Only the check number is taken from the parameters. Closing comes before the change, so the
    // two waiting packets are still protected with degree 4.
    ASSERT_EQ(e.Control(ECENC_SET_RS_CHK_NUM | ECENC_APPLY, &q), 0);
    ASSERT_EQ(e.rec.sent.size(), 3u) << "4 * 2 / 10 + 1 = 1 check packet of the old code";
    EXPECT_EQ((ParseRs(e.rec.sent[2].bytes).word >> 12) & 0xFu, 4u);
    EXPECT_EQ(e.Status().uwRSChkNum, 2);
    for (uint16_t s = 3; s < 13; ++s) {
        ASSERT_EQ(e.Process(H264Len(s, 1, false, 300, s)), 0);
    }
    // The next full group adds 10 data and 2 check packets, which puts its first check packet at
    // index 3 + 10 = 13.
    ASSERT_EQ(e.rec.sent.size(), 3u + 10 + 2);
    EXPECT_EQ((ParseRs(e.rec.sent[13].bytes).word >> 12) & 0xFu, 2u);
}

TEST(VidEcEncRs, H265MarksAndHeader)
{
    EcEncParams p = RsParams({3, 2, 1456});
    p.eVidPtl = VIDEC_PTL_H265;
    Encoder e(p);
    for (uint16_t i = 0; i < 3; ++i) {
        Pkt pl = {0x02, 0x01};
        pl.resize(400, static_cast<uint8_t>(i + 1));
        ASSERT_EQ(e.Process(Rtp(i, 1, false, pl)), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 5u);
    // H.265 has no reference indication to lower, so the last packet is marked through the layer
    // id. Its top bit ends 0x02 as 0x03, the other five fill the upper part of 0xF9, and the low
    // three bits keep the temporal id 1.
    EXPECT_EQ(e.rec.sent[2].bytes[12], 0x03) << "layer id 63";
    EXPECT_EQ(e.rec.sent[2].bytes[13], 0xF9);
    EXPECT_EQ(e.rec.sent[1].bytes[12], 0x02);
    const Pkt &chk = e.rec.sent[3].bytes;
    // 0x4E is type 39, the prefix SEI, shifted left by one; 0xAD is the payload type 173.
    EXPECT_EQ(chk[12], 0x4E);
    EXPECT_EQ(chk[13], 0x00);
    EXPECT_EQ(chk[14], 0xAD);
    const RsCheck c = ParseRs(chk, true);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ((c.word >> 26) & 3u, 3u);
}

TEST(VidEcEncRs, UnprotectedWhenBuffersAreMissingOrForAggregates)
{
    {
        Encoder e(RsParams({10, 4, 1456}));
        // Lets two buffer requests through and fails those after. Both data packets must still go
        // out with their own numbers, and only the protection is dropped.
        e.rec.failGetsAfter = 2;
        ASSERT_EQ(e.Process(H264Len(1, 1, false, 300)), 0);
        ASSERT_EQ(e.Process(H264Len(2, 1, true, 300)), 0);
        ASSERT_EQ(e.rec.sent.size(), 2u);
        EXPECT_FALSE(IsCheck(e.rec.sent[1].bytes, 172));
        EXPECT_EQ(Seq(e.rec.sent[1].bytes), 2);
        e.rec.failGetsAfter = -1;
    }
    {
        Encoder e(RsParams({10, 4, 1456}));
        ASSERT_EQ(e.Process(H264Len(1, 1, false, 300)), 0);
        const Pkt stap = Rtp(2, 1, false, {0x18, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xCE});
        ASSERT_EQ(e.Process(stap), 0);
        ASSERT_EQ(e.rec.sent.size(), 1u + 1 + 1) << "k 1 of 10: one check packet, then the STAP-A";
        EXPECT_TRUE(IsCheck(e.rec.sent[1].bytes, 172));
        // The first four bytes are skipped because they hold the sequence number, which moves on
        // when a check packet goes out ahead of the aggregate.
        EXPECT_EQ(std::vector<uint8_t>(e.rec.sent[2].bytes.begin() + 4, e.rec.sent[2].bytes.end()),
                  std::vector<uint8_t>(stap.begin() + 4, stap.end()));
    }
    {
        EcEncParams p = RsParams({2, 2, 1456});
        p.udwIsSvc = 1;
        p.uwMultiFrm = 1;
        Encoder e(p);
        ASSERT_EQ(e.Process(H264Len(1, 1, false, 300)), 0);
        ASSERT_EQ(e.Process(H264Nal(2, 1, true, 0x65, 287)), 0);
        // The IDR closes the first group; the second ends at the frame end.
        for (const Sent &s : e.rec.sent) {
            if (!IsCheck(s.bytes, 172)) {
                EXPECT_NE(s.bytes[12] & 0x60, 0x20) << "SVC: reference indication unchanged";
            } else {
                EXPECT_FALSE(Marker(s.bytes)) << "SVC: no check packet carries the marker";
            }
        }
        // The closed second group is one data packet and 2 * 1 / 2 + 1 = 2 check packets, so the
        // third from the end is the IDR, which keeps its own marker under SVC.
        EXPECT_TRUE(Marker(e.rec.sent[e.rec.sent.size() - 3].bytes));
    }
}

} // namespace
