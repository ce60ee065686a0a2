// I-frames and the FEC capability of encoder streams, and the encoder reports: the merge window
// through the main control's clock seam (also across the wrap of the 32-bit counter), the
// commands at the stream processing's test task, and the report's words in the records.
#include <cstring>

#include "enc_side_fixture.h"
#include "master_test_support.h"
#include "swhv_types.h"
#include "vyra_video_buffer.h"

namespace enc_side_test {
namespace {

// Time in milliseconds that the main control reads once Now is installed through the clock seam.
// The test sets it before a request, so windows of over a second, and the wrap of the counter, are
// tried without waiting.
uint32_t g_now = 0u;
uint32_t Now()
{
    return g_now;
}

// Runs step lists against port 2. A request is sent when the last sent one lies far enough back;
// otherwise it is only marked pending, and a later call sends it even with flag 0.
TEST_F(EncSideTest, IFrameRequestsMergeWithinTheWindowOfTheLastSent)
{
    struct Step {
        uint32_t at;
        uint32_t flag;
        bool sent;
        uint32_t pendingAfter;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    // The edge of the window lies at 1500 ms: with a send at 200000, the request at 201499 is held
    // and the one at 201500 goes out. Had the merged request at 201000 moved the window, 201500
    // would be only 500 ms into it. Across the wrap the unsigned difference counts: 0x00000100 -
    // 0xFFFFFF00 is 512, held, and 0x000005E0 - 0xFFFFFF00 is 1760, sent.
    const Case cases[] = {
        {"two within 1000 ms, the third after 1600 ms",
         {{100000u, 1u, true, 0u}, {100999u, 1u, false, 1u}, {101600u, 0u, true, 0u}, {104000u, 0u, false, 0u}}},
        {"a merged request does not move the window",
         {{200000u, 1u, true, 0u}, {201000u, 1u, false, 1u}, {201499u, 1u, false, 1u}, {201500u, 1u, true, 0u}}},
        {"nothing pending, flag 0", {{300000u, 0u, false, 0u}}},
        {"across the wrap of the counter",
         {{0xFFFFFF00u, 1u, true, 0u}, {0x00000100u, 1u, false, 1u}, {0x000005E0u, 0u, true, 0u}}},
    };
    JbxvMcSeamSetClock(Now);
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(2u);
    // The command goes to the CPU that runs the encoder, so the port has to name the local one for
    // the test task to receive it.
    port->EncCpuId = JBXV_GetLocalCpuId();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share port 2 but start at unrelated times. A lastSent or pending mark left
        // from the case before would decide the first step of the next.
        McSeamResetIFrmWindows();
        // The port's counter runs on from case to case, so only its growth is compared. Merged
        // requests must not count; just the commands really sent do.
        const uint32_t realBefore = port->IFrmRealEncoded;
        uint32_t sentCount = 0u;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.at);
            g_now = s.at;
            // Received leaves messages in the inbox, so it is emptied for each step and the size
            // below speaks of this request alone.
            Clear(TASKIDX_VSPC);
            EXPECT_EQ(JBXV_McEncUpdateIFrm(2u, 77u, s.flag), 0u);
            const std::vector<Got> got = Received(TASKIDX_VSPC);
            ASSERT_EQ(got.size(), s.sent ? 1u : 0u);
            if (s.sent) {
                ++sentCount;
                EXPECT_EQ(got[0].msg.usMsgID, 0x6007u);
                // The command is 27 words long: word 0 carries the port and word 7 the second
                // argument of the call, here 77.
                ASSERT_EQ(got[0].data.size(), 108u);
                EXPECT_EQ(Word(got[0], 0u), 2u);
                EXPECT_EQ(Word(got[0], 7u), 77u);
                EXPECT_EQ(McSeamIFrmWindow(2u).lastSent, s.at);
            }
            EXPECT_EQ(McSeamIFrmWindow(2u).pending, s.pendingAfter);
        }
        EXPECT_EQ(port->IFrmRealEncoded - realBefore, sentCount);
    }
    // Ports run from 0 to 11, so 12 is the first number refused.
    EXPECT_EQ(JBXV_McEncUpdateIFrm(12u, 1u, 1u), 1u);
}

