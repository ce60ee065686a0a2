// The message rings and their printers against the recording debug-shell client: what the task
// and north rings keep (exclusions, wrap, the whole message), "lastmsg" and "northmsg" with their
// argument forms and pieces, and two writers with a printer at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "jbxv_msg_record_internal.h"
#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "debug_test_support.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Shell;



JBXV_S_MESSAGE Msg(uint32_t sender, uint16_t id, uintptr_t p1 = 0u, uint32_t p2 = 0u, uint16_t sub = 0u)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.ulSenderTaskIndex = sender;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return m;
}

uint32_t Next()
{
    uint32_t next = 0u;
    (void)JbxvMsgRecordRead(0u, nullptr, &next, nullptr);
    return next;
}

uint32_t Full()
{
    uint32_t full = 0u;
    (void)JbxvMsgRecordRead(0u, nullptr, nullptr, &full);
    return full;
}

// The record index at the start of each row of a listing.
std::vector<uint32_t> RowIndices(const std::string &piece)
{
    std::vector<uint32_t> out;
    size_t pos = 0;
    while (pos < piece.size()) {
        out.push_back(static_cast<uint32_t>(std::strtoul(piece.c_str() + pos, nullptr, 10)));
        pos = piece.find('\n', pos);
        pos = pos == std::string::npos ? piece.size() : pos + 1;
    }
    return out;
}

const std::string kLastmsgColumns =
    " ID | SrcTask | DstTask |      Message ID                              |SubMsg|   Param1    |    Param2   "
    "|content|      time\n" +
    std::string(130u, '-') + "\n";

class MsgPrintTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void SetUp() override
    {
        RecordedShellTest::SetUp();
        JBXV_InitialMsgRecord();
        (void)JbxvInitNorthMsgRecord();
    }
};

