/*
 * A looper: one named worker thread that runs posted tasks one at a time, in posting order.
 * The encoder plug-ins run their input releases and stream output on loopers, the duplication
 * capturer its frame hand-off.
 */
#ifndef OSV_HANDLER_H
#define OSV_HANDLER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "libvyra_video_adapt_common_export.h"

class VYRA_VIDEO_ADAPT_COMMON_API Handler {
public:
    /* Starts the thread and names it (the system keeps 15 characters of the name). */
    explicit Handler(const std::string &name);
    /* Ends the thread as StopSafty(false) does and joins it. */
    ~Handler();

    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;

    /* Queues task to run after those posted before it. False once the looper is stopping or
     * stopped, and for an empty task. */
    bool Post(std::function<void()> task);
    /* Tasks queued and not yet started. */
    size_t GetQueueSize() const;
    /* Stops the looper. runQueued true: the tasks already queued run first; false: they are
     * dropped. Returns once no task runs any more (called from a task of its own, it returns at
     * once and the thread ends after that task). */
    void StopSafty(bool runQueued);

    const std::string &GetName() const;

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the thread, which may outlive a looper deleted by its own task
};

#endif
