/*
 * The address watch: a routing-socket listener thread that hears of every unicast address and
 * link change, rescans the usable addresses of the interfaces that are up, and turns every real
 * change of them into a network-change notice for the registered callbacks (a loss notice when
 * the last usable address went away).
 *
 * Usable: IPv4 outside 0.0.0.0, 127.0.0.0/8 and 169.254.0.0/16; IPv6 other than ::, ::1 and
 * fe80::/10; on an interface that is up and running.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "devm_client_internal.h"

namespace {

constexpr size_t kIpv4ListLen = 512;
// An address written as eight full hex groups takes 39 characters plus its comma, so 25 of them
// (1000 characters) fit.
constexpr size_t kIpv6ListLen = 1024;
const char kUnknownAdapter[] = "Unknown Adapter";

/* Remembered result of the last scan. One lock serialises scans and their notices, so two
 * changes reported at once cannot interleave their decisions. */
std::mutex g_netLock;
// Starts false, so the first scan that finds a usable address counts as a change, while a first
// scan that finds none sends no loss notice.
bool g_hadNetwork = false;
// Comma-terminated lists, compared as plain text with the next scan, so the order of the addresses
// counts as well as their values. Guarded by g_netLock, as is g_hadNetwork.
char g_lastIpv4[kIpv4ListLen];
char g_lastIpv6[kIpv6ListLen];

/* The watch thread and its stop pipe. */
std::mutex g_watchLock;
// Tells whether there is a thread to join and descriptors to close: set after the thread was
// created, cleared after it was joined. Guarded by g_watchLock.
bool g_watchRunning = false;
pthread_t g_watchThread;
// -1 marks a closed descriptor here and in g_stopPipe; CloseWatchFds relies on it to tell what is
// open.
int g_watchSock = -1;
int g_stopPipe[2] = {-1, -1};
std::atomic<uint32_t> g_watchRegistrations{0};

bool UsableIpv4(const uint8_t *a)
{
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) {
        return false;
    }
    if (a[0] == 127) {
        return false;
    }
    return !(a[0] == 169 && a[1] == 254);
}

bool UsableIpv6(const uint8_t *a)
{
    static const uint8_t zero[16] = {0};
    if (std::memcmp(a, zero, 16) == 0) {
        return false;
    }
    static const uint8_t loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(a, loop, 16) == 0) {
        return false;
    }
    // A /10 prefix covers the first byte and the top two bits of the second. For febf:: the test
    // gives 0xbf & 0xc0 = 0x80, still link-local; for fec0:: it gives 0xc0, which is outside.
    return !(a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
}

// Filled by ScanAddresses through Append. firstRow holds an address only when haveRow is true, and
// both usable and haveRow are set only once an address text has fitted into its list.
struct ScanResult {
    char ipv4[kIpv4ListLen];
    char ipv6[kIpv6ListLen];
    bool usable = false;
    bool haveRow = false;
    DevmUnicastAddrRow firstRow; /* the first usable address found */
};

// Adds one comma-terminated address to its list and keeps the first one added, of either family,
// as firstRow. A text that does not fit is logged and leaves usable and firstRow as they were.
// addrLen is 4 or 16; the row is zeroed first, so the bytes behind an IPv4 address stay 0.
void Append(char *list, size_t size, const char *text, ScanResult &res, uint16_t family, uint32_t ifIndex,
            const uint8_t *addr, size_t addrLen)
{
    int ret = strcat_s(list, size, text);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "debug secure func failed, err = %d!\n", ret);
        return;
    }
    res.usable = true;
    if (!res.haveRow) {
        res.haveRow = true;
        (void)memset_s(&res.firstRow, sizeof(res.firstRow), 0, sizeof(res.firstRow));
        res.firstRow.family = family;
        res.firstRow.ifIndex = ifIndex;
        std::memcpy(res.firstRow.addr, addr, addrLen);
    }
}

