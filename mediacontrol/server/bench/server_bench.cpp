// The server's control-plane paths against raw bus baselines measured in the same run:
// - a request's round trip through the server task's dispatch (CALLBACK with its 8-byte
//   token, the smallest served request) against a raw echo task answering the same payload;
// - SyncCallback::Run's hop to the server task against a mutex/condition-variable hand-off to
//   a worker thread and against a raw synchronous send to an echo task;
// - publishing a 60-byte JSON event and a 1400-byte event to 1 and 8 subscribers against a
//   raw OsMsgBroadcastEvent of the same bytes;
// - a stream's run-state report through the server's stream observer (payload built as JSON,
//   styled and published) against the raw broadcast of a 60-byte event to one subscriber;
// - a CREATE_STREAM/FREE_STREAM pair of requests through the server's stream handlers
//   (creation, creator record, registry, free) against two raw synchronous round trips of the
//   same sizes to an echo task.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_server_internal.h"
#include "media_server_stream.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_bus_task.h"

namespace {
// Times each server path and its baseline in one process, then prints their ratios. SendTo carries
// synchronous requests from the benchmark's thread either to the server task or to an echo task,
// while the event benchmarks publish to tasks that drop what they get. The bus, the server task
// and the echo task are built once by TheWorld, which each benchmark using them calls before its
// timed loop. main looks results up by benchmark name, so a renamed benchmark or changed argument
// must be renamed there too.
const char *const kEchoTask = "BenchEchoTask";

// Answers only messages of type 1, the type SendTo sets, and with an empty reply. The message id
// is not looked at, so any id can be echoed.
int Echo(TagMsgBlock *msg)
{
    if (msg->msgType == 1) {
        (void)OsMsgSynSendResp(msg, nullptr, 0);
    }
    return 0;
}

// Takes an event and does nothing with it, which keeps the subscribers' own work out of the
// publishing figures.
int Drop(TagMsgBlock *)
{
    return 0;
}

// Sends one synchronous request and returns the bus's result. The message points at the caller's
// data, which must stay valid until the call returns. The answer is freed here, so a caller keeps
// only the word copied to answerWord.
uint32_t SendTo(const char *task, uint32_t id, const void *data, uint32_t len, uint32_t *answerWord = nullptr)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, task);
    msg.dataLen = len;
    msg.data = const_cast<void *>(data);
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, 3000);
    if (resp != nullptr) {
        // The word wanted lies in bytes 4 to 7, so an answer shorter than 8 bytes is not read and
        // answerWord keeps the value the caller gave it.
        if (answerWord != nullptr && resp->data != nullptr && resp->dataLen >= 8) {
            std::memcpy(answerWord, static_cast<const uint8_t *>(resp->data) + 4, 4);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}

struct World {
    World()
    {
        // An empty log sink keeps the cost of writing log lines out of the timings.
        MediaLogger::LogInit([](MediaLogger::Level, const char *, const char *, int, const char *) {});
        (void)OsMsgInit(MEDIA_CTL_SRV_PROC_NAME);
        (void)MediaSrvMsgInit();
        MediaSrvSetInitialized(true);
        // Created after the bus is initialised, since the task receives its messages over it.
        echo = std::make_unique<vyra::test::BusTask>(kEchoTask, 1024, Echo);
    }
    std::unique_ptr<vyra::test::BusTask> echo;
};

// Built on the first call and reused by later benchmarks, so the set-up runs once and outside the
// timed loops.
World &TheWorld()
{
    static World world;
    return world;
}

void BM_ServerRequestRoundTrip(benchmark::State &state)
{
    TheWorld();
    SyncCallback callback;
    // An empty callback leaves only the cost of the request and its dispatch. The object outlives
    // the loop because the token sent each time belongs to it.
    callback.SetCallback([] {});
    uint64_t token = callback.Token();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendTo(MEDIA_CTL_SRV_TASK_NAME, kMsgCallback, &token, sizeof(token)));
    }
}
BENCHMARK(BM_ServerRequestRoundTrip);

void BM_BaselineRawEchoRoundTrip(benchmark::State &state)
{
    TheWorld();
    // Echo never reads the payload, so any value does; the message id and the 8-byte size match
    // those of the server's request.
    uint64_t token = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendTo(kEchoTask, kMsgCallback, &token, sizeof(token)));
    }
}
BENCHMARK(BM_BaselineRawEchoRoundTrip);

