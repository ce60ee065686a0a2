// The encoder stream's routes laid by the real main control on the real switch: VCTL, the stream
// tasks VSPC, VSPS, VSPR, VLCM and VRMS and the switch SWHV with SWHV_TIMER booted in the program
// from a start list, test tasks in the places of the codec, decoder, capture and mouse tasks. The
// stream is brought into service through main control's requests (create, parameters, share
// queue, start) and the conference's "encode one stream" message; VCTL then sends SWHV the local
// and remote send channels and their join. Frames of libx264 packed by VSPS reach the share queue
// through those routes and decode in ffmpeg to the source; main control's delete of the stream
// takes the routes away, and packets no longer reach the queue. The same stream also starts the
// whole way, as the input/output logic starts it through the conference layer (connect, region,
// CPU, start): main control creates the encoder on VSPC and points VLCM at the stream's switch
// channel itself. A receiving stream started the same way gets its remote receive channel bound
// to its queue; what the engine writes there reaches VDECSTM as whole frames, until the delete.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conf_send_path.h"
#include "jbxv_stmproc_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "rfc3984_test_support.h"
#include "road_support.h"
#include "swhv_share_queue.h"
#include "rtp_peer_support.h"
#include "stmproc_records.h"
#include "swhv_internal.h"
#include "timer_seam.h"
#include "video_service_internal.h"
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
#include "vyra_video_interface.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"
#include "vyra_video_timer.h"

namespace swhv_vctl_road_test {
namespace {

using namespace video_master_road;
using swhv_share_queue::FreeInPool;
using video_master_test::Lines;
using vyra::test::OutputLines;

constexpr int kFrames = 30;

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};
const TestTask kTestTasks[] = {
    {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>}, {TASKIDX_VDECSTM, "VDECSTM", Handler<TASKIDX_VDECSTM>},
    {TASKIDX_VMOUSE, "VMOUSE", Handler<TASKIDX_VMOUSE>}, {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;

void QuickSleep(uint32_t) {}

uint32_t ConfStarted(uint32_t)
{
    return 0u;
}

uint32_t ConfEnded()
{
    return 0u;
}

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = video_master_test::WriteServiceConfig(
        g_root->path(), SHIPPED_VIDEO_CONFIG_DIR,
        {"VCTL", "VSPC", "VSPS", "VSPR", "VLCM", "VRMS", "SWHV", "SWHV_TIMER"});
    using video_master_test::QueueItem;
    video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                              QueueItem("QSDE", JBXV_BUFFER_QSDE, 512u, 2048u) +
                                              QueueItem("QSEE", JBXV_BUFFER_QSEE, 1024u, 2048u) +
                                              QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 1048576u) +
                                              QueueItem("QIDE", JBXV_BUFFER_QIDE, 16u, 1536000u) +
                                              QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

// A synchronous request to VCTL as the video client sends it: its result and data, or nothing
// when it was not answered.
main_ctrl_test::NorthReply Request(uint32_t id, uint32_t p1, uint32_t p2 = 0u, const void *body = nullptr,
                                   uint32_t len = 0u)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = static_cast<uint16_t>(id);
    h.ulParam1 = p1;
    h.ulParam2 = p2;
    const std::vector<uint8_t> rsp =
        main_ctrl_test::MainCtrlTest::RawRequest(id, h, body, len, VYRA_VIDEO_PROC_NAME, "VAPI", 0u, 30000u);
    main_ctrl_test::NorthReply r;
    if (rsp.size() >= sizeof h) {
        VyraVideoNorthMsgHeader rh;
        std::memcpy(&rh, rsp.data(), sizeof rh);
        r.answered = true;
        r.result = rh.uwSubMsgID;
        r.data.assign(rsp.begin() + sizeof h, rsp.end());
    }
    return r;
}

// VCTL has handled everything sent to it before: a request it answers comes through behind it.
void VctlBarrier()
{
    ASSERT_TRUE(Request(VYRA_VIDEO_MSG_GET_ENC_PARAM, 0xFFFFu).answered);
}

void Boot()
{
    WriteConfig();
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    for (const TestTask &t : kTestTasks) {
        g_tasks.push_back(std::make_unique<vyra::test::BusTask>(t.name, 10240u, t.handler));
        ASSERT_EQ(g_tasks.back()->RegResult(), OS_MSG_OK) << t.name;
    }
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    // Main control's own start-up makes the send rings and lets the switch register its
    // channels after it: nothing of it is done here.
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamTable().confStart = ConfStarted;
    VideoConfSeamTable().confEnd = ConfEnded;
    vyra_timer::ManagerSetManualTickForTest(true);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetVctlReadyFlag() == 1u; }, 60000));
    VctlBarrier();
    (void)VideoServiceSeamSetSleep(nullptr);
    VlcmBarrier();
    VrmsBarrier();
    VspcBarrier();
    VsprBarrier();
    SwhvBarrier();
    g_booted = true;
}

