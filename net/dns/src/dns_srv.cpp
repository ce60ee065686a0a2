// SRV lookups: "_service._protocol.domain" asked of the system's name servers on a thread of
// its own, answers ordered by priority and weight, targets given addresses from the reply, from
// their own text or from A/AAAA lookups, and the result kept in the SRV memory cache.
#include "dns_internal.h"
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;
constexpr uint16_t kTypeSrv = 33;
constexpr uint32_t kRecvBufferSize = 2048;
constexpr uint32_t kMsgBufferSize = 516;
constexpr uint32_t kMsgSize = 512;
// An upper bound on the caller's retry count, applied in DNS_SrvAsynThread. A request for 20
// retries makes at most 11 attempts: the first query and 10 more.
constexpr uint32_t kMaxRetries = 10;
constexpr uint32_t kCompletionTimeout = 5;

// The SRV name this thread asked last: its reply must echo it.
thread_local char t_srvQuestion[256] = {};

struct DnsSrvAnswer {
    char owner[256];
    uint16_t priority;
    uint16_t weight;
    uint16_t port;
    // Set to 1 once an address from the additional section has been paired with this answer, so
    // that DnsSrvParseReply does not also make a record without an address for it.
    uint16_t matched;
    char target[256];
    uint32_t ttl; // the answer's TTL, handed on with every record made of it
};

// The answers live in a DnsList that frees them with free(): they are calloc'ed, and the one held
// while it is parsed is freed the same way if it never reaches the list.
struct FreeAnswer {
    void operator()(DnsSrvAnswer *a) const { free(a); }
};

// An address from the reply's additional section, kept under its owner name until it can be
// compared with the targets of the answers.
struct DnsSrvExtraAddr {
    char owner[256];
    DnsIpAddr addr;
};

// Shared by a waiting caller and the resolver thread. It lives on the caller's stack, and records
// points at the caller's own array, so the caller must not return before SynSrvCallback has
// released sem.
struct DnsSrvAsynRet {
    DnsSrvRecord *records;
    int32_t ulRRCount;
    uint32_t lRet;
    OsSem *sem;
};

// A list that frees its elements when it goes.
struct OwnedList {
    DnsList list{};
    bool ok = false;
    // When the first allocation fails, ok stays false and the zeroed list has nothing for the
    // destructor to free, so callers test ok before they use the list.
    OwnedList() { ok = DNS_ListInit(&list) == 0; }
    ~OwnedList() { DNS_ListUninit(&list); }
};

bool HasAddress(const DnsSrvRecord &r)
{
    static const DnsIpAddr kNone{};
    return memcmp(&r.stAddr, &kNone, sizeof kNone) != 0;
}

uint32_t Grow(DnsList *list)
{
    // A list with no capacity starts at 10 slots and doubles from there: 10, 20, 40. This also
    // lets a list that has been through DNS_ListUninit take elements again without a new
    // DNS_ListInit.
    uint32_t cap = list->ulCapacity == 0 ? 10 : list->ulCapacity * 2;
    // The new array is complete before the old one is freed, so a failed allocation leaves the
    // list and its elements as they were.
    auto **grown = static_cast<void **>(calloc(cap, sizeof(void *)));
    if (grown == nullptr) {
        return DNS_ERR_LIST_MEMORY;
    }
    if (list->ulSize != 0) {
        memcpy(grown, list->ppvElems, list->ulSize * sizeof(void *));
    }
    free(list->ppvElems);
    list->ppvElems = grown;
    list->ulCapacity = cap;
    return 0;
}

// Expands the name at pos for the SRV reader: pointers backwards only, labels inside the
// reply, fewer than 255 characters in all.
uint32_t ExpandName(const uint8_t *msg, size_t len, size_t pos, char *out)
{
    size_t outLen = 0;
    // The lowest position reached through a pointer so far, at first the start of the name. A
    // pointer must lead below it, so the limit falls with each jump and a chain of pointers cannot
    // loop.
    size_t limit = pos;
    for (;;) {
        if (pos >= len) {
            return DNS_ERR_SRV_REPLY;
        }
        uint8_t b = msg[pos];
        if (b == 0) {
            break;
        }
        if ((b & 0xC0) == 0xC0) {
            if (pos + 1 >= len) {
                return DNS_ERR_SRV_REPLY;
            }
            // The pointer's lower 14 bits are an offset from the start of the message. The bytes
            // C0 0C give 12, the position right behind the header, where the first question name
            // begins.
            size_t target = (static_cast<size_t>(b & 0x3F) << 8) | msg[pos + 1];
            if (target == 0 || target >= len) {
                break;
            }
            if (target >= limit) {
                return DNS_ERR_SRV_REPLY;
            }
            pos = limit = target;
            continue;
        }
        // The top bits 01 and 10 are neither a plain length nor a pointer. The length test also
        // asks for one byte beyond the label, since a further length byte or the closing zero has
        // to follow.
        if ((b & 0xC0) != 0 || pos + 1 + b >= len) {
            return DNS_ERR_SRV_REPLY;
        }
        // Counts the label and its dot before anything is copied, so outLen stays at 254 or less
        // and callers' 256-byte buffers hold the name with its terminator.
        if (outLen + b + 1 >= 255) {
            return DNS_ERR_SRV_NAME_LONG;
        }
        memcpy(out + outLen, msg + pos + 1, b);
        outLen += b;
        out[outLen++] = '.';
        pos += 1u + b;
    }
    // Overwrites the last dot with the terminator, so "example.com." becomes "example.com". The
    // root name has no labels and comes out as an empty string, which is how DnsSrvParseReply
    // recognises the target ".".
    out[outLen == 0 ? 0 : outLen - 1] = '\0';
    return 0;
}

// Position after the name at pos, or 0 when it does not lie within the reply.
size_t SkipName(const uint8_t *msg, size_t len, size_t pos)
{
    const uint8_t *end = DNS_ParseRecord(msg + pos, static_cast<uint32_t>(len - pos));
    // Zero can serve as the failure value because names in a message start at offset 12 or later,
    // so no valid end position is 0.
    return end == nullptr ? 0 : static_cast<size_t>(end - msg);
}

