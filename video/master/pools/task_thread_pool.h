// The task thread pool: a fixed number of workers running repeating jobs batch after batch
// from a pair of queues that change roles when the drained one is empty.
#ifndef VIDEO_TASK_THREAD_POOL_H
#define VIDEO_TASK_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <vector>

namespace Jbxv {

template <typename T> class NonblockingQueueProducer {
public:
    NonblockingQueueProducer(std::shared_ptr<std::queue<T>> q, std::shared_ptr<std::mutex> lock)
        : queue_(std::move(q)), lock_(std::move(lock))
    {
    }
    virtual ~NonblockingQueueProducer() = default;
    // Appends a copy; true when the queue was empty before.
    bool Push(const T &value)
    {
        std::lock_guard<std::mutex> guard(*lock_);
        queue_->push(value);
        return queue_->size() == 1u;
    }
    // Waits for a push in progress to end.
    void Barrier() { std::lock_guard<std::mutex> guard(*lock_); }

private:
    std::shared_ptr<std::queue<T>> queue_;
    std::shared_ptr<std::mutex> lock_;
};

template <typename T> class NonblockingQueueConsumer {
public:
    NonblockingQueueConsumer(std::shared_ptr<std::queue<T>> q, std::shared_ptr<std::mutex> lock)
        : queue_(std::move(q)), lock_(std::move(lock))
    {
    }
    virtual ~NonblockingQueueConsumer() = default;
    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> guard(*lock_);
        if (queue_->empty()) {
            return std::nullopt;
        }
        std::optional<T> v(std::move(queue_->front()));
        queue_->pop();
        return v;
    }
    bool Empty()
    {
        std::lock_guard<std::mutex> guard(*lock_);
        return queue_->empty();
    }

private:
    std::shared_ptr<std::queue<T>> queue_;
    std::shared_ptr<std::mutex> lock_;
};

// Two queues: submitters push into queue[write index], the reader pops from the other one;
// the roles swap only when the read queue is empty, a push found the write queue empty, and
// swapping is enabled. A push and a pop never touch the same queue at the same time (the
// swap waits for a push in progress through the producer's lock).
template <typename T> class DuelNonblockingQueue {
public:
    struct NonblockingQueue {
        NonblockingQueue()
            : queue(std::make_shared<std::queue<T>>()), lock(std::make_shared<std::mutex>()), producer(queue, lock),
              consumer(queue, lock)
        {
        }
        std::shared_ptr<std::queue<T>> queue;
        std::shared_ptr<std::mutex> lock;
        NonblockingQueueProducer<T> producer;
        NonblockingQueueConsumer<T> consumer;
    };

    virtual ~DuelNonblockingQueue() = default;

    void Push(const T &value)
    {
        std::lock_guard<std::mutex> guard(pushLock_);
        if (queues_[writeIndex_.load()].producer.Push(value)) {
            hasData_.store(true);
        }
    }

    bool IsEmpty()
    {
        std::lock_guard<std::mutex> guard(popLock_);
        std::lock_guard<std::mutex> pushGuard(pushLock_);
        if (!ReadQueue().consumer.Empty()) {
            return false;
        }
        SwapWhenDue();
        return ReadQueue().consumer.Empty();
    }

    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> guard(popLock_);
        std::optional<T> v;
        {
            std::lock_guard<std::mutex> pushGuard(pushLock_);
            v = ReadQueue().consumer.Pop();
            if (v.has_value()) {
                return v;
            }
            SwapWhenDue();
        }
        return ReadQueue().consumer.Pop();
    }

    void SetSwapEnabled(bool on) { swapEnabled_.store(on); }

private:
    NonblockingQueue &ReadQueue() { return queues_[writeIndex_.load() ^ 1u]; }
    void SwapWhenDue()
    {
        if (hasData_.load() && swapEnabled_.load()) {
            hasData_.store(false);
            writeIndex_.store(writeIndex_.load() ^ 1u);
        }
    }

    NonblockingQueue queues_[2];
    std::atomic<unsigned> writeIndex_{0};
    std::atomic<bool> hasData_{false};
    std::atomic<bool> swapEnabled_{true};
    std::mutex pushLock_;
    std::mutex popLock_;
};

class ThreadPool {
public:
    explicit ThreadPool(unsigned int threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    void Start();
    void Stop();
    int Add(const std::function<bool()> &job);
    int WaitAllEnd();
    int WaitAllEndToStop();
    std::optional<std::function<bool()>> Take();
    void ThreadFunc();

private:
    void Requeue(const std::function<bool()> &job);

    unsigned int threadCount_;
    std::mutex poolLock_;
    std::mutex takeLock_;
    std::vector<std::thread> workers_;
    std::atomic<bool> running_{false};
    std::condition_variable wakeUp_;
    DuelNonblockingQueue<std::function<bool()>> jobs_;
};

}  // namespace Jbxv

#endif
