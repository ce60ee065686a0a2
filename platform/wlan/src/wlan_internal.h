/* Test seams of the WLAN layer (hidden). */
#ifndef VYRA_WLAN_INTERNAL_H
#define VYRA_WLAN_INTERNAL_H

#include <functional>
#include <string>

namespace vyra::wlan {

/* Reads the system below root instead of "/sys" (a fixture tree with class/net, class/ieee80211
 * and the devices' rfkill switches); empty gives the system back. */
void SetSysRootForTest(const std::string &root);

/* Replaces NetworkManager's wireless switch (true: switched); an empty function gives it back. */
void SetNetworkManagerSwitchForTest(std::function<bool(bool on)> sw);

}  // namespace vyra::wlan

#endif
