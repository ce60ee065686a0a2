// The frame queues' edges over a small manager of three queues (two work queues and a pool): one
// table of steps with the code and the queue counts after each, then creation, checks of the
// node pointers, the counters and stamps, status and trace.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "engine_log_capture.h"

namespace {

constexpr uint32_t kWorkA = 0;  // capacity 2
constexpr uint32_t kWorkB = 1;  // capacity 3
constexpr uint32_t kPool = 2;   // 3 nodes of 100 bytes
constexpr uint32_t kBadId = 3;

const AcmQueDesc kSmall[] = {
    {0, "Q_WORK_A_F", 0, 2, 0, 0},
    {1, "Q_WORK_B_F", 0, 3, 0, 0},
    {2, "Q_POOL_E", 1, 3, 100, 0},
};

struct Mgr {
    AcmQueMgr *mgr = nullptr;
    Mgr()
    {
        uint32_t code = ACM_QUE_ERR_UNSET;
        mgr = AcmQueCreate(kSmall, 3, &code);
        EXPECT_EQ(code, ACM_QUE_OK);
    }
    ~Mgr() { EXPECT_EQ(AcmQueFree(mgr), 0); }
    uint32_t Count(uint32_t id) const
    {
        uint32_t code = ACM_QUE_ERR_UNSET;
        const uint32_t n = AcmQueGetNodeNum(mgr, id, &code);
        EXPECT_EQ(code, ACM_QUE_OK);
        return n;
    }
    AcmQueStatus Status(uint32_t id) const
    {
        AcmQueStatus s = {};
        EXPECT_EQ(AcmQueGetStatus(mgr, &s, id), ACM_QUE_OK);
        return s;
    }
};

enum class Op { Get, Post, Return, Clear };

TEST(QueueEdges, StepTable)
{
    Mgr m;
    ASSERT_NE(m.mgr, nullptr);
    AcmQueNode *slot[6] = {nullptr};
    struct Step {
        Op op;
        uint32_t queue; // Get, Post, Clear
        int node;       // the slot the node is taken from (Post, Return) or kept in (Get)
        uint32_t code;
        uint32_t a, b, pool; // node counts afterwards
    };
    const Step steps[] = {
        {Op::Get, kWorkA, 5, ACM_QUE_ERR_EMPTY, 0, 0, 3},      // empty work queue
        {Op::Get, kBadId, 5, ACM_QUE_ERR_BAD_ID, 0, 0, 3},     // no such queue
        {Op::Get, kPool, 0, ACM_QUE_OK, 0, 0, 2},
        {Op::Get, kPool, 1, ACM_QUE_OK, 0, 0, 1},
        {Op::Get, kPool, 2, ACM_QUE_OK, 0, 0, 0},
        {Op::Get, kPool, 5, ACM_QUE_ERR_EMPTY, 0, 0, 0},       // pool drained
        {Op::Post, kPool, 0, ACM_QUE_ERR_BAD_ID, 0, 0, 0},     // a pool is no place to post to
        {Op::Post, kBadId, 0, ACM_QUE_ERR_BAD_ID, 0, 0, 0},
        {Op::Post, kWorkA, 0, ACM_QUE_OK, 1, 0, 0},
        {Op::Post, kWorkA, 1, ACM_QUE_OK, 2, 0, 0},
        {Op::Post, kWorkA, 2, ACM_QUE_ERR_FULL, 2, 0, 0},      // full: the producer returns it
        {Op::Return, 0, 2, ACM_QUE_OK, 2, 0, 1},
        {Op::Return, 0, 2, ACM_QUE_ERR_NOT_TAKEN, 2, 0, 1},    // returned twice
        {Op::Post, kWorkB, 2, ACM_QUE_ERR_NOT_TAKEN, 2, 0, 1}, // a node in its pool is not posted
        {Op::Get, kWorkA, 3, ACM_QUE_OK, 1, 0, 1},             // first in, first out
        {Op::Post, kWorkB, 3, ACM_QUE_OK, 1, 1, 1},
        {Op::Get, kPool, 4, ACM_QUE_OK, 1, 1, 0},
        {Op::Post, kWorkB, 4, ACM_QUE_OK, 1, 2, 0},
        {Op::Get, kWorkA, 3, ACM_QUE_OK, 0, 2, 0},
        {Op::Post, kWorkB, 3, ACM_QUE_OK, 0, 3, 0},
        {Op::Clear, kPool, 0, ACM_QUE_ERR_BAD_ID, 0, 3, 0},    // a pool is not cleared
        {Op::Clear, kBadId, 0, ACM_QUE_ERR_BAD_ID, 0, 3, 0},
        {Op::Clear, kWorkB, 0, ACM_QUE_OK, 0, 0, 3},           // all three home
        {Op::Clear, kWorkA, 0, ACM_QUE_OK, 0, 0, 3},           // nothing to clear
        {Op::Return, 0, 3, ACM_QUE_ERR_FULL, 0, 0, 3},         // twice, into a full pool: full first
    };
    int row = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(row++);
        uint32_t code = ACM_QUE_ERR_UNSET;
        switch (s.op) {
            case Op::Get: {
                AcmQueNode *n = AcmQueGet(m.mgr, s.queue, &code, "get.cpp", 100u + static_cast<uint32_t>(row));
                EXPECT_EQ(n != nullptr, code == ACM_QUE_OK);
                if (n != nullptr) {
                    slot[s.node] = n;
                }
                break;
            }
            case Op::Post:
                code = AcmQuePost(m.mgr, slot[s.node], s.queue);
                break;
            case Op::Return:
                code = AcmQueReturn(m.mgr, slot[s.node], "ret.cpp", 200u + static_cast<uint32_t>(row));
                break;
            case Op::Clear:
                code = AcmQueClear(m.mgr, s.queue, "clear.cpp", 300u + static_cast<uint32_t>(row));
                break;
        }
        EXPECT_EQ(code, s.code);
        EXPECT_EQ(m.Count(kWorkA), s.a);
        EXPECT_EQ(m.Count(kWorkB), s.b);
        EXPECT_EQ(m.Count(kPool), s.pool);
    }
    // The counters of the steps.
    const AcmQueStatus a = m.Status(kWorkA), b = m.Status(kWorkB), p = m.Status(kPool);
    EXPECT_EQ(a.emptyGets, 1u);
    EXPECT_EQ(a.postFailures, 1u);
    EXPECT_EQ(a.posts, 2u);
    EXPECT_EQ(a.gets, 2u);
    EXPECT_EQ(b.posts, 3u);
    EXPECT_EQ(b.gets, 3u); // the clear takes them as gets
    EXPECT_EQ(p.emptyGets, 1u);
    EXPECT_EQ(p.gets, 4u);
    EXPECT_EQ(p.posts, 4u); // one return and the three of the clear
    EXPECT_EQ(p.postFailures, 1u);
    // The clear stamped each node it returned with its own file and line.
    for (int i : {3, 4}) {
        EXPECT_STREQ(slot[i]->returnFile, "clear.cpp");
        EXPECT_EQ(slot[i]->returnLine, 323u);
        EXPECT_EQ(slot[i]->taken, 0u);
        EXPECT_EQ(slot[i]->currentQueue, kPool);
    }
}

