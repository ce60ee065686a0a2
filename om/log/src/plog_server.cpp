/* The service entry, its two bus tasks, their message handlers and the two periodic timers. */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "boundsafe.h"
#include "plog_internal.h"
#include "vyra_os_signal.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace {

constexpr const char *kProcName = PLOG_SERVER_PROC_NAME;
constexpr uint32_t kNameBufLen = 32u;

std::atomic<uint8_t> g_recordSwitch{1u};
std::atomic<uint32_t> g_permittedUid{0xFFFFFFFFu};
std::atomic<uint32_t> g_saveTicks{PLOG_SAVE_TIMER_TICKS};
std::atomic<uint32_t> g_delTicks{PLOG_DEL_TIMER_TICKS};
char g_rootPath[PLOG_ROOT_BUF_LEN];
void *g_saveTimer = nullptr;
void *g_delTimer = nullptr;

using Handler = uint32_t (*)(TagMsgBlock *msg);

void ReplyEmpty(TagMsgBlock *msg)
{
    (void)OsMsgSynSendResp(msg, nullptr, 0u);
}

void ReplyU32(TagMsgBlock *msg, uint32_t value)
{
    (void)OsMsgSynSendResp(msg, &value, sizeof(value));
}

bool PlogCheckSender(uint32_t uid)
{
    uint32_t permitted = g_permittedUid.load();
    if (permitted == 0xFFFFFFFFu) {
        permitted = OsGetUId();
    }
    return uid == permitted;
}

/* Copies a record out of a message and makes its texts safe to print. */
void CopyRecord(PLogInfo *out, const void *src)
{
    (void)memcpy_s(out, sizeof(*out), src, sizeof(*out));
    out->fileName[PLOG_FILE_NAME_LEN - 1u] = '\0';
    out->text[PLOG_TEXT_LEN - 1u] = '\0';
}

/* CopyRecord for the store, which reads the fields, the file name and the text only up to the
 * length the record claims: the rest of the text is not copied (it is zeroed instead), so a record
 * costs the cache lines it uses rather than all 544 bytes, which the sender's core has just
 * written. A record that is printed is copied whole, so that the print shows what it always did. */
void CopyRecordForStore(PLogInfo *out, const void *src)
{
    if (PlogGetPrintLevel() >= 4u) {
        CopyRecord(out, src);
        return;
    }
    const auto *in = static_cast<const unsigned char *>(src);
    memcpy(out, in, offsetof(PLogInfo, text));
    out->fileName[PLOG_FILE_NAME_LEN - 1u] = '\0';
    const size_t n = out->textLength < PLOG_TEXT_LEN ? out->textLength : PLOG_TEXT_LEN;
    memcpy(out->text, in + offsetof(PLogInfo, text), n);
    memset(out->text + n, 0, PLOG_TEXT_LEN - n);
    out->text[PLOG_TEXT_LEN - 1u] = '\0';
}

uint32_t PlogRegModuleMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        ReplyEmpty(msg);
        return PLOG_ERR_BODY;
    }
    char name[PLOG_MODULE_NAME_LEN + 1u] = {0};
    if (memcpy_s(name, PLOG_MODULE_NAME_LEN, msg->data, msg->dataLen) != EOK) {
        PLOG_PRINT(1, "memcpy_s fail:%u", msg->dataLen);
        ReplyEmpty(msg);
        return PLOG_ERR_PRINT;
    }
    uint8_t id = 0u;
    uint32_t ret = RegModuleName(name, static_cast<uint32_t>(strlen(name)), &id);
    if (ret != PLOG_OK) {
        ReplyEmpty(msg);
        PLOG_PRINT(1, "RegModuleName fail:%u", ret);
        return ret;
    }
    (void)OsMsgSynSendResp(msg, &id, sizeof(id));
    PLOG_PRINT(3, "new module id:%u", id);
    return PLOG_OK;
}

