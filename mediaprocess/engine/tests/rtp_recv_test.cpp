// Receive RTP instances made through the registry, fed packets as their transport hands them
// over, read back in order; their recovery lists, statistics and reports; RTCP instances on a
// real loopback transport with the test's socket as the peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "pcap_writer.h"
#include "pooled_engine.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_com_internal.h"
#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_command.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"

// Named: the test program is built as one unit with the send tests.
namespace rtprecv {
namespace {

using Bytes = std::vector<uint8_t>;

std::atomic<int64_t> g_nowUs{0};
int64_t g_base = 5000000000; // each test starts far from the last, so rate limits start over
void Clock(struct timespec *now)
{
    const int64_t us = g_nowUs.load();
    now->tv_sec = us / 1000000;
    now->tv_nsec = (us % 1000000) * 1000;
}
void AdvanceMs(int64_t ms)
{
    g_nowUs += ms * 1000;
}

using mptest::EngineLogged;
using mptest::EngineTap;

constexpr uint32_t kSsrc = 0x5EC0001u;

class RtpRecvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = "mprr" + std::to_string(getpid());
        ASSERT_NO_FATAL_FAILURE(mptest::StartPooledEngine(prefix_, 4200));
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        ASSERT_EQ(OsMutexInitRecursive(&userLock_), 0);
        g_base += 1000000000;
        g_nowUs = g_base;
        RtpUtilSetClockForTest(Clock);
        MediaProLogSetTapForTest(EngineTap);
        RtpComSetPrintFunc(mptest::CaptureLog);
        for (uint32_t m = 0; m < 4; ++m) {
            RtpComSetDebugSwitch(m, 4, 1);
        }
        mptest::ClearLogs();
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        for (QueueBuffer *b : held_) {
            (void)RtpApiFreeBuffer(b);
        }
        for (uint32_t m = 0; m < 4; ++m) {
            RtpComSetDebugSwitch(m, 4, 0);
        }
        RtpComSetPrintFunc(nullptr);
        mptest::StopPooledEngine(prefix_);
        (void)OsMutexDestroy(&lock_);
        (void)OsMutexDestroy(&userLock_);
        for (int fd : sockets_) {
            close(fd);
        }
        MediaProLogSetTapForTest(nullptr);
        RtpUtilSetClockForTest(nullptr);
        RtpSetResendRateThreshold(RTP_RESEND_RATE_THRESHOLD_DEFAULT);
    }

    uint32_t Receiver(uint32_t mode, uint32_t strmNo = 0x10200)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &id, strmNo, 0), 0u);
        EXPECT_EQ(RtpConfigCache(id, mode), 0u);
        return id;
    }
    RtpInstance *Record(uint32_t id) { return mptest::RtpRecordOf(id); }
    static Bytes Rtp(uint16_t seq, uint32_t ssrc = kSsrc, size_t payload = 20, uint8_t first = 0x80,
                     uint8_t second = 0x60)
    {
        Bytes b(12 + payload, 0xA5);
        b[0] = first;
        b[1] = second;
        b[2] = static_cast<uint8_t>(seq >> 8);
        b[3] = static_cast<uint8_t>(seq);
        for (int i = 0; i < 4; ++i) {
            b[4 + i] = static_cast<uint8_t>((seq * 3000u) >> (24 - 8 * i));
            b[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        }
        return b;
    }
    // Hands the bytes to the instance as its transport does: in a pool buffer the transport frees
    // after the call.
    uint32_t Feed(uint32_t id, const Bytes &bytes, uint8_t ignore = 0)
    {
        QueueBuffer *b = RtpApiAllocBuffer();
        EXPECT_NE(b, nullptr);
        std::memcpy(b->data, bytes.data(), bytes.size());
        b->len = static_cast<uint32_t>(bytes.size());
        TransMatch m;
        std::memset(&m, 0, sizeof(m));
        m.packet = b;
        m.beforeDecrypt = ignore;
        m.source = mptest::V4("127.0.0.1", 5004);
        const uint32_t ret = RtpRecvData(id, &m);
        (void)RtpApiFreeBuffer(b);
        return ret;
    }
    void FeedSeqs(uint32_t id, std::initializer_list<uint16_t> seqs, uint32_t ssrc = kSsrc)
    {
        for (uint16_t s : seqs) {
            ASSERT_EQ(Feed(id, Rtp(s, ssrc)), 0u) << s;
        }
    }
    // The sequence numbers read in a mode until nothing comes.
    std::vector<uint32_t> Read(uint32_t id, uint32_t mode = RTP_READ_IN_ORDER)
    {
        std::vector<uint32_t> seqs;
        QueueBuffer *b = nullptr;
        while (seqs.size() < 10000 && RtpRecvBuffer(id, &b, mode) == 0) {
            seqs.push_back((uint32_t{b->data[2]} << 8) | b->data[3]);
            (void)RtpApiFreeBuffer(b);
        }
        return seqs;
    }
    RtpRecoveryList List(uint32_t id)
    {
        RtpRecoveryList list;
        RtpComInstance *slot = RtpComLock(id);
        RtpUpdateRecoverDelayAndCreateList(static_cast<RtpInstance *>(slot->object), &list);
        RtpComUnlock(slot);
        return list;
    }
    uint32_t RequestCount(uint32_t id, uint32_t seq)
    {
        RtpInstance *rtp = Record(id);
        QueueBuffer *h = RtpJbRecoverOfSeq(rtp->recvCache, seq);
        RtpJbRecoverHolder holder{};
        return h == nullptr || RtpJbGetHolder(rtp->recvCache, h, &holder) != 0 ? 0xFFFFFFFFu : holder.reserved;
    }

    std::string prefix_;
    OsMutex lock_;
    OsMutex userLock_;
    std::vector<int> sockets_;
    std::vector<QueueBuffer *> held_;
};

// ---- Receiving and reading ---------------------------------------------------------------------

TEST_F(RtpRecvTest, AGapGetsAPlaceholderThatTheNextRoundsRequest)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    FeedSeqs(id, {1, 2, 4});
    RtpInstance *rtp = Record(id);
    ASSERT_NE(RtpJbRecoverOfSeq(rtp->recvCache, 3), nullptr);
    EXPECT_EQ(RequestCount(id, 3), 0u);

    RtpRecoveryList list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].first, 3u);
    EXPECT_EQ(list.entries[0].mask, 0u);
    EXPECT_EQ(RequestCount(id, 3), 1u);
    // A later round asks again while it is still missing; each time counts.
    list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(RequestCount(id, 3), 2u);

    // 3 arrives: notified, counted as recovered because it had been requested.
    FeedSeqs(id, {3});
    EXPECT_EQ(rtp->stats.recoveredPackets, 1u);
    EXPECT_EQ(rtp->stats.packets, 4u);
    EXPECT_EQ(List(id).count, 0u);
    AdvanceMs(200);
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(RtpRecvTest, RecoveryListEntriesCoverSixteenFollowers)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    for (uint16_t s = 1; s <= 30; ++s) {
        if (s != 10 && s != 12 && s != 27) {
            FeedSeqs(id, {s});
        }
    }
    const RtpRecoveryList list = List(id);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].first, 10u);
    EXPECT_EQ(list.entries[0].mask, 0x0002u);
    EXPECT_EQ(list.entries[1].first, 27u);
    EXPECT_EQ(list.entries[1].mask, 0u);
}

TEST_F(RtpRecvTest, ArqModeStopsMarkingAboveTheResendRate)
{
    // 11 and 13 missing among 14 numbers: after the first mark the ratio is 1 x 100 / 14 = 7 %,
    // above the 5 % threshold, so 13 is not requested; at 10 % both are.
    const uint32_t id = Receiver(RTP_CACHE_ARQ);
    FeedSeqs(id, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14});
    RtpRecoveryList list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].first, 11u);
    EXPECT_EQ(list.entries[0].mask, 0u);
    EXPECT_EQ(RequestCount(id, 13), 0u);
    RtpSetResendRateThreshold(10);
    list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].mask, 0x0002u);
    EXPECT_EQ(RequestCount(id, 11), 2u);
    EXPECT_EQ(RequestCount(id, 13), 1u);
}

int32_t g_hookCount = 0;
int32_t Hook(void *, uint32_t, QueueBuffer *, uint32_t *words, uint32_t room)
{
    if (g_hookCount < 0) {
        return -1;
    }
    const uint32_t mine[] = {5, 0x10000u | 7u, 6, 3};
    for (uint32_t i = 0; i < 4 && i < room; ++i) {
        words[i] = mine[i];
    }
    return g_hookCount;
}

TEST_F(RtpRecvTest, TheOwnersHookChoosesTheNumbers)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    ASSERT_EQ(RtpSetCreateRecvRecovery(id, Hook), 0u);
    FeedSeqs(id, {1, 2, 3, 4, 8});
    // 5, then 7 (its low 16 bits), then 6 which has a placeholder too: one entry {5, bits of 6, 7}.
    g_hookCount = 3;
    RtpRecoveryList list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].first, 5u);
    EXPECT_EQ(list.entries[0].mask, 0x0003u);
    // A number without a placeholder is logged; a filled one is not asked for; 0 asks for nothing;
    // -1 lets the instance choose.
    FeedSeqs(id, {5});
    mptest::ClearLogs();
    g_hookCount = 4;
    list = List(id);
    EXPECT_EQ(mptest::Logged("user=3 not in recover list"), 1u);
    EXPECT_EQ(mptest::Logged("not in recover list"), 1u);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].first, 7u);
    EXPECT_EQ(list.entries[1].first, 6u);
    g_hookCount = 1;
    EXPECT_EQ(List(id).count, 0u);
    g_hookCount = 0;
    EXPECT_EQ(List(id).count, 0u);
    g_hookCount = -1;
    list = List(id);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].first, 6u);
    EXPECT_EQ(list.entries[0].mask, 0x0001u);
}

