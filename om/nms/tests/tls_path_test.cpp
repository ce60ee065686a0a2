// The HTTPS request path against nginx on loopback, with CAs and CRLs made at test time and
// stored in the real certificate service (booted beside the key-management stand-in): the store
// the verification takes, the CRL, verification never switched off, and a server certificate
// the user trusted at login accepted only by its fingerprint.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cert_service_env.h"
#include "http_test_servers.h"
#include "nms_https.h"
#include "nms_internal.h"
#include "nms_tls_env.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_nms_client.h"
#include "vyra_om_nms_server.h"
#include "vyra_test_tls.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace nms_tls_test {

using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

using nmstest::Ca;
using nmstest::ImportCa;

// Names are new in every run: the stores keep what earlier runs of the program imported.
Ca MakeCa(const std::string &name, long serial)
{
    static int run = 0;
    Ca ca;
    ca.key = MakeEcKey();
    CertSpec s;
    s.commonName = name + " " + std::to_string(++run);
    s.isCa = true;
    s.serial = serial;
    s.days = 365;
    ca.cert = MakeCert(s, ca.key.get());
    return ca;
}

// A server of "localhost" on nginx with a leaf of ca (or self-signed when ca is null).
struct Server {
    PkeyPtr key;
    X509Ptr cert;
    httptest::Nginx nginx;
    std::string url;
};

std::unique_ptr<Server> StartServer(const Ca *ca, long serial, long notBefore = -3600, long days = 30)
{
    auto s = std::make_unique<Server>();
    s->key = MakeEcKey();
    CertSpec spec;
    spec.commonName = "localhost";
    spec.subjectAltName = "DNS:localhost,IP:127.0.0.1";
    spec.serial = serial;
    spec.notBefore = notBefore;
    spec.days = days;
    s->cert = ca != nullptr ? MakeCert(spec, s->key.get(), ca->cert.get(), ca->key.get())
                            : MakeCert(spec, s->key.get());
    const std::string dir = s->nginx.dir();
    EXPECT_TRUE(vyra::test::WriteCertPem(s->cert.get(), dir + "/leaf.pem"));
    EXPECT_TRUE(vyra::test::WriteKeyPem(s->key.get(), dir + "/leaf.key"));
    s->nginx.SetTls(dir + "/leaf.pem", dir + "/leaf.key");
    s->nginx.AddFile("index.html", "nms");
    EXPECT_TRUE(s->nginx.Start()) << s->nginx.ErrorLog();
    EXPECT_TRUE(vyra::test::WaitFor([&] { return httptest::Accepts(s->nginx.tlsPort()); }, 30000));
    s->url = "https://localhost:" + std::to_string(s->nginx.tlsPort()) + "/index.html";
    return s;
}

// A CRL of ca that lists serial.
uint32_t ImportCrlRevoking(const Ca &ca, long serial, uint32_t store)
{
    X509_CRL *crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca.cert.get()));
    ASN1_TIME *last = X509_gmtime_adj(nullptr, -60);
    ASN1_TIME *next = X509_gmtime_adj(nullptr, 30L * 86400);
    X509_CRL_set1_lastUpdate(crl, last);
    X509_CRL_set1_nextUpdate(crl, next);
    X509_REVOKED *rev = X509_REVOKED_new();
    ASN1_INTEGER *sn = ASN1_INTEGER_new();
    ASN1_INTEGER_set(sn, serial);
    X509_REVOKED_set_serialNumber(rev, sn);
    X509_REVOKED_set_revocationDate(rev, last);
    X509_CRL_add0_revoked(crl, rev);
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, ca.key.get(), EVP_sha256());
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509_CRL(bio, crl);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    const std::string text(data, static_cast<size_t>(len));
    BIO_free(bio);
    ASN1_INTEGER_free(sn);
    ASN1_TIME_free(last);
    ASN1_TIME_free(next);
    X509_CRL_free(crl);
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CRL;
    kind.platform = store;
    CertCrlFileInfo file{};
    file.fileBuf = reinterpret_cast<const uint8_t *>(text.data());
    file.fileLen = static_cast<uint32_t>(text.size());
    return VyraOmCertImportCrl(&kind, &file);
}

// One synchronous GET through the service's path, verifying as the flags say.
// With transfer set, the TLS part as downloads and uploads fill it (always the default store).
uint32_t Get(const std::string &url, bool verify, bool callback, HttpTlsParam *tlsOut = nullptr, bool transfer = false)
{
    HttpSendParam p{};
    HttpTlsParam tls{};
    p.url = url.c_str();
    p.method = HTTPTRANS_METHOD_GET;
    if (transfer) {
        HttpTransferParam t{};
        OmRestFillTransferTls(&t, &tls, verify, callback);
        p.tls = t.tls;
        p.ciphers = t.ciphers;
        p.timeout1 = t.timeout1;
        p.timeout2 = t.timeout2;
    } else {
        OmRestFillSendTls(&p, &tls, verify, callback);
    }
    EXPECT_EQ(p.timeout1, 6u);
    EXPECT_EQ(p.timeout2, 12u);
    EXPECT_EQ(p.ciphers->count, 4u);  // no configuration service here: the strict list
    const uint32_t r = OmRestHttpSynSend(&p);
    if (r == HTTPTRANS_OK) {
        EXPECT_EQ(p.status, 200u);
        EXPECT_STREQ(p.recv_body, "nms");
    }
    std::free(p.recv_body);
    if (tlsOut != nullptr) {
        *tlsOut = tls;
    }
    return r;
}

class NmsTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!httptest::Nginx::Available()) {
            GTEST_SKIP() << "nginx is not installed";
        }
    }
};

