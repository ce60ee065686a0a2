// The service's per-frame data path. One buffer written to and read back from a shared-memory
// queue through the OS stream layer (160 and 8192 bytes) against a plain memcpy into a buffer
// made beforehand; the common out loop of a started conference send stream (engine read, queue
// write) on frames of 160, 640 and 1280 bytes against the bare queue write of the same frames;
// and the CPU a gated stream's thread takes per second of idling (its 10 ms polls).
//
// The engine is the scripted one (its pipes hand out what the benchmark pushed). For the loop's
// throughput the idle poll is replaced by a yield, so that the figure is the copy path's and not
// the 5 ms the loop sleeps between bursts; the idle figure runs with the real sleeps.
#include "vyra_bench_median.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "streams/audio_stream.h"
#include "scripted_engine.h"

namespace {

// Measures the stream layer by moving frames through real queues inside one process, which acts as
// both queue server and client. Setup has to succeed before any benchmark runs, because it creates
// the queue map, loads the engine and fills g_push. In the loop benchmark, frames go from g_push
// into the engine, the stream's own thread carries them to the client queue, and Drain empties
// that queue between bursts. The idle measurement comes after the ratios, once the replaced sleep
// has been put back.
constexpr uint32_t kBurst = 32;

ScriptedEngineStreamPushFn g_push = nullptr;
std::string g_map;

// Ignores the requested time and only gives up the processor, so the polling thread looks for new
// frames again at once.
void YieldSleep(uint32_t)
{
    (void)sched_yield();
}

bool Setup()
{
    // The process id keeps runs in parallel from meeting in one map. The length passed on below
    // includes the terminating NUL.
    g_map = "aud_bench_" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(g_map.c_str()) == nullptr ||
        AudOsStreamServiceClientInit(g_map.c_str(), static_cast<uint32_t>(g_map.size() + 1)) != 0) {
        return false;
    }
    AudEngineBridgeSetLibrary(SCRIPTED_ENGINE_PATH);
    AudEngineBridgeLoad();
    // RTLD_NOLOAD returns a handle only if the bridge has already loaded the library, so pushed
    // frames reach the same engine instance that the streams read from. If the load failed, the
    // handle is null, g_push stays null and Setup reports failure.
    void *h = dlopen(SCRIPTED_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    g_push = h != nullptr ? reinterpret_cast<ScriptedEngineStreamPushFn>(dlsym(h, "ScriptedEngineStreamPush"))
                          : nullptr;
    return g_push != nullptr;
}

uint32_t ClientQueue(uint32_t sizeClass, uint32_t count)
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, and each call makes a new queue. The counter gives each one its own name:
    // bq_1, bq_2 and so on.
    static int n = 0;
    OsShmQueueDesc d;
    memset(&d, 0, sizeof(d));
    snprintf(d.name, sizeof(d.name), "bq_%d", ++n);
    d.sizeClass = sizeClass;
    d.count = count;
    uint32_t id = 0;
    // The steps run in this order and stop at the first failure, which is reported as id 0.
    if (OsShmAdvancedBuffCreateQueue(&d, &id) != 0 || OsShmAdvancedInitQueue(id, "client") != 0 ||
        OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 0;
    }
    return id;
}

// Empties the queue one buffer at a time and returns how many it took. Each buffer is freed
// straight away so that later writes find free ones.
uint32_t Drain(uint32_t queId)
{
    uint32_t n = 0;
    QueueBuffer *b = nullptr;
    while (OsShmAdvancedReadBulkQueue(queId, 0, &b, 1) == 1 && b != nullptr) {
        (void)OsShmAdvancedMemFreeBuffer(b);
        // Cleared so that a pointer already freed can't be taken for the result of the next read.
        b = nullptr;
        ++n;
    }
    return n;
}

