#include "inspect_tasks.h"

#include <pthread.h>

#include <new>

#include "inspect_common.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"

namespace inspect {
namespace {

struct ThreadArg {
    TaskMgr *mgr;
    uint32_t id;
};

}  // namespace

TaskMgr &TaskMgr::Instance()
{
    // Never destroyed, like the store whose runs it holds.
    static TaskMgr *mgr = new TaskMgr();
    return *mgr;
}

TaskMgr::~TaskMgr() { Drain(); }

void TaskMgr::SeedForTest(uint32_t counter)
{
    std::lock_guard<std::mutex> lock(mu_);
    seeded_ = true;
    counter_ = counter;
}

void TaskMgr::FailStartsForTest(uint32_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    failStarts_ = count;
}

uint32_t TaskMgr::StartTask(Func func, uint8_t kind)
{
    uint32_t id = 0;
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!seeded_) {
            seeded_ = true;
            counter_ = static_cast<uint32_t>(OsGetSystemTime());
        }
        id = counter_;
        do {
            ++id;  // wraps at 2^32
        } while (id < kTaskIdMin || tasks_.count(id) != 0u);
        counter_ = id;
        std::unique_ptr<Entry> entry(new (std::nothrow) Entry);
        if (entry == nullptr) {
            return 0u;
        }
        entry->data.kind = kind;
        entry->data.id = id;
        entry->func = std::move(func);
        tasks_[id] = std::move(entry);
        if (failStarts_ != 0u) {
            --failStarts_;
            fail = true;
        }
    }
    ThreadArg *arg = new (std::nothrow) ThreadArg{this, id};
    pthread_t thread;
    if (fail || arg == nullptr || OsPthreadCreate(&thread, nullptr, &TaskMgr::ThreadMain, arg) != 0) {
        delete arg;
        std::lock_guard<std::mutex> lock(mu_);
        tasks_.erase(id);
        idle_.notify_all();
        INSPECT_LOG(INSPECT_LOG_ERROR, "createthread error");
        return 0u;
    }
    (void)pthread_detach(thread);
    return id;
}

void *TaskMgr::ThreadMain(void *arg)
{
    ThreadArg a = *static_cast<ThreadArg *>(arg);
    delete static_cast<ThreadArg *>(arg);
    a.mgr->Run(a.id);
    return nullptr;
}

void TaskMgr::Run(uint32_t id)
{
    Entry *entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = tasks_.find(id);
        if (it != tasks_.end()) {
            entry = it->second.get();
        }
    }
    // The entry stays in the map (and in place) until the run is over.
    if (entry != nullptr) {
        entry->func(entry->data);
    }
    std::lock_guard<std::mutex> lock(mu_);
    tasks_.erase(id);
    idle_.notify_all();
}

uint32_t TaskMgr::StopTask(uint32_t id, bool force)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = tasks_.find(id);
    if (it == tasks_.end() || (!force && it->second->data.kind != kTaskGroup)) {
        return 1u;
    }
    it->second->data.stop.store(1u);
    return 0u;
}

void TaskMgr::Drain()
{
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return tasks_.empty(); });
}

size_t TaskMgr::Running()
{
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.size();
}

}  // namespace inspect
