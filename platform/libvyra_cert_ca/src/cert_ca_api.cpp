/*
 * The sixteen calls of the secure-element library. Keys are RSA keys of OpenSSL kept as sealed
 * PKCS #8 objects named by their index; the legacy certificates and data are sealed objects of
 * their own. Nothing here leaves a clear key or password behind in memory.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cert_ca_log.h"
#include "cert_ca_store.h"
#include "vyra_cert_ca.h"
#include "vyra_om_cust_util.h"

using certca::Secret;
using certca::Store;

namespace {

// Object names share one namespace with those KeyObject, GmObject and DataObject build. Changing a
// name makes objects already stored under it unreachable.
constexpr char kLegacyCertObject[] = "legacy_rsa_cert";
constexpr char kJksObject[] = "legacy_jks";
// An ordinary key index: ImportRsaPriKey, RsaGenKeypair and ObjectDelete called with index 1 act
// on this same key.
constexpr uint32_t kLegacyRsaIndex = 1u;
constexpr size_t kMaxPemText = 64u * 1024u;
constexpr uint32_t kMinRsaBits = 2048u;
constexpr uint32_t kMaxRsaBits = 8192u;

// These deleters let the handles release their OpenSSL objects on each early return; unique_ptr
// does not call them for null.
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

std::string KeyObject(uint32_t index)
{
    return "rsa_" + std::to_string(index);
}

std::string GmObject(uint32_t which)
{
    return "legacy_gm_" + std::to_string(which);
}

std::string DataObject(uint32_t id)
{
    return "data_" + std::to_string(id);
}

/* The pass phrase of a key read: the given text, never a prompt. */
int PassFromText(char *buf, int size, int /*rwflag*/, void *u)
{
    const char *pwd = static_cast<const char *>(u);
    if (pwd == nullptr || size <= 0) {
        return -1;
    }
    const size_t n = strnlen(pwd, static_cast<size_t>(size));
    // A full count means no terminator within the buffer. Such a pass phrase is refused rather
    // than cut short: with size 8, seven characters pass and eight do not.
    if (n >= static_cast<size_t>(size)) {
        return -1;
    }
    std::memcpy(buf, pwd, n);
    return static_cast<int>(n);
}

// Given no callback, OpenSSL would ask for a pass phrase on the terminal and could block the
// service. This one makes an encrypted key without a password fail instead.
int NoPass(char * /*buf*/, int /*size*/, int /*rwflag*/, void * /*u*/)
{
    return -1;
}

Pkey ReadRsaPem(const char *pem, uint32_t len, const char *pwd)
{
    if (pem == nullptr || len == 0u || len > kMaxPemText) {
        return nullptr;
    }
    // The BIO reads straight from the caller's memory without copying it, so pem has to outlive
    // the read. The length is explicit, so the text needs no terminator.
    Bio bio(BIO_new_mem_buf(pem, static_cast<int>(len)));
    if (!bio) {
        return nullptr;
    }
    const bool withPwd = pwd != nullptr && pwd[0] != '\0';
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, withPwd ? PassFromText : NoPass,
                                     withPwd ? const_cast<char *>(pwd) : nullptr));
    // Keys of other kinds, such as EC, parse well but are turned away here, because the sign and
    // decrypt calls set RSA paddings.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        return nullptr;
    }
    return key;
}

// Encodes the key and replaces or creates the object of its index; the caller keeps ownership of
// key. GetKey is the counterpart that decodes it.
int PutKey(uint32_t index, EVP_PKEY *key)
{
    unsigned char *der = nullptr;
    const int n = i2d_PrivateKey(key, &der);
    if (n <= 0 || der == nullptr) {
        return CERT_CA_ERR_KEY;
    }
    const int r = Store::Instance().Put(KeyObject(index), der, static_cast<size_t>(n));
    // The buffer OpenSSL allocated holds the private key in clear, so it is wiped as it is freed,
    // whether or not Put succeeded.
    OPENSSL_clear_free(der, static_cast<size_t>(n));
    return r;
}

// Store's error code is passed on as it is, and *out is set only on success.
int GetKey(uint32_t index, Pkey *out)
{
    Secret der;
    const int r = Store::Instance().Get(KeyObject(index), &der);
    if (r != CERT_CA_OK) {
        return r;
    }
    // The decoder advances the pointer it is given, so it gets a copy.
    const unsigned char *p = der.data();
    Pkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        return CERT_CA_ERR_KEY;
    }
    *out = std::move(key);
    return CERT_CA_OK;
}

bool ValidIndex(uint32_t index)
{
    return index <= CERT_CA_INDEX_MAX;
}

