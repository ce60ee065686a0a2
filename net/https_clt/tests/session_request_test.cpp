// Sessions and requests: the handle table, the request line, the bytes of the head on the wire,
// the body copy, reading results, and the library's start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "http_test_util.h"

using httptest::Client;
using httptest::Ok;
using httptest::ScriptServer;
using httptest::Url;

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new httptest::LibraryEnv);

// Sessions created with this callback drop their events, so tests that use it can check return
// values but cannot wait for an event.
void Ignore(uint32_t, uintptr_t, uint32_t) {}

// A handle holds the slot number in its upper 16 bits and a generation in the lower 16. If the
// first session gets 0x00010005, the next one in that slot gets 0x00010006, so the old number no
// longer names a live session.
TEST(HandleTable, GenerationGrowsWhenASlotIsReused)
{
    uint32_t a = 0;
    ASSERT_EQ(VQSP_HTTP_ClientCreat(&a, Ignore, 0), 0u);
    const uint32_t slot = a >> 16;
    EXPECT_EQ(VQSP_HTTP_ClientStop(a), 1u); // never connected: destroyed at once, no event
    EXPECT_EQ(HTTPINST_CheckHandle(a), 0u);
    // The dead handle is reported differently by the two calls here: the setter names it as an
    // invalid handle, while reading the body answers with the general bad parameter code.
    EXPECT_EQ(VQSP_HTTP_ClientSetTimeout(a, 5), VQSP_E_ERR_HTTP_INVALID_HANDLE);
    uint8_t byte = 0;
    uint32_t length = 0;
    EXPECT_EQ(VQSP_HTTP_ClientGetBody(a, &byte, 1, &length), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    uint32_t b = 0;
    ASSERT_EQ(VQSP_HTTP_ClientCreat(&b, Ignore, 0), 0u);
    EXPECT_EQ(b >> 16, slot); // the lowest free slot again
    // The cast lets the expected generation wrap as a 16-bit value does: after 0xFFFF comes 0, not
    // 0x10000, which the masked left side could not equal.
    EXPECT_EQ(b & 0xFFFFu, static_cast<uint16_t>((a & 0xFFFFu) + 1));
    EXPECT_EQ(HTTPINST_CheckHandle(b), 1u);
    // The upper half of 0x2000000 is slot 0x200, or 512. A generation that is live elsewhere must
    // not make a handle valid when its slot does not match.
    EXPECT_EQ(HTTPINST_CheckHandle(0x2000000u | (b & 0xFFFFu)), 0u);
    EXPECT_EQ(VQSP_HTTP_ClientStop(b), 1u);
}

// Creates sessions until the table refuses one. The count can reach HTTPINST_MAX only when no
// other session is open at that moment, so a session left behind by another test would show up
// here.
TEST(HandleTable, FullTableRefusesTheNextSession)
{
    std::vector<uint32_t> handles;
    uint32_t h = 0;
    uint32_t ret;
    while ((ret = VQSP_HTTP_ClientCreat(&h, Ignore, 0)) == 0) {
        handles.push_back(h);
    }
    EXPECT_EQ(ret, VQSP_E_ERR_HTTP_HANDLE_FULL);
    EXPECT_EQ(handles.size(), HTTPINST_MAX);
    // The slots go back before the test ends, because a table left full would make the next
    // session's creation fail. Result 1 means that the session is gone on return and no stop event
    // has to be awaited.
    for (uint32_t each : handles) {
        EXPECT_EQ(VQSP_HTTP_ClientStop(each), 1u);
    }
}

// One call with the exact code it must return, so that a refusal for a different reason does not
// pass.
struct LineCase {
    const char *method;
    const char *url;
    const char *version;
    uint32_t result;
};

TEST(RequestLine, MethodsVersionsAndUrls)
{
    // Methods are matched with their case, so "GET" passes and "get" does not. CONNECT takes a
    // bare host and port without a scheme, while the other accepted lines carry an http URL.
    const LineCase cases[] = {
        {"GET", "http://h/", "HTTP/1.1", 0},
        {"GETS", "http://h/", "HTTP/1.0", 0},
        {"CONNECT", "h:1", "HTTP/0.9", 0},
        {"get", "http://h/", "HTTP/1.1", VQSP_E_ERR_HTTP_BAD_PARAMETER},
        {"PATCH", "http://h/", "HTTP/1.1", VQSP_E_ERR_HTTP_BAD_PARAMETER},
        {"GET", "http://h/", "HTTP/2", VQSP_E_ERR_HTTP_BAD_PARAMETER},
        {"GET", "", "HTTP/1.1", VQSP_E_ERR_HTTP_BAD_PARAMETER},
        {"GET", "ftp://h/", "HTTP/1.1", VQSP_E_ERR_HTTP_BAD_PARAMETER},
        {nullptr, "http://h/", "HTTP/1.1", VQSP_E_ERR_HTTP_BAD_PARAMETER},
    };
    Client c;
    for (const LineCase &lc : cases) {
        EXPECT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, lc.method, lc.url, lc.version), lc.result)
            << (lc.method ? lc.method : "null") << " " << lc.url << " " << lc.version;
    }
    // This handle is slot 0x1FF with generation 0xFFFF. A bad handle gives the same code as a bad
    // argument here, unlike VQSP_HTTP_ClientConnectTo, which reports the same number as an invalid
    // handle.
    EXPECT_EQ(VQSP_HTTP_ClientSetRequestLine(0x1FFFFFFu, "GET", "http://h/", "HTTP/1.1"),
              VQSP_E_ERR_HTTP_BAD_PARAMETER);
    // A refused line leaves the session as it was.
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", "https://device", "HTTP/1.1"), 0u);
    // Had the refused URL been stored before its scheme was checked, the host below would be "x".
    // The expected values come from the accepted URL: with neither path nor port given, https
    // yields "/" and 443 and sets the TLS flag.
    EXPECT_NE(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", "ftp://x/", "HTTP/1.1"), 0u);
    HttpSession *s = c.Record();
    EXPECT_STREQ(s->host, "device");
    EXPECT_STREQ(s->path, "/");
    EXPECT_EQ(s->serverPort, 443);
    EXPECT_EQ(s->connFlags & HTTP_CONN_TLS, HTTP_CONN_TLS);
}

