// VSPC's encoder channels driven from a test task sending as VCTL, with test tasks as VCODEC
// and VCTL on the real bus: what is forwarded to the codec (interval in frames, the adjusted
// rate, UC264 as H.264), the bit-rate reports, the stale channel a create replaces, the inner
// re-creation that keeps the RTP numbering of real VSPS packets, the refusals, and the FEC
// control's calls where it is set. The fixture checks that every pool buffer came back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "rfc3984_test_support.h"
#include "jbxv_secctrl_dec.h"
#include "stmproc_fixture.h"
#include "stmproc_records.h"
#include "vyra_test_wait.h"
#include "vyra_video_enc_frame.h"
#include "videc_frame_word.h"

namespace stmproc_test {
namespace {

using rfc3984_test::Bytes;
using video_master_test::Lines;

StmProcEncConfig Config(uint32_t encNo, uint32_t proto = STMPROC_PROTO_H264)
{
    StmProcEncConfig c{};
    c.udwEncNo = encNo;
    c.udwEncProto = proto;
    c.udwViFramRate = 30u;
    c.udwEncFrmRate = 25u;
    c.udwEncBitRate = 2000000u;
    c.udwIFrameInterval = 2000u;
    c.udwMaxSliceSize = 1200u;
    c.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    c.stEncCap.udwH264EncPT = 106u;
    c.stEncCap.udwH264EncProfile = STMPROC_H264_PROFILE_HIGH;
    return c;
}

template <typename T>
void SendRecord(uint16_t msgId, const T &rec, uint16_t subId = 0u)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&rec);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(p, p + sizeof rec));
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, msgId, subId, reinterpret_cast<uintptr_t>(b), sizeof rec, JBXV_BUFFER_QMSG);
}

template <typename T>
T RecordOf(const Got &g)
{
    T r{};
    EXPECT_EQ(g.data.size(), sizeof r);
    std::memcpy(&r, g.data.data(), std::min(sizeof r, g.data.size()));
    return r;
}

// What VCODEC received from everything VSPC handled so far: a message of the test's own behind
// them in the queue tells when they are all in.
std::vector<Got> CodecGot()
{
    static uint16_t marker = 0x7F00u;
    marker = static_cast<uint16_t>(marker + 1u);
    const uint16_t id = marker;
    Send(TASKIDX_VCTL, TASKIDX_VCODEC, id, 0u, 0u, 0u);
    std::vector<Got> got;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            got = InboxOf(TASKIDX_VCODEC).Items();
            return !got.empty() && got.back().msg.usMsgID == id;
        },
        30000));
    InboxOf(TASKIDX_VCODEC).Clear();
    if (!got.empty() && got.back().msg.usMsgID == id) {
        got.pop_back();
    }
    return got;
}

// The FEC control's calls as they come.
std::vector<std::pair<std::string, uint32_t>> g_fec;
uint32_t g_fecCreateRc = 0u;
uint32_t Rec(const char *what, uint32_t n, uint32_t rc = 0u)
{
    g_fec.emplace_back(what, n);
    return rc;
}
StmProcFecCtrlFns EncFec()
{
    StmProcFecCtrlFns f{};
    f.createEnc = [](StmProcSendChn *c) { return Rec("createEnc", c->stEncConfig.udwEncNo, g_fecCreateRc); };
    f.deleteEnc = [](StmProcSendChn *c) { return Rec("deleteEnc", c->stEncConfig.udwEncNo); };
    f.deleteSec6Enc = [](StmProcSendChn *c) { return Rec("deleteSec6Enc", c->stEncConfig.udwEncNo); };
    f.setBitRate = [](StmProcSendChn *, uint32_t br) { return Rec("setBitRate", br); };
    f.reportRate = [](StmProcSendChn *c, uint32_t, uint32_t) { return Rec("report", c->stEncConfig.udwEncNo); };
    f.setEncCap = [](StmProcSendChn *, uint32_t cap) { return Rec("setEncCap", cap); };
    f.dealLstRate = [](StmProcSendChn *c, uint32_t, uint32_t) { return Rec("dealLstRate", c->stEncConfig.udwEncNo); };
    f.sec6ResetEnc = [](StmProcSendChn *c) { return Rec("sec6ResetEnc", c->stEncConfig.udwEncNo); };
    return f;
}
const StmProcFecCtrlFns kFec = EncFec();

