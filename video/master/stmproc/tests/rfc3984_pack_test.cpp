// The payload packer's pack side on bare NAL units: the packing table (mode, unit size,
// fragment count -> packets, sizes, S/E bits, marker, sequence), fragment buffers that cannot be
// had, STAP-A aggregation, and the object's initialisation and controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984_internal.h"
#include "rfc3984_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_video_stmproc.h"

namespace rfc3984_test {
namespace {

using stmproc_test::StmProcTest;
using video_master_test::Lines;

// Drives the packer through a Channel built from a ChannelSpec, while a Recorder stands on the
// buffer side: it hands out packet buffers, can refuse chosen requests, and keeps what was sent.
// Tests feed units with Pack, or RTP packets with Unpack, then read the packets back and check
// them byte by byte. Units may stay held between calls, so several tests close the channel before
// they count packets or outstanding buffers. The later tests go under Channel and call the
// function table directly for initialisation, controls and bad handles. Expected sizes assume a
// 12-byte RTP header plus 4 bytes per CSRC word.
class Rfc3984PackTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        // Cleared after the base set-up, so a test that looks for a printed line cannot be
        // satisfied by one printed earlier.
        Printed().clear();
    }
};

// One expected packet. The data sizes of a fragmented unit add up to the unit length less its own
// header: 300 bytes of H.264 give 101 + 100 + 98 = 299, and 3000 bytes of H.265 give 1000 + 1000 +
// 998 = 2998.
struct Expect {
    // For a single NAL unit packet this is the whole unit, its header included, because nothing is
    // taken off it.
    size_t data; // bytes after the header and, for fragments, the FU bytes
    bool s;
    bool e;
};

// One row of the packing table. The rows sit on the edges of the size limit: with a maximum of
// 1212, a unit of 1201 bytes still goes as one packet of 1213, and one of 1202 is split in two.
struct PackCase {
    const char *name;
    bool h265;
    uint32_t mode;
    // May be exceeded slightly: the row with maximum 1012 expects a first packet of 12 + 2 + 1001
    // = 1015 bytes.
    uint32_t maxPack;
    uint32_t cc;
    uint32_t enableFuANum;
    // A wish, not a fixed count. The row that asks for 3 fragments of 451 bytes at maximum 112
    // expects 5, since 3 would not fit the limit.
    uint32_t fuaNum;
    size_t nalLen;
    bool fragments; // false: one single NAL unit packet
    std::vector<Expect> packets;
};

// L = maximum - 12.
const PackCase kPackCases[] = {
    {"mode5_L", false, 5u, 1212u, 0u, 0u, 0u, 1200u, false, {{1200u, false, false}}},
    {"mode5_L_plus_1_single_of_max_plus_1", false, 5u, 1212u, 0u, 0u, 0u, 1201u, false, {{1201u, false, false}}},
    {"mode5_L_plus_2_two_fragments", false, 5u, 1212u, 0u, 0u, 0u, 1202u, true,
     {{602u, true, false}, {599u, false, true}}},
    {"fuaNum3_300B_101_100_98", false, 4u, 1212u, 0u, 1u, 3u, 300u, true,
     {{101u, true, false}, {100u, false, false}, {98u, false, true}}},
    {"D2000_F1000_1001_999_max_plus_3", false, 5u, 1012u, 0u, 1u, 2u, 2001u, true,
     {{1001u, true, false}, {999u, false, true}}},
    {"fuaNum_too_small_for_limit", false, 7u, 112u, 0u, 1u, 3u, 451u, true,
     {{91u, true, false}, {91u, false, false}, {90u, false, false}, {90u, false, false}, {88u, false, true}}},
    {"enableFuANum_one_fragment_goes_single", false, 5u, 1212u, 0u, 1u, 0u, 500u, false, {{500u, false, false}}},
    {"mode5_cc2_limit_less_csrc", false, 5u, 1212u, 2u, 0u, 0u, 1202u, true,
     {{602u, true, false}, {599u, false, true}}},
    {"mode0_large_goes_single", false, 0u, 1212u, 0u, 0u, 0u, 1500u, false, {{1500u, false, false}}},
    {"mode6_large_goes_single", false, 6u, 1212u, 0u, 0u, 0u, 1300u, false, {{1300u, false, false}}},
    {"h265_mode8_three_fu", true, 8u, 1212u, 0u, 0u, 0u, 3000u, true,
     {{1000u, true, false}, {1000u, false, false}, {998u, false, true}}},
    {"h265_mode8_small_single", true, 8u, 1212u, 0u, 0u, 0u, 800u, false, {{800u, false, false}}},
    {"h265_mode8_cc2_fuaNum2", true, 8u, 1212u, 2u, 1u, 2u, 1002u, true, {{501u, true, false}, {499u, false, true}}},
};

