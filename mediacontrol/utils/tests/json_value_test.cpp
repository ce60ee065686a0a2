// MediaJson: reads with the JSON library's range rules, writing and read accesses, views that
// stay valid while the document grows, assignment and copies, parsing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media_json.h"

namespace {

MediaJson Parsed(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(json.Deserialize(text), 0) << text;
    return json;
}

struct ReadCase {
    const char *text; // a JSON text, or nullptr for an empty wrapper
    bool asBool;
    int asInt;
    unsigned int asUInt;
    int64_t asInt64;
    uint64_t asUInt64;
    const char *asString;
    int size;
};

class JsonReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReads, FollowTheRangeRulesAndNeverThrow)
{
    const ReadCase &c = GetParam();
    MediaJson json;
    if (c.text != nullptr) {
        ASSERT_EQ(json.Deserialize(c.text), 0);
    }
    EXPECT_EQ(json.AsBool(), c.asBool);
    EXPECT_EQ(json.AsInt(), c.asInt);
    EXPECT_EQ(json.AsUInt(), c.asUInt);
    EXPECT_EQ(json.AsInt64(), c.asInt64);
    EXPECT_EQ(json.AsUInt64(), c.asUInt64);
    EXPECT_EQ(json.AsString(), c.asString);
    EXPECT_EQ(json.Size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReads,
    ::testing::Values(ReadCase{nullptr, false, 0, 0u, 0, 0u, "", 0},
                      ReadCase{"4294967295", true, -1, 4294967295u, 4294967295LL, 4294967295u, "", 0},
                      ReadCase{"-1", true, -1, 4294967295u, -1, 18446744073709551615ULL, "", 0},
                      ReadCase{"2", true, 2, 2u, 2, 2u, "", 0}, ReadCase{"0", false, 0, 0u, 0, 0u, "", 0},
                      ReadCase{"0.5", false, 0, 0u, 0, 0u, "", 0}, ReadCase{"3.0", true, 3, 3u, 3, 3u, "", 0},
                      ReadCase{"true", true, 0, 0u, 0, 0u, "", 0}, ReadCase{"\"5\"", false, 0, 0u, 0, 0u, "5", 0},
                      ReadCase{"[1,2,3]", false, 0, 0u, 0, 0u, "", 3},
                      ReadCase{"{\"a\":1,\"b\":2,\"c\":3}", false, 0, 0u, 0, 0u, "", 0},
                      ReadCase{"-9223372036854775808", false, 0, 0u, INT64_MIN, 0u, "", 0},
                      ReadCase{"18446744073709551615", false, 0, 0u, 0, 18446744073709551615ULL, "", 0},
                      ReadCase{"1e300", false, 0, 0u, 0, 0u, "", 0}));

TEST(JsonValue, EmptyWrapperReadsAsNullAndComparesUnequal)
{
    MediaJson empty;
    EXPECT_FALSE(empty.IsMember("a"));
    EXPECT_FALSE(empty.IsArray());
    EXPECT_EQ(empty.ToStyledString(), "");
    EXPECT_TRUE(empty.GetMemberNames().empty());
    MediaJson other;
    EXPECT_FALSE(empty == other);
    EXPECT_FALSE(empty == MediaJson(1));
    EXPECT_TRUE(MediaJson(1) == MediaJson(1));
    EXPECT_FALSE(MediaJson(1) == MediaJson(2));
}

TEST(JsonValue, ConstructorsHoldTheirTypes)
{
    EXPECT_EQ(MediaJson(true).ToStyledString(), "true\n");
    EXPECT_EQ(MediaJson(-7).AsInt(), -7);
    EXPECT_EQ(MediaJson(7u).AsUInt(), 7u);
    EXPECT_EQ(MediaJson(18446744073709551615ULL).AsUInt64(), 18446744073709551615ULL);
    EXPECT_EQ(MediaJson("text").AsString(), "text");
    EXPECT_TRUE(MediaJson(std::string("s")).IsString());
}

TEST(JsonValue, WritingMemberAccessCreatesANullMember)
{
    MediaJson json;
    json["a"];
    EXPECT_TRUE(json.IsMember("a"));
    EXPECT_EQ(json.ToStyledString(), "{\n\t\"a\" : null\n}\n");
}

TEST(JsonValue, WritingAccessOnAScalarReturnsTheWrapperItself)
{
    MediaJson json(5);
    MediaJson &same = json["x"];
    EXPECT_EQ(&same, &json);
    same = MediaJson("s");
    EXPECT_EQ(json.AsString(), "s");
    MediaJson number(5);
    EXPECT_EQ(&number[2], &number);
    EXPECT_EQ(&number[-1], &number);
}

TEST(JsonValue, ReadAccessFindsParsedMembersAndElements)
{
    const MediaJson json = Parsed("{\"a\":[1,2]}");
    EXPECT_EQ(json["a"][1].AsInt(), 2);
    const MediaJson &missing = json["b"];
    EXPECT_EQ(&missing, &json["c"]); // the shared empty value
    EXPECT_EQ(missing.ToStyledString(), "");
    EXPECT_EQ(&json["a"][5], &missing);
    EXPECT_EQ(&json["a"][-1], &missing);
}

TEST(JsonValue, WritingElementAccessExtendsWithNullsAndEmptySlots)
{
    MediaJson json;
    json[3] = MediaJson(1);
    EXPECT_EQ(json.Size(), 4);
    MediaJson expected;
    ASSERT_EQ(expected.Deserialize("[null,null,null,1]"), 0);
    EXPECT_TRUE(json == expected);
    const MediaJson &constJson = json;
    MediaJson empty;
    EXPECT_EQ(&constJson[1], &constJson["zz"]); // slot without a view: the shared empty value
    MediaJson &second = json[1];
    second = MediaJson(9);
    ASSERT_EQ(expected.Deserialize("[null,9,null,1]"), 0);
    EXPECT_TRUE(json == expected);
}

TEST(JsonValue, ReadingOneDocumentOnSeveralThreadsFindsTheSameViews)
{
    const MediaJson doc = Parsed("{\"list\":[{\"id\":0},{\"id\":1},{\"id\":2},{\"id\":3}]}");
    const int kThreads = 4;
    std::vector<std::vector<const MediaJson *>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&doc, &seen, t] {
            for (int i = 0; i < 4; ++i) {
                const MediaJson &element = doc["list"][(i + t) % 4];
                EXPECT_EQ(element["id"].AsInt(), (i + t) % 4);
                seen[t].push_back(&element);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(seen[t][i], &doc["list"][(i + t) % 4]);
        }
    }
    EXPECT_NE(&doc["list"][0], &doc["list"][1]);
}