// Ascending priority, descending weight; a new answer goes before its equals.
uint32_t InsertOrdered(DnsList *answers, DnsSrvAnswer *a)
{
    uint32_t i = 0;
    for (; i < answers->ulSize; ++i) {
        auto *e = static_cast<DnsSrvAnswer *>(answers->ppvElems[i]);
        if (a->priority < e->priority || (a->priority == e->priority && a->weight >= e->weight)) {
            break;
        }
    }
    // DNS_ListInsertAt refuses an index equal to the size, so an answer that belongs behind the
    // others, or into an empty list, has to be pushed.
    uint32_t r = i == answers->ulSize ? DNS_ListPush(answers, a) : DNS_ListInsertAt(answers, i, a);
    return r == 0 ? 0 : DNS_ERR_LIST_GROW;
}

void FillRecord(DnsSrvRecord *rec, const DnsSrvAnswer &a, const DnsIpAddr *addr)
{
    // Clearing the record first leaves stAddr all zero when no address is given, which HasAddress
    // later reads as still to be resolved.
    memset(rec, 0, sizeof *rec);
    snprintf(rec->szTarget, sizeof rec->szTarget, "%s", a.target);
    rec->usPriority = a.priority;
    rec->usWeight = a.weight;
    rec->usPort = a.port;
    if (addr != nullptr) {
        rec->stAddr = *addr;
    }
}

bool IsAddressText(const char *target, DnsIpAddr *out)
{
    uint32_t v = KSOP_InetAddr(target);
    if (v != 0xFFFFFFFFu && strlen(target) <= 16) {
        memset(out, 0, sizeof *out);
        out->ulType = 0;
        out->uHost.ulIPv4 = v;
        return true;
    }
    uint8_t raw[16];
    if (KSOP_Inet_Pton(AF_INET6, target, raw) == 1) {
        out->ulType = 1;
        memcpy(out->uHost.aucIPv6, raw, 16);
        return true;
    }
    return false;
}

// The order matters. Targets that are addresses in text form are settled first and need no lookup,
// then the rest are looked up, then targets with only IPv6 addresses are asked for IPv4. Removal
// comes last because it drops whatever the earlier steps left without an address.
void Complete(DnsSrvRecord *records, uint32_t *count, uint32_t capacity)
{
    DNS_SrvTargetIsIp(records, *count);
    DNS_SrvNoIpGetIp(records, count, capacity);
    DNS_SrvNoIpv4GetIp(records, count, capacity);
    DNS_SrvNoIpRemoveTarget(records, count, capacity);
}

// Runs on the resolver thread while the caller waits in VYRA_NETB_DnsGetSrvBySynResolveEx. The
// records must be copied here, because the thread frees its array as soon as the callback returns.
void SynSrvCallback(DnsSrvAsyn *request, DnsSrvRecord *records, uint32_t count, void *userData, uint32_t result)
{
    (void)request;
    auto *holder = static_cast<DnsSrvAsynRet *>(userData);
    if (result == 0 && count != 0) {
        memcpy(holder->records, records, count * sizeof(DnsSrvRecord));
        holder->ulRRCount = static_cast<int32_t>(count);
        holder->lRet = 0;
    } else {
        holder->ulRRCount = 0;
        holder->lRet = result;
    }
    // This must be the last use of holder: once the semaphore is released, the waiting caller may
    // return and its stack frame, holder included, is gone.
    DNS_UnLock(holder->sem);
}

} // namespace

// The test DnsAwaitAnswer is given to tell our reply from other datagrams. It looks at the
// identifier, the response bit and the echoed question, but not at the response code or the
// answers, which DnsSrvParseReply judges. Without a name, the identifier and response bit decide
// alone.
bool DnsSrvIsAnswerTo(const uint8_t *msg, size_t len, uint16_t identifier, const char *srvName, uint16_t /*type*/)
{
    if (msg == nullptr || len <= 12 || DNS_Build2Bytes(msg) != identifier || (msg[2] & 0x80) == 0) {
        return false;
    }
    if (srvName == nullptr) {
        return true;
    }
    char qname[256];
    size_t next = SkipName(msg, len, 12);
    // The order of the tests guards the reads: next must be valid and have four bytes behind it
    // before the question's type and class are fetched from there.
    return DNS_Build2Bytes(msg + 4) == 1 && next != 0 && next + 4 <= len && ExpandName(msg, len, 12, qname) == 0 &&
           DnsSameName(qname, srvName) && DNS_Build2Bytes(msg + next) == kTypeSrv &&
           DNS_Build2Bytes(msg + next + 2) == 1;
}

