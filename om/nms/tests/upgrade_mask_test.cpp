// Address masking for log lines, and the upgrade information query's URLs and answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nms_internal.h"

namespace nms_upgrade_mask_test {

using nms::MaskIpAddress;
using nms::MaskIpv4Address;

// Held for each access to g_lines: Tap appends, Logged searches and SetUp clears under it, so a
// log call from another thread cannot change the vector during a search.
std::mutex g_mu;
std::vector<std::string> g_lines;

// Installed by the NmsLogged fixture. The text is copied into a std::string, so the caller's
// buffer need not outlive the call; it must not be null. The first argument is ignored.
void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_lines.emplace_back(text);
}

// Looks for needle as a substring of any line gathered since SetUp. The list is not emptied
// between the rows of a table, so a hit may come from the current row or an earlier one.
bool Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> hold(g_mu);
    for (const std::string &l : g_lines) {
        if (l.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class NmsLogged : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tap is set before g_mu is taken. The mutex is not recursive, so a line logged from
        // inside this call would block in Tap if the lock were already held. Clearing afterwards
        // drops such a line along with those of the previous test.
        NmsSetLogTapForTest(Tap);
        std::lock_guard<std::mutex> hold(g_mu);
        g_lines.clear();
    }
    // Tests outside this fixture then no longer append to g_lines.
    void TearDown() override { NmsSetLogTapForTest(nullptr); }
};

struct MaskCase {
    std::string input;
    uint32_t result;
    // Compared for refused inputs too, where it is the empty string.
    const char *output;
};

TEST(NmsMask, AddressesMaskedHostNamesAndBadLengthsEmpty)
{
    // Six groups of four digits with their colons take 30 characters and the IPv4 tail 15. With
    // the terminator that is 46 bytes, the capacity passed below, so one more character is
    // refused.
    const std::string v6_45 = "1234:5678:9abc:def0:1234:5678:255.255.255.255";  // 45 characters
    ASSERT_EQ(v6_45.size(), 45u);
    // IPv4 keeps its first and last part. For IPv6, empty groups are skipped and four masks are
    // always written: with 2, 7 or 9 groups only the first and last stay around them, while with 8
    // or 10 the masks replace groups three to six. Thus "fe80::1" has two groups and keeps both,
    // and "::1" has one and is refused. An IPv4 tail counts as one group and is masked by the IPv4
    // rule.
    const MaskCase cases[] = {
        {"192.168.10.25", 0u, "192.**.**.25"},
        {"2001:db8:0:0:0:0:2:1", 0u, "2001:db8:****:****:****:****:2:1"},
        {"fe80::1", 0u, "fe80:****:****:****:****:1"},
        {"::ffff:10.1.2.3", 0u, "ffff:****:****:****:****:10.**.**.3"},
        {"server.example.com", 1u, ""},
        {"abc", 1u, ""},
        {"1.2.3.4.5", 0u, "1.**.**.4"},  // parts after the fourth are not read
        {"1.2.3", 1u, ""},
        {"1234.1.1.1", 1u, ""},
        {v6_45, 0u, "1234:****:****:****:****:255.**.**.255"},  // 7 groups
        {v6_45 + "1", 1u, ""},                                  // 46 characters
        {"a", 1u, ""},
        {"1:2:3:4:5:6:7:8:9:10", 0u, "1:2:****:****:****:****:7:8:9:10"},
        {"1:2:3:4:5:6:7:8:9", 0u, "1:****:****:****:****:9"},
        {"1:2:3:4:5:6:7:8:9:10:11", 0u, "1:2:****:****:****:****:7:8:9:10"},  // ten read at most
        {"::1", 1u, ""},                                                      // one group
        {"::", 1u, ""},
        {"1:abcdefghijklmnop", 1u, ""},  // a group of 16 characters
        {"1:abcde", 1u, ""},             // 5 characters that are no IPv4 address
    };
    for (const MaskCase &c : cases) {
        char out[64];
        // No terminator is left in the buffer, so the comparison below holds only if the function
        // ends its output itself, also when it refuses the input.
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(MaskIpAddress(c.input.c_str(), out, 46u), c.result) << c.input;
        EXPECT_STREQ(out, c.output) << c.input;
    }
}