TEST(JsonValue, ViewsStayValidWhileSiblingsAreAdded)
{
    MediaJson json;
    MediaJson &first = json["first"];
    MediaJson &element = json["list"][0];
    first = MediaJson(1);
    for (int i = 0; i < 500; ++i) {
        json["m" + std::to_string(i)] = MediaJson(i);
        json["list"].Append(MediaJson(i));
    }
    first = MediaJson(42);
    element = MediaJson("zero");
    const MediaJson &c = json;
    EXPECT_EQ(c["first"].AsInt(), 42);
    EXPECT_EQ(c["list"][0].AsString(), "zero");
    EXPECT_EQ(c["list"].Size(), 501);
    EXPECT_EQ(c["m499"].AsInt(), 499);
}

TEST(JsonValue, CopyIsIndependentAssignmentThroughViewWritesTheDocument)
{
    MediaJson doc = Parsed("{\"a\":{\"b\":1}}");
    MediaJson copy(doc["a"]);
    copy["b"] = MediaJson(2);
    const MediaJson &c = doc;
    EXPECT_EQ(c["a"]["b"].AsInt(), 1);
    doc["a"] = copy;
    EXPECT_EQ(c["a"]["b"].AsInt(), 2);
    EXPECT_EQ(doc.ToStyledString(), "{\n\t\"a\" : \n\t{\n\t\t\"b\" : 2\n\t}\n}\n");
}

TEST(JsonValue, AssignmentFromOwnDescendantOrAncestorKeepsTheValue)
{
    MediaJson doc = Parsed("{\"a\":{\"b\":[1,2]}}");
    doc = doc["a"]; // the source is destroyed with the views it replaces
    const MediaJson &c = doc;
    EXPECT_EQ(c["b"][1].AsInt(), 2);
    MediaJson &b = doc["b"];
    b = doc; // a view takes a copy of its own root
    EXPECT_EQ(c["b"]["b"][0].AsInt(), 1);
}

