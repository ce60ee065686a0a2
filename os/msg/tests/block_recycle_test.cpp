// Recycling of small data blocks: a task's loop keeps the blocks it releases and the threads
// that send to it reuse them. Copy semantics stay (each message carries exactly the bytes of
// its send, whatever the sender does with its buffer afterwards), the stores stay bounded, a
// block released twice is still refused, and a deleted task's blocks go back to the
// allocator (the leak checker sees any that do not).
#include <mutex>

#include "msg_internal.h"
#include "msg_seams.h"
#include "msg_test_util.h"

using namespace msgtest;

namespace {

uint8_t Pattern(uint32_t msg, uint32_t i) { return static_cast<uint8_t>(msg * 31u + i * 7u + 1u); }

struct SizeCase {
    uint32_t len;
    bool recycled;   // small enough for the common block size
};

class BlockRecycleTest : public BusTest, public ::testing::WithParamInterface<SizeCase> {};

}  // namespace

// One message at a time to a loop: each arrives with its own bytes, and all but the first few
// small ones travel in blocks the loop released before.
TEST_P(BlockRecycleTest, MessagesKeepTheirBytesAndSmallBlocksAreReused)
{
    const SizeCase c = GetParam();
    constexpr uint32_t kMessages = 200;
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> wrong{0};
    TaskThread sink("rsink", [&](TagMsgBlock *m) {
        const auto *d = static_cast<const uint8_t *>(m->data);
        bool ok = m->dataLen == c.len && d != nullptr;
        for (uint32_t i = 0; ok && i < c.len; ++i) {
            ok = d[i] == Pattern(m->msgId, i);
        }
        if (!ok) {
            wrong.fetch_add(1);
        }
        received.fetch_add(1);
    });
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    uint64_t before = MsgRecycledCountForTest();
    std::thread sender([&] {
        std::vector<uint8_t> buf(c.len);
        for (uint32_t n = 0; n < kMessages; ++n) {
            for (uint32_t i = 0; i < c.len; ++i) {
                buf[i] = Pattern(n, i);
            }
            TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "rsink", n, buf.data(), c.len);
            ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
            std::fill(buf.begin(), buf.end(), 0xEE);   // the bus sends its own copy
            ASSERT_TRUE(WaitFor([&] { return received.load() == n + 1u; }));
        }
    });
    sender.join();
    EXPECT_EQ(0u, wrong.load());
    uint64_t reused = MsgRecycledCountForTest() - before;
    if (c.recycled) {
        // Fresh blocks are made only while every block made so far is still in flight (the
        // loop releases after the handler has counted the message): a handful at most.
        EXPECT_GE(reused, kMessages - 4u) << c.len;
    } else {
        EXPECT_EQ(0u, reused) << c.len;
    }
    EXPECT_LE(MsgBlockCacheCountForTest("rsink"), MSG_BLOCK_CACHE_MAX);
    sink.Stop();
    EXPECT_EQ(0u, MsgBlockCacheCountForTest("rsink"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockRecycleTest,
                         ::testing::Values(SizeCase{1, true}, SizeCase{64, true}, SizeCase{256, true},
                                           SizeCase{257, false}, SizeCase{4000, false}),
                         [](const auto &info) { return "len" + std::to_string(info.param.len); });

class BlockStoreTest : public BusTest {};

// Many senders at once: every message arrives intact and neither the task's store nor a
// sender's own grows past its bound.
TEST_F(BlockStoreTest, BurstsOfManySendersStayWithinTheBounds)
{
    constexpr uint32_t kSenders = 8;
    constexpr uint32_t kPerSender = 300;
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> wrong{0};
    TaskThread sink("rburst", [&](TagMsgBlock *m) {
        const auto *d = static_cast<const uint8_t *>(m->data);
        for (uint32_t i = 0; i < 64; ++i) {
            if (m->dataLen != 64u || d[i] != Pattern(m->msgId, i)) {
                wrong.fetch_add(1);
                break;
            }
        }
        received.fetch_add(1);
    }, 64);
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    std::atomic<uint32_t> overStock{0};
    std::vector<std::thread> senders;
    for (uint32_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            uint8_t buf[64];
            for (uint32_t n = 0; n < kPerSender; ++n) {
                uint32_t id = s * kPerSender + n;
                for (uint32_t i = 0; i < sizeof(buf); ++i) {
                    buf[i] = Pattern(id, i);
                }
                for (;;) {
                    TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "rburst", id, buf, sizeof(buf));
                    uint32_t r = OsMsgAsynSend(&m);
                    if (r != OS_MSG_ERR_FULL) {
                        EXPECT_EQ(OS_MSG_OK, r);
                        break;
                    }
                    std::this_thread::yield();
                }
                if (MsgThreadStockCountForTest() > 16u) {
                    overStock.fetch_add(1);
                }
            }
        });
    }
    for (auto &t : senders) {
        t.join();
    }
    ASSERT_TRUE(WaitFor([&] { return received.load() == kSenders * kPerSender; }, 10000));
    EXPECT_EQ(0u, wrong.load());
    EXPECT_EQ(0u, overStock.load());
    EXPECT_LE(MsgBlockCacheCountForTest("rburst"), MSG_BLOCK_CACHE_MAX);
}

// A block kept for reuse is refused a second time (as a freed one is), so it is never
// handed out twice.
TEST_F(BlockStoreTest, SecondReleaseOfAKeptBlockIsRefused)
{
    std::thread([] {   // a fresh thread: its own stock starts empty
        void *a = SimpleMsgAllocBuffer(48);
        ASSERT_NE(nullptr, a);
        SimpleMsgReleaseBuffer(a, 48);
        ASSERT_EQ(1u, MsgThreadStockCountForTest());
        SimpleMsgReleaseBuffer(a, 48);
        EXPECT_EQ(1u, MsgThreadStockCountForTest());
        void *b = SimpleMsgAllocBuffer(48);
        void *c = SimpleMsgAllocBuffer(48);
        EXPECT_EQ(a, b);
        EXPECT_NE(b, c);
        SimpleMsgReleaseBuffer(b, 48);
        SimpleMsgReleaseBuffer(c, 48);
    }).join();
}
