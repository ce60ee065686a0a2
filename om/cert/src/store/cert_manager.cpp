/*
 * Keeps a manager's certificate records in memory, in one map per platform (0 business, 1 manager)
 * keyed by issuer and normalised serial, and answers list, size, export and expiry queries from
 * them. Records hold file names, not certificate text, so export and expiry checks read the file
 * again through CertReadFile, and the expiry checks parse it with CertFile. For a new certificate,
 * ParseImportCert fills a record and AddCertInfo puts it in the index and then in the map.
 * InitCertInfo and InitCertIdMax bring loaded records and index counters up to date, while
 * BackupStoredFiles and TrimSerialHead are conversions that CertXml marks as done. The mutex mu_
 * guards the maps and is recursive, so a method holding it may call another that locks.
 */
#include "cert_manager.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_os_msg.h"

namespace cert {
namespace {

constexpr uint32_t kThresholdDefault = 90u;
// Shared by all managers of the process and read without mu_, hence atomic.
std::atomic<uint32_t> g_threshold[4] = {{kThresholdDefault}, {kThresholdDefault}, {kThresholdDefault},
                                        {kThresholdDefault}};

// N comes from the array itself, so the copy always fits and is always terminated: "certificate"
// in a field of 8 becomes "certifi". Bytes after the terminator are left as they were.
template <size_t N>
void CopyText(char (&field)[N], const std::string &text)
{
    const size_t n = std::min(text.size(), N - 1u);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

/* Certificate times are UTC calendar fields: converted without the process's time zone. */
int64_t Seconds(const struct tm &t)
{
    // timegm may normalise the structure it is given, so it works on a copy.
    struct tm copy = t;
    return static_cast<int64_t>(timegm(&copy));
}

const char *PlatformName(uint32_t map) { return map == 0u ? "business" : "manager"; }

/* The alarm hook: no alarm service on this platform. */
void AlarmHook(uint32_t /*kind*/, uint32_t /*clear*/, const char * /*format*/, uint32_t /*type*/, uint32_t /*value*/,
               const char * /*platform*/)
{
}

}  // namespace

// An index of 4 or more reads as the default instead of running past the array;
// SetExpiredThreshold ignores such an index.
uint32_t GetExpiredThreshold(uint32_t index) { return index < 4u ? g_threshold[index].load() : kThresholdDefault; }

void SetExpiredThreshold(uint32_t index, uint32_t days)
{
    if (index < 4u) {
        g_threshold[index].store(days);
    }
}

// Both counters start at firstIndex; InitCertIdMax later lifts them above the indexes of loaded
// records.
CertManager::CertManager(uint32_t managerType, uint32_t firstIndex) : managerType_(managerType)
{
    certIdMax_[0] = firstIndex;
    certIdMax_[1] = firstIndex;
}

CertManager::~CertManager()
{
    for (auto &map : certMap_) {
        map.clear();
    }
}

// Shortens a key for the log to its first 8 characters: "ABCDEFGHIJ" becomes "ABCDEFGH*". A
// shorter key appears whole, with the star.
std::string CertManager::LogKey(const std::string &key) { return key.substr(0, 8) + "*"; }

uint32_t CertManager::GetCertNum(uint32_t platform)
{
    return GetCertNumOfPlatform(IsBusinessPlatform(platform) ? 0u : 1u);
}

uint32_t CertManager::GetCertNumOfPlatform(uint32_t map)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return static_cast<uint32_t>(Map(map).size());
}

uint32_t CertManager::GetCertList(uint32_t platform, CertListInfo *list)
{
    return GetCertListOfPlatform(IsBusinessPlatform(platform) ? 0u : 1u, list);
}

// list->num is the capacity in entries on the way in and the number written on the way out.
// Records beyond the capacity are left out and the result is still 0.
uint32_t CertManager::GetCertListOfPlatform(uint32_t map, CertListInfo *list)
{
    if (list == nullptr || list->entries == nullptr) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    uint32_t n = 0;
    for (const auto &item : Map(map)) {
        if (n >= list->num) {
            break;
        }
        if (item.second == nullptr) {
            continue;
        }
        CertListEntry entry;
        // FillListEntry can return before it sets every field, and the whole structure is copied
        // out, padding included; clearing it keeps stack contents out of the caller's buffer.
        std::memset(&entry, 0, sizeof(entry));
        FillListEntry(*item.second, &entry, map);
        // Built in a local and copied as bytes, so the caller's buffer needs no particular
        // alignment.
        std::memcpy(list->entries + static_cast<size_t>(n) * sizeof(CertListEntry), &entry, sizeof(entry));
        ++n;
    }
    list->num = n;
    return 0u;
}

// Fields known from the record come first and the expiry fields last. If the file cannot be read
// or parsed, or the record is a JKS one, the entry is still listed, with overdueType normal and
// with alarm and days at the zeros set by the caller.
void CertManager::FillListEntry(const CertificateInfo &record, CertListEntry *entry, uint32_t map)
{
    entry->index = record.index;
    GetSrvTypeFlag(record.srvTypes, entry->srvTypes, kCertListTypeMax, &entry->srvTypeNum);
    CopyText(entry->certFileName, record.certFileName);
    CopyText(entry->keyFileName, record.prvKeyFileName);
    CopyText(entry->pwdFileName, record.prvKeyPwdFileName);
    CopyText(entry->subject, record.subject);
    CopyText(entry->issuer, record.issuer);
    CopyText(entry->serial, record.serial);
    CopyText(entry->jksFileName, record.jksFileName);
    entry->jksFlag = record.jksFlag;
    entry->gmFlag = record.gmFlag;
    entry->overdueType = static_cast<uint16_t>(kOverdueNormal);
    entry->notBefore = Seconds(record.notBefore);
    entry->notAfter = Seconds(record.notAfter);
    std::string text;
    if (CertReadFile(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", record.issuer.c_str());
        return;
    }
    if (record.jksFlag != 0u) {
        return;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", record.issuer.c_str());
        return;
    }
    const uint32_t threshold = GetExpiredThreshold(map);
    entry->overdueType = static_cast<uint16_t>(file.GetOverdueType(threshold));
    entry->alarm = record.alarm ? 1u : 0u;
    entry->days = file.GetChainMinDays(threshold);
}

// The set is ordered, so a short output array keeps the lowest values: types 1, 5 and 257 with
// capacity 2 give 1 and 5, and a count of 2.
void CertManager::GetSrvTypeFlag(const std::set<uint16_t> &types, uint32_t *out, uint32_t capacity, uint32_t *count)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "GetSrvTypeFlag inSize:%lu, outMaxSize:%u", static_cast<unsigned long>(types.size()),
                 capacity);
    uint32_t n = 0;
    for (uint16_t t : types) {
        if (n >= capacity) {
            break;
        }
        out[n++] = t;
    }
    *count = n;
}

