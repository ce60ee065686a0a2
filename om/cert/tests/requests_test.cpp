// The request handlers of both tasks driven through the landed certificate client on the real
// bus against the real stores and key-management stand-in: a certificate imported by the client
// is fetched back and serves a TLS handshake that an independent OpenSSL client verifies; the
// reply layouts byte by byte; the import length rules; every change broadcasting its expiry
// states before it is answered; the use task answering while an import holds the main task.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "cert_cli_run.h"
#include "cert_client_internal.h"
#include "cert_file_operator.h"
#include "cert_request_fixture.h"
#include "cert_util.h"
#include "keym_server_internal.h"
#include "vyra_om_keym_client.h"

namespace requests_test {
namespace {

using certsrv::GivenBack;
using certsrv::RawRequest;
using certsrv::TestCa;
using certsrv::TestLeaf;
using certsrv::Word;

class CertRequests : public certsrv::RequestTest {};

int PasswordCb(char *buf, int size, int, void *user)
{
    const auto *pwd = static_cast<const std::string *>(user);
    const int n = std::min<int>(size, static_cast<int>(pwd->size()));
    std::memcpy(buf, pwd->data(), static_cast<size_t>(n));
    return n;
}

// A TLS server on loopback with the fetched certificate chain and key; an OpenSSL client that
// trusts only the CA connects. True when the handshake completed and the chain verified.
bool HandshakeWith(const std::string &chainPem, const std::string &keyPem, const std::string &pwd, X509 *ca)
{
    SSL_CTX *sctx = SSL_CTX_new(TLS_server_method());
    BIO *kb = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(kb, nullptr, PasswordCb, const_cast<std::string *>(&pwd));
    BIO_free(kb);
    BIO *cb = BIO_new_mem_buf(chainPem.data(), static_cast<int>(chainPem.size()));
    X509 *leaf = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    bool ok = key != nullptr && leaf != nullptr && SSL_CTX_use_certificate(sctx, leaf) == 1 &&
              SSL_CTX_use_PrivateKey(sctx, key) == 1 && SSL_CTX_check_private_key(sctx) == 1;
    EVP_PKEY_free(key);
    X509_free(leaf);
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(addr);
    ok = ok && bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && listen(lfd, 1) == 0 &&
         getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &alen) == 0;
    if (!ok) {
        close(lfd);
        SSL_CTX_free(sctx);
        return false;
    }
    std::thread server([&] {
        int fd = accept(lfd, nullptr, nullptr);
        SSL *s = SSL_new(sctx);
        SSL_set_fd(s, fd);
        if (SSL_accept(s) == 1) {
            (void)SSL_write(s, "ok", 2);
        }
        SSL_shutdown(s);
        SSL_free(s);
        close(fd);
    });
    SSL_CTX *cctx = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(cctx), ca);
    SSL_CTX_set_verify(cctx, SSL_VERIFY_PEER, nullptr);
    int cfd = socket(AF_INET, SOCK_STREAM, 0);
    bool done = connect(cfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    SSL *c = SSL_new(cctx);
    SSL_set_fd(c, cfd);
    SSL_set1_host(c, "localhost");
    char buf[2] = {};
    done = done && SSL_connect(c) == 1 && SSL_get_verify_result(c) == X509_V_OK && SSL_read(c, buf, 2) == 2;
    SSL_free(c);
    close(cfd);
    server.join();
    close(lfd);
    SSL_CTX_free(cctx);
    SSL_CTX_free(sctx);
    ERR_clear_error();
    return done;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const cert::CertificateInfo *Stored(const std::string &key, cert::CertificateInfo *copy)
{
    return cert::CertManagerSrv::GetInstance()->GetSrvCertInfo(key, 0u, copy) == 0u ? copy : nullptr;
}

TEST_F(CertRequests, ImportedThroughTheClientServesATlsHandshake)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Request RSA CA");
    TestLeaf web = certsrv::MakeTestLeaf("rsa", ca, "localhost", 0x51);
    bool wiped = false;
    ASSERT_EQ(certsrv::ClientImport(web, {0x105}, 2u, std::string(), &wiped), 0u);
    EXPECT_TRUE(wiped) << "the caller's key and password are zero after the import";
    EXPECT_TRUE(certsrv::ServerLogged("cert overdue broadcast [0]")) << "event 4 went out before the answer";

    // An SM2 leaf in a chain long enough for the shared-memory path.
    TestCa gmCa = certsrv::MakeTestCa("ec", "Request SM2 CA");
    TestLeaf sign = certsrv::MakeTestLeaf("sm2", gmCa, "sm2-sign", 0x52);
    std::string longChain = sign.chain;
    vyra::test::PkeyPtr fillerKey = vyra::test::MakeRsaKey(2048);
    for (long i = 0; longChain.size() <= 5000u; ++i) {
        vyra::test::CertSpec s;
        s.commonName = "Filler CA " + std::to_string(i);
        s.isCa = true;
        longChain += vyra::test::CertPem(vyra::test::MakeCert(s, fillerKey.get()).get());
    }
    ASSERT_GT(longChain.size(), CERT_INLINE_MAX_LEN);
    const uint32_t pendingBefore = cert::CertShmPendingCount();
    ASSERT_EQ(certsrv::ClientImport(sign, {0x104}, 2u, longChain), 0u);
    EXPECT_EQ(cert::CertShmPendingCount(), pendingBefore) << "the block is claimed and freed";

    // A certificate text just under its bound goes with its key as one request.
    TestLeaf big = certsrv::MakeTestLeaf("rsa", ca, "big-sip", 0x53);
    std::string bigChain = big.chain;
    bigChain.resize(CERT_BUF_MAX_LEN - 1u, '\n');
    ASSERT_EQ(certsrv::ClientImport(big, {0x107}, 2u, bigChain), 0u);

    // The subscribed task saw both types change and the expiry states.
    // (A late event of an earlier test may come first: the two are looked for in order.)
    auto inOrder = [&] {
        const std::vector<uint32_t> seen = ChangedTypes();
        auto web = std::find(seen.begin(), seen.end(), 0x105u);
        return web != seen.end() && std::find(web, seen.end(), 0x104u) != seen.end();
    };
    EXPECT_TRUE(keymtest::WaitFor([&] { return inOrder() && OverdueEvents() >= 2u; }, 30000));

    // Fetched as a TLS user of the process fetches it.
    uint32_t sizes[3] = {};
    ASSERT_EQ(VyraOmCertGetExpectedSrvCertSize(0x105, sizes), 0u);
    std::vector<uint8_t> certBuf(sizes[0] + 1u), keyBuf(sizes[1] + 1u);
    std::vector<char> pwdBuf(sizes[2] + 300u);
    CertSrvFiles files{certBuf.data(), static_cast<uint32_t>(certBuf.size()), keyBuf.data(),
                       static_cast<uint32_t>(keyBuf.size()), pwdBuf.data(), static_cast<uint32_t>(pwdBuf.size())};
    ASSERT_EQ(VyraOmCertGetServiceCert(0x105, &files), 0u);
    // The client fills each buffer and zeroes the rest.
    const std::string chain(reinterpret_cast<char *>(certBuf.data()));
    const std::string key(reinterpret_cast<char *>(keyBuf.data()));
    const std::string pwd(pwdBuf.data());
    EXPECT_EQ(chain, web.chain);
    EXPECT_EQ(pwd, certsrv::kReqPwd);
    EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_TRUE(HandshakeWith(chain, key, pwd, ca.cert.get())) << "the key really belongs to the certificate";
    // The whole reply of message 8 was wiped before it was freed.
    const size_t replyLen = 25u + chain.size() + key.size() + pwd.size();
    bool replyWiped = false;
    for (const auto &g : GivenBack()) {
        replyWiped = replyWiped || (g.len == replyLen && g.zero);
    }
    EXPECT_TRUE(replyWiped);

    // What lies in the store: the key encrypted under the password, mode 0600, the password
    // protected by the stand-in, the digests of the index those of the files.
    cert::CertificateInfo rec;
    ASSERT_NE(Stored(web.mapKey, &rec), nullptr);
    struct stat st {};
    ASSERT_EQ(stat(rec.prvKeyFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0600u);
    EXPECT_EQ(ReadAll(rec.prvKeyFileName).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(certsrv::Openssl({"pkey", "-in", rec.prvKeyFileName, "-passin", std::string("pass:") + certsrv::kReqPwd,
                                "-noout"},
                               nullptr),
              0);
    const std::string protectedPwd = ReadAll(rec.prvKeyPwdFileName);
    std::vector<char> plain(KEYM_PLAIN_MAX, 0);
    uint32_t plainLen = 256u;
    ASSERT_EQ(VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, reinterpret_cast<const uint8_t *>(protectedPwd.data()),
                                static_cast<uint32_t>(protectedPwd.size()), plain.data(), &plainLen),
              0u);
    EXPECT_EQ(std::string(plain.data(), plainLen), certsrv::kReqPwd);
    for (const auto &f : {std::make_pair(rec.certFileName, rec.certSha256),
                          std::make_pair(rec.prvKeyFileName, rec.prvKeySha256),
                          std::make_pair(rec.prvKeyPwdFileName, rec.prvKeyPwdSha256)}) {
        std::string out;
        ASSERT_EQ(certsrv::RunTool({"sha256sum", f.first}, &out), 0);
        EXPECT_EQ(out.substr(0, 64), f.second) << f.first;
    }
}

TEST_F(CertRequests, UseRepliesHaveTheirExactLayouts)
{
    TestCa ca = certsrv::MakeTestCa("ec", "Layout CA");
    TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca, "layout", 0x61);
    ASSERT_EQ(certsrv::ClientImport(leaf, {0x107}), 0u);
    cert::CertificateInfo rec;
    ASSERT_NE(Stored(leaf.mapKey, &rec), nullptr);
    const std::string keyText = ReadAll(rec.prvKeyFileName);
    const std::string pwd = certsrv::kReqPwd;
    std::vector<uint8_t> r;

    // 7: 24 bytes {0, 12, 0, c, k, p}.
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_SRV_CERT_SIZE, nullptr, 0u, {0x107}, &r), 0u);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(Word(r, 0), 0u);
    EXPECT_EQ(Word(r, 1), 12u);
    EXPECT_EQ(Word(r, 2), 0u);
    EXPECT_EQ(Word(r, 3), leaf.chain.size());
    EXPECT_EQ(Word(r, 4), keyText.size());
    EXPECT_EQ(Word(r, 5), rec.prvKeyPwdFileSize);

    // 8: 25 + c + k + p {0, 13 + c + k + p, 0, c, k, p, cert, key, pwd, NUL}.
    auto check8 = [&](const std::string &expectPwd) {
        ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_SRV_CERT, nullptr, 0u, {0x107}, &r), 0u);
        const size_t c = leaf.chain.size(), k = keyText.size(), p = expectPwd.size();
        ASSERT_EQ(r.size(), 25u + c + k + p);
        EXPECT_EQ(Word(r, 0), 0u);
        EXPECT_EQ(Word(r, 1), 13u + c + k + p);
        EXPECT_EQ(Word(r, 2), 0u);
        EXPECT_EQ(Word(r, 3), c);
        EXPECT_EQ(Word(r, 4), k);
        EXPECT_EQ(Word(r, 5), p);
        const std::string body(r.begin() + 24, r.end());
        EXPECT_EQ(body, leaf.chain + keyText + expectPwd + std::string(1, '\0'));
    };
    check8(pwd);
    // Without its password file the certificate is handed out with an empty password.
    const std::string pwdFile = ReadAll(rec.prvKeyPwdFileName);
    ASSERT_EQ(unlink(rec.prvKeyPwdFileName.c_str()), 0);
    check8("");
    ASSERT_EQ(cert::WriteBufToFile(rec.prvKeyPwdFileName, reinterpret_cast<const uint8_t *>(pwdFile.data()),
                                   pwdFile.size(), 0600u),
              0u);

    // A type nobody holds: the store's result in the result word, sizes 0.
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_SRV_CERT_SIZE, nullptr, 0u, {0x10A}, &r), 0u);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(Word(r, 0), cert::kCertErrNoCert);
    EXPECT_EQ(Word(r, 3) + Word(r, 4) + Word(r, 5), 0u);

    // 19: exactly the version text and its NUL, no result word.
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_GET_VERSION, nullptr, 0u, {}, &r), 0u);
    EXPECT_EQ(std::string(r.begin(), r.end()), std::string("4.1.0.1", 8));

    // 36: 1100 bytes {0, 1088, 0, paths with the clear password}; file type 3 → 1.
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_GET_PATH, nullptr, 0u, {0u, 2u, 0x107}, &r), 0u);
    ASSERT_EQ(r.size(), 1100u);
    EXPECT_EQ(Word(r, 0), 0u);
    EXPECT_EQ(Word(r, 1), 1088u);
    CertFilePathInfo paths{};
    std::memcpy(&paths, r.data() + 12, sizeof(paths));
    EXPECT_EQ(std::string(paths.certFileName), rec.certFileName);
    EXPECT_EQ(std::string(paths.keyFileName), rec.prvKeyFileName);
    EXPECT_EQ(std::string(paths.keyPwd), pwd);
    // With the secure element on, the key of a type outside 257..260 is not the store's to hand
    // out with a password: paths only.
    cert::CertXml::Instance().SetEnableTEE(true);
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_GET_PATH, nullptr, 0u, {0u, 2u, 0x107}, &r), 0u);
    cert::CertXml::Instance().SetEnableTEE(false);
    ASSERT_EQ(r.size(), 1100u);
    std::memcpy(&paths, r.data() + 12, sizeof(paths));
    EXPECT_EQ(std::string(paths.certFileName), rec.certFileName);
    EXPECT_TRUE(std::all_of(paths.keyPwd, paths.keyPwd + sizeof(paths.keyPwd), [](char ch) { return ch == 0; }));
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_GET_PATH, nullptr, 0u, {3u, 2u, 0x107}, &r), 0u);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(Word(r, 0), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("error certFileType:3"));
    // A stored password longer than the record's field is not handed out cut short.
    {
        const std::string longPwd(64, 'L');
        std::vector<uint8_t> prot(KEYM_SECRET_MAX, 0u);
        uint32_t protLen = static_cast<uint32_t>(prot.size());
        ASSERT_EQ(VyraOmKeymEncrypt(CERT_KEYM_KEY_ID, longPwd.data(), static_cast<uint32_t>(longPwd.size()),
                                    prot.data(), &protLen),
                  0u);
        ASSERT_EQ(cert::WriteBufToFile(rec.prvKeyPwdFileName, prot.data(), protLen, 0600u), 0u);
        auto *exact = new CertFilePathInfo();
        EXPECT_EQ(cert::CertManagerSrv::GetInstance()->GetSrvCertBySrvType(0x107, exact), cert::kCertErrNoCert);
        EXPECT_TRUE(std::all_of(exact->keyPwd, exact->keyPwd + sizeof(exact->keyPwd), [](char ch) { return ch == 0; }));
        delete exact;
        EXPECT_TRUE(certsrv::ServerLogged("get srv cert: key pwd len 64 out of max 63"));
        ASSERT_EQ(cert::WriteBufToFile(rec.prvKeyPwdFileName, reinterpret_cast<const uint8_t *>(pwdFile.data()),
                                       pwdFile.size(), 0600u),
                  0u);
    }

    // 37: 156 bytes {result, 144, 0, record}; the stored key opens with its password and matches.
    struct VerifyCase {
        const char *pwd;
        uint8_t match;
    } cases[] = {{certsrv::kReqPwd, 1u}, {"Wrong-pass-00", 0u}};
    for (const VerifyCase &vc : cases) {
        CertFilePathInfo req{};
        std::snprintf(req.certFileName, sizeof(req.certFileName), "%s", rec.certFileName.c_str());
        std::snprintf(req.keyFileName, sizeof(req.keyFileName), "%s", rec.prvKeyFileName.c_str());
        std::snprintf(req.keyPwd, sizeof(req.keyPwd), "%s", vc.pwd);
        ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_VERIFY, &req, sizeof(req), {}, &r), 0u);
        ASSERT_EQ(r.size(), 156u);
        EXPECT_EQ(Word(r, 0), 0u);
        EXPECT_EQ(Word(r, 1), 144u);
        CertVerifyResult vr{};
        std::memcpy(&vr, r.data() + 12, sizeof(vr));
        EXPECT_EQ(vr.crlVerifyValid, 1u);
        EXPECT_EQ(vr.isGmCert, 0u);
        EXPECT_EQ(vr.isPrivkeyPwdMatch, vc.match) << vc.pwd;
    }
    // Short verify data → result 1.
    ASSERT_EQ(RawRequest(CERT_SERVER_USE_TASK, CERT_MSG_VERIFY, "x", 1u, {}, &r), 0u);
    EXPECT_EQ(Word(r, 0), 1u);
}

