// The receive task's packet entry on the real VSPR: packets with their trailers sent as VRMS
// sends them, a receive channel set up as its creation leaves it, and a recording stand-in for
// the channel's depacketiser. The discard rules as one table over freeze, frame mode and where
// the loss is; the I-frame requests and reports through the clock seam; the entry's checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_secctrl_dec.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "sec6_objects.h"
#include "stmproc_fixture.h"
#include "vyra_video_videc.h"
#include "vyra_video_device_info.h"
#include "vyra_test_wait.h"
#include "vyra_test_bytes.h"

namespace stmproc_recv_test {
namespace {

using stmproc_test::InboxOf;
using stmproc_test::Send;
using stmproc_test::TakeBuffer;
using stmproc_test::VsprBarrier;
using video_master_test::Lines;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDecNo = 9u;

// The depacketiser's stand-in: the sequence of every packet it is handed (-1: drop the frame),
// each packet given back as the depacketiser would.
std::mutex g_lock;
std::vector<int> g_seen;
int32_t RecordingProcess(void *, uint8_t *data, int32_t len, uint32_t, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (data == nullptr) {
        g_seen.push_back(-1);
        return 0;
    }
    g_seen.push_back((data[2] << 8) | data[3]);
    (void)JBXVStmProcAdaptRtnBuf(data, static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    return 0;
}
const Rfc3984IntfcFxns kFxns = [] {
    Rfc3984IntfcFxns f{};
    f.Rfc3984Process = RecordingProcess;
    return f;
}();
Rfc3984Handle g_handle{};

std::vector<int> Seen()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_seen;
}

std::atomic<uint32_t> g_now{100000u};
uint32_t Clock()
{
    return g_now.load();
}

Bytes Rtp(uint16_t seq, const Bytes &payload)
{
    Bytes p = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 1, 0, 0, 0, 7};
    vyra::test::Append(p, payload);
    return p;
}

// A packet and its trailer in a receive buffer, sent to VSPR as VRMS sends it.
void SendPacket(const Bytes &packet, uint32_t decNo = kDecNo)
{
    Bytes b = packet;
    const uint32_t trailer[4] = {decNo, 0u, 0xFFFFFFFFu, 0u};
    const auto *t = reinterpret_cast<const uint8_t *>(trailer);
    b.insert(b.end(), t, t + sizeof trailer);
    void *buf = TakeBuffer(JBXV_BUFFER_QSDE, b);
    ASSERT_NE(buf, nullptr);
    Send(TASKIDX_VRMS, TASKIDX_VSPR, 0x6014u, 0u, reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(b.size()),
         JBXV_BUFFER_QSDE);
}

// The units of the test stream. A P slice's first_mb_in_slice is 0 or 40.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0x95, 0xA0};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33};
const Bytes kFuStart = {0x7C, 0x85, 0x88, 0x84, 0x00};
const Bytes kFuMiddle = {0x7C, 0x05, 0x11, 0x22, 0x33};
const Bytes kFuEnd = {0x7C, 0x45, 0x44, 0x55, 0x66};
const Bytes kPMb0 = {0x41, 0x9A, 0x02, 0x03, 0x04};
const Bytes kPMb40 = {0x41, 0x05, 0x20, 0x03, 0x04};

// Sequence 1..14: SPS, PPS, an IDR in three FU-A fragments, two P frames of two slices, then
// SPS, PPS, IDR and one more P frame.
const Bytes *const kStream[] = {&kSps, &kPps, &kFuStart, &kFuMiddle, &kFuEnd, &kPMb0, &kPMb40,
                                &kPMb0, &kPMb40, &kSps, &kPps, &kIdr, &kPMb0, &kPMb40};

class StmProcRecvTest : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_seen.clear();
        }
        g_now.store(100000u);
        JbxvStmProcSeamSetClock(Clock);
        saveMode_ = g_ulJbxvDecodeFrameMode;
        JBXV_SetCodecRecvFullIFrameFlag(kDecNo, 1u);
    }
    void TearDown() override
    {
        VsprBarrier();
        Close();
        __atomic_store_n(&g_ulJbxvDecodeFrameMode, saveMode_, __ATOMIC_RELAXED);
        JBXV_SetCodecRecvFullIFrameFlag(kDecNo, 0u);
        StmProcTest::TearDown();
    }
    // A receive channel of decoder 9 as its creation leaves it.
    StmProcRecvChn *Open(uint32_t outputMode, uint32_t proto = 2u)
    {
        Close();
        ::stmproc_test::ChnLock lock(&g_stmProcStmSem);
        int32_t idx = -1;
        StmProcRecvChn *c = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) {
            return nullptr;
        }
        c->stChnPublic.udwChnIsActive = 1u;
        c->stChnPublic.udwChnIsOk = 1u;
        c->stChnPublic.udwChnCdcNo = kDecNo;
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(c->stDecConfig);
        cfg->udwDecNo = kDecNo;
        cfg->udwDecProto = proto;
        cfg->OutputMode = outputMode;
        g_handle.pFxns = &kFxns;
        c->pRfc3984Handle = &g_handle;
        chn_ = c;
        return c;
    }
    void Close()
    {
        if (chn_ != nullptr) {
            chn_->pRfc3984Handle = nullptr;
            ::stmproc_test::ReleaseRecvChn(kDecNo);
            chn_ = nullptr;
        }
    }
    // The messages VCTL received of an id.
    static size_t AtVctl(uint16_t id)
    {
        size_t n = 0;
        for (const auto &g : InboxOf(TASKIDX_VCTL).Items()) {
            if (g.msg.usMsgID == id) {
                EXPECT_EQ(g.msg.ulParam1, kDecNo);
                ++n;
            }
        }
        return n;
    }
    StmProcRecvChn *chn_ = nullptr;
    uint32_t saveMode_ = 1u;
};

