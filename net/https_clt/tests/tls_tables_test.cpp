// The three process-wide tables (TLS sockets, URL bindings, stored sessions), the URL keys they
// use and the pseudo socket options.
#include "tls_test_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Lines the layer logged; the sink lives as long as the process.
std::mutex &LinesLock()
{
    // Allocated on first use and never deleted, so a line logged while the process is exiting
    // still finds a live mutex; Lines() is built the same way.
    static auto *m = new std::mutex;
    return *m;
}
// Hands out the bare vector, so a caller must hold LinesLock() for as long as it uses the
// reference.
std::vector<std::pair<uint32_t, std::string>> &Lines()
{
    static auto *v = new std::vector<std::pair<uint32_t, std::string>>;
    return *v;
}
// The layer calls this through HttpsSetLogTapForTest(). It takes LinesLock(), which is not
// recursive, so a test holding that lock while it calls a logging function would deadlock.
void Tap(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> lock(LinesLock());
    Lines().emplace_back(level, text);
}

// host and port are compared only when ok is true; in the refused rows they are fillers.
struct UrlCase {
    const char *url;
    bool ok;
    const char *host;
    uint16_t port;
};

TEST(TlsUrlKeyTest, HostAndPortAsTheTablesKeyThem)
{
    // Without a port, https gives 443, and http or no scheme gives 80. The scheme matches in
    // either case while the host keeps its spelling. A '?' ends the authority as '/' does, and an
    // unbracketed "::1" is all host, so its last colon starts no port.
    const UrlCase cases[] = {
        {"https://device.example/path", true, "device.example", 443},
        {"HTTPS://Device.Example:8443", true, "Device.Example", 8443},
        {"http://10.0.0.1/x", true, "10.0.0.1", 80},
        {"HtTp://10.0.0.1:1444?q=1", true, "10.0.0.1", 1444},
        {"device.example", true, "device.example", 80},
        {"device.example:99/a", true, "device.example", 99},
        {"https://[fe80::1]:4443/a", true, "fe80::1", 4443},
        {"https://[::1]/", true, "::1", 443},
        {"::1", true, "::1", 80},
        // A ':' after the authority belongs to the path.
        {"http://host/a:b", true, "host", 80},
        {"host/p:8080", true, "host", 80},
        {"ftp://host/", false, "", 0},
        {"https://", false, "", 0},
        {"https://host:/", false, "", 0},
        {"https://host:0/", false, "", 0},
        {"https://host:65536/", false, "", 0},
        {"https://host:8x/", false, "", 0},
        {"https://[::1/", false, "", 0},
        {"https://[::1]x/", false, "", 0},
        {"", false, "", 0},
    };
    for (const UrlCase &c : cases) {
        // Neither start value is expected by a row, so a call that returns true without writing
        // its outputs fails the comparisons below.
        char host[64] = "unchanged";
        uint16_t port = 7;
        EXPECT_EQ(HttpsSplitUrl(c.url, host, sizeof(host), &port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_STREQ(host, c.host) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
    // Four bytes hold three characters and the terminator; "longhost" needs nine, so the call must
    // refuse rather than cut the name short.
    char tiny[4];
    uint16_t port = 0;
    EXPECT_FALSE(HttpsSplitUrl("https://longhost/", tiny, sizeof(tiny), &port));
    EXPECT_FALSE(HttpsSplitUrl(nullptr, tiny, sizeof(tiny), &port));
}

class TlsTablesTest : public ::testing::Test {
protected:
    // Runs before each test although the layer stays initialised, so a repeated init must succeed
    // as well. The tables outlive a test, and entries left behind would be seen by the next one.
    void SetUp() override { ASSERT_TRUE(tlstest::InitLayer()); }
    // Closing through the layer also frees the table entry, so a test that stops at a failed
    // ASSERT does not use up slots for the tests after it.
    void TearDown() override
    {
        for (int s : sockets_) {
            (void)HTTPS_Close(s);
        }
    }
    // Opens a socket and notes it for TearDown(), but does not register it; a test that wants a
    // table entry calls SSLSOC_AddSocket() itself.
    int NewSocket()
    {
        int s = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
        sockets_.push_back(s);
        return s;
    }
    std::vector<int> sockets_;
};

// Needs an empty socket table at the start, since all HTTPS_TABLE_SIZE additions must succeed
// before the next one is refused.
TEST_F(TlsTablesTest, SocketTableHoldsThirtyTwoSockets)
{
    std::vector<int> added;
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        int s = NewSocket();
        ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK) << i;
        added.push_back(s);
    }
    const int extra = NewSocket();
    EXPECT_EQ(SSLSOC_AddSocket(extra), HTTPS_E_SOCKET_TABLE_FULL);
    EXPECT_EQ(SSLSOC_IsSslSocket(extra), 0u);
    // The same socket added again starts over in its own entry.
    ASSERT_EQ(SSLSOC_SetFlag(added[3], HTTPS_SOCK_TCP_UP | HTTPS_SOCK_FAILED), HTTPS_OK);
    // The table is full here, so success shows that the socket's own entry is reused and no free
    // one is needed. The two flags set above are dropped and only HTTPS_SOCK_IN_USE remains.
    EXPECT_EQ(SSLSOC_AddSocket(added[3]), HTTPS_OK);
    uint16_t flags = 0;
    EXPECT_EQ(SSLSOC_GetFlag(added[3], &flags), HTTPS_OK);
    EXPECT_EQ(flags, HTTPS_SOCK_IN_USE);
    // A closed socket frees its entry.
    EXPECT_EQ(HTTPS_Close(added[0]), 0);
    EXPECT_EQ(SSLSOC_IsSslSocket(added[0]), 0u);
    EXPECT_EQ(SSLSOC_AddSocket(extra), HTTPS_OK);
    EXPECT_EQ(SSLSOC_IsSslSocket(extra), 1u);
    // Results are ignored because added[0] no longer has an entry.
    for (int s : added) {
        (void)SSLSOC_DelSocket(s);
    }
    (void)SSLSOC_DelSocket(extra);
}

TEST_F(TlsTablesTest, SocketEntryFieldsAndTheirRules)
{
    const int s = NewSocket();
    const int unregistered = NewSocket();
    ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK);

    HttpsCtlPara *set = nullptr;
    EXPECT_EQ(SSLSOC_GetHnd(s, &set), HTTPS_E_PARAM); // none yet
    // Made-up addresses: the entry only carries the pointer, so nothing up to and including
    // SSLSOC_DelSocket() may dereference it.
    HttpsCtlPara *first = reinterpret_cast<HttpsCtlPara *>(0x1000);
    EXPECT_EQ(SSLSOC_SetHnd(s, first), HTTPS_OK);
    EXPECT_EQ(SSLSOC_SetHnd(s, reinterpret_cast<HttpsCtlPara *>(0x2000)), HTTPS_E_EXISTS);
    EXPECT_EQ(SSLSOC_GetHnd(s, &set), HTTPS_OK);
    EXPECT_EQ(set, first);

    // Setting adds bits and deleting clears just the named ones: IN_USE with TUNNEL and PENDING
    // added, then PENDING removed, leaves IN_USE and TUNNEL.
    EXPECT_EQ(SSLSOC_SetFlag(s, HTTPS_SOCK_TUNNEL | HTTPS_SOCK_PENDING), HTTPS_OK);
    EXPECT_EQ(SSLSOC_DelFlag(s, HTTPS_SOCK_PENDING), HTTPS_OK);
    uint16_t flags = 0;
    EXPECT_EQ(SSLSOC_GetFlag(s, &flags), HTTPS_OK);
    EXPECT_EQ(flags, HTTPS_SOCK_IN_USE | HTTPS_SOCK_TUNNEL);

    EXPECT_EQ(SSLSOC_SetUrl(s, "https://[::1]:8443/a"), HTTPS_OK);
    char host[64];
    EXPECT_EQ(SSLSOC_GetUrl(s, host, sizeof(host)), HTTPS_OK);
    EXPECT_STREQ(host, "::1");
    // "::1" takes four bytes with its terminator, so a size of 3 is one short.
    EXPECT_EQ(SSLSOC_GetUrl(s, host, 3), HTTPS_E_PARAM);
    // A URL that cannot be split is reported as HTTPS_E_MEMORY, not HTTPS_E_PARAM; the URL and
    // session tables answer the same way.
    EXPECT_EQ(SSLSOC_SetUrl(s, "gopher://x/"), HTTPS_E_MEMORY);
    EXPECT_EQ(SSLSOC_GetUrl(s, host, sizeof(host)), HTTPS_OK);
    EXPECT_STREQ(host, "::1"); // a refused URL leaves the host

    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL *a = SSL_new(ctx);
    SSL *b = SSL_new(ctx);
    // The entry takes ownership of the SSL object. The test therefore frees neither a nor b, and
    // must not touch a once b has replaced it.
    EXPECT_EQ(SSLSOC_SetSsl(s, a), HTTPS_OK);
    EXPECT_EQ(SSLSOC_SetSsl(s, b), HTTPS_OK); // frees a (ASan would see a leak otherwise)
    SSL *got = nullptr;
    EXPECT_EQ(SSLSOC_GetSsl(s, &got), HTTPS_OK);
    EXPECT_EQ(got, b);

    for (uint32_t ret : {SSLSOC_SetFlag(unregistered, 1), SSLSOC_GetFlag(unregistered, &flags),
                         SSLSOC_SetUrl(unregistered, "https://x/"), SSLSOC_SetUserData(unregistered, 1),
                         SSLSOC_DelSocket(unregistered)}) {
        EXPECT_EQ(ret, HTTPS_E_PARAM);
    }
    EXPECT_EQ(SSLSOC_DelSocket(s), HTTPS_OK); // frees b and the host
    SSL_CTX_free(ctx);
}

