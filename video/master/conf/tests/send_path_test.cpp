// Encoded packets from VSPS through the real VLCM to the switch (direct while the ring is empty,
// else queued and drained in order by the 10 ms flush), received packets from the switch through
// the real VRMS to the real VSPR, and the loops between them; every buffer back at the end.
#include <cstring>
#include <thread>

#include "enc_record_golden.h"
#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "swhv_types.h"
#include "timer_seam.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"

namespace sendpath_test {
namespace {

using video_master_test::Lines;

constexpr uint32_t kChn = 96u;
constexpr uint16_t kSub96 = static_cast<uint16_t>(96u * 256u + 96u);

std::vector<uint16_t> Seqs(const std::vector<Got> &got)
{
    std::vector<uint16_t> out;
    for (const Got &g : got) {
        out.push_back(SeqOf(g.data));
    }
    return out;
}

std::vector<uint16_t> Range(uint16_t from, uint16_t n)
{
    std::vector<uint16_t> out;
    for (uint16_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint16_t>(from + i));
    }
    return out;
}

// A decoder port whose packets go to VSPR of this CPU.
void DecoderOnThisCpu(uint32_t decPort)
{
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(decPort);
    ASSERT_NE(p, nullptr);
    p->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    p->pstDecCpuIdArr.actualIndex = 1u;
}

void SendReceived(uint16_t msgId, uint32_t srcStm, const std::vector<uint8_t> &bytes, uint32_t claimedLen)
{
    void *b = TakeBuffer(JBXV_BUFFER_QSDE, bytes);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_SWHV, TASKIDX_VRMS, msgId, static_cast<uint16_t>(srcStm), reinterpret_cast<uintptr_t>(b), claimedLen,
         JBXV_BUFFER_QSDE);
}

// The main road: the real VSPS hands each packet on, VLCM sends it straight to the switch as
// 0x8000 with the channel and stream in the sub id, byte for byte with its trailer, in order.
TEST_F(SendPathTest, PacketsFromVspsReachTheSwitchInOrderByteForByte)
{
    ASSERT_EQ(JbxvSendLcStm(0u, kChn, 96u), 0u);
    std::vector<std::vector<uint8_t>> sent;
    for (uint16_t seq = 1; seq <= 40; ++seq) {
        const std::vector<uint8_t> bytes = WithTrailer(RtpPacket(seq, 200u + seq * 20u), 0u, 0u, 0xFFFFFFFFu, seq / 4u);
        void *b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(bytes.size()), JBXV_BUFFER_QSEE);
        sent.push_back(bytes);
    }
    const std::vector<Got> got = SwitchInbox().WaitCount(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].msg.usMsgID, 0x8000u);
        EXPECT_EQ(got[i].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VLCM));
        EXPECT_EQ(got[i].msg.usSubMsgID, kSub96);
        EXPECT_EQ(got[i].data, sent[i]) << i;
    }
    VlcmBarrier(); // its counters grow after each send
    EXPECT_EQ(JbxvCommAdpSeamSent(0u), 40u);
    EXPECT_EQ(JbxvCommAdpSeamCounters().ringFullDrops[0], 0u);
    EXPECT_EQ(JbxvCommAdpSeamCounters().overLength, 0u);
    EXPECT_TRUE(Lines().Contains("Send First stm package To SWHV!Channel:96!"));
    EXPECT_EQ(JbxvLcTrans(0u)->sendCnt, 40u);
}

