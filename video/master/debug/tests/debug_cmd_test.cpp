// The "jbxv" command group against the recording debug-shell client: the group record it
// registers, the argument parser, logprint, show and show 12, traceon and traceoff with their
// operation log, two commands answered on two threads at once, and the word table.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jbxv_debug_internal.h"
#include "master_test_support.h"
#include "video_master_internal.h"
#include "vyra_test_paths.h"
#include "debug_test_support.h"
#include "jbxv_img.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_log.h"
#include "vyra_video_task_msg.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Shell;

using video_master_test::Lines;


// The log records the library wrote, with their levels.
std::mutex g_logLock;
// Guarded by g_logLock, because one test runs commands on two threads and the tap may be entered
// from either. Tests take the same lock to clear or compare it.
std::vector<std::pair<uint32_t, std::string>> g_log;
// The text is copied into a std::string, so the record stays valid after the caller's buffer is
// gone. The mutex is not recursive: a test that held it while running a command on the same thread
// would block as soon as the command logged.
void LogTap(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.emplace_back(level, text);
}


// Each test starts with a recorder that holds no sends, the log tap installed and a freshly
// initialised, empty record ring. The tests then call handlers through Call and compare what was
// sent to the id pair 7 and 8, or to a pair of their own.
class DebugCmdTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void SetUp() override
    {
        RecordedShellTest::SetUp();
        VideoMasterSeamSetLogTap(LogTap);
        {
            std::lock_guard<std::mutex> g(g_logLock);
            g_log.clear();
        }
        Shell().Reset();
        // The order matters. The seam reset leaves the ring uninitialised, the state in which
        // logprint answers just "g_ulInitFlag err!", and JBXV_InitialLogRecord then makes it
        // usable again.
        JbxvDebugLogSeamReset();
        JBXV_InitialLogRecord();
    }

    // Writes n records whose ring index equals i as long as the ring has not wrapped. With textLen
    // 0 the text is "record i"; otherwise it is one letter repeated textLen times, with 'a' for
    // record 0, 'b' for record 1 and back to 'a' at 26. The value i is also passed as a number
    // that logprint shows in its four-digit bracket.
    static void Fill(uint32_t n, size_t textLen = 0u)
    {
        for (uint32_t i = 0; i < n; ++i) {
            if (textLen == 0u) {
                JBXV_DebugLog("Filler", i, "record %u", i);
            } else {
                // The temporary string lives until the end of the full expression, so the pointer
                // stays valid during the call.
                JBXV_DebugLog("Filler", i, "%s", std::string(textLen, static_cast<char>('a' + i % 26u)).c_str());
            }
        }
    }
};

// The list has no entries 9 and 10, which is why the show test uses both as unknown numbers.
const char kShowHelp[] =
    "example:\nshow 1|2 ..\n0  get enc Stm info\n1  get enc port info\n2  get dec Stm info\n3  get dec port info\n"
    "4  get mouse manager Info\n5  get img enc info\n6  get codec test info\n7  get subsys check info\n"
    "8  get air aux info\n11 get mainctrl codec test info\n12 get queue msg buffs info\n";
const char kLogPrintUsage[] =
    "example:\njbxv logprint <enum>\r\n >> <enum> : [0~4000], 0:print all, 1~4000:msg number\r\n";

// The record indices of logprint lines, in the order printed.
std::vector<uint32_t> LineIndices(const std::string &text)
{
    std::vector<uint32_t> out;
    size_t pos = 0;
    while ((pos = text.find('[', pos)) != std::string::npos) {
        if (pos == 0 || text[pos - 1] == '\n') {
            // Base 10 is needed because the index is zero-padded: with base 0, "009" would be read
            // as octal and give 0. Parsing stops at the closing bracket.
            out.push_back(static_cast<uint32_t>(std::strtoul(text.c_str() + pos + 1, nullptr, 10)));
        }
        // Skips the rest of the line. If no newline follows, pos becomes npos and the next search
        // fails, which ends the loop.
        pos = text.find('\n', pos);
    }
    return out;
}

// Counts the newlines in one sent piece, which equals its number of complete log lines.
size_t Lines15(const std::string &piece)
{
    size_t n = 0;
    for (char c : piece) {
        n += c == '\n' ? 1u : 0u;
    }
    return n;
}

