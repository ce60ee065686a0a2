// Serialisation in full, head and tail modes, escaping, files, and the text buffer.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vyra_test_temp_dir.h"

namespace {

using xmltest::Doc;
using xmltest::Parse;
using xmltest::Text;

// The last child at each level is what matters here: a ends in c, and c is empty, so the path a, c
// is the one left open between head and tail.
const char kDoc[] = "<a x=\"1\"><b>v</b><c/></a>";

TEST(XmlTransform, FullHeadAndTailModes)
{
    Doc d = Parse(kDoc, true);
    ASSERT_NE(d, nullptr);
    char *t = nullptr;
    ASSERT_EQ(VQSP_XML_Transform(d.get(), &t), 0u);
    std::string full = Text(t);
    EXPECT_EQ(full, "<a x=\"1\">\n<b>v</b>\n<c/>\n</a>\n");
    // Head mode stops with the last path still open, so c is written as <c> and not <c/>. Tail
    // mode then supplies exactly the missing </c> and </a>.
    ASSERT_EQ(VQSP_XML_TransformHead(d.get(), &t), 0u);
    std::string head = Text(t);
    EXPECT_EQ(head, "<a x=\"1\">\n<b>v</b>\n<c>\n");
    ASSERT_EQ(VQSP_XML_TransformTail(d.get(), &t), 0u);
    std::string tail = Text(t);
    EXPECT_EQ(tail, "</c>\n</a>\n");
    // Head and tail together form a document that parses back to the same tree.
    Doc again = Parse(head + tail, false);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(VQSP_XML_Transform(again.get(), &t), 0u);
    // This differs from the full text above: c read back from a separate start and end tag is
    // written as a pair on two lines, not as <c/>.
    EXPECT_EQ(Text(t), "<a x=\"1\">\n<b>v</b>\n<c>\n</c>\n</a>\n");
}

TEST(XmlTransform, RoundTripOfAParsedDocument)
{
    // Writing adds line breaks, so the output can't be compared with this source. The test asks
    // for a fixed point instead: the first output, parsed and written again, must not change.
    const char *src = "<r a=\"q&quot;&lt;\" p:b='2'><p:x>t &amp; u</p:x><y><z>&#65;</z></y><w/></r>";
    Doc d = Parse(src, false);
    ASSERT_NE(d, nullptr);
    char *t = nullptr;
    ASSERT_EQ(VQSP_XML_Transform(d.get(), &t), 0u);
    std::string once = Text(t);
    Doc d2 = Parse(once, true);
    ASSERT_NE(d2, nullptr) << once;
    ASSERT_EQ(VQSP_XML_Transform(d2.get(), &t), 0u);
    EXPECT_EQ(Text(t), once);
}

TEST(XmlTransform, EscapingKeepsExistingReferences)
{
    XmlNode *e = nullptr;
    // &#65; is a valid reference and passes through untouched. 0x110000 is one above the last
    // Unicode code point, 0x10FFFF, so that ampersand is escaped as plain text.
    ASSERT_EQ(VQSP_XML_CreateNode(XML_NODE_ELEMENT, nullptr, "e", "a < b & c &#65; &#x110000; \"'>", &e), 0u);
    char *t = nullptr;
    ASSERT_EQ(VQSP_XML_Transform(e, &t), 0u);
    EXPECT_EQ(Text(t), "<e>a &lt; b &amp; c &#65; &amp;#x110000; &quot;&apos;&gt;</e>\n");
    VQSP_XML_FreeNode(e);
}

TEST(XmlTransform, MiddleNodeWritesOnlyItsSubtreeAndKeepsItsLinks)
{
    Doc d = Parse("<a><b><c>1</c></b><d/></a>", false);
    // b has both a parent and a next sibling, so output that strayed outside the subtree would
    // show a or d.
    XmlNode *b = d->firstChild;
    XmlNode *parent = b->parent;
    XmlNode *next = b->nextSibling;
    char *t = nullptr;
    ASSERT_EQ(VQSP_XML_Transform(b, &t), 0u);
    EXPECT_EQ(Text(t), "<b>\n<c>1</c>\n</b>\n");
    EXPECT_EQ(b->parent, parent);
    EXPECT_EQ(b->nextSibling, next);
    // A nameless node fails the call and still leaves the links restored.
    XmlNode *nameless = nullptr;
    ASSERT_EQ(VQSP_XML_CreateNode(XML_NODE_ELEMENT, nullptr, nullptr, nullptr, &nameless), 0u);
    b->firstChild->firstChild = nameless;  // linked by hand: the interface refuses nameless trees nowhere else
    nameless->parent = b->firstChild;
    b->firstChild->lastChild = nameless;
    // A marker that is never dereferenced: finding it unchanged shows that a failed call leaves
    // the output pointer alone.
    t = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(VQSP_XML_Transform(b, &t), XML_E_PARAM);
    EXPECT_EQ(t, reinterpret_cast<char *>(0x1));
    EXPECT_EQ(b->parent, parent);
    EXPECT_EQ(b->nextSibling, next);
}

TEST(XmlTransformFile, WritesTheFileAndRefusesLongPaths)
{
    vyra::test::TempDir dir;
    Doc d = Parse(kDoc, false);
    std::string path = dir.path() + "/out.xml";
    ASSERT_EQ(VQSP_XML_TransformFile(d.get(), path.c_str()), 0u);
    std::stringstream got;
    got << std::ifstream(path).rdbuf();
    EXPECT_EQ(got.str(), "<a x=\"1\">\n<b>v</b>\n<c/>\n</a>\n");
    std::string longPath = dir.path() + "/" + std::string(300, 'n') + ".xml";
    EXPECT_EQ(VQSP_XML_TransformFile(d.get(), longPath.c_str()), XML_E_PARAM);
    // This path passes the length check and fails only at opening, because its folder doesn't
    // exist, hence the different code.
    EXPECT_EQ(VQSP_XML_TransformFile(d.get(), (dir.path() + "/missing/dir/out.xml").c_str()), XML_E_FILE_OPEN);
}

TEST(XmlTextBuffer, GrowthInsertAndAssign)
{
    XmlTextBuffer b;
    XML_MembufInit(&b);
    EXPECT_EQ(b.growStep, 1024u);
    // One byte more than growStep, so a single step can't hold it and the capacity becomes the
    // needed 1025.
    std::string big(1025, 'x');
    ASSERT_EQ(XML_MemBufAppendStr(&b, big.c_str()), 0u);
    EXPECT_EQ(b.capacity, 1025u);
    EXPECT_EQ(b.length, 1025u);
    char c = 'y';
    ASSERT_EQ(XML_MemBufAppend(&b, &c), 0u);
    // The buffer was full, so one more byte adds a whole step: 1025 + 1024 = 2049.
    EXPECT_EQ(b.capacity, 1025u + 1024u);
    ASSERT_EQ(XML_MemBufAssignStr(&b, "hello"), 0u);
    EXPECT_STREQ(b.data, "hello");
    EXPECT_EQ(b.capacity, 5u + 1024u);  // shrunk: the spare room exceeded the step
    // Offset 5 equals the length, which is allowed and appends.
    ASSERT_EQ(XML_MemBufInsert(&b, "XY", 2, 5), 0u);
    EXPECT_STREQ(b.data, "helloXY");
    ASSERT_EQ(XML_MemBufInsert(&b, "--", 2, 0), 0u);
    EXPECT_STREQ(b.data, "--helloXY");
    // The text is now 9 characters long, so offset 10 lies past the end and is refused.
    EXPECT_EQ(XML_MemBufInsert(&b, "z", 1, 10), XML_E_PARAM);
    EXPECT_EQ(XML_MemBufAppend(nullptr, &c), XML_E_PARAM);
    ASSERT_EQ(XML_MemBufAssign(&b, nullptr, 0), 0u);
    EXPECT_EQ(b.data, nullptr);
    XML_MembufDestroy(&b);
}

}  // namespace
