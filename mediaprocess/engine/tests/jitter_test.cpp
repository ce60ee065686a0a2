// The receive jitter buffer over buffers of a real RTP pool: ordering and its notifications,
// late packets, the sorting range, recovery entries, the time window, discard and reset, and a
// reference model (a std::map) fed the same random arrivals, compared packet for packet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_rtp_com.h"
#include "vyra_test_shm.h"

namespace {

uint32_t g_nowMs = 1000;

void TestClock(timespec *now)
{
    now->tv_sec = g_nowMs / 1000;
    now->tv_nsec = static_cast<long>(g_nowMs % 1000) * 1000000L;
}

class JitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = "mpjb" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(prefix_.c_str());
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(RtpPoolAttachServer(map), 0);
        RtpPoolCreate(600);
        g_nowMs = 1000;
        RtpUtilSetClockForTest(TestClock);
        mptest::ClearLogs();
        RtpComSetPrintFunc(mptest::CaptureLog);
        RtpComSetDebugSwitch(RTP_LOG_COMMON, 4, 1);
        RtpJbInitList(&data_);
        RtpJbInitList(&recover_);
        Create(0);
    }
    void TearDown() override
    {
        RtpDestroyJitterBuffer(&jb_);
        EXPECT_EQ(jb_, nullptr);
        // Every buffer the test took from the pool is back: nothing leaked, nothing kept twice.
        for (QueueBuffer *b : allocated_) {
            EXPECT_EQ(b->refCount, 0u) << "seq " << b->extSeq;
        }
        RtpComSetDebugSwitch(RTP_LOG_COMMON, 4, 0);
        RtpUtilSetClockForTest(nullptr);
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
    }
    void Create(uint32_t margin)
    {
        RtpDestroyJitterBuffer(&jb_);
        const RtpJbCallbacks cb = {
            [](void *u, uint32_t first, uint32_t n) {
                Self(u)->events_.push_back("gap " + std::to_string(first) + " " + std::to_string(n));
            },
            [](void *u, QueueBuffer *p) { Self(u)->events_.push_back("fill " + std::to_string(p->extSeq)); },
            [](void *u, QueueBuffer *p) { Self(u)->events_.push_back("dup " + std::to_string(p->extSeq)); },
            [](void *u, QueueBuffer *p) { Self(u)->events_.push_back("new " + std::to_string(p->extSeq)); },
            [](void *u, QueueBuffer *p) { Self(u)->events_.push_back("late " + std::to_string(p->extSeq)); },
        };
        ASSERT_EQ(RtpCreateJitterBuffer(this, &data_, &recover_, &cb, margin, &jb_), 0u);
    }
    static JitterTest *Self(void *u)
    {
        return static_cast<JitterTest *>(u);
    }
    QueueBuffer *Packet(uint32_t seq, uint32_t len = 100)
    {
        QueueBuffer *p = RtpApiAllocBuffer();
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            p->extSeq = seq;
            p->len = len;
            allocated_.push_back(p);
        }
        return p;
    }
    // Inserts a new packet of seq; a refused one is freed as its owner would. 0 or 1.
    uint32_t Add(uint32_t seq, uint32_t len = 100, QueueBuffer **out = nullptr)
    {
        QueueBuffer *p = Packet(seq, len);
        const uint32_t r = RtpAddData2SeqBuff(jb_, p);
        if (r != 0) {
            (void)RtpApiFreeBuffer(p);
            p = nullptr;
        }
        if (out != nullptr) {
            *out = p;
        }
        return r;
    }
    std::vector<uint32_t> Held()
    {
        std::vector<uint32_t> seqs;
        for (QueueBuffer *p = RtpJbFirstPacket(jb_); p != nullptr; p = RtpJbNextPacket(p)) {
            seqs.push_back(p->extSeq);
        }
        return seqs;
    }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> e;
        e.swap(events_);
        return e;
    }

    std::string prefix_;
    RtpPacketList data_;
    RtpPacketList recover_;
    RtpJitterBuffer *jb_ = nullptr;
    std::vector<std::string> events_;
    std::vector<QueueBuffer *> allocated_;
};

using Events = std::vector<std::string>;
using Seqs = std::vector<uint32_t>;

