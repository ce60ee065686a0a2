// The data channels' empty queues on the real pools: creation, taking and giving back, the
// allotment changes with the balances settling outstanding buffers, the dirty buffer of a
// channel that is not sending, a failed lock wait, the callback tables, and one thread playing
// the video side against another changing allotments.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "conf_send_path.h"
#include "swhv_internal.h"
#include "vyra_video_conf.h"

namespace {

using video_master_test::Lines;

uint32_t PoolFree(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

BiDirQueue *Queue(const SwhQueInfo &info)
{
    return reinterpret_cast<BiDirQueue *>(info.QueHandle);
}

SwhQueInfo &S2VInfo(uint32_t ch)
{
    return SwhvGetS2VDataChan(ch)->stEmptyQueInfo;
}

SwhQueInfo &V2SInfo(uint32_t index)
{
    return SwhvGetV2SDataChan(index)->stEmptyQueInfo;
}

// Binds a channel's queue as the channel table does: the handle and length kept in its record.
uint32_t Bind(uint32_t chanNo, uint32_t count)
{
    const bool s2v = chanNo < SWHV_REM_CHAN_NUM;
    SwhQueInfo &info = s2v ? S2VInfo(chanNo) : V2SInfo(chanNo - SWHV_REM_CHAN_NUM);
    info.QueHandle = 0;
    const uint32_t rc = s2v ? SwhInitSwh2VidEmptyQueue(&info.QueHandle, count, chanNo)
                            : SwhInitVid2SwhEmptyQueue(&info.QueHandle, count, chanNo);
    info.udwQueLen = rc < SWHV_ERR_NULL_PARAM ? rc : 0u;
    return rc;
}

std::atomic<int> g_refuseChannelWaits{0};
int RefusingChannelWait(OsSem *sem)
{
    if (g_refuseChannelWaits.load() > 0) {
        return -1;
    }
    return OsSemWait(sem);
}

class SwhvEmptyQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamSetSemWait(nullptr);
        SwhvSeamResetLogRing();
        SWHV_InitialLogRecord();
        ASSERT_EQ(SwhInitSwhToVidBufPool(), 0);
        ASSERT_EQ(SwhInitVidToSwhBufPool(), 0);
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        ASSERT_EQ(SwhvInitDataChanRecords(), 0);
        s2vPool = SwhGetSwhToVidBufPoolHandle();
        v2sPool = SwhGetVidToSwhBufPoolHandle();
    }
    void TearDown() override
    {
        SwhvSeamSetSemWait(nullptr);
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        SwhvSeamResetLogRing();
        video_master_test::StopCapture();
    }
    SwhvHandle s2vPool = 0;
    SwhvHandle v2sPool = 0;
};

TEST_F(SwhvEmptyQueueTest, CreationTable)
{
    SwhvHandle q = 0;
    EXPECT_EQ(SwhInitSwh2VidEmptyQueue(nullptr, 10, 3), SWHV_ERR_NULL_OUT);
    EXPECT_EQ(SwhInitSwh2VidEmptyQueue(&q, 0, 3), SWHV_ERR_NULL_PARAM);
    EXPECT_TRUE(Lines().Contains("Input params error"));
    EXPECT_EQ(SwhInitSwh2VidEmptyQueue(&q, 10, 45), SWHV_ERR_CHAN_NO);
    EXPECT_TRUE(Lines().Contains("channel number is illegal(45)!"));
    EXPECT_EQ(SwhInitVid2SwhEmptyQueue(&q, 20, 44), SWHV_ERR_CHAN_NO);
    EXPECT_TRUE(Lines().Contains("channel number is invalid(44)!"));
    EXPECT_EQ(q, 0u);

    // Ten buffers for channel 3, handed out in the pool's order.
    const SwhvHandle firstFree = reinterpret_cast<SwhBufPool *>(s2vPool)->QueHandle->slots[0];
    EXPECT_EQ(Bind(3, 10), 10u);
    EXPECT_EQ(Queue(S2VInfo(3))->capacity, 10u);
    EXPECT_EQ(Queue(S2VInfo(3))->slots[0], firstFree);
    EXPECT_EQ(PoolFree(s2vPool), 1990u);

    // Drain the pool to 4 buffers: the next queue ends with 4 and its allotment is 4.
    EXPECT_EQ(Bind(4, 1986), 1986u);
    EXPECT_EQ(Bind(5, 10), 4u);
    EXPECT_EQ(Queue(S2VInfo(5))->capacity, 4u);
    EXPECT_TRUE(Lines().Contains("Can not get Empty Buffer"));
    EXPECT_EQ(Bind(6, 10), SWHV_ERR_NO_BUFFER);
    EXPECT_EQ(S2VInfo(6).QueHandle, 0u);
    EXPECT_TRUE(Lines().Contains("InitSwh2VidEmptyQueue fail"));

    // An existing queue is reused whatever channel is passed.
    SwhvHandle reuse = S2VInfo(3).QueHandle;
    ASSERT_EQ(SwhRemoveBuffFromEmptyQueue(3, 0), 0u);  // 10 is the least a switch-to-video queue keeps
    for (int i = 0; i < 10; ++i) {
        uint32_t len = 100;
        ASSERT_NE(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len), nullptr);
    }
    EXPECT_EQ(SwhInitSwh2VidEmptyQueue(&reuse, 2, 999), SWHV_ERR_NO_BUFFER);
}

