// The typed value reader on arbitrary text, for every type, on a node's value and on an
// attribute's: what it accepts must be what the rule for the type accepts, with the same value;
// what it refuses leaves the output untouched; an accepted value writes back to a text that
// reads as the same value.
#include "vyra_xml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Range {
    bool isSigned;
    int64_t lo, hi;
};

Range RangeOf(uint32_t type)
{
    switch (type) {
    case XML_TYPE_INT32: return {true, INT32_MIN, INT32_MAX};
    case XML_TYPE_UINT32: return {false, 0, UINT32_MAX};
    case XML_TYPE_INT16: return {true, INT16_MIN, INT16_MAX};
    case XML_TYPE_UINT16: return {false, 0, UINT16_MAX};
    case XML_TYPE_INT8: return {true, INT8_MIN, INT8_MAX};
    default: return {false, 0, UINT8_MAX};
    }
}

// The rule, written independently of the library: an optional sign for signed types, leading
// zeros, then at most 24 digits to the end of the text, at least one digit, within range.
bool Expected(const std::string &text, uint32_t type, int64_t *value)
{
    if (type == XML_TYPE_BOOL) {
        if (text == "true" || text == "1") {
            *value = 1;
            return true;
        }
        if (text == "false" || text == "0") {
            *value = 0;
            return true;
        }
        return false;
    }
    Range r = RangeOf(type);
    size_t i = 0;
    bool negative = false;
    if (r.isSigned && i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool digit = false;
    while (i < text.size() && text[i] == '0') {
        digit = true;
        ++i;
    }
    std::string rest = text.substr(i);
    if (rest.size() > 24 || rest.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    if (rest.empty()) {
        if (!digit) {
            return false;
        }
        *value = 0;
        return true;
    }
    if (rest.size() > 12) { // far beyond every range
        return false;
    }
    int64_t v = std::strtoll(rest.c_str(), nullptr, 10);
    v = negative ? -v : v;
    if (v < r.lo || v > r.hi) {
        return false;
    }
    *value = v;
    return true;
}

int64_t Widen(uint32_t type, const unsigned char *out)
{
    switch (type) {
    case XML_TYPE_BOOL:
    case XML_TYPE_INT32: { int32_t v; std::memcpy(&v, out, sizeof v); return v; }
    case XML_TYPE_UINT32: { uint32_t v; std::memcpy(&v, out, sizeof v); return v; }
    case XML_TYPE_INT16: { int16_t v; std::memcpy(&v, out, sizeof v); return v; }
    case XML_TYPE_UINT16: { uint16_t v; std::memcpy(&v, out, sizeof v); return v; }
    case XML_TYPE_INT8: { int8_t v; std::memcpy(&v, out, sizeof v); return v; }
    default: return out[0];
    }
}

void CheckOne(XmlNode *element, bool onAttribute, uint32_t type, const std::string &text)
{
    unsigned char out[8];
    std::memset(out, 0xA5, sizeof out);
    uint32_t r = onAttribute ? VQSP_XML_GetAttrValueEx(element, nullptr, "v", type, out)
                             : VQSP_XML_GetNodeValueEx(element, type, out);
    if (type > XML_TYPE_UINT8) {
        if (r != XML_E_PARAM) {
            std::abort();
        }
        return;
    }
    int64_t want = 0;
    bool ok = Expected(text, type, &want);
    if (ok != (r == 0)) {
        std::abort();
    }
    if (!ok) {
        for (unsigned char b : out) {
            if (b != 0xA5) {
                std::abort(); // a refused text changed the output
            }
        }
        return;
    }
    if (Widen(type, out) != want) {
        std::abort();
    }
    // Written back and read again, the value stays the same.
    if (VQSP_XML_SetNodeValueEx(element, type, out) != 0) {
        std::abort();
    }
    unsigned char again[8] = {};
    if (VQSP_XML_GetNodeValueEx(element, type, again) != 0 || Widen(type, again) != want) {
        std::abort();
    }
}

} // namespace

// Input: one byte choosing the type (values above 6 must be refused), then the value text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    uint32_t type = data[0] % 9u;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str(); // a text ends at its first NUL
    if (text.empty()) {
        return 0; // an empty value is no value at all
    }
    for (bool onAttribute : {false, true}) {
        XmlNode *element = nullptr;
        if (VQSP_XML_CreateNode(XML_NODE_ELEMENT, nullptr, "e", onAttribute ? nullptr : text.c_str(),
                                &element) != 0) {
            return 0;
        }
        if (!onAttribute || VQSP_XML_AddAttr(element, nullptr, "v", text.c_str()) == 0) {
            CheckOne(element, onAttribute, type, text);
        }
        VQSP_XML_FreeNode(element);
    }
    return 0;
}
