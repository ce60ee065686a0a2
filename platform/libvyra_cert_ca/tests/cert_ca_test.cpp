// The secure-element library's own tables: sealed objects, the object folder and its master key,
// the key calls, the legacy texts and the export of the CA archive, against real files in a
// private folder and keys made here with OpenSSL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cert_ca_store.h"
#include "vyra_cert_ca.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

namespace {

using vyra::test::PkeyPtr;

// A file that cannot be opened gives an empty string, not a failure, so tests compare the contents
// or size with something not empty where the file must exist.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the next line runs. A new file gets its mode from the umask; an existing one keeps
    // its mode.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    // EXPECT is used because the fatal ASSERT macros need a function returning void. After a
    // failed stat the zeroed structure gives mode 0, which matches none of the modes the tests
    // expect.
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777u;
}

std::string KeyPem(EVP_PKEY *key, const char *pwd)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Without a password the cipher is null too and the key is written in clear PKCS#8. With one,
    // the length passed leaves out the terminator.
    EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(bio, key, pwd != nullptr ? EVP_aes_256_cbc() : nullptr,
                                            const_cast<char *>(pwd), pwd != nullptr ? static_cast<int>(strlen(pwd)) : 0,
                                            nullptr, nullptr),
              1);
    char *data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO, so it is copied out before BIO_free.
    std::string out(data, static_cast<size_t>(len));
    BIO_free(bio);
    return out;
}

// Gives each test its own storage and configuration folders and points the library at them before
// TeecInit. The object folder dir_ is only named here, since creating it is part of what is
// tested. cfg_ ends with a slash and storage_ does not, so paths are joined differently.
class CertCa : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root_.path().empty());
        storage_ = root_.path() + "/storage";
        cfg_ = root_.path() + "/cfg/";
        ASSERT_EQ(mkdir(storage_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(cfg_.c_str(), 0700), 0);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(storage_.c_str(), static_cast<uint32_t>(storage_.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg_.c_str(), static_cast<uint32_t>(cfg_.size())), 0u);
        dir_ = storage_ + "/" + CERT_CA_DIR;
    }
    // The library's open state would otherwise carry over into the next test. The result is
    // ignored because a test may end with the library already closed.
    void TearDown() override { (void)TeecClose(); }

    vyra::test::TempDir root_;
    std::string storage_;
    std::string cfg_;
    std::string dir_;
};

TEST(CertCaSeal, RoundTripAndEveryChangeRefused)
{
    uint8_t key[certca::kMasterKeyLen];
    std::memset(key, 0x5a, sizeof(key));
    const std::string text = "an object worth keeping";
    std::vector<uint8_t> sealed;
    ASSERT_TRUE(certca::SealObject(key, "rsa_3", reinterpret_cast<const uint8_t *>(text.data()), text.size(), &sealed));
    ASSERT_EQ(sealed.size(), text.size() + certca::kSealOverhead);
    // The range is the cipher text alone: 32 - 16 = 16 skips the magic and nonce, and the last 16
    // bytes are the tag. A readable word in it would mean the text was stored in clear.
    EXPECT_EQ(std::string(sealed.begin() + certca::kSealOverhead - certca::kTagLen, sealed.end() - certca::kTagLen)
                  .find("worth"),
              std::string::npos);
    certca::Secret plain;
    ASSERT_TRUE(certca::OpenObject(key, "rsa_3", sealed.data(), sealed.size(), &plain));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(plain.data()), plain.size()), text);

    // One flipped bit in the magic, the nonce, the cipher text and the tag.
    for (size_t at : {size_t{0}, size_t{5}, size_t{20}, sealed.size() - 1u}) {
        std::vector<uint8_t> bad = sealed;
        bad[at] ^= 0x01u;
        EXPECT_FALSE(certca::OpenObject(key, "rsa_3", bad.data(), bad.size(), &plain)) << "byte " << at;
    }
    EXPECT_FALSE(certca::OpenObject(key, "rsa_4", sealed.data(), sealed.size(), &plain)) << "another name";
    EXPECT_FALSE(certca::OpenObject(key, "rsa_3", sealed.data(), sealed.size() - 1u, &plain)) << "cut";
    // One byte less than the overhead must be turned away by the length check, before the cipher
    // text length is worked out.
    EXPECT_FALSE(certca::OpenObject(key, "rsa_3", sealed.data(), certca::kSealOverhead - 1u, &plain)) << "short";
    uint8_t other[certca::kMasterKeyLen];
    std::memset(other, 0x5b, sizeof(other));
    EXPECT_FALSE(certca::OpenObject(other, "rsa_3", sealed.data(), sealed.size(), &plain)) << "another key";
}

