// The device-manager commands against a recording device manager (each query's name and
// arguments, scripted answers and failures, long answers in pieces), and the setting commands
// against the real configuration service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_service_fixture.h"
#include "debug_cmds_support.h"
#include "jbxv_debug_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_dev.h"
#include "vyra_video_main_ctrl.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::DebugCmdsTest;
using jbxv_debug_test::Shell;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::Lines;
using video_master_test::Neighbours;

// Drives the device-manager handlers while Neighbours stands in for the query function named here:
// it records the text of each query and gives back a scripted text or result. Shell holds what a
// command sent and Lines what it logged. Some tests pass a whole line to JbxvDbgDispatch, command
// word first, while others call a handler with its arguments alone. The setting tests compare
// three things: the reply, the stored configuration key and the value in force. Scripts and
// recordings last from one call to the next within a test, so the order of steps matters.
const char kQuery[] = "VyraVideoVdmGetExeCommand";

class DebugDevTest : public DebugCmdsTest {
protected:
    // Gives the texts of the queries recorded since the last Neighbours().Reset(), in the order
    // recorded. An empty list means the command refused its words before it asked the device
    // manager.
    static std::vector<std::string> Queries()
    {
        std::vector<std::string> out;
        for (const auto &c : Neighbours().Calls(kQuery)) {
            out.push_back(c.text);
        }
        return out;
    }
};

TEST_F(DebugDevTest, EachWordAsksItsQuery)
{
    // The query is not always the typed line: catVpInfo jitter asks getVpInfo jitter,
    // setVideoProxyLoglevel 5 asks debuglevel 5, and extvp debugdot log 100 joins only its first
    // two words with an underscore. A number with a sign (+1), a value out of range (level 6) and
    // a word in another case (DEVICEINFO) ask nothing.
    const struct {
        std::vector<std::string> line;
        const char *query; // null: no query
    } rows[] = {
        {{"dumpproc", "1"}, "dumpproc 1"},
        {{"dumpproc", "2"}, nullptr},
        {{"dumpproc", "+1"}, nullptr},
        {{"extvp", "deviceinfo"}, "extvp_deviceinfo"},
        {{"extvp", "streaminfo"}, "extvp_streaminfo"},
        {{"extvp", "halinfo"}, "extvp_halinfo"},
        {{"extvp", "debugdot", "log", "100"}, "extvp_debugdot log 100"},
        {{"extvp", "debugdot"}, nullptr},
        {{"extvp", "DEVICEINFO"}, nullptr},
        {{"setui", "1", "1"}, "setui 1 1"},
        {{"setui", "2", "1"}, nullptr},
        {{"setVideoProxyLoglevel", "5"}, "debuglevel 5"},
        {{"setVideoProxyLoglevel", "6"}, nullptr},
        {{"getNameplateInfo"}, "getNameplateInfo"},
        {{"getPcieOutInfo"}, "getPcieOutInfo"},
        {{"getInnerCameraStmInfo"}, "getInnerCameraStmInfo"},
        {{"catVpInfo", "jitter"}, "getVpInfo jitter"},
        {{"catVpInfo", "Jitter"}, nullptr},
    };
    for (const auto &r : rows) {
        // The second word is read only if there is one, as getNameplateInfo stands alone in its
        // row.
        SCOPED_TRACE(r.line[0] + (r.line.size() > 1 ? " " + r.line[1] : std::string()));
        // Emptied for each row, so the list holds this row's queries only. Comparing with a list
        // of one also catches a query asked twice.
        Neighbours().Reset();
        (void)Call(JbxvDbgDispatch, r.line);
        const std::vector<std::string> q = Queries();
        if (r.query == nullptr) {
            EXPECT_TRUE(q.empty());
        } else {
            EXPECT_EQ(q, std::vector<std::string>{r.query});
        }
    }
    Neighbours().Reset();
    // This one takes no words and no shell address, so it is called directly and not through the
    // table.
    EXPECT_EQ(JbxvSrLoomer(), 0);
    EXPECT_EQ(Queries(), std::vector<std::string>{"getSrInfo"});
}

