/* Text, number and file utilities of the configuration service. */
#include "vyra_config_common.h"

#include "config_log.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vyra_config_common {

// Only the blank is trimmed; tabs and line ends stay. "  ab " has first 2 and last 3, which gives
// two characters from position 2. A text of blanks alone becomes empty.
std::string TrimSpaces(std::string text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string ToUpperCopy(const std::string &text)
{
    std::string out(text);
    for (char &c : out) {
        // toupper is undefined for negative values other than EOF, so bytes above 127 must pass
        // through unsigned char where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

const char *BoolToText(int flag)
{
    return flag != 0 ? "TRUE" : "FALSE";
}

namespace {
bool EqualNoCase(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
} // namespace

bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    if (text.size() < prefix.size()) {
        return false; // compared whole, and a shorter text never equals the prefix
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!EqualNoCase(text[i], prefix[i])) {
            return false;
        }
    }
    return true;
}

bool EndsWithNoCase(const std::string &text, const std::string &suffix)
{
    if (text.size() < suffix.size()) {
        return false;
    }
    // Lines the suffix up with the end of the text: for "[0,10)" and ")" the offset is 5. An empty
    // suffix matches every text.
    size_t off = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (!EqualNoCase(text[off + i], suffix[i])) {
            return false;
        }
    }
    return true;
}

// Each character of delimiters separates on its own, and runs of them collapse, so no empty part
// is produced: "a,,b," gives "a" and "b". The text must not be an element of out, which is cleared
// first.
void SplitString(const std::string &text, const std::string &delimiters, std::vector<std::string> &out)
{
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::string::npos) {
            break;
        }
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
}

// Checks the range by text alone and leaves the check for digits to String2Int. A shorter text is
// taken as in range, and at equal length text order is number order: "2147483648" is as long as
// the maximum but greater in its last digit, so it is refused. Zero padding beyond ten characters
// is refused as well.
bool IsInt32Text(const std::string &text)
{
    constexpr size_t kBufLen = 1024;
    if (text.size() >= kBufLen) {
        return false;
    }
    if (!text.empty() && text[0] == '-') {
        static const std::string kMin = "-2147483648";
        if (text.size() > kMin.size()) {
            return false;
        }
        // After the minus sign a greater text means a greater magnitude, so "-2147483649" compares
        // above the minimum's text and is refused.
        return text.size() < kMin.size() || text.compare(kMin) <= 0;
    }
    static const std::string kMax = "2147483647";
    if (text.size() > kMax.size()) {
        return false;
    }
    return text.size() < kMax.size() || text.compare(kMax) <= 0;
}

bool String2Int(const std::string &text, int32_t &out)
{
    if (text.empty()) {
        return false;
    }
    if (text.find('.') != std::string::npos) {
        CFG_LOG_ERR("String2Int %s failed due to float\n", text.c_str());
        return false;
    }
    // Refuses the leading blanks and the "+" that strtol would accept. A minus sign passes at any
    // position here; the end-pointer test below deals with a misplaced one.
    for (char c : text) {
        if (!(c >= '0' && c <= '9') && c != '-') {
            return false;
        }
    }
    if (!IsInt32Text(text)) {
        return false;
    }
    char *end = nullptr;
    // strtol sets errno on an error but does not reset it on success, so an old value would look
    // like a failure.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The text checks above keep the value inside 32 bits; stay safe on a wider long anyway.
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    out = static_cast<int32_t>(value);
    // Catches texts such as "5-3", where strtol stops at the second sign. By then out already
    // holds 5, so callers may use out only when the result is true.
    if (end == text.c_str() || *end != '\0' || errno != 0) {
        CFG_LOG_ERR("strtol failed");
        return false;
    }
    return true;
}

// All or nothing: one bad text empties out. An empty list succeeds with no numbers, which is why
// SetRange checks the number of bounds as well.
bool StringsToInts(const std::vector<std::string> &texts, std::vector<int32_t> &out)
{
    out.clear();
    for (const auto &t : texts) {
        int32_t v = 0;
        if (!String2Int(t, v)) {
            out.clear();
            return false;
        }
        out.push_back(v);
    }
    return true;
}

bool FileExists(const std::string &path)
{
    OsStat st;
    return OsGetStat(path.c_str(), &st) == 0;
}

// Success means that the file is gone afterwards, whatever OsRemove returned. A file that was
// missing from the start therefore counts as removed.
bool RemoveFile(const std::string &path)
{
    if (!FileExists(path)) {
        return true;
    }
    (void)OsRemove(path.c_str());
    return !FileExists(path);
}

