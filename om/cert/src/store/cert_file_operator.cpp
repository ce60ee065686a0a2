/*
 * Imports a certificate with its private key and password into the store, and deletes them again.
 * SaveCertFile runs the steps in order: check key and password, choose file names, write, back up
 * and hash the certificate, then store the key in a file, in the secure element, or in both. Paths
 * written on the way are remembered in written_ and backedUp_, so a failed import can remove its
 * files. CertFileGmOperator supplies gm versions of the match, password and encoding steps.
 * ExportPkcs12 stands apart and packs a certificate and key into a caller's buffer.
 */
#include "cert_file_operator.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_paths.h"
#include "cert_tee.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_pwdcheck.h"

namespace cert {
namespace {

// Null means the real writer, WriteBufToFile, is used.
std::atomic<CertOperatorWriteFunc> g_write{nullptr};

uint32_t StoreWrite(const std::string &path, const uint8_t *data, size_t len, uint32_t mode)
{
    // Loaded once into a local, so a change by another thread between the null test and the call
    // cannot lead to calling null.
    CertOperatorWriteFunc seam = g_write.load();
    return seam != nullptr ? seam(path, data, len, mode) : WriteBufToFile(path, data, len, mode);
}

// A non-null pointer with length 0 counts as no password.
bool HasPwd(const CertSrvImportInfo &import) { return import.pwd != nullptr && import.pwdLen != 0u; }

void Wipe(char *buf, uint32_t len)
{
    if (buf != nullptr && len != 0u) {
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not
        // read again.
        OPENSSL_cleanse(buf, len);
    }
}

bool HasSrvType(const CertificateInfo &record, uint32_t type)
{
    return record.srvTypes.count(static_cast<uint16_t>(type)) != 0u;
}

struct PassPhrase {
    const char *text;
};

// Serves OpenSSL's PEM readers. Returning the length means no terminating zero is needed: "secret"
// copies 6 bytes and returns 6. A missing or empty phrase returns -1, which makes the read fail.
// Passing a callback at all matters, because without one or a phrase OpenSSL's default would
// prompt on the terminal.
int PassCallback(char *buf, int size, int /*rwflag*/, void *u)
{
    const PassPhrase *pass = static_cast<const PassPhrase *>(u);
    if (pass == nullptr || pass->text == nullptr || size <= 0) {
        return -1;
    }
    size_t n = std::min(strlen(pass->text), static_cast<size_t>(size));
    if (n == 0u) {
        return -1;
    }
    std::memcpy(buf, pass->text, n);
    return static_cast<int>(n);
}

}  // namespace

// Passing null restores the real writer.
void CertOperatorSetWriteForTest(CertOperatorWriteFunc write) { g_write.store(write); }

CertFileOperator::CertFileOperator(uint32_t kind, uint32_t platform) : kind_(kind), platform_(platform) {}

CertFileOperator::~CertFileOperator() = default;

// Expects the password to have been checked already: an encrypted key that cannot be opened would
// end here as a mismatch too.
bool CertFileOperator::CheckCertKeyMatch(const CertSrvImportInfo &import)
{
    CertFile file;
    if (import.certData == nullptr || file.Parse(std::string(import.certData, import.certLen)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert file init fail");
        return false;
    }
    if (import.keyData == nullptr ||
        file.CheckPrvKeyMatch(import.keyData, import.keyLen, HasPwd(import) ? import.pwd : nullptr) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert file not match with prvKey");
        return false;
    }
    return true;
}

// False covers two cases, a check that could not be carried out, which is logged, and one that ran
// and found no match.
bool CertFileOperator::CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen)
{
    uint8_t match = 0;
    if (rsa::CheckPrvKeyPwdIsMatch(key, len, pwd, pwdLen, &match) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "prvkey pwd match check failed");
        return false;
    }
    return match != 0u;
}

uint32_t CertFileOperator::EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                                               const std::string &path)
{
    return rsa::EncodeCertKeyToFile(key, len, pwd, pwdLen, path);
}

// With storage off, SaveCertFileSteps takes the record's file names from the caller's own paths.
// They must not enter written_, or RemoveWritten would delete the caller's source files.
uint32_t CertFileOperator::WriteFile(const std::string &path, const uint8_t *data, size_t len)
{
    if (StoreWrite(path, data, len, kModePrivate) != 0u) {
        return 1u;
    }
    if (StorageEnabled()) {
        written_.push_back(path);
    }
    return 0u;
}