class PackTable : public Rfc3984PackTest, public ::testing::WithParamInterface<PackCase> {};

// Checks the RTP header, the fragment header and the payload of the packets, then joins the
// fragments again, so bytes lost, doubled or out of order show even where the sizes are right.
TEST_P(PackTable, PacketsAsSized)
{
    const PackCase &c = GetParam();
    Recorder rec(3u);
    ChannelSpec spec;
    spec.maxPack = c.maxPack;
    spec.cc = c.cc;
    spec.mode = c.mode;
    spec.enableFuANum = c.enableFuANum;
    Channel ch(spec, rec);
    const Bytes nal = c.h265 ? H265Nal(0x02u, 0x01u, c.nalLen) : H264Nal(0x65u, c.nalLen);
    EXPECT_EQ(ch.Pack(nal, 9000u, 1u, c.fuaNum), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), c.packets.size());
    // Payload starts after the CSRC words: with a CC of 2 that is 12 + 8 = byte 20.
    const size_t head = 12u + 4u * c.cc;
    // H.264 fragments carry an indicator byte and an FU header byte; H.265 fragments carry a
    // two-byte unit header and an FU header byte.
    const size_t over = c.fragments ? (c.h265 ? 3u : 2u) : 0u;
    // The unit's own header does not travel as such in fragments, so the rebuilt unit starts with
    // it and takes the rest from the packets.
    Bytes rebuilt(nal.begin(), nal.begin() + (c.h265 ? 2 : 1));
    for (size_t i = 0; i < pkts.size(); ++i) {
        const Bytes &p = pkts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.size(), head + over + c.packets[i].data);
        EXPECT_EQ(p[0], 0x80u | c.cc);
        EXPECT_EQ(p[1] & 0x7Fu, 96u);
        // A new channel that was given no sequence number starts at 0, so the packet index is the
        // expected number.
        EXPECT_EQ(SeqOf(p), i);
        EXPECT_EQ(TsOf(p), 9000u);
        // The unit was packed as the end of its frame, and of its packets just the last may carry
        // the marker.
        EXPECT_EQ(MarkerOf(p), i + 1 == pkts.size());
        for (size_t k = 12; k < head; ++k) {
            EXPECT_EQ(p[k], 0u) << "CSRC word left as the buffer had it";
        }
        if (!c.fragments) {
            EXPECT_TRUE(std::equal(nal.begin(), nal.end(), p.begin() + static_cast<long>(head)));
            continue;
        }
        // The FU header is the last overhead byte, at head + 1 for H.264 and head + 2 for H.265.
        // It holds S in 0x80, E in 0x40 and the original unit type in the low bits.
        const uint8_t fu = p[head + over - 1];
        EXPECT_EQ((fu & 0x80u) != 0u, c.packets[i].s);
        EXPECT_EQ((fu & 0x40u) != 0u, c.packets[i].e);
        if (c.h265) {
            // Type 49 replaces the unit's type while the bits around it stay: first byte 0x02
            // becomes 0x62, and its type 1 moves to the FU header.
            EXPECT_EQ(p[head], (49u << 1) | (nal[0] & 0x81u));
            EXPECT_EQ(p[head + 1], nal[1]);
            EXPECT_EQ(fu & 0x3Fu, (nal[0] >> 1) & 0x3Fu);
        } else {
            // F is left out of the mask and NRI is kept: header 0x65 gives indicator 0x7C, with
            // type 5 in the FU header.
            EXPECT_EQ(p[head], (nal[0] & 0x60u) | 28u);
            EXPECT_EQ(fu & 0x1Fu, nal[0] & 0x1Fu);
        }
        rebuilt.insert(rebuilt.end(), p.begin() + static_cast<long>(head + over), p.end());
    }
    if (c.fragments) {
        EXPECT_EQ(rebuilt, nal);
    }
    // Closed before counting, so that a buffer still held by the packer is not taken for a leak.
    ch.Close();
    EXPECT_EQ(rec.Outstanding(), 0u);
    EXPECT_EQ(rec.doubleReleases, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rfc3984, PackTable, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase> &i) { return std::string(i.param.name); });

