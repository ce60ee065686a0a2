// Fields of X.509 certificates, each handed out as a record of its own {id, type, data, length}.
#include "https_tls_internal.h"

#include "vyra_os_mem.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr uint32_t kFirstIssuerEntry = 3;
constexpr uint32_t kFirstSubjectEntry = 20;
constexpr uint32_t kNameEntries = 17;
constexpr uint32_t kNotBefore = 37;
constexpr uint32_t kNotAfter = 38;
constexpr uint32_t kKeyType = 39;
constexpr uint32_t kPublicKey = 40;
constexpr uint32_t kIssuerUid = 41;
constexpr uint32_t kSubjectUid = 42;
constexpr uint32_t kFirstIssuerAltName = 43;
constexpr size_t kMaxEntryText = 255;

// Name attributes in field order (issuer ids 3..19, subject ids 20..36).
const int kNameNids[kNameEntries] = {
    NID_countryName,   NID_organizationName, NID_organizationalUnitName, NID_dnQualifier,
    NID_stateOrProvinceName, NID_serialNumber, NID_localityName,       NID_title,
    NID_surname,       NID_givenName,        NID_initials,               NID_pseudonym,
    NID_generationQualifier, NID_pkcs9_emailAddress, NID_domainComponent, NID_commonName,
    NID_name,
};

// Kinds of the issuer's alternative names of fields 43..46: e-mail, DNS, IP address, registered id.
const int kAltNameKinds[4] = {GEN_EMAIL, GEN_DNS, GEN_IPADD, GEN_RID};

struct GeneralNamesFree {
    void operator()(GENERAL_NAMES *n) const { GENERAL_NAMES_free(n); }
};

// A new field record owning a copy of length bytes of data.
uint32_t MakeField(uint32_t id, uint32_t type, const void *data, size_t length, HttpsCertField **out)
{
    auto *field = static_cast<HttpsCertField *>(OsMemCalloc(1, sizeof(HttpsCertField)));
    void *copy = OsMemMalloc(length == 0 ? 1 : length);
    if (field == nullptr || copy == nullptr) {
        if (field != nullptr) {
            (void)OsMemFree(field);
        }
        if (copy != nullptr) {
            (void)OsMemFree(copy);
        }
        return HTTPS_E_MEMORY;
    }
    if (length != 0) {
        std::memcpy(copy, data, length);
    }
    field->id = id;
    field->type = type;
    field->data = copy;
    field->length = static_cast<uint32_t>(length);
    *out = field;
    return HTTPS_OK;
}

uint32_t IntField(uint32_t id, uint32_t value, HttpsCertField **out)
{
    return MakeField(id, HTTPS_FIELD_TYPE_INT, &value, sizeof(value), out);
}

uint32_t TextField(uint32_t id, const char *text, size_t length, HttpsCertField **out)
{
    char buffer[kMaxEntryText + 1];
    size_t n = length > kMaxEntryText ? kMaxEntryText : length;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return MakeField(id, HTTPS_FIELD_TYPE_TEXT, buffer, n + 1, out);
}

uint32_t BytesField(uint32_t id, const ASN1_STRING *s, HttpsCertField **out)
{
    if (s == nullptr) {
        return HTTPS_E_NOT_FOUND;
    }
    return MakeField(id, HTTPS_FIELD_TYPE_BYTES, ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s)),
                     out);
}

uint32_t NameEntryField(uint32_t id, const X509_NAME *name, int nid, HttpsCertField **out)
{
    int index = name != nullptr ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    if (index < 0) {
        return HTTPS_E_NOT_FOUND;
    }
    const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    if (value == nullptr) {
        return HTTPS_E_NOT_FOUND;
    }
    return TextField(id, reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)),
                     static_cast<size_t>(ASN1_STRING_length(value)), out);
}

// The time as second, minute, hour, day, month and the year's last two digits. Read through
// the calendar, so that GeneralizedTime (years from 2050 on) comes out as right as UTCTime.
uint32_t TimeField(uint32_t id, const ASN1_TIME *time, HttpsCertField **out)
{
    struct tm tm {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
        return HTTPS_E_NOT_FOUND;
    }
    HttpsCertTime value{};
    value.second = static_cast<uint32_t>(tm.tm_sec);
    value.minute = static_cast<uint32_t>(tm.tm_min);
    value.hour = static_cast<uint32_t>(tm.tm_hour);
    value.day = static_cast<uint32_t>(tm.tm_mday);
    value.month = static_cast<uint32_t>(tm.tm_mon + 1);
    value.year = static_cast<uint32_t>((tm.tm_year + 1900) % 100);
    return MakeField(id, HTTPS_FIELD_TYPE_BYTES, &value, sizeof(value), out);
}

// The key as DER SubjectPublicKeyInfo: the same bytes whatever holds the key in memory.
uint32_t PublicKeyField(X509 *cert, HttpsCertField **out)
{
    EVP_PKEY *key = X509_get0_pubkey(cert);
    if (key == nullptr) {
        return HTTPS_E_NOT_FOUND;
    }
    unsigned char *der = nullptr;
    int n = i2d_PUBKEY(key, &der);
    if (n <= 0) {
        return HTTPS_E_MEMORY;
    }
    uint32_t ret = MakeField(kPublicKey, HTTPS_FIELD_TYPE_BYTES, der, static_cast<size_t>(n), out);
    OPENSSL_free(der);
    return ret;
}