/* Lists the usable addresses of the interfaces that are up; false when they cannot be read. */
bool ScanAddresses(ScanResult &res)
{
    res.ipv4[0] = '\0';
    res.ipv6[0] = '\0';
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        return false;
    }
    for (struct ifaddrs *ifa = all; ifa != nullptr; ifa = ifa->ifa_next) {
        // getifaddrs also lists interfaces without an address, with a null ifa_addr, so this test
        // must come before sa_family is read. IFF_UP alone says only that the interface is
        // enabled; IFF_RUNNING adds that it is operational.
        if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_UP) == 0u || (ifa->ifa_flags & IFF_RUNNING) == 0u) {
            continue;
        }
        // Gives 0 when the interface vanished after getifaddrs listed it; the address is still
        // listed then, with index 0.
        uint32_t ifIndex = if_nametoindex(ifa->ifa_name);
        if (ifa->ifa_addr->sa_family == AF_INET) {
            const auto *sin = reinterpret_cast<const struct sockaddr_in *>(ifa->ifa_addr);
            const auto *a = reinterpret_cast<const uint8_t *>(&sin->sin_addr);
            if (!UsableIpv4(a)) {
                continue;
            }
            char text[32];
            (void)snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu,", static_cast<unsigned long>(a[0]),
                           static_cast<unsigned long>(a[1]), static_cast<unsigned long>(a[2]),
                           static_cast<unsigned long>(a[3]));
            Append(res.ipv4, sizeof(res.ipv4), text, res, AF_INET, ifIndex, a, 4);
        } else if (ifa->ifa_addr->sa_family == AF_INET6) {
            const auto *sin6 = reinterpret_cast<const struct sockaddr_in6 *>(ifa->ifa_addr);
            const auto *a = reinterpret_cast<const uint8_t *>(&sin6->sin6_addr);
            if (!UsableIpv6(a)) {
                continue;
            }
            // INET6_ADDRSTRLEN already counts the terminator. inet_ntop is limited to that length,
            // so the comma appended below has room.
            char text[INET6_ADDRSTRLEN + 2];
            if (inet_ntop(AF_INET6, a, text, INET6_ADDRSTRLEN) == nullptr) {
                continue;
            }
            std::strcat(text, ",");
            Append(res.ipv6, sizeof(res.ipv6), text, res, AF_INET6, ifIndex, a, 16);
        }
    }
    freeifaddrs(all);
    return true;
}

// The zeroed message leaves data and dataLen empty, as there is no adapter to describe; params[0]
// = 0 says that no address is left. IpAddrChangeCallback calls this with g_netLock held, so
// nothing reached from the handler on this thread may take that lock again.
void DeliverLossNotice()
{
    TagMsgBlock msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = DEVM_EVENT_NETWORK_CHANGE;
    msg.uid = 0;
    msg.paramNum = 2;
    msg.params[0] = 0;
    msg.params[1] = VYRA_OM_DEVM_NET_TYPE_OTHER;
    (void)DevmClientMsgHandler(&msg);
    DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]process callback NO network done\n");
}

// Call with g_netLock held. The stored lists are as long as those in ScanResult, so a scanned list
// fits.
void Remember(const char *ipv4, const char *ipv6)
{
    int ret = strcpy_s(g_lastIpv4, sizeof(g_lastIpv4), ipv4);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "debug secure func failed, err = %d!\n", ret);
    }
    ret = strcpy_s(g_lastIpv6, sizeof(g_lastIpv6), ipv6);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "debug secure func failed, err = %d!\n", ret);
    }
}

/* Reads one batch of routing messages and reports each address or link change. False when
 * the socket failed. */
