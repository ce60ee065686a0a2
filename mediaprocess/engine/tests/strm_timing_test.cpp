// The send-timing extension: stamped on every sent video packet (tshark reads the block), re-
// stamped only inside a block long enough for it, read back as the sender's time; the receive
// delay estimator and its one-second jitter update as pure functions; the SSRC-cross check's
// log throttle over an hour on the clock seam.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "pcap_writer.h"
#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "stream/strm_bwdetect.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_session_timers.h"
#include "stream/strm_timing.h"
#include "stream/strm_video.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the time that TestNowMs hands out. The clock hooks take a plain function, which can't
// carry state, so the value sits in a global that each test sets before it installs the clock.
std::atomic<uint32_t> g_nowMs{0};
uint32_t TestNowMs()
{
    return g_nowMs.load();
}

// Each test starts with an empty engine log fed by the tap. TearDown takes the fake clocks out
// first, then resets the stream state, and removes the tap last, so whatever the reset logs still
// goes to the tap.
class StrmTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        StrmSetTimingClockForTest(nullptr);
        StrmSetCrossClockForTest(nullptr);
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
};

// Reads four bytes in network order: 00 01 E2 40 gives 123456. Each byte is widened to uint32_t
// before the shift, because a byte of 0x80 or more shifted by 24 as an int would reach the sign
// bit. The caller must make sure that four bytes are there.
uint32_t Be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// A packet with an extension block of the given profile and words (their bytes zero).
Bytes WithBlock(uint16_t profile, uint16_t words, uint32_t payload = 8)
{
    // The fixed RTP header: 0x90 is version 2 with the extension bit, then payload type 96,
    // sequence number 1, timestamp 0x1000 and SSRC 0xABCDEF01. Tests overwrite single bytes of it
    // by offset.
    Bytes b = {0x90, 96, 0, 1, 0, 0, 0x10, 0, 0xAB, 0xCD, 0xEF, 0x01};
    b.push_back(static_cast<uint8_t>(profile >> 8));
    b.push_back(static_cast<uint8_t>(profile));
    b.push_back(static_cast<uint8_t>(words >> 8));
    b.push_back(static_cast<uint8_t>(words));
    // Block words are 4 bytes each, so three words and the default payload give 12 + 4 + 12 + 8 =
    // 36 bytes. The block's data starts at byte 16.
    b.resize(b.size() + 4u * words + payload, 0);
    return b;
}

