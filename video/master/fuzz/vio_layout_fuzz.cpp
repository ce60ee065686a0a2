// A multi-picture request as the media control hands it over: any header words, any sources and
// pictures, on an enabled output with a decoder slot, so that every path of the checks and of the
// source resolution is reached. The request is exactly one 2972-byte block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"

namespace {

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        VideoVioSeamLogic().named = Quiet;
        (void)VioLogicCtrlInit();
        tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[2];
        slot.bUsed = 1u;
        slot.DecStmNo = 7u;
        for (uint32_t vo = 0u; vo < 20u; ++vo) {
            tagVIO_S_VO_INFO *info = VIO_LogicCtrlGetVoInfoPtr(vo);
            if (info != nullptr) {
                info->bEnable = 1u;
            }
        }
        return true;
    }();
    (void)once;
    if (size < 1u) {
        return 0;
    }
    const uint32_t port = data[0] % 56u;
    auto request = std::make_unique<VIO_S_VO_MULTIPIC>();
    std::memcpy(request.get(), data + 1, std::min(size - 1u, sizeof(VIO_S_VO_MULTIPIC)));
    (void)VIO_LogicCtrlSetVoSrc(port, request.get());
    return 0;
}
