// The node pool's fan-out of one 1080p frame to three receivers, and the two-half queue, each
// against a plain mutex, deque and condition-variable version of the same work in the same run;
// and the image-process node scaling one 1080p frame for three encoders, against the two scalings
// it does, called directly into buffers made beforehand; and one 1080p ARGB picture pulled from an
// outside source through the header ring into an I420 frame at a receiver, against libyuv's
// conversion called directly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "duel_nonblocking_queue.h"
#include "osv_graphic_buffer.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_image_process_node.h"
#include "vyra_video_vlink_node.h"
#include "vyra_video_vlink_third_party_capture.h"
#include "yuv_private.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr int kReceivers = 3;

// Counts deliveries; the sender waits until all receivers have run.
struct Countdown {
    std::mutex mutex;
    std::condition_variable cond;
    int left = 0;
    // Must run before the frame is sent: a receiver that finished first would count down from the
    // old zero to -1, and the new count would then be set too late to reach zero.
    void Reset(int n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        left = n;
    }
    // With Reset(3) the calls leave 2, 1 and 0, and only the last one wakes the sender. Notifying
    // under the lock keeps Wait from returning, and the owner from leaving scope, while notify_all
    // is still running.
    void Done()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--left == 0) {
            cond.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a spurious wake-up and the case where all receivers finished
        // before the wait began.
        cond.wait(lock, [this] { return left == 0; });
    }
};

class BenchReceiver : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x42524356u;
    BenchReceiver(uint32_t id, Countdown *countdown) : VideoVlinkNode(id, MPP_DEV_PREVIEW), m_countdown(countdown)
    {
        m_isStart.store(true);
    }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        // Returning 0 accepts the frame, so this node must drop the reference itself. It does so
        // before Done: once Wait returns, the receivers hold nothing and the sender may reuse or
        // drop the frame.
        buffer->DecreaseRef();
        m_countdown->Done();
        return 0;
    }

private:
    // Not owned; the countdown must outlive the receiver and any delivery still running.
    Countdown *m_countdown;
};

// The baseline pool: one mutex, one deque, one condition variable.
class PlainPool {
public:
    explicit PlainPool(int workers)
    {
        for (int i = 0; i < workers; ++i) {
            // Threads start in the constructor body, after all members are initialised, so a
            // worker cannot see m_stop or the queue unset even though they are declared around
            // m_threads.
            m_threads.emplace_back([this] {
                for (;;) {
                    std::function<void()> task;
                    {
                        std::unique_lock<std::mutex> lock(m_mutex);
                        m_cond.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                        // A worker leaves only when stopping and the queue is empty, so tasks
                        // already added still run before the join.
                        if (m_stop && m_tasks.empty()) {
                            return;
                        }
                        task = std::move(m_tasks.front());
                        m_tasks.pop_front();
                    }
                    // Run outside the lock, otherwise the workers would take turns and the pool
                    // would do one task at a time.
                    task();
                }
            });
        }
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock so that a worker between its check of the predicate and its sleep
            // cannot miss the wake-up, which would leave join waiting for ever.
            m_stop = true;
        }
        m_cond.notify_all();
        for (std::thread &t : m_threads) {
            t.join();
        }
    }
    void Add(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        // One task needs one worker; notifying after the unlock spares that worker from waking
        // into a held mutex.
        m_cond.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void BM_FanOut_Pool(benchmark::State &state)
{
    Countdown countdown;
    // The sender is a BenchReceiver only to have a concrete node; nothing is connected towards it,
    // so its countdown is not touched.
    auto sender = std::make_shared<BenchReceiver>(9000, &countdown);
    std::vector<std::shared_ptr<BenchReceiver>> receivers;
    for (int i = 0; i < kReceivers; ++i) {
        receivers.push_back(std::make_shared<BenchReceiver>(9001 + i, &countdown));
        sender->ConnectToNode(receivers.back());
    }
    OsvGraphicBuffer frame(kW, kH, VLINK_FORMAT_I420, false, false);
    // This reference is held across the loop, so the count does not fall to zero between sends and
    // the stack-made frame is not let go while it is still being reused.
    frame.IncreaseRef();
    for (auto _ : state) {
        countdown.Reset(kReceivers);
        sender->SendBuffer(&frame);
        countdown.Wait();
    }
    for (auto &receiver : receivers) {
        receiver->StopProcess();
        sender->DisconnectFromNode(receiver, true);
    }
    frame.DecreaseRef();
}
BENCHMARK(BM_FanOut_Pool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FanOut_PlainPool(benchmark::State &state)
{
    Countdown countdown;
    PlainPool pool(10);
    OsvGraphicBuffer frame(kW, kH, VLINK_FORMAT_I420, false, false);
    frame.IncreaseRef();
    for (auto _ : state) {
        countdown.Reset(kReceivers);
        // Stands for the sender's own reference during the fan-out. An iteration adds 1 + 3
        // references and drops the same 4, so the count ends where it began.
        frame.IncreaseRef();
        for (int i = 0; i < kReceivers; ++i) {
            // Taken before the task is queued: a worker may run the task at once, and its
            // DecreaseRef must find the reference already there.
            frame.IncreaseRef();
            pool.Add([&frame, &countdown] {
                frame.DecreaseRef();
                countdown.Done();
            });
        }
        frame.DecreaseRef();
        // The tasks capture frame and countdown by reference, and frame is destroyed before the
        // pool joins its threads, so the wait must see all three tasks done.
        countdown.Wait();
    }
    frame.DecreaseRef();
}
BENCHMARK(BM_FanOut_PlainPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline queue: one mutex over one deque.
template <typename T>
class MutexQueue {
public:
    void Push(T item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    // Does not block: an empty queue gives nullopt at once and leaves it to the caller to try
    // again.
    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty()) {
            return std::nullopt;
        }
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

private:
    std::mutex m_mutex;
    std::deque<T> m_items;
};

// One run moves sides * 20000 items; with Arg(4) that is 80,000 items through eight threads. Queue
// and threads are made inside the iteration, so thread start and join are timed alike for both
// queue types.
template <typename Queue>
void MoveItems(benchmark::State &state)
{
    const int sides = static_cast<int>(state.range(0));
    constexpr int kPerProducer = 20000;
    for (auto _ : state) {
        Queue queue;
        std::atomic<int> taken{0};
        const int total = sides * kPerProducer;
        std::vector<std::thread> threads;
        for (int c = 0; c < sides; ++c) {
            threads.emplace_back([&] {
                // The count is shared by the consumers, so they stop when all items together are
                // taken, whoever took them. Relaxed order is enough because it is only a tally;
                // handing over the items is the queue's own job.
                while (taken.load(std::memory_order_relaxed) < total) {
                    // For MutexQueue this tests whether an item came, not its value, so the pushed
                    // 0 counts too.
                    if (queue.Pop()) {
                        taken.fetch_add(1, std::memory_order_relaxed);
                    } else {
                        std::this_thread::yield();
                    }
                }
            });
        }
        for (int p = 0; p < sides; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < kPerProducer; ++i) {
                    queue.Push(i);
                }
            });
        }
        for (std::thread &t : threads) {
            t.join();
        }
    }
    // iterations() is a 64-bit count and comes first, so the product is computed in 64 bits.
    state.SetItemsProcessed(state.iterations() * sides * kPerProducer);
}

