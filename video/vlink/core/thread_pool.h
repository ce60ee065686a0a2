// The node pool: worker threads that run tasks handed in by the graph nodes, first in first out.
// Add returns a completion handle (the caller owns it and deletes it once its future is ready).
#ifndef VLINK_THREAD_POOL_H
#define VLINK_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "duel_nonblocking_queue.h"

// An event that resets itself when one waiter has seen it; a signal with nobody waiting stays set
// for the next waiter.
class AutoResetEvent {
public:
    void Set();
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

// A count of signals that idle threads wait on together: each signal wakes one waiter and is used
// up by it, and a signal with nobody waiting is kept for the next one.
class WakeCount {
public:
    void Post(uint32_t n = 1);
    void Wait();
    // Uses up one kept signal, if any, without waiting.
    void TryTake();
    void Clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_count = 0;
};

class ThreadPool {
public:
    using Task = std::function<int()>;
    using Entry = std::pair<Task, std::promise<void> *>;

    explicit ThreadPool(uint32_t threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    void Start();
    // Joins the workers; tasks still queued are not run, but their handles are set so that
    // nobody waiting on them hangs.
    void Stop();
    // Null only when the pool stopped during the call. Without workers the task runs here.
    // lastAct: handing this task in is the last thing the calling task does. Called so on one of
    // this pool's workers, no other worker is woken: the caller runs the task as soon as its own
    // ends (a worker that wakes for something else may take it first). From any other thread it
    // is an ordinary Add.
    std::promise<void> *Add(const Task &task, bool lastAct = false);
    // 1 when the pool is not running; else waits for an idle moment and restarts (or stops) it.
    int WaitAllEnd();
    int WaitAllEndToStop();

    bool IsRunning() const { return m_isRunning.load(); }
    // Tasks whose handles Stop set without running them, over the pool's life.
    uint64_t DroppedTasks() const { return m_dropped.load(); }
    // Tasks handed in that signalled a worker to wake, over the pool's life (a task handed in as
    // a worker's last act signals none).
    uint64_t TaskSignals() const { return m_signals.load(); }
    // Tests: Add refuses every task, as it does when the pool stops during the call (a window too
    // narrow to hit on purpose), so callers' refusal paths can be driven.
    void SeamRefuseAdds(bool refuse) { m_seamRefuse.store(refuse); }
    // Tests: called by Add right after it signalled a worker (set before the pool is used), and
    // whether the calling thread still holds the lock that Add takes (a worker that the signal
    // woke may hold it by then for a task of its own: another thread's probe would count that).
    void SeamAfterSignal(std::function<void()> hook) { m_seamAfterSignal = std::move(hook); }
    bool SeamCallerHoldsAddsLock() const;

private:
    std::optional<Entry> Take();
    void ThreadFunc(uint32_t index);
    size_t DropQueued();

    uint32_t m_threadCount;
    std::mutex m_poolMutex;
    std::atomic<std::thread::id> m_addHolder{};
    std::mutex m_takeMutex;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_isRunning{false};
    WakeCount m_taskEvent;
    AutoResetEvent m_idleEvent;
    DuelNonblockingQueue<Entry> m_taskQueue;
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_signals{0};
    std::atomic<bool> m_hasWorkers{false};
    std::atomic<bool> m_seamRefuse{false};
    std::function<void()> m_seamAfterSignal;
};

#endif