TEST_F(RtpRecvTest, ReadModes)
{
    struct Row {
        const char *name;
        uint32_t cacheMode;
        uint32_t readMode;
        std::vector<uint32_t> atOnce;    // read right after 1, 2, 4, 5, 6 arrived
        std::vector<uint32_t> afterWait; // read first after the cache's delay (7 on arriving meanwhile)
    } rows[] = {
        {"Only never waits across a gap", RTP_CACHE_ONLY, RTP_READ_IN_ORDER, {1, 2, 4, 5, 6}, {}},
        {"Nack waits at the gap", RTP_CACHE_NACK, RTP_READ_IN_ORDER, {1, 2}, {4, 5, 6}},
        {"Sort waits at the gap", RTP_CACHE_SORT, RTP_READ_IN_ORDER, {1, 2}, {4, 5, 6}},
        {"forced reads at once", RTP_CACHE_NACK, RTP_READ_FORCED, {1, 2, 4, 5, 6}, {}},
        {"released waits for every packet", RTP_CACHE_SORT, RTP_READ_RELEASED, {1, 2}, {4, 5, 6}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t id = Receiver(r.cacheMode);
        FeedSeqs(id, {1, 2, 4, 5, 6});
        EXPECT_EQ(Read(id, r.readMode), r.atOnce);
        for (uint16_t i = 0; i < 30; ++i) {
            AdvanceMs(10);
            FeedSeqs(id, {static_cast<uint16_t>(7 + i)});
            RtpTransportTick(id, 10000);
        }
        std::vector<uint32_t> after = Read(id, r.readMode);
        if (after.size() > r.afterWait.size()) {
            after.resize(r.afterWait.size());
        }
        EXPECT_EQ(after, r.afterWait);
        uint32_t gone = id;
        RtpDestoryInstance(&gone);
    }
}

std::atomic<uint32_t> g_readableNotices{0};
std::atomic<uint32_t> g_readableStream{0};
void CountReadable(uint32_t strmNo)
{
    g_readableStream = strmNo;
    g_readableNotices += 1;
}

// The readable notice comes when a released read would hand a packet out: not while the first
// packets' guard or a gap holds them, once for a burst, again after the reader came up empty,
// and from the tick that lets held packets go.
TEST_F(RtpRecvTest, ReadableNoticeFollowsTheReleasePoint)
{
    g_readableNotices = 0;
    RtpSetRecvReadableNotice(CountReadable);
    const uint32_t id = Receiver(RTP_CACHE_SORT, 0x10205);
    FeedSeqs(id, {1, 2, 4, 5});
    EXPECT_EQ(g_readableNotices.load(), 0u) << "the first packets' guard holds them";
    FeedSeqs(id, {6});
    EXPECT_EQ(g_readableNotices.load(), 1u);
    EXPECT_EQ(g_readableStream.load(), 0x10205u);
    FeedSeqs(id, {7, 8});
    EXPECT_EQ(g_readableNotices.load(), 1u) << "one notice stands for the unread burst";
    EXPECT_EQ(Read(id, RTP_READ_RELEASED), (std::vector<uint32_t>{1, 2}));
    // Each tick either lets the held packets go, and tells it, or leaves them unread.
    uint16_t nextSeq = 11;
    auto tickUntilTold = [&](uint32_t notices, bool feeding) {
        for (uint16_t i = 0; i < 30; ++i) {
            AdvanceMs(10);
            if (feeding) {
                FeedSeqs(id, {nextSeq++});
            }
            RtpTransportTick(id, 10000);
            if (g_readableNotices.load() == notices) {
                return true;
            }
            EXPECT_TRUE(Read(id, RTP_READ_RELEASED).empty()) << i;
        }
        return false;
    };
    FeedSeqs(id, {9});
    EXPECT_EQ(g_readableNotices.load(), 1u) << "arriving behind the gap is not readable";
    ASSERT_TRUE(tickUntilTold(2u, false));
    std::vector<uint32_t> after = Read(id, RTP_READ_RELEASED);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 4u);
    // The reader came up empty: the next packet is told once the cache lets it go (newer
    // arrivals move its marks).
    FeedSeqs(id, {10});
    EXPECT_EQ(g_readableNotices.load(), 2u);
    ASSERT_TRUE(tickUntilTold(3u, true));
    after = Read(id, RTP_READ_RELEASED);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 10u);
    RtpSetRecvReadableNotice(nullptr);
    FeedSeqs(id, {nextSeq++});
    AdvanceMs(200);
    RtpTransportTick(id, 200000);
    EXPECT_EQ(g_readableNotices.load(), 3u);
    uint32_t gone = id;
    RtpDestoryInstance(&gone);
}

TEST_F(RtpRecvTest, PeekingReturnsTheSamePacketAndForcedReadsAreMarked)
{
    const uint32_t id = Receiver(RTP_CACHE_SORT);
    FeedSeqs(id, {1, 2, 3, 4, 5});
    QueueBuffer *a = nullptr;
    QueueBuffer *b = nullptr;
    ASSERT_EQ(RtpRecvBuffer(id, &a, RTP_READ_PEEK), 0u);
    ASSERT_EQ(RtpRecvBuffer(id, &b, RTP_READ_PEEK), 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->extSeq, 1u);
    QueueBuffer *c = nullptr;
    ASSERT_EQ(RtpRecvBuffer(id, &c, RTP_READ_FORCED), 0u);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->forcedMark, 1u);
    (void)RtpApiFreeBuffer(c);
    QueueBuffer *latest = nullptr;
    ASSERT_EQ(RtpGetLatestRecvBuffer(id, &latest), 0u);
    EXPECT_EQ(latest->extSeq, 1u);
    EXPECT_EQ(RtpPeekDataBySeqNum(id, 4)->extSeq, 4u);
    EXPECT_EQ(RtpPeekDataBySeqNum(id, 9), nullptr);
    std::vector<uint32_t> visited;
    ASSERT_EQ(RtpGetRecvBuffer(
                  id,
                  [](QueueBuffer *p, void *user) -> uint32_t {
                      auto *v = static_cast<std::vector<uint32_t> *>(user);
                      v->push_back(p->extSeq);
                      return v->size() == 3 ? 0x100u | 1u : 0x100u;
                  },
                  &visited),
              0u);
    EXPECT_EQ(visited, (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(RtpRecvTest, TheStartUpGuardHoldsReadingForFourPackets)
{
    const uint32_t id = Receiver(RTP_CACHE_SORT);
    for (uint16_t s = 1; s <= 4; ++s) {
        FeedSeqs(id, {s});
        AdvanceMs(10);
    }
    QueueBuffer *b = nullptr;
    EXPECT_EQ(RtpRecvBuffer(id, &b, RTP_READ_IN_ORDER), 1u);
    EXPECT_EQ(Record(id)->recoveryPaused, 1u);
    FeedSeqs(id, {5});
    ASSERT_EQ(RtpRecvBuffer(id, &b, RTP_READ_IN_ORDER), 0u);
    EXPECT_EQ(b->extSeq, 1u);
    EXPECT_EQ(Record(id)->recoveryPaused, 0u);
    (void)RtpApiFreeBuffer(b);
}

TEST_F(RtpRecvTest, ARequestedPacketReadPastCountsARecoveryError)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    FeedSeqs(id, {1, 2, 3, 6, 7});
    (void)List(id); // 4 and 5 requested
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{1, 2, 3}));
    mptest::ClearLogs();
    for (uint16_t i = 0; i < 30; ++i) {
        AdvanceMs(10);
        FeedSeqs(id, {static_cast<uint16_t>(8 + i)});
        RtpTransportTick(id, 10000);
    }
    std::vector<uint32_t> after = Read(id);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], 6u);
    EXPECT_EQ(after[1], 7u);
    RtpInstance *rtp = Record(id);
    EXPECT_EQ(rtp->stats.recoveryErrors, 2u);
    EXPECT_EQ(rtp->stats.user.lost, 2u);
    EXPECT_EQ(mptest::Logged("Recover error current=3 next=6"), 1u);
}

TEST_F(RtpRecvTest, BadPacketsAreRefusedAndLoggedRarely)
{
    const uint32_t id = Receiver(RTP_CACHE_SORT);
    FeedSeqs(id, {1}); // the stream's first packet (a new SSRC resets the statistics)
    const Bytes twelve = Rtp(1, kSsrc, 0);
    Bytes v1 = Rtp(1);
    v1[0] = 0x40;
    EXPECT_EQ(Feed(id, twelve), 1u);
    EXPECT_EQ(Feed(id, v1), 1u);
    EXPECT_EQ(EngineLogged("pDataNode stEle datalen = 12, rtp ver = 2!"), 1u);
    EXPECT_EQ(EngineLogged("pDataNode stEle datalen ="), 1u); // the second within 100 s is not logged
    AdvanceMs(100001);
    EXPECT_EQ(Feed(id, v1), 1u);
    EXPECT_EQ(EngineLogged("pDataNode stEle datalen = 32, rtp ver = 1!"), 1u);
    // The extension check only with the entry's flag: a length field of 4 is refused.
    Bytes ext = Rtp(2, kSsrc, 20, 0x90);
    ext[14] = 0;
    ext[15] = 4;
    EXPECT_EQ(Feed(id, ext), 0u);
    ASSERT_EQ(RtpSetExtensionCheck(id, 1), 0u);
    Bytes ext2 = Rtp(3, kSsrc, 20, 0x90);
    ext2[14] = 0;
    ext2[15] = 4;
    EXPECT_EQ(Feed(id, ext2), 1u);
    EXPECT_EQ(EngineLogged("total 4 > len 3"), 1u);
    EXPECT_EQ(Record(id)->stats.errors.verifyErrors, 4u);
    // The newest again is counted and dropped.
    EXPECT_EQ(Feed(id, Rtp(2)), 0u);
    EXPECT_EQ(Record(id)->stats.errors.verifyErrors, 5u);
    EXPECT_EQ(EngineLogged("estimatId = 2, seqIdx = 2"), 1u);
    EXPECT_EQ(Record(id)->stats.packets, 2u);
}