TEST(NmsMask, SmallOutputsAndNullArgumentsRefused)
{
    char out[64];
    std::memset(out, 'x', sizeof(out));
    // The capacity is checked against a fixed minimum of 46, not against the result:
    // "192.**.**.25" would need only 13 bytes.
    EXPECT_EQ(MaskIpAddress("192.168.10.25", out, 45u), 1u);
    EXPECT_EQ(out[0], 'x');  // untouched below 46
    EXPECT_EQ(MaskIpAddress(nullptr, out, 46u), 1u);
    EXPECT_EQ(MaskIpAddress("192.168.10.25", nullptr, 46u), 1u);
    EXPECT_EQ(MaskIpv4Address("192.168.10.25", out, 6u), 1u);
    // Unlike the refusal of a too small capacity by MaskIpAddress, this one writes to the buffer:
    // the x left there from above must be replaced by an empty string.
    EXPECT_EQ(MaskIpv4Address("192.168.10.25", out, 7u), 1u);  // does not fit: emptied
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MaskIpv4Address("1.2.3.4", out, 9u), 1u);  // "1.**.**.4" needs 10 bytes
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MaskIpv4Address("1.2.3.4", out, 10u), 0u);
    EXPECT_STREQ(out, "1.**.**.4");
}

// Any nonzero useVersion (1 and 7 here) selects the tmsaddress path, and zero selects the download
// path. An address with colons is put in brackets so that the port stays distinct, and an address
// that already carries a scheme is refused with an empty URL.
TEST(NmsUpgrade, UrlFormsByDecisionAndAddress)
{
    struct Case {
        const char *addr;
        uint32_t port;
        uint32_t useVersion;
        uint32_t result;
        const char *url;
    } cases[] = {
        {"10.1.1.1", 8443u, 1u, 0u, "https://10.1.1.1:8443/conf-portal/device/terminal/tmsaddress?clientType=softterminal"},
        {"fe80::1", 443u, 0u, 0u, "https://[fe80::1]:443/conf-portal/softterminal/anonymity/download?terminalType=19"},
        {"portal.test", 443u, 7u, 0u, "https://portal.test:443/conf-portal/device/terminal/tmsaddress?clientType=softterminal"},
        {"https://portal.test", 443u, 0u, 2u, ""},
    };
    for (const Case &c : cases) {
        NmsUpgradeInfoReq req{};
        std::strcpy(req.serverAddr, c.addr);
        req.port = c.port;
        req.useVersion = c.useVersion;
        char url[256] = {};
        EXPECT_EQ(NmsBuildUpgradeUrl(&req, url, sizeof(url)), c.result) << c.addr;
        EXPECT_STREQ(url, c.url) << c.addr;
    }
    // A host that makes the URL longer than 255 characters is refused, not cut.
    NmsUpgradeInfoReq req{};
    // The scheme (8), the host (200) and the download path with its query (60) make 268 characters
    // even before the port. The zeroed request supplies the terminator after the host.
    std::memset(req.serverAddr, 'a', 200);
    char url[256] = {};
    EXPECT_EQ(NmsBuildUpgradeUrl(&req, url, sizeof(url)), 2u);
    EXPECT_EQ(NmsGetUpgradeInfo(nullptr, nullptr), 2u);
}

TEST(NmsUpgrade, VersionAnswerFieldsByWidth)
{
    NmsUpgradeInfo info{};
    // Seeding these two fields tells a value left alone from one that was emptied: a member that
    // is missing or has the wrong type must not disturb what the caller had.
    std::strcpy(info.iosVersionInfo, "kept");
    std::strcpy(info.androidVersionInfo, "old");
    const char *json = R"({"id":"7","pcVersionInfo":"1.2.3","akPcVersionInfo":"123456789012345",)"
                       R"("pcLink":"https://dl.test/pc.exe","androidVersionInfo":12,"akPcLink":"https://dl.test/ak"})";
    // The parser is given a heap copy instead of the literal, and the test does not touch that
    // copy again.
    EXPECT_EQ(NmsParseVersionInfo(strdup(json), &info), 0u);
    EXPECT_STREQ(info.id, "7");
    EXPECT_STREQ(info.pcVersionInfo, "1.2.3");
    EXPECT_STREQ(info.iosVersionInfo, "kept");      // missing
    EXPECT_STREQ(info.androidVersionInfo, "old");   // not a string
    EXPECT_STREQ(info.akPcVersionInfo, "");         // 15 characters do not fit
    EXPECT_STREQ(info.pcLink, "https://dl.test/pc.exe");
    EXPECT_STREQ(info.akPcLink, "https://dl.test/ak");
    EXPECT_EQ(NmsParseVersionInfo(strdup("not json"), &info), 2u);
    EXPECT_EQ(NmsParseVersionInfo(nullptr, &info), 2u);
}