uint32_t CertManager::MakeKeyFromCertId(const CertId &id, std::string *key)
{
    // Checked before the texts are read, so strnlen below never scans further than
    // CERT_ID_TEXT_MAX bytes. An empty issuer or serial cannot name a certificate.
    if (id.issuerLen == 0u || id.issuerLen > CERT_ID_TEXT_MAX || id.snLen == 0u || id.snLen > CERT_ID_TEXT_MAX) {
        return 1u;
    }
    *key = MakeKey(std::string(id.issuer, strnlen(id.issuer, id.issuerLen)),
                   std::string(id.sn, strnlen(id.sn, id.snLen)));
    return 0u;
}

// Every lookup and insert must use a key built here. The serial is normalised so that different
// spellings of one serial lead to the same record.
std::string CertManager::MakeKey(const std::string &issuer, const std::string &serial)
{
    return issuer + CertFile::NormaliseSerial(serial);
}

bool CertManager::HasCert(const std::string &key, uint32_t map)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return Map(map).count(key) != 0u;
}

// Appends to out without clearing it. The set of seen keys spans the maps, so a certificate held
// in both is returned once, from the lower-numbered map. The entries are copies, which the caller
// can use after the lock is gone.
uint32_t CertManager::GetUniqueCertList(std::vector<CertificateInfo> *out)
{
    if (out == nullptr) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::set<std::string> seen;
    for (uint32_t m = 0; m < kCertMapNum; ++m) {
        for (const auto &item : Map(m)) {
            // The null test must stay first: insert builds its key from the record, and it reports
            // false for a key already seen.
            if (item.second == nullptr || !seen.insert(MakeKey(item.second->issuer, item.second->serial)).second) {
                continue;
            }
            CertificateInfo copy;
            (void)CopyCertInfo(&copy, *item.second);
            out->push_back(std::move(copy));
        }
    }
    return 0u;
}

