// The video processing on real receive and send streams of the stream layer: the RTP check and
// the payload inspection as byte tables, the send stream's priority bits, the frame reader over a
// real receive instance, the FEC group judgement and the NACK lists it leaves short, the I-frame
// clearing of the jitter buffer, and a stream fed over loopback through a lossy relay whose
// NACKs tshark reads from a capture of what reached the far end's RTCP socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "encoder_packets.h"
#include "engine_test_support.h"
#include "strm_test_records.h"
#include "pcap_writer.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_video.h"
#include "vidproc/vid_internal.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_vidproc.h"

namespace vidtest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRecv = 0x10200;
constexpr uint32_t kSend = 0x10100;
constexpr uint32_t kSsrc = 0x1234;
constexpr uint32_t kNoFec = 9; // a protection level without FEC kind

std::mutex g_logLock;
std::vector<std::string> *g_log = new std::vector<std::string>();

void Tap(uint8_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log->emplace_back(text);
}

size_t Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    size_t n = 0;
    for (const std::string &line : *g_log) {
        n += line.find(needle) != std::string::npos ? 1u : 0u;
    }
    return n;
}

void ClearLog()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log->clear();
}

// ---- Packets ----

Bytes Rtp(uint16_t seq, const Bytes &payload, uint32_t ts = 3000, bool marker = false, uint8_t first = 0x80)
{
    Bytes b = {first, static_cast<uint8_t>((marker ? 0x80 : 0) | 96), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq)};
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(ts >> (24 - 8 * i)));
    }
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(kSsrc >> (24 - 8 * i)));
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A slice: H.264 NAL type 1, or H.265 type 1.
Bytes Data(bool h265 = false)
{
    return h265 ? Bytes{0x02, 0x01, 0x11, 0x22, 0x33, 0x44} : Bytes{0x41, 0x9A, 0x11, 0x22, 0x33, 0x44};
}

// A Sec3 repair SEI: its RS extension carries the repair count and the packet's place among the
// repair packets; the two bytes after it are escaped (0x00 0x00 0x03 0x03), so the extension is
// only found where it is once the escape is removed.
Bytes Sec3(uint8_t dataCount, uint8_t repairCount, uint8_t place, bool h265 = false)
{
    Bytes b = h265 ? Bytes{0x4E, 0x01, 173} : Bytes{0x06, 172};
    b.insert(b.end(), {0x10, 0x20, 0x30, 0x40, 0x22, 0x22, 0x5A, repairCount, place, 0x00, 0x00, 0x03, 0x03,
                       dataCount, 0x80});
    return b;
}

struct Sec6Desc {
    uint16_t group;
    uint8_t window;
    uint8_t dataCount;
    uint8_t repairCount;
    uint8_t place;
    uint8_t prevData;
    uint8_t prevRepair;
};

Bytes Sec6(const Sec6Desc &d, bool h265 = false)
{
    Bytes b = h265 ? Bytes{0x4E, 0x01, 176} : Bytes{0x06, 175};
    b.insert(b.end(), {0x10, 0x20, 0x22, 0x22, 0x22, 0x22, 0x22, static_cast<uint8_t>(d.group & 0xFF),
                       static_cast<uint8_t>((d.group >> 8) | (d.window << 4)), d.repairCount, d.place, d.prevData,
                       d.prevRepair, 0x33, 0x44, 0x55, 0x66, d.dataCount, 0x80});
    return b;
}

// A lone pool buffer holding the bytes (the caller frees it).
QueueBuffer *Buffer(const Bytes &bytes)
{
    QueueBuffer *b = RtpApiAllocBuffer();
    EXPECT_NE(b, nullptr);
    if (b != nullptr) {
        std::memcpy(b->data, bytes.data(), bytes.size());
        b->len = static_cast<uint32_t>(bytes.size());
    }
    return b;
}

VidSecInfo InfoOf(const Bytes &bytes, uint32_t codec)
{
    QueueBuffer *b = Buffer(bytes);
    VidSecInfo info;
    VidGetRtpPacketSecInfo(b, codec, &info);
    (void)RtpApiFreeBuffer(b);
    return info;
}

// ---- Streams ----

class VidProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VidSetLogTapForTest(Tap);
        ClearLog();
    }
    void TearDown() override
    {
        StrmResetForTest();
        VidSetLogTapForTest(nullptr);
    }
    // A configured and enabled video stream of a conference user on loopback: codec proto, FEC
    // level (0..2; another value: no FEC), NACK on, a jitter buffer long enough that no packet
    // is let out across a gap by its delay while a test runs.
    uint32_t Open(uint32_t strmNo, uint32_t proto, uint32_t level, uint16_t peerRtcp = 0, uint16_t *local = nullptr)
    {
        uint32_t user = 0;
        EXPECT_EQ(StreamInitStrmUser(STRM_APP_CONF, &user), 0u);
        EXPECT_EQ(MediaProcessAddStrmToUser(user, strmNo), 0u);
        const uint16_t port = mptest::EphemeralPort();
        MediaProcessChannelParam p{};
        p.payload = 96;
        p.sample = 90000;
        p.jitterbufferMs = 20000;
        p.nack = 1;
        p.vidProt = proto;
        p.antiLoss = level;
        std::strcpy(p.local.rtpAddr, "127.0.0.1");
        std::strcpy(p.local.rtcpAddr, "127.0.0.1");
        p.local.rtpPort = port;
        p.local.rtcpPort = static_cast<uint16_t>(port + 1);
        p.local.portRangeMin = port;
        p.local.portRangeMax = static_cast<uint16_t>(port + 30);
        std::strcpy(p.remote.rtpAddr, "127.0.0.1");
        std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
        p.remote.rtpPort = peerRtcp != 0 ? mptest::UnreadPort(0) : 0;
        p.remote.rtcpPort = peerRtcp;
        EXPECT_EQ(MediaProcessConfigParameter(strmNo, &p), 0u);
        EXPECT_EQ(MediaProcessEnableStrm(strmNo), 0u);
        if (local != nullptr) {
            // The port bound: another program may hold the one asked, and the engine binds the
            // next of its range.
            *local = mptest::BoundPort(strmNo);
        }
        StrmChannel *channel = StrmGetChannel(strmNo);
        return channel != nullptr ? channel->rtpInstance : 0u;
    }
    // Hands the bytes to the instance as its transport does.
    static void Feed(uint32_t rtp, const Bytes &bytes)
    {
        QueueBuffer *b = Buffer(bytes);
        TransMatch m;
        std::memset(&m, 0, sizeof(m));
        m.packet = b;
        m.source = mptest::V4("127.0.0.1", 5004);
        EXPECT_EQ(RtpRecvData(rtp, &m), 0u);
        (void)RtpApiFreeBuffer(b);
    }
    // The record of a held packet, copied out under the stream lock.
    static VidSecInfo Held(uint32_t rtp, uint16_t seq)
    {
        StrmLock guard;
        VidSecInfo info{};
        QueueBuffer *p = RtpPeekDataBySeqNum(rtp, seq);
        EXPECT_NE(p, nullptr) << seq;
        if (p != nullptr) {
            EXPECT_EQ(VidReadSecInfo(p, &info), 0u) << seq;
        }
        return info;
    }
    // What the NACK list builder asks for at this moment, from the first packet held.
    static std::vector<uint32_t> Nack(uint32_t strmNo, uint32_t capacity = RTP_RECOVERY_HOOK_WORDS)
    {
        StrmLock guard;
        StrmChannel *channel = StrmGetChannel(strmNo);
        RtpInstance *rtp = nullptr;
        RtpComInstance *slot = RtpComLock(channel->rtpInstance);
        if (slot != nullptr) {
            rtp = static_cast<RtpInstance *>(slot->object);
            RtpComUnlock(slot);
        }
        QueueBuffer *start = RtpJbGetExactReleasePacket(rtp->recvCache);
        if (start == nullptr) {
            start = RtpJbFirstPacket(rtp->recvCache);
        }
        std::vector<uint32_t> words(capacity);
        const int32_t n = VidRtpCreateNackList(strmNo, start, words.data(), capacity);
        if (n < 0) {
            return {0xFFFFFFFFu};
        }
        words.resize(static_cast<size_t>(n));
        return words;
    }
    Bytes FeedOverLoopbackAndRecover(const std::vector<Bytes> &packets, const std::set<uint16_t> &lost);
    // Sequence numbers handed out by one call of the frame reader.
    static std::vector<uint32_t> ReadFrame(uint32_t strmNo)
    {
        QueueBuffer *out[64];
        const uint32_t n = VidReceiveRTPBufferFromJitterBuffer(strmNo, out, 64);
        std::vector<uint32_t> seqs;
        for (uint32_t i = 0; i < n; ++i) {
            seqs.push_back(vidproc::SeqOf(out[i]));
            (void)RtpApiFreeBuffer(out[i]);
        }
        return seqs;
    }
};

