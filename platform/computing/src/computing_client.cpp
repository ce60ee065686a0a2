// The computing engine's tasks: each holds its plug-in worker, a few input buffers it hands out,
// and a thread that runs the queued buffers through the plug-in in order and calls back.
#include <pthread.h>
#include <time.h>

#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_computing_client.h"
#include "vyra_os_file.h"

namespace {

// Input buffers a task hands out: one being worked on, one filled and waiting, one being filled.
constexpr size_t kInputBuffers = 3;
// A side of 4096 keeps byte counts within 32 bits: 4096 x 4096 x 3 is 50331648 input bytes, and 4
// bytes a pixel make 67108864 for the result.
constexpr uint32_t kMaxSide = 4096;

using CreateFunc = void *(*)(const char *, uint32_t, uint32_t);
using RunFunc = int (*)(void *, const uint8_t *, float *);
using DestroyFunc = void (*)(void *);

// OpenPlugin leaves this either wholly filled or wholly null, so a task in the table can call all
// three functions without testing them.
struct Plugin {
    void *handle = nullptr;
    CreateFunc create = nullptr;
    RunFunc run = nullptr;
    DestroyFunc destroy = nullptr;
};

// A queued buffer is named by its place in Task::inputs. The callback travels with it, so two
// buffers of one task may have different callbacks.
struct Job {
    size_t index;
    VyraComputingCallback callback;
};

// The lock guards running, handedOut, queue and thread. The sizes, plug-in, worker and buffers are
// set up before the task enters the table and are not resized afterwards, so the task's thread
// uses them without the lock.
struct Task {
    uint32_t id = 0;
    VyraComputingTaskParams params{};
    uint32_t width = 0;
    uint32_t height = 0;
    Plugin plugin;
    void *worker = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    std::vector<std::vector<uint8_t>> inputs;
    // True from VyraComputingGetBuffer until the buffer's callback has returned, the caller gives
    // it back, or a stop drops it from the queue.
    std::vector<bool> handedOut;
    std::deque<Job> queue;
    std::thread thread;
    // One result area for the whole task: the next run overwrites it, so a callback must copy what
    // it wants to keep.
    std::vector<float> result;
};

// Not held together with a task's own lock anywhere here; keep it so, and the two cannot deadlock.
std::mutex g_lock; // the task table and the client state
bool g_ready = false;
uint32_t g_nextId = 1;
std::map<uint32_t, std::shared_ptr<Task>> g_tasks;
// Zero means that no usage query has been made yet.
uint64_t g_lastUsageNs = 0;
uint64_t g_lastCpuNs = 0;

// Hands back a shared owner, so a task that another thread takes out of the table stays in memory
// until this caller has finished with it.
std::shared_ptr<Task> Find(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_tasks.find(id);
    return it == g_tasks.end() ? nullptr : it->second;
}

// A field of the parameters as a string, cut at its end when it has no terminator.
std::string Text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The plug-in by its file name: a plain name only (no folder may be named), looked for beside
// this library first, then on the system's search path.
int OpenPlugin(const std::string &name, Plugin &plugin)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return VYRA_COMPUTING_NO_PLUGIN;
    }
    char dir[PATH_MAX];
    void *handle = nullptr;
    // The address of a function of this library tells which folder the library was loaded from.
    if (OsDLibraryDir(reinterpret_cast<const void *>(&OpenPlugin), dir, sizeof(dir)) == 0) {
        handle = OsDLibraryOpen((std::string(dir) + "/" + name).c_str());
    }
    if (handle == nullptr) {
        handle = OsDLibraryOpen(name.c_str());
    }
    if (handle == nullptr) {
        return VYRA_COMPUTING_NO_PLUGIN;
    }
    plugin.handle = handle;
    plugin.create = reinterpret_cast<CreateFunc>(OsDLibrarySym(handle, "VyraComputingPluginCreate"));
    plugin.run = reinterpret_cast<RunFunc>(OsDLibrarySym(handle, "VyraComputingPluginRun"));
    plugin.destroy = reinterpret_cast<DestroyFunc>(OsDLibrarySym(handle, "VyraComputingPluginDestroy"));
    // A library that opens but lacks one of the three names is closed again and reported like one
    // that cannot be opened.
    if (plugin.create == nullptr || plugin.run == nullptr || plugin.destroy == nullptr) {
        (void)OsDLibraryClose(handle);
        plugin = Plugin{};
        return VYRA_COMPUTING_NO_PLUGIN;
    }
    return VYRA_COMPUTING_OK;
}