void BM_SyncCallbackRun(benchmark::State &state)
{
    TheWorld();
    int counter = 0;
    SyncCallback callback;
    // The increment is real work for the hop to carry, and the DoNotOptimize after the loop keeps
    // it from being removed.
    callback.SetCallback([&counter] { ++counter; });
    for (auto _ : state) {
        callback.Run();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SyncCallbackRun);

// One flag serves both directions: pending set to true is the request, set back to false the
// answer. Both sides wait with a predicate, so a spurious wake-up or a notification meant for the
// other side does no harm.
void BM_BaselineCondvarHandOff(benchmark::State &state)
{
    std::mutex lock;
    std::condition_variable cond;
    bool pending = false;
    bool stop = false;
    int counter = 0;
    std::thread worker([&] {
        std::unique_lock<std::mutex> guard(lock);
        while (true) {
            cond.wait(guard, [&] { return pending || stop; });
            if (stop) {
                return;
            }
            ++counter;
            pending = false;
            cond.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> guard(lock);
        pending = true;
        cond.notify_all();
        // Waiting releases the mutex, which lets the worker take it, count and clear pending; each
        // iteration is thus one full round trip.
        cond.wait(guard, [&] { return !pending; });
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the mutex so that the worker cannot check the flag, miss the notification and
        // then sleep for good. The join must follow before the locals the worker captured by
        // reference go away.
        stop = true;
    }
    cond.notify_all();
    worker.join();
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_BaselineCondvarHandOff);

void BM_BaselineRawSynSend(benchmark::State &state)
{
    TheWorld();
    uint64_t token = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendTo(kEchoTask, 0x700053, &token, sizeof(token)));
    }
}
BENCHMARK(BM_BaselineRawSynSend);

// Subscribers of the server task's event message.
struct Subscribers {
    explicit Subscribers(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Numbering starts at BenchSub0 in each instance, so the task names repeat between
            // benchmarks; each benchmark holds just one instance at a time.
            std::string name = "BenchSub" + std::to_string(i);
            tasks.push_back(std::make_unique<vyra::test::BusTask>(name.c_str(), 1024, Drop));
            OsMsgSubscribeInfo record;
            std::memset(&record, 0, sizeof(record));
            record.eventId = MEDIA_SRV_EVENT_MSG_ID;
            std::strcpy(record.pubProcName, MEDIA_CTL_SRV_PROC_NAME);
            // Naming the server task as publisher lets the same subscribers receive both the
            // server's notifications and the raw broadcasts, which carry that source name.
            std::strcpy(record.pubTaskName, MEDIA_CTL_SRV_TASK_NAME);
            std::strcpy(record.subTaskName, name.c_str());
            (void)OsMsgSubscribeEvent(&record, 1);
            records.push_back(record);
        }
    }
    // Runs before the members are destroyed, so each subscription is withdrawn while its task
    // still exists.
    ~Subscribers()
    {
        for (auto &record : records) {
            (void)OsMsgUnsubscribeEvent(&record, 1);
        }
    }
    std::vector<std::unique_ptr<vyra::test::BusTask>> tasks;
    std::vector<OsMsgSubscribeInfo> records;
};

// len counts the terminating zero. For 60 the 26 characters of JSON are padded with 33 spaces to
// 59, and the callers send one byte more. A len below 27 would cut the JSON short.
std::string Payload(size_t len)
{
    std::string text = "{\"streamId\":16,\"status\":5}";
    text.resize(len - 1, ' ');
    return text;
}

void BM_Notify(benchmark::State &state)
{
    TheWorld();
    Subscribers subscribers(static_cast<int>(state.range(1)));
    std::string text = Payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Event 1 is published and never recorded, so the figure is the publication's.
        MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_STREAM_FLOW_IND, text.c_str(), static_cast<unsigned>(text.size() + 1));
    }
}
// The first argument is the payload size, the second the number of subscribers. They become part
// of the name, as in BM_Notify/60/8, by which main finds the result.
BENCHMARK(BM_Notify)->Args({60, 1})->Args({60, 8})->Args({1400, 1})->Args({1400, 8});

void BM_BaselineRawBroadcast(benchmark::State &state)
{
    TheWorld();
    Subscribers subscribers(static_cast<int>(state.range(1)));
    std::string text = Payload(static_cast<size_t>(state.range(0)));
    // The text starts after 8 zero bytes, so the 60-byte case broadcasts 68 bytes. The block is
    // built once and must outlive the loop, as the entry only points at it.
    std::vector<uint8_t> block(8 + text.size() + 1);
    std::memcpy(block.data() + 8, text.c_str(), text.size() + 1);
    OsMsgBroadcastInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    std::strcpy(entry.srcTaskName, MEDIA_CTL_SRV_TASK_NAME);
    entry.eventId = MEDIA_SRV_EVENT_MSG_ID;
    entry.dataLen = static_cast<int32_t>(block.size());
    entry.data = block.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(OsMsgBroadcastEvent(&entry, 1));
    }
}
BENCHMARK(BM_BaselineRawBroadcast)->Args({60, 1})->Args({60, 8})->Args({1400, 1})->Args({1400, 8});