TEST_F(DebugCmdTest, GroupRecordIsRegisteredWithAnEmptyTable)
{
    JBXV_RegDebugFun();
    const auto regs = Shell().Registrations();
    // Stops the test if the count is wrong, because regs[0] is read next.
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].count, 0u);
    EXPECT_EQ(regs[0].level, 1u);
    EXPECT_TRUE(regs[0].hadTable);
    // Expected image of the 764-byte group record: the name at offset 0, the description at 56 and
    // the value 1 at 756. As memcmp compares whole bytes, everything else must be zero, including
    // the bytes after both strings, which serve as their terminators.
    uint8_t want[764] = {};
    std::memcpy(want, "jbxv", 4);
    std::memcpy(want + 56, "jbxv debug", 10);
    want[756] = 1u;
    EXPECT_EQ(std::memcmp(&regs[0].module, want, sizeof want), 0);
    const VyraOmSshCmdEntry *table = nullptr;
    // Starts at 9 so that the expected 0 can come only from the call writing it.
    uint32_t count = 9u;
    JBXV_DEBUG_GetCommands(&table, &count);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(count, 0u);
    // Either output pointer may be null; these two calls check just that the function returns.
    JBXV_DEBUG_GetCommands(nullptr, &count);
    JBXV_DEBUG_GetCommands(&table, nullptr);
    JbxvSshServerStart();
}

TEST(DebugArgTest, Char2UintTable)
{
    // The whole string has to be decimal digits. Trailing letters, a sign and a leading space are
    // refused, although strtoul would accept the latter two. 4294967295 is the largest 32-bit
    // value and is taken, while 4294967296 no longer fits.
    const struct {
        const char *text;
        uint32_t value;
    } rows[] = {{"0", 0u},
                {"12a", JBXV_CHAR2UINT_INVALID},
                {"", JBXV_CHAR2UINT_INVALID},
                {nullptr, JBXV_CHAR2UINT_INVALID},
                {"4294967296", JBXV_CHAR2UINT_INVALID},
                {"4294967295", 4294967295u},
                {"268435455", 268435455u},
                {"-1", JBXV_CHAR2UINT_INVALID},
                {" 5", JBXV_CHAR2UINT_INVALID},
                {"4000", 4000u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text != nullptr ? r.text : "(null)");
        EXPECT_EQ(JBXV_Char2Uint(r.text), r.value);
    }
}

TEST_F(DebugCmdTest, LogPrintArgumentTable)
{
    Fill(10u);
    // The argument is an upper limit on the lines, newest first. With ten records, 3 gives 9, 8,
    // 7, while 11 and 4000 give the same ten lines as 0. 4001 is past the range and gets the usage
    // text, still with result 0.
    const struct {
        std::vector<std::string> args;
        std::vector<uint32_t> indices;  // empty: the usage text only
    } rows[] = {
        {{"0"}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"3"}, {9, 8, 7}},
        {{"10"}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"11"}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"4000"}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{"4001"}, {}},
        {{"x"}, {}},
        {{"1", "2"}, {}},
        {{}, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args.empty() ? "(none)" : r.args[0] + (r.args.size() > 1 ? " +" : ""));
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgVidLogPrint, r.args), 0);
        const auto sent = Shell().SendsTo(7u, 8u);
        ASSERT_FALSE(sent.empty());
        if (r.indices.empty()) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], kLogPrintUsage);
            continue;
        }
        // The heading repeats the argument as typed, not the number of lines that follow: asking
        // for 11 gives "print log 11/10.".
        EXPECT_EQ(sent[0], "print log " + r.args[0] + "/10.\n");
        std::string body;
        for (size_t i = 1; i < sent.size(); ++i) {
            body += sent[i];
        }
        EXPECT_EQ(LineIndices(body), r.indices);
    }
    // The line layout of one record.
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgVidLogPrint, {"1"}), 0);
    const auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    // The time is read back from the stored record, since the clock value cannot be known in
    // advance. Ten records were written, so the newest is at index 9.
    const JbxvDebugLogRecord &r = JBXV_GetVidLogPTR()[9];
    char want[512];
    // The text is padded to 64 columns and the name to 32, so the expected string also fixes the
    // spaces inside the line and before its newline.
    std::snprintf(want, sizeof want, "[009]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", "record 9",
                  r.time.year, r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second,
                  r.time.millisecond, 9u, "Filler");
    EXPECT_EQ(sent[1], want);
}

