// 1080p30 screen content at the share's 8192 kbit/s: frames per second of the plug-in's whole
// path (exports to delivery) in both coding modes, against x264 (ultrafast, zerolatency, on one
// thread and on as many sliced threads as the encoder library) at the same rate on the same pictures, and against the encoder library called
// directly with the record the plug-in gives it (the plug-in's own cost: queue, conversion,
// access-unit copy). Each row also gives its achieved rate and mean luma PSNR. The encoder library
// codes such pictures on several threads: run as it stands for the figure a share sees, pinned
// (taskset -c <cpu> h264se_bench) for one core's. With --benchmark_repetitions=N the rows' runs
// are interleaved in a random order (a machine that grows busier for a while slows every row
// alike), and each ratio is printed twice: of the rows' fastest runs and of their mean times.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "h264se_av.h"
#include "h264se_harness.h"
#include "h264se_screen.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_file.h"

namespace {

constexpr uint32_t kFps = 30, kRate = 8192, kFrames = 300, kDistinct = 40, kPsnrEvery = 10;

struct Frames {
    Frames()
    {
        Page page;
        for (uint32_t n = 0; n < kDistinct; ++n) {
            // Allocated as the screen capture allocates its pictures: at their own height.
            pics.emplace_back(new TestPicture(kE2eW, kE2eH, kE2eH));
            Draw(page, pics.back()->frame, n * 3);
            pics.back()->MarkScreen(false); // captured from a screen, each one new
            packed.emplace_back();
            OsvGraphicBufferAddr a;
            OsvGraphicBufferInfo info;
            pics.back()->frame.GetImageAddr(a);
            pics.back()->frame.GetImageInfo(info);
            for (int p = 0; p < 3; ++p) {
                uint32_t pw = p == 0 ? kE2eW : kE2eW / 2, ph = p == 0 ? kE2eH : kE2eH / 2;
                for (uint32_t y = 0; y < ph; ++y) {
                    const uint8_t *row = a.addr[p] + static_cast<size_t>(y) * info.stride[p];
                    packed.back().insert(packed.back().end(), row, row + pw);
                }
            }
        }
    }
    std::vector<std::unique_ptr<TestPicture>> pics;
    std::vector<std::vector<uint8_t>> packed;
};

Frames &TheFrames()
{
    static Frames f;
    return f;
}

// Achieved rate and mean luma PSNR of a stream over `pictures` picture times; unit i carries the
// picture numbered source[i] (frame source[i] % kDistinct): skipped pictures have no unit.
void Judge(benchmark::State &state, const std::vector<std::vector<uint8_t>> &units, const std::vector<uint32_t> &source,
           size_t pictures)
{
    size_t bytes = 0;
    for (const auto &u : units) {
        bytes += u.size();
    }
    double sum = 0;
    int n = 0;
    DecodeEach(units, kE2eW, kE2eH, [&](size_t i, const std::vector<uint8_t> &pic) {
        if (i % kPsnrEvery == 0 && i < source.size()) {
            sum += Psnr(pic, TheFrames().packed[source[i] % kDistinct], static_cast<size_t>(kE2eW) * kE2eH);
            ++n;
        }
    });
    state.counters["kbps"] = static_cast<double>(bytes) * 8.0 / 1000.0 / (static_cast<double>(pictures) / kFps);
    state.counters["psnr"] = n != 0 ? sum / n : 0.0;
}

// The plug-in through its exports; stream type 0 codes in camera mode, 2 in content mode. The
// pictures are marked as a screen's, so a main stream (the share) keeps no picture back.
void BM_Plugin(benchmark::State &state)
{
    uint32_t kind = static_cast<uint32_t>(state.range(0));
    uint32_t profile = static_cast<uint32_t>(state.range(1));
    Frames &frames = TheFrames();
    HandClock::Get().Install();
    H264SeSeamSetLibrary(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        EngineSide::Get().Reset();
        VyraVideoEncAdaptInfo enc = MakeEncoderRecord(1, kE2eW, kE2eH, kFps, kRate, kind);
        enc.encParam.profile = profile;
        if (VyraVideoCreateEncoder(&enc) != 0) {
            state.SkipWithError("create failed");
            return;
        }
        enc.encParam.runFlag = 1;
        VyraVideoUpdateEncParam(&enc);
        auto *encoder = static_cast<H264SwEncoder *>(EncoderManager::GetInstance().GetEncoder(1).get());
        while (!encoder->IsThreadRunning()) {
            std::this_thread::yield();
        }
        state.ResumeTiming();
        std::map<uint64_t, uint32_t> arrivalMs; // the delivery stamp names the picture that arrived then
        for (uint32_t n = 0; n < kFrames; ++n) {
            TestPicture &pic = *frames.pics[n % kDistinct];
            // A picture is fed again only once the plug-in gave it back.
            EngineSide::Get().WaitFor([&](EngineSide &s) {
                return static_cast<size_t>(std::count(s.released.begin(), s.released.end(), &pic.info)) ==
                       n / kDistinct;
            });
            HandClock::Get().Advance(1000000000ull / kFps);
            arrivalMs[uint64_t(1700000000000) + HandClock::Get().ns.load() / 1000000u] = n;
            VyraVideoEncOneImage(&enc, &pic.info);
            EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() >= n + 1; });
        }
        state.PauseTiming();
        VyraVideoDeleteEncoder(&enc);
        std::vector<std::vector<uint8_t>> units;
        std::vector<uint32_t> source;
        for (const auto &u : EngineSide::Get().Units()) {
            units.push_back(u.bytes);
            source.push_back(arrivalMs[u.stamp]);
        }
        Judge(state, units, source, kFrames);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    CodecClockSeamSet(nullptr);
}