// A size of 0 means not found, so it sends the search on from the business map to the manager map;
// 0 from both means that neither has a size for the certificate.
uint32_t CertManager::GetCertSize(const CertId &id)
{
    uint32_t size = GetCertSizeOfPlatform(0u, id);
    return size != 0u ? size : GetCertSizeOfPlatform(1u, id);
}

uint32_t CertManager::GetCertSizeOfPlatform(uint32_t map, const CertId &id)
{
    std::string key;
    if (MakeKeyFromCertId(id, &key) != 0u) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto it = Map(map).find(key);
    if (it == Map(map).end()) {
        return 0u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert info null");
        return 0u;
    }
    return it->second->certFileSize;
}

uint32_t CertManager::ExportCert(const CertId &id, CertBuf *buf)
{
    // The second attempt may reuse buf because a failed export returns before it changes buf->len,
    // so the full capacity still stands there.
    return ExportCertOfPlatform(0u, id, buf) == 0u ? 0u : ExportCertOfPlatform(1u, id, buf);
}

uint32_t CertManager::ExportCertOfPlatform(uint32_t map, const CertId &id, CertBuf *buf)
{
    std::string key;
    if (buf == nullptr || buf->buf == nullptr || MakeKeyFromCertId(id, &key) != 0u) {
        return 1u;
    }
    if (!HasCert(key, map)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ca cert not exist");
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // HasCert gave up the lock when it returned, so the record may have gone since; the search is
    // repeated under the lock that also covers its use.
    auto it = Map(map).find(key);
    if (it == Map(map).end()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert not exist in platform %d", static_cast<int>(map));
        return 1u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ca cert info null");
        return 1u;
    }
    std::string text;
    if (CertReadFile(it->second->certFileName, &text) != 0u) {
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "open cerFile %s success", BaseName(it->second->certFileName).c_str());
    // buf->len is the capacity on entry and the bytes copied on return. A 2000-byte text with a
    // 1500-byte buffer gives its first 1500 bytes and result 0. No terminator is added.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(buf->len, text.size()));
    std::memcpy(buf->buf, text.data(), n);
    buf->len = n;
    return 0u;
}

// Gives the key under which the maps would hold this certificate. On failure key is left
// unwritten.
uint32_t CertManager::GetCertIssuerSnByCertFile(const std::string &text, std::string *key)
{
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv certfile init fail");
        return 1u;
    }
    std::string issuer;
    std::string serial;
    if (file.GetIssuerName(&issuer) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert issuer fail");
        return 1u;
    }
    if (file.GetSerialNumber(&serial) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert sn fail");
        return 1u;
    }
    *key = MakeKey(issuer, serial);
    CERT_SRV_LOG(CERT_SRV_INFO, "GetCertIssuerSnByCertFile issuer: %s", issuer.c_str());
    return 0u;
}