TEST_F(JitterTest, AGapIsReportedAfterTheNewPacketAndALaterNumberFillsWithItsSuccessorsArrival)
{
    EXPECT_EQ(Add(10), 0u);
    g_nowMs = 1005;
    QueueBuffer *twelve = nullptr;
    EXPECT_EQ(Add(12, 100, &twelve), 0u);
    EXPECT_EQ(TakeEvents(), (Events{"new 10", "new 12", "gap 11 1"}));
    EXPECT_EQ(twelve->allocTimeMs, 1005u);

    g_nowMs = 1090;
    QueueBuffer *eleven = nullptr;
    EXPECT_EQ(Add(11, 100, &eleven), 0u);
    EXPECT_EQ(TakeEvents(), (Events{"fill 11"}));
    EXPECT_EQ(eleven->allocTimeMs, 1005u);
    EXPECT_EQ(Held(), (Seqs{10, 11, 12}));
    EXPECT_EQ(RtpJbPrevPacket(twelve), eleven);
    EXPECT_EQ(RtpJbDataCount(jb_), 3u);

    EXPECT_EQ(Add(11), 1u);
    EXPECT_EQ(TakeEvents(), (Events{"dup 11"}));
}

TEST_F(JitterTest, ANumberBelowTheFirstIsPutInFrontOfFourButIsLateBehindFive)
{
    struct Case {
        uint32_t held;
        bool late;
    } cases[] = {{1, false}, {4, false}, {5, true}, {9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        RtpResetJitterBuffer(jb_, nullptr);
        for (uint32_t i = 0; i < c.held; ++i) {
            g_nowMs = 2000 + i;
            ASSERT_EQ(Add(100 + i), 0u);
        }
        (void)TakeEvents();
        mptest::ClearLogs();
        QueueBuffer *p = nullptr;
        EXPECT_EQ(Add(97, 321, &p), c.late ? 1u : 0u);
        if (c.late) {
            EXPECT_EQ(TakeEvents(), (Events{"late 97"}));
            EXPECT_EQ(jb_->latePackets, 1u);
            EXPECT_EQ(jb_->lateBytes, 321u);
            EXPECT_EQ(mptest::Logged("Timeout packet!"), 1u);
            EXPECT_EQ(RtpJbFirstPacket(jb_)->extSeq, 100u);
        } else {
            EXPECT_EQ(TakeEvents(), (Events{"new 97"}));
            EXPECT_EQ(RtpJbFirstPacket(jb_), p);
            EXPECT_EQ(p->allocTimeMs, 2000u); // the arrival of the packet it stands in front of
            EXPECT_EQ(RtpJbDataCount(jb_), c.held + 1);
        }
    }
}

TEST_F(JitterTest, ANumberBeyondTheSortingRangeStartsOver)
{
    struct Case {
        uint32_t margin;
        uint32_t ahead; // above the first held number
        bool reset;
    } cases[] = {{100, 3899, false}, {100, 3900, true}, {0, 3999, false}, {0, 4000, true}, {0, 70000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ahead);
        Create(c.margin);
        ASSERT_EQ(Add(5000), 0u);
        ASSERT_EQ(Add(5001), 0u);
        ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 5003, 1), nullptr);
        (void)TakeEvents();
        mptest::ClearLogs();
        EXPECT_EQ(Add(5000 + c.ahead), 0u);
        if (c.reset) {
            EXPECT_EQ(Held(), (Seqs{5000 + c.ahead}));
            EXPECT_EQ(recover_.count, 0u);
            EXPECT_EQ(TakeEvents(), (Events{"new " + std::to_string(5000 + c.ahead)}));
            EXPECT_EQ(mptest::Logged("Max seq sort reached reset JB new_seq=" + std::to_string(5000 + c.ahead) +
                                     " min_seq=5000"),
                      1u);
        } else {
            EXPECT_EQ(Held(), (Seqs{5000, 5001, 5000 + c.ahead}));
            EXPECT_EQ(recover_.count, 1u);
        }
    }
}

