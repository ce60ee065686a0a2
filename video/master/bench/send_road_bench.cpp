// The whole send road on the real tasks, per packet: an encoded frame of a 1080p30 stream at
// 4 Mbit/s (16 667 bytes, one slice) handed to VSPS as the codec task sends it, packed into
// 1200-byte fragments, each with its trailer to VLCM, copied by VLCM into a switch buffer and sent
// to SWHV as 0x8000, and written by SWHV into the stream's real shared-memory share queue, where
// the bench thread (the engine) reads and releases it. VSPC, VSPS, VLCM, SWHV and SWHV_TIMER are
// booted from a start list; test tasks stand in for main control and the codec task. Against
// the direct road of the switch's own bench in the same run: the OS layer's allocate, copy and
// write of each packet into the same queue, read and released alike.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conf_send_path.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "stmproc_records.h"
#include "swhv_internal.h"
#include "video_service_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"
#include "vyra_video_timer.h"

namespace {

constexpr uint32_t kFrameBytes = 4000000u / 30u / 8u; // 16 666
constexpr uint32_t kSlice = 1200u;
constexpr uint32_t kEncNo = 0u;
constexpr uint32_t kStream = 96u;

std::atomic<bool> g_ready{false};
uint32_t g_queue = 0;
std::vector<uint8_t> g_frame; // the record VSPS is given: header and data
uint32_t g_frameNo = 0;
std::vector<uint8_t> g_packet; // a packet of the same size, for the direct road

// A test task: gives a message's buffer back as the task it stands in for does.
int TestTask(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) != 0) {
        return 1;
    }
    if (msg.usMsgID == VIDEO_ALL_TASK_READY_MSG) {
        g_ready.store(true);
    }
    const uint32_t type = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && msg.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, type, __func__,
                                         __LINE__);
    }
    return 0;
}

int NoOp(TagMsgBlock *)
{
    return 0;
}

void QuickSleep(uint32_t) {}

uint32_t InConf()
{
    return 1u;
}

bool Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType = JBXV_BUFFER_BUTT)
{
    TagJbxvSmsg req{};
    req.ulWithData = bufType < JBXV_BUFFER_BUTT ? 1u : 0u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    return JBXV_SendMsgInSameCpu(sender, receiver, &req) == 0;
}

bool SendCopy(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, const void *rec, uint32_t len,
              uint32_t type)
{
    void *b = JBXV_GetBuffer_FuncLine(type, len + 16u, __func__, __LINE__);
    if (b == nullptr) {
        return false;
    }
    std::memcpy(b, rec, len);
    return Send(sender, receiver, msgId, subId, reinterpret_cast<uintptr_t>(b), len, type);
}

struct Service {
    std::unique_ptr<vyra::test::TempDir> root;
    std::vector<std::unique_ptr<vyra::test::BusTask>> tasks;
    std::thread main;
    bool ok = false;
};

