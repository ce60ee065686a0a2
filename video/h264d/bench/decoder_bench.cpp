// Decoding speed of whole streams held in memory: our decoder through its interface (one NAL
// unit per call), with the SIMD kernel table and with the table forced to the portable kernels,
// against libavcodec's H.264 decoder on one thread (one packet per access unit), in the same
// run. A stream's figures are shown only when our pictures equal libavcodec's.
//
// What is timed is what a receiver does over a share: one decoder, made once with the memory the
// product gives it (the software decoder plug-in's guarded pages), decodes the stream over and
// over (each pass opens with its parameter sets and an IDR picture, as a share's refresh does);
// libavcodec likewise keeps one context. A shared machine's load moves between one benchmark and
// the next, so the ratio that counts is the paired one: each iteration of "paired/<stream>"
// decodes the stream once with each decoder back to back (the order alternating), each timed on
// the thread's own CPU clock, and the median of the iterations' ratios is printed. The "fresh"
// rows make and free both decoders for every pass: what a session's start costs on top, not the
// goal.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "avcodec_oracle.h"
#include "kernels/h264d_arch.h"
#include "sw_codec_callbacks.h"
#include "syntax/h264d_context.h"
#include "tools/desk_stream.h"
#include "tools/x264_stream.h"
#include "vyra_bench_ratio.h"

using namespace h264d_test;

