// The library's own files: where they live, whole-file replacement, line and word splitting,
// and the address file caches (one text file per family: two limit lines, then one line per
// stored address, oldest first).
#include "dns_internal.h"
#include "vyra_common.h"
#include "vyra_os_file.h"
#include "vyra_socket.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

// Keeps the DNS library's text files and, on top of them, a cache of A and AAAA answers. Lookups
// and stores both load a whole cache file into memory, split it into lines and words, edit the
// list of lines, and write it back through DnsReplaceFile, which swaps in a finished temporary
// file. Paths come from DnsFilePath, whose folder is the one setting held in memory here, guarded
// by a mutex. A lookup drops the asked name's expired lines and any lines above the file's limit,
// while a store appends one line and evicts one when the file is full.
bool DnsIsFileWord(const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
        // negative and be refused as control characters.
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) {
            return false;
        }
    }
    return true;
}

namespace {

// Guards g_rootSeam. FileRoot returns a copy made under the lock, so a later change of folder
// cannot disturb a path being built.
std::mutex g_rootMutex;
std::string g_rootSeam;

std::string DefaultRoot()
{
    char state[PATH_MAX];
    if (OsGetStateDir(state, sizeof state) == 0) {
        return std::string(state) + "/dns";
    }
    return "vyra_dns"; // no state folder: beside the working directory
}

std::string FileRoot()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_rootSeam.empty() ? DefaultRoot() : g_rootSeam;
}

} // namespace

