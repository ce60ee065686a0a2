// The adapter table of the network items, read from the system's adapter list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "devm_items.h"
#include "devm_server_internal.h"

namespace {

// Null stands for the system's own GetAdaptersAddresses, so storing null restores the normal
// source.
std::atomic<DevmAdapterSource> g_source{nullptr};

const char *const kVirtualWords[] = {"Virtual", "Hyper-V", "VMware", "TAP", "vEthernet",
                                     "Loopback", "Bluetooth", "VPN", "VirtualBox"};
const char *const kP2pWords[] = {"P2P", "Wi-Fi Direct", "Microsoft Wi-Fi Direct", "Virtual WiFi", "Hosted Network",
                                 "Mesh"};

// Cuts text that is too long and ends the result with a zero byte. size must be at least 1: at 0,
// size - 1u would wrap to the largest value.
void CopyText(char *dst, size_t size, const char *src)
{
    size_t n = strnlen(src, size - 1u);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The interface type decides first; the name is searched only when the type is neither Ethernet
// nor IEEE 802.11.
int32_t AdapterType(uint32_t ifType, const char *internalName)
{
    if (ifType == DEVM_IF_TYPE_ETHERNET) {
        return VYRA_OM_DEVM_NET_TYPE_ETHERNET;
    }
    if (ifType == DEVM_IF_TYPE_IEEE80211) {
        return VYRA_OM_DEVM_NET_TYPE_WLAN;
    }
    if (strstr(internalName, "Bluetooth") != nullptr) {
        return VYRA_OM_DEVM_NET_TYPE_BLUETOOTH;
    }
    return VYRA_OM_DEVM_NET_TYPE_OTHER;
}

// The last usable IPv4 address wins. An fe80:: address fills the IPv6 field only until another
// kind has been seen: fe80::1, 2001:db8::5, fe80::2 leaves 2001:db8::5. A field without a match
// keeps the zeros of the cleared table.
void TakeAddresses(const IP_ADAPTER_ADDRESSES *a, NetworkAdapterRecord &r)
{
    bool globalV6 = false;
    for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->firstUnicastAddress; u != nullptr; u = u->next) {
        char text[INET6_ADDRSTRLEN] = {0};
        if ((u->family != AF_INET && u->family != AF_INET6) || inet_ntop(u->family, u->addr, text, sizeof(text)) == nullptr) {
            continue;
        }
        if (u->family == AF_INET) {
            if (strstr(text, "169.254") == nullptr) {
                CopyText(r.ipv4, sizeof(r.ipv4), text);
            }
        } else if (strncmp(text, "fe80::", 6) != 0) {
            CopyText(r.ipv6, sizeof(r.ipv6), text);
            globalV6 = true;
        } else if (!globalV6) {
            CopyText(r.ipv6, sizeof(r.ipv6), text);
        }
    }
}

}  // namespace

void DevmItemsSetAdapterSourceForTest(DevmAdapterSource source) { g_source.store(source); }

// Returns 2 for loopback, 1 for a virtual adapter and 0 for the rest. The type is tested before
// the description, so a null description still gives 2 or 1 for the types named here.
int IsVirtualAdapter(uint32_t ifType, const char *description)
{
    if (ifType == DEVM_IF_TYPE_LOOPBACK) {
        return 2;
    }
    if (ifType == DEVM_IF_TYPE_PROP_VIRTUAL || ifType == DEVM_IF_TYPE_TUNNEL) {
        return 1;
    }
    if (description == nullptr) {
        return 0;
    }
    for (const char *w : kVirtualWords) {
        if (strstr(description, w) != nullptr) {
            return 1;
        }
    }
    return 0;
}

bool IsP2pAdapterName(const char *description)
{
    if (description == nullptr) {
        return false;
    }
    for (const char *w : kP2pWords) {
        if (strstr(description, w) != nullptr) {
            return true;
        }
    }
    return false;
}

std::string MaskAddress(const char *addr)
{
    if (addr == nullptr || addr[0] == '\0') {
        return std::string();
    }
    const std::string text(addr);
    size_t colons = 0;
    for (char c : text) {
        colons += c == ':' ? 1u : 0u;
    }
    if (colons >= 2u) {
        // Up to the third ':' (the last one when there are only two), then "::".
        size_t cut = 0;
        size_t seen = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ':' && ++seen == (colons == 2u ? 2u : 3u)) {
                cut = i;
                break;
            }
        }
        return text.substr(0, cut) + "::";
    }
    if (colons == 1u) {
        return text;
    }
    const size_t first = text.find('.');
    const size_t last = text.rfind('.');
    if (first == std::string::npos || first == last) {
        return text;
    }
    return text.substr(0, first) + ".*.*" + text.substr(last);
}

// A call without a buffer asks for the size, then calls with a buffer fetch the list. The table is
// cleared before either, so after a failure (-1) a table that was passed in holds count 0.
int getNetworkAdapterInfo(NetworkAdapterTable *table)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "in getNetworkAdapterInfo");
    if (table == nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[Devm] Null ptr");
        return -1;
    }
    memset(table, 0, sizeof(*table));
    DevmAdapterSource source = g_source.load();
    if (source == nullptr) {
        source = GetAdaptersAddresses;
    }
    uint32_t size = 0;
    uint32_t ret = source(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, nullptr, &size);
    if (ret != ERROR_BUFFER_OVERFLOW) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "GetAdaptersAddresses failed, error: %d", static_cast<int>(ret));
    }
    // The size decides, not the code returned: a first call that fails in another way but names a
    // size still goes on.
    if (size == 0u) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "GetAdapterAddresses failed");
        return -1;
    }
    IP_ADAPTER_ADDRESSES *list = nullptr;
    // The list may grow between the two calls: ask again with the size the second call names.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Drops the buffer of the previous attempt; in the first round list is null and free does
        // nothing. malloc then uses the size left by the last call.
        free(list);
        list = static_cast<IP_ADAPTER_ADDRESSES *>(malloc(size));
        if (list == nullptr) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "malloc failed, error");
            return -1;
        }
        ret = source(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, list, &size);
        if (ret != ERROR_BUFFER_OVERFLOW) {
            break;
        }
    }
    if (ret != NO_ERROR) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "GetAdapterAddresses failed");
        free(list);
        return -1;
    }
    uint32_t k = 0;
    for (const IP_ADAPTER_ADDRESSES *a = list; a != nullptr && k < DEVM_ITEM_ADAPTER_MAX; a = a->next, ++k) {
        NetworkAdapterRecord &r = table->records[k];
        const int kind = IsVirtualAdapter(a->ifType, a->description);
        // A loopback adapter keeps its slot as zeros, since k advances in the loop header. count
        // includes it, so readers must expect blank records.
        if (kind == 2) {
            continue;
        }
        CopyText(r.description, sizeof(r.description), a->description);
        r.type = AdapterType(a->ifType, a->adapterName);
        r.up = a->operStatus == IF_OPER_STATUS_UP ? 1u : 0u;
        // A virtual adapter is listed with its description, type and state but without addresses.
        if (kind == 0) {
            TakeAddresses(a, r);
        }
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "ipv4Addr %s, ipv6 %s ,adapterName %s", MaskAddress(r.ipv4).c_str(),
                     MaskAddress(r.ipv6).c_str(), r.description);
    }
    table->count = k;
    free(list);
    return 0;
}
