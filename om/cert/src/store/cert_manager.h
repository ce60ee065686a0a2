/*
 * The certificate manager base: the in-memory store of CertificateInfo records in two maps (0
 * business, 1 manager platform) under one lock, the certificate indexes, and what the service
 * and CA managers share: parsing an import into a record, counting, listing, sizes and export,
 * the overdue check, the digest check of stored files against their backups and the one-time
 * trimming of stored serial numbers. Lock order: the map lock may be held while the index
 * store's lock is taken, never the other way round.
 */
#ifndef CERT_MANAGER_H
#define CERT_MANAGER_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cert_index.h"
#include "cert_key_codec.h"
#include "vyra_om_cert_client.h"

namespace cert {

/* One entry of a certificate list reply; integers little-endian, texts NUL-terminated. */
struct CertListEntry {
    uint32_t index;
    uint32_t srvTypes[100];
    uint32_t srvTypeNum;
    char certFileName[512];
    char keyFileName[512];
    char pwdFileName[512];
    char subject[128];
    char issuer[128];
    char serial[128];
    uint16_t jksFlag;
    char jksFileName[512];
    uint16_t overdueType;
    uint16_t gmFlag;
    int64_t notBefore;
    int64_t notAfter;
    uint8_t alarm;
    uint8_t pad[3];
    uint32_t days;
};
static_assert(offsetof(CertListEntry, srvTypes) == 4, "CertListEntry srvTypes");
static_assert(offsetof(CertListEntry, srvTypeNum) == 404, "CertListEntry srvTypeNum");
static_assert(offsetof(CertListEntry, certFileName) == 408, "CertListEntry certFileName");
static_assert(offsetof(CertListEntry, keyFileName) == 920, "CertListEntry keyFileName");
static_assert(offsetof(CertListEntry, pwdFileName) == 1432, "CertListEntry pwdFileName");
static_assert(offsetof(CertListEntry, subject) == 1944, "CertListEntry subject");
static_assert(offsetof(CertListEntry, issuer) == 2072, "CertListEntry issuer");
static_assert(offsetof(CertListEntry, serial) == 2200, "CertListEntry serial");
static_assert(offsetof(CertListEntry, jksFlag) == 2328, "CertListEntry jksFlag");
static_assert(offsetof(CertListEntry, jksFileName) == 2330, "CertListEntry jksFileName");
static_assert(offsetof(CertListEntry, overdueType) == 2842, "CertListEntry overdueType");
static_assert(offsetof(CertListEntry, gmFlag) == 2844, "CertListEntry gmFlag");
static_assert(offsetof(CertListEntry, notBefore) == 2848, "CertListEntry notBefore");
static_assert(offsetof(CertListEntry, notAfter) == 2856, "CertListEntry notAfter");
static_assert(offsetof(CertListEntry, alarm) == 2864, "CertListEntry alarm");
static_assert(offsetof(CertListEntry, days) == 2868, "CertListEntry days");
static_assert(sizeof(CertListEntry) == CERT_LIST_ENTRY_LEN, "CertListEntry size");

/* Further results of the managers. */
constexpr uint32_t kCertErrOverdue = 4u;
constexpr uint32_t kCertErrParse = 5u;
constexpr uint32_t kCertErrChainDepth = 17u;
/* Chains of this many entries or more are refused. */
constexpr uint32_t kCertChainRefused = 8u;
constexpr uint32_t kCertMaxChainNum = 5u;
constexpr uint32_t kCertMapNum = 2u;
constexpr uint32_t kCertListTypeMax = 100u;

/* The expiry thresholds in days: 0 business certificates, 1 manager certificates, 2 business
 * CRLs, 3 manager CRLs (90 until the configuration sets them). */
uint32_t GetExpiredThreshold(uint32_t index);
void SetExpiredThreshold(uint32_t index, uint32_t days);

class CertManager {
public:
    CertManager(uint32_t managerType, uint32_t firstIndex);
    virtual ~CertManager();
    CertManager(const CertManager &) = delete;
    CertManager &operator=(const CertManager &) = delete;

