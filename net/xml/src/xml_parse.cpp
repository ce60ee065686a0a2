// The parser: one pass over the text, tokens are pointer and length into it.
#include "xml_internal.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Builds a tree of XmlNode from a NUL-terminated text, with storage from a session or the process
// heap. The exported calls end in ParseText, the file variants after reading the file whole, and
// Parser::Run then does the work. Run skips the prolog and takes token after token from Next,
// handing "<" to StartTag, "</" to EndTag and text to Content. These share the read position p_,
// the node cur_ and the flags open_ and state_, which decide where a new node hangs and what may
// follow. Tokens only point into the text, while names and values are decoded copies. Failures
// travel up as false, and Run then frees the tree.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Markers are literals: their length is known when compiling, so the checks made before every
// token cost a compare or two, not a call.
template <size_t N>
bool StartsWith(const char *p, const char *end, const char (&marker)[N])
{
    // N counts the literal's NUL, hence N - 1. The length test comes first so that memcmp does not
    // read past end.
    return static_cast<size_t>(end - p) >= N - 1 && std::memcmp(p, marker, N - 1) == 0;
}

template <size_t N>
bool StartsWithNoCase(const char *p, const char *end, const char (&marker)[N])
{
    if (static_cast<size_t>(end - p) < N - 1) {
        return false;
    }
    for (size_t i = 0; i + 1 < N; ++i) {
        auto a = static_cast<unsigned char>(p[i]);
        auto b = static_cast<unsigned char>(marker[i]);
        // Only letters may differ in the 0x20 bit. Without this test a carriage return (0x0D)
        // would match '-' (0x2D), as both give 0x2D once the bit is set.
        bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
        if (a != b && !(letter && (a | 0x20) == (b | 0x20))) {
            return false;
        }
    }
    return true;
}

// Returns the first occurrence or null. p must not lie beyond end, because the distance is cast to
// an unsigned type and would turn huge.
const char *Find(const char *p, const char *end, const char *marker)
{
    size_t n = std::strlen(marker);
    for (; static_cast<size_t>(end - p) >= n; ++p) {
        if (std::memcmp(p, marker, n) == 0) {
            return p;
        }
    }
    return nullptr;
}

struct Token {
    const char *start = nullptr;
    size_t length = 0;
    bool Is(const char *t) const { return length == std::strlen(t) && std::memcmp(start, t, length) == 0; }
    // True for the tokens that form markup. StartTag and Attributes use it to refuse them where a
    // name has to stand.
    bool Delimiter() const
    {
        return Is("\"") || Is("'") || Is("=") || Is(">") || Is("/>") || Is("</") || Is("<");
    }
};

// Holds the state of a single parse: an object starts at the beginning of its text and Run is
// called once on it. The text must stay in place until Run returns.
class Parser {
public:
    Parser(const char *text, XmlMemSession *session)
        : begin_(text), p_(text), end_(text + std::strlen(text)), s_(session)
    {
    }

    uint32_t Run(XmlNode **out);

private:
    // The result is true in every case, which lets Run start its chain of checks with it.
    bool SkipBlank()
    {
        while (p_ < end_ && IsBlank(*p_)) {
            ++p_;
        }
        return true;
    }
    // Skips comments and processing instructions with the blanks after each; false on an error.
    bool SkipMisc();
    bool SkipDoctype();
    bool Next(Token *t);
    char *Decoded(const char *start, size_t length);
    bool StartTag(XmlNode *pending);
    bool Attributes(Token first);
    bool Content(Token first);
    bool EndTag(const char *tokenStart);
    bool CloseCurrent();
    void Link(XmlNode *node);

    const char *begin_;
    const char *p_;
    const char *end_;
    XmlMemSession *s_;
    XmlNode *root_ = nullptr;
    // The node linked or closed last; null until the first start tag has been linked.
    XmlNode *cur_ = nullptr;
    // True while cur_ waits for its end tag, so a new node becomes its child. When false, a new
    // node becomes the next sibling of cur_.
    bool open_ = false;
    // 0 before the first element and after an element was closed, 1 once a start tag ended with
    // '>', 2 while attributes are read. Text is accepted only in state 1.
    int state_ = 0;
    uint32_t depth_ = 0;
    // Set when the first "<" is met; from then on new elements get nodes of their own instead of
    // root_.
    bool rootUsed_ = false;
};

