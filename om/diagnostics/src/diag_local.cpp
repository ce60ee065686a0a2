// The local diagnosis: the configured items run through the inspection service, each result
// published as event 10 and, when asked, saved to the result file at the end of the run.
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "diag_internal.h"
#include "vyra_om_inspect_client.h"

namespace {

// The run state: written by "diagnosisTask" and by the inspection client's thread.
struct RunState {
    std::mutex mu;
    // Set by each start request and cleared once the results are handed to the file writer, so a
    // run saves at most once.
    uint8_t isAllowLocalStorage = 0;
    // Nonzero while the latest run was started item by item; ProcMsgStopLocalDiag uses it to
    // choose what to stop.
    uint8_t returnInBatches = 0;
    // Zero from the start of a group request until its identity is known; group results with
    // another identity are refused.
    uint32_t groupTaskId = 0;
    // Items asked for in the group run. It sets the number of entries published, even if fewer
    // results come back.
    uint32_t groupCount = 0;
    // Final results the item-by-item run still waits for. A group run neither sets nor reads it
    // for its own results.
    uint32_t pending = 0;
    std::vector<DiagResultEntry> stored;  // the batch run's final results so far
    // Zero means that no room has been set aside yet; Store then takes the size from pending.
    size_t capacity = 0;
};
RunState &Run()
{
    // Never destroyed, so a late callback from the inspection client's thread still finds a valid
    // mutex.
    static RunState *r = new RunState;
    return *r;
}

void ReplyU32(TagMsgBlock *msg, uint32_t value, const char *failText)
{
    if (OsMsgSynSendResp(msg, &value, sizeof(value)) != OS_MSG_OK) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "%s", failText);
    }
}

bool StateIs(const InspectItemResult *r, const char *state)
{
    // The bound lets the field be completely filled without a terminator. Shorter texts are
    // compared up to and including their terminator, so this is equality and not a prefix match.
    return strncmp(r->result, state, sizeof(r->result)) == 0;
}

bool InfoIs(const InspectItemResult *r, const char *info)
{
    return strncmp(r->detail, info, sizeof(r->detail)) == 0;
}

// Relies on two limits: itemName must be at least as long as the entry's name, and MakeResultText
// must return a text that fits the entry with its terminator. Changing the limit there without the
// record would overrun the entry.
void FillEntry(DiagResultEntry *e, const InspectItemResult *r)
{
    memset(e, 0, sizeof(*e));
    memcpy(e->name, r->itemName, sizeof(e->name));
    // The source name may fill its field without a terminator.
    e->name[sizeof(e->name) - 1u] = '\0';
    const std::string text = MakeResultText(r);
    memcpy(e->text, text.c_str(), text.size() + 1u);
}

// Event 10: the head, then the entries by value.
bool Broadcast(const DiagResultEntry *entries, uint32_t count, uint32_t isLast)
{
    const size_t bytes = sizeof(LocalDiagResult) + static_cast<size_t>(count) * sizeof(DiagResultEntry);
    // Head and entries go out as one block, so three entries take the head's size plus three entry
    // sizes. The event points into this vector, which must therefore live until the broadcast call
    // returns.
    std::vector<uint8_t> data(bytes, 0u);
    LocalDiagResult head;
    memset(&head, 0, sizeof(head));
    head.count = count;
    head.isLast = isLast;
    head.resultLen = static_cast<uint32_t>(count * sizeof(DiagResultEntry));
    memcpy(data.data(), &head, sizeof(head));
    if (count != 0u) {
        memcpy(data.data() + sizeof(head), entries, head.resultLen);
    }
    OsMsgBroadcastInfo ev;
    memset(&ev, 0, sizeof(ev));
    (void)snprintf(ev.srcTaskName, sizeof(ev.srcTaskName), "%s", DIAG_DIAGNOSIS_TASK_NAME);
    ev.eventId = DIAG_EVENT_LOCAL_RESULT;
    ev.dataLen = static_cast<int32_t>(bytes);
    ev.data = data.data();
    return OsMsgBroadcastEvent(&ev, 1u) == OS_MSG_OK;
}

// The caller holds the run lock. Zeroing the capacity as well is what makes the next Store set
// aside room afresh.
void FreeStored(RunState &s)
{
    s.stored.clear();
    s.stored.shrink_to_fit();
    s.capacity = 0;
}