TEST(JsonValue, AppendAddsElementsAndReplacesOtherValues)
{
    MediaJson list;
    list.Append(MediaJson(1));
    MediaJson &added = list.Append(MediaJson("two"));
    EXPECT_EQ(added.AsString(), "two");
    EXPECT_EQ(list.Size(), 2);
    MediaJson object = Parsed("{\"a\":1}");
    object.Append(MediaJson(7));
    EXPECT_EQ(object.AsInt(), 7);
    EXPECT_FALSE(object.IsMember("a"));
}

TEST(JsonValue, ParsingResults)
{
    struct Case {
        const char *text;
        int result;
    } cases[] = {{"", -1},
                 {"{\"a\":", -1},
                 {"{}", 0},
                 {"[1,", -1},
                 {" [1, {\"x\": \"y\"}] ", 0},
                 {"nul", -1},
                 // Texts are UTF-8: what is not could not be written back as it was read.
                 {"[\"\xff\"]", -1},
                 {"{\"\xc3\":1}", -1},
                 {"\"\xc0\xaf\"", -1},
                 {"\"\\udc00\"", -1},
                 {"\"\xc3\xa9\\ud83d\\ude00\"", 0},
                 // A member name must be reachable by a C string; a NUL inside a value is fine.
                 {"{\"a\\u0000b\":1}", -1},
                 {"{\"a\":\"x\\u0000y\"}", 0}};
    for (const Case &c : cases) {
        MediaJson json;
        EXPECT_EQ(json.Deserialize(c.text), c.result) << c.text;
        EXPECT_EQ(GetJsonValue(c.text, json), c.result) << c.text;
    }
}

TEST(JsonValue, FailedParseLeavesNothingReadable)
{
    // Each text breaks off after members and elements were already read.
    const char *const broken[] = {"{\"a\":1,\"b\":", "{\"a\":{\"c\":[1,2]},\"b\":}", "[1,{\"a\":2},", "{\"a\":1 \"b\":2}"};
    for (const char *text : broken) {
        MediaJson json = Parsed("{\"old\":1,\"a\":0}");
        EXPECT_EQ(GetJsonValue(text, json), -1) << text;
        const MediaJson &c = json;
        EXPECT_FALSE(c.IsMember("a")) << text;
        EXPECT_FALSE(c.IsMember("old")) << text;
        EXPECT_TRUE(c.GetMemberNames().empty()) << text;
        EXPECT_EQ(c.Size(), 0) << text;
        EXPECT_FALSE(c.IsArray()) << text;
        EXPECT_EQ(&c["a"], &c["no such member"]) << text;
    }
    // A child view that fails to parse reads as null inside the document that holds it.
    MediaJson doc = Parsed("{\"a\":{\"x\":1},\"b\":2}");
    EXPECT_EQ(doc["a"].Deserialize("{\"y\":1,"), -1);
    const MediaJson &c = doc;
    EXPECT_FALSE(c["a"].IsMember("x"));
    EXPECT_FALSE(c["a"].IsMember("y"));
    EXPECT_EQ(c["b"].AsInt(), 2);
}

TEST(JsonValue, ParsingIntoAChildViewReplacesItInPlace)
{
    MediaJson doc = Parsed("{\"a\":1,\"b\":2}");
    ASSERT_EQ(doc["a"].Deserialize("[3,4]"), 0);
    const MediaJson &c = doc;
    EXPECT_EQ(c["a"][1].AsInt(), 4);
    EXPECT_EQ(c["b"].AsInt(), 2);
    EXPECT_EQ(doc.GetMemberNames(), (std::vector<std::string>{"a", "b"}));
}

TEST(JsonValue, StyledTextOrdersMembersByName)
{
    MediaJson json;
    json["layoutViewList"].Append(MediaJson(5));
    json["layoutMode"] = MediaJson(2);
    EXPECT_EQ(json.ToStyledString(), "{\n\t\"layoutMode\" : 2,\n\t\"layoutViewList\" : \n\t[\n\t\t5\n\t]\n}\n");
}

} // namespace
