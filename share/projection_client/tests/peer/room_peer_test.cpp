// The room-device peer against a plain OpenSSL client written here: HTTPS answers and the request
// log, control frames both ways with the identifier check, and a few faults.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "room_peer.h"
#include "room_peer_internal.h"

namespace {

using roompeer::Bytes;
using roompeer::ClientMsg;
using roompeer::DeviceMsg;
using roompeer::HttpAnswer;
using roompeer::RoomPeer;
using roompeer::RoomPeerOptions;
using roompeer::SessionScript;

// Upper bound handed to the peer's Wait and Next calls, so a message that never arrives fails a
// test after about five seconds instead of hanging it.
constexpr int kWaitMs = 5000;

// A TLS 1.2 client verifying the peer with its CA folder and its IP address, the way the library
// is configured.
class RawClient {
public:
    // Tests leave early when an ASSERT fails, so the destructor is what frees the connection then;
    // Close may already have run and is harmless to repeat.
    ~RawClient() { Close(); }

    // Returns false when either the TCP connect or the TLS handshake fails, leaving what was
    // already created in the members for Close to free. Connect overwrites ctx_, fd_ and ssl_, so
    // an object that has been connected must go through Close before it is connected again. With
    // ciphers null the library's default list is offered.
    bool Connect(const std::string &address, uint16_t port, const std::string &caDir, const char *ciphers)
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        // Minimum and maximum are both pinned because SSL_CTX_set_cipher_list governs suites up to
        // TLS 1.2 only; with TLS 1.3 allowed, the list passed by the caller would no longer decide
        // the suite.
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
        if (ciphers != nullptr) {
            SSL_CTX_set_cipher_list(ctx_, ciphers);
        }
        // The second argument is a single PEM file and the third, a hashed directory, is not used,
        // so the CA in ca.pem is the sole trust anchor here.
        SSL_CTX_load_verify_locations(ctx_, (caDir + "/ca.pem").c_str(), nullptr);
        // For a client this mode makes SSL_connect itself fail on a certificate that does not
        // verify, which is what the certificate tests observe.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // These limits apply to the handshake as well as to later reads and writes: a silent peer
        // makes the blocked call return an error after 5 s, and ReadExact then reports false.
        timeval limit{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            return false;
        }
        ssl_ = SSL_new(ctx_);
        // Adds the IP address to what chain verification checks, so a certificate from the right
        // CA but for another address is refused too. It has to be set before SSL_connect, which
        // runs the verification.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), address.c_str());
        SSL_set_fd(ssl_, fd_);
        if (SSL_connect(ssl_) != 1) {
            // Recorded only when the handshake fails; after a success or a failed TCP connect the
            // member keeps X509_V_OK.
            verifyResult_ = SSL_get_verify_result(ssl_);
            return false;
        }
        return true;
    }

    long verifyResult() const { return verifyResult_; }

    // SHA-256 of the certificate the server showed.
    Bytes ServerSha256() const
    {
        // Needs a finished handshake. The get1 call hands out a reference of its own, so the
        // X509_free below is required and does not touch the one ssl_ holds.
        X509 *cert = SSL_get1_peer_certificate(ssl_);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        X509_digest(cert, EVP_sha256(), md, &len);
        X509_free(cert);
        return Bytes(reinterpret_cast<char *>(md), len);
    }

    // On a blocking socket in OpenSSL's default mode SSL_write returns only when the whole buffer
    // is out or the write failed, so comparing with the full size needs no loop for partial
    // writes.
    bool Write(const Bytes &b) { return SSL_write(ssl_, b.data(), int(b.size())) == int(b.size()); }

    // Exactly n bytes; false when the connection ended or timed out first.
    bool ReadExact(size_t n, Bytes &out)
    {
        // A TLS record need not match a frame: one read may bring part of a frame or several at
        // once. The loop gathers until n bytes are there, and what goes beyond n stays in pending_
        // for the next call. With n of 0 it succeeds at once with an empty result, without
        // reading.
        while (pending_.size() < n) {
            char buf[4096];
            int r = SSL_read(ssl_, buf, sizeof(buf));
            if (r <= 0) {
                return false;
            }
            pending_.append(buf, size_t(r));
        }
        out = pending_.substr(0, n);
        pending_.erase(0, n);
        return true;
    }

    // True when the server ended the connection (no more bytes).
    bool SeesEnd()
    {
        char buf[64];
        // Bytes still waiting in pending_ mean the stream has not been consumed, so the result is
        // false without touching the socket.
        return pending_.empty() && SSL_read(ssl_, buf, sizeof(buf)) <= 0;
    }

    // One HTTP answer: status and body.
    bool ReadAnswer(int &status, Bytes &body)
    {
        size_t end;
        // The search runs over the whole of pending_ after each read, so a blank line split
        // between two reads is still found.
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            char buf[4096];
            int r = SSL_read(ssl_, buf, sizeof(buf));
            if (r <= 0) {
                return false;
            }
            pending_.append(buf, size_t(r));
        }
        std::string head = pending_.substr(0, end);
        // Removes the head and the four bytes of the blank line; body bytes that came in the same
        // read stay in pending_, where ReadExact looks first.
        pending_.erase(0, end + 4);
        // Nine is the length of "HTTP/1.1 ", so for "HTTP/1.1 423 ..." the conversion starts at
        // the 4 and stops at the space, giving 423.
        status = std::atoi(head.c_str() + 9);
        size_t cl = head.find("Content-Length: ");
        // Sixteen is the length of "Content-Length: ", matched with this exact case and the space.
        // Without the header the length is 0 and the body comes back empty.
        size_t length = cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 16, nullptr, 10);
        return ReadExact(length, body);
    }

    // One device frame: its inner block.
    bool ReadFrame(Bytes &inner)
    {
        Bytes head;
        // The outer head is four tag bytes, which are dropped here, and a four-byte length of the
        // inner block.
        if (!ReadExact(8, head)) {
            return false;
        }
        // The outer length is little endian, while the fields inside the block are big endian and
        // read with Be16 and Be32. A compact message of 16 bytes has 10 00 00 00 here.
        uint32_t len = uint32_t(uint8_t(head[4])) | uint32_t(uint8_t(head[5])) << 8 | uint32_t(uint8_t(head[6])) << 16 |
                       uint32_t(uint8_t(head[7])) << 24;
        return ReadExact(len, inner);
    }

    void Close()
    {
        // SSL_shutdown tells the server about the end while the socket is still open, so it has to
        // come before the close below. SSL_set_fd does not pass ownership of the descriptor, hence
        // the separate close.
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        // SSL_CTX_free accepts null, so together with the resets of the members a second Close
        // does nothing.
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }

private:
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    int fd_ = -1;
    long verifyResult_ = X509_V_OK;
    // Decrypted bytes read from the connection but not yet handed to a caller; all the read
    // methods share it, so they must be called in the order in which the server sends.
    Bytes pending_;
};

