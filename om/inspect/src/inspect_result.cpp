#include "inspect_result.h"

#include <cstdio>
#include <cstring>

#include "vyra_os_msg.h"
#include "vyra_os_time.h"

namespace inspect {
namespace {

bool StateIs(const InspectResult &r, const char *state)
{
    return std::strncmp(r.result, state, sizeof(r.result)) == 0;
}

void SetInfo(InspectResult &r, const std::string &text, const char *what)
{
    if (text.size() >= sizeof(r.detail)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "%s strcpy_s %s err, ret %d", what, text.c_str(), 34);
        return;
    }
    std::memset(r.detail, 0, sizeof(r.detail));
    std::memcpy(r.detail, text.c_str(), text.size());
}

}  // namespace

ResultMgr::ResultMgr(TaskMgr &tasks) : tasks_(tasks) {}

ResultMgr::~ResultMgr() { tasks_.Drain(); }

ResultMgr &ResultMgr::Instance()
{
    // Never destroyed: detached runs may still be waiting on an item when the process ends.
    static ResultMgr *mgr = new ResultMgr();
    return *mgr;
}

void ResultMgr::Publish(uint32_t eventId, const void *data, uint32_t len)
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.srcTaskName, INSPECT_SERVER_TASK_NAME, sizeof(INSPECT_SERVER_TASK_NAME));
    info.eventId = eventId;
    info.dataLen = static_cast<int32_t>(len);
    info.data = data;
    if (OsMsgBroadcastEvent(&info, 1u) != OS_MSG_OK) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "broadcast err id[%u]", eventId);
    }
}

void ResultMgr::BeginRun(ResultData &entry) { StartInspect(entry, std::string()); }

void ResultMgr::StartInspect(ResultData &entry, const std::string &text)
{
    if (entry.refCount == 0u) {
        if (!text.empty()) {
            SetInfo(entry.record.result, text, "StartInspect");
        }
        entry.record.startTime = OsGetSystemTime();
        if (running_ == 0u) {
            const uint32_t first = 0u;
            Publish(INSPECT_EVENT_RUN_FINISHED, &first, sizeof(first));
        }
        ++running_;
        Publish(INSPECT_EVENT_ITEM_RESULT, &entry.record.result, sizeof(entry.record.result));
    }
    ++entry.refCount;
}

void ResultMgr::EndRun(ResultData &entry, bool force) { StopInspect(entry, std::string(), force); }

void ResultMgr::StopInspect(ResultData &entry, const std::string &text, bool force)
{
    if (entry.refCount == 0u) {
        return;
    }
    const uint32_t was = entry.refCount--;
    if (was > 1u && !force) {
        return;
    }
    entry.refCount = 0u;
    if (!text.empty()) {
        SetInfo(entry.record.result, text, "StopInspect");
    }
    entry.record.stopTime = OsGetSystemTime();
    Publish(INSPECT_EVENT_ITEM_RESULT, &entry.record.result, sizeof(entry.record.result));
    if (running_ > 0u && --running_ == 0u) {
        const uint32_t last = 1u;
        Publish(INSPECT_EVENT_RUN_FINISHED, &last, sizeof(last));
    }
    entry.requesters.clear();
}

void ResultMgr::ResetRunning()
{
    std::lock_guard<std::mutex> lock(mu_);
    running_ = 0u;
}

uint32_t ResultMgr::RunningCount()
{
    std::lock_guard<std::mutex> lock(mu_);
    return running_;
}

uint32_t ResultMgr::TimeoutOf(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    return it != results_.end() ? it->second.timeoutMs : 0u;
}

void ResultMgr::InitResult(const std::vector<std::string> &names)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string &name : names) {
        ResultData &entry = results_[name];
        FillResult(&entry.record.result, name.c_str(), INSPECT_RESULT_SUCCESS, "init");
        entry.record.startTime = 0u;
        entry.record.stopTime = 0u;
    }
}

uint32_t ResultMgr::AddInspection(const std::string &name, uint32_t timeoutMs, const Requester &owner)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "add inspection in result: [%s] ", name.c_str());
    {
        std::lock_guard<std::mutex> lock(mu_);
        ResultData &entry = results_[name];
        FillResult(&entry.record.result, name.c_str(), INSPECT_STATE_IDLE, "init");
        entry.record.startTime = 0u;
        entry.record.stopTime = 0u;
        entry.timeoutMs = timeoutMs;
        INSPECT_LOG(INSPECT_LOG_INFO, "result size[%lu] ", static_cast<unsigned long>(results_.size()));
    }
    return registry_.AddInspection(name, owner);
}

