// The switch's debug output (the print routine's send points, "testInfo" in two halves) and
// its record of received task messages.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "swhv_internal.h"
#include "vyra_video_log.h"

namespace swhv_debug_test {
namespace {

using video_master_test::Lines;

struct Send {
    uint32_t client;
    uint32_t conn;
    std::string text;
};
std::vector<Send> g_sends;
void CaptureSend(uint32_t client, uint32_t conn, const char *text, int32_t len)
{
    g_sends.push_back({client, conn, std::string(text, static_cast<size_t>(len))});
}

class SwhvDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetDebug();
        SwhvSeamFailAllocAfter(-1);
        g_sends.clear();
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamResetDebug();
        video_master_test::StopCapture();
    }
};

// Pending text goes out before a text once more than 3188 bytes wait, and after a text once
// 3189 or more wait.
TEST_F(SwhvDebugTest, PrintRoutineSendPoints)
{
    EXPECT_EQ(SWHV_GetSwhvOutputBufSize(), 3700u);
    struct Row {
        uint32_t first;   // bytes printed first
        uint32_t second;  // then this many
        std::vector<size_t> sends;
        uint32_t pending;
    };
    const Row rows[] = {
        {3188, 0, {}, 3188},          // at the first bound: kept
        {3189, 0, {3189}, 0},         // reaching the second: sent after the text
        {3188, 1, {3189}, 0},         // the next byte reaches it
        {3000, 600, {3600}, 0},       // 3600 pending after the text: sent
        {3100, 50, {}, 3150},         // below both: kept
        {3188, 700, {3699}, 0},       // cut at the buffer's end, then sent
    };
    for (const Row &r : rows) {
        g_sends.clear();
        SwhvPrintStart(5, 6);
        SwhvDbgPrint("%s", std::string(r.first, 'a').c_str());
        if (r.second > 0u) {
            SwhvDbgPrint("%s", std::string(r.second, 'b').c_str());
        }
        std::vector<size_t> sizes;
        for (const Send &s : g_sends) {
            EXPECT_EQ(s.client, 5u);
            EXPECT_EQ(s.conn, 6u);
            sizes.push_back(s.text.size());
        }
        EXPECT_EQ(sizes, r.sends) << r.first << "+" << r.second;
        EXPECT_EQ(SwhvPrintPending(), r.pending) << r.first << "+" << r.second;
        SwhvPrintEnd();
        EXPECT_EQ(SwhvPrintPending(), 0u);
    }
    // More than 3188 pending before a text: sent first, then the text starts a new piece.
    g_sends.clear();
    SwhvPrintStart(5, 6);
    SwhvDbgPrint("%s", std::string(3188, 'a').c_str());
    SwhvDbgPrint("%s", "x");  // 3189: sent after
    SwhvDbgPrint("%s", "y");
    SwhvPrintEnd();
    ASSERT_EQ(g_sends.size(), 2u);
    EXPECT_EQ(g_sends[1].text, "y");

    // A new command robs pending text of the old connection: it is sent there first.
    g_sends.clear();
    SwhvPrintStart(1, 2);
    SwhvDbgPrint("old %d", 1);
    SwhvPrintStart(3, 4);
    SwhvDbgPrint("new");
    SwhvPrintEnd();
    ASSERT_EQ(g_sends.size(), 2u);
    EXPECT_EQ(g_sends[0].client, 1u);
    EXPECT_EQ(g_sends[0].text, "old 1");
    EXPECT_EQ(g_sends[1].client, 3u);
    EXPECT_EQ(g_sends[1].text, "new");
    EXPECT_TRUE(Lines().Contains("SwhvPrintStart rob old[1] new[3]"));
    SwhvDbgPrint(nullptr);
    EXPECT_TRUE(Lines().Contains("SwhvDbgPrint input is invalid!"));
}

TEST_F(SwhvDebugTest, TestInfoInTwoHalves)
{
    for (uint32_t i = 0; i < 7u; ++i) {
        SwhvTestCount(149);
    }
    SwhvTestCount(150);
    SwhvTestCount(299);
    SwhvTestCount(300);  // past the end: ignored
    char *argv[2] = {nullptr, nullptr};
    EXPECT_EQ(JbxvDbgShowSwhvTestInfo(1, argv, 8, 9), 1);
    EXPECT_TRUE(g_sends.empty());
    ASSERT_EQ(JbxvDbgShowSwhvTestInfo(0, argv, 8, 9), 0);
    ASSERT_EQ(g_sends.size(), 2u);
    char line[128];
    std::snprintf(line, sizeof line, "t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u \r\n", 0u, 0u, 1u, 0u,
                  2u, 0u, 3u, 0u, 4u, 0u);
    EXPECT_EQ(g_sends[0].text.rfind(line, 0), 0u);
    std::snprintf(line, sizeof line, "t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u \r\n", 145u, 0u,
                  146u, 0u, 147u, 0u, 148u, 0u, 149u, 7u);
    EXPECT_EQ(g_sends[0].text.size() - g_sends[0].text.rfind(line), std::string(line).size());
    EXPECT_EQ(g_sends[0].text.size(), 30u * std::string(line).size());
    std::snprintf(line, sizeof line, "t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u \r\n", 150u, 1u,
                  151u, 0u, 152u, 0u, 153u, 0u, 154u, 0u);
    EXPECT_EQ(g_sends[1].text.rfind(line, 0), 0u);
    EXPECT_NE(g_sends[1].text.find("t[299]=       1 \r\n"), std::string::npos);
}

