// The screen-share road from the connect of the screen input to the encoder's creation, over the
// video service booted in the test program from a start list of VIO, VSPC, VSPS and VSPR: encoder
// stream 96 set up through the encoder API, screen input 28 opened and connected by task VIO, the
// encoder-one-stream message taken by a test task in main control's place, which hands the port
// to the media control as main control does (the engine event 700 then reaches task VIO), and the
// decision of task VIO creating the encoder through the real VSPC, whose create a test task in
// the codec task's place receives byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "swhv_types.h"
#include "task_inbox.h"
#include "video_service_internal.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "vio_uvc.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_switch.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

// The codec layer's event callback, as the encoder plug-ins call it.
extern "C" int JBXV_CodecCallback(int hHandle, int eMsg, int param);

namespace vio_chain_test {
namespace {

using video_master_test::Lines;

constexpr uint32_t kStream = 96u;
constexpr uint32_t kScreen = 28u;
uint32_t g_shareQueue = 0u;

// A share queue of its own for each run of a test (the service attaches to it once).
void NewShareQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 0u;
    desc.count = 4u;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &g_shareQueue), 0);
}
constexpr uint16_t kEncOneStm = 0x201Cu;
constexpr uint16_t kCreateEnc = 0x6000u;
constexpr uint16_t kDeleteEnc = 0x6002u;
constexpr size_t kEncConfigLen = 328u;

struct Got {
    JBXV_S_MESSAGE msg;
    std::vector<uint8_t> data;
};
using Inbox = video_master_test::TaskInbox<Got>;

Inbox &InboxOf(uint32_t idx)
{
    static Inbox boxes[TASKIDX_BUTT];
    return boxes[idx];
}

// What main control's stand-in saw when the port hand-over returned, its lock still held.
struct HandOver {
    uint32_t result;
    uint32_t portReady;
};
video_master_test::TaskInbox<HandOver> g_handOvers;
std::atomic<bool> g_handOverOn{true};

// Records what arrives and gives a carried buffer back to its type.
void Record(uint32_t idx, TagMsgBlock *m)
{
    Got g{};
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        return;
    }
    const uint32_t bufType = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    // (A message without a buffer, such as main control's route deletion, has a plain value there.)
    if (bufType > JBXV_BUFFER_NULL && bufType < JBXV_BUFFER_BUTT && g.msg.ulParam1 != 0u) {
        g.data = video_master_test::TakeMessageBuffer(g.msg.ulParam1, g.msg.ulParam2, bufType);
    }
    InboxOf(idx).Add(std::move(g));
}

// Main control brings an encoder stream into service under its conference lock: the port goes to
// the media control, which reports the target format to VIO through the engine callback.
int VctlHandler(TagMsgBlock *m)
{
    Record(TASKIDX_VCTL, m);
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) == 0 && msg.usMsgID == kEncOneStm && g_handOverOn.load()) {
        const uint32_t stm = msg.usSubMsgID;
        const JbxvEncPortInfoReq req{stm, JBXV_StmEnc_GetPortNo(stm), 0u};
        JBXV_sm_p(&m_stJbxvMcConfSem);
        HandOver h{};
        // The stream's working fields from the client's parameters, the switch channel its
        // routes give the port (the routes themselves are main control's and not laid here), the
        // port recorded, then the port information.
        h.result = JBXV_StmEnc_GetEncStmInfoAdapt(stm);
        JBXV_Enc_GetPortInfoPtr(req.encPortNo)->ulSwhvChannel = stm;
        JBXV_StmEnc_GetStmCfgInfoPtr(stm)->ulEncPortNo = req.encPortNo;
        if (h.result == 0u) {
            h.result = JBXV_SetEncPortInfo(&req);
        }
        h.portReady = JBXV_Enc_IsReady(req.encPortNo);
        JBXV_sm_v(&m_stJbxvMcConfSem);
        g_handOvers.Add(h);
    }
    return 0;
}

