/*
 * File names, writing and reading with fixed rules, folder listing, trimming, number parsing.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "cert_frame.h"
#include "cert_util.h"

namespace cert {
namespace {

constexpr size_t kTimeTextMax = 80u;
constexpr uint32_t kTrimHeadMax = 11u;

std::atomic<CertSyncFunc> g_sync{nullptr};

int SyncFd(int fd)
{
    CertSyncFunc f = g_sync.load();
    return f != nullptr ? f(fd) : fsync(fd);
}

struct FileCloser {
    void operator()(FILE *f) const { (void)fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

/* The size of an open file; -1 when it cannot be read. */
long SizeOf(FILE *f)
{
    // Only a regular file has a size to read: a folder "opens" and seeks to a meaningless end.
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    if (fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

std::string FolderOf(const std::string &path)
{
    size_t pos = path.rfind(kPathSeparator);
    if (pos == std::string::npos) {
        return ".";
    }
    return pos == 0u ? std::string(1, kPathSeparator) : path.substr(0, pos);
}

}  // namespace

CertSyncFunc CertSetSyncSeam(CertSyncFunc sync)
{
    return g_sync.exchange(sync);
}

std::string BaseName(const std::string &path)
{
    size_t pos = path.rfind(kPathSeparator);
    return pos == std::string::npos ? path : path.substr(pos + 1u);
}

bool CertFileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

uint32_t CertBuildFileName(uint32_t n, const std::string &ext, const std::string &base, std::string *out)
{
    if (!StorageEnabled()) {
        return 0u;
    }
    std::string path = base;
    if (n > 0u) {
        path += "_" + std::to_string(n - 1u);
    }
    path += "." + ext;
    if (path.size() >= kPathMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "strStr fail : %s", BaseName(path).c_str());
        return 1u;
    }
    *out = path;
    return 0u;
}

uint32_t generateFileName(const std::string &folder, const std::string &prefix, const std::string &ext,
                          std::string *out)
{
    time_t now = time(nullptr);
    struct tm local {};
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ERROR: Get Local time error!");
        return 1u;
    }
    char stamp[kTimeTextMax] = {0};
    (void)strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H_%M_%S", &local);
    const std::string base = folder + prefix + "_" + stamp;
    if (base.size() >= kPathMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "secure sprintf_s failed, err = %d!", -1);
        return 1u;
    }
    if (!StorageEnabled()) {
        return 0u;
    }
    for (uint32_t n = 0; n < kFileNameTries; ++n) {
        std::string candidate;
        if (CertBuildFileName(n, ext, base, &candidate) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "generateFileName fail:%s", BaseName(candidate).c_str());
            return 1u;
        }
        if (!CertFileExists(candidate)) {
            CERT_SRV_LOG(CERT_SRV_INFO, "generateFileName:%s", BaseName(candidate).c_str());
            *out = candidate;
            return 0u;
        }
    }
    return 1u;
}

uint32_t CertWriteString(const std::string &path, const std::string &text, uint32_t mode)
{
    if (!StorageEnabled()) {
        return 0u;
    }
    return WriteBufToFile(path, reinterpret_cast<const uint8_t *>(text.data()), text.size(), mode);
}

uint32_t WriteBufToFile(const std::string &path, const uint8_t *data, size_t len, uint32_t mode)
{
    if (data == nullptr || len == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write failed: null input");
        return 1u;
    }
    if (!StorageEnabled()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "storage not enabled");
        return 0u;
    }
    if (mode != kModePrivate && mode != kModePublic) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write failed: err mode 0%o", mode);
        return 1u;
    }
    // The new content goes to a name of its own in the same folder and replaces the file in one
    // rename, so a crash leaves the old content whole.
    const std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        int err = errno;
        CERT_SRV_LOG(CERT_SRV_ERR, "open file:%s err %d", BaseName(path).c_str(), -1);
        CERT_SRV_LOG(CERT_SRV_ERR, "error is %s", strerror(err));
        return 1u;
    }
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            CERT_SRV_LOG(CERT_SRV_ERR, "write file %s err", BaseName(path).c_str());
            (void)close(fd);
            (void)unlink(tmp.c_str());
            return 1u;
        }
        done += static_cast<size_t>(n);
    }
    // The umask must not change the mode asked for.
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || SyncFd(fd) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write file %s err", BaseName(path).c_str());
        (void)close(fd);
        (void)unlink(tmp.c_str());
        return 1u;
    }
    (void)close(fd);
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write file %s err", BaseName(path).c_str());
        (void)unlink(tmp.c_str());
        return 1u;
    }
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)SyncFd(dir);
        (void)close(dir);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "WriteBufToFile success");
    return 0u;
}

