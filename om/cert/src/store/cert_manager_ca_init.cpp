/*
 * The start-up of the CA store and its one-time factory imports: the preset CA zip the CA
 * support library exports, the CA files shipped in the package folder and the keystore CA file;
 * the deletion of the factory-initial CAs the configuration names.
 */
#include <unistd.h>
#include <unzip.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_paths.h"
#include "cert_tee.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {
namespace {

/* Through the secure-element library (-1 until it is bound). */
uint32_t ExportFromTee(uint32_t kind, const char *path)
{
    // A result of -1 becomes 0xffffffff here, which InitInitialCaCert treats like any other
    // nonzero value: the export failed.
    return static_cast<uint32_t>(tee::ExportDataToFile(kind, path));
}

// Atomic, so that the export function can be replaced while another thread loads it.
std::atomic<CertExportDataFunc> g_exportData{ExportFromTee};

constexpr uint32_t kPresetCaDataKind = 5u;
constexpr size_t kZipPathField = 64u;
constexpr size_t kZipNameField = 512u;
constexpr int kZipReadPiece = 256;
constexpr mode_t kCaDirMode = 0755;

// Closes the archive on every return path of ImportZipCaCerts. A unique_ptr does not call its
// deleter for null, so a failed open closes nothing.
struct UnzClose {
    void operator()(void *zip) const { (void)unzClose(zip); }
};

}  // namespace

void CertSetExportDataForTest(CertExportDataFunc func)
{
    g_exportData.store(func != nullptr ? func : ExportFromTee);
}

// The order matters: the folders come first, then the lists, then the work on the loaded records,
// and last the factory imports, which add to those lists. Everything after the folders is best
// effort: a failure is logged and start-up goes on.
uint32_t CertManagerCa::Init()
{
    CertXml &xml = CertXml::Instance();
    if (xml.EnableStorage()) {
        if (MakeDirIfMissing(GetCaCertDir(), kCaDirMode) != 0 || MakeDirIfMissing(GetManagerCaCertDir(), kCaDirMode) != 0) {
            CERT_SRV_LOG(CERT_SRV_ERR, "MkDir error");
            return 1u;
        }
    }
    const char *names[2] = {"CERT_PLATFORM_BUSSINESS", "CERT_PLATFORM_MANAGER"};
    const char *fails[2] = {"init bussiness ca cert fail, but continue", "init manager ca cert fail, but continue"};
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        uint32_t ret;
        {
            // Held only while the list is loaded into the map and released before the result is
            // handled.
            std::lock_guard<std::recursive_mutex> lock(mu_);
            ret = xml.LoadCertList(kCertKindCa, Map(map), map);
        }
        // A map whose list failed to load skips InitCertIdMax, and the loop goes on with the other
        // map.
        if (ret != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "%s", fails[map]);
            continue;
        }
        InitCertIdMax(map);
        CERT_SRV_LOG(CERT_SRV_INFO, "init CA %s seccuess ver1", names[map]);
        CERT_SRV_LOG(CERT_SRV_INFO, "CA INIT SUCCESS");
    }
    (void)TrimSerialHead();
    (void)StartBackup();
    if (InitCertInfo(0u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init bussiness ca cert info fail, but continue");
    }
    if (InitCertInfo(1u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init manager ca cert info fail, but continue");
    }
    // Set before the factory imports, so Ready() already returns true while they are still
    // running.
    ready_ = true;
    if (InitInitialCaCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init initial ca cert fail, but continue");
    }
    if (InitPackageCaCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init ca cert in package fail, but continue");
    }
    if (ImportZkCaCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init zks ca cert fail, but continue");
    }
    return 0u;
}

uint32_t CertManagerCa::InitInitialCaCert()
{
    CertXml &xml = CertXml::Instance();
    if (!xml.EnableTEE() || !xml.EnableStorage()) {
        return 0u;
    }
    // The step is marked only after export and import both succeeded, so a failed attempt is
    // repeated at the next Init.
    if (xml.IsDefaultInitStepDone(kInitStepPresetCaZip)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited initial ca cert");
        return 0u;
    }
    // The library takes a path of at most 63 characters, which a store below a user's home
    // folder easily passes: the archive lands in a short private folder of its own instead.
    char dir[] = "/tmp/certca_XXXXXX";
    // mkdtemp replaces the six X in place, which is why dir is a writable array and not a pointer
    // to a literal. The length does not change, so the compile-time check below also holds for the
    // real path: 35 characters and the terminator, 36 of 64 bytes.
    if (mkdtemp(dir) == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy initial ca export file failed");
        return 1u;
    }
    const std::string path = std::string(dir) + "/presetCaCert.zip";
    static_assert(sizeof("/tmp/certca_XXXXXX/presetCaCert.zip") <= kZipPathField, "zip path field");
    const uint32_t r = g_exportData.load()(kPresetCaDataKind, path.c_str());
    // The import runs only after a successful export. Both results are judged after the file and
    // then its folder are removed, so failures leave nothing behind either; rmdir needs the folder
    // to be empty, hence that order.
    const uint32_t ret = r == 0u ? ImportZipCaCerts(path) : 1u;
    (void)std::remove(path.c_str());
    (void)rmdir(dir);
    if (r != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ca cert file from cert_ca fail:0x%x", r);
        return 1u;
    }
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init initial ca cert failed");
        return 1u;
    }
    (void)xml.SetDefaultInitStep(kInitStepPresetCaZip, 1u);
    CERT_SRV_LOG(CERT_SRV_INFO, "init initial ca cert successful");
    return 0u;
}

