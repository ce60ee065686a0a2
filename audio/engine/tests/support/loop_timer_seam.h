// A loop-timer creator for the tests that drive the engine's ticks by hand: it keeps the
// callback and interval the engine asked for and creates no OS timer.
#ifndef AUDIO_ENGINE_TESTS_LOOP_TIMER_SEAM_H
#define AUDIO_ENGINE_TESTS_LOOP_TIMER_SEAM_H

#include <cstdint>
#include <utility>
#include <vector>

#include "aud_loop_timer.h"

namespace audtest {

// The last timer asked for, and every one in the order asked.
struct TimerSeam {
    OsTmrCallback callback = nullptr;
    uint32_t interval = 0;
    uint32_t created = 0;
    std::vector<std::pair<OsTmrCallback, uint32_t>> all;
};

// Installed with AudLoopTimerSetSeam(CaptureTimer, &seam).
inline int32_t CaptureTimer(OsTmrCallback callback, uint32_t interval, void *context)
{
    auto *seam = static_cast<TimerSeam *>(context);
    seam->callback = callback;
    seam->interval = interval;
    seam->all.emplace_back(callback, interval);
    ++seam->created;
    return 0;
}

}  // namespace audtest

#endif
