/*
 * Answers questions about the stored service certificates (how many there are, how a platform sees
 * them, who holds a type, how often one is in use) and runs the start-up backup or digest check.
 * The recursive mu_ guards the record map and certFlagMap_, while useMu_ guards only the use
 * counts; the code here never takes one while holding the other. GetCertNum and GetCertList both
 * count the 802.1X holder twice for platform 0 when it serves other types too, so that rule has to
 * change in both together.
 */
#include "cert_manager_srv.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <new>

#include "cert_frame.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {
namespace {

struct TypeLabel {
    uint32_t type;
    const char *label;
};
const TypeLabel kLabels[] = {
    {kSrvType8021X, "8201X"}, {kSrvTypeTandril, "TANDRIL"}, {kSrvTypeEnc, "ENC"},
    {kSrvTypeSign, "SIGN"},   {kSrvTypeWeb, "WEB"},         {kSrvTypeProjection, "PROJECTION"},
    {kSrvTypeSip, "SIP"},     {kSrvTypeBfcp, "BFCP"},       {kSrvTypeTqmc, "TQMC"},
    {kSrvTypeArdenhall, "ARDENHALL"}, {kSrvTypeOriginal, "ORIGNAL"},
};

std::atomic<CertManagerSrv *> g_instance{nullptr};
std::mutex g_instanceMu;

/* A test may build its own instance through the protected constructor. */
struct Factory : CertManagerSrv {
    Factory() = default;
};

}  // namespace

// Relies on the request types being consecutive, 0x101 to 0x10A. 0x8000 lies outside the range, so
// a request cannot claim the mark of an original certificate.
bool IsRequestSrvType(uint32_t type) { return type >= kSrvType8021X && type <= kSrvTypeArdenhall; }

const char *SrvTypeLabel(uint32_t type)
{
    for (const auto &l : kLabels) {
        if (l.type == type) {
            return l.label;
        }
    }
    return "";
}

CertManagerSrv::CertManagerSrv() : CertManager(0u, kSrvCertFirstIndex) {}

CertManagerSrv *CertManagerSrv::GetInstance()
{
    // The acquire pairs with the release store below: a task that sees the pointer also sees the
    // finished object, without taking the mutex.
    CertManagerSrv *p = g_instance.load(std::memory_order_acquire);
    if (p != nullptr) {
        return p;
    }
    std::lock_guard<std::mutex> lock(g_instanceMu);
    // Looked up again because another task may have built the instance while this one waited. The
    // mutex already gives the ordering, so a relaxed load is enough.
    p = g_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        // The base constructor is protected, so the derived Factory is what can be built here. If
        // memory runs out, g_instance stays null and the next call tries again.
        p = new (std::nothrow) Factory();
        if (p == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "new CertManagerSrv fail");
            return nullptr;
        }
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

uint32_t CertManagerSrv::GetCertNumOfPlatform(uint32_t /*map*/)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return static_cast<uint32_t>(Map(0u).size());
}

uint32_t CertManagerSrv::GetCertNum(uint32_t platform)
{
    if (platform == 1u) {
        // Read under the lock: the map changes on the other task.
        std::lock_guard<std::recursive_mutex> lock(mu_);
        return certFlagMap_.count(kSrvTypeArdenhall) != 0u ? 1u : 0u;
    }
    uint32_t n = GetCertNumOfPlatform(0u);
    if (platform == 0u) {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        auto holder = certFlagMap_.find(kSrvType8021X);
        if (holder != certFlagMap_.end()) {
            auto it = Map(0u).find(holder->second);
            // A holder that serves 802.1X alone gives one entry. With three records, one of them
            // holding 0x101 and 0x105, the result is 4, as that record is listed twice.
            if (it != Map(0u).end() && it->second != nullptr && it->second->srvTypes.size() > 1u) {
                ++n;
            }
        }
    }
    return n;
}