// The depacketiser stand-in of the receive end of the FEC road: every packet that leaves the FEC
// decoder, in order, each given back as the depacketiser would.
std::mutex g_roadLock;
std::vector<Bytes> g_roadOut;
int32_t RoadProcess(void *, uint8_t *data, int32_t len, uint32_t, uint32_t, uint32_t)
{
    if (data == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> l(g_roadLock);
        g_roadOut.emplace_back(data, data + len);
    }
    (void)JBXVStmProcAdaptRtnBuf(data, static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    return 0;
}
const Rfc3984IntfcFxns kRoadFxns = [] {
    Rfc3984IntfcFxns f{};
    f.Rfc3984Process = RoadProcess;
    return f;
}();

// The packets of a protected stream through a receive channel's real FEC decoder of the
// capability, without the ones dropped: what leaves the decoder.
std::vector<Bytes> ThroughDecoder(const std::vector<Bytes> &stream, const std::set<size_t> &drop, uint32_t cap = 3u,
                                  uint32_t proto = STMPROC_PROTO_H264)
{
    constexpr uint32_t kRecvIdx = 46u;
    // The test does VSPR's work on one of its channels: under VSPR's lock.
    ::stmproc_test::ChnLock lock(&g_stmProcStmSem);
    StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(kRecvIdx);
    std::unique_ptr<StmProcRecvChn> saved(new StmProcRecvChn);
    std::memcpy(saved.get(), r, sizeof *r);
    Rfc3984Handle handle{};
    handle.pFxns = &kRoadFxns;
    r->stChnPublic.udwChnID = JBXV_STMPROC_RECV_CHN_BASE + kRecvIdx;
    r->pfnGetBuf = JBXVStmProcAdaptGetBuf;
    r->pfnRtnBuf = JBXVStmProcAdaptRtnBuf;
    r->pRfc3984Handle = &handle;
    r->stDecConfig[kDecCfgProto] = proto;
    r->stDecConfig[kDecCfgSecCap] = cap;
    r->stDecConfig[kDecCfgSecEnable] = 1u;
    std::memset(&r->SecCtrlDecMng, 0, sizeof r->SecCtrlDecMng);
    r->SecCtrlDecMng.udwSecOpenFlag = 1u;
    {
        std::lock_guard<std::mutex> l(g_roadLock);
        g_roadOut.clear();
    }
    EXPECT_EQ(JBXVStmSecCreateDec(r), 0u);
    if (cap == 5u && !stream.empty()) {
        // The receive entry tells the SEC6 decoder the first sequence number it sees.
        const size_t first = drop.count(0u) != 0u ? 1u : 0u;
        JBXVStmSec6SetFirstRtpSeqNum(r->stChnPublic.udwChnID, rfc3984_test::SeqOf(stream[first]));
    }
    for (size_t i = 0; i < stream.size(); ++i) {
        if (drop.count(i) != 0u) {
            continue;
        }
        void *b = TakeBuffer(JBXV_BUFFER_QSDE, stream[i]);
        EXPECT_NE(b, nullptr);
        (void)JBXVStmSecRtpDecProcess(r, static_cast<uint8_t *>(b), static_cast<uint32_t>(stream[i].size()));
    }
    // Deleting flushes what the decoder still holds.
    EXPECT_EQ(cap == 5u ? JBXVStmSec6DeleteDec(r) : JBXVStmSecDeleteDec(r), 0u);
    std::memcpy(r, saved.get(), sizeof *r);
    std::lock_guard<std::mutex> l(g_roadLock);
    return g_roadOut;
}

class StmProcEncChnTest : public StmProcTest {
protected:
    // VCODEC off the bus for the rest of the test, once it has everything sent to it before.
    void RemoveCodec()
    {
        (void)CodecGot();
        codecGone_ = true;
        RemoveTestTask(TASKIDX_VCODEC);
    }
    bool codecGone_ = false;
    void SetUp() override
    {
        StmProcTest::SetUp();
        // Cases run without FEC control unless they install one: the codec sees only their own
        // messages.
        JbxvStmProcSetFecCtrlFns(nullptr);
        g_fec.clear();
        g_fecCreateRc = 0u;
    }
    void TearDown() override
    {
        // The next case finds the FEC control the stream processing starts with.
        JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
        // Whatever a case left is deleted by the control's own message.
        for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
            StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            if (c->stChnPublic.udwChnIsActive == 1u) {
                StmProcEncParam del{};
                del.udwEncNo = c->stChnPublic.udwChnCdcNo;
                SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
            }
        }
        VspcBarrier();
        if (!codecGone_) {
            (void)CodecGot();
        }
        for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
            StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            EXPECT_EQ(c->stChnPublic.udwChnIsActive, 0u) << i;
            c->udwOldSeqNo = 0u;
        }
        StmProcTest::TearDown();
    }

    static void Create(const StmProcEncConfig &cfg)
    {
        SendRecord(MSG_APP_STMPROC_M3_CREATE_ENC, cfg);
        VspcBarrier();
    }

    // One frame of a 3000-byte slice through VSPS; its packets as VLCM got them.
    static std::vector<Bytes> FramePackets(uint32_t encNo, uint32_t frameSeq, uint32_t proto = STMPROC_PROTO_H264)
    {
        VyraVideoEncFrameHead h{};
        h.encNo = encNo;
        h.timeStamp = frameSeq * 3000u;
        h.frameSeq = frameSeq;
        Bytes data = {0, 0, 0, 1};
        const auto seed = static_cast<uint8_t>(frameSeq);
        const Bytes slice = proto == STMPROC_PROTO_H265 ? rfc3984_test::H265Nal(0x26u, 0x01u, 3000u, seed)
                                                         : rfc3984_test::H264Nal(0x65u, 3000u, seed);
        data.insert(data.end(), slice.begin(), slice.end());
        h.payloadLen = static_cast<uint32_t>(data.size());
        Bytes rec(sizeof h);
        std::memcpy(rec.data(), &h, sizeof h);
        rec.insert(rec.end(), data.begin(), data.end());
        InboxOf(TASKIDX_VLCM).Clear();
        void *b = TakeBuffer(JBXV_BUFFER_QIEE, rec);
        EXPECT_NE(b, nullptr);
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
        void *mark = TakeBuffer(JBXV_BUFFER_QSEE, Bytes{9, 9, 9, 9});
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(mark), 4u, JBXV_BUFFER_QSEE);
        EXPECT_TRUE(vyra::test::WaitFor(
            [] {
                const auto items = InboxOf(TASKIDX_VLCM).Items();
                return !items.empty() && items.back().msg.ulParam2 == 4u;
            },
            30000));
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VLCM).Items()) {
            if (g.msg.ulParam2 != 4u) {
                out.emplace_back(g.data.begin(), g.data.end() - 16);
            }
        }
        InboxOf(TASKIDX_VLCM).Clear();
        return out;
    }
};