const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    DeleteRoadTimers();
    video_master_test::EndService(g_service);
    video_master_test::AwaitSwitchTaskExit();
    (void)vyra::test::WaitFor([] { return JbxvMcSeamTaskEnded() != 0u; }, 30000);
    // Port notifications no client was there to take wait for one; they go with the program.
    JbxvMcFlushResendList();
    video_master_test::StopCapture();
    g_tasks.clear();
    (void)OsMsgUninit();
    JbxvStmProcFreeMsgRecord();
});

std::string ShmPrefix()
{
    return "svr" + std::to_string(getpid());
}

// A share queue as the engine makes it and attaches to; the video service attaches when the
// client hands it over.
uint32_t MakeQueue(uint32_t count)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1u;
    desc.count = count;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

// The input/output logic's feedback, registered as VIO registers it at its start (it stays
// registered for the program).
void VioFeedback(uintptr_t, uintptr_t, uint32_t, void *) {}

// The packets in the queue, read and given back as the engine does.
std::vector<Bytes> Drain(uint32_t id)
{
    std::vector<Bytes> out;
    QueueBuffer *bufs[16];
    uint32_t got;
    while ((got = OsShmAdvancedReadBulkQueue(id, 0u, bufs, 16)) > 0u) {
        for (uint32_t i = 0; i < got; ++i) {
            out.emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
    }
    return out;
}

Bytes ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string MakeSource(const std::string &dir)
{
    const std::string out = dir + "/src.h264";
    (void)OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30 -frames:v " +
                      std::to_string(kFrames) + " -g 30 -c:v libx264 -bf 0 -preset ultrafast -f h264 " + out +
                      " 2>&1");
    return out;
}

std::vector<std::string> FrameMd5(const std::string &file)
{
    return rtp_peer::LastFields(
        OutputLines("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f h264 -i " + file +
                    " -f framemd5 - 2>/dev/null"));
}

// The frame records the codec task gives VSPS: one per picture with the units in front of it,
// the parameter-set lengths filled.
std::vector<Bytes> FrameRecords(const std::vector<Bytes> &nals, uint32_t encNo)
{
    std::vector<Bytes> out;
    std::vector<const Bytes *> pending;
    uint32_t frame = 0u;
    for (const Bytes &n : nals) {
        pending.push_back(&n);
        const uint32_t type = rfc3984_test::NalType(n, false);
        if (type < 1u || type > 5u) {
            continue;
        }
        VyraVideoEncFrameHead h{};
        h.encNo = encNo;
        h.timeStamp = frame * 3000u;
        h.frameSeq = 1000u + frame;
        Bytes data;
        bool prefix = true;
        for (const Bytes *u : pending) {
            const uint32_t t = rfc3984_test::NalType(*u, false);
            uint32_t *slot = nullptr;
            if (prefix && t == 7u && h.ppsLen == 0u) {
                slot = &h.spsLen;
            } else if (prefix && t == 8u) {
                slot = &h.ppsLen;
            } else {
                prefix = false;
            }
            if (slot != nullptr) {
                *slot = static_cast<uint32_t>(u->size() + 4u);
            }
            data.insert(data.end(), {0, 0, 0, 1});
            data.insert(data.end(), u->begin(), u->end());
        }
        h.payloadLen = static_cast<uint32_t>(data.size());
        Bytes rec(sizeof h);
        std::memcpy(rec.data(), &h, sizeof h);
        rec.insert(rec.end(), data.begin(), data.end());
        out.push_back(std::move(rec));
        pending.clear();
        frame += 1u;
    }
    return out;
}

// One 10 ms of the hand-ticked timer, then everything it started has been handled.
void Pump()
{
    const uint32_t ticks = 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t i = 0; i < (ticks == 0u ? 1u : ticks); ++i) {
        vyra_timer::ManagerTickOnce();
    }
    VlcmBarrier();
    SwhvBarrier();
}

