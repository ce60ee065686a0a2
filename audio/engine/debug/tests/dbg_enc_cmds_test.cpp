// The send-side commands of module "Audio" through IAEDebug with the encoder sites' rig: the real
// encoder control behind the automixer's name, the codecs loaded by name. A stand-in control task
// keeps what the commands send and forwards the mixing task's messages to it by id, as the control
// task does; the engine manager is a recording task.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg_ids.h"
#include "audm_loop.h"
#include "audm_ready.h"
#include "auds_dbg_cmds.h"
#include "dbg_cmd_run.h"
#include "dbg_forwarding_ctrl.h"
#include "enc_test_rig.h"
#include "iae_api.h"
#include "iae_impl_utils.h"

namespace audtest {
namespace {

// Types each debug command by name and follows it to its effect: the reply text, the framed
// message and the field of the encoder site that changes. Two paths are watched. Messages for the
// control task land in ctrl_, which passes the listed ids on to the mixing task, and messages for
// the engine manager are read from mctrl_. A site may be inspected only after the mixing task has
// handled the message, so the tests read Handled() before a command and wait on it afterwards.
constexpr uint32_t kAudio = 6u;

CmdRun Cmd(const char *name, std::vector<std::string> args)
{
    return DbgCmd(kAudio, name, std::move(args));
}

using Seen = CtrlSeen;

class DbgEnc : public EncCtrl {
protected:
    void SetUp() override
    {
        EncCtrl::SetUp();
        AudmSetEngineReady(1u);
        // ctrl_ is a member, so it was constructed before SetUp ran. A fatal failure here keeps
        // the test body from running without its control task.
        ASSERT_EQ(ctrl_.RegResult(), 0u);
    }
    void TearDown() override
    {
        AudmSetEngineReady(0u);
        EncCtrl::TearDown();
    }
    // Runs a command whose one message the control stand-in forwards; waits until the mixing
    // task handled it. The message as the control task saw it.
    Seen Forwarded(const char *name, std::vector<std::string> args, const char *reply)
    {
        // Read before the command goes out. Read later, the count could already include this
        // message, and the wait below would be for one that never comes.
        const uint32_t before = Handled();
        const CmdRun r = Cmd(name, std::move(args));
        EXPECT_EQ(r.rc, 0);
        EXPECT_FALSE(r.texts.empty());
        // The EXPECT above does not stop the function, so the index needs its own guard.
        if (!r.texts.empty()) {
            EXPECT_EQ(r.texts[0], reply);
        }
        EXPECT_TRUE(ctrl_.WaitCount(1u));
        std::vector<Seen> got = ctrl_.Take();
        EXPECT_EQ(got.size(), 1u);
        EXPECT_TRUE(WaitHandled(before));
        // With nothing received the caller gets an empty Seen, since a value-returning function
        // cannot use ASSERT to stop the test.
        return got.empty() ? Seen{} : got[0];
    }

