/*
 * The adaptive buffer's packet store: timestamp order, refusals, loss accounting, the span
 * limit, the out-of-order terms and the take rules; every packet freed exactly once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "jbx_jb_delay.h"
#include "jbx_jb_store.h"

namespace {

struct Store;

// Each packet made and not yet freed, with the store it was made for. An address alone does not
// name a packet: the allocator hands a freed packet's memory to the next one made.
std::map<void *, Store *> g_live;

void FreePacket(void *p);

constexpr uint32_t kRate = 8000;
constexpr uint32_t kPacket = 160; /* 20 ms */

JbxPacket *Make(Store *owner, uint16_t seq, uint32_t ts, uint8_t pt = 0)
{
    auto *p = static_cast<JbxPacket *>(std::calloc(1, sizeof(JbxPacket) + 12));
    g_live[p] = owner;
    p->pucPacket = reinterpret_cast<uint8_t *>(p + 1);
    p->ulPacketLen = 12;
    p->usSeqNum = seq;
    p->ulSeqNum = seq;
    p->ulTimestamp = ts;
    p->ucPayloadType = pt;
    p->ulPayloadType = pt;
    return p;
}

struct Store {
    explicit Store(uint16_t maxDelay = 4000)
    {
        rate.ulRate = kRate;
        rate.ulPacketTime = kPacket;
        EXPECT_EQ(JBX_JB_PM_Init(&store, maxDelay, &rate, FreePacket), 0);
    }
    ~Store()
    {
        for (JbxPacket *p : taken) {
            FreePacket(p);
        }
        JBX_JB_PM_Clear(&store);
        /* Every packet made was freed exactly once. */
        EXPECT_EQ(freed, made);
        for (const auto &entry : g_live) {
            EXPECT_NE(entry.second, this) << "a packet never freed";
        }
    }
    int32_t Put(uint16_t seq, int32_t mode = JBX_JB_MODE_ADAPTIVE, uint8_t pt = 0)
    {
        return PutTs(seq, 1000u + seq * kPacket, mode, pt);
    }
    int32_t PutTs(uint16_t seq, uint32_t ts, int32_t mode = JBX_JB_MODE_ADAPTIVE, uint8_t pt = 0)
    {
        ++made;
        return JBX_JB_PM_StorePacket(&store, mode, Make(this, seq, ts, pt));
    }
    int Take(int32_t bufDelay = 1000)
    {
        JbxPacket *p = JBX_JB_PM_TakePacket(&store, JBX_JB_MODE_ADAPTIVE, bufDelay);
        if (p == nullptr) {
            return -1;
        }
        taken.push_back(p);
        /* The playout point moves to the packet handed out. */
        rate.ulNewlyUsedTs = p->ulTimestamp;
        return p->usSeqNum;
    }
    std::vector<uint16_t> Order() const
    {
        std::vector<uint16_t> seqs;
        for (JbxPacket *p = store.oldest; p != nullptr; p = p->pstStoreNewer) {
            seqs.push_back(p->usSeqNum);
        }
        return seqs;
    }
    JbxRateObj rate{};
    JbxPacketStore store{};
    std::vector<JbxPacket *> taken;
    size_t made = 0;
    size_t freed = 0;
};

void FreePacket(void *p)
{
    auto live = g_live.find(p);
    EXPECT_NE(live, g_live.end()) << "a packet freed twice, or one never made";
    if (live != g_live.end()) {
        ++live->second->freed;
        g_live.erase(live);
    }
    std::free(p);
}

TEST(AjbStore, TimestampOrderAndRefusals)
{
    Store s;
    EXPECT_EQ(s.Put(10), 0);
    EXPECT_EQ(s.rate.ulNewlyUsedTs, 1000u + 10 * kPacket);
    EXPECT_EQ(s.Put(13), 0);
    EXPECT_EQ(s.Put(12), 0);
    EXPECT_EQ(s.Put(11), 0);
    EXPECT_EQ(s.Order(), (std::vector<uint16_t>{10, 11, 12, 13}));
    EXPECT_EQ(s.PutTs(20, 1000u + 12 * kPacket), JBX_JB_STORE_FAIL); /* equal timestamp */
    EXPECT_EQ(s.Put(9), JBX_JB_STORE_TOO_LATE);                      /* before the playout point */
    EXPECT_EQ(s.store.tooLate, 1u);
    EXPECT_EQ(s.store.count, 4);
    EXPECT_EQ(s.store.stored, 4u);
    EXPECT_EQ(s.Take(), 10);
    EXPECT_EQ(s.Take(), 11);
    EXPECT_EQ(s.PutTs(11, 1000u + 14 * kPacket), JBX_JB_STORE_FAIL); /* the last number handed out */
    /* Timestamps wrap. */
    Store w;
    EXPECT_EQ(w.PutTs(1, 0xFFFFFF00u), 0);
    EXPECT_EQ(w.PutTs(3, 0xFFFFFF00u + 2 * kPacket), 0);
    EXPECT_EQ(w.PutTs(2, 0xFFFFFF00u + kPacket), 0);
    EXPECT_EQ(w.Order(), (std::vector<uint16_t>{1, 2, 3}));
}