// Recorded only after success and only with storage on, so that the rollback touches just the
// backups made by this import.
uint32_t CertFileOperator::Backup(const std::string &path)
{
    if (BackupCertFile(path) != 0u) {
        return 1u;
    }
    if (StorageEnabled()) {
        backedUp_.push_back(path);
    }
    return 0u;
}

// Best effort: results are ignored, since the import has already failed and its error is what the
// caller gets. Clearing the lists makes a second call do nothing.
void CertFileOperator::RemoveWritten()
{
    for (const std::string &path : backedUp_) {
        (void)RemoveBackupCertFile(path);
    }
    for (const std::string &path : written_) {
        (void)remove(path.c_str());
    }
    backedUp_.clear();
    written_.clear();
}

// The length is tested before the strength check, so an overlong password is refused without being
// passed on. A plaintext key is accepted only with storage on, where it can be encoded under the
// password into a file; otherwise the answer is kCertErrWeakPwd. An encrypted key needs a password
// that opens it, and a missing and a wrong one both give kCertErrKeyPwd.
uint32_t CertFileOperator::CheckPrvKeyAndPwd(const CertSrvImportInfo &import)
{
    // A password longer than the request field can carry is refused as a weak one would be.
    if (HasPwd(import) && (import.pwdLen > CERT_PWD_MAX_LEN || VyraNormalPwdCheck(import.pwd) != 0u)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "pwd not empty but not safe");
        return kCertErrWeakPwd;
    }
    uint8_t plain = 0;
    if (GetPrvKeyPlaintextFlag(import.keyData, import.keyLen, &plain) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get prvkey plaintextflag failed");
        return kCertErrKeyExamine;
    }
    if (plain != 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "is plainText.");
        return StorageEnabled() ? kCertOk : kCertErrWeakPwd;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "not plainText.");
    if (!HasPwd(import)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "private key encrypt and no pw, can not import");
        return kCertErrKeyPwd;
    }
    if (CheckPrvKeyPwdIsMatch(import.keyData, import.keyLen, import.pwd, import.pwdLen)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "private key and pw match");
        return kCertOk;
    }
    CERT_SRV_LOG(CERT_SRV_ERR, "private key and pw not match");
    return kCertErrKeyPwd;
}

// The password is checked before the match so that a wrong one is reported as kCertErrKeyPwd and
// not as a key mismatch. With check false nothing is examined and the result is kCertOk.
uint32_t CertFileOperator::CheckKeyBeforeSave(const CertSrvImportInfo &import, bool check)
{
    if (!check) {
        return kCertOk;
    }
    uint32_t ret = CheckPrvKeyAndPwd(import);
    if (ret != kCertOk) {
        return ret;
    }
    if (!CheckCertKeyMatch(import)) {
        return kCertErrKeyMismatch;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "save: key and pwd check success");
    return kCertOk;
}

void CertFileOperator::GetCertDirAndKind(std::string *dir, std::string *kind) const
{
    // JKS entries share the folder and name kind of server certificates. The platform matters only
    // for the remaining kinds, where 1 selects the manager's CA folder.
    if (kind_ == kCertKindServer || kind_ == kCertKindJks) {
        *dir = GetSrvCertDir();
        *kind = "sev";
        return;
    }
    *dir = platform_ == 1u ? GetManagerCaCertDir() : GetCaCertDir();
    *kind = "ca";
}

uint32_t CertFileOperator::GenerateCertFileNames(CertificateInfo *record, uint32_t policy)
{
    std::string dir;
    std::string kind;
    GetCertDirAndKind(&dir, &kind);
    if (dir.empty() || generateFileName(dir, kind, "pem", &record->certFileName) != 0u) {
        return 1u;
    }
    // The key and password names extend the full certificate name: /d/a.pem gives /d/a.pem.prvkey
    // and /d/a.pem.psw. When the key is not kept in files both fields stay as the caller left
    // them.
    if ((policy == kKeySaveFile || policy == kKeySaveBoth) && StorageEnabled()) {
        record->prvKeyFileName = record->certFileName + ".prvkey";
        record->prvKeyPwdFileName = record->certFileName + ".psw";
    }
    return 0u;
}

