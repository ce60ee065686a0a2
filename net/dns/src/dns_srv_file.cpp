// SRV answers kept in a text file so that they outlive the process: two limit lines, then
// entries of a header line ("name time count") followed by their "tn:" record lines.
#include "dns_internal.h"
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counts the text without its newline, so the checks below allow kMaxLine + 1 characters, and the
// record buffer has one more byte for the terminator.
constexpr size_t kMaxLine = 127;
// With a one-digit address type, a record line needs at most 38 characters besides target and
// address: 12 for "tn:", spaces and newline, 15 for three 16-bit numbers, 1 for the type, 10 for
// the TTL. 38 + 89 = 127, which fits.
constexpr size_t kMaxTargetAndAddress = 89;

bool IsRecordLine(const std::vector<std::string> &words) { return !words.empty() && words[0] == "tn:"; }

struct SrvFileInfo {
    uint32_t maxNumber = 0;
    uint32_t maxTime = 0;
    uint32_t entries = 0;
};

// Counts the lines that are not record lines; the first two are the limits and the others are
// entry headers. A line without words fails the whole file, and a limit that is not given stays 0.
uint32_t GetInfo(const std::vector<std::string> &lines, SrvFileInfo *info)
{
    uint32_t headers = 0;
    for (const std::string &line : lines) {
        std::vector<std::string> w = DnsSplitWords(line);
        if (w.empty()) {
            return DNS_ERR_FILE_LINE;
        }
        if (IsRecordLine(w)) {
            continue;
        }
        // Only the first two such lines can set a limit, in either order, so a later entry whose
        // name is "maxtime" still counts as an entry.
        if (headers < 2 && (w[0] == "maxnumber" || w[0] == "maxtime")) {
            uint32_t v = 0;
            if (w.size() < 2 || !DnsParseU32(w[1], &v)) {
                return DNS_ERR_FILE_LINE;
            }
            (w[0] == "maxnumber" ? info->maxNumber : info->maxTime) = v;
        }
        ++headers;
    }
    info->entries = headers >= 2 ? headers - 2 : 0;
    return 0;
}

uint32_t RecordLine(const DnsSrvRecord &r, uint32_t ttl, std::string *line)
{
    char addr[64] = {};
    if (r.stAddr.ulType != 0) {
        if (KSOP_Inet_Ntop(AF_INET6, r.stAddr.uHost.aucIPv6, addr, sizeof addr) == nullptr) {
            return DNS_ERR_SRV_LINE;
        }
    } else if (KSOP_Inet_Ntop(AF_INET, &r.stAddr.uHost.ulIPv4, addr, sizeof addr) == nullptr) {
        return DNS_ERR_COPY;
    }
    // The length test comes first: a target that fills its array has no terminator, and
    // DnsIsFileWord takes no length to stop at.
    size_t targetLen = strnlen(r.szTarget, sizeof r.szTarget);
    if (targetLen == sizeof r.szTarget || targetLen + strlen(addr) > kMaxTargetAndAddress ||
        !DnsIsFileWord(r.szTarget)) {
        return DNS_ERR_SRV_LINE;
    }
    char buf[kMaxLine + 2];
    // Gives eight words, which ParseRecordLine finds again by position: target at 1, address at 6,
    // TTL at 7.
    int n = snprintf(buf, sizeof buf, "tn: %s %u %u %u %u %s %u \n", r.szTarget, r.usPriority, r.usWeight, r.usPort,
                     r.stAddr.ulType, addr, ttl);
    // snprintf returns the length the full text would have had, so a line that did not fit is
    // refused here and not stored cut off.
    if (n < 0 || static_cast<size_t>(n) > kMaxLine + 1) {
        return DNS_ERR_SRV_LINE;
    }
    *line = buf;
    return 0;
}

// Builds the whole entry in memory before the caller touches the file, so one record that can't be
// written leaves the stored entries as they were.
uint32_t EntryText(const char *name, const DnsSrvRecord *records, uint32_t count, const uint32_t *ttls,
                   uint32_t now, std::string *text)
{
    std::string header = std::string(name) + " " + std::to_string(now) + " " + std::to_string(count) + "\n";
    if (header.size() > kMaxLine + 1) {
        return DNS_ERR_SRV_LINE;
    }
    *text = header;
    for (uint32_t i = 0; i < count; ++i) {
        std::string line;
        uint32_t r = RecordLine(records[i], ttls[i], &line);
        if (r != 0) {
            return r;
        }
        *text += line;
    }
    return 0;
}

