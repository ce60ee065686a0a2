// Import, export, the diagnostics copy, the user backup with its restore, and the reset.
#include "manager_fixture.h"

#include <filesystem>

namespace {
// The root version is "other", unlike the "v1" an export carries, and imports built here still
// succeed, so the version need not match.
std::string Import(const std::string &body)
{
    return "<?xml version=\"1.0\"?><ConfigTable version=\"other\">" + body + "</ConfigTable>";
}
} // namespace

// Seven items go in at once. The two rules concern the port block list, whose values are joined
// into one, and the access point switch, which is taken only with a password and a name present.
TEST_F(ManagerOpsTest, ImportAppliesExportableValuesAndTheTwoRules)
{
    ConfigNotifyMap notes;
    const std::string text = Import("<cfg name=\"audio.mute\"><val>1</val></cfg>"
                                    "<cfg name=\"audio.para\" count=\"3\"><val>7</val><val>8</val><val>9</val></cfg>"
                                    "<cfg name=\"sys.local\"><val>changed</val></cfg>"
                                    "<cfg name=\"sys.secret\"><val>hidden</val></cfg>"
                                    "<cfg name=\"devm.net.port.blocklist\" count=\"2\"><val>80,</val><val>443</val></cfg>"
                                    "<cfg name=\"devm.wifi.ap.enable\"><val>1</val></cfg>"
                                    "<cfg name=\"devm.wifi.ap.ssid\"><val>net</val></cfg>");
    ASSERT_EQ(Mgr().ImportFile(text.c_str(), notes), 0);
    EXPECT_EQ(Current("audio.mute"), "1");
    EXPECT_EQ(Current("audio.para.0"), "7");
    EXPECT_EQ(Current("audio.para.2"), "9");
    EXPECT_EQ(Current("sys.local"), "l0"); // not exportable: unchanged
    // The two values are joined without a separator; the comma comes from the first one: "80," and
    // "443" give "80,443".
    EXPECT_EQ(Current("devm.net.port.blocklist"), "80,443");
    // A name but no password set: the access point stays at its default.
    EXPECT_EQ(Current("devm.wifi.ap.enable"), "0");
    EXPECT_TRUE(Logged("pwd is empty"));
    EXPECT_TRUE(Logged("Configuration has changed, configName:AUDIO.PARA.1, configValue:8."));
    // Values of encrypted items never reach the log.
    EXPECT_TRUE(Logged("Configuration has changed, configName:SYS.SECRET, configValue:******."));
    EXPECT_EQ(LoggedContaining("hidden"), 0u);
    // Only the mute change is expected under AUDIO, although AUDIO.PARA changed in the same
    // import.
    EXPECT_EQ(notes["AUDIO"], (std::vector<std::pair<std::string, std::string>>{{"AUDIO.MUTE", "1"}}));

    // With a password set the imported switch is taken; an empty imported name falls back.
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("devm.wifi.ap.password", "secret1", mods), 0);
    ASSERT_EQ(Mgr().ImportFile(Import("<cfg name=\"devm.wifi.ap.enable\"><val>1</val></cfg>"
                                      "<cfg name=\"devm.wifi.ap.ssid\"><val>net</val></cfg>")
                                   .c_str(),
                               notes),
              0);
    EXPECT_EQ(Current("devm.wifi.ap.enable"), "1");
    // Back to 0 first; otherwise the 1 left by the previous import would hide whether the next one
    // took or refused the switch.
    ASSERT_EQ(Mgr().SetValue("devm.wifi.ap.enable", "0", mods), 0);
    ASSERT_EQ(Mgr().ImportFile(Import("<cfg name=\"devm.wifi.ap.enable\"><val>1</val></cfg>"
                                      "<cfg name=\"devm.wifi.ap.ssid\"><val></val></cfg>")
                                   .c_str(),
                               notes),
              0);
    EXPECT_EQ(Current("devm.wifi.ap.enable"), "0");
    EXPECT_TRUE(Logged("input ssid is empty"));
    // A one-value list is taken as it is.
    ASSERT_EQ(Mgr().ImportFile(Import("<cfg name=\"devm.net.port.blocklist\"><val>22</val></cfg>").c_str(), notes),
              0);
    EXPECT_EQ(Current("devm.net.port.blocklist"), "22");
}

// An import that fails must leave the current values alone. Malformed XML and a bad item are both
// tried, then a valid import whose value equals the current one.
TEST_F(ManagerOpsTest, RefusedImportChangesNothingAndNamesTheItem)
{
    ConfigNotifyMap notes;
    // Taken before the failing imports, so the count awaited below covers the whole test.
    const uint32_t before = peers::WakeUps();
    EXPECT_NE(Mgr().ImportFile("<not xml", notes), 0);
    std::string err;
    std::string bad = "<cfg name=\"audio.mute\"><val><x/></val></cfg>";
    EXPECT_EQ(Mgr().ImportFile(Import(bad).c_str(), notes), CONFIG_XML_INVALID_ITEM);
    ASSERT_EQ(Mgr().GetImportError(err), 0);
    EXPECT_EQ(err, "AUDIO.MUTE");
    EXPECT_EQ(Current("audio.mute"), "0");
    // An import that changes nothing still queues one batch.
    ASSERT_EQ(Mgr().ImportFile(Import("<cfg name=\"audio.mute\"><val>0</val></cfg>").c_str(), notes), 0);
    EXPECT_TRUE(WaitWakeUps(before + 1));
    // Covers the three imports above: two fail, and the third writes 0 over 0, which is no change.
    EXPECT_EQ(LoggedContaining("Configuration has changed, configName"), 0u);
}