// The head on the wire, byte for byte.
class HeadBytes : public ::testing::Test {
protected:
    // While set, the server holds its answer back (the answer's arrival wipes the body copy).
    std::atomic<bool> holdAnswer{false};
    // The handler uses holdAnswer through this, so the flag is declared before the server and
    // outlives it. The wait ends after 15 seconds at the latest, so a test that stops early with
    // the flag set does not block the server for good.
    ScriptServer server{[this](size_t, const std::string &) {
        (void)vyra::test::WaitFor([this] { return !holdAnswer.load(); }, 15000);
        return ScriptServer::Reply{Ok("ok")};
    }};
    // Declared last and therefore destroyed first, while the server it may still be connected to
    // exists.
    Client client;

    // Yields an empty string when no request has arrived, so a comparison fails with a readable
    // message instead of calling back() on an empty vector.
    std::string LastRequest()
    {
        std::vector<std::string> r = server.Requests();
        return r.empty() ? std::string() : r.back();
    }
};

// Sends two requests over one connection and compares the full text of both. The second has its
// own method, version, headers and body, so anything left over from the first would be visible.
TEST_F(HeadBytes, HeadersInOrderDuplicatesKeptFirstModified)
{
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "X-Dup", "1"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "Accept", "*/*"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "X-Dup", "2"), 0u);
    // Modifying changes the first header of that name and leaves later duplicates alone: 1 becomes
    // "one" and 2 stays. The name is compared with its case, which is why "x-dup" on the next line
    // is not found.
    ASSERT_EQ(VQSP_HTTP_ClientModiyHeader(client.handle, "X-Dup", "one"), 0u);
    EXPECT_EQ(VQSP_HTTP_ClientModiyHeader(client.handle, "x-dup", "no"), VQSP_E_ERR_HTTP_NOT_FOUND);
    EXPECT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "", "v"), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    ASSERT_TRUE(client.Connect(Url(server.port(), "/p?q=1")));
    ASSERT_TRUE(client.Request(1));
    // The Host line comes before the caller's headers and carries no port, although the URL names
    // one. Names and values are joined by a colon without a space.
    EXPECT_EQ(LastRequest(), "GET /p?q=1 HTTP/1.1\r\nHost:127.0.0.1\r\nX-Dup:one\r\nAccept:*/*\r\nX-Dup:2\r\n\r\n");
    EXPECT_EQ(client.Body(), "ok");

    ASSERT_EQ(VQSP_HTTP_ClientDelAllHeader(client.handle), 0u);
    // The new request line is set without connecting again, so the request uses the open
    // connection. The URL has no path, and "/" is sent in its place.
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(client.handle, "POST", Url(server.port(), "").c_str(), "HTTP/1.0"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "Content-Length", "4"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(client.handle), 0u);
    // The body is handed over after the writable event that follows the head. The caller states
    // its length in the header set above.
    ASSERT_TRUE(client.WaitEvent(VQSP_HTTP_EVT_WRITABLE));
    uint32_t written = 0;
    ASSERT_EQ(VQSP_HTTP_ClientSendBody(client.handle, reinterpret_cast<const uint8_t *>("data"), 4, &written), 0u);
    EXPECT_EQ(written, 4u);
    // The count runs over the client's whole life: the first request's completion is the first
    // event, so this waits for the second.
    ASSERT_TRUE(client.WaitEvent(VQSP_HTTP_EVT_COMPLETE, 2));
    EXPECT_EQ(LastRequest(), "POST / HTTP/1.0\r\nHost:127.0.0.1\r\nContent-Length:4\r\n\r\ndata");
    uint32_t sent = 0, done = 0;
    // Both counters cover the session, not the last request: two heads went out and two answers
    // were completed.
    ASSERT_EQ(VQSP_HTTP_ClientGetPacketInfo(client.handle, &sent, &done), 0u);
    EXPECT_EQ(sent, 2u);
    EXPECT_EQ(done, 2u);
}

