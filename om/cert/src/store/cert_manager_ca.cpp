/*
 * Imports, deletes and looks up CA certificates for the business and the manager map, and keeps
 * the files, the certificate index and the maps in step. An import by path or from memory ends in
 * ImportPlatformCert, which checks the certificate, saves its file, adds the index entry and map
 * record, and then tells listeners if asked to. Deletion goes the other way, index and map first
 * and files last. When storage is not enabled, each map also remembers the one folder its CAs came
 * from, and later imports must come from there until the map is emptied. The maps are guarded by
 * mu_ and the two folders by dirMu_; the code here does not hold both at once.
 */
#include "cert_manager_ca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cert_file.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_paths.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {
namespace {

// Set once by GetInstance and not freed here, so a pointer handed out stays valid afterwards.
std::atomic<CertManagerCa *> g_instance{nullptr};
// Serialises the creation only; once the instance exists, GetInstance returns without taking it.
std::recursive_mutex g_instanceMu;

// Adds no state and no behaviour, so the single instance acts entirely as a CertManagerCa.
struct Factory : CertManagerCa {
    Factory() = default;
};

// Drops one reference, not necessarily the certificate itself, which is why ChainOf must take a
// reference for each pointer it hands to an X509Owned.
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Owned = std::unique_ptr<X509, X509Free>;

// Reads only the first certificate of a PEM text and ignores whatever follows it. The result is
// null when the text holds none or the BIO cannot be made, so callers must test it.
X509Owned FirstCert(const std::string &text)
{
    // The BIO reads straight from the string's memory without copying it, so it is freed before
    // the text can go away.
    BIO *bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (bio == nullptr) {
        return nullptr;
    }
    X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return X509Owned(x);
}

/* The certificates of a PEM text, in order. */
std::vector<X509Owned> ChainOf(const std::string &text)
{
    std::vector<X509Owned> out;
    STACK_OF(X509_INFO) *stack = ParseCertStack(text);
    if (stack == nullptr) {
        return out;
    }
    for (int i = 0; i < sk_X509_INFO_num(stack); ++i) {
        X509_INFO *info = sk_X509_INFO_value(stack, i);
        // The stack owns its certificates and is freed below, so each one kept needs a reference
        // of its own. Entries without a certificate, such as a lone key, are passed over, so
        // positions in the result count certificates only.
        if (info != nullptr && info->x509 != nullptr && X509_up_ref(info->x509) == 1) {
            out.emplace_back(info->x509);
        }
    }
    sk_X509_INFO_pop_free(stack, X509_INFO_free);
    return out;
}

}  // namespace

// Turns a map number into the platform number that listeners and callers use: map 0 becomes 2
// (business), map 1 stays 1 (manager), and 2 becomes 0, which stands for both. These are the
// numbers that IsBusinessPlatform and IsManagerPlatform test. Anything else gives 3, which neither
// of them accepts.
uint32_t GetPlatformSelector(uint32_t map)
{
    switch (map) {
        case 0u:
            return 2u;
        case 1u:
            return 1u;
        case 2u:
            return 0u;
        default:
            return 3u;
    }
}

// Resolves links and dot segments before cutting off the last name, so two spellings of one folder
// compare equal: /a/b/../c/x.pem gives /a/c. The path must exist, or realpath fails and dir is
// left as it was.
bool CertResolveDir(const std::string &path, std::string *dir)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return false;
    }
    std::string full(resolved);
    std::free(resolved);
    const size_t pos = full.rfind(kPathSeparator);
    *dir = pos == std::string::npos ? std::string() : full.substr(0, pos);
    return true;
}

CertManagerCa::CertManagerCa() : CertManager(1u, 0u) {}

CertManagerCa *CertManagerCa::GetInstance()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the fully built
    // object.
    CertManagerCa *p = g_instance.load(std::memory_order_acquire);
    if (p != nullptr) {
        return p;
    }
    std::lock_guard<std::recursive_mutex> lock(g_instanceMu);
    // Another thread may have created the instance while this one waited for the lock. A relaxed
    // load is enough because the mutex already orders the two.
    p = g_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        // Running out of memory gives null instead of an exception, and nothing is stored, so the
        // next call tries again.
        p = new (std::nothrow) Factory();
        if (p == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "new CertManagerCa fail");
            return nullptr;
        }
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

