// Import of service certificates.
#include <openssl/crypto.h>

#include <cstring>

#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Zeroes the private key and password bytes where they lie, in the caller's buffers. The pointers
// and lengths stay as they were, so a second call on the same import still works: ImportCert wipes
// once more after Save8021xPrvKey has already done so.
void WipeSecrets(CertSrvImportInfo *import)
{
    if (import->keyData != nullptr && import->keyLen != 0u) {
        OPENSSL_cleanse(import->keyData, import->keyLen);
    }
    if (import->pwd != nullptr && import->pwdLen != 0u) {
        OPENSSL_cleanse(import->pwd, import->pwdLen);
    }
}

// Tells ImportSrvCert whether the set holds at least one type a caller may ask for. An empty set
// gives false; the record is then stored with its types as they are and no merge follows.
bool HasRequestType(const std::set<uint16_t> &flags)
{
    for (uint16_t f : flags) {
        if (IsRequestSrvType(f)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The tests run in order of precedence and the first match decides. With needSave true and the TEE
// enabled, a set holding kSrvType8021X gives kKeySaveBoth even when gmFlag is set; without that
// type, gmFlag 1 gives kKeySaveFile and gmFlag 0 gives kKeySaveTee.
uint32_t GetPrvKeySavePolicy(bool needSave, uint16_t gmFlag, uint16_t jksFlag, const std::set<uint16_t> &flags)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "GetPrvKeySavePolicy: needSave:%d, gmFlag:%u, jksFlag:%u", needSave ? 1 : 0,
                 static_cast<unsigned>(gmFlag), static_cast<unsigned>(jksFlag));
    if (!needSave) {
        return kKeySaveNone;
    }
    if (!CertXml::Instance().EnableTEE()) {
        return kKeySaveFile;
    }
    if (flags.count(static_cast<uint16_t>(kSrvType8021X)) != 0u) {
        return kKeySaveBoth;
    }
    return gmFlag != 0u ? kKeySaveFile : kKeySaveTee;
}

// Checks the request, hands it to ImportSrvCert and wipes the caller's key and password on each
// way out after the null check, refusals included. A caller that wants to try again must fill the
// buffers anew.
uint32_t CertManagerSrv::ImportCert(const CertKindPair &pair, CertSrvImportInfo *import)
{
    if (import == nullptr) {
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import: srv cert start: input %d|%d|%d|%u|%u|%u", static_cast<int>(pair.kind),
                 static_cast<int>(pair.platform), static_cast<int>(import->srvTypeNum), import->certLen,
                 import->keyLen, import->pwdLen);
    uint32_t ret = 0u;
    if (pair.kind > kCertKindJks || pair.platform > 2u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import srv fail: error input type:%d|%d", static_cast<int>(pair.kind),
                     static_cast<int>(pair.platform));
        ret = 1u;
    } else if (GetCertNumOfPlatform(0u) >= kSrvCertMax) {
        // The count is taken for platform 0 whichever platform the pair names, and before the
        // certificate is parsed. At the limit a certificate that is already stored is refused as
        // well.
        CERT_SRV_LOG(CERT_SRV_ERR, "import: cur cert size %u out of max %d", GetCertNumOfPlatform(0u),
                     static_cast<int>(kSrvCertMax));
        ret = kCertErrCountMax;
    } else {
        // One unacceptable type refuses the whole request before anything is parsed or stored. A
        // null list skips the loop, whatever srvTypeNum says.
        for (uint32_t i = 0; import->srvTypes != nullptr && i < import->srvTypeNum; ++i) {
            if (!IsRequestSrvType(import->srvTypes[i])) {
                CERT_SRV_LOG(CERT_SRV_ERR, "import: certFlag[%u] 0x%x error", i, import->srvTypes[i]);
                ret = 1u;
                break;
            }
        }
        if (ret == 0u && pair.kind == kCertKindJks) {
            ret = 1u;
        }
    }
    if (ret != 0u) {
        WipeSecrets(import);
        return ret;
    }
    ret = ImportSrvCert(pair, import, true, false, 0u);
    WipeSecrets(import);
    return ret;
}

