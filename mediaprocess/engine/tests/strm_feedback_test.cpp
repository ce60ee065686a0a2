// RTCP feedback a peer sends (flow requests, fast updates, receiver reports with loss,
// application packets) turned into engine events and incoming queue entries by the engine's own
// threads, outgoing application-control data leaving as RTCP APP packets, decoded by tshark,
// and an aux stream carried through the application's queues instead of sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "pcap_writer.h"
#include "rtp_pool.h"
#include "stream/strm_feedback.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_strategy.h"
#include "stream/strm_nonsocket.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Event {
    uint32_t type;
    uint32_t strmNo;
    MediaProcessFlowList flows;
    float loss;
    uint32_t count; // the second word of a loss event
};

std::mutex g_eventLock;
std::vector<Event> g_events;

void RecordEvent(uint32_t type, uint32_t strmNo, void *data)
{
    Event e{};
    e.type = type;
    e.strmNo = strmNo;
    if ((type == STRM_EVENT_FLOW_REQUEST || type == STRM_EVENT_FLOW_INDICATION) && data != nullptr) {
        std::memcpy(&e.flows, data, sizeof(e.flows));
    }
    if (type == STRM_EVENT_SEND_LOSS && data != nullptr) {
        std::memcpy(&e.loss, data, sizeof(e.loss));
        std::memcpy(&e.count, static_cast<const uint8_t *>(data) + sizeof(e.loss), sizeof(e.count));
    }
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_events.push_back(e);
}

bool TakeEvent(uint32_t type, Event *out)
{
    return vyra::test::WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(g_eventLock);
            for (const Event &e : g_events) {
                if (e.type == type) {
                    *out = e;
                    return true;
                }
            }
            return false;
        },
        30000);
}

void Be16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void Be32(Bytes &b, uint32_t v)
{
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFFu);
}

// An RTCP packet: first byte, type, then the body; the length field from the body's size.
Bytes Rtcp(uint8_t first, uint8_t type, const Bytes &body)
{
    Bytes b{first, type};
    Be16(b, static_cast<uint32_t>(body.size() / 4));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A TMMBR of n entries naming ssrc at kbps each (exponent 10: mantissa × 1024 bit/s).
Bytes Tmmbr(uint32_t ssrc, uint32_t n, uint32_t kbps)
{
    Bytes body;
    Be32(body, 0x5EED0001u);
    Be32(body, 0);
    for (uint32_t i = 0; i < n; ++i) {
        Be32(body, ssrc);
        Be32(body, (10u << 26) | (kbps << 9) | 28u);
    }
    return Rtcp(0x80 | 3, 205, body);
}

Bytes Fir(uint32_t ssrc)
{
    Bytes body;
    Be32(body, 0x5EED0001u);
    Be32(body, 0);
    Be32(body, ssrc);
    Be32(body, 0x01000000u);
    return Rtcp(0x80 | 4, 206, body);
}

// A receiver report of one block for ssrc with the fraction lost (of 256).
Bytes ReceiverReport(uint32_t ssrc, uint8_t fraction)
{
    Bytes body;
    Be32(body, 0x5EED0001u);
    Be32(body, ssrc);
    Be32(body, static_cast<uint32_t>(fraction) << 24 | 3u);
    for (int i = 0; i < 4; ++i) {
        Be32(body, 0);
    }
    return Rtcp(0x81, 201, body);
}

Bytes App(const char name[4], uint8_t subtype, const Bytes &data)
{
    Bytes body;
    Be32(body, 0x5EED0002u);
    body.insert(body.end(), name, name + 4);
    body.insert(body.end(), data.begin(), data.end());
    return Rtcp(static_cast<uint8_t>(0x80 | subtype), 204, body);
}

struct Peer {
    int rtp = -1;
    int rtcp = -1;
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    uint16_t localRtcp = 0; // the engine's RTCP port of the stream
    Peer()
    {
        rtp = mptest::LoopbackUdp(&rtpPort);
        rtcp = mptest::LoopbackUdp(&rtcpPort);
    }
    ~Peer()
    {
        close(rtp);
        close(rtcp);
    }
    void Send(const Bytes &packet) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(localRtcp);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(rtcp, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(packet.size()));
    }
};

class StrmFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        std::lock_guard<std::mutex> guard(g_eventLock);
        g_events.clear();
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        for (uint32_t q : queues_) {
            StrmFreeQueue(q);
            (void)OsShmAdvancedDestroyQueue(q, nullptr);
        }
        MediaProLogSetTapForTest(nullptr);
    }
    // A new user of the application (null, with the failure noted, when the engine refuses one).
    static StrmUser *NewUser(uint32_t app)
    {
        uint32_t id = 0;
        const uint32_t rc = StreamInitStrmUser(app, &id);
        EXPECT_EQ(rc, 0u);
        return rc == 0u ? StrmGetUser(id) : nullptr;
    }
    uint32_t Queue()
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 16;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
        queues_.push_back(id);
        return id;
    }
    // A stream of the user configured towards the peer, its events recorded.
    void Stream(StrmUser *user, uint32_t strmNo, Peer *peer)
    {
        ASSERT_GE(peer->rtp, 0);
        ASSERT_GE(peer->rtcp, 0);
        ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, strmNo), 0u);
        (void)mptest::Configure(strmNo, peer->rtpPort, peer->rtcpPort);
        peer->localRtcp = mptest::BoundPort(strmNo, true);
        StrmLock guard;
        user->sessions[MediaProcessStrmMediaType(strmNo)].callback = RecordEvent;
    }
    static uint32_t Ssrc(uint32_t strmNo)
    {
        StrmLock guard;
        StrmChannel *channel = StrmGetChannel(strmNo);
        return channel != nullptr ? RtpGetSSRC(channel->rtpInstance) : 0u;
    }
    std::vector<uint32_t> queues_;
};

TEST_F(StrmFeedbackTest, ThePeersFeedbackBecomesEngineEvents)
{
    StrmSetPassThreadsForTest(true);
    StrmUser *user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kVideo = 0x10100;
    constexpr uint32_t kAudio = 0x00100;
    Peer video;
    Peer audio;
    Stream(user, kVideo, &video);
    Stream(user, kAudio, &audio);
    const uint32_t incoming = Queue();
    ASSERT_EQ(MediaProcessSendAppCtrlData(kAudio, incoming), 0u);

    // 50 entries: the RTCP parser reads 32 of them, all in the flow list.
    video.Send(Tmmbr(Ssrc(kVideo), 50, 100));
    Event e{};
    ASSERT_TRUE(TakeEvent(STRM_EVENT_FLOW_REQUEST, &e));
    EXPECT_EQ(e.strmNo, kVideo);
    EXPECT_EQ(e.flows.count, 32u);
    EXPECT_EQ(e.flows.entry[0].ssrc, Ssrc(kVideo));
    EXPECT_EQ(e.flows.entry[31].rate, 100u);
    EXPECT_STREQ(e.flows.entry[0].addr, "127.0.0.1");
    EXPECT_EQ(mptest::EngineLogged("receive remote flow request 3200kbps"), 1u);

    video.Send(Fir(Ssrc(kVideo)));
    ASSERT_TRUE(TakeEvent(STRM_EVENT_FAST_UPDATE, &e));
    EXPECT_EQ(e.strmNo, kVideo);
    EXPECT_EQ(mptest::EngineLogged("receive remote fast-update from 127.*.*.1"), 1u);

    // 64 of 256 lost: 250 per mille, reported as 25 %.
    audio.Send(ReceiverReport(Ssrc(kAudio), 64));
    ASSERT_TRUE(TakeEvent(STRM_EVENT_SEND_LOSS, &e));
    EXPECT_EQ(e.strmNo, kAudio);
    EXPECT_FLOAT_EQ(e.loss, 25.0f);

    const Bytes app = App("CTRL", 5, {1, 2, 3, 4, 5, 6, 7, 8});
    audio.Send(app);
    QueueBuffer *got = nullptr;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return (got = RtpQueueReadOne(incoming, 0)) != nullptr; }, 30000));
    EXPECT_EQ(Bytes(got->data, got->data + got->len), app);
    (void)RtpApiFreeBuffer(got);
}

