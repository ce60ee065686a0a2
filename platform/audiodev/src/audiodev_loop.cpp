/*
 * Puts a time limit on PulseAudio's open-ended main loop wait by cutting it into short waits
 * checked against the layer's clock. The header's connect and operation loops repeat that wait
 * until their state settles.
 */
#include "audiodev_loop.h"

#include <pulse/rtclock.h>

#include "audiodev_fault.h"

namespace audiodev {

namespace {

void OnWakeTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *user)
{
    // Zero, so the loop thread does not stop until the waiter accepts the signal.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(user), 0);
}

}  // namespace

int64_t ServerDeadline()
{
    return AudioDevNowNs() + static_cast<int64_t>(AUDIODEV_SERVER_WAIT_MS) * 1000000;
}

bool Wait(pa_threaded_mainloop *loop, pa_context *context, int64_t deadlineNs)
{
    if (AudioDevNowNs() >= deadlineNs) {
        return false;
    }
    // The timer runs on real time, the deadline on the layer's clock: a replaced clock that jumps
    // ahead is noticed after one wake, about 50 ms.
    pa_time_event *wake = pa_context_rttime_new(context, pa_rtclock_now() + AUDIODEV_WAKE_US, OnWakeTimer, loop);
    pa_threaded_mainloop_wait(loop);
    if (wake != nullptr) {
        pa_threaded_mainloop_get_api(loop)->time_free(wake);
    }
    // A signal and the timer look alike here, so callers test their state again.
    return true;
}

bool WaitOperation(pa_threaded_mainloop *loop, pa_context *context, pa_operation *op, int64_t deadlineNs)
{
    return WaitOperationWith(context, op, deadlineNs,
                             [loop, context](int64_t deadline) { return Wait(loop, context, deadline); });
}

bool StartLoop(const char *name, pa_threaded_mainloop **loop, pa_context **context)
{
    *loop = pa_threaded_mainloop_new();
    if (*loop == nullptr) {
        return false;
    }
    pa_threaded_mainloop_set_name(*loop, name);
    *context = pa_context_new(pa_threaded_mainloop_get_api(*loop), "Corvalink");
    return *context != nullptr && pa_threaded_mainloop_start(*loop) >= 0;
}

bool ConnectContext(pa_threaded_mainloop *loop, pa_context *context)
{
    return ConnectContextWith(context, [loop, context](int64_t deadline) { return Wait(loop, context, deadline); });
}

}  // namespace audiodev
