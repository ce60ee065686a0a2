// Waiting for what another thread or process does, without sleeping longer than needed.
#ifndef VYRA_TEST_WAIT_H
#define VYRA_TEST_WAIT_H

#include <chrono>
#include <functional>
#include <thread>

namespace vyra::test {

// Polls cond every millisecond until it holds (true) or ms milliseconds have passed (its last
// answer).
inline bool WaitFor(const std::function<bool()> &cond, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

}  // namespace vyra::test

#endif  // VYRA_TEST_WAIT_H
