/*
 * The IP helper calls the system's network code is written against: a notification of every
 * change of the computer's unicast addresses, the entry of one interface (its type, name,
 * state and whether hardware backs it) and the enumeration of the adapters with their unicast
 * addresses.
 *
 * On this platform the notification is a routing-socket listener thread, the enumeration
 * combines the kernel's interface list with its address list, and the interface type, the
 * hardware backing and the radio kind come from the kernel's interface tree ("/sys").
 *
 * Results: NO_ERROR (0) or one of the ERROR_* codes below, as each declaration says.
 */
#ifndef VYRA_IPHLPAPI_H
#define VYRA_IPHLPAPI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_iphlpapi_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VYRA_IPHLP_STATIC_ASSERT static_assert
#else
#define VYRA_IPHLP_STATIC_ASSERT _Static_assert
#endif

/* ---- Results -------------------------------------------------------------------------------- */

#define NO_ERROR 0u
#define ERROR_FILE_NOT_FOUND 2u     /* no interface of that index or name */
#define ERROR_INVALID_HANDLE 6u     /* not a registration that is in place */
#define ERROR_NOT_ENOUGH_MEMORY 8u  /* no memory, descriptors or threads left */
#define ERROR_INVALID_PARAMETER 87u /* a missing argument or an address family not offered */
#define ERROR_BUFFER_OVERFLOW 111u  /* the buffer is missing or too small; the size is set */
#define ERROR_NO_DATA 232u          /* the computer has no interface */
#define ERROR_GEN_FAILURE 31u       /* the kernel refused a step for another reason */

/* Address families: AF_UNSPEC (both), AF_INET and AF_INET6 of <sys/socket.h>. */

/* ---- Interface types ------------------------------------------------------------------------ */

#define IF_TYPE_OTHER 1u             /* the interface tree does not say */
#define IF_TYPE_ETHERNET_CSMACD 6u
#define IF_TYPE_PPP 23u
#define IF_TYPE_SOFTWARE_LOOPBACK 24u
#define IF_TYPE_PROP_VIRTUAL 53u     /* a framing the system has no name for */
#define IF_TYPE_IEEE80211 71u
#define IF_TYPE_TUNNEL 131u
#define IF_TYPE_BLUETOOTH 132u       /* a Bluetooth network link */

/* Operational status. */
#define IF_OPER_STATUS_UP 1u         /* up and running */
#define IF_OPER_STATUS_DOWN 2u
#define IF_OPER_STATUS_NOT_PRESENT 6u /* the interface tree names it, the kernel does not */

#define IF_NAME_LEN 16u              /* kernel interface name with its NUL */
#define IF_MAX_STRING_SIZE 256u      /* description and alias, UTF-8, with the NUL */

/* ---- Unicast address change notification -------------------------------------------------- */

/* One unicast address. */
typedef struct MIB_UNICASTIPADDRESS_ROW {
    uint16_t family;  /* AF_INET or AF_INET6 */
    uint32_t ifIndex; /* the interface's index */
    uint8_t addr[16]; /* the address in network order; 4 bytes for AF_INET */
} MIB_UNICASTIPADDRESS_ROW;

VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_UNICASTIPADDRESS_ROW, family) == 0, "row family");
VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_UNICASTIPADDRESS_ROW, ifIndex) == 4, "row ifIndex");
VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_UNICASTIPADDRESS_ROW, addr) == 8, "row addr");
VYRA_IPHLP_STATIC_ASSERT(sizeof(MIB_UNICASTIPADDRESS_ROW) == 24, "row size");

/* Notification kinds. */
enum {
    MibParameterNotification = 0, /* a row changed; no row: an interface went up or down, or
                                     changes were lost, so any address may have changed */
    MibAddInstance = 1,           /* the row was added (or its lifetimes renewed) */
    MibDeleteInstance = 2,        /* the row went away */
    MibInitialNotification = 3,   /* the registration is in place; no row */
    MibWatchFailed = 4            /* this machine's own: the kernel's socket failed for good; no
                                     row, and no further call comes: cancel the handle and
                                     register again */
};

/* Called on the registration's own thread, one call at a time, with the context given at
 * registration. The row is valid during the call only and may be null as described above. */
typedef void (*PUNICAST_IPADDRESS_CHANGE_CALLBACK)(void *callerContext, const MIB_UNICASTIPADDRESS_ROW *row,
                                                   uint32_t notificationType);

/* Registers callback for every change of a unicast address of the family (AF_UNSPEC, AF_INET
 * or AF_INET6) and for every interface going up or down. With initialNotification the callback
 * is first called once with MibInitialNotification. *notificationHandle receives the handle for
 * CancelMibChangeNotify2. NO_ERROR; ERROR_INVALID_PARAMETER (no callback, no handle, another
 * family); ERROR_NOT_ENOUGH_MEMORY; ERROR_GEN_FAILURE (the routing socket refused). */
VYRA_IPHLPAPI_API uint32_t NotifyUnicastIpAddressChange(uint16_t family, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback,
                                      void *callerContext, bool initialNotification, void **notificationHandle);

/* Ends a registration. When it returns, no call of its callback runs or will run; called from
 * inside that callback it ends the registration once the callback has returned. NO_ERROR;
 * ERROR_INVALID_PARAMETER for a null handle; ERROR_INVALID_HANDLE for one that is not in place
 * (never registered, or already cancelled). */
VYRA_IPHLPAPI_API uint32_t CancelMibChangeNotify2(void *notificationHandle);

