// Shared routines of the log client: output thresholds, parameter checks, the common fields
// of a record, the module id and the client's own console diagnostics.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <time.h>

#include "boundsafe.h"
#include "log_client_internal.h"
#include "vyra_om_log_config.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"

extern "C" {
uint32_t g_operlogOutputLevel = 3;
uint32_t g_syslogOutputLevel = 3;
uint32_t g_debuglogOutputLevel = 4;
uint32_t g_modulelogOutputLevel = 4;
}

namespace {

// Module id carried by general and storm records, and the highest level of the client's own
// diagnostics that is printed. Both stay inside the library, reached through their calls.
std::atomic<uint8_t> g_moduleID{0};
std::atomic<uint32_t> g_clientLogPrintfFlag{0};
std::atomic<LogClientPrintSink> g_printSink{nullptr};
std::atomic<LogClientClockFunc> g_runClock{nullptr};

const char *AfterLast(const char *text, char sep)
{
    const char *found = std::strrchr(text, sep);
    return found != nullptr ? found + 1 : text;
}

}  // namespace

/* ---- Seams ------------------------------------------------------------------------------- */

extern "C" void LogClientSeamSetPrintSink(LogClientPrintSink fn) { g_printSink.store(fn); }
extern "C" void LogClientSeamSetRunClock(LogClientClockFunc fn) { g_runClock.store(fn); }

extern "C" uint32_t LogClientSeamNow(void)
{
    LogClientClockFunc fn = g_runClock.load();
    return fn != nullptr ? fn() : OsGetSysRunTime();
}

/* ---- Console diagnostics ------------------------------------------------------------------ */

extern "C" void PlogClientPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    LogClientPrintSink sink = g_printSink.load();
    const bool print = level <= g_clientLogPrintfFlag.load(std::memory_order_relaxed);
    if ((!print && sink == nullptr) || format == nullptr) {
        return;
    }
    char text[PLOG_FORMAT_BUF_LEN] = {0};
    va_list ap;
    va_start(ap, format);
    const int n = vsprintf_s(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        (void)snprintf_s(text, sizeof(text), sizeof(text) - 1, "%s", "vsprintf_s fail");
    }
    if (sink != nullptr) {
        sink(level, text);
    }
    if (print) {
        std::printf("[%s:%u][%u][%s]\n", AfterLast(file != nullptr ? file : "", '/'), line,
                    static_cast<unsigned>(g_moduleID.load()), text);
    }
}

extern "C" uint32_t SetPrintfLevel(uint32_t level)
{
    g_clientLogPrintfFlag.store(level < 5u ? level : 5u);
    PLOG_PRINT(4, "now test log output level:%u", g_clientLogPrintfFlag.load());
    return 0;
}

/* ---- Thresholds and module id -------------------------------------------------------------- */

namespace {

// Stores a valid level into each threshold; a level above 4 is refused with the diagnostic
// of the interface call that asks for it.
uint32_t StoreLevel(uint32_t level, const char *callName, uint32_t *first, uint32_t *second = nullptr)
{
    if (level > VYRA_OM_LOG_LEVEL_MAX) {
        PLOG_PRINT(1, "%s(): VYRA_OM_LOG_INVALID_LOG_LEVEL", callName);
        return VYRA_OM_LOG_ERR_LEVEL_FILTERED;
    }
    *first = level;
    if (second != nullptr) {
        *second = level;
    }
    return 0;
}

}  // namespace

extern "C" uint32_t SetSysLogLevel(uint32_t level)
{
    return StoreLevel(level, "VyraOmLogSetSysLogLevel", &g_syslogOutputLevel, &g_modulelogOutputLevel);
}

extern "C" uint32_t SetOperLogLevel(uint32_t level)
{
    return StoreLevel(level, "VyraOmLogSetOperLogLevel", &g_operlogOutputLevel);
}

extern "C" uint32_t SetDebugLogLevel(uint32_t level)
{
    return StoreLevel(level, "VyraOmLogSetDebugLogLevel", &g_debuglogOutputLevel);
}