// The fixture's own server plays no part here. The brackets belong to the host text and stay in
// the Host line, while the port is dropped as it is for IPv4.
TEST_F(HeadBytes, Ipv6LiteralInBracketsWithoutPort)
{
    ScriptServer v6{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("six")}; }, true};
    ASSERT_TRUE(client.Connect("http://[::1]:" + std::to_string(v6.port()) + "/x"));
    ASSERT_TRUE(client.Request(1));
    ASSERT_EQ(v6.Requests().size(), 1u);
    EXPECT_EQ(v6.Requests()[0], "GET /x HTTP/1.1\r\nHost:[::1]\r\n\r\n");
    HttpIpAddr local{};
    ASSERT_EQ(VQSP_HTTP_ClientGetLocalAddr(client.handle, &local), 0u);
    EXPECT_EQ(local.family, HTTP_ADDR_IPV6); // read back from the socket
}

// The connection goes to the local server, although the URL names another host and port. The
// request line then carries the whole URL including port 8080, while Host carries the name alone.
TEST_F(HeadBytes, ProxyAbsoluteForm)
{
    const HttpProxy proxy{2, "127.0.0.1"};
    ASSERT_EQ(VQSP_HTTP_ClientSetProxy(client.handle, &proxy, server.port()), 0u);
    ASSERT_TRUE(client.Connect("http://origin.example:8080/a?b"));
    ASSERT_TRUE(client.Request(1));
    EXPECT_EQ(LastRequest(), "GET http://origin.example:8080/a?b HTTP/1.1\r\nHost:origin.example\r\n\r\n");
    const HttpProxy bad{5, "127.0.0.1"};
    EXPECT_EQ(VQSP_HTTP_ClientSetProxy(client.handle, &bad, 1), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    // The kind is one that was accepted above, so this refusal is due to the empty address alone.
    const HttpProxy empty{2, ""};
    EXPECT_EQ(VQSP_HTTP_ClientSetProxy(client.handle, &empty, 1), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

// A head needs room for its terminator: 65535 bytes go out, 65536 do not fit, longer heads are
// refused as too long.
TEST_F(HeadBytes, SendBufferBoundary)
{
    ASSERT_TRUE(client.Connect(Url(server.port(), "/")));
    // This is the whole head with an empty X value, 38 bytes long. Padding the value with total -
    // 38 characters gives a head of exactly the wanted size: 65497 for a total of 65535.
    const std::string fixed = "GET / HTTP/1.1\r\nHost:127.0.0.1\r\nX:\r\n\r\n";
    auto headOf = [&](size_t total) {
        // The X header of the previous attempt must go first. Setting a header adds another one,
        // and two X lines would make the head longer than computed.
        EXPECT_EQ(VQSP_HTTP_ClientDelAllHeader(client.handle), 0u);
        EXPECT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "X", std::string(total - fixed.size(), 'v').c_str()), 0u);
        return VQSP_HTTP_ClientSendHead(client.handle);
    };
    EXPECT_EQ(headOf(65536), VQSP_E_ERR_HTTP_NO_ROOM);
    EXPECT_EQ(headOf(65537), VQSP_E_ERR_HTTP_HEAD_TOO_LONG);
    // The same session sends this head after two refusals, so a refused head must leave the
    // connection usable. The single request found at the server shows that no part of the refused
    // heads was sent.
    EXPECT_EQ(headOf(65535), 0u);
    ASSERT_TRUE(client.WaitEvent(VQSP_HTTP_EVT_COMPLETE));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].size(), 65535u);
}

