// The 'osv' debug commands with their output captured where the shell client would send it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "osv_debug_cmd.h"
#include "osv_eptz.h"
#include "osv_port_config.h"
#include "osv_fake_vlink_test.h"
#include "osv_node_table.h"
#include "osv_util.h"
#include "vyra_video_log.h"
#include "vyra_test_wait.h"

namespace {

// Guards g_sends. Each entry is one send, so tests can check where the output was cut as well as
// its text.
std::mutex g_sendLock;
std::vector<std::string> g_sends;

void CaptureSend(uint32_t, uint32_t, const char *text, int32_t len)
{
    std::lock_guard<std::mutex> g(g_sendLock);
    // The text is taken by its length and not up to a terminator, so a NUL byte inside a send
    // stays visible to the tests.
    g_sends.emplace_back(text, static_cast<size_t>(len));
}

std::atomic<uint32_t> g_pauses{0u};
void CountPause(uint32_t)
{
    // Counts the calls and ignores the length, so a command's pauses cost no time and their number
    // can be checked.
    g_pauses.fetch_add(1u);
}
void ZeroMonotonic(struct timespec *now)
{
    std::memset(now, 0, sizeof *now);
}
void ZeroTimeOfDay(OsTimeEx *now)
{
    std::memset(now, 0, sizeof *now);
}
const OsvClock kCountingClock{ZeroMonotonic, ZeroTimeOfDay, CountPause};

// Installs a sender that records and a clock that only counts pauses, then runs the command
// functions directly. Both are process-wide hooks, so TearDown has to take them out again.
class OsvDebugCmdTest : public osv_test::FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        g_pauses.store(0u);
        // The sender goes in after the buffers are emptied. The release store makes that visible
        // to a thread that loads the pointer with acquire.
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
        OsvClockSeam().store(&kCountingClock);
    }
    void TearDown() override
    {
        // Without a sender, text printed after the test does not land in the next test's capture.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        OsvClockSeam().store(&OsvDefaultClock());
        FakeVlinkTest::TearDown();
    }
    static std::vector<std::string> Sends()
    {
        std::lock_guard<std::mutex> g(g_sendLock);
        // Returns a copy, so callers can walk it without holding the lock.
        return g_sends;
    }
    static std::string All()
    {
        std::string s;
        // Joining hides the piece boundaries; tests that care about sizes or the number of sends
        // use Sends().
        for (const std::string &p : Sends()) {
            s += p;
        }
        return s;
    }
};

TEST_F(OsvDebugCmdTest, AccumulatorSendsInPiecesAndRefusesOverlongText)
{
    OsvDbgOut out{};
    out.handle1 = 7u;
    // A text that just reaches the flush mark is sent at once, and the fill level returns to 0.
    const std::string exact(OSV_DBG_FLUSH_AT, 'a');
    ASSERT_EQ(OSV_DbgPrintHelp(&out, "%s", exact.c_str()), 0);
    EXPECT_EQ(out.used, 0);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0], exact);
    // One character short of the flush: kept, then flushed by the next text.
    const std::string shortOne(OSV_DBG_FLUSH_AT - 1, 'b');
    ASSERT_EQ(OSV_DbgPrintHelp(&out, "%s", shortOne.c_str()), 0);
    EXPECT_EQ(out.used, OSV_DBG_FLUSH_AT - 1);
    // The fill level goes from one below the mark to one above it. The whole content leaves as one
    // piece of OSV_DBG_FLUSH_AT + 1 characters; it is not cut at the mark.
    ASSERT_EQ(OSV_DbgPrintHelp(&out, "cc"), 0);
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[1], shortOne + "cc");
    // A text longer than 3699 characters is refused and counts nothing.
    const std::string tooLong(OSV_DBG_OUT_LEN, 'd');
    EXPECT_EQ(OSV_DbgPrintHelp(&out, "%s", tooLong.c_str()), 1);
    EXPECT_EQ(out.used, 0);
    out.used = 10;
    // The largest text that still fits: 10 + (OSV_DBG_OUT_LEN - 11) is one less than the buffer's
    // length, which leaves room for the terminator. It is beyond the flush mark, so it makes the
    // third send.
    ASSERT_EQ(OSV_DbgPrintHelp(&out, "%s", std::string(OSV_DBG_OUT_LEN - 11, 'e').c_str()), 0);
    EXPECT_EQ(Sends().size(), 3u);
    // A fill level beyond the buffer can only come from a damaged state. It is refused and logged
    // before anything is written, as is a null accumulator.
    out.used = OSV_DBG_OUT_LEN + 1;
    EXPECT_EQ(OSV_DbgPrintHelp(&out, "x"), 1);
    EXPECT_EQ(video_master_test::Lines().Count("osDbgOut lStrLen is invalid!"), 1u);
    EXPECT_EQ(OSV_DbgPrintHelp(nullptr, "x"), 1);
    EXPECT_EQ(video_master_test::Lines().Count("osDbgOut input is invalid!"), 1u);
}