// The body of a task's thread. There is one such thread for a task and it takes jobs from the
// front of the queue, which is what keeps results in the order given.
void Run(Task *t)
{
    (void)pthread_setname_np(pthread_self(), "COMPUTING_TASK");
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> g(t->lock);
            // The condition is tested under the lock, so a job queued before the wait begins is
            // not missed. A stop takes precedence over waiting jobs.
            t->wake.wait(g, [&] { return !t->running || !t->queue.empty(); });
            if (!t->running) {
                return;
            }
            job = t->queue.front();
            t->queue.pop_front();
        }
        // Runs without the lock, so callers can fetch, fill and queue other buffers meanwhile.
        // This input is still marked as handed out, so VyraComputingGetBuffer does not give it to
        // anyone else.
        const int rc = t->plugin.run(t->worker, t->inputs[job.index].data(), t->result.data());
        VyraComputingBufferParams out{};
        if (rc == 0) {
            out.buffer = reinterpret_cast<uint8_t *>(t->result.data());
            out.size = static_cast<uint32_t>(t->result.size() * sizeof(float));
            out.capacity = out.size;
            out.flag = 1;
        } else {
            // A failed run hands back the input buffer with size 0 and flag 0, which lets the
            // callback tell which picture failed.
            out.buffer = t->inputs[job.index].data();
            out.size = 0;
            out.capacity = static_cast<uint32_t>(t->inputs[job.index].size());
        }
        // The lock is not held here, so the callback may itself get or queue buffers of this task.
        // Its own input becomes free only after it returns.
        job.callback(rc == 0 ? 0u : 1u, static_cast<int>(t->id), out);
        std::lock_guard<std::mutex> g(t->lock);
        t->handedOut[job.index] = false;
    }
}

// Used by both stop and destroy. A task that was never started has no joinable thread, so for it
// this only clears the state.
void StopThread(Task &t)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> g(t.lock);
        t.running = false;
        // Only waiting jobs are released here; a job already being worked on still gets its
        // callback, and Run frees its buffer.
        for (const Job &j : t.queue) {
            t.handedOut[j.index] = false;
        }
        t.queue.clear();
        // Taken out under the lock so that of two callers stopping at once only one joins. The
        // join itself must come after the lock is released, because Run needs the lock to finish
        // its last job.
        thread = std::move(t.thread);
    }
    t.wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

