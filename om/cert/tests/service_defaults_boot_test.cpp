// The device's own certificates as two real starts of the service make them: a configuration
// root of the test's own whose capability file turns the secure element, the keystore and the
// factory camera certificates on, the secure-element library from the build tree holding the
// version-1 certificate, the SM2 block and the keystore's key (and exporting the packaged CA
// archive of the configuration), a test keystore that hands out
// certificates minted here at exact expiry times and decrypts through that library, and the
// maker's and product partitions' files (the camera key password sealed by the real
// key-management stand-in). Each start boots the key-management stand-in and the certificate
// service through their task mains in a child process of its own (one bus per process) over the
// same storage; the child checks what that start left and reports through its exit code.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ca_crl_support.h"
#include "cert_frame.h"
#include "cert_file_operator.h"
#include "cert_keystore.h"
#include "cert_manager_ca.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_request_fixture.h"
#include "cert_tee.h"
#include "cert_test_keys.h"
#include "cert_xml.h"
#include "keym_test_util.h"
#include "vyra_keym_server.h"
#include "vyra_om_cert_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

// The shared test helpers log through these; in this program they are the child's own.
namespace certsrv {
namespace {
std::mutex g_logMu;
std::vector<std::string> *g_lines = new std::vector<std::string>;  // outlives exit: threads still log
std::string g_storage;
void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_lines->emplace_back(text);
}
}  // namespace
const std::string &StorageRoot() { return g_storage; }
void ClearServerLog()
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_lines->clear();
}
size_t ServerLoggedCount(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    size_t n = 0;
    for (const std::string &l : *g_lines) {
        n += l.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}
bool ServerLogged(const std::string &text) { return ServerLoggedCount(text) != 0u; }
}  // namespace certsrv