TEST_F(OsvDebugCmdTest, Char2UintTakesOnlyWholeDecimalNumbers)
{
    struct Case {
        const char *text;
        int value;
    };
    // 2147483647 is the largest int and passes; one more is refused and does not wrap. Signs,
    // leading blanks, trailing letters, the empty text and null all give the failure value.
    const Case cases[] = {{"0", 0},
                          {"12", 12},
                          {"9999", 9999},
                          {"2147483647", 2147483647},
                          {"2147483648", OSV_CHAR2UINT_FAIL},
                          {"12a", OSV_CHAR2UINT_FAIL},
                          {"-5", OSV_CHAR2UINT_FAIL},
                          {"+5", OSV_CHAR2UINT_FAIL},
                          {" 5", OSV_CHAR2UINT_FAIL},
                          {"", OSV_CHAR2UINT_FAIL},
                          {nullptr, OSV_CHAR2UINT_FAIL}};
    for (const Case &c : cases) {
        EXPECT_EQ(OSV_Char2Uint(c.text), c.value) << (c.text != nullptr ? c.text : "null");
    }
}

TEST_F(OsvDebugCmdTest, TraceWordsSetTheLevelsOfLayerAndLibrary)
{
    struct Case {
        const char *word;
        int result;
        uint32_t level;
        const char *reply;
    };
    // Case does not matter in the word, and "detail" and "all" both give level 4. The level in the
    // last row is not compared, because a refused word ends in the example text.
    const Case cases[] = {
        {"error", 0, 1u, "osv error trace on\n"},  {"Warning", 0, 2u, "osv warning trace on\n"},
        {"INFO", 0, 3u, "osv info trace on\n"},    {"detail", 0, 4u, "osv detail trace on\n"},
        {"ALL", 0, 4u, "osv all trace on\n"},      {"off", 0, 0u, "osv trace OFF\n"},
        {"verbose", 1, 0u, "example:\nosv trace error|warning|info|detail|all|off\n"},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        char *argv[] = {const_cast<char *>(c.word)};
        EXPECT_EQ(OSV_SetTraceLevel(1u, argv, 1u, 2u), c.result) << c.word;
        if (c.result == 0) {
            EXPECT_EQ(OsvGetDebugTraceLevel(), c.level) << c.word;
            EXPECT_EQ(osv_test::FakeVlink::Arg("VyraVideoSetTraceLevel", 0), c.level) << c.word;
            // The reply has two parts in fixed order: the layer's own line, then the library's
            // result. For "Warning" that is the warning line followed by "vlink set trace[2] ok".
            EXPECT_EQ(All(), std::string(c.reply) + "vlink set trace[" + std::to_string(c.level) + "] ok\n");
        } else {
            EXPECT_EQ(All(), c.reply);
        }
    }
    // The log carries the word in lower case although the row passed "Warning".
    EXPECT_EQ(video_master_test::Lines().Count("Command executed successfully: osv trace warning"), 1u);
    EXPECT_EQ(video_master_test::Lines().Count("Command executed failed: osv trace"), 1u);
    EXPECT_EQ(OSV_SetTraceLevel(0u, nullptr, 1u, 2u), 1);
}

