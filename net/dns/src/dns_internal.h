// Internals of the DNS library shared by its sources and reached by its tests (not exported).
#ifndef VYRA_DNS_INTERNAL_H
#define VYRA_DNS_INTERNAL_H

#include "vyra_dns.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Waits until sock is readable or *leftMs milliseconds have passed, lowering *leftMs by the
// time spent: above 0 readable, 0 time over, below 0 a failed wait. Tests put a wait of their
// own in (null restores the real one), so a time-out of seconds ends without being slept.
int DnsWaitReadable(int sock, uint32_t *leftMs);
void DnsSetWaitSeam(int (*wait)(int sock, uint32_t *leftMs));

// Whether a datagram is the response to the question sent: the identifier, the response
// flag, one question of that name (case-insensitive), type and class IN. A null name checks
// the identifier and the flag only.
bool DnsIsAnswerTo(const uint8_t *msg, size_t len, uint16_t identifier, const char *name, uint16_t type);

// What waiting on a query's socket brought.
enum class DnsAwait {
    kAnswer,      // the answer is in the buffer
    kTimeOut,     // nothing arrived in time
    kOnlyForeign, // only datagrams that answer another question; the last one is in the buffer
    kRecvFailed,  // the socket reported an error (an unreachable server, for one)
};
// Receives on sock until the datagram that answers the question arrives or timeoutSec
// (whole seconds) has passed. A datagram that answers something else (a spoofed identifier,
// another question, a runt) is set aside and the wait goes on with the time that is left, so
// one forged datagram cannot fail the lookup. *len gets the length of what is in buf.
// isAnswer decides what answers the question (DnsIsAnswerTo for A and AAAA questions).
using DnsAnswerCheck = bool (*)(const uint8_t *msg, size_t len, uint16_t identifier, const char *name,
                                uint16_t type);
DnsAwait DnsAwaitAnswer(int sock, uint32_t timeoutSec, DnsAnswerCheck isAnswer, uint16_t identifier,
                        const char *name, uint16_t type, uint8_t *buf, size_t capacity, size_t *len);

// A fresh random query identifier (g_usQueryId is advanced with it).
uint16_t DnsNextQueryId();

// Wall-clock seconds of the caches; tests put a clock of their own in (null restores it).
uint32_t DnsNowSeconds();
void DnsSetClockSeam(uint32_t (*clock)());

// Folder of the library's own files (name-server file, cache files, temporary files). By
// default "dns" in the application's state folder; tests point it at a temporary folder
// (null restores the default).
void DnsSetFileRootSeam(const char *dir);
std::string DnsFilePath(const char *fileName);
constexpr const char *kDnsServerFileName = "resolv.conf";
constexpr const char *kDnsACacheFileName = "vqspdns.cache";
constexpr const char *kDnsAaaaCacheFileName = "vqspdnsaaaa.cache";
constexpr const char *kDnsSrvCacheFileName = "vqspdnssrv.cache";

// Replaces path with the text of a file written in full beside it (through a fresh temporary
// file renamed over it), so readers see the old or the new file, never half of one. A failed
// write is logged with writeFailText (none when null).
constexpr const char *kDnsCacheWriteFailed = "write cache file failed!\r\n";
constexpr const char *kDnsTempWriteFailed = "write temp file failed!\r\n";
uint32_t DnsReplaceFile(const std::string &path, const std::string &content,
                        const char *writeFailText = kDnsCacheWriteFailed);
// Reads a whole text file; false when it cannot be opened.
bool DnsReadFile(const std::string &path, std::string *content);
// Splits text into its lines (without the line feeds); *lastHasNewline tells whether the
// last line ended with one.
std::vector<std::string> DnsSplitLines(const std::string &text, bool *lastHasNewline = nullptr);
// A decimal number of at most 32 bits, digits only.
bool DnsParseU32(const std::string &word, uint32_t *value);
// Whether text can stand as one word of a line of the library's files: names and targets with
// blanks or control characters would change what the file says.
bool DnsIsFileWord(const char *text);
// Words of a line separated by blanks only.
std::vector<std::string> DnsSplitWords(const std::string &line);

// Reads one SRV reply of len bytes. Only answers that echo our question and whose owner is
// the SRV name asked count. Records (at most *count) go to list, their TTLs to ttls.
uint32_t DnsSrvParseReply(const uint8_t *msg, size_t len, uint16_t identifier, const char *srvName,
                          uint32_t *count, DnsList *list, uint32_t *ttls);

// Whether a datagram is the reply to the SRV question srvName (type is always 33): the
// identifier, the response flag and, when srvName is given, its one question as the SRV reader
// reads questions.
bool DnsSrvIsAnswerTo(const uint8_t *msg, size_t len, uint16_t identifier, const char *srvName, uint16_t type);

// Case-insensitive DNS name comparison, one trailing dot on either side ignored.
bool DnsSameName(const char *a, const char *b);

#endif
