// The debug log ring, the layer's clock seam and its semaphore wrappers.
#include "osv_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "osv_log.h"
#include "video_master_internal.h"
#include "vyra_video_log.h"

namespace {

constexpr uint32_t kTraceError = 1;

// One ring for the whole process. index is the slot the next record goes to, not a running total,
// and full changes to 1 at the first wrap and stays there. A reader therefore takes index records
// while full is 0; once it is 1, all slots hold records and the oldest is at index.
struct OsvLogRing {
    OsSem sem{};
    OsvDebugLogRecord *block = nullptr;
    // Written only under the semaphore; read without it by the accessors.
    std::atomic<uint32_t> index{0};
    std::atomic<uint32_t> full{0};
    // Set last in the set-up, so a non-zero value means that sem and block can be used.
    std::atomic<uint32_t> initialised{0};
};

OsvLogRing &Ring()
{
    static OsvLogRing ring;
    return ring;
}

void MonotonicNow(struct timespec *now)
{
    clock_gettime(CLOCK_MONOTONIC, now);
}

// The split keeps the nanosecond part below one second, as nanosleep demands: 2500 ms becomes 2 s
// and 500000000 ns.
void SleepFor(uint32_t ms)
{
    struct timespec t{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // An interrupted nanosleep writes the time still left into t, so the next round sleeps only
    // the rest.
    while (nanosleep(&t, &t) != 0) {
    }
}

uint8_t Cut8(int32_t v)
{
    return v < 0 ? 0 : static_cast<uint8_t>(v);
}

// room must be at least 1. At most room - 1 characters are copied and the rest of the field is
// zeroed, which ends the string and clears what an older record left in a reused slot.
void CopyCut(char *dst, size_t room, const char *src)
{
    size_t n = strnlen(src, room - 1);
    memcpy(dst, src, n);
    memset(dst + n, 0, room - n);
}

} // namespace

const OsvClock &OsvDefaultClock()
{
    static const OsvClock clock{MonotonicNow, OsGetTimeEx, SleepFor};
    return clock;
}

// Holds a pointer only, so a clock stored here must outlive its use by every thread of the layer.
std::atomic<const OsvClock *> &OsvClockSeam()
{
    static std::atomic<const OsvClock *> seam{&OsvDefaultClock()};
    return seam;
}

void OsvSleepMs(uint32_t ms)
{
    OsvClockSeam().load(std::memory_order_acquire)->sleepMs(ms);
}

uint64_t OsvGetTimestampUs()
{
    struct timespec now{};
    OsvClockSeam().load(std::memory_order_acquire)->monotonic(&now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint32_t OsvGetTimestampMs()
{
    struct timespec now{};
    OsvClockSeam().load(std::memory_order_acquire)->monotonic(&now);
    // The sum is made in 64 bits and cut at the end, so the value wraps cleanly and an unsigned
    // difference of two stamps stays right across one wrap. 5 s and 250000000 ns give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

int OsvSmCreate(OsSem *sem, int shared, unsigned count)
{
    if (sem == nullptr) {
        return 1;
    }
    if (OsSemInit(sem, shared, count) != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), kTraceError, "OSV", __func__, __LINE__, "KSOP SemInit failed!");
        return 1;
    }
    return 0;
}

void OsvSmP(OsSem *sem)
{
    if (sem != nullptr && OsSemWait(sem) != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), kTraceError, "OSV", __func__, __LINE__, "KSOP SemWait failed!");
    }
}

void OsvSmV(OsSem *sem)
{
    if (sem != nullptr && OsSemPost(sem) != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), kTraceError, "OSV", __func__, __LINE__, "KSOP SemPost failed!");
    }
}

