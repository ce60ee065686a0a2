// Control-parameter sets: what their setters accept, what finalising builds into the OpenSSL
// context, and the CA folder.
#include "tls_test_client.h"

#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives control-parameter sets through their life: create, fill by setters, finalise into an
// SSL_CTX, bind to a host or as default, destroy. Setters mostly check argument form, while files
// and suites are tried when the set is finalised, so many tests expect a setter to succeed and
// VQSP_HTTPS_FinalCtlPara to fail. Results are read back from the set's own members and from its
// OpenSSL context. Time-out, debug switch and bindings are process-wide, so tests that change them
// put them back or destroy the set.
int AcceptAll(int preverify, X509_STORE_CTX *)
{
    return preverify;
}

// Serves as a non-null argument for a setter that is expected to refuse, so it is not called here.
uint32_t CheckNothing(X509 *, uintptr_t)
{
    return 0;
}

struct SetFree {
    // Gives a set to a unique_ptr, so it is destroyed even when an ASSERT leaves the test early. A
    // deleter has no way to report the result, hence the discarded value.
    void operator()(HttpsCtlPara *s) const { (void)VQSP_HTTPS_DestroyCtlPara(s); }
};
using SetPtr = std::unique_ptr<HttpsCtlPara, SetFree>;

SetPtr NewSet()
{
    HttpsCtlPara *s = nullptr;
    EXPECT_EQ(VQSP_HTTPS_CreateCtlPara(&s), HTTPS_OK);
    return SetPtr(s);
}

std::vector<std::string> OfferedSuites(SSL_CTX *ctx)
{
    std::vector<std::string> names;
    // The list belongs to the context and must not be freed. Its order is the client's order of
    // preference, which some tests compare.
    STACK_OF(SSL_CIPHER) *list = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(list); ++i) {
        const SSL_CIPHER *c = sk_SSL_CIPHER_value(list, i);
        std::string name = SSL_CIPHER_get_name(c);
        // rfind from position 0 is a prefix test: "TLS_AES_128_GCM_SHA256" is dropped,
        // "ECDHE-RSA-AES128-GCM-SHA256" is kept.
        if (name.rfind("TLS_", 0) != 0) { // TLS 1.3 suites live in a list of their own
            names.push_back(name);
        }
    }
    return names;
}

class TlsCtlParaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tlstest::InitLayer());
        ASSERT_FALSE(dir_.path().empty());
    }
    // googletest builds a new fixture for each test, so a test that counts the files of this
    // folder sees just its own.
    vyra::test::TempDir dir_;
};

TEST_F(TlsCtlParaTest, OnlyTls12IsAcceptedAsVersion)
{
    SetPtr set = NewSet();
    EXPECT_EQ(set->version, HTTPS_SSL_VERSION_TLS12);
    // The direct neighbours of 16 are among the refused values, so a range check in place of an
    // exact one would show up here.
    for (uint32_t v : {0u, 3u, 15u, 17u, 32u}) {
        EXPECT_EQ(VQSP_HTTPS_SetSslVersion(set.get(), v), HTTPS_E_PARAM) << v;
    }
    EXPECT_EQ(VQSP_HTTPS_SetSslVersion(set.get(), 16), HTTPS_OK);
    EXPECT_EQ(VQSP_HTTPS_SetSslVersion(nullptr, 16), HTTPS_E_PARAM);
}

