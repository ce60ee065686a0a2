// The video trace library. Every call formats on the caller's stack and keeps no lock: the
// level, the log ids and the debug-shell table are single words written at start-up or by the
// trace command and read with relaxed atomic loads, so a reader sees the old or the new word.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "video_log_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_om_ssh_client.h"
#include "vyra_os_file.h"
#include "vyra_os_time.h"

// A trace line passes a level and range test, is formatted on the stack in two stages (the
// message, then the whole line) and leaves through the trace-print slot of this table. Log records
// take another path, through VIDEO_LOG_TO under a private log id, which is 0 until
// VyraVideoPrivateLogInit has stored one. The trace command touches both: it changes the level,
// answers through the send slot and records the outcome. VyraVideoLogInitSshFuns fills the table;
// before that, or after a failed load, the slots are null and the wrappers do nothing or return 0.
VyraVideoSshFuns g_sshFuns = {};

namespace {

// At 0 only lines of JBXV_TRACE_ANY are written, so a process traces nothing else until the level
// is raised.
std::atomic<uint32_t> g_traceLevel{0};
// Indexed by private log number. 0 doubles as "not created" and as the id of the default log, so
// records written too early still have a destination.
std::atomic<uint16_t> g_privateLogIds[VYRA_VIDEO_PRIVATE_LOG_NUM] = {};
int g_sshClientSocket = -1;
std::atomic<VyraOmLogTap> g_logTap{nullptr};
// Only the pointer is kept, not a copy of the text, so a name stored here must outlive the next
// load.
std::atomic<const char *> g_sshLibrary{VYRA_OM_SSH_LIBRARY_NAME};

// Indexed by line level minus one, so the order must follow levels 1 to 5. All five take the same
// arguments: time, module, function, line number, message.
const char *const kLevelFormats[] = {
    "[%s] Error: <%s><%s><%u>: %s", "[%s] Warn: <%s><%s><%u>: %s",  "[%s] Info: <%s><%s><%u>: %s",
    "[%s] Debug: <%s><%s><%u>: %s", "[%s] Any: <%s><%s><%u>: %s",
};

const char kTraceExample[] = "example:\njbxv trace error|warning|info|debug|all|off\n";
const char kTraceFailed[] = "Command executed failed: jbxv trace";

// The slots of g_sshFuns are read and written as whole atomic words.
template <typename F> F LoadSlot(F *slot)
{
    // The acquire load pairs with the release store in StoreSlot. The wrappers load a slot once
    // into a local, then test and call that copy; reading the slot twice could find it cleared
    // between the test and the call.
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}
template <typename F> void StoreSlot(F *slot, F value)
{
    __atomic_store_n(slot, value, __ATOMIC_RELEASE);
}

// Formats into buf (size bytes): the length, or -1 when it failed or did not fit.
int FormatV(char *buf, size_t size, const char *format, va_list ap) __attribute__((format(printf, 3, 0)));
// With a 256-byte buffer a text of 255 characters returns 255, while one of 256 returns -1, since
// vsnprintf reports the length without the terminator. A null format also returns -1 but leaves
// buf untouched, so callers must not read buf after a negative result.
int FormatV(char *buf, size_t size, const char *format, va_list ap)
{
    if (format == nullptr) {
        return -1;
    }
    int n = vsnprintf(buf, size, format, ap);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        // Empties the buffer so that a truncated text is never mistaken for a complete one.
        buf[0] = '\0';
        return -1;
    }
    return n;
}

// The trace command's reply, formatted into the shell's reply buffer; not sent when too long.
void Reply(uint32_t handle1, uint32_t handle2, const char *text)
{
    char reply[JBXV_TRACE_CMD_REPLY_LEN];
    int n = snprintf(reply, sizeof reply, "%s", text);
    if (n < 0 || static_cast<size_t>(n) >= sizeof reply) {
        return;
    }
    VyraVideoLogSshSend(handle1, handle2, reply, n);
}

// The trace command logs to the general log and to the video log.
void LogBoth(uint32_t level, const char *text)
{
    VIDEO_LOG_TO(VYRA_OM_LOG_TYPE_DEBUG, level, "%s", text);
    uint16_t id = VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO);
    // Before the video log exists its id is 0, which is a general log type; without this test the
    // same text would be recorded a second time in a general log.
    if (id >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        VIDEO_LOG_TO(id, level, "%s", text);
    }
}

