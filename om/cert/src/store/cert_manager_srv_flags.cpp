// Deletion of service certificates and the changes of which certificate serves which type.
#include <openssl/crypto.h>

#include <cstring>

#include "cert_file.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {

using Lock = std::lock_guard<std::recursive_mutex>;

uint32_t CertManagerSrv::DeleteCert(CertDeleteSelector *selector, const CertId &id)
{
    return ForceDeleteCert(selector, id, false);
}

uint32_t CertManagerSrv::DeleteCertFlags(CertDeleteSelector *selector, const CertId &id, const std::string &key)
{
    if (selector->platform == 0u && id.is8021x != 0u) {
        selector->typeNum = 1u;
        selector->types[0] = kSrvType8021X;
    } else {
        const uint32_t num = std::min<uint32_t>(selector->typeNum, kCertListTypeMax);
        for (uint32_t i = 0; i < num; ++i) {
            if (!IsRequestSrvType(selector->types[i])) {
                CERT_SRV_LOG(CERT_SRV_ERR, "import: certFlag[%u] 0x%x error", i, selector->types[i]);
                CERT_SRV_LOG(CERT_SRV_ERR, "delete cert %s fail: input cerTypeFlag error", LogKey(key).c_str());
                return 1u;
            }
        }
        selector->typeNum = num;
        if (selector->platform == 1u) {
            // The management platform only ever gives up its own link.
            selector->typeNum = 1u;
            selector->types[0] = kSrvTypeArdenhall;
        }
    }
    for (uint32_t i = 0; i < selector->typeNum; ++i) {
        (void)ModifyCertFlag(key, selector->types[i], false, false);
    }
    return 0u;
}

bool CertManagerSrv::IsAllSrvTypeUnsupported(const CertificateInfo &record)
{
    for (uint16_t t : record.srvTypes) {
        if (!CertXml::Instance().IsSrvTypeUnsupported(t)) {
            CERT_SRV_LOG(CERT_SRV_INFO, "find supported type:%#x.", static_cast<unsigned>(t));
            return false;
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Get srvTypeFlag all not supported!");
    return true;
}

bool CertManagerSrv::CanDeleteSrvCert(const CertificateInfo &record, uint32_t platform)
{
    if (record.srvTypes.empty()) {
        return true;
    }
    if (!(record.srvTypes.size() == 1u && *record.srvTypes.begin() == kSrvTypeOriginal)) {
        if (IsAllSrvTypeUnsupported(record)) {
            return true;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "Find support flag, can not del.");
        return false;
    }
    std::string text;
    if (CertReadFile(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", record.issuer.c_str());
        return false;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert file fail:%s", record.issuer.c_str());
        return false;
    }
    const uint32_t type = file.GetOverdueType(GetExpiredThreshold(platform == 1u ? 1u : 0u));
    if (type == kOverdue || type == kWillOverdue || type == kOverdueBoth) {
        CERT_SRV_LOG(CERT_SRV_INFO, "platform %d cert %s initial but overdue or will overdue, allow del",
                     static_cast<int>(platform), record.issuer.c_str());
        return true;
    }
    if (IsAllSrvTypeUnsupported(record)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "Get all flag nums:%u is not supported.",
                     static_cast<unsigned>(record.srvTypes.size()));
        return true;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "Default return");
    return false;
}

void CertManagerSrv::RemoveSrvCert(const std::string &key)
{
    auto it = Map(0u).find(key);
    if (it == Map(0u).end()) {
        return;
    }
    std::unique_ptr<CertificateInfo> rec = std::move(it->second);
    Map(0u).erase(it);
    (void)CertXml::Instance().DeleteCertNode(kCertKindSrv, key, 0u);
    if (rec != nullptr) {
        CertFileOperator op(kCertKindServer, 0u);
        for (const auto &item : Map(0u)) {
            if (item.second != nullptr && item.second->index == rec->index) {
                op.KeepTeeKey(true);  // a certificate that took over the index uses the key
                break;
            }
        }
        (void)op.DeleteCertFiles(*rec);
        if (!rec->secretData.empty()) {
            OPENSSL_cleanse(rec->secretData.data(), rec->secretData.size());
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "srv cert %s del success", rec->issuer.c_str());
    }
    EraseCertUseCount(key);
}

uint32_t CertManagerSrv::ForceDeleteCert(CertDeleteSelector *selector, const CertId &id, bool force)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "CertManagerSrv::ForceDeleteCert start, isForce is %d, certId.is8021x is %u",
                 force ? 1 : 0, id.is8021x);
    std::string key;
    if (selector == nullptr || MakeKeyFromCertId(id, &key) != 0u) {
        return 1u;
    }
    const std::string issuer(id.issuer, strnlen(id.issuer, sizeof(id.issuer)));
    bool typesRemoved = false;
    if (selector->platform == 0u && id.is8021x == 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "delete associated flag cert %s from web not allowed: is8021x is 0",
                     issuer.c_str());
    } else {
        if (DeleteCertFlags(selector, id, key) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "delete server cert fail:%s", issuer.c_str());
            CERT_SRV_LOG(CERT_SRV_ERR, "delete server cert fail %s", issuer.c_str());
            return 1u;
        }
        typesRemoved = selector->typeNum != 0u;
    }
    uint32_t ret = 0u;
    {
        Lock lock(mu_);
        auto it = Map(0u).find(key);
        if (it == Map(0u).end() || it->second == nullptr) {
            ret = kCertErrNoCert;
        } else if (force || CanDeleteSrvCert(*it->second, selector->platform)) {
            if (GetCertUseCount(key) == 0u) {
                RemoveSrvCert(key);
            }
        } else {
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %s typeNum %lu and can't be deleted", it->second->issuer.c_str(),
                         static_cast<unsigned long>(it->second->srvTypes.size()));
            if (!typesRemoved) {
                ret = it->second->srvTypes.count(static_cast<uint16_t>(kSrvTypeOriginal)) != 0u ? kCertErrInUseOriginal
                                                                                                 : kCertErrInUse;
            }
        }
    }
    CERT_SRV_LOG(ret != 0u ? CERT_SRV_ERR : CERT_SRV_INFO,
                 ret != 0u ? "delete server cert fail:%s" : "delete server cert successful:%s", issuer.c_str());
    return ret;
}