// A packet the switch refused is never asked for again behind it (the media process numbers the
// stream's packets anew, so the device sees no gap): once the switch takes the encoder's packets
// again, the encoder is asked for a key frame, once for the whole run of refusals. A share's first
// and only key frame is refused so when it comes before the switch has registered the new channel.
TEST_F(SendPathTest, PacketsTheSwitchRefusedAskForAKeyFrameOnceItTakesThemAgain)
{
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(96u);
    ASSERT_NE(cfg, nullptr);
    const uint32_t cfgPort = cfg->ulEncPortNo;
    cfg->ulEncPortNo = 0u;
    JBXV_Enc_GetPortInfoPtr(0u)->ulStreamNo = 96u;
    ASSERT_EQ(JbxvSendLcStm(0u, kChn, 96u), 0u);
    SendEncPacket(0u, 1u, 100u);
    VlcmBarrier();
    JbxvCommAdpSeamClearLists();
    SendEncPacket(0u, 2u, 100u);
    SendEncPacket(0u, 3u, 100u);
    VlcmBarrier();
    EXPECT_TRUE(Lines().Contains("JbxvSendMsgtoSWH() ERROR! udwChnNo 96 is not registered!\r\n"));
    ReRegisterSwitch();
    SendEncPacket(0u, 4u, 100u);
    SendEncPacket(0u, 5u, 100u);
    VlcmBarrier();
    EXPECT_EQ(Seqs(SwitchInbox().WaitCount(3u)), (std::vector<uint16_t>{1u, 4u, 5u}));
    const auto fastUpdates = [](const std::vector<Got> &items) {
        std::vector<uint16_t> streams;
        for (const Got &g : items) {
            if (g.msg.usMsgID == 0x2022u) {  // VIDEO_FASTUPDATE
                streams.push_back(g.msg.usSubMsgID);
            }
        }
        return streams;
    };
    const std::vector<Got> asked =
        VctlInbox().WaitUntil([&](const std::vector<Got> &items) { return !fastUpdates(items).empty(); });
    EXPECT_EQ(fastUpdates(asked), (std::vector<uint16_t>{96u})) << "a key frame asked for once after the refusals";
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(0u)->IFrmReqTerminal, 1u);
    EXPECT_TRUE(Lines().Contains("the switch took encoder port 0's packets again after refusing 2: key frame asked "
                                 "for stream 96"));
    cfg->ulEncPortNo = cfgPort;
}

// With the switch out of buffers every packet queues, also the ones after the switch has
// buffers again (the ring is not empty): the flush drains them in order, none lost.
TEST_F(SendPathTest, StarvedSwitchQueuesAndTheFlushDrainsInOrder)
{
    ASSERT_EQ(JbxvSendLcStm(2u, 98u, 98u), 0u);
    SetSwitchBuffers(0u);
    for (uint16_t seq = 1; seq <= 30; ++seq) {
        SendEncPacket(2u, seq);
    }
    VlcmBarrier();
    EXPECT_EQ(JbxvCommAdpSeamRingCount(98u), 30u);
    EXPECT_TRUE(SwitchInbox().Items().empty());
    // Packets in a ring want the send tick: its timer is armed for the flush's retry.
    EXPECT_TRUE(JbxvConfSeamSendTickArmed());
    SetSwitchBuffers(10u);
    SendEncPacket(2u, 31u);
    VlcmBarrier();
    EXPECT_TRUE(SwitchInbox().Items().empty()) << "a packet overtook the ring";
    EXPECT_EQ(JbxvCommAdpSeamRingCount(98u), 31u);
    // Ten switch buffers, which the switch keeps for now: the flush stops at the first one
    // missing and leaves the rest queued.
    HoldSwitchBuffers(true);
    Flush();
    EXPECT_EQ(JbxvCommAdpSeamRingCount(98u), 21u);
    EXPECT_EQ(Seqs(SwitchInbox().WaitCount(10u)), Range(1u, 10u));
    HoldSwitchBuffers(false);
    SetSwitchBuffers(1000u);
    Flush();
    const std::vector<Got> got = SwitchInbox().WaitCount(31u);
    EXPECT_EQ(Seqs(got), Range(1u, 31u));
    EXPECT_EQ(JbxvCommAdpSeamRingCount(98u), 0u);
    // Every ring empty: the flush disarmed the tick, VLCM sleeps until the next packet.
    EXPECT_FALSE(JbxvConfSeamSendTickArmed());
    // Empty again: the next packet goes out directly, with no tick armed for it.
    SendEncPacket(2u, 32u);
    EXPECT_EQ(Seqs(SwitchInbox().WaitCount(32u)), Range(1u, 32u));
    EXPECT_FALSE(JbxvConfSeamSendTickArmed());
    EXPECT_EQ(JbxvCommAdpSeamCounters().ringFullDrops[2], 0u);
}

// The ring keeps 1600 packets; the 1601st is the one dropped (and counted), the first 1600
// leave in order.
TEST_F(SendPathTest, AFullRingDropsTheNewPacket)
{
    ASSERT_EQ(JbxvSendLcStm(1u, 97u, 97u), 0u);
    SetSwitchBuffers(0u);
    for (uint32_t seq = 1; seq <= 1601u; ++seq) {
        SendEncPacket(1u, static_cast<uint16_t>(seq), 100u);
        if (seq % 400u == 0u) {
            VlcmBarrier();
        }
    }
    VlcmBarrier();
    EXPECT_EQ(JbxvCommAdpSeamRingCount(97u), 1600u);
    EXPECT_EQ(JBXV_IsLocalReadyStmFull(97u), 1u);
    EXPECT_EQ(JbxvCommAdpSeamCounters().ringFullDrops[1], 1u);
    EXPECT_TRUE(Lines().Contains("JbxvSendMsgtoSWH() ERROR!!! m_aLocalReadyBuff[1] is full!!\r\n"));
    SetSwitchBuffers(100000u);
    Flush();
    const std::vector<Got> got = SwitchInbox().WaitCount(1600u);
    EXPECT_EQ(Seqs(got), Range(1u, 1600u));
}

