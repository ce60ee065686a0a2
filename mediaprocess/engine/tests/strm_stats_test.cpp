// A user's loss history and its 20-second summary: the entries of seconds with loss by kind,
// no line without loss or for an "rdc" user, the threshold of the application type, the summary
// at the twentieth second and at the user's release. The statistics and quality records: every
// position from a controlled snapshot, and both records of a real stream fed from a peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_record.h"
#include "stream/strm_stats.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_wait.h"

namespace {

class StrmStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
};

TEST_F(StrmStatsTest, TheLossSummaryNamesEachSecondWithLoss)
{
    struct Loss {
        uint32_t second; // 1..20
        float recv;
        float send;
    };
    struct Row {
        const char *name;
        uint32_t app;
        std::vector<Loss> losses;
        const char *line; // the video session's, "" for none
        uint32_t lossThreshold;
        bool over;
    };
    const std::vector<Row> rows = {
        {"one second", STRM_APP_BYOM, {{3, 12.5f, 0}}, "[loss] user:byom video latest 20 seconds loss:3[R:12.5%]", 0, true},
        {"no loss", STRM_APP_BYOM, {}, "", 0, false},
        {"rdc", STRM_APP_RDC, {{3, 12.5f, 0}}, "", 0, false},
        {"both kinds", STRM_APP_SCREEN, {{5, 1.0f, 2.0f}, {7, 0, 3.0f}},
         "[loss] user:screen video latest 20 seconds loss:5[R:1.0% S:2.0%]7[S:3.0%]", 3, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        mptest::ClearEngineLog();
        uint32_t id = 0;
        ASSERT_EQ(StreamInitStrmUser(row.app, &id), 0u);
        MediaProcessLogThreshold th{row.lossThreshold, 0, 0};
        ASSERT_EQ(MediaProcessSetLogPrintThreshold(row.app, &th), 0u);
        StrmLock guard;
        StrmUser *user = StrmGetUser(id);
        ASSERT_NE(user, nullptr);
        for (const Loss &l : row.losses) {
            user->lossHistory[MEDIAPROCESS_MEDIA_VIDEO][l.second - 1].recvLossPercent = l.recv;
            user->lossHistory[MEDIAPROCESS_MEDIA_VIDEO][l.second - 1].sendLossPercent = l.send;
        }
        user->lossSeconds = 19;
        if (row.app != STRM_APP_RDC) {
            char line[512];
            bool over = !row.over;
            user->lossSeconds = 20;
            const size_t n = StrmLossSummaryLine(user, MEDIAPROCESS_MEDIA_VIDEO, line, sizeof(line), &over);
            EXPECT_EQ(n != 0, row.line[0] != '\0');
            EXPECT_EQ(over, row.over);
            user->lossSeconds = 19;
        }
        // The twentieth second (no stream: nothing lost in it) ends the window.
        StrmStatSecond(user);
        EXPECT_EQ(user->lossSeconds, 0u);
        EXPECT_EQ(mptest::EngineLogged("[loss] "), row.line[0] != '\0' ? 1u : 0u);
        if (row.line[0] != '\0') {
            EXPECT_EQ(mptest::EngineLogged(row.line), 1u);
        }
        EXPECT_EQ(mptest::EngineLogged("audio latest"), 0u);
        StrmResetForTest();
    }

    // The release writes what the window holds so far.
    mptest::ClearEngineLog();
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    {
        StrmLock guard;
        StrmUser *user = StrmGetUser(id);
        user->lossHistory[MEDIAPROCESS_MEDIA_AUX][1].recvLossPercent = 50.0f;
        user->lossSeconds = 4;
    }
    ASSERT_EQ(StreamDeInitStrmUser(id), 0u);
    EXPECT_EQ(mptest::EngineLogged("[loss] user:conf aux latest 4 seconds loss:2[R:50.0%]"), 1u);

    // The thresholds are kept per application type; beyond the types the setter refuses.
    MediaProcessLogThreshold th{5, 30, 200};
    EXPECT_EQ(MediaProcessSetLogPrintThreshold(STRM_APP_SCREEN, &th), 0u);
    EXPECT_EQ(mptest::EngineLogged("set user 3 log th loss 5% jitter 30ms delay 200ms"), 1u);
    EXPECT_EQ(MediaProcessSetLogPrintThreshold(STRM_APP_TYPES, &th), 1u);
    EXPECT_EQ(mptest::EngineLogged("set user 6 log print threshold err"), 1u);
}

uint32_t Word(const uint8_t *record, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, record + offset, sizeof(v));
    return v;
}

uint64_t Word64(const uint8_t *record, size_t offset)
{
    uint64_t v = 0;
    std::memcpy(&v, record + offset, sizeof(v));
    return v;
}

