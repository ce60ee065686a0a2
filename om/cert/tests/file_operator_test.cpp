// The certificate file operators against a real store below the temporary storage root and the
// real key-management stand-in: RSA and SM2 imports leave key files that openssl opens with the
// password, password files that the stand-in decrypts to it, digests equal to sha256sum's, and
// the caller's secrets wiped; the check order's result codes; the 802.1X PKCS #12 entry; a save
// failing at any written file leaves nothing behind.
#include <sys/stat.h>

#include <openssl/evp.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cert_cli_run.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_paths.h"
#include "cert_service_env.h"
#include "cert_test_keys.h"
#include "cert_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_test_tls.h"

namespace fileop_test {
namespace {

using certsrv::KeyPem;
using certsrv::MakeKey;
using certsrv::Openssl;
using certsrv::PublicPem;
using certsrv::TraditionalPem;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

constexpr char kPwd[] = "Import-pass-77";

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

bool Exists(const std::string &path) { return !path.empty() && ModeOf(path) != 0; }

std::string Sha256sum(const std::string &path)
{
    std::string out;
    EXPECT_EQ(certsrv::RunTool({"sha256sum", path}, &out), 0);
    return out.substr(0, 64);
}

bool AllZero(const std::string &s)
{
    for (char c : s) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

// A leaf with its key and the CA that signed it.
struct Leaf {
    PkeyPtr key;
    PkeyPtr caKey;
    X509Ptr ca;
    X509Ptr cert;
    std::string chain;  // leaf then CA
};

Leaf MakeLeaf(const std::string &kind, unsigned rsaBits = 2048)
{
    Leaf l;
    l.key = kind == "rsa" ? vyra::test::MakeRsaKey(rsaBits) : MakeKey(kind);
    l.caKey = kind == "rsa" ? vyra::test::MakeRsaKey(rsaBits) : MakeKey("ec");
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Operator CA " + kind;
    caSpec.isCa = true;
    l.ca = vyra::test::MakeCert(caSpec, l.caKey.get());
    vyra::test::CertSpec spec;
    spec.commonName = "operator-" + kind;
    spec.serial = 0x5a17;
    l.cert = vyra::test::MakeCert(spec, l.key.get(), l.ca.get(), l.caKey.get());
    EXPECT_NE(l.cert, nullptr);
    l.chain = vyra::test::CertPem(l.cert.get()) + vyra::test::CertPem(l.ca.get());
    return l;
}

// An import over buffers the test owns (the operators wipe key and password).
struct Import {
    std::string src = "/media/usb/device.pem";
    std::string cert;
    std::string key;
    std::string pwd;
    cert::CertSrvImportInfo info;

    Import(std::string c, std::string k, std::string p) : cert(std::move(c)), key(std::move(k)), pwd(std::move(p))
    {
        info.srcPath = src.c_str();
        info.srcPathLen = static_cast<uint32_t>(src.size());
        info.certData = cert.empty() ? nullptr : cert.data();
        info.certLen = static_cast<uint32_t>(cert.size());
        info.keyData = key.empty() ? nullptr : &key[0];
        info.keyLen = static_cast<uint32_t>(key.size());
        info.pwd = pwd.empty() ? nullptr : &pwd[0];
        info.pwdLen = static_cast<uint32_t>(pwd.size());
    }
};

cert::CertificateInfo Record(std::set<uint16_t> types = {0x105})
{
    cert::CertificateInfo r;
    r.index = 6;
    r.issuer = "Operator CA";
    r.serial = "5a17";
    r.srvTypes = std::move(types);
    return r;
}

class FileOperatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cert::MultiCreateDir(cert::GetSrvCertDir(), 0700u), 0u);
        certsrv::ClearServerLog();
    }
    void TearDown() override
    {
        cert::SetStorageEnabled(true);
        cert::CertOperatorSetWriteForTest(nullptr);
    }
};

