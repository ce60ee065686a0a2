// The certificate reader on certificates made here with OpenSSL (keys of each kind and size,
// weak and strong signatures, odd serials, validity around now, CA and leaf), cross-checked
// with the openssl command line; the paths and small helpers as tables.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "cert_file.h"
#include "cert_paths.h"
#include "cert_service_env.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_tls.h"

namespace {

using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

int64_t g_now = 0;
int64_t FixedNow() { return g_now; }

PkeyPtr Key(const std::string &kind)
{
    if (kind == "rsa2047") {
        return vyra::test::MakeRsaKey(2047);
    }
    if (kind == "rsa2048") {
        return vyra::test::MakeRsaKey(2048);
    }
    if (kind == "ec224") {
        return PkeyPtr(EVP_EC_gen("P-224"));
    }
    if (kind == "sm2") {
        return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    }
    return PkeyPtr(EVP_EC_gen("P-256"));
}

// The two signers of the leaves: an RSA CA (for md5WithRSA) and an EC CA (ecdsa-with-SHA1).
struct Ca {
    PkeyPtr key;
    X509Ptr cert;
};

Ca MakeCa(const std::string &kind, const std::string &name)
{
    Ca ca;
    ca.key = Key(kind);
    vyra::test::CertSpec spec;
    spec.commonName = name;
    spec.isCa = true;
    spec.days = 365;
    ca.cert = vyra::test::MakeCert(spec, ca.key.get());
    return ca;
}

const Ca &RsaCa()
{
    static const Ca ca = MakeCa("rsa2048", "Reader RSA CA");
    return ca;
}

const Ca &EcCa()
{
    static const Ca ca = MakeCa("ec256", "Reader EC CA");
    return ca;
}

// A leaf with its serial (hex, "-" for negative), end time (seconds from g_now) and signature.
X509Ptr Leaf(EVP_PKEY *key, const Ca &ca, const EVP_MD *md, const std::string &serialHex, int64_t endFromNow,
             int64_t startFromNow = -3600)
{
    vyra::test::CertSpec spec;
    spec.commonName = "reader leaf";
    X509Ptr cert = vyra::test::MakeCert(spec, key, ca.cert.get(), ca.key.get());
    BIGNUM *bn = nullptr;
    const bool negative = !serialHex.empty() && serialHex[0] == '-';
    EXPECT_GT(BN_hex2bn(&bn, serialHex.c_str() + (negative ? 1 : 0)), 0);
    BN_set_negative(bn, negative ? 1 : 0);
    ASN1_INTEGER *sn = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_set_serialNumber(cert.get(), sn);
    ASN1_INTEGER_free(sn);
    BN_free(bn);
    time_t base = static_cast<time_t>(g_now);
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, static_cast<long>(startFromNow), &base);
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, static_cast<long>(endFromNow), &base);
    EXPECT_GT(X509_sign(cert.get(), ca.key.get(), md), 0);
    return cert;
}

std::string KeyPem(EVP_PKEY *key, const char *password)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, password != nullptr ? EVP_aes_256_cbc() : nullptr, nullptr, 0, nullptr,
                             const_cast<char *>(password));
    char *data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(len));
    BIO_free(bio);
    return out;
}

// What `openssl x509 -serial` says of a certificate, after "serial=", lower-cased.
std::string OpensslSerial(X509 *cert)
{
    const std::string path = certsrv::StorageRoot() + "/serial_check.pem";
    EXPECT_TRUE(vyra::test::WriteCertPem(cert, path));
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char *argv[] = {"openssl", "x509", "-noout", "-serial", "-in", path.c_str(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, "openssl", &fa, nullptr, const_cast<char *const *>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const size_t eq = text.find('=');
    std::string serial = eq == std::string::npos ? text : text.substr(eq + 1);
    while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r')) {
        serial.pop_back();
    }
    for (char &c : serial) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return serial;
}

class CertReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = static_cast<int64_t>(std::time(nullptr));
        cert::CertSetNowForTest(FixedNow);
    }
    void TearDown() override { cert::CertSetNowForTest(nullptr); }
};

struct KeyCase {
    const char *key;
    const char *signer;  // "rsa" or "ec"
    const EVP_MD *(*md)();
    uint32_t bits;
    bool lengthValid;
    bool gm;
    bool weak;
};

