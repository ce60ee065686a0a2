// Helpers of the XML tests: a parsed document that frees itself.
#ifndef XML_TEST_UTIL_H
#define XML_TEST_UTIL_H

#include "vyra_xml.h"

#include <memory>
#include <string>

namespace xmltest {

struct DocFree {
    void operator()(XmlNode *n) const { VQSP_XML_FreeNode(n); }
};
using Doc = std::unique_ptr<XmlNode, DocFree>;

// A failed parse gives an empty Doc; code, when given, receives the result either way.
inline Doc Parse(const std::string &text, bool session, uint32_t *code = nullptr)
{
    XmlNode *root = nullptr;
    uint32_t r = session ? VQSP_XML_ParseEx(text.c_str(), &root) : VQSP_XML_Parse(text.c_str(), &root);
    if (code != nullptr) {
        *code = r;
    }
    return Doc(r == 0 ? root : nullptr);
}

// Takes ownership of t: the text is copied before the buffer is released, so t must not be used
// afterwards. Null becomes an empty string.
inline std::string Text(char *t)
{
    std::string s = t != nullptr ? t : "";
    VQSP_XML_FreeMem(t);
    return s;
}

}  // namespace xmltest

#endif