bool DnsParseU32(const std::string &word, uint32_t *value)
{
    // Ten digits is the length of 4294967295, the largest value accepted. The cap also keeps
    // strtoull from overflowing, so 4294967296 reaches the range check below and is refused there.
    // Leading zeros count towards the ten, and *value stays untouched on failure.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long v = strtoull(word.c_str(), nullptr, 10);
    if (v > UINT32_MAX) {
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

namespace {

// The address as a cache file writes it: the four wire-order bytes read as a little-endian
// number (A), or the IPv6 text (AAAA).
bool AddressText(const DnsIpAddr &record, std::string *text)
{
    if (record.ulType == 0) {
        const auto *b = reinterpret_cast<const uint8_t *>(&record.uHost.ulIPv4);
        uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        *text = std::to_string(v);
        return true;
    }
    char buf[64];
    if (KSOP_Inet_Ntop(AF_INET6, record.uHost.aucIPv6, buf, sizeof buf) == nullptr) {
        return false;
    }
    *text = buf;
    return true;
}

// Inverse of AddressText: 16908480 yields the bytes 192, 0, 2, 1 again. The record is cleared
// first, so it is already overwritten when the text turns out to be malformed.
uint32_t AddressFromText(uint32_t type, const std::string &text, DnsIpAddr *record)
{
    memset(record, 0, sizeof *record);
    record->ulType = type;
    if (type == 0) {
        uint32_t v = 0;
        if (!DnsParseU32(text, &v)) {
            return DNS_ERR_FILE_LINE;
        }
        auto *b = reinterpret_cast<uint8_t *>(&record->uHost.ulIPv4);
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        b[2] = static_cast<uint8_t>(v >> 16);
        b[3] = static_cast<uint8_t>(v >> 24);
        return 0;
    }
    return KSOP_Inet_Pton(AF_INET6, text.c_str(), record->uHost.aucIPv6) == 1 ? 0 : DNS_ERR_PTON;
}

// Null for any type other than 0 or 1. Both cache functions report that as a file that cannot be
// opened, so the address conversions only meet these two types.
const char *CacheFileOf(uint32_t type)
{
    return type == 0 ? kDnsACacheFileName : type == 1 ? kDnsAaaaCacheFileName : nullptr;
}

// A cache file's limit lines: "maxnumber N" and "maxtime T" among its first two lines.
uint32_t ReadLimits(const std::vector<std::string> &lines, uint32_t *maxNumber, uint32_t *maxTime)
{
    *maxNumber = 0;
    *maxTime = 0;
    // The two limits may come in either order, and a limit that is not named stays 0. A blank line
    // or a limit without a valid number fails the whole file.
    for (size_t i = 0; i < 2 && i < lines.size(); ++i) {
        std::vector<std::string> w = DnsSplitWords(lines[i]);
        if (w.empty()) {
            return DNS_ERR_FILE_LINE;
        }
        if (w[0] == "maxnumber" || w[0] == "maxtime") {
            uint32_t v = 0;
            if (w.size() < 2 || !DnsParseU32(w[1], &v)) {
                return DNS_ERR_FILE_LINE;
            }
            (w[0] == "maxnumber" ? *maxNumber : *maxTime) = v;
        }
    }
    return 0;
}

// One stored answer, written as "name address inserted ttl", for example "example.com 16908480
// 1000 300". inserted is the wall-clock second of the store and ttl a number of seconds.
struct AddressLine {
    std::string name;
    std::string address;
    uint32_t inserted = 0;
    uint32_t ttl = 0;
};

bool ParseAddressLine(const std::string &line, AddressLine *out)
{
    std::vector<std::string> w = DnsSplitWords(line);
    // The comma expression fills in name and address only after both numbers have parsed, and its
    // final true makes the whole condition succeed. Words after the fourth are ignored.
    return w.size() >= 4 && DnsParseU32(w[2], &out->inserted) && DnsParseU32(w[3], &out->ttl) &&
           (out->name = w[0], out->address = w[1], true);
}

// Ends every line with a line feed, so a file whose last line lacked one gains it when rewritten.
std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

} // namespace

void DnsSetFileRootSeam(const char *dir)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_rootSeam = dir != nullptr ? dir : "";
}

std::string DnsFilePath(const char *fileName) { return FileRoot() + "/" + fileName; }

bool DnsReadFile(const std::string &path, std::string *content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    // For an empty file this sets the fail state of ss, not of in, so the file still reads as a
    // success with empty content.
    ss << in.rdbuf();
    *content = ss.str();
    return !in.bad();
}

uint32_t DnsReplaceFile(const std::string &path, const std::string &content, const char *writeFailText)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    // The library's own folder comes into being with its first file; other folders must exist.
    if (slash != std::string::npos && dir == FileRoot()) {
        (void)OsMkDirs(dir.c_str(), 0700);
    }
    // The temporary file sits in the target's own folder so that the rename stays within one file
    // system, which is what makes it atomic.
    std::string tmpl = path + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a modifiable, null-terminated
    // buffer. The same buffer later names the file to rename or remove.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        DNS_LOG(2, "open or create temp file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    size_t done = 0;
    while (done < content.size()) {
        // write may take only part of the data, so done tracks how far it got. An interrupted call
        // is simply repeated, and any other failure removes the temporary file and leaves the
        // target as it was.
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            unlink(name.data());
            if (writeFailText != nullptr) {
                DNS_LOG(2, "%s", writeFailText);
            }
            return DNS_ERR_FILE_WRITE;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner only. Taking over the mode of the file being
    // replaced keeps other readers from losing access with each rewrite.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        (void)fchmod(fd, st.st_mode & 07777);
    } else {
        (void)fchmod(fd, 0644);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        unlink(name.data());
        if (writeFailText != nullptr) {
            DNS_LOG(2, "%s", writeFailText);
        }
        return DNS_ERR_FILE_WRITE;
    }
    // Must stay the last step: until here the old file is intact under its name, and the new
    // content has already been synced to disk.
    if (rename(name.data(), path.c_str()) != 0) {
        unlink(name.data());
        return DNS_ERR_FILE_COPY;
    }
    return 0;
}

// "a\nb" gives a and b with the flag false, "a\nb\n" gives the same lines with the flag true.
// Empty text gives no lines and true.
std::vector<std::string> DnsSplitLines(const std::string &text, bool *lastHasNewline)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            if (lastHasNewline != nullptr) {
                *lastHasNewline = false;
            }
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (lastHasNewline != nullptr) {
        *lastHasNewline = true;
    }
    return lines;
}

