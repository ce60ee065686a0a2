// Small data blocks kept for reuse while the monitored allocator is off: a block comes back
// zeroed, never reaches two owners, a second release is still refused, a thread's stock goes
// back when the thread ends, the caches stay bounded, and a forked child takes and releases
// blocks without waiting on anything and ends without leak reports.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "msg_internal.h"
#include "msg_test_util.h"

using namespace msgtest;

namespace {

class BlockRecycleTest : public BusTest {};

// A thread of its own has a stock of its own: what it takes first comes from the shared
// stacks, so a test sees its own releases come back in order.
template <class F>
void OnFreshThread(F fn)
{
    std::thread t(fn);
    t.join();
}

bool AllZero(const void *p, uint32_t len)
{
    const auto *b = static_cast<const uint8_t *>(p);
    for (uint32_t i = 0; i < len; ++i) {
        if (b[i] != 0u) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The last block released is the next one taken of its class, and it comes back zeroed whole,
// also where the two owners named different sizes of the class or the first released with
// less than it took.
TEST_F(BlockRecycleTest, ReleasedBlockComesBackZeroed)
{
    struct Case {
        uint32_t take, release, retake;
    };
    const Case cases[] = {{1, 1, 1},        {64, 64, 64},     {64, 64, 33},   {65, 65, 128},
                          {1500, 1500, 2048}, {2048, 2048, 1025}, {200, 100, 256}, {3, 3, 64}};
    for (const Case &c : cases) {
        OnFreshThread([&] {
            auto *p = static_cast<uint8_t *>(SimpleMsgAllocBuffer(c.take));
            ASSERT_NE(nullptr, p);
            std::memset(p, 0xA5, c.take);
            SimpleMsgReleaseBuffer(p, c.release);
            auto *q = static_cast<uint8_t *>(SimpleMsgAllocBuffer(c.retake));
            ASSERT_NE(nullptr, q);
            EXPECT_EQ(p, q) << c.take << " -> " << c.retake;
            EXPECT_TRUE(AllZero(q, c.retake)) << c.take << " -> " << c.retake;
            SimpleMsgReleaseBuffer(q, c.retake);
        });
    }
}

// Blocks of other classes, and large blocks, are never handed out for a size they cannot hold.
TEST_F(BlockRecycleTest, BlockIsReusedOnlyForSizesItHolds)
{
    OnFreshThread([] {
        void *small = SimpleMsgAllocBuffer(64);
        void *large = SimpleMsgAllocBuffer(4096);
        ASSERT_NE(nullptr, small);
        ASSERT_NE(nullptr, large);
        SimpleMsgReleaseBuffer(small, 64);
        SimpleMsgReleaseBuffer(large, 4096);
        for (uint32_t size : {65u, 2049u, 4096u}) {
            auto *p = static_cast<uint8_t *>(SimpleMsgAllocBuffer(size));
            ASSERT_NE(nullptr, p);
            EXPECT_NE(small, p) << size;
            std::memset(p, 0x5A, size);  // the whole size is usable (the sanitizer checks it)
            SimpleMsgReleaseBuffer(p, size);
        }
    });
}

// A second release of a block waiting for reuse is refused and logged; the block is then
// handed to one owner only.
TEST_F(BlockRecycleTest, SecondReleaseIsRefusedAndBlockHasOneNextOwner)
{
    OnFreshThread([] {
        void *p = SimpleMsgAllocBuffer(100);
        ASSERT_NE(nullptr, p);
        SimpleMsgReleaseBuffer(p, 100);
        SimpleMsgReleaseBuffer(p, 100);
        void *a = SimpleMsgAllocBuffer(100);
        void *b = SimpleMsgAllocBuffer(100);
        EXPECT_EQ(p, a);
        EXPECT_NE(a, b);
        SimpleMsgReleaseBuffer(a, 100);
        SimpleMsgReleaseBuffer(b, 100);
    });
    EXPECT_TRUE(WaitFor([] {
        std::ifstream in(LogFile());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("release of a buffer the bus does not hold[100]") != std::string::npos;
    }));
}

// Threads taking and releasing blocks of every class at once: each fills its block with its
// own pattern and finds it unchanged before releasing it, so no block is ever held twice.
TEST_F(BlockRecycleTest, ConcurrentOwnersNeverShareABlock)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) {
        ts.emplace_back([t, &clashes] {
            const uint32_t sizes[] = {8, 64, 100, 256, 700, 1500, 2048};
            std::vector<std::pair<uint8_t *, uint32_t>> held;
            for (int i = 0; i < kRounds; ++i) {
                uint32_t size = sizes[(i + t) % 7];
                auto *p = static_cast<uint8_t *>(SimpleMsgAllocBuffer(size));
                if (p == nullptr) {
                    clashes.fetch_add(1);
                    continue;
                }
                std::memset(p, t + 1, size);
                held.emplace_back(p, size);
                if (held.size() > 4u || i % 3 == 0) {
                    for (auto &h : held) {
                        for (uint32_t k = 0; k < h.second; ++k) {
                            if (h.first[k] != static_cast<uint8_t>(t + 1)) {
                                clashes.fetch_add(1);
                                break;
                            }
                        }
                        SimpleMsgReleaseBuffer(h.first, h.second);
                    }
                    held.clear();
                }
            }
            for (auto &h : held) {
                SimpleMsgReleaseBuffer(h.first, h.second);
            }
        });
    }
    for (auto &t : ts) {
        t.join();
    }
    EXPECT_EQ(0, clashes.load());
}

// Through the bus: eight senders to one task, each message's data made from its id; the
// handler finds every message's own data (a block shared by two messages would show the
// other's), and every message arrives.
TEST_F(BlockRecycleTest, MessagesThroughTheBusKeepTheirOwnData)
{
    constexpr uint32_t kSenders = 8;
    constexpr uint32_t kPerSender = 1500;
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> wrong{0};
    auto fill = [](uint8_t *buf, uint32_t len, uint32_t id) {
        for (uint32_t i = 0; i < len; ++i) {
            buf[i] = static_cast<uint8_t>(id * 31u + i);
        }
    };
    auto lenOf = [](uint32_t id) { return 1u + (id * 97u) % 2048u; };
    TaskThread sink("rsink", [&](TagMsgBlock *m) {
        uint32_t len = lenOf(m->msgId);
        std::vector<uint8_t> want(len);
        fill(want.data(), len, m->msgId);
        if (m->dataLen != len || m->data == nullptr || std::memcmp(m->data, want.data(), len) != 0) {
            wrong.fetch_add(1);
        }
        received.fetch_add(1);
    });
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());
    std::vector<std::thread> senders;
    for (uint32_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            std::vector<uint8_t> buf(2048);
            for (uint32_t i = 0; i < kPerSender; ++i) {
                uint32_t id = (s << 16) | i;
                uint32_t len = lenOf(id);
                fill(buf.data(), len, id);
                for (;;) {
                    TagMsgBlock m = MakeMsg("unitproc", "", "unitproc", "rsink", id, buf.data(), len);
                    uint32_t r = OsMsgAsynSend(&m);
                    // The sender's copy is taken before the call returns: spoil the source.
                    std::memset(buf.data(), 0xEE, len);
                    if (r == OS_MSG_OK) {
                        break;
                    }
                    ASSERT_EQ(OS_MSG_ERR_FULL, r);
                    fill(buf.data(), len, id);
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto &t : senders) {
        t.join();
    }
    EXPECT_TRUE(WaitFor([&] { return received.load() == kSenders * kPerSender; }, 20000));
    EXPECT_EQ(0u, wrong.load());
}

// A thread that ends gives back the blocks its stock still holds: the next thread takes all
// of them again instead of new ones.
TEST_F(BlockRecycleTest, EndingThreadGivesItsStockBack)
{
    constexpr int kBlocks = 8;
    std::set<void *> released;
    OnFreshThread([&] {
        std::vector<void *> taken;
        for (int i = 0; i < kBlocks; ++i) {
            taken.push_back(SimpleMsgAllocBuffer(64));
            ASSERT_NE(nullptr, taken.back());
        }
        for (void *p : taken) {
            SimpleMsgReleaseBuffer(p, 64);
            released.insert(p);
        }
    });
    // This thread's first take moves the whole stack into its stock; it releases the one it
    // used and ends with the rest in its stock.
    OnFreshThread([] {
        void *p = SimpleMsgAllocBuffer(64);
        ASSERT_NE(nullptr, p);
        SimpleMsgReleaseBuffer(p, 64);
    });
    OnFreshThread([&] {
        std::vector<void *> again;
        for (int i = 0; i < kBlocks; ++i) {
            again.push_back(SimpleMsgAllocBuffer(64));
            EXPECT_EQ(1u, released.count(again.back())) << i;
        }
        for (void *p : again) {
            SimpleMsgReleaseBuffer(p, 64);
        }
    });
}

// Releasing far more blocks than a class keeps leaves the class within its bound; the rest
// went back to the allocator.
TEST_F(BlockRecycleTest, CachesStayBounded)
{
    constexpr int kBlocks = 20000;
    int32_t before = MsgRecycleCountForTest(0);
    OnFreshThread([] {
        std::vector<void *> taken;
        for (int i = 0; i < kBlocks; ++i) {
            taken.push_back(SimpleMsgAllocBuffer(64));
        }
        for (void *p : taken) {
            SimpleMsgReleaseBuffer(p, 64);
        }
    });
    int32_t after = MsgRecycleCountForTest(0);
    EXPECT_GT(after, before);
    EXPECT_LT(after, kBlocks / 4);
}

// After a fork, while another thread of the parent holds a stock, the child takes and
// releases blocks of every class: nothing it needs is held by a thread it lacks, and what it
// takes again comes back zeroed. (The child ends without exit handlers: the parent's other
// threads left per-thread data of their own, outside the bus, that no longer has an owner.)
TEST_F(BlockRecycleTest, ForkedChildTakesAndReleasesBlocks)
{
    std::mutex mu;
    std::condition_variable cv;
    bool holding = false;
    bool leave = false;
    OnFreshThread([] {
        std::vector<void *> taken;
        for (int i = 0; i < 16; ++i) {
            taken.push_back(SimpleMsgAllocBuffer(128));
        }
        for (void *p : taken) {
            SimpleMsgReleaseBuffer(p, 128);
        }
    });
    void *held = nullptr;
    std::thread holder([&] {
        held = SimpleMsgAllocBuffer(128);  // the stock now holds the rest
        {
            std::unique_lock<std::mutex> l(mu);
            holding = true;
            cv.notify_all();
            cv.wait(l, [&] { return leave; });
        }
        SimpleMsgReleaseBuffer(held, 128);
    });
    {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return holding; });
    }
    pid_t pid = fork();
    if (pid == 0) {
        int bad = 0;
        for (int round = 0; round < 200; ++round) {
            for (uint32_t size : {16u, 128u, 512u, 2048u}) {
                auto *p = static_cast<uint8_t *>(SimpleMsgAllocBuffer(size));
                if (p == nullptr || (round > 0 && !AllZero(p, size))) {  // reused from the first round on
                    ++bad;
                }
                if (p != nullptr) {
                    std::memset(p, 0x11, size);
                    SimpleMsgReleaseBuffer(p, size);
                }
            }
        }
        _exit(bad == 0 ? 0 : 3);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    {
        std::lock_guard<std::mutex> l(mu);
        leave = true;
    }
    cv.notify_all();
    holder.join();
    ASSERT_TRUE(ended) << "the child hangs";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}
