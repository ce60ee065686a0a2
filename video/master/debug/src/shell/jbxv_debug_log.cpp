// The video debug log rings. Every video task writes lines here; the debug shell prints the main
// ring newest first. Formatting happens outside the lock; the index update and the record copy
// under it. The index and the wrapped flag are also read without the lock by the accessors, so
// they are atomic words.
#include "vyra_video_debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jbxv_debug_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

uint32_t g_jbxvLogInitFlag = 0u;
OsSem g_stJBXVDbLogSem;
JbxvDebugLogRecord *g_pJBXVLog = nullptr;
uint32_t g_ulJBXVLogCount = 0u;
uint32_t g_bJBXVLogFull = 0u;
OsSem g_stJBXVIQVDbLogSem;
JbxvDebugLogRecord *g_pJBXVIQVLog = nullptr;
uint32_t g_ulJBXVIQVLogCount = 0u;
uint32_t g_bJBXVIQVLogFull = 0u;

namespace {

// The line numbers the trace texts carry (part of the texts, not of this source).
constexpr uint32_t kLineNullFunction = 346u;
constexpr uint32_t kLineNullFormat = 347u;
constexpr uint32_t kLineFormatFailed = 358u;
constexpr uint32_t kLineErrPrint = 250u;
constexpr uint32_t kLineScErrPrint = 259u;
constexpr uint32_t kLineSlaveNullFile = 420u;
constexpr uint32_t kLineSlaveNullFormat = 421u;
constexpr uint32_t kLineSlaveGetBuffer = 450u;
constexpr uint32_t kLineSlaveNoBuffer = 452u;
constexpr uint32_t kLineSlaveSendFailed = 470u;
constexpr uint32_t kLineSlaveReturn = 471u;
constexpr uint32_t kLineIqvNullFunction = 489u;
constexpr uint32_t kLineIqvNullFormat = 490u;

constexpr uint32_t kSlaveBufType = 1u;

JbxvDebugLogCalloc g_calloc = std::calloc;

thread_local char t_errCode[JBXV_ERR_CODE_LEN];

struct Ring {
    OsSem &sem;
    JbxvDebugLogRecord *&storage;
    uint32_t &next;
    uint32_t &full;
};
Ring g_main{g_stJBXVDbLogSem, g_pJBXVLog, g_ulJBXVLogCount, g_bJBXVLogFull};
Ring g_iqv{g_stJBXVIQVDbLogSem, g_pJBXVIQVLog, g_ulJBXVIQVLogCount, g_bJBXVIQVLogFull};

void Trace(const char *func, uint32_t line, const char *what)
{
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", func, line, "%s", what);
}

void TraceNull(const char *func, uint32_t line, const char *name)
{
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", func, line, "%s is NULL!", name);
}

// Formats into a zeroed buffer of JBXV_DEBUG_LOG_TEXT_LEN; false when the text needs more than
// the buffer holds (never cut).
bool Format(char (&text)[JBXV_DEBUG_LOG_TEXT_LEN], const char *format, va_list ap)
{
    std::memset(text, 0, sizeof text);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(text, sizeof text, format, ap);
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        std::memset(text, 0, sizeof text);
        return false;
    }
    return true;
}

void Write(Ring &ring, const char *function, uint32_t line, const char (&text)[JBXV_DEBUG_LOG_TEXT_LEN])
{
    JBXV_sm_p(&ring.sem);
    if (ring.storage == nullptr) {
        JBXV_sm_v(&ring.sem);
        return;
    }
    uint32_t index = __atomic_load_n(&ring.next, __ATOMIC_RELAXED);
    if (index >= JBXV_DEBUG_LOG_RECORD_NUM) {
        index = 0u;
        __atomic_store_n(&ring.full, 1u, __ATOMIC_RELAXED);
    }
    JbxvDebugLogRecord &r = ring.storage[index];
    std::memcpy(r.text, text, sizeof r.text);
    r.text[sizeof r.text - 1u] = '\0';
    size_t i = 0u;
    for (; i < sizeof r.function - 1u && function[i] != '\0'; ++i) {
        r.function[i] = function[i];
    }
    r.function[i] = '\0';
    std::memset(&r.time, 0, sizeof r.time);
    JBXV_GetSysTimeEx(&r.time);
    r.line = line;
    index += 1u;
    if (index >= JBXV_DEBUG_LOG_RECORD_NUM) {
        index = 0u;
        __atomic_store_n(&ring.full, 1u, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&ring.next, index, __ATOMIC_RELAXED);
    JBXV_sm_v(&ring.sem);
}

}  // namespace

