// The frame sequence across the media-process engine and back. Inside the video service the
// SSRC slot of a packet (bytes 8..11) carries the frame sequence VSPS wrote. The switch writes
// the packets of a remote send channel into its share queue; the engine's send pass reads them,
// gives the stream its own SSRC, keeps bytes 8..9 as the buffer's source tag and, as a terminal
// adapting for the room device, sends them with the long form of its send-timing extension,
// which carries that tag big-endian at bytes 30..31. A relay on loopback records the datagrams
// (tshark reads them) and hands them to the engine's receive stream, which writes them into the
// switch's receive share queue; the switch's poll puts bytes 30..31 back into bytes 8..11 and
// hands the packet without its extension to VRMS: the low 16 bits of every frame sequence come
// back, while the wire SSRC stays the stream's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "engine_relay_support.h"
#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "pcap_writer.h"
#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_task.h"
#include "strm_test_records.h"
#include "swhv_internal.h"
#include "task_inbox.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_command.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"

namespace engine_loopback_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEngineSend = 0x10100;
constexpr uint32_t kEngineRecv = 0x10200;
constexpr uint32_t kSendChan = 3u;   // the switch's remote send channel of stream 96
constexpr uint32_t kSendStream = 96u;
constexpr uint32_t kRecvChan = 7u;   // its remote receive channel of stream 5
constexpr uint32_t kRecvStream = 5u;
constexpr uint32_t kSendExtId = 5u;
constexpr uint32_t kFrames = 40u;
constexpr uint32_t kPacketsPerFrame = 3u;
// Packets between the switch's send and VRMS at most, once the frames above are out.
constexpr size_t kMaxOnTheWay = 150u;
// Frame sequences that cross a multiple of 65536 on the way.
constexpr uint32_t kFirstFrameSeq = 0x0001FFECu;

struct Got {
    uint16_t msgId;
    uint16_t subId;
    Bytes data;
};
video_master_test::TaskInbox<Got> g_vrms;

int VrmsHandler(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) != 0) {
        return 1;
    }
    Got g{msg.usMsgID, msg.usSubMsgID, {}};
    if (msg.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(msg.ulParam1);
        g.data.assign(p, p + msg.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg.ulParam1), SWHV_PACKET_BUF_SIZE,
                                         JBXV_BUFFER_QSDE, __func__, __LINE__);
    }
    g_vrms.Add(std::move(g));
    return 0;
}

int NoOp(TagMsgBlock *)
{
    return 0;
}

void NoEvents(uint32_t, uint32_t, void *) {}

// One bus with the engine's process and the video service's, one timer manager and one queue
// map for the program.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OsMsgInit(MEDIAPROCESS_PROC_NAME), 0u);
        ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), 0u);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), 0u);
        sysctrl_ = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, NoOp);
        vrms_ = std::make_unique<vyra::test::BusTask>("VRMS", 10240u, VrmsHandler);
        ASSERT_EQ(vrms_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 95), 0);
        prefix_ = "eloop" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(prefix_.c_str());
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(RtpPoolAttachServer(map), 0);
        RtpPoolCreate(600);
        StrmSetPassThreadsForTest(false);
        ASSERT_EQ(STRM_TaskRun(NoEvents, nullptr), 0u);
        // The switch's receive buffers, which VRMS gives back.
        tinyxml2::XMLDocument doc;
        const char *xml = "<video_memmory_queue terminal=\"0\"><platform chip=\"0\"><item name=\"QSDE\">"
                          "<needInit>1</needInit><heapId>2</heapId><count>512</count><size>2048</size>"
                          "<isMsc>0</isMsc></item></platform></video_memmory_queue>";
        ASSERT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        ASSERT_EQ(ParseMemQueueDoc(doc), 0);
        ASSERT_EQ(JBXV_CreateQueue(), 0);
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        ASSERT_EQ(SwhvInitDataChanRecords(), 0);
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
        up_ = true;
    }
    void TearDown() override
    {
        if (!up_) {
            return;
        }
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        RtpSetTerminalRoleForTest(-1);
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
        OsTmrManagerDeinit();
        vrms_.reset();
        sysctrl_.reset();
        (void)OsMsgUninit();
    }

private:
    std::string prefix_;
    std::unique_ptr<vyra::test::BusTask> sysctrl_;
    std::unique_ptr<vyra::test::BusTask> vrms_;
    bool up_ = false;
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Env);

uint32_t ShareQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 256;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

// A packet as VSPS hands it on: the frame sequence in bytes 8..11 (host order), a single NAL
// unit of a P slice whose bytes name the frame and the packet, the marker on a frame's last.
Bytes VspsPacket(uint16_t seq, uint32_t frameSeq, uint32_t k, bool last)
{
    Bytes p(12u + 200u);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>((last ? 0x80u : 0u) | 96u);
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = 3000u * frameSeq;
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    std::memcpy(p.data() + 8, &frameSeq, sizeof frameSeq);
    p[12] = 0x41;
    for (size_t i = 13; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(frameSeq * 7u + k * 13u + i);
    }
    return p;
}