// Wraps the steps with the rollback. The lists are emptied first, so a failure removes nothing
// recorded by an earlier import. They are members used without a lock, so two saves on one object
// must not overlap.
uint32_t CertFileOperator::SaveCertFile(CertSrvImportInfo *import, uint32_t policy, CertificateInfo *record)
{
    written_.clear();
    backedUp_.clear();
    uint32_t ret = SaveCertFileSteps(import, policy, record);
    if (ret != kCertOk) {
        RemoveWritten();
    }
    written_.clear();
    backedUp_.clear();
    return ret;
}

// The input, key and password checks come before the first write, so a refused import leaves no
// file behind. Its early returns after that point rely on SaveCertFile to remove what was written.
uint32_t CertFileOperator::SaveCertFileSteps(CertSrvImportInfo *import, uint32_t policy, CertificateInfo *record)
{
    if (import == nullptr || record == nullptr || import->certData == nullptr || import->certLen == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "input param err");
        return kCertErrInput;
    }
    if (policy != kKeySaveNone) {
        // A password is required even for a plaintext key, because the file form encodes the key
        // under it and stores the password as well.
        if (import->keyData == nullptr || import->keyLen == 0u || !HasPwd(*import)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "input param err");
            return kCertErrInput;
        }
        uint32_t ret = CheckPrvKeyAndPwd(*import);
        if (ret != kCertOk) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert key check err");
            CERT_SRV_LOG(CERT_SRV_ERR, "save: key and pwd check failed");
            return ret;
        }
        if (!CheckCertKeyMatch(*import)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "save: key and pwd check failed");
            return kCertErrKeyMismatch;
        }
        CERT_SRV_LOG(CERT_SRV_INFO, "save: key and pwd check success");
    }

    // Without storage the record just remembers where the caller's files are. A null keyPath
    // leaves the key name unchanged.
    if (!StorageEnabled()) {
        record->certFileName = import->srcPath != nullptr ? std::string(import->srcPath, import->srcPathLen) : "";
        if (import->keyPath != nullptr) {
            record->prvKeyFileName = std::string(import->keyPath, import->keyPathLen);
        }
    } else if (CertXml::Instance().KeepFileName()) {
        if (import->srcPath == nullptr || import->srcPathLen == 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "input param err");
            return kCertErrInput;
        }
        // Only a plain name is kept: "", "." and ".." would name the folder or its parent.
        const std::string name = BaseName(std::string(import->srcPath, import->srcPathLen));
        if (name.empty() || name == "." || name == "..") {
            CERT_SRV_LOG(CERT_SRV_ERR, "input param err");
            return kCertErrInput;
        }
        std::string dir;
        std::string kind;
        GetCertDirAndKind(&dir, &kind);
        // The two parts are joined without a separator, so dir has to end in one.
        record->certFileName = dir + name;
        if ((policy == kKeySaveFile || policy == kKeySaveBoth)) {
            record->prvKeyFileName = record->certFileName + ".prvkey";
            record->prvKeyPwdFileName = record->certFileName + ".psw";
        }
    } else if (GenerateCertFileNames(record, policy) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "generate cert file name err");
        return kCertErrFile;
    }

    // Written before the key, so that a certificate that cannot be stored stops the import while
    // the key is still untouched.
    if (WriteFile(record->certFileName, reinterpret_cast<const uint8_t *>(import->certData), import->certLen) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save cert file err");
        return kCertErrFile;
    }
    // The hash is taken from the imported bytes and not by reading the file back.
    if (Backup(record->certFileName) != 0u ||
        GenBufHash(reinterpret_cast<const uint8_t *>(import->certData), import->certLen, &record->certSha256) != 0u) {
        return kCertErrFile;
    }

    // Has to run before SavePrvKey, which wipes the key and password this step needs. Without a
    // key the export fails, so an 802.1X server certificate is refused even under kKeySaveNone.
    if (kind_ == kCertKindServer && HasSrvType(*record, kSrvType8021x)) {
        // The keystore entry of the 802.1X certificate; the keystore itself is not on this
        // platform, so the entry is only built (which proves key and certificate usable).
        std::vector<uint8_t> p12(kPkcs12BufLen, 0u);
        // Goes in as the buffer's capacity and comes back as the encoded size.
        int len = static_cast<int>(p12.size());
        // ExportPkcs12 takes zero-terminated text, while the import gives pointer and length,
        // hence the string copies.
        const std::string cert(import->certData, import->certLen);
        std::string key = import->keyData != nullptr ? std::string(import->keyData, import->keyLen) : "";
        const char *pwd = HasPwd(*import) ? import->pwd : "";
        uint32_t ret = ExportPkcs12(cert.c_str(), key.c_str(), pwd, pwd, p12.data(), &len, GetKeystoreName(*record));
        // The copy of the key is wiped on success and failure alike, before ret is looked at; the
        // built entry holds the key too and goes the same way.
        if (!key.empty()) {
            OPENSSL_cleanse(&key[0], key.size());
        }
        OPENSSL_cleanse(p12.data(), p12.size());
        if (ret != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "save: save key and pwd error");
            return kCertErrFile;
        }
    }

    if (policy != kKeySaveNone) {
        CERT_SRV_LOG(CERT_SRV_INFO, "save: save key and pwd start");
        return SavePrvKey(import, record, policy);
    }
    return kCertOk;
}

