// Start-up of the store: resuming files, labels, limits and sequence numbers left on disk.
#include <gtest/gtest.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

// Puts files into the type folders as an earlier run would leave them, starts the store on them
// and checks what it takes over: the current file, the next file number, the file count, the
// folder size and the next sequence number. FullName and OperLine build the names and lines, Seed
// writes them, and Start configures and initialises the store, so seeding has to come first. The
// results are read from g_plogMemBuff and from the folders.
std::string FullName(uint32_t label, const std::string &suffix = "")
{
    char buf[64];
    snprintf(buf, sizeof(buf), "logv10220251215093005000%04u%s.dat", label, suffix.c_str());
    return buf;
}

// The sequence number stands behind the module name in the same field, which is where start-up
// picks it up again.
std::string OperLine(uint32_t seq, const std::string &text = "t")
{
    return "[2025-12-15 09:30:05.123][info][Oper][config " + std::to_string(seq) + "][1:2][a.c:3][" + text + "]\n";
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        cfg_ = MakeConfig(131072, 262144, 9);
        MakeTypeDirs(cfg_);
    }
    std::string Dir(uint32_t type) const { return cfg_.astTypeCfg[type].acFolder; }
    // An mtime of 0 leaves the file with the time at which it was written.
    void Seed(uint32_t type, const std::string &name, const std::string &content, int64_t mtime = 0)
    {
        WriteFile(Dir(type) + "/" + name, content);
        if (mtime != 0) {
            SetMtime(Dir(type) + "/" + name, mtime);
        }
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result of
    // LogBaseInit is passed on, so tests can also expect a failure.
    uint32_t Start()
    {
        EXPECT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        return LogBaseInit(1);
    }
    PlogConfig cfg_;
};

TEST_F(StartupTest, EmptyFoldersGiveNoCurrentFileAndSequenceOne)
{
    ASSERT_EQ(Start(), 0u);
    for (uint32_t i = 0; i < PLOG_TYPE_NUM; ++i) {
        EXPECT_EQ(g_plogMemBuff->astDir[i].acPreFName[0], '\0');
        EXPECT_EQ(g_plogMemBuff->ulFileNo[i], 0u);
    }
    EXPECT_EQ(g_plogMemBuff->ulNextLogSeqNo, 1u);
    EXPECT_EQ(g_plogMemBuff->ulInitFlag, 1u);
    EXPECT_TRUE(HasLine("LogInitSeqFromLogFile by operation log failed!"));
    EXPECT_EQ(LogBaseInit(1), 2u) << "a second start-up is refused";
}

TEST_F(StartupTest, WrappedNumberingMakesTheLowRangeCurrent)
{
    // With both ends of the number range in use, 0 and 1 count as newer than 9998 and 9999. The
    // current file is therefore 1, the next number 2, and the folder holds 4 files of 2 bytes, 8
    // in all.
    for (uint32_t label : {9998u, 9999u, 0u, 1u}) {
        Seed(3, FullName(label), "x\n");
    }
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(std::string(g_plogMemBuff->astDir[3].acPreFName), Dir(3) + "/" + FullName(1));
    EXPECT_EQ(g_plogMemBuff->ulFileNo[3], 2u);
    EXPECT_EQ(g_plogMemBuff->astDir[3].ulPreFileNum, 4u);
    EXPECT_EQ(g_plogMemBuff->astDir[3].ulPreDirSize, 8u);
}

TEST_F(StartupTest, NewestLabel9999WrapsTheNextNumberToZero)
{
    Seed(2, FullName(9998), "x\n");
    Seed(2, FullName(9999), "x\n");
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(g_plogMemBuff->ulFileNo[2], 0u);
}

TEST_F(StartupTest, TooManyFilesAreDeletedOldestFirstAcrossTheWrap)
{
    // Allows three files, so one of the four seeded below has to go, and that is 9998.
    cfg_ = MakeConfig(131072, 262144, 3);
    for (uint32_t label : {9998u, 9999u, 0u, 1u}) {
        Seed(5, FullName(label), "x\n");
    }
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(ListDir(Dir(5)), (std::vector<std::string>{FullName(0), FullName(1), FullName(9999)}))
        << "after the wrap the high range is the oldest";
    EXPECT_EQ(g_plogMemBuff->astDir[5].ulPreFileNum, 3u);
}

TEST_F(StartupTest, ZeroSizeFilesAreRemovedAndNotCounted)
{
    Seed(4, FullName(5), "");
    Seed(4, FullName(4), "abc\n");
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(ListDir(Dir(4)), std::vector<std::string>{FullName(4)});
    EXPECT_EQ(g_plogMemBuff->astDir[4].ulPreFileNum, 1u);
    // The empty file 5 is gone and its number is free again: the next one is 4 + 1 = 5.
    EXPECT_EQ(g_plogMemBuff->ulFileNo[4], 5u);
}

