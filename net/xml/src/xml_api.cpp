// The exported tree interface: nodes, links, attributes, typed values, paths, clones.
#include "xml_internal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The terminating zero counts towards sizeof(kVersion), which VQSP_XML_GetVersion uses both as the
// minimum buffer size and as the copy length.
const char kVersion[] = "VQSP XML 2.1.9";

// A null prefix and an empty one mean the same here, so lookups do not depend on which form a
// caller or a node happens to hold.
bool NoPrefix(const char *p)
{
    return p == nullptr || p[0] == '\0';
}

bool SamePrefix(const char *a, const char *b)
{
    return (NoPrefix(a) && NoPrefix(b)) || (!NoPrefix(a) && !NoPrefix(b) && std::strcmp(a, b) == 0);
}

// Matches on prefix and name together, so a:id and id are different attributes. The attribute list
// is linked through nextSibling alone, so a caller that wants to unlink the match asks for its
// predecessor in *before. That is written only on a match and is null when the match comes first.
// The name must not be null, since it goes straight to strcmp.
XmlNode *FindAttr(XmlNode *element, const char *prefix, const char *name, XmlNode **before = nullptr)
{
    XmlNode *prev = nullptr;
    for (XmlNode *a = element->firstAttr; a != nullptr; prev = a, a = a->nextSibling) {
        if (a->name != nullptr && std::strcmp(a->name, name) == 0 && SamePrefix(a->prefix, prefix)) {
            if (before != nullptr) {
                *before = prev;
            }
            return a;
        }
    }
    return nullptr;
}

bool CanHoldChildren(const XmlNode *n)
{
    return n->kind == XML_NODE_ELEMENT || n->kind == XML_NODE_DOCUMENT;
}

// A node without a parent still counts as linked when it has a sibling, which is the case for
// members of a chain of top-level elements. A lone root is not linked.
bool Linked(const XmlNode *n)
{
    return n->parent != nullptr || n->nextSibling != nullptr || n->prevSibling != nullptr;
}

