// The simple tree: what its parser builds and refuses by phase, files, and the node calls.
#include "vyra_qxml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace {

// Deleter for Tree, so that nodes are released through qxmlNode_free even when a failed ASSERT
// leaves a test early.
struct QxmlFree {
    void operator()(QxmlNode *n) const { qxmlNode_free(n); }
};
using Tree = std::unique_ptr<QxmlNode, QxmlFree>;

// A failed parse is recorded without stopping the test and gives an empty Tree, so callers check
// for nullptr before reading nodes.
Tree ParseOk(const char *text)
{
    QxmlNode *root = nullptr;
    uint32_t r = qxmlParseBufferEx(text, &root);
    EXPECT_EQ(r, QXML_OK) << text;
    return Tree(r == QXML_OK ? root : nullptr);
}

TEST(QxmlParse, RawTreeWithAttributesInOrder)
{
    Tree t = ParseOk("<?xml version=\"1.0\"?>\n<p:a x='1' y=\"2\"><b>t &lt; u </b><c/></p:a>");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "p:a");
    // The lookup name is compared with the part after the prefix: "a" matches p:a, while the full
    // "p:a" does not, although name stores it whole.
    EXPECT_EQ(qxmlNode_matchByName(t.get(), "a"), 1u);
    EXPECT_EQ(qxmlNode_matchByName(t.get(), "p:a"), 0u);
    ASSERT_NE(t->firstAttr, nullptr);
    EXPECT_STREQ(t->firstAttr->name, "x");
    EXPECT_STREQ(t->firstAttr->value, "1");
    EXPECT_STREQ(t->firstAttr->next->name, "y");
    EXPECT_EQ(t->firstAttr->next->owner, t.get());
    QxmlNode *b = qxmlNode_getChild(t.get());
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(qxmlNode_getValue(b), "t &lt; u ");  // raw, trailing blank kept
    ASSERT_NE(b->next, nullptr);
    EXPECT_STREQ(b->next->name, "c");
    // An element without text has a null value, not an empty string.
    EXPECT_EQ(b->next->value, nullptr);
    EXPECT_EQ(b->next->prev, b);
    EXPECT_EQ(qxmlNode_GetNumOfChildNode(t.get()), 2u);
    QxmlNode *found = nullptr;
    EXPECT_EQ(qxmlNode_GetChildNodeByName(t.get(), "c", &found), QXML_OK);
    EXPECT_EQ(found, b->next);
    EXPECT_EQ(qxmlNode_GetChildNodeByName(t.get(), "d", &found), QXML_NOT_FOUND);
    // A miss clears the output, which still held c from the call before.
    EXPECT_EQ(found, nullptr);
    std::string walk;
    // The walk is in document order: the node itself, its children, then its next sibling. It ends
    // with nullptr after c.
    for (QxmlNode *n = t.get(); n != nullptr; n = node_iterator(n)) {
        walk += n->name;
        walk += ',';
    }
    EXPECT_EQ(walk, "p:a,b,c,");
    EXPECT_EQ(node_iterator(b), b->next);
}

struct CodeCase {
    const char *name;
    const char *text;
    uint32_t code;
};

class QxmlCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(QxmlCodes, ResultByPhase)
{
    // A marker address that is compared but not dereferenced: on failure the parser must leave the
    // output as it was, and on success it replaces the marker with a tree to free.
    QxmlNode *root = reinterpret_cast<QxmlNode *>(0x1);
    EXPECT_EQ(qxmlParseBufferEx(GetParam().text, &root), GetParam().code) << GetParam().text;
    if (GetParam().code != QXML_OK) {
        EXPECT_EQ(root, reinterpret_cast<QxmlNode *>(0x1));
    } else {
        qxmlNode_free(root);
    }
}