uint16_t Be16(const Bytes &b, size_t off)
{
    // The casts to uint8_t matter where char is signed: a low byte of 0x80 or more would otherwise
    // be sign extended and overwrite the high byte. The bytes 52 08 give 0x5208, which is 21000.
    // The caller makes sure that off + 1 lies inside b.
    return uint16_t(uint8_t(b[off]) << 8 | uint8_t(b[off + 1]));
}

uint32_t Be32(const Bytes &b, size_t off)
{
    // Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more never
    // shifts into the sign bit of an int.
    return uint32_t(uint8_t(b[off])) << 24 | uint32_t(uint8_t(b[off + 1])) << 16 | uint32_t(uint8_t(b[off + 2])) << 8 |
           uint32_t(uint8_t(b[off + 3]));
}

// A client control frame built byte by byte as the client writes it.
Bytes ClientFrame(uint16_t id, uint16_t sub, const std::string &transmitId, size_t width, const Bytes &body,
                  const std::string &tag)
{
    // The identifier field has a fixed width: longer text is cut and shorter text is filled with
    // NULs. "Tsomething-else" has 15 characters, so at width 31 it gets 16 NULs behind it.
    Bytes ident = transmitId.substr(0, width);
    ident.resize(width, '\0');
    // N counts the identifier and the body but not the 12 bytes in front of them. With a width of
    // 31 and an 18-byte body it is 49, and the inner block is 61 bytes long.
    uint32_t n = uint32_t(width + body.size());
    // The mark of the data form. Mark, id, sub and N take 4 + 2 + 2 + 4 bytes, so the identifier
    // starts at offset 12 of the inner block.
    Bytes inner = "dddd";
    inner += char(id >> 8);
    inner += char(id & 0xff);
    inner += char(sub >> 8);
    inner += char(sub & 0xff);
    for (int s = 24; s >= 0; s -= 8) {
        inner += char((n >> s) & 0xff);
    }
    inner += ident + body;
    Bytes frame = tag;
    uint32_t l = uint32_t(inner.size());
    // Low byte first, unlike N above: an inner block of 61 bytes is written as 3D 00 00 00 after
    // the tag.
    for (int s = 0; s <= 24; s += 8) {
        frame += char((l >> s) & 0xff);
    }
    return frame + inner;
}

// An RSA-authenticated suite. Offered alone, it leaves a server that has just an ECDSA certificate
// with nothing to agree on, which the certificate variants test relies on.
const char *kCtrlCipher = "ECDHE-RSA-AES256-GCM-SHA384";

std::string Post(const std::string &address, const std::string &action, const std::string &extraHeaders,
                 const std::string &body)
{
    // Headers go out as name and value with no space after the colon, and the log checks depend on
    // these raw values. Four headers are fixed; each one in extraHeaders must bring its own line
    // end.
    std::string req = "POST /action.cgi?ActionID=" + action + " HTTP/1.1\r\nHost:" + address +
                      "\r\nX-Requested-With:XMLHttpRequest\r\nTermType:SKYVANE\r\n"
                      "Content-Type:application/octet-stream\r\n" +
                      extraHeaders;
    // An empty body sends no Content-Length at all, rather than a length of 0; the first test
    // checks this through hadContentLength.
    if (!body.empty()) {
        req += "Content-Length:" + std::to_string(body.size()) + "\r\n";
    }
    return req + "\r\n" + body;
}

// --- HTTPS session ------------------------------------------------------------------------------

TEST(RoomPeerHttps, SessionCertificateAndAuthOnOneKeepAliveConnection)
{
    RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(peer.Address(), 1444, peer.CaDir(), nullptr));
    int status = 0;
    Bytes body;

    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_RequestSessionID",
                             "User-Agent:Windows/3.2\r\nClient-Name:pc\r\nClient-Feature:1\r\nuserAgentExt:\r\n"
                             "osDeviceTypeExt:\r\n",
                             "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(200, status);
    EXPECT_EQ(peer.DefaultSessionAnswer(), body);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(0u, body.rfind("{\"success\":1,", 0));
    EXPECT_NE(std::string::npos, body.find("\"sessionID\":\"S1peer\""));

    // A wrong password, then the right one, then the authentication result.
    for (const char *password : {"nope", "123456"}) {
        ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_RequestCertificate", "SessionID:S1peer\r\n",
                                 std::string("{\"password\":\"") + password + "\"}")));
        ASSERT_TRUE(c.ReadAnswer(status, body));
        // Wrapping password in std::string compares the text; comparing the two char pointers
        // would not.
        EXPECT_EQ(std::string(password) == "nope" ? peer.WrongPasswordAnswer() : peer.DefaultCertificateAnswer(), body);
    }
    EXPECT_EQ("{\"success\":0,\"error\":{\"id\":3,\"code\":1},\"params\":[\"3\"]}", peer.WrongPasswordAnswer());
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_QueryAuthResult", "SessionID:S1peer\r\n", "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(peer.DefaultAuthAnswer(), body);
    EXPECT_NE(std::string::npos, body.find("\"transmitID\":\"T0123456789abcdefghijklmnopqrs\""));
    EXPECT_NE(std::string::npos, body.find("\"serial\":7,"));
    EXPECT_EQ("T0123456789abcdefghijklmnopqrs", peer.ExpectedTransmitId());
    // The identifier above has 30 characters and the short width is 31, so ClientFrame adds one
    // NUL to it.
    EXPECT_EQ(roompeer::kTransmitIdShort, peer.TransmitIdWidth());

    // The log holds each request as sent: request line, headers in order with their raw values.
    auto reqs = peer.HttpRequests();
    // One session request, two certificate requests and one authentication query; index 2 is
    // therefore the request with the right password.
    ASSERT_EQ(4u, reqs.size());
    EXPECT_EQ("POST /action.cgi?ActionID=WEB_RequestSessionID HTTP/1.1", reqs[0].requestLine);
    // Four headers from Post and the five extra ones passed with the session request, which puts
    // osDeviceTypeExt at index 8.
    ASSERT_EQ(9u, reqs[0].headers.size());
    EXPECT_EQ("Host", reqs[0].headers[0].first);
    EXPECT_EQ(peer.Address(), reqs[0].headers[0].second);
    EXPECT_EQ("osDeviceTypeExt", reqs[0].headers[8].first);
    EXPECT_EQ("", reqs[0].headers[8].second);
    EXPECT_FALSE(reqs[0].hadContentLength);
    EXPECT_TRUE(reqs[0].body.empty());
    EXPECT_EQ("{\"password\":\"123456\"}", reqs[2].body);
    // Post wrote SessionID, so the lower-case name here also shows that the look-up ignores case.
    EXPECT_EQ("S1peer", reqs[2].Header("sessionid").value_or(""));
    EXPECT_EQ(2u, peer.HttpRequests("WEB_RequestCertificate").size());
    for (const auto &r : reqs) {
        // Connection number 1 on every request proves that all four travelled over the one
        // kept-alive connection.
        EXPECT_EQ(1u, r.connection);
    }
}

