/*
 * Checks the conversion between address text and bytes in both directions through KSOP_Inet_Pton,
 * KSOP_Inet_Ntop and KSOP_InetAddr. Tables of cases fix what is accepted, what is refused and
 * which result each refusal gives: 0 for bad text, -1 for an unknown family. Output buffers are
 * filled with a known pattern first, so that a write too far, or one made on failure, shows up. A
 * last test sends texts through both directions and expects them back unchanged.
 */
#include "vyra_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

TEST(AddressText, Ipv6FamilyIsThePlatformValue)
{
    EXPECT_EQ(KXUP_Socket_Get_AF_INET6(), 10);
}

// One conversion and its outcome. Bytes and len are compared only when expected is 1, so refused
// texts leave them empty.
struct PtonCase {
    int family; // 2, 6 for the platform's IPv6 value, or a raw other family
    const char *text;
    int expected;
    std::array<uint8_t, 16> bytes;
    size_t len;
};

// The family column holds 6 as a marker that is swapped for the platform's IPv6 value before the
// call. 23 goes in as it stands and must be taken as IPv6 too.
TEST(AddressText, ConversionTable)
{
    const int v6 = KXUP_Socket_Get_AF_INET6();
    const PtonCase cases[] = {
        {2, "10.0.0.1", 1, {10, 0, 0, 1}, 4},
        {2, "255.255.255.255", 1, {255, 255, 255, 255}, 4},
        {2, "256.0.0.1", 0, {}, 0},
        {2, "1.2.3", 0, {}, 0},
        {2, "::1", 0, {}, 0},
        {2, "", 0, {}, 0},
        {2, " 1.2.3.4", 0, {}, 0},
        {6, "::1", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
        {6, "fe80::1:2", 1, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}, 16},
        {6, "10.0.0.1", 0, {}, 0},
        {6, "1:2:3:4:5:6:7:8:9", 0, {}, 0},
        // a port or an IPv6 scope is parsed and dropped
        {2, "1.2.3.4:8080", 1, {1, 2, 3, 4}, 4},
        {2, "1.2.3.4:65535", 1, {1, 2, 3, 4}, 4},
        {2, "1.2.3.4:65536", 0, {}, 0},
        {2, "1.2.3.4:", 0, {}, 0},
        {2, "1.2.3.4:80x", 0, {}, 0},
        {2, "1.2.3.4:80:81", 0, {}, 0},
        {6, "[::1]:80", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
        {6, "[::1]", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
        {6, "fe80::1%eth0", 1, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
        {6, "[fe80::1%3]:443", 1, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
        {6, "fe80::1%", 0, {}, 0},
        {6, "[::1]:", 0, {}, 0},
        {6, "[::1", 0, {}, 0},
        {6, "[::1]x", 0, {}, 0},
        {6, "[1.2.3.4]:80", 0, {}, 0},
        {2, "[1.2.3.4]:80", 0, {}, 0},
        {23, "::1", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
    };
    for (const auto &c : cases) {
        uint8_t out[16];
        // With the buffer full of 0xAA, out[4] still holds that value after an IPv4 conversion
        // only if no more than 4 bytes were written.
        std::memset(out, 0xAA, sizeof(out));
        int family = c.family == 6 ? v6 : c.family;
        EXPECT_EQ(KSOP_Inet_Pton(family, c.text, out), c.expected) << c.text;
        if (c.expected == 1) {
            EXPECT_EQ(std::memcmp(out, c.bytes.data(), c.len), 0) << c.text;
            if (c.len == 4) {
                EXPECT_EQ(out[4], 0xAA) << "wrote past the IPv4 address";
            }
        }
    }
}

TEST(AddressText, OtherFamilyLeavesOutputUntouched)
{
    uint8_t out[16];
    std::memset(out, 0x55, sizeof(out));
    EXPECT_EQ(KSOP_Inet_Pton(17, "10.0.0.1", out), -1);
    EXPECT_EQ(KSOP_Inet_Pton(0, "::1", out), -1);
    // Looked at before the null text is tried, so the check covers the two refused families and
    // not that last call.
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0x55);
    }
    EXPECT_EQ(KSOP_Inet_Pton(2, nullptr, out), 0);
}

TEST(AddressText, BytesToTextTable)
{
    const uint8_t v4[4] = {192, 168, 1, 20};
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    struct Case {
        int family;
        const void *addr;
        size_t size;
        const char *text; // null: no text
    } cases[] = {
        {2, v4, 64, "192.168.1.20"},
        {KXUP_Socket_Get_AF_INET6(), v6, 64, "2001:db8::1"},
        {23, v6, 64, "2001:db8::1"},
        {2, v4, 12, nullptr}, // does not fit with its terminator
        {2, v4, 13, "192.168.1.20"},
        {17, v4, 64, nullptr},
    };
    for (const auto &c : cases) {
        char out[64];
        const char *r = KSOP_Inet_Ntop(c.family, c.addr, out, c.size);
        if (c.text == nullptr) {
            EXPECT_EQ(r, nullptr) << c.family << " " << c.size;
        } else {
            ASSERT_EQ(r, out);
            EXPECT_STREQ(out, c.text);
        }
    }
    char untouched[4] = {'x', 'y', 'z', 0};
    // A size of 0 leaves no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(KSOP_Inet_Ntop(2, v4, untouched, 0), nullptr);
    EXPECT_STREQ(untouched, "xyz");
}

// The texts must already be in the form the conversion writes, with the longest run of zeros
// shortened and a mapped IPv4 address dotted. Another spelling of the same address would come back
// different and fail.
TEST(AddressText, RoundTripThroughBothDirections)
{
    const char *texts[] = {"10.20.30.40", "::", "fe80::abcd:1", "::ffff:1.2.3.4"};
    for (const char *t : texts) {
        int family = std::strchr(t, ':') != nullptr ? KXUP_Socket_Get_AF_INET6() : 2;
        uint8_t bytes[16];
        ASSERT_EQ(KSOP_Inet_Pton(family, t, bytes), 1) << t;
        char back[64];
        ASSERT_NE(KSOP_Inet_Ntop(family, bytes, back, sizeof(back)), nullptr);
        EXPECT_STREQ(back, t);
    }
    EXPECT_EQ(KSOP_InetAddr(nullptr), 0u);
    // The bytes 1, 0, 0, 127 lie in memory in network order. Read as a little-endian number, the
    // last byte is the highest, which gives 0x7F000001.
    EXPECT_EQ(KSOP_InetAddr("1.0.0.127"), 0x7F000001u);
}
