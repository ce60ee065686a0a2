// Detached-signature check of the boot list with OpenSSL.

#include "vyra_os_verify_signature.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

// A macro rather than a direct call, so that __func__ and __LINE__ name the function that refuses.
// The ## drops the comma when a message has no arguments.
#define VSIG_LOG(format, ...) VsigLog(OS_VERIFY_SIG_LOG_ERROR, __func__, __LINE__, format, ##__VA_ARGS__)

namespace {

std::atomic<OsVerifySignatureLogFunc> g_logFunc{nullptr};

// The attribute lets the compiler check the arguments from the fifth on against the format, which
// is the fourth parameter.
__attribute__((format(printf, 4, 5))) void VsigLog(uint32_t level, const char *func, uint32_t line,
                                                    const char *format, ...)
{
    // vsnprintf cuts a longer message to 511 characters and its NUL, so a long path can shorten a
    // line but not overrun the buffer.
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread registers a different function in between.
    OsVerifySignatureLogFunc fn = g_logFunc.load();
    if (fn != nullptr) {
        fn(level, func, line, text);
    } else {
        std::fprintf(stderr, "OS_VERIFY_SIG [%s][%u]:%s\n", func, line, text);
    }
}

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FileClose {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Guards g_key, g_initDone and g_allowUnsigned. OsVerifySignature holds it through the file read,
// the check and its log calls after the argument test, so a registered log function must not call
// back into the init or the check: the mutex is not recursive.
std::mutex g_lock;
PkeyPtr g_key;           // the loaded key, or none
bool g_initDone = false; // a successful OsVerifySignatureInit happened
// The developer setting as it stood at the last successful init; changing the environment
// afterwards has no effect until the next one.
bool g_allowUnsigned = false;

// Only the exact text "1" counts; "yes", "10" or an empty value leave the setting off.
bool AllowUnsigned()
{
    const char *value = std::getenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The directory holding this library, for the default key.
bool OwnDirectory(std::string *out)
{
    Dl_info info;
    // Looks up the loaded object that contains this very function, so the answer follows the
    // library and not the program that loaded it.
    if (dladdr(reinterpret_cast<const void *>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real) == nullptr) {
        return false;
    }
    const char *slash = std::strrchr(real, '/');
    if (slash == nullptr) {
        return false;
    }
    // Drops the slash and the file name: "/usr/lib/x.so" gives "/usr/lib". For a file directly
    // under the root, such as "/x.so", the one slash is kept so the result is "/" and not empty.
    out->assign(real, slash == real ? 1u : static_cast<size_t>(slash - real));
    return true;
}

// An empty setting counts as absent and leads to the default key; a relative one is refused, since
// its meaning would depend on the working directory. The file itself is not looked at here.
bool KeyPath(std::string *out)
{
    const char *setting = std::getenv(OS_VERIFY_SIG_KEY_ENV);
    if (setting != nullptr && setting[0] != '\0') {
        if (setting[0] != '/') {
            VSIG_LOG("public key setting is not an absolute path.");
            return false;
        }
        *out = setting;
        return true;
    }
    std::string dir;
    if (!OwnDirectory(&dir)) {
        VSIG_LOG("library directory unknown.");
        return false;
    }
    *out = dir + "/" + OS_VERIFY_SIG_DEFAULT_KEY_NAME;
    return true;
}

// True when path (resolved) is dir itself or lies below it.
bool IsInside(const std::string &path, const std::string &dir)
{
    // The root needs its own case: below, "/etc/k.pem" would be tested for a slash at index 1,
    // find 'e' and count as outside.
    if (dir == "/") {
        return true;
    }
    // The character after the prefix must be a slash. With dir "/cfg", "/cfg/k.pem" is inside,
    // while "/cfg2/k.pem" has '2' at index 4 and is outside.
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

bool ResolveDir(const std::string &dir, std::string *out)
{
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr) {
        return false;
    }
    *out = real;
    return true;
}

// Returns null after logging the reason. The type test admits just the two kinds CheckSignature
// knows how to set up.
PkeyPtr LoadKey(const std::string &path)
{
    std::unique_ptr<FILE, FileClose> fp(std::fopen(path.c_str(), "rb"));
    if (!fp) {
        VSIG_LOG("public key %s cannot be opened, errno %d.", path.c_str(), errno);
        return nullptr;
    }
    PkeyPtr key(PEM_read_PUBKEY(fp.get(), nullptr, nullptr, nullptr));
    if (!key) {
        VSIG_LOG("public key %s is not a PEM public key.", path.c_str());
        return nullptr;
    }
    int id = EVP_PKEY_get_base_id(key.get());
    if (id != EVP_PKEY_ED25519 && id != EVP_PKEY_RSA) {
        VSIG_LOG("public key %s has unsupported type %d.", path.c_str(), id);
        return nullptr;
    }
    return key;
}

// 0 and the signature, OS_VERIFY_SIG_ERR_UNSIGNED when there is no signature file, or
// OS_VERIFY_SIG_ERR_SIG_READ.
uint32_t ReadSignature(const std::string &path, std::vector<unsigned char> *sig)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as unsigned. Other failures, such as a denied
        // permission, stay read errors, which the developer setting does not excuse.
        return errno == ENOENT ? OS_VERIFY_SIG_ERR_UNSIGNED : OS_VERIFY_SIG_ERR_SIG_READ;
    }
    struct stat st;
    uint32_t ret = OS_VERIFY_SIG_OK;
    // Asks the open descriptor, not the path, so type and size belong to the file that is read
    // next. An empty file is an error, not an unsigned list.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > static_cast<off_t>(OS_VERIFY_SIG_MAX_SIG_LEN)) {
        ret = OS_VERIFY_SIG_ERR_SIG_READ;
    } else {
        sig->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // A read may deliver fewer bytes than asked, so it goes on until the size seen above is
        // reached. End of file before that means the file shrank and is an error.
        while (got < sig->size()) {
            ssize_t n = ::read(fd, sig->data() + got, sig->size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ret = OS_VERIFY_SIG_ERR_SIG_READ;
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ret;
}

uint32_t CheckSignature(EVP_PKEY *key, const std::vector<unsigned char> &sig, const void *content,
                        uint32_t contentSize)
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) {
        return OS_VERIFY_SIG_ERR_CRYPTO;
    }
    bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    EVP_PKEY_CTX *pctx = nullptr;
    // Ed25519 hashes internally and must get a null digest; RSA gets SHA-256. pctx belongs to ctx
    // and must not be freed separately.
    if (EVP_DigestVerifyInit(ctx.get(), &pctx, rsa ? EVP_sha256() : nullptr, nullptr, key) != 1) {
        return OS_VERIFY_SIG_ERR_CRYPTO;
    }
    // Has to follow the init, which creates pctx. Without it OpenSSL would expect PKCS#1 v1.5
    // padding for a plain RSA key; the automatic salt length is recovered from the signature.
    if (rsa && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1)) {
        return OS_VERIFY_SIG_ERR_CRYPTO;
    }
    static const unsigned char kEmpty = 0;
    // The caller may pass null with size 0, so an empty list is checked through a valid pointer
    // and a length of 0.
    const unsigned char *data = contentSize == 0 ? &kEmpty : static_cast<const unsigned char *>(content);
    int rc = EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), data, contentSize);
    if (rc == 1) {
        return OS_VERIFY_SIG_OK;
    }
    // 0 is a plain mismatch; a negative result is a malformed signature for this key, which is
    // the same refusal for the caller.
    return OS_VERIFY_SIG_ERR_MISMATCH;
}

} // namespace

