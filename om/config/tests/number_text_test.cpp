#include "test_support.h"
#include "config_log.h"
#include "vyra_config_common.h"

using namespace vyra_config_common;

struct IntCase {
    const char *text;
    bool ok;
    int32_t value;      // checked when ok
    const char *logged; // line that must have been logged, or null
};

class String2IntTest : public TempDirTest {};

TEST_F(String2IntTest, ConversionTable)
{
    const IntCase cases[] = {
        {"-2147483648", true, INT32_MIN, nullptr},
        {"2147483647", true, INT32_MAX, nullptr},
        {"0", true, 0, nullptr},
        {"007", true, 7, nullptr},
        {"-0000000009", true, -9, nullptr},
        {"2147483648", false, 0, nullptr},
        {"-2147483649", false, 0, nullptr},
        {"00000000001", false, 0, nullptr},
        {"1.0", false, 0, "String2Int 1.0 failed due to float\n"},
        {"+5", false, 0, nullptr},
        {"12a", false, 0, nullptr},
        {" 5", false, 0, nullptr},
        {"", false, 0, nullptr},
        {"-", false, 0, "strtol failed"},
        {"1-2", false, 0, "strtol failed"},
        {"--1", false, 0, "strtol failed"},
    };
    for (const auto &c : cases) {
        ClearLog();
        int32_t out = 12345;
        EXPECT_EQ(String2Int(c.text, out), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
            EXPECT_TRUE(LoggedLines().empty()) << c.text;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(c.logged)) << c.text;
        }
    }
}

TEST_F(String2IntTest, FailuresLogTheirLineAndKeepThePartialResult)
{
    int32_t out = 0;
    EXPECT_FALSE(String2Int("1.0", out));
    EXPECT_TRUE(Logged("String2Int 1.0 failed due to float\n"));
    ClearLog();
    out = 99;
    EXPECT_FALSE(String2Int("1-2", out));
    EXPECT_TRUE(Logged("strtol failed"));
    EXPECT_EQ(out, 1); // the leading number stays in the output
    ClearLog();
    EXPECT_FALSE(String2Int("12a", out));
    EXPECT_FALSE(String2Int("", out));
    EXPECT_TRUE(LoggedLines().empty());
}

TEST(IsInt32Text, LengthAndTextComparison)
{
    EXPECT_TRUE(IsInt32Text("2147483647"));
    EXPECT_FALSE(IsInt32Text("2147483648"));
    EXPECT_FALSE(IsInt32Text("99999999999"));
    EXPECT_TRUE(IsInt32Text("-2147483648"));
    EXPECT_FALSE(IsInt32Text("-2147483649"));
    EXPECT_FALSE(IsInt32Text("-000000000001"));
    EXPECT_FALSE(IsInt32Text(std::string(1024, '1')));
}

TEST_F(String2IntTest, StringsToIntsIsAllOrNothing)
{
    std::vector<int32_t> out{42};
    EXPECT_TRUE(StringsToInts({}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(StringsToInts({"1", "-2", "30"}, out));
    EXPECT_EQ(out, (std::vector<int32_t>{1, -2, 30}));
    EXPECT_FALSE(StringsToInts({"1", "x", "3"}, out));
    EXPECT_TRUE(out.empty());
}

TEST(TextUtilities, TrimSplitAndCase)
{
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
    EXPECT_EQ(TrimSpaces("    "), "");
    EXPECT_EQ(ToUpperCopy("devm.Wifi-1"), "DEVM.WIFI-1");
    EXPECT_STREQ(BoolToText(2), "TRUE");
    EXPECT_STREQ(BoolToText(0), "FALSE");

    std::vector<std::string> parts{"stale"};
    SplitString(",a,,b,", ",", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
    SplitString("x|y;z", "|;", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "y", "z"}));
    SplitString(",,,", ",", parts);
    EXPECT_TRUE(parts.empty());

    EXPECT_TRUE(StartsWithNoCase("[[ON,OFF]]", "[["));
    EXPECT_FALSE(StartsWithNoCase("[1,2]", "[["));
    EXPECT_FALSE(StartsWithNoCase("[", "[["));
    EXPECT_TRUE(StartsWithNoCase("Bool", "bO"));
    EXPECT_TRUE(EndsWithNoCase("[1,12]", "]"));
    EXPECT_TRUE(EndsWithNoCase("abcDEF", "def"));
    EXPECT_FALSE(EndsWithNoCase("f", "def"));
}