uint32_t ResultMgr::DelInspection(const std::string &name)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "del inspection in result: [%s] ", name.c_str());
    uint32_t watch = 0u;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = results_.find(name);
        if (it != results_.end()) {
            EndRun(it->second, true);
            watch = it->second.watchId;
            results_.erase(it);
        }
    }
    uint32_t ret = registry_.DelInspection(name);
    if (watch != 0u) {
        return tasks_.StopTask(watch, true);
    }
    return ret;
}

void ResultMgr::SetResult(const InspectResult &record)
{
    uint32_t watch = 0u;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = results_.find(std::string(record.itemName));
        if (it == results_.end()) {
            return;
        }
        ResultData &entry = it->second;
        if (StateIs(entry.record.result, INSPECT_STATE_RUNNING) || IsFinal(record)) {
            entry.record.result = record;
            if (IsFinal(record)) {
                entry.record.stopTime = OsGetSystemTime();
                watch = entry.watchId;
                entry.watchId = 0u;
            }
        }
    }
    if (watch != 0u) {
        (void)tasks_.StopTask(watch, true);
    }
}

bool ResultMgr::GetResult(const std::string &name, InspectResultTimes *out)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it == results_.end()) {
        std::memset(out, 0, sizeof(*out));
        FillResult(&out->result, name.c_str(), INSPECT_RESULT_FAIL, "no support");
        INSPECT_LOG(INSPECT_LOG_ERROR, "find name err [%s] ", name.c_str());
        return true;
    }
    *out = it->second.record;
    if (IsFinal(it->second.record.result)) {
        EndRun(it->second, false);
        return true;
    }
    return false;
}

void ResultMgr::PeekResult(const std::string &name, InspectResultTimes *out)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it != results_.end()) {
        *out = it->second.record;
    }
}

void ResultMgr::SetResultStatic(const std::string &name, const char *state)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it == results_.end()) {
        return;
    }
    InspectResult &r = it->second.record.result;
    std::memset(r.result, 0, sizeof(r.result));
    if (std::strlen(state) >= sizeof(r.result)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "SetResultStatic %s err, ret : %d", name.c_str(), 34);
        return;
    }
    std::memcpy(r.result, state, std::strlen(state));
    INSPECT_LOG(INSPECT_LOG_INFO, "SetResultStatic %s to %s", name.c_str(), state);
}

uint32_t ResultMgr::BeginGroup(const std::string &group)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(group);
    if (it == results_.end()) {
        return 0u;
    }
    if (it->second.refCount == 0u) {
        FillResult(&it->second.record.result, group.c_str(), INSPECT_STATE_RUNNING, "begin");
    }
    StartInspect(it->second, group);
    return it->second.refCount;
}

void ResultMgr::EndGroup(const std::string &group)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(group);
    if (it == results_.end()) {
        return;
    }
    if (it->second.refCount == 1u) {
        FillResult(&it->second.record.result, group.c_str(), INSPECT_RESULT_SUCCESS, "end");
    }
    StopInspect(it->second, group, false);
}

void ResultMgr::AddRequester(const std::string &name, const Requester &requester)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "add requester [%s] to [%s:%s]", name.c_str(), requester.proc.c_str(),
                requester.task.c_str());
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it != results_.end()) {
        it->second.requesters.push_back(requester);
    }
}

std::vector<Requester> ResultMgr::GetRequesters(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    return it != results_.end() ? it->second.requesters : std::vector<Requester>();
}

uint32_t ResultMgr::RunInspect(const ItemRequest &request, InspectResult *result)
{
    FillResult(result, request.name, INSPECT_RESULT_FAIL, "run err");
    uint32_t ret = registry_.GetInspectResult(request, result);
    INSPECT_LOG(INSPECT_LOG_INFO, "RunResult ret[%u] name[%s] result[%s]", ret, request.name, result->result);
    return ret;
}

