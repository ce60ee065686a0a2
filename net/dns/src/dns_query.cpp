// Network side of the DNS library: which name servers the system uses, one UDP question per
// server, and what is taken from the answer.
#include "dns_internal.h"
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// Holds one more than the identifier drawn last, wrapping from 65535 to 0. DnsNextQueryId writes
// it atomically because lookups may run on several threads.
uint16_t g_usQueryId = 1;
}

namespace {

constexpr uint16_t kDnsPort = 53;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeCname = 5;
constexpr uint16_t kTypeAaaa = 28;
// Longest reply accepted, in bytes. The receive buffers are one byte larger, and a longer datagram
// counts as no answer instead of being parsed in part.
constexpr size_t kRecvMax = 2047;
// Longest host name in text form without its terminator, so each name buffer is declared as
// kMaxName + 1.
constexpr size_t kMaxName = 255;

// Guards g_resolverPath, which DnsSetResolverFilePath may replace while another thread is starting
// a lookup.
std::mutex g_resolverPathMutex;
std::string g_resolverPath = kDnsDefaultResolverFile;

// The question sent on this thread's open socket, so that its answer can be checked.
struct PendingQuestion {
    // -1 equals no open descriptor, so until a query has been sent on this thread no answer is
    // matched against the empty name.
    int sock = -1;
    char name[kMaxName + 1] = {};
    uint16_t type = 0;
};
// One per thread, so parallel lookups cannot overwrite each other's question. The price is that
// DNS_Query and the read of its answer must run on the same thread; elsewhere the socket does not
// match and the answer is parsed without a question to compare.
thread_local PendingQuestion t_pending;

std::string DnsResolverPath()
{
    // Returns a copy made under the lock, so the caller can open the file after the lock is gone.
    std::lock_guard<std::mutex> lock(g_resolverPathMutex);
    return g_resolverPath;
}

// Link-local (fe80::/10) and site-local (fec0::/10) servers are of no use off their link.
bool DnsIsLocalScopeV6(const uint8_t *a)
{
    // The two /10 blocks side by side are exactly fe80::/9, so the top bit of the second byte is
    // enough: fe80 (0x80) and fec0 (0xC0) match, fe00 does not.
    return a[0] == 0xFE && (a[1] & 0x80) != 0;
}

// Ignores case but not a trailing dot. That suffices for the parser, since DnsExpandName writes no
// final dot and DNS_Query strips it from the stored name.
bool NameEquals(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// Edits the caller's buffer in place and removes one dot at most: "example.com." becomes
// "example.com", and an empty name stays as it is.
void StripTrailingDot(char *name)
{
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == '.') {
        name[n - 1] = '\0';
    }
}

uint64_t MonotonicMs()
{
    // The monotonic clock does not jump when the wall clock is set, so the differences taken from
    // it are real waiting time.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Returns what poll returned and writes the unspent time back to leftMs, which lets DnsAwaitAnswer
// spread one budget over several waits. An interrupted wait resumes with the remainder: 5000 ms
// cut short by a signal after 1200 ms goes on with 3800.
int RealWaitReadable(int sock, uint32_t *leftMs)
{
    pollfd p{sock, POLLIN, 0};
    for (;;) {
        uint64_t start = MonotonicMs();
        // poll takes an int and waits without limit on a negative one, so larger values are
        // clamped before the cast.
        int r = poll(&p, 1, *leftMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(*leftMs));
        uint64_t spent = MonotonicMs() - start;
        *leftMs = (r == 0 || spent >= *leftMs) ? 0 : *leftMs - static_cast<uint32_t>(spent);
        if (r >= 0 || errno != EINTR) {
            return r;
        }
    }
}

// Replacement for the real wait; null means poll is used. It is atomic because it can be set while
// other threads are waiting.
std::atomic<int (*)(int, uint32_t *)> g_waitSeam{nullptr};

// Reads one received datagram as an A/AAAA answer (the checks of DNS_Read after its receive).
uint32_t ReadReceived(const uint8_t *buf, size_t n, int sock, uint16_t identifier, DnsIpAddr *records,
                      uint32_t *count, uint32_t *ttls)
{
    // A header is 12 bytes, so anything under 13 has no content to parse. Callers also pass length
    // 0 for a failed or cut receive, which ends here with a count of 0.
    if (n < 13) {
        DNS_LOG(2, "recv data failed!\r\n");
        *count = 0;
        return 1;
    }
    // Only borrows the thread's stored name for the duration of the parse. If the socket is not
    // the one last queried on this thread, a null question is passed and the owner names are not
    // compared.
    DnsQuestion q{t_pending.name, t_pending.type};
    bool known = t_pending.sock == sock;
    return DnsParseAnswer(buf, n, identifier, known ? &q : nullptr, records, count, ttls);
}

} // namespace

int DnsWaitReadable(int sock, uint32_t *leftMs)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if DnsSetWaitSeam
    // changes it in between.
    int (*wait)(int, uint32_t *) = g_waitSeam.load();
    return wait != nullptr ? wait(sock, leftMs) : RealWaitReadable(sock, leftMs);
}