/* A text of the legacy SM2 block: NUL-terminated inside its area. */
bool TextInArea(const uint8_t *block, uint32_t offset, uint32_t end)
{
    // Searching stops at the end of the area, so a text that fills it completely fails. A later
    // string read of an accepted text cannot run into the next area.
    return std::memchr(block + offset, '\0', end - offset) != nullptr;
}

// Lets calls that parse or generate a key, or export data, answer CERT_CA_ERR_NOT_INIT before
// doing that work.
int CheckOpen()
{
    return Store::Instance().IsOpen() ? CERT_CA_OK : CERT_CA_ERR_NOT_INIT;
}

}  // namespace

extern "C" {

int TeecInit(void)
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (storage == nullptr || storage[0] == '\0') {
        CERT_CA_LOG_ERR("no storage directory: the object folder stays closed");
        return CERT_CA_ERR_STORE;
    }
    return Store::Instance().Open(std::string(storage) + "/" + CERT_CA_DIR);
}

int TeecClose(void)
{
    Store::Instance().Close();
    return CERT_CA_OK;
}

int RsaPrvKeySign(uint32_t index, const uint8_t *digest, uint32_t digestLen, uint8_t *sig, uint32_t *sigLen)
{
    // The digest must be 32 bytes, the size of SHA-256, because that hash is named in the
    // signature below.
    if (!ValidIndex(index) || digest == nullptr || digestLen != 32u || sig == nullptr || sigLen == nullptr) {
        return CERT_CA_ERR_PARAM;
    }
    Pkey key;
    int r = GetKey(index, &key);
    if (r != CERT_CA_OK) {
        return r;
    }
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t need = 0;
    // Padding and hash can be set only after sign_init. Naming the hash makes OpenSSL wrap the
    // digest in the structure PKCS #1 v1.5 verifiers expect. The call without a buffer just asks
    // for the size: 256 bytes for a 2048-bit key.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &need, digest, digestLen) != 1) {
        return CERT_CA_ERR_CRYPTO;
    }
    if (need > *sigLen) {
        return CERT_CA_ERR_SPACE;
    }
    size_t outLen = *sigLen;
    if (EVP_PKEY_sign(ctx.get(), sig, &outLen, digest, digestLen) != 1) {
        return CERT_CA_ERR_CRYPTO;
    }
    *sigLen = static_cast<uint32_t>(outLen);
    return CERT_CA_OK;
}

int RsaPrvKeyDecrypt(uint32_t index, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out,
                     uint32_t *outLen)
{
    if (!ValidIndex(index) || in == nullptr || inLen == 0u || out == nullptr || outLen == nullptr ||
        (padding != CERT_CA_PAD_NONE && padding != CERT_CA_PAD_PKCS1)) {
        return CERT_CA_ERR_PARAM;
    }
    Pkey key;
    int r = GetKey(index, &key);
    if (r != CERT_CA_OK) {
        return r;
    }
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t need = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding == CERT_CA_PAD_NONE ? RSA_NO_PADDING : RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &need, in, inLen) != 1) {
        return CERT_CA_ERR_CRYPTO;
    }
    // The size query gives an upper bound, the key size, while PKCS #1 plaintext is shorter.
    // Decrypting into a buffer of our own and comparing the real length lets a caller with 48
    // bytes of room receive a 48-byte secret from a 2048-bit key.
    Secret plain(need);
    size_t got = need;
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &got, in, inLen) != 1) {
        return CERT_CA_ERR_CRYPTO;
    }
    if (got > *outLen) {
        return CERT_CA_ERR_SPACE;
    }
    std::memcpy(out, plain.data(), got);
    *outLen = static_cast<uint32_t>(got);
    return CERT_CA_OK;
}

int ImportRsaLegacyCertAndPrvKey(const char *certPem, uint32_t certLen, const char *keyPem, uint32_t keyLen,
                                 const char *pwd)
{
    // The limit leaves room for the terminator GetRsaLegacyCertFile adds: at most 16383 characters
    // fit its 16384-byte buffer.
    if (certPem == nullptr || certLen == 0u || certLen >= CERT_CA_LEGACY_CERT_BUF) {
        return CERT_CA_ERR_PARAM;
    }
    int r = CheckOpen();
    if (r != CERT_CA_OK) {
        return r;
    }
    Pkey key = ReadRsaPem(keyPem, keyLen, pwd);
    if (!key) {
        CERT_CA_LOG_ERR("legacy key does not parse");
        return CERT_CA_ERR_KEY;
    }
    // The key is parsed before anything is stored, and the certificate is written only once its
    // key is in place.
    r = PutKey(kLegacyRsaIndex, key.get());
    if (r != CERT_CA_OK) {
        return r;
    }
    return Store::Instance().Put(kLegacyCertObject, reinterpret_cast<const uint8_t *>(certPem), certLen);
}