uint32_t CertManagerCa::AddCertToIndex(const std::string &key, const CertificateInfo &record, uint32_t map)
{
    return CertXml::Instance().InsertCaNode(key, record, map);
}

bool CertManagerCa::NeedOverdueCheck(uint32_t /*map*/, const CertificateInfo &record)
{
    if (!record.alarm) {
        return false;
    }
    // A factory-initial CA that is about to be deleted raises no alarm meanwhile.
    CertXml &xml = CertXml::Instance();
    // Both conditions must hold to suppress the check. A CA marked for deletion is checked as
    // usual once the deletion step is recorded as done.
    return !(xml.IsCertToBeDeleted(MakeKey(record.issuer, record.serial)) &&
             !xml.IsDefaultInitStepDone(kInitStepInitialDeleted));
}

// The first run makes the backups and returns their result. Once the step is recorded, each run
// instead compares the stored files with the digests in their records; the outcome of a single
// check does not change the result, which is then 0.
uint32_t CertManagerCa::StartBackup()
{
    if (!CertXml::Instance().IsCompatibilityStepDone(kCompatCaBackup)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "start backup ca file");
        return BackupFiles();
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (auto &m : certMap_) {
        for (const auto &item : m) {
            if (item.second != nullptr) {
                (void)CheckCertFile(item.second->issuer, item.second->certFileName, item.second->certSha256);
            }
        }
    }
    return 0u;
}

uint32_t CertManagerCa::BackupFiles()
{
    // No key files are asked for, since ImportPlatformCert strips the key and password from each
    // CA before it is saved.
    return BackupStoredFiles(kCompatCaBackup, false, "ca");
}

// Platform 0 imports into both maps one after the other, and a failure in one does not undo the
// other. The two results are combined bit by bit, so 0 means both succeeded, while two different
// errors can merge into another number: 4 and 17 give 21.
uint32_t CertManagerCa::ImportCert(const CertKindPair &pair, const CertSrvImportInfo &import)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "ImportCert start");
    if (pair.kind > 3u || pair.platform > 2u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import ca fail: error input type:%d|%d", static_cast<int>(pair.kind),
                     static_cast<int>(pair.platform));
        return kCertErrFlag;
    }
    uint32_t r = 0;
    if (IsBusinessPlatform(pair.platform)) {
        r = ImportPlatformCert(pair.kind, import, 0u, true);
    }
    if (IsManagerPlatform(pair.platform)) {
        r |= ImportPlatformCert(pair.kind, import, 1u, true);
    }
    return r;
}

