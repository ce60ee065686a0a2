// Certificates made from a fuzzer's bytes: version, serial, subject and issuer names of every
// attribute the field readers know in several string types, validity from before 1950 to
// past 2049, one of three keys, alternative names of every kind, signed and read back from
// their encoding as a peer would present them. Shared by the certificate fuzz targets.
#ifndef CERT_FIELDS_H
#define CERT_FIELDS_H

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace certfuzz {

// Reads the fuzzer's bytes as the fields of a certificate.
class Fields {
public:
    Fields(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Number(uint32_t below) { return below == 0 ? 0 : (static_cast<uint32_t>(Byte()) << 8 | Byte()) % below; }
    // A piece of up to max bytes, its length given by the input.
    std::string Bytes(size_t max)
    {
        size_t n = Byte() % (max + 1);
        n = n < size_ - at_ ? n : size_ - at_;
        std::string out(reinterpret_cast<const char *>(data_ + at_), n);
        at_ += n;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Keys made once: generating one per input would leave no time for the fields.
inline EVP_PKEY *Key(uint32_t kind)
{
    static EVP_PKEY *keys[3] = {EVP_EC_gen("P-256"), EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                EVP_RSA_gen(1024)};
    return keys[kind % 3];
}

constexpr int kNids[] = {NID_countryName, NID_organizationName, NID_organizationalUnitName, NID_dnQualifier,
                     NID_stateOrProvinceName, NID_serialNumber, NID_localityName, NID_title, NID_surname,
                     NID_givenName, NID_initials, NID_pseudonym, NID_generationQualifier,
                     NID_pkcs9_emailAddress, NID_domainComponent, NID_commonName, NID_name};
constexpr int kStringTypes[] = {MBSTRING_UTF8, MBSTRING_ASC, V_ASN1_PRINTABLESTRING, V_ASN1_IA5STRING,
                            V_ASN1_T61STRING, MBSTRING_BMP, V_ASN1_UTF8STRING};

inline void FillName(Fields &f, X509_NAME *name)
{
    const uint32_t entries = f.Number(8);
    for (uint32_t i = 0; i < entries; ++i) {
        const int nid = kNids[f.Number(sizeof kNids / sizeof kNids[0])];
        const int type = kStringTypes[f.Number(sizeof kStringTypes / sizeof kStringTypes[0])];
        const std::string value = f.Bytes(300);
        (void)X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char *>(value.data()),
                                         static_cast<int>(value.size()), -1, 0);
    }
}

inline GENERAL_NAMES *AltNames(Fields &f)
{
    GENERAL_NAMES *names = GENERAL_NAMES_new();
    const uint32_t count = f.Number(6);
    for (uint32_t i = 0; names != nullptr && i < count; ++i) {
        GENERAL_NAME *g = GENERAL_NAME_new();
        if (g == nullptr) {
            break;
        }
        const uint32_t kind = f.Number(4);
        const std::string value = f.Bytes(kind == 2 ? 16 : 200);
        bool ok = false;
        if (kind == 3) {
            const ASN1_OBJECT *oid = OBJ_nid2obj(kNids[f.Number(sizeof kNids / sizeof kNids[0])]);
            if (oid != nullptr) {
                GENERAL_NAME_set0_value(g, GEN_RID, OBJ_dup(oid));
                ok = true;
            }
        } else {
            ASN1_STRING *text = ASN1_IA5STRING_new();
            if (kind == 2) {
                ASN1_STRING_free(text);
                text = ASN1_OCTET_STRING_new();
            }
            if (text != nullptr && ASN1_STRING_set(text, value.data(), static_cast<int>(value.size())) == 1) {
                GENERAL_NAME_set0_value(g, kind == 0 ? GEN_EMAIL : kind == 1 ? GEN_DNS : GEN_IPADD, text);
                ok = true;
            } else {
                ASN1_STRING_free(text);
            }
        }
        if (!ok || sk_GENERAL_NAME_push(names, g) == 0) {
            GENERAL_NAME_free(g);
        }
    }
    return names;
}

// A certificate made from the input's fields, signed, and read back from its encoding as a
// peer would present it.
inline X509 *Build(Fields &f)
{
    X509 *cert = X509_new();
    if (cert == nullptr) {
        return nullptr;
    }
    (void)X509_set_version(cert, f.Number(3));
    const std::string serial = f.Bytes(24);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.data()), static_cast<int>(serial.size()), nullptr);
    if (bn != nullptr) {
        BN_set_negative(bn, f.Byte() & 1);
        ASN1_INTEGER *number = BN_to_ASN1_INTEGER(bn, nullptr);
        if (number != nullptr) {
            (void)X509_set_serialNumber(cert, number);
            ASN1_INTEGER_free(number);
        }
        BN_free(bn);
    }
    FillName(f, X509_get_subject_name(cert));
    FillName(f, X509_get_issuer_name(cert));
    // Times from before 1950 to past 2049 (UTCTime and GeneralizedTime both).
    const long before = static_cast<long>(f.Number(65536)) * 86400L - 20000L * 86400L;
    const long after = static_cast<long>(f.Number(65536)) * 86400L;
    (void)X509_gmtime_adj(X509_getm_notBefore(cert), before);
    (void)X509_gmtime_adj(X509_getm_notAfter(cert), after);
    EVP_PKEY *key = Key(f.Byte());
    (void)X509_set_pubkey(cert, key);
    if ((f.Byte() & 1) != 0) {
        GENERAL_NAMES *names = AltNames(f);
        if (names != nullptr) {
            (void)X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
            GENERAL_NAMES_free(names);
        }
    }
    if ((f.Byte() & 1) != 0) {
        GENERAL_NAMES *names = AltNames(f);
        if (names != nullptr) {
            (void)X509_add1_ext_i2d(cert, NID_issuer_alt_name, names, 0, X509V3_ADD_DEFAULT);
            GENERAL_NAMES_free(names);
        }
    }
    const bool ed = EVP_PKEY_get_id(key) == EVP_PKEY_ED25519;
    (void)X509_sign(cert, key, ed ? nullptr : ((f.Byte() & 1) != 0 ? EVP_sha1() : EVP_sha256()));
    unsigned char *der = nullptr;
    const int length = i2d_X509(cert, &der);
    X509_free(cert);
    if (length <= 0) {
        return nullptr;
    }
    const unsigned char *p = der;
    X509 *back = d2i_X509(nullptr, &p, length);
    OPENSSL_free(der);
    return back;
}

} // namespace certfuzz

#endif
