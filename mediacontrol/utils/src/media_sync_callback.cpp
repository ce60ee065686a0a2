#include "media_sync_callback.h"

#include <unordered_map>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <unordered_set>

#include "media_sync_callback_internal.h"
#include "media_utils_log.h"

namespace {

void RunInPlace(const SyncCallback &callback)
{
    callback();
}

// Live objects (by address and by token) and the ones whose callable runs now (with the
// running thread). The lock is released while a callable runs, so a callable may create, run
// or destroy other call objects; a destructor or a new binding waits for a run of its own
// object on another thread.
struct LiveSet {
    std::mutex lock;
    std::condition_variable finished;
    std::unordered_set<const SyncCallback *> live;
    std::unordered_map<uint64_t, SyncCallback *> byToken;
    // Tokens start at 1 and only grow: 2^64 objects are never made.
    uint64_t nextToken = 1;
    // Few at a time: a vector that keeps its capacity allocates nothing per execution.
    std::vector<std::pair<const SyncCallback *, std::thread::id>> running;
};

LiveSet &Live()
{
    static LiveSet *set = [] {
        auto *s = new LiveSet();
        s->live.max_load_factor(1.0f);
        s->byToken.max_load_factor(1.0f);
        return s;
    }();
    return *set;
}

// Installed once during start-up, before other threads use them.
MediaSyncFunction g_sync = RunInPlace;
MediaAsyncFunction g_async = nullptr;
MediaAsyncPeerFunction g_slave = nullptr;
MediaAsyncPeerFunction g_master = nullptr;

MediaSyncWaitSeam g_waitSeam = nullptr;

bool RunningElsewhere(const LiveSet &set, const SyncCallback *object)
{
    for (const auto &entry : set.running) {
        if (entry.first == object && entry.second != std::this_thread::get_id()) {
            return true;
        }
    }
    return false;
}

} // namespace

SyncCallback::SyncCallback()
{
    LiveSet &set = Live();
    std::lock_guard<std::mutex> guard(set.lock);
    token_ = set.nextToken++;
    set.live.insert(this);
    set.byToken.emplace(token_, this);
}

SyncCallback::~SyncCallback()
{
    LiveSet &set = Live();
    std::unique_lock<std::mutex> guard(set.lock);
    set.live.erase(this);
    set.byToken.erase(token_);
    if (g_waitSeam != nullptr && RunningElsewhere(set, this)) {
        g_waitSeam(this);
    }
    set.finished.wait(guard, [&] { return !RunningElsewhere(set, this); });
}

void SyncCallback::Bind(std::function<void()> callable)
{
    LiveSet &set = Live();
    std::unique_lock<std::mutex> guard(set.lock);
    set.finished.wait(guard, [&] { return !RunningElsewhere(set, this); });
    callable_.swap(callable);
    // The old callable is destroyed after the lock is given up: its captures may own call
    // objects too.
    guard.unlock();
}

void SyncCallback::operator()() const
{
    if (callable_) {
        callable_();
    }
}

void SyncCallback::Run()
{
    g_sync(*this);
}

void SyncCallback::Run(bool wait)
{
    if (wait) {
        Run();
        return;
    }
    // The helper names this object by its token only: it never touches the object, which may
    // be gone by the time the sync function runs the stand-in.
    const uint64_t token = token_;
    const MediaSyncFunction sync = g_sync;
    std::thread([sync, token] {
        SyncCallback standIn;
        standIn.Bind([token] { (void)SyncCallback::ExecuteMessage(&token, sizeof(token)); });
        sync(standIn);
    }).detach();
}

bool SyncCallback::IsAvailableAndExecute(SyncCallback *object)
{
    LiveSet &set = Live();
    std::unique_lock<std::mutex> guard(set.lock);
    if (object == nullptr || set.live.count(object) == 0) {
        return false;
    }
    return Execute(object, guard);
}

// Runs a live object's callable with the lock released; guard holds the lock on entry.
bool SyncCallback::Execute(SyncCallback *object, std::unique_lock<std::mutex> &guard)
{
    LiveSet &set = Live();
    if (!object->callable_) {
        return false;
    }
    const std::pair<const SyncCallback *, std::thread::id> mark(object, std::this_thread::get_id());
    set.running.push_back(mark);
    guard.unlock();
    object->callable_();
    guard.lock();
    for (auto it = set.running.begin(); it != set.running.end(); ++it) {
        if (*it == mark) {
            set.running.erase(it);
            break;
        }
    }
    guard.unlock();
    set.finished.notify_all();
    return true;
}

bool SyncCallback::ExecuteMessage(const void *data, uint32_t dataLen)
{
    if (data == nullptr || dataLen != MEDIA_SYNC_CALLBACK_MSG_LEN) {
        return false;
    }
    uint64_t token = 0;
    std::memcpy(&token, data, sizeof(token));
    LiveSet &set = Live();
    std::unique_lock<std::mutex> guard(set.lock);
    auto found = set.byToken.find(token);
    if (found == set.byToken.end()) {
        guard.unlock();
        MediaUtilsLog(VYRA_OM_LOG_LEVEL_ERROR, 0, "SyncCallback", __LINE__,
                      "call object %llu is gone, message dropped", static_cast<unsigned long long>(token));
        return false;
    }
    return Execute(found->second, guard);
}

void MediaSyncSetWaitSeamForTest(MediaSyncWaitSeam seam)
{
    g_waitSeam = seam;
}

void RegisterSyncFunction(MediaSyncFunction function)
{
    g_sync = function == nullptr ? RunInPlace : function;
}

void RegisterAsyncFunction(MediaAsyncFunction function)
{
    g_async = function;
}

void RegisterAsyncSlaveFunction(MediaAsyncPeerFunction function)
{
    g_slave = function;
}

void RegisterAsyncMasterFunction(MediaAsyncPeerFunction function)
{
    g_master = function;
}

void SendAsyncEvent(uint32_t eventId, void *data, uint32_t length)
{
    if (g_async != nullptr) {
        g_async(eventId, data, length);
    }
}

void SendAsyncEventToSlave(uint32_t eventId, void *data, uint32_t length, bool flag)
{
    if (g_slave != nullptr) {
        g_slave(eventId, data, length, flag);
    }
}

void SendAsyncEventToMaster(uint32_t eventId, void *data, uint32_t length, bool flag)
{
    if (g_master != nullptr) {
        g_master(eventId, data, length, flag);
    }
}

// The instance other libraries use: a handler of (u32, u32, u32, pointer) with its arguments.
template void SyncCallback::SetCallback<void (*)(uint32_t, uint32_t, uint32_t, void *), uint32_t, uint32_t, uint32_t,
                                        void *>(void (*)(uint32_t, uint32_t, uint32_t, void *), uint32_t, uint32_t,
                                                uint32_t, void *);
