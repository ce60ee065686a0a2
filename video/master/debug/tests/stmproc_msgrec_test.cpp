// The spprintmsg and spmsgcontent commands over the stream processing's own message recorder
// (the booted VSPC's record, started empty for each case and filled through the recorder): the
// count table, newest first across the ring's end with its sends every fifteen entries, and the
// kept bodies shown by the record they carry, or refused where a slot cannot hold the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "stmproc_debug_support.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"

namespace stmproc_msgrec_test {
namespace {

using stmproc_debug_support::Call;
using stmproc_debug_support::Shell;

void Record(uint16_t id, uint16_t sub, const void *body = nullptr, uint32_t len = 0u)
{
    JbxvStmProcMsg m{};
    m.ulSenderPid = TASKIDX_VCTL;
    m.ulReceiverPid = TASKIDX_VSPC;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam2 = len;
    if (body != nullptr) {
        m.MsgType = 1u;
        m.ulParam1 = reinterpret_cast<uintptr_t>(body);
    }
    JbxvStmprocRecordMsg(&m);
}

constexpr char kColumns[] = " No |  SrcTask |  DstTask |             Message ID              |  SubMsg  |  Param1  "
                            "|  Param2  | content |      time  \n";

// The row numbers of the rows of a send, in order.
std::vector<unsigned> Numbers(const std::string &rows)
{
    std::vector<unsigned> out;
    size_t pos = 0;
    while (pos < rows.size()) {
        out.push_back(static_cast<unsigned>(std::stoul(rows.substr(pos, 4))));
        pos = rows.find('\n', pos);
        pos = pos == std::string::npos ? rows.size() : pos + 1u;
    }
    return out;
}

class MsgRecordTest : public stmproc_debug_support::StmProcDebugTest {
protected:
    void SetUp() override
    {
        StmProcDebugTest::SetUp();
        // Settled before the record is started again: nothing VSPC handles lands in it meanwhile.
        stmproc_test::VspcBarrier();
        ASSERT_TRUE(JbxvStmProcInitMsgRecord());
        Shell().Reset();
    }
};

TEST_F(MsgRecordTest, PrintCountTable)
{
    // Nothing recorded: the two header lines alone.
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, {"0"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{std::string("SumCount is 0, now print 0 msgs.\n") + kColumns}));
    for (const std::vector<std::string> &w :
         std::vector<std::vector<std::string>>{{"1001"}, {"-1"}, {"1", "2"}, {"x"}, {}}) {
        Shell().Reset();
        EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, w), 1);
        EXPECT_TRUE(Shell().Sends().empty());
    }
    Record(0x6005u, 1u);
    Record(0x6006u, 2u);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, {"3"}), 0);
    std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("SumCount is 2, now print 2 msgs.\n", 0), 0u);
    EXPECT_EQ(Numbers(sent[1]), (std::vector<unsigned>{2u, 1u}));
    EXPECT_EQ(sent[1].rfind("   2 (  1)VCTL   (  5)VSPC   MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE     0x2      0x0        "
                            "0x0        4294967295  ",
                            0),
              0u)
        << sent[1];
    Record(0x7777u, 3u);
    Record(0x6009u, 4u);
    Record(0x6022u, 5u);  // the one-second timer is not recorded
    Record(0x600cu, 6u);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, {"0"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u) << "entry 0 is a multiple of 15: the rows go out there";
    EXPECT_EQ(sent[0].rfind("SumCount is 5, now print 5 msgs.\n", 0), 0u);
    EXPECT_EQ(Numbers(sent[1]), (std::vector<unsigned>{5u, 4u, 3u, 2u, 1u}));
    EXPECT_NE(sent[1].find("Unknown"), std::string::npos);
    EXPECT_NE(sent[1].find("MSG_APP_STMPROC_M3_FREEZE_DEC"), std::string::npos);
}

TEST_F(MsgRecordTest, NewestFirstAcrossTheRingsEndInSendsAtEveryFifteenthEntry)
{
    for (uint32_t i = 0; i < JBXV_STMPROC_MSG_RECORD_NUM + 3u; ++i) {
        Record(0x6008u, static_cast<uint16_t>(i));
    }
    // Three past the ring's end: entries 0..2 are the newest.
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, {"20"}), 0);
    std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].rfind("SumCount is 1003, now print 20 msgs.\n", 0), 0u);
    // Entries 2, 1, 0 (sent at entry 0), then 999 .. 990 (sent there), then 989 .. 983.
    EXPECT_EQ(Numbers(sent[1]), (std::vector<unsigned>{1003u, 1002u, 1001u}));
    EXPECT_NE(sent[1].find("0x3e9  "), std::string::npos) << "sub id 1001 at entry 1";
    EXPECT_EQ(Numbers(sent[2]).size(), 10u);
    EXPECT_NE(sent[2].find("0x3e7  "), std::string::npos) << "entry 999 next";
    EXPECT_EQ(Numbers(sent[3]).size(), 7u);
    // The write index back at 0: entry 999 first, sends after entries 990, 975, ...
    JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    ASSERT_TRUE(JbxvStmProcInitMsgRecord());
    for (uint32_t i = 0; i < JBXV_STMPROC_MSG_RECORD_NUM; ++i) {
        Record(0x6008u, static_cast<uint16_t>(i));
    }
    ASSERT_EQ(rec->next % JBXV_STMPROC_MSG_RECORD_NUM, 0u);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsg, {"0"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].rfind("SumCount is 1000, now print 1000 msgs.\n", 0), 0u);
    EXPECT_EQ(sent[1].rfind("1000 (  1)VCTL   (  5)VSPC   MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL   0x3e7  ", 0), 0u)
        << sent[1].substr(0, 120);
    EXPECT_EQ(Numbers(sent[1]).size(), 10u) << "entries 999 .. 990";
    EXPECT_EQ(Numbers(sent[2]).size(), 15u) << "entries 989 .. 975";
    size_t rows = 0u;
    for (size_t i = 1; i < sent.size(); ++i) {
        rows += Numbers(sent[i]).size();
    }
    EXPECT_EQ(rows, 1000u);
    // The last send ends with entry 0, numbered 1.
    EXPECT_EQ(Numbers(sent.back()).back(), 1u);
}

