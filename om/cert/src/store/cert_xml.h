/*
 * The certificate index store: one object per process. It owns the index "certinfolist.xml"
 * (loaded at start, written whole after every change, then copied to its backup) and carries
 * the capability flags and the lists of the three configuration files, read once at start.
 * Operations answer 0 or 1; those marked (S) answer 0 at once when storage is disabled.
 */
#ifndef CERT_XML_H
#define CERT_XML_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cert_index.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace cert {

/* Service-type names of the configuration files and their numbers. */
struct CertSrvTypeName {
    const char *name;
    uint32_t number;
};
extern const CertSrvTypeName kCertSrvTypeNames[11];

/* The configuration files below the configuration root. */
#define CERT_CAPABILITY_FILE "om/cert_capability.xml"
#define CERT_CONFIG_FILE "om/cert_config.xml"
#define CERT_AUTO_SWITCH_FILE "om/cert_auto_switch.xml"

class CertXml {
public:
    static CertXml &Instance();
    static CertXml *GetInstance() { return &Instance(); }

    /* The index. Init (S) loads it, restores it from its backup when it is there but cannot
     * be used, or creates a new one; once. */
    uint32_t Init();
    uint32_t LoadCertList(uint32_t kind, CertInfoMap &map, uint32_t listIdx = kCertListBusiness);
    uint32_t LoadCrlList(CrlInfoMap &map, uint32_t listIdx);
    /* (S) Replace the record of the key, save and back up; 1 when the save failed (the change
     * stays in memory and goes out with the next save). */
    uint32_t InsertSrvNode(const std::string &key, const CertificateInfo &info);
    uint32_t InsertCaNode(const std::string &key, const CertificateInfo &info, uint32_t listIdx);
    uint32_t InsertCrlNode(const std::string &key, const CrlInfo &info, uint32_t listIdx);
    uint32_t DeleteCertNode(uint32_t kind, const std::string &key, uint32_t listIdx);
    uint32_t DeleteCrlNode(const std::string &key, uint32_t listIdx);
    uint32_t SetDefaultInitStep(uint32_t bit, uint32_t status);
    bool IsDefaultInitStepDone(uint32_t bit);
    uint32_t SetCompatibilityStep(uint32_t bit, uint32_t status);
    bool IsCompatibilityStepDone(uint32_t bit);
    uint32_t SetZulCertIsChanged(uint32_t status);
    uint32_t SetZulCertIsUpdated(uint32_t status);
    bool ZulCertIsChanged();
    bool ZulCertIsUpdated();
    /* The keystore default certificate was renewed once: no further renewal. */
    bool GetOssaCertIsUpdated();
    uint32_t SetOssaCertIsUpdated(uint32_t status);
    uint32_t AddGlobalSignChangedCa(const std::string &name);
    bool HasPendingGlobalSignCa();
    /* Forgets the loaded index (tests and fuzzing). */
    void ResetIndex();
    /* Loads an index from its text without touching any file (fuzzing); 0 or 1. */
    uint32_t LoadIndexText(const char *text, size_t len);

    bool EnableStorage() const { return enableStorage_.load(); }
    bool EnableTEE() const { return enableTEE_.load(); }
    bool EnableZk() const { return enableZk_.load(); }
    bool Enable3CameraCert() const { return enable3CameraCert_.load(); }
    bool EnablePackageCa() const { return enablePackageCa_.load(); }
    bool EnableImportCameraCaCert() const { return enableImportCameraCaCert_.load(); }
    bool EnableImportScreenCaCert() const { return enableImportScreenCaCert_.load(); }
    bool KeepFileName() const { return keepFileName_.load(); }
    bool SwitchConfigLoaded() const { return switchConfigLoaded_.load(); }
    void SetEnableTEE(bool on) { enableTEE_.store(on); }
    void SetEnableZk(bool on) { enableZk_.store(on); }
    void SetEnable3CameraCert(bool on) { enable3CameraCert_.store(on); }
    void SetEnableImportCameraCaCert(bool on) { enableImportCameraCaCert_.store(on); }
    void SetEnableImportScreenCaCert(bool on) { enableImportScreenCaCert_.store(on); }
    void SetEnableStorage(bool on) { enableStorage_.store(on); }

