/* The relative/absolute timer service with its timer thread stepped by the test: each
 * round runs on "OS_TIMER_TASK" exactly as a real 10 ms round would. A tick hook of the
 * test counts the rounds, so a callback can note on which tick it ran. */
#ifndef VYRA_OS_TIMER_PETIMER_FIXTURE_H
#define VYRA_OS_TIMER_PETIMER_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "timer_seam.h"
#include "timer_test_util.h"
#include "vyra_os_timer.h"

namespace timer_test {

inline std::atomic<uint32_t> g_ticks{0};
inline void CountTicks(uint32_t ticks) { g_ticks += ticks; }

/* What a relative or absolute timer's callback saw. */
struct Probe {
    std::mutex lock;
    std::vector<uint32_t> ticks;
    std::vector<std::string> threads;
    void *handle = nullptr;      /* for callbacks that act on their own timer */
    std::atomic<uint32_t> doneCalls{0};
    size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return ticks.size();
    }
    std::vector<uint32_t> Ticks() {
        std::lock_guard<std::mutex> lk(lock);
        return ticks;
    }
};

inline void ProbeCallback(void *userData) {
    auto *p = static_cast<Probe *>(userData);
    std::lock_guard<std::mutex> lk(p->lock);
    p->ticks.push_back(g_ticks.load());
    p->threads.push_back(ThreadName());
}

class PetimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyra_timer::PetimerSetManualTicksForTest(true);
        ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr));
        /* registered after the service's hooks (which a restart registers anew), so it
         * runs first in every round */
        PetimerDeregisterTickhook(CountTicks);
        ASSERT_EQ(0, PetimerRegisterTickhook(CountTicks, 1));
        Step(2);
    }
    void TearDown() override {
        for (void *h : rel_) {
            OsFreeRelTimer(h);
        }
        for (void *h : abs_) {
            OsFreeAbsTimer(h);
        }
        Step(2);
        vyra_timer::PetimerSetWallClockSeam(nullptr);
    }
    static void Step(uint32_t rounds, uint32_t ticksPerRound = 1) {
        ASSERT_TRUE(vyra_timer::PetimerStepForTest(rounds, ticksPerRound));
    }
    OsRelTimerHandle CreateRel(uint32_t mode, OsTimerFunc cb = ProbeCallback) {
        OsRelTimerHandle h = OsCreateRelTimerM(cb, mode, __LINE__, __FILE__);
        EXPECT_NE(nullptr, h);
        if (h != nullptr) {
            rel_.push_back(h);
        }
        return h;
    }
    OsAbsTimerHandle CreateAbs(uint32_t mode, OsTimerFunc cb = ProbeCallback) {
        OsAbsTimerHandle h = OsCreateAbsTimerM(cb, mode);
        EXPECT_NE(nullptr, h);
        if (h != nullptr) {
            abs_.push_back(h);
        }
        return h;
    }
    std::vector<void *> rel_;
    std::vector<void *> abs_;
};

}  // namespace timer_test

#endif