// Outside a conference the next tick empties every ring; its buffers go back to heap 3.
TEST_F(SendPathTest, OutsideAConferenceTheTickClearsTheRings)
{
    ASSERT_EQ(JbxvSendLcStm(3u, 99u, 99u), 0u);
    SetSwitchBuffers(0u);
    for (uint16_t seq = 1; seq <= 5; ++seq) {
        SendEncPacket(3u, seq);
    }
    VlcmBarrier();
    EXPECT_EQ(JbxvCommAdpSeamCounters().ringsHoldData, 1u);
    SetInConf(false);
    SetSwitchBuffers(100u);
    Flush();
    EXPECT_EQ(JbxvCommAdpSeamRingCount(99u), 0u);
    EXPECT_EQ(JbxvCommAdpSeamCounters().ringsHoldData, 0u);
    EXPECT_TRUE(SwitchInbox().Items().empty());
}

// A conference end deletes the send timer and the next start makes it again: packets queued
// while the switch was starved still leave on the real timer's ticks in the second conference.
TEST_F(SendPathTest, TheSecondConferenceStillFlushesOnTheRealTimer)
{
    (void)JBXV_KillStmSend10MSTimer();
    EXPECT_EQ(JbxvConfSeamSendTimerId(), 0u);
    ASSERT_EQ(JBXV_Conf_Initial(), 0u);
    ASSERT_EQ(JbxvSendLcStm(4u, 100u, 100u), 0u);
    SetSwitchBuffers(0u);
    for (uint16_t seq = 1; seq <= 8; ++seq) {
        SendEncPacket(4u, seq);
    }
    VlcmBarrier();
    SetSwitchBuffers(100u);
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            vyra_timer::ManagerTickOnce();
            return SwitchInbox().Items().size() >= 8u;
        },
        30000));
    EXPECT_EQ(Seqs(SwitchInbox().Items()), Range(1u, 8u));
}

struct LocalCase {
    const char *name;
    uint32_t trailerPort; // the encoder port the packet names
    size_t rtpLen;        // 0: the trailer alone (16 bytes)
    uint32_t claimed;     // 0: the real length
    const char *line;
};

// Packets VLCM refuses: each goes back to heap 3 with its line, nothing reaches the switch.
TEST_F(SendPathTest, RefusedLocalPacketsGoBackToTheirHeap)
{
    const LocalCase cases[] = {
        {"trailer only", 0u, 0u, 0u, "ulLenOfSPSendData(16) is less than lenOfSPRTPInfo(16)!"},
        {"longer than heap 3", 0u, 100u, 2049u, "pstMsg->ulParam2's Len(2049) is out of range(2048)!"},
        {"port 12", 12u, 100u, 0u, "input error! ulEncPort(12)"},
        {"inactive port", 5u, 100u, 0u, "Stm State is wrong!"},
    };
    ASSERT_EQ(JbxvSendLcStm(0u, kChn, 96u), 0u);
    for (const LocalCase &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().Clear();
        const std::vector<uint8_t> bytes = WithTrailer(RtpPacket(7u, c.rtpLen), c.trailerPort, 0u, 0xFFFFFFFFu, 1u);
        void *b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VSPS, TASKIDX_VLCM, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b),
             c.claimed != 0u ? c.claimed : static_cast<uint32_t>(bytes.size()), JBXV_BUFFER_QSEE);
        VlcmBarrier();
        EXPECT_TRUE(Lines().Contains(c.line));
    }
    EXPECT_TRUE(SwitchInbox().Items().empty());
}

