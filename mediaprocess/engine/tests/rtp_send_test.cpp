// RTP instances made through the registry and attached to a real transport on loopback, fed
// with buffers of the RTP pool over a queue map the test creates: the handle rules, the header
// rewriting of RtpPutSendBuffer, RtpSendData's queues, mock loss and counts, and the
// retransmission cache answering NACK and ARQ requests on the wire, aged by the tick.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <set>
#include <vector>

#include "engine_test_support.h"
#include "pooled_engine.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_com_internal.h"
#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Starts at 1000 s and moves only when a test adds to it, so intervals pass without sleeping. It
// is atomic because the threads of the last test may read it together. It is not set back between
// tests, so tests may rely on differences but not on absolute times.
std::atomic<int64_t> g_sendNowMs{1000000};
// Splits the milliseconds into the two timespec fields: 1000061 ms gives tv_sec 1000 and tv_nsec
// 61000000.
void SendClock(struct timespec *now)
{
    const int64_t ms = g_sendNowMs.load();
    now->tv_sec = ms / 1000;
    now->tv_nsec = (ms % 1000) * 1000000;
}

using mptest::EngineLogged;
using mptest::EngineTap;

// One call of Notify, with the sequence number copied out of the buffer, so a check stays valid
// after the buffer has been freed.
struct Notified {
    void *owner;
    uint32_t handle, event, keyFrame, retransmission;
    uint16_t tag;
    uint32_t seq;
};
std::vector<Notified> g_notified;
// Appends without a lock. That holds because the tests that register it call RtpSendData from
// their own thread; a test with a sending thread would need a mutex around g_notified.
void Notify(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t keyFrame, uint32_t retrans,
            uint16_t tag)
{
    g_notified.push_back({owner, handle, event, keyFrame, retrans, tag, buf->extSeq});
}
// Lets a test choose the key frame flag through the marker, the top bit of the second header byte:
// 0x80 gives 1, the default 0x21 gives 0.
uint32_t KeyFrameWhenMarker(const uint8_t *packet, uint32_t)
{
    return (packet[1] & 0x80) != 0 ? 1u : 0u;
}

class RtpSendTest : public ::testing::Test {
protected:
    // Builds the fixture in dependency order: engine, the locks whose addresses instances are
    // given, the transport, then the socket it sends to. The switches after that take no instance
    // handle, so they are put to known values for each test.
    void SetUp() override
    {
        // The process id keeps the prefixes of test processes running at the same time apart.
        prefix_ = "mprs" + std::to_string(getpid());
        ASSERT_NO_FATAL_FAILURE(mptest::StartPooledEngine(prefix_, 4200));
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        ASSERT_EQ(OsMutexInitRecursive(&userLock_), 0);
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SEND, &trans_, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        // Port 0 lets the kernel pick a free port, so parallel runs do not collide.
        param.local = mptest::V4("127.0.0.1", 0);
        ASSERT_EQ(TransportSetLocalAddr(trans_, &param), 0u);
        // Non-blocking, because the receive loops of the tests stop when recv fails; on a blocking
        // socket they would hang once the queue is empty.
        sink_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        TransSockAddr a = mptest::V4("127.0.0.1", 0);
        ASSERT_EQ(bind(sink_, reinterpret_cast<sockaddr *>(&a), sizeof(sockaddr_in)), 0);
        socklen_t len = sizeof(sinkAddr_);
        // The port was chosen by bind, so it has to be read back before the transport can be
        // pointed at it.
        ASSERT_EQ(getsockname(sink_, reinterpret_cast<sockaddr *>(&sinkAddr_), &len), 0);
        ASSERT_EQ(TransportSetRemoteAddr(trans_, &sinkAddr_, 0), 0u);
        RtpUtilSetClockForTest(SendClock);
        MediaProLogSetTapForTest(EngineTap);
        RtpSetTerminalRoleForTest(0);
        RtpSetMockLossUniform(0);
        RtpSetMockLossContinuous(0);
        RtpSetResendRateThreshold(RTP_RESEND_RATE_THRESHOLD_DEFAULT);
        g_notified.clear();
        mptest::ClearEngineLog();
    }
    // Stops the engine before destroying the locks, since instances a test left behind were
    // created with pointers to them. The loss settings, hooks, clock and role are put back for
    // whatever runs next in the process.
    void TearDown() override
    {
        RtpSetMockLossUniform(0);
        RtpSetMockLossContinuous(0);
        RtpSetIFrameHook(nullptr);
        mptest::StopPooledEngine(prefix_);
        (void)OsMutexDestroy(&lock_);
        (void)OsMutexDestroy(&userLock_);
        close(sink_);
        MediaProLogSetTapForTest(nullptr);
        RtpUtilSetClockForTest(nullptr);
        RtpSetTerminalRoleForTest(-1);
    }