// Checks the word count, target length and numbers before it writes to *r; only a bad address can
// fail after that. The TTL must be a number but is not handed back.
bool ParseRecordLine(const std::vector<std::string> &w, DnsSrvRecord *r)
{
    uint32_t prio = 0, weight = 0, port = 0, type = 0, ttl = 0;
    if (w.size() < 8 || w[1].size() >= sizeof r->szTarget || !DnsParseU32(w[2], &prio) || !DnsParseU32(w[3], &weight) ||
        !DnsParseU32(w[4], &port) || !DnsParseU32(w[5], &type) || !DnsParseU32(w[7], &ttl) || prio > 0xFFFF ||
        weight > 0xFFFF || port > 0xFFFF) {
        return false;
    }
    memset(r, 0, sizeof *r);
    memcpy(r->szTarget, w[1].c_str(), w[1].size() + 1);
    r->usPriority = static_cast<uint16_t>(prio);
    r->usWeight = static_cast<uint16_t>(weight);
    r->usPort = static_cast<uint16_t>(port);
    r->stAddr.ulType = type;
    return KSOP_Inet_Pton(type == 1 ? AF_INET6 : AF_INET, w[6].c_str(), &r->stAddr.uHost) == 1;
}

// One entry of the file: its header line index and the lines it spans.
struct Entry {
    size_t first;
    // One past the last line, so the entry has end - first - 1 record lines.
    size_t end;
    std::vector<std::string> header;
};

// Must skip the same two limit lines that GetInfo does, or the entry counts would disagree. With
// limits at 0 and 1, a header at 2, records at 3 and 4 and a header at 5, the result is the spans
// 2 to 5 and 5 to 6.
std::vector<Entry> Entries(const std::vector<std::string> &lines)
{
    std::vector<Entry> entries;
    size_t nonRecord = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> w = DnsSplitWords(lines[i]);
        if (IsRecordLine(w)) {
            if (!entries.empty()) {
                entries.back().end = i + 1;
            }
            continue;
        }
        if (++nonRecord > 2) {
            entries.push_back({i, i + 1, w});
        }
    }
    return entries;
}

// Ends the last line with a newline too, so an entry appended to the result starts on a line of
// its own.
std::string Join(const std::vector<std::string> &lines, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i) {
        text += lines[i];
        text += '\n';
    }
    return text;
}

} // namespace

