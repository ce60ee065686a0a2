// The encoder channel: band table and derived group sizes, output numbering, pass-through and its
// byte statistics, scheme changes.
#include <gtest/gtest.h>

#include "common/loss_model.h"
#include "fec/videc_test_support.h"

using namespace videctest;

namespace {

// The cases sit on both sides of band limits. Row numbers do not rise steadily with the rate:
// below 112000 the row is 9, at 112000 it is 0, and 2623999 is in row 9 again.
TEST(VidEcEncChn, BandRowByBitRate)
{
    struct Case {
        uint32_t rate;
        unsigned row;
    } cases[] = {{8000, 9}, {100000, 9}, {111999, 9}, {112000, 0}, {175999, 0}, {176000, 1},
                 {2623999, 9}, {2624000, 10}, {7423999, 14}, {7424000, 15}, {128000000, 15}};
    for (const Case &c : cases) {
        EXPECT_EQ(videc::BandRowOf(c.rate), c.row) << c.rate;
    }
}

TEST(VidEcEncChn, StndDefaultsComeFromTheBandRow)
{
    EcEncParams p = BaseParams(VIDEC_MODE_STND);
    // A rate of 100000 falls in band row 9. The matrix index 13 and the zeros below are the values
    // the encoder is expected to replace, giving matrix 10, slices of 400 and 5 frames.
    p.udwVidBand = 100000;
    p.ucStndMatIdx = 13;
    p.uwSliceCutFlag = 0;
    p.uwSliceLen = 0;
    p.uwMultiFrm = 0;
    p.ucStndMatSat = 0;
    Encoder e(p);
    ASSERT_EQ(e.initResult, 0);
    const EcEncStatus s = e.Status();
    EXPECT_EQ(s.ucEcType, VIDEC_MODE_STND);
    EXPECT_EQ(s.uwMultiFrm, 5);
    EXPECT_EQ(s.uwSliceLen, 400);
    EXPECT_EQ(s.ucStndMatIdx, 10);
    EXPECT_EQ(s.uwSliceCutFlag, 1);
    EXPECT_EQ(s.ucStndMatSat, 100);
    EXPECT_EQ(e.Mgnt()->udwGrpPktNum, 24u);
    EXPECT_EQ(e.Mgnt()->udwSndMask, 0x7Fu);
}

// The group size is a percentage of the matrix's data columns, rounded down but at least 1. Matrix
// 10 has 24 columns, so 50 percent gives 12; one percent of the 5 columns of matrix 0 still gives
// a group of one.
TEST(VidEcEncChn, SaturationShrinksTheGroup)
{
    struct Case {
        uint8_t mat, sat;
        uint32_t group;
    } cases[] = {{10, 50, 12}, {10, 100, 24}, {4, 60, 6}, {0, 1, 1}, {12, 99, 34}};
    for (const Case &c : cases) {
        EcEncParams p = BaseParams(VIDEC_MODE_STND);
        p.ucStndMatIdx = c.mat;
        p.ucStndMatSat = c.sat;
        Encoder e(p);
        ASSERT_EQ(e.initResult, 0);
        EXPECT_EQ(e.Mgnt()->udwGrpPktNum, c.group) << int{c.mat} << " @" << int{c.sat};
    }
}

TEST(VidEcEncChn, RsBadRowsAreOnlyTraced)
{
    EcEncParams p = BaseParams(VIDEC_MODE_RS);
    // The bad row does not make Init fail; it just stays zero, and the sizes then come from the
    // band table.
    p.astRsRef[3] = EcEncRsRefRow{50, 4, 400};
    Encoder e(p);
    EXPECT_EQ(e.initResult, 0);
    const EcEncStatus s = e.Status();
    EXPECT_EQ(s.astRsRef[3].udwDataNum, 0u) << "rows left unset";
    // Derived from the band table instead: STND_5_5 (matrix 0) gives 5 data and 6 (5 raised) checks.
    EXPECT_EQ(s.uwRSDataNum, 5);
    EXPECT_EQ(s.uwRSChkNum, 6);
    // The flag records that the count was raised, so 6 with the flag set stands for 5 requested
    // checks.
    EXPECT_EQ(s.udwIsOdd, 1u);

    EcEncParams q = BaseParams(VIDEC_MODE_RS);
    // This row is accepted: 10 data packets, 3 checks raised to 4, and its slice length of 600
    // also turns slice cutting on.
    q.astRsRef[3] = EcEncRsRefRow{10, 3, 600};
    Encoder f(q, 4);
    const EcEncStatus t = f.Status();
    EXPECT_EQ(t.uwRSDataNum, 10);
    EXPECT_EQ(t.uwRSChkNum, 4);
    EXPECT_EQ(t.udwIsOdd, 1u);
    EXPECT_EQ(t.uwSliceLen, 600);
    EXPECT_EQ(t.uwSliceCutFlag, 1);
}

TEST(VidEcEncChn, OutputNumberingStartsAtTheFirstPacketAndCarriesGaps)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    p.udwOpenFlag = 0;
    Encoder e(p);
    const std::vector<uint8_t> first = H264Len(5000, 90, true, 1300);
    ASSERT_EQ(e.Process(first), 0);
    ASSERT_EQ(e.rec.sent.size(), 1u);
    EXPECT_EQ(e.rec.sent[0].bytes, first) << "sent unchanged";
    // The statistic leaves out the 12-byte RTP header: 1300 - 12 = 1288.
    EXPECT_EQ(e.Status().sdwPrePktsDByts, 1288);
    EXPECT_EQ(e.Process(H264Len(5001, 180, true, 100)), 0);
    // Jumping from 5001 to 5005 leaves out 5002 to 5004, which is the loss count of 3 expected
    // below.
    EXPECT_EQ(e.Process(H264Len(5005, 270, true, 100)), 0);
    EXPECT_EQ(Seq(e.rec.sent[1].bytes), 5001);
    EXPECT_EQ(Seq(e.rec.sent[2].bytes), 5005);
    EXPECT_EQ(e.Status().udwLstPktNum, 3u);
}