TEST_F(DebugDevTest, UsageTexts)
{
    // The line ends belong to the expected text: getNameplateInfo has a bare line feed after
    // "example:", the other rows a carriage return and line feed.
    const struct {
        std::vector<std::string> line;
        std::string reply;
    } rows[] = {
        {{"dumpproc", "2"}, "example:\r\njbxv dumpproc <desensitization>: [0|1], 0: off, 1: on\r\n"},
        {{"extvp", "debugdot"},
         "example:\r\njbxv extvp deviceinfo\r\njbxv extvp streaminfo\r\njbxv extvp halinfo\r\njbxv extvp debugdot "
         "help\r\njbxv extvp debugdot count\r\njbxv extvp debugdot log <enum>\r\n >> <enum>: "
         "[50|100|500|1000|2000|3000|5000|null], log print line number\r\n"},
        {{"setui"},
         "example:\r\njbxv setui <port> <enable>: set ui state to show or hide ui\r\nparameter description:\r\n"
         "<port>: [0|1], 0:main screen, 1:sub screen\r\n<enable>: [0|1], 0:hide ui, 1:show ui\r\n"},
        {{"setVideoProxyLoglevel", "x"},
         "example:\r\njbxv setVideoProxyLoglevel <level> : [0|1|2|3|4|5], 0:verbose, 1:debug, 2:info, 3:warn, "
         "4:error, 5:fatal\r\n"},
        {{"catVpInfo"},
         "example:\r\njbxv catVpInfo link\r\njbxv catVpInfo jitter\r\njbxv catVpInfo venc\r\njbxv catVpInfo node\r\n"},
        {{"getNameplateInfo", "x"}, "example:\njbxv getNameplateInfo\r\n"},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgDispatch, r.line), 1) << r.line[0];
        // Sent joins all sends, so this compares the whole reply however many sends it took.
        EXPECT_EQ(Sent(), r.reply) << r.line[0];
    }
}

TEST_F(DebugDevTest, LongAnswersGoInPiecesAndFailuresSayTheirText)
{
    // 9000 characters go out as 3500, 3500 and the remaining 2000. Each stretch has its own
    // letter, so a wrong cut or a wrong order shows in the comparison.
    const std::string answer = std::string(3500, 'a') + std::string(3500, 'b') + std::string(2000, 'c');
    Neighbours().Text(kQuery, 0, answer);
    EXPECT_EQ(Call(JbxvGetPcieOutInfo, {}), 0);
    const std::vector<std::string> pieces = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(3500, 'a'));
    EXPECT_EQ(pieces[1], std::string(3500, 'b'));
    EXPECT_EQ(pieces[2], std::string(2000, 'c'));
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv getPcieOutInfo"));

    Shell().Reset();
    // The scripted answer is still in place, so dumpproc gets the same 9000 characters.
    EXPECT_EQ(Call(JbxvDumpProc, {"0"}), 0);
    const std::vector<std::string> dump = Shell().SendsTo(7u, 8u);
    // One size line, three pieces and the closing text make five sends.
    ASSERT_EQ(dump.size(), 5u);
    EXPECT_EQ(dump[0], "************* outInfo size [9000]*************\n");
    EXPECT_EQ(dump[4], "dump proc success: ");

    // From here on the query returns 1. The table and the calls after it all rely on this.
    Neighbours().Answer(kQuery, 1);
    const struct {
        JbxvDbgHandler h;
        std::vector<std::string> words;
        std::string reply;
        const char *log; // null: none
    } failures[] = {
        {JbxvDumpProc, {"1"}, "dump proc fail.", nullptr},
        {JbxvExtvpInfo, {"halinfo"}, "ExtvpDebugdotInfo fail.", nullptr},
        {JbxvSetUi, {"0", "1"}, "set ui state fail.", "Command executed failed: jbxv setui"},
        {JbxvSetVideoProxyLogLevel, {"3"}, "set video proxy log level fail.",
         "Command executed failed: jbxv setVideoProxyLoglevel"},
        {JbxvGetPcieOutInfo, {}, "get pcieout info fail.", "Command executed failed: jbxv getPcieOutInfo"},
        {JbxvGetInnerCameraStmInfo, {}, "inner camera not support or not open",
         "Command executed failed: jbxv getInnerCameraStmInfo"},
        {JbxvGetVpInfo, {"node"}, "get videoproxy info fail.", "Command executed failed: jbxv catVpInfo"},
    };
    for (const auto &f : failures) {
        Shell().Reset();
        // Without this, a log line left by an earlier row could satisfy the check below.
        Lines().Clear();
        EXPECT_EQ(Call(f.h, f.words), 1) << f.reply;
        EXPECT_EQ(Sent(), f.reply);
        // A null log only skips the check. It does not show that the handler logged nothing.
        if (f.log != nullptr) {
            EXPECT_TRUE(Lines().Contains(f.log)) << f.log;
        }
    }
    Shell().Reset();
    // The begin line is sent although the query fails, and the end line is left out. The reply
    // therefore has two parts and is checked apart from the table.
    EXPECT_EQ(Call(JbxvGetNameplateInfo, {}), 1);
    EXPECT_EQ(Sent(), "--------------------------- Show nameplate begin ---------------------------\n"
                      "get nameplate info fail.");
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv getNameplateInfo"));
    // With no shell address to reply to, a failure shows only in the result and in the log.
    EXPECT_EQ(JbxvSrLoomer(), 1);
    EXPECT_TRUE(Lines().Contains("jbxv get sr info error"));
}

