// The device's own certificates at start-up with the keystore and the secure element switched
// on: the keystore default certificate made by a test keystore from certificates minted here at
// exact expiry times, its self-test against a keyless decrypt the secure-element library really
// performs, its renewal window, the types a renewal carries over, a keystore that answers
// without a text, and the version-1 certificate from the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_file.h"
#include "cert_fresh_index.h"
#include "cert_keystore.h"
#include "cert_manager_srv.h"
#include "cert_recording_srv.h"
#include "cert_request_fixture.h"
#include "cert_test_keys.h"
#include "cert_tee.h"
#include "cert_xml.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_test_paths.h"

namespace srv_defaults_test {
namespace {

using certsrv::TestCa;

// The expiry rules see one fixed "now" for the whole program (the CAs made here use the real
// clock, so it is the real time at start).
const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
int64_t FixedNow() { return kNow; }
int g_sleeps = 0;
void CountSleep(uint32_t us)
{
    EXPECT_EQ(us, 3000000u);
    ++g_sleeps;
}

// The test keystore: its default key is there, it hands out the next minted certificate, and
// its keyless decrypt is the secure element's under key index 0.
std::vector<std::string> g_issue;
int g_genCalls = 0;
int HasKey() { return 0; }
int Gen(const std::string &sn, std::string *text, const std::string & /*caPath*/)
{
    EXPECT_FALSE(sn.empty());
    ++g_genCalls;
    if (g_issue.empty()) {
        return 0;  // success without a text
    }
    *text = g_issue.front();
    g_issue.erase(g_issue.begin());
    return 0;
}
int Keyless(uint32_t op, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen)
{
    EXPECT_EQ(op, cert::kZkOpDecrypt);
    EXPECT_EQ(padding, cert::kZkPadNone);
    uint32_t len = outLen;
    return cert::tee::RsaPrvKeyDecrypt(0u, CERT_CA_PAD_NONE, in, inLen, out, &len) == 0 && len == outLen ? 0 : 1;
}
const cert::CertKeystoreHooks kTestKeystore = {HasKey, Gen, Keyless};

std::string AsnTime(int64_t t)
{
    time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// A default certificate of the shared RSA key expiring at exactly kNow + secondsLeft; the chain
// holds its CA unless single.
struct Minted {
    std::string text;
    std::string mapKey;
};
Minted Mint(const TestCa &ca, long serial, int64_t secondsLeft, bool single = false)
{
    vyra::test::PkeyPtr key = certsrv::SharedKey("rsa");
    vyra::test::CertSpec s;
    s.commonName = "device default";
    s.serial = serial;
    s.notBeforeText = AsnTime(kNow - 86400 * 400);
    s.notAfterText = AsnTime(kNow + secondsLeft);
    vyra::test::X509Ptr c = vyra::test::MakeCert(s, key.get(), ca.cert.get(), ca.key.get());
    Minted m;
    m.text = vyra::test::CertPem(c.get()) + (single ? std::string() : vyra::test::CertPem(ca.cert.get()));
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%02lx", serial);
    m.mapKey = ca.name + cert::CertFile::NormaliseSerial(hex);
    return m;
}

struct Srv : certsrv::RecordingSrv {
    void ZkUp() { m_zkStarted = true; }
    std::set<uint16_t> TypesOf(const std::string &key)
    {
        const cert::CertificateInfo *r = Find(key);
        return r != nullptr ? r->srvTypes : std::set<uint16_t>{};
    }
    std::string KeyOfIndex(uint32_t index)
    {
        for (const auto &item : MapOf()) {
            if (item.second != nullptr && item.second->index == index) {
                return item.first;
            }
        }
        return std::string();
    }
};

class SrvDefaults : public certsrv::StoreTest {
protected:
    void SetUp() override
    {
        certsrv::StoreTest::SetUp();
        cert::CertXml &xml = cert::CertXml::Instance();
        tee_ = xml.EnableTEE();
        zk_ = xml.EnableZk();
        xml.SetEnableTEE(true);
        xml.SetEnableZk(true);
        // A secure element of this test's own: what an earlier test stored there (SM2 blocks, a
        // version-1 certificate) is not this test's factory state.
        cert::CertTeeUnloadForTest();
        const std::string objects = certsrv::StorageRoot() + "/" + CERT_CA_DIR;
        ASSERT_EQ(std::system(("rm -rf '" + objects + "'").c_str()), 0);
        cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
        ASSERT_EQ(cert::TeecLoadAndInit(), 0);
        const std::string keyPem = certsrv::KeyPem(certsrv::SharedKey("rsa").get());
        ASSERT_EQ(cert::tee::ImportRsaPriKey(0u, keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""), 0);
        cert::CertSetNowForTest(FixedNow);
        cert::CertSetSleepForTest(CountSleep);
        cert::CertSetKeystoreHooksForTest(&kTestKeystore);
        g_issue.clear();
        g_genCalls = 0;
        g_sleeps = 0;
        srv_.ZkUp();
    }
    void TearDown() override
    {
        cert::CertSetKeystoreHooksForTest(nullptr);
        cert::CertSetSleepForTest(nullptr);
        cert::CertSetNowForTest(nullptr);
        cert::CertTeeUnloadForTest();
        cert::CertTeeSetLibDirForTest(std::string());
        cert::CertXml::Instance().SetEnableTEE(tee_);
        cert::CertXml::Instance().SetEnableZk(zk_);
        certsrv::StoreTest::TearDown();
    }
    // A first start makes the default certificate from the keystore.
    void FirstDefault(const Minted &m)
    {
        g_issue = {m.text};
        ASSERT_EQ(srv_.InitCertZkDefaultKernal(), 0u);
        ASSERT_EQ(srv_.KeyOfIndex(0u), m.mapKey);
        ASSERT_TRUE(cert::CertXml::Instance().IsDefaultInitStepDone(11u));
    }

    Srv srv_;
    TestCa ca_ = certsrv::MakeTestCa("rsa", "Keystore CA");
    bool tee_ = false;
    bool zk_ = false;
};

TEST_F(SrvDefaults, RenewedOnlyInsideTheWindowAndOnlyOnce)
{
    struct Case {
        const char *name;
        int64_t secondsLeft;
        bool single;
        bool renewed;
        const char *log;
    };
    const Case cases[] = {
        {"exactly 61 days left", 5270400, false, false, "cert file will expire in more than 60 days, no need update"},
        {"one second less", 5270399, false, true, "timeDiffInMonths 60"},
        {"expired", -1, false, false, "current time is bigger than cert time, dont update certificate"},
        {"expires now", 0, false, false, "current time is bigger than cert time, dont update certificate"},
        {"a single certificate", 86400, true, false, "cert chain cnt is 1, skip cert chain validation"},
    };
    long serial = 0x40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetIndexFiles();
        srv_.ClearForTest();
        const Minted old = Mint(ca_, serial++, c.secondsLeft, c.single);
        FirstDefault(old);
        EXPECT_EQ(srv_.TypesOf(old.mapKey), (std::set<uint16_t>{0x105, 0x106, 0x109, 0x10A, 0x8000}));
        const Minted fresh = Mint(ca_, serial++, 86400 * 700);
        g_issue = {fresh.text};
        g_genCalls = 0;
        g_sleeps = 0;
        certsrv::ClearServerLog();
        EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 0u);
        EXPECT_TRUE(certsrv::ServerLogged("already inited zk default service cert"));
        EXPECT_TRUE(certsrv::ServerLogged("test zks cert ok!"));
        EXPECT_TRUE(certsrv::ServerLogged(c.log)) << c.log;
        EXPECT_EQ(srv_.KeyOfIndex(0u), c.renewed ? fresh.mapKey : old.mapKey);
        EXPECT_EQ(g_genCalls, c.renewed ? 1 : 0);
        EXPECT_EQ(g_sleeps, c.renewed ? 1 : 0);
        EXPECT_EQ(cert::CertXml::Instance().GetOssaCertIsUpdated(), c.renewed);
        if (c.renewed) {
            EXPECT_EQ(srv_.Find(old.mapKey), nullptr) << "the old certificate is gone";
            EXPECT_TRUE(certsrv::ServerLogged("System update initial certificate successfully"));
            // Renewed once: the flag stops every later renewal.
            certsrv::ClearServerLog();
            EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 0u);
            EXPECT_TRUE(certsrv::ServerLogged("no need to update ossa pki"));
            EXPECT_EQ(g_genCalls, 1);
        }
    }
}