bool WaitUntil(const std::function<bool()> &f)
{
    for (int i = 0; i < 60000; ++i) {
        if (f()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string Item(const char *name, uint32_t type, uint32_t count, uint32_t size)
{
    return std::string("<item name=\"") + name + "\"><needInit>1</needInit><heapId>" + std::to_string(type) +
           "</heapId><count>" + std::to_string(count) + "</count><size>" + std::to_string(size) +
           "</size><isMsc>0</isMsc></item>";
}

bool Boot(Service &s)
{
    s.root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = s.root->path() + "/video";
    std::filesystem::create_directories(cfg);
    for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
        std::filesystem::copy_file(f.path(), cfg + "/" + f.path().filename().string());
    }
    std::filesystem::remove(cfg + "/vyra_video_start_tasks.xml");
    std::ofstream(cfg + "/vyra_video_start_tasks.xml")
        << "<video_start_tasks><chip isMaster=\"true\"><tasks><task>VSPC</task><task>VSPS</task><task>VLCM</task>"
           "<task>SWHV</task><task>SWHV_TIMER</task></tasks></chip></video_start_tasks>";
    std::filesystem::remove(cfg + "/vyra_video_memory_queue.xml");
    std::ofstream(cfg + "/vyra_video_memory_queue.xml")
        << "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">" +
               Item("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) + Item("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
               Item("QSEE", JBXV_BUFFER_QSEE, 1024u, 2048u) + Item("QIEE", JBXV_BUFFER_QIEE, 8u, 262144u) +
               Item("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u) + "</platform></video_memmory_queue>";
    if (VyraOmCustUtilSetCfgPath(s.root->path().c_str(), static_cast<uint32_t>(s.root->path().size())) != 0u ||
        OsMsgInit(VYRA_VIDEO_PROC_NAME) != OS_MSG_OK || OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
        return false;
    }
    s.tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, NoOp));
    for (const char *name : {"VCTL", "VCODEC", "VSPR", "VRMS", "VIO"}) {
        s.tasks.push_back(std::make_unique<vyra::test::BusTask>(name, 10240u, TestTask));
    }
    if (InitVideoConfigPath("") != 0 || VyraVideoInitTerminalInfo() != 0) {
        return false;
    }
    // What main control's start-up does before the tasks run.
    JBXV_InitMcSemaphore();
    JbxvInitCommAdp();
    JbxvInitStm();
    JBXV_StmInit();
    JBXV_InitMsgQue();
    VideoServiceSeamClearQueueInit();
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamNeighbours().isInConf = InConf;
    s.main = std::thread([] { (void)VyraVideoTaskMain(); });
    if (!WaitUntil([] { return g_ready.load(); })) {
        return false;
    }
    (void)VideoServiceSeamSetSleep(nullptr);
    return true;
}

SWHV_ADD_ROUTER Route(uint8_t isLocOrRem, uint32_t handle)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.ucRcvStrmNo = 255u;
    r.ucSndStrmNo = static_cast<uint8_t>(kStream);
    r.ucDir = 1u;
    r.ucProtocol = 2u;
    r.ucType = 96u;
    r.uwRate = 4096u;
    r.shareQHandle = handle;
    return r;
}

// Main control's routes and encoder channel of stream 96: local and remote send with the switch
// between them, the remote one on the share queue; VLCM pointed at the stream.
bool OpenStream()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1u;
    desc.count = 512u;
    if (OsShmAdvancedBuffCreateQueue(&desc, &g_queue) != 0 || OsShmAdvancedInitQueue(g_queue, "engine") != 0 ||
        OsShmAdvancedInitQueue(g_queue, "VIDEO") != 0 || OsShmAdvancedActivateQueue(g_queue, 1) != 0) {
        return false;
    }
    const SWHV_ADD_ROUTER local = Route(0u, 0u);
    const SWHV_ADD_ROUTER remote = Route(1u, g_queue);
    if (!SendCopy(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, kStream, &local, sizeof local,
                  JBXV_BUFFER_QMSG) ||
        !SendCopy(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, kStream, &remote, sizeof remote,
                  JBXV_BUFFER_QMSG) ||
        !Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_VIDEO_SWITCH, 0u,
              static_cast<uintptr_t>(kStream | (kStream << 24)), 1u)) {
        return false;
    }
    StmProcEncConfig enc{};
    enc.udwEncNo = kEncNo;
    enc.udwEncProto = STMPROC_PROTO_H264;
    enc.udwViFramRate = 30u;
    enc.udwEncFrmRate = 30u;
    enc.udwEncBitRate = 4000000u;
    enc.udwIFrameInterval = 2000u;
    enc.udwMaxSliceSize = kSlice;
    enc.udwRTPPacketMode = JBXV_RFC_MODE_FUA_SINGLE;
    enc.stEncCap.udwH264EncPT = 96u;
    enc.stEncCap.udwH264EncProfile = 100u;
    if (!SendCopy(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, 0u, &enc, sizeof enc,
                  JBXV_BUFFER_QMSG)) {
        return false;
    }
    // The switch and VSPC have handled them once their channels are there.
    if (!WaitUntil([] {
            const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(kStream));
            return JBXVStmProcGetOneSendChnMgnt(kEncNo) != nullptr && c != nullptr && c->stmNO == kStream &&
                   SwhvLoad(c->udwSndChanStatus) == 1u;
        })) {
        return false;
    }
    return JbxvSendLcStm(kEncNo, kStream, kStream) == 0u;
}

// One P slice of the frame's size behind a four-byte start code, no zero byte in it.
void MakeFrame()
{
    VyraVideoEncFrameHead h{};
    h.encNo = kEncNo;
    h.payloadLen = kFrameBytes;
    std::vector<uint8_t> data(kFrameBytes);
    data[0] = 0;
    data[1] = 0;
    data[2] = 0;
    data[3] = 1;
    data[4] = 0x41;
    for (size_t i = 5; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(1u + (i * 131u) % 255u);
    }
    g_frame.resize(sizeof h);
    std::memcpy(g_frame.data(), &h, sizeof h);
    g_frame.insert(g_frame.end(), data.begin(), data.end());
}