// Its operations do nothing and Release does not delete, so an instance can live on the stack, as
// in the observer benchmark.
class BenchStream : public MediaStream {
public:
    BenchStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Release() override { return 0; }
};

void BM_ObserverRunStatus(benchmark::State &state)
{
    TheWorld();
    Subscribers subscribers(1);
    MediaStreamGroup group(0x4010000, 1);
    BenchStream stream(group, group.GenerateId());
    for (auto _ : state) {
        // Called directly on the benchmark's thread, without a request to the server task, so only
        // building and publishing the report is timed.
        MediaStreamObserver().OnRunStatus(stream, IMediaStream::RUNNING);
    }
}
BENCHMARK(BM_ObserverRunStatus);

// Streams of the creation benchmark: freed by their Release.
class OwnedStream : public BenchStream {
public:
    using BenchStream::BenchStream;
    // Needs an object made with new, as BenchGroup does, and nobody may touch the stream after
    // this call. The return is sound because it uses no member.
    int Release() override
    {
        delete this;
        return 0;
    }
};

class BenchGroup : public MediaStreamGroup {
public:
    static constexpr uint32_t kType = 0x4270000;
    BenchGroup() : MediaStreamGroup(static_cast<int>(kType), 64) {}
    MediaStream *CreateStream() override
    {
        unsigned id = GenerateId();
        // An id of 0 means that none could be given, and no stream is created then.
        return id != 0 ? new OwnedStream(*this, id) : nullptr;
    }
};

void BM_CreateFreePair(benchmark::State &state)
{
    TheWorld();
    // The benchmark library may call this function several times to settle its iteration count;
    // the static registers the group only once. The group is never deleted, so it stays valid for
    // the server until the process ends.
    static const bool registered = MediaStreamGroup::RegisterGroup(*new BenchGroup()) == 0;
    benchmark::DoNotOptimize(registered);
    const uint32_t type = BenchGroup::kType;
    for (auto _ : state) {
        // Reset in each round, so that a creation answered without an id cannot make FREE_STREAM
        // name the stream of the round before.
        uint32_t id = 0xFFFFFFFFu;
        (void)SendTo(MEDIA_CTL_SRV_TASK_NAME, CREATE_STREAM, &type, sizeof(type), &id);
        benchmark::DoNotOptimize(SendTo(MEDIA_CTL_SRV_TASK_NAME, FREE_STREAM, &id, sizeof(id)));
    }
}
BENCHMARK(BM_CreateFreePair);

void BM_BaselineRawEchoPair(benchmark::State &state)
{
    TheWorld();
    uint32_t word = BenchGroup::kType;
    for (auto _ : state) {
        (void)SendTo(kEchoTask, CREATE_STREAM, &word, sizeof(word));
        benchmark::DoNotOptimize(SendTo(kEchoTask, FREE_STREAM, &word, sizeof(word)));
    }
}
BENCHMARK(BM_BaselineRawEchoPair);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Collects the results during the run, so the ratios can be printed only after
    // RunSpecifiedBenchmarks has returned.
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ServerRequestRoundTrip", "BM_BaselineRawEchoRoundTrip", "request through server / raw echo");
    reporter.PrintRatio("BM_SyncCallbackRun", "BM_BaselineCondvarHandOff", "SyncCallback::Run / condvar hand-off");
    reporter.PrintRatio("BM_SyncCallbackRun", "BM_BaselineRawSynSend", "SyncCallback::Run / raw synchronous send");
    // These strings must match the Args of both event benchmarks: "60/1" pairs BM_Notify/60/1 with
    // BM_BaselineRawBroadcast/60/1.
    for (const char *args : {"60/1", "60/8", "1400/1", "1400/8"}) {
        reporter.PrintRatio(std::string("BM_Notify/") + args, std::string("BM_BaselineRawBroadcast/") + args,
                            (std::string("notify / raw broadcast ") + args).c_str());
    }
    reporter.PrintRatio("BM_ObserverRunStatus", "BM_BaselineRawBroadcast/60/1", "observer run status / raw broadcast 60/1");
    reporter.PrintRatio("BM_CreateFreePair", "BM_BaselineRawEchoPair", "CREATE+FREE through server / two raw echoes");
    benchmark::Shutdown();
    return 0;
}