// The index of one of the task's input buffers, or -1.
int IndexOf(const Task &t, const uint8_t *buffer)
{
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        // Only the start address of a buffer matches; a pointer into its middle counts as foreign.
        if (t.inputs[i].data() == buffer) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The clock's time in nanoseconds: 2 s and 5 ns give 2000000005.
uint64_t Clock(clockid_t id)
{
    timespec ts{};
    (void)clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

} // namespace

extern "C" {

int VyraComputingClientInit(const char *procName, uint32_t flags)
{
    (void)flags;
    // Reads at most 64 bytes of the name: 63 characters pass, 64 are refused.
    if (procName == nullptr || procName[0] == '\0' || strnlen(procName, 64) >= 64) {
        return VYRA_COMPUTING_ERR;
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_ready = true;
    return VYRA_COMPUTING_OK;
}

// Checks come first, then the plug-in, the worker and the buffers, and the table entry last, so no
// other call can find a half-built task. The id is written only on success.
int VyraComputingCreateTask(VyraComputingTaskParams params, uint32_t inputs, uint32_t outputs, uint32_t frameRate,
                            uint32_t *taskId)
{
    if (taskId == nullptr || inputs != 1 || outputs != 1 || frameRate == 0 || frameRate > 240) {
        return VYRA_COMPUTING_ERR;
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_ready) {
            return VYRA_COMPUTING_ERR;
        }
    }
    auto t = std::make_shared<Task>();
    t->params = params;
    // An inputSize of 0x02D00500 gives width 0x500 = 1280 and height 0x2D0 = 720.
    t->width = params.inputSize & 0xFFFFu;
    t->height = params.inputSize >> 16;
    if (t->width < 16 || t->height < 16 || t->width > kMaxSide || t->height > kMaxSide) {
        return VYRA_COMPUTING_ERR;
    }
    int rc = OpenPlugin(Text(params.pluginName, sizeof(params.pluginName)), t->plugin);
    if (rc != VYRA_COMPUTING_OK) {
        return rc;
    }
    const std::string model = Text(params.modelPath, sizeof(params.modelPath));
    t->worker = t->plugin.create(model.c_str(), t->width, t->height);
    if (t->worker == nullptr) {
        (void)OsDLibraryClose(t->plugin.handle);
        return VYRA_COMPUTING_NO_PLUGIN;
    }
    // For 320 x 180 this is 57600 pixels: three inputs of 172800 bytes each and a result of 57600
    // floats.
    const size_t pixels = static_cast<size_t>(t->width) * t->height;
    t->inputs.assign(kInputBuffers, std::vector<uint8_t>(pixels * 3u));
    t->handedOut.assign(kInputBuffers, false);
    t->result.assign(pixels, 0.0f);
    std::lock_guard<std::mutex> g(g_lock);
    t->id = g_nextId++;
    // After id 4294967295 the counter wraps to 0, which is skipped because 0 is not a valid id.
    if (g_nextId == 0) {
        g_nextId = 1;
    }
    g_tasks[t->id] = t;
    *taskId = t->id;
    return VYRA_COMPUTING_OK;
}

int VyraComputingStartTask(uint32_t taskId)
{
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    // Held until return, so the new thread's first look at running waits until the start is
    // complete.
    std::lock_guard<std::mutex> g(t->lock);
    if (t->running) {
        return VYRA_COMPUTING_OK;
    }
    try {
        t->running = true;
        // The thread gets a plain pointer; destroying a task joins the thread before letting the
        // task go.
        t->thread = std::thread(Run, t.get());
    } catch (const std::exception &) {
        // Put back so that a later start can try again.
        t->running = false;
        return VYRA_COMPUTING_ERR;
    }
    return VYRA_COMPUTING_OK;
}

// The worker and buffers stay, so the task can be started again; stopping a stopped task also
// returns 0.
int VyraComputingStopTask(uint32_t taskId)
{
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    StopThread(*t);
    return VYRA_COMPUTING_OK;
}

int VyraComputingDestroyTask(uint32_t taskId)
{
    std::shared_ptr<Task> t;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_tasks.find(taskId);
        if (it == g_tasks.end()) {
            return VYRA_COMPUTING_NO_TASK;
        }
        t = it->second;
        // Removed from the table first, so later calls get VYRA_COMPUTING_NO_TASK. The thread must
        // then end before the worker it uses is destroyed.
        g_tasks.erase(it);
    }
    StopThread(*t);
    t->plugin.destroy(t->worker);
    // The plug-in stays loaded: a library unloaded under a process's other tasks is not worth
    // the risk.
    return VYRA_COMPUTING_OK;
}

// Does not wait for a free buffer, and works on a stopped task too. Size and flag come back as 0;
// the caller sets both before queueing.
int VyraComputingGetBuffer(uint32_t taskId, VyraComputingBufferParams *buffer)
{
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    if (buffer == nullptr) {
        return VYRA_COMPUTING_ERR;
    }
    std::lock_guard<std::mutex> g(t->lock);
    for (size_t i = 0; i < t->inputs.size(); ++i) {
        if (!t->handedOut[i]) {
            t->handedOut[i] = true;
            *buffer = VyraComputingBufferParams{t->inputs[i].data(), 0, static_cast<uint32_t>(t->inputs[i].size()), 0};
            return VYRA_COMPUTING_OK;
        }
    }
    return VYRA_COMPUTING_BUSY;
}

int VyraComputingReturnBuffer(uint32_t taskId, VyraComputingBufferParams buffer)
{
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    std::lock_guard<std::mutex> g(t->lock);
    // Only the address is looked at; the other fields of the record are ignored.
    const int index = IndexOf(*t, buffer.buffer);
    if (index < 0) {
        return VYRA_COMPUTING_ERR;
    }
    t->handedOut[static_cast<size_t>(index)] = false;
    return VYRA_COMPUTING_OK;
}

int VyraComputingInference(VyraComputingBufferParams buffer, uint32_t reserved, VyraComputingCallback callback,
                           uint32_t outputs, uint32_t taskId)
{
    (void)reserved;
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    if (callback == nullptr || outputs != 1) {
        return VYRA_COMPUTING_ERR;
    }
    {
        std::lock_guard<std::mutex> g(t->lock);
        const int index = IndexOf(*t, buffer.buffer);
        // The buffer must be one of this task's, currently handed out, marked filled and
        // completely full: 172800 bytes for 320 x 180.
        if (index < 0 || !t->handedOut[static_cast<size_t>(index)] || buffer.flag != 1 ||
            buffer.size != t->inputs[static_cast<size_t>(index)].size()) {
            return VYRA_COMPUTING_ERR;
        }
        if (!t->running) {
            // The buffer stays with the caller, who can queue it again after starting the task or
            // give it back.
            return VYRA_COMPUTING_NOT_STARTED;
        }
        t->queue.push_back(Job{static_cast<size_t>(index), callback});
    }
    t->wake.notify_one();
    return VYRA_COMPUTING_OK;
}

// Divides the processor time of the whole process by the time elapsed since the previous query:
// 500 ms within 1000 ms gives 50, and two fully busy threads give about 200. The first query
// returns 0 and only sets the starting point.
int VyraComputingQueryResourceUsage(uint32_t *percent)
{
    if (percent == nullptr) {
        return VYRA_COMPUTING_ERR;
    }
    std::lock_guard<std::mutex> g(g_lock);
    const uint64_t now = Clock(CLOCK_MONOTONIC);
    const uint64_t cpu = Clock(CLOCK_PROCESS_CPUTIME_ID);
    *percent = g_lastUsageNs == 0 || now == g_lastUsageNs
                   ? 0u
                   : static_cast<uint32_t>((cpu - g_lastCpuNs) * 100u / (now - g_lastUsageNs));
    g_lastUsageNs = now;
    g_lastCpuNs = cpu;
    return VYRA_COMPUTING_OK;
}

int VyraComputingUpdateTaskParams(uint32_t taskId, VyraComputingTaskParams params)
{
    std::shared_ptr<Task> t = Find(taskId);
    if (!t) {
        return VYRA_COMPUTING_NO_TASK;
    }
    std::lock_guard<std::mutex> g(t->lock);
    if (t->running || params.inputSize != t->params.inputSize) {
        return VYRA_COMPUTING_ERR; // the buffers are made for the size
    }
    // Only the record is replaced; the worker already created goes on being used.
    t->params = params;
    return VYRA_COMPUTING_OK;
}

} // extern "C"

// The offsets follow from the fields: 100 + 100 + 4 = 204, then 300 + 2740 more = 3244, then 16 +
// 1212 more = 4472, and 4 + 1 + 95 more = 4572. A changed field or added padding stops the build.
static_assert(sizeof(VyraComputingTaskParams) == 4572, "task parameters are 4572 bytes");
static_assert(offsetof(VyraComputingTaskParams, modelPath) == 204, "model path");
static_assert(offsetof(VyraComputingTaskParams, layout) == 3244, "layout words");
static_assert(offsetof(VyraComputingTaskParams, inputSize) == 4472, "input size");
static_assert(offsetof(VyraComputingTaskParams, useEngine) == 4476, "engine flag");
