// The parser of the simple tree: raw names, values and texts, small result numbers by phase.
#include "vyra_qxml.h"

#include "qxml_internal.h"
#include "vyra_common.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

const char kSource[] = "qxml_parser";

// Exactly the four characters that XML counts as white space; isspace would accept more and depend
// on the locale.
bool IsBlank(char c)
{
    return c == '\n' || c == '\t' || c == '\r' || c == ' ';
}

// A slice of the parsed text without a NUL, valid only while that text exists. The length is
// compared first, so ">" never matches "/>".
struct Token {
    const char *start = nullptr;
    size_t length = 0;
    bool Is(const char *t) const { return length == std::strlen(t) && std::memcmp(start, t, length) == 0; }
};

// Builds the tree in one pass and serves for one Run only, since the cursor and tree fields are
// not reset. Names and values are copied out, so the finished tree does not depend on the text.
class QxmlParser {
public:
    explicit QxmlParser(char *text) : p_(text), end_(text + std::strlen(text)) {}
    // The spare node is never part of the tree. It may already have a name when parsing stops, but
    // no children or attributes, so freeing it singly is enough.
    ~QxmlParser() { qxmlNode_FreeSingleNode(building_); }

    uint32_t Run(QxmlNode **root);

private:
    bool Starts(const char *marker) const
    {
        size_t n = std::strlen(marker);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, marker, n) == 0;
    }
    bool StartsNoCase(const char *marker) const
    {
        size_t n = std::strlen(marker);
        return static_cast<size_t>(end_ - p_) >= n && strncasecmp(p_, marker, n) == 0;
    }
    // Expects from to be no further than end_ and a marker that is not empty. Past the end, the
    // difference would turn negative and become huge in the cast.
    const char *Find(const char *from, const char *marker) const
    {
        size_t n = std::strlen(marker);
        for (const char *q = from; static_cast<size_t>(end_ - q) >= n; ++q) {
            if (std::memcmp(q, marker, n) == 0) {
                return q;
            }
        }
        return nullptr;
    }
    void SkipBlank()
    {
        while (p_ < end_ && IsBlank(*p_)) {
            ++p_;
        }
    }
    // A false result means malformed markup. Reaching the end of the text counts as success, so
    // callers test p_ against end_ themselves.
    bool SkipMarkup();
    bool Next(Token *t);
    bool Place(bool open);
    bool ReadAttributes(Token name);
    bool ReadText();
    bool ReadEndTag();

    char *p_;
    char *end_;
    QxmlNode *root_ = nullptr;
    // The element most recently placed or closed. With lastOpen_ it decides where the next node
    // goes: inside last_ when open, beside it when closed.
    QxmlNode *last_ = nullptr;
    bool lastOpen_ = false;
    // Spare node for the next start tag, allocated in advance by Run and again by Place.
    QxmlNode *building_ = nullptr;
    // 0 after an element was closed, 1 after the ">" of a start tag, when text may follow, and 2
    // while the first attribute name is waiting in Run.
    int state_ = 0;
    // Set only when Place cannot get the next spare node; other allocation failures during the
    // body end as QXML_BODY_ERROR.
    bool noMemory_ = false;
};

bool QxmlParser::SkipMarkup()
{
    for (;;) {
        SkipBlank();
        if (StartsNoCase("<!--")) {
            const char *body = p_ + 4;
            const char *close = Find(body, "-->");
            // A comment may not end in "--->": in "<!--a--->" the match is preceded by a hyphen
            // and fails. For "<!---->" the match lies at body itself, where the hyphen before it
            // belongs to the opener, hence the first test.
            if (close == nullptr || (close > body && close[-1] == '-')) {
                return false;
            }
            // The distance is added because close points to const and cannot be assigned to p_.
            p_ += (close - p_) + 3;
        } else if (StartsNoCase("<?xml ") || StartsNoCase("<?xml?")) {
            // Must be tested before the general "<?" branch, which would skip it.
            // "<?xml-stylesheet" has a hyphen as its sixth character and so goes to that branch.
            return false;  // a declaration stands only at the very start
        } else if (Starts("<?")) {
            const char *close = Find(p_ + 2, "?>");
            if (close == nullptr) {
                return false;
            }
            p_ += (close - p_) + 2;
        } else {
            return true;
        }
    }
}

