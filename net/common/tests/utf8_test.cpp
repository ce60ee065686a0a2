/*
 * Checks the conversions between UTF-8, UTF-16 and the locale's text, then the helpers that cut,
 * decode and measure UTF-8. The converters replace malformed input with U+FFFD and carry on, and
 * they return null only for the null inputs tried here. Each converted text is a separate block
 * that the test frees with KXUP_StrMemFree.
 */
#include "vyra_common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The terminating zero is left out of the result. It is also the only stop, so the input must be
// non-null and terminated.
std::vector<uint16_t> Units(const uint16_t *w)
{
    std::vector<uint16_t> v;
    for (size_t i = 0; w[i] != 0; ++i) {
        v.push_back(w[i]);
    }
    return v;
}

// U+1F600 becomes a pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and
// lower ten bits 0x200 give 0xDE00. Bad input costs one U+FFFD per byte, so the three-byte encoded
// surrogate yields three.
TEST(CommonUtf8, ToUtf16Table)
{
    struct Case {
        const char *utf8;
        std::vector<uint16_t> units;
    } cases[] = {
        {"", {}},
        {"aZ", {'a', 'Z'}},
        {"\xC3\xA9", {0x00E9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}}, // surrogate pair
        {"a\xFF" "b", {'a', 0xFFFD, 'b'}},      // invalid byte
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},         // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // encoded surrogate
        {"\xE2\x82", {0xFFFD, 0xFFFD}},         // cut character
    };
    for (const Case &c : cases) {
        uint16_t *w = KXUP_Utf8ToUnicodeW(c.utf8);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Units(w), c.units) << c.utf8;
        KXUP_StrMemFree(w);
        char *a = KXUP_Utf8ToUnicodeA(c.utf8);
        ASSERT_NE(a, nullptr);
        // The A variant returns the same 16-bit units behind a char pointer, so its result must
        // not be read as a byte string: 'a' already has a zero byte.
        EXPECT_EQ(Units(reinterpret_cast<const uint16_t *>(a)), c.units) << c.utf8;
        KXUP_StrMemFree(a);
    }
    EXPECT_EQ(KXUP_Utf8ToUnicodeW(nullptr), nullptr);
    EXPECT_EQ(KXUP_Utf8ToUnicodeA(nullptr), nullptr);
}

TEST(CommonUtf8, Utf16RoundTripAndLoneSurrogates)
{
    const char *text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80y";
    uint16_t *w = KXUP_Utf8ToUnicodeW(text);
    char *back = KXUP_UnicodeToUtf8(w);
    EXPECT_STREQ(back, text);
    KXUP_StrMemFree(w);
    KXUP_StrMemFree(back);
    const uint16_t lone[] = {'a', 0xD800, 'b', 0xDC00, 0};
    char *r = KXUP_UnicodeToUtf8(lone);
    // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
    EXPECT_STREQ(r, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    KXUP_StrMemFree(r);
    EXPECT_EQ(KXUP_UnicodeToUtf8(nullptr), nullptr);
}

// The locale of this system is UTF-8: the locale conversions are copies.
TEST(CommonUtf8, LocaleConversionsAreUtf8)
{
    char *l = KXUP_Utf8ToLocale("h\xC3\xA9");
    EXPECT_STREQ(l, "h\xC3\xA9");
    char *u = KXUP_LocaleToUtf8(l);
    EXPECT_STREQ(u, "h\xC3\xA9");
    uint16_t *w = KXUP_LocaleToUnicodeW(u);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[1], 0x00E9);
    char *b = KXUP_UnicodeToLocale(w);
    EXPECT_STREQ(b, "h\xC3\xA9");
    for (void *p : {static_cast<void *>(l), static_cast<void *>(u), static_cast<void *>(w), static_cast<void *>(b)}) {
        KXUP_StrMemFree(p);
    }
    EXPECT_EQ(KXUP_Utf8ToLocale(nullptr), nullptr);
}

// The length says where the text ends, and the character ending there is dropped even when whole.
// In "a", euro sign, "b", length 5 drops the "b", while 4 and 3 both cut back to "a". Length 0
// changes nothing and -1 empties the text.
TEST(CommonUtf8, CheckCutsTheLastCharacter)
{
    struct Case {
        std::string buf;
        int32_t length;
        int result;
        std::string left; // text up to the first NUL afterwards
    } cases[] = {
        {"abc", 3, 1, "ab"},
        {"abc", 2, 1, "a"},
        {"a\xE2\x82\xAC" "b", 5, 1, "a\xE2\x82\xAC"},
        {"a\xE2\x82\xAC" "b", 4, 1, "a"},   // complete last character lost too
        {"a\xE2\x82\xAC" "b", 3, 1, "a"},   // cut character dropped
        {"ab\xF0\x9F\x98\x80", 6, 1, "ab"},
        {std::string("\0abc", 4), 4, 0, ""},
        {"abc", -1, 1, ""},
        {"abc", 0, 1, "abc"},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(c.buf.begin(), c.buf.end());
        buf.push_back('\0');
        EXPECT_EQ(KXUP_Utf8Check(buf.data(), c.length), c.result) << c.buf;
        EXPECT_EQ(std::string(buf.data()), c.left) << c.buf;
    }
    EXPECT_EQ(KXUP_Utf8Check(nullptr, 5), 1);
}

TEST(CommonUtf8, FirstCharacterAndDisplayWidth)
{
    struct Case {
        const char *text;
        int bytes;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\x80", 1, 0x80},
        {"\xE2", 1, 0x2}, // cut by the terminator: nothing past it is read
    };
    for (const Case &c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8_to_unicode(c.text, &cp), c.bytes) << c.text;
        EXPECT_EQ(cp, c.cp) << c.text;
    }
    uint32_t cp = 0;
    EXPECT_EQ(utf8_to_unicode(nullptr, &cp), 0);
    EXPECT_EQ(utf8_to_unicode("a", nullptr), 0);

    // Width is counted, not characters: 1 for "a" and 2 each for the three-byte and four-byte
    // characters make 5.
    EXPECT_EQ(get_unicode_strlen("a\xE2\x82\xAC\xF0\x9F\x98\x80"), 5);
    EXPECT_EQ(get_unicode_strlen("\xC3\xA9x"), 2);
    EXPECT_EQ(get_unicode_strlen("\x80\xF8"), 2);
    EXPECT_EQ(get_unicode_strlen("a\xF0"), 3); // a cut four-byte character still counts 2
    EXPECT_EQ(get_unicode_strlen(nullptr), 0);
}

} // namespace
