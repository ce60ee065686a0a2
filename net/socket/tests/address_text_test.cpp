#include "vyra_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

TEST(AddressText, Ipv6FamilyIsThePlatformValue)
{
    EXPECT_EQ(KXUP_Socket_Get_AF_INET6(), 10);
}

struct PtonCase {
    int family; // 2, 6 for the platform's IPv6 value, or a raw other family
    const char *text;
    int expected;
    std::array<uint8_t, 16> bytes;
    size_t len;
};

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
    };
    for (const auto &c : cases) {
        uint8_t out[16];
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
    EXPECT_EQ(KSOP_Inet_Pton(23, "::1", out), -1); // another platform's IPv6 number
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0x55);
    }
    EXPECT_EQ(KSOP_Inet_Pton(2, nullptr, out), 0);
}