// H.264 and H.265 fragment packets keep one bound: at most 3 bytes over the packet size (the
// H.264 FU-A rounding; the H.265 FU, one byte longer, takes one byte less of data), across unit
// lengths, packet sizes and CSRC counts.
TEST_F(Rfc3984PackTest, FragmentPacketsOfBothProtocolsKeepOneBound)
{
    for (bool h265 : {false, true}) {
        for (uint32_t maxPack : {500u, 1000u, 1212u, 1468u}) {
            for (uint32_t cc : {0u, 2u}) {
                size_t most = 0;
                // Starts below the limit and runs to almost three times the packet size, so
                // lengths pass through the change from single packets to two and more fragments.
                for (size_t nalLen = maxPack - 40u; nalLen < 3u * maxPack; nalLen += 7u) {
                    Recorder rec(3u);
                    ChannelSpec spec;
                    spec.maxPack = maxPack;
                    spec.cc = cc;
                    spec.mode = h265 ? 8u : 5u;
                    Channel ch(spec, rec);
                    const Bytes nal = h265 ? H265Nal(0x02u, 0x01u, nalLen) : H264Nal(0x65u, nalLen);
                    ASSERT_EQ(ch.Pack(nal, 9000u, 1u), 0);
                    for (const Bytes &p : rec.Packets()) {
                        const size_t at = 12u + 4u * cc;
                        // Single NAL unit packets are left out, as the bound is on fragments. The
                        // units are of type 5 or type 1, so neither can be mistaken for FU type 28
                        // or 49.
                        const bool fu = h265 ? ((p[at] >> 1) & 0x3Fu) == 49u : (p[at] & 0x1Fu) == 28u;
                        if (fu) {
                            most = std::max(most, p.size());
                        }
                    }
                    ch.Close();
                }
                EXPECT_LE(most, maxPack + 3u) << (h265 ? "H.265" : "H.264") << " at " << maxPack << ", CC " << cc;
            }
        }
    }
}

// The 20- and 8-byte units share a timestamp and leave together; the 5000-byte unit ends the
// frame, so the counts balance without a Close.
TEST_F(Rfc3984PackTest, ObtainedEqualsReleasedInTheStatus)
{
    Recorder rec(3u);
    ChannelSpec spec;
    spec.mode = 4u;
    Channel ch(spec, rec);
    EXPECT_EQ(ch.Pack(H264Nal(0x67u, 20u), 0u, 0u), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x68u, 8u), 0u, 0u), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x65u, 5000u), 0u, 1u), 0);
    const Rfc3984ChnStatus s = ch.Status();
    EXPECT_EQ(s.udwGetBufNum, s.udwRtnBufNum);
    EXPECT_EQ(s.udwGetBufNum, 3u + 1u + 5u); // 3 inputs, 1 STAP-A, 5 fragments
    EXPECT_EQ(s.udwChn, 3u);
    EXPECT_EQ(s.eChnType, RFC3984_CHN_PACK);
    EXPECT_EQ(s.eInType, RFC3984_IN_NALU);
    EXPECT_EQ(s.udwPayload, 96u);
    EXPECT_EQ(s.udwPackFrmRate, 30u);
    EXPECT_EQ(s.udwMaxPackSize, 1212u);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

struct FailCase {
    const char *name;
    // Counts the packer's own requests for packet buffers from 0; the buffer that brings the input
    // unit is not among them.
    uint32_t failGet;
    // For the 300-byte unit in three parts: 14 + 101 = 115, 14 + 100 = 114, and 14 + 198 = 212
    // when the last fragment takes over the skipped one's bytes. The whole unit is 12 + 300 = 312.
    std::vector<size_t> sizes; // packet lengths
    // A value of -1 stands for a packet without an FU header, as when the unit goes whole.
    std::vector<int> se;       // 1 S, 2 E, 0 neither
    bool marker;
};

class FragmentBufferFails : public Rfc3984PackTest, public ::testing::WithParamInterface<FailCase> {};

// Pack returns 0 in all three cases, even when the tail of the unit is lost, so its result does
// not tell that a fragment was dropped.
TEST_P(FragmentBufferFails, FirstGoesSingleLaterIsSkipped)
{
    const FailCase &c = GetParam();
    Recorder rec(3u);
    rec.failGets = {c.failGet};
    ChannelSpec spec;
    spec.enableFuANum = 1u;
    Channel ch(spec, rec);
    const Bytes nal = H264Nal(0x41u, 300u);
    EXPECT_EQ(ch.Pack(nal, 0u, 1u, 3u), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), c.sizes.size());
    for (size_t i = 0; i < pkts.size(); ++i) {
        EXPECT_EQ(pkts[i].size(), c.sizes[i]) << i;
        // A skipped fragment uses up no sequence number: the packets that do go out are numbered
        // without a gap.
        EXPECT_EQ(SeqOf(pkts[i]), i);
        // A lone packet is the unit itself, and its byte 13 is unit data rather than an FU header.
        if (c.se[i] >= 0 && c.sizes.size() > 1u) {
            // Moves S and E down to bits 1 and 0 before comparing: S alone reads 2, E alone reads
            // 1, a middle fragment 0.
            EXPECT_EQ((pkts[i][13] & 0xC0u) >> 6, (c.se[i] & 1 ? 2u : 0u) | (c.se[i] & 2 ? 1u : 0u)) << i;
        }
    }
    EXPECT_EQ(MarkerOf(pkts.back()), c.marker);
    ch.Close();
    EXPECT_EQ(rec.Outstanding(), 0u);
}