bool ReadRoutingMessages(int sock)
{
    // The netlink headers are read in place, hence the alignment. One recv may deliver several
    // messages, which the loop below walks through.
    alignas(struct nlmsghdr) char buf[16384];
    ssize_t n = recv(sock, buf, sizeof(buf), 0);
    if (n < 0) {
        // Nothing was read, but the socket still works: the thread goes back to poll.
        if (errno == EINTR || errno == EAGAIN) {
            return true;
        }
        if (errno == ENOBUFS) {
            // Messages were lost: a rescan catches up with whatever changed.
            IpAddrChangeCallback(nullptr, nullptr, DEVM_ADDR_NOTIFY_PARAMETER);
            return true;
        }
        return false;
    }
    size_t left = static_cast<size_t>(n);
    for (auto *nh = reinterpret_cast<struct nlmsghdr *>(buf); NLMSG_OK(nh, left); nh = NLMSG_NEXT(nh, left)) {
        if (nh->nlmsg_type == RTM_NEWADDR || nh->nlmsg_type == RTM_DELADDR) {
            // The message is too short to hold the address header read next.
            if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifaddrmsg))) {
                continue;
            }
            const auto *ifa = static_cast<const struct ifaddrmsg *>(NLMSG_DATA(nh));
            DevmUnicastAddrRow row;
            (void)memset_s(&row, sizeof(row), 0, sizeof(row));
            row.family = ifa->ifa_family;
            row.ifIndex = ifa->ifa_index;
            // Any other family gets length 0, so no address is copied and the change is reported
            // without a row.
            size_t addrLen = ifa->ifa_family == AF_INET ? 4u : (ifa->ifa_family == AF_INET6 ? 16u : 0u);
            bool have = false;
            int attrLen = static_cast<int>(IFA_PAYLOAD(nh));
            for (auto *rta = IFA_RTA(ifa); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
                bool wanted = rta->rta_type == IFA_LOCAL || (rta->rta_type == IFA_ADDRESS && !have);
                if (wanted && addrLen != 0u && RTA_PAYLOAD(rta) >= addrLen) {
                    std::memcpy(row.addr, RTA_DATA(rta), addrLen);
                    have = true;
                }
            }
            uint32_t kind = nh->nlmsg_type == RTM_NEWADDR ? DEVM_ADDR_NOTIFY_ADD : DEVM_ADDR_NOTIFY_DELETE;
            // Each message leads to a full rescan; those that change nothing in the lists end
            // there without a notice.
            IpAddrChangeCallback(nullptr, have ? &row : nullptr, kind);
        } else if (nh->nlmsg_type == RTM_NEWLINK || nh->nlmsg_type == RTM_DELLINK) {
            // An interface went up or down: its addresses may have become (un)usable.
            IpAddrChangeCallback(nullptr, nullptr, DEVM_ADDR_NOTIFY_PARAMETER);
        }
    }
    return true;
}

// Waits without a timeout for routing messages or the stop byte. It reads the descriptors without
// g_watchLock: they are set before the thread is created and closed after it is joined. It must
// not take that lock, since CancelIpWatch holds it while joining and both would wait forever.
void *WatchThread(void *)
{
    (void)pthread_setname_np(pthread_self(), "devm_ipwatch");
    for (;;) {
        struct pollfd fds[2] = {{g_watchSock, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Looked at before the socket, so a stop is not delayed by routing messages still waiting.
        if (fds[1].revents != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0 && !ReadRoutingMessages(g_watchSock)) {
            break;
        }
        // An error state with nothing to read would make poll return at once every time; leaving
        // avoids a busy loop. With POLLIN also set, recv has already dealt with it.
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) {
            break;
        }
    }
    return nullptr;
}

// Call with g_watchLock held and no watch thread running. It copes with a half-finished start, as
// descriptors still at -1 are skipped.
void CloseWatchFds()
{
    if (g_watchSock >= 0) {
        (void)close(g_watchSock);
        g_watchSock = -1;
    }
    for (int &fd : g_stopPipe) {
        if (fd >= 0) {
            (void)close(fd);
            fd = -1;
        }
    }
}

/* 0, or the errno of the step that failed. */
int StartWatch()
{
    g_watchSock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (g_watchSock < 0) {
        return errno;
    }
    struct sockaddr_nl addr;
    (void)memset_s(&addr, sizeof(addr), 0, sizeof(addr));
    addr.nl_family = AF_NETLINK;
    // The three groups bring the messages ReadRoutingMessages handles: addresses of both families
    // and link changes.
    addr.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_LINK;
    if (bind(g_watchSock, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 ||
        pipe2(g_stopPipe, O_CLOEXEC) != 0) {
        // Saved first, because the close calls may overwrite errno.
        int err = errno;
        CloseWatchFds();
        return err;
    }
    // pthread_create returns its error code and does not set errno.
    int err = pthread_create(&g_watchThread, nullptr, WatchThread, nullptr);
    if (err != 0) {
        CloseWatchFds();
        return err;
    }
    return 0;
}

} // namespace

namespace devm {

// Wakes the thread through the pipe, waits for it and only then closes the descriptors; closed
// earlier, their numbers could be reused while the thread still polls them. The wait includes a
// notice being delivered, so a caller must not hold g_netLock, which the thread may need to
// finish.
void CancelIpWatch()
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    if (!g_watchRunning) {
        return;
    }
    char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
    (void)pthread_join(g_watchThread, nullptr);
    CloseWatchFds();
    g_watchRunning = false;
}

// Forgets the last scan, so the next one that finds a usable address sends a notice even if the
// addresses are the same as before.
void ResetNetworkState()
{
    std::lock_guard<std::mutex> guard(g_netLock);
    g_hadNetwork = false;
    g_lastIpv4[0] = '\0';
    g_lastIpv6[0] = '\0';
}

} // namespace devm

