// The path look-up on arbitrary paths over a document: the text before the first NUL of the
// input is the document (a fixed one with prefixes, repeated names and dotted names when it does
// not parse), the text after it the path. A look-up that succeeds must give a node of that
// document whose name the last name component matches; one that fails leaves the output as it
// was and gives a code of the look-up.
#include "vyra_xml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kDocument[] = "<p:root a=\"1\">\n"
                         "<item>1</item>\n<item>2</item>\n<p:item>3</p:item>\n"
                         "<list><entry/><entry><deep>x</deep></entry><entry/></list>\n"
                         "<dot.ted>4</dot.ted>\n"
                         "</p:root>\n";

bool InTree(const XmlNode *root, const XmlNode *node)
{
    for (const XmlNode *n = root; n != nullptr; n = VQSP_XML_Iterator(n)) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

// The last name component of the path (backslash-dot kept as a dot); an index after it picks
// among nodes of that name, so the node found must match it either way. Empty without names.
std::string LastName(const std::string &path)
{
    std::string last, cur;
    auto finish = [&] {
        if (!cur.empty() && (cur.size() > 9 || cur.find_first_not_of("0123456789") != std::string::npos)) {
            last = cur;
        }
        cur.clear();
    };
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '.') {
            cur += '.';
            ++i;
        } else if (path[i] == '.') {
            finish();
        } else {
            cur += path[i];
        }
    }
    finish();
    return last;
}

bool Matches(const XmlNode *n, const std::string &component)
{
    if (n->name != nullptr && component == n->name) {
        return true;
    }
    return n->prefix != nullptr && n->name != nullptr && component == std::string(n->prefix) + ":" + n->name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    size_t docLen = strnlen(text, size);
    std::string doc(text, docLen);
    std::string path = docLen < size ? std::string(text + docLen + 1, size - docLen - 1) : std::string();
    path = path.c_str();

    XmlNode *root = nullptr;
    if (doc.empty() || VQSP_XML_Parse(doc.c_str(), &root) != 0) {
        if (VQSP_XML_Parse(kDocument, &root) != 0) {
            std::abort();
        }
    }
    XmlNode *const untouched = reinterpret_cast<XmlNode *>(&root);
    XmlNode *found = untouched;
    uint32_t r = VQSP_XML_GetNodeByUrl(root, path.c_str(), &found);
    if (r == 0) {
        if (found == nullptr || !InTree(root, found)) {
            std::abort();
        }
        std::string last = LastName(path);
        if (!last.empty() && !Matches(found, last)) {
            std::abort();
        }
    } else {
        if (found != untouched) {
            std::abort();
        }
        if (r != XML_E_PARAM && r != XML_E_NOT_FOUND && r != XML_E_BAD_INDEX) {
            std::abort();
        }
    }
    VQSP_XML_FreeNode(root);
    return 0;
}