// One accepted word of the trace command: the level it sets, the answer sent to the shell and the
// text logged. A new word needs only a row here and a mention in kTraceExample.
struct TraceWord {
    const char *word;
    uint32_t level;
    const char *reply;
    const char *logText;
};
// "ALL" is the info level, as the shell's users know it.
const TraceWord kTraceWords[] = {
    {"ERROR", JBXV_TRACE_ERROR, "jbxv error trace on\n", "Command executed successfully: jbxv trace error"},
    {"WARNING", JBXV_TRACE_WARN, "jbxv warning trace on\n", "Command executed successfully: jbxv trace warning"},
    {"INFO", JBXV_TRACE_INFO, "jbxv info trace on\n", "Command executed successfully: jbxv trace info"},
    {"DEBUG", JBXV_TRACE_DEBUG, "jbxv debug trace on\n", "Command executed successfully: jbxv trace debug"},
    {"ALL", JBXV_TRACE_INFO, "jbxv all trace on\n", "Command executed successfully: jbxv trace all"},
    {"OFF", 0u, "jbxv trace off\n", "Command executed successfully: jbxv trace off"},
};

} // namespace

VyraOmLogTap VideoLogTap()
{
    return g_logTap.load(std::memory_order_relaxed);
}

void VideoLogSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap, std::memory_order_relaxed);
}

void VideoLogSeamSetSshLibrary(const char *fileName)
{
    // Takes effect at the next VyraVideoLogInitSshFuns; a table that is already filled stays as it
    // is.
    g_sshLibrary.store(fileName != nullptr ? fileName : VYRA_OM_SSH_LIBRARY_NAME, std::memory_order_relaxed);
}

void VideoLogSeamResetPrivateLogs()
{
    for (auto &id : g_privateLogIds) {
        id.store(0, std::memory_order_relaxed);
    }
}