// Starts the watch but does no scan itself: addresses already present are looked at when the first
// routing message arrives.
extern "C" void ProcMsgLisIpChange(void)
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    if (g_watchRunning) {
        // One watch per process: a start after a stop registers it anew, a second start does not.
        return;
    }
    int err = StartWatch();
    if (err != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "NotifyUnicastIpAddressChange error: %d", err);
        return;
    }
    g_watchRunning = true;
    g_watchRegistrations.fetch_add(1);
    DEVM_LOG(DEVM_LOG_INFO, "NotifyUnicastIpAddressChange success");
}

extern "C" void IpAddrChangeCallback(void *context, const DevmUnicastAddrRow *row, uint32_t notificationType)
{
    (void)context;
    auto *res = new (std::nothrow) ScanResult();
    std::lock_guard<std::mutex> guard(g_netLock);
    bool usable = false;
    // A failed allocation or scan is treated like a scan without usable addresses.
    if (res != nullptr && ScanAddresses(*res)) {
        usable = res->usable;
    }
    if (!usable) {
        if (g_hadNetwork) {
            g_hadNetwork = false;
            g_lastIpv4[0] = '\0';
            g_lastIpv6[0] = '\0';
            DeliverLossNotice();
            DEVM_NET_LOG("[Network] Disconnected (no valid IPv4/IPv6)");
        }
        delete res;
        return;
    }
    if (g_hadNetwork && std::strcmp(res->ipv4, g_lastIpv4) == 0 && std::strcmp(res->ipv6, g_lastIpv6) == 0) {
        delete res;
        return;
    }
    g_hadNetwork = true;
    Remember(res->ipv4, res->ipv6);
    // The notice names an address that exists: a link change reports none and a deletion
    // reports the one that went away, so both name the first usable address found instead.
    bool rowExists = row != nullptr && notificationType != DEVM_ADDR_NOTIFY_DELETE;
    IpChangeCallback(rowExists ? row : &res->firstRow);
    DEVM_NET_LOG("[Network] IP changed. IPv4: %.7s*** IPv6: %.10s***", res->ipv4[0] != '\0' ? res->ipv4 : "(none)",
                 res->ipv6[0] != '\0' ? res->ipv6 : "(none)");
    delete res;
}