TEST_F(CertCa, FolderAndMasterKeyMadeOnFirstUseAndKept)
{
    uint8_t gm[CERT_CA_GM_BLOCK_SIZE] = {};
    EXPECT_EQ(ImportLegacyGmData(CERT_CA_GM_SIGN, gm), CERT_CA_ERR_NOT_INIT) << "before TeecInit";
    ASSERT_EQ(TeecInit(), CERT_CA_OK);
    EXPECT_EQ(ModeOf(dir_), 0700u);
    const std::string master = dir_ + "/" + CERT_CA_MASTER_FILE;
    EXPECT_EQ(ModeOf(master), 0600u);
    const std::string keyBytes = ReadAll(master);
    EXPECT_EQ(keyBytes.size(), certca::kMasterKeyLen);

    // Five bytes are copied so that the terminator goes in with the text.
    std::memcpy(gm, "cert", 5);
    ASSERT_EQ(ImportLegacyGmData(CERT_CA_GM_SIGN, gm), CERT_CA_OK);
    const std::string object = dir_ + "/legacy_gm_2";
    EXPECT_EQ(ModeOf(object), 0600u);
    // A second start of the library finds the same key and opens what the first sealed.
    ASSERT_EQ(TeecClose(), CERT_CA_OK);
    ASSERT_EQ(TeecInit(), CERT_CA_OK);
    EXPECT_EQ(ReadAll(master), keyBytes);
    uint8_t back[CERT_CA_GM_BLOCK_SIZE];
    ASSERT_EQ(GetLegacyGmData(CERT_CA_GM_SIGN, back), CERT_CA_OK);
    EXPECT_STREQ(reinterpret_cast<const char *>(back), "cert");

    // A changed object, or an object copied under another name, is refused.
    std::string sealed = ReadAll(object);
    sealed[sealed.size() / 2] ^= 0x40;
    WriteAll(dir_ + "/legacy_gm_3", ReadAll(object));
    // Without this the copy could be refused for its umask-given mode, with CERT_CA_ERR_STORE, and
    // the binding to the name would not be tested. The later rewrite of the first object needs no
    // chmod, as truncating keeps its 0600.
    ASSERT_EQ(chmod((dir_ + "/legacy_gm_3").c_str(), 0600), 0);
    EXPECT_EQ(GetLegacyGmData(CERT_CA_GM_DECRYPT, back), CERT_CA_ERR_SEAL);
    WriteAll(object, sealed);
    EXPECT_EQ(GetLegacyGmData(CERT_CA_GM_SIGN, back), CERT_CA_ERR_SEAL);

    // A master key others may read is not used.
    ASSERT_EQ(TeecClose(), CERT_CA_OK);
    // The library is closed first because the key file's mode is checked only when the key is
    // loaded. The failed start must also leave the library unusable, which the last call confirms.
    ASSERT_EQ(chmod(master.c_str(), 0644), 0);
    EXPECT_EQ(TeecInit(), CERT_CA_ERR_STORE);
    EXPECT_EQ(GetLegacyGmData(CERT_CA_GM_SIGN, back), CERT_CA_ERR_NOT_INIT);
}

