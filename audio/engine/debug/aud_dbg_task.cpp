// The debug task AUDDBG: runs one debug command carried in an engine message from AUDCTRL and
// prints a summary to the standard output. The handler's own replies go through the reply path
// of the request in progress, which belongs to the thread that asked: here there is none.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_log.h"
#include "auds_ctrltask.h"
#include "vyra_os_thread.h"

namespace {

const char kTaskName[] = "AUDDBG";

void AudDbgPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void AudDbgPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    (void)std::vfprintf(stdout, format, args);
    va_end(args);
    (void)std::fputc('\n', stdout);
    (void)std::fflush(stdout);
}

}  // namespace

extern "C" uint32_t AudDbgRunRequest(AudDbgSshRequest *req, int32_t *result)
{
    req->name[AUD_DBG_REQ_NAME_LEN - 1u] = '\0';
    if (req->argc < 0 || req->argc > AUD_DBG_REQ_ARG_NUM) {
        AUDM_LOGE("[%s]invalid argc[%d] of debug request %s", kTaskName, static_cast<int>(req->argc), req->name);
        return 1u;
    }
    char *argv[AUD_DBG_REQ_ARG_NUM] = {};
    for (int32_t i = 0; i < req->argc; ++i) {
        req->argv[i][AUD_DBG_REQ_ARG_LEN - 1u] = '\0';
        argv[i] = req->argv[i];
    }
    uint32_t count = 0;
    const IAEDebugModuleFunc *list = IAEGetDebugModuleList(&count);
    if (list == nullptr) {
        AudDbgPrintf("dbgList is Empty");
        return 2u;
    }
    if (req->module >= count || list[req->module] == nullptr) {
        AUDM_LOGE("[%s]no debug module[%u] for %s", kTaskName, req->module, req->name);
        return 2u;
    }
    const IAEDebugCmd *table = nullptr;
    uint32_t size = 0;
    if (list[req->module](&table, &size) != 0 || table == nullptr) {
        AUDM_LOGE("[%s]debug module[%u] gives no table", kTaskName, req->module);
        return 2u;
    }
    for (uint32_t i = 0; i < size; ++i) {
        if (std::strncmp(table[i].name, req->name, IAE_DEBUG_CMD_NAME_LEN) != 0 || table[i].handler == nullptr) {
            continue;
        }
        AudDbgPrintf("szCommand = %s", table[i].name);
        AudDbgPrintf("--------------------------------------------");
        *result = table[i].handler(static_cast<uint32_t>(req->argc), req->argc > 0 ? argv : nullptr, nullptr, nullptr);
        AudDbgPrintf("%s Get Cmd = %s index = %d ret = %d", "AudSshGetDebugInfo", req->name, static_cast<int>(i),
                     static_cast<int>(*result));
        return 0u;
    }
    AUDM_LOGE("[%s]no debug command %s in module[%u]", kTaskName, req->name, req->module);
    return 3u;
}

extern "C" uint32_t AudDbgParseMsg(const TagMsgBlock *osMsg, AudSerMsg *msg, const char *caller)
{
    const uint32_t check = AudParseTaskMsg(osMsg, msg, caller, AUD_TASK_LOG_MANAGER);
    if (check != 0u) {
        return check;
    }
    // The high byte of the sub id counts bytes of the data area that are not the data.
    const uint32_t cut = msg->uwSubMsgID >> 8;
    if (cut != 0u) {
        msg->sdwParam2 = msg->sdwParam2 > static_cast<int32_t>(cut) ? msg->sdwParam2 - static_cast<int32_t>(cut) : 0;
    }
    msg->uwSubMsgID = static_cast<uint16_t>(msg->uwSubMsgID & 0xFFu);
    return 0u;
}

extern "C" int AudDbgMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudDbgMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudDbgParseMsg(osMsg, &msg, __FUNCTION__);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    if (msg.udwTaskID != TASKIDX_AUDCTRL) {
        AudDbgPrintf("error msg. udwTaskID[%u] uwMsgID[%u].", msg.udwTaskID, static_cast<unsigned>(msg.uwMsgID));
        return 0;
    }
    const void *data = AudSerMsgGetData(&msg, static_cast<uint32_t>(sizeof(AudDbgSshRequest)));
    if (data == nullptr) {
        AUDM_LOGE("[%s]debug request of %d bytes dropped", kTaskName, static_cast<int>(msg.sdwParam2));
        return 0;
    }
    AudDbgSshRequest req;
    std::memcpy(&req, data, sizeof(req));
    int32_t result = 0;
    (void)AudDbgRunRequest(&req, &result);
    return 0;
}

extern "C" int AudDbgTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(kTaskName);
    AudDbgPrintf("AudDbgTaskEntry Start OK!");
    (void)OsPthreadSetName(kTaskName);
    AudsAnnounceTaskInit(TASKIDX_AUDDBG);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDDBG] = 1u;
    AudDbgPrintf("DBG SysNotifyTaskStartup OK!");
    (void)AudsSlaveLog(1, __FILE__, static_cast<uint32_t>(__LINE__), "DBG ENTER MSG HANDEL LOOP.");
    if (OsMsgTaskRoutineByName(kTaskName) != 0u) {
        (void)AudsSlaveLog(3, __FILE__, static_cast<uint32_t>(__LINE__), "[%s]OsMsgTaskRoutineByName Failed! ",
                           kTaskName);
    }
    return 0;
}
