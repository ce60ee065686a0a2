// How the service-certificate manager comes up (directory, stored certificates, who holds which
// service type, the one-time SIP/BFCP step, the announcement of every served type), the moves of
// service types between certificates, and the deletion of the factory-initial certificates.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_tee.h"
#include "cert_xml.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_timer.h"

namespace cert {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Octal mode: read, write and search for the owner, nothing for group or others. It applies only
// when the directory is created; an existing one keeps its mode.
constexpr uint32_t kSrvDirMode = 0700u;
constexpr uint32_t kCompatSipVer1 = 0u;
// This and kPkiKeyIndex are values of CertificateInfo::index, not positions in the map.
// ExchangeSrvType moves types between the two records that carry them.
constexpr uint32_t kVer1KeyIndex = 1u;
constexpr uint32_t kPkiKeyIndex = 0u;
constexpr uint32_t kNoCertSysState = 9u;
// Added to the business threshold, so a threshold of 30 days would make IsCertNearOverdue look 120
// days ahead.
constexpr uint32_t kNearOverdueExtraDays = 90u;
/* The issuer and serial of the certificate the factory installs before the device's own. */
constexpr char kFactoryInitialIssuer[] = "Vyra Factory Initial CA";
// Compared with the output of CertFile::NormaliseSerial, so it has to be written in the form that
// function produces.
constexpr char kFactoryInitialSerial[] = "0b";

// Without storage no directory is needed and the result is success. Otherwise an empty path or a
// failed creation returns 1, which makes Init give up.
uint32_t InitSrvCertDir()
{
    if (!StorageEnabled()) {
        return 0u;
    }
    const std::string dir = GetSrvCertDir();
    if (dir.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "MkDir error");
        return 1u;
    }
    if (access(dir.c_str(), F_OK) != 0 && MultiCreateDir(dir, kSrvDirMode) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "MkDir error");
        return 1u;
    }
    return 0u;
}

/* The certificate expires within the business threshold and 90 days more. */
bool IsCertNearOverdue(const CertificateInfo &record)
{
    // A file that cannot be read or parsed counts as not near expiry, so no automatic change is
    // started on its account. InitialCertIsStale takes the opposite view of the same failures.
    std::string text;
    if (CertReadFile(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", record.issuer.c_str());
        return false;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", record.issuer.c_str());
        return false;
    }
    const uint32_t type = file.GetOverdueType(GetExpiredThreshold(0u) + kNearOverdueExtraDays);
    // A certificate that has already expired counts as near expiry too.
    return type == kOverdue || type == kWillOverdue;
}

/* The factory-initial certificate is gone when it cannot be read or was never given a start. */
bool InitialCertIsStale(const CertificateInfo &record)
{
    std::string text;
    if (CertReadFile(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", record.issuer.c_str());
        return true;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", record.issuer.c_str());
        return true;
    }
    // tm_year counts years from 1900, so a start in 2024 gives 124. The structure starts zeroed,
    // and a year still at 0 is taken as no start time.
    struct tm start {};
    if (file.GetNotBefore(&start) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert info err");
        return true;
    }
    if (start.tm_year == 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "start time year error");
        return true;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start time year %d", start.tm_year + 1900);
    return false;
}

// Atomic because the keystore poll reads it on the timer thread while another thread may set it.
std::atomic<CertZkSrvNotStartedFunc> g_zkNotStarted{nullptr};

/* Timer 3, on the timer thread: asks the keystore again and tells "task_main" once it runs. */
int32_t ZkSrvCheckTimerCallback(OsTmrInfo * /*info*/)
{
    // Returning 0 without posting leaves the work to the next tick, as the timer is periodic. It
    // runs until OnZkSrvStarted deletes it, so a failed post is tried again as well.
    if (ZkSrvNotStarted()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "QVKeystoreService not started, waiting");
        return 0;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "notify main thread to init zk cert start");
    if (CertPostToMainTask(CERT_MSG_ZK_SRV_STARTED) == 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "notify main thread to init zk cert: cpy fail");
    }
    return 0;
}

