// A receiving video stream of the engine, run by its own threads over loopback, fed a clean
// stream with stray datagrams in it: one far jump of the numbering, a mix of jumps, datagrams of
// other SSRCs. The stream goes on delivering to its consumer's queue; the stray numbers leave no
// unbounded trail of placeholders behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <ostream>
#include <map>
#include <set>
#include <utility>
#include <openssl/evp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "strm_test_records.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_jitter.h"
#include "rtp_util.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

constexpr uint32_t kRecv = 0x10200;
constexpr uint32_t kSsrc = 0x5EC0A11u;

using Bytes = std::vector<uint8_t>;

Bytes AirPacket(const MediaProcessEncryptParam &record, uint32_t ssrc, uint16_t seq, uint32_t timestamp);

// The stream's own time line, in microseconds: the engine's clock and its passes' clock both read
// it, and it moves only as the stream's packets are sent, so a loaded machine's late threads see
// the packets at the pace their sender gave them.
std::atomic<uint64_t> g_streamUs{0};

uint64_t StreamPassClock()
{
    return g_streamUs.load();
}

void StreamRtpClock(struct timespec *now)
{
    const uint64_t us = g_streamUs.load();
    now->tv_sec = static_cast<time_t>(us / 1000000u);
    now->tv_nsec = static_cast<long>(us % 1000000u * 1000u);
}

class StrmRecvSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        if (streamClock_) {
            RtpUtilSetClockForTest(nullptr);
            StrmSetPassClockForTest(nullptr);
        }
        StrmResetForTest();
        for (uint32_t q : queues_) {
            StrmFreeQueue(q);
            (void)OsShmAdvancedDestroyQueue(q, nullptr);
        }
        if (far_ >= 0) {
            close(far_);
        }
        MediaProLogSetTapForTest(nullptr);
    }
    // A video receive stream with NACK whose consumer queue the test reads; localPort: the port
    // it is asked to bind (else one free a moment ago).
    void Start(MediaProcessEncryptParam *protection = nullptr, uint16_t localPort = 0)
    {
        StrmSetPassThreadsForTest(true);
        uint32_t id = 0;
        ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
        ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
        uint16_t unused = 0;
        far_ = mptest::LoopbackUdp(&unused);
        ASSERT_GE(far_, 0);
        const uint16_t local = localPort != 0 ? mptest::ConfigureOn(kRecv, localPort, unused, 0, 1, 30, protection)
                                              : mptest::Configure(kRecv, unused, 0, 1, 30, protection);
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 1024;
        ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue_), 0);
        ASSERT_EQ(OsShmAdvancedActivateQueue(queue_, 1), 0);
        queues_.push_back(queue_);
        ASSERT_EQ(MediaProcessBindStrmToQueue(kRecv, queue_, 1), 0u);
        to_ = sockaddr_in{};
        to_.sin_family = AF_INET;
        to_.sin_port = htons(local);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    void SendBytes(const Bytes &packet)
    {
        ASSERT_EQ(sendto(far_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof(to_)),
                  static_cast<ssize_t>(packet.size()));
    }
    void Send(uint32_t ssrc, uint16_t seq, uint8_t firstByte = 0)
    {
        uint8_t packet[12 + 40] = {0x80, 96};
        packet[12] = firstByte;
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        const uint32_t ts = htonl(seq * 1800u);
        std::memcpy(packet + 4, &ts, 4);
        const uint32_t s = htonl(ssrc);
        std::memcpy(packet + 8, &s, 4);
        ASSERT_EQ(sendto(far_, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof(to_)),
                  static_cast<ssize_t>(sizeof(packet)));
    }
    // The clean stream's next packet at its own pace (50 packets a second) on the stream's time
    // line (UseStreamClock before Start), sent once the one before reached the consumer: the
    // receive cache's tick runs between packets as it does on a network, and a late test thread
    // never looks to the engine like a pause of the sender (after which a packet held ahead of a
    // gap is taken). Once one packet stays away the rest go without waiting for it.
    void SendPaced(uint32_t ssrc, uint16_t seq)
    {
        paced_ = SendAtStreamPace(ssrc, seq, paced_) && paced_;
    }
    // The same for a packet as bytes (of the stream's SSRC, numbered seq).
    void SendBytesPaced(const Bytes &packet, uint16_t seq)
    {
        g_streamUs.fetch_add(20000u);
        SendBytes(packet);
        paced_ = paced_ && Delivered(seq);
    }
    // The engine follows the stream's time line from now on (call before Start): it starts at the
    // monotonic clock's present.
    void UseStreamClock()
    {
        timespec ts{};
        (void)clock_gettime(CLOCK_MONOTONIC, &ts);
        g_streamUs.store(static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u);
        streamClock_ = true;
        RtpUtilSetClockForTest(StreamRtpClock);
        StrmSetPassClockForTest(StreamPassClock);
    }
    // On the stream's time line: the next packet 20 ms after the one before, sent once that one
    // reached the consumer (when wait is set), however late the machine runs the stream's threads.
    bool SendAtStreamPace(uint32_t ssrc, uint16_t seq, bool wait)
    {
        g_streamUs.fetch_add(20000u);
        Send(ssrc, seq);
        return wait && Delivered(seq);
    }
    void Drain()
    {
        QueueBuffer *bufs[64];
        const uint32_t n = OsShmAdvancedReadBulkQueue(queue_, 0, bufs, 64);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t ssrc = static_cast<uint32_t>(bufs[i]->data[8]) << 24 |
                                  static_cast<uint32_t>(bufs[i]->data[9]) << 16 |
                                  static_cast<uint32_t>(bufs[i]->data[10]) << 8 | bufs[i]->data[11];
            const uint16_t seq = static_cast<uint16_t>(bufs[i]->data[2] << 8 | bufs[i]->data[3]);
            if (ssrc == kSsrc) {
                got_.insert(seq);
            }
            copies_[{ssrc, seq}] += 1;
            if (bufs[i]->len > 12) {
                firstByte_[{ssrc, seq}] = bufs[i]->data[12];
            }
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
    }
    // Waits for the stream's packet of seq at the consumer (events, with a bound far above a busy
    // machine's delays).
    ::testing::AssertionResult Delivered(uint16_t seq)
    {
        if (vyra::test::WaitFor(
                [&] {
                    Drain();
                    return got_.count(seq) != 0;
                },
                20000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "number " << seq << " never reached the consumer; " << Seen();
    }
    // What the consumer and the stream saw, for a failure message.
    std::string Seen()
    {
        std::string text = std::to_string(got_.size()) + " numbers of the stream's source delivered";
        for (const auto &c : copies_) {
            if (c.first.first != kSsrc) {
                char other[64];
                std::snprintf(other, sizeof(other), ", ssrc %x number %u delivered", c.first.first, c.first.second);
                text += other;
                break;
            }
        }
        return text + " (" + mptest::StreamSeen(kRecv) + ")" + mptest::EngineLogTail();
    }
    // An air-protected stream of SSRC kSsrc, its numbers 100 to 109 sent and delivered: the
    // record's keys in *keys, the packets as sent in *sent.
    void StartAir(MediaProcessEncryptParam *keys, std::vector<Bytes> *sent)
    {
        MediaProcessEncryptParam record = mptest::AirRecord();
        *keys = record;
        UseStreamClock();
        ASSERT_NO_FATAL_FAILURE(Start(&record));
        for (uint16_t seq = 100; seq < 110; ++seq) {
            sent->push_back(AirPacket(*keys, kSsrc, seq, seq * 3000u));
            SendBytes(sent->back());
        }
        ASSERT_TRUE(Delivered(109));
    }
    // Waits until every number of seqs reached the consumer; *missing: the ones that did not.
    bool AllDelivered(const std::vector<uint16_t> &seqs, std::vector<uint16_t> *missing)
    {
        return vyra::test::WaitFor(
            [&] {
                Drain();
                missing->clear();
                for (uint16_t seq : seqs) {
                    if (got_.count(seq) == 0) {
                        missing->push_back(seq);
                    }
                }
                return missing->empty();
            },
            20000);
    }
    // Placeholders the stream's receive cache holds now.
    uint32_t Placeholders()
    {
        StrmChannel *channel = StrmGetChannel(kRecv);
        RtpComInstance *slot = channel != nullptr ? RtpComLock(channel->rtpInstance) : nullptr;
        if (slot == nullptr) {
            return 0xFFFFFFFFu;
        }
        const auto *rtp = static_cast<RtpInstance *>(slot->object);
        const uint32_t n = rtp->recvCache != nullptr ? rtp->recvCache->recoverList->count : 0u;
        RtpComUnlock(slot);
        return n;
    }
    int far_ = -1;
    uint32_t queue_ = 0;
    sockaddr_in to_{};
    std::set<uint16_t> got_;
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> copies_; // deliveries of each SSRC and number
    std::map<std::pair<uint32_t, uint16_t>, uint8_t> firstByte_; // the payload's first byte delivered
    std::vector<uint32_t> queues_;
    bool streamClock_ = false;
    bool paced_ = true;
};

struct Row {
    const char *name;
    std::vector<int32_t> jumps; // ahead of the clean stream's next number
    bool otherSsrc;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class StrmRecvStrayTest : public StrmRecvSequenceTest, public ::testing::WithParamInterface<Row> {};

// Each row: stray datagrams, each followed by two of the clean stream (the sender's next
// in-sequence pair), all at the stream's pace; then five more clean packets. Every clean packet
// reaches the consumer, and the cache never holds more placeholders than its bound.
TEST_P(StrmRecvStrayTest, StrayDatagramsLeaveTheStreamDelivering)
{
    const Row &row = GetParam();
    UseStreamClock();
    ASSERT_NO_FATAL_FAILURE(Start());
    // The clean stream crosses the 16-bit wrap during the row.
    uint16_t next = 65530;
    for (uint32_t i = 0; i < 10; ++i) {
        Send(kSsrc, next++);
    }
    ASSERT_TRUE(Delivered(static_cast<uint16_t>(next - 1)));
    std::vector<uint16_t> clean;
    uint32_t flap = 0x1000u;
    uint32_t mostPlaceholders = 0;
    for (int32_t jump : row.jumps) {
        if (row.otherSsrc) {
            Send(0xBAD00000u + flap++, static_cast<uint16_t>(jump));
        } else {
            Send(kSsrc, static_cast<uint16_t>(next + jump));
        }
        for (uint32_t i = 0; i < 2; ++i) {
            clean.push_back(next);
            SendPaced(kSsrc, next++);
        }
        mostPlaceholders = std::max(mostPlaceholders, Placeholders());
    }
    for (uint32_t i = 0; i < 5; ++i) {
        clean.push_back(next);
        SendPaced(kSsrc, next++);
    }
    auto missing = [&] {
        Drain();
        std::vector<uint16_t> m;
        for (uint16_t s : clean) {
            if (got_.count(s) == 0) {
                m.push_back(s);
            }
        }
        return m;
    };
    EXPECT_TRUE(vyra::test::WaitFor([&] { return missing().empty(); }, 20000))
        << missing().size() << " of " << clean.size() << " clean packets missing, the first " << missing().front()
        << "; " << Seen();
    EXPECT_LE(mostPlaceholders, 512u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StrmRecvStrayTest,
    ::testing::Values(Row{"Jump400", {400}, false}, Row{"Jump1300", {1300}, false}, Row{"Jump3000", {3000}, false},
                      Row{"Jump20000", {20000}, false},
                      Row{"MixOfFarJumps", {30000, 33500, 31200, 35000, 30700, 34100, 32800, 30050}, false},
                      Row{"OtherSsrcsWithRandomNumbers",
                          {17, 40000, 9000, 2, 61000, 300, 5, 23000, 47000, 12, 9, 33000, 700, 64000, 1}, true}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The port a stream was asked for is taken by another program before the engine binds it (a
// whole test run's programs draw from the same ephemeral ports): the engine binds the next free
// port of its range, and the stream's packets sent there reach the consumer.
TEST_F(StrmRecvSequenceTest, AStreamWhosePortWasTakenIsReachedOnThePortItBound)
{
    uint16_t taken = 0;
    const int other = mptest::LoopbackUdp(&taken);
    ASSERT_GE(other, 0);
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closeOther{other};
    ASSERT_NO_FATAL_FAILURE(Start(nullptr, taken));
    EXPECT_NE(ntohs(to_.sin_port), taken);
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        Send(kSsrc, seq);
    }
    EXPECT_TRUE(Delivered(3));
}

// An air-protected packet as the room device makes it, sealed here with OpenSSL alone: the
// header in clear, the payload under AES-256-GCM with the configured key and fixed IV.
Bytes AirPacket(const MediaProcessEncryptParam &record, uint32_t ssrc, uint16_t seq, uint32_t timestamp)
{
    Bytes b = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<uint8_t>(timestamp >> (8 * i)));
    }
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<uint8_t>(ssrc >> (8 * i)));
    }
    Bytes payload(40);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(seq * 7u + i);
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    Bytes sealed(payload.size() + 16);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(record.air.ivlen), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, record.air.key[0].key, record.air.iv), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, sealed.data(), &n, payload.data(), static_cast<int>(payload.size())), 1);
    int last = 0;
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, sealed.data() + n, &last), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + payload.size()), 1);
    EVP_CIPHER_CTX_free(ctx);
    b.insert(b.end(), sealed.begin(), sealed.end());
    return b;
}