TEST_F(RtpRecvTest, FixedSsrcAndIgnoredElements)
{
    const uint32_t id = Receiver(RTP_CACHE_ONLY);
    ASSERT_EQ(RtpSetSsrcValue(id, kSsrc, 1), 0u);
    EXPECT_EQ(Feed(id, Rtp(1, 0x777)), 1u);
    EXPECT_EQ(Record(id)->stats.errors.fixedSsrcDrops, 1u);
    // An element still to be decrypted is claimed and nothing more.
    EXPECT_EQ(Feed(id, Rtp(1), 1), 0u);
    EXPECT_EQ(Record(id)->stats.packets, 0u);
    FeedSeqs(id, {1, 2, 3, 4, 5});
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(RtpRecvTest, AnSsrcChangeStartsOverAndCountsACrossing)
{
    const uint32_t id = Receiver(RTP_CACHE_SORT, 0x10234);
    FeedSeqs(id, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    FeedSeqs(id, {7, 8});
    ASSERT_EQ(RtpUpdateStatisticRecord(id), 0u);
    FeedSeqs(id, {900}, 0xB0B);
    RtpInstance *rtp = Record(id);
    // One packet of another SSRC is held until the number after it follows.
    EXPECT_EQ(rtp->ssrc, kSsrc);
    EXPECT_EQ(rtp->heldPackets, 1u);
    FeedSeqs(id, {901}, 0xB0B);
    EXPECT_EQ(rtp->ssrc, 0xB0Bu);
    EXPECT_EQ(rtp->stats.packets, 2u);
    EXPECT_EQ(rtp->stats.errors.ssrcChanges, 1u);
    EXPECT_EQ(rtp->firstSeqIndex, 900u);
    EXPECT_EQ(rtp->statisticHistory[0].packets, 6u); // the history stays
    EXPECT_EQ(EngineLogged("ssrc: old=5ec0001 new=b0b seqidx: old=8 new=900"), 1u);
    EXPECT_EQ(EngineLogged("stm 0x10234 recv first packet ssrc: b0b seq: 900"), 1u);
    // What the old stream's cache held still reaches the reader, then the new stream.
    FeedSeqs(id, {902, 903, 904}, 0xB0B);
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{7, 8, 900, 901, 902, 903, 904}));
    uint32_t crossed = 9;
    uint32_t count = 9;
    ASSERT_EQ(RtpIsStreamCrossed(id, 0, &crossed, &count), 0u);
    EXPECT_EQ(crossed, 1u);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(RtpIsStreamCrossed(id, 0, &crossed, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(crossed, 0u);
    // A reset keeps the change count and its read mark.
    FeedSeqs(id, {50, 51}, kSsrc);
    ASSERT_EQ(RtpResetStatistics(id), 0u);
    EXPECT_EQ(rtp->stats.errors.ssrcChanges, 2u);
    ASSERT_EQ(RtpIsStreamCrossed(id, 1, &crossed, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(crossed, 0u);
}

// The sequence state of RFC 3550 A.1: a number far ahead is held until the next one follows it
// (then both are read, the numbering starting over there); a gap the cache cannot hold gets no
// placeholders.
TEST_F(RtpRecvTest, AFarJumpIsTakenOnlyWhenTheNextNumberFollowsIt)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK, 0x10235);
    RtpInstance *rtp = Record(id);
    FeedSeqs(id, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    FeedSeqs(id, {40000, 7, 8});
    EXPECT_EQ(rtp->maxSeqIndex, 8u);
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(EngineLogged("stm 0x10235 held ssrc 5ec0001 seq 40000 until its next number"), 1u);
    FeedSeqs(id, {40000, 40001, 40002});
    EXPECT_EQ(rtp->resyncs, 1u);
    EXPECT_EQ(rtp->maxSeqIndex, 40002u);
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{40000, 40001, 40002}));
    EXPECT_EQ(EngineLogged("stm 0x10235 numbering restarts: ssrc 5ec0001 seq 40000 (was ssrc 5ec0001 highest 8)"), 1u);
    // A gap within the dropout bound but above the placeholders' bound: taken, no placeholders.
    FeedSeqs(id, {42500});
    EXPECT_EQ(rtp->recvCache->recoverList->count, 0u);
    EXPECT_EQ(EngineLogged("stm 0x10235 gap of 2497 from seq 40003: no placeholders (0 held, at most 512)"), 1u);
    FeedSeqs(id, {42502});
    EXPECT_EQ(rtp->recvCache->recoverList->count, 1u);
    uint32_t gone = id;
    RtpDestoryInstance(&gone);
}

// One packet ahead of the stream, alone (a renumbered copy), while the genuine numbers below it
// keep coming at the stream's pace: it is withdrawn at the first of them, so the reader never
// crosses their gap to it, and its number's genuine packet replaces it. A loss is still a gap:
// a later number confirms the packet after it at once.
TEST_F(RtpRecvTest, ALonePacketAheadMakesNoNumberBelowItLate)
{
    struct Row {
        uint16_t ahead;
        uint32_t mode;
    } rows[] = {{3, RTP_CACHE_NACK}, {50, RTP_CACHE_NACK}, {100, RTP_CACHE_NACK}, {101, RTP_CACHE_NACK},
                {50, RTP_CACHE_SORT}, {101, RTP_CACHE_ARQ}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.ahead) + " mode " + std::to_string(r.mode));
        const uint32_t id = Receiver(r.mode);
        RtpInstance *rtp = Record(id);
        const uint16_t start = 65500;
        uint16_t next = start;
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(Feed(id, Rtp(next++)), 0u);
        }
        std::vector<uint32_t> got = Read(id);
        Bytes lone = Rtp(static_cast<uint16_t>(next + r.ahead));
        lone[12] = 0xEE;
        ASSERT_EQ(Feed(id, lone), 0u);
        uint32_t loneRead = 0;
        for (uint32_t i = 0; i < 120u; ++i) {
            AdvanceMs(20);
            RtpComInstance *slot = RtpComLock(id);
            RtpRecvTick(rtp, 20000);
            RtpComUnlock(slot);
            ASSERT_EQ(Feed(id, Rtp(next++)), 0u);
            QueueBuffer *b = nullptr;
            while (RtpRecvBuffer(id, &b, RTP_READ_IN_ORDER) == 0) {
                got.push_back((uint32_t{b->data[2]} << 8) | b->data[3]);
                loneRead += b->data[12] == 0xEE ? 1u : 0u;
                (void)RtpApiFreeBuffer(b);
            }
        }
        std::vector<uint32_t> want;
        for (uint16_t s = start; s != next; ++s) {
            want.push_back(s);
        }
        std::string diff;
        for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
            const uint32_t g = k < got.size() ? got[k] : 0xFFFFFFFFu;
            const uint32_t w = k < want.size() ? want[k] : 0xFFFFFFFFu;
            if (g != w) {
                diff += "read " + std::to_string(g) + " where " + std::to_string(w) + " was due, at " +
                        std::to_string(k);
                break;
            }
        }
        EXPECT_EQ(diff, "") << got.size() << " read of " << want.size();
        EXPECT_EQ(loneRead, 0u);
        uint32_t gone = id;
        RtpDestoryInstance(&gone);
    }
    // A loss: the packet after the gap is confirmed by the next one, its placeholder asked for.
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    FeedSeqs(id, {1, 2, 3, 6, 7});
    EXPECT_NE(RtpJbRecoverOfSeq(Record(id)->recvCache, 4), nullptr);
    EXPECT_EQ(Read(id, RTP_READ_FORCED), (std::vector<uint32_t>{1, 2, 3, 6, 7}));
}

// A stream's first packets come at the end of an interval one tick covers whole (the pass that
// ticks and reads the cache slept idle, or a busy machine ran it late): that tick runs the
// cache's window dry before the reader, in the same pass, takes anything. The packets stay for
// the reader and a missing one is still asked for; the reader then takes them at the ticks' pace.
TEST_F(RtpRecvTest, TheFirstPacketsOutliveALateTickBeforeTheFirstRead)
{
    struct Row {
        std::vector<uint16_t> seqs;
        uint32_t lateUs;
    } rows[] = {{{65530, 65531, 65532, 65533, 65534, 65535, 0, 1, 2, 3}, 40000},
                {{65530, 65531, 65532, 65533, 65534, 65535, 0, 1, 2, 3}, 300000},
                {{1, 2, 3, 4, 6, 7, 8, 9, 10}, 100000}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.seqs.size()) + " packets, a tick " + std::to_string(r.lateUs) + " us late");
        const uint32_t id = Receiver(RTP_CACHE_NACK);
        RtpInstance *rtp = Record(id);
        AdvanceMs(r.lateUs / 1000u);
        for (uint16_t s : r.seqs) {
            ASSERT_EQ(Feed(id, Rtp(s)), 0u) << s;
        }
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < 50u; ++i) {
            RtpComInstance *slot = RtpComLock(id);
            RtpRecvTick(rtp, i == 0 ? r.lateUs : 2000u);
            RtpComUnlock(slot);
            if (i == 0 && r.seqs.size() == 9u) {
                EXPECT_NE(RtpJbRecoverOfSeq(rtp->recvCache, 5), nullptr) << "the missing number is not asked for";
            }
            const std::vector<uint32_t> more = Read(id, RTP_READ_RELEASED);
            got.insert(got.end(), more.begin(), more.end());
            AdvanceMs(2);
        }
        // Behind the missing number the reader waits for it.
        std::vector<uint32_t> want(r.seqs.begin(), r.seqs.begin() + (r.seqs.size() == 9u ? 4 : 10));
        got.resize(std::min(got.size(), want.size()));
        EXPECT_EQ(got, want);
        uint32_t gone = id;
        RtpDestoryInstance(&gone);
    }
}

TEST_F(RtpRecvTest, APauseThatEndsWithAFewMissingPresentsTheLastPacketAgain)
{
    struct Row {
        uint16_t next;
        bool mock;
    } rows[] = {{8, true}, {6, false}, {10, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.next);
        const uint32_t id = Receiver(RTP_CACHE_NULL);
        FeedSeqs(id, {1, 2, 3, 4, 5});
        AdvanceMs(1500);
        FeedSeqs(id, {r.next});
        std::vector<Bytes> got;
        QueueBuffer *b = nullptr;
        while (RtpRecvBuffer(id, &b, RTP_READ_IN_ORDER) == 0) {
            got.emplace_back(b->data, b->data + b->len);
            (void)RtpApiFreeBuffer(b);
        }
        ASSERT_EQ(got.size(), r.mock ? 7u : 6u);
        if (r.mock) {
            const Bytes &m = got[5];
            ASSERT_EQ(m.size(), 24u);
            EXPECT_EQ((m[2] << 8) | m[3], 5);
            EXPECT_NE(m[1] & 0x80, 0);
            EXPECT_EQ(Bytes(m.begin() + 12, m.end()), Bytes(12, 0));
            // The rest of the header is the arriving packet's.
            EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 12), Bytes(got[6].begin() + 4, got[6].begin() + 12));
        }
        EXPECT_EQ((got.back()[2] << 8) | got.back()[3], r.next);
        EXPECT_EQ(Record(id)->maxSeqIndex, r.next);
        uint32_t gone = id;
        RtpDestoryInstance(&gone);
    }
}

TEST_F(RtpRecvTest, RoundsFollowTheRecoveryLevel)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    FeedSeqs(id, {1, 2, 3, 4, 5, 7});
    ASSERT_EQ(RtpSetRecoverDelayLevel(id, 7), 0u);
    RtpTransportTick(id, 1000); // a round at once, then one per 8 ticks of 1 ms
    EXPECT_EQ(RequestCount(id, 6), 1u);
    for (int i = 0; i < 16; ++i) {
        RtpTransportTick(id, 1000);
    }
    EXPECT_EQ(RequestCount(id, 6), 3u);
    // Level 0 with 10 rounds allowed: the delay over 3 x 10 (2 ms) is below the mean inter-arrival
    // time, so a round runs on every tick.
    ASSERT_EQ(RtpSetRecoverDelayLevel(id, 0), 0u);
    ASSERT_EQ(RtpSetMaxRetransNum(id, 10), 0u);
    for (int i = 0; i < 8; ++i) {
        RtpTransportTick(id, 1000); // the countdown of level 7 runs out
    }
    const uint32_t before = RequestCount(id, 6);
    RtpTransportTick(id, 1000);
    RtpTransportTick(id, 1000);
    EXPECT_EQ(RequestCount(id, 6), before + 2u);
    // Reading is paused by the start-up guard: no rounds while paused.
    Record(id)->recoveryPaused = 1;
    RtpTransportTick(id, 1000);
    EXPECT_EQ(RequestCount(id, 6), before + 2u);
}

int32_t Descending(void *, uint32_t, QueueBuffer *, uint32_t *words, uint32_t room)
{
    // 301 down to 2: each number before the last entry's first starts an entry of its own.
    uint32_t n = 0;
    for (uint32_t s = 301; s >= 2 && n < room; --s) {
        words[n++] = s;
    }
    return static_cast<int32_t>(n);
}

TEST_F(RtpRecvTest, TheRecoveryListHoldsAtMost256Entries)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    ASSERT_EQ(RtpSetCreateRecvRecovery(id, Descending), 0u);
    FeedSeqs(id, {1, 302});
    const RtpRecoveryList list = List(id);
    ASSERT_EQ(list.count, 256u);
    EXPECT_EQ(list.entries[0].first, 301u);
    EXPECT_EQ(list.entries[255].first, 46u);
    EXPECT_EQ(RequestCount(id, 46), 1u);
    EXPECT_EQ(RequestCount(id, 45), 0u); // past the limit: not asked for, not counted
}

// ---- Statistics ----------------------------------------------------------------------------------

