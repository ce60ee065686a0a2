/*
 * Device addresses for the HTTPS session: an address text and port made into the address record,
 * and the choice of the first reachable of up to eight records.
 */
#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "vyra_socket.h"

namespace {

constexpr uint32_t kMaxAddresses = 8u;
constexpr uint32_t kReachWaitMs = 5000u;

// Copies the member that matches the family into a zeroed storage and sets the length that connect
// needs for it. Returns the family, or -1 for a record that is neither IPv6 nor IPv4, in which
// case *len is not set.
int SocketAddress(const ProjectionAddr &a, struct sockaddr_storage *out, socklen_t *len)
{
    std::memset(out, 0, sizeof(*out));
    if (a.family == AF_INET6) {
        std::memcpy(out, &a.v6, sizeof(a.v6));
        *len = sizeof(a.v6);
        return AF_INET6;
    }
    if (a.family == AF_INET) {
        std::memcpy(out, &a.v4, sizeof(a.v4));
        *len = sizeof(a.v4);
        return AF_INET;
    }
    return -1;
}

/* A non-blocking socket with its connect started; -1 when it could not even start. */
int StartConnect(const ProjectionAddr &a)
{
    struct sockaddr_storage sa;
    socklen_t len = 0;
    int family = SocketAddress(a, &sa, &len);
    if (family < 0) {
        return -1;
    }
    int fd = KSOP_Socket(family, SOCK_STREAM, IPPROTO_TCP);
    // Only a valid descriptor is moved; a failed move gives -1 and falls into the same error
    // branch as a failed socket call.
    if (fd >= 0) {
        fd = ProjectionClientFdAboveZero(fd);
    }
    if (fd < 0) {
        PC_LOGE("create socket fail: %d", errno);
        return -1;
    }
    uint32_t on = 1u;
    // Non-blocking mode must be set before the connect, otherwise the call could block and the
    // candidates would no longer be tried in parallel. EINPROGRESS and EWOULDBLOCK mean the
    // connect is under way, not that it failed.
    if (KSOP_IoctlSocket(fd, KSOP_FIONBIO, &on) != 0 ||
        (KSOP_Connect(fd, reinterpret_cast<struct sockaddr *>(&sa), len) != 0 && errno != EINPROGRESS &&
         errno != EWOULDBLOCK)) {
        (void)KSOP_CloseSocket(fd);
        return -1;
    }
    return fd;
}

/* Writable within the wait, and the connect did not fail (a refusal shows as writable too). */
bool Reached(int fd)
{
    if (ProjectionClientWaitFd(fd, true, kReachWaitMs, -1) != 1) {
        return false;
    }
    int soErr = 0;
    socklen_t len = sizeof(soErr);
    return KSOP_GetSockOpt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 && soErr == 0;
}

}  // namespace

// Tries the text as IPv6 first and then as IPv4, building the record in a local copy, so *out is
// written only on success. Ports up to 65535 are accepted, which makes the later 16-bit casts
// lossless.
uint32_t ProjectionClientParseAddr(const char *text, uint32_t port, ProjectionAddr *out)
{
    if (text == nullptr || out == nullptr || port > 0xFFFFu) {
        PC_LOGE("param is invalid");
        return 1u;
    }
    // The bounded scan never reads past the limit. A result equal to PROJECTION_ADDR_TEXT_LEN
    // means no terminator was found, so the text would not fit the record's field.
    const size_t len = strnlen(text, PROJECTION_ADDR_TEXT_LEN);
    if (len == 0u || len >= PROJECTION_ADDR_TEXT_LEN) {
        PC_LOGE("address text is invalid");
        return 1u;
    }
    ProjectionAddr a{};
    if (KSOP_Inet_Pton(AF_INET6, text, &a.v6.sin6_addr) == 1) {
        a.family = AF_INET6;
        a.v6.sin6_family = AF_INET6;
        a.v6.sin6_port = htons(static_cast<uint16_t>(port));
        // A URL needs brackets around an IPv6 host, so "::1" becomes "[::1]". snprintf returns the
        // length it wanted to write, so a value at or above the buffer size means the host was cut
        // short.
        if (std::snprintf(a.urlHost, sizeof(a.urlHost), "[%s]", text) >= static_cast<int>(sizeof(a.urlHost))) {
            PC_LOGE("address text is invalid");
            return 1u;
        }
    } else if (KSOP_Inet_Pton(AF_INET, text, &a.v4.sin_addr) == 1) {
        a.family = AF_INET;
        a.v4.sin_family = AF_INET;
        a.v4.sin_port = htons(static_cast<uint16_t>(port));
        (void)strcpy_s(a.urlHost, sizeof(a.urlHost), text);
    } else {
        char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
        (void)ProjectionClientMaskAddressForLog(text, static_cast<uint32_t>(len), masked, sizeof(masked));
        PC_LOGE("address %s is no IPv6 or IPv4 address", masked);
        return 1u;
    }
    (void)strcpy_s(a.addrText, sizeof(a.addrText), text);
    *out = a;
    return 0u;
}

// Starts all connects before waiting for any, so they progress together, then keeps the first
// success it finds. The sockets serve only as probes and are all closed before returning; the
// caller gets the address record, not a connection.
uint32_t ProjectionClientSelectReachableAddr(const ProjectionAddr *list, uint32_t count, ProjectionAddr *out)
{
    if (list == nullptr || out == nullptr || count == 0u || count > kMaxAddresses) {
        PC_LOGE("param is invalid");
        return 1u;
    }
    int fds[kMaxAddresses];
    for (uint32_t i = 0; i < count; ++i) {
        fds[i] = StartConnect(list[i]);
    }
    int winner = -1;
    // Runs from the last record to the first, so the highest reachable index wins. With three
    // records where 2 is refused and 1 answers, 1 is chosen and 0 is not waited for. Each wait
    // lasts at most 5 s, so eight silent addresses can take about 40 s.
    for (uint32_t k = count; k > 0u && winner < 0; --k) {
        const uint32_t i = k - 1u;
        if (fds[i] >= 0 && Reached(fds[i])) {
            PC_LOGI("socket socketList[%u]%d can write", i, fds[i]);
            winner = static_cast<int>(i);
        }
    }
    uint32_t ret = 1u;
    if (winner >= 0) {
        PC_LOGI("avaIndex[%d], addrNum[%u]", winner, count);
        *out = list[winner];
        // Must come before the cleanup loop, because the local address is read from the still-open
        // winning socket.
        ProjectionClientStoreLocalAddress(fds[winner]);
        ret = 0u;
    } else {
        PC_LOGE("can not find select succeed socket");
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (fds[i] >= 0) {
            (void)KSOP_CloseSocket(fds[i]);
        }
    }
    return ret;
}
