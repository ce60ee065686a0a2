// The payload packer's unpack side on hand-made packets: aggregation splits, fragment starts
// rebuilt and later fragments forwarded, the broken-unit paths, unsupported and discarded
// types, hostile aggregation sizes, and loss counting with the I-frame request that reaches the
// real VSPR task through the time seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"
#include "rfc3984_internal.h"
#include "rfc3984_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_test_wait.h"
#include "vyra_test_bytes.h"

namespace rfc3984_test {
namespace {

using stmproc_test::StmProcTest;
using video_master_test::Lines;

// Milliseconds that Clock reports. Tests move it with store(), so the request hold-off is crossed
// by setting a number and no test has to sleep.
std::atomic<uint32_t> g_now{0u};
uint32_t Clock()
{
    return g_now.load();
}

// Runs each test with the clock under its own control and an empty print log, and puts the
// process-wide state back afterwards.
class Rfc3984UnpackTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        // Printed() keeps its lines until it is cleared, so without this a PrintedContains check
        // could match a line from an earlier test.
        Printed().clear();
        g_now.store(100000u);
        Rfc3984SeamSetClock(Clock);
    }
    void TearDown() override
    {
        Rfc3984SeamSetClock(nullptr);
        // The switch is a process-wide global and LostFragmentsTellTheConsumerToDropWhenSwitchedOn
        // ends with it at 1. Left set, it would change how later tests see a broken unit.
        __atomic_store_n(&g_ulJbxvDisOneStream, 0u, __ATOMIC_RELAXED);
        StmProcTest::TearDown();
    }
    // The recorder's callbacks are static and get only a channel number, so chn must equal the
    // number the test's Recorder was built with. A test that opens a second channel has to change
    // both.
    static ChannelSpec Spec(bool h265 = false)
    {
        ChannelSpec s;
        s.chn = 20u;
        s.decNo = 7u;
        s.chnType = RFC3984_CHN_UNPACK;
        s.inType = RFC3984_IN_RTP;
        s.protocol = h265 ? 3u : 2u;
        return s;
    }
    // I-frame requests VSPR has received (the test's decoders have no receive channel, so VSPR
    // says it cannot pass them on).
    static size_t Requests()
    {
        // The request is handled by another task, so the barrier has to come before the count. The
        // count covers the log lines so far, which is why tests compare it with a value taken at
        // their start.
        stmproc_test::VsprBarrier();
        return Lines().Count("stmproc_ctrl REQUEST_I_FRAME fail");
    }
};

// Builds an aggregation packet's payload: a header of type 24 for H.264 (0x78) or type 48 for
// H.265 (0x60 >> 1), then each unit behind its size in 16 bits, high byte first. A unit of 300
// bytes is preceded by 0x01 0x2C.
Bytes Stap(std::initializer_list<Bytes> units, bool h265 = false)
{
    Bytes p = h265 ? Bytes{0x60u, 0x01u} : Bytes{0x78u};
    for (const Bytes &u : units) {
        p.push_back(static_cast<uint8_t>(u.size() >> 8));
        p.push_back(static_cast<uint8_t>(u.size()));
        p.insert(p.end(), u.begin(), u.end());
    }
    return p;
}

// An H.264 fragment of a unit with header nal.
Bytes FuA(uint8_t nal, bool s, bool e, const Bytes &data)
{
    // The first byte keeps the unit's two importance bits and takes type 28; the second holds
    // start, end and the real type. For nal 0x65 that is 0x7C, then 0x85 for a start, 0x05 for a
    // middle and 0x45 for an end. The header byte itself is not sent, so data must not contain it.
    Bytes p{static_cast<uint8_t>((nal & 0x60u) | 28u),
            static_cast<uint8_t>((s ? 0x80u : 0u) | (e ? 0x40u : 0u) | (nal & 0x1Fu))};
    vyra::test::Append(p, data);
    return p;
}

