/*
 * Checks the mutex calls against real threads: null arguments, first-use initialisation, explicit
 * and recursive initialisation, attributes and destruction. The parameterised tests take a
 * declared mutex from one of two makers and lock it for the first time by OsMutexLock or
 * OsMutexTryLock, then look at both markers. Whether a mutex is really held is asked from a second
 * thread, because the owner of a recursive mutex would simply get it again. The tests read and
 * write the marker fields directly, so they depend on the layout of OsMutex as well as on its
 * calls.
 */
#include "vyra_os_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A declared mutex whose pthread part is not a valid mutex at all: only the first lock's
// initialisation makes it usable.
OsMutex DeclaredWithGarbage()
{
    OsMutex m;
    std::memset(&m.mutex, 0xA5, sizeof m.mutex);
    m.mark1 = OS_MUTEX_MARK_DECLARED_1;
    m.mark2 = OS_MUTEX_MARK_DECLARED_2;
    return m;
}

OsMutex DeclaredStatic()
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    return m;
}

// Returns whether the other thread got the mutex and leaves the exact code in *result. A
// successful attempt is undone in the same thread, so the caller finds the mutex as it was. The
// join makes reading *result afterwards free of races.
bool TryLockFromOtherThread(OsMutex *m, int *result)
{
    std::thread t([&] {
        *result = OsMutexTryLock(m);
        if (*result == 0) {
            OsMutexUnLock(m);
        }
    });
    t.join();
    return *result == 0;
}

TEST(OsMutexTest, NullMutexGivesMinusOne)
{
    EXPECT_EQ(OsMutexInit(nullptr, nullptr), -1);
    EXPECT_EQ(OsMutexInitRecursive(nullptr), -1);
    EXPECT_EQ(OsMutexDestroy(nullptr), -1);
    EXPECT_EQ(OsMutexLock(nullptr), -1);
    EXPECT_EQ(OsMutexTryLock(nullptr), -1);
    EXPECT_EQ(OsMutexUnLock(nullptr), -1);
}

struct FirstUseCase {
    const char *name;
    // Builds a new mutex on every call, as the concurrent test needs one per round.
    OsMutex (*make)();
    bool viaTryLock;
};

// Found by GoogleTest through the argument's type; failure messages then show the name instead of
// the raw bytes of the struct.
void PrintTo(const FirstUseCase &c, std::ostream *os) { *os << c.name; }

class DeclaredMutexTest : public ::testing::TestWithParam<FirstUseCase> {};

TEST_P(DeclaredMutexTest, FirstLockInitialisesAndMarksReady)
{
    OsMutex m = GetParam().make();
    ASSERT_EQ(GetParam().viaTryLock ? OsMutexTryLock(&m) : OsMutexLock(&m), 0);
    EXPECT_EQ(m.mark1, OS_MUTEX_MARK_READY);
    EXPECT_EQ(m.mark2, OS_MUTEX_MARK_READY);

    // Held, and not recursive: neither this thread nor another gets it again.
    EXPECT_EQ(OsMutexTryLock(&m), EBUSY);
    // Starts at 0, the success code, so the EBUSY expected below must have been written by the
    // other thread.
    int other = 0;
    EXPECT_FALSE(TryLockFromOtherThread(&m, &other));
    EXPECT_EQ(other, EBUSY);

    ASSERT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_TRUE(TryLockFromOtherThread(&m, &other));
    EXPECT_EQ(OsMutexDestroy(&m), 0);
}

