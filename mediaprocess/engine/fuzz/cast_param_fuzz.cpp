// The multicast half of a channel record as a client sends it: cast type, the remote and first
// member addresses (texts that need not end in a NUL) and the member count. Whatever they hold,
// the request names either no group or an IPv4 multicast group, and a source only as a unicast
// IPv4 address, each a terminated text.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "stream/strm_addr.h"
#include "vyra_mediaprocess_protocol.h"

namespace {

bool Terminated(const char *text, size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}

in_addr_t Parse(const char *text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) {
        std::abort();
    }
    return ntohl(a.s_addr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MediaProcessChannelParam p;
    std::memset(&p, 0, sizeof(p));
    constexpr size_t kText = MEDIAPROCESS_ADDR_TEXT_LEN;
    if (size < 2) {
        return 0;
    }
    p.localBindOption = data[0] & 0x03u;
    p.multiAddrNum = data[1] & 0x01u;
    data += 2;
    size -= 2;
    char *fields[] = {p.remote.rtpAddr, p.remote.rtcpAddr, p.multiAddr[0].rtpAddr, p.multiAddr[0].rtcpAddr};
    for (char *f : fields) {
        const size_t n = size < kText ? size : kText;
        std::memcpy(f, data, n);
        data += n;
        size -= n;
    }
    for (const bool rtcp : {false, true}) {
        StrmLocalAddrReq req;
        std::memset(&req, 0xA5, sizeof(req));
        req.strmNo = 0x10200;
        StreamFillSetlocalCastParam(&req, p, rtcp);
        if (!Terminated(req.group, sizeof(req.group)) || !Terminated(req.source, sizeof(req.source))) {
            std::abort();
        }
        if (req.castType == 0) {
            if (req.group[0] != '\0' || req.source[0] != '\0') {
                std::abort();
            }
            continue;
        }
        if (req.castType != 1 || p.localBindOption != 1 || !IN_MULTICAST(Parse(req.group))) {
            std::abort();
        }
        if (req.source[0] != '\0') {
            const in_addr_t s = Parse(req.source);
            if (s == 0 || IN_MULTICAST(s)) {
                std::abort();
            }
        }
    }
    return 0;
}
