// The stored key passwords protected again after key management announced a new key: the
// announcement on the real bus reaches the service's callback through the key-management
// client, every password file is rewritten (with its backup and the index digest) and still
// opens to the password through the stand-in; a password that does not decrypt empties the list,
// a write that fails makes the pass report failure, and no clear password is left in the memory
// the list gives back.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cert_cli_run.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_recording_srv.h"
#include "cert_request_fixture.h"
#include "cert_xml.h"
#include "keym_test_util.h"
#include "vyra_om_keym_client.h"

namespace key_update_test {
namespace {

using certsrv::TestCa;
using certsrv::TestLeaf;

std::string ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Sha256sum(const std::string &path)
{
    std::string out;
    EXPECT_EQ(certsrv::RunTool({"sha256sum", path}, &out), 0);
    return out.substr(0, 64);
}

// The clear password a protected form opens to through the stand-in ("" when it does not).
std::string Open(const std::string &prot)
{
    std::vector<char> plain(KEYM_PLAIN_MAX, 0);
    uint32_t len = KEYM_PLAIN_MAX;
    const uint32_t r = VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, reinterpret_cast<const uint8_t *>(prot.data()),
                                         static_cast<uint32_t>(prot.size()), plain.data(), &len);
    std::string out = r == 0u ? std::string(plain.data(), strnlen(plain.data(), len)) : std::string();
    OPENSSL_cleanse(plain.data(), plain.size());
    return out;
}

// What the list gives back: every entry, and those that still held a clear byte.
std::atomic<int> g_freed{0};
std::atomic<int> g_freedDirty{0};
void CountFreed(const cert::DecryptPwdInfo &info)
{
    ++g_freed;
    for (char c : info.pwd) {
        if (c != 0) {
            ++g_freedDirty;
            return;
        }
    }
}

uint32_t FailingWrite(const std::string &, const uint8_t *, size_t, uint32_t)
{
    return 1u;
}

class KeyUpdate : public certsrv::RequestTest {
protected:
    void SetUp() override
    {
        certsrv::RequestTest::SetUp();
        g_freed = 0;
        g_freedDirty = 0;
        cert::CertSetDecryptPwdFreeHookForTest(CountFreed);
        ca_ = certsrv::MakeTestCa("rsa", "Key Update CA");
        const uint32_t types[3] = {0x105, 0x106, 0x109};
        for (int i = 0; i < 3; ++i) {
            leaves_.push_back(certsrv::MakeTestLeaf("rsa", ca_, "upd-" + std::to_string(i), 0x41 + i));
            ASSERT_EQ(certsrv::ClientImport(leaves_.back(), {types[i]}), 0u);
        }
        // In key order, as the store walks its records.
        std::sort(leaves_.begin(), leaves_.end(),
                  [](const TestLeaf &a, const TestLeaf &b) { return a.mapKey < b.mapKey; });
    }
    void TearDown() override
    {
        cert::CertOperatorSetWriteForTest(nullptr);
        cert::CertSetDecryptPwdFreeHookForTest(nullptr);
        certsrv::RequestTest::TearDown();
    }
    cert::CertInfoMap Stored()
    {
        cert::CertInfoMap stored;
        EXPECT_EQ(cert::CertXml::Instance().LoadCertList(cert::kCertKindSrv, stored), 0u);
        return stored;
    }
    std::string PwdFile(const TestLeaf &leaf)
    {
        cert::CertificateInfo rec;
        EXPECT_EQ(cert::CertManagerSrv::GetInstance()->GetSrvCertInfo(leaf.mapKey, 0u, &rec), 0u);
        return rec.prvKeyPwdFileName;
    }

