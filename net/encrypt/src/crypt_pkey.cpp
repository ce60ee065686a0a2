/* RSA private-key files: plain or password-protected, and re-encryption under a password. */
#include "vyra_encrypt.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <memory>

namespace {

// Tells whether an RSA private-key file loads without a password, tests a password against a
// protected one, and writes a plain key out again under a password. Each call first passes Usable
// and then reads the key through LoadRsa, which separates a file that does not open from a key
// that does not load. The return value says whether the question could be answered; the answer
// itself goes to the output argument. BIOs and keys are held by smart pointers, so early returns
// release them.
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

bool Exists(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0;
}

struct Password {
    const char *text;
    int length;
};

// Hands the caller's password to OpenSSL; without one, an encrypted key does not load.
int PasswordCb(char *buf, int size, int, void *u)
{
    const auto *pw = static_cast<const Password *>(u);
    // A password that does not fit OpenSSL's buffer is refused rather than cut. The copy goes by
    // length, without a terminator.
    if (pw == nullptr || pw->text == nullptr || pw->length > size) {
        return -1;
    }
    for (int i = 0; i < pw->length; ++i) {
        buf[i] = pw->text[i];
    }
    return pw->length;
}

// 1 when the file opens, with the RSA key (null when it does not load with that password).
bool LoadRsa(const char *path, const Password *pw, PkeyPtr *key)
{
    BioPtr bio(BIO_new_file(path, "rb"));
    if (!bio) {
        return false;
    }
    Password none {nullptr, 0};
    // The callback is passed even without a password, because OpenSSL's default one would prompt
    // on the terminal. The const_cast only satisfies the void pointer; PasswordCb just reads.
    PkeyPtr k(PEM_read_bio_PrivateKey(bio.get(), nullptr, PasswordCb,
                                      const_cast<Password *>(pw != nullptr ? pw : &none)));
    if (k && EVP_PKEY_get_base_id(k.get()) != EVP_PKEY_RSA) {
        // A key of another type is reported like one that did not load: a null key with a true
        // return.
        k.reset();
    }
    *key = std::move(k);
    return true;
}

// The checks every key-file call starts with: arguments given, input file present.
bool Usable(bool argumentsGiven, const char *path)
{
    // Callers put their null checks into argumentsGiven, so path is not touched before it is known
    // to be set.
    if (!argumentsGiven) {
        encrypt_log("Error params NULL");
        return false;
    }
    if (!Exists(path)) {
        encrypt_log("Error file not exist");
        return false;
    }
    return true;
}

} // namespace

extern "C" {

VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Plaintext_Check(const char *path, uint32_t *plain)
{
    if (!Usable(path != nullptr && plain != nullptr, path)) {
        return 1;
    }
    PkeyPtr key;
    // A result of 0 means only that no RSA key loaded without a password; a damaged file gives it
    // too.
    if (!LoadRsa(path, nullptr, &key)) {
        return 1;
    }
    *plain = key ? 1u : 0u;
    return 0;
}

VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Ciphertext_Passwd_Check(const char *path, const char *password,
                                                            uint32_t passwordLength, uint32_t *match)
{
    if (!Usable(path != nullptr && password != nullptr && match != nullptr, path)) {
        return 1;
    }
    PkeyPtr key;
    if (!LoadRsa(path, nullptr, &key)) {
        return 1;
    }
    // A key that loads without a password would accept whatever is passed, so a match would say
    // nothing; the call fails instead.
    if (key) {
        encrypt_log("Error plaintext");
        return 1;
    }
    Password pw {password, static_cast<int>(passwordLength > 1024u ? 1024u : passwordLength)};
    if (!LoadRsa(path, &pw, &key)) {
        return 1;
    }
    *match = key ? 1u : 0u;
    return 0;
}

VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Plaintext_Encode(const char *inPath, const char *password,
                                                     uint32_t passwordLength, uint32_t cipherId,
                                                     const char *outPath)
{
    if (!Usable(inPath != nullptr && password != nullptr && outPath != nullptr, inPath)) {
        return 1;
    }
    const EVP_CIPHER *cipher = get_evp_cipher_by_id(cipherId);
    if (cipher == nullptr || passwordLength > 1024u) {
        encrypt_log("Error PEM_encode failed enAlgId:%u, uiKeyLen:%u", cipherId, passwordLength);
        return 1;
    }
    PkeyPtr key;
    if (!LoadRsa(inPath, nullptr, &key) || !key) {
        encrypt_log("Error not plaintext");
        return 1;
    }
    // Opening with "wb" empties the file, so this comes after the key has loaded: a bad input
    // leaves an existing output file alone. LoadRsa has closed its own BIO by then, so both paths
    // may name the same file.
    BioPtr out(BIO_new_file(outPath, "wb"));
    if (!out) {
        encrypt_log("fileout is null");
        return 1;
    }
    // PKCS#8 with PBES2 (a real key derivation) rather than the MD5-derived traditional form.
    if (PEM_write_bio_PKCS8PrivateKey(out.get(), key.get(), cipher, password, static_cast<int>(passwordLength),
                                      nullptr, nullptr) != 1) {
        encrypt_log("Error PEM_encode failed enAlgId:%u, uiKeyLen:%u", cipherId, passwordLength);
        return 1;
    }
    return 0;
}

} // extern "C"