// With kKeySaveBoth both stores are tried even if the first fails, and one failure makes the
// result non-zero. The key and password are wiped in the caller's buffers whatever the outcome,
// while the lengths stay, so the import cannot be used again afterwards.
uint32_t CertFileOperator::SavePrvKey(CertSrvImportInfo *import, CertificateInfo *record, uint32_t policy)
{
    uint32_t ret = 0u;
    if (import == nullptr || record == nullptr) {
        return 1u;
    }
    if (policy == kKeySaveFile || policy == kKeySaveBoth) {
        ret |= SavePrvKeyToFile(*import, record);
    }
    if (policy == kKeySaveTee || policy == kKeySaveBoth) {
        ret |= ImportPrvKeyToTee(*import, *record);
    }
    Wipe(import->keyData, import->keyLen);
    Wipe(import->pwd, import->pwdLen);
    return ret;
}

// A plaintext key is encoded under the password and an encrypted one is stored as it came. The
// password file is written last, after the key file has its backup and hash.
uint32_t CertFileOperator::SavePrvKeyToFile(const CertSrvImportInfo &import, CertificateInfo *record)
{
    record->prvKeyFileSize = import.keyLen;
    record->prvKeyPwdFileSize = import.pwdLen;
    uint8_t plain = 0;
    if (GetPrvKeyPlaintextFlag(import.keyData, import.keyLen, &plain) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get prvkey plaintextflag failed when saving private");
        return 1u;
    }
    if (plain != 0u) {
        if (!StorageEnabled()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "not enable storage,can't save prv key file");
            return 1u;
        }
        // The encoder writes the file itself instead of going through WriteFile, so the path is
        // added to written_ by hand; without that a later failure would leave the key file behind.
        if (EncodeCertKeyToFile(import.keyData, import.keyLen, import.pwd, import.pwdLen, record->prvKeyFileName) !=
            0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "encode prvKey error");
            return 1u;
        }
        written_.push_back(record->prvKeyFileName);
        // Encoding changes the text, so the size recorded from the import is replaced by the size
        // of the file.
        record->prvKeyFileSize = static_cast<uint32_t>(CertGetFileSize(record->prvKeyFileName));
    } else if (WriteFile(record->prvKeyFileName, reinterpret_cast<const uint8_t *>(import.keyData), import.keyLen) !=
               0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save prvkey err");
        return 1u;
    }
    if (Backup(record->prvKeyFileName) == 0u) {
        // The hash has to describe the stored bytes. For a plaintext key these exist only in the
        // encoded file, while an encrypted key is stored unchanged and can be hashed from the
        // buffer.
        uint32_t digest = plain != 0u ? GenFileHash(record->prvKeyFileName, &record->prvKeySha256)
                                      : GenBufHash(reinterpret_cast<const uint8_t *>(import.keyData), import.keyLen,
                                                   &record->prvKeySha256);
        if (digest != 0u) {
            return 1u;
        }
    } else {
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "save prvkey to ree success");
    return SavePrvKeyPwd(record->prvKeyPwdFileName, import.pwd, import.pwdLen, record);
}