    TestCa ca_;
    std::vector<TestLeaf> leaves_;
};

TEST_F(KeyUpdate, AnnouncedKeyUpdateProtectsEveryPasswordAgain)
{
    std::vector<std::string> before;
    for (const TestLeaf &leaf : leaves_) {
        before.push_back(ReadAll(PwdFile(leaf)));
        ASSERT_EQ(Open(before.back()), certsrv::kReqPwd);
    }
    // The key-management service announces the update of a key; the client of the service's
    // process runs the callbacks registered for it.
    OsMsgBroadcastInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    std::strcpy(ev.srcTaskName, KEYM_SERVER_TASK_NAME);
    ev.eventId = KEYM_MSG_KEY_UPDATED;
    ASSERT_EQ(OsMsgBroadcastEvent(&ev, 1), OS_MSG_OK);
    ASSERT_TRUE(keymtest::WaitFor(
        [] { return certsrv::ServerLogged("update key in keym, checkRet[0],  retryNum[1]."); }, 30000));
    EXPECT_TRUE(certsrv::ServerLogged("recv update msg from keym"));
    EXPECT_TRUE(certsrv::ServerLogged("update keyId checkRet[0],  retryNum[1]."));

    cert::CertInfoMap stored = Stored();
    for (size_t i = 0; i < leaves_.size(); ++i) {
        const std::string file = PwdFile(leaves_[i]);
        const std::string now = ReadAll(file);
        EXPECT_NE(now, before[i]) << "protected anew: " << file;
        EXPECT_EQ(Open(now), certsrv::kReqPwd);
        EXPECT_EQ(ReadAll(cert::GetBackupPath(file)), now) << "the backup follows";
        ASSERT_EQ(stored.count(leaves_[i].mapKey), 1u);
        EXPECT_EQ(stored[leaves_[i].mapKey]->prvKeyPwdSha256, Sha256sum(file)) << "the index digest follows";
    }
    // Decrypted twice (the pass and its check): six entries, none given back with a clear byte.
    EXPECT_EQ(g_freed.load(), 6);
    EXPECT_EQ(g_freedDirty.load(), 0);
    // The service still hands out the password.
    std::vector<uint8_t> certBuf(16384u), keyBuf(16384u);
    std::vector<char> pwdBuf(300u);
    CertSrvFiles files{certBuf.data(), static_cast<uint32_t>(certBuf.size()), keyBuf.data(),
                       static_cast<uint32_t>(keyBuf.size()), pwdBuf.data(), static_cast<uint32_t>(pwdBuf.size())};
    ASSERT_EQ(VyraOmCertGetServiceCert(0x106, &files), 0u);
    EXPECT_EQ(std::string(pwdBuf.data()), certsrv::kReqPwd);
}

TEST_F(KeyUpdate, CallbackRefusesAnotherKeyAndReportsAPassItCouldNotFinish)
{
    KeymUpdateInfo other{};
    std::strcpy(other.keyId, "projection");
    EXPECT_EQ(CertKeyUpdateCallback(&other), 1);
    EXPECT_TRUE(certsrv::ServerLogged("key update callback: not cert key update projection"));
    EXPECT_EQ(CertKeyUpdateCallback(nullptr), 1);
    EXPECT_TRUE(certsrv::ServerLogged("key update callback: null input"));

    // No password file can be written: every try of every attempt fails, the old files stay and
    // still open, the pass says so.
    const std::string file = PwdFile(leaves_[0]);
    const std::string before = ReadAll(file);
    cert::CertOperatorSetWriteForTest(FailingWrite);
    KeymUpdateInfo mine{};
    std::strcpy(mine.keyId, CERT_KEYM_KEY_ID);
    EXPECT_EQ(CertKeyUpdateCallback(&mine), 1);
    cert::CertOperatorSetWriteForTest(nullptr);
    EXPECT_EQ(certsrv::ServerLoggedCount("key update callback: encrypt failed"), 9u);
    EXPECT_TRUE(certsrv::ServerLogged("update keyId checkRet[1],  retryNum[3]."));
    EXPECT_TRUE(certsrv::ServerLogged("update key in keym, checkRet[1],  retryNum[3]."));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(Open(before), certsrv::kReqPwd);
    EXPECT_EQ(g_freed.load(), 3);
    EXPECT_EQ(g_freedDirty.load(), 0);
}

TEST_F(KeyUpdate, DecryptAllOverDamagedAndMissingPasswordFiles)
{
    struct Case {
        const char *name;
        bool remove;          // else the protected bytes are damaged
        uint32_t ret;
        size_t entries;
    };
    const Case cases[] = {
        {"second password file damaged", false, 1u, 0u},
        {"second password file missing", true, 0u, 2u},
    };
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    const std::string file = PwdFile(leaves_[1]);
    const std::string good = ReadAll(file);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_freed = 0;
        g_freedDirty = 0;
        certsrv::ClearServerLog();
        if (c.remove) {
            ASSERT_EQ(unlink(file.c_str()), 0);
        } else {
            std::string bad = good;
            bad[bad.size() / 2] ^= 0x5a;
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        }
        cert::DecryptPwdList list;
        EXPECT_EQ(srv->DecryptAllPwd(&list), c.ret);
        ASSERT_EQ(list.size(), c.entries);
        if (c.ret != 0u) {
            EXPECT_TRUE(certsrv::ServerLogged("Decrypt all: decrypt Key Update CA failed"));
            EXPECT_EQ(g_freed.load(), 2) << "the first entry and the failing one";
        } else {
            EXPECT_TRUE(certsrv::ServerLogged("Decrypt all: read encode failed, please check!"));
            EXPECT_EQ(std::string(list.front()->pwd), certsrv::kReqPwd);
            EXPECT_EQ(list.front()->key, leaves_[0].mapKey);
            EXPECT_EQ(list.back()->key, leaves_[2].mapKey);
            // A certificate deleted between the two passes is skipped, its file not made again.
            CertFileTypeInfo kind{};
            kind.certFileType = CERT_FILE_TYPE_SERVER;
            kind.platform = 2u;
            kind.typeNum = 1u;
            kind.srvTypes[0] = 0x109;
            const std::string lastFile = PwdFile(leaves_[2]);
            CertId id = certsrv::IdOf(ca_, leaves_[2]);
            ASSERT_EQ(VyraOmCertDelete(&kind, &id), 0u);
            ASSERT_NE(access(lastFile.c_str(), F_OK), 0);
            EXPECT_EQ(srv->EncryptAllPwd(list), 0u);
            EXPECT_TRUE(certsrv::ServerLogged("Dncrypt all: cert "));
            EXPECT_NE(access(lastFile.c_str(), F_OK), 0);
            EXPECT_EQ(Open(ReadAll(PwdFile(leaves_[0]))), certsrv::kReqPwd);
            cert::ClearDecryptInfo(&list);
            EXPECT_TRUE(list.empty());
        }
        EXPECT_EQ(g_freedDirty.load(), 0);
    }
}

}  // namespace
}  // namespace key_update_test