std::vector<std::string> DnsSplitWords(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            std::string w = line.substr(start, i - start);
            // Lets files with CR LF line ends parse: without this "86400\r" would fail the
            // digits-only check of DnsParseU32.
            if (!w.empty() && w.back() == '\r') {
                w.pop_back();
            }
            if (!w.empty()) {
                words.push_back(w);
            }
        }
    }
    return words;
}

extern "C" {

// The source is read completely before the destination is touched, so an unreadable source changes
// nothing. An existing destination keeps its own permissions, not those of the source.
uint32_t DNS_CopyOneFileToAnother(const char *source, const char *destination)
{
    if (source == nullptr || destination == nullptr) {
        return DNS_ERR_PARAM;
    }
    std::string content;
    if (!DnsReadFile(source, &content)) {
        DNS_LOG(2, "open file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    return DnsReplaceFile(destination, content);
}

// The caller sets records[0].ulType to choose the family. *count is output only, so records needs
// room for DNS_MAX_ADDRESSES entries, and it is written only when the function reaches its end.
uint32_t DNS_GetIpFromFileCache(const char *name, DnsIpAddr *records, uint32_t *count)
{
    DNS_LOG(5, "Entern DNS_GetIpFromFileCache");
    if (name == nullptr || records == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetIpFromFileCache param is null");
        return DNS_ERR_PARAM;
    }
    // Read before the loop because the first address found overwrites records[0].
    uint32_t type = records[0].ulType;
    const char *file = CacheFileOf(type);
    std::string content;
    if (file == nullptr || !DnsReadFile(DnsFilePath(file), &content)) {
        DNS_LOG(3, "DNS_GetIpFromFileCache DNS_OpenCacheFile failed");
        return DNS_ERR_FILE_OPEN;
    }
    std::vector<std::string> lines = DnsSplitLines(content);
    uint32_t maxNumber = 0, maxTime = 0;
    if (lines.size() < 2 || ReadLimits(lines, &maxNumber, &maxTime) != 0 || lines.size() == 2) {
        return DNS_ERR_FILE_LINE;
    }
    // Lines over the limit are passed over from the front, where the oldest are. With maxnumber 32
    // and 36 lines, skip is 36 - 2 - 32 = 2, so reading starts at index 4 and two lines drop out
    // of the file.
    size_t skip = 0;
    if (maxNumber < 4294967293u && lines.size() > static_cast<size_t>(maxNumber) + 2) {
        skip = lines.size() - 2 - maxNumber;
    }
    std::vector<std::string> out{lines[0], lines[1]};
    uint32_t now = DnsNowSeconds();
    uint32_t result = DNS_ERR_NOT_ASKED;
    uint32_t found = 0;
    bool validSeen = false;
    for (size_t i = 2 + skip; i < lines.size(); ++i) {
        AddressLine line;
        // One malformed line fails the lookup even if it belongs to another name, and the file is
        // then left as it was.
        if (!ParseAddressLine(lines[i], &line)) {
            return DNS_ERR_FILE_LINE;
        }
        if (strcasecmp(line.name.c_str(), name) != 0) {
            out.push_back(lines[i]);
            continue;
        }
        uint32_t limit = line.ttl == DNS_TTL_MAX_TIME ? maxTime : line.ttl;
        // With inserted 1000 and a limit of 300, the line is valid at 1299 and expired at 1300.
        // The subtraction is unsigned, so a line stamped later than now gets a huge age instead of
        // a negative one.
        if (!(now - line.inserted < limit)) {
            // An expired line sets the result only while no valid one has been seen, so a mix of
            // both in either order ends in 0.
            if (!validSeen) {
                result = DNS_ERR_FILE_EXPIRED;
            }
            continue;
        }
        out.push_back(lines[i]);
        validSeen = true;
        result = 0;
        // Valid addresses beyond the capacity stay in the file but are not returned.
        if (found < DNS_MAX_ADDRESSES) {
            uint32_t conv = AddressFromText(type, line.address, &records[found]);
            if (conv != 0) {
                return conv;
            }
            ++found;
        }
    }
    // Lines are only ever left out of out, never altered, so equal counts mean nothing changed and
    // the write can be spared.
    if (out.size() != lines.size()) {
        uint32_t w = DnsReplaceFile(DnsFilePath(file), JoinLines(out));
        if (w != 0) {
            return w;
        }
    }
    DNS_LOG(5, "get ip from cache success!!!\r\n");
    *count = found;
    return result;
}

// Does not look for an earlier line of the same name or address, so storing an answer twice gives
// two lines.
uint32_t DNS_SetIpToFileCache(const char *name, DnsIpAddr record, uint32_t ttl)
{
    const char *file = CacheFileOf(record.ulType);
    if (file == nullptr || name == nullptr) {
        DNS_LOG(2, "open file failed!\r\n");
        return DNS_ERR_FILE_OPEN;
    }
    std::string addr;
    if (!AddressText(record, &addr)) {
        return DNS_ERR_NTOP;
    }
    uint32_t now = DnsNowSeconds();
    std::string newLine = std::string(name) + " " + addr + " " + std::to_string(now) + " " + std::to_string(ttl);
    // Checked before any file is opened. A blank or control character in the name would shift the
    // words of the line or split it, and later reads would fail on it.
    if (newLine.size() > 127 || !DnsIsFileWord(name)) {
        DNS_LOG(3, "secure func return fail! lLen = %d", static_cast<int>(newLine.size()));
        return DNS_ERR_COPY;
    }
    std::string path = DnsFilePath(file);
    std::string content;
    if (!DnsReadFile(path, &content)) {
        // Only a file that does not exist may be started afresh. One that exists but cannot be
        // read is left alone rather than overwritten.
        if (access(path.c_str(), F_OK) == 0) {
            DNS_LOG(2, "open file failed!\r\n");
            return DNS_ERR_FILE_OPEN;
        }
        return DnsReplaceFile(path, "maxnumber 32\nmaxtime 86400\n" + newLine + "\n");
    }
    std::vector<std::string> lines = DnsSplitLines(content);
    // 64 bits wide so that adding the two limit lines cannot wrap at a maxnumber of 4294967295.
    // Only the first line is consulted here, so maxnumber has to stand there.
    uint64_t maxNumber = 0;
    if (!lines.empty()) {
        std::vector<std::string> w = DnsSplitWords(lines[0]);
        if (!w.empty() && w[0] == "maxnumber") {
            uint32_t v = 0;
            if (w.size() < 2 || !DnsParseU32(w[1], &v)) {
                return DNS_ERR_FILE_LINE;
            }
            maxNumber = v;
        }
    }
    // With maxnumber 32, a file of 33 lines holds 31 addresses and takes one more. At 34 lines it
    // is full and a line has to go first.
    if (lines.size() < maxNumber + 2) {
        lines.push_back(newLine);
        return DnsReplaceFile(path, JoinLines(lines));
    }
    if (lines.size() > maxNumber + 2) {
        return DNS_ERR_FILE_LINE;
    }
    // Full: the line stored longest ago makes room. When every line is from this second, the
    // first address line (the oldest by order) goes, so the new answer is still kept.
    size_t oldest = 0;
    uint32_t oldestTime = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        std::vector<std::string> w = DnsSplitWords(lines[i]);
        uint32_t t = 0;
        if (w.size() < 3 || !DnsParseU32(w[2], &t)) {
            return DNS_ERR_FILE_LINE;
        }
        // Index 0 is a limit line, so 0 can stand for "none found yet". With now 500 and stamps
        // 500, 420 and 420 at indexes 2 to 4, index 3 is chosen, since a tie keeps the earlier
        // line.
        if (t < now && (oldest == 0 || t < oldestTime)) {
            oldest = i;
            oldestTime = t;
        }
    }
    if (oldest == 0) {
        // Reached with a maxnumber of 0: there is no address line to evict, and erasing index 2
        // would run past the end.
        if (lines.size() <= 2) {
            return DNS_ERR_FILE_FULL;
        }
        oldest = 2;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(oldest));
    lines.push_back(newLine);
    return DnsReplaceFile(path, JoinLines(lines));
}

} // extern "C"