// Skips blanks, comments and instructions before the token, also within a tag, then moves p_
// behind it. The end of the text is a failure here.
bool QxmlParser::Next(Token *t)
{
    if (!SkipMarkup() || p_ >= end_) {
        return false;
    }
    t->start = p_;
    char c = *p_;
    if (c == '"' || c == '\'' || c == '=' || c == '>') {
        t->length = 1;
    } else if (c == '<') {
        t->length = Starts("</") ? 2 : 1;
    } else if (c == '/') {
        // A slash can begin only "/>"; "</" was handled above by its first character.
        if (!Starts("/>")) {
            return false;
        }
        t->length = 2;
    } else {
        const char *q = p_;
        while (q < end_) {
            char d = *q;
            if (d == ' ' || d == '"' || d == '\'' || d == '<' || d == '=' || d == '>') {
                break;
            }
            size_t left = static_cast<size_t>(end_ - q);
            // These sequences end a name without a blank: "br/>" yields "br" and leaves "/>" as
            // the next token, while the slash in "a/b" stays in the name.
            if ((left >= 3 && (std::memcmp(q, "-->", 3) == 0 || std::memcmp(q, "]]>", 3) == 0)) ||
                (left >= 2 && std::memcmp(q, "/>", 2) == 0)) {
                break;
            }
            ++q;
        }
        // A name cut off by the end of the text is rejected. So is an empty one, as when the text
        // starts with "]]>", which would otherwise be returned without progress.
        if (q == end_ || q == p_) {
            return false;
        }
        t->length = static_cast<size_t>(q - p_);
    }
    p_ += t->length;
    return true;
}

// Hangs the spare node into the tree and allocates the next one. In "<a><b/><c/></a>" a becomes
// the root, b the first child of the open a, and c the next sibling of the closed b.
bool QxmlParser::Place(bool open)
{
    QxmlNode *n = building_;
    // From here on the tree owns the node; clearing the field keeps the destructor from freeing it
    // again.
    building_ = nullptr;
    if (last_ == nullptr) {
        root_ = n;
    } else if (lastOpen_) {
        n->parent = last_;
        if (last_->firstChild == nullptr) {
            last_->firstChild = n;
        } else {
            // A closed child is followed by a sibling; an open element takes its first child once.
            QxmlNode *tail = last_->firstChild;
            while (tail->next != nullptr) {
                tail = tail->next;
            }
            tail->next = n;
            n->prev = tail;
        }
    } else {
        n->parent = last_->parent;
        n->prev = last_;
        last_->next = n;
    }
    last_ = n;
    lastOpen_ = open;
    // Runs after linking, so on failure the placed node is already reachable from root_ and is
    // freed there by Run.
    if (qxmlNode_createNode(&building_) != QXML_OK) {
        noMemory_ = true;
        return false;
    }
    return true;
}

// Starts with a name that was already read and loops until the tag ends. Attributes go to last_,
// which Place has set to this element before.
bool QxmlParser::ReadAttributes(Token name)
{
    for (;;) {
        QxmlAttribute *a = nullptr;
        if (qxmlAttribute_CreateAttr(&a) != QXML_OK) {
            return false;
        }
        a->name = QxmlCopy(name.start, name.length, kSource, __LINE__);
        Token eq, quote;
        if (a->name == nullptr || !Next(&eq) || !eq.Is("=") || !Next(&quote) || !(quote.Is("\"") || quote.Is("'"))) {
            qxmlAttribute_FreeSingleAttr(a);
            return false;
        }
        // Searches for the same quote character that opened the value, so "it's" in double quotes
        // is taken whole. The raw bytes are searched, so blanks and comment marks within a value
        // are kept.
        char *close = static_cast<char *>(std::memchr(p_, *quote.start, static_cast<size_t>(end_ - p_)));
        if (close == nullptr) {
            qxmlAttribute_FreeSingleAttr(a);
            return false;
        }
        // An empty value such as a="" leaves the value pointer null instead of storing an empty
        // string.
        if (close > p_) {
            a->value = QxmlCopy(p_, static_cast<size_t>(close - p_), kSource, __LINE__);
            if (a->value == nullptr) {
                qxmlAttribute_FreeSingleAttr(a);
                return false;
            }
        }
        // Now the element owns the attribute, so the failures below return without freeing it.
        qxmlNode_AppendAttr(a, last_);
        p_ = close + 1;
        Token t;
        if (!Next(&t) || t.start[0] == '<') {
            return false;
        }
        if (t.Is("/>")) {
            // The element was placed as open because its tag had not ended yet; "/>" closes it
            // without an end tag.
            lastOpen_ = false;
            state_ = 0;
            return true;
        }
        if (t.Is(">")) {
            state_ = 1;
            return true;
        }
        if (t.Is("\"") || t.Is("'") || t.Is("=")) {
            return false;
        }
        // Any other token is the next attribute name. No blank is needed before it, so a="1"b="2"
        // gives two attributes.
        name = t;
    }
}