TEST_F(NmsTls, StoreTwoThenTheManagerStoreAndTheCrl)
{
    CertFileTypeInfo managerKind{};
    managerKind.certFileType = CERT_FILE_TYPE_CA;
    managerKind.platform = 1u;
    if (VyraOmCertGetCertNum(&managerKind) != 0u) {
        GTEST_SKIP() << "the manager store is no longer empty (a repeated run)";
    }
    Ca storeTwo = MakeCa("NMS Store Two CA", 11);
    ASSERT_EQ(ImportCa(storeTwo, 2u), 0u);
    auto server = StartServer(&storeTwo, 0x51);
    HttpTlsParam tls{};
    ASSERT_EQ(Get(server->url, true, false, &tls), HTTPTRANS_OK);
    EXPECT_EQ(tls.tls_mode, HTTPTRANS_TLS_VERIFY);
    CertFilePathInfo two{};
    ASSERT_EQ(VyraOmCertGetCertPath(CERT_FILE_TYPE_CA, 2u, 0u, &two), 0u);
    EXPECT_STREQ(tls.ca_cert_path, two.certFileName);

    // The store's CRL revokes the server: refused, mapped as the Parts' tables say.
    ASSERT_EQ(ImportCrlRevoking(storeTwo, 0x51, 2u), 0u);
    const uint32_t r = Get(server->url, true, false, &tls);
    EXPECT_EQ(r, HTTPTRANS_E_CERT);
    EXPECT_NE(tls.crl_path[0], '\0');
    EXPECT_EQ(RestGetErrno(r, 0u), 35u);
    EXPECT_EQ(OmRestGetErrnoWithCert(r, 0u), 18u);

    // A CA in the manager's store makes it the one consulted: the store-two server is refused.
    Ca manager = MakeCa("NMS Manager CA", 12);
    ASSERT_EQ(ImportCa(manager, 1u), 0u);
    auto managed = StartServer(&manager, 0x52);
    EXPECT_EQ(Get(managed->url, true, false, &tls), HTTPTRANS_OK);
    CertFilePathInfo one{};
    ASSERT_EQ(VyraOmCertGetCertPath(CERT_FILE_TYPE_CA, 1u, 0u, &one), 0u);
    EXPECT_STREQ(tls.ca_cert_path, one.certFileName);
    auto other = StartServer(&storeTwo, 0x53);
    EXPECT_EQ(Get(other->url, true, false), HTTPTRANS_E_CERT);
}

TEST_F(NmsTls, VerifyModeOffStillVerifiesAndAnExpiredCertificateIsNamed)
{
    // Without verification material the system's store and the default store decide: a server
    // of an unknown CA is never accepted.
    auto stranger = StartServer(nullptr, 0x61);
    HttpTlsParam tls{};
    EXPECT_EQ(Get(stranger->url, false, false, &tls), HTTPTRANS_E_CERT);
    EXPECT_EQ(tls.tls_mode, HTTPTRANS_TLS_VERIFY_SYSTEM);
    Ca ca = MakeCa("NMS Expiry CA", 13);
    ASSERT_EQ(ImportCa(ca, 2u), 0u);
    // The verify callback sees why: an expired certificate (the user cannot accept that one).
    auto expired = StartServer(&ca, 0x62, -40L * 86400, -1);  // ended a day ago
    HttpTlsParam tls2{};
    const uint32_t r = Get(expired->url, true, true, &tls2, true);
    CertFilePathInfo two{};
    ASSERT_EQ(VyraOmCertGetCertPath(CERT_FILE_TYPE_CA, 2u, 0u, &two), 0u);
    EXPECT_STREQ(tls2.ca_cert_path, two.certFileName);
    EXPECT_EQ(r, HTTPTRANS_E_CERT);
    EXPECT_EQ(NmsLastCertVerifyErr(), HTTPTRANS_CERT_ERR_EXPIRED);
    EXPECT_EQ(OmRestGetErrnoWithCert(r, 0u), 18u);
}

std::string HexSha256(X509 *cert)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : vyra::test::CertSha256(cert)) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 0x0F]);
    }
    return hex;
}

LoginCertInfo g_seen{};
int32_t RecordSeen(uint32_t, const LoginCertInfo *cert)
{
    g_seen = *cert;
    return 0;
}

TEST_F(NmsTls, ACertificateTrustedAtLoginByItsFingerprintOnly)
{
    auto trusted = StartServer(nullptr, 0x71);
    // The login client's identity of the certificate the user trusted: what the transfer library
    // reports of it, as the verify callback sees it.
    HttpSendParam p{};
    HttpTlsParam tls{};
    p.url = trusted->url.c_str();
    p.method = HTTPTRANS_METHOD_GET;
    tls.tls_mode = HTTPTRANS_TLS_VERIFY;
    tls.verify_callback = RecordSeen;
    p.tls = &tls;
    ASSERT_EQ(vyra_http_syn_send(&p), HTTPTRANS_E_CERT);
    std::free(p.rsp_headers);
    ASSERT_EQ(std::string(g_seen.further), HexSha256(trusted->cert.get()));

    // Before the user trusts it: refused, the error naming an untrusted issuer (19).
    uint32_t no = 1u;
    ASSERT_EQ(NmsRestLoginEventProc(35u, &no), 0);
    uint32_t r = Get(trusted->url, true, true);
    EXPECT_EQ(r, HTTPTRANS_E_CERT);
    EXPECT_EQ(OmRestGetErrnoWithCert(r, 0u), 19u);
    std::vector<uint8_t> auth(2770u + sizeof(LoginCertInfo), 0u);
    std::memcpy(auth.data() + 2770u, &g_seen, sizeof(g_seen));
    ASSERT_EQ(NmsRestLoginEventProc(23u, auth.data()), 0);
    uint32_t yes = 0u;
    ASSERT_EQ(NmsRestLoginEventProc(35u, &yes), 0);
    EXPECT_EQ(Get(trusted->url, true, true), HTTPTRANS_OK);
    // Another server with the same names, serial and validity but another key.
    auto twin = StartServer(nullptr, 0x71);
    EXPECT_EQ(Get(twin->url, true, true), HTTPTRANS_E_CERT);
    ASSERT_EQ(NmsRestLoginEventProc(35u, &no), 0);
}

