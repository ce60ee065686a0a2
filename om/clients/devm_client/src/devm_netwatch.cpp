/*
 * The address watch: the platform's unicast address notification reports every address and
 * link change; each report rescans the usable addresses of the adapters that are up and turns
 * every real change of them into a network-change notice for the registered callbacks (a loss
 * notice when the last usable address went away).
 *
 * Usable: IPv4 outside 0.0.0.0, 127.0.0.0/8 and 169.254.0.0/16; IPv6 other than ::, ::1 and
 * fe80::/10; on an adapter whose operational status is up.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "boundsafe.h"
#include "devm_client_internal.h"

namespace {

constexpr size_t kIpv4ListLen = 512;
constexpr size_t kIpv6ListLen = 1024;
const char kUnknownAdapter[] = "Unknown Adapter";

/* Remembered result of the last scan. One lock serialises scans and their notices, so two
 * changes reported at once cannot interleave their decisions. */
std::mutex g_netLock;
bool g_hadNetwork = false;
char g_lastIpv4[kIpv4ListLen];
char g_lastIpv6[kIpv6ListLen];

/* The platform registration of the watch. A cancel moves the generation on, so that a
 * re-opening that started before it gives up instead of registering a watch nobody wants. */
std::mutex g_watchLock;
void *g_watchHandle = nullptr;
uint64_t g_watchGeneration = 0;
std::atomic<uint32_t> g_watchRegistrations{0};
std::atomic<uint32_t> g_watchReopensDone{0};
std::atomic<DevmWatchRegisterFunc> g_watchRegister{nullptr};
std::atomic<DevmPauseFunc> g_watchPause{nullptr};

/* Registers the watch; call with g_watchLock held. */
uint32_t RegisterWatchLocked()
{
    DevmWatchRegisterFunc reg = g_watchRegister.load();
    uint32_t err = reg != nullptr ? reg(AF_UNSPEC, IpAddrChangeCallback, nullptr, false, &g_watchHandle)
                                  : NotifyUnicastIpAddressChange(AF_UNSPEC, IpAddrChangeCallback, nullptr, false,
                                                                 &g_watchHandle);
    if (err != NO_ERROR) {
        g_watchHandle = nullptr;
        DEVM_LOG(DEVM_LOG_ERROR, "NotifyUnicastIpAddressChange error: %d", static_cast<int>(err));
        return err;
    }
    g_watchRegistrations.fetch_add(1);
    DEVM_LOG(DEVM_LOG_INFO, "NotifyUnicastIpAddressChange success");
    return NO_ERROR;
}

void WatchPause(uint32_t ms)
{
    DevmPauseFunc fn = g_watchPause.load();
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/* Runs on a thread of its own: the failed watch's thread must end before its handle can be
 * released, and a stop that cancels the watch waits for that thread. */
void ReopenWatch(uint64_t generation)
{
    {
        std::lock_guard<std::mutex> guard(g_watchLock);
        if (generation != g_watchGeneration || g_watchHandle == nullptr) {
            g_watchReopensDone.fetch_add(1);
            return;
        }
        (void)CancelMibChangeNotify2(g_watchHandle);
        g_watchHandle = nullptr;
    }
    uint32_t pause = devm::kWatchReopenFirstPauseMs;
    for (uint32_t attempt = 1; attempt <= devm::kWatchReopenTries; ++attempt, pause *= 2u) {
        WatchPause(pause);
        {
            std::lock_guard<std::mutex> guard(g_watchLock);
            if (generation != g_watchGeneration || g_watchHandle != nullptr) {
                g_watchReopensDone.fetch_add(1); /* cancelled, or a start registered one meanwhile */
                return;
            }
            if (RegisterWatchLocked() != NO_ERROR) {
                continue;
            }
        }
        DEVM_LOG(DEVM_LOG_INFO, "address watch opened again after %u tries", attempt);
        // Changes while no watch ran were never reported: one look at the whole state catches up.
        IpAddrChangeCallback(nullptr, nullptr, DEVM_ADDR_NOTIFY_PARAMETER);
        g_watchReopensDone.fetch_add(1);
        return;
    }
    DEVM_LOG(DEVM_LOG_ERROR, "address watch lost: not opened again after %u tries", devm::kWatchReopenTries);
    g_watchReopensDone.fetch_add(1);
}

/* The platform's report that the watch ended for good. */
void WatchFailed()
{
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(g_watchLock);
        generation = g_watchGeneration;
    }
    DEVM_LOG(DEVM_LOG_ERROR, "address watch failed, opening it again");
    try {
        std::thread(ReopenWatch, generation).detach();
    } catch (const std::system_error &) {
        DEVM_LOG(DEVM_LOG_ERROR, "address watch lost: no thread to open it again");
    }
}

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
    return !(a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
}

struct ScanResult {
    char ipv4[kIpv4ListLen];
    char ipv6[kIpv6ListLen];
    bool usable = false;
    bool haveRow = false;
    DevmUnicastAddrRow firstRow; /* the first usable address found */
};