uint32_t CertReadFile(const std::string &path, std::string *out)
{
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open file %s err %d", BaseName(path).c_str(), errno);
        return 1u;
    }
    long size = SizeOf(f.get());
    if (size < 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file %s: get size failed", BaseName(path).c_str());
        return 1u;
    }
    if (size == 0) {
        return 0u;
    }
    out->resize(static_cast<size_t>(size));
    if (fread(&(*out)[0], 1u, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file %s: size mismatch", BaseName(path).c_str());
        return 1u;
    }
    return 0u;
}

uint32_t CertReadFileToBuf(const std::string &path, uint8_t *buf, uint32_t *outLen, uint32_t maxLen)
{
    if (buf == nullptr || maxLen == 0u || outLen == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read failed: null input");
        return 1u;
    }
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open file %s err", BaseName(path).c_str());
        return 1u;
    }
    long size = SizeOf(f.get());
    if (size <= 0 || static_cast<unsigned long>(size) > maxLen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "file len %d out of maxLen %u", static_cast<int>(size), maxLen);
        return 1u;
    }
    if (fread(buf, 1u, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
        return 1u;
    }
    *outLen = static_cast<uint32_t>(size);
    return 0u;
}

uint32_t CertReadFileQuiet(const std::string &path, std::string *out)
{
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open file %s err", BaseName(path).c_str());
        return 1u;
    }
    long size = SizeOf(f.get());
    if (size < 0) {
        return 1u;
    }
    if (size == 0) {
        return 0u;
    }
    out->resize(static_cast<size_t>(size));
    return fread(&(*out)[0], 1u, static_cast<size_t>(size), f.get()) == static_cast<size_t>(size) ? 0u : 1u;
}

uint64_t CertGetFileSize(const std::string &path)
{
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open file %s err", BaseName(path).c_str());
        return 0u;
    }
    long size = SizeOf(f.get());
    return size < 0 ? 0u : static_cast<uint64_t>(size);
}

uint32_t CertReadFileBytes(const std::string &path, std::string *out)
{
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read bytes: open file failed");
        return 1u;
    }
    long size = SizeOf(f.get());
    if (size < 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read bytes: get fileSize failed");
        return 1u;
    }
    auto *buf = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1u));
    if (buf == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read bytes: malloc failed");
        return 1u;
    }
    uint32_t ret = 0u;
    if (fread(buf, 1u, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read bytes: read file failed");
        ret = 1u;
    } else {
        out->assign(reinterpret_cast<const char *>(buf), static_cast<size_t>(size));
    }
    OPENSSL_cleanse(buf, static_cast<size_t>(size) + 1u);
    std::free(buf);
    return ret;
}

bool CertIsLink(const std::string &path, const char *what)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s: %s is a link", what, BaseName(path).c_str());
        return true;
    }
    return false;
}

uint32_t CertIsDirectory(const std::string &path, bool *isDir)
{
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "fileName is null");
        return 1u;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetStat failed %u", 1u);
        return 1u;
    }
    *isDir = S_ISDIR(st.st_mode);
    return 0u;
}