// The platform certificate (service type 266) copied into the service's own file when the
// certificate service announces it: the stored text with owner-only rights, written through a
// new file so that a link planted at the name is not followed.
TEST(NmsPlatformCert, CopiedIntoTheServiceFile)
{
    PkeyPtr caKey = vyra::test::MakeRsaKey(2048);
    CertSpec caSpec;
    caSpec.commonName = "NMS Platform CA";
    caSpec.isCa = true;
    X509Ptr ca = MakeCert(caSpec, caKey.get());
    PkeyPtr key = vyra::test::MakeRsaKey(2048);
    CertSpec spec;
    static long run = 0;  // a new certificate in every run: the store keeps what earlier runs imported
    spec.commonName = "nms platform terminal";
    spec.serial = 0x266 + ++run;
    X509Ptr cert = MakeCert(spec, key.get(), ca.get(), caKey.get());
    const std::string leafPem = vyra::test::CertPem(cert.get());
    const std::string chain = leafPem + vyra::test::CertPem(ca.get());
    std::string pwd = "Nms-pass-4242";
    BIO *bio = BIO_new(BIO_s_mem());
    ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string keyPem(data, static_cast<size_t>(len));
    BIO_free(bio);
    const uint32_t types[1] = {NMS_CERT_SRV_TYPE_PLATFORM};
    CertFileTypeInfo type{};
    type.certFileType = CERT_FILE_TYPE_SERVER;
    type.platform = 2u;
    type.typeNum = 1u;
    type.srvTypes[0] = NMS_CERT_SRV_TYPE_PLATFORM;
    CertImportInfo info{};
    info.srvTypes = types;
    info.typeNum = 1u;
    info.fileBuf = reinterpret_cast<const uint8_t *>(chain.data());
    info.fileBufLen = static_cast<uint32_t>(chain.size());
    info.key = reinterpret_cast<uint8_t *>(&keyPem[0]);
    info.keyLen = static_cast<uint32_t>(keyPem.size());
    info.keyPwd = reinterpret_cast<uint8_t *>(&pwd[0]);
    info.pwdLen = static_cast<uint32_t>(pwd.size());
    ASSERT_EQ(VyraOmCertImport(&type, &info), 0u);

    char path[512];
    ASSERT_EQ(GetNmsCertSrvFilePath(path, sizeof(path)), 0u);
    const std::string file(path);
    const std::string dir = file.substr(0, file.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string victim = certsrv::StorageRoot() + "/victim.txt";
    { std::ofstream(victim) << "untouched"; }
    (void)unlink(file.c_str());
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);

    NmsServerCertCallBack(0u, 265u, 0u, nullptr);  // another service type: nothing happens
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    NmsServerCertCallBack(0u, NMS_CERT_SRV_TYPE_PLATFORM, 0u, nullptr);
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind(leafPem, 0), 0u) << text.str();
    std::ifstream v(victim);
    std::stringstream vt;
    vt << v.rdbuf();
    EXPECT_EQ(vt.str(), "untouched");
    // The certificate service's identifier of the copied certificate: its issuer's name, then
    // its serial number in lower-case hex.
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04lx", spec.serial);
    EXPECT_EQ(NmsSrvCertId(), std::string("NMS Platform CA") + serial);
    // A text that is no certificate has no identifier.
    char garbage[] = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    char id[256] = {};
    CertBuf bad{reinterpret_cast<uint8_t *>(garbage), static_cast<uint32_t>(sizeof garbage - 1u)};
    CertBuf out{reinterpret_cast<uint8_t *>(id), sizeof id};
    EXPECT_NE(VyraOmCertGetCertId(&bad, &out), 0u);
    EXPECT_STREQ(id, "");
}

}  // namespace nms_tls_test

namespace nms_portal_test {

using nms_tls_test::Ca;
using nms_tls_test::ImportCa;
using nms_tls_test::MakeCa;
using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

// nginx as the management server's portal on 127.0.0.1 and [::1], with a leaf of ca: the
// version answer fixed, the TMS answer read from the file "tms.txt" at every request.
struct Portal {
    PkeyPtr key;
    X509Ptr cert;
    httptest::Nginx nginx;
    void SetTms(const std::string &text) { httptest::WriteFile(nginx.dir() + "/www/tms.txt", text); }
};

std::unique_ptr<Portal> StartPortal(const Ca &ca, long serial)
{
    auto p = std::make_unique<Portal>();
    p->key = MakeEcKey();
    CertSpec spec;
    spec.commonName = "localhost";
    spec.subjectAltName = "DNS:localhost,IP:127.0.0.1,IP:::1";
    spec.serial = serial;
    spec.days = 30;
    p->cert = MakeCert(spec, p->key.get(), ca.cert.get(), ca.key.get());
    const std::string dir = p->nginx.dir();
    EXPECT_TRUE(vyra::test::WriteCertPem(p->cert.get(), dir + "/leaf.pem"));
    EXPECT_TRUE(vyra::test::WriteKeyPem(p->key.get(), dir + "/leaf.key"));
    p->nginx.SetTls(dir + "/leaf.pem", dir + "/leaf.key");
    p->nginx.ListenTlsV6();
    p->nginx.EnableAccessLog();
    p->nginx.AddServerConfig(
        "    location = /conf-portal/softterminal/anonymity/download { default_type application/json; return 200 "
        "'{\"id\":\"7\",\"pcVersionInfo\":\"1.2.3\",\"akPcVersionInfo\":\"123456789012345\","
        "\"pcLink\":\"https://dl.test/pc.exe\"}'; }\n"
        "    location = /conf-portal/device/terminal/tmsaddress { default_type text/plain; alias " +
        dir + "/www/tms.txt; }\n");
    p->nginx.AddFile("index.html", "nms");
    EXPECT_TRUE(p->nginx.Start()) << p->nginx.ErrorLog();
    EXPECT_TRUE(vyra::test::WaitFor([&] { return httptest::Accepts(p->nginx.tlsPort()); }, 30000));
    return p;
}

size_t Occurrences(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// nginx writes a request's access-log line once its answer went out, which may be after the
// client read it: the line is waited for.
bool LoggedByNginx(httptest::Nginx &nginx, const std::string &line)
{
    return vyra::test::WaitFor([&] { return nginx.AccessLog().find(line) != std::string::npos; }, 30000);
}

class NmsPortal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!httptest::Nginx::Available()) {
            GTEST_SKIP() << "nginx is not installed";
        }
    }
};

