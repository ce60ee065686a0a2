/*
 * The CA certificate manager: the CA certificates the device trusts, in two independent stores
 * (map 0 business, map 1 manager platform), each holding at most 30. Imports come from requests,
 * single files, whole directories and zip archives; with file storage disabled the files stay
 * where they were imported from, and a platform then accepts further files only from the one
 * directory its first import came from. One instance per process, never destroyed.
 *
 * Locks: the base's map lock guards both maps; the import-directory mutex guards the two
 * recorded directories and is never held while the map lock is taken.
 */
#ifndef CERT_MANAGER_CA_H
#define CERT_MANAGER_CA_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cert_manager.h"
#include "cert_manager_srv.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace cert {

constexpr uint32_t kCaCertMax = 30u;
/* The largest CA text of a zip entry or of the keystore CA file. */
constexpr uint32_t kCaFileMax = 1048576u;
/* Zip entries read at most from one archive: a crafted archive cannot keep the service busy. */
constexpr uint32_t kCaZipEntryMax = 4096u;
constexpr uint32_t kCaCompatibilityStep = 2u;
/* Compatibility step: the CA files' one-time backup. */
constexpr uint32_t kCompatCaBackup = 17u;
/* Default-init steps: the preset CA zip and the package CA files were imported. */
constexpr uint32_t kInitStepPresetCaZip = 8u;
constexpr uint32_t kInitStepPackageCa = 9u;
/* Result of a certificate not yet valid. */
constexpr uint32_t kCertErrNotYetValid = 19u;

/* The selector the events carry for a map: map 0 → 2, map 1 → 1, 2 → 0, else 3. */
uint32_t GetPlatformSelector(uint32_t map);

class CertManagerCa : public CertManager {
public:
    static CertManagerCa *GetInstance();

    uint32_t AddCertToIndex(const std::string &key, const CertificateInfo &record, uint32_t map) override;
    uint32_t GetCompatibilityStep() override { return kCaCompatibilityStep; }
    bool NeedOverdueCheck(uint32_t map, const CertificateInfo &record) override;
    /* Once: every stored CA file backed up with its digest; afterwards each start checks the
     * files against their backups and repairs the damaged side. */
    uint32_t StartBackup();
    uint32_t BackupFiles();

    /* Import: kind and platform of the request; the request's name and certificate text. */
    uint32_t ImportCert(const CertKindPair &pair, const CertSrvImportInfo &import);
    uint32_t ImportPlatformCert(uint32_t kind, const CertSrvImportInfo &import, uint32_t map, bool notify);
    uint32_t DeleteCert(const CertKindPair &pair, const CertId &id);
    uint32_t DeletePlatformCert(uint32_t map, const CertId &id, bool notify);
    void DeleteAllPlatformCerts(uint32_t map);
    /* A ".pem" file or a directory of them. */
    uint32_t ImportCertByPath(uint32_t platform, const std::string &path);
    uint32_t ImportDirCaCert(const std::string &dir, uint32_t platform);
    uint32_t ImportZipCaCerts(const std::string &path);

    /* Start-up on "task_main"; 0 always, 1 only when the folders cannot be made. */
    uint32_t Init();
    uint32_t InitInitialCaCert();
    uint32_t InitPackageCaCert();
    uint32_t ImportZkCaCert();
    uint32_t ImportZkCaFile(const std::string &path);
    uint32_t DeleteInitialCaCerts();
    /* The ZUL root CA's alarm and those of the configured GlobalSign CAs switched off; 0 or 1. */
    uint32_t TurnOffOssaRootAlarm();
    uint32_t TurnOffGlobalSignAlarms();
    /* Copies of the stored CAs (map 0 then map 1, each key once) whose keys the set names. */
    uint32_t CollectPresetCaCerts(const std::set<std::string> &keys, std::vector<CertificateInfo> *out);

    void CollectCertKeys(uint32_t map, std::set<std::string> *issuers);
    /* The stored business CA that issued the first entry of the chain it can find one for. */
    uint32_t GetCaCertBySrvCert(const std::string &text, std::string *out);
    uint32_t GetCaCertSizeBySrvCert(const std::string &text);
    uint32_t GetCaCertInfo(const std::string &key, uint32_t map, CertificateInfo *out);
    /* The folder of a platform's CA files into the first field; 0 or 9. */
    uint32_t GetCaCertPath(uint32_t platform, CertFilePathInfo *out);
    /* 0 changed, 1 the key is in no map the selector names (0 business, 1 manager, 2 both). */
    uint32_t SetAlarmFlag(uint32_t selector, const std::string &key, bool alarm);
    /* The CA files of a map, in key order, that may have signed a CRL of the issuer. */
    uint32_t FindCaOfCrl(const std::string &issuer, uint32_t map, bool sameLevel, std::vector<std::string> *files);

    bool CheckImportDir(uint32_t map, const std::string &fileName);
    void SetImportDir(uint32_t map, const std::string &fileName);
    std::string GetImportDir(uint32_t platform);
    void ClearPlatforms(uint32_t platform);

    /* Its folders made and its lists loaded by Init: imports may come. */
    bool Ready() const { return ready_.load(); }

    /* Forgets every record and both folders (tests that restart the store). */
    void ClearForTest();

protected:
    CertManagerCa();

private:
    uint32_t ImportFileText(uint32_t platform, const std::string &path, bool notify, bool *readFailed);
    /* The checks of a CA before it is stored: the certificate parses and passes the store's rules,
     * and it is a CA (a certificate whose basic constraints say CA:FALSE is a leaf). */
    uint32_t CheckCaImport(const CertSrvImportInfo &import, CertificateInfo *record);

    std::atomic<bool> ready_{false};
    std::recursive_mutex dirMu_;
    std::string businessImportDir_;
    std::string managerImportDir_;
};

/* The checks of a certificate file for a verification: issuer, expiry (UTC seconds), key length,
 * signature, CA and GM flags into the record. 9 unreadable, 5 unparsable, 17 a chain of 8 or
 * more, 19 not yet valid, 4 expired, else 0. */
uint32_t CheckCaCertFile(const std::string &path, CertVerifyResult *result);

/* Whether a stored CA expires within the business threshold plus 90 days (or has expired). */
bool IsCaCertNearOverdue(const CertificateInfo &record);

/* The keys ("SN" texts below the root's first element) of the model's preset CA list. */
uint32_t ReadPresetSnList(const tinyxml2::XMLDocument &doc, std::set<std::string> *keys);
/* The stored CAs the model's preset list "om/certinfolist.xml" names; 0 or 1. */
uint32_t GetPresetCaCerts(std::vector<CertificateInfo> *out);

/* The directory part of the absolute form of a path (up to its last separator); false when it
 * cannot be resolved. */
bool CertResolveDir(const std::string &path, std::string *dir);

/* The CA support library's export of the preset CA zip (data kind 5); it has no counterpart on
 * this platform. Tests put their own in place; null restores the default, which fails. */
using CertExportDataFunc = uint32_t (*)(uint32_t kind, const char *path);
void CertSetExportDataForTest(CertExportDataFunc func);

}  // namespace cert

#endif