// ---- The RTP check ----

TEST_F(VidProcTest, RtpCheckTable)
{
    auto ext = [](uint8_t cc, uint16_t profile, uint16_t words, size_t total) {
        Bytes b = Rtp(1, {}, 3000, false, static_cast<uint8_t>(0x90 | cc));
        b.resize(12 + 4u * cc, 0x77);
        b.insert(b.end(), {static_cast<uint8_t>(profile >> 8), static_cast<uint8_t>(profile),
                           static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)});
        b.resize(total, 0x41);
        return b;
    };
    struct Row {
        const char *name;
        Bytes bytes;
        uint32_t result;
        const char *log;
        uint32_t event;
    };
    const std::vector<Row> rows = {
        {"plain", Rtp(1, Data()), 0, nullptr, 66},
        {"shorter than its CSRC list", Rtp(1, {}, 3000, false, 0x82), 1,
         "RTP fullLen is less than RTPHeader [12]", 62},
        {"BEDE, 3 words in 28 bytes", ext(0, 0xBEDE, 3, 28), 0, nullptr, 66},
        {"BEDE, 3 words in 27 bytes", ext(0, 0xBEDE, 3, 27), 1,
         "RTP rtpExtHeaderLen is out of range! ExtHeaderLen [12]", 65},
        {"0x1000 after two CSRCs", ext(2, 0x1000, 1, 12 + 8 + 4 + 4 + 2), 0, nullptr, 66},
        {"two CSRCs, length taken after them", ext(2, 0xBEDE, 2, 12 + 8 + 4 + 7), 1, "out of range", 65},
        {"unknown profile", ext(0, 0x1234, 0, 20), 1, "RTP profile is unknown! usProfile [1234]", 64},
        {"X set, no room for the extension header", ext(0, 0xBEDE, 0, 15), 1,
         "rtpfullLen[15] < rtpHeaderLen + sizeof(VidRtpExtHeader)=16", 63},
    };
    for (const Row &r : rows) {
        ClearLog();
        const uint32_t before = VidDebugCounter(r.event);
        QueueBuffer *b = Buffer(r.bytes);
        EXPECT_EQ(VidRTPCheck(b), r.result) << r.name;
        EXPECT_EQ(VidDebugCounter(r.event), before + 1u) << r.name;
        if (r.log != nullptr) {
            EXPECT_EQ(Logged(r.log), 1u) << r.name;
        }
        (void)RtpApiFreeBuffer(b);
    }
}

// ---- Payload inspection ----