// Longer than a heap-3 buffer: refused on the direct path and in the flush, both counted.
TEST_F(SendPathTest, OverLengthPacketsAreRefusedOnBothPaths)
{
    const std::vector<uint8_t> bytes = RtpPacket(1u, 100u);
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
    ASSERT_NE(b, nullptr);
    const uint32_t before = JbxvCommAdpSeamCounters().overLength;
    EXPECT_NE(JbxvSendMsgtoSWH(0x2005u, kSub96, b, 2049u), 0u);
    EXPECT_EQ(JbxvCommAdpSeamCounters().overLength, before + 1u);
    EXPECT_TRUE(Lines().Contains("JbxvSendMsgtoSWH() ERROR! sdwLength = 2049 out of 2k!"));
    EXPECT_EQ(SwitchBuffersOut(), 0u);

    SetSwitchBuffers(0u);
    b = TakeBuffer(JBXV_BUFFER_QSEE, bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(JbxvSendMsgtoSWH(0x2005u, kSub96, b, 2049u), 0u); // queued
    SetSwitchBuffers(10u);
    Flush();
    EXPECT_TRUE(Lines().Contains("udwLength(2049) exceeds the limit or invail heapSize(2048)"));
    EXPECT_EQ(JbxvCommAdpSeamRingCount(kChn), 0u);
    EXPECT_EQ(JbxvCommAdpSeamSendFailed(0u), 1u);
}

// With the exchange flag set a packet of an auxiliary port leaves through the first ready main
// port (and a main port's through the first ready auxiliary one).
TEST_F(SendPathTest, TheExchangeFlagSwapsMainAndAuxiliaryPorts)
{
    JbxvEncPortInfo *aux = JBXV_Enc_GetPortInfoPtr(3u);
    JbxvEncPortInfo *main = JBXV_Enc_GetPortInfoPtr(1u);
    aux->ulStmType = 1u;
    aux->ready = 1u;
    main->ulStmType = 0u;
    main->ready = 1u;
    ASSERT_EQ(JbxvSendLcStm(1u, 97u, 97u), 0u);
    ASSERT_EQ(JbxvSendLcStm(3u, 99u, 99u), 0u);
    JbxvSetExchangeStmType(1u);
    SendEncPacket(3u, 10u);
    SendEncPacket(1u, 11u);
    const std::vector<Got> got = SwitchInbox().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usSubMsgID, static_cast<uint16_t>(97u * 256u + 97u));
    EXPECT_EQ(got[1].msg.usSubMsgID, static_cast<uint16_t>(99u * 256u + 99u));
    EXPECT_EQ(JBXV_ExchangeLcStmType(5u), 1u); // port 5 is type 6 (not main): first ready main
}

// A received packet reaches VSPR with the trailer {decoder port, 0, 0, its SSRC word}.
TEST_F(SendPathTest, ReceivedPacketsReachTheDecoderWithTheirTrailer)
{
    DecoderOnThisCpu(4u);
    ASSERT_EQ(JbxvSendRmStm(6u, 6u, 4u), 0u);
    const std::vector<uint8_t> rtp = RtpPacket(500u, 900u, 0xA1B2C3D4u);
    SendReceived(0x203eu, 6u, rtp, static_cast<uint32_t>(rtp.size()));
    SendReceived(0x203fu, 6u, RtpPacket(501u, 300u), 300u);
    const std::vector<Got> got = DecodeInbox().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x6014u);
    EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VRMS));
    uint32_t ssrcWord = 0u;
    std::memcpy(&ssrcWord, rtp.data() + 8, 4);
    EXPECT_EQ(got[0].data, WithTrailer(rtp, 4u, 0u, 0u, ssrcWord));
    EXPECT_EQ(got[1].data.size(), 316u);
    VrmsBarrier();
    EXPECT_TRUE(Lines().Contains("Rcv First stm package From SWHV!Channel:6!"));
    EXPECT_EQ(JbxvRmTrans(6u)->rcvCnt, 2u);
    EXPECT_EQ(JbxvRmTrans(6u)->sendCnt, 2u);
}

struct RecvCase {
    const char *name;
    uint32_t srcStm;
    uint32_t length;   // the length the switch claims
    bool delivered;
    const char *line;  // null: none expected
};

