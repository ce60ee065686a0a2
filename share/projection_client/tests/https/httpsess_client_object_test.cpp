// The HTTPS client object against a TLS HTTP server of the test: which callback slot each client
// event reaches, the 1 MiB body limit and the wiped send buffer, responses that are not read,
// the connect wait, and the certificate check with its CertfileIssuerInfo record.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "httpsess_tls_server.h"
#include "https_client_object.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"
#include "vyra_test_wait.h"

using httpsesstest::Answer;
using httpsesstest::Request;
using httpsesstest::TlsHttpServer;
using vyra::test::WaitFor;

namespace {

// Drives the HTTPS client against servers in the same process and checks what it reports back.
// Each fixture test gets a fresh client whose slots all lead to one recorder and whose certificate
// checks lead to one hook; both append to a process-wide log under a mutex, and the tests look at
// copies of that log. A usual run opens a session on a CA folder, connects, sends, waits for the
// expected slot and event, then compares the log with what the server received. The last tests
// need no connection and check the certificate record's reasons, bytes and hash names directly.
struct SlotCall {
    uint32_t slot;
    uint32_t event;
    int32_t status;  // the object's HTTP status when the slot ran
    int32_t bodyLen; // GetBody's result when the slot ran
    std::string body;
    bool sendBufZero; // the whole send buffer was zero when the slot ran
};

// What the slots and the certificate hook saw; shared with the HTTP client's thread, so it lives
// as long as the process.
struct Seen {
    std::mutex mu;
    // Set once the slots are registered and before a test opens a session; RecordSlot takes null
    // to mean that only the slot and event can be noted.
    ProjectionHttpsClient *client = nullptr;
    std::vector<SlotCall> calls;
    std::vector<CertfileIssuerInfo> records;
    // RecordHook's answer for a certificate that failed: 0 refuses it, 1 lets the connection go
    // on. SetUp puts it back to 0.
    uint32_t hookVerdictOnFailure = 0;
};
Seen &Shared()
{
    static Seen *s = new Seen;
    return *s;
}

// The slot number arrives as the user value given to RegisterCallback, so one function serves
// every slot. Status and body are taken here, while the slot runs, because a later response can
// replace them before the test looks. The client is queried before mu is taken, so no client call
// is made under that lock.
int32_t RecordSlot(uint32_t, uintptr_t slot, uint32_t event)
{
    Seen &s = Shared();
    SlotCall c{static_cast<uint32_t>(slot), event, 0, -1, {}, false};
    if (s.client != nullptr) {
        c.status = s.client->GetHttpStatus();
        std::vector<uint8_t> buf(HTTPS_RECV_READ_LEN);
        c.bodyLen = s.client->GetBody(buf.data(), static_cast<uint32_t>(buf.size()));
        if (c.bodyLen > 0) {
            c.body.assign(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(c.bodyLen));
        }
        // Only the body-sent slot looks at the send buffer: at the other events the application's
        // thread may be filling it for the next request.
        const uint8_t *send = s.client->SendBufferForTest();
        c.sendBufZero = true;
        // For slots other than 0 the loop does not run and sendBufZero stays true, so the flag
        // means something for slot 0 alone.
        for (uint32_t i = 0; slot == 0 && i < HTTPS_SEND_BUF_LEN; ++i) {
            if (send[i] != 0) {
                c.sendBufZero = false;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> g(s.mu);
    s.calls.push_back(c);
    return 0;
}

uint32_t RecordHook(const CertfileIssuerInfo *info, const uint8_t *, ProjectionHttpsClient *)
{
    Seen &s = Shared();
    std::lock_guard<std::mutex> g(s.mu);
    s.records.push_back(*info);
    return info->verifyResult == 1 ? 1u : s.hookVerdictOnFailure;
}

void NoSleep(uint32_t) {}

void PrintLine(uint32_t level, const char *, uint32_t, const char *text)
{
    std::fprintf(stderr, "[%u] %s\n", level, text);
}

// Returns a copy made under the lock, so a test can walk it while the client's thread goes on
// appending.
std::vector<SlotCall> Calls()
{
    std::lock_guard<std::mutex> g(Shared().mu);
    return Shared().calls;
}

// Counts the matching calls since the log was last cleared, not since this call: with n at 2, one
// earlier match and one new one are enough. The log is counted afresh on each look, so a call that
// came before the wait is not missed.
bool WaitSlot(uint32_t slot, uint32_t event, size_t n = 1)
{
    return WaitFor([&] {
        size_t k = 0;
        for (const SlotCall &c : Calls()) {
            k += (c.slot == slot && c.event == event) ? 1 : 0;
        }
        return k >= n;
    });
}

std::vector<uint8_t> Sha256(X509 *cert)
{
    std::vector<uint8_t> out(32);
    unsigned int len = 0;
    X509_digest(cert, EVP_sha256(), out.data(), &len);
    return out;
}

class HttpsObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::test::CertSpec spec;
        spec.commonName = "device";
        spec.subjectAltName = "IP:127.0.0.1";
        pki_ = vyra::test::TestPki::Make(spec);
        ASSERT_TRUE(vyra::test::WriteCertPem(pki_.ca.get(), caDir_ / "ca.pem"));
        Seen &s = Shared();
        {
            std::lock_guard<std::mutex> g(s.mu);
            s.calls.clear();
            s.records.clear();
            s.hookVerdictOnFailure = 0;
        }
        ProjectionHttpsClient::SetCertResultHook(RecordHook);
        if (std::getenv("HTTPSESS_VERBOSE") != nullptr) {
            ProjectionClientLogSeamSetTap(PrintLine);
        }
        client_ = new ProjectionHttpsClient();
        ASSERT_EQ(client_->Init(), 0u);
        for (uint32_t slot = 0; slot < HTTPS_CALLBACK_SLOTS; ++slot) {
            // RegisterCallback answers 1 for success, unlike Init, CreateSession, Connect and
            // SendRequest, where 0 is success. The last argument comes back to RecordSlot as its
            // slot value.
            ASSERT_EQ(client_->RegisterCallback(slot, RecordSlot, slot), 1u);
        }
        s.client = client_;
    }
    void TearDown() override
    {
        // The session ends while Shared().client still points to a live object, because RecordSlot
        // may run for the disconnect and call into it. The pointer is cleared before the delete
        // for the same reason.
        client_->DestroySession();
        client_->Uninit();
        Shared().client = nullptr;
        delete client_;
        ProjectionHttpsSeamSetSleep(nullptr);
        ProjectionHttpsClient::SetCertResultHook(nullptr);
    }
    bool Open(TlsHttpServer &server, const std::string &path = "/")
    {
        return client_->CreateSession(1, caDir_.path().c_str()) == 0u &&
               client_->Connect(server.Url(path).c_str(), 9000) == 0u;
    }

    vyra::test::TestPki pki_;
    vyra::test::TempDir caDir_;
    ProjectionHttpsClient *client_ = nullptr;
};

// ---- Events and slots ----

TEST_F(HttpsObject, EachClientEventReachesItsSlot)
{
    TlsHttpServer server(pki_.server.get(), pki_.serverKey.get(),
                         [](size_t, const Request &) { return Answer(200, "answer"); });
    ASSERT_TRUE(Open(server));
    EXPECT_EQ(client_->GetConnectionStatus(), HTTPS_CONN_UP);
    const uint8_t body[] = {'a', 'b', 'c'};
    ASSERT_EQ(client_->SetHeader("Content-Length", "3"), 0u);
    ASSERT_EQ(client_->SendRequest(body, sizeof(body)), 0u);
    // Both must be seen before Disconnect, since their order is open and the count of four below
    // relies on neither being cut off.
    ASSERT_TRUE(WaitSlot(1, 10));
    ASSERT_TRUE(WaitSlot(0, 2));
    ASSERT_EQ(client_->Disconnect(), 0u);
    ASSERT_TRUE(WaitSlot(7, 14));
    EXPECT_EQ(client_->GetConnectionStatus(), HTTPS_CONN_NONE);

    // connected -> slot 3 first; one event 2 reaches slot 0, only once the body has gone (the
    // event 2 of the head sends the body instead); the complete response -> slot 1, read before
    // the slot runs; disconnected -> slot 7 last. Slot 0 and 1 may come in either order.
    const std::vector<SlotCall> calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.front().slot, 3u);
    EXPECT_EQ(calls.front().event, 0u);
    EXPECT_EQ(calls.back().slot, 7u);
    EXPECT_EQ(calls.back().event, 14u);
    for (size_t i = 1; i < 3; ++i) {
        if (calls[i].slot == 0) {
            EXPECT_EQ(calls[i].event, 2u);
            EXPECT_TRUE(calls[i].sendBufZero);
        } else {
            EXPECT_EQ(calls[i].slot, 1u);
            EXPECT_EQ(calls[i].event, 10u);
            EXPECT_EQ(calls[i].status, 200);
            EXPECT_EQ(calls[i].body, "answer");
        }
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "abc");
    EXPECT_NE(server.Requests()[0].head.find("POST / HTTP/1.1\r\n"), std::string::npos);
}

TEST_F(HttpsObject, RefusedConnectReachesSlotFiveAndTheWaitFails)
{
    const uint16_t port = [] {
        // A port on which nobody listens: bound, then closed.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }();
    ASSERT_EQ(client_->CreateSession(1, caDir_.path().c_str()), 0u);
    const std::string url = "https://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client_->Connect(url.c_str(), 9000), 1u);
    EXPECT_EQ(client_->GetConnectionStatus(), HTTPS_CONN_NONE);
    EXPECT_TRUE(WaitSlot(5, 1));
}

TEST_F(HttpsObject, StopReachesSlotTwo)
{
    TlsHttpServer server(pki_.server.get(), pki_.serverKey.get(),
                         [](size_t, const Request &) { return Answer(200, "x"); });
    ASSERT_TRUE(Open(server));
    ASSERT_EQ(client_->Stop(), 0u);
    EXPECT_TRUE(WaitSlot(2, 15));
    EXPECT_EQ(client_->GetConnectionStatus(), HTTPS_CONN_NONE);
}

TEST_F(HttpsObject, ConnectWaitRunsOutWithoutAnAnswer)
{
    vyra::test::TlsTestServer::Options silent;
    silent.mode = vyra::test::TlsTestServer::Mode::kSilent;
    vyra::test::TlsTestServer server(nullptr, nullptr, silent);
    // Must be in place before Connect, whose wait then ends without real delay; TearDown takes it
    // out again so that it does not carry over to the next test.
    ProjectionHttpsSeamSetSleep(NoSleep);
    ASSERT_EQ(client_->CreateSession(1, caDir_.path().c_str()), 0u);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(client_->Connect(url.c_str(), 9000), 1u);
    EXPECT_EQ(client_->GetConnectionStatus(), HTTPS_CONN_NONE);
}

TEST_F(HttpsObject, SlotRegistrationChecksSlotAndHandler)
{
    // A second client keeps the fixture's slots untouched. It is never initialised, so
    // registration has to work before Init. Valid slots run from 0 to HTTPS_CALLBACK_SLOTS - 1,
    // and a null handler is refused even for a valid slot.
    ProjectionHttpsClient other;
    EXPECT_EQ(other.RegisterCallback(HTTPS_CALLBACK_SLOTS, RecordSlot, 0), 0u);
    EXPECT_EQ(other.RegisterCallback(0, nullptr, 0), 0u);
    EXPECT_EQ(other.RegisterCallback(HTTPS_CALLBACK_SLOTS - 1, RecordSlot, 0), 1u);
}

// ---- Bodies ----

TEST_F(HttpsObject, OneMebibyteBodyGoesOutAndTheSendBufferIsWipedAfterIt)
{
    TlsHttpServer server(pki_.server.get(), pki_.serverKey.get(),
                         [](size_t, const Request &) { return Answer(200, "ok"); });
    ASSERT_TRUE(Open(server));
    std::vector<uint8_t> big(HTTPS_BODY_MAX_LEN + 1);
    for (size_t i = 0; i < big.size(); ++i) {
        // The letters run from 'A' to 'W' and repeat every 23 bytes, a length that shares no
        // factor with power-of-two block sizes, so swapping two neighbouring blocks changes the
        // text. None of them is 0, so a send buffer that was not wiped shows up.
        big[i] = static_cast<uint8_t>('A' + i % 23);
    }
    // One byte over the limit. The single request counted further down also shows that this call
    // left no request at the server.
    EXPECT_EQ(client_->SendRequest(big.data(), HTTPS_BODY_MAX_LEN + 1), 1u);  // refused, nothing sent
    ASSERT_EQ(client_->SetHeader("Content-Length", std::to_string(HTTPS_BODY_MAX_LEN).c_str()), 0u);
    ASSERT_EQ(client_->SendRequest(big.data(), HTTPS_BODY_MAX_LEN), 0u);
    ASSERT_TRUE(WaitSlot(1, 10));
    ASSERT_TRUE(WaitSlot(0, 2));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, std::string(big.begin(), big.begin() + HTTPS_BODY_MAX_LEN));
    bool slot0 = false;
    for (const SlotCall &c : Calls()) {
        if (c.slot == 0) {
            slot0 = true;
            EXPECT_TRUE(c.sendBufZero);  // the body's last part had gone and was wiped
        }
    }
    EXPECT_TRUE(slot0);
    EXPECT_EQ(client_->BodyRemainingForTest(), 0u);
}

// ---- Responses ----

struct StatusCase {
    int status;
    // False means the response itself is skipped: slot 1 still runs with event 10, but with status
    // 0 and without this body, and a second event 10 brings the answer that follows.
    bool read;
};

TEST_F(HttpsObject, RedirectStatusesAreNotReadOthersAre)
{
    const StatusCase cases[] = {{200, true}, {404, true}, {304, true}, {302, false}, {301, false}, {307, false}};
    for (const StatusCase &sc : cases) {
        SCOPED_TRACE(sc.status);
        {
            std::lock_guard<std::mutex> g(Shared().mu);
            // Without this, the event 10 of the round before would satisfy WaitSlot at once.
            Shared().calls.clear();
        }
        const int status = sc.status;
        TlsHttpServer server(pki_.server.get(), pki_.serverKey.get(), [status](size_t n, const Request &) {
            if (n == 0) {
                // A 304 has no body by HTTP's rules, so it is written out as a bare head. The
                // other statuses all get a Location header, 200 and 404 too, so the header alone
                // cannot be what makes the client skip a response.
                return status == 304 ? std::string("HTTP/1.1 304 X\r\n\r\n")
                                     : Answer(status, "first", "Location: /next\r\n");
            }
            return Answer(200, "final");
        });
        ASSERT_TRUE(Open(server));
        // Puts the stored status back, so the 0 expected for a skipped response cannot be hidden
        // by the round before: 302 comes after 304 in the list, and a status left over would read
        // 304.
        client_->ClearHttpStatus();
        ASSERT_EQ(client_->SendRequest(nullptr, 0), 0u);
        // A skipped response needs two event 10 calls, its own and the final one's; this wait is
        // also what makes done[1] exist below.
        ASSERT_TRUE(WaitSlot(1, 10, sc.read ? 1 : 2));
        std::vector<SlotCall> done;
        for (const SlotCall &c : Calls()) {
            if (c.slot == 1) {
                done.push_back(c);
            }
        }
        if (sc.read) {
            EXPECT_EQ(done[0].status, sc.status);
            EXPECT_EQ(done[0].body, sc.status == 304 ? "" : "first");
        } else {
            EXPECT_EQ(done[0].status, 0);    // not stored
            EXPECT_NE(done[0].body, "first");  // its body was not read
            EXPECT_EQ(done[1].status, 200);
            EXPECT_EQ(done[1].body, "final");
        }
        client_->DestroySession();
    }
}

// ---- Certificate check ----

struct CheckCase {
    const char *name;
    int caFolder;  // 0 the right CA, 1 another CA, 2 an empty folder, 3 none given
    uint32_t verify;
    uint32_t hookOnFailure;
    bool connects;
};

TEST_F(HttpsObject, CertificateCheckFailsClosedAndReportsTheRecord)
{
    vyra::test::TempDir otherDir, emptyDir;
    vyra::test::CertSpec spec;
    spec.commonName = "elsewhere";
    vyra::test::TestPki other = vyra::test::TestPki::Make(spec, "Other CA");
    ASSERT_TRUE(vyra::test::WriteCertPem(other.ca.get(), otherDir / "ca.pem"));
    const CheckCase cases[] = {
        {"trusted CA", 0, 1, 0, true},
        {"unknown CA", 1, 1, 0, false},
        {"empty CA folder", 2, 1, 0, false},
        {"no CA folder", 3, 1, 0, false},
        {"hook accepts the failure", 1, 1, 1, true},
        {"verify 0 still asks the hook", 1, 0, 0, false},
    };
    for (const CheckCase &cc : cases) {
        SCOPED_TRACE(cc.name);
        {
            std::lock_guard<std::mutex> g(Shared().mu);
            Shared().records.clear();
            Shared().hookVerdictOnFailure = cc.hookOnFailure;
        }
        TlsHttpServer server(pki_.server.get(), pki_.serverKey.get(),
                             [](size_t, const Request &) { return Answer(200, "x"); });
        const std::string dirs[] = {caDir_.path(), otherDir.path(), emptyDir.path(), ""};
        ASSERT_EQ(client_->CreateSession(cc.verify, cc.caFolder == 3 ? nullptr : dirs[cc.caFolder].c_str()), 0u);
        EXPECT_EQ(client_->Connect(server.Url().c_str(), 9000), cc.connects ? 0u : 1u);
        std::vector<CertfileIssuerInfo> records;
        {
            std::lock_guard<std::mutex> g(Shared().mu);
            records = Shared().records;
        }
        ASSERT_FALSE(records.empty());
        if (cc.caFolder != 0) {
            const CertfileIssuerInfo &r = records.front();
            // The record tells the check's own result: in the row where the hook accepts the
            // failure, Connect succeeds and verifyResult is still 0.
            EXPECT_EQ(r.verifyResult, 0);
            EXPECT_EQ(r.verifyReason, CERT_REASON_UNTRUSTED);
            EXPECT_STREQ(r.subject_name, "device");
            // comon_name carries the issuer's name, while the leaf's own common name is in
            // subject_name.
            EXPECT_STREQ(r.comon_name, "Test CA");
            EXPECT_STREQ(r.hashName, "SHA256");
            // The refused certificate is named by its fingerprint, for the application's trust.
            EXPECT_EQ(std::vector<uint8_t>(r.leafSha256, r.leafSha256 + sizeof(r.leafSha256)), Sha256(pki_.server.get()));
        } else {
            for (const CertfileIssuerInfo &r : records) {
                EXPECT_EQ(r.verifyResult, 1);
                EXPECT_EQ(r.verifyReason, CERT_REASON_UNKNOWN);
                EXPECT_EQ(r.subject_name[0], '\0');  // only a failure is described
                EXPECT_EQ(std::vector<uint8_t>(r.leafSha256, r.leafSha256 + sizeof(r.leafSha256)),
                          std::vector<uint8_t>(sizeof(r.leafSha256), 0));
            }
        }
        uint8_t fp[CERT_SHA256_LEN] = {0};
        // Expected in every row, so a refused certificate can be compared by fingerprint too; it
        // is read before the session is destroyed.
        ASSERT_TRUE(client_->GetPeerFingerprint(fp));
        EXPECT_EQ(std::vector<uint8_t>(fp, fp + CERT_SHA256_LEN), Sha256(pki_.server.get()));
        client_->DestroySession();
    }
}

// The record names the fault the TLS library found first, so the application can tell the user
// why: a certificate within its dates under an unknown authority is not "expired".
TEST_F(HttpsObject, RefusedCertificateRecordNamesTheReason)
{
    struct ReasonCase {
        const char *name;
        // An offset from now in seconds: -40L * 86400 is 40 days ago. The expired row adds
        // negative days, so its end lies in the past as well.
        long notBefore;
        long days;
        bool trustedCa;
        int32_t reason;
    };
    const ReasonCase cases[] = {
        {"valid, unknown authority", -3600, 30, false, CERT_REASON_UNTRUSTED},
        {"expired", -40L * 86400, -30, true, CERT_REASON_EXPIRED},
        {"not yet valid", 10L * 86400, 30, true, CERT_REASON_NOT_YET_VALID},
    };
    for (const ReasonCase &rc : cases) {
        SCOPED_TRACE(rc.name);
        {
            std::lock_guard<std::mutex> g(Shared().mu);
            Shared().records.clear();
        }
        vyra::test::CertSpec spec;
        spec.commonName = "device";
        spec.subjectAltName = "IP:127.0.0.1";
        spec.notBefore = rc.notBefore;
        spec.days = rc.days;
        vyra::test::TestPki pki = vyra::test::TestPki::Make(spec);
        vyra::test::TempDir dir;
        // For the date rows the CA is trusted, so the date is the one fault left to find; with an
        // unknown authority the folder stays empty.
        if (rc.trustedCa) {
            ASSERT_TRUE(vyra::test::WriteCertPem(pki.ca.get(), dir / "ca.pem"));
        }
        TlsHttpServer server(pki.server.get(), pki.serverKey.get(),
                             [](size_t, const Request &) { return Answer(200, "x"); });
        ASSERT_EQ(client_->CreateSession(1, dir.path().c_str()), 0u);
        (void)client_->Connect(server.Url().c_str(), 9000);
        std::vector<CertfileIssuerInfo> records;
        {
            std::lock_guard<std::mutex> g(Shared().mu);
            records = Shared().records;
        }
        // The links checked before the refused one (the trusted CA) pass with no reason.
        const auto refused = std::find_if(records.begin(), records.end(),
                                          [](const CertfileIssuerInfo &r) { return r.verifyResult == 0; });
        ASSERT_NE(refused, records.end());
        EXPECT_EQ(refused->verifyReason, rc.reason);
        EXPECT_STREQ(refused->subject_name, "device");
        for (auto r = records.begin(); r != refused; ++r) {
            EXPECT_EQ(r->verifyReason, CERT_REASON_UNKNOWN);
        }
        client_->DestroySession();
    }
}

TEST(CertfileIssuerInfoReason, VerifyErrorsMapToTheFourReasons)
{
    EXPECT_EQ(ProjectionCertReason(X509_V_OK), CERT_REASON_UNKNOWN);
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY), CERT_REASON_UNTRUSTED);
    // A missing issuer and a self-signed leaf both mean that no trusted CA was reached, hence one
    // reason for the two.
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT), CERT_REASON_UNTRUSTED);
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_CERT_HAS_EXPIRED), CERT_REASON_EXPIRED);
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_CERT_NOT_YET_VALID), CERT_REASON_NOT_YET_VALID);
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_HOSTNAME_MISMATCH), CERT_REASON_NAME_MISMATCH);
    EXPECT_EQ(ProjectionCertReason(X509_V_ERR_IP_ADDRESS_MISMATCH), CERT_REASON_NAME_MISMATCH);
}

