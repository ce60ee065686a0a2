// The client settings: INI lookup, migration into the share configuration (real configuration
// service), EUA values, the application id, setters and saving.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <fstream>
#include <functional>
#include <vector>

#include "ClientPaths.h"
#include "Config.h"
#include "corvalink_sdk_interfaces.h"
#include "client_paths_internal.h"
#include "config_service_env.h"
#include "share_settings.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

using namespace device::vyra;

using vyra::client::GetShareConfig;
using vyra::client::SetShareConfig;

namespace {

// Indexed by ShareConfigId, so the order must follow that enum.
const char *const kSdkDefaults[] = {"0", "0", "1", "1", "0", "0", "0", "0"};

// Gives each test its own folder tree and puts the eight share configuration values back first:
// the service lives as long as the test program, so what one test wrote would otherwise reach the
// next.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::test::StartConfigService();
        vyra::client::ClientPaths p;
        p.programDir = Q(tmp_ / "prog/");
        p.configDir = Q(tmp_ / "prog/config/");
        p.userDir = Q(tmp_ / "user/");
        p.caDir = Q(tmp_ / "prog/config//ca/");
        p.logDir = Q(tmp_ / "log/");
        QDir().mkpath(p.configDir);
        QDir().mkpath(p.userDir);
        vyra::client::ClientPathsSetForTest(p);
        for (int id = 0; id < 8; ++id) {
            ASSERT_EQ(SetShareConfig(static_cast<ShareConfigId>(id), kSdkDefaults[id]), 0);
        }
    }
    void TearDown() override
    {
        // Deleting the settings object writes its files, so it happens while the temporary folder
        // still exists. The application id file may have been left read-only and is made writable
        // again.
        Config::deleteSelf();
        QFile::setPermissions(Q(AppId()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static QString Q(const std::string &s) { return QString::fromStdString(s); }
    std::string User() const { return tmp_ / "user/APConfig.ini"; }
    std::string Default() const { return tmp_ / "prog/config/APConfig.ini"; }
    std::string Eua() const { return tmp_ / "prog/config/EUAConfig.ini"; }
    std::string AppId() const { return tmp_ / "user/ApplicationId.ini"; }
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    // Reads a file with Qt itself, apart from the client's own reader, to show what is really
    // stored. The codec has to be set before the first value is read, or non-ASCII text comes out
    // wrong.
    static QVariant Ini(const std::string &path, const QString &key, const QVariant &absent = QVariant())
    {
        QSettings s(Q(path), QSettings::IniFormat);
        s.setIniCodec("UTF-8");
        return s.value(key, absent);
    }
    // A fresh settings object over the files as they are now.
    Config *Start()
    {
        // The old object saves its files here and the new one then reads them, so this is also how
        // a test sends values through the disk. A Config pointer taken earlier is dead after this
        // call.
        Config::deleteSelf();
        Config *c = Config::getInstance();
        EXPECT_NE(c, nullptr);
        return c;
    }

    vyra::test::TempDir tmp_;
};

// One start of the client: the text of the user file, the text of the default file, and what the
// chosen field must then hold, written as text.
struct LookupCase {
    const char *user;
    const char *def;
    std::function<QString(const ConfigData &)> field;
    const char *expected;
};

TEST_F(ConfigTest, SystemKeysComeFromUserThenDefaultThenBuiltIn)
{
    // Each of these turns one field into text, so that numbers, flags and strings fit the same
    // table.
    auto help = [](const ConfigData &d) { return QString::number(d.helpTipsShow); };
    auto port = [](const ConfigData &d) { return d.tmsPort; };
    auto pcmute = [](const ConfigData &d) { return QString(d.clientplay ? "true" : "false"); };
    auto agreed = [](const ConfigData &d) { return d.userAgreedVersion; };
    auto checked = [](const ConfigData &d) { return QString(d.upgradeChecked ? "true" : "false"); };
    auto awake = [](const ConfigData &d) { return QString(d.keepAwakeOnConnect ? "true" : "false"); };
    auto screen = [](const ConfigData &d) { return QString::number(d.chooseScreen); };
    auto codelen = [](const ConfigData &d) { return QString::number(d.codemode); };
    auto version = [](const ConfigData &d) { return d.clientVersion; };
    // A key counts as found when it is present, whatever its value: help-tips-show=abc gives 0 and
    // not the default file's 5, and an empty tms-port stays empty instead of falling back to 8443
    // or 443. The last row shows that clientVersion is not taken from the file. The key
    // defalut-codelen is spelled the way the client reads it.
    const LookupCase cases[] = {
        {"[SYSTEM]\nhelp-tips-show=3\n", "[SYSTEM]\nhelp-tips-show=5\n", help, "3"},
        {"[SYSTEM]\n", "[SYSTEM]\nhelp-tips-show=5\n", help, "5"},
        {"", "", help, "0"},
        {"[SYSTEM]\nhelp-tips-show=abc\n", "[SYSTEM]\nhelp-tips-show=5\n", help, "0"},
        {"", "", port, "443"},
        {"", "[SYSTEM]\ntms-port=8443\n", port, "8443"},
        {"[SYSTEM]\ntms-port=\n", "[SYSTEM]\ntms-port=8443\n", port, ""},
        {"", "", pcmute, "true"},
        {"[SYSTEM]\ndefault-pcmute=false\n", "[SYSTEM]\ndefault-pcmute=true\n", pcmute, "false"},
        {"", "", agreed, "0.0.0.0"},
        {"", "", checked, "false"},
        {"", "", awake, "true"},
        {"", "[SYSTEM]\nkeep-awake-on-connect=false\n", awake, "false"},
        {"", "[MultiScreen]\nscreenchoice=2\n", screen, "2"},
        {"[MultiScreen]\nscreenchoice=1\n", "[MultiScreen]\nscreenchoice=2\n", screen, "1"},
        {"[SYSTEM]\ndefalut-codelen=9\n", "", codelen, "9"},
        {"[SYSTEM]\nclientVersion=9.9\n", "", version, "0.0.0.0"},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " | " + c.def);
        Write(User(), c.user);
        Write(Default(), c.def);
        Config *cfg = Start();
        ASSERT_NE(cfg, nullptr);
        EXPECT_EQ(c.field(cfg->getConfigData()), QString::fromLatin1(c.expected));
        // The object must be gone before the next case writes its text: Start() would otherwise
        // delete it after that write, and its save would replace the new text with the old record.
        Config::deleteSelf();
        QFile::remove(Q(User()));
    }
}

TEST_F(ConfigTest, CertificateRecordComesFromTheUserFileOnly)
{
    // The default file names another user, and that must not show: without a user file the
    // built-in record stands, valid from 2009 to 2029.
    Write(Default(), "[CertInfoManager]\nuser=Other\n");
    Config *cfg = Start();
    const QCertInfo info = cfg->getCertManagerInfo();
    EXPECT_EQ(info.user, "GlobalSign");
    EXPECT_EQ(info.issuer, "GlobalSign");
    EXPECT_EQ(info.begin, QDateTime(QDate(2009, 3, 18), QTime(10, 0), Qt::LocalTime));
    EXPECT_EQ(info.end, QDateTime(QDate(2029, 3, 18), QTime(10, 0), Qt::LocalTime));

    // What the full save writes reads back the same.
    QCertInfo mine = info;
    // issuer and end keep their built-in values, so the comparison below covers changed and
    // unchanged fields together.
    mine.name = "n";
    mine.number = "42";
    mine.user = "Ünïcode Subject";
    mine.begin = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    cfg->setCertManagerInfo(mine);
    // Start() deletes the object that was set and loads a new one, so the record compared here has
    // been through the file.
    EXPECT_EQ(Start()->getCertManagerInfo(), mine);
}

// sdkBefore is put into the share configuration before the start; record is what the settings
// object must then hold, and sdkAfter what the share configuration must hold.
struct MigrationCase {
    const char *ini;       // user file text
    ShareConfigId id;      // share configuration value involved
    const char *sdkBefore;
    std::function<QString(const ConfigData &)> field;
    const char *record;    // expected record value
    const char *sdkAfter;
    const char *iniKey;    // legacy key and its value after the start ("" absent)
    const char *iniAfter;
};

// A legacy key in the user file wins over the share configuration, is copied there, and is then
// reset to a value that counts as not set. Without that reset the next start would move the old
// value again, over whatever the user chose since. With no legacy key the share configuration's
// value is taken and no key is added to the file.
TEST_F(ConfigTest, MigrationMovesLegacyValuesIntoTheShareConfiguration)
{
    auto lang = [](const ConfigData &d) { return QString::number(d.language); };
    auto hw = [](const ConfigData &d) { return QString::number(d.dataHardAccelerate); };
    auto hide = [](const ConfigData &d) { return QString(d.autohide ? "true" : "false"); };
    auto close = [](const ConfigData &d) { return QString::number(d.closebutton); };
    auto cursor = [](const ConfigData &d) { return QString::number(d.cursorChoice); };
    // First row: the file says 1 and the share configuration 2, so the record and the share
    // configuration become 1 and the key goes to 0. For the hidden window only the exact text "1"
    // means true: "true" and "01" both read as false, and the stored text is left as it was.
    const MigrationCase cases[] = {
        {"[SYSTEM]\ndefault-language=1\n", SHARE_CONFIG_LANGUAGE, "2", lang, "1", "1", "default-language", "0"},
        {"", SHARE_CONFIG_LANGUAGE, "2", lang, "2", "2", "default-language", ""},
        {"[SYSTEM]\nenable-DataHardAccelerate=0\n", SHARE_CONFIG_DATA_HARD_ACCELERATE, "1", hw, "0", "0",
         "enable-DataHardAccelerate", "1"},
        {"", SHARE_CONFIG_DATA_HARD_ACCELERATE, "0", hw, "0", "0", "enable-DataHardAccelerate", ""},
        {"[SYSTEM]\nhide-window-after-share=false\n", SHARE_CONFIG_HIDE_WINDOW, "1", hide, "false", "0",
         "hide-window-after-share", "1"},
        {"", SHARE_CONFIG_HIDE_WINDOW, "1", hide, "true", "1", "hide-window-after-share", ""},
        {"", SHARE_CONFIG_HIDE_WINDOW, "true", hide, "false", "true", "hide-window-after-share", ""},
        {"", SHARE_CONFIG_HIDE_WINDOW, "01", hide, "false", "01", "hide-window-after-share", ""},
        {"[SYSTEM]\nclose-button-action=2\n", SHARE_CONFIG_CLOSE_BUTTON, "0", close, "2", "2", "close-button-action", "0"},
        {"", SHARE_CONFIG_CLOSE_BUTTON, "3", close, "3", "3", "close-button-action", ""},
        {"[SYSTEM]\ndefault-cursorChoice=1\n", SHARE_CONFIG_CURSOR_CHOICE, "0", cursor, "1", "1", "default-cursorChoice",
         "0"},
        {"", SHARE_CONFIG_CURSOR_CHOICE, "2", cursor, "2", "2", "default-cursorChoice", ""},
    };
    for (const MigrationCase &c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " sdk " + c.sdkBefore);
        Write(User(), c.ini);
        ASSERT_EQ(SetShareConfig(c.id, c.sdkBefore), 0);
        Config *cfg = Start();
        EXPECT_EQ(c.field(cfg->getConfigData()), QString::fromLatin1(c.record));
        EXPECT_EQ(GetShareConfig(c.id), c.sdkAfter);
        EXPECT_EQ(Ini(User(), QString("SYSTEM/") + c.iniKey, "").toString(), QString::fromLatin1(c.iniAfter));
        // The next start takes the share configuration's value.
        EXPECT_EQ(c.field(Start()->getConfigData()), QString::fromLatin1(c.record));
        Config::deleteSelf();
        QFile::remove(Q(User()));
        // The next case may use another key, and this one would keep its value in the running
        // service.
        ASSERT_EQ(SetShareConfig(c.id, kSdkDefaults[c.id]), 0);
    }
}