// A user that only sends video (a shared screen) learns its path's loss from its receiver's
// reports: the fraction lost of the report block about its stream and the longest run of losses
// of the receiver's "CTLN" item reach the once-a-second FEC adjustment, whose event carries both.
TEST_F(StrmFeedbackTest, TheReceiversReportedLossReachesTheFecAdjustmentOfASendOnlyUser)
{
    StrmSetPassThreadsForTest(true);
    StrmUser *user = NewUser(STRM_APP_WIREDLESS);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kVideo = 0x10100;
    Peer device;
    Stream(user, kVideo, &device);
    const uint32_t ssrc = Ssrc(kVideo);
    auto tick = [&](Event *last) {
        StrmLock guard;
        {
            std::lock_guard<std::mutex> events(g_eventLock);
            g_events.clear();
        }
        StrgyRetransTick(&user->retrans);
        std::lock_guard<std::mutex> events(g_eventLock);
        for (const Event &e : g_events) {
            if (e.type == STRM_EVENT_FEC_PARAM && e.strmNo == kVideo) {
                *last = e;
                return true;
            }
        }
        return false;
    };
    Event e{};
    ASSERT_TRUE(tick(&e));
    EXPECT_FLOAT_EQ(e.loss, 0.0f); // nothing reported yet
    EXPECT_EQ(e.count, 0u);

    // 13 of 256 lost (50 tenths: 5.0 %) and a run of 3; the run counts for the second it came in,
    // so the report is sent again until a tick falls inside that second.
    Bytes report = ReceiverReport(ssrc, 13);
    Bytes ssrcCount;
    Be32(ssrcCount, ssrc);
    ssrcCount.insert(ssrcCount.end(), {3, 0, 0, 0});
    const Bytes ctln = App("CTLN", 0, ssrcCount);
    report.insert(report.end(), ctln.begin(), ctln.end());
    auto run = [&] {
        StrmLock guard;
        StrmChannel *channel = StrmGetChannel(kVideo);
        uint32_t n = 0;
        return channel != nullptr && RtpGetRecoverInfo(channel->rtpInstance, &n, 1) != 0 ? n : 0u;
    };
    bool counted = false;
    for (int attempt = 0; attempt < 50 && !counted; ++attempt) {
        device.Send(report);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return run() == 3u; }, 30000));
        ASSERT_TRUE(tick(&e));
        counted = e.count == 3u;
    }
    EXPECT_TRUE(counted);
    EXPECT_GT(e.loss, 0.0f);
    EXPECT_LE(e.loss, 5.0f);
    EXPECT_GE(mptest::EngineLogged("notify stm 0x10100 fec constLostNum 3 lossRate"), 1u);
    EXPECT_GE(mptest::EngineLogged("orginLossRate 5.000000"), 1u);
}

