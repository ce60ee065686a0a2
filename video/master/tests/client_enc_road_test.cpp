// The encoding half of a screen-share stream, from the client's requests to the encoded frames:
// main control VCTL and the codec tasks VCODEC, VENCIMG and VDECSTM booted in the program from a start
// list, the real video client's requests, and test tasks only in the places of the switch SWHV,
// the stream-processing tasks VSPC and VSPS and the capture graph (VIO). The client's create,
// parameters, share queue and start bring the stream into service; the capture graph connects
// its input and main control lays the switch routes at the test SWHV; the encoder's start sends
// the configuration to the test VSPC, which hands it to VCODEC as VSPC does; the capture graph's
// node creation makes the plug-in encoder; pictures go through the image route to VENCIMG, and
// the plug-in's access units reach the test VSPS as encoded frames, unit for unit what it made.
// The same frames, received by a decoder stream, go to the booted VDECSTM; its format report
// reaches the test VSPC, which passes it on to VCTL, and the client's registered function
// receives the stream's decode status. Task VRMS is in neither list: what main control forwards
// to it comes back to the pool.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conf_internal.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_img.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "osvideo_pending.h"
#include "road_support.h"
#include "stmproc_records.h"
#include "swhv_types.h"
#include "timer_seam.h"
#include "video_codec_open_dynamic.h"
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
#include "vyra_video_notify.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"
#include "vyra_video_timer.h"

namespace client_enc_road_test {
namespace {

using namespace video_master_road;
using video_master_test::Lines;
using vyra::test::OutputLines;

constexpr int kFrames = 24;
constexpr uint32_t kInEngine = 0u;  // the capture input the stream is connected to
constexpr uint32_t kLinkId = 700u; // the capture graph's encoder node
constexpr int kForcedKey = 5;      // the picture the client asks a key frame for (the plug-in's own come every 10)

const TestTask kTestTasks[] = {
    {TASKIDX_SWHV, "SWHV", Handler<TASKIDX_SWHV>},
    {TASKIDX_VSPC, "VSPC", Handler<TASKIDX_VSPC>},
    {TASKIDX_VSPS, "VSPS", Handler<TASKIDX_VSPS>},
    {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

std::unique_ptr<vyra::test::TempDir> g_root;
std::string g_plugin;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;

// The capture graph's picture releases, per picture.
std::mutex g_relLock;
std::map<const void *, int> g_releases;

int ReleaseFrame(uint32_t, void *frame)
{
    std::lock_guard<std::mutex> g(g_relLock);
    ++g_releases[frame];
    return 0;
}

// The input/output logic's feedback, registered as VIO registers it at its start (it stays
// registered for the program): the encoder's chosen picture arrives here.
std::atomic<uint32_t> g_encInfo{0u};
void VioFeedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    if (msgId == 700u) {
        ++g_encInfo;
    }
}

// The codec tasks' clock (ms), moved on by hand: the codec's spacing of I-frames is measured on it.
std::atomic<uint32_t> g_codecNow{10000000u};
uint32_t CodecClock()
{
    return g_codecNow.load();
}

// What the client's registered notification function received, in order.
std::mutex g_noteLock;
std::condition_variable g_noteCond;
std::vector<std::pair<uint32_t, Bytes>> g_notes;

int Notify(uint32_t id, void *data, uint32_t length)
{
    Bytes body;
    if (data != nullptr && length != 0u) {
        const auto *p = static_cast<const uint8_t *>(data);
        body.assign(p, p + length);
    }
    {
        std::lock_guard<std::mutex> g(g_noteLock);
        g_notes.emplace_back(id, std::move(body));
    }
    g_noteCond.notify_all();
    return 0;
}

// Waits (generous bound) for the first notification of the id; its body, or nothing.
bool WaitNotice(uint32_t id, Bytes *body)
{
    std::unique_lock<std::mutex> g(g_noteLock);
    bool found = false;
    (void)g_noteCond.wait_for(g, std::chrono::seconds(30), [&] {
        for (const auto &n : g_notes) {
            if (n.first == id) {
                *body = n.second;
                found = true;
            }
        }
        return found;
    });
    return found;
}

// The render graph's side of decoded pictures: their sizes.
std::mutex g_sinkLock;
std::vector<std::pair<uint32_t, uint32_t>> g_sunk;

int PictureSink(uint32_t, uint32_t, void *picture)
{
    const auto *img = static_cast<const tagOS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_sunk.emplace_back(img->width, img->height);
    return 0;
}

// The input/output logic's feedback of the decoder stream (its record's own function).
std::mutex g_decFbLock;
std::vector<uint32_t> g_decFeedback;
void DecFeedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    std::lock_guard<std::mutex> g(g_decFbLock);
    g_decFeedback.push_back(msgId);
}

uint32_t ConfStarted(uint32_t)
{
    return 0u;
}

uint32_t ConfEnded()
{
    return 0u;
}

void QuickSleep(uint32_t) {}

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = video_master_test::WriteServiceConfig(g_root->path(), SHIPPED_VIDEO_CONFIG_DIR,
                                                                  {"VCTL", "VCODEC", "VENCIMG", "VDECSTM"});
    using video_master_test::QueueItem;
    video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 256u, 2048u) +
                                              QueueItem("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
                                              QueueItem("QSEE", JBXV_BUFFER_QSEE, 64u, 2048u) +
                                              QueueItem("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u) +
                                              QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 262144u) +
                                              QueueItem("QWEB", JBXV_BUFFER_QWEB, 2u, 345856u) +
                                              QueueItem("QIHEE", JBXV_BUFFER_QIHEE, 64u, 256u) +
                                              QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
    // The libavcodec test plug-in encodes for both H.264 slots and decodes for the software one.
    g_plugin = g_root->path() + "/avcodec_codec.so";
    std::filesystem::copy_file(std::string(CODEC_TEST_PLUGIN_DIR) + "/vcodec_test_avcodec.so", g_plugin);
    const std::string slots = "<lib codecType=\"1\">" + g_plugin + "</lib><lib codecType=\"2\">" + g_plugin + "</lib>";
    video_master_test::WriteText(cfg + "/" VYRA_VIDEO_CODEC_LIB_XML,
                                 "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc>" + slots +
                                     "</enc><dec><lib codecType=\"1\">" + g_plugin +
                                     "</lib></dec></cpu></codecLibs>\n");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(g_root->path().c_str(), static_cast<uint32_t>(g_root->path().size())), 0u);
}