// A copy of a final batch result for the file; any failure drops what was kept.
void Store(RunState &s, const DiagResultEntry &e)
{
    // The first final result of a run fixes the room. InspectSingleResultNotify calls this before
    // it lowers pending, so the count still includes this result: a run of five items gets room
    // for five. If pending is zero, no run is waiting and nothing is kept.
    if (s.stored.empty() && s.capacity == 0u) {
        s.capacity = s.pending;
        if (s.capacity == 0u) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "malloc failed");
            return;
        }
        s.stored.reserve(s.capacity);
    }
    if (s.stored.size() >= s.capacity) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "list size is not enough");
        FreeStored(s);
        return;
    }
    s.stored.push_back(e);
    if (s.stored.size() > 1u) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "append single local diag result success %s", e.name);
    }
}

}  // namespace

void DiagResetRunForTest()
{
    RunState &s = Run();
    std::lock_guard<std::mutex> hold(s.mu);
    s.isAllowLocalStorage = 0;
    s.returnInBatches = 0;
    s.groupTaskId = 0;
    s.groupCount = 0;
    s.pending = 0;
    FreeStored(s);
}

void DiagSetRunForTest(uint8_t storage, uint8_t batches, uint32_t groupId, uint32_t groupCount, uint32_t pending)
{
    RunState &s = Run();
    std::lock_guard<std::mutex> hold(s.mu);
    s.isAllowLocalStorage = storage;
    s.returnInBatches = batches;
    s.groupTaskId = groupId;
    s.groupCount = groupCount;
    s.pending = pending;
    // Kept entries are dropped so that the next Store sizes its room from the pending count given
    // here.
    FreeStored(s);
}

uint32_t DiagPendingForTest()
{
    RunState &s = Run();
    std::lock_guard<std::mutex> hold(s.mu);
    return s.pending;
}

// Bit 0x1 selects the base list, 0x2 the net list and 0x4 the extended list; 0x5 gives the base
// items followed by the extended ones. A selected list that is empty is only logged, and the call
// fails only when nothing at all was found. The names are cleared first, so they are empty after a
// failure.
bool BuildInspectItemList(uint32_t diagType, bool isExcludeFiltered, std::vector<DiagName> *names)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "BuildInspectItemList: diagType=0x%x, isExcludeFiltered=%d", diagType,
             isExcludeFiltered ? 1 : 0);
    names->clear();
    std::vector<DiagName> base;
    std::vector<DiagName> net;
    std::vector<DiagName> ext;
    if ((diagType & 0x1u) != 0u) {
        base = DiagGetInspectBaseItemList(isExcludeFiltered);
        DIAG_LOG(DIAG_SRV_LOG_INFO, "BuildInspectItemList: BASE list size=%u", static_cast<unsigned>(base.size()));
        if (base.empty()) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "get base inspect item list failed");
        }
    }
    if ((diagType & 0x2u) != 0u) {
        net = DiagGetInspectNetItemList(isExcludeFiltered);
        DIAG_LOG(DIAG_SRV_LOG_INFO, "BuildInspectItemList: NET list size=%u", static_cast<unsigned>(net.size()));
        if (net.empty()) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "get net inspect item list failed");
        }
    }
    if ((diagType & 0x4u) != 0u) {
        ext = DiagGetInspectExtendedItemList(isExcludeFiltered);
        DIAG_LOG(DIAG_SRV_LOG_INFO, "BuildInspectItemList: EXTEND list size=%u", static_cast<unsigned>(ext.size()));
        if (ext.empty()) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "get extend inspect item list failed");
        }
    }
    const size_t total = base.size() + net.size() + ext.size();
    DIAG_LOG(DIAG_SRV_LOG_INFO, "BuildInspectItemList: totalSize=%u (base=%u+net=%u+extend=%u)",
             static_cast<unsigned>(total), static_cast<unsigned>(base.size()), static_cast<unsigned>(net.size()),
             static_cast<unsigned>(ext.size()));
    if (total == 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "inspect item list totalSize is 0");
        return false;
    }
    names->reserve(total);
    names->insert(names->end(), base.begin(), base.end());
    names->insert(names->end(), net.begin(), net.end());
    names->insert(names->end(), ext.begin(), ext.end());
    DIAG_LOG(DIAG_SRV_LOG_INFO, "total inspect tmpSize: %u, totalSize: %u", static_cast<unsigned>(names->size()),
             static_cast<unsigned>(total));
    return true;
}

