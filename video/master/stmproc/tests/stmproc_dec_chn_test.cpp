// VSPC's decoder channels driven from a test task sending as VCTL, with a test task as VCODEC
// on the real bus: create (UC264 as H.264, the depacketiser, the FEC decoder before it), update,
// delete with the frame buffer going back, pause, freeze, output and discard modes, FEC
// capability changes and the need-report flag; failures free what a create made. The fixture
// checks that every pool buffer came back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "rfc3984_test_support.h"
#include "jbxv_secctrl_dec.h"
#include "stmproc_fixture.h"
#include "stmproc_records.h"
#include "vyra_test_wait.h"

namespace stmproc_test {
namespace {

using video_master_test::Lines;
using DecCfg = std::vector<uint32_t>;

// Zero-fills the whole record and then sets four words, so a case states just what it varies. The
// vector must hold at least 50 words, because several cases send its data with a literal length of
// 200 bytes.
DecCfg Config(uint32_t decNo, uint32_t proto = STMPROC_PROTO_H264, uint32_t secCap = 0u)
{
    DecCfg c(JBXV_STMPROC_DEC_CFG_WORDS, 0u);
    c[kDecCfgDecNo] = decNo;
    c[kDecCfgProto] = proto;
    c[kDecCfgSecCap] = secCap;
    c[kDecCfgIsSvc] = 0u;
    return c;
}

// Copies the words into a pool buffer and sends that, so the caller's storage may be a temporary
// such as Config(4u).data(), which dies at the end of the calling statement.
void SendWords(uint16_t msgId, const void *words, size_t len, uint16_t subId = 0u)
{
    const auto *p = static_cast<const uint8_t *>(words);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(p, p + len));
    // A failed assertion returns from this helper only. The calling test runs on without its
    // message, so later mismatches there can stem from this point.
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, msgId, subId, reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(len),
         JBXV_BUFFER_QMSG);
}

void SendParam(uint16_t msgId, const StmProcDecParam &rec, uint16_t subId = 0u)
{
    SendWords(msgId, &rec, sizeof rec, subId);
}

// Value-initialised, so an unset field reaches VSPC as zero: Param(9u) sent as a freeze message
// carries udwDecFreeze 0.
StmProcDecParam Param(uint32_t decNo)
{
    StmProcDecParam p{};
    p.udwDecNo = decNo;
    return p;
}

// What VCODEC received from everything VSPC handled so far: a message of the test's own behind
// them in the queue tells when they are all in.
std::vector<Got> CodecGot()
{
    // Raised before each use, so the first id is 0x7F01 and the next call waits for a different
    // one. The static keeps the count across test cases.
    static uint16_t marker = 0x7F00u;
    marker = static_cast<uint16_t>(marker + 1u);
    const uint16_t id = marker;
    // The marker goes straight to VCODEC and not through VSPC. It lands behind what VSPC has
    // already forwarded, so callers need a VspcBarrier() first; without it a forward can arrive
    // after the marker and show up in the next call's result.
    Send(TASKIDX_VCTL, TASKIDX_VCODEC, id, 0u, 0u, 0u);
    std::vector<Got> got;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            got = InboxOf(TASKIDX_VCODEC).Items();
            return !got.empty() && got.back().msg.usMsgID == id;
        },
        30000));
    // Emptied so that the next call starts from nothing. That is why some cases call CodecGot()
    // and ignore the result: it discards the forwards of their setup.
    InboxOf(TASKIDX_VCODEC).Clear();
    // After a timeout the last item is a real message, not the marker, and it stays in the result.
    if (!got.empty() && got.back().msg.usMsgID == id) {
        got.pop_back();
    }
    return got;
}

