// Waiting on the server from a caller's thread, shared by the streams and the endpoint monitor:
// every wait runs under the threaded main loop's lock and is bounded by the layer's clock.
#ifndef AUDIODEV_LOOP_H
#define AUDIODEV_LOOP_H

#include <pulse/pulseaudio.h>

#include <cstdint>

namespace audiodev {

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *loop_;
};

// Now plus the longest the layer waits for the server.
int64_t ServerDeadline();
// One wait for a signal of the loop, under its lock; false once the deadline has passed. A
// timer wakes the wait now and then, so a server that never answers cannot hold it for ever.
bool Wait(pa_threaded_mainloop *loop, pa_context *context, int64_t deadlineNs);
// Waits for the operation (unreferenced here) to finish, or the connection to end; false when
// it did not finish. The operation's callback must signal the loop.
bool WaitOperation(pa_threaded_mainloop *loop, pa_context *context, pa_operation *op, int64_t deadlineNs);
// The same with the caller's wait: waitOnce(deadlineNs) waits once for the server, false once
// the deadline has passed.
template <typename WaitOnce>
bool WaitOperationWith(pa_context *context, pa_operation *op, int64_t deadlineNs, WaitOnce waitOnce)
{
    if (op == nullptr) {
        return false;
    }
    bool finished = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && pa_context_get_state(context) == PA_CONTEXT_READY) {
        if (!waitOnce(deadlineNs)) {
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
// Makes a threaded main loop of that name with a context on it and starts the loop; false on
// failure, with what was made left in *loop and *context for the caller's clean-up.
bool StartLoop(const char *name, pa_threaded_mainloop **loop, pa_context **context);
// Connects the context and waits until it is ready; false when it could not.
bool ConnectContext(pa_threaded_mainloop *loop, pa_context *context);
// The same with the caller's wait, as for WaitOperationWith.
template <typename WaitOnce>
bool ConnectContextWith(pa_context *context, WaitOnce waitOnce)
{
    const int64_t deadline = ServerDeadline();
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    for (;;) {
        pa_context_state_t st = pa_context_get_state(context);
        if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st) || !waitOnce(deadline)) {
            break;
        }
    }
    return pa_context_get_state(context) == PA_CONTEXT_READY;
}

}  // namespace audiodev

#endif