    // Only the ids listed here are passed on to the mixing task, so a command run through
    // Forwarded must send one of them or WaitHandled has nothing to see. As a derived-class member
    // it is destroyed before the EncCtrl base.
    ForwardingCtrl ctrl_{TASKIDX_AUDAM,
                         {AUD_MSG_FEC_SWITCH, AUD_MSG_ENC_HOLD, AUD_MSG_FEC_ENC_CTRL,
                          AUD_MSG_REMOTE_PKT_LOSS, AUD_MSG_AUTH_DTMF_NO}};
};

TEST_F(DbgEnc, ArgumentTable)
{
    // One number with 65 digits. Its row keeps the other three arguments of the dial that succeeds
    // further down, so only the length differs.
    const std::string digits65(65, '1');
    // Accepted rows matter as much as refused ones. Bitrates below 7000 are raised, so 6000 and 0
    // are both reported as 7000, while "-1" is taken as the unsigned 4294967295 and accepted as
    // the maximum. The site rows for 5 and 6 rely on no site having been added in this test.
    const std::vector<DbgRow> rows = {
        {"SetEncSeq", {"3", "70000"}, -1, "invalid param\r\n"},
        {"SetEncSeq", {"40", "1"}, -1, "invalid param\r\n"},
        {"SetOpusParam", {"6000"}, 1, "AudDbgSetOpusParam Failed!!\r\n"},
        {"SetOpusParam", {"x", "1"}, 1, "AudDbgSetOpusParam Failed!!\r\n"},
        {"SetOpusParam", {"6000", "0"}, 0, "AudDbgSetOpusParam: maxBitrate[7000] minBitrate[7000] SUCCESS!!\r\n"},
        {"SetOpusParam", {"-1", "8000"}, 0,
         "AudDbgSetOpusParam: maxBitrate[4294967295] minBitrate[8000] SUCCESS!!\r\n"},
        {"SetOpusParam", {"9000", "9000"}, 0, "AudDbgSetOpusParam: maxBitrate[9000] minBitrate[9000] SUCCESS!!\r\n"},
        {"SetEncSendMask", {"2", "3", "1"}, -1, "invalid param\r\n"},
        {"SetEncSendMask", {"1", "39", "256"}, -1, "invalid param\r\n"},
        {"SendDtmf", {"3", digits65, "1", "96"}, -1, "invalid param\r\n"},
        {"SendDtmf", {"3", "12", "2", "96"}, -1, "invalid param\r\n"},
        {"SendDtmf", {"3", "12", "1", "128"}, -1, "invalid param\r\n"},
        {"GetFecStatus", {"2"}, -1, "Wrong Comand.\r\n"},
        {"GetFecStatus", {"x"}, -1, nullptr},
        {"GetFecStatus", {}, -1, nullptr},
        {"GetFecStatus", {"1"}, 0, "DecSite Enable\r\n"},
        {"StartLocalLoop", {"1", "18", "1"}, -1, "invalid param\r\n"},
        {"StartLocalLoop", {"1", "17", "0"}, -1, "invalid param\r\n"},
        {"GetEncSite", {"1", "2"}, 0, "invalid param\r\n"},
        {"GetEncSite", {"5"}, 0, "Enc Site Isn't In Use!!!!"},
        {"SetNetATELogOn", {}, -1, "Comand Param Nums Invalid.\r\n"},
        {"SetNetATELogOn", {"2"}, -1, "Comand Param value Invalid.\r\n"},
        {"SetNetATELogOn", {"1"}, 0, "Send SET NetATE LogOn[1] Msg successfully.\r\n"},
        {"SetG7221CCodeMode", {"1"}, 0, "G7221C_POSITIVE_SEQ!!!"},
        {"SetEncNetATEEnable", {"3", "1"}, 0, "Set Enc RemoteNetATEEnable Success! g_bEncNetateEnable:[1]\r\n"},
        {"SetNetateDelay", {"6", "40"}, -1, "Site [6] not inUse"},
        {"GetEncNetATEInfo", {"6"}, 0, "Site [6] not inUse"},
        {"SetLocalLoopOpusBitRate", {"129"}, -1, "invalid param\r\n"},
        {"CtrlFec", {"3", "0", "1", "4"}, -1, "invalid param\r\n"},
        {"SwitchFec", {"3", "3"}, -1, "invalid param\r\n"},
        {"SetFec", {"3", "101"}, -1, "invalid param\r\n"},
        {"HoldEnc", {"3", "2"}, -1, "invalid param\r\n"},
    };
    ExpectRows(kAudio, rows);
    EXPECT_EQ(AudEncGetG7221cCodeMode(), 1u);
    // The SetG7221CCodeMode row left the mode at 1. It is not fixture state, and this fixture's
    // own SetUp and TearDown do not reset it.
    AudEncSetG7221cCodeMode(0u);
    EXPECT_TRUE(ctrl_.Take().empty()) << "no refused command sent anything";
}

TEST_F(DbgEnc, SequenceAndSendMaskReachTheSite)
{
    ASSERT_EQ(Add(Req{3, 0, 0, 1, 64}), 0u);
    // Taken afresh before each command. A stale count would let an earlier message satisfy the
    // wait, and the site would be read too soon.
    uint32_t before = Handled();
    CmdRun r = Cmd("SetEncSeq", {"3", "65535"});
    EXPECT_EQ(r.texts, std::vector<std::string>{"Succeed To Set Enc Seq <65535>.\r\n"});
    ASSERT_TRUE(WaitHandled(before));
    // 65535 is the largest value sixteen bits hold; the argument table shows 70000 being refused.
    EXPECT_EQ(Site(3).RtpSeq, 65535u);
    before = Handled();
    r = Cmd("SetEncSendMask", {"1", "3", "255"});
    EXPECT_EQ(r.texts, std::vector<std::string>{"Set Enc send mask Success! index:[1] type[3] mask[255]\r\n"});
    ASSERT_TRUE(WaitHandled(before));
    // The second argument, 3, picked the site whose mask changed; the first is only echoed as the
    // index in the reply.
    EXPECT_EQ(Site(3).sendVolMask, 255u);
    before = Handled();
    r = Cmd("SetEncTS", {"3", "480"});
    EXPECT_EQ(r.texts, std::vector<std::string>{"Set Enc TimeStampOffset successful!"});
    ASSERT_TRUE(WaitHandled(before));
    EXPECT_EQ(Site(3).TimeStampOffset, 480u);
    // The site report's four texts, then its network text when there is one.
    r = Cmd("GetEncSite", {"3"});
    ASSERT_GE(r.texts.size(), 3u);
    // rfind with position 0 can match only at the start, so this is a prefix test that tolerates
    // whatever follows.
    EXPECT_EQ(r.texts[0].rfind("InUse               : 1                   | SiteIndex         : 3", 0), 0u) << r.texts[0];
    EXPECT_NE(r.texts[0].find("0xbb000003"), std::string::npos);
    EXPECT_NE(r.texts[1].find("RtpSeq              : 65535"), std::string::npos) << r.texts[1];
    EXPECT_EQ(r.texts[2].rfind("\n\n**** NetATE Enc Info start ****\r\n", 0), 0u);
    r = Cmd("GetEncSite", {});
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(std::count(r.texts[0].begin(), r.texts[0].end(), '\n'), 41);
}

TEST_F(DbgEnc, FecControlBlockFraming)
{
    const Seen s = Forwarded("CtrlFec", {"3", "0", "1", "2"}, "Send FEC CTRL Msg successfully.\r\n");
    EXPECT_EQ(s.msg.uwMsgID, AUD_MSG_FEC_ENC_CTRL);
    EXPECT_EQ(s.msg.sdwParam2, 128);
    // The sub-id carries the padding in its upper bits: 128 - 16 = 112, and 112 << 8 is 0x7000.
    // The receiver gets the payload size back as 128 - 112 = 16, as the next check does.
    EXPECT_EQ(s.msg.uwSubMsgID, 0x7000u);
    EXPECT_EQ(128u - (s.msg.uwSubMsgID >> 8), 16u);
    ASSERT_EQ(s.data.size(), 128u);
    // The typed arguments were 3, 0, 1, 2, but the second word goes out as 1, so the block is not
    // a plain copy of the command line.
    const uint32_t words[4] = {3u, 1u, 1u, 2u};
    EXPECT_EQ(std::memcmp(s.data.data(), words, 16), 0);
    for (size_t i = 16; i < 128; ++i) EXPECT_EQ(s.data[i], 0u) << i;
    // The remote loss block: the loss as a float, three zero words.
    const Seen l = Forwarded("SetFec", {"3", "12"}, "Send SET FEC Msg successfully.\r\n");
    // Here the payload is 20 bytes, so the padding is 108. The loss sits in the second word, at
    // byte offset 4.
    EXPECT_EQ(l.msg.uwSubMsgID, (128u - 20u) << 8);
    float loss = 0.0f;
    std::memcpy(&loss, l.data.data() + 4, 4);
    EXPECT_EQ(loss, 12.0f);
    // The loop block: its exact 16 bytes to the engine manager, no extension.
    const CmdRun r = Cmd("StartLocalLoop", {"1", "17", "2"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"set loop success\r\n", ""}));
    const auto loops = Of(mctrl_, 1811u, 1u);
    ASSERT_EQ(loops.size(), 1u);
    // This message goes out unpadded: the second parameter is the true size, 16, and the sub-id
    // stays 0 instead of carrying a padding count.
    EXPECT_EQ(loops[0].msg.sdwParam2, 16);
    EXPECT_EQ(loops[0].msg.uwSubMsgID, 0u);
    ASSERT_EQ(loops[0].data.size(), 16u);
    const uint32_t loop[4] = {0u, AUDM_LOOP_LOCAL_CODEC, 17u, 2u};
    EXPECT_EQ(std::memcmp(loops[0].data.data(), loop, 16), 0);
    const CmdRun rate = Cmd("SetLocalLoopOpusBitRate", {"64"});
    EXPECT_EQ(rate.texts, (std::vector<std::string>{"set opus bitrate success\r\n", ""}));
    const auto rates = Of(mctrl_, 1820u, 1u);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0].msg.sdwParam1, 64);
}

