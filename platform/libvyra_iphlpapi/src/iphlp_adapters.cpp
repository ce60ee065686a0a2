/*
 * The adapter enumeration and the interface entry: the kernel's interface list in its order,
 * the unicast addresses of each from the kernel's address list, and the type, backing and
 * state of each from the interface tree and the kernel's flags.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "iphlp_internal.h"

namespace {

// One address in network order. An IPv4 address takes the first 4 bytes of addr and the other 12
// stay zero, so all 16 can be copied whatever the family.
struct Unicast {
    uint16_t family;
    uint8_t prefixLength;
    uint8_t addr[16];
};

struct Adapter {
    std::string name;
    uint32_t index = 0;
    // Stays 0 when the address list holds no entry for this interface.
    unsigned int flags = 0;
    std::vector<Unicast> addrs;
};

uint8_t PrefixLength(const struct sockaddr *mask, uint16_t family)
{
    if (mask == nullptr || mask->sa_family != family) {
        return 0;
    }
    const uint8_t *bytes = nullptr;
    size_t len = 0;
    if (family == AF_INET) {
        bytes = reinterpret_cast<const uint8_t *>(&reinterpret_cast<const sockaddr_in *>(mask)->sin_addr);
        len = 4;
    } else {
        bytes = reinterpret_cast<const uint8_t *>(&reinterpret_cast<const sockaddr_in6 *>(mask)->sin6_addr);
        len = 16;
    }
    uint8_t bits = 0;
    for (size_t i = 0; i < len; ++i) {
        bits = static_cast<uint8_t>(bits + __builtin_popcount(bytes[i]));
    }
    return bits;
}

/* The kernel's interfaces in its order with their flags and the unicast addresses of the
 * family; NO_ERROR or the failure. */
uint32_t Snapshot(uint16_t family, std::vector<Adapter> &out)
{
    // The two kernel lists are read one after the other, so they can differ. This first one
    // decides which adapters exist and in what order; addresses of an interface found only in the
    // second are dropped.
    struct if_nameindex *names = if_nameindex();
    if (names == nullptr) {
        return iphlp::ResultFromErrno(errno);
    }
    // The array ends with an entry of index 0 and a null name.
    for (struct if_nameindex *n = names; n->if_index != 0u && n->if_name != nullptr; ++n) {
        Adapter a;
        a.name = n->if_name;
        a.index = n->if_index;
        out.push_back(std::move(a));
    }
    if_freenameindex(names);
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        return iphlp::ResultFromErrno(errno);
    }
    for (struct ifaddrs *ifa = all; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_name == nullptr) {
            continue;
        }
        // An IPv4 address may carry a label "name:tag"; it belongs to the interface "name"
        // (the kernel allows no ':' in interface names).
        const char *colon = std::strchr(ifa->ifa_name, ':');
        size_t nameLen = colon != nullptr ? static_cast<size_t>(colon - ifa->ifa_name) : std::strlen(ifa->ifa_name);
        // Comparing the length as well as the text keeps similar names apart: "eth0:1" has a name
        // length of 4 and matches "eth0", but not "eth01".
        for (Adapter &a : out) {
            if (a.name.size() != nameLen || a.name.compare(0, nameLen, ifa->ifa_name, nameLen) != 0) {
                continue;
            }
            // Taken before the family filter, so an interface without an address of the requested
            // family still gets its state.
            a.flags = ifa->ifa_flags;
            const struct sockaddr *sa = ifa->ifa_addr;
            if (sa == nullptr || (sa->sa_family != AF_INET && sa->sa_family != AF_INET6) ||
                (family != AF_UNSPEC && sa->sa_family != family)) {
                // The adapter has been found and only this entry is unwanted, so the search ends
                // here.
                break;
            }
            Unicast u;
            std::memset(&u, 0, sizeof(u));
            u.family = sa->sa_family;
            if (u.family == AF_INET) {
                std::memcpy(u.addr, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, 4);
            } else {
                std::memcpy(u.addr, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, 16);
            }
            u.prefixLength = PrefixLength(ifa->ifa_netmask, u.family);
            a.addrs.push_back(u);
            break;
        }
    }
    freeifaddrs(all);
    return NO_ERROR;
}

// Cuts a name that does not fit and always terminates it: a 16-byte field holds at most 15
// characters. The size must be at least 1, or size - 1u wraps around.
void CopyName(char *dest, size_t size, const std::string &name)
{
    size_t n = name.size() < size - 1u ? name.size() : size - 1u;
    std::memcpy(dest, name.data(), n);
    dest[n] = '\0';
}