// No login service runs here: the status query fails, so a request that leaves the choice to
// the service asks for the version information; useVersion 1 asks for the TMS address.
TEST_F(NmsPortal, UpgradeInfoFromTheVersionAndTmsAnswers)
{
    Ca ca = MakeCa("NMS Portal CA", 21);
    ASSERT_EQ(ImportCa(ca, 2u), 0u);
    auto portal = StartPortal(ca, 0x61);
    const uint32_t port = portal->nginx.tlsPort();
    for (const char *host : {"127.0.0.1", "::1"}) {
        NmsUpgradeInfoReq req{};
        std::strcpy(req.serverAddr, host);
        req.port = port;
        NmsUpgradeInfo info{};
        ASSERT_EQ(NmsGetUpgradeInfo(&req, &info), 0u) << host << portal->nginx.ErrorLog();
        EXPECT_STREQ(info.id, "7");
        EXPECT_STREQ(info.pcVersionInfo, "1.2.3");
        EXPECT_STREQ(info.akPcVersionInfo, "");
        EXPECT_STREQ(info.pcLink, "https://dl.test/pc.exe");
    }
    // nginx writes a request's line once the answer went out, which may be after the client
    // read it.
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            return Occurrences(portal->nginx.AccessLog(),
                               "GET /conf-portal/softterminal/anonymity/download?terminalType=19 token=- "
                               "type=application/json;charset=UTF-8\n") == 2u;
        },
        30000))
        << portal->nginx.AccessLog();

    struct Case {
        std::string tms;
        const char *host;
        uint32_t result;
        std::string url;
    } cases[] = {
        {"10.3.3.3/path/x", "127.0.0.1", 0u, "https://10.3.3.3:" + std::to_string(port) + "/path/x"},
        {"10.2.2.2", "::1", 0u, "https://10.2.2.2/tqmc_public/anonymous/"},
        {"fe80::5/p", "::1", 0u, "https://[fe80::5]:" + std::to_string(port) + "/p"},
        {"/x", "127.0.0.1", 1u, ""},
        {"bad host/x", "127.0.0.1", 1u, ""},
        {"tms.test/a\x01b", "127.0.0.1", 1u, ""},
        {"tms.test/" + std::string(250, 'p'), "127.0.0.1", 1u, ""},
    };
    for (const Case &c : cases) {
        portal->SetTms(c.tms);
        NmsUpgradeInfoReq req{};
        std::strcpy(req.serverAddr, c.host);
        req.port = port;
        req.useVersion = 1u;
        NmsUpgradeInfo info{};
        EXPECT_EQ(NmsGetUpgradeInfo(&req, &info), c.result) << c.tms;
        EXPECT_EQ(std::string(info.tmsAddress), c.url) << c.tms;
        EXPECT_STREQ(info.pcVersionInfo, "");  // the TMS branch parses no versions
    }
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            return Occurrences(portal->nginx.AccessLog(),
                               "GET /conf-portal/device/terminal/tmsaddress?clientType=softterminal") ==
                   std::size(cases);
        },
        30000))
        << portal->nginx.AccessLog();
    // No TMS file: 404 is mapped to 14 and nothing is parsed.
    ASSERT_EQ(unlink((portal->nginx.dir() + "/www/tms.txt").c_str()), 0);
    NmsUpgradeInfoReq req{};
    std::strcpy(req.serverAddr, "127.0.0.1");
    req.port = port;
    req.useVersion = 1u;
    NmsUpgradeInfo info{};
    EXPECT_EQ(NmsGetUpgradeInfo(&req, &info), 14u);
    EXPECT_STREQ(info.tmsAddress, "");
}

}  // namespace nms_portal_test

