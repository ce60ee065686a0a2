// The in-conference loop's parameter text from the server's clients: reading it either yields
// both stream ids, taken from exactly the members of those names, or fails with -1 and leaves
// the ids as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_json.h"
#include "video_loop_streams.h"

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
    uint32_t enc = 0x11111111u;
    uint32_t dec = 0x22222222u;
    const int result = VideoLoopParseStreamIds(text, 0x141e0000u, enc, dec);
    Check(result == 0 || result == -1);
    MediaJson json;
    const bool parsed = GetJsonValue(text, json) == 0;
    if (result == -1) {
        Check(enc == 0x11111111u && dec == 0x22222222u);
        Check(!parsed || !json.IsMember("encStreamId") || !json.IsMember("decStreamId"));
    } else {
        Check(parsed && json.IsMember("encStreamId") && json.IsMember("decStreamId"));
        Check(enc == json["encStreamId"].AsUInt() && dec == json["decStreamId"].AsUInt());
    }
    return 0;
}
