// Main control's status commands: the adapter report and its counter reset, the allocator's
// reports forwarded piece by piece to the stored reply words, and shows 7 and 8 formatted at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conf_send_path.h"
#include "debug_cmds_support.h"
#include "debug_test_support.h"
#include "jbxv_debug_internal.h"
#include "jbxv_main_ctrl_debug.h"
#include "main_ctrl_internal.h"
#include "vyra_os_mem.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_main_ctrl_debug.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Count;
using jbxv_debug_test::Shell;
using video_master_test::Lines;

void *NoBuffer(int32_t)
{
    return nullptr;
}
int ReturnBuffer(void *, int32_t)
{
    return 0;
}

class MainCtrlStatusTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void TearDown() override
    {
        JbxvCommAdpClearQueueCounters();
        JbxvCommAdpSeamClearLists();
        JbxvMainCtrlDebugSeamSetBufLen(0);
        JBXV_McInitSubsysCheck();
        RecordedShellTest::TearDown();
    }
    static std::string Sent() { return Shell().Joined(); }
};

TEST_F(MainCtrlStatusTest, CommAdpGetAndClear)
{
    JbxvCommAdpSeamClearLists();
    ASSERT_EQ(JBXV_RegistVideoToSwitchQueue("VLCMX", 96u, 3u, NoBuffer, ReturnBuffer), 1u);
    ASSERT_EQ(JBXV_RegistVideoToSwitchQueue("AUX", 97u, 4u, NoBuffer, ReturnBuffer), 1u);
    JbxvCommAdpSeamSetQueueCounters(0u, 40u, 2u);
    JbxvCommAdpSeamSetQueueCounters(1u, 7u, 1u);
    EXPECT_EQ(Call(JBXV_DbgGetCommAdpInfo, {"get"}), 0);
    std::string out = Sent();
    EXPECT_EQ(Count(out, ": vidID: "), 47u);
    EXPECT_NE(out.find("Q46: vidID: 46\n"), std::string::npos);
    EXPECT_NE(out.find("Vid2SwhFuncNum: 2\n"), std::string::npos);
    EXPECT_NE(out.find("Q0: Name: VLCM\tChnNo: 96\tOk: 40\tFail: 2\r\n    PsosQID: 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Q1: Name: AUX\tChnNo: 97\tOk: 7\tFail: 1\r\n"), std::string::npos);
    EXPECT_NE(out.find("ReadyStm: \nReadyStm(0),OutChnNo(96):head=0,tail=0,count=0 \r\n"), std::string::npos);
    EXPECT_FALSE(Lines().Contains("Command executed successfully: jbxv commadpinfo"));
    for (const char *word : {"clear", "CLEAR"}) {
        SCOPED_TRACE(word);
        JbxvCommAdpSeamSetQueueCounters(0u, 40u, 2u);
        Shell().Reset();
        EXPECT_EQ(Call(JBXV_DbgGetCommAdpInfo, {word}), 0);
        EXPECT_EQ(Sent(), "Clear commadpinfo success\n");
        EXPECT_TRUE(Lines().Contains(std::string("Command executed successfully: jbxv commadpinfo ") + word));
        JbxvCommAdpView v;
        JbxvCommAdpGetView(&v);
        EXPECT_EQ(v.queues[0].ok, 0u);
        EXPECT_EQ(v.queues[0].fail, 0u);
        EXPECT_EQ(v.queues[1].ok, 0u);
        EXPECT_STREQ(v.queues[0].name, "VLCM");
        EXPECT_EQ(v.queues[0].chnNo, 96u);
        EXPECT_EQ(v.queues[1].chnNo, 97u);
        EXPECT_EQ(v.vid2SwhCount, 2u);
    }
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgGetCommAdpInfo, {"x"}), 1);
    EXPECT_EQ(Sent(), "example:\njbxv commadpinfo get|clear\n");
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv commadpinfo"));
}

// hdmioutcap switches the 4K60 capability of the HDMI outputs (port type 1) only; a word other
// than 0 or 1 changes nothing and replies nothing.
TEST_F(MainCtrlStatusTest, HdmiOutCapabilityOfTheHdmiOutputs)
{
    VideoOutPortRecord *hdmi = VideoOutPortRecordAt(2u);
    VideoOutPortRecord *other = VideoOutPortRecordAt(3u);
    ASSERT_NE(hdmi, nullptr);
    ASSERT_NE(other, nullptr);
    const uint32_t types[2] = {hdmi->portType, other->portType};
    hdmi->portType = 1u;
    other->portType = 2u;
    hdmi->hdmiOutCap = 0u;
    other->hdmiOutCap = 0u;
    EXPECT_EQ(Call(JbxvDbgHdmiOutCapability, {"1"}), 0);
    EXPECT_EQ(Sent(), "hdmiout 4k60 open\n");
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv hdmioutcap 1"));
    EXPECT_EQ(hdmi->hdmiOutCap, 1u);
    EXPECT_EQ(other->hdmiOutCap, 0u);
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"2"}, {"+1"}, {"x"}, {}, {"0", "1"}}) {
        Shell().Reset();
        Lines().Clear();
        EXPECT_EQ(Call(JbxvDbgHdmiOutCapability, words), 1);
        EXPECT_EQ(Sent(), "");
        EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv hdmioutcap"));
        EXPECT_EQ(hdmi->hdmiOutCap, 1u);
    }
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgHdmiOutCapability, {"0"}), 0);
    EXPECT_EQ(Sent(), "hdmiout 4k60 close\n");
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv hdmioutcap 0"));
    EXPECT_EQ(hdmi->hdmiOutCap, 0u);
    hdmi->portType = types[0];
    other->portType = types[1];
}