void DnsSetWaitSeam(int (*wait)(int sock, uint32_t *leftMs)) { g_waitSeam.store(wait); }

// Decides whether a datagram belongs to our question, not whether it is a useful answer. The
// response code is left to DnsParseAnswer, so a matching "no such name" reply ends the wait at
// once instead of running into the timeout.
bool DnsIsAnswerTo(const uint8_t *msg, size_t len, uint16_t identifier, const char *name, uint16_t type)
{
    // The length test must come before the reads of the header. Bit 0x80 of the third byte marks a
    // response, so an echoed query is refused.
    if (msg == nullptr || len < 12 || DNS_Build2Bytes(msg) != identifier || (msg[2] & 0x80) == 0) {
        return false;
    }
    // Without a name only the header can be compared, and a matching identifier is enough.
    if (name == nullptr) {
        return true;
    }
    char qname[kMaxName + 1];
    size_t next = 0;
    // The order of the tests matters: next is valid only after the name expanded, and next + 4 <=
    // len covers the type and class reads. For "example.com" at offset 12 the encoded name takes
    // 13 bytes, so next is 25, the type is at 25, the class at 27, and the message needs at least
    // 29 bytes.
    return DNS_Build2Bytes(msg + 4) == 1 && DnsExpandName(msg, len, 12, qname, sizeof qname, &next) &&
           next + 4 <= len && DnsSameName(qname, name) && DNS_Build2Bytes(msg + next) == type &&
           DNS_Build2Bytes(msg + next + 2) == 1;
}

// Waits for the datagram that isAnswer accepts and drops others without restarting the clock, so
// unrelated traffic cannot extend the wait beyond timeoutSec. On kAnswer the message is in buf
// with its size in len; after kTimeOut or kRecvFailed len must not be relied on.
DnsAwait DnsAwaitAnswer(int sock, uint32_t timeoutSec, DnsAnswerCheck isAnswer, uint16_t identifier,
                        const char *name, uint16_t type, uint8_t *buf, size_t capacity, size_t *len)
{
    // The cap keeps the product inside 32 bits: 2000000 s gives 2000000000 ms, below the limit of
    // 4294967295.
    uint32_t leftMs = (timeoutSec > 2000000u ? 2000000u : timeoutSec) * 1000u;
    bool foreign = false;
    for (;;) {
        // A failed poll (negative) ends the wait just as an expired one does. The result tells
        // whether something arrived but did not fit the question, or nothing arrived at all.
        if (DnsWaitReadable(sock, &leftMs) <= 0) {
            return foreign ? DnsAwait::kOnlyForeign : DnsAwait::kTimeOut;
        }
        // MSG_TRUNC: the datagram's own length comes back even when it did not fit.
        ssize_t n = recv(sock, buf, capacity, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            // Readiness is only a hint: the kernel may still discard the datagram, and
            // MSG_DONTWAIT then reports EAGAIN instead of blocking past the budget. The loop goes
            // back to waiting with the time that is left.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return DnsAwait::kRecvFailed;
        }
        *len = static_cast<size_t>(n);
        if (*len > capacity) {
            // A cut reply is no answer: the records it lost cannot be told from those it kept.
            *len = 0;
            foreign = true;
            DNS_LOG(4, "reply of %zd bytes longer than %zu dropped, waiting on", n, capacity);
        } else if (isAnswer(buf, *len, identifier, name, type)) {
            return DnsAwait::kAnswer;
        } else {
            foreign = true;
            DNS_LOG(4, "answer of another question dropped, waiting on");
        }
        // Reached only after a datagram was dropped. Without this exit, datagrams already queued
        // would keep a zero-length poll succeeding and the loop running after the budget is spent.
        if (leftMs == 0) {
            return DnsAwait::kOnlyForeign;
        }
    }
}

// A query identifier nobody off the path can guess: each query takes a fresh random value.
uint16_t DnsNextQueryId()
{
    uint16_t id = 0;
    // getrandom may fail or be interrupted; the query then still gets an identifier, from
    // random().
    if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
        id = static_cast<uint16_t>(random());
    }
    __atomic_store_n(&g_usQueryId, static_cast<uint16_t>(id + 1), __ATOMIC_SEQ_CST);
    return id;
}

