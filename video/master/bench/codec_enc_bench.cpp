// The encoder side's hot paths against their plain baselines, measured in one run:
// - the H.264 P-frame builder (660-byte header, one copy into a pooled type-6 buffer) for 2 KB
//   and 200 KB outputs against a bare memcpy of the same size into a type-6 buffer;
// - the per-image rate-control monitor tick and I-frame step against an empty per-image hook.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_enc_stream.h"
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

}  // namespace

BENCHMARK(BM_PFrameBuilder)->Arg(2048)->Arg(204800);
BENCHMARK(BM_PlainCopy)->Arg(2048)->Arg(204800);
BENCHMARK(BM_MonitorAndIFrameStep);
BENCHMARK(BM_EmptyImageHook);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per frame: the builder against the one copy it cannot avoid.
    reporter.PrintRatio("BM_PFrameBuilder/2048", "BM_PlainCopy/2048", "P-frame builder / memcpy into a type-6 buffer (2 KB)");
    reporter.PrintRatio("BM_PFrameBuilder/204800", "BM_PlainCopy/204800",
                        "P-frame builder / memcpy into a type-6 buffer (200 KB)");
    reporter.PrintRatio("BM_MonitorAndIFrameStep", "BM_EmptyImageHook",
                        "monitor tick + I-frame step / empty per-image hook");
    return 0;
}