// Calls in order, each with one number. VSPC's task appends here while it handles a message and
// there is no lock, so a test reads or clears the list only after VspcBarrier().
std::vector<std::pair<std::string, uint32_t>> g_fec;
uint32_t g_createDecRc = 0u;
bool g_depacketiserBeforeFec = false;
uint32_t Rec(const char *what, uint32_t n)
{
    g_fec.emplace_back(what, n);
    return 0u;
}
// The lambdas capture nothing and keep their records in the globals above. Entries not set here,
// such as those for encoders, stay null.
StmProcFecCtrlFns DecFec()
{
    StmProcFecCtrlFns f{};
    f.createDec = [](StmProcRecvChn *c) {
        g_depacketiserBeforeFec = c->pRfc3984Handle != nullptr;
        c->SecCtrlDecMng.udwSecOpenFlag = 1u;
        (void)Rec("createDec", c->stChnPublic.udwChnCdcNo);
        return g_createDecRc;
    };
    f.deleteDec = [](StmProcRecvChn *c) { return Rec("deleteDec", c->stChnPublic.udwChnCdcNo); };
    f.deleteSec6Dec = [](StmProcRecvChn *c) { return Rec("deleteSec6Dec", c->stChnPublic.udwChnCdcNo); };
    // From here on the recorded number is the argument (capability, switch state or protocol),
    // where the create and delete entries record the decoder number.
    f.ctrlDecChn = [](StmProcRecvChn *, uint32_t cap) { return Rec("ctrlDecChn", cap); };
    f.decSwitch = [](StmProcRecvChn *, uint32_t on) { return Rec("decSwitch", on); };
    f.sec6DecSwitch = [](StmProcRecvChn *, uint32_t on) { return Rec("sec6DecSwitch", on); };
    f.setDecVidPtl = [](StmProcRecvChn *, uint32_t proto) { return Rec("setDecVidPtl", proto); };
    f.sec6SetDecVidPtl = [](StmProcRecvChn *, uint32_t proto) { return Rec("sec6SetDecVidPtl", proto); };
    return f;
}
// Static storage, because the cases install the table by its address and VSPC calls through it
// from its own task.
const StmProcFecCtrlFns kFec = DecFec();

class StmProcDecChnTest : public StmProcTest {
protected:
    // VCODEC off the bus for the rest of the test, once it has everything sent to it before.
    void RemoveCodec()
    {
        (void)CodecGot();
        // Tells TearDown to skip its drain, which would otherwise wait for a marker that no task
        // receives.
        codecGone_ = true;
        RemoveTestTask(TASKIDX_VCODEC);
    }
    bool codecGone_ = false;
    void SetUp() override
    {
        StmProcTest::SetUp();
        // These globals outlive the fixture object, so each case has to reset them.
        g_fec.clear();
        g_createDecRc = 0u;
        g_depacketiserBeforeFec = false;
    }
    void TearDown() override
    {
        // The next case finds the FEC control the stream processing starts with.
        JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
        for (uint32_t i = 0; i < JBXV_STMPROC_RECV_CHN_NUM; ++i) {
            StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(i);
            if (c->stChnPublic.udwChnIsActive == 1u) {
                SendParam(MSG_APP_STMPROC_M3_DELETE_DEC, Param(c->stChnPublic.udwChnCdcNo));
            }
        }
        // The deletes are only queued so far. The activity check below holds once VSPC has handled
        // them.
        VspcBarrier();
        if (!codecGone_) {
            (void)CodecGot();
        }
        for (uint32_t i = 0; i < JBXV_STMPROC_RECV_CHN_NUM; ++i) {
            EXPECT_EQ(JBXVStmProcGetOneRecvChnMgntByIdx(i)->stChnPublic.udwChnIsActive, 0u) << i;
        }
        // Comes last, when the channels have released their buffers and VCODEC's inbox is drained.
        StmProcTest::TearDown();
    }
    // Returns after VSPC has handled the create, so the channel table can be read at once. The
    // forward to VCODEC still has to be collected with CodecGot().
    static void Create(const DecCfg &cfg)
    {
        SendWords(MSG_APP_STMPROC_M3_CREATE_DEC, cfg.data(), cfg.size() * 4u);
        VspcBarrier();
    }
};