// One frame record to VSPS as the codec task sends it, then VSPS, VLCM and the switch have
// handled everything it started.
void SendFrame(const Bytes &record)
{
    void *b = TakeBuffer(JBXV_BUFFER_QIEE, record);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(b),
         static_cast<uint32_t>(record.size()), JBXV_BUFFER_QIEE);
    VspsVlcmBarrier();
    Pump();
}

// A new encoder stream of the client: created, its H.264 parameters (640x360, 30 frames/s, payload
// type 96) and share queue set, started; its number.
uint32_t ClientEncoder(uint32_t queue)
{
    const main_ctrl_test::NorthReply created = Request(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    EXPECT_TRUE(created.answered);
    EXPECT_EQ(created.result, 0u);
    EXPECT_EQ(created.data.size(), 4u);
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    if (created.data.size() == 4u) {
        std::memcpy(&stm, created.data.data(), 4u);
    }
    const VyraVideoEncParam p = main_ctrl_test::EncParam(1u, 96u, 640u, 360u, 2000u, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, queue).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_START, stm).result, 0u);
    return stm;
}

// Every frame record through VSPS, VLCM and the routes; what the queue received.
std::vector<Bytes> CarryFrames(const std::vector<Bytes> &records, uint32_t port, uint32_t queue)
{
    std::vector<Bytes> wire;
    for (size_t f = 0; f < records.size(); ++f) {
        SendFrame(records[f]);
        const uint32_t sent = JbxvLcTrans(port)->sendCnt;
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] {
                for (Bytes &b : Drain(queue)) {
                    wire.push_back(std::move(b));
                }
                if (wire.size() >= sent) {
                    return true;
                }
                Pump();
                return false;
            },
            30000))
            << "frame " << f << ": VLCM gave " << sent << ", the queue had " << wire.size();
    }
    return wire;
}

// The packets are the packer's without their trailer (payload type 96, numbered without a gap,
// the frame sequence in bytes 8..11) and, with the engine's constant SSRC, decode in ffmpeg to the
// source (the last frame ends only with the next one).
void ExpectWireIsTheSource(const vyra::test::TempDir &dir, const std::string &src, const std::vector<Bytes> &wire)
{
    ASSERT_FALSE(wire.empty());
    uint32_t lastFrame = 0u;
    for (size_t i = 0; i < wire.size(); ++i) {
        const Bytes &w = wire[i];
        ASSERT_GE(w.size(), 13u) << i;
        EXPECT_EQ(w[1] & 0x7Fu, 96u) << i;
        uint32_t word = 0u;
        std::memcpy(&word, w.data() + 8, sizeof word);
        EXPECT_GE(word, lastFrame) << i;
        EXPECT_GE(word, 1000u) << i;
        EXPECT_LT(word, 1000u + kFrames) << i;
        lastFrame = word;
        if (i != 0u) {
            const uint32_t seq = (static_cast<uint32_t>(w[2]) << 8) | w[3];
            const uint32_t prev = (static_cast<uint32_t>(wire[i - 1u][2]) << 8) | wire[i - 1u][3];
            EXPECT_EQ(seq, (prev + 1u) & 0xFFFFu) << i;
        }
    }
    std::vector<Bytes> packets = wire;
    for (Bytes &w : packets) {
        const uint32_t ssrc = htonl(0x0C0A1111u);
        std::memcpy(w.data() + 8, &ssrc, sizeof ssrc);
    }
    std::vector<std::string> want = FrameMd5(src);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    want.resize(kFrames - 1);
    EXPECT_EQ(rtp_peer::FfmpegOverUdp(dir, packets, "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n",
                                      96u, kFrames - 1),
              want);
}

class SwhvVctlRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_booted) {
            Boot();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(g_booted);
        if (!vyra::test::HaveCommand("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
        }
        video_master_test::CaptureLines();
        JbxvStmResetTransTables();
        JbxvInitCounters();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
            outstanding_[i] = Outstanding(i);
        }
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
        ASSERT_NE(OsShmAdvancedQueueServerInit(ShmPrefix().c_str()), nullptr);
        shmUp_ = true;
    }
    void TearDown() override
    {
        if (!shmUp_) {
            return;
        }
        VctlBarrier();
        SwhvBarrier();
        VspcBarrier();
        VsprBarrier();
        VlcmBarrier();
        VrmsBarrier();
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
            EXPECT_EQ(Outstanding(i), outstanding_[i]) << "buffer type " << i;
        }
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
    }
    uint32_t outstanding_[JBXV_BUFFER_BUTT] = {};
    bool shmUp_ = false;
};

