// The chninfo command over the booted stream processing: channels created and deleted by VSPC's
// own messages, the replies read back from the recording debug-shell client. The argument table,
// the send report of twelve active channels in pieces at the shared context's threshold, the
// receive and packer reports, the receive time tables with the recorder switch on and off, and
// a packer report run while VSPC deletes and creates the channel it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "stmproc_debug_support.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"

namespace stmproc_test {
namespace {

using stmproc_debug_support::CreateEnc;
using stmproc_debug_support::DeleteEnc;
using stmproc_debug_support::IndexOf;
using stmproc_debug_support::Shell;

int Chninfo(std::vector<std::string> words, int32_t out = 7, uint32_t cookie = 8u)
{
    return stmproc_debug_support::Call(JBXVStmProcDbgGetChnInfo, std::move(words), out, cookie);
}

std::string Joined(const std::vector<std::string> &parts)
{
    std::string all;
    for (const std::string &p : parts) {
        all += p;
    }
    return all;
}

std::atomic<uint32_t> g_now{0u};
uint32_t Now()
{
    return g_now.load();
}

using ChnInfoTest = stmproc_debug_support::StmProcDebugTest;

constexpr char kNoInfo[] = "This channel has no info.";

TEST_F(ChnInfoTest, ArgumentTable)
{
    const struct {
        std::vector<std::string> words;
        int result;
        bool replied;
    } rows[] = {
        {{"0"}, 0, true},       {{"0", "3"}, 0, true},  {{"0", "12"}, 1, false}, {{"1", "50"}, 1, false},
        {{"2", "12"}, 1, false}, {{"3", "12"}, 1, false}, {{"3", "20"}, 1, false}, {{"4", "50"}, 1, false},
        {{"5", "0"}, 1, false}, {{"5"}, 0, true},        {{"6"}, 1, false},       {{"x"}, 1, false},
        {{"0", "1", "2"}, 1, false}, {{"0", "-1"}, 1, false}, {{"1", "49"}, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.words[0] + (r.words.size() > 1 ? " " + r.words[1] : std::string()));
        Shell().Reset();
        EXPECT_EQ(Chninfo(r.words), r.result);
        EXPECT_EQ(!Shell().Sends().empty(), r.replied);
    }
    EXPECT_EQ(Chninfo({}), 1);
    EXPECT_EQ(JBXVStmProcDbgGetChnInfo(1, nullptr, 7, 8u), 1);
    // With no active send channel the lines of the inactive ones are not sent: the short text is.
    Shell().Reset();
    EXPECT_EQ(Chninfo({"0"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{kNoInfo}));
    EXPECT_EQ(Shell().SendsTo(7u, 8u)[0].size(), 25u);
    // The statistics: 32 lines, one send.
    Shell().Reset();
    EXPECT_EQ(Chninfo({"5"}), 0);
    const std::vector<std::string> stats = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(std::count(stats[0].begin(), stats[0].end(), '\n'), 32);
    EXPECT_NE(stats[0].find("       STMPROC_RECV_FULL_FRAME = "), std::string::npos);
    EXPECT_NE(stats[0].find("STMPROC_UNPACK_H265_SEI = "), std::string::npos);
    // An inactive receive channel: its one line at once.
    Shell().Reset();
    EXPECT_EQ(Chninfo({"1", "49"}), 0);
    const std::vector<std::string> inactive = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_NE(inactive[0].find("VidStmProc Recv Channel: NO. 49---"), std::string::npos);
    EXPECT_NE(inactive[0].find("IsActive[0]"), std::string::npos);
}

TEST_F(ChnInfoTest, OneActiveSendChannelShowsItsBlocks)
{
    CreateEnc(3u);
    VspcBarrier();
    const uint32_t idx = IndexOf(3u);
    ASSERT_LT(idx, JBXV_STMPROC_SEND_CHN_NUM);
    Shell().Reset();
    EXPECT_EQ(Chninfo({"0", std::to_string(idx)}), 0);
    const std::string text = Joined(Shell().SendsTo(7u, 8u));
    for (const char *part : {"VidStmProc Send Channel, udwChnID =", "stEncCap: ", "SecCtrlEncMng :", "stRawStmInfo:",
                             "H263 info:", "IFrameReqNum =", "udwEncBitRate       =2000000"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(text.substr(text.size() - 76u),
              "--------------------------------------------------------------------------\r\n");
    // An inactive one beside it answers the short text.
    const uint32_t other = idx == 0u ? 1u : 0u;
    Shell().Reset();
    EXPECT_EQ(Chninfo({"0", std::to_string(other)}), 0);
    EXPECT_EQ(Joined(Shell().SendsTo(7u, 8u)), kNoInfo);
    // Its packer's status, and the lines of the channels without one.
    Shell().Reset();
    EXPECT_EQ(Chninfo({"2"}), 0);
    const std::string packers = Joined(Shell().SendsTo(7u, 8u));
    EXPECT_NE(packers.find("VidStmProc 3984 Pack Channel: NO. " + std::to_string(idx) + "---"), std::string::npos);
    EXPECT_NE(packers.find("udwMaxPackSize"), std::string::npos);
    EXPECT_NE(packers.find("VidStmProc 3984 Pack Channel pRfc3984Handle Null"), std::string::npos);
}

TEST_F(ChnInfoTest, TwelveActiveChannelsGoOutInPiecesWithNothingLostOrRepeated)
{
    for (uint32_t e = 0; e < JBXV_STMPROC_SEND_CHN_NUM; ++e) {
        CreateEnc(20u + e);
    }
    VspcBarrier();
    // Each channel alone.
    std::string expected;
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        Shell().Reset();
        ASSERT_EQ(Chninfo({"0", std::to_string(i)}), 0);
        const std::string one = Joined(Shell().SendsTo(7u, 8u));
        ASSERT_NE(one.find("VidStmProc Send Channel, udwChnID ="), std::string::npos) << i;
        expected += one;
    }
    Shell().Reset();
    ASSERT_EQ(Chninfo({"0"}), 0);
    const std::vector<std::string> pieces = Shell().SendsTo(7u, 8u);
    ASSERT_GT(pieces.size(), JBXV_STMPROC_SEND_CHN_NUM);
    size_t atThreshold = 0u;
    for (const std::string &p : pieces) {
        EXPECT_LE(p.size(), 3699u);
        atThreshold += p.size() >= 3189u ? 1u : 0u;
    }
    EXPECT_GT(atThreshold, 0u) << "the shared context sends when it holds more than 3188 bytes";
    EXPECT_EQ(Joined(pieces), expected);
}

TEST_F(ChnInfoTest, ReceiveChannelReportAndTheTimeTables)
{
    constexpr uint32_t kIdx = 20u;
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(kIdx);
    {
        ChnLock lock(&g_stmProcStmSem);
        c->stChnPublic.udwChnID = kIdx + JBXV_STMPROC_RECV_CHN_BASE;
        c->stChnPublic.udwChnCdcNo = 7u;
        c->stChnPublic.udwChnIsActive = 1u;
        c->stChnPublic.udwChnIsOk = 1u;
        c->stDecConfig[kDecCfgSecCap] = 5u;
    }
    Shell().Reset();
    EXPECT_EQ(Chninfo({"1", std::to_string(kIdx)}), 0);
    const std::vector<std::string> one = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(one.size(), 1u) << "one send per receive channel";
    for (const char *part : {"VidStmProc Recv Channel: NO. 20---", "^^^^VidStmProc Recv Channel, udwNO =   20^^^^",
                             "stDecConfig info:", "udwSecCap           =   5", "stRawStmInfo :", "stRunInfo:",
                             "SecCtrlDecMng:", "stLastIReqTime      =   0-00-00 00:00:00.000"}) {
        EXPECT_NE(one[0].find(part), std::string::npos) << part;
    }
    // The recorder switch off: the packet times stay zero.
    uint32_t *flags = JBXV_GetDbgFlage();
    JbxvStmProcSeamSetClock(Now);
    __atomic_store_n(&flags[JBXV_STMPROC_DBG_RECV_COUNT], 0u, __ATOMIC_RELAXED);
    for (uint32_t i = 1; i <= 12u; ++i) {
        g_now = 100u * i;
        JBXVStmProcRecvRecodePktTime(c);
    }
    Shell().Reset();
    EXPECT_EQ(Chninfo({"4", std::to_string(kIdx)}), 0);
    std::string run = Joined(Shell().SendsTo(7u, 8u));
    EXPECT_NE(run.find("RtpNum IDX TIME0"), std::string::npos);
    EXPECT_NE(run.find("         0     0      0      0      0      0      0      0      0      0      0\r\n"),
              std::string::npos);
    EXPECT_EQ(run.find("VidStmProc Send Channel"), std::string::npos) << "no send part beyond channel 11";
    // On: the last ten times, the next entry after two wraps at index 2.
    __atomic_store_n(&flags[JBXV_STMPROC_DBG_RECV_COUNT], 1u, __ATOMIC_RELAXED);
    for (uint32_t i = 1; i <= 12u; ++i) {
        g_now = 100u * i;
        JBXVStmProcRecvRecodePktTime(c);
    }
    __atomic_store_n(&flags[JBXV_STMPROC_DBG_RECV_COUNT], 0u, __ATOMIC_RELAXED);
    JbxvStmProcSeamSetClock(nullptr);
    Shell().Reset();
    EXPECT_EQ(Chninfo({"4", std::to_string(kIdx)}), 0);
    run = Joined(Shell().SendsTo(7u, 8u));
    EXPECT_NE(run.find("RtpNum IDX TIME0  TIME1  TIME2  TIME3  TIME4  TIME5  TIME6  TIME7  TIME8  TIME9\r\n"
                       "         2  1100   1200    300    400    500    600    700    800    900   1000\r\n"),
              std::string::npos)
        << run;
    {
        ChnLock lock(&g_stmProcStmSem);
        JBXVStmProcReleaseOneRecvChnMgnt(7u);
    }
}

// The packer's debug level as its status shows it.
uint32_t PackerLevel(uint32_t idx)
{
    ChnLock lock(&g_stmProcEncStmSem);
    auto *rfc = static_cast<Rfc3984Handle *>(JBXVStmProcGetOneSendChnMgntByIdx(idx)->pRfc3984Handle);
    Rfc3984ChnStatus st{};
    EXPECT_EQ(rfc->pFxns->Rfc3984Control(rfc, RFC3984_CMD_GET_STATUS, &st), 0);
    return st.DebugLevel;
}

TEST_F(ChnInfoTest, RtpPackLevelReachesTheLivePackers)
{
    CreateEnc(8u);
    VspcBarrier();
    const uint32_t idx = IndexOf(8u);
    ASSERT_LT(idx, JBXV_STMPROC_SEND_CHN_NUM);
    ASSERT_NE(JBXVStmProcGetOneSendChnMgntByIdx(idx)->pRfc3984Handle, nullptr);
    for (uint32_t level : {3u, 1u}) {
        Shell().Reset();
        EXPECT_EQ(stmproc_debug_support::Call(JBXVStmProcDbgProctask, {"rtpelevel", std::to_string(level)}), 0);
        EXPECT_EQ(Joined(Shell().SendsTo(7u, 8u)), "set rtp pack level succ\r\n");
        EXPECT_EQ(PackerLevel(idx), level);
    }
}

int Tndinfo(std::vector<std::string> words)
{
    return stmproc_debug_support::Call(JBXVStmProcDbgGetTndInfo, std::move(words), 9, 9u);
}

// The packer and FEC reports read the objects of a channel VSPC deletes and creates meanwhile.
TEST_F(ChnInfoTest, PackerAndFecReportsWhileVspcDeletesTheChannel)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reports{0u};
    uint32_t withFec = 0u;
    std::thread shell([&] {
        while (!stop.load()) {
            (void)Chninfo({"2"}, 9, 9u);
            (void)Tndinfo({"0"});
            (void)Chninfo({"3"}, 9, 9u);
            (void)Tndinfo({"0"});
            reports.fetch_add(1u);
        }
    });
    for (int round = 0; round < 200; ++round) {
        CreateEnc(5u, 1u + static_cast<uint32_t>(round % 2));
        VspcBarrier();
        const uint32_t idx = IndexOf(5u);
        withFec += idx < JBXV_STMPROC_SEND_CHN_NUM &&
                           JBXVStmProcGetOneSendChnMgntByIdx(idx)->SecCtrlEncMng.pSecEncHandle != nullptr
                       ? 1u
                       : 0u;
        DeleteEnc(5u);
        VspcBarrier();
    }
    EXPECT_GT(withFec, 0u) << "the channels had FEC encoders to read";
    stop = true;
    shell.join();
    EXPECT_GT(reports.load(), 0u);
    EXPECT_EQ(IndexOf(5u), JBXV_STMPROC_SEND_CHN_NUM);
}

}  // namespace
}  // namespace stmproc_test