// Turns a reply into records on list, one for each pairing of an answer with an address. On entry
// count holds the capacity, which ttls must be able to hold too; after a full parse it holds the
// number made. ttls is filled from index 0, so its entries match the list's only if the list was
// empty on entry.
uint32_t DnsSrvParseReply(const uint8_t *msg, size_t len, uint16_t identifier, const char *srvName, uint32_t *count,
                          DnsList *list, uint32_t *ttls)
{
    if (msg == nullptr || count == nullptr || list == nullptr || ttls == nullptr) {
        return DNS_ERR_PARAM;
    }
    OwnedList answers, extras;
    if (!answers.ok || !extras.ok) {
        return DNS_ERR_LIST_MAKE;
    }
    if (len <= 12) {
        return DNS_ERR_SRV_REPLY;
    }
    uint16_t flags = DNS_Build2Bytes(msg + 2);
    uint16_t qd = DNS_Build2Bytes(msg + 4);
    uint16_t an = DNS_Build2Bytes(msg + 6);
    uint16_t ns = DNS_Build2Bytes(msg + 8);
    uint16_t ar = DNS_Build2Bytes(msg + 10);
    // A usable reply carries our identifier, has the response bit 0x8000 set, a response code of 0
    // in the low four bits, and at least one answer.
    if (DNS_Build2Bytes(msg) != identifier || (flags & 0x000F) != 0 || an == 0 || (flags & 0x8000) == 0) {
        return DNS_ERR_SRV_REPLY;
    }
    // The answer must echo exactly our question, or it may be meant for someone else.
    if (srvName != nullptr && qd != 1) {
        return DNS_ERR_SRV_REPLY;
    }
    size_t pos = 12;
    for (uint16_t i = 0; i < qd; ++i) {
        char qname[256];
        size_t next = SkipName(msg, len, pos);
        if (next == 0 || next + 4 > len) {
            return DNS_ERR_SRV_REPLY;
        }
        if (srvName != nullptr &&
            (ExpandName(msg, len, pos, qname) != 0 || !DnsSameName(qname, srvName) ||
             DNS_Build2Bytes(msg + next) != kTypeSrv || DNS_Build2Bytes(msg + next + 2) != 1)) {
            return DNS_ERR_SRV_REPLY;
        }
        pos = next + 4;
    }
    for (uint16_t i = 0; i < an; ++i) {
        size_t next = SkipName(msg, len, pos);
        // Ten fixed bytes follow a record's name: type 2, class 2, TTL 4 and data length 2. They
        // must lie within the reply before they are read.
        if (next == 0 || next + 10 > len) {
            return DNS_ERR_SRV_REPLY;
        }
        uint16_t type = DNS_Build2Bytes(msg + next);
        uint16_t cls = DNS_Build2Bytes(msg + next + 2);
        uint32_t ttl = DNS_Build4Bytes(msg + next + 4);
        uint16_t rdlen = DNS_Build2Bytes(msg + next + 8);
        size_t data = next + 10;
        // SRV data begins with priority, weight and port, two bytes each, so the target name
        // starts at offset 6. This length test comes before the type test, so a shorter record of
        // another type is reported as a malformed reply.
        if (rdlen < 6 || data + rdlen > len) {
            return DNS_ERR_SRV_REPLY;
        }
        if (type != kTypeSrv || cls != 1) {
            return DNS_ERR_SRV_NOT_SRV;
        }
        std::unique_ptr<DnsSrvAnswer, FreeAnswer> a(static_cast<DnsSrvAnswer *>(calloc(1, sizeof(DnsSrvAnswer))));
        if (!a) {
            return DNS_ERR_LIST_MEMORY;
        }
        // pos still marks the record's owner name here and moves on to the next record only
        // further down. Both names are expanded against the whole message, because a compression
        // pointer may lead to an earlier part of it.
        uint32_t r = ExpandName(msg, len, pos, a->owner);
        if (r == 0) {
            r = ExpandName(msg, len, data + 6, a->target);
        }
        if (r != 0) {
            return r;
        }
        a->priority = DNS_Build2Bytes(msg + data);
        a->weight = DNS_Build2Bytes(msg + data + 2);
        a->port = DNS_Build2Bytes(msg + data + 4);
        a->ttl = ttl;
        pos = data + rdlen;
        if (srvName != nullptr && !DnsSameName(a->owner, srvName)) {
            continue; // an answer for another name is no answer to us
        }
        if (InsertOrdered(&answers.list, a.get()) != 0) {
            return DNS_ERR_LIST_GROW;
        }
        // The list owns the answer from here on. Until this point the smart pointer frees it on an
        // early return or when the answer is skipped.
        a.release();
    }
    // Authority records are stepped over just to find where the additional section begins. A
    // malformed one fails the reply, as the position of what follows would be unknown.
    for (uint16_t i = 0; i < ns; ++i) {
        size_t next = SkipName(msg, len, pos);
        if (next == 0 || next + 10 > len || next + 10 + DNS_Build2Bytes(msg + next + 8) > len) {
            return DNS_ERR_SRV_REPLY;
        }
        pos = next + 10 + DNS_Build2Bytes(msg + next + 8);
    }
    for (uint16_t i = 0; i < ar; ++i) {
        size_t next = SkipName(msg, len, pos);
        if (next == 0 || next + 10 > len) {
            break;
        }
        uint16_t type = DNS_Build2Bytes(msg + next);
        uint16_t cls = DNS_Build2Bytes(msg + next + 2);
        uint16_t rdlen = DNS_Build2Bytes(msg + next + 8);
        size_t data = next + 10;
        size_t need = type == kTypeA ? 4 : 16;
        // The first additional record that is not a usable A or AAAA record ends the reading but
        // does not fail the reply. Addresses collected so far are kept, and a target left without
        // one can still be looked up in Complete.
        if (cls != 1 || (type != kTypeA && type != kTypeAaaa) || rdlen < need || data + rdlen > len) {
            break;
        }
        if (type == kTypeA && DNS_Build4Bytes(msg + data) == 0xFFFFFFFFu) {
            break;
        }
        auto *e = static_cast<DnsSrvExtraAddr *>(calloc(1, sizeof(DnsSrvExtraAddr)));
        if (e == nullptr) {
            return DNS_ERR_LIST_MEMORY;
        }
        if (ExpandName(msg, len, pos, e->owner) != 0) {
            free(e);
            break;
        }
        e->addr.ulType = type == kTypeA ? 0 : 1;
        // Copies 4 or 16 bytes in the order they had in the reply. The rest of the zeroed struct
        // stays zero, as the comparison in HasAddress needs.
        memcpy(&e->addr.uHost, msg + data, need);
        if (DNS_ListPush(&extras.list, e) != 0) {
            free(e);
            return DNS_ERR_LIST_GROW;
        }
        pos = data + rdlen;
    }
    // A single answer whose target is the root name is the standard way for a domain to say that
    // the service is not available there, so it gets an error code of its own.
    if (answers.list.ulSize == 1 && static_cast<DnsSrvAnswer *>(answers.list.ppvElems[0])->target[0] == '\0') {
        return DNS_ERR_SRV_NOT_OFFERED;
    }
    uint32_t made = 0;
    uint32_t capacity = *count;
    for (uint32_t i = 0; i < answers.list.ulSize && made < capacity; ++i) {
        auto *a = static_cast<DnsSrvAnswer *>(answers.list.ppvElems[i]);
        // Runs one step past the last address. That extra step makes a record without an address,
        // and only for an answer that matched none. With two addresses for target a and none for
        // b, the result is a, a, b; with a capacity of 2, b is left out.
        for (uint32_t k = 0; k <= extras.list.ulSize && made < capacity; ++k) {
            const DnsIpAddr *addr = nullptr;
            if (k < extras.list.ulSize) {
                auto *e = static_cast<DnsSrvExtraAddr *>(extras.list.ppvElems[k]);
                if (!DnsSameName(e->owner, a->target)) {
                    continue;
                }
                addr = &e->addr;
                a->matched = 1;
            } else if (a->matched != 0) {
                break;
            }
            auto *rec = static_cast<DnsSrvRecord *>(calloc(1, sizeof(DnsSrvRecord)));
            if (rec == nullptr) {
                *count = made;
                return DNS_ERR_LIST_MEMORY;
            }
            FillRecord(rec, *a, addr);
            if (DNS_ListPush(list, rec) != 0) {
                free(rec);
                *count = made;
                return DNS_ERR_LIST_GROW;
            }
            ttls[made++] = a->ttl;
        }
    }
    *count = made;
    // Nothing is made when, for example, the answers all belonged to another name or the capacity
    // was 0; this is an error and not an empty success.
    return made == 0 ? DNS_ERR_SRV_NO_RECORD : 0;
}

