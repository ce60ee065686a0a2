// The send and receive passes: send groups, pacing, drop flags and the rate limit driven pass by
// pass over real codec queues and loopback peers; the sequence check of delivered packets and
// the payload-type wait of the channel read (through the pass clock); and packets flowing end to
// end over loopback with the engine's own threads, to a plain UDP peer and from one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "encoder_packets.h"
#include "engine_test_support.h"
#include "pcap_writer.h"
#include "strm_test_records.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "stream/strm_channel.h"
#include "stream/strm_crypto.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_session_timers.h"
#include "stream/strm_task.h"
#include "vyra_crypto_rtp.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_command.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_hex.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

// The send thread's 2 ms pauses between passes, counted while asked.
std::atomic<bool> g_countPauses{false};
std::atomic<uint32_t> g_sendPauses{0};

bool OnSendThread()
{
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 && std::strcmp(name, "RTP_SENDRECV") == 0;
}

}  // namespace

// In the stead of the C library's: counts the send thread's pauses, then sleeps.
extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request, struct timespec *remain)
{
    if (g_countPauses.load() && request != nullptr && request->tv_sec == 0 &&
        request->tv_nsec == static_cast<long>(STRM_SENDRECV_SLEEP_US) * 1000L && OnSendThread()) {
        g_sendPauses.fetch_add(1u);
    }
    return syscall(SYS_clock_nanosleep, clock, flags, request, remain) == 0 ? 0 : errno;
}

namespace {

using mptest::EngineLogged;

class StrmPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        StrmSetPassClockForTest(nullptr);
        StrmResetForTest();
        // A writer a test left unheard does not set the pace of the next test's send thread.
        StrmForgetUnheardWritersForTest();
        for (uint32_t q : queues_) {
            StrmFreeQueue(q);
            (void)OsShmAdvancedDestroyQueue(q, nullptr);
        }
        MediaProLogSetTapForTest(nullptr);
    }
    StrmUser *User(uint32_t app)
    {
        uint32_t id = 0;
        EXPECT_EQ(StreamInitStrmUser(app, &id), 0u);
        return StrmGetUser(id);
    }
    // A user of the application with one send stream enabled towards the peer's port.
    StrmUser *UserSending(uint32_t app, uint32_t strm, uint16_t peerPort)
    {
        StrmUser *user = User(app);
        if (user == nullptr || MediaProcessAddStrmToUser(user->userId, strm) != 0u) {
            return nullptr;
        }
        (void)mptest::Configure(strm, peerPort);
        return user;
    }
    uint32_t Queue(uint32_t count = 64)
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = count;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
        queues_.push_back(id);
        readsAtStart_[id] = RawReads(id);
        return id;
    }
    // A stream of the user bound to the queue (no RTP instance: what is read is refused and freed).
    StrmChannel *Bound(StrmUser *user, uint32_t strmNo, uint32_t queue)
    {
        StrmChannel *channel = StrmAllocChannel(&user->sessions[MediaProcessStrmMediaType(strmNo)], strmNo);
        EXPECT_NE(channel, nullptr);
        EXPECT_EQ(StrmBindQueue(user, channel, queue, 1), 0u);
        return channel;
    }
    // A user sending one stream towards the transport's peer from a fresh queue, with the send
    // thread's idle sleep unbounded (only a write wakes it) and the peer's reads given 30 s.
    template <typename Transport>
    StrmUser *SleepingSender(Transport &send, uint32_t strm, uint32_t *queue)
    {
        StrmSetSendIdleSleepForTest(3600u * 1000000u);
        StrmUser *user = UserSending(STRM_APP_BYOM, strm, send.peerPort);
        if (user == nullptr) {
            return nullptr;
        }
        *queue = Queue();
        EXPECT_EQ(MediaProcessBindStrmToQueue(strm, *queue, 1), 0u);
        timeval wait{30, 0};
        (void)setsockopt(send.peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        return user;
    }
public:
    // A producer's packet written into the codec queue (also from a pass's clock).
    static void Produce(uint32_t queue, uint16_t seq, uint32_t tag = 0, bool marker = true)
    {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0);
        ASSERT_NE(b, nullptr);
        b->len = 12 + 40;
        std::memset(b->data, 0, b->len);
        b->data[0] = 0x80;
        b->data[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
        b->data[2] = static_cast<uint8_t>(seq >> 8);
        b->data[3] = static_cast<uint8_t>(seq);
        b->data[8] = 0x11;
        std::memcpy(b->data + b->len - 4, &tag, 4);
        ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue, &b, 1), 0);
    }

protected:
    static uint32_t RawReads(uint32_t queue)
    {
        RtpQueueFillInfo info{};
        EXPECT_EQ(RtpQueueFill(queue, &info), 0);
        return info.read;
    }
    // The engine's reads of a queue since the test made it (the counters outlive a queue id).
    uint32_t Reads(uint32_t queue) { return RawReads(queue) - readsAtStart_[queue]; }
    std::vector<uint32_t> queues_;
    std::map<uint32_t, uint32_t> readsAtStart_;
};

// ---- Send pass ----

// Every fifth SSRC-cross check (counted over all sessions) also logs the queue report of each
// channel's bound queue; a channel without a queue logs nothing.
TEST_F(StrmPassTest, EveryFifthCrossCheckLogsTheBoundQueues)
{
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    const uint32_t q1 = Queue();
    const uint32_t q2 = Queue();
    Bound(user, 0x10100, q1);
    Bound(user, 0x10200, q2);
    StrmSession *video = &user->sessions[MediaProcessStrmMediaType(0x10100)];
    ASSERT_NE(StrmAllocChannel(video, 0x10300), nullptr); // no queue bound
    StrmSetCrossClockForTest(nullptr);
    char head1[96];
    char head2[96];
    std::snprintf(head1, sizeof(head1), "[StrmPrintBufferRecord][");
    std::snprintf(head2, sizeof(head2), "]:strmNo 10200, queue %x, writeSuccess ", q2);
    for (int run = 1; run <= 10; ++run) {
        {
            StrmLock guard;
            StrmSessionCrossCheck(video);
        }
        const size_t expected = run < 5 ? 0u : run < 10 ? 2u : 4u;
        EXPECT_EQ(EngineLogged(head1), expected) << run;
    }
    char one[96];
    std::snprintf(one, sizeof(one), "]:strmNo 10100, queue %x, writeSuccess ", q1);
    EXPECT_EQ(EngineLogged(one), 2u);
    EXPECT_EQ(EngineLogged(head2), 2u);
    EXPECT_EQ(EngineLogged("strmNo 10300"), 0u);
}

