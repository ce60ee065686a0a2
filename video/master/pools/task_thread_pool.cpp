// The task thread pool: jobs that return true run again in a later batch.
#include "task_thread_pool.h"

namespace Jbxv {

ThreadPool::ThreadPool(unsigned int threadCount) : threadCount_(threadCount) {}

ThreadPool::~ThreadPool()
{
    Stop();
}

void ThreadPool::Start()
{
    std::lock_guard<std::mutex> guard(poolLock_);
    if (running_.load()) {
        return;
    }
    running_.store(true);
    workers_.reserve(threadCount_);
    for (unsigned int i = 0; i < threadCount_; ++i) {
        workers_.emplace_back(&ThreadPool::ThreadFunc, this);
    }
}

void ThreadPool::Stop()
{
    std::lock_guard<std::mutex> guard(poolLock_);
    if (!running_.load()) {
        return;
    }
    {
        // Under the take lock, so a worker between its check and its wait cannot miss this.
        std::lock_guard<std::mutex> take(takeLock_);
        running_.store(false);
    }
    wakeUp_.notify_all();
    for (std::thread &t : workers_) {
        t.join();
    }
    std::vector<std::thread>().swap(workers_);
}

int ThreadPool::Add(const std::function<bool()> &job)
{
    std::unique_lock<std::mutex> guard(poolLock_);
    if (workers_.empty()) {
        guard.unlock();
        (void)job();
        return 0;
    }
    if (!running_.load()) {
        return 1;
    }
    {
        // The push happens under the take lock: a worker that found the queue empty is
        // already waiting (it released the lock only inside the wait), so the signal below
        // reaches it.
        std::lock_guard<std::mutex> take(takeLock_);
        jobs_.Push(job);
    }
    wakeUp_.notify_one();
    return 0;
}

// A repeating job joins the write queue (a later batch) unless Stop has begun. The pool lock
// is not taken: Stop holds it while it joins this very worker.
void ThreadPool::Requeue(const std::function<bool()> &job)
{
    {
        std::lock_guard<std::mutex> take(takeLock_);
        if (!running_.load()) {
            return;
        }
        jobs_.Push(job);
    }
    wakeUp_.notify_one();
}

std::optional<std::function<bool()>> ThreadPool::Take()
{
    std::unique_lock<std::mutex> take(takeLock_);
    while (running_.load() && jobs_.IsEmpty()) {
        wakeUp_.wait(take);
    }
    if (jobs_.IsEmpty()) {
        return std::nullopt;
    }
    return jobs_.Pop();
}

void ThreadPool::ThreadFunc()
{
    while (running_.load()) {
        std::optional<std::function<bool()>> job = Take();
        if (!job.has_value() || !*job) {
            continue;
        }
        std::function<bool()> copy = *job;
        if (copy()) {
            Requeue(copy);
        }
    }
}

int ThreadPool::WaitAllEnd()
{
    if (!running_.load()) {
        return 1;
    }
    jobs_.SetSwapEnabled(false);
    while (!jobs_.IsEmpty()) {
        std::this_thread::yield();
    }
    Stop();
    Start();
    jobs_.SetSwapEnabled(true);
    return 0;
}

int ThreadPool::WaitAllEndToStop()
{
    if (!running_.load()) {
        return 1;
    }
    while (!jobs_.IsEmpty()) {
        std::this_thread::yield();
    }
    Stop();
    return 0;
}

}  // namespace Jbxv
