/*
 * Keeps the revocation lists of two platforms in memory, one map per platform keyed by issuer,
 * backed by files on disk and by an index reached through CertXml. An import is parsed, checked
 * for expiry, verified against a stored CA and compared with the present list of that issuer
 * before it replaces that list, is written, indexed and announced by broadcast. Queries look
 * records up in the maps, and those that need the list itself read its file again. Init must run
 * before queries can see lists kept from an earlier run. With storage disabled, files stay in the
 * caller's folder, and one import folder is shared by both maps.
 */
#include "cert_manager_crl.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "cert_crl_file.h"
#include "cert_file.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_os_msg.h"

namespace cert {
namespace {

std::atomic<CertManagerCrl *> g_instance{nullptr};
// Serialises creation only; once g_instance is set, GetInstance returns without taking it.
std::recursive_mutex g_instanceMu;

// The base constructor is protected, so GetInstance creates the object through this derived type,
// whose own constructor is public.
struct Factory : CertManagerCrl {
    Factory() = default;
};

constexpr mode_t kCrlDirMode = 0755;
// Bit n stands for map n, so a mask of 3 selects both maps.
constexpr uint32_t kMapBusiness = 1u;
constexpr uint32_t kMapManager = 2u;

// The two maps use different expiry thresholds; import, listing and the overdue check all come
// here, so they judge a list of one map alike.
uint32_t ThresholdOf(uint32_t map) { return GetExpiredThreshold(map == 0u ? 2u : 3u); }

std::string CrlDirOf(uint32_t map) { return map == 0u ? GetCrlDir() : GetManagerCrlDir(); }

// Treats the fields as UTC. timegm may normalise the struct it is given, so it works on a copy and
// the caller's record stays unchanged.
int64_t SecondsOf(const struct tm &t)
{
    struct tm copy = t;
    return static_cast<int64_t>(timegm(&copy));
}

// Fills a fixed field without adding a terminator and leaves the rest of it untouched, so the
// caller must have zeroed the entry. For the 128-byte issuer field, a 10-byte name leaves 118
// bytes as they were, a 128-byte name fills it with no zero at the end, and a longer one is cut to
// 128.
template <size_t N>
void CopyNoNul(char (&field)[N], const std::string &text)
{
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

// Platform 0 gives mask 3 (both maps), 1 gives 2 (manager), 2 gives 1 (business). Other values
// give 0, which ImportCrl refuses as bad input.
uint32_t CrlImportMaps(uint32_t platform)
{
    switch (platform) {
        case 0u:
            return kMapBusiness | kMapManager;
        case 1u:
            return kMapManager;
        case 2u:
            return kMapBusiness;
        default:
            return 0u;
    }
}

// Reads need exactly one map, so platform 0, which means both maps for an import, reads the
// business map here. Unknown platforms fall to the manager map, so the result is a valid index in
// every case.
uint32_t CrlQueryMap(uint32_t platform) { return platform == 0u || platform == 2u ? 0u : 1u; }

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees a fully built object. Returns null when allocation fails, and a later
// call then tries again.
CertManagerCrl *CertManagerCrl::GetInstance()
{
    CertManagerCrl *p = g_instance.load(std::memory_order_acquire);
    if (p != nullptr) {
        return p;
    }
    std::lock_guard<std::recursive_mutex> lock(g_instanceMu);
    // Another thread may have created the object while this one waited for the mutex. Relaxed
    // order is enough because the mutex already orders the two threads.
    p = g_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new (std::nothrow) Factory();
        if (p == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "new CertManagerCrl fail");
            return nullptr;
        }
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

// Only a failure to create the folders makes this return 1. An index that can't be loaded is
// logged and its map left as it was, so one platform's damaged index does not keep the other from
// starting.
uint32_t CertManagerCrl::Init()
{
    if (CertXml::Instance().EnableStorage()) {
        if (MakeDirIfMissing(GetCrlDir(), kCrlDirMode) != 0 || MakeDirIfMissing(GetManagerCrlDir(), kCrlDirMode) != 0) {
            CERT_SRV_LOG(CERT_SRV_ERR, "MkDir error");
            CERT_SRV_LOG(CERT_SRV_ERR, "init crl dir fail");
            return 1u;
        }
    }
    // Indexed by map number in the loop below, so it needs one text for each of the kCertMapNum
    // maps.
    const char *fails[2] = {"init bussiness crl map fail, but continue", "init manager crl map fail, but continue"};
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        CrlInfoMap loaded;
        if (CertXml::Instance().LoadCrlList(loaded, map) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "%s", fails[map]);
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(crlMu_);
            // The loaded index replaces the map's content rather than adding to it, so a repeated
            // Init leaves no records that the index no longer has.
            crlMap_[map].clear();
            for (auto &item : loaded) {
                if (item.second == nullptr) {
                    continue;
                }
                std::unique_ptr<CrlRecord> rec(new (std::nothrow) CrlRecord());
                if (rec == nullptr) {
                    continue;
                }
                // Only the indexed part is filled here; both update times stay zero until
                // ReadTimes takes them from the list's file.
                rec->info = *item.second;
                crlMap_[map][item.first] = std::move(rec);
            }
        }
        if (loaded.empty()) {
            CERT_SRV_LOG(CERT_SRV_INFO, "crl empty");
        } else {
            (void)ReadTimes(map);
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "init crl success");
    return 0u;
}

// The update times are not part of CrlInfo, so they are taken from the files by parsing each list
// again. Init calls this after releasing crlMu_, and the lock is taken here for the whole walk.
uint32_t CertManagerCrl::ReadTimes(uint32_t map)
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    for (auto &item : crlMap_[map]) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "init crl expires: crlInfo null");
            continue;
        }
        std::string text;
        if (CertReadFileQuiet(item.second->info.fileName, &text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "read crl filebuf fail");
            return 1u;
        }
        CrlFile crl;
        if (crl.Parse(text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "crl file init fail");
            return 1u;
        }
        if (crl.GetNextUpdate(&item.second->nextUpdate) != 0u || crl.GetLastUpdate(&item.second->lastUpdate) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get expires time faile");
            return 1u;
        }
    }
    return 0u;
}

