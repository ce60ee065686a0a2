// The simple tree's parser on arbitrary text: a tree must have consistent links, names
// that are non-empty and free once; a failed parse returns one of its result numbers.
#include "vyra_qxml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    QxmlNode *root = nullptr;
    uint32_t r = qxmlParseBufferEx(text.c_str(), &root);
    if (r != QXML_OK) {
        if (r != QXML_BAD_PARAM && r != QXML_PROLOG_ERROR && r != QXML_NO_ELEMENT && r != QXML_BODY_ERROR &&
            r != QXML_NO_MEMORY) {
            std::abort();
        }
        return 0;
    }
    for (QxmlNode *n = root; n != nullptr; n = node_iterator(n)) {
        if (n->name == nullptr || n->name[0] == '\0') {
            std::abort();
        }
        if ((n->next != nullptr && n->next->prev != n) || (n->firstChild != nullptr && n->firstChild->parent != n)) {
            std::abort();
        }
        if (n->value != nullptr && n->firstChild != nullptr) {
            std::abort();  // text or children, never both
        }
        for (QxmlAttribute *a = n->firstAttr; a != nullptr; a = a->next) {
            if (a->owner != n || a->name == nullptr) {
                std::abort();
            }
        }
    }
    qxmlNode_free(root);
    return 0;
}
