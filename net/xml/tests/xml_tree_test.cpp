// Building, linking and reading trees through the exported calls: links, attributes, typed
// values, path lookup, clones, the name table and the version.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using xmltest::Doc;
using xmltest::Parse;

// The node belongs to no tree yet: the caller links it into one or frees it. A failed creation is
// recorded but does not stop the test, and nullptr comes back.
XmlNode *Element(const char *name, const char *value = nullptr)
{
    XmlNode *n = nullptr;
    EXPECT_EQ(VQSP_XML_CreateNode(XML_NODE_ELEMENT, nullptr, name, value, &n), 0u);
    return n;
}

TEST(XmlLinks, FirstChildAppendAndSiblingsKeepEveryLinkConsistent)
{
    XmlNode *rootRaw = nullptr;
    ASSERT_EQ(VQSP_XML_CreateNodeEx(nullptr, XML_NODE_DOCUMENT, nullptr, "root", nullptr, &rootRaw), 0u);
    // Owned from here on, so a failed ASSERT further down still frees the root and what has been
    // linked under it.
    Doc root(rootRaw);
    // The children are added out of order to use each way of linking: b is appended, a goes in
    // front, d after b, c before d. The list grows as b, ab, abd, abcd.
    XmlNode *b = Element("b");
    ASSERT_EQ(VQSP_XML_AppendChildNode(root.get(), b), 0u);
    XmlNode *a = Element("a");
    ASSERT_EQ(VQSP_XML_AddFirstChildNode(root.get(), a), 0u);
    EXPECT_EQ(b->prevSibling, a);  // the former first child points back to the new one
    XmlNode *d = Element("d");
    ASSERT_EQ(VQSP_XML_AddNextSiblingNode(b, d), 0u);
    // Inserting after the last child must also move the parent's lastChild.
    EXPECT_EQ(root->lastChild, d);
    XmlNode *c = Element("c");
    ASSERT_EQ(VQSP_XML_AddPrevSiblingNode(d, c), 0u);
    std::string order;
    // The walk goes forward and checks the backward link and the parent at each step, so a link
    // mended in one direction alone shows up.
    for (XmlNode *n = root->firstChild; n != nullptr; n = n->nextSibling) {
        order += n->name;
        if (n->nextSibling != nullptr) {
            EXPECT_EQ(n->nextSibling->prevSibling, n);
        }
        EXPECT_EQ(n->parent, root.get());
    }
    EXPECT_EQ(order, "abcd");
    uint32_t count = 0;
    ASSERT_EQ(VQSP_XML_GetNodeChildNum(root.get(), &count), 0u);
    EXPECT_EQ(count, 4u);

    // Refusals: own sibling, an already linked node, a sibling of the root, a document root.
    EXPECT_EQ(VQSP_XML_AddNextSiblingNode(b, b), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_AppendChildNode(a, c), XML_E_PARAM);
    XmlNode *loose = Element("x");
    EXPECT_EQ(VQSP_XML_AddNextSiblingNode(root.get(), loose), XML_E_PARAM);
    XmlNode *otherDoc = nullptr;
    ASSERT_EQ(VQSP_XML_CreateNodeEx(nullptr, XML_NODE_DOCUMENT, nullptr, "o", nullptr, &otherDoc), 0u);
    EXPECT_EQ(VQSP_XML_AppendChildNode(a, otherDoc), XML_E_PARAM);
    // A refused call does not take the node over, so both are still the test's to free.
    VQSP_XML_FreeNode(otherDoc);
    VQSP_XML_FreeNode(loose);

    // Removing the first and the last child updates the parent's ends.
    ASSERT_EQ(VQSP_XML_RemoveNode(a), 0u);
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(b->prevSibling, nullptr);
    VQSP_XML_FreeNode(a);
    ASSERT_EQ(VQSP_XML_FreeNode(d), 0u);  // unlinks, then frees
    EXPECT_EQ(root->lastChild, c);
    EXPECT_EQ(c->nextSibling, nullptr);
    EXPECT_EQ(VQSP_XML_RemoveNode(root.get()), XML_E_PARAM);
}

