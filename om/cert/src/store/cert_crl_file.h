/*
 * One certificate revocation list parsed with OpenSSL: issuer, update times, the signature check
 * against a CA text, writing it as PEM; and whether a certificate is revoked by the stored CRLs
 * of its own issuer. Lives on the caller's stack for one question.
 */
#ifndef CERT_CRL_FILE_H
#define CERT_CRL_FILE_H

#include <stdint.h>

#include <openssl/x509.h>

#include <ctime>
#include <string>
#include <vector>

namespace cert {

class CrlFile {
public:
    CrlFile() = default;
    ~CrlFile() { Release(); }
    CrlFile(const CrlFile &) = delete;
    CrlFile &operator=(const CrlFile &) = delete;

    /* PEM first, DER else; 0 or 1. */
    uint32_t Parse(const std::string &text);
    void Release();
    /* The issuer's common name (up to 127 characters). */
    uint32_t GetIssuerName(std::string *out);
    uint32_t GetNextUpdate(struct tm *out);
    uint32_t GetLastUpdate(struct tm *out);
    /* PEM, mode 0644; 0 without writing when file storage is disabled. */
    uint32_t Write(const std::string &path);
    /* 0 when one certificate of the CA text signed the list. */
    uint32_t VerifyByCa(const std::string &caText);
    X509_CRL *Get() const { return m_crl; }

private:
    X509_CRL *m_crl = nullptr;
};

/* 1 when a CRL among the files, issued under the certificate's own issuer name and signed by
 * a certificate of the CA texts whose subject is that name, lists the certificate; 0 otherwise. Unreadable
 * and unparsable files are skipped. */
uint32_t IsCertRevoked(const std::string &certText, const std::vector<std::string> &crlFiles,
                       const std::vector<std::string> &caTexts);

}  // namespace cert

#endif
