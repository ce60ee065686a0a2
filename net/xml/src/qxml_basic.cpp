// Nodes and attributes of the simple tree.
#include "vyra_qxml.h"

#include "qxml_internal.h"
#include "vyra_common.h"
#include "vyra_os_mem.h"

#include <cstring>

namespace {

// Tag handed to the monitored allocator with every request, together with a line number.
const char kSource[] = "qxml_basic";

// These are macros so that __LINE__ names the place of use; inside a function it would give the
// same line for every caller.
#define QXML_ALLOC(size) QxmlAlloc((size), kSource, __LINE__)
#define QXML_FREE(p) QxmlRelease((p), kSource, __LINE__)
// Returns from the enclosing function, so it fits only functions with a uint32_t result. The
// do/while makes it one statement that takes a semicolon, and #p prints the argument as written,
// for example "node != NULL".
#define QXML_ASSERT_NODE(p)                                                                        \
    do {                                                                                           \
        if ((p) == nullptr) {                                                                      \
            KSOP_Printf("ASSERT:\"%s\" File:\"%s\" Line:%d\n", #p " != NULL", kSource, __LINE__); \
            return QXML_BAD_PARAM;                                                                 \
        }                                                                                          \
    } while (0)

// Gives the field its own copy of text, or clears it when text is null. The copy is made before
// the old string is freed, so a failed allocation leaves the field unchanged and text may even
// point into the old string.
uint32_t ReplaceText(char **field, const char *text)
{
    char *copy = nullptr;
    if (text != nullptr) {
        copy = QxmlCopy(text, std::strlen(text), kSource, __LINE__);
        if (copy == nullptr) {
            return QXML_NO_MEMORY;
        }
    }
    QXML_FREE(*field);
    *field = copy;
    return QXML_OK;
}

}  // namespace

// Callers depend on zero-filled memory: QxmlCopy writes no NUL, and the create functions set no
// field of a new node or attribute.
void *QxmlAlloc(size_t size, const char *source, unsigned line)
{
    return OSMemCallocMon(1, size, OS_MEM_TYPE_DYN, 0u, line, source);
}

void QxmlRelease(void *memory, const char *source, unsigned line)
{
    // Names and values may be null, and the free functions pass them on without a check of their
    // own.
    if (memory != nullptr) {
        (void)OSMemTypeFreeMon(memory, OS_MEM_TYPE_DYN, 0u, line, source);
    }
}

// Copies length bytes, so text may be a slice of a larger buffer without a NUL. For "abc" with
// length 3 it requests 4 bytes, and the last stays zero as the terminator.
char *QxmlCopy(const char *text, size_t length, const char *source, unsigned line)
{
    auto *copy = static_cast<char *>(QxmlAlloc(length + 1, source, line));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
    }
    return copy;
}