TEST_F(ConfigTest, UnknownLanguageEverywhereTakesTheSystemLanguage)
{
    ASSERT_EQ(SetShareConfig(SHARE_CONFIG_LANGUAGE, "0"), 0);
    Config *cfg = Start();
    // The expected language is asked for and not fixed, so the test holds on a machine set to any
    // language. The number found must also reach the share configuration, not just the record.
    const CORVALINK_LANGUAGE os = Config::getLanguage();
    EXPECT_EQ(cfg->getConfigData().language, os);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_LANGUAGE), std::to_string(os));
}

TEST_F(ConfigTest, EuaPortAtOrAboveTheLimitIsDropped)
{
    // 1949003492 is the largest port kept; one more gives 0, as do -1 and a text that is no
    // number. An empty version likewise reads as 0.
    const struct {
        const char *port;
        int32_t expected;
    } cases[] = {{"1949003492", 1949003492}, {"1949003493", 0}, {"-1", 0}, {"443", 443}, {"x", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        // The address holds a blank on purpose: it has to come back whole, not cut at "a".
        Write(Eua(), std::string("[SYSTEM]\nupgrade-url=https://up.example.test/a b\n[EUA]\neua-address=eua.test\n"
                                 "eua-port=") + c.port + "\neua-version=\n");
        Config *cfg = Start();
        const EuaData eua = cfg->getEuaData();
        EXPECT_EQ(eua.euaPort, c.expected);
        EXPECT_EQ(eua.euaVersion, 0);
        EXPECT_EQ(eua.euaAddress, "eua.test");
        EXPECT_EQ(eua.upgradeUrl, "https://up.example.test/a b");
        Config::deleteSelf(); // writes EUAConfig.ini back
        // The corrected port is what gets saved: a file that came in with -1 or x now holds 0.
        EXPECT_EQ(Ini(Eua(), "EUA/eua-port").toString(), QString::number(static_cast<uint32_t>(c.expected)));
    }
}

TEST_F(ConfigTest, ApplicationIdOfOtherLengthIsReplacedOnceAndTheFileLocked)
{
    // Only the length decides: 31, 33 and 0 characters are replaced, while the last id, 12 signs
    // and 20 letters, has the right 32 and is kept although a generated id would never look like
    // that.
    const struct {
        std::string id;
        bool replaced;
    } cases[] = {{std::string(31, 'a'), true}, {std::string(33, 'b'), true}, {"", true},
                 {"!@#$%^&*()_+ABCDEFGHIJKLMNOPQRST", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The case before may have left the file read-only, and the write below would then fail
        // without a word.
        QFile::setPermissions(Q(AppId()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Write(AppId(), "[ApplicationId]\nuuid=" + c.id + "\n");
        const std::string before = vyra::test::ReadFile(AppId());
        const QString id = Start()->getConfigData().uuid;
        if (!c.replaced) {
            EXPECT_EQ(id.toStdString(), c.id);
            // An accepted id must leave the file the same byte for byte, not merely hold the same
            // value.
            EXPECT_EQ(vyra::test::ReadFile(AppId()), before);
            continue;
        }
        EXPECT_EQ(id.size(), 32);
        EXPECT_TRUE(QRegExp("[0-9a-f]{32}").exactMatch(id)) << id.toStdString();
        EXPECT_EQ(Ini(AppId(), "ApplicationId/uuid").toString(), id);
        // Taking the owner's write permission away is the lock that keeps the id from being
        // replaced later.
        EXPECT_FALSE(QFileInfo(Q(AppId())).permissions() & QFileDevice::WriteOwner);
        // Written once: a later id lives in memory only.
        QString other(32, 'z');
        Config::getInstance()->setUUID(other);
        EXPECT_EQ(Config::getInstance()->getConfigData().uuid, other);
        EXPECT_EQ(Ini(AppId(), "ApplicationId/uuid").toString(), id);
    }
}

TEST_F(ConfigTest, SettersWriteTheShareConfigurationOnlyOnChangeExceptTheNearbyCard)
{
    Config *cfg = Start();
    // A value changed behind the object's back shows whether a setter wrote.
    ASSERT_EQ(SetShareConfig(SHARE_CONFIG_HIDE_WINDOW, "7"), 0);
    // Setting the value the record already has must leave the foreign "7" alone; the flipped value
    // two lines on must overwrite it. From the default "1" the record starts as true, so the flip
    // stores "0".
    cfg->setAutohide(cfg->getConfigData().autohide);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_HIDE_WINDOW), "7");
    cfg->setAutohide(!cfg->getConfigData().autohide);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_HIDE_WINDOW), cfg->getConfigData().autohide ? "1" : "0");

    ASSERT_EQ(SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, "7"), 0);
    cfg->setClosebutton(cfg->getConfigData().closebutton);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_CLOSE_BUTTON), "7");
    cfg->setClosebutton(4);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_CLOSE_BUTTON), "4");

    // The language at the start depends on the machine; going through English first makes the call
    // with Chinese a real change everywhere.
    cfg->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    cfg->setLanguage(CORVALINK_LANGUAGE_CHINESE);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_LANGUAGE), "1");
    cfg->setHardAccelerate(0);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_DATA_HARD_ACCELERATE), "0");
    cfg->setCursorChoice(2);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_CURSOR_CHOICE), "2");
    cfg->setOpenOfUltrasound(1);
    EXPECT_EQ(GetShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH), "1");
    EXPECT_TRUE(cfg->isOpenOfUltrasound());

    // In the second round the object already holds 1 while the key has been put back to "0".
    // Finding "1" again shows that this setter writes without looking for a change.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(SetShareConfig(SHARE_CONFIG_SHOW_P2P_CARD, "0"), 0);
        cfg->setOpenOfP2PCard(1);
        EXPECT_EQ(GetShareConfig(SHARE_CONFIG_SHOW_P2P_CARD), "1");
        EXPECT_TRUE(cfg->isOpenOfP2PCard());
        ASSERT_EQ(SetShareConfig(SHARE_CONFIG_SHOW_P2P_ENABLE, "0"), 0);
        cfg->setP2PEnable(1);
        EXPECT_TRUE(cfg->isP2PEnable());
    }
    // The object was last told 1, yet it answers false: the card's state is read from the share
    // configuration at each question, and only the exact text "1" counts as on.
    ASSERT_EQ(SetShareConfig(SHARE_CONFIG_SHOW_P2P_CARD, "01"), 0);
    EXPECT_FALSE(cfg->isOpenOfP2PCard());
}