/* Appends one address text to its list; false when it does not fit. */
bool Append(char *list, size_t size, const char *text, ScanResult &res)
{
    int ret = strcat_s(list, size, text);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "debug secure func failed, err = %d!\n", ret);
        return false;
    }
    res.usable = true;
    return true;
}

void FillRow(DevmUnicastAddrRow &row, uint16_t family, uint32_t ifIndex, const uint8_t *addr, size_t addrLen)
{
    (void)memset_s(&row, sizeof(row), 0, sizeof(row));
    row.family = family;
    row.ifIndex = ifIndex;
    std::memcpy(row.addr, addr, addrLen);
}

/* Lists the usable addresses of the adapters that are up; false when they cannot be read.
 * The first usable address found is the first IPv4 one, or without any the first IPv6 one. */
bool ScanAddresses(ScanResult &res)
{
    res.ipv4[0] = '\0';
    res.ipv6[0] = '\0';
    devm::AdapterList list;
    devm::AdapterReadStep step;
    if (devm::ReadAdapterList(0, list, step) != NO_ERROR) {
        return false;
    }
    bool haveV6Row = false;
    DevmUnicastAddrRow firstV6;
    for (const IP_ADAPTER_ADDRESSES *a = list.get(); a != nullptr; a = a->next) {
        if (a->operStatus != IF_OPER_STATUS_UP) {
            continue;
        }
        for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->firstUnicastAddress; u != nullptr; u = u->next) {
            if (u->family == AF_INET) {
                const uint8_t *b = u->addr;
                if (!UsableIpv4(b)) {
                    continue;
                }
                char text[32];
                (void)snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu,", static_cast<unsigned long>(b[0]),
                               static_cast<unsigned long>(b[1]), static_cast<unsigned long>(b[2]),
                               static_cast<unsigned long>(b[3]));
                if (Append(res.ipv4, sizeof(res.ipv4), text, res) && !res.haveRow) {
                    res.haveRow = true;
                    FillRow(res.firstRow, AF_INET, a->ifIndex, b, 4);
                }
            } else if (u->family == AF_INET6) {
                if (!UsableIpv6(u->addr)) {
                    continue;
                }
                char text[INET6_ADDRSTRLEN + 2];
                if (inet_ntop(AF_INET6, u->addr, text, INET6_ADDRSTRLEN) == nullptr) {
                    continue;
                }
                std::strcat(text, ",");
                if (Append(res.ipv6, sizeof(res.ipv6), text, res) && !haveV6Row) {
                    haveV6Row = true;
                    FillRow(firstV6, AF_INET6, a->ipv6IfIndex, u->addr, 16);
                }
            }
        }
    }
    if (!res.haveRow && haveV6Row) {
        res.haveRow = true;
        res.firstRow = firstV6;
    }
    return true;
}

/* Hands a network-change notice to the callbacks through the client's own handler, as if
 * the service had sent it. */
void DeliverNetworkNotice(uint32_t ipExists, uint32_t type, VyraOmDevmNetworkAdapterInfo *info)
{
    TagMsgBlock msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = DEVM_EVENT_NETWORK_CHANGE;
    msg.uid = 0;
    msg.paramNum = 2;
    msg.params[0] = ipExists;
    msg.params[1] = type;
    msg.data = info;
    msg.dataLen = info != nullptr ? sizeof(*info) : 0u;
    (void)DevmClientMsgHandler(&msg);
}

void DeliverLossNotice()
{
    DeliverNetworkNotice(0, VYRA_OM_DEVM_NET_TYPE_OTHER, nullptr);
    DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]process callback NO network done\n");
}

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

} // namespace

namespace devm {

void CancelIpWatch()
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    ++g_watchGeneration;
    if (g_watchHandle == nullptr) {
        return;
    }
    (void)CancelMibChangeNotify2(g_watchHandle);
    g_watchHandle = nullptr;
}

uint32_t InterfaceTypeByIndex(uint32_t ifIndex, uint32_t *err)
{
    MIB_IF_ROW2 entry;
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.ifIndex = ifIndex;
    uint32_t ret = GetIfEntry2(&entry);
    if (err != nullptr) {
        *err = ret;
    }
    return ret == NO_ERROR ? entry.type : DEVM_IF_TYPE_UNKNOWN;
}

uint32_t InterfaceTypeByName(const char *ifName)
{
    MIB_IF_ROW2 entry;
    return VyraGetIfEntryByName(ifName, &entry) == NO_ERROR ? entry.type : DEVM_IF_TYPE_UNKNOWN;
}

