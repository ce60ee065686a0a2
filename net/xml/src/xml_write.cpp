// Serialisation of a subtree (full, head, tail) through the growable text buffer.
#include "xml_internal.h"

#include "vyra_os_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Serialises a node and what lies below it to XML text, and offers the growable buffer used for
// this as calls of its own. The Transform calls go through Serialise, which steps over the nodes
// and lets WriteNode emit start tags, values and the end tags that fall due. Output passes through
// Append, which asks Reserve for room before it copies. Result codes are handed up, and the first
// one that is not 0 stops the work. capacity leaves out the NUL, for which one more byte is
// allocated.
constexpr uint32_t kGrowStep = 1024;
// kFull writes everything, kHead start tags with values and no closing of parents, kTail end tags
// only.
enum Mode { kFull = 0, kHead = 1, kTail = 2 };

// Makes room for a wanted length; 0 or XML_E_NO_MEMORY.
uint32_t Reserve(XmlTextBuffer *b, uint64_t want)
{
    // Keeps an accepted length below UINT32_MAX, so callers may cast the new length to uint32_t.
    if (want > UINT32_MAX - kGrowStep - 1) {
        return XML_E_NO_MEMORY;
    }
    uint64_t size = 0;
    if (want > b->capacity) {
        // Growth adds at least one step. With length 1000, capacity 1024 and step 1024, a want of
        // 1100 gives extra 100 and a size of 2048.
        uint64_t extra = want - b->length;
        size = b->capacity + (extra > b->growStep ? extra : b->growStep);
    } else if (want < b->length && b->capacity - want > b->growStep) {
        // Shrinks an area that has become far too large: with length 5000, capacity 6000 and step
        // 1024, a want of 100 leaves 1124.
        size = want + b->growStep;
    } else if (b->data != nullptr) {
        return 0;
    } else {
        size = want;  // an empty buffer still needs room for its NUL
    }
    auto *area = static_cast<char *>(std::malloc(size + 1));
    if (area == nullptr) {
        // When the generous size cannot be had, the bare need is tried before giving up.
        size = want;
        area = static_cast<char *>(std::malloc(size + 1));
        if (area == nullptr) {
            return XML_E_NO_MEMORY;
        }
    }
    // Shrinking may leave less room than the old content, so only what fits is kept and length is
    // cut to match below. On failure above, the old area is still untouched.
    uint32_t keep = b->length < size ? b->length : static_cast<uint32_t>(size);
    if (b->data != nullptr) {
        std::memcpy(area, b->data, keep);
    }
    area[keep] = '\0';
    std::free(b->data);
    b->data = area;
    b->capacity = static_cast<uint32_t>(size);
    if (b->length > keep) {
        b->length = keep;
    }
    return 0;
}

// n bytes are copied as they are and a NUL is set behind them. With n = 0 nothing happens, so the
// buffer may still have no area afterwards.
uint32_t Append(XmlTextBuffer *b, const char *bytes, size_t n)
{
    if (n == 0) {
        return 0;
    }

    uint32_t r = Reserve(b, static_cast<uint64_t>(b->length) + n);
    if (r != 0) {
        return r;
    }
    std::memcpy(b->data + b->length, bytes, n);
    b->length += static_cast<uint32_t>(n);
    b->data[b->length] = '\0';
    return 0;
}

uint32_t Put(XmlTextBuffer *b, const char *text)
{
    return Append(b, text, std::strlen(text));
}

