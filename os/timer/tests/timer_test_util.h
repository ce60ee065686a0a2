/* Helpers shared by the timer tests: waiting with a bound, and a trace sink that keeps
 * every line. */
#ifndef VYRA_OS_TIMER_TEST_UTIL_H
#define VYRA_OS_TIMER_TEST_UTIL_H

#include <pthread.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_os_timer.h"

namespace timer_test {

/* Polls pred until it holds or the time runs out. */
inline bool WaitFor(const std::function<bool()> &pred,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline std::string ThreadName() {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

/* Collects trace lines while registered. */
class TraceCapture {
public:
    TraceCapture() {
        std::lock_guard<std::mutex> lk(Lock());
        Lines().clear();
        OsTimerRegDebugTrace(&TraceCapture::Sink);
    }
    ~TraceCapture() { OsTimerRegDebugTrace(nullptr); }
    std::vector<std::string> Snapshot() const {
        std::lock_guard<std::mutex> lk(Lock());
        return Lines();
    }
    size_t CountContaining(const std::string &text) const {
        size_t n = 0;
        for (const auto &l : Snapshot()) {
            n += l.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    static void Sink(const char *text) {
        std::lock_guard<std::mutex> lk(Lock());
        Lines().emplace_back(text);
    }
    // Never destroyed: a timer thread may still be inside Sink while the process exits.
    static std::mutex &Lock() {
        static std::mutex &m = *new std::mutex;
        return m;
    }
    static std::vector<std::string> &Lines() {
        static std::vector<std::string> &lines = *new std::vector<std::string>;
        return lines;
    }
};

}  // namespace timer_test

#endif
