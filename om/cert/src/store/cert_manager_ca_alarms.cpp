/*
 * The expiry alarms the CA store switches off by itself: the ZUL root CA's once the device left
 * the ZUL service certificate, and those of the GlobalSign CAs the switch configuration names.
 */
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
    const uint32_t type = file.GetOverdueType(threshold + kCaNearOverdueExtraDays);
    return type == kOverdue || type == kWillOverdue;
}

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

uint32_t CertManagerCa::TurnOffGlobalSignAlarms()
{
    CertXml &xml = CertXml::Instance();
    for (const std::string &key : xml.GlobalSignAlarmOffCaList()) {
        CertificateInfo rec;
        if (GetCaCertInfo(key, 0u, &rec) != 0u) {
            continue;
        }
        if (IsCaCertNearOverdue(rec)) {
            if (!rec.alarm) {
                continue;
            }
        } else if (CertIsCloudPlatformActive() == 0u || !rec.alarm) {
            continue;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "find global sign ca cert and need to change");
        if (SetAlarmFlag(0u, key, false) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "SetAlarmFlag false failed %s", LogKey(key).c_str());
            return 1u;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "Global Sign CA [index %d] alarm has been turned off", static_cast<int>(rec.index));
        const uint32_t r = xml.AddGlobalSignChangedCa(key);
        CERT_SRV_LOG(CERT_SRV_INFO, "AddChangedGlobalSignCert ret: %d", static_cast<int>(r));
    }
    return 0u;
}

}  // namespace cert