// {freezing, not} x {frame mode 0, 1, 2} x {a P slice lost, an SPS lost, an FU-A middle of the
// IDR lost}: the packets the depacketiser gets, the discard count, one request and one report.
TEST_F(StmProcRecvTest, DiscardTable)
{
    struct Row {
        bool freeze;
        uint32_t mode;
        uint16_t lost;
        std::set<int> accepted;
        uint32_t discards;
    };
    const std::set<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    auto without = [&](std::initializer_list<int> gone) {
        std::set<int> s = all;
        for (int g : gone) {
            s.erase(g);
        }
        return s;
    };
    const Row rows[] = {
        // A lost P slice (6): the next slice (first_mb 40) and those after it until one passes.
        {true, 0, 6, without({6, 7, 8, 9}), 3},
        {true, 1, 6, without({6, 7, 8, 9}), 3},
        {true, 2, 6, without({6, 7, 8, 9}), 3},
        {false, 0, 6, without({6, 7}), 1},
        {false, 1, 6, without({6}), 0},
        {false, 2, 6, without({6}), 0},
        // A lost SPS (10): PPS and IDR by the hard rule, the P slices by the P-frame rule.
        {true, 0, 10, without({10, 11, 12, 13, 14}), 4},
        {true, 1, 10, without({10, 11, 12, 13, 14}), 4},
        {true, 2, 10, without({10, 11, 12, 13, 14}), 4},
        {false, 0, 10, without({10, 11, 12}), 2},
        {false, 1, 10, without({10, 11, 12}), 2},
        {false, 2, 10, without({10}), 0},
        // A lost FU-A middle (4): its end fragment by the hard rule.
        {true, 0, 4, without({4, 5, 6, 7, 8, 9}), 5},
        {true, 1, 4, without({4, 5, 6, 7, 8, 9}), 5},
        {true, 2, 4, without({4, 5, 6, 7, 8, 9}), 5},
        {false, 0, 4, without({4, 5}), 1},
        {false, 1, 4, without({4, 5}), 1},
        {false, 2, 4, without({4}), 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.freeze ? "freeze" : "no freeze") + " mode " + std::to_string(r.mode) + " lost " +
                     std::to_string(r.lost));
        InboxOf(TASKIDX_VCTL).Clear();
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_seen.clear();
        }
        __atomic_store_n(&g_ulJbxvDecodeFrameMode, r.mode, __ATOMIC_RELAXED);
        StmProcRecvChn *c = Open(r.freeze ? 1u : 2u);
        ASSERT_NE(c, nullptr);
        for (uint16_t seq = 1; seq <= 14u; ++seq) {
            if (seq != r.lost) {
                SendPacket(Rtp(seq, *kStream[seq - 1u]));
            }
        }
        VsprBarrier();
        std::set<int> got;
        size_t drops = 0;
        for (int s : Seen()) {
            if (s < 0) {
                ++drops;
            } else {
                got.insert(s);
            }
        }
        EXPECT_EQ(got, r.accepted);
        EXPECT_EQ(c->udwDiscardNum, r.discards);
        EXPECT_EQ(drops, r.discards) << "every discard drops the open frame";
        EXPECT_EQ(c->stRunInfo.udwChnLostPktNum, 1u);
        EXPECT_TRUE(vyra::test::WaitFor([] { return AtVctl(0x2017u) == 1u && AtVctl(0x601fu) == 1u; }, 30000));
        // Asked for and not reported since (the I-frames after it came within 3000 ms).
        EXPECT_EQ(c->bNeedReqIFrame, 1u);
    }
}