TEST_F(StrmFeedbackTest, OutgoingApplicationDataLeavesAsRtcpApp)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    StrmSetPassThreadsForTest(true);
    StrmUser *user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kAudioRecv = 0x00200;
    Peer audio;
    Stream(user, kAudioRecv, &audio);
    const uint32_t outgoing = Queue();
    ASSERT_EQ(MediaProcessSendAppCtrlData(kAudioRecv, outgoing), 0u);
    const Bytes app = App("NATE", 0, {0x10, 0, 0, 0, 0x20, 0, 0, 0});
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(outgoing, 0);
    ASSERT_NE(b, nullptr);
    std::memcpy(b->data, app.data(), app.size());
    b->len = static_cast<uint32_t>(app.size());
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(outgoing, &b, 1), 0);

    // The periodic reports arrive too: the compound packet that ends with the APP is the one.
    timeval wait{30, 0};
    (void)setsockopt(audio.rtcp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    Bytes compound;
    for (int n = 0; n < 16 && compound.empty(); ++n) {
        uint8_t packet[1500];
        const ssize_t len = recv(audio.rtcp, packet, sizeof(packet), 0);
        ASSERT_GT(len, 0);
        if (static_cast<size_t>(len) > app.size() &&
            std::memcmp(packet + len - app.size(), app.data(), app.size()) == 0) {
            compound.assign(packet, packet + len);
        }
    }
    ASSERT_FALSE(compound.empty());
    vyra::test::TempDir dir("strmapp");
    mptest::PcapWriter pcap;
    pcap.Add(40001, compound.data(), compound.size());
    const std::string file = dir / "rtcp.pcap";
    ASSERT_TRUE(pcap.Write(file));
    const std::string base = "tshark -n -r " + file + " -d udp.port==40001,rtcp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    EXPECT_EQ(vyra::test::OutputLines(base + " -Y rtcp.pt==204 -T fields -e rtcp.app.name -e rtcp.app.subtype 2>/dev/null"),
              (std::vector<std::string>{"NATE\t0"}));
}

// A buffer of the queue's pool holding the bytes, written to the queue.
void WriteToQueue(uint32_t queue, const Bytes &bytes)
{
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0);
    ASSERT_NE(b, nullptr);
    std::memcpy(b->data, bytes.data(), bytes.size());
    b->len = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue, &b, 1), 0);
}

Bytes RtpPacket(uint16_t seq, uint32_t tag)
{
    Bytes b = {0x80, 96};
    Be16(b, seq);
    Be32(b, seq * 3000u);
    Be32(b, 0xA0A0A0A0u);
    b.resize(12 + 36, 0);
    Be32(b, tag);
    return b;
}

uint32_t TagOf(const QueueBuffer *b)
{
    const uint8_t *p = b->data + b->len - 4;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// In the non-socket mode an aux stream's packets go to and come from the application's four
// queues, not the sockets: the send pass writes to the RTP send queue, RTCP from the RTCP
// receive queue reaches the RTCP channel (a FIR event), RTP from the RTP receive queue reaches
// the consumer; switched off, the socket carries the packets again.
TEST_F(StrmFeedbackTest, TheNonSocketModeCarriesAnAuxStreamThroughQueues)
{
    StrmUser *user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kAuxSend = 0x20100;
    Peer peer;
    Stream(user, kAuxSend, &peer);
    uint32_t queues[4];
    for (uint32_t &q : queues) {
        q = Queue();
    }
    EXPECT_EQ(MediaProcessEnableSocketBypass(0x10100, 1, queues), static_cast<uint32_t>(-1));
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, 0x10100), 0u);
    EXPECT_EQ(MediaProcessEnableSocketBypass(0x10100, 1, queues), 1u);
    EXPECT_EQ(mptest::EngineLogged("Type error 1"), 1u);
    ASSERT_EQ(MediaProcessEnableSocketBypass(kAuxSend, 1, queues), 0u);
    EXPECT_EQ(mptest::EngineLogged("Enable nonsocket mode, user:1 type:2 enable:1"), 1u);

    const uint32_t codec = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kAuxSend, codec, 1), 0u);
    WriteToQueue(codec, RtpPacket(5, 0xBEEF0005u));
    strmUserQueueSendDataProc(user, 10000);
    QueueBuffer *sent = RtpQueueReadOne(queues[2], 0);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(TagOf(sent), 0xBEEF0005u);
    (void)RtpApiFreeBuffer(sent);
    uint8_t scratch[1500];
    EXPECT_LT(recv(peer.rtp, scratch, sizeof(scratch), MSG_DONTWAIT), 0) << "sent on the socket";

    {
        StrmLock guard;
        user->sessions[MEDIAPROCESS_MEDIA_AUX].callback = RecordEvent;
    }
    WriteToQueue(queues[1], Fir(Ssrc(kAuxSend)));
    Event e{};
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            StrmWriteNetToRecv(0, 1000);
            std::lock_guard<std::mutex> guard(g_eventLock);
            return !g_events.empty();
        },
        30000));
    ASSERT_TRUE(TakeEvent(STRM_EVENT_FAST_UPDATE, &e));
    EXPECT_EQ(e.strmNo, kAuxSend);

    // Switched off: the socket again.
    ASSERT_EQ(MediaProcessEnableSocketBypass(kAuxSend, 0, queues), 0u);
    WriteToQueue(codec, RtpPacket(6, 0xBEEF0006u));
    strmUserQueueSendDataProc(user, 10000);
    EXPECT_EQ(RtpQueueReadOne(queues[2], 0), nullptr);
    timeval wait{30, 0};
    (void)setsockopt(peer.rtp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const ssize_t n = recv(peer.rtp, scratch, sizeof(scratch), 0);
    ASSERT_GE(n, 16);
    EXPECT_EQ(scratch[n - 1], 0x06);
    StrmResetForTest();

    // The receive side: packets of the RTP receive queue reach the consumer in order.
    user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kAuxRecv = 0x20200;
    Peer far;
    Stream(user, kAuxRecv, &far);
    ASSERT_EQ(MediaProcessEnableSocketBypass(kAuxRecv, 1, queues), 0u);
    const uint32_t consumer = Queue();
    ASSERT_EQ(MediaProcessBindStrmToQueue(kAuxRecv, consumer, 1), 0u);
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        WriteToQueue(queues[0], RtpPacket(seq, 0xCAFE0000u + seq));
    }
    std::vector<uint32_t> tags;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            StrmWriteNetToRecv(0, 1000);
            while (QueueBuffer *b = RtpQueueReadOne(consumer, 0)) {
                tags.push_back(TagOf(b));
                (void)RtpApiFreeBuffer(b);
            }
            return tags.size() >= 3;
        },
        30000));
    EXPECT_EQ(tags, (std::vector<uint32_t>{0xCAFE0001u, 0xCAFE0002u, 0xCAFE0003u}));
}

