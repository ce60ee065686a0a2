// File numbers of type logs: labels read back at every width the names are written with, and
// rotation that keeps the current file and the directory's file count, past file 99 in brief
// mode and across the wrap after 9999.
#include <gtest/gtest.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

constexpr uint32_t kType = 3;

class FileNumberingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        StartRegistries();
        SetClock(1765791005);
    }
    // One line per file (a line takes more than half of the 512-byte file), two files allowed.
    void StartOneLinePerFile(bool brief)
    {
        if (brief) {
            PlogSetBriefMode("brief");
        }
        cfg_ = MakeConfig(131072, 512, 2);
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        ASSERT_EQ(LogBaseInit(1), 0u);
    }
    std::string Dir() const { return cfg_.astTypeCfg[kType].acFolder; }
    static std::string Text(int i) { return "record " + std::to_string(i) + " " + std::string(200, 'p'); }
    // Saves record i on its own and checks what must hold after every save.
    void SaveOne(int i)
    {
        PLogInfo r = MakeRecord(kType, Text(i));
        ASSERT_EQ(RecordLog(&r), 0u) << i;
        ASSERT_EQ(VQSP_LOG_Flush(), 0u) << "record " << i;
        const PlogDir &d = g_plogMemBuff->astDir[kType];
        auto files = ListDir(Dir());
        ASSERT_LE(files.size(), 2u) << "record " << i << ": two files allowed";
        ASSERT_EQ(d.ulPreFileNum, files.size()) << "record " << i;
        ASSERT_EQ(g_plogMemBuff->astCache[kType].num, 0u) << "record " << i;
        ASSERT_NE(ReadFile(d.acPreFName).find("[" + Text(i) + "]"), std::string::npos)
            << "record " << i << " is in the current file " << d.acPreFName;
    }
    // The label of the current file as its name shows it: after "log" (and the "v102" mark in
    // full mode), the 14-digit time and the 3-digit counter, up to the extension or the "_".
    static std::string CurrentLabelText()
    {
        std::string name = g_plogMemBuff->astDir[kType].acPreFName;
        name = name.substr(name.rfind('/') + 1);
        size_t at = (PlogGetBriefMode() != 0 ? 3 : 7) + 14 + 3;
        return name.substr(at, name.find_first_of("._", at) - at);
    }
    PlogConfig cfg_;
};

TEST_F(FileNumberingTest, BriefModeKeepsSavingPastFile99)
{
    StartOneLinePerFile(true);
    for (int i = 1; i <= 130; ++i) {
        SaveOne(i);
    }
    EXPECT_EQ(CurrentLabelText(), "129") << "files 0 to 129: the label grows past two digits";
    EXPECT_EQ(g_plogMemBuff->ulFileNo[kType], 130u);
    std::string all;
    for (const std::string &f : ListDir(Dir())) {
        all += ReadFile(Dir() + "/" + f);
    }
    EXPECT_NE(all.find("[" + Text(129) + "]"), std::string::npos);
    EXPECT_NE(all.find("[" + Text(130) + "]"), std::string::npos);
}

TEST_F(FileNumberingTest, BriefModeNumbersWrapAfter9999AndTheOlderFileGoes)
{
    StartOneLinePerFile(true);
    g_plogMemBuff->ulFileNo[kType] = 9997;  // as after 9997 files
    const char *labels[] = {"9997", "9998", "9999", "00", "01", "02"};
    for (int i = 0; i < 6; ++i) {
        SaveOne(i + 1);
        EXPECT_EQ(CurrentLabelText(), labels[i]);
    }
    // Across the wrap the oldest is the high label, never the current low one.
    auto files = ListDir(Dir());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].find("01_000001.dat"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("02.dat"), std::string::npos) << files[1];
}

TEST_F(FileNumberingTest, FullModeKeepsTheCountAcrossTheWrap)
{
    StartOneLinePerFile(false);
    g_plogMemBuff->ulFileNo[kType] = 9998;
    const char *labels[] = {"9998", "9999", "0000", "0001"};
    for (int i = 0; i < 4; ++i) {
        SaveOne(i + 1);
        EXPECT_EQ(CurrentLabelText(), labels[i]);
    }
}

TEST_F(FileNumberingTest, RestartAfterTheWrapResumesAtTheLowLabel)
{
    StartOneLinePerFile(true);
    g_plogMemBuff->ulFileNo[kType] = 9999;
    SaveOne(1);
    SaveOne(2);
    const std::string current = g_plogMemBuff->astDir[kType].acPreFName;
    PlogStoreResetForTest();
    ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
    ASSERT_EQ(LogBaseInit(1), 0u);
    EXPECT_EQ(std::string(g_plogMemBuff->astDir[kType].acPreFName), current);
    EXPECT_EQ(g_plogMemBuff->ulFileNo[kType], 1u);
    SaveOne(3);
    SaveOne(4);
}

TEST(FileLabelTest, LabelsAreReadAtEveryWidthTheNamesCarry)
{
    struct Case {
        bool brief;
        const char *name;
        uint32_t ret;
        uint32_t label;
    } cases[] = {
        {true, "log2025121509300500007.dat", 0, 7},
        {true, "log2025121509300500099_000001.dat", 0, 99},
        {true, "log20251215093005000100.dat", 0, 100},
        {true, "log20251215093005099100_000001.dat", 0, 100},
        {true, "log202512150930050009999.dat", 0, 9999},
        {true, "log202512150930050009999_000003.dat", 0, 9999},
        {true, "log20251215093005000.dat", 1, 0},
        {false, "logv10220251215093005000123.dat", 0, 123},
        {false, "logv102202512150930050000123_000004.dat", 0, 123},
        {false, "logv102202512150930050009999.dat", 0, 9999},
        {false, "log2025121509300500007.dat", 2, 0},
    };
    for (const Case &c : cases) {
        PlogConfigResetForTest();
        if (c.brief) {
            PlogSetBriefMode("brief");
        }
        uint32_t label = 12345;
        EXPECT_EQ(LogGetFileIndexLabel(c.name, &label), c.ret) << c.name;
        if (c.ret == 0) {
            EXPECT_EQ(label, c.label) << c.name;
        }
    }
    PlogConfigResetForTest();
}

}  // namespace
