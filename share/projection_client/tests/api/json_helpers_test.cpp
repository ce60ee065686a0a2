// Typed reads of JSON members, the terminated-text check and the response names.
#include <json/json.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "projection_env.h"

namespace projtest {
namespace {

Json::Value Parse(const std::string &text)
{
    Json::Value v;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << text;
    return v;
}

struct GetterCase {
    const char *key;
    uint32_t intRet;
    uint32_t intValue;
    uint32_t boolRet;
    uint32_t boolValue;
    uint32_t strRet;
    const char *strValue;
};

TEST(JsonGetters, EachGetterTakesOnlyItsOwnType)
{
    const Json::Value obj = Parse(R"({"u": 42, "max": 4294967295, "big": 4294967296, "neg": -1, "f": 1.5,
        "t": true, "one": 1, "s": "text", "n": null, "long": "0123456789"})");
    const GetterCase cases[] = {
        {"u", 0, 42, 1, 0, 1, nullptr},          {"max", 0, 4294967295u, 1, 0, 1, nullptr},
        {"big", 1, 0, 1, 0, 1, nullptr},         {"neg", 1, 0, 1, 0, 1, nullptr},
        {"f", 1, 0, 1, 0, 1, nullptr},           {"t", 1, 0, 0, 1, 1, nullptr},
        {"one", 0, 1, 1, 0, 1, nullptr},         {"s", 1, 0, 1, 0, 0, "text"},
        {"n", 1, 0, 1, 0, 1, nullptr},           {"absent", 1, 0, 1, 0, 1, nullptr},
        {"long", 1, 0, 1, 0, 1, nullptr},
    };
    for (const GetterCase &c : cases) {
        const uint32_t keyLen = static_cast<uint32_t>(std::strlen(c.key));
        uint32_t v = 0xAAAAu;
        EXPECT_EQ(ProjectionClientJsonGetInt(obj, c.key, keyLen, &v), c.intRet) << c.key;
        if (c.intRet == 0u) {
            EXPECT_EQ(v, c.intValue) << c.key;
        }
        uint32_t b = 0xAAAAu;
        EXPECT_EQ(ProjectionClientJsonGetBool(obj, c.key, keyLen, &b), c.boolRet) << c.key;
        if (c.boolRet == 0u) {
            EXPECT_EQ(b, c.boolValue) << c.key;
        }
        char buf[8];
        EXPECT_EQ(ProjectionClientJsonGetString(obj, c.key, keyLen, buf, sizeof(buf)), c.strRet) << c.key;
        if (c.strRet == 0u) {
            EXPECT_STREQ(buf, c.strValue) << c.key;
        }
    }
    // The object is not changed by reading absent members.
    EXPECT_FALSE(obj.isMember("absent"));
}

TEST(JsonGetters, KeyAndOutputChecks)
{
    const Json::Value obj = Parse(R"({"value": 5, "text": "abcdefg"})");
    uint32_t v = 0;
    ClearLines();
    EXPECT_EQ(ProjectionClientJsonGetInt(obj, "value", 2u, &v), 0u);
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(SawLine("keyLen fail"));
    EXPECT_EQ(ProjectionClientJsonGetInt(obj, nullptr, 0u, &v), 1u);
    EXPECT_EQ(ProjectionClientJsonGetInt(obj, "value", 5u, nullptr), 1u);
    EXPECT_TRUE(SawLine("input param error"));
    EXPECT_EQ(ProjectionClientJsonGetBool(obj, "value", 5u, nullptr), 1u);
    char buf[8];
    EXPECT_EQ(ProjectionClientJsonGetString(obj, "text", 4u, buf, sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(ProjectionClientJsonGetString(obj, "text", 4u, buf, 7u), 1u);
    EXPECT_TRUE(SawLine("securc func cpy str fail"));
    EXPECT_EQ(ProjectionClientJsonGetString(obj, "text", 4u, nullptr, 7u), 1u);
    // Arrays and scalars have no members.
    EXPECT_EQ(ProjectionClientJsonGetInt(Parse("[1,2]"), "0", 1u, &v), 1u);
}

TEST(JsonText, TerminatedWithinLength)
{
    std::vector<char> buf(4096, 'a');
    buf[4095] = '\0';
    EXPECT_TRUE(ProjectionClientCheckJsonText(buf.data(), 4096u));
    buf[4095] = 'a';
    EXPECT_FALSE(ProjectionClientCheckJsonText(buf.data(), 4096u));
    std::vector<char> big(8193, '\0');
    EXPECT_TRUE(ProjectionClientCheckJsonText(big.data(), 8192u));
    ClearLines();
    EXPECT_FALSE(ProjectionClientCheckJsonText(big.data(), 8193u));
    EXPECT_TRUE(SawLine("json string lenth[8193] error!"));
    EXPECT_FALSE(ProjectionClientCheckJsonText(big.data(), 0u));
    EXPECT_FALSE(ProjectionClientCheckJsonText(nullptr, 5u));
    EXPECT_TRUE(SawLine("str is nullptr"));
}

TEST(ResponseNames, LowByteSelectsTheName)
{
    EXPECT_STREQ(ProjectionClientHttpsResponseName(0u), "PROJECTION_HTTPS_RESPONSE_SESSIONID");
    EXPECT_STREQ(ProjectionClientHttpsResponseName(10u), "PROJECTION_HTTPS_RESPONSE_SETEDITBOXSTRING");
    EXPECT_STREQ(ProjectionClientHttpsResponseName(18u), "PROJECTION_HTTPS_RESPONSE_ENDCONF");
    EXPECT_STREQ(ProjectionClientHttpsResponseName(19u), "Unknown state");
    EXPECT_STREQ(ProjectionClientHttpsResponseName(0x103u), "PROJECTION_HTTPS_RESPONSE_AUTHRESULT");
}

}  // namespace
}  // namespace projtest