uint32_t CertManagerCrl::ImportCrl(const CertKindPair &pair, const std::string &content, const std::string &fileName)
{
    const uint32_t maps = CrlImportMaps(pair.platform);
    if (content.empty() || maps == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import crl: error input crlBuf null,type:%d|%d", static_cast<int>(pair.kind),
                     static_cast<int>(pair.platform));
        return 1u;
    }
    // Both maps are tried even if the first fails, and the results are joined bit by bit: 0 means
    // that every selected map succeeded. If one map succeeds and the other gives
    // kCertErrCrlVerify, the result is 0 | 10 = 10.
    uint32_t r = 0;
    if ((maps & kMapBusiness) != 0u) {
        r |= ImportPlatformCrl(0u, content, fileName);
    }
    if ((maps & kMapManager) != 0u) {
        r |= ImportPlatformCrl(1u, content, fileName);
    }
    return r;
}

// The checks run before anything is changed, so a list that is unparsable, expired or unsigned by
// a stored CA leaves the present list of its issuer in place. From RemoveCrl onwards the map, the
// files and the index are modified.
uint32_t CertManagerCrl::ImportPlatformCrl(uint32_t map, const std::string &content, const std::string &fileName)
{
    if (!IsImportPathAllowed(fileName)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: save crl file fail", map);
        return kCertErrFile;
    }
    CrlFile crl;
    CrlRecord record;
    // Imported lists start with the alarm on, because CheckCrlValid leaves records with the alarm
    // off out of the overdue check. Replacing a list whose alarm was switched off therefore
    // switches it on again.
    record.info.alarm = true;
    if (crl.Parse(content) != 0u || crl.GetIssuerName(&record.info.issuer) != 0u ||
        crl.GetNextUpdate(&record.nextUpdate) != 0u || crl.GetLastUpdate(&record.lastUpdate) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl file init fail");
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: get crl info error", map);
        return kCertErrParse;
    }
    // Only a list that has already expired is refused; one that is close to its end is still
    // accepted and shows up later in CheckCrlOverdue.
    if (GetTmOverdueType(record.nextUpdate, ThresholdOf(map)) == kOverdue) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: crl expired", map);
        return kCertErrOverdue;
    }
    if (!VerifyCrlWithCa(crl, record, map)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: verify crl with ca error", map);
        return kCertErrCrlVerify;
    }
    // Importing the same list again counts as success, but nothing is written and no broadcast is
    // sent.
    if (IsSameCrlExist(map, record)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "import platform %u exist crl %s", map, record.info.issuer.c_str());
        return 0u;
    }
    // The old list must go before the count is checked, or a full map could never have a list
    // replaced. With 30 lists stored, replacing one brings the count to 29 and passes, while a new
    // issuer finds 30 and is refused.
    RemoveCrl(map, record.info.issuer);
    if (GetPlatformCrlNum(map) >= kCrlMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: cur size %u out of max", map, GetPlatformCrlNum(map));
        return kCertErrCountMax;
    }
    // In storage mode the list gets a generated name in the map's own folder, and so does a list
    // that came without a file name. Otherwise the record points at the caller's path.
    if (CertXml::Instance().EnableStorage() || fileName.empty()) {
        if (generateFileName(CrlDirOf(map), "crl", "pem", &record.info.fileName) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: generate file name fail", map);
            return kCertErrFile;
        }
    } else {
        record.info.fileName = fileName;
    }
    // The file is written before the record is added, so the index is not given a name whose file
    // failed to be written.
    if (crl.Write(record.info.fileName) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: save crl file fail", map);
        return kCertErrFile;
    }
    if (AddCrlInfo(map, record) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u crl failed: add crl to map fail", map);
        // In storage mode the file was created by this import and is removed again. Otherwise it
        // may be the caller's own file, so it is left alone.
        if (CertXml::Instance().EnableStorage()) {
            (void)std::remove(record.info.fileName.c_str());
        }
        return 1u;
    }
    // Done only after the list is stored, so a failed import does not bind the folder. It is also
    // needed after a replacement: when RemoveCrl took out the last list of both maps, it cleared
    // the folder as well.
    SetImportDir(record.info.fileName);
    (void)BroadcastCrlChange(map);
    CERT_SRV_LOG(CERT_SRV_INFO, "import platform %u crl successful %s", map, record.info.issuer.c_str());
    return 0u;
}