TEST_F(StartupTest, SequenceContinuesFromTheNewestOperationAndSystemLines)
{
    Seed(0, FullName(1), OperLine(40) + OperLine(41));
    Seed(0, FullName(0, "_000002"), OperLine(90) + OperLine(91));  // closed: not read
    Seed(1, FullName(7), "[2025-12-15 09:30:05.123][info][System][devm 30][1:2][a.c:3][x]\n");
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(g_plogMemBuff->ulNextLogSeqNo, 42u);
    PLogInfo r = MakeRecord(1, "next");
    ASSERT_EQ(RecordLog(&r), 0u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    auto lines = ReadLines(Dir(1) + "/" + FullName(7));
    ASSERT_EQ(lines.size(), 2u) << "the current file is appended to";
    EXPECT_NE(lines[1].find(" 42]"), std::string::npos) << lines[1];
}

TEST_F(StartupTest, ZeroTailIsCutAndTheSequenceUsesTheCompleteLines)
{
    const std::string good = OperLine(7) + OperLine(8);
    // A run of zero bytes stands behind two complete lines. Start-up cuts the file back to those
    // lines and continues after their last number, 8.
    Seed(0, FullName(3), good + std::string(300, '\0'));
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(g_plogMemBuff->ulNextLogSeqNo, 9u);
    EXPECT_EQ(ReadFile(Dir(0) + "/" + FullName(3)), good);
}

TEST_F(StartupTest, FullModeFileWithoutLabelStopsStartUp)
{
    Seed(6, "logfoo.dat", "x\n");
    EXPECT_EQ(Start(), 2u);
    EXPECT_TRUE(HasLine("get log file index label err!"));
}

TEST_F(StartupTest, AllThreeRangesOccupiedPickTheNewestFile)
{
    // With files in the low, middle and high part of the range the numbers no longer show where
    // the wrap lies, so the modification time decides: 4000 is the latest, and 4001 comes next.
    Seed(7, FullName(100), "a\n", 1700000000);
    Seed(7, FullName(4000), "b\n", 1700000300);
    Seed(7, FullName(7000), "c\n", 1700000100);
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(std::string(g_plogMemBuff->astDir[7].acPreFName), Dir(7) + "/" + FullName(4000));
    EXPECT_EQ(g_plogMemBuff->ulFileNo[7], 4001u);
}

TEST_F(StartupTest, BriefModeClosedFileIsNeverAppendedToAfterARestart)
{
    PlogSetBriefMode("brief");
    // The number is the 07 before the underscore, and _000001 marks the file as closed with one
    // line. It still becomes the current file and sets the next number to 8, but the next save has
    // to open a new file.
    const std::string closed = "log2025121509300500007_000001.dat";
    const std::string line = "[2025-12-15 09:30:05.123][info][Debug][config][1:2][a.c:3][old]\n";
    Seed(3, closed, line);
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(std::string(g_plogMemBuff->astDir[3].acPreFName), Dir(3) + "/" + closed);
    EXPECT_EQ(g_plogMemBuff->ulFileNo[3], 8u);
    PLogInfo r = MakeRecord(3, "new");
    ASSERT_EQ(RecordLog(&r), 0u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_EQ(ReadFile(Dir(3) + "/" + closed), line) << "the closed file stays as it was";
    auto files = ListDir(Dir(3));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].size(), std::string("log20251215093005000.dat").size() + 2) << files[1];
    EXPECT_EQ(files[1].substr(files[1].size() - 6), "08.dat") << "brief names carry two digits of the number";
    EXPECT_NE(ReadFile(Dir(3) + "/" + files[1]).find("[new]"), std::string::npos);
}

// The mark is an underscore with six digits in front of the extension; five digits do not count.
TEST(ClosedNameTest, RecognisesTheLineCountMarkInBothForms)
{
    struct Case {
        const char *name;
        bool closed;
    } cases[] = {
        {"/d/logv102202512150930050000001.dat", false},
        {"/d/logv102202512150930050000001_000012.dat", true},
        {"/d/log2025121509300500001.dat", false},          // brief, open
        {"/d/log2025121509300500001_000012.dat", true},    // brief, closed (shorter than 38)
        {"/d/log2025121509300500001_00012.dat", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlogIsClosedLogName(c.name, 2), c.closed) << c.name;
    }
}

}  // namespace
