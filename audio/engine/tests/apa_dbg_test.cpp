// The voice-processing debug commands through IAEDebug with a capturing output: exact texts and
// results, the messages they send on the real bus, and their parameter changes reaching the
// record only through the voice-processing task's side.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "audm_ready.h"
#include "auds_apa.h"
#include "auds_apa_dbg.h"
#include "auds_fence.h"
#include "auds_sf.h"
#include "engine_bus.h"
#include "iae_api.h"
#include "iae_impl_utils.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

constexpr uint32_t kAudModule = 6u;

// The table is a function-local static, so it is built on first use and then shared by
// SetUpTestSuite, which fills it, and Module, which hands it to the engine.
std::vector<IAEDebugCmd> &Table()
{
    static std::vector<IAEDebugCmd> t;
    return t;
}

// The pointer goes straight into the vector's storage, so a later push_back could leave it
// dangling. The suite therefore fills the table completely before any SetUp registers this
// function.
int32_t Module(const IAEDebugCmd **table, uint32_t *size)
{
    *table = Table().data();
    *size = static_cast<uint32_t>(Table().size());
    return 0;
}

// The context is the string whose address Debug put into the command info. Appending joins a
// command that prints in several pieces into one text. The length argument is ignored, so the text
// has to be null-terminated.
void Collect(const char *text, uint32_t, void *context)
{
    *static_cast<std::string *>(context) += text;
}

struct CmdRun {
    int32_t rc;
    std::string out;
};

// The arguments are taken by value because the handler receives writable char pointers: argv
// points into these copies, which live until the call has returned. An empty list gives a count of
// 0, and its argv pointer may then be null.
CmdRun Debug(const std::string &name, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    std::string out;
    IAEDebugInfo info = {kAudModule, 0u, name.c_str(), static_cast<uint32_t>(argv.size()), argv.data(), &out, Collect};
    const int32_t rc = IAEDebug(&info);
    return {rc, out};
}

