// The TLS layer's start-up and its control-parameter sets: each set collects the caller's TLS
// settings and is finalised into one OpenSSL client context that speaks TLS 1.2 only.
#include "https_tls_internal.h"

#include "vyra_common.h"
#include "vyra_encrypt.h"
#include "vyra_os_mem.h"

#include <dirent.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

extern "C" {

// Turns the caller's TLS settings into an OpenSSL context that connections can find by host.
// VQSP_HTTPS_Init comes first and builds the shared tables; a set is then created, filled by the
// setters and finalised, after which the setters refuse it and it can be bound to a URL or made
// the default. During a handshake HttpsVerifyPeer finds its way from OpenSSL's objects back to the
// set through the context's extra data. Destroying a set unbinds it and releases what it owns.
VYRA_HTTPS_CLT_API uint32_t g_ulHttpsInitTimes = 0;
// Guards g_ulHttpsInitTimes, so that threads calling VQSP_HTTPS_Init together build the tables
// only once.
VYRA_HTTPS_CLT_API OsMutex g_stInitMutex = OS_MUTEX_INITIALIZER;
VYRA_HTTPS_CLT_API uint32_t g_ulHTTPSClientDebugSwitch = 0;
// In seconds. Written and read with relaxed atomics because select may run while it is changed;
// the value stands alone and orders no other memory.
VYRA_HTTPS_CLT_API uint32_t g_ulSSL_ShakeHand_Timeout = 3;
// Counts single integers, not pairs: 12 digest-and-key pairs make 24, the form
// SSL_CTX_set1_sigalgs expects. It must change together with kSigAlgs. Without extern, a C++
// constant would not be visible outside this source.
VYRA_HTTPS_CLT_API extern const uint32_t httpclt_siglistlen = 24;

// Each id is 0x0300 followed by the two-byte suite number, as OpenSSL forms it: 0x0300C030 is
// suite 0xC030. Anonymous and NULL suites can be looked up here, but httpsInnerSetCipherList
// leaves them out.
VYRA_HTTPS_CLT_API extern const HttpsCipherName gstHttpsCiphers[HTTPS_CIPHER_TABLE_SIZE] = {
    {0x0300C030, "ECDHE-RSA-AES256-GCM-SHA384"},
    {0x0300C02F, "ECDHE-RSA-AES128-GCM-SHA256"},
    {0x0300C02C, "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {0x0300C02B, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {0x0300002F, "AES128-SHA"},
    {0x03000035, "AES256-SHA"},
    {0x0300003C, "AES128-SHA256"},
    {0x0300003D, "AES256-SHA256"},
    {0x03000032, "DHE-DSS-AES128-SHA"},
    {0x03000033, "DHE-RSA-AES128-SHA"},
    {0x03000034, "ADH-AES128-SHA"},
    {0x03000038, "DHE-DSS-AES256-SHA"},
    {0x03000039, "DHE-RSA-AES256-SHA"},
    {0x03000040, "DHE-DSS-AES128-SHA256"},
    {0x0300003A, "ADH-AES256-SHA"},
    {0x0300003B, "NULL-SHA256"},
    {0x03000067, "DHE-RSA-AES128-SHA256"},
    {0x0300006A, "DHE-DSS-AES256-SHA256"},
    {0x0300006B, "DHE-RSA-AES256-SHA256"},
    {0x0300006C, "ADH-AES128-SHA256"},
    {0x0300006D, "ADH-AES256-SHA256"},
    {0x0300009C, "AES128-GCM-SHA256"},
    {0x0300009D, "AES256-GCM-SHA384"},
    {0x0300009E, "DHE-RSA-AES128-GCM-SHA256"},
    {0x0300009F, "DHE-RSA-AES256-GCM-SHA384"},
    {0x030000A2, "DHE-DSS-AES128-GCM-SHA256"},
    {0x030000A3, "DHE-DSS-AES256-GCM-SHA384"},
};

} // extern "C"

namespace {

constexpr const char *kHttpsLogModule = "https_ssl";

constexpr const char *kVersionBanner = "VQSP HTTPS client TLS layer 1.0 (OpenSSL 3, TLS 1.2)";

// Suites offered when a set names none.
constexpr uint32_t kDefaultSuites[] = {0x0300C030, 0x0300C02F, 0x0300C02C, 0x0300C02B, 0x0300009E, 0x0300009F};

// SHA-512, -384, -256 and -224, each with RSA, then DSA, then ECDSA.
const int kSigAlgs[] = {
    NID_sha512, EVP_PKEY_RSA, NID_sha384, EVP_PKEY_RSA, NID_sha256, EVP_PKEY_RSA, NID_sha224, EVP_PKEY_RSA,
    NID_sha512, EVP_PKEY_DSA, NID_sha384, EVP_PKEY_DSA, NID_sha256, EVP_PKEY_DSA, NID_sha224, EVP_PKEY_DSA,
    NID_sha512, EVP_PKEY_EC,  NID_sha384, EVP_PKEY_EC,  NID_sha256, EVP_PKEY_EC,  NID_sha224, EVP_PKEY_EC,
};
// Ties the list to the length published in httpclt_siglistlen, which is what BuildContext passes
// on; a longer or shorter list stops the build.
static_assert(sizeof(kSigAlgs) / sizeof(kSigAlgs[0]) == 24, "signature-algorithm list");

// Room for one name with its separator or terminator, so the longest name accepted has 63
// characters.
constexpr size_t kCipherNameRoom = 64;

// Lets each early return in BuildContext drop the half-built context.
struct CtxFree {
    void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
};

// The first check of every setter: a set that exists and is not finalised.
uint32_t CheckWritable(const HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    // Finalising carries the settings into the OpenSSL context, so a later change would leave set
    // and context at odds; it is refused instead.
    return set->finalised != 0 ? HTTPS_E_FINALISED : HTTPS_OK;
}

// Drops the path stored before, then stores the path in the local code page.
uint32_t StoreLocalPath(char *&field, const char *path)
{
    // The old path goes first, so after a failed conversion the set has neither the old path nor
    // the new one, and path must not point at the stored text itself.
    HttpsFreeText(field);
    field = KXUP_Utf8ToLocale(path);
    return field == nullptr ? HTTPS_E_MEMORY : HTTPS_OK;
}

bool EndsWithPem(const char *name)
{
    size_t n = std::strlen(name);
    // No dot is asked for, so "root.pem" and "rootpem" both match. The length test keeps the
    // comparison from starting before the name.
    return n >= 3 && KSOP_StriCmp(name + n - 3, "pem") == 0;
}

uint32_t LoadTrustCa(SSL_CTX *ctx, const char *path, uint32_t type)
{
    if (type == HTTPS_FILETYPE_PEM) {
        // A PEM file may hold several certificates, and repeated calls add to the same store, so
        // the single file and the list can be used together.
        return SSL_CTX_load_verify_locations(ctx, path, nullptr) == 1 ? HTTPS_OK : HTTPS_E_TRUST_CA;
    }
    if (type == HTTPS_FILETYPE_DER) {
        // The lookup belongs to the certificate store and is freed along with it, so nothing is
        // released here.
        X509_LOOKUP *lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_file());
        if (lookup != nullptr && X509_LOOKUP_load_file(lookup, path, X509_FILETYPE_ASN1) == 1) {
            return HTTPS_OK;
        }
    }
    return HTTPS_E_TRUST_CA;
}

// Index of the set in its context's extra data, for the verification step.
int SetIndex()
{
    // The static is initialised a single time, even when threads meet here. Storing the set and
    // reading it back must use the same index, so both go through this function.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool HasSubjectAltName(X509 *cert)
{
    // The -1 starts the search at the first extension. Position 0 is a find as well, hence the
    // comparison with >= 0.
    return cert != nullptr && X509_get_ext_by_NID(cert, NID_subject_alt_name, -1) >= 0;
}

// Verification under verify mode 1. The peer's host or address (set on the TLS object at
// connect) is held against the certificate only when the certificate names its subjects in
// alternative names; a certificate without them passes on its chain alone, as before. The set's
// own callback then sees the verdict and has the last word.
} // namespace

int HttpsVerifyPeer(int preverify, X509_STORE_CTX *store)
{
    int err = X509_STORE_CTX_get_error(store);
    if (preverify == 0 && (err == X509_V_ERR_HOSTNAME_MISMATCH || err == X509_V_ERR_IP_ADDRESS_MISMATCH) &&
        !HasSubjectAltName(X509_STORE_CTX_get_current_cert(store))) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        preverify = 1;
    }
    // The callback gets no user argument, so the set is reached in steps: store context, TLS
    // object, its SSL context, then the pointer BuildContext put there. If a link is missing, the
    // verdict in preverify stands.
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const HttpsCtlPara *set = nullptr;
    if (ssl != nullptr) {
        set = static_cast<const HttpsCtlPara *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SetIndex()));
    }
    if (set != nullptr && set->verifyCallback != nullptr) {
        return set->verifyCallback(preverify, store);
    }
    return preverify;
}

