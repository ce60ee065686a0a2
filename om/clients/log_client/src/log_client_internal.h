/*
 * Internal routines shared by the layers of the log client, and its test seams: the
 * run-time clock of the storm unit, the periods of the background threads and a sink that
 * sees every console diagnostic. Production code never calls the seam setters; a null or 0
 * restores the built-in behaviour where stated.
 */
#ifndef VYRA_OM_LOG_CLIENT_INTERNAL_H
#define VYRA_OM_LOG_CLIENT_INTERNAL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Console diagnostic of the client at a level, with the caller's file and line. */
#define PLOG_PRINT(level, ...) PlogClientPrintf((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

/* Removes control characters (0x00..0x1F, 0x7F) from src into dst (at most dstMax - 1 kept). */
void PLogStripControlChars(const char *src, char *dst, uint32_t dstMax);
/* The same for the first srcLen bytes of src (a NUL among them still ends the text); returns the
 * characters kept. */
uint32_t PLogStripControlCharsN(const char *src, size_t srcLen, char *dst, uint32_t dstMax);
/* Fills record (zeroed by the caller) with the common fields and the text formatted from
 * format and ap (at most 399 characters); 0, or the failure after its diagnostic
 * ("AddLogBaseInfo fail" or formatFailText). */
uint32_t PLogBuildRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
                         const char *format, va_list ap, PLogInfo *record, const char *formatFailText);
/* The general (module 0) or module (module 1) record of a text formatted already (len characters,
 * at most 399, no NUL among them): what PLogGeneralLogRecord or PLogModuleLogRecord do with
 * "%s" and that text, without formatting it again. */
void PLogRecordText(int module, uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
                    const char *text, uint32_t len);
/* Refreshes the thresholds from the forced log properties when they changed. */
void PLogRefreshLevel(void);
/* One try of the cache-size query; 0 when the log service answered with a size. */
uint32_t PLogQueryCacheSize(void);
uint32_t PLogGetCacheSize(void);
/* Sends a synchronous request to ("omlog", task). */
uint32_t PLogSynRequest(const char *task, uint32_t msgId, const void *data, uint32_t len,
                        struct TagMsgBlock **resp);
/* Starts the storm check thread once per process; 0 or the thread layer's code. */
int PLogStartStormCheckThread(void);

/* ---- Test seams ------------------------------------------------------------------------ */

typedef uint32_t (*LogClientClockFunc)(void);
typedef void (*LogClientPrintSink)(uint32_t level, const char *text);

/* Millisecond run-time clock of the storm unit (default OsGetSysRunTime). */
void LogClientSeamSetRunClock(LogClientClockFunc fn);
uint32_t LogClientSeamNow(void);
/* Period of the cache flush thread in ms (default 3000; 0 keeps the thread idle). */
void LogClientSeamSetFlushPeriod(uint32_t ms);
/* Period of the storm check thread in ms (default 5000; 0 keeps the thread idle). */
void LogClientSeamSetStormCheckPeriod(uint32_t ms);
/* Sees every console diagnostic with its level and text, printed or not (null: none). */
void LogClientSeamSetPrintSink(LogClientPrintSink fn);
/* Sets the flush threshold of the module-log cache (0 restores 320). */
void LogClientSeamSetCacheSize(uint32_t size);

#ifdef __cplusplus
}

#include <pthread.h>

namespace logclient {

// The period of a background thread in ms. The thread sleeps a whole period on a condition and
// is woken early only when the period is changed, so an idle thread costs no wake-ups; 0 keeps
// it asleep until a period is set. Never destroyed: the detached threads wait on it until the
// process ends.
class ThreadPeriod {
public:
    explicit constexpr ThreadPeriod(uint32_t ms) : ms_(ms) {}
    ThreadPeriod(const ThreadPeriod &) = delete;
    ThreadPeriod &operator=(const ThreadPeriod &) = delete;

    void Set(uint32_t ms);
    // Sleeps one period; true when it passed unchanged (the work is due), false when the
    // period was changed meanwhile (the caller starts a new one).
    bool WaitOnePeriod();

private:
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    uint32_t ms_;
    uint64_t changes_ = 0;
};

}  // namespace logclient
#endif

#endif
