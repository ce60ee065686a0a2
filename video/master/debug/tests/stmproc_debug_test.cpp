// The stream-processing settings commands of the "jbxv" group against the recording debug-shell
// client: every sptask sub-command, the discard and aux-stream switches and the FEC matrix
// overrides through the group's word table, each with its reply (or none), its log pair and the
// setting as the stream processing reads it; the accumulator's hand-over of text held for
// another output.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "debug_test_support.h"
#include "jbxv_debug_internal.h"
#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_debug_internal.h"
#include "sec6_trace.h"
#include "video_bus_fixture.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"
#include "vyra_video_videc.h"

namespace stmproc_debug_test {
namespace {

using jbxv_debug_test::Shell;

// Guards g_log: LogTap appends under it and TakeLog empties under it, so a line logged from
// another task while a test collects the list is neither torn nor lost.
std::mutex g_logLock;
std::vector<std::pair<uint32_t, std::string>> g_log;
void LogTap(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.emplace_back(level, text);
}
// Swaps the list out rather than copying it, so each call returns just the lines logged since the
// previous call. Tests also call it and drop the result, to discard earlier lines before the step
// they check.
std::vector<std::pair<uint32_t, std::string>> TakeLog()
{
    std::lock_guard<std::mutex> g(g_logLock);
    std::vector<std::pair<uint32_t, std::string>> out;
    out.swap(g_log);
    return out;
}

// A typed command through the group's word table, on outputs 7 and 8.
int Typed(std::vector<std::string> words)
{
    // The pointers lead into this function's own copy of the words, which stays alive and
    // unresized until the dispatch returns. The characters are therefore writable by a handler
    // without touching the caller's strings.
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    // A null pointer ends the array as it does for main's argv, but it is not part of the count
    // passed on: "sptask sptrace 2" gives a count of 3 and four array entries.
    argv.push_back(nullptr);
    return JbxvDbgDispatch(static_cast<uint32_t>(words.size()), argv.data(), 7u, 8u);
}

// Cuts at every single space, so two spaces in a row would yield an empty word between them, while
// a trailing space adds nothing and an empty line gives no words. The table's command lines are
// written with single spaces for that reason.
std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t next = line.find(' ', pos);
        out.push_back(line.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1u;
    }
    return out;
}

// Reads one of the debug flags the "sec" sub-command sets; the tests use indexes 0 to 3.
uint32_t Flag(uint32_t i)
{
    return __atomic_load_n(&JBXV_GetDbgFlage()[i], __ATOMIC_RELAXED);
}

// On the program's bus: the channel reports the bit-rate command asks for reach the VCTL test
// task, which gives their buffers back.
class StmProcDebugTest : public video_master_test::VideoBusTest {
protected:
    // Runs once for the whole suite, so the channel tables are shared by its cases and whatever a
    // case writes into a channel stays there until something clears it.
    static void SetUpTestSuite()
    {
        VideoBusTest::SetUpTestSuite();
        // The channel tables at their idle values and their locks, as the stream processing's start leaves them.
        (void)JBXVStmProcInit();
    }
    void SetUp() override
    {
        VideoBusTest::SetUp();
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        VyraVideoLogInitSshFuns();
        // Stands in for main control as the receiver. A message is taken to carry a buffer when
        // both parameters are non-zero, the first being its address and the second its length;
        // giving it back here keeps the accepted bit-rate commands from using up the message
        // buffers.
        video_master_test::SetVctlAction([](const JBXV_S_MESSAGE &m) {
            if (m.ulParam1 != 0u && m.ulParam2 != 0u) {
                (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.ulParam1), m.ulParam2, JBXV_BUFFER_QMSG,
                                                 __func__, __LINE__);
            }
        });
        VideoMasterSeamSetLogTap(LogTap);
        // Text still held from an earlier case would otherwise be sent when this case first
        // prints, and would show up among its replies.
        JbxvSpDbgSeamResetAccumulator();
        // The position in this list is the contract with TearDown: 0 is the trace level, 1 to 4
        // the four flags, 5 the discard switch, 6 the aux-stream switch and 7 to 9 the matrix
        // values. A new setting belongs at the end, with a matching restore.
        saved_ = {JBXV_GetSpTraceLevel(), Flag(0), Flag(1), Flag(2), Flag(3), g_ulJbxvDisOneStream,
                  g_bAuxStmFrTabMode, g_sec36DataNum, g_sec36CheckNum, g_sec36RntRate};
        (void)TakeLog();
        // Comes last so that anything sent while the fixture was being prepared is not counted as
        // a reply.
        Shell().Reset();
    }
    void TearDown() override
    {
        // The commands under test change process-wide settings, so every saved value is written
        // straight back to its variable, in the order SetUp stored them.
        g_udwSpTraceLevel = saved_[0];
        for (uint32_t i = 0; i < 4u; ++i) {
            JBXV_GetDbgFlage()[i] = saved_[1u + i];
        }
        g_ulJbxvDisOneStream = saved_[5];
        g_bAuxStmFrTabMode = saved_[6];
        g_sec36DataNum = saved_[7];
        g_sec36CheckNum = saved_[8];
        g_sec36RntRate = saved_[9];
        // Unhooked before the base class shuts down, so its log lines do not pile up in g_log.
        VideoMasterSeamSetLogTap(nullptr);
        VideoBusTest::TearDown();
    }
    std::vector<uint32_t> saved_;
};