// Stream 100 belongs to port 4, its number less 96. Flag 0 with nothing pending is a success that
// sends nothing; a forced call and a pending mark each send one command.
TEST_F(EncSideTest, StreamIFrameOnlyWhenForcedOrPending)
{
    JbxvStmEncInfo *e = Stream(100u);
    ReadyPort(100u);
    const uint32_t before = JBXV_Enc_GetPortInfoPtr(4u)->IFrmReqCallCtrl;
    EXPECT_EQ(JBXV_DealSetIFrame(100u, 0u), 0u);
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
    EXPECT_EQ(JBXV_DealSetIFrame(100u, 1u), 0u);
    // Sets the mark on the stream by hand, so the next call has a reason to send although its flag
    // is 0.
    e->bIFrmPending = 1u;
    EXPECT_EQ(JBXV_DealSetIFrame(100u, 0u), 0u);
    const std::vector<Got> got = Received(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 2u);
    for (const Got &g : got) {
        EXPECT_EQ(g.msg.usMsgID, 0x6007u);
        EXPECT_EQ(Word(g, 0u), 4u);
    }
    EXPECT_NE(JBXV_Enc_GetPortInfoPtr(4u)->IFrmReqCallCtrl, before);
    // Refusals: not an encoder stream, not enabled, no encoder CPU.
    EXPECT_EQ(JBXV_DealSetIFrame(95u, 1u), 1u);
    e->udwEncCpuId = 0xFFFFFFFFu;
    EXPECT_EQ(JBXV_DealSetIFrame(100u, 1u), 1u);
    JBXV_Stm_SetEnableIcon(100u, 0u);
    EXPECT_EQ(JBXV_DealSetIFrame(100u, 1u), 1u);
    // The inbox was never cleared, so the count is still the two commands from above: none of the
    // three refused calls added one.
    EXPECT_TRUE(Received(TASKIDX_VSPC).size() == 2u);
}

// The same call is made twice on stream 101, port 5: first before the port is ready, when the
// value is only stored and marked pending, then after ReadyPort, when it is sent and the mark is
// cleared.
TEST_F(EncSideTest, TndCapabilityWaitsForThePortThenGoesToBothChannelsAndTheStreamProcessing)
{
    JbxvStmEncInfo *e = Stream(101u);
    // Port not ready: kept for the encoder's creation, nothing sent.
    EXPECT_EQ(JBXV_McSetEncTNDCap(101u, 13u), 0u);
    EXPECT_EQ(e->stEncParams.AntiPktLoss, 13u);
    EXPECT_EQ(e->bTndPending, 1u);
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
    // Ready: 13 is capability 5, remote channel first, then the local one, then VSPC (word 9).
    JbxvEncPortInfo *port = ReadyPort(101u);
    EXPECT_EQ(JBXV_McSetEncTNDCap(101u, 13u), 0u);
    EXPECT_EQ(e->bTndPending, 0u);
    EXPECT_EQ(e->udwSecCap, 5u);
    EXPECT_EQ(port->FecCap, 5u);
    const std::vector<Got> sw = Received(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 2u);
    const uint32_t sides[2] = {1u, 0u};
    for (size_t i = 0; i < 2u; ++i) {
        EXPECT_EQ(sw[i].msg.usMsgID, SWITCH_MSG_MODIFY_ENC_SEC_CAP);
        EXPECT_EQ(sw[i].msg.usSubMsgID, 101u);
        // The parameter packs the side into the low byte, 0 into the next one and the capability
        // from bit 16 up: 0x00050001 for the remote channel, then 0x00050000 for the local one.
        EXPECT_EQ(sw[i].msg.ulParam1, sides[i] | (0u << 8) | (5u << 16));
    }
    const std::vector<Got> sp = Received(TASKIDX_VSPC);
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0].msg.usMsgID, 0x6015u);
    EXPECT_EQ(Word(sp[0], 0u), 5u);
    EXPECT_EQ(Word(sp[0], 9u), 5u);
    // The message: a stream outside the encoders is refused, a failure inside is only logged.
    EXPECT_EQ(JBXV_McSetEncTNDCap(100u, 13u), 0x70000753u);
    JBXV_S_MESSAGE bad{TASKIDX_VCTL, 0x203bu, 90u, 13u, 0u};
    EXPECT_EQ(JBXV_McDealSetEncTNDCap(&bad), 0x70000752u);
    JBXV_S_MESSAGE off{TASKIDX_VCTL, 0x203bu, 100u, 13u, 0u};
    EXPECT_EQ(JBXV_McDealSetEncTNDCap(&off), 0u);
}

