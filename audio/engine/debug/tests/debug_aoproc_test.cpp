// The output processing debug commands through IAEDebug on the real output task over the test
// output HAL: exact texts, results and reply counts, the objects' values after each command,
// the watermark switch's messages around its pause (through the clock seam), and control writes
// while the task processes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <algorithm>

#include "../output/auds_ao_internal.h"
#include "acm_matrix.h"
#include "ans_api.h"
#include "ao_task_fixture.h"
#include "aud_clock.h"
#include "audm_ready.h"
#include "auds_ao_proc.h"
#include "auds_aowm.h"
#include "counter_reads.h"
#include "debug_cmd_run.h"
#include "iae_api.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

constexpr uint32_t kAudModule = 6u;

using Out = audtest::DebugRun;

// The arguments come by value and are moved on, so a caller that passes a named list, such as
// r.args in the row loop, keeps its own copy. The result holds the command's return code and its
// reply texts.
Out Dbg(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(6u, name, std::move(args));
}

// The ready flag goes up after the base set-up and down again before the base tear-down, so
// commands run only while the whole fixture stands. The output task itself is not started here: a
// test calls Start() when it needs one, and two tests check the commands before that.
class AoProcCmds : public audtest::AoTaskFixture {
protected:
    void SetUp() override
    {
        AoTaskFixture::SetUp();
        AudmSetEngineReady(1u);
    }
    void TearDown() override
    {
        AudmSetEngineReady(0u);
        AoTaskFixture::TearDown();
    }
};

// One command with its expected outcome. The text is compared with the replies joined together,
// while the reply count is checked apart, so an empty text with count 0 means silence. The
// contained form serves rows whose "Old ..." line shows a start-up value that the test does not
// fix.
struct Row {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    size_t replies;
    const char *text;  // the whole reply text
    bool exact;        // else: contained
};