// Checks run from the whole file to its details: parse, chain length, expiry, then the single
// fields, with separate codes for a parse failure, a long chain and an overdue certificate. With
// pki set, an overdue certificate is accepted, but its alarm flag is switched off.
uint32_t CertManager::ParseImportCert(const CertSrvImportInfo &import, CertificateInfo *record, bool pki)
{
    CertFile file;
    uint32_t count = 0;
    if (import.certData == nullptr || file.Parse(std::string(import.certData, import.certLen), &count) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert file init fail");
        return kCertErrParse;
    }
    // The limit itself is already refused: a file with exactly kCertChainRefused certificates
    // fails.
    if (file.GetCertCount() >= kCertChainRefused) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert chain depth out of range");
        return kCertErrChainDepth;
    }
    // Only kOverdue counts here; a certificate that is merely about to expire is imported like any
    // other.
    const bool overdue = file.GetOverdueType(GetExpiredThreshold(0u)) == kOverdue;
    if (overdue && !pki) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert file is overdue");
        return kCertErrOverdue;
    }
    // The chain stops at the first failure with the earlier fields already written, so after an
    // error the record must not be used.
    if (file.GetIssuerName(&record->issuer) != 0u || file.GetSubjectName(&record->subject) != 0u ||
        file.GetSerialNumber(&record->serial) != 0u || file.GetPubKeyBits(&record->keyBits) != 0u ||
        file.GetNotAfter(&record->notAfter) != 0u || file.GetNotBefore(&record->notBefore) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert info err");
        return kCertErrParse;
    }
    record->jksFlag = 0u;
    record->gmFlag = file.IsGmKey() ? 1u : 0u;
    record->certFileSize = import.certLen;
    // Only the certificate is looked at here, so the key and password sizes start at 0.
    record->prvKeyFileSize = 0u;
    record->prvKeyPwdFileSize = 0u;
    record->alarm = true;
    if (overdue) {
        record->alarm = false;
        CERT_SRV_LOG(CERT_SRV_INFO, "pki cert file is overdue");
    }
    return 0u;
}

// The maps are keyed by issuer and serial, so finding an index takes a walk through the whole map.
// name is left unwritten when nothing matches.
bool CertManager::GetCertFileNameById(uint32_t index, uint32_t map, std::string *name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (const auto &item : Map(map)) {
        if (item.second != nullptr && item.second->index == index) {
            *name = item.second->certFileName;
            return true;
        }
    }
    return false;
}

// Leaves the counter one above the highest index in the map: from 1, records 3 and 7 lift it to 4
// and then 8, or straight to 8 if 7 comes first. It must run after the records are loaded and
// before NextCertId, or a new certificate could get an index already in use.
void CertManager::InitCertIdMax(uint32_t map)
{
    const uint32_t m = map < kCertMapNum ? map : 0u;
    for (const auto &item : Map(m)) {
        if (item.second != nullptr && item.second->index >= certIdMax_[m]) {
            certIdMax_[m] = item.second->index + 1u;
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "init m_certIdMax[%d]:%u", static_cast<int>(m), certIdMax_[m]);
}

// Reads and advances the counter under the lock, so two imports cannot draw the same index. A
// number drawn is not given back, so gaps can occur. A map out of range uses the counter of map 0.
uint32_t CertManager::NextCertId(uint32_t map)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const uint32_t m = map < kCertMapNum ? map : 0u;
    return certIdMax_[m]++;
}

uint32_t CertManager::CopyCertInfo(CertificateInfo *dst, const CertificateInfo &src)
{
    *dst = src;
    return 0u;
}

