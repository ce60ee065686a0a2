// Hand-offs to the media-control server task. A SyncCallback is a call object that another
// thread hands to the server task and waits for; a registry of live objects makes a late
// execution of a destroyed object impossible. The message names the object by a token that is
// never reused, so a late message cannot find a newer object built at the same address.
// Asynchronous events are forwarded to the functions the server installs.
#ifndef MEDIA_SYNC_CALLBACK_H
#define MEDIA_SYNC_CALLBACK_H

#include <cstdint>
#include <functional>
#include <mutex>

#include "libvyra_mediacontrol_utils_export.h"

// The synchronous bus message the server's sync function sends to its task: its data is the
// SyncCallback's token (Token()) as a pointer-sized value (8 bytes on this machine).
#define MEDIA_SYNC_CALLBACK_MSG_ID 0x700053u
#define MEDIA_SYNC_CALLBACK_MSG_LEN ((uint32_t)sizeof(void *))
#define MEDIA_SYNC_CALLBACK_TIMEOUT_MS 3000u
#define MEDIA_CTL_SRV_PROC_NAME "RedarOdeDivOra"
#define MEDIA_CTL_SRV_TASK_NAME "MediaCtlSrvTask"

class VYRA_MEDIACONTROL_UTILS_API SyncCallback {
public:
    SyncCallback();
    ~SyncCallback();
    SyncCallback(const SyncCallback &) = delete;
    SyncCallback &operator=(const SyncCallback &) = delete;

    // Stores a callable that calls f with copies of args. Binding waits while the object's
    // callable runs on another thread.
    template <typename F, typename... Args>
    void SetCallback(F f, Args... args)
    {
        Bind([f, args...]() { f(args...); });
    }

    // What the sync function sends as the message's data: a number given to this object only,
    // never to another object of this process.
    uint64_t Token() const { return token_; }

    // Runs the callable on the calling thread, if one is stored.
    void operator()() const;
    // Hands the object to the installed sync function (before one is installed: runs the
    // callable here) and returns when that function returns.
    void Run();
    // With wait false, returns at once: a helper thread hands the object over and waits
    // instead, so a timer's thread never waits for the task it hands work to (and that task
    // may stop the timer meanwhile). When the object is destroyed before its turn comes, its
    // callable does not run. With wait true, the same as Run().
    void Run(bool wait);

    // Runs the object's callable when the object still exists and holds one: true; else
    // false. The object's destructor waits until the callable has finished.
    static bool IsAvailableAndExecute(SyncCallback *object);
    // The server task's handling of a MEDIA_SYNC_CALLBACK_MSG_ID message: the data must be
    // exactly one token; false for any other length, and false (with a log line) when the
    // object that token named is gone.
    static bool ExecuteMessage(const void *data, uint32_t dataLen);

private:
    void Bind(std::function<void()> callable);
    static bool Execute(SyncCallback *object, std::unique_lock<std::mutex> &guard);

    std::function<void()> callable_;
    uint64_t token_;
};

static_assert(MEDIA_SYNC_CALLBACK_MSG_LEN == sizeof(uint64_t), "the token fills the message");

using MediaSyncFunction = void (*)(const SyncCallback &callback);
using MediaAsyncFunction = void (*)(uint32_t eventId, void *data, uint32_t length);
using MediaAsyncPeerFunction = void (*)(uint32_t eventId, void *data, uint32_t length, bool flag);

VYRA_MEDIACONTROL_UTILS_API void RegisterSyncFunction(MediaSyncFunction function);
VYRA_MEDIACONTROL_UTILS_API void RegisterAsyncFunction(MediaAsyncFunction function);
VYRA_MEDIACONTROL_UTILS_API void RegisterAsyncSlaveFunction(MediaAsyncPeerFunction function);
VYRA_MEDIACONTROL_UTILS_API void RegisterAsyncMasterFunction(MediaAsyncPeerFunction function);
// Forward to the installed functions; nothing until one is installed.
VYRA_MEDIACONTROL_UTILS_API void SendAsyncEvent(uint32_t eventId, void *data, uint32_t length);
VYRA_MEDIACONTROL_UTILS_API void SendAsyncEventToSlave(uint32_t eventId, void *data, uint32_t length, bool flag);
VYRA_MEDIACONTROL_UTILS_API void SendAsyncEventToMaster(uint32_t eventId, void *data, uint32_t length, bool flag);

#endif