namespace key_update_test {
namespace {

// Without storage a password lives only with its record, protected: the pass protects it again
// there (else it would be lost once the old key is gone).
TEST_F(KeyUpdate, WithoutStorageThePasswordIsProtectedAgainInMemory)
{
    certsrv::RecordingSrv srv;
    cert::SetStorageEnabled(false);
    TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca_, "upd-mem", 0x4f);
    std::string chain = leaf.chain;
    // Without storage a key is taken only as the caller protected it.
    std::string key;
    {
        BIO *bio = BIO_new(BIO_s_mem());
        ASSERT_NE(bio, nullptr);
        ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(bio, leaf.key.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                                const_cast<char *>(certsrv::kReqPwd)),
                  1);
        char *text = nullptr;
        const long n = BIO_get_mem_data(bio, &text);
        key.assign(text, static_cast<size_t>(n));
        BIO_free(bio);
    }
    std::string pwd = certsrv::kReqPwd;
    std::string src = "/media/usb/upd-mem.pem";
    std::vector<uint32_t> types = {0x106};
    cert::CertSrvImportInfo info;
    info.srcPath = src.c_str();
    info.srcPathLen = static_cast<uint32_t>(src.size());
    info.certData = chain.data();
    info.certLen = static_cast<uint32_t>(chain.size());
    info.keyData = &key[0];
    info.keyLen = static_cast<uint32_t>(key.size());
    info.pwd = &pwd[0];
    info.pwdLen = static_cast<uint32_t>(pwd.size());
    info.srvTypes = types.data();
    info.srvTypeNum = 1u;
    const uint32_t imported = srv.ImportCert({0u, 2u}, &info);
    std::vector<uint8_t> before;
    cert::DecryptPwdList list;
    uint32_t decrypted = 1u;
    uint32_t encrypted = 1u;
    if (imported == 0u && srv.Find(leaf.mapKey) != nullptr) {
        before = srv.Find(leaf.mapKey)->secretData;
        decrypted = srv.DecryptAllPwd(&list);
        encrypted = srv.EncryptAllPwd(list);
    }
    cert::SetStorageEnabled(true);
    ASSERT_EQ(imported, 0u);
    ASSERT_EQ(decrypted, 0u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list.front()->pwd), certsrv::kReqPwd);
    EXPECT_EQ(encrypted, 0u);
    const cert::CertificateInfo *rec = srv.Find(leaf.mapKey);
    ASSERT_NE(rec, nullptr);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(rec->secretData, before) << "protected anew";
    EXPECT_EQ(Open(std::string(rec->secretData.begin(), rec->secretData.end())), certsrv::kReqPwd);
    cert::ClearDecryptInfo(&list);
    EXPECT_EQ(g_freedDirty.load(), 0);
}

}  // namespace
}  // namespace key_update_test