TEST_F(CertCa, KeysByIndexDecryptAndDeleteButNeverIndexZero)
{
    ASSERT_EQ(TeecInit(), CERT_CA_OK);
    PkeyPtr key = vyra::test::MakeRsaKey(2048);
    const std::string pem = KeyPem(key.get(), "pa55word");
    EXPECT_EQ(ImportRsaPriKey(7u, pem.c_str(), static_cast<uint32_t>(pem.size()), "wrong"), CERT_CA_ERR_KEY);
    EXPECT_EQ(ImportRsaPriKey(7u, pem.c_str(), static_cast<uint32_t>(pem.size()), ""), CERT_CA_ERR_KEY)
        << "an encrypted key without its password";
    ASSERT_EQ(ImportRsaPriKey(7u, pem.c_str(), static_cast<uint32_t>(pem.size()), "pa55word"), CERT_CA_OK);
    const std::string plainPem = KeyPem(key.get(), nullptr);
    // The same key goes to index 0 in clear form, so one cipher text can be decrypted through both
    // indexes below.
    ASSERT_EQ(ImportRsaPriKey(0u, plainPem.c_str(), static_cast<uint32_t>(plainPem.size()), ""), CERT_CA_OK);
    PkeyPtr ec = vyra::test::MakeEcKey();
    const std::string ecPem = KeyPem(ec.get(), nullptr);
    // A well-formed private key of another type must be refused as a key error, while an index
    // past the maximum is a parameter error even with a good key.
    EXPECT_EQ(ImportRsaPriKey(8u, ecPem.c_str(), static_cast<uint32_t>(ecPem.size()), ""), CERT_CA_ERR_KEY);
    EXPECT_EQ(ImportRsaPriKey(CERT_CA_INDEX_MAX + 1u, plainPem.c_str(), static_cast<uint32_t>(plainPem.size()), ""),
              CERT_CA_ERR_PARAM);
    // The sealed object holds no clear key.
    EXPECT_EQ(ReadAll(dir_ + "/rsa_7").find("PRIVATE"), std::string::npos);

    // A raw public-key encryption that the stored key reverses; the public key matches.
    std::vector<uint8_t> plain(256), cipher(256), out(256);
    // Without padding the input must be exactly as long as the modulus, 2048 / 8 = 256 bytes, and
    // smaller as a number. The bytes run 1 to 255 and then 0; a leading zero keeps the value below
    // a modulus whose top bit is set. It also shows that decryption keeps leading zeros.
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>((i + 1u) % 256u);
    }
    plain[0] = 0;  // below the modulus
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
    size_t cipherLen = cipher.size();
    ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING), 1);
    ASSERT_EQ(EVP_PKEY_encrypt(ctx, cipher.data(), &cipherLen, plain.data(), plain.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    for (uint32_t index : {7u, 0u}) {
        // The length is the buffer's capacity going in and the result's length coming out, so it
        // is set again for each call. The same holds for derLen.
        uint32_t outLen = static_cast<uint32_t>(out.size());
        ASSERT_EQ(RsaPrvKeyDecrypt(index, CERT_CA_PAD_NONE, cipher.data(), static_cast<uint32_t>(cipherLen),
                                   out.data(), &outLen),
                  CERT_CA_OK);
        EXPECT_EQ(outLen, 256u);
        EXPECT_EQ(out, plain) << index;
    }
    uint8_t der[1024];
    uint32_t derLen = sizeof(der);
    ASSERT_EQ(RsaGetPubkey(7u, der, &derLen), CERT_CA_OK);
    // A null pointer makes i2d_PUBKEY allocate the buffer itself, which is why it is released with
    // OPENSSL_free.
    unsigned char *want = nullptr;
    const int wantLen = i2d_PUBKEY(key.get(), &want);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(der), derLen), std::string(reinterpret_cast<char *>(want), wantLen));
    OPENSSL_free(want);

    // The refusal is checked on disk as well, since an error code alone would not show that the
    // file survived. Index 7 then covers the ordinary case: deleted once, and reported missing by
    // a second delete and by a decryption.
    EXPECT_EQ(ObjectDelete(0u), CERT_CA_ERR_PARAM);
    EXPECT_EQ(access((dir_ + "/rsa_0").c_str(), F_OK), 0) << "index 0 is never deleted";
    EXPECT_EQ(ObjectDelete(7u), CERT_CA_OK);
    EXPECT_EQ(ObjectDelete(7u), CERT_CA_ERR_NO_OBJECT);
    uint32_t outLen = static_cast<uint32_t>(out.size());
    EXPECT_EQ(RsaPrvKeyDecrypt(7u, CERT_CA_PAD_NONE, cipher.data(), 256u, out.data(), &outLen), CERT_CA_ERR_NO_OBJECT);

    ASSERT_EQ(RsaGenKeypair(9u, 2048u), CERT_CA_OK);
    derLen = sizeof(der);
    EXPECT_EQ(RsaGetPubkey(9u, der, &derLen), CERT_CA_OK);
    // The size is refused even though index 9 already holds a usable key.
    EXPECT_EQ(RsaGenKeypair(9u, 1024u), CERT_CA_ERR_PARAM);
}