// A writer whose writes the pass hears nothing of (another process's) is read about every 10 ms;
// one of this process is read at once when it writes into a queue a read emptied.
TEST_F(StrmPassTest, VideoAndAuxQueuesArePacedToAboutEveryTenMillisecondsUnlessWrittenHere)
{
    struct Row {
        uint32_t app;       // conf sets product mode 2, byom mode 1
        uint32_t strmNo;
        uint32_t elapsedUs;
        bool heard;                          // the writes reach the pass
        std::vector<uint32_t> producedOn;    // of passes 1..16 (empty: every pass)
        std::vector<uint32_t> readOnPasses;  // of passes 1..16
    };
    const std::vector<uint32_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<Row> rows = {
        {STRM_APP_BYOM, 0x10100, 2000, false, {}, {6, 11, 16}},
        {STRM_APP_CONF, 0x20100, 2000, false, {}, {6, 11, 16}},
        {STRM_APP_BYOM, 0x10100, 9001, false, {}, all},
        {STRM_APP_BYOM, 0x10100, 9000, false, {}, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
        {STRM_APP_BYOM, 0x00100, 2000, false, {}, all},
        // Heard: after the first paced read each write is read in its own pass.
        {STRM_APP_BYOM, 0x10100, 2000, true, {}, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {STRM_APP_CONF, 0x20100, 2000, true, {}, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {STRM_APP_BYOM, 0x10100, 2000, true, {3, 9, 10}, {6, 9, 10}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.elapsedUs) + " stream " + std::to_string(row.strmNo) +
                     (row.heard ? " heard" : " not heard"));
        StrmHearQueueWritesForTest(row.heard);
        StrmUser *user = User(row.app);
        ASSERT_NE(user, nullptr);
        const uint32_t queue = Queue();
        (void)Bound(user, row.strmNo, queue);
        std::vector<uint32_t> readOn;
        for (uint32_t pass = 1; pass <= 16; ++pass) {
            if (row.producedOn.empty() ||
                std::find(row.producedOn.begin(), row.producedOn.end(), pass) != row.producedOn.end()) {
                Produce(queue, static_cast<uint16_t>(pass));
            }
            const uint32_t before = Reads(queue);
            strmUserQueueSendDataProc(user, row.elapsedUs);
            if (Reads(queue) != before) {
                readOn.push_back(pass);
            }
        }
        EXPECT_EQ(readOn, row.readOnPasses);
        StrmResetForTest();
    }
    StrmHearQueueWritesForTest(true);
}

TEST_F(StrmPassTest, AGroupTakesTwelveStreamsAndADroppedBindingSendsNothing)
{
    StrmUser *user = User(STRM_APP_WIREDLESS);
    const uint32_t shared = Queue();
    for (uint32_t i = 0; i < 13; ++i) {
        (void)Bound(user, MediaProcessMakeStrmNo(MEDIAPROCESS_MEDIA_AUDIO, MEDIAPROCESS_DIR_SEND, i), shared);
    }
    const uint32_t dropped = Queue();
    (void)Bound(user, MediaProcessMakeStrmNo(MEDIAPROCESS_MEDIA_AUDIO, MEDIAPROCESS_DIR_SEND, 20), dropped);
    user->codecQueues[user->codecQueueCount - 1].dropFlag = 1;
    Produce(shared, 1);
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        Produce(dropped, seq);
    }
    const uint32_t allocated = RtpPoolGetCounters().primaryOk;
    strmUserQueueSendDataProc(user, 10000);
    // The packet went to twelve streams: the buffer read and eleven copies.
    EXPECT_EQ(RtpPoolGetCounters().primaryOk - allocated, 11u);
    EXPECT_EQ(EngineLogged("over max streamNum 12!"), 1u);
    EXPECT_EQ(Reads(shared), 1u);
    EXPECT_EQ(Reads(dropped), 0u);
    QueueBuffer *held[8];
    const uint32_t n = OsShmAdvancedReadBulkQueue(dropped, 0, held, 8);
    EXPECT_EQ(n, 3u);
    (void)OsShmAdvancedMemFreeBulk(held, n);
}

// ---- Receive side ----

TEST_F(StrmPassTest, ASkippedGapOnAForcedReadIsReportedAsLostPackets)
{
    struct Row {
        uint16_t cur;
        bool forced;
        uint32_t longestRun;
        size_t peekLines;
    };
    const std::vector<Row> rows = {
        {103, true, 2, 1},   // 101 and 102 skipped
        {103, false, 0, 0},  // only logged
        {101, true, 0, 0},   // continuous
        {400, true, 0, 1},   // a gap of 299 is not a run the instance counts
    };
    StrmUser *user = User(STRM_APP_CONF);
    StrmChannel *channel = StrmAllocChannel(&user->sessions[MEDIAPROCESS_MEDIA_VIDEO], 0x10200);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(RtpCreateInstance(channel, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &channel->rtpInstance,
                                0x10200, 0),
              0u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cur);
        mptest::ClearEngineLog();
        {
            RtpComInstance *slot = RtpComLock(channel->rtpInstance);
            ASSERT_NE(slot, nullptr);
            static_cast<RtpInstance *>(slot->object)->stats.longestRun = 0;
            RtpComUnlock(slot);
        }
        QueueBuffer *b = RtpApiAllocBuffer();
        ASSERT_NE(b, nullptr);
        b->len = 20;
        std::memset(b->data, 0, b->len);
        b->data[0] = 0x80;
        b->data[1] = 96;
        b->data[2] = static_cast<uint8_t>(row.cur >> 8);
        b->data[3] = static_cast<uint8_t>(row.cur);
        b->forcedMark = row.forced ? 1 : 0;
        uint16_t last = 100;
        StrmCheckSeqContinuity(0x10200, channel->rtpInstance, &last, b);
        EXPECT_EQ(last, row.cur);
        RtpComInstance *slot = RtpComLock(channel->rtpInstance);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(static_cast<RtpInstance *>(slot->object)->stats.longestRun, row.longestRun);
        RtpComUnlock(slot);
        EXPECT_EQ(EngineLogged("video peek this"), row.peekLines);
        EXPECT_EQ(EngineLogged("write to video seq no continue"), row.cur == 101 ? 0u : 1u);
        (void)RtpApiFreeBuffer(b);
    }
}

// ---- End to end with the engine's threads ----

using mptest::Configure;

// A tick after a long idle sleep gives the users' passes (their rate limits' budgets) no more
// than the 10 ms of the idle pace: no larger burst than before the sleep grew.
TEST_F(StrmPassTest, ATickAfterALongSleepGivesTheRateLimitAtMostTenMilliseconds)
{
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    const struct {
        uint32_t elapsedUs;
        uint32_t passedUs;
    } rows[] = {{2000, 2000}, {10000, 10000}, {100000, 10000}, {3600000000u, 10000}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.elapsedUs);
        StrmSendTickElapsed(row.elapsedUs);
        EXPECT_EQ(user->sendTickTime, row.passedUs);
    }
}

