// The service's task main, its two tasks, the client start-up sequence, the callbacks through
// which the clients report, and the sender check of the REST task.
#include <cstdio>
#include <cstring>
#include <vector>

#include <atomic>

#include "nms_internal.h"
#include "vyra_login_client.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_nms_server.h"
#include "vyra_om_ssh_client.h"
#include "vyra_om_upgrade_client.h"
#include "vyra_os_mem.h"
#include "vyra_os_signal.h"
#include "vyra_os_timer.h"

namespace {

// Both values are read for log records on whichever thread writes one, while start-up may still be
// storing the id; hence atomics.
std::atomic<VyraOmLogTap> g_logTap{nullptr};
std::atomic<uint16_t> g_logId{0};
NmsServerState g_serverState{};
uint32_t g_traceHandle = 0;

constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;
constexpr uint32_t kDiagResultMsg = 3u;
constexpr uint32_t kDiagEntryLen = 1024u;
constexpr uint32_t kDiagEntryMax = 1024u;
constexpr uint32_t kDiagUploadTimeoutMs = 10000u;
constexpr uint32_t kDevmLocationEvent = 27u;
constexpr uint32_t kCertEventImported = 0u;

// The first row has no message function and a depth of 0: its entry does the start-up work and
// returns. The REST row has both a message function and a thread function.
OsTaskInfo g_tasks[] = {
    {NMS_INIT_TASK_NAME, 0, 0u, 0u, nullptr, OmNmsInitEntry},
    {NMS_REST_TASK_NAME, 0, 0u, NMS_REST_TASK_DEPTH, OmNmsRestMsgProc, OmNmsRestRecvThread},
};

// Copies text with its terminator or not at all: 7 characters fit a field of 8 bytes, 8 do not. On
// false dest is untouched, so in a zeroed message block the name stays empty.
bool CopyName(char *dest, size_t size, const char *text)
{
    const size_t n = std::strlen(text);
    if (n >= size) {
        return false;
    }
    std::memcpy(dest, text, n + 1u);
    return true;
}

void NmsTraceCmdRegister()
{
    VyraOmSshModule *record = static_cast<VyraOmSshModule *>(OsMemMallocSetNull(sizeof(VyraOmSshModule)));
    if (record == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "OsMemMallocSetNull fail");
        return;
    }
    (void)CopyName(record->szModuleName, sizeof(record->szModuleName), "nms");
    (void)CopyName(record->szProcName, sizeof(record->szProcName), NMS_PROC_NAME);
    (void)CopyName(record->szModuleHelp, sizeof(record->szModuleHelp), "nms trace cmd");
    // The shell takes the trace handle where a command table would stand; the count is 0.
    VyraOmSshRegisterCmd(reinterpret_cast<const VyraOmSshCmdEntry *>(&g_traceHandle), record, 0u, 1u);
    // The record is owned here and released as soon as the registration returns.
    OsMemFree(record);
}

// Handed to the cwmp substitute, which keeps no callback: never called.
void NmsEventCallBack(uint32_t, uint32_t, uint32_t, void *) {}

}  // namespace

VyraOmLogTap NmsLogTap() { return g_logTap.load(); }
uint16_t NmsLogType() { return g_logId.load(); }
void NmsSetLogId(uint16_t id) { g_logId.store(id); }
extern "C" void NmsSetLogTapForTest(VyraOmLogTap tap) { g_logTap.store(tap); }

// Hands out the one shared record, not a copy: what one caller writes through the pointer the
// others read.
extern "C" NmsServerState *NmsGetServerState(void) { return &g_serverState; }

extern "C" void NmsMsgLogCallback(uint32_t, const char *text)
{
    // The text is an argument of "%s" and not the format itself, so percent signs in it are
    // printed as they are. The bus's own level is dropped; these records all go out at debug
    // level.
    NMS_STORM_LOG(NMS_LOG_DEBUG, "%s", text != nullptr ? text : "");
}