void ResultMgr::StartSingle(const ItemRequest &request, InspectResultTimes *result)
{
    const std::string name(request.name);
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = results_.find(name);
        if (it == results_.end()) {
            std::memset(result, 0, sizeof(*result));
            FillResult(&result->result, request.name, INSPECT_RESULT_FAIL, "no support");
            INSPECT_LOG(INSPECT_LOG_ERROR, "Get Result fail, name [%s]", request.name);
            return;
        }
        ResultData &entry = it->second;
        if (entry.refCount > 0u) {
            *result = entry.record;
            if (StateIs(entry.record.result, INSPECT_STATE_RUNNING)) {
                BeginRun(entry);  // joins the run in progress
            }
            return;
        }
        FillResult(&entry.record.result, request.name, INSPECT_STATE_RUNNING, "begin");
        BeginRun(entry);
    }
    InspectResult ran;
    (void)RunInspect(request, &ran);
    result->result = ran;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it == results_.end()) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "can not find name [%s]", request.name);
        return;
    }
    ResultData &entry = it->second;
    if (!IsFinal(ran) && IsFinal(entry.record.result)) {
        // The item reported its final result while its run was still answering "running":
        // that result stands (its stop time is set already).
        EndRun(entry, false);
        *result = entry.record;
        return;
    }
    entry.record.result = ran;
    if (IsFinal(ran)) {
        entry.record.stopTime = OsGetSystemTime();
        EndRun(entry, false);
    } else {
        WaitResult(name, entry);
    }
    *result = entry.record;
}

void ResultMgr::WaitResult(const std::string &name, ResultData &entry)
{
    const uint32_t timeoutMs = entry.timeoutMs;
    uint32_t id = tasks_.StartTask([this, name, timeoutMs](TaskData &task) { WatchRun(name, timeoutMs, task); },
                                   kTaskSingle);
    entry.watchId = id;
    if (id == 0u) {
        FillResult(&entry.record.result, name.c_str(), INSPECT_RESULT_FAIL, "wait err");
        INSPECT_LOG(INSPECT_LOG_INFO, "create thread err[%s]", name.c_str());
    }
}

void ResultMgr::WatchRun(const std::string &name, uint32_t timeoutMs, TaskData &task)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "start wait[%s]", name.c_str());
    uint32_t elapsed = 0u;
    while (task.stop.load() == 0u) {
        InspectSleep(INSPECT_POLL_MS);
        if (timeoutMs != 0u) {
            elapsed += INSPECT_POLL_MS;
            if (elapsed >= timeoutMs) {
                break;
            }
        }
    }
    INSPECT_LOG(INSPECT_LOG_INFO, "stop wait[%s]", name.c_str());
    if (task.stop.load() != 0u) {
        return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    auto it = results_.find(name);
    if (it != results_.end() && StateIs(it->second.record.result, INSPECT_STATE_RUNNING)) {
        it->second.record.stopTime = OsGetSystemTime();
        it->second.watchId = 0u;
        FillResult(&it->second.record.result, name.c_str(), INSPECT_RESULT_FAIL, "timeout");
    }
    INSPECT_LOG(INSPECT_LOG_INFO, "timeout wait[%s]", name.c_str());
}

void ResultMgr::SendStop(const char *name)
{
    ItemRequest stop;
    if (!CopyField(stop.name, sizeof(stop.name), name)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "stop fail[%s]", name);
        return;
    }
    stop.text = StopText(name);
    InspectResult ignored;
    (void)RunInspect(stop, &ignored);
}

bool ResultMgr::StopSingles()
{
    std::vector<std::string> stopped;
    std::vector<uint32_t> watches;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto &kv : results_) {
            if (!StateIs(kv.second.record.result, INSPECT_STATE_RUNNING)) {
                continue;
            }
            FillResult(&kv.second.record.result, kv.first.c_str(), INSPECT_RESULT_FAIL, "abnormal");
            EndRun(kv.second, false);
            INSPECT_LOG(INSPECT_LOG_INFO, "stop name[%s]", kv.first.c_str());
            stopped.push_back(kv.first);
            // The record is final now: its watch has nothing left to wait for (without a
            // time-out it would otherwise never end).
            if (kv.second.watchId != 0u) {
                watches.push_back(kv.second.watchId);
                kv.second.watchId = 0u;
            }
        }
    }
    for (uint32_t id : watches) {
        (void)tasks_.StopTask(id, true);
    }
    // The items' handlers are told outside the lock: the run is a synchronous call to their task.
    for (const std::string &name : stopped) {
        SendStop(name.c_str());
    }
    return true;
}

}  // namespace inspect