TEST_F(TlsTablesTest, PseudoOptionsReachTheEntry)
{
    const int s = NewSocket();
    ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK);

    // User data is pointer-wide.
    const uintptr_t data = static_cast<uintptr_t>(0xFEDCBA9876543210ull);
    // The upper half of the value is non-zero, so on a 64-bit build storing only 32 bits would
    // show up in the comparison.
    EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_USERDATA, &data, sizeof(data)), 0);
    uintptr_t back = 0;
    socklen_t len = sizeof(back);
    EXPECT_EQ(HTTPS_GetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_USERDATA, &back, &len), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(len, sizeof(uintptr_t));

    const char url[] = "https://device.example:1444/action.cgi";
    // The length includes the terminator. What is read back is the bare host, without scheme, port
    // or path.
    EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_URL, url, sizeof(url)), 0);
    char host[64];
    len = sizeof(host);
    EXPECT_EQ(HTTPS_GetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_URL, host, &len), 0);
    EXPECT_STREQ(host, "device.example");

    struct FlagCase {
        uint32_t option;
        uint16_t flag;
    };
    // Flags from earlier rows stay set on the same entry, which is why each check masks its own
    // bit.
    for (const FlagCase &c : {FlagCase{HTTPS_SO_TCP_UP, HTTPS_SOCK_TCP_UP}, FlagCase{HTTPS_SO_TUNNEL, HTTPS_SOCK_TUNNEL},
                              FlagCase{HTTPS_SO_TUNNEL_TLS, HTTPS_SOCK_TUNNEL_TLS},
                              FlagCase{HTTPS_SO_HANDSHAKE_DONE, HTTPS_SOCK_HANDSHAKE_DONE},
                              FlagCase{HTTPS_SO_HANDSHAKE_FAILED, HTTPS_SOCK_FAILED}}) {
        // Tried before the 1, while the bit is still clear; only then can the test show that a 2
        // sets nothing.
        int32_t two = 2;
        int32_t one = 1;
        EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, c.option, &two, sizeof(two)), 0); // succeeds, does nothing
        uint16_t flags = 0;
        ASSERT_EQ(SSLSOC_GetFlag(s, &flags), HTTPS_OK);
        EXPECT_EQ(flags & c.flag, 0) << std::hex << c.option;
        EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, c.option, &one, sizeof(one)), 0);
        ASSERT_EQ(SSLSOC_GetFlag(s, &flags), HTTPS_OK);
        EXPECT_NE(flags & c.flag, 0) << std::hex << c.option;
        // HTTPS_SO_TCP_UP is checked through the entry's flags alone; the other four are read back
        // as options too.
        if (c.option != HTTPS_SO_TCP_UP) {
            int32_t v = 0;
            len = sizeof(v);
            EXPECT_EQ(HTTPS_GetSockOpt(s, HTTPS_SOL_TLS, c.option, &v, &len), 0);
            EXPECT_EQ(v, 1);
        }
    }

    int32_t one = 1;
    EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_TUNNEL, &one, 1), static_cast<int>(HTTPS_E_PARAM));
    // The first byte is 1, which a little-endian machine would read as a valid value, so the
    // refusal must come from the length.
    char big[1025] = {1};
    EXPECT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_TUNNEL, big, sizeof(big)), static_cast<int>(HTTPS_E_PARAM));
    const int unregistered = NewSocket();
    EXPECT_EQ(HTTPS_SetSockOpt(unregistered, HTTPS_SOL_TLS, HTTPS_SO_TUNNEL, &one, sizeof(one)),
              static_cast<int>(HTTPS_E_PARAM));

    // Other levels are plain socket options.
    EXPECT_EQ(HTTPS_SetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)), 0);
    int32_t reuse = 0;
    len = sizeof(reuse);
    EXPECT_EQ(HTTPS_GetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, &len), 0);
    EXPECT_EQ(reuse, 1);
}

