// Condition variables: deadline arithmetic, time-outs on both clocks whatever clock the
// condition was made with, wake-ups, and the refusals of bad arguments.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "deadline.h"
#include "vyra_os_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using vyra::os_thread::MonotonicDeadline;
using vyra::os_thread::WallDeadline;

// Checks the timed waits in two ways: deadline arithmetic from a table of fixed start times, and
// real waits on condition variables. The wait fixture runs its tests for every pairing of
// condition clock and wait call, with a helper thread that signals after a delay, so even a wait
// with a wrong deadline ends. The wake-up flag is shared under the pthread mutex that the waits
// release, the helper's early stop under a separate standard mutex. The standalone tests cover
// broadcast, refused arguments and a mutex the caller does not hold.
struct DeadlineCase {
    struct timespec now;
    uint32_t us;
    struct timespec wall;      /* expected wall-clock deadline */
    struct timespec monotonic; /* expected monotonic deadline */
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// DeadlineCase; otherwise failures print the raw bytes.
void PrintTo(const DeadlineCase &c, std::ostream *os)
{
    *os << c.now.tv_sec << "s+" << c.now.tv_nsec << "ns_plus_" << c.us << "us";
}


class Deadline : public ::testing::TestWithParam<DeadlineCase> {};

// Feeds the same start time to both forms, so a row shows where they part: {100, 1999} plus 999999
// us sums to 1000000999 ns, which gives {101, 999} on the wall clock and {101, 0} on the monotonic
// one.
TEST_P(Deadline, CarriesIntoTheSeconds)
{
    const DeadlineCase &c = GetParam();
    struct timespec wall = WallDeadline(c.now, c.us);
    EXPECT_EQ(wall.tv_sec, c.wall.tv_sec);
    EXPECT_EQ(wall.tv_nsec, c.wall.tv_nsec);
    struct timespec mono = MonotonicDeadline(c.now, c.us);
    EXPECT_EQ(mono.tv_sec, c.monotonic.tv_sec);
    EXPECT_EQ(mono.tv_nsec, c.monotonic.tv_nsec);
}

// Both nanosecond parts are below one second, so at most one second is carried. In the last row
// 999999999 + 967295000 = 1967294999 ns, which leaves 967294999 and turns 1700000000 + 4294 into
// 1700004295.
INSTANTIATE_TEST_SUITE_P(
    Table, Deadline,
    ::testing::Values(
        /* nanoseconds sum to exactly one second: carried, 0 left */
        DeadlineCase{{100, 1000}, 999999, {101, 0}, {101, 0}},
        /* one nanosecond short of the carry */
        DeadlineCase{{100, 999}, 999999, {100, 999999999}, {100, 999999000}},
        /* the monotonic form keeps whole microseconds only */
        DeadlineCase{{100, 1999}, 999999, {101, 999}, {101, 0}},
        DeadlineCase{{7, 999999999}, 1, {8, 999}, {8, 0}},
        DeadlineCase{{5, 500000000}, 2500000, {8, 0}, {8, 0}},
        DeadlineCase{{0, 0}, 1, {0, 1000}, {0, 1000}},
        /* the largest time-out: 4294 s and 967295 us */
        DeadlineCase{{1700000000, 999999999}, 4294967295u, {1700004295, 967294999},
                     {1700004295, 967294000}}));

// The two axes of the fixture: the clock set in the condition's attribute, and the clock the wait
// reads its deadline from. They are independent on purpose, since a wait must expire on time even
// when they differ.
enum class CondClock { Default, Monotonic };
enum class WaitCall { Wall, Monotonic };

struct WaitCase {
    CondClock cond;
    WaitCall call;
};

void PrintTo(const WaitCase &c, std::ostream *os)
{
    *os << (c.cond == CondClock::Default ? "wall_cond" : "monotonic_cond") << "_"
        << (c.call == WaitCall::Wall ? "wall_deadline" : "monotonic_deadline");
}


// GoogleTest accepts only letters, digits and underscores here and needs a distinct name per case;
// the four pairings give names such as MonotonicCond_TimedWait.
std::string WaitName(const ::testing::TestParamInfo<WaitCase> &info)
{
    std::string name = info.param.cond == CondClock::Default ? "WallCond" : "MonotonicCond";
    return name + (info.param.call == WaitCall::Wall ? "_TimedWait" : "_TimedWaitClock");
}

class CondFixture : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override
    {
        pthread_condattr_t attr;
        ASSERT_EQ(OsPthreadCondInitAttr(&attr), 0);
        // The Default case leaves the attribute untouched, which by POSIX means the real-time
        // clock.
        if (GetParam().cond == CondClock::Monotonic) {
            ASSERT_EQ(OsPthreadCondAttrSetClockMonotic(&attr), 0);
        }
        ASSERT_EQ(OsPthreadCondInit(&cond_, &attr), 0);
        // The attribute is only read during initialisation, so it can go while the condition lives
        // on.
        ASSERT_EQ(OsPthreadCondAttrDestroy(&attr), 0);
    }
    // A test must have joined its helper thread by now, because that thread still uses the
    // condition and the mutexes of the fixture.
    void TearDown() override { EXPECT_EQ(OsPthreadCondDestroy(&cond_), 0); }