// The code tells where parsing stopped: before the first element it is QXML_PROLOG_ERROR, from
// there on QXML_BODY_ERROR, and QXML_NO_ELEMENT when the text is acceptable but holds no element.
// The same comment ending in three dashes gives the first code ahead of <a/> and the second inside
// <a>. Repeated attributes, a missing blank between attributes and an unclosed root are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, QxmlCodes,
    testing::Values(CodeCase{"empty", "", QXML_BAD_PARAM}, CodeCase{"only_comments", "  <!-- x -->  ", QXML_NO_ELEMENT},
                    CodeCase{"upper_decl", "<?XML version='1'?><a/>", QXML_PROLOG_ERROR},
                    CodeCase{"decl_no_blank", "<?xml?><a/>", QXML_PROLOG_ERROR},
                    CodeCase{"late_decl", "<!-- c --><?xml version='1'?><a/>", QXML_PROLOG_ERROR},
                    CodeCase{"dash_comment_prolog", "<!-- c---><a/>", QXML_PROLOG_ERROR},
                    CodeCase{"dash_comment_body", "<a><!-- c---></a>", QXML_BODY_ERROR},
                    CodeCase{"text_then_child", "<a>t<b/></a>", QXML_BODY_ERROR},
                    CodeCase{"text_after_root", "<a></a>t", QXML_BODY_ERROR},
                    CodeCase{"newline_before_attr", "<a\nx='1'/>", QXML_BODY_ERROR},
                    CodeCase{"tab_before_attr", "<a\tx='1'></a>", QXML_BODY_ERROR},
                    CodeCase{"blank_before_attr", "<a x='1'/>", QXML_OK},
                    CodeCase{"other_end", "<abc></ab>", QXML_BODY_ERROR},
                    CodeCase{"only_start", "<a>", QXML_OK}, CodeCase{"attrs_no_blank", "<a x='1'y='2'/>", QXML_OK},
                    CodeCase{"repeated_attr", "<a x='1' x='2'/>", QXML_OK},
                    CodeCase{"lt_in_attr", "<a x='<>'/>", QXML_OK}, CodeCase{"stray_gt", "<a>></a>", QXML_BODY_ERROR},
                    CodeCase{"open_doctype", "<!DOCTYPE a [", QXML_PROLOG_ERROR},
                    CodeCase{"doctype_only", "<!DOCTYPE a>", QXML_NO_ELEMENT}));

TEST(QxmlParse, SiblingsAtTopLevelAndOpenRoot)
{
    // A second top-level element is not an error; it hangs on the first through next.
    Tree two = ParseOk("<a/><b/>");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->next, nullptr);
    EXPECT_STREQ(two->next->name, "b");
    Tree open = ParseOk("<a>");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->firstChild, nullptr);
    QxmlAttribute *attr = nullptr;
    Tree rep = ParseOk("<a x='1' x='2'/>");
    // With equal names the lookup returns the first attribute, "1"; the second can be reached
    // through next.
    ASSERT_EQ(qxmlNode_GetAttributeByName(rep.get(), "x", &attr), QXML_OK);
    EXPECT_STREQ(attr->value, "1");
    EXPECT_STREQ(attr->next->value, "2");
}

TEST(QxmlParse, BufferVariantsAndFiles)
{
    // The text is a local array that outlives the tree parsed from it, so nodes pointing into it
    // would stay valid until the free.
    char inPlace[] = "  <r><v>1</v></r>";
    QxmlNode *r = qxmlParseBufferWithNoCopy(inPlace);
    ASSERT_NE(r, nullptr);
    qxmlNode_free(r);
    char noTag[] = "text";
    EXPECT_EQ(qxmlParseBufferWithNoCopy(noTag), nullptr);
    EXPECT_EQ(qxmlParseBuffer(nullptr), nullptr);
    QxmlNode *out = reinterpret_cast<QxmlNode *>(0x1);
    char bad[] = "<a>t<b/></a>";
    // Unlike qxmlParseBufferEx, which keeps the caller's pointer on failure, this call leaves
    // nullptr in it.
    EXPECT_EQ(Parser_LoadBuffer(&out, bad), QXML_BODY_ERROR);
    EXPECT_EQ(out, nullptr);  // cleared first

    vyra::test::TempDir dir;
    std::string path = dir.path() + "/t.xml";
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the load.
    std::ofstream(path) << "<cfg><k>v</k></cfg>";
    QxmlNode *doc = qxmlLoadDocument(path.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->firstChild->value, "v");
    qxmlNode_free(doc);
    std::string empty = dir.path() + "/e.xml";
    std::ofstream(empty).close();
    // An empty file is a prolog error, whereas an empty string given to qxmlParseBufferEx is
    // QXML_BAD_PARAM.
    EXPECT_EQ(qxmlLoadDocumentEx(empty.c_str(), &out), QXML_PROLOG_ERROR);
    EXPECT_EQ(qxmlLoadDocumentEx((dir.path() + "/none.xml").c_str(), &out), QXML_FILE_OPEN);
    EXPECT_EQ(qxmlLoadDocumentEx(nullptr, &out), QXML_BAD_PARAM);
}