// Datagrams waiting on the socket, without blocking.
uint32_t Arrived(int fd)
{
    uint32_t n = 0;
    uint8_t packet[2048];
    while (recv(fd, packet, sizeof(packet), MSG_DONTWAIT) > 0) {
        ++n;
    }
    return n;
}

TEST_F(StrmPassTest, TheRateLimitHoldsBackVideoButNeverAudio)
{
    struct Row {
        const char *name;
        uint32_t app;
        uint32_t maxRate; // the call rate, kbit/s
        int64_t secondCost;
        int64_t windowElapsed;
        int64_t windowCost;
        uint32_t video; // of 5 queued
    };
    const std::vector<Row> rows = {
        {"conf, second budget spent", STRM_APP_CONF, 1, 1000000000000, 0, 0, 0},
        {"conf, room in both budgets", STRM_APP_CONF, 100000, 0, 0, 0, 5},
        {"conf, limits never derived", STRM_APP_CONF, 0, 1000000000000, 0, 0, 5},
        {"wiredless, never limited", STRM_APP_WIREDLESS, 1, 1000000000000, 1, 1000000000000, 5},
        {"byom, window spent", STRM_APP_BYOM, 1, 0, 1, 1000000000000, 0},
        {"byom, room in the tick", STRM_APP_BYOM, 100000, 0, 0, 0, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uint16_t audioPort = 0;
        uint16_t videoPort = 0;
        const int audioPeer = mptest::LoopbackUdp(&audioPort);
        const int videoPeer = mptest::LoopbackUdp(&videoPort);
        ASSERT_GE(audioPeer, 0);
        ASSERT_GE(videoPeer, 0);
        StrmUser *user = User(row.app);
        ASSERT_NE(user, nullptr);
        constexpr uint32_t kAudio = 0x00100;
        constexpr uint32_t kVideo = 0x10100;
        ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kAudio), 0u);
        ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kVideo), 0u);
        (void)Configure(kAudio, audioPort);
        (void)Configure(kVideo, videoPort);
        {
            StrmLock guard;
            for (uint16_t seq = 1; seq <= 5; ++seq) {
                for (uint32_t strmNo : {kAudio, kVideo}) {
                    QueueBuffer *b = RtpApiAllocBuffer();
                    ASSERT_NE(b, nullptr);
                    b->len = 12 + 100;
                    std::memset(b->data, 0, b->len);
                    b->data[0] = 0x80;
                    b->data[1] = 96;
                    b->data[3] = static_cast<uint8_t>(seq);
                    if (StreamSendBuffer(strmNo, b) != 0) {
                        (void)RtpApiFreeBuffer(b);
                        ADD_FAILURE() << "refused";
                    }
                }
            }
            user->maxBandwidth = row.maxRate; // the limits follow it in the pass
            user->secondCost = row.secondCost;
            user->windowElapsed = row.windowElapsed;
            user->windowCost = row.windowCost;
        }
        strmUserQueueSendDataProc(user, 10000);
        uint32_t audio = 0;
        uint32_t video = 0;
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] {
                audio += Arrived(audioPeer);
                video += Arrived(videoPeer);
                return audio >= 5 && video >= row.video;
            },
            30000));
        video += Arrived(videoPeer);
        EXPECT_EQ(audio, 5u);
        EXPECT_EQ(video, row.video);
        EXPECT_EQ(user->sendTickTime, 10000u);
        close(audioPeer);
        close(videoPeer);
        StrmResetForTest();
    }
}

// Datagrams waiting on the socket, without blocking.
std::vector<std::vector<uint8_t>> Datagrams(int fd)
{
    std::vector<std::vector<uint8_t>> out;
    uint8_t packet[2048];
    ssize_t n = 0;
    while ((n = recv(fd, packet, sizeof(packet), MSG_DONTWAIT)) > 0) {
        out.emplace_back(packet, packet + n);
    }
    return out;
}

TEST_F(StrmPassTest, AQueueFeedingSeveralStreamsIsProtectedOnce)
{
    enum Protection { kClear, kAir, kAirFailing, kSec };
    struct Row {
        const char *name;
        Protection protection;
        uint32_t arriving; // at each peer, of 3
    };
    const std::vector<Row> rows = {
        {"clear", kClear, 3},
        // Protected once with the first stream's air session; the copies pass both
        // transports as they are, so one decryption with the first stream's key gives the
        // producer's payload at both peers.
        {"air", kAir, 3},
        // An air session that cannot protect marks nothing: the transports' own hooks then
        // drop the packets rather than send them in clear.
        {"air without a working cipher", kAirFailing, 0},
        // No channel session: each stream's transport protects its own copy.
        {"sec", kSec, 3},
    };
    constexpr uint32_t kStreams[] = {0x10100, 0x10101};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StrmUser *user = User(STRM_APP_WIREDLESS);
        ASSERT_NE(user, nullptr);
        const uint32_t queue = Queue();
        int peers[2];
        const MediaProcessEncryptParam record =
            row.protection == kSec ? mptest::SecRecord()
                                   : mptest::AirRecord(row.protection == kAirFailing ? 999u : CRYPTO_AES_GCM_256);
        for (uint32_t i = 0; i < 2; ++i) {
            uint16_t port = 0;
            peers[i] = mptest::LoopbackUdp(&port);
            ASSERT_GE(peers[i], 0);
            ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kStreams[i]), 0u);
            MediaProcessEncryptParam configured = record;
            if (i == 1 && row.protection == kAir) {
                // The second stream's own key is never used: the group goes out as the first
                // stream protected it.
                std::memset(configured.air.key[0].key, 0x20, sizeof(configured.air.key[0].key));
            }
            (void)Configure(kStreams[i], port, 0, 0, 30, row.protection == kClear ? nullptr : &configured);
            ASSERT_EQ(MediaProcessBindStrmToQueue(kStreams[i], queue, 1), 0u);
        }
        std::vector<uint8_t> payloads[3];
        for (uint16_t seq = 1; seq <= 3; ++seq) {
            Produce(queue, seq, 0xC000u + seq);
            payloads[seq - 1].assign(40, 0);
            const uint32_t tag = 0xC000u + seq;
            std::memcpy(payloads[seq - 1].data() + 36, &tag, 4);
        }
        const uint32_t droppedBefore = StrmCryptoDroppedForTest();
        strmUserQueueSendDataProc(user, 10000);
        EXPECT_EQ(Reads(queue), 3u);
        void *crypto = nullptr;
        for (int peer : peers) {
            // Each peer decrypts with a receiver of its own: one receiver takes a packet once.
            CryptoSessionDestroy(&crypto);
            if (row.protection == kAir || row.protection == kSec) {
                ASSERT_EQ(CryptoSessionCreate(row.protection == kAir ? CRYPTO_SESSION_AIR : CRYPTO_SESSION_SEC_SYNCH,
                                              row.protection == kAir ? static_cast<const void *>(&record.air)
                                                                     : &record.sec,
                                              &crypto),
                          0);
            }
            // Loopback delivers within the send call: what the pass sent is waiting.
            const std::vector<std::vector<uint8_t>> got = Datagrams(peer);
            ASSERT_EQ(got.size(), row.arriving);
            for (uint32_t k = 0; k < got.size(); ++k) {
                std::vector<uint8_t> plain = got[k];
                if (crypto != nullptr) {
                    EXPECT_NE(std::vector<uint8_t>(got[k].begin() + 12, got[k].end()), payloads[k]) << "sent in clear";
                    uint32_t len = 0;
                    plain.resize(got[k].size() + 64);
                    ASSERT_EQ(CryptoSessionDecrypt(crypto, got[k].data(), static_cast<uint32_t>(got[k].size()),
                                                   plain.data(), &len),
                              0);
                    plain.resize(len);
                }
                ASSERT_GE(plain.size(), 12u);
                EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 12, plain.end()), payloads[k]) << "packet " << k;
            }
            close(peer);
        }
        if (row.protection == kAirFailing) {
            // Refused by the protection, not lost elsewhere.
            uint32_t refused = StrmCryptoDroppedForTest() - droppedBefore;
            for (uint32_t strmNo : kStreams) {
                TransCounters c{};
                ASSERT_EQ(TransportGetCounters(StrmGetChannel(strmNo)->rtpTransport, &c), 0u);
                refused += c.EncryptErr;
            }
            EXPECT_GE(refused, 2u);
        }
        CryptoSessionDestroy(&crypto);
        StrmResetForTest();
    }
}

