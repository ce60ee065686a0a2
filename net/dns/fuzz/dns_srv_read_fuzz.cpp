// SRV replies from the network through the SRV reader: whatever the bytes, the records made
// stay within the capacity, each target is a terminated name of fewer than 255 characters, an
// address is IPv4 or IPv6 or none, success means at least one record, and a reply taken is
// one the waiting side recognises as the answer.
#include "dns_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static void Check(const uint8_t *data, size_t size, const char *asked, uint32_t capacity)
{
    DnsList list{};
    if (DNS_ListInit(&list) != 0) {
        return;
    }
    uint32_t ttls[8] = {};
    uint32_t count = capacity;
    uint16_t id = size >= 2 ? static_cast<uint16_t>((data[0] << 8) | data[1]) : 0;
    uint32_t r = DnsSrvParseReply(data, size, id, asked, &count, &list, ttls);
    // A reply the reader takes is one the waiting side recognises as the answer to its question.
    if (r == 0 && !DnsSrvIsAnswerTo(data, size, id, asked, 33)) {
        abort();
    }
    if (DNS_ListGetSize(&list) > capacity || (r == 0 && (count == 0 || count != DNS_ListGetSize(&list)))) {
        abort();
    }
    static const DnsIpAddr kNone{};
    for (uint32_t i = 0; i < DNS_ListGetSize(&list); ++i) {
        void *e = nullptr;
        if (DNS_ListGetElem(&list, i, &e) != 0) {
            abort();
        }
        const auto *rec = static_cast<const DnsSrvRecord *>(e);
        if (strnlen(rec->szTarget, sizeof rec->szTarget) >= 255 || rec->usPad != 0 ||
            (rec->stAddr.ulType > 1 && memcmp(&rec->stAddr, &kNone, sizeof kNone) != 0)) {
            abort();
        }
    }
    DNS_ListUninit(&list);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Check(data, size, nullptr, 8);
    Check(data, size, "_sip._tcp.example.com", 8);
    Check(data, size, "_sip._tcp.example.com", 1);
    return 0;
}