const FailCase kFailCases[] = {
    // i = 0: the unit goes whole as one single NAL unit packet.
    {"first", 0u, {312u}, {-1}, true},
    // The second fragment is skipped: the third takes its bytes.
    {"second", 1u, {115u, 212u}, {1, 2}, true},
    // The last is skipped: the unit's tail is lost, no E and no marker.
    {"last", 2u, {115u, 114u}, {1, 0}, false},
};

INSTANTIATE_TEST_SUITE_P(Rfc3984, FragmentBufferFails, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<FailCase> &i) { return std::string(i.param.name); });

TEST_F(Rfc3984PackTest, NoFragmentBufferAtAllIsFailureAndNothingKept)
{
    Recorder rec(3u);
    rec.failGets = {0u, 1u};
    ChannelSpec spec;
    Channel ch(spec, rec);
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 3000u), 0u, 1u), static_cast<int32_t>(RFC3984_ERR_FUA_NONE));
    EXPECT_TRUE(rec.Packets().empty());
    // The input unit's buffer must go back as well, although the call failed.
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// Units are aggregated by timestamp. The end flag on the second unit does not send the packet; the
// arrival of a unit with timestamp 200 does, and that unit is then held in its turn.
TEST_F(Rfc3984PackTest, StapAOfOneTimestampWithLargestNri)
{
    Recorder rec(3u);
    ChannelSpec spec;
    spec.mode = JBXV_RFC_MODE_SINGLE_STAPA;
    Channel ch(spec, rec);
    const Bytes a = H264Nal(0x26u, 50u); // NRI 1
    const Bytes b = H264Nal(0xE1u, 60u); // F 1, NRI 3
    const Bytes c = H264Nal(0x41u, 40u);
    EXPECT_EQ(ch.Pack(a, 100u, 0u), 0);
    EXPECT_EQ(ch.Pack(b, 100u, 1u), 0);
    EXPECT_TRUE(rec.Packets().empty()) << "held until the frame ends";
    EXPECT_EQ(ch.Pack(c, 200u, 1u), 0);
    std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 1u);
    const Bytes &s = pkts[0];
    ASSERT_EQ(s.size(), 12u + 1u + 2u + 50u + 2u + 60u);
    // The aggregation header takes F if a unit has it and the largest NRI: 0x26 has NRI 1, 0xE1
    // has F and NRI 3, so the result is 0xF8.
    EXPECT_EQ(s[12], 0x80u | 0x60u | 24u);
    // The marker comes from the second unit's end flag, not from the unit of the next frame that
    // caused the sending.
    EXPECT_TRUE(MarkerOf(s));
    EXPECT_EQ(TsOf(s), 100u);
    EXPECT_EQ(SeqOf(s), 0u);
    EXPECT_EQ(rec.sent[0].frameWord, 0u);
    // A two-byte size, high byte first, stands before each unit. The first is at 13 with its unit
    // at 15, so the next size is at 15 + 50 = 65 and its unit at 67.
    EXPECT_EQ((s[13] << 8) | s[14], 50);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), s.begin() + 15));
    EXPECT_EQ((s[65] << 8) | s[66], 60);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), s.begin() + 67));
    ch.Close(); // the held third unit leaves as a single packet
    pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 2u);
    EXPECT_EQ(pkts[1].size(), 52u);
    EXPECT_EQ(SeqOf(pkts[1]), 1u);
    EXPECT_EQ(TsOf(pkts[1]), 200u);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// Held parameter sets must leave first, or the fragments would overtake them and the sequence
// numbers would no longer follow the order of the units.
TEST_F(Rfc3984PackTest, Mode4FlushesTheLinkBeforeAFragmentedUnit)
{
    Recorder rec(3u);
    ChannelSpec spec;
    spec.mode = JBXV_RFC_MODE_FUA_STAPA;
    Channel ch(spec, rec);
    EXPECT_EQ(ch.Pack(H264Nal(0x67u, 20u), 0u, 0u), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x68u, 6u), 0u, 0u), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x65u, 2000u), 0u, 1u), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 3u);
    EXPECT_EQ(pkts[0][12] & 0x1Fu, 24u);
    // The aggregation packet holds no unit that ends the frame, so the marker waits for the last
    // fragment.
    EXPECT_FALSE(MarkerOf(pkts[0]));
    EXPECT_EQ(pkts[1][12] & 0x1Fu, 28u);
    EXPECT_EQ(pkts[1][13], 0x80u | 5u);
    EXPECT_EQ(pkts[2][13], 0x40u | 5u);
    EXPECT_TRUE(MarkerOf(pkts[2]));
    for (size_t i = 0; i < pkts.size(); ++i) {
        EXPECT_EQ(SeqOf(pkts[i]), i);
    }
}