TEST_F(HeadBytes, BodyCopyKeepsTheFirst4095Bytes)
{
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(client.handle, "Content-Length", "10000"), 0u);
    ASSERT_TRUE(client.Connect(Url(server.port(), "/"), "POST"));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(client.handle), 0u);
    ASSERT_TRUE(client.WaitEvent(VQSP_HTTP_EVT_WRITABLE));
    // Set before the first body byte leaves, because the server could otherwise answer while the
    // copy is still being inspected.
    holdAnswer = true;
    std::string body(10000, 'b');
    // The repeating alphabet makes lost or reordered pieces visible, which a body of equal
    // characters would hide.
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    uint32_t offset = 0;
    // A call may take less than it was offered, so the loop moves on by the number of bytes
    // written and offers the rest again.
    while (offset < body.size()) {
        uint32_t written = 0;
        ASSERT_EQ(VQSP_HTTP_ClientSendBody(client.handle, reinterpret_cast<const uint8_t *>(body.data()) + offset,
                                           static_cast<uint32_t>(body.size() - offset), &written),
                  0u);
        // The copy is read as a C string: 4095 characters and a terminator. The length beside it
        // is that of the full body, 10000, so it must not be used as the number of bytes held in
        // the copy.
        if (offset == 0) {
            HttpSession *s = client.Record();
            EXPECT_EQ(std::string(reinterpret_cast<char *>(s->bodyCopy)), body.substr(0, 4095));
            EXPECT_EQ(s->bodyLength, 10000u);
            // Lets the server answer. Without this the completion event would come only after the
            // handler's 15-second wait had run out.
            holdAnswer = false;
        }
        offset += written;
    }
    ASSERT_TRUE(client.WaitEvent(VQSP_HTTP_EVT_COMPLETE));
    // The body is the last 10000 bytes of the request, so the comparison does not depend on the
    // length of the head.
    EXPECT_EQ(server.Requests()[0].substr(server.Requests()[0].size() - 10000), body);
}