TEST_F(TlsCtlParaTest, FinalisedSetRefusesEverySetter)
{
    SetPtr set = NewSet();
    // A set with nothing filled in can be finalised; the defaults are enough to build a context.
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    ASSERT_NE(set->context, nullptr);
    HttpsTrustCa ca{};
    const uint32_t ids[] = {0x0300C02F};
    const std::string pem = dir_ / "x.pem";
    HttpsCtlPara *s = set.get();
    // The name beside each call tells which setter failed. Finalising is in the table as well,
    // since a set can be finalised just once. A new setter belongs here too.
    const std::vector<std::pair<const char *, std::function<uint32_t()>>> setters = {
        {"SetSslVersion", [&] { return VQSP_HTTPS_SetSslVersion(s, 16); }},
        {"SetCertificateChainFile", [&] { return VQSP_HTTPS_SetCertificateChainFile(s, pem.c_str(), 1); }},
        {"SetPrivateKeyFile", [&] { return VQSP_HTTPS_SetPrivateKeyFile(s, pem.c_str(), 1, "pw"); }},
        {"SetTrustCaFile", [&] { return VQSP_HTTPS_SetTrustCaFile(s, pem.c_str(), 1); }},
        {"SetTrustCaFileList", [&] { return VQSP_HTTPS_SetTrustCaFileList(s, &ca, 1); }},
        {"SetVerifyMode", [&] { return VQSP_HTTPS_SetVerifyMode(s, 1); }},
        {"SetVerify", [&] { return VQSP_HTTPS_SetVerify(s, CheckNothing); }},
        {"SetVerifyCallBackEx", [&] { return VQSP_HTTPS_SetVerifyCallBackEx(s, AcceptAll); }},
        {"SetCipherList", [&] { return VQSP_HTTPS_SetCipherList(s, ids, 1, nullptr); }},
        {"FinalCtlPara", [&] { return VQSP_HTTPS_FinalCtlPara(s); }},
    };
    for (const auto &setter : setters) {
        EXPECT_EQ(setter.second(), HTTPS_E_FINALISED) << setter.first;
    }
    // A refused setter must leave the set as it was: mode 1 and one cipher id were offered above,
    // yet the values are still 0 and null.
    EXPECT_EQ(set->verifyMode, 0u);
    EXPECT_EQ(set->cipherIds, nullptr);
    // The CA folder answers with the folder's own code.
    ASSERT_TRUE(vyra::test::WriteCertPem(vyra::test::MakeCert({}, vyra::test::MakeEcKey().get()).get(), pem));
    // x.pem is in the folder by now, so this answer does not come from an empty folder. The
    // finalised set takes no file, and the caller sees the folder's code instead of
    // HTTPS_E_FINALISED.
    EXPECT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(s, dir_.path().c_str()), HTTPS_E_NO_CA_IN_DIR);
}

TEST_F(TlsCtlParaTest, SetFinalisedWithoutCipherIdsOffersTheSixDefaultSuitesOverTls12Only)
{
    SetPtr set = NewSet();
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    std::vector<std::string> offered = OfferedSuites(set->context);
    // Compared as sets, because the order of the defaults is not part of what this test promises.
    std::set<std::string> got(offered.begin(), offered.end());
    // The two DHE suites of the six count only where the linked OpenSSL offers them.
    std::vector<std::string> six = vyra::test::TlsOfferedOf(
        {"ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES256-GCM-SHA384",
         "ECDHE-ECDSA-AES128-GCM-SHA256", "DHE-RSA-AES128-GCM-SHA256", "DHE-RSA-AES256-GCM-SHA384"});
    // The four ECDHE suites must be left after filtering; otherwise the comparison could pass with
    // hardly anything in it.
    ASSERT_GE(six.size(), 4u);
    EXPECT_EQ(got, std::set<std::string>(six.begin(), six.end()));
    const uint64_t options = SSL_CTX_get_options(set->context);
    // TLS 1.2 is reached by exclusion: the other versions each have their "no" bit set and the bit
    // for 1.2 stays clear.
    EXPECT_NE(options & SSL_OP_NO_TLSv1_3, 0u);
    EXPECT_NE(options & SSL_OP_NO_TLSv1_1, 0u);
    EXPECT_NE(options & SSL_OP_NO_TLSv1, 0u);
    EXPECT_NE(options & SSL_OP_NO_SSLv3, 0u);
    EXPECT_EQ(options & SSL_OP_NO_TLSv1_2, 0u);
    // Nobody called VQSP_HTTPS_SetVerifyMode on this set, so its mode is 0 and the peer is not
    // verified.
    EXPECT_EQ(SSL_CTX_get_verify_mode(set->context), SSL_VERIFY_NONE);
    EXPECT_EQ(SSL_CTX_get_verify_depth(set->context), 10);
}