// The record is copied before the lock is taken, and the caller keeps its own. A record already
// stored under the key is replaced.
uint32_t CertManager::AddCertInfo(const std::string &key, const CertificateInfo &record, uint32_t map)
{
    std::unique_ptr<CertificateInfo> info(new (std::nothrow) CertificateInfo());
    if (info == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new CertificateInfo fail");
        return 1u;
    }
    if (CopyCertInfo(info.get(), record) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy cert info save fail");
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The index comes first: if it refuses the record, the map stays as it was and the two do not
    // drift apart.
    uint32_t ret = AddCertToIndex(key, *info, map);
    if (ret == 0u) {
        Map(map)[key] = std::move(info);
    }
    return ret;
}

// Reduces the counts to one state: 2 overdue and 0 soon give kOverdue, 0 and 3 give kWillOverdue,
// 1 and 1 give kOverdueBoth, 0 and 0 give kOverdueNormal. The total plays no part.
uint32_t CertManager::CombineOverdue(uint32_t /*total*/, uint32_t overdue, uint32_t willOverdue)
{
    if (overdue != 0u && willOverdue != 0u) {
        return kOverdueBoth;
    }
    if (overdue != 0u) {
        return kOverdue;
    }
    return willOverdue != 0u ? kWillOverdue : kOverdueNormal;
}

uint32_t CertManager::CheckOverdue(uint32_t map, bool report)
{
    // Manager type 0 takes its records from map 0 whichever platform is asked for. The threshold,
    // NeedOverdueCheck and the alarm still follow the requested map, so m and map must not be
    // swapped below.
    const uint32_t m = managerType_ == 0u ? 0u : map;
    uint32_t total = 0;
    uint32_t overdue = 0;
    uint32_t will = 0;
    {
        // The lock ends with this block, so the alarm is reported without holding it.
        std::lock_guard<std::recursive_mutex> lock(mu_);
        const uint32_t threshold = GetExpiredThreshold(map);
        for (const auto &item : Map(m)) {
            if (item.second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "certInfo null");
                continue;
            }
            const CertificateInfo &rec = *item.second;
            if (!NeedOverdueCheck(map, rec)) {
                CERT_SRV_LOG(CERT_SRV_INFO, "no need to check cert overdue %u", rec.index);
                continue;
            }
            ++total;
            std::string text;
            // A file that cannot be read or parsed is logged and adds to neither count; the
            // remaining certificates are still checked.
            if (CertReadFile(rec.certFileName, &text) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", rec.issuer.c_str());
                continue;
            }
            CertFile file;
            if (file.Parse(text) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", rec.issuer.c_str());
                continue;
            }
            const uint32_t type = file.GetOverdueType(threshold);
            if (type == kWillOverdue) {
                ++will;
                CERT_SRV_LOG(CERT_SRV_INFO, "type %d platform %d cert %s is going to be overdue with threshold:%u",
                             static_cast<int>(managerType_), static_cast<int>(map), rec.subject.c_str(), threshold);
            } else if (type == kOverdue) {
                ++overdue;
                CERT_SRV_LOG(CERT_SRV_INFO, "type %d platform %d cert %s has overdue with threshold:%u",
                             static_cast<int>(managerType_), static_cast<int>(map), rec.subject.c_str(), threshold);
            }
        }
    }
    const uint32_t combined = CombineOverdue(total, overdue, will);
    if (report) {
        ReportOverdueAlarm(combined, map);
    }
    return combined;
}

// Only the pointer is put into the message, so data must stay valid at least until the broadcast
// returns. len has to fit into a signed 32-bit integer.
uint32_t CertManager::BroadcastEvent(uint32_t event, const void *data, uint32_t len)
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    std::snprintf(info.srcTaskName, sizeof(info.srcTaskName), "%s", "task_main");
    info.eventId = event;
    info.dataLen = static_cast<int32_t>(len);
    info.data = data;
    return OsMsgBroadcastEvent(&info, 1u);
}

// Every known state sets both alarm kinds, kind 0 for overdue and kind 1 for soon overdue; a
// second argument of 1 clears and 0 raises. A change from kWillOverdue to kOverdue thus clears
// kind 1 and raises kind 0, and no alarm of the former state remains. These calls pass 0 where
// ClearCertAlarm passes a certificate's index.
void CertManager::ReportOverdueAlarm(uint32_t type, uint32_t map)
{
    const char *name = PlatformName(map);
    switch (type) {
        case kOverdue:
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %u platform %u overdueType %d", managerType_, map, static_cast<int>(type));
            AlarmHook(1u, 1u, "%d,0,%s", managerType_, 0u, name);
            AlarmHook(0u, 0u, "%d,0,%s", managerType_, 0u, name);
            break;
        case kWillOverdue:
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %u platform %u overdueType %d", managerType_, map, static_cast<int>(type));
            AlarmHook(0u, 1u, "%d,0,%s", managerType_, 0u, name);
            AlarmHook(1u, 0u, "%d,0,%s", managerType_, 0u, name);
            break;
        case kOverdueBoth:
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %u platform %u overdueType %d", managerType_, map, static_cast<int>(type));
            AlarmHook(0u, 0u, "%d,0,%s", managerType_, 0u, name);
            AlarmHook(1u, 0u, "%d,0,%s", managerType_, 0u, name);
            break;
        case kOverdueNormal:
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %u platform %u overdueType %d", managerType_, map, static_cast<int>(type));
            AlarmHook(0u, 1u, "%d,0,%s", managerType_, 0u, name);
            AlarmHook(1u, 1u, "%d,0,%s", managerType_, 0u, name);
            break;
        default:
            CERT_SRV_LOG(CERT_SRV_ERR, "cert %u platform %u overdueType error %d", managerType_, map,
                         static_cast<int>(type));
            break;
    }
}