// Builds the reply listing all four flags, a to d being flags 0 to 3. The label indents and the
// two-character number width are part of the expected text, as replies are compared exactly.
std::string FlagLines(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    char text[512];
    std::snprintf(text, sizeof text, "      VID_STMPROC_SEC_DBG_HIGH_LOST_RATE = %2u\n"
                                     "        VID_STMPROC_SEC_DBG_OPEN_HP_MODE = %2u\n"
                                     "              VID_STMPROC_SEC_DBG_SWITCH = %2u\n"
                                     "       VID_STMPROC_PROCESS_TIME_RECORDER = %2u\n",
                  a, b, c, d);
    return text;
}

struct Row {
    const char *line;     // the words after "jbxv"
    int result;
    std::string reply;    // joined replies; empty: none
    uint32_t logLevel;    // 3 success, 1 failure, 0 no log
    std::string logText;
    // Checked after the command when set; a row with nullptr here tests the result, reply and log
    // alone.
    std::function<bool()> state;
};

// Runs the rows strictly in order against shared settings, so many expectations rest on the row
// before. For example, "sptrace 3x" must leave the level at 0 because "sptrace 0" has just set it,
// and "sec 3 1" still lists flag 2 as on from the preceding "sec 4 1". Moving or removing a row
// can break later ones.
TEST_F(StmProcDebugTest, SettingsCommandsTable)
{
    const std::string fail = "Command executed failed: jbxv ";
    const std::string ok = "Command executed successfully: jbxv ";
    // Kept for the first row, where a refused level must leave the starting value alone whatever
    // that was.
    const uint32_t before = JBXV_GetSpTraceLevel();
    const Row rows[] = {
        {"sptask sptrace 2", 1, "", 1u, fail + "sptask sptrace.", [before] { return JBXV_GetSpTraceLevel() == before; }},
        {"sptask SpTrace 3", 0, "open error trace.\r\nopen warning trace.\r\n", 3u, ok + "sptask sptrace 3.",
         [] { return JBXV_GetSpTraceLevel() == 3u; }},
        {"sptask sptrace 15", 0,
         "open error trace.\r\nopen warning trace.\r\nopen info trace.\r\nopen special trace.\r\nopen all trace.\r\n", 3u,
         ok + "sptask sptrace 15.", [] { return JBXV_GetSpTraceLevel() == 15u; }},
        {"sptask sptrace 0", 0, "close stmproc trace 0\r\n", 3u, ok + "sptask sptrace 0.",
         [] { return JBXV_GetSpTraceLevel() == 0u; }},
        {"sptask sptrace 3x", 1, "", 1u, fail + "sptask sptrace.", [] { return JBXV_GetSpTraceLevel() == 0u; }},
        {"sptask sptrace", 1, "", 1u, fail + "sptask sptrace.", nullptr},
        {"sptask sptrace 3 4", 1, "", 1u, fail + "sptask sptrace.", [] { return JBXV_GetSpTraceLevel() == 0u; }},
        {"sptask sptrace -1", 1, "", 1u, fail + "sptask sptrace.", nullptr},
        {"sptask rtpelevel 4", 1, "", 1u, fail + "sptask rtpelevel", nullptr},
        {"sptask rtpelevel 3", 0, "set rtp pack level succ\r\n", 3u, ok + "sptask rtpelevel 3", nullptr},
        {"sptask RTPDLEVEL 2", 0, "set rtp unpack level succ\r\n", 3u, ok + "sptask rtpdlevel 2", nullptr},
        {"sptask bitrate 0 101", 1, "", 1u, fail + "sptask bitrate", nullptr},
        {"sptask bitrate 12 50", 1, "", 1u, fail + "sptask bitrate", nullptr},
        {"sptask bitrate 0", 1, "", 1u, fail + "sptask bitrate", nullptr},
        {"sptask bitrate 0 0", 0, "set bitrate chnNo[0] succ.\r\n", 3u, ok + "sptask bitrate 0, 0",
         [] { return JBXVStmProcGetOneSendChnMgntByIdx(0u)->EncRealBitRate == 0u; }},
        {"sptask bitrate 1 50", 0, "set bitrate chnNo[1] succ.\r\n", 3u, ok + "sptask bitrate 1, 50",
         [] { return JBXVStmProcGetOneSendChnMgntByIdx(1u)->EncRealBitRate == 2000u; }},
        // 100 000 000 x 99 does not fit 32 bits.
        {"sptask bitrate 2 99", 0, "set bitrate chnNo[2] succ.\r\n", 3u, ok + "sptask bitrate 2, 99",
         [] { return JBXVStmProcGetOneSendChnMgntByIdx(2u)->EncRealBitRate == 99000000u; }},
        {"sptask sec 4 1", 0, FlagLines(0u, 0u, 1u, 0u), 3u, ok + "sptask sec 4",
         [] { return Flag(0) == 0u && Flag(1) == 0u && Flag(2) == 1u && Flag(3) == 0u; }},
        {"sptask sec 3 1", 0, FlagLines(0u, 0u, 1u, 1u), 3u, ok + "sptask sec 3 1", [] { return Flag(3) == 1u; }},
        {"sptask sec 2 2", 1, "", 1u, fail + "sptask sec", [] { return Flag(2) == 1u; }},
        {"sptask sec 4x", 1, "", 1u, fail + "sptask sec", nullptr},
        {"sptask sec 1", 1, "", 1u, fail + "sptask sec", nullptr},
        {"sptask sec 4", 0, FlagLines(0u, 0u, 1u, 1u), 3u, ok + "sptask sec 4", nullptr},
        {"sptask sec3 4 extra", 0, "open debug trace.\r\n", 3u, ok + "sptask sec3 4", [] { return EcGetSecTracLevel() == 4u; }},
        {"sptask sec3 0", 0, "close sec3 trace 0\r\n", 3u, ok + "sptask sec3 0", [] { return EcGetSecTracLevel() == 0u; }},
        {"sptask sec3 5", 1, "", 1u, fail + "sptask sec3", nullptr},
        {"sptask sec6 4 extra", 1, "", 1u, fail + "sptask sec6", nullptr},
        {"sptask sec6 2", 0, "open warning trace.\r\n", 3u, ok + "sptask sec6 2",
         [] { return sec6::SEC6_GetDebugLevel() == 2; }},
        {"sptask sec6 0", 0, "close stmproc trace 0\r\n", 3u, ok + "sptask sec6 0",
         [] { return sec6::SEC6_GetDebugLevel() == 0; }},
        {"sptask nothing", 1, "", 1u, fail + "sptask", nullptr},
        {"sptask dbg_butt", 1, "", 1u, fail + "sptask", nullptr},
        {"sptask", 1, "", 1u, fail + "sptask", nullptr},
        {"setSecMatrix 10 20 30", 0,
         "Set sec6 data number g_sec36DataNum = 10 g_sec36CheckNum = 20 g_sec36RntRate = 30\r\n", 3u,
         ok + "setSecMatrix 10 20 30", [] { return g_sec36DataNum == 10u && g_sec36CheckNum == 20u && g_sec36RntRate == 30u; }},
        {"setSecMatrix 10 101 5", 1, "", 1u, fail + "setSecMatrix",
         [] { return g_sec36DataNum == 10u && g_sec36CheckNum == 20u && g_sec36RntRate == 30u; }},
        {"setSecMatrix 10 4", 1, "", 1u, fail + "setSecMatrix", nullptr},
        {"setSecMatrix 0 0 0", 0,
         "Set sec6 data number g_sec36DataNum =  0 g_sec36CheckNum =  0 g_sec36RntRate =  0\r\n", 3u,
         ok + "setSecMatrix  0  0  0", [] { return g_sec36DataNum == 0u && g_sec36CheckNum == 0u && g_sec36RntRate == 0u; }},
        {"setdiscardflag 2", 1, "", 1u, fail + "setdiscardflag", nullptr},
        {"setdiscardflag -1", 1, "", 1u, fail + "setdiscardflag", nullptr},
        {"setdiscardflag 1", 0,
         "Set Discard Incomplete Streamg Flag ulJbxvDisOneStream =  1(0-close;1-open) \r\n", 3u,
         ok + "setdiscardflag  1", [] { return __atomic_load_n(&g_ulJbxvDisOneStream, __ATOMIC_RELAXED) == 1u; }},
        {"getdiscardflag", 0,
         "Get Discard Incomplete Streamg Flag ulJbxvDisOneStream =  1(0-close;1-open) \r\n", 0u, "", nullptr},
        {"getdiscardflag 1", 1, "", 0u, "", nullptr},
        {"setAuxFRflag 1", 0, "Set Aux Strem FRTable Flag g_bAuxStmFrTabMode =  1(0-highFr;1-defaultFr) \r\n", 3u,
         ok + "setAuxFRflag  1", [] { return g_bAuxStmFrTabMode == 1u; }},
        {"setAuxFRflag", 1, "", 1u, fail + "setAuxFRflag", nullptr},
        {"getAuxFRflag", 0, "Get Aux Strem FRTable Flag g_bAuxStmFrTabMode =  1(0-highFr;1-defaultFr) \r\n", 0u, "",
         nullptr},
        {"getAuxFRflag x", 1, "", 0u, "", nullptr},
    };
    // Gives each accepted bit-rate row a visible effect. Channel 0 starts at 77 so that a result
    // of 0 proves a write; channel 1 takes 50 percent of 4000, giving 2000; channel 2 takes 99
    // percent of 100000000, giving 99000000.
    JBXVStmProcGetOneSendChnMgntByIdx(0u)->EncRealBitRate = 77u;
    JBXVStmProcGetOneSendChnMgntByIdx(1u)->stEncConfig.udwEncBitRate = 4000u;
    JBXVStmProcGetOneSendChnMgntByIdx(2u)->stEncConfig.udwEncBitRate = 100000000u;
    size_t bitrates = 0u;
    for (const Row &r : rows) {
        // Counts the bit-rate rows that are accepted, three in this table, so the message checks
        // after the loop follow the table when rows are added.
        bitrates += std::string(r.line).rfind("sptask bitrate", 0) == 0 && r.result == 0 ? 1u : 0u;
        SCOPED_TRACE(r.line);
        Shell().Reset();
        (void)TakeLog();
        EXPECT_EQ(Typed(Split(r.line)), r.result);
        const std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
        std::string joined;
        for (const std::string &s : sent) {
            joined += s;
        }
        EXPECT_EQ(joined, r.reply);
        // Compares the count over all outputs with the count for outputs 7 and 8, which catches a
        // reply that went elsewhere even if the expected text also arrived.
        EXPECT_EQ(Shell().Sends().size(), sent.size()) << "a reply to another output";
        // The operation log pair: the general and the module record of one text.
        std::vector<std::pair<uint32_t, std::string>> ops;
        // Handlers may log other lines as well; only those starting with "Command executed" belong
        // to the operation log, so the rest are ignored.
        for (auto &l : TakeLog()) {
            if (l.second.rfind("Command executed", 0) == 0) {
                ops.push_back(l);
            }
        }
        if (r.logLevel == 0u) {
            EXPECT_TRUE(ops.empty());
        } else {
            ASSERT_EQ(ops.size(), 2u);
            for (const auto &o : ops) {
                EXPECT_EQ(o.first, r.logLevel);
                EXPECT_EQ(o.second, r.logText);
            }
        }
        // An empty std::function converts to false, which is how rows without a state check are
        // skipped.
        if (r.state) {
            EXPECT_TRUE(r.state());
        }
    }
    // Each accepted bit rate was reported to main control (whose task gave the buffer back).
    size_t reports = 0u;
    // Messages are told apart by their id, so an unrelated one in the inbox does not count as a
    // report.
    for (const video_master_test::Received &m : video_master_test::VctlInbox().WaitCount(bitrates)) {
        reports += m.parsed.usMsgID == VID_SUB_UPDATE_ENC_PARAMS ? 1u : 0u;
    }
    EXPECT_EQ(reports, bitrates);
    // And the encoder's new parameters to the codec task, whose buffers the test gives back.
    size_t params = 0u;
    for (const video_master_test::Received &m : video_master_test::VcodecInbox().WaitCount(bitrates)) {
        // The address is tested as well as the id, since only a message that really carries a
        // buffer may have one returned.
        if (m.parsed.usMsgID == MSG_STMPROC_M3_SET_SEC_ENC_PARAMS && m.parsed.ulParam1 != 0u) {
            ++params;
            (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.parsed.ulParam1), m.parsed.ulParam2,
                                             JBXV_BUFFER_QMSG, __func__, __LINE__);
        }
    }
    EXPECT_EQ(params, bitrates);
    // The fixture restores settings but not channel fields, so the rates planted above are cleared
    // here for the cases that follow.
    for (uint32_t i = 0; i < 3u; ++i) {
        JBXVStmProcGetOneSendChnMgntByIdx(i)->stEncConfig.udwEncBitRate = 0u;
        JBXVStmProcGetOneSendChnMgntByIdx(i)->EncRealBitRate = 0u;
    }
    (void)EcSetSecTracLevel(0u);
}