// Works on a copy, so clearing the secret and narrowing the types leaves the stored record as it
// is.
void CertManagerSrv::FillEntry(const CertificateInfo &record, const std::set<uint16_t> &types, uint32_t map,
                               CertListEntry *entry)
{
    CertificateInfo view = record;
    view.secretData.clear();
    view.srvTypes = types;
    // The caller reuses one entry for all records, so what the previous one left, padding
    // included, must go before the bytes are copied out.
    std::memset(entry, 0, sizeof(*entry));
    FillListEntry(view, entry, map);
}

// On entry list->num is the room in entries, on success the number written. A null list or buffer
// gives 1 and leaves num alone. The map lock is held throughout, so the listing shows one state of
// the store.
uint32_t CertManagerSrv::GetCertList(uint32_t platform, CertListInfo *list)
{
    if (list == nullptr || list->entries == nullptr) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    uint32_t n = 0;
    CertListEntry entry;
    auto put = [&](const CertificateInfo &rec, const std::set<uint16_t> &types, uint32_t map) {
        FillEntry(rec, types, map, &entry);
        std::memcpy(list->entries + static_cast<size_t>(n) * sizeof(CertListEntry), &entry, sizeof(entry));
        ++n;
    };
    for (const auto &item : Map(0u)) {
        if (n >= list->num) {
            break;
        }
        if (item.second == nullptr) {
            continue;
        }
        const CertificateInfo &rec = *item.second;
        if (platform == 2u) {
            put(rec, rec.srvTypes, 0u);
        } else if (platform == 1u) {
            if (rec.srvTypes.count(kSrvTypeArdenhall) != 0u) {
                put(rec, rec.srvTypes, 0u);
                break;
            }
        } else if (rec.srvTypes.count(kSrvType8021X) == 0u) {
            put(rec, rec.srvTypes, 0u);
        } else if (rec.srvTypes.size() == 1u) {
            put(rec, {static_cast<uint16_t>(kSrvType8021X)}, 1u);
        } else {
            // The 802.1X certificate is listed on its own beside its other types.
            std::set<uint16_t> others = rec.srvTypes;
            others.erase(static_cast<uint16_t>(kSrvType8021X));
            put(rec, others, 0u);
            // The first half of a split record may have taken the last place: with room for 1,
            // only the entry with the other types goes out.
            if (n < list->num) {
                put(rec, {static_cast<uint16_t>(kSrvType8021X)}, 1u);
            }
        }
    }
    OPENSSL_cleanse(&entry, sizeof(entry));
    list->num = n;
    return 0u;
}

uint32_t CertManagerSrv::AddCertToIndex(const std::string &key, const CertificateInfo &record, uint32_t /*map*/)
{
    return CertXml::Instance().InsertSrvNode(key, record);
}

// A record is checked only with its alarm on and a type besides 0x8000: {0x8000} alone gives
// false, {0x105, 0x8000} goes on to the next test. A certificate marked for deletion is also left
// out until the deletion step is recorded as done.
bool CertManagerSrv::NeedOverdueCheck(uint32_t /*map*/, const CertificateInfo &record)
{
    if (!record.alarm || record.srvTypes.empty() ||
        (record.srvTypes.size() == 1u && *record.srvTypes.begin() == kSrvTypeOriginal)) {
        return false;
    }
    CertXml &xml = CertXml::Instance();
    if (xml.IsCertToBeDeleted(MakeKey(record.issuer, record.serial)) &&
        !xml.IsDefaultInitStepDone(kInitStepInitialDeleted)) {
        return false;
    }
    return true;
}

