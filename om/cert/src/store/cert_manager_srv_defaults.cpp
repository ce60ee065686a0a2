/*
 * The certificates the device makes or imports by itself at start-up: the keystore default
 * certificate (key index 0) with its self-test and renewal, the version-1 certificate (index 1)
 * and the two SM2 certificates (indexes 2 and 3) from the secure element. Each step records its
 * success as a bit of the index file, so it runs once per device; the keystore default is
 * tested again at every start.
 */
#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_keystore.h"
#include "cert_file_operator.h"
#include "cert_manager_ca.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_tee.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_encrypt.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_keym_client.h"

namespace cert {
namespace {

constexpr uint32_t kPkiKeyIndex = 0u;
constexpr uint32_t kVer1KeyIndex = 1u;
// These step numbers are the bits kept in the index file. Giving a step another number would make
// a device that has done it run it again, and 14 is already taken by kInitStepInitialDeleted.
constexpr uint32_t kInitStepVer1 = 4u;
constexpr uint32_t kInitStepGmSign = 5u;
constexpr uint32_t kInitStepGmDecrypt = 6u;
constexpr uint32_t kInitStepZkDefault = 11u;
constexpr uint32_t kInitStep3Camera = 15u;
constexpr uint32_t kInitStepCameraCa = 17u;
constexpr uint32_t kInitStepScreenCa = 18u;
constexpr int64_t kRenewWindowSeconds = 5270400;  // 61 days
constexpr int64_t kDaySeconds = 86400;
constexpr uint32_t kRenewWaitUs = 3000000u;
/* The service selector of the device's own imports: server kind, platform 2. */
constexpr CertKindPair kDefaultSelector{0u, 2u};
/* The factory certificates' files: the maker's equipment root CA (the CA of the camera web
 * certificate), and the largest protected password file read. */
constexpr char kEquipmentRootCaFile[] = "EquipmentRootCA.pem";
constexpr uint32_t kCameraPwdFileMax = 312u;

using Lock = std::lock_guard<std::recursive_mutex>;

// Used only when the record at index 0 offers no type of its own; see DefaultCertTypes.
const uint32_t kZkDefaultTypes[] = {kSrvTypeWeb, kSrvTypeProjection, kSrvTypeTqmc, kSrvTypeArdenhall,
                                    kSrvTypeOriginal};
const uint32_t kVer1Types[] = {kSrvTypeSip, kSrvTypeOriginal};
const uint32_t kGmSignTypes[] = {kSrvTypeSign, kSrvTypeOriginal};
const uint32_t kGmDecryptTypes[] = {kSrvTypeEnc, kSrvTypeOriginal};

void DefaultSleep(uint32_t us) { (void)SleepUs(us); }
// Never null: CertSetSleepForTest puts DefaultSleep back for a null argument, so UpdateInitialCert
// can call through it without a check.
std::atomic<CertSleepFunc> g_sleep{DefaultSleep};

/* The notAfter of the leaf, in seconds since 1970. */
bool ExpiryOf(CertFile &file, int64_t *out)
{
    struct tm end {};
    // The broken-down time is read as UTC by timegm, so the device's time zone does not shift the
    // expiry. On failure the output stays untouched.
    if (file.GetNotAfter(&end) != 0u) {
        return false;
    }
    *out = static_cast<int64_t>(timegm(&end));
    return true;
}

}  // namespace

void CertSetSleepForTest(CertSleepFunc sleep)
{
    g_sleep.store(sleep != nullptr ? sleep : DefaultSleep);
}

uint32_t GetDeviceSn(std::string *out)
{
    const char *sn = VyraOmDevmGetTermSn();
    if (sn != nullptr && sn[0] != '\0') {
        *out = sn;
    } else {
        CERT_SRV_LOG(CERT_SRV_ERR, "get device sn nullptr");
        unsigned char bytes[4];
        // Without a serial number each call draws a new value, so two certificates made on such a
        // device will usually carry different names.
        if (VYRA_CPYPT_RealRandom(bytes, sizeof(bytes)) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get random sn error");
            return 1u;
        }
        int32_t value;
        // The four bytes are read as one signed integer, so the text may start with a minus sign:
        // four bytes of 0xFF give "-1".
        std::memcpy(&value, bytes, sizeof(value));
        *out = std::to_string(value);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get device sn success");
    return 0u;
}

// Encrypts a known block with the public key from the file and has the keystore decrypt it. Only
// the matching private key brings the block back, so this proves that the file and the keystore
// still belong together. Any step that fails counts as a failed test, after which
// InitCertZkDefaultKernal makes a new certificate.
bool TestZkDefaultCert(const std::string &fileName)
{
    std::string text;
    if (CertReadFile(fileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get key %u info fail: read file err", kPkiKeyIndex);
        return false;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get key %u fail: init x509 err", kPkiKeyIndex);
        return false;
    }
    // There is no padding, so the block fills the whole length the key allows. A result of 0 or 1
    // is taken as no usable RSA key.
    const uint32_t n = file.GetRsaMaxDataLen(kRsaNone);
    if (n <= 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "PubKeyEncrypt fail");
        return false;
    }
    std::vector<uint8_t> plain(n, 0u);
    std::vector<uint8_t> cipher(n, 0u);
    std::vector<uint8_t> out(n, 0u);
    for (uint32_t i = 0; i < n; ++i) {
        // The bytes run 1, 2, 3 and so on, with 0 at position 255. The leading 1 keeps the block,
        // read as a big-endian number, below a modulus whose top bit is set, as raw RSA requires.
        plain[i] = static_cast<uint8_t>((i + 1u) % 256u);
    }
    if (file.RsaPublicEncrypt(plain.data(), static_cast<int>(n), cipher.data()) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "PubKeyEncrypt fail");
        return false;
    }
    const int r = ZkKeylessOp(kZkOpDecrypt, kZkPadNone, cipher.data(), n, out.data(), n);
    if (r != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "zks keyless fail ret:%d", r);
        return false;
    }
    // All n bytes are compared, since without padding nothing else would show a wrong decryption.
    if (std::memcmp(plain.data(), out.data(), n) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "test zks cert err!");
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "test zks cert ok!");
    return true;
}