extern "C" {

// The new node has no links, name or value. When memory runs out, the caller's pointer is set to
// null.
uint32_t qxmlNode_createNode(QxmlNode **node)
{
    if (node == nullptr) {
        return QXML_BAD_PARAM;
    }
    *node = static_cast<QxmlNode *>(QXML_ALLOC(sizeof(QxmlNode)));
    return *node != nullptr ? QXML_OK : QXML_NO_MEMORY;
}

uint32_t qxmlAttribute_CreateAttr(QxmlAttribute **attribute)
{
    if (attribute == nullptr) {
        return QXML_BAD_PARAM;
    }
    *attribute = static_cast<QxmlAttribute *>(QXML_ALLOC(sizeof(QxmlAttribute)));
    return *attribute != nullptr ? QXML_OK : QXML_NO_MEMORY;
}

uint32_t qxmlNode_SetName(QxmlNode *node, const char *name)
{
    QXML_ASSERT_NODE(node);
    // Only a copy is stored, so the caller keeps its own string. A null name removes the old one.
    return ReplaceText(&node->name, name);
}

uint32_t qxmlAttribute_SetName(QxmlAttribute *attribute, const char *name)
{
    QXML_ASSERT_NODE(attribute);
    return ReplaceText(&attribute->name, name);
}

uint32_t qxmlNode_initValue(QxmlNode *node, const char *value)
{
    QXML_ASSERT_NODE(node);
    return ReplaceText(&node->value, value);
}

// Reuses the present storage when the new text is no longer than the current text. Going from
// "hello" to "abc" (5 >= 3) moves 4 bytes in place; going back to "hello" (3 < 5) allocates anew,
// since only the current length is known, not the block size. Pointers from qxmlNode_getValue may
// therefore dangle after this call.
uint32_t qxmlNode_changeValue(QxmlNode *node, const char *value)
{
    QXML_ASSERT_NODE(node);
    if (value == nullptr) {
        QXML_FREE(node->value);
        node->value = nullptr;
        return QXML_OK;
    }
    size_t n = std::strlen(value);
    if (node->value != nullptr && std::strlen(node->value) >= n) {
        // The new value may be a tail of the old one, such as "llo" within "hello"; memmove
        // permits that overlap.
        std::memmove(node->value, value, n + 1);  // fits the old storage with its NUL
        return QXML_OK;
    }
    return ReplaceText(&node->value, value);
}

uint32_t qxmlNode_hasChild(const QxmlNode *node)
{
    return node != nullptr && node->firstChild != nullptr ? 1 : 0;
}

QxmlNode *qxmlNode_getChild(const QxmlNode *node)
{
    return node != nullptr ? node->firstChild : nullptr;
}

char *qxmlNode_getValue(const QxmlNode *node)
{
    return node != nullptr ? node->value : nullptr;
}

// Compares only the part after the first colon: a node named "s:Body" matches "Body" but not
// "s:Body". qxmlNode_GetChildNodeByName compares the whole name instead.
uint32_t qxmlNode_matchByName(const QxmlNode *node, const char *name)
{
    if (node == nullptr || name == nullptr || node->name == nullptr) {
        return 0;
    }
    const char *colon = std::strchr(node->name, ':');
    const char *local = colon != nullptr ? colon + 1 : node->name;
    return std::strcmp(local, name) == 0 ? 1 : 0;
}

// Counts direct children by walking the list, so calling it in a loop condition repeats the walk.
// A null node gives 0.
uint32_t qxmlNode_GetNumOfChildNode(const QxmlNode *node)
{
    uint32_t n = 0;
    for (const QxmlNode *c = node != nullptr ? node->firstChild : nullptr; c != nullptr; c = c->next) {
        n++;
    }
    return n;
}

// Finds the first direct child whose full name, prefix included, is equal. A miss sets the result
// to null, while a bad parameter leaves it untouched.
uint32_t qxmlNode_GetChildNodeByName(const QxmlNode *node, const char *name, QxmlNode **child)
{
    if (node == nullptr || name == nullptr || child == nullptr) {
        return QXML_BAD_PARAM;
    }
    for (QxmlNode *c = node->firstChild; c != nullptr; c = c->next) {
        if (c->name != nullptr && std::strcmp(c->name, name) == 0) {
            *child = c;
            return QXML_OK;
        }
    }
    *child = nullptr;
    return QXML_NOT_FOUND;
}

uint32_t qxmlNode_GetAttributeByName(const QxmlNode *node, const char *name, QxmlAttribute **attribute)
{
    if (node == nullptr || name == nullptr || attribute == nullptr) {
        return QXML_BAD_PARAM;
    }
    for (QxmlAttribute *a = node->firstAttr; a != nullptr; a = a->next) {
        if (a->name != nullptr && std::strcmp(a->name, name) == 0) {
            *attribute = a;
            return QXML_OK;
        }
    }
    *attribute = nullptr;
    return QXML_NOT_FOUND;
}

// The child comes first here, but the parent comes first in qxmlNode_removeChild. Only the two
// links below are set; the child's own next and prev stay as they were.
uint32_t qxmlNode_AppendFirstChild(QxmlNode *child, QxmlNode *parent)
{
    if (child == nullptr || parent == nullptr) {
        return QXML_BAD_PARAM;
    }
    parent->firstChild = child;
    child->parent = parent;
    return QXML_OK;
}

// Places node after sibling. The parent is taken from sibling, so sibling must be attached to its
// parent beforehand.
uint32_t qxmlNode_AppendNextSibling(QxmlNode *node, QxmlNode *sibling)
{
    if (node == nullptr || sibling == nullptr) {
        return QXML_BAD_PARAM;
    }
    node->prev = sibling;
    sibling->next = node;
    node->parent = sibling->parent;
    return QXML_OK;
}

// Adds at the tail, which keeps document order. The walk goes over the links themselves, so an
// empty list needs no special case. Names are not compared, so duplicates are accepted.
uint32_t qxmlNode_AppendAttr(QxmlAttribute *attribute, QxmlNode *node)
{
    if (attribute == nullptr || node == nullptr) {
        return QXML_BAD_PARAM;
    }
    attribute->owner = node;
    attribute->next = nullptr;
    QxmlAttribute **slot = &node->firstAttr;
    while (*slot != nullptr) {
        slot = &(*slot)->next;
    }
    *slot = attribute;
    return QXML_OK;
}

// Detaches the child with its subtree but frees nothing; ownership goes to the caller even when
// removed is null.
uint32_t qxmlNode_removeChild(QxmlNode *parent, QxmlNode *child, QxmlNode **removed)
{
    if (parent == nullptr || child == nullptr) {
        return QXML_BAD_PARAM;
    }
    if (child->parent != parent) {
        return QXML_NOT_FOUND;
    }
    if (child->prev != nullptr) {
        child->prev->next = child->next;
    }
    if (child->next != nullptr) {
        child->next->prev = child->prev;
    }
    if (parent->firstChild == child) {
        parent->firstChild = child->next;
    }
    // The links must be cleared: qxmlNode_free follows next and would otherwise free the remaining
    // siblings too.
    child->parent = child->next = child->prev = nullptr;
    if (removed != nullptr) {
        *removed = child;
    }
    return QXML_OK;
}

// Unlinks the node and frees it with its attributes and whole subtree, unlike
// qxmlNode_FreeSingleNode.
uint32_t qxmlNode_removeSingleNode(QxmlNode *node)
{
    if (node == nullptr) {
        return QXML_BAD_PARAM;
    }
    // A node without a predecessor is the first child, so the parent's head moves on. A root has
    // neither and needs no repair there.
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else if (node->parent != nullptr) {
        node->parent->firstChild = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    node->next = node->prev = nullptr;
    node->parent = nullptr;
    qxmlNode_free(node);
    return QXML_OK;
}

// An attribute without an owner is left as it is and not freed; qxmlAttribute_FreeSingleAttr
// serves that case.
void qxmlNode_removeSingleAttr(QxmlAttribute *attribute)
{
    if (attribute == nullptr || attribute->owner == nullptr) {
        return;
    }
    QxmlAttribute **slot = &attribute->owner->firstAttr;
    while (*slot != nullptr && *slot != attribute) {
        slot = &(*slot)->next;
    }
    if (*slot == attribute) {
        *slot = attribute->next;
    }
    qxmlAttribute_FreeSingleAttr(attribute);
}

// Frees the node with its name and value only. Children and attributes must be released or kept
// reachable by the caller.
void qxmlNode_FreeSingleNode(QxmlNode *node)
{
    if (node != nullptr) {
        QXML_FREE(node->name);
        QXML_FREE(node->value);
        QXML_FREE(node);
    }
}

void qxmlAttribute_FreeSingleAttr(QxmlAttribute *attribute)
{
    if (attribute != nullptr) {
        QXML_FREE(attribute->name);
        QXML_FREE(attribute->value);
        QXML_FREE(attribute);
    }
}

// Frees from the given attribute to the end of its chain. The next link is read first because the
// attribute is gone afterwards.
void qxmlAttribute_free(QxmlAttribute *attribute)
{
    while (attribute != nullptr) {
        QxmlAttribute *next = attribute->next;
        qxmlAttribute_FreeSingleAttr(attribute);
        attribute = next;
    }
}

// Without recursion: each node's children are spliced into the chain right after it.
void qxmlNode_free(QxmlNode *node)
{
    while (node != nullptr) {
        // With A holding B and C and followed by D, C is linked to D and A to B, which gives the
        // chain A, B, C, D. Siblings after the starting node are thus freed as well, so a node
        // inside a tree must be detached first.
        if (node->firstChild != nullptr) {
            QxmlNode *last = node->firstChild;
            while (last->next != nullptr) {
                last = last->next;
            }
            last->next = node->next;
            node->next = node->firstChild;
            node->firstChild = nullptr;
        }
        qxmlAttribute_free(node->firstAttr);
        // Read after the splice, so that it leads to the first child where there is one, and
        // before the node is freed.
        QxmlNode *next = node->next;
        qxmlNode_FreeSingleNode(node);
        node = next;
    }
}

// The copy comes from the monitored allocator, so it has to go back through qxmlFreeDOMString and
// not free().
char *qxmlCloneDOMString(const char *text)
{
    return text != nullptr ? QxmlCopy(text, std::strlen(text), kSource, __LINE__) : nullptr;
}

void qxmlFreeDOMString(char *text)
{
    QXML_FREE(text);
}

// Visits a node, then its children, then what follows it. For a root with A (holding B) and C the
// order is root, A, B, C, null. The climb does not stop at the node where the caller began:
// starting at A, the walk still goes on to C.
QxmlNode *node_iterator(const QxmlNode *node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (node->firstChild != nullptr) {
        return node->firstChild;
    }
    for (const QxmlNode *n = node; n != nullptr; n = n->parent) {
        if (n->next != nullptr) {
            return n->next;
        }
    }
    return nullptr;
}

}  // extern "C"