TEST_F(SrvDefaults, ARenewalKeepsTheTypesTheOldCertificateServed)
{
    const Minted old = Mint(ca_, 0x51, 86400 * 10);
    FirstDefault(old);
    ASSERT_EQ(srv_.ModifyCertFlagByIndex(0u, cert::kSrvTypeSip, true, false), 0u);
    for (uint32_t t : {0x106u, 0x109u, 0x10Au}) {
        ASSERT_EQ(srv_.ModifyCertFlagByIndex(0u, t, false, false), 0u) << t;
    }
    ASSERT_EQ(srv_.TypesOf(old.mapKey), (std::set<uint16_t>{0x105, 0x107, 0x8000}));
    const Minted fresh = Mint(ca_, 0x52, 86400 * 700);
    g_issue = {fresh.text};
    EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 0u);
    EXPECT_EQ(srv_.KeyOfIndex(0u), fresh.mapKey);
    EXPECT_EQ(srv_.TypesOf(fresh.mapKey), (std::set<uint16_t>{0x105, 0x107})) << "exactly the old types";
    EXPECT_EQ(srv_.HolderOf(cert::kSrvTypeSip), fresh.mapKey);
}

TEST_F(SrvDefaults, AKeystoreWithoutTextLeavesTheOldCertificateServing)
{
    const Minted old = Mint(ca_, 0x61, 86400 * 10);
    FirstDefault(old);
    g_issue.clear();  // the keystore answers success and gives nothing
    certsrv::ClearServerLog();
    EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("gen rsa cert from zks fail:-1"));
    EXPECT_EQ(srv_.KeyOfIndex(0u), old.mapKey);
    EXPECT_EQ(srv_.HolderOf(cert::kSrvTypeWeb), old.mapKey);
    EXPECT_FALSE(cert::CertXml::Instance().GetOssaCertIsUpdated());
    // A text larger than the import buffer is refused, not cut.
    g_issue = {std::string(cert::kZkCertTextMax + 1u, 'A')};
    EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 1u);
    EXPECT_EQ(srv_.KeyOfIndex(0u), old.mapKey);
}