extern "C" uint32_t GetSysLogLevel(void) { return g_syslogOutputLevel; }
extern "C" uint32_t GetOperLogLevel(void) { return g_operlogOutputLevel; }
extern "C" uint32_t GetDebugLogLevel(void) { return g_debuglogOutputLevel; }
extern "C" void SetModuleID(uint8_t moduleId) { g_moduleID.store(moduleId); }
extern "C" uint8_t GetModuleID(void) { return g_moduleID.load(); }

extern "C" void PLogRefreshLevel(void)
{
    if (LogIsLevelChanged() == 0u) {
        return;
    }
    (void)LogSetLevelChanged(0);
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    const uint32_t ret = VyraOmLogForceGetProperties(&props);
    if (ret != 0u) {
        PLOG_PRINT(1, "send log fail:%u", ret);
        return;
    }
    // Each setter refuses a level above 4 with its own diagnostic; the system setter also
    // moves the module threshold, so a valid level reaches all four.
    (void)SetSysLogLevel(props.level);
    (void)SetOperLogLevel(props.level);
    (void)SetDebugLogLevel(props.level);
}

/* ---- Checks -------------------------------------------------------------------------------- */

extern "C" uint32_t CheckLogParam(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen)
{
    PLogRefreshLevel();
    if (logType == VYRA_OM_LOG_TYPE_DEBUG && level > g_debuglogOutputLevel) {
        PLOG_PRINT(2, "debug log level err");
        return VYRA_OM_LOG_ERR_LEVEL_FILTERED;
    }
    if (logType == VYRA_OM_LOG_TYPE_SYSTEM && level > g_syslogOutputLevel) {
        PLOG_PRINT(2, "sys log level err");
        return VYRA_OM_LOG_ERR_LEVEL_FILTERED;
    }
    if (logType == VYRA_OM_LOG_TYPE_OPERATION && level > g_operlogOutputLevel) {
        PLOG_PRINT(2, "oper log level err");
        return VYRA_OM_LOG_ERR_LEVEL_FILTERED;
    }
    if (level > VYRA_OM_LOG_LEVEL_MAX || file == nullptr || fileLen == 0u) {
        PLOG_PRINT(1, "level or file err");
        return VYRA_OM_LOG_ERR_PARA;
    }
    if (logType > VYRA_OM_LOG_TYPE_DEBUG && logType < VYRA_OM_LOG_TYPE_MODULE_MIN) {
        PLOG_PRINT(1, "log type err");
        return VYRA_OM_LOG_ERR_LOG_TYPE;
    }
    return 0;
}

extern "C" uint32_t CheckModuleLogParam(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen)
{
    PLogRefreshLevel();
    if (level > VYRA_OM_LOG_LEVEL_MAX || file == nullptr || fileLen == 0u) {
        PLOG_PRINT(4, "level or file err");
        return VYRA_OM_LOG_ERR_PARA;
    }
    if (logType < VYRA_OM_LOG_TYPE_MODULE_MIN) {
        PLOG_PRINT(4, "module log type err");
        return VYRA_OM_LOG_ERR_LOG_TYPE;
    }
    if (level > g_modulelogOutputLevel) {
        return VYRA_OM_LOG_ERR_LEVEL_FILTERED;
    }
    return 0;
}

/* ---- Common record fields ------------------------------------------------------------------- */

namespace {

// The process and thread ids of the calling thread, asked of the system once per thread
// instead of twice per record. A forked child keeps only the thread that forked, and that
// thread's ids change: the handler below makes it ask again.
struct ThreadIds {
    bool known;
    uint32_t pid;
    uint32_t tid;
};
thread_local ThreadIds t_ids = {false, 0, 0};
std::once_flag g_forkHandlerOnce;

void ForgetIdsInChild() { t_ids.known = false; }

const ThreadIds &CallerIds()
{
    if (!t_ids.known) {
        std::call_once(g_forkHandlerOnce, [] { (void)pthread_atfork(nullptr, nullptr, ForgetIdsInChild); });
        t_ids.pid = static_cast<uint32_t>(OsGetPId());
        t_ids.tid = static_cast<uint32_t>(OsGetTId());
        t_ids.known = true;
    }
    return t_ids;
}

}  // namespace