// Without storage, all lists must come from the folder of the first import. If that was /a/x.crl,
// then /a/y.crl is allowed and /b/y.crl is refused; an import without a file name passes. Folders
// are compared after CertResolveDir, not as the caller spelled them.
bool CertManagerCrl::IsImportPathAllowed(const std::string &fileName)
{
    if (CertXml::Instance().EnableStorage() || fileName.empty()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    if (m_importDir.empty()) {
        return true;
    }
    std::string dir;
    if (!CertResolveDir(fileName, &dir)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "importFilePath realpath fail");
        return false;
    }
    return dir == m_importDir;
}

// An empty name forgets the folder; any other name sets it only if none is set, so the first
// import wins until both maps are empty again. Does nothing in storage mode.
void CertManagerCrl::SetImportDir(const std::string &fileName)
{
    if (CertXml::Instance().EnableStorage()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    if (fileName.empty()) {
        m_importDir.clear();
        return;
    }
    if (!m_importDir.empty()) {
        return;
    }
    std::string dir;
    if (!CertResolveDir(fileName, &dir)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "importFilePath realpath fail");
        return;
    }
    m_importDir = dir;
}

// More than one stored CA can be a candidate for an issuer, so each file is tried until one
// verifies the list. An unreadable or non-matching CA is passed over, and false means that none
// matched or that no candidate was found.
bool CertManagerCrl::VerifyCrlWithCa(CrlFile &crl, const CrlRecord &record, uint32_t map)
{
    CertManagerCa *ca = CertManagerCa::GetInstance();
    std::vector<std::string> files;
    if (ca == nullptr || ca->FindCaOfCrl(record.info.issuer, map, false, &files) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ca of crl failed");
        return false;
    }
    for (const auto &file : files) {
        std::string text;
        if (CertReadFileQuiet(file, &text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "verify crl : read ca failed, continue");
            continue;
        }
        if (crl.VerifyByCa(text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_INFO, "verify crl : not match, continue");
            continue;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "verify crl : matched");
        return true;
    }
    return false;
}

