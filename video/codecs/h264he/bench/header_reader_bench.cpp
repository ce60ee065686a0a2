// The frame_num check of one access unit against a plain start-code scan of the same bytes
// (memchr for each 00 00 01), on 1080p x264 High-profile units: an intra unit and a delta unit.
#include <cstdint>

#include <x264.h>

#include <cstring>
#include <vector>

#include "h264_header_reader.h"
#include "vyra_bench_ratio.h"

namespace {

struct Units {
    std::vector<uint8_t> spsAndIdr, delta;
};

// One IDR access unit (with its parameter sets) and the delta unit after it, of a noisy 1080p
// picture that moves by a few pixels.
const Units &Stream()
{
    static Units u = [] {
        Units out;
        x264_param_t p;
        x264_param_default_preset(&p, "ultrafast", "zerolatency");
        p.i_log_level = X264_LOG_NONE;
        p.i_width = 1920;
        p.i_height = 1080;
        p.i_threads = 1;
        p.b_cabac = 1;
        p.analyse.b_transform_8x8 = 1;
        p.rc.i_rc_method = X264_RC_CQP;
        p.rc.i_qp_constant = 26;
        p.b_repeat_headers = 1;
        p.b_annexb = 1;
        x264_param_apply_profile(&p, "high");
        x264_t *enc = x264_encoder_open(&p);
        x264_picture_t pic, o;
        x264_picture_alloc(&pic, X264_CSP_I420, 1920, 1080);
        uint32_t seed = 1;
        for (int f = 0; f < 2; ++f) {
            for (int y = 0; y < 1080; ++y) {
                for (int x = 0; x < 1920; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    pic.img.plane[0][y * pic.img.i_stride[0] + x] =
                        static_cast<uint8_t>(((x + f * 4) ^ y) + (seed >> 29));
                }
            }
            std::memset(pic.img.plane[1], 128, static_cast<size_t>(pic.img.i_stride[1]) * 540);
            std::memset(pic.img.plane[2], 128, static_cast<size_t>(pic.img.i_stride[2]) * 540);
            pic.i_pts = f;
            x264_nal_t *nals = nullptr;
            int n = 0;
            int size = x264_encoder_encode(enc, &nals, &n, &pic, &o);
            if (size > 0) {
                (f == 0 ? out.spsAndIdr : out.delta).assign(nals[0].p_payload, nals[0].p_payload + size);
            }
        }
        x264_picture_clean(&pic);
        x264_encoder_close(enc);
        return out;
    }();
    return u;
}

void BM_ParseH26x(benchmark::State &state)
{
    const Units &u = Stream();
    H264HeaderReader reader;
    (void)reader.ParseH26x(u.spsAndIdr.data(), static_cast<unsigned>(u.spsAndIdr.size()));
    const std::vector<uint8_t> &unit = state.range(0) == 0 ? u.spsAndIdr : u.delta;
    for (auto _ : state) {
        // The delta unit's frame_num stays acceptable however often it is checked.
        benchmark::DoNotOptimize(reader.ParseH26x(unit.data(), static_cast<unsigned>(unit.size())));
    }
    state.counters["bytes"] = static_cast<double>(unit.size());
}

void BM_StartCodeScan(benchmark::State &state)
{
    const Units &u = Stream();
    const std::vector<uint8_t> &unit = state.range(0) == 0 ? u.spsAndIdr : u.delta;
    for (auto _ : state) {
        size_t codes = 0;
        const uint8_t *p = unit.data(), *end = unit.data() + unit.size();
        while (p + 3 <= end) {
            const void *z = std::memchr(p, 0, static_cast<size_t>(end - p - 2));
            if (z == nullptr) {
                break;
            }
            p = static_cast<const uint8_t *>(z);
            if (p[1] == 0 && p[2] == 1) {
                ++codes;
            }
            ++p;
        }
        benchmark::DoNotOptimize(codes);
    }
}

BENCHMARK(BM_ParseH26x)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartCodeScan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The check reads headers only and stops at the slice: well below one scan of the unit.
    reporter.PrintRatio("BM_ParseH26x/0", "BM_StartCodeScan/0", "frame_num check / start-code scan, 1080p IDR unit");
    reporter.PrintRatio("BM_ParseH26x/1", "BM_StartCodeScan/1", "frame_num check / start-code scan, 1080p delta unit");
    benchmark::Shutdown();
    return 0;
}
