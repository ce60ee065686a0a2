/*
 * Run tasks: every run that must not hold the service task (a group run, an asynchronous single
 * run, a time-out watch, a synchronous single run's wait) runs on a detached thread under an id
 * of its own; others may ask it to stop through its flag, which it polls.
 */
#ifndef INSPECT_TASKS_H
#define INSPECT_TASKS_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace inspect {

constexpr uint8_t kTaskGroup = 0u;   // stoppable by its requester
constexpr uint8_t kTaskSingle = 1u;  // single run or watch: stopped only by force
constexpr uint32_t kTaskIdMin = 18u; // 0..17 are result codes

struct TaskData {
    std::atomic<uint8_t> stop{0};  // set by another thread, polled by the run
    uint8_t kind = kTaskSingle;
    uint32_t id = 0;
};

class TaskMgr {
public:
    using Func = std::function<void(TaskData &)>;
    TaskMgr() = default;
    // Waits for every run still going: their functions reach objects owned beside this one.
    ~TaskMgr();
    TaskMgr(const TaskMgr &) = delete;
    TaskMgr &operator=(const TaskMgr &) = delete;

    // The run's id, or 0 when its thread could not be started.
    uint32_t StartTask(Func func, uint8_t kind);
    // 0 when the stop flag was set; 1 for an unknown id or a single run without force.
    uint32_t StopTask(uint32_t id, bool force);
    // Blocks until no run is left.
    void Drain();
    size_t Running();
    // Seeds the id counter (otherwise seeded from the clock on first use).
    void SeedForTest(uint32_t counter);
    // The next count starts fail as though their thread could not be created.
    void FailStartsForTest(uint32_t count);

    static TaskMgr &Instance();

private:
    struct Entry {
        TaskData data;
        Func func;
    };
    static void *ThreadMain(void *arg);
    void Run(uint32_t id);

    std::mutex mu_;
    std::condition_variable idle_;
    std::map<uint32_t, std::unique_ptr<Entry>> tasks_;
    bool seeded_ = false;
    uint32_t counter_ = 0;
    uint32_t failStarts_ = 0;
};

}  // namespace inspect

#endif