extern "C" void OsVerifySignatureRegLogFunc(OsVerifySignatureLogFunc fn)
{
    g_logFunc.store(fn);
}

// Works in locals and touches the shared state only at the end, so a refused call leaves an
// earlier key and setting in force.
extern "C" uint32_t OsVerifySignatureInit(const char *cfgPath, uint32_t pathLen)
{
    if (cfgPath == nullptr || pathLen == 0 || pathLen > OS_VERIFY_SIG_CFG_PATH_MAX) {
        VSIG_LOG("invalid cfgPath or pathLen %u.", pathLen);
        return OS_VERIFY_SIG_ERR_PARAM;
    }
    // Stops at a NUL within pathLen, or takes exactly pathLen characters when there is none, so
    // cfgPath need not be terminated there.
    std::string cfgDir(cfgPath, strnlen(cfgPath, pathLen));
    if (cfgDir.empty()) {
        VSIG_LOG("empty cfgPath.");
        return OS_VERIFY_SIG_ERR_PARAM;
    }
    bool allowUnsigned = AllowUnsigned();
    std::string keyPath;
    PkeyPtr key;
    uint32_t ret = OS_VERIFY_SIG_OK;
    if (!KeyPath(&keyPath)) {
        ret = OS_VERIFY_SIG_ERR_NO_KEY;
    } else {
        char realKey[PATH_MAX];
        std::string cfgReal;
        // Links and ".." must be resolved before the placement test, which only compares text.
        if (realpath(keyPath.c_str(), realKey) == nullptr) {
            VSIG_LOG("public key %s not found.", keyPath.c_str());
            ret = OS_VERIFY_SIG_ERR_NO_KEY;
        } else if (ResolveDir(cfgDir, &cfgReal) && IsInside(realKey, cfgReal)) {
            // Never trust a key the user could have put next to the list.
            VSIG_LOG("public key %s lies inside the configuration directory.",
                     realKey);
            // Returns at once instead of setting ret, so the developer setting cannot override
            // this refusal.
            return OS_VERIFY_SIG_ERR_KEY_PLACE;
        } else {
            key = LoadKey(realKey);
            if (!key) {
                ret = OS_VERIFY_SIG_ERR_NO_KEY;
            }
        }
    }
    if (ret != OS_VERIFY_SIG_OK && !allowUnsigned) {
        return ret;
    }
    if (ret != OS_VERIFY_SIG_OK) {
        VSIG_LOG(
                 "developer setting %s: no public key, boot lists are accepted unchecked.",
                 OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // The key is null here when the developer setting let a missing key pass; that also drops a
    // key loaded earlier.
    g_key = std::move(key);
    g_allowUnsigned = allowUnsigned;
    g_initDone = true;
    return OS_VERIFY_SIG_OK;
}

extern "C" uint32_t OsVerifySignature(const char *path, uint32_t pathSize, const void *content,
                                      uint32_t contentSize)
{
    // For "/a/b" pathSize must be 5: strnlen finds 4 characters, which is 5 - 1. The minimum of 2
    // rules out an empty path.
    if (path == nullptr || pathSize < 2 || strnlen(path, pathSize) != pathSize - 1 ||
        (content == nullptr && contentSize != 0)) {
        VSIG_LOG("invalid path, pathSize %u or content.", pathSize);
        return OS_VERIFY_SIG_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_initDone) {
        VSIG_LOG("signature check not initialised.");
        return OS_VERIFY_SIG_ERR_NOT_INIT;
    }
    std::string sigPath = std::string(path) + OS_VERIFY_SIG_SUFFIX;
    std::vector<unsigned char> sig;
    uint32_t ret = ReadSignature(sigPath, &sig);
    // With no key loaded, a readable signature is treated like a missing one. An unreadable
    // signature skips this branch and is refused even under the developer setting.
    if (ret == OS_VERIFY_SIG_ERR_UNSIGNED || (ret == OS_VERIFY_SIG_OK && !g_key)) {
        if (g_allowUnsigned) {
            VSIG_LOG("developer setting %s: %s accepted without signature check.",
                     OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, path);
            return OS_VERIFY_SIG_OK;
        }
        VSIG_LOG("%s has no signature %s.", path, sigPath.c_str());
        return OS_VERIFY_SIG_ERR_UNSIGNED;
    }
    if (ret != OS_VERIFY_SIG_OK) {
        VSIG_LOG("signature %s unreadable.", sigPath.c_str());
        return ret;
    }
    // g_key cannot be null here, because the branch above has already returned for a readable
    // signature without a key.
    ret = CheckSignature(g_key.get(), sig, content, contentSize);
    if (ret != OS_VERIFY_SIG_OK) {
        VSIG_LOG("signature of %s refused, ret = 0x%x.", path, ret);
    }
    return ret;
}
