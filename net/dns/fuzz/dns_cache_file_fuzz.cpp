// The library's own text files read back whatever they hold: the address file caches, the SRV
// file cache, the name-server file and the limit lines. The first byte picks the file, the rest
// is its content. Whatever is read, counts stay within capacities, addresses are of their
// family, and a rewrite leaves a file that reads back to the same answer.
#include "dns_internal.h"
#include "vyra_test_temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string &Root()
{
    static const std::string dir = [] {
        std::string d = vyra::test::MakeTempDir("dns_cache_file_fuzz");
        DnsSetFileRootSeam(d.c_str());
        DnsSetClockSeam([] { return 1700000000u; });
        return d;
    }();
    return dir;
}

void Put(const char *name, const uint8_t *data, size_t size)
{
    std::ofstream(Root() + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

void CheckAddressFile(uint32_t type)
{
    for (int round = 0; round < 2; ++round) {
        DnsIpAddr recs[10] = {};
        recs[0].ulType = type;
        uint32_t count = 0;
        uint32_t r = DNS_GetIpFromFileCache("web", recs, &count);
        if (count > 10 || (r == 0 && count == 0)) {
            abort();
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (recs[i].ulType != type) {
                abort();
            }
        }
    }
    DnsIpAddr add{};
    add.ulType = type;
    (void)DNS_SetIpToFileCache("web", add, 60);
}

void CheckSrvFile()
{
    uint32_t first = 0;
    DnsSrvRecord first0{};
    for (int round = 0; round < 2; ++round) {
        DnsSrvRecord recs[4] = {};
        uint32_t count = 4;
        uint32_t r = DNS_GetSrvFromFileCache("_sip._tcp.example", recs, &count);
        if (count > 4) {
            abort();
        }
        for (uint32_t i = 0; r == 0 && i < count; ++i) {
            if (strnlen(recs[i].szTarget, sizeof recs[i].szTarget) == sizeof recs[i].szTarget) {
                abort();
            }
        }
        // The lookup's own rewrite must not change its answer.
        if (round == 0) {
            first = r;
            first0 = recs[0];
        } else if (r != first || (r == 0 && memcmp(&recs[0], &first0, sizeof first0) != 0)) {
            abort();
        }
    }
    DnsSrvRecord rec{};
    strcpy(rec.szTarget, "t.example");
    uint32_t ttl = 5;
    (void)DNS_SetSrvToFileCache("_sip._tcp.example", &rec, 1, &ttl);
}

void CheckServerFile()
{
    DnsIpAddr servers[3] = {};
    uint32_t n = 0;
    if (VYRA_NETB_GetServer(servers, 3, &n) == 0 && n > 3) {
        abort();
    }
    DnsIpAddr first{};
    bool hasFirst = DNS_GetServer(1, &first) == 0 && (first.ulType != 0 || first.uHost.ulIPv4 != 0);
    DnsIpAddr s{};
    s.ulType = 0;
    s.uHost.ulIPv4 = 0x0100007F;
    if (DNS_SetServer(2, &s) == 0 && hasFirst) {
        // With a first server in place, the one written as the second reads back as it was.
        DnsIpAddr back{};
        if (DNS_GetServer(2, &back) != 0 || back.ulType != 0 || back.uHost.ulIPv4 != s.uHost.ulIPv4) {
            abort();
        }
    }
    uint32_t number = 0, time = 0;
    (void)DNS_GetCache(&number, &time);
    (void)DNS_SetCache((Root() + "/" + kDnsSrvCacheFileName).c_str(), 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t *body = data + 1;
    size_t len = size - 1;
    switch (data[0] % 4) {
    case 0:
        Put(kDnsACacheFileName, body, len);
        CheckAddressFile(0);
        break;
    case 1:
        Put(kDnsAaaaCacheFileName, body, len);
        CheckAddressFile(1);
        break;
    case 2:
        Put(kDnsSrvCacheFileName, body, len);
        CheckSrvFile();
        break;
    default:
        Put(kDnsServerFileName, body, len);
        Put(kDnsACacheFileName, body, len);
        CheckServerFile();
        break;
    }
    return 0;
}