// Three seconds of 100 numbers each with 5 missing; with recovery 4 of them come later, requested.
// The fraction lost is the interval's since the previous block (a packet that came later came):
// the block after a clean second says 0.
TEST_F(RtpRecvTest, ReportBlocksCarryTheLossOfTheIntervalSinceThePreviousOne)
{
    struct Row {
        uint32_t mode;
        bool recover;
        uint32_t fraction;
    } rows[] = {{RTP_CACHE_NACK, false, 12}, {RTP_CACHE_ARQ, true, 2}, {RTP_CACHE_NACK, true, 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        const uint32_t id = Receiver(r.mode);
        ASSERT_EQ(RtpSetIsRunning(id, 1), 0u);
        uint16_t seq = 1;
        for (int second = 0; second < 3; ++second) {
            std::vector<uint16_t> missing;
            for (int k = 0; k < 100; ++k, ++seq) {
                if (k % 20 == 10) {
                    missing.push_back(seq);
                } else {
                    FeedSeqs(id, {seq});
                }
            }
            AdvanceMs(1);
            RtpTransportTick(id, 1000); // a round requests the missing numbers
            if (r.recover) {
                for (size_t m = 0; m < 4; ++m) {
                    FeedSeqs(id, {missing[m]});
                }
            }
            AdvanceMs(999);
            RtpTransportTick(id, 1000000);
        }
        RtcpReportBlock block;
        ASSERT_EQ(RtpFillSource(id, &block), 0u);
        EXPECT_EQ(block.lost >> 24, r.fraction);
        EXPECT_EQ(block.lost & 0xFFFFFFu, 15u);
        EXPECT_EQ(block.ssrc, kSsrc);
        EXPECT_EQ(block.extHighSeq, 300u);
        EXPECT_EQ(block.dlsr, 0u);
        EXPECT_EQ(Record(id)->stats.seconds, 3u);
        for (int k = 0; k < 100; ++k, ++seq) {
            FeedSeqs(id, {seq});
        }
        AdvanceMs(1000);
        RtpTransportTick(id, 1000000);
        ASSERT_EQ(RtpFillSource(id, &block), 0u);
        EXPECT_EQ(block.lost >> 24, 0u) << "a clean second after the loss";
        uint32_t gone = id;
        RtpDestoryInstance(&gone);
    }
    // No traffic yet: nothing lost, no SR, no delay.
    const uint32_t quiet = Receiver(RTP_CACHE_NACK);
    RtcpReportBlock block;
    ASSERT_EQ(RtpFillSource(quiet, &block), 0u);
    EXPECT_EQ(block.lost, 0u);
    EXPECT_EQ(block.dlsr, 0u);
    EXPECT_EQ(block.lsr, 0u);
    // A send instance fills no report block, a receive instance no sender information.
    uint32_t send = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &send, 0x10100, 0), 0u);
    EXPECT_EQ(RtpFillSource(send, &block), 1u);
    EXPECT_EQ(EngineLogged("Invaild rtp instance"), 1u);
    uint32_t ssrc = 0;
    RtcpSenderInfo info;
    EXPECT_EQ(RtpFillSendReport(quiet, &ssrc, &info), 1u);
    EXPECT_EQ(RtpFillSendReport(send, &ssrc, &info), 0u);
    EXPECT_EQ(ssrc, RtpGetSSRC(send));
    EXPECT_NE(info.ntpMsw, 0u);
}

TEST_F(RtpRecvTest, TheWindowRollsOncePastASecondAndKeepsTheLongestRuns)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    RtpInstance *rtp = Record(id);
    // Nothing counted and not running: the second does not advance.
    RtpTransportTick(id, 1500000);
    EXPECT_EQ(rtp->stats.seconds, 0u);
    // A run of 3 missing in one second, of 5 in the next.
    FeedSeqs(id, {1, 2, 6, 7});
    RtpTransportTick(id, 1000);
    EXPECT_EQ(rtp->stats.longestRun, 3u);
    RtpTransportTick(id, 1000000); // 1.5 s + 1 ms + 1 s: one roll
    EXPECT_EQ(rtp->stats.seconds, 1u);
    EXPECT_EQ(rtp->stats.longestRun, 0u);
    EXPECT_EQ(rtp->stats.window.packets, 0u);
    EXPECT_EQ(rtp->stats.slotWindow[0].packets, 4u);
    EXPECT_EQ(rtp->stats.slotWindow[0].lastSecondBytes, 4u * 32u);
    FeedSeqs(id, {3, 4, 5, 8, 14});
    RtpComInstance *slot = RtpComLock(id);
    RtpRecoverRequest(rtp);
    RtpComUnlock(slot);
    RtpTransportTick(id, 1000);
    EXPECT_EQ(rtp->stats.longestRun, 5u);
    RtcpCtlnItem item;
    ASSERT_EQ(RtpFillContinueLostNum(id, &item), 0u);
    EXPECT_EQ(item.ssrc, kSsrc);
    EXPECT_EQ(item.count, 5u);
    uint32_t run = 0;
    EXPECT_EQ(RtpGetRecoverInfo(id, &run, 2), 2u);
    EXPECT_EQ(run, 5u);
    EXPECT_EQ(RtpGetRecoverInfo(id, &run, 0), 0u);
    // A peer's continue-lost count on a send instance keeps the larger.
    uint32_t send = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &send, 0x10100, 0), 0u);
    ASSERT_EQ(RtpRecvContinueLostNum(send, 0x103), 0u);
    ASSERT_EQ(RtpRecvContinueLostNum(send, 2), 0u);
    EXPECT_EQ(Record(send)->stats.longestRun, 3u);
}

TEST_F(RtpRecvTest, PeerReportsSetJitterAndLoss)
{
    uint32_t send = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &send, 0x10100, 0), 0u);
    struct Row {
        uint32_t jitter;
        uint32_t ms;
    } rows[] = {{9000, 100}, {50, 1}, {90, 1}, {450000, 5000}};
    for (const Row &r : rows) {
        RtcpReportBlock b{};
        b.jitter = r.jitter;
        b.lost = (26u << 24) | 0x000123u;
        ASSERT_EQ(RtpLiRecvSrcList(send, &b), 0u);
        EXPECT_EQ(Record(send)->jitterMs, r.ms) << r.jitter;
    }
    EXPECT_EQ(Record(send)->stats.lost, 0x123u);
    EXPECT_EQ(Record(send)->lastReportBlock.lost >> 24, 26u);
}

TEST_F(RtpRecvTest, AResetKeepsWhatItShould)
{
    const uint32_t id = Receiver(RTP_CACHE_SORT);
    FeedSeqs(id, {1, 2, 3, 4, 5, 9});
    (void)Read(id);
    RtpInstance *rtp = Record(id);
    RtpComInstance *slot = RtpComLock(id);
    RtpStatisticsTick(rtp, 1100000);
    RtpComUnlock(slot);
    ASSERT_EQ(rtp->stats.seconds, 1u);
    rtp->stats.sendCalls = 7;
    rtp->jitterMs = 33;
    rtp->stats.errors.ssrcChanges = 4;
    rtp->stats.errors.ssrcChangeRead = 2;
    ASSERT_EQ(RtpUpdateStatisticRecord(id), 0u);
    ASSERT_GT(rtp->stats.errors.verifyErrors + rtp->stats.packets, 0u);
    ASSERT_EQ(RtpResetStatistics(id), 0u);
    EXPECT_EQ(rtp->stats.packets, 0u);
    EXPECT_EQ(rtp->stats.bytes, 0u);
    EXPECT_EQ(rtp->stats.lost, 0u);
    EXPECT_EQ(rtp->stats.user.packets, 0u);
    EXPECT_EQ(rtp->stats.seconds, 0u);
    EXPECT_EQ(rtp->stats.slotWindow[0].packets, 0u);
    EXPECT_EQ(rtp->stats.userCalls, 0u);
    EXPECT_EQ(rtp->stats.sendCalls, 7u);
    EXPECT_EQ(rtp->jitterMs, 33u);
    EXPECT_EQ(rtp->stats.errors.ssrcChanges, 4u);
    EXPECT_EQ(rtp->stats.errors.ssrcChangeRead, 2u);
    EXPECT_EQ(rtp->statisticHistory[0].packets, 5u);
    // What the cache held and was not read reaches the reader.
    EXPECT_EQ(Read(id), (std::vector<uint32_t>{9}));
}

TEST_F(RtpRecvTest, QueriesAndThePrint)
{
    const uint32_t id = Receiver(RTP_CACHE_NACK);
    ASSERT_EQ(RtpUpdateJitterBuffer(id, 120), 0u);
    FeedSeqs(id, {1, 2, 3, 5});
    for (int i = 0; i < 4; ++i) {
        RtpTransportTick(id, 2000);
        FeedSeqs(id, {static_cast<uint16_t>(6 + i)});
    }
    RtpCacheInfo info;
    ASSERT_EQ(RtpGetCacheInfo(id, &info), 0u);
    EXPECT_EQ(info.cacheMode, RTP_CACHE_NACK);
    EXPECT_EQ(info.delayMs, 120u);
    EXPECT_EQ(info.held, 8u);
    EXPECT_EQ(info.highSeq, 9u);
    // A cache made later keeps the delay set before it.
    ASSERT_EQ(RtpConfigCache(id, RTP_CACHE_SORT), 0u);
    ASSERT_EQ(RtpGetCacheInfo(id, &info), 0u);
    EXPECT_EQ(info.delayMs, 120u);
    EXPECT_EQ(RtpConfigCache(id, RTP_CACHE_SORT), 0u);
    EXPECT_EQ(RtpConfigCache(id, 9), 1u);
    EXPECT_EQ(Record(id)->recvCache, nullptr);
    ASSERT_EQ(RtpConfigCache(id, RTP_CACHE_NACK), 0u);
    FeedSeqs(id, {20, 21, 22});
    for (int i = 0; i < 4; ++i) {
        AdvanceMs(2); // the time the tick carries passes on the clock too
        RtpTransportTick(id, 2000);
        FeedSeqs(id, {static_cast<uint16_t>(23 + i)});
    }
    uint32_t window = 0;
    uint32_t mean = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(RtpUpdateJitterWindow(id, &window, &mean), 0u);
    ASSERT_EQ(RtpGetInstanceCounters(id, &a, &b), 0u);
    EXPECT_EQ(a, window);
    EXPECT_EQ(b, mean);
    EXPECT_GT(mean, 0u);
    EXPECT_EQ(RtpGetInstanceCounters(0, &a, &b), 1u);

    RtpErrorBlock errors;
    ASSERT_EQ(RtpGetErrorInfo(id, &errors), 0u);
    EXPECT_EQ(errors.verifyErrors, 0u);
    char text[256];
    ASSERT_EQ(RtpChannelLogPrint(id, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "pktNum[15] pktBt[480] pktLost[11] rcvNum[0] rcvBt[0] rcvLost[0] FS[1] VE[0] Que[7]");
    // The registry's print of the instance carries the statistics' labels and the history.
    std::vector<char> print(4096);
    ASSERT_GT(RtpComPrintInstance(id, print.data(), static_cast<uint32_t>(print.size())), 0u);
    const std::string shown(print.data());
    for (const char *label : {"pktNum=15", "pktBt=480", "pktLost=11", "rcvNum=0", "VerifyErr=0", "SsrcChange=0",
                              "cache=Nack", "last 0 sec totalPkg=", "last 52 sec totalPkg="}) {
        EXPECT_NE(shown.find(label), std::string::npos) << label;
    }
    Record(id)->stats.chr.kept = 77;
    Record(id)->stats.chr.maxJitter = 5;
    ASSERT_EQ(RtpClearChrInfo(id), 0u);
    EXPECT_EQ(Record(id)->stats.chr.kept, 77u);
    EXPECT_EQ(Record(id)->stats.chr.maxJitter, 0u);
}

// ---- RTCP --------------------------------------------------------------------------------------

struct RtcpSeen {
    std::vector<uint32_t> fir;
    std::vector<RtcpRateRecord> tmmbr;
    uint32_t tmmbrCalls = 0;
    uint32_t apps = 0;
};
RtcpSeen g_seen;
void OnFir(void *, uint32_t rtp)
{
    g_seen.fir.push_back(rtp);
}
void OnTmmbr(void *, const RtcpRateRecord *records, uint32_t count)
{
    g_seen.tmmbrCalls += 1;
    g_seen.tmmbr.assign(records, records + count);
}
void OnApp(void *, uint32_t, uint32_t event, QueueBuffer *, uint32_t, uint32_t, uint16_t)
{
    g_seen.apps += event == RTCP_NOTIFY_APP ? 1u : 0u;
}

class RtcpTest : public RtpRecvTest {
protected:
    void SetUp() override
    {
        RtpRecvTest::SetUp();
        g_seen = RtcpSeen{};
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &trans_, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        param.local = mptest::V4("127.0.0.1", 0);
        ASSERT_EQ(TransportSetLocalAddr(trans_, &param), 0u);
        ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcp_, 0x30300, 0), 0u);
        ASSERT_EQ(RtcpConfigTransport(rtcp_, trans_), 0u);
        ASSERT_EQ(RtcpSetFirNotify(rtcp_, OnFir), 0u);
        ASSERT_EQ(RtcpSetTmmbrNotify(rtcp_, OnTmmbr), 0u);
    }
    uint32_t Channel(uint32_t dir, uint32_t ssrc, bool running = true)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, dir, &id, 0x10100, 0), 0u);
        EXPECT_EQ(RtpSetSsrcValue(id, ssrc, 0), 0u);
        EXPECT_EQ(RtpSetIsRunning(id, running ? 1 : 0), 0u);
        EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, id), 0u);
        return id;
    }
    RtcpInstance *Rec()
    {
        RtpComInstance *slot = RtpComLock(rtcp_);
        RtpComUnlock(slot);
        return static_cast<RtcpInstance *>(slot->object);
    }
    // The compound packets queued for the transport, each as bytes.
    std::vector<Bytes> Queued()
    {
        std::vector<Bytes> out;
        QueueBuffer *b = nullptr;
        while (RtcpSendData(rtcp_, &b) == 0) {
            out.emplace_back(b->data, b->data + b->len);
            (void)RtpApiFreeBuffer(b);
        }
        return out;
    }
    uint32_t Offer(const Bytes &bytes, const char *from = "127.0.0.1")
    {
        QueueBuffer *b = RtpApiAllocBuffer();
        std::memcpy(b->data, bytes.data(), bytes.size());
        b->len = static_cast<uint32_t>(bytes.size());
        TransMatch m;
        std::memset(&m, 0, sizeof(m));
        m.packet = b;
        m.source = mptest::V4(from, 6000);
        const uint32_t ret = RtcpRecvData(rtcp_, &m);
        (void)RtpApiFreeBuffer(b);
        return ret;
    }
    static Bytes Pli(uint32_t media)
    {
        Bytes b(12);
        EXPECT_EQ(RtcpPackPli(b.data(), 12, media), 12u);
        return b;
    }
    static uint32_t Be32(const uint8_t *p)
    {
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    // The bytes of the RTCP packet at p (its length field).
    static uint32_t PacketLen(const uint8_t *p) { return ((uint32_t{p[2]} << 8 | p[3]) + 1u) * 4u; }
    // A send channel that has sent: its reports are SRs.
    void HasSent(uint32_t id)
    {
        RtpComInstance *slot = RtpComLock(id);
        static_cast<RtpInstance *>(slot->object)->stats.packets = 1;
        RtpComUnlock(slot);
    }
    uint32_t trans_ = 0;
    uint32_t rtcp_ = 0;
};

