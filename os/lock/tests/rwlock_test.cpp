/*
 * Checks the OS layer's read-write lock for its return codes, for shared and exclusive holds, and
 * under contention. The single-holder tests take a hold on the test's thread and probe it from a
 * short-lived second thread, expecting EBUSY where the two conflict. The last test runs readers
 * and writers together and judges them by counters read after all threads are joined.
 */
#include "vyra_os_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

class OsRwLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OsRwLockInit(&lock_, nullptr), 0); }
    void TearDown() override { EXPECT_EQ(OsRwLockDestroy(&lock_), 0); }

    // Result of a try-lock made by another thread (released again when it succeeded).
    int TryFromOtherThread(bool write)
    {
        int rc = -2;
        // The probe takes and releases its hold on one thread, so a success leaves the caller's
        // holds as they were. The join completes the write to rc before it is returned.
        std::thread t([&] {
            rc = write ? OsRwLockTryWrLock(&lock_) : OsRwLockTryRdLock(&lock_);
            if (rc == 0) {
                OsRwLockUnLock(&lock_);
            }
        });
        t.join();
        return rc;
    }

    OsRwLock lock_;
};

TEST(OsRwLockNullTest, NullLockGivesMinusOne)
{
    EXPECT_EQ(OsRwLockInit(nullptr, nullptr), -1);
    EXPECT_EQ(OsRwLockDestroy(nullptr), -1);
    EXPECT_EQ(OsRwLockRdLock(nullptr), -1);
    EXPECT_EQ(OsRwLockTryRdLock(nullptr), -1);
    EXPECT_EQ(OsRwLockWrLock(nullptr), -1);
    EXPECT_EQ(OsRwLockTryWrLock(nullptr), -1);
    EXPECT_EQ(OsRwLockUnLock(nullptr), -1);
}

TEST_F(OsRwLockTest, ReadersShareAndKeepWritersOut)
{
    ASSERT_EQ(OsRwLockRdLock(&lock_), 0);
    EXPECT_EQ(TryFromOtherThread(false), 0);
    EXPECT_EQ(TryFromOtherThread(true), EBUSY);
    // A second read hold on the test's own thread: two holds need two unlocks, so the writer probe
    // after the first unlock still gets EBUSY.
    ASSERT_EQ(OsRwLockTryRdLock(&lock_), 0);
    EXPECT_EQ(OsRwLockUnLock(&lock_), 0);
    EXPECT_EQ(TryFromOtherThread(true), EBUSY) << "one read hold is left";
    EXPECT_EQ(OsRwLockUnLock(&lock_), 0);
    EXPECT_EQ(TryFromOtherThread(true), 0);
}

TEST_F(OsRwLockTest, WriterExcludesEveryone)
{
    ASSERT_EQ(OsRwLockWrLock(&lock_), 0);
    EXPECT_EQ(TryFromOtherThread(false), EBUSY);
    EXPECT_EQ(TryFromOtherThread(true), EBUSY);
    EXPECT_EQ(OsRwLockUnLock(&lock_), 0);
    ASSERT_EQ(OsRwLockTryWrLock(&lock_), 0);
    EXPECT_EQ(TryFromOtherThread(false), EBUSY);
    EXPECT_EQ(OsRwLockUnLock(&lock_), 0);
}

// Writers keep two values equal under the write lock; readers under the read lock must
// never see them differ. The overlap is made, not hoped for: writers start only once every
// reader holds its first read, and each writer waits half-way until readers have read again.
TEST_F(OsRwLockTest, ReadersSeeConsistentStateWhileWritersChangeIt)
{
    constexpr int kReaders = 4;
    constexpr int kWriters = 2;
    constexpr int kWrites = 2000;
    // volatile makes the compiler perform each access but gives no order between threads; the lock
    // has to keep the pair consistent.
    volatile long a = 0;
    volatile long b = 0;
    std::atomic<long> reads{0};
    std::atomic<long> readsWhileWriting{0};
    std::atomic<long> torn{0};
    std::atomic<int> readersStarted{0};
    std::atomic<int> writersStarted{0};
    std::atomic<int> writersDone{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&] {
            while (readersStarted.load() < kReaders) {
                std::this_thread::yield();
            }
            writersStarted.fetch_add(1);
            for (int i = 0; i < kWrites; ++i) {
                if (i == kWrites / 2) {
                    // At i = 1000, outside the lock so that readers can proceed, the writer waits
                    // for four more reads: from 50 it waits for 54.
                    long seen = reads.load();
                    while (reads.load() < seen + kReaders) {
                        std::this_thread::yield();
                    }
                }
                ASSERT_EQ(OsRwLockWrLock(&lock_), 0);
                a = a + 1;
                // Yields while a is one ahead of b, to widen the window in which a reader wrongly
                // let in would see them differ.
                std::this_thread::yield();
                b = b + 1;
                ASSERT_EQ(OsRwLockUnLock(&lock_), 0);
            }
            writersDone.fetch_add(1);
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            bool first = true;
            while (writersDone.load() < kWriters) {
                // Sampled before locking; with the check after the unlock, a read counts only if a
                // writer had started before it and not all had finished after it.
                bool writing = writersStarted.load() > 0;
                ASSERT_EQ(OsRwLockRdLock(&lock_), 0);
                if (a != b) {
                    torn.fetch_add(1);
                }
                ASSERT_EQ(OsRwLockUnLock(&lock_), 0);
                reads.fetch_add(1);
                if (writing && writersDone.load() < kWriters) {
                    readsWhileWriting.fetch_add(1);
                }
                if (first) {
                    readersStarted.fetch_add(1);
                    first = false;
                }
                // Leave gaps so that writers get in (the lock prefers readers).
                std::this_thread::yield();
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(readsWhileWriting.load(), kReaders);
    // 2 x 2000 = 4000; a lost increment would leave less. No lock is needed here because the
    // threads have been joined.
    EXPECT_EQ(a, long{kWriters} * kWrites);
    EXPECT_EQ(b, long{kWriters} * kWrites);
}

} // namespace