// The steps run from cheap checks to lasting changes: input, folder, count, parsing and duplicate
// test come before anything is written. Only a CA that is really new causes a broadcast, and only
// when notify is set.
uint32_t CertManagerCa::ImportPlatformCert(uint32_t kind, const CertSrvImportInfo &import, uint32_t map, bool notify)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "ImportCert start, needNotify is %d", notify ? 1 : 0);
    CERT_SRV_LOG(CERT_SRV_INFO, "import platform %u ca cert start:%u", map, import.certLen);
    // The given length bounds the search for the terminator, so the path need not be
    // NUL-terminated. A null path gives an empty name, which CheckImportDir accepts.
    const std::string name =
        import.srcPath != nullptr ? std::string(import.srcPath, strnlen(import.srcPath, import.srcPathLen)) : "";
    if (import.certData == nullptr || import.certLen == 0u || !CheckImportDir(map, name)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import ca fail: error input");
        return kCertErrFlag;
    }
    const uint32_t n = GetCertNumOfPlatform(map);
    // The last count that still lets a CA in is kCaCertMax - 1. The test comes before the
    // duplicate test, so a full map answers with the count error even for a CA it already holds.
    if (n > kCaCertMax - 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u ca fail: cur cert size %u out of max %d", map, n,
                     static_cast<int>(kCaCertMax));
        return kCertErrCountMax;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start parse cert");
    CertificateInfo record;
    uint32_t ret = CheckCaImport(import, &record);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u ca cert fail: parse certfile fail", map);
        return ret;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start check cert exist status");
    const std::string key = MakeKey(record.issuer, record.serial);
    // Importing a stored CA again counts as success: no file is written, no number is taken and no
    // event goes out.
    if (HasCert(key, map)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "import platform %u ca no need: cert %s exist", map, record.issuer.c_str());
        return 0u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start save cert");
    // The copy leaves the caller's structure untouched. Its path points into name, which must
    // therefore outlive the save, and the key and password are cleared because only the
    // certificate is to be kept.
    CertSrvImportInfo save = import;
    save.srcPath = name.empty() ? nullptr : name.c_str();
    save.srcPathLen = static_cast<uint32_t>(name.size());
    save.keyData = nullptr;
    save.keyLen = 0u;
    save.pwd = nullptr;
    save.pwdLen = 0u;
    CertFileOperator op(kind, map);
    ret = op.SaveCertFile(&save, kKeySaveNone, &record);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u ca cert fail: save cert file fail", map);
        return ret;
    }
    record.index = NextCertId(map);
    // The files are already on disk here, so a failed index or map insert removes them again;
    // otherwise they would stay behind with no record naming them.
    ret = AddCertInfo(key, record, map);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import platform %u ca fail: add cert node fail %s", map, record.issuer.c_str());
        (void)op.DeleteCertFiles(record);
        return ret;
    }
    // Done only after the CA is stored, so a refused import cannot tie the map to its folder.
    SetImportDir(map, record.certFileName);
    if (notify) {
        CERT_SRV_LOG(CERT_SRV_INFO, "broadcast ca cert change");
        // Listeners get the platform number, not the map number: a change in map 0 is announced as
        // 2.
        const uint32_t selector = GetPlatformSelector(map);
        (void)BroadcastEvent(CERT_EVENT_CA_CHANGED, &selector, sizeof(selector));
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import platform %u ca successful: %s", map, record.issuer.c_str());
    return 0u;
}

// The real import and the advance check of a folder both go through here, so they refuse the same
// certificates. When the CA test fails, the record has already been filled, so callers may use it
// only after a 0 result.
uint32_t CertManagerCa::CheckCaImport(const CertSrvImportInfo &import, CertificateInfo *record)
{
    const uint32_t ret = ParseImportCert(import, record, false);
    if (ret != 0u) {
        return ret;
    }
    CertFile file;
    if (file.Parse(std::string(import.certData, import.certLen)) != 0u || !file.IsUsableAsCa()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import ca fail: not a CA certificate: %s", record->issuer.c_str());
        return kCertErrInput;
    }
    return 0u;
}

// Without storage the CAs of one map must all lie in a single folder, since GetCaCertPath can
// report only one. With /a/b recorded, a file in /a/c is refused. The check passes when storage is
// enabled, when no name is given or while no folder is recorded.
bool CertManagerCa::CheckImportDir(uint32_t map, const std::string &fileName)
{
    if (CertXml::Instance().EnableStorage() || fileName.empty()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    const std::string &recorded = map == 0u ? businessImportDir_ : managerImportDir_;
    if (recorded.empty()) {
        return true;
    }
    std::string dir;
    if (!CertResolveDir(fileName, &dir)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "filePath realpath fail");
        return false;
    }
    return dir == recorded;
}

// An empty name forgets the folder; otherwise the first folder wins, and later calls change
// nothing until it is cleared. If the path cannot be resolved, nothing is recorded and the map
// stays open to any folder.
void CertManagerCa::SetImportDir(uint32_t map, const std::string &fileName)
{
    if (CertXml::Instance().EnableStorage()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    std::string &recorded = map == 0u ? businessImportDir_ : managerImportDir_;
    if (fileName.empty()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "dirPath clear");
        recorded.clear();
        return;
    }
    if (!recorded.empty()) {
        return;
    }
    std::string dir;
    if (!CertResolveDir(fileName, &dir)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "importFilePath realpath fail");
        return;
    }
    recorded = dir;
}