// Packets out of the FEC decoder meet the receive road's discard checks: after a lost P slice
// of a freezing channel the frame is dropped and the slices up to the next one that passes go;
// a channel that does not freeze keeps them (frame mode 1).
TEST_F(StmProcRecvTest, PacketsOutOfTheFecDecoderMeetTheDiscardChecks)
{
    struct Row {
        bool freeze;
        std::set<int> accepted;
    };
    const Row rows[] = {{true, {1, 2, 3, 4, 5, 10, 11, 12, 13, 14}}, {false, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.freeze ? "freeze" : "no freeze");
        {
            std::lock_guard<std::mutex> l(g_lock);
            g_seen.clear();
        }
        __atomic_store_n(&g_ulJbxvDecodeFrameMode, 1u, __ATOMIC_RELAXED);
        StmProcRecvChn *c = Open(r.freeze ? 1u : 2u);
        ASSERT_NE(c, nullptr);
        uint32_t chnNo = 0;
        while (JBXVStmProcGetOneRecvChnMgntByIdx(chnNo) != c) {
            ++chnNo;
        }
        chnNo += JBXV_STMPROC_RECV_CHN_BASE;
        for (uint16_t seq = 1; seq <= 14u; ++seq) {
            if (seq == 6u) {
                continue;
            }
            const Bytes pkt = Rtp(seq, *kStream[seq - 1u]);
            auto *buf = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, pkt));
            ASSERT_NE(buf, nullptr);
            EXPECT_EQ(JBXVStmDecSndFullRtpBuf(chnNo, buf, static_cast<uint32_t>(pkt.size()), 0u), 0);
        }
        // (The open frame is dropped through the depacketiser's interface, not this stand-in's.)
        std::set<int> got;
        for (int s : Seen()) {
            if (s >= 0) {
                got.insert(s);
            }
        }
        EXPECT_EQ(got, r.accepted);
    }
}

// Requests at most every 500 ms while an I-frame is wanted, reports at most every 3000 ms; a
// report clears the wish.
TEST_F(StmProcRecvTest, RequestAndReportTiming)
{
    __atomic_store_n(&g_ulJbxvDecodeFrameMode, 1u, __ATOMIC_RELAXED);
    StmProcRecvChn *c = Open(2u);
    ASSERT_NE(c, nullptr);
    struct Step {
        uint32_t at;  // ms after the start
        uint16_t seq;
        const Bytes *unit;
        size_t requests;
        size_t reports;
    };
    const Step steps[] = {
        {0, 1, &kSps, 0, 1},      {0, 2, &kPMb0, 0, 1},    {0, 4, &kPMb0, 1, 1},   // a gap: the first request
        {200, 6, &kPMb0, 1, 1},                                                    // within 500 ms: only wanted
        {500, 7, &kPMb0, 2, 1},                                                    // 500 ms on: asked again
        {900, 8, &kPMb0, 2, 1},   {1000, 9, &kPMb0, 3, 1},                         // and again
        {1200, 10, &kSps, 3, 1},                                                   // a report within 3000 ms: none
        {1600, 11, &kPMb0, 4, 1},                                                  // still wanted
        {3000, 12, &kSps, 4, 2},                                                   // reported: the wish is cleared
        {3600, 13, &kPMb0, 4, 2}, {5000, 14, &kPMb0, 4, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.seq);
        g_now.store(100000u + s.at);
        SendPacket(Rtp(s.seq, *s.unit));
        VsprBarrier();
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] { return AtVctl(0x2017u) == s.requests && AtVctl(0x601fu) == s.reports; }, 30000))
            << AtVctl(0x2017u) << " " << AtVctl(0x601fu);
    }
    EXPECT_EQ(c->bNeedReqIFrame, 0u);
    EXPECT_EQ(c->IFrameNum, 3u);
    EXPECT_EQ(c->IRequestNum, 4u);
    for (const auto &g : InboxOf(TASKIDX_VCTL).Items()) {
        if (g.msg.usMsgID == 0x601fu) {
            EXPECT_EQ(g.msg.ulParam2, JBXV_GetLocalCpuId());
        }
    }
}

