// Datagrams as an ICMP socket receives them (a raw IPv4 socket with the IP header in front, or
// the others without): the echo header found lies whole inside the datagram. The first byte
// picks the family and kind; the rest is the datagram.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "icmp_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int family = (data[0] & 1) != 0 ? AF_INET6 : AF_INET;
    const bool raw = (data[0] & 2) != 0;
    const std::vector<uint8_t> datagram(data + 1, data + size);
    const long offset = VyraIcmpReplyOffset(family, raw, datagram.data(), datagram.size());
    if (offset >= 0 && static_cast<size_t>(offset) + 8u > datagram.size()) {
        std::abort();
    }
    return 0;
}