// Takes a platform number, unlike CheckImportDir and SetImportDir, which take a map number. Here 2
// selects the business folder, and everything else, 0 included, the manager folder.
std::string CertManagerCa::GetImportDir(uint32_t platform)
{
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    return platform == 2u ? businessImportDir_ : managerImportDir_;
}

// Does nothing when storage is enabled, so a folder import then adds to the stored CAs instead of
// replacing them. The deletions are silent; the caller has to announce the change.
void CertManagerCa::ClearPlatforms(uint32_t platform)
{
    if (CertXml::Instance().EnableStorage()) {
        return;
    }
    if (IsBusinessPlatform(platform)) {
        DeleteAllPlatformCerts(0u);
        // Without this the map would stay bound to the old folder and CheckImportDir would refuse
        // CAs from a new one.
        SetImportDir(0u, "");
    }
    if (IsManagerPlatform(platform)) {
        DeleteAllPlatformCerts(1u);
        SetImportDir(1u, "");
    }
}

// For platform 0 it is enough that one of the maps held the CA: if only the manager map has it, b
// is kCertErrNoCert, c is 0 and the result is 0. For a single platform the error of its map is
// returned as it is.
uint32_t CertManagerCa::DeleteCert(const CertKindPair &pair, const CertId &id)
{
    const uint32_t b = IsBusinessPlatform(pair.platform) ? DeletePlatformCert(0u, id, true) : 0u;
    const uint32_t c = IsManagerPlatform(pair.platform) ? DeletePlatformCert(1u, id, true) : 0u;
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        // An emptied map forgets its folder, so the next import may come from anywhere. Both maps
        // are looked at, whichever one was addressed.
        if (GetCertNumOfPlatform(map) == 0u) {
            SetImportDir(map, "");
        }
    }
    if (pair.platform == 0u) {
        return (b != 0u && c != 0u) ? (b | c) : 0u;
    }
    return b | c;
}

// The index entry and the map record go together under the lock, the files after it is released,
// so slow file work does not block other users of the maps.
uint32_t CertManagerCa::DeletePlatformCert(uint32_t map, const CertId &id, bool notify)
{
    std::string key;
    const std::string issuer(id.issuer, strnlen(id.issuer, sizeof(id.issuer)));
    const std::string serial(id.sn, strnlen(id.sn, sizeof(id.sn)));
    std::unique_ptr<CertificateInfo> record;
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        // An id from which no key can be made is treated like an unknown certificate.
        auto it = MakeKeyFromCertId(id, &key) == 0u ? Map(map).find(key) : Map(map).end();
        if (it == Map(map).end()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "delete platform %u ca cert fail:cert %s %s not exist", map, issuer.c_str(),
                         serial.c_str());
            return kCertErrNoCert;
        }
        (void)CertXml::Instance().DeleteCertNode(kCertKindCa, key, map);
        // Moved out because erasing the map entry would destroy the record, and its file names are
        // still needed below. An entry without a record is erased too, but has no files to delete.
        record = std::move(it->second);
        Map(map).erase(it);
    }
    if (record != nullptr) {
        CertFileOperator op(kCertKindCaFile, map);
        (void)op.DeleteCertFiles(*record);
    }
    if (notify) {
        CERT_SRV_LOG(CERT_SRV_INFO, "broadcast ca cert change");
        const uint32_t selector = GetPlatformSelector(map);
        (void)BroadcastEvent(CERT_EVENT_CA_CHANGED, &selector, sizeof(selector));
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "delete platform %u ca cert successful:%s", map, issuer.c_str());
    return 0u;
}

// The ids are collected first because DeletePlatformCert erases from the same map, which would
// invalidate the iterator of a loop running over it.
void CertManagerCa::DeleteAllPlatformCerts(uint32_t map)
{
    std::vector<std::pair<std::string, std::string>> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        for (const auto &item : Map(map)) {
            if (item.second != nullptr && ids.size() < kCaCertMax) {
                ids.emplace_back(item.second->issuer, item.second->serial);
            }
        }
    }
    for (const auto &p : ids) {
        CertId id{};
        // An issuer or serial longer than the id can take is logged and skipped, so that CA stays
        // in the store while the others are deleted.
        if (p.first.size() > CERT_ID_TEXT_MAX || p.second.size() > CERT_ID_TEXT_MAX) {
            CERT_SRV_LOG(CERT_SRV_ERR, "strcpy failed");
            continue;
        }
        std::memcpy(id.issuer, p.first.data(), p.first.size());
        id.issuerLen = static_cast<uint32_t>(p.first.size());
        std::memcpy(id.sn, p.second.data(), p.second.size());
        id.snLen = static_cast<uint32_t>(p.second.size());
        (void)DeletePlatformCert(map, id, false);
    }
}

