#include "thread_pool.h"

#include <cstdio>

#include "vlink_log.h"
#include "vyra_os_thread.h"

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
    // Every waiter passes the event on, so one signal wakes them all in turn.
    m_taskEvent.Set();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
    m_workers.shrink_to_fit();
    m_hasWorkers.store(false);
    size_t dropped = DropQueued();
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

std::promise<void> *ThreadPool::Add(const Task &task)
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
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (!m_isRunning.load() || m_seamRefuse.load()) {
        delete handle;
        return nullptr;
    }
    m_taskQueue.Push(Entry(task, handle));
    m_taskEvent.Set();
    return handle;
}

std::optional<ThreadPool::Entry> ThreadPool::Take()
{
    std::lock_guard<std::mutex> lock(m_takeMutex);
    while (m_isRunning.load() && m_taskQueue.IsEmpty()) {
        m_taskEvent.Wait();
    }
    if (!m_isRunning.load()) {
        // Wake the next worker so that all of them see the stop.
        m_taskEvent.Set();
        return std::nullopt;
    }
    return m_taskQueue.Pop();
}

void ThreadPool::ThreadFunc(uint32_t index)
{
    char name[16];
    std::snprintf(name, sizeof(name), "VlinkPool%u", index);
    OsPthreadSetName(name);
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