// Compares host names without regard to case or one trailing dot: "Example.com." (12, cut to 11)
// equals "example.com" (11). The lengths must be compared first, because strncasecmp looks at la
// characters only and would accept a longer b with the same beginning.
bool DnsSameName(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    if (la > 0 && a[la - 1] == '.') {
        --la;
    }
    if (lb > 0 && b[lb - 1] == '.') {
        --lb;
    }
    return la == lb && strncasecmp(a, b, la) == 0;
}

// A null path restores the default. The change applies from the next lookup on, since the path is
// fetched anew whenever the servers are located.
void DnsSetResolverFilePath(const char *path)
{
    std::lock_guard<std::mutex> lock(g_resolverPathMutex);
    g_resolverPath = path != nullptr ? path : kDnsDefaultResolverFile;
}

extern "C" {

// Reads a big-endian field: bytes 0x01 0x0A give 266. Only null is caught here; the caller must
// already know that two bytes are available.
uint16_t DNS_Build2Bytes(const uint8_t *pos)
{
    return pos == nullptr ? 0 : static_cast<uint16_t>((pos[0] << 8) | pos[1]);
}

uint32_t DNS_Build4Bytes(const uint8_t *pos)
{
    if (pos == nullptr) {
        return 0;
    }
    // Each byte is widened before its shift, because a plain uint8_t is promoted to signed int and
    // a first byte of 0x80 or more would not fit after a shift by 24.
    return (static_cast<uint32_t>(pos[0]) << 24) | (static_cast<uint32_t>(pos[1]) << 16) |
           (static_cast<uint32_t>(pos[2]) << 8) | pos[3];
}

// Steps over an encoded name and returns the position behind it, or null if the name does not end
// within the available bytes. For 3 'w' 'w' 'w' 0 the offset goes from 0 to 4, meets the zero
// byte, and the result is pos + 5.
const uint8_t *DNS_ParseRecord(const uint8_t *pos, uint32_t available)
{
    if (pos == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    while (used < available) {
        uint8_t b = pos[used];
        if (b == 0) {
            return pos + used + 1;
        }
        // A compression pointer takes two bytes and ends the name where it stands, so it is
        // skipped and not followed.
        if ((b & 0xC0) == 0xC0) {
            return used + 2 <= available ? pos + used + 2 : nullptr;
        }
        used += 1u + b;
    }
    return nullptr;
}

// Returns 0 for an acceptable name and 1 for null, 256 or more characters, or a label over 63.
// Only lengths are checked: the characters are not, and empty labels or an empty name pass.
uint32_t dnsCheckHostName(const char *name)
{
    if (name == nullptr) {
        return 1;
    }
    size_t len = strnlen(name, 256);
    if (len >= 256) {
        return 1;
    }
    size_t label = 0;
    for (size_t i = 0; i < len; ++i) {
        if (name[i] == '.') {
            label = 0;
        } else if (++label > 63) {
            // 63 is the most a label's length byte can express, since its two top bits mark a
            // compression pointer. DNS_Query relies on this when it writes the length as one byte.
            return 1;
        }
    }
    return 0;
}

// Copies an address and reduces the synonym types, 3 to 0 and 4 to 1. For an unknown type dst is
// not touched, and for IPv4 only 4 bytes of the address are written, so callers start from a
// zeroed or already copied record.
void DNS_TransferIpAddr(const DnsIpAddr *src, DnsIpAddr *dst)
{
    if (src == nullptr || dst == nullptr) {
        return;
    }
    if (src->ulType == 0 || src->ulType == 3) {
        dst->ulType = 0;
        memcpy(&dst->uHost, &src->uHost, 4);
    } else if (src->ulType == 1 || src->ulType == 4) {
        dst->ulType = 1;
        memcpy(&dst->uHost, &src->uHost, 16);
    }
}

// Turns the text of a server address into a record; a trailing CR or LF is tolerated. Text of 65
// or more characters is refused, and text with neither dot nor colon returns 0 with the record
// unchanged.
uint32_t DNS_GetServerIpAndIpType(const char *text, DnsIpAddr *record)
{
    if (text == nullptr || record == nullptr) {
        return DNS_ERR_PARAM;
    }
    char buf[65];
    size_t n = strnlen(text, sizeof buf);
    if (n >= sizeof buf) {
        return 1;
    }
    // n is at most 64 here, so the terminator copied along with the text still fits the 65 bytes.
    memcpy(buf, text, n + 1);
    buf[strcspn(buf, "\r")] = '\0';
    buf[strcspn(buf, "\n")] = '\0';
    if (strchr(buf, '.') != nullptr) {
        record->ulType = 0;
        record->uHost.ulIPv4 = KSOP_InetAddr(buf);
    }
    if (strchr(buf, ':') != nullptr) {
        // A zone suffix such as %eth0 is not part of the address text that the conversion accepts,
        // so it is cut off.
        buf[strcspn(buf, "%")] = '\0';
        record->ulType = 1;
        if (KSOP_Inet_Pton(AF_INET6, buf, record->uHost.aucIPv6) != 1) {
            return DNS_ERR_PTON;
        }
    }
    return 0;
}

// Frees the array but not the list itself. Pointer and count are reset together, so calling it
// again on the same list does nothing.
void DNS_FreeLocalServer(DnsServerList *list)
{
    if (list != nullptr) {
        free(list->pstDnsServer);
        list->pstDnsServer = nullptr;
        list->ulDnsServers = 0;
    }
}

// Appends one server to a list that owns its array. Empty text is skipped with 0, but a failed
// allocation or conversion empties the whole list, so after an error the servers added earlier are
// gone too.
uint32_t dnsAddLocalServer(const char *text, DnsServerList *list)
{
    if (list == nullptr || text == nullptr) {
        return DNS_ERR_PARAM;
    }
    if (text[0] == '\0') {
        DNS_LOG(3, "pcIPStr strlen is 0, then try the next");
        return 0;
    }
    // Builds a new zeroed array next to the old one. With two servers, three slots are allocated,
    // two copied, and the text is converted into slot 2.
    auto *grown = static_cast<DnsIpAddr *>(calloc(list->ulDnsServers + 1u, sizeof(DnsIpAddr)));
    if (grown == nullptr) {
        DNS_FreeLocalServer(list);
        return DNS_ERR_LIST_MEMORY;
    }
    if (list->ulDnsServers != 0) {
        memcpy(grown, list->pstDnsServer, list->ulDnsServers * sizeof(DnsIpAddr));
    }
    uint32_t ret = DNS_GetServerIpAndIpType(text, &grown[list->ulDnsServers]);
    if (ret != 0) {
        free(grown);
        DNS_FreeLocalServer(list);
        return ret;
    }
    // The old array is released only now that the conversion has succeeded and its contents have
    // been copied.
    free(list->pstDnsServer);
    list->pstDnsServer = grown;
    list->ulDnsServers += 1;
    return 0;
}

// The IPv6 name servers of the resolver file, in file order, without local-scope ones.
uint32_t GetIpv6DnsServer(DnsServerList *list)
{
    std::ifstream in(DnsResolverPath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, addr;
        // Keeps lines whose first word is exactly "nameserver" and whose second contains a colon;
        // a commented line fails because its first word differs. IPv4 lines are left to
        // DNS_LocateDnsServer.
        if (!(words >> key >> addr) || key != "nameserver" || addr.find(':') == std::string::npos) {
            continue;
        }
        std::string bare = addr.substr(0, addr.find('%'));
        uint8_t raw[16];
        // The zone was cut off before this test, so fe80::1%eth0 is still recognised as link-local
        // and dropped.
        if (inet_pton(AF_INET6, bare.c_str(), raw) != 1 || DnsIsLocalScopeV6(raw)) {
            continue;
        }
        char text[64];
        if (KSOP_Inet_Ntop(AF_INET6, raw, text, sizeof text) != nullptr) {
            (void)dnsAddLocalServer(text, list);
        }
    }
    return 1;
}

// Fills the list with the IPv4 servers first and the IPv6 ones behind them, which is also the
// order DNS_Resolve tries them in. After success the caller must release the list with
// DNS_FreeLocalServer; after an error it is empty.
uint32_t DNS_LocateDnsServer(DnsServerList *list)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    // The old pointer is overwritten, not freed, so the list passed in must not own an array.
    list->pstDnsServer = nullptr;
    list->ulDnsServers = 0;
    std::ifstream in(DnsResolverPath());
    if (!in) {
        DNS_LOG(2, "locate dns server failed!\r\n");
        return DNS_ERR_NO_SERVER;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, addr;
        if (!(words >> key >> addr) || key != "nameserver" || addr.find(':') != std::string::npos) {
            continue;
        }
        uint32_t ret = dnsAddLocalServer(addr.c_str(), list);
        if (ret != 0) {
            // No release is needed here, because dnsAddLocalServer has already emptied the list
            // when it reports an error.
            return ret;
        }
    }
    in.close();
    GetIpv6DnsServer(list);
    // The count is tested first, since an empty list has a null array.
    if (list->ulDnsServers != 0 &&
        (list->pstDnsServer[0].ulType == 1 || list->pstDnsServer[0].uHost.ulIPv4 != 0)) {
        return 0;
    }
    DNS_FreeLocalServer(list);
    DNS_LOG(2, "locate dns server failed!\r\n");
    return DNS_ERR_NO_SERVER;
}

// Copies out the server at index, or returns 1 if that entry is to be skipped. The index is not
// checked against the count; the caller keeps it below ulDnsServers.
uint32_t DNS_JudgeTheServerIsAvalible(uint32_t index, const DnsServerList *list, DnsIpAddr *out)
{
    if (list == nullptr || out == nullptr || list->pstDnsServer == nullptr) {
        return 1;
    }
    const DnsIpAddr &e = list->pstDnsServer[index];
    // An IPv4 address of zero cannot be asked. An entry whose text had neither dot nor colon also
    // ends up here, as its slot stayed zeroed.
    if (e.ulType == 0 && e.uHost.ulIPv4 == 0) {
        return 1;
    }
    DNS_TransferIpAddr(&e, out);
    return 0;
}

// Opens a UDP socket tied to one server. On success the caller owns the socket and must close it.
uint32_t DNS_CreatSocketAndConnect(int *sock, const DnsIpAddr *server)
{
    if (sock == nullptr || server == nullptr) {
        return DNS_ERR_PARAM;
    }
    int family;
    sockaddr_storage sa{};
    socklen_t salen;
    if (server->ulType == 1 || server->ulType == 4) {
        family = AF_INET6;
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(&sa);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(kDnsPort);
        memcpy(&s6->sin6_addr, server->uHost.aucIPv6, 16);
        salen = sizeof *s6;
    } else if (server->ulType == 0 || server->ulType == 3) {
        family = AF_INET;
        auto *s4 = reinterpret_cast<sockaddr_in *>(&sa);
        s4->sin_family = AF_INET;
        s4->sin_port = htons(kDnsPort);
        // Stored without conversion because the record already holds the address in network byte
        // order; only the port needs htons.
        s4->sin_addr.s_addr = server->uHost.ulIPv4;
        salen = sizeof *s4;
    } else {
        return DNS_ERR_ADDR_TYPE;
    }
    int s = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        DNS_LOG(2, "open socket failed!\r\n");
        return DNS_ERR_SOCKET;
    }
    // Connecting a UDP socket sends nothing. It fixes the peer, so send and recv need no address
    // and the kernel delivers only datagrams from that server's address and port.
    if (connect(s, reinterpret_cast<sockaddr *>(&sa), salen) != 0) {
        DNS_LOG(2, "connect to server failed!\r\n");
        KSOP_CloseSocket(s);
        *sock = -1;
        return DNS_ERR_CONNECT;
    }
    *sock = s;
    return 0;
}