namespace {

uint32_t BuildContext(HttpsCtlPara *set, SSL_CTX **out)
{
    const SSL_METHOD *method = TLS_client_method();
    if (method == nullptr) {
        return HTTPS_E_NO_METHOD;
    }
    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(method));
    if (!ctx) {
        return HTTPS_E_CONTEXT;
    }
    if (SSL_CTX_set1_sigalgs(ctx.get(), kSigAlgs, static_cast<long>(httpclt_siglistlen)) != 1) {
        HTTPS_LOG(1, "VQSP_HTTPS_FinalCtlPara:SSL_CTX_set1_sigalgs failed!");
        return HTTPS_E_CONTEXT;
    }
    if (set->certFile != nullptr) {
        int ok = 0;
        if (set->certFileType == HTTPS_FILETYPE_PEM) {
            // In a PEM chain file the client's own certificate comes first and its intermediates
            // follow; the DER call below takes a single certificate.
            ok = SSL_CTX_use_certificate_chain_file(ctx.get(), set->certFile);
        } else if (set->certFileType == HTTPS_FILETYPE_DER) {
            ok = SSL_CTX_use_certificate_file(ctx.get(), set->certFile, SSL_FILETYPE_ASN1);
        }
        // An unknown file type leaves ok at 0 and so ends here too, as a certificate error.
        if (ok != 1) {
            return HTTPS_E_CERT_FILE;
        }
    }
    // Must come before the key is loaded, because the default password callback reads this pointer
    // while the key is being decrypted. OpenSSL keeps the pointer and not a copy, so the text
    // stays owned by the set.
    if (set->keyPassword != nullptr) {
        SSL_CTX_set_default_passwd_cb_userdata(ctx.get(), set->keyPassword);
    }
    if (set->keyFile != nullptr) {
        if (set->keyFileType != HTTPS_FILETYPE_PEM && set->keyFileType != HTTPS_FILETYPE_DER) {
            return HTTPS_E_KEY_TYPE;
        }
        int type = set->keyFileType == HTTPS_FILETYPE_PEM ? SSL_FILETYPE_PEM : SSL_FILETYPE_ASN1;
        // With a certificate already loaded, OpenSSL also compares the two, so a key that belongs
        // to another certificate fails here. Loading the key first would move that failure
        // elsewhere.
        if (SSL_CTX_use_PrivateKey_file(ctx.get(), set->keyFile, type) != 1) {
            return HTTPS_E_KEY_FILE;
        }
    }
    if (set->trustCaFile != nullptr && LoadTrustCa(ctx.get(), set->trustCaFile, set->trustCaFileType) != HTTPS_OK) {
        return HTTPS_E_TRUST_CA;
    }
    // One entry that cannot be loaded fails the whole set, so a missing CA file shows when
    // finalising and not later as a refused server.
    for (uint32_t i = 0; i < set->trustCaCount; ++i) {
        if (LoadTrustCa(ctx.get(), set->trustCaList[i].path, set->trustCaList[i].type) != HTTPS_OK) {
            HTTPS_LOG(1, "VQSP_HTTPS_FinalCtlPara:trust CA %u could not be loaded", i);
            return HTTPS_E_TRUST_CA;
        }
    }
    if (set->verifyMode > 1) {
        return HTTPS_E_VERIFY_MODE;
    }
    if (set->verifyMode == 1) {
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, HttpsVerifyPeer);
    } else {
        // In mode 0 the handshake goes on whatever the chain check finds. The callback, which may
        // be null, is called directly and not through HttpsVerifyPeer.
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, set->verifyCallback);
    }
    // Allows up to ten intermediate CA certificates between the peer's certificate and the trust
    // anchor.
    SSL_CTX_set_verify_depth(ctx.get(), 10);
    const uint32_t *ids = kDefaultSuites;
    uint32_t count = sizeof(kDefaultSuites) / sizeof(kDefaultSuites[0]);
    const char *dhFile = nullptr;
    // A DH file goes along only with the caller's own suites; with the defaults dhFile stays null.
    if (set->cipherIds != nullptr) {
        if (set->cipherCount == 0) {
            return HTTPS_E_PARAM;
        }
        ids = set->cipherIds;
        count = set->cipherCount;
        dhFile = set->dhFile;
    }
    if (kxup_set_tls_cipher_list(ctx.get(), static_cast<int32_t>(count), ids, dhFile) != 0) {
        return HTTPS_E_CIPHER_LIST;
    }
    uint64_t options = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_3;
    if ((set->version & HTTPS_SSL_VERSION_TLS12) == 0) {
        options |= SSL_OP_NO_TLSv1_2;
    }
    SSL_CTX_set_options(ctx.get(), options);
    // Writes behave as a socket's send: a part may be taken, and the caller goes on from where
    // it stands.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Stores a bare pointer: the context does not own the set, which must therefore outlive every
    // handshake verified through this context.
    if (SSL_CTX_set_ex_data(ctx.get(), SetIndex(), set) != 1) {
        return HTTPS_E_CONTEXT;
    }
    *out = ctx.release();
    return HTTPS_OK;
}