// The entry: buffers of 28 and 2049 bytes refused before any look-up, the 10000th miss of a
// decoder logged, a channel whose OK word is 0 taken, the sequence wrap in order, an older packet counted
// as the statistic counts it; every refused buffer back.
TEST_F(StmProcRecvTest, EntryChecksAndLossCount)
{
    StmProcRecvChn *c = Open(2u);
    ASSERT_NE(c, nullptr);
    for (uint32_t total : {28u, 2049u}) {
        Lines().Clear();
        std::vector<uint8_t> b(total, 0);
        std::memcpy(b.data() + total - 16u, &kDecNo, sizeof kDecNo);
        void *buf = TakeBuffer(JBXV_BUFFER_QSDE, std::vector<uint8_t>(b.begin(), b.begin() + std::min(total, 2048u)));
        ASSERT_NE(buf, nullptr);
        JbxvStmProcMsg msg{};
        msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        msg.ulParam2 = total;
        EXPECT_EQ(JBXVStmProcReceiveDecStm(&msg), 1u);
        EXPECT_TRUE(Lines().Contains("rtp length " + std::to_string(total) + " error!")) << total;
    }
    EXPECT_TRUE(Seen().empty());
    // Misses of a decoder without channel: the 10000th is logged.
    Lines().Clear();
    uint32_t logged = 0;
    for (uint32_t i = 0; i < 10000u; ++i) {
        std::vector<uint8_t> b = Rtp(static_cast<uint16_t>(i), kPMb0);
        const uint32_t other = 27u;
        const uint32_t trailer[4] = {other, 0u, 0u, 0u};
        const auto *t = reinterpret_cast<const uint8_t *>(trailer);
        b.insert(b.end(), t, t + sizeof trailer);
        void *buf = TakeBuffer(JBXV_BUFFER_QSDE, b);
        ASSERT_NE(buf, nullptr);
        JbxvStmProcMsg msg{};
        msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        msg.ulParam2 = static_cast<uint32_t>(b.size());
        EXPECT_EQ(JBXVStmProcReceiveDecStm(&msg), 1u);
        logged = static_cast<uint32_t>(Lines().Count("fail to get recv channel mgnt! udwDecNo 27"));
        if (logged != 0u) {
            break;
        }
    }
    EXPECT_EQ(logged, 1u);
    // A channel as its creation leaves it (the OK word 0) takes packets.
    c->stChnPublic.udwChnIsOk = 0u;
    SendPacket(Rtp(1, kSps));
    VsprBarrier();
    EXPECT_FALSE(Lines().Contains("recv channel mgnt is Non-OK!"));
    EXPECT_EQ(Seen(), (std::vector<int>{1}));
    c->stChnPublic.udwChnIsOk = 1u;
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_seen.clear();
    }
    c->stRunInfo.udwChnPreRtpSeqNum = 0xFFFFFFFFu;
    // In order across the wrap; an older packet adds (seq - prev - 1) mod 65536.
    for (uint16_t s : {65534u, 65535u, 0u, 1u}) {
        SendPacket(Rtp(s, s == 65534u ? kSps : kPMb0));
    }
    VsprBarrier();
    EXPECT_EQ(c->stRunInfo.udwChnLostPktNum, 0u);
    EXPECT_EQ(Seen(), (std::vector<int>{65534, 65535, 0, 1}));
    SendPacket(Rtp(0u, kPMb0));
    VsprBarrier();
    EXPECT_EQ(c->stRunInfo.udwChnLostPktNum, 65534u);
}

// A P slice after a gap too short to decode first_mb_in_slice is judged with it unknown: thrown
// away in frame mode 0, never read past its end.
TEST_F(StmProcRecvTest, ShortSliceAfterAGap)
{
    __atomic_store_n(&g_ulJbxvDecodeFrameMode, 0u, __ATOMIC_RELAXED);
    StmProcRecvChn *c = Open(2u);
    ASSERT_NE(c, nullptr);
    SendPacket(Rtp(1, kSps));
    SendPacket(Rtp(3, Bytes{0x41, 0x00}));  // the Exp-Golomb code does not end inside
    SendPacket(Rtp(5, Bytes{0x41}));        // nothing after the header
    SendPacket(Rtp(7, Bytes{0x41, 0x80}));  // first_mb_in_slice 0
    VsprBarrier();
    std::set<int> got;
    for (int s : Seen()) {
        if (s >= 0) {
            got.insert(s);
        }
    }
    EXPECT_EQ(got, (std::set<int>{1, 7}));
    EXPECT_EQ(c->udwDiscardNum, 2u);
}