// Only parameters configured for the item are passed on. With "ipv4|ipv6" configured and
// {"ipv4":"x","other":1} given, the text for item "item" is {"name":"item", "cmd":{"ipv4":"x"}}.
// On failure the output text is left untouched.
bool PackInspectReqMsg(const DiagLocalDiagReq *req, const char *item, std::string *text)
{
    if (item == nullptr || strlen(item) >= DIAG_ITEM_NAME_LEN) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "copy inspect item name failed");
        return false;
    }
    if (req->paramLen >= DIAG_PARAM_LEN_LIMIT) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "paramLen is too long, paramLen = %d.", static_cast<int>(req->paramLen));
        return false;
    }
    // An empty JSON string is the fallback: no configured names, unreadable parameters, no
    // matching value or an overlong one leave it in place, and the item is still requested.
    std::string value = "\"\"";
    const std::vector<std::string> names = DiagGetInspectItemParamList(item);
    if (names.empty()) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "get param list failed");
    } else {
        // The given text need not be terminated: the scan stops at paramLen, or earlier at a
        // terminator that paramLen counts in.
        cJSON *given = req->param != nullptr ? cJSON_ParseWithLength(req->param, strnlen(req->param, req->paramLen))
                                             : nullptr;
        if (given == nullptr) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Parse failed");
        } else {
            cJSON *cmd = cJSON_CreateObject();
            bool any = false;
            for (const std::string &n : names) {
                const cJSON *v = cJSON_GetObjectItemCaseSensitive(given, n.c_str());
                if (v != nullptr && cmd != nullptr) {
                    // A deep copy is needed because the value still belongs to the parsed request.
                    // Both trees are deleted below, and a shared node would be freed twice.
                    cJSON_AddItemToObject(cmd, n.c_str(), cJSON_Duplicate(v, 1));
                    any = true;
                }
            }
            if (!any) {
                DIAG_LOG(DIAG_SRV_LOG_INFO, "no param value exist");
            } else {
                char *printed = cJSON_PrintUnformatted(cmd);
                if (printed == nullptr) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_PrintUnformatted failed");
                } else if (strlen(printed) >= DIAG_REQ_TEXT_LEN) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "copy inspect param failed");
                } else {
                    value = printed;
                }
                cJSON_free(printed);
            }
            cJSON_Delete(cmd);
            cJSON_Delete(given);
        }
    }
    char buf[DIAG_REQ_TEXT_LEN];
    int n = snprintf(buf, sizeof(buf), "{\"name\":\"%s\", \"cmd\":%s}", item, value.c_str());
    // snprintf returns the length it wanted to write, so a value at or above the buffer size means
    // cut JSON, which is refused. The fixed text takes 19 bytes and the name up to 31, which
    // leaves 461 for the value.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buf)) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[%s] sprintf_s err, len = %d.", "PackInspectReqMsg", n);
        return false;
    }
    *text = buf;
    return true;
}