    // Makes an RTP instance under userLock_, while the transport uses lock_. The checks are
    // EXPECTs because a function that returns a value cannot use ASSERT, so after a failure the
    // caller still gets an id, possibly 0.
    uint32_t Create(uint32_t dir = RTP_COM_DIR_SEND, uint32_t strmNo = 0x10100)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, dir, &id, strmNo, 0), 0u);
        if (dir == RTP_COM_DIR_SEND) {
            // A send instance starts at a random number; these tests count renumbered packets from 1.
            EXPECT_EQ(RtpSetOriginalSeqNum(id, 0), 0u);
        }
        return id;
    }
    // A send instance on the transport, sending to the test's socket.
    uint32_t Attached()
    {
        const uint32_t id = Create();
        // The transport is given the slot number here, while RtpConfigTransport takes the whole
        // handle.
        EXPECT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(id), &sinkAddr_), 0u);
        EXPECT_EQ(RtpConfigTransport(id, trans_), 0u);
        return id;
    }
    RtpInstance *Record(uint32_t id) { return mptest::RtpRecordOf(id); }
    // A producer packet: header bytes as given, then payload bytes.
    QueueBuffer *Packet(uint32_t ssrc, uint16_t seq, uint32_t ts, uint8_t first = 0x80, uint8_t second = 0x21,
                        size_t payload = 20)
    {
        QueueBuffer *b = RtpApiAllocBuffer();
        EXPECT_NE(b, nullptr);
        if (b == nullptr) {
            return nullptr;
        }
        b->len = static_cast<uint32_t>(12 + payload);
        b->data[0] = first;
        b->data[1] = second;
        b->data[2] = static_cast<uint8_t>(seq >> 8);
        b->data[3] = static_cast<uint8_t>(seq);
        for (int i = 0; i < 4; ++i) {
            // Network byte order, highest byte first: a timestamp of 3000 (0x0BB8) is written as
            // 00 00 0B B8.
            b->data[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
            b->data[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        }
        std::memset(b->data + 12, 0xA5, payload);
        return b;
    }
    // Queues packets with consecutive producer numbers, 3000 timestamp units apart, so the
    // instance sees no gap within or between calls. A failed ASSERT leaves this helper but not the
    // test that called it.
    void Put(uint32_t id, uint32_t count, uint32_t flags = RTP_PUT_FLAGS_OTHER)
    {
        for (uint32_t i = 0; i < count; ++i) {
            QueueBuffer *b = Packet(0x1234, static_cast<uint16_t>(nextSeq_), nextSeq_ * 3000u);
            nextSeq_ += 1;
            ASSERT_EQ(RtpPutSendBuffer(id, b, flags), 0u);
        }
    }
    // Sends everything waiting and returns the sequence numbers that reached the socket.
    std::vector<uint16_t> Flush()
    {
        (void)TransportSendBudget(trans_, nullptr, 0);
        std::vector<uint16_t> seqs;
        uint8_t buf[2048];
        for (;;) {
            const ssize_t n = recv(sink_, buf, sizeof(buf), 0);
            // A negative result normally means the socket is drained, which ends the round.
            if (n < 0) {
                break;
            }
            if (n >= 12) {
                seqs.push_back(static_cast<uint16_t>((buf[2] << 8) | buf[3]));
            }
        }
        return seqs;
    }
    // Puts and sends in rounds the socket's buffer holds.
    std::vector<uint16_t> PutAndSend(uint32_t id, uint32_t count)
    {
        // Sends in rounds of at most 100: a count of 250 goes out as 100, 100 and 50, with the
        // numbers collected in arrival order.
        std::vector<uint16_t> all;
        while (count > 0) {
            const uint32_t n = count < 100 ? count : 100;
            Put(id, n);
            for (uint16_t s : Flush()) {
                all.push_back(s);
            }
            count -= n;
        }
        return all;
    }
    // Sends one NACK item to the instance as if a receiver had asked. Bit i of blp asks for pid +
    // i + 1, so pid 500 with blp 0x0003 names 500, 501 and 502.
    uint32_t Nack(uint32_t id, uint16_t pid, uint16_t blp)
    {
        const RtcpNackItem item = {pid, blp};
        return RtpLiRecvRtpFb(id, 0, RTCP_FMT_NACK, 1, &item);
    }

    std::string prefix_;
    OsMutex lock_;
    OsMutex userLock_;
    uint32_t trans_ = 0;
    int sink_ = -1;
    // Declared as the larger IPv6 type, though the tests store an IPv4 address in it.
    sockaddr_in6 sinkAddr_{};
    // The producer's next number. It starts at 100, away from the outgoing numbers that start at
    // 1, so a packet that was not renumbered shows up in a comparison.
    uint32_t nextSeq_ = 100;
};

// A send instance numbers from a random start (RFC 3550 5.1), not from 1.
TEST_F(RtpSendTest, ASendInstanceNumbersFromARandomStart)
{
    std::set<uint32_t> starts;
    for (int k = 0; k < 8; ++k) {
        uint32_t id = 0;
        // Calls RtpCreateInstance directly because Create() would set the number to 0 and hide the
        // random start.
        ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0), 0u);
        const uint32_t start = RtpGetMaxSeq(id);
        EXPECT_LE(start, 0xFFFFu);
        starts.insert(start);
        RtpDestoryInstance(&id);
    }
    // Two random starts may coincide by chance, so the test asks for more than one distinct value
    // among the eight and not for eight.
    EXPECT_GT(starts.size(), 1u);
}