TEST_F(MsgPrintTest, TaskRingKeepsWholeMessagesAndWraps)
{
    for (uint16_t id : {0x200E, 0x2014}) {
        const JBXV_S_MESSAGE m = Msg(1u, id);
        JBXV_RecordMsg(&m, 1u);
    }
    EXPECT_EQ(Next(), 0u);
    // The whole message, Param1 above 4 GiB included.
    const JBXV_S_MESSAGE big = Msg(13u, 0x2029, static_cast<uintptr_t>(0x123456789ABCDEF0ull), 0u, 3u);
    JBXV_RecordMsg(&big, 13u);
    JbxvMsgRecord r;
    ASSERT_TRUE(JbxvMsgRecordRead(0u, &r, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(&r.message, &big, sizeof big), 0);
    EXPECT_EQ(r.receiver, 13u);
    EXPECT_EQ(r.marker, -1);
    for (uint32_t i = 1; i < 1000u; ++i) {
        const JBXV_S_MESSAGE m = Msg(1u, 0x2000, i, i);
        JBXV_RecordMsg(&m, 1u);
    }
    EXPECT_EQ(Next(), 1000u);
    EXPECT_EQ(Full(), 0u);
    const JBXV_S_MESSAGE last = Msg(1u, 0x2001, 1000u, 1000u);
    JBXV_RecordMsg(&last, 1u);
    EXPECT_EQ(Next(), 1u);
    EXPECT_EQ(Full(), 1u);
    ASSERT_TRUE(JbxvMsgRecordRead(0u, &r, nullptr, nullptr));
    EXPECT_EQ(r.message.usMsgID, 0x2001u);
    EXPECT_EQ(JBXV_GetTaskNameByTaskIndex(2u), std::string("Unknown"));
    EXPECT_EQ(JBXV_GetTaskNameByTaskIndex(1002u), std::string("Unknow"));
    EXPECT_EQ(JBXV_GetMsgNameByMsgId(0x2005u), std::string("NULL"));
}

TEST_F(MsgPrintTest, NorthRingExcludesTheCallersIdsAndSaturates)
{
    const uint32_t excluded[] = {5u, 90u};
    VyraVideoNorthMsgHeader h{0u, 90u, 0u, 1u, 2u};
    EXPECT_EQ(JbxvNorthMsgRecord(&h, excluded, 2u), 0);
    EXPECT_EQ(JbxvNorthMsgRecordValid(), 0u);
    // Only the first excludedCount entries count.
    EXPECT_EQ(JbxvNorthMsgRecord(&h, excluded, 1u), 0);
    EXPECT_EQ(JbxvNorthMsgRecordValid(), 1u);
    EXPECT_EQ(JbxvNorthMsgRecord(nullptr, excluded, 2u), -1);
    (void)JbxvInitNorthMsgRecord();
    for (uint32_t i = 0; i < 1300u; ++i) {
        VyraVideoNorthMsgHeader m{0u, 30u, 0u, i, 0u};
        ASSERT_EQ(JbxvNorthMsgRecord(&m, excluded, 2u), 0);
    }
    EXPECT_EQ(JbxvNorthMsgRecordValid(), 1200u);
    JbxvNorthMsgRecordEntry e;
    ASSERT_TRUE(JbxvNorthMsgRecordRead(0u, &e));
    EXPECT_EQ(e.header.ulParam1, 1299u);
    ASSERT_TRUE(JbxvNorthMsgRecordRead(1199u, &e));
    EXPECT_EQ(e.header.ulParam1, 100u);
    EXPECT_FALSE(JbxvNorthMsgRecordRead(1200u, &e));
    char name[JBXV_NORTH_MSG_NAME_LEN] = "before";
    EXPECT_EQ(VyraVideoNorthMsgToString(42u, name), 0u);
    EXPECT_STREQ(name, " VYRA_VIDEO_MSG_SET_DEC_PARAM");
    std::strcpy(name, "kept");
    EXPECT_EQ(VyraVideoNorthMsgToString(19u, name), 0u);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(VyraVideoNorthMsgToString(0u, nullptr), 1u);
}

TEST_F(MsgPrintTest, LastmsgArgumentTable)
{
    for (uint32_t i = 0; i < 10u; ++i) {
        const JBXV_S_MESSAGE m = Msg(1u, 0x2020, 0x04030201u, i == 4u ? 0x10u : 0u, static_cast<uint16_t>(i));
        JBXV_RecordMsg(&m, 1u);
    }
    const struct {
        std::vector<std::string> args;
        int result;
        std::vector<uint32_t> rows;  // record indices; no reply at all when result is 1
    } table[] = {
        {{"0"}, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"3"}, 0, {9, 8, 7}},
        {{"11"}, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"1001"}, 1, {}},
        {{"x"}, 1, {}},
        {{"1", "2"}, 1, {}},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.args[0]);
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgVidGetLastmsg, t.args), t.result);
        const auto sent = Shell().SendsTo(7u, 8u);
        if (t.result != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], "want to get the number is  " + t.args[0] + "; all the number is  10 \n" + kLastmsgColumns);
        EXPECT_EQ(RowIndices(sent[1]), t.rows);
    }
    EXPECT_EQ(JbxvDbgVidGetLastmsg(1u, nullptr, 7u, 8u), 1);
    // Param1's bytes in memory order when Param2 is 0; zeros when it is not.
    Shell().Reset();
    ASSERT_EQ(Call(JbxvDbgVidGetLastmsg, {"0"}), 0);
    const std::string rows = Shell().SendsTo(7u, 8u).at(1);
    const size_t row4 = rows.find("\n   4 (") + 1u;
    const std::string r4 = rows.substr(row4, rows.find('\n', row4) - row4);
    const std::string r5 = rows.substr(0, rows.find('\n'));  // record 9
    EXPECT_NE(r4.find(" 0004 00-00-00-00 00-00-00-00 4294967295  "), std::string::npos) << r4;
    EXPECT_NE(r5.find(" 0009 01-02-03-04 00-00-00-00 4294967295  "), std::string::npos) << r5;
    EXPECT_EQ(r5.rfind("   9 (  1)VCTL  (  1)VCTL  ( 8224) VIDEO_SET_ENC_BITRATE" + std::string(19, ' ') + " 0009 ", 0), 0u)
        << r5;
}

TEST_F(MsgPrintTest, LastmsgSendsEvery15RecordsCountingTheSkippedOnes)
{
    for (uint32_t i = 0; i < 40u; ++i) {
        // One record in the newest fifteen is the idle marker the print skips.
        const JBXV_S_MESSAGE m = i == 35u ? Msg(1002u, 9999u) : Msg(5u, 0x2022);
        JBXV_RecordMsg(&m, 1u);
    }
    ASSERT_EQ(Call(JbxvDbgVidGetLastmsg, {"0"}), 0);
    const auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(RowIndices(sent[1]).size(), 14u);
    EXPECT_EQ(RowIndices(sent[2]).size(), 15u);
    EXPECT_EQ(RowIndices(sent[3]).size(), 10u);
    EXPECT_EQ(RowIndices(sent[3]).back(), 0u);
}

