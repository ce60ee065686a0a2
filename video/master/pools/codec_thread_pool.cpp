// The codec thread pool: workers "VCODEC_TP_<n>" started on demand, jobs with their own thread
// name, priority and CPU set, and waiting for a job by its handle.
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "codec_thread_pool_internal.h"
#include "video_master_internal.h"
#include "vyra_video_thread_pool.h"

namespace {

// When set, turns the configured keep-alive time into the time an idle worker really waits; null
// leaves it unchanged.
std::atomic<uint32_t (*)(uint32_t)> g_keepAliveWait{nullptr};

uint32_t KeepAliveWaitMs(uint32_t ms)
{
    uint32_t (*fn)(uint32_t) = g_keepAliveWait.load();
    return fn != nullptr ? fn(ms) : ms;
}

#define POOL_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "JBXV", func, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// The affinity mask of a job's CPU list; false for a CPU outside 0..30.
bool JobCpuMask(const TagThreadParam *param, long long *mask)
{
    *mask = 0;
    // CPUs 0 and 2 give 1 | 4 = 5. One bad entry refuses the whole list, and the mask must then
    // not be used.
    for (uint32_t i = 0; i < param->cpuNum; ++i) {
        int32_t cpu = param->cpus[i];
        if (cpu < 0 || cpu > JBXV_THREAD_CPU_MAX) {
            return false;
        }
        *mask |= 1LL << cpu;
    }
    return true;
}

// A count of 0 means the job asks for no CPU set, and a count above the limit is ignored. Both
// changeThreadParam and restoreThreadParam ask here, so affinity is put back only for jobs that
// could have changed it.
bool CpuCountApplies(const TagThreadParam *param)
{
    return param->cpuNum >= 1u && param->cpuNum <= JBXV_THREAD_CPU_COUNT_MAX;
}

}  // namespace

void CodecPoolSeamSetKeepAliveWait(uint32_t (*fn)(uint32_t ms))
{
    g_keepAliveWait.store(fn);
}

// Only stores the limits; initCoreWorker starts the threads. lock_ guards the worker map, the task
// table, the pending queue and the counters. A job sits in tasks_ until it is waited for or the
// pool shuts down, and in pending_ only until a worker takes it.
JbxvThreadPool::JbxvThreadPool(unsigned int corePoolSize, unsigned int maxPoolSize, unsigned int keepAliveTime)
    : corePoolSize_(corePoolSize), maxPoolSize_(maxPoolSize), keepAliveTime_(keepAliveTime)
{
}

JbxvThreadPool::~JbxvThreadPool()
{
    shutdown();
}

// The caller holds lock_. Workers started before a failure stay in the map, and the result is then
// non-zero: 1 when memory ran out, else the code of the thread creation.
int JbxvThreadPool::addWorker(unsigned int count)
{
    static const char *const func = "addWorker";
    for (unsigned int i = 0; i < count; ++i) {
        ThreadInfo *info = new (std::nothrow) ThreadInfo();
        if (info == nullptr) {
            POOL_TRACE(1u, "JbxvThreadPool new ThreadInfo fail!");
            return 1;
        }
        info->name = "VCODEC_TP_" + std::to_string(nextWorkerNo_++);
        // The new thread first blocks on lock_ in work(), so its entry is in workers_ by the time
        // it looks up its own name.
        int rc = OsPthreadCreate(&info->threadId, nullptr, &JbxvThreadPool::doTaskWork, this);
        if (rc != 0) {
            delete info;
            POOL_TRACE(1u, "JbxvThreadPool pthread_create fail!");
            return rc;
        }
        auto it = workers_.find(info->threadId);
        if (it != workers_.end()) {
            delete it->second;
            it->second = info;
        } else {
            workers_.emplace(info->threadId, info);
        }
    }
    return 0;
}

int JbxvThreadPool::initCoreWorker()
{
    static const char *const func = "initCoreWorker";
    std::unique_lock<std::mutex> guard(lock_);
    unsigned int core = corePoolSize_;
    if (corePoolSize_ > maxPoolSize_) {
        POOL_TRACE(1u, "JbxvThreadPool corePoolSize is large than maxPoolSize");
        return 1;
    }
    if (addWorker(core) == 0) {
        // Cleared while lock_ is still held: the new workers are waiting for it and would leave at
        // once if they found the pool shut down.
        shutdown_ = false;
        return 0;
    }
    // shutdown() takes lock_ itself, and the mutex is not recursive.
    guard.unlock();
    shutdown();
    return 1;
}