void BM_OsStreamRoundTrip(benchmark::State &state)
{
    const int32_t len = static_cast<int32_t>(state.range(0));
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.extQueId = ClientQueue(4, 4);
    AudOsStream *s = AudOsStreamOpen(&attr);
    if (s == nullptr) {
        state.SkipWithError("no queue");
        return;
    }
    std::vector<uint8_t> in(static_cast<size_t>(len), 0x5A), out(16384);
    for (auto _ : state) {
        // Each write is read back at once, so this loop keeps no more than one record queued. The
        // 16384-byte output leaves room for the largest case, 8192 bytes.
        const int32_t w = AudOsStreamWriteData(s, in.data(), len, 0);
        const int32_t r = AudOsSreamReadData(s, out.data(), static_cast<int32_t>(out.size()), 0);
        // A refused or partial transfer ends the run instead of being timed as a fast one.
        // SkipWithError doesn't leave the loop by itself, hence the break, which still reaches the
        // close below.
        if (w != len || r != len) {
            state.SkipWithError("short round trip");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    (void)AudOsStreamClose(s);
}

void BM_Memcpy(benchmark::State &state)
{
    const size_t len = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in(len, 0x5A), out(16384);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), len);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume that the copied bytes are read, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
}

// A started conference send stream on channel 1, writing into a client queue.
struct OutStream {
    AudioStreamTask *task = nullptr;
    uint32_t queId = 0;
    bool Start()
    {
        const uint32_t port = AudioStreamCreate(0, 1);
        // The task is looked up by the port that creation returned.
        task = AudioGetStreamTask(0, 1, port);
        if (task == nullptr) {
            return false;
        }
        AudStreamCodecAttr c;
        memset(&c, 0, sizeof(c));
        c.peerTrack = port;
        c.protocol = 1;
        c.sampleFreq = 48000;
        c.channels = 1;
        c.rate = 64000;
        // Twice the burst, 64 buffers for 32 frames, so a whole burst fits before anything is
        // drained.
        queId = ClientQueue(3, 2 * kBurst);
        // The codec settings and queue id are handed over before the start, and the chain stops at
        // the first step that returns non-zero.
        return AudioStreamTaskCtrl(task, 4, &c) == 0u && AudioStreamTaskCtrl(task, 0, &queId) == 0u &&
               AudioStreamSetStreamType(task, 1) == 0u && AudioStreamTaskStart(task) == 0u;
    }
    void Stop()
    {
        if (task != nullptr) {
            (void)AudioStreamTaskStop(task);
            (void)AudioStreamDelete(task);
            (void)AudioStreamDelete(AudioGetRtcpStreamTask(0, 1, task->portId));
        }
    }
};

void BM_CommonOutLoop(benchmark::State &state)
{
    const uint32_t len = static_cast<uint32_t>(state.range(0));
    // Set before the stream starts, so that its thread polls with the yield from the beginning. It
    // is put back only after Stop.
    AudStreamSetTimeSeam(YieldSleep, nullptr);
    OutStream o;
    if (!o.Start()) {
        state.SkipWithError("stream did not start");
        AudStreamSetTimeSeam(nullptr, nullptr);
        return;
    }
    std::vector<uint8_t> frame(len, 0x33);
    for (auto _ : state) {
        // Taken before the pushes, because the thread may count frames while the burst is still
        // going in; a later snapshot would miss those and the wait below would not end.
        const uint32_t before = o.task->cnt.readOk.load();
        for (uint32_t i = 0; i < kBurst; ++i) {
            g_push(1, 1, 1, frame.data(), len);
        }
        // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 26 is still
        // 32.
        while (o.task->cnt.readOk.load() - before < kBurst) {
            (void)sched_yield();
        }
        benchmark::DoNotOptimize(Drain(o.queId));
    }
    o.Stop();
    AudStreamSetTimeSeam(nullptr, nullptr);
}