TEST_F(StmProcDecChnTest, CreateMakesTheDepacketiserAndTellsTheCodec)
{
    const uint32_t used = g_stmProcRecvChnMgnt.udwChnUsedNum;
    Create(Config(3u, STMPROC_PROTO_UC264));
    const std::vector<Got> got = CodecGot();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_M3_CREATE_DEC);
    EXPECT_EQ(got[0].msg.usSubMsgID, 3u);
    ASSERT_EQ(got[0].data.size(), 200u);
    DecCfg fwd(JBXV_STMPROC_DEC_CFG_WORDS);
    std::memcpy(fwd.data(), got[0].data.data(), 200u);
    EXPECT_EQ(fwd[kDecCfgProto], 2u) << "UC264 goes to the codec as H.264";
    EXPECT_EQ(fwd[kDecCfgSendTaskId], static_cast<uint32_t>(TASKIDX_VSPC));
    EXPECT_EQ(fwd[kDecCfgSecEnable], 1u);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(3u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_stmProcRecvChnMgnt.udwChnUsedNum, used + 1u);
    // The stored protocol word becomes 2 as well, so this flag is what still tells a UC264 channel
    // from a plain H.264 one.
    EXPECT_EQ(c->stRunInfo.udwLyncUC264, 1u);
    EXPECT_EQ(c->stDecConfig[kDecCfgProto], 2u);
    // Channel ids of receivers start at 12: table index 0 has id 12 and index 49 has id 61.
    EXPECT_EQ(c->stChnPublic.udwChnID, static_cast<uint32_t>(c - g_stmProcRecvChnMgnt.astRecvChn) + 12u);
    EXPECT_EQ(c->bKeyFrameRecvd, 1u);
    EXPECT_EQ(c->profileIdc, 100u);
    const StmProcSecCtrlDecMng zero{};
    EXPECT_EQ(std::memcmp(&c->SecCtrlDecMng, &zero, sizeof zero), 0) << "no FEC: the FEC state all zero";
    ASSERT_NE(c->pRfc3984Handle, nullptr);
    Rfc3984ChnStatus st{};
    ASSERT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(c->pRfc3984Handle, RFC3984_CMD_GET_STATUS, &st), 0);
    EXPECT_EQ(st.eChnType, RFC3984_CHN_UNPACK);
    EXPECT_EQ(st.eInType, RFC3984_IN_RTP);
    EXPECT_EQ(st.udwChn, c->stChnPublic.udwChnID);
    // The depacketiser's packets reach the channel through the buffer callbacks.
    const rfc3984_test::Bytes pkt =
        rfc3984_test::Rtp(7u, 9000u, true, rfc3984_test::H264Nal(0x65u, 100u), 0x11223344u);
    // The test never returns this buffer. It passes to the depacketiser, which gives it back
    // through the channel.
    auto *buf = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, pkt));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Process(c->pRfc3984Handle, buf, static_cast<int32_t>(pkt.size()), 0u, 0u, 0u),
              0);
    uint32_t word;
    // Bytes 8 to 11 are copied as they lie in the packet, so frameSeq must hold them without a
    // byte-order conversion.
    std::memcpy(&word, pkt.data() + 8, sizeof word);
    EXPECT_EQ(c->frameSeq, word);
}

TEST_F(StmProcDecChnTest, FiftyFirstCreateIsRefused)
{
    // Decoders 100 to 149 fill the table of 50. The absolute counts below rely on the previous
    // case having left the table empty.
    for (uint32_t d = 0; d < JBXV_STMPROC_RECV_CHN_NUM; ++d) {
        SendWords(MSG_APP_STMPROC_M3_CREATE_DEC, Config(100u + d).data(), 200u);
    }
    VspcBarrier();
    EXPECT_EQ(CodecGot().size(), 50u);
    EXPECT_EQ(g_stmProcRecvChnMgnt.udwChnUsedNum, 50u);
    Create(Config(200u));
    EXPECT_TRUE(Lines().Contains("can't get a idle recv channel mgnt."));
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(200u), nullptr);
    EXPECT_EQ(g_stmProcRecvChnMgnt.udwChnUsedNum, 50u);
    EXPECT_TRUE(CodecGot().empty());
}