bool Parser::SkipMisc()
{
    // Comments and instructions can follow one another in any mix, so the loop runs until neither
    // is found. As Next begins here, they may also stand between the tokens of a tag.
    for (;;) {
        SkipBlank();
        if (StartsWithNoCase(p_, end_, "<!--")) {
            const char *body = p_ + 4;
            const char *close = Find(body, end_, "-->");
            if (close == nullptr) {
                return false;
            }
            bool empty = close == body;
            // "-->" may not start within the first three characters, nor follow a '-',
            // unless the comment is empty.
            if (!empty && (close - body < 3 || close[-1] == '-')) {
                return false;
            }
            p_ = close + 3;
        } else if (StartsWithNoCase(p_, end_, "<?")) {
            const char *close = Find(p_ + 2, end_, "?>");
            if (close == nullptr) {
                return false;
            }
            p_ = close + 2;
        } else {
            return true;
        }
    }
}

bool Parser::SkipDoctype()
{
    if (!StartsWith(p_, end_, "<!DOCTYPE")) {
        return true;
    }
    // Counts open angle brackets, beginning with the one at p_. "<!DOCTYPE a [<!ELEMENT b ANY>]>"
    // takes it from 1 to 2, back to 1 and to 0 at the last '>'. The content is passed over, not
    // kept.
    int counter = 1;
    const char *q = p_ + 1;
    while (q < end_) {
        // A double-quoted string is jumped over whole, so that a '>' inside it does not change the
        // count.
        if (*q == '"') {
            const char *close = static_cast<const char *>(std::memchr(q + 1, '"', static_cast<size_t>(end_ - q - 1)));
            if (close == nullptr) {
                return false;
            }
            q = close + 1;
            continue;
        }
        if (*q == '<') {
            counter++;
        } else if (*q == '>' && --counter == 0) {
            p_ = q + 1;
            return true;
        }
        ++q;
    }
    return false;
}

bool Parser::Next(Token *t)
{
    if (!SkipMisc()) {
        return false;
    }
    t->start = p_;
    if (p_ >= end_) {
        // Length zero is the mark for the end of the text. No other token has it, and callers rely
        // on that.
        t->length = 0;
        return true;
    }
    // The two-byte tokens are tested before the single '<', or "</" would be split. A '<' that
    // opens a CDATA section is left to the word branch below.
    char c = *p_;
    if (c == '"' || c == '\'' || c == '=' || c == '>') {
        t->length = 1;
    } else if (StartsWith(p_, end_, "/>") || StartsWith(p_, end_, "</")) {
        t->length = 2;
    } else if (c == '<' && !StartsWith(p_, end_, "<![CDATA[")) {
        t->length = 1;
    } else {
        const char *q = p_;
        while (q < end_) {
            // A CDATA section belongs to the word around it, so blanks, quotes or '<' inside it do
            // not end the token.
            if (StartsWith(q, end_, "<![CDATA[")) {
                const char *close = Find(q + 9, end_, "]]>");
                if (close == nullptr) {
                    return false;
                }
                q = close + 3;
                continue;
            }
            char d = *q;
            // A '/' ends a word only when '>' follows: "a/b" is one token, "a/>" is two.
            if (IsBlank(d) || d == '"' || d == '\'' || d == '<' || d == '=' || d == '>' || StartsWith(q, end_, "/>") ||
                StartsWith(q, end_, "-->") || StartsWith(q, end_, "]]>")) {
                break;
            }
            ++q;
        }
        t->length = static_cast<size_t>(q - p_);
        if (t->length == 0) {
            t->length = 1;  // a lone "-->" or "]]>" start: a one-byte token that fits nowhere
        }
    }
    p_ += t->length;
    return true;
}

// Returns a NUL-terminated copy from the session or the heap, or null both for lack of memory and
// for a bad reference. The caller stores it in a node and sets the owned flag, or gives it back
// with XmlRelease.
char *Parser::Decoded(const char *start, size_t length)
{
    auto *out = static_cast<char *>(XmlAllocText(s_, length + 1));
    if (out == nullptr) {
        return nullptr;
    }
    if (XmlDecode(start, length, out) < 0) {
        XmlRelease(s_, out);
        return nullptr;
    }
    return out;
}