// Each round a freshly declared mutex, first locked by sixteen threads let go together. The same
// threads take part in every round (starting sixteen threads costs far more than a round): they
// sleep until the round's mutex is in place, then spin until all have arrived.
TEST_P(DeclaredMutexTest, ConcurrentFirstLockInitialisesOnce)
{
    constexpr int kThreads = 16;
    constexpr int kRounds = 20;
    constexpr int kIterations = 500;
    OsMutex m;
    // Deliberately neither atomic nor guarded by anything but m, so a failure of mutual exclusion
    // can show up as a wrong total.
    long counter = 0;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::mutex gate;
    std::condition_variable changed;
    int armed = -1;  // the round whose mutex is in place (under gate)
    int finished = 0; // threads done with the armed round (under gate)
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                {
                    std::unique_lock<std::mutex> lock(gate);
                    // armed only grows, so a worker that arrives late still passes for its round.
                    // The main thread waits for all workers before arming the next one, so no
                    // round is skipped.
                    changed.wait(lock, [&] { return armed >= round; });
                }
                ready.fetch_add(1);
                // ready is never reset; the target grows instead: 16 in round 0, 32 in round 1,
                // 320 in round 19. A reset could strand threads still spinning on the old count.
                while (ready.load() < kThreads * (round + 1)) {
                    std::this_thread::yield();
                }
                for (int k = 0; k < kIterations; ++k) {
                    int rc = GetParam().viaTryLock ? OsMutexTryLock(&m) : OsMutexLock(&m);
                    // EBUSY from a try-lock is a normal outcome here. Falling back to the blocking
                    // lock ensures that the iteration still counts, so the total stays
                    // predictable.
                    if (rc == EBUSY) {
                        rc = OsMutexLock(&m);
                    }
                    if (rc != 0) {
                        failures.fetch_add(1);
                        continue;
                    }
                    // Reading and storing in two steps lets two simultaneous holders overwrite
                    // each other's increment.
                    long seen = counter;
                    counter = seen + 1;
                    OsMutexUnLock(&m);
                }
                {
                    std::lock_guard<std::mutex> lock(gate);
                    // Comes after the thread's last unlock of m in this round, which is what
                    // allows the main thread to destroy and replace m.
                    ++finished;
                }
                // One condition variable serves the workers and the main thread. notify_one could
                // wake a worker that is waiting for the next round and leave the main thread
                // asleep.
                changed.notify_all();
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        {
            std::lock_guard<std::mutex> lock(gate);
            // No worker touches m at this point: they are waiting for armed to reach this round.
            // Releasing the gate makes the new mutex and the reset counter visible to them.
            m = GetParam().make();
            counter = 0;
            failures.store(0);
            finished = 0;
            armed = round;
        }
        changed.notify_all();
        {
            std::unique_lock<std::mutex> lock(gate);
            changed.wait(lock, [&] { return finished == kThreads; });
        }
        EXPECT_EQ(failures.load(), 0) << "round " << round;
        // 16 threads times 500 iterations gives 8000. A second initialisation while the mutex is
        // held could let two threads in at once and lose increments.
        EXPECT_EQ(counter, long{kThreads} * kIterations) << "round " << round;
        EXPECT_EQ(m.mark1, OS_MUTEX_MARK_READY) << "round " << round;
        EXPECT_EQ(m.mark2, OS_MUTEX_MARK_READY) << "round " << round;
        EXPECT_EQ(OsMutexDestroy(&m), 0) << "round " << round;
    }
    for (auto &t : threads) {
        t.join();
    }
}