TEST_F(ConfigTest, FullSaveWritesItsKeysOnlyAndSingleKeysSurviveUntilCovered)
{
    Config *cfg = Start();
    // These writes go to the user file and leave the record alone. The full save that follows thus
    // shows which keys it covers: agreed-version keeps its 7, while agree-privacy returns to the
    // false still held in the record.
    cfg->saveSingleConfigData("user-agreed-version", "3.1.0.2");
    cfg->saveSingleConfigData("agreed-version", 7);
    cfg->saveSingleConfigData("agree-privacy", true);
    cfg->setHelpTips(9); // a full save
    EXPECT_EQ(Ini(User(), "SYSTEM/user-agreed-version").toString(), "3.1.0.2");
    EXPECT_EQ(Ini(User(), "SYSTEM/agreed-version").toInt(), 7);
    EXPECT_EQ(Ini(User(), "SYSTEM/help-tips-show").toUInt(), 9u);
    // The record's value wins at the full save for a key the full save covers.
    EXPECT_EQ(Ini(User(), "SYSTEM/agree-privacy").toBool(), false);
    // The language lives in the share configuration. A full save that brought the legacy key back
    // would make the next start move it in again.
    EXPECT_FALSE(Ini(User(), "SYSTEM/default-language").isValid());

    // A single-key write through its setter, file untouched for an equal value.
    cfg->setKeepScreenOn(false);
    EXPECT_EQ(Ini(User(), "SYSTEM/keep-awake-on-connect").toBool(), false);
    // With the file gone, any write would create it anew, so its absence at the end proves that
    // equal values were not saved.
    QFile::remove(Q(User()));
    cfg->setKeepScreenOn(false);
    cfg->setClientplay(cfg->getConfigData().clientplay);
    EXPECT_FALSE(QFileInfo::exists(Q(User())));
}