TEST_F(JitterTest, ARecoveryEntryAdoptsTheDataPacketOfItsNumber)
{
    ASSERT_EQ(Add(19), 0u);
    QueueBuffer *entry = RtpAddRecover2SeqBuff(jb_, 20, 0xCAFE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(RtpJbRecoverOfSeq(jb_, 20), entry);
    EXPECT_EQ(RtpJbPacketOfSeq(jb_, 20), nullptr);
    EXPECT_EQ(RtpJbNextRecover(jb_, RtpJbFirstPacket(jb_)), entry);
    mptest::ClearLogs();
    EXPECT_EQ(RtpAddRecover2SeqBuff(jb_, 20, 1), nullptr);
    EXPECT_EQ(RtpAddRecover2SeqBuff(jb_, 19, 1), nullptr);
    EXPECT_EQ(mptest::Logged("confilct idx=20"), 1u);
    EXPECT_EQ(mptest::Logged("confilct idx=19"), 1u);

    QueueBuffer *data = nullptr;
    ASSERT_EQ(Add(20, 100, &data), 0u);
    RtpJbRecoverHolder holder;
    ASSERT_EQ(RtpJbGetHolder(jb_, entry, &holder), 0u);
    EXPECT_EQ(holder.value, 0xCAFEu);
    EXPECT_EQ(holder.data, data);
    EXPECT_EQ(RtpJbPacketOfSeq(jb_, 20), data);
    EXPECT_EQ(Held(), (Seqs{19, 20}));
    EXPECT_EQ(RtpJbNextRecover(jb_, RtpJbFirstPacket(jb_)), nullptr);
    (void)TakeEvents();
    EXPECT_EQ(Add(20), 1u);
    EXPECT_EQ(TakeEvents(), (Events{"dup 20"}));

    // Freeing the number takes the entry and its data packet; the number is free again.
    EXPECT_EQ(RtpJbFreeSeq(jb_, 20), 0u);
    EXPECT_EQ(Held(), (Seqs{19}));
    EXPECT_EQ(recover_.count, 0u);
    EXPECT_NE(RtpAddRecover2SeqBuff(jb_, 20, 2), nullptr);
}

TEST_F(JitterTest, MarksAreCountedAndATakenPacketIsAloneAgain)
{
    EXPECT_EQ(RtpJbSetMark(jb_, 30, 1), 0u);
    EXPECT_EQ(RtpJbSetMark(jb_, 31, 2), 0u);
    EXPECT_EQ(RtpJbSetMark(jb_, 32, 3), 1u);
    EXPECT_EQ(jb_->markCount[0], 1u);
    EXPECT_EQ(jb_->markCount[1], 1u);
    QueueBuffer *p30 = nullptr;
    ASSERT_EQ(Add(30, 100, &p30), 0u);
    ASSERT_EQ(Add(31), 0u);
    ASSERT_EQ(Add(32), 0u);
    EXPECT_EQ(RtpJbGetMark(jb_, 30), 1u); // the packet keeps the number's mark

    QueueBuffer *taken = RtpJbTakePacket(jb_, 30);
    ASSERT_EQ(taken, p30);
    EXPECT_EQ(RtpApiNextBuffer(taken), nullptr);
    EXPECT_EQ(taken->chainHead, static_cast<void *>(&taken->chainNext));
    EXPECT_EQ(jb_->markCount[0], 0u);
    EXPECT_EQ(Held(), (Seqs{31, 32}));
    (void)RtpApiFreeBuffer(taken);

    EXPECT_EQ(RtpJbFreeSeq(jb_, 31), 2u);
    EXPECT_EQ(jb_->markCount[1], 0u);
    EXPECT_EQ(Held(), (Seqs{32}));
}

TEST_F(JitterTest, TheReleasePointMovesOnReadAndADiscardFreesBelowIt)
{
    for (uint32_t s = 50; s < 60; ++s) {
        ASSERT_EQ(Add(s), 0u);
    }
    EXPECT_EQ(RtpJbGetExactReleasePacket(jb_), nullptr);
    EXPECT_EQ(RtpJbGetReleasePacket(jb_, 1)->extSeq, 50u);
    EXPECT_EQ(jb_->releaseSeq, RTP_JB_NO_SEQ);
    EXPECT_EQ(RtpJbGetReleasePacket(jb_, 0)->extSeq, 50u);
    EXPECT_EQ(jb_->releaseSeq, 50u);
    RtpJbReleasePacket(jb_, RtpJbGetExactReleasePacket(jb_));
    EXPECT_EQ(RtpJbGetExactReleasePacket(jb_), nullptr);
    EXPECT_EQ(RtpJbGetReleasePacket(jb_, 0)->extSeq, 51u);

    // n = -1 means the newest ring number (59, recorded by the last insertion).
    RtpDiscardJitterBuffer(jb_, 3, RTP_JB_NO_SEQ);
    EXPECT_EQ(Held(), (Seqs{59}));
    EXPECT_EQ(jb_->releaseSeq, RTP_JB_NO_SEQ);
    RtpDiscardJitterBuffer(jb_, 3, 1000);
    EXPECT_EQ(Held(), (Seqs{59}));
}

TEST_F(JitterTest, AResetHandsOverThePacketsAboveTheReleasePoint)
{
    for (uint32_t s = 70; s < 75; ++s) {
        ASSERT_EQ(Add(s), 0u);
    }
    ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 76, 0), nullptr);
    ASSERT_EQ(Add(76), 0u);
    (void)RtpJbGetReleasePacket(jb_, 0);
    (void)RtpJbGetReleasePacket(jb_, 0);
    ASSERT_EQ(jb_->releaseSeq, 70u);
    jb_->releaseSeq = 72;
    RtpPacketList handover;
    RtpJbInitList(&handover);
    RtpResetJitterBuffer(jb_, &handover);
    EXPECT_EQ(RtpJbDataCount(jb_), 0u);
    EXPECT_EQ(recover_.count, 0u);
    Seqs moved;
    for (QueueBuffer *p = handover.next; p != nullptr; p = RtpJbNextPacket(p)) {
        moved.push_back(p->extSeq);
    }
    EXPECT_EQ(moved, (Seqs{73, 74, 76}));
    EXPECT_EQ(RtpJbPacketOfSeq(jb_, 73), nullptr);
    while (handover.next != nullptr) {
        QueueBuffer *p = handover.next;
        handover.next = RtpJbNextPacket(p);
        (void)RtpApiFreeBuffer(p);
    }
}