extern "C" {

uint32_t DNS_ListInit(DnsList *list)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    // Overwrites the element pointer without freeing it, so a list that already holds elements
    // must go through DNS_ListUninit first.
    list->ppvElems = static_cast<void **>(calloc(10, sizeof(void *)));
    if (list->ppvElems == nullptr) {
        return DNS_ERR_LIST_MEMORY;
    }
    list->ulCapacity = 10;
    list->ulSize = 0;
    return 0;
}

// Frees the elements as well as the array, so whatever is still on the list must come from malloc
// or calloc, or be null. Afterwards the list is empty and can be filled again.
void DNS_ListUninit(DnsList *list)
{
    if (list == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->ulSize && list->ppvElems != nullptr; ++i) {
        free(list->ppvElems[i]);
    }
    free(list->ppvElems);
    list->ppvElems = nullptr;
    list->ulSize = 0;
    list->ulCapacity = 0;
}

uint32_t DNS_ListGetSize(const DnsList *list) { return list == nullptr ? 0 : list->ulSize; }

// The list takes over the element only when this returns 0; after a failure the caller still has
// to free it.
uint32_t DNS_ListPush(DnsList *list, void *element)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (list->ulSize >= list->ulCapacity && Grow(list) != 0) {
        return DNS_ERR_LIST_MEMORY;
    }
    list->ppvElems[list->ulSize++] = element;
    return 0;
}

// Takes the last element off the list and passes its ownership to the caller, since DNS_ListUninit
// no longer sees it.
uint32_t DNS_ListPop(DnsList *list, void **element)
{
    if (list == nullptr || element == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (list->ulSize == 0) {
        return DNS_ERR_LIST_EMPTY;
    }
    *element = list->ppvElems[--list->ulSize];
    return 0;
}

// The element stays on the list, which will still free it, so callers copy what they need to keep
// beyond the list's life.
uint32_t DNS_ListGetElem(const DnsList *list, uint32_t index, void **element)
{
    if (list == nullptr || element == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (index >= list->ulSize) {
        return DNS_ERR_LIST_INDEX;
    }
    *element = list->ppvElems[index];
    return 0;
}

void *DNS_ListGetTop(const DnsList *list)
{
    return list == nullptr || list->ulSize == 0 ? nullptr : list->ppvElems[list->ulSize - 1];
}

uint32_t DNS_ListInsertAt(DnsList *list, uint32_t index, void *element)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    // The index must name an existing element; appending is left to DNS_ListPush. With 3 elements
    // and index 1, the two from index 1 on move up one slot to open the gap.
    if (index >= list->ulSize) {
        return DNS_ERR_LIST_INDEX;
    }
    if (list->ulSize >= list->ulCapacity && Grow(list) != 0) {
        return DNS_ERR_LIST_MEMORY;
    }
    memmove(&list->ppvElems[index + 1], &list->ppvElems[index], (list->ulSize - index) * sizeof(void *));
    list->ppvElems[index] = element;
    ++list->ulSize;
    return 0;
}

// Closes the gap but does not free the element. A caller that needs to free it must fetch the
// pointer with DNS_ListGetElem beforehand.
uint32_t DNS_ListRemoveAt(DnsList *list, uint32_t index)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (index >= list->ulSize) {
        return DNS_ERR_LIST_INDEX;
    }
    memmove(&list->ppvElems[index], &list->ppvElems[index + 1], (list->ulSize - index - 1) * sizeof(void *));
    --list->ulSize;
    return 0;
}

uint32_t DNS_SrvBuildName(const char *service, const char *protocol, const char *domain, char *buffer, uint32_t size)
{
    if (service == nullptr || protocol == nullptr || domain == nullptr || buffer == nullptr) {
        return DNS_ERR_SRV_NAME;
    }
    size_t ls = strlen(service), lp = strlen(protocol), ld = strlen(domain);
    // The service may have at most 14 characters and the protocol at most 63. With the underscore
    // in front, a protocol of 63 makes a label of 64, which DNS_SrvBuildMsg refuses.
    if (ls >= 15 || lp >= 64) {
        return DNS_ERR_SRV_NAME;
    }
    // The 5 covers two underscores, two dots and the terminator. For "sip", "udp" and
    // "example.com" that is 3 + 3 + 11 + 5 = 22 bytes, exactly what "_sip._udp.example.com" takes.
    if (dnsCheckHostName(domain) != 0 || ls + lp + ld + 5 > size || size == 1) {
        return DNS_ERR_NAME_TOO_LONG;
    }
    int n = snprintf(buffer, size, "_%s._%s.%s", service, protocol, domain);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        return DNS_ERR_SRV_NAME;
    }
    return 0;
}

// Packs the fields of the DNS header's second 16-bit word. Values are shifted without being
// masked, so each must fit its field. With rd alone set the result is 0x0100; with qr, rd and ra
// set it is 0x8180.
uint16_t DNS_SrvBuildOptions(uint16_t qr, uint16_t opcode, uint16_t aa, uint16_t tc, uint16_t rd, uint16_t ra,
                             uint16_t z, uint16_t rcode)
{
    return static_cast<uint16_t>((qr << 15) | (opcode << 11) | (aa << 10) | (tc << 9) | (rd << 8) | (ra << 7) |
                                 (z << 4) | rcode);
}

