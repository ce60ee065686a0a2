/*
 * Holds the client's settings in one lazily created object, filled from the user's ini file, the
 * installed defaults and the share configuration. Start-up reads the files first, then moves
 * choices still held by old ini keys into the share configuration and fetches the others from
 * there. Afterwards the setters of cached values skip an unchanged one, update memory and write to
 * the store that owns the setting. The application id has a file of its own, which is made
 * read-only once written.
 */
#include "Config.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/random.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "ClientPaths.h"
#include "CommenMethod.h"
#include "corvalink_sdk_interfaces.h"
#include "commen_method_internal.h"
#include "config_files.h"
#include "ini_file.h"
#include "share_settings.h"

using namespace device::vyra;

namespace vyra {
namespace client {

// The user's settings and the application id live in the user folder, the defaults and the EUA
// file in the installed config folder. Each call asks for the folders again, so replaced paths
// take effect at once.
QString UserConfigFile() { return ClientPathsGet().userDir + AP_CONFIG_INI; }
QString DefaultConfigFile() { return ClientPathsGet().configDir + AP_CONFIG_INI; }
QString EuaConfigFile() { return ClientPathsGet().configDir + EUA_CONFIG_INI; }
QString AppIdFile() { return ClientPathsGet().userDir + QStringLiteral("ApplicationId.ini"); }

// A missing file is only logged; the read goes on and fills the structure with empty texts and
// zeros, so no earlier values survive in the fields it sets.
void ReadEuaFile(const QString &path, EuaData &eua)
{
    if (!QFileInfo::exists(path)) {
        qInfo() << "EUAConfig.ini" << "not exists";
    }
    const IniFile s = IniFile::Load(path);
    ReadEuaValues([&s](const char *key) { return s.value(QLatin1String(key)); }, eua);
}

void ReadEuaValues(const std::function<QVariant(const char *key)> &value, EuaData &eua)
{
    // An absent value reads as the empty text or 0, as anything that is no text or number does.
    eua.upgradeUrl = QUrl(value("SYSTEM/upgrade-url").toString()).toString();
    eua.upgradeUrlEn = QUrl(value("SYSTEM/upgrade-url-en").toString()).toString();
    eua.euaAddress = value("EUA/eua-address").toString();
    eua.euaPort = value("EUA/eua-port").toInt();
    eua.euaUnicode = value("EUA/eua-unicode").toString();
    eua.euaVersion = value("EUA/eua-version").toInt();
    // The cast makes one comparison cover both ends: -1 becomes 4294967295 and is reset to 0 just
    // like a value that is too large. What remains lies between 0 and 1949003492.
    if (static_cast<uint32_t>(eua.euaPort) >= 1949003493u) {
        qInfo() << "euaPort >= 1949003493";
        eua.euaPort = 0;
    }
}

void WriteEuaFile(const QString &path, const EuaData &eua)
{
    // Loading first keeps the file's other keys, because only the six values below are replaced
    // before it is saved.
    IniFile s = IniFile::Load(path);
    s.setValue(QStringLiteral("SYSTEM/upgrade-url"), eua.upgradeUrl);
    s.setValue(QStringLiteral("SYSTEM/upgrade-url-en"), eua.upgradeUrlEn);
    s.setValue(QStringLiteral("EUA/eua-address"), eua.euaAddress);
    s.setValue(QStringLiteral("EUA/eua-port"), static_cast<uint32_t>(eua.euaPort));
    s.setValue(QStringLiteral("EUA/eua-unicode"), eua.euaUnicode);
    s.setValue(QStringLiteral("EUA/eua-version"), static_cast<uint32_t>(eua.euaVersion));
    (void)s.Save(path);
}

} // namespace client
} // namespace vyra

using namespace vyra::client;

