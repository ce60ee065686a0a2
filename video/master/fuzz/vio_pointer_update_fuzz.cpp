// A pointer update as a remote pointer stream or the render layer hands it over: the 28-byte
// head and the cursor image, any sizes, any length. The record is copied into a block of exactly
// its size, so that a read past it is seen. The decoder of the stream has reported its format;
// the pointer is placed and shown or hidden against an OS layer that takes every rectangle.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vio_dec_report.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"

namespace {

constexpr uint32_t kStm = 4u;

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}
int TakeRect(uint32_t, const OsvMouseSfRect *)
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        VideoVioSeamLogic().named = Quiet;
        VideoVioSeamOs().setMouseSfRect = TakeRect;
        (void)VioLogicCtrlInit();
        tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[1];
        slot.bUsed = 1u;
        slot.DecStmNo = kStm;
        VIO_LogicCtrlSetDecReportStatusByStmNo(kStm);
        tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
        m->ImgNum = 1u;
        m->ScreenWidth = 1920u;
        m->ScreenHeight = 1080u;
        m->display[0].Enable = 1u;
        m->display[0].ImgRect[0] = 1920;
        m->display[0].ImgRect[1] = 1080;
        return true;
    }();
    (void)once;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(block.get(), data, size);
    }
    (void)VioParsePointerUpdate(block.get(), size);
    (void)VIO_LogicCtrlUpdateMouseInfo(kStm, block.get(), size);
    return 0;
}
