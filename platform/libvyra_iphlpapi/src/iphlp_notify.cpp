/*
 * The unicast address change notification: each registration owns a routing socket that
 * hears the kernel's address and link groups and a thread that turns every address change
 * into a call of the registration's callback. A link going up or down, and messages the
 * socket had to drop, are reported as a parameter change without a row: any address may have
 * become usable or unusable, and the receiver looks again.
 */
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "iphlp_internal.h"

namespace {

struct Registration {
    uint16_t family = AF_UNSPEC;
    PUNICAST_IPADDRESS_CHANGE_CALLBACK callback = nullptr;
    void *context = nullptr;
    bool initial = false;
    int sock = -1;
    int stopPipe[2] = {-1, -1};
    pthread_t thread{};
    std::atomic<bool> stop{false};
    /* Set when the registration was cancelled from inside its own callback: the thread then
     * ends it itself once the callback has returned. */
    std::atomic<bool> selfCancelled{false};
};

/* Registrations in place: a handle that is not here is refused rather than followed. */
std::mutex g_regLock;
std::set<Registration *> g_regs;

void CloseFds(Registration *reg)
{
    if (reg->sock >= 0) {
        (void)close(reg->sock);
        reg->sock = -1;
    }
    for (int &fd : reg->stopPipe) {
        if (fd >= 0) {
            (void)close(fd);
            fd = -1;
        }
    }
}

bool KeepGoing(void *context)
{
    auto *reg = static_cast<Registration *>(context);
    return !reg->stop.load() && !reg->selfCancelled.load();
}

void Deliver(void *context, const MIB_UNICASTIPADDRESS_ROW *row, uint32_t notificationType)
{
    auto *reg = static_cast<Registration *>(context);
    reg->callback(reg->context, row, notificationType);
}

/* Reads one batch; false when the socket failed for good. */
bool ReadBatch(Registration *reg)
{
    alignas(struct nlmsghdr) char buf[16384];
    struct sockaddr_nl from;
    socklen_t fromLen = sizeof(from);
    ssize_t n = iphlp::ReceiveRouteBatch(reg->sock, buf, sizeof(buf), reinterpret_cast<struct sockaddr *>(&from),
                                         &fromLen);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) {
            return true;
        }
        if (errno == ENOBUFS) {
            // Messages were lost: a look at the whole state catches up with them.
            Deliver(reg, nullptr, MibParameterNotification);
            return true;
        }
        return false;
    }
    if (fromLen < sizeof(from) || from.nl_family != AF_NETLINK || from.nl_pid != 0u) {
        return true; /* only the kernel reports changes */
    }
    (void)iphlp::ParseRouteBatch(buf, static_cast<size_t>(n), reg->family, Deliver, reg, KeepGoing);
    return true;
}

void *NotifyThread(void *arg)
{
    auto *reg = static_cast<Registration *>(arg);
    (void)pthread_setname_np(pthread_self(), "vyra_ipnotify");
    if (reg->initial) {
        Deliver(reg, nullptr, MibInitialNotification);
    }
    bool failed = false;
    while (KeepGoing(reg)) {
        struct pollfd fds[2] = {{reg->sock, POLLIN, 0}, {reg->stopPipe[0], POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0 && !ReadBatch(reg)) {
            failed = true;
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) {
            failed = true;
            break;
        }
    }
    if (failed && KeepGoing(reg)) {
        // The watch is over: its owner hears it instead of waiting for changes that never come.
        Deliver(reg, nullptr, MibWatchFailed);
    }
    if (reg->selfCancelled.load()) {
        // Cancelled from inside the callback: nobody waits for this thread.
        CloseFds(reg);
        delete reg;
        (void)pthread_detach(pthread_self());
        return nullptr;
    }
    // Otherwise the canceller joins and frees; a socket that failed for good ends the calls
    // after the one that reports it.
    return nullptr;
}

} // namespace