uint32_t IssuerAltNameField(uint32_t id, X509 *cert, HttpsCertField **out)
{
    std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(
        static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_issuer_alt_name, nullptr, nullptr)));
    if (!names) {
        return HTTPS_E_NOT_FOUND;
    }
    const int kind = kAltNameKinds[id - kFirstIssuerAltName];
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(names.get(), i);
        int type = 0;
        void *value = GENERAL_NAME_get0_value(g, &type);
        if (type != kind) {
            continue;
        }
        if (kind == GEN_EMAIL || kind == GEN_DNS) {
            auto *s = static_cast<const ASN1_STRING *>(value);
            return TextField(id, reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)),
                             static_cast<size_t>(ASN1_STRING_length(s)), out);
        }
        char text[INET6_ADDRSTRLEN + 1] = {0};
        if (kind == GEN_IPADD) {
            auto *s = static_cast<const ASN1_OCTET_STRING *>(value);
            int len = ASN1_STRING_length(s);
            int family = len == 4 ? AF_INET : (len == 16 ? AF_INET6 : -1);
            if (family < 0 || inet_ntop(family, ASN1_STRING_get0_data(s), text, sizeof(text)) == nullptr) {
                return HTTPS_E_NOT_FOUND;
            }
        } else if (OBJ_obj2txt(text, sizeof(text), static_cast<const ASN1_OBJECT *>(value), 1) <= 0) {
            return HTTPS_E_NOT_FOUND;
        }
        return TextField(id, text, std::strlen(text), out);
    }
    return HTTPS_E_NOT_FOUND;
}

uint32_t ReadField(X509 *cert, uint32_t id, HttpsCertField **out)
{
    if (id == 0) {
        return IntField(id, static_cast<uint32_t>(X509_get_version(cert)), out);
    }
    if (id == 1) {
        return BytesField(id, X509_get0_serialNumber(cert), out);
    }
    if (id == 2) {
        const X509_ALGOR *alg = nullptr;
        X509_get0_signature(nullptr, &alg, cert);
        const ASN1_OBJECT *obj = nullptr;
        if (alg != nullptr) {
            X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
        }
        if (obj == nullptr || OBJ_length(obj) == 0) {
            return HTTPS_E_NOT_FOUND;
        }
        return MakeField(id, HTTPS_FIELD_TYPE_BYTES, OBJ_get0_data(obj), OBJ_length(obj), out);
    }
    if (id >= kFirstIssuerEntry && id < kFirstIssuerEntry + kNameEntries) {
        return NameEntryField(id, X509_get_issuer_name(cert), kNameNids[id - kFirstIssuerEntry], out);
    }
    if (id >= kFirstSubjectEntry && id < kFirstSubjectEntry + kNameEntries) {
        return NameEntryField(id, X509_get_subject_name(cert), kNameNids[id - kFirstSubjectEntry], out);
    }
    if (id == kNotBefore) {
        return TimeField(id, X509_get0_notBefore(cert), out);
    }
    if (id == kNotAfter) {
        return TimeField(id, X509_get0_notAfter(cert), out);
    }
    if (id == kKeyType) {
        EVP_PKEY *key = X509_get0_pubkey(cert);
        return key == nullptr ? HTTPS_E_NOT_FOUND : IntField(id, static_cast<uint32_t>(EVP_PKEY_get_base_id(key)), out);
    }
    if (id == kPublicKey) {
        return PublicKeyField(cert, out);
    }
    if (id == kIssuerUid || id == kSubjectUid) {
        const ASN1_BIT_STRING *issuer = nullptr;
        const ASN1_BIT_STRING *subject = nullptr;
        X509_get0_uids(cert, &issuer, &subject);
        return BytesField(id, id == kIssuerUid ? issuer : subject, out);
    }
    return IssuerAltNameField(id, cert, out);
}

} // namespace

extern "C" {

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldFromCert(X509 *certificate, uint32_t fieldId, HttpsCertField **field)
{
    if (certificate == nullptr || field == nullptr || fieldId > HTTPS_CERT_FIELD_MAX) {
        return HTTPS_E_PARAM;
    }
    return ReadField(certificate, fieldId, field);
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldData(const HttpsCertField *field, uint32_t *id, uint32_t *type,
                                                   void **data, uint32_t *length)
{
    if (field == nullptr) {
        return HTTPS_E_PARAM;
    }
    if (id != nullptr) {
        *id = field->id;
    }
    if (type != nullptr) {
        *type = field->type;
    }
    if (data != nullptr) {
        *data = field->data;
    }
    if (length != nullptr) {
        *length = field->length;
    }
    return HTTPS_OK;
}

VYRA_HTTPS_CLT_API void VQSP_HTTPS_DestroyField(HttpsCertField *field)
{
    if (field == nullptr) {
        return;
    }
    if (field->data != nullptr) {
        (void)OsMemFree(field->data);
    }
    (void)OsMemFree(field);
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldFromCertStore(const char *, uint32_t, HttpsCertField **)
{
    return HTTPS_E_PARAM;
}

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_EncodeCerfile(const char *, const char *)
{
    return HTTPS_OK;
}

} // extern "C"
