// The paced loop of the cursor, window and outside-source threads: one tick per interval of
// 10^9 / rate ns on the monotonic clock (the fraction carried so nothing drifts), slept through in
// one sleep of whole milliseconds (at most 100 ms at a time), so the thread wakes once per tick and
// a tick comes at most 1 ms late; the first tick at once. The running flag is read at the top of
// every round.
#ifndef VLINK_CAPTURE_PACER_H
#define VLINK_CAPTURE_PACER_H

#include <atomic>
#include <cstdint>
#include <functional>

// rate() is read once per round; 0 keeps the previous rate.
void VlinkRunPacedLoop(const std::atomic<uint8_t> &running, const std::function<uint32_t()> &rate,
                       const std::function<void()> &tick);
// The same loop for a tick that may wait on its own for its source to change (it then returns
// true): the schedule starts afresh when it returns, with the next tick at once, instead of
// running the ticks the wait stood for one after the other.
void VlinkRunPacedLoopWaiting(const std::atomic<uint8_t> &running, const std::function<uint32_t()> &rate,
                              const std::function<bool()> &tick);

// Raises the calling capture thread to the highest priority the process may take without
// real-time scheduling (a stuck capture thread must not freeze the desktop). Refused once, it is
// not asked again.
void VlinkRaiseCaptureThreadPriority();

#endif
