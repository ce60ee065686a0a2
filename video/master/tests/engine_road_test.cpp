// The frame sequence on the whole road through the media-process engine and back. The stream
// tasks VSPC, VSPS and VLCM and the switch SWHV with SWHV_TIMER are booted in the program from a
// start list beside the engine, test tasks stand in for main control, the codec task and VRMS.
// Frames go to VSPS as the codec task sends them; VSPS writes each frame's sequence into bytes
// 8..11 of its packets, VLCM hands them to the switch, the switch writes them into the share queue
// of the stream's remote send channel. The engine's send pass sends them with the stream's own
// SSRC and, as a terminal adapting for the room device, the long form of its timing extension;
// a relay on loopback records the datagrams (tshark reads them) and hands them to the engine's
// receive stream, which writes them into the switch's receive share queue. The switch's 10 ms
// poll puts the extension's value back into bytes 8..11 and hands each packet to VRMS: the low
// 16 bits of every frame sequence come back, while the wire SSRC stays the stream's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conf_send_path.h"
#include "engine_relay_support.h"
#include "engine_test_support.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "pcap_writer.h"
#include "rfc3984.h"
#include "road_support.h"
#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "stmproc_records.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_task.h"
#include "strm_test_records.h"
#include "swhv_internal.h"
#include "video_service_internal.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_command.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"
#include "vyra_video_timer.h"

namespace engine_road_test {
namespace {

using namespace video_master_road;
using video_master_test::Lines;

constexpr uint32_t kEngineSend = 0x10100;
constexpr uint32_t kEngineRecv = 0x10200;
constexpr uint32_t kEncNo = 0u;
constexpr uint32_t kLocalStm = 96u;
constexpr uint32_t kRemoteStm = 5u;
constexpr uint32_t kSendExtId = 5u;
constexpr uint32_t kSlice = 500u;
constexpr uint32_t kFrames = 30u;
constexpr uint32_t kSliceBytes = 1200u; // a few fragments a frame
// Frame sequences that cross a multiple of 65536 on the way.
constexpr uint32_t kFirstFrameSeq = 0x0002FFF0u;
// Packets between VSPS and VRMS at most, once the frames above are out.
constexpr uint32_t kMaxOnTheWay = 150u;

void NoEvents(uint32_t, uint32_t, void *) {}

const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>},       {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>},
    {TASKIDX_VRMS, "VRMS", Handler<TASKIDX_VRMS>},       {TASKIDX_VSPR, "VSPR", Handler<TASKIDX_VSPR>},
    {TASKIDX_VMOUSE, "VMOUSE", Handler<TASKIDX_VMOUSE>}, {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

// The video service booted from its start list (its timer manager is the program's), then the
// engine beside it on the same bus and queue map.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        root_ = std::make_unique<vyra::test::TempDir>();
        const std::string cfg = video_master_test::WriteServiceConfig(root_->path(), SHIPPED_VIDEO_CONFIG_DIR,
                                                                      {"VSPC", "VSPS", "VLCM", "SWHV", "SWHV_TIMER"});
        using video_master_test::QueueItem;
        video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                                  QueueItem("QSDE", JBXV_BUFFER_QSDE, 512u, 2048u) +
                                                  QueueItem("QSEE", JBXV_BUFFER_QSEE, 1024u, 2048u) +
                                                  QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 262144u) +
                                                  QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(root_->path().c_str(), static_cast<uint32_t>(root_->path().size())), 0u);
        ASSERT_NO_FATAL_FAILURE(StartTestTasks(tasks_, kTestTasks, MEDIAPROCESS_PROC_NAME));
        video_master_test::CaptureLines();
        ASSERT_EQ(InitVideoConfigPath(""), 0);
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
        StartUpInConf();
        service_ = std::thread([] { (void)VyraVideoTaskMain(); });
        ASSERT_TRUE(WaitForMessage(TASKIDX_VCTL, VIDEO_ALL_TASK_READY_MSG));
        EndQuickStart();
        VlcmBarrier();
        VspcBarrier();
        SwhvBarrier();
        prefix_ = "eroad" + std::to_string(getpid());
        vyratest::UnlinkShmWithPrefix(prefix_);
        const char *map = OsShmAdvancedQueueServerInit(prefix_.c_str());
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(RtpPoolAttachServer(map), 0);
        RtpPoolCreate(600);
        StrmSetPassThreadsForTest(false);
        ASSERT_EQ(STRM_TaskRun(NoEvents, nullptr), 0u);
        booted_ = true;
    }
    void TearDown() override
    {
        if (!booted_) {
            return;
        }
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        RtpSetTerminalRoleForTest(-1);
        RtpPoolDetachServer();
        (void)Swhv_DeleteTimer();
        (void)JBXVStmProcCtrlDeleteTimer();
        (void)JBXV_KillStmSend10MSTimer();
        (void)Jbxv_DeleteWallpaperTime();
        (void)OsMsgDestroy(VYRA_VIDEO_PROC_NAME);
        if (service_.joinable()) {
            service_.join();
        }
        (void)vyra::test::WaitFor(
            [] { return Lines().Contains("SWHV Task exit") && Lines().Contains("SWHV_TIMER Task exit"); }, 30000);
        video_master_test::StopCapture();
        tasks_.clear();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
        (void)OsMsgUninit();
        JbxvStmProcFreeMsgRecord();
    }

