/* TLS cipher-suite ids and the cipher list of an OpenSSL context. */
#include "vyra_encrypt.h"

#include "vyra_os_mem.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstring>
#include <memory>

namespace {

// Maps numeric suite ids to OpenSSL's names and uses those names to set up the ciphers of an
// SSL_CTX. kxup_set_tls_cipher_list looks up each id, joins the accepted names with colons in the
// caller's order and hands the string to OpenSSL. Ids that are unknown or name an unauthenticated
// suite are left out without failing the call. With a file of DH parameters, the context also gets
// its key-exchange settings.
struct SuiteName {
    uint32_t id; // 0x03000000 + the IANA cipher-suite number
    const char *name;
};

// Names must be spelled as OpenSSL spells them, since they go unchanged into the cipher list. The
// ADH rows can be looked up by id, but Unauthenticated keeps them out of a context. For example,
// 0x0300C02F is suite 0xC02F, ECDHE-RSA-AES128-GCM-SHA256.
const SuiteName kSuites[] = {
    {0x0300003C, "AES128-SHA256"},
    {0x0300003D, "AES256-SHA256"},
    {0x03000040, "DHE-DSS-AES128-SHA256"},
    {0x03000067, "DHE-RSA-AES128-SHA256"},
    {0x0300006A, "DHE-DSS-AES256-SHA256"},
    {0x0300006B, "DHE-RSA-AES256-SHA256"},
    {0x0300006C, "ADH-AES128-SHA256"},
    {0x0300006D, "ADH-AES256-SHA256"},
    {0x0300009C, "AES128-GCM-SHA256"},
    {0x0300009D, "AES256-GCM-SHA384"},
    {0x0300009E, "DHE-RSA-AES128-GCM-SHA256"},
    {0x0300009F, "DHE-RSA-AES256-GCM-SHA384"},
    {0x030000A2, "DHE-DSS-AES128-GCM-SHA256"},
    {0x030000A3, "DHE-DSS-AES256-GCM-SHA384"},
    {0x030000A6, "ADH-AES128-GCM-SHA256"},
    {0x030000A7, "ADH-AES256-GCM-SHA384"},
    {0x0300C09C, "AES128-CCM"},
    {0x0300C09D, "AES256-CCM"},
    {0x0300C09E, "DHE-RSA-AES128-CCM"},
    {0x0300C09F, "DHE-RSA-AES256-CCM"},
    {0x0300C0A0, "AES128-CCM8"},
    {0x0300C0A1, "AES256-CCM8"},
    {0x0300C0A2, "DHE-RSA-AES128-CCM8"},
    {0x0300C0A3, "DHE-RSA-AES256-CCM8"},
    {0x0300C0A4, "PSK-AES128-CCM"},
    {0x0300C0A5, "PSK-AES256-CCM"},
    {0x0300C0A6, "DHE-PSK-AES128-CCM"},
    {0x0300C0A7, "DHE-PSK-AES256-CCM"},
    {0x0300C0A8, "PSK-AES128-CCM8"},
    {0x0300C0A9, "PSK-AES256-CCM8"},
    {0x0300C0AA, "DHE-PSK-AES128-CCM8"},
    {0x0300C0AB, "DHE-PSK-AES256-CCM8"},
    {0x0300C0AC, "ECDHE-ECDSA-AES128-CCM"},
    {0x0300C0AD, "ECDHE-ECDSA-AES256-CCM"},
    {0x0300C0AE, "ECDHE-ECDSA-AES128-CCM8"},
    {0x0300C0AF, "ECDHE-ECDSA-AES256-CCM8"},
    {0x0300C023, "ECDHE-ECDSA-AES128-SHA256"},
    {0x0300C024, "ECDHE-ECDSA-AES256-SHA384"},
    {0x0300C027, "ECDHE-RSA-AES128-SHA256"},
    {0x0300C028, "ECDHE-RSA-AES256-SHA384"},
    {0x0300C02B, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {0x0300C02C, "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {0x0300C02F, "ECDHE-RSA-AES128-GCM-SHA256"},
    {0x0300C030, "ECDHE-RSA-AES256-GCM-SHA384"},
    {0x030000A8, "PSK-AES128-GCM-SHA256"},
    {0x030000A9, "PSK-AES256-GCM-SHA384"},
    {0x030000AA, "DHE-PSK-AES128-GCM-SHA256"},
    {0x030000AB, "DHE-PSK-AES256-GCM-SHA384"},
    {0x030000AC, "RSA-PSK-AES128-GCM-SHA256"},
    {0x030000AD, "RSA-PSK-AES256-GCM-SHA384"},
    {0x0300CCAA, "DHE-RSA-CHACHA20-POLY1305"},
    {0x0300CCA8, "ECDHE-RSA-CHACHA20-POLY1305"},
    {0x0300CCA9, "ECDHE-ECDSA-CHACHA20-POLY1305"},
    {0x0300CCAB, "PSK-CHACHA20-POLY1305"},
    {0x0300CCAC, "ECDHE-PSK-CHACHA20-POLY1305"},
    {0x0300CCAD, "DHE-PSK-CHACHA20-POLY1305"},
    {0x0300CCAE, "RSA-PSK-CHACHA20-POLY1305"},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof(kSuites) / sizeof(kSuites[0]) == 57, "cipher-suite table");

// Room reserved for each requested suite, covering the name and its colon or the final NUL.
constexpr size_t kNameRoom = 64;

// Suites that drop the server's authentication or the encryption never go into a context's list.
bool Unauthenticated(const char *name)
{
    return std::strncmp(name, "ADH-", 4) == 0 || std::strstr(name, "NULL") != nullptr;
}

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};

} // namespace

extern "C" {

VYRA_ENCRYPT_API const char *VYRA_CPYPT_GetCypherNameById(uint32_t id)
{
    // The rows are not sorted by id, so the search goes through them one after the other.
    for (const SuiteName &s : kSuites) {
        if (s.id == id) {
            return s.name;
        }
    }
    return nullptr;
}

VYRA_ENCRYPT_API uint32_t kxup_set_tls_cipher_list(SSL_CTX *context, int32_t count, const uint32_t *ids,
                                                   const char *dhFile)
{
    if (context == nullptr || count <= 0 || ids == nullptr) {
        return 0;
    }
    size_t size = kNameRoom * static_cast<size_t>(count);
    // Zeroed memory makes the list a valid empty string even when no id is accepted.
    char *list = static_cast<char *>(OsMemCalloc(1, size));
    if (list == nullptr) {
        encrypt_log("malloc fail");
        return 1;
    }
    size_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *name = VYRA_CPYPT_GetCypherNameById(ids[i]);
        if (name == nullptr || std::strlen(name) >= kNameRoom || Unauthenticated(name)) {
            continue;
        }
        size_t n = std::strlen(name);
        size_t need = n + (used != 0 ? 1 : 0);
        // The sum must stay below size to leave a byte for the NUL. A name has at most 63
        // characters and a colon adds one, so k names take at most 64 * k - 1 characters and fit.
        // Two names of 13 characters use 13 + 1 + 13 = 27 of 128 bytes.
        if (used + need >= size) {
            encrypt_log("strcat_s func fail");
            continue;
        }
        if (used != 0) {
            list[used++] = ':';
        }
        // Copies the NUL as well, so the list is terminated after each name; the next colon
        // overwrites it.
        std::memcpy(list + used, name, n + 1);
        used += n;
    }
    // OpenSSL parses the string during the call and keeps no pointer to it, so the buffer can be
    // released right away.
    int ok = SSL_CTX_set_cipher_list(context, list);
    (void)OsMemFree(list);
    if (ok != 1) {
        encrypt_log("SSL_CTX_set_cipher_list fail");
        return 1;
    }
    if (dhFile != nullptr) {
        (void)SSL_CTX_set1_groups_list(context, "X25519");
        // From here on problems are only logged: the cipher list is already in place, and the call
        // still returns 0.
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(dhFile, "r"));
        if (!bio) {
            encrypt_log("PEM_read_DHparams NULL");
        } else {
            EVP_PKEY *dh = PEM_read_bio_Parameters(bio.get(), nullptr);
            // On success the context takes ownership of dh, so it must not be freed here. On
            // failure it stays with this function, and EVP_PKEY_free accepts the null of a failed
            // read.
            if (dh == nullptr || SSL_CTX_set0_tmp_dh_pkey(context, dh) != 1) {
                encrypt_log("PEM_read_DHparams NULL");
                EVP_PKEY_free(dh);
            }
        }
    }
    return 0;
}

} // extern "C"
