/*
 * Turns request texts into item runs and carries the answers back, as the reply to a synchronous
 * message or as notifications to the requester. The handlers that start runs copy what they need
 * out of the message, start a task and return; the task goes through InspectSingle and polls the
 * ResultMgr until the result is final. A group request first claims its group with BeginGroup, and
 * RunGroup gives it back after the run and the wait for a stop. The tasks share the store, and
 * each has a stop flag of its own.
 */
#include "inspect_runs.h"

#include <cstring>
#include <new>

#include "inspect_tasks.h"

namespace inspect {
namespace {

std::string NameOf(const std::string &text)
{
    char name[INSPECT_NAME_LEN];
    char cmd[INSPECT_DETAIL_LEN];
    (void)ParseRequest(text.c_str(), text.size(), name, cmd);
    return name;
}

// Polls the store once a second until the item's result is final; false when the bound (ms,
// 0 none) or the task's stop flag ended the wait first.
bool PollFinal(ResultMgr &store, const std::string &name, InspectResultTimes *result, uint32_t boundMs,
               const TaskData *task)
{
    // Counts sleeps, not elapsed time, so a bound is rounded up to whole polls: with 2500 ms and
    // one-second polls the loop gives up after the third, at 3000. The first look at the store
    // comes after one full poll.
    uint32_t waited = 0u;
    for (;;) {
        if (task != nullptr && task->stop.load() != 0u) {
            return false;
        }
        InspectSleep(INSPECT_POLL_MS);
        if (store.GetResult(name, result)) {
            return true;
        }
        waited += INSPECT_POLL_MS;
        if (boundMs != 0u && waited >= boundMs) {
            return false;
        }
    }
}

// Starts the items in order, polls those not yet final and sends one combined result. The caller
// must have claimed the group with BeginGroup; EndGroup is called here even when the result buffer
// could not be allocated and no item was started.
void RunGroup(ResultMgr &store, const std::vector<std::string> &allTexts, const Requester &requester,
              const std::string &group, TaskData &task)
{
    InspectSleep(INSPECT_POLL_MS);
    std::unique_ptr<InspectGroupResult> out(new (std::nothrow) InspectGroupResult());
    std::vector<std::string> texts(allTexts.begin(),
                                   allTexts.begin() + std::min<size_t>(allTexts.size(), INSPECT_GROUP_MAX));
    if (out != nullptr) {
        out->groupId = task.id;
        out->itemCount = static_cast<uint32_t>(texts.size());
        std::vector<size_t> pending;
        // A stop seen here leaves the remaining items unstarted; their slots stay empty in the
        // result, while itemCount still includes them.
        for (size_t i = 0; i < texts.size() && task.stop.load() == 0u; ++i) {
            if (!InspectSingle(store, texts[i], &out->items[i])) {
                pending.push_back(i);
            }
        }
        bool stopSent = false;
        while (!pending.empty()) {
            // The stop request goes out once, to the items still pending. The loop then continues
            // until each of them has a final result, since the flag alone does not empty the list.
            if (!stopSent && task.stop.load() != 0u) {
                stopSent = true;
                for (size_t i : pending) {
                    const std::string name = NameOf(texts[i]);
                    INSPECT_LOG(INSPECT_LOG_INFO, "stop name[%s]", name.c_str());
                    store.SendStop(name.c_str());
                }
            }
            InspectSleep(INSPECT_POLL_MS);
            std::vector<size_t> still;
            for (size_t i : pending) {
                if (!store.GetResult(out->items[i].result.itemName, &out->items[i])) {
                    still.push_back(i);
                }
            }
            pending.swap(still);
        }
        SendASyncResult(requester, INSPECT_NOTIFY_GROUP, out.get(), sizeof(*out));
    }
    // The group stays claimed after its result was sent, so a new request for it is refused until
    // the stop flag is set or 120 polls, about two minutes, have passed.
    uint32_t rounds = 0u;
    while (task.stop.load() == 0u && rounds < 120u) {
        InspectSleep(INSPECT_POLL_MS);
        ++rounds;
    }
    if (task.stop.load() == 0u) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "group wait stop overtime[%u]", task.id);
    }
    store.EndGroup(group);
    for (const std::string &text : texts) {
        const std::string name = NameOf(text);
        INSPECT_LOG(INSPECT_LOG_ERROR, "group task set : %s to %s", name.c_str(), INSPECT_STATE_IDLE);
        store.SetResultStatic(name, INSPECT_STATE_IDLE);
    }
}

}  // namespace