// The encoder library called directly, with the control record the plug-in would hand it.
std::vector<std::vector<uint8_t>> *g_libUnits;
std::vector<uint32_t> *g_libSource;
uint32_t g_libPicture;
void LibOutput(unsigned, int, IQV264E_NAL *nal)
{
    // An access unit starts with its SPS (IDR pictures) or with its first flagged unit.
    if (g_libUnits->empty() || nal->type == 7 || (nal->first == 1 && nal->type != 5)) {
        g_libUnits->emplace_back();
        g_libSource->push_back(g_libPicture);
    }
    g_libUnits->back().insert(g_libUnits->back().end(), nal->data, nal->data + nal->size);
}

void BM_Library(benchmark::State &state)
{
    uint32_t kind = static_cast<uint32_t>(state.range(0));
    uint32_t profile = static_cast<uint32_t>(state.range(1));
    Frames &frames = TheFrames();
    void *lib = GetH264SwEncHandle();
    auto create = reinterpret_cast<int (*)(void **, IQV264E_INIT_PARAM *)>(OsDLibrarySym(lib, "IQV264E_Create"));
    auto control = reinterpret_cast<int (*)(void *, IQVVIDEO_ALG_CMD, IQV264E_CTRL_PARAM *)>(
        OsDLibrarySym(lib, "IQV264E_Control"));
    auto encode = reinterpret_cast<int (*)(void *, IQV264E_INARGS *, IQV264E_OUTARGS *)>(
        OsDLibrarySym(lib, "IQV264E_Encode"));
    auto remove = reinterpret_cast<int (*)(void *)>(OsDLibrarySym(lib, "IQV264E_Delete"));
    if (create == nullptr || control == nullptr || encode == nullptr || remove == nullptr) {
        state.SkipWithError("encoder library not found");
        return;
    }
    // The record as the plug-in fills it for these parameters.
    IQV264E_CTRL_PARAM ctrl;
    std::memset(&ctrl, 0, sizeof(ctrl));
    {
        H264SeSeamSetLibrary(nullptr);
        H264SwEncoder probe(0, 2);
        VyraVideoEncAdaptInfo enc = MakeEncoderRecord(2, kE2eW, kE2eH, kFps, kRate, kind);
        enc.encParam.profile = profile;
        probe.Init(enc.encParam);
        probe.SetH264EncCtrlParam(ctrl);
    }
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint32_t> source;
    g_libUnits = &units;
    g_libSource = &source;
    for (auto _ : state) {
        units.clear();
        source.clear();
        IQV264E_INIT_PARAM init;
        std::memset(&init, 0, sizeof(init));
        init.width = kE2eW;
        init.height = kE2eH;
        init.outputFunc = LibOutput;
        void *handle = nullptr;
        create(&handle, &init);
        control(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &ctrl);
        for (uint32_t n = 0; n < kFrames; ++n) {
            const std::vector<uint8_t> &p = frames.packed[n % kDistinct];
            IQV264E_INARGS in;
            std::memset(&in, 0, sizeof(in));
            in.plane[0] = const_cast<uint8_t *>(p.data());
            in.plane[1] = in.plane[0] + kE2eW * kE2eH;
            in.plane[2] = in.plane[1] + kE2eW * kE2eH / 4;
            in.planeStride[0] = kE2eW;
            in.planeStride[1] = in.planeStride[2] = kE2eW / 2;
            IQV264E_OUTARGS out;
            g_libPicture = n;
            encode(handle, &in, &out);
        }
        remove(handle);
        state.PauseTiming();
        Judge(state, units, source, kFrames);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

// The threads the encoder library codes a 1080p picture on: half the processors this process may
// run on, at most four (one when pinned to one core).
int LibraryThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(1, std::min(4, usable / 2));
}

// Argument: x264's threads; 0 codes on the encoder library's count, as sliced threads (the
// zerolatency tune's way of threading, which adds no picture of delay).
void BM_X264(benchmark::State &state)
{
    Frames &frames = TheFrames();
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint32_t> source;
    for (auto _ : state) {
        units.clear();
        source.clear();
        x264_param_t p;
        x264_param_default_preset(&p, "ultrafast", "zerolatency");
        p.i_threads = state.range(0) == 0 ? LibraryThreads() : static_cast<int>(state.range(0));
        p.b_sliced_threads = p.i_threads > 1;
        p.i_width = kE2eW;
        p.i_height = kE2eH;
        p.i_csp = X264_CSP_I420;
        p.i_fps_num = kFps;
        p.i_fps_den = 1;
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = kRate;
        p.rc.i_vbv_max_bitrate = kRate;
        p.rc.i_vbv_buffer_size = kRate;
        p.i_log_level = X264_LOG_NONE;
        p.b_annexb = 1;
        p.b_repeat_headers = 1;
        x264_param_apply_profile(&p, "main");
        x264_t *enc = x264_encoder_open(&p);
        x264_picture_t pic, out;
        x264_picture_init(&pic);
        pic.img.i_csp = X264_CSP_I420;
        pic.img.i_plane = 3;
        for (uint32_t n = 0; n < kFrames; ++n) {
            const std::vector<uint8_t> &f = frames.packed[n % kDistinct];
            pic.img.plane[0] = const_cast<uint8_t *>(f.data());
            pic.img.plane[1] = pic.img.plane[0] + kE2eW * kE2eH;
            pic.img.plane[2] = pic.img.plane[1] + kE2eW * kE2eH / 4;
            pic.img.i_stride[0] = kE2eW;
            pic.img.i_stride[1] = pic.img.i_stride[2] = kE2eW / 2;
            pic.i_pts = n;
            x264_nal_t *nals;
            int count;
            int bytes = x264_encoder_encode(enc, &nals, &count, &pic, &out);
            if (bytes > 0) {
                units.emplace_back(nals[0].p_payload, nals[0].p_payload + bytes);
                source.push_back(static_cast<uint32_t>(out.i_pts));
            }
        }
        x264_encoder_close(enc);
        state.PauseTiming();
        Judge(state, units, source, kFrames);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

// (coding mode, profile): the share's screen is a main stream in camera mode, at the profile the
// room device asks for (Baseline from the shipped devices, High from others); content mode is an
// auxiliary stream's.
void Modes(benchmark::internal::Benchmark *b)
{
    b->Args({0, 66})->Args({0, 100})->Args({2, 66});
}
BENCHMARK(BM_Plugin)->Apply(Modes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Library)->Apply(Modes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X264)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fastest run of each row, as the ratio reporter keeps it, and beside it the mean time per
// picture of all its runs.
class MeanRatioReporter : public vyra::bench::RatioReporter {
public:
    MeanRatioReporter() : RatioReporter(Measure::kPerItem) { KeepFastest(true); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end() &&
                it->second.value > 0) {
                Sum &sum = m_sums[run.benchmark_name()];
                sum.ns += 1e9 / it->second.value;
                ++sum.runs;
            }
        }
    }

    double Mean(const std::string &name) const
    {
        auto it = m_sums.find(name);
        return it == m_sums.end() || it->second.runs == 0 ? 0.0 : it->second.ns / it->second.runs;
    }

    // "ratio <label> = fastest r (mean m of n runs)" when both rows ran.
    void PrintBoth(const std::string &ours, const std::string &base, const std::string &label) const
    {
        const double fast = Time(base) > 0 ? Time(ours) / Time(base) : 0.0;
        const double mean = Mean(base) > 0 ? Mean(ours) / Mean(base) : 0.0;
        if (fast <= 0 || mean <= 0) {
            return;
        }
        std::printf("ratio %s = %.2f fastest, %.2f mean of %u runs\n", label.c_str(), fast, mean,
                    std::min(m_sums.at(ours).runs, m_sums.at(base).runs));
    }

private:
    struct Sum {
        double ns = 0;
        unsigned runs = 0;
    };
    std::map<std::string, Sum> m_sums;
};

} // namespace