// Two lists of an issuer count as the same when both update times are equal; the entries are not
// compared. The times come from the stored file rather than the record, so a missing or damaged
// file gives false and the import goes on to write a good copy.
bool CertManagerCrl::IsSameCrlExist(uint32_t map, const CrlRecord &record)
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    const char *issuer = record.info.issuer.c_str();
    auto it = crlMap_[map].find(record.info.issuer);
    if (it == crlMap_[map].end()) {
        return false;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_INFO, "crl %s exist, but info null", issuer);
        return false;
    }
    std::string text;
    if (CertReadFileQuiet(it->second->info.fileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "crl %s exist, but read file fail", issuer);
        return false;
    }
    CrlFile stored;
    struct tm last {};
    struct tm next {};
    if (stored.Parse(text) != 0u || stored.GetLastUpdate(&last) != 0u || stored.GetNextUpdate(&next) != 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "crl %s exist, but parse cur file fail", issuer);
        return false;
    }
    if (CompareTime(last, record.lastUpdate) != 0 || CompareTime(next, record.nextUpdate) != 0) {
        CERT_SRV_LOG(CERT_SRV_INFO, "crl %s exist, but expiresTime not equal", issuer);
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "crl %s exist, and content equal", issuer);
    return true;
}

// crlMu_ is recursive, which lets RemoveCrl call this while it already holds the lock.
bool CertManagerCrl::BothMapsEmpty()
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    return crlMap_[0].empty() && crlMap_[1].empty();
}

// Clears the way for a replacement during an import. Unlike RemovePlatformCrl it sends no
// broadcast, since the import sends one when it has finished. An issuer that is not stored is
// ignored.
void CertManagerCrl::RemoveCrl(uint32_t map, const std::string &issuer)
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    auto it = crlMap_[map].find(issuer);
    if (it == crlMap_[map].end()) {
        return;
    }
    // Files are deleted only in storage mode; otherwise they belong to the caller, and only the
    // record is dropped.
    if (it->second != nullptr && CertXml::Instance().EnableStorage()) {
        (void)std::remove(it->second->info.fileName.c_str());
    }
    crlMap_[map].erase(it);
    if (BothMapsEmpty()) {
        SetImportDir("");
    }
}

// The copy is allocated before the index is touched and the map changes only after the index
// accepted the node, so a failure at either step leaves the map without the new record.
uint32_t CertManagerCrl::AddCrlInfo(uint32_t map, const CrlRecord &record)
{
    std::unique_ptr<CrlRecord> copy(new (std::nothrow) CrlRecord(record));
    if (copy == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "new CrlInfo fail");
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    const uint32_t ret = CertXml::Instance().InsertCrlNode(record.info.issuer, record.info, map);
    if (ret != 0u) {
        return ret;
    }
    crlMap_[map][record.info.issuer] = std::move(copy);
    return 0u;
}

// The payload is the platform selector of the changed map, not the list or its issuer, so a
// receiver learns only which platform changed.
uint32_t CertManagerCrl::BroadcastCrlChange(uint32_t map)
{
    const uint32_t selector = GetPlatformSelector(map);
    OsMsgBroadcastInfo info;
    // Fields that are not set below go out as zero.
    std::memset(&info, 0, sizeof(info));
    std::snprintf(info.srcTaskName, sizeof(info.srcTaskName), "%s", "task_main");
    info.eventId = CERT_EVENT_CRL_CHANGED;
    info.dataLen = static_cast<int32_t>(sizeof(selector));
    info.data = &selector;
    CERT_SRV_LOG(CERT_SRV_INFO, "start broadcast msg: %d", static_cast<int>(CERT_EVENT_CRL_CHANGED));
    return OsMsgBroadcastEvent(&info, 1u);
}

