// Projection codes through the lookup server: an HTTPS server of the test on loopback answers
// the lookup's GET; discover (task "dpCltProc") ends with event 2 or 0, resolve (this thread)
// with event 307 and its result.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "code_lookup.h"
#include "lookupca_server.h"
#include "lookupca_support.h"
#include "projection_env.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace projtest {
namespace {

using lookupca::Reply;
using lookupca::TlsServer;

// Sends one fixed code through the lookup client to a local TLS server and checks how each kind of
// answer comes back from discover and from resolve. A test stores a reply with Answer, then calls
// Discover or Resolve, which clear old events, make the call and collect the closing event. The
// server's thread reads the stored reply under the fixture's mutex. Further tests cover a silent
// server, a late answer, a closed port and calls running at the same time.
const char *const kLocal = "10.1.2.3";
constexpr uint32_t kLocalUniCode = 1526758069u; // the AP hash of kLocal
const char *const kCode = "AAODJSNO";
// Base64 of the code alone, with no user name or colon in front of it.
const char *const kCodeBase64 = "QUFPREpTTk8=";

// Gives the client one fixed local address, so the UniCode and IPAddress in the request are known
// beforehand. With no room in the output it writes nothing and returns 0.
uint32_t OneLocal(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    if (count == 0u) {
        return 0u;
    }
    std::snprintf(out[0], CORVALINK_ADDR_TEXT_LEN, "%s", kLocal);
    return 1u;
}

// Stands in for the pause between polls, so that a wait runs out without taking its real time.
void NoPause(uint32_t) {}

using lookupca::RecordOf;

class LookupTest : public EngineTest {
protected:
    void SetUp() override
    {
        ProjectionClientCodeSeamSetLocalAddrs(OneLocal);
        ExpectDataLen(CORVALINK_ON_DISCOVER_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
        ExpectDataLen(CORVALINK_ON_RESOLVE_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
        ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, PROJECTION_DISCOVER_RESULT_LEN);
        caDir_ = vyra::test::MakeTempDir("lookupca_eua");
        EngineTest::SetUp();
        // Port 0 lets the system choose a free port, so the tests need no privileges; they ask the
        // server for the number. The handler looks up the reply at each request, which lets a test
        // change it between calls.
        server_.reset(new TlsServer("127.0.0.1", 0, [this](const lookupca::Request &) {
            std::lock_guard<std::mutex> lock(mu_);
            return reply_;
        }));
        ASSERT_TRUE(server_->Ok());
        // The CA is made together with the server, so it can be written only after the server
        // exists.
        ASSERT_TRUE(vyra::test::WriteCertPem(server_->Ca(), caDir_ + "/lookup_ca.pem"));
        CorvalinkTlsSettings tls{};
        std::snprintf(tls.caDir, sizeof(tls.caDir), "%s", caDir_.c_str());
        tls.verifyMode = 1;
        ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        // Joins the server's thread while mu_ and reply_ still exist. They are declared after
        // server_ and would otherwise be destroyed before it.
        server_.reset();
        ProjectionClientCodeSeamSetLocalAddrs(nullptr);
        ProjectionClientEuaSeamSetPoll(nullptr);
        vyra::test::RemoveTree(caDir_);
    }
    void Answer(Reply r)
    {
        std::lock_guard<std::mutex> lock(mu_);
        reply_ = std::move(r);
    }
    // The discover's one closing event (2 or 0).
    Event Discover(uint16_t port)
    {
        ClearEvents();
        EXPECT_EQ(CorvalinkDiscover(kCode, "127.0.0.1", port), 0u);
        return lookupca::DiscoverEnd();
    }
    // The resolve's result and its event 307.
    uint32_t Resolve(uint16_t port, Event &e)
    {
        ClearEvents();
        uint32_t ret = CorvalinkResolveIP(kCode, "127.0.0.1", port);
        EXPECT_TRUE(WaitForEvents(CORVALINK_ON_RESOLVE_RESULT, 1));
        // Gives a second event the time to arrive, so that the count below would catch it.
        NotifyBarrier();
        std::vector<Event> ev = EventsWithId(CORVALINK_ON_RESOLVE_RESULT);
        EXPECT_EQ(ev.size(), 1u);
        e = ev.empty() ? Event{} : ev[0];
        return ret;
    }

    std::string caDir_;
    std::unique_ptr<TlsServer> server_;
    std::mutex mu_;
    Reply reply_;
};

TEST_F(LookupTest, RequestNamesTheComputerAndTheCode)
{
    // MTIzNDU2 is Base64 for 123456.
    Answer(Reply{lookupca::HttpReply(200, "IPAddress=10.0.0.7&tmpKey=MTIzNDU2&resultCode=0")});
    Event e = Discover(server_->Port());
    ASSERT_EQ(e.id, CORVALINK_ON_DISCOVER_RESULT);
    std::vector<lookupca::Request> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].head.substr(0, 4), "GET ");
    // The URL carries the hash and the address of this computer; the code itself travels in the
    // Authorization header.
    EXPECT_EQ(seen[0].Target(), "/eua/wireless-projection-code/getterminalinfo?UniCode=" +
                                    std::to_string(kLocalUniCode) + "&IPAddress=" + kLocal)
        << seen[0].head;
    std::string auth = seen[0].Header("Authorization");
    EXPECT_NE(auth.find(std::string(" Basic ") + kCodeBase64), std::string::npos) << auth;
}