// A body with a slash is host plus path and gets the request's port. A body without one gets the
// default path and no request port, but a port of its own is kept, as in "tms.test:8080". Spaces,
// line breaks, "@" and ports outside 1 to 65535 are refused, and a refusal leaves tmsAddress
// empty.
TEST_F(NmsLogged, TmsAnswerFormsAndRefusals)
{
    struct Case {
        std::string body;
        uint32_t port;
        uint32_t result;
        const char *url;
        // Null where the row makes no demand on the log.
        const char *line;
    } cases[] = {
        {"10.3.3.3/path/x", 443u, 0u, "https://10.3.3.3:443/path/x", "tqmc response full tmsAddress"},
        {"10.2.2.2", 443u, 0u, "https://10.2.2.2/tqmc_public/anonymous/", "tqmc response only IP or domain"},
        {"tms.test:8080", 443u, 0u, "https://tms.test:8080/tqmc_public/anonymous/", nullptr},
        {"fe80::2", 443u, 0u, "https://[fe80::2]/tqmc_public/anonymous/", nullptr},
        {"fe80::2/p", 8443u, 0u, "https://[fe80::2]:8443/p", nullptr},
        {"/x", 443u, 1u, "", "suffixLen invalid"},
        {"bad host/x", 443u, 1u, "", "Joint full tms url failed"},
        {"evil.test/a b", 443u, 1u, "", nullptr},
        {"evil.test/a\r\nb", 443u, 1u, "", nullptr},
        {"bad host", 443u, 1u, "", nullptr},
        {"evil.test\n", 443u, 1u, "", nullptr},
        {"a@b.test", 443u, 1u, "", nullptr},
        {"tms.test:0", 443u, 1u, "", nullptr},
        {"tms.test:99999", 443u, 1u, "", nullptr},
        {"tms.test/" + std::string(240, 'p'), 443u, 1u, "", "snprintf_s failed"},  // would need cutting
        {std::string(240, 'h'), 443u, 1u, "", nullptr},                             // would need cutting
    };
    for (const Case &c : cases) {
        NmsUpgradeInfo info{};
        NmsUpgradeInfoReq req{};
        req.port = c.port;
        EXPECT_EQ(NmsJointTmsUrl(c.body.c_str(), &req, &info), c.result) << c.body;
        EXPECT_STREQ(info.tmsAddress, c.url) << c.body;
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << c.body;
        }
    }
}

}  // namespace nms_upgrade_mask_test

