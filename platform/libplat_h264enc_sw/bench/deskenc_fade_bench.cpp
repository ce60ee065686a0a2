// The desktop encoder on fades (a slide cross-fading into another, flat panels whose levels change
// picture by picture, a brightening gradient over the whole screen) against x264 (ultrafast,
// zerolatency, one thread each) at the same rate on the same pictures, 720p at 2048 kbit/s and 1080p
// at 4096 kbit/s. Each row gives its achieved rate and mean luma PSNR, both streams decoded by
// libavcodec; printed per pattern and size are the ratio of the time per picture, the PSNR
// difference, the rate ratio and each encoder's rate against the target, and the load average
// around the runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "deskenc/encoder.h"
#include "deskenc_fade_scene.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kPictures = 40;
struct Size {
    int w, h;
    uint32_t kbps;
    const char *name;
};
const Size kSizes[] = {{1280, 720, 2048, "720p"}, {1920, 1080, 4096, "1080p"}};
constexpr int kMinQp = 10; // both encoders within the same bounds

const char *const kNames[] = {"CrossFade", "FlatPanels", "LevelRamp"};

const std::vector<std::vector<uint8_t>> &Pictures(int pattern, int size)
{
    static std::map<std::pair<int, int>, std::vector<std::vector<uint8_t>>> all;
    auto &v = all[{pattern, size}];
    if (v.empty()) {
        desk_test::FadeScene scene(kSizes[size].w, kSizes[size].h, static_cast<desk_test::Fade>(pattern));
        v.resize(kPictures);
        for (int n = 0; n < kPictures; ++n) {
            scene.Draw(n, v[static_cast<size_t>(n)]);
        }
    }
    return v;
}

// Rate and mean luma PSNR of one access unit per picture, decoded by libavcodec.
void Judge(benchmark::State &state, const std::vector<std::vector<uint8_t>> &units, int pattern, int size)
{
    const int w = kSizes[size].w, h = kSizes[size].h;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    double psnr = 0;
    size_t bytes = 0;
    int decoded = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        std::vector<uint8_t> data(units[i]);
        bytes += data.size();
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = data.data();
        pkt->size = static_cast<int>(units[i].size());
        if (avcodec_send_packet(ctx, pkt) != 0 || avcodec_receive_frame(ctx, frame) != 0) {
            continue;
        }
        psnr += desk_test::LumaPsnrOf(frame->data[0], frame->linesize[0], Pictures(pattern, size)[i].data(), w, h);
        ++decoded;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    state.counters["kbps"] = static_cast<double>(bytes) * 8.0 * 30.0 / kPictures / 1000.0;
    state.counters["psnr"] = decoded != 0 ? psnr / decoded : 0.0;
    state.counters["decoded"] = decoded;
}

void BM_Desk(benchmark::State &state)
{
    const int pattern = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const Size &sz = kSizes[size];
    const auto &pics = Pictures(pattern, size);
    std::vector<std::vector<uint8_t>> units;
    for (auto _ : state) {
        units.clear();
        deskenc::Encoder enc;
        deskenc::Config c;
        c.width = sz.w;
        c.height = sz.h;
        c.bitRate = c.maxBitRate = sz.kbps * 1000u;
        c.minQp = kMinQp;
        c.maxQp = 51;
        c.threads = 1;
        enc.Open(c);
        deskenc::Output out;
        for (const auto &p : pics) {
            enc.Encode(desk_test::PictureOf(p, sz.w, sz.h), false, 0, 0, out);
            units.push_back(out.bytes);
        }
    }
    state.SetLabel(std::string(kNames[pattern]) + " " + sz.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    Judge(state, units, pattern, size);
}

void BM_X264(benchmark::State &state)
{
    const int pattern = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const Size &sz = kSizes[size];
    const auto &pics = Pictures(pattern, size);
    std::vector<std::vector<uint8_t>> units;
    for (auto _ : state) {
        units = desk_test::X264AtRate(pics, sz.w, sz.h, sz.kbps, kMinQp);
    }
    state.SetLabel(std::string(kNames[pattern]) + " " + sz.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    Judge(state, units, pattern, size);
}

BENCHMARK(BM_Desk)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X264)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each row's counters for the comparison printed after the runs.
class FadeReporter : public vyra::bench::RatioReporter {
public:
    FadeReporter() : RatioReporter(Measure::kPerItem) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            m_counters[r.benchmark_name()] = {r.counters.at("psnr").value, r.counters.at("kbps").value};
        }
        RatioReporter::ReportRuns(runs);
    }
    void PrintQuality(const std::string &ours, const std::string &base, const std::string &name, uint32_t kbps) const
    {
        const auto a = m_counters.find(ours), b = m_counters.find(base);
        if (a == m_counters.end() || b == m_counters.end()) {
            return;
        }
        std::printf("%s at %u kbit/s: desktop encoder %.2f dB at %.0f kbit/s, x264 %.2f dB at %.0f kbit/s: "
                    "PSNR difference %+.2f dB, rate ratio %.3f, rate / target %.3f and %.3f\n",
                    name.c_str(), kbps, a->second.first, a->second.second, b->second.first, b->second.second,
                    a->second.first - b->second.first, a->second.second / b->second.second, a->second.second / kbps,
                    b->second.second / kbps);
    }

private:
    std::map<std::string, std::pair<double, double>> m_counters;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    FadeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int size = 0; size < 2; ++size) {
        for (int k = 0; k < 3; ++k) {
            const std::string args = "/" + std::to_string(k) + "/" + std::to_string(size) + "/iterations:1/real_time";
            const std::string name = std::string(kNames[k]) + " " + kSizes[size].name;
            reporter.PrintRatio("BM_Desk" + args, "BM_X264" + args, ("time per picture, desktop encoder / x264, " + name).c_str());
            reporter.PrintQuality("BM_Desk" + args, "BM_X264" + args, name, kSizes[size].kbps);
        }
    }
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