TEST(RoomPeerHttps, QueuedAnswersComeFirstAndSilenceSendsNothing)
{
    RoomPeer peer;
    SessionScript script;
    // One query is to be answered with "not yet" before the keys are given out.
    script.authPending = 1;
    ASSERT_TRUE(peer.Start());
    peer.SetSession(script);
    peer.QueueHttpAnswer(roompeer::kActionSession, HttpAnswer::Ok(RoomPeer::SessionRefusal(4)));
    RawClient c;
    ASSERT_TRUE(c.Connect(peer.Address(), 1444, peer.CaDir(), nullptr));
    int status = 0;
    Bytes body;
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_RequestSessionID", "", "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ("{\"success\":0,\"exception\":{\"id\":4,\"code\":1}}", body);
    HttpAnswer split = HttpAnswer::Ok(peer.DefaultSessionAnswer());
    // The answer leaves in pieces, and ReadAnswer has to join them in pending_ to get the same
    // body as from an unsplit answer.
    split.cuts = {5, 60};
    peer.QueueHttpAnswer(roompeer::kActionSession, split);
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_RequestSessionID", "", "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(peer.DefaultSessionAnswer(), body);

    // The first authentication query is "not yet", the next one carries the keys.
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_QueryAuthResult", "", "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(RoomPeer::NotYetAuthAnswer(), body);
    // Until an authentication answer with keys has gone out there is no identifier to expect,
    // which is why the control tests make this query before they connect.
    EXPECT_EQ("", peer.ExpectedTransmitId());
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_QueryAuthResult", "", "")));
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(peer.DefaultAuthAnswer(), body);

    // A held answer goes out only when released.
    peer.HoldHttpAnswers(roompeer::kActionAuthResult, true);
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_QueryAuthResult", "", "")));
    // Write can return before the peer has taken the request up, so the count is polled, for at
    // most 250 times 20 ms, that is 5 s. Releasing before the request is held would make the check
    // meaningless.
    for (int i = 0; i < 250 && peer.HeldHttpRequests(roompeer::kActionAuthResult) == 0; ++i) {
        usleep(20000);
    }
    ASSERT_EQ(1u, peer.HeldHttpRequests(roompeer::kActionAuthResult));
    peer.ReleaseHttpAnswers(roompeer::kActionAuthResult);
    ASSERT_TRUE(c.ReadAnswer(status, body));
    EXPECT_EQ(peer.DefaultAuthAnswer(), body);
    // Holding has to be switched off before the next step, or the closing answer would be held
    // back as well.
    peer.HoldHttpAnswers(roompeer::kActionAuthResult, false);

    peer.SetHttpAnswer(roompeer::kActionAuthResult, HttpAnswer::Close());
    ASSERT_TRUE(c.Write(Post(peer.Address(), "WEB_QueryAuthResult", "", "")));
    EXPECT_TRUE(c.SeesEnd());
    // Four queries in all: the "not yet" one, the one with keys, the held one and the one answered
    // by closing.
    EXPECT_TRUE(peer.WaitHttpRequests(roompeer::kActionAuthResult, 4, kWaitMs));
}

TEST(RoomPeerHttps, AnswerTextsLoseOrChangeOneMember)
{
    // The cases cover a member in the middle, where exactly one comma must go, a string value
    // containing a comma, an escaped quote and a brace, an array at the front, a nested object at
    // the end, and a name that is absent and leaves the text unchanged.
    struct Case {
        const char *json;
        const char *name;
        const char *without;
    } cases[] = {
        {"{\"a\":1,\"serial\":7,\"b\":\"x\"}", "serial", "{\"a\":1,\"b\":\"x\"}"},
        {"{\"a\":1,\"key\":\"k,\\\"}\"}", "key", "{\"a\":1}"},
        {"{\"p\":[\"2\",3],\"e\":{\"id\":3}}", "p", "{\"e\":{\"id\":3}}"},
        {"{\"p\":[\"2\",3],\"e\":{\"id\":3}}", "e", "{\"p\":[\"2\",3]}"},
        {"{\"a\":1}", "absent", "{\"a\":1}"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.without, roompeer::JsonWithout(k.json, k.name)) << k.json;
    }
    // The replacement is inserted as raw JSON, so a string value has to bring its own quotes.
    EXPECT_EQ("{\"a\":1,\"serial\":\"x\",\"b\":2}",
              roompeer::JsonWith("{\"a\":1,\"serial\":7,\"b\":2}", "serial", "\"x\""));
    // Never started: the default answer texts can be read without any server running.
    RoomPeer peer;
    std::string auth = roompeer::JsonWithout(peer.DefaultAuthAnswer(), "aad");
    EXPECT_EQ(std::string::npos, auth.find("\"aad\""));
    EXPECT_NE(std::string::npos, auth.find("\"IV\":\"I0123456789abcde\",\"serial\":7"));
    // The searched text has backslashes before its quotes because this member sits in JSON that is
    // itself carried inside a JSON string.
    EXPECT_NE(std::string::npos, peer.OldDeviceSessionAnswer().find("\\\"sitename\\\":\\\"Room 7\\\""));
}

// --- Control channel ----------------------------------------------------------------------------

// A peer whose session was answered, and a control connection to it.
class RoomPeerCtrl : public ::testing::Test {
protected:
    // The authentication query must be answered before any control message is sent, because
    // SendMsg takes the identifier from ExpectedTransmitId, which is empty until then. A failed
    // ASSERT in this helper ends only the helper, not the test that called it.
    void Open(const RoomPeerOptions &options = RoomPeerOptions())
    {
        ASSERT_TRUE(peer_.Start(options));
        RawClient https;
        ASSERT_TRUE(https.Connect(peer_.Address(), 1444, peer_.CaDir(), nullptr));
        int status;
        Bytes body;
        ASSERT_TRUE(https.Write(Post(peer_.Address(), "WEB_RequestSessionID", "", "")));
        ASSERT_TRUE(https.ReadAnswer(status, body));
        ASSERT_TRUE(https.Write(Post(peer_.Address(), "WEB_QueryAuthResult", "", "")));
        ASSERT_TRUE(https.ReadAnswer(status, body));
        Reconnect();
    }

    void Reconnect()
    {
        // Frees the previous connection first, since Connect would overwrite its handles; on the
        // first call there is nothing to free.
        ctrl_.Close();
        ASSERT_TRUE(ctrl_.Connect(peer_.Address(), 4999, peer_.CaDir(), kCtrlCipher));
        // The client may finish its handshake before the peer has taken the connection up.
        ASSERT_TRUE(peer_.WaitCtrlConnections(++opened_, kWaitMs));
    }