TEST_F(StmProcEncChnTest, CreateForwardsTheCodecsConfiguration)
{
    struct Case {
        uint32_t encNo, proto, interval, frameRate, wantInterval, codecProto;
    };
    const Case cases[] = {{1u, STMPROC_PROTO_H264, 2000u, 25u, 50u, 2u},
                          {2u, STMPROC_PROTO_H264, 1500u, 25u, 25u, 2u},
                          {3u, STMPROC_PROTO_UC264, 1000u, 30u, 30u, 2u},
                          {4u, STMPROC_PROTO_H265, 3000u, 0u, 3000u, 3u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encNo);
        StmProcEncConfig cfg = Config(c.encNo, c.proto);
        cfg.udwIFrameInterval = c.interval;
        cfg.udwEncFrmRate = c.frameRate;
        CodecGot();
        Create(cfg);
        const std::vector<Got> got = CodecGot();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_M3_CREATE_ENC);
        EXPECT_EQ(got[0].msg.usSubMsgID, c.encNo);
        EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
        EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QMSG));
        const auto fwd = RecordOf<StmProcEncConfig>(got[0]);
        EXPECT_EQ(fwd.udwIFrameInterval, c.wantInterval);
        EXPECT_EQ(fwd.udwEncProto, c.codecProto);
        StmProcSendChn *ch = JBXVStmProcGetOneSendChnMgnt(c.encNo);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->stEncConfig.udwEncProto, c.proto) << "the packer keeps the configured protocol";
        EXPECT_EQ(ch->stEncConfig.udwIFrameInterval, c.wantInterval);
        EXPECT_EQ(ch->EncRealMaxSliceSize, 1200u);
        EXPECT_EQ(ch->stRawStmInfo.H263MaxPktLen, 1200u);
        ASSERT_NE(ch->pRfc3984Handle, nullptr);
        Rfc3984ChnStatus st{};
        ASSERT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(ch->pRfc3984Handle, RFC3984_CMD_GET_STATUS, &st), 0);
        EXPECT_EQ(st.udwMaxPackSize, 1212u);
        EXPECT_EQ(st.udwPayload, 106u);
        EXPECT_EQ(st.eChnType, RFC3984_CHN_PACK);
    }
    // An update forwards its interval unconverted and leaves the packer.
    StmProcSendChn *ch = JBXVStmProcGetOneSendChnMgnt(1u);
    void *packer = ch->pRfc3984Handle;
    StmProcEncConfig up = Config(1u);
    up.udwIFrameInterval = 2000u;
    up.udwEncBitRate = 3000000u;
    SendRecord(MSG_APP_STMPROC_M3_UPDATE_ENC, up);
    VspcBarrier();
    const std::vector<Got> got = CodecGot();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_M3_UPDATE_ENC);
    EXPECT_EQ(RecordOf<StmProcEncConfig>(got[0]).udwIFrameInterval, 2000u);
    EXPECT_EQ(ch->pRfc3984Handle, packer);
    EXPECT_EQ(ch->EncRealBitRate, 3000000u);
    // An update of an unknown encoder goes back through the dispatcher.
    SendRecord(MSG_APP_STMPROC_M3_UPDATE_ENC, Config(77u));
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("can't get a send channel mgnt. udwEncNo 77."));
    EXPECT_TRUE(CodecGot().empty());
}

TEST_F(StmProcEncChnTest, ZeroBitRateLeavesTheChannelForTheNextCreateToReplace)
{
    StmProcEncConfig cfg = Config(5u);
    cfg.udwEncBitRate = 0u;
    Create(cfg);
    EXPECT_TRUE(Lines().Contains("Enc[5] Config Bitrate Error!udwEncBitRate[0]"));
    EXPECT_TRUE(CodecGot().empty());
    StmProcSendChn *stale = JBXVStmProcGetOneSendChnMgnt(5u);
    ASSERT_NE(stale, nullptr) << "the refused create leaves its channel active";
    EXPECT_EQ(stale->pRfc3984Handle, nullptr);
    const uint32_t used = g_stmProcSendChnMgnt.udwChnUsedNum;

    cfg.udwEncBitRate = 1000000u;
    cfg.bInnerReCreate = 0x101u;
    Create(cfg);
    EXPECT_TRUE(Lines().Contains("encoder 5 send channel mgnt have exit!"));
    const std::vector<Got> got = CodecGot();
    ASSERT_EQ(got.size(), 2u);
    // The stale channel's delete carries a delete record of 108 bytes.
    EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_M3_DELETE_ENC);
    EXPECT_EQ(got[0].msg.usSubMsgID, 5u);
    const auto del = RecordOf<StmProcEncParam>(got[0]);
    EXPECT_EQ(del.udwEncNo, 5u);
    EXPECT_EQ(del.udwLastWord, 1u) << "the low byte of the create's re-creation flag";
    EXPECT_EQ(got[1].msg.usMsgID, MSG_APP_STMPROC_M3_CREATE_ENC);
    EXPECT_EQ(g_stmProcSendChnMgnt.udwChnUsedNum, used);
    StmProcSendChn *now = JBXVStmProcGetOneSendChnMgnt(5u);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->pRfc3984Handle, nullptr);
}

TEST_F(StmProcEncChnTest, InnerReCreationKeepsTheRtpNumbering)
{
    Create(Config(6u));
    const std::vector<Bytes> first = FramePackets(6u, 1u);
    ASSERT_EQ(first.size(), 3u);
    StmProcEncParam del{};
    del.udwEncNo = 6u;
    del.udwLastWord = 1u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(6u), nullptr);
    Create(Config(6u));
    const std::vector<Bytes> second = FramePackets(6u, 2u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(rfc3984_test::SeqOf(second[0]), rfc3984_test::SeqOf(first.back()) + 1u) << "no gap, no repeat";
    // Without the flag the numbering starts again.
    del.udwLastWord = 0u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    Create(Config(6u));
    EXPECT_EQ(rfc3984_test::SeqOf(FramePackets(6u, 3u)[0]), 0u);
    const std::vector<Got> got = CodecGot();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1].msg.usMsgID, MSG_APP_STMPROC_M3_DELETE_ENC);
    EXPECT_EQ(got[1].data.size(), 108u);
}