namespace {

void Quiet(void *, int32_t, const char *, ...) {}

struct BenchStream {
    std::string name;
    Stream stream;
    std::vector<std::vector<uint8_t>> units;  // each with its start code
    // One reference-counted packet per access unit, made once: libavcodec takes a reference to
    // each, as our decoder reads the units where they lie, so neither side's time holds a copy.
    std::vector<AVPacket *> packets;
    bool matches = false;
};

std::vector<BenchStream> &Streams()
{
    static std::vector<BenchStream> streams;
    return streams;
}

void *CreateOurs(bool portable)
{
    IQV264D_INIT_PARAM init{nullptr, 30, 0, SoftwareGuardMalloc, SoftwareGuardFree, Quiet};
    void *h = nullptr;
    if (IQV264D_Create(&h, &init) != 0) {
        return nullptr;
    }
    if (portable) {
        auto *ctx = static_cast<h264d::DecObj *>(h);
        h264d::InitArch(&ctx->kernels, &ctx->cpuFlags, 0, Quiet, nullptr);
    }
    return h;
}

// Feeds every unit to a decoder; the MD5s of the returned pictures when md5 is given.
int FeedOurs(void *h, const BenchStream &s, std::vector<std::string> *md5)
{
    int frames = 0;
    for (const auto &unit : s.units) {
        IQV264D_INARGS in{const_cast<uint8_t *>(unit.data()), static_cast<int32_t>(unit.size()), 1};
        IQV264D_OUTARGS out{};
        IQV264D_Decode(h, &in, &out);
        if (out.iHasPicture) {
            frames++;
            if (md5 != nullptr) {
                md5->push_back(PlaneMd5(out.pY, out.iStride, out.iWidth, out.iHeight) +
                               PlaneMd5(out.pU, out.iStride / 2, out.iWidth / 2, out.iHeight / 2) +
                               PlaneMd5(out.pV, out.iStride / 2, out.iWidth / 2, out.iHeight / 2));
            }
        }
    }
    return frames;
}

// A decoder made for the stream, fed every unit once and deleted.
int DecodeOurs(const BenchStream &s, bool portable, std::vector<std::string> *md5)
{
    void *h = CreateOurs(portable);
    if (h == nullptr) {
        return -1;
    }
    const int frames = FeedOurs(h, s, md5);
    IQV264D_Delete(h);
    return frames;
}

AVCodecContext *CreateLibavcodec()
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    c->thread_type = 0;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

// Sends every access unit and takes the pictures out as they come. With drain the decoder gives
// up what it still holds and is flushed for a new stream after; without it the decoder goes on
// into the next pass as into the stream's next IDR picture (the streams have no B pictures, so
// nothing waits for a later access unit).
int FeedLibavcodec(AVCodecContext *c, const BenchStream &s, bool drain)
{
    AVFrame *frame = av_frame_alloc();
    int frames = 0;
    for (size_t i = 0; i <= s.packets.size(); i++) {
        if (i < s.packets.size()) {
            avcodec_send_packet(c, s.packets[i]);
        } else if (drain) {
            avcodec_send_packet(c, nullptr);
        }
        while (avcodec_receive_frame(c, frame) == 0) {
            frames++;
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    if (drain) {
        avcodec_flush_buffers(c);
    }
    return frames;
}

int DecodeLibavcodec(const BenchStream &s)
{
    AVCodecContext *c = CreateLibavcodec();
    if (c == nullptr) {
        return -1;
    }
    const int frames = FeedLibavcodec(c, s, true);
    avcodec_free_context(&c);
    return frames;
}

// One decoder of either side, kept over a benchmark's iterations.
struct Decoders {
    void *ours = nullptr;
    AVCodecContext *theirs = nullptr;
    Decoders(bool makeOurs, bool portable, bool makeTheirs)
    {
        ours = makeOurs ? CreateOurs(portable) : nullptr;
        theirs = makeTheirs ? CreateLibavcodec() : nullptr;
    }
    ~Decoders()
    {
        if (ours != nullptr) {
            IQV264D_Delete(ours);
        }
        avcodec_free_context(&theirs);
    }
    Decoders(const Decoders &) = delete;
    Decoders &operator=(const Decoders &) = delete;
};

// which: 0 ours with the SIMD table, 1 ours with the portable kernels, 2 libavcodec.
void Run(benchmark::State &state, const BenchStream *s, int which)
{
    if (!s->matches) {
        state.SkipWithError("our pictures differ from libavcodec's");
        return;
    }
    Decoders d(which != 2, which == 1, which == 2);
    if (d.ours == nullptr && d.theirs == nullptr) {
        state.SkipWithError("no decoder");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        frames += which == 2 ? FeedLibavcodec(d.theirs, *s, false) : FeedOurs(d.ours, *s, nullptr);
    }
    state.SetItemsProcessed(frames);
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The median of the iterations' ratios (libavcodec's time over ours) by stream name: one
// decoder a side over all iterations (the goal's figures).
std::map<std::string, double> &PairedRatios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

// The same with both decoders made and freed for every pass: decoding plus a session's start
// (the first touch of a new decoder's pages).
std::map<std::string, double> &FreshRatios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

void RunPaired(benchmark::State &state, const BenchStream *s, bool fresh)
{
    if (!s->matches) {
        state.SkipWithError("our pictures differ from libavcodec's");
        return;
    }
    Decoders d(!fresh, false, !fresh);
    if (!fresh && (d.ours == nullptr || d.theirs == nullptr)) {
        state.SkipWithError("no decoder");
        return;
    }
    std::vector<double> ratios;
    double ours = 0, base = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double tOurs = 0, tBase = 0;
        for (int side = 0; side < 2; side++) {
            const bool runOurs = (side == 0) == oursFirst;
            const double start = ThreadSeconds();
            if (runOurs) {
                if (fresh) {
                    DecodeOurs(*s, false, nullptr);
                } else {
                    FeedOurs(d.ours, *s, nullptr);
                }
                tOurs = ThreadSeconds() - start;
            } else {
                if (fresh) {
                    DecodeLibavcodec(*s);
                } else {
                    FeedLibavcodec(d.theirs, *s, false);
                }
                tBase = ThreadSeconds() - start;
            }
        }
        oursFirst = !oursFirst;
        ours += tOurs;
        base += tBase;
        if (tOurs > 0) {
            ratios.push_back(tBase / tOurs);
        }
    }
    if (ratios.empty()) {
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    (fresh ? FreshRatios() : PairedRatios())[s->name] = median;
    state.counters["ours_ms"] = 1e3 * ours / static_cast<double>(state.iterations());
    state.counters["libavcodec_ms"] = 1e3 * base / static_cast<double>(state.iterations());
    state.counters["ratio"] = median;
}

// Adds a stream to the table, judged against libavcodec's pictures once.
void AddStream(const std::string &name, Stream stream)
{
    if (!stream.error.empty()) {
        return;
    }
    BenchStream b;
    b.name = name;
    b.stream = std::move(stream);
    for (const auto &nal : SplitNalUnits(b.stream.bytes.data(), b.stream.bytes.size())) {
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), nal.begin(), nal.end());
        b.units.push_back(unit);
    }
    const auto &aus = b.stream.accessUnits;
    for (size_t i = 0; i < aus.size(); i++) {
        const size_t end = i + 1 < aus.size() ? aus[i + 1] : b.stream.bytes.size();
        AVPacket *packet = av_packet_alloc();
        if (packet == nullptr || av_new_packet(packet, static_cast<int>(end - aus[i])) < 0) {
            av_packet_free(&packet);
            return;
        }
        std::copy(b.stream.bytes.begin() + static_cast<ptrdiff_t>(aus[i]),
                  b.stream.bytes.begin() + static_cast<ptrdiff_t>(end), packet->data);
        b.packets.push_back(packet);
    }
    std::vector<OraclePicture> oracle;
    std::vector<std::string> ours;
    DecodeOurs(b, false, &ours);
    if (OracleDecode(b.stream.bytes, b.stream.accessUnits, &oracle) && oracle.size() == ours.size()) {
        b.matches = true;
        for (size_t i = 0; i < ours.size(); i++) {
            b.matches = b.matches && ours[i] == oracle[i].md5[0] + oracle[i].md5[1] + oracle[i].md5[2];
        }
    }
    Streams().push_back(std::move(b));
}

// Only the streams whose name contains `only` (all of them when it is empty).
void AddStreams(const std::string &only)
{
    struct StreamKind {
        const char *profile;
        const char *params;
        const char *label;
        bool desk;  // the product's desktop encoder (four slices, as it codes 720p and up)
    };
    const StreamKind kinds[] = {{"baseline", "", "desk_cavlc", true},
                                {"baseline", "", "baseline_cavlc", false},
                                {"main", "", "main_cabac", false},
                                {"high", "8x8dct=1", "high_cabac_8x8", false}};
    const int sizes[2][2] = {{1280, 720}, {1920, 1080}};
    for (const auto &size : sizes) {
        for (Content content : {Content::kScreen, Content::kNatural}) {
            for (const StreamKind &kind : kinds) {
                for (int rate : {1, 3}) {
                    StreamSettings st;
                    st.profile = kind.profile;
                    st.preset = "veryfast";
                    st.width = size[0];
                    st.height = size[1];
                    st.frames = 12;
                    st.content = content;
                    const int kbps = rate * size[0] * size[1] / 900;
                    st.params = std::string(kind.params) + (kind.params[0] ? ":" : "") + "bitrate=" + std::to_string(kbps);
                    const std::string name = std::to_string(size[1]) + "p_" +
                                             (content == Content::kScreen ? "screen_" : "natural_") + kind.label +
                                             "_" + std::to_string(kbps) + "k";
                    if (!only.empty() && name.find(only) == std::string::npos) {
                        continue;
                    }
                    AddStream(name, kind.desk ? MakeDeskStream(st, static_cast<uint32_t>(kbps), 4) : MakeStream(st));
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // H264D_BENCH_STREAMS narrows the table to the streams whose name contains it, so that one
    // row can be measured (or profiled) without encoding the others first.
    const char *only = std::getenv("H264D_BENCH_STREAMS");
    AddStreams(only != nullptr ? only : "");
    for (const BenchStream &s : Streams()) {
        benchmark::RegisterBenchmark(("ours_simd/" + s.name).c_str(), Run, &s, 0)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours_portable/" + s.name).c_str(), Run, &s, 1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libavcodec/" + s.name).c_str(), Run, &s, 2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("paired/" + s.name).c_str(), RunPaired, &s, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("fresh/" + s.name).c_str(), RunPaired, &s, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    vyra::bench::PrintLoadAverage("before");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    // Speed ratios (frames per second ours / libavcodec): the goals are 0.8 with the SIMD
    // table and 0.33 with the portable kernels.
    for (const BenchStream &s : Streams()) {
        const double base = reporter.Time("libavcodec/" + s.name);
        const double simd = reporter.Time("ours_simd/" + s.name);
        const double portable = reporter.Time("ours_portable/" + s.name);
        if (base > 0 && simd > 0 && portable > 0) {
            std::printf("%-40s fps ours %.1f (portable %.1f), libavcodec %.1f; ratio simd %.2f, portable %.2f\n",
                        s.name.c_str(), 1e9 / simd, 1e9 / portable, 1e9 / base, base / simd, base / portable);
        } else if (!s.matches) {
            std::printf("%-40s no figure: our pictures differ from libavcodec's\n", s.name.c_str());
        }
    }
    // The paired ratios: the figures the goal is read from.
    double lowest = 0;
    for (const BenchStream &s : Streams()) {
        const auto it = PairedRatios().find(s.name);
        if (it == PairedRatios().end()) {
            continue;
        }
        const std::string &name = it->first;
        const double ratio = it->second;
        std::printf("paired %-40s ratio simd %.2f (one decoder a side, median of back-to-back passes, thread CPU "
                    "time)\n",
                    name.c_str(), ratio);
        lowest = lowest == 0 || ratio < lowest ? ratio : lowest;
    }
    if (lowest > 0) {
        std::printf("paired lowest ratio simd %.2f\n", lowest);
    }
    for (const auto &[name, ratio] : FreshRatios()) {
        std::printf("fresh %-40s ratio simd %.2f (both decoders made and freed for every pass)\n", name.c_str(),
                    ratio);
    }
    for (BenchStream &s : Streams()) {
        for (AVPacket *&packet : s.packets) {
            av_packet_free(&packet);
        }
    }
    return 0;
}
