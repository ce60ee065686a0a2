// The local packet hand-over to the switch (JbxvSendMsgtoSWH, 1200-byte packets) against a
// plain baseline measured in the same run: a memcpy of the packet plus one std::mutex
// lock/unlock per packet.
//   direct path: the ring is empty, the packet is copied into a switch buffer and message 0x8000
//   goes over the real bus to a switch task that gives the buffer back;
//   ring path: the switch is out of buffers, the packet is queued in its channel's ready ring
//   (no copy); the rings are emptied between batches outside the timing.
// Each on one channel and spread over twelve channels.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "conf_send_path.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_main_ctrl.h"

namespace {

constexpr uint32_t kPacketLen = 1200u;
constexpr int kBatch = 256;

std::atomic<bool> g_starved{false};
std::atomic<uint64_t> g_received{0u};

void *Alloc(int32_t length)
{
    if (g_starved.load(std::memory_order_relaxed) || length <= 0) {
        return nullptr;
    }
    return std::malloc(2048u);
}

int Return(void *buffer, int32_t)
{
    std::free(buffer);
    return 0;
}

int SwitchHandler(TagMsgBlock *m)
{
    JBXV_S_MESSAGE msg{};
    if (ParseSimpleMsg(m, &msg) == 0 && msg.ulParam1 != 0u) {
        std::free(reinterpret_cast<void *>(msg.ulParam1));
    }
    g_received.fetch_add(1u, std::memory_order_release);
    return 0;
}

struct Env {
    std::unique_ptr<vyra::test::BusTask> sysctrl;
    std::unique_ptr<vyra::test::BusTask> swhv;
    bool ok = false;
};

int NoOp(TagMsgBlock *)
{
    return 0;
}

Env &TheEnv()
{
    static Env e = [] {
        Env v;
        tinyxml2::XMLDocument doc;
        const char *xml = "<video_memmory_queue terminal=\"0\"><platform chip=\"0\">"
                          "<item name=\"QSEE\"><needInit>1</needInit><heapId>3</heapId><count>2048</count>"
                          "<size>2048</size><isMsc>0</isMsc></item></platform></video_memmory_queue>";
        if (doc.Parse(xml) != tinyxml2::XML_SUCCESS || ParseMemQueueDoc(doc) != 0 || JBXV_CreateQueue() != 0) {
            return v;
        }
        if (OsMsgInit(VYRA_VIDEO_PROC_NAME) != OS_MSG_OK || OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
            return v;
        }
        v.sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, NoOp);
        v.swhv = std::make_unique<vyra::test::BusTask>("SWHV", 10240u, SwitchHandler);
        JBXV_InitMcSemaphore();
        JbxvInitStm();
        JbxvInitCommAdp();
        for (uint32_t n = 0; n < kJbxvVid2SwhNum; ++n) {
            (void)JBXV_RegistVideoToSwitchQueue("SRVX", VIDEO_LOC_STREAM_FIRST + n, TASKIDX_SWHV, Alloc, Return);
        }
        v.ok = true;
        return v;
    }();
    return e;
}

std::vector<uint8_t> Packet()
{
    std::vector<uint8_t> p(kPacketLen);
    for (size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(i * 7u);
    }
    return p;
}

// Heap-3 buffers holding the packet, as VSPS hands them over.
void TakeBatch(std::vector<void *> &out, const std::vector<uint8_t> &packet)
{
    out.clear();
    for (int i = 0; i < kBatch; ++i) {
        void *b = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSEE, kPacketLen, __func__, __LINE__);
        if (b == nullptr) {
            break;
        }
        std::memcpy(b, packet.data(), packet.size());
        out.push_back(b);
    }
}

void SendPath(benchmark::State &state, bool starved, uint32_t channels)
{
    if (!TheEnv().ok) {
        state.SkipWithError("no bus");
        return;
    }
    const std::vector<uint8_t> packet = Packet();
    std::vector<void *> batch;
    g_starved.store(starved);
    uint64_t sent = 0u;
    for (auto _ : state) {
        state.PauseTiming();
        // The switch task has taken everything before; the rings are empty.
        while (g_received.load(std::memory_order_acquire) < sent && !starved) {
            std::this_thread::yield();
        }
        JBXV_ClearLocalReadyStmFull();
        TakeBatch(batch, packet);
        state.ResumeTiming();
        for (size_t i = 0; i < batch.size(); ++i) {
            const uint32_t chn = VIDEO_LOC_STREAM_FIRST + static_cast<uint32_t>(i % channels);
            const uint16_t sub = static_cast<uint16_t>(chn * 256u + chn);
            benchmark::DoNotOptimize(JbxvSendMsgtoSWH(0x2005u, sub, batch[i], kPacketLen));
        }
        if (!starved) {
            sent += batch.size();
        }
    }
    // After the timed loop: the switch has taken everything, the rings are empty again.
    while (g_received.load(std::memory_order_acquire) < sent) {
        std::this_thread::yield();
    }
    JBXV_ClearLocalReadyStmFull();
    g_received.fetch_sub(sent);
    g_starved.store(false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void BM_DirectOneChannel(benchmark::State &state)
{
    SendPath(state, false, 1u);
}
void BM_DirectTwelveChannels(benchmark::State &state)
{
    SendPath(state, false, 12u);
}
void BM_RingOneChannel(benchmark::State &state)
{
    SendPath(state, true, 1u);
}
void BM_RingTwelveChannels(benchmark::State &state)
{
    SendPath(state, true, 12u);
}

// The baseline: the packet copied once and one lock taken and given per packet.
void BM_MemcpyMutex(benchmark::State &state)
{
    const std::vector<uint8_t> packet = Packet();
    std::vector<uint8_t> dst(2048u);
    std::mutex m;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::lock_guard<std::mutex> l(m);
            std::memcpy(dst.data(), packet.data(), packet.size());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

BENCHMARK(BM_MemcpyMutex);
BENCHMARK(BM_DirectOneChannel);
BENCHMARK(BM_DirectTwelveChannels);
BENCHMARK(BM_RingOneChannel);
BENCHMARK(BM_RingTwelveChannels);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_DirectOneChannel", "BM_MemcpyMutex", "direct path, one channel / memcpy + mutex");
    reporter.PrintRatio("BM_DirectTwelveChannels", "BM_MemcpyMutex", "direct path, twelve channels / memcpy + mutex");
    reporter.PrintRatio("BM_RingOneChannel", "BM_MemcpyMutex", "ring path, one channel / memcpy + mutex");
    reporter.PrintRatio("BM_RingTwelveChannels", "BM_MemcpyMutex", "ring path, twelve channels / memcpy + mutex");
    if (TheEnv().ok) {
        TheEnv().swhv.reset();
        TheEnv().sysctrl.reset();
        (void)OsMsgUninit();
    }
    return 0;
}