TEST_F(SwhvEmptyQueueTest, TakeAndGiveBackTable)
{
    ASSERT_EQ(Bind(3, 2), 2u);
    SwhQueInfo &info = S2VInfo(3);

    uint32_t len = 2049;
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len), nullptr);
    EXPECT_EQ(info.udwGetErr, 1u);
    EXPECT_TRUE(Lines().Contains("data lenth error, chanNo[3], datalth: 2049!"));
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, nullptr), nullptr);
    len = 10;
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(45, &len), nullptr);
    EXPECT_TRUE(Lines().Contains("Chanl number error, chanNo[45]!"));

    len = 2048;
    void *a = SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len);
    len = 7;
    void *b = SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(len, 2048u);
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len), nullptr);
    EXPECT_EQ(info.udwGetOk, 2u);
    EXPECT_EQ(info.udwGetEmpty, 1u);
    EXPECT_EQ(info.udwQueLen, 0u);
    // Buffers above 4 GiB come out of and go back into the queue whole.
    EXPECT_GT(reinterpret_cast<uintptr_t>(a), uintptr_t{0xFFFFFFFFu});

    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(3, nullptr), 1u);
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(3, a), 0u);
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(3, b), 0u);
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(3, a), 1u);  // a third would exceed the allotment
    EXPECT_EQ(info.udwRtnFull, 1u);
    EXPECT_TRUE(Lines().Contains("Queue is full!"));
    EXPECT_EQ(info.udwRtnOk, 2u);
    EXPECT_EQ(info.udwQueLen, 2u);
    len = 2048;
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len), a);

    // After the queue is gone a buffer coming back goes to the pool.
    const uint32_t before = PoolFree(s2vPool);
    info.QueHandle = 0;
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(3, a), 0u);
    EXPECT_EQ(info.udwRtnAfterDel, 1u);
    EXPECT_EQ(PoolFree(s2vPool), before + 1u);
    EXPECT_TRUE(Lines().Contains("Queue has be delete, chanNo{3}!"));
    len = 10;
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(3, &len), nullptr);
    EXPECT_EQ(info.udwGetErr, 2u);

    // The video-to-switch side refuses its dirty buffer and an index past 11.
    EXPECT_EQ(SwhReturnBufToVidtoSwhEmptyQueue(0, SWHV_GetVidToSwhDirtyBuf()), 1u);
    EXPECT_TRUE(Lines().Contains("this is dirty buffer!"));
    EXPECT_EQ(SwhGetEmptyBufFromVidToSwhEmptyQueue(12, &len), nullptr);
    EXPECT_TRUE(Lines().Contains("ChnNo 12 is error"));
    EXPECT_EQ(SwhGetEmptyBufFromVidToSwhEmptyQueue(0, nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("pudwDataLth is null!"));
}