// Detail that is JSON is embedded as such, anything else becomes a string. "success" with {"a":1}
// gives {"result":"success","data":{"a":1}}. The details "timeout" and "wait err" override the
// reported state: "timeout" gives {"result":"error","data":"timeout"}.
std::string MakeResultText(const InspectItemResult *r)
{
    const std::string state(r->result, strnlen(r->result, sizeof(r->result)));
    const std::string info(r->detail, strnlen(r->detail, sizeof(r->detail)));
    cJSON *root = cJSON_CreateObject();
    (void)cJSON_AddStringToObject(root, "result", info == "timeout" || info == "wait err" ? "error" : state.c_str());
    cJSON *data = cJSON_ParseWithLength(info.c_str(), info.size());
    if (data == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Parse failed");
        data = cJSON_CreateString(info.c_str());
    }
    cJSON_AddItemToObject(root, "data", data);
    char *printed = cJSON_PrintUnformatted(root);
    std::string out = printed != nullptr ? printed : "";
    cJSON_free(printed);
    if (out.size() > DIAG_RESULT_TEXT_LEN - 1u) {
        // Cut, the text would be no JSON and be dropped from the file: the data is given as a
        // shortened string instead, so the entry stays one valid object of at most 511 bytes.
        std::string cut = info;
        // One pass may not be enough, because turning JSON into a string adds quotes and escapes.
        // A 560-byte array of integers with "success" prints as 588 bytes, 77 too many; the
        // remaining 483 print as 513 in quotes, so a second pass removes two more and ends at 511.
        // Each pass shortens the text by at least one byte, so the loop ends.
        while (out.size() > DIAG_RESULT_TEXT_LEN - 1u && !cut.empty()) {
            size_t over = out.size() - (DIAG_RESULT_TEXT_LEN - 1u);
            size_t keep = cut.size() > over ? cut.size() - over : 0u;
            // The byte tested is the first one dropped. If it continues a character, the cut moves
            // back to that character's lead byte, and the whole character goes. Since at least one
            // byte is always cut, the index is inside the text.
            while (keep > 0u && (static_cast<unsigned char>(cut[keep]) & 0xC0u) == 0x80u) {
                --keep;  // never inside a UTF-8 sequence
            }
            cut.resize(keep);
            cJSON_ReplaceItemInObject(root, "data", cJSON_CreateString(cut.c_str()));
            printed = cJSON_PrintUnformatted(root);
            out = printed != nullptr ? printed : "";
            cJSON_free(printed);
        }
    }
    cJSON_Delete(root);
    return out;
}

// Starts a run in one of two ways. With returnInBatches set, each item is its own request and its
// results arrive in InspectSingleResultNotify; otherwise one group request ends in a single
// DiagInspectGroupResultNotify. The reply says only whether there were items to run (0) or not
// (1); the results follow as events.
void ProcMsgLocalDiag(TagMsgBlock *msg)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "ProcMsgLocalDiag start");
    if (msg->data == nullptr || msg->dataLen < sizeof(DiagLocalDiagReq)) {
        return;
    }
    DiagLocalDiagReq req;
    memcpy(&req, msg->data, sizeof(req));
    RunState &s = Run();
    uint32_t result = 0;
    std::vector<DiagName> names;
    {
        std::lock_guard<std::mutex> hold(s.mu);
        if (s.pending != 0u) {
            DIAG_LOG(DIAG_SRV_LOG_WARNING, "a local diagnosis starts while %u results of the last one are pending",
                     s.pending);
        }
        s.isAllowLocalStorage = req.isAllowLocalStorage;
        DIAG_LOG(DIAG_SRV_LOG_INFO, "isAllowLocalStorage: %d", req.isAllowLocalStorage);
    }
    // Done without the run lock, as is the packing of the requests below, so the configuration
    // lock is not taken inside the run lock.
    if (!BuildInspectItemList(req.diagType, req.isExcludeFiltered != 0u, &names)) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "build inspect item list failed size = %u", 0u);
        result = 1;
    } else {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "start local diag, returnInBatches = %d", req.returnInBatches);
        const uint32_t count = static_cast<uint32_t>(names.size());
        if (req.returnInBatches != 0u) {
            {
                // This must be complete before the first request goes out: a result can arrive on
                // the other thread at once, and it needs the pending count to tell whether it is
                // the last and how much room to set aside.
                std::lock_guard<std::mutex> hold(s.mu);
                s.returnInBatches = req.returnInBatches;
                s.pending = count;
                FreeStored(s);
            }
            // Requests go out from the last item to the first. The test happens before the
            // decrement, so three items give 2, 1, 0 and the unsigned index does not wrap within
            // the loop.
            for (uint32_t i = count; i-- > 0u;) {
                DIAG_LOG(DIAG_SRV_LOG_INFO, "start inspect item: %s", names[i].text);
                std::string text;
                if (!PackInspectReqMsg(&req, names[i].text, &text)) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "pack inspect req msg failed");
                    continue;
                }
                InspectItemInfo item;
                memset(&item, 0, sizeof(item));
                memcpy(item.itemName, names[i].text, sizeof(item.itemName));
                // The length includes the terminator. The pointer refers to this iteration's text,
                // which must stay unchanged until the call returns.
                item.paramLen = static_cast<uint32_t>(text.size() + 1u);
                item.param = text.c_str();
                int ret = VyraOmInspectASyncRequest(&item);
                if (ret != 0) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "VyraOmInspectASyncRequest failed! %u", static_cast<unsigned>(ret));
                }
            }
        } else {
            // Sized in full beforehand because the items hold pointers into these strings. Growing
            // the vector would move the strings and could leave those pointers dangling.
            std::vector<std::string> texts(count);
            std::vector<InspectItemInfo> items(count);
            for (uint32_t i = 0; i < count; ++i) {
                memset(&items[i], 0, sizeof(items[i]));
                if (!PackInspectReqMsg(&req, names[i].text, &texts[i])) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "pack inspect req msg failed");
                    continue;
                }
                memcpy(items[i].itemName, names[i].text, sizeof(items[i].itemName));
                items[i].paramLen = static_cast<uint32_t>(texts[i].size() + 1u);
                items[i].param = texts[i].c_str();
            }
            // The mutex is not recursive, so the group request must not deliver its result on this
            // same thread; the callback would wait for a lock its own caller holds.
            std::lock_guard<std::mutex> hold(s.mu);
            // Makes a later stop request use the group identity again after an item-by-item run.
            s.returnInBatches = 0;
            s.groupTaskId = 0;
            s.groupCount = count;
            uint32_t taskId = 0;
            // The group's result can arrive before this returns: the lock keeps it waiting
            // until the group identity is recorded.
            int ret = VyraOmInspectASyncGroupRequest(items.data(), count, &taskId);
            if (ret != 0) {
                DIAG_LOG(DIAG_SRV_LOG_ERROR, "call VyraOmInspectASyncGroupRequest failed[%u]", static_cast<unsigned>(ret));
            } else {
                s.groupTaskId = taskId;
                DIAG_LOG(DIAG_SRV_LOG_INFO, "VyraOmInspectASyncGroupRequest task [%u]", taskId);
            }
        }
    }
    ReplyU32(msg, result, "ProcMsgLocalDiag resp fail.");
}