TEST_F(TlsCtlParaTest, CipherIdsOfTheCallerReplaceTheDefaults)
{
    SetPtr set = NewSet();
    // The low 16 bits are the suite's number in the TLS standard: 0xC02F is
    // ECDHE-RSA-AES128-GCM-SHA256 and 0x009C is AES128-GCM-SHA256.
    const uint32_t ids[] = {0x0300C02F, 0x0300009C};
    EXPECT_EQ(VQSP_HTTPS_SetCipherList(set.get(), ids, 0, nullptr), HTTPS_OK); // count 0 changes nothing
    EXPECT_EQ(set->cipherIds, nullptr);
    // A null list is refused once the count says there is something to read.
    EXPECT_EQ(VQSP_HTTPS_SetCipherList(set.get(), nullptr, 2, nullptr), HTTPS_E_PARAM);
    ASSERT_EQ(VQSP_HTTPS_SetCipherList(set.get(), ids, 2, nullptr), HTTPS_OK);
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    // Compared as a vector, because the caller's order must survive as the order of preference.
    EXPECT_EQ(OfferedSuites(set->context), (std::vector<std::string>{"ECDHE-RSA-AES128-GCM-SHA256", "AES128-GCM-SHA256"}));
}

TEST_F(TlsCtlParaTest, AnonymousAndNullSuitesAreNeverOffered)
{
    // Through the set: a list of nothing but such suites leaves nothing to offer.
    SetPtr set = NewSet();
    const uint32_t unsafe[] = {0x0300006C, 0x030000A6}; // ADH-AES128-SHA256, ADH-AES128-GCM-SHA256
    ASSERT_EQ(VQSP_HTTPS_SetCipherList(set.get(), unsafe, 2, nullptr), HTTPS_OK);
    EXPECT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_E_CIPHER_LIST);
    // A failed finalise leaves the set open, so it cannot be bound to a host or become the
    // default.
    EXPECT_EQ(set->finalised, 0u);

    // Through the 27-suite table.
    EXPECT_STREQ(HTTP_GetCipherTextById(0x0300003B), "NULL-SHA256");
    EXPECT_STREQ(HTTP_GetCipherTextById(0x03000034), "ADH-AES128-SHA");
    // An id outside the table gives null, so a caller must check the text before using it.
    EXPECT_EQ(HTTP_GetCipherTextById(0x0300CCA8), nullptr);
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    // Four of these six are anonymous or null suites. Just 0xC030 and 0x009D remain, in the order
    // given.
    const uint32_t mixed[] = {0x03000034, 0x0300003B, 0x0300C030, 0x0300003A, 0x0300006D, 0x0300009D};
    // Returns 1 for success and 0 for failure, as OpenSSL does, not an HTTPS_ code.
    EXPECT_EQ(httpsInnerSetCipherList(ctx, mixed, 6), 1);
    EXPECT_EQ(OfferedSuites(ctx), (std::vector<std::string>{"ECDHE-RSA-AES256-GCM-SHA384", "AES256-GCM-SHA384"}));
    const uint32_t onlyUnsafe[] = {0x03000034, 0x0300003B};
    EXPECT_EQ(httpsInnerSetCipherList(ctx, onlyUnsafe, 2), 0);
    SSL_CTX_free(ctx);
}

TEST_F(TlsCtlParaTest, TableAndListLengthsAreThoseTheClientReads)
{
    EXPECT_EQ(httpclt_siglistlen, 24u);
    EXPECT_EQ(sizeof(gstHttpsCiphers) / sizeof(gstHttpsCiphers[0]), 27u);
    std::set<uint32_t> ids;
    for (const HttpsCipherName &c : gstHttpsCiphers) {
        // insert reports false for an id already present, so this catches duplicates in the table.
        EXPECT_TRUE(ids.insert(c.id).second) << c.name;
        // Every name of the table is one OpenSSL knows; a build without finite-field DHE cannot
        // vouch for those names, and must then offer none of that family at all.
        if (vyra::test::TlsFiniteFieldDhSuite(c.name) && !vyra::test::TlsLibraryOffers(c.name)) {
            // Tells a library without the DHE family from a misspelt name: if this well-known DHE
            // suite is offered while c.name is not, the table's name is at fault.
            EXPECT_FALSE(vyra::test::TlsLibraryOffers("DHE-RSA-AES128-GCM-SHA256")) << c.name;
            continue;
        }
        EXPECT_TRUE(vyra::test::TlsLibraryOffers(c.name)) << c.name;
    }
}