namespace nms_cert_import_test {

using nms_tls_test::Ca;
using nms_tls_test::MakeCa;
using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;

// An archive of the portal's layout with these CA certificates in its inner "CA.zip".
std::string CaArchive(const std::string &dir, const std::vector<std::string> &pems)
{
    std::string py = "import sys, zipfile, io\nb = io.BytesIO()\nwith zipfile.ZipFile(b, 'w') as z:\n";
    for (size_t i = 0; i < pems.size(); ++i) {
        const std::string file = dir + "/ca" + std::to_string(i) + ".pem";
        httptest::WriteFile(file, pems[i]);
        py += "    z.write('" + file + "', 'sub/ca" + std::to_string(i) + ".pem')\n";
    }
    py += "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    z.writestr('CA.zip', b.getvalue())\n";
    httptest::WriteFile(dir + "/make.py", py);
    const std::string zip = dir + "/QV Fernvault Certs.zip";
    EXPECT_EQ(std::system(("python3 '" + dir + "/make.py' '" + zip + "'").c_str()), 0);
    return zip;
}

// Without a configuration token (no login service runs here) the archive's CA directory is
// imported by path into the store of the platform given.
TEST(NmsCertImport, CaDirectoryOfTheArchiveImportedWithoutToken)
{
    vyra::test::TempDir dir("nmscaimport");
    Ca ca = MakeCa("NMS Portal Root", 31);
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CA;
    kind.platform = 2u;
    const uint32_t before = VyraOmCertGetCertNum(&kind);
    CertUpdateRequest req{};
    req.getCaCert = 1u;
    req.autoImport = 1u;
    CertUpdateResult result{};
    const std::string zip = CaArchive(dir.path(), {vyra::test::CertPem(ca.cert.get())});
    std::strcpy(result.zipPath, zip.c_str());
    ASSERT_EQ(OmNmsRestCheckCertInfo(req, &result, 2u), 0u);
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
    EXPECT_EQ(std::string(result.caDir), certsrv::StorageRoot() + "/OmDownloadCert/root");
    EXPECT_STREQ(result.zipPath, "");
    EXPECT_EQ(access(zip.c_str(), F_OK), -1);  // the archive and the extraction tree are gone
    EXPECT_EQ(access((certsrv::StorageRoot() + "/OmDownloadCertTemp").c_str(), F_OK), -1);

    // An expired root only: nothing imported, the archive stays.
    Ca old;
    old.key = MakeEcKey();
    CertSpec s;
    s.commonName = "NMS Expired Root " + std::to_string(getpid());
    s.isCa = true;
    s.serial = 32;
    s.notBeforeText = "20200101000000Z";
    s.notAfterText = "20210101000000Z";
    old.cert = MakeCert(s, old.key.get());
    CertUpdateResult expired{};
    const std::string zip2 = CaArchive(dir.path(), {vyra::test::CertPem(old.cert.get())});
    std::strcpy(expired.zipPath, zip2.c_str());
    EXPECT_EQ(OmNmsRestCheckCertInfo(req, &expired, 2u), 1u);
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
    EXPECT_EQ(access(zip2.c_str(), F_OK), 0);
    EXPECT_EQ(access((certsrv::StorageRoot() + "/OmDownloadCertTemp").c_str(), F_OK), -1)
        << "nothing unpacked from the refused archive stays";
    // A valid root beside the expired one: the archive checks out, but the store refuses the
    // folder with the expired root in it; nothing of the refused download stays in the import
    // tree either.
    ASSERT_EQ(OmNmsRestRemovePath((certsrv::StorageRoot() + "/OmDownloadCert").c_str()), 0u);
    CertUpdateResult mixed{};
    const std::string zip3 =
        CaArchive(dir.path(), {vyra::test::CertPem(ca.cert.get()), vyra::test::CertPem(old.cert.get())});
    std::strcpy(mixed.zipPath, zip3.c_str());
    EXPECT_EQ(OmNmsRestCheckCertInfo(req, &mixed, 2u), 1u);
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
    for (const char *file : {"/OmDownloadCert/root/ca0.pem", "/OmDownloadCert/root/ca1.pem"}) {
        EXPECT_EQ(access((certsrv::StorageRoot() + file).c_str(), F_OK), -1) << file << " of the refused download stays";
    }
    // Auto-import off: unpacked only.
    req.autoImport = 0u;
    EXPECT_EQ(OmNmsRestCheckCertInfo(req, &expired, 2u), 0u);
    EXPECT_EQ(access((certsrv::StorageRoot() + "/OmDownloadCertTemp/root/ca0.pem").c_str(), F_OK), 0);
}

}  // namespace nms_cert_import_test

namespace nms_cert_download_test {

using nms_portal_test::LoggedByNginx;

using nms_tls_test::Ca;
using nms_tls_test::ImportCa;
using nms_tls_test::MakeCa;
using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

std::mutex g_mu;
std::vector<CertUpdateResult> g_results;

std::vector<CertVersionReply> g_versions;

std::vector<uint32_t> g_uploadCodes;
std::vector<uint32_t> g_ardenhallCodes;
std::vector<nmstest::VerifyEvent> g_verifyEvents;
std::vector<CertPlatformCaResult> g_platformCa;

void OnEvent(uint32_t eventId, uint32_t value1, uint32_t, void *data)
{
    if (eventId == NMS_EVENT_ARDENHALL_UPDATE_CERT && data != nullptr) {
        CertPlatformCaResult r{};
        r.result = value1;
        std::memcpy(reinterpret_cast<uint8_t *>(&r) + 4, data, sizeof(r) - 4u);
        std::lock_guard<std::mutex> hold(g_mu);
        g_platformCa.push_back(r);
        return;
    }
    if (eventId == NMS_EVENT_VERIFY_CODE) {
        nmstest::VerifyEvent ev;
        ev.code = value1;
        if (data != nullptr) {
            const auto *b = static_cast<const uint8_t *>(data);
            ev.detail.assign(b, b + NMS_VERIFY_CODE_DETAIL_LEN);
        }
        std::lock_guard<std::mutex> hold(g_mu);
        g_verifyEvents.push_back(ev);
        return;
    }
    if (eventId == NMS_EVENT_ARDENHALL_UPLOAD_LOG) {
        std::lock_guard<std::mutex> hold(g_mu);
        g_ardenhallCodes.push_back(value1);
        return;
    }
    if (eventId == NMS_EVENT_LOG_UPLOAD) {
        std::lock_guard<std::mutex> hold(g_mu);
        g_uploadCodes.push_back(value1);
        return;
    }
    if (eventId == NMS_EVENT_CERT_VERSION && data != nullptr) {
        CertVersionReply v{};
        v.result = value1;
        std::memcpy(reinterpret_cast<uint8_t *>(&v) + 4, data, sizeof(v) - 4u);
        std::lock_guard<std::mutex> hold(g_mu);
        g_versions.push_back(v);
        return;
    }
    if (eventId != NMS_EVENT_CERT_DOWNLOAD || data == nullptr) {
        return;
    }
    CertUpdateResult r{};
    r.result = value1;
    std::memcpy(reinterpret_cast<uint8_t *>(&r) + 4, data, sizeof(r) - 4u);
    std::lock_guard<std::mutex> hold(g_mu);
    g_results.push_back(r);
}

size_t Results()
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_results.size();
}

// The configuration service (for the server address) and the network-management service with
// its client, once per program, beside the certificate service of this program.
void StartServices()
{
    static bool started = [] {
        nmstest::StartLoginStandIn();
        std::thread([] { (void)VyraConfigTaskMain(); }).detach();
        EXPECT_TRUE(vyra::test::WaitFor([] { return NmsSetConfigItemValue("Conf.ServerParam.smcPort", "0") == 0u; },
                                        30000));
        std::thread([] { (void)VyraNmsTaskMain(nullptr); }).detach();
        EXPECT_TRUE(vyra::test::WaitFor([] { return VyraOmNmsInit() == 0; }, 30000));
        VyraOmNmsNotifyCallback(OnEvent);
        return true;
    }();
    (void)started;
}

