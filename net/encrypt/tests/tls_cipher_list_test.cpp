/*
 * Tests how numeric suite ids become the cipher list of an OpenSSL context, and the optional file
 * of DH parameters. Each test sets a list on a fresh context and reads it back through
 * Tls12Suites. Ids that are unknown or anonymous are dropped, and a list left with nothing usable
 * is an error, whereas a call with no ids or no context does nothing and returns 0.
 */
#include "vyra_encrypt.h"

#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CtxFree {
    void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<SSL_CTX, CtxFree>;

// The TLS 1.2 suites of the context (the TLS 1.3 ones are set apart and not listed).
std::vector<std::string> Tls12Suites(SSL_CTX *ctx)
{
    // The names are copied. The stack belongs to the context and must not be freed.
    std::vector<std::string> names;
    STACK_OF(SSL_CIPHER) *sk = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(sk); ++i) {
        std::string n = SSL_CIPHER_get_name(sk_SSL_CIPHER_value(sk, i));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. TLS 1.3 suite names begin with "TLS_", the older ones do not.
        if (n.rfind("TLS_", 0) != 0) {
            names.push_back(n);
        }
    }
    return names;
}

TEST(TlsCipherList, TableNames)
{
    EXPECT_STREQ(VYRA_CPYPT_GetCypherNameById(0x0300C030), "ECDHE-RSA-AES256-GCM-SHA384");
    EXPECT_STREQ(VYRA_CPYPT_GetCypherNameById(0x0300009E), "DHE-RSA-AES128-GCM-SHA256");
    EXPECT_STREQ(VYRA_CPYPT_GetCypherNameById(0x0300CCAE), "RSA-PSK-CHACHA20-POLY1305");
    // The lookup needs the complete id: C030 is found with 0x0300 in the upper half and not
    // without it.
    EXPECT_EQ(VYRA_CPYPT_GetCypherNameById(0x0000C030), nullptr);
}

TEST(TlsCipherList, UnknownIdsAreSkippedInOrder)
{
    CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    const uint32_t ids[] = {0x0300C030, 0x12345};
    ASSERT_EQ(kxup_set_tls_cipher_list(ctx.get(), 2, ids, nullptr), 0u);
    EXPECT_EQ(Tls12Suites(ctx.get()), (std::vector<std::string>{"ECDHE-RSA-AES256-GCM-SHA384"}));
    // The second call on the same context replaces the first list instead of adding to it, and the
    // names come back in the order of the ids.
    const uint32_t two[] = {0x0300C02F, 0x0300CCA8};
    ASSERT_EQ(kxup_set_tls_cipher_list(ctx.get(), 2, two, nullptr), 0u);
    EXPECT_EQ(Tls12Suites(ctx.get()),
              (std::vector<std::string>{"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-CHACHA20-POLY1305"}));
}

// Anonymous suites would let anyone stand in for the server: they never enter the list.
TEST(TlsCipherList, AnonymousSuitesAreRefused)
{
    CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    // The accepted id stands between two refused ones, so skipping must work at the start and at
    // the end.
    const uint32_t ids[] = {0x030000A6, 0x0300C02F, 0x0300006C};
    ASSERT_EQ(kxup_set_tls_cipher_list(ctx.get(), 3, ids, nullptr), 0u);
    EXPECT_EQ(Tls12Suites(ctx.get()), (std::vector<std::string>{"ECDHE-RSA-AES128-GCM-SHA256"}));
    const uint32_t onlyAnon[] = {0x030000A6};
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 1, onlyAnon, nullptr), 1u); // empty list refused
}

TEST(TlsCipherList, NothingDoneForEmptyArguments)
{
    CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    // The default list is kept for comparison, since the return value 0 alone would not show that
    // the context was left alone.
    auto before = Tls12Suites(ctx.get());
    const uint32_t ids[] = {0x0300C030};
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 0, ids, nullptr), 0u);
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), -1, ids, nullptr), 0u);
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 1, nullptr, nullptr), 0u);
    EXPECT_EQ(kxup_set_tls_cipher_list(nullptr, 1, ids, nullptr), 0u);
    EXPECT_EQ(Tls12Suites(ctx.get()), before);
}

TEST(TlsCipherList, DhParameterFile)
{
    vyra::test::TempDir dir;
    std::string path = dir / "dh.pem";
    EVP_PKEY *dh = nullptr;
    {
        EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
        ASSERT_NE(pctx, nullptr);
        ASSERT_EQ(EVP_PKEY_paramgen_init(pctx), 1);
        // A named group avoids the slow search for a new prime. Length 0 makes OpenSSL measure the
        // string itself, and the end marker must close the array.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("group", const_cast<char *>("ffdhe2048"), 0),
                               OSSL_PARAM_construct_end()};
        ASSERT_EQ(EVP_PKEY_CTX_set_params(pctx, params), 1);
        ASSERT_EQ(EVP_PKEY_paramgen(pctx, &dh), 1);
        EVP_PKEY_CTX_free(pctx);
    }
    FILE *f = std::fopen(path.c_str(), "w");
    // BIO_CLOSE hands the FILE to the BIO, so BIO_free also closes it and there must be no fclose.
    // That has to happen before the path is used, or the parameters might still sit in the
    // stream's buffer.
    BIO *bio = BIO_new_fp(f, BIO_CLOSE);
    ASSERT_EQ(PEM_write_bio_Parameters(bio, dh), 1);
    BIO_free(bio);
    EVP_PKEY_free(dh);

    // A server context is used because in a DHE handshake the server supplies the parameters.
    CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    // A DHE suite beside an ECDHE one, so the list is usable whether or not the linked OpenSSL
    // offers finite-field DHE; a missing parameter file is logged and leaves the list set.
    const uint32_t ids[] = {0x0300009F, 0x0300C030};
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 2, ids, path.c_str()), 0u);
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 2, ids, (dir / "missing.pem").c_str()), 0u);
    // The expected names go through a helper because the DHE suite depends on the linked library.
    // This reads the list after the call with the missing file.
    EXPECT_EQ(Tls12Suites(ctx.get()),
              vyra::test::TlsOfferedOf({"DHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"}));
    // A list of nothing the library offers is a failure, not an empty success.
    const uint32_t dheOnly[] = {0x0300009F};
    EXPECT_EQ(kxup_set_tls_cipher_list(ctx.get(), 1, dheOnly, path.c_str()),
              vyra::test::TlsLibraryOffers("DHE-RSA-AES256-GCM-SHA384") ? 0u : 1u);
}

} // namespace