    void SendMsg(uint16_t id, const Bytes &body = Bytes(), uint16_t sub = 0)
    {
        // Identifier and width both come from the peer, so the same helper serves the 31-byte and
        // the 64-byte form.
        ASSERT_TRUE(ctrl_.Write(ClientFrame(id, sub, peer_.ExpectedTransmitId(), peer_.TransmitIdWidth(), body, "[07]")));
    }

    // The next device message, read from a compact or single data-form frame.
    void ExpectCompact(uint16_t id, uint32_t p1)
    {
        Bytes inner;
        ASSERT_TRUE(ctrl_.ReadFrame(inner));
        // Accepts only the compact form: mark, id at offset 4, first parameter at 8 and second at
        // 12, 16 bytes in total. The second parameter is not checked.
        ASSERT_EQ(16u, inner.size());
        EXPECT_EQ("cccc", inner.substr(0, 4));
        EXPECT_EQ(id, Be16(inner, 4));
        EXPECT_EQ(p1, Be32(inner, 8));
    }

    RoomPeer peer_;
    RawClient ctrl_;
    // Connections this fixture has opened, matched against the peer's running total: 1 after Open,
    // 2 after one further Reconnect.
    uint64_t opened_ = 0;
};

TEST_F(RoomPeerCtrl, ConnectAndHeartbeatAreDecodedAndAnswered)
{
    Open();
    // The NUL belongs to the body as sent; hello->body keeps it while Text() returns the name
    // without it.
    Bytes name = std::string("appclient default") + '\0';
    SendMsg(20000, name);
    ExpectCompact(21000, 1);
    auto hello = peer_.NextClientMsg(20000, kWaitMs);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->error.empty()) << hello->error;
    EXPECT_TRUE(hello->transmitIdOk);
    EXPECT_TRUE(hello->tagOk);
    EXPECT_EQ(name, hello->body);
    EXPECT_EQ("appclient default", hello->Text());
    // The body is 17 characters and a NUL, so N is 31 + 18 = 49 and the outer length is 12 + 49 =
    // 61.
    EXPECT_EQ(31u + name.size(), hello->n);
    EXPECT_EQ(12u + 31u + name.size(), hello->outerLength);

    SendMsg(20003);
    ExpectCompact(21003, 0);
    EXPECT_EQ(std::make_pair(std::string("TLSv1.2"), std::string(kCtrlCipher)), peer_.LastCtrlTls());

    // Without heartbeat answers the next frame is the answer to the next other message.
    peer_.SetHeartbeatAnswer(false);
    peer_.SetAutoAnswer(30002, {DeviceMsg::Compact(31002, 5)});
    SendMsg(20003);
    SendMsg(30002);
    ExpectCompact(31002, 5);
    // The total includes the heartbeat that was answered earlier in this test.
    EXPECT_TRUE(peer_.WaitClientMsgs(20003, 2, kWaitMs));
    EXPECT_EQ(1u, peer_.CtrlConnections());
}

TEST_F(RoomPeerCtrl, WrongIdentifierAndMalformedFramesAreReported)
{
    Open();
    ASSERT_TRUE(ctrl_.Write(ClientFrame(20003, 0, "Tsomething-else", 31, "", "[07]")));
    auto hb = peer_.NextClientMsg(kWaitMs);
    ASSERT_TRUE(hb);
    EXPECT_FALSE(hb->transmitIdOk);
    ExpectCompact(21003, 0);  // still answered: the test decides what a wrong identifier means

    // Compact form from a client and an inner length that does not match.
    Bytes bad = ClientFrame(20003, 0, peer_.ExpectedTransmitId(), 31, "", "[07]");
    // Offset 8 is where the inner block starts, after the tag and the outer length, so this swaps
    // the mark and leaves both lengths correct.
    bad.replace(8, 4, "cccc");
    ASSERT_TRUE(ctrl_.Write(bad));
    Bytes shortN = ClientFrame(20001, 0, peer_.ExpectedTransmitId(), 31, "xy", "[07]");
    // N lies at inner offsets 8 to 11, which are frame offsets 16 to 19, and 19 is its lowest
    // byte. It goes from 31 + 2 = 33 to 32 without a borrow, while the outer length stays right,
    // so the peer can still find the next frame.
    shortN[19] = char(shortN[19] - 1);  // N one less than the bytes present
    ASSERT_TRUE(ctrl_.Write(shortN));
    SendMsg(20001);  // a good one behind them still arrives
    auto quit = peer_.NextClientMsg(20001, kWaitMs);
    ASSERT_TRUE(quit);
    // The rejected frame with the same id carried "xy"; an empty body shows that it was not
    // delivered as a message.
    EXPECT_TRUE(quit->body.empty());
    auto bads = peer_.BadClientFrames();
    ASSERT_EQ(2u, bads.size());
    EXPECT_NE(std::string::npos, bads[0].error.find("dddd"));
    EXPECT_NE(std::string::npos, bads[1].error.find("data length"));
}

TEST_F(RoomPeerCtrl, DeviceMessagesInBothFormsAndBlocks)
{
    Open();
    ASSERT_TRUE(peer_.SendJson(31010, "{\"count\":0}"));
    Bytes inner;
    ASSERT_TRUE(ctrl_.ReadFrame(inner));
    EXPECT_EQ("dddd", inner.substr(0, 4));
    EXPECT_EQ(31010, Be16(inner, 4));
    // Eleven characters of JSON and the closing NUL. Device messages carry no identifier, so the
    // body follows directly at offset 12.
    EXPECT_EQ(12u, Be32(inner, 8));
    EXPECT_EQ(std::string("{\"count\":0}") + '\0', inner.substr(12));

    ASSERT_TRUE(peer_.SendBlock({DeviceMsg::Compact(21007), DeviceMsg::Compact(21005, 3, 4)}));
    ASSERT_TRUE(ctrl_.ReadFrame(inner));
    // Two compact messages of 16 bytes share one frame; the second starts at 16, which puts its id
    // at 20 and its parameters at 24 and 28.
    ASSERT_EQ(32u, inner.size());
    EXPECT_EQ(21007, Be16(inner, 4));
    EXPECT_EQ(21005, Be16(inner, 20));
    EXPECT_EQ(3u, Be32(inner, 24));
    EXPECT_EQ(4u, Be32(inner, 28));

    // Frames the client could not take are not sent.
    EXPECT_FALSE(peer_.SendData(31000, Bytes(roompeer::kMaxDeviceFrame, 'x')));
    // A frame cut into three records arrives whole.
    Bytes frame = roompeer::EncodeFrame(roompeer::EncodeDeviceMsg(DeviceMsg::Compact(21009, 9)));
    ASSERT_TRUE(peer_.SendSplit(frame, {3, 10}));
    ExpectCompact(21009, 9);
    // Two frames in one record.
    ASSERT_TRUE(peer_.SendFramesInOneRecord({frame, frame}));
    // The first call leaves the second frame in pending_, and the second call takes it from there.
    ExpectCompact(21009, 9);
    ExpectCompact(21009, 9);
    // A length field that promises more than the frame holds (the client must not wait forever
    // or read past it; here the raw bytes are checked).
    ASSERT_TRUE(peer_.SendOversizeDeclared(roompeer::EncodeDeviceMsg(DeviceMsg::Compact(21009)), 5000));
    Bytes head;
    // ReadFrame would trust the declared 5000 bytes and wait for them, so the 8 head bytes and the
    // 16 bytes really sent are read directly.
    ASSERT_TRUE(ctrl_.ReadExact(8 + 16, head));
    // 5000 is 0x1388, sent as 88 13; these two low bytes are enough to rebuild it.
    EXPECT_EQ(5000u, uint32_t(uint8_t(head[4])) | uint32_t(uint8_t(head[5])) << 8);
    EXPECT_EQ("cccc", head.substr(8, 4));
}