uint32_t DNS_SrvBuildMsg(char *name, uint8_t *buffer, uint32_t size, uint16_t identifier, uint32_t *length)
{
    if (name == nullptr || buffer == nullptr || length == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (size < 272) {
        return DNS_ERR_SRV_MSG_SIZE;
    }
    // name is changed in place: one trailing dot is cut off. Callers must pass a writable buffer,
    // and DNS_SrvQuery copies the question after this call so that it has the same form as the
    // names ExpandName returns.
    size_t n = strnlen(name, 256);
    if (n > 0 && name[n - 1] == '.') {
        name[--n] = '\0';
    }
    // The message needs n + 18 bytes: 12 for the header, n + 1 for the labels with their length
    // bytes, 1 for the closing zero and 4 for type and class. The 21 characters of
    // "_sip._udp.example.com" give 39 bytes.
    if (n > 255 || n + 2 + 16 > size) {
        DNS_LOG(3, "secure func return fail! err = %d", 34);
        return DNS_ERR_COPY;
    }
    uint16_t flags = DNS_SrvBuildOptions(0, 0, 0, 0, 1, 0, 0, 0);
    uint8_t header[12] = {static_cast<uint8_t>(identifier >> 8), static_cast<uint8_t>(identifier),
                          static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), 0, 1, 0, 0, 0, 0, 0, 0};
    memcpy(buffer, header, sizeof header);
    uint32_t pos = 12;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        // The end of the name is treated like a dot, so the last label is written by the same code
        // as the others.
        if (i == n || name[i] == '.') {
            size_t label = i - start;
            // A length byte has six bits for the length, as its top two mark compression pointers,
            // so 63 is the longest label that can be sent.
            if (label > 63) {
                DNS_LOG(3, "secure func return fail! err = %d", 34);
                return DNS_ERR_COPY;
            }
            // Empty labels are skipped, because a zero length byte in the middle would end the
            // name there.
            if (label > 0) {
                buffer[pos++] = static_cast<uint8_t>(label);
                memcpy(buffer + pos, name + start, label);
                pos += static_cast<uint32_t>(label);
            }
            start = i + 1;
        }
    }
    buffer[pos++] = 0;
    buffer[pos++] = 0;
    buffer[pos++] = kTypeSrv;
    buffer[pos++] = 0;
    buffer[pos++] = 1;
    *length = pos;
    return 0;
}

// On success the open socket belongs to the caller, who needs it for the reply and must close it.
// On failure *sock is untouched, and a socket opened here has been closed again if the send
// failed.
uint32_t DNS_SrvMsgSend(const uint8_t *msg, uint32_t length, const DnsIpAddr *server, int *sock)
{
    if (msg == nullptr || server == nullptr || sock == nullptr) {
        return DNS_ERR_PARAM;
    }
    int s = -1;
    uint32_t ret = DNS_CreatSocketAndConnect(&s, server);
    if (ret != 0) {
        return ret;
    }
    if (s == -1) {
        DNS_LOG(3, "CREATE_SOCKET_FAIL");
        return DNS_ERR_SOCKET;
    }
    // MSG_NOSIGNAL makes a broken connection an error return instead of a SIGPIPE to the process.
    // A partial send counts as a failure too.
    if (send(s, msg, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
        KSOP_CloseSocket(s);
        return DNS_ERR_SEND;
    }
    *sock = s;
    return 0;
}

uint32_t DNS_SrvMsgRecv(const int *sock, uint8_t *buffer, uint32_t length, uint32_t *received)
{
    if (sock == nullptr || buffer == nullptr || received == nullptr || length == 0) {
        return DNS_ERR_PARAM;
    }
    // MSG_TRUNC: a reply longer than the buffer reports its own length and is refused, not cut.
    ssize_t n = recv(*sock, buffer, length, MSG_TRUNC);
    if (n < 0 || static_cast<size_t>(n) > length) {
        return DNS_ERR_RECV;
    }
    *received = static_cast<uint32_t>(n);
    return 0;
}

uint32_t DNS_SrvRead(const int *sock, uint16_t identifier, uint8_t *buffer, uint32_t length, uint32_t *count,
                     DnsList *list, uint32_t *ttls)
{
    if (buffer == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (sock == nullptr || length == 0) {
        return DNS_ERR_PARAM;
    }
    uint32_t got = 0;
    uint32_t r = DNS_SrvMsgRecv(sock, buffer, length, &got);
    if (r != 0) {
        return r;
    }
    // The question is thread-local, so the reply must be read on the thread that asked. With no
    // question recorded there, the parser leaves out the name check.
    return DnsSrvParseReply(buffer, got, identifier, t_srvQuestion[0] != '\0' ? t_srvQuestion : nullptr, count,
                            list, ttls);
}


// Asks the servers in turn until one gives a usable reply. When none does, the error of the last
// one that failed is returned, so a time-out is reported, and retried by DNS_SrvAsynThread, only
// if no later server failed in another way.
uint32_t DNS_SrvQuery(const char *name, uint32_t timeOutSec, uint32_t *count, DnsList *list, uint32_t *ttls)
{
    DNS_LOG(5, "Entern DNS_SrvQuery");
    if (list == nullptr || name == nullptr || count == nullptr || ttls == nullptr) {
        DNS_LOG(3, "DNS_SrvQuery param is null");
        return DNS_ERR_LIST_GROW;
    }
    KSOP_InitSocket();
    // Balances KSOP_InitSocket on each of the returns below.
    struct Release {
        ~Release() { KSOP_DInitSocket(); }
    } release;
    // A private copy, since DNS_SrvBuildMsg may cut a trailing dot from the name it is given.
    char buf[256];
    if (snprintf(buf, sizeof buf, "%s", name) >= static_cast<int>(sizeof buf)) {
        DNS_LOG(3, "secure func return fail! err = %d", 34);
        return DNS_ERR_COPY;
    }
    uint16_t id = DnsNextQueryId();
    DnsServerList servers{};
    DNS_SemOpen(nullptr);
    DNS_SemWait(nullptr);
    uint32_t ret = DNS_LocateDnsServer(&servers);
    if (ret != 0) {
        DNS_LOG(3, "DNS_SrvQuery DNS_LocateDnsServer lRet: %x ", ret);
        // The semaphore is posted and closed on this path as well as on the normal one; a return
        // without it would leave it held.
        DNS_SemPost(nullptr);
        DNS_SemClose(nullptr);
        DNS_LOG(2, "locate dns server failed!\r\n");
        return ret;
    }
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kRecvBufferSize]());
    if (!reply) {
        DNS_FreeLocalServer(&servers);
        return DNS_ERR_LIST_MEMORY;
    }
    DNS_LOG(5, "DNS_SrvQuery stServer.ulDnsServers : %d ", static_cast<int>(servers.ulDnsServers));
    uint32_t capacity = *count;
    ret = 0;
    for (uint32_t i = 0; i < servers.ulDnsServers; ++i) {
        DnsIpAddr server{};
        if (DNS_JudgeTheServerIsAvalible(i, &servers, &server) != 0) {
            DNS_LOG(3, "DNS_JudgeTheServerIsAvalible invalid ulTryServer : %d ", static_cast<int>(i));
            continue;
        }
        uint8_t msg[kMsgBufferSize] = {};
        uint32_t msgLen = 0;
        uint32_t r = DNS_SrvBuildMsg(buf, msg, kMsgSize, id, &msgLen);
        if (r != 0) {
            DNS_LOG(2, "build dns server message failed!\r\n");
            ret = r;
            // The message is built from the same name and identifier for each server, so a failure
            // here would repeat itself and ends the loop instead of moving on.
            break;
        }
        snprintf(t_srvQuestion, sizeof t_srvQuestion, "%s", buf);
        int sock = -1;
        r = DNS_SrvMsgSend(msg, msgLen, &server, &sock);
        if (r != 0) {
            ret = r;
            DNS_LOG(2, "send dns server message failed!\r\n");
            continue;
        }
        size_t got = 0;
        DnsAwait waited = DnsAwaitAnswer(sock, timeOutSec, DnsSrvIsAnswerTo, id, t_srvQuestion, kTypeSrv,
                                         reply.get(), kRecvBufferSize, &got);
        if (waited == DnsAwait::kTimeOut) {
            ret = DNS_ERR_TIMEOUT;
            KSOP_CloseSocket(sock);
            continue;
        }
        // Datagrams that answered another question fail the server as a reply that does not fit.
        uint32_t n = capacity;
        // Only a reply that DnsAwaitAnswer accepted is parsed. n starts from the full capacity for
        // each server, because the parser uses it as the limit and overwrites it with its result.
        r = waited == DnsAwait::kRecvFailed   ? DNS_ERR_RECV
            : waited == DnsAwait::kOnlyForeign ? DNS_ERR_SRV_REPLY
                                               : DnsSrvParseReply(reply.get(), got, id, t_srvQuestion, &n, list, ttls);
        KSOP_CloseSocket(sock);
        if (r == 0) {
            *count = n;
            ret = 0;
            break;
        }
        DNS_LOG(2, "read dns server message failed!\r\n");
        ret = r;
        // Records a failed read may have made are not this query's answer.
        DNS_ListUninit(list);
        (void)DNS_ListInit(list);
        memset(ttls, 0, sizeof(uint32_t) * capacity);
        memset(reply.get(), 0, kRecvBufferSize);
    }
    // Clears the recorded question so that a later DNS_SrvRead on this thread does not compare its
    // reply with a finished query.
    t_srvQuestion[0] = '\0';
    DNS_FreeLocalServer(&servers);
    return ret;
}