// The FEC road of the receive task: with the FEC control the stream processing starts with, a
// capability-3 channel's packets pass VSPR's entry into its real VidEc decoder and come out of
// the decoder's callback into the depacketiser; a refusal of the decoder gives the packet back
// and asks for an I-frame; a capability without a family with a decoder still initialised takes
// the plain depacketiser; bad lengths and SEC6 on H.263 go back. The fixture checks the pools.
TEST_F(StmProcRecvTest, FecDecoderRoad)
{
    ASSERT_EQ(JbxvStmProcFecCtrlFns(), JbxvStmSecCtrlFns()) << "installed at start";
    StmProcRecvChn *c = Open(2u);
    ASSERT_NE(c, nullptr);
    c->pfnGetBuf = JBXVStmProcAdaptGetBuf;
    c->pfnRtnBuf = JBXVStmProcAdaptRtnBuf;
    c->stDecConfig[kDecCfgSecCap] = 3u;
    c->stDecConfig[kDecCfgSecEnable] = 1u;
    std::memset(&c->SecCtrlDecMng, 0, sizeof c->SecCtrlDecMng);
    ASSERT_EQ(JBXVStmSecCreateDec(c), 0u);
    ASSERT_NE(c->SecCtrlDecMng.pSecDecHandle, nullptr);
    // Switched off, the decoder hands every packet straight on.
    ASSERT_EQ(JBXVStmSecSetDecSwitch(c, 0u), 0u);
    for (uint16_t s = 1u; s <= 5u; ++s) {
        SendPacket(Rtp(s, *kStream[s - 1u]));
    }
    VsprBarrier();
    EXPECT_EQ(Seen(), (std::vector<int>{1, 2, 3, 4, 5})) << "through the decoder's callback";
    EXPECT_EQ(c->SecCtrlDecMng.SecRTPCnt, 5u);

    // A decoder object the VidEc code does not recognise refuses before it takes the packet.
    void *real = c->SecCtrlDecMng.pSecDecHandle;
    alignas(16) static uint8_t dead[4096];
    std::memset(dead, 0, sizeof dead);
    *reinterpret_cast<const VidEcDecIntfcFxns **>(dead) = VidEcDecGetIntfcFxnc();
    c->SecCtrlDecMng.pSecDecHandle = dead;
    Lines().Clear();
    SendPacket(Rtp(6u, kPMb0));
    VsprBarrier();
    EXPECT_TRUE(Lines().Contains("EcDecProcess error! free buf, chanId(")) << "given back";
    EXPECT_TRUE(Lines().Contains("ret[1] REQUEST_I_FRAME"));
    c->SecCtrlDecMng.pSecDecHandle = real;

    // Capability 4 with the decoder still initialised: the plain depacketiser, not stranded.
    c->stDecConfig[kDecCfgSecCap] = 4u;
    SendPacket(Rtp(7u, kPMb40));
    VsprBarrier();
    EXPECT_EQ(Seen().back(), 7);
    c->stDecConfig[kDecCfgSecCap] = 3u;

    // Lengths outside 13..2048 go back at once.
    Lines().Clear();
    Bytes shortPkt = Rtp(8u, {});
    void *buf = TakeBuffer(JBXV_BUFFER_QSDE, shortPkt);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(JBXVStmSecRtpDecProcess(c, static_cast<uint8_t *>(buf), 12u), 1u);
    EXPECT_TRUE(Lines().Contains("dataLen 12 is out of range!"));

    // SEC6 only for H.264 and H.265.
    void *sec6 = JBXVStmProcGetOneSec6DecChn(c->stChnPublic.udwChnID - JBXV_STMPROC_RECV_CHN_BASE);
    ASSERT_NE(sec6, nullptr);
    ASSERT_EQ(JBXVStmSecDeleteDec(c), 0u);
    c->stDecConfig[kDecCfgSecCap] = 5u;
    c->stDecConfig[kDecCfgProto] = 1u;
    c->SecCtrlDecMng.pSecDecHandle = sec6;
    c->SecCtrlDecMng.DecInitFlg = 1u;
    buf = TakeBuffer(JBXV_BUFFER_QSDE, Rtp(9u, kPMb0));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(JBXVStmSecRtpDecProcess(c, static_cast<uint8_t *>(buf), static_cast<uint32_t>(Rtp(9u, kPMb0).size())),
              1u);
    EXPECT_TRUE(Lines().Contains("protocol 1, is not support SEC6.0!"));
    std::memset(&c->SecCtrlDecMng, 0, sizeof c->SecCtrlDecMng);
    c->stDecConfig[kDecCfgSecCap] = 0u;
    c->stDecConfig[kDecCfgProto] = 2u;
    EXPECT_EQ(Seen().size(), 6u) << "nothing else reached the depacketiser";
}

}  // namespace
}  // namespace stmproc_recv_test