// Called before OsTaskRun. A new POSIX thread inherits the signal mask of its creator, so threads
// started later from this one get the mask set here. Any failing step gives 1 and skips the steps
// after it.
extern "C" uint32_t NmsTimerInit(void)
{
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        NMS_LOG(NMS_LOG_ERROR, "SigEmptySet fail:%d", ret);
        return 1u;
    }
    // The || stops at the first failure, so ret holds the code of the call that failed when it is
    // logged.
    if ((ret = OsSigAddSet(&set, 18)) != 0 || (ret = OsSigAddSet(&set, 16)) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "OsSigAddSet fail:%d", ret);
        return 1u;
    }
    if ((ret = OsPthreadSigmask(0, &set, nullptr)) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "OsPthreadSigmask fail:%d", ret);
        return 1u;
    }
    // Another service of the process may have started the timer manager first.
    ret = OsTmrManagerInit(1, 0, 0);
    if (ret != 0 && ret != OS_TMR_ALREADY_INIT) {
        NMS_LOG(NMS_LOG_ERROR, "Init tiemr failed:%d", ret);
        return 1u;
    }
    return 0u;
}

// The decision rests on the uid alone; the sender's process name and the handler name serve only
// the log record. msg must not be null.
extern "C" bool NmsCheckMsgPermission(const TagMsgBlock *msg, const char *handler)
{
    if (msg->uid == kUidRoot || msg->uid == kUidSystem) {
        return true;
    }
    // The precision in %.16s ends the name after 16 characters even if no terminator stands among
    // them.
    NMS_LOG(NMS_LOG_ERROR, "nms check srcPorcName[%.16s] uid:[%d] msgId:[%d], [%s]Permission deny!",
            msg->sendProcName, static_cast<int>(msg->uid), static_cast<int>(msg->msgId), handler);
    return false;
}

// Brings up the log client first, so that later steps can log under the module's id, then the
// other clients, registering each callback after its client's init call. No step is fatal: a
// failure is at most logged and the sequence goes on, so a client may be down when the REST task
// works.
extern "C" void NmsServiceInit(void)
{
    if (VyraOmLogClientInit("nms", 3u) == 0u) {
        CreateLogConfig record;
        std::memset(&record, 0, sizeof(record));
        record.maxSize = 512u;
        record.fileNum = 4u;
        record.fileSize = 0x200000u;
        if (!CopyName(record.name, sizeof(record.name), "nmsys.log")) {
            NMS_LOG(NMS_LOG_ERROR, "strcpy_s fail");
        } else {
            uint16_t id = 0u;
            // The id is stored only once the log exists; until then, or after a failure,
            // NmsLogType gives 0.
            if (VyraOmLogCreateLog(&record, &id) == 0u) {
                NmsSetLogId(id);
            }
        }
    }
    uint32_t ret = static_cast<uint32_t>(VyraOmConfigInit(0u, NMS_PROC_NAME, "nms"));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmConfigInit failed:%u", ret);
    }
    // Registered before the watches below, so the callback is in place when the first watched key
    // changes.
    VyraOmConfigNotifyCallback(NmsConfigChangeCallBack, "nms");
    // The configuration service tells a module only of the keys it watches.
    for (const char *key : {"NMS.SERVERPARAM.VERIFYMODE", "NMS.CTEI.ISENABLE", "NMS.CTEI.SERVERADDR"}) {
        // The length goes without the terminator and in 8 bits: 26, 17 and 19 for these keys. A
        // key added here must stay below 256 characters. The two CTEI keys are handled in the loop
        // of NmsConfigChangeCallBack.
        ret = VyraOmConfigWatch(key, static_cast<uint8_t>(std::strlen(key)), "nms");
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "VyraOmConfigWatch %s failed:%u", key, ret);
        }
    }
    NMS_LOG(NMS_LOG_INFO, "nms log start now");
    int sret = VyraOmSshInit(NMS_PROC_NAME, 1u);
    if (sret != 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmSshInit fail:%u", static_cast<unsigned>(sret));
    }
    NmsTraceCmdRegister();
    NMS_STORM_LOG(0u, "NmsInitInspect not supported");
    (void)VyraOmDevmClientInit(NMS_PROC_NAME, 0u);
    VyraOmDevmNotifyCallback(NmsDevmEventCallBack);
    (void)VyraOmKeymInit(NMS_PROC_NAME);
    (void)VyraOmCertClientInit("nmscert_client");
    VyraOmCertNotifyCallback(NmsServerCertCallBack);
    (void)VyraOmUpgradeClientInit();
    VyraOmUpgradeNotifyCallback(NmsUpgradeEventCallBack);
    (void)vyra_http_init();
    const std::string logDir = NmsDataRoot() + "/vendor/om/";
    // Written at error level whatever the outcome, so the record alone does not mean a failure;
    // the number in it is the result of the call.
    NMS_LOG(NMS_LOG_ERROR, "vyra_http_setlog [%d]", static_cast<int>(vyra_http_setlog(3u, 10240u, logDir.c_str())));
    if (VyraOmCwmpInit() != 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCwmpInit fail");
    }
    VyraOmCwmpNotifyCallback(NmsEventCallBack);
    int dret = VyraOmDiagClientInit();
    if (dret != 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmDiagClientInit failed[, ret [%u]", static_cast<unsigned>(dret));
    }
    VyraOmDiagNotifyCallback(OmNmsDiagCallBack);
    int lret = VyraLoginInitialize(NmsLoginCallBack);
    if (lret != 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraLoginInitialize fail[%d]", lret);
    }
}