template <typename F>
F PluginFn(const char *name)
{
    void *h = dlopen(g_plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return nullptr;
    }
    void *f = dlsym(h, name);
    (void)dlclose(h); // the loader keeps it open
    return reinterpret_cast<F>(f);
}

// A synchronous request to VCTL as the video client in this program sends it.
main_ctrl_test::NorthReply Request(uint32_t id, uint32_t p1, uint32_t p2 = 0u, const void *body = nullptr,
                                   uint32_t len = 0u)
{
    return main_ctrl_test::NorthRequestFrom(VYRA_VIDEO_PROC_NAME, id, p1, p2, body, len);
}

// VCTL has handled everything sent to it before: a request it answers comes through behind it.
void VctlBarrier()
{
    ASSERT_TRUE(Request(VYRA_VIDEO_MSG_GET_ENC_PARAM, 0xFFFFu).answered);
}

void Boot()
{
    WriteConfig();
    ASSERT_NO_FATAL_FAILURE(StartTestTasks(g_tasks, kTestTasks));
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamPending().confStart = ConfStarted;
    VideoConfSeamPending().confEnd = ConfEnded;
    vyra_timer::ManagerSetManualTickForTest(true);
    VideoOsVideoSeamPending().encReleaseBuffer = ReleaseFrame;
    VideoOsVideoSeamPending().decProcessBuffer = PictureSink;
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetVctlReadyFlag() == 1u; }, 60000));
    // VCODEC reports its plug-ins' capabilities to main control once they are loaded.
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetCodecTaskInitFlag() == 1u; }, 60000));
    VctlBarrier();
    (void)VideoServiceSeamSetSleep(nullptr);
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VENCIMG);
    // The plug-in stays mapped to the end of the program, the libraries it brought in with it.
    ASSERT_NE(dlopen(g_plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    ASSERT_NE(PluginFn<long (*)(uint8_t *, long)>("VcavTestEncoded"), nullptr);
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(VioFeedback), 0u);
    // The client initialises the service and registers its notification function.
    ASSERT_EQ(VyraVideoInit(), VYRA_VIDEO_OK);
    VyraVideoCallback cb{};
    cb.notifyFunc = Notify;
    ASSERT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    g_booted = true;
}

class Environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_booted) {
            return;
        }
        (void)JBXV_CodecDeleteTimer();
        vyra_timer::ManagerSetManualTickForTest(false);
        (void)OsMsgDestroy(VYRA_VIDEO_PROC_NAME);
        if (g_service.joinable()) {
            g_service.join();
        }
        (void)vyra::test::WaitFor([] { return JbxvMcSeamTaskEnded() != 0u; }, 30000);
        // Port notifications no client was there to take wait for one; they go with the program.
        JbxvMcFlushResendList();
        video_master_test::StopCapture();
        g_tasks.clear();
        (void)OsMsgUninit();
        VideoOsVideoSeamPending().encReleaseBuffer = nullptr;
        VideoOsVideoSeamPending().decProcessBuffer = nullptr;
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// The messages of one id a test task received, in order.
std::vector<Got> OfId(uint32_t task, uint16_t id)
{
    std::vector<Got> out;
    for (const Got &g : InboxOf(task).Items()) {
        if (g.msg.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

uint32_t WordAt(const Bytes &b, size_t word)
{
    uint32_t v = 0u;
    if ((word + 1u) * 4u <= b.size()) {
        std::memcpy(&v, b.data() + word * 4u, sizeof v);
    }
    return v;
}

// The NAL units of an Annex B stream without their start codes (of three or four bytes).
std::vector<Bytes> Units(const Bytes &d)
{
    std::vector<size_t> starts;
    std::vector<size_t> heads;
    for (size_t i = 0; i + 3u <= d.size(); ++i) {
        if (d[i] == 0u && d[i + 1u] == 0u && d[i + 2u] == 1u) {
            starts.push_back(i > 0u && d[i - 1u] == 0u ? i - 1u : i);
            heads.push_back(i + 3u);
            i += 2u;
        }
    }
    std::vector<Bytes> out;
    for (size_t k = 0; k < heads.size(); ++k) {
        const size_t end = k + 1u < starts.size() ? starts[k + 1u] : d.size();
        out.emplace_back(d.begin() + static_cast<long>(heads[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

// One picture of a moving pattern, planar 4:2:0.
Bytes Picture(uint32_t w, uint32_t h, int n)
{
    Bytes p(w * h * 3u / 2u);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            p[y * w + x] = static_cast<uint8_t>(x + y * 3u + static_cast<uint32_t>(n) * 7u);
        }
    }
    for (uint32_t i = w * h; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(128u + static_cast<uint32_t>(n) + (i & 0x0Fu));
    }
    return p;
}

// The client's share queue of the stream, made as the engine makes it; the video service attaches
// when the client hands it over. Gone with the test.
class ShareQueue {
public:
    ShareQueue()
    {
        vyratest::UnlinkShmWithPrefix(Prefix());
        up_ = OsShmAdvancedQueueServerInit(Prefix().c_str()) != nullptr;
        EXPECT_TRUE(up_);
        OsShmQueueDesc desc{};
        desc.sizeClass = 1u;
        desc.count = 16u;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id_), 0);
        EXPECT_EQ(OsShmAdvancedInitQueue(id_, "engine"), 0);
        EXPECT_EQ(OsShmAdvancedActivateQueue(id_, 1), 0);
    }
    ~ShareQueue()
    {
        if (up_) {
            (void)OsShmAdvancedQueueDeinit(nullptr);
        }
        vyratest::UnlinkShmWithPrefix(Prefix());
    }
    ShareQueue(const ShareQueue &) = delete;
    ShareQueue &operator=(const ShareQueue &) = delete;
    uint32_t id() const
    {
        return id_;
    }

private:
    static std::string Prefix()
    {
        return "cer" + std::to_string(getpid());
    }
    bool up_ = false;
    uint32_t id_ = 0u;
};

class ClientEncRoadTest : public ::testing::Test {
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
        video_master_test::CaptureLines();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        {
            std::lock_guard<std::mutex> g(g_relLock);
            g_releases.clear();
        }
        PluginFn<void (*)()>("VcavTestForgetEncoded")();
        pools_.Take();
    }
    void TearDown() override
    {
        // Along the road: what one task still sends on, the next has handled.
        VctlBarrier();
        CodecBarrier(TASKIDX_VENCIMG);
        CodecBarrier(TASKIDX_VCODEC);
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        pools_.ExpectSame();
        JbxvCodecSeamLinkMapClear();
        JbxvCodecSeamSetClock(nullptr);
    }
    PoolCounts pools_;
};

TEST_F(ClientEncRoadTest, ClientStreamIsEncodedForTheSendTaskAndDecodesToTheClientsStatus)
{
    JbxvCodecSeamSetClock(CodecClock);
    // The client's requests: an encoder stream, its H.264 parameters, its share queue, its start.
    const ShareQueue queue;
    const uint32_t kQueue = queue.id();
    const main_ctrl_test::NorthReply created = Request(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    ASSERT_TRUE(created.answered);
    ASSERT_EQ(created.result, 0u);
    ASSERT_EQ(created.data.size(), 4u);
    uint32_t stm = 0u;
    std::memcpy(&stm, created.data.data(), 4u);
    ASSERT_GE(stm, VIDEO_LOC_STREAM_FIRST);
    ASSERT_LT(stm, VIDEO_LOC_STREAM_BUTT);
    VyraVideoEncParam p;
    std::memset(&p, 0, sizeof p);
    p.codecType = 0u; // H.264, software
    p.payloadType = 96u;
    p.width = 640u;
    p.height = 360u;
    p.frameRate = 30u;
    p.bitRate = 2000u;
    p.secType = 0u;
    const int32_t info[4] = {1, 100, 15, 2};
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + 40, info, sizeof info);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, kQueue).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_START, stm).result, 0u);
    // The start reaches the capture graph; nothing is routed before its capture is connected.
    TestTaskBarrier(TASKIDX_VIO);
    const std::vector<Got> starts = OfId(TASKIDX_VIO, 0x400bu);
    ASSERT_EQ(starts.size(), 1u);
    // VIO knows an encoder by the address of its stream's number word and reads the number there.
    ASSERT_EQ(starts[0].msg.ulParam1, reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(stm)));
    EXPECT_EQ(*reinterpret_cast<const uint32_t *>(starts[0].msg.ulParam1), stm);
    TestTaskBarrier(TASKIDX_SWHV);
    EXPECT_TRUE(OfId(TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN).empty());

    // The capture graph connects its input to the stream (a 1080p60 capture): the conference
    // posts "encode one stream" with the client's queue, and VCTL lays the two routes and joins
    // them at the test SWHV and records the port.
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(kInEngine);
    ASSERT_NE(cam, nullptr);
    const JBX_V_CAPTURE_PARAMS savedCap = cam->stCapParams;
    cam->stCapParams.uiWidth = 1920u;
    cam->stCapParams.uiHeight = 1080u;
    cam->stCapParams.uiFrameRate = 60u;
    const uint32_t infoBefore = g_encInfo.load();
    ASSERT_EQ(JbxvSetEncoderConnect(kInEngine, stm), 0u);
    ASSERT_EQ(JbxvCaptureConnect(kInEngine, stm, 0u), 0u);
    VctlBarrier();
    TestTaskBarrier(TASKIDX_SWHV);
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    ASSERT_LT(port, JBXV_ENC_PORT_BUTT);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(port)->ulStreamNo, stm);
    EXPECT_EQ(g_encInfo.load() - infoBefore, 1u) << "the encoder's picture reported to the input/output logic";
    std::vector<Got> routes;
    for (const Got &g : InboxOf(TASKIDX_SWHV).Items()) {
        if (g.msg.usMsgID == SWITCH_MSG_ADD_VIDEO_CHAN || g.msg.usMsgID == SWITCH_MSG_VIDEO_SWITCH) {
            routes.push_back(g);
        }
    }
    ASSERT_EQ(routes.size(), 3u);
    const uint8_t kind = 0u; // the stream type of a main stream
    // Local send channel: {local, type, 0, receive 255, send stream, send, H.264, ...} and the
    // rate of a plain stream, no queue.
    EXPECT_EQ(routes[0].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    EXPECT_EQ(routes[0].msg.usSubMsgID, stm);
    ASSERT_EQ(routes[0].data.size(), 24u);
    EXPECT_EQ(routes[0].data[0], 0u);
    EXPECT_EQ(routes[0].data[1], kind);
    EXPECT_EQ(routes[0].data[3], 255u);
    EXPECT_EQ(routes[0].data[4], stm);
    EXPECT_EQ(routes[0].data[5], 1u);
    EXPECT_EQ(routes[0].data[10], 96u);
    uint16_t rate = 0u;
    std::memcpy(&rate, routes[0].data.data() + 12, sizeof rate);
    EXPECT_EQ(rate, 16000u);
    EXPECT_EQ(WordAt(routes[0].data, 5), 0u);
    // Remote send channel bound to the client's queue.
    EXPECT_EQ(routes[1].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    ASSERT_EQ(routes[1].data.size(), 24u);
    EXPECT_EQ(routes[1].data[0], 1u);
    EXPECT_EQ(routes[1].data[3], 255u);
    EXPECT_EQ(routes[1].data[4], stm);
    EXPECT_EQ(routes[1].data[5], 1u);
    EXPECT_EQ(WordAt(routes[1].data, 5), kQueue);
    // The local channel joined to the remote one.
    EXPECT_EQ(routes[2].msg.usMsgID, SWITCH_MSG_VIDEO_SWITCH);
    EXPECT_EQ(routes[2].msg.ulParam1, stm | (stm << 24));
    EXPECT_EQ(routes[2].msg.ulParam2, 1u);
    EXPECT_TRUE(OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC).empty()) << "no encoder before the start";

    // The encoder's region, CPU and start as the capture graph sets them: the conference sends
    // the encoder's configuration to VSPC on the encoder's CPU.
    JBX_V_IMG_ENCORRENDER_INUT_PARAM region{};
    region.uiWidth = 640u;
    region.uiHeight = 360u;
    ASSERT_EQ(JBX_V_Encoder_SetEncRegion(stm, &region, kLinkId), 0u);
    ASSERT_EQ(JBX_V_Encoder_SetCpuId(stm, JBXV_GetLocalCpuId()), 0u);
    ASSERT_EQ(JBX_V_Encoder_Start(stm, 0u), 0u);
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> creates = OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC);
    ASSERT_EQ(creates.size(), 1u);
    const Bytes &config = creates[0].data;
    ASSERT_EQ(config.size(), sizeof(StmProcEncConfig));
    StmProcEncConfig cfg;
    std::memcpy(&cfg, config.data(), sizeof cfg);
    EXPECT_EQ(cfg.udwEncNo, port);
    EXPECT_EQ(cfg.udwEncCpuId, JBXV_GetLocalCpuId());
    const uint32_t imgNo = WordAt(config, kCfgImgType);
    EXPECT_EQ(imgNo, JBXV_StmEnc_GetImageType(stm));
    EXPECT_EQ(WordAt(config, kCfgOsLinkId), kLinkId);
    EXPECT_EQ(WordAt(config, kCfgHandle), stm);
    const uint32_t w = WordAt(config, kCfgWidth);
    const uint32_t h = WordAt(config, kCfgHeight);
    ASSERT_GT(w, 0u);
    ASSERT_GT(h, 0u);
    ASSERT_EQ(w % 2u, 0u);
    ASSERT_EQ(h % 2u, 0u);
    ASSERT_LE(w * h, 1920u * 1088u);

    // The test VSPC hands the configuration on to VCODEC, which waits for the graph's node.
    {
        void *b = TakeBuffer(JBXV_BUFFER_QMSG, config);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VSPC, TASKIDX_VCODEC, MSG_APP_STMPROC_M3_CREATE_ENC, static_cast<uint16_t>(port),
             reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(config.size()), JBXV_BUFFER_QMSG);
    }
    CodecBarrier(TASKIDX_VCODEC);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(port);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->ready, 1u);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->codecType, static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_SW));
    // The capture graph's encoder node comes up: VCODEC creates the plug-in's encoder.
    ASSERT_EQ(JBXV_CodecNotifyCreateEncCallBack(imgNo, kLinkId, static_cast<int>(JBXV_IMG_OUT_ENC)), 0);
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_EQ(rec->created, 1u);
    ASSERT_NE(rec->encParams.encHandle, nullptr);

    // Pictures along the image route, one at a time: each is routed to VENCIMG, encoded, and its
    // access unit handed to VSPS before the next (the encoded-frame pool is small).
    auto encodedFrames = PluginFn<int (*)()>("VcavTestEncodedFrames");
    std::vector<Bytes> pictures;
    std::vector<tagVyraVideoCodecImgInfo> headers(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        pictures.push_back(Picture(w, h, n));
    }
    for (int n = 0; n < kFrames; ++n) {
        if (n == kForcedKey) {
            // The client asks for a key frame: main control's fast update reaches VSPC on the
            // encoder's CPU, the test VSPC hands it to VCODEC, and the next picture is an I-frame.
            g_codecNow.fetch_add(100000u);
            TestTaskBarrier(TASKIDX_VSPC);
            InboxOf(TASKIDX_VSPC).Clear();
            EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, stm).result, 0u);
            VctlBarrier();
            TestTaskBarrier(TASKIDX_VSPC);
            const std::vector<Got> req = OfId(TASKIDX_VSPC, 0x6007u);
            ASSERT_EQ(req.size(), 1u);
            ASSERT_EQ(req[0].data.size(), 108u);
            EXPECT_EQ(WordAt(req[0].data, 0), port);
            void *b = TakeBuffer(JBXV_BUFFER_QMSG, req[0].data);
            ASSERT_NE(b, nullptr);
            Send(TASKIDX_VSPC, TASKIDX_VCODEC, 0x6007u, 0u, reinterpret_cast<uintptr_t>(b), 108u, JBXV_BUFFER_QMSG);
            CodecBarrier(TASKIDX_VCODEC);
        }
        tagVyraVideoCodecImgInfo &hd = headers[static_cast<size_t>(n)];
        std::memset(&hd, 0, sizeof hd);
        hd.imageNo = imgNo;
        hd.videoFrame = pictures[static_cast<size_t>(n)].data();
        hd.width = static_cast<uint16_t>(w);
        hd.height = static_cast<uint16_t>(h);
        ASSERT_EQ(JBXV_IMG_ProcessOsOutputFrame(imgNo, kLinkId, JBXV_IMG_OUT_ENC, &hd), 1u) << "picture " << n;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return encodedFrames() >= n + 1; }, 60000)) << "picture " << n;
        CodecBarrier(TASKIDX_VENCIMG);
        TestTaskBarrier(TASKIDX_VSPS);
    }
    ASSERT_EQ(encodedFrames(), kFrames);
    {
        // Every picture went back to the capture graph once.
        std::lock_guard<std::mutex> g(g_relLock);
        for (const tagVyraVideoCodecImgInfo &hd : headers) {
            EXPECT_EQ(g_releases[&hd], 1);
        }
    }

    // The encoded frames at VSPS: one buffer of the encoded-frame pool per picture, its header
    // naming the encoder port and the payload's length; the payloads in order are what the
    // plug-in encoded, unit for unit (the codec writes every start code with four bytes).
    const std::vector<Got> frames = OfId(TASKIDX_VSPS, VYRA_VIDEO_MSG_ENC_FRAME);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    Bytes carried;
    uint32_t lastSeq = 0u;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Got &f = frames[i];
        EXPECT_EQ(f.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC)) << i;
        EXPECT_EQ(f.bufType, static_cast<uint32_t>(JBXV_BUFFER_QIEE)) << i;
        ASSERT_GT(f.data.size(), sizeof(VyraVideoEncFrameHead)) << i;
        VyraVideoEncFrameHead head;
        std::memcpy(&head, f.data.data(), sizeof head);
        EXPECT_EQ(head.encNo, port) << i;
        ASSERT_EQ(head.payloadLen, f.data.size() - sizeof head) << i;
        EXPECT_GT(head.frameSeq, lastSeq) << i;
        lastSeq = head.frameSeq;
        // I-frames carry their parameter sets: the first, and the one the client asked for.
        if (i == 0u || i == static_cast<size_t>(kForcedKey)) {
            EXPECT_GT(head.spsLen, 0u) << i;
            EXPECT_GT(head.ppsLen, 0u) << i;
        }
        if (i == static_cast<size_t>(kForcedKey) - 1u || i == static_cast<size_t>(kForcedKey) + 1u) {
            EXPECT_EQ(head.spsLen, 0u) << i;
        }
        carried.insert(carried.end(), f.data.begin() + static_cast<long>(sizeof head), f.data.end());
    }
    auto encoded = PluginFn<long (*)(uint8_t *, long)>("VcavTestEncoded");
    Bytes made(static_cast<size_t>(encoded(nullptr, 0)));
    ASSERT_EQ(encoded(made.data(), static_cast<long>(made.size())), static_cast<long>(made.size()));
    EXPECT_EQ(Units(carried), Units(made));
    // And ffmpeg's prober decodes them into as many pictures of the configured size.
    if (vyra::test::HaveCommand("ffprobe")) {
        vyra::test::TempDir dir("encroad");
        const std::string file = dir.path() + "/carried.h264";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(carried.data()), static_cast<std::streamsize>(carried.size()));
        const std::vector<std::string> probe =
            OutputLines("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=width,height,nb_read_frames -of csv=p=0 " +
                        file + " 2>/dev/null");
        ASSERT_EQ(probe.size(), 1u);
        EXPECT_EQ(probe[0], std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(kFrames));
    }

    // The far end's side of the same frames: received by decoder stream 16, whose records the
    // conference holds (one decoding CPU, this one), on a decoder the test VSPC hands to VCODEC.
    // VDECSTM's plug-in decodes them, the format report reaches the test VSPC, which passes it on
    // to VCTL as VSPC does, and the client receives the decode status of the stream.
    constexpr uint32_t kDecNo = 16u;
    JBXV_StmDec_Initial(kDecNo);
    JBXV_Dec_Initial(kDecNo);
    JBXV_Stm_SetEnableIcon(kDecNo, 1u);
    JBXV_StmDec_GetStmCfgInfoPtr(kDecNo)->DecPortNo = static_cast<int32_t>(kDecNo);
    JBXV_StmDec_GetStmInfoPtr(kDecNo)->fxnFeedbackVIO = DecFeedback;
    JbxvDecPortInfo *decPort = JBXV_Dec_GetPortInfoPtr(kDecNo);
    decPort->ulStreamNo = kDecNo;
    decPort->pstDecCpuIdArr.actualIndex = 1u;
    decPort->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    {
        std::lock_guard<std::mutex> g(g_noteLock);
        g_notes.clear();
    }
    {
        std::lock_guard<std::mutex> g(g_decFbLock);
        g_decFeedback.clear();
    }
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        g_sunk.clear();
    }
    JbxvDecProcCfg dec;
    std::memset(&dec, 0, sizeof dec);
    dec.udwDecNo = kDecNo;
    dec.streamType = 2u;
    dec.codecType = 0u; // the north type of the software H.264 slot
    dec.udwDecProto = STMPROC_PROTO_H264;
    dec.frameRate = 30u;
    dec.udwDecImgWidth = w;
    dec.udwDecImgHeight = h;
    dec.OutputMode = 2u;
    dec.osDecPort = 7u;
    dec.outputValue = 9u;
    dec.rsv8 = JBXV_GetLocalCpuId(); // the decoder's CPU
    {
        const auto *d = reinterpret_cast<const uint8_t *>(&dec);
        void *b = TakeBuffer(JBXV_BUFFER_QMSG, Bytes(d, d + sizeof dec));
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VSPC, TASKIDX_VCODEC, MSG_APP_STMPROC_M3_CREATE_DEC, static_cast<uint16_t>(kDecNo),
             reinterpret_cast<uintptr_t>(b), sizeof dec, JBXV_BUFFER_QMSG);
    }
    CodecBarrier(TASKIDX_VCODEC);
    ASSERT_LT(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo)), static_cast<uint32_t>(JBXV_DEC_NUM));
    TestTaskBarrier(TASKIDX_VSPC);
    InboxOf(TASKIDX_VSPC).Clear();
    InboxOf(TASKIDX_SWHV).Clear();
    for (size_t i = 0; i < frames.size(); ++i) {
        VyraVideoEncFrameHead eh;
        std::memcpy(&eh, frames[i].data.data(), sizeof eh);
        JbxvDecFrameHead dh;
        std::memset(&dh, 0, sizeof dh);
        dh.decNo = kDecNo;
        dh.frameId = 1000u + static_cast<uint32_t>(i);
        dh.tsDiff = 3000u;
        dh.frameNo = static_cast<uint32_t>(i) + 1u;
        dh.spsLen = static_cast<uint16_t>(eh.spsLen);
        dh.ppsLen = static_cast<uint16_t>(eh.ppsLen);
        dh.frameSeq = eh.frameSeq;
        Bytes rx(sizeof dh);
        std::memcpy(rx.data(), &dh, sizeof dh);
        rx.insert(rx.end(), frames[i].data.begin() + static_cast<long>(sizeof eh), frames[i].data.end());
        g_codecNow.fetch_add(1000u);
        void *b = TakeBuffer(JBXV_BUFFER_QIDE, rx);
        ASSERT_NE(b, nullptr) << "frame " << i;
        Send(TASKIDX_VSPS, TASKIDX_VDECSTM, MSG_APP_STMPROC_DEC_PACKET, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(rx.size()), JBXV_BUFFER_QIDE);
        CodecBarrier(TASKIDX_VDECSTM);
    }
    TestTaskBarrier(TASKIDX_VSPC);
    std::vector<Got> fmt;
    for (const Got &g : OfId(TASKIDX_VSPC, VID_SUB_REPORT_DEC_FORMAT)) {
        if (g.msg.usSubMsgID == 1u) {
            fmt.push_back(g);
        }
    }
    ASSERT_EQ(fmt.size(), 1u);
    ASSERT_EQ(fmt[0].data.size(), kJbxvDecFmtReportLen);
    {
        void *b = TakeBuffer(JBXV_BUFFER_QMSG, fmt[0].data);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VSPC, TASKIDX_VCTL, VID_SUB_REPORT_DEC_FORMAT, 1u, reinterpret_cast<uintptr_t>(b),
             kJbxvDecFmtReportLen, JBXV_BUFFER_QMSG);
    }
    Bytes status;
    ASSERT_TRUE(WaitNotice(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, &status));
    ASSERT_EQ(status.size(), sizeof(VideoDecodeStatusNotify));
    VideoDecodeStatusNotify st;
    std::memcpy(&st, status.data(), sizeof st);
    EXPECT_EQ(st.streamNo, kDecNo);
    EXPECT_EQ(st.width, w);
    EXPECT_EQ(st.height, h);
    // VCTL has finished the report (its feedback to the input/output logic comes after the notice).
    VctlBarrier();
    {
        std::lock_guard<std::mutex> g(g_decFbLock);
        EXPECT_EQ(g_decFeedback, (std::vector<uint32_t>{711u}));
    }
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        EXPECT_GE(g_sunk.size(), static_cast<size_t>(kFrames - 2));
        for (const auto &size : g_sunk) {
            EXPECT_EQ(size, std::make_pair(w, h));
        }
    }
    // The switch is told the stream's frame rate whatever the report said.
    TestTaskBarrier(TASKIDX_SWHV);
    EXPECT_EQ(OfId(TASKIDX_SWHV, 0x800Du).size(), 1u);
    Send(TASKIDX_VSPC, TASKIDX_VCODEC, 0x6003u, 0u, kDecNo, 0u);
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VDECSTM);
    EXPECT_GE(JBXV_CodecGetDecIdxByDecNo(static_cast<int>(kDecNo)), static_cast<uint32_t>(JBXV_DEC_NUM));
    JBXV_StmDec_Initial(kDecNo);
    JBXV_Dec_Initial(kDecNo);

    // The client deletes the stream: main control takes both switch channels away and deletes
    // the encoder on VSPC, which hands the deletion on to VCODEC: the plug-in's encoder goes.
    InboxOf(TASKIDX_SWHV).Clear();
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_STOP, stm).result, 0u);
    EXPECT_EQ(Request(VYRA_VIDEO_MSG_ENC_DELETE, stm).result, 0u);
    // The deletion comes through the capture graph, which passes it on to main control.
    TestTaskBarrier(TASKIDX_VIO);
    const std::vector<Got> delReq = OfId(TASKIDX_VIO, 0x402eu);
    ASSERT_EQ(delReq.size(), 1u);
    EXPECT_EQ(delReq[0].msg.ulParam1, stm);
    Send(TASKIDX_VIO, TASKIDX_VCTL, 0x2023u, 0u, delReq[0].msg.ulParam1, 0u);
    VctlBarrier();
    TestTaskBarrier(TASKIDX_SWHV);
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> dels = OfId(TASKIDX_SWHV, SWITCH_MSG_DEL_VIDEO_CHAN);
    ASSERT_EQ(dels.size(), 2u);
    for (const Got &d : dels) {
        EXPECT_EQ(d.msg.usSubMsgID, stm);
        EXPECT_EQ((d.msg.ulParam1 >> 8) & 0xFFu, 1u) << "the send direction";
    }
    EXPECT_NE(dels[0].msg.ulParam1 & 0xFFu, dels[1].msg.ulParam1 & 0xFFu) << "the local and the remote channel";
    const std::vector<Got> vspcDel = OfId(TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC);
    ASSERT_EQ(vspcDel.size(), 1u);
    EXPECT_EQ(WordAt(vspcDel[0].data, 0), port);
    {
        void *b = TakeBuffer(JBXV_BUFFER_QMSG, vspcDel[0].data);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VSPC, TASKIDX_VCODEC, MSG_APP_STMPROC_M3_DELETE_ENC, static_cast<uint16_t>(port),
             reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(vspcDel[0].data.size()), JBXV_BUFFER_QMSG);
    }
    CodecBarrier(TASKIDX_VCODEC);
    EXPECT_EQ(rec->created, 0u);
    EXPECT_EQ(rec->ready, 0u);
    EXPECT_EQ(rec->encParams.encHandle, nullptr);
    cam->stCapParams = savedCap;
}