uint32_t PlogCreateLogMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(CreateLogConfig)) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        ReplyEmpty(msg);
        return PLOG_ERR_BODY;
    }
    if (g_plogMemBuff == nullptr) {
        ReplyEmpty(msg);
        return PLOG_ERR_NO_STORE;
    }
    CreateLogConfig req;
    (void)memcpy_s(&req, sizeof(req), msg->data, sizeof(req));
    req.name[PLOG_LOG_NAME_LEN - 1u] = '\0';
    if (req.name[0] == '\0') {
        /* Unused entries of the configured list have empty names: never a match. */
        PLOG_PRINT(1, "log name err:[%s]", req.name);
        ReplyEmpty(msg);
        return PLOG_ERR_BODY;
    }
    const CreateLogConfig *match = nullptr;
    for (uint32_t i = 0u; i < PLOG_MODULE_CFG_NUM; ++i) {
        if (strcmp(g_plogMemBuff->astModuleCfg[i].name, req.name) == 0) {
            match = &g_plogMemBuff->astModuleCfg[i];
            break;
        }
    }
    if (match == nullptr) {
        PLOG_PRINT(1, "can't find in config, creat [%s] fail.", req.name);
        ReplyEmpty(msg);
        return PLOG_ERR_NOT_CONFIGURED;
    }
    /* The configured sizes count, not the requester's. */
    req = *match;
    uint16_t id = 0u;
    uint32_t ret = CreateLog(&req, &id);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "creat log fail:%u\n", ret);
        ReplyEmpty(msg);
        return ret;
    }
    (void)OsMsgSynSendResp(msg, &id, sizeof(id));
    PLOG_PRINT(3, "new log id:%u", id);
    return PLOG_OK;
}

uint32_t PlogRecordLogMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(PLogInfo)) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        return PLOG_ERR_SHORT;
    }
    PLogInfo rec;
    CopyRecordForStore(&rec, msg->data);
    PLOG_PRINT(4, "server:[%u][%u][%u][%u:%u][%s:%u][%s]", rec.level, rec.logType, rec.moduleId, rec.pid, rec.tid,
               rec.fileName, rec.line, rec.text);
    if (rec.line == 0u) {
        PLOG_PRINT(1, "msgId[0x%x] logInfo err", msg->msgId);
        return PLOG_ERR_BODY;
    }
    return RecordLog(&rec);
}

uint32_t PlogSlaveLogMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(PLogCacheBatch)) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        return PLOG_ERR_SHORT;
    }
    const auto *batch = static_cast<const PLogCacheBatch *>(msg->data);
    uint32_t count = 0u;
    memcpy(&count, &batch->count, sizeof(count));
    if (count > PLOG_CACHE_BATCH_SLOTS) {
        PLOG_PRINT(1, "PlogSlaveLogMsgProc logCache count err.");
        return PLOG_ERR_FAIL;
    }
    // A malformed slot is refused alone: the client's cache gathers the lines of every part of a
    // process into one batch, and the slots after it are lines of their own.
    uint32_t result = PLOG_OK;
    for (uint32_t i = 0u; i < count; ++i) {
        PLogInfo rec;
        CopyRecord(&rec, &batch->logs[i]);
        if (rec.line == 0u) {
            PLOG_PRINT(1, "slavelog logInfo err");
            result = PLOG_ERR_BODY;
            continue;
        }
        (void)RecordLog(&rec);
    }
    if (result == PLOG_OK) {
        PLOG_PRINT(4, "ProcRecordModuleLog ok");
    }
    return result;
}

uint32_t PlogUnsupportedMsgProc(TagMsgBlock *)
{
    return PLOG_ERR_FAIL;
}

uint32_t PlogSaveCacheMsgProc(TagMsgBlock *msg)
{
    uint32_t ret = VQSP_LOG_Flush();
    if (ret != PLOG_OK) {
        ReplyEmpty(msg);
        PLOG_PRINT(1, "VQSP_LOG_Flush fail:%u", ret);
        return ret;
    }
    ReplyU32(msg, 0u);
    PLOG_PRINT(3, "save log success");
    return PLOG_OK;
}