TEST_F(DebugCmdTest, WrappedRingPrintsAll4000NewestFirstIn15LinePieces)
{
    // Writing 4005 records into 4000 slots overwrites slots 0 to 4 with the newest five. The count
    // then reads 5, the next slot to write, and the heading shows that 5 although 4000 lines
    // follow.
    Fill(JBXV_DEBUG_LOG_RECORD_NUM + 5u);
    ASSERT_EQ(JBXV_GetVidLogCount(), 5u);
    EXPECT_EQ(Call(JbxvDbgVidLogPrint, {"0"}), 0);
    const auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "print log 0/5.\n");
    std::string body;
    for (size_t i = 1; i < sent.size(); ++i) {
        body += sent[i];
        // 4000 lines make 266 pieces of 15 and a last one of 10. Indexing starts at 1 because
        // piece 0 is the heading.
        EXPECT_EQ(Lines15(sent[i]), i + 1 < sent.size() ? 15u : 4000u % 15u) << i;
    }
    const std::vector<uint32_t> idx = LineIndices(body);
    ASSERT_EQ(idx.size(), 4000u);
    for (uint32_t i = 0; i < 4000u; ++i) {
        // Walks back from the newest slot: i = 0 gives 4, i = 4 gives 0, i = 5 gives 3999 and i =
        // 3999 gives 5, the oldest. Adding 4000 first keeps the unsigned subtraction from going
        // below zero.
        ASSERT_EQ(idx[i], (5u + 4000u - 1u - i) % 4000u) << i;
    }
}

TEST_F(DebugCmdTest, FifteenLongLinesAreAllDelivered)
{
    // With 255 characters of text a line comes to 326 bytes, so fifteen of them need 4890. The
    // test requires that no piece exceeds the buffer limit and that no line is lost or cut,
    // wherever the pieces are divided.
    Fill(15u, 255u);
    EXPECT_EQ(Call(JbxvDbgVidLogPrint, {"0"}), 0);
    const auto sent = Shell().SendsTo(7u, 8u);
    std::string body;
    for (size_t i = 1; i < sent.size(); ++i) {
        body += sent[i];
        EXPECT_LE(sent[i].size(), static_cast<size_t>(JBXV_DBG_OUT_BUF_LEN - 1));
    }
    const std::vector<uint32_t> idx = LineIndices(body);
    ASSERT_EQ(idx.size(), 15u);
    for (uint32_t i = 0; i < 15u; ++i) {
        EXPECT_EQ(idx[i], 14u - i);
        // Fifteen records use the letters 'a' to 'o', so the index gives the letter directly,
        // without the modulo that Fill applies.
        EXPECT_NE(body.find(std::string(255, static_cast<char>('a' + idx[i]))), std::string::npos);
    }
}

TEST_F(DebugCmdTest, UninitialisedRingAnswersTheFlagError)
{
    JbxvDebugLogSeamReset();
    EXPECT_EQ(Call(JbxvDbgVidLogPrint, {"0"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{"g_ulInitFlag err!\n"});
    // A null argument array returns 1 here, whereas show accepts the same call and returns 0.
    EXPECT_EQ(JbxvDbgVidLogPrint(1u, nullptr, 7u, 8u), 1);
}

TEST_F(DebugCmdTest, ShowAnswersItsHelpForEverythingItCannotShow)
{
    const std::vector<std::vector<std::string>> rows = {{"9"}, {"abc"}, {}, {"1", "2"}, {"10"}};
    for (const auto &args : rows) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        Shell().Reset();
        EXPECT_EQ(Call(JBXV_DbgShow, args), 0);
        EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{kShowHelp});
    }
    EXPECT_EQ(JBXV_DbgShow(1u, nullptr, 7u, 8u), 0);
}