TEST(ReadResults, StatusLineHeadersAndSmallBuffers)
{
    ScriptServer server{[](size_t, const std::string &) {
        return ScriptServer::Reply{"HTTP/1.1 201 Created\r\nContent-Type: a\r\nServer: s\r\nContent-Length: 2\r\n"
                                   "Empty:\r\n\r\nhi"};
    }};
    Client client;
    uint32_t status = 0;
    char version[16];
    // Before an answer has arrived there is no status line to read, and that is reported as not
    // found even though the buffers are large enough.
    EXPECT_EQ(VQSP_HTTP_ClientGetStatusLine(client.handle, version, sizeof version, &status, nullptr, 0),
              VQSP_E_ERR_HTTP_NOT_FOUND);
    ASSERT_TRUE(client.Connect(Url(server.port())));
    ASSERT_TRUE(client.Request(1));
    char reason[16];
    ASSERT_EQ(VQSP_HTTP_ClientGetStatusLine(client.handle, version, sizeof version, &status, reason, sizeof reason),
              0u);
    EXPECT_STREQ(version, "1.1");
    EXPECT_STREQ(reason, "Created");
    EXPECT_EQ(status, 201u);
    // The version "1.1" needs four bytes with its terminator, so three are too few. Null output
    // pointers for the status and reason are accepted elsewhere in this test, so they are not what
    // is refused.
    EXPECT_EQ(VQSP_HTTP_ClientGetStatusLine(client.handle, version, 3, nullptr, nullptr, 0),
              VQSP_E_ERR_HTTP_BUFFER_SMALL);
    char value[16];
    // A header is found by the start of its name, ignoring case, and the index counts the matches
    // in order of arrival. For "content", index 0 is Content-Type with "a", index 1 is
    // Content-Length with "2", and index 2 finds nothing.
    ASSERT_EQ(VQSP_HTTP_ClientGetHeader(client.handle, "content", 1, value, sizeof value), 0u);
    EXPECT_STREQ(value, "2");
    ASSERT_EQ(VQSP_HTTP_ClientGetHeader(client.handle, "Content", 0, value, sizeof value), 0u);
    EXPECT_STREQ(value, "a");
    EXPECT_EQ(VQSP_HTTP_ClientGetHeader(client.handle, "Content", 2, value, sizeof value), VQSP_E_ERR_HTTP_NOT_FOUND);
    // A header that is present but has no value gives the same result as one that is absent, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(VQSP_HTTP_ClientGetHeader(client.handle, "Empty", 0, value, sizeof value), VQSP_E_ERR_HTTP_NOT_FOUND);
    EXPECT_EQ(VQSP_HTTP_ClientGetHeader(client.handle, "Server", 0, value, 1), VQSP_E_ERR_HTTP_BUFFER_SMALL);
    uint32_t length = 0;
    ASSERT_EQ(VQSP_HTTP_ClientGetBodyLength(client.handle, &length), 0u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(client.Body(), "hi");
}

TEST(Settings, ValuesAndRefusals)
{
    Client c;
    uint32_t v = 0;
    ASSERT_EQ(VQSP_HTTP_ClientSetTimeout(c.handle, 300), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientGetTimeout(c.handle, &v), 0u);
    EXPECT_EQ(v, 300u);
    ASSERT_EQ(VQSP_HTTP_ClientSetConnectTimeout(c.handle, 7), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientGetConnectTimeout(c.handle, &v), 0u);
    EXPECT_EQ(v, 7u);
    // A DSCP value has six bits, so 63 is the largest that fits and 64 is refused.
    EXPECT_EQ(VQSP_HTTP_ClientSetDSCP(c.handle, 63), 0u);
    EXPECT_EQ(VQSP_HTTP_ClientSetDSCP(c.handle, 64), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    const HttpIpAddr bad{2, {}};
    EXPECT_EQ(VQSP_HTTP_ClientSetLocalAddr(c.handle, &bad), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_EQ(VQSP_HTTP_ClientSetSslCtrlHandle(c.handle, nullptr), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    // A name that is too long is cut, not refused: the call returns 0 and 15 of the 26 characters
    // are kept.
    ASSERT_EQ(VQSP_HTTP_ClientSetLocalIface(c.handle, "a-very-long-interface-name"), 0u);
    EXPECT_STREQ(c.Record()->localIface, "a-very-long-int");
    EXPECT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, std::string(257, 'u').c_str(), "p", 0),
              VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "u", "p", 2), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_EQ(VQSP_HTTP_ClientCreat(nullptr, Ignore, 0), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    char banner[64];
    EXPECT_EQ(VQSP_HTTP_ClientGetVersion(banner, sizeof banner), 0u);
    // A buffer too small for the version text gives the bad parameter code here, not the small
    // buffer code used when reading results.
    EXPECT_EQ(VQSP_HTTP_ClientGetVersion(banner, 2), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

// Credentials: setting the same pair again keeps the attempt counts; a new password resets
// them; the password is never kept in the clear.
TEST(Credentials, ChangesResetAttempts)
{
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "secret-pass", HTTP_CREDENTIAL_SERVER), 0u);
    HttpSession *s = c.Record();
    ASSERT_NE(s->serverCred, nullptr);
    // Built with an explicit length, because encrypted bytes may include zeros that would end a C
    // string early.
    const std::string cipher(reinterpret_cast<char *>(s->serverCred->secret.cipher), s->serverCred->secret.cipherLength);
    EXPECT_EQ(cipher.find("secret-pass"), std::string::npos);
    // The password is stored with its terminator and padded to the next 16-byte block. Here 11 + 1
    // is 12 bytes, giving 16 * (0 + 1) = 16. Text that already fills a block gets another: 15 + 1
    // gives 32.
    EXPECT_EQ(s->serverCred->secret.cipherLength, 16u * ((11u + 1u) / 16u + 1u));
    // Written straight into the session, as if both the server and the proxy had been tried once,
    // so that a reset can be seen without an exchange.
    s->serverAttempts = 1;
    s->proxyAttempts = 1;
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "secret-pass", HTTP_CREDENTIAL_SERVER), 0u);
    EXPECT_EQ(s->serverAttempts, 1u);
    // Changing the server's password clears the proxy's count as well as the server's own.
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "other", HTTP_CREDENTIAL_SERVER), 0u);
    EXPECT_EQ(s->serverAttempts, 0u);
    EXPECT_EQ(s->proxyAttempts, 0u);
    char *plain = HttpDecryptPassword(s->serverCred);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "other");
    HttpWipeText(plain);
}

