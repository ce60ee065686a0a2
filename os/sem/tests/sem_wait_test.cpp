#include "vyra_os_sem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int CountOf(OsSem *sem)
{
    int value = -1;
    sem_getvalue(sem->handle, &value);
    return value;
}

struct timespec WallClockIn(long ms)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

class OsSemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OsSemInit(&sem_, 0, 0), 0); }
    void TearDown() override
    {
        if (sem_.handle != nullptr) {
            EXPECT_EQ(OsSemDestroy(&sem_), 0);
        }
    }
    OsSem sem_;
};

TEST(OsSemArgumentTest, NullOrClosedSemaphoreGivesMinusOne)
{
    OsSem closed;
    std::memset(&closed, 0, sizeof closed);
    struct timespec t = WallClockIn(10);
    for (OsSem *sem : {static_cast<OsSem *>(nullptr), &closed}) {
        if (sem == nullptr) {
            EXPECT_EQ(OsSemInit(sem, 0, 1), -1);
        }
        EXPECT_EQ(OsSemPost(sem), -1);
        EXPECT_EQ(OsSemWait(sem), -1);
        EXPECT_EQ(OsSemTryWait(sem), -1);
        EXPECT_EQ(OsSemWaitTimeOut(sem, 10), -1);
        EXPECT_EQ(OsSemTimedWait(sem, &t), -1);
        EXPECT_EQ(OsSemDestroy(sem), -1);
        EXPECT_EQ(OsSemClose(sem), -1);
    }
}

TEST_F(OsSemTest, TryWaitOnEmptyTimesOutAndLeavesCountAlone)
{
    EXPECT_EQ(OsSemTryWait(&sem_), OS_SEM_TIMEOUT);
    EXPECT_EQ(OS_SEM_TIMEOUT, 258);
    EXPECT_EQ(CountOf(&sem_), 0);
    ASSERT_EQ(OsSemPost(&sem_), 0);
    EXPECT_EQ(OsSemTryWait(&sem_), 0);
    EXPECT_EQ(CountOf(&sem_), 0);
    EXPECT_EQ(OsSemTryWait(&sem_), OS_SEM_TIMEOUT);
}

TEST_F(OsSemTest, CountsEveryPost)
{
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(OsSemPost(&sem_), 0);
    }
    EXPECT_EQ(CountOf(&sem_), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(OsSemWait(&sem_), 0);
    }
    EXPECT_EQ(OsSemTryWait(&sem_), OS_SEM_TIMEOUT);
}

TEST(OsSemCountTest, CountStopsAtItsMaximum)
{
    OsSem sem;
    ASSERT_EQ(OsSemInit(&sem, 0, OS_SEM_MAX_COUNT), 0);
    EXPECT_EQ(CountOf(&sem), OS_SEM_MAX_COUNT);
    EXPECT_EQ(OsSemPost(&sem), -1);
    EXPECT_EQ(OsSemTryWait(&sem), 0);
    EXPECT_EQ(OsSemPost(&sem), 0);
    EXPECT_EQ(OsSemDestroy(&sem), 0);
    EXPECT_EQ(sem.handle, nullptr);

    EXPECT_EQ(OsSemInit(&sem, 0, static_cast<unsigned int>(OS_SEM_MAX_COUNT) + 1U), -1);
    EXPECT_EQ(sem.handle, nullptr);
}

// Waits that end without a count give the time-out result after (not before) their time.
TEST_F(OsSemTest, WaitsTimeOutAfterTheirTime)
{
    auto start = Clock::now();
    EXPECT_EQ(OsSemWaitTimeOut(&sem_, 60), OS_SEM_TIMEOUT);
    EXPECT_GE(Clock::now() - start, milliseconds(60));

    struct timespec deadline = WallClockIn(80);
    start = Clock::now();
    EXPECT_EQ(OsSemTimedWait(&sem_, &deadline), OS_SEM_TIMEOUT);
    EXPECT_GE(Clock::now() - start, milliseconds(70));

    EXPECT_EQ(OsSemTimedWait(&sem_, nullptr), -1);
}

