// The audio engine's side of the monitor in the tests: a callback table that records every call
// and a monitor task (a real thread) that runs the test's requests and hands every control
// record the monitor raises back to AudioMonDevControl, as the engine does.
#ifndef DEVMON_ENGINE_H
#define DEVMON_ENGINE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "endpoint_ids.h"
#include "vyra_audio_dev_monitor.h"

namespace devmon_test {

struct Endpoint {
    std::string slot;  // "added", "removed", "default", "volume", "state", "rate"
    AudIMMDeviceInfo info;
    std::string id() const { return devmon::NameFromId(info.id); }
};

class Engine {
public:
    static Engine &Get()
    {
        static Engine e;
        return e;
    }

    // Runs on every endpoint callback, on the caller's thread, before it is recorded.
    std::function<void(const Endpoint &)> inside;
    // Whether control records go back to the monitor (else they are only recorded).
    bool handBack = true;
    // Runs on the monitor task for every device event, as the engine hands them to its
    // hardware-abstraction libraries.
    std::function<void(const AudMonitEventInfo &)> forward;

    AudMonitCallbacks Table()
    {
        AudMonitCallbacks t{};
        t.onDevEvent = [](AudMonitEventInfo *i) { Get().Event(*i); };
        t.onDevCtrl = [](AudMonitCtrlInfo *i) { Get().Ctrl(*i); };
        t.onDeviceAdded = [](AudIMMDeviceInfo *i) { Get().Add("added", *i); };
        t.onDeviceRemoved = [](AudIMMDeviceInfo *i) { Get().Add("removed", *i); };
        t.onDefaultChanged = [](AudIMMDeviceInfo *i) { Get().Add("default", *i); };
        t.onVolumeChanged = [](AudIMMDeviceInfo *i) { Get().Add("volume", *i); };
        t.onStateChanged = [](AudIMMDeviceInfo *i) { Get().Add("state", *i); };
        t.onSampleRateChanged = [](AudIMMDeviceInfo *i) { Get().Add("rate", *i); };
        return t;
    }

    void Start()
    {
        std::lock_guard<std::mutex> lock(mu_);
        events_.clear();
        ctrls_.clear();
        endpoints_.clear();
        stopping_ = false;
        task_ = std::thread([this] { Task(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping_ = true;
            cv_.notify_all();
        }
        task_.join();
        inside = nullptr;
        forward = nullptr;
        handBack = true;
    }

    // Runs f on the monitor task and waits for it.
    template <typename F>
    auto Run(F f) -> decltype(f())
    {
        auto job = std::make_shared<std::packaged_task<decltype(f())()>>(f);
        auto result = job->get_future();
        Post([job] { (*job)(); });
        return result.get();
    }
    std::vector<AudMonitEventInfo> Events()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return events_;
    }
    std::vector<AudMonitCtrlInfo> Ctrls()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return ctrls_;
    }
    std::vector<Endpoint> Endpoints(const std::string &slot = "")
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<Endpoint> out;
        for (const Endpoint &e : endpoints_) {
            if (slot.empty() || e.slot == slot) {
                out.push_back(e);
            }
        }
        return out;
    }
    size_t Count(const std::string &slot, const std::string &id)
    {
        size_t n = 0;
        for (const Endpoint &e : Endpoints(slot)) {
            n += e.id() == id ? 1 : 0;
        }
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        events_.clear();
        ctrls_.clear();
        endpoints_.clear();
    }

private:
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back(std::move(job));
        cv_.notify_all();
    }
    void Task()
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            cv_.notify_all();
        }
    }
    void Event(const AudMonitEventInfo &i)
    {
        std::lock_guard<std::mutex> lock(mu_);
        events_.push_back(i);
        if (forward) {
            std::function<void(const AudMonitEventInfo &)> f = forward;
            AudMonitEventInfo copy = i;
            jobs_.push_back([f, copy] { f(copy); });
        }
        cv_.notify_all();
    }
    void Ctrl(const AudMonitCtrlInfo &i)
    {
        std::lock_guard<std::mutex> lock(mu_);
        ctrls_.push_back(i);
        if (handBack) {
            AudMonitCtrlInfo copy = i;
            jobs_.push_back([copy] { AudioMonDevControl(&copy); });
        }
        cv_.notify_all();
    }
    void Add(const char *slot, const AudIMMDeviceInfo &i)
    {
        Endpoint e{slot, i};
        if (inside) {
            inside(e);
        }
        std::lock_guard<std::mutex> lock(mu_);
        endpoints_.push_back(e);
        cv_.notify_all();
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread task_;
    std::vector<AudMonitEventInfo> events_;
    std::vector<AudMonitCtrlInfo> ctrls_;
    std::vector<Endpoint> endpoints_;
};

}  // namespace devmon_test

#endif