TEST(Library, InitNeedsTheTlsLayerAndCounts)
{
    (void)OsMutexLock(&g_stInitMutex);
    // Zero in this counter stands for a TLS layer that was not started. The real value is saved
    // because the library is in use by the whole program.
    const uint32_t saved = g_ulHttpsInitTimes;
    g_ulHttpsInitTimes = 0;
    (void)OsMutexUnLock(&g_stInitMutex);
    // An EXPECT rather than an ASSERT, so that a failure here still reaches the lines that put the
    // counter back. The mutex is not held during the call.
    EXPECT_EQ(VQSP_HTTP_ClientInit(nullptr), VQSP_E_ERR_HTTP_TLS_NOT_INIT);
    (void)OsMutexLock(&g_stInitMutex);
    g_ulHttpsInitTimes = saved;
    (void)OsMutexUnLock(&g_stInitMutex);

    // The program's environment holds one init: a second needs a second un-init.
    ASSERT_EQ(VQSP_HTTP_ClientInit(nullptr), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientUnInit(), 0u);
    // Another un-init through the inner function also returns 0. The exchange that follows shows
    // that the library still works after it.
    EXPECT_EQ(HTTP_ClientUnInit(), 0u);
    ScriptServer server{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("still")}; }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_TRUE(c.Request(1));
    EXPECT_EQ(c.Body(), "still");
}

} // namespace

namespace {

// The library's log lines, as the module log receives them (the tap outlives every thread).
struct LogLines {
    // Guards the lines, since the library may log from its own threads while a test is searching.
    std::mutex mu;
    std::vector<std::pair<uint32_t, std::string>> lines;
};
LogLines *const g_lines = new LogLines;

void Tap(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> lock(g_lines->mu);
    g_lines->lines.emplace_back(level, text);
}

// Matches the complete text at the exact level. Lines are kept from one test to the next, so a
// match means that the line was logged at some time since the tap was first set.
bool Logged(uint32_t level, const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_lines->mu);
    return std::find(g_lines->lines.begin(), g_lines->lines.end(), std::make_pair(level, text)) != g_lines->lines.end();
}