// The checks shared by the link functions; the target tree's root in *root.
uint32_t CheckLink(XmlNode *target, XmlNode *node, bool sibling, XmlNode **root)
{
    if (target == nullptr || node == nullptr || target == node) {
        return XML_E_PARAM;
    }
    // Refusing the target's own root here, together with the Linked test below, rules out cycles:
    // an ancestor of the target is either that root or has a parent and so is already linked. A
    // document node is accepted only as a child, and only if it has no session.
    XmlNode *r = XmlRootOf(target);
    if (!XmlStandalone(r) || node == r || (node->kind == XML_NODE_DOCUMENT && (sibling || node->session != nullptr))) {
        return XML_E_PARAM;
    }
    // A node still linked elsewhere would leave two trees pointing at it.
    if (Linked(node) || node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    *root = r;
    return 0;
}

// The caller states what value points to through type, and the matching width is read from there.
// XML_TYPE_BOOL reads a full int32_t, not a C++ bool. The longest text is "-2147483648", 11
// characters plus the terminator.
uint32_t FormatTyped(uint32_t type, const void *value, char *out, size_t size)
{
    if (value == nullptr || type > XML_TYPE_UINT8) {
        return XML_E_PARAM;
    }
    switch (type) {
    case XML_TYPE_BOOL:
        std::snprintf(out, size, "%s", *static_cast<const int32_t *>(value) != 0 ? "true" : "false");
        break;
    case XML_TYPE_INT32:
        std::snprintf(out, size, "%d", *static_cast<const int32_t *>(value));
        break;
    case XML_TYPE_UINT32:
        std::snprintf(out, size, "%u", *static_cast<const uint32_t *>(value));
        break;
    case XML_TYPE_INT16:
        std::snprintf(out, size, "%d", *static_cast<const int16_t *>(value));
        break;
    case XML_TYPE_UINT16:
        std::snprintf(out, size, "%u", *static_cast<const uint16_t *>(value));
        break;
    case XML_TYPE_INT8:
        std::snprintf(out, size, "%d", *static_cast<const int8_t *>(value));
        break;
    default:
        std::snprintf(out, size, "%u", *static_cast<const uint8_t *>(value));
        break;
    }
    return 0;
}

// Strict counterpart of FormatTyped: the whole text must be the value, so blanks or trailing
// characters give XML_E_PARAM. The output is written only once the text has passed every check,
// and a failed call leaves it unchanged.
uint32_t ReadTyped(const char *text, uint32_t type, void *out)
{
    if (text == nullptr || out == nullptr || type > XML_TYPE_UINT8) {
        return XML_E_PARAM;
    }
    if (type == XML_TYPE_BOOL) {
        int32_t v;
        // Only these four spellings are accepted, and the comparison is case-sensitive: "TRUE" or
        // "2" is an error.
        if (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0) {
            v = 1;
        } else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0) {
            v = 0;
        } else {
            return XML_E_PARAM;
        }
        *static_cast<int32_t *>(out) = v;
        return 0;
    }
    bool isSigned = type == XML_TYPE_INT32 || type == XML_TYPE_INT16 || type == XML_TYPE_INT8;
    const char *p = text;
    bool negative = false;
    // A sign is consumed only for the signed types. For an unsigned type it stays in the text and
    // fails the digit test, so "+5" reads as an INT8 but not as a UINT8.
    if (isSigned && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    bool anyDigit = false;
    // Leading zeros are skipped apart from the digit count, so padding of any length is accepted,
    // while anyDigit records that "0" or "-0" did contain a number.
    while (*p == '0') {
        anyDigit = true;
        ++p;
    }
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; *p != '\0'; ++p, ++digits) {
        if (*p < '0' || *p > '9' || digits >= 24) {
            return XML_E_PARAM;
        }
        anyDigit = true;
        // Accumulation stops once the value has passed 2^40. One more step from that bound gives
        // about 1.1e13 at most, so the 64-bit sum cannot wrap, and the value is already outside
        // the range of each supported type.
        if (magnitude <= (UINT64_C(1) << 40)) {
            magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    // Catches an empty text and a sign standing alone, which would otherwise read as zero.
    if (!anyDigit) {
        return XML_E_PARAM;
    }
    int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    int64_t lo = 0, hi = 0;
    // The limits are held in 64 bits so that one comparison serves signed and unsigned types
    // alike. For example "300" as UINT8 gives v = 300 against hi = 255 and is refused, while
    // "-128" as INT8 equals lo and passes.
    switch (type) {
    case XML_TYPE_INT32: lo = INT32_MIN; hi = INT32_MAX; break;
    case XML_TYPE_UINT32: lo = 0; hi = UINT32_MAX; break;
    case XML_TYPE_INT16: lo = INT16_MIN; hi = INT16_MAX; break;
    case XML_TYPE_UINT16: lo = 0; hi = UINT16_MAX; break;
    case XML_TYPE_INT8: lo = INT8_MIN; hi = INT8_MAX; break;
    default: lo = 0; hi = UINT8_MAX; break;
    }
    if (magnitude > (UINT64_C(1) << 40) || v < lo || v > hi) {
        return XML_E_PARAM;
    }
    switch (type) {
    case XML_TYPE_INT32: *static_cast<int32_t *>(out) = static_cast<int32_t>(v); break;
    case XML_TYPE_UINT32: *static_cast<uint32_t *>(out) = static_cast<uint32_t>(v); break;
    case XML_TYPE_INT16: *static_cast<int16_t *>(out) = static_cast<int16_t>(v); break;
    case XML_TYPE_UINT16: *static_cast<uint16_t *>(out) = static_cast<uint16_t>(v); break;
    case XML_TYPE_INT8: *static_cast<int8_t *>(out) = static_cast<int8_t>(v); break;
    default: *static_cast<uint8_t *>(out) = static_cast<uint8_t>(v); break;
    }
    return 0;
}

// Replaces a node's value with a copy taken with the allocator of its tree.
uint32_t ReplaceValue(XmlNode *node, const char *text)
{
    // The copy is made before the old value is released, so the node keeps its value when memory
    // runs out, and text may even point into the value being replaced. Null or empty text yields a
    // null copy without being an error; it clears the value.
    char *copy = XML_Strdup(node, text);
    if (copy == nullptr && text != nullptr && text[0] != '\0') {
        return XML_E_NO_MEMORY;
    }
    if (node->valueOwned) {
        XML_Free(node, node->value);
    }
    node->value = copy;
    // The flag is set for session memory too. That works because XML_Free looks up where the
    // memory lies and leaves session blocks alone.
    node->valueOwned = copy != nullptr ? 1 : 0;
    return 0;
}

// A plain component matches the local name whatever prefix the node has, so "item" finds both item
// and x:item. With a colon the prefix must match as well, unless the stored name itself contains
// the colon.
bool NameMatches(const XmlNode *n, const std::string &component)
{
    if (n->name == nullptr) {
        return false;
    }
    if (component == n->name) {
        return true;
    }
    return n->prefix != nullptr && component.find(':') != std::string::npos &&
           component == std::string(n->prefix) + ":" + n->name;
}

// Copies one node (without links) and its attributes with the allocator of session.
XmlNode *CopySelf(XmlMemSession *session, const XmlNode *src)
{
    XmlNode *copy = XML_NewNode(session, src->kind);
    if (copy == nullptr) {
        return nullptr;
    }
    copy->documentFlag = src->documentFlag;
    if (src->kind == XML_NODE_DOCUMENT) {
        std::memcpy(copy->nameTable, src->nameTable, sizeof(copy->nameTable));
    }
    // A null text counts as success and leaves the copy's field null, as XML_NewNode hands out
    // zeroed nodes. The chain of && below stops at the first failed copy, and the fields after it
    // stay null.
    auto dup = [session](const char *t, char **out) {
        if (t == nullptr) {
            return true;
        }
        *out = XmlCopyText(session, t, std::strlen(t));
        return *out != nullptr;
    };
    bool ok = dup(src->prefix, &copy->prefix) && dup(src->name, &copy->name) && dup(src->value, &copy->value);
    // The copy gets its own name even where the source name points into a document's name table,
    // so it is marked as owned regardless of the source's flag.
    copy->nameOwned = copy->name != nullptr ? 1 : 0;
    copy->valueOwned = copy->value != nullptr ? 1 : 0;
    XmlNode *lastAttr = nullptr;
    for (const XmlNode *a = src->firstAttr; ok && a != nullptr; a = a->nextSibling) {
        // The recursion serves attributes only and ends there, as an attribute has no attribute
        // list of its own. Children are left to the caller. Appending through lastAttr keeps the
        // source order.
        XmlNode *ac = CopySelf(session, a);
        if (ac == nullptr) {
            ok = false;
            break;
        }
        ac->parent = copy;
        if (lastAttr == nullptr) {
            copy->firstAttr = ac;
        } else {
            lastAttr->nextSibling = ac;
        }
        lastAttr = ac;
    }
    if (!ok) {
        XML_FreeNode(copy);
        return nullptr;
    }
    return copy;
}

// Overwrites all three links of child without looking at them, so child must be unlinked. Both
// ends of the list are kept right: the first child of an empty parent becomes firstChild and
// lastChild at once.
void AppendChild(XmlNode *parent, XmlNode *child)
{
    child->parent = parent;
    child->prevSibling = parent->lastChild;
    child->nextSibling = nullptr;
    if (parent->lastChild != nullptr) {
        parent->lastChild->nextSibling = child;
    } else {
        parent->firstChild = child;
    }
    parent->lastChild = child;
}

}  // namespace

extern "C" {

// Builds a node on the heap, with its texts on the heap as well, because no session is passed on.
// Even a document made this way has no session. *node is written only on success.
uint32_t VQSP_XML_CreateNode(uint32_t kind, const char *prefix, const char *name, const char *value, XmlNode **node)
{
    if (node == nullptr || (kind != XML_NODE_ELEMENT && kind != XML_NODE_DOCUMENT)) {
        return XML_E_PARAM;
    }
    XmlNode *n = XML_NewNode(nullptr, static_cast<uint8_t>(kind));
    if (n == nullptr) {
        return XML_E_NO_MEMORY;
    }
    if (XML_SetNode(nullptr, n, prefix, name, value) != 0) {
        XML_FreeNode(n);
        return XML_E_NO_MEMORY;
    }
    *node = n;
    return 0;
}

// An element is allocated in the given session, or on the heap if that is null. A document ignores
// the argument and opens a session of its own, which lives until the document is freed with
// XML_FreeNode.
uint32_t VQSP_XML_CreateNodeEx(XmlMemSession *session, uint32_t kind, const char *prefix, const char *name,
                               const char *value, XmlNode **node)
{
    if (node == nullptr || (kind != XML_NODE_ELEMENT && kind != XML_NODE_DOCUMENT)) {
        return XML_E_PARAM;
    }
    XmlMemSession *s = session;
    if (kind == XML_NODE_DOCUMENT) {
        s = XML_MemSessionBegin(XML_SESSION_DOCUMENT_SIZE);
        if (s == nullptr) {
            return XML_E_NO_MEMORY;
        }
    }
    XmlNode *n = XML_NewNode(s, static_cast<uint8_t>(kind));
    if (n == nullptr) {
        // No node exists yet that could end the new session, so it is ended by hand. A session
        // passed in for an element belongs to the caller and is left open.
        if (kind == XML_NODE_DOCUMENT) {
            XML_MemSessionEnd(s);
        }
        return XML_E_NO_MEMORY;
    }
    // Texts come from the node's own allocator; freeing a document root ends its session.
    if (XML_SetNode(n, n, prefix, name, value) != 0) {
        XML_FreeNode(n);
        return XML_E_NO_MEMORY;
    }
    *node = n;
    return 0;
}

// Null leaves a field as it is, and an empty string clears it; XML_SetNode differs by treating
// both as no change. The fields are applied in the order prefix, name, value, so when memory runs
// out for a later one the earlier ones have already changed.
uint32_t VQSP_XML_SetNode(XmlNode *node, const char *prefix, const char *name, const char *value)
{
    if (node == nullptr) {
        return XML_E_PARAM;
    }
    auto apply = [node](const char *text, char **field, uint8_t *owned) -> uint32_t {
        if (text == nullptr) {
            return 0;
        }
        char *copy = text[0] != '\0' ? XmlCopyText(nullptr, text, std::strlen(text)) : nullptr;
        if (text[0] != '\0' && copy == nullptr) {
            return XML_E_NO_MEMORY;
        }
        // The prefix has no ownership flag and is always handed to XML_Free. A name or value
        // without its flag set must not be freed: an interned name points into the root's name
        // table.
        if (owned == nullptr || *owned) {
            XML_Free(node, *field);
        }
        *field = copy;
        if (owned != nullptr) {
            *owned = copy != nullptr ? 1 : 0;
        }
        return 0;
    };
    uint32_t r = apply(prefix, &node->prefix, nullptr);
    if (r == 0) {
        r = apply(name, &node->name, &node->nameOwned);
    }
    if (r == 0) {
        r = apply(value, &node->value, &node->valueOwned);
    }
    return r;
}

// Detaches the node with its whole subtree and frees nothing. Attributes are refused because their
// list has no back links and hangs off firstAttr. The neighbours, or the parent's ends where there
// is no neighbour, are joined first while the node's links are still readable.
uint32_t VQSP_XML_RemoveNode(XmlNode *node)
{
    if (node == nullptr || !Linked(node) || node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    XmlNode *parent = node->parent;
    if (node->prevSibling != nullptr) {
        node->prevSibling->nextSibling = node->nextSibling;
    } else if (parent != nullptr) {
        parent->firstChild = node->nextSibling;
    }
    if (node->nextSibling != nullptr) {
        node->nextSibling->prevSibling = node->prevSibling;
    } else if (parent != nullptr) {
        parent->lastChild = node->prevSibling;
    }
    // Clearing all three links makes the node a lone root again, which CheckLink requires before
    // it can be inserted elsewhere. Its memory and an interned name still belong to the document
    // it came from, so it must not outlive that document.
    node->parent = node->nextSibling = node->prevSibling = nullptr;
    return 0;
}

uint32_t VQSP_XML_FreeNode(XmlNode *node)
{
    if (node == nullptr) {
        return 0;
    }
    if (node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    // A top-level node without parent heads its document's chain of top-level elements: they
    // go with it. Any other linked node is unlinked first.
    if (node->parent != nullptr || node->prevSibling != nullptr) {
        // XML_FreeNode also follows nextSibling, so freeing a node that is still linked would take
        // its later siblings along and leave the parent pointing at freed memory.
        VQSP_XML_RemoveNode(node);
    }
    XML_FreeNode(node);
    return 0;
}

uint32_t VQSP_XML_AddFirstChildNode(XmlNode *parent, XmlNode *child)
{
    XmlNode *root = nullptr;
    uint32_t r = CheckLink(parent, child, false, &root);
    // The parent is inspected only when CheckLink has succeeded, which guarantees that it is not
    // null. An attribute cannot be a parent.
    if (r != 0 || !CanHoldChildren(parent)) {
        return r != 0 ? r : XML_E_PARAM;
    }
    child->parent = parent;
    child->prevSibling = nullptr;
    child->nextSibling = parent->firstChild;
    if (parent->firstChild != nullptr) {
        parent->firstChild->prevSibling = child;
    } else {
        parent->lastChild = child;
    }
    parent->firstChild = child;
    // Only the child's own name is moved into the document's name table; names deeper in an
    // inserted subtree stay as they are. Nothing happens when the root is not a document.
    XmlInternName(root, child);
    return 0;
}

uint32_t VQSP_XML_AppendChildNode(XmlNode *parent, XmlNode *child)
{
    XmlNode *root = nullptr;
    uint32_t r = CheckLink(parent, child, false, &root);
    if (r != 0 || !CanHoldChildren(parent)) {
        return r != 0 ? r : XML_E_PARAM;
    }
    AppendChild(parent, child);
    XmlInternName(root, child);
    return 0;
}

uint32_t VQSP_XML_AddNextSiblingNode(XmlNode *node, XmlNode *sibling)
{
    XmlNode *root = nullptr;
    uint32_t r = CheckLink(node, sibling, true, &root);
    // A parent is required, so this call cannot build a chain of top-level nodes. That keeps the
    // root free of siblings, as CheckLink expects of each target tree.
    if (r != 0 || node->kind == XML_NODE_ATTRIBUTE || node->parent == nullptr) {
        return r != 0 ? r : XML_E_PARAM;
    }
    sibling->parent = node->parent;
    sibling->prevSibling = node;
    sibling->nextSibling = node->nextSibling;
    if (node->nextSibling != nullptr) {
        node->nextSibling->prevSibling = sibling;
    } else {
        node->parent->lastChild = sibling;
    }
    node->nextSibling = sibling;
    XmlInternName(root, sibling);
    return 0;
}

uint32_t VQSP_XML_AddPrevSiblingNode(XmlNode *node, XmlNode *sibling)
{
    XmlNode *root = nullptr;
    uint32_t r = CheckLink(node, sibling, true, &root);
    if (r != 0 || node->kind == XML_NODE_ATTRIBUTE || node->parent == nullptr) {
        return r != 0 ? r : XML_E_PARAM;
    }
    sibling->parent = node->parent;
    sibling->nextSibling = node;
    sibling->prevSibling = node->prevSibling;
    // Mirror image of VQSP_XML_AddNextSiblingNode: when node was the first child, the parent's
    // firstChild moves to the new sibling, while lastChild is unaffected.
    if (node->prevSibling != nullptr) {
        node->prevSibling->nextSibling = sibling;
    } else {
        node->parent->firstChild = sibling;
    }
    node->prevSibling = sibling;
    XmlInternName(root, sibling);
    return 0;
}

// Copies the node and its attributes but no children, and returns it unlinked. The copy is taken
// from the session of the source tree if it has one, and then lasts only as long as that session.
uint32_t VQSP_XML_CloneNodeSelf(XmlNode *node, XmlNode **copy)
{
    if (node == nullptr || copy == nullptr || node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    XmlNode *root = XmlRootOf(node);
    if (!XmlStandalone(root)) {
        return XML_E_PARAM;
    }
    XmlNode *c = CopySelf(XmlTreeSession(node), node);
    if (c == nullptr) {
        return XML_E_NO_MEMORY;
    }
    if (c->kind == XML_NODE_DOCUMENT) {
        c->kind = XML_NODE_ELEMENT;  // a copy never owns a session of its own
        c->documentFlag = 0;
    }
    *copy = c;
    return 0;
}

// Copies the subtree without recursion: a work list of (source, copy of its parent).
uint32_t VQSP_XML_CloneNode(XmlNode *node, XmlNode **copy)
{
    if (node == nullptr || copy == nullptr || node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    XmlMemSession *s = XmlTreeSession(node);
    XmlNode *top = CopySelf(s, node);
    if (top == nullptr) {
        return XML_E_NO_MEMORY;
    }
    // The kind is changed before any child is copied. The top copy carries the source's session,
    // and XML_FreeNode ends the session of a document node, so the failure path below would
    // otherwise destroy the source tree's memory.
    if (top->kind == XML_NODE_DOCUMENT) {
        top->kind = XML_NODE_ELEMENT;
        top->documentFlag = 0;
    }
    // For A with children B and C, where B has child D, the list grows as (B, A'), (C, A'), (D,
    // B'). A parent's copy therefore exists before its children are reached, and siblings are
    // appended in source order.
    std::vector<std::pair<const XmlNode *, XmlNode *>> work;
    for (const XmlNode *c = node->firstChild; c != nullptr; c = c->nextSibling) {
        work.emplace_back(c, top);
    }
    // Children are taken in order: the list is consumed front to back through an index.
    for (size_t i = 0; i < work.size(); ++i) {
        // Taken out of the entry by value, because the emplace_back further down may move the
        // vector's storage.
        const XmlNode *src = work[i].first;
        XmlNode *c = CopySelf(s, src);
        if (c == nullptr) {
            XML_FreeNode(top);
            return XML_E_NO_MEMORY;
        }
        AppendChild(work[i].second, c);
        for (const XmlNode *g = src->firstChild; g != nullptr; g = g->nextSibling) {
            work.emplace_back(g, c);
        }
    }
    *copy = top;
    return 0;
}

// The five getters return null both for a null node and where there is no such neighbour. On an
// attribute, the parent is its element and the next sibling is the next attribute.
XmlNode *VQSP_XML_GetNodeParent(const XmlNode *node)
{
    return node != nullptr ? node->parent : nullptr;
}
XmlNode *VQSP_XML_GetNodeFirstChild(const XmlNode *node)
{
    return node != nullptr ? node->firstChild : nullptr;
}
XmlNode *VQSP_XML_GetNodeLastChild(const XmlNode *node)
{
    return node != nullptr ? node->lastChild : nullptr;
}
XmlNode *VQSP_XML_GetNodeNextSibling(const XmlNode *node)
{
    return node != nullptr ? node->nextSibling : nullptr;
}
XmlNode *VQSP_XML_GetNodePrevSibling(const XmlNode *node)
{
    return node != nullptr ? node->prevSibling : nullptr;
}

// Counts direct children by walking the list on each call. Attributes are kept in a separate list
// and are not included.
uint32_t VQSP_XML_GetNodeChildNum(const XmlNode *node, uint32_t *count)
{
    if (node == nullptr || count == nullptr) {
        return XML_E_PARAM;
    }
    uint32_t n = 0;
    for (const XmlNode *c = node->firstChild; c != nullptr; c = c->nextSibling) {
        n++;
    }
    *count = n;
    return 0;
}

// Each output is optional. The strings are the node's own and not copies: they may be null, and
// they hold only until the field is changed or the node is freed.
uint32_t VQSP_XML_GetNodeValue(const XmlNode *node, uint32_t *kind, const char **prefix, const char **name,
                               const char **value)
{
    if (node == nullptr) {
        return XML_E_PARAM;
    }
    if (kind != nullptr) {
        *kind = node->kind;
    }
    if (prefix != nullptr) {
        *prefix = node->prefix;
    }
    if (name != nullptr) {
        *name = node->name;
    }
    if (value != nullptr) {
        *value = node->value;
    }
    return 0;
}

// Gives the next node in document order: first child, else next sibling, else the next sibling of
// the nearest ancestor that has one. For A(B(D), C) the calls yield B, D, C and then null. The
// walk has no end marker, so starting inside a subtree it goes on into the rest of the tree.
XmlNode *VQSP_XML_Iterator(const XmlNode *node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (node->firstChild != nullptr) {
        return node->firstChild;
    }
    for (const XmlNode *n = node; n != nullptr; n = n->parent) {
        if (n->nextSibling != nullptr) {
            return n->nextSibling;
        }
    }
    return nullptr;
}

// Follows a dotted path such as "list.item.2", where the first component must name root itself and
// a number picks the nth sibling of the name before it. *node is written only when the whole path
// resolves.
uint32_t VQSP_XML_GetNodeByUrl(XmlNode *root, const char *path, XmlNode **node)
{
    if (root == nullptr || path == nullptr || node == nullptr || std::strlen(path) > 511) {
        return XML_E_PARAM;
    }
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = path;; ++p) {
        // A backslash before a dot makes the dot part of the name: a\.b is one component. Any
        // other backslash is kept literally. Empty components are dropped, so "a..b" equals "a.b".
        if (*p == '\\' && p[1] == '.') {
            part += '.';
            ++p;
        } else if (*p == '.' || *p == '\0') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            part += *p;
        }
    }
    auto isIndex = [](const std::string &c) {
        // The limit of nine digits keeps the number within what strtoul can return on platforms
        // with a 32-bit long. A longer run of digits is treated as a name.
        return !c.empty() && c.size() <= 9 && c.find_first_not_of("0123456789") == std::string::npos;
    };
    if (parts.empty()) {
        return XML_E_NOT_FOUND;
    }
    if (isIndex(parts[0])) {
        return XML_E_BAD_INDEX;
    }
    if (!NameMatches(root, parts[0])) {
        return XML_E_NOT_FOUND;
    }
    XmlNode *cur = root;
    const std::string *lastName = nullptr;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (isIndex(parts[i])) {
            unsigned long n = std::strtoul(parts[i].c_str(), nullptr, 10);
            // Indexes start at 1 and must directly follow a child name. After the root or after
            // another index lastName is null, so "list.2" and "list.item.2.3" are refused.
            if (lastName == nullptr || n == 0) {
                return XML_E_BAD_INDEX;
            }
            XmlNode *hit = nullptr;
            // The search starts at cur, which is already the first sibling with that name, so
            // "item.1" stays where it is. The count goes down only on matching nodes, and other
            // siblings in between do not affect it.
            for (XmlNode *s = cur; s != nullptr && hit == nullptr; s = s->nextSibling) {
                if (NameMatches(s, *lastName) && --n == 0) {
                    hit = s;
                }
            }
            if (hit == nullptr) {
                return XML_E_NOT_FOUND;
            }
            cur = hit;
            lastName = nullptr;
            continue;
        }
        XmlNode *hit = nullptr;
        for (XmlNode *c = cur->firstChild; c != nullptr && hit == nullptr; c = c->nextSibling) {
            if (NameMatches(c, parts[i])) {
                hit = c;
            }
        }
        if (hit == nullptr) {
            return XML_E_NOT_FOUND;
        }
        cur = hit;
        // Points into parts, which is no longer modified at this stage, so the pointer stays valid
        // until the index that may follow.
        lastName = &parts[i];
    }
    *node = cur;
    return 0;
}

uint32_t VQSP_XML_AddAttr(XmlNode *element, const char *prefix, const char *name, const char *value)
{
    if (element == nullptr || name == nullptr || name[0] == '\0' || !CanHoldChildren(element)) {
        return XML_E_PARAM;
    }
    XmlNode *root = XmlRootOf(element);
    if (!XmlStandalone(root)) {
        return XML_E_PARAM;
    }
    // Testing for a duplicate before allocating means a refused call uses no session memory, which
    // could not be given back until the session ends.
    if (FindAttr(element, prefix, name) != nullptr) {
        return XML_E_DUPLICATE;
    }
    XmlMemSession *s = XmlTreeSession(element);
    XmlNode *a = XML_NewNode(s, XML_NODE_ATTRIBUTE);
    if (a == nullptr) {
        return XML_E_NO_MEMORY;
    }
    // The new attribute is not linked yet, so element is passed as the tree node to pick the
    // allocator. An empty value is stored as null.
    if (XML_SetNode(element, a, NoPrefix(prefix) ? nullptr : prefix, name, value) != 0) {
        XML_FreeSingleAttrNode(a);
        return XML_E_NO_MEMORY;
    }
    XML_AddAttrNode(a, element);
    XmlInternName(root, a);
    return 0;
}

uint32_t VQSP_XML_SetAttr(XmlNode *element, const char *prefix, const char *name, const char *value)
{
    if (element == nullptr || name == nullptr) {
        return XML_E_PARAM;
    }
    // Changes existing attributes only; a missing one is reported as XML_E_NOT_FOUND and not
    // created, unlike in VQSP_XML_SetAttrValueEx.
    XmlNode *a = FindAttr(element, prefix, name);
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    uint32_t r = ReplaceValue(a, value);
    if (r != 0) {
        return r;
    }
    return XmlStandalone(XmlRootOf(element)) ? 0 : XML_E_PARAM;
}

uint32_t VQSP_XML_RemoveAttr(XmlNode *element, const char *prefix, const char *name)
{
    if (element == nullptr || name == nullptr) {
        return XML_E_PARAM;
    }
    XmlNode *before = nullptr;
    XmlNode *a = FindAttr(element, prefix, name, &before);
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    if (before == nullptr) {
        element->firstAttr = a->nextSibling;
    } else {
        before->nextSibling = a->nextSibling;
    }
    // The attribute is out of the list but keeps its parent pointer. XML_FreeSingleNode follows it
    // to the root's session to tell session memory from heap memory.
    XML_FreeSingleAttrNode(a);
    return 0;
}

// Returns the stored pointer, which stays the node's property. Success with a null value is
// possible: that is how an empty attribute value is kept.
uint32_t VQSP_XML_GetAttr(XmlNode *element, const char *prefix, const char *name, const char **value)
{
    if (element == nullptr || name == nullptr || value == nullptr) {
        return XML_E_PARAM;
    }
    XmlNode *a = FindAttr(element, prefix, name);
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    *value = a->value;
    return 0;
}

// The outputs stay untouched when the element has no attributes. The optional attribute result can
// serve as the starting cursor for VQSP_XML_GetNextSiblingAttrEx.
uint32_t VQSP_XML_GetFirstAttrEx(XmlNode *element, const char **prefix, const char **name, const char **value,
                                 XmlNode **attribute)
{
    if (element == nullptr || prefix == nullptr || name == nullptr || value == nullptr) {
        return XML_E_PARAM;
    }
    XmlNode *a = element->firstAttr;
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    *prefix = a->prefix;
    *name = a->name;
    *value = a->value;
    if (attribute != nullptr) {
        *attribute = a;
    }
    return 0;
}

uint32_t VQSP_XML_GetFirstAttr(XmlNode *element, const char **prefix, const char **name, const char **value)
{
    return VQSP_XML_GetFirstAttrEx(element, prefix, name, value, nullptr);
}

// Keeps no position between calls: the current attribute is looked up again by prefix and name. If
// it has been removed meanwhile, the result is XML_E_NOT_FOUND, the same as at the end of the
// list.
uint32_t VQSP_XML_GetNextSiblingAttr(XmlNode *element, const char *prefix, const char *name, const char **nextPrefix,
                                     const char **nextName, const char **nextValue)
{
    if (element == nullptr || name == nullptr || nextPrefix == nullptr || nextName == nullptr ||
        nextValue == nullptr) {
        return XML_E_PARAM;
    }
    XmlNode *a = FindAttr(element, prefix, name);
    if (a == nullptr || a->nextSibling == nullptr) {
        return XML_E_NOT_FOUND;
    }
    a = a->nextSibling;
    *nextPrefix = a->prefix;
    *nextName = a->name;
    *nextValue = a->value;
    return 0;
}

uint32_t VQSP_XML_GetNextSiblingAttrEx(XmlNode *element, const char **prefix, const char **name, const char **value,
                                       XmlNode **cursor)
{
    if (element == nullptr || prefix == nullptr || name == nullptr || value == nullptr || cursor == nullptr) {
        return XML_E_PARAM;
    }
    // A null cursor starts at the first attribute. At the end the cursor becomes null again along
    // with XML_E_NOT_FOUND, so a loop must stop on the return code, or the next call starts over.
    // The attribute under the cursor must still exist.
    XmlNode *a = *cursor == nullptr ? element->firstAttr : (*cursor)->nextSibling;
    *cursor = a;
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    *prefix = a->prefix;
    *name = a->name;
    *value = a->value;
    return 0;
}

uint32_t VQSP_XML_SetNodeValueEx(XmlNode *node, uint32_t type, const void *value)
{
    if (node == nullptr) {
        return XML_E_PARAM;
    }
    char text[32];
    uint32_t r = FormatTyped(type, value, text, sizeof(text));
    return r != 0 ? r : ReplaceValue(node, text);
}

uint32_t VQSP_XML_GetNodeValueEx(const XmlNode *node, uint32_t type, void *value)
{
    if (node == nullptr || node->value == nullptr) {
        return XML_E_PARAM;
    }
    return ReadTyped(node->value, type, value);
}

uint32_t VQSP_XML_SetAttrValueEx(XmlNode *element, const char *prefix, const char *name, uint32_t type,
                                 const void *value)
{
    if (element == nullptr || name == nullptr) {
        return XML_E_PARAM;
    }
    char text[32];
    // Formatting comes first, so an unknown type or a null value fails before an attribute is
    // added or changed.
    uint32_t r = FormatTyped(type, value, text, sizeof(text));
    if (r != 0) {
        return r;
    }
    XmlNode *a = FindAttr(element, prefix, name);
    return a != nullptr ? ReplaceValue(a, text) : VQSP_XML_AddAttr(element, prefix, name, text);
}

uint32_t VQSP_XML_GetAttrValueEx(XmlNode *element, const char *prefix, const char *name, uint32_t type, void *value)
{
    if (element == nullptr || name == nullptr || value == nullptr) {
        return XML_E_PARAM;
    }
    XmlNode *a = FindAttr(element, prefix, name);
    if (a == nullptr) {
        return XML_E_NOT_FOUND;
    }
    // An attribute that exists with an empty value gives XML_E_PARAM, which lets callers tell it
    // from a missing one.
    return a->value != nullptr ? ReadTyped(a->value, type, value) : XML_E_PARAM;
}

uint32_t VQSP_XML_GetVersion(char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return XML_E_PARAM;
    }
    // The text has 14 characters, so 15 bytes are needed: a size of 14 gives XML_E_BUFFER_SMALL
    // and nothing is written.
    if (size < sizeof(kVersion)) {
        return XML_E_BUFFER_SMALL;
    }
    std::memcpy(buffer, kVersion, sizeof(kVersion));
    return 0;
}

uint32_t VQSP_XML_RegMemFunc(void)
{
    return 0;
}

uint32_t VQSP_XML_RegDebugFunc(void)
{
    return XML_E_NOT_FOUND;
}

// Passes the pointer straight to free, so it takes separate heap blocks only. Memory inside a
// session must not be given to it.
void VQSP_XML_FreeMem(void *memory)
{
    std::free(memory);
}

}  // extern "C"
