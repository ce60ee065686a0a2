// The log store: caches, save thresholds, line format, rotation, limits and ageing.
#include <gtest/gtest.h>

#include <unistd.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

// Drives the store by direct calls on one thread, without bus or timers. RecordLog puts records
// into a ring per type, and a flush or a ring that fills up turns them into lines in the files of
// the type's folder, where the tests read them back. The fixture fixes the clock at kNow, so file
// names can be predicted, with FileStamp giving their date and time part in local time. Most tests
// also compare the counters in g_plogMemBuff with what is on disk. The store has to be configured
// before anything is recorded, and it saves by itself only after LogBaseInit.
std::string FileStamp(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[64];
    strftime(buf, sizeof(buf), "%Y%m%d%H%M%S", &tmv);
    return buf;
}

// SetUp registers "config" as the first module and insists on id 1, because Record uses 1 by
// default and the expected lines carry that name.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        ASSERT_EQ(CreateLogServerInit(), 0u);
        uint8_t id = 0;
        ASSERT_EQ(RegModuleName("config", 6, &id), 0u);
        ASSERT_EQ(id, 1u);
        SetClock(kNow);
    }
    // With start set to false the store is configured but not started, so records pile up in the
    // ring until a flush. A test can then fill the ring past the point at which it would save.
    void Configure(uint32_t cacheSize, uint32_t fileSize, uint32_t fileNum, bool start = true)
    {
        cfg_ = MakeConfig(cacheSize, fileSize, fileNum);
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        if (start) {
            ASSERT_EQ(LogBaseInit(1), 0u);
        }
    }
    std::string TypeDir(uint32_t type) const { return cfg_.astTypeCfg[type].acFolder; }
    // Saves n lines of 128 bytes (eight fill a 1024-byte file) of a type 2 to 7, one save each.
    static void SaveFullLines(uint16_t type, int n)
    {
        for (int i = 0; i < n; ++i) {
            // Saving line by line makes the store decide about rotation before each line, not once
            // for a whole group.
            Record(type, std::string(53, 't'));
            ASSERT_EQ(VQSP_LOG_Flush(), 0u) << "line " << i;
        }
    }
    // Lets a test that loops over several configurations count the lines of one round alone.
    void ResetDirs() const
    {
        for (uint32_t t = 0; t < PLOG_TYPE_NUM; ++t) {
            for (const std::string &f : ListDir(TypeDir(t))) {
                unlink((TypeDir(t) + "/" + f).c_str());
            }
        }
    }
    static void Record(uint16_t type, const std::string &text, uint8_t module = 1)
    {
        PLogInfo r = MakeRecord(type, text, module);
        ASSERT_EQ(RecordLog(&r), 0u);
    }
    // Lines come in the order in which ListDir gives the files and, within a file, in the order
    // they were written.
    std::vector<std::string> AllLines(uint32_t type) const
    {
        std::vector<std::string> out;
        for (const std::string &f : ListDir(TypeDir(type))) {
            auto l = ReadLines(TypeDir(type) + "/" + f);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    }
    static constexpr int64_t kNow = 1765791005;
    PlogConfig cfg_;
};

