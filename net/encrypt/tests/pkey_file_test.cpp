/*
 * Checks the private key file functions against PEM files written directly with OpenSSL: telling
 * plain from encrypted, testing a password, and encrypting a plain key. One RSA key is generated
 * for the whole suite, and WriteKey stores it in each test's own temporary directory, with or
 * without a password. The functions return 0 when they could do their work and give the answer
 * through an output argument, so a wrong password is a successful call with match 0.
 */
#include "vyra_encrypt.h"

#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class PkeyFiles : public ::testing::Test {
protected:
    // Generating an RSA key is slow, so the tests share one; they must only read it.
    static void SetUpTestSuite()
    {
        key_ = EVP_RSA_gen(2048);
        ASSERT_NE(key_, nullptr);
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(key_);
        key_ = nullptr;
    }
    // A null password writes the key unencrypted, otherwise it is encrypted with AES-256-CBC.
    // Writing the same name again in one test replaces the file.
    std::string WriteKey(const std::string &name, const char *password)
    {
        std::string path = dir_ / name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (password == nullptr) {
            PEM_write_PrivateKey(f, key_, nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_PrivateKey(f, key_, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char *>(password),
                                 static_cast<int>(std::strlen(password)), nullptr, nullptr);
        }
        std::fclose(f);
        return path;
    }
    static EVP_PKEY *key_;
    vyra::test::TempDir dir_;
};
EVP_PKEY *PkeyFiles::key_ = nullptr;

TEST_F(PkeyFiles, PlainCheckTellsPlainFromEncrypted)
{
    // Starting from 9, neither valid answer can be there by accident.
    uint32_t plain = 9;
    EXPECT_EQ(VYRA_Pkey_Plaintext_Check(WriteKey("plain.pem", nullptr).c_str(), &plain), 0u);
    EXPECT_EQ(plain, 1u);
    EXPECT_EQ(VYRA_Pkey_Plaintext_Check(WriteKey("enc.pem", "Secret#1").c_str(), &plain), 0u);
    EXPECT_EQ(plain, 0u);
    EXPECT_EQ(VYRA_Pkey_Plaintext_Check((dir_ / "missing.pem").c_str(), &plain), 1u);
    EXPECT_EQ(VYRA_Pkey_Plaintext_Check(nullptr, &plain), 1u);
}

TEST_F(PkeyFiles, PasswordCheck)
{
    std::string enc = WriteKey("enc.pem", "Secret#1");
    uint32_t match = 9;
    EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(enc.c_str(), "Secret#1", 8, &match), 0u);
    EXPECT_EQ(match, 1u);
    EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(enc.c_str(), "Secret#2", 8, &match), 0u);
    EXPECT_EQ(match, 0u);
    // Only the given length counts.
    EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(enc.c_str(), "Secret#1xyz", 8, &match), 0u);
    EXPECT_EQ(match, 1u);
    // A plain key has no password to test, so this is a failed call and not a mismatch.
    EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(WriteKey("plain.pem", nullptr).c_str(), "x", 1, &match), 1u);
    EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(enc.c_str(), nullptr, 0, &match), 1u);
}

TEST_F(PkeyFiles, EncodeWritesAKeyThatLoadsOnlyWithThePassword)
{
    std::string plain = WriteKey("plain.pem", nullptr);
    // Both accepted ids must give a usable file; id 2 is refused further down.
    for (uint32_t id : {0u, 1u}) {
        std::string out = dir_ / ("out" + std::to_string(id) + ".pem");
        ASSERT_EQ(VYRA_Pkey_Plaintext_Encode(plain.c_str(), "N3wPass!", 8, id, out.c_str()), 0u);
        std::string pem = vyra::test::ReadFile(out);
        EXPECT_NE(pem.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
        uint32_t match = 0;
        EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(out.c_str(), "N3wPass!", 8, &match), 0u);
        EXPECT_EQ(match, 1u);
        EXPECT_EQ(VYRA_Pkey_Ciphertext_Passwd_Check(out.c_str(), "wrong", 5, &match), 0u);
        EXPECT_EQ(match, 0u);
        // The key itself is unchanged.
        FILE *f = std::fopen(out.c_str(), "rb");
        // With no callback, OpenSSL takes the last argument as a NUL-terminated passphrase.
        // Reading the file this way checks the result independently of the functions under test.
        EVP_PKEY *back = PEM_read_PrivateKey(f, nullptr, nullptr, const_cast<char *>("N3wPass!"));
        std::fclose(f);
        ASSERT_NE(back, nullptr);
        // EVP_PKEY_eq can also return 0 or a negative value, so only 1 means equal.
        EXPECT_EQ(EVP_PKEY_eq(back, key_), 1);
        EVP_PKEY_free(back);
    }
    std::string out = dir_ / "x.pem";
    EXPECT_EQ(VYRA_Pkey_Plaintext_Encode(plain.c_str(), "pw", 2, 2, out.c_str()), 1u);
    std::string enc = WriteKey("enc.pem", "Secret#1");
    EXPECT_EQ(VYRA_Pkey_Plaintext_Encode(enc.c_str(), "pw", 2, 0, out.c_str()), 1u); // not plain
    EXPECT_EQ(VYRA_Pkey_Plaintext_Encode(plain.c_str(), "pw", 2, 0, (dir_ / "no/such/dir.pem").c_str()), 1u);
}

} // namespace
