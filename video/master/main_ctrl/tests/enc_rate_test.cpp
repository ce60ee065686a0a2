// The frame-rate and bit-rate policy and the settings for every CPU, at the stream processing's
// test task: the values the tables of the policy give, and what is sent for each setting.
#include <cstring>

#include "device_info_internal.h"
#include "enc_record_golden.h"
#include "enc_side_fixture.h"
#include "master_test_support.h"

namespace enc_side_test {
namespace {

using video_master_test::Lines;

// The result is br * (100 - r) / 100 in whole numbers, so 2001 at 50 gives 1000. A reduction of up
// to 80 is applied, and 81 leaves the rate as it was: 2000 stays 2000 instead of falling to 380.
TEST_F(EncSideTest, BitRateByReduceRate)
{
    const struct {
        uint32_t br, r, want;
    } cases[] = {{2000u, 20u, 1600u}, {2000u, 80u, 400u}, {2000u, 81u, 2000u}, {2001u, 50u, 1000u}, {4000000u, 0u, 4000000u}};
    for (const auto &c : cases) {
        EXPECT_EQ(JBXV_GetEncBRByReduceRate(c.br, c.r), c.want) << c.br << " at " << c.r;
    }
}

// The message carries kbit/s and the port keeps bit/s. The stream holds both the rate as asked for
// and the rate after the FEC reduction.
TEST_F(EncSideTest, BitRateMessageSetsThePortAndTellsTheStreamProcessing)
{
    struct Case {
        const char *name;
        uint32_t kbit, reduce, stmType;
        uint32_t wantEncBr, wantPortBr;
    };
    // 2000 less 20 % is 1600 kbit/s, which the port gets as 1600000. The floor works on the port
    // only: 20 kbit/s stays 20 in the stream, but becomes 30000 instead of 20000 in the port of
    // stream type 0. Type 1 keeps 20000.
    const Case cases[] = {
        {"reduced by 20 %", 2000u, 20u, 0u, 1600u, 1600000u},
        {"main stream floor", 20u, 0u, 0u, 20u, 30000u},
        {"second stream has none", 20u, 0u, 1u, 20u, 20000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmEncInfo *e = Stream(100u);
        // The reduction is read while the message is handled, so it must be in the record before
        // that.
        e->stFecParams.udwReduceRate = c.reduce;
        JbxvEncPortInfo *port = ReadyPort(100u);
        port->ulStmType = c.stmType;
        Clear(TASKIDX_VSPC);
        JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x2020u, 100u, c.kbit, 0u};
        JBXV_McDealSetEncBitRateMsg(&msg);
        EXPECT_EQ(e->udwBR, c.kbit);
        EXPECT_EQ(e->udwEncBR, c.wantEncBr);
        EXPECT_EQ(port->targetFmt.bitRate, c.wantPortBr);
        const std::vector<Got> got = Received(TASKIDX_VSPC);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6006u);
        EXPECT_EQ(Word(got[0], 0u), 4u);
        // The command carries the port's value, with reduction and floor already applied, not the
        // rate that was asked for.
        EXPECT_EQ(Word(got[0], 3u), c.wantPortBr);
    }
    // No encoder port yet: kept for the creation, nothing sent.
    JbxvStmEncInfo *e = Stream(101u);
    // 12 is one past the last port and so stands for a stream that has none. The call still
    // succeeds, since the rate has been stored.
    JBXV_StmEnc_GetStmCfgInfoPtr(101u)->ulEncPortNo = 12u;
    Clear(TASKIDX_VSPC);
    JBXV_S_MESSAGE later{TASKIDX_VCTL, 0x2020u, 101u, 3000u, 0u};
    EXPECT_EQ(JBXV_McDealSetEncBitRate(&later), 0u);
    EXPECT_EQ(e->udwEncBR, 3000u);
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
    const struct {
        uint16_t stm;
        uint32_t want;
    } refused[] = {{95u, 0x70000722u}, {102u, 0x70000723u}};
    // 95 lies below the first encoder stream, while 102 is in range but was not set up in this
    // test. The two refusals have different codes.
    for (const auto &r : refused) {
        JBXV_S_MESSAGE m{TASKIDX_VCTL, 0x2020u, r.stm, 3000u, 0u};
        EXPECT_EQ(JBXV_McDealSetEncBitRate(&m), r.want);
    }
    EXPECT_EQ(JBXV_McDealSetEncBitRate(nullptr), 0x70000721u);
}

// ReadyPort is not called here, so the configured rate can only be stored, and the inbox has to
// stay empty to the end.
TEST_F(EncSideTest, ConfiguredFrameRateIsKeptWhileThePortIsNotReady)
{
    // 0 is refused and leaves the record at 255 with its flag clear. 61 is accepted, but stored as
    // 255 with the flag set. 30 and 60 are stored as given.
    const struct {
        uint32_t fr, result, stored;
    } cases[] = {{0u, 0x70000741u, 255u}, {61u, 0u, 255u}, {30u, 0u, 30u}, {60u, 0u, 60u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fr);
        // Sets the record up afresh for each rate; otherwise the flag set by an accepted rate
        // would still be there for the next one.
        Stream(103u);
        EXPECT_EQ(JBXV_McModifyFrameRate(103u, c.fr, 1u), c.result);
        const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(103u);
        EXPECT_EQ(cfg->ulUICfgFrameRate, c.stored);
        EXPECT_EQ(cfg->ulUICfgFRFlag, c.result == 0u ? 1u : 0u);
    }
    EXPECT_EQ(JBXV_McModifyFrameRate(90u, 30u, 1u), 0x70000742u);
    JBXV_Stm_SetEnableIcon(103u, 0u);
    EXPECT_EQ(JBXV_McModifyFrameRate(103u, 30u, 1u), 0x70000743u);
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
}

// The channel's rate is scaled by the ratio of the two picture sizes, so that the macroblock load
// stays about the same, and is then capped at 60.
TEST_F(EncSideTest, FrameRateFromTheChannelAndThePictureSizes)
{
    struct Case {
        const char *name;
        uint32_t chnFmt, chnFr, portFmt, proto, stmType;
        uint32_t want;
    };
    // 30 * (1920 * 1080) / (1280 * 720) is 67.5, cut to 67 and capped at 60. The other way round
    // it is 13.3, cut to 13. A custom format has no table size to scale with and gives 0.
    const Case cases[] = {
        {"1080p30 channel on a 720p port: 67, kept at 60", 57u, 30u, 31u, 2u, 0u, 60u},
        {"720p30 channel on a 1080p port: 13", 31u, 30u, 57u, 2u, 0u, 13u},
        {"same format: the channel rate", 57u, 30u, 57u, 2u, 0u, 30u},
        {"H.263 main stream on 4CIF", 20u, 30u, 20u, 1u, 0u, 25u},
        {"custom channel format: 0", 145u, 30u, 57u, 2u, 0u, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmEncInfo *e = Stream(104u);
        e->udwFormat = c.chnFmt;
        e->udwFR = c.chnFr;
        e->udwProto = c.proto;
        e->udwStreamType = c.stmType;
        JbxvEncPortInfo *port = ReadyPort(104u);
        port->targetFmt.format = c.portFmt;
        const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(104u);
        EXPECT_EQ(JBXV_GetFrByCfgFrameRate(e, port, 8u, cfg), c.want);
    }
    // The scaled rate: below 30 kept, 30..59 become 30, 60 and above 60.
    JbxvEncPortInfo *port = ReadyPort(104u);
    port->targetFmt.format = 57u;
    const struct {
        uint32_t fmt, fr, want;
    } scaled[] = {{57u, 29u, 29u}, {57u, 45u, 30u}, {57u, 60u, 60u}, {77u, 8u, 32u < 60u ? 30u : 60u}, {57u, 61u, 0u}};
    for (const auto &s : scaled) {
        EXPECT_EQ(JBXV_AdjFrByEncChnParam(8u, s.fmt, s.fr), s.want) << s.fmt << "@" << s.fr;
    }
    // Port 12 is out of range, and the answer is 0, the same as for a rate that cannot be used.
    EXPECT_EQ(JBXV_AdjFrByEncChnParam(12u, 57u, 30u), 0u);
    // The largest product the checks let through stays within 32 bits.
    EXPECT_LT(60ull * 5472u * 3078u, 1ull << 31);
}

// The rate asked for is fitted to the capture rate first, then capped by the target, and is at
// least 1 in the end.
TEST_F(EncSideTest, FrameRateMessageCapsByCaptureAndTarget)
{
    struct Case {
        const char *name;
        uint32_t fr, viFr, tarFr, openSec;
        uint32_t want;
        bool withBitRate;
    };
    // At a capture rate of 50, 30 becomes 25, and a target of 15 then lowers that to 15. A target
    // of 0 sets no cap, as the first case shows. A capture rate of 0 would give 0, which is raised
    // to 1.
    const Case cases[] = {
        {"capture at 50 turns 30 into 25", 30u, 50u, 0u, 0u, 25u, false},
        {"capture caps the rate", 30u, 20u, 0u, 0u, 20u, false},
        {"a target of 15 caps 25", 30u, 50u, 15u, 0u, 15u, false},
        {"computed 0 becomes 1", 30u, 0u, 0u, 0u, 1u, false},
        {"FEC open sends the bit rate after the frame rate", 30u, 60u, 0u, 1u, 30u, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmEncInfo *e = Stream(105u);
        e->udwFormat = 57u;
        e->udwStreamType = 0u;
        JbxvEncPortInfo *port = ReadyPort(105u);
        port->targetFmt.format = 57u;
        port->targetFmt.frameRate = c.tarFr;
        port->targetFmt.bitRate = 2000000u;
        port->inputFmt.frameRate = c.viFr;
        port->FecOpenSec = c.openSec;
        Clear(TASKIDX_VSPC);
        JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x2021u, 105u, c.fr, 0u};
        JBXV_McDealSetEncFrameRateMsg(&msg);
        // The stream keeps the rate as asked for, while the port and the command below carry the
        // limited one. A later change of the capture rate can therefore start again from the full
        // wish.
        EXPECT_EQ(e->udwFR, c.fr);
        EXPECT_EQ(port->cfgFmt.frameRate, c.want);
        const std::vector<Got> got = Received(TASKIDX_VSPC);
        // An open FEC makes the bit rate follow the new frame rate. The order matters to this
        // check: the frame rate has to be the first message.
        ASSERT_EQ(got.size(), c.withBitRate ? 2u : 1u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6005u);
        EXPECT_EQ(Word(got[0], 0u), 9u);
        EXPECT_EQ(Word(got[0], 2u), c.want);
        if (c.withBitRate) {
            EXPECT_EQ(got[1].msg.usMsgID, 0x6006u);
            EXPECT_EQ(Word(got[1], 3u), 2000000u);
        }
    }
}

TEST_F(EncSideTest, StartFlagAndFarEndLoss)
{
    JbxvStmEncInfo *e = Stream(100u);
    JbxvEncPortInfo *port = ReadyPort(100u);
    JBXV_S_MESSAGE start{TASKIDX_VCTL, 0x202eu, 100u, 1u, 0u};
    JbxvMcDealSetEncStartFlag(&start);
    // The loss comes in hundredths of a percent: 250 is shown as 2.5 in the statistics, but kept
    // as the raw 250 in the stream, the port and word 10 of the command. The second parameter
    // travels on in word 11.
    JBXV_S_MESSAGE loss{TASKIDX_VCTL, 0x2038u, 100u, 250u, 1u};
    JBXV_McDealLostRateMsg(&loss);
    EXPECT_FLOAT_EQ(e->stStatistics.LostRate, 2.5f);
    EXPECT_EQ(e->udwLatestLostRate, 250u);
    EXPECT_EQ(port->FecRemLossRate, 250u);
    const std::vector<Got> got = Received(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x601cu);
    EXPECT_EQ(got[0].msg.usSubMsgID, 4u);
    EXPECT_EQ(got[0].msg.ulParam1, 1u);
    EXPECT_EQ(got[1].msg.usMsgID, 0x6017u);
    EXPECT_EQ(Word(got[1], 0u), 4u);
    EXPECT_EQ(Word(got[1], 10u), 250u);
    EXPECT_EQ(Word(got[1], 11u), 1u);
    // The loss of a stream whose port is not ready is stored, not sent.
    JBXV_Enc_SetReady(4u, 0u);
    JBXV_S_MESSAGE later{TASKIDX_VCTL, 0x2038u, 100u, 1000u, 0u};
    JBXV_McDealLostRateMsg(&later);
    EXPECT_FLOAT_EQ(e->stStatistics.LostRate, 10.0f);
    EXPECT_TRUE(Received(TASKIDX_VSPC).size() == 2u);
    JBXV_S_MESSAGE bad{TASKIDX_VCTL, 0x202eu, 94u, 1u, 0u};
    // A stream below the range gives 1, while a null message has an error code of its own.
    EXPECT_EQ(JbxvMcSetEncStartFlag(&bad), 1u);
    EXPECT_EQ(JbxvMcSetEncStartFlag(nullptr), 0x70000841u);
}

// A start flag that comes before the encoder exists in stream processing (no CPU yet, or the CPU
// known and the creation not posted) is kept, not sent to CPU 0xFFFFFFFF nor ahead of the
// creation; the creation sends it right behind itself, once, and a later flag goes at once.
TEST_F(EncSideTest, StartFlagBeforeTheEncoderExistsFollowsItsCreation)
{
    constexpr uint32_t kStm = 100u;
    constexpr uint32_t kPort = kStm - VIDEO_LOC_STREAM_FIRST;
    const struct {
        const char *name;
        bool cpuKnown;
    } cases[] = {{"no CPU yet", false}, {"CPU known, encoder not created", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enc_golden::Prepare({kStm, 57u, 1920u, 1080u, 30u, 4000000u, 100u});
        if (c.cpuKnown) {
            // Gives the port its CPU without creating the encoder, so the port is still not ready.
            // A check for a known CPU alone would send the flag too early in this case.
            ASSERT_EQ(JBXV_SetEncPortFormatAndLinkNum(kStm, kPort), 0u);
            ASSERT_EQ(JBXV_Enc_GetPortInfoPtr(kPort)->EncCpuId, JBXV_GetLocalCpuId());
        } else {
            ASSERT_EQ(JBXV_Enc_GetPortInfoPtr(kPort)->EncCpuId, 0xFFFFFFFFu);
        }
        ASSERT_EQ(JBXV_Enc_IsReady(kPort), 0u);
        Clear(TASKIDX_VSPC);
        Lines().Clear();
        JBXV_S_MESSAGE start{TASKIDX_VCTL, 0x202eu, kStm, 1u, 0u};
        EXPECT_EQ(JbxvMcSetEncStartFlag(&start), 0u);
        EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
        // Keeping the flag counts as success: the call returns 0 and must not log a failed send
        // either.
        EXPECT_FALSE(Lines().Contains("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed"));

        ASSERT_EQ(JBXV_MC_EncStart(kStm, 0u), 0u);
        ASSERT_EQ(JBXV_Enc_IsReady(kPort), 1u);
        // The creation must come first, since the start flag addresses an encoder that stream
        // processing knows only after that message.
        std::vector<Got> got = Received(TASKIDX_VSPC);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6000u);
        EXPECT_EQ(Word(got[0], 0u), kPort);
        EXPECT_EQ(got[1].msg.usMsgID, 0x601cu);
        EXPECT_EQ(got[1].msg.usSubMsgID, kPort);
        EXPECT_EQ(got[1].msg.ulParam1, 1u);
        // The kept flag went with the creation: nothing is left to send again.
        JbxvMcSendParkedEncStartFlag(kPort);
        EXPECT_EQ(Received(TASKIDX_VSPC).size(), 2u);

        JBXV_S_MESSAGE stop{TASKIDX_VCTL, 0x202eu, kStm, 0u, 0u};
        EXPECT_EQ(JbxvMcSetEncStartFlag(&stop), 0u);
        // The encoder exists now, so the stop flag is sent at once and becomes the third message;
        // the first two are still in the inbox.
        got = Received(TASKIDX_VSPC);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2].msg.usMsgID, 0x601cu);
        EXPECT_EQ(got[2].msg.usSubMsgID, kPort);
        EXPECT_EQ(got[2].msg.ulParam1, 0u);
        EXPECT_FALSE(Lines().Contains("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed"));
        // 4294967295 is 0xFFFFFFFF in decimal, the value of a port without a CPU. The line would
        // show that a message had been addressed to it.
        EXPECT_FALSE(Lines().Contains("ReceiverCpuId[4294967295]"));
        // The next case uses the same port and asserts that it is not ready before its creation.
        JBXV_Enc_SetReady(kPort, 0u);
    }
}