TEST_F(JitterTest, SixtyMsAtTenMsSpacingKeepsAboutEightyMsOfTicks)
{
    ASSERT_EQ(RtpJbGetJitterLength(jb_), 60u);
    for (uint32_t s = 1; s <= 60; ++s) {
        ASSERT_EQ(Add(s), 0u);
        RtpFlushJitterBuffer(jb_, 10000);
    }
    EXPECT_EQ(RtpJbLongMeanInterval(jb_), 10000u);
    EXPECT_LE(jb_->windowSumUs, 80000u);
    EXPECT_GE(jb_->windowSumUs, 70000u);
    EXPECT_EQ(RtpJbNewestRingSeq(jb_), 60u);
    // Packets behind the window start were freed; those inside it stay.
    EXPECT_EQ(RtpJbFirstPacket(jb_)->extSeq, RtpJbOldestRingSeq(jb_));
    EXPECT_GE(RtpJbDataCount(jb_), 8u);
    EXPECT_LE(RtpJbDataCount(jb_), 9u);
    // The rate window holds 60 ms: six packets.
    EXPECT_EQ(RtpJbMeanInterval(jb_), 10000u);
    EXPECT_EQ(jb_->ratePackets, 6u);
    RtpJbSetRateWindow(jb_, 20000);
    EXPECT_EQ(jb_->ratePackets, 2u);

    // Without new packets the window runs dry and the buffer starts over.
    mptest::ClearLogs();
    for (int i = 0; i < 20 && RtpJbDataCount(jb_) != 0; ++i) {
        RtpFlushJitterBuffer(jb_, 10000);
    }
    EXPECT_EQ(RtpJbDataCount(jb_), 0u);
    EXPECT_EQ(mptest::Logged("Reset jitter buffer"), 1u);
}

