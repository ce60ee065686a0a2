// The wire formats against byte tables written by the test's own encoder: every packer and
// unpacker with its minimum, the edge rows of the formats and the numeric conversions, with
// formulas the test computes itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine_test_support.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_packet.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test's own big-endian encoder.
struct Writer {
    // The methods append here and return the writer itself, so a whole packet can be spelled as
    // one expression that ends in .b.
    Bytes b;
    // Only the low eight bits are kept, which lets u16 and u32 pass shifted values without
    // masking: u16(0xBEEF) stores 0xBE, then 0xEF.
    Writer &u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer &u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Writer &u32(uint32_t v) { return u16(v >> 16).u16(v); }
    // Stops at the terminator without storing it, so text("CTLN") adds exactly four bytes.
    Writer &text(const char *s)
    {
        while (*s != '\0') {
            u8(static_cast<uint8_t>(*s++));
        }
        return *this;
    }
    Writer &zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// Blocks of two seeds differ in each field except lost, which always packs fraction 7 into the top
// byte and 1234 into the lower 24 bits (0x070004D2). A packer that swaps two fields or repeats one
// block therefore shows up.
RtcpReportBlock Block(uint32_t seed)
{
    return RtcpReportBlock{0x11110000u + seed, (7u << 24) | 1234u, 0x00015000u + seed, 90u + seed, 0xABCD0000u + seed,
                           0x00010000u + seed};
}

// Six words in wire order, 24 bytes in all. Each block written here adds 6 to the RTCP length
// field of the packet around it.
void WriteBlock(Writer &w, const RtcpReportBlock &b)
{
    w.u32(b.ssrc).u32(b.lost).u32(b.extHighSeq).u32(b.jitter).u32(b.lsr).u32(b.dlsr);
}

TEST(RtpWire, HeaderKeepsTheFirstTwoBytesAndSwapsTheNumbers)
{
    Bytes pkt = Writer().u8(0x90).u8(0xE0).u16(0xBEEF).u32(0x01020304).u32(0xCAFEBABE).u8(0x55).b;
    RtpHeaderFields h;
    ASSERT_EQ(RtpHeaderUnpack(pkt.data(), static_cast<uint32_t>(pkt.size()), &h), 0u);
    // Low byte V/P/X/CC, high byte M/PT, as the bytes stand in memory.
    EXPECT_EQ(h.headerBits & 0xFF, 0x90);
    EXPECT_EQ(h.headerBits >> 8, 0xE0);
    EXPECT_NE(h.headerBits & RTP_BITS_MARKER, 0);
    // 0xE0 is the marker bit 0x80 plus payload type 0x60, so mask and shift must give 96 with the
    // marker gone.
    EXPECT_EQ((h.headerBits & RTP_BITS_PT_MASK) >> RTP_BITS_PT_SHIFT, 0x60);
    EXPECT_EQ(h.seq, 0xBEEF);
    EXPECT_EQ(h.timestamp, 0x01020304u);
    EXPECT_EQ(h.ssrc, 0xCAFEBABEu);
    // Filled with the payload byte of pkt: packing the 12 header bytes makes the two buffers equal
    // only if byte 12 still holds 0x55.
    Bytes out(13, 0x55);
    RtpHeaderPack(out.data(), &h);
    EXPECT_EQ(out, pkt);
    // Twelve bytes are the minimum. Here 1 means refusal and 0 success, unlike the RTCP packers,
    // which return a size.
    EXPECT_EQ(RtpHeaderUnpack(pkt.data(), 11, &h), 1u);
    EXPECT_EQ(RtpHeaderUnpack(nullptr, 12, &h), 1u);
}

// An SDES chunk with its CNAME: the item, at least one null octet, padding to a word.
TEST(RtpWire, SdesCarriesTheCname)
{
    struct Row {
        const char *cname;
        Bytes expect;
    };
    // The item is type, length and text, then nulls up to a word boundary. "ab" fills a word
    // exactly, so four nulls follow; "abcde" takes 7 bytes and gets one null; the empty name takes
    // 2 and gets two. The length field is the packet's words less one: 16 bytes give 3, 12 bytes
    // give 2.
    const Row rows[] = {
        {"ab", Writer().u8(0x81).u8(202).u16(3).u32(0x0A0B0C0D).u8(1).u8(2).u8('a').u8('b').u32(0).b},
        {"abcde", Writer().u8(0x81).u8(202).u16(3).u32(0x0A0B0C0D).u8(1).u8(5).u8('a').u8('b').u8('c').u8('d')
                      .u8('e').u8(0).b},
        {"", Writer().u8(0x81).u8(202).u16(2).u32(0x0A0B0C0D).u8(1).u8(0).u16(0).b},
    };
    for (const Row &r : rows) {
        uint8_t out[64];
        // A nonzero fill, so that padding the packer forgets to write can't pass for nulls.
        std::memset(out, 0x77, sizeof(out));
        ASSERT_EQ(RtcpPackSdesCname(out, sizeof(out), 0x0A0B0C0D, r.cname), r.expect.size()) << r.cname;
        EXPECT_EQ(Bytes(out, out + r.expect.size()), r.expect) << r.cname;
        // One byte too few gives 0, not a packet with a shortened name.
        EXPECT_EQ(RtcpPackSdesCname(out, static_cast<uint32_t>(r.expect.size() - 1), 0x0A0B0C0D, r.cname), 0u);
    }
}

TEST(RtpWire, SenderReportWithBlocksWhileRoomLasts)
{
    RtcpReportRecord r;
    std::memset(&r, 0, sizeof(r));
    r.body.ssrc = 0x12345678;
    r.body.u.sr.info = RtcpSenderInfo{0xE1000001u, 0x80000000u, 0xDEAD, 77, 7700};
    r.body.u.sr.blocks[0] = Block(1);
    r.body.u.sr.blocks[1] = Block(2);
    Writer w;
    // Length counts words less one: the 28 bytes up to the end of the sender info give 6, and two
    // blocks add 6 each. The whole packet has 76 bytes.
    w.u8(0x82).u8(200).u16(6 + 12).u32(0x12345678).u32(0xE1000001u).u32(0x80000000u).u32(0xDEAD).u32(77).u32(7700);
    WriteBlock(w, Block(1));
    WriteBlock(w, Block(2));
    uint8_t out[200];
    ASSERT_EQ(RtcpPackSR(out, sizeof(out), &r, 2), w.b.size());
    EXPECT_EQ(Bytes(out, out + w.b.size()), w.b);

    // Room for one block only: RC counts what was written.
    ASSERT_EQ(RtcpPackSR(out, 28 + 24 + 23, &r, 2), 52u);
    // 75 bytes hold the 28 fixed bytes and one block of 24, but miss the second block by one byte.
    // Both RC and the length must follow: 52 / 4 - 1 = 12.
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[3], 12);
    // The fixed part alone needs 28 bytes, so 27 fails even when no block is asked for.
    EXPECT_EQ(RtcpPackSR(out, 27, &r, 0), 0u);

