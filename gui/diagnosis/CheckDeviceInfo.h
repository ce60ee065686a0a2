/* The process-wide answers about this PC for the diagnosis: system version and the BYOM and
 * Wi-Fi Direct gates, network adapters and addresses, graphics adapters, Wi-Fi, Miracast, the
 * virtual devices and their service, administrator rights, the client version; and the three
 * items that other services measure, asked through the inspection service.
 *
 * Any thread may call. The device facts come through DiagnosisFacts, which reads the real system
 * unless a test replaces it. */
#ifndef CORVALINK_CHECK_DEVICE_INFO_H
#define CORVALINK_CHECK_DEVICE_INFO_H

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "DiagnosisFacts.h"

struct UtilOSInfo {
    int major = 0;
    int minor = 0; // the build: the third number of the version text
    int arch = 0;
    std::string systemOsName;
};

/* The Windows rules of the version gates, kept as pure functions of their texts. */
namespace diagnosis {
/* Splits "a.b.c" into major a and build c; a missing or non-numeric part counts as 0. */
void ParseVersionText(const QString &text, int *major, int *build);
/* Wi-Fi Direct needs major 10 or more and build 19041 or more. */
bool WindowsP2PVersionGate(int major, int build);
/* BYOM status 3 (system too old): major below 10 or build 19040 or lower. */
bool WindowsByomTooOld(int major, int build);
/* Words 2, 4 and 5 of "<product name> <bits> bit": at least 10, at least 2004, exactly 64. A
 * missing word counts as 0. */
bool WindowsByomTextGate(const QString &osText);
} // namespace diagnosis

class CheckDeviceInfo {
public:
    static CheckDeviceInfo *getInstance();

    QString GetOsVersion();
    bool UtilGetOsInfo(UtilOSInfo &info);
    bool GetOsVersionIsSupportBYOM();
    bool GetOsVersionIsSupportP2P();
    /* What the Wi-Fi Direct system row shows: the system's name and version, and, where the
     * system has Wi-Fi Direct but the computer lacks the Wi-Fi stack it runs over, that this is
     * what is missing (the system itself is not at fault). */
    QString GetOsVersionForP2P();
    int GetBYOMStatus();
    QStringList GetLocalIp();
    std::vector<std::string> GetAdapters();
    std::vector<QString> GetGraphicsCard();
    bool IsSupportWirelessNetwork();
    bool GetIsWiFiNetworkOpen();
    bool IsRealtekAdapter();
    bool IsWiFiDirectAdapterPresent();
    bool IsNotAX201Adapter();
    bool IsWlanAdapterSupportWiFiDirect();
    bool IsCompatibleNetworkadapter();
    bool IsSupportP2P();
    bool IsInstallBYOMDriven();
    bool IsStartBYOMService();
    bool IsAdministrators();
    QString GetClientVersion();

    /* Inspection items (blocking; never on the GUI thread). */
    QString GetMicrophonePickUp();
    QStringList GetMulticastCapability();
    QString GetNetCapability(QString ip);
    bool StopNetCapability();
    bool StopOmNetCapability();

    /* Replaces the device facts (tests); the adapter caches are emptied. */
    void setFacts(const diagnosis::DiagnosisFacts &facts);
    /* The bound of every inspection wait in ms (tests); 0 gives back the item's own time-out
     * plus five seconds. */
    static void setInspectBoundMs(int ms);

private:
    CheckDeviceInfo();
    CheckDeviceInfo(const CheckDeviceInfo &) = delete;
    CheckDeviceInfo &operator=(const CheckDeviceInfo &) = delete;

    diagnosis::DiagnosisFacts facts() const;
    /* The version gate of Wi-Fi Direct, and the adapter checks that end both P2P decisions. */
    bool p2pVersionOk();
    bool p2pAdapterChecks();
    std::vector<std::string> cachedAdapters(std::vector<std::string> &cache);

    mutable std::mutex m_lock; // the facts, the OS texts and the two caches
    diagnosis::DiagnosisFacts m_facts;
    QString m_osDisplayVersion;
    QString m_osVersion;
    std::vector<std::string> m_adapterList;
    std::vector<std::string> m_realtekAdapterList;
};

/* The inspection client's answer callback (registered by the constructor). */
void InspectModuleCallBack(uint32_t msgId, uint32_t arg1, uint32_t arg2, const void *data);

#endif