TEST_F(SwhvVctlRoadTest, MainControlsRoutesCarryTheEncodedStreamToItsQueueUntilDeleted)
{
    vyra::test::TempDir dir("vctlroad");
    const std::string src = MakeSource(dir.path());
    const uint32_t queue = MakeQueue(256u);

    // The client's requests: an encoder stream, its parameters, its share queue, its start.
    const main_ctrl_test::NorthReply created = Request(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    ASSERT_TRUE(created.answered);
    ASSERT_EQ(created.result, 0u);
    ASSERT_EQ(created.data.size(), 4u);
    uint32_t stm = 0u;
    std::memcpy(&stm, created.data.data(), 4u);
    const VyraVideoEncParam p = main_ctrl_test::EncParam(1u, 96u, 640u, 360u, 2000u, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, queue).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_START, stm).result, 0u);
    SwhvBarrier();
    EXPECT_LT(SWHV_GetSwhvChanNoByStrmNo(0u, stm), 0) << "no route before the capture is connected";

    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(VioFeedback), 0u);
    // The capture of the stream's input engine connected: the conference posts "encode one
    // stream" with the client's queue, and VCTL lays the routes.
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(0u);
    ASSERT_NE(cam, nullptr);
    const JBX_V_CAPTURE_PARAMS savedCap = cam->stCapParams;
    cam->stCapParams.uiWidth = 1920u;
    cam->stCapParams.uiHeight = 1080u;
    cam->stCapParams.uiFrameRate = 60u;
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x201cu, static_cast<uint16_t>(stm), queue, 0u);
    VctlBarrier();
    cam->stCapParams = savedCap;
    SwhvBarrier();
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    ASSERT_LT(port, JBXV_ENC_PORT_BUTT);
    EXPECT_EQ(JBXV_Stm_IsEnabled(stm), 1u);
    EXPECT_TRUE(
        Lines().Contains("create EncStm[" + std::to_string(stm) + "]. EncPort[" + std::to_string(port) + "] succeed"));

    // The switch's channels: the local send channel of the stream, the remote one bound to the
    // client's queue, the remote fed from the local.
    const int32_t loc = SWHV_GetSwhvChanNoByStrmNo(0u, stm);
    const int32_t rem = SWHV_GetSwhvChanNoByStrmNo(1u, stm);
    ASSERT_GE(loc, 0);
    ASSERT_GE(rem, 0);
    const SWHV_CHAN_INFO_S *lc = SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(loc));
    const SWHV_CHAN_INFO_S *rc = SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(rem));
    ASSERT_NE(lc, nullptr);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(lc->stmNO, stm);
    EXPECT_EQ(rc->stmNO, stm);
    EXPECT_EQ(SwhvLoad(lc->udwSndChanStatus), 1u);
    EXPECT_EQ(SwhvLoad(rc->udwSndChanStatus), 1u);
    EXPECT_EQ(rc->udwLastSrcChanNo, static_cast<uint32_t>(loc));
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(stm), queue);

    // The stream-processing side of the encoder and VLCM's local stream, as the encoder's start
    // makes them.
    StmProcEncConfig enc{};
    enc.udwEncNo = port;
    enc.udwEncProto = STMPROC_PROTO_H264;
    enc.udwViFramRate = 30u;
    enc.udwEncFrmRate = 30u;
    enc.udwEncBitRate = 2000000u;
    enc.udwIFrameInterval = 2000u;
    enc.udwMaxSliceSize = 1200u;
    enc.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    enc.stEncCap.udwH264EncPT = 96u;
    enc.stEncCap.udwH264EncProfile = 100u;
    {
        const auto *b = reinterpret_cast<const uint8_t *>(&enc);
        void *buf = TakeBuffer(JBXV_BUFFER_QMSG, Bytes(b, b + sizeof enc));
        ASSERT_NE(buf, nullptr);
        Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, 0u, reinterpret_cast<uintptr_t>(buf),
             sizeof enc, JBXV_BUFFER_QMSG);
    }
    VspcBarrier();
    ASSERT_NE(JBXVStmProcGetOneSendChnMgnt(port), nullptr);
    ASSERT_EQ(JbxvSendLcStm(port, stm, stm), 0u);

    // The pictures through VSPS, VLCM and the routes into the queue: the packer's packets
    // without their trailer, the frame sequence in bytes 8..11.
    const std::vector<Bytes> records = FrameRecords(rfc3984_test::SplitAnnexB(ReadFile(src)), port);
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
    std::vector<Bytes> wire;
    for (size_t f = 0; f < records.size(); ++f) {
        SendFrame(records[f]);
        const uint32_t sent = JbxvLcTrans(port)->sendCnt;
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                for (Bytes &b : Drain(queue)) {
                    wire.push_back(std::move(b));
                }
                if (wire.size() >= sent) {
                    return true;
                }
                Pump();
                return false;
            },
            30000))
            << "frame " << f << ": VLCM gave " << sent << ", the queue had " << wire.size();
    }
    EXPECT_EQ(wire.size(), JbxvLcTrans(port)->sendCnt);
    ASSERT_FALSE(wire.empty());
    uint32_t lastFrame = 0u;
    for (size_t i = 0; i < wire.size(); ++i) {
        const Bytes &w = wire[i];
        ASSERT_GE(w.size(), 13u) << i;
        EXPECT_EQ(w[1] & 0x7Fu, 96u) << i;
        uint32_t word = 0u;
        std::memcpy(&word, w.data() + 8, sizeof word);
        EXPECT_GE(word, lastFrame) << i;
        EXPECT_GE(word, 1000u) << i;
        EXPECT_LT(word, 1000u + kFrames) << i;
        lastFrame = word;
        if (i != 0u) {
            const uint32_t seq = (static_cast<uint32_t>(w[2]) << 8) | w[3];
            const uint32_t prev = (static_cast<uint32_t>(wire[i - 1u][2]) << 8) | wire[i - 1u][3];
            EXPECT_EQ(seq, (prev + 1u) & 0xFFFFu) << i;
        }
    }
    // With the engine's constant SSRC on the wire they decode to the source (the last frame ends
    // only with the next one).
    std::vector<Bytes> packets = wire;
    for (Bytes &w : packets) {
        const uint32_t ssrc = htonl(0x0C0A1111u);
        std::memcpy(w.data() + 8, &ssrc, sizeof ssrc);
    }
    std::vector<std::string> want = FrameMd5(src);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    want.resize(kFrames - 1);
    EXPECT_EQ(rtp_peer::FfmpegOverUdp(dir, packets, "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n",
                                      96u, kFrames - 1),
              want);

    // Main control deletes the stream: the switch's channels of the stream close, the queue's
    // binding goes, and what VSPS packs no longer reaches the queue.
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x2023u, 0u, stm, 0u);
    VctlBarrier();
    SwhvBarrier();
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(stm), 0u);
    EXPECT_LT(SWHV_GetSwhvChanNoByStrmNo(0u, stm), 0) << "local send channel left open";
    EXPECT_LT(SWHV_GetSwhvChanNoByStrmNo(1u, stm), 0) << "remote send channel left open";
    EXPECT_EQ(SwhvLoad(lc->udwSndChanStatus), 0u);
    EXPECT_EQ(SwhvLoad(rc->udwSndChanStatus), 0u);
    EXPECT_EQ(lc->stmNO, 0xFFFFFFFFu);
    EXPECT_EQ(rc->stmNO, 0xFFFFFFFFu);
    const uint32_t sentBefore = JbxvLcTrans(port)->sendCnt;
    for (size_t f = 0; f < 3u; ++f) {
        SendFrame(records[f]);
    }
    Pump();
    EXPECT_GT(JbxvLcTrans(port)->sendCnt, sentBefore) << "VLCM still hands the packets on";
    EXPECT_TRUE(Drain(queue).empty());

    // The stream-processing side goes as well; every V2S buffer of the channel is back.
    StmProcEncParam del{};
    del.udwEncNo = port;
    {
        const auto *b = reinterpret_cast<const uint8_t *>(&del);
        void *buf = TakeBuffer(JBXV_BUFFER_QMSG, Bytes(b, b + sizeof del));
        ASSERT_NE(buf, nullptr);
        Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC, 0u, reinterpret_cast<uintptr_t>(buf),
             sizeof del, JBXV_BUFFER_QMSG);
    }
    VspcBarrier();
    VspsVlcmBarrier();
    Pump();
    (void)JbxvStopSendLcStm(port);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(port), nullptr);
    EXPECT_TRUE(Drain(queue).empty());
    // With both channels closed every buffer of the switch's pools is back in them.
    EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);
    EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
}