// Counters raised on packet threads while the shell thread prints them.
TEST_F(SwhvDebugTest, CountersReadWhileWritten)
{
    __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < 2u; ++t) {
        writers.emplace_back([] {
            for (uint32_t i = 0; i < 30000u; ++i) {
                SwhvTestCount(i % SWHV_TEST_COUNTER_NUM);
            }
        });
    }
    char *argv[1] = {nullptr};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(JbxvDbgShowSwhvTestInfo(0, argv, 1, 1), 0);
    }
    for (std::thread &w : writers) {
        w.join();
    }
    for (uint32_t i = 0; i < SWHV_TEST_COUNTER_NUM; ++i) {
        EXPECT_EQ(g_ulSwhvtest[i].load(), 200u) << i;
    }
}

JBXV_S_MESSAGE Msg(uint16_t id, uint32_t sub, const void *p1 = nullptr, uint32_t p2 = 0)
{
    JBXV_S_MESSAGE m{};
    m.ulSenderTaskIndex = 1;
    m.usMsgID = id;
    m.usSubMsgID = static_cast<uint16_t>(sub);
    m.ulParam1 = reinterpret_cast<uintptr_t>(p1);
    m.ulParam2 = p2;
    return m;
}

TEST_F(SwhvDebugTest, MessageRecordWrapsAndReusesContents)
{
    SwhvInitMsgRecord();
    ASSERT_NE(SwhvMsgRecordTable(), nullptr);
    EXPECT_TRUE(Lines().Contains("SwhvInitMsgRecord Successful!!!"));
    EXPECT_EQ(SwhvMsgStoreTable()[1999].sdwContentIdx, -1);
    // The encoded packets are never recorded.
    const JBXV_S_MESSAGE pkt = Msg(0x8000, 0);
    SwhvRecordMsg(&pkt);
    EXPECT_EQ(SwhvMsgRecordTable()[0].usMsgID, 0u);

    // 2001 messages: the last overwrites slot 0, whole (a pointer-wide parameter survives).
    for (uint32_t i = 0; i < 2001u; ++i) {
        JBXV_S_MESSAGE m = Msg(0x8002, i);
        m.ulParam1 = (uintptr_t{1} << 40) + i;
        SwhvRecordMsg(&m);
    }
    EXPECT_EQ(SwhvMsgRecordTable()[0].usSubMsgID, 2000u);
    EXPECT_EQ(SwhvMsgRecordTable()[0].ulParam1, (uintptr_t{1} << 40) + 2000u);
    EXPECT_EQ(SwhvMsgRecordTable()[1].usSubMsgID, 1u);
    EXPECT_GE(SwhvMsgStoreTable()[0].stTime.year, 2000u);

    // Add-channel messages keep their route record (at most 256 bytes) in a content slot.
    std::vector<uint8_t> route(300);
    for (size_t i = 0; i < route.size(); ++i) {
        route[i] = static_cast<uint8_t>(i);
    }
    const JBXV_S_MESSAGE add = Msg(0x8001, 0, route.data(), 300);
    SwhvRecordMsg(&add);  // record slot 1, content 0
    EXPECT_EQ(SwhvMsgStoreTable()[1].sdwContentIdx, 0);
    EXPECT_EQ(static_cast<uint16_t>(SwhvMsgContentTable()[0].swMsgId), 0x8001u);
    EXPECT_EQ(SwhvMsgContentTable()[0].aucData[255], 255u);
    const JBXV_S_MESSAGE small = Msg(0x8001, 0, route.data() + 10, 4);
    for (uint32_t i = 1; i < 200u; ++i) {
        SwhvRecordMsg(&small);  // record slots 2..200, contents 1..199
    }
    EXPECT_EQ(SwhvMsgStoreTable()[200].sdwContentIdx, 199);
    SwhvRecordMsg(&small);  // the 201st: record slot 201 reuses content 0
    EXPECT_EQ(SwhvMsgStoreTable()[201].sdwContentIdx, 0);
    EXPECT_EQ(SwhvMsgStoreTable()[1].sdwContentIdx, -1);
    EXPECT_EQ(SwhvMsgContentTable()[0].aucData[0], 10u);
    EXPECT_EQ(SwhvMsgContentTable()[0].aucData[4], 0u);  // the older bytes are gone
    SwhvRecordMsg(nullptr);
    EXPECT_TRUE(Lines().Contains("pMsg is NULL!"));
}

TEST_F(SwhvDebugTest, MessageRecordWithoutMemoryStaysOff)
{
    const char *lines[] = {"g_stSwhvMsgRecord is NULL!!!", "g_stSwhvMsgStore is NULL!!!",
                           "g_stSwhvMsgContent is NULL!!!"};
    for (int k = 0; k < 3; ++k) {
        Lines().Clear();
        SwhvSeamFailAllocAfter(k);
        SwhvInitMsgRecord();
        SwhvSeamFailAllocAfter(-1);
        EXPECT_TRUE(Lines().Contains(lines[k])) << k;
        EXPECT_EQ(SwhvMsgRecordTable(), nullptr);
        const JBXV_S_MESSAGE m = Msg(0x8002, 0);
        SwhvRecordMsg(&m);
        EXPECT_TRUE(Lines().Contains("g_stSwhvMsgRecord is NULL!")) << k;
    }
}

}  // namespace
}  // namespace swhv_debug_test
