// The decoder side's per-picture and per-frame paths against plain baselines measured in the
// same run:
//   JBXV_CodecDecOutput per picture (format check and hand-over to a null render sink)
//   against calling the null sink directly;
//   the intake of one received 1080p frame (gates, NAL scan, slice header, a test plug-in
//   whose decode does nothing) against a memchr scan for start codes over the same bytes,
//   for a P-frame and an IDR frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "buffer_queue_internal.h"
#include "jbxv_codec_dec_ctrl.h"
#include "osvideo_seam.h"
#include "video_codec_open_dynamic.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

int g_sinkCalls = 0;
int NullSink(uint32_t, uint32_t, void *picture)
{
    benchmark::DoNotOptimize(picture);
    ++g_sinkCalls;
    return 0;
}

struct Frame {
    Bytes bytes;
    uint16_t sps = 0;
    uint16_t pps = 0;
};

struct Clip {
    Frame idr;
    Frame p;  // the largest P-frame of the first group
};

// A 1080p clip encoded once per run: the first access unit (SPS, PPS, SEI, IDR) and a P-frame.
Clip MakeClip()
{
    Clip c;
    const std::string path = "/tmp/vyra_codec_dec_bench_" + std::to_string(getpid()) + ".h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
                            "-frames:v 10 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -bf 0 -g 30 "
                            "-x264-params repeat-headers=1:sliced-threads=0 -b:v 5M -threads 1 -f h264 " + path;
    if (std::system(cmd.c_str()) != 0) {
        return c;
    }
    std::ifstream in(path, std::ios::binary);
    Bytes d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (void)std::remove(path.c_str());
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1) {
            starts.push_back(i);
            i += 3;
        }
    }
    std::vector<Frame> frames;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : d.size();
        uint32_t type = d[starts[k] + 4] & 0x1Fu;
        if (frames.empty() || type == 7u || type == 1u) {
            if (frames.empty() || !(type == 1u && frames.back().bytes.empty())) {
                frames.emplace_back();
            }
        }
        Frame &f = frames.back();
        if (type == 7u) {
            f.sps = static_cast<uint16_t>(end - starts[k]);
        } else if (type == 8u) {
            f.pps = static_cast<uint16_t>(end - starts[k]);
        }
        f.bytes.insert(f.bytes.end(), d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    if (frames.size() < 2) {
        return c;
    }
    c.idr = frames[0];
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].bytes.size() > c.p.bytes.size() && frames[i].sps == 0) {
            c.p = frames[i];
        }
    }
    return c;
}

const Clip &GetClip()
{
    static const Clip clip = MakeClip();
    return clip;
}

constexpr uint32_t kDec = 0u;
bool g_ready = false;

// The service's records, heap buffers, the null sink and a loader with the test plug-in as the
// H.264 decoder; decoder 0 created and fed the IDR frame once.
bool Ready()
{
    if (g_ready) {
        return true;
    }
    QueueTable()[JBXV_BUFFER_QIDE].needInit = 0u;
    QueueTable()[JBXV_BUFFER_QMSG].needInit = 0u;
    JBXV_CodecInitAllDecInfo();
    VideoOsVideoSeamTable().decProcessBuffer = NullSink;
    const std::string list = "/tmp/vyra_codec_dec_bench_" + std::to_string(getpid()) + ".xml";
    {
        std::ofstream out(list);
        out << "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"1\">" CODEC_DEC_BENCH_PLUGIN
               "</lib></dec></cpu></codecLibs>\n";
    }
    auto loader = std::make_unique<VyraVideoDlopen>(list.c_str());
    int rc = loader->InitDynamicFunction();
    (void)std::remove(list.c_str());
    if (rc != 0) {
        return false;
    }
    SetDlHandle(loader);
    void *h = dlopen(CODEC_DEC_BENCH_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    auto quiet = h != nullptr ? reinterpret_cast<void (*)(int)>(dlsym(h, "VcodecTestQuietDecode")) : nullptr;
    if (quiet == nullptr) {
        return false;
    }
    quiet(1);
    JbxvDecProcCfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.udwDecNo = kDec;
    cfg.udwDecProto = 2u;
    cfg.codecType = 0u;
    cfg.udwDecImgWidth = 1920u;
    cfg.udwDecImgHeight = 1080u;
    cfg.frameRate = 30u;
    cfg.udwSecCap = 1u;
    cfg.OutputMode = 2u;
    if (JBXV_CodecCreateAppointedDec(JBXV_CodecGetDecMgntByIdx(kDec), &cfg) != 0) {
        return false;
    }
    g_ready = true;
    return true;
}

JBXV_S_MESSAGE Message(const Frame &f, uint32_t frameNo)
{
    uint32_t len = JBXV_DEC_FRAME_HEAD_LEN + static_cast<uint32_t>(f.bytes.size());
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIDE, len, __func__, __LINE__));
    JbxvDecFrameHead h;
    std::memset(&h, 0, sizeof h);
    h.decNo = kDec;
    h.tsDiff = 3000u;
    h.frameNo = frameNo;
    h.spsLen = f.sps;
    h.ppsLen = f.pps;
    std::memcpy(buf, &h, sizeof h);
    std::memcpy(buf + sizeof h, f.bytes.data(), f.bytes.size());
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.usMsgID = MSG_APP_STMPROC_DEC_PACKET;
    m.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    m.ulParam2 = len;
    return m;
}