TEST_F(RtcpTest, ReportsTakeSenderInfoInTurnAndCapBlocksAndItems)
{
    // No send channel: an RR in the instance's own random SSRC, then its SDES chunk and CNAME.
    RtcpNetworkFeedback(rtcp_);
    std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][1], RTCP_PT_RR);
    const uint32_t own = Be32(q[0].data() + 4);
    EXPECT_NE(own, 0u);
    EXPECT_EQ(own, Rec()->localSsrc);
    ASSERT_GT(q[0].size(), 17u);
    EXPECT_EQ(q[0][9], RTCP_PT_SDES);
    EXPECT_EQ(Be32(q[0].data() + 12), own);
    EXPECT_EQ(q[0][16], RTCP_SDES_CNAME);
    EXPECT_EQ(q[0].size(), 8u + PacketLen(q[0].data() + 8));

    // Send channels report in turn: in an RR while they have sent nothing, in an SR once they have.
    const uint32_t a = Channel(RTP_COM_DIR_SEND, 0xA);
    const uint32_t b = Channel(RTP_COM_DIR_SEND, 0xB);
    std::vector<uint32_t> senders;
    std::vector<uint32_t> types;
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            HasSent(a);
            HasSent(b);
        }
        RtcpNetworkFeedback(rtcp_);
        for (const Bytes &p : Queued()) {
            senders.push_back(Be32(p.data() + 4));
            types.push_back(p[1]);
        }
    }
    EXPECT_EQ(senders, (std::vector<uint32_t>{0xA, 0xB, 0xA, 0xB}));
    EXPECT_EQ(types, (std::vector<uint32_t>{RTCP_PT_RR, RTCP_PT_RR, RTCP_PT_SR, RTCP_PT_SR}));

    // 40 receive channels: 31 blocks (all the report count can say), and with anti-loss 32 CTLN
    // items, each counted.
    for (uint32_t k = 0; k < 40; ++k) {
        (void)Channel(RTP_COM_DIR_RECV, 0x100 + k);
    }
    ASSERT_EQ(RtcpSetAntiLoss(rtcp_, 1), 0u);
    RtcpNetworkFeedback(rtcp_);
    q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0] & 0x1F, 31);
    const uint32_t srLen = 28 + 31 * 24;
    ASSERT_GT(q[0].size(), srLen);
    EXPECT_EQ(RtcpCheckPacket(q[0].data(), static_cast<uint32_t>(q[0].size())), srLen);
    ASSERT_EQ(q[0][srLen + 1], RTCP_PT_SDES);
    const uint32_t sdesLen = PacketLen(q[0].data() + srLen);
    ASSERT_GE(q[0].size(), srLen + sdesLen + 12u);
    const uint8_t *app = q[0].data() + srLen + sdesLen;
    EXPECT_EQ(app[1], RTCP_PT_APP);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(app + 8), 4), "CTLN");
    EXPECT_EQ(q[0].size(), srLen + sdesLen + 12 + 32 * 8);
    EXPECT_EQ(Rec()->recvTable.entries[31].ctlnCount, 1u);
    EXPECT_EQ(Rec()->recvTable.entries[32].ctlnCount, 0u);
    EXPECT_EQ(Rec()->sendCalls, 6u);
}

TEST_F(RtcpTest, AnOrphanSrIsReportedBackAndRoundTripsFollowTheBlocks)
{
    const uint32_t send = Channel(RTP_COM_DIR_SEND, 0xA);
    HasSent(send);
    // An SR from a sender no receive channel has: the next report carries a block for it.
    RtcpReportRecord sr;
    std::memset(&sr, 0, sizeof(sr));
    sr.body.ssrc = 0x0DD;
    sr.body.u.sr.info.ntpMsw = 0x12345678;
    sr.body.u.sr.info.ntpLsw = 0x9ABC0000;
    Bytes bytes(28);
    ASSERT_EQ(RtcpPackSR(bytes.data(), 28, &sr, 0), 28u);
    EXPECT_EQ(Offer(bytes), 0u);
    AdvanceMs(500);
    RtcpNetworkFeedback(rtcp_);
    std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0] & 0x1F, 1);
    EXPECT_EQ(Be32(q[0].data() + 28), 0x0DDu);
    EXPECT_EQ(Be32(q[0].data() + 28 + 16), 0x56789ABCu);
    EXPECT_EQ(Be32(q[0].data() + 28 + 20), 500u * 65536u / 1000u);

    // A report block about our sender with LSR = our NTP middle 100 ms ago, no delay: RTT 100.
    uint32_t msw = 0;
    uint32_t lsw = 0;
    AdvanceMs(-100);
    RtpUtilGetNtpTime(&msw, &lsw);
    AdvanceMs(100);
    RtcpReportRecord rr;
    std::memset(&rr, 0, sizeof(rr));
    rr.body.ssrc = 0xFEED;
    rr.body.u.rrBlocks[0].ssrc = 0xA;
    rr.body.u.rrBlocks[0].lsr = RtcpNtpMiddle(msw, lsw);
    rr.body.u.rrBlocks[0].jitter = 9000;
    Bytes rrBytes(32);
    ASSERT_EQ(RtcpPackRR(rrBytes.data(), 32, &rr, 1), 32u);
    EXPECT_EQ(Offer(rrBytes), 0u);
    const uint32_t rtt = RtcpGetRtt(rtcp_);
    EXPECT_GE(rtt, 99u);
    EXPECT_LE(rtt, 101u);
    EXPECT_EQ(RtpGetRtt(send), rtt);
    EXPECT_EQ(RtpGetRtt(rtcp_), rtt);
    EXPECT_EQ(Record(send)->jitterMs, 100u);
    EXPECT_EQ(RtpGetRtt(0), 60u);
    EXPECT_EQ((RtpGetRtt(send & 0xFFFFFF00u) | 0xFFu), RtpGetRtt((send & 0xFFFFFF00u) | 0xFFu) | 0xFFu);
    EXPECT_EQ(RtpGetRtt((send & 0xFFFFFF00u) | 0xFFu), 60u);
    const uint32_t lone = Receiver(RTP_CACHE_NACK);
    EXPECT_EQ(RtpGetRtt(lone), 60u);
    uint32_t gone = lone;
    RtpDestoryInstance(&gone);
    EXPECT_EQ(RtpGetRtt(lone), 60u);
    // The retransmission interval of the channel follows the round trip.
    RtpComInstance *slot = RtpComLock(send);
    EXPECT_EQ(RtpRetransInterval(Record(send)), rtt);
    RtpComUnlock(slot);
    // The tick keeps the largest round trip once a second.
    RtcpTransportTick(rtcp_, 1000001);
    EXPECT_EQ(RtcpGetMaxRtt(rtcp_), rtt);
}

TEST_F(RtcpTest, FeedbackNamingUnknownSsrcs)
{
    // Nothing to fall back on: no notify.
    EXPECT_EQ(Offer(Pli(0x999)), 0u);
    EXPECT_TRUE(g_seen.fir.empty());
    const uint32_t first = Channel(RTP_COM_DIR_SEND, 0xA);
    const uint32_t second = Channel(RTP_COM_DIR_SEND, 0xB);
    mptest::ClearLogs();
    EXPECT_EQ(Offer(Pli(0x999)), 0u);
    EXPECT_EQ(Offer(Pli(0xB)), 0u);
    EXPECT_EQ(g_seen.fir, (std::vector<uint32_t>{first, second}));
    EXPECT_EQ(mptest::Logged("PLI ssrc[999] is not valied, use default handle."), 1u);
    EXPECT_EQ(Rec()->sendTable.entries[0].iframeCount, 1u);
    // A TMMBR of 2000 kbit/s for an unknown SSRC reaches the owner with handle 0.
    Bytes t(RTCP_TMMBX_ROOM);
    const RtcpTmmbItem item = {0x777, RtcpTmmbrWord(2000)};
    ASSERT_EQ(RtcpPackTmmbx(t.data(), RTCP_TMMBX_ROOM, RTCP_FMT_TMMBR, 0xFEED, &item, 1), 20u);
    t.resize(20);
    EXPECT_EQ(Offer(t), 0u);
    ASSERT_EQ(g_seen.tmmbr.size(), 1u);
    EXPECT_EQ(g_seen.tmmbr[0].handle, 0u);
    EXPECT_EQ(g_seen.tmmbr[0].kbps, 2000u);
    EXPECT_EQ(EngineLogged("Recv tmmb3 1/1 Instance=0 ssrc=0x777 2000kbps"), 1u);
    // Each feedback type one byte short of its minimum is ignored.
    Bytes shortPli = Pli(0xA);
    shortPli.pop_back();
    g_seen.fir.clear();
    EXPECT_EQ(Offer(shortPli), 0u);
    EXPECT_TRUE(g_seen.fir.empty());
    Bytes shortT = t;
    shortT.resize(19);
    EXPECT_EQ(Offer(shortT), 0u);
    EXPECT_EQ(g_seen.tmmbrCalls, 1u);
}