// Clears both alarm kinds for a single certificate index; the record and its alarm flag stay
// unchanged.
void CertManager::ClearCertAlarm(uint32_t index, uint32_t map)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "clear cert %u alarm", index);
    for (int round = 0; round < 2; ++round) {
        AlarmHook(0u, 1u, "%d,%u,%s", managerType_, index, PlatformName(map));
        AlarmHook(1u, 1u, "%d,%u,%s", managerType_, index, PlatformName(map));
    }
}

// Result 0 means that this call did the work. A step already done gives 1, just as a failure does,
// so a caller cannot tell those two apart by the result.
uint32_t CertManager::BackupStoredFiles(uint32_t step, bool withKeys, const char *what)
{
    CertXml &xml = CertXml::Instance();
    if (xml.IsCompatibilityStepDone(step)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already backup %s file", what);
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (uint32_t m = 0; m < kCertMapNum; ++m) {
        for (auto &item : Map(m)) {
            if (item.second == nullptr) {
                continue;
            }
            // A reference into the map: the new digests go into the stored record itself, and the
            // index then receives the same values.
            CertificateInfo &rec = *item.second;
            (void)BackupCertFile(rec.certFileName);
            (void)GenFileHash(rec.certFileName, &rec.certSha256);
            if (withKeys && !rec.prvKeyFileName.empty()) {
                (void)BackupCertFile(rec.prvKeyFileName);
                (void)GenFileHash(rec.prvKeyFileName, &rec.prvKeySha256);
                (void)BackupCertFile(rec.prvKeyPwdFileName);
                (void)GenFileHash(rec.prvKeyPwdFileName, &rec.prvKeyPwdSha256);
            }
            // Returning here leaves the step unmarked, so the next call goes through all records
            // again, those already done included.
            if (AddCertToIndex(item.first, rec, m) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "insert backup %s file info node to xml failed", what);
                return 1u;
            }
        }
    }
    // Marked only after every record of every map has reached the index.
    if (xml.SetCompatibilityStep(step, 1u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save backup %s file info to xml failed", what);
        return 1u;
    }
    return 0u;
}

// Takes the key type and the validity times afresh from each certificate file. JKS records are
// passed over. The first file that cannot be read or parsed ends the run with 1, and the records
// after it in key order keep their old values.
uint32_t CertManager::InitCertInfo(uint32_t map)
{
    // At start-up only, but the use task may already copy records: each record under the lock.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (auto &item : Map(map)) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "null ptr in cert map, please check");
            continue;
        }
        CertificateInfo &rec = *item.second;
        if (rec.jksFlag != 0u) {
            CERT_SRV_LOG(CERT_SRV_INFO, "init jks cert info %s: continue", rec.issuer.c_str());
            continue;
        }
        std::string text;
        if (CertReadFile(rec.certFileName, &text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "init cert info fail: read file:%s", BaseName(rec.certFileName).c_str());
            return 1u;
        }
        CertFile file;
        if (file.Parse(text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "init expiresTime fail: parse file:%s", BaseName(rec.certFileName).c_str());
            return 1u;
        }
        rec.gmFlag = file.IsGmKey() ? 1u : 0u;
        if (file.GetNotAfter(&rec.notAfter) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get expiresTime fail:%s", BaseName(rec.certFileName).c_str());
            return 1u;
        }
        if (file.GetNotBefore(&rec.notBefore) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get startTime fail:%s", BaseName(rec.certFileName).c_str());
            return 1u;
        }
    }
    return 0u;
}