extern "C" {

// Callers pass the current level in, so the filter costs no atomic load here. With curLevel 3,
// lines of level 1 to 3 and 5 go on and level 4 stops. The message is formatted first and then
// placed in the line as an argument, so percent signs in it are not interpreted again.
void JBXV_Trace(uint32_t curLevel, uint32_t lineLevel, const char *module, const char *func, uint32_t line,
                const char *format, ...)
{
    // The level test comes before any time stamp or formatting: most lines stop here.
    if (lineLevel != JBXV_TRACE_ANY && curLevel < lineLevel) {
        return;
    }
    // The first test lets line level 0 through, because no unsigned level is below it, and level 6
    // when curLevel is 6 or more. Both would index outside kLevelFormats, 0 by wrapping around in
    // the subtraction.
    if (lineLevel < JBXV_TRACE_ERROR || lineLevel > JBXV_TRACE_ANY) {
        return;
    }
    char timeText[JBXV_TRACE_TIME_LEN];
    JBXV_GetLogTimeAndTid(timeText, sizeof timeText);
    char message[JBXV_TRACE_MSG_LEN];
    va_list ap;
    va_start(ap, format);
    int n = FormatV(message, sizeof message, format, ap);
    va_end(ap);
    // Drops empty messages as well as failed or oversized ones; JBXV_Print, by contrast, still
    // prints an empty message.
    if (n < 1) {
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    VyraVideoLogSshTracePrintf(kLevelFormats[lineLevel - 1u], timeText, module != nullptr ? module : "",
                               func != nullptr ? func : "", line, message);
#pragma GCC diagnostic pop
}

uint32_t JBXV_GetVideoTracLevel(void)
{
    return g_traceLevel.load(std::memory_order_relaxed);
}

uint32_t JBXV_SetVideoTracLevel(uint32_t level)
{
    g_traceLevel.store(level, std::memory_order_relaxed);
    return level;
}

// argv holds just the words after "trace", so exactly one is expected. A bad word or a wrong count
// still returns 0, because the usage text has been sent as the answer; only a null argv returns 1,
// and then nothing is sent. The level changes only on a match.
int JBXVSetTraceLevel(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2)
{
    if (argv == nullptr) {
        LogBoth(VYRA_OM_LOG_LEVEL_ERROR, kTraceFailed);
        return 1;
    }
    // The count is tested first, so argv[0] is not read as a command word when the list is empty.
    if (argc == 1u && argv[0] != nullptr) {
        for (const TraceWord &w : kTraceWords) {
            if (strcasecmp(argv[0], w.word) == 0) {
                (void)JBXV_SetVideoTracLevel(w.level);
                Reply(handle1, handle2, w.reply);
                LogBoth(VYRA_OM_LOG_LEVEL_INFO, w.logText);
                return 0;
            }
        }
    }
    Reply(handle1, handle2, kTraceExample);
    LogBoth(VYRA_OM_LOG_LEVEL_ERROR, kTraceFailed);
    return 0;
}

// Independent of the trace level and of the debug shell. The function name and line number in the
// output are fixed texts, not the caller's position.
void JBXV_Print(const char *module, const char *format, ...)
{
    char timeText[JBXV_TRACE_TIME_LEN];
    JBXV_GetLogTimeAndTid(timeText, sizeof timeText);
    char message[JBXV_TRACE_MSG_LEN];
    va_list ap;
    va_start(ap, format);
    int n = FormatV(message, sizeof message, format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    (void)printf("[%s] <%s><%s><%u>: %s\n", timeText, module != nullptr ? module : "", "JBXV_Print", 422u, message);
}

// Written in two steps into the same buffer. A thread id of up to five digits takes 5 characters
// and the time 19 with its leading blank, so 25 bytes are needed with the terminator; longer ids
// need more.
void JBXV_GetLogTimeAndTid(char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0u) {
        return;
    }
    std::memset(buf, 0, size);
    // The real thread id, so that lines of different threads can be told apart.
    unsigned tid = static_cast<unsigned>(syscall(SYS_gettid));
    int n = snprintf(buf, size, "%5u", tid);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        buf[0] = '\0';
        return;
    }
    OsTimeEx t;
    std::memset(&t, 0, sizeof t);
    OsGetTimeEx(&t);
    int m = snprintf(buf + n, size - static_cast<uint32_t>(n), " %02d-%02d %02d:%02d:%02d.%03d", t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_msec);
    // The second part is measured against the space left after the id. With size 10 and a
    // five-digit id, 19 characters meet 5 free bytes, so the id is wiped too and the caller gets
    // an empty text rather than half a stamp.
    if (m < 0 || static_cast<uint32_t>(m) >= size - static_cast<uint32_t>(n)) {
        buf[0] = '\0';
    }
}

void JBXV_GetLogTime(char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0u) {
        return;
    }
    std::memset(buf, 0, size);
    OsTimeVal tv;
    std::memset(&tv, 0, sizeof tv);
    (void)OsGetTimeOfDay(&tv, nullptr);
    // Copied into a 64-bit variable because OsLocalTimeS is given a pointer to one, whatever the
    // width of tv_sec.
    int64_t seconds = static_cast<int64_t>(tv.tv_sec);
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    if (OsLocalTimeS(&tm, &seconds) == nullptr) {
        // Tracing from here cannot recurse: JBXV_Trace stamps its line with JBXV_GetLogTimeAndTid,
        // not with this function. The buffer stays empty from the memset above.
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", __func__, __LINE__, "get localtime failed");
        return;
    }
    int n = snprintf(buf, size, "%02d-%02d %02d:%02d:%02d.%03d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec, static_cast<int>(tv.tv_usec / 1000u));
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        buf[0] = '\0';
    }
}

void PrintVyraVideoInitTime(const char *step)
{
    if (step == nullptr) {
        return;
    }
    // Split as milliseconds: 125678 gives second 5 of its minute (125 modulo 60) and 678 ms.
    // Minutes are not shown, so two steps a minute or more apart cannot be told from the numbers
    // alone.
    unsigned long long ms = OsGetSystemTime();
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_INFO, "JBXV", __func__, __LINE__,
               "VyraVideoInitTimeInfo m:[%10s] cur sec:[%llu] cur msec:[%llu]", step, (ms / 1000ull) % 60ull,
               ms % 1000ull);
}