TEST(AjbStore, LossCountedBySequenceGaps)
{
    Store s;
    s.Put(1);
    s.Put(2);
    s.Put(5);
    EXPECT_EQ(s.store.lost, 2);
    s.Put(3);
    EXPECT_EQ(s.store.lost, 1);
    s.Put(4);
    EXPECT_EQ(s.store.lost, 0);
    for (int i = 0; i < 5; ++i) {
        s.Take();
    }
    s.Put(8); /* into the empty store after the start: the gap from the last one out */
    EXPECT_EQ(s.store.lost, 2);
    EXPECT_EQ(s.store.lostStat, 2);
}

TEST(AjbStore, SpanLimitDropsOldest)
{
    Store s(100);
    for (uint16_t q = 0; q < 10; ++q) {
        ASSERT_EQ(s.Put(q), 0);
        const int32_t span = static_cast<int32_t>(s.store.newest->ulTimestamp - s.store.oldest->ulTimestamp) / 8;
        ASSERT_LE(span, 100);
    }
    EXPECT_EQ(s.store.dropped, 4u);
    EXPECT_EQ(s.Order().front(), 4);
    EXPECT_EQ(s.rate.ulNewlyUsedTs, s.store.oldest->ulTimestamp);
    /* A late packet behind the span limit is itself dropped. */
    EXPECT_EQ(s.Put(3), JBX_JB_STORE_TOO_LATE);
    s.rate.ulNewlyUsedTs = 0;
    EXPECT_EQ(s.PutTs(30, 1000u + 3 * kPacket + 1), JBX_JB_STORE_FAIL);
    EXPECT_EQ(s.store.count, 6);
}

/* Out-of-order terms of 40 inserts: 3 packets more than 5 behind stay under the default
 * threshold, 9 go over it. */
TEST(AjbStore, OutOfOrderTerm)
{
    for (int late : {3, 9}) {
        Store s;
        uint16_t seq = 100;
        for (int i = 0; i < 40; ++i) {
            if (i % 4 == 1 && i / 4 < late) {
                /* seq - 7 was never stored: 6 behind the last one seen */
                s.PutTs(static_cast<uint16_t>(seq - 7), 1000u + (seq - 7) * kPacket + 1);
            } else {
                s.Put(seq++);
            }
            JBX_JB_PM_SetNetOutOfOrder(&s.store, 60.0);
        }
        EXPECT_EQ(s.store.oooState, late == 9 ? 1 : 0) << late;
        if (late == 9) {
            EXPECT_EQ(s.store.oooMinDelay, 60);
            EXPECT_EQ(s.store.oooCountdown, 3);
            EXPECT_EQ(s.store.maxOooJump, 6u);
            EXPECT_EQ(s.store.spanLimit, 4000);
            /* In the state a due packet is held while the buffer is below the minimum delay. */
            EXPECT_EQ(s.Take(59), -1);
            EXPECT_GE(s.Take(60), 0);
            /* Three clean terms later the state clears and the span limit follows the jitter. */
            for (int i = 0; i < 4 * 40; ++i) {
                s.Put(seq++);
                JBX_JB_PM_SetNetOutOfOrder(&s.store, 60.0);
            }
            EXPECT_EQ(s.store.oooState, 0);
            EXPECT_EQ(s.store.spanLimit, 180);
        } else {
            EXPECT_EQ(s.store.spanLimit, 180);
        }
    }
}

TEST(AjbStore, TakeRules)
{
    Store s;
    EXPECT_EQ(s.Take(), -1);
    EXPECT_EQ(s.rate.bPlaying, 0);
    s.rate.bPlaying = 1;
    s.Put(1);
    s.Put(2);
    s.Put(4);
    EXPECT_EQ(s.Take(), 1);
    EXPECT_EQ(s.store.started, 1);
    EXPECT_EQ(s.Take(), 2);
    EXPECT_EQ(s.Take(), -1); /* 4 is two packet times ahead: not due */
    s.rate.ulNewlyUsedTs += kPacket;
    EXPECT_EQ(s.Take(), 4);
    /* A payload type change goes out at once; comfort noise does not count as one. */
    s.Put(20, JBX_JB_MODE_ADAPTIVE, 8);
    EXPECT_EQ(s.Take(), 20);
    s.Put(30, JBX_JB_MODE_ADAPTIVE, JBX_JB_PT_COMFORT_NOISE);
    EXPECT_EQ(s.Take(), -1);
    /* The force flag hands out the oldest at once. */
    s.store.force = 1;
    EXPECT_EQ(s.Take(), 30);
    EXPECT_EQ(s.store.force, 0);
}

TEST(AjbStore, FixedModeTooLateWithinOnePacketTime)
{
    Store s;
    s.Put(1, JBX_JB_MODE_FIXED);
    EXPECT_EQ(s.Take(), 1);
    s.rate.ulNewlyUsedTs += kPacket; /* packet 1 played */
    /* The playout point is now packet 2's timestamp: 2 is less than one packet time ahead. */
    EXPECT_EQ(s.Put(2, JBX_JB_MODE_FIXED), JBX_JB_STORE_FAIL);
    EXPECT_EQ(s.Put(3, JBX_JB_MODE_FIXED), 0);
    EXPECT_EQ(s.store.tooLate, 1u);
}

}  // namespace