// Two recording tasks take the names AUDCTRL and AUDMAEC on the bus, so a command's sends arrive
// where a test can inspect them. They are members, so each test gets a fresh pair, while the
// command table is built once and shared by the suite.
class ApaDbgTest : public ::testing::Test {
protected:
    // This has to run once per suite and not per test, since the table is static and push_back
    // would add each command again.
    static void SetUpTestSuite()
    {
        uint32_t n = 0;
        const AudApaDbgCmd *cmds = AudApaDbgGetCmds(&n);
        for (uint32_t i = 0; i < n; ++i) {
            // Zeroing the entry and copying at most one byte less than the name's size keeps the
            // name terminated, even when it is cut.
            IAEDebugCmd c = {};
            std::strncpy(c.name, cmds[i].name, sizeof(c.name) - 1);
            c.handler = cmds[i].handler;
            Table().push_back(c);
        }
    }
    // A failed assertion here is fatal, so the test body does not run without its module, or with
    // a task that did not register under its name.
    void SetUp() override
    {
        ASSERT_EQ(IAEDebugSetModule(kAudModule, Module), 0u);
        AudmSetEngineReady(1);
        for (RecordingTask *t : {&audctrl_, &audmaec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudApaInitProInfo();
    }
    // For audctrl_ this Stop can be the second one, because the failed-send test stops it itself.
    // Passing null takes the module's table away from the engine before the next SetUp registers
    // it again.
    void TearDown() override
    {
        audctrl_.Stop();
        audmaec_.Stop();
        (void)IAEDebugSetModule(kAudModule, nullptr);
        AudmSetEngineReady(0);
    }
    RecordingTask audctrl_{"AUDCTRL", 1024};
    RecordingTask audmaec_{"AUDMAEC", 1024};
};

// One command line with its expected result, its exact text and the message it causes. With
// ctrlMsg 0 the loop skips the message checks for that row, and ctrlP1 is not looked at.
struct Row {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    const char *out;
    uint32_t ctrlMsg; // the message AUDCTRL receives (0: none)
    int32_t ctrlP1;
};

TEST_F(ApaDbgTest, ArgumentsTextsAndMessages)
{
    // Refusals are not uniform: SetMaecEq answers 18 with a text but still returns 0, and others
    // return -1 with or without a text. The check can be on the text itself, since SetMaecResStep
    // takes 1 but refuses 01. In the longer mask row, the pairs 1 0.5 and 2 0.25 are printed with
    // six decimals and the 40 between them becomes the separator |40|, while the leading 2 and 5
    // do not show.
    const Row rows[] = {
        {"SwitchMaec", {"4", "1"}, 0, "", 0, 0},
        {"SwitchMaec", {"22", "1"}, -1, "", 0, 0},
        {"SwitchMaec", {"3", "2"}, -1, "", 0, 0},
        {"SwitchMaec", {"3"}, -1, "", 0, 0},
        {"SwitchMaec", {"3", "1"}, 0, "Switch Maec ANS Success! bSwitch[1]\r\n", 2006, 1},
        {"SwitchMaec", {"5", "0"}, 0, "Switch Maec ANS CTRANCE1 Success! ChnID1 bSwitch[0]\r\n", 0, 0},
        {"SwitchMaec", {"1", "1"}, -1, "ApaChnInfo is NULL\r\n", 0, 0},
        {"SwitchMaec", {"2", "5", "1", "0.5"}, 0, "mask: [1 0.500000]", 0, 0},
        {"SwitchMaec", {"2", "5", "1", "0.5", "40", "2", "0.25"}, 0, "mask: [1 0.500000] |40| [2 0.250000]", 0, 0},
        {"ResetMaec", {"3"}, 0, "Send Reset Maec Msg successfully.\r\n", 0, 0},
        {"ResetMaec", {"25"}, 0, "Send Reset Maec Msg successfully.\r\n", 2819, 0},
        {"ResetMaec", {"26"}, -1, "Error ChId\r\n", 0, 0},
        {"SetAEC", {"1"}, 0, "Send Set AEC Msg successfully.\r\n", 2004, 1},
        {"SetAEC", {"2"}, -1, "invalid param\r\n", 0, 0},
        {"SetAGC", {"3"}, 0, "Send Set AGC Msg successfully.\r\n", 2007, 3},
        {"SetAGC", {"4"}, -1, "invalid param\r\n", 0, 0},
        {"SetAmVE", {"0"}, 0, "Send Set AM VE Msg successfully.\r\n", 2046, 0},
        {"SetMaecSampleRate", {"1"}, 0, "Send Maec Sample Rate Msg ok.\r\n", 2836, 5},
        {"SetMaecSampleRate", {"0"}, 0, "Send Maec Sample Rate Msg ok.\r\n", 2836, 1},
        {"SetMaecSampleRate", {"2"}, -1, "invalid param\r\n", 0, 0},
        {"SetNoiseMode", {"1"}, 0, "set noise mode(0) success!!!!", 2023, 1},
        {"SetMaecEq", {"18"}, 0, "Bad Param\r\n", 0, 0},
        {"SetMaecEq", {"17"}, 0, "Set Maec Eq Success!\r\n", 0, 0},
        {"SetMaecResStep", {"1"}, 0, "Set Maec RES Step Success! ChnID1 bSwitch[1]\r\n", 0, 0},
        {"SetMaecResStep", {"01"}, -1, "invalid param\r\n", 0, 0},
        {"SetResOddEven", {"1"}, 0, "", 0, 0},
        {"SetResOddEven", {"x"}, -1, "", 0, 0},
        {"RemoveHF", {"anything"}, 0, "Not supported\r\n", 0, 0},
        {"SwitchMaecChn", {}, 0, "Switch Maec successfully\r\n", 0, 0},
        {"SetAnsExpectNoise", {"49"}, -1, "invalid param\r\n", 0, 0},
        {"SetAnsExpectNoise", {"90"}, 0, "Set Ans Expect Noise Level Success! ChnID1 ulValue[90]\r\n", 0, 0},
        {"SetMaecAnsMinGain", {"6"}, -1, "", 0, 0},
        {"SetMaecAnsEnhance", {"15", "1"}, -1, "invalid param\r\n", 0, 0},
    };
    // The rows run in order on the same engine state, and whatever an earlier row left at AUDCTRL
    // is dropped first, so that the count of 1 below belongs to the current row.
    for (const Row &row : rows) {
        (void)audctrl_.Take();
        const CmdRun r = Debug(row.cmd, row.args);
        std::string what = row.cmd;
        for (const std::string &a : row.args) what += " " + a;
        EXPECT_EQ(r.rc, row.rc) << what;
        EXPECT_EQ(r.out, row.out) << what;
        // The message arrives through the recording task, so the test waits for it before taking
        // it. The size assertion then guards the access to the first element.
        if (row.ctrlMsg != 0u) {
            ASSERT_TRUE(audctrl_.WaitCount(1)) << what;
            const std::vector<Received> got = audctrl_.Take();
            ASSERT_EQ(got.size(), 1u) << what;
            EXPECT_EQ(got[0].msg.uwMsgID, row.ctrlMsg) << what;
            EXPECT_EQ(AudSerMsgParam1I32(&got[0].msg), row.ctrlP1) << what;
        }
    }
    // Nothing else reached the service control task.
    EXPECT_TRUE(audctrl_.Take().empty());
}

TEST_F(ApaDbgTest, ParameterChangesGoThroughTheVoiceProcessingTask)
{
    // This is the engine's own record and not a copy, so comparing resSwitch before and after the
    // command shows whether the debug call wrote to it directly.
    AudApaParamRecord *live = AudApaGetParam();
    const uint8_t before = live->resSwitch;
    const CmdRun r = Debug("SwitchMaec", {"7", "1"});
    EXPECT_EQ(r.rc, 0);
    // One command produces two lines here, which Collect has joined in the order they were
    // printed.
    EXPECT_EQ(r.out, "Maec SWITCH_RES Success! ChnID1 bSwitch[1]\r\nSwitch Res Success! ChnID1 bSwitch[1]\r\n");
    // The debug thread left the record alone; the change went to AUDMAEC, then the apply.
    EXPECT_EQ(live->resSwitch, before);
    ASSERT_TRUE(audmaec_.WaitCount(1));
    const std::vector<Received> change = audmaec_.Take();
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].msg.uwMsgID, AUD_MSG_APA_DBG_PARAM);
    // The size has to match before the bytes are copied into the struct. The copy also avoids
    // reading the payload through a pointer that may not be aligned for it.
    ASSERT_EQ(change[0].data.size(), sizeof(AudApaDbgParamChange));
    AudApaDbgParamChange c;
    std::memcpy(&c, change[0].data.data(), sizeof(c));
    // The change names its field by the offset in the record and carries the new value, so the
    // receiver can apply it to whichever record it holds. That is what allows the local record
    // below.
    EXPECT_EQ(c.offset, offsetof(AudApaParamRecord, resSwitch));
    EXPECT_EQ(c.value, 1u);
    ASSERT_TRUE(audctrl_.WaitCount(1));
    const std::vector<Received> apply = audctrl_.Take();
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].msg.uwMsgID, AUD_MSG_APA_SET_ALL_PARAM);
    // What the voice-processing task does with it.
    AudApaParamRecord record = {};
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(record.resSwitch, 1u);
    // Offsets outside the debug commands' fields are refused.
    AudApaDbgParamChange bad = {static_cast<uint32_t>(sizeof(AudApaParamRecord)), 1u, 1u, {}};
    // An offset equal to the record's size is the first one past its end.
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &bad), 1u);
    // A known offset alone is not enough: resSwitch with 4 in the second member, where the case
    // before has 1, is refused too.
    bad = {static_cast<uint32_t>(offsetof(AudApaParamRecord, resSwitch)), 4u, 1u, {}};
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &bad), 1u);

    // A group beyond the record's group count.
    live->groupNum = 3;
    // With three groups, group 5 is answered with a text while the result stays 0, so only the
    // text tells this case from success.
    CmdRun g = Debug("SetMaecAnsEnhance", {"5", "1"});
    EXPECT_EQ(g.rc, 0);
    EXPECT_EQ(g.out, "Channel not Create!\r\n");
    g = Debug("SetMaecAnsEnhance", {"2", "1"});
    EXPECT_EQ(g.out, "set Maec ans enhance successfully\r\n");
    ASSERT_TRUE(audmaec_.WaitCount(1));
    // The vector returned by Take is a temporary, but it lives until the end of this statement, so
    // the copy is finished before its data goes away.
    std::memcpy(&c, audmaec_.Take()[0].data.data(), sizeof(c));
    // Groups are numbered from 1 on the command line. Group 2 is expected at nsDynGain plus 2, and
    // applying that change sets nsEnhance[1], so this pair of checks depends on how the two fields
    // lie in the record.
    EXPECT_EQ(c.offset, offsetof(AudApaParamRecord, nsDynGain) + 2u);
    record = {};
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(record.nsEnhance[1], 1u);
    CmdRun m = Debug("SetMaecAnsMinGain", {"5"});
    EXPECT_EQ(m.out, "Switch Maec Ans Min Gain Success! lAnsMinGain[5]\r\n"
                     "Switch Maec Ans Min Gain Success! ChnID1 lAnsMinGain[5]\r\n");
    // The record outlives this test, so the group count set above must not stay behind for the
    // others.
    live->groupNum = 0;
}