    RtcpReportRecord back;
    // The unpacker returns the number of blocks read, or -1 when it refuses the packet.
    ASSERT_EQ(RtcpUnpackSR(w.b.data(), static_cast<uint32_t>(w.b.size()), &back), 2);
    EXPECT_EQ(back.body.u.sr.info.rtpTimestamp, 0xDEADu);
    EXPECT_EQ(back.body.u.sr.info.octetCount, 7700u);
    EXPECT_EQ(std::memcmp(&back.body.u.sr.blocks[1], &r.body.u.sr.blocks[1], sizeof(RtcpReportBlock)), 0);
    // A packet cut inside its second block is refused.
    EXPECT_EQ(RtcpUnpackSR(w.b.data(), static_cast<uint32_t>(w.b.size()) - 1, &back), -1);
}

TEST(RtpWire, ReceiverReport)
{
    RtcpReportRecord r;
    std::memset(&r, 0, sizeof(r));
    r.body.ssrc = 0xA;
    r.body.u.rrBlocks[0] = Block(9);
    Writer w;
    // Header and SSRC take 8 bytes and the block 24: 32 bytes are 8 words, hence length 7.
    w.u8(0x81).u8(201).u16(7).u32(0xA);
    WriteBlock(w, Block(9));
    uint8_t out[64];
    ASSERT_EQ(RtcpPackRR(out, sizeof(out), &r, 1), 32u);
    EXPECT_EQ(Bytes(out, out + 32), w.b);
    // Eight bytes have room for header and SSRC only. The block is dropped, RC falls to 0 and the
    // report is still valid, where 7 bytes give no packet at all.
    ASSERT_EQ(RtcpPackRR(out, 8, &r, 1), 8u);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(RtcpPackRR(out, 7, &r, 0), 0u);
    RtcpReportRecord back;
    ASSERT_EQ(RtcpUnpackRR(w.b.data(), 32, &back), 1);
    EXPECT_EQ(back.body.u.rrBlocks[0].dlsr, Block(9).dlsr);
}