// A report posted as the codec task posts it: its words in a type-1 buffer.
JBXV_S_MESSAGE Report(uint16_t id, const std::vector<uint32_t> &words)
{
    const auto len = static_cast<uint32_t>(words.size() * 4u);
    // The buffer passes to the handler that gets the message, which has to give it back on its
    // refusal paths as well. The caller of Report must not return it a second time.
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__);
    EXPECT_NE(buf, nullptr);
    std::memcpy(buf, words.data(), len);
    return JBXV_S_MESSAGE{TASKIDX_VCODEC, id, 0u, reinterpret_cast<uintptr_t>(buf), len};
}

TEST_F(EncSideTest, StateReportWordsLandInTheRecords)
{
    struct Case {
        uint32_t fr, w, h;
        uint32_t wantFr, wantW, wantH;
    };
    // A frame rate above 255 is stored as 255. Coded heights that are multiples of 16 are turned
    // back into the picture height: 540 lines need 34 rows of 16, which is 544, and likewise 192
    // becomes 180 and 368 becomes 360. 736 is stored as reported.
    const Case cases[] = {
        {30u, 1280u, 736u, 30u, 1280u, 736u},
        {300u, 960u, 544u, 255u, 960u, 540u},
        {25u, 320u, 192u, 25u, 320u, 180u},
        {60u, 640u, 368u, 60u, 640u, 360u},
    };
    JbxvStmEncInfo *e = Stream(100u);
    JbxvEncPortInfo *port = ReadyPort(100u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.h);
        std::vector<uint32_t> w(32u, 0u);
        w[0] = 4u;
        w[6] = 1500u;
        w[7] = c.fr;
        w[8] = 2000000u;
        w[9] = c.w;
        w[10] = c.h;
        w[11] = 1234u;
        w[14] = 3u;
        w[15] = 4u;
        w[17] = 2500u;
        w[18] = 1000u;
        w[19] = 1200u;
        w[20] = 40u;
        w[21] = 10u;
        w[22] = 20u;
        w[23] = 30u;
        // The byte counters arrive as two words with the low one first: 0x89ABCDEF and 0x1 make
        // 0x189ABCDEF, and words 26 and 27 make 0x200000010 in the same way.
        w[24] = 0x89ABCDEFu;
        w[25] = 0x1u;
        w[26] = 0x10u;
        w[27] = 0x2u;
        w[28] = 7u;
        w[29] = 9u;
        w[30] = 2u;
        JBXV_S_MESSAGE msg = Report(0x2015u, w);
        JBXV_McDealEncReportStateMsg(&msg);
        EXPECT_EQ(port->realFrameRate, c.wantFr);
        EXPECT_EQ(port->realBitRate, 2000000u);
        EXPECT_EQ(port->realColorGamut, 2u);
        EXPECT_EQ(e->stStatistics.RealFR, c.wantFr);
        EXPECT_EQ(e->stStatistics.RealWidth, c.wantW);
        EXPECT_EQ(e->stStatistics.RealHeight, c.wantH);
        EXPECT_EQ(e->stChr.height, c.wantH);
        EXPECT_EQ(e->stChr.EncCurBitRate, 1500u);
        EXPECT_EQ(e->stChr.KeyRedRate, 7u);
        EXPECT_EQ(e->stChr.NoRefRedRate, 7u);
        EXPECT_EQ(e->stChr.MaxBitRate, 2500u);
        EXPECT_EQ(e->stChr.MinBitRate, 1000u);
        EXPECT_EQ(e->stChr.SendFirReq, 3u);
        EXPECT_EQ(e->stChr.SndFirFrmCnt, 4u);
        EXPECT_EQ(e->stChr.CurrentDelay, 30u);
        EXPECT_EQ(e->stChr.EncFrmCnts, 1234u);
        EXPECT_EQ(e->stChr.SendFrmCnts, 1200u);
        EXPECT_EQ(e->stChr.ChannelEncodeOverTimeCnt, 9u);
        EXPECT_EQ(e->stChr.EncBytesOut, 0x189ABCDEFull);
        EXPECT_EQ(e->stChr.RedBytesOut, 0x200000010ull);
    }
    // A port that is not ready, a port out of range and a short buffer change nothing; each
    // buffer goes back (checked at the end of the test).
    const std::vector<std::vector<uint32_t>> refused = {
        std::vector<uint32_t>(32u, 0u), std::vector<uint32_t>(32u, 12u), std::vector<uint32_t>(8u, 4u)};
    // Makes the first refused report fail on readiness alone: its port number is put right below,
    // and its rate of 11 would show up in the port if it were taken.
    JBXV_Enc_SetReady(4u, 0u);
    for (const auto &w : refused) {
        std::vector<uint32_t> words = w;
        if (words.size() == 32u && words[0] == 0u) {
            words[0] = 4u;
            words[7] = 11u;
        }
        JBXV_S_MESSAGE msg = Report(0x2015u, words);
        JBXV_McDealEncReportStateMsg(&msg);
    }
    // 60 is the rate of the last accepted case, so none of the refused reports wrote to the port.
    EXPECT_EQ(port->realFrameRate, 60u);
}

