// The tndinfo command over the booted stream processing, with FEC coders the stream processing
// made itself for channels VSPC created: the dispatch table, the encoder version and blocks of a
// SEC1-3 and of a SEC6 first channel, a receive channel of mode 4 left out of the SEC1-3 report;
// the redundancy, lost-packet and error-record views over scripted status records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jbxv_stmproc_debug_internal.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "stmproc_debug_support.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"
#include "vyra_video_videc.h"

namespace stmproc_tnd_test {
namespace {

using stmproc_debug_support::IndexOf;
using stmproc_debug_support::Replies;
using stmproc_debug_support::SendRecord;
using stmproc_debug_support::Shell;

int Tndinfo(std::vector<std::string> words)
{
    return stmproc_debug_support::Call(JBXVStmProcDbgGetTndInfo, std::move(words));
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0u;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1u)) {
        ++n;
    }
    return n;
}

void CreateEnc(uint32_t encNo, uint32_t secCap)
{
    stmproc_debug_support::CreateEnc(encNo, secCap);
    stmproc_test::VspcBarrier();
}

using TndInfoTest = stmproc_debug_support::StmProcDebugTest;

constexpr char kUsage[] = "example:\r\njbxv tndinfo 0 <enum1>\r\njbxv tndinfo 1 <enum2>\r\n"
                          " >> <enum1> : [0~11 | null], enc channelNo, null means all\r\n"
                          " >> <enum2> : [0~49 | null], dec channelNo, null means all\r\n";

TEST_F(TndInfoTest, DispatchTable)
{
    const struct {
        std::vector<std::string> words;
        int result;
        std::string reply;  // "*": some text other than the fixed ones
    } rows[] = {
        {{}, 0, kUsage},
        {{"0", "1", "2"}, 0, kUsage},
        {{"2"}, 1, kUsage},
        {{"x"}, 1, kUsage},
        {{"0", "12"}, 1, "This channel has no info."},
        {{"0", "x"}, 1, "This channel has no info."},
        {{"1", "50"}, 1, ""},
        {{"1", "-1"}, 1, ""},
        {{"0", "0"}, 0, "*"},
        {{"1", "49"}, 0, "*"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.words.empty() ? std::string("none") : r.words[0]);
        Shell().Reset();
        EXPECT_EQ(Tndinfo(r.words), r.result);
        const std::string got = Replies();
        if (r.reply == "*") {
            EXPECT_FALSE(got.empty());
        } else {
            EXPECT_EQ(got, r.reply);
        }
    }
    Shell().Reset();
    EXPECT_EQ(JBXVStmProcDbgGetTndInfo(1, nullptr, 7, 8u), 1);
    EXPECT_TRUE(Shell().Sends().empty());
    EXPECT_EQ(Tndinfo({"0", "12"}), 1);
    EXPECT_EQ(Replies().size(), 25u);
}

TEST_F(TndInfoTest, Sec123EncoderShowsItsVersionAndBlock)
{
    CreateEnc(4u, 1u);
    const uint32_t idx = IndexOf(4u);
    ASSERT_LT(idx, JBXV_STMPROC_SEND_CHN_NUM);
    ASSERT_NE(JBXVStmProcGetOneSendChnMgntByIdx(idx)->SecCtrlEncMng.pSecEncHandle, nullptr);
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"0", std::to_string(idx)}), 0);
    const std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    // 0x2231: R 1, B 3, D 2, SP 1.
    EXPECT_EQ(sent[0], "Enc Ver :R001-B003-D002-SP001\r\n");
    EXPECT_NE(sent[1].find("^^^EncTndStatusInfo udwChanNo ="), std::string::npos);
    EXPECT_NE(sent[1].find("Config Param: "), std::string::npos);
    EXPECT_NE(sent[1].find("Status Info:"), std::string::npos);
    EXPECT_NE(sent[1].find("g_udwSecHpMode"), std::string::npos);
    // All channels: the version, then one block for each of the twelve.
    Shell().Reset();
    if (idx == 0u) {
        EXPECT_EQ(Tndinfo({"0"}), 0);
        EXPECT_EQ(Count(Replies(), "^^^EncTndStatusInfo"), JBXV_STMPROC_SEND_CHN_NUM);
        EXPECT_EQ(Count(Replies(), "Enc Ver :"), 1u);
    }
}

