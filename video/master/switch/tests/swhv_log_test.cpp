// The switch's debug log ring and its "switch logprint" printer, the text read back from the
// debug-shell send slot.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "swhv_internal.h"
#include "vyra_video_log.h"

namespace {

using video_master_test::Lines;

// Fills the debug log ring through SWHV_DebugLog and checks it two ways: in the record array
// itself, and as the text the print command hands to g_sshFuns.send. The fixture puts CaptureSend
// in that slot, so one printed line becomes one element of g_sends, header first. The ring, the
// allocation failure counter and the slot outlive a test, so SetUp and TearDown both reset them.
// The fixture leaves the ring off, and a test has to call SWHV_InitialLogRecord before its appends
// are stored.
std::vector<std::string> g_sends;
void CaptureSend(uint32_t, uint32_t, const char *text, int32_t len)
{
    g_sends.emplace_back(text, static_cast<size_t>(len));
}

class SwhvLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetLogRing();
        SwhvSeamFailAllocAfter(-1);
        g_sends.clear();
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        // The slot is emptied first, so nothing later in the teardown can still reach CaptureSend.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamResetLogRing();
        video_master_test::StopCapture();
    }
    // The counter goes into both the line field and the text, so a record can be matched to its
    // append by either one.
    static void Append(uint32_t n, uint32_t from = 0)
    {
        for (uint32_t i = from; i < from + n; ++i) {
            SWHV_DebugLog("Fn", static_cast<int32_t>(i), "INFO: m%u", i);
        }
    }
    static int Command(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        for (std::string &a : args) {
            // The shell wants writable char pointers, hence the arguments taken by value; &a[0] is
            // valid for an empty string too and points at its terminator.
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        return SWHV_DbgVidLogPrint(static_cast<uint32_t>(args.size()), argv.data(), 3, 4);
    }
};

TEST_F(SwhvLogTest, AppendsWrapAtTheEndOfTheRing)
{
    struct Row {
        uint32_t appends;
        uint32_t index;
        uint32_t full;
    };
    // The index is the next slot to write. After 3999 appends it is 3999; the 4000th fills the
    // last slot, sets the index back to 0 and raises the full flag, which stays up afterwards.
    const Row rows[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {3999, 3999, 0}, {4000, 0, 1}, {4001, 1, 1}};
    for (const Row &r : rows) {
        SwhvSeamResetLogRing();
        SWHV_InitialLogRecord();
        ASSERT_NE(SWHV_GetVidLogPTR(), nullptr);
        Append(r.appends);
        EXPECT_EQ(SWHV_GetVidLogCount(), r.index) << r.appends;
        EXPECT_EQ(SWHV_IsVidLogFull(), r.full) << r.appends;
    }
    // The 4001st append overwrote record 0.
    EXPECT_STREQ(SWHV_GetVidLogPTR()[0].szMsg, "INFO: m4000");
    EXPECT_EQ(SWHV_GetVidLogPTR()[0].udwLine, 4000u);
    EXPECT_STREQ(SWHV_GetVidLogPTR()[1].szMsg, "INFO: m1");
}

TEST_F(SwhvLogTest, RecordsAreCutAndBadCallsStoreNothing)
{
    SWHV_InitialLogRecord();
    SWHV_InitialLogRecord();  // a second start keeps the ring
    const std::string longMsg(300, 'x');
    const std::string longFn(80, 'f');
    SWHV_DebugLog(longFn.c_str(), 7, "%s", longMsg.c_str());
    const SwhvLogRecord &r = SWHV_GetVidLogPTR()[0];
    // The 300 and 80 characters are cut to 255 and 63, and both fields still end in a terminator,
    // or these strings would run on.
    EXPECT_EQ(std::string(r.szMsg), std::string(255, 'x'));
    EXPECT_EQ(std::string(r.szFunc), std::string(63, 'f'));
    EXPECT_EQ(r.udwLine, 7u);
    EXPECT_GE(r.stTime.year, 2000u);
    SWHV_DebugLog(nullptr, 1, "x");
    SWHV_DebugLog("f", 1, nullptr);
    EXPECT_EQ(SWHV_GetVidLogCount(), 1u);
    EXPECT_TRUE(Lines().Contains("pszFunction is NULL!"));
    EXPECT_TRUE(Lines().Contains("pszFmt is NULL!"));
    EXPECT_TRUE(Lines().Contains("InitialLogRecord OK"));
}

TEST_F(SwhvLogTest, WithoutMemoryTheRingStaysOff)
{
    SwhvSeamFailAllocAfter(0);
    SWHV_InitialLogRecord();
    SwhvSeamFailAllocAfter(-1);
    EXPECT_TRUE(Lines().Contains("malloc Err!"));
    EXPECT_EQ(SWHV_GetVidLogPTR(), nullptr);
    Append(5);
    EXPECT_EQ(SWHV_GetVidLogCount(), 0u);
    EXPECT_EQ(Command({"0"}), 0);
    ASSERT_EQ(g_sends.size(), 1u);
    EXPECT_EQ(g_sends[0], "g_ulSWHVLogInitFlag err!\n");
    g_sends.clear();
    char out[64];
    // Called directly, the printer gets past the command's check for a started ring and has to
    // cope with zero records itself.
    EXPECT_EQ(SWHV_DbgVidDoLogPrint(3, 4, 2, out, sizeof out - 1), 0);
    ASSERT_EQ(g_sends.size(), 2u);
    EXPECT_EQ(g_sends[0], "pint log 2/0.\n");
    EXPECT_EQ(g_sends[1], "Err: msg record is empty\n");
}

