// The voice-processing debug commands through IAEDebug with a capturing output: exact texts and
// results, the messages they send on the real bus, and their parameter changes reaching the
// record only through the voice-processing task's side.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "apa_d_api.h"
#include "apa_dbg_module.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ready.h"
#include "auds_apa.h"
#include "auds_apa_dbg.h"
#include "auds_fence.h"
#include "auds_sf.h"
#include "engine_bus.h"
#include "iae_api.h"
#include "iae_impl_utils.h"
#include "test_alloc_seam.h"
#include "vyra_test_paths.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

// The tests drive one command at a time through Debug, which hands back the result code and the
// collected text, and compare both with literals. AUDCTRL and AUDMAEC are recording receivers
// here, so a message that a command sends can be waited for, taken out and examined. Nothing
// applies a change by itself: a test copies it out of the AUDMAEC message, or builds one, and
// passes it to AudApaDbgApplyParamChange on its own thread. The channel context, the state and the
// live record are reached through global getters and outlive a test, so values set there have to
// be put back for the tests that run later in the same process.
constexpr uint32_t kAudModule = audtest::kAudDbgModule;
using CmdRun = audtest::ApaCmdRun;
using audtest::CollectText;

CmdRun Debug(const std::string &name, std::vector<std::string> args)
{
    return audtest::ApaDbg(name, std::move(args));
}