namespace {

const char kSystem[] = "SYSTEM";

// A SYSTEM (or MultiScreen) key: the user's value, else the installed default, else built-in.
class TwoFileLookup {
public:
    // Keeps references to both files, so they must outlive the lookup. The slash is added here:
    // group "SYSTEM" and name "tms-port" give the key "SYSTEM/tms-port".
    TwoFileLookup(const IniFile &user, const IniFile &def, const QString &group)
        : user_(user), def_(def), group_(group + QLatin1Char('/'))
    {
    }
    QVariant value(const QString &name, const QVariant &builtIn) const
    {
        const QString key = group_ + name;
        // Presence decides, not content: a key the user's file holds with an empty value still
        // hides the installed default.
        if (user_.contains(key)) {
            return user_.value(key);
        }
        if (def_.contains(key)) {
            return def_.value(key);
        }
        return builtIn;
    }
    // The built-in value stands in only for a key absent from both files. A present text that is
    // no number converts to 0, so "abc" for enable-DataHardAccelerate gives 0 and not the built-in
    // 1.
    uint32_t toUInt(const QString &key, uint32_t builtIn) const { return value(key, builtIn).toUInt(); }
    int32_t toInt(const QString &key, int32_t builtIn) const { return value(key, builtIn).toInt(); }
    bool toBool(const QString &key, bool builtIn) const { return value(key, builtIn).toBool(); }
    QString toText(const QString &key, const QString &builtIn) const { return value(key, builtIn).toString(); }

private:
    const IniFile &user_;
    const IniFile &def_;
    QString group_;
};

// Empty or non-numeric text gives 0, so callers for which 0 is a real setting must test for empty
// text themselves.
uint32_t UnsignedOf(const std::string &text) { return QString::fromStdString(text).toUInt(); }
// The signed and unsigned overloads keep each value's own range when it is written as decimal
// text.
std::string Text(uint32_t v) { return std::to_string(v); }
std::string Text(int32_t v) { return std::to_string(v); }

QDateTime DefaultCertTime(int year)
{
    return QDateTime(QDate(year, 3, 18), QTime(10, 0, 0), Qt::LocalTime);
}

// The old key is the only copy of the user's choice until the share configuration holds it: the
// caller clears it only when this write succeeded, so a failed write is tried again next start.
bool MovedToShareConfig(ShareConfigId id, const std::string &value, const char *key)
{
    // SetShareConfig reports success as 0.
    if (SetShareConfig(id, value) != 0) {
        qWarning() << "migrateConfigData keeps" << key << ": share configuration not written";
        return false;
    }
    return true;
}

} // namespace

Config *Config::m_instance = nullptr;

// Creation takes no lock, so the first call has to finish before other threads ask for the object.
// The nothrow form can yield null when the object's own memory cannot be allocated.
Config *Config::getInstance()
{
    if (m_instance == nullptr) {
        m_instance = new (std::nothrow) Config();
    }
    return m_instance;
}

// Both files are saved before the object goes, as values changed only in memory would be lost with
// it. Pointers obtained earlier are dead afterwards, and the next getInstance builds a new object
// from the files.
void Config::deleteSelf()
{
    if (m_instance != nullptr) {
        m_instance->saveConfigData();
        m_instance->saveEuaData();
        delete m_instance;
        m_instance = nullptr;
    }
}

Config::Config()
{
    init();
}

// The order matters: migration decides by the values initConfigData has read, and the language
// check below needs the outcome of the migration.
void Config::init()
{
    initConfigData();
    initApplicationID();
    initEuaData();
    migrateConfigData();
    // Reached with an unknown language when, for example, the share configuration returned empty
    // text, which converts to 0. The system language is then used in memory only, and nothing is
    // written.
    if (m_dataConfig.language == CORVALINK_LANGUAGE_UNKNOWN) {
        m_dataConfig.language = getLanguage();
    }
    qInfo() << "data.codemode = " << m_dataConfig.codemode;
    qInfo() << "data.helpTipsShow = " << m_dataConfig.helpTipsShow;
    qInfo() << "data.clientplay = " << (m_dataConfig.clientplay ? "true" : "false");
    qInfo() << "data.closebutton = " << m_dataConfig.closebutton;
    qInfo() << "data.autohide = " << m_dataConfig.autohide;
    qInfo() << "data.language = " << static_cast<int>(m_dataConfig.language);
    qInfo() << "data.cursorChoice = " << m_dataConfig.cursorChoice;
    qInfo() << "data.clientVersion = " << m_dataConfig.clientVersion;
    qInfo() << "data.chooseScreen = " << m_dataConfig.chooseScreen;
    qInfo() << "data.ultrasound = " << m_dataConfig.ultrasound;
}

