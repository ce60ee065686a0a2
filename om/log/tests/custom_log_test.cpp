// Custom logs: ids, the shared ring, its save thresholds, line format and file rotation.
#include <gtest/gtest.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

// Drives custom logs from creation by name to the text in their files under logout. SetUp resets
// the service and starts the module list and the log server, so a test begins with no custom log
// and the first id is 256 again. A test creates a log, sends records with the id it got, which
// puts them into one ring shared by the custom logs, and then reads the files back. Records reach
// a file when the ring passes its fill limit, when it has no more room, or when SaveToFileById is
// called, so most tests save explicitly before they read.
class CustomLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        ASSERT_EQ(CreateLogServerInit(), 0u);
        uint8_t id = 0;
        // The name "config" appears in the expected line text and counts in the line lengths the
        // rotation tests work with, so another name would change both.
        ASSERT_EQ(RegModuleName("config", 6, &id), 0u);
    }
    // Returns the id that CreateLog wrote, or 0 if it wrote none. The check is an EXPECT because
    // an ASSERT returns without a value and so cannot stand in a function that returns one.
    static uint16_t Create(const std::string &name, uint32_t fileNum = 3, uint32_t fileSize = 524288)
    {
        CreateLogConfig e = CustomEntry(name, fileNum, fileSize);
        uint16_t id = 0;
        EXPECT_EQ(CreateLog(&e, &id), 0u) << name;
        return id;
    }
    // A failed ASSERT here leaves this helper alone; the calling test runs on and may fail again
    // further down.
    static void Out(uint16_t id, const std::string &text)
    {
        PLogInfo r = MakeRecord(id, text);
        ASSERT_EQ(OutPutLog(&r), 0u);
    }
    static std::string Folder() { return LogRoot() + "/logout"; }
};

TEST_F(CustomLogTest, IdsStartAt256AndSlaveLogGets100)
{
    EXPECT_EQ(Create("AppService.log"), 256u);
    EXPECT_EQ(Create("Other.log"), 257u);
    EXPECT_EQ(Create("AppService.log"), 256u) << "same name, same id";
    // The name slave.log has the fixed id 100 and takes nothing from the counter, so the next new
    // log gets 258, not 259.
    EXPECT_EQ(Create("slave.log"), 100u);
    EXPECT_EQ(Create("Third.log"), 258u);
    // The expected order is byte order, in which capitals come before small letters, so slave.log
    // stands last although it was made third.
    EXPECT_EQ(ListDir(Folder()), (std::vector<std::string>{"AppService.log", "Other.log", "Third.log", "slave.log"}));
    EXPECT_NE(FindLogByName("Other.log"), nullptr);
    EXPECT_EQ(FindLogByName("Nope.log"), nullptr);
    PLogInfo r = MakeRecord(100, "never");
    EXPECT_EQ(OutPutLog(&r), 1u) << "records cannot carry id 100";
}

TEST_F(CustomLogTest, UnknownIdsAreRefused)
{
    Create("AppService.log");
    // Id 300 was never given out, so both saving and writing refuse it. Id 0 belongs to no log
    // either, yet saving accepts it, and FullRingIsSavedBeforeItTakesMore uses it to write out the
    // ring.
    EXPECT_EQ(SaveToFileById(300), 1u);
    PLogInfo r = MakeRecord(300, "x");
    EXPECT_EQ(OutPutLog(&r), 1u);
    EXPECT_EQ(OutPutLog(nullptr), 1u);
    EXPECT_EQ(SaveToFileById(256), 0u);
    EXPECT_EQ(SaveToFileById(0), 0u);
}

TEST_F(CustomLogTest, RecordThatFillsEightyPercentSavesHalfOfTheRing)
{
    // The 10 MB file size keeps rotation out of the test, so the line counts of this one file show
    // exactly what was saved.
    uint16_t id = Create("AppService.log", 3, 10485760);
    // 1823 records stay just under the limit and leave the file empty. The next one crosses it and
    // moves the oldest half, r1 to r912, to the file, which leaves 1824 - 912 = 912 in the ring.
    for (int i = 1; i <= 1823; ++i) {
        Out(id, "r" + std::to_string(i));
    }
    EXPECT_EQ(ReadFile(Folder() + "/AppService.log").size(), 0u);
    Out(id, "r1824");
    auto lines = ReadLines(Folder() + "/AppService.log");
    ASSERT_EQ(lines.size(), 912u);
    EXPECT_NE(lines.front().find("[r1]"), std::string::npos);
    EXPECT_NE(lines.back().find("[r912]"), std::string::npos);
    EXPECT_EQ(PlogCustomRing()->number, 912u);
    // Saving by id empties the rest of the ring behind the first half: 912 + 912 = 1824 lines,
    // none lost and none written twice.
    ASSERT_EQ(SaveToFileById(id), 0u);
    EXPECT_EQ(ReadLines(Folder() + "/AppService.log").size(), 1824u);
}

