// A holder that dies inside a critical section does not stop anybody else: a process
// killed while it holds the map's lock or a queue's lock, or a thread that ended holding a
// lock, has its lock taken over by the next locker, the queue is logged as recovered and
// goes on moving buffers.

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "queue_test_support.h"

namespace {

// "Completes" means within this; a take-over needs a fraction of it.
constexpr auto kCompletes = std::chrono::seconds(10);

// Forces a lock free when a test failed and left a thread waiting on it, so that the
// program can go on with its other tests.
void BreakLock(OsProcessMutex *mutex)
{
    __atomic_store_n(&mutex->word, mutex->word & 0x80000000u, __ATOMIC_RELEASE);
    syscall(SYS_futex, &mutex->word, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Runs work on a thread of its own and tells whether it completed; when it did not, the
// lock is broken so that the thread ends and can be joined.
bool Completes(const std::function<void()> &work, OsProcessMutex *lock)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool completed = done.wait_for(kCompletes) == std::future_status::ready;
    if (!completed) {
        BreakLock(lock);
    }
    runner.join();
    return completed;
}

class DeadHolderTest : public queue_test::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        queue_ = Create(0, 8, "survivor");
        region_ = reinterpret_cast<OsShmBuffPool *>(osGetMapQueue(queue_)->addr);
    }

    // A child process takes the lock and is killed while it holds it; left unreaped (a
    // zombie keeps its id) or reaped. Returns the child's pid, 0 on failure.
    static pid_t DieHolding(OsProcessMutex *lock, bool reap)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return 0;
        }
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            if (OsProcessMutexLock(lock) != 0) {
                _exit(1);
            }
            (void)!write(ready[1], "L", 1);
            for (;;) {
                pause();
            }
        }
        close(ready[1]);
        char c = 0;
        const bool locked = child > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (child > 0) {
            kill(child, SIGKILL);
            if (reap) {
                waitpid(child, nullptr, 0);
            }
        }
        return locked ? child : 0;
    }

    // Allocation, a write, a read, a reference through the map and a free, as one batch.
    void MoveOne(bool *ok)
    {
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(queue_, 0);
        QueueBuffer *in = nullptr;
        *ok = buf != nullptr && queue_test::FillPattern(buf, 7, 100) && OsShmAdvancedWriteBulkQueue(queue_, &buf, 1) == 0 &&
              OsShmAdvancedReadBulkQueue(queue_, 0, &in, 1) == 1 && in == buf && queue_test::CheckPattern(in) == 7 &&
              OsShmMemCopyBuffer(in) == in && OsShmAdvancedMemFreeBuffer(in) == 0 && OsShmAdvancedMemFreeBuffer(in) == 0;
    }

    uint32_t queue_ = 0;
    OsShmBuffPool *region_ = nullptr;
};

struct HolderCase {
    const char *what;
    int lock; // 0 the map's, 1 the free queue's, 2 the data queue's
    bool reap;
    const char *line;
};

TEST_F(DeadHolderTest, LockOfAKilledProcessIsTakenOverAndTheQueueGoesOn)
{
    const HolderCase cases[] = {
        {"map lock, holder not reaped", 0, false, "queue map "},
        {"map lock, holder reaped", 0, true, "queue map "},
        {"free queue lock", 1, false, "free queue lock (tid "},
        {"data queue lock", 2, true, "data queue lock (tid "},
    };
    for (const HolderCase &c : cases) {
        SCOPED_TRACE(c.what);
        OsProcessMutex *locks[] = {&g_stQueueMap->lock, &region_->freeQueue.lock, &region_->dataQueue.lock};
        OsProcessMutex *lock = locks[c.lock];
        queue_test::LogWatch log;
        const pid_t child = DieHolding(lock, c.reap);
        ASSERT_GT(child, 0);
        EXPECT_NE(lock->word & 0x3FFFFFFFu, 0u) << "the dead child still holds the lock";

        bool moved = false;
        // Every operation that takes one of the locks: the queue's own, and the map's (a
        // buffer reference and another queue made, attached and detached).
        EXPECT_TRUE(Completes(
            [&] {
                MoveOne(&moved);
                OsShmQueueDesc desc{};
                desc.count = 1;
                uint32_t other = 0;
                moved = moved && OsShmAdvancedBuffCreateQueue(&desc, &other) == 0 &&
                        OsShmAdvancedInitQueue(other, "survivor") == 0 && OsShmAdvancedDestroyQueue(other, "survivor") == 0;
            },
            lock));
        EXPECT_TRUE(moved);
        EXPECT_TRUE(log.Contains(c.line)) << "recovery is logged";
        EXPECT_TRUE(log.Contains("recovered"));
        if (!c.reap) {
            waitpid(child, nullptr, 0);
        }
        // The queue still moves buffers, and every buffer came home.
        for (int i = 0; i < 50; ++i) {
            MoveOne(&moved);
            ASSERT_TRUE(moved) << i;
        }
        EXPECT_EQ(region_->freeQueue.buffNum, 8u);
        EXPECT_EQ(region_->dataQueue.buffNum, 0u);
    }
}

// A holder that died between moving a ring position and counting the entry: the count is
// made to agree with the ring when the lock is taken over.
TEST_F(DeadHolderTest, RingCountsAgreeAgainAfterATakeOver)
{
    BuffQueue *free = &region_->freeQueue;
    const pid_t child = DieHolding(&free->lock, true);
    ASSERT_GT(child, 0);
    free->readIdx = (free->readIdx + 1) % OS_SHM_QUEUE_DEPTH; // an entry taken, not yet counted
    queue_test::LogWatch log;
    // Twice round the pool: a ring whose count disagrees with its positions would hand out
    // an entry nobody wrote and lose one buffer on the way.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<QueueBuffer *> got;
        EXPECT_TRUE(Completes(
            [&] {
                while (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue_, 0)) {
                    got.push_back(b);
                }
            },
            &free->lock));
        EXPECT_EQ(got.size(), 7u) << "the entry the dead holder took is gone with it, no other";
        for (QueueBuffer *b : got) {
            EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
        }
        EXPECT_EQ(free->buffNum, 7u);
    }
    EXPECT_TRUE(log.Contains("free queue lock (tid " + std::to_string(child) + ") died"));
    EXPECT_FALSE(log.Contains("refused")) << "no entry that nobody wrote was read";
}

TEST_F(DeadHolderTest, LockOfAThreadThatEndedIsTakenOver)
{
    OsProcessMutex mutex;
    ASSERT_EQ(OsProcessMutexInit(&mutex), 0);
    uint32_t holder = 0;
    std::thread([&] {
        OsProcessMutexLock(&mutex);
        holder = static_cast<uint32_t>(syscall(SYS_gettid));
    }).join();
    ASSERT_EQ(mutex.word & 0x3FFFFFFFu, holder);
    queue_test::LogWatch log;
    int rc = -1;
    EXPECT_TRUE(Completes([&] { rc = OsProcessMutexLock(&mutex); }, &mutex));
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(log.Contains("recovered: its holder (tid " + std::to_string(holder) + ") died"));
    // Taken by the runner thread, which has ended too: the next locker takes it over again.
    EXPECT_TRUE(Completes([&] { rc = OsProcessMutexLock(&mutex) | OsProcessMutexUnlock(&mutex); }, &mutex));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(mutex.word & 0x3FFFFFFFu, 0u);
}

} // namespace