// A reader held up while the sender pauses (or a tick comes late) finds the window dry: the
// buffer starts over, but what the reader has not taken yet stays for it, in order, behind its
// read position, and later packets sort in after it.
TEST_F(JitterTest, AStartOverKeepsWhatTheReaderHasNotTaken)
{
    for (uint32_t s = 1; s <= 20; ++s) {
        ASSERT_EQ(Add(s), 0u);
        RtpFlushJitterBuffer(jb_, 1000);
    }
    ASSERT_EQ(RtpJbGetReleasePacket(jb_, 0)->extSeq, 1u);
    jb_->releaseSeq = 6; // the reader has taken 1 to 6
    mptest::ClearLogs();
    for (int i = 0; i < 200 && mptest::Logged("Reset jitter buffer") == 0; ++i) {
        RtpFlushJitterBuffer(jb_, 10000);
    }
    ASSERT_EQ(mptest::Logged("Reset jitter buffer"), 1u);
    Seqs unread;
    for (uint32_t s = 7; s <= 20; ++s) {
        unread.push_back(s);
    }
    ASSERT_EQ(Held(), unread);
    EXPECT_EQ(jb_->releaseSet, 1u);
    EXPECT_EQ(jb_->releaseSeq, 6u);
    EXPECT_EQ(RtpJbGetReleasePacket(jb_, 1)->extSeq, 7u);
    for (uint32_t s : unread) {
        EXPECT_EQ(RtpJbPacketOfSeq(jb_, s)->extSeq, s);
    }
    ASSERT_EQ(Add(21), 0u);
    RtpFlushJitterBuffer(jb_, 1000);
    unread.push_back(21);
    EXPECT_EQ(Held(), unread);
}

TEST_F(JitterTest, TheVariantWithoutCallbacksRefusesWhatItCannotSort)
{
    Create(100);
    ASSERT_EQ(Add(500), 0u);
    (void)TakeEvents();
    QueueBuffer *p = Packet(503);
    RtpJbPlacement r = RtpAddData2SeqBuffWithoutCallback(jb_, p);
    EXPECT_EQ(r.refused, 0u);
    EXPECT_EQ(r.before, nullptr);
    QueueBuffer *q = Packet(501);
    r = RtpAddData2SeqBuffWithoutCallback(jb_, q);
    EXPECT_EQ(r.refused, 0u);
    EXPECT_EQ(r.before, p);
    for (uint32_t seq : {499u, 503u, 500u + 3900u}) {
        QueueBuffer *x = Packet(seq);
        EXPECT_EQ(RtpAddData2SeqBuffWithoutCallback(jb_, x).refused, 1u) << seq;
        (void)RtpApiFreeBuffer(x);
    }
    EXPECT_EQ(mptest::Logged("Can not sort this seq=4400 min=500 max range=4000"), 1u);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Held(), (Seqs{500, 501, 503}));
}

// ---- Reference model ----------------------------------------------------------------------

// The text of a number as the buffer reports it: its low 32 bits.
std::string N(uint64_t s)
{
    return std::to_string(static_cast<uint32_t>(s));
}

// What the buffer must do with each arrival, written from the ordering rules alone. It knows the
// true (64-bit) number of each packet, so it never has to guess across 2^32; the buffer sees only
// the low 32 bits.
struct Model {
    uint64_t range;
    std::map<uint64_t, QueueBuffer *> held;
    std::set<uint64_t> recovering; // numbers with a recovery entry
    std::vector<std::string> events;

    bool Add(uint64_t s, QueueBuffer *p)
    {
        if (held.count(s) != 0) {
            events.push_back("dup " + N(s));
            return false;
        }
        if (held.empty()) {
            held[s] = p;
            events.push_back("new " + N(s));
            return true;
        }
        const uint64_t first = held.begin()->first;
        const uint64_t last = held.rbegin()->first;
        if (s < first) {
            if (held.size() > 4 || last - s + 1 > range) {
                events.push_back("late " + N(s));
                return false;
            }
            held[s] = p;
            events.push_back("new " + N(s));
            return true;
        }
        if (s < last) {
            held[s] = p;
            events.push_back("fill " + N(s));
            return true;
        }
        if (s - first + 1 > range) {
            held.clear();
            recovering.clear();
            held[s] = p;
            events.push_back("new " + N(s));
            return true;
        }
        held[s] = p;
        events.push_back("new " + N(s));
        if (s != last + 1) {
            events.push_back("gap " + N(last + 1) + " " + N(s - last - 1));
        }
        return true;
    }
};

