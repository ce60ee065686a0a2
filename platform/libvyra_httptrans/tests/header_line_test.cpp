// Received header lines become name and value texts; anything that is not a header is dropped.
#include <gtest/gtest.h>

#include "httptrans_internal.h"
#include "vyra_httptrans.h"

namespace {

// Checks the library's small text and code helpers by direct calls, with no server or transfer.
// The table feeds raw lines to ParseHeaderLine, and the second test samples both known and unknown
// inputs of the two lookups.
TEST(HeaderLine, Table)
{
    struct Case {
        // A std::string, because the X-Nul row holds a NUL: its explicit length of 14 keeps the
        // bytes after it, and the expected value ends before it.
        std::string line;
        bool ok;
        const char *name;
        const char *value;
    } cases[] = {
        {"Set-Cookie: SessionID=1; Path=/\r\n", true, "Set-Cookie", "SessionID=1; Path=/"},
        {"X-Empty:\r\n", true, "X-Empty", ""},
        {"X-Tabs:\t spaced value \t\r\n", true, "X-Tabs", "spaced value"},
        {"X-Colon: a:b:c\n", true, "X-Colon", "a:b:c"},
        {std::string("X-Nul: ab\0cd\r\n", 14), true, "X-Nul", "ab"},
        {"HTTP/1.1 200 OK\r\n", false, "", ""},
        {"\r\n", false, "", ""},
        {": no name\r\n", false, "", ""},
        {"Bad Name: v\r\n", false, "", ""},
        {"no colon at all\r\n", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string name = "";
        std::string value = "";
        EXPECT_EQ(vyra::httptrans::ParseHeaderLine(c.line, name, value), c.ok);
        // For a rejected line only the return value is checked, not what name and value then hold.
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(HeaderLine, ResultCodesAndCipherNames)
{
    EXPECT_EQ(vyra::httptrans::ResultFromCurl(CURLE_PEER_FAILED_VERIFICATION), HTTPTRANS_E_CERT);
    EXPECT_EQ(vyra::httptrans::ResultFromCurl(CURLE_OPERATION_TIMEDOUT), HTTPTRANS_E_TIMEOUT);
    EXPECT_EQ(vyra::httptrans::ResultFromCurl(CURLE_UNSUPPORTED_PROTOCOL), HTTPTRANS_E_URL);
    EXPECT_STREQ(vyra::httptrans::CipherSuiteName(0x0300C030), "ECDHE-RSA-AES256-GCM-SHA384");
    EXPECT_STREQ(vyra::httptrans::CipherSuiteName(0x0300C09F), "DHE-RSA-AES256-CCM");
    // The lower half matches the first suite above, but without 0x0300 in the upper half it is
    // unknown.
    EXPECT_EQ(vyra::httptrans::CipherSuiteName(0x0000C030), nullptr);
    EXPECT_EQ(vyra::httptrans::CipherSuiteName(0x03001234), nullptr);
}

}  // namespace