void VyraVideoPrintfDot(const uint32_t *counters, uint32_t count)
{
    // Fetched before the argument check so that the error record goes to the same log as the
    // counters.
    uint16_t id = VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_DOT);
    if (counters == nullptr || count == 0u) {
        VIDEO_LOG_TO(id, VYRA_OM_LOG_LEVEL_ERROR, "ulSwhvtest is null!");
        return;
    }
    VIDEO_LOG_TO(id, VYRA_OM_LOG_LEVEL_INFO, "print Dot begin! bufferlen[%u]", count);
    // Runs only while five whole counters remain. With count 12, k takes 0 and 5 and stops at 10,
    // leaving counters 10 and 11 out; with count 3 only the begin and end records appear.
    for (uint32_t k = 0; k + 5u <= count; k += 5u) {
        VIDEO_LOG_TO(id, VYRA_OM_LOG_LEVEL_INFO, "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u", k,
                     counters[k], k + 1u, counters[k + 1u], k + 2u, counters[k + 2u], k + 3u, counters[k + 3u],
                     k + 4u, counters[k + 4u]);
    }
    VIDEO_LOG_TO(id, VYRA_OM_LOG_LEVEL_INFO, "print Dot end!");
}

void JBXV_AndroidLog(void)
{
}

uint32_t JbxvLogInit(const char *procTag)
{
    // The tag is measured over at most 64 bytes; a null tag is passed on with length 0. The
    // client's own error code goes to standard output and the caller sees just 1.
    uint32_t len = procTag != nullptr ? static_cast<uint32_t>(strnlen(procTag, 64)) : 0u;
    uint32_t ret = VyraOmLogClientInit(procTag, len);
    if (ret != 0u) {
        (void)printf("video log init fail, ret = 0x%x\n", ret);
        return 1;
    }
    return 0;
}

uint32_t VyraVideoPrivateLogInit(const char *fileName, uint32_t logNo)
{
    if (fileName == nullptr) {
        return 1;
    }
    CreateLogConfig config;
    std::memset(&config, 0, sizeof config);
    config.maxSize = VYRA_VIDEO_PRIVATE_LOG_MAX_SIZE;
    config.fileNum = VYRA_VIDEO_PRIVATE_LOG_FILE_NUM;
    config.fileSize = VYRA_VIDEO_PRIVATE_LOG_FILE_SIZE;
    size_t len = strnlen(fileName, sizeof config.name);
    // A name that fills the whole field is refused, since the zeroed config must keep at least one
    // zero byte after the copied name as its terminator.
    if (len >= sizeof config.name) {
        (void)printf("private log memcpy_s fail\n");
        return 1;
    }
    std::memcpy(config.name, fileName, len);
    // Only the numbers the table has are kept; the log is still created for another.
    uint16_t id = 0;
    uint32_t ret = VyraOmLogCreateLog(&config, &id);
    if (ret != 0u) {
        (void)printf("init private log fail, ret = %u\n", ret);
        return 1;
    }
    if (logNo < VYRA_VIDEO_PRIVATE_LOG_NUM) {
        // Reached only after a successful creation, so a failed call leaves an earlier id in
        // force.
        g_privateLogIds[logNo].store(id, std::memory_order_relaxed);
    }
    return 0;
}

uint16_t VyraVideoGetPrivateLogId(uint32_t logNo)
{
    if (logNo >= VYRA_VIDEO_PRIVATE_LOG_NUM) {
        // The bound keeps unknown numbers from reading past the table and sends their records to
        // the default log.
        return 0;
    }
    return g_privateLogIds[logNo].load(std::memory_order_relaxed);
}

