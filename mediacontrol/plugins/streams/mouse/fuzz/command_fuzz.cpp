// The mouse encode stream's JSON command from the server's clients: it is taken only when it
// parses and its "cmd" is exactly "showEncMouse", and "enable" is read only when present.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_json.h"
#include "mouse_streams.h"

namespace {
void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    bool hasEnable = true;
    bool enable = true;
    const int result = MouseEncParseCommand(text, 0x140b0000u, hasEnable, enable);
    Check(result == 0 || result == -1);
    MediaJson json;
    const bool parsed = GetJsonValue(text, json) == 0;
    const bool show = parsed && json.IsMember("cmd") && json["cmd"].AsString() == "showEncMouse";
    Check((result == 0) == show);
    if (result == 0) {
        Check(hasEnable == json.IsMember("enable"));
        Check(!enable || hasEnable);
    }
    return 0;
}
