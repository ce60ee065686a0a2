// One 8 ms capture frame at 48 kHz converted into the channel buffers and handed to the engine
// as frame records (AudSendDevDataToAI), against a plain copy of the same bytes, for a 16-bit
// stereo, a packed 24-bit eight-channel and a float stereo device. The records go to an engine
// callback that only counts them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ai_state.h"
#include "vyra_bench_ratio.h"

namespace {

// Returns the value of AI_ADAPT_OK, as an accepting engine would. Marking the data pointer as used
// keeps the compiler from dropping it, while no sample is read, so the callback adds almost
// nothing to the measured time.
int32_t CountFrame(const AiPutFrameInfo *frame)
{
    benchmark::DoNotOptimize(frame->data);
    return 0xF100;
}

struct Shape {
    uint32_t channels;
    uint32_t format;
    uint32_t itemChannels;
};
// The benchmarks select a row by their range argument, and the label array in main uses the same
// index, so a new shape needs a new label and wider ranges.
const Shape kShapes[] = {{2, 0, 2}, {8, 4, 8}, {2, 9, 2}};

AudPcmDevInfo *Prepare(const Shape &shape)
{
    const uint32_t id = 14;
    AudInPcmCap *cap = &AiCapability().caps[id];
    // Clears what the previous shape left in the record, since all shapes share this one device
    // id.
    memset(cap, 0, sizeof(*cap));
    cap->dev.pcmDevID = id;
    cap->dev.deviceIsUsed = 1;
    cap->itemNum = 1;
    cap->items[0] = AudInItem{30, 1, 0, 0, shape.itemChannels, 0, 16};
    AudPcmDevInfo &d = AiState().devices[id];
    d.pcmDevID = id;
    d.pcmCfg.channels = shape.channels;
    d.pcmCfg.rate = 48000;
    d.pcmCfg.format = shape.format;
    AiState().callBack.putFrameFunc = CountFrame;
    uint8_t *buf = AiState().capBuffer[id];
    for (uint32_t i = 0; i < AI_CAP_BUFFER_BYTES; ++i) {
        buf[i] = static_cast<uint8_t>(i * 37u);
    }
    // The byte pattern would give arbitrary floats, so the buffer is refilled with a ramp inside
    // the normal sample range: index 0 gives -1.0, index 199 gives 0.99, and index 200 starts
    // again at -1.0.
    if (shape.format == 9) {
        auto *f = reinterpret_cast<float *>(buf);
        for (uint32_t i = 0; i < AI_CAP_BUFFER_BYTES / 4; ++i) {
            f[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
        }
    }
    return &d;
}

// With an 8 ms frame, 48000 Hz gives 384 samples per channel, so 16-bit stereo is 384 * 2 * 2 =
// 1536 bytes. Both benchmarks report this size, which makes their throughput comparable.
uint32_t FrameBytes(const Shape &s)
{
    return AudGetMonoSampleNum(48000) * AudGetFormatSize(s.format) * s.channels;
}

void BM_SendDevDataToAI(benchmark::State &state)
{
    const Shape &shape = kShapes[state.range(0)];
    AudPcmDevInfo *d = Prepare(shape);
    for (auto _ : state) {
        AudSendDevDataToAI(d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FrameBytes(shape));
}

void BM_Memcpy(benchmark::State &state)
{
    const Shape &shape = kShapes[state.range(0)];
    const uint32_t bytes = FrameBytes(shape);
    std::vector<uint8_t> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

BENCHMARK(BM_SendDevDataToAI)->DenseRange(0, 2);
BENCHMARK(BM_Memcpy)->DenseRange(0, 2);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char *labels[] = {"2 ch 16-bit", "8 ch 24-bit packed", "2 ch float"};
    for (int i = 0; i < 3; ++i) {
        // The suffix must match the registered argument: "/1" pairs BM_SendDevDataToAI/1 with
        // BM_Memcpy/1.
        std::string arg = "/" + std::to_string(i);
        reporter.PrintRatio("BM_SendDevDataToAI" + arg, "BM_Memcpy" + arg,
                            (std::string("frame conversion and records / memcpy, ") + labels[i]).c_str());
    }
    return 0;
}
