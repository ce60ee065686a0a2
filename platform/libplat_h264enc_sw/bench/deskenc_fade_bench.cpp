// The desktop encoder on fades (a slide cross-fading into another, flat panels whose levels change
// picture by picture, a brightening gradient over the whole screen) against x264 (ultrafast,
// zerolatency, one thread each) at the same rate on the same 1080p pictures. Each row gives its
// achieved rate and mean luma PSNR, both streams decoded by libavcodec; printed per pattern are the
// ratio of the time per picture, the PSNR difference and the rate ratio, and the load average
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

constexpr int kW = 1920, kH = 1080, kPictures = 40;
constexpr uint32_t kKbps = 4096;
constexpr int kMinQp = 10; // both encoders within the same bounds

const char *const kNames[] = {"CrossFade", "FlatPanels", "LevelRamp"};

const std::vector<std::vector<uint8_t>> &Pictures(int pattern)
{
    static std::map<int, std::vector<std::vector<uint8_t>>> all;
    auto &v = all[pattern];
    if (v.empty()) {
        desk_test::FadeScene scene(kW, kH, static_cast<desk_test::Fade>(pattern));
        v.resize(kPictures);
        for (int n = 0; n < kPictures; ++n) {
            scene.Draw(n, v[static_cast<size_t>(n)]);
        }
    }
    return v;
}

// Rate and mean luma PSNR of one access unit per picture, decoded by libavcodec.
void Judge(benchmark::State &state, const std::vector<std::vector<uint8_t>> &units, int pattern)
{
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
        psnr += desk_test::LumaPsnrOf(frame->data[0], frame->linesize[0], Pictures(pattern)[i].data(), kW, kH);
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
    const int pattern = static_cast<int>(state.range(0));
    const auto &pics = Pictures(pattern);
    std::vector<std::vector<uint8_t>> units;
    for (auto _ : state) {
        units.clear();
        deskenc::Encoder enc;
        deskenc::Config c;
        c.width = kW;
        c.height = kH;
        c.bitRate = c.maxBitRate = kKbps * 1000u;
        c.minQp = kMinQp;
        c.maxQp = 51;
        c.threads = 1;
        enc.Open(c);
        deskenc::Output out;
        for (const auto &p : pics) {
            enc.Encode(desk_test::PictureOf(p, kW, kH), false, 0, 0, out);
            units.push_back(out.bytes);
        }
    }
    state.SetLabel(kNames[pattern]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    Judge(state, units, pattern);
}

void BM_X264(benchmark::State &state)
{
    const int pattern = static_cast<int>(state.range(0));
    const auto &pics = Pictures(pattern);
    std::vector<std::vector<uint8_t>> units;
    for (auto _ : state) {
        units = desk_test::X264AtRate(pics, kW, kH, kKbps, kMinQp);
    }
    state.SetLabel(kNames[pattern]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    Judge(state, units, pattern);
}

BENCHMARK(BM_Desk)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X264)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    void PrintQuality(const std::string &ours, const std::string &base, const char *name) const
    {
        const auto a = m_counters.find(ours), b = m_counters.find(base);
        if (a == m_counters.end() || b == m_counters.end()) {
            return;
        }
        std::printf("%s at %u kbit/s: desktop encoder %.2f dB at %.0f kbit/s, x264 %.2f dB at %.0f kbit/s: "
                    "PSNR difference %+.2f dB, rate ratio %.3f\n",
                    name, kKbps, a->second.first, a->second.second, b->second.first, b->second.second,
                    a->second.first - b->second.first, a->second.second / b->second.second);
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
    for (int k = 0; k < 3; ++k) {
        const std::string ours = "BM_Desk/" + std::to_string(k) + "/iterations:1/real_time";
        const std::string base = "BM_X264/" + std::to_string(k) + "/iterations:1/real_time";
        reporter.PrintRatio(ours, base, (std::string("time per picture, desktop encoder / x264, ") + kNames[k]).c_str());
        reporter.PrintQuality(ours, base, kNames[k]);
    }
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
