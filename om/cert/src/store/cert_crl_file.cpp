/*
 * Loads one revocation list into OpenSSL form, answers questions about it, and decides whether a
 * certificate is revoked. A CrlFile owns a single X509_CRL: Parse fills it, the getters, Write and
 * VerifyByCa work on it, and Release drops it. IsCertRevoked builds one CrlFile per path and
 * filters by issuer name, then by signature, before it looks the certificate up. Apart from the
 * pointer inside each CrlFile, no state is kept between calls.
 */
#include "cert_crl_file.h"

#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {
namespace {

// The size includes the terminating zero, so a common name of 200 bytes comes back as its first
// 127.
constexpr int kIssuerMax = 128;

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Turns OpenSSL's 1 for success into the 0 used here. Callers must rule out a null time first:
// ASN1_TIME_to_tm takes null as a request for the current time and would report success.
uint32_t TimeOf(const ASN1_TIME *t, struct tm *out)
{
    std::memset(out, 0, sizeof(*out));
    return ASN1_TIME_to_tm(t, out) == 1 ? 0u : 1u;
}

std::string CommonName(const X509_NAME *name)
{
    char cn[kIssuerMax] = {0};
    // OpenSSL returns -1 when the name has no common name entry. That case and a null name both
    // end as an empty string, which GetIssuerName treats as an error.
    if (name == nullptr ||
        X509_NAME_get_text_by_NID(const_cast<X509_NAME *>(name), NID_commonName, cn, sizeof(cn)) < 0) {
        return "";
    }
    return cn;
}

/* Whether a certificate of the CA text whose subject is the list's issuer signed the list. */
bool SignedByNamedCa(X509_CRL *crl, const std::string &caText)
{
    // The stack belongs to this function and is freed with its entries after the loop. The subject
    // and the key used inside the loop are borrowed from those entries.
    STACK_OF(X509_INFO) *stack = ParseCertStack(caText);
    if (stack == nullptr) {
        return false;
    }
    bool ok = false;
    for (int i = 0; i < sk_X509_INFO_num(stack) && !ok; ++i) {
        X509_INFO *info = sk_X509_INFO_value(stack, i);
        // A PEM entry can hold a key or a list instead of a certificate, so x509 may be null. A CA
        // with another subject is passed over even if its key would verify the list.
        if (info == nullptr || info->x509 == nullptr ||
            X509_NAME_cmp(X509_get_subject_name(info->x509), X509_CRL_get_issuer(crl)) != 0) {
            continue;
        }
        EVP_PKEY *key = X509_get0_pubkey(info->x509);
        ok = key != nullptr && X509_CRL_verify(crl, key) == 1;
    }
    sk_X509_INFO_pop_free(stack, X509_INFO_free);
    return ok;
}

}  // namespace

void CrlFile::Release()
{
    X509_CRL_free(m_crl);
    m_crl = nullptr;
}

uint32_t CrlFile::Parse(const std::string &text)
{
    // The earlier list goes first, so a failed parse leaves the object empty instead of still
    // answering from the old list.
    Release();
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (bio == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "Failed to create BIO");
        return 1u;
    }
    m_crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr);
    if (m_crl != nullptr) {
        CERT_SRV_LOG(CERT_SRV_INFO, "parse crl with pem success");
        return 0u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "parse crl with der");
    // d2i_X509_CRL moves the pointer it is given past the bytes it has read, so it gets a local
    // one. Decoding starts again at the first byte, whatever the PEM attempt consumed.
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    m_crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(text.size()));
    if (m_crl == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "parse crlBuf fail, m_crl is null");
        return 1u;
    }
    return 0u;
}

uint32_t CrlFile::GetIssuerName(std::string *out)
{
    if (m_crl == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "m_crl null");
        return 1u;
    }
    const X509_NAME *name = X509_CRL_get_issuer(m_crl);
    std::string cn = CommonName(name);
    if (cn.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_get_issuer_name error   ");
        return 1u;
    }
    *out = cn;
    CERT_SRV_LOG(CERT_SRV_INFO, "X509_get_issuer_name ok");
    CERT_SRV_LOG(CERT_SRV_INFO, "get issuer name:%s", out->c_str());
    return 0u;
}

uint32_t CrlFile::GetNextUpdate(struct tm *out)
{
    if (m_crl == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "m_crl null");
        return 1u;
    }
    const ASN1_TIME *t = X509_CRL_get0_nextUpdate(m_crl);
    // The next update time is optional in a list, so null can occur in a well-formed one; it is
    // reported as an error and *out stays untouched. The converted time is in GMT.
    if (t == nullptr || TimeOf(t, out) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_CRL_get_nextUpdate error   ");
        return 1u;
    }
    return 0u;
}