// With a maximum unit length above the default, many small units of one frame would make a
// STAP-A whose size fields carry it past the 2048-byte buffer: groups close at the buffer.
TEST_F(Rfc3984PackTest, StapANeverPassesTheBuffer)
{
    // This length is a setting outside the channel and would reach later tests. The checks before
    // it is put back are EXPECT, not ASSERT, so that a failure cannot leave the test early and
    // skip the restoring.
    const int32_t before = GetMaxNaluLenFromXml();
    SetMaxNaluLenFromXml(2036);
    Recorder rec(3u);
    ChannelSpec spec;
    spec.mode = JBXV_RFC_MODE_SINGLE_STAPA;
    spec.maxPack = 2048u;
    Channel ch(spec, rec);
    std::vector<Bytes> units;
    // In one packet these would need 13 + 100 * 22 = 2213 bytes. At most 92 units fit into 2048
    // (13 + 92 * 22 = 2037), so at least two packets are needed.
    for (int i = 0; i < 100; ++i) {
        units.push_back(H264Nal(0x61u, 20u, static_cast<uint8_t>(i)));
        EXPECT_EQ(ch.Pack(units.back(), 7u, i == 99 ? 1u : 0u), 0);
    }
    ch.Close();
    SetMaxNaluLenFromXml(before);
    std::vector<Bytes> got;
    size_t n = 0;
    for (const Bytes &p : rec.Packets()) {
        EXPECT_LE(p.size(), RFC3984_RTP_BUF_SIZE);
        EXPECT_EQ(SeqOf(p), n++);
        ASSERT_EQ(p[12] & 0x1Fu, 24u);
        // Walks the aggregation packet: two size bytes, then the unit, from the byte after the
        // aggregation header to the end.
        for (size_t at = 13; at + 2 <= p.size();) {
            const size_t size = (p[at] << 8) | p[at + 1];
            got.emplace_back(p.begin() + static_cast<long>(at + 2), p.begin() + static_cast<long>(at + 2 + size));
            at += 2 + size;
        }
    }
    EXPECT_GE(n, 2u);
    // Compares content and order, so a unit lost or repeated where one group closes and the next
    // opens is found.
    EXPECT_EQ(got, units);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

TEST_F(Rfc3984PackTest, StapABufferMissingReturnsEveryHeldUnit)
{
    Recorder rec(3u);
    rec.failGets = {0u};
    ChannelSpec spec;
    spec.mode = JBXV_RFC_MODE_SINGLE_STAPA;
    Channel ch(spec, rec);
    EXPECT_EQ(ch.Pack(H264Nal(0x61u, 30u), 1u, 0u), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x61u, 30u), 1u, 0u), 0);
    // The error belongs to the two units of timestamp 1, whose packet found no buffer; the unit
    // passed in this call is kept and goes out at Close.
    EXPECT_EQ(ch.Pack(H264Nal(0x61u, 30u), 2u, 0u), static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF));
    EXPECT_TRUE(rec.Packets().empty());
    EXPECT_EQ(rec.Outstanding(), 1u); // the unit of the new frame, held
    ch.Close();
    EXPECT_EQ(rec.Packets().size(), 1u);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// The value read back is the number the next packet will take. Set to 65535, two packets use 65535
// and 0, and 1 is read afterwards, so the count wraps at 16 bits.
TEST_F(Rfc3984PackTest, SequenceContinuesFromTheValueSet)
{
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    EXPECT_EQ(Rfc3984GetPackSeqNo(ch.handle()), RFC3984_NOT_SEEDED);
    Rfc3984SetPackSeqNo(ch.handle(), 65535u);
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 1202u), 0u, 1u), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 2u);
    EXPECT_EQ(SeqOf(pkts[0]), 65535u);
    EXPECT_EQ(SeqOf(pkts[1]), 0u);
    EXPECT_EQ(Rfc3984GetPackSeqNo(ch.handle()), 1u);
}