TEST_F(TlsTablesTest, PlainAndTunnelledSocketsMoveBytesInTheClear)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    sockets_.push_back(pair[0]);
    sockets_.push_back(pair[1]);
    // pair[0] is registered and in its tunnel phase (talking to a proxy): TLS is not used.
    ASSERT_EQ(SSLSOC_AddSocket(pair[0]), HTTPS_OK);
    int32_t one = 1;
    ASSERT_EQ(HTTPS_SetSockOpt(pair[0], HTTPS_SOL_TLS, HTTPS_SO_TUNNEL, &one, sizeof(one)), 0);
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    // An SSL object is attached although no handshake ever runs. If the tunnel flag did not bypass
    // it, the seven bytes of "CONNECT" could not arrive unchanged at pair[1], which is
    // unregistered and reads the raw stream.
    ASSERT_EQ(SSLSOC_SetSsl(pair[0], SSL_new(ctx)), HTTPS_OK);
    ASSERT_EQ(HTTPS_Write(pair[0], "CONNECT", 7, 0), 7);
    char buf[16] = {0};
    int tlsError = -1;
    // tlsError starts at -1, so the 0 expected below proves that a plain read writes it. The later
    // read passes nullptr, which must be accepted.
    ASSERT_EQ(HTTPS_Read(pair[1], buf, sizeof(buf), 0, &tlsError), 7);
    EXPECT_EQ(std::string(buf, 7), "CONNECT");
    EXPECT_EQ(tlsError, 0);
    ASSERT_EQ(HTTPS_Write(pair[1], "200", 3, 0), 3);
    ASSERT_EQ(HTTPS_Read(pair[0], buf, sizeof(buf), 0, nullptr), 3);
    SSL_CTX_free(ctx);
}

