#include "test_support.h"
#include "vyra_config_capability.h"
#include "vyra_config_mgr.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <thread>

namespace {
std::string DefaultFile(const std::string &version, const std::string &extra = "")
{
    return "<?xml version=\"1.0\"?>\n<ConfigTable version=\"" + version +
           "\">\n"
           "<cfg name=\"audio.vol\" range=\"[0,100]\" notify=\"audio\"><val>50</val></cfg>\n"
           "<cfg name=\"net.mode\" range=\"[[DHCP,STATIC]]\"><val>STATIC</val></cfg>\n"
           "<cfg name=\"net.ip\" range=\"IPV4OREMPTY\"><val></val></cfg>\n"
           "<cfg name=\"multi\" count=\"2\" range=\"[0,9]\"><val>1</val><val>2</val></cfg>\n"
           "<cfg name=\"web.compatible.loginsessionid\" range=\"[0,1]\"><val>0</val></cfg>\n" +
           extra + "</ConfigTable>\n";
}

void Exec(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

} // namespace

class ManagerStartupTest : public ServiceDirsTest {
protected:
    void SetUp() override
    {
        ServiceDirsTest::SetUp();
        UseDb(true);
        WriteFileText(Cfg("om/config_default.xml"), DefaultFile("v1"));
    }
    void TearDown() override
    {
        vyra_config_mgr::ResetInstanceForTest();
        ServiceDirsTest::TearDown();
    }
    void UseDb(bool on)
    {
        WriteFileText(Cfg("om/config_capability.xml"), std::string("<ConfigCapability><UseDB>") +
                                                           (on ? "true" : "false") +
                                                           "</UseDB></ConfigCapability>");
        ASSERT_EQ(ConfigReadCapability(), 0);
    }
    vyra_config_mgr *Start()
    {
        vyra_config_mgr *mgr = vyra_config_mgr::GetInstance();
        EXPECT_NE(mgr, nullptr);
        return mgr;
    }
    void Restart()
    {
        vyra_config_mgr::ResetInstanceForTest();
    }
    std::string Value(vyra_config_mgr *mgr, const std::string &key)
    {
        std::string v;
        EXPECT_EQ(mgr->GetValue(key, v, false), 0) << key;
        return v;
    }
    std::string Working() const { return Store("data/db/config_bak.db"); }
};

TEST_F(ManagerStartupTest, FirstStartWritesDefaultsEverywhere)
{
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(mgr->initMode, INIT_FROM_DEFAULT);
    EXPECT_EQ(mgr->defaultVersion, "v1");
    EXPECT_EQ(Value(mgr, "AUDIO.VOL"), "50");
    EXPECT_EQ(Value(mgr, "multi.1"), "2");
    EXPECT_EQ(mgr->modules.size(), 46u);
    EXPECT_EQ(mgr->modules.count("DPCLIENT"), 1u);
    EXPECT_EQ(mgr->modules.count("dpClient"), 0u);
    const std::map<std::string, std::string> expected{
        {"AUDIO.VOL", "50"}, {"NET.MODE", "STATIC"}, {"NET.IP", ""},          {"MULTI.0", "1"},
        {"MULTI.1", "2"},    {"DB_VERSION", "v1"},   {"WEB.COMPATIBLE.LOGINSESSIONID", "1"}};
    EXPECT_EQ(RowsOf(Working()), expected);
    EXPECT_EQ(RowsOf(Store("data/db/config.db")), expected);
    EXPECT_EQ(ReadFileText(Store("data/db/config_verify.txt")).size(), 64u);
    const char *steps[] = {"vyra_config_mgr::Init()", "1.Load default config file", "Product default config is empty",
                           "2.Init DB", "3.Verifying database security", "4.Init memory",
                           "5.Init check save Ip Address", "6.Init check save login session mode",
                           "8.Memory flush to DB"};
    size_t at = 0;
    const auto lines = LoggedLines();
    for (const char *step : steps) {
        while (at < lines.size() && lines[at].text != step) {
            ++at;
        }
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
    }
    EXPECT_FALSE(Logged("7.Ssid random change"));
    EXPECT_TRUE(Logged("parse RESET_SAVE_IP_PATH failed"));
    EXPECT_EQ(Start(), mgr) << "one manager per process";
}

TEST_F(ManagerStartupTest, StoredValuesAreCheckedAndUnknownRowsKept)
{
    ASSERT_TRUE(Start()->ready);
    Restart();
    Exec(Working(), "UPDATE Tblconfig SET value='30' WHERE name='AUDIO.VOL';"
                    "UPDATE Tblconfig SET value='500' WHERE name='MULTI.1';"
                    "UPDATE Tblconfig SET value='dhcp' WHERE name='NET.MODE';"
                    "INSERT INTO Tblconfig VALUES('GONE.KEY','x');");
    ClearLog();
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(mgr->initMode, INIT_FROM_DB);
    EXPECT_EQ(Value(mgr, "AUDIO.VOL"), "30");
    EXPECT_EQ(Value(mgr, "MULTI.1"), "2");
    EXPECT_EQ(Value(mgr, "NET.MODE"), "STATIC");
    EXPECT_TRUE(Logged("CheckItem inValid val, key: MULTI.1"));
    EXPECT_TRUE(Logged("CheckItem inValid val, key: NET.MODE"));
    auto rows = RowsOf(Working());
    EXPECT_EQ(rows.at("GONE.KEY"), "x");
    EXPECT_EQ(rows.at("MULTI.1"), "2");
    EXPECT_TRUE(Logged("The sha256 is different from bak db, integrity check failed."));
}

TEST_F(ManagerStartupTest, VersionChangeAppliesCheckedUpgradeValues)
{
    ASSERT_TRUE(Start()->ready);
    Restart();
    Exec(Working(), "UPDATE Tblconfig SET value='30' WHERE name='AUDIO.VOL';");
    WriteFileText(Cfg("om/config_default.xml"), DefaultFile("v2"));
    WriteFileText(Cfg("om/update_new_value.ini"), "audio.vol,200,\nnet.mode,DHCP,\nmulti.1,7,\nno.such,1,\n");
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(mgr->initMode, INIT_UPGRADE_DEGRADE);
    EXPECT_EQ(Value(mgr, "AUDIO.VOL"), "30") << "refused upgrade value keeps the stored one";
    EXPECT_EQ(Value(mgr, "NET.MODE"), "DHCP");
    EXPECT_EQ(Value(mgr, "MULTI.1"), "7");
    EXPECT_TRUE(Logged("checkValue,CONFIG_INVALID_VALUE"));
    EXPECT_TRUE(Logged("checkValue,CONFIG_INVALID_KEY: NO.SUCH"));
    auto rows = RowsOf(Working());
    EXPECT_EQ(rows.at("DB_VERSION"), "v2");
    EXPECT_EQ(rows.at("NET.MODE"), "DHCP");
}

TEST_F(ManagerStartupTest, ResetSavedValuesAreAppliedOnceAndRemoved)
{
    WriteFileText(Store("mnt/reserved3/log/reset_ip_save.csv"), "NET.IP,10.1.2.3,\nNET.MODE,bad,\n");
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(Value(mgr, "NET.IP"), "10.1.2.3");
    EXPECT_EQ(Value(mgr, "NET.MODE"), "STATIC");
    EXPECT_FALSE(PathExists(Store("mnt/reserved3/log/reset_ip_save.csv")));
    EXPECT_TRUE(Logged("Reset factory restore ip info success"));
    EXPECT_EQ(RowsOf(Working()).at("NET.IP"), "10.1.2.3");
}

TEST_F(ManagerStartupTest, WebSessionModeSwitchesOncePerInstallation)
{
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(Value(mgr, "WEB.COMPATIBLE.LOGINSESSIONID"), "1");
    EXPECT_TRUE(PathExists(Store("mnt/reserved3/log/web_session_mode.txt")));
    EXPECT_TRUE(Logged("Change web login session mode to compatible"));
    Restart();
    Exec(Working(), "UPDATE Tblconfig SET value='0' WHERE name='WEB.COMPATIBLE.LOGINSESSIONID';");
    ClearLog();
    mgr = Start();
    EXPECT_EQ(Value(mgr, "WEB.COMPATIBLE.LOGINSESSIONID"), "0");
    EXPECT_FALSE(Logged("Change web login session mode to compatible"));
}

TEST_F(ManagerStartupTest, WithoutDatabaseNothingIsTouched)
{
    UseDb(false);
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_TRUE(Logged("2.No Need Init DB"));
    EXPECT_EQ(Value(mgr, "WEB.COMPATIBLE.LOGINSESSIONID"), "0");
    EXPECT_TRUE(std::filesystem::is_empty(store_));
}

TEST_F(ManagerStartupTest, ReaderErrorStopsTheStart)
{
    WriteFileText(Cfg("om/config_default.xml"),
                  DefaultFile("v1", "<cfg name=\"AUDIO.VOL\"><val>1</val></cfg>\n"));
    vyra_config_mgr *mgr = Start();
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(mgr->ready);
    EXPECT_TRUE(Logged("****pInstance->Init() failed: 6"));
    EXPECT_FALSE(PathExists(Working()));
}

TEST_F(ManagerStartupTest, MissingDefaultFileStopsTheStart)
{
    std::filesystem::remove(Cfg("om/config_default.xml"));
    vyra_config_mgr *mgr = Start();
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(mgr->ready);
    EXPECT_TRUE(Logged("Read default File failed"));
    EXPECT_TRUE(Logged("****pInstance->Init() failed: 1"));
}

TEST_F(ManagerStartupTest, ConcurrentFirstCallsShareOneManager)
{
    vyra_config_mgr *seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) {
        threads[i] = std::thread([&seen, i] { seen[i] = vyra_config_mgr::GetInstance(); });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (auto *m : seen) {
        EXPECT_EQ(m, seen[0]);
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_TRUE(seen[0]->ready);
    EXPECT_EQ(LoggedContaining("vyra_config_mgr::Init()"), 1u);
}

TEST_F(ManagerStartupTest, KeyParsing)
{
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    struct {
        const char *key;
        const char *base;
        int32_t index;
    } cases[] = {
        {"multi", "MULTI", 0}, {"MULTI.0", "MULTI", 0}, {"multi.1", "MULTI", 1},     {"MULTI.2", "MULTI", -1},
        {"MULTI.-1", "MULTI", -1}, {"MULTI.x", "MULTI", -1}, {"audio.vol", "AUDIO.VOL", 0}, {"NONE.1", "", -1},
    };
    for (const auto &c : cases) {
        KeyIndex k = mgr->ParseKey(c.key, "v");
        EXPECT_EQ(k.key, c.base) << c.key;
        EXPECT_EQ(k.index, c.index) << c.key;
    }
    EXPECT_TRUE(Logged("cannot find in defaultconfig: NONE.1,NONE"));
    ClearLog();
    (void)mgr->ParseKey("DB_VERSION", "");
    EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(ManagerStartupTest, AccessPointNameRandomisation)
{
    WriteFileText(Cfg("om/config_default.xml"),
                  DefaultFile("v1", "<cfg name=\"DEVM.WIFI.AP.SSID\"><val>Room</val></cfg>\n"));
    vyra_config_mgr *mgr = Start();
    ASSERT_TRUE(mgr->ready);
    EXPECT_EQ(Value(mgr, "DEVM.WIFI.AP.SSID"), "Room") << "the platform does not randomise at start";
    for (bool fresh : {false, true}) {
        g_configFreshDatabase.store(fresh);
        mgr->items.at("DEVM.WIFI.AP.SSID").values[0] = {"Room", "Mine"};
        mgr->RandomizeApSsid();
        const auto &pair = mgr->items.at("DEVM.WIFI.AP.SSID").values[0];
        ASSERT_EQ(pair.first.rfind("Room_", 0), 0u) << pair.first;
        std::string digits = pair.first.substr(5);
        EXPECT_GE(digits.size(), 1u);
        EXPECT_LE(digits.size(), 6u);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_TRUE(digits == "0" || digits[0] != '0') << "no leading zeros";
        EXPECT_EQ(pair.second, fresh ? pair.first : "Mine");
    }
}