TEST_F(StmProcDecChnTest, UpdateDeletePauseFreezeAndModes)
{
    Create(Config(4u));
    CodecGot();
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(4u);
    ASSERT_NE(c, nullptr);
    // A protocol change without FEC re-sets the depacketiser's protocol and forwards.
    SendWords(MSG_APP_STMPROC_M3_UPDATE_DEC, Config(4u, STMPROC_PROTO_H265).data(), 200u);
    // The mode travels in the sub id and the message has no buffer and names no decoder.
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 2u, 0u, 0u);
    // One record serves three messages, and each handler picks its own field: the freeze takes
    // udwDecFreeze, the output mode udwOutputMode.
    StmProcDecParam p = Param(4u);
    p.udwDecFreeze = 1u;
    p.udwOutputMode = 1u;
    SendParam(MSG_APP_STMPROC_M3_FREEZE_DEC, p, 56000u);
    SendParam(MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE, p);
    SendParam(MSG_APP_M3_SET_DEC_NEED_REPORT, p);
    VspcBarrier();
    std::vector<Got> got = CodecGot();
    ASSERT_EQ(got.size(), 5u);
    // In the order of sending, since all five pass through VSPC's one queue: update, discard mode,
    // freeze, output mode, need-report.
    const uint16_t ids[] = {0x600bu, 0x6013u, 0x6009u, 0x600cu, 0x6011u};
    for (size_t i = 0; i < 5u; ++i) {
        EXPECT_EQ(got[i].msg.usMsgID, ids[i]) << i;
    }
    EXPECT_EQ(got[0].data.size(), 200u);
    EXPECT_EQ(got[0].msg.usSubMsgID, 4u);
    EXPECT_EQ(got[1].msg.usSubMsgID, 2u);
    EXPECT_EQ(got[1].bufType, static_cast<uint32_t>(JBXV_BUFFER_BUTT)) << "the discard mode goes without data";
    EXPECT_EQ(got[2].msg.usSubMsgID, 56000u);
    for (size_t i = 2; i < 5u; ++i) {
        EXPECT_EQ(got[i].data.size(), 80u);
    }
    EXPECT_EQ(c->stDecConfig[kDecCfgProto], 3u);
    EXPECT_EQ(c->stDecConfig[kDecCfgFreezeFlag], 1u);
    EXPECT_EQ(c->stDecConfig[kDecCfgOutputMode], 1u);
    EXPECT_TRUE(Lines().Contains("Set discard frame mode to 2."));

    // A pause the codec cannot be told of still answers 0 and gives its buffer back.
    RemoveCodec();
    SendParam(MSG_APP_STMPROC_M3_PAUSE_DEC, Param(4u));
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("send pause dec msg fail! DecNO 4"));

    // The delete gives the channel's frame buffer back and releases the channel even unheard.
    c->stRawStmInfo.pucFrameBuf = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QIDE, std::vector<uint8_t>(16)));
    // Planted by the test while VSPC is idle behind the barrier. From here only the channel's
    // delete gives the buffer back.
    ASSERT_NE(c->stRawStmInfo.pucFrameBuf, nullptr);
    SendParam(MSG_APP_STMPROC_M3_DELETE_DEC, Param(4u));
    VspcBarrier();
    EXPECT_TRUE(Lines().Contains("send delete dec msg fail! DecNO 4"));
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(4u), nullptr);
    // Unknown decoders: refused, buffers back through the dispatcher.
    for (uint16_t id : {MSG_APP_STMPROC_M3_DELETE_DEC, MSG_APP_STMPROC_M3_PAUSE_DEC, MSG_APP_STMPROC_M3_FREEZE_DEC,
                        MSG_APP_STMPROC_SET_DEC_SEC_CAP}) {
        SendParam(id, Param(4u));
    }
    SendWords(MSG_APP_STMPROC_M3_UPDATE_DEC, Config(4u).data(), 200u);
    VspcBarrier();
    // Five messages are refused, and the log accounts for each: this line twice and the three
    // below once each.
    EXPECT_EQ(Lines().Count("can't find the recv channel mgnt, DecNO 4."), 2u);
    EXPECT_TRUE(Lines().Contains("can't get a send channel mgnt. udwDecNo 4."));
    EXPECT_TRUE(Lines().Contains("can't get any channel mgnt. udwCdcNo 4."));
    EXPECT_TRUE(Lines().Contains("can't get a recv channel mgnt. decNo 4."));
}

TEST_F(StmProcDecChnTest, FecDecoderComesBeforeTheDepacketiserAndGoesWithAFailedCreate)
{
    JbxvStmProcSetFecCtrlFns(&kFec);
    Create(Config(5u, STMPROC_PROTO_H264, 3u));
    EXPECT_EQ(g_fec, (std::vector<std::pair<std::string, uint32_t>>{{"createDec", 5u}}));
    EXPECT_FALSE(g_depacketiserBeforeFec);
    ASSERT_NE(JBXVStmProcGetOneRecvChnMgnt(5u), nullptr);
    // A failing FEC decoder: the channel goes.
    g_fec.clear();
    // Set while VSPC is idle, before the create that is to fail. Decoder 5 stays active and is
    // left to TearDown.
    g_createDecRc = 3u;
    Create(Config(6u, STMPROC_PROTO_H264, 5u));
    EXPECT_TRUE(Lines().Contains("JBXVStmSecCreateDec error!ret: 3!"));
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(6u), nullptr);
    // The codec cannot be told: the FEC decoder and the depacketiser go with the channel.
    g_createDecRc = 0u;
    g_fec.clear();
    RemoveCodec();
    Create(Config(7u, STMPROC_PROTO_H264, 5u));
    EXPECT_TRUE(Lines().Contains("send create dec msg fail!"));
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(7u), nullptr);
    // Capability 5 belongs to the SEC6 family, so the clean-up calls deleteSec6Dec and not
    // deleteDec.
    EXPECT_EQ(g_fec, (std::vector<std::pair<std::string, uint32_t>>{{"createDec", 7u}, {"deleteSec6Dec", 7u}}));
}