// The import request's words and data cut as the service cuts them.
TEST_F(CertRequests, ImportLengthsFollowTheWords)
{
    TestCa ca = certsrv::MakeTestCa("ec", "Length CA");
    struct Case {
        const char *what;
        uint32_t platform;
        std::vector<uint32_t> types;
        uint32_t typeWord;   // w7 as sent
        int trim;            // bytes taken off the data
        uint32_t result;
        std::set<uint32_t> held;  // types the certificate holds afterwards
    } cases[] = {
        {"two types", 2u, {0x106, 0x107}, 2u, 0, 0u, {0x106, 0x107}},
        {"w7 = 100 carries no types", 2u, {}, 100u, 0, 0u, {}},
        {"one byte short of the last NUL", 2u, {0x106}, 1u, 1, 1u, {}},
        {"platform 1 serves only its link", 1u, {0x106}, 1u, 0, 0u, {0x10A}},
    };
    long serial = 0x70;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca, std::string("len-") + std::to_string(serial), serial);
        ++serial;
        std::string pwd = certsrv::kReqPwd;
        std::string data = leaf.chain + '\0' + leaf.keyPem + '\0' + pwd + '\0';
        for (uint32_t t : c.types) {
            data.append(reinterpret_cast<const char *>(&t), 4u);
        }
        data.resize(data.size() - static_cast<size_t>(c.trim));
        std::vector<uint8_t> r;
        ASSERT_EQ(RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_IMPORT, data.data(), static_cast<uint32_t>(data.size()),
                             {0u, 0u, c.platform, 0u, static_cast<uint32_t>(leaf.chain.size()),
                              static_cast<uint32_t>(leaf.keyPem.size()), static_cast<uint32_t>(pwd.size()), c.typeWord},
                             &r),
                  0u);
        ASSERT_EQ(r.size(), 4u) << "a plain result";
        EXPECT_EQ(Word(r, 0), c.result);
        cert::CertificateInfo rec;
        if (c.result == 0u) {
            ASSERT_NE(Stored(leaf.mapKey, &rec), nullptr);
            EXPECT_EQ(std::set<uint32_t>(rec.srvTypes.begin(), rec.srvTypes.end()), c.held);
        } else {
            EXPECT_TRUE(certsrv::ServerLogged("parse import msg data fail"));
        }
    }
    // The request bytes are wiped before the bus takes them back.
    size_t wipedRequests = 0;
    for (const auto &g : GivenBack()) {
        wipedRequests += g.zero ? 1u : 0u;
    }
    EXPECT_GE(wipedRequests, 4u);
    // A wrong word count is answered 1 after the check has run.
    certsrv::ClearServerLog();
    std::vector<uint8_t> r;
    ASSERT_EQ(RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_IMPORT, "x", 1u, {0u, 0u, 2u}, &r), 0u);
    EXPECT_EQ(Word(r, 0), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("import msg paramNum:3|8"));
    EXPECT_TRUE(certsrv::ServerLogged("cert overdue broadcast [0]"));
}

