// Waking a task loop: a loop polls briefly, then announces its sleep and sleeps; only the
// sender that takes the announcement back wakes it. These tests drive bursts of many
// senders against a loop that has just gone to sleep (a lost wake-up leaves messages in the
// ring), check that an idle loop does sleep, and that a thread's remembered receiver never
// outlives a change of the task table.
#include <algorithm>
#include <mutex>

#include "msg_internal.h"
#include "msg_seams.h"
#include "msg_test_util.h"

using namespace msgtest;

namespace {

// True once the loop of `task` has announced its sleep (and found nothing queued since).
bool LoopAsleep(const char *task)
{
    SimpleQueue *q = MsgQueuePin(task);
    if (q == nullptr) {
        return false;
    }
    bool asleep = q->loopSleeping.load() != 0u;
    MsgQueueUnpin(q);
    return asleep;
}

uint32_t SendRetrying(const char *task, uint32_t msgId, const void *data, uint32_t len)
{
    for (;;) {
        TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", task, msgId, data, len);
        uint32_t r = OsMsgAsynSend(&m);
        if (r != OS_MSG_ERR_FULL) {
            return r;
        }
        std::this_thread::yield();
    }
}

class LoopWakeTest : public BusTest {};

}  // namespace

// Each round starts while the loop sleeps; eight senders released together race the loop's
// wake-up. Every message of every round arrives, in each sender's order.
TEST_F(LoopWakeTest, BurstsFromManySendersAfterSleepLoseNothing)
{
    constexpr uint32_t kSenders = 8;
    constexpr uint32_t kPerSender = 200;
    constexpr int kRounds = 12;
    std::mutex mu;
    std::vector<uint32_t> next(kSenders, 0);
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> outOfOrder{0};
    TaskThread sink("wsink", [&](TagMsgBlock *m) {
        uint32_t sender = m->msgId >> 16;
        uint32_t seq = m->msgId & 0xFFFFu;
        {
            std::lock_guard<std::mutex> l(mu);
            if (sender >= kSenders || next[sender] != seq) {
                outOfOrder.fetch_add(1);
            } else {
                next[sender] = (seq + 1u) % kPerSender;
            }
        }
        received.fetch_add(1);
    }, 16);
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(WaitFor([] { return LoopAsleep("wsink"); }, 10000)) << "round " << round;
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        for (uint32_t s = 0; s < kSenders; ++s) {
            senders.emplace_back([&, s] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                uint8_t payload[64];
                std::memset(payload, static_cast<int>(s), sizeof(payload));
                for (uint32_t i = 0; i < kPerSender; ++i) {
                    EXPECT_EQ(OS_MSG_OK, SendRetrying("wsink", (s << 16) | i, payload, sizeof(payload)));
                }
            });
        }
        go = true;
        for (auto &t : senders) {
            t.join();
        }
        uint32_t expected = static_cast<uint32_t>(round + 1) * kSenders * kPerSender;
        ASSERT_TRUE(WaitFor([&] { return received.load() == expected; }, 10000))
            << "round " << round << ": " << received.load() << " of " << expected;
    }
    EXPECT_EQ(0u, outOfOrder.load());
    EXPECT_EQ(0, WaitingCount("wsink"));
}

// A single message to a sleeping loop, many times over: each one wakes it (the loop polls
// only briefly after a wake-up, so most of these meet a sleeping loop).
TEST_F(LoopWakeTest, EveryLoneMessageWakesTheSleepingLoop)
{
    std::atomic<uint32_t> received{0};
    TaskThread sink("wlone", [&](TagMsgBlock *) { received.fetch_add(1); });
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(WaitFor([] { return LoopAsleep("wlone"); }, 10000)) << "message " << i;
        ASSERT_EQ(OS_MSG_OK, SendRetrying("wlone", i, nullptr, 0));
        ASSERT_TRUE(WaitFor([&] { return received.load() == i + 1u; }, 10000)) << "message " << i;
    }
}

