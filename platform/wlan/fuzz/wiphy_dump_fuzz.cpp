// The wireless device dump reader over arbitrary received bytes: the first two bytes pick the
// family id, the rest is the answer; it must end, stay in bounds and keep at most kMaxWiphys.
#include <cstddef>
#include <cstdint>

#include "nl80211_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint16_t family = static_cast<uint16_t>(data[0] | (data[1] << 8));
    vyra::wlan::IftypeMap map;
    (void)vyra::wlan::ParseWiphyDump(data + 2, size - 2, family, &map);
    if (map.size() > vyra::wlan::kMaxWiphys) {
        __builtin_trap();
    }
    (void)vyra::wlan::ParseFamilyId(data + 2, size - 2);
    return 0;
}