TEST(RtpWire, CompoundPacketCheckRows)
{
    // Length 23 agrees with the 96 bytes, but three blocks after the 28 fixed bytes need 100, so
    // only a check of RC against the length can refuse this packet.
    Bytes sr3 = Writer().u8(0x83).u8(200).u16(23).zeros(92).b; // RC 3 in 96 bytes
    // The check returns the length it accepts, or 0. "four bytes" has a length field that fits but
    // no SSRC; "length beyond" claims 12 bytes in a buffer of 8.
    struct Row {
        const char *name;
        Bytes pkt;
        uint32_t expect;
    } rows[] = {
        {"four bytes", Writer().u8(0x80).u8(201).u16(0).b, 0},
        {"version 3", Writer().u8(0xC0).u8(201).u16(1).u32(1).b, 0},
        {"length beyond", Writer().u8(0x80).u8(201).u16(2).u32(1).b, 0},
        {"RR without blocks", Writer().u8(0x80).u8(201).u16(1).u32(1).b, 8},
        {"SR RC 3 short", sr3, 0},
        {"APP", Writer().u8(0x80).u8(204).u16(2).u32(1).text("CTLN").b, 12},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(RtcpCheckPacket(row.pkt.data(), static_cast<uint32_t>(row.pkt.size())), row.expect) << row.name;
    }
}

TEST(RtpWire, CtlnItemsAndTheirLimits)
{
    const RtcpCtlnItem items[2] = {{0x1111, 7}, {0x2222, 300}};
    Writer w;
    // A count travels in a single byte before three zero bytes, so 300 goes out as 300 - 256 = 44
    // and is read back as 44.
    w.u8(0x80).u8(204).u16(6).u32(0x99).text("CTLN").u32(0x1111).u8(7).zeros(3).u32(0x2222).u8(300 & 0xFF).zeros(3);
    uint8_t out[64];
    ASSERT_EQ(RtcpPackCtln(out, sizeof(out), 0x99, items, 2), 28u);
    EXPECT_EQ(Bytes(out, out + 28), w.b);
    EXPECT_EQ(RtcpPackCtln(out, 27, 0x99, items, 2), 20u); // the second item needs 8 more bytes
    EXPECT_EQ(RtcpPackCtln(out, 11, 0x99, items, 2), 0u);

    uint32_t sender = 0;
    RtcpCtlnItem back[RTCP_MAX_ITEMS];
    ASSERT_EQ(RtcpUnpackCtln(w.b.data(), 28, &sender, back), 2);
    EXPECT_EQ(sender, 0x99u);
    EXPECT_EQ(back[1].count, 300u & 0xFF);
    // The compound check above accepts the same twelve bytes; the item reader refuses them because
    // no item follows the name.
    Bytes none = Writer().u8(0x80).u8(204).u16(2).u32(1).text("CTLN").b;
    EXPECT_EQ(RtcpUnpackCtln(none.data(), 12, &sender, back), -1);
    Writer many;
    // 33 items of 8 bytes are 66 words. The packet is refused whole, whereas the NACK reader below
    // takes the first 32 items of a longer list.
    many.u8(0x80).u8(204).u16(2 + 66).u32(1).text("CTLN").zeros(33 * 8);
    EXPECT_EQ(RtcpUnpackCtln(many.b.data(), static_cast<uint32_t>(many.b.size()), &sender, back), -1);
}