TEST_F(SrvDefaults, SelfTestFailsWithoutAKeystoreAndNothingIsRecreated)
{
    const Minted old = Mint(ca_, 0x71, 86400 * 300);
    FirstDefault(old);
    std::string file;
    ASSERT_TRUE(srv_.GetCertFileNameById(0u, 0u, &file));
    EXPECT_TRUE(cert::TestZkDefaultCert(file));
    // Under another key of index 0 the test fails: the decrypt gives other bytes, or refuses a
    // cipher text above that key's modulus.
    const std::string other = certsrv::KeyPem(vyra::test::MakeRsaKey(2048).get());
    ASSERT_EQ(cert::tee::ImportRsaPriKey(0u, other.c_str(), static_cast<uint32_t>(other.size()), ""), 0);
    certsrv::ClearServerLog();
    EXPECT_FALSE(cert::TestZkDefaultCert(file));
    EXPECT_TRUE(certsrv::ServerLogged("test zks cert err!") || certsrv::ServerLogged("zks keyless fail ret:1"));
    EXPECT_FALSE(certsrv::ServerLogged("test zks cert ok!"));

    // The platform's keystore: not available, so the test fails, the creation fails, and the
    // old certificate stays.
    cert::CertSetKeystoreHooksForTest(nullptr);
    certsrv::ClearServerLog();
    EXPECT_FALSE(cert::TestZkDefaultCert(file));
    EXPECT_TRUE(certsrv::ServerLogged("zks keyless fail ret:1"));
    EXPECT_EQ(srv_.InitCertZkDefaultKernal(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("gen rsa cert from zks fail:1"));
    EXPECT_EQ(srv_.KeyOfIndex(0u), old.mapKey);
}

TEST_F(SrvDefaults, Version1CertificateFromTheSecureElementOnce)
{
    const Minted legacy = Mint(ca_, 0x81, 86400 * 300);
    const std::string keyPem = certsrv::KeyPem(certsrv::SharedKey("rsa").get());
    ASSERT_EQ(cert::tee::ImportRsaLegacyCertAndPrvKey(legacy.text.c_str(), static_cast<uint32_t>(legacy.text.size()),
                                                      keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""),
              0);
    for (int start = 0; start < 2; ++start) {
        certsrv::ClearServerLog();
        EXPECT_EQ(srv_.InitVer1Cert(), 0u) << start;
        EXPECT_EQ(certsrv::ServerLogged("already inited ver1 service cert"), start == 1) << start;
    }
    EXPECT_EQ(srv_.KeyOfIndex(1u), legacy.mapKey);
    EXPECT_EQ(srv_.TypesOf(legacy.mapKey), (std::set<uint16_t>{0x107, 0x8000}));
    EXPECT_TRUE(cert::CertXml::Instance().IsDefaultInitStepDone(4u));
    // A new version-1 certificate replacing the stored one under index 1 keeps the secure
    // element's key of that index.
    const Minted again = Mint(ca_, 0x82, 86400 * 300);
    ASSERT_EQ(cert::tee::ImportRsaLegacyCertAndPrvKey(again.text.c_str(), static_cast<uint32_t>(again.text.size()),
                                                      keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""),
              0);
    ASSERT_EQ(cert::CertXml::Instance().SetDefaultInitStep(4u, 0u), 0u);
    EXPECT_EQ(srv_.InitVer1Cert(), 0u);
    EXPECT_EQ(srv_.KeyOfIndex(1u), again.mapKey);
    EXPECT_EQ(srv_.Find(legacy.mapKey), nullptr);
    uint8_t der[1024];
    uint32_t derLen = sizeof(der);
    EXPECT_EQ(cert::tee::RsaGetPubkey(1u, der, &derLen), 0) << "the key of index 1 is still there";
    // Without the keystore switch nothing is asked of the library.
    ResetIndexFiles();
    cert::CertXml::Instance().SetEnableZk(false);
    EXPECT_EQ(srv_.InitVer1Cert(), 0u);
    EXPECT_FALSE(cert::CertXml::Instance().IsDefaultInitStepDone(4u));
}

// The factory camera files under the mapped partitions of a configuration root of the test's own.
class CameraFiles {
public:
    CameraFiles()
    {
        root_ = certsrv::FreshDir("camera_cfg") + "/";
        oem_ = root_ + "oemdata/Certfile/";
        product_ = root_ + "qv_product/etc/config/om/certfile/";
        EXPECT_EQ(cert::MultiCreateDir(oem_, 0700u), 0u);
        EXPECT_EQ(cert::MultiCreateDir(product_, 0700u), 0u);
        EXPECT_EQ(VyraOmCustUtilSetCfgPath(root_.c_str(), static_cast<uint32_t>(root_.size())), 0u);
    }
    ~CameraFiles()
    {
        const std::string shipped = CERT_SHIPPED_CONFIG;
        (void)VyraOmCustUtilSetCfgPath(shipped.c_str(), static_cast<uint32_t>(shipped.size()));
    }
    std::string root_, oem_, product_;
};

TEST_F(SrvDefaults, FactoryCertificatesAndTheirStepBitsOnceAcrossTwoStarts)
{
    CameraFiles files;
    const TestCa equipment = certsrv::MakeCaOf("Equipment Root", 9);
    const certsrv::TestLeaf web = certsrv::MakeTestLeaf("rsa", equipment, "camera web", 0x91);
    const TestCa lensa = certsrv::MakeCaOf("Lensa CA", 3);
    const TestCa screen = certsrv::MakeCaOf("Screen CA", 4);
    certsrv::WriteText(files.oem_ + "EquipmentRootCA.pem", certsrv::PemOf(equipment));
    certsrv::WriteText(files.oem_ + "ServiceChain.pem", web.chain);
    const char pwd[] = "Camera-pass-77";
    certsrv::WriteText(files.oem_ + "private_key.pem", certsrv::KeyPem(web.key.get(), pwd, EVP_aes_256_cbc()));
    std::vector<uint8_t> sealed(KEYM_SECRET_MAX);
    uint32_t sealedLen = static_cast<uint32_t>(sealed.size());
    ASSERT_EQ(VyraOmKeymEncrypt("omcertificate", pwd, static_cast<uint32_t>(std::strlen(pwd)), sealed.data(), &sealedLen),
              0u);
    ASSERT_LE(sealedLen, 312u);
    certsrv::WriteText(files.oem_ + "privatekey.pwd", std::string(reinterpret_cast<char *>(sealed.data()), sealedLen));
    certsrv::WriteText(files.product_ + "LensaCaCert.pem", certsrv::PemOf(lensa));
    certsrv::WriteText(files.product_ + "Screen_Calculation_Separation_Root_CA.pem", certsrv::PemOf(screen));

    const Minted legacy = Mint(ca_, 0xa1, 86400 * 300);
    const std::string keyPem = certsrv::KeyPem(certsrv::SharedKey("rsa").get());
    ASSERT_EQ(cert::tee::ImportRsaLegacyCertAndPrvKey(legacy.text.c_str(), static_cast<uint32_t>(legacy.text.size()),
                                                      keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""),
              0);
    const Minted zkDefault = Mint(ca_, 0xa2, 86400 * 300);
    g_issue = {zkDefault.text};

    cert::CertXml &xml = cert::CertXml::Instance();
    const bool camera = xml.Enable3CameraCert();
    xml.SetEnable3CameraCert(true);
    xml.SetEnableImportCameraCaCert(true);
    xml.SetEnableImportScreenCaCert(true);
    const uint32_t bits[] = {4u, 5u, 6u, 11u, 15u, 17u, 18u};
    const bool expected[] = {true, false, false, true, true, true, true};  // no SM2 data in the library
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        certsrv::ClearServerLog();
        EXPECT_EQ(srv_.InitDefaultSrvCert(), 0u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(xml.IsDefaultInitStepDone(bits[i]), expected[i]) << bits[i];
        }
        EXPECT_EQ(certsrv::ServerLogged("already inited ver1 service cert"), start == 1);
        EXPECT_EQ(certsrv::ServerLogged("already inited  3Camera cert"), start == 1);
        EXPECT_EQ(certsrv::ServerLogged("already inited lensa ca cert"), start == 1);
        EXPECT_EQ(certsrv::ServerLogged("already inited screen ca cert"), start == 1);
        EXPECT_EQ(certsrv::ServerLogged("already inited zk default service cert"), start == 1);
        EXPECT_TRUE(certsrv::ServerLogged("gen gm 2 cert fail:0x3"));
        EXPECT_TRUE(certsrv::ServerLogged("gen gm 3 cert fail:0x3"));
        EXPECT_EQ(srv_.MapOf().size(), 3u);
    }
    EXPECT_EQ(g_genCalls, 1);
    EXPECT_EQ(srv_.KeyOfIndex(0u), zkDefault.mapKey);
    EXPECT_EQ(srv_.KeyOfIndex(1u), legacy.mapKey);
    EXPECT_EQ(srv_.HolderOf(cert::kSrvTypeWeb), web.mapKey) << "the camera certificate serves the web";
    EXPECT_TRUE(Ca()->HasCert(certsrv::CaKeyOf(equipment, 9), 0u));
    EXPECT_TRUE(Ca()->HasCert(certsrv::CaKeyOf(equipment, 9), 1u)) << "in both CA platforms";
    EXPECT_TRUE(Ca()->HasCert(certsrv::CaKeyOf(lensa, 3), 0u));
    EXPECT_TRUE(Ca()->HasCert(certsrv::CaKeyOf(screen, 4), 0u));
    xml.SetEnable3CameraCert(camera);
    xml.SetEnableImportCameraCaCert(false);
    xml.SetEnableImportScreenCaCert(false);
}