void BM_DecOutput(benchmark::State &state)
{
    if (!Ready()) {
        state.SkipWithError("no decoder");
        return;
    }
    static tagOS_S_VIDEO_CODEC_IMG_INFO picture{};
    VyraVideoDecImgNotice img{};
    img.picture = &picture;
    img.width = 1920u;
    img.height = 1080u;
    img.colorDepth = 2u;
    img.colorGamut = 1u;
    (void)JBXV_CodecDecOutput(static_cast<int>(kDec), &img);  // the one format report
    for (auto _ : state) {
        benchmark::DoNotOptimize(JBXV_CodecDecOutput(static_cast<int>(kDec), &img));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_NullSinkDirect(benchmark::State &state)
{
    static tagOS_S_VIDEO_CODEC_IMG_INFO picture{};
    auto sink = NullSink;
    benchmark::DoNotOptimize(sink);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sink(7u, 9u, &picture));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void Intake(benchmark::State &state, bool idr)
{
    const Clip &c = GetClip();
    if (c.p.bytes.empty() || !Ready()) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    uint32_t frameNo = 1u;
    JBXV_S_MESSAGE first = Message(c.idr, frameNo);
    JBXV_CodecDealDecPacketMsg(&first);
    const Frame &f = idr ? c.idr : c.p;
    for (auto _ : state) {
        JBXV_S_MESSAGE m = Message(f, ++frameNo);
        JBXV_CodecDealDecPacketMsg(&m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.SetLabel(std::to_string(f.bytes.size()) + " bytes");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The same bytes copied into a frame buffer and scanned for start codes with memchr.
void Scan(benchmark::State &state, bool idr)
{
    const Clip &c = GetClip();
    if (c.p.bytes.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    const Frame &f = idr ? c.idr : c.p;
    Bytes copy(JBXV_DEC_FRAME_HEAD_LEN + f.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data() + JBXV_DEC_FRAME_HEAD_LEN, f.bytes.data(), f.bytes.size());
        size_t found = 0;
        const uint8_t *p = copy.data() + JBXV_DEC_FRAME_HEAD_LEN;
        const uint8_t *end = copy.data() + copy.size();
        while (p < end) {
            const void *hit = std::memchr(p, 1, static_cast<size_t>(end - p));
            if (hit == nullptr) {
                break;
            }
            const auto *q = static_cast<const uint8_t *>(hit);
            found += q >= copy.data() + 2 && q[-1] == 0 && q[-2] == 0 ? 1u : 0u;
            p = q + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_IntakeP(benchmark::State &state)
{
    Intake(state, false);
}
void BM_IntakeIdr(benchmark::State &state)
{
    Intake(state, true);
}
void BM_MemchrP(benchmark::State &state)
{
    Scan(state, false);
}
void BM_MemchrIdr(benchmark::State &state)
{
    Scan(state, true);
}

}  // namespace

BENCHMARK(BM_DecOutput);
BENCHMARK(BM_NullSinkDirect);
BENCHMARK(BM_IntakeP);
BENCHMARK(BM_MemchrP);
BENCHMARK(BM_IntakeIdr);
BENCHMARK(BM_MemchrIdr);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_DecOutput", "BM_NullSinkDirect", "JBXV_CodecDecOutput / null sink called directly (per picture)");
    reporter.PrintRatio("BM_IntakeP", "BM_MemchrP", "intake / memchr scan (1080p P-frame)");
    reporter.PrintRatio("BM_IntakeIdr", "BM_MemchrIdr", "intake / memchr scan (1080p IDR frame)");
    return 0;
}