TEST_F(RoomPeerCtrl, TableAnswersAndHeldAnswers)
{
    Open();
    peer_.UseTableAnswers();
    peer_.HoldAutoAnswers(20005, true);
    SendMsg(20005);
    // Makes sure that 20005 has been received before 30002 is sent; otherwise seeing 31002 first
    // would not prove that anything was held.
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kWaitMs));
    SendMsg(30002);
    ExpectCompact(31002, 0);  // 21010 is held back
    // Two answers belong to 20005, and they are released in the order 21010, 21006.
    EXPECT_EQ(2u, peer_.ReleaseHeldAnswers(20005));
    ExpectCompact(21010, 0);
    ExpectCompact(21006, 0);

    SendMsg(20004, Bytes(640, '\0'));
    Bytes inner;
    ASSERT_TRUE(ctrl_.ReadFrame(inner));
    EXPECT_EQ(21004, Be16(inner, 4));
    // The body must hold at least the 92 bytes of the fixed encoder record and the 4-byte length
    // of its extension.
    ASSERT_GE(inner.size(), 12u + 96u);
    // Offset 52 of the record is the width, little endian unlike the message head before it.
    EXPECT_EQ(1920u, uint32_t(uint8_t(inner[12 + 52])) | uint32_t(uint8_t(inner[12 + 53])) << 8);
    auto submit = peer_.NextClientMsg(20004, kWaitMs);
    ASSERT_TRUE(submit);
    EXPECT_EQ(640u, submit->body.size());

    // The conference answer is computed from the request: it confirms the type asked for.
    Bytes set(20, '\0');
    set[0] = 3;
    set[8] = 1;
    SendMsg(40001, set);
    ASSERT_TRUE(ctrl_.ReadFrame(inner));
    ASSERT_EQ(12u + 20u, inner.size());
    EXPECT_EQ(40002, Be16(inner, 4));
    // Byte 0 of the request, set to 3 above, comes back as byte 0 of the answer's body, behind the
    // 12-byte head.
    EXPECT_EQ(3, inner[12]);
    EXPECT_EQ(1, inner[16]);
}

TEST_F(RoomPeerCtrl, DroppedChannelAndReconnectGetsTheAck)
{
    Open();
    SendMsg(20000, std::string("pc") + '\0');
    ExpectCompact(21000, 1);
    ASSERT_TRUE(peer_.DropCtrlConnection());
    // Also shows that nothing followed 21000 on the first connection: a further frame would be
    // read here and make this false.
    EXPECT_TRUE(ctrl_.SeesEnd());
    EXPECT_TRUE(peer_.WaitCtrlClosed(kWaitMs));

    Reconnect();
    SendMsg(20000, std::string("pc") + '\0');
    ExpectCompact(21000, 1);
    // Sent after 21000 on the second connection only, so this marks the reconnect.
    ExpectCompact(22000, 0);
    EXPECT_TRUE(peer_.WaitCtrlConnections(2, kWaitMs));
    auto msgs = peer_.ClientMsgs();
    ASSERT_EQ(2u, msgs.size());
    // The log runs on across connections, and each message keeps the number of the connection it
    // came in on.
    EXPECT_EQ(2u, msgs[1].connection);
}

// A client that has gone shows as a failed write, whatever the program's SIGPIPE disposition
// was: the peer's send never ends the test program that hosts it.
TEST(RoomPeerConn, WriteToAClientThatHasGoneFailsWithoutEndingTheProgram)
{
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Starts from the default action, under which a write to a closed socket kills the process,
    // and keeps the previous one in old so that it can be put back at the end.
    ASSERT_EQ(0, sigaction(SIGPIPE, &dfl, &old));
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
    ::close(fds[1]);  // the other end is gone before anything is sent
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(nullptr, ctx);
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fds[0]);
    SSL_set_connect_state(ssl);  // the write starts a handshake: bytes go out at once
    {
        // The descriptor and ssl are handed to conn and not released here. The inner scope ends
        // conn before the context is freed and before the signal action is looked at.
        roompeer::TlsConn conn(fds[0], ssl, std::make_shared<std::atomic<bool>>(false));
        EXPECT_FALSE(conn.Write("hello"));
        EXPECT_FALSE(conn.Write("again"));
    }
    SSL_CTX_free(ctx);
    struct sigaction now {};
    // Restores the saved action and reads the current one in the same call. It must now be SIG_IGN
    // although the test set SIG_DFL, so the change came from the work done in between.
    ASSERT_EQ(0, sigaction(SIGPIPE, &old, &now));
    EXPECT_EQ(SIG_IGN, now.sa_handler);
}

TEST_F(RoomPeerCtrl, StandardEncryptionUsesTheLongIdentifier)
{
    RoomPeerOptions options;
    options.standEncrypt = true;
    Open(options);
    EXPECT_EQ(roompeer::kTransmitIdStand, peer_.TransmitIdWidth());
    // ClientFrame neither cuts nor pads this identifier, as its 64 characters fill the whole
    // width.
    EXPECT_EQ(64u, peer_.ExpectedTransmitId().size());
    SendMsg(20003);
    ExpectCompact(21003, 0);
    auto hb = peer_.NextClientMsg(20003, kWaitMs);
    ASSERT_TRUE(hb);
    EXPECT_TRUE(hb->transmitIdOk);
    // A heartbeat has no body, so N is the identifier's width alone.
    EXPECT_EQ(64u, hb->n);
    EXPECT_NE(std::string::npos, peer_.DefaultAuthAnswer().find("\"key\":\"" + roompeer::Base64(Bytes(32, '\x5a')) + "\""));
}

// --- Certificates -------------------------------------------------------------------------------

