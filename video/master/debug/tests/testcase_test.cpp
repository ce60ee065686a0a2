// The "test" command: its dispatch table and argument ranges, the test flags codec control and the
// conference streams read, the tests outside the table called directly, and the help of the
// terminal types.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_service_fixture.h"
#include "debug_cmds_support.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_debug_internal.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_debug_testcase.h"
#include "vyra_video_device_info.h"
#include "vyra_video_stmproc_debug.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Count;
using jbxv_debug_test::DebugCmdsTest;
using jbxv_debug_test::Shell;
using video_master_test::Lines;

const char kLongHelpHead[] = "example:\r\njbxv test 37 <encNo>: Force encode I Frame\r\n";
const char kShortHelp[] = "40  Request encode remote I frame\n84  Open/close Dec\n87  Modify I/P Frame QP\n"
                          "90  JBXV set test value\n93  close/open repeat decoder\n";

class TestCaseTest : public DebugCmdsTest {
protected:
    void TearDown() override
    {
        __atomic_store_n(&g_bCloseEnc, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_bCloseDec, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_bTestIsSvcCodec, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_ulJbxvTestSecCap, JBXV_TEST_SEC_CAP_NONE, __ATOMIC_RELAXED);
        __atomic_store_n(&g_udwJBXVSAVEEncSTM, 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_udwJBXVSAVEDecSTM, 0u, __ATOMIC_RELAXED);
        for (uint32_t *w : {&m_udwJbxvTestQPMinI, &m_udwJbxvTestQPMaxI, &m_udwJbxvTestQPMinP, &m_udwJbxvTestQPMaxP}) {
            __atomic_store_n(w, JBXV_TEST_QP_NONE, __ATOMIC_RELAXED);
        }
        DebugCmdsTest::TearDown();
    }
    static std::string Test(const std::vector<std::string> &words)
    {
        Shell().Reset();
        std::vector<std::string> line{"test"};
        line.insert(line.end(), words.begin(), words.end());
        EXPECT_EQ(Call(JbxvDbgDispatch, line), 0);
        return Sent();
    }
};

TEST_F(TestCaseTest, ArgumentTable)
{
    const struct {
        std::vector<std::string> words;
        const char *reply; // null: the long help
        const char *log;
    } rows[] = {
        {{"38", "5", "4001"}, nullptr, "Command executed failed: jbxv test 38"},
        {{"38", "12", "100"}, nullptr, "Command executed failed: jbxv test 38"},
        {{"38", "5"}, nullptr, "Command executed failed: jbxv test 38"},
        {{"39", "0", "5"},
         "JBX_V_Encoder_SetParams(modify Enc FrameRate)\n-----result[%], ulEncStreamNo[96], ulFrameRate[5]-----\n",
         "Command executed successfully: jbxv test 39 0 5"},
        {{"39", "0", "60"},
         "JBX_V_Encoder_SetParams(modify Enc FrameRate)\n-----result[%], ulEncStreamNo[96], ulFrameRate[60]-----\n",
         "Command executed successfully: jbxv test 39 0 60"},
        {{"39", "0", "61"}, nullptr, "Command executed failed: jbxv test 39"},
        {{"42", "2"}, nullptr, "Command executed failed: jbxv test"},
        {{"87", "0", "51"}, nullptr, "Command executed failed: jbxv test 87"},
        {{"87", "0", "51", "0", "52"}, nullptr, "Command executed failed: jbxv test 87"},
        {{"87", "0", "51", "0", "51"}, "JBX set I/P Frame QP:MinI[0] MaxI[51] MinP[0] MaxP[51]\n",
         "Command executed successfully: jbxv test 87 0 51 0 51"},
        {{"41", "2"}, "g_jbxvMultiSliceMode[2]\n", "Command executed successfully: jbxv test 41 2"},
        {{"43", "1"}, "g_bTestIsSvcCodec[1]\n", "Command executed successfully: jbxv test 43 1"},
        {{"46", "1"}, "g_jbxvExchangeStmType[1]\n", "Command executed successfully: jbxv test 46 1"},
        {{"46", "0"}, "g_jbxvExchangeStmType[0]\n", "Command executed successfully: jbxv test 46 0"},
        {{"91", "ON"}, "open repeat decoder!\n", "Command executed successfully: jbxv test 91 ON"},
        {{"91", "off"}, "close repeat decoder!\n", "Command executed successfully: jbxv test 91 off"},
        {{"85", "x"}, nullptr, "Command executed failed: jbxv test 85"},
        {{"99"}, nullptr, "Command executed failed: jbxv test"},
        {{}, nullptr, "Command executed failed: jbxv test"},
    };
    for (const auto &r : rows) {
        std::string label;
        for (const std::string &w : r.words) {
            label += w + " ";
        }
        SCOPED_TRACE(label);
        Lines().Clear();
        const std::string out = Test(r.words);
        if (r.reply == nullptr) {
            EXPECT_EQ(out.rfind(kLongHelpHead, 0), 0u) << out;
        } else {
            // "%" stands for the result of the call, whatever it is here.
            const std::string want = r.reply;
            const size_t pct = want.find('%');
            if (pct == std::string::npos) {
                EXPECT_EQ(out, want);
            } else {
                EXPECT_EQ(out.substr(0, pct), want.substr(0, pct));
                EXPECT_NE(out.find(want.substr(pct + 1u)), std::string::npos) << out;
            }
        }
        EXPECT_TRUE(Lines().Contains(r.log)) << r.log;
    }
    // Refused tests changed nothing; accepted ones stored what they said.
    EXPECT_EQ(__atomic_load_n(&m_udwJbxvTestQPMaxI, __ATOMIC_RELAXED), 51u);
    EXPECT_EQ(__atomic_load_n(&m_udwJbxvTestQPMinP, __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(__atomic_load_n(&g_ulJbxvTestSecCap, __ATOMIC_RELAXED), JBXV_TEST_SEC_CAP_NONE);
    EXPECT_EQ(JBXV_CodecGetIsRepeatDec(), 0u);
}

TEST_F(TestCaseTest, SwitchesReachTheirReaders)
{
    EXPECT_EQ(Test({"83", "OFF"}), "close codec enc!\n");
    EXPECT_EQ(JbxvCodecEncCloseFlag(), 1u);
    EXPECT_EQ(Test({"83", "on"}), "open codec enc!\n");
    EXPECT_EQ(JbxvCodecEncCloseFlag(), 0u);
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv test 83 OFF"));
    EXPECT_EQ(Test({"84", "off"}), "close codec dec!\n");
    EXPECT_EQ(__atomic_load_n(&g_bCloseDec, __ATOMIC_RELAXED), 1u);
    EXPECT_EQ(Test({"84", "On"}), "open codec dec!\n");
    EXPECT_EQ(__atomic_load_n(&g_bCloseDec, __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(Test({"85", "on"}), "Enc Param Shield ON\n");
    EXPECT_EQ(JBXV_GetEncParamShield(), 1u);
    EXPECT_EQ(Test({"85", "off"}), "Enc Param Shield OFF\n");
    EXPECT_EQ(JBXV_GetEncParamShield(), 0u);
    EXPECT_EQ(Test({"83"}).rfind(kLongHelpHead, 0), 0u);
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv test 83"));
}

TEST_F(TestCaseTest, TestsOutsideTheTable)
{
    const struct {
        JbxvDbgHandler h;
        std::vector<std::string> words;
        int result;
        std::string reply;
    } rows[] = {
        {JBXV_dbgVidTest42, {"42", "2"}, 0, "g_ulJbxvTestSecCap[2]\n"},
        {JBXV_dbgVidTest42, {"42", "6"}, 1, ""},
        {JBXV_dbgVidTest81, {"81", "ON"}, 0, "open save enc stm\n"},
        {JBXV_dbgVidTest81, {"81", "maybe"}, 1, "you should input like this: jbxv test 81 on/off\n"},
        {JBXV_dbgVidTest82, {"82", "on"}, 0, "open save dec stm\n"},
        {JBXV_dbgVidTest93, {"93", "1920", "1080", "60", "999"}, 1, "Set VO port param failed\n"},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        EXPECT_EQ(Call(r.h, r.words), r.result) << r.words[0];
        if (!r.reply.empty()) {
            EXPECT_EQ(Sent(), r.reply) << r.words[0];
        }
    }
    EXPECT_EQ(__atomic_load_n(&g_ulJbxvTestSecCap, __ATOMIC_RELAXED), 2u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED), 1u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEDecSTM, __ATOMIC_RELAXED), 1u);
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv test 42 2"));
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv test 93 1920 1080 60 999"));
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_dbgVidTest81, {"81"}), 1);
    EXPECT_NE(Sent().find("Function: open/close save enc stm."), std::string::npos);
    EXPECT_NE(Sent().find("\t jbxv test 81 on/off"), std::string::npos);
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_dbgVidTest81, {"81", "off"}), 0);
    EXPECT_EQ(Sent(), "close save enc stm!\n");
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED), 0u);
}