// A deadline given with more than a second of nanoseconds (or a negative part) names the
// same instant once carried into the seconds.
TEST_F(OsSemTest, TimedWaitCarriesNanoseconds)
{
    struct Case {
        long secondsOffset;
        long nanosecondsOffset;
    };
    const Case cases[] = {
        {-1, 1100000000L}, // now + 0.1 s
        {-3, 3100000000L}, // now + 0.1 s
        {1, -900000000L},  // now + 0.1 s
    };
    for (const Case &c : cases) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct timespec deadline = now;
        deadline.tv_sec += c.secondsOffset;
        deadline.tv_nsec += c.nanosecondsOffset;
        auto start = Clock::now();
        EXPECT_EQ(OsSemTimedWait(&sem_, &deadline), OS_SEM_TIMEOUT) << c.nanosecondsOffset;
        auto waited = Clock::now() - start;
        EXPECT_GE(waited, milliseconds(80)) << c.nanosecondsOffset;
        EXPECT_LT(waited, milliseconds(900)) << c.nanosecondsOffset;
    }
}

TEST_F(OsSemTest, PastDeadlineTakesAnAvailableCountOrTimesOutAtOnce)
{
    struct timespec past = WallClockIn(0);
    past.tv_sec -= 10;
    auto start = Clock::now();
    EXPECT_EQ(OsSemTimedWait(&sem_, &past), OS_SEM_TIMEOUT);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    ASSERT_EQ(OsSemPost(&sem_), 0);
    EXPECT_EQ(OsSemTimedWait(&sem_, &past), 0);
    ASSERT_EQ(OsSemPost(&sem_), 0);
    EXPECT_EQ(OsSemWaitTimeOut(&sem_, 0), 0);
    EXPECT_EQ(OsSemWaitTimeOut(&sem_, 0), OS_SEM_TIMEOUT);
}

struct WaitKind {
    const char *name;
    int (*wait)(OsSem *);
};

int PlainWait(OsSem *s) { return OsSemWait(s); }
int WaitTenSeconds(OsSem *s) { return OsSemWaitTimeOut(s, 10000); }
int WaitUntilTenSecondsFromNow(OsSem *s)
{
    struct timespec t = WallClockIn(10000);
    return OsSemTimedWait(s, &t);
}

void PrintTo(const WaitKind &k, std::ostream *os) { *os << k.name; }

class OsSemWakeTest : public ::testing::TestWithParam<WaitKind> {};

// A waiter blocked on an empty semaphore is woken by a post from another thread, long
// before its limit.
TEST_P(OsSemWakeTest, PostFromAnotherThreadWakesTheWaiter)
{
    OsSem sem;
    ASSERT_EQ(OsSemInit(&sem, 0, 0), 0);
    std::atomic<int> result{-2};
    auto start = Clock::now();
    std::thread waiter([&] { result = GetParam().wait(&sem); });
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(result.load(), -2) << "returned without a count";
    ASSERT_EQ(OsSemPost(&sem), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    EXPECT_EQ(OsSemDestroy(&sem), 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, OsSemWakeTest,
                         ::testing::Values(WaitKind{"Wait", PlainWait},
                                           WaitKind{"WaitTimeOut", WaitTenSeconds},
                                           WaitKind{"TimedWait", WaitUntilTenSecondsFromNow}),
                         [](const auto &info) { return std::string(info.param.name); });

// Producers and consumers on many threads: every post is taken exactly once.
TEST_F(OsSemTest, EveryPostIsTakenExactlyOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPosts = 2000;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            while (taken.load() < kProducers * kPosts) {
                if (OsSemWaitTimeOut(&sem_, 20) == 0) {
                    taken.fetch_add(1);
                }
            }
        });
    }
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                ASSERT_EQ(OsSemPost(&sem_), 0);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(taken.load(), kProducers * kPosts);
    EXPECT_EQ(CountOf(&sem_), 0);
}

TEST(OsSemSystemVTest, CallsDoNothing)
{
    int dummy = 7;
    EXPECT_EQ(OsSemCtl(1, 0, 0, &dummy), 0);
    EXPECT_EQ(OsSemOp(1, &dummy, 1), 0);
    EXPECT_EQ(OsSemGet(1234, 1, 0), 0);
    EXPECT_EQ(dummy, 7);
}

} // namespace
