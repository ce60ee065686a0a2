// The parser: the tree it builds, its syntax errors, entities, CDATA, files; heap and session
// documents alike.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vyra_test_temp_dir.h"

namespace {

using xmltest::Doc;
using xmltest::Parse;

// The parameter picks the parse call, true for the session one and false for the heap one. The
// expectations are shared, so both must build the same tree.
class XmlParseBoth : public testing::TestWithParam<bool> {};

TEST_P(XmlParseBoth, AttributesChildrenTextAndEntities)
{
    Doc d = Parse("<?xml version=\"1.0\"?>\n<!-- c -->\n<a x='1' y=\"2\">\n  <b>t&amp;u</b>\n  <c/>\n</a>\n", GetParam());
    ASSERT_NE(d, nullptr);
    XmlNode *a = d.get();
    // The root element is itself the document node and carries the element's name; there is no
    // extra node above it.
    EXPECT_EQ(a->kind, XML_NODE_DOCUMENT);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->session != nullptr, GetParam());
    const char *v = nullptr;
    // A null prefix and an empty one both mean "no prefix": x is looked up with the first, y with
    // the second.
    ASSERT_EQ(VQSP_XML_GetAttr(a, nullptr, "x", &v), 0u);
    EXPECT_STREQ(v, "1");
    ASSERT_EQ(VQSP_XML_GetAttr(a, "", "y", &v), 0u);
    EXPECT_STREQ(v, "2");
    XmlNode *b = VQSP_XML_GetNodeFirstChild(a);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "b");
    EXPECT_STREQ(b->value, "t&u");
    XmlNode *c = VQSP_XML_GetNodeNextSibling(b);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "c");
    EXPECT_EQ(c->value, nullptr);
    EXPECT_EQ(VQSP_XML_GetNodeLastChild(a), c);
    EXPECT_EQ(c->prevSibling, b);
    EXPECT_EQ(c->parent, a);
    // The line breaks and indentation between the children are not kept as text of a. Real text
    // beside a child is a syntax error, so indented documents depend on this.
    EXPECT_EQ(a->value, nullptr);
}

// Prefix and local name are stored apart. No namespace declaration is needed: p and q are not
// declared here and the parse succeeds.
TEST_P(XmlParseBoth, PrefixesSplitAtTheFirstColon)
{
    Doc d = Parse("<p:a p:k=\"v\"><q:b>z</q:b></p:a>", GetParam());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "a");
    EXPECT_STREQ(d->prefix, "p");
    EXPECT_STREQ(d->firstAttr->prefix, "p");
    EXPECT_STREQ(d->firstAttr->name, "k");
    EXPECT_STREQ(d->firstChild->prefix, "q");
    EXPECT_STREQ(d->firstChild->name, "b");
}

INSTANTIATE_TEST_SUITE_P(HeapAndSession, XmlParseBoth, testing::Bool());

struct ValueCase {
    const char *name;
    const char *text;
    const char *value;  // of the first child of the root
};

class XmlTextValue : public testing::TestWithParam<ValueCase> {};

TEST_P(XmlTextValue, ValueOfTheFirstChild)
{
    for (bool session : {false, true}) {
        // Kept so that a failed parse prints its result code in hex.
        uint32_t code = 0;
        Doc d = Parse(GetParam().text, session, &code);
        ASSERT_NE(d, nullptr) << std::hex << code;
        ASSERT_NE(d->firstChild, nullptr);
        EXPECT_STREQ(d->firstChild->value, GetParam().value);
    }
}

// The lambda makes name the test's name, so names must be unique and use letters, digits and
// underscores. Numeric references become UTF-8: &#x41; is 65, "A", and &#xE9; becomes the two
// bytes C3 A9. CDATA is taken as it stands, so &amp; stays five characters there. In
// newline_dropped the leading line break and tab go, but the two spaces after them remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTextValue,
    testing::Values(ValueCase{"numeric", "<r><v>&#x41;&#66;</v></r>", "AB"},
                    ValueCase{"utf8", "<r><v>&#xE9;&#x20AC;&#x1F600;</v></r>", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                    ValueCase{"cdata", "<r><v><![CDATA[<b>&amp;</b>]]></v></r>", "<b>&amp;</b>"},
                    ValueCase{"spaces_only", "<r><v>   </v></r>", "   "},
                    ValueCase{"leading_spaces_kept", "<r><v>  x y </v></r>", "  x y "},
                    ValueCase{"newline_dropped", "<r><v>\n\t  x</v></r>", "  x"},
                    ValueCase{"named", "<r><v>&lt;&gt;&apos;&quot;</v></r>", "<>'\""}),
    [](const auto &info) { return std::string(info.param.name); });