TEST_F(StoreTest, ConfigurationChecksRangesAndIsBuiltOnce)
{
    // The accepted line lengths run from 96 to 1023, with 95 and 1024 just outside. A cache or
    // file of 511 bytes is one short of the 512-byte line, and a fill ratio of 1.1 is more than a
    // full ring.
    struct Case {
        uint32_t maxLogLen;
        uint32_t cacheSize;
        uint32_t fileSize;
        float fullPct;
        uint32_t want;
    } cases[] = {
        {95, 131072, 262144, 0.8f, 2}, {1024, 131072, 262144, 0.8f, 2}, {0, 131072, 262144, 0.8f, 2},
        {512, 511, 262144, 0.8f, 2},   {512, 131072, 511, 0.8f, 2},     {512, 131072, 262144, 1.1f, 2},
        {96, 131072, 262144, 0.8f, 0}, {1023, 131072, 262144, 0.8f, 0},
    };
    for (const Case &c : cases) {
        // Without the reset the first accepted configuration would stay in force and the later
        // cases would not be tested.
        PlogStoreResetForTest();
        PlogConfig cfg = MakeConfig(c.cacheSize, c.fileSize, 3);
        cfg.ulMaxLogLen = c.maxLogLen;
        cfg.fCchFullPct = c.fullPct;
        EXPECT_EQ(VQSP_LOG_Config(&cfg), c.want) << c.maxLogLen << " " << c.cacheSize << " " << c.fileSize;
        // A refused configuration must not leave a buffer behind.
        EXPECT_EQ(g_plogMemBuff != nullptr, c.want == 0u);
    }
    PlogConfig other = MakeConfig(262144, 262144, 3);
    EXPECT_EQ(VQSP_LOG_Config(&other), 0u);
    // The store still has the last case of the table: 131072 / 1023 gives 128 slots, where the new
    // cache size would give 256.
    EXPECT_EQ(g_plogMemBuff->astCache[0].ulMaxNum, 131072u / 1023u) << "a second call changes nothing";
    EXPECT_EQ(VQSP_LOG_Config(nullptr), 2u);
}

TEST_F(StoreTest, TheRecordThatFillsEightyPercentSavesTheOldestFifth)
{
    Configure(131072, 262144, 3);
    // The ring has 131072 / 512 = 256 slots, and 80 percent of that is 204.8, so 204 records stay
    // below the limit and the next one passes it.
    for (int i = 1; i <= 204; ++i) {
        Record(2, "rec " + std::to_string(i));
    }
    EXPECT_TRUE(ListDir(TypeDir(2)).empty()) << "204 of 256 is below the fill ratio";
    EXPECT_EQ(g_plogMemBuff->astCache[2].num, 204u);
    Record(2, "rec 205");
    auto lines = AllLines(2);
    // A fifth of the 256 slots, not of the 205 records, is written: 256 / 5 = 51, oldest first.
    // That leaves 205 - 51 = 154 in the ring.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_NE(lines.front().find("[rec 1]"), std::string::npos);
    EXPECT_NE(lines.back().find("[rec 51]"), std::string::npos);
    EXPECT_EQ(g_plogMemBuff->astCache[2].num, 154u);
}

TEST_F(StoreTest, NothingIsSavedAutomaticallyBeforeStartUp)
{
    Configure(131072, 262144, 3, false);
    // 230 is past the 205 records that would start a save in a running store. The flush still
    // works before start-up and writes all of them.
    for (int i = 1; i <= 230; ++i) {
        Record(3, "early " + std::to_string(i));
    }
    EXPECT_TRUE(ListDir(TypeDir(3)).empty());
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_EQ(AllLines(3).size(), 230u);
}

TEST_F(StoreTest, LinesHaveTheSystemFormat)
{
    Configure(131072, 262144, 3);
    const std::string when = LocalStamp(1765791005u) + ".123";
    // Only types 0 and 1 take sequence numbers, in the order of recording: "import done" gets 1,
    // "system up" 2 and "with user" 3. The security and running lines have none.
    Record(2, "plain text");
    Record(0, "import done");
    Record(1, "system up");
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);  // lines are formatted when saved: the user of that moment counts
    ASSERT_EQ(LogSetCurrentUser("user1"), 0u);
    Record(0, "with user");
    // Id 77 was never registered, so the line carries the placeholder UNKNOW instead of a name.
    Record(5, "no module", 77);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_EQ(AllLines(2), std::vector<std::string>{"[" + when + "][info][Security][config][4120:4388][cfgmain.c:42][plain text]"});
    EXPECT_EQ(AllLines(0), (std::vector<std::string>{
                               "[" + when + "][info][Oper][config 1][4120:4388][cfgmain.c:42][import done]",
                               "[" + when + "][info][Oper][config 3][4120:4388][cfgmain.c:42][user1][with user]"}));
    EXPECT_EQ(AllLines(1), std::vector<std::string>{"[" + when + "][info][System][config 2][4120:4388][cfgmain.c:42][system up]"});
    EXPECT_EQ(AllLines(5), std::vector<std::string>{"[" + when + "][info][Running][UNKNOW][4120:4388][cfgmain.c:42][no module]"});
    // Reads the raw bytes, as a check of the line ending needs the characters that a split into
    // lines takes away.
    std::string raw = ReadFile(TypeDir(2) + "/" + ListDir(TypeDir(2)).front());
    EXPECT_EQ(raw.back(), '\n');
    EXPECT_EQ(raw.find('\r'), std::string::npos) << "line feed only";
}