TEST_F(ConfigTest, TextOutsideAsciiReadsBackAsWritten)
{
    const std::string url = "https://会议.example.test/路径?q=é";
    Write(User(), "[SYSTEM]\ntms-url=" + url + "\nsupport-url=https://ß.test\n");
    Config *cfg = Start();
    EXPECT_EQ(cfg->getConfigData().tmsUrl.toStdString(), url);
    QString version = QString::fromUtf8("版本 2");
    // The full save rewrites values that were only read as well as the one just set, so both
    // addresses must survive the encoding along with the new version text.
    cfg->setServiceVison(version); // full save
    const ConfigData again = Start()->getConfigData();
    EXPECT_EQ(again.tmsUrl.toStdString(), url);
    EXPECT_EQ(again.supportUrl.toStdString(), "https://ß.test");
    EXPECT_EQ(again.upgradeVersion, version);
}

// The files lie in the user's folder: Qt's serialised forms in them (a corrupt variant, huge
// counts, a date of a zone that does not exist) are texts like any other, the client starts,
// writes the file back and keeps every key it does not own.
TEST_F(ConfigTest, HostileValuesAreTextsAndTheOtherKeysSurviveTheRewrite)
{
    const std::string corrupt = "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10)";
    const std::string hugeList = "@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)";
    const std::string hugeText = "@Variant(\\0\\0\\0\\n\\0\\xff\\xff\\xff\\xf0)";
    const std::string hugeBytes = "@Variant(\\0\\0\\0\\f\\0\\xff\\xff\\xff\\xf0)";
    const std::string hugeMap = "@Variant(\\0\\0\\0\\b\\0\\xff\\xff\\xff\\xf0)";
    const std::string date = "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1\\x87\\xfb\\xb2";
    // Known keys, certificate dates and an [Extra] group the client does not own all get such
    // values. In upgrade-version the doubled "@" is Qt's way to write a text that starts with one
    // "@".
    Write(User(), "[SYSTEM]\ntms-url=" + hugeList + "\ntms-port=" + corrupt + "\nsupport-url=" + hugeText +
                      "\nupgrade-version=@@1.2.3.4\nhelp-tips-show=" + hugeBytes +
                      "\n[CertInfoManager]\nname=room\nbegin=" + date +
                      "\\x3\\0\\0\\0\\xe\\0N\\0o\\0/\\0Z\\0o\\0n\\0e)\nend=" + date +
                      "\\x3\\xff\\xff\\xff\\xf0)\n[Extra]\nkept=yes\nmap=" + hugeMap + "\nlist=a, " + hugeList +
                      ", c\nsize=@Size(1 2)\nrect=@Rect(1 2 3 4)\n");
    // Read as text this is 19 characters long and not 32, so the client must replace it with a new
    // id.
    Write(AppId(), "[ApplicationId]\nuuid=" + hugeText + "\n");
    // Builds the expected strings. It knows just the escapes used in the forms above: any letter
    // other than 0, t, n, f or x is taken as a backspace, so a new escape in a form needs a case
    // here.
    auto text = [](const std::string &form) {
        // The form as the INI syntax reads it: "\0" and "\xNN" are characters.
        QString out;
        for (size_t i = 0; i < form.size(); ++i) {
            if (form[i] != '\\') {
                out += QLatin1Char(form[i]);
            } else if (form[i + 1] == 'x') {
                size_t end = i + 2;
                // A hex escape runs as far as there are hex digits, as in the INI syntax: "\x7f\0"
                // is one character 7f and then a NUL, because the backslash ends the digits.
                while (end < form.size() && std::isxdigit(static_cast<unsigned char>(form[end]))) {
                    ++end;
                }
                out += QChar(static_cast<ushort>(std::stoul(form.substr(i + 2, end - i - 2), nullptr, 16)));
                // Stops on the last digit, since the loop's own step moves past it.
                i = end - 1;
            } else {
                const char c = form[++i];
                out += QLatin1Char(c == '0' ? '\0' : c == 't' ? '\t' : c == 'n' ? '\n' : c == 'f' ? '\f' : '\b');
            }
        }
        return out;
    };

    for (int start = 0; start < 2; ++start) { // as found, then as the client wrote it back
        SCOPED_TRACE(start);
        Config *cfg = Start();
        const ConfigData d = cfg->getConfigData();
        EXPECT_EQ(d.tmsUrl, text(hugeList));
        EXPECT_EQ(d.tmsPort, text(corrupt));
        EXPECT_EQ(d.supportUrl, text(hugeText));
        EXPECT_EQ(d.upgradeVersion, QStringLiteral("@1.2.3.4"));
        // A text that is no number reads as 0, here as for the plain "abc" in the lookup test.
        EXPECT_EQ(d.helpTipsShow, 0u);
        EXPECT_EQ(d.uuid.size(), 32);
        const QCertInfo cert = cfg->getCertManagerInfo();
        EXPECT_EQ(cert.name, QStringLiteral("room"));
        // Dates that cannot be read fall back to the built-in ones, while the name beside them is
        // kept: one bad value does not cost the whole record.
        EXPECT_EQ(cert.begin, QDateTime(QDate(2009, 3, 18), QTime(10, 0), Qt::LocalTime));
        EXPECT_EQ(cert.end, QDateTime(QDate(2029, 3, 18), QTime(10, 0), Qt::LocalTime));
        Config::deleteSelf(); // the full save
    }
    // What was written Qt reads too, every value a text.
    EXPECT_EQ(Ini(User(), "Extra/kept").toString(), "yes");
    EXPECT_EQ(Ini(User(), "Extra/map").toString(), text(hugeMap));
    // The list must stay three entries, with the strange one in the middle still a text.
    EXPECT_EQ(Ini(User(), "Extra/list").toStringList(), (QStringList{"a", text(hugeList), "c"}));
    // Qt would turn a bare @Size(1 2) into a size, whose toString() is empty. Getting the text
    // back means that the rewrite doubled the leading "@".
    EXPECT_EQ(Ini(User(), "Extra/size").toString(), "@Size(1 2)");
    EXPECT_EQ(Ini(User(), "Extra/rect").toString(), "@Rect(1 2 3 4)");
    EXPECT_EQ(Ini(User(), "SYSTEM/upgrade-version").toString(), "@1.2.3.4");
    // The fallback date has replaced the unreadable one in the file, so Qt now finds a proper date
    // there.
    EXPECT_EQ(Ini(User(), "CertInfoManager/begin").toDateTime(),
              QDateTime(QDate(2009, 3, 18), QTime(10, 0), Qt::LocalTime));
}