// Sends one question, type 0 for an A record and 1 for AAAA. The name must be terminated and
// writable, since a trailing dot is removed in place. On success the socket stays open for the
// answer and belongs to the caller; on failure it is closed and the sock argument is not set.
uint32_t DNS_Query(char *name, uint32_t length, const DnsIpAddr *server, uint32_t type, int *sock,
                   uint16_t *identifier)
{
    DNS_LOG(5, "Entren DNS_Query");
    DNS_LOG(5, "DNS_Query ulType: %d", static_cast<int>(type));
    if (name == nullptr || server == nullptr || sock == nullptr || identifier == nullptr || type > 1) {
        return DNS_ERR_PARAM;
    }
    int s = -1;
    uint32_t ret = DNS_CreatSocketAndConnect(&s, server);
    if (ret != 0) {
        DNS_LOG(3, "DNS_CreatSocketAndConnect failed lRet: %x", ret);
        return ret;
    }
    uint16_t id = DnsNextQueryId();
    StripTrailingDot(name);
    size_t nameLen = strnlen(name, length);
    // The limit of 255 also ensures that the name and its terminator fit t_pending.name further
    // down.
    if (nameLen > kMaxName || dnsCheckHostName(name) != 0) {
        KSOP_CloseSocket(s);
        return DNS_ERR_COPY;
    }
    std::vector<uint8_t> msg;
    msg.reserve(nameLen + 22);
    // Identifier, flags 0x0100 (recursion desired), one question, and zero records in the other
    // three sections.
    const uint8_t header[12] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    msg.insert(msg.end(), header, header + sizeof header);
    size_t start = 0;
    // Runs one step past the last character so that the final label, which has no dot behind it,
    // is written too. For "a.bc", i = 1 writes 1 'a' and i = 4 writes 2 'b' 'c'. An empty label is
    // skipped, because a zero length byte would end the name early.
    for (size_t i = 0; i <= nameLen; ++i) {
        if (i == nameLen || name[i] == '.') {
            if (i > start) {
                msg.push_back(static_cast<uint8_t>(i - start));
                msg.insert(msg.end(), name + start, name + i);
            }
            start = i + 1;
        }
    }
    msg.push_back(0);
    uint16_t qtype = type == 0 ? kTypeA : kTypeAaaa;
    const uint8_t tail[4] = {static_cast<uint8_t>(qtype >> 8), static_cast<uint8_t>(qtype), 0, 1};
    msg.insert(msg.end(), tail, tail + sizeof tail);
    if (send(s, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) {
        DNS_LOG(2, "send data failed!\r\n");
        KSOP_CloseSocket(s);
        return DNS_ERR_SEND;
    }
    // Remembered only once the question is really on its way. DNS_Resolve and ReadReceived take
    // the expected name and type from here.
    t_pending.sock = s;
    memcpy(t_pending.name, name, nameLen);
    t_pending.name[nameLen] = '\0';
    t_pending.type = qtype;
    *sock = s;
    *identifier = id;
    return 0;
}

// Takes a single datagram and blocks until one arrives; it neither waits with a limit nor skips
// foreign replies as DnsAwaitAnswer does. On entry count is the room in records and ttls, on
// return the number filled.
uint32_t DNS_Read(int sock, uint16_t identifier, DnsIpAddr *records, uint32_t *count, uint32_t *ttls)
{
    if (records == nullptr || count == nullptr || ttls == nullptr) {
        return 1;
    }
    uint8_t buf[kRecvMax + 1] = {};
    ssize_t n = recv(sock, buf, kRecvMax, MSG_TRUNC);
    // A reply longer than the buffer was cut: read as nothing rather than as a whole answer.
    const bool whole = n >= 0 && static_cast<size_t>(n) <= kRecvMax;
    // A failed or cut receive is passed on as length 0, which ReadReceived turns into an error
    // with a count of 0.
    return ReadReceived(buf, whole ? static_cast<size_t>(n) : 0, sock, identifier, records, count, ttls);
}

} // extern "C"