TEST_F(StmProcEncChnTest, BitRateReportsTheRateNetOfPacketHeaders)
{
    struct Case {
        uint32_t br, slice, report;
    };
    const Case cases[] = {{1000000u, 1200u, 1000000u}, {1000000u, 800u, 937500u}, {1000000u, 100u, 750000u},
                          {8000000u, 800u, 7500000u},  {1000000u, 201u, 751243u}, {1000000u, 999u, 949949u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slice);
        EXPECT_EQ(JBXVStmProcReportBitRate(c.br, c.slice), c.report);
        StmProcEncConfig cfg = Config(8u);
        cfg.udwMaxSliceSize = c.slice;
        Create(cfg);
        CodecGot();
        InboxOf(TASKIDX_VCTL).Clear();
        StmProcEncParam rec{};
        rec.udwEncNo = 8u;
        rec.udwBitRate = c.br;
        SendRecord(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, rec);
        VspcBarrier();
        const std::vector<Got> vctl = InboxOf(TASKIDX_VCTL).WaitCount(1);
        ASSERT_EQ(vctl.size(), 1u);
        EXPECT_EQ(vctl[0].msg.usMsgID, VID_SUB_UPDATE_ENC_PARAMS);
        ASSERT_EQ(vctl[0].data.size(), 16u);
        uint32_t w[4];
        std::memcpy(w, vctl[0].data.data(), sizeof w);
        EXPECT_EQ(w[0], 8u);
        EXPECT_EQ(w[1], 0u);
        EXPECT_EQ(w[2], 25u);
        EXPECT_EQ(w[3], c.report);
        const std::vector<Got> codec = CodecGot();
        ASSERT_EQ(codec.size(), 1u) << "0x6006 itself is not forwarded";
        EXPECT_EQ(codec[0].msg.usMsgID, MSG_STMPROC_M3_SET_SEC_ENC_PARAMS);
        const auto sec = RecordOf<StmProcEncParam>(codec[0]);
        EXPECT_EQ(sec.udwBitRate, c.report);
        EXPECT_EQ(sec.udwEncFrmRate, 25u);
        EXPECT_EQ(sec.udwSecEncRefNo, 0xFFFFFFFFu);
        EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(8u)->stEncConfig.udwEncBitRate, c.br);
        StmProcEncParam del{};
        del.udwEncNo = 8u;
        SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
        VspcBarrier();
        CodecGot();
    }
    // A zero rate is refused; with FEC running the FEC control takes the rate.
    Create(Config(8u));
    CodecGot();
    StmProcEncParam rec{};
    rec.udwEncNo = 8u;
    SendRecord(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, rec);
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("Enc[8] Set Bitrate Error!udwEncBitRate[0]"));
    JbxvStmProcSetFecCtrlFns(&kFec);
    JBXVStmProcGetOneSendChnMgnt(8u)->SecCtrlEncMng.SecOpenFlag = 1u;
    rec.udwBitRate = 500000u;
    SendRecord(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, rec);
    VspcBarrier();
    ASSERT_EQ(g_fec.size(), 1u);
    EXPECT_EQ(g_fec[0], std::make_pair(std::string("setBitRate"), 500000u));
    EXPECT_TRUE(CodecGot().empty());
}

TEST_F(StmProcEncChnTest, SettingsPassThroughTheChannelToTheCodec)
{
    Create(Config(9u));
    CodecGot();
    StmProcEncParam rec{};
    rec.udwEncNo = 9u;
    rec.udwIFrameInterval = 77u;
    rec.udwEncFrmRate = 15u;
    for (uint16_t id : {MSG_APP_STMPROC_M3_IFRAME_REQ, MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL,
                        MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE}) {
        SendRecord(id, rec, 4u);
    }
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_ENC_START_FLAG, 9u, 1u, 0u);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_IS_AUX_DELAY, 1u, 5u, 6u);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_FR_ADAPT_MODE, 2u, 0u, 0u);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_SEC_CLOSE_TIME, 321u, 0u, 0u);
    VspcBarrier();
    const std::vector<Got> got = InboxOf(TASKIDX_VCODEC).WaitCount(5);
    CodecGot();
    ASSERT_EQ(got.size(), 5u);
    const uint16_t ids[] = {0x6007u, 0x6008u, 0x6005u, 0x601cu, 0x6012u};
    for (size_t i = 0; i < 5u; ++i) {
        EXPECT_EQ(got[i].msg.usMsgID, ids[i]);
    }
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(got[i].msg.usSubMsgID, 4u);
        EXPECT_EQ(got[i].data.size(), 108u);
    }
    EXPECT_EQ(got[3].msg.ulParam1, 1u) << "the start flag goes on as it came";
    EXPECT_EQ(got[4].msg.usSubMsgID, 1u);
    EXPECT_EQ(got[4].msg.ulParam1, 5u);
    EXPECT_EQ(got[4].msg.ulParam2, 6u);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(9u);
    EXPECT_EQ(c->IRequestNum, 1u);
    EXPECT_EQ(c->stEncConfig.udwIFrameInterval, 77u);
    EXPECT_EQ(c->EncRealFrmRate, RecordOf<StmProcEncParam>(got[2]).udwEncFrmRate);
    EXPECT_LE(c->EncRealFrmRate, 15u);
    EXPECT_EQ(__atomic_load_n(&g_JbxvStmFrAdaptMode, __ATOMIC_RELAXED), 2u);
    __atomic_store_n(&g_JbxvStmFrAdaptMode, 0u, __ATOMIC_RELAXED);
    EXPECT_EQ(JbxvStmProcSecCloseTime(), 321u);
    // An unknown encoder: refused, the buffer back through the dispatcher.
    rec.udwEncNo = 99u;
    SendRecord(MSG_APP_STMPROC_M3_IFRAME_REQ, rec);
    SendRecord(MSG_APP_STMPROC_SET_ENC_SEC_CAP, rec);
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("can't get a send channel mgnt. udwEncNo 99."));
    EXPECT_TRUE(Lines().Contains("can't get any channel mgnt. udwCdcNo 99."));
    EXPECT_TRUE(CodecGot().empty());
}

TEST_F(StmProcEncChnTest, HighProtectionModeTouchesOnlyChannelsThatDealWithSporadicLoss)
{
    JbxvStmProcSetFecCtrlFns(&kFec);
    struct Chn {
        uint32_t encNo, proto, profile, secCap;
        bool touched;
    };
    const Chn chns[] = {{10u, STMPROC_PROTO_H264, 100u, 3u, true}, {11u, STMPROC_PROTO_H264, 66u, 3u, false},
                        {12u, STMPROC_PROTO_H265, 0u, 5u, true},   {13u, STMPROC_PROTO_H264, 100u, 1u, false},
                        {14u, STMPROC_PROTO_H265, 0u, 0u, false}};
    for (const Chn &c : chns) {
        StmProcEncConfig cfg = Config(c.encNo, c.proto);
        cfg.stEncCap.udwH264EncProfile = c.profile;
        cfg.udwSecCap = c.secCap;
        Create(cfg);
    }
    // The FEC encoder is made after the codec was told, and one rate report follows.
    std::vector<std::pair<std::string, uint32_t>> want;
    for (const Chn &c : chns) {
        if (c.secCap != 0u) {
            want.emplace_back("createEnc", c.encNo);
        }
        want.emplace_back("report", c.encNo);
    }
    EXPECT_EQ(g_fec, want);
    g_fec.clear();
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_SEC_HP_MODE, 2u, 0u, 0u);
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("JBXVStmProcSetSecHpMode err:wrong HP SEC MODE input"));
    EXPECT_TRUE(g_fec.empty());
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_SEC_HP_MODE, 1u, 0u, 0u);
    VspcBarrier();
    EXPECT_EQ(JbxvStmProcSecHpMode(), 1u);
    want.clear();
    for (const Chn &c : chns) {
        if (c.touched) {
            want.emplace_back("dealLstRate", c.encNo);
        }
    }
    EXPECT_EQ(g_fec, want);
    // A SEC6 channel's start flag 0 resets its FEC encoder; its deletion takes the SEC6 one.
    g_fec.clear();
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_ENC_START_FLAG, 12u, 0u, 0u);
    StmProcEncParam del{};
    del.udwEncNo = 12u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    del.udwEncNo = 10u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    want = {{"sec6ResetEnc", 12u}, {"deleteSec6Enc", 12u}, {"deleteEnc", 10u}};
    EXPECT_EQ(g_fec, want);
    CodecGot();
}