    // The caller must hold mutex_, which the wait releases while blocked and holds again on
    // return.
    int Wait(uint32_t us)
    {
        return GetParam().call == WaitCall::Wall ? OsPthreadCondTimedWait(&cond_, &mutex_, us)
                                                 : OsPthreadCondTimedWaitClock(&cond_, &mutex_, us);
    }

    /* Wakes the condition after a delay, so a wait whose deadline never comes ends.
     * Stop() ends the delay early once the waiter is done. */
    std::thread WakeAfter(std::chrono::milliseconds delay)
    {
        // The thread captures the fixture itself, so every test that calls this has to join it,
        // directly or through Stop().
        return std::thread([this, delay] {
            {
                std::unique_lock<std::mutex> lock(stopMutex_);
                // The predicate makes a Stop() that comes before this wait count, and keeps a
                // spurious wake-up from cutting the delay short.
                stopCv_.wait_for(lock, delay, [this] { return stop_; });
            }
            // Setting the flag under mutex_ means the signal cannot fall between a waiter's check
            // of woken_ and its wait.
            pthread_mutex_lock(&mutex_);
            woken_ = true;
            OsPthreadCondSignal(&cond_);
            pthread_mutex_unlock(&mutex_);
        });
    }

    // Call it without holding mutex_: the helper locks that mutex before it ends, so the join
    // would otherwise deadlock.
    void Stop(std::thread &waker)
    {
        {
            std::lock_guard<std::mutex> lock(stopMutex_);
            stop_ = true;
        }
        stopCv_.notify_all();
        waker.join();
    }

    pthread_cond_t cond_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    bool woken_ = false;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
};

TEST_P(CondFixture, TimesOutAfterTheRelativeTime)
{
    /* A deadline read from one clock and measured on another either lies decades ahead
     * (only the rescuer ends the wait, with 0) or in the past (returns at once). */
    std::thread rescuer = WakeAfter(std::chrono::milliseconds(3000));
    pthread_mutex_lock(&mutex_);
    auto start = Clock::now();
    // 150 ms lies far below the rescuer's 3000 ms, so the result tells a real time-out from a
    // rescue.
    int rc = Wait(150000);
    auto elapsed = Clock::now() - start;
    pthread_mutex_unlock(&mutex_);
    Stop(rescuer);
    EXPECT_EQ(rc, ETIMEDOUT);
    // The 5 ms of slack allows for the wall-clock waits, whose deadline runs on a different clock
    // from the steady one used to measure here.
    EXPECT_GE(elapsed, std::chrono::milliseconds(145));
}

TEST_P(CondFixture, SignalEndsTheWaitWithZero)
{
    std::thread waker = WakeAfter(std::chrono::milliseconds(20));
    pthread_mutex_lock(&mutex_);
    int rc = 0;
    // A spurious wake-up returns 0 with woken_ still false and waits again. If the waker ran
    // first, the loop is skipped and rc stays 0.
    while (!woken_ && rc == 0) {
        // Ten seconds against a 20 ms delay: a time-out here means that the signal did not arrive.
        rc = Wait(10000000);
    }
    bool woken = woken_;
    pthread_mutex_unlock(&mutex_);
    waker.join();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(woken);
}

INSTANTIATE_TEST_SUITE_P(Clocks, CondFixture,
                         ::testing::Values(WaitCase{CondClock::Default, WaitCall::Wall},
                                           WaitCase{CondClock::Default, WaitCall::Monotonic},
                                           WaitCase{CondClock::Monotonic, WaitCall::Wall},
                                           WaitCase{CondClock::Monotonic, WaitCall::Monotonic}),
                         WaitName);