TEST_F(CertCa, LegacyCertificateAndSm2BlockAtTheirPlaces)
{
    ASSERT_EQ(TeecInit(), CERT_CA_OK);
    PkeyPtr key = vyra::test::MakeRsaKey(2048);
    vyra::test::CertSpec spec;
    spec.commonName = "legacy";
    auto cert = vyra::test::MakeCert(spec, key.get());
    const std::string certPem = vyra::test::CertPem(cert.get());
    const std::string keyPem = KeyPem(key.get(), "old");
    ASSERT_EQ(ImportRsaLegacyCertAndPrvKey(certPem.c_str(), static_cast<uint32_t>(certPem.size()), keyPem.c_str(),
                                           static_cast<uint32_t>(keyPem.size()), "old"),
              CERT_CA_OK);
    // The buffer is filled with a visible character so that a missing terminator shows: the string
    // built from it would run on into the x's and differ from the certificate.
    std::vector<char> buf(CERT_CA_LEGACY_CERT_BUF, 'x');
    uint32_t len = CERT_CA_LEGACY_CERT_BUF;
    ASSERT_EQ(GetRsaLegacyCertFile(buf.data(), &len), CERT_CA_OK);
    EXPECT_EQ(len, certPem.size());
    EXPECT_EQ(std::string(buf.data()), certPem);
    // The reported length leaves out the terminator, but the buffer must have room for it. A
    // capacity equal to the text's length is therefore one byte short.
    uint32_t small = static_cast<uint32_t>(certPem.size());  // no room for the terminator
    EXPECT_EQ(GetRsaLegacyCertFile(buf.data(), &small), CERT_CA_ERR_SPACE);
    uint8_t der[1024];
    uint32_t derLen = sizeof(der);
    EXPECT_EQ(RsaGetPubkey(1u, der, &derLen), CERT_CA_OK) << "the legacy key sits at index 1";

    std::vector<uint8_t> block(CERT_CA_GM_BLOCK_SIZE, 0);
    std::memcpy(block.data() + CERT_CA_GM_CERT_OFFSET, "CERT", 5);
    std::memcpy(block.data() + CERT_CA_GM_KEY_OFFSET, "KEY", 4);
    std::memcpy(block.data() + CERT_CA_GM_PWD_OFFSET, "PWD", 4);
    ASSERT_EQ(ImportLegacyGmData(CERT_CA_GM_DECRYPT, block.data()), CERT_CA_OK);
    std::vector<uint8_t> back(CERT_CA_GM_BLOCK_SIZE, 0xff);
    // Only the decrypt block has been stored, so asking for the signing block must report a
    // missing object and not return the other one.
    EXPECT_EQ(GetLegacyGmData(CERT_CA_GM_SIGN, back.data()), CERT_CA_ERR_NO_OBJECT);
    ASSERT_EQ(GetLegacyGmData(CERT_CA_GM_DECRYPT, back.data()), CERT_CA_OK);
    // The offsets are written as numbers here and as constants when filling the block, so a change
    // to the constants' values fails the test instead of moving both sides together.
    EXPECT_STREQ(reinterpret_cast<char *>(back.data() + 0), "CERT");
    EXPECT_STREQ(reinterpret_cast<char *>(back.data() + 4096), "KEY");
    EXPECT_STREQ(reinterpret_cast<char *>(back.data() + 6144), "PWD");
    // A text running over its area is refused.
    std::memset(block.data() + CERT_CA_GM_KEY_OFFSET, 'k', CERT_CA_GM_PWD_OFFSET - CERT_CA_GM_KEY_OFFSET);
    EXPECT_EQ(ImportLegacyGmData(CERT_CA_GM_SIGN, block.data()), CERT_CA_ERR_PARAM);
    EXPECT_EQ(GetLegacyGmData(1u, back.data()), CERT_CA_ERR_PARAM);
}