// A return of 0 means renew and is the only case that sets expiry. Whatever cannot be read or
// parsed gives 1, so a doubtful file leaves the present certificate in place instead of starting a
// renewal.
uint32_t CheckNeedUpdateCertZk(const std::string &fileName, int64_t *expiry)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "CheckNeedUpdateCertZk start");
    // Set by UpdateInitialCert after a renewal that gained time; from then on no further renewal
    // is tried here.
    if (CertXml::Instance().GetOssaCertIsUpdated()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no need to update ossa pki");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "try to test update ossa pki");
    std::string text;
    if (CertReadFile(fileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read old cert file fail");
        return 1u;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init old cert file fail");
        return 1u;
    }
    // A file with the leaf alone is never renewed here, however close its expiry.
    if (file.GetCertCount() == 1u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cert chain cnt is 1, skip cert chain validation");
        return 1u;
    }
    int64_t end = 0;
    if (!ExpiryOf(file, &end)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get old cert file expire time failed");
        return 1u;
    }
    const int64_t now = CertNow();
    CERT_SRV_LOG(CERT_SRV_INFO, "oldCertFileExpireTime %lld, currentTime %lld", static_cast<long long>(end),
                 static_cast<long long>(now));
    // An expired certificate is left as it is; renewal happens only in the window before the
    // expiry.
    if (now >= end) {
        CERT_SRV_LOG(CERT_SRV_INFO, "current time is bigger than cert time, dont update certificate");
        return 1u;
    }
    // With 60 days left the difference is 5184000 seconds, below the window of 5270400, so the
    // certificate is renewed. With exactly 61 days left it is not.
    if (end - now < kRenewWindowSeconds) {
        CERT_SRV_LOG(CERT_SRV_INFO, "timeDiffInMonths %d", static_cast<int>((end - now) / kDaySeconds));
        *expiry = end;
        return 0u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "cert file will expire in more than 60 days, no need update");
    return 1u;
}

// Each step logs its own failure and the next one still runs, so a missing keystore does not hold
// back the GM certificates. A failed step leaves its bit clear and is tried again at the next
// start.
uint32_t CertManagerSrv::InitDefaultSrvCert()
{
    CERT_SRV_LOG(CERT_SRV_INFO, "start init default service cert");
    CertXml &xml = CertXml::Instance();
    if (xml.EnableZk()) {
        if (!m_zkStarted) {
            CERT_SRV_LOG(CERT_SRV_ERR, "QVKeystoreService not started");
        } else if (InitCertZkDefaultKernal() != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "init default srv cert fail");
        }
    }
    if (InitVer1Cert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init ver 1 cert fail");
    }
    if (InitInitialGmCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init gm cert fail");
    }
    // The factory camera steps import into the CA store. At start-up that store comes up after
    // this one: until it has made its folders and loaded its lists, an import there would fail
    // on a new device, or fill its maps before its own lists load and leave those unloaded.
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr || !ca->Ready()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "factory certs wait for the ca store");
        // Read by InitPendingFactoryCerts, which runs the three camera steps once the CA store is
        // ready.
        m_factoryCertsPending = true;
        return 0u;
    }
    InitFactoryCerts();
    return 0u;
}