TEST_F(CertReader, KeysAndSignatures)
{
    const KeyCase cases[] = {
        {"rsa2047", "rsa", EVP_sha256, 2047u, false, false, false},
        {"rsa2048", "rsa", EVP_sha256, 2048u, true, false, false},
        {"rsa2048", "rsa", EVP_md5, 2048u, true, false, true},
        {"rsa2048", "rsa", EVP_sha1, 2048u, true, false, true},
        {"ec224", "ec", EVP_sha256, 224u, true, false, false},
        {"ec256", "ec", EVP_sha1, 256u, true, false, true},
        {"sm2", "ec", EVP_sha256, 256u, true, true, false},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " signed by " + c.signer + " " + EVP_MD_get0_name(c.md()));
        PkeyPtr key = Key(c.key);
        ASSERT_NE(key, nullptr);
        X509Ptr leaf = Leaf(key.get(), std::string(c.signer) == "rsa" ? RsaCa() : EcCa(), c.md(), "01", 86400 * 90);
        cert::CertFile file;
        ASSERT_EQ(file.Parse(vyra::test::CertPem(leaf.get())), 0u);
        uint32_t bits = 0;
        ASSERT_EQ(file.GetPubKeyBits(&bits), 0u);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(file.IsPubKeyLengthValid(bits, false), c.lengthValid);
        EXPECT_TRUE(file.IsPubKeyLengthValid(bits, true));
        EXPECT_EQ(file.IsGmKey(), c.gm);
        EXPECT_EQ(file.IsWeakSignAlg(), c.weak);
        EXPECT_FALSE(file.IsCaCert());
        std::string issuer;
        ASSERT_EQ(file.GetIssuerName(&issuer), 0u);
        EXPECT_EQ(issuer, std::string(c.signer) == "rsa" ? "Reader RSA CA" : "Reader EC CA");
        std::string subject;
        ASSERT_EQ(file.GetSubjectName(&subject), 0u);
        EXPECT_EQ(subject, "reader leaf");
    }
    cert::CertFile ca;
    ASSERT_EQ(ca.Parse(vyra::test::CertPem(RsaCa().cert.get())), 0u);
    EXPECT_TRUE(ca.IsCaCert());
}

TEST_F(CertReader, UnreadablePublicKeyIsNotValid)
{
    PkeyPtr key = Key("rsa2048");
    X509Ptr leaf = Leaf(key.get(), EcCa(), EVP_sha256(), "02", 86400);
    // The key's algorithm made one nobody knows: the certificate still parses, its key does not.
    X509_PUBKEY *pub = X509_get_X509_PUBKEY(leaf.get());
    const unsigned char *bits = nullptr;
    int len = 0;
    ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub), 1);
    unsigned char *copy = static_cast<unsigned char *>(OPENSSL_memdup(bits, static_cast<size_t>(len)));
    ASSERT_EQ(X509_PUBKEY_set0_param(pub, OBJ_txt2obj("1.3.6.1.4.1.55555.1", 1), V_ASN1_UNDEF, nullptr, copy, len), 1);
    ASSERT_GT(X509_sign(leaf.get(), EcCa().key.get(), EVP_sha256()), 0);
    cert::CertFile file;
    ASSERT_EQ(file.Parse(vyra::test::CertPem(leaf.get())), 0u);
    uint32_t n = 0;
    EXPECT_EQ(file.GetPubKeyBits(&n), 1u);
    EXPECT_FALSE(file.IsPubKeyLengthValid(4096u, false));
    EXPECT_FALSE(file.IsGmKey());
    EXPECT_EQ(file.GetRsaMaxDataLen(cert::kRsaPkcs1), 1u);
}

TEST_F(CertReader, SerialsAsTheCommandLineShowsThem)
{
    const char *serials[] = {"01", "00FF112233", "-0A0B", "7F0102030405060708090A0B0C0D0E0F10111213", "ABCDEF"};
    PkeyPtr key = Key("ec256");
    for (const char *s : serials) {
        SCOPED_TRACE(s);
        X509Ptr leaf = Leaf(key.get(), EcCa(), EVP_sha256(), s, 86400);
        cert::CertFile file;
        ASSERT_EQ(file.Parse(vyra::test::CertPem(leaf.get())), 0u);
        std::string serial;
        ASSERT_EQ(file.GetSerialNumber(&serial), 0u);
        EXPECT_EQ(serial, OpensslSerial(leaf.get()));
    }
    struct Row {
        const char *in;
        const char *out;
    } rows[] = {{"00", "00"}, {"0000AB", "ab"}, {"0001", "01"}, {"FF", "ff"}};
    for (const Row &r : rows) {
        EXPECT_EQ(cert::CertFile::NormaliseSerial(r.in), r.out) << r.in;
    }
}

