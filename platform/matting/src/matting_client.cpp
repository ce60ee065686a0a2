// The matting engine of the process: its state under one lock, a worker thread that takes the
// queued pictures in order, works out each mask and hands it to the callback outside the lock.
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "person_mask.h"
#include "vyra_matting_client.h"

namespace {

// One picture being worked on and one waiting: a caller that outpaces the engine hears "busy"
// at once rather than waiting behind a growing queue.
constexpr size_t kQueueDepth = 2;
constexpr int32_t kMaxSide = 4096;

struct Job {
    InoutDetail detail;
    std::vector<uint8_t> rgb;
};

struct Engine {
    std::mutex lock;
    std::condition_variable wake;
    bool created = false;
    bool initialised = false;
    bool running = false;
    MattingCallbackFunc callback = nullptr;
    std::unique_ptr<vyra::matting::PersonMask> masker;
    std::deque<Job> queue;
    std::thread worker;
};

Engine &TheEngine()
{
    static Engine *engine = new Engine; // used by the worker until the process ends
    return *engine;
}

void Work()
{
    Engine &e = TheEngine();
    (void)pthread_setname_np(pthread_self(), "MATTING_WORK");
    std::vector<float> mask;
    for (;;) {
        Job job;
        MattingCallbackFunc callback = nullptr;
        vyra::matting::PersonMask *masker = nullptr;
        {
            std::unique_lock<std::mutex> g(e.lock);
            e.wake.wait(g, [&] { return !e.running || !e.queue.empty(); });
            if (!e.running) {
                return;
            }
            job = std::move(e.queue.front());
            e.queue.pop_front();
            callback = e.callback;
            masker = e.masker.get(); // lives until MattingDelete, which ends this thread first
        }
        mask.assign(static_cast<size_t>(job.detail.width) * static_cast<size_t>(job.detail.height), 0.0f);
        (void)masker->Process(job.rgb.data(), job.detail.width, job.detail.height, mask.data());
        InoutDetail out = job.detail;
        out.mask = mask.data();
        callback(&out);
    }
}

// With e.lock not held: ends the worker and drops what is queued.
void StopWorker(Engine &e)
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> g(e.lock);
        e.running = false;
        e.queue.clear();
        worker = std::move(e.worker);
    }
    e.wake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

} // namespace

extern "C" {

int MattingCreate(int mode)
{
    Engine &e = TheEngine();
    std::lock_guard<std::mutex> g(e.lock);
    if (mode == MATTING_MODE_GPU) {
        return MATTING_NO_DEVICE; // no GPU device on this platform
    }
    if (mode != MATTING_MODE_CPU || e.created) {
        return MATTING_ERR;
    }
    e.created = true;
    return MATTING_OK;
}

int MattingInit(const char *modelPath, MattingCallbackFunc callback)
{
    (void)modelPath; // no trained model: the classical mask needs none
    Engine &e = TheEngine();
    std::lock_guard<std::mutex> g(e.lock);
    if (!e.created || callback == nullptr || e.running) {
        return MATTING_ERR;
    }
    e.callback = callback;
    if (!e.masker) {
        e.masker.reset(new vyra::matting::PersonMask());
    }
    e.initialised = true;
    return MATTING_OK;
}

int MattingStart(void)
{
    Engine &e = TheEngine();
    std::lock_guard<std::mutex> g(e.lock);
    if (!e.initialised) {
        return MATTING_ERR;
    }
    if (e.running) {
        return MATTING_OK;
    }
    try {
        e.running = true;
        e.worker = std::thread(Work);
    } catch (const std::exception &) {
        e.running = false;
        return MATTING_ERR;
    }
    return MATTING_OK;
}

int MattingProcess(const InoutDetail *detail)
{
    if (detail == nullptr || detail->rgb == nullptr || detail->width < 16 || detail->height < 16 ||
        detail->width > kMaxSide || detail->height > kMaxSide || detail->maskWidth != detail->width ||
        detail->maskHeight != detail->height) {
        return MATTING_ERR;
    }
    Engine &e = TheEngine();
    const size_t bytes = static_cast<size_t>(detail->width) * static_cast<size_t>(detail->height) * 3u;
    {
        std::lock_guard<std::mutex> g(e.lock);
        if (!e.running) {
            return MATTING_ERR;
        }
        if (e.queue.size() >= kQueueDepth) {
            return MATTING_BUSY;
        }
    }
    Job job;
    job.detail = *detail;
    job.detail.mask = nullptr;
    job.rgb.assign(detail->rgb, detail->rgb + bytes); // copied outside the lock
    {
        std::lock_guard<std::mutex> g(e.lock);
        if (!e.running) {
            return MATTING_ERR;
        }
        if (e.queue.size() >= kQueueDepth) {
            return MATTING_BUSY;
        }
        e.queue.push_back(std::move(job));
    }
    e.wake.notify_one();
    return MATTING_OK;
}

int MattingStop(void)
{
    StopWorker(TheEngine());
    return MATTING_OK;
}

int MattingDelete(void)
{
    Engine &e = TheEngine();
    StopWorker(e);
    std::lock_guard<std::mutex> g(e.lock);
    e.masker.reset();
    e.callback = nullptr;
    e.initialised = false;
    e.created = false;
    return MATTING_OK;
}

int MattingAPPInit(void) { return MATTING_OK; }

} // extern "C"