void DNS_SrvTargetIsIp(DnsSrvRecord *records, uint32_t count)
{
    if (records == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DnsIpAddr addr{};
        // Records that already got an address from the reply are left alone, as that address takes
        // precedence over the target's text.
        if (!HasAddress(records[i]) && records[i].szTarget[0] != '\0' && IsAddressText(records[i].szTarget, &addr)) {
            records[i].stAddr = addr;
        }
    }
}

void DNS_SrvNoIpGetIp(DnsSrvRecord *records, uint32_t *count, uint32_t capacity)
{
    if (records == nullptr || count == nullptr) {
        return;
    }
    // The number of records is fixed before the loop, since the copies appended below already have
    // addresses and need no visit.
    uint32_t present = *count;
    for (uint32_t i = 0; i < present; ++i) {
        if (HasAddress(records[i]) || records[i].szTarget[0] == '\0') {
            continue;
        }
        DnsIpAddr found[DNS_MAX_ADDRESSES] = {};
        uint32_t n = DNS_MAX_ADDRESSES;
        if (VYRA_NETB_DnsGetIpBySynResolveEx(records[i].szTarget, 2, found, &n, kCompletionTimeout, 0) != 0 ||
            n == 0) {
            continue;
        }
        records[i].stAddr = found[0];
        // The first address went into the record itself; further ones become copies at the end of
        // the array with the same target, port, priority and weight. With 2 records, a capacity of
        // 4 and four addresses found for the first, two copies are added and the fourth address is
        // dropped.
        for (uint32_t k = 1; k < n && *count < capacity; ++k) {
            records[*count] = records[i];
            records[*count].stAddr = found[k];
            ++*count;
        }
    }
}

void DNS_SrvNoIpv4GetIp(DnsSrvRecord *records, uint32_t *count, uint32_t capacity)
{
    if (records == nullptr || count == nullptr) {
        return;
    }
    uint32_t present = *count;
    uint32_t start = 0;
    while (start < present) {
        uint32_t end = start + 1;
        // Neighbouring records with the same target form a group, so a target with several
        // addresses is looked up once for the group. For a (IPv6), a (IPv6), b (IPv4), only a is
        // asked for IPv4, and its new records go behind b.
        while (end < present && strcmp(records[end].szTarget, records[start].szTarget) == 0) {
            ++end;
        }
        bool allV6 = true;
        for (uint32_t i = start; i < end; ++i) {
            allV6 = allV6 && HasAddress(records[i]) && records[i].stAddr.ulType == 1;
        }
        if (allV6) {
            DnsIpAddr found[DNS_MAX_ADDRESSES] = {};
            uint32_t n = DNS_MAX_ADDRESSES;
            // A failed lookup is no error: the group keeps the IPv6 addresses it has.
            if (VYRA_NETB_DnsGetIpBySynResolveEx(records[start].szTarget, 0, found, &n, kCompletionTimeout, 0) == 0) {
                DnsSrvRecord last = records[end - 1];
                for (uint32_t k = 0; k < n && *count < capacity; ++k) {
                    records[*count] = last;
                    records[*count].stAddr = found[k];
                    ++*count;
                }
            }
        }
        start = end;
    }
}

