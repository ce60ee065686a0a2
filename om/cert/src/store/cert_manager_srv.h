/*
 * The service-certificate manager: one record per stored device certificate (all in the
 * business map of the base), which certificate holds which service type (certFlagMap, under the
 * base's map lock), the flag rules, the use counts, listing with the platform rules and the
 * one-time backup with its digest check at start. One instance per process, never destroyed.
 */
#ifndef CERT_MANAGER_SRV_H
#define CERT_MANAGER_SRV_H

#include <stdint.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cert_manager.h"

namespace cert {

class CertFileOperator;

/* Service type flags. */
constexpr uint32_t kSrvType8021X = 0x101u;
constexpr uint32_t kSrvTypeTandril = 0x102u;
constexpr uint32_t kSrvTypeEnc = 0x103u;
constexpr uint32_t kSrvTypeSign = 0x104u;
constexpr uint32_t kSrvTypeWeb = 0x105u;
constexpr uint32_t kSrvTypeProjection = 0x106u;
constexpr uint32_t kSrvTypeSip = 0x107u;
constexpr uint32_t kSrvTypeBfcp = 0x108u;
constexpr uint32_t kSrvTypeTqmc = 0x109u;
constexpr uint32_t kSrvTypeArdenhall = 0x10Au;
constexpr uint32_t kSrvTypeOriginal = 0x8000u;
/* What a request may name. */
bool IsRequestSrvType(uint32_t type);
/* The label of a type ("8201X" .. "ARDENHALL", "ORIGNAL"); "" for another value. */
const char *SrvTypeLabel(uint32_t type);

/* Further results of the service-certificate manager. */
constexpr uint32_t kCertErrFlag = 2u;
constexpr uint32_t kCertErrCountMax = 3u;
constexpr uint32_t kCertErrInUse = 7u;
constexpr uint32_t kCertErrInUseOriginal = 8u;
constexpr uint32_t kCertErrNoCert = 9u;
constexpr uint32_t kCertErrNothingToChange = 18u;
constexpr uint32_t kSrvCertMax = 30u;
constexpr uint32_t kSrvCertFirstIndex = 6u;

/* Compatibility steps of the index: the service files' one-time backup. */
constexpr uint32_t kCompatSrvSerialTrim = 1u;
constexpr uint32_t kCompatSrvBackup = 16u;
/* Default-init step: the factory-initial certificates are deleted. */
constexpr uint32_t kInitStepInitialDeleted = 14u;

/* The delete selector: kind, platform and the types to take off (the certificate id follows it
 * in a delete request, at byte 412). */
struct CertDeleteSelector {
    uint32_t kind;
    uint32_t platform;
    uint32_t typeNum;
    uint32_t types[100];
};
static_assert(sizeof(CertDeleteSelector) == 412u, "CertDeleteSelector size");

/* The selector of an import by path: kind, platform and the types asked for. */
using CertImportSelector = CertDeleteSelector;

/* Kind and platform of an import. */
struct CertKindPair {
    uint32_t kind;
    uint32_t platform;
};
static_assert(sizeof(CertKindPair) == 8u, "CertKindPair size");

/* Where the key of an import is kept. */
uint32_t GetPrvKeySavePolicy(bool needSave, uint16_t gmFlag, uint16_t jksFlag, const std::set<uint16_t> &flags);

/* Sizes of what a service fetches: certificate, private key, key password (bytes). */
struct SrvCertSizes {
    uint32_t certSize;
    uint32_t keySize;
    uint32_t pwdSize;
};
static_assert(sizeof(SrvCertSizes) == 12u, "SrvCertSizes size");

/* What a service fetches; the clear texts are wiped when it goes. */
struct SrvCertContent {
    std::string cert;
    std::string key;
    char pwd[260] = {};
    uint32_t pwdLen = 0;
    SrvCertContent() = default;
    SrvCertContent(const SrvCertContent &) = delete;
    SrvCertContent &operator=(const SrvCertContent &) = delete;
    ~SrvCertContent();
};

/* The longest protected password read back from its file. */
constexpr uint32_t kPwdEncodeMax = 312u;

/* One stored key password while every password is protected again under a new key: the
 * record's password file, its key in the store (looked up again, never kept as a pointer, since
 * the store may change between the two passes) and the clear password, wiped when it goes. */
struct DecryptPwdInfo {
    std::string pwdFileName;
    std::string key;
    char pwd[257] = {};
    DecryptPwdInfo() = default;
    DecryptPwdInfo(const DecryptPwdInfo &) = delete;
    DecryptPwdInfo &operator=(const DecryptPwdInfo &) = delete;
    ~DecryptPwdInfo();
};
using DecryptPwdList = std::list<std::unique_ptr<DecryptPwdInfo>>;
/* Zeroes and frees every entry; the list ends empty. */
void ClearDecryptInfo(DecryptPwdList *list);
/* Called with each entry just before its memory goes (tests look at what is left in it). */
using DecryptPwdFreeHook = void (*)(const DecryptPwdInfo &info);
void CertSetDecryptPwdFreeHookForTest(DecryptPwdFreeHook hook);

/* The change event: its data is the service type (u32) whose holder changed. */
constexpr uint32_t kCertEventSrvChanged = 0u;

class CertManagerSrv : public CertManager {
public:
    static CertManagerSrv *GetInstance();

