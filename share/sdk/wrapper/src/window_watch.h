// The thread that follows a shared application window: when the window moves between the
// primary and another monitor the projection library is told the new screen, and when the
// window closes or hides sharing stops. It waits for the window's structure changes (or a short
// time-out) on a connection of its own instead of polling.
//
// Stopping is cooperative: the run flag is cleared and the thread is joined for at most 3000 ms;
// a thread that does not end in time is logged and left to end by itself. It holds its own
// copies of the shared state and the hooks, so the hooks must not reach anything the controller
// destroys (the controller passes the library call and a weak reference to itself).
#ifndef CORVALINK_WRAPPER_DESKTOP_WINDOW_WATCH_H
#define CORVALINK_WRAPPER_DESKTOP_WINDOW_WATCH_H

#include "vyra_desktop.h"
#include "wrapper_log.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvalink::wrapper {

constexpr int kWatchJoinMs = 3000;
constexpr int kWatchWaitMs = 50;  // how soon a stop request or an unseen change is noticed

class ShareWindowWatch {
public:
    struct Hooks {
        std::function<void(int screen)> setDisplayScreen;  // CorvalinkSetDisplayScreen: 0 primary, 1 other
        std::function<void()> stopSharing;                 // the controller's StopSharing
        LogFn log;
    };

    // The controller's window-sharing state, which the thread reads and the controller writes.
    struct Shared {
        std::atomic<bool> sharingWindow{false};
        std::atomic<bool> onPrimary{true};
    };

    ShareWindowWatch(std::shared_ptr<Shared> shared, Hooks hooks);
    ~ShareWindowWatch();

    // Stops a running watch and starts one for window. False (logged) when no thread starts.
    bool Start(VyraDeskWindow window);
    void Stop();
    bool Running() const;

    void SetJoinTimeoutForTest(int ms) { joinMs_ = ms; }

private:
    struct Run {
        std::atomic<bool> run{true};
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    static void Body(std::shared_ptr<Run> run, std::shared_ptr<Shared> shared, Hooks hooks, VyraDeskWindow window);

    std::shared_ptr<Shared> shared_;
    Hooks hooks_;
    std::thread thread_;
    std::shared_ptr<Run> run_;
    int joinMs_ = kWatchJoinMs;
};

}  // namespace corvalink::wrapper

#endif
