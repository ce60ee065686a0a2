// The OS video layer's debug log ring and its small shared utilities: monotonic time stamps, the
// clock-and-sleeper seam through which every wait of the layer goes, and semaphore wrappers.
#ifndef OSV_UTIL_H
#define OSV_UTIL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "vyra_os_sem.h"
#include "vyra_os_time.h"

#define OSV_LOG_RECORD_NUM 10000u
#define OSV_LOG_FUNC_LEN 64u
#define OSV_LOG_TEXT_LEN 256u

// One slot of the ring.
struct OsvDebugLogRecord {
    uint16_t usYear;
    uint8_t ucMonth; // 1..12
    uint8_t ucDay;
    uint8_t ucHour;
    uint8_t ucMinute;
    uint8_t ucSecond;
    uint16_t usMillisecond;
    uint32_t ulLine;
    char szFunction[OSV_LOG_FUNC_LEN];
    char szText[OSV_LOG_TEXT_LEN];
};
static_assert(offsetof(OsvDebugLogRecord, ucMonth) == 2, "month after the year");
static_assert(offsetof(OsvDebugLogRecord, usMillisecond) == 8, "milliseconds");
static_assert(offsetof(OsvDebugLogRecord, ulLine) == 12, "line");
static_assert(offsetof(OsvDebugLogRecord, szFunction) == 16, "function name");
static_assert(offsetof(OsvDebugLogRecord, szText) == 80, "text");
static_assert(sizeof(OsvDebugLogRecord) == 336, "one ring slot");

// Creates the ring once: its semaphore and its cleared block. On failure the ring stays
// uninitialised and every write is dropped.
void OSV_InitialLogRecord();
// Appends one record (text cut to 255 characters, function name to 63). Never allocates; drops
// the record for a null function, an uninitialised ring or a failed format.
void OSV_DebugLog(const char *function, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t OSV_GetLogCnt();
uint32_t OSV_IsLogFull();
uint32_t OSV_GetInitFlag();
OsvDebugLogRecord *OSV_GetVidLogPTR();
// The ring's semaphore, for a reader that copies the block (the log print command).
OsSem *OSV_GetLogSem();

// The clock and the sleeper of the layer. Production reads CLOCK_MONOTONIC, the OS layer's time
// of day and sleeps for real; a test installs its own to advance time instead of waiting.
struct OsvClock {
    void (*monotonic)(struct timespec *now);
    void (*timeOfDay)(OsTimeEx *now);
    void (*sleepMs)(uint32_t ms);
};
std::atomic<const OsvClock *> &OsvClockSeam();
const OsvClock &OsvDefaultClock();
void OsvSleepMs(uint32_t ms);

uint64_t OsvGetTimestampUs();
// Kept to 32 bits: wraps after about 49.7 days.
uint32_t OsvGetTimestampMs();

// 1 for a null sem; else 0, or 1 with the trace "KSOP SemInit failed!".
int OsvSmCreate(OsSem *sem, int shared, unsigned count);
void OsvSmP(OsSem *sem);
void OsvSmV(OsSem *sem);

#endif