TEST_F(RtpSendTest, HandlesAndDefaults)
{
    const uint32_t id = Create();
    EXPECT_NE(RtpComSlotOf(id), 0xFFu);
    EXPECT_EQ(RtpComTypeOf(id), RTP_COM_TYPE_RTP);
    EXPECT_EQ(RtpComDirOf(id), RTP_COM_DIR_SEND);
    RtpInstance *rtp = Record(id);
    ASSERT_NE(rtp, nullptr);
    EXPECT_EQ(rtp->clockRate, 90000u);
    EXPECT_EQ(rtp->payloadType, 0xFF);
    EXPECT_EQ(rtp->maxRetransNum, 1u);
    EXPECT_EQ(RtpGetSSRC(id), rtp->ssrc);
    EXPECT_EQ(RtpGetMaxAllowRtt(id), 1u);

    // Each getter's answer on an invalid handle and on an entry that is no RTP instance.
    const uint32_t slot255 = (id & 0xFFFFFF00u) | 0xFFu;
    // Most getters answer 1 for an invalid handle and 0 for the transport's handle, which is valid
    // but of another type. RtpGetMaxAllowRtt answers 4 in both cases.
    struct Row {
        const char *name;
        uint32_t (*get)(uint32_t);
        uint32_t invalid;
        uint32_t notRtp;
    } rows[] = {{"ssrc", RtpGetSSRC, 1, 0},
                {"seq", RtpGetMaxSeq, 1, 0},
                {"ts", RtpGetMaxTs, 1, 0},
                {"running", RtpGetIsRunning, 1, 0},
                {"rounds", RtpGetMaxAllowRtt, 4, 4}};
    for (const Row &r : rows) {
        EXPECT_EQ(r.get(0), r.invalid) << r.name;
        EXPECT_EQ(r.get(slot255), r.invalid) << r.name;
        EXPECT_EQ(r.get(trans_), r.notRtp) << r.name;
    }
    // Handle 0 and the slot 255 handle each log a line.
    EXPECT_GE(EngineLogged("RtpGetSSRC Invaild context"), 2u);

    // A stale id after its slot is reused names nothing.
    uint32_t old = id;
    // RtpDestoryInstance sets the handle it is given to 0, so it gets a copy and the old value
    // stays usable for the stale checks.
    uint32_t copy = id;
    RtpDestoryInstance(&copy);
    EXPECT_EQ(copy, 0u);
    const uint32_t reused = Create();
    ASSERT_EQ(RtpComSlotOf(reused), RtpComSlotOf(old));
    // Both handles share a slot, so a stale one can be told apart only if the remaining bits
    // differ.
    if (reused != old) {
        EXPECT_EQ(RtpGetSSRC(old), 1u);
        EXPECT_EQ(RtpSetPayload(old, 96), 1u);
        EXPECT_EQ(RtpGetSSRC(reused), Record(reused)->ssrc);
    }
}

TEST_F(RtpSendTest, SlotTwoHundredFiftyFiveIsNeverHandedOut)
{
    // Every slot taken: none of the ids names slot 255 (the invalid mark), and the next create
    // fails instead of handing it out.
    std::vector<uint32_t> ids;
    // The transport holds a slot in the same table, so it is counted with the RTP instances: 1 +
    // 254 fill slots 0 to 254.
    ids.push_back(trans_);
    for (;;) {
        uint32_t id = 0;
        if (RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0) != 0) {
            break;
        }
        ASSERT_NE(RtpComSlotOf(id), 0xFFu);
        ASSERT_TRUE(RtpComIdIsValid(id));
        ids.push_back(id);
        // Stops the loop if creation should never fail.
        ASSERT_LE(ids.size(), 255u);
    }
    EXPECT_EQ(ids.size(), 255u);
    // 256 entries, so that even slot 255 would index inside the vector.
    std::vector<bool> seen(256, false);
    for (uint32_t id : ids) {
        EXPECT_FALSE(seen[RtpComSlotOf(id)]) << RtpComSlotOf(id);
        seen[RtpComSlotOf(id)] = true;
    }
    // Starts at 1 to leave the transport, which was pushed first, to the fixture.
    for (size_t i = 1; i < ids.size(); ++i) {
        RtpDestoryInstance(&ids[i]);
    }
}