// Arrivals of a stream with loss, reordering, duplicates, a few old packets and now and then a
// jump: of about the sorting range, or (bigPct in 1000) a large one of up to 2^29. No arrival lies
// 2^31 or more behind the newest one: no 32-bit numbering can tell such a packet from a new one.
std::vector<uint64_t> Arrivals(std::mt19937 &rng, uint64_t start, uint32_t n, int bigPerMille)
{
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_int_distribution<int> perMille(0, 999);
    std::uniform_int_distribution<uint32_t> big(0x01000000u, 0x20000000u);
    std::vector<uint64_t> seqs;
    uint64_t s = start;
    for (uint32_t i = 0; i < n; ++i) {
        if (perMille(rng) < bigPerMille) {
            s += big(rng);
        } else {
            s += pct(rng) == 0 ? 3000 + static_cast<uint64_t>(pct(rng)) * 20 : 1;
        }
        if (pct(rng) < 10) {
            continue; // lost
        }
        seqs.push_back(s);
        if (pct(rng) < 5 && !seqs.empty()) {
            seqs.push_back(seqs[seqs.size() - 1 - std::min<size_t>(seqs.size() - 1, pct(rng) % 20)]);
        }
        if (pct(rng) < 2) {
            seqs.push_back(s - 30 - static_cast<uint64_t>(pct(rng)));
        }
    }
    for (size_t i = 0; i + 1 < seqs.size(); ++i) {
        if (pct(rng) < 15) {
            std::swap(seqs[i], seqs[std::min(seqs.size() - 1, i + 1 + pct(rng) % 6)]);
        }
    }
    std::vector<uint64_t> kept;
    uint64_t newest = 0;
    for (uint64_t q : seqs) {
        if (newest > q && newest - q >= 0x80000000u) {
            continue;
        }
        newest = std::max(newest, q);
        kept.push_back(q);
    }
    return kept;
}

class JitterModelTest : public JitterTest {
protected:
    // Feeds the arrivals to the buffer and to the model side by side and compares them after
    // each one: results, notifications, recovery entries and the held packets in order.
    // viaExtension: the 32-bit number is extended from the packet's 16 bits, as the RTP instance
    // does (its extension knows no cycle before the first, so such runs stay below 2^32).
    void Run(uint32_t seed, uint64_t start, int bigPerMille, bool viaExtension, uint32_t *crossings)
    {
        SCOPED_TRACE(seed);
        const uint32_t margin = 100;
        Create(margin);
        Model model{RTP_JB_INDEX_SIZE - margin, {}, {}, {}};
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pct(0, 99);
        uint32_t highest = static_cast<uint32_t>(start);
        uint64_t newest = start;
        uint32_t made = 0;
        uint32_t adopted = 0;
        for (uint64_t trueSeq : Arrivals(rng, start, 3000, bigPerMille)) {
            uint32_t ext = static_cast<uint32_t>(trueSeq);
            if (viaExtension) {
                ext = RtpUtilExtendSeq(highest, static_cast<uint16_t>(trueSeq));
                ASSERT_EQ(ext, static_cast<uint32_t>(trueSeq));
                highest = std::max(highest, ext);
            }
            if (trueSeq > newest) {
                *crossings += static_cast<uint32_t>((trueSeq >> 32) - (newest >> 32));
                newest = trueSeq;
            }
            QueueBuffer *p = Packet(ext);
            ASSERT_NE(p, nullptr);
            const bool want = model.Add(trueSeq, p);
            const uint32_t got = RtpAddData2SeqBuff(jb_, p);
            ASSERT_EQ(got, want ? 0u : 1u) << ext;
            if (got != 0) {
                (void)RtpApiFreeBuffer(p);
            }
            ASSERT_EQ(TakeEvents(), model.events) << ext;
            model.events.clear();

            // Now and then a recovery entry for the first number missing inside the buffer.
            if (pct(rng) < 10 && model.held.size() >= 2) {
                for (uint64_t m = model.held.begin()->first + 1; m < model.held.rbegin()->first; ++m) {
                    if (model.held.count(m) == 0 && model.recovering.count(m) == 0) {
                        ASSERT_NE(RtpAddRecover2SeqBuff(jb_, static_cast<uint32_t>(m), static_cast<uint32_t>(m)), nullptr)
                            << m;
                        model.recovering.insert(m);
                        made += 1;
                        break;
                    }
                }
            }

            // The reader takes the oldest packets, sometimes down to a nearly empty buffer; a
            // number with a recovery entry is freed with it, and entries left behind go too.
            const size_t keep = pct(rng) < 3 ? 2 : 24;
            while (model.held.size() > keep) {
                auto oldest = model.held.begin();
                const uint32_t s = static_cast<uint32_t>(oldest->first);
                if (model.recovering.erase(oldest->first) != 0) {
                    (void)RtpJbFreeSeq(jb_, s);
                } else {
                    QueueBuffer *taken = RtpJbTakePacket(jb_, s);
                    ASSERT_EQ(taken, oldest->second);
                    (void)RtpApiFreeBuffer(taken);
                }
                model.held.erase(oldest);
            }
            while (!model.recovering.empty() && !model.held.empty() &&
                   *model.recovering.begin() < model.held.begin()->first) {
                (void)RtpJbFreeSeq(jb_, static_cast<uint32_t>(*model.recovering.begin()));
                model.recovering.erase(model.recovering.begin());
            }
            ASSERT_EQ(recover_.count, model.recovering.size());
            for (uint64_t r : model.recovering) {
                RtpJbRecoverHolder holder;
                ASSERT_EQ(RtpJbGetHolder(jb_, RtpJbRecoverOfSeq(jb_, static_cast<uint32_t>(r)), &holder), 0u) << r;
                ASSERT_EQ(holder.value, static_cast<uint32_t>(r));
                auto it = model.held.find(r);
                ASSERT_EQ(holder.data, it == model.held.end() ? nullptr : it->second) << r;
                adopted += holder.data != nullptr ? 1u : 0u;
            }
            // Packet for packet, in order.
            ASSERT_EQ(RtpJbDataCount(jb_), model.held.size());
            QueueBuffer *q = RtpJbFirstPacket(jb_);
            for (const auto &kv : model.held) {
                ASSERT_EQ(q, kv.second);
                ASSERT_EQ(RtpJbPacketOfSeq(jb_, static_cast<uint32_t>(kv.first)), kv.second);
                q = RtpJbNextPacket(q);
            }
            ASSERT_EQ(q, nullptr);
        }
        EXPECT_GT(made, 50u);
        EXPECT_GT(adopted, 0u); // late packets did arrive for numbers with an entry
    }
};

