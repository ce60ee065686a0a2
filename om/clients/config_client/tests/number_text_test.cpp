// Value texts converted to numbers: digits only (a sign where signed), signed 32-bit range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_config_service.h"

namespace {

// Turns value texts into numbers through the client's converters and checks each result code
// against tables of accepted and refused texts. Text builds the value record the converters take:
// the record starts zeroed and at most one byte less than the field is copied, so a NUL always
// remains and len can be taken with strlen. The last test goes beneath the converters, to IsDig
// and VyraConfigStrToIntValue, where a failed conversion still stores a number.
ConfigValueRecord Text(const std::string &s)
{
    ConfigValueRecord v{};
    std::memcpy(v.data, s.data(), std::min<size_t>(s.size(), sizeof(v.data) - 1u));
    v.len = static_cast<uint32_t>(strlen(v.data));
    return v;
}

struct NumberCase {
    const char *text;
    bool ok;
    long long expect;
};

TEST(NumberText, SignedThirtyTwoBit)
{
    const NumberCase cases[] = {
        {"-17", true, -17},          {"+5", true, 5},           {"0", true, 0},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},    {"-2147483649", false, 0}, {" 5", false, 0},
        {"5a", false, 0},            {"--1", false, 0},         {"", false, 0},
        {"-", false, 0},             {"+-1", false, 0},
    };
    for (const auto &c : cases) {
        // The start value matches no accepted case, so a reader that reports success without
        // storing anything is noticed.
        int32_t out = 12345;
        EXPECT_EQ(VyraOmConfigstr2I32Value(&out, Text(c.text)), c.ok ? 0 : -1) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.expect) << c.text;
        }
    }
}

TEST(NumberText, UnsignedThirtyTwoBitTakesThePositiveSignedRange)
{
    // The unsigned readers stop at INT32_MAX: 4294967295 would fit a uint32_t and is still
    // refused. They take no sign either, so "+1" fails here while the signed reader accepts "+5".
    const NumberCase cases[] = {
        {"007", true, 7}, {"2147483647", true, INT32_MAX}, {"2147483648", false, 0},
        {"4294967295", false, 0}, {"-1", false, 0}, {"+1", false, 0},
    };
    for (const auto &c : cases) {
        uint32_t out = 99;
        EXPECT_EQ(VyraOmConfigstr2U32Value(&out, Text(c.text)), c.ok ? 0 : -1) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, static_cast<uint32_t>(c.expect)) << c.text;
        }
        uint64_t out64 = 99;
        EXPECT_EQ(VyraOmConfigstr2U64Value(&out64, Text(c.text)), c.ok ? 0 : -1) << c.text;
        if (c.ok) {
            EXPECT_EQ(out64, static_cast<uint64_t>(c.expect)) << c.text;
        }
    }
}

TEST(NumberText, SixtyFourBitReadersSignExtend)
{
    int64_t out = 0;
    ASSERT_EQ(VyraOmConfigstr2I64Value(&out, Text("-5")), 0);
    EXPECT_EQ(out, -5);
    EXPECT_EQ(static_cast<uint64_t>(out), 0xFFFFFFFFFFFFFFFBull);
    // 4294967296 fits an int64_t, yet the 32-bit range applies here too; cut to 32 bits it would
    // pass as 0.
    EXPECT_EQ(VyraOmConfigstr2I64Value(&out, Text("4294967296")), -1);
}

TEST(NumberText, ByteReaderRefusesValuesAboveTwoFiftyFive)
{
    const NumberCase cases[] = {{"255", true, 255}, {"0", true, 0}, {"256", false, 0}, {"300", false, 0}};
    for (const auto &c : cases) {
        // The range check has to come before the narrowing: 256 cut to a byte would be 0, and 300
        // would be 44.
        uint8_t out = 9;
        EXPECT_EQ(VyraOmConfigstr2U8Value(&out, Text(c.text)), c.ok ? 0 : -1) << c.text;
        EXPECT_EQ(out, c.ok ? c.expect : 9) << c.text; // a refused text leaves the output alone
    }
}

TEST(NumberText, AnUnterminatedValueFieldIsReadWithinItsField)
{
    ConfigValueRecord v;
    std::memset(v.data, '1', sizeof(v.data));
    v.len = 1024;
    int32_t out = 0;
    EXPECT_EQ(VyraOmConfigstr2I32Value(&out, v), -1); // 1023 digits overflow, nothing read beyond
}

TEST(NumberText, DigitCheckAndConversion)
{
    // A nonzero second argument lets one sign stand in front; "1-" still fails because the sign is
    // not first.
    EXPECT_EQ(IsDig("123", 0), 0);
    EXPECT_EQ(IsDig("-", 1), 0); // passes the check, fails the conversion
    EXPECT_EQ(IsDig("-1", 0), -1);
    EXPECT_EQ(IsDig("1-", 1), -1);
    EXPECT_EQ(IsDig(nullptr, 0), -1);
    EXPECT_TRUE(cfgtest::SawLog("IsDig param is null"));

    int32_t out = 0;
    // The output changes even when the call fails, so a caller must look at the result before
    // using the number.
    EXPECT_EQ(VyraConfigStrToIntValue("12x", &out), -1);
    EXPECT_EQ(out, 12); // stored whatever follows
    EXPECT_TRUE(cfgtest::SawLog("invalid str = 12x."));
    EXPECT_EQ(VyraConfigStrToIntValue("99999999999", &out), -1);
    EXPECT_EQ(out, INT32_MAX);
    EXPECT_TRUE(cfgtest::SawLog("Overflow condition occurred.str = 99999999999."));
    EXPECT_EQ(VyraConfigStrToIntValue(nullptr, &out), -1);
    uint8_t b = 0;
    EXPECT_EQ(VyraOmConfigstr2U8Value(nullptr, ConfigValueRecord{}), -1);
    EXPECT_TRUE(cfgtest::SawLog("VyraOmConfigstr2U8Value param is null"));
    (void)b;
}

}  // namespace
