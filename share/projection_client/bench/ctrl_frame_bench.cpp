// Control-channel codec throughput against a plain memcpy of the same bytes:
// - sending: a message with a 16-byte body and one with a 1 KB JSON body, from the sender's
//   entry to the bytes handed to the writer (the writer copies them out);
// - receiving: a read holding 64 compact 16-byte messages (one per frame), and one holding
//   three 1 KB JSON messages, through reassembly and dispatch to a handler.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ctrl_frame.h"
#include "vyra_bench_ratio.h"

namespace {

uint8_t g_sink[8192];

bool GetContext(CtrlFrameSendContext *ctx)
{
    std::memset(ctx, 0, sizeof *ctx);
    ctx->ctrlSocket = 5;
    ctx->serial = 17;
    std::memcpy(ctx->transmitId, "bench-transmit-identifier-0123456789", 36);
    return true;
}

void Write(const uint8_t *frame, uint32_t length)
{
    std::memcpy(g_sink, frame, length);
    benchmark::DoNotOptimize(g_sink);
}

const CtrlFrameChannel kChannel{&GetContext, &Write, nullptr, nullptr};

std::vector<uint8_t> Body(size_t n)
{
    std::vector<uint8_t> b(n, 'j');
    b.back() = 0;
    return b;
}

void BM_Ctrl_Send(benchmark::State &state)
{
    CtrlFrameBindChannel(&kChannel);
    const std::vector<uint8_t> body = Body(size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectionClientSentTlsCtrlMessage(30009, 0, uint32_t(body.size()), body.data()));
    }
    state.SetItemsProcessed(state.iterations());
    CtrlFrameBindChannel(nullptr);
}

// The frame's bytes copied once, as the writer receives them.
void BM_Memcpy_Send(benchmark::State &state)
{
    const std::vector<uint8_t> frame(8 + 12 + 31 + size_t(state.range(0)), 'j');
    for (auto _ : state) {
        std::memcpy(g_sink, frame.data(), frame.size());
        benchmark::DoNotOptimize(g_sink);
    }
    state.SetItemsProcessed(state.iterations());
}

void PutBe32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(uint8_t(v >> s));
    }
}

// One read from the device: 64 compact frames for 16, three JSON frames for 1024.
std::vector<uint8_t> DeviceRead(int64_t kind, int *messages)
{
    std::vector<uint8_t> read;
    const bool compact = kind == 16;
    *messages = compact ? 64 : 3;
    for (int i = 0; i < *messages; ++i) {
        std::vector<uint8_t> block;
        block.insert(block.end(), compact ? "cccc" : "dddd", (compact ? "cccc" : "dddd") + 4);
        const uint16_t id = compact ? 21014 : 31010;
        block.push_back(uint8_t(id >> 8));
        block.push_back(uint8_t(id));
        block.push_back(0);
        block.push_back(0);
        if (compact) {
            PutBe32(block, 1);
            PutBe32(block, uint32_t(i));
        } else {
            const std::vector<uint8_t> json = Body(1024);
            PutBe32(block, uint32_t(json.size()));
            block.insert(block.end(), json.begin(), json.end());
        }
        const uint32_t l = uint32_t(block.size());
        const uint8_t head[8] = {'[', '1', '7', ']', uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24)};
        read.insert(read.end(), head, head + 8);
        read.insert(read.end(), block.begin(), block.end());
    }
    return read;
}

uint32_t g_handled = 0;

uint32_t Count(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    benchmark::DoNotOptimize(data);
    g_handled += length + p1 + p2;
    return 0;
}

void BM_Ctrl_Receive(benchmark::State &state)
{
    int messages = 0;
    const std::vector<uint8_t> read = DeviceRead(state.range(0), &messages);
    CtrlFrameRegisterHandler(21014, &Count);
    CtrlFrameRegisterHandler(31010, &Count);
    static CtrlFrameReassembly rx;
    rx.fill = 0;
    std::atomic<uint32_t> submitted{0}, miss{0}, acked{0};
    const CtrlFrameSessionFlags flags{&submitted, &miss, &acked};
    for (auto _ : state) {
        benchmark::DoNotOptimize(CtrlFrameReceive(&rx, flags, read.data(), uint32_t(read.size())));
    }
    state.SetItemsProcessed(state.iterations() * messages);
    CtrlFrameRegisterHandler(21014, nullptr);
    CtrlFrameRegisterHandler(31010, nullptr);
}

// The read's bytes copied into the reassembly buffer and nothing else.
void BM_Memcpy_Receive(benchmark::State &state)
{
    int messages = 0;
    const std::vector<uint8_t> read = DeviceRead(state.range(0), &messages);
    static CtrlFrameReassembly rx;
    for (auto _ : state) {
        std::memcpy(rx.buffer, read.data(), read.size());
        benchmark::DoNotOptimize(rx.buffer);
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

BENCHMARK(BM_Memcpy_Send)->Arg(16)->Arg(1024);
BENCHMARK(BM_Ctrl_Send)->Arg(16)->Arg(1024);
BENCHMARK(BM_Memcpy_Receive)->Arg(16)->Arg(1024);
BENCHMARK(BM_Ctrl_Receive)->Arg(16)->Arg(1024);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Ctrl_Send/16", "BM_Memcpy_Send/16", "send 16-byte body / memcpy of its frame");
    reporter.PrintRatio("BM_Ctrl_Send/1024", "BM_Memcpy_Send/1024", "send 1 KB JSON / memcpy of its frame");
    reporter.PrintRatio("BM_Ctrl_Receive/16", "BM_Memcpy_Receive/16",
                        "receive 16-byte compact messages / memcpy of the read");
    reporter.PrintRatio("BM_Ctrl_Receive/1024", "BM_Memcpy_Receive/1024",
                        "receive 1 KB JSON messages / memcpy of the read");
    return 0;
}