TEST_F(TlsCtlParaTest, VerifyModeOneVerifiesThePeerThroughTheSetsCallback)
{
    SetPtr set = NewSet();
    // Modes 0 and 1 are the ones in use; 2 is the first value past them.
    EXPECT_EQ(VQSP_HTTPS_SetVerifyMode(set.get(), 2), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_SetVerify(set.get(), nullptr), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_SetVerifyCallBackEx(set.get(), nullptr), HTTPS_E_PARAM);
    // AcceptAll hands back preverify, so despite its name it would not turn a failed chain check
    // into a pass.
    ASSERT_EQ(VQSP_HTTPS_SetVerifyCallBackEx(set.get(), AcceptAll), HTTPS_OK);
    ASSERT_EQ(VQSP_HTTPS_SetVerifyMode(set.get(), 1), HTTPS_OK);
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    EXPECT_EQ(SSL_CTX_get_verify_mode(set->context), SSL_VERIFY_PEER);
}

TEST_F(TlsCtlParaTest, ClientKeyIsOpenedWithTheSetsPassword)
{
    vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    vyra::test::CertSpec spec;
    spec.commonName = "client";
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key.get());
    const std::string certPath = dir_ / "client.pem";
    const std::string keyPath = dir_ / "client.key";
    ASSERT_TRUE(vyra::test::WriteCertPem(cert.get(), certPath));
    FILE *f = std::fopen(keyPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const char pw[] = "s3cret-pass";
    // Takes the length without the terminator: 12 - 1 = 11 bytes. pw must stay an array, as sizeof
    // of a pointer would give another length.
    ASSERT_EQ(PEM_write_PrivateKey(f, key.get(), EVP_aes_256_cbc(), reinterpret_cast<const unsigned char *>(pw),
                                   static_cast<int>(sizeof(pw) - 1), nullptr, nullptr),
              1);
    // Closing flushes the buffer; the sets below open the file by path and need the whole key in
    // it.
    std::fclose(f);

    struct Case {
        const char *password;
        uint32_t expected;
    };
    // The setter takes either password. A wrong one shows up when finalising opens the key. Every
    // case needs a new set, because a finalised one refuses its setters.
    for (const Case &c : {Case{pw, HTTPS_OK}, Case{"wrong", HTTPS_E_KEY_FILE}}) {
        SetPtr set = NewSet();
        ASSERT_EQ(VQSP_HTTPS_SetCertificateChainFile(set.get(), certPath.c_str(), 1), HTTPS_OK);
        ASSERT_EQ(VQSP_HTTPS_SetPrivateKeyFile(set.get(), keyPath.c_str(), 1, c.password), HTTPS_OK);
        EXPECT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), c.expected) << c.password;
    }
    SetPtr set = NewSet();
    // Type 2 is refused for the key and the chain, though the trust CA setter accepts it.
    EXPECT_EQ(VQSP_HTTPS_SetPrivateKeyFile(set.get(), keyPath.c_str(), 2, nullptr), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_SetCertificateChainFile(set.get(), certPath.c_str(), 2), HTTPS_E_PARAM);
    // A missing file passes the setter and is reported by the finalise step, with a code of its
    // own for the certificate.
    ASSERT_EQ(VQSP_HTTPS_SetCertificateChainFile(set.get(), (dir_ / "missing.pem").c_str(), 1), HTTPS_OK);
    EXPECT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_E_CERT_FILE);
}

TEST_F(TlsCtlParaTest, TrustCaFileLoadsAsPemOrDer)
{
    vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    vyra::test::X509Ptr ca = vyra::test::MakeCert({}, key.get());
    const std::string pem = dir_ / "ca.pem";
    const std::string der = dir_ / "ca.der";
    ASSERT_TRUE(vyra::test::WriteCertPem(ca.get(), pem));
    FILE *f = std::fopen(der.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(i2d_X509_fp(f, ca.get()), 1);
    std::fclose(f);
    struct Case {
        std::string path;
        uint32_t type;
        uint32_t expected;
    };
    // The type decides how the file is parsed and nothing is detected from its contents: the DER
    // file loads as type 2 and fails as type 1.
    for (const Case &c : {Case{pem, 1, HTTPS_OK}, Case{der, 2, HTTPS_OK}, Case{der, 1, HTTPS_E_TRUST_CA},
                          Case{dir_ / "none.pem", 1, HTTPS_E_TRUST_CA}}) {
        SetPtr set = NewSet();
        ASSERT_EQ(VQSP_HTTPS_SetTrustCaFile(set.get(), c.path.c_str(), c.type), HTTPS_OK);
        EXPECT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), c.expected) << c.path << " type " << c.type;
    }
    SetPtr set = NewSet();
    EXPECT_EQ(VQSP_HTTPS_SetTrustCaFile(set.get(), pem.c_str(), 3), HTTPS_E_PARAM);
}