TEST_F(RtcpTest, AnAppThatIsNotCtlnEndsTheParse)
{
    (void)Channel(RTP_COM_DIR_SEND, 0xA);
    ASSERT_EQ(RtcpSetStreamNotify(rtcp_, OnApp), 0u);
    Bytes app = {0x80, RTCP_PT_APP, 0, 2, 0, 0, 0, 1, 'A', 'B', 'C', 'D'};
    RtcpReportRecord sr;
    std::memset(&sr, 0, sizeof(sr));
    sr.body.ssrc = 0x0DD;
    Bytes bytes(28);
    ASSERT_EQ(RtcpPackSR(bytes.data(), 28, &sr, 0), 28u);
    Bytes compound = app;
    compound.insert(compound.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(Offer(compound), 0u);
    EXPECT_EQ(g_seen.apps, 1u);
    EXPECT_EQ(Rec()->sendTable.entries[0].appCount, 1u);
    EXPECT_EQ(Rec()->orphanSrTimeMs, 0u); // the SR behind it was not handled
}

TEST_F(RtcpTest, OnlyTheRemoteHostIsHeard)
{
    (void)Channel(RTP_COM_DIR_SEND, 0xA);
    // No remote set: anyone is heard.
    EXPECT_EQ(Offer(Pli(0xA), "127.0.0.2"), 0u);
    EXPECT_EQ(g_seen.fir.size(), 1u);
    const TransSockAddr remote = mptest::V4("127.0.0.1", 7000);
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Offer(Pli(0xA), "127.0.0.2"), 0u);
    }
    RtpArqInfo info{};
    info.kind = RTP_ARQ_REQUEST;
    info.firstSeq = 5;
    info.mask = 1;
    Bytes arq(RTP_ARQ_LEN);
    ASSERT_EQ(RtpPackArq(arq.data(), RTP_ARQ_LEN, &info), RTP_ARQ_LEN);
    EXPECT_EQ(Offer(arq, "127.0.0.2"), 0u);
    EXPECT_EQ(g_seen.fir.size(), 1u);
    EXPECT_EQ(Rec()->foreignDrops, 4u);
    EXPECT_EQ(EngineLogged("is not the remote host, dropped"), 1u);
    AdvanceMs(1000);
    EXPECT_EQ(Offer(Pli(0xA), "127.0.0.2"), 0u);
    EXPECT_EQ(EngineLogged("is not the remote host, dropped"), 2u);
    EXPECT_EQ(Offer(Pli(0xA), "127.0.0.1"), 0u);
    EXPECT_EQ(g_seen.fir.size(), 2u);
}

TEST_F(RtcpTest, DetachCompactsAndDestroyDetaches)
{
    const uint32_t a = Channel(RTP_COM_DIR_RECV, 1);
    const uint32_t b = Channel(RTP_COM_DIR_RECV, 2);
    const uint32_t c = Channel(RTP_COM_DIR_RECV, 3);
    EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, b), 0u); // already there
    EXPECT_EQ(Rec()->recvTable.count, 3u);
    ASSERT_EQ(RtcpDettachRtpChannel(rtcp_, a), 0u);
    EXPECT_EQ(Rec()->recvTable.count, 2u);
    EXPECT_EQ(Rec()->recvTable.entries[0].handle, b);
    EXPECT_EQ(Rec()->recvTable.entries[1].handle, c);
    EXPECT_EQ(Rec()->recvTable.entries[2].handle, 0u);
    EXPECT_EQ(Record(a)->rtcp, 0u);
    EXPECT_EQ(RtcpDettachRtpChannel(rtcp_, a), 1u);
    uint32_t gone = b;
    RtpDestoryInstance(&gone);
    EXPECT_EQ(Rec()->recvTable.count, 1u);
    EXPECT_EQ(Rec()->recvTable.entries[0].handle, c);
    Rec()->encryptErrors = 17;
    EXPECT_EQ(RtcpGetStateWord(rtcp_), 17u);
    EXPECT_EQ(RtcpGetStateWord(0), 0u);
    char text[2048] = {0};
    EXPECT_GT(RtcpInstancePrint(Rec()->entry, text, sizeof(text)), 0u);
    EXPECT_NE(std::string(text).find("RTT=60 Cache=0 EncryptError=17 sendPkgCnt=0\r\n"), std::string::npos);
    EXPECT_NE(std::string(text).find("recvtbl=1\r\n"), std::string::npos);
}

TEST_F(RtcpTest, NackRoundsOfAReceiveChannelAreQueued)
{
    (void)Channel(RTP_COM_DIR_SEND, 0xA);
    const uint32_t id = Channel(RTP_COM_DIR_RECV, kSsrc);
    ASSERT_EQ(RtpConfigCache(id, RTP_CACHE_NACK), 0u);
    for (uint16_t s = 1; s <= 30; ++s) {
        if (s != 10 && s != 12 && s != 27) {
            FeedSeqs(id, {s});
        }
    }
    RtpTransportTick(id, 1000);
    std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    const Bytes whole = q[0];
    // An RR, the SDES chunk, then the NACK.
    EXPECT_EQ(whole[1], RTCP_PT_RR);
    EXPECT_EQ(Be32(whole.data() + 4), 0xAu);
    ASSERT_EQ(whole[9], RTCP_PT_SDES);
    const uint32_t sdesLen = PacketLen(whole.data() + 8);
    ASSERT_GT(whole.size(), 8u + sdesLen);
    const Bytes p(whole.begin() + sdesLen, whole.end()); // as if the SDES were not there
    ASSERT_EQ(p.size(), 8u + 12u + 8u);
    EXPECT_EQ(p[9], RTCP_PT_RTPFB);
    EXPECT_EQ(Be32(p.data() + 12), 0xAu);
    EXPECT_EQ(Be32(p.data() + 16), kSsrc);
    EXPECT_EQ(Be32(p.data() + 20), (10u << 16) | 0x0002u);
    EXPECT_EQ(Be32(p.data() + 24), 27u << 16);
}

// ---- A whole session on loopback ---------------------------------------------------------------

// Our send instance and its RTCP instance on two transports, our receive instance and its RTCP
// instance on two more; the RTP packets pass a relay (the test's socket) that drops, reorders and
// duplicates by a fixed table the first time it sees a number; RTCP goes straight.
class RtpSessionTest : public RtpRecvTest {
protected:
    uint32_t Transport(TransSockAddr *bound)
    {
        uint32_t t = 0;
        EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &t, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        param.local = mptest::V4("127.0.0.1", 0);
        EXPECT_EQ(TransportSetLocalAddr(t, &param), 0u);
        std::memset(bound, 0, sizeof(*bound));
        socklen_t len = sizeof(*bound);
        EXPECT_EQ(getsockname(TransportGetSocket(t), reinterpret_cast<sockaddr *>(bound), &len), 0);
        return t;
    }
    int Socket(TransSockAddr *bound)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        TransSockAddr a = mptest::V4("127.0.0.1", 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(sockaddr_in)), 0);
        socklen_t len = sizeof(*bound);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(bound), &len), 0);
        sockets_.push_back(fd);
        return fd;
    }
    // Reads what the transport's socket holds until it has taken `expected` datagrams in all.
    void Drain(uint32_t transport, uint32_t expected)
    {
        TransCounters c{};
        for (;;) {
            ASSERT_EQ(TransportGetCounters(transport, &c), 0u);
            if (c.RxNum >= expected) {
                return;
            }
            pollfd p = {TransportGetSocket(transport), POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 30000), 0) << "no datagram within 30 s";
            (void)TransportReadDataFromNetwork(transport, 1, 0);
        }
    }

    struct Result {
        std::vector<uint32_t> read;
        uint32_t nacks = 0;
        uint32_t recovered = 0;
    };

    Result Run(uint32_t mode, uint32_t total)
    {
        Result r;
        TransSockAddr sRtp{}, sRtcp{}, rRtp{}, rRtcp{}, relay{};
        const uint32_t tsRtp = Transport(&sRtp);
        const uint32_t tsRtcp = Transport(&sRtcp);
        const uint32_t trRtp = Transport(&rRtp);
        const uint32_t trRtcp = Transport(&rRtcp);
        const int relayFd = Socket(&relay);
        EXPECT_EQ(TransportSetRemoteAddr(tsRtp, &relay, 0), 0u);
        EXPECT_EQ(TransportSetRemoteAddr(tsRtcp, &rRtcp, 0), 0u);
        EXPECT_EQ(TransportSetRemoteAddr(trRtcp, &sRtcp, 0), 0u);

        uint32_t send = 0, rx = 0, rtcpS = 0, rtcpR = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &send, 0x10100, 0), 0u);
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &rx, 0x10200, 0), 0u);
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcpS, 0x10300, 0), 0u);
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcpR, 0x10400, 0), 0u);
        EXPECT_EQ(RtpSetOriginalSeqNum(send, 0), 0u); // numbered from 1, as the rows count
        EXPECT_EQ(RtpSetPayload(send, 96), 0u);
        EXPECT_EQ(RtpConfigCache(send, RTP_CACHE_NACK), 0u);
        EXPECT_EQ(RtpConfigCache(rx, mode), 0u);
        EXPECT_EQ(RtpConfigTransport(send, tsRtp), 0u);
        EXPECT_EQ(RtpConfigTransport(rx, trRtp), 0u);
        EXPECT_EQ(RtcpConfigTransport(rtcpS, tsRtcp), 0u);
        EXPECT_EQ(RtcpConfigTransport(rtcpR, trRtcp), 0u);
        EXPECT_EQ(RtcpAttachRtpChannel(rtcpS, send), 0u);
        EXPECT_EQ(RtcpAttachRtpChannel(rtcpR, rx), 0u);
        EXPECT_EQ(RtpSetIsRunning(send, 1), 0u);
        EXPECT_EQ(RtpSetIsRunning(rx, 1), 0u);
        EXPECT_EQ(TransportAttachTxAddr(tsRtp, RtpComSlotOf(send), &relay), 0u);
        EXPECT_EQ(TransportUserControl(trRtp, rx, 1), 0u);
        EXPECT_EQ(TransportUserControl(trRtcp, rtcpR, 1), 0u);
        EXPECT_EQ(TransportUserControl(tsRtcp, rtcpS, 1), 0u);

        // Index of a number's first passage: drop, hold back behind a later one, or send twice.
        const std::vector<uint16_t> drops = {5, 17, 18, 40, 41, 42, 77};
        const std::vector<std::pair<uint16_t, uint16_t>> holds = {{10, 11}, {25, 28}, {60, 63}};
        const std::vector<uint16_t> twice = {33, 50};
        std::vector<uint32_t> seen(total + 100, 0);
        std::vector<Bytes> held(total + 100);
        uint32_t relayed = 0;
        uint32_t rtcpToSender = 0;
        uint16_t next = 1;
        uint8_t buf[2048];
        const uint32_t steps = total / 4 + 40;
        for (uint32_t step = 0; step < steps; ++step) {
            for (int k = 0; k < 4; ++k, ++next) {
                QueueBuffer *b = RtpApiAllocBuffer();
                const Bytes pkt = Rtp(next, 0x1234, 40);
                std::memcpy(b->data, pkt.data(), pkt.size());
                b->len = static_cast<uint32_t>(pkt.size());
                EXPECT_EQ(RtpPutSendBuffer(send, b, RTP_PUT_FLAGS_OTHER), 0u);
            }
            (void)TransportSendBudget(tsRtp, nullptr, 0);
            for (;;) {
                const ssize_t n = recv(relayFd, buf, sizeof(buf), 0);
                if (n < 12) {
                    break;
                }
                const uint16_t seq = static_cast<uint16_t>((buf[2] << 8) | buf[3]);
                const bool first = seq < seen.size() && seen[seq]++ == 0;
                const auto out = [&](const uint8_t *p, size_t len) {
                    ASSERT_EQ(sendto(relayFd, p, len, 0, reinterpret_cast<const sockaddr *>(&rRtp),
                                     sizeof(sockaddr_in)),
                              static_cast<ssize_t>(len));
                    relayed += 1;
                };
                if (first && std::find(drops.begin(), drops.end(), seq) != drops.end()) {
                    continue;
                }
                bool kept = false;
                for (const auto &h : holds) {
                    if (first && seq == h.first) {
                        held[seq].assign(buf, buf + n);
                        kept = true;
                    }
                }
                if (kept) {
                    continue;
                }
                out(buf, static_cast<size_t>(n));
                for (const auto &h : holds) {
                    if (first && seq == h.second && !held[h.first].empty()) {
                        out(held[h.first].data(), held[h.first].size());
                    }
                }
                if (first && std::find(twice.begin(), twice.end(), seq) != twice.end()) {
                    out(buf, static_cast<size_t>(n));
                }
            }
            Drain(trRtp, relayed);
            AdvanceMs(10);
            RtpTransportTick(rx, 10000);
            RtcpTransportTick(rtcpR, 10000);
            if (step % 50 == 0) {
                RtcpNetworkFeedback(rtcpS);
                RtcpNetworkFeedback(rtcpR);
                (void)TransportSendBudget(tsRtcp, nullptr, TRANS_PORT_RTCP);
                TransCounters sent{};
                EXPECT_EQ(TransportGetCounters(tsRtcp, &sent), 0u);
                Drain(trRtcp, sent.TxNum);
            }
            // The receiver's reports and NACKs reach the sender, which queues the packets again.
            TransCounters before{};
            EXPECT_EQ(TransportGetCounters(trRtcp, &before), 0u);
            (void)TransportSendBudget(trRtcp, nullptr, TRANS_PORT_RTCP);
            TransCounters after{};
            EXPECT_EQ(TransportGetCounters(trRtcp, &after), 0u);
            r.nacks += after.TxNum - before.TxNum;
            rtcpToSender = after.TxNum;
            Drain(tsRtcp, rtcpToSender);
            RtpTransportTick(send, 10000);
            QueueBuffer *got = nullptr;
            while (RtpRecvBuffer(rx, &got, RTP_READ_IN_ORDER) == 0) {
                r.read.push_back((uint32_t{got->data[2]} << 8) | got->data[3]);
                (void)RtpApiFreeBuffer(got);
            }
        }
        r.recovered = Record(rx)->stats.recoveredPackets;
        return r;
    }
};