void ProcMsgStopLocalDiag(TagMsgBlock *msg)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "ProcMsgStopLocalDiag start");
    uint32_t id = 0;
    {
        RunState &s = Run();
        std::lock_guard<std::mutex> hold(s.mu);
        // Item-by-item requests have no group identity recorded here, so such a run is stopped
        // with 0. The lock is released before the stop call is made.
        id = s.returnInBatches != 0u ? 0u : s.groupTaskId;
    }
    uint32_t result = static_cast<uint32_t>(VyraOmInspectStop(id));
    DIAG_LOG(DIAG_SRV_LOG_INFO, "ProcMsgStopLocalDiag result = %u", result);
    ReplyU32(msg, result, "ProcMsgStopLocalDiag resp fail.");
}

void ProcMsgGetLocalDiagItemList(TagMsgBlock *msg)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "ProcMsgGetLocalDiagItemList start");
    if (msg->data == nullptr || msg->dataLen < sizeof(uint32_t)) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "ProcMsgGetLocalDiagItemList param error.");
        return;
    }
    uint32_t diagType = 0;
    memcpy(&diagType, msg->data, sizeof(diagType));
    // The whole record is sent whatever its fill, so it is zeroed: unused names go out blank, and
    // on any failure below the caller receives a count of 0.
    DiagItemList *list = static_cast<DiagItemList *>(calloc(1u, sizeof(DiagItemList)));
    if (list == nullptr) {
        return;
    }
    std::vector<DiagName> names;
    // Excluded items are listed too, since the filter is off.
    if (!BuildInspectItemList(diagType, false, &names)) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "build inspect item list failed size = %u", 0u);
    } else if (names.size() >= DIAG_ITEM_LIST_MAX + 1u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "size is too long, size = %u", static_cast<unsigned>(names.size()));
    } else {
        list->count = static_cast<uint32_t>(names.size());
        // The backward order affects only the log; each name keeps its index from the configured
        // order.
        for (size_t i = names.size(); i-- > 0u;) {
            memcpy(list->names[i], names[i].text, sizeof(names[i].text));
            DIAG_LOG(DIAG_SRV_LOG_INFO, "found inspect item: %s", names[i].text);
        }
    }
    if (OsMsgSynSendResp(msg, list, sizeof(*list)) != OS_MSG_OK) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "ProcMsgGetLocalDiagItemList resp fail.");
    }
    free(list);
}