TEST_F(SwhvEmptyQueueTest, AllotmentArgumentsAndRemoveKeeps)
{
    EXPECT_EQ(SwhAddBuffToEmptyQueue(57, 1), SWHV_ERR_CHAN_NO);
    EXPECT_EQ(SwhAddBuffToEmptyQueue(3, 2000), SWHV_ERR_NULL_PARAM);
    EXPECT_EQ(SwhAddBuffToEmptyQueue(3, 1), SWHV_ERR_RECORD_MISSING);
    EXPECT_TRUE(Lines().Contains("Add buffer QUE error, handle is NULL."));
    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(57, 1), SWHV_ERR_CHAN_NO);
    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(3, 2000), SWHV_ERR_NULL_PARAM);
    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(3, 1), SWHV_ERR_RECORD_MISSING);
    EXPECT_TRUE(Lines().Contains("chan[3] Handle NULL"));

    struct Case {
        uint32_t chanNo;
        uint32_t holding;
        uint32_t keep;
        uint32_t removed;
    };
    const Case cases[] = {
        {3, 30, 5, 20},   // a switch-to-video queue keeps at least 10
        {45, 30, 5, 10},  // a video-to-switch queue keeps at least 20
        {46, 15, 5, 0},
        {4, 30, 25, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chanNo);
        const SwhvHandle pool = c.chanNo < SWHV_REM_CHAN_NUM ? s2vPool : v2sPool;
        ASSERT_EQ(Bind(c.chanNo, c.holding), c.holding);
        const uint32_t free = PoolFree(pool);
        EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(c.chanNo, c.keep), c.removed);
        BiDirQueue *q = Queue(c.chanNo < SWHV_REM_CHAN_NUM ? S2VInfo(c.chanNo) : V2SInfo(c.chanNo - 45));
        EXPECT_EQ(q->capacity, c.holding - c.removed);
        EXPECT_EQ(static_cast<uint32_t>(q->count), c.holding - c.removed);
        EXPECT_EQ(PoolFree(pool), free + c.removed);
    }

    // Adding takes what the pool has and the allotment ends at what was placed.
    ASSERT_EQ(Bind(5, 1000), 1000u);
    const uint32_t left = PoolFree(s2vPool);
    EXPECT_EQ(SwhAddBuffToEmptyQueue(5, 1500), left);
    EXPECT_EQ(Queue(S2VInfo(5))->capacity, 1000u + left);
    EXPECT_EQ(PoolFree(s2vPool), 0u);
}

// A video-to-switch channel with 40 buffers, 35 of them out, shrinks to 20: the 5 in its queue
// go to the pool at once, and the next 15 that come back follow them.
TEST_F(SwhvEmptyQueueTest, RemovalChargesOutstandingBuffers)
{
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45)->udwSndChanStatus, 1u);
    ASSERT_EQ(Bind(45, 40), 40u);
    SWHV_V2S_DATA_CHAN_S *chan = SwhvGetV2SDataChan(0);
    std::vector<void *> out;
    for (int i = 0; i < 35; ++i) {
        void *b = SwhGetV2SAllocEmptyVideoBufFunc(0)(1200);
        ASSERT_NE(b, nullptr);
        out.push_back(b);
    }
    EXPECT_EQ(chan->udwBalanceBetweenChanAndQue, 35u);
    EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, 35u);
    const uint32_t free = PoolFree(v2sPool);

    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(45, 20), 20u);
    EXPECT_EQ(PoolFree(v2sPool), free + 5u);
    EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, 20u);
    EXPECT_EQ(Queue(chan->stEmptyQueInfo)->capacity, 20u);

    for (int i = 0; i < 15; ++i) {
        SwhGetV2SReturnFullVideoBufFunc(0)(out[static_cast<size_t>(i)], 1200);
    }
    EXPECT_EQ(PoolFree(v2sPool), free + 20u);
    EXPECT_EQ(chan->udwBalanceBetweenChanAndQue, 20u);
    EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, 20u);
    EXPECT_EQ(Queue(chan->stEmptyQueInfo)->count, 0);
    for (int i = 15; i < 35; ++i) {
        SwhGetV2SReturnFullVideoBufFunc(0)(out[static_cast<size_t>(i)], 1);
    }
    EXPECT_EQ(Queue(chan->stEmptyQueInfo)->count, 20);
    EXPECT_EQ(chan->udwBalanceBetweenChanAndQue, 0u);
    EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, 0u);
    EXPECT_EQ(PoolFree(v2sPool), free + 20u);
    EXPECT_EQ(SwhvLoad(SWHV_GetSwhvChanInfoByChanNo(45)->stStat.udwRtnClearBufOk), 35u);
}

