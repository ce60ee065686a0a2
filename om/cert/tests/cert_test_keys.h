// Keys made here with OpenSSL and their PEM texts in every form the store meets: PKCS #8 plain
// or encrypted, the traditional form of the key's type, the public half.
#ifndef CERT_TEST_KEYS_H
#define CERT_TEST_KEYS_H

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyra_test_tls.h"

namespace certsrv {

using vyra::test::PkeyPtr;

inline PkeyPtr MakeKey(const std::string &kind)
{
    if (kind == "rsa") {
        return vyra::test::MakeRsaKey(2048);
    }
    if (kind == "sm2") {
        return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    }
    return PkeyPtr(EVP_EC_gen("P-256"));
}

inline std::string BioText(BIO *bio)
{
    char *data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(len));
    BIO_free(bio);
    return out;
}

// The key as PKCS #8 PEM, plain or encrypted under the password.
inline std::string KeyPem(EVP_PKEY *key, const char *pwd = nullptr, const EVP_CIPHER *cipher = nullptr)
{
    BIO *bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(bio, key, pwd != nullptr ? cipher : nullptr,
                                            const_cast<char *>(pwd), pwd != nullptr ? static_cast<int>(strlen(pwd)) : 0,
                                            nullptr, nullptr),
              1);
    return BioText(bio);
}

// The key in the traditional form of its type ("BEGIN RSA PRIVATE KEY", "BEGIN EC PRIVATE KEY"),
// encrypted with a DEK-Info header when a password is given.
inline std::string TraditionalPem(EVP_PKEY *key, const char *pwd = nullptr)
{
    BIO *bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_PrivateKey_traditional(bio, key, pwd != nullptr ? EVP_aes_128_cbc() : nullptr,
                                                   reinterpret_cast<unsigned char *>(const_cast<char *>(pwd)),
                                                   pwd != nullptr ? static_cast<int>(strlen(pwd)) : 0, nullptr,
                                                   nullptr),
              1);
    return BioText(bio);
}

inline std::string PublicPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_PUBKEY(bio, key), 1);
    return BioText(bio);
}

}  // namespace certsrv

#endif