TEST_F(StrmTimingTest, EverySentVideoPacketCarriesTheTimingBlock)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_WIREDLESS, &id), 0u);
    StrmUser *user = StrmGetUser(id);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kSend = 0x10100;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kSend), 0u);
    (void)mptest::Configure(kSend, peerPort);
    // 5 is the extension element's ID; it comes back as the high half of byte 16 and in tshark's
    // id column.
    ASSERT_EQ(StreamSetRtpBit1x(kSend, MEDIAPROCESS_DIR_SEND, 5), 0u);
    g_nowMs.store(123456);
    StrmSetTimingClockForTest(TestNowMs);
    constexpr uint32_t kPackets = 5;
    {
        StrmLock guard;
        for (uint32_t i = 0; i < kPackets; ++i) {
            QueueBuffer *b = RtpApiAllocBuffer();
            ASSERT_NE(b, nullptr);
            // Each packet is 10 bytes longer than the one before (112, 122, ... 152), so a swapped
            // or cut packet shows in its size, and the running byte count can't pass by adding a
            // constant.
            b->len = 12 + 100 + 10 * i;
            std::memset(b->data, 0, b->len);
            // Version 2 without the extension bit: the packet is queued with no block, so the 16
            // bytes found on the wire were put in by the engine.
            b->data[0] = 0x80;
            b->data[1] = 96;
            b->data[3] = static_cast<uint8_t>(i + 1);
            ASSERT_EQ(StreamSendBuffer(kSend, b), 0u);
        }
    }
    // StreamSendBuffer only queued the packets; this pass, run by hand after the lock's scope has
    // ended, sends them.
    strmUserQueueSendDataProc(user, 10000);
    std::vector<Bytes> sent;
    // With a receive timeout of 30 s a lost packet makes recv return -1 and fails the assertion
    // instead of blocking the test for good.
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    while (sent.size() < kPackets) {
        uint8_t packet[1500];
        const ssize_t n = recv(peer, packet, sizeof(packet), 0);
        ASSERT_GT(n, 0);
        sent.emplace_back(packet, packet + n);
    }
    close(peer);
    for (uint32_t k = 0; k < kPackets; ++k) {
        const Bytes &p = sent[k];
        ASSERT_EQ(p.size(), 12u + 16u + 100u + 10u * k); // the block inserted, the payload whole
        // A one-byte element header: ID 5 in the high half, and data length less one in the low
        // half, so 0xA means 11 bytes. Header and data fill 12 bytes, which are the block's three
        // words.
        EXPECT_EQ(p[16], 0x5A);
        EXPECT_EQ((p[18] << 8 | p[19]), static_cast<int>(k + 1)) << "the session's counter";
        // The fake clock stands still, so all five packets carry the same time.
        EXPECT_EQ(Be32(&p[20]), 123456u);
        if (k > 0) {
            // Bytes 24 to 27 hold a running total, so the step between neighbours is the later
            // packet's full size on the wire: for k = 1 it is 12 + 16 + 110 = 138. The first
            // packet has no predecessor to compare with.
            EXPECT_EQ(Be32(&p[24]) - Be32(&sent[k - 1][24]), p.size()) << "bytes sent, this one included";
        }
    }
    // The byte checks above have already run by now; the skip leaves out only the cross-check by
    // an independent decoder.
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("strmext");
    mptest::PcapWriter pcap;
    for (const Bytes &p : sent) {
        pcap.Add(40000, p.data(), p.size());
    }
    const std::string file = dir / "rtp.pcap";
    ASSERT_TRUE(pcap.Write(file));
    // The port written into the capture says nothing about its content, so -d tells tshark to
    // decode port 40000 as RTP; it must match the port given to pcap.Add.
    const std::string base = "tshark -n -r " + file + " -d udp.port==40000,rtp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> rows = vyra::test::OutputLines(
        base + " -T fields -e rtp.ext.profile -e rtp.ext.len -e rtp.ext.rfc5285.id -e rtp.ext.rfc5285.len 2>/dev/null");
    // One row per packet also shows that tshark really read the capture, which the empty output of
    // the malformed filter can't show by itself.
    ASSERT_EQ(rows.size(), kPackets);
    for (const std::string &row : rows) {
        EXPECT_EQ(row, "0xbede\t3\t5\t11");
    }
}

// PriorityHook is a plain function with no context argument, so it counts in globals; the test
// zeroes them before it queues anything.
std::atomic<uint32_t> g_hooked{0};
std::atomic<uint32_t> g_hookedWithBlock{0};
// As the video processing's send hook does: a 2-bit priority into bits 4-5 of the block's marks.
void PriorityHook(uint32_t, void *packet)
{
    auto *b = static_cast<QueueBuffer *>(packet);
    g_hooked.fetch_add(1);
    // Asking for the block's size first keeps the write at byte 17 inside a real block; in a
    // packet without one that byte would be payload.
    if (StrmExtBlockWords(b->data, b->len) >= STRM_EXT_SHORT_WORDS) {
        g_hookedWithBlock.fetch_add(1);
        // Clears bits 4 and 5 and then sets both, which is priority 3, and keeps the other marks:
        // 0xC0 would become 0xF0.
        b->data[17] = static_cast<uint8_t>((b->data[17] & ~0x30u) | 0x30u);
    }
}

