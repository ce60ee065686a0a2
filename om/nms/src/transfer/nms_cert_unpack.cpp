// Unpacking of a downloaded certificate archive into the extraction tree under the storage
// directory: inner archives of the portal's layout, entries written by base name only, with
// bounds on the archive, its entries and what they expand to.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"

namespace {

constexpr uint64_t kZipMax = 1048576u;
constexpr uint32_t kEntriesMax = 30u;
constexpr uint32_t kNameLen = 256u;
constexpr size_t kPathMax = 511u;
constexpr size_t kCopyChunk = 8192u;
constexpr mode_t kDirMode = 0740;

// Writes all of an entry or fails; one counter and one expanded total per unpacking.
struct UnzipCtx {
    uint32_t entries = 0u;
    uint64_t expanded = 0u;
    bool refused = false;  // a bound was crossed: the whole unpacking fails
};

void MakeDir(const std::string &path)
{
    if (access(path.c_str(), F_OK) == 0) {
        return;
    }
    const int ret = mkdir(path.c_str(), kDirMode);
    if (ret != 0 && errno != EEXIST) {
        NMS_LOG(NMS_LOG_ERROR, "OmNmsRestMkDir OsMkDir ret:%d, errno:%d, path:%s", ret, errno, path.c_str());
    }
}

const char *BaseName(const char *name)
{
    const char *base = name;
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

uint32_t UnzipCert(unzFile zip, const std::string &dest, uint32_t type, UnzipCtx *ctx);

}  // namespace

uint32_t OmNmsRestRemovePath(const char *path)
{
    if (path == nullptr || *path == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "null path");
        return 1u;
    }
    struct stat st;
    // The entry itself, never what a link names: a link inside the tree is unlinked and its
    // target left alone.
    if (lstat(path, &st) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "get dir stat error");
        return 1u;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = opendir(path);
        if (dir == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "get dir stat error");
            return 1u;
        }
        for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            (void)OmNmsRestRemovePath(NmsJoinPath(path, e->d_name).c_str());
        }
        closedir(dir);
        return rmdir(path) == 0 ? 0u : 1u;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        return unlink(path) == 0 ? 0u : 1u;
    }
    NMS_LOG(NMS_LOG_ERROR, "unknow file type!");
    return 1u;
}

uint32_t OmNmsRestPrepareDir(const char *path, bool recreate)
{
    if (path == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "path is null");
        return 1u;
    }
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!recreate && S_ISDIR(st.st_mode)) {
            return 0u;
        }
        const uint32_t ret = OmNmsRestRemovePath(path);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "remove dir fail ret:%u, errno:%d", ret, errno);
            return 1u;
        }
        NMS_LOG(NMS_LOG_INFO, "remove dir success");
    }
    const int ret = mkdir(path, kDirMode);
    if (ret != 0 && errno != EEXIST) {
        NMS_LOG(NMS_LOG_ERROR, "mkdir fail ret:%d, errno:%d", ret, errno);
        return 1u;
    }
    return 0u;
}

