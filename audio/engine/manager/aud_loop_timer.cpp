// The engine's loop timers (see aud_loop_timer.h).
#include "aud_loop_timer.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_mu;
AudLoopTimerCreator g_creator = nullptr;
void *g_context = nullptr;

}  // namespace

extern "C" void AudLoopTimerSetSeam(AudLoopTimerCreator creator, void *context)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_creator = creator;
    g_context = context;
}

extern "C" int32_t AudCreateLoopTimer(OsTmrCallback callback, uint32_t interval10Ms)
{
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (g_creator != nullptr) {
            return g_creator(callback, interval10Ms, g_context);
        }
    }
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    info.paraNum = 0u;
    info.interval10Ms = interval10Ms;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = callback;
    void *handle = nullptr;
    return OsTmrCreate(&info, &handle);
}
