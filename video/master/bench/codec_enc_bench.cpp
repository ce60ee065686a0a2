// The encoder side's hot paths against their plain baselines, measured in one run:
// - the H.264 P-frame builder (660-byte header, one copy into a pooled type-6 buffer) for 2 KB
//   and 200 KB outputs against a bare memcpy of the same size into a type-6 buffer;
// - the per-image rate-control monitor tick and I-frame step against an empty per-image hook;
// - the whole per-image path (VENCIMG's handler of one image: checks, monitor tick, I-frame
//   step, refresh, parameter update and encode with a null-work test plug-in, the record given
//   back) against a bare round trip of the same 136-byte record through a task on VENCIMG.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_img_msg.h"
#include "osvideo_seam.h"
#include "video_codec_open_dynamic.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_bench_ratio.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

// The shipped configuration with a pool of encoded-frame buffers.
bool Setup()
{
    static const bool ok = [] {
        static vyra::test::TempDir root;
        std::string dir = root.path() + "/video";
        std::filesystem::create_directories(dir);
        for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
            std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
        }
        std::ofstream(dir + "/vyra_video_memory_queue.xml", std::ios::trunc)
            << "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">"
               "<item name=\"QIEE\"><needInit>1</needInit><heapId>6</heapId><count>8</count><size>262144</size>"
               "<isMsc>0</isMsc></item>"
               "<item name=\"QIHEE\"><needInit>1</needInit><heapId>9</heapId><count>8</count><size>256</size>"
               "<isMsc>0</isMsc></item></platform></video_memmory_queue>";
        if (VyraOmCustUtilSetCfgPath(root.path().c_str(), static_cast<uint32_t>(root.path().size())) != 0u ||
            InitVideoConfigPath("") != 0 || VyraVideoInitTerminalInfo() != 0) {
            return false;
        }
        JBXV_InitMsgQue();
        return JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE) != 0u;
    }();
    return ok;
}

JbxvEncMgnt *Record()
{
    JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(0u);
    std::memset(r, 0, sizeof *r);
    r->encNo = 0u;
    r->timeStep = 3000u;
    r->config[kCfgEncFrmRate] = 30u;
    return r;
}

void BM_PFrameBuilder(benchmark::State &state)
{
    if (!Setup()) {
        state.SkipWithError("no type-6 pool");
        return;
    }
    JbxvEncMgnt *r = Record();
    std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5A);
    VyraVideoCodecEncStreamInfo info{};
    info.pStmBuffer = frame.data();
    info.stmBuffSize = static_cast<uint32_t>(frame.size());
    for (auto _ : state) {
        JbxvEncFrameOut out{nullptr, 0u};
        if (JbxvCodecEncOutputSetPFrameParam(r, &info, &out) != 0) {
            state.SkipWithError("builder failed");
            return;
        }
        benchmark::DoNotOptimize(out.buffer);
        (void)JBXV_ReturnBuffer_FuncLine(out.buffer, out.total, JBXV_BUFFER_QIEE, __func__, __LINE__);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_PlainCopy(benchmark::State &state)
{
    if (!Setup()) {
        state.SkipWithError("no type-6 pool");
        return;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        auto *buf = static_cast<uint8_t *>(
            JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIEE, static_cast<uint32_t>(frame.size()), __func__, __LINE__));
        std::memcpy(buf, frame.data(), frame.size());
        benchmark::DoNotOptimize(buf);
        (void)JBXV_ReturnBuffer_FuncLine(buf, static_cast<uint32_t>(frame.size()), JBXV_BUFFER_QIEE, __func__,
                                         __LINE__);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_MonitorAndIFrameStep(benchmark::State &state)
{
    JbxvEncMgnt *r = Record();
    (void)JBXV_CodecInitRcMonitorParam(0u);
    for (auto _ : state) {
        JBXV_CodecRcMonitorTick(r);
        JBXV_CodecFastUpdateRsp(0u, 0u);
        benchmark::DoNotOptimize(r->rc.ulRcPrcTimes);
    }
}

__attribute__((noinline)) void EmptyHook(JbxvEncMgnt *r)
{
    benchmark::DoNotOptimize(r);
}

void BM_EmptyImageHook(benchmark::State &state)
{
    JbxvEncMgnt *r = Record();
    for (auto _ : state) {
        EmptyHook(r);
    }
}

// One encoder of the null-work test plug-in, created from both messages.
bool EncoderReady()
{
    static const bool ok = [] {
        if (!Setup()) {
            return false;
        }
        static vyra::test::TempDir root;
        std::string list = root.path() + "/codec_lib.xml";
        std::ofstream(list) << "<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"1\">" << CODEC_TEST_PLUGIN_DIR
                            << "/vcodec_test_full.so</lib></enc></cpu></codecLibs>";
        auto loader = std::make_unique<VyraVideoDlopen>(list.c_str());
        if (loader->InitDynamicFunction() != 0) {
            return false;
        }
        SetDlHandle(loader);
        JBXV_CodecInitAllEncInfo();
        static uint32_t cfg[JBXV_ENC_CFG_WORDS] = {};
        cfg[kCfgWidth] = 1280u;
        cfg[kCfgHeight] = 720u;
        cfg[kCfgEncFrmRate] = 30u;
        cfg[kCfgInputFrmRate] = 30u;
        cfg[kCfgEncBitRate] = 2000000u;
        cfg[kCfgImgType] = 40u;
        cfg[kCfgOsLinkId] = 700u;
        JBXV_S_MESSAGE create{};
        create.ulParam1 = reinterpret_cast<uintptr_t>(cfg);
        create.ulParam2 = JBXV_ENC_CFG_LEN;
        JBXV_S_MESSAGE node{};
        node.usSubMsgID = 40u;
        node.ulParam1 = 700u;
        node.ulParam2 = 8u;
        return JBXV_CodecDealCreateEnc(&create) == 0 && JBXV_CodecDealOslinkStartEnc(&node) == 0 &&
               JBXV_CodecGetEncMgntByIdx(0u)->created == 1u;
    }();
    return ok;
}

tagVyraVideoCodecImgInfo g_frame{};
std::atomic<uint64_t> g_refused{0u};

JBXV_S_MESSAGE ImageMessage()
{
    auto *rec = static_cast<JbxvImgMsgInfo *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, __func__, __LINE__));
    JBXV_S_MESSAGE m{};
    if (rec == nullptr) {
        return m;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->imgNo = 40u;
    rec->imgHeader = &g_frame;
    rec->osNodeId = 700u;
    m.usMsgID = VIDEO_ENC_IMG;
    m.usSubMsgID = 40u;
    m.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    m.ulParam2 = JBXV_IMG_MSG_LEN;
    return m;
}

void BM_PerImagePath(benchmark::State &state)
{
    if (!EncoderReady()) {
        state.SkipWithError("no encoder");
        return;
    }
    uint64_t refused = g_refused.load();
    for (auto _ : state) {
        JBXV_S_MESSAGE m = ImageMessage();
        JBXV_CodecDealEncImgMsg(&m); // gives the record back
    }
    if (g_refused.load() != refused) {
        state.SkipWithError("images were refused, not encoded");
    }
}

// A task on VENCIMG that only gives the record back and says so.
std::mutex g_echoLock;
std::condition_variable g_echoCond;
uint64_t g_echoed = 0u;

int EchoImage(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m{};
    if (ParseSimpleMsg(msg, &m) == 0 && m.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.ulParam1), m.ulParam2, JBXV_BUFFER_QIHEE, __func__,
                                         __LINE__);
    }
    {
        std::lock_guard<std::mutex> g(g_echoLock);
        ++g_echoed;
    }
    g_echoCond.notify_all();
    return 0;
}

