// The device JSON reader: hostile texts are refused with a status, never by an exception, and the
// typed reads take only values of their type and range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvalink_device_json.h"

namespace {

using corvalink::DeviceJsonStatus;

// Nested(3, '[', ']') gives "[[[]]]": the depth equals the count, and the innermost container is
// empty.
std::string Nested(size_t depth, char open, char close)
{
    return std::string(depth, open) + std::string(depth, close);
}

// NestedObjects(2) gives {"a":{"a":1}}. A member needs a value, so the innermost object holds 1
// instead of being empty.
std::string NestedObjects(size_t depth)
{
    std::string s;
    for (size_t i = 0; i < depth; ++i) {
        s += "{\"a\":";
    }
    s += "1";
    s += std::string(depth, '}');
    return s;
}

struct ParseCase {
    const char *name;
    std::string text;
    DeviceJsonStatus expected;
};

TEST(DeviceJsonParse, HostileTextsAreRefusedWithAStatus)
{
    // The depth scan refuses a text when the count goes above 64, so 64 brackets pass and 65 do
    // not. It runs before the parser, which is why 1100 unclosed brackets give kTooDeep, while the
    // shallow truncated object gets as far as the parser and gives kNotJson. The bare true is
    // valid JSON, but strict mode wants an array or object at the root.
    const ParseCase cases[] = {
        {"empty", "", DeviceJsonStatus::kNoText},
        {"object", R"({"a":1})", DeviceJsonStatus::kOk},
        {"array", "[1,2]", DeviceJsonStatus::kOk},
        {"deep arrays past the reader's own limit", Nested(1100, '[', ']'), DeviceJsonStatus::kTooDeep},
        {"deep objects", NestedObjects(200), DeviceJsonStatus::kTooDeep},
        {"at the depth limit", Nested(corvalink::kDeviceJsonDepthMax, '[', ']'), DeviceJsonStatus::kOk},
        {"one past the depth limit", Nested(corvalink::kDeviceJsonDepthMax + 1, '[', ']'), DeviceJsonStatus::kTooDeep},
        {"brackets inside strings do not nest", "[\"" + std::string(500, '[') + "\"]", DeviceJsonStatus::kOk},
        {"escaped quote keeps the string open", R"(["\"[[[["])", DeviceJsonStatus::kOk},
        {"truncated object", R"({"count":3,"clients":[{"clientID":1)", DeviceJsonStatus::kNotJson},
        {"truncated deep", std::string(1100, '['), DeviceJsonStatus::kTooDeep},
        {"trailing bytes", R"({"a":1} x)", DeviceJsonStatus::kNotJson},
        {"huge number", R"({"status":1e400})", DeviceJsonStatus::kNotJson},
        {"bare value at the root", "true", DeviceJsonStatus::kNotJson},
    };
    for (const ParseCase &c : cases) {
        Json::Value root;
        EXPECT_EQ(corvalink::DeviceJsonParse(c.text.data(), c.text.size(), &root), c.expected) << c.name;
        // A refused text must leave nothing half parsed behind for a caller that ignores the
        // status.
        if (c.expected != DeviceJsonStatus::kOk) {
            EXPECT_TRUE(root.isNull()) << c.name;
        }
    }
}

TEST(DeviceJsonParse, TextEndsAtItsFirstNulOrItsLength)
{
    // The array is 16 bytes long: 7 of JSON, the inner NUL, 7 of garbage and the closing NUL.
    // Passing its full size shows that parsing stops at the first NUL, as the garbage would
    // otherwise be refused as trailing bytes.
    const char withNul[] = "{\"a\":1}\0garbage";
    Json::Value root;
    EXPECT_EQ(corvalink::DeviceJsonParse(withNul, sizeof(withNul), &root), DeviceJsonStatus::kOk);
    EXPECT_EQ(root["a"].asInt(), 1);
    const char cut[] = "{\"a\":1}";
    // Four bytes leave {"a" without its value, so the length also ends the text when no NUL comes
    // first.
    EXPECT_EQ(corvalink::DeviceJsonParse(cut, 4, &root), DeviceJsonStatus::kNotJson);
    EXPECT_EQ(corvalink::DeviceJsonParse(nullptr, 4, &root), DeviceJsonStatus::kNoText);
    EXPECT_EQ(corvalink::DeviceJsonParse(cut, sizeof(cut), nullptr), DeviceJsonStatus::kNoText);
}