TEST_F(SrvDefaults, Sm2CertificatesFromTheSecureElementBlock)
{
    const TestCa gmCa = certsrv::MakeTestCa("ec", "Gm CA");  // an SM2 key under an EC CA
    struct Case {
        uint32_t kind;
        uint32_t bit;
        uint16_t type;
        long serial;
    };
    for (const Case &c : {Case{2u, 5u, 0x104, 0xb1}, Case{3u, 6u, 0x103, 0xb2}}) {
        SCOPED_TRACE(c.kind);
        const certsrv::TestLeaf leaf = certsrv::MakeTestLeaf("sm2", gmCa, "gm " + std::to_string(c.kind), c.serial);
        std::vector<uint8_t> block(CERT_CA_GM_BLOCK_SIZE, 0u);
        const std::string pwd = "Gm-pass-77";
        ASSERT_FALSE(leaf.chain.empty());
        ASSERT_LT(leaf.chain.size(), 4096u);
        ASSERT_LT(leaf.keyPem.size(), 2048u);
        std::memcpy(block.data(), leaf.chain.data(), leaf.chain.size());
        std::memcpy(block.data() + 4096, leaf.keyPem.data(), leaf.keyPem.size());
        std::memcpy(block.data() + 6144, pwd.data(), pwd.size());
        ASSERT_EQ(cert::tee::ImportLegacyGmData(c.kind, block.data()), 0);
        certsrv::ClearServerLog();
        EXPECT_EQ(c.kind == 2u ? srv_.InitGmSignCert() : srv_.InitGmDecryptCert(), 0u);
        EXPECT_TRUE(certsrv::ServerLogged("import gm srv cert start: input " + std::to_string(leaf.chain.size()) + "|" +
                                          std::to_string(leaf.keyPem.size()) + "|10"));
        EXPECT_EQ(srv_.KeyOfIndex(c.kind), leaf.mapKey);
        EXPECT_EQ(srv_.TypesOf(leaf.mapKey), (std::set<uint16_t>{c.type, 0x8000}));
        EXPECT_TRUE(cert::CertXml::Instance().IsDefaultInitStepDone(c.bit));
        const cert::CertificateInfo *rec = srv_.Find(leaf.mapKey);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->gmFlag, 1u);
        EXPECT_FALSE(rec->prvKeyFileName.empty()) << "the SM2 key is kept in the store's own files";
    }
}

TEST_F(SrvDefaults, DeviceSerialFallsBackToARandomSignedNumber)
{
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        certsrv::ClearServerLog();
        std::string sn;
        ASSERT_EQ(cert::GetDeviceSn(&sn), 0u);
        EXPECT_TRUE(certsrv::ServerLogged("get device sn nullptr"));
        char *end = nullptr;
        const long long v = std::strtoll(sn.c_str(), &end, 10);
        EXPECT_EQ(*end, '\0') << sn;
        EXPECT_GE(v, -2147483648LL);
        EXPECT_LE(v, 2147483647LL);
        seen.insert(sn);
    }
    EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace srv_defaults_test
