// The resolver configuration the library keeps in its own files: the name-server file (its
// "nameserver" lines, up to three) and the two limit lines at the head of each cache file.
// The resolution itself takes its servers from the system, not from these files.
#include "dns_internal.h"
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

namespace {

// Bits of the ulMask argument, shared by the setter and the getter. Bit 0x1 is not tested.
constexpr uint32_t kSetFirst = 0x2;
constexpr uint32_t kSetSecond = 0x4;
constexpr uint32_t kSetNumber = 0x8;
constexpr uint32_t kSetTime = 0x10;

// Holds the library lock for a scope. The VYRA_NETB_ functions here take it, while DNS_GetServer,
// DNS_SetServer, DNS_SetCache and DNS_GetCache do not, because they are called with it held and it
// is not recursive. A direct caller of those four must do its own locking.
class LibraryLock {
public:
    LibraryLock()
    {
        DNS_SemOpen(nullptr);
        DNS_SemWait(nullptr);
    }
    ~LibraryLock()
    {
        DNS_SemPost(nullptr);
        DNS_SemClose(nullptr);
    }
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;
};

bool IsZero(const DnsIpAddr &server)
{
    // For IPv4 the four address bytes decide and the rest of the union is ignored, as it may hold
    // anything. Other types are compared over all 16 bytes.
    if (server.ulType == 0) {
        return server.uHost.ulIPv4 == 0;
    }
    static const uint8_t kZero[16] = {};
    return memcmp(server.uHost.aucIPv6, kZero, 16) == 0;
}

// Lines with their own line feeds, so a rewrite keeps the file as it was around them.
std::vector<std::string> LinesKeepingEnds(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // The end lies behind the line feed, so joining the pieces gives back the text exactly:
        // "a\nb" becomes "a\n" and "b". Empty text gives no lines.
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string WithoutEnd(const std::string &line)
{
    // Takes off one line feed at most; a last line without one comes back unchanged.
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

bool FirstWordIs(const std::string &line, const char *word)
{
    std::vector<std::string> w = DnsSplitWords(WithoutEnd(line));
    // Compares the whole word, so a longer word that starts the same does not match. A line
    // without words is no match.
    return !w.empty() && w[0] == word;
}

} // namespace

extern "C" {

uint32_t DNS_GetServer(uint32_t index, DnsIpAddr *server)
{
    if (server == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    std::string content;
    // The file is read afresh for each server, so a change on disk is seen by the next call.
    if (!DnsReadFile(DnsFilePath(kDnsServerFileName), &content)) {
        DNS_LOG(2, "open file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    uint32_t seen = 0;
    for (const std::string &line : DnsSplitLines(content)) {
        std::vector<std::string> w = DnsSplitWords(line);
        if (w.empty() || w[0] != "nameserver") {
            continue;
        }
        // A line without its address makes every later server unreadable as well.
        if (++seen != index && w.size() >= 2) {
            // A complete line that is not the one asked for is merely counted.
            continue;
        }
        // Reached for the asked line, or for an earlier one that has no address. The address text
        // may have at most 63 characters.
        if (w.size() < 2 || w[1].size() >= 64) {
            DNS_LOG(2, "name server's IP is incorrect!\r\n");
            return DNS_ERR_FILE_LINE;
        }
        uint32_t ret = DNS_GetServerIpAndIpType(w[1].c_str(), server);
        if (ret != 0) {
            return ret;
        }
        // All bits set is the IPv4 broadcast address, which cannot be a server; DNS_SetServer
        // refuses it too.
        if (server->ulType == 0 && server->uHost.ulIPv4 == 0xFFFFFFFFu) {
            DNS_LOG(2, "name server's IP is incorrect!\r\n");
            return DNS_ERR_ADDR_TYPE;
        }
        return 0;
    }
    // Fewer servers than index is reported as success with a zero record. The callers recognise
    // the end of the list by that, so an error here would make a short list fail.
    memset(server, 0, sizeof *server);
    DNS_LOG(2, "Server does not exist");
    return 0;
}

uint32_t DNS_SetServer(uint32_t index, const DnsIpAddr *server)
{
    if (index < 1 || index > 3 || server == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    char text[64] = {};
    // Set for an all-zero address of either family, which asks for the line to be removed instead
    // of written.
    bool remove = false;
    if (server->ulType == 0) {
        if (server->uHost.ulIPv4 == 0) {
            remove = true;
        } else if (server->uHost.ulIPv4 == 0xFFFFFFFFu) {
            DNS_LOG(2, "inputting parameter error!\r\n");
            return DNS_ERR_PARAM;
        } else if (KSOP_Inet_Ntop(AF_INET, &server->uHost.ulIPv4, text, sizeof text) == nullptr) {
            DNS_LOG(3, "secure func return fail! err = %d", 22);
            return DNS_ERR_COPY;
        }
    } else if (server->ulType == 1) {
        if (KSOP_Inet_Ntop(AF_INET6, server->uHost.aucIPv6, text, sizeof text) == nullptr) {
            return DNS_ERR_NTOP;
        }
        // "::" is the text form of sixteen zero bytes, the IPv6 counterpart of the zero test
        // above.
        remove = strcmp(text, "::") == 0;
    } else {
        return DNS_ERR_PARAM;
    }
    std::string path = DnsFilePath(kDnsServerFileName);
    std::string content;
    // A file that cannot be read ends the call, also when a server is to be added. DNS_SetCache
    // differs here: it creates a missing file.
    if (!DnsReadFile(path, &content)) {
        DNS_LOG(2, "open file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    std::string out;
    uint32_t seen = 0;
    // Tells whether the output so far ends in a line feed, so that an appended server starts on a
    // line of its own. It starts true because empty output needs no extra feed.
    bool endedWithFeed = true;
    for (const std::string &line : LinesKeepingEnds(content)) {
        // Counting stops once index is reached, so later "nameserver" lines are copied like other
        // text. With servers A, B, C and index 2, B is replaced; when removing, B is left out and
        // C becomes the second.
        if (seen < index && FirstWordIs(line, "nameserver") && ++seen == index) {
            if (!remove) {
                out += "nameserver " + std::string(text) + "\n";
                endedWithFeed = true;
            }
            // Leaves the old line out; its replacement, if there is one, has been written already.
            continue;
        }
        out += line;
        endedWithFeed = !line.empty() && line.back() == '\n';
    }
    // The file has fewer servers than index, so the new one goes to the end. Index 3 in a file
    // with one server therefore makes it the second. Removing a server that is not there leaves
    // the text as it was.
    if (seen < index && !remove) {
        out += std::string(endedWithFeed ? "" : "\n") + "nameserver " + text + "\n";
    }
    return DnsReplaceFile(path, out, kDnsTempWriteFailed);
}

uint32_t DNS_SetCache(const char *path, uint32_t maxNumber, uint32_t maxTime)
{
    if (path == nullptr) {
        return DNS_ERR_PARAM;
    }
    // Zero asks for the default, so the file holds real numbers: 0 and 0 give "maxnumber 32" and
    // "maxtime 86400".
    std::string number = "maxnumber " + std::to_string(maxNumber == 0 ? DNS_CACHE_DEFAULT_NUMBER : maxNumber) + "\n";
    std::string time = "maxtime " + std::to_string(maxTime == 0 ? DNS_CACHE_DEFAULT_TIME : maxTime) + "\n";
    std::string content;
    if (!DnsReadFile(path, &content)) {
        // A failed read has two meanings. A file that exists but cannot be read is an error and
        // must not be overwritten; one that does not exist is created with just the two limit
        // lines.
        if (access(path, F_OK) == 0) {
            DNS_LOG(2, "open file failed!\r\n");
            return DNS_ERR_FILE_OPEN;
        }
        return DnsReplaceFile(path, number + time);
    }
    std::string out;
    for (const std::string &line : LinesKeepingEnds(content)) {
        std::string bare = WithoutEnd(line);
        std::vector<std::string> w = DnsSplitWords(bare);
        // A line of blanks only is refused before anything is written, so the file stays as it is.
        // A wholly empty line is kept.
        if (w.empty() && !bare.empty()) {
            return DNS_ERR_FILE_LINE;
        }
        if (!w.empty() && w[0] == "maxnumber") {
            out += number;
        } else if (!w.empty() && w[0] == "maxtime") {
            out += time;
        } else {
            // Everything but the limit lines, cached entries included, is carried over with its
            // own line ending.
            out += line;
        }
    }
    return DnsReplaceFile(path, out, kDnsTempWriteFailed);
}

uint32_t DNS_GetCache(uint32_t *maxNumber, uint32_t *maxTime)
{
    if (maxNumber == nullptr && maxTime == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    std::string path = DnsFilePath(kDnsACacheFileName);
    std::string content;
    if (!DnsReadFile(path, &content)) {
        // A missing file counts as a cache with default limits, the same values DNS_SetCache would
        // write for zeros.
        if (access(path.c_str(), F_OK) != 0) {
            if (maxNumber != nullptr) {
                *maxNumber = DNS_CACHE_DEFAULT_NUMBER;
            }
            if (maxTime != nullptr) {
                *maxTime = DNS_CACHE_DEFAULT_TIME;
            }
            return 0;
        }
        DNS_LOG(2, "open file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    std::vector<std::string> lines = DnsSplitLines(content);
    // The limits are expected in the first two lines; the lines after them are cache entries and
    // are not searched.
    for (size_t i = 0; i < 2 && i < lines.size(); ++i) {
        std::vector<std::string> w = DnsSplitWords(lines[i]);
        if (w.empty() || (w[0] != "maxnumber" && w[0] != "maxtime")) {
            continue;
        }
        // A limit that is no 32-bit number would otherwise be read as whatever its low bits say.
        uint32_t v = 0;
        // The number is checked even when the caller did not ask for it, so a damaged limit is
        // reported either way.
        if (w.size() < 2 || !DnsParseU32(w[1], &v)) {
            return DNS_ERR_FILE_LINE;
        }
        if (w[0] == "maxnumber") {
            if (maxNumber != nullptr) {
                *maxNumber = v;
            }
            // Goes on to the next line for the time limit. The time line ends the search below, so
            // the number has to stand before it, the order in which DNS_SetCache creates a file.
            continue;
        }
        if (maxTime != nullptr) {
            *maxTime = v;
        }
        return 0;
    }
    // No time line was found in the first two lines. The number may have been stored by then, so
    // the outputs count only when the result is 0.
    return DNS_ERR_FILE_LINE;
}

uint32_t VYRA_NETB_DnsSetConfig(uint32_t ulMask, const DnsIpAddr *pstFirstServer, const DnsIpAddr *pstSecondServer,
                                uint32_t maxNumber, uint32_t maxTime)
{
    // Held to the end, so the server file and the three cache files change under one lock. A
    // failure part way returns at once and leaves the earlier changes in place.
    LibraryLock lock;
    DNS_LOG(5, "Entern VYRA_NETB_DnsSetConfig");
    DNS_LOG(5, "VYRA_NETB_DnsSetConfig ulMask: %x", ulMask);
    uint32_t ret = 0;
    // Both servers are checked before the first write, so a bad second argument does not leave the
    // first one changed.
    if ((ulMask & kSetFirst) != 0 && (ulMask & kSetSecond) != 0) {
        if (pstFirstServer == nullptr || pstSecondServer == nullptr) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig sever invalid");
            return DNS_ERR_PARAM;
        }
        if (pstFirstServer->ulType > 1 || pstSecondServer->ulType > 1) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig ip type invalid");
            return DNS_ERR_PARAM;
        }
        DNS_LOG(5, "pstFirstServer->uHost.ulIPv4 : %x", pstFirstServer->uHost.ulIPv4);
        DNS_LOG(5, "pstFirstServer->ulType : %x", pstFirstServer->ulType);
        if (IsZero(*pstFirstServer)) {
            DNS_LOG(5, "Delete dns servr");
            ret = DNS_SetServer(1, pstFirstServer);
            if (ret != 0) {
                DNS_LOG(3, "DNS_SetServer pstFirstServer ulRtn : %x", ret);
                return ret;
            }
            ret = DNS_SetServer(1, pstSecondServer);
        } else {
            DNS_LOG(5, "Add dns servr");
            ret = DNS_SetServer(1, pstFirstServer);
            if (ret != 0) {
                DNS_LOG(3, "DNS_SetServer pstFirstServer ulRtn : %x", ret);
                return ret;
            }
            ret = DNS_SetServer(2, pstSecondServer);
        }
        if (ret != 0) {
            DNS_LOG(3, "DNS_SetServer pstSecondServer ulRtn : %x", ret);
            return ret;
        }
    } else if ((ulMask & kSetFirst) != 0) {
        if (pstFirstServer == nullptr) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig pstFirstServer invalid");
            return DNS_ERR_PARAM;
        }
        if (pstFirstServer->ulType > 1) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig pstFirstServer ip type invalid");
            return DNS_ERR_PARAM;
        }
        ret = DNS_SetServer(1, pstFirstServer);
        if (ret != 0) {
            DNS_LOG(3, "DNS_SetServer pstFirstServer ulRtn : %x", ret);
            return ret;
        }
    } else if ((ulMask & kSetSecond) != 0) {
        if (pstSecondServer == nullptr) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig pstSecondServer invalid");
            return DNS_ERR_PARAM;
        }
        if (pstSecondServer->ulType > 1) {
            DNS_LOG(3, "VYRA_NETB_DnsSetConfig pstSecondServer ip type invalid");
            return DNS_ERR_PARAM;
        }
        // In a file without servers this line is appended and so becomes the first.
        ret = DNS_SetServer(2, pstSecondServer);
        if (ret != 0) {
            DNS_LOG(3, "DNS_SetServer pstSecondServer ulRtn : %x", ret);
            return ret;
        }
    }
    // A clear bit passes 0, which DNS_SetCache turns into the default. A call that sets only a
    // server therefore also writes 32 and 86400 as the limits in the three cache files.
    uint32_t number = (ulMask & kSetNumber) != 0 ? maxNumber : 0;
    uint32_t time = (ulMask & kSetTime) != 0 ? maxTime : 0;
    struct {
        const char *file;
        // Used as a format string with the result as its one argument, so each text needs exactly
        // one %x.
        const char *failText;
    } const caches[] = {{kDnsACacheFileName, "DNS_SetCache ulRtn : %x"},
                        {kDnsSrvCacheFileName, "DNS_SetCache srv ulRtn : %x"},
                        {kDnsAaaaCacheFileName, "DNS_SetCache AAAA ulRtn : %x"}};
    // The three files get the same limits, one after the other; the first failure ends the loop
    // and the files after it keep their old limits.
    for (const auto &c : caches) {
        ret = DNS_SetCache(DnsFilePath(c.file).c_str(), number, time);
        if (ret != 0) {
            DNS_LOG(3, c.failText, ret);
            return ret;
        }
    }
    DNS_LOG(5, "Out VYRA_NETB_DnsSetConfig Success.");
    return 0;
}

uint32_t VYRA_NETB_DnsGetConfig(uint32_t ulMask, DnsIpAddr *pstFirstServer, DnsIpAddr *pstSecondServer,
                                uint32_t *pulRecordNum, uint32_t *pulTime)
{
    LibraryLock lock;
    DNS_LOG(5, "Entern VYRA_NETB_DnsGetConfig");
    DNS_LOG(5, "VYRA_NETB_DnsGetConfig ulMask: %x", ulMask);
    uint32_t ret;
    // The four bits are handled independently and in this order, so on an error the outputs of
    // earlier bits are already filled in.
    if ((ulMask & kSetFirst) != 0) {
        if (pstFirstServer == nullptr) {
            DNS_LOG(3, "pstFirstServer is null");
            return DNS_ERR_PARAM;
        }
        if ((ret = DNS_GetServer(1, pstFirstServer)) != 0) {
            DNS_LOG(3, "DNS_GetServer ulRtn: %x", ret);
            return ret;
        }
    }
    if ((ulMask & kSetSecond) != 0) {
        if (pstSecondServer == nullptr) {
            DNS_LOG(3, "pstSecondServer is null");
            return DNS_ERR_PARAM;
        }
        if ((ret = DNS_GetServer(2, pstSecondServer)) != 0) {
            DNS_LOG(3, "DNS_GetServer ulRtn: %x", ret);
            return ret;
        }
    }
    if ((ulMask & kSetNumber) != 0) {
        if (pulRecordNum == nullptr) {
            DNS_LOG(3, "pulRecordNum is null");
            return DNS_ERR_PARAM;
        }
        // One pointer is null on purpose, since DNS_GetCache fills in what it is given. Asking for
        // both limits reads the file twice.
        if ((ret = DNS_GetCache(pulRecordNum, nullptr)) != 0) {
            DNS_LOG(3, "DNS_GetCache ulRtn: %x", ret);
            return ret;
        }
    }
    if ((ulMask & kSetTime) != 0) {
        if (pulTime == nullptr) {
            DNS_LOG(3, "pulTime is null");
            return DNS_ERR_PARAM;
        }
        if ((ret = DNS_GetCache(nullptr, pulTime)) != 0) {
            DNS_LOG(3, "DNS_GetCache ulRtn: %x", ret);
            return ret;
        }
    }
    DNS_LOG(5, "Out VYRA_NETB_DnsGetConfig Success.");
    return 0;
}

uint32_t VYRA_NETB_SetServer(const DnsIpAddr *servers, uint32_t number)
{
    DNS_LOG(5, "Entern VYRA_NETB_SetServer");
    // Checked before the lock is taken. A null array is refused even with number 0, while a valid
    // array with number 0 succeeds and changes nothing.
    if (servers == nullptr || number > 3) {
        DNS_LOG(3, "VYRA_NETB_SetServer Size is too long: %d", static_cast<int>(number));
        return DNS_ERR_PARAM;
    }
    LibraryLock lock;
    uint32_t line = 1;
    for (uint32_t i = 0; i < number; ++i) {
        // DNS_SetServer would take a zero address as an order to remove a line, so such elements
        // are passed over.
        if (IsZero(servers[i])) {
            continue;
        }
        uint32_t ret = DNS_SetServer(line, &servers[i]);
        if (ret != 0) {
            DNS_LOG(3, "VYRA_NETB_SetServer DNS_SetServer ulIndex:%d ulRtn: %x", static_cast<int>(i), ret);
            return ret;
        }
        ++line;
    }
    DNS_LOG(5, "Out VYRA_NETB_SetServer Success");
    return 0;
}

uint32_t VYRA_NETB_GetServer(DnsIpAddr *servers, uint32_t number, uint32_t *pulServerCount)
{
    DNS_LOG(5, "Entern VYRA_NETB_GetServer");
    if (number < 1 || number > 3) {
        DNS_LOG(3, "VYRA_NETB_GetServer Size invalid: %d", static_cast<int>(number));
        return DNS_ERR_PARAM;
    }
    if (servers == nullptr || pulServerCount == nullptr) {
        DNS_LOG(3, "VYRA_NETB_GetServer pulServerCount is null");
        return DNS_ERR_PARAM;
    }
    LibraryLock lock;
    *pulServerCount = 0;
    for (uint32_t n = 1; n <= number; ++n) {
        // Clears the record before DNS_GetServer fills it, so a failed call does not leave the
        // caller's old data in it.
        memset(&servers[n - 1], 0, sizeof(DnsIpAddr));
        uint32_t ret = DNS_GetServer(n, &servers[n - 1]);
        if (ret != 0) {
            DNS_LOG(3, "VYRA_NETB_GetServer DNS_GetServer ulIndex:%d ulRtn: %x", static_cast<int>(n), ret);
            return ret;
        }
        // A zero record means there are no more servers. With two in the file and number 3, the
        // third call gives zero and the count stays 2.
        if (IsZero(servers[n - 1])) {
            break;
        }
        // Raised after a server has been read successfully, so after an error the count still
        // tells how many leading elements are usable.
        ++*pulServerCount;
    }
    DNS_LOG(5, "Out VYRA_NETB_GetServer Success");
    return 0;
}

} // extern "C"
