// The configuration file: element order, ranges, defaults and the brief flag.
#include <gtest/gtest.h>

#include <unistd.h>


#include "plog_test_env.h"

using namespace plogtest;

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetService(); }
    static uint32_t Read(const std::string &xml, PlogConfig *cfg)
    {
        WriteConfigXml(xml);
        PlogConfigDefaults(cfg);
        return GetLogCfgFromXml(cfg);
    }
    // The valid text with the first occurrence of `from` replaced by `to`.
    static std::string Edit(const std::string &from, const std::string &to)
    {
        std::string x = ConfigXml();
        size_t at = x.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return x.replace(at, from.size(), to);
    }
};

TEST_F(ConfigFileTest, ValidFileFillsTypesModulesAndKeepsDefaults)
{
    PlogConfig cfg;
    ASSERT_EQ(Read(ConfigXml(), &cfg), 0u);
    EXPECT_EQ(PlogGetBriefMode(), 0u);
    EXPECT_EQ(cfg.astTypeCfg[0].ulCacheSize, 131072u);
    EXPECT_EQ(cfg.astTypeCfg[0].ulFileSize, 262144u);
    EXPECT_EQ(cfg.astTypeCfg[0].ulDirSize, 3u * 262144u);
    EXPECT_EQ(std::string(cfg.astTypeCfg[0].acFolder), LogRoot() + "/oper");
    EXPECT_EQ(std::string(cfg.astTypeCfg[7].acFolder), LogRoot() + "/critical");
    EXPECT_STREQ(cfg.astModuleCfg[0].name, "AppService.log");
    EXPECT_EQ(cfg.astModuleCfg[0].maxSize, 512u);
    EXPECT_EQ(cfg.astModuleCfg[0].fileNum, 3u);
    EXPECT_EQ(cfg.astModuleCfg[0].fileSize, 524288u);
    EXPECT_STREQ(cfg.astModuleCfg[1].name, "slave.log");
    EXPECT_EQ(cfg.astModuleCfg[2].name[0], '\0');
    EXPECT_EQ(cfg.ulClientCacheNum, 320u);
    EXPECT_FLOAT_EQ(cfg.fModuleCchSavePct, 0.5f);
    EXPECT_FLOAT_EQ(cfg.fModuleCchFullPct, 0.8f);
    EXPECT_FLOAT_EQ(cfg.fCchSavePct, 0.2f);
    EXPECT_FLOAT_EQ(cfg.fCchFullPct, 0.8f);
    EXPECT_FLOAT_EQ(cfg.fTimeSavePct, 1.0f);
}

TEST_F(ConfigFileTest, BriefModeUsesTheApplicationDataPathAsRoot)
{
    PlogConfig cfg;
    ASSERT_EQ(Read(ConfigXml("<logFileNameCfg><mode>brief</mode></logFileNameCfg>\n"), &cfg), 0u);
    EXPECT_EQ(PlogGetBriefMode(), 1u);
    EXPECT_EQ(std::string(cfg.astTypeCfg[1].acFolder), AppDir() + "/system");
}

TEST_F(ConfigFileTest, FieldRangesAndElementOrder)
{
    const std::string cache = "<cacheSize>131072</cacheSize>";
    const std::string typeSize = "<fileSize>262144</fileSize>";
    const std::string typeNum = "<fileNum>3</fileNum>";
    const std::string modMax = "<maxSize>512</maxSize>";
    const std::string modSize = "<fileSize>524288</fileSize>";
    struct Case {
        std::string from, to;
        uint32_t want;
    } cases[] = {
        {cache, "<cacheSize>131071</cacheSize>", 1},
        {cache, "<cacheSize>1048576</cacheSize>", 0},
        {cache, "<cacheSize>1048577</cacheSize>", 1},
        {cache, "<cacheSize>0131072</cacheSize>", 0},
        {cache, "<cacheSize>+131072</cacheSize>", 1},
        {cache, "<cacheSize>99999999999</cacheSize>", 1},
        {cache, "<cacheSize>4294967296</cacheSize>", 1},
        {cache, "<cachesize>131072</cachesize>", 57},
        {typeSize, "<fileSize>262143</fileSize>", 1},
        {typeSize, "<fileSize>10485760</fileSize>", 0},
        {typeNum, "<fileNum>1</fileNum>", 1},
        {typeNum, "<fileNum>10</fileNum>", 1},
        {typeNum, "<fileNum>9</fileNum>", 0},
        {"<folderName>/oper</folderName>", "<folderName>/op</folderName>", 2},
        {"<folderName>/oper</folderName>", "<folderName>/a/b</folderName>", 2},
        {"<folderName>/oper</folderName>", "<folderName>oper1</folderName>", 2},
        {"<folderName>/oper</folderName>", "", 57},
        {modMax, "<maxSize>127</maxSize>", 25},
        {modMax, "<maxSize>513</maxSize>", 25},
        {modMax, "<maxSize>128</maxSize>", 0},
        {modMax, "<maxSize>x</maxSize>", 1},
        {modSize, "<fileSize>524287</fileSize>", 1},
        {"<name>AppService.log</name>", "<name></name>", 2},
        {"<name>AppService.log</name>", "<name>" + std::string(32, 'n') + "</name>", 2},
        {"<logCnfigData>", "<logConfigData>", 57},
        {"</logBaseInfo>\n", "</logBaseInfo>\n<other/>\n", 57},
        {"<logBaseInfo>", "<logBaseInfoX>", 57},
    };
    for (const Case &c : cases) {
        std::string x = Edit(c.from, c.to);
        if (c.to == "<logConfigData>") {
            x.replace(x.rfind("</logCnfigData>"), 15, "</logConfigData>");
        }
        if (c.to == "<logBaseInfoX>") {
            x.replace(x.find("</logBaseInfo>"), 14, "</logBaseInfoX>");
        }
        PlogConfig cfg;
        EXPECT_EQ(Read(x, &cfg), c.want) << c.from << " -> " << c.to;
    }
}