TEST_F(TndInfoTest, Sec6FirstChannelShowsNoVersionAndItsSec6Block)
{
    CreateEnc(6u, 5u);
    const uint32_t idx = IndexOf(6u);
    ASSERT_LT(idx, JBXV_STMPROC_SEND_CHN_NUM);
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"0", std::to_string(idx)}), 0);
    const std::string text = Replies();
    EXPECT_EQ(text.find("Ver :"), std::string::npos);
    EXPECT_NE(text.find("^^^SEC6StatusInfo udwChanNo ="), std::string::npos) << text;
    EXPECT_NE(text.find("isInitalFlag"), std::string::npos);
    EXPECT_NE(text.find("SecHpMode"), std::string::npos);
}

// Each channel's object is read as the kind of coder its own mode makes it, whatever kind of
// report the first channel chose.
TEST_F(TndInfoTest, MixedModesReadEachObjectAsItsOwnKind)
{
    CreateEnc(10u, 1u);
    CreateEnc(11u, 5u);
    const uint32_t sec123 = IndexOf(10u);
    const uint32_t sec6 = IndexOf(11u);
    ASSERT_EQ(sec123, 0u);
    ASSERT_LT(sec6, JBXV_STMPROC_SEND_CHN_NUM);
    video_master_test::Lines().Clear();
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"0"}), 0);
    // A SEC1-3 report: the SEC6 channel's block shows the zero record.
    EXPECT_EQ(Count(Replies(), "^^^EncTndStatusInfo"), JBXV_STMPROC_SEND_CHN_NUM);
    EXPECT_FALSE(video_master_test::Lines().Contains("ECENC_GET_STATUS"));
    // A SEC6 report from the SEC6 channel alone, and the SEC1-3 one refused in a SEC6 report.
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"0", std::to_string(sec6)}), 0);
    EXPECT_EQ(Count(Replies(), "^^^SEC6StatusInfo"), 1u);
    EXPECT_EQ(JBXVSec6EncTndInfo(sec6, sec123, 1u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("VidSecEncTndInfo: sec6EncHandle is null!"));
}

TEST_F(TndInfoTest, ReceiveChannelOfMode4IsLeftOutOfTheSec123Report)
{
    constexpr uint32_t kIdx = 7u;
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(kIdx);
    {
        stmproc_test::ChnLock lock(&g_stmProcStmSem);
        c->stDecConfig[kDecCfgSecCap] = 4u;
    }
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"1"}), 0);
    const std::string text = Replies();
    EXPECT_EQ(Count(text, "^^^^DecTndStatusInfo("), JBXV_STMPROC_RECV_CHN_NUM - 1u);
    EXPECT_EQ(text.find("^^^^DecTndStatusInfo(7)^^^^"), std::string::npos);
    EXPECT_NE(text.find("^^^^DecTndStatusInfo(8)^^^^"), std::string::npos);
    Shell().Reset();
    EXPECT_EQ(Tndinfo({"1", "7"}), 0);
    EXPECT_TRUE(Shell().Sends().empty());
    {
        stmproc_test::ChnLock lock(&g_stmProcStmSem);
        c->stDecConfig[kDecCfgSecCap] = 0u;
    }
}

TEST_F(TndInfoTest, RedundancyOfTheEncoderBlock)
{
    const struct {
        int32_t data, check;
        const char *shown;
    } rows[] = {{300, 100, "=0.2500"}, {0, 0, "=0.   0"}, {100, -50, "=0.   0"}, {1, 3, "=0.7500"}};
    for (const auto &r : rows) {
        EcEncStatus st{};
        st.sdwPrePktsDByts = r.data;
        st.sdwPrePktsCByts = r.check;
        const int32_t len = JbxvSpDbgSec123EncBlock(st);
        ASSERT_GT(len, 0);
        const std::string block(JbxvSpDbgReplyBuf(), static_cast<size_t>(len));
        EXPECT_NE(block.find(std::string("udwRedundancy       ") + r.shown), std::string::npos) << r.data << " " << block;
    }
    // The names of the type and matrices, "NULL" where the table has a gap.
    EcEncStatus st{};
    st.ucEcType = 4u;
    st.eTndMatIdx = 8u;
    st.ucStndMatIdx = 10u;
    const std::string block(JbxvSpDbgReplyBuf(), static_cast<size_t>(JbxvSpDbgSec123EncBlock(st)));
    EXPECT_NE(block.find("(Sec2.0)"), std::string::npos);
    EXPECT_NE(block.find("(NULL)"), std::string::npos);
    EXPECT_NE(block.find("(STND_24_7)"), std::string::npos);
    EXPECT_STREQ(JBXVStmProcDbgSecModeToStr(0x105u), "Sec3.0");
    EXPECT_STREQ(JBXVStmProcDbgSecModeToStr(2u), "Unknow");
}