void CertManagerSrv::AssignCertFlag(uint32_t flag, const std::string &key, bool deleteOrphans,
                                    const std::string &webKey)
{
    auto held = certFlagMap_.find(flag);
    if (held != certFlagMap_.end()) {
        const std::string oldKey = held->second;
        auto it = Map(0u).find(oldKey);
        if (it != Map(0u).end() && oldKey != key) {
            if (it->second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "old cert %s* info is null, please check", oldKey.substr(0, 8).c_str());
                return;
            }
            it->second->srvTypes.erase(static_cast<uint16_t>(flag));
            if (deleteOrphans && it->second->srvTypes.empty() && oldKey != webKey) {
                RemoveSrvCert(oldKey);
            } else {
                (void)CertXml::Instance().InsertSrvNode(oldKey, *it->second);
            }
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "old cert %s*", oldKey.substr(0, 8).c_str());
    }
    certFlagMap_[flag] = key;
    CERT_SRV_LOG(CERT_SRV_INFO, "add cert 0x%x|%s* to certFlagMap", flag, key.substr(0, 8).c_str());
}

uint32_t CertManagerSrv::NotifySrvCertChange(uint32_t flag)
{
    if (!m_notifyEnable) {
        CERT_SRV_LOG(CERT_SRV_INFO, "notify srv cert change not allowed:0x%x", flag);
        return 0u;
    }
    if (BroadcastEvent(kCertEventSrvChanged, &flag, sizeof(flag)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "notify srv cert change fail:0x%x", flag);
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "notify srv cert change success:0x%x", flag);
    return 0u;
}

uint32_t CertManagerSrv::ModifyCertFlagById(const CertId &id, uint32_t flag, bool enable, bool deleteOrphans)
{
    std::string key;
    if (MakeKeyFromCertId(id, &key) != 0u) {
        return 1u;
    }
    return ModifyCertFlag(key, flag, enable, deleteOrphans);
}