// Snapshots and inputs whose every field differs, so that a field copied to the wrong place shows.
StrmRtpSnapshot Snapshot(uint32_t base)
{
    StrmRtpSnapshot s{};
    s.type = 1;
    s.direction = 2;
    s.lossBefore = 12.55f;
    s.lossAfter = 3.25f;
    s.slots = 6;
    uint32_t *counters = &s.packets;
    for (uint32_t i = 0; i < 16; ++i) {
        counters[i] = base + i; // packets = base, bytes = base + 1, ...
    }
    const uint64_t rb = 0x0000000700000009ull;
    std::memcpy(s.recoveredTotal, &rb, sizeof(rb));
    return s;
}

StrmRecordInputs Inputs()
{
    StrmRecordInputs in{};
    in.callRate = 4000;
    in.sendKbps = 1001;
    in.recvKbps = 1002;
    in.currentBandwidth = 1003;
    in.rtcpState = 1004;
    in.rttMs = 85;
    in.maxRttMs = 140;
    in.errorPackets = 1005;
    in.ssrcErrors = 1006;
    in.otherErrors = 1007;
    in.jitterBuffer[0] = 1008;
    in.jitterBuffer[1] = 1009;
    in.jitterBuffer[2] = 1010;
    in.jitterBuffer[3] = 1011;
    in.jitterMs = 1012;
    in.jitterBufferCounter = 0x0000000500000003ull;
    return in;
}

TEST(StrmRecordTest, TheStatisticsRecordTakesEachWordFromItsSource)
{
    StrmRtpSnapshot recent = Snapshot(0);
    recent.packets = 10;
    recent.bytes = 2000;
    recent.recoveredPackets = 2;
    recent.recoveredBytes = 400;
    const StrmRtpSnapshot totals = Snapshot(500);
    StrmStatRecord r;
    StrmBuildStatRecord(Inputs(), recent, 2000, totals, &r);
    const auto *b = reinterpret_cast<const uint8_t *>(&r);
    struct Pos {
        size_t offset;
        uint32_t value;
    };
    const Pos positions[] = {
        {0, 4000}, {4, 1001}, {8, 1002}, {12, 1003},
        {16, (2000 - 400 - 12 * (10 - 2)) * 1000 / 2000}, // payload bytes per second
        {20, 125}, {24, 32}, // loss x 10 of the totals
        {28, 503}, {32, 502}, {36, 500}, // lost, bytes with the separate count, packets
        {40, 1004}, {44, 85}, {48, 0}, {52, 1005}, {56, 0}, {60, 1006}, {64, 1007},
        {68, 1008}, {72, 1009}, {76, 1010}, {80, 1011}, {84, 1012},
    };
    for (const Pos &p : positions) {
        SCOPED_TRACE(p.offset);
        EXPECT_EQ(Word(b, p.offset), p.value);
    }
    EXPECT_EQ(Word64(b, 88), 0x0000000500000003ull);
    EXPECT_EQ(Word64(b, 96), 505u); // the totals' recovered packets

    // Edge rows: no covered time, fewer bytes than the headers take, an unknown rtt, a quiet
    // "wiredless" receive stream.
    struct Edge {
        const char *name;
        int32_t coveredMs;
        uint32_t packets;
        uint32_t recovered;
        uint8_t wiredless;
        uint32_t slots;
        uint32_t payloadRate;
    };
    const Edge edges[] = {
        {"totals only", -1, 10, 0, 0, 6, 0},
        {"fewer bytes than headers", 1000, 1, 0, 0, 6, 0},
        {"quiet wiredless", 1000, 0, 0, 1, 1, 1},
        {"wiredless with slots", 1000, 0, 0, 1, 2, 0},
    };
    for (const Edge &e : edges) {
        SCOPED_TRACE(e.name);
        StrmRtpSnapshot s = Snapshot(0);
        s.packets = e.packets;
        s.bytes = 0;
        s.recoveredPackets = e.recovered;
        s.recoveredBytes = 0;
        s.slots = e.slots;
        StrmRecordInputs in = Inputs();
        in.rttMs = 0;
        in.wiredlessRecv = e.wiredless;
        StrmBuildStatRecord(in, s, e.coveredMs, totals, &r);
        EXPECT_EQ(r.payloadRate, e.payloadRate);
        EXPECT_EQ(r.rttMs, STRM_DEFAULT_RTT_MS);
    }
}