    virtual uint32_t GetCertNum(uint32_t platform);
    virtual uint32_t GetCertNumOfPlatform(uint32_t map);
    virtual uint32_t GetCertList(uint32_t platform, CertListInfo *list);
    virtual uint32_t GetCertListOfPlatform(uint32_t map, CertListInfo *list);
    /* Copies of every record of map 0 then map 1, each issuer and serial once. */
    virtual uint32_t GetUniqueCertList(std::vector<CertificateInfo> *out);
    virtual uint32_t GetCertSize(const CertId &id);
    virtual uint32_t GetCertSizeOfPlatform(uint32_t map, const CertId &id);
    virtual uint32_t ExportCert(const CertId &id, CertBuf *buf);
    virtual uint32_t ExportCertOfPlatform(uint32_t map, const CertId &id, CertBuf *buf);
    virtual uint32_t GetCertIssuerSnByCertFile(const std::string &text, std::string *key);
    virtual uint32_t CheckOverdue(uint32_t map, bool report);
    virtual uint32_t AddCertToIndex(const std::string &key, const CertificateInfo &record, uint32_t map) = 0;
    virtual uint32_t GetCompatibilityStep() = 0;
    virtual uint32_t GetMaxChainNum() { return kCertMaxChainNum; }
    virtual bool IsManagerPlatform(uint32_t platform) { return platform == 0u || platform == 1u; }
    virtual bool IsBusinessPlatform(uint32_t platform) { return platform == 0u || platform == 2u; }
    virtual uint32_t MakeKeyFromCertId(const CertId &id, std::string *key);
    virtual std::string MakeKey(const std::string &issuer, const std::string &serial);
    virtual uint32_t ParseImportCert(const CertSrvImportInfo &import, CertificateInfo *record, bool pki);
    virtual bool HasCert(const std::string &key, uint32_t map);
    virtual bool GetCertFileNameById(uint32_t index, uint32_t map, std::string *name);
    virtual void InitCertIdMax(uint32_t map);
    virtual uint32_t NextCertId(uint32_t map);
    virtual uint32_t AddCertInfo(const std::string &key, const CertificateInfo &record, uint32_t map);
    virtual uint32_t CopyCertInfo(CertificateInfo *dst, const CertificateInfo &src);
    virtual void FillListEntry(const CertificateInfo &record, CertListEntry *entry, uint32_t map);
    virtual void GetSrvTypeFlag(const std::set<uint16_t> &types, uint32_t *out, uint32_t capacity, uint32_t *count);
    virtual uint32_t CombineOverdue(uint32_t total, uint32_t overdue, uint32_t willOverdue);
    virtual uint32_t BroadcastEvent(uint32_t event, const void *data, uint32_t len);
    virtual void ReportOverdueAlarm(uint32_t type, uint32_t map);
    virtual void ClearCertAlarm(uint32_t index, uint32_t map);
    virtual bool NeedOverdueCheck(uint32_t map, const CertificateInfo &record) = 0;

    uint32_t InitCertInfo(uint32_t map);
    /* The one-time backup of every stored file (certificate, and the key files when withKeys)
     * with its digest written to the index, then the compatibility step set; what names the
     * store in the log lines. 1 when the step was already done or a write failed. */
    uint32_t BackupStoredFiles(uint32_t step, bool withKeys, const char *what);
    uint32_t CheckCertFile(const std::string &name, const std::string &path, const std::string &digest);
    uint32_t TrimSerialHead();

    /* The log form of a key: its first 8 characters and an asterisk. */
    static std::string LogKey(const std::string &key);

protected:
    CertInfoMap &Map(uint32_t map) { return certMap_[map < kCertMapNum ? map : 0u]; }

    std::recursive_mutex mu_;
    CertInfoMap certMap_[kCertMapNum];
    uint32_t managerType_;
    uint32_t certIdMax_[kCertMapNum];
};

}  // namespace cert

#endif