TEST_F(FileOperatorTest, SavedRsaAndSm2KeysOpenWithTheirPasswordAndAgreeWithTheirDigests)
{
    for (const char *kind : {"rsa", "sm2"}) {
        SCOPED_TRACE(kind);
        Leaf leaf = MakeLeaf(kind);
        Import in(leaf.chain, TraditionalPem(leaf.key.get()), kPwd);
        cert::CertificateInfo rec = Record();
        std::unique_ptr<cert::CertFileOperator> op(std::string(kind) == "rsa"
                                                       ? new cert::CertFileOperator(cert::kCertKindServer, 0u)
                                                       : new cert::CertFileGmOperator(cert::kCertKindServer, 0u));
        ASSERT_EQ(op->SaveCertFile(&in.info, cert::kKeySaveFile, &rec), cert::kCertOk);

        EXPECT_EQ(rec.certFileName.rfind(cert::GetSrvCertDir() + "sev_", 0), 0u) << rec.certFileName;
        EXPECT_EQ(rec.prvKeyFileName, rec.certFileName + ".prvkey");
        EXPECT_EQ(rec.prvKeyPwdFileName, rec.certFileName + ".psw");
        for (const std::string *f : {&rec.certFileName, &rec.prvKeyFileName, &rec.prvKeyPwdFileName}) {
            EXPECT_EQ(ModeOf(*f), 0600u) << *f;
            EXPECT_EQ(ReadAll(cert::GetBackupPath(*f)), ReadAll(*f)) << "backup of " << *f;
        }
        EXPECT_EQ(rec.certSha256, Sha256sum(rec.certFileName));
        EXPECT_EQ(rec.prvKeySha256, Sha256sum(rec.prvKeyFileName));
        EXPECT_EQ(rec.prvKeyPwdSha256, Sha256sum(rec.prvKeyPwdFileName));
        EXPECT_EQ(ReadAll(rec.certFileName), leaf.chain);
        EXPECT_EQ(rec.prvKeyFileSize, ReadAll(rec.prvKeyFileName).size());
        EXPECT_EQ(rec.prvKeyPwdFileSize, sizeof(kPwd) - 1u);

        const std::string stored = ReadAll(rec.prvKeyFileName);
        EXPECT_EQ(stored.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
        std::string pub;
        ASSERT_EQ(Openssl({"pkey", "-in", rec.prvKeyFileName, "-passin", std::string("pass:") + kPwd, "-pubout"}, &pub),
                  0);
        EXPECT_EQ(pub, PublicPem(leaf.key.get()));

        // The password file is the stand-in's protected form; it gives the password back.
        const std::string prot = ReadAll(rec.prvKeyPwdFileName);
        std::vector<char> plain(KEYM_PLAIN_MAX, 'x');
        uint32_t plainLen = KEYM_PLAIN_MAX;
        ASSERT_EQ(VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, reinterpret_cast<const uint8_t *>(prot.data()),
                                    static_cast<uint32_t>(prot.size()), plain.data(), &plainLen),
                  0u);
        EXPECT_EQ(std::string(plain.data(), plainLen), kPwd);
        EXPECT_EQ(prot.find(kPwd), std::string::npos);

        EXPECT_TRUE(AllZero(in.key)) << "the caller's key is wiped";
        EXPECT_TRUE(AllZero(in.pwd)) << "the caller's password is wiped";
        EXPECT_TRUE(rec.secretData.empty());

        // Deletion removes every file and its backup.
        EXPECT_EQ(op->DeleteCertFiles(rec), 0u);
        for (const std::string *f : {&rec.certFileName, &rec.prvKeyFileName, &rec.prvKeyPwdFileName}) {
            EXPECT_FALSE(Exists(*f)) << *f;
            EXPECT_FALSE(Exists(cert::GetBackupPath(*f))) << *f;
        }
    }
}

TEST_F(FileOperatorTest, KeyChecksGiveTheirResultCodesInOrder)
{
    Leaf leaf = MakeLeaf("rsa");
    Leaf other = MakeLeaf("rsa");
    const std::string plain = KeyPem(leaf.key.get());
    const std::string encrypted = KeyPem(leaf.key.get(), kPwd, EVP_aes_256_cbc());
    struct {
        const char *name;
        std::string key;
        std::string pwd;
        std::string cert;
        uint32_t expect;
        const char *log;
    } cases[] = {
        {"plain key, strong password", plain, kPwd, leaf.chain, 0u, "save: key and pwd check success"},
        {"encrypted key, its password", encrypted, kPwd, leaf.chain, 0u, "private key and pw match"},
        {"weak password opening the key", plain, "password", leaf.chain, 13u, "pwd not empty but not safe"},
        {"password of 64", plain, std::string(60, 'a') + "B1-x", leaf.chain, 13u, "pwd not empty but not safe"},
        {"encrypted key, no password", encrypted, "", leaf.chain, 15u,
         "private key encrypt and no pw, can not import"},
        {"encrypted key, wrong password", encrypted, "Other-pass-77", leaf.chain, 15u, "private key and pw not match"},
        {"garbage key text, wrong password", "not a key at all", "Other-pass-77", leaf.chain, 15u,
         "private key and pw not match"},
        {"key of another certificate", KeyPem(other.key.get()), kPwd, leaf.chain, 14u,
         "cert file not match with prvKey"},
        {"no key", "", kPwd, leaf.chain, 16u, "get prvkey plaintextflag failed"},
    };
    cert::CertFileOperator op(cert::kCertKindServer, 0u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        certsrv::ClearServerLog();
        Import in(c.cert, c.key, c.pwd);
        EXPECT_EQ(op.CheckKeyBeforeSave(in.info, true), c.expect);
        EXPECT_TRUE(certsrv::ServerLogged(c.log)) << c.log;
    }
    Import none("", plain, kPwd);
    EXPECT_EQ(op.CheckKeyBeforeSave(none.info, false), 0u);
    cert::CertificateInfo rec = Record();
    certsrv::ClearServerLog();
    EXPECT_EQ(op.SaveCertFile(&none.info, cert::kKeySaveNone, &rec), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("input param err"));
    EXPECT_TRUE(rec.certFileName.empty()) << "nothing is written";
}