TEST_F(RtpSendTest, StoppingKeepsAHistorySnapshot)
{
    const uint32_t id = Create(RTP_COM_DIR_SEND, 0x10177);
    char mark[32];
    // Handle and stream number together pick out this instance's records, as the history may also
    // hold those of other instances.
    std::snprintf(mark, sizeof(mark), "[0x%x] [StrmNo=0x10177]", id);
    std::vector<char> text(RTP_COM_HISTORY * RTP_COM_HISTORY_LEN + 4096);
    // Counts the records of this instance in the printed history. The text is emptied first, so a
    // print that writes nothing cannot be mistaken for the previous result.
    const auto snapshots = [&] {
        text[0] = '\0';
        (void)RtpComPrintHistory(text.data(), static_cast<uint32_t>(text.size()));
        const std::string all(text.data());
        size_t n = 0;
        for (size_t at = all.find(mark); at != std::string::npos; at = all.find(mark, at + 1)) {
            ++n;
        }
        return n;
    };
    // A baseline, because the checks are about records added and not about an empty history.
    const size_t before = snapshots();
    ASSERT_EQ(RtpSetIsRunning(id, 1), 0u);
    EXPECT_EQ(snapshots(), before);
    ASSERT_EQ(RtpSetIsRunning(id, 0), 0u);
    EXPECT_EQ(RtpGetIsRunning(id), 0u);
    EXPECT_EQ(snapshots(), before + 1);
    // An RTP instance is recorded when it stops, not again when it is destroyed.
    uint32_t copy = id;
    RtpDestoryInstance(&copy);
    EXPECT_EQ(snapshots(), before + 1);
    // The handle is stale by now: the call fails and must not write a record either.
    EXPECT_EQ(RtpSetIsRunning(id, 0), 1u);
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(RtpSendTest, SettersAndTheirLimits)
{
    const uint32_t id = Create();
    RtpInstance *rtp = Record(id);
    const uint32_t ssrc = rtp->ssrc;
    // An SSRC of 0 is ignored while the last argument is 0. With 1 it is taken as a real value and
    // marked fixed.
    ASSERT_EQ(RtpSetSsrcValue(id, 0, 0), 0u);
    EXPECT_EQ(rtp->ssrc, ssrc);
    ASSERT_EQ(RtpSetSsrcValue(id, 0, 1), 0u);
    EXPECT_EQ(rtp->ssrc, 0u);
    EXPECT_EQ(rtp->fixedSsrc, 1);
    // Values are clamped to 1..10: 0 becomes 1, and 11 or the largest unsigned value becomes 10.
    struct {
        uint32_t in, kept;
    } retrans[] = {{0, 1}, {1, 1}, {9, 9}, {10, 10}, {11, 10}, {0xFFFFFFFFu, 10}};
    for (auto r : retrans) {
        ASSERT_EQ(RtpSetMaxRetransNum(id, r.in), 0u);
        EXPECT_EQ(rtp->maxRetransNum, r.kept) << r.in;
        EXPECT_EQ(RtpGetMaxAllowRtt(id), r.kept);
    }
    // The clock rate follows the external jitter only for streams 0x200..0x2FF.
    ASSERT_EQ(RtpSetExternalJitter(id, 80, 48000), 0u);
    EXPECT_EQ(rtp->jitterMs, 80u);
    EXPECT_EQ(rtp->clockRate, 90000u);
    // Stream 0x201 lies inside the range, so the same call that left the first instance at 90000
    // changes the clock rate here.
    const uint32_t audio = Create(RTP_COM_DIR_SEND, 0x201);
    ASSERT_EQ(RtpSetExternalJitter(audio, 80, 48000), 0u);
    EXPECT_EQ(Record(audio)->clockRate, 48000u);
    EXPECT_EQ(RtpSetPayload(0, 1), 1u);
    EXPECT_EQ(RtpSetRetransTime(0, 1, 1, 1), 1u);
}

// Puts the same two packets under three flag sets and checks which header fields change. The
// buffers are read after the put, which works because nothing sends them and they stay in the
// queue.
TEST_F(RtpSendTest, PutRewritesHeadersByFlags)
{
    struct Row {
        const char *name;
        uint32_t flags;
        bool renumbered, pt, ssrc, restamped;
    } rows[] = {{"user 0 (10)", RTP_PUT_FLAGS_USER0, true, false, true, false},
                {"others (255)", RTP_PUT_FLAGS_OTHER, true, true, true, true},
                {"none", 0, false, false, false, false}};
    for (const Row &r : rows) {
        const uint32_t id = Create();
        ASSERT_EQ(RtpSetPayload(id, 96), 0u);
        ASSERT_EQ(RtpSetSsrcValue(id, 0xDDDD0001u, 0), 0u);
        // Producer: SSRC A, sequence 100 then 103 (two lost), timestamps 1000 and 4000.
        QueueBuffer *a = Packet(0xAAAA, 100, 1000, 0x80, 0x80 | 33);
        QueueBuffer *b = Packet(0xAAAA, 103, 4000, 0x80, 33);
        ASSERT_EQ(RtpPutSendBuffer(id, a, r.flags), 0u);
        ASSERT_EQ(RtpPutSendBuffer(id, b, r.flags), 0u);
        RtpInstance *rtp = Record(id);
        RtpHeaderFields ha, hb;
        ASSERT_EQ(RtpHeaderUnpack(a->data, a->len, &ha), 0u);
        ASSERT_EQ(RtpHeaderUnpack(b->data, b->len, &hb), 0u);
        // The producer's loss is counted from its own numbers, 103 - 100 - 1 = 2, even when no
        // flag asks for a rewrite.
        EXPECT_EQ(rtp->stats.user.lost, 2u) << r.name;
        EXPECT_EQ(ha.seq, r.renumbered ? 1 : 100) << r.name;
        // Renumbering closes the producer's gap: 100 and 103 leave as 1 and 2, so a receiver does
        // not take packets lost before this instance for losses on its own path.
        EXPECT_EQ(hb.seq, r.renumbered ? 2 : 103) << r.name;
        EXPECT_EQ(b->extSeq, r.renumbered ? 2u : 103u) << r.name;
        EXPECT_EQ((ha.headerBits & RTP_BITS_PT_MASK) >> 8, r.pt ? 96 : 33) << r.name;
        EXPECT_NE(ha.headerBits & RTP_BITS_MARKER, 0) << r.name; // the marker stays
        EXPECT_EQ(hb.ssrc, r.ssrc ? 0xDDDD0001u : 0xAAAAu) << r.name;
        // The outgoing timestamp follows the producer's steps from 0.
        EXPECT_EQ(hb.timestamp, r.restamped ? 4000u : 4000u) << r.name;
        // The accumulator moves on even when the packet is not restamped: 0 + 1000 + 3000 = 4000.
        EXPECT_EQ(rtp->timestampAccumulator, 4000u) << r.name;
    }
}

TEST_F(RtpSendTest, TimestampStepIsClampedToTheClockRate)
{
    const uint32_t id = Create();
    ASSERT_EQ(RtpSetOriginalTimeStamp(id, 500000), 0u);
    QueueBuffer *a = Packet(0xAAAA, 1, 7000);
    ASSERT_EQ(RtpPutSendBuffer(id, a, RTP_PUT_FLAGS_OTHER), 0u);
    EXPECT_EQ(RtpGetMaxTs(id), 500000u + 7000u);
    // As an unsigned difference, -1 is 0xFFFFFFFF, far above the limit, so the step becomes 90000,
    // one second at the default clock rate: 500000 + 7000 + 90000 = 597000.
    QueueBuffer *b = Packet(0xAAAA, 2, 6999); // a step of -1
    ASSERT_EQ(RtpPutSendBuffer(id, b, RTP_PUT_FLAGS_OTHER), 0u);
    EXPECT_EQ(RtpGetMaxTs(id), 500000u + 7000u + 90000u);
    RtpHeaderFields h;
    ASSERT_EQ(RtpHeaderUnpack(b->data, b->len, &h), 0u);
    EXPECT_EQ(h.timestamp, 597000u);
}

TEST_F(RtpSendTest, OriginalSeqNumAndProducerSsrcChange)
{
    const uint32_t id = Create();
    // The value set is the last number used, not the next one, so the first packet gets 1001.
    ASSERT_EQ(RtpSetOriginalSeqNum(id, 1000), 0u);
    QueueBuffer *a = Packet(0xAAAA, 7, 0);
    ASSERT_EQ(RtpPutSendBuffer(id, a, RTP_PUT_FLAGS_OTHER), 0u);
    EXPECT_EQ((a->data[2] << 8) | a->data[3], 1001);
    EXPECT_EQ(RtpGetMaxSeq(id), 1001u);
    EXPECT_EQ(EngineLogged("User ssrc change from"), 1u); // the first packet meets a random SSRC
    RtpInstance *rtp = Record(id);
    QueueBuffer *b = Packet(0xBBBB, 50, 0);
    ASSERT_EQ(RtpPutSendBuffer(id, b, RTP_PUT_FLAGS_USER0), 0u);
    EXPECT_EQ(EngineLogged("User ssrc change from aaaa to bbbb"), 1u);
    EXPECT_EQ(rtp->userSsrc, 0xBBBBu);
    // With a new producer SSRC the first packet's number, 50, becomes the new base, so the jump
    // from 7 to 50 is not counted as loss.
    EXPECT_EQ(rtp->firstSeqIndex, 50u);
    EXPECT_EQ(rtp->stats.user.packets, 0u); // the producer counters start over
    // A put without renumbering keeps the producer's number.
    QueueBuffer *c = Packet(0xBBBB, 51, 0);
    ASSERT_EQ(RtpPutSendBuffer(id, c, RTP_PUT_SSRC), 0u);
    EXPECT_EQ(c->extSeq, 51u);
}

TEST_F(RtpSendTest, TerminalRoleTagsAndStaysQuiet)
{
    RtpSetTerminalRoleForTest(1);
    const uint32_t id = Create();
    QueueBuffer *a = Packet(0xAB12CDEF, 1, 0);
    ASSERT_EQ(RtpPutSendBuffer(id, a, RTP_PUT_FLAGS_OTHER), 0u);
    EXPECT_EQ(EngineLogged("User ssrc change"), 0u);
    // In this role the two high bytes of the producer's SSRC 0xAB12CDEF are kept in the last two
    // bytes of the buffer's extra area, high byte first.
    EXPECT_EQ(a->extra[OS_SHM_EXTRA_SIZE - 2], 0xAB);
    EXPECT_EQ(a->extra[OS_SHM_EXTRA_SIZE - 1], 0x12);
    ASSERT_EQ(RtpSetStreamNotify(id, Notify), 0u);
    QueueBuffer *out = nullptr;
    ASSERT_EQ(RtpSendData(id, &out), 0u);
    (void)RtpApiFreeBuffer(out);
    ASSERT_EQ(g_notified.size(), 1u);
    uint16_t expect = 0;
    // The expected tag is read from the same two bytes in host order, so the comparison holds on
    // either byte order.
    std::memcpy(&expect, a->extra + OS_SHM_EXTRA_SIZE - 2, 2);
    EXPECT_EQ(g_notified[0].tag, expect);
}

TEST_F(RtpSendTest, CsrcWordsStayWhileTheCountGoes)
{
    const uint32_t id = Create();
    // 0x92 is version 2, the extension bit and a CSRC count of 2. The two CSRC words are bytes 12
    // to 19, filled with 0x33 below.
    QueueBuffer *a = Packet(0xAAAA, 1, 0, 0x92 /* X, CC 2 */, 0x60, 24);
    std::memset(a->data + 12, 0x33, 8);
    ASSERT_EQ(RtpPutSendBuffer(id, a, RTP_PUT_FLAGS_OTHER), 0u);
    // The low four bits, the CSRC count, are cleared while the version and extension bits stay:
    // 0x92 becomes 0x90.
    EXPECT_EQ(a->data[0], 0x90);
    EXPECT_EQ(a->data[12], 0x33);
    EXPECT_EQ(a->data[19], 0x33);
}

TEST_F(RtpSendTest, QueueRefusesBeyond4000)
{
    const uint32_t id = Create();
    // The queue accepts one packet more than the constant, because a put is refused only once the
    // count is above it.
    Put(id, RTP_SEND_QUEUE_MAX + 1);
    QueueBuffer *b = Packet(0x1234, 9, 0);
    // A refused buffer still belongs to the caller, which has to free it.
    EXPECT_EQ(RtpPutSendBuffer(id, b, RTP_PUT_FLAGS_OTHER), 1u);
    (void)RtpApiFreeBuffer(b);
    EXPECT_EQ(RtpPutSendBuffer(0, nullptr, 0), 1u);
}

TEST_F(RtpSendTest, SendServesThePriorityQueueFirstAndCounts)
{
    const uint32_t id = Create();
    RtpSetIFrameHook(KeyFrameWhenMarker);
    ASSERT_EQ(RtpSetStreamNotify(id, Notify), 0u);
    ASSERT_EQ(RtpSetRetransTime(id, 0, 1, 1), 0u);
    Put(id, 2);
    RtpInstance *rtp = Record(id);
    // Stands in for a retransmission by going straight into the priority queue. Its marker makes
    // the key frame hook answer 1, and a transmitCount of 127 is the largest value the field
    // holds.
    QueueBuffer *again = Packet(0x1234, 7, 0, 0x80, 0x80);
    again->extSeq = 77;
    again->transmitCount = 127;
    again->forcedMark = 1;
    RtpJbListAppend(&rtp->priorityQueue, again);
    const uint8_t refs = again->refCount;
    QueueBuffer *out = nullptr;
    ASSERT_EQ(RtpSendData(id, &out), 0u);
    EXPECT_EQ(out, again);
    EXPECT_EQ(again->refCount, refs); // one to the transport; without a cache the instance let go of its own
    EXPECT_EQ(again->transmitCount, 0); // 7 bits: 127 + 1 wraps
    EXPECT_EQ(again->forcedMark, 0);
    ASSERT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(g_notified[0].owner, this);
    EXPECT_EQ(g_notified[0].handle, id);
    EXPECT_EQ(g_notified[0].event, RTP_NOTIFY_SENT);
    EXPECT_EQ(g_notified[0].keyFrame, 1u);
    EXPECT_EQ(g_notified[0].retransmission, 1u);
    (void)RtpApiFreeBuffer(out);
    // With the priority queue empty, the send queue follows in order, starting with the first
    // packet put.
    ASSERT_EQ(RtpSendData(id, &out), 0u);
    EXPECT_EQ(out->extSeq, 1u);
    EXPECT_EQ(g_notified[1].retransmission, 0u);
    EXPECT_EQ(out->transmitCount, 1);
    (void)RtpApiFreeBuffer(out);
    ASSERT_EQ(RtpSendData(id, &out), 0u);
    (void)RtpApiFreeBuffer(out);
    // The call on empty queues fails but is still counted, hence 4 send calls for 3 packets.
    EXPECT_EQ(RtpSendData(id, &out), 1u);
    EXPECT_EQ(rtp->stats.packets, 3u);
    EXPECT_EQ(rtp->stats.sendCalls, 4u);
}

TEST_F(RtpSendTest, MockLossRules)
{
    // Expected drops by send count i, from 1. Uniform loss is spread out: 10 marks 1, 11, 21 and
    // 30 marks 1, 4, 7. At 60 nothing is marked. Continuous loss comes in bursts: 10 marks 1..9,
    // 100..109 and 200..209, the first burst being one short because there is no packet 0.
    struct Row {
        const char *name;
        uint32_t uniform, continuous;
        bool (*dropped)(uint32_t);
    } rows[] = {
        {"uniform 10", 10, 0, [](uint32_t i) { return i % 10 == 1; }},
        {"uniform 30", 30, 0, [](uint32_t i) { return i % 3 == 1; }},
        {"uniform 60", 60, 0, [](uint32_t) { return false; }},
        {"continuous 10", 0, 10, [](uint32_t i) { return i % 100 < 10; }},
        {"none", 0, 0, [](uint32_t) { return false; }},
    };
    for (const Row &r : rows) {
        // A fresh instance for each row, so that counting starts at 1 again.
        const uint32_t id = Create();
        RtpSetMockLossUniform(r.uniform);
        RtpSetMockLossContinuous(r.continuous);
        Put(id, 250);
        for (uint32_t i = 1; i <= 250; ++i) {
            QueueBuffer *out = nullptr;
            ASSERT_EQ(RtpSendData(id, &out), 0u);
            // A lost packet is still handed out by RtpSendData; it just carries dropMark.
            EXPECT_EQ(out->dropMark != 0, r.dropped(i)) << r.name << " " << i;
            (void)RtpApiFreeBuffer(out);
        }
        uint32_t copy = id;
        RtpDestoryInstance(&copy);
    }
    // Only the first transmission is subject to it, and a later one clears the mark.
    RtpSetMockLossUniform(0);
    // At 100 the continuous rule covers each first transmission, so the cleared mark below cannot
    // be a matter of position.
    RtpSetMockLossContinuous(100);
    const uint32_t id = Create();
    Put(id, 1);
    QueueBuffer *out = nullptr;
    ASSERT_EQ(RtpSendData(id, &out), 0u);
    EXPECT_EQ(out->dropMark, 1);
    // Hands the test's reference back to the instance, so the same buffer goes out a second time.
    RtpJbListAppend(&Record(id)->priorityQueue, out);
    QueueBuffer *second = nullptr;
    ASSERT_EQ(RtpSendData(id, &second), 0u);
    EXPECT_EQ(second->dropMark, 0);
    (void)RtpApiFreeBuffer(second);
}

// The multiplex setting of an instance reaches the port it holds on its transport: the header
// leads every packet it sends. The stream layer names the header's length with no transport
// length (0); the header is then as long as named.
TEST_F(RtpSendTest, MultiplexHeaderOfTheInstancesPort)
{
    // The value 0x0A0B sits in the last two bytes of the header: a length of 4 puts two zero bytes
    // in front of it.
    const struct {
        uint32_t length;
        uint32_t extra;
        std::vector<uint8_t> header;
    } rows[] = {{2u, 2u, {0x0A, 0x0B}}, {2u, 0u, {0x0A, 0x0B}}, {4u, 0u, {0x00, 0x00, 0x0A, 0x0B}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.length) + "/" + std::to_string(r.extra));
        const uint32_t id = Attached();
        ASSERT_EQ(RtpConfigTransportMultiplex(id, 0x0A0B, r.length, r.extra), 0u);
        ASSERT_EQ(RtpPutSendBuffer(id, Packet(0x1234, 7, 3000), RTP_PUT_FLAGS_OTHER), 0u);
        (void)TransportSendBudget(trans_, nullptr, 0);
        uint8_t buf[2048];
        ssize_t n = -1;
        // Polls for up to about 30 s in 1 ms steps, because a single read on the non-blocking
        // socket may come too early.
        for (int i = 0; i < 30000 && n < 0; ++i) {
            n = recv(sink_, buf, sizeof(buf), 0);
            if (n < 0) {
                usleep(1000);
            }
        }
        // Header, 12 bytes of RTP header and 20 of payload: 34 bytes for a length of 2 and 36 for
        // 4. The RTP packet has to start directly after the header.
        ASSERT_EQ(n, ssize_t(r.header.size() + 12 + 20));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + r.header.size()), r.header);
        EXPECT_EQ(buf[r.header.size()], 0x80);
        uint32_t copy = id;
        RtpDestoryInstance(&copy);
    }
}

