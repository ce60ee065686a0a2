// Stand-ins of the two segmentation engines, built as libraries of the engines' file names in
// folders of their own: every answer is set by the test, every call is counted, and masks are
// given back when the test says so, on the test's thread. FAKE_MATTING builds the matting engine
// (without MattingAPPInit when FAKE_WITHOUT_APP_INIT is set), FAKE_COMPUTING the computing one.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "fake_segmentation_engines.h"

// Answers the engine calls from a control block set by the test and counts them, while accepted
// pictures wait as handles in a queue. FakeEngineDeliver takes the oldest handle and runs the
// engine's callback with the given mask, so results come exactly when the test wants them. The
// callback must have been handed over first, by MattingInit or by an inference call. The macro
// below gives the functions plain, visible names, so they can be looked up in the loaded library.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// The gate, queue, counts and created modes change under this lock; g_cond, used with it,
// announces changes of the gate.
std::mutex g_lock;
std::condition_variable g_cond;
FakeEngineControl g_control{};
FakeEngineCounts g_counts{};
bool g_gate = false; // true: process waits until opened
std::deque<int32_t> g_pending; // handles of accepted pictures, oldest first
std::vector<int> g_createdModes;

} // namespace

FAKE_API void FakeEngineSet(const FakeEngineControl *control)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_control = *control;
}

FAKE_API void FakeEngineGet(FakeEngineCounts *counts, int *modes, int maxModes, int *modeCount)
{
    std::lock_guard<std::mutex> g(g_lock);
    *counts = g_counts;
    *modeCount = 0;
    // modeCount tells how many modes were copied, not how many exist: with three created and room
    // for two, it is 2.
    for (int m : g_createdModes) {
        if (*modeCount < maxModes) {
            modes[(*modeCount)++] = m;
        }
    }
}

FAKE_API void FakeEngineReset()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_control = FakeEngineControl{};
    g_counts = FakeEngineCounts{};
    g_pending.clear();
    g_createdModes.clear();
    g_gate = false;
    // Wakes a process call still held at the gate that was just opened; without this it would
    // sleep on.
    g_cond.notify_all();
}

FAKE_API void FakeEngineGate(int closed)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_gate = closed != 0;
    g_cond.notify_all();
}

FAKE_API int FakeEnginePending()
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<int>(g_pending.size());
}

// Counts one accepted picture, waiting while the gate is closed.
static int Accept(int32_t handle, int result)
{
    std::unique_lock<std::mutex> g(g_lock);
    // Counted before the wait, so a test can see that a picture has arrived while the gate still
    // holds it. Waiting releases g_lock, which lets the test read the counts and open the gate
    // meanwhile.
    ++g_counts.process;
    g_cond.wait(g, [] { return !g_gate; });
    // A refused picture is counted but not queued, so no mask can be delivered for it.
    if (result == 0) {
        g_pending.push_back(handle);
    }
    return result;
}

// Gives -1 when nothing is queued; the deliver functions take any negative handle as "no picture",
// so real handles must be 0 or more.
static int32_t TakePending()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_pending.empty()) {
        return -1;
    }
    const int32_t h = g_pending.front();
    g_pending.pop_front();
    return h;
}

#ifdef FAKE_MATTING
#include "vyra_matting_client.h"

namespace {
MattingCallbackFunc g_callback = nullptr;
}

FAKE_API int MattingCreate(int mode)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.create;
    g_createdModes.push_back(mode);
    // Mode 0 gets the GPU answer, any other mode the CPU one, so a test can fail the first and let
    // the second succeed. The mode is recorded either way.
    return mode == 0 ? g_control.createGpu : g_control.createCpu;
}
FAKE_API int MattingInit(const char *path, MattingCallbackFunc callback)
{
    std::lock_guard<std::mutex> g(g_lock);
    (void)path;
    ++g_counts.init;
    g_callback = callback;
    return g_control.init;
}
FAKE_API int MattingStart(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.start;
    return g_control.start;
}
FAKE_API int MattingProcess(const InoutDetail *detail)
{
    int result = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Read before the gate, so a later FakeEngineSet doesn't change the answer of a picture
        // already waiting. The block ends the lock before Accept takes the same, non-recursive
        // mutex.
        result = g_control.process;
    }
    return Accept(detail->handle, result);
}
FAKE_API int MattingStop(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.stop;
    // Pictures not yet delivered are dropped; a delivery after the stop finds none and answers 1.
    g_pending.clear();
    return g_control.stop;
}
FAKE_API int MattingDelete(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.remove;
    return 0;
}
#ifndef FAKE_WITHOUT_APP_INIT
FAKE_API int MattingAPPInit(void) { return 0; }
#endif

