// Mouse codec parameters from outside JSON text: reading fails only with -1 for text that does
// not parse, sets no flag bit outside its five, and copying and comparing what was read never
// fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mouse_codec_interface.h"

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
    MouseCodecParameters p;
    const int result = p.FromJson(text);
    Check(result == 0 || result == -1);
    Check(!p.IsSet(0));
    if (result == -1) {
        MouseCodecParameters fresh;
        Check(p.x == fresh.x && p.y == fresh.y && p.width == fresh.width && p.height == fresh.height);
        Check(p.outputEngNo == 0xFFFFFFFFu && !p.IsSet(MouseCodecParameters::kOutputEngNo));
    }
    MouseCodecParameters copy;
    p.CopyTo(copy);
    Check(copy.Compare(p).Count() == 1 && copy.Compare(p).Test(0));
    Check(!copy.IsSet(MouseCodecParameters::kFrameRate) && copy.frameRate == 0);
    Check(p.ToString().empty());
    return 0;
}