TEST_F(SwhvVctlRoadTest, FullEncoderStartCarriesTheStreamToItsQueueUntilDeleted)
{
    vyra::test::TempDir dir("vctlstart");
    const std::string src = MakeSource(dir.path());
    const uint32_t queue = MakeQueue(256u);
    const uint32_t stm = ClientEncoder(queue);
    ASSERT_GE(stm, VIDEO_LOC_STREAM_FIRST);
    ASSERT_LT(stm, VIDEO_LOC_STREAM_BUTT);
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(VioFeedback), 0u);

    // The input/output logic connects the capture: the conference posts "encode one stream" and
    // VCTL lays the routes.
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(0u);
    ASSERT_NE(cam, nullptr);
    const JBX_V_CAPTURE_PARAMS savedCap = cam->stCapParams;
    cam->stCapParams.uiWidth = 1920u;
    cam->stCapParams.uiHeight = 1080u;
    cam->stCapParams.uiFrameRate = 60u;
    ASSERT_EQ(JbxvSetEncoderConnect(0u, stm), 0u);
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x201cu, static_cast<uint16_t>(stm), queue, 0u);
    VctlBarrier();
    cam->stCapParams = savedCap;
    SwhvBarrier();
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    ASSERT_LT(port, JBXV_ENC_PORT_BUTT);
    ASSERT_GE(SWHV_GetSwhvChanNoByStrmNo(0u, stm), 0);
    ASSERT_GE(SWHV_GetSwhvChanNoByStrmNo(1u, stm), 0);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(port)->ulSwhvChannel, stm) << "the port sends on its stream's channel";
    EXPECT_EQ(JbxvLcTrans(port)->bSend, 0u) << "nothing sends before the start";

    // Then its region, CPU and start, as the input/output logic sets them: main control creates
    // the encoder on VSPC and has VLCM send the port's packets to the stream's switch channel.
    JBX_V_IMG_ENCORRENDER_INUT_PARAM region{};
    region.uiWidth = 640u;
    region.uiHeight = 360u;
    ASSERT_EQ(JBX_V_Encoder_SetEncRegion(stm, &region, 7u), 0u);
    ASSERT_EQ(JBX_V_Encoder_SetCpuId(stm, JBXV_GetLocalCpuId()), 0u);
    ASSERT_EQ(JBX_V_Encoder_Start(stm, 0u), 0u);
    EXPECT_TRUE(Lines().Contains("send MSG_APP_STMPROC_M3_CREATE_ENC to CPU[" +
                                 std::to_string(JBXV_GetLocalCpuId()) + "] success."));
    EXPECT_FALSE(Lines().Contains("out of range")) << "VLCM refused the port's channel";
    EXPECT_EQ(JBXV_Enc_IsReady(port), 1u);
    VspcBarrier();
    const JbxvLcTransInfo *lc = JbxvLcTrans(port);
    EXPECT_EQ(lc->bSend, 1u);
    EXPECT_EQ(lc->ulDstChnNo, stm);
    EXPECT_EQ(lc->ulDstStmNo, stm);
    StmProcSendChn *sc = JBXVStmProcGetOneSendChnMgnt(port);
    ASSERT_NE(sc, nullptr) << "VSPC has no send channel of the port";

    // What the codec gives VSPS reaches the client's queue as the source.
    const std::vector<Bytes> records = FrameRecords(rfc3984_test::SplitAnnexB(ReadFile(src)), port);
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
    const std::vector<Bytes> wire = CarryFrames(records, port, queue);
    EXPECT_EQ(wire.size(), JbxvLcTrans(port)->sendCnt);
    ExpectWireIsTheSource(dir, src, wire);

    // Main control's delete takes the whole encoder away: VSPC's channel, VLCM's local stream and
    // the switch's routes; frames sent after it reach nothing, and the pools are whole.
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x2023u, 0u, stm, 0u);
    VctlBarrier();
    SwhvBarrier();
    VspcBarrier();
    VspsVlcmBarrier();
    Pump();
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(stm), 0u);
    EXPECT_LT(SWHV_GetSwhvChanNoByStrmNo(0u, stm), 0) << "local send channel left open";
    EXPECT_LT(SWHV_GetSwhvChanNoByStrmNo(1u, stm), 0) << "remote send channel left open";
    EXPECT_EQ(JbxvLcTrans(port)->bSend, 0u);
    EXPECT_EQ(JBXVStmProcGetOneSendChnMgnt(port), nullptr);
    EXPECT_EQ(JBXV_Enc_IsReady(port), 0u);
    for (size_t f = 0; f < 3u; ++f) {
        SendFrame(records[f]);
    }
    Pump();
    EXPECT_TRUE(Drain(queue).empty());
    EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);
    EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
}