// Two top-level elements give a root with a sibling, and such a tree accepts neither a new child
// nor a new attribute. c therefore stays with the test, which frees it.
TEST(XmlLinks, NotStandaloneTreeRefusesChanges)
{
    Doc d = Parse("<a/><b/>", false);
    ASSERT_NE(d, nullptr);
    XmlNode *c = Element("c");
    EXPECT_EQ(VQSP_XML_AppendChildNode(d.get(), c), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_AddAttr(d.get(), nullptr, "k", "v"), XML_E_PARAM);
    VQSP_XML_FreeNode(c);
}

TEST(XmlAttributes, AddSetRemoveAndWalkInOrder)
{
    XmlNode *e = Element("e");
    ASSERT_EQ(VQSP_XML_AddAttr(e, nullptr, "x", "1"), 0u);
    // The prefix "" equals a null one, so this is the same attribute as the first and is refused.
    EXPECT_EQ(VQSP_XML_AddAttr(e, "", "x", "2"), XML_E_DUPLICATE);
    ASSERT_EQ(VQSP_XML_AddAttr(e, "p", "x", "3"), 0u);  // another prefix is another attribute
    ASSERT_EQ(VQSP_XML_AddAttr(e, nullptr, "y", "4"), 0u);
    EXPECT_EQ(VQSP_XML_AddAttr(e, nullptr, "", "4"), XML_E_PARAM);
    const char *p, *n, *v;
    // The cursor must start as null. The call moves it along, and after the last attribute returns
    // an error and sets it back to null, ready for another walk.
    XmlNode *cursor = nullptr;
    std::string walk;
    while (VQSP_XML_GetNextSiblingAttrEx(e, &p, &n, &v, &cursor) == 0) {
        walk += std::string(p != nullptr ? p : "") + n + v + ";";
    }
    EXPECT_EQ(walk, "x1;px3;y4;");
    EXPECT_EQ(cursor, nullptr);
    // This form keeps no cursor: it takes the prefix and name of the current attribute and gives
    // the one after it. From p:x that is y, and y is the last.
    ASSERT_EQ(VQSP_XML_GetNextSiblingAttr(e, "p", "x", &p, &n, &v), 0u);
    EXPECT_STREQ(n, "y");
    EXPECT_EQ(VQSP_XML_GetNextSiblingAttr(e, nullptr, "y", &p, &n, &v), XML_E_NOT_FOUND);
    ASSERT_EQ(VQSP_XML_SetAttr(e, nullptr, "x", "9"), 0u);
    ASSERT_EQ(VQSP_XML_GetAttr(e, nullptr, "x", &v), 0u);
    EXPECT_STREQ(v, "9");
    // An empty value is stored as null while the attribute stays, so a lookup can succeed and
    // still give a null pointer.
    ASSERT_EQ(VQSP_XML_SetAttr(e, nullptr, "x", ""), 0u);
    ASSERT_EQ(VQSP_XML_GetAttr(e, nullptr, "x", &v), 0u);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(VQSP_XML_SetAttr(e, nullptr, "zz", "1"), XML_E_NOT_FOUND);
    // Removal goes by prefix and name together: x disappears, p:x becomes the first attribute, and
    // a second removal of x finds nothing.
    ASSERT_EQ(VQSP_XML_RemoveAttr(e, nullptr, "x"), 0u);
    ASSERT_EQ(VQSP_XML_GetFirstAttr(e, &p, &n, &v), 0u);
    EXPECT_STREQ(p, "p");
    EXPECT_EQ(VQSP_XML_RemoveAttr(e, nullptr, "x"), XML_E_NOT_FOUND);
    VQSP_XML_FreeNode(e);
}

// When ok is false, value is not looked at; the test then expects XML_E_PARAM and an untouched
// output.
struct ReadCase {
    uint32_t type;
    const char *text;
    bool ok;
    int64_t value;
};

class XmlTypedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(XmlTypedRead, ParsesOrLeavesTheOutputUnchanged)
{
    XmlNode *e = Element("e", GetParam().text);
    // One storage for all the widths. The pattern set below fills its four bytes, so a write of
    // any size by a refused read would show.
    union {
        int32_t i32;
        uint32_t u32;
        int16_t i16;
        uint16_t u16;
        int8_t i8;
        uint8_t u8;
    } out;
    out.u32 = 0xA5A5A5A5u;
    uint32_t r = VQSP_XML_GetNodeValueEx(e, GetParam().type, &out);
    if (!GetParam().ok) {
        EXPECT_EQ(r, XML_E_PARAM) << GetParam().text;
        EXPECT_EQ(out.u32, 0xA5A5A5A5u);
    } else {
        ASSERT_EQ(r, 0u) << GetParam().text;
        int64_t got = 0;
        // A successful narrow read may leave the pattern in the upper bytes, so the result is
        // taken through the member of its own width. Type 0 is read as 32 bits, like type 1, so a
        // boolean has to fill all four bytes.
        switch (GetParam().type) {
        case 0: case 1: got = out.i32; break;
        case 2: got = out.u32; break;
        case 3: got = out.i16; break;
        case 4: got = out.u16; break;
        case 5: got = out.i8; break;
        default: got = out.u8; break;
        }
        EXPECT_EQ(got, GetParam().value) << GetParam().text;
    }
    VQSP_XML_FreeNode(e);
}

// Pairs around the limits: 4294967295 fits type 2 and 4294967296 does not. Leading zeros do not
// count towards the size, so the long row of zeros ending in 1 is 1. A plus sign is accepted;
// blanks, trailing letters and a lone minus are not. Booleans may be "1" or "false" but not
// "TRUE", and type 7 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTypedRead,
    testing::Values(ReadCase{1, "-2147483648", true, INT32_MIN}, ReadCase{1, "2147483648", false, 0},
                    ReadCase{1, "+7", true, 7}, ReadCase{1, "007", true, 7}, ReadCase{1, " 7", false, 0},
                    ReadCase{1, "-", false, 0}, ReadCase{1, "7x", false, 0}, ReadCase{2, "-1", false, 0},
                    ReadCase{2, "4294967295", true, 4294967295LL}, ReadCase{2, "4294967296", false, 0},
                    ReadCase{2, "0000000000000000000000000000001", true, 1},
                    ReadCase{2, "1234567890123456789012345", false, 0}, ReadCase{0, "TRUE", false, 0},
                    ReadCase{0, "1", true, 1}, ReadCase{0, "false", true, 0}, ReadCase{3, "-32769", false, 0},
                    ReadCase{4, "65535", true, 65535}, ReadCase{5, "-128", true, -128}, ReadCase{6, "256", false, 0},
                    ReadCase{7, "1", false, 0}));

TEST(XmlTypedWrite, FormatsEachTypeIntoTheValue)
{
    XmlNode *e = Element("e");
    // A boolean is passed as a 32-bit integer, and the nonzero 5 is written as "true", not as a
    // number.
    int32_t five = 5;
    ASSERT_EQ(VQSP_XML_SetNodeValueEx(e, XML_TYPE_BOOL, &five), 0u);
    EXPECT_STREQ(e->value, "true");
    int16_t minus = -300;
    ASSERT_EQ(VQSP_XML_SetNodeValueEx(e, XML_TYPE_INT16, &minus), 0u);
    EXPECT_STREQ(e->value, "-300");
    uint8_t u8 = 200;
    // This call adds a missing attribute, whereas VQSP_XML_SetAttr returns XML_E_NOT_FOUND for
    // one.
    ASSERT_EQ(VQSP_XML_SetAttrValueEx(e, nullptr, "n", XML_TYPE_UINT8, &u8), 0u);  // created
    uint8_t back = 0;
    ASSERT_EQ(VQSP_XML_GetAttrValueEx(e, nullptr, "n", XML_TYPE_UINT8, &back), 0u);
    EXPECT_EQ(back, 200);
    EXPECT_EQ(VQSP_XML_GetAttrValueEx(e, nullptr, "m", XML_TYPE_UINT8, &back), XML_E_NOT_FOUND);
    EXPECT_EQ(VQSP_XML_SetNodeValueEx(e, 7, &five), XML_E_PARAM);
    VQSP_XML_FreeNode(e);
}