void BM_Queue_Duel(benchmark::State &state)
{
    MoveItems<DuelNonblockingQueue<int>>(state);
}
BENCHMARK(BM_Queue_Duel)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Queue_Mutex(benchmark::State &state)
{
    MoveItems<MutexQueue<int>>(state);
}
BENCHMARK(BM_Queue_Mutex)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sinks of 1280x720, 1280x720 and 640x360: one scaling for the first two, one for the third.
void BM_ImageProcess_Node(benchmark::State &state)
{
    Countdown countdown;
    auto node = std::make_shared<ImageProcessNode>(9100);
    node->StartProcess();
    const uint32_t sizes[][2] = {{1280, 720}, {1280, 720}, {640, 360}};
    std::vector<std::shared_ptr<BenchReceiver>> sinks;
    for (int i = 0; i < 3; ++i) {
        sinks.push_back(std::make_shared<BenchReceiver>(9101 + i, &countdown));
        VideoNodeRequirement r{true, sizes[i][0], sizes[i][1], VLINK_FORMAT_I420};
        // The requirement is in place before the sink is connected, so the node can find it from
        // the first frame on.
        sinks.back()->SetRequirement(r);
        node->ConnectToNode(sinks.back());
    }
    OsvGraphicBuffer frame(kW, kH, kH, VLINK_FORMAT_I420);
    frame.IncreaseRef();
    for (auto _ : state) {
        countdown.Reset(3);
        // This reference goes with the HandleBuffer call; the one taken before the loop keeps the
        // frame for the next round.
        frame.IncreaseRef();
        node->HandleBuffer(&frame);
        countdown.Wait();
    }
    for (auto &sink : sinks) {
        sink->StopProcess();
        node->DisconnectFromNode(sink, true);
    }
    node->StopProcess();
    frame.DecreaseRef();
}
BENCHMARK(BM_ImageProcess_Node)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ImageProcess_DirectScale(benchmark::State &state)
{
    OsvGraphicBuffer frame(kW, kH, kH, VLINK_FORMAT_I420);
    OsvGraphicBuffer large(1280, 720, 720, VLINK_FORMAT_I420);
    // Both targets are made once and overwritten per iteration, so the baseline contains scaling
    // and no allocation.
    OsvGraphicBuffer small(640, 360, 368, VLINK_FORMAT_I420);
    for (auto _ : state) {
        benchmark::DoNotOptimize(I420Scale(&frame, &large));
        benchmark::DoNotOptimize(I420Scale(&frame, &small));
    }
}
BENCHMARK(BM_ImageProcess_DirectScale)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The outside source's picture: 1080p ARGB, made once; the pull hands out the same bytes.
std::vector<uint8_t> &OutsideArgb()
{
    static std::vector<uint8_t> bytes = [] {
        // Widening kW first makes the product a size_t: 8,294,400 bytes.
        std::vector<uint8_t> b(size_t{kW} * kH * 4);
        for (size_t i = 0; i < b.size(); ++i) {
            // The i / 977 term shifts the pattern, which would otherwise repeat every 256 bytes.
            // At i = 977 the sum is 30287 + 1 = 30288, whose low byte is 80.
            b[i] = static_cast<uint8_t>((i * 31 + i / 977) & 0xFF);
        }
        return b;
    }();
    return bytes;
}