TEST_F(StmProcDecChnTest, FecCapabilityChangesRemoveTheOldFamilyFirst)
{
    JbxvStmProcSetFecCtrlFns(&kFec);
    using Calls = std::vector<std::pair<std::string, uint32_t>>;
    // A channel is created with pre and switched to cur. The old decoder is deleted only when 5 is
    // left or entered from another non-zero value: 5 to 3 deletes, 2 to 3 stays in the family, 0
    // to 3 has nothing to delete. Going from 3 to 0 passes the 0 on without a delete, and 3 to 3
    // calls nothing.
    struct Case {
        uint32_t pre, cur;
        Calls calls;
    };
    const Case cases[] = {
        {5u, 3u, {{"deleteSec6Dec", 8u}, {"ctrlDecChn", 3u}}},
        {0u, 3u, {{"ctrlDecChn", 3u}}},
        {3u, 5u, {{"deleteDec", 8u}, {"ctrlDecChn", 5u}}},
        {5u, 1u, {{"deleteSec6Dec", 8u}, {"ctrlDecChn", 1u}}},
        {2u, 3u, {{"ctrlDecChn", 3u}}},
        {3u, 0u, {{"ctrlDecChn", 0u}}},
        {3u, 3u, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pre) + "->" + std::to_string(c.cur));
        Create(Config(8u, STMPROC_PROTO_H264, c.pre));
        CodecGot();
        // Drops the createDec record of the setup, so the comparison sees the capability change
        // alone.
        g_fec.clear();
        StmProcDecParam p = Param(8u);
        p.udwSecCap = c.cur;
        SendParam(MSG_APP_STMPROC_SET_DEC_SEC_CAP, p);
        VspcBarrier();
        EXPECT_EQ(g_fec, c.calls);
        StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgnt(8u);
        EXPECT_EQ(r->stDecConfig[kDecCfgSecCap], c.cur);
        EXPECT_EQ(r->SecCtrlDecMng.udwSecOpenFlag, c.cur != 0u ? 1u : 0u);
        const std::vector<Got> got = CodecGot();
        // One forward in each case, also for 3 to 3, where the FEC control is not called.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_SET_DEC_SEC_CAP);
        SendParam(MSG_APP_STMPROC_M3_DELETE_DEC, Param(8u));
        VspcBarrier();
        CodecGot();
    }
    // A freeze with sub id 56000 resets the FEC decoder's switch; another sub id does not; a
    // protocol update turns the switch off around the new protocol.
    Create(Config(9u, STMPROC_PROTO_H264, 5u));
    g_fec.clear();
    SendParam(MSG_APP_STMPROC_M3_FREEZE_DEC, Param(9u), 56000u);
    SendParam(MSG_APP_STMPROC_M3_FREEZE_DEC, Param(9u), 100u);
    VspcBarrier();
    // Both calls come from the first freeze, off and then on again. The one with sub id 100 adds
    // none.
    EXPECT_EQ(g_fec, (Calls{{"sec6DecSwitch", 0u}, {"sec6DecSwitch", 1u}}));
    g_fec.clear();
    // The capability stays 5, so the protocol is the only change, and the SEC6 entries are the
    // ones expected.
    SendWords(MSG_APP_STMPROC_M3_UPDATE_DEC, Config(9u, STMPROC_PROTO_H265, 5u).data(), 200u);
    VspcBarrier();
    EXPECT_EQ(g_fec, (Calls{{"sec6DecSwitch", 0u}, {"sec6SetDecVidPtl", 3u}, {"sec6DecSwitch", 1u}}));
    CodecGot();
}

}  // namespace
}  // namespace stmproc_test