TEST(RtpWire, GenericNack)
{
    const RtcpNackItem items[2] = {{500, 0x0003}, {65535, 0x8000}};
    Writer w;
    // The 1 in 0x81 is the feedback format, not an item count. Each item is one word, number then
    // bit mask, so the count has to come from the length: 20 bytes less 12 leave two items.
    w.u8(0x81).u8(205).u16(4).u32(1).u32(2).u16(500).u16(3).u16(65535).u16(0x8000);
    uint8_t out[64];
    ASSERT_EQ(RtcpPackNack(out, sizeof(out), 1, 2, items, 2), 20u);
    EXPECT_EQ(Bytes(out, out + 20), w.b);
    EXPECT_EQ(RtcpPackNack(out, 19, 1, 2, items, 2), 16u);
    EXPECT_EQ(RtcpPackNack(out, 11, 1, 2, items, 2), 0u);
    RtcpFeedbackRecord r;
    ASSERT_EQ(RtcpUnpackNack(w.b.data(), 20, &r), 2);
    EXPECT_EQ(r.mediaSsrc, 2u);
    EXPECT_EQ(r.u.nack[1].pid, 65535);
    EXPECT_EQ(r.u.nack[1].blp, 0x8000);
    // A length of 40 items: 32 are read.
    Writer big;
    // 12 bytes and 40 items of 4 make 172 bytes, or 43 words, hence length 42.
    big.u8(0x81).u8(205).u16(42).u32(1).u32(2).zeros(160);
    EXPECT_EQ(RtcpUnpackNack(big.b.data(), static_cast<uint32_t>(big.b.size()), &r), 32);
    EXPECT_EQ(RtcpUnpackNack(w.b.data(), 11, &r), -1);
}

TEST(RtpWire, TmmbrWordsBothWays)
{
    // 2000 kbps is mantissa 2000 from bit 9 (times 512), exponent 10 from bit 26 (0x28000000) and
    // an overhead of 28 (0x1C). Exponent 10 multiplies by 1024, so the mantissa is the kbps value
    // itself.
    EXPECT_EQ(RtcpTmmbrWord(2000), 2000u * 512u + 0x2800001Cu);
    EXPECT_EQ(RtcpTmmbrKbps(RtcpTmmbrWord(2000)), 2000u);
    // The kbps divisor varies: 2000 x 1024 = 2048000 and 15625 x 128 = 2000000 must both give
    // 2000, so the first is divided by 1024 and the second by 1000. Products that don't fit 32
    // bits saturate at 0xFFFFFFFF instead of wrapping.
    struct Row {
        uint32_t exponent, mantissa, bps, kbps;
    } rows[] = {
        {10, 2000, 2048000, 2000},
        {7, 15625, 2000000, 2000},
        {0, 0, 0, 0},
        {31, 1, 0x80000000u, 0x80000000u / 1024u},
        {32, 1, 0xFFFFFFFFu, 0xFFFFFFFFu / 1000u},   // a shift beyond 32 bits
        {63, 0x1FFFF, 0xFFFFFFFFu, 0xFFFFFFFFu / 1000u},
        {16, 0x10000, 0xFFFFFFFFu, 0xFFFFFFFFu / 1000u}, // mantissa bits shifted out
    };
    for (const Row &r : rows) {
        const uint32_t word = (r.exponent << 26) | (r.mantissa << 9) | 28u;
        EXPECT_EQ(RtcpTmmbrBitrate(word), r.bps) << r.exponent << " " << r.mantissa;
        EXPECT_EQ(RtcpTmmbrKbps(word), r.kbps) << r.exponent << " " << r.mantissa;
    }
    // The entry with SSRC 0 is skipped, so three items give two on the wire: 12 + 2 x 8 = 28
    // bytes.
    const RtcpTmmbItem items[3] = {{0x10, RtcpTmmbrWord(500)}, {0, 1}, {0x20, RtcpTmmbrWord(64)}};
    Writer w;
    w.u8(0x83).u8(205).u16(6).u32(0x77).u32(0).u32(0x10).u32(RtcpTmmbrWord(500)).u32(0x20).u32(RtcpTmmbrWord(64));
    uint8_t out[300];
    ASSERT_EQ(RtcpPackTmmbx(out, sizeof(out), RTCP_FMT_TMMBR, 0x77, items, 3), 28u);
    EXPECT_EQ(Bytes(out, out + 28), w.b);
    // 267 is one less than 12 + 32 x 8. Three items would need only 36 bytes, so the room demanded
    // does not depend on the number of items passed.
    EXPECT_EQ(RtcpPackTmmbx(out, 267, RTCP_FMT_TMMBN, 0x77, items, 3), 0u);
    Writer in;
    // Reading skips SSRC 0 as well: the second entry on the wire becomes item 0, and the count is
    // 1.
    in.u8(0x84).u8(205).u16(6).u32(0x77).u32(0).u32(0).u32(5).u32(0x30).u32(6);
    RtcpFeedbackRecord r;
    ASSERT_EQ(RtcpUnpackTmmbx(in.b.data(), 28, &r), 1);
    EXPECT_EQ(r.u.tmmb[0].ssrc, 0x30u);
    EXPECT_EQ(r.u.tmmb[0].word, 6u);
}