// Either extends the stored record with the same issuer and serial, or saves new files, adds a
// record and then assigns its types; a failure after the file save takes back what was stored. The
// import must not be null, and wiping its secrets on all paths is left to the caller.
uint32_t CertManagerSrv::ImportSrvCert(const CertKindPair &pair, CertSrvImportInfo *import, bool needSave,
                                       bool keepIndex, uint32_t index)
{
    // With storage enabled the certificate bytes are enough; without it the source path is
    // required too.
    const bool storage = StorageEnabled();
    if (import->certData == nullptr || import->certLen == 0u ||
        (!storage && (import->srcPath == nullptr || import->srcPathLen == 0u))) {
        CERT_SRV_LOG(CERT_SRV_ERR, import->certData == nullptr || import->certLen == 0u
                                       ? "fileBuf empty"
                                       : "disblesStorage, fileName could not empty");
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: error input");
        return 1u;
    }
    CertificateInfo rec;
    uint32_t ret = ParseImportCert(*import, &rec, keepIndex);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: parse certfile fail");
        return ret;
    }
    FillCertTypeFlags(import->srvTypes, import->srvTypeNum, &rec.srvTypes);
    if (CheckCertFlagsSupported(rec.srvTypes, rec.gmFlag != 0u, rec.jksFlag != 0u) != 0u) {
        return kCertErrFlag;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import: parse cert file successful");

    // The certificate stored under the index is replaced only once the new one is stored: a
    // failed save leaves it serving its types.
    std::string replaced;
    // The new certificate inherits the service types of the one it replaces, except
    // kSrvTypeOriginal. If the old record holds kSrvTypeOriginal and kSrvTypeSip and the request
    // brings kSrvTypeBfcp, rec ends up with kSrvTypeSip and kSrvTypeBfcp.
    if (keepIndex) {
        Lock lock(mu_);
        for (const auto &item : Map(0u)) {
            if (item.second != nullptr && item.second->index == index) {
                replaced = item.first;
                for (uint16_t t : item.second->srvTypes) {
                    if (t != kSrvTypeOriginal) {
                        rec.srvTypes.insert(t);
                    }
                }
                break;
            }
        }
    }
    const std::string key = MakeKey(rec.issuer, rec.serial);
    // The key is built from issuer and serial, so a hit means this certificate is already stored
    // and needs no new index. rec.srvTypes already includes the inherited types, so these are
    // passed on as well.
    if (HasCert(key, 0u)) {
        return ImportExistingSrvCert(pair, import, key, rec.srvTypes, needSave, rec.gmFlag != 0u);
    }
    rec.index = keepIndex ? index : NextCertId(0u);
    ret = SaveSrvCertFiles(pair, import, &rec, needSave);
    if (ret != 0u) {
        // The record is not in the map yet, so the files named in rec are all there is to undo.
        RemoveSrvCertFiles(&rec);
        CERT_SRV_LOG(CERT_SRV_ERR, "import: srv cert save file failed");
        return ret;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import: srv cert save file success");
    // The copy must be taken before the clear: the record is added without types, and
    // MergeCertTypeFlags then assigns them from this copy.
    const std::set<uint16_t> types = rec.srvTypes;
    const bool assign = HasRequestType(types);
    if (assign) {
        rec.srvTypes.clear();
    }
    if (AddCertInfo(key, rec, 0u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: add cert node fail");
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert failed %s", rec.issuer.c_str());
        RemoveSrvCertFiles(&rec);
        return 1u;
    }
    if (assign) {
        ret = MergeCertTypeFlags(key, types, true);
        // Only a result of 1 counts as a failure here. Any other value leaves the certificate
        // stored and the import successful.
        if (ret == 1u) {
            // Store and index stay in agreement: the record goes with its files.
            CERT_SRV_LOG(CERT_SRV_ERR, "import server cert failed %s", rec.issuer.c_str());
            Lock lock(mu_);
            RemoveSrvCert(key);
            return 1u;
        }
        ret = 0u;
    }
    // The old record goes last, after the new one is stored and has its types. The lock was
    // released since its key was noted, so the key is looked up again before the removal.
    if (!replaced.empty()) {
        Lock lock(mu_);
        if (Map(0u).count(replaced) != 0u) {
            RemoveSrvCert(replaced);
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "import server cert successful: %s", rec.issuer.c_str());
    return 0u;
}

// Binds the requested types to a certificate that is already stored, without saving the
// certificate again. On platform 0 an empty request ends with kCertErrNothingToChange; on the
// others it goes through the merge.
uint32_t CertManagerSrv::ImportExistingSrvCert(const CertKindPair &pair, CertSrvImportInfo *import,
                                               const std::string &key, const std::set<uint16_t> &flags, bool prove,
                                               bool gm)
{
    // Whoever holds only the public certificate must not bind the stored private key to another
    // service: the key brought with the certificate is checked as a new import's key is.
    if (prove && !flags.empty()) {
        // This check has to come before Save8021xPrvKey, which wipes the key and password that the
        // check reads.
        const uint32_t checked = SrvOperator(pair, gm)->CheckKeyBeforeSave(*import, true);
        if (checked != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: cert exist, key not proven %u", checked);
            return checked;
        }
    }
    if (flags.count(static_cast<uint16_t>(kSrvType8021X)) != 0u && Save8021xPrvKey(pair, import, key) != 0u) {
        return 1u;
    }
    uint32_t ret = 0u;
    if (pair.platform == 0u) {
        if (flags.empty()) {
            CERT_SRV_LOG(CERT_SRV_INFO, "import server cert no need: cert exist");
            return kCertErrNothingToChange;
        }
        // A request for kSrvType8021X alone goes through ModifyCertFlag; kSrvType8021X together
        // with kSrvTypeSip, for example, goes through the merge.
        if (flags.size() == 1u && *flags.begin() == kSrvType8021X) {
            ret = ModifyCertFlag(key, kSrvType8021X, true, true);
        } else {
            CERT_SRV_LOG(CERT_SRV_INFO, "import from platform all, but not noly 8021x");
            ret = MergeCertTypeFlags(key, flags, false);
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "import server cert %s", ret == 0u ? "successful" : "failed");
        (void)SetAlarmFlag(key, true);
        return ret;
    }
    if (MergeCertTypeFlags(key, flags, true) == 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: cert exist, modify flag fail");
        return 1u;
    }
    (void)SetAlarmFlag(key, true);
    CERT_SRV_LOG(CERT_SRV_INFO, "import server cert no need: cert exist");
    return 0u;
}

// Gives a stored certificate its key files if it lacks them. The lock is held from lookup to store
// update, so the record cannot be removed in between. The secrets in import are wiped on success
// and failure alike, so callers must finish with them first.
uint32_t CertManagerSrv::Save8021xPrvKey(const CertKindPair &pair, CertSrvImportInfo *import, const std::string &key)
{
    uint32_t ret = 0u;
    {
        Lock lock(mu_);
        auto it = Map(0u).find(key);
        if (it == Map(0u).end() || it->second == nullptr) {
            ret = 1u;
        } else {
            CertificateInfo &rec = *it->second;
            // Both files count as present only if each has a name and a nonzero size. In that case
            // nothing is written and the result is 0.
            const bool stored = rec.prvKeyFileSize != 0u && rec.prvKeyPwdFileSize != 0u &&
                                !rec.prvKeyFileName.empty() && !rec.prvKeyPwdFileName.empty();
            if (!stored) {
                // The work is done on a copy, so a failed key check or save leaves the record in
                // the map unchanged. For a certificate file "a.pem" the names become
                // "a.pem.prvkey" and "a.pem.psw".
                CertificateInfo updated = rec;
                if (StorageEnabled()) {
                    updated.prvKeyFileName = rec.certFileName + ".prvkey";
                    updated.prvKeyPwdFileName = rec.certFileName + ".psw";
                }
                CertFileOperator op(pair.kind, 0u);
                if (op.CheckKeyBeforeSave(*import, true) != 0u) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: check cert file fail");
                    ret = 1u;
                } else if (op.SavePrvKey(import, &updated, kKeySaveFile) != 0u) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: save cert file fail");
                    ret = 1u;
                } else {
                    rec = updated;
                    ret = CertXml::Instance().InsertSrvNode(key, rec);
                }
            }
        }
    }
    WipeSecrets(import);
    CERT_SRV_LOG(CERT_SRV_INFO, "import server cert : save 8021x ret %u", ret);
    return ret;
}

// Reads gmFlag, jksFlag and srvTypes from the record, so these must be set before the call. The
// key policy and the choice of operator both follow from them.
uint32_t CertManagerSrv::SaveSrvCertFiles(const CertKindPair &pair, CertSrvImportInfo *import,
                                          CertificateInfo *record, bool needSave)
{
    const uint32_t policy = GetPrvKeySavePolicy(needSave, record->gmFlag, record->jksFlag, record->srvTypes);
    const uint32_t ret = SrvOperator(pair, record->gmFlag != 0u)->SaveCertFile(import, policy, record);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import server cert fail: save cert file fail");
    }
    return ret;
}