    uint32_t GetCertNum(uint32_t platform) override;
    uint32_t GetCertNumOfPlatform(uint32_t map) override;
    uint32_t GetCertList(uint32_t platform, CertListInfo *list) override;
    uint32_t AddCertToIndex(const std::string &key, const CertificateInfo &record, uint32_t map) override;
    uint32_t GetCompatibilityStep() override { return kCompatSrvSerialTrim; }
    bool NeedOverdueCheck(uint32_t map, const CertificateInfo &record) override;
    virtual uint32_t StartBackup();
    virtual uint32_t BackupFiles();

    virtual uint32_t GetCertUseCount(const std::string &key);
    virtual void AddCertUseCount(const std::string &key, int32_t delta);
    virtual void EraseCertUseCount(const std::string &key);

    /* Business-map records that hold 0x8000 and at least one other type (copies). */
    uint32_t GetInitialCertsInUse(std::vector<CertificateInfo> *out);

    /* The flag rules. FillCertTypeFlags keeps the storable values (0x101..0x10B, 0x8000). */
    static void FillCertTypeFlags(const uint32_t *flags, uint32_t num, std::set<uint16_t> *types);
    static bool IsGmCertTypeFlag(uint32_t type) { return type == kSrvTypeEnc || type == kSrvTypeSign; }
    static bool IsJksCertTypeFlag(uint32_t type) { return type == kSrvTypeTandril; }
    /* 0 when a record of that GM and JKS kind may carry the types; else 2 (logged). */
    static uint32_t CheckCertFlagsSupported(const std::set<uint16_t> &types, bool gm, bool jks);

    /* The holder of a type, "" when none (under the map lock). */
    std::string HolderOf(uint32_t type);

    /* Import. The caller's key and password are wiped. */
    virtual uint32_t ImportCert(const CertKindPair &pair, CertSrvImportInfo *import);
    /* keepIndex: the certificate takes the index and the types of the one stored under it, which
     * is removed once the new one is stored (an expired certificate is then accepted). */
    uint32_t ImportSrvCert(const CertKindPair &pair, CertSrvImportInfo *import, bool needSave, bool keepIndex,
                           uint32_t index);
    uint32_t OnJks2PemResult(uint32_t ret, uint32_t taskId);

    /* Fetching by service type (0 or 9). */
    virtual uint32_t GetExpectedSrvCertSize(uint32_t flag, SrvCertSizes *out);
    virtual uint32_t GetServiceCert(uint32_t flag, SrvCertContent *out);
    uint32_t GetSrvCertId(uint32_t flag, std::string *key);
    /* The protected password of a record (kept in memory or read from its file, at most 312 bytes). */
    static uint32_t ReadSrvCertKeyPwd(const CertificateInfo &record, uint8_t *buf, uint32_t capacity,
                                      uint32_t *len);