// Builds the adapter description for one address and hands it to the client's message handler; a
// null row means that the network is gone. A name or address that does not fit its field ends the
// call without a notice.
extern "C" void IpChangeCallback(const DevmUnicastAddrRow *row)
{
    if (row == nullptr) {
        DeliverLossNotice();
        return;
    }
    VyraOmDevmNetworkAdapterInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    char text[INET6_ADDRSTRLEN];
    // Stays empty when the address cannot be turned into text; the notice then goes out with both
    // address fields empty.
    const char *shown = "";
    int af = row->family == AF_INET6 ? AF_INET6 : AF_INET;
    if (inet_ntop(af, row->addr, text, sizeof(text)) != nullptr) {
        char *dest = af == AF_INET ? info.ipv4 : info.ipv6;
        int ret = strcpy_s(dest, DEVM_ADAPTER_ADDR_LEN, text);
        if (ret != EOK) {
            DEVM_LOG(DEVM_LOG_ERROR, "IP strcpy_s addr failed err=%d\n", ret);
            return;
        }
        shown = dest;
    }
    char name[DEVM_ADAPTER_NAME_LEN];
    // The interface may have disappeared since the address was reported; the notice is still sent,
    // under the placeholder name.
    if (GetInterfaceFriendlyName(row->ifIndex, name, sizeof(name)) == 0u) {
        (void)strcpy_s(name, sizeof(name), kUnknownAdapter);
    }
    int ret = strcpy_s(info.name, sizeof(info.name), name);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "Strcpy_s adapterName failed err=%d\n", ret);
        return;
    }
    DEVM_LOG(DEVM_LOG_INFO, "IP address change notification, interfaceName=[%s], ipAddress=[%.7s***]", info.name,
             shown);
    uint32_t ifType = GetInterfaceType(row);
    // An unknown type is only logged and does not hold back the notice.
    if (ifType == DEVM_IF_TYPE_UNKNOWN) {
        DEVM_LOG(DEVM_LOG_ERROR, "GetIfEntry2 failed, error = %lu\n", static_cast<unsigned long>(ENODEV));
    }
    info.type = ConvertWinNetType(ifType);

    TagMsgBlock msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = DEVM_EVENT_NETWORK_CHANGE;
    msg.uid = 0;
    msg.paramNum = 2;
    msg.params[0] = 1;
    msg.params[1] = static_cast<uint32_t>(info.type);
    // Points into this stack frame, so the pointer is valid only until this function returns.
    msg.data = &info;
    msg.dataLen = sizeof(info);
    (void)DevmClientMsgHandler(&msg);
    DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]process IpchangeCallback Done\n");
}

// Returns 1 with a name in out, or 0 when the index has no interface, leaving out as an empty
// string. The name is the system's interface name, such as "eth0".
extern "C" uint32_t GetInterfaceFriendlyName(uint32_t ifIndex, char *out, uint32_t size)
{
    if (out == nullptr || size == 0u) {
        return 0;
    }
    out[0] = '\0';
    char name[IF_NAMESIZE];
    if (if_indextoname(ifIndex, name) == nullptr) {
        return 0;
    }
    const char *text = name[0] != '\0' ? name : kUnknownAdapter;
    // A name too long for the caller's buffer is replaced by the placeholder, and the result is
    // still 1.
    if (strcpy_s(out, size, text) != EOK) {
        (void)strcpy_s(out, size, kUnknownAdapter);
    }
    return 1;
}

// Goes from index to name to type, as the type lookup works by name; an interface that no longer
// exists gives the unknown type.
extern "C" uint32_t GetInterfaceType(const DevmUnicastAddrRow *row)
{
    if (row == nullptr) {
        return DEVM_IF_TYPE_UNKNOWN;
    }
    char name[IF_NAMESIZE];
    if (if_indextoname(row->ifIndex, name) == nullptr) {
        return DEVM_IF_TYPE_UNKNOWN;
    }
    return devm::InterfaceTypeByName(name);
}

// Translates the interface type into the value callbacks receive; whatever has no case of its own
// becomes OTHER.
extern "C" int32_t ConvertWinNetType(uint32_t ifType)
{
    switch (ifType) {
        case DEVM_IF_TYPE_ETHERNET:
            return VYRA_OM_DEVM_NET_TYPE_ETHERNET;
        case DEVM_IF_TYPE_PPP:
            return VYRA_OM_DEVM_NET_TYPE_PPP;
        case DEVM_IF_TYPE_IEEE80211:
            return VYRA_OM_DEVM_NET_TYPE_WLAN;
        case DEVM_IF_TYPE_BLUETOOTH:
            return VYRA_OM_DEVM_NET_TYPE_BLUETOOTH;
        default:
            return VYRA_OM_DEVM_NET_TYPE_OTHER;
    }
}

// Takes g_watchLock, so during a stop it waits until the thread has been joined and then returns
// 0.
extern "C" uint32_t DevmTestActiveWatches(void)
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    return g_watchRunning ? 1u : 0u;
}

// Counts successful starts since the process began, not running watches: start, stop, start gives
// 2, and a second start while one runs adds nothing.
extern "C" uint32_t DevmTestWatchRegistrations(void)
{
    return g_watchRegistrations.load();
}