// valueFound is null for the paths that must fail, and the found node is then not examined.
struct PathCase {
    const char *path;
    uint32_t code;
    const char *valueFound;
};

class XmlPath : public testing::TestWithParam<PathCase> {};

TEST_P(XmlPath, FindsByNameAndIndex)
{
    Doc d = Parse("<a><b>1</b><b>2</b><c><x.y>dot</x.y><p:q>pq</p:q></c></a>", true);
    ASSERT_NE(d, nullptr);
    XmlNode *found = nullptr;
    ASSERT_EQ(VQSP_XML_GetNodeByUrl(d.get(), GetParam().path, &found), GetParam().code) << GetParam().path;
    if (GetParam().valueFound != nullptr) {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->value, GetParam().valueFound);
    }
}

// A path starts with the root's name, and a number after a child's name picks among children of
// that name, counted from 1. "a.b.2" takes the second b, with value "2"; "a.b" takes the first.
// Index 3 is past the end and not found, while 0, or a number right after the root, is a bad
// index. A backslash keeps a dot inside a name, an empty step is skipped, and p:q is found with or
// without its prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlPath,
    testing::Values(PathCase{"a.b.2", 0, "2"}, PathCase{"a.b", 0, "1"}, PathCase{"a.b.1", 0, "1"},
                    PathCase{"a.b.3", XML_E_NOT_FOUND, nullptr}, PathCase{"a.2", XML_E_BAD_INDEX, nullptr},
                    PathCase{"a.b.0", XML_E_BAD_INDEX, nullptr}, PathCase{"z.b", XML_E_NOT_FOUND, nullptr},
                    PathCase{"a.c.x\\.y", 0, "dot"}, PathCase{"a..c.p:q", 0, "pq"}, PathCase{"a.c.q", 0, "pq"}));

TEST(XmlPathArgs, LongPathRefused)
{
    Doc d = Parse("<a/>", false);
    XmlNode *found = nullptr;
    // One letter and 511 dots make 512 characters, which is too long. Without the letter, 511 pass
    // the length check but name no node.
    std::string longPath = "a" + std::string(511, '.');
    EXPECT_EQ(VQSP_XML_GetNodeByUrl(d.get(), longPath.c_str(), &found), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_GetNodeByUrl(d.get(), longPath.substr(1).c_str(), &found), XML_E_NOT_FOUND);
}

TEST(XmlNameTable, ShortNamesInternedUpToTenEntries)
{
    XmlNode *rootRaw = nullptr;
    ASSERT_EQ(VQSP_XML_CreateNodeEx(nullptr, XML_NODE_DOCUMENT, nullptr, "r", nullptr, &rootRaw), 0u);
    Doc root(rootRaw);
    XmlNode *eleven = Element("abcdefghijk");
    XmlNode *twelve = Element("abcdefghijkl");
    ASSERT_EQ(VQSP_XML_AppendChildNode(root.get(), eleven), 0u);
    ASSERT_EQ(VQSP_XML_AppendChildNode(root.get(), twelve), 0u);
    // Linking moved this 11-character name into the root's table: nameOwned is 0 and name points
    // at the root's storage, so it is valid only as long as that storage. With 12 characters the
    // node keeps its own copy.
    EXPECT_EQ(eleven->nameOwned, 0);
    EXPECT_EQ(eleven->name, root->nameTable[0]);
    EXPECT_EQ(twelve->nameOwned, 1);
    // A name already in the table shares its entry and uses up no new one.
    XmlNode *again = Element("abcdefghijk");
    ASSERT_EQ(VQSP_XML_AppendChildNode(root.get(), again), 0u);
    EXPECT_EQ(again->name, root->nameTable[0]);
    // "abcdefghijk" holds one of the ten entries, n0 to n8 fill the other nine, and n9 finds the
    // table full.
    for (int i = 0; i < 10; ++i) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(VQSP_XML_AppendChildNode(root.get(), Element(name.c_str())), 0u);
    }
    XmlNode *last = root->lastChild;
    EXPECT_STREQ(last->name, "n9");
    EXPECT_EQ(last->nameOwned, 1);  // the eleventh distinct short name keeps its copy
}