void DNS_SrvNoIpRemoveTarget(DnsSrvRecord *records, uint32_t *count, uint32_t capacity)
{
    if (records == nullptr || count == nullptr) {
        return;
    }
    (void)capacity;
    uint32_t i = 0;
    while (i < *count) {
        if (!HasAddress(records[i]) && records[i].szTarget[0] != '\0') {
            memmove(&records[i], &records[i + 1], (*count - i - 1) * sizeof(DnsSrvRecord));
            --*count;
            memset(&records[*count], 0, sizeof(DnsSrvRecord));
            // i stays where it is because the next record has just moved into this slot. With
            // three records and the second unresolved, the third moves to index 1, the count
            // becomes 2 and the freed last slot is cleared.
            continue;
        }
        ++i;
    }
}

// Owns the request it is given and calls the callback exactly once for it, whatever the outcome. A
// path without that call would leave the synchronous caller waiting for good.
void *DNS_SrvAsynThread(void *arg)
{
    DNS_LOG(5, "Entern DNS_SrvAsynThread");
    if (arg == nullptr) {
        DNS_LOG(3, "DNS_SrvAsynThread pvArg null");
        return nullptr;
    }
    auto *req = static_cast<DnsSrvAsyn *>(arg);
    // Nobody joins this thread, so it detaches itself to have its resources released when it ends.
    if (pthread_detach(pthread_self()) != 0) {
        req->pfnCallback(req, nullptr, 0, req->pvUserData, DNS_ERR_DETACH);
        free(req);
        return nullptr;
    }
    uint32_t capacity = req->ulRRCount;
    auto *records = static_cast<DnsSrvRecord *>(calloc(capacity, sizeof(DnsSrvRecord)));
    auto *ttls = static_cast<uint32_t *>(calloc(capacity, sizeof(uint32_t)));
    // The single way out from here on. The request and records are freed right after the callback,
    // so the callback must copy what it wants to keep.
    auto finish = [&](uint32_t result, uint32_t n) {
        req->pfnCallback(req, result == 0 ? records : nullptr, result == 0 ? n : 0, req->pvUserData, result);
        free(records);
        free(ttls);
        free(req);
        return nullptr;
    };
    if (records == nullptr || ttls == nullptr) {
        return finish(DNS_ERR_LIST_MEMORY, 0);
    }
    DNS_SemOpen(nullptr);
    DNS_SemWait(nullptr);
    uint32_t n = capacity;
    uint32_t ret = DNS_GetSrvFromMemCache(req->szSrvName, records, &n);
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    DNS_LOG(5, "DNS_GetSrvFromCache lRet: %x pstSrvAsyn->ulRRCount: %d", ret, static_cast<int>(n));
    if (ret == 0) {
        // Cached records go through the same completion as fresh ones, so targets without an
        // address are looked up again; the outcome is not written back to the cache.
        Complete(records, &n, capacity);
        return finish(n == 0 ? DNS_ERR_SRV_NO_RECORD : 0, n);
    }
    OwnedList list;
    if (!list.ok) {
        return finish(DNS_ERR_LIST_MAKE, 0);
    }
    uint32_t left = req->ulRetryCount > kMaxRetries ? kMaxRetries : req->ulRetryCount;
    for (;;) {
        n = capacity;
        ret = DNS_SrvQuery(req->szSrvName, req->ulTimeOutSec, &n, &list.list, ttls);
        // Only a time-out is worth another round. Success and other errors end the loop at once,
        // and a retry count of 0 means a single attempt.
        if (ret != DNS_ERR_TIMEOUT || left == 0) {
            break;
        }
        --left;
    }
    DNS_LOG(5, "DNS_SrvQuery lRet: %x pstSrvAsyn->ulRRCount: %d", ret, static_cast<int>(n));
    if (ret != 0) {
        DNS_LOG(2, "dns server query failed!\r\n");
        return finish(ret, 0);
    }
    for (uint32_t i = 0; i < n; ++i) {
        void *e = nullptr;
        uint32_t r = DNS_ListGetElem(&list.list, i, &e);
        if (r != 0) {
            DNS_LOG(3, "DNS_ListGetElem i:%d lRet: %x ", static_cast<int>(i), r);
            return finish(DNS_ERR_LIST_INDEX, 0);
        }
        // Copied by value, because the list frees its own records when this function ends, and the
        // callback and the cache take one contiguous array.
        records[i] = *static_cast<DnsSrvRecord *>(e);
    }
    Complete(records, &n, capacity);
    if (n == 0) {
        DNS_LOG(3, "DNS_SrvNoIpRemoveTarget leave no record.");
        return finish(DNS_ERR_SRV_NO_RECORD, 0);
    }
    DNS_SemOpen(nullptr);
    DNS_SemWait(nullptr);
    ret = DNS_SetSrvToMemCache(req->szSrvName, records, n, ttls);
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    if (ret != 0) {
        // The records are good even when the cache cannot keep them.
        DNS_LOG(2, "set server to cache failed!\r\n");
    }
    return finish(0, n);
}