void Config::initConfigData()
{
    const QString userPath = UserConfigFile();
    const QString defPath = DefaultConfigFile();
    if (!QFileInfo::exists(userPath)) {
        qInfo() << userPath << "not exists";
    }
    if (!QFileInfo::exists(defPath)) {
        qInfo() << defPath << "default file not exists";
    }
    const IniFile user = IniFile::Load(userPath);
    const IniFile def = IniFile::Load(defPath);

    // The lookup works on these two loaded copies, so all the values below come from one state of
    // each file.
    const TwoFileLookup sys(user, def, QLatin1String(kSystem));
    ConfigData &d = m_dataConfig;
    d.helpTipsShow = sys.toUInt("help-tips-show", 0);
    // This spelling is the stored key and is repeated in saveConfigData. Changing it in one place
    // or both would lose the values users already have.
    d.codemode = sys.toUInt("defalut-codelen", 0);
    d.clientplay = sys.toBool("default-pcmute", true);
    d.closebutton = static_cast<uint32_t>(sys.toInt("close-button-action", 0));
    d.autohide = sys.toBool("hide-window-after-share", true);
    d.language = static_cast<CORVALINK_LANGUAGE>(sys.toInt("default-language", 0));
    d.dataHardAccelerate = static_cast<uint32_t>(sys.toInt("enable-DataHardAccelerate", 1));
    d.cursorChoice = static_cast<uint32_t>(sys.toInt("default-cursorChoice", 0));
    // Not read from either file; the value starts fixed at each start.
    d.clientVersion = QStringLiteral("0.0.0.0");
    d.tmsUrl = sys.toText("tms-url", QString());
    d.tmsPort = sys.toText("tms-port", QStringLiteral("443"));
    d.supportUrl = sys.toText("support-url", QString());
    d.userAgreedVersion = sys.toText("user-agreed-version", QStringLiteral("0.0.0.0"));
    d.upgradeChecked = sys.toBool("upgrade-checked", false);
    d.upgradeVersion = sys.toText("upgrade-version", QStringLiteral("0.0.0.0"));
    // Read from the share configuration alone: the ini files have no key for it, so it takes no
    // part in the migration. Unreadable text gives 0.
    d.ultrasound = UnsignedOf(GetShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH));
    d.agreePrivacy = sys.toBool("agree-privacy", false);
    d.agreedVersion = sys.toInt("agreed-version", 0);
    d.keepAwakeOnConnect = sys.toBool("keep-awake-on-connect", true);

    // Same order of user file, default file and built-in value, but in a group of its own.
    d.chooseScreen = TwoFileLookup(user, def, QStringLiteral("MultiScreen")).toUInt("screenchoice", 0);

    // The certificate values come from the user's file only; a CertInfoManager group in the
    // installed defaults is not consulted.
    m_certInfo.name = user.value(QStringLiteral("CertInfoManager/name"), QString()).toString();
    m_certInfo.user = user.value(QStringLiteral("CertInfoManager/user"), QStringLiteral("GlobalSign")).toString();
    m_certInfo.issuer = user.value(QStringLiteral("CertInfoManager/issuer"), QStringLiteral("GlobalSign")).toString();
    m_certInfo.number = user.value(QStringLiteral("CertInfoManager/number"), QString()).toString();
    // A date that is not one this program wrote reads as the default.
    m_certInfo.begin = DateTimeFromIni(user.value(QStringLiteral("CertInfoManager/begin")), DefaultCertTime(2009));
    m_certInfo.end = DateTimeFromIni(user.value(QStringLiteral("CertInfoManager/end")), DefaultCertTime(2029));
}