TEST_F(CertRequests, StoreRequestsListChangeAndAnswerAfterTheirBroadcast)
{
    TestCa ca = certsrv::MakeTestCa("ec", "Store CA");
    TestLeaf a = certsrv::MakeTestLeaf("rsa", ca, "store-a", 0x81);
    TestLeaf b = certsrv::MakeTestLeaf("rsa", ca, "store-b", 0x82);
    ASSERT_EQ(certsrv::ClientImport(a, {0x106}), 0u);
    ASSERT_EQ(certsrv::ClientImport(b, {0x108, 0x109}), 0u);

    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_SERVER;
    kind.platform = 2u;
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), 2u);
    // The list reply is always the full 86168 bytes, at most 30 entries.
    std::vector<uint8_t> r;
    ASSERT_EQ(RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_GET_LIST, nullptr, 0u, {0u, 2u, 50u}, &r), 0u);
    ASSERT_EQ(r.size(), 86168u);
    EXPECT_EQ(Word(r, 0), 0u);
    EXPECT_EQ(Word(r, 1), 2u);
    cert::CertListEntry entry{};
    std::memcpy(&entry, r.data() + 8 + CERT_LIST_ENTRY_LEN, sizeof(entry));
    EXPECT_EQ(std::string(entry.issuer), "Store CA");
    EXPECT_EQ(entry.srvTypeNum, 2u);
    EXPECT_TRUE(std::all_of(r.begin() + 8 + 2 * CERT_LIST_ENTRY_LEN, r.end(), [](uint8_t x) { return x == 0u; }));

    // Size and export of the stored certificate.
    CertId idA = certsrv::IdOf(ca, a);
    EXPECT_EQ(VyraOmCertExpectedSize(&idA), a.chain.size());
    std::vector<uint8_t> out(a.chain.size());
    CertBuf buf{out.data(), static_cast<uint32_t>(out.size())};
    ASSERT_EQ(VyraOmCertExport(&idA, &buf), 0u);
    EXPECT_EQ(std::string(out.begin(), out.end()), a.chain);
    CertId bad = idA;
    bad.issuerLen = 3u;  // not the text's length
    ASSERT_EQ(RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_EXPECTED_SIZE, &bad, sizeof(bad), {}, &r), 0u);
    EXPECT_EQ(r, std::vector<uint8_t>(4u, 0u)) << "a bad id has size 0";

    // Every change broadcasts event 4 before it answers.
    struct Change {
        const char *what;
        std::function<uint32_t()> run;
        uint32_t result;
    } changes[] = {
        {"flag on", [&] { return VyraOmCertModifyFlag(&idA, 0x107, 1u); }, 0u},
        {"alarm off", [&] { return VyraOmCertSetCertCrlAlarm(&kind, &idA, 0u); }, 0u},
        {"delete naming its types", [&] {
             CertFileTypeInfo del = kind;
             del.typeNum = 2u;
             del.srvTypes[0] = 0x106;
             del.srvTypes[1] = 0x107;
             return VyraOmCertDelete(&del, &idA);
         }, 0u},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        certsrv::ClearServerLog();
        const size_t before = OverdueEvents();
        EXPECT_EQ(c.run(), c.result);
        EXPECT_TRUE(certsrv::ServerLogged("cert overdue broadcast [0]"));
        EXPECT_TRUE(keymtest::WaitFor([&] { return OverdueEvents() > before; }, 30000));
    }
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), 1u);
    EXPECT_EQ(cert::CertManagerSrv::GetInstance()->HolderOf(0x107), "") << "the deleted holder's link goes with it";
    // An alarm request of kind 3 is answered 1 after the check.
    certsrv::ClearServerLog();
    const char text[] = "Store CA82";
    ASSERT_EQ(RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_SET_ALARM, text, sizeof(text), {3u, 5u, 1u}, &r), 0u);
    EXPECT_EQ(Word(r, 0), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("cert overdue broadcast [0]"));
    EXPECT_EQ(cert::AlarmStorePlatform(0u), 2u);
    EXPECT_EQ(cert::AlarmStorePlatform(1u), 1u);
    EXPECT_EQ(cert::AlarmStorePlatform(5u), 0u);
}