// Two makers times two ways of locking. The names become part of the test names, so they must be
// unique and may not contain spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, DeclaredMutexTest,
                         ::testing::Values(FirstUseCase{"StaticLock", DeclaredStatic, false},
                                           FirstUseCase{"StaticTryLock", DeclaredStatic, true},
                                           FirstUseCase{"HandMadeLock", DeclaredWithGarbage, false},
                                           FirstUseCase{"HandMadeTryLock", DeclaredWithGarbage, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Only both "declared" markers trigger an initialisation: a held mutex with any other
// markers must stay held (a re-initialisation would silently release it).
TEST(OsMutexTest, HeldMutexIsNeverInitialisedAgain)
{
    struct Markers {
        uint32_t mark1;
        uint32_t mark2;
    };
    // One declared marker alone, the two swapped, and both ready: in all four cases IsDeclared is
    // false, so OsMutexLock goes straight to the embedded mutex.
    const Markers cases[] = {
        {OS_MUTEX_MARK_DECLARED_1, 0},
        {0, OS_MUTEX_MARK_DECLARED_2},
        {OS_MUTEX_MARK_DECLARED_2, OS_MUTEX_MARK_DECLARED_1},
        {OS_MUTEX_MARK_READY, OS_MUTEX_MARK_READY},
    };
    for (const Markers &c : cases) {
        OsMutex m;
        // Initialised through pthread directly, because OsMutexInit would overwrite the markers
        // under test with the ready value.
        ASSERT_EQ(pthread_mutex_init(&m.mutex, nullptr), 0);
        m.mark1 = c.mark1;
        m.mark2 = c.mark2;
        ASSERT_EQ(OsMutexLock(&m), 0);
        int other = 0;
        EXPECT_FALSE(TryLockFromOtherThread(&m, &other)) << std::hex << c.mark1 << "/" << c.mark2;
        EXPECT_EQ(other, EBUSY);
        // Unchanged markers show that the lock did not take the initialisation path, which ends by
        // marking the mutex ready.
        EXPECT_EQ(m.mark1, c.mark1);
        EXPECT_EQ(m.mark2, c.mark2);
        EXPECT_EQ(OsMutexUnLock(&m), 0);
        EXPECT_EQ(OsMutexDestroy(&m), 0);
    }
}

// A statically declared mutex that is then initialised explicitly and held must not be
// initialised again by another thread's first lock.
TEST(OsMutexTest, ExplicitInitMarksReady)
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    ASSERT_EQ(OsMutexInit(&m, nullptr), 0);
    EXPECT_EQ(m.mark1, OS_MUTEX_MARK_READY);
    EXPECT_EQ(m.mark2, OS_MUTEX_MARK_READY);
    ASSERT_EQ(OsMutexLock(&m), 0);
    int other = 0;
    EXPECT_FALSE(TryLockFromOtherThread(&m, &other));
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_EQ(OsMutexDestroy(&m), 0);
}

TEST(OsMutexTest, RecursiveMutexNestsForItsOwnerOnly)
{
    OsMutex m;
    ASSERT_EQ(OsMutexInitRecursive(&m), 0);
    EXPECT_EQ(m.mark1, OS_MUTEX_MARK_READY);
    ASSERT_EQ(OsMutexLock(&m), 0);
    ASSERT_EQ(OsMutexLock(&m), 0);
    // The third hold. A try-lock by the owner counts like a lock, so three unlocks are needed
    // before another thread can get in.
    ASSERT_EQ(OsMutexTryLock(&m), 0);
    int other = 0;
    EXPECT_FALSE(TryLockFromOtherThread(&m, &other));
    EXPECT_EQ(other, EBUSY);
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_FALSE(TryLockFromOtherThread(&m, &other)) << "still held once";
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_TRUE(TryLockFromOtherThread(&m, &other));
    EXPECT_EQ(OsMutexDestroy(&m), 0);
}

TEST(OsMutexTest, AttributesArePassedToTheThreadLayer)
{
    pthread_mutexattr_t attr;
    ASSERT_EQ(pthread_mutexattr_init(&attr), 0);
    // The error-checking type makes the attribute visible through results: relocking gives
    // EDEADLK, where a default mutex might simply hang.
    ASSERT_EQ(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK), 0);
    OsMutex m;
    ASSERT_EQ(OsMutexInit(&m, &attr), 0);
    // Done before the mutex is used, since a mutex keeps its type without the attribute object.
    pthread_mutexattr_destroy(&attr);

    EXPECT_EQ(OsMutexUnLock(&m), EPERM) << "error-checking mutex refuses an unlock it does not hold";
    ASSERT_EQ(OsMutexLock(&m), 0);
    EXPECT_EQ(OsMutexLock(&m), EDEADLK);
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_EQ(OsMutexDestroy(&m), 0);
}

TEST(OsMutexTest, DestroyOfHeldMutexFails)
{
    OsMutex m;
    ASSERT_EQ(OsMutexInit(&m, nullptr), 0);
    ASSERT_EQ(OsMutexLock(&m), 0);
    EXPECT_EQ(OsMutexDestroy(&m), -1);
    // The refused destroy must leave the mutex intact: it can still be unlocked, and destroying it
    // then succeeds.
    EXPECT_EQ(OsMutexUnLock(&m), 0);
    EXPECT_EQ(OsMutexDestroy(&m), 0);
}

} // namespace