void Config::initApplicationID()
{
    // A missing file or key gives an empty id, which checkUUID then replaces because its length is
    // not 32.
    m_dataConfig.uuid = IniFile::Load(AppIdFile()).value(QStringLiteral("ApplicationId/uuid"), QString()).toString();
    checkUUID();
}

void Config::initEuaData()
{
    ReadEuaFile(EuaConfigFile(), m_euaData);
}

// An ini value other than the neutral one is a choice not moved yet: it is written to the share
// configuration and the ini key is set to neutral. With close-button-action 2, "2" is stored and
// the key becomes "0"; the next start sees 0 and reads "2" back. The neutral key is kept rather
// than removed, so that it also hides a differing installed default, which would otherwise be
// migrated again at every start.
void Config::migrateConfigData()
{
    ConfigData &d = m_dataConfig;
    if (d.language != CORVALINK_LANGUAGE_UNKNOWN) {
        if (MovedToShareConfig(SHARE_CONFIG_LANGUAGE, Text(static_cast<int32_t>(d.language)), "default-language")) {
            saveSingleConfigData("default-language", "0");
        }
    } else {
        const std::string sdk = GetShareConfig(SHARE_CONFIG_LANGUAGE);
        qInfo() << "innerController->GetShareConfig CONFIG_LANGUAGE --> " << QString::fromStdString(sdk);
        // "0" says that no language has been chosen. The system language is taken and stored, so
        // later starts find a definite value even if the system language changes.
        if (sdk == "0") {
            d.language = getLanguage();
            qInfo() << "migrateConfigData GetShareConfig language = UNKNOWN, getLanguage =" << static_cast<int>(d.language);
            SetShareConfig(SHARE_CONFIG_LANGUAGE, Text(static_cast<int32_t>(d.language)));
        } else {
            d.language = static_cast<CORVALINK_LANGUAGE>(UnsignedOf(sdk));
        }
    }

    // The neutral value here is 1, not 0, so a 0 in the ini file is a real choice and has to be
    // moved.
    if (d.dataHardAccelerate != 1) {
        if (MovedToShareConfig(SHARE_CONFIG_DATA_HARD_ACCELERATE, Text(d.dataHardAccelerate), "enable-DataHardAccelerate")) {
            saveSingleConfigData("enable-DataHardAccelerate", "1");
        }
    } else {
        // An unreadable share configuration leaves the value the files gave.
        const std::string sdk = GetShareConfig(SHARE_CONFIG_DATA_HARD_ACCELERATE);
        // Without this test an unreadable text would convert to 0 and silently turn the neutral 1
        // into a different setting.
        if (!sdk.empty()) {
            d.dataHardAccelerate = UnsignedOf(sdk);
        }
    }

    // True is neutral, so only false can be a choice waiting to be moved. On the way back exactly
    // "1" means true and other non-empty text means false.
    if (d.autohide) {
        const std::string sdk = GetShareConfig(SHARE_CONFIG_HIDE_WINDOW);
        if (!sdk.empty()) {
            d.autohide = sdk == "1";
        }
    } else {
        if (MovedToShareConfig(SHARE_CONFIG_HIDE_WINDOW, "0", "hide-window-after-share")) {
            saveSingleConfigData("hide-window-after-share", "1");
        }
    }

    if (d.closebutton != 0) {
        if (MovedToShareConfig(SHARE_CONFIG_CLOSE_BUTTON, Text(d.closebutton), "close-button-action")) {
            saveSingleConfigData("close-button-action", "0");
        }
    } else {
        // No test for empty text is needed here: it converts to 0, the value the setting already
        // has in this branch. The same holds for cursorChoice below.
        d.closebutton = UnsignedOf(GetShareConfig(SHARE_CONFIG_CLOSE_BUTTON));
        qInfo() << "migrateConfigData GetShareConfig m_dataConfig.closebutton  =" << d.closebutton;
    }

    if (d.cursorChoice != 0) {
        if (MovedToShareConfig(SHARE_CONFIG_CURSOR_CHOICE, Text(d.cursorChoice), "default-cursorChoice")) {
            saveSingleConfigData("default-cursorChoice", "0");
        }
    } else {
        d.cursorChoice = UnsignedOf(GetShareConfig(SHARE_CONFIG_CURSOR_CHOICE));
    }
}

