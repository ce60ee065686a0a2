/* The wrappers' descriptor sets and select over poll(): handles of any value, at most 64 per
 * set, each set rewritten to its ready handles. */
#include "vyra_socket.h"

#include <poll.h>

#include <cerrno>
#include <climits>

extern "C" {

// Keeps descriptors as a counted list rather than a bit mask, so a descriptor's value is not
// limited by the set's size. The set calls add, find and remove entries in that list, and
// KSOP_Select merges up to three lists into one poll array, waits, then shrinks each list to its
// ready entries. A set must be zeroed before its first use, because the count decides which
// entries are read.
VYRA_SOCKET_API KsopFdSet *KSOP_FD_ZERO(KsopFdSet *set)
{
    if (set != nullptr) {
        set->fd_count = 0;
    }
    return set;
}

VYRA_SOCKET_API int KSOP_FD_ISSET(int s, const KsopFdSet *set)
{
    if (set == nullptr) {
        return 0;
    }
    // The count is a plain field of the caller's set, so it is limited here before it bounds the
    // scan of the array.
    uint32_t n = set->fd_count < KSOP_FD_SETSIZE ? set->fd_count : KSOP_FD_SETSIZE;
    for (uint32_t i = 0; i < n; ++i) {
        if (set->fd_array[i] == s) {
            return 1;
        }
    }
    return 0;
}

// A full set or a descriptor already present leaves the set as it was, without an error.
VYRA_SOCKET_API KsopFdSet *KSOP_FD_SET(int s, KsopFdSet *set)
{
    if (set != nullptr && set->fd_count < KSOP_FD_SETSIZE && KSOP_FD_ISSET(s, set) == 0) {
        set->fd_array[set->fd_count++] = s;
    }
    return set;
}

VYRA_SOCKET_API KsopFdSet *KSOP_FD_CLR(int s, KsopFdSet *set)
{
    if (set == nullptr) {
        return set;
    }
    uint32_t n = set->fd_count < KSOP_FD_SETSIZE ? set->fd_count : KSOP_FD_SETSIZE;
    for (uint32_t i = 0; i < n; ++i) {
        if (set->fd_array[i] == s) {
            // Closes the gap and keeps the order: removing 7 from {5, 7, 9} leaves {5, 9} with a
            // count of 2.
            for (uint32_t j = i + 1; j < n; ++j) {
                set->fd_array[j - 1] = set->fd_array[j];
            }
            set->fd_count = n - 1;
            break;
        }
    }
    return set;
}

// The first argument is ignored. The result counts kept entries over all sets, so a descriptor
// ready for reading and writing counts twice.
VYRA_SOCKET_API int KSOP_Select(int, KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet,
                                const struct timeval *timeout)
{
    KsopFdSet *sets[3] = {readSet, writeSet, exceptSet};
    const short wanted[3] = {POLLIN, POLLOUT, POLLPRI};
    struct pollfd fds[3 * KSOP_FD_SETSIZE];
    nfds_t count = 0;
    for (int k = 0; k < 3; ++k) {
        if (sets[k] == nullptr) {
            continue;
        }
        if (sets[k]->fd_count > KSOP_FD_SETSIZE) {
            sets[k]->fd_count = KSOP_FD_SETSIZE;
        }
        for (uint32_t i = 0; i < sets[k]->fd_count; ++i) {
            int fd = sets[k]->fd_array[i];
            nfds_t j = 0;
            // Each descriptor gets one poll entry: 5 in both the read and write sets becomes a
            // single entry asking for POLLIN and POLLOUT.
            while (j < count && fds[j].fd != fd) {
                ++j;
            }
            if (j == count) {
                fds[count].fd = fd;
                fds[count].events = 0;
                fds[count].revents = 0;
                ++count;
            }
            fds[j].events = static_cast<short>(fds[j].events | wanted[k]);
        }
    }
    int ms = -1;
    if (timeout != nullptr) {
        // Microseconds round up, so a wait of 1 us becomes 1 ms and not an immediate return. A
        // null timeout keeps -1, which waits without limit.
        long long total = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        ms = total < 0 ? 0 : (total > INT_MAX ? INT_MAX : static_cast<int>(total));
    }
    int ret = poll(count != 0 ? fds : nullptr, count, ms);
    if (ret < 0) {
        return -1;
    }
    // poll reports a bad descriptor per entry; this turns it into select's EBADF failure before
    // any set is rewritten to its ready entries.
    for (nfds_t j = 0; j < count; ++j) {
        if ((fds[j].revents & POLLNVAL) != 0) {
            errno = EBADF;
            return -1;
        }
    }
    int ready = 0;
    for (int k = 0; k < 3; ++k) {
        KsopFdSet *set = sets[k];
        if (set == nullptr) {
            continue;
        }
        uint32_t kept = 0;
        for (uint32_t i = 0; i < set->fd_count; ++i) {
            int fd = set->fd_array[i];
            short ev = 0;
            for (nfds_t j = 0; j < count; ++j) {
                if (fds[j].fd == fd) {
                    ev = fds[j].revents;
                    break;
                }
            }
            bool on = false;
            if (k == 0) {
                on = (ev & (POLLIN | POLLHUP | POLLERR)) != 0; // end of stream and errors read
            } else if (k == 1) {
                on = (ev & (POLLOUT | POLLERR)) != 0;          // a failed connect included
            } else {
                on = (ev & (POLLPRI | POLLERR)) != 0;
            }
            if (on) {
                // Compacting in place works because kept is at most i, so no unread entry is
                // overwritten.
                set->fd_array[kept++] = fd;
            }
        }
        set->fd_count = kept;
        ready += static_cast<int>(kept);
    }
    return ready;
}

} // extern "C"