// A failed load is logged and not passed on, so start-up continues without the file's settings.
extern "C" void NmsLoadNmsConfig(void)
{
    uint32_t ret = NmsInitConfigXml();
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "load nmsconfig.xml fail:%u", ret);
    }
}

extern "C" int OmNmsInitEntry(OsTaskInfo *)
{
    // Must come first: it starts the log and configuration clients, and the loads after it report
    // their failures through that log.
    NmsServiceInit();
    OmNmsRestLoadTlsVerifyMode();
    NmsLoadNmsConfig();
    return 0;
}

extern "C" int VyraNmsTaskMain(OsTaskInfo *)
{
    // Set before the other bus calls here, so that what the bus logs during them already reaches
    // the service's log. A failure of the timer set-up does not keep the tasks from running.
    OsMsgRegLogFunc(NmsMsgLogCallback);
    (void)OsMsgSetLogLevel(3u);
    (void)NmsTimerInit();
    (void)OsTaskRun(NMS_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    return 0;
}

// ---- Callbacks of the clients ----

extern "C" void NmsConfigChangeCallBack(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *changed)
{
    // These two receive every notification, before the checks below, so each has to cope itself
    // with other message ids and with a null or empty collection.
    OmNmsRestConfigCallBack(msgId, reserved1, reserved2, changed);
    NmsConfigChangeNotify(msgId, reserved1, reserved2, changed);
    if (msgId != VYRA_OM_CONFIG_NOTIFY || changed == nullptr || changed->count == 0u || changed->item == nullptr) {
        return;
    }
    // Counts the CTEI items of this batch, so that several changes lead to a single report after
    // the loop.
    uint32_t count = 0u;
    for (uint32_t i = 0; i < changed->count; ++i) {
        const ConfigCollectionItem &item = changed->item[i];
        // Only the first value of an item counts; an item without values reads as empty text
        // instead of following a null pointer.
        const char *value = item.valueCount > 0u && item.vals != nullptr ? item.vals[0].data : "";
        // The bound is the size of the key field, so a key that fills the field without a
        // terminator is not read past its end.
        if (std::strncmp(item.key, "NMS.CTEI.ISENABLE", sizeof(item.key)) == 0) {
            ++count;
            // Only the exact text "0" switches the watch off; "1" and even "false" switch it on.
            // Switching off also empties the stored code.
            const bool off = std::strcmp(value, "0") == 0;
            NmsCteiSetEnable(!off);
            if (off) {
                (void)NmsSetConfigItemValue("NMS.CTEI.CODE", "");
            }
        } else if (std::strncmp(item.key, "NMS.CTEI.SERVERADDR", sizeof(item.key)) == 0) {
            // Counted before the address is tried, so a refused address still leads to the report.
            ++count;
            if (!NmsCteiSetServerAddr(value)) {
                NMS_LOG(NMS_LOG_ERROR, "strcpy_s fail, ret: %d.", -1);
            }
        }
    }
    if (count > 0u) {
        NMS_LOG(NMS_LOG_INFO, "listen %u CTEI config changed.", count);
        // Runs after the loop, when a new switch and a new address from the same batch are both in
        // place.
        NmsCteiReportProc();
    }
}

// Posts an empty message with id 0 to the service's own report task and does not wait for it.
// Returns 4 when the bus refuses the message.
extern "C" uint32_t NmsReportNotifyLocation(void)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (!CopyName(msg.recvProcName, sizeof(msg.recvProcName), NMS_PROC_NAME) ||
        !CopyName(msg.recvTaskName, sizeof(msg.recvTaskName), NMS_REPORT_TASK_NAME)) {
        NMS_LOG(NMS_LOG_ERROR, "str fail[%d]", -1);
    }
    msg.msgId = 0u;
    uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        NMS_LOG(NMS_LOG_ERROR, "send NmsReportNotifyLocation fail ret = %x", ret);
        return 4u;
    }
    return 0u;
}