TEST(StrmRecordTest, TheQualityRecordTakesEachWordFromItsSource)
{
    StrmRtpSnapshot recent = Snapshot(100);
    recent.maxLoss = 9; // below Lost (12): maxL is Lost
    uint32_t w[STRM_CHR_WORDS];
    StrmBuildChrRecord(Inputs(), recent, w);
    // word: value; the high words of the 64-bit pairs are 0 except rB's.
    const uint32_t expected[STRM_CHR_WORDS] = {
        85, 140, 109, 110, 111, 112, 4000, 0, //
        102, 0, 106, 0, 100, 0,               // bT, rBT, pT
        1009, 0, 2018, 0, 5, 0,               // depth, twice the depth, the counter's high word
        9, 7,                                 // rB
        12, 12, 107, 0, 103, 0,               // Lost, maxL, rLostP, nLP
        1012, 113, 0, 1006, 0, 0, 1005, 0,
    };
    for (uint32_t i = 0; i < STRM_CHR_WORDS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i], expected[i]);
    }
    recent.maxLoss = 40;
    StrmRecordInputs in = Inputs();
    in.rttMs = 0;
    StrmBuildChrRecord(in, recent, w);
    EXPECT_EQ(w[23], 40u);
    EXPECT_EQ(w[0], STRM_DEFAULT_RTT_MS);
}

TEST_F(StrmStatsTest, BothRecordsOfARealStreamFedByAPeer)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    const uint16_t local = mptest::Configure(kRecv, farPort);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr uint32_t kPackets = 5;
    for (uint16_t seq : {1, 2, 3, 5, 6}) { // 4 never comes
        uint8_t b[100] = {0x80, 96, 0, static_cast<uint8_t>(seq), 0, 0, 0x10, 0, 0xAB, 0xCD, 0xEF, 0x01};
        ASSERT_EQ(sendto(far, b, sizeof(b), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(b)));
    }
    uint32_t rtp = 0;
    {
        StrmLock guard;
        rtp = StrmGetChannel(kRecv)->rtpInstance;
    }
    StrmRtpSnapshot totals{};
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            StrmWriteNetToRecv(0, 1000);
            return StrmRtpTakeSnapshot(rtp, -1, &totals) == -1 && totals.packets == kPackets;
        },
        30000));
    EXPECT_EQ(totals.direction, static_cast<uint32_t>(RTP_COM_DIR_RECV));
    EXPECT_EQ(totals.lost, 1u);
    EXPECT_EQ(totals.residualLost, 1u);

    // The record lands at any alignment of the caller's buffer.
    uint8_t space[MEDIAPROCESS_STATISTICS_LEN + 1];
    std::memset(space, 0xEE, sizeof(space));
    uint8_t *record = space + 1;
    ASSERT_EQ(MediaProcessGetStatistics(kRecv, record), 0u);
    EXPECT_EQ(Word(record, 36), kPackets);
    EXPECT_EQ(Word(record, 44), STRM_DEFAULT_RTT_MS); // no RTT measured
    EXPECT_EQ(Word(record, 20), 166u); // 1 of 6 lost, x 10
    EXPECT_EQ(Word(record, 28), 1u);

    uint32_t chr[STRM_CHR_WORDS];
    ASSERT_EQ(MediaProcessGetChrStatics(kRecv, chr), 0u);
    EXPECT_EQ(chr[0], STRM_DEFAULT_RTT_MS);
    EXPECT_EQ(mptest::EngineLogged("CHR: strmNo=0x10200 rtt[60]"), 1u);
    EXPECT_EQ(mptest::EngineLogged("CHR: strmNo=0x10200 jetterBufferDepth="), 1u);

    // The channel log's timer runs from the first enable; its line names the stream.
    {
        StrmLock guard;
        EXPECT_NE(StrmGetChannel(kRecv)->logTimer, 0u);
    }
    StrmRtpChannelLog(kRecv);
    EXPECT_EQ(mptest::EngineLogged("[StrmRtpChannelLog]"), 1u);
    EXPECT_EQ(mptest::EngineLogged(":sN[0x10200] type[video] dir[recv] pktNum[5]"), 1u);
    ASSERT_EQ(MediaProcessDisableStrm(kRecv), 0u);
    StrmRtpChannelLog(kRecv); // a disabled stream writes none
    EXPECT_EQ(mptest::EngineLogged("[StrmRtpChannelLog]"), 1u);

    // An unknown stream: -1 and a cleared record.
    std::memset(space, 0xEE, sizeof(space));
    EXPECT_EQ(MediaProcessGetStatistics(0x10201, record), static_cast<uint32_t>(-1));
    EXPECT_EQ(Word(record, 0), 0u);
    EXPECT_EQ(MediaProcessGetChrStatics(0x10201, chr), static_cast<uint32_t>(-1));
    EXPECT_EQ(chr[0], 0u);
    close(far);
}

