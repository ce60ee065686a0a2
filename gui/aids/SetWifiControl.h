/* The WLAN facts the client's start-up check and the WLAN prompt need: how many WLAN interfaces
 * there are, whether the first one's radio is on, switching it on, and whether Wi-Fi Direct
 * projection is possible here. Stateless; every call reads the system afresh through the WLAN
 * platform layer and logs failures, which turn into the neutral answer. */
#ifndef CORVALINK_AIDS_SET_WIFI_CONTROL_H
#define CORVALINK_AIDS_SET_WIFI_CONTROL_H

#include <QString>

#include <cstdint>

/* Radio states, with the values of the WLAN radio state of the design. */
enum DOT11_RADIO_STATE : uint32_t {
    dot11_radio_state_unknown = 0,
    dot11_radio_state_on = 1,
    dot11_radio_state_off = 2,
};

/* The system's version facts, for the log. */
struct PlatformInfo {
    uint32_t majorVersion;
    uint32_t minorVersion;
    int32_t wow64;     /* always 0 here: the program runs natively */
    uint32_t pageSize; /* bytes */
    QString name;      /* "Linux <kernel release>" */
};

class SetWifiControl {
public:
    static unsigned GetWifiInterfaceNum();
    /* The first interface's software radio state: 1 on (also when unknown), 2 off; false on
     * any failure with state unchanged. */
    static bool QueryWifiInterfacePhysicStatus(unsigned &state);
    /* True only when the radio reads on; a failed read counts as off. */
    static bool IsWifiRadioOn();
    static bool SetWifiInterface(DOT11_RADIO_STATE state);
    static void SwitchWifiOn();
    /* Wi-Fi Direct projection is possible when the platform reports the newest WLAN feature
     * level (it does whenever the system has WLAN support). */
    static bool IsSupportWIFIDirect();
    static bool GetPlatformInfo(PlatformInfo &info);
};

#endif