// A "running" result is progress: it is published but neither counted nor stored, and a "running"
// result with detail "begin" is not published at all. Any other state is final. With two pending,
// the first final result goes out with isLast 0 and the second with isLast 1, after the file has
// been saved.
void InspectSingleResultNotify(const InspectItemResult *r)
{
    if (r == nullptr) {
        return;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "InspectSingleResultNotify name: %.32s, result: %.32s.", r->itemName, r->result);
    const bool running = StateIs(r, "running");
    if (running && InfoIs(r, "begin")) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "data error!");
        return;
    }
    DiagResultEntry entry;
    // The JSON work is done before the lock is taken, as it needs nothing from the run state.
    FillEntry(&entry, r);
    uint32_t isLast = 0;
    RunState &s = Run();
    std::lock_guard<std::mutex> hold(s.mu);
    if (!running) {
        // Checked before the decrement below, so a pending count of 1 means that this very result
        // completes the run.
        isLast = s.pending == 1u ? 1u : 0u;
        if (s.isAllowLocalStorage != 0u) {
            Store(s, entry);
            if (isLast != 0u) {
                s.isAllowLocalStorage = 0;
                SaveLocalDiagResult(s.stored.data(), static_cast<uint32_t>(s.stored.size()));
                FreeStored(s);
            }
        }
        // A final result that arrives with no run waiting would otherwise wrap the count to
        // 4294967295.
        if (s.pending != 0u) {
            --s.pending;
        }
    }
    // Published with the lock still held, so events leave in the order in which the results were
    // counted and the last one is not overtaken.
    if (Broadcast(&entry, 1u, isLast)) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "InspectSingleResultNotify broadcast msg success.");
    } else {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "InspectSingleResultNotify broadcast msg fail.");
    }
}

// Publishes a whole group run as one event, which is therefore also the last. The lock is held
// throughout, so a result that arrives during the start request waits until its identity is
// recorded.
void DiagInspectGroupResultNotify(const InspectGroupResult *g)
{
    if (g == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "group is null");
        return;
    }
    RunState &s = Run();
    std::lock_guard<std::mutex> hold(s.mu);
    if (g->groupId != s.groupTaskId) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "unknow group id group id: %u", g->groupId);
        return;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagInspectGroupResultNotify serviceName: %.20s, count: %u", g->serviceName,
             g->itemCount);
    // The first limit protects the entries filled below, which are sized by the number requested;
    // the second bounds the reading of the group's items. A group that breaks either is stopped
    // and not published.
    if (g->itemCount > s.groupCount || g->itemCount > INSPECT_GROUP_MAX) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "group count is invalid count: %u", g->itemCount);
        (void)VyraOmInspectStop(s.groupTaskId);
        return;
    }
    // Sized by the items requested, not by those delivered: with five requested and three
    // delivered, the event and the file get five entries, the last two blank.
    std::vector<DiagResultEntry> entries(s.groupCount);
    for (DiagResultEntry &e : entries) {
        memset(&e, 0, sizeof(e));
    }
    for (uint32_t i = 0; i < g->itemCount; ++i) {
        FillEntry(&entries[i], &g->items[i].result);
    }
    (void)VyraOmInspectStop(s.groupTaskId);
    if (s.isAllowLocalStorage != 0u) {
        // Cleared before saving, so the same group delivered again would be published but not
        // written a second time.
        s.isAllowLocalStorage = 0;
        SaveLocalDiagResult(entries.data(), s.groupCount);
    }
    if (Broadcast(entries.data(), s.groupCount, 1u)) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagInspectGroupResultNotify broadcast msg success.");
    } else {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "DiagInspectGroupResultNotify broadcast msg fail.");
    }
}

// The message id alone decides which record the data pointer is cast to, so each id must stay
// paired with its type. Both handlers accept a null pointer; other ids are only logged.
void InspectModuleCallBack(uint32_t msgId, uint32_t, uint32_t, const void *data)
{
    if (msgId == INSPECT_NOTIFY_SINGLE) {
        InspectSingleResultNotify(static_cast<const InspectItemResult *>(data));
    } else if (msgId == INSPECT_NOTIFY_GROUP) {
        DiagInspectGroupResultNotify(static_cast<const InspectGroupResult *>(data));
    } else {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "InspectModuleCallBack msgId %u", msgId);
    }
}