uint32_t CertManagerSrv::ModifyCertFlag(const std::string &key, uint32_t flag, bool enable, bool deleteOrphans)
{
    if (!IsRequestSrvType(flag)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "err certType 0x%x", flag);
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "start modify cert %s* flag 0x%x enable %u", key.substr(0, 8).c_str(), flag,
                 enable ? 1u : 0u);
    uint32_t ret = 0u;
    bool changed = false;
    {
        Lock lock(mu_);
        auto it = Map(0u).find(key);
        if (it == Map(0u).end()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "not exist cert");
            return kCertErrNoCert;
        }
        if (it->second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "null cert");
            return 1u;
        }
        CertificateInfo &rec = *it->second;
        const bool has = rec.srvTypes.count(static_cast<uint16_t>(flag)) != 0u;
        if (enable && flag == kSrvType8021X && rec.prvKeyPwdFileSize == 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert enable 8021x, but not save key to ree");
            ret = 1u;
        } else if (enable && !has) {
            if (CheckCertFlagsSupported({static_cast<uint16_t>(flag)}, rec.gmFlag != 0u, rec.jksFlag != 0u) != 0u) {
                ret = 1u;
            } else {
                rec.srvTypes.insert(static_cast<uint16_t>(flag));
                auto web = certFlagMap_.find(kSrvTypeWeb);
                const std::string webKey = web != certFlagMap_.end() ? web->second : std::string();
                AssignCertFlag(flag, key, deleteOrphans, webKey);
                changed = true;
            }
        } else if (!enable && has) {
            rec.srvTypes.erase(static_cast<uint16_t>(flag));
            certFlagMap_.erase(flag);
            changed = true;
        }
        if (changed) {
            // Rewritten before the lock is let go: a force delete on the other task may free the
            // record as soon as it is.
            auto again = Map(0u).find(key);
            if (again != Map(0u).end() && again->second != nullptr) {
                (void)CertXml::Instance().InsertSrvNode(key, *again->second);
            }
        }
    }
    if (changed) {
        ret = NotifySrvCertChange(flag);
    }
    CERT_SRV_LOG(ret == 0u ? CERT_SRV_INFO : CERT_SRV_ERR, "modify server %s* cert flag %s: flag:0x%x enable:%u",
                 key.substr(0, 8).c_str(), ret == 0u ? "successful" : "failed", flag, enable ? 1u : 0u);
    return ret;
}

uint32_t CertManagerSrv::ModifyCertFlagByIndex(uint32_t index, uint32_t flag, bool enable, bool deleteOrphans)
{
    std::string key;
    {
        Lock lock(mu_);
        for (const auto &item : Map(0u)) {
            if (item.second == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "certInfo null, please check");
                continue;
            }
            if (item.second->index == index) {
                key = item.first;
                break;
            }
        }
    }
    if (key.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert %u not exist", index);
        return 1u;
    }
    return ModifyCertFlag(key, flag, enable, deleteOrphans);
}

uint32_t CertManagerSrv::MergeCertTypeFlags(const std::string &key, const std::set<uint16_t> &flags,
                                            bool deleteOrphans)
{
    std::vector<uint32_t> changed;
    {
        Lock lock(mu_);
        auto it = Map(0u).find(key);
        if (it == Map(0u).end() || it->second == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert %s* not exist", key.substr(0, 8).c_str());
            return 1u;
        }
        CertificateInfo &rec = *it->second;
        if (flags == rec.srvTypes) {
            return kCertErrFlag;
        }
        std::set<uint16_t> a = flags;
        std::set<uint16_t> b = rec.srvTypes;
        a.erase(static_cast<uint16_t>(kSrvTypeOriginal));
        b.erase(static_cast<uint16_t>(kSrvTypeOriginal));
        if (a == b) {
            rec.srvTypes = flags;
            CERT_SRV_LOG(CERT_SRV_INFO, "cert %s* srvType only change orignal", key.substr(0, 8).c_str());
            return 0u;
        }
        if (flags.count(static_cast<uint16_t>(kSrvTypeOriginal)) != 0u) {
            rec.srvTypes.insert(static_cast<uint16_t>(kSrvTypeOriginal));
        }
        auto web = certFlagMap_.find(kSrvTypeWeb);
        const std::string webKey = web != certFlagMap_.end() ? web->second : std::string();
        for (uint16_t f : a) {
            rec.srvTypes.insert(f);
            auto holder = certFlagMap_.find(f);
            if (holder == certFlagMap_.end()) {
                certFlagMap_[f] = key;
                changed.push_back(f);
            } else if (holder->second != key) {
                AssignCertFlag(f, key, deleteOrphans, webKey);
                changed.push_back(f);
            }
        }
        auto again = Map(0u).find(key);
        if (again != Map(0u).end() && again->second != nullptr) {
            (void)CertXml::Instance().InsertSrvNode(key, *again->second);
        }
    }
    for (uint32_t f : changed) {
        if (NotifySrvCertChange(f) != 0u) {
            return 1u;
        }
    }
    return 0u;
}

uint32_t CertManagerSrv::SetAlarmFlag(const std::string &key, bool alarm)
{
    Lock lock(mu_);
    auto it = Map(0u).find(key);
    if (it == Map(0u).end()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv cert %s not exist in", LogKey(key).c_str());
        return 1u;
    }
    if (it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv cert info null");
        return 1u;
    }
    it->second->alarm = alarm;
    // The node is rewritten under the lock: the record may be freed as soon as it is let go.
    return CertXml::Instance().InsertSrvNode(key, *it->second);
}

}  // namespace cert
