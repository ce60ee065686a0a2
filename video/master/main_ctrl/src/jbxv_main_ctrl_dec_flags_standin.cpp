// The auxiliary-stream delay switch belongs to the decoder side's conference flags. Until that
// unit is part of this build these weak stand-ins keep the switch; the decoder side's own
// definitions take their place as soon as they are linked, and this file goes with them.
#include <atomic>

#include "vyra_video_main_ctrl.h"

namespace {
std::atomic<uint32_t> g_isAuxDelay{0u};
}

extern "C" __attribute__((weak)) uint32_t JBXV_GetIsAuxDelay(void)
{
    return g_isAuxDelay.load();
}

extern "C" __attribute__((weak)) void JBXV_SetIsAuxDelay(uint32_t value)
{
    g_isAuxDelay.store(value);
}