// Lengths and sources from the network: only a whole RTP header with room for the trailer is
// passed on; everything else goes back to heap 2 with its line.
TEST_F(SendPathTest, ReceivedPacketsOfHostileLengthsAndSources)
{
    const RecvCase cases[] = {
        {"empty", 6u, 0u, false, "Get rtp packet's Length(0) is out of range(2048)!"},
        {"11 bytes", 6u, 11u, false, "Get rtp packet's Length(11) is out of range(2048)!"},
        {"12 bytes", 6u, 12u, true, nullptr},
        {"2032 bytes", 6u, 2032u, true, nullptr},
        {"2033 bytes", 6u, 2033u, false, "Get rtp packet's Length(2033) is out of range(2048)!"},
        {"2048 bytes", 6u, 2048u, false, "Get rtp packet's Length(2048) is out of range(2048)!"},
        {"2049 bytes", 6u, 2049u, false, "Get rtp packet's Length(2049) is out of range(2048)!"},
        {"unknown source", 7u, 100u, false, "Err ulStreamNo=7 ulRmTransInfoIdx=28"},
        {"source 255", 255u, 100u, false, "ulSrcStmNo(255) out of range!"},
    };
    DecoderOnThisCpu(4u);
    ASSERT_EQ(JbxvSendRmStm(6u, 6u, 4u), 0u);
    size_t delivered = 0u;
    for (const RecvCase &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().Clear();
        SendReceived(0x203eu, c.srcStm, RtpPacket(9u, 12u), c.length);
        VrmsBarrier();
        if (c.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(c.line));
        }
        if (c.delivered) {
            ++delivered;
            const std::vector<Got> got = DecodeInbox().WaitCount(delivered);
            ASSERT_EQ(got.size(), delivered);
            EXPECT_EQ(got.back().data.size(), c.length + 16u);
        }
    }
    EXPECT_EQ(DecodeInbox().Items().size(), delivered);
}

// A local loop copies each packet to VRMS, which gives it to the decoder port; the loop-only
// flag keeps the packet from the switch. A loop stopped meanwhile refuses the late copy.
TEST_F(SendPathTest, LocalLoopDeliversToTheDecoderPort)
{
    DecoderOnThisCpu(5u);
    ASSERT_EQ(JbxvSendLcStm(0u, kChn, 96u), 0u);
    ASSERT_EQ(JbxvLoopLcStm(0u, 2000u, 5u, 0u), 0u);
    SendEncPacket(0u, 1u, 400u);
    ASSERT_EQ(SwitchInbox().WaitCount(1u).size(), 1u);
    std::vector<Got> got = DecodeInbox().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, WithTrailer(RtpPacket(1u, 400u), 5u, 0u, 0u, 0u));
    VlcmBarrier();
    VrmsBarrier();
    EXPECT_EQ(JbxvLcTrans(0u)->loopSendCnt, 1u);
    EXPECT_EQ(JbxvLcTrans(0u)->loopDeliverCnt, 1u);

    ASSERT_EQ(JbxvLoopLcStm(0u, 2000u, 5u, 1u), 0u);
    SendEncPacket(0u, 2u, 400u);
    EXPECT_EQ(DecodeInbox().WaitCount(2u).size(), 2u);
    VlcmBarrier();
    EXPECT_EQ(SwitchInbox().Items().size(), 1u);

    ASSERT_EQ(JbxvStopLoopLcStm(0u), 0u);
    void *late = TakeBuffer(JBXV_BUFFER_QSDE, RtpPacket(3u, 400u));
    Send(TASKIDX_VLCM, TASKIDX_VRMS, 0x203du, 0u, reinterpret_cast<uintptr_t>(late), 400u, JBXV_BUFFER_QSDE);
    VrmsBarrier();
    EXPECT_TRUE(Lines().Contains("Local Loop error, not enable !"));
    EXPECT_EQ(DecodeInbox().Items().size(), 2u);
}

// A remote record that only loops copies the packet to the switch (trailer {-1, -1, -1, 0}) and
// gives its own buffer back; a local port sending to the same destination is not sent then.
TEST_F(SendPathTest, RemoteLoopGoesBackToTheSwitch)
{
    ASSERT_EQ(JbxvLoopRmStm(2u, 2u, 101u, 101u), 0u);
    const std::vector<uint8_t> rtp = RtpPacket(77u, 600u);
    SendReceived(0x203eu, 2u, rtp, 600u);
    std::vector<Got> got = SwitchInbox().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usSubMsgID, static_cast<uint16_t>(101u * 256u + 101u));
    EXPECT_EQ(got[0].data, WithTrailer(rtp, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u));
    VrmsBarrier();
    EXPECT_EQ(JbxvRmTrans(2u)->loopSendCnt, 1u);
    EXPECT_TRUE(DecodeInbox().Items().empty());

    ASSERT_EQ(JbxvSendLcStm(5u, 101u, 101u), 0u);
    SendEncPacket(5u, 1u);
    VlcmBarrier();
    EXPECT_EQ(SwitchInbox().Items().size(), 1u);
}