uint32_t PlogDumpMsgProc(TagMsgBlock *msg)
{
    auto *buf = static_cast<char *>(PlogMalloc(PLOG_DUMP_BUF_LEN));
    if (buf == nullptr) {
        ReplyEmpty(msg);
        return PLOG_ERR_NOMEM;
    }
    memset(buf, 0, PLOG_DUMP_BUF_LEN);
    uint32_t ret = GetServerDumpInfo(buf, PLOG_DUMP_BUF_LEN);
    size_t len = strnlen(buf, PLOG_DUMP_BUF_LEN);
    if (ret != PLOG_OK || len == 0u) {
        PLOG_PRINT(1, "GetServerDumpInfo fail:%u", ret);
        ReplyEmpty(msg);
        ret = ret != PLOG_OK ? ret : PLOG_ERR_FAIL;
    } else {
        (void)OsMsgSynSendResp(msg, buf, static_cast<uint32_t>(len));
        PLOG_PRINT(3, "get server dump success");
    }
    PlogFree(buf);
    return ret;
}

uint32_t PlogVersionMsgProc(TagMsgBlock *msg)
{
    char buf[PLOG_VERSION_BUF_LEN] = {0};
    uint32_t ret = LogServiceGetVersion(buf, sizeof(buf));
    size_t len = strnlen(buf, sizeof(buf));
    if (ret != PLOG_OK || len == 0u) {
        PLOG_PRINT(1, "LogServiceGetVersion fail:%u", ret);
        ReplyEmpty(msg);
        return ret != PLOG_OK ? ret : PLOG_ERR_FAIL;
    }
    (void)OsMsgSynSendResp(msg, buf, static_cast<uint32_t>(len));
    PLOG_PRINT(3, "version:%s, len:%u", buf, static_cast<uint32_t>(len));
    return PLOG_OK;
}

uint32_t PlogSaveCreateLogMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(uint16_t)) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        ReplyEmpty(msg);
        return PLOG_ERR_BODY;
    }
    uint16_t id = 0u;
    memcpy(&id, msg->data, sizeof(id));
    uint32_t ret = SaveToFileById(id);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "save create log fail:%u", ret);
        ReplyEmpty(msg);
        return ret;
    }
    ReplyU32(msg, 0u);
    PLOG_PRINT(3, "save log id:%u to file success", id);
    return PLOG_OK;
}

uint32_t PlogTestLevelMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        PLOG_PRINT(1, "log info len:%u", msg->dataLen);
        return PLOG_ERR_BODY;
    }
    PlogSetPrintLevel(static_cast<const uint8_t *>(msg->data)[0]);
    PLOG_PRINT(3, "test log output level:%u", PlogGetPrintLevel());
    return PLOG_OK;
}

uint32_t PlogSaveTimerMsgProc(TagMsgBlock *)
{
    PlogTimerSave();
    return SaveToFileById(0u);
}

uint32_t PlogDelTimerMsgProc(TagMsgBlock *)
{
    return LogDelExpiredFiles();
}

uint32_t GetSupportModulesListMsg(TagMsgBlock *msg)
{
    uint8_t list[PLOG_MODULE_LIST_LEN] = {0};
    GetModuleList(list);
    if (OsMsgSynSendResp(msg, list, sizeof(list)) != 0u) {
        PLOG_PRINT(1, "GetSupportModulesListMsg send resp fail.");
        return PLOG_ERR_FAIL;
    }
    PLOG_PRINT(3, "Get support modules list msg success.");
    return PLOG_OK;
}

uint32_t PlogRecordSwitchMsgProc(TagMsgBlock *msg)
{
    uint32_t ret = PLOG_ERR_BODY;
    if (msg->data != nullptr && msg->dataLen == 1u) {
        uint8_t value = static_cast<const uint8_t *>(msg->data)[0];
        g_recordSwitch.store(value);
        PlogTimerSave();
        (void)SaveToFileById(0u);
        PLOG_PRINT(3, "current logRecordSwtich :%u", value);
        ret = PLOG_OK;
    }
    ReplyEmpty(msg);
    return ret;
}

uint32_t PlogClientCacheSizeMsgProc(TagMsgBlock *msg)
{
    uint32_t size = 0u;
    if (PlogGetClientCacheNum(&size) != PLOG_OK) {
        ReplyEmpty(msg);
        return PLOG_ERR_NO_STORE;
    }
    PLOG_PRINT(3, "current client cache Size :%u", size);
    ReplyU32(msg, size);
    return PLOG_OK;
}