int GetRsaLegacyCertFile(char *buf, uint32_t *len)
{
    if (buf == nullptr || len == nullptr || *len == 0u) {
        return CERT_CA_ERR_PARAM;
    }
    Secret text;
    const int r = Store::Instance().Get(kLegacyCertObject, &text);
    if (r != CERT_CA_OK) {
        return r;
    }
    // Equality is refused too, since the terminator needs a byte: a text of 100 characters takes a
    // buffer of 101. The length handed back leaves the terminator out.
    if (text.size() >= *len) {
        return CERT_CA_ERR_SPACE;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    *len = static_cast<uint32_t>(text.size());
    return CERT_CA_OK;
}

int ImportLegacyJksData(const uint8_t *data, uint32_t len)
{
    if (data == nullptr || len == 0u || len > certca::kMaxObject) {
        return CERT_CA_ERR_PARAM;
    }
    return Store::Instance().Put(kJksObject, data, len);
}

int GetLegacyJksData(uint8_t *buf, uint32_t *len)
{
    if (buf == nullptr || len == nullptr) {
        return CERT_CA_ERR_PARAM;
    }
    Secret data;
    const int r = Store::Instance().Get(kJksObject, &data);
    if (r != CERT_CA_OK) {
        return r;
    }
    // Binary data has no terminator, so an exact fit is accepted here, unlike in
    // GetRsaLegacyCertFile.
    if (data.size() > *len) {
        return CERT_CA_ERR_SPACE;
    }
    std::memcpy(buf, data.data(), data.size());
    *len = static_cast<uint32_t>(data.size());
    return CERT_CA_OK;
}

int ImportLegacyGmData(uint32_t which, const uint8_t *block)
{
    // The three areas hold 4096, 2048 and 256 bytes, so the longest texts are 4095, 2047 and 255
    // characters. The caller must supply a full block, as the checks read across all of it.
    if ((which != CERT_CA_GM_SIGN && which != CERT_CA_GM_DECRYPT) || block == nullptr ||
        !TextInArea(block, CERT_CA_GM_CERT_OFFSET, CERT_CA_GM_KEY_OFFSET) ||
        !TextInArea(block, CERT_CA_GM_KEY_OFFSET, CERT_CA_GM_PWD_OFFSET) ||
        !TextInArea(block, CERT_CA_GM_PWD_OFFSET, CERT_CA_GM_BLOCK_SIZE)) {
        return CERT_CA_ERR_PARAM;
    }
    return Store::Instance().Put(GmObject(which), block, CERT_CA_GM_BLOCK_SIZE);
}

int GetLegacyGmData(uint32_t which, uint8_t *block)
{
    if ((which != CERT_CA_GM_SIGN && which != CERT_CA_GM_DECRYPT) || block == nullptr) {
        return CERT_CA_ERR_PARAM;
    }
    Secret data;
    const int r = Store::Instance().Get(GmObject(which), &data);
    if (r != CERT_CA_OK) {
        return r;
    }
    // The copy below has a fixed length, so an object of another size must not reach it.
    if (data.size() != CERT_CA_GM_BLOCK_SIZE) {
        return CERT_CA_ERR_SEAL;
    }
    std::memcpy(block, data.data(), CERT_CA_GM_BLOCK_SIZE);
    return CERT_CA_OK;
}

int ImportRsaPriKey(uint32_t index, const char *pem, uint32_t len, const char *pwd)
{
    // Index 0 is accepted, so the default key can be replaced this way although ObjectDelete
    // refuses to remove it.
    if (!ValidIndex(index) || pem == nullptr || len == 0u) {
        return CERT_CA_ERR_PARAM;
    }
    int r = CheckOpen();
    if (r != CERT_CA_OK) {
        return r;
    }
    Pkey key = ReadRsaPem(pem, len, pwd);
    if (!key) {
        CERT_CA_LOG_ERR("key %u does not parse as an RSA key", index);
        return CERT_CA_ERR_KEY;
    }
    return PutKey(index, key.get());
}

int RsaGenKeypair(uint32_t index, uint32_t bits)
{
    if (!ValidIndex(index) || bits < kMinRsaBits || bits > kMaxRsaBits) {
        return CERT_CA_ERR_PARAM;
    }
    // Asked before generating, as making a large RSA key takes long and would be wasted with the
    // store closed.
    int r = CheckOpen();
    if (r != CERT_CA_OK) {
        return r;
    }
    Pkey key(EVP_RSA_gen(bits));
    if (!key) {
        return CERT_CA_ERR_CRYPTO;
    }
    return PutKey(index, key.get());
}

int RsaGetPubkey(uint32_t index, uint8_t *der, uint32_t *len)
{
    if (!ValidIndex(index) || der == nullptr || len == nullptr) {
        return CERT_CA_ERR_PARAM;
    }
    Pkey key;
    int r = GetKey(index, &key);
    if (r != CERT_CA_OK) {
        return r;
    }
    const int n = i2d_PUBKEY(key.get(), nullptr);
    if (n <= 0) {
        return CERT_CA_ERR_CRYPTO;
    }
    if (static_cast<uint32_t>(n) > *len) {
        return CERT_CA_ERR_SPACE;
    }
    // The encoder moves the pointer it is given past the output, so it works on a copy. The call
    // above without a buffer gave the length, and a different answer now counts as a failure.
    unsigned char *p = der;
    if (i2d_PUBKEY(key.get(), &p) != n) {
        return CERT_CA_ERR_CRYPTO;
    }
    *len = static_cast<uint32_t>(n);
    return CERT_CA_OK;
}

int ObjectDelete(uint32_t index)
{
    // Index 0 holds the device's default key, which outlives every certificate using it.
    if (index == 0u || !ValidIndex(index)) {
        return CERT_CA_ERR_PARAM;
    }
    // For index 1 this removes the legacy key alone; the legacy certificate is a separate object
    // and stays.
    return Store::Instance().Remove(KeyObject(index));
}

int ImportData(uint32_t id, const uint8_t *data, uint32_t len)
{
    if (id > CERT_CA_DATA_ID_MAX || data == nullptr || len == 0u || len > certca::kMaxObject) {
        return CERT_CA_ERR_PARAM;
    }
    return Store::Instance().Put(DataObject(id), data, len);
}

int ExportDataToFile(uint32_t id, const char *path)
{
    // The count stops at 64 characters, which is enough to tell a path of 63, still accepted, from
    // a longer one without reading further.
    if (id > CERT_CA_DATA_ID_MAX || path == nullptr || path[0] == '\0' ||
        strnlen(path, CERT_CA_EXPORT_PATH_MAX + 1u) > CERT_CA_EXPORT_PATH_MAX) {
        CERT_CA_LOG_ERR("export of data %u refused: bad id or path", id);
        return CERT_CA_ERR_PARAM;
    }
    int r = CheckOpen();
    if (r != CERT_CA_OK) {
        return r;
    }
    Secret data;
    r = Store::Instance().Get(DataObject(id), &data);
    // Only a missing object falls back to the shipped archive. Other errors, such as an object
    // that does not open, go to the caller below instead of being covered up by older data.
    if (r == CERT_CA_ERR_NO_OBJECT && id == CERT_CA_DATA_CA_ARCHIVE) {
        // Until an archive is imported, the one shipped with the package stands for it.
        const char *cfg = VyraOmCustUtilGetCfgPath(0u);
        if (cfg == nullptr || cfg[0] == '\0') {
            return CERT_CA_ERR_NO_OBJECT;
        }
        std::string shipped(cfg);
        // The check above ensures the path is not empty, which back() requires.
        if (shipped.back() != '/') {
            shipped += '/';
        }
        shipped += CERT_CA_ARCHIVE_FILE;
        FILE *f = std::fopen(shipped.c_str(), "rb");
        if (f == nullptr) {
            CERT_CA_LOG_ERR("no shipped CA archive %s", shipped.c_str());
            return CERT_CA_ERR_NO_OBJECT;
        }
        std::string bytes;
        char piece[4096];
        size_t n;
        // Reading stops once the size has passed the limit, so a huge file costs at most one extra
        // piece of memory. A file of exactly kMaxObject bytes is still accepted.
        while ((n = std::fread(piece, 1u, sizeof(piece), f)) > 0u && bytes.size() <= certca::kMaxObject) {
            bytes.append(piece, n);
        }
        // The stream's error state has to be read before fclose ends its life.
        const bool bad = std::ferror(f) != 0 || bytes.size() > certca::kMaxObject;
        (void)std::fclose(f);
        if (bad) {
            CERT_CA_LOG_ERR("shipped CA archive unreadable or too large");
            return CERT_CA_ERR_STORE;
        }
        data.Assign(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        r = CERT_CA_OK;
    }
    if (r != CERT_CA_OK) {
        return r;
    }
    return certca::WritePrivateFile(path, data.data(), data.size()) ? CERT_CA_OK : CERT_CA_ERR_STORE;
}

}  // extern "C"
