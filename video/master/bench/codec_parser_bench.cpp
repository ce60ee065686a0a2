// The slice-header readers per slice against libavcodec's parser on the same slices (an
// informative baseline: libavcodec's parser also splits frames and reads more of each header).
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "jbxv_bitstream_parser.h"
#include "vyra_bench_ratio.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
    std::vector<Bytes> slices;  // each with its start code
    Bytes sets;                 // the parameter sets before the first slice
    uint32_t bitsInFrmNum = 0;
    uint32_t bitsInPocLsb = 0;
};

// The stream ffmpeg encodes once per run, cut into NAL units.
Stream Make(bool hevc)
{
    Stream s;
    const std::string path = std::string("/tmp/vyra_codec_parser_bench_") + std::to_string(getpid()) +
                             (hevc ? ".hevc" : ".h264");
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=30 "
                            "-frames:v 300 -pix_fmt yuv420p -preset ultrafast " +
                            std::string(hevc ? "-c:v libx265 -x265-params bframes=0:log-level=error -f hevc "
                                             : "-c:v libx264 -bf 0 -f h264 ") + path;
    if (std::system(cmd.c_str()) != 0) {
        return s;
    }
    std::ifstream in(path, std::ios::binary);
    Bytes d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (void)std::remove(path.c_str());
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : d.size();
        Bytes nal(d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
        size_t sc = nal[2] == 1 ? 3 : 4;
        uint32_t type = hevc ? (nal[sc] >> 1) & 0x3Fu : nal[sc] & 0x1Fu;
        if (!hevc && type == 7 && s.bitsInFrmNum == 0 && k + 1 < starts.size()) {
            Bytes sets(d.begin() + static_cast<long>(starts[k]), d.end());
            H264Parser p;
            VyraVideoCodecIfrmInfo info{};
            if (p.Decode(sets.data(), static_cast<uint32_t>(sets.size())) == 0 && p.GetIfrmInfo(info) == 0) {
                s.bitsInFrmNum = info.bitsInFrmNum;
                s.bitsInPocLsb = info.bitsInPocLsb;
            }
        }
        if (hevc && type == 32 && s.bitsInPocLsb == 0) {
            Bytes sets(d.begin() + static_cast<long>(starts[k]), d.end());
            H265Parser p;
            VyraVideoCodecIfrmInfo info{};
            if (p.Decode(sets.data(), static_cast<uint32_t>(sets.size())) == 0 && p.GetIfrmInfo(info) == 0) {
                s.bitsInPocLsb = info.bitsInPocLsb;
            }
        }
        bool isSet = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
        if (isSet && s.slices.empty()) {
            s.sets.insert(s.sets.end(), nal.begin(), nal.end());
        }
        if ((!hevc && (type == 1 || type == 5)) || (hevc && (type == 1 || type == 19 || type == 20))) {
            s.slices.push_back(std::move(nal));
        }
    }
    return s;
}

const Stream &Get(bool hevc)
{
    static const Stream h264 = Make(false);
    static const Stream h265 = Make(true);
    return hevc ? h265 : h264;
}

void BM_OursH264(benchmark::State &state)
{
    const Stream &s = Get(false);
    if (s.slices.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    H264Parser parser;
    for (auto _ : state) {
        for (const Bytes &slice : s.slices) {
            JBXV_H264_SLICE_HEADER h{};
            benchmark::DoNotOptimize(parser.DecodeSliceHeader(slice.data(), static_cast<uint32_t>(slice.size()),
                                                              {s.bitsInFrmNum, s.bitsInPocLsb}, h));
            benchmark::DoNotOptimize(h.frame_num);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.slices.size()));
}

void BM_OursH265(benchmark::State &state)
{
    const Stream &s = Get(true);
    if (s.slices.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    H265Parser parser;
    for (auto _ : state) {
        for (const Bytes &slice : s.slices) {
            JBXV_H265_SLICE_HEADER h{};
            benchmark::DoNotOptimize(
                parser.DecodeSliceHeader(slice.data(), static_cast<uint32_t>(slice.size()), {s.bitsInPocLsb}, h));
            benchmark::DoNotOptimize(h.slice_pic_order_cnt_lsb);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.slices.size()));
}

void Libavcodec(benchmark::State &state, bool hevc)
{
    const Stream &s = Get(hevc);
    const AVCodecID id = hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (s.slices.empty() || ctx == nullptr) {
        state.SkipWithError("no stream or no libavcodec");
        avcodec_free_context(&ctx);
        return;
    }
    for (auto _ : state) {
        AVCodecParserContext *parser = av_parser_init(id);
        uint8_t *setsOut = nullptr;
        int setsSize = 0;
        (void)av_parser_parse2(parser, ctx, &setsOut, &setsSize, s.sets.data(), static_cast<int>(s.sets.size()),
                               AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        for (const Bytes &slice : s.slices) {
            uint8_t *out = nullptr;
            int outSize = 0;
            benchmark::DoNotOptimize(av_parser_parse2(parser, ctx, &out, &outSize, slice.data(),
                                                      static_cast<int>(slice.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0));
            benchmark::DoNotOptimize(outSize);
        }
        av_parser_close(parser);
    }
    avcodec_free_context(&ctx);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.slices.size()));
}

void BM_LibavcodecH264(benchmark::State &state)
{
    Libavcodec(state, false);
}

void BM_LibavcodecH265(benchmark::State &state)
{
    Libavcodec(state, true);
}

}  // namespace

BENCHMARK(BM_OursH264);
BENCHMARK(BM_LibavcodecH264);
BENCHMARK(BM_OursH265);
BENCHMARK(BM_LibavcodecH265);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    av_log_set_level(AV_LOG_QUIET);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per slice: below 1 means our reader is faster than libavcodec's parser.
    reporter.PrintRatio("BM_OursH264", "BM_LibavcodecH264", "H264Parser::DecodeSliceHeader / av_parser_parse2 (per slice)");
    reporter.PrintRatio("BM_OursH265", "BM_LibavcodecH265", "H265Parser::DecodeSliceHeader / av_parser_parse2 (per slice)");
    return 0;
}