// The password reaches the store only in encrypted form, and the recorded hash covers those
// encrypted bytes, not the password.
uint32_t CertFileOperator::SavePrvKeyPwd(const std::string &path, const char *pwd, uint32_t pwdLen,
                                         CertificateInfo *record)
{
    uint32_t len = 0;
    if (VyraOmKeymGetSecretDataLen(pwdLen, &len) != 0u || len == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get prvKeyPwd encode len error");
        return 1u;
    }
    // The client's encrypt writes up to its whole output field whatever the length asked for.
    std::vector<uint8_t> buf(std::max<uint32_t>(len, KEYM_SECRET_MAX), 0u);
    uint32_t outLen = static_cast<uint32_t>(buf.size());
    // outLen enters as the capacity and returns as the bytes produced. It is checked against the
    // buffer before being used as a length, because the write, the hash and the copy below all
    // read that many bytes.
    uint32_t ret = VyraOmKeymEncrypt(CERT_KEYM_KEY_ID, pwd, pwdLen, buf.data(), &outLen);
    if (ret != 0u || outLen == 0u || outLen > buf.size()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "encode prvKeyPwd error:%u", ret);
        OPENSSL_cleanse(buf.data(), buf.size());
        return 1u;
    }
    ret = 0u;
    if (WriteFile(path, buf.data(), outLen) != 0u) {
        ret = 1u;
    } else if (Backup(path) != 0u || GenBufHash(buf.data(), outLen, &record->prvKeyPwdSha256) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save prvKeyPwd ret:%u", 1u);
        ret = 1u;
    } else if (!StorageEnabled()) {
        // KeepSecretData: without files the protected bytes stay with the record.
        record->secretData.assign(buf.begin(), buf.begin() + outLen);
    }
    OPENSSL_cleanse(buf.data(), buf.size());
    CERT_SRV_LOG(CERT_SRV_INFO, "save prvKeyPwd ret:%u", ret);
    return ret;
}

uint32_t CertFileOperator::ImportPrvKeyToTee(const CertSrvImportInfo &import, const CertificateInfo &record)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "import prvKey issuer:%s, id:%d", record.issuer.c_str(),
                 static_cast<int>(record.index));
    // The slot is cleared before the import. The result of the delete is only logged, and the
    // import alone decides the outcome.
    const int del = tee::ObjectDelete(record.index);
    CERT_SRV_LOG(CERT_SRV_INFO, "del prvkey %u from tee ret:0x%x", record.index, static_cast<unsigned>(del));
    const int r = tee::ImportRsaPriKey(record.index, import.keyData, import.keyLen, import.pwd != nullptr ? import.pwd : "");
    if (r != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import prvKey %u fail:0x%x", record.index, static_cast<unsigned>(r));
        return 1u;
    }
    return 0u;
}

// The parts are joined without separators: issuer CA1 and serial 02 give server_CA102 for a server
// and ca_CA102 for a CA file. Other kinds get no prefix.
std::string CertFileOperator::GetKeystoreName(const CertificateInfo &record) const
{
    if (kind_ == kCertKindServer) {
        return "server_" + record.issuer + record.serial;
    }
    if (kind_ == kCertKindCaFile) {
        return "ca_" + record.issuer + record.serial;
    }
    return record.issuer + record.serial;
}

// Removing files is best effort and does not affect the result; 1 is returned only when the secure
// element refuses the delete.
uint32_t CertFileOperator::DeletePrvKey(const CertificateInfo &record)
{
    if (StorageEnabled()) {
        for (const std::string *name : {&record.prvKeyFileName, &record.prvKeyPwdFileName}) {
            // An empty name means that no such file was recorded for this certificate.
            if (!name->empty()) {
                (void)remove(name->c_str());
                (void)RemoveBackupCertFile(*name);
            }
        }
    }
    // GM and JKS keys never reach the secure element, nor any key while it is not in use; its
    // object 0 is the device's default key.
    if (record.gmFlag == 1u || record.jksFlag == 1u || record.index == 0u || keepTeeKey_ ||
        !CertXml::Instance().EnableTEE()) {
        return 0u;
    }
    if (tee::ObjectDelete(record.index) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "dele prvKey fail %s", record.issuer.c_str());
        return 1u;
    }
    return 0u;
}