// Show 5 lists the image module's encoder statistics: the heading alone while every row is free
// (as the module's start leaves them), and one line per used row in row order.
TEST_F(DebugCmdTest, Show5ListsTheImageEncoderStatistics)
{
    const char heading[] = "------IMG enc info------\nEncoderID  Fr   FrameNum     RtnNum RealFr\n";
    JBXV_IMG_Init();
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"5"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{heading});

    JbxvImgEncStat *rows = JbxvImgEncStats();
    // Rows 2 and 7 are filled with gaps between them, so the output shows that free rows are
    // skipped and storage order is kept. The bracketed pair is not printed: 5 and 6 from row 7
    // appear nowhere in the expected text.
    rows[2] = JbxvImgEncStat{4u, 30u, 1200u, 1199u, {0u, 0u}, 29u};
    // 4294967294 fills the ten-column field exactly and would come out as -2 if it were printed as
    // signed.
    rows[7] = JbxvImgEncStat{11u, 60u, 4294967294u, 0u, {5u, 6u}, 0u};
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"5"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              std::vector<std::string>{std::string(heading) + "        4  30       1200       1199     29\n" +
                                       "       11  60 4294967294          0      0\n"});
    // The module's start frees the rows again.
    JBXV_IMG_Init();
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"5"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{heading});
}

// Queues of the test's own, named so their lines can be found.
struct TestQueues {
    std::vector<uint32_t> ids;
    explicit TestQueues(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t id = 0;
            const std::string name = "DBGQ" + std::to_string(i);
            // A failed creation is skipped, leaving ids shorter than n. A test that relies on the
            // number checks ids.size() itself.
            if (VyraVideoQueueMsgCreate(name.c_str(), 1024u, &id) == 0) {
                ids.push_back(id);
            }
        }
    }
    ~TestQueues()
    {
        for (uint32_t id : ids) {
            (void)VyraVideoQueueMsgDelete(id);
        }
    }
};

TEST_F(DebugCmdTest, Show12ListsOnlyTheQueuesInUseInPiecesOfAtLeast3189)
{
    // A line takes 90 or 91 bytes here, so the 79 queues left after the deletion add up to 7179
    // bytes, enough to need more than one piece.
    TestQueues queues(80u);
    ASSERT_EQ(queues.ids.size(), 80u);
    // One deleted in the middle is not listed.
    const uint32_t gone = queues.ids[40];
    ASSERT_EQ(VyraVideoQueueMsgDelete(gone), 0);
    // Takes the deleted queue out of ids, otherwise the destructor would delete the same id a
    // second time.
    queues.ids.erase(queues.ids.begin() + 40);
    const JBXV_S_MESSAGE m{1u, 0x10, 0, 0u, 0u};
    // One message in queue 0 gives its line non-zero figures: first 0, last 1 and a total of 1.
    ASSERT_EQ(VyraVideoQueueMsgSend(&m, queues.ids[0]), 0);
    EXPECT_EQ(Call(JBXV_DbgShow, {"12"}), 0);
    const auto sent = Shell().SendsTo(7u, 8u);
    ASSERT_GE(sent.size(), 2u);
    std::string all;
    for (size_t i = 0; i < sent.size(); ++i) {
        all += sent[i];
        // The last piece carries the remainder and may be shorter, so it is exempt from the
        // minimum.
        if (i + 1 < sent.size()) {
            EXPECT_GE(sent[i].size(), static_cast<size_t>(JBXV_DBG_OUT_FLUSH_LEN)) << i;
        }
    }
    for (uint32_t i = 0; i < 80u; ++i) {
        // The trailing space keeps numbers apart: without it "DBGQ4" would also be found in
        // "DBGQ40" to "DBGQ49".
        const bool listed = all.find("szName=DBGQ" + std::to_string(i) + " ") != std::string::npos;
        EXPECT_EQ(listed, i != 40u) << i;
    }
    char want[160];
    std::snprintf(want, sizeof want, "g_astNewMsgBuffs[%3u] first=%8u last=%8u totle=%8u szName=DBGQ0 size=1024\r\n",
                  queues.ids[0], 0u, 1u, 1u);
    EXPECT_NE(all.find(want), std::string::npos) << want;
    EXPECT_EQ(all.find("[" + std::to_string(gone) + "] first"), std::string::npos);
    // Asked directly with another count, the show help comes first.
    Shell().Reset();
    EXPECT_EQ(JBXV_DbgShowMsgInfo(0u, nullptr, 7u, 8u), 0);
    ASSERT_FALSE(Shell().SendsTo(7u, 8u).empty());
    EXPECT_EQ(Shell().SendsTo(7u, 8u)[0], kShowHelp);
}