// Distinct CA certificates written into the folder under the given names.
void WriteCas(const std::string &dir, const std::vector<std::string> &names)
{
    long serial = 100;
    for (const std::string &name : names) {
        vyra::test::CertSpec spec;
        spec.commonName = "CA " + name;
        spec.isCa = true;
        // Name, key and serial number all differ from file to file, so no two certificates are
        // equal and each can be counted in the store.
        spec.serial = serial++;
        vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
        ASSERT_TRUE(vyra::test::WriteCertPem(vyra::test::MakeCert(spec, key.get()).get(), dir + "/" + name));
    }
}

// A store can hold CRLs beside certificates, so objects are counted by type. The object list still
// belongs to the store.
int CertsInStore(SSL_CTX *ctx)
{
    int count = 0;
    STACK_OF(X509_OBJECT) *objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) {
            ++count;
        }
    }
    return count;
}

TEST_F(TlsCtlParaTest, CaFolderLoadsTheFirstThirtyPemFiles)
{
    std::vector<std::string> names;
    for (int i = 0; i < 31; ++i) {
        // 31 files, one over the limit. Even numbers give 16 ".pem" and odd ones 15 ".PeM", so 30
        // can be reached only if the ending is matched without regard to case.
        names.push_back("ca" + std::to_string(i) + (i % 2 == 0 ? ".pem" : ".PeM"));
    }
    WriteCas(dir_.path(), names);
    WriteCas(dir_.path(), {"other.crt", "ca.pem.bak"}); // not taken
    SetPtr set = NewSet();
    // The file beyond the limit is left out without an error.
    ASSERT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set.get(), dir_.path().c_str()), HTTPS_OK);
    ASSERT_EQ(set->trustCaCount, 30u);
    for (uint32_t i = 0; i < set->trustCaCount; ++i) {
        // A folder is read in no fixed order, so the test does not say which file was left out; it
        // checks that each path starts with the folder and "/ca".
        EXPECT_EQ(std::string(set->trustCaList[i].path).rfind(dir_.path() + "/ca", 0), 0u);
        EXPECT_EQ(set->trustCaList[i].type, HTTPS_FILETYPE_PEM);
    }
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    EXPECT_EQ(CertsInStore(set->context), 30);
}

TEST_F(TlsCtlParaTest, CaFolderWithoutPemFilesOrMissingIsRefused)
{
    SetPtr set = NewSet();
    WriteCas(dir_.path(), {"a.crt", "b.der"});
    // A folder that can be read but holds no .pem file and a folder that does not exist have
    // separate codes.
    EXPECT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set.get(), dir_.path().c_str()), HTTPS_E_NO_CA_IN_DIR);
    EXPECT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set.get(), (dir_ / "missing").c_str()), HTTPS_E_CA_DIR);
    EXPECT_EQ(set->trustCaCount, 0u);
}