/* Timer 7, on the timer thread: has "task_main" check the certificate count. */
int32_t SysStateTimerCallback(OsTmrInfo * /*info*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "notify main thread to init zk cert start");
    // This timer fires once, so a failed post is logged and not repeated.
    if (CertPostToMainTask(CERT_MSG_SET_SYS_STATE) == 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "notify main thread to init zk cert: cpy fail");
    }
    return 0;
}

// Zeroes the whole structure first, so the fields not set here reach CertTimerCreate as zero and
// not as stack garbage.
uint32_t CreateStoreTimer(uint32_t slot, uint32_t type, OsTmrCallback callback)
{
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.tmrType = type;
    info.callback = callback;
    return CertTimerCreate(slot, &info, true);
}

}  // namespace

// With no function installed the keystore counts as started, and Init goes straight on to load the
// certificates. The pointer is loaded once into a local, so a concurrent reset to null cannot come
// between the test and the call.
bool ZkSrvNotStarted()
{
    if (CertZkSrvNotStartedFunc f = g_zkNotStarted.load()) {
        return f();
    }
    return false;
}

void CertSetZkSrvNotStartedForTest(CertZkSrvNotStartedFunc func)
{
    g_zkNotStarted.store(func);
}

// The directory and the TEE are prepared before any certificate is loaded, and a failure of either
// ends the start with 1. A failed load is only logged. A return of 0 therefore does not prove that
// certificates are loaded: they may have failed to load or be waiting for the keystore.
uint32_t CertManagerSrv::Init()
{
    if (InitSrvCertDir() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv manager init dir fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "srv manager init dir success");
    CertXml &xml = CertXml::Instance();
    if (xml.EnableTEE()) {
        const int r = TeecLoadAndInit();
        if (r != 0) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert_ca init fail:0x%x", static_cast<unsigned>(r));
            return 1u;
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "CertManagerSrv::Init cert_ca init success");
    if (xml.EnableZk()) {
        if (ZkSrvNotStarted()) {
            // The certificates are loaded once the poll finds the keystore up (message 25).
            CERT_SRV_LOG(CERT_SRV_INFO, "QVKeystoreService not started, non-block waiting");
            if (CreateStoreTimer(CERT_TIMER_ZK_CHECK, OS_TMR_TYPE_PERIOD, ZkSrvCheckTimerCallback) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "zk srv status check timer start up fail");
                return 1u;
            }
            CERT_SRV_LOG(CERT_SRV_INFO, "zk srv status check timer start up succ");
            return 0u;
        }
        m_zkStarted = true;
        CERT_SRV_LOG(CERT_SRV_INFO, "QVKeystoreService init success");
    }
    if (InitCertMap() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv manager init cert map fail");
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "CertManagerSrv::Init init success");
    return 0u;
}

// Loads the records, builds the type index, reads the certificate details, and only then changes
// and announces service types. A failure to load the list or the details returns 1 and skips the
// later steps, including the announcement and the system state timer.
uint32_t CertManagerSrv::InitCertMap()
{
    {
        Lock lock(mu_);
        if (CertXml::Instance().LoadCertList(kCertKindSrv, Map(0u), kCertListBusiness) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert from xml fail");
            return 1u;
        }
    }
    InitCertIdMax(0u);
    (void)TrimSerialHead();
    (void)StartBackup();
    // The lock is taken only for this test and let go before the steps below, which lock for
    // themselves where they need it.
    bool any = false;
    {
        Lock lock(mu_);
        any = !Map(0u).empty();
    }
    if (any) {
        CERT_SRV_LOG(CERT_SRV_INFO, "init srv cert from xml");
        InitCertFlagMap();
        if (InitCertInfo(0u) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "CertManagerSrv::InitCertMap call InitCertInfoFromFile fail");
            return 1u;
        }
    }
    (void)InitDefaultSrvCert();
    // The SIP/BFCP step looks up a record by index, so the defaults are set up before it. It in
    // turn precedes the announcement, so that subscribers are not told of holders it is about to
    // change.
    HandleSipUseVer1();
    m_notifyEnable = true;
    NotifyAllSrvTypes();
    StartSysStateTimer();
    return 0u;
}

// Completes a start that Init left waiting. The poll is stopped first so that it posts no further
// messages, and m_zkStarted is set before the load, in the same order as in Init.
uint32_t CertManagerSrv::OnZkSrvStarted()
{
    if (CertTimerDelete(CERT_TIMER_ZK_CHECK) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "del check zks srv timer fail");
    }
    m_zkStarted = true;
    return InitCertMap();
}

// Builds the reverse index from service type to certificate key, which GetSrvCertBySrvType uses
// for lookups and NotifyAllSrvTypes for its list. The map must be loaded beforehand; null records
// are skipped.
void CertManagerSrv::InitCertFlagMap()
{
    Lock lock(mu_);
    for (const auto &item : Map(0u)) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "InitCertFlagMap certInfo nullptr!!!");
            continue;
        }
        // Later keys win a type two records share.
        for (uint16_t type : item.second->srvTypes) {
            certFlagMap_[type] = item.first;
        }
    }
}

// Runs until it has succeeded once. The step is marked done in the XML only after both types are
// set, so a failure in between leaves it open and the next start repeats it from the beginning,
// setting kSrvTypeSip again.
void CertManagerSrv::HandleSipUseVer1()
{
    CertXml &xml = CertXml::Instance();
    if (xml.IsCompatibilityStepDone(kCompatSipVer1)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already handle sip use ver1");
        return;
    }
    if (ModifyCertFlagByIndex(kVer1KeyIndex, kSrvTypeSip, true, false) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "set sip use ver1 cert failed");
        return;
    }
    if (ModifyCertFlagByIndex(kVer1KeyIndex, kSrvTypeBfcp, true, false) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "set bfcp use ver1 cert failed");
        return;
    }
    if (xml.SetCompatibilityStep(kCompatSipVer1, 1u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save sip/bfcp use ver1 cert status to xml failed");
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "handle sip use ver1 successful");
}

void CertManagerSrv::NotifyAllSrvTypes()
{
    // The types are copied under the lock because certFlagMap_ may change while the notifications
    // go out. A failed notification does not hold up the remaining types.
    std::vector<uint32_t> types;
    {
        Lock lock(mu_);
        for (const auto &item : certFlagMap_) {
            types.push_back(item.first);
        }
    }
    // Broadcast with the lock let go: a subscriber may ask the store back at once.
    for (uint32_t type : types) {
        (void)NotifySrvCertChange(type);
    }
}

// The signing and the decryption certificate are set up independently: a failure of the first does
// not stop the second. Failures show only in the log, as the result is 0 in every case.
uint32_t CertManagerSrv::InitInitialGmCert()
{
    if (!CertXml::Instance().EnableZk()) {
        return 0u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start init initial gm service cert");
    if (!m_zkStarted || !m_keymReady) {
        CERT_SRV_LOG(CERT_SRV_INFO, "zks or keym not started zks:%u keym:%u", m_zkStarted ? 1u : 0u,
                     m_keymReady ? 1u : 0u);
    }
    if (InitGmSignCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init gm sign cert fail");
    }
    if (InitGmDecryptCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init gm decrypt cert fail");
    }
    return 0u;
}

void CertManagerSrv::StartSysStateTimer()
{
    if (!CertXml::Instance().Enable3CameraCert()) {
        return;
    }
    if (CreateStoreTimer(CERT_TIMER_SYS_STATE, OS_TMR_TYPE_ONCE, SysStateTimerCallback) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "set sys state timer start up fail");
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "set sys state timer start up succ");
}

// The result has two meanings: the number of certificates when there are some, otherwise what the
// LED call returned. A result of 0 thus means that the store is empty and that call returned 0.
uint32_t CertManagerSrv::CheckSrvCertNum()
{
    const uint32_t n = GetCertNumOfPlatform(0u);
    if (n > 0u) {
        return n;
    }
    CERT_SRV_LOG(CERT_SRV_ERR, "current srv cert num is zero!");
    return static_cast<uint32_t>(VyraOmDevmLedSetSysState(kNoCertSysState));
}

uint32_t CertManagerSrv::NotifyStartUp()
{
    if (BroadcastEvent(CERT_EVENT_STARTED, nullptr, 0u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "notify start up fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "notify start up success");
    return 0u;
}

// Version type 0 moves types from index 0 to index 1, type 1 moves them from index 1 to index 0,
// and type 2 succeeds without a change. Any other value returns 1.
uint32_t CertManagerSrv::ExchangeSrvType(uint32_t versionType)
{
    switch (versionType) {
        case 0u:
            return MoveSrvTypes(kPkiKeyIndex, kVer1KeyIndex);
        case 1u:
            return MoveSrvTypes(kVer1KeyIndex, kPkiKeyIndex);
        case 2u:
            return 0u;
        default:
            return 1u;
    }
}

// Collects the source types and the target key under the lock, then leaves the assignment to
// MergeCertTypeFlags. Both records must exist, otherwise nothing changes and the result is 1. The
// first record in map order with a matching index is the one used.
uint32_t CertManagerSrv::MoveSrvTypes(uint32_t srcIndex, uint32_t dstIndex)
{
    std::set<uint16_t> types;
    std::string dstKey;
    bool srcSeen = false;
    bool dstSeen = false;
    {
        Lock lock(mu_);
        for (const auto &item : Map(0u)) {
            if (srcSeen && dstSeen) {
                break;
            }
            if (item.second == nullptr) {
                continue;
            }
            if (!srcSeen && item.second->index == srcIndex) {
                types = item.second->srvTypes;
                srcSeen = true;
            }
            if (!dstSeen && item.second->index == dstIndex) {
                dstKey = item.first;
                dstSeen = true;
            }
        }
    }
    if (!srcSeen || !dstSeen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "not all cert exist src:%d, dst:%d", srcSeen ? 1 : 0, dstSeen ? 1 : 0);
        return 1u;
    }
    // kSrvTypeOriginal stays with its own certificate. A source holding kSrvTypeOriginal and
    // kSrvTypeSip passes on kSrvTypeSip; one holding only kSrvTypeOriginal has nothing to move,
    // which counts as success.
    types.erase(static_cast<uint16_t>(kSrvTypeOriginal));
    if (types.empty()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no need exchange cert srvType: srcSrvType empty");
        return 0u;
    }
    return MergeCertTypeFlags(dstKey, types, false);
}

// The lock covers the copy as well as the lookup, so the record cannot be removed while it is
// read. On a missing or null record out is left untouched.
uint32_t CertManagerSrv::GetSrvCertInfo(const std::string &key, uint32_t platform, CertificateInfo *out)
{
    Lock lock(mu_);
    auto it = Map(platform).find(key);
    if (it == Map(platform).end()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv cert %s not exist in platform %d", LogKey(key).c_str(),
                     static_cast<int>(platform));
        return 1u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv cert info null");
        return 1u;
    }
    return CopyCertInfo(out, *it->second);
}

// Finds the device's own certificate by comparing the whole subject with the terminal serial
// number. The first match in map order is copied out; no serial number or no match returns 1.
uint32_t CertManagerSrv::FindOssaCert(CertificateInfo *out)
{
    Lock lock(mu_);
    const char *sn = VyraOmDevmGetTermSn();
    if (sn == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "deviceCN is nullptr");
        return 1u;
    }
    const std::string serial(sn);
    for (const auto &item : Map(0u)) {
        if (item.second != nullptr && item.second->subject == serial) {
            return CopyCertInfo(out, *item.second);
        }
    }
    return 1u;
}

bool CertManagerSrv::NeedAutoChangeToVcCert()
{
    // Works on a copy of the record, so the certificate file is read and parsed without holding
    // the store lock.
    CertificateInfo ossa;
    if (FindOssaCert(&ossa) != 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cant find ossa cert, stop auto change to vc cert");
        return false;
    }
    // The cloud-platform switch of the configuration service is not read on this platform.
    if (IsCertNearOverdue(ossa)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "find ossa cert and need to change");
        return true;
    }
    return false;
}

// Gives the service types of the device's certificate to the first certificate on the configured
// list that is in the store. Expiry is not checked here; that is the part of
// NeedAutoChangeToVcCert.
uint32_t CertManagerSrv::AutoChangeToVcCert()
{
    CertificateInfo ossa;
    if (FindOssaCert(&ossa) != 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cant find ossa cert, stop auto change to vc cert");
        return 1u;
    }
    for (const std::string &key : CertXml::Instance().SwitchToServerCaList()) {
        CertificateInfo vc;
        if (GetSrvCertInfo(key, 0u, &vc) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "not find srv cert info, certIssueSn %s", key.c_str());
            // Only a key missing from the store leads on to the next one. The first key found
            // settles the result, even if the merge then fails.
            continue;
        }
        std::set<uint16_t> types = ossa.srvTypes;
        types.erase(static_cast<uint16_t>(kSrvTypeOriginal));
        if (types.empty()) {
            CERT_SRV_LOG(CERT_SRV_INFO, "no need exchange cert srvType: srcSrvType empty");
            return 0u;
        }
        return MergeCertTypeFlags(MakeKey(vc.issuer, vc.serial), types, false);
    }
    CERT_SRV_LOG(CERT_SRV_ERR, "cant find all vc cert, stop auto change to vc cert");
    return 1u;
}

// Works in two passes: the first collects issuer and serial of the certificates to delete, the
// second deletes them. Deleting inside the first loop would change the maps while they are being
// iterated.
uint32_t CertManagerSrv::DeleteInitialCert()
{
    std::vector<std::pair<std::string, std::string>> doomed;
    {
        Lock lock(mu_);
        CertXml &xml = CertXml::Instance();
        for (uint32_t m = 0; m < kCertMapNum; ++m) {
            for (const auto &item : Map(m)) {
                if (item.second == nullptr) {
                    continue;
                }
                const CertificateInfo &rec = *item.second;
                // The file is read last, and only for a record whose issuer and serial both match.
                // A certificate on the XML's deletion list goes whether or not it is stale.
                const bool initial = rec.issuer == kFactoryInitialIssuer &&
                                     CertFile::NormaliseSerial(rec.serial) == kFactoryInitialSerial &&
                                     InitialCertIsStale(rec);
                if (initial || xml.IsCertToBeDeleted(item.first)) {
                    doomed.emplace_back(rec.issuer, rec.serial);
                }
            }
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Get serialNums:%u.", static_cast<uint32_t>(doomed.size()));
    for (const auto &pair : doomed) {
        CertId id{};
        // snprintf returns the length of the full text even when it cuts it, so the length is
        // checked before the results are stored as issuerLen and snLen. A text that is too long
        // ends the run; certificates handled before it stay deleted.
        if (pair.first.size() > CERT_ID_TEXT_MAX || pair.second.size() > CERT_ID_TEXT_MAX) {
            CERT_SRV_LOG(CERT_SRV_ERR, "secure sprintf_s failed, err = %d!", -1);
            return 1u;
        }
        id.issuerLen = static_cast<uint32_t>(std::snprintf(id.issuer, sizeof(id.issuer), "%s", pair.first.c_str()));
        id.snLen = static_cast<uint32_t>(std::snprintf(id.sn, sizeof(id.sn), "%s", pair.second.c_str()));
        CertDeleteSelector selector{};
        selector.kind = 0u;
        selector.platform = 2u;
        const uint32_t ret = ForceDeleteCert(&selector, id, true);
        // A failed deletion is logged and the loop goes on, so the final 0 does not mean that each
        // certificate was removed.
        CERT_SRV_LOG(CERT_SRV_INFO, "Delete srv Cert ret:%d, issuer:%s.", static_cast<int>(ret), pair.first.c_str());
    }
    return 0u;
}

}  // namespace cert