// Takes a single file or a folder. Links are refused before the path is looked at any further, and
// a single file must end in .pem or .crl in any letter case.
uint32_t CertManagerCrl::ImportCrlByPath(const CertKindPair &pair, const std::string &path)
{
    if (CertIsLink(path, "import crl fail")) {
        return kCertErrInput;
    }
    bool isDir = false;
    if (CertIsDirectory(path, &isDir) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CheckPathIsDirOrFile failed");
        return kCertErrNoCert;
    }
    if (isDir) {
        const uint32_t r = ImportDirCrlCert(pair, path);
        if (r != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "ImportDirCrlCert failed, ret:%d", static_cast<int>(r));
        }
        return r;
    }
    if (!CertEndsWithIgnoreCase(path, ".pem") && !CertEndsWithIgnoreCase(path, ".crl")) {
        CERT_SRV_LOG(CERT_SRV_ERR, "fileName is not end with .pem");
        return kCertErrNoCert;
    }
    std::string text;
    if (CertReadFileQuiet(path, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file err %s", BaseName(path).c_str());
        return 1u;
    }
    if (text.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import crl: error input len:%u,type:%d|%d", 0u, static_cast<int>(pair.kind),
                     static_cast<int>(pair.platform));
        return kCertErrParse;
    }
    const uint32_t r = ImportCrl(pair, text, path);
    CERT_SRV_LOG(CERT_SRV_INFO, "import crl file %s ret %d", BaseName(path).c_str(), static_cast<int>(r));
    return r;
}

// Goes through the files of a folder and imports them one by one. An expired or unparsable list
// ends the walk with its code; other failures are only logged, so 0 does not mean that every file
// was stored. An empty folder also gives 0.
uint32_t CertManagerCrl::ImportDirCrlCert(const CertKindPair &pair, const std::string &dir)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "start import initial crl cert");
    std::vector<std::string> pem;
    std::vector<std::string> der;
    if (CertListFilesByExt(dir, ".pem", &pem) != 0u || CertListFilesByExt(dir, ".crl", &der) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl cert from path error");
        return 1u;
    }
    if (pem.empty() && der.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl cert from path empty");
        return 0u;
    }
    // Folder order is whatever the file system gives; name order makes a walk repeatable.
    std::sort(pem.begin(), pem.end());
    std::sort(der.begin(), der.end());
    // All .pem files come before all .crl files, each group in name order: b.pem is imported
    // before a.crl. If both carry the same issuer, the .crl file is handled last.
    pem.insert(pem.end(), der.begin(), der.end());
    for (const auto &file : pem) {
        std::string text;
        // A link is skipped here, while ImportCrlByPath refuses the whole call for one.
        if (CertIsLink(file, "import crl fail")) {
            continue;
        }
        if (CertReadFileQuiet(file, &text) != 0u || text.empty()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "read file err %s", BaseName(file).c_str());
            continue;
        }
        const uint32_t r = ImportCrl(pair, text, file);
        CERT_SRV_LOG(CERT_SRV_INFO, "import crl file %s ret %d", BaseName(file).c_str(), static_cast<int>(r));
        if (r == kCertErrOverdue || r == kCertErrParse) {
            return r;
        }
    }
    return 0u;
}

uint32_t CertManagerCrl::DeleteCrl(const CertKindPair &pair, const std::string &issuer)
{
    const uint32_t maps = CrlImportMaps(pair.platform);
    uint32_t r = 0;
    if ((maps & kMapBusiness) != 0u) {
        r |= RemovePlatformCrl(0u, issuer);
    }
    if ((maps & kMapManager) != 0u) {
        r |= RemovePlatformCrl(1u, issuer);
    }
    if (r != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "delete crl failed %s", issuer.c_str());
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "delete crl successful %s", issuer.c_str());
    return 0u;
}