// Writes the name at pos as dotted text without a final dot; the root name becomes an empty
// string. If given, next receives the offset behind the name as it stands in the message, so after
// a pointer it is two bytes further on, not somewhere near the target.
bool DnsExpandName(const uint8_t *msg, size_t len, size_t pos, char *out, size_t outSize, size_t *next)
{
    size_t outLen = 0;
    bool jumped = false;
    size_t limit = pos; // a pointer must point strictly before the name that holds it
    for (;;) {
        if (pos >= len) {
            return false;
        }
        uint8_t b = msg[pos];
        if (b == 0) {
            if (!jumped && next != nullptr) {
                *next = pos + 1;
            }
            break;
        }
        if ((b & 0xC0) == 0xC0) {
            if (pos + 1 >= len) {
                return false;
            }
            // The low 14 bits are an offset from the start of the message: C0 0C is 12, C1 02 is
            // 258.
            size_t target = (static_cast<size_t>(b & 0x3F) << 8) | msg[pos + 1];
            // Each jump must land lower than the one before. That rules out loops, so the walk
            // ends on any input.
            if (target >= limit) {
                return false;
            }
            if (!jumped && next != nullptr) {
                *next = pos + 2;
            }
            jumped = true;
            pos = target;
            limit = target;
            continue;
        }
        // Length bytes starting with the bits 01 or 10 are neither label nor pointer and are
        // refused. The second test keeps the label's bytes inside the message.
        if ((b & 0xC0) != 0 || pos + 1 + b > len) {
            return false;
        }
        // Counts the dot that joins labels: after "www" (3), a label of 7 needs 3 + 1 + 7 = 11.
        // One more byte is held back for the terminator.
        size_t need = outLen + (outLen != 0 ? 1 : 0) + b;
        if (need > kMaxName || need + 1 > outSize) {
            return false;
        }
        if (outLen != 0) {
            out[outLen++] = '.';
        }
        memcpy(out + outLen, msg + pos + 1, b);
        outLen += b;
        pos += 1u + b;
    }
    // The root name leaves the loop without any size check, so a zero-sized buffer has to be
    // caught before the terminator is written.
    if (outSize == 0) {
        return false;
    }
    out[outLen] = '\0';
    return true;
}