// A send channel reaches its packer's sequence: an encoder re-created in place continues it.
TEST_F(Rfc3984PackTest, SendChannelReadsAndSetsThePackerSequence)
{
    StmProcSendChn chn{};
    EXPECT_EQ(GetSeqNoFromChn(&chn), 0u) << "no packer";
    // Without a packer there is nowhere to put the number, and the call must simply do nothing.
    SetOldSeqToChn(&chn, 9u);
    EXPECT_EQ(GetSeqNoFromChn(nullptr), 0u);
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    chn.pRfc3984Handle = ch.handle();
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 100u), 0u, 1u), 0);
    EXPECT_EQ(GetSeqNoFromChn(&chn), 1u);
    SetOldSeqToChn(&chn, 4001u);
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 100u), 3000u, 1u), 0);
    ASSERT_EQ(rec.Packets().size(), 2u);
    EXPECT_EQ(SeqOf(rec.Packets()[1]), 4001u);
    EXPECT_EQ(GetSeqNoFromChn(&chn), 4002u);
    ch.Close();
    // The channel record pointed at a packer that ch has now closed, so the pointer must not
    // outlive it.
    chn.pRfc3984Handle = nullptr;
}

// The first input's number, 500, sets the start and later ones are ignored: the input numbered 900
// leaves as 501 and 502, because one input may become several packets. Timestamp and marker still
// come from each input.
TEST_F(Rfc3984PackTest, RtpInputKeepsItsHeaderAndSeedsTheSequence)
{
    Recorder rec(3u);
    ChannelSpec spec;
    spec.inType = RFC3984_IN_RTP;
    Channel ch(spec, rec);
    const uint32_t word = 0x11223344u;
    EXPECT_EQ(ch.Unpack(Rtp(500u, 777u, true, H264Nal(0x41u, 100u), word)), 0);
    EXPECT_EQ(ch.Unpack(Rtp(900u, 778u, true, H264Nal(0x41u, 1500u), word)), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 3u);
    EXPECT_EQ(SeqOf(pkts[0]), 500u);
    EXPECT_EQ(SeqOf(pkts[1]), 501u);
    EXPECT_EQ(SeqOf(pkts[2]), 502u);
    EXPECT_EQ(TsOf(pkts[2]), 778u);
    EXPECT_TRUE(MarkerOf(pkts[2]));
    // The input had its marker set; after splitting it belongs to the last fragment alone.
    EXPECT_FALSE(MarkerOf(pkts[1]));
    EXPECT_EQ(rec.sent[1].frameWord, word);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// With the switch off the maximum of 1212 no longer splits units, and the 2048-byte buffer is the
// one limit left.
TEST_F(Rfc3984PackTest, SwitchOffPassesThroughAsSinglePackets)
{
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    Rfc3984ChnParam p{};
    p.udwChnSwitch = 0u;
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(ch.handle(), RFC3984_CMD_SET_SWITCH, &p), 0);
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 2000u), 5u, 1u), 0);
    ASSERT_EQ(rec.Packets().size(), 1u);
    EXPECT_EQ(rec.Packets()[0].size(), 2012u);
    // A unit and its header must fit the buffer, its CSRC words too.
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 2037u), 5u, 1u), static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF));
    p.udwRtpCC = 2u;
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(ch.handle(), RFC3984_CMD_SET_RTP_CC, &p), 0);
    // With two CSRC words 2029 + 20 = 2049 is one byte too many. Without them it would fit (2041),
    // so the failure comes from the copy and has another code than the one above. 2028 + 20 fills
    // the buffer exactly.
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 2029u), 5u, 1u), static_cast<int32_t>(RFC3984_ERR_COPY));
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 2028u), 5u, 1u), 0);
    ASSERT_EQ(rec.Packets().size(), 2u);
    EXPECT_EQ(rec.Packets()[1].size(), 2048u);
    EXPECT_TRUE(Lines().Contains("memcpy_sp fail !"));
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// The refused lengths are a unit of one byte and one as long as its buffer type's whole heap size.
// A null buffer is different: it is reported in print but returns 0.
TEST_F(Rfc3984PackTest, BadInputLengthsAreReturned)
{
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    EXPECT_EQ(ch.Pack(Bytes{0x41u}, 0u, 0u), static_cast<int32_t>(RFC3984_ERR_IN_LEN));
    EXPECT_EQ(ch.Pack(Bytes(JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE), 0x41u), 0u, 0u),
              static_cast<int32_t>(RFC3984_ERR_IN_LEN));
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Process(ch.handle(), nullptr, 10, 0u, 0u, 0u), 0);
    EXPECT_TRUE(rec.Packets().empty());
    EXPECT_EQ(rec.Outstanding(), 0u);
    EXPECT_TRUE(PrintedContains("Rfc3984Process: Chn 3 RtpLen 1 error or invalid heapSize"));
    EXPECT_TRUE(PrintedContains("Rfc3984Process: Chn 3 RtpData buf pointer is null."));
}

// ---- Initialisation and controls ------------------------------------------------------------

struct InitCase {
    const char *name;
    int what;
    uint32_t code;
    // Null where no printed line is checked.
    const char *line;
};