// Gives a test the registered debug module, an engine marked ready and two running receivers. The
// receivers are members, so a fresh pair is built for each test, while the library handle is
// shared by the suite.
class ApaDbgTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. RTLD_GLOBAL makes the library's symbols
    // available to objects loaded later, and the final 1 given to setenv replaces a value
    // inherited from the environment.
    static void SetUpTestSuite()
    {
        // The real voice library, loaded before the engine's bridge first looks for it by name.
        lib_ = dlopen(APA_LIB, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        setenv("VYRA_APA_BACKEND", "webrtc", 1);
    }
    void SetUp() override
    {
        ASSERT_EQ(IAEDebugSetModule(kAudModule, audtest::ApaDbgModule), 0u);
        AudmSetEngineReady(1);
        // Registration was tried when the members were constructed, so its result is checked
        // before the task is started. A failed ASSERT here ends SetUp and gtest then skips the
        // test body, but TearDown still runs.
        for (RecordingTask *t : {&audctrl_, &audmaec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudApaInitProInfo();
    }
    void TearDown() override
    {
        // Stop has to tolerate a second call, because FailedSendsPrintTheirFailureTexts has
        // already stopped audctrl_ when this runs.
        audctrl_.Stop();
        audmaec_.Stop();
        (void)IAEDebugSetModule(kAudModule, nullptr);
        AudmSetEngineReady(0);
    }
    RecordingTask audctrl_{"AUDCTRL", 1024};
    RecordingTask audmaec_{"AUDMAEC", 1024};
    // Static because SetUpTestSuite runs without a fixture object. The handle is kept open for the
    // rest of the process.
    static void *lib_;
};
void *ApaDbgTest::lib_ = nullptr;

// One command line and its expected outcome. The text is compared in full, so line ends and a
// missing final line break count too. StatusAndInfoArgumentRows uses the same type but reads just
// the first four members.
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
    // The result code alone does not tell whether a command did its work: SetMaecEq 18 answers 0
    // with "Bad Param", while SetAEC 2 answers -1. The message parameter is not always the typed
    // argument either: SetMaecSampleRate 1 sends 5 and SetMaecSampleRate 0 sends 1. Arguments are
    // also held to their spelling in places, as SetMaecResStep takes "1" but refuses "01".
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
    for (const Row &row : rows) {
        (void)audctrl_.Take();
        // Drops what an earlier row may have left, so the wait and the count of one below concern
        // this row's message.
        const CmdRun r = Debug(row.cmd, row.args);
        // The rebuilt command line labels the failure output, since several rows share a command
        // name.
        std::string what = row.cmd;
        for (const std::string &a : row.args) what += " " + a;
        EXPECT_EQ(r.rc, row.rc) << what;
        EXPECT_EQ(r.out, row.out) << what;
        if (row.ctrlMsg != 0u) {
            // The receiver is a task of its own, so the message is waited for before it is taken.
            // Without the wait, Take could come back empty although the command had sent it.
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
    AudApaParamRecord *live = AudApaGetParam();
    // Noted before the command runs, so that a write by the debug thread would show as a
    // difference afterwards.
    const uint8_t before = live->resSwitch;
    const CmdRun r = Debug("SwitchMaec", {"7", "1"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "Maec SWITCH_RES Success! ChnID1 bSwitch[1]\r\nSwitch Res Success! ChnID1 bSwitch[1]\r\n");
    // The debug thread left the record alone; the change went to AUDMAEC, then the apply.
    EXPECT_EQ(live->resSwitch, before);
    ASSERT_TRUE(audmaec_.WaitCount(1));
    const std::vector<Received> change = audmaec_.Take();
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].msg.uwMsgID, AUD_MSG_APA_DBG_PARAM);
    // An ASSERT, because the memcpy below reads sizeof(c) bytes from the payload and must not run
    // on a shorter one.
    ASSERT_EQ(change[0].data.size(), sizeof(AudApaDbgParamChange));
    AudApaDbgParamChange c;
    std::memcpy(&c, change[0].data.data(), sizeof(c));
    // A change names its field by the byte offset in AudApaParamRecord, so the sender and the
    // applying side must be built with the same record layout.
    EXPECT_EQ(c.offset, offsetof(AudApaParamRecord, resSwitch));
    EXPECT_EQ(c.value, 1u);
    ASSERT_TRUE(audctrl_.WaitCount(1));
    const std::vector<Received> apply = audctrl_.Take();
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].msg.uwMsgID, AUD_MSG_APA_SET_ALL_PARAM);
    // What the voice-processing task does with it.
    AudApaParamRecord record = {};
    // Applied to a zeroed local record, which leaves the live one untouched and means the 1 found
    // in resSwitch can only have come from this change.
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(record.resSwitch, 1u);
    // Offsets outside the debug commands' fields are refused.
    AudApaDbgParamChange bad = {static_cast<uint32_t>(sizeof(AudApaParamRecord)), 1u, 1u, {}, 0u, 0.0f};
    // The offset equals the record's size, so it points at the first byte past the end; a write
    // there would land outside the record.
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &bad), 1u);
    // A known offset is not enough by itself: with 4 as the second member the change is refused as
    // well.
    bad = {static_cast<uint32_t>(offsetof(AudApaParamRecord, resSwitch)), 4u, 1u, {}, 0u, 0.0f};
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &bad), 1u);

    // A group beyond the record's group count.
    live->groupNum = 3;
    // With a group count of 3, group 5 gets a text but still the result 0. Group 15 in the
    // argument rows is turned down earlier, as an invalid parameter with -1.
    CmdRun g = Debug("SetMaecAnsEnhance", {"5", "1"});
    EXPECT_EQ(g.rc, 0);
    EXPECT_EQ(g.out, "Channel not Create!\r\n");
    g = Debug("SetMaecAnsEnhance", {"2", "1"});
    EXPECT_EQ(g.out, "set Maec ans enhance successfully\r\n");
    ASSERT_TRUE(audmaec_.WaitCount(1));
    std::memcpy(&c, audmaec_.Take()[0].data.data(), sizeof(c));
    // Groups count from 1 and the array from 0. Group 2 addresses the byte two past nsDynGain, and
    // applying the change shows that this byte is nsEnhance[1]. Moving either field in the record
    // would break this arithmetic.
    EXPECT_EQ(c.offset, offsetof(AudApaParamRecord, nsDynGain) + 2u);
    // Cleared again so that the earlier resSwitch change plays no part in the next check.
    record = {};
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(record.nsEnhance[1], 1u);
    // The accepted counterpart of the 6 that ArgumentsTextsAndMessages sees refused. It prints two
    // lines, the second with the channel.
    CmdRun m = Debug("SetMaecAnsMinGain", {"5"});
    EXPECT_EQ(m.out, "Switch Maec Ans Min Gain Success! lAnsMinGain[5]\r\n"
                     "Switch Maec Ans Min Gain Success! ChnID1 lAnsMinGain[5]\r\n");
    // The count lives in the live record, so it would otherwise carry over into later tests.
    live->groupNum = 0;
}