TEST_F(StrmPassTest, PacketsAProducerQueuesLeaveOnTheWireInOrder)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    StrmSetPassThreadsForTest(true);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kSend = 0x10100;
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kSend), 0u);
    (void)Configure(kSend, peerPort);
    // An enabled stream: the send pass runs.
    EXPECT_TRUE(StrmSendMachineryRunningForTest());
    const uint32_t queue = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kSend, queue, 1), 0u);
    constexpr uint32_t kPackets = 40;
    std::vector<uint32_t> tags;
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (uint32_t i = 0; i < kPackets; ++i) {
        Produce(queue, static_cast<uint16_t>(i + 1), 0xA000u + i);
        if (i % 8 == 7) {
            // The producer waits for room, as a codec does, before it writes more.
            ASSERT_TRUE(vyra::test::WaitFor([&] { return Reads(queue) >= i + 1; }, 30000));
        }
    }
    uint16_t prevSeq = 0;
    while (tags.size() < kPackets) {
        uint8_t packet[1500];
        const ssize_t n = recv(peer, packet, sizeof(packet), 0);
        ASSERT_GE(n, 16) << "after " << tags.size() << " packets";
        const uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        if (!tags.empty()) {
            EXPECT_EQ(seq, static_cast<uint16_t>(prevSeq + 1));
        }
        prevSeq = seq;
        uint32_t tag = 0;
        std::memcpy(&tag, packet + n - 4, 4);
        tags.push_back(tag);
    }
    for (uint32_t i = 0; i < kPackets; ++i) {
        EXPECT_EQ(tags[i], 0xA000u + i);
    }
    close(peer);
    // The last user gone with no transport left: the send thread ends.
    EXPECT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// The key of the protected run, its salt following it as srtpdec takes them.
std::string GcmKeyHex(MediaProcessEncryptParam *param)
{
    std::memset(param, 0, sizeof(*param));
    param->type = MEDIAPROCESS_CRYPTO_SRTP;
    SrtpParam &s = param->srtp;
    s.encAlg = CRYPTO_AES_GCM_256;
    s.isRtpEnc = s.isRtcpEnc = 1;
    s.mkiNum = 1;
    s.masterKey[0].keyLen = 32;
    s.masterKey[0].saltLen = 12;
    for (uint32_t i = 0; i < 44; ++i) {
        const uint8_t b = static_cast<uint8_t>(0x90 + 5 * i);
        if (i < 32) {
            s.masterKey[0].key[i] = b;
        } else {
            s.masterKey[0].salt[i - 32] = b;
        }
    }
    s.rtpKeyLen = s.rtcpKeyLen = 32;
    s.rtpSaltLen = s.rtcpSaltLen = 12;
    return vyra::test::HexOf(s.masterKey[0].key, 32) + vyra::test::HexOf(s.masterKey[0].salt, 12);
}

TEST_F(StrmPassTest, AnEncodersStreamSentByTheThreadsIsDecodedByGStreamer)
{
    const std::vector<std::vector<uint8_t>> &encoded = mptest::EncoderPackets();
    if (encoded.empty() || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
    }
    for (const bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "SRTP AES-256-GCM" : "clear");
        MediaProcessEncryptParam param{};
        const std::string keyHex = GcmKeyHex(&param);
        uint16_t peerPort = 0;
        const int peer = mptest::BoundSocket(&peerPort);
        ASSERT_GE(peer, 0);
        StrmSetPassThreadsForTest(true);
        StrmUser *user = User(STRM_APP_BYOM);
        ASSERT_NE(user, nullptr);
        constexpr uint32_t kSend = 0x10100;
        ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kSend), 0u);
        (void)Configure(kSend, peerPort, 0, 0, 30, protect ? &param : nullptr);
        if (protect) {
            StrmSession *session = &user->sessions[MEDIAPROCESS_MEDIA_VIDEO];
            ASSERT_TRUE(vyra::test::WaitFor(
                [session] {
                    StrmLock guard;
                    return session->rtpCrypto[MEDIAPROCESS_DIR_SEND] != nullptr;
                },
                30000));
        }
        // The instance keeps what it sent for retransmission: the codec's pool must outlast that.
        const uint32_t queue = Queue(static_cast<uint32_t>(encoded.size()) + 64);
        ASSERT_EQ(MediaProcessBindStrmToQueue(kSend, queue, 1), 0u);
        uint32_t written = 0;
        for (const std::vector<uint8_t> &packet : encoded) {
            // The producer waits for room, as a codec does.
            ASSERT_TRUE(vyra::test::WaitFor([&] { return written - Reads(queue) < 32; }, 30000));
            QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0);
            ASSERT_NE(b, nullptr);
            ASSERT_LE(packet.size(), b->size);
            std::memcpy(b->data, packet.data(), packet.size());
            b->len = static_cast<uint32_t>(packet.size());
            ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue, &b, 1), 0);
            ++written;
        }
        std::vector<std::vector<uint8_t>> sent;
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                mptest::Drain(peer, &sent);
                return sent.size() >= encoded.size();
            },
            30000))
            << sent.size() << " of " << encoded.size();
        close(peer);
        vyra::test::TempDir dir("strmpass");
        const std::string file = dir / "sent.pcap";
        mptest::PcapWriter pcap(mptest::PcapWriter::kRawIp);
        for (const std::vector<uint8_t> &p : sent) {
            pcap.Add(peerPort, p.data(), p.size());
        }
        ASSERT_TRUE(pcap.Write(file));
        const uint32_t ssrc = static_cast<uint32_t>(sent[0][8]) << 24 | static_cast<uint32_t>(sent[0][9]) << 16 |
                              static_cast<uint32_t>(sent[0][10]) << 8 | sent[0][11];
        // pcapparse pushes lists of buffers, which srtpdec's list path mishandles; identity hands
        // them on one by one.
        const std::string caps =
            protect ? "application/x-srtp,media=video,clock-rate=90000,encoding-name=H264,payload=96,ssrc=(uint)" +
                          std::to_string(ssrc) + ",srtp-key=(buffer)" + keyHex +
                          ",srtp-cipher=aes-256-gcm,srtp-auth=null,srtcp-cipher=aes-256-gcm,srtcp-auth=null,"
                          "roc=(uint)0"
                    : "application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96";
        const std::vector<std::string> lines = vyra::test::OutputLines(
            "timeout 120 gst-launch-1.0 -q filesrc location=" + file + " ! pcapparse ! '" + caps + "'" +
            (protect ? " ! identity ! srtpdec" : "") +
            " ! rtpjitterbuffer ! rtph264depay ! avdec_h264 ! checksumsink hash=0 2>/dev/null");
        size_t frames = 0;
        for (const std::string &l : lines) {
            frames += !l.empty() && l[0] != '#' ? 1u : 0u;
        }
        // 150 frames; the file's end ends the last one, which may be counted once more.
        EXPECT_GE(frames, 150u);
        EXPECT_LE(frames, 151u);
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
    }
}