TEST_F(MainCtrlStatusTest, MemInfoRefusals)
{
    const struct {
        std::vector<std::string> words;
        const char *trace;
    } rows[] = {{{"3"}, "Char2Uint failed"}, {{"1x"}, "Char2Uint failed"}, {{}, "argc != DBG_PARAM_COUNT_1"},
                {{"1", "2"}, "argc != DBG_PARAM_COUNT_1"}};
    for (const auto &r : rows) {
        Lines().Clear();
        EXPECT_EQ(Call(JbxvDebugGetMemInfo, r.words), 1);
        EXPECT_TRUE(Lines().Contains(r.trace)) << r.trace;
        EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv getMemInfo"));
    }
    EXPECT_EQ(JbxvDebugGetMemInfo(1u, nullptr, 7u, 8u), 1);
    EXPECT_TRUE(Lines().Contains("pszArgv is null"));
    EXPECT_EQ(Sent(), "");
}

// The allocator monitors only a process where it was switched on before any allocation went
// through it: the reports run in a fresh child.
TEST_F(MainCtrlStatusTest, MemInfoReportsReachTheStoredReplyWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (OsMemInitMemMange() != 0) {
                std::_Exit(10);
            }
            void *blocks[3];
            for (int i = 0; i < 3; ++i) {
                blocks[i] = OSMemTypeMallocMon(64u + static_cast<size_t>(i), 0u, 0u, static_cast<uint32_t>(__LINE__),
                                               "status_test.cpp");
            }
            for (const char *which : {"0", "1", "2"}) {
                Shell().Reset();
                if (Call(JbxvDebugGetMemInfo, {which}, 21u, 22u) != 0) {
                    std::_Exit(11);
                }
                const std::vector<std::string> pieces = Shell().SendsTo(21u, 22u);
                if (pieces.empty() || Shell().Sends().size() != pieces.size()) {
                    std::_Exit(12);
                }
                if (std::string(which) == "0" && pieces.size() < 2u) {
                    std::_Exit(13);
                }
            }
            if (__atomic_load_n(&g_jbxvMemInfoReplyA, __ATOMIC_RELAXED) != 21u ||
                __atomic_load_n(&g_jbxvMemInfoReplyB, __ATOMIC_RELAXED) != 22u) {
                std::_Exit(14);
            }
            for (void *b : blocks) {
                (void)OSMemTypeFreeMon(b, 0u, 0u, static_cast<uint32_t>(__LINE__), "status_test.cpp");
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Unmonitored here: the report fails and is logged.
    EXPECT_EQ(Call(JbxvDebugGetMemInfo, {"1"}), 1);
    EXPECT_TRUE(Lines().Contains("osv show mem[1] ret[-1] not ok"));
}

TEST_F(MainCtrlStatusTest, SubsysChecksInOneReply)
{
    JBXV_McInitSubsysCheck();
    for (uint32_t i = 0; i < 3u; ++i) {
        JbxvSubsysCheck *r = JBXV_GetSubsysCheckPtr(i);
        *r = JbxvSubsysCheck{1u, i, 2u, 1u, 10u + i, 500u, 400u};
    }
    EXPECT_EQ(Call(JBXV_DbgShow, {"7"}), 0);
    const std::vector<std::string> sends = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0],
              "-------Subsys Check info------\nIdx  Alive  CpuID  State  Started    CheckCnt    NewTime    LastTime\n"
              "  0      1      0      2        1          10         500         400\n"
              "  1      1      1      2        1          11         500         400\n"
              "  2      1      2      2        1          12         500         400\n");
    // A buffer too small for the whole text: traced, nothing sent.
    JbxvMainCtrlDebugSeamSetBufLen(150);
    Shell().Reset();
    Lines().Clear();
    EXPECT_EQ(Call(JBXV_DbgShow, {"7"}), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(Lines().Contains("tempStrLen is") || Lines().Contains("bufferLen is"));
}

TEST_F(MainCtrlStatusTest, AirAuxCountersInOneReply)
{
    EXPECT_EQ(Call(JBXV_DbgShow, {"8"}), 0);
    const std::vector<std::string> sends = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sends.size(), 1u);
    const std::string &out = sends[0];
    EXPECT_EQ(out.rfind("bDecSend = [", 0), 0u);
    EXPECT_NE(out.find("lostPktNum = [0]\r\n\r\nairAuxRawPack_In = [0]\r\n"), std::string::npos);
    EXPECT_NE(out.find("airAuxPackRtpSN = [0]\r\n\r\nbEncSend = [0]\r\n"), std::string::npos);
    EXPECT_NE(out.find("lastRequestItime = [0]\r\n*********Corvalink Enc Info*********\r\n"
                       "theAirAuxRTPEncFromKXUP = [0]\r\ntheAirAuxMarkEncFromKXUP = [0]\r\ntheAirAux2EncOK = [0]\r\n"
                       "theAirAux2EncFail = [0]\r\n*************Corvalink Enc Info End************\r\n"),
              std::string::npos)
        << out;
    JbxvMainCtrlDebugSeamSetBufLen(100);
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"8"}), 0);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