// A loop with nothing to do stops polling and sleeps, and stays asleep: it neither spins nor
// handles anything until a message comes.
TEST_F(LoopWakeTest, IdleLoopSleeps)
{
    std::atomic<uint32_t> received{0};
    TaskThread sink("widle", [&](TagMsgBlock *) { received.fetch_add(1); });
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    ASSERT_EQ(OS_MSG_OK, SendRetrying("widle", 1, nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return received.load() == 1u; }));
    ASSERT_TRUE(WaitFor([] { return LoopAsleep("widle"); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(LoopAsleep("widle"));
    EXPECT_EQ(1u, received.load());
    // Deleting the task wakes the sleeping loop, which returns.
    sink.Stop();
    EXPECT_EQ(OS_MSG_OK, sink.LoopResult());
}

// A thread remembers the receiver it last sent to only while the task table is unchanged: a
// task deleted and registered again under the same name gets the next message, and the old
// record is never touched again (the address sanitizer would catch a use of it).
TEST_F(LoopWakeTest, ReceiverRegisteredAgainGetsTheNextMessage)
{
    std::atomic<uint32_t> first{0};
    std::atomic<uint32_t> second{0};
    {
        TaskThread sink("wagain", [&](TagMsgBlock *) { first.fetch_add(1); });
        ASSERT_EQ(OS_MSG_OK, sink.RegResult());
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(OS_MSG_OK, SendRetrying("wagain", i, "abc", 3));
        }
        ASSERT_TRUE(WaitFor([&] { return first.load() == 3u; }));
    }
    TagMsgBlock gone = MakeMsg("unitproc", "", "unitproc", "wagain", 9);
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&gone));
    TaskThread again("wagain", [&](TagMsgBlock *) { second.fetch_add(1); });
    ASSERT_EQ(OS_MSG_OK, again.RegResult());
    ASSERT_EQ(OS_MSG_OK, SendRetrying("wagain", 10, "def", 3));
    ASSERT_TRUE(WaitFor([&] { return second.load() == 1u; }));
    EXPECT_EQ(3u, first.load());
}

// Waiters poll on a quiet machine and sleep at once on a busy one: either way every message
// of a burst arrives in each sender's order and every request gets its own answer.
class WaitModeTest : public BusTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void TearDown() override
    {
        MsgSeamSetMachineBusy(-1);
        BusTest::TearDown();
    }
};

TEST_P(WaitModeTest, StreamsAndRoundTripsLoseNothing)
{
    MsgSeamSetMachineBusy(GetParam());
    ASSERT_EQ(GetParam(), MsgSeamMachineBusy());
    constexpr uint32_t kSenders = 4;
    constexpr uint32_t kPerSender = 500;
    std::mutex mu;
    std::vector<uint32_t> next(kSenders, 0);
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> outOfOrder{0};
    TaskThread sink("msink", [&](TagMsgBlock *m) {
        uint32_t sender = m->msgId >> 16;
        uint32_t seq = m->msgId & 0xFFFFu;
        {
            std::lock_guard<std::mutex> l(mu);
            if (sender >= kSenders || next[sender] != seq) {
                outOfOrder.fetch_add(1);
            } else {
                ++next[sender];
            }
        }
        received.fetch_add(1);
    });
    TaskThread echo("mecho", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, m->data, m->dataLen); });
    std::vector<std::thread> senders;
    for (uint32_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([s] {
            for (uint32_t i = 0; i < kPerSender; ++i) {
                ASSERT_EQ(OS_MSG_OK, SendRetrying("msink", (s << 16) | i, &i, sizeof(i)));
            }
        });
    }
    uint32_t wrongAnswers = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        TagMsgBlock req = MakeMsg("unitproc", "", "unitproc", "mecho", i, &i, sizeof(i));
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 5000));
        uint32_t got = 0;
        if (resp->msgId != i || resp->dataLen != sizeof(got)) {
            ++wrongAnswers;
        } else {
            std::memcpy(&got, resp->data, sizeof(got));
            wrongAnswers += got != i ? 1u : 0u;
        }
        ASSERT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
    }
    for (auto &t : senders) {
        t.join();
    }
    EXPECT_TRUE(WaitFor([&] { return received.load() == kSenders * kPerSender; }));
    EXPECT_EQ(0u, outOfOrder.load());
    EXPECT_EQ(0u, wrongAnswers);
}

INSTANTIATE_TEST_SUITE_P(Machine, WaitModeTest, ::testing::Values(0, 1),
                         [](const auto &info) { return info.param != 0 ? std::string("Busy") : std::string("Quiet"); });

// More runnable threads than cores make the machine busy for the waiters.
TEST(MachineLoad, MoreRunnableThreadsThanCoresCountAsBusy)
{
    MsgSeamSetMachineBusy(-1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    const unsigned n = 2u * std::max(1u, std::thread::hardware_concurrency()) + 2u;
    for (unsigned i = 0; i < n; ++i) {
        spinners.emplace_back([&stop] {
            volatile uint64_t x = 1;
            while (!stop.load(std::memory_order_relaxed)) {
                x = x * 6364136223846793005ull + 1u;
            }
        });
    }
    EXPECT_TRUE(WaitFor([] { return MsgSeamMachineBusy() == 1; }, 20000));
    stop.store(true);
    for (auto &t : spinners) {
        t.join();
    }
}