// The traffic line of a receiving stream's transport by its log age: the transport's counts, the
// RTP port with its instance's short text while young, stalled or on the 36-second beat, the
// port's counts and its new peer only while young; the stream log's sixth tick writes the lines
// and starts the counts again.
TEST_F(StrmStatsTest, TrafficLinesFollowTheLogAge)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    const uint16_t local = mptest::Configure(kRecv, farPort);
    uint32_t rtp = 0;
    uint32_t transport = 0;
    {
        StrmLock guard;
        rtp = StrmGetChannel(kRecv)->rtpInstance;
        transport = StrmGetChannel(kRecv)->rtpTransport;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](uint16_t seq) {
        uint8_t b[100] = {0x80, 96, 0, static_cast<uint8_t>(seq), 0, 0, 0x10, 0, 0xAB, 0xCD, 0xEF, 0x01};
        ASSERT_EQ(sendto(far, b, sizeof(b), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(sizeof(b)));
    };
    auto received = [&](uint32_t n) {
        return vyra::test::WaitFor(
            [&] {
                StrmWriteNetToRecv(0, 1000);
                TransCounters c{};
                return TransportGetCounters(transport, &c) == 0 && c.RxNum >= n;
            },
            30000);
    };
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        send(seq);
    }
    ASSERT_TRUE(received(3));
    (void)RtpSetExternalJitter(rtp, 5, 0);
    char text[2048];
    char head[64];
    std::snprintf(head, sizeof(head), "p%u RxN 3 TxN 0", local);
    char port[64];
    std::snprintf(port, sizeof(port), " rtp 0x10200 %#x rx 3 runC ", rtp);
    ASSERT_GT(TransportTrafficLine(transport, text, sizeof(text), 0), 0u);
    std::string line = text;
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    for (const std::string &part : {std::string(port), std::string(" 0x10200 loss "), std::string(" ctln"),
                                   std::string(" jit 5 rl "), std::string(" lp "), std::string(" rtcp "),
                                   std::string(" extraRmt:127.")}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    }
    // Older than 30 s: a stalled port still shows, without its counts and unchanged peer.
    ASSERT_GT(TransportTrafficLine(transport, text, sizeof(text), 31), 0u);
    line = text;
    EXPECT_NE(line.find(port), std::string::npos) << line;
    EXPECT_EQ(line.find(" rtcp "), std::string::npos) << line;
    EXPECT_EQ(line.find("extraRmt"), std::string::npos) << line;
    // A port that moved and shows nothing unusual stays out, so the line is empty; on the
    // 36-second beat it shows again.
    send(4);
    ASSERT_TRUE(received(4));
    uint8_t notable = 1;
    char shortText[512] = {0};
    EXPECT_GT(RtpPrintShortText(rtp, shortText, sizeof(shortText), &notable), 0u);
    ASSERT_EQ(notable, 0u) << shortText;
    // The error, recovery and switch counters show only when they moved since the last text.
    char again[512] = {0};
    EXPECT_GT(RtpPrintShortText(rtp, again, sizeof(again), nullptr), 0u);
    for (const char *moved : {" E[", " R[", " S["}) {
        EXPECT_EQ(std::string(again).find(moved), std::string::npos) << again;
    }
    EXPECT_EQ(TransportTrafficLine(transport, text, sizeof(text), 31), 0u) << text;
    send(5);
    ASSERT_TRUE(received(5));
    ASSERT_GT(TransportTrafficLine(transport, text, sizeof(text), 72), 0u);
    EXPECT_NE(std::string(text).find(" rtp 0x10200"), std::string::npos) << text;
    EXPECT_EQ(TransportTrafficLine(0x7FFF0000u, text, sizeof(text), 0), 0u);

    // The stream log: every sixth tick the lines, then the counts start again.
    char all[10240];
    ASSERT_GT(StrmStreamLogText(all, sizeof(all)), 0u);
    std::snprintf(head, sizeof(head), "p%u RxN 5 TxN 0", local);
    EXPECT_NE(std::string(all).find(head), std::string::npos) << all;
    ASSERT_GT(TransportTrafficLine(transport, text, sizeof(text), 0), 0u);
    std::snprintf(head, sizeof(head), "p%u RxN 0 TxN 0", local);
    EXPECT_EQ(std::string(text).rfind(head, 0), 0u) << text;
    TransCounters c{};
    ASSERT_EQ(TransportGetCounters(transport, &c), 0u);
    EXPECT_EQ(c.RxNum, 5u); // the transport's own counters keep counting
    StrmStreamLogResetForTest();
    for (int tick = 1; tick <= 12; ++tick) {
        EXPECT_EQ(StrmWriteStreamLog(), tick % 6 == 0) << tick;
    }
    close(far);
}

} // namespace