TEST(RoomPeerCerts, VariantsAreRefusedByAVerifyingClient)
{
    struct Case {
        roompeer::CertKind https;
        roompeer::CertKind ctrl;
        long httpsVerify;  // expected verify result of the HTTPS handshake
    } cases[] = {
        {roompeer::CertKind::kOtherCa, roompeer::CertKind::kGood, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {roompeer::CertKind::kExpired, roompeer::CertKind::kGood, X509_V_ERR_CERT_HAS_EXPIRED},
        {roompeer::CertKind::kGood, roompeer::CertKind::kEcdsaOnly, X509_V_OK},
    };
    for (const Case &k : cases) {
        RoomPeer peer;
        RoomPeerOptions options;
        options.httpsCert = k.https;
        options.ctrlCert = k.ctrl;
        ASSERT_TRUE(peer.Start(options));
        RawClient https;
        // A failed verification must also fail the connection; the third case expects HTTPS to
        // work while the control port is refused.
        EXPECT_EQ(k.httpsVerify == X509_V_OK, https.Connect(peer.Address(), 1444, peer.CaDir(), nullptr));
        EXPECT_EQ(k.httpsVerify, https.verifyResult());
        if (k.httpsVerify != X509_V_OK) {
            // The client gives up its end first, so the peer cannot be left in a handshake waiting
            // for it.
            https.Close();
            EXPECT_TRUE(peer.WaitHttpsHandshakeFailures(1, kWaitMs));
        }
        RawClient ctrl;
        bool ctrlOk = ctrl.Connect(peer.Address(), 4999, peer.CaDir(), kCtrlCipher);
        // The ECDSA case fails for want of a common suite, not because of the trust chain, so no
        // verify result is checked for this port.
        EXPECT_EQ(k.ctrl == roompeer::CertKind::kGood, ctrlOk);
        if (k.ctrl == roompeer::CertKind::kEcdsaOnly) {
            ctrl.Close();
            // The refused handshake is counted on the peer's side.
            EXPECT_TRUE(peer.WaitCtrlHandshakeFailures(1, kWaitMs));
        }
    }
}

TEST(RoomPeerCerts, BothPortsShowOneCertificateUnlessAskedOtherwise)
{
    RoomPeer same;
    ASSERT_TRUE(same.Start());
    EXPECT_EQ(32u, same.HttpsLeafSha256().size());
    EXPECT_EQ(same.HttpsLeafSha256(), same.CtrlLeafSha256());
    RawClient https;
    RawClient ctrl;
    ASSERT_TRUE(https.Connect(same.Address(), 1444, same.CaDir(), nullptr));
    ASSERT_TRUE(ctrl.Connect(same.Address(), 4999, same.CaDir(), kCtrlCipher));
    // Compares the fingerprint the peer reports with one computed from the certificate received in
    // the handshake, so the accessors are checked against the wire as well.
    EXPECT_EQ(same.HttpsLeafSha256(), https.ServerSha256());
    EXPECT_EQ(same.HttpsLeafSha256(), ctrl.ServerSha256());
    RoomPeer other;
    RoomPeerOptions options;
    options.ctrlCert = roompeer::CertKind::kOtherLeaf;
    ASSERT_TRUE(other.Start(options));
    EXPECT_NE(other.HttpsLeafSha256(), other.CtrlLeafSha256());
    RawClient c;
    // The different leaf still has to pass the CA and address checks; otherwise this connection
    // would fail.
    ASSERT_TRUE(c.Connect(other.Address(), 4999, other.CaDir(), kCtrlCipher));
    EXPECT_EQ(other.CtrlLeafSha256(), c.ServerSha256());
}

TEST(RoomPeerCerts, BareConnectsCountAsProbesNotAsFailures)
{
    RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(4999);
    inet_pton(AF_INET, peer.Address().c_str(), &a.sin_addr);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    ::close(fd);
    // The probe has to be waited for first: zero failures and zero connections mean something only
    // once the peer has dealt with this connect.
    EXPECT_TRUE(peer.WaitCtrlProbes(1, kWaitMs));
    EXPECT_EQ(0u, peer.CtrlHandshakeFailures());
    EXPECT_EQ(0u, peer.CtrlConnections());
}

TEST(RoomPeerCerts, RefusingAddressesRefuseAndKeepPeersAway)
{
    roompeer::RefusingAddress dead;
    ASSERT_TRUE(dead.Reserve());
    for (uint16_t port : {1444, 4999}) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, dead.Address().c_str(), &a.sin_addr);
        EXPECT_NE(0, ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
        // Separates an active refusal from a timeout or an unreachable address, which would make
        // connect fail too.
        EXPECT_EQ(ECONNREFUSED, errno);
        ::close(fd);
    }
    RoomPeer peer;
    RoomPeerOptions options;
    // Skips the first eight characters of the dotted address and converts the rest to a number.
    // The peer is thus told to begin at the reserved address and has to move on from it.
    options.firstAddress = uint32_t(std::atoi(dead.Address().c_str() + 8));
    ASSERT_TRUE(peer.Start(options));
    EXPECT_NE(dead.Address(), peer.Address());
}

TEST(RoomPeerCerts, ParallelPeersTakeDifferentAddresses)
{
    RoomPeer a;
    RoomPeer b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    // Both peers use the fixed ports 1444 and 4999, so they can run side by side only on different
    // addresses.
    EXPECT_NE(a.Address(), b.Address());
    RawClient c;
    // The client verifies the IP address, so success also shows that the second peer's certificate
    // names its own address.
    EXPECT_TRUE(c.Connect(b.Address(), 4999, b.CaDir(), kCtrlCipher));
}

// --- Look-up and CA bundle servers ----------------------------------------------------------------