private:
    std::unique_ptr<vyra::test::TempDir> root_;
    std::vector<std::unique_ptr<vyra::test::BusTask>> tasks_;
    std::thread service_;
    std::string prefix_;
    bool booted_ = false;
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Env);

uint32_t ShareQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1u;
    desc.count = 256u;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

SWHV_ADD_ROUTER Route(uint8_t isLocOrRem, uint8_t rcv, uint8_t snd, uint8_t dir, uint32_t handle)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.ucRcvStrmNo = rcv;
    r.ucSndStrmNo = snd;
    r.ucDir = dir;
    r.ucProtocol = 2u;
    r.ucType = 96u;
    r.uwRate = 1280u;
    r.shareQHandle = handle;
    return r;
}

void AddRoute(const SWHV_ADD_ROUTER &r, uint16_t stream)
{
    SendFromMainCtrl(TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, stream, &r, sizeof r);
}

// One encoded frame as the codec task hands it to VSPS: a P slice of its own bytes (no zero
// byte), the frame sequence in the header.
bool SendFrame(uint32_t frameSeq)
{
    VyraVideoEncFrameHead h{};
    h.encNo = kEncNo;
    h.timeStamp = 3000u * frameSeq;
    h.frameSeq = frameSeq;
    h.payloadLen = 4u + kSliceBytes;
    Bytes rec(sizeof h);
    std::memcpy(rec.data(), &h, sizeof h);
    rec.insert(rec.end(), {0, 0, 0, 1, 0x41});
    for (uint32_t i = 1; i < kSliceBytes; ++i) {
        rec.push_back(static_cast<uint8_t>(1u + (frameSeq * 7u + i) % 255u));
    }
    void *b = TakeBuffer(JBXV_BUFFER_QIEE, rec);
    if (b == nullptr) {
        return false;
    }
    TagJbxvSmsg req{};
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QIEE;
    req.usMsgID = 0x6020u;
    req.ulParam1 = reinterpret_cast<uintptr_t>(b);
    req.ulParam2 = static_cast<uint32_t>(rec.size());
    return JBXV_SendMsgInSameCpu(TASKIDX_VCODEC, TASKIDX_VSPS, &req) == 0;
}

// The packets VLCM has handed to the switch (VLCM counts them as it goes).
uint32_t Handed()
{
    return ConfLoad(JbxvLcTrans(kEncNo)->sendCnt);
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

std::vector<Got> ToVrms()
{
    std::vector<Got> out;
    for (const Got &g : InboxOf(TASKIDX_VRMS).Items()) {
        if (g.msg.usMsgID == 0x203Eu) {
            out.push_back(g);
        }
    }
    return out;
}

class EngineRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        JbxvStmResetTransTables();
        JbxvInitCounters();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        pools_.Take();
    }
    void TearDown() override
    {
        StrmSetPassThreadsForTest(false);
        StrmResetForTest();
        RtpSetTerminalRoleForTest(-1);
        relay_.Stop();
        (void)JbxvStopSendLcStm(kEncNo);
        Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
        SwhvBarrier();
        VspcBarrier();
        VspsVlcmBarrier();
        VlcmBarrier();
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        pools_.ExpectSame();
        MediaProLogSetTapForTest(nullptr);
    }
    PoolCounts pools_;
    // The engine and its relay; the fixture's own, as the relay runs until the test's end.
    video_master_engine::EngineRelay relay_;
};

