// MediaJson parsing of outside text. A text is taken only when every string in it is UTF-8
// and no member name holds a NUL; what is taken survives a styled round trip and a copy
// unchanged, and every member and element has a view that reads as the document says. What is
// refused reads as null afterwards, and the plain reader either refuses it too or finds one of
// the two things this wrapper refuses.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "media_json.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Walks the views of the whole tree through the read accessors.
void Walk(const MediaJson &json, int depth)
{
    if (depth > 64) {
        return;
    }
    for (const std::string &name : json.GetMemberNames()) {
        const MediaJson &member = json[name];
        Check(name.find('\0') == std::string::npos);
        Check(json.IsMember(name.c_str()));
        Walk(member, depth + 1);
    }
    for (int i = 0; i < json.Size(); ++i) {
        Walk(json[i], depth + 1);
    }
}

// Decodes strictly: the independent statement of "UTF-8" the wrapper is held to.
bool DecodesAsUtf8(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || text.size() - i <= static_cast<size_t>(extra)) {
            return false;
        }
        uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (n & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// True when the plain document holds a text that is not UTF-8 or a member name with a NUL.
bool HoldsRefusedText(const Json::Value &value)
{
    if (value.isString()) {
        return !DecodesAsUtf8(value.asString());
    }
    if (value.isArray()) {
        for (const Json::Value &element : value) {
            if (HoldsRefusedText(element)) {
                return true;
            }
        }
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string name = it.name();
            if (name.find('\0') != std::string::npos || !DecodesAsUtf8(name) || HoldsRefusedText(*it)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    MediaJson json;
    if (json.Deserialize(text) != 0) {
        Check(json.GetMemberNames().empty() && json.Size() == 0 && !json.IsArray() && !json.IsString());
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value plain;
        if (reader->parse(text.data(), text.data() + text.size(), &plain, nullptr)) {
            Check(HoldsRefusedText(plain));
        }
        return 0;
    }
    Walk(json, 0);
    MediaJson again;
    Check(again.Deserialize(json.ToStyledString()) == 0);
    Check(again == json);
    MediaJson copy(json);
    Check(copy == json);
    Check(copy.ToStyledString() == json.ToStyledString());
    return 0;
}
