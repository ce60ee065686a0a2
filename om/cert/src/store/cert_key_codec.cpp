/*
 * Reads, checks and re-encrypts PEM private keys with OpenSSL, and tests whether a key belongs to
 * a certificate. Key reads go through ReadKey, which hands over the pass phrase by PassCallback;
 * ReadEcKey adds a test of the key type. The rsa and gm functions differ in the reader and cipher
 * they choose, and both store through Encode. Calls build their own BIO and key objects, held in
 * unique_ptr types that free them on every return path, so they share nothing but OpenSSL's error
 * queue.
 */
#include "cert_key_codec.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "cert_frame.h"
#include "cert_util.h"

namespace cert {
namespace {

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct InfoStackFree {
    // Frees the X509_INFO elements along with the stack; freeing the stack alone would leak the
    // certificates in it.
    void operator()(STACK_OF(X509_INFO) *s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using InfoStackPtr = std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree>;

/* The pass phrase handed to the reader: its bytes, or none at all (the reader then fails on an
 * encrypted key instead of asking on a terminal). */
struct PassPhrase {
    const char *text;
    uint32_t len;
};

int PassCallback(char *buf, int size, int /*rwflag*/, void *u)
{
    const PassPhrase *pass = static_cast<const PassPhrase *>(u);
    if (pass == nullptr || pass->text == nullptr || pass->len == 0u || size <= 0) {
        return -1;
    }
    // Never writes more than the reader's buffer holds: a 1500-byte password with size 1024 gives
    // its first 1024 bytes. The returned length marks the end, so no terminator is added.
    size_t n = std::min<size_t>(pass->len, static_cast<size_t>(size));
    std::memcpy(buf, pass->text, n);
    return static_cast<int>(n);
}

BioPtr KeyBio(const char *key, uint32_t len)
{
    // BIO_new_mem_buf takes an int and reads a negative length as "use strlen", so larger lengths
    // must be refused before the cast.
    if (len > static_cast<uint32_t>(INT_MAX)) {
        return nullptr;
    }
    // The BIO is a view of the caller's bytes, not a copy: the buffer must outlive it.
    return BioPtr(BIO_new_mem_buf(key, static_cast<int>(len)));
}

// Null means either that the text holds no readable private key or that the password does not open
// it; the two are not told apart. A plain key never asks for the pass phrase, so it opens whatever
// password is given.
PkeyPtr ReadKey(BIO *bio, const char *pwd, uint32_t pwdLen)
{
    PassPhrase pass{pwd, pwdLen};
    PkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, PassCallback, &pass));
    // A failed read leaves entries in the thread's error queue, where a later OpenSSL call could
    // take them for its own.
    ERR_clear_error();
    return key;
}

// An SM2 key can carry its own type name, so a test for "EC" alone would turn it away.
bool IsEcKey(const EVP_PKEY *key) { return EVP_PKEY_is_a(key, "EC") != 0 || EVP_PKEY_is_a(key, "SM2") != 0; }

/* The EC set's reader: the key must be EC or SM2. */
PkeyPtr ReadEcKey(BIO *bio, const char *pwd, uint32_t pwdLen)
{
    PkeyPtr key = ReadKey(bio, pwd, pwdLen);
    if (key != nullptr && !IsEcKey(key.get())) {
        key.reset();
    }
    return key;
}

/* Encrypts the plain key under the password into an encrypted PKCS #8 PEM (PBES2 with PBKDF2)
 * and writes it to the path with mode 0600, whole or not at all. */
uint32_t Encode(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, const std::string &path,
                const EVP_CIPHER *cipher, bool ecOnly)
{
    if (key == nullptr || len == 0u || pwd == nullptr || pwdLen == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "EncodeCertKeyToFile:null ptr or len err");
        return 1u;
    }
    BioPtr in = KeyBio(key, len);
    if (in == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new bio fail");
        return 1u;
    }
    // Read without a pass phrase on purpose: a key that is already encrypted fails here.
    PkeyPtr pkey = ecOnly ? ReadEcKey(in.get(), nullptr, 0u) : ReadKey(in.get(), nullptr, 0u);
    if (pkey == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "pase prvKey with pwd fail");
        return 1u;
    }
    // The PEM is completed in memory first, so a failed encryption leaves whatever is at the path
    // untouched.
    BioPtr out(BIO_new(BIO_s_mem()));
    if (out == nullptr || cipher == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open encode file fail:%s", BaseName(path).c_str());
        return 1u;
    }
    if (PEM_write_bio_PKCS8PrivateKey(out.get(), pkey.get(), cipher, const_cast<char *>(pwd),
                                      static_cast<int>(std::min<uint32_t>(pwdLen, INT_MAX)), nullptr,
                                      nullptr) != 1) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "write encode key to file bio failed");
        return 1u;
    }
    char *data = nullptr;
    // data points into the BIO's own memory, so out must stay alive until the file is written.
    long size = BIO_get_mem_data(out.get(), &data);
    if (size <= 0 || data == nullptr ||
        WriteBufToFile(path, reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(size), kModePrivate) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open encode file fail:%s", BaseName(path).c_str());
        return 1u;
    }
    return 0u;
}

}  // namespace