// Expects p_ at "</". The tag closes last_ if that is still open, otherwise its parent: after
// "<a><b/>", last_ is the closed b, so "</a>" is compared with a.
bool QxmlParser::ReadEndTag()
{
    p_ += 2;
    Token name;
    if (!Next(&name)) {
        return false;
    }
    QxmlNode *target = last_;
    if (target != nullptr && !lastOpen_) {
        target = target->parent;
        last_ = target;
    }
    // The lengths are compared first because the token has no NUL. A missing target means an end
    // tag with nothing left to close.
    if (target == nullptr || target->name == nullptr || std::strlen(target->name) != name.length ||
        std::memcmp(target->name, name.start, name.length) != 0) {
        return false;
    }
    lastOpen_ = false;
    SkipBlank();
    Token gt;
    if (!Next(&gt) || !gt.Is(">")) {
        return false;
    }
    state_ = 0;
    return true;
}

// Accepts text only straight after a start tag, and only if the end tag follows: "<a>x<b/></a>"
// and "<a><b/>x</a>" both fail. Leading blanks were skipped by Run, but trailing ones stay, so
// "<a> x </a>" stores "x ".
bool QxmlParser::ReadText()
{
    if (last_ == nullptr || !lastOpen_ || state_ != 1) {
        return false;
    }
    char *lt = static_cast<char *>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
    if (lt == nullptr) {
        return false;
    }
    char *value = QxmlCopy(p_, static_cast<size_t>(lt - p_), kSource, __LINE__);
    if (value == nullptr) {
        return false;
    }
    QxmlRelease(last_->value, kSource, __LINE__);
    last_->value = value;
    p_ = lt;
    if (!Starts("</")) {
        return false;
    }
    return ReadEndTag();
}

// Handles the prolog, then reads one tag or text per round. The caller's pointer is written on
// success only.
uint32_t QxmlParser::Run(QxmlNode **root)
{
    if (qxmlNode_createNode(&building_) != QXML_OK) {
        return QXML_NO_MEMORY;
    }
    SkipBlank();
    if (Starts("<?xml ")) {
        const char *close = Find(p_ + 6, "?>");
        if (close == nullptr) {
            return QXML_PROLOG_ERROR;
        }
        p_ += (close - p_) + 2;
        SkipBlank();
    }
    if (!SkipMarkup()) {
        return QXML_PROLOG_ERROR;
    }
    if (Starts("<!DOCTYPE")) {
        // Counts angle brackets, starting at 1 for the opening one already passed. In "<!DOCTYPE a
        // [<!ELEMENT a ANY>]>" the count goes 1, 2, 1, 0, and the last ">" ends the skip.
        int count = 1;
        char *q = p_ + 1;
        for (;;) {
            if (q >= end_) {
                return QXML_PROLOG_ERROR;
            }
            // Brackets inside double quotes do not count, so the scan jumps behind the closing
            // quote.
            if (*q == '"') {
                char *close = static_cast<char *>(std::memchr(q + 1, '"', static_cast<size_t>(end_ - q - 1)));
                if (close == nullptr) {
                    return QXML_PROLOG_ERROR;
                }
                q = close + 1;
                continue;
            }
            if (*q == '<') {
                count++;
            } else if (*q == '>' && --count == 0) {
                p_ = q + 1;
                break;
            }
            ++q;
        }
        if (!SkipMarkup()) {
            return QXML_PROLOG_ERROR;
        }
    }
    if (p_ >= end_) {
        return QXML_NO_ELEMENT;
    }
    bool ok = true;
    Token pendingAttr;
    while (ok) {
        // Comes before the other cases because the first attribute name has been consumed already
        // and p_ stands behind it.
        if (state_ == 2) {
            ok = ReadAttributes(pendingAttr);
            continue;
        }
        if (!SkipMarkup()) {
            ok = false;
            break;
        }
        if (p_ >= end_) {
            break;
        }
        if (Starts("</")) {
            ok = ReadEndTag();
        } else if (Starts("<")) {
            ++p_;
            Token name, t;
            if (!Next(&name)) {
                ok = false;
                break;
            }
            // The name is stored in the spare node before Place, so on an error here the
            // destructor frees both.
            building_->name = QxmlCopy(name.start, name.length, kSource, __LINE__);
            if (building_->name == nullptr || !Next(&t)) {
                ok = false;
                break;
            }
            if (t.Is("/>")) {
                ok = Place(false);
                state_ = 0;
            } else if (t.Is(">")) {
                ok = Place(true);
                state_ = 1;
            } else {
                // The element has to be in the tree before its attributes are read, since
                // ReadAttributes adds them to last_.
                ok = Place(true);
                state_ = 2;
                pendingAttr = t;
            }
        } else if (Starts(">") || Starts("/>")) {
            ok = false;
        } else {
            ok = ReadText();
        }
    }
    // Every placed node hangs from root_, so this one call frees a partial tree; the spare node is
    // left to the destructor.
    if (!ok || root_ == nullptr) {
        qxmlNode_free(root_);
        if (noMemory_) {
            return QXML_NO_MEMORY;
        }
        return ok ? QXML_NO_ELEMENT : QXML_BODY_ERROR;
    }
    *root = root_;
    return QXML_OK;
}