// Reads the addresses out of a reply. On entry count is the capacity of records and ttls, on
// return the number stored. A malformed record returns 1 with a count of 0, even if some entries
// of the arrays have been written by then.
uint32_t DnsParseAnswer(const uint8_t *msg, size_t len, uint16_t identifier, const DnsQuestion *question,
                        DnsIpAddr *records, uint32_t *count, uint32_t *ttls)
{
    uint32_t capacity = *count;
    *count = 0;
    if (len < 12) {
        DNS_LOG(2, "parse head failed!\r\n");
        return 1;
    }
    uint16_t id = DNS_Build2Bytes(msg);
    uint16_t flags = DNS_Build2Bytes(msg + 2);
    uint16_t qd = DNS_Build2Bytes(msg + 4);
    uint16_t an = DNS_Build2Bytes(msg + 6);
    // Refuses queries, replies with an error code in the low four bits, replies without answer
    // records, and those with another identifier.
    if ((flags & 0x8000) == 0 || (flags & 0x000F) != 0 || an == 0 || id != identifier) {
        DNS_LOG(2, "parse head failed!\r\n");
        return 1;
    }
    // Name the answers must be for: the question's, then each CNAME target of the chain.
    char wanted[kMaxName + 1] = {};
    if (question != nullptr) {
        snprintf(wanted, sizeof wanted, "%s", question->name);
    }
    size_t pos = 12;
    for (uint16_t i = 0; i < qd; ++i) {
        char qname[kMaxName + 1];
        size_t next = 0;
        // Each question ends with a type and a class of two bytes each, which must be present
        // before they are read or skipped.
        if (!DnsExpandName(msg, len, pos, qname, sizeof qname, &next) || next + 4 > len) {
            return 1;
        }
        // When the question is known, the reply must repeat exactly that one: same name, same
        // type, class 1.
        if (question != nullptr &&
            (qd != 1 || !NameEquals(qname, question->name) || DNS_Build2Bytes(msg + next) != question->type ||
             DNS_Build2Bytes(msg + next + 2) != 1)) {
            DNS_LOG(2, "parse head failed!\r\n");
            return 1;
        }
        pos = next + 4;
    }
    if (question != nullptr && qd == 0) {
        return 1;
    }
    uint32_t found = 0;
    // Stops as soon as the arrays are full, so records beyond the capacity are neither stored nor
    // checked.
    for (uint16_t i = 0; i < an && found < capacity; ++i) {
        char owner[kMaxName + 1];
        size_t next = 0;
        // Behind the owner name come 10 fixed bytes: type at 0, class at 2, time to live at 4,
        // data length at 8.
        if (pos >= len || !DnsExpandName(msg, len, pos, owner, sizeof owner, &next) || next + 10 > len) {
            return 1;
        }
        uint16_t type = DNS_Build2Bytes(msg + next);
        uint32_t ttl = DNS_Build4Bytes(msg + next + 4);
        uint16_t rdlen = DNS_Build2Bytes(msg + next + 8);
        size_t data = next + 10;
        if (data + rdlen > len) {
            return 1;
        }
        bool ours = question == nullptr || NameEquals(owner, wanted);
        if (ours && question != nullptr && type == kTypeCname) {
            char target[kMaxName + 1];
            // The end of the record's data serves as the length limit, so the target cannot run
            // into the next record, while pointers back into the message still work. If it cannot
            // be expanded, the wanted name stays as it was.
            if (DnsExpandName(msg, data + rdlen, data, target, sizeof target, nullptr)) {
                memcpy(wanted, target, sizeof wanted);
            }
        } else if (ours && type == kTypeA && rdlen == 4 && (question == nullptr || question->type == kTypeA)) {
            ttls[found] = ttl;
            records[found].ulType = 0;
            // Only 4 bytes follow for IPv4, so the rest of the address field is cleared first.
            memset(&records[found].uHost, 0, sizeof records[found].uHost);
            memcpy(&records[found].uHost, msg + data, 4);
            ++found;
        } else if (ours && type == kTypeAaaa && rdlen == 16 &&
                   (question == nullptr || question->type == kTypeAaaa)) {
            ttls[found] = ttl;
            records[found].ulType = 1;
            memcpy(&records[found].uHost, msg + data, 16);
            ++found;
        }
        // Skipped records advance the position as well; their length was checked above.
        pos = data + rdlen;
    }
    *count = found;
    // A well-formed reply without a usable address is a failure too, which makes DNS_Resolve go on
    // to the next server.
    return found != 0 ? 0 : 1;
}

