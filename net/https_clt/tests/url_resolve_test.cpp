// URLs, host names and addresses, the line and hex helpers and the MIME table.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "http_internal.h"

namespace {

struct UrlCase {
    const char *name;
    const char *url;
    uint32_t result;
    const char *host;
    uint16_t port;
    const char *path; // null: none
    uint32_t ipv6;
};

class UrlSplit : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplit, HostPortPathAndFamily)
{
    const UrlCase &c = GetParam();
    char *host = nullptr;
    char *path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 7;
    ASSERT_EQ(HTTP_ParseUri(c.url, &host, &port, &path, &ipv6), c.result);
    if (c.result != 0) {
        EXPECT_EQ(host, nullptr);
        return;
    }
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
    if (c.path == nullptr) {
        EXPECT_EQ(path, nullptr);
    } else {
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(ipv6, c.ipv6);
    std::free(host);
    std::free(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlSplit,
    ::testing::Values(
        UrlCase{"HttpsDefaults", "https://device", 0, "device", 443, nullptr, 0},
        UrlCase{"HttpsAnyCase", "HTTPS://Device/a", 0, "Device", 443, "/a", 0},
        UrlCase{"HttpPortPathQuery", "http://h:8080/p?q=1&r", 0, "h", 8080, "/p?q=1&r", 0},
        UrlCase{"BracketedIpv6", "http://[fe80::1]:8080/x", 0, "fe80::1", 8080, "/x", 1},
        UrlCase{"BracketedIpv6NoPort", "https://[::1]/", 0, "::1", 443, "/", 1},
        UrlCase{"NoScheme", "host/x", 0, "host", 80, "/x", 0},
        UrlCase{"NoSchemeWithPort", "10.0.0.1:81", 0, "10.0.0.1", 81, nullptr, 0},
        UrlCase{"ColonInPathIsNoPort", "http://h/a:b", 0, "h", 80, "/a:b", 0},
        UrlCase{"ColonInQueryIsNoPort", "https://h/x?t=12:30", 0, "h", 443, "/x?t=12:30", 0},
        UrlCase{"OtherScheme", "ftp://h/x", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"UnclosedBracket", "http://[::1/x", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        // Ports are digits from 1 to 65535, as the TLS layer takes them: nothing wraps.
        UrlCase{"PortWrapsPast65535", "http://h:65616/", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"PortBeyond16Bits", "http://h:70000/", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"PortZero", "http://h:0/", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"PortEmpty", "http://h:/", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"PortNotDigits", "http://h:8x/", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"HighestPort", "http://h:65535/", 0, "h", 65535, "/", 0},
        UrlCase{"EmptyHost", "http:///x", VQSP_E_ERR_HTTP_BAD_PARAMETER, nullptr, 0, nullptr, 0},
        UrlCase{"QueryAfterHost", "http://h:81?q=1", 0, "h", 81, "/?q=1", 0}),
    [](const ::testing::TestParamInfo<UrlCase> &info) { return info.param.name; });

TEST(UrlSplitArgs, NullUrlRefused)
{
    char *host = nullptr;
    char *path = nullptr;
    uint16_t port = 0;
    EXPECT_EQ(HTTP_ParseUri(nullptr, &host, &port, &path, nullptr), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

TEST(HostNames, LiteralsAndNames)
{
    for (const char *literal : {"127.0.0.1", "::1", "fe80::1", "10.1", "0x7f.1", "1"}) {
        EXPECT_EQ(HTTP_IsHostName(literal), 0u) << literal;
    }
    for (const char *name : {"localhost", "device.example", "1.2.3.4.5", "::g"}) {
        EXPECT_EQ(HTTP_IsHostName(name), 1u) << name;
    }
}

uint32_t g_resolverCalls = 0;
uint32_t FixedResolver(const char *host, HttpIpAddr *out)
{
    ++g_resolverCalls;
    if (std::strcmp(host, "device") != 0) {
        return 1;
    }
    *out = HttpIpAddr{HTTP_ADDR_IPV4, {192, 0, 2, 7}};
    return 0;
}

TEST(Resolution, LiteralsNeedNoResolver)
{
    HttpIpAddr a{};
    uint32_t isAddress = 0;
    g_resolverCalls = 0;
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "10.1", 0, &a, &isAddress), 0u);
    EXPECT_EQ(a.family, HTTP_ADDR_IPV4);
    EXPECT_EQ(std::vector<uint8_t>(a.addr, a.addr + 4), (std::vector<uint8_t>{10, 0, 0, 1}));
    EXPECT_EQ(isAddress, 1u);
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "::1", 1, &a, &isAddress), 0u);
    EXPECT_EQ(a.family, HTTP_ADDR_IPV6);
    EXPECT_EQ(a.addr[15], 1);
    EXPECT_EQ(g_resolverCalls, 0u);
}

TEST(Resolution, NamesGoToTheResolverThenTheSystem)
{
    HttpIpAddr a{};
    uint32_t isAddress = 1;
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "device", 0, &a, &isAddress), 0u);
    EXPECT_EQ(a.addr[3], 7);
    EXPECT_EQ(isAddress, 0u);
    EXPECT_EQ(NetUtil_GetIPByChar(FixedResolver, "other", 0, &a, &isAddress), VQSP_E_ERR_HTTP_RESOLVE);
    // Without any resolver the system lookup answers (localhost is in every hosts file).
    ASSERT_EQ(NetUtil_GetIPByChar(nullptr, "localhost", 0, &a, &isAddress), 0u);
    EXPECT_TRUE((a.family == HTTP_ADDR_IPV4 && a.addr[0] == 127) || (a.family == HTTP_ADDR_IPV6 && a.addr[15] == 1));
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "no-such-host.invalid", 0, &a, &isAddress), VQSP_E_ERR_HTTP_RESOLVE);
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, nullptr, 0, &a, &isAddress), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