// A multi-flow request goes out as one TMMBR with the record's entries; a stream without RTCP
// channel or of no user is refused.
TEST_F(StrmFeedbackTest, AMultiFlowRequestIsOneTmmbrOfItsEntries)
{
    StrmUser *user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kVideo = 0x10100;
    Peer video;
    Stream(user, kVideo, &video);
    MediaProcessMultiFlowInfo info{};
    info.count = 3;
    auto *entries = reinterpret_cast<RtcpFlowEntry *>(info.flow);
    for (uint32_t i = 0; i < 3; ++i) {
        entries[i].ssrc = 0x1000u + i;
        entries[i].kbps = 100u * (i + 1);
    }
    EXPECT_EQ(MediaProcessSendMultiFlowRequest(0x10107, &info), static_cast<uint32_t>(-1));
    ASSERT_EQ(MediaProcessSendMultiFlowRequest(kVideo, &info), 0u);
    strmUserQueueSendDataProc(user, 10000); // RTCP leaves with the send pass
    timeval wait{30, 0};
    (void)setsockopt(video.rtcp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    std::vector<uint32_t> ssrcs;
    for (int n = 0; n < 8 && ssrcs.empty(); ++n) {
        uint8_t packet[1500];
        const ssize_t len = recv(video.rtcp, packet, sizeof(packet), 0);
        ASSERT_GT(len, 0);
        for (ssize_t at = 0; at + 4 <= len;) {
            const uint32_t words = static_cast<uint32_t>(packet[at + 2] << 8 | packet[at + 3]);
            if (packet[at + 1] == 205 && (packet[at] & 0x1F) == 3) {
                for (uint32_t k = 0; 12 + 8 * k + 8 <= (words + 1) * 4; ++k) {
                    const uint8_t *e = packet + at + 12 + 8 * k;
                    ssrcs.push_back(static_cast<uint32_t>(e[0]) << 24 | e[1] << 16 | e[2] << 8 | e[3]);
                }
            }
            at += static_cast<ssize_t>((words + 1) * 4);
        }
    }
    EXPECT_EQ(ssrcs, (std::vector<uint32_t>{0x1000, 0x1001, 0x1002}));
    // A stream of the user without an RTCP channel.
    ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, 0x10101), 0u);
    EXPECT_EQ(MediaProcessSendMultiFlowRequest(0x10101, &info), 1u);
    EXPECT_EQ(mptest::EngineLogged("StrmCheckChannelByStrmNo 0x10101 falied"), 1u);
}

