// The document parser on arbitrary text, heap and session: a parsed tree must serialise, parse
// back, and serialise to the same text again (also with its closing end tags cut off, as a
// truncated file would be); every link must be consistent.
#include "vyra_xml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckLinks(const XmlNode *root)
{
    for (const XmlNode *n = root; n != nullptr; n = VQSP_XML_Iterator(n)) {
        if (n->firstChild != nullptr && (n->firstChild->parent != n || n->lastChild->parent != n)) {
            std::abort();
        }
        if (n->nextSibling != nullptr && n->nextSibling->prevSibling != n) {
            std::abort();
        }
        for (const XmlNode *a = n->firstAttr; a != nullptr; a = a->nextSibling) {
            if (a->parent != n || a->name == nullptr) {
                std::abort();
            }
        }
    }
}

bool Plain(const char *t, const char *bad)
{
    return t == nullptr || std::strpbrk(t, bad) == nullptr;
}

// An element's name is split at its first ':' only when the element closes, so one left open
// by the end of the text keeps its raw name; written back it is closed, and then it must split
// into a non-empty prefix and name.
bool SplitsWhenClosed(const XmlNode *n)
{
    if (n->prefix != nullptr || n->name == nullptr) {
        return true;
    }
    const char *colon = std::strchr(n->name, ':');
    return colon == nullptr || (colon != n->name && colon[1] != '\0');
}

// A name is read up to the start of "-->" or "]]>" too, so an element name ending in "--" or
// "]]" is cut short when its tag is written back with '>' after it.
bool EndsTagSafely(const char *name)
{
    size_t n = name != nullptr ? std::strlen(name) : 0;
    return n < 2 || !((name[n - 2] == '-' && name[n - 1] == '-') || (name[n - 2] == ']' && name[n - 1] == ']'));
}

// Text is read from after the last tab, line feed or carriage return before its first other
// character, so such white space at the head of a value does not come back; a value of white
// space only is kept whole.
bool HeadSurvives(const char *value)
{
    if (value == nullptr) {
        return true;
    }
    size_t lead = std::strspn(value, " \t\r\n");
    return value[lead] == '\0' || std::strcspn(value, "\t\r\n") >= lead;
}

// An empty value (an empty CDATA section) is written as an element with nothing between its
// tags, which reads back as an element without a value and is then written as an empty tag.
bool ValueSurvives(const char *value)
{
    return value == nullptr || value[0] != '\0';
}

// Names written back as they are must still read as names, and values without '&' cannot meet
// the kept-reference rule of the writer: only such trees, whose names split and whose text keeps
// its head, and whose tags end where they should, must survive a round trip unchanged.
bool RoundTripSafe(const XmlNode *root)
{
    const char *badName = "&<>\"' \t\r\n=/!?";
    for (const XmlNode *n = root; n != nullptr; n = VQSP_XML_Iterator(n)) {
        if (!Plain(n->name, badName) || !Plain(n->prefix, badName) || !Plain(n->value, "&") ||
            !SplitsWhenClosed(n) || !HeadSurvives(n->value) || !ValueSurvives(n->value) ||
            !EndsTagSafely(n->name)) {
            return false;
        }
        for (const XmlNode *a = n->firstAttr; a != nullptr; a = a->nextSibling) {
            if (!Plain(a->name, badName) || !Plain(a->prefix, badName) || !Plain(a->value, "&")) {
                return false;
            }
        }
    }
    return true;
}

std::string Serialise(XmlNode *root)
{
    char *t = nullptr;
    if (VQSP_XML_Transform(root, &t) != 0) {
        return std::string();
    }
    std::string s = t;
    VQSP_XML_FreeMem(t);
    return s;
}

std::string ParseAndSerialise(const std::string &text)
{
    XmlNode *root = nullptr;
    if (VQSP_XML_Parse(text.c_str(), &root) != 0) {
        std::abort();
    }
    std::string s = Serialise(root);
    VQSP_XML_FreeNode(root);
    return s;
}

// The end tags that close a written document: one line for each element on the way from the
// root down to its last descendant that has children.
int ClosingLines(const XmlNode *root)
{
    int n = 0;
    for (const XmlNode *e = root; e != nullptr && e->lastChild != nullptr; e = e->lastChild) {
        ++n;
    }
    return n;
}

// A document cut short reads as the tree built so far: only the element read last must be
// closed, the elements around it may stay open. The written form closes every element, so it
// must read the same with any number of its closing end-tag lines taken away.
void CheckCutEndTags(std::string text, int closingLines)
{
    const std::string whole = text;
    for (int cuts = 0; cuts < closingLines && cuts < 8; ++cuts) {
        size_t start = text.rfind('\n', text.size() - 2);
        if (start == std::string::npos || text.compare(start + 1, 2, "</") != 0) {
            std::abort(); // the writer closes an element with children on a line of its own
        }
        text.resize(start + 1);
        if (ParseAndSerialise(text) != whole) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();  // the parser reads up to the first NUL
    for (bool session : {false, true}) {
        XmlNode *root = nullptr;
        uint32_t r = session ? VQSP_XML_ParseEx(text.c_str(), &root) : VQSP_XML_Parse(text.c_str(), &root);
        if (r != 0) {
            continue;
        }
        CheckLinks(root);
        // A document with a second top-level element is not standalone: only the first is written.
        std::string once = Serialise(root);
        if (!once.empty() && RoundTripSafe(root)) {
            XmlNode *again = nullptr;
            if (VQSP_XML_Parse(once.c_str(), &again) != 0) {
                std::abort();
            }
            if (Serialise(again) != once) {
                std::abort();
            }
            CheckCutEndTags(once, ClosingLines(again));
            VQSP_XML_FreeNode(again);
        }
        XmlNode *copy = nullptr;
        if (VQSP_XML_CloneNode(root, &copy) == 0) {
            VQSP_XML_FreeNode(copy);
        }
        VQSP_XML_FreeNode(root);
    }
    return 0;
}