// readFailed tells a file that could not be read, or is empty, from one whose certificate was
// refused: a folder import skips the first kind and stops at the second. With notify set, each
// changed map sends its own event; without it, the caller sends one.
uint32_t CertManagerCa::ImportFileText(uint32_t platform, const std::string &path, bool notify, bool *readFailed)
{
    std::string text;
    *readFailed = false;
    if (CertReadFileQuiet(path, &text) != 0u || text.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file err %s", BaseName(path).c_str());
        *readFailed = true;
        return kCertErrParse;
    }
    CertSrvImportInfo info;
    // The structure only points into path and text, so it must not be used after this call ends.
    info.srcPath = path.c_str();
    info.srcPathLen = static_cast<uint32_t>(path.size());
    info.certData = text.data();
    info.certLen = static_cast<uint32_t>(text.size());
    if (notify) {
        return ImportCert(CertKindPair{kCertKindCaFile, platform}, info);
    }
    uint32_t r = 0;
    if (IsBusinessPlatform(platform)) {
        r = ImportPlatformCert(kCertKindCaFile, info, 0u, false);
    }
    if (IsManagerPlatform(platform)) {
        (void)ImportPlatformCert(kCertKindCaFile, info, 1u, false);
    }
    return r;
}

// A folder is handed to ImportDirCaCert, which may replace the stored CAs, while a single file is
// added to them and must end in .pem, in upper or lower case. Links are refused before the path is
// looked at any further.
uint32_t CertManagerCa::ImportCertByPath(uint32_t platform, const std::string &path)
{
    if (CertIsLink(path, "import ca fail")) {
        return kCertErrInput;
    }
    bool isDir = false;
    if (CertIsDirectory(path, &isDir) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CheckPathIsDirOrFile failed");
        return kCertErrNoCert;
    }
    if (isDir) {
        const uint32_t r = ImportDirCaCert(path, platform);
        if (r != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "ImportDirCaCert failed");
        }
        return r;
    }
    if (!CertEndsWithIgnoreCase(path, ".pem")) {
        CERT_SRV_LOG(CERT_SRV_ERR, "fileName is not end with .pem");
        return kCertErrInput;
    }
    bool readFailed = false;
    const uint32_t r = ImportFileText(platform, path, true, &readFailed);
    // ImportFileText has already logged a read failure, so only a real import result is logged
    // here.
    if (!readFailed) {
        CERT_SRV_LOG(CERT_SRV_INFO, "import ca file %s ret %d", BaseName(path).c_str(), static_cast<int>(r));
    }
    return r;
}

