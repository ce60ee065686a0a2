// The debug command stmout against the recording debug-shell client: its argument forms, what
// each switches, and the usage and status text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_test_support.h"
#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_video_log.h"
#include "vyra_video_stm_capture.h"
#include "vyra_video_stmproc.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Shell;

const char kUsage[] = "example:\n"
                      "default                 --- Show all Cap point info\n"
                      "stmout SETIP ip         --- Set capture PC's address & Port\n"
                      "stmout ON|OFF           --- Total Switch to enable or disbale capture\n"
                      "stmout [0~2,5~10] ON|OFF --- Choose which stm point to capture\n";

// The status report with every point off, the master switch as given and the counters of point
// 5 as given (the others never counted here).
std::string Status(const char *master, const char *p5 = "OFF", uint32_t ok5 = 0u, uint32_t failed5 = 0u)
{
    char five[160];
    std::snprintf(five, sizeof five,
                  "JBXV_ENC_SOCKSEND_DEAL_LC_STM [5]: Port(9128+EncPort) state(%s) Cap_OK_Num(%u) "
                  "Cap_Failed_Num(%u)\r\n",
                  p5, ok5, failed5);
    return std::string("Total Control Switch      : ") + master + "\r\n" +
           "Msg to StmCapTask is      : VID_SUB_SENDOUT_PACKET\r\n" + "Capture point info        :\r\n" +
           "Enc info :\n" + five +
           "JBXV_ENC_SOCKSEND_BEFOR_SEC [6]: Port(9400+EncPort) state(OFF) Cap_OK_Num(0) Cap_Failed_Num(0)\r\n"
           "JBXV_ENC_SOCKSEND_AFTER_SEC [7]: Port(9500+EncPort) state(OFF) Cap_OK_Num(0) Cap_Failed_Num(0)\r\n"
           "Dec info :\n"
           "JBXV_DEC_SOCKSEND_DEAL_RM_STM [0]: Port(9800+DecPort) state(OFF) Cap_OK_Num(0) Cap_Failed_Num(0)\r\n"
           "JBXV_DEC_SOCKSEND_BEFOR_SEC [8]: Port(9600+DecPort) state(OFF) Cap_OK_Num(0) Cap_Failed_Num(0)\r\n"
           "JBXV_DEC_SOCKSEND_AFTER_SEC [9]: Port(9700+DecPort) state(OFF) Cap_OK_Num(0) Cap_Failed_Num(0)\r\n"
           "JBXV_DEC_SOCKSEND_AFTER_DISCARD [10]: Port(9900+DecPort) state(OFF) Cap_OK_Num(0) "
           "Cap_Failed_Num(0)\r\n";
}

class StmoutTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void SetUp() override
    {
        RecordedShellTest::SetUp();
        for (uint32_t p : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
            (void)DbgVidstmoutPort(p, 0u);
        }
        __atomic_store_n(&m_bJbxvEnableSendData, 0u, __ATOMIC_RELAXED);
        Shell().Reset();
    }
    void TearDown() override
    {
        for (uint32_t p : {11u, 12u}) {
            (void)DbgVidstmoutPort(p, 0u);
        }
        RecordedShellTest::TearDown();
    }
};

TEST_F(StmoutTest, ArgumentForms)
{
    // Status without arguments, exact; counters of point 5 shown as counted.
    JbxvStmCapCount(5u, 0u);
    JbxvStmCapCount(5u, 1u);
    JbxvStmCapCount(5u, 1u);
    const uint32_t ok5 = JbxvStmCapOkNum(5u);
    const uint32_t failed5 = JbxvStmCapFailedNum(5u);
    EXPECT_EQ(Call(JbxvDbgVidstmout, {}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{kUsage + Status("OFF", "OFF", ok5, failed5)});

    // A point that cannot be addressed: the line, usage and status, the line again; nothing switched.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"3", "ON"}), 0);
    const std::string line3 = "Set Cap Point 3 to \"ON\" state\r\n";
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              (std::vector<std::string>{line3 + kUsage + Status("OFF", "OFF", ok5, failed5), line3}));
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 0u);

    // Point 11: on, and the master with it; the report does not show it.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"11", "on"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{"Set Cap Point 11 to \"ON\" state\r\n"});
    EXPECT_EQ(JbxvStmCapIsOn(11u), 1u);
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 1u);
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"5", "ON"}), 0);
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"status?"}), 0);
    const std::string report = Shell().Joined();
    EXPECT_EQ(report, kUsage + Status("ON", "ON", ok5, failed5));
    EXPECT_EQ(report.find("[11]"), std::string::npos);

    // OFF: every point it names off, 11 and 12 as they were.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"OFF"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              std::vector<std::string>{"Set m_bJbxvEnableSendData to \"OFF\" state Success!\n"});
    EXPECT_EQ(JbxvStmCapIsOn(5u), 0u);
    EXPECT_EQ(JbxvStmCapIsOn(11u), 1u);
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 0u);
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"on"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              std::vector<std::string>{"Set m_bJbxvEnableSendData to \"ON\" state Success!\n"});
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 1u);

    // SETIP answers and keeps nothing.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"SETIP", "1.2.3.4"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{"SETIP 1.2.3.4 Success!\r\n"});
    EXPECT_EQ(m_ulJbxvDstIP, 0u);
    EXPECT_EQ(m_lJbxvSendSocket, -1);

    // Not a number: refused without a reply.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"x", "ON"}), 1);
    EXPECT_TRUE(Shell().Sends().empty());
    JBXV_SetSocket();
    JBXV_SetSocket_Ex();
    JBXV_DealPacketCapture();
}

// Stream processing's own switch command and stmout switch the same point: what one sets the other
// shows, and the producer captures by it.
TEST_F(StmoutTest, StreamProcessingSharesTheSwitches)
{
    ASSERT_EQ(JBXVStmProcSetCaptureSwitch(JBXV_STMPROC_CAP_ENC_AFTER_SEC, 1u), 0u);
    EXPECT_EQ(JbxvStmCapIsOn(7u), 1u);
    EXPECT_EQ(JbxvStmCapMasterSwitch(), 0u);
    EXPECT_EQ(Call(JbxvDbgVidstmout, {}), 0);
    const std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("[7]: Port(9500+EncPort) state(ON)"), std::string::npos) << sent[0];
    ASSERT_EQ(JBXVStmProcSetCaptureSwitch(JBXV_STMPROC_CAP_ENC_AFTER_SEC, 0u), 0u);
    EXPECT_EQ(JbxvStmCapIsOn(7u), 0u);

    const uint8_t byte = 0x5Au;
    const uint32_t before = JbxvStmCapOkNum(7u) + JbxvStmCapFailedNum(7u);
    EXPECT_EQ(JBXVStmProcStmCaptureEncAfterSec(0u, &byte, 1u), 0u);
    EXPECT_EQ(JbxvStmCapOkNum(7u) + JbxvStmCapFailedNum(7u), before);
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"7", "ON"}), 0);
    (void)JBXVStmProcStmCaptureEncAfterSec(0u, &byte, 1u);
    EXPECT_EQ(JbxvStmCapOkNum(7u) + JbxvStmCapFailedNum(7u), before + 1u);
    EXPECT_EQ(Call(JbxvDbgVidstmout, {"7", "OFF"}), 0);
    EXPECT_EQ(JbxvStmCapIsOn(7u), 0u);
}

}  // namespace