TEST_F(StmProcEncChnTest, FailedCreateFreesWhatItMade)
{
    // The codec cannot be told: the channel and its packer go again.
    RemoveCodec();
    Create(Config(15u));
    EXPECT_TRUE(Lines().Contains("send create enc msg fail!"));
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(15u), nullptr);
}

TEST_F(StmProcEncChnTest, FailingFecEncoderAndFullTable)
{
    // A failing FEC encoder leaves the channel without FEC.
    JbxvStmProcSetFecCtrlFns(&kFec);
    g_fecCreateRc = 7u;
    StmProcEncConfig cfg = Config(16u);
    cfg.udwSecCap = 3u;
    Create(cfg);
    EXPECT_TRUE(Lines().Contains("JBXVStmSecCreateEnc error! ret: 7!"));
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(16u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SecCtrlEncMng.SecOpenFlag, 0u);
    EXPECT_EQ(c->SecCtrlEncMng.pSecEncHandle, nullptr);
    // All twelve channels taken: the thirteenth create is refused.
    JbxvStmProcSetFecCtrlFns(nullptr);
    for (uint32_t e = 20u; e < 31u; ++e) {
        Create(Config(e));
    }
    Create(Config(40u));
    EXPECT_TRUE(Lines().Contains("can't get a idle send channel mgnt."));
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(40u), nullptr);
}

std::atomic<uint32_t> g_rateAtTheLock{0u};
void SeeRateAtTheLock(uint16_t msgId)
{
    if (msgId == MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE) {
        g_rateAtTheLock.fetch_add(1u);
    }
}

TEST_F(StmProcEncChnTest, RateWritesWaitForTheEncoderLock)
{
    // While VSPS holds the encoder lock (a frame being packed) the bit-rate change waits.
    Create(Config(17u));
    CodecGot();
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(17u);
    const uint32_t before = c->EncRealBitRate;
    // The periodic report takes the encoder lock too: stopped (and the one it may have queued
    // handled), VSPC next waits at the lock with the rate change and nothing else.
    ASSERT_EQ(JBXVStmProcCtrlDeleteTimer(), 0);
    VspcBarrier();
    g_rateAtTheLock.store(0u);
    JbxvStmProcSeamSetEncLockWait(SeeRateAtTheLock);
    JBXVStmProcAdaptSmP(&g_stmProcEncStmSem);
    StmProcEncParam rec{};
    rec.udwEncNo = 17u;
    rec.udwBitRate = 64000u;
    SendRecord(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, rec);
    const bool atTheLock = vyra::test::WaitFor([] { return g_rateAtTheLock.load() == 1u; }, 30000);
    EXPECT_TRUE(atTheLock) << "VSPC never reached the encoder lock with the rate change";
    EXPECT_EQ(__atomic_load_n(&c->EncRealBitRate, __ATOMIC_RELAXED), before);
    JBXVStmProcAdaptSmV(&g_stmProcEncStmSem);
    JbxvStmProcSeamSetEncLockWait(nullptr);
    EXPECT_EQ(JBXVStmProcCtrlCreateTimer(), 0u);
    VspcBarrier();
    EXPECT_EQ(c->EncRealBitRate, 64000u);
    EXPECT_EQ(CodecGot().size(), 1u);
}

TEST_F(StmProcEncChnTest, SettingsWhileVspsPacks)
{
    // VSPS packs frames of the channel while VSPC changes its rates, I-frame count and interval;
    // every frame's packets arrive and every buffer comes back.
    Create(Config(18u));
    CodecGot();
    constexpr uint32_t kRounds = 40u;
    StmProcEncParam rec{};
    rec.udwEncNo = 18u;
    size_t packets = 0;
    for (uint32_t i = 0; i < kRounds; ++i) {
        rec.udwBitRate = 100000u + i;
        rec.udwEncFrmRate = 10u + i % 20u;
        rec.udwIFrameInterval = i;
        SendRecord(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, rec);
        SendRecord(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, rec);
        SendRecord(MSG_APP_STMPROC_M3_IFRAME_REQ, rec);
        SendRecord(MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL, rec);
        packets += FramePackets(18u, i).size();
    }
    VspcBarrier();
    EXPECT_EQ(packets, 3u * kRounds);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(18u);
    EXPECT_EQ(c->IRequestNum, kRounds);
    EXPECT_EQ(c->stEncConfig.udwEncBitRate, 100000u + kRounds - 1u);
    EXPECT_EQ(CodecGot().size(), 4u * kRounds) << "each setting forwarded, the bit rate as 0x601e";
    InboxOf(TASKIDX_VCTL).Clear();
}