std::unique_ptr<CertFileOperator> CertManagerSrv::SrvOperator(const CertKindPair &pair, bool gm)
{
    return std::unique_ptr<CertFileOperator>(gm ? new CertFileGmOperator(pair.kind, 0u)
                                                : new CertFileOperator(pair.kind, 0u));
}

// Clears each name once its file and backup are dealt with, so a repeated call finds nothing to
// do. The backup is dropped even when storage is disabled, while the file itself is only touched
// when it is enabled.
void CertManagerSrv::RemoveSrvCertFiles(CertificateInfo *record)
{
    for (std::string *name : {&record->certFileName, &record->prvKeyFileName, &record->prvKeyPwdFileName}) {
        if (name->empty()) {
            continue;
        }
        if (StorageEnabled()) {
            (void)remove(name->c_str());
        }
        (void)RemoveBackupCertFile(*name);
        name->clear();
    }
    if (!record->secretData.empty()) {
        // The bytes are overwritten before clear(), which by itself only sets the size to zero and
        // leaves the content in memory.
        OPENSSL_cleanse(record->secretData.data(), record->secretData.size());
        record->secretData.clear();
    }
}

uint32_t CertManagerSrv::OnJks2PemResult(uint32_t /*ret*/, uint32_t /*taskId*/)
{
    std::lock_guard<std::mutex> lock(jksMu_);
    if (jksImportState_ != 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "not doing jks2pem, err");
        return 1u;
    }
    return 1u;
}

}  // namespace cert