// The order is that of the checks in initialisation. The test compares these values with <=, so a
// new fault must be placed where its check runs.
enum InitFault { kNullParams, kNullHandle, kNullTab, kEmpty, kOverlap, kMisaligned, kChnType, kInType, kSmall, kLarge };

const InitCase kInitCases[] = {
    {"params", kNullParams, RFC3984_ERR_NO_PARAMS, nullptr},
    {"handle", kNullHandle, RFC3984_ERR_NULL_HANDLE, "Rfc3984Init: rfc3984Handle null!"},
    {"table", kNullTab, RFC3984_ERR_NO_MEM_TAB, "Rfc3984Init: VidMemTab null!"},
    {"empty", kEmpty, RFC3984_ERR_NO_MEM, "Rfc3984Init: Allocated buf is empty!"},
    {"overlap", kOverlap, RFC3984_ERR_OVERLAP, "Rfc3984Init: Allocated buf is overlapped!"},
    {"aligned", kMisaligned, RFC3984_ERR_NOT_ALIGNED, "Rfc3984Init: Allocated buf is not aligned!"},
    {"chn_type", kChnType, RFC3984_ERR_CHN_TYPE, "Rfc3984Init: The eChnType 12 is out of range!"},
    {"in_type", kInType, RFC3984_ERR_IN_TYPE, "Rfc3984Init: The eInType 22 is out of range!"},
    {"pack_13", kSmall, RFC3984_ERR_PACK_SIZE, "Rfc3984Init: The udwMaxPackSize 13 is invalid, must be large than 13, and small than 2048."},
    {"pack_2049", kLarge, RFC3984_ERR_PACK_SIZE, "Rfc3984Init: The udwMaxPackSize 2049 is invalid"},
};

class InitOrder : public Rfc3984PackTest, public ::testing::WithParamInterface<InitCase> {};

// Each case breaks one check and every later one too: the first check decides.
TEST_P(InitOrder, FirstFailingCheckDecides)
{
    const InitCase &c = GetParam();
    // Static, so shared by the cases. No case initialises successfully, and the final check relies
    // on that: the block keeps no valid mark.
    alignas(16) static uint8_t block0[sizeof(Rfc3984Handle) + 32];
    alignas(16) static uint8_t block1[16384];
    static_assert(sizeof(Rfc3984Mgnt) <= sizeof block1, "state block");
    TagVidEcMemRec tab[2] = {{sizeof(Rfc3984Handle), 16u, block0, block0}, {sizeof(Rfc3984Mgnt), 16u, block1, block1}};
    Rfc3984ChnParam p{};
    p.eChnType = c.what <= kChnType ? 12u : RFC3984_CHN_PACK;
    p.eInType = c.what <= kInType ? 22u : RFC3984_IN_NALU;
    // 13 is just below the smallest size accepted, so it serves as the fault in the cases before
    // kSmall too; kLarge tests the other end.
    p.udwMaxPackSize = c.what == kLarge ? 2049u : 13u;
    if (c.what <= kMisaligned) {
        tab[0].pAlignAddr = block0 + 1;
        // An address four bytes into the first block makes the two overlap. From kMisaligned on
        // the second block is its own again.
        tab[1].pBaseAddr = c.what <= kOverlap ? block0 + 4 : block1;
    }
    if (c.what <= kEmpty) {
        tab[1].pAlignAddr = nullptr;
    }
    const Rfc3984ChnParam *params = c.what == kNullParams ? nullptr : &p;
    void *handle = c.what <= kNullHandle ? nullptr : block0;
    TagVidEcMemRec *table = c.what <= kNullTab ? nullptr : tab;
    EXPECT_EQ(static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984Init(handle, params, table)), c.code);
    if (c.line != nullptr) {
        EXPECT_TRUE(Lines().Contains(c.line)) << c.line;
    }
    EXPECT_NE(reinterpret_cast<Rfc3984Handle *>(block0)->udwInitMark, RFC3984_INIT_MARK);
}

INSTANTIATE_TEST_SUITE_P(Rfc3984, InitOrder, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase> &i) { return std::string(i.param.name); });

