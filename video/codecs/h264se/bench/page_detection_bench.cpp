// The page-change detector per picture at 1080p and 2160p against a full-picture SAD of the
// same two pictures in the same run: what sampling twelve strips saves. The pictures alternate
// between two slides, so every picture is a page change and the column search runs to its end
// (the detector's dearest case); a still pair is given too.
#include <cstdlib>
#include <string>
#include <vector>

#include "page_detection.h"
#include "screen_pictures.h"
#include "vyra_bench_ratio.h"

using namespace screenpic;

namespace {

struct Pair {
    uint32_t w, h;
    std::vector<uint8_t> a, b;
};

const Pair &Slides(uint32_t h)
{
    static Pair p1080{1920, 1080, {}, {}}, p2160{3840, 2160, {}, {}};
    Pair &p = h == 1080 ? p1080 : p2160;
    if (p.a.empty()) {
        p.a = Plane(p.w, p.h, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 1); });
        p.b = Plane(p.w, p.h, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 2); });
    }
    return p;
}

void BM_PageDetection(benchmark::State &state)
{
    const Pair &p = Slides(static_cast<uint32_t>(state.range(0)));
    const bool still = state.range(1) != 0;
    auto d = ExtRcPageDetection::Create(0);
    d->InitPageDetection(30, p.w * p.h / 256);
    RcFrameInfo fa = Frame(p.w, p.h, p.w, p.a.data()), fb = Frame(p.w, p.h, p.w, p.b.data());
    uint64_t n = 0;
    for (auto _ : state) {
        JbxvChangeDetectResult r;
        benchmark::DoNotOptimize(d->GetPageChangeResult(still || (n++ & 1) == 0 ? &fa : &fb, &r));
    }
}

void BM_FullPictureSad(benchmark::State &state)
{
    const Pair &p = Slides(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        uint64_t sad = 0;
        const size_t n = p.a.size();
        for (size_t i = 0; i < n; i++) {
            sad += static_cast<uint32_t>(std::abs(static_cast<int>(p.a[i]) - static_cast<int>(p.b[i])));
        }
        benchmark::DoNotOptimize(sad);
    }
}

BENCHMARK(BM_PageDetection)->Args({1080, 0})->Args({2160, 0})->Args({1080, 1})->Args({2160, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPictureSad)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Below 1 the detector is cheaper than one full-picture SAD.
    reporter.PrintRatio("BM_PageDetection/1080/0", "BM_FullPictureSad/1080", "page detection / full SAD, 1080p page change");
    reporter.PrintRatio("BM_PageDetection/2160/0", "BM_FullPictureSad/2160", "page detection / full SAD, 2160p page change");
    reporter.PrintRatio("BM_PageDetection/1080/1", "BM_FullPictureSad/1080", "page detection / full SAD, 1080p still");
    reporter.PrintRatio("BM_PageDetection/2160/1", "BM_FullPictureSad/2160", "page detection / full SAD, 2160p still");
    benchmark::Shutdown();
    return 0;
}