// The frequency-shift forms: the debug thread only sends; the switch, the start and the stop run
// where the voice-processing task applies the change.
TEST_F(ApaDbgTest, FrequencyShiftFormsRunOnTheVoiceProcessingTask)
{
    // An op of 0 marks a form that is refused and sends nothing to check. Otherwise op is compared
    // with the offset member of the change, which carries an operation code here instead of a
    // field offset.
    struct ShiftRow {
        std::vector<std::string> args;
        int32_t rc;
        const char *out;
        uint32_t op; // the operation AUDMAEC receives (0: none)
        uint32_t value;
        const char *text;
    };
    // The number of arguments helps to pick the form: 3 1 switches ANS in the table test, while 3
    // 2 1.5 is answered as not supported. After a leading 0, the second argument 1 starts and 2 or
    // 0 stops. The third travels as the text of a stop but is dropped for a start, and a fourth is
    // ignored.
    const ShiftRow rows[] = {
        {{"19", "1"}, 0, "Switch Sf Enable bSwitch[1]\r\n", AUD_APA_DBG_OP_SF_ENABLE, 1u, ""},
        {{"19", "0"}, 0, "Switch Sf Enable bSwitch[0]\r\n", AUD_APA_DBG_OP_SF_ENABLE, 0u, ""},
        {{"0", "1", "x"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_START, 0u, ""},
        {{"0", "2", "by hand"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_STOP, 0u, "by hand"},
        {{"0", "0", "r", "extra"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_STOP, 0u, "r"},
        {{"1", "5", "0"}, -1, "Not supported\r\n", 0u, 0u, ""},
        {{"3", "2", "1.5"}, -1, "Not supported\r\n", 0u, 0u, ""},
        {{"x", "2", "1.5"}, -1, "Not supported\r\n", 0u, 0u, ""},
    };
    for (const ShiftRow &row : rows) {
        std::string what = "SwitchMaec";
        for (const std::string &a : row.args) what += " " + a;
        const CmdRun r = Debug("SwitchMaec", row.args);
        EXPECT_EQ(r.rc, row.rc) << what;
        EXPECT_EQ(r.out, row.out) << what;
        if (row.op == 0u) {
            continue;
        }
        ASSERT_TRUE(audmaec_.WaitCount(1)) << what;
        const std::vector<Received> got = audmaec_.Take();
        ASSERT_EQ(got.size(), 1u) << what;
        EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_APA_DBG_PARAM) << what;
        ASSERT_EQ(got[0].data.size(), sizeof(AudApaDbgParamChange)) << what;
        AudApaDbgParamChange c;
        std::memcpy(&c, got[0].data.data(), sizeof(c));
        EXPECT_EQ(c.offset, row.op) << what;
        EXPECT_EQ(c.value, row.value) << what;
        EXPECT_STREQ(c.text, row.text) << what;
    }
    // No apply message follows these: they change no record field.
    EXPECT_TRUE(audctrl_.Take().empty());

    // What the voice-processing task does with them (the start allocates the whole recording
    // and is left to the shift module's own tests).
    AudApaParamRecord record = {};
    // Starting from the disabled state makes sure that the 1 read below comes from the applied
    // change.
    AudSfSetEnable(0u, 0u);
    AudApaDbgParamChange c = {};
    c.offset = AUD_APA_DBG_OP_SF_ENABLE;
    c.value = 1u;
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(AudSfIsEnabled(), 1u);
    c.value = 0u;
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(AudSfIsEnabled(), 0u);
    // Clearing the whole change removes the previous operation and value before the next one is
    // filled in.
    c = {};
    c.offset = AUD_APA_DBG_OP_SF_STOP;
    std::strcpy(c.text, "by hand");
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_STREQ(AudSfGetCtx()->reason, "by hand");
    EXPECT_EQ(AudSfGetCtx()->stop.load(), 1u);
    // An unterminated text is cut at the buffer's end and refused by the stop as too long.
    std::memset(c.text, 'a', sizeof(c.text));
    // The apply still returns 0 although the stop refuses the text, so the unchanged reason is the
    // only sign of the refusal.
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_STREQ(AudSfGetCtx()->reason, "by hand");
    // An operation code that the apply does not know gives 1, just like a bad field offset.
    c.offset = AUD_APA_DBG_OP_BASE + 99u;
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &c), 1u);
}

