#include "thread_pool.h"

#include <cstdio>

#include "vlink_log.h"
#include "vyra_os_thread.h"

namespace {
// The pool whose worker this thread is, if any.
thread_local const ThreadPool *t_workerOf = nullptr;
}  // namespace

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cond.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

void WakeCount::Post(uint32_t n)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count += n;
    }
    if (n == 1) {
        m_cond.notify_one();
    } else {
        m_cond.notify_all();
    }
}

void WakeCount::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_count != 0; });
    m_count--;
}

void WakeCount::TryTake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count != 0) {
        m_count--;
    }
}

void WakeCount::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
}

ThreadPool::ThreadPool(uint32_t threadCount) : m_threadCount(threadCount)
{
    Start();
}

ThreadPool::~ThreadPool()
{
    Stop();
    DropQueued();
}

void ThreadPool::Start()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (m_isRunning.load()) {
        return;
    }
    m_isRunning.store(true);
    m_workers.reserve(m_threadCount);
    for (uint32_t i = 0; i < m_threadCount; ++i) {
        m_workers.emplace_back(&ThreadPool::ThreadFunc, this, i);
    }
    m_hasWorkers.store(!m_workers.empty());
}

void ThreadPool::Stop()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (!m_isRunning.load()) {
        return;
    }
    m_isRunning.store(false);
    // One signal for each worker, whether it waits now or is about to.
    m_taskEvent.Post(m_threadCount);
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
    m_workers.shrink_to_fit();
    m_hasWorkers.store(false);
    size_t dropped = DropQueued();
    // Nothing is queued any more: no signal is left over for the workers of a restart.
    m_taskEvent.Clear();
    if (dropped != 0) {
        VLINK_LOG_FILE(VYRA_OM_LOG_LEVEL_WARNING, "thread pool stopped with %zu tasks not run", dropped);
    }
}

size_t ThreadPool::DropQueued()
{
    size_t count = 0;
    while (std::optional<Entry> entry = m_taskQueue.Pop()) {
        entry->second->set_value();
        ++count;
    }
    m_dropped.fetch_add(count);
    return count;
}

std::promise<void> *ThreadPool::Add(const Task &task, bool lastAct)
{
    auto *handle = new (std::nothrow) std::promise<void>();
    if (handle == nullptr) {
        return nullptr;
    }
    if (!m_hasWorkers.load()) {
        task();
        handle->set_value();
        return handle;
    }
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        // Who holds the lock here, for the seam below (cleared before the lock is let go).
        struct Holder {
            std::atomic<std::thread::id> &id;
            explicit Holder(std::atomic<std::thread::id> &who) : id(who)
            {
                id.store(std::this_thread::get_id(), std::memory_order_relaxed);
            }
            ~Holder() { id.store(std::thread::id(), std::memory_order_relaxed); }
        } holder(m_addHolder);
        if (!m_isRunning.load() || m_seamRefuse.load()) {
            delete handle;
            return nullptr;
        }
        m_taskQueue.Push(Entry(task, handle));
    }
    // A task a worker hands on as its last act needs no other worker: this one takes it from the
    // queue before it would wait (one wake-up for a frame that passes two nodes, not two).
    // The worker is woken with the pool lock free: a woken worker whose task hands a frame on at
    // once needs the lock for that, and found it still held here, so it slept again until this
    // thread let go of it, a second wake-up for the same task. A stop in between finds the task
    // queued and sets its handle; the signal it then misses wakes a worker of a restart once,
    // for nothing.
    if (!lastAct || t_workerOf != this) {
        m_signals.fetch_add(1);
        m_taskEvent.Post();
        if (m_seamAfterSignal) {
            m_seamAfterSignal();
        }
    }
    return handle;
}

bool ThreadPool::SeamCallerHoldsAddsLock() const
{
    return m_addHolder.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// The idle workers wait on the task signal together, none of them holding the take lock, so a task
// wakes the one worker that runs it (a worker waiting with the lock held made the next one wake
// for the lock only to wait again: two wake-ups a task). A worker that finds a task queued takes
// it without waiting and uses up its signal, so that no other worker is woken for it.
std::optional<ThreadPool::Entry> ThreadPool::Take()
{
    while (m_isRunning.load()) {
        std::optional<Entry> entry;
        {
            std::lock_guard<std::mutex> lock(m_takeMutex);
            entry = m_taskQueue.Pop();
        }
        if (entry) {
            m_taskEvent.TryTake();
            return entry;
        }
        m_taskEvent.Wait();
    }
    return std::nullopt;
}

void ThreadPool::ThreadFunc(uint32_t index)
{
    char name[16];
    std::snprintf(name, sizeof(name), "VlinkPool%u", index);
    OsPthreadSetName(name);
    t_workerOf = this;
    while (m_isRunning.load()) {
        std::optional<Entry> entry = Take();
        if (entry) {
            entry->first();
            entry->second->set_value();
        }
        if (m_isRunning.load() && m_taskQueue.IsEmpty()) {
            m_idleEvent.Set();
        }
    }
}

int ThreadPool::WaitAllEnd()
{
    if (!m_isRunning.load()) {
        return 1;
    }
    m_idleEvent.Wait();
    Stop();
    Start();
    return 0;
}

int ThreadPool::WaitAllEndToStop()
{
    if (!m_isRunning.load()) {
        return 1;
    }
    m_idleEvent.Wait();
    Stop();
    return 0;
}