struct ErrorCase {
    const char *name;
    const char *text;
};

class XmlSyntaxError : public testing::TestWithParam<ErrorCase> {};

// Both parse calls must leave the caller's pointer alone on a syntax error, so there is no partial
// tree to free. The marker address shows any write to it.
TEST_P(XmlSyntaxError, FailsWholeAndReturnsNothing)
{
    for (bool session : {false, true}) {
        XmlNode *root = reinterpret_cast<XmlNode *>(0x1);
        uint32_t r = session ? VQSP_XML_ParseEx(GetParam().text, &root) : VQSP_XML_Parse(GetParam().text, &root);
        EXPECT_EQ(r, XML_E_SYNTAX) << GetParam().text;
        EXPECT_EQ(root, reinterpret_cast<XmlNode *>(0x1));
    }
}

// The numeric cases sit at the edges of what XML allows: 1 is a forbidden control character, D800
// is a surrogate, and 110000 is one past the last code point, 10FFFF. Duplicate attributes and a
// missing blank between attributes fail here, although the simple tree's parser takes both.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlSyntaxError,
    testing::Values(ErrorCase{"text_after_child", "<a><b/>t</a>"}, ErrorCase{"text_before_child", "<a>t<b/></a>"},
                    ErrorCase{"attr_without_blank", "<a x=\"1\"y=\"2\"/>"},
                    ErrorCase{"duplicate_attr", "<a x=\"1\" x=\"2\"/>"},
                    ErrorCase{"code_point_1", "<a>&#1;</a>"}, ErrorCase{"surrogate", "<a>&#xD800;</a>"},
                    ErrorCase{"unknown_entity", "<a>&nbsp;</a>"}, ErrorCase{"no_digits", "<a>&#;</a>"},
                    ErrorCase{"too_big", "<a>&#x110000;</a>"}, ErrorCase{"bare_amp", "<a>a & b</a>"},
                    ErrorCase{"ends_after_start", "<a>"}, ErrorCase{"other_end_name", "<a></b>"},
                    ErrorCase{"open_cdata", "<a><![CDATA[x</a>"}, ErrorCase{"open_comment", "<!-- x <a/>"},
                    ErrorCase{"bad_comment", "<!-- x---><a/>"}, ErrorCase{"open_pi", "<?x <a/>"},
                    ErrorCase{"xml_decl_open", "<?xml version='1.0' <a/>"},
                    ErrorCase{"empty_prefix", "<:a/>"}, ErrorCase{"empty_local", "<a: x='1'/>"},
                    ErrorCase{"lt_in_attrs", "<a x='1' <b/>"}, ErrorCase{"no_element", "   "},
                    ErrorCase{"unclosed_doctype", "<!DOCTYPE a [<!ENTITY x 'y'>"},
                    ErrorCase{"attr_no_quote", "<a x=1/>"}),
    [](const auto &info) { return std::string(info.param.name); });

// The root is left open in both cases, but the bare "<a>" of ends_after_start fails, while text
// that ends after a closed child gives a tree.
TEST(XmlParse, EndAfterAClosedChildKeepsTheTreeBuiltSoFar)
{
    Doc d = Parse("<a><b>x</b>", false);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->firstChild, nullptr);
    EXPECT_STREQ(d->firstChild->value, "x");
}

TEST(XmlParse, DoctypeIsSkippedAndExternalEntitiesNeverRead)
{
    // The second entity holds a quoted ">", which must not end the skipped declaration early;
    // otherwise the rest of the DOCTYPE would be read as content.
    Doc d = Parse("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\"> <!ENTITY y \">\">]><a>ok</a>", false);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->value, "ok");
    uint32_t code = 0;
    // Skipped declarations define nothing, so &x; is an unknown entity. The returned Doc is
    // dropped at once, as the code alone matters.
    Parse("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>", false, &code);
    EXPECT_EQ(code, XML_E_SYNTAX);
}

