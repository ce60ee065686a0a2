// The dot-trace counters and the codec task's message ring with their printers: the counters'
// bounds and increments from many threads, the codec ring's wrap and skipped id, "show 6",
// "show 11" and "codecmsg".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "debug_test_support.h"
#include "jbxv_msg_record_internal.h"
#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Shell;
using video_master_test::Lines;

using DotPrintTest = jbxv_debug_test::RecordedShellTest;

size_t LineCount(const std::string &s)
{
    size_t n = 0;
    for (char c : s) {
        n += c == '\n' ? 1u : 0u;
    }
    return n;
}

JBXV_S_MESSAGE Msg(uint16_t id, uint32_t p2)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.ulSenderTaskIndex = 1u;
    m.usMsgID = id;
    m.ulParam2 = p2;
    return m;
}

TEST_F(DotPrintTest, CountersCountInsideTheirBoundsOnly)
{
    const struct {
        void (*add)(uint32_t);
        uint32_t *array;
        uint32_t index;
        bool counts;
    } rows[] = {{JBXV_TestDotAdd, g_ulJbxvtest, 599u, true},
                {JBXV_TestDotAdd, g_ulJbxvtest, 600u, false},
                {JBXV_McTestDotAdd, g_ulJbxvMcTest, 199u, true},
                {JBXV_McTestDotAdd, g_ulJbxvMcTest, 200u, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        const uint32_t before = r.counts ? r.array[r.index] : 0u;
        r.add(r.index);
        if (r.counts) {
            EXPECT_EQ(r.array[r.index], before + 1u);
        }
    }
    const uint32_t before = g_ulJbxvtest[7];
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100000; ++i) {
                JBXV_TestDotAdd(7u);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(g_ulJbxvtest[7] - before, 800000u);
}

TEST_F(DotPrintTest, ShowCountersInTheirPieces)
{
    JBXV_TestDotAdd(0u);
    g_ulJbxvMcTest[199] = 12345678u;
    EXPECT_EQ(Call(JBXV_DbgShow, {"6"}), 0);
    auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 4u);
    for (uint32_t p = 0; p < 4u; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(LineCount(sent[p]), 30u);
        char first[96];
        std::snprintf(first, sizeof first, "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", p * 150u,
                      g_ulJbxvtest[p * 150u], p * 150u + 1u, g_ulJbxvtest[p * 150u + 1u], p * 150u + 2u,
                      g_ulJbxvtest[p * 150u + 2u], p * 150u + 3u, g_ulJbxvtest[p * 150u + 3u], p * 150u + 4u,
                      g_ulJbxvtest[p * 150u + 4u]);
        EXPECT_EQ(sent[p].substr(0, std::strlen(first)), first);
    }
    EXPECT_TRUE(Lines().Contains("lConnectionId[7], lMode[8]"));
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"11"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LineCount(sent[0]), 40u);
    EXPECT_NE(sent[0].find("t[199]=12345678\r\n"), std::string::npos);
    // Called with another count, the show help comes first and the counters still follow.
    Shell().Reset();
    EXPECT_EQ(JBXV_DbgShowMcTestInfo(0u, nullptr, 7u, 8u), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("example:\nshow 1|2 ..\n", 0), 0u);
    Shell().Reset();
    EXPECT_EQ(JBXV_DbgShowCodecTestInfo(2u, nullptr, 7u, 8u), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u).size(), 5u);
}

TEST_F(DotPrintTest, CodecRingWrapsSkipsItsOneIdAndPrints)
{
    JbxvMsgRecordSeamDropCodecRing();
    EXPECT_EQ(Call(JBXV_DbgPrintCodecMsg, {"0"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{"Err: msg record is empty\n"});
    ASSERT_NE(JBXV_CODEC_InitialMsgRecord(), nullptr);
    const JBXV_S_MESSAGE skipped = Msg(0x601E, 0u);
    JBXV_CODEC_RecordMsg(&skipped, 6u);
    uint32_t next = 9u, full = 9u;
    ASSERT_TRUE(JbxvCodecMsgRecordRead(0u, nullptr, &next, &full));
    EXPECT_EQ(next, 0u);
    // An entry never written is zero behind its marker.
    JbxvMsgRecord r;
    ASSERT_TRUE(JbxvCodecMsgRecordRead(500u, &r, nullptr, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(r.marker), 0xFFFFFFFFu);
    EXPECT_EQ(r.receiver, 0u);
    for (uint32_t i = 0; i < 7u; ++i) {
        const JBXV_S_MESSAGE m = Msg(0x6001, i);
        JBXV_CODEC_RecordMsg(&m, 6u);
    }
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgPrintCodecMsg, {"0"}), 0);
    auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("want to get the number is  0; all the number is  7 \n", 0), 0u);
    EXPECT_EQ(LineCount(sent[1]), 7u);
    EXPECT_EQ(sent[1].rfind("   6 (  1)VCTL  (  6)CODEC (24577) MSG_APP_STMPROC_M3_CREATE_DEC", 0), 0u) << sent[1];
    // The content column and the time with one space between them.
    EXPECT_NE(sent[1].find(" 00-00-00-00 4294967295 "), std::string::npos);
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgPrintCodecMsg, {"5"}), 0);
    sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(LineCount(sent[1]), 5u);
    EXPECT_EQ(sent[1].rfind("   6 ", 0), 0u);
    EXPECT_NE(sent[1].find("\n   2 ("), std::string::npos);
    EXPECT_EQ(sent[1].find("\n   1 ("), std::string::npos);
    for (const std::vector<std::string> &bad : {std::vector<std::string>{"1001"}, {"x"}, {}}) {
        Shell().Reset();
        EXPECT_EQ(Call(JBXV_DbgPrintCodecMsg, bad), 1);
        EXPECT_TRUE(Shell().Sends().empty());
    }
    for (uint32_t i = 7u; i < 1000u; ++i) {
        const JBXV_S_MESSAGE m = Msg(0x6002, i);
        JBXV_CODEC_RecordMsg(&m, 6u);
    }
    ASSERT_TRUE(JbxvCodecMsgRecordRead(0u, nullptr, &next, &full));
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(full, 0u);
    const JBXV_S_MESSAGE last = Msg(0x6003, 1000u);
    JBXV_CODEC_RecordMsg(&last, 6u);
    ASSERT_TRUE(JbxvCodecMsgRecordRead(0u, &r, &next, &full));
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(full, 1u);
    EXPECT_EQ(r.message.usMsgID, 0x6003u);
}

}  // namespace
