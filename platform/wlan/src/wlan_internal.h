/* Test seams of the WLAN layer (hidden). */
#ifndef VYRA_WLAN_INTERNAL_H
#define VYRA_WLAN_INTERNAL_H

#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyra::wlan {

/* Reads the system below root instead of "/sys" (a fixture tree with class/net, class/ieee80211
 * and the devices' rfkill switches); empty gives the system back. */
void SetSysRootForTest(const std::string &root);

/* Replaces NetworkManager's wireless switch (true: switched); an empty function gives it back. */
void SetNetworkManagerSwitchForTest(std::function<bool(bool on)> sw);

/* Replaces the kernel's wireless device dump: fills the nl80211 family id and the received bytes
 * (true: answered); an empty function gives the kernel back. */
void SetWiphyDumpForTest(std::function<bool(uint16_t *family, std::vector<uint8_t> *bytes)> dump);

/* Appends one datagram of fd to out; false on a time-out or an error, for a datagram longer
 * than one read takes (32 KiB), which would arrive cut, and for one that would take out past
 * maxTotal bytes. */
bool ReceiveDatagram(int fd, std::vector<uint8_t> *out, size_t maxTotal);

}  // namespace vyra::wlan

#endif
