// Time-of-day text and time since start for media-control logs, and a timer that runs a
// function after a delay, once or repeatedly, on a thread of its own.
#ifndef MEDIA_TIMER_H
#define MEDIA_TIMER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "libvyra_mediacontrol_utils_export.h"

class VYRA_MEDIACONTROL_UTILS_API MediaSystemTime {
public:
    // "H:M:S:ms" of the OS layer's current time, without leading zeros.
    static std::string GetLocalString();
    static uint32_t GetPassedTimeSec();
    // Wraps after about 49.7 days.
    static uint32_t GetPassedTimeMs();
};

class VYRA_MEDIACONTROL_UTILS_API MediaTimer {
public:
    MediaTimer() = default;
    ~MediaTimer();
    MediaTimer(const MediaTimer &) = delete;
    MediaTimer &operator=(const MediaTimer &) = delete;

    // Stops an earlier run, then calls f(args...) on the timer thread after intervalMs (0: at
    // once), once or, with repeat, until stopped. The running flag stays set after a one-shot
    // call until Stop or StopLoop.
    template <typename F, typename... Args>
    void Start(int intervalMs, bool repeat, F &&f, Args &&...args)
    {
        Stop();
        running_.store(true);
        thread_ = std::thread(
            [this, intervalMs, repeat](auto fn, auto argTuple) {
                while (running_.load()) {
                    if (intervalMs > 0 && !WaitInterval(intervalMs)) {
                        return;
                    }
                    std::apply(fn, argTuple);
                    if (!repeat) {
                        return;
                    }
                }
            },
            std::forward<F>(f), std::make_tuple(std::forward<Args>(args)...));
    }

    // Clears the flag and waits for the thread; never from the timer's own callable.
    void Stop();
    // Clears the flag without waiting: the stop a callable may call on its own timer.
    void StopLoop();
    bool IsRunning() const;

private:
    // Waits intervalMs in slices of at most 10 ms; false when the flag was cleared meanwhile.
    bool WaitInterval(int intervalMs) const;

    std::thread thread_;
    std::atomic<bool> running_{false};
};

#endif