// Adds one attached instance with a NACK cache. Its numbering starts from 0, so the k-th packet
// put carries sequence number k, and the tests name packets to request by their position.
class RtpRetransTest : public RtpSendTest {
protected:
    void SetUp() override
    {
        RtpSendTest::SetUp();
        id_ = Attached();
        ASSERT_EQ(RtpConfigCache(id_, RTP_CACHE_NACK), 0u);
        ASSERT_EQ(RtpSetOriginalSeqNum(id_, 0), 0u);
    }
    uint32_t id_ = 0;
};

TEST_F(RtpRetransTest, CacheModes)
{
    // The fixture clears the log before this instance is configured, so the line found here comes
    // from SetUp.
    EXPECT_EQ(EngineLogged("config cache mode 2 for stm 0x10100 instance"), 1u);
    RtpJitterBuffer *cache = Record(id_)->sendCache;
    // Asking for the current mode again keeps the same cache and the packets in it; a new buffer
    // would lose what can be resent.
    EXPECT_EQ(RtpConfigCache(id_, RTP_CACHE_NACK), 0u);
    EXPECT_EQ(Record(id_)->sendCache, cache);
    EXPECT_EQ(RtpConfigCache(id_, RTP_CACHE_ARQ), 0u);
    EXPECT_EQ(Record(id_)->cacheMode, RTP_CACHE_ARQ);
    EXPECT_EQ(RtpJbGetJitterLength(Record(id_)->sendCache), 2000u);
    // Mode 0 returns 1, yet it does remove the cache.
    EXPECT_EQ(RtpConfigCache(id_, 0), 1u);
    EXPECT_EQ(Record(id_)->sendCache, nullptr);
}