// Queues a job and returns its handle, or null when the pool is shut down or a needed allocation
// or thread start fails. The pool owns the task; the handle is given up through waitForTask, and a
// job nobody waits for keeps its table entry until shutdown.
JbxvThreadPoolTask *JbxvThreadPool::executeTask(void *(*fn)(void *), void *arg, const TagThreadParam *param)
{
    static const char *const func = "executeTask";
    std::lock_guard<std::mutex> guard(lock_);
    if (shutdown_) {
        POOL_TRACE(1u, "JbxvThreadPool already shutdown!");
        return nullptr;
    }
    JbxvThreadPoolTask *task = new (std::nothrow) JbxvThreadPoolTask();
    if (task == nullptr) {
        POOL_TRACE(1u, "JbxvThreadPool new task fail!");
        return nullptr;
    }
    task->taskId = nextTaskId_++;
    task->fn = fn;
    task->arg = arg;
    task->done = 0u;
    if (param != nullptr) {
        std::memcpy(&task->param, param, sizeof task->param);
    } else {
        // All zero means no name, no priority and no CPU set, so the job runs with the worker's
        // own settings.
        std::memset(&task->param, 0, sizeof task->param);
    }
    // Grows the pool only when each worker is running a job. With 2 workers both busy and a
    // maximum of 4, a third job starts worker 3; at the maximum it waits in the queue.
    // workingCount_ rises when a worker takes a job, so jobs still queued do not count.
    if (static_cast<uint64_t>(workingCount_) == workers_.size() && workers_.size() < maxPoolSize_) {
        // Done before the task is entered anywhere, so a failure needs nothing more than the
        // delete.
        if (addWorker(1u) != 0) {
            delete task;
            return nullptr;
        }
    }
    tasks_.emplace(task->taskId, task);
    pending_.push_back(task);
    // No wake-up is lost when all workers are busy, since a worker looks at pending_ again before
    // it waits.
    wakeUp_.notify_one();
    return task;
}

JbxvThreadPoolTask *JbxvThreadPool::executeTask(void *(*fn)(void *), void *arg)
{
    return executeTask(fn, arg, nullptr);
}

