/*
 * The certificate index store: one object per process. It carries the capability flags and
 * the lists of the three configuration files, read once at start.
 */
#ifndef CERT_XML_H
#define CERT_XML_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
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
    CertXml() = default;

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
};

/* The path of a configuration file; empty with "get path err!" without a configuration root. */
std::string CertCfgFilePath(const char *relative);

/* The start-up readers of the three files. */
uint32_t CertCapabilityInit();
uint32_t CertConfigXmlInit();
uint32_t AutoSwitchXmlInit();

}  // namespace cert

#endif