int main(int argc, char **argv)
{
    // Repetitions interleaved unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!given) {
        args.insert(args.begin() + 1, interleave);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    MeanRatioReporter reporter;
    vyra::bench::PrintLoadAverage("before the run");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after the run");
    // Time per picture: below 1 the plug-in is faster.
    const std::string tag = "/iterations:1/real_time";
    const std::string x264 = "BM_X264/1" + tag;
    const std::string x264Threads = "BM_X264/0" + tag;
    const struct {
        const char *args, *name;
    } rows[] = {{"0/66", "camera mode, Baseline"}, {"0/100", "camera mode, High"}, {"2/66", "content mode, Baseline"}};
    for (const auto &r : rows) {
        reporter.PrintBoth("BM_Plugin/" + std::string(r.args) + tag, x264, std::string("plug-in / x264, ") + r.name);
    }
    std::printf("threads of the encoder library and of the second x264 row: %d\n", LibraryThreads());
    for (const auto &r : rows) {
        reporter.PrintBoth("BM_Plugin/" + std::string(r.args) + tag, x264Threads,
                           std::string("plug-in / x264 on as many threads, ") + r.name);
    }
    for (const auto &r : rows) {
        reporter.PrintBoth("BM_Library/" + std::string(r.args) + tag, x264, std::string("library / x264, ") + r.name);
    }
    for (const auto &r : rows) {
        reporter.PrintBoth("BM_Plugin/" + std::string(r.args) + tag, "BM_Library/" + std::string(r.args) + tag,
                           std::string("plug-in / library, ") + r.name);
    }
    benchmark::Shutdown();
    return 0;
}
