#include "test_support.h"
#include "vyra_config_capability.h"
#include "vyra_om_cust_util.h"

#include <filesystem>

namespace {
struct CapCase {
    const char *name;
    const char *text; // null: no file
    int result;
    bool useDb;
    const char *model;
};
} // namespace

class CapabilityTest : public ServiceDirsTest {};

TEST_F(CapabilityTest, ReadTable)
{
    const CapCase cases[] = {
        {"only UseDB", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>", 0, true, ""},
        {"with model", "<ConfigCapability><UseDB>false</UseDB><InnerModel>IdeaHub S2</InnerModel></ConfigCapability>",
         0, false, "IdeaHub S2"},
        {"upper TRUE", "<ConfigCapability><UseDB>TRUE</UseDB></ConfigCapability>", 0, false, ""},
        {"number", "<ConfigCapability><UseDB>1</UseDB></ConfigCapability>", 0, false, ""},
        {"empty UseDB", "<ConfigCapability><UseDB/></ConfigCapability>", 0, false, ""},
        {"longer root", "<ConfigCapabilityX><UseDB>true</UseDB></ConfigCapabilityX>", 2, false, ""},
        {"other root", "<Capability><UseDB>true</UseDB></Capability>", 2, false, ""},
        {"no UseDB", "<ConfigCapability><InnerModel>m</InnerModel></ConfigCapability>", 2, false, ""},
        {"declaration only", "<?xml version=\"1.0\"?>", 3, false, ""},
        {"broken", "<ConfigCapability>", 1, false, ""},
        {"missing", nullptr, 1, false, ""},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(Cfg("om/config_capability.xml"));
        if (c.text != nullptr) {
            WriteFileText(Cfg("om/config_capability.xml"), c.text);
        }
        ClearLog();
        EXPECT_EQ(ConfigReadCapability(), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(ConfigUseDB(), c.useDb) << c.name;
        }
        if (c.model[0] != '\0') {
            EXPECT_EQ(ConfigProductModel(), c.model);
            EXPECT_TRUE(Logged(std::string("product version is ") + c.model));
        }
    }
}

TEST_F(CapabilityTest, OverrideFileWins)
{
    WriteFileText(Cfg("om/config_capability.xml"), "<ConfigCapability><UseDB>false</UseDB></ConfigCapability>");
    WriteFileText(Cfg("om/omconfig/om/config_capability.xml"),
                  "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    EXPECT_EQ(ConfigCapabilityFilePath(), Cfg("om/omconfig/om/config_capability.xml"));
    ASSERT_EQ(ConfigReadCapability(), 0);
    EXPECT_TRUE(ConfigUseDB());

    EXPECT_EQ(ConfigDefaultFilePath(), Cfg("om/config_default.xml"));
    WriteFileText(Cfg("om/omconfig/om/config_default.xml"), "<x/>");
    EXPECT_EQ(ConfigDefaultFilePath(), Cfg("om/omconfig/om/config_default.xml"));
}

TEST_F(CapabilityTest, FileLocations)
{
    EXPECT_EQ(ConfigMasterDbPath(), Store("data/db/config.db"));
    EXPECT_EQ(ConfigWorkingDbPath(), Store("data/db/config_bak.db"));
    EXPECT_EQ(ConfigDigestFilePath(), Store("data/db/config_verify.txt"));
    EXPECT_EQ(ConfigDbDirPath(), Store("data/db/"));
    EXPECT_EQ(ConfigUserFilePath(), Store("data/db/config_user.csv"));
    EXPECT_EQ(ConfigResetIpSavePath(), Store("mnt/reserved3/log/reset_ip_save.csv"));
    EXPECT_EQ(ConfigInspectLogConfigPath(), Store("inspect/diag/log/config.xml"));
    EXPECT_EQ(ConfigUpdateValuePath(), Cfg("om/update_new_value.ini"));
    EXPECT_EQ(ConfigExportCopyPath(), Store("GenerateXmlFile.xml"));
}

TEST_F(CapabilityTest, PlatformVersionIsLogged)
{
    ConfigLogPlatformVersion();
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines()[0].text, "vyraui platform version is 4.1.0.1");
    EXPECT_EQ(LoggedLines()[0].level, 3);
}

TEST(PathJoin, SeparatorRules)
{
    EXPECT_EQ(ConfigJoinPath("/a/b", "data/db/config.db"), "/a/b/data/db/config.db");
    EXPECT_EQ(ConfigJoinPath("/a/b/", "x"), "/a/b/x");
    EXPECT_EQ(ConfigJoinPath("c:\\dir\\", "x"), "c:\\dir\\x");
    EXPECT_EQ(ConfigJoinPath("", "data/db/"), "data/db/");
    EXPECT_EQ(ConfigJoinPath(nullptr, "x"), "x");
}

TEST(PathsWithoutDirectories, RelativeNamesAndFallbacks)
{
    // No directories set: the relative names stand alone, whatever other tests of this
    // process set before.
    ConfigPathsSeamSetDirs("", "");
    EXPECT_EQ(ConfigMasterDbPath(), "data/db/config.db");
    EXPECT_EQ(ConfigInspectLogConfigPath(), "data/db/");
    EXPECT_EQ(ConfigDefaultFilePath(), "om/config_default.xml");
    EXPECT_EQ(ConfigExportCopyPath(), "");
    EXPECT_EQ(ConfigReadCapability(), 18);
    ConfigPathsSeamSetDirs(nullptr, nullptr);
}

TEST(PlatformSettings, Values)
{
    EXPECT_STREQ(ConfigSqliteLibraryName(), "libsqlite3.so.0");
    EXPECT_EQ(ConfigDirMode(), 0700u);
    EXPECT_FALSE(ConfigRandomApSsid());
    EXPECT_EQ(ConfigMonitorTime(), 6000u);
    // The heartbeat's ticks of 10 ms: once a second, well within the monitor's time-out.
    EXPECT_EQ(ConfigHeartbeatInterval(), 100u);
    EXPECT_LT(ConfigHeartbeatInterval() * 10u * 3u, ConfigMonitorTime());
}