void JbxvDebugLogSeamSetCalloc(JbxvDebugLogCalloc fn)
{
    g_calloc = fn != nullptr ? fn : std::calloc;
}

void JbxvDebugLogSeamReset(void)
{
    if (__atomic_load_n(&g_jbxvLogInitFlag, __ATOMIC_RELAXED) == 0u) {
        return;
    }
    __atomic_store_n(&g_jbxvLogInitFlag, 0u, __ATOMIC_RELAXED);
    JBXV_sm_delete(&g_stJBXVDbLogSem);
    JBXV_sm_delete(&g_stJBXVIQVDbLogSem);
    std::free(g_pJBXVLog);
    std::free(g_pJBXVIQVLog);
    g_pJBXVLog = nullptr;
    g_pJBXVIQVLog = nullptr;
    __atomic_store_n(&g_ulJBXVLogCount, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bJBXVLogFull, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&g_ulJBXVIQVLogCount, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bJBXVIQVLogFull, 0u, __ATOMIC_RELAXED);
}

void JBXV_InitialLogRecord(void)
{
    if (__atomic_load_n(&g_jbxvLogInitFlag, __ATOMIC_RELAXED) == 1u) {
        return;
    }
    if (JbxvSemCreate(&g_stJBXVDbLogSem, 0, 1u) != 0) {
        VM_TRACE_ERR("create %s fail", "g_stJBXVDbLogSem");
        return;
    }
    if (JbxvSemCreate(&g_stJBXVIQVDbLogSem, 0, 1u) != 0) {
        VM_TRACE_ERR("create %s fail", "g_stJBXVIQVDbLogSem");
        JBXV_sm_delete(&g_stJBXVDbLogSem);
        return;
    }
    auto *main = static_cast<JbxvDebugLogRecord *>(g_calloc(JBXV_DEBUG_LOG_RECORD_NUM, sizeof(JbxvDebugLogRecord)));
    auto *iqv = main != nullptr ? static_cast<JbxvDebugLogRecord *>(
                                      g_calloc(JBXV_DEBUG_LOG_RECORD_NUM, sizeof(JbxvDebugLogRecord)))
                                : nullptr;
    if (main == nullptr || iqv == nullptr) {
        VM_TRACE_ERR("%s is NULL!", main == nullptr ? "g_pJBXVLog" : "g_pJBXVIQVLog");
        std::free(main);
        JBXV_sm_delete(&g_stJBXVIQVDbLogSem);
        JBXV_sm_delete(&g_stJBXVDbLogSem);
        return;
    }
    g_pJBXVLog = main;
    g_pJBXVIQVLog = iqv;
    __atomic_store_n(&g_jbxvLogInitFlag, 1u, __ATOMIC_RELEASE);
}

namespace {

// Where a writer's null-argument traces point and the name its format argument has there.
struct Writer {
    Ring &ring;
    const char *self;
    uint32_t lineNullFunction, lineNullFormat;
    const char *formatName;
    bool substitute; // a text too long is replaced by the substitute line (else dropped)
};

void RecordV(const Writer &w, const char *function, uint32_t line, const char *format, va_list ap)
{
    if (function == nullptr) {
        TraceNull(w.self, w.lineNullFunction, "pszFunction");
        return;
    }
    if (format == nullptr) {
        TraceNull(w.self, w.lineNullFormat, w.formatName);
        return;
    }
    if (__atomic_load_n(&g_jbxvLogInitFlag, __ATOMIC_ACQUIRE) == 0u) {
        return;
    }
    char text[JBXV_DEBUG_LOG_TEXT_LEN];
    if (!Format(text, format, ap)) {
        if (w.substitute) {
            JBXV_DebugLog("JBXV_DebugLog", kLineFormatFailed, "vsnprintf_s failed!");
            Trace("JBXV_DebugLog", kLineFormatFailed, "vsnprintf_s failed!");
        }
        return;
    }
    Write(w.ring, function, line, text);
}

const Writer kMainWriter{g_main, "JBXV_DebugLog", kLineNullFunction, kLineNullFormat, "pszFmt", true};
const Writer kIqvWriter{g_iqv, "JBXV_IQV_DebugLog", kLineIqvNullFunction, kLineIqvNullFormat, "pszMsg", false};

}  // namespace