TEST_F(TlsCtlParaTest, ProcessWideSettings)
{
    // The accepted range is 3 to 60 seconds; 2 and 61 lie just outside.
    for (uint32_t bad : {0u, 2u, 61u, 1000u}) {
        EXPECT_EQ(VQSP_HTTPS_SetSslShakeHandTimeOut(bad), HTTPS_E_PARAM) << bad;
    }
    // Refused values change nothing, and this relies on earlier tests having put the default of 3
    // back.
    EXPECT_EQ(g_ulSSL_ShakeHand_Timeout, 3u);
    EXPECT_EQ(VQSP_HTTPS_SetSslShakeHandTimeOut(60), HTTPS_OK);
    EXPECT_EQ(g_ulSSL_ShakeHand_Timeout, 60u);
    EXPECT_EQ(VQSP_HTTPS_SetSslShakeHandTimeOut(3), HTTPS_OK);

    const uint32_t before = g_ulHTTPSClientDebugSwitch;
    EXPECT_EQ(VQSP_HTTPS_DebugSwitchSet(0, 2), 0u);
    EXPECT_EQ(VQSP_HTTPS_DebugSwitchSet(0, 5), 0u);
    // The levels add up: 2 sets 0x04 and 5 sets 0x20, together 0x24. Level 0 further down clears
    // all four bits of the mask.
    EXPECT_EQ(g_ulHTTPSClientDebugSwitch & 0x3Cu, 0x24u);
    EXPECT_EQ(VQSP_HTTPS_DebugSwitchSet(0, 7), 7u);
    EXPECT_EQ(VQSP_HTTPS_DebugSwitchSet(0, 0), 0u);
    EXPECT_EQ(g_ulHTTPSClientDebugSwitch & 0x3Cu, 0u);
    g_ulHTTPSClientDebugSwitch = before;

    char banner[128];
    EXPECT_EQ(VQSP_HTTPS_GetVersion(banner, sizeof(banner)), HTTPS_OK);
    EXPECT_GT(std::strlen(banner), 0u);
    // Exactly strlen bytes leave no room for the terminator, and the call refuses instead of
    // cutting the text.
    EXPECT_EQ(VQSP_HTTPS_GetVersion(banner, static_cast<uint32_t>(std::strlen(banner))), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_GetVersion(nullptr, 128), HTTPS_E_PARAM);

    // The layer counts its starts and stays up.
    const uint32_t times = g_ulHttpsInitTimes;
    EXPECT_EQ(VQSP_HTTPS_Init(), HTTPS_OK);
    EXPECT_EQ(g_ulHttpsInitTimes, times + 1);
    // Gives back just the start made above. The one from SetUp still counts, so the socket list
    // must survive.
    EXPECT_EQ(VQSP_HTTPS_Uninit(), HTTPS_OK);
    EXPECT_NE(g_pstSockInfoList, nullptr);
}

TEST_F(TlsCtlParaTest, SetNeedsFinalisingBeforeItIsBound)
{
    SetPtr set = NewSet();
    EXPECT_EQ(VQSP_HTTPS_SetDefaultCtlPara(set.get()), HTTPS_E_NOT_FINALISED);
    EXPECT_EQ(VQSP_HTTPS_SetCtlParaToUrl("https://a.example/", set.get()), HTTPS_E_NOT_FINALISED);
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set.get()), HTTPS_OK);
    SetPtr second = NewSet();
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(second.get()), HTTPS_OK);
    EXPECT_EQ(VQSP_HTTPS_SetDefaultCtlPara(set.get()), HTTPS_OK);
    // A default already in place is not replaced; the second set is turned away.
    EXPECT_EQ(VQSP_HTTPS_SetDefaultCtlPara(second.get()), HTTPS_E_EXISTS);
    ASSERT_EQ(VQSP_HTTPS_SetCtlParaToUrl("https://a.example:8443/p", second.get()), HTTPS_OK);
    EXPECT_STREQ(second->url, "https://a.example:8443/p");
    HttpsCtlPara *found = nullptr;
    // Scheme, port and path all differ from the bound URL, so the host alone decides the match.
    EXPECT_EQ(URLCTL_GetHndByUrl("http://a.example/other", &found), HTTPS_OK);
    EXPECT_EQ(found, second.get());
    // An unbound host is no error while there is a default.
    EXPECT_EQ(URLCTL_GetHndByUrl("https://b.example/", &found), HTTPS_OK);
    EXPECT_EQ(found, set.get()); // the default
    // Removes the binding and not the set: second stays alive, and its former host falls back to
    // the default.
    EXPECT_EQ(VQSP_HTTPS_DeleteCtlParaToUrl(second.get()), HTTPS_OK);
    EXPECT_EQ(URLCTL_GetHndByUrl("https://a.example/", &found), HTTPS_OK);
    EXPECT_EQ(found, set.get());
    set.reset(); // destroying a set removes its bindings, the default included
    EXPECT_EQ(URLCTL_GetHndByUrl("https://a.example/", &found), HTTPS_E_NOT_FOUND);
}

} // namespace
