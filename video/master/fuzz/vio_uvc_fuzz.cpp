// UVC requests as the client's records reach task VIO: a run of operations, each an operation
// byte and a 112-byte port record (any stream number, sizes, input, port id), over a logic with
// inputs and outputs enabled, so that every status change and the preview rule are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "vio_uvc.h"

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
        for (uint32_t i = 0u; i < VIO_E_IMAGE_TYPE_BUTT; ++i) {
            g_stVioState.image[i].bEnable = 1u;
        }
        return true;
    }();
    (void)once;
    UVCInfoInit();
    constexpr size_t kStep = 1u + sizeof(VIO_S_UVC_PARAM);
    for (size_t at = 0u; at + kStep <= size && at < 16u * kStep; at += kStep) {
        VIO_S_UVC_PARAM rec;
        std::memcpy(&rec, data + at + 1u, sizeof rec);
        const uint32_t stm = rec.uvcStmNo % 10u; // mostly streams, sometimes beyond them
        switch (data[at] % 9u) {
            case 0u:
                (void)VIO_LogicCtrlOpenUVCPort(stm);
                break;
            case 1u:
                (void)VIO_LogicCtrlCheckPriviewStmInfo(&rec);
                (void)VIO_LogicCtrlSetUvcParam(&rec);
                break;
            case 2u:
                (void)VIO_LogicCtrlSetUvcParamEx(&rec);
                break;
            case 3u:
                (void)VIO_LogicCtrlStartUVCPort(stm);
                break;
            case 4u:
                (void)VIO_LogicCtrlStopUVCPort(stm);
                break;
            case 5u:
                (void)VIO_LogicCtrlCloseUVCPort(stm);
                break;
            case 6u:
                (void)VIO_LogicCtrlUvcReqIFrame(stm);
                break;
            case 7u:
                (void)VIO_LogicCtrlSetUvcParamFlag(rec.isEnabled & 1u);
                break;
            default:
                (void)VIO_LogicCtrlSetUvcInit();
                break;
        }
    }
    return 0;
}