// Blocks until the job is done, then frees the task and clears the caller's handle. When the wait
// is refused the handle is left as it was.
void JbxvThreadPool::waitForTask(const JbxvThreadPoolTask **handle)
{
    static const char *const func = "waitForTask";
    if (handle == nullptr || *handle == nullptr) {
        POOL_TRACE(1u, "JbxvThreadPool task_handle is null!");
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (shutdown_) {
        POOL_TRACE(1u, "JbxvThreadPool already shutdown!");
        return;
    }
    auto it = tasks_.find((*handle)->taskId);
    if (it == tasks_.end() || it->second != *handle) {
        POOL_TRACE(1u, "JbxvThreadPool not such a task");
        return;
    }
    JbxvThreadPoolTask *task = it->second;
    // Taking the entry out makes this caller the only owner: shutdown() will not free the task,
    // and the task can no longer be found by its id.
    tasks_.erase(it);
    // A job that finished earlier passes at once, because done is tested before the first sleep.
    // The wait releases lock_, which the worker needs to report the end.
    task->doneCond.wait(guard, [task] { return task->done != 0u; });
    guard.unlock();
    delete task;
    *handle = nullptr;
}

void JbxvThreadPool::setKeepAliveTime(unsigned int ms)
{
    static const char *const func = "setKeepAliveTime";
    std::lock_guard<std::mutex> guard(lock_);
    if (shutdown_) {
        POOL_TRACE(1u, "JbxvThreadPool already shutdown!\n");
        return;
    }
    // Wakes the idle workers so that they start a new, shorter wait; going from 60000 to 1000
    // would otherwise take effect only after the old wait ran out. They need lock_ to go on, so
    // they see the value stored below.
    if (ms < keepAliveTime_) {
        wakeUp_.notify_all();
    }
    keepAliveTime_ = ms;
}

// Running jobs are finished and joined, queued ones are dropped. As it joins the workers, it must
// not be called from a job of this pool.
void JbxvThreadPool::shutdown()
{
    static const char *const func = "shutdown";
    std::unique_lock<std::mutex> guard(lock_);
    if (shutdown_) {
        POOL_TRACE(1u, "JbxvThreadPool already shutdown!");
        return;
    }
    shutdown_ = true;
    // Jobs still waiting never run: their waiters are released now instead of blocking forever.
    for (JbxvThreadPoolTask *task : pending_) {
        // Set although the job never ran, so a waiter cannot tell a dropped job from a finished
        // one.
        task->done = 1u;
        task->doneCond.notify_all();
    }
    pending_.clear();
    wakeUp_.notify_all();
    while (!workers_.empty()) {
        auto it = workers_.begin();
        ThreadInfo *info = it->second;
        workers_.erase(it);
        // The worker needs lock_ to leave work(), so joining with the lock held would never end.
        // The entry is taken out first, and the map is read afresh in each round.
        guard.unlock();
        (void)OsPthreadJoin(info->threadId, nullptr);
        delete info;
        guard.lock();
    }
    for (auto &t : tasks_) {
        // A waiter holds no table entry, so every task here is unwaited-for and can go.
        delete t.second;
    }
    tasks_.clear();
}

void *JbxvThreadPool::doTaskWork(void *pool)
{
    if (pool != nullptr) {
        static_cast<JbxvThreadPool *>(pool)->work();
    }
    return nullptr;
}

void JbxvThreadPool::work()
{
    static const char *const func = "work";
    std::unique_lock<std::mutex> guard(lock_);
    if (shutdown_) {
        POOL_TRACE(1u, "JbxvThreadPool has been shutdown!\n");
        return;
    }
    const pthread_t self = OsPthreadSelf();
    std::string name;
    auto own = workers_.find(self);
    if (own != workers_.end()) {
        // Copied under the lock, as the name is used again after jobs, when lock_ is not held.
        name = own->second->name;
    }
    (void)OsPthreadSetName(name.c_str());
    OsSchedParam originSched{};
    TagOsThreadAttr selfAttr;
    if (OsPthreadAttrInit(&selfAttr) != 0 || OsPthreadAttrGetSchedparam(&selfAttr, &originSched) != 0) {
        POOL_TRACE(1u, "JbxvThreadPool sched_getparam fail!\n");
    }
    (void)OsPthreadAttrDestroy(&selfAttr);
    // The CPU set the worker starts with, put back after each job that asked for its own.
    long long originMask = 0;
    if (OsGetProcessAffinity(0, &originMask) != 0) {
        POOL_TRACE(1u, "sched_getaffinity failed\n");
    }
    POOL_TRACE(3u, "JbxvThreadPool worker[%s] prio[%d] is ready!\n", name.c_str(), originSched.sched_priority);
    for (;;) {
        while (pending_.empty()) {
            if (shutdown_) {
                POOL_TRACE(1u, "JbxvThreadPool has been shutdown!\n");
                return;
            }
            // Only workers above the core size wait with a time limit. With a core of 2 and 3
            // workers, whichever times out first leaves and the other two then wait without limit.
            if (workers_.size() > corePoolSize_) {
                auto wait = std::chrono::milliseconds(KeepAliveWaitMs(keepAliveTime_));
                // After a timeout the conditions are checked again under the lock: a job may have
                // been queued, shutdown may have begun, or another worker may have left already. A
                // wake-up before the limit starts a full new wait.
                if (wakeUp_.wait_for(guard, wait) == std::cv_status::timeout && pending_.empty() && !shutdown_ &&
                    workers_.size() > corePoolSize_) {
                    POOL_TRACE(1u, "JbxvThreadPool exit one thread!\n");
                    auto it = workers_.find(self);
                    // The worker removes its own entry and detaches itself, since shutdown() joins
                    // only threads it finds in the map. The shutdown_ test above keeps one thread
                    // from being both joined and detached.
                    if (it != workers_.end()) {
                        delete it->second;
                        workers_.erase(it);
                    }
                    (void)pthread_detach(self);
                    return;
                }
            } else {
                wakeUp_.wait(guard);
            }
        }
        if (shutdown_) {
            POOL_TRACE(1u, "JbxvThreadPool has been shutdown!\n");
            return;
        }
        JbxvThreadPoolTask *task = pending_.front();
        pending_.pop_front();
        ++workingCount_;
        // The job runs without the lock, so other workers and callers go on, and a job may itself
        // queue further jobs.
        guard.unlock();
        TagOsThreadAttr attr;
        int rc = OsPthreadAttrInit(&attr);
        if (rc != 0) {
            POOL_TRACE(1u, "call OsPthreadAttrInit failed! ret: %d.", rc);
        } else {
            changeThreadParam(&task->param, attr);
        }
        // A job without a function counts as done straight away. The function's return value is
        // dropped.
        if (task->fn != nullptr) {
            (void)task->fn(task->arg);
        }
        if (rc == 0) {
            restoreThreadParam(&task->param, name.c_str(), &originSched, &originMask, attr);
            (void)OsPthreadAttrDestroy(&attr);
        }
        guard.lock();
        // Comes after the thread settings are restored, because a waiter may free the task, with
        // its param, as soon as lock_ is released. Nothing below may touch the task.
        task->done = 1u;
        task->doneCond.notify_all();
        if (workingCount_ <= 0) {
            workingCount_ = 0;
            POOL_TRACE(1u, "JbxvThreadPool workingCouunt is invalid!\n");
            return;
        }
        --workingCount_;
        if (shutdown_) {
            return;
        }
    }
}

// Stores the policy and then the priority in attr. The first failure is traced and gives 1.
int JbxvThreadPool::SetThreadAttr(TagOsThreadAttr &attr, int priority, int policy)
{
    static const char *const func = "SetThreadAttr";
    int rc = OsPthreadAttrSetSchedpolicy(&attr, policy);
    if (rc != 0) {
        POOL_TRACE(1u, "call OsPthreadAttrSetSchedpolicy failed! ret: %d.", rc);
        return 1;
    }
    OsSchedParam sp{};
    sp.sched_priority = priority;
    rc = OsPthreadAttrSetSchedparam(&attr, &sp);
    if (rc != 0) {
        POOL_TRACE(1u, "call OsPthreadAttrSetSchedparam failed! ret: %d.", rc);
        return 1;
    }
    return 0;
}

// Applies what the job asks for before it runs. Each setting is optional, and a failure is only
// traced, so the job runs anyway.
void JbxvThreadPool::changeThreadParam(const TagThreadParam *param, TagOsThreadAttr &attr)
{
    static const char *const func = "changeThreadParam";
    if (param == nullptr) {
        POOL_TRACE(1u, "threadParam is null!\n");
        return;
    }
    if (param->nameFlag == 1) {
        // Works on a copy whose last byte is forced to zero, as the job's name may fill its array
        // without an end mark.
        char name[JBXV_THREAD_NAME_LEN];
        std::memcpy(name, param->name, sizeof name);
        name[sizeof name - 1u] = '\0';
        (void)OsPthreadSetName(name);
    }
    if (param->priority > 0 && SetThreadAttr(attr, param->priority, 1) != 0) {
        POOL_TRACE(1u, "Failed to sched_setscheduler to %d\n", param->priority);
    }
    if (CpuCountApplies(param)) {
        long long mask = 0;
        // The affinity call is skipped when the list holds a bad CPU, so the worker keeps the set
        // it had.
        if (!JobCpuMask(param, &mask) || OsSetProcessAffinity(0, &mask) != 0) {
            POOL_TRACE(1u, "could not set CPU affinity, continuing...\n");
        }
    }
}

// Undoes changeThreadParam after the job. CPU set and priority are handled only if the job asked
// for them, while the worker's name is set back every time.
void JbxvThreadPool::restoreThreadParam(const TagThreadParam *param, const char *threadName,
                                        OsSchedParam *originSchedParam, long long *originCpuset, TagOsThreadAttr &attr)
{
    static const char *const func = "restoreThreadParam";
    if (param == nullptr || threadName == nullptr || originSchedParam == nullptr || originCpuset == nullptr) {
        POOL_TRACE(1u, "threadParam/threadName/originSchedParam/originCpuset is null!\n");
        return;
    }
    if (CpuCountApplies(param) && OsSetProcessAffinity(0, originCpuset) != 0) {
        POOL_TRACE(1u, "could not set CPU affinity, continuing...\n");
    }
    if (param->priority > 0 && SetThreadAttr(attr, originSchedParam->sched_priority, 1) != 0) {
        POOL_TRACE(1u, "Failed to sched_setscheduler to %d\n", originSchedParam->sched_priority);
    }
    (void)OsPthreadSetName(threadName);
}

unsigned int JbxvThreadPool::WorkerCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<unsigned int>(workers_.size());
}

// Counts queued, running and finished jobs that nobody has begun to wait for; waitForTask takes
// its job out before it blocks.
unsigned int JbxvThreadPool::TaskCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<unsigned int>(tasks_.size());
}

// Jobs no worker has taken yet. A running job is no longer counted here but may still be in
// TaskCount.
unsigned int JbxvThreadPool::PendingCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<unsigned int>(pending_.size());
}