// A flag of 0 with result 0 covers both an encrypted key and text that is no private key. On
// result 1 the flag is not written.
uint32_t GetPrvKeyPlaintextFlag(const char *key, uint32_t len, uint8_t *flag)
{
    if (key == nullptr || len == 0u || flag == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get prv key plaintextFlag failed: null input");
        return 1u;
    }
    BioPtr bio = KeyBio(key, len);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get prv key plaintextFlag failed: new bio fail");
        return 1u;
    }
    *flag = ReadKey(bio.get(), nullptr, 0u) != nullptr ? 1u : 0u;
    return 0u;
}

namespace rsa {

uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, const std::string &path)
{
    return Encode(key, len, pwd, pwdLen, path, EVP_aes_256_cbc(), false);
}

// A wrong password is not an error: the result is 0 and match is 0. Test the result first, since
// match stays unwritten on result 1.
uint32_t CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, uint8_t *match)
{
    if (key == nullptr || len == 0u || pwd == nullptr || pwdLen == 0u || match == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CheckPrvKeyPwdIsMatch:null ptr or len err");
        return 1u;
    }
    BioPtr bio = KeyBio(key, len);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new bio fail");
        return 1u;
    }
    *match = ReadKey(bio.get(), pwd, pwdLen) != nullptr ? 1u : 0u;
    return 0u;
}

}  // namespace rsa

namespace gm {

uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, const std::string &path)
{
    return Encode(key, len, pwd, pwdLen, path, EVP_sm4_cbc(), true);
}

uint32_t CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, uint8_t *match)
{
    if (key == nullptr || len == 0u || pwd == nullptr || pwdLen == 0u || match == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CheckPrvKeyPwdIsMatch:null ptr or len err");
        return 1u;
    }
    BioPtr bio = KeyBio(key, len);
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new bio fail");
        return 1u;
    }
    // Cleared so that the logged value cannot stem from an earlier call. It may still be 0,
    // because OpenSSL reports through its own queue.
    errno = 0;
    // A key that opens but is neither EC nor SM2 also counts as no match.
    PkeyPtr pkey = ReadEcKey(bio.get(), pwd, pwdLen);
    if (pkey == nullptr) {
        int err = errno;
        CERT_SRV_LOG(CERT_SRV_ERR, "PEM_read_bio_ECPrivateKey fail %d %s", err, strerror(err));
        *match = 0u;
        return 0u;
    }
    *match = 1u;
    return 0u;
}

}  // namespace gm

uint32_t GmCheckCertPrvKeyIsMatch(const CertSrvImportInfo *import)
{
    if (import == nullptr || import->certData == nullptr || import->certLen == 0u || import->keyData == nullptr ||
        import->keyLen == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GmCheckCertPrvKeyIsMatch:null ptr or len err");
        return 1u;
    }
    BioPtr keyBio = KeyBio(import->keyData, import->keyLen);
    if (keyBio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gm new bio fail");
        return 1u;
    }
    // A null password is passed as length 0, so a plain key still opens and an encrypted one
    // fails. The key type is not tested here; the comparison below decides.
    PkeyPtr pkey = ReadKey(keyBio.get(), import->pwd, import->pwd != nullptr ? import->pwdLen : 0u);
    if (pkey == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gm PEM_read_bio_ECPrivateKey fail");
        return 1u;
    }
    BioPtr certBio = KeyBio(import->certData, import->certLen);
    if (certBio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "BIO_new error   ");
        return 1u;
    }
    // The certificate text may itself hold an encrypted block; with no pass phrase to give,
    // reading it fails instead of prompting.
    PassPhrase none{nullptr, 0u};
    InfoStackPtr infos(PEM_X509_INFO_read_bio(certBio.get(), nullptr, PassCallback, &none));
    ERR_clear_error();
    if (infos == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gm PEM_X509_INFO_read_bio error");
        return 1u;
    }
    // Only the first entry is compared, so in a chain the key's own certificate must come first.
    X509_INFO *first = sk_X509_INFO_num(infos.get()) > 0 ? sk_X509_INFO_value(infos.get(), 0) : nullptr;
    if (first == nullptr || first->x509 == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gm cert match with prvKey fail");
        return 1u;
    }
    if (X509_check_private_key(first->x509, pkey.get()) != 1) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "gm cert match with prvKey fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "gm cert match with prvKey success");
    return 0u;
}

}  // namespace cert