namespace nms_cert_version_test {

// Each set flag adds "type=NAME&" in the fixed order CA, SERVER, GM, so the trailing "&" and, with
// no flags, the bare "?" belong to the expected text. With caOnly the flags are ignored and
// another path is used.
TEST(NmsCertVersion, UrlByTokenFlagsAndAddress)
{
    struct Case {
        const char *addr;
        uint8_t ca, server, gm;
        bool caOnly;
        const char *url;
    } cases[] = {
        {"portal.test", 1, 0, 1, false, "https://portal.test:443/conf-portal/device/terminal/certs/versions?type=CA&type=GM&"},
        {"portal.test", 1, 1, 1, false,
         "https://portal.test:443/conf-portal/device/terminal/certs/versions?type=CA&type=SERVER&type=GM&"},
        {"portal.test", 0, 0, 0, false, "https://portal.test:443/conf-portal/device/terminal/certs/versions?"},
        {"10.0.0.1", 1, 1, 1, true, "https://10.0.0.1:443/conf-portal/device/terminal/certs/ca/versions"},
        {"::1", 1, 0, 0, true, "https://[::1]:443/conf-portal/device/terminal/certs/ca/versions"},
        {"fe80::1", 0, 1, 0, false, "https://[fe80::1]:443/conf-portal/device/terminal/certs/versions?type=SERVER&"},
    };
    for (const Case &c : cases) {
        CertVersionRequest req{};
        req.caFlag = c.ca;
        req.serverFlag = c.server;
        req.gmFlag = c.gm;
        char url[256] = {};
        EXPECT_EQ(OmNmsRestBuildVersionUrl(c.addr, 443u, &req, c.caOnly, url, sizeof(url)), 0u);
        EXPECT_STREQ(url, c.url);
    }
    CertVersionRequest req{};
    char url[256] = {};
    // Scheme 8, host 220, ":443" 4 and path 46 make 278 characters, more than the 255 that fit.
    EXPECT_EQ(OmNmsRestBuildVersionUrl(std::string(220, 'a').c_str(), 443u, &req, true, url, sizeof(url)), 2u);
}

// The CRL flag decides whether crl is read. The server and gm flags do not gate their members: the
// first request sets only caFlag, yet server is filled. With only crlFlag set, ca stays empty
// although the body has it.
TEST(NmsCertVersion, ReplyFieldsByFlagsAndWidth)
{
    const char *body = R"({"ca":"1.0","server":"2","gm":"1234567890123456","crl":"4"})";
    CertVersionRequest req{};
    req.caFlag = 1u;
    CertVersionReply reply{};
    EXPECT_EQ(OmNmsRestParseCertVersion(body, &req, &reply), 0u);
    EXPECT_STREQ(reply.ca, "1.0");
    EXPECT_STREQ(reply.server, "2");
    EXPECT_STREQ(reply.gm, "");   // 16 characters: left empty
    EXPECT_STREQ(reply.crl, "");  // no CRL flag
    CertVersionRequest crlReq{};
    crlReq.crlFlag = 1u;
    CertVersionReply crlReply{};
    EXPECT_EQ(OmNmsRestParseCertVersion(R"({"ca":"1","crl":"12345678901234","server":5})", &crlReq, &crlReply), 0u);
    EXPECT_STREQ(crlReply.ca, "");
    EXPECT_STREQ(crlReply.crl, "12345678901234");  // 14 characters fit
    EXPECT_STREQ(crlReply.server, "");           // not a string
    EXPECT_EQ(OmNmsRestParseCertVersion("<html>", &req, &reply), 2u);
}

TEST(NmsCertVersion, BusyStateOnlyFromIdleAndReleasedByItsHolder)
{
    // The state is shared by the whole process, so the test must start from idle and give it back.
    // The assertion stops here if something else holds it, before the steps below could release
    // it.
    ASSERT_TRUE(NmsCertStateEnter(NMS_CERT_STATE_DOWNLOAD));
    EXPECT_FALSE(NmsCertStateEnter(NMS_CERT_STATE_VERSION));
    CertVersionRequest req{};
    CertVersionReply reply{};
    EXPECT_EQ(OmNmsRestGetCertVersion(&req, &reply), 1u);  // a query during a download
    NmsCertStateLeave(NMS_CERT_STATE_VERSION);             // not its holder: still busy
    EXPECT_EQ(NmsCertState(), NMS_CERT_STATE_DOWNLOAD);
    NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
    EXPECT_EQ(NmsCertState(), NMS_CERT_STATE_IDLE);
    // Checked once the state is idle again, so the 2 for a null request cannot be confused with
    // the 1 for busy.
    EXPECT_EQ(OmNmsRestGetCertVersion(nullptr, &reply), 2u);
}

}  // namespace nms_cert_version_test