TEST_F(TndInfoTest, LostPacketViewTotals)
{
    EcDecStatus st{};
    // Cells named 1-based: [1][1] is the stored [0][0].
    st.udwPktLostInfo[0][0] = 5u;
    st.udwPktLostInfo[1][0] = 3u;
    st.udwPktLostInfo[8][1] = 7u;      // [9][2] of the first matrix
    st.udwPrePktLostInfo[8][1] = 4u;   // [9][2] of the second
    st.udwPrePktLostInfo[0][0] = 2u;   // [1][1]
    st.udwPrePktLostInfo[2][0] = 1u;   // [3][1]
    st.udwPrePktLostInfo[4][7] = 9u;   // [5][8]
    JbxvSpDbgLostPacketView(7, 8u, st);
    const std::string text = Replies();
    EXPECT_NE(text.find("LostRkt totalnum after tnd = 11\r\n"), std::string::npos);
    // 7 + 4 + 1 x 2 + 3 x 1.
    EXPECT_NE(text.find("LostRkt totalnum before tnd= 16\r\n"), std::string::npos);
    EXPECT_NE(text.find("[1][1]=     5  [1][2]=     0  [1][3]=     0 [1][4]=     0.\r\n"), std::string::npos);
    EXPECT_NE(text.find("[5][5]=     0  [5][6]=     0  [5][7]=     0  [5][8]=     9.\r\n"), std::string::npos)
        << "the second matrix has two spaces before its fourth cell";
    EXPECT_NE(text.find("[9][1]=     0  [9][2]=     7  [9][3]=     0 [9][9]=     0.\r\n"), std::string::npos);
    EXPECT_EQ(Count(text, "uEcDecStatus.udwPktLostInfo."), 1u);
    EXPECT_EQ(Count(text, "uEcDecStatus.udwPrePktLostInfo."), 1u);
}

TEST_F(TndInfoTest, ErrorRecordViewLabelsARowEveryTwelveEntries)
{
    EcDecStatus st{};
    for (int j = 0; j < VIDEC_DEC_ERR_RECORDS; ++j) {
        st.udwErrRecord[j] = j - 3;
    }
    JbxvSpDbgErrorRecordView(7, 8u, st);
    const std::string text = Replies();
    ASSERT_EQ(text.rfind("udwErrRecord[140]: \n  0:   -3    -2 ", 0), 0u) << text.substr(0, 80);
    size_t labels = 0u;
    for (int j = 0; j < VIDEC_DEC_ERR_RECORDS; j += 12) {
        char label[8];
        std::snprintf(label, sizeof label, "\n%3d:", j);
        labels += Count(text, label);
    }
    EXPECT_EQ(labels, 12u);
    EXPECT_NE(text.find("  136 \r\n-----"), std::string::npos) << "the last entry, 139 - 3";
    // Through the decoder report, as the test commands ask for it: one view per shown channel.
    Shell().Reset();
    EXPECT_EQ(JBXVSecDecTndInfo(7, 8u, 3u, 1u, 0u), 0);
    EXPECT_EQ(Count(Replies(), "udwErrRecord[140]: "), 1u);
    Shell().Reset();
    EXPECT_EQ(JBXVSecDecTndInfo(7, 8u, 3u, 0u, 1u), 0);
    EXPECT_NE(Replies().find("LostRkt totalnum after tnd = 0"), std::string::npos);
}

}  // namespace
}  // namespace stmproc_tnd_test