void Parser::Link(XmlNode *node)
{
    // The first element has nothing to be attached to; it only becomes cur_.
    if (cur_ == nullptr) {
        cur_ = node;
        return;
    }
    // An open cur_ has no child yet: once a child is linked, cur_ moves to it, and closing that
    // child clears open_. Setting firstChild therefore overwrites nothing.
    if (open_) {
        node->parent = cur_;
        cur_->firstChild = node;
        if (cur_->lastChild == nullptr) {
            cur_->lastChild = node;
        }
    } else {
        node->parent = cur_->parent;
        node->prevSibling = cur_;
        cur_->nextSibling = node;
        // Keeps lastChild of the parent on the newest sibling; the writer finds the place of the
        // end tags by it.
        if (cur_->parent != nullptr && cur_->parent->lastChild == cur_) {
            cur_->parent->lastChild = node;
        }
    }
    cur_ = node;
}

bool Parser::CloseCurrent()
{
    // The split waits until here because the end tag is compared with the raw name: "</p:a>" has
    // to meet "p:a", prefix included.
    if (!XmlSplitName(s_, cur_, cur_->name)) {
        return false;
    }
    open_ = false;
    state_ = 0;
    depth_--;
    return true;
}

// Runs after the "<" token. Until Link is called the node belongs to the caller; afterwards it is
// part of the tree.
bool Parser::StartTag(XmlNode *pending)
{
    Token name;
    if (!Next(&name) || name.length == 0 || name.Delimiter()) {
        return false;
    }
    pending->name = Decoded(name.start, name.length);
    if (pending->name == nullptr) {
        return false;
    }
    pending->nameOwned = 1;
    // Counts this element before the comparison, so exactly XML_MAX_DEPTH nested levels pass and
    // the next one fails.
    if (++depth_ > XML_MAX_DEPTH) {
        return false;
    }
    Token t;
    if (!Next(&t)) {
        return false;
    }
    // Linked only after the token behind the name was read, so that the earlier failures leave the
    // node unattached and Run can free it alone.
    Link(pending);
    if (t.Is("/>")) {
        open_ = true;
        return CloseCurrent();
    }
    open_ = true;
    if (t.Is(">")) {
        state_ = 1;
        return true;
    }
    state_ = 2;
    return Attributes(t);
}

// Takes the first attribute name as t and reads on to the end of the tag. For <a b="1" c="2"> it
// loops twice and leaves the element open with state_ 1; with "/>" it closes the element at once.
bool Parser::Attributes(Token t)
{
    for (;;) {
        // A blank must stand before each name, so b="1"c="2" is refused. Reading start[-1] stays
        // inside the text, as the '<' of the tag lies before it.
        if (t.length == 0 || t.Delimiter() || !IsBlank(t.start[-1])) {
            return false;
        }
        XmlNode *attr = XML_NewNode(s_, XML_NODE_ATTRIBUTE);
        if (attr == nullptr) {
            return false;
        }
        attr->name = Decoded(t.start, t.length);
        attr->nameOwned = 1;
        bool ok = attr->name != nullptr && XmlSplitName(s_, attr, attr->name);
        Token eq, quote;
        ok = ok && Next(&eq) && eq.Is("=") && Next(&quote) && (quote.Is("\"") || quote.Is("'"));
        // The value is cut straight from the text, not through Next, so blanks, '>' and comment
        // marks in it survive. It ends at the same kind of quote that opened it: '"' may stand
        // inside single quotes.
        const char *close = ok ? static_cast<const char *>(std::memchr(p_, *quote.start, static_cast<size_t>(end_ - p_)))
                               : nullptr;
        if (close != nullptr) {
            attr->value = Decoded(p_, static_cast<size_t>(close - p_));
            attr->valueOwned = 1;
            ok = attr->value != nullptr;
            p_ = close + 1;
        } else {
            ok = false;
        }
        // The attribute belongs to this loop until XML_AddAttrNode returns 0, so a failure before
        // that has to free it here.
        if (!ok || XML_AddAttrNode(attr, cur_) != 0) {
            XML_FreeSingleAttrNode(attr);
            return false;
        }
        if (!Next(&t)) {
            return false;
        }
        if (t.Is("/>")) {
            return CloseCurrent();
        }
        if (t.Is(">")) {
            state_ = 1;
            return true;
        }
        if (t.Delimiter()) {
            return false;
        }
    }
}