template <uint32_t Idx>
int Handler(TagMsgBlock *m)
{
    Record(Idx, m);
    return 0;
}

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

// The logic's calls into parts not built here (the OS video layer's ports) succeed.
int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;

void WriteConfig()
{
    using video_master_test::QueueItem;
    (void)video_master_test::NewServiceConfig(
        g_root, SHIPPED_VIDEO_CONFIG_DIR, {"VIO", "VSPC", "VSPS", "VSPR"},
        QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 4096u) + QueueItem("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
            QueueItem("QSEE", JBXV_BUFFER_QSEE, 64u, 2048u) + QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 1048576u) +
            QueueItem("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u));
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};
const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", VctlHandler},
    {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>},
    {TASKIDX_VLCM, "VLCM", Handler<TASKIDX_VLCM>},
    {TASKIDX_VDECSTM, "VDECSTM", Handler<TASKIDX_VDECSTM>},
    {TASKIDX_SWHV, "SWHV", Handler<TASKIDX_SWHV>},
    {TASKIDX_VIMG, "VIMG", Handler<TASKIDX_VIMG>},
};

bool HasMessage(uint32_t idx, uint16_t id)
{
    for (const Got &g : InboxOf(idx).Items()) {
        if (g.msg.usMsgID == id) {
            return true;
        }
    }
    return false;
}

void NoSleep(uint32_t) {}

void Boot()
{
    WriteConfig();
    VideoVioSeamLogic().named = Named;
    // The client's share queue of the encoder stream, in this process's queue map.
    const std::string map = "vchain" + std::to_string(getpid());
    ASSERT_NE(OsShmAdvancedQueueServerInit(map.c_str()), nullptr);
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    g_tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler));
    for (const TestTask &t : kTestTasks) {
        auto task = std::make_unique<vyra::test::BusTask>(t.name, 10240u, t.handler);
        ASSERT_EQ(task->RegResult(), OS_MSG_OK) << t.name;
        g_tasks.push_back(std::move(task));
    }
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    JBXV_InitMsgQue();
    // What main control's start sets up before the media control is used.
    JBXV_InitMcSemaphore();
    JbxvStmSeamSetCursors(VIDEO_LOC_STREAM_FIRST, 0u);
    JBXV_StmInit();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(NoSleep);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasMessage(TASKIDX_VCTL, VIDEO_ALL_TASK_READY_MSG); }, 30000));
    // Task VIO serves its queue once its engine callback is in place and a pass-through returns.
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_MC_GetMsgFxnFeedbackVIO() == &VIO_JBXV_CallBack; }, 30000));
    (void)VideoServiceSeamSetSleep(nullptr);
    g_booted = true;
}

const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    VyraVideoVioDeleteVioTimer();
    (void)JBXVStmProcCtrlDeleteTimer();
    video_master_test::EndService(g_service, false);
    g_tasks.clear();
    (void)OsMsgUninit();
    (void)OsShmAdvancedQueueDeinit(nullptr);
});

// Task VIO handles in order: its pass-through of an encoder delete reaching VCTL marks the end.
void VioBarrier()
{
    static std::atomic<uintptr_t> seq{0x20000u};
    const uintptr_t mine = ++seq;
    const TagJbxvSmsg req{0u, 24u, VIO_E_MSG_DELETE_ENCODER, 0u, mine, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_VSPC, TASKIDX_VIO, &req), 0);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
                if (g.msg.usMsgID == 0x2023u && g.msg.ulParam1 == mine) {
                    return true;
                }
            }
            return false;
        },
        30000));
}

std::vector<Got> CodecGot(uint16_t id)
{
    std::vector<Got> out;
    for (const Got &g : InboxOf(TASKIDX_VCODEC).Items()) {
        if (g.msg.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

uint32_t WordAt(const std::vector<uint8_t> &bytes, size_t off)
{
    uint32_t w = 0u;
    if (off + 4u <= bytes.size()) {
        std::memcpy(&w, bytes.data() + off, 4u);
    }
    return w;
}

class VioChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_booted) {
            Boot();
        }
    }
};

