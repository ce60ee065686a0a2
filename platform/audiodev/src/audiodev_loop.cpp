#include "audiodev_loop.h"

#include <pulse/rtclock.h>

#include "audiodev_fault.h"

namespace audiodev {

namespace {

void OnWakeTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *user)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(user), 0);
}

bool ContextReady(pa_context *context)
{
    return pa_context_get_state(context) == PA_CONTEXT_READY;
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
    pa_time_event *wake = pa_context_rttime_new(context, pa_rtclock_now() + AUDIODEV_WAKE_US, OnWakeTimer, loop);
    pa_threaded_mainloop_wait(loop);
    if (wake != nullptr) {
        pa_threaded_mainloop_get_api(loop)->time_free(wake);
    }
    return true;
}

bool WaitOperation(pa_threaded_mainloop *loop, pa_context *context, pa_operation *op, int64_t deadlineNs)
{
    if (op == nullptr) {
        return false;
    }
    bool finished = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && ContextReady(context)) {
        if (!Wait(loop, context, deadlineNs)) {
            finished = false;
            break;
        }
    }
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(op);
        finished = false;
    }
    pa_operation_unref(op);
    return finished;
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
    const int64_t deadline = ServerDeadline();
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    for (;;) {
        pa_context_state_t st = pa_context_get_state(context);
        if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st) || !Wait(loop, context, deadline)) {
            break;
        }
    }
    return ContextReady(context);
}

}  // namespace audiodev