// Deleting an issuer that is not stored returns 0 without touching the index or sending a
// broadcast, so a delete for both platforms succeeds when only one has the list.
uint32_t CertManagerCrl::RemovePlatformCrl(uint32_t map, const std::string &issuer)
{
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(crlMu_);
        auto it = crlMap_[map].find(issuer);
        if (it != crlMap_[map].end()) {
            found = true;
            if (it->second != nullptr && CertXml::Instance().EnableStorage()) {
                (void)std::remove(it->second->info.fileName.c_str());
            }
            crlMap_[map].erase(it);
        }
    }
    // The folder is released once the last list of both maps is gone, so the next import may come
    // from another one.
    if (BothMapsEmpty()) {
        SetImportDir("");
    }
    if (!found) {
        return 0u;
    }
    (void)CertXml::Instance().DeleteCrlNode(issuer, map);
    CERT_SRV_LOG(CERT_SRV_INFO, "clear crl alarms %s,%s", map == 0u ? "business" : "manager", issuer.c_str());
    (void)BroadcastCrlChange(map);
    return 0u;
}

uint32_t CertManagerCrl::GetCrlNum(const CertKindPair &pair) { return GetPlatformCrlNum(CrlQueryMap(pair.platform)); }

uint32_t CertManagerCrl::GetPlatformCrlNum(uint32_t map)
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    // A map number out of range is counted as map 1 instead of reading past the array.
    return static_cast<uint32_t>(crlMap_[map < kCertMapNum ? map : 1u].size());
}

// Fills at most *num entries in issuer order and then sets *num to the number filled: asking for 5
// with 2 stored gives 2. A null record is skipped without leaving a gap and makes the result 1,
// yet the other entries are still delivered.
uint32_t CertManagerCrl::GetCrlList(const CertKindPair &pair, uint32_t *num, CrlListEntry *entries)
{
    if (num == nullptr || entries == nullptr || *num == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl list: error input:%u", num != nullptr ? *num : 0u);
        return 1u;
    }
    const uint32_t map = CrlQueryMap(pair.platform);
    const uint32_t wanted = *num;
    uint32_t n = 0;
    uint32_t ret = 0;
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    for (const auto &item : crlMap_[map]) {
        if (n >= wanted) {
            break;
        }
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "crl:%s info null", item.first.c_str());
            ret = 1u;
            continue;
        }
        const CrlRecord &rec = *item.second;
        CrlListEntry &e = entries[n];
        // The state is worked out at the time of the query, so it can change between two calls
        // though the list does not.
        e.overdue = static_cast<uint16_t>(GetTmOverdueType(rec.nextUpdate, ThresholdOf(map)));
        e.lastUpdate = SecondsOf(rec.lastUpdate);
        e.nextUpdate = SecondsOf(rec.nextUpdate);
        CopyNoNul(e.issuer, rec.info.issuer);
        CopyNoNul(e.fileName, rec.info.fileName);
        e.alarm = rec.info.alarm ? 1u : 0u;
        CERT_SRV_LOG(CERT_SRV_INFO, "get crl %u suc %s", n, rec.info.issuer.c_str());
        ++n;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get platform %d crl list success, expectNum:%u, realNum:%u, getNum:%u",
                 static_cast<int>(map), wanted, static_cast<uint32_t>(crlMap_[map].size()), n);
    *num = n;
    return ret;
}

// Returns 0 for an unknown issuer as well as for a file above CERT_BUF_MAX_LEN; a file of exactly
// that length is still reported.
uint32_t CertManagerCrl::GetCrlSize(const CertKindPair &pair, const std::string &issuer)
{
    const uint32_t map = CrlQueryMap(pair.platform);
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    auto it = crlMap_[map].find(issuer);
    if (it == crlMap_[map].end() || it->second == nullptr) {
        return 0u;
    }
    const uint64_t size = CertGetFileSize(it->second->info.fileName);
    // The limit is checked on the 64-bit size before narrowing, so a huge file can't wrap round to
    // a small number.
    const uint32_t n = size > CERT_BUF_MAX_LEN ? 0u : static_cast<uint32_t>(size);
    CERT_SRV_LOG(CERT_SRV_INFO, "get crl %s size %u", issuer.c_str(), n);
    return n;
}

