/*
 * A looper: one named worker thread that runs posted tasks one at a time, the task due first
 * first. The codec plug-ins run their encode and decode loops on loopers, the duplication
 * capturer its frame hand-off.
 *
 * Due times are read from the monotonic clock, so a step of the wall clock neither delays nor
 * hurries a queued task. Tasks due at the same microsecond run in posting order.
 */
#ifndef OSV_HANDLER_H
#define OSV_HANDLER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libvyra_video_adapt_common_export.h"

/* One entry of a looper's queue: a task, or a message kind with two arguments for HandleMessage. */
class VYRA_VIDEO_ADAPT_COMMON_API Message {
public:
    /* Kind 0, arguments 0, no task, due now. */
    Message();
    /* No task, due delayMs from now. */
    Message(int what, int firstArg, int secondArg, unsigned delayMs);
    Message(const Message &other);
    Message(Message &&other) noexcept;
    Message &operator=(const Message &other);
    Message &operator=(Message &&other) noexcept;
    virtual ~Message();

    void SetTask(std::function<void()> task);
    /* Due delayMs from now. */
    void SetDelay(unsigned delayMs);

    /* Microseconds of the monotonic clock (the clock of std::chrono::steady_clock). */
    static uint64_t NowUs();

    int32_t what;
    int32_t firstArg;
    int32_t secondArg;
    std::function<void()> task;
    uint64_t when; // due time, NowUs() microseconds
};

class VYRA_VIDEO_ADAPT_COMMON_API Handler {
public:
    /* Starts the thread and names it (the system keeps 15 characters of the name). A thread the
     * system refuses is logged, and the looper then refuses every post as a stopped one does. */
    explicit Handler(const std::string &name);
    /* Ends the thread as StopSafty(false) does and joins it. A class that overrides HandleMessage
     * stops the looper in its own destructor, before its part of the object is gone. */
    virtual ~Handler();

    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;

    /* PostDelayed(task, 0). */
    bool Post(std::function<void()> task);
    /* Queues task to run once delayMs have passed, never before. False for an empty task, a
     * negative delay, and once the looper is stopping or stopped. */
    bool PostDelayed(std::function<void()> task, int delayMs);
    /* Queues a copy of message, due at its own due time. When it has no task, HandleMessage gets
     * it if its kind is not negative. False once the looper is stopping or stopped. */
    bool SendMessage(const Message &message);
    /* Tasks queued and not yet started. */
    size_t GetQueueSize() const;
    /* Stops the looper. runQueued true: the tasks already queued run first, at once, without
     * waiting for their due times; false: they are dropped. Returns once no task runs any more
     * (called from a task of its own, it returns at once and the thread ends after that task). */
    void StopSafty(bool runQueued);

    const std::string &GetName() const;

protected:
    /* Called on the looper's thread for a message without task whose kind is not negative. */
    virtual void HandleMessage(Message &message);

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the thread, which may outlive a looper deleted by its own task
};

#endif
