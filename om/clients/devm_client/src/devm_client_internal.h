/*
 * Internal pieces of the device-management client shared by its source files, and the seams
 * through which the tests reach it: the log sink, the /sys and /proc roots, the processor
 * identification instruction, the request time-out and the state of the address watch.
 */
#ifndef DEVM_CLIENT_INTERNAL_H
#define DEVM_CLIENT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vyra_iphlpapi.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_log_client.h"

/* Log levels of the log client. */
#define DEVM_LOG_ERROR 1u
#define DEVM_LOG_WARN 2u
#define DEVM_LOG_INFO 3u
#define DEVM_LOG_DEBUG 4u

/* Every failure and diagnostic of the library: a storm-suppressed record, log type 3. */
#define DEVM_LOG(level, ...) VYRA_OM_LIB_LOG(devm::LogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)
/* The two network lines: a general record, level 3, log type 0. */
#define DEVM_NET_LOG(...) VYRA_OM_LIB_LOG(devm::LogTap(), VYRA_OM_LOG_TYPE_OPERATION, DEVM_LOG_INFO, __VA_ARGS__)

/* The platform's values behind the client's own constants. */
static_assert(DEVM_IF_TYPE_ETHERNET == IF_TYPE_ETHERNET_CSMACD, "ethernet type");
static_assert(DEVM_IF_TYPE_PPP == IF_TYPE_PPP, "ppp type");
static_assert(DEVM_IF_TYPE_LOOPBACK == IF_TYPE_SOFTWARE_LOOPBACK, "loopback type");
static_assert(DEVM_IF_TYPE_PROP_VIRTUAL == IF_TYPE_PROP_VIRTUAL, "virtual type");
static_assert(DEVM_IF_TYPE_IEEE80211 == IF_TYPE_IEEE80211, "wireless type");
static_assert(DEVM_IF_TYPE_TUNNEL == IF_TYPE_TUNNEL, "tunnel type");
static_assert(DEVM_IF_TYPE_BLUETOOTH == IF_TYPE_BLUETOOTH, "bluetooth type");
static_assert(DEVM_ADDR_NOTIFY_PARAMETER == MibParameterNotification, "parameter notification");
static_assert(DEVM_ADDR_NOTIFY_ADD == MibAddInstance, "add notification");
static_assert(DEVM_ADDR_NOTIFY_DELETE == MibDeleteInstance, "delete notification");
static_assert(DEVM_ADDR_NOTIFY_INITIAL == MibInitialNotification, "initial notification");
static_assert(DEVM_ADDR_NOTIFY_WATCH_FAILED == MibWatchFailed, "watch failed notification");

namespace devm {

/* The tap a test set on the library's lines (null in production). */
VyraOmLogTap LogTap();

/* Roots of the kernel's trees ("/sys" and "/proc" unless a test set others). */
std::string SysPath(const std::string &relative);
std::string ProcPath(const std::string &relative);
/* Reads a small text file whole (false when it cannot be opened); trailing newlines removed. */
bool ReadTextFile(const std::string &path, std::string &out);

/* Platform interface type of the named interface (DEVM_IF_TYPE_*, or DEVM_IF_TYPE_UNKNOWN
 * when neither the kernel nor the interface tree knows it). */
uint32_t InterfaceTypeByName(const char *ifName);
/* Platform interface type of the interface with that index; DEVM_IF_TYPE_UNKNOWN and the
 * platform's error in *err when its entry cannot be read. */
uint32_t InterfaceTypeByIndex(uint32_t ifIndex, uint32_t *err);

/* The adapter list as the platform enumerates it, in memory of its own. */
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using AdapterList = std::unique_ptr<IP_ADAPTER_ADDRESSES, FreeDeleter>;
/* Where reading the adapter list failed. */
enum class AdapterReadStep { SIZE, ALLOC, READ };
/* Reads the adapter list with all its addresses (size query, allocation, read; asked again
 * when it grew in between). NO_ERROR and the list, or the failing step and its result. */
uint32_t ReadAdapterList(uint32_t flags, AdapterList &out, AdapterReadStep &failedStep);

/* Stops the address watch and waits for its thread; nothing when none runs. A re-opening in
 * progress gives up. */
void CancelIpWatch();
/* How often and after which pauses a failed watch is opened again. */
constexpr uint32_t kWatchReopenTries = 5u;
constexpr uint32_t kWatchReopenFirstPauseMs = 200u; /* doubled after every failed try */

/* Walks raw system-management structures (no table header) for the chassis byte: the low 7
 * bits of byte 5 of the first type-3 structure of length 9 or more, or -1. */
int32_t FindSmbiosChassisType(const uint8_t *data, size_t len);
/* Desktop class of a chassis type. */
int32_t ChassisClass(uint32_t chassisType);

} // namespace devm

/* ---- Test seams (not part of the interface) --------------------------------------------------- */

extern "C" {

/* Receives every log line of the library as formatted (level, text); null removes it. */
typedef VyraOmLogTap DevmLogSink;
void DevmSeamSetLogSink(DevmLogSink sink);

/* Null restores "/sys" and "/proc". */
void DevmSeamSetRoots(const char *sysRoot, const char *procRoot);
/* The PCI name list used to name graphics adapters; null restores the system's. */
void DevmSeamSetPciIdsPath(const char *path);

/* The processor identification instruction: fills eax, ebx, ecx, edx of a leaf; false when
 * the leaf is not offered. Null restores the real instruction. */
typedef bool (*DevmCpuidFunc)(uint32_t leaf, uint32_t regs[4]);
void DevmSeamSetCpuid(DevmCpuidFunc fn);

/* Time-out of the synchronous requests in ms. */
void DevmSeamSetMaxWaitTime(uint32_t ms);

/* Clears the callback table and the remembered network state. */
void DevmSeamResetState(void);

/* Number of address watches registered now, and in total since the process started. */
uint32_t DevmSeamActiveWatches(void);
uint32_t DevmSeamWatchRegistrations(void);

/* The current init count. */
int32_t DevmSeamInitCount(void);

/* The platform's watch registration (null restores NotifyUnicastIpAddressChange), and the
 * pause between re-opening tries (null restores a real sleep). */
typedef uint32_t (*DevmWatchRegisterFunc)(uint16_t family, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback,
                                          void *context, bool initial, void **handle);
void DevmSeamSetWatchRegister(DevmWatchRegisterFunc fn);
typedef void (*DevmPauseFunc)(uint32_t ms);
void DevmSeamSetWatchPause(DevmPauseFunc fn);
/* Re-openings of a failed watch that have ended (opened again or given up). */
uint32_t DevmSeamWatchReopensDone(void);
}

#endif /* DEVM_CLIENT_INTERNAL_H */