// One server answer and what both calls make of it. Discover shows the outcome in the event's id
// and first parameter. Resolve shows it in its return value, its event parameter and the record,
// and these can differ: a 500 answer returns 1 but posts parameter 0.
struct AnswerCase {
    const char *name;
    int status;
    std::string body;
    uint32_t discoverEvent;
    uint32_t discoverP1;
    uint32_t resolveRet;
    uint32_t resolveP1;
    const char *addr;
    const char *key;
};

TEST_F(LookupTest, AnswersEndDiscoverAndResolve)
{
    // A refusal can come as an HTTP status or as a resultCode in a 200 answer: 401 and 602070001
    // both give 27, 423 and 602070004 both give 28. In the second form the address from the answer
    // stays in the record. A host name in place of a numeric address counts as a plain failure.
    const AnswerCase cases[] = {
        {"found", 200, "IPAddress=10.0.0.7&tmpKey=&resultCode=0", 2u, 0u, 0u, 0u, "10.0.0.7", ""},
        {"found with key", 200, "IPAddress=10.0.0.7&tmpKey=MTIzNDU2&resultCode=0", 2u, 0u, 0u, 0u, "10.0.0.7",
         "123456"},
        {"no tmpKey", 200, "IPAddress=fd00::7&resultCode=0", 2u, 0u, 0u, 0u, "fd00::7", ""},
        {"not authorised", 401, "", 0u, 27u, 27u, 27u, "", ""},
        {"locked", 423, "", 0u, 28u, 28u, 28u, "", ""},
        {"code not authorised", 200, "IPAddress=10.0.0.7&tmpKey=&resultCode=602070001", 0u, 27u, 27u, 27u,
         "10.0.0.7", ""},
        {"code locked", 200, "IPAddress=10.0.0.7&tmpKey=&resultCode=602070004", 0u, 28u, 28u, 28u, "10.0.0.7", ""},
        {"host name refused", 200, "IPAddress=evil.example.com&tmpKey=&resultCode=0", 0u, 0u, 1u, 0u, "", ""},
        {"server error", 500, "oops", 0u, 0u, 1u, 0u, "", ""},
    };
    for (const AnswerCase &c : cases) {
        Answer(Reply{lookupca::HttpReply(c.status, c.body)});
        Event d = Discover(server_->Port());
        EXPECT_EQ(d.id, c.discoverEvent) << c.name;
        EXPECT_EQ(d.p1, c.discoverP1) << c.name;
        DiscoverResult drec = RecordOf(d);
        EXPECT_STREQ(drec.addr[0], c.addr) << c.name;
        EXPECT_STREQ(drec.key, c.key) << c.name;

        Event r;
        EXPECT_EQ(Resolve(server_->Port(), r), c.resolveRet) << c.name;
        EXPECT_EQ(r.p1, c.resolveP1) << c.name;
        DiscoverResult rrec = RecordOf(r);
        // The record holds the return value, not the event parameter.
        EXPECT_EQ(rrec.result, c.resolveRet) << c.name;
        EXPECT_STREQ(rrec.addr[0], c.addr) << c.name;
        EXPECT_STREQ(rrec.key, c.key) << c.name;
    }
}

TEST_F(LookupTest, SilentServerEndsTheWaitWithoutAResult)
{
    // The server takes the request and keeps the connection open without a word, so the wait has
    // to end by itself. The held connection does not stop the server from accepting the resolve's
    // later one.
    Answer(Reply{"", true});
    ProjectionClientEuaSeamSetPoll(NoPause);
    Event d = Discover(server_->Port());
    EXPECT_EQ(d.id, CORVALINK_ON_ERROR_NOTIFY);
    EXPECT_EQ(d.p1, 0u);
    EXPECT_TRUE(SawLine("search projection code timeout !"));
    Event r;
    EXPECT_EQ(Resolve(server_->Port(), r), 1u);
    EXPECT_EQ(r.p1, 0u);
}

