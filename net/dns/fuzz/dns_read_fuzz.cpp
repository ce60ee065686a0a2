// Answers from the network through the reader: whatever the bytes, the count stays within the
// capacity, the result says whether addresses were taken, and every address is IPv4 or IPv6;
// an answer the reader takes is one the waiting side recognises as the answer to its question.
#include "dns_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static void Check(const uint8_t *data, size_t size, const DnsQuestion *q, uint32_t capacity)
{
    DnsIpAddr recs[10];
    uint32_t ttls[10];
    uint32_t count = capacity;
    uint16_t id = size >= 2 ? static_cast<uint16_t>((data[0] << 8) | data[1]) : 0;
    // The check that picks the answer among the datagrams received must never take one the
    // reader would refuse for its header or its question.
    bool isAnswer = DnsIsAnswerTo(data, size, id, q != nullptr ? q->name : nullptr, q != nullptr ? q->type : 0);
    uint32_t r = DnsParseAnswer(data, size, id, q, recs, &count, ttls);
    if (r == 0 && !isAnswer) {
        abort();
    }
    if (count > capacity || (r == 0) != (count > 0)) {
        abort();
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (recs[i].ulType > 1) {
            abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Check(data, size, nullptr, 10);
    DnsQuestion a{"host.example.test", 1};
    Check(data, size, &a, 10);
    DnsQuestion aaaa{"host.example.test", 28};
    Check(data, size, &aaaa, 3);
    for (size_t pos = 0; pos < size && pos < 64; ++pos) {
        char out[256];
        size_t next = 0;
        if (DnsExpandName(data, size, pos, out, sizeof out, &next) && (strlen(out) > 255 || next > size)) {
            abort();
        }
        const uint8_t *end = DNS_ParseRecord(data + pos, static_cast<uint32_t>(size - pos));
        if (end != nullptr && (end <= data + pos || end > data + size)) {
            abort();
        }
    }
    return 0;
}