// nginx serves TLS with a leaf of "localhost" issued by the CA given, its access log on.
void UseLeafOf(httptest::Nginx &nginx, X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    PkeyPtr key = MakeEcKey();
    CertSpec spec;
    spec.commonName = "localhost";
    spec.subjectAltName = "DNS:localhost,IP:127.0.0.1";
    spec.serial = serial;
    X509Ptr leaf = MakeCert(spec, key.get(), issuer, issuerKey);
    const std::string nd = nginx.dir();
    ASSERT_TRUE(vyra::test::WriteCertPem(leaf.get(), nd + "/leaf.pem"));
    ASSERT_TRUE(vyra::test::WriteKeyPem(key.get(), nd + "/leaf.key"));
    nginx.SetTls(nd + "/leaf.pem", nd + "/leaf.key");
    nginx.EnableAccessLog();
}

// The archive "CA.zip" holding root under a subdirectory, written as <nginx dir>/www/<name>.
void WriteCaArchive(const std::string &nd, const Ca &root, const std::string &name)
{
    httptest::WriteFile(nd + "/root.pem", vyra::test::CertPem(root.cert.get()));
    httptest::WriteFile(nd + "/make.py",
                        "import sys, zipfile, io\nb = io.BytesIO()\nwith zipfile.ZipFile(b, 'w') as z:\n"
                        "    z.write(sys.argv[2], 'sub/root.pem')\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    z.writestr('CA.zip', b.getvalue())\n");
    ASSERT_EQ(std::system(("python3 " + nd + "/make.py " + nd + "/www/" + name + " " + nd + "/root.pem").c_str()), 0);
}

// nginx started and taken as the management server (address and port in the configuration).
void StartAsServer(httptest::Nginx &nginx)
{
    ASSERT_TRUE(nginx.Start()) << nginx.ErrorLog();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return httptest::Accepts(nginx.tlsPort()); }, 30000));
    ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.addr", "localhost"), 0u);
    ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.smcPort", std::to_string(nginx.tlsPort()).c_str()), 0u);
}

TEST(NmsCertDownload, CaArchiveFromThePortalImportedAndReported)
{
    if (!httptest::Nginx::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    StartServices();
    Ca tlsCa = MakeCa("NMS Download TLS CA", 41);
    ASSERT_EQ(ImportCa(tlsCa, 2u), 0u);
    Ca root = MakeCa("NMS Downloaded Root", 42);
    httptest::Nginx nginx;
    ASSERT_NO_FATAL_FAILURE(UseLeafOf(nginx, tlsCa.cert.get(), tlsCa.key.get(), 0x71));
    const std::string nd = nginx.dir();
    nginx.AddServerConfig("    location = /conf-portal/device/terminal/certs/ca { default_type application/zip; "
                          "add_header SERVER-PWD spwd-1; add_header GM-PWD gpwd-2; alias " +
                          nd + "/www/ca.zip; }\n");
    nginx.AddFile("index.html", "nms");
    ASSERT_NO_FATAL_FAILURE(WriteCaArchive(nd, root, "ca.zip"));
    ASSERT_NO_FATAL_FAILURE(StartAsServer(nginx));

    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CA;
    kind.platform = 2u;
    const uint32_t before = VyraOmCertGetCertNum(&kind);
    vyra::test::TempDir target("nmsdl");
    // A link planted where the archive is written: replaced, its target untouched.
    const std::string victim = target.path() + "/victim";
    httptest::WriteFile(victim, "victim");
    ASSERT_EQ(symlink(victim.c_str(), (target.path() + "/QV Fernvault Certs.zip").c_str()), 0);
    uint8_t req[NMS_CERT_UPDATE_REQ_LEN] = {};
    req[128] = 1u;  // CA
    req[132] = 1u;  // auto-import
    std::memcpy(req + 133, target.path().c_str(), target.path().size());
    const size_t seen = Results();
    ASSERT_EQ(VyraOmNmsUpdateCertificate(req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Results() > seen; }, 60000));
    CertUpdateResult r;
    {
        std::lock_guard<std::mutex> hold(g_mu);
        r = g_results.back();
    }
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(std::string(r.caDir), certsrv::StorageRoot() + "/OmDownloadCert/root");
    EXPECT_STREQ(r.zipPath, "");
    EXPECT_STREQ(r.serverPwd, "spwd-1");
    EXPECT_STREQ(r.gmPwd, "gpwd-2");
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
    std::ifstream v(victim);
    std::string text((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "victim");
    // Without a token no header at all.
    EXPECT_TRUE(LoggedByNginx(nginx, "GET /conf-portal/device/terminal/certs/ca token=- type=-\n")) << nginx.AccessLog();

    // No archive on the portal: 404, reported with 1 and an empty path.
    ASSERT_EQ(unlink((nd + "/www/ca.zip").c_str()), 0);
    const size_t seen2 = Results();
    ASSERT_EQ(VyraOmNmsUpdateCertificate(req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Results() > seen2; }, 60000));
    {
        std::lock_guard<std::mutex> hold(g_mu);
        EXPECT_EQ(g_results.back().result, 1u);
        EXPECT_STREQ(g_results.back().zipPath, "");
    }
    // A directory that does not exist ends the attempt early with 1.
    std::memset(req + 133, 0, 512);
    std::strcpy(reinterpret_cast<char *>(req + 133), "/nonexistent/nms");
    const size_t seen3 = Results();
    ASSERT_EQ(VyraOmNmsUpdateCertificate(req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Results() > seen3; }, 60000));
    std::lock_guard<std::mutex> hold(g_mu);
    EXPECT_EQ(g_results.back().result, 1u);
}