TEST_F(StoreTest, SequenceIsSharedByOperationAndSystemAndWrapsToOne)
{
    Configure(131072, 262144, 3);
    // 0xFFFFFFFE is 4294967294, the last number given out. The operation line takes it, the
    // security line takes none, and the system line gets 1, which leaves 2 as the next.
    g_plogMemBuff->ulNextLogSeqNo = 0xFFFFFFFEu;
    Record(0, "a");
    Record(2, "b");
    Record(1, "c");
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_NE(AllLines(0).at(0).find("[config 4294967294]"), std::string::npos);
    EXPECT_NE(AllLines(1).at(0).find("[config 1]"), std::string::npos);
    EXPECT_EQ(g_plogMemBuff->ulNextLogSeqNo, 2u);
}

TEST_F(StoreTest, RefusesTypesOutsideTheEightAndTooLongTextsAreCut)
{
    Configure(131072, 262144, 3);
    // Types run from 0 to 7, so 8 is the first one refused. A null record gives a different
    // result, 1.
    PLogInfo r = MakeRecord(8, "x");
    EXPECT_EQ(RecordLog(&r), PLOG_ERR_TYPE);
    r = MakeRecord(200, "x");
    EXPECT_EQ(RecordLog(&r), PLOG_ERR_TYPE);
    EXPECT_EQ(RecordLog(nullptr), 1u);
    // 399 characters and the NUL fill the 400-byte text field, and all of them must reach the
    // line.
    r = MakeRecord(3, std::string(399, 'z'));
    r.textLength = 60000;  // lies: never read past the text field
    EXPECT_EQ(RecordLog(&r), 0u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_NE(AllLines(3).at(0).find("[" + std::string(399, 'z') + "]"), std::string::npos);
}

TEST_F(StoreTest, FullRingDropsTheOldestAndKeepsTimeOrder)
{
    Configure(131072, 262144, 9, false);  // not started: nothing saves automatically
    // 300 records go into 256 slots, so the oldest 44 are overwritten and the first line left is
    // number 45, the base of the comparison below.
    for (int i = 1; i <= 300; ++i) {
        Record(4, "n" + std::to_string(i));
    }
    EXPECT_EQ(g_plogMemBuff->astCache[4].num, 256u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    auto lines = AllLines(4);
    ASSERT_EQ(lines.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_NE(lines[i].find("[n" + std::to_string(45 + i) + "]"), std::string::npos) << i << ": " << lines[i];
    }
}

TEST_F(StoreTest, FilesRotateWithExactNamesAndLineCounts)
{
    // Each line is 128 bytes: 75 of frame ("Except") and 53 of text; eight fill a 1024-byte file.
    Configure(131072, 1024, 9);
    const std::string text(53, 't');
    for (int i = 0; i < 8; ++i) {
        Record(6, text);
    }
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    const std::string stamp = FileStamp(kNow);
    auto files = ListDir(TypeDir(6));
    // Behind the time stamp come a three-digit counter for names made in the same second and the
    // four-digit file number, here 000 and 0000.
    ASSERT_EQ(files, std::vector<std::string>{"logv102" + stamp + "0000000.dat"});
    EXPECT_EQ(ReadFile(TypeDir(6) + "/" + files[0]).size(), 1024u) << "a line that exactly fills still fits";
    Record(6, text);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    // The ninth line no longer fits. The first file is renamed with its count of 8 lines, and a
    // second one with counter 001 and number 0001 takes the line, which leaves 2 as the next
    // number.
    EXPECT_EQ(ListDir(TypeDir(6)), (std::vector<std::string>{"logv102" + stamp + "0000000_000008.dat",
                                                             "logv102" + stamp + "0010001.dat"}));
    EXPECT_EQ(g_plogMemBuff->ulFileNo[6], 2u);
    EXPECT_EQ(g_plogMemBuff->astDir[6].ulPreFileNum, 2u);
    EXPECT_EQ(g_plogMemBuff->astDir[6].ulPreDirSize, 9u * 128u);
}

TEST_F(StoreTest, DirectoryLimitDeletesTheOldestFile)
{
    Configure(131072, 1024, 3);
    // The type name "Critical" is two letters longer than "Except", so 51 characters of text again
    // make a line of 128 bytes.
    const std::string text(51, 'd');
    // 25 lines fill three files of 8 and put one line into a fourth. With a limit of three files
    // the first is deleted, leaving 25 - 8 = 17 lines.
    for (int i = 0; i < 25; ++i) {
        Record(7, text);
        ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    }
    const std::string stamp = FileStamp(kNow);
    // The name counter of one second runs on across files: 000, 001, 002, 003.
    EXPECT_EQ(ListDir(TypeDir(7)), (std::vector<std::string>{"logv102" + stamp + "0010001_000008.dat",
                                                             "logv102" + stamp + "0020002_000008.dat",
                                                             "logv102" + stamp + "0030003.dat"}));
    EXPECT_EQ(g_plogMemBuff->astDir[7].ulPreFileNum, 3u);
    EXPECT_EQ(g_plogMemBuff->astDir[7].ulPreDirSize, 17u * 128u);
}

TEST_F(StoreTest, FullCurrentFileRemovedBehindTheServiceStartsANewFile)
{
    Configure(131072, 1024, 9);
    // Eight lines fill the current file exactly, so the next save would have to close it by
    // renaming a file that is gone by then.
    SaveFullLines(6, 8);
    ASSERT_EQ(unlink(g_plogMemBuff->astDir[6].acPreFName), 0);
    for (int i = 0; i < 3; ++i) {
        Record(6, "after " + std::to_string(i));
        ASSERT_EQ(VQSP_LOG_Flush(), 0u) << i;
    }
    auto files = ListDir(TypeDir(6));
    ASSERT_EQ(files.size(), 1u);
    // The removed file must not be counted any more, and the three lines share one new file
    // instead of opening one each.
    EXPECT_EQ(g_plogMemBuff->astDir[6].ulPreFileNum, 1u);
    EXPECT_EQ(ReadLines(TypeDir(6) + "/" + files[0]).size(), 3u);
}

TEST_F(StoreTest, OlderFilesRemovedBehindTheServiceDoNotStopSaves)
{
    Configure(131072, 1024, 3);
    // 17 lines make two full files and a current one with a single line.
    SaveFullLines(6, 17);
    ASSERT_EQ(g_plogMemBuff->astDir[6].ulPreFileNum, 3u);
    // A copy, because the buffer's name changes as soon as a later save opens another file.
    const std::string current = g_plogMemBuff->astDir[6].acPreFName;
    for (const std::string &f : ListDir(TypeDir(6))) {
        if (TypeDir(6) + "/" + f != current) {
            ASSERT_EQ(unlink((TypeDir(6) + "/" + f).c_str()), 0);
        }
    }
    // 7 of the 16 lines fill up the current file, 8 fill the next and 1 starts a third. The count
    // has to follow the files that really exist: had the two deleted ones still been counted, the
    // limit of three would seem to be exceeded.
    SaveFullLines(6, 16);  // fills the current file and two more
    auto files = ListDir(TypeDir(6));
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(g_plogMemBuff->astDir[6].ulPreFileNum, files.size());
    EXPECT_EQ(AllLines(6).size(), 17u) << "the current file's 1 line and the 16 new ones";
}

TEST_F(StoreTest, RecordLongerThanAFileIsDroppedAndTheTypeKeepsSaving)
{
    cfg_ = MakeConfig(131072, 262144, 3);
    cfg_.ulMaxLogLen = 200;
    // The file size equals the longest line allowed here, and the folder has room for three such
    // files.
    cfg_.astTypeCfg[2].ulFileSize = 200;
    cfg_.astTypeCfg[2].ulDirSize = 600;
    MakeTypeDirs(cfg_);
    ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
    ASSERT_EQ(LogBaseInit(1), 0u);
    uint8_t longId = 0;
    const std::string longName(31, 'M');
    ASSERT_EQ(RegModuleName(longName.c_str(), 31, &longId), 0u);
    // 103 characters are the most that a 200-byte slot can hold: 200 less the 96-byte header and
    // the NUL. With the 31-character module name the finished line grows past the file size, while
    // the 6-character "config" would give 180 bytes and fit.
    Record(2, std::string(103, 'L'), longId);  // 205 bytes > 200
    // Stands behind the oversized record in the ring, so it gets written only if that record is
    // dropped and not tried again and again.
    Record(2, "fits");
    EXPECT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_TRUE(HasLine("log buf too lardge"));
    auto lines = AllLines(2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[fits]"), std::string::npos);
    EXPECT_EQ(g_plogMemBuff->astCache[2].num, 0u);
}

TEST_F(StoreTest, TimedSaveWritesEveryTypeAndAgeingDeletesOldFiles)
{
    Configure(131072, 262144, 3);
    Record(0, "a");
    Record(3, "b");
    PlogTimerSave();
    ASSERT_EQ(ListDir(TypeDir(0)).size(), 1u);
    ASSERT_EQ(ListDir(TypeDir(3)).size(), 1u);
    // Taken before the second file is put into the folder, so the one name in the list is that of
    // the current file.
    const std::string cur = TypeDir(3) + "/" + ListDir(TypeDir(3))[0];
    WriteFile(TypeDir(3) + "/old.dat", "x");
    // One second more than 30 days, while the current file gets exactly 30. Both times are set
    // against the fixed clock and not against the real time of writing.
    SetMtime(TypeDir(3) + "/old.dat", kNow - 2592001);
    SetMtime(cur, kNow - 2592000);
    // The extra file did not come from the store, so the counter is raised by hand. Otherwise the
    // count after the deletion would not match the folder.
    g_plogMemBuff->astDir[3].ulPreFileNum++;
    EXPECT_EQ(LogDelExpiredFiles(), 0u);
    EXPECT_EQ(ListDir(TypeDir(3)).size(), 1u) << "a file exactly 30 days old stays";
    EXPECT_EQ(g_plogMemBuff->astDir[3].ulPreFileNum, 1u);
    // Makes the current file one second too old as well, so that ageing empties the folder.
    SetClock(kNow + 1);
    EXPECT_EQ(LogDelExpiredFiles(), 0u);
    EXPECT_TRUE(ListDir(TypeDir(3)).empty());
    EXPECT_EQ(g_plogMemBuff->astDir[3].acPreFName[0], '\0') << "the last file gone: no current file";
    Record(3, "again");
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_EQ(ListDir(TypeDir(3)).size(), 1u);
}

TEST_F(StoreTest, LineParserReadsTimeLevelTypeAndModule)
{
    // Besides good lines of several types and levels the table has a month 13, a time without
    // milliseconds, a level with an extra letter and a line that is too short. The last entry has
    // a 32-character name, one more than the longest module field the parser takes.
    struct Case {
        const char *line;
        uint32_t ret;
        uint8_t level;
        uint16_t type;
        const char *module;
    } cases[] = {
        {"[2025-01-03 14:15:30.123][info][Oper][config 17][1:2][a.c:1][t]\n", 0, 3, 0, "config 17"},
        {"[2025-01-03 14:15:30.123][error][System][m 2][1:2][a.c:1][t]\n", 0, 1, 1, "m 2"},
        {"[2025-01-03 14:15:30.123][debug][Secufunc][m][1:2][a.c:1][t]\n", 0, 4, 4, "m"},
        {"[2025-01-03 14:15:30.123][warning][Security][m][1:2][a.c:1][t]\n", 0, 2, 2, "m"},
        {"[2025-01-03 14:15:30.123][critical][Critical][m][1:2][a.c:1][t]\n", 0, 0, 7, "m"},
        {"[2025-13-03 14:15:30.123][info][Oper][m][1:2][a.c:1][t]\n", 2, 0, 0, ""},
        {"[2025-01-03 14:15:30][info][Oper][m][1:2][a.c:1][t]\n", 2, 0, 0, ""},
        {"[2025-01-03 14:15:30.123][xinfo][Oper][m][1:2][a.c:1][t]\n", 2, 0, 0, ""},
        {"short\n", 2, 0, 0, ""},
        // The whole field the writer writes: a 31-character name, a blank and a 10-digit number.
        {"[2025-01-03 14:15:30.123][info][Oper][abcdefghijklmnopqrstuvwxyz01234 4294967294][1:2][a.c:1][t]\n", 0, 3,
         0, "abcdefghijklmnopqrstuvwxyz01234 4294967294"},
        {"[2025-01-03 14:15:30.123][info][Debug][abcdefghijklmnopqrstuvwxyz01234][1:2][a.c:1][t]\n", 0, 3, 3,
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"[2025-01-03 14:15:30.123][info][Oper][abcdefghijklmnopqrstuvwxyz012345 4294967294][1:2][a.c:1][t]\n", 2, 0,
         0, ""},
    };
    for (const Case &c : cases) {
        // 99 is neither a level nor a type of the table, so a successful parse that leaves one of
        // them unset is noticed.
        uint8_t level = 99;
        uint16_t type = 99;
        int64_t when = 0;
        char module[PLOG_MODULE_FIELD_LEN] = {0};
        EXPECT_EQ(LogParseStringEx(c.line, &level, &type, &when, module, sizeof(module)), c.ret) << c.line;
        if (c.ret == 0) {
            EXPECT_EQ(level, c.level) << c.line;
            EXPECT_EQ(type, c.type) << c.line;
            EXPECT_STREQ(module, c.module);
        }
    }
}

TEST_F(StoreTest, OperationLinesOfA31CharacterModuleAreCountedAndResumed)
{
    // Eight 128-byte-or-longer lines of type 0 fill a 1024-byte file; the ninth closes it with
    // its count, which needs every line of the full file to parse.
    Configure(131072, 1024, 9);
    const std::string name = "abcdefghijklmnopqrstuvwxyz01234";
    ASSERT_EQ(name.size(), 31u);
    uint8_t id = 0;
    ASSERT_EQ(RegModuleName(name.c_str(), 31, &id), 0u);
    // The 12 records take the numbers 4294967200 to 4294967211, all with ten digits, so every line
    // has the same length.
    g_plogMemBuff->ulNextLogSeqNo = 4294967200u;  // ten digits in the module field
    const std::string text(20, 'o');
    for (int i = 0; i < 12; ++i) {
        Record(0, text, id);
        ASSERT_EQ(VQSP_LOG_Flush(), 0u) << "save " << i;
    }
    auto files = ListDir(TypeDir(0));
    ASSERT_EQ(files.size(), 2u);
    // AllLines drops the line feed, hence the + 1. A line comes to 129 bytes here, of which 1024 /
    // 129 = 7 fit, so the first file is closed as _000007 and the other 5 lines go to the second.
    uint32_t perFile = 1024u / static_cast<uint32_t>(AllLines(0).front().size() + 1u);
    char count[16];
    snprintf(count, sizeof(count), "_%06u.dat", perFile);
    EXPECT_NE(files[0].find(count), std::string::npos) << files[0] << " closed with its " << perFile << " lines";
    // A restart resumes numbering after the newest line of the current file.
    PlogStoreResetForTest();
    ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
    ASSERT_EQ(LogBaseInit(1), 0u);
    EXPECT_EQ(g_plogMemBuff->ulNextLogSeqNo, 4294967212u);
}

// Any cache size and line size of the accepted ranges: every slot and the private buffers lie
// where what they hold may lie (UBSan checks each access).
TEST_F(StoreTest, OddSizesKeepEveryRecordAndBufferAligned)
{
    // Uneven cache sizes make the areas of the types end at odd offsets, and uneven line lengths
    // would put the slots at odd addresses if they simply followed each other.
    struct Case {
        uint32_t maxLogLen;
        uint32_t cacheSize;
    } cases[] = {{512, 131073}, {512, 131075}, {97, 131072}, {99, 131073}, {1023, 1048575}};
    for (const Case &c : cases) {
        PlogStoreResetForTest();
        cfg_ = MakeConfig(c.cacheSize, 262144, 3);
        cfg_.ulMaxLogLen = c.maxLogLen;
        for (uint32_t t = 0; t < PLOG_TYPE_NUM; ++t) {
            cfg_.astTypeCfg[t].ulCacheSize = c.cacheSize + t;  // every type's area ends elsewhere
        }
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u) << c.maxLogLen << "/" << c.cacheSize;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g_plogMemBuff->pool) % alignof(PlogPrivBuf), 0u);
        for (uint32_t t = 0; t < PLOG_TYPE_NUM; ++t) {
            const PlogCache &cache = g_plogMemBuff->astCache[t];
            // The capacity comes from the configured line length, not from the wider distance
            // between slots: 131073 / 97 gives 1351 slots although aligned slots lie more than 97
            // bytes apart.
            EXPECT_EQ(cache.ulMaxNum, (c.cacheSize + t) / c.maxLogLen) << "capacity as configured";
            // The second slot shows the distance between slots, and the last one whether that
            // distance still holds at the end of the area.
            for (uint32_t slot : {0u, 1u, cache.ulMaxNum - 1u}) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(PlogCacheSlot(g_plogMemBuff, &cache, slot)) %
                              alignof(PlogCacheRecord), 0u) << "type " << t << " slot " << slot;
            }
            PLogInfo r = MakeRecord(static_cast<uint16_t>(t), "aligned " + std::to_string(t));
            ASSERT_EQ(RecordLog(&r), 0u);
            // Recording twice uses the second slot as well, whose address depends on the distance
            // between slots.
            ASSERT_EQ(RecordLog(&r), 0u);
        }
        ASSERT_EQ(VQSP_LOG_Flush(), 0u);
        for (uint32_t t = 0; t < PLOG_TYPE_NUM; ++t) {
            EXPECT_EQ(AllLines(t).size(), 2u) << c.maxLogLen << "/" << c.cacheSize << " type " << t;
        }
        // The next round uses the same folders and again expects exactly two lines per type.
        ResetDirs();
    }
}

