/*
 * The certificate file operators: for one import or one deletion a manager creates an operator
 * on its stack, and the operator checks key and password, names the files, writes certificate,
 * key and password files with their backups and digests, and protects the key password through
 * the key-management service. CertFileOperator serves certificates with RSA (or any non-EC) keys,
 * CertFileGmOperator those with EC keys, SM2 included. A failed save removes every file it wrote
 * in that call, so no unindexed private key is ever left behind.
 */
#ifndef CERT_FILE_OPERATOR_H
#define CERT_FILE_OPERATOR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "cert_index.h"
#include "cert_key_codec.h"

namespace cert {

/* Certificate kinds. */
constexpr uint32_t kCertKindServer = 0u;
constexpr uint32_t kCertKindCaFile = 1u;
constexpr uint32_t kCertKindCrl = 2u;
constexpr uint32_t kCertKindJks = 3u;

/* Results of the operators. */
constexpr uint32_t kCertOk = 0u;
constexpr uint32_t kCertErrInput = 1u;
constexpr uint32_t kCertErrFile = 6u;
constexpr uint32_t kCertErrWeakPwd = 13u;
constexpr uint32_t kCertErrKeyMismatch = 14u;
constexpr uint32_t kCertErrKeyPwd = 15u;
constexpr uint32_t kCertErrKeyExamine = 16u;

/* Where a key is kept. */
constexpr uint32_t kKeySaveNone = 0u;
constexpr uint32_t kKeySaveTee = 1u;
constexpr uint32_t kKeySaveFile = 2u;
constexpr uint32_t kKeySaveBoth = 3u;

/* The key-management key id under which key passwords are protected. */
#define CERT_KEYM_KEY_ID "omcertificate"
/* The keystore entry of an 802.1X server certificate. */
constexpr size_t kPkcs12BufLen = 4096u;
constexpr uint32_t kSrvType8021x = 257u;

class CertFileOperator {
public:
    CertFileOperator(uint32_t kind, uint32_t platform);
    virtual ~CertFileOperator();
    CertFileOperator(const CertFileOperator &) = delete;
    CertFileOperator &operator=(const CertFileOperator &) = delete;

    virtual bool CheckCertKeyMatch(const CertSrvImportInfo &import);
    virtual bool CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen);
    virtual uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                                         const std::string &path);

    /* Stores one certificate whose record the caller has parsed (index and types set). */
    uint32_t SaveCertFile(CertSrvImportInfo *import, uint32_t policy, CertificateInfo *record);
    uint32_t CheckKeyBeforeSave(const CertSrvImportInfo &import, bool check);
    /* Key and password files (and the TEE); the caller's key and password are wiped. */
    uint32_t SavePrvKey(CertSrvImportInfo *import, CertificateInfo *record, uint32_t policy);
    uint32_t DeleteCertFiles(const CertificateInfo &record);
    uint32_t DeletePrvKey(const CertificateInfo &record);
    std::string GetKeystoreName(const CertificateInfo &record) const;
    uint32_t CheckPrvKeyAndPwd(const CertSrvImportInfo &import);
    /* The folder of the operator's files (with its separator) and the kind word of its names. */
    void GetCertDirAndKind(std::string *dir, std::string *kind) const;
    uint32_t GenerateCertFileNames(CertificateInfo *record, uint32_t policy);
    /* Protects the password under the current key and writes it with its backup and digest (or,
     * without storage, keeps the protected bytes with the record). */
    uint32_t SavePrvKeyPwd(const std::string &path, const char *pwd, uint32_t pwdLen, CertificateInfo *record);

    /* The secure element's key object of the record's index now belongs to the record that
     * replaced it under the same index: deleting the record leaves it in place. */
    void KeepTeeKey(bool keep) { keepTeeKey_ = keep; }

    uint32_t Kind() const { return kind_; }
    uint32_t Platform() const { return platform_; }

private:
    uint32_t SaveCertFileSteps(CertSrvImportInfo *import, uint32_t policy, CertificateInfo *record);
    uint32_t SavePrvKeyToFile(const CertSrvImportInfo &import, CertificateInfo *record);
    uint32_t ImportPrvKeyToTee(const CertSrvImportInfo &import, const CertificateInfo &record);
    /* Writes through the store's writer and remembers the file for the rollback of a failure. */
    uint32_t WriteFile(const std::string &path, const uint8_t *data, size_t len);
    uint32_t Backup(const std::string &path);
    void RemoveWritten();

    uint32_t kind_;
    uint32_t platform_;
    bool keepTeeKey_ = false;
    std::vector<std::string> written_;
    std::vector<std::string> backedUp_;
};

class CertFileGmOperator : public CertFileOperator {
public:
    CertFileGmOperator(uint32_t kind, uint32_t platform);
    ~CertFileGmOperator() override;

    bool CheckCertKeyMatch(const CertSrvImportInfo &import) override;
    bool CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen) override;
    uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                                 const std::string &path) override;
};

/* The certificate and key (opened with its password) as DER PKCS #12 under the PKCS #12 password,
 * into out (len: its size in, the structure's length out); 0 or 6. */
uint32_t ExportPkcs12(const char *certPem, const char *keyPem, const char *keyPwd, const char *p12Pwd, uint8_t *out,
                      int *len, const std::string &friendlyName);

/* The seam of the store's file writer: tests fail a chosen write. Null restores the writer. */
using CertOperatorWriteFunc = uint32_t (*)(const std::string &path, const uint8_t *data, size_t len, uint32_t mode);
void CertOperatorSetWriteForTest(CertOperatorWriteFunc write);

}  // namespace cert

#endif
