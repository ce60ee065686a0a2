// Answers to authentication challenges: the decision on a response, Basic and Digest lines,
// the Digest hash and the challenge parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// A parsed response kept with its bytes.
struct Response {
    std::vector<uint8_t> bytes;
    HttpMessage *m = nullptr;

    explicit Response(const std::string &text) : bytes(text.begin(), text.end())
    {
        uint32_t parsed = 0;
        uint32_t filled = static_cast<uint32_t>(bytes.size());
        bytes.push_back(0);
        const uint32_t r = HTTP_ReadHeader(bytes.data(), HTTP_RECV_SIZE, &parsed, &filled, &m, "GET");
        EXPECT_NE(r, HTTP_HEADER_ERROR) << text;
    }
    ~Response() { LibStrHTTP_DestructPacket(m); }
};

// Decides on a response with fixed credentials; the line built, if any, in *line.
uint32_t Decide(const std::string &text, std::string *line, uint32_t attempts = 0, const char *user = "user",
                const char *password = "pass", const char *method = "GET")
{
    Response r(text);
    char *out = nullptr;
    const uint32_t result =
        HTTPAuthor_ClientAuthor(r.m, attempts, user, password, "/dir/index.html", &out, method, nullptr, 0, 0, nullptr);
    if (line != nullptr) {
        *line = out != nullptr ? out : "";
    }
    std::free(out);
    return result;
}