TEST_F(FileOperatorTest, StorageDisabledWritesNothingAndKeepsTheProtectedPassword)
{
    Leaf leaf = MakeLeaf("rsa");
    cert::SetStorageEnabled(false);
    cert::CertFileOperator op(cert::kCertKindServer, 0u);
    {
        Import in(leaf.chain, KeyPem(leaf.key.get()), kPwd);
        cert::CertificateInfo rec = Record();
        EXPECT_EQ(op.SaveCertFile(&in.info, cert::kKeySaveFile, &rec), 13u) << "a plain key needs the store";
    }
    Import in(leaf.chain, KeyPem(leaf.key.get(), kPwd, EVP_aes_256_cbc()), kPwd);
    const std::string keyText = in.key;
    std::string keyPath = "/media/usb/device.key";
    in.info.keyPath = keyPath.c_str();
    in.info.keyPathLen = static_cast<uint32_t>(keyPath.size());
    cert::CertificateInfo rec = Record();
    ASSERT_EQ(op.SaveCertFile(&in.info, cert::kKeySaveFile, &rec), 0u);
    EXPECT_EQ(rec.certFileName, in.src);
    EXPECT_EQ(rec.prvKeyFileName, keyPath);
    EXPECT_TRUE(rec.prvKeyPwdFileName.empty());
    EXPECT_FALSE(Exists(rec.certFileName));
    std::string digest;
    ASSERT_EQ(cert::GenBufHash(reinterpret_cast<const uint8_t *>(leaf.chain.data()), leaf.chain.size(), &digest), 0u);
    EXPECT_EQ(rec.certSha256, digest);
    ASSERT_EQ(cert::GenBufHash(reinterpret_cast<const uint8_t *>(keyText.data()), keyText.size(), &digest), 0u);
    EXPECT_EQ(rec.prvKeySha256, digest);
    ASSERT_FALSE(rec.secretData.empty());
    std::vector<char> plain(KEYM_PLAIN_MAX, 'x');
    uint32_t plainLen = KEYM_PLAIN_MAX;
    ASSERT_EQ(VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, rec.secretData.data(), static_cast<uint32_t>(rec.secretData.size()),
                                plain.data(), &plainLen),
              0u);
    EXPECT_EQ(std::string(plain.data(), plainLen), kPwd);
    // A copy of the record owns its own protected bytes.
    cert::CertificateInfo copy = rec;
    rec.secretData.assign(rec.secretData.size(), 0u);
    EXPECT_NE(copy.secretData, rec.secretData);
    EXPECT_TRUE(AllZero(in.pwd));
}

