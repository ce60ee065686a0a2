// The switch's send of one 1200-byte packet into a real shared-memory share queue (the
// wrapper's lock and bookkeeping, the gap check and the SVC record) against the OS layer's
// allocate, copy and write done directly, and against the bulk road moving 128 buffers per
// write, all in the same run. The engine side's read and release is part of every loop alike.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "swhv_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"

namespace {

// Binds one switch channel to one shared-memory queue, then times three ways of putting packets on
// that queue. The benchmark bodies share g_queue and g_packet and use them unchecked, so main must
// fill both before it starts the run. A pass that writes ends in DrainOne, so the buffers it took
// are back before the next pass allocates. Results are counted in packets, which makes a pass of
// 128 comparable with a pass of one.
constexpr uint32_t kPacket = 1200;
constexpr uint32_t kBulk = SWHV_QUE_BULK_MAX;
constexpr uint32_t kStream = 30;
constexpr uint32_t kChan = 3;

uint32_t g_queue = 0;
std::vector<uint8_t> g_packet;

// Reads up to 128 entries, the largest write one pass makes, and frees what came back. With
// nothing queued n is zero and the loop does nothing.
void DrainOne()
{
    QueueBuffer *bufs[kBulk];
    const uint32_t n = OsShmAdvancedReadBulkQueue(g_queue, 0u, bufs, kBulk);
    for (uint32_t i = 0; i < n; ++i) {
        (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
    }
}

void BM_SendOnePacket(benchmark::State &state)
{
    uint16_t seq = 0;
    for (auto _ : state) {
        // The sequence number is stored high byte first: 0x0102 puts 1 in byte 2 and 2 in byte 3.
        // It rises by one per pass, so successive packets show no gap, and wraps from 65535 to 0.
        g_packet[2] = static_cast<uint8_t>(seq >> 8);
        g_packet[3] = static_cast<uint8_t>(seq);
        ++seq;
        if (SwhvProcSendOnePacket(kChan, g_packet.data(), kPacket) != 0u) {
            state.SkipWithError("send failed");
            break;
        }
        DrainOne();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SendOnePacket);

void BM_DirectAllocCopyWrite(benchmark::State &state)
{
    for (auto _ : state) {
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(g_queue, 0u);
        if (buf == nullptr) {
            state.SkipWithError("alloc failed");
            break;
        }
        std::memcpy(buf->data, g_packet.data(), kPacket);
        buf->len = kPacket;
        (void)OsShmAdvancedWriteBulkQueue(g_queue, &buf, 1u);
        DrainOne();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DirectAllocCopyWrite);

void BM_BulkWrite128(benchmark::State &state)
{
    QueueBuffer *bufs[kBulk];
    for (auto _ : state) {
        const uint32_t n = OsShmAdvancedMemAllocBulk(g_queue, 0u, bufs, kBulk);
        for (uint32_t i = 0; i < n; ++i) {
            std::memcpy(bufs[i]->data, g_packet.data(), kPacket);
            bufs[i]->len = kPacket;
        }
        (void)OsShmAdvancedWriteBulkQueue(g_queue, bufs, n);
        // The drain comes before the short-count check so that a partial allocation is also read
        // and freed before the loop is left.
        DrainOne();
        if (n != kBulk) {
            state.SkipWithError("bulk alloc short");
            break;
        }
    }
    // Ten passes count as 1280 items, so the time per item is per packet.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBulk);
}
BENCHMARK(BM_BulkWrite128);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The process id in the name keeps concurrent runs on separate maps.
    const std::string map = "swhvbench" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(map.c_str()) == nullptr) {
        std::fprintf(stderr, "the queue map could not be made\n");
        return 1;
    }
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;  // 2560-byte buffers
    desc.count = 512;
    if (OsShmAdvancedBuffCreateQueue(&desc, &g_queue) != 0 || OsShmAdvancedInitQueue(g_queue, "VIDEO") != 0 ||
        OsShmAdvancedActivateQueue(g_queue, 1) != 0) {
        std::fprintf(stderr, "the share queue could not be made\n");
        return 1;
    }
    if (SWHV_ModuleInit() != 0u || SwhvInitStmNoToShareQHandle() != 0u ||
        SwhvSetShareQHandleByStmNo(g_queue, kStream) != 0u) {
        std::fprintf(stderr, "the switch could not be set up\n");
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(kChan);
    // This is the stream number g_queue was registered under above, which ties the channel to that
    // queue.
    chan->stmNO = kStream;
    chan->isLocOrRem = 1;
    SwhvStore(chan->udwSndChanStatus, 1u);
    chan->stSndAttrib.udwProtocol = 2;
    // The packet must have its full size before the run, since BM_SendOnePacket writes bytes 2 and
    // 3 by index.
    g_packet.assign(kPacket, 0x5A);
    g_packet[0] = 0x80;
    g_packet[1] = 96;
    g_packet[12] = 0x65;  // an IDR slice, no PACSI

    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SendOnePacket", "BM_DirectAllocCopyWrite",
                        "switch send of one packet / direct allocate + copy + write");
    reporter.PrintRatio("BM_BulkWrite128", "BM_DirectAllocCopyWrite",
                        "bulk road, 128 per write / direct allocate + copy + write, per packet");
    (void)SwhvSetShareQHandleByStmNo(0, kStream);
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(map);
    return 0;
}