TEST(TextHelpers, HexValues)
{
    EXPECT_EQ(HTTP_HexStrToInteger("1A", 8), 26);
    EXPECT_EQ(HTTP_HexStrToInteger("1a", 8), 26);
    EXPECT_EQ(HTTP_HexStrToInteger("ffffffff", 8), -1);
    EXPECT_EQ(HTTP_HexStrToInteger("1a;x", 8), -1);
    EXPECT_EQ(HTTP_HexStrToInteger("123456789", 4), 0x1234);
    EXPECT_EQ(HTTP_HexStrToInteger("", 8), -1);
    EXPECT_EQ(HTTP_HexStrToInteger(nullptr, 8), -1);
}

TEST(TextHelpers, LinesAndWords)
{
    EXPECT_EQ(HTTP_GetStrLength("abc def"), 3u);
    EXPECT_EQ(HTTP_GetLineLength("abc def\r\nx"), 7u);
    const char *text = "a\r\nb\n\rc\rd\ne";
    const char *p = HTTP_GetNextLine(text);
    EXPECT_EQ(*p, 'b');
    p = HTTP_GetNextLine(p);
    EXPECT_EQ(*p, 'c');
    p = HTTP_GetNextLine(p);
    EXPECT_EQ(*p, 'd');
    p = HTTP_GetNextLine(p);
    EXPECT_EQ(*p, 'e');
    p = HTTP_GetNextLine(p);
    EXPECT_EQ(*p, '\0');
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    char hex[8];
    httpCvtHex(bytes, hex, 3, 6);
    EXPECT_STREQ(hex, "00ab7f");
}

TEST(MimeTypes, TableBothWays)
{
    EXPECT_STREQ(FileExtensionToMimeType("JPG"), "image/jpg");
    EXPECT_STREQ(FileExtensionToMimeType(".txt"), "text/plain");
    EXPECT_STREQ(FileExtensionToMimeType("exe"), "application/octet-stream");
    EXPECT_STREQ(FileExtensionToMimeType(nullptr), "application/octet-stream");
    EXPECT_STREQ(MimeTypeToFileExtension("VIDEO/QuickTime"), ".mov");
    EXPECT_STREQ(MimeTypeToFileExtension("application/json"), ".bin");
    for (const HttpMimeTypeExtension &row : g_stMineTypeExtension) {
        EXPECT_STREQ(FileExtensionToMimeType(row.extension), row.mimeType);
    }
    EXPECT_STREQ(GetFileExtensionFromFileName("a.tar.gz"), "gz");
    EXPECT_EQ(GetFileExtensionFromFileName(".profile"), nullptr);
    EXPECT_EQ(GetFileExtensionFromFileName("README"), nullptr);
    EXPECT_STREQ(GetFileNameFromFullPath("C:\\dir\\file.txt", 0), "file.txt");
    const char *copy = GetFileNameFromFullPath("plain", 1);
    EXPECT_STREQ(copy, "plain");
    std::free(const_cast<char *>(copy));
}

} // namespace