// The oldest accepted picture's mask: 1280x720 floats from mask (null: a null mask pointer).
FAKE_API int FakeEngineDeliver(const float *mask, unsigned status)
{
    (void)status;
    const int32_t handle = TakePending();
    if (handle < 0 || g_callback == nullptr) {
        return 1;
    }
    InoutDetail d{handle, 1280, 720, const_cast<float *>(mask), 1280, 720, nullptr};
    // Called without g_lock held, so the callback may call back into the engine. The detail lives
    // on this stack and is valid only during the call.
    g_callback(&d);
    return 0;
}
#endif

#ifdef FAKE_COMPUTING
#include "vyra_computing_client.h"

namespace {
VyraComputingCallback g_callback = nullptr;
// Room for 1280x720 pixels of three bytes, 2,764,800 in all. Each VyraComputingGetBuffer call
// hands out this same memory.
std::vector<uint8_t> g_input(1280u * 720u * 3u);
}

FAKE_API int VyraComputingClientInit(const char *, uint32_t) { return g_control.init; }
FAKE_API int VyraComputingCreateTask(VyraComputingTaskParams params, uint32_t, uint32_t, uint32_t frameRate,
                                     uint32_t *taskId)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.create;
    g_counts.lastFrameRate = frameRate;
    g_counts.lastInputSize = params.inputSize;
    // Copies a fixed size and doesn't stop at a terminator, so pluginName must hold at least as
    // many bytes as lastPlugin.
    std::memcpy(g_counts.lastPlugin, params.pluginName, sizeof(g_counts.lastPlugin));
    *taskId = 77;
    return g_control.createCpu;
}
FAKE_API int VyraComputingStartTask(uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.start;
    return g_control.start;
}
FAKE_API int VyraComputingStopTask(uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_counts.stop;
    g_pending.clear();
    return g_control.stop;
}
FAKE_API int VyraComputingGetBuffer(uint32_t, VyraComputingBufferParams *b)
{
    *b = VyraComputingBufferParams{g_input.data(), 0, static_cast<uint32_t>(g_input.size()), 0};
    return 0;
}
FAKE_API int VyraComputingInference(VyraComputingBufferParams, uint32_t, VyraComputingCallback callback, uint32_t,
                                    uint32_t taskId)
{
    int result = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // This engine gets its callback with each inference, not at init; the latest one is used
        // for every delivery.
        g_callback = callback;
        result = g_control.process;
    }
    // The task id is queued as the handle, so the callback receives the id that the inference was
    // called with.
    return Accept(static_cast<int32_t>(taskId), result);
}
FAKE_API int VyraComputingDestroyTask(uint32_t) { return 0; }
FAKE_API int VyraComputingQueryResourceUsage(uint32_t *p)
{
    *p = 0;
    return 0;
}
FAKE_API int VyraComputingUpdateTaskParams(uint32_t, VyraComputingTaskParams) { return 0; }
FAKE_API int VyraComputingReturnBuffer(uint32_t, VyraComputingBufferParams) { return 0; }

FAKE_API int FakeEngineDeliver(const float *mask, unsigned status)
{
    const int32_t handle = TakePending();
    if (handle < 0 || g_callback == nullptr) {
        return 1;
    }
    // The mask is one float per pixel: 1280 x 720 x 4 = 3,686,400 bytes. Unlike the matting build,
    // this one passes the status on to the callback.
    VyraComputingBufferParams result{reinterpret_cast<uint8_t *>(const_cast<float *>(mask)), 1280u * 720u * 4u,
                                      1280u * 720u * 4u, 1};
    g_callback(status, handle, result);
    return 0;
}
#endif