namespace {
struct FileCloser {
    void operator()(FILE *fp) const
    {
        if (fp != nullptr) {
            (void)OsFclose(fp);
        }
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Gives ReplaceFile the directory to sync: "data/x.db" yields "data", "x.db" yields "." and "/x"
// yields "/".
std::string ParentOf(const std::string &path)
{
    size_t pos = path.find_last_of('/');
    if (pos == std::string::npos) {
        return ".";
    }
    if (pos == 0) {
        return "/";
    }
    return path.substr(0, pos);
}

/* Streams the writer's output into a temporary file beside path, then fsync and rename. */
template <typename Writer>
bool ReplaceFile(const std::string &path, Writer writer)
{
    // The temporary file lies in the target's directory because rename replaces a file atomically
    // only within one file system; readers then see either the old or the new content in full.
    std::string tmpl = path + ".tmpXXXXXX";
    // mkstemp writes the chosen name back over the X characters, so it needs a writable copy
    // ending in NUL. The target also ends up with the temporary file's mode, whatever mode it had
    // before.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data()); // mode 0600
    if (fd < 0) {
        CFG_LOG_ERR("create temp file failed errno:%d", errno);
        return false;
    }
    bool ok = writer(fd);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (ok && OsFsync(fd) != 0) {
        CFG_LOG_ERR("fsync error:%d", -1);
        ok = false;
    }
    // Closed on the failure path too, so the descriptor does not leak. An error here counts as a
    // failed write and prevents the rename.
    if (OsClose(fd) != 0) {
        ok = false;
    }
    if (ok && OsRename(name.data(), path.c_str()) != 0) {
        CFG_LOG_ERR("rename temp file failed errno:%d", errno);
        ok = false;
    }
    if (!ok) {
        (void)OsRemove(name.data());
        return false;
    }
    // The rename is an entry in the directory, so the directory is synced as well for it to
    // survive a power loss. A failure of this last step is logged but does not change the result.
    FsyncFile(ParentOf(path));
    return true;
}

bool WriteAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        // A write may take only part of the data, so the loop advances by what was accepted. An
        // interrupted call is repeated; a result of 0 ends in failure, which keeps the loop from
        // spinning.
        ssize_t n = OsWrite(fd, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool WriteFileAtomically(const std::string &path, const void *data, size_t len)
{
    return ReplaceFile(path, [&](int fd) { return WriteAll(fd, static_cast<const char *>(data), len); });
}

bool CopyFile(const char *source, const char *destination)
{
    if (source == nullptr || destination == nullptr) {
        CFG_LOG_ERR("CopyFile failed, param is null");
        return false;
    }
    // Opened before ReplaceFile runs, so a missing source leaves the destination untouched and
    // creates no temporary file.
    FilePtr in(OsFopen(source, "rb"));
    if (!in) {
        return false;
    }
    return ReplaceFile(destination, [&](int fd) {
        std::vector<char> buf(2048);
        for (;;) {
            size_t n = OsFread(buf.data(), 1, buf.size(), in.get());
            if (n > 0 && !WriteAll(fd, buf.data(), n)) {
                CFG_LOG_ERR("CopyFile write %s failed errno:%d", destination, errno);
                return false;
            }
            // A short read means end of file or an error, and OsFerror tells them apart. A source
            // of 4096 bytes takes two full reads and a third of 0 bytes, which ends the copy; an
            // empty source gives an empty file.
            if (n < buf.size()) {
                if (OsFerror(in.get()) != 0) {
                    CFG_LOG_ERR("CopyFile read %s failed", source);
                    return false;
                }
                return true;
            }
        }
    });
}

// Creates what lies before the last slash, outermost directory first: for "a/b/c.db" it recurses
// with "a/b", creates "a", then "a/b". The recursion ends at a name without a slash, at the root
// or at an existing directory. Its own result is ignored because a missing outer level makes the
// mkdir here fail too.
bool MakeParentDirs(const std::string &path)
{
    size_t pos = path.find_last_of('/');
    if (pos == std::string::npos) {
        return true;
    }
    std::string parent = path.substr(0, pos);
    if (parent.empty() || OsAccess(parent.c_str(), 0) == 0) {
        return true;
    }
    CFG_LOG_ERR("access not");
    (void)MakeParentDirs(parent);
    int ret = OsMkDir(parent.c_str(), kDirMode);
    // EEXIST is accepted because someone else may create the directory between the access test and
    // this call.
    if (ret != 0 && errno != EEXIST) {
        CFG_LOG_ERR("mkdir failed mode:%d ret:%d errno:%d", static_cast<int>(kDirMode), ret, errno);
        return false;
    }
    return true;
}

bool WriteTextFile(const std::string &path, const std::string &text)
{
    // Has to come first, as the temporary file is created in the target's directory.
    if (!MakeParentDirs(path)) {
        return false;
    }
    if (!WriteFileAtomically(path, text.data(), text.size())) {
        CFG_LOG_ERR("write file %s failed", path.c_str());
        return false;
    }
    return true;
}

namespace {
/* Reads the file line by line; each line without its line end (LF, and a CR before it). */
template <typename LineFunc>
bool ForEachLine(const std::string &path, LineFunc func)
{
    FilePtr fp(OsFopen(path.c_str(), "r"));
    if (!fp) {
        return false;
    }
    std::string line;
    char buf[1024];
    bool pending = false;
    while (OsFgets(buf, sizeof(buf), fp.get()) != nullptr) {
        // A line longer than the buffer arrives in pieces of up to 1023 bytes; they are collected
        // until one ends in a line feed.
        line += buf;
        pending = true;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            func(line);
            line.clear();
            pending = false;
        }
    }
    // Hands over a last line that has no line feed, which would otherwise be lost.
    if (pending) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        func(line);
    }
    return true;
}
} // namespace

// The lines are joined without a separator: "ab" and "cd" on two lines become "abcd". A missing
// file and an empty one both give an empty text.
std::string ReadTextFile(const std::string &path)
{
    if (!FileExists(path)) {
        CFG_LOG_ERR("file is not exist");
        return std::string();
    }
    std::string out;
    (void)ForEachLine(path, [&](const std::string &line) { out += line; });
    return out;
}

// Adds to out without clearing it, so a key the caller has already put there keeps its value.
bool ReadKeyValueFile(const std::string &path, std::map<std::string, std::string> &out)
{
    if (!FileExists(path)) {
        return false;
    }
    (void)ForEachLine(path, [&](const std::string &line) {
        if (line.empty()) {
            return;
        }
        // Only the first comma separates, so the value may contain commas: "k,a,b," gives the key
        // "k" and the value "a,b". A line without a comma is a key with an empty value.
        size_t comma = line.find(',');
        std::string key = comma == std::string::npos ? line : line.substr(0, comma);
        std::string value = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        // Drops just the one comma that WriteKeyValueFile appends; a value "a," is written as
        // "k,a,," and comes back unchanged.
        if (!value.empty() && value.back() == ',') {
            value.pop_back();
        }
        out.emplace(key, value); // the first line with a key wins
    });
    return true;
}

bool WriteKeyValueFile(const std::string &path, const std::map<std::string, std::string> &entries)
{
    std::string text;
    bool complete = true;
    for (const auto &kv : entries) {
        // A comma is refused only in the key, because the reader splits at the first one. Line
        // breaks would split the entry, so they are refused in both parts.
        if (kv.first.find_first_of(",\r\n") != std::string::npos ||
            kv.second.find_first_of("\r\n") != std::string::npos) {
            CFG_LOG_ERR("key/value entry refused, line break in [%s]", kv.first.c_str());
            complete = false;
            continue;
        }
        text += kv.first;
        text += ',';
        text += kv.second;
        text += ",\n";
    }
    // The write stands first in the condition so that it runs even after a refused entry. False
    // can therefore also mean that the file was replaced without the refused entries.
    return WriteTextFile(path, text) && complete;
}

void FsyncFile(const std::string &path)
{
    // Read-only access is enough for a sync and also works on a directory, which ReplaceFile
    // depends on.
    int fd = OsOpen(path.c_str(), O_RDONLY, 0400);
    if (fd < 0) {
        CFG_LOG_ERR("open fd error:%d", -1);
        return;
    }
    if (OsFsync(fd) != 0) {
        CFG_LOG_ERR("fsync error:%d", -1);
    }
    (void)OsClose(fd);
}

// The caller owns the returned buffer and releases it with OSMemTypeFreeMon, as
// ConfigReadCapability does. Null stands for every failure.
char *ReadWholeFile(const char *path)
{
    if (path == nullptr) {
        CFG_LOG_ERR("input param error");
        return nullptr;
    }
    FilePtr fp(OsFopen(path, "rb"));
    if (!fp) {
        CFG_LOG_ERR("open file failed");
        return nullptr;
    }
    (void)OsFseek(fp.get(), 0, SEEK_END);
    long size = OsFtell(fp.get());
    if (size < 0) {
        CFG_LOG_ERR("get fileSize failed");
        return nullptr;
    }
    OsRewind(fp.get());
    // One byte more than the file, since the result is used as NUL-terminated text.
    char *buf = static_cast<char *>(
        OsMemMallocSetCharMon(static_cast<size_t>(size) + 1, 0, 0, 0, __LINE__, __FILE__));
    if (buf == nullptr) {
        CFG_LOG_ERR("malloc failed");
        return nullptr;
    }
    // A file that shrinks after it was measured gives a short read; the call then fails as a whole
    // rather than return part of the text.
    if (OsFread(buf, 1, static_cast<size_t>(size), fp.get()) != static_cast<size_t>(size)) {
        CFG_LOG_ERR("read file failed");
        (void)OSMemTypeFreeMon(buf, 0, 0, __LINE__, __FILE__);
        return nullptr;
    }
    return buf;
}

} // namespace vyra_config_common