TEST_F(RtpRetransTest, NackResendsEachRequestedPacketOnce)
{
    std::vector<uint16_t> sent = PutAndSend(id_, 600);
    ASSERT_EQ(sent.size(), 600u);
    for (uint32_t i = 0; i < 600; ++i) {
        ASSERT_EQ(sent[i], i + 1);
    }
    // Each packet queued again is counted for the send pass, which a request may find asleep.
    const uint64_t queued = RtpRetransmissionsQueued();
    ASSERT_EQ(Nack(id_, 500, 0x0003), 0u);
    EXPECT_EQ(RtpRetransmissionsQueued(), queued + 3u);
    EXPECT_EQ(Flush(), (std::vector<uint16_t>{500, 501, 502}));
    // Within the interval maxRetransNum (1) copies were queued already.
    ASSERT_EQ(Nack(id_, 500, 0x0003), 0u);
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(RtpRetransmissionsQueued(), queued + 3u);
    // The next interval is another round; with one round allowed it is the last.
    g_sendNowMs += 61;
    ASSERT_EQ(Nack(id_, 501, 0), 0u);
    EXPECT_EQ(Flush(), (std::vector<uint16_t>{501}));
    g_sendNowMs += 61;
    ASSERT_EQ(Nack(id_, 501, 0), 0u);
    EXPECT_TRUE(Flush().empty());
    // The longest run of consecutive numbers requested is 500..502; the later single requests do
    // not extend it.
    EXPECT_EQ(Record(id_)->stats.longestRun, 3u);
}

