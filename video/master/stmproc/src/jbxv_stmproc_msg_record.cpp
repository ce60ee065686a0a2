// The message recorder of VSPC: the last 1000 control messages with the time they arrived, and
// the first 256 bytes of the last 1000 channel create, delete, pause and update records. VSPC
// records every control message; the debug shell records from its own thread too, so a record
// is written under the recorder's lock.
#include <cstring>
#include <mutex>
#include <new>

#include "jbxv_stmproc_internal.h"

namespace {

JbxvStmProcMsgRecord *g_pstJBXVStmprocMsgRecord = nullptr;
std::mutex g_recordLock;

// Periodic and per-packet messages would push every control message out of the record.
bool Excluded(uint16_t id)
{
    switch (id) {
    case VID_SUB_REPORT_ENC_STATE:
    case VID_SUB_REPORT_DEC_STATE:
    case STMPROC_VID_SUB_DEC_REQ_IFRAME:
    case VID_SUB_REPORT_AIR_ENC_STATE:
    case MSG_APP_STMPROC_M3_IFRAME_REQ:
    case MSG_APP_STMPROC_REMOTE_LOST_RATE:
    case MSG_APP_STMPROC_LOCAL_LOST_RATE:
    case MSG_STMPROC_ONE_SECOND_TIMER:
        return true;
    default:
        return false;
    }
}

bool KeepsContent(uint16_t id)
{
    switch (id) {
    case MSG_APP_STMPROC_M3_CREATE_ENC:
    case MSG_APP_STMPROC_M3_CREATE_DEC:
    case MSG_APP_STMPROC_M3_DELETE_ENC:
    case MSG_APP_STMPROC_M3_DELETE_DEC:
    case MSG_APP_STMPROC_M3_PAUSE_DEC:
    case MSG_APP_STMPROC_M3_UPDATE_ENC:
    case MSG_APP_STMPROC_M3_UPDATE_DEC:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool JbxvStmProcInitMsgRecord()
{
    std::lock_guard<std::mutex> guard(g_recordLock);
    if (g_pstJBXVStmprocMsgRecord == nullptr) {
        g_pstJBXVStmprocMsgRecord = new (std::nothrow) JbxvStmProcMsgRecord;
        if (g_pstJBXVStmprocMsgRecord == nullptr) {
            return false;
        }
    }
    std::memset(g_pstJBXVStmprocMsgRecord, 0, sizeof *g_pstJBXVStmprocMsgRecord);
    for (JbxvStmProcMsgRecItem &item : g_pstJBXVStmprocMsgRecord->items) {
        item.contentIdx = -1;
    }
    return true;
}

void JbxvStmProcFreeMsgRecord()
{
    std::lock_guard<std::mutex> guard(g_recordLock);
    delete g_pstJBXVStmprocMsgRecord;
    g_pstJBXVStmprocMsgRecord = nullptr;
}

JbxvStmProcMsgRecord *JbxvStmprocGetMsgRecord(void)
{
    std::lock_guard<std::mutex> guard(g_recordLock);
    return g_pstJBXVStmprocMsgRecord;
}

void JbxvStmprocRecordMsg(const JbxvStmProcMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_recordLock);
    JbxvStmProcMsgRecord *rec = g_pstJBXVStmprocMsgRecord;
    if (rec == nullptr) {
        VM_LOG_ERR("g_pstJBXVStmprocMsgRecord is null!");
        return;
    }
    if (Excluded(msg->usMsgID)) {
        return;
    }
    if (rec->next >= JBXV_STMPROC_MSG_RECORD_NUM) {
        rec->next = 0u;
    }
    JbxvStmProcMsgRecItem &item = rec->items[rec->next];
    item.msg = *msg;
    JBXV_GetSysTimeEx(&item.time);
    item.contentIdx = -1;
    // Only a message that carries a buffer has bytes behind Param1; a plain number there is
    // never read as an address.
    if (KeepsContent(msg->usMsgID) && msg->MsgType == 1u && msg->ulParam1 != 0u) {
        if (rec->nextContent >= JBXV_STMPROC_MSG_RECORD_NUM) {
            rec->nextContent = 0u;
        }
        JbxvStmProcMsgContent &content = rec->contents[rec->nextContent];
        std::memset(content.data, 0, sizeof content.data);
        if (msg->ulParam2 <= JBXV_STMPROC_MSG_CONTENT_LEN) {
            std::memcpy(content.data, reinterpret_cast<const void *>(msg->ulParam1), msg->ulParam2);
        }
        content.msgId = msg->usMsgID;
        item.contentIdx = static_cast<int32_t>(rec->nextContent);
        rec->nextContent += 1u;
        rec->contentCount += 1u;
    }
    rec->next += 1u;
    rec->SumCount += 1u;
}