TEST_F(OsvDebugCmdTest, LogPrintShowsTheNewestRecordsFirst)
{
    OSV_InitialLogRecord();
    for (int i = 0; i < 5; ++i) {
        OSV_DebugLog("printer_test", 40u + static_cast<uint32_t>(i), "record %d", i);
    }
    const uint32_t index = OSV_GetLogCnt();
    // Before the ring is full the number of records equals the next free slot; afterwards it is
    // the ring's size.
    const uint32_t count = OSV_IsLogFull() != 0u ? OSV_LOG_RECORD_NUM : index;
    char *argv[] = {const_cast<char *>("3")};
    ASSERT_EQ(OSV_DbgLinkLogPrint(1u, argv, 1u, 2u), 0);
    const std::string out = All();
    const std::string head = "print log 3/" + std::to_string(count) + ".\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    std::vector<std::string> lines;
    // The output is cut at each newline. The command ends every line with one, so the last step
    // lands exactly on the end of the text.
    for (size_t at = head.size(); at < out.size();) {
        size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Walks back from the newest record. Adding count before subtracting keeps the unsigned
        // sum from going below zero: with index 5 and count 5, k = 0 gives 9 % 5 = 4 and k = 1
        // gives 3.
        const uint32_t slot = (index + count - 1u - static_cast<uint32_t>(k)) % count;
        char want[16];
        std::snprintf(want, sizeof want, "[%04u]: ", slot);
        // The slot prefix is eight characters: two brackets, four digits, a colon and a blank.
        EXPECT_EQ(lines[k].substr(0, 8), want) << k;
        EXPECT_NE(lines[k].find("record " + std::to_string(4 - k)), std::string::npos) << lines[k];
        char line[32];
        std::snprintf(line, sizeof line, "][%04d]printer_test", 44 - k);
        EXPECT_NE(lines[k].find(line), std::string::npos) << lines[k];
    }
    // A pause after the first line only.
    EXPECT_EQ(g_pauses.load(), 1u);
}

TEST_F(OsvDebugCmdTest, LogPrintOnAFullRingAtSlotZeroWrapsToTheLastSlot)
{
    OSV_InitialLogRecord();
    // Runs until the ring has filled and the next slot is 0 again. Both conditions are needed,
    // since the index is also 0 on a ring just initialised.
    while (OSV_GetLogCnt() != 0u || OSV_IsLogFull() == 0u) {
        OSV_DebugLog("fill", 0u, "fill");
    }
    char *argv[] = {const_cast<char *>("2")};
    ASSERT_EQ(OSV_DbgLinkLogPrint(1u, argv, 1u, 2u), 0);
    const std::string out = All();
    EXPECT_EQ(out.rfind("print log 2/10000.\n", 0), 0u);
    // The newest record lies behind slot 0, in (0 + 10000 - 1) % 10000 = 9999, and the next older
    // in 9998. Slot 9997 would be a third line, and two were asked for.
    EXPECT_NE(out.find("[9999]: "), std::string::npos);
    EXPECT_NE(out.find("[9998]: "), std::string::npos);
    EXPECT_EQ(out.find("[9997]: "), std::string::npos);
}

TEST_F(OsvDebugCmdTest, LogPrintRefusesBadArgumentsWithoutOutput)
{
    OSV_InitialLogRecord();
    // 10000 is the ring's full size and is already too many.
    const char *bad[] = {"10000", "-1", "x", ""};
    for (const char *b : bad) {
        char *argv[] = {const_cast<char *>(b)};
        EXPECT_EQ(OSV_DbgLinkLogPrint(1u, argv, 1u, 2u), 1) << b;
    }
    char *two[] = {const_cast<char *>("1"), const_cast<char *>("2")};
    EXPECT_EQ(OSV_DbgLinkLogPrint(2u, two, 1u, 2u), 1);
    EXPECT_EQ(OSV_DbgLinkLogPrint(1u, nullptr, 1u, 2u), 1);
    EXPECT_TRUE(Sends().empty());
    // Registering without a loaded shell client has no effect and no failure.
    OsvRegDebugCommands();
}

TEST_F(OsvDebugCmdTest, DumpHelpPathsAndNodesThatWriteNothing)
{
    const std::string help = "example:\nosv dump 0|1 \nosv dump 0 : dump all open node \nosv dump 1 <enum> : dump node "
                             "\n  >> <enum> : [0~958], node id\r\n";
    struct Case {
        std::vector<const char *> args;
        std::string out;
    };
    const std::string oneHead = "--------------------------------- Dump Node info ----------------------------------\n";
    // Wrong arguments are answered with the help text and still return 0. Only a null argument
    // array with a count above 0, tested after the loop, returns 1.
    const Case cases[] = {
        {{}, help},
        {{"2"}, help},
        {{"x"}, help},
        {{"0", "1"}, help},
        {{"1"}, help},
        {{"1", "967"}, help},
        {{"1", "-1"}, help},
        {{"1", "5"}, oneHead + "Node[5] is not open \n"},
        {{"0"}, "------------------------------- Dump Node Info Start-------------------------------\n"
                "------------------------------ Dump Node Info End -------------------------------\n"},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        std::vector<char *> argv;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
        }
        // With no arguments the array is passed as null and the count as 0, which the command
        // accepts.
        EXPECT_EQ(OSV_DbgDump(static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(), 1u, 2u), 0);
        EXPECT_EQ(All(), c.out) << c.args.size();
    }
    EXPECT_EQ(OSV_DbgDump(1u, nullptr, 1u, 2u), 1);
    EXPECT_EQ(video_master_test::Lines().Count("pszArgv is null!"), 1u);
}