TEST(VidEcEncChn, InputLossStaysVisibleInTheOutputNumbering)
{
    // Input losses from a seeded model: the output numbering skips exactly as many values.
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    Encoder e(p);
    vyratest::GilbertElliott loss(0x5EC0u, 0.05, 3.0);
    std::vector<uint16_t> kept;
    // The counter wraps from 65535 to 0 on its way to 1000. The first packet is exempt from loss
    // and the last is sent after the loop, so both ends of the input span are fixed.
    for (uint16_t s = 65000; s != 1000; ++s) {
        if (s != 65000 && loss.Drop()) {
            continue;
        }
        kept.push_back(s);
        // Four packets share a timestamp, and the fourth carries the marker if it is not lost.
        ASSERT_EQ(e.Process(H264Len(s, s / 4u, s % 4 == 3, 200, s)), 0);
    }
    // The final marker closes the last frame, so no data is still held when the packets are
    // counted.
    ASSERT_EQ(e.Process(H264Len(1000, 250, true, 200)), 0);
    kept.push_back(1000);
    // Every packet sent (data and check) takes a new number, and the input's missing numbers stay
    // missing: the output spans the input's span plus the check packets.
    ASSERT_FALSE(e.rec.sent.empty());
    uint32_t checks = 0;
    for (size_t i = 0; i < e.rec.sent.size(); ++i) {
        checks += IsCheck(e.rec.sent[i].bytes, 169) ? 1u : 0u;
        if (i > 0) {
            // The 16-bit cast keeps the difference right across the wrap: from 65534 to 2 is a
            // step of 4.
            const uint16_t step = static_cast<uint16_t>(Seq(e.rec.sent[i].bytes) - Seq(e.rec.sent[i - 1].bytes));
            EXPECT_GE(step, 1) << i;
            EXPECT_LT(step, 100) << i;
        }
    }
    EXPECT_EQ(e.rec.sent.size() - checks, kept.size());
    // The input span is 1000 - 65000 + 1, which is 1537 in 16 bits; whatever was not kept is the
    // loss.
    const uint32_t lost = static_cast<uint16_t>(1000 - 65000 + 1) - static_cast<uint32_t>(kept.size());
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(e.Status().udwLstPktNum, lost) << "seed 0x5EC0";
    const uint16_t span = static_cast<uint16_t>(Seq(e.rec.sent.back().bytes) - Seq(e.rec.sent.front().bytes));
    // Lost numbers are part of the span, so it is 1536 plus one for each check packet, however
    // many inputs were dropped.
    EXPECT_EQ(span, static_cast<uint16_t>(1000 - 65000 + checks));
}