// Reads the whole value of cur_ and its end tag too. first is only the first token of the text;
// the rest is scanned again from the raw bytes.
bool Parser::Content(Token first)
{
    // The text begins after the last character before it that is not a space.
    const char *start = first.start;
    // Next has already skipped the blanks, so leading spaces are taken back here. Tabs and line
    // breaks stop the walk: a line break and two spaces before "x" give a value of two spaces and
    // "x".
    while (start > begin_ && start[-1] == ' ') {
        --start;
    }
    // The text runs to the first '<' that does not open a CDATA section, blanks before it
    // included: "<a>x </a>" has the value "x ".
    const char *q = first.start;
    while (q < end_) {
        if (StartsWith(q, end_, "<![CDATA[")) {
            const char *close = Find(q + 9, end_, "]]>");
            if (close == nullptr) {
                return false;
            }
            q = close + 3;
        } else if (*q == '<') {
            break;
        } else {
            ++q;
        }
    }
    cur_->value = Decoded(start, static_cast<size_t>(q - start));
    if (cur_->value == nullptr) {
        return false;
    }
    cur_->valueOwned = 1;
    p_ = q;
    // Only an end tag may follow a text. A child element or a comment after it makes the parse
    // fail.
    if (!StartsWith(p_, end_, "</")) {
        return false;
    }
    p_ += 2;
    Token name, gt;
    if (!Next(&name) || !Next(&gt) || !gt.Is(">")) {
        return false;
    }
    char *decoded = Decoded(name.start, name.length);
    bool same = decoded != nullptr && std::strcmp(decoded, cur_->name) == 0;
    XmlRelease(s_, decoded);
    return same && CloseCurrent();
}

bool Parser::EndTag(const char *tokenStart)
{
    // An open cur_ is closed by this tag itself, as in "<a></a>". Otherwise cur_ is a finished
    // child and the tag belongs to its parent; having no parent means one end tag too many.
    bool wasOpen = open_;
    if (!open_) {
        if (cur_->parent == nullptr) {
            return false;
        }
        cur_ = cur_->parent;  // still counted in the depth; CloseCurrent takes it off
    }
    Token name, gt;
    if (!Next(&name) || name.length == 0 || !Next(&gt) || !gt.Is(">")) {
        return false;
    }
    char *decoded = Decoded(name.start, name.length);
    bool same = decoded != nullptr && std::strcmp(decoded, cur_->name) == 0;
    XmlRelease(s_, decoded);
    if (!same) {
        return false;
    }
    if (wasOpen && state_ == 1 && tokenStart[-1] != '>') {
        // Only white space stood between '>' and the end tag: it becomes the value.
        const char *gtPos = tokenStart;
        // Walks back to the nearest '>', which the start tag guarantees. "<a>  </a>" gets a value
        // of two spaces, while "<a></a>" keeps a null value.
        while (gtPos[-1] != '>') {
            --gtPos;
        }
        cur_->value = XmlCopyText(s_, gtPos, static_cast<size_t>(tokenStart - gtPos));
        if (cur_->value == nullptr) {
            return false;
        }
        cur_->valueOwned = 1;
    }
    open_ = true;
    return CloseCurrent();
}