// The wallpaper parameter goes to each slave CPU's VSPC as a copy and the original on to VRMS;
// VRMS is not on this bus, so the send fails and the original comes back to its pool.
TEST_F(ClientEncRoadTest, WallpaperParameterForAnAbsentVrmsComesBackToThePool)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    static uint32_t s_local = 0u;
    s_local = local;
    JbxvMcSeamDecSideCalls().slaveCpus = [](uint32_t *list, uint32_t capacity) -> uint32_t {
        if (capacity == 0u) {
            return 0u;
        }
        list[0] = s_local;
        return 1u;
    };
    Bytes param(kJbxvWallpaperParamLen);
    for (size_t i = 0; i < param.size(); ++i) {
        param[i] = static_cast<uint8_t>(i * 5u + 1u);
    }
    const uint32_t outBefore = Outstanding(JBXV_BUFFER_QMSG);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, param);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_COMMON, TASKIDX_VCTL, 0x2029u, 0u, reinterpret_cast<uintptr_t>(b), kJbxvWallpaperParamLen,
         JBXV_BUFFER_QMSG);
    VctlBarrier();
    JbxvMcSeamDecSideCalls().slaveCpus = nullptr;
    TestTaskBarrier(TASKIDX_VSPC);
    const std::vector<Got> copies = OfId(TASKIDX_VSPC, 0x600Du);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].data, param);
    EXPECT_NE(copies[0].msg.ulParam1, reinterpret_cast<uintptr_t>(b));
    EXPECT_TRUE(Lines().Contains("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VRMS failed!"));
    // The copy VSPC was given and the original both back in the pool.
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QMSG), outBefore);
}

}  // namespace
}  // namespace client_enc_road_test
