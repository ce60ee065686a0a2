// Four threads cycle nodes get -> post -> get -> return across two pools and two work queues;
// at the end every node is home and every node's counters add up to the queues' counters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "acm_queue.h"

namespace {

// The ids double as positions in the table and in the status array s, and creation refuses a row
// whose id is not its index.
constexpr uint32_t kWork0 = 0, kWork1 = 1, kPool0 = 2, kPool1 = 3;
constexpr uint32_t kNodes = 8;
constexpr uint32_t kPayload = 64;

TEST(QueueStress, FourThreadsCycleNodesAndEveryNodeComesHome)
{
    const AcmQueDesc table[] = {{0, "Q_W0_F", 0, 4, 0, 0},
                                {1, "Q_W1_F", 0, 4, 0, 0},
                                {2, "Q_P0_E", 1, kNodes, kPayload, 0},
                                {3, "Q_P1_E", 1, kNodes, kPayload, 1}};
    uint32_t code = ACM_QUE_ERR_UNSET;
    AcmQueMgr *mgr = AcmQueCreate(table, 4, &code);
    ASSERT_NE(mgr, nullptr);
    constexpr int kThreads = 4;
    constexpr int kCycles = 250000; // a million cycles in all
    // The workers only count what goes wrong, in atomics because all four write them, and the
    // expectations run on the main thread after the joins.
    std::atomic<uint32_t> corrupt{0};
    std::atomic<uint32_t> badCodes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; everything else is by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Threads 0 and 1 share kWork0 but draw from different pools, as do 2 and 3 on kWork1.
            // A node taken from a work queue can therefore belong to the other pool, and the
            // return has to find its home from the node itself.
            const uint32_t pool = (t % 2 == 0) ? kPool0 : kPool1;
            const uint32_t work = (t / 2 == 0) ? kWork0 : kWork1;
            for (int i = 0; i < kCycles; ++i) {
                uint32_t c = ACM_QUE_ERR_UNSET;
                AcmQueNode *n = AcmQueGet(mgr, pool, &c, "stress.cpp", static_cast<uint32_t>(t));
                if (n == nullptr) {
                    // An empty pool is an acceptable answer under contention and only costs this
                    // cycle; any other code counts as an error.
                    badCodes += c == ACM_QUE_ERR_EMPTY ? 0u : 1u;
                    std::this_thread::yield();
                    continue;
                }
                memset(AcmQueNodePayload(n), t + 1, kPayload);
                // The tag repeats the fill byte, so thread 2 writes 64 bytes of 3 and samples 3.
                // Both must be written before the post, since after it another thread may own the
                // node.
                n->samples = static_cast<uint32_t>(t + 1);
                const uint32_t posted = AcmQuePost(mgr, n, work);
                if (posted != ACM_QUE_OK) {
                    badCodes += posted == ACM_QUE_ERR_FULL ? 0u : 1u;
                    // A refused post leaves the node with this thread, so it must go back to its
                    // pool here or it would be missing from the final count.
                    badCodes += AcmQueReturn(mgr, n, "stress.cpp", 1) == ACM_QUE_OK ? 0u : 1u;
                    continue;
                }
                // m need not be the n just posted, so from here on only m may be touched.
                AcmQueNode *m = AcmQueGet(mgr, work, &c, "stress.cpp", 2);
                if (m == nullptr) {
                    badCodes += c == ACM_QUE_ERR_EMPTY ? 0u : 1u;
                    continue;
                }
                // Whoever filled it, the payload is whole: nobody else held it meanwhile.
                const auto *p = static_cast<const uint8_t *>(AcmQueNodePayload(m));
                for (uint32_t k = 0; k < kPayload; ++k) {
                    if (p[k] != static_cast<uint8_t>(m->samples)) {
                        ++corrupt;
                        break;
                    }
                }
                badCodes += AcmQueReturn(mgr, m, "stress.cpp", 3) == ACM_QUE_OK ? 0u : 1u;
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(corrupt.load(), 0u);
    EXPECT_EQ(badCodes.load(), 0u);

    AcmQueStatus s[4] = {};
    for (uint32_t id = 0; id < 4; ++id) {
        ASSERT_EQ(AcmQueGetStatus(mgr, &s[id], id), ACM_QUE_OK);
    }
    // Nothing lost: what is not home waits in a work queue.
    EXPECT_EQ(s[kPool0].count + s[kPool1].count + s[kWork0].count + s[kWork1].count, 2u * kNodes);
    // The clear moves leftovers to their pools and counts as gets on the work queue and posts on
    // the pools, so the sums below still balance.
    ASSERT_EQ(AcmQueClear(mgr, kWork0, "end.cpp", 1), ACM_QUE_OK);
    ASSERT_EQ(AcmQueClear(mgr, kWork1, "end.cpp", 2), ACM_QUE_OK);
    for (uint32_t id = 0; id < 4; ++id) {
        ASSERT_EQ(AcmQueGetStatus(mgr, &s[id], id), ACM_QUE_OK);
    }
    EXPECT_EQ(s[kPool0].count, kNodes);
    EXPECT_EQ(s[kPool1].count, kNodes);
    EXPECT_EQ(s[kWork0].count + s[kWork1].count, 0u);
    uint64_t gets = 0, posts = 0, returns = 0;
    for (uint32_t pool : {kPool0, kPool1}) {
        uint32_t n = 0;
        AcmQueNode *block = AcmQueGetNodeList(mgr, pool, &n);
        ASSERT_EQ(n, kNodes);
        for (uint32_t i = 0; i < n; ++i) {
            const auto *node = reinterpret_cast<const AcmQueNode *>(reinterpret_cast<const uint8_t *>(block) +
                                                                    static_cast<size_t>(i) * block->stride);
            EXPECT_EQ(node->taken, 0u);
            EXPECT_EQ(node->currentQueue, pool);
            EXPECT_EQ(node->ownerQueue, pool);
            gets += node->getCount;
            posts += node->postCount;
            returns += node->returnCount;
        }
    }
    // One full cycle adds two gets, one post and one return to node counters, matched by one get
    // on the pool and one on the work queue.
    EXPECT_EQ(gets, uint64_t{s[0].gets} + s[1].gets + s[2].gets + s[3].gets);
    EXPECT_EQ(posts, uint64_t{s[kWork0].posts} + s[kWork1].posts);
    EXPECT_EQ(returns, uint64_t{s[kPool0].posts} + s[kPool1].posts);
    EXPECT_EQ(returns, uint64_t{s[kPool0].gets} + s[kPool1].gets);
    // Counters that all stayed at zero would balance too, so at least one post must have happened.
    EXPECT_GT(posts, 0u);
    EXPECT_EQ(AcmQueFree(mgr), 0);
}

}  // namespace
