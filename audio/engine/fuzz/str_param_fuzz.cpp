// The control call's parameter string on arbitrary text: the split into pairs and the whole
// 0xFF97 road (table matching, value conversion, range checks); no bus runs, so sends fail.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audm_ready.h"
#include "iae_impl_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    const char *p = text.empty() ? nullptr : text.data();
    IAEStrPair pairs[IAE_STR_PAIR_MAX];
    (void)IAESplitStrParams(p, static_cast<uint32_t>(size), pairs);
    AudmSetEngineReady(1u);
    IAEControlInfo info = {};
    info.subCmd = IAE_SUBCMD_STR_PARAM;
    info.extargs = text.empty() ? nullptr : text.data();
    info.extLen = static_cast<uint32_t>(size);
    (void)IAEControl(&info);
    return 0;
}