void BM_BareQueueWrite(benchmark::State &state)
{
    const int32_t len = static_cast<int32_t>(state.range(0));
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    // Same size class, depth, burst and drain as the loop benchmark, so what differs is the engine
    // read and the work of the stream's thread.
    attr.extQueId = ClientQueue(3, 2 * kBurst);
    AudOsStream *s = AudOsStreamOpen(&attr);
    if (s == nullptr) {
        state.SkipWithError("no queue");
        return;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(len), 0x33);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBurst; ++i) {
            benchmark::DoNotOptimize(AudOsStreamWriteData(s, frame.data(), len, 0));
        }
        benchmark::DoNotOptimize(Drain(attr.extQueId));
    }
    (void)AudOsStreamClose(s);
}

BENCHMARK(BM_OsStreamRoundTrip)->Arg(160)->Arg(8192);
BENCHMARK(BM_Memcpy)->Arg(160)->Arg(8192);
// The copying happens on the stream's thread, which the default CPU time of the benchmark thread
// would leave out. Wall time is used for the bare write too, so that the two compare.
BENCHMARK(BM_CommonOutLoop)->Arg(160)->Arg(640)->Arg(1280)->UseRealTime();
BENCHMARK(BM_BareQueueWrite)->Arg(160)->Arg(640)->Arg(1280)->UseRealTime();

// Returns the CPU time a thread has used so far, in microseconds: 2 s and 500000 ns give 2000500.
// The thread must still exist, so callers read it before stopping the stream.
uint64_t ThreadCpuUs(pthread_t t)
{
    clockid_t id;
    struct timespec ts;
    if (pthread_getcpuclockid(t, &id) != 0 || clock_gettime(id, &ts) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// A gated stream (not activated) idling for one second with the real sleeps.
void IdleFigure()
{
    OutStream o;
    if (!o.Start()) {
        std::printf("idle gated stream: did not start\n");
        return;
    }
    uint8_t off = 0;
    (void)AudioStreamTaskCtrl(o.task, 2, &off);
    // Both counters are sampled after the gate is closed, which leaves the stream's creation and
    // start out of the figures.
    const uint32_t rounds0 = o.task->cnt.runTimes.load();
    const uint64_t cpu0 = ThreadCpuUs(o.task->thread);
    (void)usleep(1000000);
    const uint64_t cpu1 = ThreadCpuUs(o.task->thread);
    // The window is one second, so the differences are printed as per-second figures without
    // dividing. Polls of 10 ms come to about 100 wake-ups.
    const uint32_t rounds = o.task->cnt.runTimes.load() - rounds0;
    std::printf("idle gated stream: %.1f us of CPU per idle second, %u wake-ups per second\n",
                static_cast<double>(cpu1 - cpu0), rounds);
    o.Stop();
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!Setup()) {
        std::printf("set-up failed (queue map or scripted engine)\n");
        return 1;
    }
    vyra::bench::PrintLoadAverage("before");
    // The names must include what the benchmark library appends: the argument, and "/real_time"
    // for those registered with UseRealTime.
    vyra::bench::MedianRatios({
                                  {"BM_OsStreamRoundTrip/160", "BM_Memcpy/160", "queue round trip / memcpy (160 B)"},
                                  {"BM_OsStreamRoundTrip/8192", "BM_Memcpy/8192", "queue round trip / memcpy (8192 B)"},
                                  {"BM_CommonOutLoop/160/real_time", "BM_BareQueueWrite/160/real_time",
                                   "common out loop / bare queue write (32 x 160 B)"},
                                  {"BM_CommonOutLoop/640/real_time", "BM_BareQueueWrite/640/real_time",
                                   "common out loop / bare queue write (32 x 640 B)"},
                                  {"BM_CommonOutLoop/1280/real_time", "BM_BareQueueWrite/1280/real_time",
                                   "common out loop / bare queue write (32 x 1280 B)"},
                              })
        .Run();
    // Needs the queue map, so it runs before the map is taken down.
    IdleFigure();
    vyra::bench::PrintLoadAverage("after");
    (void)OsShmAdvancedQueueDeinit("bench");
    return 0;
}