TEST_F(EngineRoadTest, TheSwitchRecoversEveryFrameSequenceWhileTheWireSsrcStaysTheStreams)
{
    // Main control's routes (stream 96 local and remote send with the switch between them,
    // stream 5 remote receive, each remote one on a share queue of the engine) and its encoder
    // channel; VLCM pointed at stream 96.
    const uint32_t sendQ = ShareQueue();
    const uint32_t recvQ = ShareQueue();
    AddRoute(Route(0u, 255u, kLocalStm, 1u, 0u), kLocalStm);
    AddRoute(Route(1u, 255u, kLocalStm, 1u, sendQ), kLocalStm);
    Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_VIDEO_SWITCH, 0u, static_cast<uintptr_t>(kLocalStm | (kLocalStm << 24)),
         1u);
    AddRoute(Route(1u, kRemoteStm, 255u, 0u, recvQ), kRemoteStm);
    SwhvBarrier();
    ASSERT_EQ(JbxvSendLcStm(kEncNo, kLocalStm, kLocalStm), 0u);
    StmProcEncConfig enc{};
    enc.udwEncNo = kEncNo;
    enc.udwEncProto = STMPROC_PROTO_H264;
    enc.udwViFramRate = 30u;
    enc.udwEncFrmRate = 30u;
    enc.udwEncBitRate = 2000000u;
    enc.udwIFrameInterval = 2000u;
    enc.udwMaxSliceSize = kSlice;
    enc.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    enc.stEncCap.udwH264EncPT = 96u;
    enc.stEncCap.udwH264EncProfile = 100u;
    SendRecord(MSG_APP_STMPROC_M3_CREATE_ENC, enc);
    VspcBarrier();
    ASSERT_NE(JBXVStmProcGetOneSendChnMgnt(kEncNo), nullptr);
    const SWHV_CHAN_INFO_S *recvChan = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(kRemoteStm));
    ASSERT_NE(recvChan, nullptr);
    // A channel record used before keeps the last number it read: the new stream's first packet
    // may count as one break.
    const uint32_t breaksBefore = SwhvLoad(recvChan->stStat.udwDisconRtpSeqNum);
    const uint32_t carried = recvChan->udwLastRcvSeq != 0u ? 1u : 0u;

    // The engine: a terminal adapting for the room device, one user with the video send stream
    // (its timing extension on) and the video receive stream on the share queues, its own
    // threads running the passes; the relay between them.
    ASSERT_NO_FATAL_FAILURE(relay_.Start(kEngineSend, kEngineRecv, kSendExtId, sendQ, recvQ));

    // The frames, one after the other through VSPS and VLCM; then the stream goes on, as a live
    // one does (the receive stream holds back its newest packets until later ones come), until
    // every packet of those frames has come back to VRMS.
    const uint32_t handedBefore = Handed();
    for (uint32_t f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(SendFrame(kFirstFrameSeq + f));
        VspsVlcmBarrier();
    }
    const uint32_t handed = Handed() - handedBefore;
    ASSERT_EQ(handed % kFrames, 0u);
    const uint32_t perFrame = handed / kFrames;
    ASSERT_GE(perFrame, 2u) << "fragments expected";
    uint32_t next = kFrames;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            const size_t back = ToVrms().size();
            if (back >= handed) {
                return true;
            }
            if (Handed() - handedBefore - back < kMaxOnTheWay &&
                SendFrame(kFirstFrameSeq + next)) {
                ++next;
            }
            return false;
        },
        60000))
        << ToVrms().size() << " of " << handed << " back, " << SwhvLoad(recvChan->stStat.udwPacketsPolled)
        << " polled";
    StmProcEncParam del{};
    del.udwEncNo = kEncNo;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    VspcBarrier();
    VspsVlcmBarrier();
    StrmSetPassThreadsForTest(false);

    // Nothing was lost on the road: no break in the numbering the switch read, a receive buffer
    // for every packet.
    EXPECT_LE(SwhvLoad(recvChan->stStat.udwDisconRtpSeqNum) - breaksBefore, carried);
    EXPECT_EQ(SwhvLoad(recvChan->stStat.udwGetVidEmpyBufFromSWHFail), 0u);
    EXPECT_EQ(mptest::EngineLogged("seq no continue"), 0u);

    // The wire: one SSRC (the stream's: a frame sequence there would change with each frame), the
    // long form of the extension on every packet with a frame sequence's low 16 bits at bytes
    // 30..31, in frame order, every frame's packets.
    const std::vector<Bytes> onWire = relay_.Wire();
    ASSERT_GE(onWire.size(), static_cast<size_t>(handed));
    std::set<uint32_t> ssrcs;
    std::vector<uint32_t> tags;
    for (const Bytes &p : onWire) {
        ASSERT_GE(p.size(), 32u);
        ssrcs.insert(static_cast<uint32_t>(p[8]) << 24 | static_cast<uint32_t>(p[9]) << 16 |
                     static_cast<uint32_t>(p[10]) << 8 | p[11]);
        tags.push_back(static_cast<uint32_t>(p[30]) << 8 | p[31]);
    }
    EXPECT_EQ(ssrcs.size(), 1u);
    for (size_t i = 0; i < handed; ++i) {
        EXPECT_EQ(tags[i], (kFirstFrameSeq + static_cast<uint32_t>(i / perFrame)) & 0xFFFFu) << i;
    }

    // What VRMS got: the packets of the wire in their order, the extension gone, the payload
    // whole, bytes 8..11 the frame sequence's low 16 bits.
    const std::vector<Got> got = ToVrms();
    ASSERT_GE(got.size(), static_cast<size_t>(handed));
    for (size_t i = 0; i < handed; ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const Bytes &g = got[i].data;
        ASSERT_GE(g.size(), 12u);
        EXPECT_EQ(got[i].msg.usSubMsgID, kRemoteStm);
        EXPECT_EQ(g[0] & 0x10u, 0u);
        EXPECT_EQ(g[2], onWire[i][2]);
        EXPECT_EQ(g[3], onWire[i][3]);
        EXPECT_EQ(Payload(g), Payload(onWire[i]));
        uint32_t word = 0;
        std::memcpy(&word, g.data() + 8, sizeof word);
        EXPECT_EQ(word, (kFirstFrameSeq + static_cast<uint32_t>(i / perFrame)) & 0xFFFFu);
    }
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("eroad");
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
}  // namespace engine_road_test
