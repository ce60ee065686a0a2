// Decoding projection codes locally: the three formats, the key texts, the candidate per local
// address, and the AP hash that names the computer to the lookup server.
#include <cstring>
#include <string>
#include <vector>

#include "code_lookup.h"
#include "lookupca_support.h"
#include "projection_env.h"

namespace {

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override { ProjectionClientCodeSeamSetLocalAddrs(lookupca::FakeLocalAddrs); }
    void TearDown() override { ProjectionClientCodeSeamSetLocalAddrs(nullptr); }
};

struct DecodeCase {
    std::string code;
    std::vector<std::string> local;
    uint32_t ret;
    std::vector<std::string> addrs; // the slots up to the count
    std::string key;
};

TEST_F(DecodeTest, CodesGiveAddressesAndKeys)
{
    const DecodeCase cases[] = {
        // 8 digits: 168 + 1*256 + 10*65536, key bits from N / 2^24.
        {"00655784", {"192.168.5.77"}, 0u, {"192.168.1.10"}, "000"},
        {"84541864", {"192.168.5.77"}, 0u, {"192.168.1.10"}, "101"},
        {"00655784", {"10.1.2.3", "192.168.0.5"}, 0u, {"10.168.1.10", "192.168.1.10"}, "000"},
        {"00655784", {"fe80", "10.1.2.3"}, 0u, {"", "10.168.1.10"}, "000"},
        {"00655784", {}, 1u, {}, ""},
        // 8 capitals: base 26, the low 32 bits lowest octet first, key from bits 32..37.
        {"AAODJSNO", {}, 0u, {"192.168.1.10"}, "000000"},
        {"CSBOTACU", {}, 0u, {"192.168.1.10"}, "000101"},
        {"ZRXNPSOE", {}, 0u, {"192.168.1.10"}, "110000"},
        {"ZZZZZZZZ", {}, 0u, {"255.32.16.159"}, "110000"},
        // 6 characters: signed character arithmetic, no key.
        {"000000", {}, 0u, {"6.1.1.33"}, ""},
        {"999999", {}, 0u, {"240.235.235.33"}, ""},
        {"ABCDEF", {}, 0u, {"193.241.37.35"}, ""},
        {"ZZZZZZ", {}, 0u, {"74.73.73.37"}, ""},
        // Refused formats.
        {"1234567", {"10.1.2.3"}, 28u, {}, ""},
        {"1234A678", {"10.1.2.3"}, 28u, {}, ""},
        {"12AB56", {}, 28u, {}, ""},
        {"abcdef", {}, 28u, {}, ""},
        {"abcdefgh", {}, 28u, {}, ""},
        {"123456789", {"10.1.2.3"}, 28u, {}, ""},
        {"", {}, 28u, {}, ""},
    };
    for (const DecodeCase &c : cases) {
        lookupca::LocalAddrs() = c.local;
        DiscoverResult rec;
        std::memset(&rec, 0x5A, sizeof(rec));
        ASSERT_EQ(ProjectionClientDecodeCodeInto(c.code.c_str(), &rec), c.ret) << c.code;
        if (c.ret != 0u) {
            continue;
        }
        ASSERT_EQ(rec.addrNum, c.addrs.size()) << c.code;
        for (size_t i = 0; i < DISCOVER_ADDR_NUM; ++i) {
            EXPECT_EQ(std::string(rec.addr[i]), i < c.addrs.size() ? c.addrs[i] : "") << c.code << " slot " << i;
        }
        EXPECT_EQ(std::string(rec.key), c.key) << c.code;
        EXPECT_EQ(rec.result, 0u) << c.code;
    }
    EXPECT_EQ(ProjectionClientDecodeCodeInto(nullptr, nullptr), 1u);
}

TEST_F(DecodeTest, EightLocalAddressesAtMost)
{
    lookupca::LocalAddrs().clear();
    for (int i = 1; i <= 10; ++i) {
        lookupca::LocalAddrs().push_back(std::to_string(i) + ".0.0.1");
    }
    DiscoverResult rec{};
    ASSERT_EQ(ProjectionClientDecodeCodeInto("00655784", &rec), 0u);
    ASSERT_EQ(rec.addrNum, 8u);
    EXPECT_STREQ(rec.addr[7], "8.168.1.10");
}

TEST(CodeKeyText, BinaryTextOfTheGivenWidth)
{
    struct Case {
        uint64_t value;
        uint32_t width;
        std::string text;
    } cases[] = {
        {0u, 3u, "000"}, {1u, 3u, "001"}, {4u, 3u, "100"}, {5u, 3u, "101"}, {0u, 6u, "000000"},
        {63u, 6u, "111111"}, {37u, 6u, "100101"},
        // V = 0 is the empty text, V = 1 is "1", before any padding.
        {0u, 0u, ""}, {1u, 1u, "1"},
        // A text longer than the width keeps its first characters, lowest bit first.
        {13u, 3u, "101"}, {8u, 3u, "000"}, {6u, 2u, "01"},
    };
    for (const Case &c : cases) {
        DiscoverResult rec;
        std::memset(&rec, 'x', sizeof(rec));
        ProjectionClientCodeKeyText(c.value, c.width, &rec);
        EXPECT_EQ(std::string(rec.key, strnlen(rec.key, sizeof(rec.key))), c.text) << c.value << "/" << c.width;
    }
}

// Worked out once by hand from the hash's steps and kept: a change of the hash changes the
// UniCode the lookup server sees.
TEST(ApHash, FrozenVectors)
{
    struct Case {
        const char *text;
        uint32_t hash;
    } cases[] = {
        {"", 0u},
        {"1", 49u},
        {"10.0.0.7", 1598033654u},
        {"192.168.1.10", 117577841u},
        {"127.0.0.1", 766472470u},
        {"255.255.255.255", 1007429947u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProjectionClientApHash(c.text), c.hash) << c.text;
    }
}

}  // namespace
