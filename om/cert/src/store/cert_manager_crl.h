/*
 * The CRL manager: the revocation lists of the two platforms (map 0 business, map 1 manager),
 * at most 30 each, one per issuer. A list is accepted only when it parses, has not expired and
 * is signed by a stored CA of its platform; a newer list of an issuer replaces the older one.
 * One instance per process, never destroyed.
 *
 * Locks: crlMu_ guards both maps; the import-directory mutex is taken inside it, never the other
 * way round; the CA manager's map lock comes after crlMu_.
 */
#ifndef CERT_MANAGER_CRL_H
#define CERT_MANAGER_CRL_H

#include <stddef.h>
#include <stdint.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cert_index.h"
#include "cert_manager_srv.h"
#include "vyra_om_cert_client.h"

namespace cert {

constexpr uint32_t kCrlMax = 30u;
constexpr uint32_t kCertErrCrlVerify = 10u;

/* One CRL list entry as a reply carries it; texts without terminator (the entry is zeroed). */
struct CrlListEntry {
    char fileName[512];
    char issuer[128];
    uint16_t overdue;
    uint8_t pad1[6];
    int64_t lastUpdate;
    int64_t nextUpdate;
    uint8_t alarm;
    uint8_t pad2[7];
};
static_assert(offsetof(CrlListEntry, issuer) == 512, "CrlListEntry issuer");
static_assert(offsetof(CrlListEntry, overdue) == 640, "CrlListEntry overdue");
static_assert(offsetof(CrlListEntry, lastUpdate) == 648, "CrlListEntry lastUpdate");
static_assert(offsetof(CrlListEntry, nextUpdate) == 656, "CrlListEntry nextUpdate");
static_assert(offsetof(CrlListEntry, alarm) == 664, "CrlListEntry alarm");
static_assert(sizeof(CrlListEntry) == CERT_CRL_ENTRY_LEN, "CrlListEntry size");

/* A stored CRL: what the index keeps and the two update times read from its file. */
struct CrlRecord {
    CrlInfo info;
    struct tm lastUpdate {};
    struct tm nextUpdate {};
};

class CertManagerCrl {
public:
    static CertManagerCrl *GetInstance();
    virtual ~CertManagerCrl() = default;

    virtual uint32_t Init();
    /* fileName: where the caller keeps the list (may be empty). */
    virtual uint32_t ImportCrl(const CertKindPair &pair, const std::string &content, const std::string &fileName);
    virtual uint32_t DeleteCrl(const CertKindPair &pair, const std::string &issuer);
    virtual uint32_t RemovePlatformCrl(uint32_t map, const std::string &issuer);
    virtual uint32_t GetCrlNum(const CertKindPair &pair);

    uint32_t ImportCrlByPath(const CertKindPair &pair, const std::string &path);
    uint32_t GetPlatformCrlNum(uint32_t map);
    /* *num: wanted in, written out; entries: room for *num zeroed entries. */
    uint32_t GetCrlList(const CertKindPair &pair, uint32_t *num, CrlListEntry *entries);
    uint32_t GetCrlSize(const CertKindPair &pair, const std::string &issuer);
    uint32_t ExportCrl(const CertKindPair &pair, const std::string &issuer, std::string *out);
    /* The worst overdue state of the platform's checked CRLs (3 when none is checked). */
    uint32_t CheckCrlOverdue(uint32_t map, bool report);
    void FindMissingCrl(uint32_t map);
    uint32_t SetCrlAlarmFlag(uint32_t platform, const std::string &issuer, bool alarm);
    uint32_t GetCrlPath(const CertKindPair &pair, CertFilePathInfo *out);
    /* For a verification: crlVerifyValid 0 when a stored CRL of the certificate's issuer lists
     * it, 1 when none does; unchanged when no CRL is stored. 0, or 5 unreadable file. */
    uint32_t CheckCertRevoked(const std::string &certPath, CertVerifyResult *result);

    /* Forgets every record and the import folder (tests that restart the store). */
    void ClearForTest();

protected:
    CertManagerCrl() = default;

private:
    uint32_t ImportPlatformCrl(uint32_t map, const std::string &content, const std::string &fileName);
    uint32_t ImportDirCrlCert(const CertKindPair &pair, const std::string &dir);
    bool IsImportPathAllowed(const std::string &fileName);
    void SetImportDir(const std::string &fileName);
    bool VerifyCrlWithCa(class CrlFile &crl, const CrlRecord &record, uint32_t map);
    bool IsSameCrlExist(uint32_t map, const CrlRecord &record);
    void RemoveCrl(uint32_t map, const std::string &issuer);
    uint32_t AddCrlInfo(uint32_t map, const CrlRecord &record);
    uint32_t ReadTimes(uint32_t map);
    uint32_t BroadcastCrlChange(uint32_t map);
    bool CheckCrlValid(uint32_t map, const CrlRecord &record);
    bool BothMapsEmpty();

    std::recursive_mutex dirMu_;
    std::string m_importDir;
    std::recursive_mutex crlMu_;
    std::map<std::string, std::unique_ptr<CrlRecord>> crlMap_[2];
};

/* Platform rules of the requests: the maps an import or delete names (bit 0 business, bit 1
 * manager; 0 none) and the one map a count, list, size or export reads. */
uint32_t CrlImportMaps(uint32_t platform);
uint32_t CrlQueryMap(uint32_t platform);

}  // namespace cert

#endif
