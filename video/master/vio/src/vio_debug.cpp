// The diagnostics of the input/output logic: a ring of its own debug lines, a record of the last
// 1000 messages of task VIO with the data of the configuring ones, the dot-trace counters, the
// error-code text and the debug-shell commands that list them.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"

namespace {

std::once_flag g_logOnce;
OsSem g_logSem;
VioLogEntry *g_logRing = nullptr;
// The slot the next line goes into, not a count of lines; it stays within 0 to 2999 between
// writes.
uint32_t g_logIndex = 0u;
uint32_t g_logFull = 0u;
// Set after the semaphore and the ring both exist, so a thread that reads 1 can use either without
// a further check.
std::atomic<uint32_t> g_ulVIOLogInitFlag{0u};

// The record is written on task VIO's thread and, for the wallpaper inputs, on the callers'
// threads, and read by the shell's thread: one mutex serialises them.
std::mutex g_recordLock;
std::once_flag g_recordOnce;
VioMsgRecord *g_pstVIOMsgRecord = nullptr;

std::atomic<uint32_t> g_dots[VIO_DOT_NUM];

char g_errText[32];

// Callers must have seen g_ulVIOLogInitFlag set. Text and function name are cut to their fields,
// at 255 and 127 characters.
void StoreLine(const char *func, uint32_t line, const char *text)
{
    JBXV_sm_p(&g_logSem);
    if (g_logIndex >= VIO_LOG_RING_NUM) {
        g_logIndex = 0u;
        g_logFull = 1u;
    }
    VioLogEntry &e = g_logRing[g_logIndex];
    (void)std::snprintf(e.text, sizeof e.text, "%s", text);
    (void)std::snprintf(e.function, sizeof e.function, "%s", func);
    VIO_GetSysTimeEx(&e.time);
    e.line = line;
    // Filling slot 2999 makes the index 3000, which wraps to 0 and sets g_logFull at once; the
    // flag then stays set.
    if (++g_logIndex >= VIO_LOG_RING_NUM) {
        g_logIndex = 0u;
        g_logFull = 1u;
    }
    JBXV_sm_v(&g_logSem);
}

// An id belongs here only if its ulParam1 is the address of readable data and ulParam2 its length,
// because VIO_RecordMsg copies from that address. A new id also needs a case in PrintContentAt, or
// its content prints as nothing.
bool KeepsContent(uint16_t id)
{
    return (id >= 0x4005 && id <= 0x400a) || (id >= 0x400d && id <= 0x400f) || id == 0x4018 || id == 0x4019 ||
           id == 0x401e || id == 0x402c;
}

bool NotRecorded(uint16_t id)
{
    return (id >= 0x4010 && id <= 0x4013) || id == 0x401d || id == 0x401f || id == 0x4020 || id == 0xa000;
}

}  // namespace

// call_once does not repeat the setup after a failed semaphore or allocation; the flag then stays
// 0 and VIO_DebugLog drops its lines.
void VIO_InitialLogRecord()
{
    std::call_once(g_logOnce, [] {
        if (JbxvSemCreate(&g_logSem, 0, 1u) != 0) {
            VM_TRACE_ERR("ERROR: Sem Init Err!");
            return;
        }
        g_logRing = static_cast<VioLogEntry *>(std::calloc(VIO_LOG_RING_NUM, sizeof(VioLogEntry)));
        if (g_logRing != nullptr) {
            g_ulVIOLogInitFlag = 1u;
        }
    });
}

void VIO_DebugLog(const char *func, uint32_t line, const char *fmt, ...)
{
    if (func == nullptr || fmt == nullptr) {
        VM_TRACE_ERR("%s is NULL.", func == nullptr ? "pszFunction" : "pszFmt");
        return;
    }
    char text[VIO_LOG_TEXT_LEN];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) {
        VM_TRACE_ERR("vsnprintf_s failed!");
        (void)std::snprintf(text, sizeof text, "%s", "ERROR: vsnprintf_s failed!");
        VM_LOG_ERR("%s", text);
    }
    if (g_ulVIOLogInitFlag.load() == 0u) {
        return;
    }
    StoreLine(func, line, text);
}

// After 3001 stored lines this returns 1, with VIO_IsVidLogFull returning 1.
uint32_t VIO_GetVidLogCount()
{
    return g_logIndex;
}

uint32_t VIO_IsVidLogFull()
{
    return g_logFull;
}

const VioLogEntry *VIO_GetVidLogPTR()
{
    return g_logRing;
}

// Pads to at least 12 hex digits: high 1 and low 2 give "000100000002". The text sits in one
// shared buffer, so it holds only until the next call.
const char *VIO_ErrPrint(uint32_t low, uint32_t high)
{
    const unsigned long long v = (static_cast<unsigned long long>(high) << 32) | low;
    if (std::snprintf(g_errText, sizeof g_errText, "%012llx", v) < 0) {
        VM_TRACE_ERR("snprintf_s failed!");
    }
    return g_errText;
}