TEST(RtpWire, PliAndFir)
{
    uint8_t out[32];
    ASSERT_EQ(RtcpPackPli(out, 12, 0xABCDEF01u), 12u);
    EXPECT_EQ(Bytes(out, out + 12), Writer().u8(0x81).u8(206).u16(2).u32(0).u32(0xABCDEF01u).b);
    EXPECT_EQ(RtcpPackPli(out, 11, 1), 0u);
    // Without this fill the three reserved bytes after the FIR sequence number could be zero by
    // chance.
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(RtcpPackFir(out, 20, 0x42, 255), 20u);
    // Both SSRC words of the common header are 0; the target SSRC stands in the entry behind them,
    // followed by its sequence number.
    EXPECT_EQ(Bytes(out, out + 20), Writer().u8(0x84).u8(206).u16(4).u32(0).u32(0).u32(0x42).u8(255).zeros(3).b);
    EXPECT_EQ(RtcpPackFir(out, 19, 0x42, 0), 0u);
    RtcpFeedbackRecord r;
    ASSERT_EQ(RtcpUnpackFir(out, 20, &r), 0);
    EXPECT_EQ(r.u.fir.ssrc, 0x42u);
    EXPECT_EQ(r.u.fir.seq, 255);
    EXPECT_EQ(RtcpUnpackFir(out, 19, &r), -1);
    ASSERT_EQ(RtcpPackPli(out, 12, 7), 12u);
    ASSERT_EQ(RtcpUnpackPli(out, 12, &r), 0);
    EXPECT_EQ(r.mediaSsrc, 7u);
    EXPECT_EQ(RtcpUnpackPli(out, 11, &r), -1);
}

TEST(RtpWire, ArqPacketsAreExactly84Bytes)
{
    RtpArqInfo probe = {RTP_ARQ_PROBE, RTP_ARQ_PROBE_ANSWER, 123456, 0, 0};
    Writer w;
    // A probe's two numbers stand at offsets 24 and 28, a request's number and mask at 32 and 36.
    // The fields of the other kind stay zero, and zeros fill the packet to 84 bytes.
    w.u8(0).text("ARQ").u16(84).zeros(18).u32(1).u32(123456).zeros(52);
    uint8_t out[100];
    ASSERT_EQ(RtpPackArq(out, sizeof(out), &probe), 84u);
    EXPECT_EQ(Bytes(out, out + 84), w.b);
    // 0x1FFFF needs 17 bits, so a packer that cut the number to 16 bits would fail here.
    RtpArqInfo req = {RTP_ARQ_REQUEST, 0, 0, 0x1FFFF, 0x7};
    ASSERT_EQ(RtpPackArq(out, 84, &req), 84u);
    EXPECT_EQ(Bytes(out, out + 84), Writer().u8(1).text("ARQ").u16(84).zeros(26).u32(0x1FFFF).u32(7).zeros(44).b);
    EXPECT_EQ(RtpPackArq(out, 83, &req), 0u);

    RtpArqInfo back;
    ASSERT_EQ(RtpUnpackArq(out, 84, &back), 0u);
    EXPECT_EQ(back.kind, 1);
    EXPECT_EQ(back.mask, 7u);
    RtpComSetPrintFunc(mptest::CaptureLog);
    RtpComSetDebugSwitch(RTP_LOG_RTCP, 4, 1);
    mptest::ClearLogs();
    // One byte too many is refused like one too few: the length must be exactly 84, and each
    // refusal logs one line while the switch is on.
    uint8_t longer[85] = {};
    std::memcpy(longer, out, 84);
    EXPECT_EQ(RtpUnpackArq(out, 83, &back), 1u);
    EXPECT_EQ(RtpUnpackArq(longer, 85, &back), 1u);
    EXPECT_EQ(mptest::Logged("Wrong ARQ format"), 2u);
    RtpComSetDebugSwitch(RTP_LOG_RTCP, 4, 0);
    // Byte 0 does not matter for recognition.
    out[0] = 0x7F;
    EXPECT_TRUE(RtpIsArqPacket(out, 84));
    // Recognition rests on the letters at offsets 1 to 3, so changing the R is enough to lose it.
    out[2] = 'X';
    EXPECT_FALSE(RtpIsArqPacket(out, 84));
}