// The three steps do not depend on each other: one that fails is logged and the others still run.
void CertManagerSrv::InitFactoryCerts()
{
    if (Init3CameraCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init 3camera cert fail");
    }
    if (InitLensaCaCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init lensa ca cert fail");
    }
    if (InitScreenCaCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init screen ca cert fail");
    }
}

void CertManagerSrv::InitPendingFactoryCerts()
{
    if (!m_factoryCertsPending) {
        return;
    }
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr || !ca->Ready()) {
        // The steps stay pending, their bits clear: the next start tries again.
        CERT_SRV_LOG(CERT_SRV_ERR, "ca store not up, factory certs not inited");
        return;
    }
    // Cleared before the steps run, so a second call does nothing. A step that fails now is not
    // retried through this flag but by its clear bit at the next start.
    m_factoryCertsPending = false;
    InitFactoryCerts();
}

// Reads the types from the record at index 0, so a renewed certificate goes on serving what the
// old one was given since. The lock covers only the search; the caller gets its own copy.
std::vector<uint32_t> CertManagerSrv::DefaultCertTypes()
{
    std::vector<uint32_t> types;
    {
        Lock lock(mu_);
        for (const auto &item : Map(0u)) {
            if (item.second != nullptr && item.second->index == kPkiKeyIndex) {
                for (uint16_t t : item.second->srvTypes) {
                    if (t != kSrvTypeOriginal) {
                        types.push_back(t);
                    }
                }
                break;
            }
        }
    }
    // Reached when there is no record at index 0, or when it holds nothing but 0x8000. The
    // defaults include 0x8000, while a list taken from a record does not.
    if (types.empty()) {
        types.assign(std::begin(kZkDefaultTypes), std::end(kZkDefaultTypes));
    }
    return types;
}

uint32_t CertManagerSrv::ImportZkDefaultCert(const std::string &text)
{
    // The old certificate keeps serving until the new one is stored: the import replaces the
    // record of index 0 only once the new files and record are in place.
    std::vector<uint32_t> types = DefaultCertTypes();
    std::string buf = text;
    CertSrvImportInfo info;
    // The import info only points into buf and types, so both must live until ImportSrvCert
    // returns.
    info.certData = buf.c_str();
    info.certLen = static_cast<uint32_t>(buf.size());
    info.srvTypes = types.data();
    info.srvTypeNum = static_cast<uint32_t>(types.size());
    // No key is passed, as the private key stays in the keystore; hence needSave is false.
    // keepIndex puts the new certificate at index 0 in place of the old one.
    const uint32_t ret = ImportSrvCert(kDefaultSelector, &info, false, true, kPkiKeyIndex);
    // The file that came with the generated certificate is removed, since that certificate was not
    // taken. The step bit is not set on this path.
    if (ret != 0u) {
        (void)std::remove(GetZksCaPath().c_str());
        return ret;
    }
    (void)CertXml::Instance().SetDefaultInitStep(kInitStepZkDefault, 1u);
    return 0u;
}

/* The keystore's certificate text, refused when empty or larger than the import buffer. */
static uint32_t GenZkCert(const std::string &sn, std::string *text)
{
    const int r = ZkGenRsaCert(sn, text, GetZksCaPath());
    // The keystore may report success and still give no usable text; the log then shows -1 in
    // place of its 0. The text is cleared so that the caller cannot go on with a part of it.
    if (r != 0 || text->empty() || text->size() > kZkCertTextMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen rsa cert from zks fail:%d", r != 0 ? r : -1);
        text->clear();
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "gen rsa cert from zks success:%lu", static_cast<unsigned long>(text->size()));
    return 0u;
}

