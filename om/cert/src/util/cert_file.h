/*
 * The X.509 reader of the certificate service: a CertFile parses the PEM text of a certificate
 * or chain and answers questions about it (entry 0 is the leaf). It lives on the caller's stack
 * for one question; no OpenSSL object is shared across threads. Times of certificates are UTC
 * calendar fields, converted with timegm whatever the process's time zone.
 */
#ifndef CERT_FILE_H
#define CERT_FILE_H

#include <stdint.h>

#include <openssl/x509.h>

#include <ctime>
#include <string>
#include <vector>

namespace cert {

/* Overdue types. */
constexpr uint32_t kOverdue = 0u;
constexpr uint32_t kWillOverdue = 1u;
constexpr uint32_t kOverdueBoth = 2u;
constexpr uint32_t kOverdueNormal = 3u;
constexpr uint32_t kChainDaysMax = 4294967295u;

/* Paddings of GetRsaMaxDataLen. */
constexpr uint32_t kRsaPkcs1 = 1u;
constexpr uint32_t kRsaNone = 3u;
constexpr uint32_t kRsaOaep = 4u;

class CertFile {
public:
    CertFile() = default;
    ~CertFile();
    CertFile(const CertFile &) = delete;
    CertFile &operator=(const CertFile &) = delete;

    /* Reads every PEM entry of the text; count = entries read (certificates, keys, CRLs).
     * 1 when none of them carries a certificate. */
    uint32_t Parse(const std::string &text, uint32_t *count);
    uint32_t Parse(const std::string &text);
    size_t GetCertCount() const { return m_x509InfoList.size(); }

    uint32_t CheckPrvKeyMatch(const char *key, size_t len, const char *password);
    uint32_t GetIssuerName(std::string *out);
    uint32_t GetSubjectName(std::string *out);
    uint32_t GetSerialNumber(std::string *out);
    static std::string NormaliseSerial(const std::string &serial);
    uint32_t GetNotBefore(struct tm *out);
    uint32_t GetNotAfter(struct tm *out);
    uint32_t GetPubKeyBits(uint32_t *out);
    /* GM means SM2: an SM2 key, or an EC key on the SM2 curve. Any other EC key is ECDSA. */
    bool IsGmKey();
    static bool IsSm2Key(const EVP_PKEY *key);
    bool IsCaCert();
    /* Whether the leaf may act as a CA as OpenSSL judges it: basic constraints CA:TRUE, a v1
     * self-signed root, or a key usage for signing certificates; never with CA:FALSE. */
    bool IsUsableAsCa();
    bool IsWeakSignAlg();
    bool IsPubKeyLengthValid(uint32_t bits, bool skip);
    bool IsCertInUse(const struct tm &notBefore);
    uint32_t GetOverdueType(uint32_t thresholdDays);
    uint32_t GetChainMinDays(uint32_t thresholdDays);
    bool GetSecondCertNotAfter(int64_t *out);
    uint32_t GetRsaMaxDataLen(uint32_t padding);
    /* Raw RSA with the certificate's public key: len must be the modulus size, out receives as
     * many bytes. Only for checking a signature made by a key kept elsewhere. */
    uint32_t RsaPublicEncrypt(const uint8_t *data, int len, uint8_t *out);

    std::vector<X509_INFO *> m_x509InfoList;

private:
    X509 *Leaf() const;
    STACK_OF(X509_INFO) *parsed_ = nullptr;
};

/* The first PEM entry of the text, the caller's to free (X509_INFO_free); null on failure. */
X509_INFO *ParseFirstCertInfo(const std::string &text);
/* Appends the issuer common name of every entry of the text, in order. */
uint32_t GetCertListIssuer(const std::string &text, std::vector<std::string> *out);
/* Every PEM entry of the text (free with sk_X509_INFO_pop_free(..., X509_INFO_free)). */
STACK_OF(X509_INFO) *ParseCertStack(const std::string &text);
uint32_t GetTmOverdueType(const struct tm &notAfter, uint32_t thresholdDays);
/* 1 when b is later than a, 0 when equal, -1 when earlier or not comparable. */
int CompareTime(const struct tm &a, const struct tm &b);

/* The clock of the expiry rules (seconds since 1970); null restores the system clock. */
using CertNowFunc = int64_t (*)();
void CertSetNowForTest(CertNowFunc now);
int64_t CertNow();

}  // namespace cert

#endif