TEST_F(StrmFeedbackTest, AFlowListHoldsFortyTwoEntriesAndAFirSourceIsMasked)
{
    StrmUser *user = NewUser(STRM_APP_BYOM);
    ASSERT_NE(user, nullptr);
    constexpr uint32_t kVideo = 0x10100;
    Peer video;
    Stream(user, kVideo, &video);
    RtcpRateRecord records[50];
    std::memset(records, 0, sizeof(records));
    {
        StrmLock guard;
        for (RtcpRateRecord &r : records) {
            r.handle = StrmGetChannel(kVideo)->rtpInstance;
            r.kbps = 10;
        }
        StrmVideoRtcpTmmbn(&user->sessions[MEDIAPROCESS_MEDIA_VIDEO], records, 50);
    }
    Event e{};
    ASSERT_TRUE(TakeEvent(STRM_EVENT_FLOW_INDICATION, &e));
    EXPECT_EQ(e.flows.count, 42u);
    EXPECT_STREQ(e.flows.entry[41].addr, "127.0.0.1"); // the stream's remote address
    EXPECT_EQ(mptest::EngineLogged("receive remote flow indication 420kbps"), 1u);

    struct Row {
        const char *address;
        const char *logged;
    };
    const Row rows[] = {
        {"10.1.2.3", "10.*.*.3"},
        {"192.168.1.20", "192.*.*.20"},
        {"", "unknown"},
    };
    for (const Row &row : rows) {
        char out[64];
        StrmMaskFirAddress(row.address, out, sizeof(out));
        EXPECT_STREQ(out, row.logged);
    }
    char out[64];
    StrmMaskFirAddress("2001:db8::17", out, sizeof(out));
    EXPECT_EQ(std::string(out).find("db8"), std::string::npos) << out;
}

// The multiplex header of a length in front of a packet (big-endian id).
Bytes Muxed(uint32_t length, uint64_t muxId, const Bytes &packet)
{
    Bytes b;
    for (uint32_t i = length; i > 0; --i) {
        b.push_back(static_cast<uint8_t>(muxId >> (8 * (i - 1))));
    }
    b.insert(b.end(), packet.begin(), packet.end());
    return b;
}

uint32_t RtcpReceived(uint32_t strmNo)
{
    uint32_t rtcp = 0;
    {
        StrmLock guard;
        StrmChannel *channel = StrmGetChannel(strmNo);
        rtcp = channel != nullptr ? channel->rtcpChannel : 0u;
    }
    uint32_t n = 0;
    return rtcp != 0 && RtcpGetRecvCount(rtcp, &n) == 0 ? n : 0u;
}