TEST_F(JitterModelTest, OrdersLikeAReferenceModelUnderLossReorderDuplicatesAndRecoveryEntries)
{
    for (uint32_t seed : {1u, 7u, 42u, 2024u}) {
        uint32_t crossings = 0;
        Run(seed, 65536u * 3 - 400, 0, true, &crossings); // across 16-bit wraps
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(JitterModelTest, OrdersLikeTheReferenceModelAcrossTwoToTheThirtyTwoAgainAndAgain)
{
    uint32_t crossings = 0;
    for (uint32_t seed : {3u, 11u, 77u, 1999u}) {
        Run(seed, 0x100000000ull - 400, 25, false, &crossings);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GE(crossings, 12u); // every run crosses 2^32 more than once
}

TEST_F(JitterTest, ZeroFollowsTheLastNumberBeforeTheWrap)
{
    Create(100);
    for (uint32_t s : {0xFFFFFFFDu, 0xFFFFFFFFu}) {
        ASSERT_EQ(Add(s), 0u);
    }
    (void)TakeEvents();
    ASSERT_EQ(Add(1), 0u);
    EXPECT_EQ(TakeEvents(), (Events{"new 1", "gap 0 1"}));
    ASSERT_EQ(Add(0), 0u);
    EXPECT_EQ(TakeEvents(), (Events{"fill 0"}));
    ASSERT_EQ(Add(0xFFFFFFFEu), 0u);
    EXPECT_EQ(TakeEvents(), (Events{"fill 4294967294"}));
    EXPECT_EQ(Held(), (Seqs{0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}));
    // Numbers on both sides of the wrap that are 3296 apart (2^32 mod 4000 = 3296) are held side by
    // side.
    ASSERT_EQ(Add(0xFFFFFFFDu + 3296u), 0u);
    EXPECT_EQ(RtpJbPacketOfSeq(jb_, 0xFFFFFFFDu + 3296u)->extSeq, 0xFFFFFFFDu + 3296u);
    EXPECT_EQ(RtpJbPacketOfSeq(jb_, 0xFFFFFFFDu)->extSeq, 0xFFFFFFFDu);
    // Behind five held packets a number from before the wrap is late, as any other.
    mptest::ClearLogs();
    EXPECT_EQ(Add(0xFFFFFFF0u), 1u);
    EXPECT_EQ(mptest::Logged("Timeout packet!"), 1u);
    // Recovery entries after the wrap, kept in order.
    ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 0xFFFFFFFDu + 3000u, 0), nullptr);
    ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 2, 2), nullptr);
    QueueBuffer *entry = RtpJbNextRecover(jb_, RtpJbFirstPacket(jb_));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->extSeq, 2u);
    EXPECT_EQ(recover_.next, entry);
    // The reader stands at 0xFFFFFFFF, a number like any other.
    for (uint32_t s : {0xFFFFFFFDu, 0xFFFFFFFEu}) {
        QueueBuffer *taken = RtpJbTakePacket(jb_, s);
        ASSERT_NE(taken, nullptr);
        (void)RtpApiFreeBuffer(taken);
    }
    ASSERT_EQ(RtpJbGetReleasePacket(jb_, 0)->extSeq, 0xFFFFFFFFu);
    ASSERT_NE(RtpJbGetExactReleasePacket(jb_), nullptr);
    EXPECT_EQ(RtpJbGetExactReleasePacket(jb_)->extSeq, 0xFFFFFFFFu);
    // A discard frees what lies before 1, across the wrap, and forgets the release point.
    RtpDiscardJitterBuffer(jb_, 1, 1);
    EXPECT_EQ(Held(), (Seqs{1, 0xFFFFFFFDu + 3296u}));
    EXPECT_EQ(RtpJbGetExactReleasePacket(jb_), nullptr);
    EXPECT_EQ(recover_.count, 2u);
}