    /* Deletion and service-type changes. */
    virtual uint32_t DeleteCert(CertDeleteSelector *selector, const CertId &id);
    uint32_t ForceDeleteCert(CertDeleteSelector *selector, const CertId &id, bool force);
    virtual uint32_t ModifyCertFlagById(const CertId &id, uint32_t flag, bool enable, bool deleteOrphans);
    virtual uint32_t ModifyCertFlag(const std::string &key, uint32_t flag, bool enable, bool deleteOrphans);
    uint32_t ModifyCertFlagByIndex(uint32_t index, uint32_t flag, bool enable, bool deleteOrphans);
    /* 0 changed, 1 no such certificate or a failed event, 2 nothing to change. */
    uint32_t MergeCertTypeFlags(const std::string &key, const std::set<uint16_t> &flags, bool deleteOrphans);
    uint32_t NotifySrvCertChange(uint32_t flag);
    uint32_t SetAlarmFlag(const std::string &key, bool alarm);
    void SetNotifyEnable(bool on) { m_notifyEnable = on; }

    /* Start-up, on "task_main": the directory, the stored certificates, who holds which type,
     * the SIP/BFCP step and the announcement of every served type. */
    uint32_t Init();
    uint32_t InitCertMap();
    /* Message 25: the keystore service came up after Init waited for it. */
    uint32_t OnZkSrvStarted();
    /* The certificates the device makes or imports by itself; 0 always. */
    uint32_t InitDefaultSrvCert();
    bool ZkStarted() const { return m_zkStarted; }
    void InitCertFlagMap();
    void HandleSipUseVer1();
    void NotifyAllSrvTypes();
    void SetKeymReady() { m_keymReady = true; }
    uint32_t InitInitialGmCert();
    /* The device's own certificates: the keystore default (index 0, tested and renewed), the
     * version-1 certificate (index 1) and the SM2 sign and decrypt certificates (2 and 3). */
    uint32_t InitCertZkDefaultKernal();
    uint32_t UpdateInitialCert(int64_t oldExpiry);
    uint32_t InitVer1Cert();
    uint32_t InitGmSignCert();
    uint32_t InitGmDecryptCert();
    uint32_t ImportGmCert(uint32_t kind, const uint32_t *types, uint32_t count);
    /* The factory camera certificates: the camera web certificate with its equipment root CA,
     * the camera CA and the screen CA, from the maker's and the product's partitions. */
    uint32_t Init3CameraCert();
    uint32_t InitLensaCaCert();
    uint32_t InitScreenCaCert();
    /* The three factory camera steps; InitDefaultSrvCert leaves them pending while the CA store
     * is not up yet, and the start-up runs them once it is. */
    void InitFactoryCerts();
    void InitPendingFactoryCerts();
    void StartSysStateTimer();
    uint32_t CheckSrvCertNum();
    uint32_t NotifyStartUp();
    uint32_t DeleteInitialCert();

    /* Import by path and the paths of a type's certificate (with its clear key password). */
    uint32_t ImportCertByPath(const CertImportSelector &selector, const CertFilePathInfo &paths);
    uint32_t GetSrvCertBySrvType(uint32_t type, CertFilePathInfo *out);

    /* Key-password re-protection after key management changed its key: every stored password
     * decrypted into the list (0, or 1 with the list emptied), then each protected again under
     * the current key and its file, backup and index node rewritten (0 or 1). */
    uint32_t DecryptAllPwd(DecryptPwdList *list);
    uint32_t EncryptAllPwd(const DecryptPwdList &list);

