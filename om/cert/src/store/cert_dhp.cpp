/*
 * Keeps one file of Diffie-Hellman parameters, seeds it from a preset, replaces it on import and
 * hands it out. An import goes to a temporary file next to the stored one, is checked there by
 * CheckDhpFile, and is then renamed over the stored file and broadcast. InitDhp fills the store
 * only while no imported file exists. Nothing is cached in memory: GetDhpSize and GetDhp go to the
 * file on each call.
 */
#include "cert_dhp.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cert_frame.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_cert_client.h"
#include "vyra_os_msg.h"

namespace cert {
namespace {

// Applies to the path after links are resolved; a length of 260 still passes and 261 is refused.
constexpr size_t kDhpPathMax = 260u;
constexpr mode_t kDhpDirMode = 0700;

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

/* Written fresh: a stale file or a link left at the name is removed first, and the open refuses
 * to follow a link or to reuse a file that appeared meanwhile. */
uint32_t WriteTemp(const std::string &path, const std::string &text)
{
    (void)unlink(path.c_str());
    // ImportDhp renames this very file into place, so the owner-only mode given here becomes the
    // mode of the stored file.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 1u;
    }
    size_t done = 0;
    // A write may take only part of the data: of 800 bytes, a first write of 500 sets done to 500
    // and the next one asks for the remaining 300. An empty text skips the loop and leaves an
    // empty file, which CheckDhpFile then refuses.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, since retrying without progress could loop forever.
        if (n <= 0) {
            (void)close(fd);
            (void)unlink(path.c_str());
            return 1u;
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        (void)unlink(path.c_str());
        return 1u;
    }
    return 0u;
}

uint32_t BroadcastDhpChange()
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    if (std::snprintf(info.srcTaskName, sizeof(info.srcTaskName), "%s", "task_main") < 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy task name error");
    }
    info.eventId = CERT_EVENT_DHP_CHANGED;
    // The event carries no payload; it says that the parameters changed, not what they are.
    info.dataLen = 0;
    info.data = nullptr;
    return OsMsgBroadcastEvent(&info, 1u);
}

}  // namespace

uint32_t CheckDhpFile(const std::string &path)
{
    // realpath fails for a missing file and returns memory from malloc, which is released with
    // free on both ways out.
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr || std::strlen(resolved) > kDhpPathMax) {
        std::free(resolved);
        CERT_SRV_LOG(CERT_SRV_ERR, "input dhp file name realpath fail");
        return 1u;
    }
    BIO *bio = BIO_new_file(resolved, "r");
    std::free(resolved);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open dhp file fail");
        return 1u;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> params(PEM_read_bio_Parameters(bio, nullptr));
    BIO_free(bio);
    // PEM_read_bio_Parameters also accepts parameters of other algorithms, such as EC or DSA, so
    // the type is checked before the size has any meaning. DHX is OpenSSL's type for the X9.42
    // form.
    if (params == nullptr || (EVP_PKEY_get_base_id(params.get()) != EVP_PKEY_DH &&
                              EVP_PKEY_get_base_id(params.get()) != EVP_PKEY_DHX)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get dhp from file fail");
        return 1u;
    }
    const int bits = EVP_PKEY_get_bits(params.get());
    if (bits < kDhpMinBits) {
        CERT_SRV_LOG(CERT_SRV_ERR, "dh len %d less than 2048", bits);
        return 1u;
    }
    // The size alone lets a composite "prime" or a bad generator through to every client's
    // key exchange.
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params.get(), nullptr));
    if (ctx == nullptr || EVP_PKEY_param_check(ctx.get()) != 1) {
        CERT_SRV_LOG(CERT_SRV_ERR, "dh parameter check fail");
        return 1u;
    }
    return 0u;
}

// Having nothing to do counts as success: storage off, a file already imported, or a preset that
// is absent or unreadable all give 0. An empty preset or a failed write gives 1. An existing
// imported file is left as it is.
uint32_t InitDhp()
{
    if (!CertXml::Instance().EnableStorage()) {
        return 0u;
    }
    const std::string imported = GetImportDhpPath();
    if (imported.empty() || CertFileExists(imported)) {
        return 0u;
    }
    const std::string preset = GetPresetDhpPath();
    if (preset.empty()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "preset dhp not found");
        return 0u;
    }
    std::string text;
    if (CertReadFileQuiet(preset, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read install dhp.txt fail %zu", preset.size());
        return 0u;
    }
    // The separator is kept, so /a/b/dh gives /a/b/. The result of creating the folder is ignored
    // because a missing folder shows up in the write that follows.
    const size_t slash = imported.rfind(kPathSeparator);
    if (slash != std::string::npos) {
        (void)MultiCreateDir(imported.substr(0, slash + 1u), kDhpDirMode);
    }
    if (text.empty() || CertWriteString(imported, text, kModePrivate) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write import dhp file fail");
        return 1u;
    }
    return 0u;
}

uint32_t ImportDhp(const std::string &text)
{
    const std::string path = GetImportDhpPath();
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write tmp import dhp to file fail");
        return 1u;
    }
    std::string stored;
    // The comparison is byte for byte. Identical text returns early, without a new check, write or
    // broadcast.
    if (CertFileExists(path) && CertReadFileQuiet(path, &stored) == 0u && stored == text) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already import same dhp file");
        return 0u;
    }
    const bool storage = CertXml::Instance().EnableStorage();
    // Staying in the same folder keeps both names on one file system, which rename needs to
    // replace the target in one step.
    const std::string tmp = path + "tmp";
    uint32_t check = 1u;
    if (storage) {
        const size_t slash = path.rfind(kPathSeparator);
        if (slash != std::string::npos) {
            (void)MultiCreateDir(path.substr(0, slash + 1u), kDhpDirMode);
        }
        if (WriteTemp(tmp, text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "write tmp import dhp to file fail");
            return 1u;
        }
        check = CheckDhpFile(tmp);
    }
    if (check != 0u) {
        if (storage) {
            (void)unlink(tmp.c_str());
        }
        CERT_SRV_LOG(CERT_SRV_ERR, "check dhp fail");
        return 1u;
    }
    // The checked file itself becomes the stored one: a reader never sees a half-written file.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        (void)unlink(tmp.c_str());
        CERT_SRV_LOG(CERT_SRV_ERR, "write dhp to import dhp file fail");
        return 1u;
    }
    // The new file is already in place here, so a failure from this point concerns the
    // announcement and not the stored bytes.
    if (BroadcastDhpChange() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "broadcast dhp change fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Import dhp file success");
    return 0u;
}

uint32_t GetDhpSize()
{
    const std::string path = GetImportDhpPath();
    const uint64_t size = path.empty() ? 0u : CertGetFileSize(path);
    // The limit is tested on the 64-bit size before narrowing; a cast made first would turn
    // 4294967396 into 100.
    return size > CERT_BUF_MAX_LEN ? 0u : static_cast<uint32_t>(size);
}

uint32_t GetDhp(std::string *out)
{
    const std::string path = GetImportDhpPath();
    return path.empty() ? 1u : CertReadFileQuiet(path, out);
}

}  // namespace cert