uint32_t Parser::Run(XmlNode **out)
{
    root_ = XML_NewNode(s_, XML_NODE_DOCUMENT);
    if (root_ == nullptr) {
        // No tree exists yet that could end the session, so it is ended directly.
        XML_MemSessionEnd(s_);
        return XML_E_NO_MEMORY;
    }
    bool ok = SkipBlank();
    if (StartsWith(p_, end_, "<?xml ")) {
        const char *close = Find(p_ + 6, end_, "?>");
        ok = close != nullptr;
        // The XML declaration is stepped over without reading its contents. p_ stays where it is
        // when the closing mark is missing.
        p_ = ok ? close + 2 : p_;
    }
    ok = ok && SkipMisc() && SkipDoctype() && SkipMisc();
    while (ok) {
        Token t;
        if (!Next(&t)) {
            ok = false;
            break;
        }
        if (t.length == 0) {
            break;
        }
        if (t.Is("<")) {
            if (state_ == 2 || (cur_ != nullptr && open_ && cur_->value != nullptr)) {
                ok = false;
                break;
            }
            // The document node itself takes the name and attributes of the first element; there
            // is no separate node above it. A further top-level element is accepted and becomes a
            // sibling: "<a/><b/>" hangs b behind a.
            XmlNode *pending = rootUsed_ ? XML_NewNode(s_, XML_NODE_ELEMENT) : root_;
            if (pending == nullptr) {
                ok = false;
                break;
            }
            if (!rootUsed_) {
                rootUsed_ = true;
            } else if (cur_ == nullptr) {
                ok = false;
                break;
            }
            if (!StartTag(pending)) {
                // A linked node other than the root has a parent or a previous sibling and goes
                // with the tree. One with neither is still loose and is freed here.
                if (pending != root_ && pending->parent == nullptr && pending->prevSibling == nullptr) {
                    XML_FreeNode(pending);
                }
                ok = false;
            }
        } else if (t.Is("</")) {
            ok = cur_ != nullptr && EndTag(t.start);
        } else if (state_ == 1 && open_ && !t.Is("/>") && !t.Delimiter()) {
            ok = Content(t);
        } else if (state_ == 1 && open_ && (t.Is("\"") || t.Is("'") || t.Is("=") || t.Is(">"))) {
            // At the start of a text these characters are plain content, as in <a>="x"</a>. After
            // a child was closed state_ is 0, so text there ends in the error branch.
            ok = Content(t);
        } else {
            ok = false;
        }
    }
    ok = ok && rootUsed_ && cur_ != nullptr && !open_;
    if (!ok) {
        if (rootUsed_) {
            XmlBlankPrint("ulRet = %d, other flag = %d \n", static_cast<int>(XML_E_SYNTAX), open_ ? 1 : 0);
            XmlBlankPrint("error in Parser_parseDocument2\n");
        } else {
            XmlBlankPrint("error in Parser_parseDocument\n");
        }
        XML_FreeNode(root_);  // a session document ends its session here
        // The methods report only true or false, so running out of memory after the root was made
        // also comes back as this code.
        return XML_E_SYNTAX;
    }
    *out = root_;
    return 0;
}

// An empty text is refused like a null one. *root is written only on success; on failure Run has
// already released the tree and the session.
uint32_t ParseText(const char *text, bool withSession, XmlNode **root)
{
    if (text == nullptr || root == nullptr || text[0] == '\0') {
        return XML_E_PARAM;
    }
    XmlBlankPrint("Parser_parseDocument begin\n");
    XmlMemSession *s = nullptr;
    if (withSession) {
        s = XML_MemSessionBegin(XML_SESSION_DOCUMENT_SIZE);
        if (s == nullptr) {
            return XML_E_NO_MEMORY;
        }
    }
    Parser parser(text, s);
    return parser.Run(root);
}

uint32_t ParseFile(const char *path, bool withSession, XmlNode **root)
{
    if (path == nullptr || root == nullptr) {
        return XML_E_PARAM;
    }
    char *text = nullptr;
    uint32_t r = XmlReadFile(path, &text);
    if (r != 0) {
        return r;
    }
    r = ParseText(text, withSession, root);
    // The tree holds copies, not pointers into the text, so the text can go right after parsing,
    // whatever the result.
    std::free(text);
    return r;
}

}  // namespace

extern "C" {

uint32_t VQSP_XML_Parse(const char *text, XmlNode **root)
{
    return ParseText(text, false, root);
}

// Takes its storage from a session opened for this document, where the plain call passes null and
// works on the process heap.
uint32_t VQSP_XML_ParseEx(const char *text, XmlNode **root)
{
    return ParseText(text, true, root);
}

uint32_t VQSP_XML_ParseFile(const char *path, XmlNode **root)
{
    return ParseFile(path, false, root);
}

uint32_t VQSP_XML_ParseFileEx(const char *path, XmlNode **root)
{
    return ParseFile(path, true, root);
}

}  // extern "C"
