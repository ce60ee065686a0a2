// A sleeper for the engine's clock seam that records the sleeps of a task's failure loop and
// holds the loop at its third sleep for ever, so that a test (in a process of its own) sees
// three rounds of the loop without waiting three seconds.
#ifndef ENGINE_RETRY_SLEEPER_H
#define ENGINE_RETRY_SLEEPER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "aud_clock.h"
#include "engine_log_capture.h"

namespace audtest {

struct RetrySleeper {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<uint32_t> sleeps;
};
inline RetrySleeper g_retry;

inline void RetrySleep(void *, uint32_t ms)
{
    std::unique_lock<std::mutex> lock(g_retry.mu);
    g_retry.sleeps.push_back(ms);
    g_retry.cv.notify_all();
    if (g_retry.sleeps.size() >= 3u) {
        g_retry.cv.wait(lock, [] { return false; }); // the third round never ends
    }
}

// Puts the sleeper in the engine's clock.
inline void UseRetrySleeper()
{
    static const AudClockOps kOps = {nullptr, RetrySleep, nullptr};
    AudClockSetSeam(&kOps);
}

// Waits for the third sleep: the sleeps seen, and how many log lines hold text.
inline bool WaitThreeRounds(std::vector<uint32_t> &sleeps, size_t &lines, const std::string &text)
{
    std::unique_lock<std::mutex> lock(g_retry.mu);
    const bool ok = g_retry.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_retry.sleeps.size() >= 3u; });
    sleeps = g_retry.sleeps;
    lines = 0;
    for (const LogLine &l : LogLines()) {
        lines += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return ok;
}

}  // namespace audtest

#endif