uint32_t CertManagerSrv::StartBackup()
{
    if (!StorageEnabled()) {
        return 0u;
    }
    if (!CertXml::Instance().IsCompatibilityStepDone(kCompatSrvBackup)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "start backup srv file");
        return BackupFiles();
    }
    for (uint32_t m = 0; m < kCertMapNum; ++m) {
        // Only the keys are collected here, because the map may change between two records once
        // the lock is released; each key is therefore looked up again below.
        std::vector<std::string> keys;
        {
            std::lock_guard<std::recursive_mutex> lock(mu_);
            for (const auto &item : Map(m)) {
                keys.push_back(item.first);
            }
        }
        // Record by record under the lock: the use task may already copy records.
        for (const std::string &key : keys) {
            std::lock_guard<std::recursive_mutex> lock(mu_);
            auto it = Map(m).find(key);
            if (it == Map(m).end() || it->second == nullptr) {
                continue;
            }
            const CertificateInfo &rec = *it->second;
            (void)CheckCertFile(rec.issuer, rec.certFileName, rec.certSha256);
            if (!rec.prvKeyFileName.empty()) {
                (void)CheckCertFile(rec.issuer, rec.prvKeyFileName, rec.prvKeySha256);
                (void)CheckCertFile(rec.issuer, rec.prvKeyPwdFileName, rec.prvKeyPwdSha256);
            }
        }
    }
    return 0u;
}

uint32_t CertManagerSrv::BackupFiles()
{
    return BackupStoredFiles(kCompatSrvBackup, true, "srv");
}

uint32_t CertManagerSrv::GetCertUseCount(const std::string &key)
{
    std::lock_guard<std::mutex> lock(useMu_);
    auto it = useCount_.find(key);
    return it == useCount_.end() ? 0u : it->second;
}

// A key not seen before starts at 0. The sum is made in 64 bits so that a negative delta keeps its
// sign: 3 with delta -1 becomes 2.
void CertManagerSrv::AddCertUseCount(const std::string &key, int32_t delta)
{
    std::lock_guard<std::mutex> lock(useMu_);
    uint32_t &count = useCount_[key];
    count = static_cast<uint32_t>(static_cast<int64_t>(count) + delta);
}

void CertManagerSrv::EraseCertUseCount(const std::string &key)
{
    std::lock_guard<std::mutex> lock(useMu_);
    useCount_.erase(key);
}

uint32_t CertManagerSrv::GetInitialCertsInUse(std::vector<CertificateInfo> *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (const auto &item : Map(0u)) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "certMap err: certinfo null");
            continue;
        }
        const auto &types = item.second->srvTypes;
        if (types.count(static_cast<uint16_t>(kSrvTypeOriginal)) != 0u && types.size() > 1u) {
            out->push_back(*item.second);
        }
    }
    return 0u;
}

// Adds to what the set already holds. Values that cannot be stored are dropped without an error
// and duplicates merge, so the caller has to look at the set to learn whether anything was
// accepted.
void CertManagerSrv::FillCertTypeFlags(const uint32_t *flags, uint32_t num, std::set<uint16_t> *types)
{
    if (flags == nullptr || num == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert type flag empty");
        return;
    }
    for (uint32_t i = 0; i < num; ++i) {
        if (IsValidSrvType(flags[i])) {
            types->insert(static_cast<uint16_t>(flags[i]));
        }
    }
}

uint32_t CertManagerSrv::CheckCertFlagsSupported(const std::set<uint16_t> &types, bool gm, bool jks)
{
    for (uint16_t t : types) {
        if (t == kSrvTypeOriginal) {
            continue;
        }
        // The kinds must match both ways: a GM record takes only GM types, and a plain record
        // takes none of them. For a plain record with 0x105 and 0x103, the first passes and the
        // second ends the check with 2.
        if (IsGmCertTypeFlag(t) != gm || IsJksCertTypeFlag(t) != jks) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert not support flag 0x%x", static_cast<unsigned>(t));
            return kCertErrFlag;
        }
    }
    return 0u;
}

void CertManagerSrv::ClearForTest()
{
    {
        // This scope ends before useMu_ is taken, so the two locks are never nested.
        std::lock_guard<std::recursive_mutex> lock(mu_);
        for (uint32_t m = 0; m < kCertMapNum; ++m) {
            Map(m).clear();
        }
        certFlagMap_.clear();
    }
    m_zkStarted = false;
    std::lock_guard<std::mutex> lock(useMu_);
    useCount_.clear();
}

std::string CertManagerSrv::HolderOf(uint32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto it = certFlagMap_.find(type);
    return it == certFlagMap_.end() ? std::string() : it->second;
}

}  // namespace cert