// Once the ring is ready, further calls change nothing and the records are kept.
void OSV_InitialLogRecord()
{
    OsvLogRing &ring = Ring();
    if (ring.initialised.load(std::memory_order_acquire) != 0) {
        return;
    }
    if (OsvSmCreate(&ring.sem, 0, 1) != 0) {
        return;
    }
    ring.block = new (std::nothrow) OsvDebugLogRecord[OSV_LOG_RECORD_NUM]();
    if (ring.block == nullptr) {
        return;
    }
    ring.index.store(0, std::memory_order_relaxed);
    ring.full.store(0, std::memory_order_relaxed);
    // The release store pairs with the acquire load in OSV_DebugLog: a writer that sees 1 also
    // sees the block and the semaphore.
    ring.initialised.store(1, std::memory_order_release);
}

void OSV_DebugLog(const char *function, uint32_t line, const char *format, ...)
{
    OsvLogRing &ring = Ring();
    if (function == nullptr || format == nullptr || ring.initialised.load(std::memory_order_acquire) == 0) {
        return;
    }
    // Waits directly and not through OsvSmP, because the result is needed: without the semaphore
    // the record must be dropped.
    if (OsSemWait(&ring.sem) != 0) {
        return;
    }
    char text[OSV_LOG_TEXT_LEN];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Only a negative result drops the record; a text that is too long gives a larger n and is
    // stored cut. The semaphore has to be given back on this path too.
    if (n < 0) {
        OsSemPost(&ring.sem);
        return;
    }
    uint32_t index = ring.index.load(std::memory_order_relaxed);
    if (index >= OSV_LOG_RECORD_NUM) {
        index = 0;
        ring.full.store(1, std::memory_order_relaxed);
    }
    OsvDebugLogRecord &slot = ring.block[index];
    CopyCut(slot.szText, sizeof(slot.szText), text);
    CopyCut(slot.szFunction, sizeof(slot.szFunction), function);
    OsTimeEx now{};
    OsvClockSeam().load(std::memory_order_acquire)->timeOfDay(&now);
    // The broken-down time counts years from 1900 and months from 0, so 100 becomes 2000 and month
    // 0 becomes 1. Negative fields are stored as 0.
    slot.usYear = now.tm_year < 0 ? 0 : static_cast<uint16_t>(now.tm_year + 1900);
    slot.ucMonth = now.tm_mon < 0 ? 0 : Cut8(now.tm_mon + 1);
    slot.ucDay = Cut8(now.tm_mday);
    slot.ucHour = Cut8(now.tm_hour);
    slot.ucMinute = Cut8(now.tm_min);
    slot.ucSecond = Cut8(now.tm_sec);
    slot.usMillisecond = now.tm_msec < 0 ? 0 : static_cast<uint16_t>(now.tm_msec);
    slot.ulLine = line;
    ++index;
    // Filling slot 9999 makes index 10000, which goes back to 0 and marks the ring full.
    if (index >= OSV_LOG_RECORD_NUM) {
        index = 0;
        ring.full.store(1, std::memory_order_relaxed);
    }
    ring.index.store(index, std::memory_order_relaxed);
    OsSemPost(&ring.sem);
}

// Goes back to 0 at each wrap: after 10003 records it gives 3, so it has to be read together with
// OSV_IsLogFull.
uint32_t OSV_GetLogCnt()
{
    return Ring().index.load(std::memory_order_relaxed);
}

uint32_t OSV_IsLogFull()
{
    return Ring().full.load(std::memory_order_relaxed);
}

uint32_t OSV_GetInitFlag()
{
    return Ring().initialised.load(std::memory_order_acquire);
}

OsvDebugLogRecord *OSV_GetVidLogPTR()
{
    return OSV_GetInitFlag() != 0 ? Ring().block : nullptr;
}

OsSem *OSV_GetLogSem()
{
    return OSV_GetInitFlag() != 0 ? &Ring().sem : nullptr;
}

// Does no formatting unless a tap is installed. The text is cut to 255 characters, and a failed
// format does not reach the tap.
void OsvModuleLogTap(uint32_t level, const char *format, ...)
{
    VyraOmLogTap tap = VideoMasterLogTap();
    if (tap == nullptr || format == nullptr) {
        return;
    }
    char text[OSV_LOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(text, sizeof text, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n >= 0) {
        tap(level, text);
    }
}