uint32_t CreateTables()
{
    uint32_t ret = URLCTL_init();
    if (ret != HTTPS_OK) {
        return ret;
    }
    ret = SSLSOC_init();
    if (ret != HTTPS_OK) {
        (void)URLCTL_destroy();
        return ret;
    }
    ret = SSLSES_init();
    // Undone in reverse order, so a failed start leaves no earlier table behind and the next
    // VQSP_HTTPS_Init can begin afresh.
    if (ret != HTTPS_OK) {
        (void)SSLSOC_destroy();
        (void)URLCTL_destroy();
    }
    return ret;
}

} // namespace

extern "C" {

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_Init(void)
{
    HttpsTableLock lock(&g_stInitMutex);
    // Only the first success does the work. After a failure the count is still 0, so the next call
    // tries everything again; later calls just raise the count.
    if (g_ulHttpsInitTimes == 0) {
        uint64_t opts = 0;
        // The switch influences the library's start only here, so it must be set before the first
        // successful call to have that effect.
        if (g_ulHTTPSClientDebugSwitch != 0) {
            opts = OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;
        }
        if (OPENSSL_init_ssl(opts, nullptr) != 1) {
            HTTPS_LOG(1, "VQSP_HTTPS_Init:SSL library init failed!");
            return HTTPS_E_LIB_INIT;
        }
        uint32_t ret = CreateTables();
        if (ret != HTTPS_OK) {
            HTTPS_LOG(1, "VQSP_HTTPS_Init:table init failed!ret=0x%x", ret);
            return ret;
        }
    }
    ++g_ulHttpsInitTimes;
    return HTTPS_OK;
}

// The layer stays initialised for the life of the process.
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_Uninit(void)
{
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_CreateCtlPara(HttpsCtlPara **set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    // The zeroed memory is a state the other functions rely on: null texts and lists, verify mode
    // 0, not finalised. The caller owns the set and gives it back through
    // VQSP_HTTPS_DestroyCtlPara.
    auto *created = static_cast<HttpsCtlPara *>(OsMemCalloc(1, sizeof(HttpsCtlPara)));
    if (created == nullptr) {
        return HTTPS_E_MEMORY;
    }
    created->version = HTTPS_SSL_VERSION_TLS12;
    *set = created;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetSslVersion(HttpsCtlPara *set, uint32_t version)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (version != HTTPS_SSL_VERSION_TLS12) {
        return HTTPS_E_PARAM;
    }
    set->version = static_cast<uint16_t>(version);
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCertificateChainFile(HttpsCtlPara *set, const char *path, uint32_t type)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (path == nullptr || type != HTTPS_FILETYPE_PEM) {
        return HTTPS_E_PARAM;
    }
    ret = StoreLocalPath(set->certFile, path);
    if (ret == HTTPS_OK) {
        set->certFileType = type;
    }
    return ret;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetPrivateKeyFile(HttpsCtlPara *set, const char *path, uint32_t type,
                                                        const char *password)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (path == nullptr || type != HTTPS_FILETYPE_PEM) {
        return HTTPS_E_PARAM;
    }
    ret = StoreLocalPath(set->keyFile, path);
    if (ret != HTTPS_OK) {
        return ret;
    }
    set->keyFileType = type;
    // Goes even when no new password is given, since it belonged to the previous key.
    HttpsWipeAndFreeText(set->keyPassword);
    if (password != nullptr) {
        set->keyPassword = HttpsCopyText(password, std::strlen(password));
        if (set->keyPassword == nullptr) {
            // The new path is released as well, so that a key is not kept without the password it
            // was given with.
            HttpsFreeText(set->keyFile);
            return HTTPS_E_MEMORY;
        }
    }
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFile(HttpsCtlPara *set, const char *path, uint32_t type)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (path == nullptr || (type != HTTPS_FILETYPE_PEM && type != HTTPS_FILETYPE_DER)) {
        return HTTPS_E_PARAM;
    }
    ret = StoreLocalPath(set->trustCaFile, path);
    if (ret == HTTPS_OK) {
        set->trustCaFileType = type;
    }
    return ret;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFileList(HttpsCtlPara *set, const HttpsTrustCa *entries,
                                                         uint32_t count)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (entries == nullptr || count == 0) {
        return HTTPS_E_PARAM;
    }
    // Built in full before the old list is released, so a shortage of memory keeps the old one.
    // The entries are copied, and the caller's array is not needed afterwards.
    auto *list = static_cast<HttpsTrustCa *>(OsMemCalloc(count, sizeof(HttpsTrustCa)));
    if (list == nullptr) {
        return HTTPS_E_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        list[i] = entries[i];
        // A caller's path may fill its array to the last byte; the terminator is forced so that
        // loading cannot read past it.
        list[i].path[sizeof(list[i].path) - 1] = '\0';
    }
    if (set->trustCaList != nullptr) {
        (void)OsMemFree(set->trustCaList);
    }
    // The new list replaces the earlier one; calls do not add up.
    set->trustCaList = list;
    set->trustCaCount = count;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFileListInDir(HttpsCtlPara *set, const char *directory)
{
    if (set == nullptr || directory == nullptr) {
        return HTTPS_E_PARAM;
    }
    DIR *dir = opendir(directory);
    if (dir == nullptr) {
        HTTPS_LOG(1, "VQSP_HTTPS_SetTrustCaFileListInDir:open dir failed!");
        return HTTPS_E_CA_DIR;
    }
    HttpsTrustCa found[HTTPS_MAX_CA_FILES_IN_DIR];
    uint32_t count = 0;
    // readdir gives no sorted order, so when more files match than HTTPS_MAX_CA_FILES_IN_DIR, the
    // file system decides which ones are taken. The count test keeps the writes inside found.
    for (struct dirent *d = readdir(dir); d != nullptr && count < HTTPS_MAX_CA_FILES_IN_DIR; d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0 || !EndsWithPem(d->d_name)) {
            continue;
        }
        HttpsTrustCa &e = found[count++];
        // The array starts uninitialised. Zeroing the entry gives the path its terminator, as the
        // copy below takes at most one byte less than the field holds.
        std::memset(&e, 0, sizeof(e));
        // A longer path is cut: its file then fails to load when the set is finalised.
        std::string path = std::string(directory) + "/" + d->d_name;
        std::memcpy(e.path, path.c_str(), std::min(path.size(), sizeof(e.path) - 1));
        e.type = HTTPS_FILETYPE_PEM;
    }
    (void)closedir(dir);
    // A finalised set gets the same answer as a directory without a match, unlike in the other
    // setters, which return HTTPS_E_FINALISED.
    if (count == 0 || set->finalised != 0) {
        return HTTPS_E_NO_CA_IN_DIR;
    }
    return VQSP_HTTPS_SetTrustCaFileList(set, found, count) == HTTPS_OK ? HTTPS_OK : HTTPS_E_NO_CA_IN_DIR;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerifyMode(HttpsCtlPara *set, uint32_t mode)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (mode > 1) {
        return HTTPS_E_PARAM;
    }
    set->verifyMode = mode;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerify(HttpsCtlPara *set, HttpsAppCheckFunc check)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (check == nullptr) {
        return HTTPS_E_PARAM;
    }
    // Storing the check is not enough to have it run: the set's verify mode must also be 1. It is
    // called after the handshake, with the peer's certificate and the socket's user data.
    set->appCheck = check;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerifyCallBackEx(HttpsCtlPara *set, HttpsVerifyCallback callback)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (callback == nullptr) {
        return HTTPS_E_PARAM;
    }
    // Under mode 1 its answer replaces the verdict of HttpsVerifyPeer; under mode 0 it is handed
    // straight to OpenSSL.
    set->verifyCallback = callback;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCipherList(HttpsCtlPara *set, const uint32_t *ids, uint32_t count,
                                                    const char *dhFile)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    if (ids == nullptr) {
        return HTTPS_E_PARAM;
    }
    // An empty list is accepted without effect: suites set earlier stay, and with none set the
    // defaults apply.
    if (count == 0) {
        return HTTPS_OK;
    }
    auto *copy = static_cast<uint32_t *>(OsMemCalloc(count, sizeof(uint32_t)));
    char *dh = dhFile != nullptr ? HttpsCopyText(dhFile, std::strlen(dhFile)) : nullptr;
    // Both copies must exist before anything old is released, so a shortage of memory leaves the
    // set's suites and DH file as they were.
    if (copy == nullptr || (dhFile != nullptr && dh == nullptr)) {
        if (copy != nullptr) {
            (void)OsMemFree(copy);
        }
        HttpsFreeText(dh);
        return HTTPS_E_MEMORY;
    }
    std::memcpy(copy, ids, count * sizeof(uint32_t));
    if (set->cipherIds != nullptr) {
        (void)OsMemFree(set->cipherIds);
    }
    HttpsFreeText(set->dhFile);
    set->cipherIds = copy;
    set->cipherCount = count;
    set->dhFile = dh;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_FinalCtlPara(HttpsCtlPara *set)
{
    uint32_t ret = CheckWritable(set);
    if (ret != HTTPS_OK) {
        return ret;
    }
    SSL_CTX *ctx = nullptr;
    ret = BuildContext(set, &ctx);
    if (ret != HTTPS_OK) {
        HTTPS_LOG(1, "VQSP_HTTPS_FinalCtlPara failed!ret=0x%x", ret);
        return ret;
    }
    // Reached only after complete success. A failed attempt leaves the set open, so the caller can
    // correct a setting and finalise again.
    set->context = ctx;
    set->finalised = 1;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetDefaultCtlPara(HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    // Only a finalised set has the context from which HTTPS_ConnectWithErr makes its TLS objects.
    if (set->finalised == 0) {
        return HTTPS_E_NOT_FINALISED;
    }
    return URLCTL_SetDefaultHnd(set);
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCtlParaToUrl(const char *url, HttpsCtlPara *set)
{
    if (set == nullptr || url == nullptr) {
        return HTTPS_E_PARAM;
    }
    if (g_pstUrlCtlList == nullptr) {
        return HTTPS_E_NOT_INIT;
    }
    if (set->finalised == 0) {
        return HTTPS_E_NOT_FINALISED;
    }
    // Copied before the binding, because nothing may fail once URLCTL_SetUrlHnd has succeeded;
    // otherwise the set could be bound to one URL and name another.
    char *copy = HttpsCopyText(url, std::strlen(url));
    if (copy == nullptr) {
        return HTTPS_E_MEMORY;
    }
    uint32_t ret = URLCTL_SetUrlHnd(url, set);
    if (ret != HTTPS_OK) {
        HttpsFreeText(copy);
        return ret;
    }
    HttpsFreeText(set->url);
    set->url = copy;
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DeleteCtlParaToUrl(HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    // Ends the binding only; the set itself lives on and still needs VQSP_HTTPS_DestroyCtlPara.
    return URLCTL_RemoveHnd(set);
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DestroyCtlPara(HttpsCtlPara *set)
{
    if (set == nullptr) {
        return HTTPS_E_PARAM;
    }
    (void)URLCTL_RemoveHnd(set);
    // The set is unbound first, so that a lookup by host does not find it while its parts are
    // released. SSL_CTX_free drops one reference; a TLS object made from the context holds its
    // own.
    if (set->context != nullptr) {
        SSL_CTX_free(set->context);
    }
    HttpsFreeText(set->certFile);
    HttpsFreeText(set->keyFile);
    HttpsWipeAndFreeText(set->keyPassword);
    HttpsFreeText(set->trustCaFile);
    HttpsFreeText(set->url);
    HttpsFreeText(set->dhFile);
    if (set->cipherIds != nullptr) {
        (void)OsMemFree(set->cipherIds);
    }
    if (set->trustCaList != nullptr) {
        (void)OsMemFree(set->trustCaList);
    }
    // Comes last, since the pointers in the set are needed for the releases above. A memset just
    // before the free might be optimised away; this call is not.
    OPENSSL_cleanse(set, sizeof(*set));
    (void)OsMemFree(set);
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetSslShakeHandTimeOut(uint32_t seconds)
{
    // At 20 tries a second the limits mean 60 to 1200 tries in one HTTPS_Select call, which can
    // hold up its caller for that time.
    if (seconds < 3 || seconds > 60) {
        return HTTPS_E_PARAM;
    }
    __atomic_store_n(&g_ulSSL_ShakeHand_Timeout, seconds, __ATOMIC_RELAXED);
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DebugSwitchSet(uint32_t, uint32_t level)
{
    if (level >= 2 && level <= 5) {
        // Level 2 sets 0x04 and level 5 sets 0x20; the four possible bits make up the 0x3C that
        // level 0 clears. Levels add up and do not replace one another.
        __atomic_fetch_or(&g_ulHTTPSClientDebugSwitch, 1u << level, __ATOMIC_RELAXED);
        return HTTPS_OK;
    }
    if (level == 0) {
        __atomic_fetch_and(&g_ulHTTPSClientDebugSwitch, ~0x3Cu, __ATOMIC_RELAXED);
        return HTTPS_OK;
    }
    // Level 1 and levels above 5 change nothing and come back as the result.
    return level;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SslLibGetLastError(void)
{
    // Takes the oldest entry off the calling thread's queue, so it must run on the thread where
    // the call failed. Repeated calls walk through the errors until 0 comes back.
    return static_cast<uint32_t>(ERR_get_error());
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetVersion(char *buffer, uint32_t size)
{
    size_t n = std::strlen(kVersionBanner);
    // The size must exceed the text's length by at least one for the terminator; a smaller buffer
    // is refused and stays untouched.
    if (buffer == nullptr || size <= n) {
        return HTTPS_E_PARAM;
    }
    std::memcpy(buffer, kVersionBanner, n + 1);
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API void VQSP_HTTPS_setCAKeyUsageMandatoryCheck(void) {}

VYRA_HTTPS_CLT_API const char *HTTP_GetCipherTextById(uint32_t id)
{
    // The text found belongs to the static table and must not be freed. An id outside the table
    // gives null, which callers have to expect.
    for (const HttpsCipherName &c : gstHttpsCiphers) {
        if (c.id == id) {
            return c.name;
        }
    }
    return nullptr;
}

VYRA_HTTPS_CLT_API int httpsInnerSetCipherList(SSL_CTX *context, const uint32_t *ids, uint32_t count)
{
    if (context == nullptr || ids == nullptr || count == 0) {
        return 0;
    }
    // A name of at most 63 characters plus its separator or the final terminator takes up to 64
    // bytes, so two suites fit into 128 bytes with the end included.
    size_t size = kCipherNameRoom * count;
    std::unique_ptr<char, void (*)(char *)> list(static_cast<char *>(OsMemCalloc(1, size)),
                                                 [](char *p) { (void)OsMemFree(p); });
    if (!list) {
        return 0;
    }
    size_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = HTTP_GetCipherTextById(ids[i]);
        // Suites that drop the server's authentication or the encryption are never offered.
        if (name == nullptr || std::strlen(name) >= kCipherNameRoom || std::strncmp(name, "ADH-", 4) == 0 ||
            std::strncmp(name, "NULL-", 5) == 0) {
            // A skipped suite does not fail the call; the others are still offered, and only a
            // list with none left gives 0.
            continue;
        }
        if (used != 0) {
            // Overwrites the terminator copied with the previous name, so the text is complete
            // after each round: "A", then "A:B".
            list.get()[used++] = ':';
        }
        size_t n = std::strlen(name);
        std::memcpy(list.get() + used, name, n + 1);
        used += n;
    }
    return used != 0 && SSL_CTX_set_cipher_list(context, list.get()) == 1 ? 1 : 0;
}

} // extern "C"
