/* Reading the kernel's wireless device answers (generic netlink, nl80211): bounds-checked walks
 * over received bytes, which may hold several messages. */
#ifndef VYRA_WLAN_NL80211_PARSE_H
#define VYRA_WLAN_NL80211_PARSE_H

#include <cstddef>
#include <cstdint>
#include <map>

namespace vyra::wlan {

/* Interface types a wireless device supports, as bits 1 << type. */
using IftypeMap = std::map<uint32_t, uint32_t>; // wiphy index -> type bits

constexpr uint32_t kIftypeP2pClient = 8; // NL80211_IFTYPE_P2P_CLIENT
constexpr uint32_t kIftypeP2pGo = 9;     // NL80211_IFTYPE_P2P_GO

enum class ParseResult { kMore, kDone, kError };

/* The family id of the controller's answer to a family lookup; 0 when it holds none. */
uint16_t ParseFamilyId(const uint8_t *data, size_t len);

/* Adds the supported interface types of every wiphy message of family `family` in data to map
 * (a wiphy split over several messages adds up). kDone after the dump's end, kError for an error
 * answer or a message that does not fit; at most kMaxWiphys devices are kept. */
ParseResult ParseWiphyDump(const uint8_t *data, size_t len, uint16_t family, IftypeMap *map);

constexpr size_t kMaxWiphys = 64;

}  // namespace vyra::wlan

#endif
