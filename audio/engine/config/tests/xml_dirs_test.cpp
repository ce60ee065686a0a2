// Where the configuration is read from: the O&M configuration directory normalised (trailing
// newlines, backslashes, the closing '/'), and the file found below it.
#include <gtest/gtest.h>

#include <string>

#include "vyra_om_cust_util.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace {

TEST(XmlDirs, NormalisedDirectoryTable)
{
    struct Row {
        const char *in;
        const char *out;
    };
    const Row rows[] = {
        {"/etc/vyra", "/etc/vyra/"},
        {"/etc/vyra/", "/etc/vyra/"},
        {"/etc/vyra\n\n", "/etc/vyra/"},
        {"C:\\vyra\\cfg", "C:/vyra/cfg/"},
        {"C:\\vyra\\cfg\\\n", "C:/vyra/cfg/"},
        {"", "/"},
    };
    for (const Row &r : rows) {
        char buf[AUDM_PATH_LEN] = "unchanged";
        ASSERT_TRUE(AudmNormaliseCfgDir(buf, sizeof(buf), r.in)) << r.in;
        EXPECT_STREQ(buf, r.out) << r.in;
    }
    std::string longDir(AUDM_PATH_LEN, 'a');
    char buf[AUDM_PATH_LEN];
    EXPECT_FALSE(AudmNormaliseCfgDir(buf, sizeof(buf), longDir.c_str()));
    EXPECT_FALSE(AudmNormaliseCfgDir(buf, sizeof(buf), nullptr));
}

TEST(XmlDirs, AnUnsetOmDirectoryIsNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AudmXmlClear();
            EXPECT_STREQ(VyraOmCustUtilGetCfgPath(0), "");
            EXPECT_EQ(AudmReadXml(nullptr), -1);
            EXPECT_STREQ(AudmGetCustCfgPath(), "") << "not the file system's root";
            EXPECT_EQ(AudmGetModelCfgPath(), nullptr);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(XmlDirs, WithoutDirectoryTheOmConfigurationDirectoryIsRead)
{
    vyra::test::TempDir dir;
    std::string text = vyra::test::ReadFile(std::string(SHIPPED_CONFIG_DIR) + "/audio/vyraui_audiocfg.xml");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(audtest::ReadXmlText(dir, text), 0);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(dir.path().c_str(), static_cast<uint32_t>(dir.path().size())), 0u);
    AudmXmlClear();
    ASSERT_EQ(AudmReadXml(nullptr), 0);
    EXPECT_EQ(std::string(AudmGetCustCfgPath()), dir.path() + "/");
    EXPECT_EQ(std::string(AudmGetModelCfgPath()), dir.path() + "/");
    EXPECT_EQ(AudmGetXmlCfg()->localCpu, 1);
}

// A caller's folder with or without its closing '/': the engine's file is read either way, and
// the directories its readers put a file name behind end with '/', so the sound-device layer's
// "audio/vyra_audio_hal_ai.xml" is looked for inside the folder, not beside it.
TEST(XmlDirs, AGivenDirectoryEndsWithTheSlashItsReadersJoinOn)
{
    vyra::test::TempDir dir;
    std::string text = vyra::test::ReadFile(std::string(SHIPPED_CONFIG_DIR) + "/audio/vyraui_audiocfg.xml");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(audtest::ReadXmlText(dir, text), 0);
    for (const std::string &given : {dir.path(), dir.path() + "/"}) {
        AudmXmlClear();
        ASSERT_EQ(AudmReadXml(given.c_str()), 0) << given;
        EXPECT_EQ(std::string(AudmGetCustCfgPath()), dir.path() + "/") << given;
        EXPECT_EQ(std::string(AudmGetModelCfgPath()), dir.path() + "/") << given;
        EXPECT_EQ(AudmGetXmlCfg()->localCpu, 1) << given;
    }
}

}  // namespace