TEST_F(RtpRetransTest, CopiesPerIntervalAndRoundsWithAFixedInterval)
{
    ASSERT_EQ(RtpSetMaxRetransNum(id_, 3), 0u);
    PutAndSend(id_, 50);
    // Five requests in one interval, of which three lead to a copy. The flush after each lets the
    // buffer return to the cache.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Nack(id_, 10, 0), 0u);
        (void)Flush();
    }
    // Each copy goes out only after the previous one came back to the cache; 3 per interval.
    g_sendNowMs += 1; // nothing changes inside the interval
    ASSERT_EQ(Nack(id_, 10, 0), 0u);
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(Record(id_)->stats.roundTally[0], 3u);
    // A fixed interval lifts the round limit.
    ASSERT_EQ(RtpSetRetransTime(id_, 100, 0, 0), 0u);
    size_t again = 0;
    // Six rounds, more than the limit of 3 would allow. Each step of 101 ms passes the fixed
    // interval of 100, so each round yields one copy.
    for (int round = 0; round < 6; ++round) {
        g_sendNowMs += 101;
        ASSERT_EQ(Nack(id_, 10, 0), 0u);
        again += Flush().size();
    }
    EXPECT_EQ(again, 6u);
}

TEST_F(RtpRetransTest, MockLostPacketsAppearOnceMoreAfterNack)
{
    RtpSetMockLossContinuous(10);
    std::vector<uint16_t> sent = PutAndSend(id_, 200);
    std::vector<uint16_t> lost;
    std::map<uint16_t, int> onWire;
    for (uint16_t s : sent) {
        onWire[s] += 1;
    }
    // Packets dropped by the mock loss still used up a sequence number, so the missing ones show
    // as holes in 1..200.
    for (uint16_t s = 1; s <= 200; ++s) {
        if (onWire.count(s) == 0) {
            lost.push_back(s);
        }
    }
    ASSERT_EQ(lost.size(), 9u + 10u + 1u); // 1..9, 100..109, 200
    std::vector<RtcpNackItem> items;
    for (uint16_t s : lost) {
        items.push_back({s, 0});
    }
    ASSERT_EQ(RtpLiRecvRtpFb(id_, 0, RTCP_FMT_NACK, static_cast<uint32_t>(items.size()), items.data()), 0u);
    std::vector<uint16_t> resent = Flush();
    // The loss setting is still on, but it applies to first transmissions, so the resent copies
    // get through.
    EXPECT_EQ(resent, lost);
    // Each number came in its own NACK item, yet 100..109 count as one run of 10.
    EXPECT_EQ(Record(id_)->stats.longestRun, 10u);
}