TEST_F(TlsTablesTest, UrlTableBindsSetsByHost)
{
    // Distinct made-up addresses, 16 apart, used only for comparison and never dereferenced.
    HttpsCtlPara *sets[HTTPS_TABLE_SIZE];
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        sets[i] = reinterpret_cast<HttpsCtlPara *>(static_cast<uintptr_t>(0x10000 + i * 16));
    }
    // Counts from 1, so 31 bindings, one fewer than HTTPS_TABLE_SIZE, already fill the table for
    // hosts.
    for (uint32_t i = 1; i < HTTPS_TABLE_SIZE; ++i) {
        std::string url = "https://h" + std::to_string(i) + ".example/";
        ASSERT_EQ(URLCTL_SetUrlHnd(url.c_str(), sets[i]), HTTPS_OK) << i;
    }
    EXPECT_EQ(URLCTL_SetUrlHnd("https://h99.example/", sets[0]), HTTPS_E_URL_TABLE_FULL);
    HttpsCtlPara *found = nullptr;
    // Only the host counts: the scheme, port 81 and the path all differ from the bound URL, and
    // the set is still found.
    EXPECT_EQ(URLCTL_GetHndByUrl("http://h7.example:81/z", &found), HTTPS_OK);
    EXPECT_EQ(found, sets[7]);
    EXPECT_EQ(URLCTL_GetHndByUrl("https://nobody.example/", &found), HTTPS_E_NOT_FOUND);
    EXPECT_EQ(URLCTL_GetDefaultHnd(&found), HTTPS_E_NOT_FOUND);
    EXPECT_EQ(URLCTL_GetHndByUrl("gopher://h7.example/", &found), HTTPS_E_MEMORY);
    for (uint32_t i = 1; i < HTTPS_TABLE_SIZE; ++i) {
        ASSERT_EQ(URLCTL_RemoveHnd(sets[i]), HTTPS_OK);
    }
    // A bare host text already bound is refused; a URL naming it is a text of its own.
    ASSERT_EQ(URLCTL_SetUrlHnd("h1.example", sets[1]), HTTPS_OK);
    EXPECT_EQ(URLCTL_SetUrlHnd("h1.example", sets[2]), HTTPS_E_EXISTS);
    // The duplicate check compares the text as given while lookup compares hosts, so one host can
    // have two entries.
    EXPECT_EQ(URLCTL_SetUrlHnd("https://h1.example/", sets[2]), HTTPS_OK);
    EXPECT_EQ(URLCTL_GetHndByUrl("https://h1.example/", &found), HTTPS_OK);
    EXPECT_EQ(found, sets[1]); // the first entry of the host
    EXPECT_EQ(URLCTL_RemoveHnd(sets[1]), HTTPS_OK);
    EXPECT_EQ(URLCTL_RemoveHnd(sets[2]), HTTPS_OK);
}