long PullArgb(VyraVideoImgHeader *header)
{
    // The reset below clears the whole header, so the caller's in-use mark is saved and put back;
    // the handler must not change it.
    const uint32_t inUse = header->inUse;
    *header = VyraVideoImgHeader{};
    header->inUse = inUse;
    header->width = kW;
    header->height = kH;
    header->imgFormat = VYRA_VIDEO_RAW_ARGB;
    header->size = static_cast<uint32_t>(OutsideArgb().size());
    header->valid = 1;
    header->lumaStride = kW;
    header->chromaStride = static_cast<int32_t>(kW / 2);
    // No copy is made: the bytes are static and outlive the header, so nothing has to be given
    // back after the pull.
    header->data = OutsideArgb().data();
    return 0;
}

// Pull rate 0: the capture thread ends at once and each iteration pulls one picture by hand.
void BM_OutsidePull_Argb(benchmark::State &state)
{
    Countdown countdown;
    constexpr uint32_t kId = 9200;
    VideoVlinkNode::CreateNodeByUnique<ThirdPartyCaptureNode>(kId);
    std::shared_ptr<ThirdPartyCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ThirdPartyCaptureNode>(kId);
    ThirdPartyCaptureParams p{};
    p.imgNo = kId;
    p.width = kW;
    p.height = kH;
    p.m_thirdpartyHandler = PullArgb;
    if (node == nullptr || node->SetParam(p) != 0) {
        state.SkipWithError("outside-source node not made");
        return;
    }
    auto sink = std::make_shared<BenchReceiver>(kId + 1, &countdown);
    node->ConnectToNode(sink);
    node->StartProcess();
    for (auto _ : state) {
        countdown.Reset(1);
        // The pull runs on this thread. A refused pull delivers nothing, so the break must come
        // before Wait, which would otherwise not return.
        if (node->Capturer()->ThirdpartyCaptureProcess() != 0) {
            state.SkipWithError("pull refused");
            break;
        }
        countdown.Wait();
    }
    // The source stops first, so nothing new is sent while the sink is stopped and detached; the
    // local reference goes before the node is deleted.
    node->StopProcess();
    sink->StopProcess();
    node->DisconnectFromNode(sink, true);
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(kId);
}
BENCHMARK(BM_OutsidePull_Argb)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OutsidePull_DirectArgbToI420(benchmark::State &state)
{
    const std::vector<uint8_t> &in = OutsideArgb();
    std::vector<uint8_t> out(size_t{kW} * kH * 3 / 2);
    uint8_t *y = out.data();
    uint8_t *u = y + size_t{kW} * kH;
    uint8_t *v = u + size_t{kW} * kH / 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            libyuv::VyraYuv_ARGBToI420(in.data(), 4 * kW, y, kW, u, kW / 2, v, kW / 2, kW, kH));
        // DoNotOptimize covers only the return value; this makes the written planes count as
        // observed as well.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OutsidePull_DirectArgbToI420)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_FanOut_Pool/real_time", "BM_FanOut_PlainPool/real_time",
                        "fan-out of a 1080p frame to 3 receivers / mutex-deque pool");
    // The number between the slashes is the Arg value, threads per side, so 1 is compared with 1
    // and 4 with 4.
    reporter.PrintRatio("BM_Queue_Duel/1/real_time", "BM_Queue_Mutex/1/real_time", "two-half queue 1P1C / mutex deque");
    reporter.PrintRatio("BM_Queue_Duel/4/real_time", "BM_Queue_Mutex/4/real_time", "two-half queue 4P4C / mutex deque");
    reporter.PrintRatio("BM_ImageProcess_Node/real_time", "BM_ImageProcess_DirectScale/real_time",
                        "image-process node, 1080p to 2x 1280x720 + 640x360 / two direct I420Scale calls");
    reporter.PrintRatio("BM_OutsidePull_Argb/real_time", "BM_OutsidePull_DirectArgbToI420/real_time",
                        "outside-source pull, 1080p ARGB to an I420 frame at a receiver / direct ARGBToI420");
    benchmark::Shutdown();
    return 0;
}
