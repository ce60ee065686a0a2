/*
 * Answers questions about the WLAN radio and the system through the vyra_wlan calls and uname, and
 * switches the radio on or off. Each call asks anew and keeps no state here, and failures are
 * logged and turned into plain results such as 0 or false.
 */
#include "SetWifiControl.h"

#include <QDebug>

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vyra_wlan.h"

// Returns 0 both when there is no interface and when the query fails; only the log tells them
// apart.
unsigned SetWifiControl::GetWifiInterfaceNum()
{
    qInfo() << "before WlanOpenHandle ";
    const uint32_t level = VyraWlanFeatureLevel();
    qInfo() << "after WlanOpenHandle ";
    if (level == 0) {
        qInfo() << "WlanOpenHandle failed with error: " << VYRA_WLAN_ERR_UNSUPPORTED;
        return 0;
    }
    qInfo() << "before WlanEnumInterfaces ";
    uint32_t count = 0;
    const int rc = VyraWlanInterfaceCount(&count);
    qInfo() << "after WlanEnumInterfaces ";
    if (rc != VYRA_WLAN_OK) {
        qInfo() << "WlanEnumInterfaces failed with error: " << rc;
        return 0;
    }
    qInfo() << "GetWifiInterfaceNum: " << count;
    return count;
}

// On failure state keeps the caller's value, so callers must initialise it.
bool SetWifiControl::QueryWifiInterfacePhysicStatus(unsigned &state)
{
    uint32_t read = dot11_radio_state_unknown;
    const int rc = VyraWlanGetRadioState(&read);
    if (rc != VYRA_WLAN_OK) {
        qInfo() << "Query fail" << rc;
        return false;
    }
    // Only the software state counts; unknown counts as on.
    state = read == VYRA_WLAN_RADIO_OFF ? dot11_radio_state_off : dot11_radio_state_on;
    return true;
}

bool SetWifiControl::IsWifiRadioOn()
{
    // Starting from off means that a failed query reads as off, while a successful query with an
    // unknown state reads as on.
    unsigned state = dot11_radio_state_off;
    QueryWifiInterfacePhysicStatus(state);
    return state == dot11_radio_state_on;
}

bool SetWifiControl::SetWifiInterface(DOT11_RADIO_STATE state)
{
    const int rc = VyraWlanSetRadioState(static_cast<uint32_t>(state));
    if (rc == VYRA_WLAN_OK) {
        qInfo() << "on/off wifi success";
        return true;
    }
    qInfo() << "on/off wifi failed: " << rc;
    return false;
}

// The result is dropped, so a failure shows only in the log.
void SetWifiControl::SwitchWifiOn() { (void)SetWifiInterface(dot11_radio_state_on); }

bool SetWifiControl::GetPlatformInfo(PlatformInfo &info)
{
    utsname u{};
    if (uname(&u) != 0) {
        return false;
    }
    char *end = nullptr;
    // Parsing stops at the first character that is no digit. The release "5.15.0-generic" gives
    // major 5 and minor 15, and one without a dot after the major number gives minor 0.
    const unsigned long major = std::strtoul(u.release, &end, 10);
    unsigned long minor = 0;
    if (end != nullptr && *end == '.') {
        minor = std::strtoul(end + 1, nullptr, 10);
    }
    const long page = sysconf(_SC_PAGESIZE);
    info.majorVersion = static_cast<uint32_t>(major);
    info.minorVersion = static_cast<uint32_t>(minor);
    info.wow64 = 0;
    // sysconf returns -1 on failure, which is stored as 0.
    info.pageSize = page > 0 ? static_cast<uint32_t>(page) : 0;
    info.name = QStringLiteral("Linux ") + QString::fromLocal8Bit(u.release);
    return true;
}

bool SetWifiControl::IsSupportWIFIDirect()
{
    // The platform data is only logged. If reading it fails, the zeros and the empty name are
    // logged, and the feature level alone decides the result.
    PlatformInfo info{0, 0, 0, 0, QString()};
    if (!GetPlatformInfo(info)) {
        qInfo() << "Error: " << errno;
    }
    qInfo() << "platform name [" << info.name << "], version [" << info.majorVersion << "." << info.minorVersion
            << "], arch [" << info.wow64 << "], page [" << info.pageSize << "]";
    return VyraWlanFeatureLevel() >= VYRA_WLAN_FEATURE_LEVEL_NEWEST;
}