// An open node whose dump writes no text sends nothing for it, not a block of NUL bytes.
TEST_F(OsvDebugCmdTest, DumpSendsOnlyTheWrittenText)
{
    OsvNodeProp *prop = OsGetNodePropByIdx(5u);
    ASSERT_NE(prop, nullptr);
    prop->bOpen = 1u;
    // Type 12 in the node table reaches the library as dump10, so the check below shows that the
    // library was asked although it wrote nothing.
    prop->enNodeType = 12u;
    char *one[] = {const_cast<char *>("1"), const_cast<char *>("5")};
    ASSERT_EQ(OSV_DbgDump(2u, one, 1u, 2u), 0);
    EXPECT_EQ(osv_test::FakeVlink::Count("dump10"), 1u);
    EXPECT_EQ(All(), "--------------------------------- Dump Node info ----------------------------------\n");
    for (const std::string &piece : Sends()) {
        EXPECT_EQ(piece.find('\0'), std::string::npos);
    }
}

TEST_F(OsvDebugCmdTest, ShowHelpAndTheRecordCounters)
{
    const std::string help = "example:\nshow 1|2 ..\nshow 1 :  show link info \nshow 2 :  show vio info \nshow 4 :  "
                             "show die where \nshow 5 :  show vivo old info \nshow 6 :  show vivo new info \nshow 7 :  "
                             "show vo old sub img \nshow 8 :  show vo new sub img \nshow 9 :  show surface \n";
    struct Case {
        std::vector<const char *> args;
        int result;
        bool helpSent;
    };
    // Unknown items and surplus arguments send the help and return 0; an item that is not a number
    // returns 1 and sends nothing.
    const Case cases[] = {
        {{}, 0, true}, {{"3"}, 0, true}, {{"10"}, 0, true}, {{"4", "x"}, 0, true}, {{"abc"}, 1, false},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        std::vector<char *> argv;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
        }
        EXPECT_EQ(OSV_DbgShow(static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(), 1u, 2u),
                  c.result);
        EXPECT_EQ(All(), c.helpSent ? help : std::string()) << c.args.size();
    }
    EXPECT_EQ(video_master_test::Lines().Count("osv debug show, Char2Uint failed!"), 1u);
    OSV_RecSet(7u, 41u);
    // Adds one to the counter set to 41, which the table must show as 42. Number 200 is counted
    // too, but must not appear in the table.
    OSV_RecTest(7u);
    OSV_RecTest(200u);
    EXPECT_EQ(OSV_RecGet(7u), 42u);
    {
        std::lock_guard<std::mutex> g(g_sendLock);
        g_sends.clear();
    }
    char *four[] = {const_cast<char *>("4")};
    ASSERT_EQ(OSV_DbgShow(1u, four, 1u, 2u), 0);
    const std::vector<std::string> sends = Sends();
    // The whole counter table has to leave in a single send.
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_NE(sends[0].find("t[  5]=       0 t[  6]=       0 t[  7]=      42 t[  8]=       0"), std::string::npos);
    EXPECT_NE(sends[0].find("t[195]="), std::string::npos);
    EXPECT_EQ(sends[0].find("t[200]"), std::string::npos);
}

void Name(unsigned node)
{
    OsvNodeProp *p = OsGetNodePropByIdx(node);
    ASSERT_NE(p, nullptr);
    // Short names such as n10 let the expected drawings be written out in full.
    std::snprintf(p->szName, sizeof p->szName, "n%u", node);
}

// A child entry as a made link leaves it in the parent's record.
void Child(unsigned parent, unsigned child)
{
    OsvNodeProp *p = OsGetNodePropByIdx(parent);
    ASSERT_NE(p, nullptr);
    // Takes the first free entry, so children of one parent keep the order of the calls. Only the
    // parent's side is written, which is enough for a drawing that goes from parent to child.
    for (OsvLinkEntry &e : p->astChild) {
        if (e.bValid == 0u) {
            e = OsvLinkEntry{child, 0u, 1u};
            return;
        }
    }
    FAIL() << "no free child entry";
}

