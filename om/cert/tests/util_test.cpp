// The text and number helpers of the service as tables.
#include <set>
#include <string>

#include "cert_frame.h"
#include "cert_service_env.h"
#include "cert_util.h"

namespace {

TEST(CertTextUtil, EndsWithIgnoreCaseMatchesTheFirstOccurrenceOnly)
{
    struct Case {
        const char *name;
        const char *ext;
        bool match;
    } cases[] = {
        {"CERT.PEM", ".pem", true}, {"a.pem.pem", ".pem", false}, {".pem", ".pem", true},
        {"a.crt", ".pem", false},   {"pem", ".pem", false},       {"", ".pem", false},
        {"a.pem", "", false},       {"A.Pem", ".PEM", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cert::CertEndsWithIgnoreCase(c.name, c.ext), c.match) << c.name << " " << c.ext;
    }
}

TEST(CertTextUtil, TrimsBlanksAndHeads)
{
    EXPECT_EQ(cert::CertTrimSpaces("  a b  c "), "abc");
    EXPECT_EQ(cert::CertTrimSpaces("a\tb"), "a\tb");
    EXPECT_EQ(cert::CertToLower("AbC-Z9"), "abc-z9");
    struct Case {
        std::string text;
        std::string prefix;
        std::string left;
        bool logged;
    } cases[] = {
        {"aaab", "a", "b", false},
        {"aa", "a", "a", false},
        {"", "a", "", false},
        {std::string(13, '0') + "1", "0", std::string(2, '0') + "1", true},
        {"0011ff", "00", "11ff", false},
    };
    for (const Case &c : cases) {
        certsrv::ClearServerLog();
        std::string t = c.text;
        cert::TrimHead(&t, c.prefix);
        EXPECT_EQ(t, c.left) << c.text;
        EXPECT_EQ(certsrv::ServerLogged("TrimHead error"), c.logged) << c.text;
    }
}

TEST(CertTextUtil, ParsesNumberSetsAndRefusesWhatWouldWrap)
{
    struct Case {
        const char *text;
        uint32_t ret;
        std::set<uint32_t> set;
    } cases[] = {
        {"257, 263,,257", 0u, {257u, 263u}},
        {"257,-1", 1u, {257u}},
        {"257, ,263", 0u, {257u}},
        {"   ", 0u, {}},
        {"4294967295", 0u, {4294967295u}},
        {"4294967296", 1u, {}},
        {"x", 1u, {}},
    };
    for (const Case &c : cases) {
        std::set<uint32_t> out{1u};
        EXPECT_EQ(cert::CertParseNumberSet(c.text, &out, ",", 10), c.ret) << c.text;
        EXPECT_EQ(out, c.set) << c.text;
    }
    std::set<uint32_t> hex;
    EXPECT_EQ(cert::CertParseNumberSet("0x8000,0x101", &hex, ",", 16), 0u);
    EXPECT_EQ(cert::CertJoinHexNumbers(hex, ","), "0x101,0x8000");
    EXPECT_EQ(cert::CertJoinHexNumbers({}, ","), "");
}

TEST(CertTextUtil, StrToU32InRangeRefusesSignsAndSixtyFourBitValues)
{
    struct Case {
        const char *text;
        uint32_t ret;
        const char *log;
    } cases[] = {
        {"10", 0u, nullptr},
        {"0", 1u, "0 out of range[1, 100], str = 0."},
        {"101", 1u, "101 out of range[1, 100], str = 101."},
        {"12a", 1u, "invalid str = 12a."},
        {"", 1u, "invalid str = ."},
        {"-1", 1u, "invalid str = -1."},
        {"4294967296", 1u, "Overflow condition occurred, str = 4294967296."},
        {"4294967301", 1u, "Overflow condition occurred, str = 4294967301."},
        {"99999999999999999999999", 1u, "Overflow condition occurred"},
    };
    for (const Case &c : cases) {
        certsrv::ClearServerLog();
        uint32_t v = 0;
        EXPECT_EQ(cert::CertStrToU32InRange(c.text, &v, 1u, 100u), c.ret) << c.text;
        if (c.log != nullptr) {
            EXPECT_TRUE(certsrv::ServerLogged(c.log)) << c.text;
        }
    }
    uint32_t v = 0;
    EXPECT_EQ(cert::CertStrToU32InRange(nullptr, &v, 0u, 1u), 1u);
    EXPECT_EQ(cert::CertStrToU32InRange("4294967295", &v, 0u, 4294967295u), 0u);
    EXPECT_EQ(v, 4294967295u);
}

TEST(CertTextUtil, MapsOverdueStates)
{
    const uint32_t expect[] = {2u, 1u, 0u, 3u, 3u, 3u};
    for (uint32_t s = 0; s < 5u; ++s) {
        EXPECT_EQ(cert::CertMapOverdueState(s), expect[s]) << s;
    }
    EXPECT_EQ(cert::CertMapOverdueState(7u), 3u);
    EXPECT_EQ(cert::CertMapOverdueState(0xFFFFFFFFu), 3u);
}

}  // namespace