// The array parses well, so the refusal comes from the object check afterwards, which must also
// clear the root already filled. An empty object is still an object.
TEST(DeviceJsonParse, ObjectIsRequiredWhenAsked)
{
    Json::Value root;
    const std::string arr = "[1]";
    EXPECT_EQ(corvalink::DeviceJsonParseObject(arr.data(), arr.size(), &root), DeviceJsonStatus::kNotObject);
    EXPECT_TRUE(root.isNull());
    const std::string obj = "{}";
    EXPECT_EQ(corvalink::DeviceJsonParseObject(obj.data(), obj.size(), &root), DeviceJsonStatus::kOk);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// parse the test goes on with a null document.
Json::Value Doc(const std::string &text)
{
    Json::Value root;
    EXPECT_EQ(corvalink::DeviceJsonParse(text.data(), text.size(), &root), DeviceJsonStatus::kOk) << text;
    return root;
}

// Each flag tells whether the reader of that type must accept the member; the value read is not
// part of the table.
struct NumberCase {
    const char *key;
    bool u32;
    bool i32;
    bool u64;
    bool i64;
};

TEST(DeviceJsonGet, NumbersAreRangeCheckedBeforeConversion)
{
    // The values sit on both sides of the type limits. 1e19 lies above the int64 maximum of about
    // 9.22e18 but below the uint64 maximum of about 1.84e19, so only the uint64 read takes it. 7.0
    // is integral and fits everywhere, while 1.5 fits nowhere.
    const Json::Value doc = Doc(R"({"zero":0, "u32max":4294967295, "u32over":4294967296, "neg":-1,
        "i32min":-2147483648, "i32under":-2147483649, "i64max":9223372036854775807,
        "u64max":18446744073709551615, "e19":1e19, "e20":1e20, "minus_e19":-1e19, "frac":1.5,
        "whole_real":7.0, "text":"5", "flag":true, "nul":null, "obj":{}, "arr":[1]})");
    const NumberCase cases[] = {
        {"zero", true, true, true, true},        {"u32max", true, false, true, true},
        {"u32over", false, false, true, true},   {"neg", false, true, false, true},
        {"i32min", false, true, false, true},    {"i32under", false, false, false, true},
        {"i64max", false, false, true, true},    {"u64max", false, false, true, false},
        {"e19", false, false, true, false},      {"e20", false, false, false, false},
        {"minus_e19", false, false, false, false}, {"frac", false, false, false, false},
        {"whole_real", true, true, true, true},  {"text", false, false, false, false},
        {"flag", false, false, false, false},    {"nul", false, false, false, false},
        {"obj", false, false, false, false},     {"arr", false, false, false, false},
        {"missing", false, false, false, false},
    };
    for (const NumberCase &c : cases) {
        // 77 occurs nowhere in the document, so finding it after a refused read shows that the
        // output was left alone.
        uint32_t u32 = 77;
        int32_t i32 = 77;
        uint64_t u64 = 77;
        int64_t i64 = 77;
        EXPECT_EQ(corvalink::DeviceJsonGetUInt32(doc, c.key, &u32), c.u32) << c.key;
        EXPECT_EQ(corvalink::DeviceJsonGetInt32(doc, c.key, &i32), c.i32) << c.key;
        EXPECT_EQ(corvalink::DeviceJsonGetUInt64(doc, c.key, &u64), c.u64) << c.key;
        EXPECT_EQ(corvalink::DeviceJsonGetInt64(doc, c.key, &i64), c.i64) << c.key;
        if (!c.u32) {
            EXPECT_EQ(u32, 77u) << c.key;
        }
        if (!c.i64) {
            EXPECT_EQ(i64, 77) << c.key;
        }
    }
    // The table checks only acceptance, so two edge values are read back here. Cut to 32 bits,
    // -2147483649 would turn into 2147483647.
    uint32_t v = 0;
    ASSERT_TRUE(corvalink::DeviceJsonGetUInt32(doc, "u32max", &v));
    EXPECT_EQ(v, 4294967295u);
    int64_t w = 0;
    ASSERT_TRUE(corvalink::DeviceJsonGetInt64(doc, "i32under", &w));
    EXPECT_EQ(w, -2147483649LL);
}

TEST(DeviceJsonGet, WrongTypesAreRefused)
{
    const Json::Value doc = Doc(R"({"s":"a\u0000b", "b":false, "n":1, "nul":null})");
    std::string s = "keep";
    bool b = true;
    EXPECT_FALSE(corvalink::DeviceJsonGetString(doc, "n", &s));
    EXPECT_FALSE(corvalink::DeviceJsonGetString(doc, "b", &s));
    EXPECT_FALSE(corvalink::DeviceJsonGetString(doc, "nul", &s));
    EXPECT_EQ(s, "keep");
    ASSERT_TRUE(corvalink::DeviceJsonGetString(doc, "s", &s));
    // The length of 3 is given explicitly, since a plain literal would end at its NUL. The reader
    // must likewise keep the bytes after it.
    EXPECT_EQ(s, std::string("a\0b", 3));
    // The number 1 is not taken as true. b starts as true, so the refused read must leave it so
    // and the accepted one must change it to false.
    EXPECT_FALSE(corvalink::DeviceJsonGetBool(doc, "n", &b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(corvalink::DeviceJsonGetBool(doc, "b", &b));
    EXPECT_FALSE(b);
    const Json::Value arr = Doc("[1,2]");
    uint32_t u = 0;
    // A key that looks like an index does not reach into an array: the member lookup returns null
    // for anything but an object.
    EXPECT_FALSE(corvalink::DeviceJsonGetUInt32(arr, "0", &u));
    EXPECT_EQ(corvalink::DeviceJsonMember(arr, "0"), nullptr);
    EXPECT_EQ(corvalink::DeviceJsonMember(doc, nullptr), nullptr);
}

}  // namespace