TEST_F(RtpSessionTest, ARelayedStreamIsReadBackInOrder)
{
    const uint32_t total = 200;
    const std::vector<uint32_t> dropped = {5, 17, 18, 40, 41, 42, 77};
    struct Row {
        const char *name;
        uint32_t mode;
        bool complete;
    } rows[] = {{"Nack", RTP_CACHE_NACK, true}, {"Arq", RTP_CACHE_ARQ, true}, {"Sort", RTP_CACHE_SORT, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The relay's losses come in runs of up to 3 early in the stream, where the 5 % ARQ rule
        // would hold back the second and third of a run for a while.
        RtpSetResendRateThreshold(row.mode == RTP_CACHE_ARQ ? 30u : RTP_RESEND_RATE_THRESHOLD_DEFAULT);
        const Result r = Run(row.mode, total);
        std::vector<uint32_t> expected;
        for (uint32_t s = 1; s <= total; ++s) {
            if (row.complete || std::find(dropped.begin(), dropped.end(), s) == dropped.end()) {
                expected.push_back(s);
            }
        }
        ASSERT_GE(r.read.size(), expected.size());
        EXPECT_EQ(std::vector<uint32_t>(r.read.begin(), r.read.begin() + static_cast<long>(expected.size())),
                  expected);
        if (row.complete) {
            EXPECT_GE(r.recovered, dropped.size());
        } else {
            EXPECT_EQ(r.recovered, 0u);
        }
        if (row.mode == RTP_CACHE_NACK) {
            EXPECT_GT(r.nacks, 0u);
        }
        RtpComResetForTest();
        ASSERT_EQ(RtpInit(), 0u);
    }
}

TEST_F(RtcpTest, TsharkReadsEveryCompoundPacketWeQueue)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    const uint32_t send = Channel(RTP_COM_DIR_SEND, 0xA);
    const uint32_t id = Channel(RTP_COM_DIR_RECV, kSsrc);
    ASSERT_EQ(RtpConfigCache(id, RTP_CACHE_NACK), 0u);
    FeedSeqs(id, {1, 2, 3, 5, 6, 9, 10});
    ASSERT_EQ(RtcpSetAntiLoss(rtcp_, 1), 0u);
    RtcpNetworkFeedback(rtcp_);                                  // SR with a block, CTLN
    RtpTransportTick(id, 1000);                                  // RR, generic NACK
    ASSERT_EQ(RtcpSendPSFB(rtcp_, id, RTCP_PSFB_PLI), 0u);       // SR, PLI
    ASSERT_EQ(RtcpSendPSFB(rtcp_, id, RTCP_PSFB_FIR), 0u);       // SR, FIR
    ASSERT_EQ(RtcpSendRtpFB(rtcp_, send, RTCP_RTPFB_TMMBR, 2000), 0u);
    ASSERT_EQ(RtcpSendRtpFB(rtcp_, send, RTCP_RTPFB_TMMBN, 1500), 0u);
    std::vector<RtcpFlowEntry> flows(33);
    for (uint32_t k = 0; k < flows.size(); ++k) {
        flows[k].ssrc = 0x100 + k;
        flows[k].kbps = 100 * (k + 1);
    }
    ASSERT_EQ(RtcpSendCompFeekBack(rtcp_, RTCP_RTPFB_TMMBR, flows.data(), 33), 0u);
    EXPECT_EQ(EngineLogged("Send multi flow request, ssrc:"), 32u);
    EXPECT_EQ(EngineLogged("Send multi flow request, ssrc:0x11f, rate:3200"), 1u);
    EXPECT_EQ(Rec()->recvTable.entries[0].iframeCount, 2u);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 7u);
    // The multi-flow request: an RR (the send channel has sent nothing), the SDES chunk, then a
    // TMMBR of 32 entries.
    ASSERT_EQ(q[6][9], RTCP_PT_SDES);
    EXPECT_EQ(q[6].size(), 8u + PacketLen(q[6].data() + 8) + 12u + 32u * 8u);

    vyra::test::TempDir dir("rtcptshark");
    mptest::PcapWriter pcap;
    for (const Bytes &p : q) {
        pcap.Add(40001, p.data(), p.size());
    }
    const std::string file = dir / "rtcp.pcap";
    ASSERT_TRUE(pcap.Write(file));
    const std::string base = "tshark -n -r " + file + " -d udp.port==40001,rtcp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> rows =
        vyra::test::OutputLines(base + " -T fields -E separator='|' -e rtcp.pt -e rtcp.app.name -e rtcp.rtpfb.fmt -e rtcp.psfb.fmt "
                     "-e rtcp.rtpfb.nack_pid 2>/dev/null");
    const std::vector<std::string> expect = {
        "201,202,204|CTLN|||", "201,202,205||1||4,7,8", "201,202,206|||1|", "201,202,206|||4|",
        "201,202,205||3||",    "201,202,205||4||",      "201,202,205||3||",
    };
    EXPECT_EQ(rows, expect);
    // As RFC 3550 and 4585 want them: every packet with a sender SSRC names one, and every
    // compound packet carries the CNAME.
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y 'rtcp.senderssrc == 0' 2>/dev/null").empty());
    EXPECT_EQ(vyra::test::OutputLines(base + " -Y 'rtcp.sdes.type == 1 && rtcp.sdes.length > 0' 2>/dev/null").size(),
              q.size());
}

// An SR of a send channel that has sent, read by tshark on the real clock: its NTP time is the
// wall clock's, its RTP timestamp the newest packet's moved on by the time since, at 90 kHz.
TEST_F(RtcpTest, TsharkMapsTheSenderReportsRtpTimeToWallTime)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    RtpUtilSetClockForTest(nullptr);
    const uint32_t send = Channel(RTP_COM_DIR_SEND, 0xA);
    ASSERT_EQ(RtpSetClockRate(send, 90000), 0u);
    {
        RtpComInstance *slot = RtpComLock(send);
        auto *rtp = static_cast<RtpInstance *>(slot->object);
        rtp->stats.packets = 10;
        rtp->lastSentTimestamp = 123456;
        rtp->lastSentTimeUs = RtpUtilGetUsTime() - 500000; // half a second ago
        RtpComUnlock(slot);
    }
    const time_t before = time(nullptr);
    RtcpNetworkFeedback(rtcp_);
    const time_t after = time(nullptr);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    vyra::test::TempDir dir("rtcpsr");
    mptest::PcapWriter pcap;
    pcap.Add(40001, q[0].data(), q[0].size());
    const std::string file = dir / "sr.pcap";
    ASSERT_TRUE(pcap.Write(file));
    const std::vector<std::string> rows = vyra::test::OutputLines(
        "tshark -n -r " + file + " -d udp.port==40001,rtcp -T fields -E separator='|' -e rtcp.senderssrc "
        "-e rtcp.timestamp.ntp.msw -e rtcp.timestamp.rtp -e rtcp.sdes.text 2>/dev/null");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string> f = [&] {
        std::vector<std::string> out;
        std::string cell;
        for (char c : rows[0] + "|") {
            if (c == '|') {
                out.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        return out;
    }();
    ASSERT_EQ(f.size(), 4u) << rows[0];
    EXPECT_EQ(f[0], "0x0000000a");
    const long long ntp = std::stoll(f[1]);
    EXPECT_GE(ntp, static_cast<long long>(before) + 2208988800LL - 1);
    EXPECT_LE(ntp, static_cast<long long>(after) + 2208988800LL + 1);
    const long long rtpTime = std::stoll(f[2]);
    EXPECT_GE(rtpTime, 123456 + 45000); // at least the half second since the newest packet
    EXPECT_LT(rtpTime, 123456 + 45000 + 90000 * 30LL);
    EXPECT_NE(f[3].find("@corvalink"), std::string::npos) << f[3];
}

TEST_F(RtcpTest, ArqProbesAreEchoedAndOldAnswersRefused)
{
    TransSockAddr peer{};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockets_.push_back(fd);
    TransSockAddr any = mptest::V4("127.0.0.1", 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof(sockaddr_in)), 0);
    socklen_t len = sizeof(peer);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&peer), &len), 0);
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &peer, 0), 0u);
    const auto wire = [&] {
        pollfd p = {fd, POLLIN, 0};
        Bytes b(2048);
        if (poll(&p, 1, 30000) <= 0) {
            return Bytes();
        }
        const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    };
    // A probe request comes back with only its sub-type changed.
    RtpArqInfo info{};
    info.kind = RTP_ARQ_PROBE;
    info.subType = RTP_ARQ_PROBE_REQUEST;
    info.timeMs = 0x01020304;
    Bytes probe(RTP_ARQ_LEN);
    ASSERT_EQ(RtpPackArq(probe.data(), RTP_ARQ_LEN, &info), RTP_ARQ_LEN);
    probe[60] = 0x77; // bytes the packer leaves zero come back as they came
    EXPECT_EQ(Offer(probe), 0u);
    const Bytes echo = wire();
    ASSERT_EQ(echo.size(), RTP_ARQ_LEN);
    RtpArqInfo back{};
    ASSERT_EQ(RtpUnpackArq(echo.data(), static_cast<uint32_t>(echo.size()), &back), 0u);
    EXPECT_EQ(back.subType, RTP_ARQ_PROBE_ANSWER);
    size_t differing = 0;
    for (size_t i = 0; i < echo.size(); ++i) {
        differing += echo[i] != probe[i] ? 1u : 0u;
    }
    EXPECT_EQ(differing, 1u);
    // Answers: 100 ms old sets the round trip, 3500 ms old is refused.
    mptest::ClearLogs();
    info.subType = RTP_ARQ_PROBE_ANSWER;
    info.timeMs = RtpUtilGetMsTime() - 100;
    ASSERT_EQ(RtpPackArq(probe.data(), RTP_ARQ_LEN, &info), RTP_ARQ_LEN);
    EXPECT_EQ(Offer(probe), 0u);
    EXPECT_EQ(RtcpGetRtt(rtcp_), 100u);
    EXPECT_EQ(mptest::Logged("ARQ ttl=100 ms"), 1u);
    info.timeMs = RtpUtilGetMsTime() - 3500;
    ASSERT_EQ(RtpPackArq(probe.data(), RTP_ARQ_LEN, &info), RTP_ARQ_LEN);
    EXPECT_EQ(Offer(probe), 0u);
    EXPECT_EQ(RtcpGetRtt(rtcp_), 100u);
    EXPECT_EQ(mptest::Logged("ttl(3500) is error"), 1u);
    // 83 bytes are no ARQ packet; a probe of our own goes out raw.
    probe.pop_back();
    EXPECT_EQ(Offer(probe), 0u);
    EXPECT_EQ(mptest::Logged("Wrong ARQ format"), 1u);
    ASSERT_EQ(RtcpArqReqTTL(rtcp_), 0u);
    const Bytes own = wire();
    ASSERT_EQ(RtpUnpackArq(own.data(), static_cast<uint32_t>(own.size()), &back), 0u);
    EXPECT_EQ(back.kind, RTP_ARQ_PROBE);
    EXPECT_EQ(back.subType, RTP_ARQ_PROBE_REQUEST);
    EXPECT_EQ(back.timeMs, RtpUtilGetMsTime());
    // A recovery list as ARQ requests: one per entry, mask doubled plus the first.
    RtpRecoveryList list{};
    list.count = 2;
    list.entries[0] = {10, 0x0002};
    list.entries[1] = {27, 0};
    ASSERT_EQ(RtcpArqReqRecovery(rtcp_, &list), 0u);
    const Bytes a = wire();
    const Bytes b = wire();
    ASSERT_EQ(RtpUnpackArq(a.data(), static_cast<uint32_t>(a.size()), &back), 0u);
    EXPECT_EQ(back.kind, RTP_ARQ_REQUEST);
    EXPECT_EQ(back.firstSeq, 10u);
    EXPECT_EQ(back.mask, 0x0005u);
    ASSERT_EQ(RtpUnpackArq(b.data(), static_cast<uint32_t>(b.size()), &back), 0u);
    EXPECT_EQ(back.firstSeq, 27u);
    EXPECT_EQ(back.mask, 1u);
}

