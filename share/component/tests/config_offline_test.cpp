// The client settings when the share configuration cannot be written (no configuration service
// runs in this program): the user's old keys stay in the file and in the record, so nothing the
// user chose is lost, and a later start with the service moves them.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

#include <fstream>
#include <string>

#include "ClientPaths.h"
#include "Config.h"
#include "client_paths_internal.h"
#include "share_settings.h"
#include "vyra_test_temp_dir.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

TEST(ConfigWithoutShareConfiguration, LegacyKeysAreKeptWhenTheirMoveFails)
{
    vyra::test::TempDir tmp;
    vyra::client::ClientPaths p;
    p.programDir = Q(tmp / "prog/");
    p.configDir = Q(tmp / "prog/config/");
    p.userDir = Q(tmp / "user/");
    p.caDir = Q(tmp / "prog/config//ca/");
    p.logDir = Q(tmp / "log/");
    QDir().mkpath(p.configDir);
    QDir().mkpath(p.userDir);
    vyra::client::ClientPathsSetForTest(p);
    ASSERT_NE(vyra::client::SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, "1"), 0) << "a configuration service answered";

    const std::string user = tmp / "user/APConfig.ini";
    std::ofstream(user) << "[SYSTEM]\ndefault-language=1\nclose-button-action=2\ndefault-cursorChoice=1\n"
                           "hide-window-after-share=false\nenable-DataHardAccelerate=0\n";
    struct Kept {
        const char *key;
        const char *value;
    } const kept[] = {{"default-language", "1"},
                      {"close-button-action", "2"},
                      {"default-cursorChoice", "1"},
                      {"hide-window-after-share", "false"},
                      {"enable-DataHardAccelerate", "0"}};
    // Twice: a start that failed to move them must not lose them on the next one either.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Config *cfg = Config::getInstance();
        ASSERT_NE(cfg, nullptr);
        const ConfigData d = cfg->getConfigData();
        EXPECT_EQ(d.language, CORVALINK_LANGUAGE_CHINESE);
        EXPECT_EQ(d.closebutton, 2u);
        EXPECT_EQ(d.cursorChoice, 1u);
        EXPECT_FALSE(d.autohide);
        EXPECT_EQ(d.dataHardAccelerate, 0u);
        Config::deleteSelf();
        QSettings s(Q(user), QSettings::IniFormat);
        for (const Kept &k : kept) {
            EXPECT_EQ(s.value(QStringLiteral("SYSTEM/") + k.key).toString(), QLatin1String(k.value)) << k.key;
        }
    }
}

}  // namespace