// A send stream's packet hook runs as the packet leaves, after the timing block is written, so
// what it writes into the block reaches the wire.
TEST_F(StrmTimingTest, ThePacketHookSeesTheBlockAsThePacketLeaves)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_WIREDLESS, &id), 0u);
    StrmUser *user = StrmGetUser(id);
    constexpr uint32_t kSend = 0x10100;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kSend), 0u);
    (void)mptest::Configure(kSend, peerPort);
    ASSERT_EQ(StreamSetRtpBit1x(kSend, MEDIAPROCESS_DIR_SEND, 5), 0u);
    ASSERT_EQ(StrmSetPacketHook(kSend, PriorityHook), 0u);
    g_hooked = 0;
    g_hookedWithBlock = 0;
    constexpr uint32_t kPackets = 3;
    {
        StrmLock guard;
        for (uint32_t i = 0; i < kPackets; ++i) {
            QueueBuffer *b = RtpApiAllocBuffer();
            ASSERT_NE(b, nullptr);
            b->len = 12 + 50;
            std::memset(b->data, 0, b->len);
            b->data[0] = 0x80;
            b->data[1] = 96;
            b->data[3] = static_cast<uint8_t>(i + 1);
            ASSERT_EQ(StreamSendBuffer(kSend, b), 0u);
        }
        EXPECT_EQ(g_hooked.load(), 0u); // queued, not yet sent
    }
    strmUserQueueSendDataProc(user, 10000);
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (uint32_t k = 0; k < kPackets; ++k) {
        uint8_t packet[1500];
        const ssize_t n = recv(peer, packet, sizeof(packet), 0);
        ASSERT_EQ(n, 12 + 16 + 50);
        EXPECT_EQ(packet[16], 0x5A);
        EXPECT_EQ(packet[17] & 0x30, 0x30) << k;
    }
    // One call per packet, and in each call the block was already there. A hook run before the
    // stamping would raise only the first counter.
    EXPECT_EQ(g_hooked.load(), kPackets);
    EXPECT_EQ(g_hookedWithBlock.load(), kPackets);
    close(peer);
}

// A receive stream's packets feed the session's estimator as they come in order: a 20 s jump of
// the sender's time arriving at once gives -10000 ms.
TEST_F(StrmTimingTest, TheReceiverEstimatesTheDelayFromTheBlock)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    // Packets must go to the port returned here, since the engine may have bound another one than
    // it was asked for.
    const uint16_t local = mptest::Configure(kRecv, farPort);
    ASSERT_EQ(StreamSetRtpBit1x(kRecv, MEDIAPROCESS_DIR_RECV, 5), 0u);
    // The clock stays at 777 for both packets, so the arrival gap is 0 and the estimate comes from
    // the sender's times alone: 0 less the 20000 ms step, which counts as 10000, gives -10000.
    g_nowMs.store(777);
    StrmSetTimingClockForTest(TestNowMs);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (uint16_t seq = 1; seq <= 2; ++seq) {
        Bytes b = WithBlock(0xBEDE, 3, 20);
        b[3] = static_cast<uint8_t>(seq);
        // The sender's time goes into bytes 20 to 23, the same place where the send side stamps
        // it.
        const uint32_t t = seq == 1 ? 1000u : 21000u;
        b[20] = static_cast<uint8_t>(t >> 24);
        b[21] = static_cast<uint8_t>(t >> 16);
        b[22] = static_cast<uint8_t>(t >> 8);
        b[23] = static_cast<uint8_t>(t);
        ASSERT_EQ(sendto(far, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(b.size()));
    }
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    // Each poll runs the receive pass itself and then looks at the estimator. A previous send time
    // of 21000 means that the second packet has been taken in, so lastDelay is final when the wait
    // ends.
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            StrmWriteNetToRecv(0, 1000);
            StrmLock guard;
            // The estimator is read under the session's leaf lock, taken after StrmLock; the final
            // check below takes them in the same order. The receive pass runs before either is
            // held.
            std::lock_guard<std::mutex> leaf(StrmBdLeafLock(session->owner));
            return session->delay.prevSendTime == 21000u;
        },
        30000));
    StrmLock guard;
    std::lock_guard<std::mutex> leaf(StrmBdLeafLock(session->owner));
    EXPECT_EQ(session->delay.lastDelay, -10000);
    close(far);
}