extern "C" uint32_t GetFileName(const char **file, uint8_t *fileLen)
{
    if (file == nullptr || fileLen == nullptr || *file == nullptr || (*file)[0] == '\0' || *fileLen == 0u) {
        PLOG_PRINT(1, "file para err");
        return VYRA_OM_LOG_ERR_PARA;
    }
    const char *name = *file;
    const char *base = nullptr;
    if (std::strchr(name, '/') != nullptr) {
        base = AfterLast(name, '/');
    } else if (std::strchr(name, '\\') != nullptr) {
        base = AfterLast(name, '\\');
    }
    if (base == nullptr) {
        PLOG_PRINT(3, "right file");
        return 0;
    }
    const size_t len = std::strlen(base);
    if (len == 0u) {
        PLOG_PRINT(1, "strlen len err");
        return VYRA_OM_LOG_ERR_PARA;
    }
    *file = base;
    *fileLen = static_cast<uint8_t>(len);
    return 0;
}

extern "C" uint32_t AddLogBaseInfo(uint8_t level, uint16_t logType, uint32_t line, const char *file,
                                   uint8_t fileLen, PLogInfo *record)
{
    if (file == nullptr || record == nullptr) {
        return VYRA_OM_LOG_ERR_NULL;
    }
    const char *base = file;
    uint8_t baseLen = fileLen;
    if (GetFileName(&base, &baseLen) != 0u) {
        return VYRA_OM_LOG_ERR_PARA;
    }
    const size_t copyLen = baseLen < PLOG_FILE_NAME_LEN - 1u ? baseLen : PLOG_FILE_NAME_LEN - 1u;
    if (strncpy_s(record->fileName, sizeof(record->fileName), base, copyLen) != EOK) {
        PLOG_PRINT(1, "strncpy_s failed");
        return VYRA_OM_LOG_ERR_PARA;
    }
    record->moduleId = g_moduleID.load();
    record->level = level;
    record->logType = logType;
    record->line = line;
    OsTimeVal tv = {0, 0};
    (void)OsGetTimeOfDay(&tv, nullptr);
    record->seconds = tv.tv_sec;
    record->microseconds = tv.tv_usec;
    const ThreadIds &ids = CallerIds();
    record->pid = ids.pid;
    record->tid = ids.tid;
    return 0;
}

namespace {

constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighs = 0x8080808080808080ull;

// Whether any of the eight bytes is below 0x20 (a NUL among them) or is 0x7F; bytes from 0x80
// up are text. Never false for a word holding such a byte.
inline bool HasControlByte(uint64_t w)
{
    const uint64_t below = (w - kByteOnes * 0x20u) & ~w & kByteHighs;
    const uint64_t del = w ^ (kByteOnes * 0x7Fu);
    return ((below | ((del - kByteOnes) & ~del & kByteHighs))) != 0u;
}

}  // namespace

extern "C" uint32_t PLogStripControlCharsN(const char *src, size_t srcLen, char *dst, uint32_t dstMax)
{
    if (dst == nullptr || dstMax == 0u) {
        return 0u;
    }
    const size_t room = dstMax - 1u;
    size_t in = 0;
    size_t out = 0;
    if (src != nullptr) {
        // Eight bytes at a time while they are all text: a line rarely holds a control byte.
        while (in < srcLen && out < room) {
            if (srcLen - in >= 8u && room - out >= 8u) {
                uint64_t w;
                std::memcpy(&w, src + in, sizeof(w));
                if (!HasControlByte(w)) {
                    std::memcpy(dst + out, &w, sizeof(w));
                    in += 8u;
                    out += 8u;
                    continue;
                }
            }
            const unsigned char c = static_cast<unsigned char>(src[in++]);
            if (c == 0u) {
                break;
            }
            if (c < 0x20u || c == 0x7Fu) {
                continue;
            }
            dst[out++] = static_cast<char>(c);
        }
    }
    dst[out] = '\0';
    return static_cast<uint32_t>(out);
}

