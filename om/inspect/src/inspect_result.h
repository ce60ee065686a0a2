/*
 * The result store: the latest result of every registered item and every group, the count of
 * runs in progress, the state events 8 and 9, and the start, watch and stop of single runs.
 */
#ifndef INSPECT_RESULT_H
#define INSPECT_RESULT_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "inspect_common.h"
#include "inspect_registry.h"
#include "inspect_tasks.h"

namespace inspect {

struct ResultData {
    uint32_t refCount = 0;   // runs of this name in progress (32 bits: joined runs never wrap it)
    uint32_t watchId = 0;    // time-out watch task, 0 none
    uint32_t timeoutMs = 0;  // 0 none
    InspectResultTimes record{};
    std::vector<Requester> requesters;
};

class ResultMgr {
public:
    explicit ResultMgr(TaskMgr &tasks = TaskMgr::Instance());
    // Waits for the runs that still reach this store.
    ~ResultMgr();
    ResultMgr(const ResultMgr &) = delete;
    ResultMgr &operator=(const ResultMgr &) = delete;

    static ResultMgr &Instance();

    void ResetRunning();
    void InitResult(const std::vector<std::string> &names);
    uint32_t AddInspection(const std::string &name, uint32_t timeoutMs, const Requester &owner);
    uint32_t DelInspection(const std::string &name);
    void SetResult(const InspectResult &record);
    bool GetResult(const std::string &name, InspectResultTimes *out);
    void PeekResult(const std::string &name, InspectResultTimes *out);
    void SetResultStatic(const std::string &name, const char *state);
    uint32_t BeginGroup(const std::string &group);
    void EndGroup(const std::string &group);
    void StartSingle(const ItemRequest &request, InspectResultTimes *result);
    uint32_t RunInspect(const ItemRequest &request, InspectResult *result);
    void AddRequester(const std::string &name, const Requester &requester);
    std::vector<Requester> GetRequesters(const std::string &name);
    bool StopSingles();
    // Asks an item's handler to stop with the stop request text.
    void SendStop(const char *name);

    uint32_t RunningCount();
    // The item's time-out from its registration (0 none or unknown).
    uint32_t TimeoutOf(const std::string &name);
    PipeliningMgr &Registry() { return registry_; }
    TaskMgr &Tasks() { return tasks_; }

private:
    // All with mu_ held.
    void BeginRun(ResultData &entry);
    void StartInspect(ResultData &entry, const std::string &text);
    void EndRun(ResultData &entry, bool force);
    void StopInspect(ResultData &entry, const std::string &text, bool force);
    void WaitResult(const std::string &name, ResultData &entry);
    void Publish(uint32_t eventId, const void *data, uint32_t len);
    void WatchRun(const std::string &name, uint32_t timeoutMs, TaskData &task);

    TaskMgr &tasks_;
    std::mutex mu_;
    uint32_t running_ = 0;
    std::map<std::string, ResultData> results_;
    PipeliningMgr registry_;
};

}  // namespace inspect

#endif