// A setting for all CPUs is stored once and sent once for each CPU in the list. A refused value
// does neither, and some accepted values are stored without being sent.
TEST_F(EncSideTest, SettingsForEveryCpu)
{
    // The terminal of this client: one chip, the local CPU.
    VideoTermInfo &term = DeviceTermInfo();
    // The terminal record and the four modes read below are shared by the whole process, so the
    // test saves them before the first change and puts them back for the tests after it.
    const VideoTermInfo savedTerm = term;
    term.chipNum = 1u;
    term.masterCpuId = JBXV_GetLocalCpuId();
    uint32_t cpus[16] = {};
    const uint32_t n = JBXV_GetSlaveCtrlCpuList(cpus, 16u);
    ASSERT_GE(n, 1u);
    // A count below the array's size shows that the list was not cut off, so n can serve as the
    // number of messages to expect.
    ASSERT_LT(n, 16u);
    const uint32_t adapt = JBXV_GetFrAdaptMode();
    const uint16_t closeTime = JBXV_GetSecCloseTime();
    const uint32_t hp = JBXV_GetSecSmallLostEnable();
    const uint32_t rtp = JBXV_GetRtpMode();
    struct Case {
        const char *name;
        uint16_t id, sub;
        uint16_t wantId;  // 0: nothing sent
    };
    const Case cases[] = {
        {"adapt mode 2 refused", 0x2026u, 2u, 0u},
        {"adapt mode 1", 0x2026u, 1u, 0x601bu},
        {"close time 0: stored, nothing sent", 0x2047u, 0u, 0u},
        {"close time 5", 0x2047u, 5u, 0x601au},
        {"10 % mode not a boolean", 0x2039u, 2u, 0u},
        {"10 % mode on", 0x2039u, 1u, 0x6019u},
        {"RTP flow-control mode stored only", 0x2027u, 2u, 0u},
        {"RTP flow-control mode 3 refused", 0x2027u, 3u, 0u},
    };
    // The cases build on each other: no value is reset in between, and the getters after the loop
    // show what the last accepted case of each setting left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear(TASKIDX_VSPC);
        JBXV_S_MESSAGE msg{TASKIDX_VCTL, c.id, c.sub, 0u, 0u};
        const JbxvMsgEntry *table = JbxvMcConfTable();
        JbxvMsgHandler handler = nullptr;
        for (uint32_t i = 0; i < VYRA_VIDEO_CONF_TABLE_NUM; ++i) {
            // Finds the handler through the configuration table, as a received message would, so a
            // wrong entry in the table fails here as well. If an id stood there twice, the later
            // entry would be used.
            handler = table[i].msgId == c.id ? table[i].pHandler : handler;
        }
        ASSERT_NE(handler, nullptr);
        handler(&msg);
        const std::vector<Got> got = Received(TASKIDX_VSPC);
        ASSERT_EQ(got.size(), c.wantId != 0u ? n : 0u);
        for (const Got &g : got) {
            EXPECT_EQ(g.msg.usMsgID, c.wantId);
            EXPECT_EQ(g.msg.usSubMsgID, c.sub);
        }
    }
    EXPECT_EQ(JBXV_GetFrAdaptMode(), 1u);
    EXPECT_EQ(JBXV_GetSecCloseTime(), 5u);
    EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 1u);
    // 2 is left from the accepted case; the refused 3 that came after it did not replace it.
    EXPECT_EQ(JBXV_GetRtpMode(), 2u);
    EXPECT_TRUE(Lines().Contains("Error! KXUP Set Fr adapt to 2"));
    EXPECT_TRUE(Lines().Contains("Error! KXUP Set SecCloseTime to 0!"));
    // The auxiliary delay: a change goes to every CPU, the same value again sends nothing.
    const uint32_t aux = JBXV_GetIsAuxDelay();
    // The value is flipped once and then sent again unchanged: n messages for the first pass, none
    // for the second.
    for (uint32_t v : {aux ^ 1u, aux ^ 1u}) {
        Clear(TASKIDX_VSPC);
        // Has to be worked out before the handler runs, because the handler stores v and the
        // comparison would then come out equal.
        const bool change = v != JBXV_GetIsAuxDelay();
        JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x2030u, static_cast<uint16_t>(v), 0u, 0u};
        JBXV_McDealSetIsAuxDelayMsg(&msg);
        EXPECT_EQ(JBXV_GetIsAuxDelay(), v);
        const std::vector<Got> got = Received(TASKIDX_VSPC);
        ASSERT_EQ(got.size(), change ? n : 0u);
        for (const Got &g : got) {
            EXPECT_EQ(g.msg.usMsgID, 0x6012u);
        }
    }
    JBXV_SetIsAuxDelay(aux);
    (void)JBXV_SetFrAdaptMode(adapt);
    (void)JBXV_SetSecCloseTime(closeTime);
    (void)JBXV_SetSecSmallLostEnable(hp);
    (void)JBXV_SetRtpMode(rtp);
    // Without a valid CPU list nothing is sent and the delay is not stored.
    term.chipNum = 0u;
    Clear(TASKIDX_VSPC);
    JBXV_McSetIsAuxDelay(aux ^ 1u);
    EXPECT_EQ(JBXV_GetIsAuxDelay(), aux);
    EXPECT_TRUE(Lines().Contains("invalid slaveCpuNum[0]."));
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
    term = savedTerm;
}

}  // namespace
}  // namespace enc_side_test