// ---- The record's bytes ----

uint32_t U32(const uint8_t *p)
{
    // Little-endian: the bytes E9 07 00 00 give 0x07E9, which is 2025. The top byte is widened to
    // unsigned first, because shifting a value of 0x80 or more by 24 would run into the sign bit
    // of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int64_t I64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return static_cast<int64_t>(v);
}

enum class Sig { kRsaSha256, kRsaSha384, kRsaSha1, kEcdsaSha384, kEd25519 };

struct RecordCase {
    const char *name;
    Sig sig;
    // The name expected in the record, which for a signature algorithm without an entry is the
    // fallback SHA256, not the hash really used.
    const char *hash;
};

TEST(CertfileIssuerInfoBytes, FieldsSitAtTheirOffsets)
{
    vyra::test::PkeyPtr rsa(EVP_RSA_gen(2048));
    vyra::test::PkeyPtr ec = vyra::test::MakeEcKey();
    vyra::test::PkeyPtr ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    ASSERT_TRUE(rsa && ec && ed);
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Room CA";
    caSpec.isCa = true;
    vyra::test::X509Ptr ca = vyra::test::MakeCert(caSpec, rsa.get());
    const RecordCase cases[] = {
        {"sha256WithRSA", Sig::kRsaSha256, "SHA256"}, {"sha384WithRSA", Sig::kRsaSha384, "SHA384"},
        {"sha1WithRSA", Sig::kRsaSha1, "SHA1"},       {"ecdsa-with-SHA384 (not in the table)", Sig::kEcdsaSha384, "SHA256"},
        {"Ed25519", Sig::kEd25519, "SHA256"},
    };
    for (const RecordCase &rc : cases) {
        SCOPED_TRACE(rc.name);
        vyra::test::CertSpec spec;
        spec.commonName = "room-device-7";
        spec.notBeforeText = "20250102030405Z";
        spec.notAfterText = "20361231235959Z";
        // The subject key is also the key the certificate is signed with again below, so its type
        // fits the algorithm; the test reads the fields and does not verify the chain.
        EVP_PKEY *subjectKey = rc.sig == Sig::kEd25519 ? ed.get() : rc.sig == Sig::kEcdsaSha384 ? ec.get() : rsa.get();
        vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, subjectKey, ca.get(), rsa.get());
        ASSERT_TRUE(cert);
        // Signing again replaces the signature and its algorithm; the SHA-256 row keeps what
        // MakeCert produced. Ed25519 takes a null digest because the scheme has its hash built in.
        // X509_sign returns the signature's size, and 0 on failure.
        switch (rc.sig) {
            case Sig::kRsaSha384: ASSERT_GT(X509_sign(cert.get(), rsa.get(), EVP_sha384()), 0); break;
            case Sig::kRsaSha1: ASSERT_GT(X509_sign(cert.get(), rsa.get(), EVP_sha1()), 0); break;
            case Sig::kEcdsaSha384: ASSERT_GT(X509_sign(cert.get(), ec.get(), EVP_sha384()), 0); break;
            case Sig::kEd25519: ASSERT_GT(X509_sign(cert.get(), ed.get(), nullptr), 0); break;
            default: break;
        }
        CertfileIssuerInfo info;
        // Clears the padding and the fields the fill leaves alone; the zero checks below would
        // otherwise read whatever was on the stack.
        std::memset(&info, 0, sizeof(info));
        ProjectionCertFillIssuerInfo(cert.get(), &info);
        uint8_t raw[PROJECTION_CERT_ISSUER_LEN];
        std::memcpy(raw, &info, sizeof(raw));
        // Read by offset, not by field name, so a member that moves fails here. From the subject's
        // name on, the text fields lie 128 bytes apart: 1028, 1156, 1284, 1412.
        EXPECT_STREQ(reinterpret_cast<char *>(raw + 580), "Room CA");
        EXPECT_STREQ(reinterpret_cast<char *>(raw + 1028), "room-device-7");
        EXPECT_STREQ(reinterpret_cast<char *>(raw + 1156), rc.hash);
        EXPECT_STREQ(reinterpret_cast<char *>(raw + 1284), "250102030405Z");   // UTCTime as stored
        EXPECT_STREQ(reinterpret_cast<char *>(raw + 1412), "361231235959Z");   // UTCTime as stored
        EXPECT_EQ(U32(raw + 1544), 2025u);
        EXPECT_EQ(U32(raw + 1548), 1u);
        EXPECT_EQ(U32(raw + 1552), 2u);
        // The day ends at 1552 + 4 = 1556, but the 64-bit time starts at 1560, the next multiple
        // of 8; 1576 + 4 leads to 1584 in the same way.
        EXPECT_EQ(I64(raw + 1560), 1735787045);  // 2025-01-02 03:04:05 UTC
        EXPECT_EQ(U32(raw + 1568), 2036u);
        EXPECT_EQ(U32(raw + 1572), 12u);
        EXPECT_EQ(U32(raw + 1576), 31u);
        EXPECT_EQ(I64(raw + 1584), 2114380799);  // 2036-12-31 23:59:59 UTC
        for (size_t i = 4; i < 580; ++i) {
            ASSERT_EQ(raw[i], 0u) << i;
        }
        // 580 + 128 is 708, so this covers the gap between the end of the issuer's name and the
        // subject's name at 1028.
        for (size_t i = 708; i < 1028; ++i) {
            ASSERT_EQ(raw[i], 0u) << i;
        }
    }
}

// The table mixes digest identifiers with signature algorithms: 1.3.14.3.2.26 is SHA-1 itself,
// while 1.2.840.113549.1.1.13 is RSA with SHA-512. An identifier that names no hash, such as plain
// RSA at 1.2.840.113549.1.1.1, gives SHA256, and so does a null pointer.
TEST(CertfileIssuerInfoBytes, HashNameTable)
{
    const char *const rows[][2] = {
        {"1.2.840.113549.2.5", "MD5"},       {"1.3.14.3.2.26", "SHA1"},          {"2.16.840.1.101.3.4.2.4", "SHA224"},
        {"1.2.840.113549.1.1.13", "SHA512"}, {"1.2.840.10040.4.3", "SHA1"},      {"2.16.840.1.101.3.4.3.2", "SHA256"},
        {"1.3.36.3.3.1.2", "RIPEMD160"},     {"1.2.643.2.2.9", "GOST3411"},      {"1.3.101.112", "SHA256"},
        {"1.2.840.113549.1.1.1", "SHA256"},  {"", "SHA256"},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(ProjectionCertHashName(r[0]), r[1]) << r[0];
    }
    EXPECT_STREQ(ProjectionCertHashName(nullptr), "SHA256");
}

}  // namespace