// Guards g_hookSeqs between RecordHook and the test body. It isn't recursive, so the test must not
// hold it while it runs a pass that may call the hook.
std::mutex g_hookLock;
std::vector<uint16_t> g_hookSeqs;
void RecordHook(uint32_t, void *packet)
{
    const auto *b = static_cast<QueueBuffer *>(packet);
    std::lock_guard<std::mutex> guard(g_hookLock);
    // The RTP sequence number, high byte first, from bytes 2 and 3 of the header.
    g_hookSeqs.push_back(static_cast<uint16_t>(b->data[2] << 8 | b->data[3]));
}

// A receive stream's packet hook sees each packet as it comes in, but not one older than the
// newest already taken.
TEST_F(StrmTimingTest, AReceiveHookSkipsALatePacket)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    const uint16_t local = mptest::Configure(kRecv, farPort);
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        g_hookSeqs.clear();
    }
    ASSERT_EQ(StrmSetPacketHook(kRecv, RecordHook), 0u);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 2 arrives after 3 and is the late one. 4 follows it, so three recorded numbers can be the
    // right ones only if 2 was passed over.
    for (const uint16_t seq : {1, 3, 2, 4}) {
        uint8_t b[40] = {0x80, 96, 0, static_cast<uint8_t>(seq), 0, 0, 0x10, 0, 0xAB, 0xCD, 0xEF, 0x01};
        ASSERT_EQ(sendto(far, b, sizeof(b), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(b)));
    }
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            // The pass runs before g_hookLock is taken, because the hook takes that lock too and
            // would deadlock if it were called on this thread with the lock held.
            StrmWriteNetToRecv(0, 1000);
            std::lock_guard<std::mutex> guard(g_hookLock);
            return g_hookSeqs.size() >= 3u;
        },
        30000));
    std::lock_guard<std::mutex> guard(g_hookLock);
    // Had the hook seen packet 2, the third entry would be 2 and not 4, so ending the wait at
    // three entries can't hide it.
    EXPECT_EQ(g_hookSeqs, (std::vector<uint16_t>{1, 3, 4}));
    close(far);
}

