// The looper: one named thread running posted tasks by due time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "adapt_internal.h"
#include "vyra_os_thread.h"

Message::Message() : what(0), firstArg(0), secondArg(0), when(NowUs()) {}

Message::Message(int what, int firstArg, int secondArg, unsigned delayMs)
    : what(what), firstArg(firstArg), secondArg(secondArg), when(NowUs() + uint64_t{delayMs} * 1000u)
{
}

Message::Message(const Message &other) = default;
Message::Message(Message &&other) noexcept = default;
Message &Message::operator=(const Message &other) = default;
Message &Message::operator=(Message &&other) noexcept = default;
Message::~Message() = default;

void Message::SetTask(std::function<void()> newTask)
{
    task = std::move(newTask);
}

void Message::SetDelay(unsigned delayMs)
{
    when = NowUs() + uint64_t{delayMs} * 1000u;
}

uint64_t Message::NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {
constexpr uint64_t kLongestWaitUs = 24ull * 3600u * 1000000u;
}

struct Handler::State {
    std::string name;
    mutable std::mutex mutex;
    std::condition_variable cond;
    // Sorted by due time, latest first: the message due first is at the back. Posting in time
    // order inserts at the front, which a deque does without moving the rest.
    std::deque<Message> queue;
    bool stopping = false; // no more posts; the thread runs what is queued at once, then ends
    Handler *owner = nullptr; // HandleMessage's target; cleared when the looper is deleted
    std::thread thread;
    std::mutex joinMutex; // one joiner at a time

    // Inserts behind the messages due at the same time, so that they keep their posting order.
    void Insert(Message &&message)
    {
        if (queue.empty() || message.when >= queue.front().when) {
            queue.push_front(std::move(message)); // the usual case: due after everything queued
            return;
        }
        auto at = std::lower_bound(queue.begin(), queue.end(), message.when,
                                   [](const Message &queued, uint64_t when) { return queued.when > when; });
        queue.insert(at, std::move(message));
    }

    void Run()
    {
        (void)OsPthreadSetName(name.c_str());
        Message message;
        uint64_t nowUs = 0; // the clock only moves forward: what was due at this time still is
        for (;;) {
            Handler *target = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                for (;;) {
                    if (queue.empty()) {
                        if (stopping) {
                            return;
                        }
                        cond.wait(lock);
                        continue;
                    }
                    if (stopping || queue.back().when <= nowUs || queue.back().when <= (nowUs = Message::NowUs())) {
                        break;
                    }
                    // Woken early by a post (which may be due sooner) or a stop: check again.
                    // A day at most per wait, so that no due time overflows the clock's range.
                    const uint64_t waitUs = std::min<uint64_t>(queue.back().when - nowUs, kLongestWaitUs);
                    cond.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(waitUs)));
                }
                message = std::move(queue.back());
                queue.pop_back();
                target = owner;
            }
            if (message.task) {
                message.task();
                message.task = nullptr; // what the task holds goes now, not with the next message
            } else if (message.what >= 0 && target != nullptr) {
                target->HandleMessage(message);
            }
        }
    }

    bool Queue(Message &&message)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return false;
            }
            Insert(std::move(message));
        }
        cond.notify_one();
        return true;
    }
};

Handler::Handler(const std::string &name) : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->owner = this;
    try {
        m_state->thread = std::thread([state = m_state] { state->Run(); });
    } catch (const std::system_error &e) {
        // A looper without its thread takes no task: every post is refused, as after a stop.
        ADAPT_ERR("looper %s: thread not started: %s", name.c_str(), e.what());
        m_state->stopping = true;
    }
}

Handler::~Handler()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->owner = nullptr;
    }
    StopSafty(false);
}

bool Handler::Post(std::function<void()> task)
{
    return PostDelayed(std::move(task), 0);
}

bool Handler::PostDelayed(std::function<void()> task, int delayMs)
{
    if (!task || delayMs < 0) {
        return false;
    }
    Message message(0, 0, 0, static_cast<unsigned>(delayMs));
    message.task = std::move(task);
    // The task may delete this looper before the post returns: the state is held by a copy.
    std::shared_ptr<State> state = m_state;
    return state->Queue(std::move(message));
}

bool Handler::SendMessage(const Message &message)
{
    std::shared_ptr<State> state = m_state;
    return state->Queue(Message(message));
}

size_t Handler::GetQueueSize() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queue.size();
}

void Handler::StopSafty(bool runQueued)
{
    std::deque<Message> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        if (!runQueued) {
            dropped.swap(m_state->queue);
        }
    }
    // Wakes the thread even when it waits for a task due later: a drain must not wait for it.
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

void Handler::HandleMessage(Message &) {}