TEST_F(OsvDebugCmdTest, LinkTableDrawsTheGraphDepthFirstInAlternatingColours)
{
    for (unsigned n : {10u, 20u, 30u, 40u}) {
        Name(n);
    }
    Child(10u, 20u);
    Child(10u, 30u);
    Child(20u, 40u);
    char out[1024];
    ASSERT_EQ(OSV_MakeLinkTable(10u, out, sizeof out), 1);
    // Each level is indented by eight more blanks and the colour alternates with depth: green for
    // 10, magenta for 20 and 30, green again for 40. Node 40 comes before 30 because a branch is
    // finished before the next one starts.
    const std::string want = "\r\n 10 (\033[1;32mn10\033[0m)\r\n"
                             "        |--> 20 (\033[1;35mn20\033[0m)\r\n"
                             "                |--> 40 (\033[1;32mn40\033[0m)\r\n"
                             "        |--> 30 (\033[1;35mn30\033[0m)\r\n";
    EXPECT_EQ(std::string(out), want);
    // Too small a destination gets the refusal text instead.
    char small[64];
    // The result is 1 here as well: the refusal is in the text and not in the return value.
    ASSERT_EQ(OSV_MakeLinkTable(10u, small, sizeof small), 1);
    EXPECT_STREQ(small, "Over lenght.\r\n");
    // One drawing at a time.
    ASSERT_EQ(OSV_InitStack(), 1);
    EXPECT_EQ(OSV_MakeLinkTable(10u, out, sizeof out), 0);
    EXPECT_EQ(video_master_test::Lines().Count("OSV InitStack: Stack using error."), 1u);
    // Gives the stack back. The two refusals that follow are then due to the node number and the
    // missing destination.
    OSV_DelStack();
    EXPECT_EQ(OSV_MakeLinkTable(967u, out, sizeof out), 0);
    EXPECT_EQ(OSV_MakeLinkTable(10u, nullptr, 0u), 0);
}

TEST_F(OsvDebugCmdTest, LinkTableLinesBeyondTheDepthLimitHaveNoHead)
{
    char head[200];
    ASSERT_EQ(OSV_MakeLineHead(head, sizeof head, 2u), 0);
    EXPECT_EQ(std::string(head), std::string(16, ' ') + "|-->");
    // Depth 15 is the last with a head. At 16 the call fails and leaves an empty string, so the
    // caller can still print the line.
    EXPECT_EQ(OSV_MakeLineHead(head, sizeof head, 16u), 1);
    EXPECT_STREQ(head, "");
    // A chain of 18 links below node 100.
    for (unsigned n = 100u; n < 118u; ++n) {
        Child(n, n + 1u);
    }
    std::vector<char> out(8192);
    ASSERT_EQ(OSV_MakeLinkTable(100u, out.data(), static_cast<uint32_t>(out.size())), 1);
    const std::string text(out.data());
    EXPECT_NE(text.find(std::string(15 * 8, ' ') + "|-->115 "), std::string::npos);
    EXPECT_NE(text.find("\r\n116 ("), std::string::npos);
    EXPECT_NE(text.find("\r\n118 ("), std::string::npos);
    // Once from the direct call above, once from the drawing.
    EXPECT_EQ(video_master_test::Lines().Count("depth[16] is to max!"), 2u);
    EXPECT_EQ(video_master_test::Lines().Count("depth[18] is to max!"), 1u);
}

TEST_F(OsvDebugCmdTest, ShowOneDrawsTheLinksOfOpenInputs)
{
    unsigned vi = 0u;
    ASSERT_EQ(OsvGetNodeIdxByVi(3u, &vi), 0);
    OsvNodeProp *prop = OsGetNodePropByIdx(vi);
    ASSERT_NE(prop, nullptr);
    // Only open inputs are used as roots. Node 900 is never opened here and is still drawn, since
    // a child needs only its link entry.
    prop->bOpen = 1u;
    Name(vi);
    Name(900u);
    Child(vi, 900u);
    char *one[] = {const_cast<char *>("1")};
    ASSERT_EQ(OSV_DbgShow(1u, one, 1u, 2u), 0);
    char root[64];
    // The number is padded to three places, which is why 900 follows its arrow directly while 20
    // has a blank between.
    std::snprintf(root, sizeof root, "\r\n%3u (\033[1;32mn%u\033[0m)\r\n", vi, vi);
    EXPECT_EQ(All(), "\n--------------------------------- Show Link begin --------------------------------------\n" +
                         std::string(root) + "        |-->900 (\033[1;35mn900\033[0m)\r\n");
}

}  // namespace