TEST_F(ConfigFileTest, CustomLogNamesThatAreNotPlainFileNamesFailTheRead)
{
    const char *names[] = {"../up.log", "logs/app.log", "logs\\app.log", "..", "app..log"};
    for (const char *name : names) {
        PlogConfig cfg;
        EXPECT_EQ(Read(Edit("<name>AppService.log</name>", std::string("<name>") + name + "</name>"), &cfg), 2u)
            << name;
        EXPECT_TRUE(HasLine(std::string("module name err:") + name)) << name;
    }
    PlogConfig cfg;
    EXPECT_EQ(Read(Edit("<name>AppService.log</name>", "<name>App.Service.log</name>"), &cfg), 0u);
}

TEST_F(ConfigFileTest, ModeMustBeTheFirstChild)
{
    PlogConfig cfg;
    EXPECT_EQ(Read(ConfigXml("<logFileNameCfg><x/><mode>brief</mode></logFileNameCfg>\n"), &cfg), 57u);
    EXPECT_EQ(PlogGetBriefMode(), 0u);
}

TEST_F(ConfigFileTest, MissingOrBrokenFileFailsWithOne)
{
    PlogConfig cfg;
    EXPECT_EQ(Read("<logCnfigData><unclosed></logCnfigData>", &cfg), 1u);
    WriteConfigXml("");
    unlink((CfgDir() + "/om/log_config.xml").c_str());
    PlogConfigDefaults(&cfg);
    EXPECT_EQ(GetLogCfgFromXml(&cfg), 1u);
    EXPECT_TRUE(HasLine("xmlParseFile fail"));
}

TEST_F(ConfigFileTest, NinthTypeAnd65thModuleAreIgnored)
{
    std::string modules;
    for (int i = 0; i < 64; ++i) {
        modules += "<m><name>Extra" + std::to_string(i) +
                   ".log</name><maxSize>256</maxSize><fileNum>2</fileNum><fileSize>524288</fileSize></m>\n";
    }
    std::string x = ConfigXml("", modules);
    x = Edit("</logBaseInfo>", "<t><cacheSize>1</cacheSize></t></logBaseInfo>");
    PlogConfig cfg;
    ASSERT_EQ(Read(x, &cfg), 0u) << "ninth type is not read";
    x = ConfigXml("", modules);
    ASSERT_EQ(Read(x, &cfg), 0u);
    EXPECT_STREQ(cfg.astModuleCfg[63].name, "Extra61.log") << "two configured first, then 62 extras";
}

TEST_F(ConfigFileTest, CacheInfoErrorsKeepDefaults)
{
    struct Case {
        std::string tail;
        uint32_t clientNum;
        float modSave, modFull, save, full;
    } cases[] = {
        {"<logCacheInfo><clientCacheNum>100</clientCacheNum><ModuleCchSavePct>150</ModuleCchSavePct>"
         "<ModuleCchFullPct>90</ModuleCchFullPct><CchSavePct>30</CchSavePct><CchFullPct>70</CchFullPct>"
         "</logCacheInfo>\n",
         100, 0.5f, 0.9f, 0.3f, 0.7f},
        {"<logCacheInfo><clientCacheNum>200</clientCacheNum></logCacheInfo>\n", 200, 0.5f, 0.8f, 0.2f, 0.8f},
        {"<logCacheInfo><clientCacheNum>513</clientCacheNum><Wrong>1</Wrong><ModuleCchFullPct>10</ModuleCchFullPct>"
         "</logCacheInfo>\n",
         320, 0.5f, 0.1f, 0.2f, 0.8f},
        {"<other/>\n", 320, 0.5f, 0.8f, 0.2f, 0.8f},
    };
    for (const Case &c : cases) {
        PlogConfig cfg;
        ASSERT_EQ(Read(ConfigXml("", "", c.tail), &cfg), 0u) << c.tail;
        EXPECT_EQ(cfg.ulClientCacheNum, c.clientNum) << c.tail;
        EXPECT_FLOAT_EQ(cfg.fModuleCchSavePct, c.modSave) << c.tail;
        EXPECT_FLOAT_EQ(cfg.fModuleCchFullPct, c.modFull) << c.tail;
        EXPECT_FLOAT_EQ(cfg.fCchSavePct, c.save) << c.tail;
        EXPECT_FLOAT_EQ(cfg.fCchFullPct, c.full) << c.tail;
    }
}

TEST(CheckInputTest, NumberRule)
{
    struct Case {
        const char *text;
        uint32_t ret, value;
    } cases[] = {{"0", 0, 0}, {"4294967295", 0, 4294967295u}, {"4294967296", 1, 0}, {"00000000001", 1, 0},
                 {"12a", 1, 0}, {"", 1, 0}, {"-1", 1, 0}, {"0000000042", 0, 42}};
    for (const Case &c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(CheckInput(c.text, &v), c.ret) << c.text;
        if (c.ret == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    uint32_t v = 0;
    EXPECT_EQ(CheckInput(nullptr, &v), 1u);
}

}  // namespace