TEST_F(VidProcTest, NalKindsOfH264AndH265)
{
    struct Row {
        const char *name;
        Bytes payload;
        uint32_t h264;
        uint32_t h265;
        uint32_t iframe;
    };
    const std::vector<Row> rows = {
        {"H.264 IDR slice", {0x65, 0x88}, 5, 50, 1},
        {"H.264 SPS", {0x67, 0x42}, 7, 51, 1},
        {"STAP-A with SPS first", {0x78, 0x00, 0x05, 0x67, 0x42}, 7, 60, 1},
        {"STAP-A with a slice first", {0x78, 0x00, 0x05, 0x41, 0x42}, 1, 60, 0},
        {"FU-A start of an IDR slice", {0x7C, 0x85, 0x00}, 5, 62, 1},
        {"FU-A end of a slice", {0x5C, 0x41, 0x00}, 1, 46, 0},
        {"H.265 VPS", {0x40, 0x01, 0x0C}, 0, 32, 0},
        {"H.265 AP with a VPS first", {0x60, 0x01, 0x00, 0x10, 0x40, 0x01}, 0, 32, 0},
        {"H.265 FU of an IDR", {0x62, 0x01, 0x93, 0x00}, 2, 19, 0},
        {"STAP-A cut before its first unit", {0x78, 0x00, 0x05}, 0, 60, 0},
        {"FU-A without its header", {0x7C}, 0, 0, 0},
        {"H.265 AP cut before its unit", {0x60, 0x01, 0x00, 0x10}, 0, 0, 0},
        {"empty payload", {}, 0, 0, 0},
    };
    for (const Row &r : rows) {
        QueueBuffer *b = Buffer(Rtp(1, r.payload));
        EXPECT_EQ(VidGetH264NalType(b), r.h264) << r.name;
        EXPECT_EQ(VidGetH265NalType(b), r.h265) << r.name;
        // An H.265 stream's packet is still judged by the H.264 rules.
        EXPECT_EQ(VidIsIFrame(b), r.iframe) << r.name;
        (void)RtpApiFreeBuffer(b);
    }
    QueueBuffer *sps = Buffer(Rtp(1, {0x67}));
    QueueBuffer *vps = Buffer(Rtp(1, {0x40, 0x01}));
    EXPECT_EQ(VidIsSpsPackage(sps), 1u);
    EXPECT_EQ(VidIsH265VpsPackage(vps), 1u);
    EXPECT_EQ(VidIsH265VpsPackage(sps), 0u);
    uint32_t found = 0;
    EXPECT_EQ(VidHasIFrameInAjb(sps, &found), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(VidHasIFrameInAjb(sps, nullptr), 1u);
    (void)RtpApiFreeBuffer(sps);
    (void)RtpApiFreeBuffer(vps);
}

TEST_F(VidProcTest, RepairPacketRecords)
{
    struct Row {
        const char *name;
        Bytes packet;
        uint32_t codec;
        uint8_t isSec;
        uint32_t pt;
        uint16_t first;
        uint16_t last;
        uint8_t data;
        uint8_t repair;
    };
    const std::vector<Row> rows = {
        // 10 data packets 100..109, two repair packets 110 and 111.
        {"Sec3, first repair packet", Rtp(110, Sec3(10, 2, 0)), 1, 1, 172, 100, 111, 10, 2},
        {"Sec3, second repair packet", Rtp(111, Sec3(10, 2, 1)), 1, 1, 172, 100, 111, 10, 2},
        {"Sec3 of H.265", Rtp(111, Sec3(10, 2, 1, true)), 2, 1, 172, 100, 111, 10, 2},
        {"Sec3 spanning 60", Rtp(158, Sec3(58, 3, 0)), 1, 1, 172, 100, 160, 58, 3},
        {"Sec3 spanning 61: an ordinary SEI", Rtp(159, Sec3(59, 3, 0)), 1, 0, 172, 0, 0, 0, 0},
        {"Sec3 wrapped 65530..5", Rtp(4, Sec3(10, 2, 0)), 1, 1, 172, 65530, 5, 10, 2},
        // 65476..0 spans 60 across the wrap, 65476..1 spans 61.
        {"Sec3 wrapped, spanning 60", Rtp(0, Sec3(60, 1, 0)), 1, 1, 172, 65476, 0, 60, 1},
        {"Sec3 wrapped, spanning 61", Rtp(1, Sec3(61, 1, 0)), 1, 0, 172, 0, 0, 0, 0},
        {"Sec3 payload type on an H.264 SEI of an H.265 stream", Rtp(111, Sec3(10, 2, 1)), 2, 0, 0, 0, 0, 0, 0},
        {"another SEI", Rtp(5, {0x06, 5, 0x01, 0x02}), 1, 0, 5, 0, 0, 0, 0},
        {"Sec3 SEI too short for its extension", Rtp(5, {0x06, 172, 0x01, 0x02}), 1, 0, 172, 0, 0, 0, 0},
        {"a slice", Rtp(5, Data()), 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const VidSecInfo info = InfoOf(r.packet, r.codec);
        EXPECT_EQ(info.isSecPkg, r.isSec) << r.name;
        EXPECT_EQ(info.secPt, r.pt) << r.name;
        EXPECT_EQ(info.firstSN, r.first) << r.name;
        EXPECT_EQ(info.lastSN, r.last) << r.name;
        EXPECT_EQ(info.lastPktNum, r.data) << r.name;
        EXPECT_EQ(info.lastChkNum, r.repair) << r.name;
    }
    // Sec6: the group number, the window and the previous group's counts.
    const VidSecInfo s6 = InfoOf(Rtp(205, Sec6({4095, 3, 4, 2, 1, 4, 2})), 1);
    EXPECT_EQ(s6.isSecPkg, 1u);
    EXPECT_EQ(s6.secPt, 175u);
    EXPECT_EQ(s6.groupNum, 4095u);
    EXPECT_EQ(s6.windowSize, 3u);
    EXPECT_EQ(s6.firstSN, 200u); // 205 - place 1 - 4 data
    EXPECT_EQ(s6.lastSN, 205u);
    EXPECT_EQ(s6.prevPktNum, 4u);
    EXPECT_EQ(s6.prevChkNum, 2u);
    EXPECT_EQ(InfoOf(Rtp(205, Sec6({7, 3, 4, 2, 1, 4, 2}, true)), 2).secPt, 175u);
    // Group 0 with window 0 gives two zero bytes, so its repair count 3 travels escaped: read
    // after the escape is removed the fields stand where they belong, read as sent they would not.
    const Bytes escaped = {0x06, 175, 0x10, 0x20, 0x22, 0x22, 0x22, 0x22, 0x00, 0x00, 0x03, 0x03, 0x01,
                           0x04, 0x01, 0x33, 0x44, 0x55, 0x66, 0x04, 0x80};
    const VidSecInfo e = InfoOf(Rtp(205, escaped), 1);
    EXPECT_EQ(e.isSecPkg, 1u);
    EXPECT_EQ(e.groupNum, 0u);
    EXPECT_EQ(e.windowSize, 0u);
    EXPECT_EQ(e.lastChkNum, 3u);
    EXPECT_EQ(e.firstSN, 200u); // 205 - place 1 - 4 data
    EXPECT_EQ(e.lastSN, 206u);
    EXPECT_EQ(e.prevPktNum, 4u);
    EXPECT_EQ(e.prevChkNum, 1u);
    // Membership of the wrapped range.
    EXPECT_TRUE(vidproc::InRange(3, 65530, 5));
    EXPECT_TRUE(vidproc::InRange(65535, 65530, 5));
    EXPECT_FALSE(vidproc::InRange(65529, 65530, 5));
    EXPECT_FALSE(vidproc::InRange(7, 7, 7));
}

TEST_F(VidProcTest, ReedSolomonExtensionIsReadAfterItsEscapesAreRemoved)
{
    QueueBuffer *b = Buffer(Rtp(110, Sec3(10, 2, 1)));
    uint8_t out[4];
    uint8_t scratch[32];
    ASSERT_EQ(VidGetRtpRsExt(b, out, 4, scratch, 11), 0u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x5A, 2, 1, 0x00}));
    // Read as it stands, the tail would give other bytes.
    EXPECT_EQ(Bytes(b->data + b->len - 8, b->data + b->len - 4), (Bytes{2, 1, 0x00, 0x00}));
    EXPECT_EQ(VidGetRtpRsExt(b, out, 4, scratch, 200), 1u);
    (void)RtpApiFreeBuffer(b);
    QueueBuffer *shortPacket = Buffer(Rtp(110, {0x06, 172, 1, 2, 3}));
    EXPECT_EQ(VidGetRtpRsExt(shortPacket, out, 4, scratch, 11), 1u);
    EXPECT_EQ(Logged("ulDataLen[5] is smaller than pucNaluLen[11]!"), 1u);
    (void)RtpApiFreeBuffer(shortPacket);
}

TEST_F(VidProcTest, ExtraAreaTakesAtMostSixtyThreeBytes)
{
    QueueBuffer *b = Buffer(Rtp(1, Data()));
    uint8_t data[64];
    std::memset(data, 0x5C, sizeof(data));
    EXPECT_EQ(VidStreamBufferWriteExtra(b, data, 64), 1u);
    EXPECT_EQ(Logged("len is Invalid!"), 1u);
    EXPECT_EQ(VidStreamBufferWriteExtra(b, data, 0), 1u);
    EXPECT_EQ(VidStreamBufferWriteExtra(b, nullptr, 4), 1u);
    EXPECT_EQ(Logged("pstNewData is NULL!"), 1u);
    uint8_t *extra = nullptr;
    EXPECT_EQ(VidStreamBufferGetExtra(b, &extra), 0u);
    ASSERT_EQ(VidStreamBufferWriteExtra(b, data, 63), 0u);
    EXPECT_EQ(VidStreamBufferGetExtra(b, &extra), 63u);
    EXPECT_EQ(extra, b->extra);
    // The source tag at the end of the area is untouched.
    EXPECT_NE(b->extra[OS_SHM_EXTRA_SIZE - 1], 0x5Cu);
    (void)RtpApiFreeBuffer(b);
}

// ---- Send hook ----