TEST_F(RtpRetransTest, ArqRequestsBelowTheResendRate)
{
    PutAndSend(id_, 400);
    // 20 of 400 requested: 5 %, not below the threshold of 5.
    for (uint16_t s = 1; s <= 20; ++s) {
        ASSERT_EQ(Nack(id_, s, 0), 0u);
    }
    EXPECT_EQ(Flush().size(), 20u);
    // In an ARQ mask bit 0 is the named packet itself, unlike a NACK's blp: 300 with 0x5 asks for
    // 300 and 302. A request held back by the resend rate still returns 0.
    ASSERT_EQ(RtpLiRecvArqRequest(id_, 0, 300, 0x5), 0u);
    EXPECT_TRUE(Flush().empty());
    // 5 % is below 6, so the same request now goes through.
    RtpSetResendRateThreshold(6);
    ASSERT_EQ(RtpLiRecvArqRequest(id_, 0, 0x10000u + 300u, 0x5), 0u); // only the low 16 bits count
    EXPECT_EQ(Flush(), (std::vector<uint16_t>{300, 302}));
    EXPECT_EQ(RtpLiRecvArqRequest(0, 7, 1, 1), 1u);
    EXPECT_EQ(EngineLogged("Invaild context, 0 7"), 1u);
    EXPECT_EQ(RtpLiRecvRtpFb(0, 7, 1, 0, nullptr), 1u);
    EXPECT_EQ(EngineLogged("Invaild context 0 7"), 1u);
}

TEST_F(RtpRetransTest, TheTickAgesTheCacheAfterTwoSeconds)
{
    PutAndSend(id_, 100);
    for (int i = 0; i < 10; ++i) {
        // The tick takes the elapsed time as an argument, in microseconds, so the cache ages while
        // the test clock stands still.
        RtpTransportTick(id_, 100000); // 1 s
    }
    ASSERT_EQ(Nack(id_, 50, 0), 0u);
    EXPECT_EQ(Flush(), (std::vector<uint16_t>{50}));
    for (int i = 0; i < 25; ++i) {
        RtpTransportTick(id_, 100000); // 2.5 s more
    }
    g_sendNowMs += 200;
    // 60 and 61 were not requested before, so no limit on copies or rounds explains the empty
    // answer: after 3.5 s of ticks they have left the cache.
    ASSERT_EQ(Nack(id_, 60, 0x1), 0u);
    EXPECT_TRUE(Flush().empty());
    EXPECT_LE(RtpJbDataCount(Record(id_)->sendCache), 1u);
}

TEST_F(RtpRetransTest, DestroyDetachesFromTheTransport)
{
    PutAndSend(id_, 10);
    // These five stay queued when the instance goes; the last check shows that they never reach
    // the socket.
    Put(id_, 5);
    ASSERT_EQ(TransportIsAttached(trans_, id_), 1);
    uint32_t copy = id_;
    RtpDestoryInstance(&copy);
    EXPECT_EQ(TransportIsAttached(trans_, id_), 0);
    EXPECT_TRUE(Flush().empty());
}

// The transport's send loop, the tick and NACK input on one instance from three threads.
TEST_F(RtpRetransTest, SendLoopTickAndNackTogether)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> allPut{false};
    constexpr uint32_t kPackets = 1000;
    // Packets the instance still holds to send, read under its lock.
    auto waiting = [this] {
        RtpComInstance *slot = RtpComLock(id_);
        const RtpInstance *rtp = static_cast<const RtpInstance *>(slot->object);
        const uint32_t n = rtp->sendQueue.count + rtp->priorityQueue.count;
        RtpComUnlock(slot);
        return n;
    };
    std::thread sender([&] {
        uint8_t buf[2048];
        // allPut is read before the queues. Once it is true no new packets follow, so empty queues
        // then mean that the first transmissions have been taken.
        while (!allPut.load() || waiting() != 0) {
            (void)TransportSendBudget(trans_, nullptr, 0);
            // Empties the socket so that its buffer does not fill up while the loop runs.
            while (recv(sink_, buf, sizeof(buf), 0) > 0) {
            }
        }
    });
    std::thread ticker([&] {
        while (!stop.load()) {
            RtpTransportTick(id_, 10000);
        }
    });
    std::thread nacker([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            (void)Nack(id_, static_cast<uint16_t>(1 + i % 500), 0x00FF);
        }
    });
    for (uint32_t i = 0; i < kPackets / 50; ++i) {
        Put(id_, 50);
    }
    // Order matters: the sender drains the queues while ticks and NACKs still run, and those two
    // threads are stopped only after it has finished.
    allPut = true;
    sender.join();
    stop = true;
    ticker.join();
    nacker.join();
    RtpComInstance *slot = RtpComLock(id_);
    // At least, because retransmissions count as sent packets too. They use no new sequence
    // numbers, so the highest number below is exactly the count of packets put.
    EXPECT_GE(static_cast<const RtpInstance *>(slot->object)->stats.packets, kPackets);
    RtpComUnlock(slot);
    EXPECT_EQ(RtpGetMaxSeq(id_), kPackets);
}

} // namespace
