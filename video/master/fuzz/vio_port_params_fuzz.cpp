// The input and output parameter records as main control hands them on from the client: the
// first byte picks the request (input, output or callback) and its port, the rest fills the
// record (1552 or 360 bytes, zero-padded), over ports that are open, against an OS layer that
// takes every configuration. Each request runs its recompute and its enable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_output_engine.h"
#include "vio_seam.h"
#include "vio_port_params.h"
#include "vyra_video_main_ctrl.h"

namespace {

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}
int TakeVi(unsigned, tagOS_S_VI_PARAM *)
{
    return 0;
}
int TakeVo(unsigned, tagOS_S_VO_PARAM *)
{
    return 0;
}
int Enable()
{
    return 0;
}
int CapResolution(unsigned, unsigned, unsigned)
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        VideoVioSeamLogic().named = Quiet;
        VideoVioSeamOs().setViConfig = TakeVi;
        VideoVioSeamOs().setVoConfig = TakeVo;
        VideoVioSeamOs().enableConfig = Enable;
        VideoVioSeamParams().setCapResolution = CapResolution;
        JBXV_InitMcSemaphore();
        (void)VioLogicCtrlInit();
        (void)VIO_InEngCtrlInit();
        (void)VIO_OutEngCtrlInit();
        for (uint32_t e : {0u, 5u, 28u, 41u, 70u}) {
            (void)VIO_LogicCtrlOpenViPort(e);
        }
        return true;
    }();
    (void)once;
    if (size == 0) {
        return 0;
    }
    const uint8_t pick = data[0];
    const uint8_t *body = data + 1;
    const size_t len = size - 1;
    switch (pick % 3u) {
        case 0: {
            VIO_S_VI_PORT_PARAM p;
            std::memset(&p, 0, sizeof p);
            std::memcpy(&p, body, len < sizeof p ? len : sizeof p);
            static const uint32_t ports[] = {0u, 5u, 28u, 41u, 42u, 70u, 99u, 100u};
            (void)VIO_LogicCtrlSetViParam(ports[(pick / 3u) % 8u], &p);
            break;
        }
        case 1: {
            VIO_S_VO_PORT_PARAM p;
            std::memset(&p, 0, sizeof p);
            std::memcpy(&p, body, len < sizeof p ? len : sizeof p);
            (void)VIO_LogicCtrlSetVoParam((pick / 3u) % 54u, &p);
            break;
        }
        default: {
            VioPortCallbackRequest r{len > 0 ? body[0] % 3u : 0u, 0u, nullptr};
            (void)VIO_LogicCtrlSetCallback((pick / 3u) % 60u, &r);
            break;
        }
    }
    VioLogicCtrlSetLogicEnableDo();
    VioLogicCtrlSetLogicEnableDo();
    return 0;
}