TEST_F(VidProcTest, SendHookPriorityBits)
{
    // X set, BEDE with three words, then the NAL header at byte 28.
    auto packet = [](uint8_t nal) {
        Bytes b = Rtp(1, {}, 3000, false, 0x90);
        b.insert(b.end(), {0xBE, 0xDE, 0x00, 0x03, 0x10, 0xCF, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, nal, 0x01});
        return b;
    };
    struct Row {
        const char *name;
        Bytes extra;
        uint8_t nal;
        uint8_t byte17; // byte h + 5 afterwards
    };
    const std::vector<Row> rows = {
        {"layer kind 2", {2, 0, 0}, 0x41, 0xFF},
        {"layer kind 1, both flags, NRI 2", {1, 1, 1}, 0x41, 0xDF},
        {"layer kind 1, one flag, NRI 2", {1, 1, 0}, 0x41, 0xEF},
        {"layer kind 1, both flags, NRI 3", {1, 1, 1}, 0x61, 0xFF},
        {"layer kind 1, NRI 0", {1, 0, 0}, 0x01, 0xCF},
        {"another kind", {3, 1, 1}, 0x41, 0xCF},
        {"no extra record", {}, 0x41, 0xCF},
    };
    for (const Row &r : rows) {
        QueueBuffer *b = Buffer(packet(r.nal));
        if (!r.extra.empty()) {
            ASSERT_EQ(VidStreamBufferWriteExtra(b, r.extra.data(), static_cast<uint32_t>(r.extra.size())), 0u);
        }
        VidSetRtpExtendNriBySvcLayer(kSend, b);
        EXPECT_EQ(b->data[17], r.byte17) << r.name;
        (void)RtpApiFreeBuffer(b);
    }
    // Without the X bit nothing changes.
    Bytes plain = Rtp(1, Data());
    QueueBuffer *b = Buffer(plain);
    const uint8_t kind2[] = {2, 0, 0};
    ASSERT_EQ(VidStreamBufferWriteExtra(b, kind2, 3), 0u);
    VidSetRtpExtendNriBySvcLayer(kSend, b);
    EXPECT_EQ(Bytes(b->data, b->data + b->len), plain);
    (void)RtpApiFreeBuffer(b);
}

TEST_F(VidProcTest, VideoChannelsOfUsersOneAndTwoGetTheirHooks)
{
    (void)Open(kSend, 1, 1);
    (void)Open(kRecv, 1, 1);
    EXPECT_NE(StrmGetChannel(kSend)->packetHook, nullptr);
    EXPECT_EQ(StrmGetChannel(kSend)->readHook, nullptr);
    StrmChannel *recv = StrmGetChannel(kRecv);
    EXPECT_NE(recv->readHook, nullptr);
    EXPECT_NE(recv->recvRecoveryHook, nullptr);
    EXPECT_NE(recv->afterSortHook, nullptr);
    VidChanMgnt m;
    ASSERT_EQ(VidGetChanMgnt(kRecv, &m), 0u);
    EXPECT_EQ(m.configured, 1u);
    EXPECT_EQ(m.antiloss, 3u);
    EXPECT_EQ(m.proto, 1u);
    EXPECT_EQ(m.user, 1u);
    EXPECT_EQ(m.jbms, 20000u);
    EXPECT_EQ(VidGetSecType(kRecv), 3u);
    // Deleting the stream takes its records along.
    EXPECT_EQ(MediaProcessDelStrm(kRecv), 0u);
    EXPECT_EQ(VidGetChanMgnt(kRecv, &m), 1u);
    EXPECT_EQ(Logged("ChanMgnt rtpStmNo[66048] delete success"), 1u);
}

TEST_F(VidProcTest, ChannelTablesAndTheirTexts)
{
    constexpr uint32_t kStream = 0x20205;
    VidCfgParam cfg{};
    cfg.strmNo = kStream;
    cfg.proto = 2;
    cfg.antiloss = 5;
    EXPECT_EQ(VidSetStreamParam(kStream, &cfg), 1u);
    EXPECT_EQ(Logged("this vidchan is not create 131589"), 1u);
    EXPECT_EQ(VidGetSecType(kStream), VID_SEC_TYPE_UNKNOWN);
    EXPECT_EQ(Logged("cannot find rtpStmNo[131589]"), 1u);
    EXPECT_EQ(VidProcCreateChannel(kStream), 0u);
    EXPECT_EQ(VidGetSecType(kStream), 0u); // not configured yet
    EXPECT_EQ(Logged("SWHV_GetSecTypeStmNo[131589] is false"), 1u);
    EXPECT_EQ(VidSetStreamParam(kStream, &cfg), 0u);
    EXPECT_EQ(VidProcCreateChannel(kStream), 0u);
    EXPECT_EQ(Logged("rtpStmNo[131589] vidchannelInfo has been inited!"), 1u);
    EXPECT_EQ(Logged("rtpStmNo[131589] ChanMgnt has been inited!"), 1u);
    EXPECT_EQ(VidIsSec6(kStream), 1u); // the second create changed nothing
    EXPECT_EQ(VidProcDeleteChannel(kStream), 0u);
    EXPECT_EQ(VidProcDeleteChannel(kStream), 0u);
    EXPECT_EQ(Logged("vidchannelInfo rtpStmNo[131589] not exist!"), 1u);
    EXPECT_EQ(Logged("ChanMgnt rtpStmNo[131589] not exist!"), 1u);
}

TEST_F(VidProcTest, DebugCountersAndTheirText)
{
    const uint32_t before = VidDebugCounter(199);
    VidDebugCount(199);
    VidDebugCount(200);
    EXPECT_EQ(VidDebugCounter(199), before + 1u);
    EXPECT_EQ(VidDebugCounter(200), 0u);
    char text[VID_TEST_INFO_LEN];
    ASSERT_EQ(VidFormatTestInfo(text, sizeof(text)), 0u);
    const std::string s(text);
    size_t lines = 0;
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 40u);
    char last[128];
    std::snprintf(last, sizeof(last), "t[195]=%8u t[196]=%8u t[197]=%8u t[198]=%8u t[199]=%8u\r\n",
                  VidDebugCounter(195), VidDebugCounter(196), VidDebugCounter(197), VidDebugCounter(198),
                  VidDebugCounter(199));
    EXPECT_EQ(s.substr(s.size() - std::strlen(last)), last);
    EXPECT_EQ(s.substr(0, 8), "t[  0]= ");
    EXPECT_EQ(VidShowTestInfo(0, 0), 0u);
    EXPECT_EQ(VidFormatTestInfo(text, 100), 1u);
    EXPECT_EQ(Logged("snprintf_s failed.strLen[81]"), 1u);
}

// ---- Frame reader ----