TEST_F(ApaDbgTest, XmlInfoPrintsTheChannelRow)
{
    // Both pointers lead to live engine state. The fields changed below are saved first and put
    // back at the end, so that other tests do not see them.
    AudApaChnInfo *chn = AudApaGetChnCtx();
    AudApaInfo *info = AudApaGetState();
    const AudApaChnInfo savedChn = *chn;
    const uint32_t savedRate = info->MaecWorkSR;
    chn->echoCnt = 2u;
    chn->enRefTrack = 1u;
    chn->enEchoBitsMode = 1u;
    chn->enableMaec = 1u;
    info->MaecWorkSR = 2u;
    const CmdRun r = Debug("GetMaecXmlInfo", {});
    EXPECT_EQ(r.rc, 0);
    // The same heading is expected twice: above the channel row, and again under the condition
    // title, where no row follows.
    const char *columns =
        "chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode\n";
    // The first literal is wrapped in a string so that the additions after it join text instead of
    // adding pointers. In the row, the work rate 2 appears as 2--48k and the echo bits mode 1 as
    // 1--32bit.
    EXPECT_EQ(r.out, std::string("-------Mix mixStrategy info:\r\n"
                                 "id  isAnd  workMode  micArrNumEq  micArrNumLe  micArrNumGe  linkMicArrId  trs3A  "
                                 "acousticFence  aiRCA  aiTRS  aiMic  usbMicId\n"
                                 "-------Maec Chnl info------\nchnCnt: 2 \n") +
                         columns + " 2--48k       2        1      2       1--32bit1--32bit         \n" +
                         "\n-------Maec Chnl Condition------\n" + columns);
    const CmdRun bad = Debug("GetMaecXmlInfo", {"1"});
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.out, "invalid param\r\n");
    chn->echoCnt = savedChn.echoCnt;
    chn->enRefTrack = savedChn.enRefTrack;
    chn->enEchoBitsMode = savedChn.enEchoBitsMode;
    chn->enableMaec = savedChn.enableMaec;
    info->MaecWorkSR = savedRate;
}

TEST_F(ApaDbgTest, FailedSendsPrintTheirFailureTexts)
{
    // Only AUDCTRL is taken off the bus while AUDMAEC keeps running, so the failure texts below
    // come from sends to the service control task. The line ends are part of the comparison, and
    // the ResetMaec text ends without a carriage return.
    audctrl_.Stop();
    (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
    EXPECT_EQ(Debug("SetAEC", {"1"}).out, "Send Set AEC Msg failed.\r\n");
    EXPECT_EQ(Debug("ResetMaec", {"25"}).out, "Send Reset Maec Msg failed.\n");
    EXPECT_EQ(Debug("SwitchMaec", {"3", "0"}).out, "Switch Maec ANS Fail!, bSwitch[0]\r\n");
    EXPECT_EQ(Debug("SwitchMaec", {"8", "1"}).out, "Switch Hp Fail! ChnID1 bSwitch[1]\r\n");
}

} // namespace