TEST_F(DebugCmdTest, TraceOnAndOffTable)
{
    // Success is logged at level 3 and failure at level 1, while the return value is 0 in both
    // cases. The reply, the switch record and the log are what tell them apart.
    const struct {
        JbxvDbgHandler handler;
        std::vector<std::string> args;
        const char *reply;
        int switched;  // -1 none, else the value asked for
        uint32_t level;
        const char *log;
    } rows[] = {
        {JbxvTraceOn, {}, "jbxv trace on ok\n", 1, 3u, "Command executed successfully: jbxv traceon"},
        {JbxvTraceOff, {}, "jbxv trace off ok\n", 0, 3u, "Command executed successfully: jbxv traceoff"},
        {JbxvTraceOn, {"1"}, "please input correct params\n", -1, 1u, "Command executed failed: jbxv traceon"},
        {JbxvTraceOff, {"a", "b"}, "please input correct params\n", -1, 1u, "Command executed failed: jbxv traceoff"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.log);
        Shell().Reset();
        {
            std::lock_guard<std::mutex> g(g_logLock);
            g_log.clear();
        }
        EXPECT_EQ(Call(r.handler, r.args), 0);
        EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{r.reply});
        const auto sw = Shell().Switches();
        // A refused command must leave the switch untouched, so no request at all may be recorded.
        if (r.switched < 0) {
            EXPECT_TRUE(sw.empty());
        } else {
            ASSERT_EQ(sw.size(), 1u);
            // The pair holds the first of the two ids given to the handler, 7, and the requested
            // state, 1 for on and 0 for off.
            EXPECT_EQ(sw[0], std::make_pair(7u, static_cast<uint32_t>(r.switched)));
        }
        std::lock_guard<std::mutex> g(g_logLock);
        const std::pair<uint32_t, std::string> line{r.level, r.log};
        // The same line is expected twice, as each of these commands writes two records.
        EXPECT_EQ(g_log, (std::vector<std::pair<uint32_t, std::string>>{line, line}));
    }
}

// Both commands build long replies in pieces, so state shared between them would mix or cut the
// text. Each thread uses its own id pair, 1,1 or 2,2, which lets the replies be separated
// afterwards. The queues are declared in the test body and outlive both threads, which are joined
// before it ends.
TEST_F(DebugCmdTest, TwoCommandsOnTwoThreadsKeepTheirReplies)
{
    Fill(200u);
    TestQueues queues(60u);
    // Each alone first: what a reply must be.
    ASSERT_EQ(Call(JbxvDbgVidLogPrint, {"0"}, 1u, 1u), 0);
    ASSERT_EQ(Call(JBXV_DbgShow, {"12"}, 2u, 2u), 0);
    const std::vector<std::string> logAlone = Shell().SendsTo(1u, 1u);
    const std::vector<std::string> showAlone = Shell().SendsTo(2u, 2u);
    // Both replies must span several sends, or there would be little chance of the threads
    // interleaving inside one. 200 records give a heading, 13 full pieces and one of 5 lines.
    ASSERT_GT(logAlone.size(), 2u);
    ASSERT_GT(showAlone.size(), 1u);
    Shell().Reset();
    constexpr int kRounds = 20;
    std::thread a([] {
        for (int i = 0; i < kRounds; ++i) {
            (void)Call(JbxvDbgVidLogPrint, {"0"}, 1u, 1u);
        }
    });
    std::thread b([] {
        for (int i = 0; i < kRounds; ++i) {
            (void)Call(JBXV_DbgShow, {"12"}, 2u, 2u);
        }
    });
    a.join();
    b.join();
    const std::vector<std::string> logs = Shell().SendsTo(1u, 1u);
    const std::vector<std::string> shows = Shell().SendsTo(2u, 2u);
    ASSERT_EQ(logs.size(), logAlone.size() * kRounds);
    ASSERT_EQ(shows.size(), showAlone.size() * kRounds);
    for (size_t i = 0; i < logs.size(); ++i) {
        // The modulo maps a send to its place within one round. This holds because a round repeats
        // exactly: neither command may add a log record to the ring or change a queue, or the
        // later rounds would differ from the reply taken alone.
        ASSERT_EQ(logs[i], logAlone[i % logAlone.size()]) << i;
    }
    for (size_t i = 0; i < shows.size(); ++i) {
        ASSERT_EQ(shows[i], showAlone[i % showAlone.size()]) << i;
    }
}