// Walks one sequence over two stored keys, the switch and the interval, and the interval in force.
// The last is 0 while the switch is off and equals the stored interval once it is on.
TEST_F(DebugDevTest, DecTimingIFrameRequests)
{
    // The switch has to be on before the table runs, because an interval accepted while it is off
    // would be stored without coming into force.
    CfgSet("VIDEO.DEC.ENTIMINGIFRAMEREQ", "1");
    CfgSet("VIDEO.DEC.IFRAMEINTERVAL", "30");
    // The interval in force is kept apart from the stored key, so it is saved here and put back at
    // the end.
    const uint32_t before = JBXV_GetDecIFrameInterval();
    // Accepted values run from 5 to 65534, and 4 and 65535 lie just outside. The rows depend on
    // their order, since a refused row must leave the value of the row before: after 65535 is
    // refused the key still holds 65534. The word matches in either case, and +9 is refused for
    // its sign.
    const struct {
        std::vector<std::string> words;
        int result;
        const char *reply;
        const char *stored; // the interval kept afterwards
    } intervals[] = {
        {{"interval", "4"}, 1, "", "30"},
        {{"interval", "5"}, 0, "decTimingIFrameReq set Interval 5 success\n", "5"},
        {{"INTERVAL", "65534"}, 0, "decTimingIFrameReq set Interval 65534 success\n", "65534"},
        {{"interval", "65535"}, 1, "", "65534"},
        {{"interval", "+9"}, 1, "", "65534"},
    };
    for (const auto &r : intervals) {
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, r.words), r.result) << r.words[1];
        EXPECT_EQ(Sent(), r.reply) << r.words[1];
        EXPECT_EQ(CfgGet("VIDEO.DEC.IFRAMEINTERVAL"), r.stored) << r.words[1];
    }
    // With the switch on an accepted interval is applied at once.
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 65534u);
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, {"switch", "0"}), 0);
    EXPECT_EQ(Sent(), "decTimingIFrameReq set Switch 0 success\n");
    // Switching off puts 0 in force but leaves 65534 in the key, so the chosen interval is not
    // lost.
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 0u);
    EXPECT_EQ(CfgGet("VIDEO.DEC.IFRAMEINTERVAL"), "65534");
    EXPECT_EQ(CfgGet("VIDEO.DEC.ENTIMINGIFRAMEREQ"), "0");
    // Switched off, a new interval is kept but not applied.
    EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, {"interval", "40"}), 0);
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 0u);
    // Switching on brings the stored interval into force: the 40 kept while the switch was off now
    // applies.
    EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, {"Switch", "1"}), 0);
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 40u);
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, {"get"}), 0);
    EXPECT_EQ(Sent(), "decTimingIFrameReq: Switch[1] Interval[40]\n");
    EXPECT_EQ(Call(JbxvDbgDecTimingIFrameReq, {"switch", "2"}), 1);
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv decTimingIFrameReq"));
    // The log has not been cleared during this test, so the line of the earlier interval command
    // can still be found.
    EXPECT_TRUE(Lines().Contains("Command executed successfully: decTimingIFrameReq set Interval 40 "));
    (void)JBXV_SetDecIFrameInterval(before);
    CfgSet("VIDEO.DEC.IFRAMEINTERVAL", "30");
}