// Takes the key without its group and changes just that one in a freshly loaded file. Other
// settings changed in memory are not written along with it.
void Config::saveSingleConfigData(const QString &key, const QVariant &value)
{
    IniFile user = IniFile::Load(UserConfigFile());
    user.setValue(QLatin1String(kSystem) + QLatin1Char('/') + key, value);
    (void)user.Save(UserConfigFile());
}

// The settings migrated to the share configuration are left out on purpose: writing closebutton 2
// here would put a choice back into its ini key, and the next start would push it over the newer
// shared value. Values that came from the installed defaults are written too, so after a save the
// user's file decides them and later changes to those defaults no longer show.
void Config::saveConfigData()
{
    IniFile user = IniFile::Load(UserConfigFile());
    const ConfigData &d = m_dataConfig;
    const QString sys = QLatin1String(kSystem) + QLatin1Char('/');
    user.setValue(sys + "defalut-codelen", d.codemode);
    user.setValue(sys + "help-tips-show", d.helpTipsShow);
    user.setValue(sys + "default-pcmute", d.clientplay);
    user.setValue(sys + "tms-url", d.tmsUrl);
    user.setValue(sys + "tms-port", d.tmsPort);
    user.setValue(sys + "support-url", d.supportUrl);
    user.setValue(sys + "upgrade-checked", d.upgradeChecked);
    user.setValue(sys + "upgrade-version", d.upgradeVersion);
    user.setValue(sys + "agree-privacy", d.agreePrivacy);
    user.setValue(sys + "keep-awake-on-connect", d.keepAwakeOnConnect);
    user.setValue(QStringLiteral("MultiScreen/screenchoice"), d.chooseScreen);
    user.setValue(QStringLiteral("CertInfoManager/name"), m_certInfo.name);
    user.setValue(QStringLiteral("CertInfoManager/user"), m_certInfo.user);
    user.setValue(QStringLiteral("CertInfoManager/issuer"), m_certInfo.issuer);
    user.setValue(QStringLiteral("CertInfoManager/number"), m_certInfo.number);
    // The dates are stored as QDateTime values, the form initConfigData hands to DateTimeFromIni
    // at the next start.
    user.setValue(QStringLiteral("CertInfoManager/begin"), m_certInfo.begin);
    user.setValue(QStringLiteral("CertInfoManager/end"), m_certInfo.end);
    (void)user.Save(UserConfigFile());
}

// Writes back to the file in the installed config folder that the data was read from, not to the
// user folder.
void Config::saveEuaData()
{
    WriteEuaFile(EuaConfigFile(), m_euaData);
}

void Config::save()
{
    saveConfigData();
    saveEuaData();
}

// The language lives in the share configuration, so the ini file is not touched. Memory changes
// first and keeps the new value whatever the write returns.
void Config::setLanguage(CORVALINK_LANGUAGE language)
{
    if (m_dataConfig.language == language) {
        return;
    }
    m_dataConfig.language = language;
    SetShareConfig(SHARE_CONFIG_LANGUAGE, Text(static_cast<int32_t>(language)));
}

void Config::setClosebutton(uint32_t value)
{
    if (m_dataConfig.closebutton == value) {
        return;
    }
    // Set before the write, so a repeated call with the same value returns early and does not try
    // a failed write again.
    m_dataConfig.closebutton = value;
    const int res = SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, Text(value));
    qInfo() << "setClosebutton m_dataConfig.closebutton  =" << value << "res =" << res;
}

void Config::setAutohide(bool value)
{
    if (m_dataConfig.autohide == value) {
        return;
    }
    m_dataConfig.autohide = value;
    // Must be exactly "1" or "0", since the migration reads the setting back by comparing with
    // "1".
    SetShareConfig(SHARE_CONFIG_HIDE_WINDOW, value ? "1" : "0");
}