// The screen on input 28: 1920x1080 at 30 frames, as the device binding records it.
void ScreenInput()
{
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(kScreen);
    ASSERT_NE(cam, nullptr);
    cam->stCapParams.uiWidth = 1920u;
    cam->stCapParams.uiHeight = 1080u;
    cam->stCapParams.uiFrameRate = 30u;
    cam->ulEncStreamNo = VIDEO_STREAM_NO_BUTT;
    VIO_S_VI_PORT_PARAM vi{};
    vi.ucVideoPixel = 57u;
    vi.ucFrameRate = 30u;
    vi.uwWidth = 1920u;
    vi.uwHeight = 1080u;
    ASSERT_EQ(VIO_OpenViPort(kScreen), 0);
    ASSERT_EQ(VIO_SetViParam(kScreen, &vi), 0);
}

// Encoder stream 96 through the encoder API: H.264 1080p30 at 4 Mbit/s into the share queue.
uint32_t ShareStream()
{
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    EXPECT_EQ(JBX_V_Encoder_Create(&stm, 0u, 0u), 0u);
    JBX_V_ENC_PARAMS p{};
    p.eCodecType = 1u;
    p.uiPayloadType = 106u;
    p.uiWidth = 1920u;
    p.uiHeight = 1080u;
    p.fFrameRate = 30.0f;
    p.BitRate = 4000u; // kbit/s
    p.colorGamut = 3u;
    EXPECT_EQ(JBX_V_Encoder_SetParams(stm, &p), 0u);
    JBX_V_H264_PARAMS h264{};
    EXPECT_EQ(JBX_V_Encoder_SetH264Params(stm, &h264), 0u);
    const JBX_V_PRE_PROCESS_PARAMS pre{1u, 0u, 0u};
    EXPECT_EQ(JBX_V_Encoder_SetPreProcessParams(stm, &pre), 0u);
    EXPECT_EQ(JBX_V_Encoder_SetQueHandle(stm, g_shareQueue), 0u);
    return stm;
}