TEST_F(CustomLogTest, SharedRingWritesEachRecordToItsOwnLog)
{
    uint16_t a = Create("First.log");
    uint16_t b = Create("Second.log");
    Out(a, "a1");
    Out(b, "b1");
    Out(a, "a2");
    ASSERT_EQ(SaveToFileById(b), 0u) << "the ring is shared: one save writes every log";
    auto first = ReadLines(Folder() + "/First.log");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[1].find("[a2]"), std::string::npos);
    ASSERT_EQ(ReadLines(Folder() + "/Second.log").size(), 1u);
    // The expected date is built in local time, as the service does it, so the comparison holds in
    // any time zone. The second must be the one MakeRecord puts into its records.
    time_t t = 1765791005;
    struct tm tmv;
    localtime_r(&t, &tmv);
    char date[32];
    strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &tmv);
    EXPECT_EQ(first[0], std::string("[") + date + ".123][info][config][4120:4388][cfgmain.c:42][a1]");
}

TEST_F(CustomLogTest, FilesRotateByShiftingNumbers)
{
    // Lines are 78 bytes (66 of frame, 11 of text, the line feed): 15 fill a 1170-byte file.
    uint16_t id = Create("app.log", 3, 1170);
    // Writes one file's worth in a single save. The tag is one character, so a text has 1 + 10 =
    // 11, and the next fill finds a file without room for another line.
    auto fill = [&](const std::string &tag) {
        for (int i = 0; i < 15; ++i) {
            Out(id, tag + std::string(10, 'x'));
        }
        ASSERT_EQ(SaveToFileById(id), 0u);
    };
    fill("A");
    EXPECT_EQ(ListDir(Folder()), std::vector<std::string>{"app.log"});
    EXPECT_EQ(ReadFile(Folder() + "/app.log").size(), 1170u);
    fill("B");
    EXPECT_EQ(ListDir(Folder()), (std::vector<std::string>{"app.log", "app_1.log"}));
    // After B the files are app.log = B and app_1.log = A. C shifts them to app_1.log = B and
    // app_2.log = A. D needs a fourth place where three are allowed, so A is dropped and B, C and
    // D remain, the newest in app.log.
    fill("C");
    fill("D");
    EXPECT_EQ(ListDir(Folder()), (std::vector<std::string>{"app.log", "app_1.log", "app_2.log"}));
    EXPECT_NE(ReadFile(Folder() + "/app_2.log").find("[Bxxxxxxxxxx]"), std::string::npos);
    EXPECT_NE(ReadFile(Folder() + "/app_1.log").find("[Cxxxxxxxxxx]"), std::string::npos);
    EXPECT_NE(ReadFile(Folder() + "/app.log").find("[Dxxxxxxxxxx]"), std::string::npos);
    for (const std::string &f : ListDir(Folder())) {
        EXPECT_EQ(ReadFile(Folder() + "/" + f).size(), 1170u) << f;
    }
}

TEST_F(CustomLogTest, NameWithoutExtensionRotatesInsteadOfBeingEmptied)
{
    // A line takes 66 bytes of frame, 6 of text and the line feed, 73 in all. Four make 292 of the
    // 300 bytes, so the second round has to start a new file.
    uint16_t id = Create("noext", 2, 300);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            Out(id, "round" + std::to_string(round));
        }
        ASSERT_EQ(SaveToFileById(id), 0u);
    }
    // Without an extension the number goes at the end of the name. The first round must survive in
    // noext_1.
    EXPECT_EQ(ListDir(Folder()), (std::vector<std::string>{"noext", "noext_1"}));
    EXPECT_NE(ReadFile(Folder() + "/noext_1").find("[round0]"), std::string::npos);
}