// The engine's side: reads and releases what the switch wrote until the frame's last packet.
uint32_t ReadFrame()
{
    QueueBuffer *bufs[SWHV_QUE_BULK_MAX];
    uint32_t packets = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const uint32_t n = OsShmAdvancedReadBulkQueue(g_queue, 0u, bufs, SWHV_QUE_BULK_MAX);
        bool last = false;
        for (uint32_t i = 0; i < n; ++i) {
            last = last || (bufs[i]->data[1] & 0x80u) != 0u;
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
        packets += n;
        if (last) {
            return packets;
        }
        if (n == 0u) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return 0u; // the frame's last packet never came
            }
            std::this_thread::yield();
        }
    }
}

uint32_t g_perFrame = 0;

void BM_SendRoadOnTasks(benchmark::State &state)
{
    uint64_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *head = reinterpret_cast<VyraVideoEncFrameHead *>(g_frame.data());
        head->timeStamp = 3000u * ++g_frameNo;
        head->frameSeq = g_frameNo;
        void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIEE, static_cast<uint32_t>(g_frame.size()), __func__, __LINE__);
        if (b == nullptr) {
            state.SkipWithError("no frame buffer");
            break;
        }
        std::memcpy(b, g_frame.data(), g_frame.size());
        state.ResumeTiming();
        if (!Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(b),
                  static_cast<uint32_t>(g_frame.size()), JBXV_BUFFER_QIEE)) {
            state.SkipWithError("send failed");
            break;
        }
        const uint32_t n = ReadFrame();
        if (n == 0u) {
            state.SkipWithError("the frame did not reach the share queue");
            break;
        }
        packets += n;
        g_perFrame = n;
    }
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["packets_per_frame"] = static_cast<double>(g_perFrame);
}
BENCHMARK(BM_SendRoadOnTasks)->UseRealTime();

// The direct road of the switch's own bench: each packet allocated, copied and written into
// the same queue by the OS layer, then read and released.
void BM_DirectShmWrite(benchmark::State &state)
{
    const uint32_t perFrame = g_perFrame != 0u ? g_perFrame : 14u;
    QueueBuffer *bufs[SWHV_QUE_BULK_MAX];
    for (auto _ : state) {
        for (uint32_t p = 0; p < perFrame; ++p) {
            QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(g_queue, 0u);
            if (buf == nullptr) {
                state.SkipWithError("alloc failed");
                return;
            }
            std::memcpy(buf->data, g_packet.data(), g_packet.size());
            buf->len = static_cast<uint32_t>(g_packet.size());
            (void)OsShmAdvancedWriteBulkQueue(g_queue, &buf, 1u);
            const uint32_t n = OsShmAdvancedReadBulkQueue(g_queue, 0u, bufs, SWHV_QUE_BULK_MAX);
            for (uint32_t i = 0; i < n; ++i) {
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perFrame);
}
BENCHMARK(BM_DirectShmWrite)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string map = "sendroad" + std::to_string(getpid());
    vyratest::UnlinkShmWithPrefix(map);
    Service s;
    if (!Boot(s) || OsShmAdvancedQueueServerInit(map.c_str()) == nullptr || !OpenStream()) {
        std::fprintf(stderr, "the send road could not be set up\n");
        return 1;
    }
    MakeFrame();
    g_packet.assign(kSlice + 12u + 2u, 0x5A);
    g_packet[0] = 0x80;
    g_packet[1] = 96;

    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SendRoadOnTasks/real_time", "BM_DirectShmWrite/real_time",
                        "send road on the tasks (VSPS, VLCM, SWHV) / direct shm allocate + copy + write, per packet");

    (void)JbxvStopSendLcStm(kEncNo);
    (void)Swhv_DeleteTimer();
    (void)JBXVStmProcCtrlDeleteTimer();
    (void)JBXV_KillStmSend10MSTimer();
    (void)Jbxv_DeleteWallpaperTime();
    (void)OsMsgDestroy(VYRA_VIDEO_PROC_NAME);
    if (s.main.joinable()) {
        s.main.join();
    }
    s.tasks.clear();
    (void)OsMsgUninit();
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(map);
    return 0;
}