TEST_F(VioChainTest, ConnectingTheScreenCreatesItsEncoderOnceThroughTaskVioAndVspc)
{
    // The stream tables as main control's start leaves them: the first encoder stream is 96.
    JbxvStmSeamSetCursors(VIDEO_LOC_STREAM_FIRST, 0u);
    JBXV_StmInit();
    InboxOf(TASKIDX_VCTL).Clear();
    InboxOf(TASKIDX_VCODEC).Clear();
    const size_t handOvers = g_handOvers.Items().size();
    NewShareQueue();
    ScreenInput();
    const uint32_t stm = ShareStream();
    ASSERT_EQ(stm, kStream);
    const uint32_t decisions = VioDotCount(0u);
    ASSERT_EQ(VIO_SetCaptureConnect(kScreen, stm, 0u), 0);
    // Main control took the stream with its share queue and handed the port over.
    const std::vector<HandOver> handed = g_handOvers.WaitCount(handOvers + 1u);
    ASSERT_EQ(handed.size(), handOvers + 1u);
    EXPECT_EQ(handed.back().result, 0u);
    // The decision was not taken on main control's thread: when the hand-over returned, with the
    // conference lock still held, the encoder port was not created (task VIO's decision needs
    // that lock before it starts the encoder).
    EXPECT_EQ(handed.back().portReady, 0u);
    bool sawConnect = false;
    for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
        if (g.msg.usMsgID == kEncOneStm) {
            sawConnect = true;
            EXPECT_EQ(g.msg.usSubMsgID, stm);
            EXPECT_EQ(g.msg.ulParam1, g_shareQueue);
        }
    }
    EXPECT_TRUE(sawConnect);
    // Task VIO decided once and VSPC passed one create on to the codec task.
    ASSERT_TRUE(vyra::test::WaitFor([] { return !CodecGot(kCreateEnc).empty(); }, 30000));
    VioBarrier();
    EXPECT_EQ(VioDotCount(0u), decisions + 1u);
    const std::vector<Got> created = CodecGot(kCreateEnc);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
    const std::vector<uint8_t> &cfg = created[0].data;
    ASSERT_EQ(cfg.size(), kEncConfigLen);
    EXPECT_EQ(WordAt(cfg, 0u), stm - VIDEO_LOC_STREAM_FIRST); // the encoder port
    EXPECT_EQ(WordAt(cfg, 4u), stm);
    EXPECT_EQ(WordAt(cfg, 60u), 30u); // frame rate
    EXPECT_EQ(WordAt(cfg, 88u), 1920u);
    EXPECT_EQ(WordAt(cfg, 92u), 1080u);
    EXPECT_EQ(WordAt(cfg, 108u), 41u); // the H.264 level of 1080p30
    EXPECT_EQ(WordAt(cfg, 288u), stm); // the handle VIO knows the encoder by
    EXPECT_EQ(JBXV_Enc_IsReady(stm - VIDEO_LOC_STREAM_FIRST), 1u);
    EXPECT_EQ(WordAt(cfg, 80u), 4000000u); // bit rate
    EXPECT_TRUE(Lines().Contains("set enc format subMsgId:0 Param2:48"));
    // Taken down again, as main control deletes the stream: VSPC passes the delete on and task
    // VIO takes the encoder's picture off.
    ASSERT_EQ(VIO_SetCaptureDisconnect(kScreen, stm, 0u), 0);
    VioBarrier();
    InboxOf(TASKIDX_SWHV).Clear();
    JBXV_sm_p(&m_stJbxvMcConfSem);
    EXPECT_EQ(JBXV_MC_DeleteEnc(stm, 0u), 0u);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !CodecGot(kDeleteEnc).empty(); }, 30000));
    // Main control's own steps of the delete: the capture told by the port, and the stream's
    // local and remote send routes closed at the switch task.
    EXPECT_TRUE(Lines().Contains("Succeed to Send DisConnect msg to Camera.EncNo[" +
                                 std::to_string(stm - VIDEO_LOC_STREAM_FIRST) + "]"));
    const auto routeDeletes = [stm] {
        std::vector<uintptr_t> p1;
        for (const Got &g : InboxOf(TASKIDX_SWHV).Items()) {
            if (g.msg.usMsgID == SWITCH_MSG_DEL_VIDEO_CHAN && g.msg.usSubMsgID == stm) {
                p1.push_back(g.msg.ulParam1);
            }
        }
        return p1;
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return routeDeletes().size() >= 2u; }, 30000));
    EXPECT_EQ(routeDeletes(), (std::vector<uintptr_t>{0u | (1u << 8), 1u | (1u << 8)}));
    // The codec's own reports carry the configuration's handle word (the stream number); task VIO
    // still finds the encoder by them. An unknown stream number is refused before anything is sent.
    const char *const disconnected = "strmNO[96] Delete enc, need to disconnect EncEngine";
    const size_t updates = Lines().Count("Enc is updated");
    const size_t disconnects = Lines().Count(disconnected);
    const size_t streamLines = Lines().Count("strmNO[");
    ASSERT_EQ(JBXV_CodecCallback(static_cast<int>(WordAt(cfg, 288u)), 0x4015, 0), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Count("Enc is updated") > updates; }, 30000));
    ASSERT_EQ(JBXV_CodecCallback(static_cast<int>(WordAt(cfg, 288u)), 0x4014, 0), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Lines().Count(disconnected) == disconnects + 1u; }, 30000));
    EXPECT_EQ(JBXV_CodecCallback(4242, 0x4014, 0), 1);
    EXPECT_EQ(JBXV_CodecCallback(4242, 0x4015, 0), 1);
    // The encoder engine gone, VIO is told with the encoder's handle through the media control's
    // feedback, as the codec side reports it.
    JBXV_MC_GetMsgFxnFeedbackVIO()(reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(stm)), 0u, 0x4014u, nullptr);
    VioBarrier();
    EXPECT_EQ(CodecGot(kCreateEnc).size(), 1u);
    EXPECT_EQ(Lines().Count(disconnected), disconnects + 2u);
    EXPECT_EQ(Lines().Count("strmNO["), streamLines + 2u);
}