TEST_F(SwhvEmptyQueueTest, FlowControlAndBalanceTables)
{
    ASSERT_EQ(Bind(2, 10), 10u);
    SWHV_S2V_DATA_CHAN_S *chan = SwhvGetS2VDataChan(2);
    struct Flow {
        uint32_t queBalance, total, done, result, queAfter;
    };
    const Flow flows[] = {{9, 5, 5, 5, 9}, {9, 5, 7, 7, 9}, {9, 10, 4, 10, 3}, {3, 10, 4, 7, 0}, {0, 3, 0, 0, 0}};
    for (const Flow &f : flows) {
        chan->stEmptyQueInfo.udwQueueBalance = f.queBalance;
        EXPECT_EQ(SwhFlowCtrlReduceQueBlc(2, f.total, f.done), f.result);
        EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, f.queAfter);
    }
    EXPECT_EQ(SwhFlowCtrlReduceQueBlc(57, 10, 1), 1u);

    struct Step {
        uint32_t que, chanBal, queAfter, chanAfter;
        bool fatal;
    };
    const Step steps[] = {{3, 5, 3, 4, false}, {4, 4, 3, 3, false}, {0, 0, 0, 0, false}, {6, 2, 6, 2, true}};
    for (const Step &s : steps) {
        Lines().Clear();
        chan->stEmptyQueInfo.udwQueueBalance = s.que;
        chan->udwBalanceBetweenChanAndQue = s.chanBal;
        SWHV_ReduceSwhToVidBalance(2);
        EXPECT_EQ(chan->stEmptyQueInfo.udwQueueBalance, s.queAfter);
        EXPECT_EQ(chan->udwBalanceBetweenChanAndQue, s.chanAfter);
        EXPECT_EQ(Lines().Contains("Fetal Error,Que = 6, Chan = 2."), s.fatal);
    }
}

TEST_F(SwhvEmptyQueueTest, DirtyBufferOfAChannelNotSending)
{
    ASSERT_EQ(Bind(46, 20), 20u);
    SWHV_CHAN_INFO_S *st = SWHV_GetSwhvChanInfoByChanNo(46);
    void *dirty = SWHV_GetVidToSwhDirtyBuf();
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(1)(2048), dirty);
    // Longer than the dirty buffer: refused rather than written past it.
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(1)(2049), nullptr);
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(1)(-1), nullptr);
    EXPECT_EQ(SwhvLoad(st->stStat.udwGetEmpyBufForRevVidFail), 2u);
    EXPECT_EQ(SwhGetV2SReturnFullVideoBufFunc(1)(dirty, 100), 1);
    EXPECT_EQ(SwhvLoad(st->stStat.udwRtnClearBufFail), 1u);
    EXPECT_EQ(SwhvGetV2SDataChan(1)->udwBalanceBetweenChanAndQue, 0u);
    EXPECT_EQ(static_cast<uint32_t>(Queue(V2SInfo(1))->count), 20u);

    SwhGetV2SReturnFullVideoBufFunc(1)(nullptr, 1);
    EXPECT_TRUE(Lines().Contains("Input params error!"));
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(12)(10), nullptr);
    EXPECT_TRUE(Lines().Contains("pstV2SChan[12] is nullptr."));
}