    bool IsSrvTypeUnsupported(uint32_t type);
    bool IsCertToBeDeleted(const std::string &name);
    void ClearToBeDeletedCerts();
    std::vector<std::string> SwitchToServerCaList();
    std::string ZulAlarmOffCaName();
    std::vector<std::string> GlobalSignAlarmOffCaList();
    std::set<uint32_t> UnsupportedSrvTypes();

    /* The readers of the three files on a parsed document; 0 or 1 (logged). */
    uint32_t ReadCapability(tinyxml2::XMLDocument &doc);
    uint32_t ReadConfig(tinyxml2::XMLDocument &doc);
    uint32_t ReadAutoSwitch(tinyxml2::XMLDocument &doc);

    /* Back to the state before any file was read (tests and fuzzing). */
    void ResetConfiguration();

private:
    CertXml();

    /* All with mu_ held. */
    bool LoadIndex(const std::string &path);
    bool UseLoaded();
    bool CreateIndex(const std::string &path);
    uint32_t SaveIndex(bool backup, bool caStream);
    tinyxml2::XMLElement *CertList(uint32_t kind, uint32_t listIdx);
    tinyxml2::XMLElement *CrlList(uint32_t listIdx);
    bool RemoveRecord(tinyxml2::XMLElement *list, const std::string &key);
    tinyxml2::XMLElement *NewRecord(tinyxml2::XMLElement *list, const char *element, const std::string &key,
                                    uint32_t *count);
    uint32_t AppendRecord(tinyxml2::XMLElement *list, tinyxml2::XMLElement *record, uint32_t count, bool caStream);
    // Puts the record element for key into list in place of the one before, its fields written
    // by write, and saves; what names the kind of record in the log lines. Called locked.
    template <typename Info>
    uint32_t InsertRecord(tinyxml2::XMLElement *list, const char *element, const char *what, const std::string &key,
                          const Info &info, bool (*write)(tinyxml2::XMLElement *, const Info &), bool caStream);
    // Takes key's record out of list and saves; what names the kind of record in the log line.
    // Called locked.
    uint32_t DeleteRecord(tinyxml2::XMLElement *list, const char *what, const std::string &key);
    // Sets the root's value element name to text, making it when it is missing; false (failLog
    // logged) when it cannot be made. Called locked, with a root.
    bool SetRootValue(const char *name, const char *text, const char *failLog);
    uint32_t SetStep(const char *name, uint32_t *mask, uint32_t bit, uint32_t status);
    uint32_t SetZulFlag(const char *name, uint32_t status);
    void ReKeyUpperCaseSerials(uint32_t kind, CertInfoMap &map, uint32_t listIdx);

    std::atomic<bool> enableStorage_{true};
    std::atomic<bool> enableTEE_{true};
    std::atomic<bool> enableZk_{true};
    std::atomic<bool> enable3CameraCert_{false};
    std::atomic<bool> enablePackageCa_{true};
    std::atomic<bool> enableImportCameraCaCert_{false};
    std::atomic<bool> enableImportScreenCaCert_{false};
    std::atomic<bool> keepFileName_{false};
    std::atomic<bool> switchConfigLoaded_{false};

    /* Guards every document operation and the lists; inserts call removals under it. */
    std::recursive_mutex mu_;
    std::set<uint32_t> unsupported_;
    std::set<std::string> toDelete_;
    std::vector<std::string> switchToServer_;
    std::string zulAlarmOff_;
    std::vector<std::string> globalSignAlarmOff_;

    std::unique_ptr<tinyxml2::XMLDocument> doc_;
    tinyxml2::XMLElement *root_ = nullptr;
    tinyxml2::XMLElement *srvList_ = nullptr;
    tinyxml2::XMLElement *caList_[2] = {nullptr, nullptr};
    tinyxml2::XMLElement *crlList_[2] = {nullptr, nullptr};
    tinyxml2::XMLElement *globalSign_ = nullptr;
    bool inited_ = false;
    uint32_t defaultInitStep_ = 0;
    uint32_t compatibilityStep_ = 0;
    bool zulChanged_ = false;
    bool zulUpdated_ = false;
};

/* The path of a configuration file; empty with "get path err!" without a configuration root. */
std::string CertCfgFilePath(const char *relative);

/* The start-up readers of the three files. */
uint32_t CertCapabilityInit();
uint32_t CertConfigXmlInit();
uint32_t AutoSwitchXmlInit();

}  // namespace cert

#endif