// Starts the lookup and returns. 0 means only that the thread is running; the result arrives
// through the callback on that thread, possibly before this function has returned. After a nonzero
// return the callback is not called.
uint32_t VYRA_NETB_DnsGetSrvByAsynResolveEx(const char *service, const char *protocol, const char *domain,
                                            int32_t timeOutSec, int32_t capacity, DnsSrvResolveCallback callback,
                                            void *userData, uint32_t retryCount)
{
    if (service == nullptr || protocol == nullptr || domain == nullptr) {
        return DNS_ERR_SRV_NAME;
    }
    DNS_LOG(5, "Entern VYRA_NETB_DnsGetSrvByAsynResolve");
    if (capacity <= 0 || timeOutSec < 0 || callback == nullptr) {
        DNS_LOG(3, "VYRA_NETB_DnsGetSrvByAsynResolve param invalid.");
        return DNS_ERR_PARAM;
    }
    auto *req = static_cast<DnsSrvAsyn *>(calloc(1, sizeof(DnsSrvAsyn)));
    if (req == nullptr) {
        return DNS_ERR_LIST_MEMORY;
    }
    uint32_t ret = DNS_SrvBuildName(service, protocol, domain, req->szSrvName, sizeof req->szSrvName);
    if (ret != 0) {
        DNS_LOG(2, "build dns server name failed!\r\n");
        free(req);
        return ret;
    }
    req->pfnCallback = callback;
    req->ulRRCount = static_cast<uint32_t>(capacity);
    req->ulTimeOutSec = static_cast<uint32_t>(timeOutSec);
    req->pvUserData = userData;
    req->ulRetryCount = retryCount;
    pthread_t thread;
    // Once the thread has started it owns the request and may already have freed it, so req must
    // not be touched after a successful start.
    if (pthread_create(&thread, nullptr, DNS_SrvAsynThread, req) != 0) {
        free(req);
        return DNS_ERR_THREAD;
    }
    return 0;
}

uint32_t VYRA_NETB_DnsGetSrvBySynResolveEx(const char *service, const char *protocol, const char *domain,
                                           DnsSrvRecord *records, uint32_t *pulRRCount, int32_t timeOutSec,
                                           uint32_t retryCount)
{
    if (service == nullptr || protocol == nullptr || domain == nullptr) {
        return DNS_ERR_SRV_NAME;
    }
    OsSem sem;
    if (DNS_InitLock(&sem) != 0) {
        return DNS_ERR_SEMAPHORE;
    }
    // Destroys the semaphore on each return below, after the last lock or unlock on it.
    struct Destroy {
        OsSem *s;
        ~Destroy() { DNS_DestoryLock(s); }
    } destroy{&sem};
    DNS_LOG(5, "Entern VYRA_NETB_DnsGetSrvBySynResolve");
    if (pulRRCount == nullptr) {
        DNS_LOG(3, "VYRA_NETB_DnsGetSrvBySynResolve param pulRRCount is null");
        return DNS_ERR_PARAM;
    }
    // The capacity is passed on as int32_t, so a larger value would turn negative there.
    if (records == nullptr || *pulRRCount == 0 || *pulRRCount > INT32_MAX) {
        DNS_LOG(3, "VYRA_NETB_DnsGetSrvBySynResolve param invalid *pulRRCount :%d", static_cast<int>(*pulRRCount));
        return DNS_ERR_PARAM;
    }
    DnsSrvAsynRet holder{records, -1, 0, &sem};
    // Takes the semaphore before the thread starts, so the second DNS_Lock further down blocks
    // until SynSrvCallback releases it. That wait has no limit of its own: it lasts as long as the
    // time-outs per server, the retries and the address lookups take together.
    DNS_Lock(&sem);
    uint32_t ret = VYRA_NETB_DnsGetSrvByAsynResolveEx(service, protocol, domain, timeOutSec,
                                                      static_cast<int32_t>(*pulRRCount), SynSrvCallback, &holder,
                                                      retryCount);
    if (ret != 0) {
        DNS_LOG(3, "VYRA_NETB_DnsGetSrvByAsynResolve lRet: %x", ret);
        // The lookup did not start, so no callback will release the semaphore and it is given back
        // here. *pulRRCount keeps the caller's value, whereas a lookup that ran and failed sets it
        // to 0.
        DNS_UnLock(&sem);
        return ret;
    }
    DNS_Lock(&sem);
    DNS_UnLock(&sem);
    DNS_LOG(5, "DnsGetSrvByAsynResolve Success stSrvAsynRet.ulRRCount: %d, stSrvAsynRet.lRet: %x",
            static_cast<int>(holder.ulRRCount), holder.lRet);
    if (holder.lRet == 0 && holder.ulRRCount > 0) {
        *pulRRCount = static_cast<uint32_t>(holder.ulRRCount);
        return 0;
    }
    *pulRRCount = 0;
    return holder.lRet;
}

// The synchronous lookup with addresses as text, using a 5-second time-out per server and no
// retries. Invalid arguments and lack of memory return 1, other failures the resolver's own code,
// and in all these cases *count is left unchanged.
uint32_t vyra_dns_get_srv_resolve_syn(const char *service, const char *protocol, const char *domain,
                                      DnsSrvTextRecord *records, int32_t *count)
{
    if (count == nullptr || *count <= 0 || records == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return 1;
    }
    auto *found = static_cast<DnsSrvRecord *>(calloc(static_cast<size_t>(*count), sizeof(DnsSrvRecord)));
    if (found == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        return 1;
    }
    uint32_t n = static_cast<uint32_t>(*count);
    uint32_t ret = VYRA_NETB_DnsGetSrvBySynResolveEx(service, protocol, domain, found, &n, 5, 0);
    if (ret != 0) {
        DNS_LOG(2, "VYRA_NETB_DnsGetSrvBySynResolve failed, lRet = %d", static_cast<int>(ret));
        free(found);
        return ret;
    }
    for (uint32_t i = 0; i < n; ++i) {
        DnsSrvTextRecord &t = records[i];
        t.ulType = found[i].stAddr.ulType;
        if (t.ulType == 0) {
            KSOP_Inet_Ntop(AF_INET, &found[i].stAddr.uHost.ulIPv4, t.szAddr, sizeof t.szAddr);
        } else if (t.ulType == 1) {
            KSOP_Inet_Ntop(AF_INET6, found[i].stAddr.uHost.aucIPv6, t.szAddr, sizeof t.szAddr);
        } else {
            DNS_LOG(2, "UNKNOW ip type");
        }
        t.usPort = found[i].usPort;
        t.usPriority = found[i].usPriority;
        t.usWeight = found[i].usWeight;
        t.usPad = 0;
        // Copies the full size of the destination field, terminator included, so szTarget in
        // DnsSrvRecord must be at least as large as the one in DnsSrvTextRecord.
        memcpy(t.szTarget, found[i].szTarget, sizeof t.szTarget);
    }
    free(found);
    *count = static_cast<int32_t>(n);
    return 0;
}

} // extern "C"