// The device's answer comes only after the wait ran out: it belongs to no request any more, so
// the shared record a later code reconnect reads must not hold it.
std::atomic<bool> g_answerGate{false};

// Called with log lines while the test watches them. On the timeout line it opens the gate and
// then blocks the thread that logged it, which forces the order: wait over, answer sent, answer
// read, lookup closed.
void OpenGateOnTimeout(const char *text)
{
    if (std::strcmp(text, "search projection code timeout !") != 0) {
        return;
    }
    // Must come before the wait below, since the server sends nothing until the gate is open.
    g_answerGate = true;
    // Hold the closing lookup until the client has read the late answer.
    (void)vyra::test::WaitFor([] { return SawLine("uiResultCode:[0]"); }, 10000);
}

TEST_F(LookupTest, AnswerAfterTheWaitRanOutIsNotKept)
{
    g_answerGate = false;
    // A server of its own, because this handler has to block until the gate opens. Both waits end
    // after 10 s, so a missed step fails the test instead of hanging it.
    TlsServer late("127.0.0.1", 0, [](const lookupca::Request &) {
        (void)vyra::test::WaitFor([] { return g_answerGate.load(); }, 10000);
        return Reply{lookupca::HttpReply(200, "IPAddress=10.0.0.7&tmpKey=MTIzNDU2&resultCode=0")};
    });
    ASSERT_TRUE(late.Ok());
    // The client verifies against the folder, so this server's CA goes in beside the first one.
    ASSERT_TRUE(vyra::test::WriteCertPem(late.Ca(), caDir_ + "/late_ca.pem"));
    ProjectionClientEuaSeamSetPoll(NoPause);
    SetLineWatch(OpenGateOnTimeout);
    Event d = Discover(late.Port());
    // Removed before the checks, as a failing ASSERT would leave the test with the watch still
    // set.
    SetLineWatch(nullptr);
    EXPECT_EQ(d.id, CORVALINK_ON_ERROR_NOTIFY);
    // Proves that the late answer was really read; without this an empty record would show
    // nothing.
    ASSERT_TRUE(SawLine("uiResultCode:[0]"));
    DiscoverResult rec{};
    ASSERT_EQ(ProjectionClientCopyCodeMatchResult(&rec), 0u);
    EXPECT_STREQ(rec.addr[0], "");
    EXPECT_STREQ(rec.key, "");
    EXPECT_EQ(rec.addrNum, 0u);
}

TEST_F(LookupTest, NoServerEndsWithTheConnectFailure)
{
    // Read the port first: the server object is gone after the reset.
    uint16_t port = server_->Port();
    server_.reset(); // nothing listens there any more
    Event d = Discover(port);
    EXPECT_EQ(d.id, CORVALINK_ON_ERROR_NOTIFY);
    EXPECT_EQ(d.p1, 0u);
    EXPECT_FALSE(d.hasData);
    Event r;
    uint32_t ret = Resolve(port, r);
    // The exact failure number is left open; what counts is that it is not 0 and that the record
    // repeats it, while the event parameter stays 0.
    EXPECT_NE(ret, 0u);
    EXPECT_EQ(r.p1, 0u);
    EXPECT_EQ(RecordOf(r).result, ret);
}

// A discover on the engine's task and resolves on other threads share the lookup record and
// client: each must still end with its own answer.
TEST_F(LookupTest, DiscoverAndResolveAtOnceEachGetAnAnswer)
{
    Answer(Reply{lookupca::HttpReply(200, "IPAddress=10.0.0.7&tmpKey=&resultCode=0")});
    ClearEvents();
    const uint16_t port = server_->Port();
    std::atomic<int> resolved{0};
    std::vector<std::thread> threads;
    // Three resolves on their own threads run against two discovers that are queued from this one.
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (CorvalinkResolveIP(kCode, "127.0.0.1", port) == 0u) {
                ++resolved;
            }
        });
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CorvalinkDiscover(kCode, "127.0.0.1", port), 0u);
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(resolved.load(), 3);
    // Discover returns before its lookup is done, so its events need a wait of their own, while
    // the resolves have finished with the joins above. The limit is long because the server
    // handles one connection at a time.
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCOVER_RESULT, 2, 30000));
    NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
    for (const Event &e : EventsWithId(CORVALINK_ON_DISCOVER_RESULT)) {
        EXPECT_STREQ(RecordOf(e).addr[0], "10.0.0.7");
    }
    EXPECT_EQ(EventsWithId(CORVALINK_ON_RESOLVE_RESULT).size(), 3u);
    // 3 + 2 calls make 5 requests: none was shared, dropped or repeated.
    EXPECT_EQ(server_->Requests().size(), 5u);
}

}  // namespace
}  // namespace projtest