// The version query through the client against nginx as the portal: without a token the CA
// versions URL, a 16-character value left empty, event 22 with the reply.
TEST(NmsCertDownload, VersionQueryFromThePortal)
{
    if (!httptest::Nginx::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    StartServices();
    Ca tlsCa = MakeCa("NMS Version TLS CA", 43);
    ASSERT_EQ(ImportCa(tlsCa, 2u), 0u);
    httptest::Nginx nginx;
    ASSERT_NO_FATAL_FAILURE(UseLeafOf(nginx, tlsCa.cert.get(), tlsCa.key.get(), 0x72));
    const std::string nd = nginx.dir();
    nginx.AddServerConfig("    location = /conf-portal/device/terminal/certs/ca/versions { default_type "
                          "application/json; return 200 '{\"ca\":\"1.0\",\"server\":\"2\","
                          "\"gm\":\"1234567890123456\",\"crl\":\"4\"}'; }\n");
    nginx.AddFile("index.html", "nms");
    ASSERT_NO_FATAL_FAILURE(StartAsServer(nginx));
    uint8_t query[NMS_CERT_VERSION_QUERY_LEN] = {};
    query[129] = 1u;  // CA
    query[131] = 1u;  // GM
    size_t seen = 0;
    {
        std::lock_guard<std::mutex> hold(g_mu);
        seen = g_versions.size();
    }
    ASSERT_EQ(VyraOmNmsGetCertificateVersion(query), 0);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            std::lock_guard<std::mutex> hold(g_mu);
            return g_versions.size() > seen;
        },
        60000));
    CertVersionReply v;
    {
        std::lock_guard<std::mutex> hold(g_mu);
        v = g_versions.back();
    }
    EXPECT_EQ(v.result, 0u);
    EXPECT_STREQ(v.ca, "1.0");
    EXPECT_STREQ(v.server, "2");
    EXPECT_STREQ(v.gm, "");   // 16 characters do not fit
    EXPECT_STREQ(v.crl, "");  // not asked for
    EXPECT_TRUE(LoggedByNginx(nginx, "GET /conf-portal/device/terminal/certs/ca/versions token=- "
                                     "type=application/json;charset=UTF-8\n")) << nginx.AccessLog();
}


std::atomic<int> g_caChanged{0};

void OnCertEvent(uint32_t eventId, uint32_t, uint32_t, void *)
{
    if (eventId == CERT_EVENT_CA_CHANGED) {
        ++g_caChanged;
    }
}

size_t PlatformResults()
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_platformCa.size();
}

// The download the device-management platform directs: its own request (the CA only), the
// archive's root imported into store 1 with the certificate service's event 1, event 39 with
// the directory, and a client download's busy state left as it was.
TEST(NmsCertDownload, PlatformDirectedCaImportedIntoStoreOne)
{
    if (!httptest::Nginx::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    StartServices();
    static bool registered = [] {
        VyraOmCertNotifyCallback(OnCertEvent);
        return true;
    }();
    (void)registered;
    Ca root = MakeCa("NMS Directed Root", 45);
    httptest::Nginx nginx;
    ASSERT_NO_FATAL_FAILURE(UseLeafOf(nginx, nmstest::SharedCaCert(), nmstest::SharedCaKey(), 0x73));
    const std::string nd = nginx.dir();
    nginx.AddFile("index.html", "nms");
    ASSERT_NO_FATAL_FAILURE(WriteCaArchive(nd, root, "dl.zip"));
    ASSERT_TRUE(nginx.Start()) << nginx.ErrorLog();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return httptest::Accepts(nginx.tlsPort()); }, 30000));

    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CA;
    kind.platform = 1u;
    const uint32_t before = VyraOmCertGetCertNum(&kind);
    const int changedBefore = g_caChanged.load();
    vyra::test::TempDir target("nmsdirected");
    const std::string zip = target.path() + "/CA.zip";
    const std::string url = "https://localhost:" + std::to_string(nginx.tlsPort()) + "/dl.zip";
    // A client download holds the busy state meanwhile.
    ASSERT_TRUE(NmsCertStateEnter(NMS_CERT_STATE_DOWNLOAD));
    const size_t seen = PlatformResults();
    ASSERT_EQ(OmNmsRestDownloadPlatformCa(url.c_str(), zip.c_str(), 1u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return PlatformResults() > seen; }, 60000));
    EXPECT_EQ(NmsCertState(), NMS_CERT_STATE_DOWNLOAD);
    NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
    CertPlatformCaResult r;
    {
        std::lock_guard<std::mutex> hold(g_mu);
        r = g_platformCa.back();
    }
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(std::string(r.caDir), certsrv::StorageRoot() + "/OmDownloadCert/root");
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return g_caChanged.load() > changedBefore; }, 30000));
    EXPECT_EQ(access(zip.c_str(), F_OK), -1);
    EXPECT_TRUE(LoggedByNginx(nginx, "GET /dl.zip token=- type=text/plain\n")) << nginx.AccessLog();

    // Links the service will not follow, and a missing archive: event 39 with 1 each.
    for (const std::string &bad : {std::string("http://localhost/dl.zip"), std::string("https://local host/x"),
                                   "https://localhost:" + std::to_string(nginx.tlsPort()) + "/none.zip"}) {
        const size_t n = PlatformResults();
        (void)OmNmsRestDownloadPlatformCa(bad.c_str(), zip.c_str(), 1u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return PlatformResults() > n; }, 60000)) << bad;
        std::lock_guard<std::mutex> hold(g_mu);
        EXPECT_EQ(g_platformCa.back().result, 1u) << bad;
        EXPECT_STREQ(g_platformCa.back().caDir, "") << bad;
    }
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), before + 1u);
}