TEST_F(RtcpTest, FeedbackOneByteShortIsIgnored)
{
    const uint32_t send = Channel(RTP_COM_DIR_SEND, 0xA);
    ASSERT_EQ(RtpConfigCache(send, RTP_CACHE_NACK), 0u);
    // Each packet's header claims one word less than its type needs.
    const auto shortOf = [](const Bytes &full) {
        Bytes b(full.begin(), full.end() - 4);
        b[3] = static_cast<uint8_t>(b.size() / 4 - 1);
        return b;
    };
    Bytes fir(20);
    ASSERT_EQ(RtcpPackFir(fir.data(), 20, 0xA, 1), 20u);
    Bytes nack(16);
    const RtcpNackItem item = {5, 0};
    ASSERT_EQ(RtcpPackNack(nack.data(), 16, 1, 0xA, &item, 1), 16u);
    const struct {
        const char *name;
        Bytes full;
    } rows[] = {{"PLI", Pli(0xA)}, {"FIR", fir}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        g_seen.fir.clear();
        EXPECT_EQ(Offer(shortOf(r.full)), 0u);
        EXPECT_TRUE(g_seen.fir.empty());
        EXPECT_EQ(Offer(r.full), 0u);
        EXPECT_EQ(g_seen.fir.size(), 1u);
    }
    // A NACK without its item asks for nothing (the sender has nothing cached anyway) and is no
    // mismatch; the whole one is handed to the channel.
    EXPECT_EQ(Offer(shortOf(nack)), 0u);
    EXPECT_EQ(Offer(nack), 0u);
}

uint32_t g_sentEvents = 0;
void OnSent(void *, uint32_t, uint32_t event, QueueBuffer *, uint32_t, uint32_t, uint16_t)
{
    g_sentEvents += event == RTCP_NOTIFY_SENT ? 1u : 0u;
}

TEST_F(RtcpTest, ApplicationBytesFollowAnSrAndSendingNotifies)
{
    const uint32_t send = Channel(RTP_COM_DIR_SEND, 0xA);
    HasSent(send);
    ASSERT_EQ(RtcpSetStreamNotify(rtcp_, OnSent), 0u);
    g_sentEvents = 0;
    const Bytes app = {0x80, RTCP_PT_APP, 0, 2, 0, 0, 0, 0xA, 'S', 'W', 'H', 'O'};
    ASSERT_EQ(RtcpSendApplicationSpecPkt(rtcp_, send, app.data(), static_cast<uint32_t>(app.size())), 0u);
    // Bytes that do not fit the buffer are left out; the SR still goes.
    const Bytes huge(70000, 0x11);
    ASSERT_EQ(RtcpSendApplicationSpecPkt(rtcp_, send, huge.data(), static_cast<uint32_t>(huge.size())), 0u);
    EXPECT_EQ(Rec()->sendTable.entries[0].appCount, 2u);
    const std::vector<Bytes> q = Queued();
    ASSERT_EQ(q.size(), 2u);
    ASSERT_GT(q[0].size(), 32u);
    ASSERT_EQ(q[0][29], RTCP_PT_SDES);
    const uint32_t head = 28u + PacketLen(q[0].data() + 28); // the SR and the SDES chunk
    EXPECT_EQ(q[0].size(), head + app.size());
    EXPECT_EQ(Bytes(q[0].begin() + head, q[0].end()), app);
    EXPECT_EQ(q[1].size(), head);
    EXPECT_EQ(g_sentEvents, 2u);
    EXPECT_EQ(Rec()->sendCalls, 2u);
    // Without a transport nothing is queued.
    uint32_t lone = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &lone, 0x30301, 0), 0u);
    EXPECT_EQ(RtcpSendPSFB(lone, send, RTCP_PSFB_PLI), 1u);
    RtcpNetworkFeedback(lone);
    QueueBuffer *b = nullptr;
    EXPECT_EQ(RtcpSendData(lone, &b), 1u);
    EXPECT_EQ(mptest::Logged("Invaild transport, rtcp"), 1u);
}

// One session under real threads: packets arriving on the RTP transport, RTCP arriving on the
// RTCP transport, the tick with its rounds and reports, and a reader, all at once.
TEST_F(RtpSessionTest, ReceiveTickRtcpAndReadsRunTogether)
{
    constexpr uint32_t kPackets = 2000;
    TransSockAddr rRtp{}, rRtcp{}, peer{};
    const uint32_t trRtp = Transport(&rRtp);
    const uint32_t trRtcp = Transport(&rRtcp);
    const int peerFd = Socket(&peer);
    int big = 8 << 20;
    (void)setsockopt(TransportGetSocket(trRtp), SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    ASSERT_EQ(TransportSetRemoteAddr(trRtcp, &peer, 0), 0u);
    uint32_t rx = 0, rtcp = 0, send = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &rx, 0x10200, 0), 0u);
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &send, 0x10100, 0), 0u);
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcp, 0x10300, 0), 0u);
    ASSERT_EQ(RtpConfigCache(rx, RTP_CACHE_NACK), 0u);
    ASSERT_EQ(RtpConfigTransport(rx, trRtp), 0u);
    ASSERT_EQ(RtcpConfigTransport(rtcp, trRtcp), 0u);
    ASSERT_EQ(TransportUserControl(trRtp, rx, 1), 0u);
    ASSERT_EQ(TransportUserControl(trRtcp, rtcp, 1), 0u);
    ASSERT_EQ(RtcpAttachRtpChannel(rtcp, rx), 0u);
    ASSERT_EQ(RtcpAttachRtpChannel(rtcp, send), 0u);
    ASSERT_EQ(RtpSetIsRunning(rx, 1), 0u);
    ASSERT_EQ(RtpSetIsRunning(send, 1), 0u);
    ASSERT_EQ(RtpSetSsrcValue(send, 0xA, 0), 0u);
    ASSERT_EQ(RtcpSetFirNotify(rtcp, [](void *, uint32_t) {}), 0u);

    std::atomic<bool> sent{false};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> rtcpSent{0};
    std::atomic<uint32_t> sentCount{0};
    std::atomic<uint32_t> readCount{0};
    std::thread sender([&] {
        for (uint32_t s = 1; s <= kPackets; ++s) {
            sentCount = s;
            const Bytes p = Rtp(static_cast<uint16_t>(s), kSsrc, 100);
            (void)sendto(peerFd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr *>(&rRtp), sizeof(sockaddr_in));
            if (s % 20 == 0) {
                usleep(200);
            }
        }
        sent = true;
    });
    std::thread rtcpPeer([&] {
        Bytes pli(12);
        (void)RtcpPackPli(pli.data(), 12, 0xA);
        while (!stop.load()) {
            (void)sendto(peerFd, pli.data(), pli.size(), 0, reinterpret_cast<const sockaddr *>(&rRtcp),
                         sizeof(sockaddr_in));
            rtcpSent += 1;
            usleep(2000);
        }
    });
    const auto pump = [&](uint32_t transport) {
        while (!stop.load()) {
            pollfd p = {TransportGetSocket(transport), POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                (void)TransportReadDataFromNetwork(transport, 1, 0);
            }
        }
    };
    std::thread rtpReader(pump, trRtp);
    std::thread rtcpReader(pump, trRtcp);
    std::thread ticker([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            // The stream's clock runs while the reader keeps up: a reader the machine starved for
            // a second of this clock would rightly find its unread packets given up by the cache.
            if (sentCount.load() - readCount.load() > 256u) {
                usleep(500);
                continue;
            }
            AdvanceMs(1);
            RtpTransportTick(rx, 1000);
            RtcpTransportTick(rtcp, 1000);
            if (++n % 100 == 0) {
                RtcpNetworkFeedback(rtcp);
                (void)TransportSendBudget(trRtcp, nullptr, TRANS_PORT_RTCP);
            }
            usleep(500);
        }
    });
    std::vector<uint32_t> read;
    for (int i = 0; i < 60000 && read.size() < kPackets; ++i) { // ends as soon as all are read
        QueueBuffer *b = nullptr;
        while (RtpRecvBuffer(rx, &b, RTP_READ_IN_ORDER) == 0) {
            read.push_back(b->extSeq);
            (void)RtpApiFreeBuffer(b);
        }
        readCount = static_cast<uint32_t>(read.size());
        char text[256];
        (void)RtpChannelLogPrint(rx, text, sizeof(text));
        usleep(500);
    }
    stop = true;
    sender.join();
    rtcpPeer.join();
    rtpReader.join();
    rtcpReader.join();
    ticker.join();
    EXPECT_TRUE(sent.load());
    ASSERT_EQ(read.size(), kPackets);
    for (uint32_t i = 0; i < kPackets; ++i) {
        ASSERT_EQ(read[i], i + 1u);
    }
    uint32_t got = 0;
    ASSERT_EQ(RtcpGetRecvCount(rtcp, &got), 0u);
    EXPECT_GT(got, 0u);
}

} // namespace
} // namespace rtprecv
