// The resolver file as the library reads its name servers from it (IPv4 ones in file order,
// then the IPv6 ones that are not of local scope): whatever the file holds, a result code, a
// list of no more servers than the file has lines, each of a known family. The input is the
// file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dns_internal.h"
#include "vyra_dns.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("dns_resolver_file_fuzz");
    static const std::string path = dir / "resolv.conf";
    static const bool ready = [] {
        DnsSetResolverFilePath(path.c_str());
        return !dir.path().empty();
    }();
    if (!ready) {
        std::abort();
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
        lines += data[i] == '\n' ? 1u : 0u;
    }
    DnsServerList list;
    if (DNS_LocateDnsServer(&list) == 0) {
        if (list.pstDnsServer == nullptr || list.ulDnsServers == 0 || list.ulDnsServers > lines) {
            std::abort();
        }
        for (uint32_t i = 0; i < list.ulDnsServers; ++i) {
            if (list.pstDnsServer[i].ulType > 1) {
                std::abort();
            }
        }
        DNS_FreeLocalServer(&list);
    }
    return 0;
}