namespace {

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0u;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // Text after the last newline is kept as a line of its own, and a final newline adds no
        // empty one: "a\n\nb" gives "a", "" and "b".
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1u;
    }
    return lines;
}

bool HasLineStarting(const std::vector<std::string> &lines, const std::string &head)
{
    for (const std::string &l : lines) {
        if (l.rfind(head, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The parameter tables: the ports' records as the configuration keeps them, every port but the
// skipped ones, sub-pictures per output, and the overlay, move and mouse records in the new set.
TEST_F(OsvDebugCmdTest, ShowParameterTablesPrintTheKeptRecords)
{
    PortConfig &cfg = PortConfig::Instance();
    {
        // Released at the end of the block, before the commands run, because they take the same
        // lock to copy the records.
        std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
        tagOS_S_VI_PARAM *vi = cfg.GetViNewParamByPort(3u);
        vi->bEnable = 1u;
        vi->ulImgNo = 12u;
        vi->stFormat.stPixel.ulWidth = 1920u;
        vi->stFormat.stPixel.ulHeight = 1080u;
        vi->stFormat.stPixel.ulFrameRate = 60u;
        (void)std::snprintf(vi->szDeviceName, sizeof vi->szDeviceName, "%s", "deskcam");
        tagOS_S_VO_PARAM *vo = cfg.GetVoNewParamByPort(2u);
        vo->ulWidth = 1280u;
        vo->ulHeight = 720u;
        vo->ulSubPicNum = 2u;
        // The first picture names input 3 and should show its device name. The second names port
        // 500, which has no record, so its name column shows dashes.
        vo->astSubImg[0].ulViPort = 3u;
        vo->astSubImg[0].stSrcRect = OS_S_RECT{0u, 0u, 1920u, 1080u};
        vo->astSubImg[0].bFreeze = 1u;
        vo->astSubImg[1].ulViPort = 500u;
        // The only value written to the old set. The name "deskcam" exists in the new set alone,
        // so items 5 and 7 must not show it.
        cfg.GetViOldParamByPort(4u)->ulImgNo = 77u;
    }
    VlinkAddOverlayCfgCnt();
    const uint32_t count = OSV_GetOverlayCfgCnt();
    struct Case {
        const char *item;
        std::vector<std::string> heads;
        std::vector<std::string> absent;
    };
    // Items 5 and 7 print the old set, 6 and 8 the new one. Heads must start some line; absent
    // texts must not.
    const Case cases[] = {
        {"5",
         {" Vi Node ImgNo Enable Type Width Height I fps Pixel Mirror Flip Mode Format mipiLane Cpu Name",
          "  4 ", " Vo Node ImgNo Enable Type Width Height fps Pixel Mode Full UpEnc Magic Stack Gallery KSop Cpu Plug "
                  "Name",
          "  8 "},
         {"Show Overlay Param", "deskcam"}},
        {"6",
         {"  3 ", "Idx Vi Enable RfData RfPara Width Height RectL RectT RectR RectB OverlayCfgCnt    configTime",
          "Idx MovType MovSpeed", "srcAddr[2]: ", "Idx Show VoChn VpssW VpssH  VoW  VoH", "  3    0     0"},
         {}},
        {"7", {" Vi         Name Img SrcL SrcT SrcR SrcB Full DstL DstT DstR DstB Jit  Layer Vo Id    W    H fps Stack "
               "Img KSop Plug Name"},
         {"  3      deskcam"}},
        {"8", {"  3      deskcam   0    0    0 1920 1080", "500         ----"}, {}},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        char *argv[] = {const_cast<char *>(c.item)};
        ASSERT_EQ(OSV_DbgShow(1u, argv, 1u, 2u), 0) << c.item;
        for (const std::string &piece : Sends()) {
            // No piece may be larger than the output buffer, however long the table is.
            EXPECT_LE(piece.size(), 3700u) << c.item;
        }
        const std::string all = All();
        const std::vector<std::string> lines = SplitLines(all);
        for (const std::string &h : c.heads) {
            EXPECT_TRUE(HasLineStarting(lines, h)) << c.item << ": " << h;
        }
        for (const std::string &h : c.absent) {
            // The device name stands in the middle of a row, so it is searched for in the whole
            // text; other absent texts count only at the start of a line.
            EXPECT_FALSE(HasLineStarting(lines, h) || (h == "deskcam" && all.find(h) != std::string::npos))
                << c.item << ": " << h;
        }
        if (std::string(c.item) == "5" || std::string(c.item) == "6") {
            // Input 16 and output 7 are skipped: the one row of each number is the other table's.
            size_t rows16 = 0u;
            size_t rows7 = 0u;
            for (const std::string &l : lines) {
                rows16 += l.rfind(" 16 ", 0) == 0 ? 1u : 0u;
                rows7 += l.rfind("  7 ", 0) == 0 ? 1u : 0u;
            }
            EXPECT_EQ(rows16, 1u) << c.item;
            EXPECT_EQ(rows7, 1u) << c.item;
        }
        if (std::string(c.item) == "6") {
            // Slot 0 always, with the count of configurations handled.
            EXPECT_NE(all.find(std::to_string(count) + " "), std::string::npos);
            EXPECT_NE(all.find("deskcam"), std::string::npos);
        }
        if (std::string(c.item) == "8") {
            // The new set carries the freeze column.
            EXPECT_TRUE(HasLineStarting(lines, " Vi         Name Img SrcL SrcT SrcR SrcB Full DstL DstT DstR DstB Jit  "
                                               "Layer Vo Id    W    H fps Stack Img KSop Plug Name Frz"));
            // The freeze flag is the last column, so the 1 set on the first picture stands right
            // before a newline.
            EXPECT_NE(all.find("   1\n"), std::string::npos);
        }
    }
    // An item with more than its number sends the help.
    {
        std::lock_guard<std::mutex> g(g_sendLock);
        g_sends.clear();
    }
    char *two[] = {const_cast<char *>("6"), const_cast<char *>("1")};
    ASSERT_EQ(OSV_DbgShow(2u, two, 1u, 2u), 0);
    EXPECT_EQ(All().rfind("example:\nshow 1|2 ..", 0), 0u);
}

// The tables are copied under the configuration lock while another thread rewrites the records
// under it as a pass does: the reader sees whole records.
TEST_F(OsvDebugCmdTest, ShowCopiesTheRecordsUnderTheConfigurationLock)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> writes{0u};
    std::thread writer([&] {
        PortConfig &cfg = PortConfig::Instance();
        for (uint32_t round = 1u; !stop.load(); ++round) {
            std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
            for (uint32_t p = 0u; p < OS_VI_PORT_NUM; ++p) {
                tagOS_S_VI_PARAM *vi = cfg.GetViNewParamByPort(p);
                // Both words get the same round number under one lock. A copy taken without the
                // lock could catch a port between the two writes and show two different numbers.
                vi->ulImgNo = round;
                vi->bEnable = round;
            }
            writes.fetch_add(1u);
        }
    });
    char *six[] = {const_cast<char *>("6")};
    // Each copy is taken after the writer has rewritten the records again: a loaded machine may
    // start the writer late or run the shows before it, and a copy with no rewrite beside it
    // proves nothing.
    struct StopWriter {
        std::atomic<bool> &stop;
        std::thread &writer;
        ~StopWriter()
        {
            stop.store(true);
            writer.join();
        }
    } stopWriter{stop, writer};
    for (int i = 0; i < 20; ++i) {
        const uint32_t before = writes.load();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return writes.load() > before; }, 30000)) << "the writer stalled";
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_sends.clear();
        }
        ASSERT_EQ(OSV_DbgShow(1u, six, 1u, 2u), 0);
        // Within one copy every input carries the same round in both words.
        for (const std::string &l : SplitLines(All())) {
            unsigned port = 0u;
            int node = 0;
            unsigned img = 0u;
            unsigned en = 0u;
            // Picks the input rows out of the mixed output: four leading numbers, a valid port, a
            // long line and an image number that is not 0. Headings and the short rows of other
            // tables drop out.
            if (std::sscanf(l.c_str(), "%u %d %u %u", &port, &node, &img, &en) == 4 && port < OS_VI_PORT_NUM &&
                l.size() > 60u && img != 0u) {
                EXPECT_EQ(img, en) << l;
            }
        }
    }
}

}  // namespace

