// A loop-timer creator for the tests that drive the engine's ticks by hand: it keeps the
// callback and interval the engine asked for and creates no OS timer.
#ifndef AUDIO_ENGINE_TESTS_LOOP_TIMER_SEAM_H
#define AUDIO_ENGINE_TESTS_LOOP_TIMER_SEAM_H

#include <cstdint>

#include "aud_loop_timer.h"

namespace audtest {

struct TimerSeam {
    OsTmrCallback callback = nullptr;
    uint32_t interval = 0;
    uint32_t created = 0;
};

// Installed with AudLoopTimerSetSeam(CaptureTimer, &seam).
inline int32_t CaptureTimer(OsTmrCallback callback, uint32_t interval, void *context)
{
    auto *seam = static_cast<TimerSeam *>(context);
    seam->callback = callback;
    seam->interval = interval;
    ++seam->created;
    return 0;
}

}  // namespace audtest

#endif
