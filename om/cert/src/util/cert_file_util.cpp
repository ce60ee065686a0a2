/*
 * Digests of buffers and files, folders, copies and the backup mirror of the store.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "cert_frame.h"
#include "cert_util.h"

namespace cert {
namespace {

constexpr uint32_t kCopyDirMode = 0700u;
constexpr size_t kDigestLen = 32u;

std::string ParentOf(const std::string &path)
{
    size_t pos = path.rfind(kPathSeparator);
    return (pos == std::string::npos || pos == 0u) ? std::string() : path.substr(0, pos);
}

}  // namespace

uint32_t GenBufHash(const uint8_t *buf, size_t len, std::string *out)
{
    if (buf == nullptr || len == 0u) {
        return 1u;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    if (EVP_Digest(buf, len, md, &mdLen, EVP_sha256(), nullptr) != 1 || mdLen != kDigestLen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "digest hash failed");
        return 1u;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(mdLen * 2u);
    for (unsigned int i = 0; i < mdLen; ++i) {
        text.push_back(kHex[md[i] >> 4]);
        text.push_back(kHex[md[i] & 0x0Fu]);
    }
    *out = text;
    return 0u;
}

uint32_t GenFileHash(const std::string &path, std::string *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen file hash: open file failed");
        return 1u;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
    }
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen file hash: get fileSize failed");
        (void)fclose(f);
        return 1u;
    }
    auto *buf = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1u));
    if (buf == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen file hash: malloc failed");
        (void)fclose(f);
        return 1u;
    }
    uint32_t ret = 1u;
    if (fread(buf, 1u, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen file hash: read file failed");
    } else {
        ret = GenBufHash(buf, static_cast<size_t>(size), out);
    }
    (void)fclose(f);
    OPENSSL_cleanse(buf, static_cast<size_t>(size) + 1u);
    std::free(buf);
    return ret;
}

bool CheckFileHash(const std::string &path, const std::string &expected)
{
    std::string content;
    if (CertReadFile(path, &content) != 0u) {
        return false;
    }
    std::string digest;
    // A file whose digest cannot be computed (an empty one) matches nothing, not even "".
    if (GenBufHash(reinterpret_cast<const uint8_t *>(content.data()), content.size(), &digest) != 0u ||
        digest != expected) {
        CERT_SRV_LOG(CERT_SRV_ERR, "hash compare error");
        OPENSSL_cleanse(&content[0], content.size());
        return false;
    }
    OPENSSL_cleanse(&content[0], content.size());
    return true;
}

uint32_t MultiCreateDir(const std::string &path, uint32_t mode)
{
    if (path.empty()) {
        return 1u;
    }
    if (access(path.c_str(), F_OK) == 0) {
        return 0u;
    }
    const std::string parent = ParentOf(path);
    if (!parent.empty() && MultiCreateDir(parent, mode) != 0u) {
        return 1u;
    }
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        CERT_SRV_LOG(CERT_SRV_ERR, "multi create dir failed");
        return 1u;
    }
    // The umask of the process must not narrow what the store asks for.
    (void)chmod(path.c_str(), static_cast<mode_t>(mode));
    return 0u;
}

uint32_t CertCopyFile(const std::string &src, const std::string &dst)
{
    const std::string folder = ParentOf(dst);
    if (!folder.empty() && MultiCreateDir(folder, kCopyDirMode) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy file: multi create dir failed");
        return 1u;
    }
    std::string content;
    if (CertReadFileBytes(src, &content) != 0u || content.empty() ||
        WriteBufToFile(dst, reinterpret_cast<const uint8_t *>(content.data()), content.size(), kModePrivate) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy file failed");
        if (!content.empty()) {
            OPENSSL_cleanse(&content[0], content.size());
        }
        return 1u;
    }
    OPENSSL_cleanse(&content[0], content.size());
    return 0u;
}

std::string CertStoreDir()
{
    return StoragePath(CERT_DIR_CERTFILE);
}

std::string CertBackupDir()
{
    return StoragePath(CERT_DIR_BACKUP);
}

std::string GetBackupPath(const std::string &path)
{
    const std::string store = CertStoreDir();
    const std::string backup = CertBackupDir();
    if (store.empty() || backup.empty() || path.size() <= store.size() + 1u ||
        path.compare(0, store.size(), store) != 0 || path[store.size()] != kPathSeparator) {
        return std::string();
    }
    return backup + path.substr(store.size() + 1u);
}

uint32_t BackupCertFile(const std::string &path)
{
    if (!StorageEnabled()) {
        return 0u;
    }
    const std::string backup = GetBackupPath(path);
    return backup.empty() ? 1u : CertCopyFile(path, backup);
}

uint32_t RemoveBackupCertFile(const std::string &path)
{
    if (!StorageEnabled()) {
        return 0u;
    }
    const std::string backup = GetBackupPath(path);
    if (backup.empty()) {
        return 1u;
    }
    return remove(backup.c_str()) == 0 ? 0u : 1u;
}

}  // namespace cert
