// Memory sessions, allocators, nodes, freeing, file and log hooks.
#include "xml_internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Blocks hand out memory aligned for the pointers the nodes hold.
constexpr size_t kAlign = 16;
// The block header is padded to a multiple of kAlign so that the first byte handed out after it is
// aligned too. A header of 40 bytes would take 48. The mask works only while kAlign is a power of
// two.
constexpr size_t kHeader = (sizeof(XmlMemBlock) + kAlign - 1) & ~(kAlign - 1);

size_t RoundUp(size_t n)
{
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// Header and payload are one zeroed allocation, freed with a single call. Session memory is handed
// out once and not reused, so each piece arrives zeroed, and XML_NewNode relies on that for the
// fields it does not set.
XmlMemBlock *NewBlock(uint32_t size)
{
    auto *b = static_cast<XmlMemBlock *>(std::calloc(1, kHeader + size));
    if (b == nullptr) {
        return nullptr;
    }
    b->nextFree = reinterpret_cast<uint8_t *>(b) + kHeader;
    b->left = size;
    b->size = size;
    return b;
}

// Atomic, so the log function can be changed while another thread is logging.
std::atomic<XmlLogFunc> g_log{nullptr};

void *StdOpen(const char *path, const char *mode)
{
    return std::fopen(path, mode);
}
int StdSeek(void *f, long offset, int origin)
{
    return std::fseek(static_cast<FILE *>(f), offset, origin);
}
int StdClose(void *f)
{
    return std::fclose(static_cast<FILE *>(f));
}
size_t StdRead(void *buf, size_t size, size_t count, void *f)
{
    return std::fread(buf, size, count, static_cast<FILE *>(f));
}
long StdTell(void *f)
{
    return std::ftell(static_cast<FILE *>(f));
}

// The defaults are the stdio wrappers above, which turn the opaque handle back into a FILE
// pointer. The member order matters: VQSP_XML_RegFileFunc fills the struct by position.
struct FileHooks {
    XmlFileOpenFunc open = StdOpen;
    XmlFileSeekFunc seek = StdSeek;
    XmlFileCloseFunc close = StdClose;
    XmlFileReadFunc read = StdRead;
    XmlFileTellFunc tell = StdTell;
};
FileHooks g_hooks;

bool InAny(const std::vector<XmlMemSession *> &sessions, const void *p)
{
    for (XmlMemSession *s : sessions) {
        if (XmlInSession(s, p)) {
            return true;
        }
    }
    return false;
}

// Frees a text only if it lies in none of the listed sessions nor in the node's own. One tree can
// mix session and heap texts, so this is decided for each pointer by its address.
void FreeText(const std::vector<XmlMemSession *> &sessions, const XmlNode *n, char *text)
{
    if (text != nullptr && !InAny(sessions, text) && !XmlInSession(n->session, text)) {
        std::free(text);
    }
}

// The name and value are freed only with their flags set, since an interned name belongs to the
// root's table. The node itself goes last, as its fields are read until then.
void FreeOne(const std::vector<XmlMemSession *> &sessions, XmlNode *n)
{
    if (n->nameOwned) {
        FreeText(sessions, n, n->name);
    }
    if (n->valueOwned) {
        FreeText(sessions, n, n->value);
    }
    FreeText(sessions, n, n->prefix);
    if (n->session == nullptr && !InAny(sessions, n)) {
        std::free(n);
    }
}

}  // namespace

XmlNode *XmlRootOf(XmlNode *node)
{
    while (node != nullptr && node->parent != nullptr) {
        node = node->parent;
    }
    return node;
}

bool XmlStandalone(const XmlNode *root)
{
    return root != nullptr && root->nextSibling == nullptr && root->prevSibling == nullptr;
}

// Gives the session that new memory for this tree should come from. Null means the heap, and is
// also the answer for a null node and for a root that has siblings.
XmlMemSession *XmlTreeSession(XmlNode *node)
{
    XmlNode *root = XmlRootOf(node);
    return XmlStandalone(root) ? root->session : nullptr;
}