uint32_t CertManagerCrl::ExportCrl(const CertKindPair &pair, const std::string &issuer, std::string *out)
{
    const uint32_t map = CrlQueryMap(pair.platform);
    // Held while the file is read, because RemoveCrl and RemovePlatformCrl delete files under the
    // same lock.
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    auto it = crlMap_[map].find(issuer);
    if (it == crlMap_[map].end()) {
        return 1u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl %s info nullptr", issuer.c_str());
        return 1u;
    }
    if (CertReadFileQuiet(it->second->info.fileName, out) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read crl %s file %s fail", issuer.c_str(),
                     BaseName(it->second->info.fileName).c_str());
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "read crl %s file success", issuer.c_str());
    return 0u;
}

// Decides whether a list takes part in the overdue check. Alarm off excludes it, and so does a
// list that no stored CA verifies any more. A file that can't be read or parsed still counts, so
// its expiry is judged from the times in the record.
bool CertManagerCrl::CheckCrlValid(uint32_t map, const CrlRecord &record)
{
    if (!record.info.alarm) {
        return false;
    }
    std::string text;
    if (CertReadFileQuiet(record.info.fileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read crl %s file %s fail", record.info.issuer.c_str(),
                     BaseName(record.info.fileName).c_str());
        return true;
    }
    CrlFile crl;
    if (crl.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl file init fail");
        return true;
    }
    return VerifyCrlWithCa(crl, record, map);
}

// Holds crlMu_ while VerifyCrlWithCa asks the CA manager, which is the lock order the class
// requires.
uint32_t CertManagerCrl::CheckCrlOverdue(uint32_t map, bool /*report*/)
{
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    const uint32_t threshold = ThresholdOf(map);
    // The worst state of all checked lists, so one expired list is not hidden by a later valid one.
    uint32_t worst = kOverdueNormal;
    for (const auto &item : crlMap_[map]) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "crlInfo null");
            continue;
        }
        const CrlRecord &rec = *item.second;
        if (!CheckCrlValid(map, rec)) {
            continue;
        }
        const uint32_t state = GetTmOverdueType(rec.nextUpdate, threshold);
        if (state == kWillOverdue) {
            CERT_SRV_LOG(CERT_SRV_INFO, "platform %d crl %s is going to be overdue with threshold:%u",
                         static_cast<int>(map), rec.info.issuer.c_str(), threshold);
        } else if (state == kOverdue) {
            CERT_SRV_LOG(CERT_SRV_INFO, "platform %d crl %s has overdue threshold:%u", static_cast<int>(map),
                         rec.info.issuer.c_str(), threshold);
        } else if (state != kOverdueNormal) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert %s platform %u overdueType error %d", rec.info.issuer.c_str(), map,
                         static_cast<int>(state));
            // An unknown state must not reach the minimum below, where a small stray number would
            // pass for the worst one.
            continue;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "cert:%s overdue status:%d", rec.info.issuer.c_str(), static_cast<int>(state));
        // Relies on worse states having smaller numbers; the start value kOverdueNormal is also
        // the answer when no list was checked.
        worst = std::min(worst, state);
    }
    return worst;
}

// Only writes to the log: for each stored CA certificate it looks for a list under that
// certificate's issuer name and reports those without one.
void CertManagerCrl::FindMissingCrl(uint32_t map)
{
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(crlMu_);
    std::set<std::string> keys;
    ca->CollectCertKeys(map, &keys);
    for (const auto &key : keys) {
        CertificateInfo rec;
        if (ca->GetCaCertInfo(key, map, &rec) == 0u && crlMap_[map].find(rec.issuer) == crlMap_[map].end()) {
            CERT_SRV_LOG(CERT_SRV_INFO, "crl of issuer:%s is empty", rec.issuer.c_str());
        }
    }
}