// Keeps, renews or makes the certificate at index 0. It is kept when key, file and step bit are
// all present, the self-test passes and no renewal is due.
uint32_t CertManagerSrv::InitCertZkDefaultKernal()
{
    CERT_SRV_LOG(CERT_SRV_INFO, "init zk default service cert start");
    std::string fileName;
    const bool exists = GetCertFileNameById(kPkiKeyIndex, 0u, &fileName);
    CERT_SRV_LOG(CERT_SRV_INFO,
                 "CertManagerSrv::InitCertZkDefaultKernal zk default service cert fileName %s, isZkCertExist is %d",
                 fileName.c_str(), exists ? 1 : 0);
    CertXml &xml = CertXml::Instance();
    // The three conditions cover different losses: the key in the keystore, the stored
    // certificate, and the record that the import was completed. If one is missing, a new
    // certificate is made.
    if (ZkCheckDefaultKey() == 0 && exists && xml.IsDefaultInitStepDone(kInitStepZkDefault)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited zk default service cert");
        // A failed self-test does not return: control falls through to making a new certificate,
        // because the stored one no longer fits the keystore's key.
        if (TestZkDefaultCert(fileName)) {
            int64_t expiry = 0;
            if (CheckNeedUpdateCertZk(fileName, &expiry) != 0u) {
                CERT_SRV_LOG(CERT_SRV_INFO, "InitCertZkDefaultKernal OK");
                return 0u;
            }
            return UpdateInitialCert(expiry);
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "CertManagerSrv::InitCertZkDefaultKernal continue");
    std::string sn;
    if (GetDeviceSn(&sn) != 0u) {
        return 1u;
    }
    std::string text;
    if (GenZkCert(sn, &text) != 0u) {
        return 1u;
    }
    return ImportZkDefaultCert(text);
}

// Makes and imports a successor while the old certificate still serves. Every return before the
// import leaves the stored record untouched.
uint32_t CertManagerSrv::UpdateInitialCert(int64_t oldExpiry)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "System try to update initial certificate");
    std::string sn;
    if (GetDeviceSn(&sn) != 0u) {
        return 1u;
    }
    g_sleep.load()(kRenewWaitUs);
    std::string text;
    if (GenZkCert(sn, &text) != 0u) {
        return 1u;
    }
    CertFile file;
    // Parsed before the import, so that a text without a readable certificate or expiry never
    // replaces a working one.
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init certFileBuf fail");
        return 1u;
    }
    int64_t newExpiry = 0;
    if (!ExpiryOf(file, &newExpiry)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get new cert file expire time failed");
        return 1u;
    }
    const uint32_t ret = ImportZkDefaultCert(text);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "System update initial certificate failed");
        return ret;
    }
    // The mark stops later renewals, so it is set only if the new certificate lasts longer than
    // the old one. Otherwise the next start inside the window tries again.
    if (oldExpiry < newExpiry) {
        CERT_SRV_LOG(CERT_SRV_INFO, "get new cert file");
        (void)CertXml::Instance().SetOssaCertIsUpdated(1u);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "System update initial certificate successfully");
    return ret;
}

// With the keystore feature off this counts as success but sets no bit, so the step still runs if
// the feature is turned on later.
uint32_t CertManagerSrv::InitVer1Cert()
{
    CertXml &xml = CertXml::Instance();
    if (!xml.EnableZk()) {
        return 0u;
    }
    if (xml.IsDefaultInitStepDone(kInitStepVer1)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited ver1 service cert");
        return 0u;
    }
    std::vector<char> buf(CERT_CA_LEGACY_CERT_BUF, '\0');
    uint32_t len = CERT_CA_LEGACY_CERT_BUF;
    const int r = tee::GetRsaLegacyCertFile(buf.data(), &len);
    if (r != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ver 1 cert fail:0x%x", static_cast<unsigned>(r));
        return 1u;
    }
    // Ensures that the text ends inside the buffer even if the library filled it completely.
    buf.back() = '\0';
    CERT_SRV_LOG(CERT_SRV_INFO, "get ver 1 cert success:%lu", static_cast<unsigned long>(len));
    CertSrvImportInfo info;
    info.certData = buf.data();
    // The length is measured up to the first zero byte; the length reported by the library is only
    // logged.
    info.certLen = static_cast<uint32_t>(strnlen(buf.data(), buf.size()));
    info.srvTypes = kVer1Types;
    info.srvTypeNum = 2u;
    const uint32_t ret = ImportSrvCert(kDefaultSelector, &info, false, true, kVer1KeyIndex);
    if (ret == 0u) {
        (void)xml.SetDefaultInitStep(kInitStepVer1, 1u);
    }
    return ret;
}

