// Work a test hands to the media-control server task and waits for, whatever the machine's
// load: the server's synchronous callback waits a bounded time, and a hand-over whose message
// the task had not taken by then is dropped with its call object.
#ifndef SERVER_TASK_HAND_OVER_H
#define SERVER_TASK_HAND_OVER_H

#include <atomic>
#include <functional>

#include "media_sync_callback.h"

namespace server_test {

// Runs work once on the server task, behind every message queued before it, handing it over
// again until it has run; false when the task took none of the hand-overs.
inline bool RunOnServerTask(const std::function<void()> &work, int handOvers = 40)
{
    std::atomic<bool> done{false};
    for (int i = 0; i < handOvers && !done.load(); ++i) {
        SyncCallback callback;
        callback.SetCallback([&work, &done] {
            work();
            done.store(true);
        });
        callback.Run();
    }
    return done.load();
}

} // namespace server_test

#endif