TEST_F(MsgPrintTest, NorthmsgPrintsNamesAndUnknownOnesAsSuch)
{
    VyraVideoNorthMsgHeader known{0u, 30u, 2u, 11u, 22u};
    VyraVideoNorthMsgHeader unknown{0u, 19u, 0u, 0u, 0u};
    ASSERT_EQ(JbxvNorthMsgRecord(&known, nullptr, 0u), 0);
    ASSERT_EQ(JbxvNorthMsgRecord(&unknown, nullptr, 0u), 0);
    ASSERT_EQ(Call(JbxvDbgPrintNorthMsg, {"0"}), 0);
    const std::string all = Shell().Joined();
    const std::string head =
        "No  |  msgID                                   |           time           |     param1     |    param2    "
        "|    subMsgId\n";
    ASSERT_EQ(all.substr(0, head.size()), head);
    const size_t first = all.find('\n') + 1u;
    const std::string row1 = all.substr(first, all.find('\n', first) - first);
    const std::string row2 = all.substr(all.find('\n', first) + 1u);
    EXPECT_EQ(row1.rfind("   2   19 " + std::string(26, ' ') + "unknowname   ", 0), 0u) << row1;
    EXPECT_EQ(row2.rfind("   1   30 " + std::string(11, ' ') + "VYRA_VIDEO_MSG_ENC_CREATE   ", 0), 0u) << row2;
    EXPECT_NE(row2.find("            11              22              2\n"), std::string::npos) << row2;
    for (const std::vector<std::string> &bad : {std::vector<std::string>{"1201"}, {"x"}, {"1", "2"}, {}}) {
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgPrintNorthMsg, bad), 1);
        EXPECT_TRUE(Shell().Sends().empty());
    }
    EXPECT_EQ(JbxvDbgPrintNorthMsg(1u, nullptr, 7u, 8u), 1);
}

TEST_F(MsgPrintTest, PrintNumberRule)
{
    uint32_t start = 77u;
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(5u, 0u, &start), 0u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(5u, 10u, &start), 5u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(10u, 10u, &start), 10u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(0u, 10u, &start), 10u);
    EXPECT_EQ(start, 77u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(0u, 10u, nullptr), 0u);
    for (uint32_t i = 0; i < 1001u; ++i) {
        const JBXV_S_MESSAGE m = Msg(1u, 0x2000);
        JBXV_RecordMsg(&m, 1u);
    }
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(999u, 5u, &start), 999u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(1000u, 5u, &start), 1000u);
    EXPECT_EQ(JbxvDbgVidGetMsgPrintNum(0u, 0u, &start), 1000u);
    EXPECT_EQ(start, 999u);
}

TEST_F(MsgPrintTest, TwoWritersAndAPrinterAccountForEveryRecord)
{
    constexpr uint32_t kEach = 5000u;
    std::atomic<bool> done{false};
    std::thread printer([&] {
        while (!done.load()) {
            (void)Call(JbxvDbgVidGetLastmsg, {"0"}, 3u, 3u);
        }
    });
    std::vector<std::thread> writers;
    for (uint32_t w : {1u, 13u}) {
        writers.emplace_back([w] {
            for (uint32_t i = 0; i < kEach; ++i) {
                const JBXV_S_MESSAGE m = Msg(w, 0x2021, i, i);
                JBXV_RecordMsg(&m, w);
            }
        });
    }
    for (auto &t : writers) {
        t.join();
    }
    done = true;
    printer.join();
    // 10000 records: the ring wrapped and rests at 1000 after its last thousandth.
    EXPECT_EQ(Next(), 1000u);
    EXPECT_EQ(Full(), 1u);
    uint32_t last1 = 0u, last13 = 0u;
    for (uint32_t i = 0; i < JBXV_MSG_RECORD_NUM; ++i) {
        JbxvMsgRecord r;
        ASSERT_TRUE(JbxvMsgRecordRead(i, &r, nullptr, nullptr));
        ASSERT_EQ(r.receiver, r.message.ulSenderTaskIndex);
        ASSERT_EQ(r.message.ulParam1, r.message.ulParam2);
        uint32_t &last = r.receiver == 1u ? last1 : last13;
        last = std::max(last, r.message.ulParam2);
    }
    EXPECT_EQ(std::max(last1, last13), kEach - 1u);
}

}  // namespace