TEST_F(DebugDevTest, DecOutputModeCifAndInterlace)
{
    // The two usage texts differ only in their line ends. One word that is not 0, 1 or 2 gets this
    // one; a wrong number of words, none or two, gets the other.
    const char kDigitsUsage[] =
        "example:\r\njbxv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\r\n";
    const char kCountUsage[] =
        "example:\njbxv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\n";
    // The accepted row stands last, so the key read after the loop holds its 1.
    const struct {
        std::vector<std::string> words;
        int result;
        std::string reply;
    } rows[] = {
        {{"3"}, 1, kDigitsUsage}, {{"+1"}, 1, kDigitsUsage}, {{"1", "2"}, 1, kCountUsage}, {{}, 1, kCountUsage},
        {{"1"}, 0, "set dec output mode success."},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        EXPECT_EQ(Call(JbxvSetDecOutputMode, r.words), r.result);
        EXPECT_EQ(Sent(), r.reply);
    }
    EXPECT_EQ(CfgGet("VIDEO.DEC.FREEZPOLICY"), "1");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvGetDecOutputMode, {}), 0);
    EXPECT_EQ(Sent(), "cur dec mode[1]");
    EXPECT_TRUE(Lines().Contains("Command executed successfully: dec output mode 1"));
    EXPECT_EQ(Call(JbxvSetDecOutputMode, {"2"}), 0);

    // Saved because the set command changes the encoder's own switch as well as the stored key.
    // Both are put back below.
    const uint32_t cif = JBX_V_Encoder_GetH264TarCIFEnc();
    Shell().Reset();
    // SET in capitals is accepted, and the 1 must reach both the encoder's getter and the
    // configuration.
    EXPECT_EQ(Call(JbxvDbgH264CifEnable, {"SET", "1"}), 0);
    EXPECT_EQ(Sent(), "set H264CifSwitch 1 success\n");
    EXPECT_EQ(JBX_V_Encoder_GetH264TarCIFEnc(), 1u);
    EXPECT_EQ(CfgGet("VIDEO.ENC.ENH264BPCIFFMT"), "1");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgH264CifEnable, {"get"}), 0);
    EXPECT_EQ(Sent(), "H264CifSwitch: 1\n");
    // Called without the helper to hand over a count of 0 with a null word array. The handler must
    // refuse this before it reads a word.
    EXPECT_EQ(JbxvDbgH264CifEnable(0u, nullptr, 7u, 8u), 1);
    (void)JBX_V_Encoder_SetH264TarCIFEnc(cif);
    CfgSet("VIDEO.ENC.ENH264BPCIFFMT", "0");

    // The interlace key of the configuration: read, set (in force at the next plug) and a word
    // the command does not know.
    Shell().Reset();
    // Expects the key to be 0 still, so a test that left it at 1 would break this step.
    EXPECT_EQ(Call(JbxvInterlaceOutFlag, {"get"}), 0);
    EXPECT_EQ(Sent(), "InterlaceOutFlag: [0]\n");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvInterlaceOutFlag, {"set", "1"}), 0);
    EXPECT_EQ(Sent(), "interlaceFlag set mode 1 success, need to re-plug the output port!\n");
    EXPECT_EQ(CfgGet("VIDEO.VO.ENINTERLACE"), "1");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvInterlaceOutFlag, {"x"}), 1);
    // An unknown word gets no usage text here; the refusal shows only in the result and the log.
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv InterlaceOutFlag"));
    CfgSet("VIDEO.VO.ENINTERLACE", "0");
    Shell().Reset();
    // 8 is the first number past the range 0 to 7 and is answered with the usage text.
    EXPECT_EQ(Call(JbxvDbgUvcReqIFrame, {"8"}), 1);
    EXPECT_EQ(Sent(), "example:\njbxv uvcReqIFrame <stmNo>: [0~7], stmNo\n");
}

}  // namespace