// A stream whose RTCP travels behind a multiplex header of the configured length (none, 2 or 4
// bytes; the same id both ways, as a device names one id for its RTCP): the peer's report behind
// the stream's id reaches the stream's RTCP channel, one behind another id does not, and the
// reports the engine sends carry the id in front. A send audio stream also turns the report's
// loss into its event.
TEST_F(StrmFeedbackTest, RtcpBehindAMultiplexHeaderReachesTheStreamAndLeavesWithIt)
{
    struct Case {
        const char *name;
        uint32_t strmNo;
        uint32_t length;
        uint64_t muxId;
    };
    const Case cases[] = {
        {"receive video, 2 bytes", 0x10200, 2u, 0x2A0Bu},
        {"receive video, 4 bytes", 0x10200, 4u, 0x01020304u},
        {"send audio, 2 bytes", 0x00100, 2u, 0x0C15u},
        {"receive video, no header", 0x10200, 0u, 0u},
    };
    StrmSetPassThreadsForTest(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(g_eventLock);
            g_events.clear();
        }
        StrmUser *user = NewUser(STRM_APP_BYOM);
        ASSERT_NE(user, nullptr);
        Peer peer;
        ASSERT_GE(peer.rtp, 0);
        ASSERT_GE(peer.rtcp, 0);
        ASSERT_EQ(MediaProcessAddStrmToUser(user->userId, c.strmNo), 0u);
        {
            StrmLock guard;
            user->sessions[MediaProcessStrmMediaType(c.strmNo)].callback = RecordEvent;
        }
        MediaProcessChannelParam p{};
        p.payload = 96;
        p.sample = 90000;
        p.jitterbufferMs = 30;
        const uint16_t port = mptest::EphemeralPort();
        std::strcpy(p.local.rtpAddr, "127.0.0.1");
        std::strcpy(p.local.rtcpAddr, "127.0.0.1");
        p.local.rtpPort = port;
        p.local.rtcpPort = static_cast<uint16_t>(port + 1);
        p.local.portRangeMin = port;
        p.local.portRangeMax = static_cast<uint16_t>(port + 30);
        std::strcpy(p.remote.rtpAddr, "127.0.0.1");
        std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
        p.remote.rtpPort = peer.rtpPort;
        p.remote.rtcpPort = peer.rtcpPort;
        p.rtcpTxMultiLen = c.length;
        p.rtcpTxMultiId = c.muxId;
        p.rtcpRxMultiLen = c.length;
        p.rtcpRxMultiId = c.muxId;
        ASSERT_EQ(MediaProcessConfigParameter(c.strmNo, &p), 0u);
        ASSERT_EQ(MediaProcessEnableStrm(c.strmNo), 0u);
        peer.localRtcp = mptest::BoundPort(c.strmNo, true); // another program may hold the port asked

        // Another stream's id first (another bucket; a loss of one half), then the stream's own
        // (a quarter): the socket is read in order, so once the second is counted the first was
        // refused.
        if (c.length != 0u) {
            peer.Send(Muxed(c.length, c.muxId ^ 0x40u, ReceiverReport(Ssrc(c.strmNo), 128)));
        }
        peer.Send(Muxed(c.length, c.muxId, ReceiverReport(Ssrc(c.strmNo), 64)));
        ASSERT_TRUE(vyra::test::WaitFor([&] { return RtcpReceived(c.strmNo) >= 1u; }, 30000))
            << "the report never reached the stream's RTCP channel";
        EXPECT_EQ(RtcpReceived(c.strmNo), 1u);
        if (MediaProcessStrmDirection(c.strmNo) == MEDIAPROCESS_DIR_SEND) {
            Event e{};
            ASSERT_TRUE(TakeEvent(STRM_EVENT_SEND_LOSS, &e));
            EXPECT_EQ(e.strmNo, c.strmNo);
            EXPECT_FLOAT_EQ(e.loss, 25.0f);
        }

        // The engine's own report: the id in front, then a sender or receiver report.
        uint32_t rtcp = 0;
        {
            StrmLock guard;
            rtcp = StrmGetChannel(c.strmNo)->rtcpChannel;
        }
        RtcpNetworkFeedback(rtcp);
        timeval wait{30, 0}; // a guard only
        (void)setsockopt(peer.rtcp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        uint8_t packet[1500];
        const ssize_t len = recv(peer.rtcp, packet, sizeof(packet), 0);
        ASSERT_GT(len, static_cast<ssize_t>(c.length + 8u));
        EXPECT_EQ(Bytes(packet, packet + c.length), Muxed(c.length, c.muxId, {}));
        const uint8_t *report = packet + c.length;
        EXPECT_EQ(report[0] >> 6, 2) << "an RTCP packet right behind the header";
        EXPECT_TRUE(report[1] == 200 || report[1] == 201) << static_cast<int>(report[1]);

        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        StrmSetPassThreadsForTest(true);
    }
}

} // namespace