TEST_F(AoProcCmds, ArgumentsResultsAndTextsOnTheTaskObjects)
{
    Start();
    // The output's voice enhancement starts with its fixed curve; the rows refuse every curve.
    VeCtrlRecord before = {};
    // The control call fills this buffer through the array pointer. The values are kept until the
    // end of the test, as the reference for the refused curves and for the old curve that the last
    // command prints.
    float startCurve[9] = {};
    before.array = startCurve;
    ASSERT_EQ(AudAoVeControl(VE_CMD_GET_DIRECT_EQ_CURVE, &before), VE_OK);
    // Two ways to be refused: eight is one gain short of the nine bands and gets "Wrong Comand.",
    // while badNine has the right count but 20.5 at index 4 and gets "invalid param".
    const std::vector<std::string> eight(8, "1");
    std::vector<std::string> badNine(9, "1");
    badNine[4] = "20.5";
    // The rows share one set of objects and their order matters. "-30" is accepted first, so the
    // next row can demand the exact line "Old DRC_TRAGET_LEVEL:-30.000000". For the maximum level,
    // 19 is stopped by the command itself, while 21 passes that check and is refused below it with
    // 0xc200000b; the command still returns 0, so that failure shows only in the text.
    const Row rows[] = {
        {"SetDRCTragetLevel", {"-31"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetDRCTragetLevel", {"1"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetDRCTragetLevel", {}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetDRCTragetLevel", {"-30"}, 0, 1, "New DRC_TRAGET_LEVEL:-30.000000 \r\n", false},
        {"SetDRCTragetLevel", {"0"}, 0, 1, "Old DRC_TRAGET_LEVEL:-30.000000 \r\nNew DRC_TRAGET_LEVEL:0.000000 \r\n", true},
        {"SetDRCMaxLevel", {"19"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetDRCMaxLevel", {"20"}, 0, 1, "New MAX_LEVEL:20.000000 \r\n", false},
        {"SetDRCMaxLevel", {"21"}, 0, 1, "Old MAX_LEVEL:20.000000 \r\nSet MAX_LEVEL Failed! lRet[0xc200000b]\r\n", true},
        {"SetDRCFluctuation", {"13"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetDRCFluctuation", {"12"}, 0, 1, "New DRC_FLUCTUATION:12.000000 \r\n", false},
        {"SetVBBoost", {"5"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetVBBoost", {"4"}, 0, 1, "New VB_BOOST:4.000000 \r\n", false},
        {"SetAEQGain", {"0.5"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetAEQGain", {"1"}, 0, 1, "New Gain:1.000000 \r\n", false},
        {"SetAEQDirectGain", eight, -1, 1, "Wrong Comand.\r\n", true},
        {"SetAEQDirectGain", badNine, -1, 1, "invalid param\r\n", true},
        {"ShowFilterInfo", {"x"}, -1, 1, "invalid param\r\n", true},
        {"SetVBLpFilter", {"x"}, -1, 1, "invalid param\r\n", true},
        {"SwitchAoPostProc", {"16", "1"}, -1, 0, "", true},
        {"SwitchAoPostProc", {"3", "2"}, -1, 0, "", true},
        {"SwitchAoPostProc", {"3", "1"}, 0, 1, "Old VE Status:0 \r\nNew VE Status:1 \r\n", true},
        {"SwitchAoPostProc", {"0", "1"}, 0, 1, "Old EQ Status:0 \r\nNew EQ Status:1 \r\n", true},
        {"SwitchAoPostProc", {"2", "1"}, 0, 1, "New DRC Status:1 \r\n", false},
        {"SwitchAoPostProc", {"11", "1"}, 0, 1, "new HP Status:1 \r\n", false},
        {"SwitchAoPostProc", {"9", "1"}, 0, 1, "New AoAgc Status:0 lAoAgcFlg:1 \r\n", false},
        {"SwitchAoPostProc", {"10", "0"}, 0, 1, "set Farrow:[0]\r\n", true},
        {"SetWaterMarkDelta", {"1", "0.5", "0.5", "1"}, 0, 1, "audio SetWaterMarkDelta fail", true},
        {"SetWaterMarkDelta", {"1", "0.2", "0.5", "1"}, 0, 1, "Send Set WaterMark delta successfully.\r\n", true},
        {"SetAOAnsGain", {"6"}, -1, 1, "Wrong Comand.\r\n", true},
        {"SetAOAnsGain", {"3"}, 0, 1, "Set AO Ans Min Gain Success! AnsMinGain[3]\r\n", true},
        {"SetAOAgcGain", {"1000", "2000", "3000", "5", "0"}, -1, 0, "", true},
        {"SetAOAgcGain", {"1000", "2000", "12x", "1", "0"}, -1, 0, "", true},
        {"SetAOAgcGain", {"1000", "2000", "3000", "2", "3"}, 0, 1,
         "---get new Agc Param----\r\nswEfftLevelMax: 3000 \r\nswEfftLevelMin: 1000 \r\nswEfftLevelMid: 2000 \r\n"
         "enMinGain: 2 \r\nenMaxGain: 3 \r\n",
         false},
        {"SetLowFreqMode", {"5"}, -1, 0, "", true},
        {"SetLowFreqMode", {"2"}, 0, 1, "Send SetLowFreqMode Msg successfully.\r\n", true},
    };
    // The checks inside are EXPECTs, so one failing row does not hide the results of the rows
    // after it.
    for (const Row &r : rows) {
        const Out o = Dbg(r.cmd, r.args);
        // Names the row in a failure message by its command and first argument; a row without
        // arguments must not touch args[0].
        const std::string what = std::string(r.cmd) + (r.args.empty() ? "" : " " + r.args[0]);
        EXPECT_EQ(o.rc, r.rc) << what;
        EXPECT_EQ(o.replies.size(), r.replies) << what;
        if (r.exact) {
            EXPECT_EQ(o.All(), r.text) << what;
        } else {
            EXPECT_NE(o.All().find(r.text), std::string::npos) << what << ": " << o.All();
        }
    }
    // What the objects and words hold afterwards.
    VeCtrlRecord ve = {};
    // Each value is the last accepted one: the target level is 0 from "0" after "-30", the
    // fluctuation 12, the boost 4 and the gain 1. The refused 13, 5 and 0.5 must have left nothing
    // behind.
    ASSERT_EQ(AudAoVeControl(VE_CMD_GET_STATUS, &ve), VE_OK);
    EXPECT_EQ(ve.drcSwitch, 1u);
    EXPECT_FLOAT_EQ(ve.drcTargetLevel, 0.0f);
    EXPECT_FLOAT_EQ(ve.drcFluctuation, 12.0f);
    EXPECT_FLOAT_EQ(ve.vbBoost, 4.0f);
    EXPECT_FLOAT_EQ(ve.aeqGain, 1.0f);
    // The maximum level is read with a command of its own. It stays 20 because the later 21 was
    // refused.
    ASSERT_EQ(AudAoVeControl(VE_CMD_GET_DRC_MAX_LEVEL, &ve), VE_OK);
    EXPECT_FLOAT_EQ(ve.drcMaxLevel, 20.0f);
    float curve[9] = {};
    ve.array = curve;
    ASSERT_EQ(AudAoVeControl(VE_CMD_GET_DIRECT_EQ_CURVE, &ve), VE_OK);
    for (size_t i = 0; i < 9u; ++i) {
        EXPECT_FLOAT_EQ(curve[i], startCurve[i]) << "a refused curve changes nothing";
    }
    // These follow from the rows "3 1", "0 1" and "9 1"; the Farrow value follows from "10 0". The
    // AGC row raises the flag although its reply still shows status 0.
    EXPECT_EQ(AudAoGetSwitch(AUDAO_SW_VE), 1u);
    EXPECT_EQ(AudAoGetSwitch(AUDAO_SW_RCV_EQ), 1u);
    EXPECT_EQ(AudAoGetSwitch(AUDAO_SW_AGC_FLG), 1u);
    EXPECT_EQ(AudAoGetFarrow(), 0u);
    AnsCtrlRecord ans = {};
    // The high-pass switch comes from the row "11 1". The minimum gain is 3, since the 6 before it
    // was refused.
    ASSERT_EQ(AudAoAnsControl(ANS_CMD_GET_STATUS, &ans), ANS_OK);
    EXPECT_EQ(ans.hpSwitch, 1u);
    EXPECT_EQ(ans.minGainLevel, 3u);
    // The Farrow switch reached the library as command 8 with the value.
    bool farrow = false;
    // The library may have received other commands since the start, so the whole record is
    // searched for the pair (8, 0) instead of looking at a fixed place.
    for (const auto &c : hal_->Cmds()) farrow = farrow || (c.first == 8u && c.second == 0u);
    EXPECT_TRUE(farrow);
    // The direct curve: a valid one is written and listed again.
    std::vector<std::string> nine = {"1", "2", "3", "4", "5", "6", "7", "8", "-20"};
    // The last gain, -20, is a value the command must still accept. One reply carries the old
    // curve, the success line and the new curve, in which the first gain belongs to 62.5Hz and the
    // ninth to 16KHz.
    const Out d = Dbg("SetAEQDirectGain", nine);
    EXPECT_EQ(d.rc, 0);
    ASSERT_EQ(d.replies.size(), 1u);
    char oldFirst[64];
    // The expected first line is built from the curve read at the start of the test, so it matches
    // only if the refused curves changed nothing. The rfind with position 0 below is a prefix
    // test.
    std::snprintf(oldFirst, sizeof(oldFirst), "62.5Hz : %.10f \r\n", static_cast<double>(startCurve[0]));
    EXPECT_EQ(d.All().rfind(oldFirst, 0), 0u) << d.All();
    EXPECT_NE(d.All().find("Set ADAPTIVE_EQ_GAIN Success!\r\n62.5Hz : 1.0000000000 \r\n"), std::string::npos);
    EXPECT_NE(d.All().find("16KHz : -20.0000000000 \r\n"), std::string::npos);
}

// The command takes a bank number and ten gains. Bank 1 covers the bands with index 10 to 19, bank
// 0 the ten below, and a gain list must leave the other bank as it was.
TEST_F(AoProcCmds, AnsEqualiserBankOneChangesOnlyTheUpperTenBands)
{
    Start();
    int32_t freqs[20];
    float gains[20];
    for (int i = 0; i < 20; ++i) {
        // Each band gets its own frequency, 200 Hz for index 0 up to 4000 Hz for index 19, so a
        // table cell can be found by its text. The zero gains make any other value afterwards the
        // command's work.
        freqs[i] = 200 * (i + 1);
        gains[i] = 0.0f;
    }
    ASSERT_EQ(AudAoAnsSetDirectEq(freqs, gains, 20u), ANS_OK);

    std::vector<std::string> args = {"1"};
    // Bank "1" is followed by the gains 1 to 10, all different, so a shifted or swapped band would
    // be noticed.
    for (int i = 1; i <= 10; ++i) args.push_back(std::to_string(i));
    const Out o = Dbg("SetAnsEQDirectGain", args);
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    const std::string t = o.All();
    // Both tables stand in the same reply. The searches below start at the second heading, so a
    // match in the first table cannot satisfy them.
    const size_t before = t.find("*******************Before AO ANS EQ Status *********************");
    const size_t after = t.find("*******************After AO ANS EQ Status *********************");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(t.find("| 4000  Hz : 10.0000   ", after), std::string::npos) << t;
    // This is the border between the banks: 2000 Hz is index 9 and keeps 0, 2200 Hz is index 10
    // and takes the first gain.
    EXPECT_NE(t.find("| 2000  Hz : 0.0000    | 2200  Hz : 1.0000    ", after), std::string::npos) << t;

    int32_t f[20] = {};
    float g[20] = {};
    uint32_t n = 0;
    ASSERT_EQ(AudAoAnsGetDirectEq(f, g, 20u, &n), ANS_OK);
    ASSERT_EQ(n, 20u);
    // The stored gains are checked apart from the printed table: index 10 holds 10 - 9 = 1 and
    // index 19 holds 10.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(g[i], i < 10 ? 0.0f : static_cast<float>(i - 9)) << i;
    }

    // A gain out of range: the "before" table and the refusal, nothing written.
    std::vector<std::string> bad = {"0", "1", "1", "1", "1", "1", "1", "1", "1", "1", "21"};
    // The first nine gains are valid and only the tenth, 21, is out of range. Band 0 must still
    // read 0 afterwards, which shows that the valid gains were not written before the bad one was
    // found.
    const Out r = Dbg("SetAnsEQDirectGain", bad);
    EXPECT_EQ(r.rc, -1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_NE(r.All().find("Before AO ANS EQ Status"), std::string::npos);
    // "invalid param" and its line end are 15 characters, so the refusal has to be the very end of
    // the reply, after the table.
    EXPECT_EQ(r.All().substr(r.All().size() - 15), "invalid param\r\n");
    ASSERT_EQ(AudAoAnsGetDirectEq(f, g, 20u, &n), ANS_OK);
    EXPECT_FLOAT_EQ(g[0], 0.0f);
    // There is no bank 2. This refusal has a different text and comes without the table.
    EXPECT_EQ(Dbg("SetAnsEQDirectGain", {"2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}).All(), "Wrong param.\r\n");
}

// Run without arguments, each of these commands returns 0 even though setting the filter fails
// with 0xc200000a. The refusal is visible in the reply text alone, so the text is what the test
// pins.
TEST_F(AoProcCmds, FilterCommandsReportTheRefusedZeroTable)
{
    Start();
    struct F {
        const char *cmd;
        size_t replies;
        const char *failed;
    } const filters[] = {
        {"SetVBSpkHpFilter", 1u, "Set VB_SPK_HP_FILTER Failed! ret[0xc200000a]\r\n"},
        {"SetVBLpFilter", 2u, "Set VB_LP_FILTER Failed! ret[0xc200000a]\r\n"},
        {"SetVBHlpFilter", 2u, "Set VB_HLP_FILTER Failed! ret[0xc200000a]\r\n"},
        {"SetVBDcFilter", 2u, "Set VB_DC_FILTER Failed! ret[0xc200000a]\r\n"},
    };
    for (const F &f : filters) {
        const Out o = Dbg(f.cmd, {});
        EXPECT_EQ(o.rc, 0) << f.cmd;
        EXPECT_EQ(o.replies.size(), f.replies) << f.cmd;
        // Guards the two reads of replies[0] below, because the count check before it does not
        // stop the test.
        ASSERT_FALSE(o.replies.empty());
        EXPECT_NE(o.replies[0].find(f.failed), std::string::npos) << o.replies[0];
        EXPECT_EQ(o.replies[0].rfind("\nOld filter param: \n", 0), 0u) << o.replies[0];
    }
    // The two replies show the values in two forms: the first with an index before each value, the
    // second as bare values.
    const Out s = Dbg("ShowFilterInfo", {});
    EXPECT_EQ(s.rc, 0);
    ASSERT_EQ(s.replies.size(), 2u);
    EXPECT_EQ(s.replies[0].rfind("[i, val] 0 0.00000000000000\r\n[i, val] 1 ", 0), 0u);
    EXPECT_NE(s.replies[0].find("[i, val] 18 0.00000000000000\r\n"), std::string::npos);
    EXPECT_EQ(s.replies[1].rfind("0.00000000000000\r\n 0.00000000000000", 0), 0u);
}

TEST_F(AoProcCmds, FarrowWithoutAnOutputLibraryGivesNoReply)
{
    // The task is not started: no output library is bound.
    ASSERT_EQ(AudAoHasOutputHal(), 0u);
    // On a started task the same switch answers with "set Farrow:[...]". Without a library it
    // returns -1 and sends nothing, so a caller has only the result to go by.
    const Out o = Dbg("SwitchAoPostProc", {"10", "1"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_TRUE(o.replies.empty());
}

// Commands are issued from the test thread while a second thread drives the output. Every write
// has to succeed, and the last one has to be the value that remains.
TEST_F(AoProcCmds, ControlWritesWhileTheTaskProcesses)
{
    audtest::Hal &hal = Start();
    ASSERT_EQ(Dbg("SwitchAoPostProc", {"3", "1"}).rc, 0);
    ASSERT_EQ(Dbg("SwitchAoPostProc", {"8", "1"}).rc, 0);
    std::atomic<bool> done{false};
    // The thread uses done and hal by reference, so it has to be joined before either goes out of
    // scope.
    std::thread periods([&] {
        while (!done.load()) hal.Run(1u);
    });
    // The values stay inside the accepted ranges while changing each turn: the target level runs
    // from 0 to -30, the switch alternates, the upper AGC level runs from 300 to 359 and the noise
    // gain from 0 to 5. A result other than 0 is therefore not an argument error.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(Dbg("SetDRCTragetLevel", {std::to_string(-(i % 31))}).rc, 0);
        EXPECT_EQ(Dbg("SwitchAoPostProc", {"5", i % 2 ? "1" : "0"}).rc, 0);
        EXPECT_EQ(Dbg("SetAOAgcGain", {"100", "200", std::to_string(300 + i), "1", "2"}).rc, 0);
        EXPECT_EQ(Dbg("SetAOAnsGain", {std::to_string(i % 6)}).rc, 0);
    }
    // The thread is stopped and joined before the status is read, so the check sees a settled
    // state.
    done.store(true);
    periods.join();
    AgcStatus st = {};
    ASSERT_EQ(AudAoAgcControl(AGC_CMD_GET_STATUS, &st), AGC_OK);
    // The last turn has i = 59 and wrote 300 + 59 as the third argument, which is the upper level.
    EXPECT_EQ(st.upperLevel, 359);
}

TEST_F(AoProcCmds, MatrixListingsGoTenRowsToAReply)
{
    // Before Start() there is no matrix, and each of the four listings must say so and return -1.
    for (const char *cmd : {"GetAOMatrixInPortInfo", "GetAOMatrixOutPortInfo", "GetAOMatrixMapInfo", "GetAOMatrixInfo"}) {
        const Out o = Dbg(cmd, {});
        EXPECT_EQ(o.rc, -1) << cmd;
        EXPECT_EQ(o.All(), "Invalid AO Matrix Handle\r\n") << cmd;
    }
    Start();
    // The expected counts come from the matrix itself instead of fixed numbers, so the test
    // follows a change in the port layout. Ids that the matrix refuses are skipped.
    uint32_t configuredIn = 0, usedIn = 0, configuredOut = 0;
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_IN; ++id) {
        AcmMatrixInPortStatus st = {};
        st.portId = id;
        if (AudAoMatrixCtrl(ACM_MATRIX_CMD_GET_IN_STATUS, &st) == ACM_MATRIX_OK) {
            configuredIn += st.configured == 1u ? 1u : 0u;
            usedIn += st.inUse == 1u ? 1u : 0u;
        }
    }
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_OUT; ++id) {
        AcmMatrixOutPortStatus st = {};
        st.portId = id;
        if (AudAoMatrixCtrl(ACM_MATRIX_CMD_GET_OUT_STATUS, &st) == ACM_MATRIX_OK && st.configured == 1u) {
            ++configuredOut;
        }
    }
    // More than ten inputs are needed, or the listing would fit in one reply and the split would
    // go untested.
    ASSERT_GT(configuredIn, 10u);
    ASSERT_GT(configuredOut, 0u);
    const std::string inCols = "ID InPortName      Config Enable Mute HoldMix DefGain(dB) UsrGain(dB) GainVal(Q13) ";
    Out o = Dbg("GetAOMatrixInPortInfo", {});
    EXPECT_EQ(o.rc, 0);
    // With 25 configured inputs this gives 25 / 10 + 1 = 3 replies.
    ASSERT_EQ(o.replies.size(), configuredIn / 10u + 1u);
    size_t rows = 0;
    for (size_t i = 0; i < o.replies.size(); ++i) {
        const std::string &r = o.replies[i];
        // The first reply has a title line before the column heading, so the heading starts right
        // after the first line feed; later replies start with it.
        EXPECT_EQ(r.find(inCols), i == 0 ? r.find('\n') + 1 : 0u) << i;
        for (size_t at = r.find("\r\n"); at != std::string::npos; at = r.find("\r\n", at + 2)) ++rows;
        if (i + 1 < o.replies.size()) {
            // Every reply but the last is full: ten rows, plus the title line in the first. The
            // column heading adds no carriage return, so it does not enter the count.
            EXPECT_EQ(std::count(r.begin(), r.end(), '\r'), i == 0 ? 11 : 10) << i;
        }
    }
    // For 25 inputs the replies hold 11, 10 and 5 line ends, together 26 = 25 + 1.
    EXPECT_EQ(rows, configuredIn + 1u) << "the rows and the title line";

    o = Dbg("GetAOMatrixOutPortInfo", {});
    EXPECT_EQ(o.rc, 0);
    // Ten outputs give 3 replies and eleven give 4. The subtraction cannot wrap, since the count
    // was asserted to be above zero.
    ASSERT_EQ(o.replies.size(), 3u + (configuredOut - 1u) / 10u) << "title, empty text, one per ten rows";
    EXPECT_EQ(o.replies[1], "") << "an empty text before the first row";
    EXPECT_EQ(o.replies[2].rfind("ID OutPortName         Map  Used Config Enable Mute ", 0), 0u) << o.replies[2];

    o = Dbg("GetAOMatrixMapInfo", {});
    EXPECT_EQ(o.rc, 0);
    // The map lists inputs that are in use, not those merely configured: one title reply and one
    // more for each.
    EXPECT_EQ(o.replies.size(), 1u + usedIn);
    if (usedIn > 0) {
        EXPECT_EQ(o.replies[1].rfind(" * output_equip_id:  ", 0), 0u);
    }

    // The settings: the port counts the listings found, then the forty decoder sites.
    o = Dbg("GetAOMatrixInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    // Both lines are formatted into one string, so the search also proves that the two counts
    // follow each other directly and in this order.
    char counts[160];
    std::snprintf(counts, sizeof(counts), "| %-20s : %-7u\r\n| %-20s : %-7u\r\n", "ulInPortNum", configuredIn,
                  "ulOutPortNum", configuredOut);
    EXPECT_EQ(o.replies[0].rfind("************AO Matrix Info************\r\n| MatrixName           : AO_SYS_MATRIX\r\n", 0),
              0u)
        << o.replies[0];
    EXPECT_NE(o.replies[0].find(counts), std::string::npos) << o.replies[0];
    // The sites are numbered from 0, so 39 is the last of the forty, and it has seen no traffic
    // here.
    EXPECT_NE(o.replies[0].find("dec site[39] time[0] delayCnt[0]\r\n"), std::string::npos);
    EXPECT_EQ(Dbg("GetAOMatrixInfo", {"1"}).All(), "invalid param\r\n");
}

// The output task's state report on the running task: seven replies under their titles, the
// AGC and VE records read through the chain, and the VE switch a command just set.
TEST_F(AoProcCmds, TaskReportSendsSevenTitledReplies)
{
    Start();
    // Set before the report so that the fifth reply has a known value, bEnableVE 1, to show.
    ASSERT_EQ(Dbg("SwitchAoPostProc", {"3", "1"}).rc, 0);
    const Out o = Dbg("GetAOTaskInfo", {});
    EXPECT_EQ(o.rc, 0);
    // An ASSERT, because the loop and the checks below index all seven replies.
    ASSERT_EQ(o.replies.size(), 7u);
    const char *titles[] = {"*********************** AO Task Base Info **********************\r\n",
                            "********************* AO Task Info ***************************\r\n",
                            "******************** AO uac out Info ************************\r\n",
                            "********************  AO AGC Status **********************\r\n",
                            "******************* AO VE Status *********************\r\n",
                            "******************* AO ANS EQ Status *********************\r\n",
                            "******************* ultraInfo *********************\r\n"};
    for (size_t i = 0; i < 7u; ++i) {
        EXPECT_EQ(o.replies[i].rfind(titles[i], 0), 0u) << i << ": " << o.replies[i].substr(0, 80);
    }
    EXPECT_NE(o.replies[0].find("| enLoopType           : [0x0] LOOP_NONE\r\n"), std::string::npos) << o.replies[0];
    // The algorithm heading belongs inside the first reply and must not become a reply of its own.
    EXPECT_NE(o.replies[0].find("*********************** AO Algorithm Info ************************\r\n"),
              std::string::npos);
    EXPECT_NE(o.replies[3].find("| swEfftLevelMax       : "), std::string::npos) << o.replies[3];
    EXPECT_NE(o.replies[4].find("| bEnableVE            : 1      "), std::string::npos) << o.replies[4];
    EXPECT_NE(o.replies[4].find("| TS                   : "), std::string::npos) << o.replies[4];
    EXPECT_NE(o.replies[6].find("| config               : false  "), std::string::npos) << o.replies[6];
    EXPECT_EQ(Dbg("GetAOTaskInfo", {"1"}).All(), "invalid param\r\n");
}

// The output side counts its reference periods (here each one refused for a work mode the
// reference has no layout for) while the task report reads the count from the debug caller's
// thread: each report shows a whole count between the first and the last, never going back, and
// the last one shows every period. Built with ThreadSanitizer, the counting beside the reports
// shows no race.
TEST_F(AoProcCmds, TaskReportReadsTheReferenceCountersWhileTheyCount)
{
    Start();
    // This is the engine's live record, so the work mode is saved here and put back once the
    // counting is over.
    audao::AoInfo &a = audao::Info();
    const uint32_t mode = a.enAOWorkMode.load();
    a.enAOWorkMode.store(3u);
    const std::string key = "| AODriveRefFailed     : ";
    // Runs the whole report and reads the number after the key; stoll stops at the first character
    // that is no digit. A report without the line gives -1, which the check on the first reading
    // turns into a failure.
    auto shown = [&key]() -> int64_t {
        const std::string text = Dbg("GetAOTaskInfo", {}).All();
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
    };
    const int64_t first = shown();
    ASSERT_GE(first, 0);
    constexpr uint32_t kPeriods = 200u;
    // The helper gets the value range, the reader and the work to run beside it. kPeriods is a
    // constexpr used by value, so the counting lambda needs no capture.
    const audtest::CounterReads r = audtest::ReadWhileCounting(first, first + kPeriods, shown, [] {
        for (uint32_t i = 0; i < kPeriods; ++i) {
            AudAoProRefData();
        }
    });
    a.enAOWorkMode.store(mode);
    EXPECT_EQ(r.outOfOrder, 0u) << r.reads << " reports";
    // The count is compared relative to the first reading: starting from 5, it must end at 205.
    EXPECT_EQ(shown(), first + kPeriods);
}

// The watermark switch: 1539 to AUDCTRL, the 2 s pause on the clock seam, then 1540 with the
// 524-byte record to the output task (a stand-in here, to see the bytes).
std::atomic<RecordingTask *> g_ctrl{nullptr};
std::atomic<RecordingTask *> g_ao{nullptr};
// Doubles as the clock: SeamNow returns the milliseconds slept so far, so time moves only when the
// code under test sleeps and the 2 s pause costs no real time.
std::atomic<uint32_t> g_slept{0u};
std::atomic<bool> g_orderOk{false};
// Takes the place of the real pause and uses it as the moment to look at both queues. It waits
// until AUDCTRL has received the switch, because delivery runs on another thread.
void SeamSleep(void *, uint32_t ms)
{
    g_slept.fetch_add(ms);
    // At the pause the switch has reached AUDCTRL and nothing has reached the output task yet.
    g_orderOk.store(g_ctrl.load()->WaitCount(1u) && g_ao.load()->Take().empty());
}
uint64_t SeamNow(void *)
{
    return g_slept.load();
}
const AudClockOps kSeam = {SeamNow, SeamSleep, nullptr};

TEST(AoProcWaterMark, SwitchOnSendsTheTestMarkAfterThePause)
{
    AudmSetEngineReady(1u);
    // Receivers are registered under the engine's task names, so the messages end up in their
    // records and can be compared field by field.
    RecordingTask ctrl("AUDCTRL", 256), ao("AUDAO", 256), dec("AUDDEC", 256);
    for (RecordingTask *t : {&ctrl, &ao, &dec}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    // The pointers have to be in place before the seam is installed, since SeamSleep goes through
    // them.
    g_ctrl.store(&ctrl);
    g_ao.store(&ao);
    g_slept.store(0u);
    AudClockSetSeam(&kSeam);
    const Out o = Dbg("SwitchAoPostProc", {"13", "1"});
    AudClockSetSeam(nullptr);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "Send Set WaterMark enable Msg successfully.\r\nSend Set WaterMark info Msg successfully.\r\n");
    EXPECT_EQ(g_slept.load(), 2000u);
    EXPECT_TRUE(g_orderOk.load());
    // No wait is needed here: SeamSleep has already waited for this message.
    std::vector<Received> c = ctrl.Take();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].msg.uwMsgID, 1539u);
    EXPECT_EQ(c[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDDEC));
    EXPECT_EQ(c[0].msg.sdwParam1, 1);
    // The mark is sent after the pause, so nothing has waited for it yet.
    ASSERT_TRUE(ao.WaitCount(1u));
    std::vector<Received> a = ao.Take();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].msg.uwMsgID, 1540u);
    EXPECT_EQ(a[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    // The record is compared as a whole, so each byte not set here must be zero. The text takes
    // bytes 8 to 18 and is copied without its terminator, as the zeros after it serve as one.
    std::vector<uint8_t> want(AUDAO_WM_INFO_BYTES, 0u);
    const uint8_t head[8] = {0x01, 0x00, 0x00, 0xAA, 0x04, 0x00, 0x00, 0x00};
    std::memcpy(want.data(), head, 8);
    std::memcpy(want.data() + 8, "10.11.12.13", 11);
    want[520] = 12u;
    EXPECT_EQ(a[0].data, want);

    // Switching off: the switch and the pause, no mark.
    g_slept.store(0u);
    AudClockSetSeam(&kSeam);
    const Out off = Dbg("SwitchAoPostProc", {"13", "0"});
    AudClockSetSeam(nullptr);
    EXPECT_EQ(off.rc, 0);
    EXPECT_EQ(off.All(), "Send Set WaterMark enable Msg successfully.\r\n");
    EXPECT_EQ(g_slept.load(), 2000u);
    c = ctrl.Take();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].msg.sdwParam1, 0);
    // Wake-up and voice-activity switches go to their tasks; a missing receiver is only reported.
    const Out wake = Dbg("SwitchAoPostProc", {"14", "1"});
    EXPECT_EQ(wake.rc, 0);
    EXPECT_EQ(wake.All(), "Send wake up enable Msg failed.\r\n");
    // Registered only now, ahead of the command that sends to it; the wake-up command before it
    // returned 0 even though its message could not be delivered.
    RecordingTask am("AUDAM", 64);
    ASSERT_EQ(am.RegResult(), 0u);
    am.Start();
    const Out vad = Dbg("SwitchAoPostProc", {"15", "1"});
    EXPECT_EQ(vad.All(), "Send vad Msg successfully.\r\n");
    ASSERT_TRUE(am.WaitCount(1u));
    const std::vector<Received> v = am.Take();
    EXPECT_EQ(v[0].msg.uwMsgID, 2058u);
    EXPECT_EQ(v[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    EXPECT_EQ(v[0].msg.sdwParam1, 1);
    // The receivers are stopped while they are still in scope, before the ready flag goes down.
    for (RecordingTask *t : {&ctrl, &ao, &dec, &am}) t->Stop();
    AudmSetEngineReady(0u);
}

}  // namespace