TEST_F(DebugCmdTest, EveryWordReachesItsHandler)
{
    Fill(5u);
    // The arguments each word is tried with.
    const struct {
        // Rows stand in the same order as the word table, so a new command needs a row at the
        // matching position. Each handler runs twice, directly and through the dispatcher, so the
        // chosen arguments have to give the same reply both times.
        const char *word;
        std::vector<std::string> args;
    } tries[] = {
        {"logprint", {"2"}}, {"show", {"9"}}, {"traceon", {}}, {"traceoff", {"x"}}, {"trace", {"info"}},
        {"queue", {}}, {"lastmsg", {"3"}}, {"northmsg", {"x"}},
        {"codecmsg", {"5"}}, {"stmout", {}},
        // The stream-processing settings.
        {"sptask", {"sec", "4"}}, {"setdiscardflag", {"x"}}, {"getdiscardflag", {}}, {"setAuxFRflag", {"2"}},
        {"getAuxFRflag", {}}, {"setSecMatrix", {"1"}}, {"chninfo", {"5"}},
        {"tndinfo", {}}, {"spprintmsg", {"x"}}, {"spmsgcontent", {"1000"}},
        // ---- Codec, main-control, device-manager and test commands ----
        {"codectrace", {"x"}}, {"auxpagedetect", {"get"}}, {"codectime", {"x"}}, {"setMjpegQfactor", {"74"}},
        {"codecruninfo", {"2"}}, {"getUvcStmInfo", {"8"}}, {"codecinfo", {"x"}}, {"encparams", {"99"}},
        {"decparams", {"1", "2"}}, {"encrcinfo", {"x"}}, {"uvcruninfo", {}},
        {"commadpinfo", {"x"}}, {"hdmioutcap", {"2"}}, {"getMemInfo", {"3"}}, {"dumpproc", {"2"}}, {"extvp", {"DEVICEINFO"}},
        {"setui", {"1"}}, {"setVideoProxyLoglevel", {"6"}}, {"getNameplateInfo", {"x"}}, {"getPcieOutInfo", {"x"}},
        {"getInnerCameraStmInfo", {"x"}}, {"catVpInfo", {"LINK"}}, {"getDecOutputMode", {"x"}},
        {"setDecOutputMode", {"+1"}}, {"H264CifEnable", {"x"}}, {"decTimingIFrameReq", {"x"}},
        {"InterlaceOutFlag", {"x"}}, {"uvcReqIFrame", {"8"}}, {"test", {"42", "2"}},
        // ---- end of codec, main-control, device-manager and test commands ----
    };
    size_t count = 0;
    const JbxvDbgWord *words = JbxvDbgWords(&count);
    // Has to stop on a mismatch, because the loop indexes tries with the table's own count.
    ASSERT_EQ(count, sizeof tries / sizeof tries[0]);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(words[i].word);
        const auto &t = tries[i];
        ASSERT_STREQ(words[i].word, t.word);
        Shell().Reset();
        const int direct = Call(words[i].handler, t.args);
        const std::vector<std::string> directReply = Shell().SendsTo(7u, 8u);
        Shell().Reset();
        // The dispatcher receives the word as its first argument, while the handler called
        // directly gets just the arguments after it. Equal results and replies show that the word
        // is stripped before the handler runs.
        std::vector<std::string> line{t.word};
        line.insert(line.end(), t.args.begin(), t.args.end());
        EXPECT_EQ(Call(JbxvDbgDispatch, line), direct);
        EXPECT_EQ(Shell().SendsTo(7u, 8u), directReply);
    }
    // The video trace level word set the level.
    EXPECT_EQ(JBXV_GetVideoTracLevel(), JBXV_TRACE_INFO);
    Shell().Reset();
    // An unknown word and an empty line both return 1 and send nothing to any id pair, so the
    // caller gets no help text.
    EXPECT_EQ(Call(JbxvDbgDispatch, {"nosuch", "1"}), 1);
    EXPECT_EQ(Call(JbxvDbgDispatch, {}), 1);
    EXPECT_TRUE(Shell().Sends().empty());
}

}  // namespace