namespace {

// Item 2: the node records of the ports and the open nodes, the row counter in the first column;
// item 9: the output-channel nodes of the fixed ranges always, the others only when open.
TEST_F(OsvDebugCmdTest, ShowNodeTablesOfPortsOpenNodesAndSurfaces)
{
    unsigned vi = 0u;
    ASSERT_EQ(OsvGetNodeIdxByVi(3u, &vi), 0);
    OsvNodeProp *prop = OsGetNodePropByIdx(vi);
    ASSERT_NE(prop, nullptr);
    prop->bOpen = 1u;
    prop->stCurProp.ulWidth = 1920u;
    (void)std::snprintf(prop->szName, sizeof prop->szName, "%s", "camin");
    OsvNodeProp *far = OsGetNodePropByIdx(950u);
    far->bOpen = 1u;
    // Node 950 refers to input 3, so its row in the surface table must show that input's name,
    // "camin".
    far->stCurProp.ulViPort = 3u;
    (void)std::snprintf(far->szName, sizeof far->szName, "%s", "chan950");
    // Lies beyond the fixed ranges and is closed, so it must not get a row, while 950 gets one
    // because it is open.
    OsGetNodePropByIdx(945u)->bOpen = 0u;
    OsvNodeProp *fixed = OsGetNodePropByIdx(840u);
    // No input has this number. Node 840 is in a fixed range and is listed anyway, with dashes for
    // the name.
    fixed->stCurProp.ulViPort = 999u;

    char *two[] = {const_cast<char *>("2")};
    ASSERT_EQ(OSV_DbgShow(1u, two, 1u, 2u), 0);
    std::string all = All();
    std::vector<std::string> lines = SplitLines(all);
    EXPECT_TRUE(HasLineStarting(lines, " Vi Node ImgNo CamId  fmt bOpen Pixel Mode Width Height I fps Sfps RectL RectT "
                                       "RectR RectB Name"));
    EXPECT_TRUE(HasLineStarting(lines, " Vo Node ImgNo Layerstack fmt bOpen Pixel Mode Width Height fps RectL RectT "
                                       "RectR RectB Name"));
    EXPECT_NE(all.find("\n------------------------------------- Show Opened Node "
                       "--------------------------------------------------\n"),
              std::string::npos);
    char row[64];
    (void)std::snprintf(row, sizeof row, "%3u %4u ", 3u, vi);
    EXPECT_TRUE(HasLineStarting(lines, row)) << row;
    // Open nodes numbered in order: this input's node first, then 950.
    (void)std::snprintf(row, sizeof row, " 0 %6u ", vi);
    EXPECT_TRUE(HasLineStarting(lines, row)) << row;
    (void)std::snprintf(row, sizeof row, " 1 %6u ", 950u);
    EXPECT_TRUE(HasLineStarting(lines, row)) << row;

    {
        std::lock_guard<std::mutex> g(g_sendLock);
        g_sends.clear();
    }
    char *nine[] = {const_cast<char *>("9")};
    ASSERT_EQ(OSV_DbgShow(1u, nine, 1u, 2u), 0);
    all = All();
    lines = SplitLines(all);
    size_t rows = 0u;
    bool sawFar = false;
    bool sawFixedDash = false;
    for (const std::string &l : lines) {
        unsigned idx = 0u;
        unsigned node = 0u;
        // Headings fail to parse as two numbers, and the lower bound leaves only rows of channel
        // nodes.
        if (std::sscanf(l.c_str(), "%u %u", &idx, &node) == 2 && node >= 837u) {
            // The counter runs on across the ranges without gaps or restarts, so it must equal the
            // number of rows seen so far.
            EXPECT_EQ(idx, rows) << l;
            ++rows;
            EXPECT_NE(node, 945u);
            sawFar = sawFar || (node == 950u && l.find("camin") != std::string::npos);
            sawFixedDash = sawFixedDash || (node == 840u && l.find(" ---- ") != std::string::npos);
        }
    }
    // 40 + 40 fixed channels and the one open node beyond them.
    EXPECT_EQ(rows, 81u);
    EXPECT_TRUE(sawFar);
    EXPECT_TRUE(sawFixedDash);
    EXPECT_TRUE(HasLineStarting(lines, "Idx Node DstL DstT DstR DstB Width Height Vi       ViName SrcImg Vo Idx SfLayer "
                                       "Open Link Name"));
}

}  // namespace