// Copies the bytes, so handlers can answer from local variables. If the allocation fails the
// answer turns into an empty one, with a null buffer and length 0.
bool Response::Set(const void *data, uint32_t n)
{
    buf.reset(new (std::nothrow) uint8_t[n]);
    if (buf == nullptr) {
        len = 0u;
        return false;
    }
    std::memcpy(buf.get(), data, n);
    len = n;
    return true;
}

const std::vector<GroupDef> &GroupTable()
{
    static const std::vector<GroupDef> table = {
        {"vyra_group_hardware_diag",
         {"bsp_mainboard_ft", "bsp_lensDriverBoard_ft", "bsp_wifiClient_ft", "bsp_wifiHotspot_ft",
          "bsp_screenLink_ft", "bsp_frontboard_ft"}},
        {"vyra_group_trace", {"vyra_om_diag_log", "vyra_om_diag_reports", "vyra_om_diag_msg", "vyra_devm_uwb_log"}},
    };
    return table;
}

std::string FindGroup(const std::vector<std::string> &texts)
{
    // Table order beats request order: for the texts vyra_om_diag_log and bsp_frontboard_ft the
    // answer is vyra_group_hardware_diag, because the first row is tried against the texts before
    // the second row is looked at.
    for (const GroupDef &group : GroupTable()) {
        for (const std::string &text : texts) {
            const std::string name = NameOf(text);
            if (name.empty()) {
                return INSPECT_DEFAULT_GROUP;
            }
            for (const char *item : group.items) {
                if (name == item) {
                    return group.name;
                }
            }
        }
    }
    return INSPECT_DEFAULT_GROUP;
}

std::vector<std::string> SplitGroupTexts(const void *data, uint32_t len)
{
    std::vector<std::string> texts;
    const char *p = static_cast<const char *>(data);
    uint32_t pos = 0u;
    // The bytes "ab", zero, "cd", zero have length 6 and move pos from 0 to 3 to 6. Without the
    // last zero the length is 5 and pos still steps to 6, so the test must be "less than" for len
    // - pos not to wrap.
    while (p != nullptr && pos < len) {
        std::string text = DataText(p + pos, len - pos);
        if (text.empty()) {
            break;
        }
        pos += static_cast<uint32_t>(text.size()) + 1u;
        texts.push_back(std::move(text));
    }
    return texts;
}

// Returning true tells the caller that no polling is needed. That holds for the stop and done
// commands whatever the store made of them, and otherwise only when StartSingle already left a
// final result.
bool InspectSingle(ResultMgr &store, const std::string &text, InspectResultTimes *result)
{
    ItemRequest request;
    char cmd[INSPECT_DETAIL_LEN];
    (void)ParseRequest(text.c_str(), text.size(), request.name, cmd);
    std::memset(result, 0, sizeof(*result));
    std::memcpy(result->result.detail, cmd, sizeof(cmd));
    INSPECT_LOG(INSPECT_LOG_INFO, "InspectSingle[%s][%s][%s]", text.c_str(), request.name, cmd);
    // Filled in before the command branches because the callers take the name they poll for from
    // this field.
    std::memcpy(result->result.itemName, request.name, sizeof(request.name));
    request.text = text;
    if (std::strcmp(cmd, "stop") == 0) {
        (void)store.RunInspect(request, &result->result);
        return true;
    }
    if (std::strcmp(cmd, "done") == 0) {
        store.SetResultStatic(request.name, INSPECT_STATE_IDLE);
        return true;
    }
    store.StartSingle(request, result);
    return IsFinal(result->result);
}

Requester RequesterOf(const TagMsgBlock *msg)
{
    char task[OS_MSG_NAME_LEN + 1] = {0};
    std::memcpy(task, &msg->params[INSPECT_PARAM_TASK_WORD], INSPECT_PARAM_TASK_WORDS * sizeof(uint32_t));
    return Requester{std::string(msg->sendProcName, strnlen(msg->sendProcName, OS_MSG_NAME_LEN)), task};
}