// Takes one certificate with its key and password from a single block. The kind selects what is
// fetched and also serves as the index under which the certificate is stored, so a change to the
// kind values would move the stored certificates.
uint32_t CertManagerSrv::ImportGmCert(uint32_t kind, const uint32_t *types, uint32_t count)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "start import gm %d cert ", static_cast<int>(kind));
    std::vector<char> block(CERT_CA_GM_BLOCK_SIZE, '\0');
    const int r = tee::GetLegacyGmData(kind, reinterpret_cast<uint8_t *>(block.data()));
    if (r != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gen gm %d cert fail:0x%x", static_cast<int>(kind), static_cast<unsigned>(r));
        // Wiped on failure too, because the library may have written part of a key before it gave
        // up.
        OPENSSL_cleanse(block.data(), block.size());
        return 1u;
    }
    // Each text ends inside its own area, whatever the library wrote.
    block[CERT_CA_GM_KEY_OFFSET - 1u] = '\0';
    block[CERT_CA_GM_PWD_OFFSET - 1u] = '\0';
    block[CERT_CA_GM_BLOCK_SIZE - 1u] = '\0';
    // The three pointers lead into block and nothing is copied, so block must stay alive and
    // unwiped until the import has returned.
    char *cert = block.data() + CERT_CA_GM_CERT_OFFSET;
    char *key = block.data() + CERT_CA_GM_KEY_OFFSET;
    char *pwd = block.data() + CERT_CA_GM_PWD_OFFSET;
    CertSrvImportInfo info;
    info.certData = cert;
    info.certLen = static_cast<uint32_t>(std::strlen(cert));
    info.keyData = key;
    info.keyLen = static_cast<uint32_t>(std::strlen(key));
    info.pwd = pwd;
    info.pwdLen = static_cast<uint32_t>(std::strlen(pwd));
    info.srvTypes = types;
    info.srvTypeNum = count;
    CERT_SRV_LOG(CERT_SRV_INFO, "import gm srv cert start: input %u|%u|%u", info.certLen, info.keyLen, info.pwdLen);
    // Unlike the keystore certificate, this one brings its own private key, so needSave is true.
    const uint32_t ret = ImportSrvCert(kDefaultSelector, &info, true, true, kind);
    // Clears the key and the password whether or not the import succeeded.
    OPENSSL_cleanse(block.data(), block.size());
    return ret;
}

uint32_t CertManagerSrv::InitGmSignCert()
{
    CertXml &xml = CertXml::Instance();
    if (xml.IsDefaultInitStepDone(kInitStepGmSign)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited gm sign service cert");
        return 0u;
    }
    const uint32_t ret = ImportGmCert(CERT_CA_GM_SIGN, kGmSignTypes, 2u);
    // The bit is set only after a successful import; otherwise the next start fetches the
    // certificate again.
    if (ret == 0u) {
        (void)xml.SetDefaultInitStep(kInitStepGmSign, 1u);
    }
    return ret;
}

uint32_t CertManagerSrv::InitGmDecryptCert()
{
    CertXml &xml = CertXml::Instance();
    if (xml.IsDefaultInitStepDone(kInitStepGmDecrypt)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited gm decrypt service cert");
        return 0u;
    }
    const uint32_t ret = ImportGmCert(CERT_CA_GM_DECRYPT, kGmDecryptTypes, 2u);
    if (ret == 0u) {
        (void)xml.SetDefaultInitStep(kInitStepGmDecrypt, 1u);
    }
    return ret;
}