/* Fills an entry for the named interface; index 0 when the kernel does not hold it. */
uint32_t FillEntry(const std::string &name, uint32_t index, MIB_IF_ROW2 *row)
{
    uint32_t ifType = IF_TYPE_OTHER;
    bool described = iphlp::TypeFromTree(name, ifType);
    // An interface is refused only when neither source knows it. The caller's row is still
    // untouched at this point.
    if (index == 0u && !described) {
        return ERROR_FILE_NOT_FOUND;
    }
    unsigned int flags = 0;
    uint32_t status = IF_OPER_STATUS_NOT_PRESENT;
    if (index != 0u) {
        // An interface whose flags cannot be read, for instance because it vanished after the
        // lookup, counts as down.
        status = iphlp::KernelFlags(name.c_str(), flags) ? iphlp::OperStatusFromFlags(flags) : IF_OPER_STATUS_DOWN;
    }
    // Also clears the reserved bytes and the tails of the names. The index arrived by value, so
    // wiping the row that held it does no harm.
    std::memset(row, 0, sizeof(*row));
    row->ifIndex = index;
    row->type = described ? ifType : IF_TYPE_OTHER;
    row->operStatus = status;
    row->hardwareInterface = iphlp::HardwareFromTree(name) ? 1u : 0u;
    CopyName(row->alias, sizeof(row->alias), name);
    CopyName(row->description, sizeof(row->description), name);
    return NO_ERROR;
}

} // namespace

// Takes a fresh snapshot on each call, works out the size, and fills the buffer only if everything
// fits. The size needed can therefore differ between the call that asks for it and the one that
// fills.
extern "C" uint32_t GetAdaptersAddresses(uint32_t family, uint32_t flags, void *reserved,
                                         IP_ADAPTER_ADDRESSES *adapterAddresses, uint32_t *size)
{
    (void)flags;
    if (size == nullptr || reserved != nullptr || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<Adapter> adapters;
    uint32_t ret = NO_ERROR;
    try {
        ret = Snapshot(static_cast<uint16_t>(family), adapters);
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (ret != NO_ERROR) {
        return ret;
    }
    if (adapters.empty()) {
        return ERROR_NO_DATA;
    }
    size_t addrCount = 0;
    for (const Adapter &a : adapters) {
        addrCount += a.addrs.size();
    }
    // Two adapters with three addresses in total need 2 * 560 + 3 * 32 = 1216 bytes.
    const size_t needed = adapters.size() * sizeof(IP_ADAPTER_ADDRESSES) + addrCount * sizeof(IP_ADAPTER_UNICAST_ADDRESS);
    // The size is reported through a 32-bit value, so a larger total could not be expressed.
    if (needed > std::numeric_limits<uint32_t>::max()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (adapterAddresses == nullptr || *size < needed) {
        *size = static_cast<uint32_t>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // The links depend on this: the last address of each adapter keeps a null next, and an adapter
    // without addresses a null firstUnicastAddress.
    std::memset(adapterAddresses, 0, needed);
    IP_ADAPTER_ADDRESSES *rec = adapterAddresses;
    // The addresses start right behind the last record. Both structure sizes are multiples of 8,
    // so the pointers in them stay aligned if the caller's buffer is.
    auto *addr = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS *>(adapterAddresses + adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        const Adapter &a = adapters[i];
        IP_ADAPTER_ADDRESSES &r = rec[i];
        r.next = i + 1u < adapters.size() ? &rec[i + 1u] : nullptr;
        r.ifIndex = a.index;
        r.ipv6IfIndex = a.index;
        uint32_t ifType = IF_TYPE_OTHER;
        r.ifType = iphlp::TypeFromTree(a.name, ifType) ? ifType : IF_TYPE_OTHER;
        r.operStatus = iphlp::OperStatusFromFlags(a.flags);
        CopyName(r.adapterName, sizeof(r.adapterName), a.name);
        CopyName(r.description, sizeof(r.description), a.name);
        CopyName(r.friendlyName, sizeof(r.friendlyName), a.name);
        // Restarts for each adapter, while addr runs on through all of them. Each adapter's
        // addresses thus lie side by side, and addr advances exactly addrCount times.
        IP_ADAPTER_UNICAST_ADDRESS *prev = nullptr;
        for (const Unicast &u : a.addrs) {
            addr->family = u.family;
            addr->onLinkPrefixLength = u.prefixLength;
            std::memcpy(addr->addr, u.addr, sizeof(addr->addr));
            if (prev == nullptr) {
                r.firstUnicastAddress = addr;
            } else {
                prev->next = addr;
            }
            prev = addr;
            ++addr;
        }
    }
    *size = static_cast<uint32_t>(needed);
    return NO_ERROR;
}

extern "C" uint32_t GetIfEntry2(MIB_IF_ROW2 *row)
{
    if (row == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    char name[IF_NAMESIZE];
    // Index 0 is turned away first, because FillEntry reads it as an interface the kernel does not
    // hold.
    if (row->ifIndex == 0u || if_indextoname(row->ifIndex, name) == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    try {
        // Turning the name into a std::string may allocate, so the conversion has to happen inside
        // the try block.
        return FillEntry(name, row->ifIndex, row);
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

extern "C" uint32_t VyraGetIfEntryByName(const char *ifName, MIB_IF_ROW2 *row)
{
    if (row == nullptr || !iphlp::IsInterfaceName(ifName)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        // An unknown name yields index 0, which leaves it to the interface tree whether there is
        // an entry to return.
        return FillEntry(ifName, if_nametoindex(ifName), row);
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