void Config::setHardAccelerate(uint32_t value)
{
    if (m_dataConfig.dataHardAccelerate == value) {
        return;
    }
    m_dataConfig.dataHardAccelerate = value;
    const int res = SetShareConfig(SHARE_CONFIG_DATA_HARD_ACCELERATE, Text(value));
    qInfo() << "setHardAccelerate m_dataConfig.setHardAccelerate  =" << value << "res =" << res;
}

void Config::setCursorChoice(uint32_t value)
{
    if (m_dataConfig.cursorChoice == value) {
        return;
    }
    m_dataConfig.cursorChoice = value;
    SetShareConfig(SHARE_CONFIG_CURSOR_CHOICE, Text(value));
}

void Config::setOpenOfUltrasound(uint32_t value)
{
    if (m_dataConfig.ultrasound == value) {
        return;
    }
    m_dataConfig.ultrasound = value;
    SetShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, Text(value));
}

// No copy is kept in memory, so there is nothing to compare with: each call writes, and
// isOpenOfP2PCard asks the share configuration again.
void Config::setOpenOfP2PCard(uint32_t value)
{
    qInfo() << "setOpenOfP2PCard ~~~ " << value;
    SetShareConfig(SHARE_CONFIG_SHOW_P2P_CARD, Text(value));
}

void Config::setP2PEnable(int value)
{
    qInfo() << "setP2P_CARD_ENABLE " << value;
    // Negative values are written with their sign; isP2PEnable takes exactly "1" as enabled, so 2
    // or -1 read back as disabled.
    SetShareConfig(SHARE_CONFIG_SHOW_P2P_ENABLE, Text(static_cast<int32_t>(value)));
}

// This setting belongs to the user's file. Saving writes the whole set of saveConfigData, so other
// values changed in memory reach the file as well.
void Config::setHelpTips(uint32_t value)
{
    if (m_dataConfig.helpTipsShow == value) {
        return;
    }
    m_dataConfig.helpTipsShow = value;
    saveConfigData();
}

void Config::setUpdate(bool value)
{
    if (m_dataConfig.upgradeChecked == value) {
        return;
    }
    m_dataConfig.upgradeChecked = value;
    saveConfigData();
}

void Config::setClientplay(bool value)
{
    if (m_dataConfig.clientplay == value) {
        return;
    }
    m_dataConfig.clientplay = value;
    saveConfigData();
}

void Config::setAgreePrivacy(bool value)
{
    if (m_dataConfig.agreePrivacy == value) {
        return;
    }
    m_dataConfig.agreePrivacy = value;
    saveConfigData();
}

// The text is stored as the upgrade version and compared as plain text, so "1.0" and "1.0.0" count
// as different. The argument is not changed.
void Config::setServiceVison(QString &version)
{
    if (m_dataConfig.upgradeVersion == version) {
        return;
    }
    m_dataConfig.upgradeVersion = version;
    saveConfigData();
}

void Config::setCertManagerInfo(QCertInfo &info)
{
    // The certificate data is compared and replaced as a whole, so a difference found by its
    // comparison leads to one save for all the fields.
    if (m_certInfo == info) {
        return;
    }
    m_certInfo = info;
    saveConfigData();
}

void Config::setChooseScreen(uint32_t value)
{
    if (m_dataConfig.chooseScreen == value) {
        return;
    }
    m_dataConfig.chooseScreen = value;
    if (m_controller != nullptr) {
        // 0 and 2 select their own screens and any other number selects screen 1. Only the
        // controller gets the mapped type: a value of 5 shows screen 1 but is remembered and saved
        // as 5.
        const ShareAppScreenType type =
            value == 0 ? SHARE_SCREEN_0 : (value == 2 ? SHARE_SCREEN_2 : SHARE_SCREEN_1);
        qInfo() << " ShareAppScreenType type " << static_cast<int>(type);
        m_controller->SetDisplayScreen(type);
    }
    saveConfigData();
}

