// Test helpers: key pairs and detached signatures made with OpenSSL while the test runs.
// Header-only so the boot's tests can sign their boot lists the same way.
#ifndef VYRA_TEST_SIGNING_UTIL_H
#define VYRA_TEST_SIGNING_UTIL_H

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace signing {

// Makes Ed25519 or RSA keys, saves the public half as PEM, and signs data into a separate file. A
// test gets a Key from MakeKey, hands its raw pointer to WritePublicKey and WriteSigned, and must
// pass the same Scheme throughout, since the key does not record it. The helpers report failure by
// throwing std::runtime_error.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;

enum class Scheme { kEd25519, kRsaPss, kRsaPkcs1 };

inline Key MakeKey(Scheme scheme)
{
    // The RSA size is a variadic argument that OpenSSL reads as size_t, hence the cast; a plain
    // int could be read wrongly.
    EVP_PKEY *key = scheme == Scheme::kEd25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                                               : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA",
                                                                   static_cast<size_t>(2048));
    if (key == nullptr) {
        throw std::runtime_error("key generation failed");
    }
    return Key(key);
}

inline void WritePublicKey(EVP_PKEY *key, const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    int ok = PEM_write_PUBKEY(fp, key);
    // Closed before the result is checked, so the throw below does not leak the file.
    std::fclose(fp);
    if (ok != 1) {
        throw std::runtime_error("PEM_write_PUBKEY failed");
    }
}

inline std::vector<unsigned char> Sign(EVP_PKEY *key, Scheme scheme, const std::string &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX *pctx = nullptr;
    // Ed25519 does its own hashing and needs a null digest; both RSA schemes hash with SHA-256.
    bool ok = EVP_DigestSignInit(ctx, &pctx, scheme == Scheme::kEd25519 ? nullptr : EVP_sha256(),
                                 nullptr, key) == 1;
    // PKCS#1 v1.5 is the RSA default, so only PSS sets its padding; its salt is as long as the
    // digest, 32 bytes. pctx belongs to ctx and is freed with it.
    if (ok && scheme == Scheme::kRsaPss) {
        ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1;
    }
    size_t len = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    // With a null buffer this only reports the room needed, 256 bytes for a 2048-bit RSA key. The
    // one-shot call is used because Ed25519 has no incremental signing.
    ok = ok && EVP_DigestSign(ctx, nullptr, &len, bytes, data.size()) == 1;
    std::vector<unsigned char> sig(len);
    ok = ok && EVP_DigestSign(ctx, sig.data(), &len, bytes, data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        throw std::runtime_error("signing failed");
    }
    sig.resize(len);
    return sig;
}

inline void WriteBytes(const std::string &path, const void *data, size_t len)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    // Empty data may come with a null pointer, so fwrite is skipped and an empty file is left.
    size_t written = len == 0 ? 0 : std::fwrite(data, 1, len, fp);
    std::fclose(fp);
    if (written != len) {
        throw std::runtime_error("short write " + path);
    }
}

// Writes data to path and its signature to path + ".sig".
inline void WriteSigned(EVP_PKEY *key, Scheme scheme, const std::string &path,
                        const std::string &data)
{
    WriteBytes(path, data.data(), data.size());
    std::vector<unsigned char> sig = Sign(key, scheme, data);
    WriteBytes(path + ".sig", sig.data(), sig.size());
}

} // namespace signing

#endif // VYRA_TEST_SIGNING_UTIL_H