// Imports the entries one after another as business CAs. A rejected certificate is logged and the
// next entry follows, whereas an entry that cannot be described, opened or reached, or is too
// large, ends the loop.
uint32_t CertManagerCa::ImportZipCaCerts(const std::string &path)
{
    std::unique_ptr<void, UnzClose> zip(unzOpen64(path.c_str()));
    if (zip == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Unzip fd failed!");
        return 1u;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Get global info failed!!");
        return 1u;
    }
    if (global.number_entry == 0u || unzGoToFirstFile(zip.get()) != UNZ_OK) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Locate the first fd failed!");
        return 1u;
    }
    // One buffer of the largest permitted size serves all entries. It is not cleared between them,
    // so only the first got bytes belong to the current entry.
    std::vector<char> buf(kCaFileMax);
    // Starts as a failure, so an archive whose first entry cannot be read returns 1. Afterwards it
    // holds the result of the latest ImportCert call.
    uint32_t r = 1u;
    // An archive of 5000 entries has its first 4096 read; the excess is logged after the loop and
    // does not change the result.
    const uint64_t entries = global.number_entry < kCaZipEntryMax ? global.number_entry : kCaZipEntryMax;
    for (uint64_t i = 0; i < entries; ++i) {
        char name[kZipNameField] = {0};
        unz_file_info64 info{};
        // The size passed is one byte short of the zeroed field, because the library does not
        // terminate a name that fills the buffer; the last byte thus remains the terminator.
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof(name) - 1u, nullptr, 0u, nullptr, 0u) != UNZ_OK) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Get current fd info failed!");
            break;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "start import initial ca cert %s len:%lu external_fa:0x%lx", name,
                     static_cast<unsigned long>(info.uncompressed_size), static_cast<unsigned long>(info.external_fa));
        // Must come before the read loop, which relies on the entry fitting the buffer: 1048576
        // bytes still pass, 1048577 do not.
        if (info.uncompressed_size > static_cast<uint64_t>(kCaFileMax)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "curfile out max len %u", kCaFileMax);
            break;
        }
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Open zip fd failed %s", name);
            break;
        }
        size_t got = 0;
        while (got < info.uncompressed_size) {
            // Reads at most 256 bytes and never beyond the stated size, so the write position
            // stays inside the buffer. An entry of 600 bytes is read as 256, 256 and 88.
            const size_t want = info.uncompressed_size - got < static_cast<size_t>(kZipReadPiece)
                                    ? info.uncompressed_size - got
                                    : static_cast<size_t>(kZipReadPiece);
            const int n = unzReadCurrentFile(zip.get(), buf.data() + got, static_cast<unsigned>(want));
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        (void)unzCloseCurrentFile(zip.get());
        CertSrvImportInfo import;
        import.certData = buf.data();
        import.certLen = static_cast<uint32_t>(got);
        r = ImportCert(CertKindPair{kCertKindCaFile, 0u}, import);
        if (r != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "import failed %s", name);
        }
        // No step is made after the last entry to be read, since there the library would report
        // the end of the list as an error.
        if (i + 1u < entries && unzGoToNextFile(zip.get()) != UNZ_OK) {
            break;
        }
    }
    if (global.number_entry > kCaZipEntryMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "zip entries %llu out of max %u", static_cast<unsigned long long>(global.number_entry),
                     kCaZipEntryMax);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import initial ca cert ret %u", r);
    return r;
}

