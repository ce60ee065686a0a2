// Process-shared mutexes and conditions in 4-byte words: exclusion and wake-ups between
// forked processes over real named shared memory, recursion, and misuse.

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "queue_test_support.h"

namespace {

// Laid over the shared region, which forked children inherit at the same address. The counter is a
// plain word that the mutex must guard; ready, acquired and woken are changed and polled with
// atomic calls, so they can be watched without the mutex. No test clears the words first, so they
// rely on a new region starting as zeros.
struct Shared {
    OsProcessMutex mutex;
    OsProcessCond cond;
    volatile uint64_t counter;
    volatile uint32_t ready;
    volatile uint32_t acquired;
    volatile uint32_t woken;
};

class ProcessLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsShmReq req{};
        snprintf(req.name, sizeof(req.name), "%s", queue_test::Prefix().c_str());
        req.size = sizeof(Shared);
        ASSERT_EQ(OsSharememCreate(&req, &info_), 0);
        shared_ = static_cast<Shared *>(info_.addr);
        // Both are set up once, before any fork. A child that repeated this could wipe the state
        // of a lock already in use.
        ASSERT_EQ(OsProcessMutexInit(&shared_->mutex), 0);
        ASSERT_EQ(OsProcessCondInit(&shared_->cond), 0);
    }
    void TearDown() override { OsSharememFree(&info_); }

    // Waits up to ten seconds for every child (a child stuck on a broken lock is killed);
    // true when each exited 0.
    static bool Reap(const std::vector<pid_t> &children)
    {
        // One deadline serves the whole list, so ten seconds is the limit for all children
        // together and not for each in turn.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool ok = true;
        for (pid_t c : children) {
            int status = 0;
            pid_t r = 0;
            // With WNOHANG the call gives 0 while the child still runs. It is asked before the
            // clock is looked at, so a child that has already ended counts even when the deadline
            // has passed.
            while ((r = waitpid(c, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (r == 0) {
                kill(c, SIGKILL);
                // Collects the killed child, which would otherwise stay behind as a zombie.
                waitpid(c, &status, 0);
                ok = false;
                continue;
            }
            // Ending on the old value of ok keeps an earlier failure, and comparing r with c turns
            // a failed waitpid into a failure too.
            ok = r == c && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
        }
        return ok;
    }

    // Polls a shared word for up to two seconds.
    static bool Eventually(const volatile uint32_t &word, uint32_t value)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The acquire load pairs with the children's releasing writes. The test is for equality,
        // so the word must come to rest at the value: one that runs past it between two polls is
        // missed.
        while (__atomic_load_n(&word, __ATOMIC_ACQUIRE) != value) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    OsShmInfo info_{};
    Shared *shared_ = nullptr;
};

TEST_F(ProcessLockTest, MutexExcludesAcrossProcesses)
{
    constexpr int kChildren = 4;
    constexpr int kRounds = 20000;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit on every path. Returning would carry it on into the
        // test framework and the fixture's clean-up as a second copy of the parent. The exit codes
        // 1 and 2 tell a failed lock from a failed unlock, and Reap takes either as failure.
        if (pid == 0) {
            for (int i = 0; i < kRounds; ++i) {
                if (OsProcessMutexLock(&shared_->mutex) != 0) {
                    _exit(1);
                }
                uint64_t v = shared_->counter; // an unprotected read-modify-write loses counts
                shared_->counter = v + 1;
                if (OsProcessMutexUnlock(&shared_->mutex) != 0) {
                    _exit(2);
                }
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    // The parent competes with its children instead of just waiting, so five processes are on the
    // lock.
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
        uint64_t v = shared_->counter;
        shared_->counter = v + 1;
        ASSERT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    }
    // Once every child has ended, the counter and the lock word can be read without taking the
    // mutex.
    ASSERT_TRUE(Reap(children));
    // Four children and the parent make 5 * 20000 = 100000; a single lost update gives less.
    EXPECT_EQ(shared_->counter, static_cast<uint64_t>((kChildren + 1) * kRounds));
    EXPECT_EQ(shared_->mutex.word, 0u) << "free, no owner, no waiters left";
}

TEST_F(ProcessLockTest, RecursiveMutexHeldUntilLastUnlock)
{
    // Replaces the plain mutex made by SetUp. This must come before the first lock and before the
    // fork, while nobody holds or waits for it.
    ASSERT_EQ(OsProcessMutexInitRecursive(&shared_->mutex), 0);
    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        __atomic_store_n(&shared_->ready, 1u, __ATOMIC_RELEASE);
        // Although it was forked while the parent held the lock, the child does not count as its
        // owner, so it blocks here and does not recurse.
        if (OsProcessMutexLock(&shared_->mutex) != 0) {
            _exit(1);
        }
        __atomic_store_n(&shared_->acquired, 1u, __ATOMIC_RELEASE);
        // Recursion works in the child too, with its own depth.
        int rc = OsProcessMutexLock(&shared_->mutex) | OsProcessMutexUnlock(&shared_->mutex) |
                 OsProcessMutexUnlock(&shared_->mutex);
        _exit(rc == 0 ? 0 : 2);
    }
    ASSERT_TRUE(Eventually(shared_->ready, 1));
    EXPECT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    EXPECT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    // Two of the three unlocks are done. The pause gives a child that was let in too early time to
    // show itself, since acquired would also read 0 if it were looked at straight away.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(__atomic_load_n(&shared_->acquired, __ATOMIC_ACQUIRE), 0u) << "still held once";
    EXPECT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    EXPECT_TRUE(Eventually(shared_->acquired, 1));
    EXPECT_TRUE(Reap({pid}));
    // Compares the low 31 bits and leaves the top one out, unlike the plain mutex above, whose
    // whole word must return to 0.
    EXPECT_EQ(shared_->mutex.word & 0x7FFFFFFFu, 0u);
}

TEST_F(ProcessLockTest, MisuseIsRefused)
{
    EXPECT_EQ(OsProcessMutexInit(nullptr), -1);
    EXPECT_EQ(OsProcessMutexInitRecursive(nullptr), -1);
    EXPECT_EQ(OsProcessMutexLock(nullptr), -1);
    EXPECT_EQ(OsProcessMutexUnlock(nullptr), -1);
    EXPECT_EQ(OsProcessCondInit(nullptr), -1);
    EXPECT_EQ(OsProcessCondWait(nullptr, &shared_->mutex), -1);
    EXPECT_EQ(OsProcessCondSignal(nullptr), -1);

    // From here on the arguments are valid and the refusals are positive errno values, while a
    // null pointer gave -1. Callers therefore have to compare with 0 and not test for a negative
    // result.
    EXPECT_EQ(OsProcessMutexUnlock(&shared_->mutex), EPERM) << "not locked";
    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    EXPECT_EQ(OsProcessMutexLock(&shared_->mutex), EDEADLK) << "a plain mutex does not recurse";
    int otherThread = 0;
    // A thread of the same process is refused as well, so ownership belongs to the thread and not
    // to the process. The join comes before the read of otherThread, which is why a plain int is
    // enough.
    std::thread([&] { otherThread = OsProcessMutexUnlock(&shared_->mutex); }).join();
    EXPECT_EQ(otherThread, EPERM) << "only the owner unlocks";
    EXPECT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    EXPECT_EQ(OsProcessCondWait(&shared_->cond, &shared_->mutex), EPERM) << "wait needs the mutex";
}

TEST_F(ProcessLockTest, SignalWakesOneWaitingProcessBroadcastWakesAll)
{
    constexpr uint32_t kWaiters = 3;
    std::vector<pid_t> children;
    for (uint32_t c = 0; c < kWaiters; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            OsProcessMutexLock(&shared_->mutex);
            // Raised while the mutex is held. A parent that sees 3 and then gets the mutex itself
            // knows that every child has let go of it, and a child does that here by entering its
            // wait.
            __atomic_add_fetch(&shared_->ready, 1u, __ATOMIC_ACQ_REL);
            // Wait until the parent has published a go for this waiter.
            while (shared_->counter == 0) {
                // The wait gives the mutex up while sleeping and has it again on return, which the
                // loop's test and the decrement below rely on. A waiter woken without a go finds 0
                // and sleeps again.
                OsProcessCondWait(&shared_->cond, &shared_->mutex);
            }
            // Takes the go away under the mutex: after 1 becomes 0, another woken waiter would
            // find nothing.
            --shared_->counter;
            __atomic_add_fetch(&shared_->woken, 1u, __ATOMIC_ACQ_REL);
            OsProcessMutexUnlock(&shared_->mutex);
            _exit(0);
        }
        children.push_back(pid);
    }
    ASSERT_TRUE(Eventually(shared_->ready, kWaiters));
    // Every child registered as a waiter before it let go of the mutex.
    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    ASSERT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);

    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    // Published under the mutex and before the signal, so no child can test the old value and then
    // sleep through the wake-up.
    shared_->counter = 1;
    EXPECT_EQ(OsProcessCondSignal(&shared_->cond), 0);
    ASSERT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    EXPECT_TRUE(Eventually(shared_->woken, 1));
    // Leaves time for a second waiter to get through wrongly before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(__atomic_load_n(&shared_->woken, __ATOMIC_ACQUIRE), 1u) << "one go, one waiter";

    ASSERT_EQ(OsProcessMutexLock(&shared_->mutex), 0);
    // Two children are left, so there are two goes: each takes one, and woken climbs from 1 to 3.
    shared_->counter = kWaiters - 1;
    EXPECT_EQ(OsProcessCondBroadcast(&shared_->cond), 0);
    ASSERT_EQ(OsProcessMutexUnlock(&shared_->mutex), 0);
    EXPECT_TRUE(Eventually(shared_->woken, kWaiters));
    EXPECT_TRUE(Reap(children));
    // The low twelve bits are what is checked for waiters still registered; the rest of the word
    // may hold any value.
    EXPECT_EQ(shared_->cond.seq & 0xFFFu, 0u) << "no waiter left registered";
}

TEST_F(ProcessLockTest, ThreadsContendWithoutLosingUpdates)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda borrows the fixture by reference, so the threads must be joined before the
        // test ends. Lock results are not looked at here; lost exclusion would show as a total
        // below 6 * 20000 = 120000.
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                OsProcessMutexLock(&shared_->mutex);
                uint64_t v = shared_->counter;
                shared_->counter = v + 1;
                OsProcessMutexUnlock(&shared_->mutex);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(shared_->counter, static_cast<uint64_t>(kThreads * kRounds));
}

} // namespace
