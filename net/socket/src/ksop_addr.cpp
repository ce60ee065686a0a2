/* Address text conversion: the "address[:port]", "[v6]:port" and "v6%scope" forms are taken
 * apart here, the address itself is parsed by the platform's inet_pton. */
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Converts addresses between text and network-order bytes. The text-to-bytes path first cuts off a
// port, brackets or scope through Ipv4Part or Ipv6Part, which return views into the caller's
// string and use an empty view to reject a form. What is left is copied to a terminated buffer and
// parsed by the platform. The way back hands the bytes straight to inet_ntop. Nothing is kept
// between calls.
bool IsIpv6Family(int family)
{
    return family == AF_INET6 || family == KSOP_AF_INET6_LITERAL;
}

// Five digits at most keep v at 99999 or below, so it cannot overflow; "65536" passes the length
// check and fails the last comparison.
bool IsPort(std::string_view p)
{
    if (p.empty() || p.size() > 5) {
        return false;
    }
    unsigned v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10u + static_cast<unsigned>(c - '0');
    }
    return v <= 65535u;
}

bool IsScope(std::string_view s)
{
    if (s.empty() || s.size() > 64) {
        return false;
    }
    for (char c : s) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The bare address part of an IPv4 text, or an empty view when the form is not accepted.
std::string_view Ipv4Part(std::string_view t)
{
    size_t colon = t.find(':');
    if (colon == std::string_view::npos) {
        return t;
    }
    return IsPort(t.substr(colon + 1)) ? t.substr(0, colon) : std::string_view();
}

// Brackets go first because the scope sits inside them: "[fe80::1%eth0]:443" becomes
// "fe80::1%eth0", then "fe80::1". Without brackets a port cannot be told from the address.
std::string_view Ipv6Part(std::string_view t)
{
    if (!t.empty() && t.front() == '[') {
        size_t close = t.find(']');
        if (close == std::string_view::npos) {
            return {};
        }
        std::string_view rest = t.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !IsPort(rest.substr(1)))) {
            return {};
        }
        t = t.substr(1, close - 1);
    }
    size_t pct = t.find('%');
    if (pct != std::string_view::npos) {
        if (!IsScope(t.substr(pct + 1))) {
            return {};
        }
        t = t.substr(0, pct);
    }
    return t;
}

} // namespace

extern "C" VYRA_SOCKET_API int KXUP_Socket_Get_AF_INET6(void)
{
    return AF_INET6;
}

// Returns 1 on success, -1 for an unknown family and 0 for null pointers or bad text. The output,
// 4 or 16 bytes, is written only on success.
extern "C" VYRA_SOCKET_API int KSOP_Inet_Pton(int family, const char *text, void *out)
{
    if (family != KSOP_AF_INET && !IsIpv6Family(family)) {
        return -1;
    }
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    std::string_view t(text);
    std::string_view addr = family == KSOP_AF_INET ? Ipv4Part(t) : Ipv6Part(t);
    // The strict bound leaves one byte of the buffer for the terminator, which the view lacks
    // where it was cut.
    if (addr.empty() || addr.size() >= INET6_ADDRSTRLEN) {
        return 0;
    }
    char bare[INET6_ADDRSTRLEN];
    std::memcpy(bare, addr.data(), addr.size());
    bare[addr.size()] = '\0';
    unsigned char bytes[16];
    if (inet_pton(family == KSOP_AF_INET ? AF_INET : AF_INET6, bare, bytes) != 1) {
        return 0;
    }
    std::memcpy(out, bytes, family == KSOP_AF_INET ? 4 : 16);
    return 1;
}

extern "C" VYRA_SOCKET_API const char *KSOP_Inet_Ntop(int family, const void *address, char *out, size_t size)
{
    if (size == 0 || address == nullptr || out == nullptr) {
        return nullptr;
    }
    if (family != KSOP_AF_INET && !IsIpv6Family(family)) {
        return nullptr;
    }
    // socklen_t has 32 bits; without the limit a size of 0x100000000 would be cut to 0.
    if (size > 0xFFFFFFFFu) {
        size = 0xFFFFFFFFu;
    }
    return inet_ntop(family == KSOP_AF_INET ? AF_INET : AF_INET6, address, out, static_cast<socklen_t>(size));
}

extern "C" VYRA_SOCKET_API uint32_t KSOP_InetAddr(const char *text)
{
    return text != nullptr ? inet_addr(text) : 0u;
}