struct ExpiryCase {
    const char *what;
    int64_t end;
    uint32_t type;
    uint32_t chainDays;
};

TEST_F(CertReader, ExpiryVerdictsInEveryTimeZone)
{
    const ExpiryCase cases[] = {
        {"expired a second ago", -1, cert::kOverdue, 0u},
        {"ten days left", 10 * 86400, cert::kWillOverdue, 0u},
        {"a hundred days and five hours", 100 * 86400 + 5 * 3600, cert::kOverdueNormal, 70u},
    };
    PkeyPtr key = Key("ec256");
    const char *zones[] = {"CST-8", "EST5EDT,M3.2.0,M11.1.0"};  // Shanghai, New York
    const char *saved = std::getenv("TZ");
    const std::string savedTz = saved != nullptr ? saved : "";
    for (const char *zone : zones) {
        setenv("TZ", zone, 1);
        tzset();
        for (const ExpiryCase &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.what);
            X509Ptr leaf = Leaf(key.get(), EcCa(), EVP_sha256(), "05", c.end);
            cert::CertFile file;
            ASSERT_EQ(file.Parse(vyra::test::CertPem(leaf.get())), 0u);
            EXPECT_EQ(file.GetOverdueType(30u), c.type);
            EXPECT_EQ(file.GetChainMinDays(30u), c.chainDays);
            struct tm end = {};
            ASSERT_EQ(file.GetNotAfter(&end), 0u);
            EXPECT_EQ(cert::GetTmOverdueType(end, 30u), c.type);
            struct tm start = {};
            ASSERT_EQ(file.GetNotBefore(&start), 0u);
            EXPECT_TRUE(file.IsCertInUse(start));
            EXPECT_EQ(cert::CompareTime(start, end), 1);
            EXPECT_EQ(cert::CompareTime(end, start), -1);
            EXPECT_EQ(cert::CompareTime(end, end), 0);
        }
        X509Ptr future = Leaf(key.get(), EcCa(), EVP_sha256(), "06", 86400, 3600);
        cert::CertFile file;
        ASSERT_EQ(file.Parse(vyra::test::CertPem(future.get())), 0u);
        struct tm start = {};
        ASSERT_EQ(file.GetNotBefore(&start), 0u);
        EXPECT_FALSE(file.IsCertInUse(start));
    }
    if (saved != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    cert::CertFile empty;
    EXPECT_EQ(empty.GetOverdueType(30u), cert::kOverdueNormal);
    EXPECT_EQ(empty.GetChainMinDays(30u), cert::kChainDaysMax);
}

