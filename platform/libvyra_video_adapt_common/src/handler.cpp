// The looper: one named thread running posted tasks in order.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "adapt_internal.h"
#include "vyra_os_thread.h"

struct Handler::State {
    std::string name;
    mutable std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::function<void()>> queue;
    bool stopping = false; // no more posts; the thread ends once the queue is empty
    std::thread thread;
    std::mutex joinMutex; // one joiner at a time

    void Run()
    {
        (void)OsPthreadSetName(name.c_str());
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                cond.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) {
                    return;
                }
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
    }
};

Handler::Handler(const std::string &name) : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->thread = std::thread([state = m_state] { state->Run(); });
}

Handler::~Handler()
{
    StopSafty(false);
}

bool Handler::Post(std::function<void()> task)
{
    if (!task) {
        return false;
    }
    // The task may delete this looper before Post returns: the state is held by a copy.
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->stopping) {
            return false;
        }
        state->queue.push_back(std::move(task));
    }
    state->cond.notify_one();
    return true;
}

size_t Handler::GetQueueSize() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queue.size();
}

void Handler::StopSafty(bool runQueued)
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        if (!runQueued) {
            dropped.swap(m_state->queue);
        }
    }
    m_state->cond.notify_one();
    // Dropped tasks are destroyed here, outside the lock: what they hold may post again.
    dropped.clear();
    std::lock_guard<std::mutex> join(m_state->joinMutex);
    if (!m_state->thread.joinable()) {
        return;
    }
    if (m_state->thread.get_id() == std::this_thread::get_id()) {
        // Stopped from one of its own tasks: the thread ends after this task; nobody is left
        // to join it.
        m_state->thread.detach();
        return;
    }
    m_state->thread.join();
}

const std::string &Handler::GetName() const
{
    return m_state->name;
}