TEST_F(StrmTimingTest, ARestampStaysInsideABlockLongEnoughForIt)
{
    StrmExtStamp stamp{};
    // Every field gets different bytes, so a value written at the wrong offset or in the wrong
    // byte order doesn't compare equal.
    stamp.marks = 0xC0;
    stamp.timeMs = 0x01020304;
    stamp.bytes = 0x0A0B0C0D;
    struct Row {
        const char *name;
        Bytes packet;
        bool longForm;
        uint32_t result;
        // Matters only in rows that are refused. A short block refused for the long form still
        // holds a readable time, so the timestamp check is skipped for it.
        bool readsBlock; // the reader takes the block's time rather than the timestamp
    };
    Bytes cut = WithBlock(0xBEDE, 3, 0);
    // 27 bytes remain, while the length field still claims three words, which would end at byte
    // 28.
    cut.resize(cut.size() - 1); // the block claims a byte past the end
    Bytes csrc = WithBlock(0xBEDE, 3);
    // A CSRC count of 1 means four more header bytes before the extension, so the fixed offsets
    // used here would no longer meet the block's fields.
    csrc[0] |= 0x01;
    // Result 0 means stamped and 1 means refused. The short form needs three words: two would end
    // at byte 24, just where the byte total starts. The long form is refused at three words and
    // accepted at four. The header-only row has the extension bit set but no room for a block
    // header.
    const std::vector<Row> rows = {
        {"short block, short form", WithBlock(0xBEDE, 3), false, 0, true},
        {"short block, long form", WithBlock(0xBEDE, 3), true, 1, true},
        {"long block, long form", WithBlock(0xBEDE, 4), true, 0, true},
        {"two words", WithBlock(0xBEDE, 2), false, 1, false},
        {"another profile", WithBlock(0x1000, 3), false, 1, false},
        {"block past the end", cut, false, 1, false},
        {"a CSRC before it", csrc, false, 1, false},
        {"no extension bit", Bytes(40, 0), false, 1, false},
        {"header only", Bytes(12, 0x90), false, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bytes p = row.packet;
        stamp.longForm = row.longForm;
        EXPECT_EQ(StrmExtRestamp(p.data(), static_cast<uint32_t>(p.size()), stamp), row.result);
        if (row.result == 0) {
            EXPECT_EQ(p[17], 0xC0);
            EXPECT_EQ(Be32(&p[20]), 0x01020304u);
            EXPECT_EQ(Be32(&p[24]), 0x0A0B0C0Du);
            EXPECT_EQ(StrmExtSendTime(p.data(), static_cast<uint32_t>(p.size())), 0x01020304u);
            // Zeroes exactly what the stamp wrote, the marks and the eight bytes of time and
            // total, so that the comparison below covers all other bytes. Refused packets are
            // compared as they are and must be untouched.
            p[17] = 0;
            std::memset(&p[20], 0, 8);
        } else if (!row.readsBlock) {
            // Without a usable block the sender's time is the RTP timestamp.
            EXPECT_EQ(StrmExtSendTime(p.data(), static_cast<uint32_t>(p.size())), Be32(&p[4]));
        }
        EXPECT_EQ(p, row.packet) << "only the stamp's fields change";
    }
}

TEST_F(StrmTimingTest, TheDelayEstimateAndItsJitter)
{
    // Only the top byte of the SSRC argument is written; the other three keep the values that
    // WithBlock gives them.
    auto withTime = [](uint32_t timeMs, uint32_t ssrc = 0xABCDEF01u) {
        Bytes b = WithBlock(0xBEDE, 3);
        b[20] = static_cast<uint8_t>(timeMs >> 24);
        b[21] = static_cast<uint8_t>(timeMs >> 16);
        b[22] = static_cast<uint8_t>(timeMs >> 8);
        b[23] = static_cast<uint8_t>(timeMs);
        b[8] = static_cast<uint8_t>(ssrc >> 24);
        return b;
    };
    // A packet without an extension, for which the estimator has to fall back on the RTP
    // timestamp.
    auto plain = [](uint32_t ts, uint8_t ssrcByte) {
        Bytes b(40, 0);
        b[0] = 0x80;
        b[4] = static_cast<uint8_t>(ts >> 24);
        b[5] = static_cast<uint8_t>(ts >> 16);
        b[6] = static_cast<uint8_t>(ts >> 8);
        b[7] = static_cast<uint8_t>(ts);
        b[8] = ssrcByte;
        return b;
    };
    struct Step {
        Bytes packet;
        uint32_t arrivalMs;
        int32_t delay; // the last delay after the step
    };
    struct Row {
        const char *name;
        std::vector<Step> steps;
    };
    // A delay is the arrival gap less the send gap: 50 - 40 = 10, then 20 - 40 = -20. A send gap
    // counts at most 10000 ms either way. At 90000 Hz a step of 9000 ticks is 100 ms, so 120 - 100
    // = 20. A new SSRC or an unchanged timestamp leaves the last delay as it was.
    const std::vector<Row> rows = {
        // The first packet only sets the previous values.
        {"extension", {{withTime(1000), 5000, 0}, {withTime(1040), 5050, 10}, {withTime(1080), 5070, -20}}},
        // A 20 s jump of the sender counts 10000 ms.
        {"sender jump", {{withTime(1000), 5000, 0}, {withTime(21000), 5100, 100 - 10000}}},
        {"backwards jump", {{withTime(30000), 5000, 0}, {withTime(1000), 5100, 100 + 10000}}},
        // Without the block: the timestamp in ms by the clock rate, same SSRC only.
        {"timestamps", {{plain(90000, 1), 5000, 0}, {plain(99000, 1), 5120, 20}, {plain(108000, 2), 5300, 20}}},
        {"no timestamp step", {{plain(90000, 1), 5000, 0}, {plain(90000, 1), 5040, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a zeroed estimator, and its steps share it, since each delay is
        // measured against the packet before.
        StrmDelayEstimator e{};
        for (const Step &step : row.steps) {
            StrmDelayEstimate(&e, step.packet.data(), static_cast<uint32_t>(step.packet.size()), step.arrivalMs, 90000);
            EXPECT_EQ(e.lastDelay, step.delay);
        }
    }

    // The jitter rises with 200 of 1000 and falls with 400 of 1000 of the spread.
    StrmDelayEstimator e{};
    e.maxDelay = 50;
    e.minDelay = 10;
    e.lastDelay = -7;
    StrmDelaySecond(&e);
    EXPECT_EQ(e.jitter, 8u); // (0 × 800 + 40 × 200) / 1000
    // Both bounds restart from the size of the last delay, |-7| = 7, so the next second's spread
    // starts at 0.
    EXPECT_EQ(e.maxDelay, 7u);
    EXPECT_EQ(e.minDelay, 7u);
    // A jitter of 100 is above the new spread of 30 - 10 = 20, which selects the falling weights.
    e.jitter = 100;
    e.maxDelay = 30;
    e.minDelay = 10;
    StrmDelaySecond(&e);
    EXPECT_EQ(e.jitter, 68u); // (100 × 600 + 20 × 400) / 1000
}

TEST_F(StrmTimingTest, CrossedStreamsAreLoggedOncePerTenMinutesPerMediaType)
{
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    StrmUser *user = StrmGetUser(id);
    ASSERT_NE(user, nullptr);
    // These point into the user's own array, so they can be taken before StrmAllocSession is
    // called for either media type.
    StrmSession *sessions[] = {&user->sessions[MEDIAPROCESS_MEDIA_VIDEO], &user->sessions[MEDIAPROCESS_MEDIA_AUX]};
    const uint32_t streams[] = {0x10200, 0x20200};
    StrmChannel *channels[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(StrmAllocSession(user, i == 0 ? MEDIAPROCESS_MEDIA_VIDEO : MEDIAPROCESS_MEDIA_AUX), nullptr);
        channels[i] = StrmAllocChannel(sessions[i], streams[i]);
        ASSERT_NE(channels[i], nullptr);
        // The RTP instances are created directly, without a transport: no packet flows in this
        // test, and the SSRC changes are added to the statistics by hand.
        ASSERT_EQ(RtpCreateInstance(sessions[i], StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV,
                                    &channels[i]->rtpInstance, streams[i], 0),
                  0u);
    }
    StrmSetCrossClockForTest(TestNowMs);
    uint32_t checks = 0;
    // With the 13 s period named in the log line, checks fall at 0, 13000, ... 3588000 ms, which
    // makes 277 in the hour.
    for (uint32_t t = 0; t < 3600000u; t += STRM_CROSS_CHECK_MS, ++checks) {
        g_nowMs.store(1 + t);
        StrmLock guard;
        for (int i = 0; i < 2; ++i) {
            RtpComInstance *slot = RtpComLock(channels[i]->rtpInstance);
            ASSERT_NE(slot, nullptr);
            // Every period more SSRC changes than the threshold allows.
            static_cast<RtpInstance *>(slot->object)->stats.errors.ssrcChanges += STRM_CROSS_THRESHOLD + 1;
            // The slot that RtpComLock returned must be released in each round; here that happens
            // before the cross check runs.
            RtpComUnlock(slot);
            StrmSessionCrossCheck(sessions[i]);
        }
    }
    EXPECT_EQ(checks, 277u);
    // The first check at least ten minutes after a logged one is 47 periods, or 611 s, later. Five
    // such steps take 3055 s and a sixth would pass the hour, so there are six lines.
    EXPECT_EQ(mptest::EngineLogged("strm [video] ssrcChange 131 times in last 13 sec, maybe stream crossed happened"), 6u);
    // The aux stream gets its own six lines although it is checked right after video at the same
    // clock time; a throttle shared by both would have silenced it.
    EXPECT_EQ(mptest::EngineLogged("strm [aux] ssrcChange 131 times"), 6u);
}

} // namespace