// A UVC stream's north parameters: the input, its size and rate, the port id (32000: preview).
struct UvcNorth {
    uint32_t word[16];
};
UvcNorth North(uint32_t inEng, uint32_t w, uint32_t h, uint32_t fps, uint32_t portId)
{
    UvcNorth n{};
    n.word[0] = 1u; // port type
    n.word[1] = 1u; // media type
    n.word[2] = inEng;
    n.word[4] = fps;
    n.word[5] = w;
    n.word[6] = h;
    n.word[7] = portId;
    return n;
}

void OpenInput(uint32_t inEng)
{
    VIO_S_VI_PORT_PARAM vi{};
    vi.ucVideoPixel = 57u;
    vi.ucFrameRate = 30u;
    vi.uwWidth = 1920u;
    vi.uwHeight = 1080u;
    ASSERT_EQ(VIO_OpenViPort(inEng), 0);
    ASSERT_EQ(VIO_SetViParam(inEng, &vi), 0);
}

// What the codec task got since the last look: message ids and, for parameters, the record.
std::vector<Got> CodecSince(size_t *seen)
{
    const std::vector<Got> all = InboxOf(TASKIDX_VCODEC).Items();
    std::vector<Got> out;
    for (size_t i = *seen; i < all.size(); ++i) {
        if (all[i].msg.usMsgID >= 0x205bu && all[i].msg.usMsgID <= 0x205eu) {
            out.push_back(all[i]);
        }
    }
    *seen = all.size();
    return out;
}