uint32_t CertListFilesByExt(const std::string &folder, const std::string &ext, std::vector<std::string> *out)
{
    out->clear();
    if (folder.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, " [platform] [utils] Error: Get a empty dirPath-path");
        return kListEmptyDir;
    }
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, " [platform] [utils] Error: Open dir failed");
        return 1u;
    }
    // The listing reads the folder by its path: the working directory is the whole process's.
    CERT_SRV_LOG(CERT_SRV_INFO, "chdir:%s", BaseName(folder).c_str());
    for (struct dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !CertEndsWithIgnoreCase(name, ext)) {
            continue;
        }
        out->push_back(folder.back() == kPathSeparator ? folder + name : folder + kPathSeparator + name);
    }
    (void)closedir(dir);
    return 0u;
}

bool CertEndsWithIgnoreCase(const std::string &name, const std::string &ext)
{
    if (name.empty() || ext.empty() || ext.size() > name.size()) {
        return false;
    }
    const std::string n = CertToLower(name);
    size_t pos = n.find(CertToLower(ext));
    return pos != std::string::npos && pos + ext.size() == n.size();
}

std::string CertToLower(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string CertTrimSpaces(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') {
            out.push_back(c);
        }
    }
    return out;
}

void TrimHead(std::string *text, const std::string &prefix)
{
    if (text->empty()) {
        return;
    }
    for (uint32_t pass = 0; text->compare(0, prefix.size(), prefix) == 0 && text->size() > prefix.size(); ++pass) {
        if (pass == kTrimHeadMax) {
            CERT_SRV_LOG(CERT_SRV_ERR, "TrimHead error");
            return;
        }
        text->erase(0, prefix.size());
    }
}

uint32_t CertParseNumberSet(const std::string &text, std::set<uint32_t> *out, const char *delims, int base)
{
    out->clear();
    if (CertTrimSpaces(text).empty()) {
        return 0u;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(delims, pos);
        if (pos == std::string::npos) {
            break;
        }
        size_t end = text.find_first_of(delims, pos);
        const std::string token = CertTrimSpaces(text.substr(pos, end == std::string::npos ? end : end - pos));
        if (token.empty()) {
            return 0u;
        }
        // 64-bit conversion: a value above 32 bits or a sign is refused, never wrapped.
        errno = 0;
        char *stop = nullptr;
        long long v = token[0] == '-' ? -1 : strtoll(token.c_str(), &stop, base);
        if (v < 0 || stop == token.c_str() || errno == ERANGE || v > static_cast<long long>(UINT32_MAX)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "strtol error");
            return 1u;
        }
        out->insert(static_cast<uint32_t>(v));
        if (end == std::string::npos) {
            break;
        }
        pos = end;
    }
    return 0u;
}

std::string CertJoinHexNumbers(const std::set<uint32_t> &numbers, const std::string &sep)
{
    std::string out;
    char buf[16];
    for (uint32_t v : numbers) {
        if (!out.empty()) {
            out += sep;
        }
        (void)std::snprintf(buf, sizeof(buf), "0x%x", v);
        out += buf;
    }
    return out;
}

uint32_t CertStrToU32InRange(const char *text, uint32_t *value, uint32_t min, uint32_t max)
{
    if (text == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ptr is null.");
        return 1u;
    }
    errno = 0;
    char *end = nullptr;
    // strtoull and no sign: "-1" must not wrap to the largest value, nor a 64-bit value pass.
    unsigned long long v = strtoull(text, &end, 10);
    if (end == text || *end != '\0' || std::strchr(text, '-') != nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "invalid str = %s.", text);
        return 1u;
    }
    if (errno == ERANGE || v > UINT32_MAX) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Overflow condition occurred, str = %s.", text);
        return 1u;
    }
    *value = static_cast<uint32_t>(v);
    if (v < min || v > max) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%lu out of range[%lu, %lu], str = %s.", static_cast<unsigned long>(v),
                     static_cast<unsigned long>(min), static_cast<unsigned long>(max), text);
        return 1u;
    }
    return 0u;
}

uint32_t CertMapOverdueState(uint32_t state)
{
    static const uint32_t kMap[] = {2u, 1u, 0u, 3u};
    return state < 4u ? kMap[state] : 3u;
}

}  // namespace cert
