/*
 * Checks the string helpers for what they return, what they change in place and which results the
 * caller must free. Concatenation, duplication and filled allocation hand out new blocks that go
 * back through KXUP_StrMemFree. Case conversion and tokenizing work inside the caller's own array,
 * so those tests use writable arrays instead of literals.
 */
#include "vyra_common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An empty text ends the list only after the first position: an empty first text still lets "cd"
// through, while a null first text gives null.
TEST(CommonString, ConcatStopsAtTheFirstEmptyOrNullText)
{
    struct Case {
        const char *a, *b, *c, *d;
        const char *expected;
    } cases[] = {
        {"ab", "cd", "", "ef", "abcd"},
        {"ab", "cd", "ef", nullptr, "abcdef"},
        {"ab", nullptr, "cd", nullptr, "ab"},
        {"", "cd", nullptr, nullptr, "cd"},
    };
    for (const Case &c : cases) {
        // The cast null ends the argument list for rows whose four texts are all non-null.
        char *s = KSOP_StrConcat(c.a, c.b, c.c, c.d, static_cast<const char *>(nullptr));
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected);
        KXUP_StrMemFree(s);
    }
    EXPECT_EQ(KSOP_StrConcat(nullptr, "x", static_cast<const char *>(nullptr)), nullptr);
}

TEST(CommonString, DupOfNullIsANewEmptyText)
{
    char *e = KSOP_StrDupEx(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    char *d = KSOP_StrDupEx("copy me");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, "copy me");
    KXUP_StrMemFree(e);
    KXUP_StrMemFree(d);
}

TEST(CommonString, MallocFillsEveryByte)
{
    auto *p = static_cast<unsigned char *>(KSOP_MemTypeMallocS(37, 0x5A, 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(p[i], 0x5A) << i;
    }
    KXUP_StrMemFree(p);
}

TEST(CommonString, CaseConversionTouchesOnlyAsciiLetters)
{
    char text[] = "aZ09\xC3\xA9-x";
    EXPECT_EQ(KSOP_StrToUper(text), text);
    EXPECT_STREQ(text, "AZ09\xC3\xA9-X");
    EXPECT_STREQ(KSOP_StrToLower(text), "az09\xC3\xA9-x");
    EXPECT_EQ(KSOP_StrToUper(nullptr), nullptr);
    EXPECT_EQ(KSOP_StrToLower(nullptr), nullptr);
    EXPECT_EQ(KSOP_CharToLower('Q'), 'q');
    // '[' is 0x5B, the code right after 'Z', so it catches a letter range that is one too wide.
    EXPECT_EQ(KSOP_CharToUpper('['), '[');
}

TEST(CommonString, ComparisonAndSearchFollowTheCLibrary)
{
    EXPECT_EQ(KSOP_StriCmp("Host", "hOST"), 0);
    EXPECT_LT(KSOP_StriCmp("abc", "ABD"), 0);
    EXPECT_EQ(KSOP_StriNCmp("HostA", "hostB", 4), 0);
    EXPECT_NE(KSOP_StriNCmp("HostA", "hostB", 5), 0);
    const char *t = "a/b/c";
    EXPECT_EQ(KSOP_StrChr(t, '/'), t + 1);
    EXPECT_EQ(KSOP_StrrChr(t, '/'), t + 3);
    // The character argument counts as char: 0x12F is '/' (0x2F) after narrowing.
    EXPECT_EQ(KSOP_StrChr(t, 0x12F), t + 1);
    EXPECT_EQ(KSOP_StrStr(t, "b/"), t + 2);
}

TEST(CommonString, TokenizerKeepsItsPositionInTheCallersContext)
{
    char a[] = "k1=v1;k2=v2";
    char b[] = "x y";
    char *ca = nullptr;
    char *cb = nullptr;
    EXPECT_STREQ(KSOP_StrTok_S(a, ";", &ca), "k1=v1");
    EXPECT_STREQ(KSOP_StrTok_S(b, " ", &cb), "x");
    // The two texts are read in turn. With one position shared between them, this call would carry
    // on in b instead of returning k2=v2.
    EXPECT_STREQ(KSOP_StrTok_S(nullptr, ";", &ca), "k2=v2");
    EXPECT_STREQ(KSOP_StrTok_S(nullptr, " ", &cb), "y");
    EXPECT_EQ(KSOP_StrTok_S(nullptr, ";", &ca), nullptr);
}

} // namespace