TEST_F(JitterTest, ASenderJumpingBy0x7000PassesTwoToTheThirtyTwoOnePacketAtATime)
{
    // Each 16-bit number 0x7000 above the one before: the RTP instance's extension follows it
    // upward, every packet lies beyond the sorting range and starts the buffer over, and the
    // extended number reaches 2^32 after about 150,000 packets. Past it nothing changes.
    Create(100);
    uint32_t highest = 0;
    uint16_t wire = 0;
    uint32_t crossed = 0;
    const uint32_t packets = static_cast<uint32_t>(0x100000000ull / 0x7000u) + 300u;
    for (uint32_t i = 0; i < packets; ++i) {
        wire = static_cast<uint16_t>(wire + 0x7000u);
        const uint32_t ext = RtpUtilExtendSeq(highest, wire);
        crossed += ext < highest ? 1u : 0u;
        highest = ext;
        QueueBuffer *p = Packet(ext);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(RtpAddData2SeqBuff(jb_, p), 0u) << std::hex << ext;
        ASSERT_EQ(TakeEvents(), (Events{"new " + std::to_string(ext)}));
        ASSERT_EQ(RtpJbDataCount(jb_), 1u);
        ASSERT_EQ(RtpJbFirstPacket(jb_), p);
        if (i % 4096 == 0) {
            mptest::ClearLogs();
            allocated_.clear(); // the pool hands the same few buffers out again
        }
    }
    allocated_.push_back(RtpJbFirstPacket(jb_));
    EXPECT_EQ(crossed, 1u);
}

TEST_F(JitterTest, CreationRefusesMissingListsAndAMarginOfTheWholeIndex)
{
    RtpJitterBuffer *other = nullptr;
    RtpPacketList a;
    RtpPacketList b;
    RtpJbInitList(&a);
    RtpJbInitList(&b);
    EXPECT_EQ(RtpCreateJitterBuffer(nullptr, nullptr, &b, nullptr, 0, &other), 1u);
    EXPECT_EQ(RtpCreateJitterBuffer(nullptr, &a, &a, nullptr, 0, &other), 1u);
    EXPECT_EQ(RtpCreateJitterBuffer(nullptr, &a, &b, nullptr, RTP_JB_INDEX_SIZE, &other), 1u);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(RtpCreateJitterBuffer(nullptr, &a, &b, nullptr, 10, &other), 0u);
    QueueBuffer *p = Packet(1);
    EXPECT_EQ(RtpAddData2SeqBuff(other, p), 0u); // no callbacks registered: none called
    RtpDestroyJitterBuffer(&other);
    EXPECT_EQ(other, nullptr);
}

} // namespace