// A send transport of the engine and a loopback peer to send to, for the send machinery's
// tests (which run the pass threads as the engine runs them): made with the test, gone with it.
struct SendTransport {
    explicit SendTransport(void *owner)
    {
        StrmSetPassThreadsForTest(true);
        locked = OsMutexInitRecursive(&lock) == 0;
        made = locked &&
               RtpCreateInstance(owner, &lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SEND, &transport, 0, 0) == 0u;
        peer = mptest::LoopbackUdp(&peerPort);
    }
    ~SendTransport()
    {
        if (peer >= 0) {
            close(peer);
        }
        if (made) {
            RtpDestoryInstance(&transport);
        }
        if (locked) {
            (void)OsMutexDestroy(&lock);
        }
    }
    bool ok() const { return made && peer >= 0; }
    OsMutex lock;
    bool locked = false;
    bool made = false;
    uint32_t transport = 0;
    uint16_t peerPort = 0;
    int peer = -1;
};

// The send pass runs while a stream is enabled and sleeps without one: a connected session keeps
// its user and its transport while nothing is shared, and a share's stop disables and deletes
// its streams and releases its user before its transports close. The thread ends of its own
// accord once no stream is left (the user and a transport still there), an enabled stream starts
// it again at once, and it ends with the last user released even while a transport remains.
TEST_F(StrmPassTest, TheSendThreadRunsWhileAStreamIsEnabledAndEndsWithTheLast)
{
    SendTransport send(this);
    ASSERT_TRUE(send.ok());
    constexpr uint32_t kSend = 0x10100;
    StrmUser *user = UserSending(STRM_APP_SCREEN, kSend, send.peerPort);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(StrmSendMachineryRunningForTest());
    // The stream disabled and deleted, as a share's stop leaves its streams: the thread ends,
    // the user and a transport still there.
    ASSERT_EQ(MediaProcessDisableStrm(kSend), 0u);
    ASSERT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
    EXPECT_NE(StrmGetUser(user->userId), nullptr);
    // A stream enabled again: running at once.
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kSend), 0u);
    (void)Configure(kSend, send.peerPort);
    EXPECT_TRUE(StrmSendMachineryRunningForTest());
    EXPECT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// With nothing to send the send thread sleeps instead of passing every 2 ms, and a codec's write
// into its queue ends the sleep: the packet leaves at once. The sleep's bound is lifted here, so
// only the write can bring the packet out.
TEST_F(StrmPassTest, TheSendThreadSleepsUntilACodecWritesItsQueue)
{
    SendTransport send(this);
    ASSERT_TRUE(send.ok());
    constexpr uint32_t kSend = 0x10100;
    uint32_t queue = 0;
    StrmUser *user = SleepingSender(send, kSend, &queue);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(StrmSendMachineryRunningForTest());
    for (uint16_t round = 1; round <= 3; ++round) {
        // Asleep: the passes stop however long the test looks.
        ASSERT_TRUE(vyra::test::WaitFor([] { return StrmSendThreadAsleepForTest(); }, 30000)) << "round " << round;
        const uint64_t passes = StrmSendPassesForTest();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A paced read the user needs (its reports) may fall into the look, the more so when a
        // busy machine stretches it; a thread still passing every 2 or 10 ms would pass 20 to 100
        // times.
        EXPECT_LE(StrmSendPassesForTest(), passes + 3u) << "round " << round;
        // The write wakes it and the packet goes out.
        Produce(queue, round, 0xB000u + round);
        uint8_t packet[1500];
        const ssize_t n = recv(send.peer, packet, sizeof(packet), 0);
        ASSERT_GE(n, 16) << "round " << round;
        uint32_t tag = 0;
        std::memcpy(&tag, packet + n - 4, 4);
        EXPECT_EQ(tag, 0xB000u + round);
    }
    StrmSetSendIdleSleepForTest(0);
    EXPECT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// Through the pass clock two packets are written while a pass runs, after it looked at the
// count of writes: the pass takes both, hears of writes it has already served, and passes again
// at once instead of pausing 2 ms first (a wake-up of its own for each step of the share's
// sound, whose two packets come together). Both leave, in their order.
std::atomic<uint32_t> g_writeInPassQueue{0};
std::atomic<bool> g_writeInPass{false};
uint64_t WritingClock()
{
    if (OnSendThread() && g_writeInPass.exchange(false)) {
        StrmPassTest::Produce(g_writeInPassQueue.load(), 1, 0xC001u);
        StrmPassTest::Produce(g_writeInPassQueue.load(), 2, 0xC002u);
    }
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

TEST_F(StrmPassTest, WritesDuringAPassAreSentByTheNextPassWithoutAPause)
{
    SendTransport send(this);
    ASSERT_TRUE(send.ok());
    constexpr uint32_t kSend = 0x10100;
    uint32_t queue = 0;
    StrmUser *user = SleepingSender(send, kSend, &queue);
    ASSERT_NE(user, nullptr);
    g_writeInPassQueue = queue;
    StrmSetPassClockForTest(WritingClock);
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmSendThreadAsleepForTest(); }, 30000));
    g_sendPauses = 0;
    g_countPauses = true;
    g_writeInPass = true;
    StrmWakeRecvThread();  // ends the idle sleep: the next pass writes through its clock
    std::vector<uint32_t> tags;
    for (int i = 0; i < 2; ++i) {
        uint8_t packet[1500];
        const ssize_t n = recv(send.peer, packet, sizeof(packet), 0);
        ASSERT_GE(n, 16) << "packet " << i;
        uint32_t tag = 0;
        std::memcpy(&tag, packet + n - 4, 4);
        tags.push_back(tag);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{0xC001u, 0xC002u}));
    // Asleep again once both are out, with no pause on the way.
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmSendThreadAsleepForTest(); }, 30000));
    g_countPauses = false;
    EXPECT_EQ(g_sendPauses.load(), 0u) << "the thread paused 2 ms for packets already written";
    StrmSetPassClockForTest(nullptr);
    StrmSetSendIdleSleepForTest(0);
    EXPECT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// Idle, with every write into its queues heard, the send thread sleeps for its long bound:
// nothing of its own is due more often, so a still screen's send thread wakes for the writes.
// A buffer no heard write announced (a writer in another process) still leaves, and from then
// on the idle sleep keeps the 10 ms pace such a writer is served at.
TEST_F(StrmPassTest, AnIdleSendThreadKeepsTheTenMillisecondPaceOnlyForWritersItDoesNotHear)
{
    StrmForgetUnheardWritersForTest();
    SendTransport send(this);
    ASSERT_TRUE(send.ok());
    constexpr uint32_t kSend = 0x10100;
    StrmUser *user = UserSending(STRM_APP_BYOM, kSend, send.peerPort);
    ASSERT_NE(user, nullptr);
    const uint32_t queue = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kSend, queue, 1), 0u);
    timeval wait{30, 0};
    (void)setsockopt(send.peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const auto sentTag = [&] {
        uint8_t packet[1500];
        const ssize_t n = recv(send.peer, packet, sizeof(packet), 0);
        uint32_t tag = 0;
        if (n >= 16) {
            std::memcpy(&tag, packet + n - 4, 4);
        }
        return tag;
    };
    const struct {
        const char *what;
        bool heard;
        uint32_t tag;
        bool tenMilliseconds;
    } steps[] = {
        {"heard write", true, 0xC001u, false},
        {"another heard write", true, 0xC002u, false},
        {"a write not heard of", false, 0xC003u, true},
        {"heard again: the other writer may still write", true, 0xC004u, true},
    };
    uint16_t seq = 1;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        StrmHearQueueWritesForTest(step.heard);
        Produce(queue, seq++, step.tag);
        EXPECT_EQ(sentTag(), step.tag);
        // Asleep once more after the packet: the bound of that sleep.
        const uint64_t passes = StrmSendPassesForTest();
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] { return StrmSendPassesForTest() > passes && StrmSendThreadAsleepForTest(); }, 30000));
        if (step.tenMilliseconds) {
            EXPECT_EQ(StrmSendIdleBoundForTest(), STRM_SEND_IDLE_SLEEP_US);
        } else {
            EXPECT_GT(StrmSendIdleBoundForTest(), STRM_SEND_IDLE_SLEEP_US);
        }
    }
    StrmHearQueueWritesForTest(true);
    StrmForgetUnheardWritersForTest();
    EXPECT_EQ(MediaProcessDelStrm(kSend), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// A stream enabled while the product is 0 (a remote-desktop user) starts the 10 ms tick; a
// screen share's user then sets product 1, and its stream's enabling starts "RTP_SENDRECV": the
// tick gives way, so the passes are driven by the thread alone (not by both, 600 times a second).
TEST_F(StrmPassTest, TheTickGivesWayToTheSendThread)
{
    SendTransport send(this);
    ASSERT_TRUE(send.ok());
    constexpr uint32_t kRdcSend = 0x10100;
    StrmUser *rdc = UserSending(STRM_APP_RDC, kRdcSend, send.peerPort);
    ASSERT_NE(rdc, nullptr);
    EXPECT_EQ(MediaProcessGetProduct(), 0u);
    EXPECT_TRUE(StrmSendTickTimerRunningForTest());

    constexpr uint32_t kScreenSend = 0x10101;
    StrmUser *screen = UserSending(STRM_APP_SCREEN, kScreenSend, send.peerPort);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(MediaProcessGetProduct(), 1u);
    EXPECT_TRUE(StrmSendMachineryRunningForTest());
    EXPECT_FALSE(StrmSendTickTimerRunningForTest());

    for (const uint32_t strm : {kRdcSend, kScreenSend}) {
        EXPECT_EQ(MediaProcessDisableStrm(strm), 0u);
        EXPECT_EQ(MediaProcessDelStrm(strm), 0u);
    }
    EXPECT_EQ(StreamDeInitStrmUser(screen->userId), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(rdc->userId), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return !StrmSendMachineryRunningForTest(); }, 30000));
}

// The receive thread refused by the system: the start logs it and the engine goes on without
// the thread (no exception leaves the start), and the stop finds no thread to join. A fresh
// process: the refusal lasts.
TEST_F(StrmPassTest, ARefusedReceiveThreadIsLoggedAndTheEngineGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            StrmStartRecvThread();
            StrmSetPassThreadsForTest(true);
            EXPECT_GE(EngineLogged("create thread error 11"), 1u);
            StrmSetPassThreadsForTest(false);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// The wake of a video reader in this process (counted; audio wakes nothing).
std::atomic<uint32_t> g_readableWakes{0};
void CountReadableWake()
{
    g_readableWakes.fetch_add(1u);
}

// Takes what the consumer's queue holds, appending each packet's sequence number; how many are
// taken so far.
size_t TakeSeqs(uint32_t queue, std::vector<uint16_t> *seqs)
{
    QueueBuffer *bufs[64];
    const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 0, bufs, 64);
    for (uint32_t i = 0; i < n; ++i) {
        seqs->push_back(static_cast<uint16_t>(bufs[i]->data[2] << 8 | bufs[i]->data[3]));
        (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
    }
    return seqs->size();
}

TEST_F(StrmPassTest, PacketsFromAPeerReachTheConsumersQueueInOrder)
{
    g_readableWakes = 0;
    OsQueueSetReadableWake(CountReadableWake);
    StrmSetPassThreadsForTest(true);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kRecv = 0x00200; // audio: taken from the instance in bulk
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kRecv), 0u);
    uint16_t unused = 0;
    const int far = mptest::LoopbackUdp(&unused);
    const uint16_t local = Configure(kRecv, unused);
    const uint32_t queue = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kRecv, queue, 1), 0u);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr uint32_t kPackets = 30;
    for (uint32_t i = 0; i < kPackets; ++i) {
        uint8_t packet[12 + 40] = {0x80, 0x80 | 96};
        const uint16_t seq = static_cast<uint16_t>(500 + i);
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        const uint32_t ts = htonl(1000 + i * 3000);
        std::memcpy(packet + 4, &ts, 4);
        packet[8] = 0x22;
        const uint32_t tag = 0xB000u + i;
        std::memcpy(packet + sizeof(packet) - 4, &tag, 4);
        ASSERT_EQ(sendto(far, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(packet)));
    }
    std::vector<uint16_t> seqs;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return TakeSeqs(queue, &seqs) >= kPackets; }, 30000))
        << seqs.size();
    std::vector<uint16_t> expected;
    for (uint32_t i = 0; i < kPackets; ++i) {
        expected.push_back(static_cast<uint16_t>(500 + i));
    }
    EXPECT_EQ(seqs, expected);
    EXPECT_EQ(EngineLogged("seq no continue"), 0u);
    EXPECT_EQ(g_readableWakes.load(), 0u) << "an audio stream wakes no video reader";
    OsQueueSetReadableWake(nullptr);
    close(far);
}