// The FEC control itself in the channel handlers' slot: the channel gets a real VidEc encoder at
// creation, a loss report opens it, and the packer's packets leave through it, check packets
// among them, with every buffer back once the channel is gone.
TEST_F(StmProcEncChnTest, RealFecControlProtectsThePackets)
{
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlSendFns());
    StmProcEncConfig cfg = Config(19u);
    cfg.stEncCap.udwH264EncProfile = 66u; // the static Reed-Solomon tables
    cfg.udwSecCap = 3u;
    cfg.udwSecEnable = 1u;
    Create(cfg);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(19u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SecCtrlEncMng.EncInitFlg, 1u);
    ASSERT_NE(c->SecCtrlEncMng.pSecEncHandle, nullptr);
    EXPECT_EQ(c->SecCtrlEncMng.SecOpenFlag, 0u) << "no loss yet";
    EXPECT_EQ(FramePackets(19u, 0u).size(), 3u) << "a closed encoder passes the packets";

    StmProcEncParam loss{};
    loss.udwEncNo = 19u;
    loss.udwLostRate = 1000u;
    SendRecord(MSG_APP_STMPROC_REMOTE_LOST_RATE, loss);
    VspcBarrier();
    EXPECT_EQ(c->SecCtrlEncMng.LostLevel, 3u);
    EXPECT_EQ(c->SecCtrlEncMng.SecOpenFlag, 1u);
    EXPECT_EQ(c->EncRealMaxSliceSize, 500u) << "the high-loss table's cut length at 2 Mbit/s";
    size_t all = 0;
    size_t fragments = 0;
    for (uint32_t f = 1; f <= 8u; ++f) {
        for (const Bytes &p : FramePackets(19u, f)) {
            all += 1u;
            fragments += (p.size() > 13u && (p[12] & 0x1Fu) == 28u) ? 1u : 0u;
            EXPECT_LE(p.size(), 512u + 64u) << "the packer's new maximum";
        }
    }
    EXPECT_GT(fragments, 8u * 3u) << "500-byte slices: more fragments per frame";
    EXPECT_GT(all, fragments) << "check packets among them";
    // Deleted while the FEC control is still in its slot: the encoder and its memory go too.
    StmProcEncParam del{};
    del.udwEncNo = 19u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    EXPECT_EQ(c->SecCtrlEncMng.pSecEncHandle, nullptr);
    EXPECT_EQ(c->SecCtrlEncMng.EncInitFlg, 0u);
    InboxOf(TASKIDX_VCTL).Clear();
}

// The FEC road end to end: frames packed through a send channel's real Reed-Solomon encoder,
// one data packet of a frame lost on the way, and a receive channel's real decoder giving the
// depacketiser the same packets as when nothing was lost.
TEST_F(StmProcEncChnTest, LostPacketIsRestoredByTheReceiveChannel)
{
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlSendFns());
    StmProcEncConfig cfg = Config(18u);
    cfg.stEncCap.udwH264EncProfile = 66u;
    cfg.udwSecCap = 3u;
    cfg.udwSecEnable = 1u;
    Create(cfg);
    StmProcEncParam loss{};
    loss.udwEncNo = 18u;
    loss.udwLostRate = 1000u;
    SendRecord(MSG_APP_STMPROC_REMOTE_LOST_RATE, loss);
    VspcBarrier();
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(18u);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SecCtrlEncMng.SecOpenFlag, 1u);
    std::vector<Bytes> stream;
    for (uint32_t f = 1; f <= 8u; ++f) {
        for (Bytes &p : FramePackets(18u, f)) {
            stream.push_back(std::move(p));
        }
    }
    // A fragment in the middle of the stream: a data packet, not a check packet.
    size_t lost = stream.size();
    for (size_t i = stream.size() / 2u; i < stream.size(); ++i) {
        if (stream[i].size() > 13u && (stream[i][12] & 0x1Fu) == 28u && (stream[i][13] & 0xC0u) == 0u) {
            lost = i;
            break;
        }
    }
    ASSERT_LT(lost, stream.size());
    const std::vector<Bytes> whole = ThroughDecoder(stream, {});
    ASSERT_FALSE(whole.empty());
    const std::vector<Bytes> repaired = ThroughDecoder(stream, {lost});
    // Every packet, the lost one restored whole: its sequence, payload and the frame word at
    // 8..11, which no check covers.
    ASSERT_EQ(repaired.size(), whole.size()) << "packet " << lost << " of " << stream.size();
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(repaired[i], whole[i]);
    }
    StmProcEncParam del{};
    del.udwEncNo = 18u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    InboxOf(TASKIDX_VCTL).Clear();
}

// Where the payload of an RTP packet starts (behind CSRCs and the header extension), or 0.
size_t PayloadAt(const Bytes &p)
{
    if (p.size() < 12u) {
        return 0u;
    }
    size_t at = 12u + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0u) {
        if (p.size() < at + 4u) {
            return 0u;
        }
        at += 4u + 4u * ((static_cast<size_t>(p[at + 2u]) << 8) | p[at + 3u]);
    }
    return at < p.size() ? at : 0u;
}

// A fragment from the middle of a NAL unit (neither its first nor its last): a data packet of
// the stream, never a check packet.
bool MiddleFragment(const Bytes &p, uint32_t proto)
{
    const size_t at = PayloadAt(p);
    if (at == 0u) {
        return false;
    }
    if (proto == STMPROC_PROTO_H265) {
        return p.size() > at + 2u && ((p[at] >> 1) & 0x3Fu) == 49u && (p[at + 2u] & 0xC0u) == 0u;
    }
    return p.size() > at + 1u && (p[at] & 0x1Fu) == 28u && (p[at + 1u] & 0xC0u) == 0u;
}

// A VidEc check packet: an SEI NAL unit (the stream itself carries none).
bool CheckPacket(const Bytes &p, uint32_t proto)
{
    const size_t at = PayloadAt(p);
    return at != 0u && (proto == STMPROC_PROTO_H265 ? ((p[at] >> 1) & 0x3Fu) == 39u : (p[at] & 0x1Fu) == 6u);
}