TEST_F(VidProcTest, FrameReaderHandsOutOneFramePerCall)
{
    const uint32_t rtp = Open(kRecv, 1, kNoFec);
    ASSERT_NE(rtp, 0u);
    // Two frames: 1..3 ending with the marker, 4..6 ending with it.
    for (uint16_t s = 1; s <= 6; ++s) {
        Feed(rtp, Rtp(s, Data(), s <= 3 ? 3000 : 6000, s == 3 || s == 6));
    }
    EXPECT_EQ(ReadFrame(kRecv), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(ReadFrame(kRecv), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_TRUE(ReadFrame(kRecv).empty());
    // A broken packet is freed and skipped.
    Bytes broken = Rtp(7, {0xBE, 0xEF, 0, 9}, 9000, false, 0x90);
    Feed(rtp, broken);
    Feed(rtp, Rtp(8, Data(), 9000, true));
    const uint32_t failed = VidDebugCounter(54);
    EXPECT_EQ(ReadFrame(kRecv), (std::vector<uint32_t>{8}));
    EXPECT_EQ(VidDebugCounter(54), failed + 1u);
}

TEST_F(VidProcTest, FrameReaderCountersClearOnTheThirdTenthAndFiftiethCall)
{
    const uint32_t rtp = Open(kRecv, 1, kNoFec);
    ASSERT_NE(rtp, 0u);
    for (uint16_t s = 1; s <= 60; ++s) {
        Feed(rtp, Rtp(s, Data(), 3000u * s, true)); // one packet per frame
    }
    struct Expect {
        uint32_t call;
        uint32_t per3;
        uint32_t per10;
        uint32_t frames;
    };
    const std::vector<Expect> table = {
        {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 1, 3, 3}, {9, 1, 9, 9}, {10, 2, 1, 10}, {49, 2, 10, 49}, {50, 3, 1, 1},
    };
    const uint32_t fifty = VidDebugCounter(100);
    uint32_t call = 0;
    for (const Expect &e : table) {
        while (call < e.call) {
            ASSERT_EQ(ReadFrame(kRecv).size(), 1u);
            ++call;
        }
        uint32_t calls = 0, thisCall = 0, per3 = 0, per10 = 0, frames = 0;
        ASSERT_TRUE(VidChannelCountersForTest(kRecv, &calls, &thisCall, &per3, &per10, &frames));
        EXPECT_EQ(calls, e.call);
        EXPECT_EQ(thisCall, 1u) << e.call;
        EXPECT_EQ(per3, e.per3) << e.call;
        EXPECT_EQ(per10, e.per10) << e.call;
        EXPECT_EQ(frames, e.frames) << e.call;
    }
    EXPECT_EQ(VidDebugCounter(100), fifty + 1u);
}

// ---- FEC group judgement ----

struct Step {
    uint16_t seq;
    Bytes payload;
};

// A Sec3 group of ten data packets 100..109 and two repair packets 110 and 111.
std::vector<Step> Sec3Group(uint16_t base = 100)
{
    std::vector<Step> steps;
    for (uint16_t i = 0; i < 10; ++i) {
        steps.push_back({static_cast<uint16_t>(base + i), Data()});
    }
    steps.push_back({static_cast<uint16_t>(base + 10), Sec3(10, 2, 0)});
    steps.push_back({static_cast<uint16_t>(base + 11), Sec3(10, 2, 1)});
    return steps;
}

// Sec6 groups of four data packets and one repair packet each, from 100 on, the window 3, every
// group after one of the same size.
std::vector<Step> Sec6Groups(std::initializer_list<uint16_t> groups)
{
    std::vector<Step> steps;
    uint16_t seq = 100;
    for (uint16_t g : groups) {
        for (int i = 0; i < 4; ++i) {
            steps.push_back({seq++, Data()});
        }
        steps.push_back({seq, Sec6({g, 3, 4, 1, 0, 4, 1})});
        ++seq;
    }
    return steps;
}

TEST_F(VidProcTest, FecGroupScenarios)
{
    struct Row {
        const char *name;
        uint32_t level; // 1 Sec3, 2 Sec6
        std::vector<Step> steps;
        std::set<uint16_t> lost;
        std::vector<uint16_t> recoverable;
        std::vector<uint16_t> notRecoverable;
        std::vector<uint32_t> nack;
    };
    std::vector<Row> rows = {
        {"Sec3 10 + 2, two data lost", 1, Sec3Group(), {102, 105}, {100, 109, 110, 111}, {}, {}},
        {"Sec3 10 + 2, two data and a repair lost", 1, Sec3Group(), {102, 105, 111}, {}, {100, 110},
         {102, 105}},
        {"Sec3, both repair packets lost", 1, Sec3Group(), {103, 110, 111}, {}, {100, 109}, {103}},
        {"Sec6 window 3, groups 7, 6, 5, one data lost", 2, Sec6Groups({5, 6, 7}), {101}, {100, 104, 105, 114},
         {}, {}},
        {"Sec6, groups 4095, 0 and 1 in a row", 2, Sec6Groups({4095, 0, 1}), {101}, {100, 109, 114}, {}, {}},
        {"Sec6, a data packet of each older group lost", 2, Sec6Groups({5, 6, 7}), {101, 106}, {}, {100, 114},
         {101, 106}},
        // Repair packets of the older groups do not count towards the window.
        {"Sec6, older repair packets received but a data packet of each group lost", 2, Sec6Groups({5, 6, 7}),
         {101, 111}, {}, {100, 114}, {101, 111}},
        // Group 6 lost its repair packet: rebuilt from group 7's previous-group counts.
        {"Sec6, a group without repair packets", 2, Sec6Groups({5, 6, 7}), {101, 109}, {100, 105, 108, 114}, {},
         {}},
        // Groups 6 and 7 both without repair packets end group 8's window.
        {"Sec6, two groups in a row without repair packets", 2, Sec6Groups({5, 6, 7, 8}), {109, 114},
         {}, {100, 115, 119}, {109, 114}},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t rtp = Open(kRecv, 1, r.level);
        ASSERT_NE(rtp, 0u);
        for (const Step &s : r.steps) {
            if (r.lost.count(s.seq) == 0) {
                Feed(rtp, Rtp(s.seq, s.payload));
            }
        }
        for (uint16_t s : r.recoverable) {
            const VidSecInfo info = Held(rtp, s);
            EXPECT_TRUE(info.canRecover != 0 && info.judged != 0) << s;
        }
        for (uint16_t s : r.notRecoverable) {
            EXPECT_EQ(Held(rtp, s).canRecover, 0u) << s;
        }
        EXPECT_EQ(Nack(kRecv), r.nack);
        StrmResetForTest();
    }
}

TEST_F(VidProcTest, Sec3GroupIsJudgedWhenItsSecondRepairPacketArrives)
{
    const uint32_t rtp = Open(kRecv, 1, 1);
    ASSERT_NE(rtp, 0u);
    std::vector<Step> steps = Sec3Group();
    for (const Step &s : steps) {
        if (s.seq == 102 || s.seq == 105 || s.seq == 111) {
            continue;
        }
        Feed(rtp, Rtp(s.seq, s.payload));
    }
    // 8 data and 1 repair packet of 10: not yet.
    EXPECT_EQ(Held(rtp, 110).canRecover, 0u);
    EXPECT_EQ(Held(rtp, 110).recvPktNum, 8u);
    // Bit k: the packet k places before the repair packet was there (102 and 105 were not).
    EXPECT_EQ(Held(rtp, 110).presenceMask, 0x7FEu & ~((1u << 8) | (1u << 5)));
    Feed(rtp, Rtp(111, steps[11].payload));
    const VidSecInfo repair = Held(rtp, 111);
    EXPECT_EQ(repair.canRecover, 1u);
    EXPECT_EQ(repair.recvPktNum, 8u);
    EXPECT_EQ(repair.recvChkNum, 2u);
    EXPECT_EQ(repair.recvSum, 10u);
    // Marked packets carry the forbidden bit for the FEC decoder.
    StrmLock guard;
    EXPECT_EQ(RtpPeekDataBySeqNum(rtp, 100)->data[12] & 0x80u, 0x80u);
}

TEST_F(VidProcTest, ReaderCrossesAGapOnlyWhereTheFecRebuildsIt)
{
    // Sec3: packets 98 and 99 ahead of the group, 102 and 105 lost but recoverable.
    {
        const uint32_t rtp = Open(kRecv, 1, 1);
        ASSERT_NE(rtp, 0u);
        Feed(rtp, Rtp(98, Data()));
        Feed(rtp, Rtp(99, Data()));
        for (const Step &s : Sec3Group()) {
            if (s.seq != 102 && s.seq != 105) {
                Feed(rtp, Rtp(s.seq, s.payload));
            }
        }
        std::vector<uint32_t> got;
        for (int i = 0; i < 20; ++i) {
            for (uint32_t s : ReadFrame(kRecv)) {
                got.push_back(s);
            }
        }
        // 98, 99, 100, 101 in order; 103 crosses its gap since 101's group is the same and
        // recoverable; 106 likewise.
        EXPECT_EQ(got, (std::vector<uint32_t>{98, 99, 100, 101, 103, 104, 106, 107, 108, 109, 110, 111}));
        StrmResetForTest();
    }
    // The same losses without the second repair packet: the reader waits at the first gap
    // until an SPS comes, which is let out regardless.
    {
        const uint32_t rtp = Open(kRecv, 1, 1);
        ASSERT_NE(rtp, 0u);
        for (const Step &s : Sec3Group()) {
            if (s.seq != 102 && s.seq != 105 && s.seq != 111) {
                Feed(rtp, Rtp(s.seq, s.payload));
            }
        }
        std::vector<uint32_t> got;
        for (int i = 0; i < 20; ++i) {
            for (uint32_t s : ReadFrame(kRecv)) {
                got.push_back(s);
            }
        }
        EXPECT_EQ(got, (std::vector<uint32_t>{100, 101}));
        ClearLog();
        // Nothing has been read beyond 101: the SPS clears nothing of what waits, then is forced
        // out after its gap.
        Feed(rtp, Rtp(120, {0x67, 0x42, 0x00}));
        EXPECT_EQ(Logged("Clear jitter buffer, ssrc[0x1234] readIterSeq[101] startSeq[101] spsSeq[120] arr[0, 0] "
                         "peekSeq[120]!."),
                  1u);
        EXPECT_EQ(ReadFrame(kRecv), (std::vector<uint32_t>{120}));
        EXPECT_EQ(Logged("stmNO[66048] find Iframe, force to get"), 0u); // the head was the SPS itself
        StrmResetForTest();
    }
    // An SPS that came before anything was read (so it cleared nothing) and waits behind a gap
    // that no group rebuilds is let out regardless; a slice there waits.
    {
        const uint32_t rtp = Open(kRecv, 1, 1);
        ASSERT_NE(rtp, 0u);
        for (uint16_t s = 1; s <= 4; ++s) {
            Feed(rtp, Rtp(s, Data()));
        }
        Feed(rtp, Rtp(7, {0x67, 0x42, 0x00}));
        std::vector<uint32_t> got;
        for (int i = 0; i < 10; ++i) {
            for (uint32_t s : ReadFrame(kRecv)) {
                got.push_back(s);
            }
        }
        EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 4, 7}));
        EXPECT_EQ(Logged("stmNO[66048] find Iframe, force to get"), 1u);
        Feed(rtp, Rtp(9, Data()));
        EXPECT_TRUE(ReadFrame(kRecv).empty());
        StrmResetForTest();
    }
}