uint32_t CrlFile::GetLastUpdate(struct tm *out)
{
    if (m_crl == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "m_crl null");
        return 1u;
    }
    const ASN1_TIME *t = X509_CRL_get0_lastUpdate(m_crl);
    if (t == nullptr || TimeOf(t, out) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509_CRL_get0_lastUpdate error   ");
        return 1u;
    }
    return 0u;
}

uint32_t CrlFile::Write(const std::string &path)
{
    // This test comes before the null check, so with storage off the call succeeds even when no
    // list has been parsed.
    if (!CertXml::Instance().EnableStorage()) {
        return 0u;
    }
    if (m_crl == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write x509 fail");
        return 1u;
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio == nullptr || PEM_write_bio_X509_CRL(bio.get(), m_crl) != 1) {
        CERT_SRV_LOG(CERT_SRV_ERR, "write x509 fail");
        return 1u;
    }
    char *data = nullptr;
    // data points into the BIO's own memory, so bio has to stay alive until the write has
    // returned.
    const long len = BIO_get_mem_data(bio.get(), &data);
    if (len <= 0 || WriteBufToFile(path, reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(len),
                                   kModePublic) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "open file:%s err", BaseName(path).c_str());
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "write x509 crl success, ret:%d", static_cast<int>(len));
    return 0u;
}

// Unlike SignedByNamedCa, this does not compare names: a certificate of the text whose key
// verifies the signature is enough. The loop stops at the first such certificate, and anyCert only
// selects the log message.
uint32_t CrlFile::VerifyByCa(const std::string &caText)
{
    if (m_crl == nullptr) {
        return 1u;
    }
    STACK_OF(X509_INFO) *stack = ParseCertStack(caText);
    if (stack == nullptr || sk_X509_INFO_num(stack) <= 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "parse ca file: get caX509Stack fail");
        if (stack != nullptr) {
            sk_X509_INFO_pop_free(stack, X509_INFO_free);
        }
        return 1u;
    }
    uint32_t ret = 1u;
    bool anyCert = false;
    for (int i = 0; i < sk_X509_INFO_num(stack) && ret != 0u; ++i) {
        X509_INFO *info = sk_X509_INFO_value(stack, i);
        if (info == nullptr || info->x509 == nullptr) {
            continue;
        }
        anyCert = true;
        EVP_PKEY *key = X509_get0_pubkey(info->x509);
        if (key == nullptr) {
            // One unusable entry of a bundle does not hide a good signer behind it.
            CERT_SRV_LOG(CERT_SRV_ERR, "parse ca file: X509_get_pubkey error");
            continue;
        }
        if (X509_CRL_verify(m_crl, key) == 1) {
            CERT_SRV_LOG(CERT_SRV_INFO, "verify crl successful");
            ret = 0u;
        }
    }
    if (!anyCert) {
        CERT_SRV_LOG(CERT_SRV_ERR, "parse ca file: get x509 fail");
    }
    sk_X509_INFO_pop_free(stack, X509_INFO_free);
    return ret;
}

uint32_t IsCertRevoked(const std::string &certText, const std::vector<std::string> &crlFiles,
                       const std::vector<std::string> &caTexts)
{
    X509_INFO *info = ParseFirstCertInfo(certText);
    if (info == nullptr || info->x509 == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "X509CertInfo is nullptr");
        X509_INFO_free(info);
        return 0u;
    }
    // Borrowed from info, which is therefore freed only after the loop over the lists.
    X509 *cert = info->x509;
    uint32_t revoked = 0u;
    for (const auto &path : crlFiles) {
        std::string text;
        if (CertReadFileQuiet(path, &text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "read crl file %s failed", BaseName(path).c_str());
            continue;
        }
        CrlFile crl;
        if (crl.Parse(text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get crl file failed");
            continue;
        }
        // Only a list of the certificate's own issuer, signed by it, speaks for the certificate:
        // another CA's list naming the same serial number says nothing about it.
        if (X509_NAME_cmp(X509_CRL_get_issuer(crl.Get()), X509_get_issuer_name(cert)) != 0) {
            continue;
        }
        bool signedByIssuer = false;
        for (size_t i = 0; i < caTexts.size() && !signedByIssuer; ++i) {
            signedByIssuer = SignedByNamedCa(crl.Get(), caTexts[i]);
        }
        if (!signedByIssuer) {
            continue;
        }
        X509_REVOKED *entry = nullptr;
        // The lookup gives 1 for a listed certificate and 2 when the entry's reason is
        // removeFromCRL, so a lifted hold does not count as revoked. The entry belongs to the list
        // and is not freed here.
        if (X509_CRL_get0_by_cert(crl.Get(), &entry, cert) == 1) {
            revoked = 1u;
            break;
        }
    }
    X509_INFO_free(info);
    return revoked;
}

}  // namespace cert