void BM_BareImageRoundTrip(benchmark::State &state)
{
    if (!Setup()) {
        state.SkipWithError("no pools");
        return;
    }
    static const bool bus = OsMsgInit(VYRA_VIDEO_PROC_NAME) == OS_MSG_OK;
    static vyra::test::BusTask task("VENCIMG", 1024u, EchoImage);
    if (!bus || task.RegResult() != OS_MSG_OK) {
        state.SkipWithError("no bus");
        return;
    }
    for (auto _ : state) {
        JBXV_S_MESSAGE m = ImageMessage();
        TagJbxvSmsg req{};
        req.ulWithData = 1u;
        req.ulBuffType = JBXV_BUFFER_QIHEE;
        req.usMsgID = m.usMsgID;
        req.usSubMsgID = m.usSubMsgID;
        req.ulParam1 = m.ulParam1;
        req.ulParam2 = m.ulParam2;
        uint64_t want = 0u;
        {
            std::lock_guard<std::mutex> g(g_echoLock);
            want = g_echoed + 1u;
        }
        if (JBXV_SendMsgInSameCpu(TASKIDX_VIO, TASKIDX_VENCIMG, &req) != 0) {
            state.SkipWithError("send failed");
            return;
        }
        std::unique_lock<std::mutex> l(g_echoLock);
        g_echoCond.wait(l, [&] { return g_echoed >= want; });
    }
}

int NoRelease(uint32_t, void *)
{
    g_refused.fetch_add(1u); // only a refused image is released by the path
    return 0;
}

}  // namespace

BENCHMARK(BM_PerImagePath);
BENCHMARK(BM_BareImageRoundTrip)->UseRealTime();
BENCHMARK(BM_PFrameBuilder)->Arg(2048)->Arg(204800);
BENCHMARK(BM_PlainCopy)->Arg(2048)->Arg(204800);
BENCHMARK(BM_MonitorAndIFrameStep);
BENCHMARK(BM_EmptyImageHook);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    VideoOsVideoSeamTable().encReleaseBuffer = NoRelease;
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per frame: the builder against the one copy it cannot avoid.
    reporter.PrintRatio("BM_PFrameBuilder/2048", "BM_PlainCopy/2048", "P-frame builder / memcpy into a type-6 buffer (2 KB)");
    reporter.PrintRatio("BM_PFrameBuilder/204800", "BM_PlainCopy/204800",
                        "P-frame builder / memcpy into a type-6 buffer (200 KB)");
    reporter.PrintRatio("BM_PerImagePath", "BM_BareImageRoundTrip/real_time",
                        "per-image path / bare round trip of the image record on VENCIMG");
    reporter.PrintRatio("BM_MonitorAndIFrameStep", "BM_EmptyImageHook",
                        "monitor tick + I-frame step / empty per-image hook");
    return 0;
}