TEST(XmlClone, DeepCopyIsIndependentAndInOrder)
{
    Doc d = Parse("<a k=\"v\"><b><c>1</c><d/></b><e>2</e></a>", true);
    ASSERT_NE(d, nullptr);
    XmlNode *copy = nullptr;
    // The source is a child inside a session document, yet the copy has no parent and is freed on
    // its own, while the document still exists.
    ASSERT_EQ(VQSP_XML_CloneNode(d->firstChild, &copy), 0u);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_STREQ(copy->name, "b");
    ASSERT_NE(copy->firstChild, nullptr);
    EXPECT_STREQ(copy->firstChild->value, "1");
    EXPECT_STREQ(copy->lastChild->name, "d");
    EXPECT_NE(copy->firstChild, d->firstChild->firstChild);
    XmlNode *self = nullptr;
    // Copies the node with its attributes but without its children.
    ASSERT_EQ(VQSP_XML_CloneNodeSelf(d.get(), &self), 0u);
    EXPECT_EQ(self->firstChild, nullptr);
    const char *v = nullptr;
    ASSERT_EQ(VQSP_XML_GetAttr(self, nullptr, "k", &v), 0u);
    EXPECT_STREQ(v, "v");
    VQSP_XML_FreeNode(self);
    VQSP_XML_FreeNode(copy);
}

// The text nests to the deepest level the parser accepts. The copy is followed through firstChild
// and must have as many levels as the source, counting its root.
TEST(XmlClone, HeapCopyOfADeepChainNeedsNoRecursion)
{
    std::string text;
    for (uint32_t i = 0; i < XML_MAX_DEPTH; ++i) {
        text += "<e>";
    }
    for (uint32_t i = 0; i < XML_MAX_DEPTH; ++i) {
        text += "</e>";
    }
    Doc d = Parse(text, false);
    ASSERT_NE(d, nullptr);
    XmlNode *copy = nullptr;
    ASSERT_EQ(VQSP_XML_CloneNode(d.get(), &copy), 0u);
    uint32_t depth = 0;
    for (XmlNode *n = copy; n != nullptr; n = n->firstChild) {
        depth++;
    }
    EXPECT_EQ(depth, XML_MAX_DEPTH);
    VQSP_XML_FreeNode(copy);
}

TEST(XmlLibrary, VersionHooksAndIterator)
{
    // Exactly enough: the version text has 14 characters, and the terminator makes 15. A size of
    // 14 is therefore too small.
    char buf[15];
    EXPECT_EQ(VQSP_XML_GetVersion(buf, sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "VQSP XML 2.1.9");
    EXPECT_EQ(VQSP_XML_GetVersion(buf, 14), XML_E_BUFFER_SMALL);
    EXPECT_EQ(VQSP_XML_GetVersion(nullptr, 15), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_RegFileFunc(nullptr, nullptr, nullptr, nullptr, nullptr), XML_E_PARAM);
    EXPECT_EQ(VQSP_XML_RegMemFunc(), 0u);
    EXPECT_EQ(VQSP_XML_RegDebugFunc(), XML_E_NOT_FOUND);
    Doc d = Parse("<a><b><c/></b><d/></a>", false);
    std::string order;
    // The iterator goes down before it goes across: after c it climbs back to b and moves on to d.
    for (XmlNode *n = d.get(); n != nullptr; n = VQSP_XML_Iterator(n)) {
        order += n->name;
    }
    EXPECT_EQ(order, "abcd");
}

TEST(XmlHeapNodesInASessionDocument, AreFreedWithTheDocument)
{
    Doc d = Parse("<a><b/></a>", true);
    ASSERT_NE(d, nullptr);
    // The name is too long for the name table, so the node keeps its own copy. With the value and
    // the attribute this makes several heap allocations inside a session document, and freeing the
    // root has to release them as well as the session's memory.
    XmlNode *heap = Element("heap-node-with-a-long-name", "value");
    ASSERT_EQ(VQSP_XML_AppendChildNode(d->firstChild, heap), 0u);
    ASSERT_EQ(VQSP_XML_AddAttr(heap, nullptr, "k", "v"), 0u);
    // Freed with the document: LeakSanitizer reports the heap node otherwise.
}

}  // namespace