TEST_F(StmProcDebugTest, SubCommandWordsAndTheSec3Level)
{
    // The lookup ignores letter case, as "Sec6" shows. The end marker's own name, an unknown word
    // and a null pointer all give JBXV_SP_DBG_BUTT, so a caller has a single value to refuse; this
    // is why typing "sptask dbg_butt" fails in the table test.
    EXPECT_EQ(JBXVStmProcDbgName2Num("sptrace"), JBXV_SP_DBG_SPTRACE);
    EXPECT_EQ(JBXVStmProcDbgName2Num("Sec6"), JBXV_SP_DBG_SEC6);
    EXPECT_EQ(JBXVStmProcDbgName2Num("DBG_BUTT"), JBXV_SP_DBG_BUTT);
    EXPECT_EQ(JBXVStmProcDbgName2Num("sec7"), JBXV_SP_DBG_BUTT);
    EXPECT_EQ(JBXVStmProcDbgName2Num(nullptr), JBXV_SP_DBG_BUTT);
    bool named = false;
    // Null differs from an unknown word in that it also leaves a level 1 log line.
    for (auto &l : TakeLog()) {
        named = named || (l.first == 1u && l.second == "Name is null!");
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(JBXVSetSec3DebugLevel(3u), 0u);
    EXPECT_EQ(EcGetSecTracLevel(), 3u);
    (void)EcSetSecTracLevel(0u);
    // Setting the level by direct call returns 0 and replies to nobody; the lookups above are
    // silent towards the shell too.
    EXPECT_TRUE(Shell().Sends().empty());
    // Flags 0 to 3 have real names, so the entry at index 4 is the end marker.
    EXPECT_STREQ(g_udwDbgFlageInfo[4], "VID_STMPROC_SEC_DEBUG_FLAG_BUTT");
}

TEST_F(StmProcDebugTest, HeldTextGoesToItsOwnOutputBeforeAnotherTakesOver)
{
    // A command on output 3 left text behind it.
    JbxvStmProcDbgPrintStart(3, 4u);
    // Printing only adds to the held text here: it is far below the sending threshold, so nothing
    // goes out until the output changes or a send is asked for.
    ASSERT_EQ(JbxvStmProcDbgPrint("left for %s\n", "three"), 0);
    EXPECT_TRUE(Shell().Sends().empty());
    (void)TakeLog();
    // A refused SPTRACE on output 7 still hands it over first.
    EXPECT_EQ(Typed({"sptask", "sptrace", "2"}), 1);
    const std::vector<vyra::test::SshSent> sent = Shell().Sends();
    // The refused command has no reply of its own, so the single send must be the held text,
    // addressed to the pair 3 and 4 it was started with and not to 7 and 8.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].h1, 3u);
    EXPECT_EQ(sent[0].h2, 4u);
    EXPECT_EQ(sent[0].text, "left for three\n");
    bool robbed = false;
    for (auto &l : TakeLog()) {
        robbed = robbed || (l.first == 1u && l.second == "DbgPrint rob old[3] new[7] \n");
    }
    EXPECT_TRUE(robbed);
    // Nothing is held now: the next retarget sends nothing.
    Shell().Reset();
    // The hand-over also emptied the accumulator; text left in it would be sent a second time at
    // this change of output.
    JbxvStmProcDbgPrintStart(9, 9u);
    EXPECT_TRUE(Shell().Sends().empty());
}

TEST_F(StmProcDebugTest, AccumulatorSendsAtItsThresholdAndRefusesWhatDoesNotFit)
{
    JbxvStmProcDbgPrintStart(7, 8u);
    // With the newline added by the format, each print adds exactly 100 characters.
    const std::string line(99, 'x');
    std::string all;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(JbxvStmProcDbgPrint("%s\n", line.c_str()), 0);
        all += line + "\n";
    }
    JbxvStmProcDbgPrintSend(7, 8u);
    const std::vector<std::string> sent = Shell().SendsTo(7u, 8u);
    ASSERT_EQ(sent.size(), 2u);
    // 32 lines of 100 reach 3200, above the threshold of 3189: sent there.
    EXPECT_EQ(sent[0].size(), 3200u);
    // Joining both parts must give the input back, so no line is lost, repeated or reordered where
    // the automatic send falls.
    EXPECT_EQ(sent[0] + sent[1], all);
    // A text longer than the buffer is refused and logged; what was held stays.
    Shell().Reset();
    (void)TakeLog();
    // No new start call is needed after a send: the accumulator goes on collecting, and the next
    // send to 7 and 8 delivers this text.
    ASSERT_EQ(JbxvStmProcDbgPrint("kept\n"), 0);
    // Both refusals return 1 and must leave the five held characters untouched, which the exact
    // comparison after the send proves.
    EXPECT_EQ(JbxvStmProcDbgPrint("%s", std::string(4000, 'y').c_str()), 1);
    EXPECT_EQ(JbxvStmProcDbgPrint(nullptr), 1);
    JbxvStmProcDbgPrintSend(7, 8u);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), (std::vector<std::string>{"kept\n"}));
    bool tooLong = false;
    bool invalid = false;
    // The two refusals log different texts, one for a text that does not fit and one for a null
    // format, so each is looked for separately.
    for (auto &l : TakeLog()) {
        tooLong = tooLong || l.second == "JbxvStmProcDbgPrint vsnprintf_s err!";
        invalid = invalid || l.second == "JbxvStmProcDbgPrint input is invalid!";
    }
    EXPECT_TRUE(tooLong);
    EXPECT_TRUE(invalid);
}

}  // namespace
}  // namespace stmproc_debug_test