TEST(QxmlNodes, ValuesChangeInPlaceOrByCopy)
{
    QxmlNode *n = nullptr;
    ASSERT_EQ(qxmlNode_createNode(&n), QXML_OK);
    ASSERT_EQ(qxmlNode_initValue(n, "abcd"), QXML_OK);
    // The new value has the same four characters as "abcd", so it is written over the old one and
    // the pointer stays. The 12 characters of "longer value" do not fit, so a pointer to the value
    // must not be kept across a change.
    char *storage = n->value;
    ASSERT_EQ(qxmlNode_changeValue(n, "wxyz"), QXML_OK);
    EXPECT_EQ(n->value, storage);
    EXPECT_STREQ(n->value, "wxyz");
    ASSERT_EQ(qxmlNode_changeValue(n, "longer value"), QXML_OK);
    EXPECT_STREQ(n->value, "longer value");
    ASSERT_EQ(qxmlNode_changeValue(n, nullptr), QXML_OK);
    EXPECT_EQ(n->value, nullptr);
    EXPECT_EQ(qxmlNode_SetName(nullptr, "x"), QXML_BAD_PARAM);
    qxmlNode_free(n);
}

TEST(QxmlNodes, RemoveChildAndSingleNodeMendLinks)
{
    Tree t = ParseOk("<a><b><x/></b><c/><d/></a>");
    QxmlNode *b = t->firstChild;
    QxmlNode *c = b->next;
    QxmlNode *removed = nullptr;
    // c is a sibling of b, not its child, so the call finds nothing and the tree keeps its links.
    EXPECT_EQ(qxmlNode_removeChild(b, c, &removed), QXML_NOT_FOUND);
    EXPECT_EQ(t->firstChild, b);
    ASSERT_EQ(qxmlNode_removeChild(t.get(), b, &removed), QXML_OK);
    EXPECT_EQ(removed, b);
    EXPECT_EQ(t->firstChild, c);
    EXPECT_EQ(c->prev, nullptr);
    // A removed node belongs to the caller: freeing t no longer reaches b.
    qxmlNode_free(b);  // with its child x
    // No node is handed back here, and c is not used after this call; the checks go through t.
    ASSERT_EQ(qxmlNode_removeSingleNode(c), QXML_OK);
    ASSERT_NE(t->firstChild, nullptr);
    EXPECT_STREQ(t->firstChild->name, "d");
    EXPECT_EQ(t->firstChild->prev, nullptr);
    QxmlAttribute *a = nullptr;
    ASSERT_EQ(qxmlAttribute_CreateAttr(&a), QXML_OK);
    ASSERT_EQ(qxmlAttribute_SetName(a, "k"), QXML_OK);
    ASSERT_EQ(qxmlNode_AppendAttr(a, t.get()), QXML_OK);
    qxmlNode_removeSingleAttr(a);
    EXPECT_EQ(t->firstAttr, nullptr);
    char *s = qxmlCloneDOMString("copy");
    EXPECT_STREQ(s, "copy");
    qxmlFreeDOMString(s);
}

// The parser accepts unclosed elements, so 100000 start tags give a chain with one node per level.
// The check is the destructor of t at the end of the test: a free that recursed per level could
// overflow the stack.
TEST(QxmlFree, DeepChainFreedWithoutRecursion)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "<e>";
    }
    Tree t = ParseOk(text.c_str());
    ASSERT_NE(t, nullptr);
}

}  // namespace