// One input numbered 40 leaves as three packets numbered 40, 41 and 42. Timestamp and frame word
// are repeated on each, but the marker goes only to the last, as it closes the frame.
TEST_F(Rfc3984UnpackTest, StapASplitsIntoConsecutivePacketsMarkerOnTheLast)
{
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    const Bytes a = H264Nal(0x67u, 12u), b = H264Nal(0x68u, 4u), c = H264Nal(0x65u, 300u);
    const uint32_t word = 0xA5A5F00Du;
    EXPECT_EQ(ch.Unpack(Rtp(40u, 9u, true, Stap({a, b, c}), word)), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 3u);
    const Bytes *units[] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(SeqOf(pkts[i]), 40u + i);
        EXPECT_EQ(MarkerOf(pkts[i]), i == 2);
        EXPECT_EQ(TsOf(pkts[i]), 9u);
        EXPECT_EQ(Bytes(pkts[i].begin() + 12, pkts[i].end()), *units[i]);
        // sent and pkts share an index here only because nothing is handed back; with a hand-back
        // in between the two lists would shift.
        EXPECT_EQ(rec.sent[i].frameWord, word);
    }
    EXPECT_EQ(ch.Status().udwStapSplitNum, 1u);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

TEST_F(Rfc3984UnpackTest, FragmentStartRebuiltLaterFragmentsForwardedUnchanged)
{
    // With two CSRCs the input header is 20 bytes instead of 12, so a fixed payload offset would
    // fail in the second round.
    for (uint32_t cc : {0u, 2u}) {
        Recorder rec(20u);
        Channel ch(Spec(), rec);
        // H264Nal serves here only as a source of distinguishable bytes; the whole of each buffer,
        // its first byte included, is fragment data.
        const Bytes d0 = H264Nal(0x11u, 100u, 1u), d1 = H264Nal(0x22u, 100u, 2u), d2 = H264Nal(0x33u, 50u, 3u);
        EXPECT_EQ(ch.Unpack(Rtp(7u, 1u, false, FuA(0x65u, true, false, d0), 0u, cc)), 0);
        EXPECT_TRUE(rec.Packets().empty()) << "the start waits for the next fragment";
        const Bytes mid = Rtp(8u, 1u, false, FuA(0x65u, false, false, d1), 0u, cc);
        const Bytes end = Rtp(9u, 1u, true, FuA(0x65u, false, true, d2), 0u, cc);
        EXPECT_EQ(ch.Unpack(mid), 0);
        EXPECT_EQ(ch.Unpack(end), 0);
        const std::vector<Bytes> pkts = rec.Packets();
        ASSERT_EQ(pkts.size(), 3u);
        // The start: the header without CSRCs, the rebuilt NAL header, the data.
        ASSERT_EQ(pkts[0].size(), 12u + 1u + d0.size());
        // 0x80 is version 2 with a CSRC count of 0: the count must be cleared along with the
        // CSRCs, or a reader would look for the payload too far in. Later fragments keep theirs,
        // as the comparisons below show.
        EXPECT_EQ(pkts[0][0], 0x80u);
        EXPECT_EQ(pkts[0][12], 0x65u);
        EXPECT_EQ(pkts[1], mid);
        EXPECT_EQ(pkts[2], end);
        EXPECT_EQ(SeqOf(pkts[0]), 7u);
        Bytes nal{0x65u};
        for (const Bytes *d : {&d0, &d1, &d2}) {
            nal.insert(nal.end(), d->begin(), d->end());
        }
        EXPECT_EQ(NalsOfOutput(pkts, false), std::vector<Bytes>{nal});
        EXPECT_EQ(ch.Status().udwFuCopyNum, 1u);
        ch.Close();
        EXPECT_EQ(rec.Outstanding(), 0u);
    }
}

