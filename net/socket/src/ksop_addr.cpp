/* Address text conversion over the platform's inet_pton. */
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

extern "C" int KXUP_Socket_Get_AF_INET6(void)
{
    return AF_INET6;
}

extern "C" int KSOP_Inet_Pton(int family, const char *text, void *out)
{
    if (family != KSOP_AF_INET && family != AF_INET6) {
        return -1;
    }
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    if (family == KSOP_AF_INET) {
        struct in_addr addr {};
        if (inet_pton(AF_INET, text, &addr) != 1) {
            return 0;
        }
        std::memcpy(out, &addr, sizeof(addr));
        return 1;
    }
    struct in6_addr addr6 {};
    if (inet_pton(AF_INET6, text, &addr6) != 1) {
        return 0;
    }
    std::memcpy(out, &addr6, sizeof(addr6));
    return 1;
}