// Imports the equipment root CA first, then the web certificate with its key. The bit is set only
// when both have succeeded, so a failure in the second part repeats the CA import at the next
// start.
uint32_t CertManagerSrv::Init3CameraCert()
{
    CertXml &xml = CertXml::Instance();
    if (!xml.Enable3CameraCert()) {
        return 0u;
    }
    if (xml.IsDefaultInitStepDone(kInitStep3Camera)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited  3Camera cert");
        return 0u;
    }
    const std::string oem = GetOemCertDir();
    CertManagerCa *ca = CertManagerCa::GetInstance();
    const uint32_t caRet = ca != nullptr ? ca->ImportCertByPath(0u, oem + kEquipmentRootCaFile) : 1u;
    if (caRet != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import 3camera cert error, ret = %d", static_cast<int>(caRet));
        return caRet;
    }
    CertFilePathInfo paths{};
    const std::string certPath = oem + "ServiceChain.pem";
    const std::string keyPath = oem + "private_key.pem";
    // A path as long as its field is refused as well, which leaves at least one zero byte at the
    // end: paths starts out zeroed and the copies below do not write a terminator.
    if (oem.empty() || certPath.size() >= sizeof(paths.certFileName) || keyPath.size() >= sizeof(paths.keyFileName)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "strcpy_s cerFileName error, err = %d", 1);
        return 1u;
    }
    std::memcpy(paths.certFileName, certPath.c_str(), certPath.size());
    std::memcpy(paths.keyFileName, keyPath.c_str(), keyPath.size());
    std::vector<uint8_t> sealed(kCameraPwdFileMax, 0u);
    uint32_t sealedLen = 0u;
    // A missing or empty password file is no error; the import then goes on with an empty
    // password.
    if (CertReadFileToBuf(oem + "privatekey.pwd", sealed.data(), &sealedLen, kCameraPwdFileMax) == 0u &&
        sealedLen != 0u) {
        std::vector<char> plain(KEYM_PLAIN_MAX, '\0');
        uint32_t plainLen = static_cast<uint32_t>(plain.size());
        // The plain text must be shorter than the field so that its terminating zero remains. If
        // decryption fails, the password stays empty and it is left to the import to accept or
        // refuse the key.
        if (VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, sealed.data(), sealedLen, plain.data(), &plainLen) != 0u ||
            plainLen >= sizeof(paths.keyPwd)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "keym decrypt error");
        } else {
            std::memcpy(paths.keyPwd, plain.data(), plainLen);
        }
        // Runs on both branches, so the clear password does not stay behind in the temporary
        // buffer.
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    CertImportSelector selector{};
    selector.kind = 0u;
    selector.platform = 0u;
    selector.typeNum = 1u;
    // The certificate is imported for the web type only. It does not ask for 0x8000, unlike the
    // default types of the other device certificates.
    selector.types[0] = kSrvTypeWeb;
    const uint32_t ret = ImportCertByPath(selector, paths);
    // paths holds the clear key password, so it is wiped before the result is looked at.
    OPENSSL_cleanse(&paths, sizeof(paths));
    if (ret == 0u) {
        (void)xml.SetDefaultInitStep(kInitStep3Camera, 1u);
    }
    return ret;
}

// Shared by the camera and screen CA steps, which differ in their switch, bit, file and log texts.
// A switched-off step gives 0 without setting the bit, so it still runs once the feature is
// enabled.
uint32_t CertManagerSrv::ImportProductCaCert(bool enabled, uint32_t bit, const char *file, const char *doneLog,
                                             const char *failLog)
{
    CertXml &xml = CertXml::Instance();
    if (!enabled) {
        return 0u;
    }
    if (xml.IsDefaultInitStepDone(bit)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "%s", doneLog);
        return 0u;
    }
    const std::string dir = GetProductCertDir();
    // An empty directory is caught here, because the bare file name would otherwise be looked up
    // relative to the working directory.
    if (dir.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "strcpy_s cerFileName error, err = %d", 1);
        return 1u;
    }
    CertManagerCa *ca = CertManagerCa::GetInstance();
    const uint32_t ret = ca != nullptr ? ca->ImportCertByPath(0u, dir + file) : 1u;
    if (ret != 0u) {
        // failLog is itself the format string, so a caller must pass a text with exactly one %d;
        // doneLog is printed as plain text.
        CERT_SRV_LOG(CERT_SRV_ERR, failLog, static_cast<int>(ret));
        return ret;
    }
    (void)xml.SetDefaultInitStep(bit, 1u);
    return 0u;
}

uint32_t CertManagerSrv::InitLensaCaCert()
{
    return ImportProductCaCert(CertXml::Instance().EnableImportCameraCaCert(), kInitStepCameraCa, "LensaCaCert.pem",
                               "already inited lensa ca cert", "import lensa ca cert error, ret = %d");
}

uint32_t CertManagerSrv::InitScreenCaCert()
{
    return ImportProductCaCert(CertXml::Instance().EnableImportScreenCaCert(), kInitStepScreenCa,
                               "Screen_Calculation_Separation_Root_CA.pem", "already inited screen ca cert",
                               "import screen ca cert error, ret = %d");
}

}  // namespace cert