int32_t VIO_RecordMsgInit()
{
    std::call_once(g_recordOnce, [] {
        auto *rec = static_cast<VioMsgRecord *>(std::calloc(1u, sizeof(VioMsgRecord)));
        if (rec == nullptr) {
            return;
        }
        // Zero is a valid content index, so the zeroed entries need -1 before the record is
        // published.
        for (VioMsgEntry &e : rec->astMsgList) {
            e.contentIndex = -1;
        }
        std::lock_guard<std::mutex> g(g_recordLock);
        g_pstVIOMsgRecord = rec;
    });
    VIO_InitialLogRecord();
    std::lock_guard<std::mutex> g(g_recordLock);
    return g_pstVIOMsgRecord != nullptr ? 0 : -1;
}

void VIO_RecordMsg(const JBXV_S_MESSAGE *msg)
{
    std::lock_guard<std::mutex> g(g_recordLock);
    VioMsgRecord *rec = g_pstVIOMsgRecord;
    if (msg == nullptr || rec == nullptr) {
        VM_TRACE_ERR("%s is NULL.", msg == nullptr ? "pMsg" : "g_pstVIOMsgRecord");
        return;
    }
    if (NotRecorded(msg->usMsgID)) {
        return;
    }
    // next may rest at 1000 after a write and is wrapped only here, so readers must step back
    // before they index.
    if (rec->next >= VIO_MSG_RECORD_NUM) {
        rec->next = 0u;
    }
    VioMsgEntry &e = rec->astMsgList[rec->next];
    e.stMsg = *msg;
    VIO_GetSysTimeEx(&e.time);
    e.contentIndex = -1;
    if (KeepsContent(msg->usMsgID)) {
        if (rec->nextContent >= VIO_MSG_RECORD_NUM) {
            rec->nextContent = 0u;
        }
        // Returning here leaves next and sum unchanged, so the following recorded message takes
        // the same slot.
        if (msg->ulParam1 == 0u) {
            VM_TRACE_ERR("sdwParam1 is null!");
            VIO_DBG("ERROR: sdwParam1 is null!");
            VM_LOG_ERR("sdwParam1 is null!");
            return;
        }
        VioMsgContent &c = rec->contents[rec->nextContent];
        const uint32_t len = msg->ulParam2 < VIO_MSG_CONTENT_LEN ? msg->ulParam2 : VIO_MSG_CONTENT_LEN;
        c.msgId = msg->usMsgID;
        // Clears what an earlier message left, so a printer that reads a whole structure from a
        // shorter message finds zeros after its end.
        std::memset(c.data, 0, sizeof c.data);
        std::memcpy(c.data, reinterpret_cast<const void *>(msg->ulParam1), len);
        e.contentIndex = static_cast<int32_t>(rec->nextContent);
        // Each kept content also uses up a list entry, so by the time a content slot is reused the
        // entry that pointed to it has been overwritten. A listed contentIndex therefore never
        // leads to a newer message's data.
        ++rec->nextContent;
        ++rec->contentCount;
    }
    ++rec->next;
    ++rec->sum;
}

void VIO_TestDotAdd(uint32_t index)
{
    if (index < VIO_DOT_NUM) {
        g_dots[index].fetch_add(1u, std::memory_order_relaxed);
    }
}

uint32_t VioDotCount(uint32_t index)
{
    return index < VIO_DOT_NUM ? g_dots[index].load(std::memory_order_relaxed) : 0u;
}

// The callback runs with g_recordLock held and must not call VIO_RecordMsg or anything else that
// takes this mutex, which is not recursive. It must also accept a null record.
void VioWithMsgRecord(void (*read)(const VioMsgRecord *rec, void *ctx), void *ctx)
{
    std::lock_guard<std::mutex> g(g_recordLock);
    read(g_pstVIOMsgRecord, ctx);
}

// Before initialisation the callback gets a null ring and no lock is taken. Otherwise it runs
// holding g_logSem, so calling VIO_DebugLog from it would wait on its own thread.
void VioWithLogRing(void (*read)(const VioLogEntry *ring, uint32_t index, uint32_t full, void *ctx), void *ctx)
{
    if (g_ulVIOLogInitFlag.load() == 0u) {
        read(nullptr, 0u, 0u, ctx);
        return;
    }
    JBXV_sm_p(&g_logSem);
    read(g_logRing, g_logIndex, g_logFull, ctx);
    JBXV_sm_v(&g_logSem);
}

void VioDebugSeamResetRecord()
{
    std::lock_guard<std::mutex> g(g_recordLock);
    VioMsgRecord *rec = g_pstVIOMsgRecord;
    if (rec == nullptr) {
        return;
    }
    std::memset(rec, 0, sizeof *rec);
    for (VioMsgEntry &e : rec->astMsgList) {
        e.contentIndex = -1;
    }
}
