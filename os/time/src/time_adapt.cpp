// Platform steps of the time library on Linux: CLOCK_REALTIME for the wall clock,
// CLOCK_MONOTONIC for run time, the C runtime for calendar conversions.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "time_seam.h"
#include "vyra_os_time.h"

namespace {

// Reads the system clocks and converts between seconds, calendar records and text through the C
// runtime. Readings go through one helper, and the text calls with a caller's buffer share one
// bounded copy. Two things are shared between threads: the replaceable function that sets the
// clock, held in an atomic, and the process's TZ variable, whose changes take a mutex. Pointers
// are expected to be checked by the caller, except the optional time zone.
constexpr int kMinutesPerDay = 24 * 60;
/* asctime's text is 26 bytes with its newline and terminator. */
constexpr size_t kAscTimeLen = 26;

// Default clock setter. Whatever the cause of a failure, the result is -1; errno still tells why.
int RealSetClock(const struct timespec *wall)
{
    return clock_settime(CLOCK_REALTIME, wall) == 0 ? 0 : -1;
}

// Atomic, so the function can be swapped while another thread sets the time.
std::atomic<vyra::os_time::SetClockFn> g_setClock{RealSetClock};

/* Serialises changes of the process's TZ variable against each other. */
std::mutex g_tzMutex;

struct timespec Now(clockid_t clock)
{
    // Zeroed first, so a failed reading comes out as time 0 and not as stray memory.
    struct timespec ts {};
    clock_gettime(clock, &ts);
    return ts;
}

bool IsLeapYear(int year)
{
    // 2000 is a leap year through the 400 rule, 1900 is not, 2024 is by the 4 rule.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* Copies text into buf when it fits; otherwise empties buf and returns ERANGE. */
int CopyTimeText(const char *text, char *buf, size_t size)
{
    size_t len = strlen(text);
    // With no room at all, not even a terminator may be written, so buf stays untouched.
    if (size == 0) {
        return ERANGE;
    }
    // Under 26 bytes is refused even if the text would fit. The second test protects the memcpy
    // from a text longer than the buffer.
    if (size < kAscTimeLen || len + 1 > size) {
        buf[0] = '\0';
        return ERANGE;
    }
    memcpy(buf, text, len + 1);
    return 0;
}

int AscTimeInto(const struct tm *tm, char *buf, size_t size)
{
    char text[64];
    // The text is built in a local buffer first, so the caller's buffer receives a whole text or
    // an empty one.
    if (asctime_r(tm, text) == nullptr) {
        if (size > 0) {
            buf[0] = '\0';
        }
        return EINVAL;
    }
    return CopyTimeText(text, buf, size);
}

}  // namespace

namespace vyra::os_time {

SetClockFn SetClockSeam(SetClockFn fn)
{
    // Swaps and fetches the previous function in one step, so the caller can put it back later.
    // Null restores the real setter, so the stored pointer is not null.
    return g_setClock.exchange(fn != nullptr ? fn : RealSetClock);
}

}  // namespace vyra::os_time

extern "C" {

int64_t OsGetSysTimeSecAdapt(void)
{
    return static_cast<int64_t>(Now(CLOCK_REALTIME).tv_sec);
}

uint64_t OsGetSystemTimeAdapt(void)
{
    struct timespec ts = Now(CLOCK_REALTIME);
    // Widened before multiplying. For example, 12 s and 345678901 ns give 12000 + 345 = 12345 ms.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int OsGetTimeOfDayAdapt(OsTimeVal *tv, OsTimeZone *tz)
{
    struct timespec ts = Now(CLOCK_REALTIME);
    tv->tv_sec = static_cast<uint32_t>(ts.tv_sec);
    tv->tv_usec = static_cast<uint32_t>(ts.tv_nsec / 1000);
    if (tz != nullptr) {
        struct tm local {};
        time_t secs = ts.tv_sec;
        // Must come before timezone is read, since localtime_r is not required to load the zone.
        // One hour east gives timezone -3600, so 3600 / 60 = 60 minutes.
        tzset();
        /* timezone holds the standard offset (seconds west) once tzset has run. */
        tz->tz_minuteseast = static_cast<int32_t>(-timezone / 60);
        if (localtime_r(&secs, &local) == nullptr || local.tm_isdst < 0) {
            tz->tz_dsttime = -1;
        } else {
            tz->tz_dsttime = local.tm_isdst > 0 ? 1 : 0;
        }
    }
    return 0;
}

uint32_t OsGetSysRunTimeAdapt(void)
{
    struct timespec ts = Now(CLOCK_MONOTONIC);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits. An unsigned difference stays right across the wrap: from 4294967290
    // to 5 is 11 ms.
    return static_cast<uint32_t>(ms);
}

uint64_t OsGetSysRunTimeSecAdapt(void)
{
    return static_cast<uint64_t>(Now(CLOCK_MONOTONIC).tv_sec);
}

struct tm *OsGetTimeAdapt(struct tm *tm)
{
    time_t secs = Now(CLOCK_REALTIME).tv_sec;
    return gmtime_r(&secs, tm);
}

void OsGetTimeExAdapt(OsTimeEx *t)
{
    struct timespec ts = Now(CLOCK_REALTIME);
    struct tm utc {};
    // Seconds and milliseconds come from the same reading; two readings could fall on either side
    // of a second's change.
    time_t secs = ts.tv_sec;
    if (gmtime_r(&secs, &utc) == nullptr) {
        // There is no result to report a failure with, so the record is zeroed instead of left
        // unset.
        memset(t, 0, sizeof(*t));
        return;
    }
    t->tm_msec = static_cast<int32_t>(ts.tv_nsec / 1000000);
    t->tm_sec = utc.tm_sec;
    t->tm_min = utc.tm_min;
    t->tm_hour = utc.tm_hour;
    t->tm_mday = utc.tm_mday;
    t->tm_mon = utc.tm_mon;
    t->tm_year = utc.tm_year;
}

struct tm *OsLocalTimeAdapt(const int64_t *seconds)
{
    time_t secs = static_cast<time_t>(*seconds);
    // The record belongs to the runtime and is overwritten by later calls of this family, so
    // callers must copy what they want to keep.
    return localtime(&secs);
}

struct tm *OsGmTimeAdapt(const int64_t *seconds)
{
    time_t secs = static_cast<time_t>(*seconds);
    return gmtime(&secs);
}

struct tm *OsLocalTimeSAdapt(struct tm *tm, const int64_t *seconds)
{
    time_t secs = static_cast<time_t>(*seconds);
    return localtime_r(&secs, tm);
}

struct tm *OsGmTimeSAdapt(struct tm *tm, const int64_t *seconds)
{
    time_t secs = static_cast<time_t>(*seconds);
    return gmtime_r(&secs, tm);
}

int64_t OsMkTimeAdapt(struct tm *tm)
{
    // mktime also corrects the record in place, and its -1 for a failure is passed on.
    return static_cast<int64_t>(mktime(tm));
}

int OsStrFtimeAdapt(char *buf, size_t size, const char *format, const struct tm *tm)
{
    return static_cast<int>(strftime(buf, size, format, tm));
}

char *OsAscTimeAdapt(const struct tm *tm)
{
    return asctime(tm);
}

char *OsCTimeAdapt(const int64_t *seconds)
{
    time_t secs = static_cast<time_t>(*seconds);
    return ctime(&secs);
}

int OsAscTimeSAdapt(const struct tm *tm, char *buf, size_t size)
{
    return AscTimeInto(tm, buf, size);
}

int OsCTimeSAdapt(const int64_t *seconds, char *buf, size_t size)
{
    // A private record, so the runtime's shared one is not disturbed.
    struct tm local {};
    time_t secs = static_cast<time_t>(*seconds);
    if (localtime_r(&secs, &local) == nullptr) {
        if (size > 0) {
            buf[0] = '\0';
        }
        return EINVAL;
    }
    return AscTimeInto(&local, buf, size);
}

int OsGetTimezoneAdapt(void)
{
    struct tm local {};
    time_t secs = Now(CLOCK_REALTIME).tv_sec;
    if (localtime_r(&secs, &local) == nullptr) {
        return 0;
    }
    // tm_gmtoff counts seconds east with daylight shift, hence the sign change: 7200 gives -120.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

/*
 * The zone is the process's own (its TZ variable), never the machine's: changing the
 * machine's zone would reach every other program. The new zone has the given standard
 * bias and no daylight time.
 */
int OsSetTimezoneAdapt(int bias)
{
    // A whole day is already too much: 1439 is accepted, 1440 is not.
    if (bias <= -kMinutesPerDay || bias >= kMinutesPerDay) {
        return -1;
    }
    // The name in the zone text carries the sign of the eastward offset, the rule after it the
    // sign of the bias. A bias of -330 gives "<+0530>-05:30".
    int east = -bias;
    int absEast = east < 0 ? -east : east;
    int absBias = bias < 0 ? -bias : bias;
    char zone[48];
    /* POSIX zone text: "<+0800>-08:00" names the zone and gives UTC minus local. */
    int n = snprintf(zone, sizeof(zone), "<%c%02d%02d>%c%02d:%02d", east < 0 ? '-' : '+',
                     absEast / 60, absEast % 60, bias < 0 ? '-' : '+', absBias / 60,
                     absBias % 60);
    // snprintf returns the length without the terminator, so a value equal to the buffer size
    // already means a cut text.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(zone)) {
        return -1;
    }
    // Held over both setenv and tzset, so two callers cannot mix one's variable with the other's
    // reload.
    std::lock_guard<std::mutex> lock(g_tzMutex);
    if (setenv("TZ", zone, 1) != 0) {
        return -1;
    }
    tzset();
    return 0;
}

int OsSetSysTimeAdapt(const OsSysTime *t)
{
    /* A field left open (-1) cannot be set. */
    if (t->second < 0 || t->minute < 0 || t->hour < 0 || t->day < 0 || t->month < 0 ||
        t->year < 0) {
        return -1;
    }
    struct tm local {};
    local.tm_sec = t->second;
    local.tm_min = t->minute;
    local.tm_hour = t->hour;
    local.tm_mday = t->day;
    // The runtime counts months from 0 and years from 1900: month 1 of 2024 becomes 0 and 124.
    local.tm_mon = t->month - 1;
    local.tm_year = t->year - 1900;
    local.tm_wday = t->weekDay & 0xFFFF;
    // Lets mktime work out whether daylight time applies on that date.
    local.tm_isdst = -1;
    time_t secs = mktime(&local);
    if (secs == static_cast<time_t>(-1)) {
        return -1;
    }
    struct timespec wall {};
    wall.tv_sec = secs;
    wall.tv_nsec = 0;
    return g_setClock.load()(&wall) == 0 ? 0 : -1;
}

int OsIsValidSysTimeAdapt(const OsSysTime *t)
{
    if (t->year < 1970 && t->year != -1) {
        return 0;
    }
    if (t->day <= 0 && t->day != -1) {
        return 0;
    }
    if ((t->month < 1 || t->month > 12) && t->month != -1) {
        return 0;
    }
    if (t->hour < -1 || t->hour > 23 || t->minute < -1 || t->minute > 59 || t->second < -1 ||
        t->second > 59) {
        return 0;
    }
    // Comes after the month check, because OsMaxDateAdapt answers 31 for an unknown month. 29
    // February 2023 fails against 28; with year -1 it passes against 29.
    if (t->day != -1 && t->day > OsMaxDateAdapt(t->year, t->month)) {
        return 0;
    }
    return 1;
}

int OsMaxDateAdapt(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return (year == -1 || IsLeapYear(year)) ? 29 : 28;
    default:
        return 31;
    }
}

}  // extern "C"
