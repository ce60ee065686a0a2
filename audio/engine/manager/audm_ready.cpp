// The engine-ready flag, written by the engine manager task and read on API callers' threads.
#include "audm_ready.h"

#include <atomic>

#include "aud_clock.h"

namespace {
std::atomic<uint8_t> g_engineReady{0};
}

extern "C" uint8_t AudmGetEngineReady(void)
{
    return g_engineReady.load(std::memory_order_acquire);
}

extern "C" void AudmSetEngineReady(uint8_t ready)
{
    g_engineReady.store(ready, std::memory_order_release);
    if (ready != 0u) {
        // API callers waiting for the engine sleep until this moment.
        AudClockWakeSleepers();
    }
}
