// Certificate fields read out of whatever a peer presents: every field either is missing or
// comes out well formed for its kind. The certificates are the input's bytes as they stand or,
// mostly, certificates made from the input's fields.
#include "cert_fields.h"
#include "https_tls_internal.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool IsText(uint32_t id)
{
    return (id >= 3 && id <= 36) || id >= 43;
}

void CheckField(uint32_t id, const HttpsCertField *field)
{
    uint32_t gotId = 0;
    uint32_t type = 0;
    void *data = nullptr;
    uint32_t length = 0;
    Check(VQSP_HTTPS_GetFieldData(field, &gotId, &type, &data, &length) == HTTPS_OK);
    Check(gotId == id && data != nullptr);
    const auto *bytes = static_cast<const unsigned char *>(data);
    if (id == 0 || id == 39) {
        Check(type == HTTPS_FIELD_TYPE_INT && length == 4);
    } else if (IsText(id)) {
        Check(type == HTTPS_FIELD_TYPE_TEXT && length >= 1 && length <= 256 && bytes[length - 1] == '\0');
    } else if (id == 37 || id == 38) {
        Check(type == HTTPS_FIELD_TYPE_BYTES && length == sizeof(HttpsCertTime));
        HttpsCertTime t;
        std::memcpy(&t, data, sizeof(t));
        Check(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.year < 100 && t.hour < 24 &&
              t.minute < 60 && t.second <= 60);
        for (uint32_t r : t.reserved) {
            Check(r == 0);
        }
    } else if (id == 40) {
        Check(type == HTTPS_FIELD_TYPE_BYTES);
        const unsigned char *p = bytes;
        EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, static_cast<long>(length));
        Check(key != nullptr && p == bytes + length);
        EVP_PKEY_free(key);
    } else {
        Check(type == HTTPS_FIELD_TYPE_BYTES);
    }
}

} // namespace

// Inputs that begin like a DER sequence are taken as a certificate's encoding as they stand;
// the others are read as the fields of a certificate the target makes and signs, so that the
// field readers see many valid certificates and not only what d2i_X509 lets through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    X509 *cert = nullptr;
    if (size > 0 && data[0] == 0x30) {
        const unsigned char *p = data;
        cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    } else if (size > 0) {
        certfuzz::Fields f(data + 1, size - 1);
        cert = certfuzz::Build(f);
    }
    if (cert == nullptr) {
        return 0;
    }
    for (uint32_t id = 0; id <= HTTPS_CERT_FIELD_MAX + 1; ++id) {
        HttpsCertField *field = nullptr;
        uint32_t ret = VQSP_HTTPS_GetFieldFromCert(cert, id, &field);
        if (id > HTTPS_CERT_FIELD_MAX) {
            Check(ret == HTTPS_E_PARAM && field == nullptr);
            continue;
        }
        Check(ret == HTTPS_OK || ret == HTTPS_E_NOT_FOUND || ret == HTTPS_E_MEMORY);
        if (ret == HTTPS_OK) {
            CheckField(id, field);
            VQSP_HTTPS_DestroyField(field);
        }
    }
    X509_free(cert);
    return 0;
}