// A held start that gets no further fragment is given back with length 0 before the new packet is
// sent. The packet that came in as 8 leaves as 9, one number further on.
TEST_F(Rfc3984UnpackTest, StartThenSinglePacketHandsTheStartBackAndSkipsOne)
{
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    EXPECT_EQ(ch.Unpack(Rtp(7u, 1u, false, FuA(0x65u, true, false, Bytes(50, 1)))), 0);
    EXPECT_EQ(ch.Unpack(Rtp(8u, 1u, true, H264Nal(0x41u, 30u))), 0);
    ASSERT_EQ(rec.sent.size(), 2u);
    EXPECT_TRUE(rec.sent[0].handBack);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(SeqOf(pkts[0]), 9u) << "the broken unit leaves a gap";
    EXPECT_EQ(ch.Status().udwFuBrokenNum, 1u);
    EXPECT_TRUE(PrintedContains("have FUs data, but now receive a Non-FU pkt, nal_type = 1!"));
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// Start 7 and middle 8 have already left when 10 shows that 9 is missing, so the consumer holds
// half a unit that cannot be recalled. The end is refused in both rounds; only with the switch on
// does a drop hint follow, carrying the refused packet's frame word.
TEST_F(Rfc3984UnpackTest, LostFragmentsTellTheConsumerToDropWhenSwitchedOn)
{
    for (uint32_t dropSwitch : {0u, 1u}) {
        __atomic_store_n(&g_ulJbxvDisOneStream, dropSwitch, __ATOMIC_RELAXED);
        Recorder rec(20u);
        Channel ch(Spec(), rec);
        EXPECT_EQ(ch.Unpack(Rtp(7u, 1u, false, FuA(0x65u, true, false, Bytes(50, 1)))), 0);
        EXPECT_EQ(ch.Unpack(Rtp(8u, 1u, false, FuA(0x65u, false, false, Bytes(50, 2)))), 0);
        // 9 is lost.
        EXPECT_EQ(static_cast<uint32_t>(ch.Unpack(Rtp(10u, 1u, true, FuA(0x65u, false, true, Bytes(50, 3)), 0x77u))),
                  RFC3984_ERR_FU);
        EXPECT_EQ(rec.dropHints, dropSwitch);
        if (dropSwitch == 1u) {
            EXPECT_EQ(rec.sent.back().frameWord, 0x77u);
            EXPECT_TRUE(PrintedContains("Rfc3984UnPackFuA: Chn 20 find lost pkt(1), Discard it"));
        }
        EXPECT_EQ(rec.Packets().size(), 2u);
        const Rfc3984ChnStatus s = ch.Status();
        EXPECT_EQ(s.udwLostPktNum, 1u);
        EXPECT_EQ(s.udwFuBrokenNum, 1u);
        // The next unit's start after a gap opens that unit.
        EXPECT_EQ(ch.Unpack(Rtp(12u, 2u, false, FuA(0x61u, true, false, Bytes(50, 4)))), 0);
        EXPECT_EQ(ch.Unpack(Rtp(13u, 2u, true, FuA(0x61u, false, true, Bytes(50, 5)))), 0);
        EXPECT_EQ(rec.Packets().size(), 4u);
        // The outputs are numbered 7, 8, 11, 12, although the new unit's start came in as 12.
        EXPECT_EQ(SeqOf(rec.Packets()[2]), 11u) << "the lost packet and the refused end leave the gap";
        ch.Close();
        EXPECT_EQ(rec.Outstanding(), 0u);
    }
}

// Refuses a middle fragment with no start before it, and a start that has its two FU bytes but no
// data. Each counts as a broken unit, and neither stops the complete one-fragment unit that
// follows.
TEST_F(Rfc3984UnpackTest, FragmentPathsWithoutAStart)
{
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    EXPECT_EQ(static_cast<uint32_t>(ch.Unpack(Rtp(1u, 1u, false, FuA(0x65u, false, false, Bytes(9, 2))))),
              RFC3984_ERR_FU);
    EXPECT_EQ(static_cast<uint32_t>(ch.Unpack(Rtp(2u, 1u, false, Bytes{0x7Cu, 0x85u}))), RFC3984_ERR_FU);
    EXPECT_EQ(ch.Unpack(Rtp(3u, 1u, true, FuA(0x65u, true, true, Bytes(9, 2)))), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 1u) << "a start that is also the end goes at once";
    // 12 header bytes, 1 rebuilt NAL header byte and 9 data bytes.
    EXPECT_EQ(pkts[0].size(), 22u);
    EXPECT_EQ(ch.Status().udwFuBrokenNum, 2u);
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// One payload with the return code expected for it and the number of packets that must reach the
// consumer.
struct TypeCase {
    bool h265;
    Bytes payload;
    uint32_t code;
    uint32_t packets;
};

TEST_F(Rfc3984UnpackTest, DispatchByType)
{
    // The H.264 type is the low five bits of the first byte (0x19 is 25); the H.265 type sits one
    // bit up, hence the shifts. A discarded packet returns 0 and an unsupported one an error,
    // though neither sends anything. One byte is too short in both codecs.
    const TypeCase cases[] = {
        {false, H264Nal(0x19u, 20u), RFC3984_ERR_UNSUPPORTED, 0u}, // 25
        {false, H264Nal(0x1Au, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {false, H264Nal(0x1Bu, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {false, H264Nal(0x1Du, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {false, H264Nal(0x1Fu, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {false, H264Nal(0x1Eu, 20u), 0u, 0u},                      // PACSI discarded
        {false, H264Nal(0x00u, 20u), 0u, 1u},
        {false, H264Nal(0x17u, 20u), 0u, 1u},
        {false, Bytes{0x41u}, RFC3984_ERR_SHORT, 0u},
        {true, H265Nal(39u << 1, 1u, 20u), RFC3984_ERR_UNSUPPORTED, 0u}, // prefix SEI dropped
        {true, H265Nal(50u << 1, 1u, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {true, H265Nal(63u << 1, 1u, 20u), RFC3984_ERR_UNSUPPORTED, 0u},
        {true, H265Nal(40u << 1, 1u, 20u), 0u, 1u},                       // suffix SEI goes on
        {true, H265Nal(32u << 1, 1u, 20u), 0u, 1u},
        {true, H265Nal(1u << 1, 1u, 20u), 0u, 1u},
        {true, Bytes{0x02u}, RFC3984_ERR_SHORT, 0u},
    };
    uint16_t seq = 0u;
    for (const TypeCase &c : cases) {
        // seq still equals the index of the case here, so a failure names the table row.
        SCOPED_TRACE(seq);
        // A new recorder and channel per case keep the rising sequence numbers and any error from
        // influencing the next case.
        Recorder rec(20u);
        Channel ch(Spec(c.h265), rec);
        EXPECT_EQ(static_cast<uint32_t>(ch.Unpack(Rtp(seq++, 0u, true, c.payload))), c.code);
        EXPECT_EQ(rec.Packets().size(), c.packets);
        EXPECT_EQ(rec.Outstanding(), 0u);
    }
    EXPECT_EQ(Recorder(21u).Outstanding(), 0u);
}

TEST_F(Rfc3984UnpackTest, H265AggregationAndFragments)
{
    Recorder rec(20u);
    Channel ch(Spec(true), rec);
    const Bytes vps = H265Nal(0x40u, 0x01u, 24u), sps = H265Nal(0x42u, 0x01u, 40u);
    EXPECT_EQ(ch.Unpack(Rtp(1u, 5u, false, Stap({vps, sps}, true))), 0);
    // A fragmented IDR (type 19) of layer 0, TID 2.
    const Bytes d0(80, 9), d1(70, 8);
    // 0x62 >> 1 is 49, the H.265 fragment type. The real type 19 is in the low six bits of the
    // third byte, and the rebuilt header takes it back as 19 << 1 while keeping the second byte
    // 0x02.
    Bytes s{0x62u, 0x02u, static_cast<uint8_t>(0x80u | 19u)};
    s.insert(s.end(), d0.begin(), d0.end());
    Bytes e{0x62u, 0x02u, static_cast<uint8_t>(0x40u | 19u)};
    e.insert(e.end(), d1.begin(), d1.end());
    EXPECT_EQ(ch.Unpack(Rtp(2u, 5u, false, s)), 0);
    EXPECT_EQ(ch.Unpack(Rtp(3u, 5u, true, e)), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 4u);
    Bytes idr{static_cast<uint8_t>(19u << 1), 0x02u};
    idr.insert(idr.end(), d0.begin(), d0.end());
    idr.insert(idr.end(), d1.begin(), d1.end());
    EXPECT_EQ(NalsOfOutput(pkts, true), (std::vector<Bytes>{vps, sps, idr}));
    EXPECT_TRUE(MarkerOf(pkts[3]));
    EXPECT_FALSE(MarkerOf(pkts[1]));
    // Input 1 split into two packets, so inputs 2 and 3 leave as 3 and 4: the output numbering has
    // to follow what was sent, not what arrived.
    for (size_t i = 0; i < pkts.size(); ++i) {
        EXPECT_EQ(SeqOf(pkts[i]), 1u + i);
    }
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// Sizes that lie: beyond the packet, above 2036, zero, a size field cut in half.
TEST_F(Rfc3984UnpackTest, HostileAggregationSizesStayInsideThePacket)
{
    struct Hostile {
        Bytes payload;
        int32_t code;
        size_t packets;
    };
    // A valid unit placed in front of a bad size shows that units already split off still go out
    // when the rest is refused.
    const Bytes unit = H264Nal(0x41u, 10u);
    Bytes beyond = Stap({unit});
    beyond.insert(beyond.end(), {0x00u, 0x40u, 0x41u, 0x42u}); // 64 announced, 2 there
    Bytes huge = Stap({unit});
    huge.insert(huge.end(), {0xFFu, 0xFFu, 0x41u, 0x42u});
    // An oversized unit that lies wholly inside the packet is stepped over, and the 3-byte unit
    // behind it must still be found. That differs from a size running past the end, where parsing
    // stops with code 1.
    Bytes skipped{0x78u, 0x08u, 0x00u};                         // 2048 > 2036, held in full
    skipped.insert(skipped.end(), 2048u, 0x41u);
    skipped.insert(skipped.end(), {0x00u, 0x03u, 0x41u, 0x42u, 0x43u});
    Bytes cut = Stap({unit, unit});
    cut.push_back(0x00u);
    // A single byte left over cannot hold a size and ends the split without an error. The last row
    // has two size fields of zero and yields one packet.
    const Hostile cases[] = {
        {beyond, 1, 1u},
        {huge, 1, 1u},
        {skipped, 0, 1u},
        {cut, 0, 2u},
        {Bytes{0x78u, 0x00u}, 0, 0u},
        {Bytes{0x78u, 0x00u, 0x00u, 0x00u, 0x00u}, 0, 1u},
    };
    uint16_t seq = 0u;
    for (const Hostile &c : cases) {
        SCOPED_TRACE(seq);
        Recorder rec(20u);
        Channel ch(Spec(), rec);
        EXPECT_EQ(ch.Unpack(Rtp(seq++, 0u, true, c.payload)), c.code);
        EXPECT_EQ(rec.Packets().size(), c.packets);
        for (const Bytes &p : rec.Packets()) {
            // The lower bound allows a packet that is only a header, which a zero size can give;
            // the upper one is the header plus the largest unit accepted.
            EXPECT_GE(p.size(), 12u);
            EXPECT_LE(p.size(), 12u + 2036u);
        }
        EXPECT_EQ(rec.Outstanding(), 0u);
    }
}

TEST_F(Rfc3984UnpackTest, LossCountsAndTheHeldBackIFrameRequest)
{
    const size_t before = Requests();
    // Sets the decoder's full I-frame state to 1, so that the 0 read after the loss can only come
    // from the loss handling.
    JBXV_SetCodecRecvFullIFrameFlag(7u, 1u);
    JBXV_CodecSetRecvFullIFrame(7u, 1u);
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    const Bytes slice = H264Nal(0x41u, 20u);
    EXPECT_EQ(ch.Unpack(Rtp(10u, 0u, true, slice)), 0);
    EXPECT_EQ(ch.Unpack(Rtp(13u, 0u, true, slice)), 0); // 11 and 12 lost
    EXPECT_EQ(ch.Status().udwLostPktNum, 2u);
    EXPECT_EQ(JBXV_CodecGetRecvFullIFrame(7u), 0u);
    std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 2u);
    EXPECT_EQ(SeqOf(pkts[1]), 13u) << "the consumer sees the same gap";
    EXPECT_EQ(Requests(), before + 1u);
    EXPECT_TRUE(Lines().Contains("RFC3984 DecNo 7 check lost packets! udwLostPkt[2], PreSeqNum(10), CurSeqNum(13)!"));
    EXPECT_TRUE(PrintedContains("Rfc3984UnPackProcessH264: DecNo 7 Chn 20 lost 2 packets, PreSeqNum(10), CurSeqNum(13)!"));
    // A second loss within 3000 ms only marks the request pending.
    g_now.store(100000u + 2999u);
    // 14 is missing, which raises the loss count from 2 to 3, but only 2999 ms have passed since
    // the first request. Packet 16 arrives in order and must not release the request either.
    EXPECT_EQ(ch.Unpack(Rtp(15u, 0u, true, slice)), 0);
    EXPECT_EQ(ch.Unpack(Rtp(16u, 0u, true, slice)), 0);
    EXPECT_EQ(Requests(), before + 1u);
    // The first packet after the hold-off sends it, once.
    g_now.store(100000u + 3000u);
    // At exactly 3000 ms the hold-off is over. Packet 17 follows 16 without a gap, so the request
    // it triggers is the pending one; 18 then shows that the pending mark was cleared.
    EXPECT_EQ(ch.Unpack(Rtp(17u, 0u, true, slice)), 0);
    EXPECT_EQ(ch.Unpack(Rtp(18u, 0u, true, slice)), 0);
    EXPECT_EQ(Requests(), before + 2u);
    EXPECT_EQ(ch.Status().udwLostPktNum, 3u);
    pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 6u);
    EXPECT_EQ(SeqOf(pkts.back()), 18u);
    ch.Close();
    EXPECT_EQ(rec.Outstanding(), 0u);
}

// A parameter set after a gap is not counted as loss, but its number becomes the reference for
// later packets. A PACSI leaves the reference alone.
TEST_F(Rfc3984UnpackTest, ParameterPacketsAfterAGapAreOnlyTraced)
{
    const size_t before = Requests();
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    EXPECT_EQ(ch.Unpack(Rtp(10u, 0u, true, H264Nal(0x41u, 20u))), 0);
    EXPECT_EQ(ch.Unpack(Rtp(12u, 0u, false, H264Nal(0x67u, 20u))), 0); // SPS after a gap
    EXPECT_EQ(ch.Status().udwLostPktNum, 0u);
    EXPECT_EQ(SeqOf(rec.Packets()[1]), 12u);
    // A PACSI after a gap leaves the counters: the next packet reports the gap.
    EXPECT_EQ(ch.Unpack(Rtp(14u, 0u, false, H264Nal(0x1Eu, 20u))), 0);
    EXPECT_EQ(ch.Status().udwPacsiNum, 1u);
    EXPECT_EQ(ch.Unpack(Rtp(15u, 0u, true, H264Nal(0x41u, 20u))), 0);
    // Counted from the SPS at 12: 15 - 12 - 1 = 2, so the discarded PACSI 14 is included with the
    // missing 13. Had the SPS not moved the reference from 10, the result would be 4.
    EXPECT_EQ(ch.Status().udwLostPktNum, 2u);
    EXPECT_EQ(SeqOf(rec.Packets()[2]), 15u);
    EXPECT_EQ(Requests(), before + 1u);
    // H.265: a VPS after a gap is only traced.
    Recorder rec5(21u);
    ChannelSpec s5 = Spec(true);
    s5.chn = 21u;
    Channel h5(s5, rec5);
    // Far beyond the 3000 ms hold-off, so the unchanged request count below cannot be explained by
    // a request being held back.
    g_now.store(200000u);
    EXPECT_EQ(h5.Unpack(Rtp(1u, 0u, true, H265Nal(2u, 1u, 20u))), 0);
    EXPECT_EQ(h5.Unpack(Rtp(5u, 0u, false, H265Nal(0x40u, 1u, 20u))), 0);
    EXPECT_EQ(h5.Status().udwLostPktNum, 0u);
    EXPECT_EQ(Requests(), before + 1u);
}

TEST_F(Rfc3984UnpackTest, EndOfDataAndSwitchOff)
{
    Recorder rec(20u);
    Channel ch(Spec(), rec);
    // A null buffer of length 0 marks the end of the data and reaches the consumer as a drop hint.
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Process(ch.handle(), nullptr, 0, 0u, 0u, 0u), 0);
    EXPECT_EQ(rec.dropHints, 1u);
    EXPECT_EQ(ch.Unpack(Rtp(100u, 0u, false, FuA(0x65u, true, false, Bytes(40, 1)))), 0);
    Rfc3984ChnParam p{};
    p.udwChnSwitch = 0u;
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(ch.handle(), RFC3984_CMD_SET_SWITCH, &p), 0);
    EXPECT_EQ(rec.handedBack, 1u) << "switching off clears the open unit";
    // Off: every packet passes through as it is, renumbered.
    const Bytes odd = Rtp(500u, 0u, true, H264Nal(0x1Fu, 30u));
    EXPECT_EQ(ch.Unpack(odd), 0);
    const std::vector<Bytes> pkts = rec.Packets();
    ASSERT_EQ(pkts.size(), 1u);
    // The held start 100 was handed back, which skips 101. The jump to 500 in the input is not
    // carried over while the channel is switched off.
    EXPECT_EQ(SeqOf(pkts[0]), 102u);
    // The comparison starts at byte 4 because the sequence number in bytes 2 and 3 is rewritten;
    // timestamp, last header word and payload must be untouched, even for type 31, which is
    // refused while switched on.
    EXPECT_EQ(Bytes(pkts[0].begin() + 4, pkts[0].end()), Bytes(odd.begin() + 4, odd.end()));
    EXPECT_EQ(rec.Outstanding(), 0u);
}

TEST_F(Rfc3984UnpackTest, Inspection)
{
    // The length 20 is 12 header bytes, the aggregation header, a 2-byte size and the 5-byte unit.
    // The type reported is that of the first unit inside, not 24.
    EXPECT_EQ(Rfc3894GetH264NalType(Rtp(0u, 0u, false, Stap({H264Nal(0x67u, 5u)})).data(), 20), 7u);
    const Bytes fu = Rtp(0u, 0u, false, FuA(0x65u, true, false, Bytes(4, 0)));
    EXPECT_EQ(Rfc3894GetH264NalType(fu.data(), static_cast<int32_t>(fu.size())), 5u);
    // With length 12 there is no payload to look at, and the H.264 reader answers 31.
    EXPECT_EQ(Rfc3894GetH264NalType(fu.data(), 12), 31u);
    // One CSRC moves the payload to byte 16, so the SPS is found only if the CSRC count is taken
    // into account.
    const Bytes sps = Rtp(0u, 0u, false, H264Nal(0x67u, 8u), 0u, 1u);
    EXPECT_EQ(Rfc3894IsSpsPkg(sps.data(), static_cast<int32_t>(sps.size())), 1u);
    EXPECT_EQ(Rfc3894IsPacsiPkg(sps.data(), static_cast<int32_t>(sps.size())), 0u);
    const Bytes ap = Rtp(0u, 0u, false, Stap({H265Nal(0x40u, 1u, 6u)}, true));
    EXPECT_EQ(Rfc3894GetH265NalType(ap.data(), static_cast<int32_t>(ap.size())), 32u);
    EXPECT_EQ(Rfc3894IsH265VpsPkg(ap.data(), static_cast<int32_t>(ap.size())), 1u);
    // 16 bytes end right after the first unit's size field, before its header, and the H.265
    // reader answers 0.
    EXPECT_EQ(Rfc3894GetH265NalType(ap.data(), 16), 0u);
}

}  // namespace
}  // namespace rfc3984_test