// An ampersand that already starts a reference stays as it is.
bool FormsReference(const char *p)
{
    const char *semi = std::strchr(p, ';');
    if (semi == nullptr) {
        return false;
    }
    // Length from '&' through the first ';'. In "& b;" it is 4, but neither a name nor '#'
    // follows, so that '&' is escaped.
    size_t n = static_cast<size_t>(semi - p) + 1;
    for (const char *named : {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"}) {
        if (n == std::strlen(named) && std::memcmp(p, named, n) == 0) {
            return true;
        }
    }
    if (p[1] != '#') {
        return false;
    }
    const char *q = p + 2;
    bool hex = *q == 'x';
    if (hex) {
        ++q;
    }
    uint64_t v = 0;
    for (; q < semi; ++q) {
        int d = -1;
        if (*q >= '0' && *q <= '9') {
            d = *q - '0';
        } else if (hex && *q >= 'a' && *q <= 'f') {
            d = *q - 'a' + 10;
        } else if (hex && *q >= 'A' && *q <= 'F') {
            d = *q - 'A' + 10;
        }
        if (d < 0) {
            return false;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Tested after each digit, so v stays small enough for the next multiplication. A number
        // above the limit is no reference, and its '&' becomes "&amp;".
        if (v > 0x10FFFF) {
            return false;
        }
    }
    return true;
}

uint32_t PutEscaped(XmlTextBuffer *b, const char *text)
{
    // Start of the stretch not yet written. Plain characters are appended in one piece: for "a<b"
    // the calls write "a", "&lt;" and, at the NUL, "b".
    const char *run = text;
    for (const char *p = text;; ++p) {
        const char *rep = nullptr;
        switch (*p) {
        case '"': rep = "&quot;"; break;
        case '\'': rep = "&apos;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '&': rep = FormsReference(p) ? nullptr : "&amp;"; break;
        default: break;
        }
        if (*p == '\0' || rep != nullptr) {
            uint32_t r = Append(b, run, static_cast<size_t>(p - run));
            if (r == 0 && rep != nullptr) {
                r = Put(b, rep);
            }
            if (r != 0 || *p == '\0') {
                return r;
            }
            run = p + 1;
        }
    }
}

uint32_t PutName(XmlTextBuffer *b, const XmlNode *n)
{
    uint32_t r = 0;
    if (n->prefix != nullptr) {
        r = Put(b, n->prefix);
        r = r != 0 ? r : Put(b, ":");
    }
    return r != 0 ? r : Put(b, n->name);
}

uint32_t PutEndTag(XmlTextBuffer *b, const XmlNode *n)
{
    if (n->name == nullptr) {
        return XML_E_PARAM;
    }
    uint32_t r = Put(b, "</");
    r = r != 0 ? r : PutName(b, n);
    return r != 0 ? r : Put(b, ">\n");
}

// The caller writes the blank before the first attribute; blanks are set here only between two. A
// null value is written as an empty one, name="".
uint32_t PutAttributes(XmlTextBuffer *b, const XmlNode *n)
{
    for (const XmlNode *a = n->firstAttr; a != nullptr; a = a->nextSibling) {
        if (a->name == nullptr) {
            return XML_E_PARAM;
        }
        uint32_t r = PutName(b, a);
        r = r != 0 ? r : Put(b, "=\"");
        if (r == 0 && a->value != nullptr) {
            r = PutEscaped(b, a->value);
        }
        r = r != 0 ? r : Put(b, "\"");
        if (r == 0 && a->nextSibling != nullptr) {
            r = Put(b, " ");
        }
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

// Writes what is due at one node during the walk. An element with children gets only its start tag
// here; its end tag is written later, when its last descendant is reached.
uint32_t WriteNode(XmlTextBuffer *b, const XmlNode *n, Mode mode)
{
    if (n->name == nullptr) {
        return XML_E_PARAM;
    }
    uint32_t r = 0;
    if (mode != kTail) {
        r = Put(b, "<");
        r = r != 0 ? r : PutName(b, n);
        if (r == 0 && n->firstAttr != nullptr) {
            r = Put(b, " ");
            r = r != 0 ? r : PutAttributes(b, n);
        }
        if (r != 0) {
            return r;
        }
        // Children take precedence: the value of an element that has some is not written.
        if (n->firstChild != nullptr) {
            return Put(b, ">\n");
        }
        if (n->value != nullptr) {
            r = Put(b, ">");
            r = r != 0 ? r : PutEscaped(b, n->value);
            r = r != 0 ? r : PutEndTag(b, n);
        } else if (mode == kHead) {
            r = Put(b, n->firstAttr != nullptr ? "/>\n" : ">\n");
        } else {
            r = Put(b, "/>\n");
        }
        if (r != 0 || mode == kHead) {
            return r;
        }
    }
    // Nothing is closed while the element still has children to come, has no parent, or is not the
    // last child of its parent.
    if (n->firstChild != nullptr || n->parent == nullptr || n->parent->lastChild != n) {
        return 0;
    }
    // The closing run: up the ancestors while the element just closed is its parent's last child.
    if (mode == kTail) {
        r = PutEndTag(b, n);
    }
    // With a holding b and b holding c, each an only child, writing c is followed by the end tags
    // of b and then a. The loop stops at the first ancestor that is not a last child.
    for (const XmlNode *closed = n; r == 0 && closed->parent != nullptr && closed->parent->lastChild == closed;
         closed = closed->parent) {
        r = PutEndTag(b, closed->parent);
    }
    return r;
}

uint32_t Serialise(XmlNode *node, Mode mode, char **text)
{
    if (node == nullptr || text == nullptr || node->kind == XML_NODE_ATTRIBUTE) {
        return XML_E_PARAM;
    }
    XmlTextBuffer b;
    XML_MembufInit(&b);
    XmlNode *parent = node->parent;
    XmlNode *next = node->nextSibling;
    XmlNode *prev = node->prevSibling;
    // The node is cut loose for the walk: with a null parent the closing run in WriteNode ends at
    // this node and does not close ancestors outside the subtree. The tree is thus changed for a
    // while and must not be used by others meanwhile.
    node->parent = node->nextSibling = node->prevSibling = nullptr;
    uint32_t r = 0;
    for (const XmlNode *n = node; n != nullptr && r == 0; n = VQSP_XML_Iterator(n)) {
        // The serialiser's own buffer grows with its size: a fixed step of 1024 would copy a
        // large document over and over.
        b.growStep = b.capacity > kGrowStep ? b.capacity : kGrowStep;
        r = WriteNode(&b, n, mode);
    }
    // Reached after a failed walk as well, so the links are restored in either case.
    node->parent = parent;
    node->nextSibling = next;
    node->prevSibling = prev;
    // A walk can write nothing, as kTail does for a single node. The caller then still gets an
    // empty string and not null.
    if (r == 0 && b.data == nullptr) {
        r = Reserve(&b, 0);
    }
    if (r != 0) {
        XML_MembufDestroy(&b);
        return r;
    }
    *text = b.data;
    return 0;
}

}  // namespace

extern "C" {

uint32_t VQSP_XML_Transform(XmlNode *node, char **text)
{
    return Serialise(node, kFull, text);
}

uint32_t VQSP_XML_TransformHead(XmlNode *node, char **text)
{
    return Serialise(node, kHead, text);
}

uint32_t VQSP_XML_TransformTail(XmlNode *node, char **text)
{
    return Serialise(node, kTail, text);
}

// A path that is too long or cannot be made absolute is a failure, never a silent success.
uint32_t VQSP_XML_TransformFile(XmlNode *node, const char *path)
{
    if (node == nullptr || path == nullptr || std::strlen(path) > 260) {
        return XML_E_PARAM;
    }
    // Room for the 260 characters accepted above and the NUL.
    char full[261];
    if (OsRelPath(path, full, sizeof(full)) != 0) {
        return XML_E_PARAM;
    }
    char *text = nullptr;
    // Serialised before the file is opened, because "w+" empties an existing file: a failure here
    // leaves the old content in place.
    uint32_t r = Serialise(node, kFull, &text);
    if (r != 0) {
        return r;
    }
    FILE *f = std::fopen(full, "w+");
    if (f == nullptr) {
        std::free(text);
        return XML_E_FILE_OPEN;
    }
    size_t n = std::strlen(text);
    // The text is written as a single item, so any result but 1 means it did not go out whole.
    if (n != 0 && std::fwrite(text, n, 1, f) != 1) {
        std::fclose(f);
        std::free(text);
        return XML_E_FILE_WRITE;
    }
    // Buffered bytes may reach the file only on closing, so a failed fclose counts as a failed
    // write.
    r = std::fclose(f) == 0 ? 0 : XML_E_FILE_WRITE;
    std::free(text);
    return r;
}

// Only sets the fields and frees nothing; a buffer that holds data goes through XML_MembufDestroy
// instead.
void XML_MembufInit(XmlTextBuffer *buffer)
{
    if (buffer != nullptr) {
        buffer->data = nullptr;
        buffer->length = 0;
        buffer->capacity = 0;
        buffer->growStep = kGrowStep;
    }
}

void XML_MembufDestroy(XmlTextBuffer *buffer)
{
    if (buffer != nullptr) {
        std::free(buffer->data);
        // Back to the empty state, so the buffer can be used again and a second destroy finds only
        // null.
        XML_MembufInit(buffer);
    }
}

// Replaces the content with n bytes, which may include NULs. Null bytes release the area; n = 0
// with a valid pointer leaves an allocated empty string.
uint32_t XML_MemBufAssign(XmlTextBuffer *buffer, const char *bytes, uint32_t n)
{
    if (buffer == nullptr) {
        return XML_E_PARAM;
    }
    if (bytes == nullptr) {
        XML_MembufDestroy(buffer);
        return 0;
    }
    uint32_t r = Reserve(buffer, n);
    if (r != 0) {
        return r;
    }
    std::memmove(buffer->data, bytes, n);
    buffer->length = n;
    buffer->data[n] = '\0';
    return 0;
}

uint32_t XML_MemBufAssignStr(XmlTextBuffer *buffer, const char *text)
{
    if (buffer == nullptr) {
        return XML_E_PARAM;
    }
    if (text == nullptr) {
        XML_MembufDestroy(buffer);
        return 0;
    }
    size_t n = std::strlen(text);
    // Guards the cast below, which would otherwise cut the length.
    if (n > UINT32_MAX) {
        return XML_E_NO_MEMORY;
    }
    return XML_MemBufAssign(buffer, text, static_cast<uint32_t>(n));
}

// Appends the one byte that the pointer refers to, not a string; a NUL is counted in the length
// like any other byte.
uint32_t XML_MemBufAppend(XmlTextBuffer *buffer, const char *byte)
{
    if (buffer == nullptr) {
        return XML_E_PARAM;
    }
    return byte == nullptr ? 0 : Append(buffer, byte, 1);
}

uint32_t XML_MemBufAppendStr(XmlTextBuffer *buffer, const char *text)
{
    if (buffer == nullptr) {
        return XML_E_PARAM;
    }
    return text == nullptr ? 0 : Put(buffer, text);
}

uint32_t XML_MemBufInsert(XmlTextBuffer *buffer, const char *bytes, uint32_t n, uint32_t position)
{
    // position may equal length, which makes the insertion an append.
    if (buffer == nullptr || position > buffer->length) {
        return XML_E_PARAM;
    }
    if (bytes == nullptr || n == 0) {
        return 0;
    }
    uint32_t old = buffer->length;
    uint32_t r = Reserve(buffer, static_cast<uint64_t>(old) + n);
    if (r != 0) {
        return r;
    }
    // The + 1 moves the NUL along. Inserting "cd" at 2 into "abef" shifts three bytes, "ef" and
    // its NUL, to offset 4. The ranges can overlap, hence memmove.
    std::memmove(buffer->data + position + n, buffer->data + position, old - position + 1);
    std::memcpy(buffer->data + position, bytes, n);
    buffer->length = old + n;
    return 0;
}

}  // extern "C"