void DealSingle(TagMsgBlock *msg, Response &resp)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        return;
    }
    // The wait runs on a task of its own and answers from there, so that the item's reported
    // results (message 5) keep reaching the service task meanwhile. It is bounded by the item's
    // time-out, or by the clients' synchronous limit for an item without one.
    TagMsgBlock request = *msg;
    request.data = nullptr;
    request.dataLen = 0u;
    const std::string text = DataText(msg->data, msg->dataLen);
    const Requester requester = RequesterOf(msg);
    ResultMgr &store = ResultMgr::Instance();
    uint32_t id = store.Tasks().StartTask(
        [request, text, requester, &store](TaskData &task) mutable {
            InspectResultTimes result;
            if (!InspectSingle(store, text, &result)) {
                const std::string name = result.result.itemName;
                store.AddRequester(name, requester);
                uint32_t bound = store.TimeoutOf(name);
                // False covers both the bound and the task's stop flag, so a stopped wait is
                // answered as "timeout" too.
                if (!PollFinal(store, name, &result, bound != 0u ? bound : INSPECT_SYNC_TIMEOUT_MS, &task)) {
                    FillResult(&result.result, name.c_str(), INSPECT_RESULT_FAIL, "timeout");
                }
            }
            uint32_t ret = OsMsgSynSendResp(&request, &result.result, sizeof(result.result));
            if (ret != OS_MSG_OK) {
                INSPECT_LOG(INSPECT_LOG_ERROR, "[ OsMsgSynSendResp ] OsMsgSynSendResp err, ret = #%x ", ret);
            }
        },
        kTaskSingle);
    // Id 0 means that no task was started. deferred then stays false and InspectMsgProcess sends
    // an empty answer, because no task will.
    if (id != 0u) {
        resp.deferred = true;
    }
}

// Notifies the requester right after the start and, if that result was not final, once more when
// it is. Reports in between reach it through ReportResult, which is why it is added as a
// requester.
void ASyncDealSingle(TagMsgBlock *msg, Response &)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        return;
    }
    const std::string text = DataText(msg->data, msg->dataLen);
    const Requester requester = RequesterOf(msg);
    ResultMgr &store = ResultMgr::Instance();
    (void)store.Tasks().StartTask(
        [text, requester, &store](TaskData &task) {
            InspectResultTimes result;
            bool final = InspectSingle(store, text, &result);
            SendASyncResult(requester, INSPECT_NOTIFY_SINGLE, &result.result, sizeof(result.result));
            if (final) {
                return;
            }
            const std::string name = result.result.itemName;
            store.AddRequester(name, requester);
            if (PollFinal(store, name, &result, 0u, &task)) {
                SendASyncResult(requester, INSPECT_NOTIFY_SINGLE, &result.result, sizeof(result.result));
            }
        },
        kTaskSingle);
}

void ASyncDealGroup(TagMsgBlock *msg, Response &resp)
{
    if (msg->data == nullptr || msg->dataLen <= 2u) {
        return;
    }
    uint32_t answer = 0u;
    std::vector<std::string> texts = SplitGroupTexts(msg->data, msg->dataLen);
    const std::string group = FindGroup(texts);
    const Requester requester = RequesterOf(msg);
    ResultMgr &store = ResultMgr::Instance();
    // A count below 2 means that no other run holds the group. Each BeginGroup is matched by one
    // EndGroup: in RunGroup if the task starts, or here at once if the start fails or the group is
    // taken.
    if (store.BeginGroup(group) < 2u) {
        answer = store.Tasks().StartTask(
            [texts, requester, group, &store](TaskData &task) { RunGroup(store, texts, requester, group, task); },
            kTaskGroup);
        if (answer == 0u) {
            store.EndGroup(group);
            answer = INSPECT_ERR_NOMEM;
        }
        INSPECT_LOG(INSPECT_LOG_INFO, "start group [%u]", answer);
    } else {
        store.EndGroup(group);
        answer = INSPECT_ERR_GROUP_RUNNING;
    }
    (void)resp.Set(&answer, sizeof(answer));
}

void StopGroup(TagMsgBlock *msg, Response &resp)
{
    const uint32_t id = msg->params[INSPECT_PARAM_VALUE_WORD];
    INSPECT_LOG(INSPECT_LOG_INFO, "stop group [%u]", id);
    uint32_t answer = ResultMgr::Instance().Tasks().StopTask(id, false);
    (void)resp.Set(&answer, sizeof(answer));
}

}  // namespace inspect
