// The document parser on arbitrary text, heap and session: a parsed tree must serialise, parse
// back, and serialise to the same text again; every link must be consistent.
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

// Names written back as they are must still read as names, and values without '&' cannot meet
// the kept-reference rule of the writer: only such trees must survive a round trip unchanged.
bool RoundTripSafe(const XmlNode *root)
{
    const char *badName = "&<>\"' \t\r\n=/!?";
    for (const XmlNode *n = root; n != nullptr; n = VQSP_XML_Iterator(n)) {
        if (!Plain(n->name, badName) || !Plain(n->prefix, badName) || !Plain(n->value, "&")) {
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