TEST_F(CertReader, ChainsBundlesAndDer)
{
    PkeyPtr key = Key("rsa2048");
    X509Ptr leaf = Leaf(key.get(), EcCa(), EVP_sha256(), "07", 50 * 86400);
    const std::string chain = vyra::test::CertPem(leaf.get()) + vyra::test::CertPem(EcCa().cert.get());
    cert::CertFile file;
    uint32_t count = 0;
    ASSERT_EQ(file.Parse(chain, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(file.GetCertCount(), 2u);
    std::string subject;
    ASSERT_EQ(file.GetSubjectName(&subject), 0u);
    EXPECT_EQ(subject, "reader leaf");  // entry 0 is the leaf
    int64_t second = 0;
    ASSERT_TRUE(file.GetSecondCertNotAfter(&second));
    struct tm caEnd = {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(EcCa().cert.get()), &caEnd), 1);
    EXPECT_EQ(second, static_cast<int64_t>(timegm(&caEnd)));
    EXPECT_EQ(file.GetChainMinDays(30u), 20u);  // the leaf's, the shorter
    std::vector<std::string> issuers;
    ASSERT_EQ(cert::GetCertListIssuer(chain, &issuers), 0u);
    EXPECT_EQ(issuers, (std::vector<std::string>{"Reader EC CA", "Reader EC CA"}));

    // A certificate, a private key and a CRL of its issuer in one text.
    X509_CRL *crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(EcCa().cert.get()));
    ASN1_TIME *now = ASN1_TIME_set(nullptr, static_cast<time_t>(g_now));
    X509_CRL_set1_lastUpdate(crl, now);
    ASN1_TIME_free(now);
    ASSERT_GT(X509_CRL_sign(crl, EcCa().key.get(), EVP_sha256()), 0);
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509_CRL(bio, crl);
    char *data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    const std::string crlPem(data, static_cast<size_t>(len));
    BIO_free(bio);
    X509_CRL_free(crl);
    // The reader pairs a key and a CRL with the certificate before them: leaf with its key, the
    // CA with its CRL; the leaf stays first.
    const std::string bundle = vyra::test::CertPem(leaf.get()) + KeyPem(key.get(), nullptr) +
                               vyra::test::CertPem(EcCa().cert.get()) + crlPem;
    cert::CertFile mixed;
    ASSERT_EQ(mixed.Parse(bundle, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(mixed.GetCertCount(), 2u);
    EXPECT_NE(mixed.m_x509InfoList[0]->x_pkey, nullptr);
    EXPECT_NE(mixed.m_x509InfoList[1]->crl, nullptr);
    ASSERT_EQ(mixed.GetSubjectName(&subject), 0u);
    EXPECT_EQ(subject, "reader leaf");
    // An entry without a certificate (a CRL before another CRL) is read and skipped.
    const std::string crlsFirst = crlPem + crlPem + vyra::test::CertPem(leaf.get());
    certsrv::ClearServerLog();
    cert::CertFile skipped;
    ASSERT_EQ(skipped.Parse(crlsFirst, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(skipped.GetCertCount(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("sk_X509_INFO_value x509 error"));
    X509_INFO *first = cert::ParseFirstCertInfo(crlsFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x509, nullptr);
    EXPECT_NE(first->crl, nullptr);
    X509_INFO_free(first);
    STACK_OF(X509_INFO) *stack = cert::ParseCertStack(bundle);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(sk_X509_INFO_num(stack), 2);
    sk_X509_INFO_pop_free(stack, X509_INFO_free);
    EXPECT_FALSE(skipped.GetSecondCertNotAfter(&second));
    EXPECT_EQ(cert::GetCertListIssuer(crlsFirst, &issuers), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("GetCertListIssuer: 0 x509 null"));

    // DER is no PEM text; a key alone holds no certificate.
    unsigned char *der = nullptr;
    const int derLen = i2d_X509(leaf.get(), &der);
    ASSERT_GT(derLen, 0);
    cert::CertFile binary;
    EXPECT_EQ(binary.Parse(std::string(reinterpret_cast<char *>(der), static_cast<size_t>(derLen))), 1u);
    OPENSSL_free(der);
    cert::CertFile keyOnly;
    EXPECT_EQ(keyOnly.Parse(KeyPem(key.get(), nullptr), &count), 1u);
    EXPECT_EQ(count, 1u);
    std::string name;
    EXPECT_EQ(keyOnly.GetIssuerName(&name), 1u);
}

TEST_F(CertReader, PrivateKeysAndRawRsa)
{
    PkeyPtr key = Key("rsa2048");
    PkeyPtr other = Key("rsa2048");
    X509Ptr leaf = Leaf(key.get(), RsaCa(), EVP_sha256(), "08", 86400);
    cert::CertFile file;
    ASSERT_EQ(file.Parse(vyra::test::CertPem(leaf.get())), 0u);
    const std::string locked = KeyPem(key.get(), "s3cret");
    EXPECT_EQ(file.CheckPrvKeyMatch(locked.data(), locked.size(), "s3cret"), 0u);
    certsrv::ClearServerLog();
    EXPECT_EQ(file.CheckPrvKeyMatch(locked.data(), locked.size(), "wrong"), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("get prvkey error"));
    // Without a password an encrypted key is refused, never asked for on a terminal.
    EXPECT_EQ(file.CheckPrvKeyMatch(locked.data(), locked.size(), nullptr), 1u);
    const std::string stranger = KeyPem(other.get(), nullptr);
    EXPECT_EQ(file.CheckPrvKeyMatch(stranger.data(), stranger.size(), ""), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("cert match with prvKey fail"));

    EXPECT_EQ(file.GetRsaMaxDataLen(cert::kRsaPkcs1), 245u);
    EXPECT_EQ(file.GetRsaMaxDataLen(cert::kRsaNone), 256u);
    EXPECT_EQ(file.GetRsaMaxDataLen(cert::kRsaOaep), 214u);
    EXPECT_EQ(file.GetRsaMaxDataLen(2u), 0u);
    // Raw RSA of a block below the modulus: the private key turns it back.
    std::vector<uint8_t> block(256, 0x5a);
    block[0] = 0;
    std::vector<uint8_t> out(256, 0);
    ASSERT_EQ(file.RsaPublicEncrypt(block.data(), 256, out.data()), 0u);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING), 1);
    std::vector<uint8_t> back(256, 0);
    size_t backLen = back.size();
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, back.data(), &backLen, out.data(), out.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    EXPECT_EQ(back, block);
    EXPECT_EQ(file.RsaPublicEncrypt(block.data(), 255, out.data()), 1u);
    EXPECT_EQ(file.RsaPublicEncrypt(nullptr, 256, out.data()), 1u);
}

TEST(CertPaths, RootsSeparatorsAndServiceTypes)
{
    const std::string root = certsrv::StorageRoot();
    struct Row {
        std::string (*fn)();
        std::string tail;
    } rows[] = {
        {cert::GetZksCaPath, "data/certfile/CA/zksca.pem"}, {cert::GetCaCertDir, "data/certfile/CA/"},
        {cert::GetCrlDir, "data/certfile/CRL/"},             {cert::GetManagerCaCertDir, "data/certfile/manager/CA/"},
        {cert::GetManagerCrlDir, "data/certfile/manager/CRL/"}, {cert::GetImportDhpPath, "data/dhp/dhp.txt"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.fn(), root + "/" + r.tail);
    }
    // A root ending in the separator gets no second one.
    const std::string slashed = root + "/";
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(slashed.c_str(), static_cast<uint32_t>(slashed.size())), 0u);
    EXPECT_EQ(cert::GetCrlDir(), root + "/data/certfile/CRL/");
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(root.c_str(), static_cast<uint32_t>(root.size())), 0u);
    const char *cfg = VyraOmCustUtilGetCfgPath(0u);
    ASSERT_NE(cfg, nullptr);
    std::string cfgBase(cfg);
    if (cfgBase.back() != '/') {
        cfgBase.push_back('/');
    }
    EXPECT_EQ(cert::GetPresetDhpPath(), cfgBase + "om/dhp/dhp.txt");
    EXPECT_EQ(cert::GetPresetCertDir(), cfgBase + "om/certfile/");
    EXPECT_EQ(cert::GetCertConfigPath(), cfgBase + "om/cert_config.xml");
    EXPECT_EQ(cert::GetAutoSwitchPath(), cfgBase + "om/cert_auto_switch.xml");
    EXPECT_EQ(cert::GetCapabilityPath(), cfgBase + "om/cert_capability.xml");

    // A configuration root so long that the preset folder does not fit its 260 bytes.
    std::string deep = root;
    while (deep.size() < 250u) {
        deep += "/deeper_and_deeper";
    }
    ASSERT_EQ(cert::MakeDirIfMissing(root, 0700), 0);
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::create_directories(deep, ec) || std::filesystem::is_directory(deep));
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(deep.c_str(), static_cast<uint32_t>(deep.size())), 0u);
    certsrv::ClearServerLog();
    EXPECT_EQ(cert::GetPresetCertDir(), "");
    EXPECT_TRUE(certsrv::ServerLogged("cpy non model path err"));
    EXPECT_EQ(cert::GetPresetDhpPath(), deep + "/om/dhp/dhp.txt");  // no such limit
    const std::string savedCfg = cfgBase.substr(0, cfgBase.size() - 1u);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(savedCfg.c_str(), static_cast<uint32_t>(savedCfg.size())), 0u);
    EXPECT_EQ(cert::GetPresetCertDir(), cfgBase + "om/certfile/");

    EXPECT_STREQ(cert::GetPathSeparator(), "/");
    EXPECT_EQ(cert::GetBaseName("/a/b/c.pem"), "c.pem");
    EXPECT_EQ(cert::GetBaseName("c.pem"), "c.pem");
    EXPECT_EQ(cert::GetBaseName(nullptr), "");
    EXPECT_EQ(cert::GetCertFileMode(3u), 0600u);
    struct Type {
        uint32_t value;
        bool valid;
    } types[] = {{256u, false}, {257u, true}, {262u, true}, {267u, true}, {268u, false}, {0x8000u, true},
                 {0x8001u, false}, {0u, false}};
    for (const Type &t : types) {
        EXPECT_EQ(cert::IsValidSrvType(t.value), t.valid) << t.value;
    }
    EXPECT_EQ(cert::SleepUs(999u), 0u);
    const std::string dir = root + "/made_if_missing";
    EXPECT_EQ(cert::MakeDirIfMissing(dir, 0700), 0);
    EXPECT_EQ(cert::MakeDirIfMissing(dir, 0700), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