TEST_F(SwhvLogTest, PrinterSendsTheNewestFirst)
{
    SWHV_InitialLogRecord();
    Append(3);
    ASSERT_EQ(Command({"5"}), 0);
    ASSERT_EQ(g_sends.size(), 4u);
    EXPECT_EQ(g_sends[0], "pint log 5/3.\n");
    // The message is padded to 64 columns (8 characters and 56 spaces) and the function name to 32
    // (2 and 30).
    const std::regex line(R"(\[(\d{3})\]: (INFO: m\d) {56}\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]\[(\d{4})\]Fn {30}\n)");
    for (uint32_t i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(g_sends[i + 1], m, line)) << g_sends[i + 1];
        const uint32_t idx = 2 - i;
        EXPECT_EQ(std::stoul(m[1].str()), idx);
        EXPECT_EQ(m[2].str(), "INFO: m" + std::to_string(idx));
        EXPECT_EQ(std::stoul(m[3].str()), idx);
    }
}

TEST_F(SwhvLogTest, PrinterStepsBackAcrossTheWrap)
{
    SWHV_InitialLogRecord();
    // Appends 4000 to 4002 land in slots 0 to 2, so the header shows index 3, and four lines back
    // from there are slots 2, 1, 0 and 3999.
    Append(4003);
    ASSERT_EQ(Command({"4"}), 0);
    ASSERT_EQ(g_sends.size(), 5u);
    EXPECT_EQ(g_sends[0], "pint log 4/3.\n");
    EXPECT_EQ(g_sends[1].rfind("[002]: INFO: m4002 ", 0), 0u) << g_sends[1];
    EXPECT_EQ(g_sends[3].rfind("[000]: INFO: m4000 ", 0), 0u) << g_sends[3];
    EXPECT_EQ(g_sends[4].rfind("[3999]: INFO: m3999 ", 0), 0u) << g_sends[4];
    g_sends.clear();
    ASSERT_EQ(Command({"0"}), 0);
    // An argument of 0 prints the whole ring: the header and 4000 records, ending with the oldest
    // one in slot 3.
    ASSERT_EQ(g_sends.size(), 4001u);
    EXPECT_EQ(g_sends[4000].rfind("[003]: INFO: m3 ", 0), 0u) << g_sends[4000];
}

TEST_F(SwhvLogTest, CommandTakesOneWholeNumberUpTo1000)
{
    SWHV_InitialLogRecord();
    Append(2);
    struct Row {
        std::vector<std::string> args;
        int result;
    };
    const Row rows[] = {{{"0"}, 0},    {{"1000"}, 0}, {{"1"}, 0},   {{"1001"}, 1}, {{"-1"}, 1},
                        {{"5x"}, 1},   {{""}, 1},     {{" 5"}, 1},  {{"+5"}, 1},   {{}, 1},
                        {{"1", "2"}, 1}, {{"99999999999999999999"}, 1}};
    for (const Row &r : rows) {
        g_sends.clear();
        EXPECT_EQ(Command(r.args), r.result) << (r.args.empty() ? "<none>" : r.args[0]);
        // A refused command sends nothing at all, not even the header.
        EXPECT_EQ(g_sends.empty(), r.result != 0) << (r.args.empty() ? "<none>" : r.args[0]);
    }
    char out[8];
    EXPECT_EQ(SWHV_DbgVidDoLogPrint(3, 4, 1, nullptr, 10), 1);
    EXPECT_EQ(SWHV_DbgVidDoLogPrint(3, 4, 1, out, 0), 1);
    EXPECT_TRUE(Lines().Contains("(unsigned int)sdwBufLen is 0."));
}

// Appends from several threads while the shell prints: every append lands once.
TEST_F(SwhvLogTest, ConcurrentAppendsAndPrints)
{
    SWHV_InitialLogRecord();
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < 3; ++t) {
        // The threads use separate ranges, 0 to 999, 1000 to 1999 and 2000 to 2999. Their 3000
        // records stay below the 4000 slots, so none is overwritten before the check.
        writers.emplace_back([t] { Append(1000, t * 1000); });
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Command({"50"}), 0);
    }
    for (std::thread &w : writers) {
        w.join();
    }
    EXPECT_EQ(SWHV_GetVidLogCount(), 3000u);
    std::vector<bool> seen(3000, false);
    for (uint32_t i = 0; i < 3000; ++i) {
        const uint32_t line = SWHV_GetVidLogPTR()[i].udwLine;
        ASSERT_LT(line, 3000u);
        EXPECT_FALSE(seen[line]);
        seen[line] = true;
    }
}

}  // namespace