TEST(LogLines, RefusalsAndConnectFailuresAreLogged)
{
    HttpLogSetTapForTest(Tap);
    Client c;
    EXPECT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", "http://h/", "HTTP/3"), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    // The two refusals return the same code and differ only in the log: an unknown version writes
    // this text, an unknown method the shorter one below.
    EXPECT_TRUE(Logged(3, "VQSP_HTTP_ClientSetRequestLine: HTTPINST_CheckHandle:VQSP_E_ERR_HTTP_BAD_PARAMETER"));
    EXPECT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "get", "http://h/", "HTTP/1.1"), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_TRUE(Logged(3, "VQSP_HTTP_ClientSetRequestLine: VQSP_E_ERR_HTTP_BAD_PARAMETER"));
    EXPECT_EQ(VQSP_HTTP_ClientConnectTo(0x1FFFFFFu), VQSP_E_ERR_HTTP_INVALID_HANDLE);
    EXPECT_TRUE(Logged(3, "VQSP_HTTP_ClientConnectTo:HTTP_TcpClHTTPINST_GetValidHandle failed!ret=" +
                              std::to_string(VQSP_E_ERR_HTTP_INVALID_HANDLE)));
    // A session connecting by name logs the name it gives to TLS.
    ScriptServer server{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("n")}; }};
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(server.port(), "/", "localhost").c_str(), "HTTP/1.1"),
              0u);
    ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
    // Checked without waiting, so the name must be logged before VQSP_HTTP_ClientConnectTo
    // returns.
    EXPECT_TRUE(Logged(3, "VQSP_HTTP_ClientConnectTo:remoteName=localhost"));
    // Whichever address "localhost" gives first, the attempt ends one way or the other.
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] { return c.Count(VQSP_HTTP_EVT_CONNECTED) + c.Count(VQSP_HTTP_EVT_CONNECT_FAIL) == 1; }));
    HttpLogSetTapForTest(nullptr);
}

// A header whose name or value holds a control character would end early in the head and start
// headers of the text's own choosing: it is refused (and logged), and the head goes out without it.
struct HeaderTextCase {
    const char *what;
    std::string name;
    std::string value;
    // The two flags differ when only the name is bad: setting the header is refused, while the
    // harmless value can still be given to an existing header.
    bool taken;      // the header as a whole
    bool valueTaken; // the value alone
};

TEST(HeaderText, ControlCharactersAreRefusedWhereverTheTextComesFrom)
{
    HttpLogSetTapForTest(Tap);
    ScriptServer server{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("ok")}; }};
    const HeaderTextCase cases[] = {
        {"line break in the value", "SessionID", "S1\r\nX-Injected: 1", false, false},
        {"bare line feed", "SessionID", "S1\nX-Injected: 1", false, false},
        {"bare carriage return", "SessionID", "S1\rX-Injected: 1", false, false},
        {"other control character", "SessionID", std::string("S1\x01"), false, false},
        {"delete", "SessionID", "S1\x7f", false, false},
        {"line break in the name", "X-Injected: 1\r\nSessionID", "S1", false, true},
        {"colon in the name", "X-Injected:", "1", false, true},
        {"tab in the value", "SessionID", "S1\tS2", true, true},
        {"plain", "SessionID", "S1-peer_0123456789", true, true},
    };
    for (const HeaderTextCase &tc : cases) {
        SCOPED_TRACE(tc.what);
        // A new session for each case, so that headers taken in one do not appear in the head of
        // the next.
        Client c;
        // A header known to be good, which gives the modify call below something to change and
        // shows that a refused header leaves the others in place.
        ASSERT_EQ(VQSP_HTTP_ClientSetHeader(c.handle, "X-First", "1"), 0u);
        // A tab is taken in a header value but refused in the URL, so the URL check below works
        // out its own expectation from the characters.
        const uint32_t want = tc.taken ? 0u : VQSP_E_ERR_HTTP_BAD_PARAMETER;
        EXPECT_EQ(VQSP_HTTP_ClientSetHeader(c.handle, tc.name.c_str(), tc.value.c_str()), want);
        EXPECT_EQ(VQSP_HTTP_ClientModiyHeader(c.handle, "X-First", tc.value.c_str()),
                  tc.valueTaken ? 0u : VQSP_E_ERR_HTTP_BAD_PARAMETER);
        if (!tc.taken) {
            EXPECT_TRUE(Logged(1, "VQSP_HTTP_ClientSetHeader: header refused, control character in its name or value"));
        }
        // The same for the URL whose path starts the head.
        EXPECT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", (Url(server.port(), "/p") + tc.value).c_str(),
                                                 "HTTP/1.1"),
                  tc.value.find_first_of(std::string("\r\n\t\x01\x7f ", 7)) == std::string::npos
                      ? 0u
                      : VQSP_E_ERR_HTTP_BAD_PARAMETER);
        // Connecting sets a plain URL again, so the head examined below does not depend on whether
        // the URL above was taken.
        ASSERT_TRUE(c.Connect(Url(server.port())));
        ASSERT_TRUE(c.Request(1));
        const std::string head = server.Requests().back();
        EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
        // The first blank line must be the last four bytes. One found earlier would mean that a
        // value had ended the head and turned the rest into a body.
        EXPECT_EQ(head.find("\r\n\r\n"), head.size() - 4) << head;
    }
    HttpLogSetTapForTest(nullptr);
}