TEST_F(Rfc3984PackTest, ObjectShapeAndUninitialisedHandles)
{
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984GetAllocNum(), 2);
    TagVidEcMemRec tab[2] = {};
    Rfc3984ChnParam p{};
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Alloc(&p, tab), 0);
    EXPECT_EQ(tab[0].udwSize, sizeof(Rfc3984Handle));
    EXPECT_EQ(tab[1].udwAlign, 16u);
    EXPECT_EQ(static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984Alloc(nullptr, tab)), RFC3984_ERR_NO_PARAMS);
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    auto *h = static_cast<Rfc3984Handle *>(ch.handle());
    EXPECT_EQ(h->pFxns, &g_rfc3984IntfcFxns);
    EXPECT_EQ(h->udwInitMark, RFC3984_INIT_MARK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16u, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->pMgnt) % 16u, 0u);
    // A zeroed handle lacks the mark that initialisation sets, and Control must refuse it before
    // using its state.
    Rfc3984Handle blank{};
    Rfc3984ChnStatus s{};
    EXPECT_EQ(static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984Control(&blank, 100u, &s)), RFC3984_ERR_NOT_INIT);
    EXPECT_EQ(static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984Process(nullptr, nullptr, 0, 0u, 0u, 0u)),
              RFC3984_ERR_NULL_HANDLE);
    EXPECT_EQ(static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(ch.handle(), nullptr, Recorder::Rtn,
                                                                             Recorder::Snd)),
              RFC3984_ERR_NO_CALLBACK);
    // Freeing nothing is reported as 1 rather than 0.
    EXPECT_EQ(Rfc3984FreeHandle(nullptr), 1u);
}

TEST_F(Rfc3984PackTest, ControlsAsTheDebugReportsCallThem)
{
    Recorder rec(3u);
    ChannelSpec spec;
    Channel ch(spec, rec);
    auto ctl = [&](uint32_t cmd, void *rec) {
        return static_cast<uint32_t>(g_rfc3984IntfcFxns.Rfc3984Control(ch.handle(), cmd, rec));
    };
    Rfc3984ChnParam p{};
    p.DebugLevel = 3u; // field 14 of the parameter record
    EXPECT_EQ(ctl(103u, &p), 0u);
    // Read as plain words, not through the record's fields, so a field moved within the record
    // makes the indexed checks fail even where code using names still works.
    uint32_t status[16] = {};
    static_assert(sizeof(Rfc3984ChnStatus) == sizeof status, "sixteen words");
    EXPECT_EQ(ctl(100u, status), 0u);
    EXPECT_EQ(status[0], 3u);
    EXPECT_EQ(status[1], 1u);
    EXPECT_EQ(status[2], RFC3984_CHN_PACK);
    EXPECT_EQ(status[3], 3u);
    EXPECT_EQ(status[12], RFC3984_IN_NALU);
    EXPECT_EQ(status[13], 96u);
    EXPECT_EQ(status[14], 30u);
    EXPECT_EQ(status[15], 1212u);
    p.udwMaxPackSize = 1500u;
    EXPECT_EQ(ctl(105u, &p), 0u);
    // A refused size must leave the old one in force; the status further down still shows 1500.
    // The record keeps 2049 during the next commands, which therefore must not look at that field.
    for (uint32_t bad : {13u, 2049u}) {
        p.udwMaxPackSize = bad;
        EXPECT_EQ(ctl(105u, &p), RFC3984_ERR_PACK_SIZE) << bad;
    }
    // The payload type has seven bits and shares its byte with the marker, so 0xE1 is stored as
    // 0x61.
    p.udwPayload = 0xE1u;
    EXPECT_EQ(ctl(107u, &p), 0u);
    p.udwRtpCC = 1u;
    EXPECT_EQ(ctl(108u, &p), 0u);
    EXPECT_EQ(ctl(104u, &p), 0u);
    EXPECT_EQ(ctl(110u, &p), 0u);
    EXPECT_EQ(ctl(111u, &p), 0u);
    EXPECT_EQ(ctl(112u, &p), 0u);
    // 99 and 113 lie just outside the commands used here, and a command not known gives an error
    // of its own.
    EXPECT_EQ(ctl(99u, &p), RFC3984_ERR_CMD);
    EXPECT_EQ(ctl(113u, &p), RFC3984_ERR_CMD);
    EXPECT_EQ(ctl(100u, nullptr), RFC3984_ERR_NULL_RECORD);
    EXPECT_EQ(ctl(100u, status), 0u);
    EXPECT_EQ(status[13], 0x61u);
    EXPECT_EQ(status[15], 1500u);
    EXPECT_EQ(ch.Pack(H264Nal(0x41u, 100u), 0u, 1u), 0);
    ASSERT_EQ(rec.Packets().size(), 1u);
    // The controls show in the next packet: 0x81 is version 2 with one CSRC, the second byte is
    // the marker with type 0x61, and the length is 12 + 4 + 100 = 116.
    EXPECT_EQ(rec.Packets()[0][0], 0x81u);
    EXPECT_EQ(rec.Packets()[0][1], 0x80u | 0x61u);
    EXPECT_EQ(rec.Packets()[0].size(), 116u);
}

}  // namespace
}  // namespace rfc3984_test