bool XmlInSession(const XmlMemSession *session, const void *memory)
{
    if (session == nullptr || memory == nullptr) {
        return false;
    }
    // Addresses are compared as integers, because ordering pointers into unrelated objects is not
    // defined in C++. The whole capacity of a block counts, including the part not yet handed out.
    auto p = reinterpret_cast<uintptr_t>(memory);
    for (const XmlMemBlock *b = session->first; b != nullptr; b = b->next) {
        auto start = reinterpret_cast<uintptr_t>(b) + kHeader;
        if (p >= start && p < start + b->size) {
            return true;
        }
    }
    return false;
}

void *XmlAlloc(XmlMemSession *session, size_t size)
{
    if (session != nullptr) {
        return size > UINT32_MAX ? nullptr : XML_MemSpecialMalloc(session, static_cast<uint32_t>(size));
    }
    return std::calloc(1, size);
}

// Heap text is not zeroed, unlike memory from XmlAlloc, so the caller must write all of it,
// including the terminator.
void *XmlAllocText(XmlMemSession *session, size_t size)
{
    return session != nullptr ? XmlAlloc(session, size) : std::malloc(size);
}

char *XmlCopyText(XmlMemSession *session, const char *text, size_t length)
{
    auto *copy = static_cast<char *>(XmlAllocText(session, length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Session memory is left alone and goes away when the session ends. The session must be the one
// the memory may have come from, as any other address is passed to free.
void XmlRelease(XmlMemSession *session, void *memory)
{
    if (memory != nullptr && !XmlInSession(session, memory)) {
        std::free(memory);
    }
}

// Shares element and attribute names through a fixed table in the document root. Slots fill from
// the front and are not emptied, so the first empty one proves the name is new. With a full table
// and no match the loop just ends, and the node keeps its own copy.
void XmlInternName(XmlNode *root, XmlNode *node)
{
    if (root == nullptr || root->kind != XML_NODE_DOCUMENT || node == nullptr || !node->nameOwned ||
        node->name == nullptr) {
        return;
    }
    size_t len = std::strlen(node->name);
    if (len >= XML_NAME_TABLE_WIDTH) {
        return;
    }
    for (auto &entry : root->nameTable) {
        if (entry[0] == '\0') {
            std::memcpy(entry, node->name, len + 1);
        } else if (std::strcmp(entry, node->name) != 0) {
            continue;
        }
        // The private copy is released only after it has been compared or copied into the slot.
        // From then on the name lives inside the root, so the flag must be zero to keep it from
        // being freed.
        XmlRelease(XmlTreeSession(root), node->name);
        node->name = entry;
        node->nameOwned = 0;
        return;
    }
}

bool XmlSplitName(XmlMemSession *session, XmlNode *node, const char *raw)
{
    // Splits at the first colon: "a:b:c" becomes prefix a and name b:c, while ":b" and "a:" are
    // refused. False is also the result when memory runs out.
    const char *colon = std::strchr(raw, ':');
    if (colon == nullptr) {
        return true;  // the raw name is the name
    }
    size_t prefixLen = static_cast<size_t>(colon - raw);
    if (prefixLen == 0 || colon[1] == '\0') {
        return false;
    }
    // Both copies are made before the old texts are released, so a failure leaves the node
    // unchanged and raw may be the node's current name.
    char *prefix = XmlCopyText(session, raw, prefixLen);
    char *name = XmlCopyText(session, colon + 1, std::strlen(colon + 1));
    if (prefix == nullptr || name == nullptr) {
        XmlRelease(session, prefix);
        XmlRelease(session, name);
        return false;
    }
    XmlRelease(session, node->prefix);
    if (node->nameOwned) {
        XmlRelease(session, node->name);
    }
    node->prefix = prefix;
    node->name = name;
    node->nameOwned = 1;
    return true;
}

extern "C" {

XmlMemSession *XML_MemSessionBegin(uint32_t size)
{
    if (size == 0) {
        return nullptr;
    }
    auto *s = static_cast<XmlMemSession *>(std::calloc(1, sizeof(XmlMemSession)));
    if (s == nullptr) {
        return nullptr;
    }
    s->first = NewBlock(static_cast<uint32_t>(RoundUp(size)));
    if (s->first == nullptr) {
        std::free(s);
        return nullptr;
    }
    return s;
}

void *XML_MemSpecialMalloc(XmlMemSession *session, uint32_t size)
{
    if (session == nullptr || size == 0) {
        return nullptr;
    }
    size_t want = RoundUp(size);
    XmlMemBlock *last = nullptr;
    // First fit over all blocks, so small requests still use the space left in earlier ones. If
    // none fits, last ends up at the tail, where the new block is linked. Blocks never move, and
    // pointers already handed out stay valid.
    for (XmlMemBlock *b = session->first; b != nullptr; b = b->next) {
        if (b->left >= want) {
            uint8_t *p = b->nextFree;
            b->nextFree += want;
            b->left -= static_cast<uint32_t>(want);
            return p;
        }
        last = b;
    }
    // A new block is at least twice the size of the last. With a last block of 4096 bytes and
    // 10000 wanted, 8192 is too small and 16384 is taken. The arithmetic is 64-bit so that
    // doubling cannot wrap before the limit is tested.
    uint64_t blockSize = (last != nullptr ? last->size : XML_SESSION_DOCUMENT_SIZE) * UINT64_C(2);
    while (blockSize < want) {
        blockSize *= 2;
    }
    if (blockSize > UINT32_MAX) {
        return nullptr;
    }
    XmlMemBlock *b = NewBlock(static_cast<uint32_t>(blockSize));
    if (b == nullptr) {
        return nullptr;
    }
    if (last != nullptr) {
        last->next = b;
    } else {
        session->first = b;
    }
    uint8_t *p = b->nextFree;
    b->nextFree += want;
    b->left -= static_cast<uint32_t>(want);
    return p;
}

// Invalidates every node and text taken from the session. Heap memory linked to those nodes is not
// followed here, which is why XML_FreeNode frees it beforehand. Returns 1 if a session was ended
// and 0 for null.
uint32_t XML_MemSessionEnd(XmlMemSession *session)
{
    if (session == nullptr) {
        return 0;
    }
    XmlMemBlock *b = session->first;
    while (b != nullptr) {
        XmlMemBlock *next = b->next;
        std::free(b);
        b = next;
    }
    std::free(session);
    return 1;
}

void *XML_Malloc(XmlNode *node, uint32_t size)
{
    if (size == 0) {
        return nullptr;
    }
    return XmlAlloc(XmlTreeSession(node), size);
}

void XML_Free(XmlNode *node, void *memory)
{
    XmlNode *root = XmlRootOf(node);
    // Both the root's session and the node's own are checked, because a node can sit in a tree
    // whose root uses another allocator. The root's session is read directly, so it is also found
    // when the root has siblings.
    if (memory == nullptr || XmlInSession(root != nullptr ? root->session : nullptr, memory) ||
        (node != nullptr && XmlInSession(node->session, memory))) {
        return;
    }
    std::free(memory);
}

// Null means either that there was nothing to copy or that memory ran out; a caller that must tell
// these apart has to look at text, as ReplaceValue does.
char *XML_Strdup(XmlNode *node, const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    return XmlCopyText(XmlTreeSession(node), text, std::strlen(text));
}

void *XML_Calloc(uint32_t count, uint32_t size)
{
    return std::calloc(count, size);
}

XmlNode *XML_NewNode(XmlMemSession *session, uint8_t kind)
{
    auto *n = static_cast<XmlNode *>(XmlAlloc(session, sizeof(XmlNode)));
    if (n == nullptr) {
        return nullptr;
    }
    n->session = session;
    n->kind = kind;
    n->documentFlag = kind == XML_NODE_DOCUMENT ? 1 : 0;
    return n;
}

// Null and empty texts leave the field unchanged. The allocator follows treeNode and not node, so
// a node that is not linked yet can take its texts from the tree it is about to join.
uint32_t XML_SetNode(XmlNode *treeNode, XmlNode *node, const char *prefix, const char *name, const char *value)
{
    if (node == nullptr) {
        return XML_E_PARAM;
    }
    XmlMemSession *s = treeNode != nullptr ? XmlTreeSession(treeNode) : nullptr;
    auto dup = [s](const char *t) -> char * {
        return t != nullptr && t[0] != '\0' ? XmlCopyText(s, t, std::strlen(t)) : nullptr;
    };
    char *p = dup(prefix);
    char *n = dup(name);
    char *v = dup(value);
    // All copies are checked before the node is touched, so the call changes either all requested
    // fields or none.
    if ((prefix != nullptr && prefix[0] != '\0' && p == nullptr) || (name != nullptr && name[0] != '\0' && n == nullptr) ||
        (value != nullptr && value[0] != '\0' && v == nullptr)) {
        XmlRelease(s, p);
        XmlRelease(s, n);
        XmlRelease(s, v);
        return XML_E_NO_MEMORY;
    }
    if (p != nullptr) {
        XML_Free(node, node->prefix);
        node->prefix = p;
    }
    if (n != nullptr) {
        if (node->nameOwned) {
            XML_Free(node, node->name);
        }
        node->name = n;
        node->nameOwned = 1;
    }
    if (v != nullptr) {
        if (node->valueOwned) {
            XML_Free(node, node->value);
        }
        node->value = v;
        node->valueOwned = 1;
    }
    return 0;
}

// Frees one node and its texts, without unlinking it and without touching its children or
// attributes. The caller must have taken it out of its list, and its parent pointer must be null
// or still valid.
void XML_FreeSingleNode(XmlNode *node)
{
    if (node == nullptr) {
        return;
    }
    XmlNode *root = XmlRootOf(node);
    std::vector<XmlMemSession *> sessions;
    if (root->session != nullptr) {
        sessions.push_back(root->session);
    }
    if (node->session != nullptr) {
        sessions.push_back(node->session);
    }
    FreeOne(sessions, node);
}

void XML_FreeSingleAttrNode(XmlNode *node)
{
    XML_FreeSingleNode(node);
}

// Frees the node, its attributes, its children and its following siblings without recursion:
// each node's children are spliced into the chain right after it. Sessions met on the way are
// ended last, after the heap parts linked into them are freed.
void XML_FreeNode(XmlNode *node)
{
    if (node == nullptr) {
        return;
    }
    std::vector<XmlMemSession *> sessions;
    XmlNode *root = XmlRootOf(node);
    if (root != node && root->session != nullptr) {
        sessions.push_back(root->session);  // a subtree of a session document: its memory stays
    }
    std::vector<XmlMemSession *> toEnd;
    XmlNode *n = node;
    while (n != nullptr) {
        if (n->kind == XML_NODE_DOCUMENT && n->session != nullptr) {
            sessions.push_back(n->session);
            toEnd.push_back(n->session);
        }
        if (n->firstChild != nullptr) {
            // With A holding B and C and followed by E, the chain becomes A, B, C, E. When B is
            // reached, its children are put in front of C in the same way, so no stack is needed
            // however deep the tree is.
            n->lastChild->nextSibling = n->nextSibling;
            n->nextSibling = n->firstChild;
            n->firstChild = n->lastChild = nullptr;
        }
        XmlNode *a = n->firstAttr;
        while (a != nullptr) {
            XmlNode *nextAttr = a->nextSibling;
            FreeOne(sessions, a);
            a = nextAttr;
        }
        // Read after the splice, so that it leads to the first child where there is one, and
        // before the node is freed.
        XmlNode *next = n->nextSibling;
        FreeOne(sessions, n);
        n = next;
    }
    // Nodes and texts are compared with these sessions during the whole walk, so none may be ended
    // before the last node is done.
    for (XmlMemSession *s : toEnd) {
        XML_MemSessionEnd(s);
    }
}

uint32_t XML_AddAttrNode(XmlNode *attribute, XmlNode *element)
{
    if (attribute == nullptr || element == nullptr) {
        return XML_E_PARAM;
    }
    auto samePrefix = [](const char *a, const char *b) {
        bool ea = a == nullptr || a[0] == '\0';
        bool eb = b == nullptr || b[0] == '\0';
        return (ea && eb) || (!ea && !eb && std::strcmp(a, b) == 0);
    };
    XmlNode *last = nullptr;
    // One pass finds both a duplicate and the tail. Adding at the tail keeps attributes in the
    // order they were added. On XML_E_DUPLICATE the attribute is not linked and stays with the
    // caller.
    for (XmlNode *a = element->firstAttr; a != nullptr; a = a->nextSibling) {
        if (samePrefix(a->prefix, attribute->prefix) && a->name != nullptr && attribute->name != nullptr &&
            std::strcmp(a->name, attribute->name) == 0) {
            return XML_E_DUPLICATE;
        }
        last = a;
    }
    attribute->parent = element;
    attribute->nextSibling = nullptr;
    if (last == nullptr) {
        element->firstAttr = attribute;
    } else {
        last->nextSibling = attribute;
    }
    return 0;
}

void *XML_Fopen(const char *path, const char *mode)
{
    return g_hooks.open(path, mode);
}
int XML_Fseek(void *file, long offset, int origin)
{
    return g_hooks.seek(file, offset, origin);
}
int XML_Fclose(void *file)
{
    return g_hooks.close(file);
}
size_t XML_Fread(void *buffer, size_t size, size_t count, void *file)
{
    return g_hooks.read(buffer, size, count, file);
}
long XML_Ftell(void *file)
{
    return g_hooks.tell(file);
}

uint32_t VQSP_XML_RegFileFunc(XmlFileOpenFunc open, XmlFileSeekFunc seek, XmlFileCloseFunc close,
                              XmlFileReadFunc read, XmlFileTellFunc tell)
{
    // The hooks are replaced all together or not at all, since a handle from one open function
    // means nothing to another set's read or close.
    if (open == nullptr || seek == nullptr || close == nullptr || read == nullptr || tell == nullptr) {
        return XML_E_PARAM;
    }
    g_hooks = FileHooks{open, seek, close, read, tell};
    return 0;
}

void XmlBlankPrint(const char *format, ...)
{
    // Loaded once, so that the pointer tested is the one called even if the function is changed in
    // between. Messages longer than 511 characters are cut off.
    XmlLogFunc log = g_log.load();
    if (log == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    log(n < 0 ? "xml register log func vsnprintf_s failed" : text);
}

void VYRA_XmlRegisterLog(XmlLogFunc func)
{
    g_log.store(func);
}

}  // extern "C"

// Reads a whole file into a zero-terminated heap buffer, which the caller must release with free.
// *text is set only on success, and each failure after the open closes the file.
uint32_t XmlReadFile(const char *path, char **text)
{
    XmlBlankPrint("Parser_readFileOrBuffer begin");
    void *f = XML_Fopen(path, "rb");
    if (f == nullptr) {
        return XML_E_FILE_OPEN;
    }
    if (XML_Fseek(f, 0, SEEK_END) != 0) {
        XML_Fclose(f);
        return XML_E_FILE_READ;
    }
    long length = XML_Ftell(f);
    // An empty file is reported as XML_E_SYNTAX, as it holds no document, while a negative length
    // means the position could not be read.
    if (length <= 0) {
        XML_Fclose(f);
        XmlBlankPrint("error in Parser_readFileOrBuffer");
        return length == 0 ? XML_E_SYNTAX : XML_E_FILE_READ;
    }
    auto *buf = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (buf == nullptr) {
        XML_Fclose(f);
        return XML_E_NO_MEMORY;
    }
    // With an item size of 1 the read count is in bytes, so a short read shows up as a mismatch
    // and is treated as a failure.
    if (XML_Fseek(f, 0, SEEK_SET) != 0 ||
        XML_Fread(buf, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
        std::free(buf);
        XML_Fclose(f);
        return XML_E_FILE_READ;
    }
    buf[length] = '\0';
    XML_Fclose(f);
    *text = buf;
    return 0;
}