TEST_F(CertRequests, ImportByPathReadsTheFiles)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Path CA");
    TestLeaf leaf = certsrv::MakeTestLeaf("rsa", ca, "by-path", 0x91);
    const std::string dir = certsrv::StorageRoot() + "/bypath";
    ASSERT_EQ(cert::MultiCreateDir(dir, 0700u), 0u);
    const std::string certPath = dir + "/server.pem";
    const std::string keyPath = dir + "/server.key";
    ASSERT_EQ(cert::WriteBufToFile(certPath, reinterpret_cast<const uint8_t *>(leaf.chain.data()), leaf.chain.size(),
                                   0600u),
              0u);
    const std::string encKey = certsrv::KeyPem(leaf.key.get(), certsrv::kReqPwd, EVP_aes_256_cbc());
    ASSERT_EQ(cert::WriteBufToFile(keyPath, reinterpret_cast<const uint8_t *>(encKey.data()), encKey.size(), 0600u),
              0u);
    struct Case {
        const char *what;
        std::string cert;
        std::vector<uint32_t> types;
        uint32_t result;
    } cases[] = {
        {"missing certificate file", dir + "/none.pem", {0x106}, cert::kCertErrNoCert},
        {"0x8000 is not a request type", certPath, {0x106, 0x8000}, 2u},
        {"stored", certPath, {0x106}, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CertFileTypeInfo kind{};
        kind.platform = 2u;
        kind.typeNum = static_cast<uint32_t>(c.types.size());
        std::copy(c.types.begin(), c.types.end(), kind.srvTypes);
        CertFilePathInfo paths{};
        std::snprintf(paths.certFileName, sizeof(paths.certFileName), "%s", c.cert.c_str());
        std::snprintf(paths.keyFileName, sizeof(paths.keyFileName), "%s", keyPath.c_str());
        std::snprintf(paths.keyPwd, sizeof(paths.keyPwd), "%s", certsrv::kReqPwd);
        EXPECT_EQ(VyraOmCertImportByPath(&kind, &paths), c.result);
    }
    EXPECT_TRUE(certsrv::ServerLogged("read file err none.pem"));
    // JKS files are not imported by path; a kind or platform out of range is refused.
    cert::CertImportSelector selector{};
    selector.platform = 2u;
    CertFilePathInfo paths{};
    std::snprintf(paths.certFileName, sizeof(paths.certFileName), "%s", certPath.c_str());
    std::snprintf(paths.keyFileName, sizeof(paths.keyFileName), "%s", keyPath.c_str());
    std::snprintf(paths.keyPwd, sizeof(paths.keyPwd), "%s", certsrv::kReqPwd);
    cert::CertManagerSrv *srv = cert::CertManagerSrv::GetInstance();
    selector.kind = cert::kCertKindJks;
    EXPECT_EQ(srv->ImportCertByPath(selector, paths), 1u);
    selector.kind = 4u;
    EXPECT_EQ(srv->ImportCertByPath(selector, paths), 2u);
    selector.kind = 0u;
    paths.keyFileName[0] = '\0';
    EXPECT_EQ(srv->ImportCertByPath(selector, paths), cert::kCertErrKeyExamine);
    EXPECT_EQ(cert::CertManagerSrv::GetInstance()->HolderOf(0x106), leaf.mapKey);
    CertFilePathInfo last{};
    ASSERT_TRUE(cert::CertLastImportPath(0u, &last));
    EXPECT_EQ(std::string(last.certFileName), certPath);
    EXPECT_EQ(last.keyPwd[0], '\0') << "the remembered paths keep no password";
}