TEST_F(VioChainTest, UvcStreamsStatusesAndTheirMessagesToTheCodecTask)
{
    OpenInput(kScreen);
    OpenInput(29u);
    ASSERT_EQ(VIO_SetUvcInit(), 0u);
    VioBarrier();
    size_t seen = InboxOf(TASKIDX_VCODEC).Items().size();
    // Stream 8 is no stream.
    EXPECT_EQ(VIO_LogicCtrlOpenUVCPort(8u), 1);
    EXPECT_EQ(VIO_LogicCtrlStartUVCPort(8u), 1);
    EXPECT_TRUE(Lines().Contains("uvcStmNo (8) exceeds the limit (UVC_MAX_STM_NUM)."));
    // Open, open again: still open.
    Lines().Clear();
    ASSERT_EQ(VIO_OpenUVCPort(0u), 0u);
    ASSERT_EQ(VIO_OpenUVCPort(0u), 0u);
    VioBarrier();
    EXPECT_TRUE(Lines().Contains("The uvcStmNo has been enabled."));
    EXPECT_EQ(VioUvcStatus(0u), 4u);
    // Parameters, then the start: the output is set and the parameters go to the codec task.
    UvcNorth n = North(kScreen, 1920u, 1080u, 30u, 1u);
    ASSERT_EQ(VIO_SetUVCParam(0u, &n), 0u);
    VioBarrier();
    EXPECT_EQ(VioUvcStatus(0u), 0u);
    ASSERT_EQ(VIO_StartUVCStm(0u), 0u);
    VioBarrier();
    EXPECT_EQ(VioUvcStatus(0u), 5u);
    std::vector<Got> got = CodecSince(&seen);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x205cu);
    ASSERT_EQ(got[0].data.size(), 112u);
    EXPECT_EQ(got[0].data[0], 1u);                 // enabled
    EXPECT_EQ(WordAt(got[0].data, 4u), 0u);        // stream 0
    EXPECT_EQ(WordAt(got[0].data, 8u), 19u);       // its output engine
    EXPECT_EQ(WordAt(got[0].data, 32u), kScreen);  // the input
    EXPECT_EQ(WordAt(got[0].data, 20u), 57u);      // 1080p
    const uint32_t outImg = WordAt(got[0].data, 12u);
    ASSERT_LT(outImg, VIO_E_IMAGE_TYPE_BUTT);
    EXPECT_EQ(g_stVioState.image[outImg].bEnable, 1u);
    EXPECT_EQ(g_stVioState.image[outImg].encLinkNum, 10000u);
    EXPECT_EQ(g_stVioState.image[outImg].subImg[0].imgType, VIO_LogicCtrlViGetImgType(kScreen));
    // Running, only a new frame rate: the output is set again and the record goes as an update.
    n = North(kScreen, 1920u, 1080u, 25u, 1u);
    ASSERT_EQ(VIO_SetUVCParam(0u, &n), 0u);
    VioBarrier();
    EXPECT_EQ(VioUvcStatus(0u), 6u);
    EXPECT_EQ(VioUvcPortRecord(0u)->isNeedUpdate, 1u);
    ASSERT_EQ(VIO_StartUVCStm(0u), 0u);
    VioBarrier();
    got = CodecSince(&seen);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x205bu);
    EXPECT_EQ(WordAt(got[0].data, 40u), 25u);
    EXPECT_EQ(VioUvcStatus(0u), 5u);
    // Running, a new input: the link is rebuilt at the next start of any stream.
    n = North(29u, 1920u, 1080u, 25u, 1u);
    ASSERT_EQ(VIO_SetUVCParam(0u, &n), 0u);
    VioBarrier();
    EXPECT_EQ(VioUvcStatus(0u), 1u);
    ASSERT_EQ(VIO_OpenUVCPort(1u), 0u);
    UvcNorth other = North(kScreen, 1280u, 720u, 30u, 2u);
    ASSERT_EQ(VIO_SetUVCParam(1u, &other), 0u);
    ASSERT_EQ(VIO_StartUVCStm(1u), 0u);
    VioBarrier();
    got = CodecSince(&seen);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x205du); // stream 0 stopped,
    EXPECT_EQ(got[0].msg.ulParam1, 0u);
    EXPECT_EQ(got[1].msg.usMsgID, 0x205cu); // rebuilt on input 29,
    EXPECT_EQ(WordAt(got[1].data, 32u), 29u);
    EXPECT_EQ(got[2].msg.usMsgID, 0x205cu); // then stream 1 itself
    EXPECT_EQ(WordAt(got[2].data, 4u), 1u);
    EXPECT_EQ(VioUvcStatus(0u), 5u);
    EXPECT_EQ(VioUvcStatus(1u), 5u);
    // A 4K preview while conference streams run is held at 1080p.
    ASSERT_EQ(VIO_OpenUVCPort(2u), 0u);
    UvcNorth preview = North(kScreen, 3840u, 2160u, 30u, 32000u);
    ASSERT_EQ(VIO_SetUVCParam(2u, &preview), 0u);
    VioBarrier();
    EXPECT_EQ(VioUvcPortRecord(2u)->resolFormat, 57u);
    EXPECT_EQ(WordAt(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(VioUvcPortRecord(2u)),
                                          reinterpret_cast<const uint8_t *>(VioUvcPortRecord(2u)) + 112u),
                     44u),
              1920u);
    // Starts refused in status 4 and 7, and of a closed port.
    Lines().Clear();
    ASSERT_EQ(VIO_OpenUVCPort(3u), 0u);
    ASSERT_EQ(VIO_StartUVCStm(3u), 0u);
    ASSERT_EQ(VIO_StartUVCStm(4u), 0u);
    VioBarrier();
    EXPECT_TRUE(Lines().Contains("StartUVCPort: uvcStmNo[3] uvcStmStatus[4] error"));
    EXPECT_TRUE(Lines().Contains("uvcParam->isEnabled == (false)."));
    ASSERT_EQ(VIO_SetUvcInit(), 0u);
    ASSERT_EQ(VIO_StartUVCStm(3u), 0u);
    VioBarrier();
    EXPECT_TRUE(Lines().Contains("StartUVCPort: uvcStmNo[3] uvcStmStatus[7] error"));
    EXPECT_TRUE(CodecSince(&seen).empty());
    // Stop and I-frame requests go to the codec task by stream number.
    ASSERT_EQ(VIO_UvcReqIFrame(1u), 0u);
    ASSERT_EQ(VIO_StopUVCStm(1u), 0u);
    ASSERT_EQ(VIO_CloseUVCPort(1u), 0u);
    VioBarrier();
    got = CodecSince(&seen);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x205eu);
    EXPECT_EQ(got[0].msg.ulParam1, 1u);
    EXPECT_EQ(got[1].msg.usMsgID, 0x205du);
    EXPECT_EQ(VioUvcStatus(1u), 4u);
    EXPECT_EQ(VioUvcPortRecord(1u)->isEnabled, 0u);
    for (uint32_t s = 0u; s < 4u; ++s) {
        ASSERT_EQ(VIO_CloseUVCPort(s), 0u);
    }
    VioBarrier();
}