TEST_F(SwhvEmptyQueueTest, FailedLockWaitTouchesNothing)
{
    ASSERT_EQ(Bind(7, 10), 10u);
    SwhQueInfo &info = S2VInfo(7);
    uint32_t len = 2048;
    void *held = SwhGetEmptyBufFromSwhToVidEmptyQueue(7, &len);
    ASSERT_NE(held, nullptr);
    const BiDirQueue before = *Queue(info);
    const SwhQueInfo infoBefore = info;

    SwhvSeamSetSemWait(RefusingChannelWait);
    g_refuseChannelWaits.store(1);
    len = 2048;
    EXPECT_EQ(SwhGetEmptyBufFromSwhToVidEmptyQueue(7, &len), nullptr);
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(7, held), 1u);
    EXPECT_EQ(SwhAddBuffToEmptyQueue(7, 5), 0u);
    SWHV_ReduceSwhToVidBalance(7);
    g_refuseChannelWaits.store(0);
    SwhvSeamSetSemWait(nullptr);

    const BiDirQueue after = *Queue(info);
    EXPECT_EQ(after.head, before.head);
    EXPECT_EQ(after.tail, before.tail);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.capacity, before.capacity);
    EXPECT_EQ(std::memcmp(&info, &infoBefore, sizeof(info)), 0);
    EXPECT_TRUE(Lines().Contains("err to wait &m_audwSwhSemID[udwChanNO]."));
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(7, held), 0u);  // still the caller's to give back
}

TEST_F(SwhvEmptyQueueTest, CallbackTablesBindTheirIndex)
{
    for (uint32_t i = 0; i < SWHV_S2V_FUNC_NUM; ++i) {
        EXPECT_EQ(g_swhS2VFreeClearVideoBufTbl[i].udwIndex, i);
    }
    for (uint32_t i = 0; i < SWHV_V2S_FUNC_NUM; ++i) {
        EXPECT_EQ(g_swhV2SAllocEmptyVideoBufTbl[i].udwIndex, i);
        EXPECT_EQ(g_swhV2SReturnFullVideoBufTbl[i].udwIndex, i);
    }
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(40), &SwhAllocEmptyVideoBuf31);
    EXPECT_EQ(SwhGetV2SReturnFullVideoBufFunc(40), &SwhReturnFullVideoBuf31);
    EXPECT_EQ(SwhGetS2VFreeClearVideoBufFunc(45), &SwhFreeClearVideoBuf44);
    EXPECT_EQ(SwhGetS2VFreeClearVideoBufFunc(17), &SwhFreeClearVideoBuf17);
    EXPECT_EQ(SwhvGetV2SDataChan(11)->pfnAllocEmpty, &SwhAllocEmptyVideoBuf11);

    // Each function reaches its own channel.
    ASSERT_EQ(Bind(56, 20), 20u);
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(56)->udwSndChanStatus, 1u);
    void *b = SwhAllocEmptyVideoBuf11(100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(V2SInfo(11).udwGetOk, 1u);
    EXPECT_EQ(SwhReturnFullVideoBuf11(b, 100), 0);
    EXPECT_EQ(V2SInfo(11).udwRtnOk, 1u);

    ASSERT_EQ(Bind(44, 10), 10u);
    uint32_t len = 2048;
    void *s = SwhGetEmptyBufFromSwhToVidEmptyQueue(44, &len);
    SwhvGetS2VDataChan(44)->udwBalanceBetweenChanAndQue = 1;
    S2VInfo(44).udwQueueBalance = 1;
    EXPECT_EQ(SwhFreeClearVideoBuf44(s, 1), 0);
    EXPECT_EQ(S2VInfo(44).udwRtnOk, 1u);
    EXPECT_EQ(SwhvGetS2VDataChan(44)->udwBalanceBetweenChanAndQue, 0u);
    EXPECT_EQ(SwhFreeClearVideoBuf44(s, 0), 1);
    EXPECT_TRUE(Lines().Contains("Input params error!"));
}