TEST_F(ManagerOpsTest, ExportImportRoundTripAndInspectionCopy)
{
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("video.four.1", "B", mods), 0);
    std::string text;
    ASSERT_EQ(Mgr().ExportConfig(text), 0);
    EXPECT_NE(text.find("version=\"v1\""), std::string::npos);
    EXPECT_EQ(text.find("SYS.LOCAL"), std::string::npos);
    // Overwrites the exported value, so the B read after the import can only come from the
    // imported text.
    ASSERT_EQ(Mgr().SetValue("video.four.1", "other", mods), 0);
    ConfigNotifyMap notes;
    ASSERT_EQ(Mgr().ImportFile(text.c_str(), notes), 0);
    EXPECT_EQ(Current("video.four.1"), "B");

    ASSERT_EQ(Mgr().SaveInspectCopy(), 0);
    const std::string copy = ReadFileText(Store("inspect/diag/log/config.xml"));
    EXPECT_NE(copy.find("VIDEO.FOUR"), std::string::npos);
    EXPECT_EQ(ModeOf(Store("inspect/diag/log/config.xml")), 0600u);
}

// Follows one user backup through its life. IsRecoverable gives 7 while there is no backup to
// restore and 0 once there is one; the reset brings it back to 7, and a restore then returns 7
// too.
TEST_F(ManagerOpsTest, BackupRestoreAndReset)
{
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    ASSERT_EQ(Mgr().SetValue("sys.keep", "k1", mods), 0);
    EXPECT_EQ(Mgr().IsRecoverable(), 7);
    ASSERT_EQ(Mgr().BackupUserConfig(), 0);
    EXPECT_EQ(Mgr().IsRecoverable(), 0);
    const std::string csv = ReadFileText(Store("data/db/config_user.csv"));
    // A list takes one row per element, named by its zero-based index: AUDIO.PARA.2 is the third
    // value.
    EXPECT_NE(csv.find("AUDIO.PARA.2,3,"), std::string::npos);
    EXPECT_NE(csv.find("AUDIO.MUTE,1,"), std::string::npos);
    EXPECT_EQ(csv.find("SYS.RO"), std::string::npos); // read-only items are left out
    EXPECT_EQ(ModeOf(Store("data/db/config_user.csv")), 0600u);

    // A restore right after changes nothing.
    ConfigNotifyMap notes;
    ASSERT_EQ(Mgr().RestoreUserConfig(notes), 0);
    EXPECT_TRUE(notes.empty());

    ASSERT_EQ(Mgr().ResetConfig(), 0);
    EXPECT_EQ(Current("audio.mute"), "0");
    EXPECT_EQ(Current("sys.keep"), "k1"); // reserved
    // The reset leaves the master database absent and the defaults in the backup database, whose
    // AUDIO.MUTE row is 0 again.
    EXPECT_FALSE(PathExists(Store("data/db/config.db")));
    EXPECT_EQ(Mgr().IsRecoverable(), 7);
    EXPECT_EQ(RowsOf(Store("data/db/config_bak.db"))["AUDIO.MUTE"], "0");
    EXPECT_EQ(Mgr().RestoreUserConfig(notes), 7);

    // A master that cannot be removed is reported.
    std::filesystem::create_directories(Store("data/db/config.db/blocker"));
    // config.db is now a directory with an entry inside, which a plain file removal cannot delete,
    // so the reset returns 12.
    EXPECT_EQ(Mgr().ResetConfig(), 12);
}

// With the database off, values still change and reset, while export, backup and restore return 0
// without doing their work. A 0 here therefore does not mean that a backup exists.
TEST_F(ManagerOpsTest, WithoutDatabaseOnlyResetActs)
{
    UseDb(false);
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    // Starts non-empty so that the check below proves the export clears the text.
    std::string text = "x";
    EXPECT_EQ(Mgr().ExportConfig(text), 0);
    EXPECT_TRUE(text.empty());
    ConfigNotifyMap notes;
    EXPECT_EQ(Mgr().RestoreUserConfig(notes), 0);
    EXPECT_EQ(Mgr().IsRecoverable(), 0);
    EXPECT_EQ(Mgr().BackupUserConfig(), 0);
    EXPECT_FALSE(PathExists(Store("data/db/config_user.csv")));
    EXPECT_EQ(Mgr().ResetConfig(), 0);
    EXPECT_EQ(Current("audio.mute"), "0");
}
