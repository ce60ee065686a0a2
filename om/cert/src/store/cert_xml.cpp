/*
 * The index store object: the capability flags and configuration lists it answers for.
 */
#include "cert_xml.h"

#include <tinyxml2.h>

#include "cert_frame.h"

namespace cert {

// The document starts without a root element, so root_ and the list pointers stay null until an
// index is loaded or created. Entities are decoded, and whitespace inside text is kept as it
// stands in the file.
CertXml::CertXml() : doc_(new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE)) {}

CertXml &CertXml::Instance()
{
    static CertXml &xml = *new CertXml;  // outlives exit: the service's threads never end before it
    return xml;
}

bool CertXml::IsSrvTypeUnsupported(uint32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (unsupported_.count(type) == 0u) {
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "type:%d is not supported!", static_cast<int>(type));
    return true;
}

// The name must match an entry exactly, case included; a hit leaves the entry in the set, so
// asking again gives the same answer.
bool CertXml::IsCertToBeDeleted(const std::string &name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (toDelete_.count(name) == 0u) {
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Find need del cert:%s.", name.c_str());
    return true;
}

void CertXml::ClearToBeDeletedCerts()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    toDelete_.clear();
}

std::vector<std::string> CertXml::SwitchToServerCaList()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The copy is made before the lock is released, so the caller can walk it while another thread
    // changes the list.
    return switchToServer_;
}

std::string CertXml::ZulAlarmOffCaName()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return zulAlarmOff_;
}

std::vector<std::string> CertXml::GlobalSignAlarmOffCaList()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return globalSignAlarmOff_;
}

std::set<uint32_t> CertXml::UnsupportedSrvTypes()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return unsupported_;
}

// The values repeat the member initialisers in the header, and the two must be changed together.
// The loaded index is left alone; ResetIndex deals with that.
void CertXml::ResetConfiguration()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    enableStorage_ = true;
    enableTEE_ = true;
    enableZk_ = true;
    enable3CameraCert_ = false;
    enablePackageCa_ = true;
    enableImportCameraCaCert_ = false;
    enableImportScreenCaCert_ = false;
    keepFileName_ = false;
    switchConfigLoaded_ = false;
    unsupported_.clear();
    toDelete_.clear();
    switchToServer_.clear();
    zulAlarmOff_.clear();
    globalSignAlarmOff_.clear();
}

}  // namespace cert
