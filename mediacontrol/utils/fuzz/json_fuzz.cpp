// MediaJson parsing of outside text: a parsed document survives a styled round trip and a
// copy unchanged, and every member and element has a view that reads as the document says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
        Check(json.IsMember(name.c_str()));
        Walk(member, depth + 1);
    }
    for (int i = 0; i < json.Size(); ++i) {
        Walk(json[i], depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    MediaJson json;
    if (json.Deserialize(text) != 0) {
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