// Works in two passes over the sorted files: the first only checks them, the second imports them
// after the old CAs have been cleared. Unreadable and empty files are skipped in both.
uint32_t CertManagerCa::ImportDirCaCert(const std::string &dir, uint32_t platform)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "start import initial ca cert, platform:%d", static_cast<int>(platform));
    std::vector<std::string> files;
    if (CertListFilesByExt(dir, ".pem", &files) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ca cert from path error");
        return kCertErrInput;
    }
    if (files.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ca cert from path empty");
        return kCertErrNoCert;
    }
    // Folder order is whatever the file system gives; name order makes a walk repeatable.
    std::sort(files.begin(), files.end());
    // The folder is checked whole before the stored CAs make way for it: a link, a certificate the
    // store would refuse or more CAs than it holds fail the import with nothing changed.
    size_t usable = 0;
    for (const auto &file : files) {
        if (CertIsLink(file, "import ca fail")) {
            return kCertErrInput;
        }
        std::string text;
        if (CertReadFileQuiet(file, &text) != 0u || text.empty()) {
            continue;  // skipped as the import skips it
        }
        CertSrvImportInfo info;
        info.certData = text.data();
        info.certLen = static_cast<uint32_t>(text.size());
        CertificateInfo record;
        const uint32_t r = CheckCaImport(info, &record);
        if (r != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "import ca folder refused at %s, ret %u", BaseName(file).c_str(), r);
            return r;
        }
        ++usable;
    }
    // Counts files, so two copies of one CA count twice. CAs that stay in the store are not
    // included; ImportPlatformCert still tests the actual count of the map for each file.
    if (usable > kCaCertMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import ca folder refused: %u files out of max %d", static_cast<unsigned>(usable),
                     static_cast<int>(kCaCertMax));
        return kCertErrCountMax;
    }
    // Also clears the recorded folder, which would otherwise make CheckImportDir refuse each file
    // of a different one.
    ClearPlatforms(platform);
    // The files go in without events, and a single one follows the loop. It carries the platform
    // number as the caller gave it, so 0 announces both platforms at once.
    uint32_t ret = 0u;
    for (const auto &file : files) {
        bool readFailed = false;
        const uint32_t r = ImportFileText(platform, file, false, &readFailed);
        if (readFailed) {
            continue;
        }
        if (r != 0u) {
            // What changed so far (the old CAs gone, some new ones in) is told all the same.
            CERT_SRV_LOG(CERT_SRV_ERR, "import ca folder stopped at %s, ret %u", BaseName(file).c_str(), r);
            ret = r;
            break;
        }
    }
    (void)BroadcastEvent(CERT_EVENT_CA_CHANGED, &platform, sizeof(platform));
    return ret;
}

// Despite the parameter's name, the set receives the map keys, which are built from issuer and
// serial. Whatever it already holds is kept, so the keys of several maps can be gathered in one
// set.
void CertManagerCa::CollectCertKeys(uint32_t map, std::set<std::string> *issuers)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (const auto &item : Map(map)) {
        if (item.second != nullptr) {
            issuers->insert(item.first);
        }
    }
}

// Finds a stored business CA that issued one of the certificates in the text and returns the
// content of its file. Entry i of the issuer list is paired with entry i of the chain. The result
// is 0 with the text in out, or non-zero when no issuer is stored or the file cannot be read.
uint32_t CertManagerCa::GetCaCertBySrvCert(const std::string &text, std::string *out)
{
    std::vector<std::string> issuers;
    if (GetCertListIssuer(text, &issuers) != 0u || issuers.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get issuer from cert file fail");
        return 1u;
    }
    const std::vector<X509Owned> chain = ChainOf(text);
    uint32_t r = 1u;
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        // Walks the chain from its first entry until an issuer is found in the store. For a text
        // with a server certificate and its intermediate, where only the root is stored, entry 0
        // finds nothing and entry 1 matches the root.
        for (size_t i = 0; i < issuers.size() && r != 0u; ++i) {
            // A re-keyed or cross-signed CA shares its name with another: among the CAs of that
            // name the one that really issued the entry is preferred, the first by name else.
            const CertificateInfo *first = nullptr;
            const CertificateInfo *issuing = nullptr;
            for (const auto &item : Map(0u)) {
                const CertificateInfo *rec = item.second.get();
                if (rec == nullptr || rec->issuer != issuers[i]) {
                    continue;
                }
                if (first == nullptr) {
                    first = rec;
                }
                // If fewer certificates than issuer names were read, the signature cannot be
                // tested and the name alone decides.
                if (i < chain.size()) {
                    std::string caText;
                    // A CA whose file cannot be read or parsed loses only the preference; it may
                    // still be chosen as the first one of that name.
                    if (CertReadFileQuiet(rec->certFileName, &caText) == 0u) {
                        X509Owned ca = FirstCert(caText);
                        // Names and key identifiers, then the signature itself: twins may carry
                        // neither key identifier.
                        if (ca != nullptr && X509_check_issued(ca.get(), chain[i].get()) == X509_V_OK &&
                            X509_verify(chain[i].get(), X509_get0_pubkey(ca.get())) == 1) {
                            issuing = rec;
                            break;
                        }
                    }
                }
            }
            const CertificateInfo *match = issuing != nullptr ? issuing : first;
            if (match == nullptr) {
                continue;
            }
            // The first entry with a matching CA settles the search: if its file cannot be read
            // now, that error is returned and later entries are not tried.
            r = CertReadFile(match->certFileName, out);
            CERT_SRV_LOG(CERT_SRV_INFO, "get ca cert by srv cert matched: cert%zu %s ret %u", i, issuers[i].c_str(), r);
            break;
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "GetCaCertBySrvCert ret:%u", r);
    return r;
}