TEST_F(VidProcTest, Sec6FirstGroupIsLetOutAfterAPacketOutsideAnyGroup)
{
    const uint32_t rtp = Open(kRecv, 1, 2);
    ASSERT_NE(rtp, 0u);
    // 95..99 belong to no group; group 1 is 100..103 with its repair packet 104 and no group
    // before it. 100 is lost.
    for (uint16_t s = 95; s <= 99; ++s) {
        Feed(rtp, Rtp(s, Data()));
    }
    for (uint16_t s = 101; s <= 103; ++s) {
        Feed(rtp, Rtp(s, Data()));
    }
    Feed(rtp, Rtp(104, Sec6({1, 1, 4, 1, 0, 0, 0})));
    EXPECT_EQ(Held(rtp, 101).canRecover, 1u);
    std::vector<uint32_t> got;
    for (int i = 0; i < 10; ++i) {
        for (uint32_t s : ReadFrame(kRecv)) {
            got.push_back(s);
        }
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{95, 96, 97, 98, 99, 101, 102, 103, 104}));
    EXPECT_EQ(Logged("SWHV_IsSec6FirstGroup seq[101] pPreSeq[99]"), 1u);
}

// ---- NACK lists ----

// A list of packets in the jitter buffer's own links, each with a record.
class PacketList {
public:
    PacketList() { RtpJbInitList(&list_); }
    ~PacketList()
    {
        while (QueueBuffer *b = RtpJbListTakeFirst(&list_)) {
            (void)RtpApiFreeBuffer(b);
        }
    }
    void Add(uint16_t seq, bool recoverable = false, uint16_t first = 0, uint16_t last = 0)
    {
        QueueBuffer *b = Buffer(Rtp(seq, Data()));
        VidSecInfo info{};
        info.seq = seq;
        info.canRecover = recoverable ? 1 : 0;
        info.judged = recoverable ? 1 : 0;
        info.firstSN = first;
        info.lastSN = last;
        ASSERT_EQ(VidStreamBufferWriteExtra(b, &info, sizeof(info)), 0u);
        RtpJbListAppend(&list_, b);
    }
    QueueBuffer *First() { return list_.next; }

private:
    RtpPacketList list_;
};