// Resolves one family, 0 for IPv4 and 1 for IPv6. A name that is itself an address is returned at
// once; otherwise the servers are asked in turn until one yields an address. On failure count is 0
// and the result is the error of the last server asked, which is what ResolveWithRetries judges.
extern "C" uint32_t DNS_Resolve(DnsHostName *host, DnsIpAddr *records, uint32_t *count, uint32_t timeoutSec,
                                uint32_t *ttls)
{
    if (host == nullptr || records == nullptr || count == nullptr || ttls == nullptr) {
        DNS_LOG(3, "DNS_Resolve param invalid");
        return DNS_ERR_PARAM;
    }
    if (host->pszHostName == nullptr || host->pszHostName[0] == '\0') {
        return DNS_ERR_PARAM;
    }
    DNS_LOG(5, "Entren DNS_Resolve");
    DNS_LOG(5, "pstHostName->ulType: %d", static_cast<int>(host->ulType));
    KSOP_InitSocket();
    struct Release {
        // The destructor balances KSOP_InitSocket on each return path below.
        ~Release() { KSOP_DInitSocket(); }
    } release;
    const char *name = host->pszHostName;
    if (host->ulType == 0) {
        records[0].ulType = 0;
        // 0xFFFFFFFF is taken as "not an address". For a literal address no server is asked and
        // ttls is left as the caller set it.
        uint32_t a = KSOP_InetAddr(name);
        if (a != 0xFFFFFFFFu && strlen(name) <= 16) {
            memset(&records[0].uHost, 0, sizeof records[0].uHost);
            records[0].uHost.ulIPv4 = a;
            *count = 1;
            return 0;
        }
    } else if (host->ulType == 1) {
        records[0].ulType = 1;
        uint8_t raw[16];
        if (KSOP_Inet_Pton(AF_INET6, name, raw) == 1) {
            memcpy(records[0].uHost.aucIPv6, raw, 16);
            *count = 1;
            return 0;
        }
    }
    DnsServerList list{};
    DNS_SemOpen(nullptr);
    // The library lock covers only the reading of the server list. It is released before any
    // network wait, so a slow server does not hold up other lookups.
    DNS_SemWait(nullptr);
    uint32_t ret = DNS_LocateDnsServer(&list);
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    if (ret != 0) {
        DNS_LOG(3, "DNS_LocateDnsServer ulRet: %x", ret);
        *count = 0;
        return ret;
    }
    DNS_LOG(5, "stServer.ulDnsServers : %d", static_cast<int>(list.ulDnsServers));
    uint32_t capacity = *count;
    // Stands as the result if every entry of the list is skipped.
    ret = DNS_ERR_NO_SERVER;
    for (uint32_t i = 0; i < list.ulDnsServers; ++i) {
        DnsIpAddr server{};
        if (DNS_JudgeTheServerIsAvalible(i, &list, &server) != 0) {
            DNS_LOG(4, "DNS_JudgeTheServerIsAvalible failed ulTryServer : %d", static_cast<int>(i));
            continue;
        }
        char buf[256];
        // Each server gets a fresh copy, because DNS_Query edits the name it is given. A name that
        // does not fit in 255 characters ends the whole lookup.
        if (snprintf(buf, sizeof buf, "%s", name) >= static_cast<int>(sizeof buf)) {
            DNS_LOG(3, "secure func return fail! err = %d", 34);
            DNS_FreeLocalServer(&list);
            return DNS_ERR_COPY;
        }
        int sock = -1;
        uint16_t id = 0;
        ret = DNS_Query(buf, static_cast<uint32_t>(strlen(buf)), &server, host->ulType, &sock, &id);
        DNS_LOG(5, "DNS_Query  lRet: %x lFdSock:%d, LastErr = %d, LastSocketErr = %d", ret, sock, errno, errno);
        if (ret != 0) {
            continue;
        }
        uint8_t reply[kRecvMax + 1] = {};
        size_t replyLen = 0;
        DnsAwait waited = DnsAwaitAnswer(sock, timeoutSec, DnsIsAnswerTo, id, t_pending.name, t_pending.type, reply,
                                         kRecvMax, &replyLen);
        if (waited == DnsAwait::kTimeOut) {
            KSOP_CloseSocket(sock);
            // Replaced if a later server fails in another way, so the caller sees a timeout only
            // when the last server asked timed out.
            ret = DNS_ERR_TIMEOUT;
            continue;
        }
        // Only what answers our question is read as the answer: datagrams that answered
        // something else fail the server as an answer that does not fit would.
        uint32_t got = capacity;
        uint32_t rr = 1;
        if (waited == DnsAwait::kOnlyForeign) {
            DNS_LOG(2, "parse head failed!\r\n");
            got = 0;
        } else {
            // A failed receive goes in with length 0 and is refused there, so this server counts
            // as having given no address.
            rr = ReadReceived(reply, waited == DnsAwait::kRecvFailed ? 0 : replyLen, sock, id, records, &got, ttls);
        }
        DNS_LOG(5, "DNS_Read lFdSock:%d ulRet: %x pulCount:%d", sock, rr, static_cast<int>(got));
        KSOP_CloseSocket(sock);
        if (rr == 0) {
            DNS_FreeLocalServer(&list);
            *count = got;
            return 0;
        }
        ret = DNS_ERR_NO_ADDRESS;
    }
    DNS_FreeLocalServer(&list);
    *count = 0;
    return ret;
}
