// Device threads: creation with retries, names, core binding, real-time scheduling, and the
// count of running device threads that the library's close path waits for.
#include <errno.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "aud_pcm_dev.h"
#include "vyra_os_thread.h"

namespace {

// The running device threads. Freed by the unload guard below once no thread is left, not by
// a static destructor, which could run before the guard.
struct LiveThreads {
    std::mutex mutex;
    std::condition_variable cv;
    uint32_t count = 0;
    std::set<AudPcmDevInfo *> devices;  // devices whose thread runs, for the close path
};

LiveThreads *g_live = nullptr;
std::once_flag g_liveOnce;
std::atomic<bool> g_stoppingAll{false};

LiveThreads &Live()
{
    std::call_once(g_liveOnce, [] { g_live = new LiveThreads; });
    return *g_live;
}

void ThreadLog(AudThreadLogHook hook, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ThreadLog(AudThreadLogHook hook, const char *format, ...)
{
    if (hook == nullptr) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        hook(text);
    }
}

}  // namespace

void AudioSetThreadName(char *buffer, uint32_t size, const char *format, ...)
{
    if (buffer == nullptr || size == 0 || format == nullptr) {
        return;
    }
    size_t used = strnlen(buffer, size);
    if (used >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    if (n < 0) {
        AUD_HAL_ERROR("Secure Function Check Failed  !. \r\n");
        return;
    }
    if (buffer[0] != '\0') {
        // The system keeps 15 characters of a thread name; the whole name goes to the log.
        AUD_HAL_LOG(1, "thread name: %s", buffer);
        (void)OsPthreadSetName(buffer);
    }
}

int32_t AudioSetTaskAffinityCpuCore(pthread_t thread, uint32_t core)
{
    if (core >= AUD_PCM_NO_AFFINITY) {
        return 0;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0 || core >= static_cast<uint32_t>(online)) {
        AUD_HAL_LOG(3, "AudioSetTaskAffinityCpuCore failed");
        return -1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (pthread_setaffinity_np(thread, sizeof(set), &set) != 0) {
        AUD_HAL_LOG(3, "AudioSetTaskAffinityCpuCore failed");
        return -1;
    }
    return 0;
}

int32_t AudThreadCreate(void *(*entry)(void *), int32_t priority, pthread_t *threadId, void *argument,
                        AudThreadLogHook logHook)
{
    static const char kFn[] = "AudThreadCreate";
    TagOsThreadAttr attr;
    int ret = OsPthreadAttrInit(&attr);
    if (ret != 0) {
        ThreadLog(logHook, "[%s] AttrInit ret:%#x", kFn, static_cast<unsigned>(ret));
        return ret;
    }
    ret = OsPthreadAttrSetSchedpolicy(&attr, 2);
    if (ret != 0) {
        ThreadLog(logHook, "[%s] AttrSetSchedpolicy ret:%#x", kFn, static_cast<unsigned>(ret));
        (void)OsPthreadAttrDestroy(&attr);
        return ret;
    }
    OsSchedParam param{};
    param.sched_priority = priority;
    ret = OsPthreadAttrSetSchedparam(&attr, &param);
    if (ret != 0) {
        ThreadLog(logHook, "[%s] AttrSetSchedparam ret:%#x", kFn, static_cast<unsigned>(ret));
        (void)OsPthreadAttrDestroy(&attr);
        return ret;
    }
    pthread_t tid{};
    ret = OsPthreadCreate(&tid, &attr, entry, argument);
    (void)OsPthreadAttrDestroy(&attr);
    if (ret != 0) {
        ThreadLog(logHook, "[%s] Create ret:%#x", kFn, static_cast<unsigned>(ret));
        return ret;
    }
    int det = OsPthreadDetach(tid);
    if (det != 0) {
        ThreadLog(logHook, "[%s] OsPthreadDetach fail, return ret:%#x", kFn, static_cast<unsigned>(det));
    }
    if (threadId != nullptr) {
        *threadId = tid;
    }
    ThreadLog(logHook, "[%s] Create success.", kFn);
    return 0;
}

// Device threads ask for round-robin real-time scheduling at a modest priority where the
// process may have it; elsewhere they keep normal scheduling, said once.
void AudPcmThreadSchedule()
{
    static std::atomic<bool> s_fallbackLogged{false};
    sched_param param{};
    param.sched_priority = 10;
    int ret = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (ret != 0 && !s_fallbackLogged.exchange(true)) {
        AUD_HAL_LOG(2, "pcm device thread keeps normal scheduling, SCHED_RR refused: %s", strerror(ret));
    }
}

void AudPcmThreadStarted(AudPcmDevInfo *device)
{
    LiveThreads &live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    ++live.count;
    live.devices.insert(device);
}

void AudPcmThreadEnded(AudPcmDevInfo *device)
{
    LiveThreads &live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    --live.count;
    live.devices.erase(device);
    live.cv.notify_all();
}

uint32_t AudHalLiveDeviceThreads(void)
{
    LiveThreads &live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.count;
}

uint32_t AudHalWaitDeviceThreads(uint32_t timeoutMs)
{
    LiveThreads &live = Live();
    std::unique_lock<std::mutex> lock(live.mutex);
    live.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&live] { return live.count == 0; });
    return live.count;
}

bool AudHalStoppingAll(void)
{
    return g_stoppingAll.load();
}

uint32_t AudHalStopAllDevices(uint32_t timeoutMs)
{
    g_stoppingAll.store(true);
    std::set<AudPcmDevInfo *> devices;
    {
        LiveThreads &live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        devices = live.devices;
    }
    for (AudPcmDevInfo *d : devices) {
        (void)AudHalClosePcmDev(d);
    }
    uint32_t left = AudHalWaitDeviceThreads(timeoutMs);
    g_stoppingAll.store(false);
    if (left != 0) {
        AUD_HAL_LOG(3, "%u pcm device threads still running at unload", left);
    }
    return left;
}

namespace {

// The last guard before the library's code is unmapped: device threads are detached, so none may
// still be inside it. The libraries' own close paths stop their devices first; this finds none.
__attribute__((destructor)) void AudHalUnloadWait()
{
    if (g_live == nullptr) {
        return;
    }
    if (AudHalStopAllDevices(AUD_PCM_UNLOAD_WAIT_MS) == 0) {
        delete g_live;
        g_live = nullptr;
    }
}

}  // namespace
