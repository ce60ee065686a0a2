// Many senders putting messages into one ring side by side: every message arrives once, each
// sender's in its order, a ring never holds more than its depth (a full ring refuses), and
// registrations and deletions get their turn while senders stream.
#include <mutex>

#include "msg_internal.h"
#include "msg_test_util.h"

using namespace msgtest;

namespace {

class RingPushTest : public BusTest {};

uint32_t SendRetrying(const char *task, uint32_t msgId, const void *data, uint32_t len, std::atomic<uint32_t> *fulls)
{
    for (;;) {
        TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", task, msgId, data, len);
        uint32_t r = OsMsgAsynSend(&m);
        if (r != OS_MSG_ERR_FULL) {
            return r;
        }
        fulls->fetch_add(1);
        std::this_thread::yield();
    }
}

}  // namespace

// Small rings (down to one place) under eight senders: the handler checks each sender's
// order and the message's own data, and looks at the ring while it runs: never more waiting
// than the depth.
TEST_F(RingPushTest, SmallRingsKeepOrderAndDepthUnderManySenders)
{
    constexpr uint32_t kSenders = 8;
    constexpr uint32_t kPerSender = 300;
    for (uint32_t depth : {1u, 2u, 3u, 7u}) {
        const std::string name = "ring" + std::to_string(depth);
        std::mutex mu;
        std::vector<uint32_t> next(kSenders, 0);
        std::atomic<uint32_t> received{0};
        std::atomic<uint32_t> wrong{0};
        std::atomic<uint32_t> overDepth{0};
        std::atomic<uint32_t> fulls{0};
        TaskThread sink(name, [&](TagMsgBlock *m) {
            uint32_t sender = m->msgId >> 16;
            uint32_t seq = m->msgId & 0xFFFFu;
            {
                std::lock_guard<std::mutex> l(mu);
                if (sender >= kSenders || next[sender] != seq) {
                    wrong.fetch_add(1);
                } else {
                    next[sender] = seq + 1u;
                }
            }
            if (m->dataLen != sizeof(uint32_t) || std::memcmp(m->data, &m->msgId, sizeof(uint32_t)) != 0) {
                wrong.fetch_add(1);
            }
            if (received.fetch_add(1) % 64u == 0u && WaitingCount(name) > static_cast<int>(depth)) {
                overDepth.fetch_add(1);
            }
        }, depth);
        ASSERT_EQ(OS_MSG_OK, sink.RegResult());
        std::vector<std::thread> senders;
        for (uint32_t s = 0; s < kSenders; ++s) {
            senders.emplace_back([&, s] {
                for (uint32_t i = 0; i < kPerSender; ++i) {
                    uint32_t id = (s << 16) | i;
                    EXPECT_EQ(OS_MSG_OK, SendRetrying(name.c_str(), id, &id, sizeof(id), &fulls));
                }
            });
        }
        for (auto &t : senders) {
            t.join();
        }
        ASSERT_TRUE(WaitFor([&] { return received.load() == kSenders * kPerSender; }, 20000))
            << "depth " << depth << ": " << received.load();
        EXPECT_EQ(0u, wrong.load()) << "depth " << depth;
        EXPECT_EQ(0u, overDepth.load()) << "depth " << depth;
        EXPECT_EQ(0, WaitingCount(name));
    }
}

// A full ring refuses exactly from the message after its depth; what waits is dropped with
// the task.
TEST_F(RingPushTest, FullRingRefusesFromItsDepthOn)
{
    constexpr uint32_t kDepth = 3;
    // No loop runs for this task: nothing leaves the ring until the test lets it.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("held", kDepth, nullptr));
    for (uint32_t i = 0; i < kDepth; ++i) {
        TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "held", i, "xy", 2);
        EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&m)) << i;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "held", 100 + i, "xy", 2);
        EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&m));
    }
    EXPECT_EQ(static_cast<int>(kDepth), WaitingCount("held"));
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "held"));  // drops (and frees) what waits
}

// Registrations and deletions of other tasks, and of the receiver itself, while eight
// senders stream into one ring: each finishes (the table lock lets writers in between the
// senders), and a sender to a deleted receiver is refused with "no task".
TEST_F(RingPushTest, RegistrationsGetTheirTurnWhileSendersStream)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> refusedOther{0};
    TaskThread sink("stream", [&](TagMsgBlock *) { received.fetch_add(1); }, 64);
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    std::vector<std::thread> senders;
    for (int s = 0; s < 8; ++s) {
        senders.emplace_back([&] {
            uint8_t payload[48] = {1};
            while (!stop.load()) {
                TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "stream", 1, payload, sizeof(payload));
                uint32_t r = OsMsgAsynSend(&m);
                if (r != OS_MSG_OK && r != OS_MSG_ERR_FULL && r != OS_MSG_ERR_NO_TASK) {
                    refusedOther.fetch_add(1);
                }
                TagMsgBlock g = MakeMsg("unitproc", "", "unitproc", "churn", 2, payload, sizeof(payload));
                r = OsMsgAsynSend(&g);
                if (r != OS_MSG_OK && r != OS_MSG_ERR_FULL && r != OS_MSG_ERR_NO_TASK) {
                    refusedOther.fetch_add(1);
                }
            }
        });
    }
    // The receiver's loop runs before the table changes under the senders.
    // (EXPECT, not ASSERT: the senders must still be stopped and joined.)
    EXPECT_TRUE(WaitFor([&] { return received.load() > 0u; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(OS_MSG_OK, OsMsgRegTask("churn", 4, nullptr));
        EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "churn"));
    }
    // The receiver itself is deleted while the senders keep going.
    sink.Stop();
    EXPECT_EQ(OS_MSG_OK, sink.LoopResult());
    TagMsgBlock late = MakeMsg("unitproc", "", "unitproc", "stream", 3);
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&late));
    stop = true;
    for (auto &t : senders) {
        t.join();
    }
    EXPECT_EQ(0u, refusedOther.load());
}