// With VYRA_SEC_DEC_SEED_DIR set, a stretch of a protected stream around the lost packet, without
// it, is written there as a seed of the receive FEC entry's fuzz target (its input form: the
// scheme byte, then each packet behind its 2-byte length).
void WriteSecDecSeed(const char *name, uint32_t cap, uint32_t proto, const std::vector<Bytes> &stream, size_t lost)
{
    const char *dir = std::getenv("VYRA_SEC_DEC_SEED_DIR");
    if (dir == nullptr) {
        return;
    }
    const uint8_t scheme = cap == 1u ? 0u : cap == 2u ? 1u : cap == 3u ? 2u : 3u;
    Bytes seed = {static_cast<uint8_t>(scheme | (proto == STMPROC_PROTO_H265 ? 4u : 0u))};
    const size_t from = lost > 15u ? lost - 15u : 0u;
    for (size_t i = from; i < stream.size() && i < lost + 15u; ++i) {
        if (i != lost) {
            seed.push_back(static_cast<uint8_t>(stream[i].size()));
            seed.push_back(static_cast<uint8_t>(stream[i].size() >> 8));
            seed.insert(seed.end(), stream[i].begin(), stream[i].end());
        }
    }
    std::string file = std::string(dir) + "/";
    for (const char *c = name; *c != '\0'; ++c) {
        file += std::isalnum(static_cast<unsigned char>(*c)) ? static_cast<char>(std::tolower(*c)) : '_';
    }
    FILE *f = std::fopen((file + ".bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(seed.data(), 1u, seed.size(), f), seed.size());
    std::fclose(f);
}

// The FEC road of every scheme: frames through a real send channel's FEC encoder (opened by a
// loss report), data packets lost in the second half of the stream (each one alone, and for the
// schemes with several checks a group's two in a row), the rest through a receive channel's real
// decoder of the same scheme. Every packet leaves as in the loss-free run, each lost one restored
// whole: sequence, timestamp, marker, payload and the word at 8..11, which carries the frame
// sequence and which no scheme's check rows cover. The groups span frames, so a group's check
// packets (and its first packet, whose header SEC6 keeps) carry another frame's word than some of
// the packets they restore.
TEST_F(StmProcEncChnTest, LostPacketIsRestoredOnEveryScheme)
{
    // The whole FEC control, as the stream processing starts with it: the decoder's output
    // callback reads the recovery failures through it.
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
    struct Case {
        const char *name;
        uint32_t cap, proto, profile;
        bool pairs; // two losses in a row are within the checks
    };
    const Case cases[] = {{"TND H.264", 1u, STMPROC_PROTO_H264, 66u, false},
                          {"STND H.264", 2u, STMPROC_PROTO_H264, 66u, false},
                          {"RS H.264 static", 3u, STMPROC_PROTO_H264, 66u, true},
                          {"RS H.264 dynamic", 3u, STMPROC_PROTO_H264, 100u, true},
                          {"RS H.265", 3u, STMPROC_PROTO_H265, 0u, true},
                          {"SEC6 H.264", 5u, STMPROC_PROTO_H264, 100u, true},
                          {"SEC6 H.265", 5u, STMPROC_PROTO_H265, 0u, true}};
    constexpr uint32_t kEnc = 19u;
    auto road = [this](const Case &k) {
        StmProcEncConfig cfg = Config(kEnc, k.proto);
        cfg.stEncCap.udwH264EncProfile = k.profile;
        if (k.proto == STMPROC_PROTO_H265) {
            cfg.udwRTPPacketMode = JBXV_RFC_MODE_H265_FU;
        }
        cfg.udwSecCap = k.cap;
        cfg.udwSecEnable = 1u;
        Create(cfg);
        StmProcEncParam loss{};
        loss.udwEncNo = kEnc;
        loss.udwLostRate = 1000u;
        SendRecord(MSG_APP_STMPROC_REMOTE_LOST_RATE, loss);
        VspcBarrier();
        StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(kEnc);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->SecCtrlEncMng.SecOpenFlag, 1u);
        std::vector<Bytes> stream;
        for (uint32_t f = 1; f <= 9u; ++f) {
            for (Bytes &p : FramePackets(kEnc, f, k.proto)) {
                stream.push_back(std::move(p));
            }
        }
        size_t lost = stream.size();
        for (size_t i = stream.size() / 2u; i < stream.size() && lost == stream.size(); ++i) {
            lost = MiddleFragment(stream[i], k.proto) ? i : lost;
        }
        ASSERT_LT(lost, stream.size());
        WriteSecDecSeed(k.name, k.cap, k.proto, stream, lost);
        const std::vector<Bytes> whole = ThroughDecoder(stream, {}, k.cap, k.proto);
        ASSERT_FALSE(whole.empty());
        // The losses: every data packet from the middle fragment up to the stream's last checks
        // (the group after them is still open when the stream stops; SEC6, whose checks cover a
        // window of groups, up to the checks before them), alone, and with its successor where
        // that is a data packet too.
        size_t lastCheck = stream.size() - 1u;
        for (int runs = k.cap == 5u ? 2 : 1; runs > 0 && lastCheck > lost; --runs) {
            while (lastCheck > lost && !CheckPacket(stream[lastCheck], k.proto)) {
                --lastCheck;
            }
            while (lastCheck > lost && CheckPacket(stream[lastCheck - 1u], k.proto)) {
                --lastCheck;
            }
            if (runs > 1 && lastCheck > lost) {
                --lastCheck;
            }
        }
        std::vector<std::set<size_t>> losses;
        for (size_t i = lost; i + 1u < lastCheck; ++i) {
            if (CheckPacket(stream[i], k.proto)) {
                continue;
            }
            losses.push_back({i});
            if (k.pairs && !CheckPacket(stream[i + 1u], k.proto)) {
                losses.push_back({i, i + 1u});
            }
        }
        EXPECT_GE(losses.size(), 6u);
        size_t otherFrames = 0;
        for (const std::set<size_t> &drop : losses) {
            SCOPED_TRACE("lost " + std::to_string(*drop.begin()) + (drop.size() > 1u ? " and the next" : ""));
            const std::vector<Bytes> repaired = ThroughDecoder(stream, drop, k.cap, k.proto);
            ASSERT_EQ(repaired.size(), whole.size()) << "of " << stream.size();
            for (size_t i = 0; i < whole.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(repaired[i], whole[i]);
            }
            // A loss whose group's checks carry another frame's word than its own.
            for (size_t d : drop) {
                const bool before = k.cap == 1u; // TND sends a group's checks ahead of its data
                size_t check = d;
                do {
                    check = before ? check - 1u : check + 1u;
                } while (check < stream.size() && !CheckPacket(stream[check], k.proto));
                if (check < stream.size() &&
                    Bytes(stream[check].begin() + 8, stream[check].begin() + 12) != Bytes(stream[d].begin() + 8, stream[d].begin() + 12)) {
                    ++otherFrames;
                }
            }
        }
        if (k.cap == 3u) {
            EXPECT_GT(otherFrames, 0u) << "the groups span frames";
        }
        StmProcEncParam del{};
        del.udwEncNo = kEnc;
        SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
        VspcBarrier();
        InboxOf(TASKIDX_VCTL).Clear();
        (void)CodecGot();
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        road(k);
        // A case that stopped early still leaves no channel behind.
        if (JBXVStmProcGetOneSendChnMgnt(kEnc) != nullptr) {
            StmProcEncParam del{};
            del.udwEncNo = kEnc;
            SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
            VspcBarrier();
            (void)CodecGot();
        }
    }
}

std::atomic<uint32_t> g_fecClock{1000u};
uint32_t FecClock()
{
    return g_fecClock.load();
}

// VSPS packs frames through the channel's FEC encoder while VSPC takes loss reports that open,
// re-level and close it, and one-second ticks that run the redundancy cycle: every frame's
// packets arrive and every buffer comes back.
TEST_F(StmProcEncChnTest, FecControlWhileVspsPacks)
{
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlSendFns());
    JbxvStmProcSeamSetClock(FecClock);
    StmProcEncConfig cfg = Config(20u);
    cfg.stEncCap.udwH264EncProfile = 66u;
    cfg.udwSecCap = 3u;
    cfg.udwSecEnable = 1u;
    Create(cfg);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(20u);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->SecCtrlEncMng.pSecEncHandle, nullptr);
    constexpr uint32_t kRounds = 30u;
    const uint32_t rates[] = {1000u, 500u, 0u, 2500u, 0u, 0u};
    size_t packets = 0;
    for (uint32_t i = 0; i < kRounds; ++i) {
        StmProcEncParam loss{};
        loss.udwEncNo = 20u;
        loss.udwLostRate = rates[i % 6u];
        loss.constLostNum = i % 5u;
        g_fecClock.fetch_add(4000u);
        SendRecord(MSG_APP_STMPROC_REMOTE_LOST_RATE, loss);
        Send(TASKIDX_COMMON, TASKIDX_VSPC, 0x6022u, 0u, 0u, 0u);
        packets += FramePackets(20u, i).size();
    }
    VspcBarrier();
    EXPECT_GE(packets, 3u * kRounds);
    StmProcEncParam del{};
    del.udwEncNo = 20u;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    EXPECT_EQ(c->SecCtrlEncMng.pSecEncHandle, nullptr);
    JbxvStmProcSeamSetClock(nullptr);
    InboxOf(TASKIDX_VCTL).Clear();
}

