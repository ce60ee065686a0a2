// The readers of the device's answers: members found by name with quote and colon, texts up to
// the next quote (or backslash for the older devices' escaped member), numbers as unsigned
// decimals; an empty value or one that does not fit its field with its NUL is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "https_session.h"

namespace {

struct TextCase {
    const char *answer;
    const char *name;
    uint32_t size;
    uint32_t result;
    const char *value;
};

TEST(AnswerReaders, TextMembers)
{
    const TextCase cases[] = {
        {R"({"success":1,"sessionID":"S1"})", "sessionID", 65, 0, "S1"},
        {R"({"success":1,"sessionID":""})", "sessionID", 65, 1, ""},                 // empty
        {R"({"success":1,"sessionID":"abcd"})", "sessionID", 4, 1, ""},              // no room for the NUL
        {R"({"success":1,"sessionID":"abc"})", "sessionID", 4, 0, "abc"},
        {R"({"success":1,"sessionID":"S1)", "sessionID", 65, 1, ""},                 // no closing quote
        {R"({"success":1,"sessionID":7})", "sessionID", 65, 1, ""},                  // not a text
        {R"({"success":1,"xsessionID":"S9","sessionID":"S1"})", "sessionID", 65, 0, "S1"},
        {R"({"key":"K1","keyX":"K2"})", "key", 64, 0, "K1"},
    };
    for (const TextCase &tc : cases) {
        SCOPED_TRACE(tc.answer);
        char field[80];
        std::memset(field, 'x', sizeof(field));
        EXPECT_EQ(ProjectionHttpsReadText(tc.answer, tc.name, field, tc.size), tc.result);
        EXPECT_STREQ(field, tc.value);  // cleared first, also when refused
    }
}

TEST(AnswerReaders, EscapedSiteNameOfOlderDevices)
{
    const char *answer = R"({"success":1,"data":"{\"sitename\":\"Old Room\",\"x\":1}"})";
    char field[512];
    ASSERT_EQ(ProjectionHttpsReadEscapedText(answer, "sitename", field, sizeof(field)), 0u);
    EXPECT_STREQ(field, "Old Room");
    EXPECT_EQ(ProjectionHttpsReadEscapedText(R"({"sitename":"New"})", "sitename", field, sizeof(field)), 1u);
}

struct NumberCase {
    const char *answer;
    uint32_t result;
    uint32_t value;
};

TEST(AnswerReaders, NumberMembers)
{
    const NumberCase cases[] = {
        {R"({"auth":1})", 0, 1},           {R"({"auth":0,"reason":3})", 0, 0}, {R"({"auth": 42})", 0, 42},
        {R"({"auth":"1"})", 1, 0},         {R"({"reason":1})", 1, 0},          {R"({"auth":})", 1, 0},
        {R"({"auth":99999999999})", 0, 0xFFFFFFFFu},
    };
    for (const NumberCase &nc : cases) {
        SCOPED_TRACE(nc.answer);
        uint32_t v = 0;
        EXPECT_EQ(ProjectionHttpsReadNumber(nc.answer, "auth", &v), nc.result);
        if (nc.result == 0u) {
            EXPECT_EQ(v, nc.value);
        }
    }
    uint32_t v = 0;
    EXPECT_EQ(ProjectionHttpsReadNumber(nullptr, "auth", &v), 1u);
}

}  // namespace