// The frequency-shift forms: the debug thread only sends; the switch, the start and the stop run
// where the voice-processing task applies the change.
TEST_F(ApaDbgTest, FrequencyShiftFormsRunOnTheVoiceProcessingTask)
{
    // A shift form and the message expected from it. These travel in the same AudApaDbgParamChange
    // as a field write, with an operation code where a field write has its byte offset.
    struct ShiftRow {
        std::vector<std::string> args;
        int32_t rc;
        const char *out;
        uint32_t op; // the operation AUDMAEC receives (0: none)
        uint32_t value;
        const char *text;
    };
    // For the forms starting with 0, the second argument picks start or stop: 1 starts, 2 and 0
    // stop. A stop carries the third argument as its text and drops a fourth, so "r" arrives
    // without "extra"; a start leaves the text empty although "x" was typed. The last two rows
    // have three arguments as well but send no shift operation.
    const ShiftRow rows[] = {
        {{"19", "1"}, 0, "Switch Sf Enable bSwitch[1]\r\n", AUD_APA_DBG_OP_SF_ENABLE, 1u, ""},
        {{"19", "0"}, 0, "Switch Sf Enable bSwitch[0]\r\n", AUD_APA_DBG_OP_SF_ENABLE, 0u, ""},
        {{"0", "1", "x"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_START, 0u, ""},
        {{"0", "2", "by hand"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_STOP, 0u, "by hand"},
        {{"0", "0", "r", "extra"}, 0, "sf proce success", AUD_APA_DBG_OP_SF_STOP, 0u, "r"},
        {{"3", "2", "1.5"}, 0, "ApaChnInfo is NULL\r\nsuccess!\r\n", 0u, 0u, ""},
        {{"x", "2", "1.5"}, -1, "Not supported\r\n", 0u, 0u, ""},
    };
    for (const ShiftRow &row : rows) {
        std::string what = "SwitchMaec";
        for (const std::string &a : row.args) what += " " + a;
        const CmdRun r = Debug("SwitchMaec", row.args);
        EXPECT_EQ(r.rc, row.rc) << what;
        EXPECT_EQ(r.out, row.out) << what;
        // Waiting for a message that is not expected would just run into the wait's limit.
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
    // Starts from the disabled state, so the 1 read back after the change proves that the change
    // did it.
    AudSfSetEnable(0u, 0u);
    AudApaDbgParamChange c = {};
    c.offset = AUD_APA_DBG_OP_SF_ENABLE;
    c.value = 1u;
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(AudSfIsEnabled(), 1u);
    c.value = 0u;
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_EQ(AudSfIsEnabled(), 0u);
    // Clears the whole change, so the stop starts with no leftover from the switch.
    c = {};
    c.offset = AUD_APA_DBG_OP_SF_STOP;
    std::strcpy(c.text, "by hand");
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    // The stop leaves its text as the reason and raises the flag, even though this test has
    // started no recording.
    EXPECT_STREQ(AudSfGetCtx()->reason, "by hand");
    EXPECT_EQ(AudSfGetCtx()->stop.load(), 1u);
    // An unterminated text is cut at the buffer's end and refused by the stop as too long.
    std::memset(c.text, 'a', sizeof(c.text));
    // The result is still 0, since it tells that the operation was known and not that the stop
    // took the text. The proof of the refusal is the reason, which still reads "by hand".
    ASSERT_EQ(AudApaDbgApplyParamChange(&record, &c), 0u);
    EXPECT_STREQ(AudSfGetCtx()->reason, "by hand");
    c.offset = AUD_APA_DBG_OP_BASE + 99u;
    // A code in the operation range that matches no operation is refused, just like a bad field
    // offset.
    EXPECT_EQ(AudApaDbgApplyParamChange(&record, &c), 1u);
}

TEST_F(ApaDbgTest, XmlInfoPrintsTheChannelRow)
{
    AudApaChnInfo *chn = AudApaGetChnCtx();
    AudApaInfo *info = AudApaGetState();
    const AudApaChnInfo savedChn = *chn;
    const uint32_t savedRate = info->MaecWorkSR;
    // Fixed values, so that the printed row can be written as a literal. The row shows codes with
    // their names, such as 2--48k and 1--32bit.
    chn->echoCnt = 2u;
    chn->enRefTrack = 1u;
    chn->enEchoBitsMode = 1u;
    chn->enableMaec = 1u;
    info->MaecWorkSR = 2u;
    const CmdRun r = Debug("GetMaecXmlInfo", {});
    EXPECT_EQ(r.rc, 0);
    // Held once because the header line is printed twice, above the channel row and again in the
    // condition section, where no row follows it.
    const char *columns =
        "chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode\n";
    EXPECT_EQ(r.out, std::string("-------Mix mixStrategy info:\r\n"
                                 "id  isAnd  workMode  micArrNumEq  micArrNumLe  micArrNumGe  linkMicArrId  trs3A  "
                                 "acousticFence  aiRCA  aiTRS  aiMic  usbMicId\n"
                                 "-------Maec Chnl info------\nchnCnt: 2 \n") +
                         columns + " 2--48k       2        1      2       1--32bit1--32bit         \n" +
                         "\n-------Maec Chnl Condition------\n" + columns);
    // The command takes no argument, and a surplus one is refused rather than ignored.
    const CmdRun bad = Debug("GetMaecXmlInfo", {"1"});
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.out, "invalid param\r\n");
    // Puts back just the fields changed above instead of assigning the whole saved struct, so
    // whatever else the context holds is not overwritten.
    chn->echoCnt = savedChn.echoCnt;
    chn->enRefTrack = savedChn.enRefTrack;
    chn->enEchoBitsMode = savedChn.enEchoBitsMode;
    chn->enableMaec = savedChn.enableMaec;
    info->MaecWorkSR = savedRate;
}

TEST_F(ApaDbgTest, FailedSendsPrintTheirFailureTexts)
{
    // With AUDCTRL gone from the bus, commands that send to it must answer with their failure
    // text. ResetMaec uses 25 for this because that form goes to AUDCTRL, as message 2819, whereas
    // the row for 3 expects nothing there. TearDown later stops this receiver again.
    audctrl_.Stop();
    (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
    EXPECT_EQ(Debug("SetAEC", {"1"}).out, "Send Set AEC Msg failed.\r\n");
    EXPECT_EQ(Debug("ResetMaec", {"25"}).out, "Send Reset Maec Msg failed.\n");
    EXPECT_EQ(Debug("SwitchMaec", {"3", "0"}).out, "Switch Maec ANS Fail!, bSwitch[0]\r\n");
    EXPECT_EQ(Debug("SwitchMaec", {"8", "1"}).out, "Switch Hp Fail! ChnID1 bSwitch[1]\r\n");
}

// Counts matches that may overlap, because the search resumes one character after the last hit:
// "aa" occurs twice in "aaa".
size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(ApaDbgTest, StatusAndInfoArgumentRows)
{
    // The second row depends on this: with a zero handle GetMaecStatus answers "ApaChnInfo is
    // NULL" and still returns 0. A handle left behind by another test would change that answer.
    ASSERT_EQ(AudApaGetChnCtx()->apaHandle, 0u);
    const Row rows[] = {
        {"GetMaecStatus", {"1"}, -1, "Bad Param\r\n", 0, 0},
        {"GetMaecStatus", {}, 0, "ApaChnInfo is NULL\r\n", 0, 0},
        {"GetMaecInfo", {"1"}, -1, "invalid param\r\n", 0, 0},
    };
    for (const Row &row : rows) {
        const CmdRun r = Debug(row.cmd, row.args);
        EXPECT_EQ(r.rc, row.rc) << row.cmd;
        EXPECT_EQ(r.out, row.out) << row.cmd;
    }
}

// A status source that exports lists, with counts beyond every capacity.
float g_energy[AUD_APA_STATUS_FILTER_LEN];
// These are globals because the status source is a plain function pointer with no context
// argument. The counts are kept apart from the arrays so that a test can claim more entries than
// an array has.
AudApaDelayEntry g_delays[AUD_APA_STATUS_DELAY_NUM];
int32_t g_freqs[AUD_APA_STATUS_EQ_BANDS];
float g_gains[AUD_APA_STATUS_EQ_BANDS];
uint32_t g_echo = 0;
uint32_t g_refs = 0;
uint32_t g_filterLen = 0;
uint32_t g_delayNum = 0;
int32_t g_eqBands = 0;

// Fills a view from the globals. Every channel and reference pair points at the same energy list,
// but stoFCnt is 10 * e + r, which makes it traceable: channel 13 with reference 1 gives 131. The
// view holds pointers and no copies, so the arrays must outlive its use.
int32_t Exporting(uint32_t, AudApaStatusView *v)
{
    std::memset(v, 0, sizeof(*v));
    v->echoChnNum = g_echo;
    v->refChnNum = g_refs;
    v->filterLen = g_filterLen;
    for (uint32_t e = 0; e < AUD_APA_STATUS_ECHO_NUM; ++e) {
        for (uint32_t r = 0; r < AUD_APA_STATUS_REF_NUM; ++r) {
            v->lf.sFilterEnergy[e][r] = g_energy;
            v->hf.fFilterEnergy[e][r] = g_energy;
            v->lf.stoFCnt[e][r] = static_cast<int32_t>(10 * e + r);
        }
    }
    v->delayNum = g_delayNum;
    v->delayTable = g_delays;
    v->postEq = {g_eqBands, g_freqs, g_gains};
    // A negative band count must be treated as an empty list. It shows in the output as the
    // Chan[1] headings with no values after them.
    v->chnEq[0] = {-5, g_freqs, g_gains};
    v->chnEq[1] = {g_eqBands, g_freqs, g_gains};
    return 0;
}

TEST_F(ApaDbgTest, StatusListsArePrintedWithinTheirCapacity)
{
    // Values follow from their index, so the printed text shows which entries were read: energy 63
    // is 31.5, and band 31 is 3200 Hz.
    for (uint32_t i = 0; i < AUD_APA_STATUS_FILTER_LEN; ++i) g_energy[i] = 0.5f * static_cast<float>(i);
    for (uint32_t i = 0; i < AUD_APA_STATUS_DELAY_NUM; ++i) {
        g_delays[i] = {static_cast<int32_t>(i), -static_cast<int32_t>(i), 7};
    }
    for (uint32_t i = 0; i < AUD_APA_STATUS_EQ_BANDS; ++i) {
        g_freqs[i] = static_cast<int32_t>(100 * (i + 1));
        g_gains[i] = 1.5f;
    }
    AudApaChnInfo *chn = AudApaGetChnCtx();
    const uint32_t savedEcho = chn->echoCnt;
    // A non-zero handle gets the command past its "ApaChnInfo is NULL" answer; the figures then
    // come from Exporting.
    chn->apaHandle = 77u;
    chn->echoCnt = 30u; // beyond the channel lines' bound: none printed
    AudApaDbgSetStatusSource(Exporting);

    // One channel, one reference, three values: the exact text of the channel's section.
    g_echo = 1u;
    g_refs = 1u;
    g_filterLen = 3u;
    g_delayNum = 2u;
    g_eqBands = 2;
    CmdRun r = Debug("GetMaecStatus", {});
    EXPECT_EQ(r.rc, 0);
    // The energy lists run backwards. With a length of 3 the low band prints entries 2, 1 and 0 as
    // 1.00, 0.50 and 0.00, while the high band prints entry 0 alone.
    const std::string channel = "\r\n***************Echo Chan[0] info***************\r\n"
                                "\r\nRef Chan[0] info: \r\n"
                                "LF:*** \r\nStoFCnt: 0, FtoSCnt: 0, Adapted: 0, Screwed_Up: 0, ResetCnt: 0, RecoverCnt: 0, "
                                "Leak :0.000000\r\n"
                                "S Filter Energy: \r\n1.00   0.50   0.00   "
                                "\r\nHF:*** \r\n StoFCnt: 0, FtoSCnt: 0, Adapted: 0, Screwed_Up: 0, ResetCnt: 0, "
                                "RecoverCnt: 0, Leak :0.000000\r\n"
                                "\r\nF Filter Energy: \r\n0.00   "
                                "\r\nfStoE :0.000000, fFtoE:0.000000\r\n";
    EXPECT_EQ(r.out.substr(0, channel.size()), channel);
    // Searched for instead of compared by position, as other sections come between the channel
    // part and this one.
    EXPECT_NE(r.out.find("\r\n***************EQ info***************"
                         "\r\nPostEq freg info: 100    200    \r\nPostEq gain info: 1.5    1.5    "
                         "\r\nChan[1] freg info: \r\nChan[1] gain info: \r\n"),
              std::string::npos)
        << r.out;
    // The first column is the row number and the other three are the table entry, so entry 1 reads
    // 1, -1, 7. A negative value keeps the column width.
    EXPECT_NE(r.out.find("***************delay adjust info***************\r\nNo.    EstDly    AdjustDly    ActiveDly\r\n"
                         "0      0         0            7        \r\n1      1         -1           7        \r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Occurrences(r.out, "ChnId Active Status"), 0u);

    // Every count beyond its capacity: clipped to what the view declares.
    g_echo = 20u;
    g_refs = 5u;
    g_filterLen = 1000u;
    g_delayNum = 1000u;
    g_eqBands = 1000;
    r = Debug("GetMaecStatus", {});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(Occurrences(r.out, "Echo Chan["), AUD_APA_STATUS_ECHO_NUM);
    EXPECT_EQ(Occurrences(r.out, "Echo Chan[13]"), 1u);
    EXPECT_EQ(Occurrences(r.out, "Ref Chan["), AUD_APA_STATUS_ECHO_NUM * AUD_APA_STATUS_REF_NUM);
    EXPECT_EQ(Occurrences(r.out, "StoFCnt: 131,"), 1u); // channel 13, reference 1
    // 64 low-band and 64 high-band values per channel and reference, the last first.
    EXPECT_EQ(Occurrences(r.out, "31.50  "), 2u * AUD_APA_STATUS_ECHO_NUM * AUD_APA_STATUS_REF_NUM);
    EXPECT_NE(r.out.find("S Filter Energy: \r\n31.50  31.00  "), std::string::npos);
    // The third value of a delay entry is 7 throughout, so its padded form at the end of a line
    // marks one row of the table.
    EXPECT_EQ(Occurrences(r.out, "    7        \r\n"), AUD_APA_STATUS_DELAY_NUM);
    EXPECT_EQ(Occurrences(r.out, "3200   "), 2u); // post and channel 2 frequency lists, 32 bands each
    // 3300 would be a 33rd band, one past the end of the lists.
    EXPECT_EQ(Occurrences(r.out, "3300"), 0u);
    EXPECT_NE(r.out.find("\r\nChan[1] freg info: \r\nChan[1] gain info: \r\n"), std::string::npos);

    // The source and the handle are global. Left in place, they would feed these lists to the test
    // with the real library and break the zero handle that StatusAndInfoArgumentRows asserts.
    AudApaDbgSetStatusSource(nullptr);
    chn->apaHandle = 0u;
    chn->echoCnt = savedEcho;
}

// An output callback for the library that discards the samples and reports success.
int32_t LibOut(uint32_t, uint32_t, const int16_t *, uint32_t, uint32_t)
{
    return 0;
}

// The real voice library on a running instance: every scalar section, no list.
TEST_F(ApaDbgTest, StatusOfARunningInstanceOfTheRealLibrary)
{
    ASSERT_NE(lib_, nullptr);
    ASSERT_EQ(ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Three echo channels and one reference. This is why Echo Chan[2] and Ref Chan[0] must be
    // printed below, and Echo Chan[3] and Ref Chan[1] must not.
    const uint32_t h = ApaPreCreate(3, 1, LibOut);
    ASSERT_NE(h, 0u);
    auto rec = std::make_unique<AudApaParamRecord>();
    std::memset(rec.get(), 0, sizeof(*rec));
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_CHANNELS, rec.get()), 0);
    // Fourteen slots of 960 floats. The three microphones fill the first 384 floats of slots 0 to
    // 2, and the reference starts at 480, in the second half of slot 0. It ends at 863, so it
    // overlaps neither microphone 0 nor slot 1.
    std::vector<float> frame(14 * 960, 0.0f);
    for (int f = 0; f < 20; ++f) {
        for (uint32_t i = 0; i < 384; ++i) {
            // Time runs on across frames, so the sines have no jump at a frame edge: sample 0 of
            // frame 1 is at 384 / 48000 s, or 8 ms.
            const double t = (f * 384 + i) / 48000.0;
            for (uint32_t c = 0; c < 3; ++c) frame[c * 960 + i] = float(2000.0 * std::sin(2 * M_PI * 300.0 * t));
            frame[480 + i] = float(4000.0 * std::sin(2 * M_PI * 700.0 * t));
        }
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0);
    }
    AudApaChnInfo *chn = AudApaGetChnCtx();
    chn->apaHandle = h;
    const CmdRun r = Debug("GetMaecStatus", {});
    // Cleared straight after the command, well before ApaPreDel, so the channel context does not
    // keep the handle of a deleted instance.
    chn->apaHandle = 0u;
    EXPECT_EQ(r.rc, 0);
    for (const char *section : {"Echo Chan[0] info", "Echo Chan[2] info", "Ref Chan[0] info", "LF:*** ", "HF:*** ",
                                "EQ info", "Switch Info", "ChnEnable Info", "Delay Info", "VAD Info", "Mdf Info",
                                "Thrd Info", "Dnn  Info"}) {
        EXPECT_NE(r.out.find(section), std::string::npos) << section;
    }
    for (const char *absent : {"Echo Chan[3]", "Ref Chan[1]", "Filter Energy", "delay adjust info"}) {
        EXPECT_EQ(r.out.find(absent), std::string::npos) << absent;
    }
    // The library's own frame counter, read from the answer.
    EXPECT_NE(r.out.find("readNode:[20]"), std::string::npos) << r.out;
    EXPECT_EQ(ApaPreDel(h), 0);
}

TEST_F(ApaDbgTest, InfoPrintsTheStateRecordAndTheLongCalls)
{
    AudApaInfo *info = AudApaGetState();
    AudApaChnInfo *chn = AudApaGetChnCtx();
    const AudApaChnInfo saved = *chn;
    // Mixes codes with and without a name: work mode 1 prints as STEREO_WORK_MODE, microphone type
    // 5 and noise mode 2 get the BUTT names, and rate 7 prints as a bare number.
    info->enWorkMode = 1u;
    info->MicType = 5u;
    info->MaecWorkSR = 7u;
    info->NoiseMode = 2u;
    info->npuTimeOutCnt = 18u;
    // Slot k holds k, a stamp k seconds after a base time plus 250 ms, in microseconds, and a run
    // time of 100 + k. Any printed line can so be traced to its slot.
    for (uint32_t k = 0; k < AUDS_APA_COST_RING_LEN; ++k) {
        info->cpuRing[k] = k;
        info->cpuTimeRing[k] = (1700000000ull + k) * 1000000ull + 250000ull;
        info->processRunTime[k] = 100u + k;
    }
    chn->enRefTrack = 2u;
    chn->refGetFailed = 4u;
    const CmdRun r = Debug("GetMaecInfo", {});
    EXPECT_EQ(r.rc, 0);
    // rfind with position 0 can match only at the start, so this checks the opening of the text
    // without searching the rest.
    EXPECT_EQ(r.out.rfind("************Apa_Info_start*************\r\n\nenAIInputDev      : [0x5] \r\n", 0), 0u) << r.out;
    for (const char *line :
         {"WorkMode          : [0x1] STEREO_WORK_MODE\r\n", "MicType           : [0x5] AUDIO_E_MIC_TYPE_BUTT \r\n",
          "MaecWorkSR        : [0x7] \r\n", "NoiseMode         : NOISE_BUTT  [0x2]\r\n",
          "ulLeakThd           : 38\r\n", "lNlpThrd            : 18\r\n", "ulResFactor         : 15\r\n",
          "chn1: 4         0            0         0       [0x2]DOUBLE  ",
          "\r\n\n************NPU_call_timeout*************\r\nnpuTimeOutCnt:18 \r\n",
          "process run time \r\n100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 \n",
          "\r\n\n************sf_data*************\r\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    // Sixteen long calls, the oldest (slot 3) first, with the local time of their stamps.
    EXPECT_EQ(Occurrences(r.out, ":250 \r\n"), AUDS_APA_COST_RING_LEN);
    const time_t first = 1700000003;
    struct tm local = {};
    // The expected time is formatted in the machine's own zone, as the command prints local time;
    // a fixed string would pass in one zone and fail in others.
    ASSERT_NE(localtime_r(&first, &local), nullptr);
    char when[32];
    ASSERT_GT(std::strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local), 0u);
    // Line number 1, then the value 3 from slot 3, then that slot's stamp.
    EXPECT_NE(r.out.find(std::string(" 1  3   ") + when + ":250 \r\n"), std::string::npos) << r.out;
    chn->enRefTrack = saved.enRefTrack;
    chn->refGetFailed = saved.refGetFailed;
}

// Three arguments: a band of channel 0's equaliser map, written where the voice-processing task
// applies the change; the lines show the map with the new gain.
TEST_F(ApaDbgTest, EqualiserBandFormGoesThroughTheVoiceProcessingTask)
{
    AudApaParamRecord *live = AudApaGetParam();
    // The whole map is saved because it is about to point at arrays on this function's stack. It
    // has to be restored before they go out of scope, or the live record would keep dangling
    // pointers.
    const ApaRecordEqMap saved = live->eqMap[0];
    int32_t freqs[3] = {100, 200, 300};
    float gains[3] = {1.0f, 2.0f, 3.0f};
    live->eqMap[0] = {0.0f, 3, freqs, gains};
    AudApaGetChnCtx()->apaHandle = 77u;
    struct EqRow {
        std::vector<std::string> args;
        const char *out;
        bool sent;
    };
    // Band 1 prints with the new gain although the map itself is unchanged at that moment. Index 3
    // is one past the three bands, and -1 is below them: both print the old gains, still say
    // success and send nothing.
    const EqRow rows[] = {
        {{"2", "1", "4.5"}, "0==100==1.0    \n\n1==200==4.5    \n\n2==300==3.0    \n\nsuccess!\r\n", true},
        {{"2", "3", "4.5"}, "0==100==1.0    \n\n1==200==2.0    \n\n2==300==3.0    \n\nsuccess!\r\n", false},
        {{"2", "-1", "4.5"}, "0==100==1.0    \n\n1==200==2.0    \n\n2==300==3.0    \n\nsuccess!\r\n", false},
    };
    for (const EqRow &row : rows) {
        std::string what = "SwitchMaec";
        for (const std::string &a : row.args) what += " " + a;
        const CmdRun r = Debug("SwitchMaec", row.args);
        EXPECT_EQ(r.rc, 0) << what;
        EXPECT_EQ(r.out, row.out) << what;
        EXPECT_EQ(gains[1], 2.0f) << what << ": the debug thread wrote the map";
        if (!row.sent) {
            continue;
        }
        ASSERT_TRUE(audmaec_.WaitCount(1)) << what;
        const std::vector<Received> got = audmaec_.Take();
        ASSERT_EQ(got.size(), 1u);
        AudApaDbgParamChange c;
        ASSERT_EQ(got[0].data.size(), sizeof(c));
        std::memcpy(&c, got[0].data.data(), sizeof(c));
        EXPECT_EQ(c.offset, AUD_APA_DBG_OP_EQ_GAIN);
        EXPECT_EQ(c.index, 1u);
        EXPECT_EQ(c.gain, 4.5f);
        // The voice-processing task's side (no instance: the record only).
        AudApaGetChnCtx()->apaHandle = 0u;
        EXPECT_EQ(AudApaDbgApplyParamChange(live, &c), 0u);
        EXPECT_EQ(gains[1], 4.5f);
        // The applying side checks for itself and does not rely on the command's own check: index
        // 3 equals the band count and is refused, and so is a gain that is not a number at a valid
        // index.
        c.index = 3u;
        EXPECT_EQ(AudApaDbgApplyParamChange(live, &c), 1u);
        c.index = 0u;
        c.gain = NAN;
        EXPECT_EQ(AudApaDbgApplyParamChange(live, &c), 1u);
        EXPECT_EQ(gains[0], 1.0f);
        // The rows after this one expect band 1 at 2.0 again, and a non-zero handle for the
        // command to run on.
        gains[1] = 2.0f;
        AudApaGetChnCtx()->apaHandle = 77u;
    }
    // Covers the rows that must not send.
    EXPECT_TRUE(audmaec_.Take().empty());
    AudApaGetChnCtx()->apaHandle = 0u;
    live->eqMap[0] = saved;

    // The output task's shift reaches the output chain.
    const CmdRun ao = Debug("SwitchMaec", {"1", "5", "0"});
    EXPECT_EQ(ao.rc, 0);
    EXPECT_EQ(ao.out, "set ao sf success");
}

// An allocation failing while a command builds its text: the command answers "Malloc Mem Fail"
// with -1 after what it had sent, and throws nothing through the table. Only this thread's large
// allocations fail (the collector's room is taken beforehand), so the bus tasks run on.
bool SmallOnly(size_t size)
{
    // True lets an allocation through, so 255 bytes succeed and 256 fail.
    return size < 256u;
}

TEST_F(ApaDbgTest, FailedTextAllocationAnswersMallocMemFail)
{
    const struct {
        const char *cmd;
        std::vector<std::string> args;
        const char *before; // what was sent before the failing text
    } rows[] = {
        {"GetMaecInfo", {}, ""},
        {"GetMaecXmlInfo", {}, "-------Mix mixStrategy info:\r\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cmd);
        std::vector<char *> argv;
        // A modifiable copy, because argv needs char pointers. They point into these strings, so
        // args must stay unchanged and alive until IAEDebug returns.
        std::vector<std::string> args = row.args;
        for (std::string &a : args) argv.push_back(a.data());
        std::string out;
        // Room for the collected text is taken before the hook is set; growing the string under
        // the hook could fail in the collector instead of in the command.
        out.reserve(4096);
        IAEDebugInfo info = {kAudModule, 0u, row.cmd, static_cast<uint32_t>(argv.size()), argv.data(), &out, CollectText};
        int32_t rc = 0;
        // The hook covers just this one call. EXPECT_NO_THROW catches whatever escapes, so the
        // line that removes the hook is reached in that case too.
        audtest::SetThreadAllocHook(SmallOnly);
        EXPECT_NO_THROW(rc = IAEDebug(&info));
        audtest::SetThreadAllocHook(nullptr);
        EXPECT_EQ(rc, -1);
        // 17 is the length of "Malloc Mem Fail" plus its line end, 15 + 2. The ASSERT keeps the
        // subtractions below from wrapping around on a shorter text.
        ASSERT_GE(out.size(), 17u);
        EXPECT_EQ(out.substr(0, std::strlen(row.before)), row.before);
        EXPECT_EQ(out.substr(out.size() - 17u), "Malloc Mem Fail\r\n");
        // The first hit is already at the tail, so the text appears exactly once.
        EXPECT_EQ(out.find("Malloc Mem Fail"), out.size() - 17u);
        if (row.before[0] == '\0') {
            EXPECT_EQ(out, "Malloc Mem Fail\r\n");
        }
        // With memory to be had the same command prints its text.
        const CmdRun r = Debug(row.cmd, row.args);
        EXPECT_EQ(r.rc, 0);
        // Shows that the full text is longer than the hook's limit, so building it does need a
        // block that the hook turns down.
        EXPECT_GT(r.out.size(), 256u);
    }
}

} // namespace