// Platform numbers differ here from CrlImportMaps: 0 is business alone and 2 is both maps. The
// index is updated before the record in memory, so a failed index write leaves the flag in memory
// as it was.
uint32_t CertManagerCrl::SetCrlAlarmFlag(uint32_t platform, const std::string &issuer, bool alarm)
{
    uint32_t maps = 0;
    switch (platform) {
        case 0u:
            maps = kMapBusiness;
            break;
        case 1u:
            maps = kMapManager;
            break;
        case 2u:
            maps = kMapBusiness | kMapManager;
            break;
        default:
            return 1u;
    }
    uint32_t ret = 0;
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        if ((maps & (map == 0u ? kMapBusiness : kMapManager)) == 0u) {
            continue;
        }
        CrlInfo copy;
        {
            std::lock_guard<std::recursive_mutex> lock(crlMu_);
            auto it = crlMap_[map].find(issuer);
            if (it == crlMap_[map].end() || it->second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "crl %s not exist in platform %d", issuer.c_str(), static_cast<int>(map));
                return 1u;
            }
            copy = it->second->info;
        }
        copy.alarm = alarm;
        ret = CertXml::Instance().InsertCrlNode(issuer, copy, map);
        if (ret != 0u) {
            return ret;
        }
        std::lock_guard<std::recursive_mutex> lock(crlMu_);
        // The lock was released during the index write, so the record may have been deleted or
        // replaced meanwhile; the earlier iterator can't be reused.
        auto it = crlMap_[map].find(issuer);
        if (it == crlMap_[map].end() || it->second == nullptr) {
            return 1u;
        }
        it->second->info.alarm = alarm;
    }
    return ret;
}

// Gives the folder of the lists, not a file. Without storage this is the folder of the first
// import, and kCertErrNoCert is returned while there is none. out must not be null.
uint32_t CertManagerCrl::GetCrlPath(const CertKindPair &pair, CertFilePathInfo *out)
{
    std::string dir;
    if (CertXml::Instance().EnableStorage()) {
        dir = pair.platform == 2u ? GetCrlDir() : GetManagerCrlDir();
    } else {
        std::lock_guard<std::recursive_mutex> lock(dirMu_);
        dir = m_importDir;
    }
    // The length must be below the array size so that at least one zero byte remains after the
    // copy as terminator.
    if (dir.empty() || dir.size() >= sizeof(out->certFileName)) {
        return kCertErrNoCert;
    }
    std::memset(out->certFileName, 0, sizeof(out->certFileName));
    std::memcpy(out->certFileName, dir.data(), dir.size());
    return 0u;
}

// Collects the file names under the lock and reads the files after releasing it, so a slow check
// does not block imports. Lists of both maps are used, whichever platform the certificate belongs
// to.
uint32_t CertManagerCrl::CheckCertRevoked(const std::string &certPath, CertVerifyResult *result)
{
    std::vector<std::string> files;
    {
        std::lock_guard<std::recursive_mutex> lock(crlMu_);
        for (const auto &m : crlMap_) {
            for (const auto &item : m) {
                if (item.second == nullptr) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "crl:%s info null", item.first.c_str());
                    continue;
                }
                files.push_back(item.second->info.fileName);
            }
        }
    }
    if (files.empty()) {
        return 0u;
    }
    std::string text;
    if (CertReadFileQuiet(certPath, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", BaseName(certPath).c_str());
        return kCertErrParse;
    }
    // The signers a list may carry: every stored CA of both platforms.
    std::vector<std::string> caTexts;
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        for (uint32_t map = 0; map < kCertMapNum; ++map) {
            std::vector<std::string> caFiles;
            if (ca->FindCaOfCrl("", map, false, &caFiles) != 0u) {
                continue;
            }
            for (const auto &f : caFiles) {
                std::string caText;
                // A CA file that can't be read is left out, and the check goes on with the
                // remaining ones.
                if (CertReadFileQuiet(f, &caText) == 0u) {
                    caTexts.push_back(std::move(caText));
                }
            }
        }
    }
    result->crlVerifyValid = IsCertRevoked(text, files, caTexts) != 0u ? 0u : 1u;
    return 0u;
}

// Clears memory only; files and index nodes stay, so a following Init can load them again. The two
// locks are taken one after the other, never nested.
void CertManagerCrl::ClearForTest()
{
    {
        std::lock_guard<std::recursive_mutex> lock(crlMu_);
        crlMap_[0].clear();
        crlMap_[1].clear();
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    m_importDir.clear();
}

}  // namespace cert