// The word a rebuilt packet takes, from what the decoder received before: its frame's; for a
// frame none of whose packets came, the one after the latest earlier frame's (in 16 bits, as the
// receive path carries it), unless its header already has that earlier frame's word (a real SSRC
// stays); nothing earlier known: the header's.
TEST(FrameWords, RebuiltPacketTakesItsFramesWord)
{
    auto packet = [](uint32_t ts, uint32_t word) {
        Bytes p(20u, 0u);
        p[0] = 0x80u;
        p[4] = static_cast<uint8_t>(ts >> 24);
        p[5] = static_cast<uint8_t>(ts >> 16);
        p[6] = static_cast<uint8_t>(ts >> 8);
        p[7] = static_cast<uint8_t>(ts);
        std::memcpy(p.data() + 8, &word, sizeof word);
        return p;
    };
    auto wordOf = [](const Bytes &p) {
        uint32_t w = 0;
        std::memcpy(&w, p.data() + 8, sizeof w);
        return w;
    };
    struct Row {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> received; // timestamp, word
        uint32_t ts, header, want;
    };
    const Row rows[] = {
        {"a packet of its frame came", {{3000u, 7u}, {6000u, 8u}, {9000u, 9u}}, 6000u, 9u, 8u},
        {"the frame's later word wins", {{3000u, 7u}, {3000u, 70u}}, 3000u, 1u, 70u},
        {"a whole frame lost", {{3000u, 7u}, {9000u, 9u}}, 6000u, 9u, 8u},
        {"the latest earlier frame counts", {{3000u, 7u}, {6000u, 8u}, {12000u, 10u}}, 9000u, 10u, 9u},
        {"across the timestamp's wrap", {{0xFFFFF000u, 41u}}, 0x00000100u, 50u, 42u},
        {"16 bits wrap", {{3000u, 0xFFFFu}}, 6000u, 5u, 0u},
        {"a real SSRC stays", {{3000u, 0x44332211u}, {9000u, 0x44332211u}}, 6000u, 0x44332211u, 0x44332211u},
        {"an earlier frame's word in the header where words change", {{3000u, 7u}, {9000u, 9u}}, 6000u, 7u, 8u},
        {"nothing earlier", {{9000u, 9u}}, 6000u, 9u, 9u},
        {"nothing received", {}, 6000u, 9u, 9u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        videc::FrameWords w{};
        videc::FrameWordsReset(&w);
        for (const auto &p : r.received) {
            const Bytes b = packet(p.first, p.second);
            videc::FrameWordsNote(&w, b.data(), static_cast<uint32_t>(b.size()));
        }
        Bytes rebuilt = packet(r.ts, r.header);
        videc::FrameWordsRestore(&w, rebuilt.data(), static_cast<uint32_t>(rebuilt.size()));
        EXPECT_EQ(wordOf(rebuilt), r.want);
        const Bytes head = packet(r.ts, 0u);
        EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + 8), Bytes(head.begin(), head.begin() + 8)) << "only the word";
    }
    // Short packets and null records are refused without a touch; the table keeps the last frames.
    videc::FrameWords w{};
    videc::FrameWordsNote(&w, nullptr, 20u);
    Bytes shortPkt = packet(3000u, 5u);
    videc::FrameWordsNote(&w, shortPkt.data(), 11u);
    EXPECT_EQ(w.udwCount, 0u);
    videc::FrameWordsRestore(nullptr, shortPkt.data(), 20u);
    EXPECT_EQ(wordOf(shortPkt), 5u);
    for (uint32_t f = 0; f < 3u * videc::kFrameWords; ++f) {
        const Bytes b = packet(3000u * f, 100u + f);
        videc::FrameWordsNote(&w, b.data(), static_cast<uint32_t>(b.size()));
    }
    EXPECT_EQ(w.udwCount, videc::kFrameWords);
    Bytes last = packet(3000u * (3u * videc::kFrameWords - 1u), 0u);
    videc::FrameWordsRestore(&w, last.data(), static_cast<uint32_t>(last.size()));
    EXPECT_EQ(wordOf(last), 100u + 3u * videc::kFrameWords - 1u);
}

}  // namespace
}  // namespace stmproc_test