// A decoder of stream 5 created through main control at the real VSPC, which passes the create
// and then the delete on to the codec task.
TEST_F(VioChainTest, DecoderCreatedAndDeletedThroughTheRealVspc)
{
    constexpr uint32_t kDec = 5u;
    const uint32_t local = JBXV_GetLocalCpuId();
    JBXV_StmDec_Initial(kDec);
    JBXV_Dec_Initial(kDec);
    JBXV_Stm_SetEnableIcon(kDec, 1u);
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kDec);
    s->ChannelNo = 9u;
    s->Protocol = 2u;
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kDec);
    p->ulStreamNo = kDec;
    p->H264PT = 106u;
    p->createdFmt = JbxvFmtGroup{57u, 0u, 0u, 30u, 4000000u};
    p->pstDecCpuIdArr.cpuId[0] = local;
    p->pstDecCpuIdArr.actualIndex = 1u;
    const size_t before = CodecGot(0x6001u).size();
    JBXV_sm_p(&m_stJbxvMcConfSem);
    EXPECT_EQ(JBXV_MC_CreateOneDec(kDec, 1u), 0u);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return CodecGot(0x6001u).size() > before; }, 30000));
    const std::vector<Got> created = CodecGot(0x6001u);
    const std::vector<uint8_t> &cfg = created.back().data;
    ASSERT_EQ(cfg.size(), 200u);
    EXPECT_EQ(created.back().msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
    EXPECT_EQ(WordAt(cfg, 0u), kDec);
    EXPECT_EQ(WordAt(cfg, 44u), 2u);   // protocol
    EXPECT_EQ(WordAt(cfg, 80u), 1920u);
    EXPECT_EQ(WordAt(cfg, 84u), 1080u);
    EXPECT_EQ(WordAt(cfg, 172u), local);
    EXPECT_EQ(cfg[188], 1u);          // created anew
    JBXV_Dec_SetReady(kDec, 1u);
    const size_t deletes = CodecGot(0x6003u).size();
    EXPECT_EQ(JBXV_McCodec_DeleteDec(kDec, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return CodecGot(0x6003u).size() > deletes; }, 30000));
    JBXV_Dec_SetReady(kDec, 0u);
    JBXV_StmDec_Initial(kDec);
    JBXV_Dec_Initial(kDec);
}

}  // namespace
}  // namespace vio_chain_test