TEST_F(CertCa, ExportOfTheCaArchiveTakesPathsUpTo63Characters)
{
    ASSERT_EQ(TeecInit(), CERT_CA_OK);
    const vyra::test::TempDir scratch("cca");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const std::string dir = tmpl;
    // Keeps the subtraction in pathOf from wrapping around. With a folder path of 20 characters, a
    // path of 63 gets 63 - 20 - 1 = 42 filler letters after the slash.
    ASSERT_LT(dir.size(), 60u) << "TMPDIR too long for the 63-character paths of this case";
    auto pathOf = [&](size_t n) { return dir + "/" + std::string(n - dir.size() - 1u, 'z'); };
    const std::string p63 = pathOf(63);
    const std::string p64 = pathOf(64);
    // With neither an imported nor a shipped archive present, a valid path must give the
    // missing-object code. This has to run before the shipped file is created below.
    EXPECT_EQ(ExportDataToFile(CERT_CA_DATA_CA_ARCHIVE, p63.c_str()), CERT_CA_ERR_NO_OBJECT) << "nothing shipped";
    ASSERT_EQ(mkdir((cfg_ + "om").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((cfg_ + "om/cert_ca").c_str(), 0755), 0);
    // These 22 bytes are the end record of a zip with no entries, the smallest valid archive. The
    // explicit lengths are needed because the zero bytes would otherwise end the string.
    const std::string shipped = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    WriteAll(cfg_ + CERT_CA_ARCHIVE_FILE, shipped);
    EXPECT_EQ(ExportDataToFile(CERT_CA_DATA_CA_ARCHIVE, p64.c_str()), CERT_CA_ERR_PARAM);
    // The path one character too long must be refused before any file is created, not cut to a
    // shorter name.
    EXPECT_NE(access(p64.c_str(), F_OK), 0);
    ASSERT_EQ(ExportDataToFile(CERT_CA_DATA_CA_ARCHIVE, p63.c_str()), CERT_CA_OK);
    EXPECT_EQ(ReadAll(p63), shipped);
    EXPECT_EQ(ModeOf(p63), 0600u);
    // An imported archive stands before the shipped one.
    const std::string imported = "imported archive";
    ASSERT_EQ(ImportData(CERT_CA_DATA_CA_ARCHIVE, reinterpret_cast<const uint8_t *>(imported.data()),
                         static_cast<uint32_t>(imported.size())),
              CERT_CA_OK);
    // Exports to the same path again, so this also shows that an existing target is replaced: the
    // longer shipped bytes must leave no tail behind the 16 imported ones.
    ASSERT_EQ(ExportDataToFile(CERT_CA_DATA_CA_ARCHIVE, p63.c_str()), CERT_CA_OK);
    EXPECT_EQ(ReadAll(p63), imported);
    EXPECT_EQ(ExportDataToFile(CERT_CA_DATA_ID_MAX + 1u, p63.c_str()), CERT_CA_ERR_PARAM);
    vyra::test::RemoveTree(dir);
}

}  // namespace