namespace nms_upload_info_test {

// Only the exact text "V0" selects the ftpinfo path. "V0.1" and the lower-case "v0" get the
// uploadinfo path, so the comparison covers the whole string and respects case.
TEST(NmsUploadInfo, QueryUrlByPlatformVersion)
{
    struct Case {
        const char *version;
        const char *addr;
        const char *url;
    } cases[] = {
        {"V0", "portal.test", "https://portal.test:443/conf-portal/softterminal/ftpinfo"},
        {"V0.1", "portal.test",
         "https://portal.test:443/conf-portal/device/terminal/uploadinfo?clientType=softterminal&accessType=log"},
        {"v0", "10.0.0.1", "https://10.0.0.1:443/conf-portal/device/terminal/uploadinfo?clientType=softterminal&accessType=log"},
        {"V0", "fe80::1", "https://[fe80::1]:443/conf-portal/softterminal/ftpinfo"},
    };
    for (const Case &c : cases) {
        char url[512] = {};
        EXPECT_EQ(NmsUploadQueryUrl(c.version, c.addr, 443u, url, sizeof(url)), 0u);
        EXPECT_STREQ(url, c.url);
    }
    // The URL has 56 characters and cannot fit in 40 bytes.
    char small[40] = {};
    EXPECT_EQ(NmsUploadQueryUrl("V0", "portal.test", 443u, small, sizeof(small)), 8u);
}

TEST(NmsUploadInfo, AnswerMembersProtocolsAndPorts)
{
    struct Case {
        const char *body;
        uint32_t result;
        // 0 is FTPS, 1 HTTPS, 2 both and 3 a protocol text that is not recognised; matching is
        // case-sensitive, so "FTPS" gives 3.
        int32_t type;
        uint32_t port;
        // True when host is a name; false for an IPv4 or IPv6 literal and when host is absent.
        bool name;
    } cases[] = {
        {R"({"protocol":"https,ftps","host":"up.test","port":"8443","username":"u","password":"p","path":"/logs"})",
         0u, 2, 8443u, true},
        {R"({"protocol":"ftps","host":"10.1.1.1","port":2121})", 0u, 0, 0u, false},  // a number is no port
        {R"({"protocol":"https","host":"::1","port":"0"})", 0u, 1, 0u, false},
        {R"({"host":"up.test","port":"65536"})", 0u, 0, 0u, true},  // no protocol: FTPS
        {R"({"protocol":"https,ftpsx"})", 8u, 3, 0u, false},
        {R"({"protocol":"https,ftps,x"})", 8u, 0, 0u, false},  // 12 characters
        {R"({"protocol":"FTPS"})", 8u, 3, 0u, false},
        {"not json", 14u, 0, 0u, false},
        {"", 14u, 0, 0u, false},
    };
    for (const Case &c : cases) {
        UploadServerInfo info;
        // Port starts out nonzero, so the zero expected from refused bodies and unusable ports
        // shows that the parser resets it. A bad port alone does not fail the answer: "65536"
        // gives port 0 with result 0.
        std::memset(&info, 'x', sizeof(info));
        int32_t type = -1;
        bool name = false;
        EXPECT_EQ(NmsParseUploadInfo(c.body, &info, &type, &name), c.result) << c.body;
        // On a refusal the type is compared only where 3 is expected; the other refused rows leave
        // it open.
        if (c.result == 0u || c.type == 3) {
            EXPECT_EQ(type, c.type) << c.body;
        }
        EXPECT_EQ(info.port, c.port) << c.body;
        EXPECT_EQ(name, c.name) << c.body;
    }
    UploadServerInfo info{};
    int32_t type = 0;
    bool name = false;
    // A user name of 32 characters and, below, a password of 128 are refused rather than cut. A
    // missing protocol is accepted elsewhere, so the password alone causes the second refusal.
    const std::string longUser = R"({"username":")" + std::string(32, 'u') + R"(","protocol":"ftps"})";
    EXPECT_EQ(NmsParseUploadInfo(longUser.c_str(), &info, &type, &name), 8u);
    const std::string longPwd = R"({"password":")" + std::string(128, 'p') + R"("})";
    EXPECT_EQ(NmsParseUploadInfo(longPwd.c_str(), &info, &type, &name), 8u);
    // Neither host, port nor protocol is required for success.
    EXPECT_EQ(NmsParseUploadInfo(R"({"path":"/logs","username":"a","password":"b"})", &info, &type, &name), 0u);
    EXPECT_STREQ(info.path, "/logs");
    EXPECT_STREQ(info.password, "b");
}

}  // namespace nms_upload_info_test