extern "C" void NmsDevmEventCallBack(uint32_t event, uint32_t, uint32_t, void *data)
{
    if (event != kDevmLocationEvent || data == nullptr) {
        return;
    }
    uint32_t word = 0u;
    // Copied rather than read through a cast pointer, so data needs no alignment, but it must hold
    // at least 4 bytes. Only the words 0 and 2 lead to a report.
    std::memcpy(&word, data, sizeof(word));
    if (word == 0u || word == 2u) {
        (void)NmsReportNotifyLocation();
    }
}

// For an import event value1 carries the certificate type; only the platform type, 266, makes the
// service fetch its certificate again.
extern "C" void NmsServerCertCallBack(uint32_t event, uint32_t value1, uint32_t, void *)
{
    if (event != kCertEventImported || value1 != NMS_CERT_SRV_TYPE_PLATFORM) {
        return;
    }
    NMS_LOG(NMS_LOG_INFO, "NmsServerCertCallBack ardenhall");
    (void)GetSrvCert();
}

extern "C" void NmsUpgradeEventCallBack(uint32_t flag, uint32_t, uint32_t, const void *data)
{
    if (flag != 0u || data == nullptr) {
        return;
    }
    int32_t status = 0;
    // The status is the second 32-bit word, bytes 4 to 7, so data must hold at least 8 bytes. It
    // is only logged.
    std::memcpy(&status, static_cast<const uint8_t *>(data) + 4, sizeof(status));
    NMS_LOG(NMS_LOG_INFO, "upgrade status change %d", static_cast<int>(status));
}

// Passes a diagnosis result to the REST task as one message and waits for the answer, so the
// calling thread can be held for up to 10 seconds. Other message ids end after the log record.
extern "C" void OmNmsDiagCallBack(uint32_t msgId, uint32_t, uint32_t, const void *data)
{
    NMS_LOG(NMS_LOG_INFO, "OmNmsDiagCallBack msgId [%u]", msgId);
    if (msgId != kDiagResultMsg || data == nullptr) {
        return;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (!CopyName(msg.recvProcName, sizeof(msg.recvProcName), NMS_PROC_NAME) ||
        !CopyName(msg.recvTaskName, sizeof(msg.recvTaskName), NMS_REST_TASK_NAME)) {
        NMS_LOG(NMS_LOG_ERROR, "secure func failed, err = %d!\n", -1);
        return;
    }
    // The result entries are valid only during this call while the report may wait behind
    // other work of the REST task: they travel by value, after their head.
    LocalDiagResult head;
    std::memcpy(&head, data, sizeof(head));
    // The count is checked first, which keeps the product at 1048576 or less. Without it a count
    // of 4194304 would wrap to 0 in 32 bits and match an empty result. With 3 entries resultLen
    // must be exactly 3072.
    if (head.count > kDiagEntryMax || head.resultLen != head.count * kDiagEntryLen) {
        NMS_LOG(NMS_LOG_ERROR, "diag result invalid count %u len %u", head.count, head.resultLen);
        return;
    }
    std::vector<uint8_t> body(sizeof(head) + head.resultLen);
    // Reads head and entries in one go, so the entries must follow the head directly in data.
    std::memcpy(body.data(), data, body.size());
    msg.msgId = NMS_MSG_DIAG_UPLOAD_DEVICE_INFO;
    // msg only borrows the buffer; body owns it until this function returns.
    msg.data = body.data();
    msg.dataLen = static_cast<uint32_t>(body.size());
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, kDiagUploadTimeoutMs);
    if (ret != OS_MSG_OK) {
        NMS_STORM_LOG(NMS_LOG_ERROR, "send msg failed [%d]", static_cast<int>(ret));
    }
    // Tested apart from ret, so a response is released whenever one was handed over, also beside
    // an error code.
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
}

extern "C" int NmsLoginCallBack(uint32_t event, void *data) { return NmsRestLoginEventProc(event, data); }
