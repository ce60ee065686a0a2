// A call posted to the stream task through a message block (StrmAsyncFunction: block taken,
// data copied, block id sent, block run and returned) against a raw OsMsgAsynSend of a 4-byte
// body to the same task, each measured from the post to the run on the task's thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "stream/strm_task.h"
#include "vyra_bench_ratio.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_msg.h"

namespace {

constexpr uint32_t kRawId = 254;
std::atomic<uint64_t> g_runs{0};

void Posted(uint32_t, void *, uint32_t)
{
    g_runs.fetch_add(1, std::memory_order_release);
}

// The stream task's handler; the raw messages of the baseline are counted beside it.
int Handler(TagMsgBlock *msg)
{
    if (msg->msgId == kRawId) {
        g_runs.fetch_add(1, std::memory_order_release);
        return 0;
    }
    return STRM_MsgHandle(msg);
}

void WaitFor(uint64_t target)
{
    while (g_runs.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

struct Setup {
    Setup()
    {
        if (OsMsgInit(MEDIAPROCESS_PROC_NAME) != 0 || OsMsgRegTask(MEDIAPROCESS_RTP_TASK_NAME, 1024, Handler) != 0) {
            return;
        }
        loop = std::thread([] { (void)OsMsgTaskRoutineByName(MEDIAPROCESS_RTP_TASK_NAME); });
        ok = true;
    }
    ~Setup()
    {
        if (ok) {
            (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_RTP_TASK_NAME);
            loop.join();
        }
        (void)OsMsgUninit();
    }
    bool ok = false;
    std::thread loop;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_StrmAsyncFunction(benchmark::State &state)
{
    if (!Env().ok) {
        state.SkipWithError("no bus");
        return;
    }
    const uint32_t word = 7;
    for (auto _ : state) {
        const uint64_t target = g_runs.load(std::memory_order_acquire) + 1;
        (void)StrmAsyncFunction(Posted, 1, &word, sizeof(word));
        WaitFor(target);
    }
}
BENCHMARK(BM_StrmAsyncFunction);

void BM_BaselineRawAsynSend(benchmark::State &state)
{
    if (!Env().ok) {
        state.SkipWithError("no bus");
        return;
    }
    uint32_t word = 7;
    for (auto _ : state) {
        const uint64_t target = g_runs.load(std::memory_order_acquire) + 1;
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = kRawId;
        std::strcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME);
        std::strcpy(msg.recvTaskName, MEDIAPROCESS_RTP_TASK_NAME);
        msg.data = &word;
        msg.dataLen = sizeof(word);
        (void)OsMsgAsynSend(&msg);
        WaitFor(target);
    }
}
BENCHMARK(BM_BaselineRawAsynSend);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_StrmAsyncFunction", "BM_BaselineRawAsynSend",
                        "StrmAsyncFunction post->run / raw OsMsgAsynSend 4 B post->run");
    benchmark::Shutdown();
    return 0;
}