TEST(XmlParse, NestingDeeperThanTheBoundFails)
{
    std::string ok, deep;
    // The bound includes the root: XML_MAX_DEPTH elements nested in one another still parse.
    for (uint32_t i = 0; i < XML_MAX_DEPTH; ++i) {
        ok += "<e>";
    }
    for (uint32_t i = 0; i < XML_MAX_DEPTH; ++i) {
        ok += "</e>";
    }
    for (uint32_t i = 0; i <= XML_MAX_DEPTH; ++i) {
        deep += "<e>";
    }
    EXPECT_NE(Parse(ok, true), nullptr);
    uint32_t code = 0;
    EXPECT_EQ(Parse(deep, false, &code), nullptr);
    EXPECT_EQ(code, XML_E_SYNTAX);
}

TEST(XmlParse, ArgumentsAndEmptyTextRefused)
{
    XmlNode *root = nullptr;
    EXPECT_EQ(VQSP_XML_Parse(nullptr, &root), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_Parse("<a/>", nullptr), XML_E_PARAM);
    // Empty text is a bad argument, while the blank text of no_element reaches the parser and
    // gives XML_E_SYNTAX.
    EXPECT_EQ(VQSP_XML_ParseEx("", &root), XML_E_PARAM);
}

TEST(XmlParse, SecondRootBecomesSiblingOfTheDocumentRoot)
{
    Doc d = Parse("<a/><b/>", false);
    ASSERT_NE(d, nullptr);
    // A tree whose root has a sibling can be read but refuses changes, as
    // NotStandaloneTreeRefusesChanges shows.
    ASSERT_NE(d->nextSibling, nullptr);
    EXPECT_STREQ(d->nextSibling->name, "b");
}

TEST(XmlParseFile, ReadsThroughTheHooksAndReportsFileFaults)
{
    vyra::test::TempDir dir;
    std::string path = dir.path() + "/doc.xml";
    std::ofstream(path) << "<cfg><item k=\"v\">1</item></cfg>";
    XmlNode *root = nullptr;
    ASSERT_EQ(VQSP_XML_ParseFileEx(path.c_str(), &root), 0u);
    EXPECT_STREQ(root->firstChild->value, "1");
    // root is reused by the next parse, so the first tree has to be freed before its pointer is
    // overwritten.
    VQSP_XML_FreeNode(root);
    ASSERT_EQ(VQSP_XML_ParseFile(path.c_str(), &root), 0u);
    VQSP_XML_FreeNode(root);
    std::string empty = dir.path() + "/empty.xml";
    std::ofstream(empty).close();
    // An empty file counts as a syntax error, not as a bad argument like an empty string.
    EXPECT_EQ(VQSP_XML_ParseFile(empty.c_str(), &root), XML_E_SYNTAX);
    EXPECT_EQ(VQSP_XML_ParseFile((dir.path() + "/missing.xml").c_str(), &root), XML_E_FILE_OPEN);
}

TEST(XmlMemSession, BlocksDoubleAndHandOutAlignedMemory)
{
    XmlMemSession *s = XML_MemSessionBegin(64);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(XML_MemSpecialMalloc(s, 0), nullptr);
    // An odd size comes first on purpose: b must start at a rounded-up offset, such as 16, and not
    // at 3.
    void *a = XML_MemSpecialMalloc(s, 3);
    void *b = XML_MemSpecialMalloc(s, 40);
    void *c = XML_MemSpecialMalloc(s, 200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    for (void *p : {a, b, c}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    }
    ASSERT_NE(s->first->next, nullptr);
    EXPECT_EQ(s->first->next->size, 256u);  // 64 doubled until 200 fits
    // These results are the reverse of the VQSP_XML_ calls: 1 means the session was ended, 0 that
    // there was none.
    EXPECT_EQ(XML_MemSessionEnd(s), 1u);
    EXPECT_EQ(XML_MemSessionEnd(nullptr), 0u);
    // A small request that no block can take still doubles the block size.
    s = XML_MemSessionBegin(64);
    // This request takes the whole first block, so the next 16 bytes need a new one. Its size is
    // 128, although 64 would have been enough.
    ASSERT_NE(XML_MemSpecialMalloc(s, 64), nullptr);
    ASSERT_NE(XML_MemSpecialMalloc(s, 16), nullptr);
    ASSERT_NE(s->first->next, nullptr);
    EXPECT_EQ(s->first->next->size, 128u);
    XML_MemSessionEnd(s);
    EXPECT_EQ(XML_MemSessionBegin(0), nullptr);
}

}  // namespace
