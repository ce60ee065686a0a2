// Wake-ups under contention: many threads sleeping on one process-shared condition or on
// one queue, signalled after the signaller let go of the lock, must all be woken for what
// they wait for; none may sleep on while a ticket, a queued buffer or a free buffer waits.
// A lost wake-up shows as work left over when everything has gone quiet; the tests then
// wake everybody to end cleanly and fail.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "queue_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls until the predicate holds, for up to twenty seconds (a stuck sleeper never makes it).
template <typename Pred>
bool Within20s(Pred pred)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WakeupRaceTest, EverySignalledTicketIsTakenByTheWaiters)
{
    constexpr uint32_t kWaiters = 16;
    constexpr uint32_t kTickets = kWaiters * 500;
    OsProcessMutex mutex{};
    OsProcessCond cond{};
    ASSERT_EQ(OsProcessMutexInit(&mutex), 0);
    ASSERT_EQ(OsProcessCondInit(&cond), 0);
    uint32_t tickets = 0; // under the mutex
    std::atomic<uint32_t> taken{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (uint32_t t = 0; t < kWaiters; ++t) {
        waiters.emplace_back([&] {
            for (;;) {
                ASSERT_EQ(OsProcessMutexLock(&mutex), 0);
                while (tickets == 0 && !stop.load()) {
                    ASSERT_EQ(OsProcessCondWait(&cond, &mutex), 0);
                }
                if (tickets == 0) {
                    OsProcessMutexUnlock(&mutex);
                    return;
                }
                --tickets;
                OsProcessMutexUnlock(&mutex);
                taken.fetch_add(1);
            }
        });
    }
    for (uint32_t i = 0; i < kTickets; ++i) {
        ASSERT_EQ(OsProcessMutexLock(&mutex), 0);
        ++tickets;
        OsProcessMutexUnlock(&mutex);
        // One signal per ticket, after letting go, as the queues signal.
        ASSERT_EQ(OsProcessCondSignal(&cond), 0);
        if (i % 64 == 0) {
            std::this_thread::yield(); // let sleepers pile up between bursts
        }
    }
    EXPECT_TRUE(Within20s([&] { return taken.load() == kTickets; }))
        << taken.load() << " of " << kTickets << " tickets taken: a waiter slept through its signal";
    OsProcessMutexLock(&mutex);
    stop = true;
    OsProcessMutexUnlock(&mutex);
    OsProcessCondBroadcast(&cond);
    for (std::thread &w : waiters) {
        w.join();
    }
    EXPECT_EQ(tickets, 0u);
}

class QueueWakeupTest : public queue_test::MapTest {};

// Producers wait for free buffers of a small pool, consumers wait for written ones: both
// conditions see many sleepers and a signal per buffer. Every item arrives exactly once.
TEST_F(QueueWakeupTest, ManyProducersAndConsumersMoveEveryItemOnce)
{
    constexpr uint32_t kProducers = 6;
    constexpr uint32_t kConsumers = 6;
    constexpr uint32_t kPerProducer = 3000;
    constexpr uint32_t kTotal = kProducers * kPerProducer;
    const uint32_t q = Create(0, 8);
    OsShmBuffPool *region = reinterpret_cast<OsShmBuffPool *>(osGetMapQueue(q)->addr);
    std::vector<std::atomic<uint8_t>> seen(kTotal);
    std::atomic<uint32_t> received{0}, duplicates{0}, sent{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerProducer && !stop.load(); ++i) {
                QueueBuffer *b = nullptr;
                while (b == nullptr && !stop.load()) {
                    // Alternately one at a time and as a batch of one with a wait.
                    if (i % 2 == 0) {
                        b = OsShmAdvancedMemAllocBuffer(q, 1);
                    } else if (OsShmAdvancedMemAllocBulk(q, 1, &b, 1) != 1) {
                        b = nullptr;
                    }
                }
                if (b == nullptr) {
                    return;
                }
                const uint32_t item = p * kPerProducer + i;
                memcpy(b->data, &item, sizeof(item));
                ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, &b, 1), 0);
                sent.fetch_add(1);
            }
        });
    }
    for (uint32_t c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            QueueBuffer *in[4];
            const uint32_t max = c % 2 == 0 ? 1u : 4u;
            while (!stop.load()) {
                const uint32_t n = OsShmAdvancedReadBulkQueue(q, 1, in, max);
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t item = 0;
                    memcpy(&item, in[i]->data, sizeof(item));
                    if (item >= kTotal || seen[item].exchange(1) != 0) {
                        duplicates.fetch_add(1);
                    }
                }
                received.fetch_add(n);
                EXPECT_EQ(OsShmAdvancedMemFreeBulk(in, n), n);
            }
        });
    }
    EXPECT_TRUE(Within20s([&] { return received.load() == kTotal; }))
        << "sent " << sent.load() << ", received " << received.load() << " of " << kTotal
        << ": a producer or consumer slept through its signal";
    // Wake everybody to leave: switching the queue off wakes the readers; the producers'
    // free-queue sleepers get a broadcast.
    stop = true;
    OsShmAdvancedActivateQueue(q, 0);
    for (int i = 0; i < 100; ++i) {
        OsProcessCondBroadcast(&region->freeQueue.notEmpty);
        OsProcessCondBroadcast(&region->dataQueue.notEmpty);
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(duplicates.load(), 0u);
    EXPECT_EQ(region->freeQueue.buffNum, 8u) << "every buffer is back";
}

} // namespace