// Main control starts and stops sends and loops while VLCM takes a flood of packets: every
// packet is disposed of once (the pools balance) and the tables end consistent.
TEST_F(SendPathTest, FloodWhileSendsAndLoopsChange)
{
    DecoderOnThisCpu(3u);
    std::atomic<bool> stop{false};
    std::thread vctl([&] {
        uint32_t i = 0u;
        while (!stop.load()) {
            (void)JbxvSendLcStm(0u, kChn, 96u);
            (void)JbxvLoopLcStm(0u, 1u, 3u, i & 1u);
            if ((i & 3u) == 0u) {
                (void)JbxvStopSendLcStm(0u);
            }
            (void)JbxvStopLoopLcStm(0u);
            ++i;
            std::this_thread::yield();
        }
    });
    for (uint16_t seq = 0; seq < 600u; ++seq) {
        SendEncPacket(0u, seq, 300u);
        if (seq % 100u == 99u) {
            VlcmBarrier();
        }
    }
    VlcmBarrier();
    stop.store(true);
    vctl.join();
    VrmsBarrier();
    EXPECT_EQ(JbxvLcTrans(0u)->rcvCnt, 600u);
}

// Main control's create reaches the codec task through the real VSPC with the configuration
// unchanged (the frame rate kept, the protocol H.264), VSPC holding the port's send channel; the
// delete takes the channel away and passes the 108-byte record on as it came.
TEST_F(SendPathTest, EncoderRecordsPassTheRealVspcByteForByte)
{
    const uint16_t mtu = JBXV_GetMTU();
    const uint32_t rtpMode = JBXV_GetRtpMode();
    const uint32_t slices = JBXV_GetMultiSliceMode();
    (void)JBXV_SetMTU(1500u);
    (void)JBXV_SetRtpMode(2u);
    (void)JBXV_SetMultiSliceMode(0u);
    for (const enc_golden::Case &c : enc_golden::Cases()) {
        SCOPED_TRACE(c.name);
        const uint32_t port = c.port.stm - VIDEO_LOC_STREAM_FIRST;
        CodecInbox().Clear();
        enc_golden::Prepare(c.port);
        ASSERT_EQ(JBXV_MC_EncStart(c.port.stm, 0u), 0u);
        std::vector<Got> got = CodecInbox().WaitCount(1u);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6000u);
        EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
        EXPECT_EQ(got[0].msg.usSubMsgID, port);
        enc_golden::ExpectRecord(got[0].data, 328u, enc_golden::WordsOf(c));
        // VSPC fills the channel in on after it sent the record on: read under its semaphore, once
        // the creation is through.
        StmProcSendChn copy{};
        bool found = false;
        JBXVStmProcAdaptSmP(&g_stmProcEncStmSem);
        if (const StmProcSendChn *chn = JBXVStmProcGetOneSendChnMgnt(port)) {
            copy = *chn;
            found = true;
        }
        JBXVStmProcAdaptSmV(&g_stmProcEncStmSem);
        ASSERT_TRUE(found);
        const StmProcSendChn *chn = &copy;
        EXPECT_EQ(chn->stChnPublic.udwChnCdcNo, port);
        EXPECT_EQ(chn->EncRealFrmRate, 30u);
        EXPECT_EQ(chn->EncRealBitRate, c.port.br);
        // Deleted with the inner flag: the record goes on as it came, the channel is gone.
        EXPECT_EQ(JBXV_MC_DeleteEnc(c.port.stm, 1u), 0u);
        got = CodecInbox().WaitCount(2u);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].msg.usMsgID, 0x6002u);
        EXPECT_EQ(got[1].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
        EXPECT_EQ(got[1].data, enc_golden::DeleteRecord(port, 1u));
        EXPECT_TRUE(vyra::test::WaitFor([&] { return !VspcHasSendChn(port); }, 30000));
        EXPECT_EQ(JBXV_Enc_IsReady(port), 0u);
        // Main control closed the remote send route in the switch; the inner deletion keeps the
        // local one.
        EXPECT_EQ(SwitchRouteDeletes(c.port.stm, 1u), std::vector<uintptr_t>{1u | (1u << 8)});
        SwitchInbox().Clear();
    }
    (void)JBXV_SetMTU(mtu);
    (void)JBXV_SetRtpMode(rtpMode);
    (void)JBXV_SetMultiSliceMode(slices);
}

}  // namespace
}  // namespace sendpath_test