// Stands in for the share service and notes each screen type it is given, in order; a call that
// does not come leaves no entry, which is how a skipped change shows.
class ScreenRecorder : public device::vyra::ShareServiceController {
public:
    int SetDisplayScreen(ShareAppScreenType type) override
    {
        types.push_back(type);
        return 0;
    }
    std::vector<int> types;
};

TEST_F(ConfigTest, ChosenScreenGoesToTheControllerAsItsScreenType)
{
    Config *cfg = Start();
    cfg->setChooseScreen(3); // no controller: stored and saved all the same
    EXPECT_EQ(Ini(User(), "MultiScreen/screenchoice").toUInt(), 3u);
    ScreenRecorder rec;
    cfg->setShareServiceController(&rec);
    // Starting from 3, the choice 5 reaches the controller as type 1, then 0 as 0, 2 as 2, the
    // second 2 is not sent, and 1 goes as 1: four calls for five settings.
    for (uint32_t choice : {5u, 0u, 2u, 2u, 1u}) {
        cfg->setChooseScreen(choice);
    }
    EXPECT_EQ(rec.types, (std::vector<int>{1, 0, 2, 1})); // the repeated 2 is no change
    EXPECT_EQ(cfg->getConfigData().chooseScreen, 1u);
    EXPECT_EQ(Ini(User(), "MultiScreen/screenchoice").toUInt(), 1u);
    // rec ends with this function, but the settings object lives on until TearDown, so it must let
    // go of the pointer first.
    cfg->setShareServiceController(nullptr);
}