Bytes Rewritten(Bytes packet, uint16_t seq, uint32_t timestamp, uint32_t ssrc)
{
    packet[2] = static_cast<uint8_t>(seq >> 8);
    packet[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    return packet;
}

// A captured air packet sent again, as it was or with its header rewritten, is refused; the
// stream's sequence state does not move; the clean stream goes on.
TEST_F(StrmRecvSequenceTest, AirPacketsAreAcceptedOnceAndNotUnderAnotherHeader)
{
    MediaProcessEncryptParam keys{};
    std::vector<Bytes> sent;
    ASSERT_NO_FATAL_FAILURE(StartAir(&keys, &sent));
    struct Row {
        const char *name;
        Bytes wire;
        uint32_t ssrc;
        uint16_t seq;
    };
    const Bytes &captured = sent[5];
    // (A payload under another number is taken: the sender repeats identical payloads, its
    // parameter sets before every key frame, and they seal alike under the fixed IV.)
    const std::vector<Row> rows = {
        {"the same packet again", captured, kSsrc, 105},
        {"its timestamp rewritten", Rewritten(captured, 105, 999, kSsrc), kSsrc, 105},
        {"its SSRC rewritten", Rewritten(captured, 105, 105 * 3000u, 0xA11A11u), 0xA11A11u, 105},
    };
    for (const Row &r : rows) {
        for (int k = 0; k < 5; ++k) {
            SendBytes(r.wire);
        }
    }
    // The clean stream after them: once it is delivered, the engine has read every copy.
    for (uint16_t seq = 110; seq < 114; ++seq) {
        SendBytesPaced(AirPacket(keys, kSsrc, seq, seq * 3000u), seq);
    }
    ASSERT_TRUE(Delivered(113));
    for (const Row &r : rows) {
        EXPECT_EQ((copies_[{r.ssrc, r.seq}]), r.ssrc == kSsrc ? 1u : 0u) << r.name;
    }
    // Number 105 carries its own payload, not a rewritten copy's.
    EXPECT_EQ((firstByte_[{kSsrc, 105}]), static_cast<uint8_t>(105 * 7));
    StrmChannel *channel = StrmGetChannel(kRecv);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(RtpGetMaxSeq(channel->rtpInstance) & 0xFFFFu, 113u);
    // Every copy was refused by the protection itself, before the stream saw it.
    TransCounters counters{};
    ASSERT_EQ(TransportGetCounters(channel->rtpTransport, &counters), 0u);
    EXPECT_EQ(counters.DecryptErr, rows.size() * 5u);
}


class StrmRecvAirJumpTest : public StrmRecvSequenceTest, public ::testing::WithParamInterface<uint32_t> {};

// One captured air packet renumbered a replay window or more ahead decrypts (its header is not
// under the tag) and is taken, but it must not move the numbers the session accepts: the clean
// stream after it reaches the consumer, paced as on a network.
TEST_P(StrmRecvAirJumpTest, OneRenumberedPacketFarAheadLeavesTheStreamDelivering)
{
    MediaProcessEncryptParam keys{};
    std::vector<Bytes> sent;
    ASSERT_NO_FATAL_FAILURE(StartAir(&keys, &sent));
    const uint16_t far = static_cast<uint16_t>(109u + GetParam());
    SendBytes(Rewritten(sent[5], far, 105 * 3000u, kSsrc));
    for (uint16_t seq = 110; seq < 120; ++seq) {
        SendBytesPaced(AirPacket(keys, kSsrc, seq, seq * 3000u), seq);
    }
    std::vector<uint16_t> clean;
    for (uint16_t seq = 110; seq < 120; ++seq) {
        clean.push_back(seq);
    }
    std::vector<uint16_t> missing;
    const bool all = AllDelivered(clean, &missing);
    EXPECT_TRUE(all) << missing.size() << " of 10 clean packets missing after a packet renumbered to " << far << "; "
                     << Seen();
    EXPECT_EQ((copies_[{kSsrc, far}]), 0u) << "the lone renumbered packet reached the consumer";
    StrmChannel *channel = StrmGetChannel(kRecv);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(RtpGetMaxSeq(channel->rtpInstance) & 0xFFFFu, 119u);
}

INSTANTIATE_TEST_SUITE_P(Jumps, StrmRecvAirJumpTest, ::testing::Values(4096u, 5000u, 30000u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return "Ahead" + std::to_string(info.param);
                         });

// A captured air packet with its SSRC and number rewritten is a new SSRC to the session; the
// numbers the first SSRC had accepted stay accepted, so its replays are refused after it.
TEST_F(StrmRecvSequenceTest, AirPacketOfAnotherSsrcLeavesTheFirstOnesNumbersAccepted)
{
    MediaProcessEncryptParam keys{};
    std::vector<Bytes> sent;
    ASSERT_NO_FATAL_FAILURE(StartAir(&keys, &sent));
    SendBytes(Rewritten(sent[5], 50, 105 * 3000u, 0xA11A11u));
    for (int k = 0; k < 5; ++k) {
        SendBytes(sent[static_cast<size_t>(k)]);
    }
    for (uint16_t seq = 110; seq < 114; ++seq) {
        SendBytesPaced(AirPacket(keys, kSsrc, seq, seq * 3000u), seq);
    }
    ASSERT_TRUE(Delivered(113));
    for (uint16_t seq = 100; seq < 105; ++seq) {
        EXPECT_EQ((copies_[{kSsrc, seq}]), 1u) << seq;
    }
    StrmChannel *channel = StrmGetChannel(kRecv);
    ASSERT_NE(channel, nullptr);
    TransCounters counters{};
    ASSERT_EQ(TransportGetCounters(channel->rtpTransport, &counters), 0u);
    EXPECT_EQ(counters.DecryptErr, 5u) << "replays of the first SSRC taken after another SSRC's packet";
}

class StrmRecvNearJumpTest : public StrmRecvSequenceTest, public ::testing::WithParamInterface<uint32_t> {};

// One packet renumbered a little ahead of the clean stream (as anyone on the path can make of a
// captured one) leaves every genuine packet it jumped over deliverable, however long they take
// to arrive at the stream's pace, and its own number carries the genuine payload.
TEST_P(StrmRecvNearJumpTest, OneRenumberedPacketAheadMakesNoGenuinePacketLate)
{
    UseStreamClock();
    ASSERT_NO_FATAL_FAILURE(Start());
    // The clean stream crosses the 16-bit wrap while the renumbered packet waits.
    uint16_t next = 65480;
    for (uint32_t i = 0; i < 10; ++i) {
        Send(kSsrc, next++);
    }
    ASSERT_TRUE(Delivered(static_cast<uint16_t>(next - 1)));
    const uint16_t renumbered = static_cast<uint16_t>(next + GetParam());
    Send(kSsrc, renumbered, 0xEE);
    std::vector<uint16_t> clean;
    bool paced = true; // once one genuine packet stays away the rest go without waiting for it
    for (uint32_t i = 0; i < 99; ++i) {
        clean.push_back(next);
        paced = SendAtStreamPace(kSsrc, next++, paced) && paced;
    }
    std::vector<uint16_t> missing;
    const bool all = AllDelivered(clean, &missing);
    EXPECT_TRUE(all) << missing.size() << " of 99 genuine packets missing behind one renumbered "
                     << GetParam() << " ahead; " << Seen();
    EXPECT_EQ((firstByte_[{kSsrc, renumbered}]), 0u) << "the renumbered copy was delivered in place of the genuine one";
    // Past the 99 the copy has no genuine packet to be replaced by, and no later number confirms it.
    EXPECT_EQ((copies_[{kSsrc, renumbered}]), GetParam() < 99u ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Jumps, StrmRecvNearJumpTest, ::testing::Values(2u, 50u, 100u, 101u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return "Ahead" + std::to_string(info.param);
                         });

// Two senders on one port, their packets interleaved, each numbered on its own: the stream
// stays with the source it has, every one of its packets reaches the consumer and none of the
// other's; the numbering never starts over, and the other source's packets are counted, their
// log line written at most once a second.
TEST_F(StrmRecvSequenceTest, AnInterleavedSecondSourceIsCountedNotFollowed)
{
    UseStreamClock();
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr uint32_t kOther = 0x0B0B0B0Bu;
    uint16_t next = 1000;
    for (uint32_t i = 0; i < 10; ++i) {
        Send(kSsrc, next++);
    }
    ASSERT_TRUE(Delivered(static_cast<uint16_t>(next - 1)));
    mptest::ClearEngineLog();
    uint16_t other = 50000;
    std::vector<uint16_t> clean;
    for (uint32_t i = 0; i < 40; ++i) {
        Send(kOther, other++);
        clean.push_back(next);
        SendPaced(kSsrc, next++);
    }
    std::vector<uint16_t> missing;
    const bool all = AllDelivered(clean, &missing);
    EXPECT_TRUE(all) << missing.size() << " of " << clean.size() << " packets of the stream's source missing; "
                     << Seen();
    uint32_t others = 0;
    for (const auto &c : copies_) {
        others += c.first.first == kOther ? c.second : 0u;
    }
    EXPECT_EQ(others, 0u) << "packets of the second source reached the consumer";
    EXPECT_EQ(mptest::EngineLogged("numbering restarts"), 0u);
    EXPECT_LE(mptest::EngineLogged("held ssrc b0b0b0b"), 3u);
    StrmChannel *channel = StrmGetChannel(kRecv);
    ASSERT_NE(channel, nullptr);
    RtpComInstance *slot = RtpComLock(channel->rtpInstance);
    ASSERT_NE(slot, nullptr);
    const uint32_t counted = static_cast<RtpInstance *>(slot->object)->otherSourcePackets;
    RtpComUnlock(slot);
    EXPECT_GE(counted, 39u);
}

} // namespace