namespace {

// The current entry into dir under its base name; false when it was not written. A bound
// crossed marks the context refused and removes the partial file.
bool ExtractFile(unzFile zip, const char *name, const std::string &dir, UnzipCtx *ctx)
{
    MakeDir(dir);
    const char *base = BaseName(name);
    if (*base == '\0' || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
        return false;
    }
    const std::string out = NmsJoinPath(dir, base);
    if (out.size() > kPathMax) {
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        NMS_LOG(NMS_LOG_ERROR, "Could not open file inside zip archive:%s", name);
        return false;
    }
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        NMS_LOG(NMS_LOG_ERROR, "Could not create output file: %s", out.c_str());
        (void)unzCloseCurrentFile(zip);
        return false;
    }
    static thread_local char buf[kCopyChunk];
    uint64_t written = 0u;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buf, sizeof(buf));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        written += static_cast<uint64_t>(n);
        ctx->expanded += static_cast<uint64_t>(n);
        if (written > NMS_CERT_ENTRY_MAX || ctx->expanded > NMS_CERT_EXPAND_MAX) {
            NMS_LOG(NMS_LOG_ERROR, "entry %s expands past the bound", base);
            ctx->refused = true;
            ok = false;
            break;
        }
        if (write(fd, buf, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(fd);
    (void)unzCloseCurrentFile(zip);
    if (!ok) {
        (void)unlink(out.c_str());
    }
    return ok;
}

uint32_t UnzipCert(unzFile zip, const std::string &dest, uint32_t type, UnzipCtx *ctx)
{
    unz_global_info64 info;
    if (unzGetGlobalInfo64(zip, &info) != UNZ_OK) {
        NMS_LOG(NMS_LOG_ERROR, "Get global info failed");
        return 1u;
    }
    if (info.number_entry == 0u) {
        return 0u;
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        NMS_LOG(NMS_LOG_ERROR, "Locate the first file failed!");
        return 1u;
    }
    for (uint64_t i = 0; i < info.number_entry; ++i) {
        unz_file_info64 entry;
        char name[kNameLen] = {};
        if (unzGetCurrentFileInfo64(zip, &entry, name, sizeof(name) - 1u, nullptr, 0, nullptr, 0) != UNZ_OK) {
            NMS_LOG(NMS_LOG_ERROR, "Get current file info failed!");
            return 1u;
        }
        if (++ctx->entries > kEntriesMax) {
            // Counted over the inner archives too, and binding there: the inner result alone
            // is not looked at.
            NMS_LOG(NMS_LOG_ERROR, "File num is wrong!");
            ctx->refused = true;
            return 1u;
        }
        uint32_t inner = 0u;
        if (type == 0u) {
            inner = std::strcmp(name, "CA.zip") == 0 ? 1u
                    : std::strcmp(name, "SERVER.zip") == 0 ? 2u
                    : std::strcmp(name, "GM.zip") == 0 ? 3u
                                                          : 0u;
        }
        if (inner != 0u) {
            if (!ExtractFile(zip, name, dest, ctx)) {
                NMS_LOG(NMS_LOG_ERROR, "OmNmsRestExtractFile %s failed", name);
            } else {
                unzFile sub = NmsUnzOpenUtf8(NmsJoinPath(dest, name).c_str());
                if (sub == nullptr) {
                    NMS_LOG(NMS_LOG_ERROR, "Unzip fd failed");
                } else {
                    (void)UnzipCert(sub, dest, inner, ctx);
                    (void)unzClose(sub);
                }
            }
        }
        if (ctx->refused) {
            return 1u;
        }
        const char *sub = nullptr;
        if (std::strcmp(name, "GlobalSign_obs_certificate.pem") == 0) {
            sub = "root";
        } else {
            sub = type == 1u ? "root" : type == 2u ? "inCertificate" : type == 3u ? "smCertificate"
                                                   : type == 4u                   ? "crl"
                                                                                  : nullptr;
        }
        const size_t len = std::strlen(name);
        if (sub != nullptr) {
            const std::string target = NmsJoinPath(dest, sub);
            if (len > 0u && name[len - 1u] == '/') {
                MakeDir(target);
            } else {
                (void)ExtractFile(zip, name, target, ctx);
                if (ctx->refused) {
                    return 1u;
                }
            }
        }
        if (i + 1u < info.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            break;
        }
    }
    return 0u;
}

}  // namespace

uint32_t OmNmsRestUnzipCert(const char *zipPath, const char *dest, uint32_t type)
{
    if (zipPath == nullptr || dest == nullptr) {
        return 1u;
    }
    unzFile zip = NmsUnzOpenUtf8(zipPath);
    if (zip == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "Unzip fd failed");
        return 1u;
    }
    UnzipCtx ctx;
    const uint32_t ret = UnzipCert(zip, dest, type, &ctx);
    (void)unzClose(zip);
    return ret;
}

std::mutex &NmsCertTreeMutex()
{
    static std::mutex mu;
    return mu;
}

std::string NmsCertExtractRoot()
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (storage == nullptr || *storage == '\0') {
        return std::string();
    }
    const std::string root = NmsJoinPath(storage, "OmDownloadCertTemp");
    return root.size() <= kPathMax ? root : std::string();
}

uint32_t NmsCertCheckAndUnpack(const char *zipPath, bool crl)
{
    if (zipPath == nullptr || *zipPath == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCertInfo] Invalid cert path");
        return 1u;
    }
    struct stat st;
    const int sret = stat(zipPath, &st);
    if (sret != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kZipMax) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCertInfo] file size is invalid, ret:%u fileSize:%u",
                static_cast<unsigned>(sret != 0), sret == 0 ? static_cast<unsigned>(st.st_size) : 0u);
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    unzFile zip = NmsUnzOpenUtf8(zipPath);
    if (zip == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCertInfo] Unzip fd failed");
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    unz_global_info64 info;
    const int gret = unzGetGlobalInfo64(zip, &info);
    (void)unzClose(zip);
    if (gret != UNZ_OK) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCertInfo] Get global info failed");
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    if (info.number_entry >= kEntriesMax + 1u) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCertInfo] file num is invalid, num:%u",
                static_cast<unsigned>(info.number_entry));
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    const std::string root = NmsCertExtractRoot();
    if (root.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "get download cert temp path failed");
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    if (OmNmsRestPrepareDir(root.c_str(), true) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "create download cert temp path failed");
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        return 1u;
    }
    if (OmNmsRestUnzipCert(zipPath, root.c_str(), crl ? 4u : 0u) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "Unzip cert failed");
        NMS_LOG(NMS_LOG_ERROR, "extract cert failed");
        (void)OmNmsRestRemovePath(root.c_str());  // nothing of a refused archive stays
        return 1u;
    }
    return 0u;
}
