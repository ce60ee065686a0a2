/*
 * Pieces shared by the library's source files and reached by its tests: the interface tree,
 * the kernel's interface flags and the parser of routing-socket messages.
 */
#ifndef IPHLP_INTERNAL_H
#define IPHLP_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <string>

#include "vyra_iphlpapi.h"

namespace iphlp {

/* Root of the kernel's interface tree read by the library (null restores "/sys"). A test seam:
 * not exported; tests reach it through the library's objects. */
void SetSysRootSeam(const char *root);

/* Path of relative under the interface tree's root. */
std::string SysPath(const std::string &relative);

/* The interface type the tree gives a named interface; false when it gives none. */
bool TypeFromTree(const std::string &ifName, uint32_t &ifType);
/* True when a device backs the named interface (software interfaces have none). */
bool HardwareFromTree(const std::string &ifName);
/* True for text the kernel could use as an interface name. */
bool IsInterfaceName(const char *ifName);

/* Operational status from the kernel's interface flags (IFF_UP and IFF_RUNNING: up). */
uint32_t OperStatusFromFlags(unsigned int flags);
/* The kernel's flags of a named interface; false when the kernel has no such interface. */
bool KernelFlags(const char *ifName, unsigned int &flags);

/* Errno of a failed step as a result of this library. */
uint32_t ResultFromErrno(int err);

/* One change found in a batch of routing messages. */
typedef void (*RouteChangeFunc)(void *context, const MIB_UNICASTIPADDRESS_ROW *row, uint32_t notificationType);

/* Walks one batch of routing messages as read from the socket (len bytes) and reports every
 * unicast address change of the family (AF_UNSPEC: both) and every link change through emit.
 * Every length is checked before it is read; a malformed message ends the walk. Returns the
 * number of changes reported; emit may stop the walk early by making keepGoing return false. */
size_t ParseRouteBatch(const void *buf, size_t len, uint16_t family, RouteChangeFunc emit, void *context,
                       bool (*keepGoing)(void *context) = nullptr);

/* One datagram of a routing socket into buf (cap bytes) and its sender; its length, or -1 with
 * errno. A datagram longer than cap is taken off the socket and reported as lost (ENOBUFS), as
 * the kernel reports messages it could not queue, so that the caller catches up with a whole
 * look instead of reading the part that fitted. */
ssize_t ReceiveRouteBatch(int sock, void *buf, size_t cap, struct sockaddr *from, socklen_t *fromLen);

} // namespace iphlp

#endif /* IPHLP_INTERNAL_H */