// An import that hangs in its file write holds "task_main" only: "task_use_cert" answers meanwhile.
std::mutex g_holdMu;
std::condition_variable g_holdCv;
bool g_holding = false;
bool g_release = false;

uint32_t HoldingWrite(const std::string &path, const uint8_t *data, size_t len, uint32_t mode)
{
    {
        std::unique_lock<std::mutex> lock(g_holdMu);
        g_holding = true;
        g_holdCv.notify_all();
        g_holdCv.wait_for(lock, std::chrono::seconds(30), [] { return g_release; });
    }
    return cert::WriteBufToFile(path, data, len, mode);
}

TEST_F(CertRequests, ALongImportDoesNotHoldUpTheUseTask)
{
    TestCa ca = certsrv::MakeTestCa("ec", "Hold CA");
    TestLeaf first = certsrv::MakeTestLeaf("rsa", ca, "hold-first", 0xA1);
    TestLeaf second = certsrv::MakeTestLeaf("rsa", ca, "hold-second", 0xA2);
    ASSERT_EQ(certsrv::ClientImport(first, {0x106}), 0u);
    g_holding = false;
    g_release = false;
    cert::CertOperatorSetWriteForTest(HoldingWrite);
    auto import = std::async(std::launch::async, [&] { return certsrv::ClientImport(second, {0x109}); });
    {
        std::unique_lock<std::mutex> lock(g_holdMu);
        ASSERT_TRUE(g_holdCv.wait_for(lock, std::chrono::seconds(30), [] { return g_holding; }));
    }
    uint32_t sizes[3] = {};
    const uint32_t ret = VyraOmCertGetExpectedSrvCertSize(0x106, sizes);
    {
        std::lock_guard<std::mutex> lock(g_holdMu);
        g_release = true;
    }
    g_holdCv.notify_all();
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(sizes[0], first.chain.size());
    EXPECT_EQ(import.get(), 0u);
    cert::CertOperatorSetWriteForTest(nullptr);
}