namespace iphlp {

ssize_t ReceiveRouteBatch(int sock, void *buf, size_t cap, struct sockaddr *from, socklen_t *fromLen)
{
    // MSG_TRUNC: the datagram's own length comes back even when it did not fit.
    const ssize_t n = recvfrom(sock, buf, cap, MSG_TRUNC, from, fromLen);
    if (n > 0 && static_cast<size_t>(n) > cap) {
        errno = ENOBUFS;
        return -1;
    }
    return n;
}

size_t ParseRouteBatch(const void *buf, size_t len, uint16_t family, RouteChangeFunc emit, void *context,
                       bool (*keepGoing)(void *context))
{
    if (buf == nullptr || emit == nullptr) {
        return 0;
    }
    size_t reported = 0;
    const auto *p = static_cast<const uint8_t *>(buf);
    size_t left = len;
    while (left >= sizeof(struct nlmsghdr)) {
        if (keepGoing != nullptr && !keepGoing(context)) {
            break;
        }
        struct nlmsghdr nh;
        std::memcpy(&nh, p, sizeof(nh));
        if (nh.nlmsg_len < sizeof(struct nlmsghdr) || nh.nlmsg_len > left) {
            break;
        }
        const uint8_t *payload = p + NLMSG_HDRLEN;
        const size_t payloadLen = nh.nlmsg_len - NLMSG_HDRLEN;
        if (nh.nlmsg_type == RTM_NEWADDR || nh.nlmsg_type == RTM_DELADDR) {
            if (nh.nlmsg_len >= NLMSG_LENGTH(sizeof(struct ifaddrmsg))) {
                struct ifaddrmsg ifa;
                std::memcpy(&ifa, payload, sizeof(ifa));
                const uint32_t kind = nh.nlmsg_type == RTM_NEWADDR ? static_cast<uint32_t>(MibAddInstance)
                                                                   : static_cast<uint32_t>(MibDeleteInstance);
                const bool known = ifa.ifa_family == AF_INET || ifa.ifa_family == AF_INET6;
                const bool wanted = known && (family == AF_UNSPEC || family == ifa.ifa_family);
                if (wanted) {
                    MIB_UNICASTIPADDRESS_ROW row;
                    std::memset(&row, 0, sizeof(row));
                    row.family = ifa.ifa_family;
                    row.ifIndex = ifa.ifa_index;
                    const size_t addrLen = ifa.ifa_family == AF_INET ? 4u : 16u;
                    bool haveLocal = false;
                    bool haveAny = false;
                    size_t off = NLMSG_ALIGN(sizeof(struct ifaddrmsg));
                    while (off + sizeof(struct rtattr) <= payloadLen) {
                        struct rtattr rta;
                        std::memcpy(&rta, payload + off, sizeof(rta));
                        if (rta.rta_len < sizeof(struct rtattr) || off + rta.rta_len > payloadLen) {
                            break;
                        }
                        const size_t dataLen = rta.rta_len - RTA_LENGTH(0);
                        // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
                        const bool take = (rta.rta_type == IFA_LOCAL && !haveLocal) ||
                                          (rta.rta_type == IFA_ADDRESS && !haveLocal && !haveAny);
                        if (take && dataLen >= addrLen) {
                            std::memcpy(row.addr, payload + off + RTA_LENGTH(0), addrLen);
                            haveAny = true;
                            haveLocal = haveLocal || rta.rta_type == IFA_LOCAL;
                        }
                        off += RTA_ALIGN(rta.rta_len);
                    }
                    // A message without an address still says something changed.
                    emit(context, haveAny ? &row : nullptr, haveAny ? kind : static_cast<uint32_t>(MibParameterNotification));
                    ++reported;
                }
            }
        } else if (nh.nlmsg_type == RTM_NEWLINK || nh.nlmsg_type == RTM_DELLINK) {
            emit(context, nullptr, MibParameterNotification);
            ++reported;
        }
        const size_t step = NLMSG_ALIGN(nh.nlmsg_len);
        if (step >= left) {
            break;
        }
        p += step;
        left -= step;
    }
    return reported;
}

} // namespace iphlp

extern "C" uint32_t NotifyUnicastIpAddressChange(uint16_t family, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback,
                                                 void *callerContext, bool initialNotification,
                                                 void **notificationHandle)
{
    if (callback == nullptr || notificationHandle == nullptr ||
        (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto *reg = new (std::nothrow) Registration();
    if (reg == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    reg->family = family;
    reg->callback = callback;
    reg->context = callerContext;
    reg->initial = initialNotification;
    reg->sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (reg->sock < 0) {
        uint32_t ret = iphlp::ResultFromErrno(errno);
        delete reg;
        return ret;
    }
    struct sockaddr_nl addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK;
    if (family != AF_INET6) {
        addr.nl_groups |= RTMGRP_IPV4_IFADDR;
    }
    if (family != AF_INET) {
        addr.nl_groups |= RTMGRP_IPV6_IFADDR;
    }
    if (bind(reg->sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 ||
        pipe2(reg->stopPipe, O_CLOEXEC) != 0) {
        uint32_t ret = iphlp::ResultFromErrno(errno);
        CloseFds(reg);
        delete reg;
        return ret;
    }
    {
        std::lock_guard<std::mutex> guard(g_regLock);
        try {
            g_regs.insert(reg);
        } catch (const std::bad_alloc &) {
            CloseFds(reg);
            delete reg;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // Started under the lock: a cancel of this handle waits until the thread exists.
        int err = pthread_create(&reg->thread, nullptr, NotifyThread, reg);
        if (err != 0) {
            g_regs.erase(reg);
            CloseFds(reg);
            delete reg;
            return iphlp::ResultFromErrno(err);
        }
    }
    *notificationHandle = reg;
    return NO_ERROR;
}

extern "C" uint32_t CancelMibChangeNotify2(void *notificationHandle)
{
    if (notificationHandle == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto *reg = static_cast<Registration *>(notificationHandle);
    {
        std::lock_guard<std::mutex> guard(g_regLock);
        if (g_regs.erase(reg) == 0u) {
            return ERROR_INVALID_HANDLE;
        }
    }
    if (pthread_equal(pthread_self(), reg->thread) != 0) {
        // Inside the registration's own callback: joining would wait for ourselves.
        reg->selfCancelled.store(true);
        return NO_ERROR;
    }
    reg->stop.store(true);
    char byte = 1;
    (void)!write(reg->stopPipe[1], &byte, 1);
    (void)pthread_join(reg->thread, nullptr);
    CloseFds(reg);
    delete reg;
    return NO_ERROR;
}