// With every transport on a socket and no screen to send, only a packet or a change of the
// transports gives the receive thread work: it waits for them without a time limit (it does not
// wake a hundred times a second to find nothing), a packet ends the wait and is delivered, and
// a transport made meanwhile is waited on too.
TEST_F(StrmPassTest, TheReceiveThreadSleepsUntilAPacketOrANewTransportComes)
{
    StrmSetPassThreadsForTest(true);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    auto receive = [&](uint32_t strmNo, int *far) {
        EXPECT_EQ(MediaProcessAddStrmToUser(user->userId, strmNo), 0u);
        uint16_t farPort = 0;
        *far = mptest::LoopbackUdp(&farPort);
        const uint16_t local = Configure(strmNo, farPort);
        const uint32_t queue = Queue();
        EXPECT_EQ(MediaProcessBindStrmToQueue(strmNo, queue, 1), 0u);
        return std::make_pair(local, queue);
    };
    auto sendOne = [](int far, uint16_t to, uint16_t seq) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t packet[12 + 40] = {0x80, 0x80 | 96};
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        packet[8] = 0x22;
        return sendto(far, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) ==
               static_cast<ssize_t>(sizeof(packet));
    };
    auto delivered = [](uint32_t queue) {
        return vyra::test::WaitFor(
            [&] {
                QueueBuffer *b = nullptr;
                if (OsShmAdvancedReadBulkQueue(queue, 0, &b, 1) != 1u) {
                    return false;
                }
                (void)OsShmAdvancedMemFreeBuffer(b);
                return true;
            },
            30000);
    };
    int firstFar = -1;
    const auto [firstPort, firstQueue] = receive(0x00200, &firstFar);
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmRecvWaitsUntilWokenForTest(); }, 30000))
        << "the receive thread never waited without a time limit";
    ASSERT_TRUE(sendOne(firstFar, firstPort, 700));
    EXPECT_TRUE(delivered(firstQueue)) << "the packet that ended the wait was not delivered";
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmRecvWaitsUntilWokenForTest(); }, 30000));

    // A second stream's transport, made while the thread waits: its socket is waited on too.
    int secondFar = -1;
    const auto [secondPort, secondQueue] = receive(0x00201, &secondFar);
    ASSERT_TRUE(sendOne(secondFar, secondPort, 900));
    EXPECT_TRUE(delivered(secondQueue)) << "a packet on the transport made during the wait was not delivered";
    close(firstFar);
    close(secondFar);
}

// ffmpeg's H.264 over RTP, sent at its own pace straight to a receiving video stream's port: the
// engine's threads put every packet the transport took into the consumer's queue, in order.
TEST_F(StrmPassTest, AnEncodersStreamReachesTheConsumersQueueInOrder)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    g_readableWakes = 0;
    OsQueueSetReadableWake(CountReadableWake);
    StrmSetPassThreadsForTest(true);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kRecv), 0u);
    uint16_t unused = 0;
    const int far = mptest::LoopbackUdp(&unused);
    const uint16_t local = Configure(kRecv, unused);
    const uint32_t queue = Queue(1024);
    ASSERT_EQ(MediaProcessBindStrmToQueue(kRecv, queue, 1), 0u);
    uint32_t transport = 0;
    {
        StrmLock guard;
        transport = StrmGetChannel(kRecv)->rtpTransport;
    }
    std::vector<QueueBuffer *> got;
    auto drain = [&] {
        QueueBuffer *bufs[64];
        const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 0, bufs, 64);
        got.insert(got.end(), bufs, bufs + n);
    };
    std::atomic<bool> sending{true};
    std::thread reader([&] {
        while (sending.load()) {
            drain();
            usleep(2000);
        }
    });
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i testsrc2=size=320x180:rate=30 -t 2 "
        "-c:v libx264 -preset ultrafast -tune zerolatency -g 30 -bf 0 -pix_fmt yuv420p -payload_type 96 "
        "-ssrc 4321 -f rtp 'rtp://127.0.0.1:" +
        std::to_string(local) + "?pkt_size=1200' >/dev/null";
    const int rc = system(cmd.c_str());
    sending = false;
    reader.join();
    ASSERT_EQ(rc, 0) << cmd;
    // Everything the RTP transport took arrives (the receive buffer releases the tail by itself).
    TransCounters counters{};
    ASSERT_EQ(TransportGetCounters(transport, &counters), 0u);
    ASSERT_GT(counters.RxNum, 60u); // at least a packet per frame
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            drain();
            return got.size() >= counters.RxNum;
        },
        30000))
        << got.size() << " of " << counters.RxNum;
    uint32_t outOfOrder = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const QueueBuffer *b = got[i];
        EXPECT_EQ(b->data[1] & 0x7F, 96);
        EXPECT_EQ(static_cast<uint32_t>(b->data[8]) << 24 | static_cast<uint32_t>(b->data[9]) << 16 |
                      static_cast<uint32_t>(b->data[10]) << 8 | b->data[11],
                  4321u);
        if (i != 0) {
            const uint16_t prev = static_cast<uint16_t>(got[i - 1]->data[2] << 8 | got[i - 1]->data[3]);
            const uint16_t seq = static_cast<uint16_t>(b->data[2] << 8 | b->data[3]);
            outOfOrder += static_cast<uint16_t>(seq - prev) != 1 ? 1u : 0u;
        }
    }
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(EngineLogged("seq no continue"), 0u);
    // The video reader is woken as the packets are delivered: at least once, at most once a burst.
    EXPECT_GT(g_readableWakes.load(), 0u);
    EXPECT_LE(g_readableWakes.load(), got.size());
    OsQueueSetReadableWake(nullptr);
    for (QueueBuffer *b : got) {
        (void)OsShmAdvancedMemFreeBuffer(b);
    }
    close(far);
}

