// Downloading the CA bundle from the device found by projection code: an HTTPS server of the test
// on 127.b.c.d:443 plays the device; the CA folder holds the CA that issued its certificate.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "ca_bundle.h"
#include "code_lookup.h"
#include "https_client_object.h"
#include "session_links.h"
#include "lookupca_bundle.h"
#include "lookupca_server.h"
#include "lookupca_support.h"
#include "projection_env.h"
#include "vyra_test_temp_dir.h"

namespace projtest {
namespace {

using lookupca::Reply;
using lookupca::TlsServer;

// Exercises the certificate bundle download end to end: a local TLS server serves an archive, the
// client fetches it from an address in the shared code record, and the tests compare the CA
// folder, the closing event and the requests the server saw. A test starts the server first, since
// the CA to trust comes from it, then fills the CA folder, sets the TLS settings and the target,
// and calls Download. A fixed clock and UTC make the unpacked file names predictable. Where port
// 443 cannot be bound, the tests that need the server are skipped.
constexpr uint16_t kBundlePort = 443;
// In UTC this formats as 20261217081530, the suffix the tests expect in the file names.
constexpr time_t kFixedTime = 1797495330; // the names of the unpacked files

time_t FixedClock()
{
    return kFixedTime;
}

// Sorted, because readdir gives no fixed order. A folder that cannot be opened gives an empty
// list, just as an empty folder does, so an empty result alone does not prove that the folder
// exists.
std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (d != nullptr) {
        dirent *e = readdir(d);
        if (e == nullptr) {
            break;
        }
        if (e->d_name[0] != '.') {
            out.push_back(e->d_name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Reads in binary so that certificates compare byte for byte. A missing file reads as an empty
// string.
std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class DownloadTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The file names carry a formatted time; a fixed zone keeps them the same on every
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
        ProjectionClientCaBundleSeamSetClock(FixedClock);
        root_ = vyra::test::MakeTempDir("lookupca_dl");
        // Only the path is set here. The folder is not created, so each test chooses between a
        // missing, an empty and a filled one.
        caDir_ = root_ + "/ca";
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        // The server's destructor joins its thread. The seams are put back after the base
        // tear-down, and the tree goes last, when neither side still works in it.
        server_.reset();
        EngineTest::TearDown();
        ProjectionClientCaBundleSeamSetClock(nullptr);
        ProjectionClientCaBundleSeamSetLimits(0u, 0u);
        ProjectionClientCodeSeamSetLocalAddrs(nullptr);
        vyra::test::RemoveTree(root_);
    }

    // The device on a loopback address of this test's own; false when port 443 cannot be had.
    bool StartDevice(TlsServer::Handler handler, const vyra::test::TestPki *issuer = nullptr)
    {
        // Each try draws a new random address, since another program may hold port 443 on the last
        // one. EACCES means the port itself is denied to this process, so another address would
        // not help.
        for (int i = 0; i < 20; ++i) {
            server_.reset(new TlsServer(lookupca::RandomLoopback(), kBundlePort, handler, issuer));
            if (server_->Ok()) {
                return true;
            }
            if (server_->BindErrno() == EACCES) {
                break;
            }
        }
        return false;
    }
    // The CA folder with the certificate that verifies the device.
    void TrustDevice()
    {
        // Needs a started server, whose CA it writes out. It expects the folder not to exist yet:
        // a test that has already created it must not call this.
        ASSERT_EQ(mkdir(caDir_.c_str(), 0700), 0);
        ASSERT_TRUE(vyra::test::WriteCertPem(server_->Ca(), caDir_ + "/device_ca.pem"));
    }
    void SetCaDir(const std::string &dir)
    {
        CorvalinkTlsSettings tls{};
        std::snprintf(tls.caDir, sizeof(tls.caDir), "%s", dir.c_str());
        tls.verifyMode = 1;
        ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
    }
    // Writes the shared record directly, without decoding a code. An empty list leaves addrNum at
    // 0, the state of having no target.
    void SetTarget(const std::vector<std::string> &addrs)
    {
        DiscoverResult rec{};
        for (size_t i = 0; i < addrs.size(); ++i) {
            std::snprintf(rec.addr[i], sizeof(rec.addr[i]), "%s", addrs[i].c_str());
        }
        rec.addrNum = static_cast<uint32_t>(addrs.size());
        ProjectionClientCodeSeamSetResult(&rec);
    }
    // Starts the download and waits for its one event 317; its parameter.
    uint32_t Download(uint32_t expectRet = 0u)
    {
        // Expects exactly one event whether the download starts or is refused at the start; in the
        // second case expectRet is 1 and the event still comes.
        ClearEvents();
        EXPECT_EQ(CorvalinkUpdateCertificate(), expectRet);
        EXPECT_TRUE(WaitForEvents(CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY, 1, 20000));
        // Lets notifications already under way arrive, so that a second event would be counted
        // below.
        NotifyBarrier();
        std::vector<Event> ev = EventsWithId(CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY);
        EXPECT_EQ(ev.size(), 1u);
        // 99 is neither of the values the tests expect, so a missing event cannot pass for a
        // result.
        return ev.empty() ? 99u : ev[0].p1;
    }

    std::string root_;
    std::string caDir_;
    std::unique_ptr<TlsServer> server_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body. The ## drops the comma when no issuer is given.
#define START_DEVICE(handler, ...)                                        \
    if (!StartDevice(handler, ##__VA_ARGS__)) {                           \
        GTEST_SKIP() << "no loopback address with port 443 could be had"; \
    }

Reply Serve(const std::string &body, int status = 200)
{
    return Reply{lookupca::HttpReply(status, body)};
}

TEST_F(DownloadTest, BundleFromTheSecondCandidateIsUnpackedIntoTheCaFolder)
{
    std::string root = lookupca::CertPem("Room Root CA");
    std::string sub = lookupca::CertPem("Room Sub CA");
    // The bundle starts with a directory entry (type 5) and keeps its files below it. Unpacking
    // drops the ca/ part and swaps .crt and .cer for .pem.
    std::string tgz = lookupca::Gzip(lookupca::Tar({{"ca/", "", '5'}, {"ca/root.crt", root}, {"ca/sub.cer", sub}}));
    START_DEVICE([tgz](const lookupca::Request &) { return Serve(tgz); });
    TrustDevice();
    SetCaDir(caDir_);
    // An 8-digit code gives one candidate per local address; the second is the device.
    std::string addr = server_->Addr();
    unsigned b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(addr.c_str(), "127.%u.%u.%u", &b, &c, &d), 3);
    char code[16];
    std::snprintf(code, sizeof(code), "%08u", b + c * 256u + d * 65536u);
    lookupca::LocalAddrs() = {"10.9.9.9", "127.0.0.1", "192.168.0.1"};
    ProjectionClientCodeSeamSetLocalAddrs(lookupca::FakeLocalAddrs);
    ASSERT_EQ(ProjectionClientDecodeCode(code), 0u);

    EXPECT_EQ(Download(), 0u);
    std::vector<lookupca::Request> seen = server_->Requests();
    // One request in total: the other two candidates, which start with 10 and 192, are not this
    // server.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Target(), "/newCA.tgz");
    std::vector<std::string> want = {"device_ca.pem", "root_20261217081530.pem", "sub_20261217081530.pem"};
    EXPECT_EQ(Names(caDir_), want);
    EXPECT_EQ(ReadFile(caDir_ + "/root_20261217081530.pem"), root);
    EXPECT_EQ(ReadFile(caDir_ + "/sub_20261217081530.pem"), sub);
    // The download thread logs the event's result after posting it, so the line may follow the
    // event that woke this test.
    EXPECT_TRUE(WaitFor([] { return SawLine("CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY, ret(0)"); }));
}

TEST_F(DownloadTest, FailuresEndWithEventOneAndLeaveTheFolderAsItWas)
{
    std::string dirOnly = lookupca::Gzip(lookupca::Tar({{"ca/", "", '5'}}));
    std::string good = lookupca::Gzip(lookupca::Tar({{"root.crt", lookupca::CertPem("Cut CA")}}));
    struct Case {
        const char *name;
        // The raw answer the server gives. The cut transfer announces the full length but sends
        // half the body, so the connection closes before the promised bytes have come.
        std::string reply;
    } cases[] = {
        {"directory only", lookupca::HttpReply(200, dirOnly)},
        {"not found", lookupca::HttpReply(404, "no bundle here")},
        {"cut transfer", lookupca::HttpReply(200, good.substr(0, good.size() / 2), good.size())},
        {"not a gzip file", lookupca::HttpReply(200, "plain text")},
    };
    std::string current;
    START_DEVICE([&current](const lookupca::Request &) { return Reply{current}; });
    TrustDevice();
    SetCaDir(caDir_);
    SetTarget({server_->Addr()});
    for (const Case &c : cases) {
        // The handler reads this variable by reference on the server's thread. It is changed only
        // between downloads, after the previous one has posted its event.
        current = c.reply;
        EXPECT_EQ(Download(), 1u) << c.name;
        std::vector<std::string> want = {"device_ca.pem"};
        EXPECT_EQ(Names(caDir_), want) << c.name;
    }
    // One request for each case: every failure came after the device was verified and asked, and
    // none was tried again.
    EXPECT_EQ(server_->Requests().size(), 4u);
}

// A verified device still may not fill the disk or hold the download open: past the size bound or
// the total time the transfer stops, nothing of it stays in the folder, and event 317 says 1.
TEST_F(DownloadTest, OversizedOrEndlessBundleIsStoppedAndLeavesNothing)
{
    // Random bytes hardly compress, so the archive stays far above the 64 KiB bound set below. The
    // fixed seed gives the same bytes on each run.
    std::mt19937 gen(7);
    std::string noise(256u * 1024u, '\0');
    for (char &ch : noise) {
        ch = static_cast<char>(gen() & 0xFFu);
    }
    const std::string big =
        lookupca::Gzip(lookupca::Tar({{"root.crt", lookupca::CertPem("Big Bundle CA")}, {"filler.bin", noise}}));
    ASSERT_GT(big.size(), 128u * 1024u);
    bool trickle = false;
    // The comma in the capture list splits the lambda into two macro arguments; the macro's
    // variadic part joins them again.
    START_DEVICE([&big, &trickle](const lookupca::Request &) {
        if (trickle) {
            // Announces 1 MiB and then sends a byte about every 10 ms, which would take nearly
            // three hours. Data keeps coming, so it is the bound on the total time that has to end
            // it.
            Reply r{lookupca::HttpReply(200, "", size_t{1} << 20)};
            r.trickle = true;
            return r;
        }
        return Serve(big);
    });
    TrustDevice();
    SetCaDir(caDir_);
    SetTarget({server_->Addr()});
    // The first limit is in KiB, the second in seconds; 0 sets no test value for that one.
    ProjectionClientCaBundleSeamSetLimits(64u, 0u);
    EXPECT_EQ(Download(), 1u);
    EXPECT_TRUE(SawLine("CA bundle larger than 64 KiB, download stopped"));
    EXPECT_EQ(Names(caDir_), std::vector<std::string>{"device_ca.pem"});

    trickle = true;
    ProjectionClientCaBundleSeamSetLimits(0u, 1u);
    EXPECT_EQ(Download(), 1u);
    EXPECT_TRUE(SawLine("CA bundle download took longer than 1 s or stalled, stopped"));
    EXPECT_EQ(Names(caDir_), std::vector<std::string>{"device_ca.pem"});
    ProjectionClientCaBundleSeamSetLimits(0u, 0u);
}

TEST_F(DownloadTest, DeviceThatTheCaFolderCannotVerifyGetsNoRequest)
{
    vyra::test::CertSpec spec;
    vyra::test::TestPki other = vyra::test::TestPki::Make(spec, "Other CA");
    std::string tgz = lookupca::Gzip(lookupca::Tar({{"root.crt", lookupca::CertPem("Planted CA")}}));
    // The certificate is issued by the other CA, while Ca() still returns the server's own, which
    // is what TrustDevice writes into the folder.
    START_DEVICE([tgz](const lookupca::Request &) { return Serve(tgz); }, &other);
    TrustDevice(); // trusts the server's own CA, which did not issue its certificate
    SetCaDir(caDir_);
    SetTarget({server_->Addr()});
    EXPECT_EQ(Download(), 1u);
    // The server records a request only after the TLS handshake and a full header, so an empty
    // list shows that the client stopped before sending one.
    EXPECT_TRUE(server_->Requests().empty());
    std::vector<std::string> want = {"device_ca.pem"};
    EXPECT_EQ(Names(caDir_), want);
}

TEST_F(DownloadTest, MissingCaFolderIsCreatedAndAnEmptyOneVerifiesNothing)
{
    std::string tgz = lookupca::Gzip(lookupca::Tar({{"root.crt", lookupca::CertPem("Unchecked CA")}}));
    START_DEVICE([tgz](const lookupca::Request &) { return Serve(tgz); });
    SetTarget({server_->Addr()});
    SetCaDir(caDir_);
    // The call itself returns 1, yet it has created the folder by then.
    EXPECT_EQ(Download(1u), 1u);
    struct stat st {};
    // Checks that the folder is there, which an empty Names result would not show.
    ASSERT_EQ(stat(caDir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0740u);
    EXPECT_TRUE(Names(caDir_).empty());
    EXPECT_TRUE(server_->Requests().empty());
}

// With an empty CA folder only the device certificate the user was shown, and went on with by
// turning verification off, may serve the bundle.
TEST_F(DownloadTest, EmptyCaFolderTrustsOnlyTheCertificateTheUserAccepted)
{
    std::string root = lookupca::CertPem("Bootstrap CA");
    std::string tgz = lookupca::Gzip(lookupca::Tar({{"root.crt", root}}));
    START_DEVICE([tgz](const lookupca::Request &) { return Serve(tgz); });
    ASSERT_EQ(mkdir(caDir_.c_str(), 0700), 0);
    SetTarget({server_->Addr()});
    vyra::test::CertSpec spec;
    vyra::test::TestPki other = vyra::test::TestPki::Make(spec, "Elsewhere CA");
    // ret is what the start call returns, p1 the event's parameter, and requests how many requests
    // this case adds. The successful case must stay last, because it puts a file in the folder and
    // the others need it empty.
    struct Case {
        const char *name;
        X509 *shown;
        uint32_t verifyMode;
        uint32_t ret;
        uint32_t p1;
        size_t requests;
    } cases[] = {
        {"another certificate was shown", other.server.get(), 0u, 0u, 1u, 0u},
        {"verification still on", server_->Cert(), 1u, 1u, 1u, 0u},
        {"the device's certificate was shown", server_->Cert(), 0u, 0u, 0u, 1u},
    };
    for (const Case &c : cases) {
        CorvalinkTlsSettings tls{};
        std::snprintf(tls.caDir, sizeof(tls.caDir), "%s", caDir_.c_str());
        tls.verifyMode = c.verifyMode;
        ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
        // What the connect does when the device's certificate fails the check: shown to the user.
        uint8_t sha[32];
        unsigned int len = 0;
        // The accepted certificate is identified by the SHA-256 digest of its whole encoding, not
        // by its name or issuer.
        ASSERT_EQ(X509_digest(c.shown, EVP_sha256(), sha, &len), 1);
        CertfileIssuerInfo info{};
        (void)ProjectionClientCertResultHook(&info, sha, nullptr);
        // The server's list grows over all cases, so each case is measured by the difference.
        size_t before = server_->Requests().size();
        EXPECT_EQ(Download(c.ret), c.p1) << c.name;
        EXPECT_EQ(server_->Requests().size() - before, c.requests) << c.name;
    }
    std::vector<std::string> want = {"root_20261217081530.pem"};
    EXPECT_EQ(Names(caDir_), want);
}

TEST_F(DownloadTest, StartRefusalsPostOneEvent)
{
    // No target address yet.
    ASSERT_EQ(mkdir(caDir_.c_str(), 0700), 0);
    SetCaDir(caDir_);
    SetTarget({});
    // Both refusals happen before any connection, so this test starts no server and runs without
    // port 443.
    EXPECT_EQ(Download(1u), 1u);
    EXPECT_TRUE(SawLine("selected target IP is invalid"));
    // No CA folder configured.
    SetCaDir("");
    SetTarget({"127.0.0.1"});
    EXPECT_EQ(Download(1u), 1u);
}

}  // namespace
}  // namespace projtest