// Does the full lookup and reads the file just to measure it, and a later fetch reads it anew. The
// size counts no terminating NUL, and 0 means that no CA was found.
uint32_t CertManagerCa::GetCaCertSizeBySrvCert(const std::string &text)
{
    std::string out;
    return GetCaCertBySrvCert(text, &out) == 0u ? static_cast<uint32_t>(out.size()) : 0u;
}

// Hands out a copy made under the lock, so the caller can go on using it after the stored record
// has changed or gone.
uint32_t CertManagerCa::GetCaCertInfo(const std::string &key, uint32_t map, CertificateInfo *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto it = Map(map).find(key);
    if (it == Map(map).end()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert %s not exist in platform %d", LogKey(key).c_str(), static_cast<int>(map));
        return 1u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert info null");
        return 1u;
    }
    return CopyCertInfo(out, *it->second);
}

// With storage enabled the answer is the store's own directory; otherwise it is the folder
// recorded at import, and kCertErrNoCert until there is one. Platform 2 means business, anything
// else manager.
uint32_t CertManagerCa::GetCaCertPath(uint32_t platform, CertFilePathInfo *out)
{
    std::string dir;
    if (CertXml::Instance().EnableStorage()) {
        dir = platform == 2u ? GetCaCertDir() : GetManagerCaCertDir();
    } else {
        dir = GetImportDir(platform);
        if (dir.empty()) {
            return kCertErrNoCert;
        }
    }
    // A text of exactly the field's size is refused too, because one byte must remain for the NUL
    // that the memset provides.
    if (dir.size() >= sizeof(out->certFileName)) {
        return kCertErrNoCert;
    }
    std::memset(out->certFileName, 0, sizeof(out->certFileName));
    std::memcpy(out->certFileName, dir.data(), dir.size());
    return 0u;
}

// The selector numbers differ from the platform numbers: 0 is the business map, 1 the manager map
// and 2 both. The result is 0 when at least one map held the key and was updated. A failed index
// write returns at once, and a map updated before it keeps its new flag.
uint32_t CertManagerCa::SetAlarmFlag(uint32_t selector, const std::string &key, bool alarm)
{
    uint32_t result = 1u;
    // Row m lists the selectors that include map m, so selector 2 stands in both rows.
    const uint32_t maps[2][2] = {{0u, 2u}, {1u, 2u}};
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        if (selector != maps[map][0] && selector != maps[map][1]) {
            continue;
        }
        CertificateInfo copy;
        if (GetCaCertInfo(key, map, &copy) != 0u) {
            continue;
        }
        copy.alarm = alarm;
        // The index first: a failed write leaves memory as the file says.
        const uint32_t ret = CertXml::Instance().InsertCaNode(key, copy, map);
        if (ret != 0u) {
            return ret;
        }
        std::lock_guard<std::recursive_mutex> lock(mu_);
        // Looked up again because the lock was not held during the index write and the record may
        // have been deleted meanwhile.
        auto it = Map(map).find(key);
        if (it != Map(map).end() && it->second != nullptr) {
            it->second->alarm = alarm;
        }
        result = 0u;
    }
    return result;
}

