// Internal to libvyra_os_queue: the log form of the library and the seams tests use to
// watch its log lines and to run its timed waits without sleeping.
#ifndef VYRA_OS_QUEUE_INTERNAL_H
#define VYRA_OS_QUEUE_INTERNAL_H

#include <cstdint>

#include "vyra_os_log.h"
#include "vyra_os_queue.h"

namespace vyra_queue {

// Receives every line the library logs (level and formatted text), besides the local log.
using LogObserver = void (*)(uint32_t level, const char *text);
// Sleeps the given milliseconds; replaced by tests that count the waits.
using SleepFn = void (*)(uint32_t ms);

void SetLogObserver(LogObserver observer);
SleepFn SetSleep(SleepFn sleep); // null restores the real sleep; returns the previous one

void Log(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Sleep(uint32_t ms);

// Pool region helpers shared by the pool and the map.
inline OsShmBuffPool *PoolOf(void *pool) { return static_cast<OsShmBuffPool *>(pool); }
uint64_t PoolBytes(uint32_t sizeClass, uint32_t count);

} // namespace vyra_queue

#define QLOG(level, format, ...) \
    ::vyra_queue::Log((level), "[%s][%d]:" format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

#define QLOG_PROGRESS 0u
#define QLOG_ERROR 3u

#endif