namespace {

using certsrv::TestCa;
using certsrv::TestLeaf;

// One "now" for both starts of a case (the certificates are minted against it).
const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
int64_t FixedNow() { return kNow; }
std::atomic<int> g_sleeps{0};
void CountSleep(uint32_t us)
{
    if (us == 3000000u) {
        ++g_sleeps;
    }
}

// The test keystore: its default key is present, it hands out the next minted certificate, and
// its keyless decrypt is the secure element's under key index 0.
std::mutex g_issueMu;
std::vector<std::string> g_issue;
std::atomic<int> g_genCalls{0};
int HasKey() { return 0; }
int Gen(const std::string &sn, std::string *text, const std::string & /*caPath*/)
{
    std::lock_guard<std::mutex> lock(g_issueMu);
    ++g_genCalls;
    if (sn.empty() || g_issue.empty()) {
        return cert::kZkNotAvailable;
    }
    *text = g_issue.front();
    g_issue.erase(g_issue.begin());
    return 0;
}
int Keyless(uint32_t op, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen)
{
    if (op != cert::kZkOpDecrypt || padding != cert::kZkPadNone) {
        return cert::kZkNotAvailable;
    }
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

// A keystore default certificate of the shared RSA key expiring at exactly kNow + secondsLeft,
// its CA after it.
struct Minted {
    std::string text;
    std::string serial;
};
Minted Mint(const TestCa &ca, long serial, int64_t secondsLeft)
{
    vyra::test::PkeyPtr key = certsrv::SharedKey("rsa");
    vyra::test::CertSpec s;
    s.commonName = "device default";
    s.serial = serial;
    s.notBeforeText = AsnTime(kNow - 86400 * 400);
    s.notAfterText = AsnTime(kNow + secondsLeft);
    vyra::test::X509Ptr c = vyra::test::MakeCert(s, key.get(), ca.cert.get(), ca.key.get());
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%02lx", serial);
    return Minted{vyra::test::CertPem(c.get()) + vyra::test::CertPem(ca.cert.get()), cert::CertFile::NormaliseSerial(hex)};
}

// What a case starts from: the folders, the minted certificates and the factory files.
struct Plan {
    std::string state;    // HOME of the child: logs, key-management store
    std::string storage;  // the service's storage root
    std::string cfg;      // the configuration root, with the mapped partitions below it
    Minted ver1;
    Minted zkFirst;
    Minted zkRenewed;
    TestLeaf gmSign;
    TestLeaf gmDecrypt;
    TestLeaf camera;
    std::string equipmentKey, lensaKey, screenKey, archiveKey;
    std::string cameraPwd;
    bool renewal = false;
};

const char kCapability[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CertCapability>\n"
    "    <enableStorage>true</enableStorage>\n    <enableTEE>true</enableTEE>\n    <enableZk>true</enableZk>\n"
    "    <enable3CameraCert>true</enable3CameraCert>\n    <enablePackageCa>true</enablePackageCa>\n"
    "    <enableImportCameraCaCert>true</enableImportCameraCaCert>\n"
    "    <enableImportScreenCaCert>true</enableImportScreenCaCert>\n    <keepFileName>false</keepFileName>\n"
    "</CertCapability>\n";

std::set<uint16_t> Set(std::initializer_list<uint16_t> v) { return std::set<uint16_t>(v); }

// The stored service certificate of a key index (serial empty when none).
cert::CertificateInfo RecordOfIndex(uint32_t index)
{
    std::vector<cert::CertificateInfo> all;
    (void)cert::CertManagerSrv::GetInstance()->GetUniqueCertList(&all);
    for (const cert::CertificateInfo &c : all) {
        if (c.index == index) {
            return c;
        }
    }
    return cert::CertificateInfo();
}

// Seals the camera key password with the stand-in under the service's key id, as the factory
// leaves it beside the camera key.
void SealCameraPassword(const Plan &p)
{
    ASSERT_EQ(VyraOmKeymInit(CERT_SERVER_PROC_NAME), 0u);
    ASSERT_EQ(VyraOmKeymRegister(CERT_KEYM_KEY_ID), 0u);
    std::vector<uint8_t> sealed(KEYM_SECRET_MAX);
    uint32_t len = static_cast<uint32_t>(sealed.size());
    ASSERT_EQ(VyraOmKeymEncrypt(CERT_KEYM_KEY_ID, p.cameraPwd.c_str(), static_cast<uint32_t>(p.cameraPwd.size()),
                                sealed.data(), &len),
              0u);
    ASSERT_LE(len, 312u);
    certsrv::WriteText(p.cfg + "oemdata/Certfile/privatekey.pwd", std::string(reinterpret_cast<char *>(sealed.data()), len));
}

// The secure element as the factory leaves it: the version-1 certificate and key, both SM2
// blocks, and the keystore's key under index 0.
void FillSecureElement(const Plan &p)
{
    ASSERT_EQ(cert::TeecLoadAndInit(), 0);
    const std::string keyPem = certsrv::KeyPem(certsrv::SharedKey("rsa").get());
    ASSERT_EQ(cert::tee::ImportRsaPriKey(0u, keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""), 0);
    ASSERT_EQ(cert::tee::ImportRsaLegacyCertAndPrvKey(p.ver1.text.c_str(), static_cast<uint32_t>(p.ver1.text.size()),
                                                      keyPem.c_str(), static_cast<uint32_t>(keyPem.size()), ""),
              0);
    for (const TestLeaf *leaf : {&p.gmSign, &p.gmDecrypt}) {
        std::vector<uint8_t> block(CERT_CA_GM_BLOCK_SIZE, 0u);
        const std::string pwd = "Gm-pass-77";
        ASSERT_LT(leaf->chain.size(), 4096u);
        ASSERT_LT(leaf->keyPem.size(), 2048u);
        std::memcpy(block.data() + CERT_CA_GM_CERT_OFFSET, leaf->chain.data(), leaf->chain.size());
        std::memcpy(block.data() + CERT_CA_GM_KEY_OFFSET, leaf->keyPem.data(), leaf->keyPem.size());
        std::memcpy(block.data() + CERT_CA_GM_PWD_OFFSET, pwd.data(), pwd.size());
        ASSERT_EQ(cert::tee::ImportLegacyGmData(leaf == &p.gmSign ? CERT_CA_GM_SIGN : CERT_CA_GM_DECRYPT, block.data()),
                  0);
    }
}

const uint32_t kStepBits[] = {4u, 5u, 6u, cert::kInitStepPresetCaZip, 11u, 15u, 17u, 18u};

void CheckFirstStart(const Plan &p)
{
    cert::CertXml &xml = cert::CertXml::Instance();
    EXPECT_TRUE(xml.EnableTEE() && xml.EnableZk() && xml.Enable3CameraCert()) << "read from the test's capability file";
    for (uint32_t bit : kStepBits) {
        EXPECT_TRUE(xml.IsDefaultInitStepDone(bit)) << bit;
    }
    EXPECT_FALSE(xml.GetOssaCertIsUpdated());
    EXPECT_EQ(g_genCalls.load(), 1);
    EXPECT_TRUE(certsrv::ServerLogged("get device sn nullptr")) << "no terminal serial on this platform";
    EXPECT_TRUE(certsrv::ServerLogged("gen rsa cert from zks success:" + std::to_string(p.zkFirst.text.size())));
    EXPECT_EQ(RecordOfIndex(0u).serial, p.zkFirst.serial);
    const cert::CertificateInfo ver1 = RecordOfIndex(1u);
    EXPECT_EQ(ver1.serial, p.ver1.serial);
    EXPECT_EQ(ver1.srvTypes, Set({0x107, 0x8000}));
    const cert::CertificateInfo sign = RecordOfIndex(2u);
    EXPECT_EQ(sign.serial, p.gmSign.serial);
    EXPECT_EQ(sign.srvTypes, Set({0x104, 0x8000}));
    const cert::CertificateInfo dec = RecordOfIndex(3u);
    EXPECT_EQ(dec.serial, p.gmDecrypt.serial);
    EXPECT_EQ(dec.srvTypes, Set({0x103, 0x8000}));
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    EXPECT_EQ(srv->HolderOf(cert::kSrvTypeWeb), p.camera.mapKey) << "the camera certificate serves the web";
    EXPECT_FALSE(certsrv::ServerLogged("keym decrypt error"));
    cert::CertManagerCa *ca = cert::CertManagerCa::GetInstance();
    EXPECT_TRUE(ca->HasCert(p.equipmentKey, 0u));
    EXPECT_TRUE(ca->HasCert(p.equipmentKey, 1u)) << "in both CA platforms";
    EXPECT_TRUE(ca->HasCert(p.lensaKey, 0u));
    EXPECT_TRUE(ca->HasCert(p.screenKey, 0u));
    EXPECT_TRUE(ca->HasCert(p.archiveKey, 0u)) << "the packaged archive exported by the library";
}

void CheckSecondStart(const Plan &p)
{
    cert::CertXml &xml = cert::CertXml::Instance();
    for (uint32_t bit : kStepBits) {
        EXPECT_TRUE(xml.IsDefaultInitStepDone(bit)) << bit;
    }
    // Every step but the keystore default's check ran only the first time.
    for (const char *done : {"already inited ver1 service cert", "already inited gm sign service cert",
                             "already inited gm decrypt service cert", "already inited  3Camera cert",
                             "already inited lensa ca cert", "already inited screen ca cert",
                             "already inited zk default service cert", "already inited initial ca cert"}) {
        EXPECT_TRUE(certsrv::ServerLogged(done)) << done;
    }
    EXPECT_FALSE(certsrv::ServerLogged("g_dyn")) << "the service bound the library itself";
    EXPECT_TRUE(certsrv::ServerLogged("test zks cert ok!")) << "the keystore's key still decrypts";
    EXPECT_EQ(RecordOfIndex(1u).serial, p.ver1.serial);
    EXPECT_EQ(RecordOfIndex(2u).serial, p.gmSign.serial);
    EXPECT_EQ(RecordOfIndex(3u).serial, p.gmDecrypt.serial);
    EXPECT_EQ(cert::CertManagerSrv::GetInstance()->HolderOf(cert::kSrvTypeWeb), p.camera.mapKey);
    const cert::CertificateInfo def = RecordOfIndex(0u);
    if (p.renewal) {
        EXPECT_TRUE(certsrv::ServerLogged("timeDiffInMonths 60"));
        EXPECT_EQ(g_genCalls.load(), 1);
        EXPECT_EQ(g_sleeps.load(), 1) << "the wait before the renewal";
        EXPECT_EQ(def.serial, p.zkRenewed.serial);
        // The types the old one served, without "ORIGNAL".
        EXPECT_EQ(def.srvTypes, Set({0x106, 0x109, 0x10A}));
        EXPECT_TRUE(xml.GetOssaCertIsUpdated());
        EXPECT_TRUE(certsrv::ServerLogged("System update initial certificate successfully"));
    } else {
        EXPECT_TRUE(certsrv::ServerLogged("cert file will expire in more than 60 days, no need update"));
        EXPECT_EQ(g_genCalls.load(), 0);
        EXPECT_EQ(g_sleeps.load(), 0);
        EXPECT_EQ(def.serial, p.zkFirst.serial);
        EXPECT_EQ(def.srvTypes, Set({0x106, 0x109, 0x10A, 0x8000}));
        EXPECT_FALSE(xml.GetOssaCertIsUpdated());
    }
}

keymtest::RecordingTask *g_sysctrl = nullptr;
OsTaskInfo g_keymBoot{};
OsTaskInfo g_certBoot{};
size_t Created() { return g_sysctrl->Messages(OS_MSG_SERVICE_CREATED).size(); }

// One start of the service in this (child) process.
void Start(const Plan &p, int start)
{
    setenv("HOME", p.state.c_str(), 1);
    setenv("XDG_STATE_HOME", p.state.c_str(), 1);
    (void)OsSetLogPath(p.state.c_str(), static_cast<uint32_t>(p.state.size()));
    certsrv::g_storage = p.storage;
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(p.storage.c_str(), static_cast<uint32_t>(p.storage.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(p.cfg.c_str(), static_cast<uint32_t>(p.cfg.size())), 0u);
    CertSrvSetLogTapForTest(certsrv::Tap);
    cert::CertSetNowForTest(FixedNow);
    cert::CertSetSleepForTest(CountSleep);
    cert::CertSetKeystoreHooksForTest(&kTestKeystore);
    cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
    {
        std::lock_guard<std::mutex> lock(g_issueMu);
        g_issue = {start == 0 ? p.zkFirst.text : p.zkRenewed.text};
    }

    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_sysctrl = new keymtest::RecordingTask(OS_SYSCTRL_NAME);
    ASSERT_EQ(g_sysctrl->reg_, OS_MSG_OK);
    std::thread([] { (void)VyraKeymTaskMain(&g_keymBoot); }).detach();
    ASSERT_TRUE(keymtest::WaitFor([] { return Created() >= 1u; }, 30000));
    if (start == 0) {
        SealCameraPassword(p);
        FillSecureElement(p);
        g_genCalls = 0;
    }
    std::thread([] { (void)VyraCertTaskMain(&g_certBoot); }).detach();
    ASSERT_TRUE(keymtest::WaitFor([] { return Created() >= 2u; }, 30000));
    // "task_main" serves once its start-up, the device's own certificates included, is done.
    ASSERT_TRUE(keymtest::WaitFor([] { return cert::MainTaskServing(); }, 60000));
    EXPECT_TRUE(certsrv::ServerLogged("CertManagerSrv::Init cert_ca init success"));
    if (start == 0) {
        CheckFirstStart(p);
    } else {
        CheckSecondStart(p);
    }
}

int StartInChild(const Plan &p, int start)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(240);  // a start that hangs ends the child, and the case fails
        Start(p, start);
        if (::testing::Test::HasFailure()) {
            // What the service said during the start that fell short.
            std::lock_guard<std::mutex> lock(certsrv::g_logMu);
            for (const std::string &l : *certsrv::g_lines) {
                std::printf("service: %s\n", l.c_str());
            }
        }
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(CertDefaultsBoot, TwoStartsWithTheSecureElementTheKeystoreAndTheFactoryFilesSwitchedOn)
{
    struct Case {
        const char *what;
        int64_t secondsLeft;  // of the first default certificate at the second start
        bool renewal;
    } cases[] = {
        {"exactly 61 days left: kept", 5270400, false},
        {"one second less: renewed", 5270399, true},
    };
    const TestCa keystoreCa = certsrv::MakeTestCa("rsa", "Keystore CA");
    const TestCa gmCa = certsrv::MakeTestCa("ec", "Gm CA");
    const TestCa equipment = certsrv::MakeCaOf("Equipment Root", 9);
    const TestCa lensa = certsrv::MakeCaOf("Lensa CA", 3);
    const TestCa screen = certsrv::MakeCaOf("Screen CA", 4);
    long serial = 0x20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const vyra::test::TempDir scratch("certdefaults");
        const std::string root = scratch.path();
        ASSERT_FALSE(root.empty());
        Plan p;
        p.state = root;
        p.storage = root + "/storage";
        p.cfg = root + "/cfg/";
        p.renewal = c.renewal;
        ASSERT_EQ(mkdir(p.storage.c_str(), 0700), 0);
        std::filesystem::copy(CERT_SHIPPED_CONFIG, p.cfg, std::filesystem::copy_options::recursive);
        certsrv::WriteText(p.cfg + CERT_CAPABILITY_FILE, kCapability);
        const TestCa archived = certsrv::MakeCaOf("Packaged CA", 12);
        p.archiveKey = certsrv::CaKeyOf(archived, 12);
        std::filesystem::create_directories(std::filesystem::path(p.cfg + CERT_CA_ARCHIVE_FILE).parent_path());
        ASSERT_TRUE(certsrv::WriteZip(p.cfg + CERT_CA_ARCHIVE_FILE, {{"packaged.pem", certsrv::PemOf(archived)}}));

        p.ver1 = Mint(keystoreCa, serial++, 86400 * 300);
        p.zkFirst = Mint(keystoreCa, serial++, c.secondsLeft);
        p.zkRenewed = Mint(keystoreCa, serial++, 86400 * 700);
        p.gmSign = certsrv::MakeTestLeaf("sm2", gmCa, "gm sign", serial++);
        p.gmDecrypt = certsrv::MakeTestLeaf("sm2", gmCa, "gm decrypt", serial++);
        p.camera = certsrv::MakeTestLeaf("rsa", equipment, "camera web", serial++);
        p.equipmentKey = certsrv::CaKeyOf(equipment, 9);
        p.lensaKey = certsrv::CaKeyOf(lensa, 3);
        p.screenKey = certsrv::CaKeyOf(screen, 4);
        p.cameraPwd = "Camera-pass-77";

        const std::string oem = p.cfg + "oemdata/Certfile/";
        const std::string product = p.cfg + "qv_product/etc/config/om/certfile/";
        std::filesystem::create_directories(oem);
        std::filesystem::create_directories(product);
        certsrv::WriteText(oem + "EquipmentRootCA.pem", certsrv::PemOf(equipment));
        certsrv::WriteText(oem + "ServiceChain.pem", p.camera.chain);
        certsrv::WriteText(oem + "private_key.pem",
                           certsrv::KeyPem(p.camera.key.get(), p.cameraPwd.c_str(), EVP_aes_256_cbc()));
        certsrv::WriteText(product + "LensaCaCert.pem", certsrv::PemOf(lensa));
        certsrv::WriteText(product + "Screen_Calculation_Separation_Root_CA.pem", certsrv::PemOf(screen));

        EXPECT_EQ(StartInChild(p, 0), 0) << "first start";
        EXPECT_EQ(StartInChild(p, 1), 0) << "second start";
    }
}

}  // namespace