TEST(QueueEdges, CreationRefusesABadTableAndCreatesNothing)
{
    uint32_t code = ACM_QUE_ERR_UNSET;
    EXPECT_EQ(AcmQueCreate(kSmall, 3, nullptr), nullptr);
    EXPECT_EQ(AcmQueCreate(nullptr, 3, &code), nullptr);
    EXPECT_EQ(code, ACM_QUE_ERR_NULL_TABLE);
    EXPECT_EQ(AcmQueCreate(kSmall, 0, &code), nullptr);
    EXPECT_EQ(code, ACM_QUE_ERR_ZERO_NUM);
    struct Case {
        AcmQueDesc second;
        uint32_t code;
    };
    const Case cases[] = {
        {{2, "Q_WORK_B_F", 0, 3, 0, 0}, ACM_QUE_ERR_BAD_ID},     // id is not its index
        {{1, "", 0, 3, 0, 0}, ACM_QUE_ERR_EMPTY_NAME},
        {{1, nullptr, 0, 3, 0, 0}, ACM_QUE_ERR_EMPTY_NAME},
        {{1, "Q_BYTES_E", 0, 3, 64, 1}, ACM_QUE_ERR_BYTE_POOL}, // a byte pool must be a pool
    };
    for (const Case &c : cases) {
        AcmQueDesc table[3] = {kSmall[0], c.second, kSmall[2]};
        code = ACM_QUE_ERR_UNSET;
        EXPECT_EQ(AcmQueCreate(table, 3, &code), nullptr);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(AcmQueFree(nullptr), -1);
}

TEST(QueueEdges, PoolNodesAtCreation)
{
    const AcmQueDesc table[] = {{0, "Q_P1_E", 1, 4, 28, 0}, {1, "Q_P2_E", 1, 2, 2880, 1}, {2, "Q_W_F", 0, 1, 0, 0}};
    uint32_t code = ACM_QUE_ERR_UNSET;
    AcmQueMgr *mgr = AcmQueCreate(table, 3, &code);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(AcmQueGetQueNum(mgr), 3u);
    struct Case {
        uint32_t id;
        uint32_t nodes;
        uint32_t stride;
    };
    // Header and payload rounded up to 128 bytes.
    const Case cases[] = {{0, 4, 256}, {1, 2, 3072}};
    for (const Case &c : cases) {
        uint32_t n = 0;
        AcmQueNode *block = AcmQueGetNodeList(mgr, c.id, &n);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(n, c.nodes);
        for (uint32_t i = 0; i < n; ++i) {
            auto *node = reinterpret_cast<AcmQueNode *>(reinterpret_cast<uint8_t *>(block) + i * c.stride);
            EXPECT_EQ(node->stride, c.stride);
            EXPECT_EQ(node->index, i);
            EXPECT_EQ(node->ownerQueue, c.id);
            EXPECT_EQ(node->currentQueue, c.id);
            EXPECT_STREQ(node->getFile, "XXXX");
            EXPECT_STREQ(node->returnFile, "XXXX");
            EXPECT_EQ(node->taken, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(AcmQueNodePayload(node)) % alignof(void *), 0u);
        }
        // Handed out in index order.
        for (uint32_t i = 0; i < n; ++i) {
            AcmQueNode *got = AcmQueGet(mgr, c.id, &code, __FILE__, __LINE__);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->index, i);
            EXPECT_EQ(got->taken, 1u);
            EXPECT_EQ(got->getCount, 1u);
            EXPECT_STREQ(got->getFile, __FILE__);
            memset(AcmQueNodePayload(got), 0xA5, table[c.id].nodeSize);
        }
        for (uint32_t i = 0; i < n; ++i) {
            auto *node = reinterpret_cast<AcmQueNode *>(reinterpret_cast<uint8_t *>(block) + i * c.stride);
            EXPECT_EQ(node->index, i); // the payloads stay inside their nodes
            EXPECT_EQ(AcmQueReturn(mgr, node, "r.cpp", 7), ACM_QUE_OK);
        }
    }
    EXPECT_EQ(AcmQueGetNodeList(mgr, 2, &code), nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(AcmQueGetCapacity(mgr, 0), 4u);
    EXPECT_EQ(AcmQueGetCapacity(mgr, 3), 0u);
    EXPECT_EQ(AcmQueFree(mgr), 0);
}

TEST(QueueEdges, ReturnChecksTheNodePointer)
{
    Mgr m;
    uint32_t code = ACM_QUE_ERR_UNSET;
    AcmQueNode *n = AcmQueGet(m.mgr, kPool, &code, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    const AcmQueStatus before = m.Status(kPool);
    // Memory that is no node of a pool, and an address inside a node.
    std::vector<uint8_t> foreign(512, 0);
    auto *fake = reinterpret_cast<AcmQueNode *>(foreign.data());
    fake->taken = 1;
    fake->ownerQueue = kPool;
    EXPECT_EQ(AcmQueReturn(m.mgr, fake, "f.cpp", 1), ACM_QUE_ERR_BAD_NODE);
    auto *inside = reinterpret_cast<AcmQueNode *>(reinterpret_cast<uint8_t *>(n) + 128);
    EXPECT_EQ(AcmQueReturn(m.mgr, inside, "f.cpp", 2), ACM_QUE_ERR_BAD_NODE);
    // A node whose owner word no longer names its pool.
    n->ownerQueue = kWorkA;
    EXPECT_EQ(AcmQueReturn(m.mgr, n, "f.cpp", 3), ACM_QUE_ERR_BAD_ID);
    n->ownerQueue = kPool;
    const AcmQueStatus after = m.Status(kPool);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.posts, before.posts);
    // Null arguments.
    EXPECT_EQ(AcmQueReturn(nullptr, n, "f.cpp", 4), ACM_QUE_ERR_NULL_MGR);
    EXPECT_EQ(AcmQueReturn(m.mgr, nullptr, "f.cpp", 4), ACM_QUE_ERR_NULL_NODE);
    EXPECT_EQ(AcmQueReturn(m.mgr, n, nullptr, 4), ACM_QUE_ERR_NULL_FILE);
    EXPECT_EQ(AcmQuePost(nullptr, n, kWorkA), ACM_QUE_ERR_NULL_MGR);
    EXPECT_EQ(AcmQuePost(m.mgr, nullptr, kWorkA), ACM_QUE_ERR_NULL_NODE);
    EXPECT_EQ(AcmQueClear(nullptr, kWorkA, "f.cpp", 4), ACM_QUE_ERR_NULL_MGR);
    EXPECT_EQ(AcmQueClear(m.mgr, kWorkA, nullptr, 4), ACM_QUE_ERR_NULL_FILE);
    EXPECT_EQ(AcmQueGet(m.mgr, kPool, nullptr, "f.cpp", 4), nullptr);
    EXPECT_EQ(AcmQueGet(m.mgr, kPool, &code, nullptr, 4), nullptr);
    code = ACM_QUE_ERR_UNSET;
    EXPECT_EQ(AcmQueGet(nullptr, kPool, &code, "f.cpp", 4), nullptr);
    EXPECT_EQ(code, ACM_QUE_ERR_NULL_MGR);
    AcmQueStatus s = {};
    EXPECT_EQ(AcmQueGetStatus(nullptr, &s, 0), ACM_QUE_ERR_NULL_MGR);
    EXPECT_EQ(AcmQueGetStatus(m.mgr, nullptr, 0), ACM_QUE_ERR_NULL_STATUS);
    EXPECT_EQ(AcmQueGetStatus(m.mgr, &s, kBadId), ACM_QUE_ERR_BAD_ID);
    EXPECT_EQ(AcmQueGetNodeNum(m.mgr, kBadId, &code), 0u);
    EXPECT_EQ(code, ACM_QUE_ERR_BAD_ID);
    // The user fields go back to zero on the return.
    n->channels = 2;
    n->user1 = 3;
    n->user2 = 4;
    n->samples = 384;
    n->user80 = 9;
    ASSERT_EQ(AcmQueReturn(m.mgr, n, "home.cpp", 5), ACM_QUE_OK);
    EXPECT_EQ(n->channels + n->user1 + n->user2 + n->samples + n->user80, 0u);
    EXPECT_EQ(n->returnCount, 1u);
    EXPECT_STREQ(n->returnFile, "home.cpp");
    EXPECT_EQ(n->returnLine, 5u);
}

TEST(QueueEdges, FullnessAndAFullPool)
{
    Mgr m;
    uint32_t code = ACM_QUE_ERR_UNSET;
    EXPECT_TRUE(AcmQueIsFull(m.mgr, kPool));
    EXPECT_FALSE(AcmQueIsFull(m.mgr, kWorkA));
    EXPECT_FALSE(AcmQueIsFull(m.mgr, kBadId));
    AcmQueNode *n = AcmQueGet(m.mgr, kPool, &code, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(AcmQueIsFull(m.mgr, kPool));
    // A node that claims to be out while its pool is full: the full pool is refused first, and
    // counted.
    ASSERT_EQ(AcmQueReturn(m.mgr, n, "a.cpp", 1), ACM_QUE_OK);
    n->taken = 1;
    EXPECT_EQ(AcmQueReturn(m.mgr, n, "a.cpp", 2), ACM_QUE_ERR_FULL);
    EXPECT_EQ(m.Status(kPool).postFailures, 1u);
    EXPECT_EQ(m.Count(kPool), 3u);
    n->taken = 0;
}

std::vector<std::string> g_printed;
void Print(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char text[2048];
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    g_printed.emplace_back(text);
}

TEST(QueueEdges, TraceLinesWhenTheirLevelIsOn)
{
    Mgr m;
    EXPECT_EQ(AcmQueSetPrintFunc(Print), ACM_QUE_OK);
    EXPECT_EQ(AcmQueSetTrace(3, 1), ACM_QUE_ERR_NULL_FILE);
    uint32_t code = ACM_QUE_ERR_UNSET;
    (void)AcmQueGet(m.mgr, kWorkA, &code, "x.cpp", 1);
    EXPECT_EQ(AcmQuePost(m.mgr, nullptr, kWorkA), ACM_QUE_ERR_NULL_NODE);
    EXPECT_TRUE(g_printed.empty()); // every level starts off
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 1), ACM_QUE_OK);
    AcmQueNode *n = AcmQueGet(m.mgr, kPool, &code, "x.cpp", 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(AcmQuePost(m.mgr, n, kPool), ACM_QUE_ERR_BAD_ID);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].rfind("[ERR ][acm_queue.cpp:", 0), 0u) << g_printed[0];
    EXPECT_NE(g_printed[0].find("]Post Failed! id(2) 0xe0000013"), std::string::npos) << g_printed[0];
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 0), ACM_QUE_OK);
    EXPECT_EQ(AcmQuePost(m.mgr, n, kPool), ACM_QUE_ERR_BAD_ID);
    EXPECT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(AcmQueSetPrintFunc(nullptr), ACM_QUE_ERR_NULL_PRINT);
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 1), ACM_QUE_OK);
    EXPECT_EQ(AcmQuePost(m.mgr, n, kPool), ACM_QUE_ERR_BAD_ID); // no print function: nothing
    EXPECT_EQ(g_printed.size(), 1u);
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 0), ACM_QUE_OK);
    EXPECT_EQ(AcmQueReturn(m.mgr, n, "x.cpp", 2), ACM_QUE_OK);
}

}  // namespace