TEST_F(VidProcTest, NackListTable)
{
    constexpr uint32_t kStream = 0x10203;
    ASSERT_EQ(VidProcCreateChannel(kStream), 0u);
    VidCfgParam cfg{};
    cfg.proto = 1;
    cfg.antiloss = 3;
    ASSERT_EQ(VidSetStreamParam(kStream, &cfg), 0u);
    struct Packet {
        uint16_t seq;
        bool recoverable = false;
        uint16_t first = 0;
        uint16_t last = 0;
    };
    struct Row {
        const char *name;
        std::vector<Packet> packets;
        uint32_t capacity;
        int32_t result;
        std::vector<uint32_t> list;
    };
    const std::vector<Row> rows = {
        {"102..104 rebuilt through [102, 106]", {{100}, {101}, {105, true, 102, 106}}, 512, 0, {}},
        {"capacity 1", {{100}, {103}}, 1, 1, {101}},
        {"nothing lost", {{100}, {101}, {102}}, 512, 0, {}},
        {"2046 ahead", {{100}, {2146}}, 3, 3, {101, 102, 103}},
        {"2047 ahead", {{100}, {2147}}, 3, -1, {}},
        {"wrapped group [65530, 3]", {{65529}, {65531, true, 65530, 3}, {4}, {6}}, 512, 1, {5}},
        {"across 65535", {{65534}, {1}}, 512, 2, {65535, 0}},
    };
    for (const Row &r : rows) {
        ClearLog();
        PacketList list;
        for (const Packet &p : r.packets) {
            list.Add(p.seq, p.recoverable, p.first, p.last);
        }
        std::vector<uint32_t> words(r.capacity + 1, 0xEEEEEEEEu);
        const int32_t n = VidRtpCreateNackList(kStream, list.First(), words.data(), r.capacity);
        EXPECT_EQ(n, r.result) << r.name;
        if (n >= 0) {
            EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + n), r.list) << r.name;
        }
        EXPECT_EQ(words[r.capacity], 0xEEEEEEEEu) << r.name;
        if (n < 0) {
            EXPECT_EQ(Logged("(seq:2147 - usLowSeqNum:100) + 1 >= RTP_NACK_LOSTSQUE_LENGTH:2048"), 1u);
        }
    }
    // The wrapped group is entered whole.
    PacketList wrapped;
    wrapped.Add(65529);
    wrapped.Add(65531, true, 65530, 3);
    uint16_t array[RTP_NACK_LOSTSQUE_LENGTH];
    uint32_t count = 0, walked = 0;
    uint16_t low = 0;
    ASSERT_EQ(VidGetActualSeqArray(wrapped.First(), array, &count, &low, &walked), 0u);
    EXPECT_EQ(low, 65529u);
    EXPECT_EQ(std::vector<uint16_t>(array, array + count),
              (std::vector<uint16_t>{65529, 65530, 65531, 65532, 65533, 65534, 65535, 0, 1, 2, 3}));
    EXPECT_EQ(walked, 2u);
    // Streams without FEC kind: the instance builds its own list.
    cfg.antiloss = 2;
    ASSERT_EQ(VidSetStreamParam(kStream, &cfg), 0u);
    uint32_t word = 0;
    EXPECT_EQ(VidRtpCreateNackList(kStream, wrapped.First(), &word, 1), -1);
    cfg.antiloss = 5;
    ASSERT_EQ(VidSetStreamParam(kStream, &cfg), 0u);
    EXPECT_EQ(VidRtpCreateNackList(kStream, nullptr, &word, 1), -1);
    EXPECT_EQ(Logged("dataList is NULL!"), 1u);
    EXPECT_EQ(VidRtpCreateNackList(kStream, wrapped.First(), nullptr, 1), -1);
    EXPECT_EQ(Logged("recoveryList is NULL!"), 1u);
    EXPECT_EQ(VidProcDeleteChannel(kStream), 0u);
}

// ---- I-frame clearing ----

TEST_F(VidProcTest, ParameterSetClearsTheJitterBufferOnlyForItsCodec)
{
    struct Row {
        const char *name;
        uint32_t proto;
        Bytes parameterSet;
        bool clears;
    };
    const std::vector<Row> rows = {
        {"H.265 VPS", 2, {0x40, 0x01, 0x0C}, true},
        {"H.265 SPS", 2, {0x42, 0x01, 0x01}, false},
        {"H.264 SPS", 1, {0x67, 0x42, 0x00}, true},
        {"H.264 PPS", 1, {0x68, 0xCE}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ClearLog();
        const uint32_t rtp = Open(kRecv, r.proto, 1);
        ASSERT_NE(rtp, 0u);
        for (uint16_t s = 1; s <= 10; ++s) {
            Feed(rtp, Rtp(s, Data(r.proto == 2), 3000u * s, s == 5));
        }
        ASSERT_EQ(ReadFrame(kRecv), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        Feed(rtp, Rtp(20, r.parameterSet, 90000));
        EXPECT_EQ(Logged("Clear jitter buffer, ssrc[0x1234] readIterSeq[5] startSeq[5] spsSeq[20] arr[0, 0] "
                         "peekSeq[20]!."),
                  r.clears ? 1u : 0u);
        // Cleared, the parameter set comes next; else 6 does.
        const std::vector<uint32_t> next = ReadFrame(kRecv);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.front(), r.clears ? 20u : 6u);
        StrmResetForTest();
    }
}

// ---- End to end over loopback ----

// A relay between the test's sender and the stream's RTP port that drops the numbers of its
// table and forwards the rest in order.
class LossyRelay {
public:
    LossyRelay(uint16_t target, std::set<uint16_t> drop) : drop_(std::move(drop))
    {
        in_ = mptest::LoopbackUdp(&inPort_);
        out_ = socket(AF_INET, SOCK_DGRAM, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(target);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{0, 100000};
        (void)setsockopt(in_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        thread_ = std::thread([this] { Run(); });
    }
    ~LossyRelay()
    {
        stop_.store(true);
        thread_.join();
        close(in_);
        close(out_);
    }
    uint16_t Port() const { return inPort_; }
    uint32_t Forwarded() const { return forwarded_.load(); }

private:
    void Run()
    {
        uint8_t packet[2048];
        while (!stop_.load()) {
            const ssize_t n = recv(in_, packet, sizeof(packet), 0);
            if (n < 12) {
                continue;
            }
            const uint16_t seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
            if (drop_.count(seq) == 0) {
                (void)sendto(out_, packet, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr *>(&to_),
                             sizeof(to_));
                forwarded_.fetch_add(1);
            }
        }
    }
    std::set<uint16_t> drop_;
    int in_ = -1;
    int out_ = -1;
    uint16_t inPort_ = 0;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> forwarded_{0};
    std::thread thread_;
};

// A Sec3 H.264 receive stream fed the packets over loopback through a relay that drops the lost
// numbers: its transport reads what arrives as its receive thread would, one recovery round runs
// and the RTCP send step puts its NACK on the wire; the datagram the far end's RTCP socket got
// (empty when none came within 30 s).
Bytes VidProcTest::FeedOverLoopbackAndRecover(const std::vector<Bytes> &packets, const std::set<uint16_t> &lost)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    if (peer < 0) {
        ADD_FAILURE() << "no RTCP socket";
        return {};
    }
    uint16_t local = 0;
    const uint32_t rtp = Open(kRecv, 1, 1, peerPort, &local);
    EXPECT_NE(rtp, 0u);
    LossyRelay relay(local, lost);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint32_t arriving = 0;
    for (const Bytes &b : packets) {
        EXPECT_EQ(sendto(sender, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(b.size()));
        arriving += lost.count(static_cast<uint16_t>(b[2] << 8 | b[3])) == 0 ? 1u : 0u;
    }
    close(sender);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return relay.Forwarded() == arriving; }, 30000));
    StrmChannel *channel = StrmGetChannel(kRecv);
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)TransportReadDataFromNetwork(channel->rtpTransport, 1, 10);
            RtpCacheInfo info{};
            return RtpGetCacheInfo(rtp, &info) == 0 && info.held >= arriving;
        },
        30000));
    RtpTransportTick(rtp, 10000);
    (void)TransportSendStep(channel->rtcpTransport, 10000, TRANS_PORT_RTCP);
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t packet[1500];
    const ssize_t got = recv(peer, packet, sizeof(packet), 0);
    close(peer);
    return got > 0 ? Bytes(packet, packet + got) : Bytes{};
}