TEST_F(DbgEnc, FecSwitchAndDialReachTheSiteByItsStreamPort)
{
    Req req{3, 4, 1, 1, 64};
    // The site starts with FEC off, so the switch to 1 below is a visible change.
    req.fec = 0;
    ASSERT_EQ(Add(req), 0u);
    Send(AUD_MSG_OUT_STREAM_START, kPort(3), 1);
    const Seen on = Forwarded("SwitchFec", {"3", "1"}, "Succeed Send FEC Switch Msg.\r\n");
    // The command names site 3, but the message carries that site's stream port. HoldEnc at the
    // end of this test differs: it sends the site number itself.
    EXPECT_EQ(static_cast<uint32_t>(on.msg.sdwParam1), kPort(3));
    EXPECT_EQ(Site(3).bUseFecEnc, 1u);
    (void)Forwarded("SwitchFec", {"3", "0"}, "Succeed Send FEC Switch Msg.\r\n");
    EXPECT_EQ(Site(3).bUseFecEnc, 0u);

    const Seen dial = Forwarded("SendDtmf", {"3", "123", "1", "96"}, "Send DTMF number successfully.\r\n");
    EXPECT_EQ(dial.msg.uwSubMsgID, (128u - 88u) << 8);
    uint32_t words[5] = {};
    std::memcpy(words, dial.data.data(), sizeof(words));
    // The last two words are in the reverse of the typed order: the command ends with 1, 96 and
    // the block with 96, 1. The digits follow these five words, at offset 20.
    EXPECT_EQ(words[0], kPort(3));
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(words[3], 96u);
    EXPECT_EQ(words[4], 1u);
    // Four bytes are compared, so the terminating zero after the digits is checked too.
    EXPECT_EQ(std::memcmp(dial.data.data() + 20, "123\0", 4), 0);
    EXPECT_EQ(Site(3).NeedSend2833Pkt, 1u) << "RFC 2833 packets queued for site 3";

    const Seen hold = Forwarded("HoldEnc", {"3", "1"}, "Send Enc Hold Msg successfully.\r\n");
    EXPECT_EQ(hold.msg.sdwParam1, 3);
    EXPECT_EQ(Site(3).HoldEnc, 1u);
}

}  // namespace
}  // namespace audtest