// The counters and the flag are locals captured by reference and guarded by the mutex, so the
// threads must be joined before the function returns.
TEST(CondWait, BroadcastWakesEveryWaiter)
{
    pthread_cond_t cond;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(OsPthreadCondInit(&cond, nullptr), 0);
    int waiting = 0;
    bool go = false;
    int done = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            pthread_mutex_lock(&mutex);
            ++waiting;
            while (!go) {
                EXPECT_EQ(OsPthreadCondWait(&cond, &mutex), 0);
            }
            ++done;
            pthread_mutex_unlock(&mutex);
        });
    }
    for (;;) {
        pthread_mutex_lock(&mutex);
        // A waiter raises the count under the mutex and gives the mutex up only inside its wait,
        // so seeing 3 here proves that all three are blocked and the broadcast can reach each of
        // them.
        bool all = waiting == 3;
        if (all) {
            go = true;
            EXPECT_EQ(OsPthreadCondBroadcast(&cond), 0);
        }
        pthread_mutex_unlock(&mutex);
        if (all) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread &t : waiters) {
        t.join();
    }
    // Read without the mutex, which the joins above make sound.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(OsPthreadCondDestroy(&cond), 0);
}

TEST(CondWait, BadArgumentsAreRefusedBeforeWaiting)
{
    pthread_cond_t cond;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(OsPthreadCondInit(&cond, nullptr), 0);
    // Waits require a held mutex, so it is locked to leave the bad argument as the sole cause of
    // each refusal.
    pthread_mutex_lock(&mutex);
    /* A zero time-out would otherwise be an immediate time-out, not a refusal. */
    EXPECT_EQ(OsPthreadCondTimedWait(&cond, &mutex, 0), -1);
    EXPECT_EQ(OsPthreadCondTimedWaitClock(&cond, &mutex, 0), -1);
    EXPECT_EQ(OsPthreadCondTimedWait(nullptr, &mutex, 1000), -1);
    EXPECT_EQ(OsPthreadCondTimedWait(&cond, nullptr, 1000), -1);
    EXPECT_EQ(OsPthreadCondTimedWaitClock(nullptr, &mutex, 1000), -1);
    EXPECT_EQ(OsPthreadCondTimedWaitClock(&cond, nullptr, 1000), -1);
    EXPECT_EQ(OsPthreadCondWait(nullptr, &mutex), -1);
    EXPECT_EQ(OsPthreadCondWait(&cond, nullptr), -1);
    pthread_mutex_unlock(&mutex);
    EXPECT_EQ(OsPthreadCondInit(nullptr, nullptr), -1);
    EXPECT_EQ(OsPthreadCondSignal(nullptr), -1);
    EXPECT_EQ(OsPthreadCondBroadcast(nullptr), -1);
    EXPECT_EQ(OsPthreadCondDestroy(nullptr), -1);
    EXPECT_EQ(OsPthreadCondInitAttr(nullptr), -1);
    EXPECT_EQ(OsPthreadCondAttrDestroy(nullptr), -1);
    EXPECT_EQ(OsPthreadCondAttrSetClockMonotic(nullptr), -1);
    // The refused calls must leave the valid condition intact, with no waiter registered on it.
    EXPECT_EQ(OsPthreadCondDestroy(&cond), 0);
}

TEST(CondWait, WaitOnAMutexNotHeldIsMinusOne)
{
    /* An error check mutex not held by the caller: the platform refuses with EPERM,
     * which the timed waits report as -1. */
    pthread_mutexattr_t mattr;
    pthread_mutexattr_init(&mattr);
    // With a default mutex, waiting without holding it is undefined; the error-checking type turns
    // it into a defined error.
    pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &mattr);
    pthread_mutexattr_destroy(&mattr);
    pthread_cond_t cond;
    ASSERT_EQ(OsPthreadCondInit(&cond, nullptr), 0);
    EXPECT_EQ(OsPthreadCondTimedWait(&cond, &mutex, 1000), -1);
    EXPECT_EQ(OsPthreadCondTimedWaitClock(&cond, &mutex, 1000), -1);
    EXPECT_EQ(OsPthreadCondDestroy(&cond), 0);
    pthread_mutex_destroy(&mutex);
}

}  // namespace
