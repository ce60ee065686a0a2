// A first-in first-out queue of two halves: producers push into one half under the push lock,
// consumers pop from the other under the pop lock, and the halves swap only when the consumer half
// has run empty, so items leave in the order they came and the two sides rarely meet on a lock.
#ifndef DUEL_NONBLOCKING_QUEUE_H
#define DUEL_NONBLOCKING_QUEUE_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>

template <typename T>
class DuelNonblockingQueue {
public:
    DuelNonblockingQueue() = default;
    virtual ~DuelNonblockingQueue() = default;
    DuelNonblockingQueue(const DuelNonblockingQueue &) = delete;
    DuelNonblockingQueue &operator=(const DuelNonblockingQueue &) = delete;

    void Push(T item)
    {
        std::lock_guard<std::mutex> lock(m_pushMutex);
        NonblockingQueue &half = m_queues[m_pushIndex & 1u];
        if (half.producer.Push(std::move(item)) == 1) {
            m_hasData.store(true, std::memory_order_release);
        }
    }

    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> popLock(m_popMutex);
        std::optional<T> item = m_queues[(m_pushIndex & 1u) ^ 1u].consumer.Pop();
        if (item) {
            return item;
        }
        std::lock_guard<std::mutex> pushLock(m_pushMutex);
        if (m_hasData.load(std::memory_order_acquire)) {
            m_hasData.store(false, std::memory_order_relaxed);
            m_pushIndex ^= 1u;
        }
        return m_queues[(m_pushIndex & 1u) ^ 1u].consumer.Pop();
    }

    bool IsEmpty()
    {
        std::lock_guard<std::mutex> popLock(m_popMutex);
        if (!m_queues[(m_pushIndex & 1u) ^ 1u].consumer.Empty()) {
            return false;
        }
        std::lock_guard<std::mutex> pushLock(m_pushMutex);
        return m_queues[m_pushIndex & 1u].consumer.Empty();
    }

private:
    using Storage = std::queue<T, std::deque<T>>;

    class NonblockingQueueProducer {
    public:
        explicit NonblockingQueueProducer(std::shared_ptr<Storage> storage) : m_storage(std::move(storage)) {}
        virtual ~NonblockingQueueProducer() = default;
        // The half's size after the push.
        size_t Push(T item)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_storage->push(std::move(item));
            return m_storage->size();
        }

    private:
        std::shared_ptr<Storage> m_storage;
        std::mutex m_mutex;
    };

    class NonblockingQueueConsumer {
    public:
        explicit NonblockingQueueConsumer(std::shared_ptr<Storage> storage) : m_storage(std::move(storage)) {}
        virtual ~NonblockingQueueConsumer() = default;
        std::optional<T> Pop()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_storage->empty()) {
                return std::nullopt;
            }
            std::optional<T> item(std::move(m_storage->front()));
            m_storage->pop();
            return item;
        }
        bool Empty()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_storage->empty();
        }

    private:
        std::shared_ptr<Storage> m_storage;
        std::mutex m_mutex;
    };

    struct NonblockingQueue {
        NonblockingQueue() : storage(std::make_shared<Storage>()), producer(storage), consumer(storage) {}
        std::shared_ptr<Storage> storage;
        NonblockingQueueProducer producer;
        NonblockingQueueConsumer consumer;
    };

    NonblockingQueue m_queues[2];
    uint8_t m_pushIndex = 0;
    std::atomic<bool> m_hasData{false};
    std::mutex m_pushMutex;
    std::mutex m_popMutex;
};

#endif