uint32_t PlogSetUserMsgProc(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        ReplyEmpty(msg);
        return PLOG_ERR_BODY;
    }
    char user[kNameBufLen + 1u] = {0};
    if (memcpy_s(user, kNameBufLen, msg->data, msg->dataLen) != EOK) {
        PLOG_PRINT(1, "memcpy_s fail:%u", msg->dataLen);
        ReplyEmpty(msg);
        return PLOG_ERR_PRINT;
    }
    uint32_t ret = LogSetCurrentUser(user);
    ReplyEmpty(msg);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "LogSetCurrentUser fail:%u", ret);
        return ret;
    }
    PLOG_PRINT(3, "success set current user");
    return PLOG_OK;
}

struct HandlerEntry {
    uint32_t msgId;
    Handler handler;
};

const HandlerEntry kLogTaskHandlers[] = {
    {0x11102u, PlogRecordLogMsgProc},
    {0x11103u, PlogRecordLogMsgProc},
    {0x11104u, PlogRecordLogMsgProc},
    {0x11105u, PlogRecordLogMsgProc},
    {PLOG_MSG_MODULE_LOG, PlogSlaveLogMsgProc},
    {PLOG_MSG_UNSUPPORTED, PlogUnsupportedMsgProc},
    {PLOG_MSG_CACHE_TO_FILE, PlogSaveCacheMsgProc},
    {PLOG_MSG_DUMP, PlogDumpMsgProc},
    {PLOG_MSG_GET_VERSION, PlogVersionMsgProc},
    {PLOG_MSG_SAVE_CREATE_LOG, PlogSaveCreateLogMsgProc},
    {PLOG_MSG_TEST_LEVEL, PlogTestLevelMsgProc},
    {PLOG_MSG_SAVE_TIMER, PlogSaveTimerMsgProc},
    {PLOG_MSG_DEL_TIMER, PlogDelTimerMsgProc},
    {PLOG_MSG_RESERVED, PlogUnsupportedMsgProc},
    {PLOG_MSG_MODULE_LIST, GetSupportModulesListMsg},
    {PLOG_MSG_RECORD_SWITCH, PlogRecordSwitchMsgProc},
    {PLOG_MSG_CACHE_SIZE, PlogClientCacheSizeMsgProc},
    {PLOG_MSG_SET_USER, PlogSetUserMsgProc},
};
static_assert(sizeof(kLogTaskHandlers) / sizeof(kLogTaskHandlers[0]) == 18u, "omLogTask serves 18 ids");

const HandlerEntry kInitTaskHandlers[] = {
    {PLOG_MSG_REG_CLIENT, PlogRegModuleMsgProc},
    {PLOG_MSG_CREATE_LOG, PlogCreateLogMsgProc},
};

uint32_t Dispatch(TagMsgBlock *msg, const char *who, const HandlerEntry *table, size_t n, bool useSwitch)
{
    if (msg == nullptr) {
        PLOG_PRINT(1, "msg null");
        return PLOG_ERR_NO_MSG;
    }
    if (!PlogCheckSender(msg->uid)) {
        PLOG_PRINT(1, "[%s]Permission deny. Log Server Check srcPorcName[%s] uid:[%d] msgId:[%d].", who,
                   msg->sendProcName, static_cast<int>(msg->uid), static_cast<int>(msg->msgId));
        return PLOG_ERR_FAIL;
    }
    if (useSwitch && g_recordSwitch.load() == 0u && msg->msgId != PLOG_MSG_RECORD_SWITCH) {
        PLOG_PRINT(4, "log service dont support sync to file now");
        return PLOG_ERR_FAIL;
    }
    for (size_t i = 0u; i < n; ++i) {
        if (table[i].msgId == msg->msgId) {
            return table[i].handler(msg);
        }
    }
    PLOG_PRINT(1, "msg id:0x%x ill", msg->msgId);
    return PLOG_ERR_FAIL;
}

int32_t PlogTimerCallback(OsTmrInfo *info)
{
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    msg.msgId = static_cast<uint32_t>(info->para[0]);
    // The log task lives on this process's own bus, whose name the boot may have chosen:
    // addressed by that name the tick takes the bus's local path, where a full ring is reported.
    if (OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName)) != 0u ||
        strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), PLOG_SERVER_TASK_NAME) != EOK) {
        PLOG_PRINT(1, "secure func return fail! err = %d", -1);
        return 0;
    }
    uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        PLOG_PRINT(1, "OsMsgAsynSend fail:%d", static_cast<int>(ret));
    } else {
        PLOG_PRINT(4, "send msg success");
    }
    return 0;
}