void JBXV_DebugLog(const char *function, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    RecordV(kMainWriter, function, line, format, ap);
    va_end(ap);
}

void JBXV_IQV_DebugLog(const char *function, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    RecordV(kIqvWriter, function, line, format, ap);
    va_end(ap);
}

uint32_t JBXV_GetLogInitFlag(void)
{
    return __atomic_load_n(&g_jbxvLogInitFlag, __ATOMIC_ACQUIRE);
}

uint32_t JBXV_SetLogInitFlag(uint32_t flag)
{
    __atomic_store_n(&g_jbxvLogInitFlag, flag, __ATOMIC_RELEASE);
    return flag;
}

uint32_t JBXV_GetVidLogCount(void)
{
    return __atomic_load_n(&g_ulJBXVLogCount, __ATOMIC_RELAXED);
}

uint32_t JBXV_IsVidLogFull(void)
{
    return __atomic_load_n(&g_bJBXVLogFull, __ATOMIC_RELAXED);
}

JbxvDebugLogRecord *JBXV_GetVidLogPTR(void)
{
    return g_pJBXVLog;
}

namespace {

// The code into the calling thread's buffer; false when it does not fit (it always does).
bool FormatErrCode(uint64_t code)
{
    const int n = std::snprintf(t_errCode, sizeof t_errCode, "%012llx", static_cast<unsigned long long>(code));
    t_errCode[sizeof t_errCode - 1u] = '\0';
    return n >= 0 && static_cast<size_t>(n) < sizeof t_errCode;
}

}  // namespace

const char *JBXV_ErrPrint(uint64_t code)
{
    if (!FormatErrCode(code)) {
        JBXV_DebugLog("JBXV_ErrPrint", kLineErrPrint, "snprintf_s failed!");
        const char *source = "jbxv_debug";
        VyraOmLogModuleLogRecord(JBXV_TRACE_ERROR, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), source,
                                 static_cast<uint8_t>(std::strlen(source)), kLineErrPrint, "snprintf_s failed!");
    }
    return t_errCode;
}

const char *JBXV_ScErrPrint(uint64_t code)
{
    if (!FormatErrCode(code)) {
        JBXV_DebugLog("JBXV_ScErrPrint", kLineScErrPrint, "snprintf_s failed!");
        Trace("JBXV_ScErrPrint", kLineScErrPrint, "snprintf_s failed!");
    }
    return t_errCode;
}

void JBXV_SlaveLog(uint32_t tag, uint32_t subId, const char *file, uint32_t line, const char *format, ...)
{
    if (file == nullptr) {
        TraceNull("JBXV_SlaveLog", kLineSlaveNullFile, "pszFile");
        return;
    }
    if (format == nullptr) {
        TraceNull("JBXV_SlaveLog", kLineSlaveNullFormat, "pszFmt");
        return;
    }
    JbxvSlaveLogRecord rec;
    std::memset(&rec, 0, sizeof rec);
    va_list ap;
    va_start(ap, format);
    const bool ok = Format(rec.text, format, ap);
    va_end(ap);
    if (!ok) {
        return;
    }
    rec.tag = tag;
    rec.line = line;
    std::strncpy(rec.file, file, sizeof rec.file - 1u);
    void *buf = JBXV_GetBuffer_FuncLine(kSlaveBufType, sizeof rec, "JBXV_SlaveLog", kLineSlaveGetBuffer);
    if (buf == nullptr) {
        Trace("JBXV_SlaveLog", kLineSlaveNoBuffer, "failed to get CMD buff.");
        return;
    }
    std::memcpy(buf, &rec, sizeof rec);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = kSlaveBufType;
    req.usMsgID = JBXV_MSG_SUB_SLAVE_LOG;
    req.usSubMsgID = static_cast<uint16_t>(subId & 0xFFu);
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = sizeof rec;
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, JBXV_GetMasterCpuId(), TASKIDX_VCTL, req) != 0) {
        Trace("JBXV_SlaveLog", kLineSlaveSendFailed, "send VID_SUB_SLAVE_LOG Failed.");
        (void)JBXV_ReturnBuffer_FuncLine(buf, sizeof rec, kSlaveBufType, "JBXV_SlaveLog", kLineSlaveReturn);
    }
}