// With the login service's conference token the server-certificate branch runs: the token in
// the request, "SERVER.zip/sub/equip.pem" imported as service type 0x107 with the password of
// the "SERVER-PWD" header; a key the password does not open imports nothing.
std::string EquipArchive(const std::string &dir, const std::string &certPem, EVP_PKEY *key, const char *pwd)
{
    httptest::WriteFile(dir + "/equip.pem", certPem);
    FILE *kf = std::fopen((dir + "/equip_key.pem").c_str(), "w");
    EXPECT_NE(kf, nullptr);
    EXPECT_EQ(PEM_write_PrivateKey(kf, key, EVP_aes_256_cbc(), reinterpret_cast<unsigned char *>(const_cast<char *>(pwd)),
                                   static_cast<int>(std::strlen(pwd)), nullptr, nullptr),
              1);
    std::fclose(kf);
    httptest::WriteFile(dir + "/make.py",
                        "import sys, zipfile, io\nb = io.BytesIO()\nwith zipfile.ZipFile(b, 'w') as z:\n"
                        "    z.write(sys.argv[2] + '/equip.pem', 'sub/equip.pem')\n"
                        "    z.write(sys.argv[2] + '/equip_key.pem', 'sub/equip_key.pem')\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    z.writestr('SERVER.zip', b.getvalue())\n");
    EXPECT_EQ(std::system(("python3 " + dir + "/make.py " + dir + "/www/srv.zip " + dir).c_str()), 0);
    return dir + "/www/srv.zip";
}

std::string StoredServerCert()
{
    CertFilePathInfo out{};
    if (VyraOmCertGetCertPath(CERT_FILE_TYPE_SERVER, 2u, 0x107u, &out) != 0u) {
        return "";
    }
    return httptest::ReadFile(out.certFileName);
}

TEST(NmsCertDownload, ServerCertificateWithTheConferenceToken)
{
    if (!httptest::Nginx::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    StartServices();
    nmstest::LoginAnswers login("tok-srv", "V1");
    Ca issuer = MakeCa("NMS Equipment CA", 47);
    httptest::Nginx nginx;
    ASSERT_NO_FATAL_FAILURE(UseLeafOf(nginx, nmstest::SharedCaCert(), nmstest::SharedCaKey(), 0x74));
    const std::string nd = nginx.dir();
    nginx.AddServerConfig("    location = /conf-portal/device/terminal/certificates { default_type application/zip; "
                          "add_header SERVER-PWD srv-pass-1; alias " + nd + "/www/srv.zip; }\n");
    nginx.AddFile("index.html", "nms");
    // RSA: the certificate service takes an EC equipment certificate for a GM one.
    auto makeEquip = [&](long serial, PkeyPtr *k) {
        *k = vyra::test::MakeRsaKey();
        CertSpec es;
        es.commonName = "equipment " + std::to_string(getpid()) + "." + std::to_string(serial);
        es.serial = serial;
        X509Ptr c = MakeCert(es, k->get(), issuer.cert.get(), issuer.key.get());
        return vyra::test::CertPem(c.get());
    };
    PkeyPtr equipKey;
    const std::string equipPem = makeEquip(0x75, &equipKey);
    EquipArchive(nd, equipPem, equipKey.get(), "srv-pass-1");
    ASSERT_NO_FATAL_FAILURE(StartAsServer(nginx));

    vyra::test::TempDir target("nmssrv");
    auto download = [&] {
        uint8_t req[NMS_CERT_UPDATE_REQ_LEN] = {};
        req[129] = 1u;  // server certificate
        req[132] = 1u;  // auto-import
        std::memcpy(req + 133, target.path().c_str(), target.path().size());
        const size_t seen = Results();
        EXPECT_EQ(VyraOmNmsUpdateCertificate(req), 0);
        EXPECT_TRUE(vyra::test::WaitFor([&] { return Results() > seen; }, 60000));
        std::lock_guard<std::mutex> hold(g_mu);
        return g_results.back();
    };
    CertUpdateResult r = download();
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(std::string(r.serverCert), certsrv::StorageRoot() + "/OmDownloadCert/inCertificate/equip.pem");
    EXPECT_EQ(std::string(r.serverKey), certsrv::StorageRoot() + "/OmDownloadCert/inCertificate/equip_key.pem");
    EXPECT_STREQ(r.serverPwd, "srv-pass-1");
    EXPECT_EQ(StoredServerCert(), equipPem);
    EXPECT_TRUE(LoggedByNginx(nginx, "GET /conf-portal/device/terminal/certificates?type=SERVER& token=tok-srv type=-\n")) << nginx.AccessLog();

    // A key the header's password does not open: 1, the stored certificate stays.
    PkeyPtr otherKey;
    const std::string otherPem = makeEquip(0x76, &otherKey);
    EquipArchive(nd, otherPem, otherKey.get(), "another-pass");
    r = download();
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(StoredServerCert(), equipPem);
}

}  // namespace nms_cert_download_test

namespace nmstest {

uint32_t ImportCa(const Ca &ca, uint32_t store)
{
    const std::string pem = vyra::test::CertPem(ca.cert.get());
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CA;
    kind.platform = store;
    CertImportInfo info{};
    info.fileBuf = reinterpret_cast<const uint8_t *>(pem.data());
    info.fileBufLen = static_cast<uint32_t>(pem.size());
    return VyraOmCertImport(&kind, &info);
}

void StartServices() { nms_cert_download_test::StartServices(); }

std::vector<VerifyEvent> VerifyEvents()
{
    std::lock_guard<std::mutex> hold(nms_cert_download_test::g_mu);
    return nms_cert_download_test::g_verifyEvents;
}

std::vector<uint32_t> ArdenhallCodes()
{
    std::lock_guard<std::mutex> hold(nms_cert_download_test::g_mu);
    return nms_cert_download_test::g_ardenhallCodes;
}

size_t PlatformCaResults(uint32_t *lastResult)
{
    std::lock_guard<std::mutex> hold(nms_cert_download_test::g_mu);
    if (lastResult != nullptr && !nms_cert_download_test::g_platformCa.empty()) {
        *lastResult = nms_cert_download_test::g_platformCa.back().result;
    }
    return nms_cert_download_test::g_platformCa.size();
}

std::vector<uint32_t> UploadCodes()
{
    std::lock_guard<std::mutex> hold(nms_cert_download_test::g_mu);
    return nms_cert_download_test::g_uploadCodes;
}

}  // namespace nmstest