TEST_F(MsgRecordTest, KeptBodiesByTheRecordTheyCarry)
{
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"999"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{"Can not print index[999] message content"}));
    for (const std::vector<std::string> &w :
         std::vector<std::vector<std::string>>{{"1000"}, {"-1"}, {"1", "2"}, {"x"}, {}}) {
        Shell().Reset();
        EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, w), 1);
        EXPECT_TRUE(Shell().Sends().empty());
    }
    // Slot 0: a pause; slot 1: a decoder update; slot 2: an encoder parameter record;
    // slot 3: a decoder parameter record.
    StmProcDecParam pause{};
    pause.udwDecNo = 4u;
    Record(0x6004u, 0u, &pause, sizeof pause);
    uint8_t decCfg[200] = {};
    const uint32_t words[][2] = {{0u, 7u}, {11u, 2u}, {24u, 5u}, {40u, 1u}, {9u, 34u}};
    for (const auto &w : words) {
        std::memcpy(decCfg + w[0] * 4u, &w[1], 4u);
    }
    decCfg[kDecCfgReCreateByte] = 1u;
    Record(0x600bu, 7u, decCfg, sizeof decCfg);
    StmProcEncParam del{};
    del.udwEncNo = 3u;
    del.udwMTU = 1400u;
    Record(0x6002u, 3u, &del, sizeof del);
    StmProcDecParam ddel{};
    ddel.udwDecNo = 9u;
    ddel.imgColorDepth = 10u;
    Record(0x6003u, 9u, &ddel, sizeof ddel);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"0"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{"Can not print index[0] message content"}));
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"1"}), 0);
    std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("udwDecNo[7],\t udwStmType[0],\t udwDstTaskID[0],\t udwSendTaskID[0],\t udwDecProto[2]\n", 0),
              0u)
        << sent[0];
    EXPECT_NE(sent[0].find("udwSecCap[5]\n"), std::string::npos);
    EXPECT_NE(sent[0].find("bIsRemoteLyncGw[1] bIsSvc[0] eSvcResType[0]\n"), std::string::npos);
    // The re-creation flag is the one byte the stream processing keeps.
    EXPECT_NE(sent[0].find("stDecCap.udwH263DecPT[34] isReCreate[1]\n"), std::string::npos) << sent[0];
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"2"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("udwEncNo[3],\t udwSubEncNo[0]", 0), 0u);
    EXPECT_NE(sent[0].find("udwMTU[1400]"), std::string::npos);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"3"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("udwDecFrameRate[0] imgColorDepth[10]\nimgColorGamut[0],\t imgDynamicRange[0]\n"),
              std::string::npos)
        << sent[0];
}

TEST_F(MsgRecordTest, EncoderConfigurationsDoNotFitASlotAndAreNotPrinted)
{
    // The last slot of the record holds an encoder update: its 328 bytes were kept without bytes
    // (a slot holds 256), and reading them as the record would run past the record's end.
    JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    rec->nextContent = JBXV_STMPROC_MSG_RECORD_NUM - 1u;
    StmProcEncConfig cfg{};
    cfg.udwEncNo = 2u;
    Record(0x600au, 2u, &cfg, sizeof cfg);
    ASSERT_EQ(rec->contents[JBXV_STMPROC_MSG_RECORD_NUM - 1u].msgId, 0x600au);
    Shell().Reset();
    EXPECT_EQ(Call(JBXVStmProcDbgPrintMsgContent, {"999"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{"Can not print index[999] message content"}));
    // The printer itself shows a whole record handed to it.
    Shell().Reset();
    JBXVStmProc_PrintEncConfigStruct(7, 8u, &cfg);
    const std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("udwEncNo[2],\t udwStmNo[0]", 0), 0u);
    EXPECT_NE(sent[0].find("bAnnotation[0] isAnnoPageSrc[0]\n"), std::string::npos);
    Shell().Reset();
    JBXVStmProc_PrintEncConfigStruct(7, 8u, nullptr);
    EXPECT_TRUE(Shell().Sends().empty());
}

}  // namespace
}  // namespace stmproc_msgrec_test
