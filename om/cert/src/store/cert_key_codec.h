/*
 * The private-key codecs of the certificate store: they examine, check and store the PEM private
 * keys that come with imported certificates. The generic set reads keys of any type (RSA
 * certificates); the GM set reads EC keys, SM2 included. Keys are stored only encrypted under the
 * import password, as PKCS #8 with a PBKDF2-derived key: AES-256-CBC for the generic set, SM4-CBC
 * for the GM set. Nothing keeps state; the library never prompts for a pass phrase.
 * Results: 0 success, 1 failure; flags through the output byte.
 */
#ifndef CERT_KEY_CODEC_H
#define CERT_KEY_CODEC_H

#include <stdint.h>

#include <string>

namespace cert {

/* The import request as the file operators receive it. The caller owns every buffer; the key
 * and the password are wiped by the operators after a key save. Built from message data by the
 * managers, never copied from message bytes (it holds pointers). */
struct CertSrvImportInfo {
    const char *srcPath = nullptr;
    uint32_t srcPathLen = 0;
    const uint32_t *srvTypes = nullptr;
    uint32_t srvTypeNum = 0;
    const char *certData = nullptr;
    uint32_t certLen = 0;
    char *keyData = nullptr;
    uint32_t keyLen = 0;
    const char *keyPath = nullptr;
    uint32_t keyPathLen = 0;
    char *pwd = nullptr;  // NUL-terminated
    uint32_t pwdLen = 0;
};

/* flag = 1 when the text is a PEM private key that opens without any pass phrase. */
uint32_t GetPrvKeyPlaintextFlag(const char *key, uint32_t len, uint8_t *flag);

namespace rsa {
/* Writes the plain key as an encrypted PKCS #8 PEM (AES-256-CBC) of mode 0600 to the path. */
uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                             const std::string &path);
/* match = 1 when the password opens the key; result 1 only for missing input. */
uint32_t CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, uint8_t *match);
}  // namespace rsa

namespace gm {
/* The same for EC and SM2 keys, the stored key encrypted with SM4-CBC. */
uint32_t EncodeCertKeyToFile(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen,
                             const std::string &path);
uint32_t CheckPrvKeyPwdIsMatch(const char *key, uint32_t len, const char *pwd, uint32_t pwdLen, uint8_t *match);
}  // namespace gm

/* 0 when the import's key (opened with its password) belongs to the first certificate of its
 * certificate text; 1 otherwise. */
uint32_t GmCheckCertPrvKeyIsMatch(const CertSrvImportInfo *import);

}  // namespace cert

#endif