TEST_F(VidProcTest, OnlyWhatNoGroupRebuildsIsAskedForOnTheWire)
{
    // Group 100..111 loses 102 and 105 (rebuilt); 114 of the next stretch is lost for good.
    std::vector<Bytes> packets;
    std::vector<Step> steps = Sec3Group();
    for (uint16_t s = 112; s <= 116; ++s) {
        steps.push_back({s, Data()});
    }
    for (const Step &s : steps) {
        packets.push_back(Rtp(s.seq, s.payload, 3000, s.seq == 111 || s.seq == 116));
    }
    std::vector<Bytes> rtcp = {FeedOverLoopbackAndRecover(packets, {102, 105, 114})};
    ASSERT_FALSE(rtcp.front().empty());
    // The consumer gets whole frames: the group's ends with 111.
    std::vector<uint32_t> first = ReadFrame(kRecv);
    EXPECT_EQ(first, (std::vector<uint32_t>{100, 101, 103, 104, 106, 107, 108, 109, 110, 111}));

    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("vidnack");
    mptest::PcapWriter pcap;
    for (const Bytes &b : rtcp) {
        pcap.Add(40001, b.data(), b.size());
    }
    const std::string file = dir / "rtcp.pcap";
    ASSERT_TRUE(pcap.Write(file));
    const std::string base = "tshark -n -r " + file + " -d udp.port==40001,rtcp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> rows = vyra::test::OutputLines(
        base + " -Y rtcp.rtpfb.fmt==1 -T fields -e rtcp.rtpfb.nack_pid -e rtcp.rtpfb.nack_blp 2>/dev/null");
    EXPECT_EQ(rows, (std::vector<std::string>{"114\t0x0000"}));
}

// An encoder's real stream with the sender's FEC: ffmpeg's H.264 packets renumbered, each ten of
// the first fifty followed by two Sec3 repair packets, through the lossy relay into a receive
// stream. Two data packets of one group are rebuilt by it and never asked for; a packet outside
// every group is asked for once; the reader hands out whole frames, across the rebuilt gaps, up
// to the one that waits for its retransmission.
TEST_F(VidProcTest, AnEncodersStreamWithFecAsksOnlyForWhatNoGroupRebuilds)
{
    const std::vector<Bytes> &encoded = mptest::EncoderPackets();
    if (encoded.size() < 70) {
        GTEST_SKIP() << "ffmpeg missing or failed (scripts/deps.txt)";
    }
    std::vector<Bytes> stream;
    uint16_t seq = 1000;
    for (size_t i = 0; i < 70; ++i) {
        Bytes p = encoded[i];
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        ++seq;
        stream.push_back(p);
        if (i < 50 && i % 10 == 9) {
            for (uint8_t place = 0; place < 2; ++place) {
                Bytes r(p.begin(), p.begin() + 12);
                r[1] = static_cast<uint8_t>(r[1] & 0x7F);
                r[2] = static_cast<uint8_t>(seq >> 8);
                r[3] = static_cast<uint8_t>(seq);
                ++seq;
                const Bytes sei = Sec3(10, 2, place);
                r.insert(r.end(), sei.begin(), sei.end());
                stream.push_back(r);
            }
        }
    }
    // Group 2 holds 1024..1033 with its repair packets 1034 and 1035; 1065 belongs to no group.
    const std::set<uint16_t> lost = {1027, 1030, 1065};
    const Bytes rtcp = FeedOverLoopbackAndRecover(stream, lost);
    ASSERT_FALSE(rtcp.empty());
    EXPECT_EQ(Nack(kRecv), (std::vector<uint32_t>{1065}));
    const uint8_t *packet = rtcp.data();
    const ssize_t got = static_cast<ssize_t>(rtcp.size());
    // One generic NACK item naming 1065 alone.
    bool found = false;
    for (ssize_t at = 0; at + 4 <= got;) {
        const ssize_t len = ((packet[at + 2] << 8 | packet[at + 3]) + 1) * 4;
        if (packet[at + 1] == 205 && (packet[at] & 0x1F) == 1) {
            ASSERT_EQ(len, 16);
            EXPECT_EQ((packet[at + 12] << 8 | packet[at + 13]), 1065);
            EXPECT_EQ((packet[at + 14] << 8 | packet[at + 15]), 0);
            found = true;
        }
        at += len;
    }
    EXPECT_TRUE(found);

    std::vector<uint32_t> delivered;
    std::vector<std::vector<QueueBuffer *>> calls;
    for (int i = 0; i < 200; ++i) {
        QueueBuffer *out[64];
        const uint32_t n = VidReceiveRTPBufferFromJitterBuffer(kRecv, out, 64);
        if (n == 0) {
            break;
        }
        calls.emplace_back(out, out + n);
    }
    for (size_t c = 0; c < calls.size(); ++c) {
        for (QueueBuffer *b : calls[c]) {
            delivered.push_back(vidproc::SeqOf(b));
        }
        // Every call but the one that stopped at the missing packet ends with a frame's last packet.
        if (c + 1 < calls.size()) {
            EXPECT_NE(calls[c].back()->data[1] & 0x80u, 0u) << c;
        }
        for (QueueBuffer *b : calls[c]) {
            (void)RtpApiFreeBuffer(b);
        }
    }
    std::vector<uint32_t> expect;
    for (uint32_t s = 1000; s < 1065; ++s) {
        if (lost.count(static_cast<uint16_t>(s)) == 0) {
            expect.push_back(s);
        }
    }
    EXPECT_EQ(delivered, expect);
}

// One FEC-protected video stream with its three threads at once: the receive thread reading the
// socket into the instance (the after-sort judgement), the stream task's reads through the frame
// reader, and the tick with its recovery rounds (the NACK list builder) and RTCP send step. Every
// packet sent is read out or stays held, and a run under ThreadSanitizer shows no race.
TEST_F(VidProcTest, ReceiveReadsAndTickRunTogether)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    uint16_t local = 0;
    const uint32_t rtp = Open(kRecv, 1, 1, peerPort, &local);
    ASSERT_NE(rtp, 0u);
    StrmChannel *channel = StrmGetChannel(kRecv);
    const uint32_t rtpTransport = channel->rtpTransport;
    const uint32_t rtcpTransport = channel->rtcpTransport;
    constexpr uint16_t kGroups = 20;
    std::set<uint16_t> lost;
    for (uint16_t g = 0; g < kGroups; ++g) {
        lost.insert(static_cast<uint16_t>(100 + 12 * g + 3)); // one data packet of each group
    }
    LossyRelay relay(local, lost);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> read{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            (void)TransportReadDataFromNetwork(rtpTransport, 1, 10);
        }
    });
    std::thread reader([&] {
        QueueBuffer *bufs[16];
        for (auto &b : bufs) {
            b = RtpApiAllocBuffer();
        }
        while (!stop.load()) {
            read.fetch_add(MediaProcessReadRtpBuffer(kRecv, bufs, 16));
        }
        for (QueueBuffer *b : bufs) {
            (void)RtpApiFreeBuffer(b);
        }
    });
    std::thread ticker([&] {
        while (!stop.load()) {
            RtpTransportTick(rtp, 1000);
            (void)TransportSendStep(rtcpTransport, 1000, TRANS_PORT_RTCP);
            std::this_thread::yield();
        }
    });
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (uint16_t g = 0; g < kGroups; ++g) {
        for (const Step &s : Sec3Group(static_cast<uint16_t>(100 + 12 * g))) {
            const Bytes b = Rtp(s.seq, s.payload, 3000u * (g + 1u), s.seq == 100 + 12 * g + 11);
            EXPECT_EQ(sendto(sender, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                      static_cast<ssize_t>(b.size()));
        }
    }
    close(sender);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return relay.Forwarded() == 12u * kGroups - kGroups; }, 30000));
    // Each group loses one data packet and keeps both repair packets: the reader crosses every gap.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return read.load() == 12u * kGroups - kGroups; }, 30000));
    stop.store(true);
    receiver.join();
    reader.join();
    ticker.join();
    close(peer);
}

} // namespace vidtest
