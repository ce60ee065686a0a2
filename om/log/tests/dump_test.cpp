// The dump text, the version and the current user.
#include <gtest/gtest.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

// Checks the text dump of the server's state, and with it the version, current user and print
// level calls. SetUp registers a module and prepares a configuration with its folders but does not
// apply it, so a test decides whether a store exists. The dump needs VQSP_LOG_Config to have run;
// records can then be in a file after a flush or still in the cache, and the dump shows both.
class DumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        uint8_t id = 0;
        ASSERT_EQ(RegModuleName("config", 6, &id), 0u);
        cfg_ = MakeConfig(131072, 262144, 3);
        MakeTypeDirs(cfg_);
    }
    PlogConfig cfg_;
};

TEST_F(DumpTest, RefusedWithoutAStore)
{
    // No configuration was applied here, so there is no store to describe and the call returns its
    // own code for that.
    char buf[64];
    EXPECT_EQ(GetServerDumpInfo(buf, sizeof(buf)), PLOG_ERR_NO_STORE);
}

TEST_F(DumpTest, ListsConfigurationFilesAndNewestLines)
{
    ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
    ASSERT_EQ(LogBaseInit(1), 0u);
    PLogInfo r = MakeRecord(2, "saved line");
    ASSERT_EQ(RecordLog(&r), 0u);
    // The flush moves the type 2 record to its file. The type 4 record comes after it and stays in
    // the cache, so the dump has to read one line from each place.
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    r = MakeRecord(4, "cached line");
    ASSERT_EQ(RecordLog(&r), 0u);
    std::vector<char> buf(PLOG_DUMP_BUF_LEN);
    ASSERT_EQ(GetServerDumpInfo(buf.data(), PLOG_DUMP_BUF_LEN), 0u);
    std::string text(buf.data());
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    EXPECT_EQ(text.rfind("\nLOG Server Configure Info:\nLOG Version:4.1.0.1\nLOG FileVersion:v102\n\n"
                         "LogMaxLen   NextLogSeqNo\n512         1           \n",
                         0),
              0u)
        << text;
    // The first figure is the space for the whole type: 3 files of 262144 bytes make 786432.
    EXPECT_NE(text.find("786432                 262144                3             0            " + LogRoot() + "/t0"),
              std::string::npos);
    EXPECT_NE(text.find("0) <security> Newest Log:\n"), std::string::npos) << "saved file line";
    EXPECT_NE(text.find("[saved line]\n"), std::string::npos);
    EXPECT_NE(text.find("1) <running> Newest Log:\n"), std::string::npos) << "type 4 is 'running' in the dump";
    EXPECT_NE(text.find("[cached line]"), std::string::npos);
    EXPECT_EQ(text.find("<operation>"), std::string::npos) << "a type with neither cache nor file is left out";
}

TEST_F(DumpTest, SmallBuffersEndWithTheirCodes)
{
    ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
    char buf[16];
    EXPECT_EQ(GetServerDumpInfo(buf, sizeof(buf)), PLOG_ERR_PRINT);
    // Fifteen characters, counting the leading line feed, plus the terminator fill the 16 bytes
    // exactly. The text is cut there and stays terminated.
    EXPECT_EQ(std::string(buf), std::string("\nLOG Server Con")) << "the text so far stays";
    // A size of 0 leaves no room even for a terminator and has a code of its own, apart from the
    // one for a null buffer.
    EXPECT_EQ(GetServerDumpInfo(buf, 0), PLOG_ERR_BUF_FULL);
    EXPECT_EQ(GetServerDumpInfo(nullptr, 10), PLOG_ERR_PARA);
}

TEST(VersionUserTest, VersionAndCurrentUserLimits)
{
    char v[8];
    EXPECT_EQ(LogServiceGetVersion(v, sizeof(v)), 0u);
    EXPECT_STREQ(v, "4.1.0.1");
    // The version has 7 characters and needs 8 bytes with its terminator, so a buffer of 7 is
    // refused, not filled with a cut text.
    EXPECT_EQ(LogServiceGetVersion(v, 7), 2u);
    EXPECT_EQ(LogServiceGetVersion(nullptr, 8), 2u);
    EXPECT_EQ(LogSetCurrentUser(std::string(31, 'u').c_str()), 0u);
    EXPECT_EQ(std::string(LogGetCurrentUser()), std::string(31, 'u'));
    // 31 characters is the longest name. One more is not shortened, and the name set before is
    // lost as well.
    EXPECT_EQ(LogSetCurrentUser(std::string(32, 'u').c_str()), 1u);
    EXPECT_STREQ(LogGetCurrentUser(), "") << "a refused name empties the user";
    // A level above the range is brought down to 5, the highest.
    PlogSetPrintLevel(9);
    EXPECT_EQ(PlogGetPrintLevel(), 5u);
    // The level is not tied to this test and would otherwise still be 5 when it ends.
    PlogSetPrintLevel(2);
}

}  // namespace