uint32_t ReadAdapterList(uint32_t flags, AdapterList &out, AdapterReadStep &failedStep)
{
    uint32_t size = 0;
    uint32_t ret = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, nullptr, &size);
    if (ret != ERROR_BUFFER_OVERFLOW) {
        failedStep = AdapterReadStep::SIZE;
        return ret == NO_ERROR ? ERROR_NO_DATA : ret;
    }
    // An adapter or address that appears between the size query and the read makes the list
    // longer than asked for; a few rounds catch up with it.
    for (int round = 0; round < 3; ++round) {
        out.reset(static_cast<IP_ADAPTER_ADDRESSES *>(std::malloc(size)));
        if (!out) {
            failedStep = AdapterReadStep::ALLOC;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        ret = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, out.get(), &size);
        if (ret != ERROR_BUFFER_OVERFLOW) {
            break;
        }
    }
    if (ret != NO_ERROR) {
        out.reset();
        failedStep = AdapterReadStep::READ;
    }
    return ret;
}

void ResetNetworkState()
{
    std::lock_guard<std::mutex> guard(g_netLock);
    g_hadNetwork = false;
    g_lastIpv4[0] = '\0';
    g_lastIpv6[0] = '\0';
}

} // namespace devm

extern "C" void ProcMsgLisIpChange(void)
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    if (g_watchHandle != nullptr) {
        // One watch per process: a start after a stop registers it anew, a second start does not.
        return;
    }
    (void)RegisterWatchLocked();
}

extern "C" void IpAddrChangeCallback(void *context, const DevmUnicastAddrRow *row, uint32_t notificationType)
{
    (void)context;
    if (notificationType == DEVM_ADDR_NOTIFY_WATCH_FAILED) {
        WatchFailed();
        return;
    }
    auto *res = new (std::nothrow) ScanResult();
    std::lock_guard<std::mutex> guard(g_netLock);
    bool usable = false;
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
    // The notice names a usable address that exists: a link change reports none, a deletion
    // reports the one that went away, and an address the system adds by itself (an IPv6
    // link-local one on a link that came up) may be the one reported when a usable address
    // appeared just before; all of them name the first usable address found instead.
    bool rowUsable = row != nullptr && ((row->family == AF_INET && UsableIpv4(row->addr)) ||
                                        (row->family == AF_INET6 && UsableIpv6(row->addr)));
    bool rowExists = rowUsable && notificationType != DEVM_ADDR_NOTIFY_DELETE;
    IpChangeCallback(rowExists ? row : &res->firstRow);
    DEVM_NET_LOG("[Network] IP changed. IPv4: %.7s*** IPv6: %.10s***", res->ipv4[0] != '\0' ? res->ipv4 : "(none)",
                 res->ipv6[0] != '\0' ? res->ipv6 : "(none)");
    delete res;
}

extern "C" void IpChangeCallback(const DevmUnicastAddrRow *row)
{
    if (row == nullptr) {
        DeliverLossNotice();
        return;
    }
    VyraOmDevmNetworkAdapterInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    char text[INET6_ADDRSTRLEN];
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
    uint32_t err = NO_ERROR;
    uint32_t ifType = devm::InterfaceTypeByIndex(row->ifIndex, &err);
    if (err != NO_ERROR) {
        DEVM_LOG(DEVM_LOG_ERROR, "GetIfEntry2 failed, error = %lu\n", static_cast<unsigned long>(err));
    }
    info.type = ConvertWinNetType(ifType);

    DeliverNetworkNotice(1, static_cast<uint32_t>(info.type), &info);
    DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]process IpchangeCallback Done\n");
}

extern "C" uint32_t GetInterfaceFriendlyName(uint32_t ifIndex, char *out, uint32_t size)
{
    if (out == nullptr || size == 0u) {
        return 0;
    }
    out[0] = '\0';
    devm::AdapterList list;
    devm::AdapterReadStep step;
    if (devm::ReadAdapterList(0, list, step) != NO_ERROR) {
        return 0;
    }
    for (const IP_ADAPTER_ADDRESSES *a = list.get(); a != nullptr; a = a->next) {
        if (a->ifIndex != ifIndex && a->ipv6IfIndex != ifIndex) {
            continue;
        }
        const char *text = a->description[0] != '\0' ? a->description : kUnknownAdapter;
        if (strcpy_s(out, size, text) != EOK) {
            (void)strcpy_s(out, size, kUnknownAdapter);
        }
        return 1;
    }
    return 0;
}

extern "C" uint32_t GetInterfaceType(const DevmUnicastAddrRow *row)
{
    if (row == nullptr) {
        return DEVM_IF_TYPE_UNKNOWN;
    }
    return devm::InterfaceTypeByIndex(row->ifIndex, nullptr);
}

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

extern "C" uint32_t DevmSeamActiveWatches(void)
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    return g_watchHandle != nullptr ? 1u : 0u;
}

extern "C" uint32_t DevmSeamWatchRegistrations(void)
{
    return g_watchRegistrations.load();
}

extern "C" void DevmSeamSetWatchRegister(DevmWatchRegisterFunc fn)
{
    g_watchRegister.store(fn);
}

extern "C" void DevmSeamSetWatchPause(DevmPauseFunc fn)
{
    g_watchPause.store(fn);
}

extern "C" uint32_t DevmSeamWatchReopensDone(void)
{
    return g_watchReopensDone.load();
}
