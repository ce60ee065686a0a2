/*
 * Checks how a ConfigItem turns its range and notify texts into a checker, bounds and a set of
 * names, and what a fresh item holds. Two tests walk tables of RangeCase rows: each row sets one
 * range on a new item, tests whether a checker exists, then runs the listed values through
 * RunChecker. The other tests set up an item directly and compare its fields.
 */
#include "config_item.h"
#include "test_support.h"

#include <set>

namespace {
// Rows with hasChecker false carry empty lists: RunChecker also returns false for an item without
// a checker, so its result could not tell a refused value from a missing rule.
struct RangeCase {
    const char *range;
    bool hasChecker;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
};

// Lengths on either side of the upper bound in {1,32}: braces limit the number of characters, ends
// included.
const std::string k32(32, 'x');
const std::string k33(33, 'x');
} // namespace

class ValueCheckerTest : public TempDirTest {};

TEST_F(ValueCheckerTest, RangeGrammarTable)
{
    const RangeCase cases[] = {
        {"[[ON,OFF]]", true, {"ON", "OFF"}, {"on", "On", "", "ON,OFF"}},
        {"[[on,off]]", true, {"ON"}, {"on"}}, // parts come from the upper-case copy
        {"[[]]", true, {}, {"", "X"}},
        {"{1,32}", true, {"a", k32}, {"", k33}},
        {"{1}", false, {}, {}},
        {"{a,3}", false, {}, {}},
        {"(0,100]", true, {"1", "100", "007"}, {"0", "101", "1.5", "+5", " 5", "", "5 "}},
        {"[0,10)", true, {"0", "9"}, {"10", "-1"}},
        {"(0,10)", true, {"1", "9"}, {"0", "10"}},
        {"[-5,5]", true, {"-5", "5", "0"}, {"-6", "6", "2147483648"}},
        {"[1,12]", true, {"1", "12"}, {"0", "13"}},
        {"[1, 12]", false, {}, {}},
        {"[1,2,3]", false, {}, {}},
        {"  [1,2]  ", true, {"1"}, {"3"}},
        {"bool", true, {"TRUE", "False", "true"}, {"1", "yes", ""}},
        {"YEAR", true, {"1970", "2100"}, {"1969", "2101"}},
        {"MONTH", true, {"1", "12"}, {"0", "13"}},
        {"HOUR", true, {"0", "23"}, {"24", "-1"}},
        {"MINUTE", true, {"0", "59"}, {"60"}},
        {"SECOND", true, {"59"}, {"60"}},
        {"STRING", false, {}, {}},
        {"", false, {}, {}},
        {"BOOLEAN", false, {}, {}},
    };
    // A new item per row keeps an earlier row's checker out of rows such as [1, 12], where the
    // blank after the comma means that no checker is expected.
    for (const auto &c : cases) {
        ConfigItem item;
        item.SetRange(c.range);
        EXPECT_EQ(item.checker != nullptr, c.hasChecker) << c.range;
        for (const auto &v : c.accepted) {
            EXPECT_TRUE(item.RunChecker(v)) << c.range << " should accept '" << v << "'";
        }
        for (const auto &v : c.refused) {
            EXPECT_FALSE(item.RunChecker(v)) << c.range << " should refuse '" << v << "'";
        }
    }
}

// Outer blanks go, but the bounds stay as written: the open bound in (0,100] is stored as 0, not
// 1, so refusing 0 depends on the bracket.
TEST_F(ValueCheckerTest, RangeKeepsTrimmedTextAndParts)
{
    ConfigItem item;
    item.SetRange("  (0,100]  ");
    EXPECT_EQ(item.range, "(0,100]");
    EXPECT_EQ(item.rangeList, (std::vector<std::string>{"0", "100"}));
    EXPECT_EQ(item.rangeBounds, (std::vector<int32_t>{0, 100}));
}

TEST_F(ValueCheckerTest, AddressKeywordTable)
{
    const RangeCase cases[] = {
        {"IPV4", true, {"10.0.0.1", "255.255.255.255"}, {"0.0.0.0", "::1", "", "1.2.3", "10.0.0.256"}},
        {"IPV6", true, {"::1", "fe80::1", "0:0:0:0:0:0:0:0"},
         {"::", "0000:0000:0000:0000:0000:0000:0000:0000", "10.0.0.1", ""}},
        {"IPV4ORIPV6", true, {"10.0.0.1", "::1"}, {"", "0.0.0.0", "::", "host"}},
        {"IPV4OREMPTY", true, {"", "10.0.0.1"}, {"::1", "0.0.0.0"}},
        {"IPV6OREMPTY", true, {"", "::1"}, {"::", "10.0.0.1"}},
        {"ipv4oripv6orempty", true, {"", "10.0.0.1", "::1"}, {"::", "0.0.0.0", "x"}},
    };
    for (const auto &c : cases) {
        ConfigItem item;
        item.SetRange(c.range);
        ASSERT_NE(item.checker, nullptr) << c.range;
        for (const auto &v : c.accepted) {
            EXPECT_TRUE(item.RunChecker(v)) << c.range << " should accept '" << v << "'";
        }
        for (const auto &v : c.refused) {
            EXPECT_FALSE(item.RunChecker(v)) << c.range << " should refuse '" << v << "'";
        }
    }
}

// NMS joins the names given, so devm|web yields three. A later text that is not blank replaces the
// set rather than adding to it. NotifyText follows the sorted order of the set.
TEST_F(ValueCheckerTest, NotifySetAndTexts)
{
    ConfigItem item;
    EXPECT_EQ(item.NotifyText(), "");
    item.SetNotify("devm|web");
    EXPECT_EQ(item.notify, (std::set<std::string>{"DEVM", "NMS", "WEB"}));
    EXPECT_EQ(item.NotifyText(), "DEVM|NMS|WEB");
    item.SetNotify("   ");
    EXPECT_EQ(item.notify.size(), 3u); // an empty text leaves the set
    item.SetNotify("NMS");
    EXPECT_EQ(item.notify, (std::set<std::string>{"NMS"}));
    item.SetNotify("||audio||");
    EXPECT_EQ(item.NotifyText(), "AUDIO|NMS");

    EXPECT_STREQ(item.AccessText(), "RW");
    item.readOnly = 1;
    EXPECT_STREQ(item.AccessText(), "RO");
}

TEST_F(ValueCheckerTest, NewItemDefaults)
{
    ConfigItem item;
    EXPECT_TRUE(item.name.empty());
    EXPECT_EQ(item.exportable, 1);
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(item.readOnly, 0u);
    EXPECT_EQ(item.encrypted + item.reserved + item.backup, 0);
    EXPECT_EQ(item.checker, nullptr);
    EXPECT_FALSE(item.RunChecker("x"));
}