TEST(RtpWire, EcecPacket)
{
    // The count 2 and the last two values take 16 bits each on the wire, the byte groups follow as
    // they are: 18 bytes in all, then 66 zeros up to 84.
    const RtpEcecInfo info = {2, {1, 2, 3, 4}, {5, 6}, 0x0708, 0x09};
    uint8_t out[90];
    ASSERT_EQ(RtpPackEcec(out, sizeof(out), &info), 84u);
    EXPECT_EQ(Bytes(out, out + 84),
              Writer().text("ECEC").u16(84).u16(2).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0x0708).u16(9).zeros(66).b);
    EXPECT_EQ(RtpPackEcec(out, 83, &info), 0u);
    RtpEcecInfo back;
    ASSERT_EQ(RtpUnpackEcec(out, 84, &back), 0u);
    EXPECT_EQ(back.value, 0x0708);
    EXPECT_EQ(back.low, 9);
    EXPECT_EQ(RtpUnpackEcec(out, 83, &back), 1u);
}

TEST(RtpWire, ReportNumbers)
{
    // fraction = trunc(p x 256 / 100), at least 1 for any loss.
    for (float p : {0.0f, 0.2f, 0.39f, 0.4f, 1.0f, 12.5f, 50.0f, 99.9f}) {
        // 0.39 % gives 0.998, cut to 0 and raised to 1, so that a small loss is not reported as
        // none; 50 % gives 128 and 99.9 % gives 255.
        uint32_t expect = static_cast<uint32_t>(std::trunc(p * 256.0 / 100.0));
        if (p > 0 && expect == 0) {
            expect = 1;
        }
        EXPECT_EQ(RtcpLossFraction(p), expect) << p;
    }
    // The fraction is in 256ths: 128 x 1000 / 256 = 500.
    EXPECT_EQ(RtcpFractionToPermille(128), 500u);
    // Interarrival jitter in RTP units and back (RFC 3550's units are the media clock).
    EXPECT_EQ(RtcpJitterToUnits(90000, 40), 3600u);
    // 90000 units a second are 90 per millisecond, so 3600 units are 40 ms.
    EXPECT_EQ(RtcpJitterToMs(3600, 90000, 0), 40u);
    EXPECT_EQ(RtcpJitterToMs(90, 90000, 0), 1u);  // 1 ms is stored as 1, below 2 as well
    EXPECT_EQ(RtcpJitterToMs(0, 90000, 0), 1u);
    // With a clock rate of 0 no conversion is possible and the third argument is returned.
    EXPECT_EQ(RtcpJitterToMs(5, 0, 33), 33u);
    // DLSR counts 1/65536 seconds, so 1500 ms are 1.5 x 65536 = 98304.
    EXPECT_EQ(RtcpDlsr(1000), 65536u);
    EXPECT_EQ(RtcpDlsr(0), 0u);
    EXPECT_EQ(RtcpDlsr(1500), 98304u);
    // The low half of the seconds joined to the high half of the fraction, the form that LSR
    // carries.
    EXPECT_EQ(RtcpNtpMiddle(0x12345678u, 0x9ABCDEF0u), 0x56789ABCu);
}

} // namespace