TEST_F(ConfigTest, RunTimeStateStartsEmptyAndIsNeverStored)
{
    Config *cfg = Start();
    EXPECT_FALSE(cfg->getIsFullChecking());
    EXPECT_FALSE(cfg->getIsConnected());
    cfg->setIsFullChecking(true);
    cfg->setIsConnected(true);
    cfg->setProjectCodes({"123456"});
    EXPECT_TRUE(cfg->getIsFullChecking());
    // The new object is loaded from the files the old one saved, so a flag or code that had been
    // stored would turn up here.
    Config *next = Start();
    EXPECT_FALSE(next->getIsFullChecking());
    EXPECT_FALSE(next->getTempData().isConnected);
    EXPECT_TRUE(next->getTempData().projectCodes.isEmpty());
    // TranslucentWindowsSupported answers true on a platform other than xcb; on xcb it takes a
    // running compositing manager.
    EXPECT_TRUE(next->isSupportTranslucent());
    EXPECT_EQ(next->getCurrentLang(), 0);
}

// The run-time record is written on the GUI thread while the diagnosis threads read it: a reader
// always sees one whole record (the code list and the flags written together), never a list torn
// by a writer (a fault the ThreadSanitizer tree reports as a race without the record's lock).
TEST_F(ConfigTest, RunTimeStateReadWhileWrittenOnAnotherThread)
{
    Config *cfg = Start();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // The same number goes in twice, so a list mixed from two writes would show as two
            // different entries.
            cfg->setProjectCodes({QString::number(i), QString::number(i)});
            // The flags change at different rates, every round and every second round, so the
            // writer keeps touching other fields of the same record while it is being read.
            cfg->setIsConnected((i & 1) != 0);
            cfg->setIsSupportBYOM((i & 2) != 0);
        }
        stop = true;
    });
    int reads = 0;
    // The second condition makes sure of at least one read, even when the writer has finished all
    // its rounds before this thread gets here.
    while (!stop.load() || reads == 0) {
        const TempData t = cfg->getTempData();
        // Until the writer's first round the list is rightly empty, so that is no failure.
        if (!t.projectCodes.isEmpty()) {
            ASSERT_EQ(2, t.projectCodes.size());
            EXPECT_EQ(t.projectCodes[0], t.projectCodes[1]);
        }
        (void)cfg->getIsConnected();
        ++reads;
    }
    writer.join();
    // After the join nothing writes any more, and the last round, i = 1999, must be what remains.
    EXPECT_EQ(QStringList({"1999", "1999"}), cfg->getTempData().projectCodes);
}

} // namespace