TEST(VidEcEncChn, StndToRsSendsTheStndChecksFirst)
{
    EcEncParams p = BaseParams(VIDEC_MODE_STND);
    p.ucStndMatIdx = 4; // STND_10_4
    p.uwMultiFrm = 5;
    Encoder e(p);
    for (uint16_t s = 10; s < 13; ++s) {
        ASSERT_EQ(e.Process(H264Len(s, 100, false, 300, s)), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 3u) << "STND data goes out at once";
    EcEncParams q = BaseParams(VIDEC_MODE_RS);
    // Zero asks for the RS sizes to be derived from the STND matrix in use.
    q.uwRSDataNum = 0;
    ASSERT_EQ(e.Control(ECENC_SET_EC_MODE | ECENC_SET_RS_DATA_NUM | ECENC_APPLY, &q), 0);
    // Rows of STND_10_4 covering columns 0..2: rows 0 (011), 1 (101), 2 (011), 3 (111): all four.
    ASSERT_EQ(e.rec.sent.size(), 7u);
    for (size_t i = 3; i < 7; ++i) {
        EXPECT_TRUE(IsCheck(e.rec.sent[i].bytes, 170)) << i;
        // Data took 10 to 12, so the checks at indices 3 to 6 carry 13 to 16.
        EXPECT_EQ(Seq(e.rec.sent[i].bytes), 10 + i);
    }
    const EcEncStatus s = e.Status();
    EXPECT_EQ(s.ucEcType, VIDEC_MODE_RS);
    EXPECT_EQ(s.uwRSDataNum, 10) << "derived: data number = D";
    EXPECT_EQ(s.uwRSChkNum, 4);
    ASSERT_EQ(e.Process(H264Len(13, 200, true, 300)), 0);
    // Input number 13 leaves as 17, moved up by the four checks.
    EXPECT_EQ(Seq(e.rec.sent[7].bytes), 17) << "numbering runs on after the change";
}

TEST(VidEcEncChn, SchemeChangeAtAGroupCloseTakesThePacketInHand)
{
    EcEncParams p = BaseParams(VIDEC_MODE_STND);
    p.udwEncOutType = 1; // settings wait for a group boundary
    p.uwMultiFrm = 5;
    Encoder e(p);
    ASSERT_EQ(e.Process(H264Len(1, 100, false, 300, 1)), 0);
    ASSERT_EQ(e.Process(H264Len(2, 100, false, 300, 2)), 0);
    EcEncParams q = BaseParams(VIDEC_MODE_RS);
    // With output type 1 the change is only noted here; nothing is sent until the group closes.
    ASSERT_EQ(e.Control(ECENC_SET_EC_MODE, &q), 0);
    // The IDR closes the STND group, which applies the change: the IDR opens the first RS group.
    ASSERT_EQ(e.Process(H264Nal(3, 100, false, 0x65, 287, 3)), 0);
    // Two STND data packets, their five checks, then the IDR, which already belongs to the RS
    // group.
    ASSERT_EQ(e.rec.sent.size(), 2u + 5 + 1);
    for (size_t i = 2; i < 7; ++i) {
        EXPECT_TRUE(IsCheck(e.rec.sent[i].bytes, 170)) << i;
    }
    EXPECT_EQ(e.Status().ucEcType, VIDEC_MODE_RS);
    EXPECT_EQ(e.Status().uwRSDataNum, 5);
    for (uint16_t s = 4; s < 8; ++s) {
        ASSERT_EQ(e.Process(H264Len(s, 100, s == 7, 300, s)), 0);
    }
    // The IDR at index 7 and the four packets at 8 to 11 fill the group of five, so its checks are
    // at 12 to 16.
    ASSERT_EQ(e.rec.sent.size(), 8u + 4 + 5) << "an RS group of 5 with 5 check packets";
    for (size_t i = 12; i < 17; ++i) {
        EXPECT_TRUE(IsCheck(e.rec.sent[i].bytes, 172)) << i;
    }
    for (size_t i = 1; i < e.rec.sent.size(); ++i) {
        EXPECT_EQ(Seq(e.rec.sent[i].bytes), Seq(e.rec.sent[i - 1].bytes) + 1);
    }
}

TEST(VidEcEncChn, SwitchingOffSendsWhatIsHeld)
{
    Encoder e(BaseParams(VIDEC_MODE_TND));
    ASSERT_EQ(e.Process(H264Len(1, 100, false, 300)), 0);
    ASSERT_EQ(e.Process(H264Len(2, 100, false, 300)), 0);
    EXPECT_TRUE(e.rec.sent.empty()) << "TND holds the frame";
    EcEncParams q = BaseParams(VIDEC_MODE_TND);
    q.udwOpenFlag = 0;
    // The held packets must leave before the switch takes effect, or they would be lost or
    // overtaken by packet 3.
    ASSERT_EQ(e.Control(ECENC_SET_EC_SWITCH, &q), 0);
    ASSERT_EQ(e.rec.sent.size(), 2u);
    EXPECT_EQ(Seq(e.rec.sent[1].bytes), 2);
    ASSERT_EQ(e.Process(H264Len(3, 100, true, 300)), 0);
    EXPECT_EQ(e.rec.sent.size(), 3u);
}

TEST(VidEcEncChn, LengthOutsideTheRangeIsGivenBack)
{
    Encoder e(BaseParams(VIDEC_MODE_TND));
    std::vector<uint8_t> tiny = H264Len(1, 1, true, 13);
    // Cut to 12 bytes, this is an RTP header without payload, one byte under the minimum.
    tiny.pop_back();
    EXPECT_EQ(e.Process(tiny), VIDEC_ENC_ERR_RTP_LEN);
    EXPECT_EQ(e.rec.returned, 1u);
    // The packet itself has 100 bytes; only the stated length, one above 2048, is out of range.
    EXPECT_EQ(e.fx->Process(e.handle, e.rec.Offer(H264Len(1, 1, true, 100)), 2049, 5), VIDEC_ENC_ERR_RTP_LEN);
    EXPECT_EQ(e.rec.returned, 2u);
    // A null packet has its own error code, and there is no buffer to give back.
    EXPECT_EQ(e.fx->Process(e.handle, nullptr, 100, 5), VIDEC_ENC_ERR_RTP_NULL);
}

} // namespace