TEST_F(EncSideTest, AirReportAndAcknowledgementsGiveTheirBuffersBack)
{
    JbxvStmEncInfo *e = Stream(102u);
    JbxvEncPortInfo *port = ReadyPort(102u);
    // In this report the bit-rate limits and the current bit rate come from the port, not from the
    // message, so they get values here that no word of the buffer holds.
    port->MaxBitRate = 900u;
    port->MinBitRate = 100u;
    port->targetFmt.bitRate = 500u;
    std::vector<uint32_t> w(16u, 0u);
    w[0] = 6u;
    w[1] = 1920u;
    w[2] = 1080u;
    w[5] = 77u;
    w[9] = 15u;
    w[10] = 5u;
    w[11] = 1u;
    w[14] = 8u;
    JBXV_S_MESSAGE air = Report(0x201au, w);
    JBXV_McDealAirEncReportStateMsg(&air);
    EXPECT_EQ(e->stChr.width, 1920u);
    EXPECT_EQ(e->stChr.MaxBitRate, 900u);
    EXPECT_EQ(e->stChr.EncCurBitRate, 500u);
    EXPECT_EQ(e->stChr.CurrentDelay, 15u);
    EXPECT_EQ(e->stChr.EncBytesOut, 0x100000005ull);
    EXPECT_EQ(e->stChr.EncFrmCnts, 77u);
    EXPECT_EQ(e->stChr.RefRedRate, 8u);
    // Both acknowledgements have the port in word 0 and the result in word 19; a result other than
    // 0 is logged as a failure with both numbers.
    std::vector<uint32_t> ack(20u, 0u);
    ack[0] = 6u;
    ack[19] = 3u;
    JBXV_S_MESSAGE cre = Report(0x2009u, ack);
    JBXV_McDealEncCreateResultMsg(&cre);
    JBXV_S_MESSAGE del = Report(0x200au, ack);
    JBXV_McDealEncDeleteResultMsg(&del);
    EXPECT_TRUE(video_master_test::Lines().Contains("Failed to Create EncPort[6]!ulResult[3]"));
    EXPECT_TRUE(video_master_test::Lines().Contains("Failed to Delete EncPort[6]!ulResult[3]"));
    std::vector<uint32_t> upd = {6u, 0u, 24u, 640000u};
    JBXV_S_MESSAGE up = Report(0x2014u, upd);
    JBXV_McDealEncUpdateParamsMsg(&up);
    EXPECT_EQ(port->realFrameRate, 24u);
    EXPECT_EQ(port->realBitRate, 640000u);
    // Port 20 does not exist, so the report is refused with a log line, and its buffer still has
    // to be returned.
    std::vector<uint32_t> overload = {20u, 1u};
    JBXV_S_MESSAGE ov = Report(0x2011u, overload);
    JBXV_McDealEncOverloadStautsReportMsg(&ov);
    EXPECT_TRUE(video_master_test::Lines().Contains("JBXV_McDealEncOverloadStautsReport faild"));
}

}  // namespace
}  // namespace enc_side_test
