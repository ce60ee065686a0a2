/*
 * The expiry alarms the CA store switches off by itself: the ZUL root CA's once the device left
 * the ZUL service certificate, and those of the GlobalSign CAs the switch configuration names;
 * and the stored CAs the model's preset list names (for the inspection).
 */
#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "cert_config.h"
#include "cert_file.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {

/* A CA counts as near its end when it expires within the business threshold plus 90 days. */
constexpr uint32_t kCaNearOverdueExtraDays = 90u;

// Reads the stored certificate file again on each call instead of relying on dates in the record.
// A file that cannot be read or parsed gives false, so in TurnOffGlobalSignAlarms such a CA is
// decided by the cloud platform test alone.
bool IsCaCertNearOverdue(const CertificateInfo &record)
{
    const uint32_t threshold = GetExpiredThreshold(0u);
    std::string text;
    if (CertReadFileQuiet(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", record.issuer.c_str());
        return false;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", record.issuer.c_str());
        return false;
    }
    // The window is the business threshold plus 90 days: with a threshold of 30, a CA ending
    // within 120 days counts. An already expired one counts too.
    const uint32_t type = file.GetOverdueType(threshold + kCaNearOverdueExtraDays);
    return type == kOverdue || type == kWillOverdue;
}

// Works on map 0 only. Returns 0 when the alarm is off at the end, including when it was off
// already, so repeated calls do no harm; an empty key or a CA that is not stored gives 1.
uint32_t CertManagerCa::TurnOffOssaRootAlarm()
{
    const std::string key = CertXml::Instance().ZulAlarmOffCaName();
    if (key.size() >= 256u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "strcpy_s err");
        return 1u;
    }
    CertificateInfo rec;
    if (key.empty() || GetCaCertInfo(key, 0u, &rec) != 0u) {
        return 1u;
    }
    if (!rec.alarm) {
        CERT_SRV_LOG(CERT_SRV_INFO, "osasRootCA alarm flag is false");
        return 0u;
    }
    if (SetAlarmFlag(0u, key, false) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "osasRootCA SetAlarmFlag false failed");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "OSSA Root CA alarm has been turned off");
    return 0u;
}

// Walks the configured keys and changes only CAs stored in map 0 whose alarm is still on. A key
// that is not stored is skipped and is no failure.
uint32_t CertManagerCa::TurnOffGlobalSignAlarms()
{
    CertXml &xml = CertXml::Instance();
    for (const std::string &key : xml.GlobalSignAlarmOffCaList()) {
        CertificateInfo rec;
        if (GetCaCertInfo(key, 0u, &rec) != 0u) {
            continue;
        }
        // A CA near its end loses its alarm whatever the platform state; any other CA loses it
        // only while CertIsCloudPlatformActive returns nonzero.
        if (IsCaCertNearOverdue(rec)) {
            if (!rec.alarm) {
                continue;
            }
        } else if (CertIsCloudPlatformActive() == 0u || !rec.alarm) {
            continue;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "find global sign ca cert and need to change");
        // A failed change ends the walk with 1: the keys after it are not looked at, while those
        // changed before it stay changed.
        if (SetAlarmFlag(0u, key, false) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "SetAlarmFlag false failed %s", LogKey(key).c_str());
            return 1u;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "Global Sign CA [index %d] alarm has been turned off", static_cast<int>(rec.index));
        // The key is recorded only after its flag was changed. The result is logged and does not
        // affect the return value.
        const uint32_t r = xml.AddGlobalSignChangedCa(key);
        CERT_SRV_LOG(CERT_SRV_INFO, "AddChangedGlobalSignCert ret: %d", static_cast<int>(r));
    }
    return 0u;
}

uint32_t ReadPresetSnList(const tinyxml2::XMLDocument &doc, std::set<std::string> *keys)
{
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    const tinyxml2::XMLElement *first = root != nullptr ? root->FirstChildElement() : nullptr;
    if (first == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "root node empty");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "nodename------%s", first->Name());
    // Only children of the root's first element are read. In
    // <a><b><SN>01</SN><X/><SN>01</SN></b><c/></a> the set receives "01" once, X is passed over
    // and c is not visited.
    for (const tinyxml2::XMLElement *e = first->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "nodename------%s", e->Name());
        if (std::strcmp(e->Name(), "SN") != 0) {
            continue;
        }
        const char *text = e->GetText();
        if (text == nullptr || text[0] == '\0') {
            CERT_SRV_LOG(CERT_SRV_ERR, "node finded but value empty");
            continue;
        }
        keys->insert(text);
    }
    return 0u;
}

uint32_t CertManagerCa::CollectPresetCaCerts(const std::set<std::string> &keys, std::vector<CertificateInfo> *out)
{
    // Keys already given out: a CA stored in both maps is returned once, with the record of map 0,
    // which is walked first.
    std::set<std::string> taken;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    for (uint32_t map = 0; map < kCertMapNum; ++map) {
        CERT_SRV_LOG(CERT_SRV_INFO, "ca cermap size-------------%u", static_cast<uint32_t>(Map(map).size()));
        for (const auto &item : Map(map)) {
            if (item.second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "certMap err: certinfo null");
                continue;
            }
            if (keys.count(item.first) != 0u && taken.insert(item.first).second) {
                CertificateInfo copy;
                (void)CopyCertInfo(&copy, *item.second);
                out->push_back(std::move(copy));
            }
        }
    }
    return 0u;
}

uint32_t GetPresetCaCerts(std::vector<CertificateInfo> *out)
{
    const std::string path = CertCfgFilePath("om/certinfolist.xml");
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy model cfg path failed");
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        CERT_SRV_LOG(CERT_SRV_ERR, "load config xml file failed");
        return 1u;
    }
    // A list without usable entries leaves this set empty; the call then still returns 0 and adds
    // nothing to the output.
    std::set<std::string> keys;
    (void)ReadPresetSnList(doc, &keys);
    CertManagerCa *ca = CertManagerCa::GetInstance();
    return ca != nullptr ? ca->CollectPresetCaCerts(keys, out) : 1u;
}

}  // namespace cert