// A cached record is the record's fields and its text cut to the slot (ulMaxLogLen bytes, the
// text after the 96-byte header, less its NUL), zero everywhere else, whatever the slot held
// before and whatever length the record claims for its text.
TEST_F(StoreTest, CachedRecordIsTheRecordCutToItsSlot)
{
    // A slot of 200 bytes leaves 200 - 96 - 1 = 103 characters of text, one of 97 leaves none, and
    // one of 96 has not even a byte for the NUL. A claim of 6 cuts the text to "claims", while a
    // claim of 300 still ends at the real end of the text.
    struct Case {
        uint32_t maxLogLen;
        std::string text;
        int claimed;  // textLength the record claims; -1: its real length
        std::string cached;
    } cases[] = {
        {512, "whole text", -1, "whole text"},
        {512, std::string(399, 'w'), -1, std::string(399, 'w')},
        {512, "claims less", 6, "claims"},
        {512, "claims more", 300, "claims more"},
        {200, std::string(150, 'c'), -1, std::string(103, 'c')},
        {97, "no room", -1, ""},
        {96, "no text at all", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.maxLogLen) + " " + c.text.substr(0, 20));
        PlogStoreResetForTest();
        cfg_ = MakeConfig(131072, 262144, 3);
        cfg_.ulMaxLogLen = c.maxLogLen;
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        PlogCache &cache = g_plogMemBuff->astCache[4];
        auto *slot = reinterpret_cast<unsigned char *>(PlogCacheSlot(g_plogMemBuff, &cache, 0));
        const size_t stride = PlogSlotStride(c.maxLogLen);
        // A pattern other than zero shows up wherever RecordLog fails to overwrite or clear the
        // slot.
        memset(slot, 0xA5, c.maxLogLen);  // what an earlier record left
        // The first byte behind this slot and its padding, compared at the end to catch a write
        // that runs over.
        const unsigned char next = slot[stride];
        PLogInfo r = MakeRecord(4, c.text, 9, 1765791007u, 321u);
        if (c.claimed >= 0) {
            r.textLength = static_cast<uint16_t>(c.claimed);
        }
        ASSERT_EQ(RecordLog(&r), 0u);
        const auto *rec = reinterpret_cast<const PlogCacheRecord *>(slot);
        EXPECT_EQ(rec->saved, 0u);
        EXPECT_EQ(rec->moduleId, 9u);
        EXPECT_EQ(rec->seconds, 1765791007u);
        EXPECT_EQ(rec->microseconds, 123456u);
        EXPECT_EQ(rec->pid, 4120u);
        EXPECT_EQ(rec->tid, 4388u);
        EXPECT_EQ(rec->level, 3u);
        EXPECT_EQ(rec->logType, 4u);
        EXPECT_EQ(rec->line, 321u);
        EXPECT_EQ(rec->seqNo, g_plogMemBuff->ulNextLogSeqNo) << "types 2 to 7 take the number without using it";
        EXPECT_STREQ(rec->fileName, "cfgmain.c");
        EXPECT_EQ(rec->textLength, c.cached.size());
        std::vector<unsigned char> want(c.maxLogLen, 0u);
        // Taken from the slot itself, so the big comparison further down proves nothing about the
        // header; the field checks above and the two loops below cover it.
        memcpy(want.data(), slot, 96);  // the header as checked above, padding included
        // "cfgmain.c" takes 9 characters and its NUL, so everything from the tenth byte after the
        // start of the field up to the line number must be zero.
        for (size_t i = offsetof(PlogCacheRecord, fileName) + 10; i < offsetof(PlogCacheRecord, line); ++i) {
            EXPECT_EQ(slot[i], 0u) << "file name tail at " << i;
        }
        for (size_t i = offsetof(PlogCacheRecord, reserved); i < 96; ++i) {
            EXPECT_EQ(slot[i], 0u) << "reserved byte " << i;
        }
        if (c.maxLogLen > 96) {
            size_t n = c.claimed >= 0 ? std::min<size_t>(c.claimed, c.maxLogLen - 96) : c.cached.size();
            // Limits the copy to the slot's text without its last byte and to the 400-byte text
            // field. For the claim of 300 it takes 300 bytes from the record, the 11 characters
            // and what follows them in the text field.
            n = std::min<size_t>({n, c.maxLogLen - 97u, 400u});
            memcpy(want.data() + 96, r.text, n);  // what the record holds within its claim
        }
        // Compares the slot up to the configured length, so leftovers of the pattern behind a
        // short text are found as well.
        EXPECT_EQ(std::vector<unsigned char>(slot, slot + c.maxLogLen), want);
        EXPECT_EQ(slot[stride], next) << "the next slot is untouched";
    }
}

}  // namespace