TEST(RoomPeerServers, LookupAndCaBundleAnswerGets)
{
    RoomPeer peer;
    RoomPeerOptions options;
    options.lookupServer = true;
    options.caBundleServer = true;
    ASSERT_TRUE(peer.Start(options));
    // The look-up port is not a fixed number like the others, so clients must ask the peer for it
    // after Start.
    ASSERT_NE(0, peer.LookupPort());
    peer.SetLookupKey("011");
    // '5' is the tar type flag for a directory, which is why that entry has no content.
    Bytes tgz = roompeer::MakeTgz({{"ca/", "", '5'}, {"ca/root.crt", peer.CaPem()}});
    peer.SetCaBundle(tgz);
    int status;
    Bytes body;

    RawClient lookup;
    ASSERT_TRUE(lookup.Connect(peer.Address(), peer.LookupPort(), peer.CaDir(), nullptr));
    ASSERT_TRUE(lookup.Write("GET /eua/wireless-projection-code/getterminalinfo?UniCode=77&IPAddress=127.0.0.1 HTTP/1.1\r\n"
                             "Authorization: Basic MTIzNDU2Nzg=\r\n\r\n"));
    ASSERT_TRUE(lookup.ReadAnswer(status, body));
    EXPECT_EQ(200, status);
    // The key is given out in Base64: "011" becomes MDEx.
    EXPECT_EQ("IPAddress=" + peer.Address() + "&tmpKey=MDEx&resultCode=0", body);
    auto reqs = peer.LookupRequests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("77", reqs[0].Query("UniCode").value_or(""));
    // The log keeps everything after the colon, including the space the client wrote; the requests
    // built by Post have none.
    EXPECT_EQ(" Basic MTIzNDU2Nzg=", reqs[0].Header("Authorization").value_or(""));

    peer.SetLookupAnswer(HttpAnswer::Status(423));
    ASSERT_TRUE(lookup.Write("GET /eua/wireless-projection-code/getterminalinfo?UniCode=1 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(lookup.ReadAnswer(status, body));
    EXPECT_EQ(423, status);

    RawClient bundle;
    ASSERT_TRUE(bundle.Connect(peer.Address(), 443, peer.CaDir(), nullptr));
    ASSERT_TRUE(bundle.Write("GET /newCA.tgz HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(bundle.ReadAnswer(status, body));
    EXPECT_EQ(200, status);
    // The body is taken by its declared length, so NULs and line ends inside the archive do not
    // cut it short.
    EXPECT_EQ(tgz, body);
    ASSERT_TRUE(bundle.Write("GET /other HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(bundle.ReadAnswer(status, body));
    EXPECT_EQ(404, status);
}

}  // namespace

namespace {

void PutLe(Bytes &b, size_t at, uint32_t v, size_t width)
{
    // Overwrites in place, so b must already reach at + width, and width is at most 4 for a 32-bit
    // value. 1920 with width 2 is stored as 80 07.
    for (size_t i = 0; i < width; ++i) {
        b[at + i] = char((v >> (8 * i)) & 0xff);
    }
}

uint32_t GetLe(const Bytes &b, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        // The reverse of PutLe: 80 07 gives 0x80 + 0x700 = 1920. A width above 4 would shift by 32
        // or more, which is undefined.
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    }
    return v;
}

}  // namespace

// The share media records the peer writes and reads, against bytes placed here by offset.
TEST(RoomPeerMedia, EncoderSettingsAndRateRequestsHaveTheirLayout)
{
    roompeer::EncoderSetting s;
    s.proto = 6;
    s.level = 113;
    s.profile = 8;
    s.format = 77;
    s.fps = 25;
    s.bw = 10240;
    s.insertSkipFrame = 1;
    s.enableEmptyFrame = 1;
    s.reverseCtrl = 1;
    s.w = 1280;
    s.h = 720;
    s.fr = 15;
    s.flagA = 7;
    s.flagB = 9;
    s.mouseIsExist = 1;
    s.mouseMaxFps = 0x1234;
    // Without an extension the record ends after its 92 fixed bytes, with no length field behind
    // them.
    s.extension.clear();
    const Bytes bare = roompeer::EncoderRecord(s);
    ASSERT_EQ(bare.size(), 92u);
    const std::pair<size_t, uint32_t> words[] = {{0, 6},   {4, 113}, {8, 8},     {12, 77},   {16, 25},
                                                 {20, 10240}, {24, 1}, {28, 1},   {32, 1},    {52, 1280},
                                                 {56, 720}, {60, 15}, {80, 7},    {84, 9}};
    for (const auto &w : words) {
        EXPECT_EQ(GetLe(bare, w.first, 4), w.second) << "offset " << w.first;
    }
    // The last two fields are narrower than the 4-byte words in the table, so they are read with
    // their own widths.
    EXPECT_EQ(GetLe(bare, 88, 1), 1u);
    EXPECT_EQ(GetLe(bare, 90, 2), 0x1234u);

    const Bytes withExtension = roompeer::EncoderRecord();
    const std::string ext = std::string("{\"startCast\":1,\"isMultiCast\":0}") + '\0';
    ASSERT_EQ(withExtension.size(), 96u + ext.size());
    // The length includes the closing NUL: 31 characters of JSON make 32, and the whole record is
    // 128 bytes.
    EXPECT_EQ(GetLe(withExtension, 92, 4), ext.size());
    EXPECT_EQ(withExtension.substr(96), ext);

    const Bytes flow = roompeer::FlowControlRecord(3000);
    ASSERT_EQ(flow.size(), 92u);
    EXPECT_EQ(GetLe(flow, 20, 4), 3000u);
    // 3000 is 0x0BB8, which takes two non-zero bytes, so 90 of the 92 must be zero.
    EXPECT_EQ(std::count(flow.begin(), flow.end(), '\0'), 90) << "only the bandwidth is set";

    const DeviceMsg rate = roompeer::FrameCodeRateMsg(20, 3000);
    EXPECT_TRUE(rate.compact);
    EXPECT_EQ(rate.id, 21012);
    EXPECT_EQ(rate.p1, 20u);
    EXPECT_EQ(rate.p2, 3000u);
    EXPECT_EQ(roompeer::KeyFrameRequestMsg().id, 21009);
    EXPECT_EQ(roompeer::MouseHiddenStateMsg(1).p1, 1u);
    const DeviceMsg recreate = roompeer::RecreateEncoderMsg(flow);
    EXPECT_FALSE(recreate.compact);
    EXPECT_EQ(recreate.id, 21008);
    EXPECT_EQ(recreate.body, flow);

    const std::string caps = roompeer::MediaCapsJson(0, 3456);
    // The comma after the number ends the match there, so a longer number beginning with the same
    // digits would not pass.
    EXPECT_NE(caps.find("\"EncryptCTR\":0,"), std::string::npos);
    EXPECT_NE(caps.find("\"projectPort\":3456,"), std::string::npos);
}

TEST(RoomPeerMedia, CapabilityBodyDecodesEveryFieldAndSeesStrayBytes)
{
    Bytes b(640, '\0');
    PutLe(b, 0, 30000, 4);
    PutLe(b, 4, 15, 4);
    PutLe(b, 8, 0x20, 1);
    PutLe(b, 11, 1, 1);
    // Entries of 12 bytes start at offset 12: frame rate at 0, widths and heights as 16-bit values
    // from 4. There are 32 of them, so the last starts at 12 + 12 * 31 = 384 and ends just before
    // 396.
    PutLe(b, 12, 30, 4);
    PutLe(b, 16, 1920, 2);
    PutLe(b, 18, 1080, 2);
    PutLe(b, 12 + 12 * 31 + 10, 77, 2);  // the last entry's minimum height
    PutLe(b, 397, 2, 1);
    // Entry 3 of a list with 20-byte entries starting at 400: 400 + 3 * 20 = 460. Using the last
    // entry checks the stride as well as the field offsets.
    PutLe(b, 460, 1, 1);
    PutLe(b, 461, 64, 1);
    PutLe(b, 462, 127, 1);
    PutLe(b, 464, 85, 2);
    PutLe(b, 468, 15, 4);
    PutLe(b, 476, 0xBEEF, 2);
    PutLe(b, 480, 1, 4);
    // Two characters without a NUL; the zero fill of b ends the text inside its field.
    std::memcpy(&b[484], "v2", 2);
    PutLe(b, 500, 1600, 4);
    PutLe(b, 504, 900, 4);
    PutLe(b, 508, 30, 4);
    PutLe(b, 528, 1, 1);
    PutLe(b, 529, 125, 1);
    PutLe(b, 531, 1, 1);
    PutLe(b, 534, 3, 1);
    PutLe(b, 536, 126, 2);
    PutLe(b, 538, 30, 2);
    PutLe(b, 548, 0xA5A5A5A5u, 4);
    PutLe(b, 552, 1, 1);
    PutLe(b, 553, 127, 1);
    PutLe(b, 554, 60, 2);
    PutLe(b, 557, 1, 1);
    // The hardware list has the same 20-byte stride from 560, so entry 3 starts at 620 and the
    // list ends exactly at 640, the size of the body.
    PutLe(b, 560 + 60 + 8, 30, 4);  // the last hardware entry's frame rate

    std::optional<roompeer::CapabilityBody> c = roompeer::DecodeCapabilityBody(b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bandwidth, 30000u);
    EXPECT_EQ(c->frameRate, 15u);
    EXPECT_EQ(c->picFormatBits, 0x20u);
    EXPECT_EQ(c->customPicFormatCount, 1u);
    EXPECT_EQ(c->customPicFormat[0].frameRate, 30u);
    EXPECT_EQ(c->customPicFormat[0].maxWidth, 1920u);
    EXPECT_EQ(c->customPicFormat[0].maxHeight, 1080u);
    EXPECT_EQ(c->customPicFormat[31].minHeight, 77u);
    EXPECT_EQ(c->h264Num, 2u);
    EXPECT_EQ(c->h264[3].isExist, 1u);
    EXPECT_EQ(c->h264[3].profile, 64u);
    EXPECT_EQ(c->h264[3].customByte, 127u);
    EXPECT_EQ(c->h264[3].level, 85u);
    EXPECT_EQ(c->h264[3].frameRate, 15u);
    EXPECT_EQ(c->h264[3].customMaxFs, 0xBEEFu);
    EXPECT_EQ(c->h264[0].isExist, 0u);
    EXPECT_EQ(c->reverseCtrl, 1u);
    EXPECT_EQ(c->dataVersion, "v2");
    EXPECT_EQ(c->dataWidth, 1600u);
    EXPECT_EQ(c->dataHeight, 900u);
    EXPECT_EQ(c->dataFrameRate, 30u);
    EXPECT_EQ(c->h265IsExist, 1u);
    EXPECT_EQ(c->h265Payload, 125u);
    EXPECT_EQ(c->h265ProfileId, 1u);
    EXPECT_EQ(c->h265MaxTileCols, 3u);
    EXPECT_EQ(c->h265LevelId, 126u);
    EXPECT_EQ(c->h265MaxFps, 30u);
    EXPECT_EQ(c->h265MaxLumaSr, 0xA5A5A5A5u);
    EXPECT_EQ(c->mouseIsExist, 1u);
    EXPECT_EQ(c->mousePayload, 127u);
    EXPECT_EQ(c->mouseFrameRate, 60u);
    EXPECT_EQ(c->h264HwNum, 1u);
    EXPECT_EQ(c->h264Hw[3].frameRate, 30u);
    // True although many bytes are set, so each byte placed above belongs to a field the decoder
    // knows.
    EXPECT_TRUE(c->zeroGaps);

    // A byte no field names (the spare after ucH264Num, the gap before the H.265 entry) is seen.
    for (size_t stray : {398u, 512u, 527u, 535u, 402u + 1u}) {
        // A fresh copy each time, so only one stray byte is present and the offset in the message
        // names the culprit. Such a body still decodes; just the flag changes.
        Bytes bad = b;
        bad[stray] = 1;
        std::optional<roompeer::CapabilityBody> d = roompeer::DecodeCapabilityBody(bad);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->zeroGaps) << "offset " << stray;
    }
    // One byte less or more than 640 is refused outright, so a body of another size never yields
    // partly filled fields.
    EXPECT_FALSE(roompeer::DecodeCapabilityBody(Bytes(639, '\0')));
    EXPECT_FALSE(roompeer::DecodeCapabilityBody(Bytes(641, '\0')));
}

TEST(RoomPeerMedia, EncodeReportAndScreenTypeEvent)
{
    Bytes report;
    for (uint32_t i = 1; i <= 10; ++i) {
        // Word i consists of four bytes equal to i, so a field read from the wrong place shows
        // another number: type is word 5 and must be 0x05050505.
        const uint32_t v = i * 0x01010101u;
        report += char(v >> 24);
        report += char(v >> 16);
        report += char(v >> 8);
        report += char(v);
    }
    std::optional<roompeer::EncodeReport> r = roompeer::DecodeEncodeReport(report);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->format, 0x01010101u);
    EXPECT_EQ(r->type, 0x05050505u);
    EXPECT_EQ(r->screenHeight, 0x0A0A0A0Au);
    // Nine whole words instead of ten: a report that lacks its last field is refused.
    EXPECT_FALSE(roompeer::DecodeEncodeReport(report.substr(0, 36)));

    const std::string good =
        "{\"UserEventInfo\":{\"eventId\":992440753,\"faultType\":\"STATICS\",\"faultLevel\":\"IMPORTANT\","
        "\"privacyLevel\":\"PUBLIC\",\"platform\":\"Loomer\"},\"event\":{\"paramId\":0,\"name\":\"screen_type\","
        "\"type\":2}}";
    // The event text is accepted only with exactly one closing NUL; the first two refused bodies
    // below leave it out or put text behind it.
    std::optional<roompeer::ScreenTypeEvent> e = roompeer::DecodeScreenTypeEvent(good + '\0');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->eventId, 992440753u);
    EXPECT_EQ(e->faultType, "STATICS");
    EXPECT_EQ(e->faultLevel, "IMPORTANT");
    EXPECT_EQ(e->privacyLevel, "PUBLIC");
    EXPECT_EQ(e->platform, "Loomer");
    EXPECT_EQ(e->name, "screen_type");
    EXPECT_EQ(e->type, 2u);
    const struct {
        const char *why;
        Bytes body;
    } refused[] = {
        {"no NUL", good},
        {"text after the NUL", good + '\0' + "x" + '\0'},
        {"missing member", roompeer::JsonWithout(good, "platform") + '\0'},
        {"type as text", roompeer::JsonWith(good, "type", "\"2\"") + '\0'},
        {"negative id", roompeer::JsonWith(good, "paramId", "-1") + '\0'},
        {"not JSON", Bytes("screen_type") + '\0'},
        {"empty", Bytes()},
    };
    for (const auto &c : refused) {
        // Each refused body but the last two differs from the accepted one in a single point, so
        // the text in why tells which rule was not applied.
        EXPECT_FALSE(roompeer::DecodeScreenTypeEvent(c.body)) << c.why;
    }
}