// Eight clients at once on both tasks: importers and deleters on "task_main" while others list,
// size, export and fetch on both tasks; every answer is one of the expected ones.
TEST_F(CertRequests, EightClientsAtOnce)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Busy CA");
    TestLeaf served = certsrv::MakeTestLeaf("rsa", ca, "busy-served", 0xB0);
    ASSERT_EQ(certsrv::ClientImport(served, {0x105}), 0u);
    constexpr int kImporters = 2;
    constexpr int kLeavesEach = 3;
    std::vector<TestLeaf> leaves;
    for (int i = 0; i < kImporters * kLeavesEach; ++i) {
        leaves.push_back(certsrv::MakeTestLeaf("rsa", ca, "busy-" + std::to_string(i), 0xC0 + i));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kImporters; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kLeavesEach; ++r) {
                const TestLeaf &leaf = leaves[static_cast<size_t>(t * kLeavesEach + r)];
                const uint32_t type = t == 0 ? 0x106u : 0x108u;
                if (certsrv::ClientImport(leaf, {type}) != 0u) {
                    ++failures;
                }
                CertFileTypeInfo del{};
                del.platform = 2u;
                del.typeNum = 1u;
                del.srvTypes[0] = type;
                CertId id = certsrv::IdOf(ca, leaf);
                if (VyraOmCertDelete(&del, &id) != 0u) {
                    ++failures;
                }
            }
        });
    }
    const CertId servedId = certsrv::IdOf(ca, served);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> r;
            for (int i = 0; i < 15; ++i) {
                switch (t % 3) {
                    case 0: {
                        if (RawRequest(CERT_SERVER_MAIN_TASK, CERT_MSG_GET_LIST, nullptr, 0u, {0u, 0u, 30u}, &r) != 0u ||
                            r.size() != 86168u || Word(r, 1) < 1u) {
                            ++failures;
                        }
                        break;
                    }
                    case 1: {
                        std::vector<uint8_t> out(served.chain.size());
                        CertBuf buf{out.data(), static_cast<uint32_t>(out.size())};
                        if (VyraOmCertExport(&servedId, &buf) != 0u ||
                            std::string(out.begin(), out.end()) != served.chain) {
                            ++failures;
                        }
                        break;
                    }
                    default: {
                        uint32_t sizes[3] = {};
                        if (VyraOmCertGetExpectedSrvCertSize(0x105, sizes) != 0u || sizes[0] != served.chain.size()) {
                            ++failures;
                        }
                        std::vector<uint8_t> c(sizes[0] + 1u), k(sizes[1] + 1u);
                        std::vector<char> p(300u);
                        CertSrvFiles files{c.data(), static_cast<uint32_t>(c.size()), k.data(),
                                           static_cast<uint32_t>(k.size()), p.data(), static_cast<uint32_t>(p.size())};
                        if (VyraOmCertGetServiceCert(0x105, &files) != 0u || std::string(p.data()) != certsrv::kReqPwd) {
                            ++failures;
                        }
                        break;
                    }
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    CertFileTypeInfo kind{};
    kind.platform = 2u;
    EXPECT_EQ(VyraOmCertGetCertNum(&kind), 1u);
}

// The key-management stand-in held inside one of its requests: both tasks wait in their calls to
// it, so the client's requests to either end at the client's time-out; once it goes on, both
// tasks serve again.
std::mutex g_stallMu;
std::condition_variable g_stallCv;
bool g_stalled = false;
bool g_unstall = false;
constexpr uint32_t kStallMsgId = 0x7777u;

void StallTap(uint32_t, const char *text)
{
    if (std::strstr(text, "msg 0x7777 not handled") == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(g_stallMu);
    g_stalled = true;
    g_stallCv.notify_all();
    g_stallCv.wait_for(lock, std::chrono::seconds(30), [] { return g_unstall; });
}

TEST_F(CertRequests, AStalledKeyServiceEndsBothTasksRequestsAtTheClientTimeOut)
{
    TestCa ca = certsrv::MakeTestCa("rsa", "Stall CA");
    TestLeaf served = certsrv::MakeTestLeaf("rsa", ca, "stall-served", 0xD1);
    TestLeaf later = certsrv::MakeTestLeaf("rsa", ca, "stall-later", 0xD2);
    ASSERT_EQ(certsrv::ClientImport(served, {0x105}), 0u);
    g_stalled = false;
    g_unstall = false;
    KeymServerSetLogTapForTest(StallTap);
    TagMsgBlock msg{};
    std::strcpy(msg.recvProcName, KEYM_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, KEYM_SERVER_TASK_NAME);
    msg.msgId = kStallMsgId;
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    {
        std::unique_lock<std::mutex> lock(g_stallMu);
        ASSERT_TRUE(g_stallCv.wait_for(lock, std::chrono::seconds(30), [] { return g_stalled; }));
    }
    CertSeamSetSyncTimeout(300u);
    std::vector<uint8_t> c(8192), k(8192);
    std::vector<char> p(300);
    CertSrvFiles files{c.data(), static_cast<uint32_t>(c.size()), k.data(), static_cast<uint32_t>(k.size()),
                       p.data(), static_cast<uint32_t>(p.size())};
    EXPECT_NE(VyraOmCertGetServiceCert(0x105, &files), 0u) << "task_use_cert waits on the stand-in";
    EXPECT_NE(certsrv::ClientImport(later, {0x106}), 0u) << "task_main waits on the stand-in";
    CertSeamSetSyncTimeout(kBusyTimeoutMs);
    {
        std::lock_guard<std::mutex> lock(g_stallMu);
        g_unstall = true;
    }
    g_stallCv.notify_all();
    KeymServerSetLogTapForTest(nullptr);
    // Both tasks answer again once their calls to the stand-in have returned.
    EXPECT_TRUE(keymtest::WaitFor(
        [&] {
            std::vector<char> pwd(300);
            CertSrvFiles again{c.data(), static_cast<uint32_t>(c.size()), k.data(),
                               static_cast<uint32_t>(k.size()), pwd.data(), static_cast<uint32_t>(pwd.size())};
            return VyraOmCertGetServiceCert(0x105, &again) == 0u && std::string(pwd.data()) == certsrv::kReqPwd;
        },
        30000));
    CertFileTypeInfo kind{};
    kind.platform = 2u;
    EXPECT_TRUE(keymtest::WaitFor([&] { return VyraOmCertGetCertNum(&kind) >= 1u; }, 30000));
}

}  // namespace
}  // namespace requests_test