extern "C" void PLogStripControlChars(const char *src, char *dst, uint32_t dstMax)
{
    (void)PLogStripControlCharsN(src, src != nullptr ? std::strlen(src) : 0u, dst, dstMax);
}

/* ---- Sending -------------------------------------------------------------------------------- */

extern "C" uint32_t GetRecordLogMsgId(uint16_t logType)
{
    if (logType <= VYRA_OM_LOG_TYPE_DEBUG) {
        return PLOG_MSG_RECORD_BASE + logType;
    }
    if (logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        return PLOG_MSG_MODULE_LOG;
    }
    PLOG_PRINT(1, "err logType:%u", static_cast<unsigned>(logType));
    return 0xFFFFFFFFu;
}

namespace {

void FillMsg(TagMsgBlock *msg, const char *task, uint32_t msgId, void *data, uint32_t len)
{
    std::memset(msg, 0, sizeof(*msg));
    (void)strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), PLOG_SERVER_PROC_NAME);
    (void)strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), task);
    msg->msgId = msgId;
    msg->data = data;
    msg->dataLen = data != nullptr ? len : 0u;
}

}  // namespace

extern "C" void FillSendMsgInfo(TagMsgBlock *msg, uint32_t msgId, void *data, uint32_t len)
{
    if (msg == nullptr) {
        return;
    }
    FillMsg(msg, PLOG_SERVER_TASK_NAME, msgId, data, len);
}

extern "C" uint32_t PLogSynRequest(const char *task, uint32_t msgId, const void *data, uint32_t len,
                                   TagMsgBlock **resp)
{
    TagMsgBlock msg;
    FillMsg(&msg, task, msgId, const_cast<void *>(data), len);
    *resp = nullptr;
    return OsMsgSynSend(&msg, resp, PLOG_SYNC_TIMEOUT_MS);
}

extern "C" uint32_t SendLogInfoToServer(PLogInfo *record)
{
    if (record == nullptr) {
        return VYRA_OM_LOG_ERR_NULL;
    }
    if (record->logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        return SendLogToCaChe(record);
    }
    TagMsgBlock msg;
    FillSendMsgInfo(&msg, GetRecordLogMsgId(record->logType), record, PLOG_INFO_LEN);
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        PLOG_PRINT(1, "OsMsgAsynSend fail:%d", static_cast<int>(ret));
        return VYRA_OM_LOG_ERR_SEND;
    }
    PLOG_PRINT(4, "OsMsgAsynSend success");
    return 0;
}

/* ---- Background thread periods --------------------------------------------------------------- */

namespace logclient {

namespace {

timespec MonotonicAfter(uint32_t ms)
{
    timespec ts = {0, 0};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(ms / 1000u);
    ts.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace

void ThreadPeriod::Set(uint32_t ms)
{
    (void)pthread_mutex_lock(&lock_);
    ms_ = ms;
    ++changes_;
    (void)pthread_cond_broadcast(&changed_);
    (void)pthread_mutex_unlock(&lock_);
}

bool ThreadPeriod::WaitOnePeriod()
{
    (void)pthread_mutex_lock(&lock_);
    const uint64_t seen = changes_;
    const uint32_t ms = ms_;
    bool due = false;
    if (ms == 0u) {
        // No period: nothing to do until one is set.
        while (changes_ == seen) {
            (void)pthread_cond_wait(&changed_, &lock_);
        }
    } else {
        const timespec deadline = MonotonicAfter(ms);
        while (changes_ == seen) {
            if (pthread_cond_clockwait(&changed_, &lock_, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) {
                due = changes_ == seen;
                break;
            }
        }
    }
    (void)pthread_mutex_unlock(&lock_);
    return due;
}

}  // namespace logclient