uint32_t CertManagerCa::FindCaOfCrl(const std::string &issuer, uint32_t map, bool sameLevel,
                                    std::vector<std::string> *files)
{
    // The list is replaced, not extended, so files from an earlier call do not mix in.
    files->clear();
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const CertificateInfo *last = nullptr;
    for (const auto &item : Map(map)) {
        if (item.second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "platform %u ca cert info null,please check", map);
            continue;
        }
        files->push_back(item.second->certFileName);
        last = item.second.get();
    }
    if (last == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "not find platform %u ca of crl %s", map, issuer.c_str());
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "find crl of ca successful %s", issuer.c_str());
    if (!sameLevel) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no need find same level ca %s", issuer.c_str());
        return 0u;
    }
    // A CA that names itself as issuer is the top of its chain, so there is no shared parent
    // through which to look for others.
    if (last->issuer == last->subject) {
        CERT_SRV_LOG(CERT_SRV_INFO, "ca is level 1 %s", last->subject.c_str());
        return 0u;
    }
    for (const auto &item : Map(map)) {
        const CertificateInfo *rec = item.second.get();
        if (rec != nullptr && rec->issuer == last->issuer && rec->subject != last->subject) {
            CERT_SRV_LOG(CERT_SRV_INFO, "find same level ca [%s->%s] of cur ca [%s->%s]", rec->issuer.c_str(),
                         rec->subject.c_str(), last->issuer.c_str(), last->subject.c_str());
            files->push_back(rec->certFileName);
        }
    }
    return 0u;
}

// Examines a file on its own, without touching the store. On a read, parse or chain length error
// the result is left unwritten; for a certificate that is overdue or not yet valid it is filled
// completely before the error is returned, so the caller can still show the details.
uint32_t CheckCaCertFile(const std::string &path, CertVerifyResult *result)
{
    std::string text;
    if (CertReadFileQuiet(path, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file err");
        return kCertErrNoCert;
    }
    CertFile file;
    uint32_t count = 0;
    if (file.Parse(text, &count) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert file init fail");
        return kCertErrParse;
    }
    // Seven certificates still pass, eight are refused.
    if (file.GetCertCount() >= kCertChainRefused) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert chain depth out of range");
        return kCertErrChainDepth;
    }
    std::string issuer;
    uint32_t bits = 0;
    struct tm notAfter {};
    struct tm notBefore {};
    if (file.GetIssuerName(&issuer) != 0u || file.GetPubKeyBits(&bits) != 0u || file.GetNotAfter(&notAfter) != 0u ||
        file.GetNotBefore(&notBefore) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert info err");
        return kCertErrParse;
    }
    const bool gm = file.IsGmKey();
    result->isGmCert = gm ? 1u : 0u;
    // Validity times are UTC fields; the expiry goes out as seconds since 1970 whatever the
    // process's time zone.
    struct tm t = notAfter;
    // timegm may normalise the fields it is given, so it works on a copy. An expiry before 1970
    // comes out negative and is reported as 0 instead of wrapping to a huge unsigned number.
    const time_t expire = timegm(&t);
    result->expire = expire < 0 ? 0u : static_cast<uint64_t>(expire);
    result->isPubKeyLenValid = file.IsPubKeyLengthValid(bits, gm) ? 1u : 0u;
    result->isSignAlgValid = file.IsWeakSignAlg() ? 0u : 1u;
    std::memset(result->issuerName, 0, sizeof(result->issuerName));
    // A longer name is cut to leave the last byte as the NUL set by the memset.
    std::memcpy(result->issuerName, issuer.data(), std::min(issuer.size(), sizeof(result->issuerName) - 1u));
    result->isRootCert = file.IsCaCert() ? 1u : 0u;
    if (!file.IsCertInUse(notBefore)) {
        return kCertErrNotYetValid;
    }
    // Only kOverdue is an error here; any other answer of GetOverdueType lets the certificate
    // pass.
    if (file.GetOverdueType(0u) == kOverdue) {
        return kCertErrOverdue;
    }
    return 0u;
}

// Resets only what is in memory: records, highest numbers and folders. Index and files stay as
// they are. The two locks are taken one after the other, never nested.
void CertManagerCa::ClearForTest()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        for (auto &m : certMap_) {
            m.clear();
        }
        certIdMax_[0] = 0u;
        certIdMax_[1] = 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(dirMu_);
    businessImportDir_.clear();
    managerImportDir_.clear();
}

}  // namespace cert