uint32_t CertManagerCa::InitPackageCaCert()
{
    CertXml &xml = CertXml::Instance();
    // A disabled feature counts as success and leaves the step unmarked, so the import still takes
    // place at a later Init once both switches are on.
    if (!xml.EnableStorage() || !xml.EnablePackageCa()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no need init package ca cert");
        return 0u;
    }
    if (xml.IsDefaultInitStepDone(kInitStepPackageCa)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited package ca cert");
        return 0u;
    }
    // Any nonzero result leaves the step unmarked, and the whole directory is imported again at
    // the next Init.
    const uint32_t r = ImportDirCaCert(GetPresetCertDir(), 0u);
    if (r != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init package ca cert failed %u", r);
        return 1u;
    }
    (void)xml.SetDefaultInitStep(kInitStepPackageCa, 1u);
    CERT_SRV_LOG(CERT_SRV_INFO, "init package ca cert successful");
    return 0u;
}

// Needs no init step of its own: the file is removed after the attempt, whatever its result, and a
// missing file means there is nothing to do.
uint32_t CertManagerCa::ImportZkCaCert()
{
    if (!CertXml::Instance().EnableStorage()) {
        return 0u;
    }
    const std::string path = GetZksCaPath();
    if (path.empty() || !CertFileExists(path)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "zks ca not exist, no need import");
        return 0u;
    }
    const uint32_t r = ImportZkCaFile(path);
    (void)std::remove(path.c_str());
    return r;
}

uint32_t CertManagerCa::ImportZkCaFile(const std::string &path)
{
    std::string text;
    if (CertReadFileQuiet(path, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read zks ca failed");
        return 1u;
    }
    if (text.size() > kCaFileMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "zks ca size %u out of %d", static_cast<uint32_t>(text.size()),
                     static_cast<int>(kCaFileMax));
        return 1u;
    }
    // The import structure points into text without owning it, so text must stay unchanged until
    // ImportCert returns. The size check above also ensures that the length fits 32 bits.
    CertSrvImportInfo import;
    import.certData = text.data();
    import.certLen = static_cast<uint32_t>(text.size());
    if (ImportCert(CertKindPair{kCertKindCaFile, 0u}, import) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import zks ca cert failed");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import zks ca cert successful");
    return 0u;
}

// Works in two passes: the issuer and serial of the matching CAs are copied under the lock, then
// the CAs are deleted one by one. Deleting during the first pass would change the map being
// iterated.
uint32_t CertManagerCa::DeleteInitialCaCerts()
{
    std::vector<std::pair<std::string, std::string>> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        for (uint32_t map = 0; map < kCertMapNum; ++map) {
            for (const auto &item : Map(map)) {
                if (item.second != nullptr && CertXml::Instance().IsCertToBeDeleted(item.first)) {
                    ids.emplace_back(item.second->issuer, item.second->serial);
                }
            }
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Get serialNums:%u.", static_cast<uint32_t>(ids.size()));
    for (const auto &p : ids) {
        CertId id{};
        // Guards the two copies into the fixed fields of CertId. A text that is too long ends the
        // call with 1; CAs deleted in earlier rounds stay deleted.
        if (p.first.size() > CERT_ID_TEXT_MAX || p.second.size() > CERT_ID_TEXT_MAX) {
            CERT_SRV_LOG(CERT_SRV_ERR, "secure sprintf_s failed, err = %d!", -1);
            return 1u;
        }
        std::memcpy(id.issuer, p.first.data(), p.first.size());
        id.issuerLen = static_cast<uint32_t>(p.first.size());
        std::memcpy(id.sn, p.second.data(), p.second.size());
        id.snLen = static_cast<uint32_t>(p.second.size());
        // The result is only logged: one failed deletion neither stops the remaining ones nor
        // changes the returned 0.
        const uint32_t r = DeleteCert(CertKindPair{kCertKindCaFile, 0u}, id);
        CERT_SRV_LOG(CERT_SRV_INFO, "Delete Ca Cert ret:%d, issuer:%s.", static_cast<int>(r), p.first.c_str());
    }
    return 0u;
}

}  // namespace cert
