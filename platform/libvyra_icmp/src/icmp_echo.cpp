// ICMP echo over Linux ICMP sockets.
//
// A datagram ICMP socket ("ping socket") lets the kernel choose the identifier, fill in the
// checksum and deliver only the replies to this socket. A raw socket sees every ICMP message
// of the host, including our own requests on loopback, so replies are matched here by type,
// identifier and sequence number; for IPv4 the raw socket also hands over the IP header and the
// checksum is ours to compute (ICMPv6 raw sockets get it from the kernel).
#include "vyra_icmp.h"

#include "icmp_internal.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

struct VyraIcmpHandle {
    int fd = -1;
    int family = AF_INET;
    bool raw = false;
    uint16_t id = 0;
};

namespace {

std::atomic<uint16_t> g_sequence{0};
std::atomic<uint16_t> g_handleCount{0};

constexpr size_t kEchoHeader = 8;

struct EchoHeader {
    uint8_t type;
    uint8_t code;
    uint16_t checksum;
    uint16_t id;
    uint16_t sequence;
};
static_assert(sizeof(EchoHeader) == kEchoHeader, "ICMP echo header is 8 bytes");

uint32_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    auto d = std::chrono::steady_clock::now() - since;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The echo header inside one received datagram, or null when the datagram is too short.
const EchoHeader *ReplyHeader(const VyraIcmpHandle &h, const uint8_t *buf, size_t n)
{
    size_t offset = 0;
    if (h.raw && h.family == AF_INET) {
        if (n < sizeof(struct ip)) {
            return nullptr;
        }
        offset = static_cast<size_t>(buf[0] & 0x0F) * 4;
    }
    if (n < offset + kEchoHeader) {
        return nullptr;
    }
    return reinterpret_cast<const EchoHeader *>(buf + offset);
}

bool IsOurReply(const VyraIcmpHandle &h, const EchoHeader &e, uint16_t sequence)
{
    uint8_t want = h.family == AF_INET ? ICMP_ECHOREPLY : ICMP6_ECHO_REPLY;
    if (e.type != want || e.code != 0 || ntohs(e.sequence) != sequence) {
        return false;
    }
    // A datagram socket receives only its own replies; the kernel rewrote the identifier.
    return !h.raw || ntohs(e.id) == h.id;
}

bool FromDestination(const struct sockaddr *destination, const sockaddr_storage &from)
{
    if (from.ss_family != destination->sa_family) {
        return false;
    }
    if (from.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in *>(&from)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in *>(destination)->sin_addr.s_addr;
    }
    return std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(&from)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6 *>(destination)->sin6_addr, sizeof(in6_addr)) == 0;
}

}  // namespace

long VyraIcmpReplyOffset(int family, bool raw, const uint8_t *buf, size_t n)
{
    VyraIcmpHandle h;
    h.family = family;
    h.raw = raw;
    const EchoHeader *e = ReplyHeader(h, buf, n);
    return e != nullptr ? reinterpret_cast<const uint8_t *>(e) - buf : -1;
}

extern "C" uint16_t VyraIcmpChecksum(const void *data, size_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    for (; length > 1; length -= 2, p += 2) {
        sum += static_cast<uint32_t>(p[0]) << 8 | p[1];
    }
    if (length == 1) {
        sum += static_cast<uint32_t>(p[0]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return htons(static_cast<uint16_t>(~sum & 0xFFFF));
}

extern "C" VyraIcmpHandle *VyraIcmpOpen(int family)
{
    if (family != AF_INET && family != AF_INET6) {
        return nullptr;
    }
    const int proto = family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
    auto *h = new (std::nothrow) VyraIcmpHandle;
    if (h == nullptr) {
        return nullptr;
    }
    h->family = family;
    h->fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto);
    if (h->fd < 0) {
        h->fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
        h->raw = true;
    }
    if (h->fd < 0) {
        delete h;
        return nullptr;
    }
    if (h->raw && family == AF_INET6) {
        // Only echo replies reach the socket; the kernel keeps the rest of the host's ICMPv6.
        struct icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        (void)setsockopt(h->fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
    }
    h->id = static_cast<uint16_t>((static_cast<uint32_t>(getpid()) << 4) ^ g_handleCount.fetch_add(1));
    return h;
}

extern "C" void VyraIcmpClose(VyraIcmpHandle *handle)
{
    if (handle != nullptr) {
        close(handle->fd);
        delete handle;
    }
}

extern "C" int VyraIcmpIsRaw(const VyraIcmpHandle *handle)
{
    return handle != nullptr && handle->raw ? 1 : 0;
}

extern "C" int VyraIcmpSendEcho(VyraIcmpHandle *handle, const struct sockaddr *destination,
                                socklen_t destinationLength, const void *payload, size_t payloadSize,
                                uint32_t timeoutMs, uint32_t *roundTripMs)
{
    if (handle == nullptr || destination == nullptr || destination->sa_family != handle->family ||
        (payload == nullptr && payloadSize != 0) || payloadSize > 65535 - 48) {
        return VYRA_ICMP_SEND_FAILED;
    }
    std::vector<uint8_t> packet;
    std::vector<uint8_t> reply;
    try {
        packet.resize(kEchoHeader + payloadSize);
        reply.resize(kEchoHeader + payloadSize + 128);
    } catch (const std::bad_alloc &) {
        return VYRA_ICMP_SEND_FAILED;
    }
    uint16_t sequence = g_sequence.fetch_add(1);
    EchoHeader header{};
    header.type = handle->family == AF_INET ? ICMP_ECHO : ICMP6_ECHO_REQUEST;
    header.id = htons(handle->id);
    header.sequence = htons(sequence);
    std::memcpy(packet.data(), &header, sizeof(header));
    if (payloadSize != 0) {
        std::memcpy(packet.data() + kEchoHeader, payload, payloadSize);
    }
    if (handle->family == AF_INET) {
        uint16_t sum = VyraIcmpChecksum(packet.data(), packet.size());
        std::memcpy(packet.data() + 2, &sum, sizeof(sum));
    }
    auto start = std::chrono::steady_clock::now();
    if (sendto(handle->fd, packet.data(), packet.size(), 0, destination, destinationLength) < 0) {
        return VYRA_ICMP_SEND_FAILED;
    }
    for (;;) {
        uint32_t elapsed = ElapsedMs(start);
        if (elapsed >= timeoutMs) {
            return VYRA_ICMP_NO_REPLY;
        }
        struct pollfd p = {handle->fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return VYRA_ICMP_NO_REPLY;
        }
        sockaddr_storage from{};
        socklen_t fromLength = sizeof(from);
        ssize_t n = recvfrom(handle->fd, reply.data(), reply.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            continue;  // an ICMP error queued on the socket, or a spurious wake-up
        }
        const EchoHeader *e = ReplyHeader(*handle, reply.data(), static_cast<size_t>(n));
        // Only the address pinged answers: anybody may send a reply with a guessed id.
        if (e != nullptr && FromDestination(destination, from) && IsOurReply(*handle, *e, sequence)) {
            if (roundTripMs != nullptr) {
                *roundTripMs = ElapsedMs(start);
            }
            return VYRA_ICMP_REPLY;
        }
    }
}