void Config::setKeepScreenOn(bool value)
{
    if (m_dataConfig.keepAwakeOnConnect == value) {
        return;
    }
    m_dataConfig.keepAwakeOnConnect = value;
    // Only this key is written, unlike in the setters that save the whole set.
    saveSingleConfigData("keep-awake-on-connect", value);
    if (!getIsConnected()) {
        qInfo() << "not connect not set";
    }
}

// The length is not checked here. An id that is not 32 characters long is accepted now, but
// checkUUID replaces it when it is read at the next start.
void Config::setUUID(QString &uuid)
{
    if (m_dataConfig.uuid == uuid) {
        return;
    }
    m_dataConfig.uuid = uuid;
    dealApplicationIDFile();
}

// Only remembers the pointer and sends nothing, so a screen chosen earlier is not passed on by
// this call. With null, setChooseScreen just stores and saves its value.
void Config::setShareServiceController(device::vyra::ShareServiceController *controller)
{
    qInfo() << " setShareServiceController ";
    m_controller = controller;
}

bool Config::isOpenOfP2PCard()
{
    const std::string text = GetShareConfig(SHARE_CONFIG_SHOW_P2P_CARD);
    qInfo() << "isOpenOfP2PCard result = " << QString::fromStdString(text);
    // Only the exact text "1" means open, so an empty answer reads as closed.
    return text == "1";
}

bool Config::isP2PEnable()
{
    const std::string text = GetShareConfig(SHARE_CONFIG_SHOW_P2P_ENABLE);
    qInfo() << "isP2P_CARD_ENABLE result = " << QString::fromStdString(text);
    return text == "1";
}

// Only the exact tag "zh-CN" selects Chinese; "zh-TW", or an empty text when the system names no
// language, gives English.
CORVALINK_LANGUAGE Config::getLanguage()
{
    return FirstUiLanguage() == QLatin1String("zh-CN") ? CORVALINK_LANGUAGE_CHINESE : CORVALINK_LANGUAGE_ENGLISH;
}

// Length is the only test: 32 characters of any content are kept. A new id goes to memory first
// and then to the file, and stays in use for this run even when the file cannot be written.
void Config::checkUUID()
{
    if (m_dataConfig.uuid.size() == 32) {
        return;
    }
    const QString id = genUUID();
    if (id.size() == 32 && id != m_dataConfig.uuid) {
        m_dataConfig.uuid = id;
        dealApplicationIDFile();
    }
    qInfo() << "UploadingLogsDialog::CheckUUID";
}

QString Config::genUUID()
{
    QString id;
    for (int i = 0; i < 4; ++i) {
        // Each number becomes eight hexadecimal digits padded with zeros, so 0x2af gives
        // "000002af". Without the padding a small number would shorten the id, and checkUUID would
        // reject it for not having 4 x 8 = 32 characters.
        id += QStringLiteral("%1").arg(genRandomUnsignedInt(), 8, 16, QLatin1Char('0'));
    }
    return id;
}

uint32_t Config::genRandomUnsignedInt()
{
    uint32_t value = 0;
    // A short read counts as a failure too, since part of the value would still be zero. The
    // fallback is the low 32 bits of the millisecond clock, which keeps the id at its full length.
    if (::getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
        qWarning() << "generate random failed";
        return static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
    }
    return value;
}

void Config::dealApplicationIDFile()
{
    const QString path = AppIdFile();
    // The id is written once: a read-only file keeps the id it has, whoever runs the client
    // (the owner's write bit is checked, not the caller's access, which root always has).
    const QFileInfo info(path);
    // A missing file passes this test and is created below. When the file is read-only, an id
    // given to setUUID lasts only until the program ends.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) {
        qInfo() << "ApplicationId.ini is read-only, id kept in memory";
        return;
    }
    {
        IniFile ids = IniFile::Load(path);
        ids.setValue(QStringLiteral("ApplicationId/uuid"), m_dataConfig.uuid);
        (void)ids.Save(path);
    }
    // Removing the write permission after the save is what makes the test above hold from the next
    // call on. Done before the save, it could stop the id from being written at all.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
}