// ---- The local address of a connection ----------------------------------------------------------

// Binds that fail must give their connection slot back: the slots are shared by every session.
TEST(LocalAddress, FailedBindsLeaveTheSlotsToOtherSessions)
{
    ScriptServer server{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("fine")}; }};
    Client bound;
    HttpIpAddr foreign{HTTP_ADDR_IPV4, {192, 0, 2, 1}}; // an address of no interface here
    ASSERT_EQ(VQSP_HTTP_ClientSetLocalAddr(bound.handle, &foreign), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(bound.handle, "GET", Url(server.port()).c_str(), "HTTP/1.1"), 0u);
    // One attempt more than there are slots. If a failed bind kept its slot, the last attempt
    // would find none free and could not reach the bind error expected here.
    for (uint32_t i = 0; i <= HTTP_TCP_SLOTS; ++i) {
        ASSERT_EQ(VQSP_HTTP_ClientConnectTo(bound.handle), VQSP_E_ERR_HTTP_BIND) << "attempt " << i;
    }
    // A second session without a local address must still get a slot and complete a request.
    Client healthy;
    ASSERT_TRUE(healthy.Connect(Url(server.port())));
    ASSERT_TRUE(healthy.Request(1));
    EXPECT_EQ(healthy.Body(), "fine");
}

// The address a connection got is what it got, not what the next one must bind to.
TEST(LocalAddress, AnIpv6ConnectionDoesNotPinTheNextToIpv6)
{
    ScriptServer v6{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("six"), true}; }, true};
    ScriptServer v4{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("four")}; }};
    Client c;
    ASSERT_TRUE(c.Connect("http://[::1]:" + std::to_string(v6.port()) + "/"));
    ASSERT_TRUE(c.Request(1));
    // The first server closes after its answer. The next connect waits for that event, so the
    // session is no longer tied to the old connection.
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CLOSED));
    HttpIpAddr local{};
    // The address can still be read after the connection has closed.
    ASSERT_EQ(VQSP_HTTP_ClientGetLocalAddr(c.handle, &local), 0u);
    EXPECT_EQ(local.family, HTTP_ADDR_IPV6);
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(v4.port()).c_str(), "HTTP/1.1"), 0u);
    // With the IPv6 address kept as a setting, this connect would try to bind it for an IPv4 peer
    // and fail.
    ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CONNECTED, 2));
    ASSERT_TRUE(c.Request(2));
    // The client collects the bodies of all its answers, so the second is appended to the first:
    // "six" and then "four".
    EXPECT_EQ(c.Body(), "sixfour");
    ASSERT_EQ(VQSP_HTTP_ClientGetLocalAddr(c.handle, &local), 0u);
    EXPECT_EQ(local.family, HTTP_ADDR_IPV4);
}

} // namespace