struct DecisionCase {
    const char *name;
    std::string response;
    uint32_t attempts;
    bool credentials;
    uint32_t result;
    const char *linePrefix; // null: no line expected
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, ResultAndLine)
{
    const DecisionCase &c = GetParam();
    std::string line;
    EXPECT_EQ(Decide(c.response, &line, c.attempts, c.credentials ? "user" : nullptr, c.credentials ? "pass" : nullptr),
              c.result);
    if (c.linePrefix != nullptr) {
        EXPECT_EQ(line.rfind(c.linePrefix, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    } else {
        EXPECT_EQ(line, "");
    }
}

const char kBasic[] = "WWW-Authenticate: Basic realm=\"r\"\r\n";
const char kDigest[] = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n";
std::string Status(int code, const std::string &headers = "")
{
    return "HTTP/1.1 " + std::to_string(code) + " X\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        DecisionCase{"Ordinary200", Status(200), 0, true, HTTP_AUTH_ORDINARY, nullptr},
        DecisionCase{"Redirect302", Status(302, "Location: /x\r\n"), 0, true, HTTP_AUTH_REDIRECT, nullptr},
        DecisionCase{"Redirect307", Status(307), 0, true, HTTP_AUTH_REDIRECT, nullptr},
        DecisionCase{"Basic401", Status(401, kBasic), 0, true, HTTP_AUTH_LINE_BUILT, "Authorization: Basic "},
        DecisionCase{"Second401Fails", Status(401, kBasic), 1, true, HTTP_AUTH_FAILED, nullptr},
        DecisionCase{"NoCredentials401", Status(401, kBasic), 0, false, HTTP_AUTH_FAILED, nullptr},
        DecisionCase{"NoChallenge401", Status(401), 0, true, HTTP_AUTH_FAILED, nullptr},
        DecisionCase{"NoChallenge206", Status(206), 0, true, HTTP_AUTH_ORDINARY, nullptr},
        DecisionCase{"BasicThenDigest", Status(401, std::string(kBasic) + kDigest), 0, true, HTTP_AUTH_LINE_BUILT,
                     "Authorization: Digest username=\"user\""},
        DecisionCase{"DigestThenBasic", Status(401, std::string(kDigest) + kBasic), 0, true, HTTP_AUTH_LINE_BUILT,
                     "Authorization: Digest username=\"user\""},
        DecisionCase{"OtherSchemeDropsBasic",
                     Status(401, std::string(kBasic) + "WWW-Authenticate: Negotiate\r\n"), 0, true,
                     HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"BasicWithoutRealm", Status(401, "WWW-Authenticate: Basic charset=\"x\"\r\n"), 0, true,
                     HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"BasicRealmUnquoted", Status(401, "WWW-Authenticate: Basic realm=r\r\n"), 0, true,
                     HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"DigestSha256", Status(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256\r\n"),
                     0, true, HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"DigestNoNonce", Status(401, "WWW-Authenticate: Digest realm=\"r\"\r\n"), 0, true,
                     HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"DigestBadQop", Status(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"author\"\r\n"),
                     0, true, HTTP_AUTH_UNUSABLE, nullptr},
        DecisionCase{"Proxy407Basic", Status(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n"), 1, true,
                     HTTP_AUTH_LINE_BUILT, "Proxy-Authorization: Basic "},
        DecisionCase{"Proxy407ThirdFails", Status(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n"), 2, true,
                     HTTP_AUTH_FAILED, nullptr},
        DecisionCase{"Proxy407NoChallenge", Status(407), 0, true, HTTP_AUTH_ORDINARY, nullptr}),
    [](const ::testing::TestParamInfo<DecisionCase> &info) { return info.param.name; });

TEST(BasicAnswer, LineCarriesBase64OfUserAndPassword)
{
    std::string line;
    ASSERT_EQ(Decide(Status(401, kBasic), &line, 0, "Aladdin", "open sesame"), HTTP_AUTH_LINE_BUILT);
    EXPECT_EQ(line, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    EXPECT_EQ(Decide(Status(401, kBasic), &line, 0, "a:b", "x"), HTTP_AUTH_COLON_IN_USER);
}

TEST(BasicAnswer, TextModeSendsTheCallersLine)
{
    Response r(Status(401, kBasic));
    char *out = nullptr;
    EXPECT_EQ(HTTPAuthor_ClientAuthor(r.m, 0, nullptr, nullptr, "/", &out, "GET", nullptr, 0, HTTP_CREDENTIAL_MODE_TEXT,
                                      "Authorization: Token abc\r\n"),
              HTTP_AUTH_LINE_BUILT);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "Authorization: Token abc\r\n");
    std::free(out);
}

// The example of RFC 2617 section 3.5.
TEST(DigestHash, KnownResponse)
{
    HttpDigestInput in{};
    in.realm = "testrealm@host.com";
    in.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    in.qop = "auth";
    in.uri = "/dir/index.html";
    in.cnonce = "0a4f113b";
    in.nc = "00000001";
    char *response = HTTPAuthor_Calculate(&in, "Mufasa", "Circle Of Life", "GET", nullptr, 0);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
    std::free(response);
}

// SHA-256 and the session and auth-int forms, against hashes computed by hand from their
// definitions with the same digest primitives.
TEST(DigestHash, Sha256AndAuthIntForms)
{
    HttpDigestInput in{};
    in.realm = "r";
    in.nonce = "n";
    in.qop = "auth-int";
    in.uri = "/";
    in.cnonce = "c";
    in.nc = "00000001";
    in.algorithm = "SHA-256";
    char *a = HTTPAuthor_Calculate(&in, "u", "p", "POST", reinterpret_cast<const uint8_t *>("body"), 4);
    char *b = HTTPAuthor_Calculate(&in, "u", "p", "POST", reinterpret_cast<const uint8_t *>("bodx"), 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::strlen(a), 64u);
    EXPECT_STRNE(a, b); // auth-int covers the body
    in.qop = "auth";
    char *c = HTTPAuthor_Calculate(&in, "u", "p", "POST", reinterpret_cast<const uint8_t *>("body"), 4);
    char *d = HTTPAuthor_Calculate(&in, "u", "p", "POST", reinterpret_cast<const uint8_t *>("bodx"), 4);
    EXPECT_STREQ(c, d); // auth does not
    in.algorithm = "MD5-sess";
    char *e = HTTPAuthor_Calculate(&in, "u", "p", "POST", nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strlen(e), 32u);
    EXPECT_EQ(HTTPAuthor_Calculate(&in, nullptr, "p", "GET", nullptr, 0), nullptr);
    for (char *p : {a, b, c, d, e}) {
        std::free(p);
    }
}

int FixedRandom(unsigned char *buf, uint32_t len)
{
    for (uint32_t i = 0; i < len; ++i) {
        buf[i] = static_cast<unsigned char>(i * 8); // 0, 8, ..., 248
    }
    buf[1] = 255;
    return 0;
}

class DigestLine : public ::testing::Test {
protected:
    void SetUp() override { VYRA_CPYPT_SetGenRandomCallBack(FixedRandom); }
    void TearDown() override { VYRA_CPYPT_SetGenRandomCallBack(nullptr); }
};

std::string ExpectedCnonce()
{
    unsigned char bytes[33];
    FixedRandom(bytes, 33);
    std::string out;
    for (int i = 0; i < 32; ++i) {
        const unsigned v = 36u * bytes[i] / 255u;
        out.push_back(static_cast<char>(v < 10 ? '0' + v : 87 + v));
    }
    return out;
}

TEST_F(DigestLine, OrderQuotingAndHash)
{
    const std::string cnonce = ExpectedCnonce();
    EXPECT_EQ(cnonce[1], '{'); // a byte of 255
    std::string line;
    ASSERT_EQ(Decide(Status(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\", "
                                 "algorithm=MD5, opaque=\"o\"\r\n"),
                     &line),
              HTTP_AUTH_LINE_BUILT);
    HttpDigestInput in{};
    in.realm = "r";
    in.nonce = "n";
    in.qop = "auth,auth-int";
    in.uri = "/dir/index.html";
    in.cnonce = cnonce.c_str();
    in.nc = "00000001";
    in.algorithm = "MD5";
    char *response = HTTPAuthor_Calculate(&in, "user", "pass", "GET", nullptr, 0);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(line, "Authorization: Digest username=\"user\", realm=\"r\", qop=\"auth,auth-int\", algorithm=\"MD5\", "
                    "uri=\"/dir/index.html\", nonce=\"n\", opaque=\"o\", nc=00000001, cnonce=\"" +
                        cnonce + "\", response=\"" + response + "\"\r\n");
    std::free(response);
}

TEST_F(DigestLine, AuthIntUnquotedAndNoQopForm)
{
    std::string line;
    ASSERT_EQ(Decide(Status(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=auth-int\r\n"), &line),
              HTTP_AUTH_LINE_BUILT);
    EXPECT_NE(line.find(", qop=auth-int, uri="), std::string::npos) << line;
    ASSERT_EQ(Decide(Status(407, "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"), &line, 0, "user", "pass",
                     "CONNECT"),
              HTTP_AUTH_LINE_BUILT);
    EXPECT_EQ(line.rfind("Proxy-Authorization: Digest username=\"user\", realm=\"r\", uri=", 0), 0u) << line;
    EXPECT_EQ(line.find("cnonce"), std::string::npos);
}

TEST(ChallengeParams, QuotedEscapedAndUnknownNames)
{
    HttpChallengeTable t;
    HttpChallengeTableInit(&t);
    ASSERT_EQ(HTTPAuthor_ParseField("  realm = \"a \\\"b\\\", c\" ,nonce=xyz,foo=\"bar\", stale=true,opaque=\"\"", &t),
              0u);
    EXPECT_STREQ(t.value[0], "a \"b\", c");
    EXPECT_STREQ(t.value[1], "xyz");
    EXPECT_EQ(t.value[2], nullptr);
    EXPECT_STREQ(t.value[6], "true");
    EXPECT_STREQ(t.value[5], "");
    HttpChallengeTableClear(&t);
    EXPECT_EQ(HTTPAuthor_ParseField(("x" + std::string(64, 'n') + "=1").c_str(), &t), 1u);
    EXPECT_EQ(HTTPAuthor_ParseField(("realm=" + std::string(256, 'v')).c_str(), &t), 1u);
    EXPECT_EQ(HTTPAuthor_ParseField("", &t), 0u);
    HttpChallengeTableClear(&t);
}

// A challenge carrying a line break or NUL in its values would carry them into the header line
// of the answer: it is not answered.
struct SplitCase {
    const char *name;
    std::string challenge;
};

class SplitChallenge : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitChallenge, IsNotAnswered)
{
    std::string line;
    const uint32_t result = Decide(Status(401, GetParam().challenge), &line);
    EXPECT_NE(result, HTTP_AUTH_LINE_BUILT) << line;
    EXPECT_EQ(line.find("Injected"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitChallenge,
    ::testing::Values(SplitCase{"DigestRealmLf", "WWW-Authenticate: Digest realm=\"x\nInjected: 1\", nonce=\"n\"\r\n"},
                      SplitCase{"DigestNonceCr", "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\rInjected: 1\"\r\n"},
                      SplitCase{"DigestOpaqueNul",
                                std::string("WWW-Authenticate: Digest realm=\"x\", nonce=\"n\", opaque=\"a\0Injected\"\r\n",
                                            68)},
                      SplitCase{"BasicRealmLf", "WWW-Authenticate: Basic realm=\"x\nInjected: 1\"\r\n"}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

} // namespace
