/* The client's settings: one process-wide object holding the user's choices from the client's
 * INI files and from the SDK's share configuration, the upgrade and directory server addresses,
 * the application id and the run-time state the windows share. GUI thread only. */
#ifndef VYRA_SHARE_CONFIG_H
#define VYRA_SHARE_CONFIG_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <cstdint>

#include "corvalink_sdk_types.h"
#include "libvyra_share_component_export.h"

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

/* The client's language, kept in the SDK's language setting as its decimal text. */
enum CORVALINK_LANGUAGE : int32_t {
    CORVALINK_LANGUAGE_UNKNOWN = 0,
    CORVALINK_LANGUAGE_CHINESE = 1,
    CORVALINK_LANGUAGE_ENGLISH = 2,
};

struct VYRA_SHARE_COMPONENT_API ConfigData {
    bool clientplay = true;
    bool autohide = true;
    CORVALINK_LANGUAGE language = CORVALINK_LANGUAGE_UNKNOWN;
    uint32_t codemode = 0;
    uint32_t closebutton = 0;
    uint32_t cursorChoice = 0;
    QString clientVersion;
    uint32_t chooseScreen = 0;
    uint32_t helpTipsShow = 0;
    uint32_t dataHardAccelerate = 1;
    QString uuid;
    QString tmsUrl;
    QString tmsPort;
    QString supportUrl;
    QString upgradeVersion;
    bool upgradeChecked = true;
    QString userAgreedVersion;
    bool agreePrivacy = false;
    uint32_t ultrasound = 0;
    int32_t agreedVersion = 0;
    bool keepAwakeOnConnect = true;
};

struct VYRA_SHARE_COMPONENT_API EuaData {
    QString upgradeUrl;
    QString upgradeUrlEn;
    QString euaAddress;
    int32_t euaPort = 0;
    QString euaUnicode;
    int32_t euaVersion = 0;
};

struct VYRA_SHARE_COMPONENT_API TempData {
    QStringList projectCodes;
    bool isSupportBYOM = false;
    bool isSwitchOpen = false;
    bool isConnected = false;
};

struct VYRA_SHARE_COMPONENT_API QCertInfo {
    QString name;
    QString number;
    QString user;
    QString issuer;
    QDateTime begin;
    QDateTime end;

    bool operator==(const QCertInfo &o) const
    {
        return name == o.name && number == o.number && user == o.user && issuer == o.issuer && begin == o.begin &&
               end == o.end;
    }
    bool operator!=(const QCertInfo &o) const { return !(*this == o); }
};

class VYRA_SHARE_COMPONENT_API Config {
public:
    /* The settings object; made and loaded on the first call (after the SDK has been created:
     * loading moves old INI values into the SDK's share configuration). Null when it cannot be
     * allocated. */
    static Config *getInstance();
    /* Saves the user settings and EUAConfig.ini, then destroys the object. */
    static void deleteSelf();

    void save();
    ConfigData getConfigData() const { return m_dataConfig; }
    EuaData getEuaData() const { return m_euaData; }
    /* The temporary record is also read by the diagnosis threads: every access holds its lock. */
    TempData getTempData() const
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        return m_tempData;
    }
    QCertInfo getCertManagerInfo() const { return m_certInfo; }
    void saveSingleConfigData(const QString &key, const QVariant &value);

    void setLanguage(CORVALINK_LANGUAGE language);
    void setClosebutton(uint32_t value);
    void setAutohide(bool value);
    void setHardAccelerate(uint32_t value);
    void setCursorChoice(uint32_t value);
    void setOpenOfUltrasound(uint32_t value);
    void setOpenOfP2PCard(uint32_t value);
    void setP2PEnable(int value);
    void setHelpTips(uint32_t value);
    void setUpdate(bool value);
    void setClientplay(bool value);
    void setAgreePrivacy(bool value);
    void setServiceVison(QString &version);
    void setCertManagerInfo(QCertInfo &info);
    void setChooseScreen(uint32_t value);
    void setKeepScreenOn(bool value);
    void setUUID(QString &uuid);
    void setShareServiceController(device::vyra::ShareServiceController *controller);
    void setIsSupportBYOM(bool value)
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        m_tempData.isSupportBYOM = value;
    }
    void setIsSwitchOpen(bool value)
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        m_tempData.isSwitchOpen = value;
    }
    void setIsConnected(bool value)
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        m_tempData.isConnected = value;
    }
    void setProjectCodes(const QStringList &codes)
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        m_tempData.projectCodes = codes;
    }
    /* The full-check flag is also read and cleared on the SDK's event thread. */
    void setIsFullChecking(bool value) { m_fullChecking.store(value); }

    bool isOpenOfUltrasound() const { return m_dataConfig.ultrasound == 1; }
    bool isOpenOfP2PCard();
    bool isP2PEnable();
    bool getIsConnected() const
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        return m_tempData.isConnected;
    }
    bool getIsFullChecking() const { return m_fullChecking.load(); }
    /* Whether translucent windows show as such (on X11: a compositing manager runs). */
    bool isSupportTranslucent() const;
    /* The language the user interface runs in (1 Chinese, 2 English), set by the program's entry
     * when it installs the translations; 0 until then. */
    int getCurrentLang() const { return m_currentLang; }
    void setCurrentLang(int language) { m_currentLang = language; }
    int GetSystemlanguage() const { return 0; }
    /* The OS language: Chinese when the first UI language is exactly "zh-CN", else English. */
    static CORVALINK_LANGUAGE getLanguage();

    static Config *m_instance;

private:
    Config();
    ~Config() = default;
    Config(const Config &) = delete;
    Config &operator=(const Config &) = delete;

    void init();
    void initConfigData();
    void initApplicationID();
    void initEuaData();
    void migrateConfigData();
    void saveConfigData();
    void saveEuaData();
    void checkUUID();
    QString genUUID();
    uint32_t genRandomUnsignedInt();
    void dealApplicationIDFile();

    EuaData m_euaData;
    ConfigData m_dataConfig;
    TempData m_tempData;
    mutable std::mutex m_tempLock;
    QCertInfo m_certInfo;
    std::atomic<bool> m_fullChecking{false};
    device::vyra::ShareServiceController *m_controller = nullptr;
    int m_currentLang = 0;
};

#endif