TEST_F(FileOperatorTest, The8021xCertificateGetsAPkcs12EntryAndNeedsItsKey)
{
    Leaf leaf = MakeLeaf("rsa");
    cert::CertFileOperator op(cert::kCertKindServer, 0u);
    const std::string key = KeyPem(leaf.key.get());
    std::vector<uint8_t> buf(cert::kPkcs12BufLen);
    int len = static_cast<int>(buf.size());
    cert::CertificateInfo rec = Record({257});
    ASSERT_EQ(cert::ExportPkcs12(leaf.chain.c_str(), key.c_str(), kPwd, kPwd, buf.data(), &len, op.GetKeystoreName(rec)),
              0u);
    EXPECT_EQ(op.GetKeystoreName(rec), "server_Operator CA5a17");
    const std::string p12 = certsrv::StorageRoot() + "/operator.p12";
    {
        std::ofstream(p12, std::ios::binary).write(reinterpret_cast<const char *>(buf.data()), len);
    }
    std::string out;
    ASSERT_EQ(Openssl({"pkcs12", "-in", p12, "-nokeys", "-passin", std::string("pass:") + kPwd}, &out), 0);
    EXPECT_NE(out.find(vyra::test::CertPem(leaf.cert.get())), std::string::npos);
    EXPECT_NE(out.find("friendlyName: server_Operator CA5a17"), std::string::npos) << out;

    // Saved with type 257 but without a key: the entry cannot be built.
    {
        Import in(leaf.chain, "", "");
        cert::CertificateInfo r = Record({257});
        certsrv::ClearServerLog();
        EXPECT_EQ(op.SaveCertFile(&in.info, cert::kKeySaveNone, &r), 6u);
        EXPECT_TRUE(certsrv::ServerLogged("Failed to parse private key"));
        EXPECT_FALSE(Exists(r.certFileName)) << "the failed save leaves no certificate file";
        EXPECT_FALSE(Exists(cert::GetBackupPath(r.certFileName)));
    }
    // A 4096-bit chain whose structure outgrows the 4096-byte buffer.
    Leaf big = MakeLeaf("rsa", 4096);
    const std::string bigKey = KeyPem(big.key.get());
    len = static_cast<int>(buf.size());
    certsrv::ClearServerLog();
    EXPECT_EQ(cert::ExportPkcs12(big.chain.c_str(), bigKey.c_str(), kPwd, kPwd, buf.data(), &len, "server_big"), 6u);
    EXPECT_TRUE(certsrv::ServerLogged("Output buffer too small, required="));
    EXPECT_TRUE(certsrv::ServerLogged(", provided=4096"));
    len = 0;
    EXPECT_EQ(cert::ExportPkcs12(big.chain.c_str(), bigKey.c_str(), kPwd, kPwd, buf.data(), &len, "x"), 6u);
    EXPECT_TRUE(certsrv::ServerLogged("Invalid output buffer"));
}

// Fails the n-th write of the store's writer (counting from 1), passes the others through.
int g_failAt = 0;
int g_writes = 0;
uint32_t FailingWrite(const std::string &path, const uint8_t *data, size_t len, uint32_t mode)
{
    if (++g_writes == g_failAt) {
        return 1u;
    }
    return cert::WriteBufToFile(path, data, len, mode);
}

TEST_F(FileOperatorTest, AFailedSaveLeavesNoFileBehind)
{
    Leaf leaf = MakeLeaf("rsa");
    // Files one save writes itself: certificate, key (when it came encrypted; a plain key is
    // written by its codec), password file. Each failing in turn leaves nothing of the save.
    struct {
        const char *name;
        std::string key;
        int writes;
    } forms[] = {
        {"plain key", KeyPem(leaf.key.get()), 2},
        {"encrypted key", KeyPem(leaf.key.get(), kPwd, EVP_aes_256_cbc()), 3},
    };
    for (const auto &form : forms) {
        for (int failAt = 1; failAt <= form.writes; ++failAt) {
            SCOPED_TRACE(std::string(form.name) + " failing write " + std::to_string(failAt));
            g_failAt = failAt;
            g_writes = 0;
            cert::CertOperatorSetWriteForTest(FailingWrite);
            Import in(leaf.chain, form.key, kPwd);
            cert::CertificateInfo rec = Record();
            cert::CertFileOperator op(cert::kCertKindServer, 0u);
            EXPECT_NE(op.SaveCertFile(&in.info, cert::kKeySaveFile, &rec), 0u);
            cert::CertOperatorSetWriteForTest(nullptr);
            EXPECT_FALSE(rec.certFileName.empty());
            for (const std::string *f : {&rec.certFileName, &rec.prvKeyFileName, &rec.prvKeyPwdFileName}) {
                EXPECT_FALSE(Exists(*f)) << *f;
                EXPECT_FALSE(Exists(cert::GetBackupPath(*f))) << *f;
            }
            if (failAt > 1) {
                EXPECT_TRUE(AllZero(in.key)) << "a key save wipes the key whatever its outcome";
                EXPECT_TRUE(AllZero(in.pwd));
            }
        }
    }
}

}  // namespace
}  // namespace fileop_test