void VyraVideoLogInitSshFuns(void)
{
    // Clearing comes before loading, so a failed load cannot leave pointers from an earlier one in
    // use. The slots are stored one at a time, so a concurrent reader may find some filled and
    // others still null; each wrapper therefore checks its own slot.
    VyraVideoSshFuns empty = {};
    StoreSlot(&g_sshFuns.init, empty.init);
    StoreSlot(&g_sshFuns.deinit, empty.deinit);
    StoreSlot(&g_sshFuns.registerCmd, empty.registerCmd);
    StoreSlot(&g_sshFuns.send, empty.send);
    StoreSlot(&g_sshFuns.recv, empty.recv);
    StoreSlot(&g_sshFuns.recvPwd, empty.recvPwd);
    StoreSlot(&g_sshFuns.tracePrintf, empty.tracePrintf);
    StoreSlot(&g_sshFuns.traceSwitch, empty.traceSwitch);
    StoreSlot(&g_sshFuns.getVersion, empty.getVersion);
    // Never unloaded: the table's addresses stay valid for the process.
    void *lib = OsDLibraryOpen(g_sshLibrary.load(std::memory_order_relaxed));
    if (lib == nullptr) {
        const char *why = OsDLibraryError();
        VIDEO_LOG_TO(VYRA_OM_LOG_TYPE_DEBUG, VYRA_OM_LOG_LEVEL_WARNING, "Loading SSH failed, %s.",
                     why != nullptr ? why : "");
        return;
    }
    StoreSlot(&g_sshFuns.init, reinterpret_cast<VyraVideoSshInitFunc>(OsDLibrarySym(lib, "VyraOmSshInit")));
    StoreSlot(&g_sshFuns.deinit, reinterpret_cast<VyraVideoSshDeinitFunc>(OsDLibrarySym(lib, "VyraOmSshDeinit")));
    StoreSlot(&g_sshFuns.registerCmd,
              reinterpret_cast<VyraVideoSshRegisterCmdFunc>(OsDLibrarySym(lib, "VyraOmSshRegisterCmd")));
    StoreSlot(&g_sshFuns.send, reinterpret_cast<VyraVideoSshSendFunc>(OsDLibrarySym(lib, "VyraOmSshSend")));
    StoreSlot(&g_sshFuns.recv, reinterpret_cast<VyraVideoSshRecvFunc>(OsDLibrarySym(lib, "VyraOmSshRecv")));
    StoreSlot(&g_sshFuns.recvPwd, reinterpret_cast<VyraVideoSshRecvPwdFunc>(OsDLibrarySym(lib, "VyraOmSshRecvPwd")));
    StoreSlot(&g_sshFuns.tracePrintf,
              reinterpret_cast<VyraVideoSshTracePrintfFunc>(OsDLibrarySym(lib, "VyraOmSshTracePrintf")));
    StoreSlot(&g_sshFuns.traceSwitch,
              reinterpret_cast<VyraVideoSshTraceSwitchFunc>(OsDLibrarySym(lib, "VyraOmSshTraceSwitch")));
    StoreSlot(&g_sshFuns.getVersion,
              reinterpret_cast<VyraVideoSshGetVersionFunc>(OsDLibrarySym(lib, "VyraOmSshGetVersion")));
}

int VyraVideoLogSshInit(const char *name, uint32_t type)
{
    VyraVideoSshInitFunc f = LoadSlot(&g_sshFuns.init);
    return f != nullptr ? f(name, type) : 0;
}

int VyraVideoLogSshRegisterCmd(const struct VyraOmSshCmdEntry *cmds, const struct VyraOmSshModule *module,
                               uint32_t count, uint32_t level)
{
    VyraVideoSshRegisterCmdFunc f = LoadSlot(&g_sshFuns.registerCmd);
    if (f != nullptr) {
        f(cmds, module, count, level);
    }
    // The result is the same whether or not a client was there, so callers cannot learn from it
    // that the commands were registered.
    return 0;
}

int VyraVideoLogSshTraceSwitch(uint32_t handle, uint32_t on)
{
    VyraVideoSshTraceSwitchFunc f = LoadSlot(&g_sshFuns.traceSwitch);
    if (f != nullptr) {
        f(handle, on);
    }
    return 0;
}

void VyraVideoLogSshSend(uint32_t handle1, uint32_t handle2, const char *text, int32_t len)
{
    VyraVideoSshSendFunc f = LoadSlot(&g_sshFuns.send);
    // Reply hands over the length snprintf returned, and other callers may do the same; the sign
    // test stops an error value from reaching the client as a length.
    if (f != nullptr && len >= 0) {
        f(handle1, handle2, text, len);
    }
}

void VyraVideoLogSshTracePrintf(const char *format, ...)
{
    VyraVideoSshTracePrintfFunc f = LoadSlot(&g_sshFuns.tracePrintf);
    // Tested before the line buffer is cleared and formatted, so tracing without a client skips
    // that work.
    if (f == nullptr) {
        return;
    }
    char line[JBXV_TRACE_LINE_LEN];
    std::memset(line, 0, sizeof line);
    va_list ap;
    va_start(ap, format);
    int n = FormatV(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    // The finished line goes out as an argument of "%s"; used as the format itself, a percent sign
    // in a message would make the client read arguments that were never passed.
    f("%s", line);
}

int *VyraVideoLogGetClientSocket(void)
{
    // Hands out the address of one process-wide int, so whatever a caller writes through it is
    // seen by the others; it holds -1 until then.
    return &g_sshClientSocket;
}

} // extern "C"