// One thread plays the video side on three sending channels, taking and giving back buffers
// at random; another adds to and removes from their allotments. Afterwards every buffer of the
// pool is in exactly one place.
TEST_F(SwhvEmptyQueueTest, BuffersAreConservedUnderConcurrentAllotmentChanges)
{
    constexpr uint32_t kChans = 3;
    for (uint32_t k = 0; k < kChans; ++k) {
        ASSERT_EQ(Bind(45 + k, 40), 40u);
        SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45 + k)->udwSndChanStatus, 1u);
    }
    std::vector<void *> inHand[kChans];
    std::atomic<bool> stop{false};
    std::thread video([&] {
        std::mt19937 rng(7);
        for (int i = 0; i < 200000; ++i) {
            const uint32_t k = rng() % kChans;
            auto &held = inHand[k];
            if (held.empty() || (held.size() < 60 && rng() % 2 == 0)) {
                void *b = SwhGetV2SAllocEmptyVideoBufFunc(k)(1200);
                if (b != nullptr) {
                    held.push_back(b);
                }
            } else {
                const size_t at = rng() % held.size();
                void *b = held[at];
                held[at] = held.back();
                held.pop_back();
                if (SwhGetV2SReturnFullVideoBufFunc(k)(b, 1200) != 0) {
                    held.push_back(b);  // refused: still ours
                }
            }
        }
        stop.store(true);
    });
    std::thread control([&] {
        std::mt19937 rng(11);
        while (!stop.load()) {
            const uint32_t ch = 45 + rng() % kChans;
            if (rng() % 2 == 0) {
                (void)SwhAddBuffToEmptyQueue(ch, rng() % 30);
            } else {
                (void)SwhRemoveBuffFromEmptyQueue(ch, rng() % 60);
            }
        }
    });
    video.join();
    control.join();

    std::set<void *> seen;
    uint32_t total = 0;
    auto count = [&](void *b) {
        EXPECT_TRUE(seen.insert(b).second) << "buffer in two places";
        ++total;
    };
    BiDirQueue *pool = reinterpret_cast<SwhBufPool *>(v2sPool)->QueHandle;
    for (int i = 0, at = pool->head; i < pool->count; ++i, at = (at + 1) % static_cast<int>(pool->slotCount)) {
        count(reinterpret_cast<void *>(pool->slots[at]));
    }
    for (uint32_t k = 0; k < kChans; ++k) {
        BiDirQueue *q = Queue(V2SInfo(k));
        EXPECT_LE(static_cast<uint32_t>(q->count), q->capacity);
        for (int i = 0, at = q->head; i < q->count; ++i, at = (at + 1) % static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) {
            count(reinterpret_cast<void *>(q->slots[at]));
        }
        for (void *b : inHand[k]) {
            count(b);
        }
    }
    EXPECT_EQ(total, SWHV_VID_TO_SWH_BUF_NUM);
}

// A lock wait that first runs a step of the video side, once the channel's lock has been asked
// for `g_injectAt` times: the step then lands between two of a removal's lock holds, as the
// video side's tasks do on a loaded machine.
OsSem *g_injectSem = nullptr;
int g_injectAt = 0;
std::function<void()> g_inject;
thread_local bool t_injecting = false;
int InjectingWait(OsSem *sem)
{
    if (sem == g_injectSem && !t_injecting && g_inject && g_injectAt > 0 && --g_injectAt == 0) {
        t_injecting = true;
        g_inject();
        t_injecting = false;
    }
    return OsSemWait(sem);
}

