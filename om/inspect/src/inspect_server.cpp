/*
 * The service's task main, its task and the dispatch of incoming messages.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "boundsafe.h"
#include "inspect_config.h"
#include "inspect_server_internal.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_signal.h"
#include "vyra_os_timer.h"

namespace inspect {
namespace {

constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;
constexpr uint32_t kTaskDepth = 0x2000u;
constexpr uint32_t kLogInitFail = 16u;

// Guards g_cfgPath, which the test setter writes and ServiceStartup reads, possibly on different
// threads.
std::mutex g_cfgPathMu;
std::string g_cfgPath;

OsTaskInfo g_tasks[] = {
    {INSPECT_SERVER_TASK_NAME, 0, 0u, kTaskDepth, InspectMsgProcess, InspectThreadEntry},
};

// Logs at error level whatever level the message bus passed; the original level is kept only as
// the number in the text.
void BusLog(uint32_t level, const char *text)
{
    INSPECT_LOG(INSPECT_LOG_ERROR, "[ %d ] %s", static_cast<int>(level), text != nullptr ? text : "");
}

// Connects to the log service before creating the log file. The id is handed to the logging code
// only when both steps worked; either failure gives the same code, kLogInitFail.
uint32_t InspectLogInit(const char *procName)
{
    uint32_t ret = VyraOmLogClientInit(procName, static_cast<uint32_t>(std::strlen(procName)));
    if (ret != 0u) {
        return kLogInitFail;
    }
    CreateLogConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.maxSize = 512u;
    cfg.fileNum = 2u;
    cfg.fileSize = 2097152u;
    (void)CopyField(cfg.name, sizeof(cfg.name), "inspect.log");
    uint16_t logId = 0u;
    if (VyraOmLogCreateLog(&cfg, &logId) != 0u) {
        return kLogInitFail;
    }
    InspectServerSetLogId(logId);
    return 0u;
}

// Answers a group result of zeros, not a stored one; the real group result goes to its requester
// as the notification RunGroup sends. Data of two bytes or less gets an empty answer.
void GroupResultQuery(TagMsgBlock *msg, Response &resp)
{
    if (msg->data != nullptr && msg->dataLen > 2u) {
        static const InspectGroupResult kZero{};
        (void)resp.Set(&kZero, sizeof(kZero));
    }
}

// The parameter word carries the item's time-out in milliseconds, 0 for none, and the sender is
// recorded as the item's owner.
void RegItem(TagMsgBlock *msg, Response &)
{
    const std::string name = DataText(msg->data, msg->dataLen);
    if (msg->data == nullptr || msg->dataLen == 0u) {
        return;
    }
    (void)ResultMgr::Instance().AddInspection(name, msg->params[INSPECT_PARAM_VALUE_WORD], RequesterOf(msg));
}

void UnregItem(TagMsgBlock *msg, Response &)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        return;
    }
    (void)ResultMgr::Instance().DelInspection(DataText(msg->data, msg->dataLen));
}

void ReportResult(TagMsgBlock *msg, Response &)
{
    if (msg->data == nullptr || msg->dataLen != sizeof(InspectResult)) {
        return;
    }
    InspectResult record;
    std::memcpy(&record, msg->data, sizeof(record));
    // The record comes from another process, so its three texts may lack a terminator. They are
    // closed before anything reads them as strings.
    record.itemName[sizeof(record.itemName) - 1u] = '\0';
    record.result[sizeof(record.result) - 1u] = '\0';
    record.detail[sizeof(record.detail) - 1u] = '\0';
    INSPECT_LOG(INSPECT_LOG_INFO, "now send result to [%s]", record.itemName);
    ResultMgr &store = ResultMgr::Instance();
    store.SetResult(record);
    // Only intermediate results are forwarded from here. A final one is picked up from the store
    // by the task polling for it, so forwarding it as well would notify an asynchronous requester
    // twice.
    if (!IsFinal(record)) {
        for (const Requester &r : store.GetRequesters(record.itemName)) {
            SendASyncResult(r, INSPECT_NOTIFY_SINGLE, &record, sizeof(record));
        }
    }
}

// Answers 1 for an idle item, 0 for one in another state and 2 when the request names no item.
void ItemIdle(TagMsgBlock *msg, Response &resp)
{
    uint32_t answer = 2u;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        InspectResultTimes peek;
        std::memset(&peek, 0, sizeof(peek));
        // Preset to idle, so an item for which PeekResult writes nothing counts as idle. The
        // sizeof includes the terminator.
        std::memcpy(peek.result.result, INSPECT_STATE_IDLE, sizeof(INSPECT_STATE_IDLE));
        ResultMgr::Instance().PeekResult(DataText(msg->data, msg->dataLen), &peek);
        answer = std::strcmp(peek.result.result, INSPECT_STATE_IDLE) == 0 ? 1u : 0u;
    }
    (void)resp.Set(&answer, sizeof(answer));
}

void StopSingleRuns(TagMsgBlock *, Response &resp)
{
    uint32_t answer = ResultMgr::Instance().StopSingles() ? 1u : 0u;
    (void)resp.Set(&answer, sizeof(answer));
}

void ItemCount(TagMsgBlock *, Response &resp)
{
    uint32_t count = 0u;
    if (g_inspectConfigMgr == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "g_inspectConfigMgr is nullptr");
    } else {
        count = g_inspectConfigMgr->ItemCount();
    }
    (void)resp.Set(&count, sizeof(count));
}

// The list is built on the heap and sent at full size. Without a configuration manager it goes out
// unfilled; without memory the answer is empty.
void ItemList(TagMsgBlock *, Response &resp)
{
    std::unique_ptr<InspectDiagnoseList> list(new (std::nothrow) InspectDiagnoseList());
    if (list == nullptr) {
        return;
    }
    if (g_inspectConfigMgr == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "g_inspectConfigMgr is nullptr");
    } else {
        g_inspectConfigMgr->FillList(list.get());
    }
    (void)resp.Set(list.get(), sizeof(*list));
}

// Keeps an id known without acting on it: Dispatch returns true for it, and a synchronous sender
// gets an empty answer.
void Nothing(TagMsgBlock *, Response &) {}

struct HandlerRow {
    uint32_t id;
    void (*handler)(TagMsgBlock *, Response &);
};

// Dispatch takes the first row with a matching id, so a second row for the same id would never
// run.
const HandlerRow kHandlers[] = {
    {INSPECT_MSG_SYNC_REQUEST, DealSingle},      {INSPECT_MSG_GROUP_RESULT, GroupResultQuery},
    {INSPECT_MSG_REG_ITEM, RegItem},             {INSPECT_MSG_UNREG_ITEM, UnregItem},
    {INSPECT_MSG_SEND_RESULT, ReportResult},     {INSPECT_MSG_STOP_GROUP, StopGroup},
    {INSPECT_MSG_SERVER_STATE, ItemIdle},        {10u, Nothing},
    {11u, Nothing},                              {12u, Nothing},
    {13u, Nothing},                              {14u, Nothing},
    {1000u, Nothing},                            {INSPECT_MSG_ASYNC_REQUEST, ASyncDealSingle},
    {INSPECT_MSG_GROUP_REQUEST, ASyncDealGroup}, {INSPECT_MSG_STOP_SINGLE, StopSingleRuns},
    {INSPECT_MSG_ITEM_COUNT, ItemCount},         {INSPECT_MSG_ITEM_LIST, ItemList},
};

void LogDirHandler(const char *, uint32_t, InspectItemResult *result)
{
    // The second copy stands left of the && so that it runs even when the first one failed.
    bool ok = strcpy_s(result->result, sizeof(result->result), INSPECT_RESULT_SUCCESS) == 0;
    ok = strcpy_s(result->detail, sizeof(result->detail), INSPECT_LOG_DIR_TEXT) == 0 && ok;
    if (ok) {
        INSPECT_LOG(INSPECT_LOG_INFO, "get log dir diag success");
    }
}

}  // namespace

bool Dispatch(TagMsgBlock *msg, Response &resp)
{
    for (const HandlerRow &row : kHandlers) {
        if (row.id == msg->msgId) {
            row.handler(msg, resp);
            return true;
        }
    }
    return false;
}

// Must run before the message loop. The group entries are set up first, so they exist even when
// there is no configuration manager and the function returns early.
void ServiceStartup()
{
    ResultMgr &store = ResultMgr::Instance();
    store.ResetRunning();
    std::vector<std::string> groups{INSPECT_DEFAULT_GROUP};
    for (const GroupDef &g : GroupTable()) {
        groups.emplace_back(g.name);
    }
    store.InitResult(groups);
    InspectConfigMgr *cfg = InspectConfigMgr::Instance();
    if (cfg == nullptr) {
        INSPECT_LOG(INSPECT_LOG_INFO, "g_inspectConfigMgr instance null");
        return;
    }
    std::string path;
    {
        // Copied under the lock so that Load runs without holding it.
        std::lock_guard<std::mutex> lock(g_cfgPathMu);
        path = g_cfgPath;
    }
    cfg->Load(path.empty() ? InspectConfigMgr::DefaultPath() : path);
}

}  // namespace inspect

using namespace inspect;

// Null and "" mean the same. The path takes effect at the next ServiceStartup, not on a
// configuration already loaded.
extern "C" void InspectServerSetConfigPathForTest(const char *path)
{
    std::lock_guard<std::mutex> lock(g_cfgPathMu);
    g_cfgPath = path != nullptr ? path : "";
}

extern "C" int InspectMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "inspect server input is null");
        return 1;
    }
    // Checked before any handler runs; a message from another uid changes nothing in the store and
    // gets no reply.
    if (msg->uid != kUidRoot && msg->uid != kUidSystem) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "[%s]Permission deny. Inspect Server Check srcPorcName[%s] uid:[%d] msgId:[%d].",
                    "InspectMsgProcess", msg->sendProcName, static_cast<int>(msg->uid), static_cast<int>(msg->msgId));
        return 1;
    }
    INSPECT_LOG(INSPECT_LOG_INFO, "inspect server recv msg id %u from [%s:%s]", msg->msgId, msg->sendProcName,
                msg->sendTaskName);
    Response resp;
    (void)Dispatch(msg, resp);
    // A deferred request is answered by its run task, so replying here would answer it twice. An
    // unknown id, or a handler that set nothing, gives a synchronous sender an empty answer.
    if (msg->msgType != OS_MSG_TYPE_SYN || resp.deferred) {
        return 0;
    }
    uint32_t ret = OsMsgSynSendResp(msg, resp.buf.get(), resp.len);
    if (ret != OS_MSG_OK) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "[ OsMsgSynSendResp ] OsMsgSynSendResp err, ret = #%x ", ret);
        return static_cast<int>(ret);
    }
    return 0;
}

// Registers the service's own log directory item through the same client calls other processes
// use.
extern "C" int InitInspectInside(void)
{
    INSPECT_LOG(INSPECT_LOG_INFO, ">>> InitInspectInside \n");
    int ret = InspectClientInit("inside_check");
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Inside Inspect Init fail.");
        return ret;
    }
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    (void)strcpy_s(item.itemName, sizeof(item.itemName), INSPECT_LOG_DIR_ITEM);
    item.handler = LogDirHandler;
    item.timeout = 1000u;
    ret = InspectRegHandler(&item, 1u);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Reg Inside Inspect Init fail.\n");
    }
    return ret;
}

// A failed log set-up or inside registration does not stop the service. Only the order is fixed:
// the store and configuration are ready before the message routine starts taking requests.
extern "C" int InspectThreadEntry(OsTaskInfo *self)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "InspectThreadEntry start... ");
    uint32_t ret = InspectLogInit("om_inspect");
    if (ret != 0u) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "InspectLogInit fail : %u ", ret);
    }
    ServiceStartup();
    (void)InitInspectInside();
    return static_cast<int>(OsMsgTaskRoutineByName(self != nullptr ? self->name : INSPECT_SERVER_TASK_NAME));
}

extern "C" int VyraInspectTaskMain(OsTaskInfo *)
{
    std::printf("Inspect thread init in\n");
    (void)std::fflush(stdout);
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    // Each step runs only if the ones before it succeeded, so a signal failure also skips the
    // timer set-up, yet the task is started in every case. The mask is set before OsTaskRun
    // because new threads inherit the mask of the thread that creates them. A timer manager that
    // is already initialised is not an error.
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "OsSigEmptySet fail:%d", ret);
    } else if ((ret = OsSigAddSet(&set, 18)) != 0 || (ret = OsSigAddSet(&set, 16)) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "OsSigAddSet fail:%d", ret);
    } else if ((ret = OsPthreadSigmask(0, &set, nullptr)) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "OsPthreadSigmask fail:%d", ret);
    } else if ((ret = OsTmrManagerInit(1, 0, 0)) != 0 && ret != OS_TMR_ALREADY_INIT) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Init 10ms timer failed:%d", ret);
    }
    OsMsgRegLogFunc(BusLog);
    (void)OsTaskRun(INSPECT_SERVER_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    return 0;
}