// The payload behind the fixed header, the CSRCs and the extension.
Bytes Payload(const Bytes &p)
{
    size_t at = 12u + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0u && p.size() >= at + 4u) {
        at += 4u + 4u * ((static_cast<size_t>(p[at + 2u]) << 8) | p[at + 3u]);
    }
    return at <= p.size() ? Bytes(p.begin() + static_cast<long>(at), p.end()) : Bytes{};
}

class EngineLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        g_vrms.Clear();
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        RtpSetTerminalRoleForTest(-1);
        relay_.Stop();
        for (uint32_t ch : {kSendChan, kRecvChan}) {
            SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
            SwhvStore(c->udwSndChanStatus, 0u);
            c->udwRcvChanStatus = 0u;
            c->stmNO = 0xFFFFFFFFu;
        }
        (void)SwhvSetShareQHandleByStmNo(0u, kSendStream);
        (void)SwhvSetShareQHandleByStmNo(0u, kRecvStream);
        MediaProLogSetTapForTest(nullptr);
    }
    // The engine and its relay; the fixture's own, as the relay runs until the test's end.
    video_master_engine::EngineRelay relay_;
};

TEST_F(EngineLoopbackTest, TheSwitchRecoversTheFrameSequenceWhileTheWireSsrcStaysTheStreams)
{
    // The switch: stream 96's remote send channel and stream 5's remote receive channel, each on
    // a share queue of the engine's.
    const uint32_t sendQ = ShareQueue();
    const uint32_t recvQ = ShareQueue();
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(sendQ, kSendStream), 0u);
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(recvQ, kRecvStream), 0u);
    SWHV_CHAN_INFO_S *sendChan = SWHV_GetSwhvChanInfoByChanNo(kSendChan);
    sendChan->stmNO = kSendStream;
    sendChan->isLocOrRem = 1;
    sendChan->udwRcvChanStatus = 0u;
    sendChan->stSndAttrib.udwProtocol = 2;
    SwhvStore(sendChan->udwSndChanStatus, 1u);
    SWHV_CHAN_INFO_S *recvChan = SWHV_GetSwhvChanInfoByChanNo(kRecvChan);
    recvChan->stmNO = kRecvStream;
    recvChan->isLocOrRem = 1;
    recvChan->udwRcvChanStatus = 1u;
    recvChan->udwLastRcvSeq = 0u;
    SwhvStore(recvChan->udwS2VDataChanNo, kRecvChan);
    const uint32_t breaksBefore = SwhvLoad(recvChan->stStat.udwDisconRtpSeqNum);
    const uint32_t toVrmsBefore = SwhvLoad(recvChan->stStat.udwSndToVidFullBufOk);

    // The engine: a terminal adapting for the room device, one user with the video send stream
    // (its timing extension on) and the video receive stream, both bound to the share queues;
    // its own threads run the passes.
    ASSERT_NO_FATAL_FAILURE(relay_.Start(kEngineSend, kEngineRecv, kSendExtId, sendQ, recvQ));

    // The packets of the frames, as VLCM hands them to the switch; the switch's poll between
    // frames (its 10 ms timer), until every packet has come back to VRMS.
    std::vector<Bytes> sent;
    uint16_t seq = 100u;
    for (uint32_t f = 0; f < kFrames; ++f) {
        for (uint32_t k = 0; k < kPacketsPerFrame; ++k) {
            sent.push_back(VspsPacket(seq++, kFirstFrameSeq + f, k, k + 1u == kPacketsPerFrame));
            ASSERT_EQ(SwhvProcSendOnePacket(kSendChan, sent.back().data(), static_cast<uint32_t>(sent.back().size())),
                      0u);
        }
        (void)SWHV_ProcRecvBuffer();
    }
    // The receive stream holds back its newest packets for reordering until later ones come: the
    // stream goes on, as a live one does, until every packet above has come back.
    uint32_t nextFrame = kFrames;
    std::vector<Bytes> more;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)SWHV_ProcRecvBuffer();
            const size_t back = g_vrms.Items().size();
            if (back >= sent.size()) {
                return true;
            }
            // At most a few frames more on the way than the receive stream holds back: no queue
            // or pool on the road runs full on a busy machine.
            if (sent.size() + more.size() - back >= kMaxOnTheWay) {
                return false;
            }
            for (uint32_t k = 0; k < kPacketsPerFrame; ++k) {
                Bytes p = VspsPacket(seq, kFirstFrameSeq + nextFrame, k, k + 1u == kPacketsPerFrame);
                if (SwhvProcSendOnePacket(kSendChan, p.data(), static_cast<uint32_t>(p.size())) == 0u) {
                    more.push_back(std::move(p));
                    ++seq;
                }
            }
            ++nextFrame;
            return false;
        },
        60000))
        << g_vrms.Items().size() << " of " << sent.size() << " back, " << SwhvLoad(recvChan->stStat.udwPacketsPolled)
        << " polled";

    // A receive buffer for every packet the switch read.
    EXPECT_EQ(SwhvLoad(recvChan->stStat.udwGetVidEmpyBufFromSWHFail), 0u);

    // The switch runs on this thread only: what it has counted so far and what it has handed to
    // VRMS belong together. VRMS's task may still be taking the last of those packets.
    const uint32_t breaks = SwhvLoad(recvChan->stStat.udwDisconRtpSeqNum) - breaksBefore;
    const size_t toVrms = SwhvLoad(recvChan->stStat.udwSndToVidFullBufOk) - toVrmsBefore;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_vrms.Items().size() >= toVrms; }, 60000))
        << g_vrms.Items().size() << " of " << toVrms;

    // What VRMS got: each packet once, in the order sent, its payload whole, no extension left,
    // bytes 8..11 the low 16 bits of its frame sequence. Nothing is lost on the road, however
    // loaded the machine: the engine's receive stream keeps what its pass has not read yet when
    // the sender pauses, and the at most kMaxOnTheWay packets on the way fit every queue and
    // socket buffer of the road.
    const std::vector<Got> got = g_vrms.Items();
    ASSERT_EQ(got.size(), toVrms);
    std::vector<Bytes> all = sent;
    all.insert(all.end(), more.begin(), more.end());
    size_t at = 0;
    size_t missing = 0;
    for (size_t i = 0; i < got.size() && at < all.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const Got &g = got[i];
        EXPECT_EQ(g.msgId, 0x203Eu);
        EXPECT_EQ(g.subId, kRecvStream);
        ASSERT_GE(g.data.size(), 12u);
        EXPECT_EQ(g.data[0] & 0x10u, 0u);
        const Bytes payload = Payload(g.data);
        size_t j = at;
        while (j < all.size() && Payload(all[j]) != payload) {
            ++j;
        }
        ASSERT_LT(j, all.size()) << "a packet VRMS got was never sent, or came out of order";
        missing += j - at;
        at = j + 1u;
        EXPECT_EQ(g.data[1], all[j][1]);
        uint32_t word = 0;
        std::memcpy(&word, g.data.data() + 8, sizeof word);
        uint32_t frameSeq = 0;
        std::memcpy(&frameSeq, all[j].data() + 8, sizeof frameSeq);
        EXPECT_EQ(word, frameSeq & 0xFFFFu);
    }
    ASSERT_GE(at, sent.size());
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(breaks, 0u);
    EXPECT_EQ(mptest::EngineLogged("seq no continue"), 0u);

    // The wire: one SSRC for every packet, the stream's, never a frame sequence; the long form
    // of the extension on every packet, the frame sequence's low 16 bits at bytes 30..31.
    const std::vector<Bytes> onWire = relay_.Wire();
    ASSERT_GE(onWire.size(), sent.size());
    sent.insert(sent.end(), more.begin(), more.end());
    ASSERT_LE(onWire.size(), sent.size());
    std::set<uint32_t> ssrcs;
    for (size_t i = 0; i < onWire.size(); ++i) {
        const Bytes &p = onWire[i];
        ASSERT_GE(p.size(), 32u);
        ssrcs.insert(static_cast<uint32_t>(p[8]) << 24 | static_cast<uint32_t>(p[9]) << 16 |
                     static_cast<uint32_t>(p[10]) << 8 | p[11]);
        uint32_t frameSeq = 0;
        std::memcpy(&frameSeq, sent[i].data() + 8, sizeof frameSeq);
        EXPECT_EQ(static_cast<uint32_t>(p[30]) << 8 | p[31], frameSeq & 0xFFFFu) << i;
    }
    // (Without the engine's own SSRC every frame would show another.)
    EXPECT_EQ(ssrcs.size(), 1u);
    EXPECT_EQ(mptest::EngineLogged("User ssrc change"), 0u);
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("eloop");
    mptest::PcapWriter pcap;
    for (const Bytes &p : onWire) {
        pcap.Add(40000, p.data(), p.size());
    }
    const std::string file = dir / "wire.pcap";
    ASSERT_TRUE(pcap.Write(file));
    const std::string base = "tshark -n -r " + file + " -d udp.port==40000,rtp";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> rows =
        vyra::test::OutputLines(base + " -T fields -e rtp.ssrc -e rtp.ext.profile -e rtp.ext.len 2>/dev/null");
    ASSERT_EQ(rows.size(), onWire.size());
    for (const std::string &row : rows) {
        EXPECT_EQ(row, rows[0]);
    }
    EXPECT_NE(rows[0].find("\t0xbede\t4"), std::string::npos) << rows[0];
}

}  // namespace
}  // namespace engine_loopback_test