/* ---- Interface entry -------------------------------------------------------------------------- */

typedef struct MIB_IF_ROW2 {
    uint32_t ifIndex;                       /* in: the interface (0 for a name the kernel lacks) */
    uint32_t type;                          /* IF_TYPE_* */
    uint32_t operStatus;                    /* IF_OPER_STATUS_* */
    uint8_t hardwareInterface;              /* 1: a device backs it; 0: a software interface */
    uint8_t reserved[3];
    char alias[IF_MAX_STRING_SIZE];         /* the name users know it by */
    char description[IF_MAX_STRING_SIZE];   /* the adapter's description */
} MIB_IF_ROW2;

VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_IF_ROW2, hardwareInterface) == 12, "if row hardware flag");
VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_IF_ROW2, alias) == 16, "if row alias");
VYRA_IPHLP_STATIC_ASSERT(offsetof(MIB_IF_ROW2, description) == 272, "if row description");
VYRA_IPHLP_STATIC_ASSERT(sizeof(MIB_IF_ROW2) == 528, "if row size");

/* Fills the entry of the interface row->ifIndex. NO_ERROR; ERROR_INVALID_PARAMETER (null row);
 * ERROR_FILE_NOT_FOUND (the kernel has no interface of that index). The type is IF_TYPE_OTHER
 * when the interface tree does not describe the interface. */
VYRA_IPHLPAPI_API uint32_t GetIfEntry2(MIB_IF_ROW2 *row);

/* The same for an interface named as the kernel and its interface tree name it: the kernel
 * names interfaces where other platforms only number them, and the tree may describe
 * interfaces the running kernel does not hold (ifIndex 0, IF_OPER_STATUS_NOT_PRESENT).
 * ERROR_INVALID_PARAMETER (null argument, or text that cannot be an interface name);
 * ERROR_FILE_NOT_FOUND when the kernel has no such interface and the tree gives no type for
 * it. */
VYRA_IPHLPAPI_API uint32_t VyraGetIfEntryByName(const char *ifName, MIB_IF_ROW2 *row);

/* ---- Adapter enumeration ---------------------------------------------------------------------- */

#define GAA_FLAG_INCLUDE_PREFIX 0x0010u /* accepted; the prefix length is always filled */

typedef struct IP_ADAPTER_UNICAST_ADDRESS {
    struct IP_ADAPTER_UNICAST_ADDRESS *next; /* the next address of the adapter, or null */
    uint16_t family;                         /* AF_INET or AF_INET6 */
    uint8_t onLinkPrefixLength;
    uint8_t reserved;
    uint8_t addr[16];                        /* network order; 4 bytes for AF_INET */
    uint32_t reserved2;
} IP_ADAPTER_UNICAST_ADDRESS;

VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_UNICAST_ADDRESS, family) == 8, "unicast family");
VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_UNICAST_ADDRESS, addr) == 12, "unicast addr");
VYRA_IPHLP_STATIC_ASSERT(sizeof(IP_ADAPTER_UNICAST_ADDRESS) == 32, "unicast size");

typedef struct IP_ADAPTER_ADDRESSES {
    struct IP_ADAPTER_ADDRESSES *next;               /* the next adapter, or null */
    uint32_t ifIndex;
    uint32_t ipv6IfIndex;                            /* the same index: one per interface here */
    uint32_t ifType;                                 /* IF_TYPE_* */
    uint32_t operStatus;                             /* IF_OPER_STATUS_* */
    char adapterName[IF_NAME_LEN];                   /* the kernel's name */
    char description[IF_MAX_STRING_SIZE];            /* UTF-8 */
    char friendlyName[IF_MAX_STRING_SIZE];           /* UTF-8 */
    IP_ADAPTER_UNICAST_ADDRESS *firstUnicastAddress; /* in the kernel's order, or null */
} IP_ADAPTER_ADDRESSES;

VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_ADDRESSES, ifIndex) == 8, "adapter ifIndex");
VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_ADDRESSES, adapterName) == 24, "adapter name");
VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_ADDRESSES, description) == 40, "adapter description");
VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_ADDRESSES, friendlyName) == 296, "adapter friendly name");
VYRA_IPHLP_STATIC_ASSERT(offsetof(IP_ADAPTER_ADDRESSES, firstUnicastAddress) == 552, "adapter addresses");
VYRA_IPHLP_STATIC_ASSERT(sizeof(IP_ADAPTER_ADDRESSES) == 560, "adapter size");

/* Lists the adapters in the kernel's order, each with its unicast addresses of the family
 * (AF_UNSPEC, AF_INET or AF_INET6), into the caller's buffer of *size bytes; the records and
 * addresses point into that buffer. With no buffer or too small a one: ERROR_BUFFER_OVERFLOW
 * and *size set to the bytes needed (ask again with a buffer that large; the list may have
 * grown in between). NO_ERROR; ERROR_INVALID_PARAMETER (no size, another family);
 * ERROR_NO_DATA (no interface); ERROR_NOT_ENOUGH_MEMORY or ERROR_GEN_FAILURE (the kernel's
 * lists cannot be read). flags: 0 or GAA_FLAG_INCLUDE_PREFIX; reserved: null. */
VYRA_IPHLPAPI_API uint32_t GetAdaptersAddresses(uint32_t family, uint32_t flags, void *reserved, IP_ADAPTER_ADDRESSES *adapterAddresses,
                              uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_IPHLPAPI_H */