uint32_t ParseInPlace(char *text, QxmlNode **root)
{
    QxmlParser parser(text);
    return parser.Run(root);
}

// On success the caller owns the returned text. An empty file and a failed seek both give
// QXML_PROLOG_ERROR, and the file is closed on every path once it was opened.
uint32_t ReadWholeFile(const char *path, char **text)
{
    FILE *f = KSOP_Fopen(path, "rb");
    if (f == nullptr) {
        return QXML_FILE_OPEN;
    }
    uint32_t r = QXML_PROLOG_ERROR;
    long size = KSOP_Fseek(f, 0, SEEK_END) == 0 ? KSOP_Ftell(f) : -1;
    if (size >= 1) {
        auto *buf = static_cast<char *>(QxmlAlloc(static_cast<size_t>(size) + 1, kSource, __LINE__));
        if (buf == nullptr) {
            r = QXML_NO_MEMORY;
        } else if (KSOP_Fseek(f, 0, SEEK_SET) != 0) {
            QxmlRelease(buf, kSource, __LINE__);
        } else {
            size_t got = KSOP_Fread(buf, 1, static_cast<size_t>(size), f);
            // The terminator goes behind the bytes actually read, so a short read is parsed as far
            // as it got. A NUL within the file ends the text there, because the parser measures it
            // with strlen.
            buf[got] = '\0';
            *text = buf;
            r = QXML_OK;
        }
    }
    KSOP_Fclose(f);
    return r;
}

}  // namespace

extern "C" {

// Only the value 1 selects a file; any other value treats the string as XML text. On failure the
// caller's pointer is left as it was.
uint32_t Parser_LoadDocument(QxmlNode **root, const char *pathOrText, uint32_t fromFile)
{
    if (root == nullptr || pathOrText == nullptr) {
        return QXML_BAD_PARAM;
    }
    char *text = nullptr;
    if (fromFile == 1) {
        uint32_t r = ReadWholeFile(pathOrText, &text);
        if (r != QXML_OK) {
            return r;
        }
    } else {
        text = QxmlCopy(pathOrText, std::strlen(pathOrText), kSource, __LINE__);
        if (text == nullptr) {
            return QXML_NO_MEMORY;
        }
    }
    uint32_t r = ParseInPlace(text, root);
    QxmlRelease(text, kSource, __LINE__);
    return r;
}

// Parses the caller's own buffer, which stays with the caller and can be released after the call.
// The result is set to null first, unlike in Parser_LoadDocument.
uint32_t Parser_LoadBuffer(QxmlNode **root, char *text)
{
    if (root == nullptr || text == nullptr) {
        return QXML_BAD_PARAM;
    }
    *root = nullptr;
    return ParseInPlace(text, root);
}

uint32_t qxmlLoadDocumentEx(const char *path, QxmlNode **root)
{
    if (path == nullptr || root == nullptr) {
        return QXML_BAD_PARAM;
    }
    return Parser_LoadDocument(root, path, 1);
}

// The reason for a failure is lost here; qxmlLoadDocumentEx returns it.
QxmlNode *qxmlLoadDocument(const char *path)
{
    QxmlNode *root = nullptr;
    return qxmlLoadDocumentEx(path, &root) == QXML_OK ? root : nullptr;
}

uint32_t qxmlParseBufferEx(const char *text, QxmlNode **root)
{
    // An empty string is reported as a bad parameter before any parsing.
    if (text == nullptr || text[0] == '\0' || root == nullptr) {
        return QXML_BAD_PARAM;
    }
    return Parser_LoadDocument(root, text, 0);
}

QxmlNode *qxmlParseBuffer(const char *text)
{
    QxmlNode *root = nullptr;
    return qxmlParseBufferEx(text, &root) == QXML_OK ? root : nullptr;
}

// A quick look for "<" as the first character that is not blank, and for a later ">", turns away
// other text before a parser is set up. The buffer must end in a NUL.
QxmlNode *qxmlParseBufferWithNoCopy(char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const char *p = text;
    while (IsBlank(*p)) {
        ++p;
    }
    if (*p != '<' || std::strchr(p, '>') == nullptr) {
        return nullptr;
    }
    QxmlNode *root = nullptr;
    // The original start is passed on, not p, since Run skips leading blanks itself.
    return Parser_LoadBuffer(&root, text) == QXML_OK ? root : nullptr;
}

}  // extern "C"
