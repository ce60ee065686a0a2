// The private-key codecs on keys made here with OpenSSL (RSA 2048, EC P-256, SM2): the stored
// files read back by the openssl command line with the password, their cipher and key
// derivation named by its ASN.1 dump, the plain-text flag over every form of key text, and the
// certificate-key match of the GM set.
#include <sys/stat.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cert_cli_run.h"
#include "cert_test_keys.h"
#include "cert_frame.h"
#include "cert_key_codec.h"
#include "cert_service_env.h"
#include "cert_util.h"
#include "vyra_test_tls.h"

namespace keycodec_test {
namespace {

using vyra::test::PkeyPtr;

constexpr char kPwd[] = "Key-pass-2048";

using certsrv::KeyPem;
using certsrv::MakeKey;
using certsrv::PublicPem;
using certsrv::TraditionalPem;
using certsrv::Openssl;

std::string ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string CodecDir()
{
    static const std::string dir = [] {
        std::string d = certsrv::StorageRoot() + "/key_codec";
        EXPECT_EQ(cert::MultiCreateDir(d, 0700u), 0u);
        return d + "/";
    }();
    return dir;
}

uint32_t Len(const std::string &s) { return static_cast<uint32_t>(s.size()); }

using EncodeFn = uint32_t (*)(const char *, uint32_t, const char *, uint32_t, const std::string &);
using MatchFn = uint32_t (*)(const char *, uint32_t, const char *, uint32_t, uint8_t *);

struct CodecCase {
    const char *kind;
    EncodeFn encode;
    MatchFn match;
    const char *cipherName;  // as openssl asn1parse names it
};

const CodecCase kCodecCases[] = {
    {"rsa", cert::rsa::EncodeCertKeyToFile, cert::rsa::CheckPrvKeyPwdIsMatch, "aes-256-cbc"},
    {"ec", cert::gm::EncodeCertKeyToFile, cert::gm::CheckPrvKeyPwdIsMatch, "sm4-cbc"},
    {"sm2", cert::gm::EncodeCertKeyToFile, cert::gm::CheckPrvKeyPwdIsMatch, "sm4-cbc"},
};

TEST(CertKeyCodec, StoredKeyIsEncryptedPkcs8ThatOpensslOpensWithThePassword)
{
    for (const auto &c : kCodecCases) {
        SCOPED_TRACE(c.kind);
        PkeyPtr key = MakeKey(c.kind);
        ASSERT_NE(key, nullptr);
        const std::string plain = TraditionalPem(key.get());
        const std::string path = CodecDir() + c.kind + ".pem.prvkey";
        ASSERT_EQ(c.encode(plain.data(), Len(plain), kPwd, Len(kPwd), path), 0u);

        const std::string stored = ReadAll(path);
        EXPECT_EQ(stored.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_NE(ModeOf(path + ".tmp"), 0600u) << "no temporary file is left";

        // PBES2 with a PBKDF2-HMAC-SHA256 derived key and the set's cipher, named by the dump.
        std::string dump;
        ASSERT_EQ(Openssl({"asn1parse", "-in", path}, &dump), 0);
        EXPECT_NE(dump.find("PBES2"), std::string::npos) << dump;
        EXPECT_NE(dump.find("PBKDF2"), std::string::npos) << dump;
        EXPECT_NE(dump.find("hmacWithSHA256"), std::string::npos) << dump;
        EXPECT_NE(dump.find(c.cipherName), std::string::npos) << dump;

        // The stored key is the imported key: its public half equals the original's.
        std::string pub;
        ASSERT_EQ(Openssl({"pkey", "-in", path, "-passin", std::string("pass:") + kPwd, "-pubout"}, &pub), 0);
        EXPECT_EQ(pub, PublicPem(key.get()));
        EXPECT_NE(Openssl({"pkey", "-in", path, "-passin", "pass:Wrong-pass-2048", "-noout"}, nullptr), 0);
        EXPECT_NE(Openssl({"pkey", "-in", path, "-noout"}, nullptr), 0) << "never opens without the password";

        uint8_t match = 9;
        EXPECT_EQ(c.match(stored.data(), Len(stored), kPwd, Len(kPwd), &match), 0u);
        EXPECT_EQ(match, 1u);
        match = 9;
        EXPECT_EQ(c.match(stored.data(), Len(stored), "Wrong-pass-2048", 15u, &match), 0u);
        EXPECT_EQ(match, 0u);
        EXPECT_EQ(c.match(stored.data(), Len(stored), "", 0u, &match), 1u);
        EXPECT_EQ(c.match(nullptr, 0u, kPwd, Len(kPwd), &match), 1u);
    }
}

TEST(CertKeyCodec, EncodingRefusesWhatIsNotAPlainKeyOfItsSet)
{
    PkeyPtr rsa = MakeKey("rsa");
    PkeyPtr ec = MakeKey("ec");
    const std::string encrypted = KeyPem(rsa.get(), kPwd, EVP_aes_256_cbc());
    const std::string rsaPlain = KeyPem(rsa.get());
    struct {
        const char *name;
        EncodeFn encode;
        std::string key;
        const char *pwd;
        const char *log;
    } cases[] = {
        {"already encrypted", cert::rsa::EncodeCertKeyToFile, encrypted, kPwd, "pase prvKey with pwd fail"},
        {"already encrypted (gm)", cert::gm::EncodeCertKeyToFile, KeyPem(ec.get(), kPwd, EVP_aes_256_cbc()), kPwd,
         "pase prvKey with pwd fail"},
        {"RSA key in the gm set", cert::gm::EncodeCertKeyToFile, rsaPlain, kPwd, "pase prvKey with pwd fail"},
        {"not a key", cert::rsa::EncodeCertKeyToFile, "hello", kPwd, "pase prvKey with pwd fail"},
        {"no password", cert::rsa::EncodeCertKeyToFile, rsaPlain, "", "EncodeCertKeyToFile:null ptr or len err"},
        {"no key", cert::gm::EncodeCertKeyToFile, "", kPwd, "EncodeCertKeyToFile:null ptr or len err"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        certsrv::ClearServerLog();
        const std::string path = CodecDir() + "refused_" + std::to_string(n++) + ".prvkey";
        EXPECT_EQ(c.encode(c.key.data(), Len(c.key), c.pwd, static_cast<uint32_t>(strlen(c.pwd)), path), 1u);
        EXPECT_TRUE(certsrv::ServerLogged(c.log));
        EXPECT_EQ(ModeOf(path), 0u) << "no file is written";
    }
    // A folder that cannot be written: the name's last component is logged, nothing is left.
    certsrv::ClearServerLog();
    EXPECT_EQ(cert::rsa::EncodeCertKeyToFile(rsaPlain.data(), Len(rsaPlain), kPwd, Len(kPwd),
                                             CodecDir() + "missing/k.prvkey"),
              1u);
    EXPECT_TRUE(certsrv::ServerLogged("open encode file fail:k.prvkey"));
}

TEST(CertKeyCodec, PlaintextFlagOfEveryFormWithoutPrompting)
{
    PkeyPtr rsa = MakeKey("rsa");
    PkeyPtr sm2 = MakeKey("sm2");
    struct {
        const char *name;
        std::string key;
        uint32_t result;
        uint8_t flag;
    } cases[] = {
        {"plain PKCS #8 RSA", KeyPem(rsa.get()), 0u, 1u},
        {"plain traditional RSA", TraditionalPem(rsa.get()), 0u, 1u},
        {"plain SM2", KeyPem(sm2.get()), 0u, 1u},
        {"encrypted PKCS #8", KeyPem(rsa.get(), kPwd, EVP_aes_256_cbc()), 0u, 0u},
        {"encrypted PKCS #8 SM4", KeyPem(sm2.get(), kPwd, EVP_sm4_cbc()), 0u, 0u},
        {"encrypted traditional", TraditionalPem(rsa.get(), kPwd), 0u, 0u},
        {"a public key", PublicPem(rsa.get()), 0u, 0u},
        {"garbage", "-----BEGIN PRIVATE KEY-----\nnot base64\n-----END PRIVATE KEY-----\n", 0u, 0u},
        {"empty", "", 1u, 7u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t flag = 7;
        EXPECT_EQ(cert::GetPrvKeyPlaintextFlag(c.key.empty() ? nullptr : c.key.data(), Len(c.key), &flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
    // A length that cuts the text: only the bytes given are read.
    const std::string plain = KeyPem(rsa.get());
    uint8_t flag = 7;
    EXPECT_EQ(cert::GetPrvKeyPlaintextFlag(plain.data(), Len(plain) / 2u, &flag), 0u);
    EXPECT_EQ(flag, 0u);
}

TEST(CertKeyCodec, GmCertificateKeyMatch)
{
    PkeyPtr key = MakeKey("sm2");
    PkeyPtr other = MakeKey("sm2");
    PkeyPtr ca = MakeKey("ec");
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Codec EC CA";
    caSpec.isCa = true;
    vyra::test::X509Ptr caCert = vyra::test::MakeCert(caSpec, ca.get());
    vyra::test::CertSpec spec;
    spec.commonName = "codec-sm2-leaf";
    vyra::test::X509Ptr leaf = vyra::test::MakeCert(spec, key.get(), caCert.get(), ca.get());
    ASSERT_NE(leaf, nullptr);
    const std::string chain = vyra::test::CertPem(leaf.get()) + vyra::test::CertPem(caCert.get());
    const std::string caFirst = vyra::test::CertPem(caCert.get()) + vyra::test::CertPem(leaf.get());

    std::string pwd = kPwd;
    struct {
        const char *name;
        std::string cert;
        std::string key;
        bool withPwd;
        uint32_t expect;
    } cases[] = {
        {"own key", chain, KeyPem(key.get()), false, 0u},
        {"own key encrypted, with its password", chain, KeyPem(key.get(), kPwd, EVP_sm4_cbc()), true, 0u},
        {"own key encrypted, no password", chain, KeyPem(key.get(), kPwd, EVP_sm4_cbc()), false, 1u},
        {"foreign key", chain, KeyPem(other.get()), false, 1u},
        {"only entry 0 counts", caFirst, KeyPem(key.get()), false, 1u},
        {"no certificate in the text", "no pem here", KeyPem(key.get()), false, 1u},
        {"no certificate", "", KeyPem(key.get()), false, 1u},
        {"no key", chain, "", false, 1u},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        certsrv::ClearServerLog();
        cert::CertSrvImportInfo in;
        in.certData = c.cert.empty() ? nullptr : c.cert.data();
        in.certLen = Len(c.cert);
        in.keyData = c.key.empty() ? nullptr : &c.key[0];
        in.keyLen = Len(c.key);
        if (c.withPwd) {
            in.pwd = &pwd[0];
            in.pwdLen = Len(pwd);
        }
        EXPECT_EQ(cert::GmCheckCertPrvKeyIsMatch(&in), c.expect);
        if (c.expect == 0u) {
            EXPECT_TRUE(certsrv::ServerLogged("gm cert match with prvKey success"));
        }
    }
}

}  // namespace
}  // namespace keycodec_test