TEST_F(TlsTablesTest, SessionTableReusesItsFirstEntryWhenFull)
{
    // From an empty table: the handshakes of the program's other tests leave their sessions.
    (void)SSLSES_destroy();
    ASSERT_EQ(SSLSES_init(), HTTPS_OK);
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    std::vector<SSL_SESSION *> sessions;
    // The bound is inclusive: 33 sessions go into 32 entries, so s32 lands on the entry of s0.
    for (uint32_t i = 0; i <= HTTPS_TABLE_SIZE; ++i) {
        SSL_SESSION *s = SSL_SESSION_new();
        ASSERT_NE(s, nullptr);
        // Kept for comparing addresses only. Once the test's reference is dropped below, the
        // table's reference keeps a session alive, so sessions[0] must not be used after it is
        // overwritten.
        sessions.push_back(s);
        std::string url = "https://s" + std::to_string(i) + ".example/";
        ASSERT_EQ(SSLSES_SetSession(url.c_str(), s), HTTPS_OK);
        SSL_SESSION_free(s); // the table holds its own reference
    }
    SSL_SESSION *got = nullptr;
    EXPECT_EQ(SSLSES_GetSession("https://s0.example/", &got), HTTPS_E_NOT_FOUND); // overwritten
    EXPECT_EQ(SSLSES_GetSession("http://s32.example:8080/", &got), HTTPS_OK);
    EXPECT_EQ(got, sessions[32]);
    EXPECT_EQ(SSLSES_GetSession("https://s5.example/", &got), HTTPS_OK);
    EXPECT_EQ(got, sessions[5]);
    EXPECT_EQ(SSLSES_SetSession("ftp://x/", sessions[5]), HTTPS_E_MEMORY);
    // Empty the table for the other tests of the program.
    ASSERT_EQ(SSLSES_destroy(), HTTPS_OK);
    // A destroyed table answers HTTPS_E_NOT_INIT rather than HTTPS_E_NOT_FOUND, hence the init
    // that follows.
    EXPECT_EQ(SSLSES_GetSession("https://s5.example/", &got), HTTPS_E_NOT_INIT);
    ASSERT_EQ(SSLSES_init(), HTTPS_OK);
    SSL_CTX_free(ctx);
}

} // namespace

namespace {

TEST_F(TlsTablesTest, PlainConnectIsLoggedAndPassedThrough)
{
    // A port nobody listens on: bind one and close it again.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so the kernel picks a free port; getsockname() then fetches it into a
    // for the connect.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len), 0);
    close(probe);

    {
        // The lock has its own scope because Tap() takes it during the connect below.
        std::lock_guard<std::mutex> lock(LinesLock());
        Lines().clear();
    }
    HttpsSetLogTapForTest(Tap);
    const int s = NewSocket();
    int error = 0;
    // The socket is unregistered and blocking, so the refusal comes back from this call directly.
    EXPECT_EQ(HTTPS_ConnectWithErr(s, reinterpret_cast<sockaddr *>(&a), sizeof(a), &error, nullptr), -1);
    HttpsSetLogTapForTest(nullptr);
    EXPECT_EQ(error, ECONNREFUSED);
    // On Linux, where ECONNREFUSED is 111, the text ends in "errno=111-Connection refused,
    // plErrno=111".
    const std::string failed = "HTTPS_ConnectWithErr: KSOP_Connect failed!errno=" + std::to_string(ECONNREFUSED) + "-" +
                               std::strerror(ECONNREFUSED) + ", plErrno=" + std::to_string(ECONNREFUSED);
    std::lock_guard<std::mutex> lock(LinesLock());
    // Exactly two lines, in this order: the failure at level 1, then the level 3 line for a socket
    // that is not a TLS socket.
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0], (std::pair<uint32_t, std::string>{1, failed}));
    EXPECT_EQ(Lines()[1], (std::pair<uint32_t, std::string>{3, "HTTPS_ConnectWithErr:SSLSOC_IsSslSocket return!"}));
}

} // namespace