extern "C" {

uint32_t DNS_SetSrvToFileCache(const char *name, const DnsSrvRecord *records, uint32_t count, const uint32_t *ttls)
{
    if (records == nullptr || ttls == nullptr || !DnsIsFileWord(name)) {
        return DNS_ERR_SRV_LINE;
    }
    uint32_t now = DnsNowSeconds();
    std::string entry;
    uint32_t ret = EntryText(name, records, count, ttls, now, &entry);
    if (ret != 0) {
        return ret;
    }
    std::string path = DnsFilePath(kDnsSrvCacheFileName);
    std::string content;
    if (!DnsReadFile(path, &content)) {
        // A file that exists but can't be read is left alone; only a missing one is created with
        // default limits.
        if (access(path.c_str(), F_OK) == 0) {
            return DNS_ERR_FILE_OPEN;
        }
        return DnsReplaceFile(path, "maxnumber 32\nmaxtime 86400\n" + entry, nullptr);
    }
    std::vector<std::string> lines = DnsSplitLines(content);
    SrvFileInfo info;
    if ((ret = GetInfo(lines, &info)) != 0) {
        return ret;
    }
    // Below the limit the entry is appended, so the file stays in the order of storing. Only a
    // count exactly at the limit goes on to the replacement below.
    if (info.entries < info.maxNumber) {
        return DnsReplaceFile(path, Join(lines, 0, lines.size()) + entry, nullptr);
    }
    if (info.entries > info.maxNumber) {
        return DNS_ERR_FILE_FULL;
    }
    // Full: the entry stored longest ago makes room; when all are from this second, the first
    // (the oldest by order) goes, so the new answer is still kept.
    std::vector<Entry> entries = Entries(lines);
    const Entry *oldest = nullptr;
    uint32_t oldestTime = 0;
    for (const Entry &e : entries) {
        uint32_t t = 0;
        if (e.header.size() < 3 || !DnsParseU32(e.header[1], &t)) {
            return DNS_ERR_FILE_LINE;
        }
        // The strict comparison keeps the first of equal times: with 50, 40, 40 stored and now at
        // 60, the second entry goes.
        if (t < now && (oldest == nullptr || t < oldestTime)) {
            oldest = &e;
            oldestTime = t;
        }
    }
    if (oldest == nullptr && !entries.empty()) {
        oldest = &entries.front();
    }
    // Reached when the limit is 0 and there are no entries, so nothing can make room.
    if (oldest == nullptr) {
        return DNS_ERR_FILE_FULL;
    }
    std::string kept = Join(lines, 0, oldest->first) + Join(lines, oldest->end, lines.size());
    return DnsReplaceFile(path, kept + entry, nullptr);
}

// Looks up the name and prunes in the same pass: surviving entries are collected in out, which
// replaces the file at the end. *count is the capacity on entry and the number of records filled
// on success.
uint32_t DNS_GetSrvFromFileCache(const char *name, DnsSrvRecord *records, uint32_t *count)
{
    DNS_LOG(5, "Entern DNS_GetSrvFromFileCache ");
    if (records == nullptr || count == nullptr || name == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache param is null");
        return DNS_ERR_PARAM;
    }
    std::string path = DnsFilePath(kDnsSrvCacheFileName);
    std::string content;
    if (!DnsReadFile(path, &content)) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache open file failed");
        return DNS_ERR_FILE_OPEN;
    }
    std::vector<std::string> lines = DnsSplitLines(content);
    SrvFileInfo info;
    uint32_t ret = GetInfo(lines, &info);
    if (ret != 0) {
        DNS_LOG(3, "DNS_GetSrvFromFileCache DNS_SrvCacheGetInfo lRet: %x", ret);
        return ret;
    }
    std::vector<Entry> entries = Entries(lines);
    // The surplus is taken from the front, where the entries stored first are: 35 entries under a
    // limit of 32 lose the first three.
    size_t drop = info.entries > info.maxNumber ? info.entries - info.maxNumber : 0;
    // Ages are unsigned differences, so an entry stamped later than now wraps to a huge age and is
    // dropped if an age limit is set. A maxTime of 0 means no age limit.
    uint32_t now = DnsNowSeconds();
    std::string out = Join(lines, 0, entries.empty() ? lines.size() : entries.front().first);
    bool found = false;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry &e = entries[k];
        uint32_t stored = 0, n = 0;
        if (e.header.size() < 3 || !DnsParseU32(e.header[1], &stored) || !DnsParseU32(e.header[2], &n)) {
            DNS_LOG(3, "DNS_GetSrvFromFileCache DNS_SrvCacheTravelOneRecord lRet: %x", DNS_ERR_FILE_LINE);
            return DNS_ERR_FILE_LINE;
        }
        // Entries beyond the limit and entries older than the age limit are answers no more.
        if (k < drop || (info.maxTime != 0 && now - stored >= info.maxTime)) {
            continue;
        }
        out += Join(lines, e.first, e.end);
        if (e.header[0] != name) {
            continue;
        }
        uint32_t take = n < *count ? n : *count;
        // The span includes the header line, hence the - 1. An entry with fewer record lines than
        // needed is an error, and the file is not rewritten.
        if (e.end - e.first - 1 < take) {
            return DNS_ERR_FILE_LINE;
        }
        for (uint32_t i = 0; i < take; ++i) {
            if (!ParseRecordLine(DnsSplitWords(lines[e.first + 1 + i]), &records[i])) {
                return DNS_ERR_FILE_LINE;
            }
        }
        *count = take;
        found = true;
    }
    // The file is written only if pruning changed the text, so an ordinary lookup just reads.
    if (out != content) {
        ret = DnsReplaceFile(path, out, nullptr);
        if (ret == DNS_ERR_FILE_COPY) {
            DNS_LOG(3, "DNS_GetSrvFromFileCache DNS_CopyOneFileToAnother failed");
        }
        if (ret != 0) {
            return ret;
        }
    }
    return found ? 0 : DNS_ERR_NOT_ASKED;
}

} // extern "C"