uint32_t PlogInitTimer()
{
    OsSigSet set;
    int r = OsSigEmptySet(&set);
    if (r != 0) {
        PLOG_PRINT(0, "OsSigEmptySet fail:%d", r);
        return PLOG_ERR_FAIL;
    }
    /* The OS layer's mask calls only check their arguments on this platform: no real signal
     * is blocked on the strength of these numbers. */
    if ((r = OsSigAddSet(&set, 18)) != 0 || (r = OsSigAddSet(&set, 16)) != 0) {
        PLOG_PRINT(0, "OsSigAddSet fail:%d", r);
        return PLOG_ERR_FAIL;
    }
    if ((r = OsPthreadSigmask(SIG_BLOCK, &set, nullptr)) != 0) {
        PLOG_PRINT(0, "OsPthreadSigmask fail:%d", r);
        return PLOG_ERR_FAIL;
    }
    if ((r = OsTmrManagerInit(1, 0, 0)) != 0) {
        PLOG_PRINT(0, "Init 10ms tiemr failed:%d", r);
        return PLOG_ERR_FAIL;
    }
    return PLOG_OK;
}

int32_t CreateTimer(uint32_t msgId, uint32_t ticks, void **handle)
{
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    info.para[0] = msgId;
    info.paraNum = 1u;
    info.interval10Ms = ticks;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = PlogTimerCallback;
    int32_t r = OsTmrCreate(&info, handle);
    if (r != 0) {
        PLOG_PRINT(1, "OsTmrCreate fail:%d", r);
    }
    return r;
}

uint32_t PlogStartTimer()
{
    uint32_t ret = PlogInitTimer();
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "PlogInitTimer fail:%u", ret);
        return ret;
    }
    if (CreateTimer(PLOG_MSG_SAVE_TIMER, g_saveTicks.load(), &g_saveTimer) != 0) {
        PLOG_PRINT(1, "Server Creat Save Timer fail:%u", PLOG_ERR_FAIL);
        return PLOG_ERR_FAIL;
    }
    PLOG_PRINT(3, "save timer init success");
    if (CreateTimer(PLOG_MSG_DEL_TIMER, g_delTicks.load(), &g_delTimer) != 0) {
        PLOG_PRINT(1, "Server Creat Del Timer fail:%u", PLOG_ERR_FAIL);
        return PLOG_ERR_FAIL;
    }
    PLOG_PRINT(3, "del timer init success");
    return PLOG_OK;
}

uint32_t SysLogConfigFail(uint32_t ret)
{
    PLOG_PRINT(1, "SysLogConfig failed, ret:%u", ret);
    return PLOG_ERR_FAIL;
}

uint32_t PlogServerInit()
{
    static PlogConfig config;
    PlogConfigDefaults(&config);
    if (GetLogCfgFromXml(&config) != PLOG_OK) {
        PLOG_PRINT(1, "GetLogCfgFromXml fail");
        memset(&config, 0, sizeof(config));
        return SysLogConfigFail(PLOG_ERR_FAIL);
    }
    memset(g_rootPath, 0, sizeof(g_rootPath));
    if (PlogMakeLogRoot(g_rootPath) != PLOG_OK && PlogMakeLogRoot(g_rootPath) != PLOG_OK) {
        PLOG_PRINT(1, "mkdir fail");
        return SysLogConfigFail(PLOG_ERR_FAIL);
    }
    PLOG_PRINT(1, "pszWritablePath %s", g_rootPath);
    config.ulMaxLogLen = PLOG_START_MAX_LOG_LEN;
    config.pszWritablePath = g_rootPath;
    config.ulPrivBufNum = PLOG_START_PRIV_BUF_NUM;
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        if (OsMkDir(config.astTypeCfg[i].acFolder, 0740) != 0 && errno != EEXIST) {
            PLOG_PRINT(0, "fail i:%u", i);
            return SysLogConfigFail(PLOG_ERR_PARA);
        }
    }
    uint32_t ret = VQSP_LOG_Config(&config);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "VQSP_LOG_Config fail");
        return SysLogConfigFail(ret);
    }
    if ((ret = LogBaseInit(1u)) != PLOG_OK) {
        PLOG_PRINT(1, "LogBaseInit failed, ret:%u", ret);
        return ret;
    }
    if ((ret = CreateLogServerInit()) != PLOG_OK) {
        PLOG_PRINT(1, "CreateLogServerInit failed, ret:%u", ret);
        return ret;
    }
    if ((ret = ModuleListInit()) != PLOG_OK) {
        PLOG_PRINT(1, "ModuleListInit failed, ret:%u", ret);
        return ret;
    }
    return PLOG_OK;
}