// The video side gives a buffer back in two lock holds (into the queue, then its balances). A
// removal that charges the outstanding buffers between the two leaves the queue owed one buffer
// too many; the next removal, with buffers coming back while it takes its surplus out, then
// ended with more buffers in the queue than its allotment holds. Whatever the balances say, a
// removal leaves no queue above its allotment, and every buffer is in exactly one place.
TEST_F(SwhvEmptyQueueTest, AGiveBackSplitByARemovalLeavesNoQueueAboveItsAllotment)
{
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45)->udwSndChanStatus, 1u);
    ASSERT_EQ(Bind(45, 40), 40u);
    SWHV_V2S_DATA_CHAN_S *chan = SwhvGetV2SDataChan(0);
    BiDirQueue *q = Queue(chan->stEmptyQueInfo);
    std::vector<void *> out;
    for (int i = 0; i < 35; ++i) {
        void *b = SwhGetV2SAllocEmptyVideoBufFunc(0)(1200);
        ASSERT_NE(b, nullptr);
        out.push_back(b);
    }
    g_injectSem = &m_audwSwhSemID[45];
    SwhvSeamSetSemWait(InjectingWait);

    // The removal takes the 5 queued buffers, finds the queue empty and charges the other 15 to
    // the outstanding ones: one comes back into the queue just before that charge, and its
    // balances are lowered only after it.
    void *split = out.back();
    out.pop_back();
    g_injectAt = 8;  // the first take, five takes, the empty one, then the charge
    g_inject = [&] { EXPECT_EQ(SwhReturnBufToVidtoSwhEmptyQueue(0, split), 0u); };
    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(45, 20), 20u);
    EXPECT_EQ(g_injectAt, 0) << "the give-back did not land inside the removal";
    SWHV_ReduceVidToSwhBalance(0);
    EXPECT_EQ(q->capacity, 20u);

    // Everything comes back (what the queue cannot take stays with the video side), the
    // allotment grows by 10 and two buffers go out.
    std::vector<void *> held;
    for (void *b : out) {
        if (SwhGetV2SReturnFullVideoBufFunc(0)(b, 1200) != 0) {
            held.push_back(b);
        }
    }
    out.clear();
    ASSERT_EQ(SwhAddBuffToEmptyQueue(45, 10), 10u);
    while (held.size() < 2) {
        void *b = SwhGetV2SAllocEmptyVideoBufFunc(0)(1200);
        ASSERT_NE(b, nullptr);
        held.push_back(b);
    }

    // The next removal: both come back after its first take.
    g_injectAt = 3;  // the first take, then one buffer taken out
    g_inject = [&] {
        for (void *b : held) {
            EXPECT_EQ(SwhGetV2SReturnFullVideoBufFunc(0)(b, 1200), 0);
        }
    };
    EXPECT_EQ(SwhRemoveBuffFromEmptyQueue(45, 20), 10u);
    EXPECT_EQ(g_injectAt, 0) << "the give-backs did not land inside the removal";
    held.clear();
    g_inject = nullptr;
    SwhvSeamSetSemWait(nullptr);

    EXPECT_EQ(q->capacity, 20u);
    EXPECT_LE(static_cast<uint32_t>(q->count), q->capacity);
    EXPECT_TRUE(Lines().Contains("chan[45] held 1 buffers above its allotment of 20: given to the pool"));
    std::set<void *> seen;
    BiDirQueue *pool = reinterpret_cast<SwhBufPool *>(v2sPool)->QueHandle;
    for (int i = 0, at = pool->head; i < pool->count; ++i, at = (at + 1) % static_cast<int>(pool->slotCount)) {
        EXPECT_TRUE(seen.insert(reinterpret_cast<void *>(pool->slots[at])).second);
    }
    for (int i = 0, at = q->head; i < q->count; ++i, at = (at + 1) % static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) {
        EXPECT_TRUE(seen.insert(reinterpret_cast<void *>(q->slots[at])).second);
    }
    EXPECT_EQ(seen.size(), SWHV_VID_TO_SWH_BUF_NUM);
}

// A packet the switch has forwarded goes back to its channel; when the channel refuses the buffer
// (its queue already holds its allotment, as balances owing one buffer too many leave it), the
// buffer goes to the pool instead of being kept out for good.
TEST_F(SwhvEmptyQueueTest, AForwardedBufferItsChannelRefusesGoesToThePool)
{
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45)->udwSndChanStatus, 1u);
    ASSERT_EQ(Bind(45, 20), 20u);
    void *b = SwhGetV2SAllocEmptyVideoBufFunc(0)(1200);
    ASSERT_NE(b, nullptr);
    Queue(V2SInfo(0))->capacity = 19u;  // the queue's 19 buffers are all it may hold
    const uint32_t free = PoolFree(v2sPool);
    JBXV_S_MESSAGE msg{};
    msg.ulParam1 = reinterpret_cast<uintptr_t>(b);
    msg.ulParam2 = 100u;
    msg.usSubMsgID = static_cast<uint16_t>(SWHV_FIRST_LOC_STREAM << 8);
    (void)SWHV_ProcReportVideoH323Packet(&msg);
    EXPECT_EQ(PoolFree(v2sPool), free + 1u) << "the refused buffer was lost";
    EXPECT_EQ(static_cast<uint32_t>(Queue(V2SInfo(0))->count), 19u);
    EXPECT_TRUE(Lines().Contains("a buffer its channel refused given back to the pool"));
}