// Tests 50 and 51 reply the decoder's two FEC views as the stream-processing report gives them;
// a decoder outside 0..27 gets the help.
TEST_F(TestCaseTest, FecViewsOfADecoder)
{
    const struct {
        const char *test;
        uint32_t errorView;
        uint32_t lostView;
    } views[] = {{"50", 1u, 0u}, {"51", 0u, 1u}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.test);
        Shell().Reset();
        (void)JBXVSecDecTndInfo(7, 8u, 3u, v.errorView, v.lostView);
        const std::string direct = Sent();
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(Test({v.test, "3"}), direct);
        EXPECT_EQ(Test({v.test, "28"}).rfind(kLongHelpHead, 0), 0u);
        EXPECT_EQ(Test({v.test}).rfind(kLongHelpHead, 0), 0u);
    }
}

TEST_F(TestCaseTest, HelpOfTheTerminalTypes)
{
    // Terminal type 201 (this PC): the long help from the table.
    const std::string longHelp = Test({"99"});
    EXPECT_EQ(longHelp.rfind(kLongHelpHead, 0), 0u);
    EXPECT_EQ(Count(longHelp, "jbxv test "), 15u);
    EXPECT_NE(longHelp.find("jbxv test 51 <decNo>: tnd packet lost info\r\n"), std::string::npos);
    EXPECT_NE(longHelp.find("jbxv test 87 <minI> <maxI> <minP> <maxP>: Modify I/P Frame QP\r\n"), std::string::npos);
    EXPECT_NE(longHelp.find("parameter description\r\n>> <encNo> : [0~11] Encoder number\r\n"), std::string::npos);
    EXPECT_NE(longHelp.find(">> <enable> : [on|off]\r\n"), std::string::npos);
    // Terminal type 13: the short list.
    vyra::test::TempDir dir;
    video_master_test::WriteText(dir.path() + "/" + VIDEO_TERMINAL_INFO_FILE,
                                 "<terminal_info terminal=\"13\"><chip isMaster=\"true\">0</chip></terminal_info>");
    VideoDeviceInfoSeamReset();
    ASSERT_EQ(InitVideoConfigPath(dir.path().c_str()), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    EXPECT_EQ(Test({"38", "5", "4001"}), kShortHelp);
    EXPECT_EQ(Test({"42", "2"}), kShortHelp);
    LoadDevice(false);
    EXPECT_EQ(Test({"42"}).rfind(kLongHelpHead, 0), 0u);
}

}  // namespace