void ConsoleHook(uint32_t, const char *text)
{
    if (text != nullptr) {
        printf("%s\n", text);
    }
}

int PlogInitTaskEntry(OsTaskInfo *)
{
    PLOG_PRINT(0, "recv init");
    return static_cast<int>(OsMsgTaskRoutineByName(PLOG_SERVER_INIT_TASK_NAME));
}

int PlogLogTaskEntry(OsTaskInfo *)
{
    PLOG_PRINT(0, "recv init");
    return static_cast<int>(OsMsgTaskRoutineByName(PLOG_SERVER_TASK_NAME));
}

OsTaskInfo g_taskTable[2] = {
    {PLOG_SERVER_INIT_TASK_NAME, 0, 0u, PLOG_TASK_QUEUE_DEPTH, PlogInitMsgProc, PlogInitTaskEntry},
    {PLOG_SERVER_TASK_NAME, 0, 0u, PLOG_TASK_QUEUE_DEPTH, PlogMsgProc, PlogLogTaskEntry},
};

}  // namespace

extern "C" int PlogMsgProc(TagMsgBlock *msg)
{
    return static_cast<int>(Dispatch(msg, "PlogMsgProc", kLogTaskHandlers,
                                     sizeof(kLogTaskHandlers) / sizeof(kLogTaskHandlers[0]), true));
}

extern "C" int PlogInitMsgProc(TagMsgBlock *msg)
{
    return static_cast<int>(Dispatch(msg, "PlogInitMsgProc", kInitTaskHandlers,
                                     sizeof(kInitTaskHandlers) / sizeof(kInitTaskHandlers[0]), false));
}

extern "C" uint32_t VyraLogTaskMain(void)
{
    uint32_t ret = PlogServerInit();
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "PlogTaskMain fail = %u", ret);
    } else {
        OsMsgRegLogFunc(ConsoleHook);
        (void)OsMsgSetLogLevel(3u);
        (void)OsRegDebugFunc(ConsoleHook);
        ret = PlogStartTimer();
        if (ret != PLOG_OK) {
            PLOG_PRINT(0, "PlogStartTimer fail:%u", ret);
        } else {
            (void)OsTaskRun(kProcName, g_taskTable, 2);
        }
    }
    uint32_t r = OsCreateServiceNotify(kProcName, 1u);
    if (r != 0u) {
        PLOG_PRINT(1, "OsCreateServiceNotify fail ret=%d", static_cast<int>(r));
    }
    return 0u;
}

uint8_t PlogGetRecordSwitch(void)
{
    return g_recordSwitch.load();
}

void PlogSetPermittedUidForTest(uint32_t uid)
{
    g_permittedUid.store(uid);
}

void PlogSetTimerTicksForTest(uint32_t saveTicks, uint32_t delTicks)
{
    g_saveTicks.store(saveTicks != 0u ? saveTicks : PLOG_SAVE_TIMER_TICKS);
    g_delTicks.store(delTicks != 0u ? delTicks : PLOG_DEL_TIMER_TICKS);
}

void PlogServerResetForTest(void)
{
    g_recordSwitch.store(1u);
    g_permittedUid.store(0xFFFFFFFFu);
    if (g_saveTimer != nullptr) {
        (void)OsTmrDelete(g_saveTimer);
        g_saveTimer = nullptr;
    }
    if (g_delTimer != nullptr) {
        (void)OsTmrDelete(g_delTimer);
        g_delTimer = nullptr;
    }
}

void PlogResetForTest(void)
{
    PlogServerResetForTest();
    PlogCustomResetForTest();
    PlogModuleResetForTest();
    PlogStoreResetForTest();
    PlogPathResetForTest();
    PlogPrintResetForTest();
    PlogConfigResetForTest();
}