// Compares the file and its backup with the recorded digest and repairs one from the other. Both
// good gives 0; one good copy overwrites the other, and the result is that of the copying; with
// neither good, both are left alone and the result is 1. An empty digest is refused, as nothing
// could then show which copy is right.
uint32_t CertManager::CheckCertFile(const std::string &name, const std::string &path, const std::string &digest)
{
    if (name.empty() || path.empty() || digest.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CheckCertFile error [%s][%s][%s]", LogKey(name).c_str(), BaseName(path).c_str(),
                     digest.c_str());
        return 1u;
    }
    const std::string backup = GetBackupPath(path);
    const bool fileOk = CheckFileHash(path, digest);
    const bool backupOk = !backup.empty() && CheckFileHash(backup, digest);
    if (fileOk && backupOk) {
        return 0u;
    }
    if (fileOk) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert [%s] backup file %s hash verify fail.", LogKey(name).c_str(),
                     BaseName(backup).c_str());
        // Without a backup path there is nowhere to copy to, so even an intact file gives 1.
        return backup.empty() ? 1u : CertCopyFile(path, backup);
    }
    if (backupOk) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert [%s] file %s hash verify fail.", LogKey(name).c_str(),
                     BaseName(path).c_str());
        return CertCopyFile(backup, path);
    }
    CERT_SRV_LOG(CERT_SRV_ERR, "cert [%s] backup file %s hash verify fail.", LogKey(name).c_str(),
                 BaseName(backup).c_str());
    return 1u;
}

// Rewrites records whose stored serial is not in normalised form, so that their keys agree with
// those MakeKey builds for lookups. Unlike BackupStoredFiles, a step already done gives 0.
uint32_t CertManager::TrimSerialHead()
{
    CertXml &xml = CertXml::Instance();
    const uint32_t bit = GetCompatibilityStep();
    if (xml.IsCompatibilityStepDone(bit)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already trim %u cert serialNum head 00", managerType_);
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (uint32_t m = 0; m < kCertMapNum; ++m) {
        // Keys are gathered first because the second loop erases and inserts entries, which must
        // not happen while the map is being walked.
        std::vector<std::string> keys;
        for (const auto &item : Map(m)) {
            // Null records are filtered out here, which is why rec can be used below without a
            // test.
            if (item.second != nullptr && item.second->serial != CertFile::NormaliseSerial(item.second->serial)) {
                keys.push_back(item.first);
            }
        }
        for (const std::string &oldKey : keys) {
            // The record is moved out before its entry is erased; erasing first would destroy it.
            // Until it is put back, rec is its only owner.
            std::unique_ptr<CertificateInfo> rec = std::move(Map(m)[oldKey]);
            Map(m).erase(oldKey);
            rec->serial = CertFile::NormaliseSerial(rec->serial);
            const std::string newKey = MakeKey(rec->issuer, rec->serial);
            // The old node goes before the new one is added, so the index does not list the
            // certificate under two keys.
            if (xml.DeleteCertNode(managerType_, oldKey, m) != 0u || AddCertToIndex(newKey, *rec, m) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "erase node to xml failed");
                // Put back even on failure, since rec would otherwise delete the record on return
                // and the certificate would vanish from memory.
                Map(m)[newKey] = std::move(rec);
                return 1u;
            }
            Map(m)[newKey] = std::move(rec);
        }
    }
    // Set only when both loops have finished for every map; an earlier failure returns with the
    // step still open.
    if (xml.SetCompatibilityStep(bit, 1u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save trim %u cert serialNum head 00 info to xml failed", managerType_);
        return 1u;
    }
    return 0u;
}

}  // namespace cert
