// Internals of the DNS library shared by its sources and reached by its tests (not exported).
#ifndef VYRA_DNS_INTERNAL_H
#define VYRA_DNS_INTERNAL_H

#include "vyra_dns.h"

#include <cstddef>
#include <cstdint>

// The system's resolver file, read (never written) for the name servers.
constexpr const char *kDnsDefaultResolverFile = "/etc/resolv.conf";

// Points the name-server discovery at another resolver file; null restores the system's.
void DnsSetResolverFilePath(const char *path);

// The question an answer must echo: the name asked (without a trailing dot) and its type.
struct DnsQuestion {
    const char *name;
    uint16_t type; // 1 A, 28 AAAA
};

// Reads one received answer. Accepts it only when it is a response with RCODE 0, carries
// the identifier, echoes the question (when one is given) and holds answers; takes address
// records of the question's type whose owner is the name asked or a name its CNAME chain
// reached. Returns 0 when at least one address was taken, else 1; *count in: capacity.
uint32_t DnsParseAnswer(const uint8_t *msg, size_t len, uint16_t identifier, const DnsQuestion *question,
                        DnsIpAddr *records, uint32_t *count, uint32_t *ttls);

// Expands the (possibly compressed) name at msg[pos] into out (dotted, at most 255 chars).
// Pointers must point backwards; *next gets the position after the name in place.
bool DnsExpandName(const uint8_t *msg, size_t len, size_t pos, char *out, size_t outSize, size_t *next);

#endif