// The conference's decoder calls behind main control's client requests (their wiring into the
// service comes with the request tables), restored after the test.
class ConferenceDecoderCalls {
public:
    ConferenceDecoderCalls() : saved_(JbxvMcSeamDecCalls())
    {
        JbxvMcDecCalls &c = JbxvMcSeamDecCalls();
        c.create = JBX_V_Decoder_Create;
        c.remove = JBX_V_Decoder_Delete;
        c.setParams = JBX_V_Decoder_SetParams;
        c.setQueHandle = JBX_V_Decoder_SetQueHandle;
    }
    ~ConferenceDecoderCalls()
    {
        VctlBarrier();
        JbxvMcSeamDecCalls() = saved_;
    }
    ConferenceDecoderCalls(const ConferenceDecoderCalls &) = delete;
    ConferenceDecoderCalls &operator=(const ConferenceDecoderCalls &) = delete;

private:
    JbxvMcDecCalls saved_;
};

// The receiving stream: the client's create, parameters (H.264, payload type 96) and share queue,
// then its start; its number.
uint32_t ClientDecoder(uint32_t queue)
{
    const main_ctrl_test::NorthReply created = Request(VYRA_VIDEO_MSG_DEC_CREATE, 0u);
    EXPECT_TRUE(created.answered);
    EXPECT_EQ(created.result, 0u);
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    if (created.data.size() == 4u) {
        std::memcpy(&stm, created.data.data(), 4u);
    }
    VyraVideoDecParam p;
    std::memset(&p, 0, sizeof p);
    p.codecType = 7u;
    p.payloadType = 96u;
    p.width = 640u;
    p.height = 360u;
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_DEC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, stm, queue).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_DEC_START, stm).result, 0u);
    return stm;
}

