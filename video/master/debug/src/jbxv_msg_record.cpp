// The message records of the debug shell. The rings are written by the main control and the
// conference media control on their tasks and read by the shell's thread: one lock keeps each
// record whole and every index inside its ring.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jbxv_msg_record_internal.h"
#include "video_master_internal.h"

JbxvMsgRecord *g_pVidMsgRecord = nullptr;
uint32_t g_udwVidMsgRecordCount = 0u;
uint32_t g_bVidMsgRecordFull = 0u;

namespace {

std::mutex g_taskRingLock;
std::mutex g_northRingLock;

// Ids whose messages come too often to be worth a record.
constexpr uint16_t kNotRecorded[] = {0x200Eu /* VID_SUB_REPORT_DEC_FORMAT */, 0x2014u /* VID_SUB_UPDATE_ENC_PARAMS */};

JbxvNorthMsgRecordEntry g_north[JBXV_NORTH_MSG_RECORD_NUM];
uint32_t g_northNext = 0u;
uint32_t g_northValid = 0u;

bool Excluded(uint16_t id)
{
    for (uint16_t x : kNotRecorded) {
        if (x == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

void JBXV_InitialMsgRecord(void)
{
    std::lock_guard<std::mutex> g(g_taskRingLock);
    if (g_pVidMsgRecord == nullptr) {
        // Lives as long as the process: the shell may print it at any time.
        g_pVidMsgRecord = static_cast<JbxvMsgRecord *>(std::calloc(JBXV_MSG_RECORD_NUM, sizeof(JbxvMsgRecord)));
        if (g_pVidMsgRecord == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "g_pVidMsgRecord");
            return;
        }
    }
    for (uint32_t i = 0u; i < JBXV_MSG_RECORD_NUM; ++i) {
        std::memset(&g_pVidMsgRecord[i], 0, sizeof g_pVidMsgRecord[i]);
        g_pVidMsgRecord[i].marker = JBXV_MSG_RECORD_MARKER;
    }
    g_udwVidMsgRecordCount = 0u;
    g_bVidMsgRecordFull = 0u;
}

void JBXV_RecordMsg(const JBXV_S_MESSAGE *message, uint32_t receiver)
{
    std::lock_guard<std::mutex> g(g_taskRingLock);
    if (g_pVidMsgRecord == nullptr || message == nullptr) {
        VM_TRACE_ERR("%s is NULL!", g_pVidMsgRecord == nullptr ? "g_pVidMsgRecord" : "pMsg");
        return;
    }
    if (Excluded(message->usMsgID)) {
        return;
    }
    uint32_t index = g_udwVidMsgRecordCount;
    if (index >= JBXV_MSG_RECORD_NUM) {
        index = 0u;
        g_bVidMsgRecordFull = 1u;
    }
    g_udwVidMsgRecordCount = index + 1u;
    JbxvMsgRecord &r = g_pVidMsgRecord[index];
    r.message.ulSenderTaskIndex = message->ulSenderTaskIndex;
    r.message.usMsgID = message->usMsgID;
    r.message.usSubMsgID = message->usSubMsgID;
    r.message.ulParam1 = static_cast<uint32_t>(message->ulParam1);
    r.message.ulParam2 = message->ulParam2;
    JBXV_GetSysTimeEx(&r.time);
    r.receiver = receiver;
    r.marker = JBXV_MSG_RECORD_MARKER;
}

int JbxvInitNorthMsgRecord(void)
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    g_northNext = 0u;
    g_northValid = 0u;
    return 0;
}

int JbxvNorthMsgRecord(const VyraVideoNorthMsgHeader *msg, const uint32_t *excluded, uint32_t excludedCount)
{
    if (msg == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_northRingLock);
    if (g_northNext >= JBXV_NORTH_MSG_RECORD_NUM) {
        g_northNext = 0u;
    }
    for (uint32_t i = 0u; excluded != nullptr && i < excludedCount; ++i) {
        if (excluded[i] == msg->msgId) {
            return 0;
        }
    }
    JbxvNorthMsgRecordEntry &e = g_north[g_northNext];
    e.header = *msg;
    JBXV_GetSysTimeEx(&e.time);
    g_northNext += 1u;
    if (g_northValid < JBXV_NORTH_MSG_RECORD_NUM) {
        g_northValid += 1u;
    }
    return 0;
}

bool JbxvMsgRecordRead(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full)
{
    std::lock_guard<std::mutex> g(g_taskRingLock);
    if (g_pVidMsgRecord == nullptr || index >= JBXV_MSG_RECORD_NUM) {
        return false;
    }
    if (out != nullptr) {
        *out = g_pVidMsgRecord[index];
    }
    if (next != nullptr) {
        *next = g_udwVidMsgRecordCount;
    }
    if (full != nullptr) {
        *full = g_bVidMsgRecordFull;
    }
    return true;
}

uint32_t JbxvNorthMsgRecordValid()
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    return g_northValid;
}

bool JbxvNorthMsgRecordRead(uint32_t age, JbxvNorthMsgRecordEntry *out)
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    if (age >= g_northValid || out == nullptr) {
        return false;
    }
    uint32_t newest = g_northNext == 0u ? JBXV_NORTH_MSG_RECORD_NUM - 1u : g_northNext - 1u;
    *out = g_north[(newest + JBXV_NORTH_MSG_RECORD_NUM - age) % JBXV_NORTH_MSG_RECORD_NUM];
    return true;
}