// Returns 0 on every path, so a key or file that could not be removed does not stop the caller.
// The key is handled before the storage test, because a key in the secure element can exist when
// no files do.
uint32_t CertFileOperator::DeleteCertFiles(const CertificateInfo &record)
{
    if (kind_ == kCertKindServer || kind_ == kCertKindJks) {
        (void)DeletePrvKey(record);
    }
    if (!StorageEnabled()) {
        return 0u;
    }
    if (!record.certFileName.empty()) {
        (void)remove(record.certFileName.c_str());
        (void)RemoveBackupCertFile(record.certFileName);
    }
    // A JKS record names a second file, the JKS file, besides the certificate file.
    if (record.jksFlag == 1u && !record.jksFileName.empty()) {
        (void)remove(record.jksFileName.c_str());
        (void)RemoveBackupCertFile(record.jksFileName);
    }
    return 0u;
}

CertFileGmOperator::CertFileGmOperator(uint32_t kind, uint32_t platform) : CertFileOperator(kind, platform)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "gm symbol init ret %u", 0u);
}

CertFileGmOperator::~CertFileGmOperator() { CERT_SRV_LOG(CERT_SRV_INFO, "gm symbol uninit ret %u", 0u); }

// Passes the whole import on, where 0 means a match, instead of parsing the certificate through
// CertFile.
bool CertFileGmOperator::CheckCertKeyMatch(const CertSrvImportInfo &import)
{
    return GmCheckCertPrvKeyIsMatch(&import) == 0u;
}

bool CertFileGmOperator::CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen)
{
    uint8_t match = 0;
    if (gm::CheckPrvKeyPwdIsMatch(key, len, pwd, pwdLen, &match) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "gm prvkey pwd match check failed");
        return false;
    }
    return match != 0u;
}

uint32_t CertFileGmOperator::EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                                                 const std::string &path)
{
    return gm::EncodeCertKeyToFile(key, len, pwd, pwdLen, path);
}

// *len is the capacity on entry and the encoded size on success; on failure neither it nor the
// buffer is changed. The texts must end in a zero byte, because the length -1 makes OpenSSL
// measure them with strlen. Null text is read as empty and fails to parse.
uint32_t ExportPkcs12(const char *certPem, const char *keyPem, const char *keyPwd, const char *p12Pwd, uint8_t *out,
                      int *len, const std::string &friendlyName)
{
    if (out == nullptr || len == nullptr || *len <= 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Invalid output buffer");
        return kCertErrFile;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(certPem != nullptr ? certPem : "", -1),
                                                       BIO_free);
    // Without a phrase the callback returns -1, so a certificate in encrypted PEM form fails
    // instead of prompting.
    PassPhrase none{nullptr};
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        certBio != nullptr ? PEM_read_bio_X509(certBio.get(), nullptr, PassCallback, &none) : nullptr, X509_free);
    if (cert == nullptr) {
        // Empties the thread's OpenSSL error queue, so a later caller does not take this failure
        // for its own.
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "Failed to parse certificate");
        return kCertErrFile;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem != nullptr ? keyPem : "", -1), BIO_free);
    // Consulted only when the key is encrypted; a plaintext key loads whatever the phrase is.
    PassPhrase pass{keyPwd};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyBio != nullptr ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, PassCallback, &pass) : nullptr,
        EVP_PKEY_free);
    if (key == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "Failed to parse private key");
        return kCertErrFile;
    }
    // PKCS12_create also verifies that the key belongs to the certificate and returns null if not.
    // The zeros select OpenSSL's default algorithms and iteration counts.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        PKCS12_create(p12Pwd, friendlyName.c_str(), key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0), PKCS12_free);
    if (p12 == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "Failed to create PKCS#12");
        return kCertErrFile;
    }
    unsigned char *der = nullptr;
    // With der null, i2d_PKCS12 allocates the output itself, and it has to be freed below.
    int derLen = i2d_PKCS12(p12.get(), &der);
    if (derLen <= 0 || der == nullptr) {
        ERR_clear_error();
        CERT_SRV_LOG(CERT_SRV_ERR, "Failed to export PKCS#12");
        return kCertErrFile;
    }
    uint32_t ret = kCertOk;
    // With a capacity of 4096, an encoding of 2500 bytes is copied and *len becomes 2500; one of
    // 5000 is refused and *len stays 4096.
    if (derLen > *len) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Output buffer too small, required=%d, provided=%d", derLen, *len);
        ret = kCertErrFile;
    } else {
        std::memcpy(out, der, static_cast<size_t>(derLen));
        *len = derLen;
    }
    // The encoding contains the private key, so it is wiped as it is freed, also when it did not
    // fit.
    OPENSSL_clear_free(der, static_cast<size_t>(derLen));
    return ret;
}

}  // namespace cert