// The frames VDECSTM received.
std::vector<Got> Frames()
{
    std::vector<Got> out;
    for (const Got &g : InboxOf(TASKIDX_VDECSTM).Items()) {
        if (g.msg.usMsgID == 0x601Du) {
            out.push_back(g);
        }
    }
    return out;
}

// The engine's side of a receive queue: one packet written into a buffer of the queue.
void EngineWrite(uint32_t queue, const Bytes &packet)
{
    QueueBuffer *out = nullptr;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            out = OsShmAdvancedMemAllocBuffer(queue, 0u);
            if (out != nullptr) {
                return true;
            }
            // The switch's poll gives the queue's buffers back.
            Pump();
            return false;
        },
        30000));
    ASSERT_GE(out->size, packet.size());
    std::memcpy(out->data, packet.data(), packet.size());
    out->len = static_cast<uint32_t>(packet.size());
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue, &out, 1u), 0);
}

TEST_F(SwhvVctlRoadTest, DecoderStartLaysTheReceiveRouteAndFramesReachTheDecoderTaskUntilDeleted)
{
    vyra::test::TempDir dir("vctldec");
    const std::string src = MakeSource(dir.path());
    const std::vector<Bytes> packets = rtp_peer::CaptureFfmpegRtp("-re -i " + src + " -c copy", "?pkt_size=1200");
    ASSERT_FALSE(packets.empty());
    const uint32_t queue = MakeQueue(256u);
    const ConferenceDecoderCalls conference;
    const uint32_t stm = ClientDecoder(queue);
    ASSERT_LT(stm, VIDEO_REM_STREAM_BUTT);
    EXPECT_LT(SWHV_GetRemChanNoByStreamNo(stm), 0) << "no route before the decoder starts";

    // The input/output logic gives the decoder its CPU and starts it: the conference posts
    // "decode one stream" with the client's queue, and VCTL creates the decoder and its route.
    JBX_V_DEC_START_PARAMS start{};
    start.udwDecCpuId[0] = JBXV_GetLocalCpuId();
    start.udwDecCpuIdNum = 1u;
    ASSERT_EQ(JBX_V_Decoder_SetStartParams(stm, &start), 0u);
    ASSERT_EQ(JBX_V_Decoder_Start(stm), 0u);
    VctlBarrier();
    SwhvBarrier();
    VspcBarrier();
    const uint32_t port = JBXV_StmDec_GetPortNo(stm);
    ASSERT_LT(port, JBXV_DEC_PORT_BUTT);
    EXPECT_EQ(JBXV_Dec_IsReady(port), 1u);
    const int32_t rem = SWHV_GetRemChanNoByStreamNo(stm);
    ASSERT_GE(rem, 0) << "no remote receive channel of the stream";
    const SWHV_CHAN_INFO_S *rc = SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(rem));
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->stmNO, stm);
    EXPECT_EQ(SwhvLoad(rc->udwRcvChanStatus), 1u);
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(stm), queue);
    StmProcRecvChn *chn = JBXVStmProcGetOneRecvChnMgnt(port);
    ASSERT_NE(chn, nullptr) << "VSPC has no receive channel of the decoder";
    // VRMS hands the stream's packets to the decoder's port.
    const JbxvRmTransInfo *rm = JbxvRmTrans(stm);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->bSend, 1u);
    EXPECT_EQ(rm->ulSrcStmNo, stm);
    EXPECT_EQ(rm->ulDecPort, port);

    // The engine's packets through the switch's poll, VRMS and VSPR: whole frames at VDECSTM,
    // numbered from 1, for the decoder, together the source.
    InboxOf(TASKIDX_VDECSTM).Clear();
    for (size_t i = 0; i < packets.size(); ++i) {
        EngineWrite(queue, packets[i]);
        if (i % 32u == 31u || (packets[i][1] & 0x80u) != 0u) {
            Pump();
            VrmsBarrier();
            VsprBarrier();
        }
    }
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            Pump();
            VrmsBarrier();
            VsprBarrier();
            return SwhvLoad(rc->stStat.udwPacketsPolled) >= packets.size();
        },
        30000))
        << "the switch polled " << SwhvLoad(rc->stStat.udwPacketsPolled) << " of " << packets.size();
    TestTaskBarrier(TASKIDX_VDECSTM);
    const std::vector<Got> got = Frames();
    ASSERT_GE(got.size() + 1u, static_cast<size_t>(kFrames)) << "frames lost on the way";
    ASSERT_LE(got.size(), static_cast<size_t>(kFrames));
    Bytes stream;
    uint32_t frameNo = 0;
    for (const Got &g : got) {
        ASSERT_EQ(g.msg.usMsgID, 0x601Du);
        ASSERT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPR));
        ASSERT_GT(g.data.size(), 40u);
        uint32_t decNo = 0;
        std::memcpy(&decNo, g.data.data(), sizeof decNo);
        EXPECT_EQ(decNo, port);
        uint32_t no = 0;
        std::memcpy(&no, g.data.data() + 20, sizeof no);
        EXPECT_EQ(no, ++frameNo);
        stream.insert(stream.end(), g.data.begin() + 40, g.data.end());
    }
    EXPECT_EQ(rm->rcvCnt, packets.size());
    EXPECT_EQ(chn->udwDiscardNum, 0u);
    EXPECT_EQ(chn->stRunInfo.udwChnLostPktNum, 0u);
    const std::string out = dir.path() + "/frames.h264";
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                               static_cast<std::streamsize>(stream.size()));
    std::vector<std::string> want = FrameMd5(src);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    want.resize(got.size());
    EXPECT_EQ(FrameMd5(out), want);

    // The client's delete: the conference posts main control's delete, which closes the route
    // and the decoder; what the engine writes after it stays in the queue and reaches no frame.
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_DEC_DELETE, stm).result, 0u);
    VctlBarrier();
    EXPECT_TRUE(Lines().Contains("Delete Dec Stream[" + std::to_string(stm) + "] Success!"));
    SwhvBarrier();
    VspcBarrier();
    EXPECT_LT(SWHV_GetRemChanNoByStreamNo(stm), 0) << "remote receive channel left open";
    EXPECT_EQ(SwhvLoad(rc->udwRcvChanStatus), 0u);
    EXPECT_EQ(rc->stmNO, 0xFFFFFFFFu);
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(stm), 0u);
    EXPECT_EQ(JBXVStmProcGetOneRecvChnMgnt(port), nullptr);
    EXPECT_EQ(rm->bSend, 0u);
    const size_t before = Frames().size();
    for (size_t i = 0; i < 8u && i < packets.size(); ++i) {
        EngineWrite(queue, packets[i]);
    }
    Pump();
    VrmsBarrier();
    VsprBarrier();
    TestTaskBarrier(TASKIDX_VDECSTM);
    EXPECT_EQ(Frames().size(), before);
    EXPECT_EQ(swhv_share_queue::Drain(queue), std::min<size_t>(8u, packets.size()));
    EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
}

}  // namespace
}  // namespace swhv_vctl_road_test