TEST_F(CustomLogTest, FullRingIsSavedBeforeItTakesMore)
{
    PlogConfig cfg = MakeConfig(131072, 262144, 3);
    cfg.fModuleCchFullPct = 1.0f;
    cfg.fModuleCchSavePct = 0.0f;  // the fill check itself never saves anything
    ASSERT_EQ(VQSP_LOG_Config(&cfg), 0u);
    uint16_t id = Create("Keep.log", 3, 10485760);
    // The count is above what the ring holds at once, so room has to be made by writing out
    // records on the way. A ring that overwrote its oldest entries would lose the first lines.
    for (int i = 1; i <= 2289; ++i) {
        Out(id, "k" + std::to_string(i));
    }
    ASSERT_EQ(SaveToFileById(0), 0u);
    auto lines = ReadLines(Folder() + "/Keep.log");
    ASSERT_EQ(lines.size(), 2289u) << "nothing cached was lost";
    // Samples the lines at 0, 571, 1142, 1713 and 2284, which must hold k1, k572, k1143, k1714 and
    // k2285. Together with the count this shows that the order was kept too.
    for (int i = 0; i < 2289; i += 571) {
        EXPECT_NE(lines[i].find("[k" + std::to_string(i + 1) + "]"), std::string::npos) << i;
    }
}

TEST_F(CustomLogTest, OverlongLineIsCutToFit)
{
    uint8_t mod = 0;
    const std::string longName(31, 'N');
    ASSERT_EQ(RegModuleName(longName.c_str(), 31, &mod), 0u);
    uint16_t id = Create("Long.log");
    // The longest value in each field gives 131 bytes before the text, 401 for the bracketed text
    // and a line feed, 533 in all. The line is cut to 511 bytes and still closes with a bracket
    // and a line feed.
    PLogInfo r = MakeRecord(id, std::string(399, 'q'), mod);
    r.pid = 4294967295u;
    r.tid = 4294967295u;
    r.line = 4294967295u;
    memset(r.fileName, 'f', 31);
    ASSERT_EQ(OutPutLog(&r), 0u);
    ASSERT_EQ(SaveToFileById(id), 0u);
    std::string data = ReadFile(Folder() + "/Long.log");
    ASSERT_EQ(data.size(), 511u);
    EXPECT_EQ(data.substr(data.size() - 3), "q]\n");
}

TEST_F(CustomLogTest, CutCopyIsLoggedWithTheFileNameAndText)
{
    uint16_t id = Create("Cut.log");
    PLogInfo r = MakeRecord(id, "");
    memset(r.text, 'c', sizeof(r.text));  // no terminator: the copy keeps 399 characters
    // The cut is reported in the service's own print but does not fail the call. The line has 66 +
    // 399 + 1 = 466 bytes, below the 511 limit, so the text loses nothing more on its way to the
    // file.
    ASSERT_EQ(OutPutLog(&r), 0u);
    EXPECT_TRUE(HasLine("OutPutLog strncpy_s err, secRet = -1, [cfgmain.c:" + std::string(399, 'c') + "]"));
    ASSERT_EQ(SaveToFileById(id), 0u);
    EXPECT_NE(ReadFile(Folder() + "/Cut.log").find("[" + std::string(399, 'c') + "]\n"), std::string::npos);
}

TEST_F(CustomLogTest, EmptyAndPathLikeNamesAreRefused)
{
    // A separator of either kind is refused, and so are two dots in a row anywhere, even inside
    // x..y.log where they name no parent folder.
    const char *names[] = {"", "../up.log", "a/b.log", "a\\b.log", "..", "x..y.log"};
    for (const char *name : names) {
        CreateLogConfig e = CustomEntry(name);
        // The start value 7 shows that a refused call leaves the caller's id alone.
        uint16_t id = 7;
        EXPECT_EQ(CreateLog(&e, &id), PLOG_ERR_PARA) << "[" << name << "]";
        EXPECT_EQ(id, 7u) << "[" << name << "]";
    }
    EXPECT_TRUE(HasLine("log name err:[../up.log]"));
    EXPECT_EQ(ListDir(Folder()), std::vector<std::string>{});
    EXPECT_TRUE(ListDir(AppDir()).empty()) << "nothing is made for a refused name";
    EXPECT_EQ(Create("Fine.log"), 256u) << "refused names took no id";
}

}  // namespace