std::atomic<uint64_t> g_nowUs{0};
uint64_t TestNow()
{
    return g_nowUs.load();
}
std::atomic<uint32_t> g_ptEvents{0};
std::atomic<uint32_t> g_lastPt{0};
void CountPtEvents(uint32_t type, uint32_t, void *data)
{
    if (type == 4) {
        g_ptEvents.fetch_add(1);
        g_lastPt.store(static_cast<uint8_t>(reinterpret_cast<uintptr_t>(data)));
    }
}

TEST_F(StrmPassTest, ANewPayloadTypeWaitsIsNotifiedAndIsAdoptedAfterHalfASecond)
{
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kRecv = 0x20200;
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kRecv), 0u);
    uint16_t unused = 0;
    const int far = mptest::LoopbackUdp(&unused);
    (void)Configure(kRecv, unused, 0, 0, 0);
    StrmChannel *channel = StrmGetChannel(kRecv);
    ASSERT_NE(channel, nullptr);
    g_ptEvents.store(0);
    {
        StrmLock guard;
        channel->session->callback = CountPtEvents;
    }
    g_nowUs.store(1000000);
    StrmSetPassClockForTest(TestNow);
    auto feed = [&](uint16_t seq, uint8_t pt) {
        QueueBuffer *b = RtpApiAllocBuffer();
        ASSERT_NE(b, nullptr);
        b->len = 12 + 20;
        std::memset(b->data, 0, b->len);
        b->data[0] = 0x80;
        b->data[1] = static_cast<uint8_t>(0x80 | pt);
        b->data[3] = static_cast<uint8_t>(seq);
        b->data[7] = static_cast<uint8_t>(seq);
        b->data[8] = 0x44;
        TransMatch m{};
        m.packet = b;
        m.source = mptest::V4("127.0.0.1", unused);
        EXPECT_EQ(RtpRecvData(channel->rtpInstance, &m), 0u);
        (void)RtpApiFreeBuffer(b);
    };
    auto read = [&]() -> int {
        QueueBuffer *out = nullptr;
        if (StrmChannelRead(kRecv, &out) != 0) {
            return -1;
        }
        const int seq = out->data[3] | (out->data[1] & 0x7F) << 8;
        (void)RtpApiFreeBuffer(out);
        return seq;
    };
    feed(1, 96);
    // The instance holds back the first packets of a stream for a moment of its own.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return read() == (96 << 8 | 1); }, 30000));
    feed(2, 97);
    struct Step {
        uint64_t nowMs;
        int delivered; // -1 none
        uint32_t events;
    };
    const std::vector<Step> steps = {
        {1000, -1, 1}, {1100, -1, 1}, {1199, -1, 1}, {1500, 97 << 8 | 2, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.nowMs);
        g_nowUs.store(step.nowMs * 1000);
        EXPECT_EQ(read(), step.delivered);
        EXPECT_EQ(g_ptEvents.load(), step.events);
    }
    EXPECT_EQ(g_lastPt.load(), 97u);
    EXPECT_EQ(channel->payloadType, 97u);
    EXPECT_EQ(EngineLogged("rtp update pt by itself,96 to 97"), 1u);
    StrmSetPassClockForTest(nullptr);
    close(far);
}

TEST_F(StrmPassTest, TheThreadsAloneAskForALostPacket)
{
    uint16_t peerRtcp = 0;
    const int peer = mptest::LoopbackUdp(&peerRtcp);
    ASSERT_GE(peer, 0);
    StrmSetPassThreadsForTest(true);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kRecv), 0u);
    uint16_t unused = 0;
    const int far = mptest::LoopbackUdp(&unused);
    // A jitter buffer long enough that the gap is still waiting when the request goes out.
    const uint16_t local = Configure(kRecv, unused, peerRtcp, 1, 20000);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (uint16_t seq = 1; seq <= 10; ++seq) {
        if (seq == 5) {
            continue;
        }
        uint8_t packet[12 + 40] = {0x80, 96};
        packet[3] = static_cast<uint8_t>(seq);
        packet[8] = 0x33;
        ASSERT_EQ(sendto(far, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(packet)));
    }
    // Nothing here reads a socket or ticks an instance: the receive thread and the send tick do.
    EXPECT_TRUE(mptest::ReceiveRtcp(peer, 205, 1));
    close(far);
    close(peer);
}

// A receive stream with nothing waiting in its instance (a still mirror: the receive thread
// delivers each packet as it comes) gives the send thread nothing to pass for: it sleeps as it
// does with nothing to send. Packets the jitter buffer holds behind a gap are released only by
// later passes, once the gap's wait is over; the receive thread wakes the sleeping send thread
// for them, and once they are out it sleeps again. The sleep's bound is lifted here, so only
// that wake can release them.
TEST_F(StrmPassTest, AReceiveStreamWithNothingWaitingLetsTheSendThreadSleep)
{
    StrmSetPassThreadsForTest(true);
    StrmSetSendIdleSleepForTest(3600u * 1000000u);
    StrmUser *user = User(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, kRecv), 0u);
    uint16_t unused = 0;
    uint16_t peerRtcp = 0;
    const int far = mptest::LoopbackUdp(&unused);
    const int peer = mptest::LoopbackUdp(&peerRtcp);
    // With retransmission on, the instance keeps a jitter buffer that waits 100 ms for a gap.
    const uint16_t local = Configure(kRecv, unused, peerRtcp, 1, 100);
    const uint32_t queue = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kRecv, queue, 1), 0u);
    ASSERT_TRUE(StrmSendMachineryRunningForTest());
    const auto stillAsleep = [](const char *when) {
        ASSERT_TRUE(vyra::test::WaitFor([] { return StrmSendThreadAsleepForTest(); }, 30000)) << when;
        const uint64_t passes = StrmSendPassesForTest();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A thread passing every 2 ms would pass about 100 times here.
        EXPECT_LE(StrmSendPassesForTest(), passes + 3u) << when;
    };
    stillAsleep("before any packet");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr uint16_t kPackets = 9; // 1 to 10 but 5: the last five wait behind the gap
    for (uint16_t seq = 1; seq <= 10; ++seq) {
        if (seq == 5) {
            continue;
        }
        uint8_t packet[12 + 40] = {0x80, 96};
        packet[3] = static_cast<uint8_t>(seq);
        packet[8] = 0x44;
        ASSERT_EQ(sendto(far, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(packet)));
    }
    std::vector<uint16_t> seqs;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return TakeSeqs(queue, &seqs) >= kPackets; }, 30000))
        << seqs.size() << " of " << kPackets << " packets left the jitter buffer";
    stillAsleep("after the packets");
    StrmSetSendIdleSleepForTest(0);
    EXPECT_EQ(MediaProcessDelStrm(kRecv), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(user->userId), 0u);
    close(far);
    close(peer);
}

} // namespace
