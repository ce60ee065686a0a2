// One receive poll of the switch over 45 remote channels with 128 packets of 1200 bytes waiting
// in each channel's real shared-memory share queue: every packet read, copied into a receive
// buffer and sent to a VRMS task on the real bus, every share buffer released. Against the bare
// read of the same queues with the release of every buffer, in the same run. The queues are
// filled (and VRMS has given every buffer back) outside the timing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "swhv_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_shm.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kChannels = 45u;
constexpr uint32_t kPerChannel = SWHV_QUE_BULK_MAX; // 128
constexpr uint32_t kPacket = 1200u;
constexpr uint32_t kVrms = 13u;

uint32_t g_queues[kChannels];
std::vector<uint8_t> g_packet;
uint16_t g_seq = 0;
std::atomic<uint64_t> g_received{0u};

int VrmsHandler(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) == 0 && msg.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg.ulParam1), SWHV_PACKET_BUF_SIZE,
                                         JBXV_BUFFER_QSDE, __func__, __LINE__);
    }
    g_received.fetch_add(1u, std::memory_order_release);
    return 0;
}

int NoOp(TagMsgBlock *)
{
    return 0;
}

// What the engine does between two polls: 128 packets written into every channel's queue.
bool Fill()
{
    QueueBuffer *bufs[kPerChannel];
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        if (OsShmAdvancedMemAllocBulk(g_queues[ch], 0u, bufs, kPerChannel) != kPerChannel) {
            return false;
        }
        for (uint32_t i = 0; i < kPerChannel; ++i) {
            g_packet[2] = static_cast<uint8_t>(g_seq >> 8);
            g_packet[3] = static_cast<uint8_t>(g_seq);
            ++g_seq;
            std::memcpy(bufs[i]->data, g_packet.data(), kPacket);
            bufs[i]->len = kPacket;
        }
        if (OsShmAdvancedWriteBulkQueue(g_queues[ch], bufs, kPerChannel) != 0) {
            return false;
        }
    }
    return true;
}

void WaitReceived(uint64_t n)
{
    while (g_received.load(std::memory_order_acquire) < n) {
        std::this_thread::yield();
    }
}

void BM_SwitchPoll(benchmark::State &state)
{
    uint64_t sent = g_received.load();
    for (auto _ : state) {
        state.PauseTiming();
        WaitReceived(sent);
        if (!Fill()) {
            state.SkipWithError("fill failed");
            break;
        }
        state.ResumeTiming();
        (void)SWHV_ProcRecvBuffer();
        sent += static_cast<uint64_t>(kChannels) * kPerChannel;
    }
    WaitReceived(sent);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * kPerChannel);
}
BENCHMARK(BM_SwitchPoll);

void BM_BareReadAndFree(benchmark::State &state)
{
    QueueBuffer *bufs[kPerChannel];
    for (auto _ : state) {
        state.PauseTiming();
        if (!Fill()) {
            state.SkipWithError("fill failed");
            break;
        }
        state.ResumeTiming();
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            const uint32_t n = OsShmAdvancedReadBulkQueue(g_queues[ch], 0u, bufs, kPerChannel);
            for (uint32_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(bufs[i]->data[0]);
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * kPerChannel);
}
BENCHMARK(BM_BareReadAndFree);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Receive buffers for a whole poll: VRMS gives them back while the poll runs.
    tinyxml2::XMLDocument doc;
    const std::string xml = "<video_memmory_queue terminal=\"0\"><platform chip=\"0\"><item name=\"QSDE\">"
                            "<needInit>1</needInit><heapId>2</heapId><count>" +
                            std::to_string(kChannels * kPerChannel + 64u) +
                            "</count><size>2048</size><isMsc>0</isMsc></item></platform></video_memmory_queue>";
    if (doc.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS || ParseMemQueueDoc(doc) != 0 || JBXV_CreateQueue() != 0) {
        std::fprintf(stderr, "the receive buffers could not be made\n");
        return 1;
    }
    if (OsMsgInit(VYRA_VIDEO_PROC_NAME) != OS_MSG_OK || OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
        std::fprintf(stderr, "no bus\n");
        return 1;
    }
    auto sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, NoOp);
    auto vrms = std::make_unique<vyra::test::BusTask>("VRMS", 10240u, VrmsHandler);
    const std::string map = "swhvpoll" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(map.c_str()) == nullptr || SWHV_ModuleInit() != 0u ||
        SwhvInitDataChanRecords() != 0 || SwhvInitStmNoToShareQHandle() != 0u) {
        std::fprintf(stderr, "the switch could not be set up\n");
        return 1;
    }
    // The remote receive channels 0..44 of streams 0..44, each on its own share queue, their
    // packets for VRMS.
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1; // 2560-byte buffers
        desc.count = kPerChannel;
        if (OsShmAdvancedBuffCreateQueue(&desc, &g_queues[ch]) != 0 ||
            OsShmAdvancedInitQueue(g_queues[ch], "VIDEO") != 0 || OsShmAdvancedActivateQueue(g_queues[ch], 1) != 0 ||
            SwhvSetShareQHandleByStmNo(g_queues[ch], ch) != 0u) {
            std::fprintf(stderr, "share queue %u could not be made\n", ch);
            return 1;
        }
        SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
        SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(ch);
        if (chan == nullptr || data == nullptr) {
            std::fprintf(stderr, "no channel %u\n", ch);
            return 1;
        }
        chan->stmNO = ch;
        chan->isLocOrRem = 1;
        chan->udwRcvChanStatus = 1u;
        SwhvStore(chan->udwS2VDataChanNo, ch);
        data->uwDstTaskIdx = static_cast<uint16_t>(kVrms);
    }
    g_packet.assign(kPacket, 0x5A);
    g_packet[0] = 0x80;
    g_packet[1] = 96;
    g_packet[12] = 0x41; // a P slice

    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SwitchPoll", "BM_BareReadAndFree",
                        "switch poll, 45 channels x 128 packets / bare read + free of the same queues, per packet");
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        (void)SwhvSetShareQHandleByStmNo(0, ch);
    }
    vrms.reset();
    sysctrl.reset();
    (void)OsMsgUninit();
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(map);
    return 0;
}