    /* Moves of service types between certificates. */
    uint32_t ExchangeSrvType(uint32_t versionType);
    uint32_t MoveSrvTypes(uint32_t srcIndex, uint32_t dstIndex);
    uint32_t GetSrvCertInfo(const std::string &key, uint32_t platform, CertificateInfo *out);
    uint32_t FindOssaCert(CertificateInfo *out);
    bool NeedAutoChangeToVcCert();
    uint32_t AutoChangeToVcCert();

    /* Forgets every record and holder (tests that restart the store). */
    void ClearForTest();

protected:
    CertManagerSrv();

    /* Service type → certificate key of its holder; guarded by the base's map lock. */
    std::map<uint32_t, std::string> certFlagMap_;
    std::atomic<bool> m_zkStarted{false};
    std::atomic<bool> m_keymReady{false};
    std::atomic<bool> m_factoryCertsPending{false};
    std::atomic<bool> m_notifyEnable{false};

    /* prove: a client's import, which must prove the key it brings (it matches the certificate and
     * opens with its password) before the stored certificate takes further types. */
    uint32_t ImportExistingSrvCert(const CertKindPair &pair, CertSrvImportInfo *import, const std::string &key,
                                   const std::set<uint16_t> &flags, bool prove, bool gm);
    static std::unique_ptr<CertFileOperator> SrvOperator(const CertKindPair &pair, bool gm);
    uint32_t Save8021xPrvKey(const CertKindPair &pair, CertSrvImportInfo *import, const std::string &key);
    uint32_t SaveSrvCertFiles(const CertKindPair &pair, CertSrvImportInfo *import, CertificateInfo *record,
                              bool needSave);
    void RemoveSrvCertFiles(CertificateInfo *record);

    /* With the map lock held. */
    void AssignCertFlag(uint32_t flag, const std::string &key, bool deleteOrphans, const std::string &webKey);
    void RemoveSrvCert(const std::string &key);
    uint32_t DeleteCertFlags(CertDeleteSelector *selector, const CertId &id, const std::string &key);
    bool CanDeleteSrvCert(const CertificateInfo &record, uint32_t platform);
    bool IsAllSrvTypeUnsupported(const CertificateInfo &record);

private:
    /* The types a new default certificate serves: the old one's without 0x8000, or the defaults. */
    std::vector<uint32_t> DefaultCertTypes();
    uint32_t ImportZkDefaultCert(const std::string &text);
    uint32_t ImportProductCaCert(bool enabled, uint32_t bit, const char *file, const char *doneLog,
                                 const char *failLog);
    void FillEntry(const CertificateInfo &record, const std::set<uint16_t> &types, uint32_t map,
                   CertListEntry *entry);

    std::mutex useMu_;
    std::mutex jksMu_;
    uint32_t jksImportState_ = 0;
    std::map<std::string, uint32_t> useCount_;
};

/* Whether the keystore service is still down (the keystore's own hook; on this platform it
 * always runs). Tests put their own answer in its place; null restores the hook. */
bool ZkSrvNotStarted();
/* The device serial number, or 4 random bytes as a signed decimal when there is none. */
uint32_t GetDeviceSn(std::string *out);
/* The keystore holds the key of the certificate in the file: a keyless decrypt reverses a raw
 * public-key encryption made here. */
bool TestZkDefaultCert(const std::string &fileName);
/* 0 and the expiry when the keystore default certificate must be renewed; else 1. */
uint32_t CheckNeedUpdateCertZk(const std::string &fileName, int64_t *expiry);
/* The wait before a renewal (microseconds); null restores the real sleep. */
using CertSleepFunc = void (*)(uint32_t us);
void CertSetSleepForTest(CertSleepFunc sleep);
using CertZkSrvNotStartedFunc = bool (*)();
void CertSetZkSrvNotStartedForTest(CertZkSrvNotStartedFunc func);

/* For a verification: whether the key file opens with the password and belongs to the
 * certificate file (isPrivkeyPwdMatch); 0, 5 unreadable files, 16 no key or password. */
uint32_t CheckCertFileKeyMatch(const CertFilePathInfo &paths, CertVerifyResult *result);

}  // namespace cert

#endif