void NoSleep(uint32_t) {}

// The data channels registered with main control's real lists: the twelve "SRVn" queues on
// streams 96..107 and 45 free functions, each record keeping its slot; and a start-up that
// never synchronises refused.
TEST_F(SwhvEmptyQueueTest, DataChannelsRegisterWithMainControl)
{
    JbxvCommAdpSeamClearLists();
    JbxvCommAdpSeamSetSleep(NoSleep);
    JbxvCommAdpSeamSetSynFlag(0u);
    EXPECT_EQ(SWHV_CreateAllVidToSwhvDataChan(), SWHV_ERR_SYNC);
    EXPECT_EQ(SWHV_CreateAllSwhvToVidDataChan(), SWHV_ERR_SYNC);
    EXPECT_TRUE(Lines().Contains("WaitForMscTaskSyn error!"));

    JbxvCommAdpSeamSetSynFlag(1u);
    ASSERT_EQ(SWHV_CreateAllVidToSwhvDataChan(), 0u);
    ASSERT_EQ(SWHV_CreateAllSwhvToVidDataChan(), 0u);
    EXPECT_TRUE(Lines().Contains("SWHV_CreateAllVidToSwhvDataChan Successful!!!"));
    EXPECT_TRUE(Lines().Contains("SWHV_CreateAllSwhvToVidDataChan is Successful"));
    std::set<SwhvHandle> queues;
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        uint32_t index = 99;
        EXPECT_EQ(JbxvGetIndexOfVid2SwhListbyChnNo(SWHV_FIRST_LOC_STREAM + n, &index), 1u);
        EXPECT_EQ(index, n);
        const SWHV_V2S_DATA_CHAN_S *c = SwhvGetV2SDataChan(n);
        EXPECT_EQ(c->pfnReturnFull, SwhGetV2SReturnFullVideoBufFunc(n));
        queues.insert(c->stFullQueInfo.QueHandle);
        // The full-buffer queue carries whole task messages, the buffer address among them.
        JBXV_S_MESSAGE msg{};
        msg.ulParam1 = static_cast<uintptr_t>(0x123456789aULL) + n;
        ASSERT_EQ(JBXV_q_send(static_cast<uint32_t>(c->stFullQueInfo.QueHandle), &msg, sizeof msg, 0u), 0);
        JBXV_S_MESSAGE got{};
        ASSERT_EQ(JBXV_q_receive(static_cast<uint32_t>(c->stFullQueInfo.QueHandle), 0u, &got, sizeof got),
                  sizeof got);
        EXPECT_EQ(got.ulParam1, msg.ulParam1);
    }
    EXPECT_EQ(queues.size(), SWHV_LOC_CHAN_NUM);
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        EXPECT_EQ(SwhvGetS2VDataChan(n)->uwFreeFuncId, n);
        EXPECT_EQ(SwhvGetS2VDataChan(n)->uwDstTaskIdx, 13u);
    }
    // Main control's list is full now: a second start-up is refused, its queues kept.
    const SwhvHandle first = SwhvGetV2SDataChan(0)->stFullQueInfo.QueHandle;
    EXPECT_EQ(SWHV_CreateAllVidToSwhvDataChan(), SWHV_ERR_SYNC);
    EXPECT_TRUE(Lines().Contains("CreatMscQueue[0] for rcv video data fail!"));
    EXPECT_EQ(SwhvGetV2SDataChan(0)->stFullQueInfo.QueHandle, first);
    JbxvCommAdpSeamClearLists();
    JbxvCommAdpSeamSetSleep(nullptr);
}

}  // namespace
