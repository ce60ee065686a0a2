/*
 * Clocks and calendar conversions: wall-clock time in seconds, milliseconds and
 * microseconds, a monotonic run time, local and UTC broken-down time, formatting, the
 * time zone, and setting the system time.
 *
 * Every Os* call forwards to the exported platform step of the same name with "Adapt"
 * appended (OsLocalTime -> OsLocalTimeAdapt); a port replaces only those steps.
 *
 * The calendar record is the runtime's broken-down time (struct tm): second, minute,
 * hour, day of month, month 0..11, years since 1900, weekday, day of the year, daylight
 * flag, each a signed 32-bit field in that order.
 */
#ifndef VYRA_OS_TIME_H
#define VYRA_OS_TIME_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "libvyra_os_time_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Time of day: seconds since 1970 and microseconds 0..999999, 32 bits each. The seconds
 * are unsigned so the record holds until 2106. */
typedef struct {
    uint32_t tv_sec;
    uint32_t tv_usec;
} OsTimeVal;

/* Time zone: minutes east of UTC (standard time, the daylight shift not included), then
 * 0 standard time, 1 daylight time, -1 when it cannot be told. */
typedef struct {
    int32_t tz_minuteseast;
    int32_t tz_dsttime;
} OsTimeZone;

/* Extended time (UTC), as filled by OsGetTimeEx. */
typedef struct {
    int32_t tm_msec; /* 0..999 */
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;
    int32_t tm_mon;  /* 0..11 */
    int32_t tm_year; /* years since 1900 */
} OsTimeEx;

/* Settable local time, for OsSetSysTime and OsIsValidSysTime; -1 in a field stands for
 * any value in validation. */
typedef struct {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;     /* 1..31 */
    int32_t month;   /* 1..12 */
    int32_t year;    /* full year, 1970 or later */
    int32_t weekDay; /* low 16 bits used */
} OsSysTime;

#ifdef __cplusplus
static_assert(sizeof(OsTimeVal) == 8, "time of day is two 32-bit words");
static_assert(sizeof(OsTimeZone) == 8, "time zone is two 32-bit words");
static_assert(sizeof(OsTimeEx) == 28, "extended time is seven 32-bit words");
static_assert(sizeof(OsSysTime) == 28, "settable time is seven 32-bit words");
#else
_Static_assert(sizeof(OsTimeVal) == 8, "time of day is two 32-bit words");
_Static_assert(sizeof(OsTimeZone) == 8, "time zone is two 32-bit words");
_Static_assert(sizeof(OsTimeEx) == 28, "extended time is seven 32-bit words");
_Static_assert(sizeof(OsSysTime) == 28, "settable time is seven 32-bit words");
#endif

/* Wall-clock seconds since 1970. */
VYRA_OS_TIME_API int64_t OsGetSysTimeSec(void);
/* Wall-clock milliseconds since 1970. */
VYRA_OS_TIME_API uint64_t OsGetSystemTime(void);
/* Fills tv (and tz when not null) from the precise system time; 0 (-1 for a null tv). */
VYRA_OS_TIME_API int OsGetTimeOfDay(OsTimeVal *tv, OsTimeZone *tz);
/* Milliseconds of the monotonic clock, 32-bit, wrapping after about 49.7 days: measure
 * intervals as the unsigned 32-bit difference of two readings. */
VYRA_OS_TIME_API uint32_t OsGetSysRunTime(void);
/* Seconds of the monotonic clock. */
VYRA_OS_TIME_API uint64_t OsGetSysRunTimeSec(void);
/* The current UTC time written into tm; tm, or null for a null tm or a failure. */
VYRA_OS_TIME_API struct tm *OsGetTime(struct tm *tm);
/* The current UTC time with milliseconds; nothing for null. */
VYRA_OS_TIME_API void OsGetTimeEx(OsTimeEx *t);
/* The runtime's shared calendar record (local or UTC), or null for a null argument. */
VYRA_OS_TIME_API struct tm *OsLocalTime(const int64_t *seconds);
VYRA_OS_TIME_API struct tm *OsGmTime(const int64_t *seconds);
/* The filled record, or null for a null argument or a failure. */
VYRA_OS_TIME_API struct tm *OsLocalTimeS(struct tm *tm, const int64_t *seconds);
VYRA_OS_TIME_API struct tm *OsGmTimeS(struct tm *tm, const int64_t *seconds);
/* Seconds of a local calendar record (normalised in place), or 0 for null. */
VYRA_OS_TIME_API int64_t OsMkTime(struct tm *tm);
/* Characters written; 0 for a null buffer or record (or a text that does not fit); -1
 * for a null or empty format. */
VYRA_OS_TIME_API int OsStrFtime(char *buf, size_t size, const char *format, const struct tm *tm);
/* The runtime's shared text, or null. */
VYRA_OS_TIME_API char *OsAscTime(const struct tm *tm);
VYRA_OS_TIME_API char *OsCTime(const int64_t *seconds);
/* 0; EINVAL for a record that cannot be shown, ERANGE for a buffer under 26 bytes (the
 * buffer is then emptied); -1 for null arguments. */
VYRA_OS_TIME_API int OsAscTimeS(const struct tm *tm, char *buf, size_t size);
VYRA_OS_TIME_API int OsCTimeS(const int64_t *seconds, char *buf, size_t size);
/* The current bias in minutes: UTC minus local time, daylight shift included. */
VYRA_OS_TIME_API int OsGetTimezone(void);
/* Sets the standard bias (minutes, UTC minus local) of this process's time zone (its TZ
 * variable; the machine's zone is left alone); the new zone has no daylight time. It
 * changes the environment, so call it before other threads read the time. 0, or -1 for
 * a bias outside a day. */
VYRA_OS_TIME_API int OsSetTimezone(int bias);
/* Sets the system clock to the local time of t; 0, or -1 for an invalid record, a field
 * left at -1 or a refused change (an unprivileged process is refused). */
VYRA_OS_TIME_API int OsSetSysTime(const OsSysTime *t);
/* 1 valid, 0 invalid or null. */
VYRA_OS_TIME_API int OsIsValidSysTime(const OsSysTime *t);
/* Days in month (1..12) of year (-1: any year, so February has 29); 31 for other months. */
VYRA_OS_TIME_API int OsMaxDate(int year, int month);

/* ---- Platform steps (one per call above; a port replaces these) -------------------- */

VYRA_OS_TIME_API int64_t OsGetSysTimeSecAdapt(void);
VYRA_OS_TIME_API uint64_t OsGetSystemTimeAdapt(void);
VYRA_OS_TIME_API int OsGetTimeOfDayAdapt(OsTimeVal *tv, OsTimeZone *tz);
VYRA_OS_TIME_API uint32_t OsGetSysRunTimeAdapt(void);
VYRA_OS_TIME_API uint64_t OsGetSysRunTimeSecAdapt(void);
VYRA_OS_TIME_API struct tm *OsGetTimeAdapt(struct tm *tm);
VYRA_OS_TIME_API void OsGetTimeExAdapt(OsTimeEx *t);
VYRA_OS_TIME_API struct tm *OsLocalTimeAdapt(const int64_t *seconds);
VYRA_OS_TIME_API struct tm *OsGmTimeAdapt(const int64_t *seconds);
VYRA_OS_TIME_API struct tm *OsLocalTimeSAdapt(struct tm *tm, const int64_t *seconds);
VYRA_OS_TIME_API struct tm *OsGmTimeSAdapt(struct tm *tm, const int64_t *seconds);
VYRA_OS_TIME_API int64_t OsMkTimeAdapt(struct tm *tm);
VYRA_OS_TIME_API int OsStrFtimeAdapt(char *buf, size_t size, const char *format, const struct tm *tm);
VYRA_OS_TIME_API char *OsAscTimeAdapt(const struct tm *tm);
VYRA_OS_TIME_API char *OsCTimeAdapt(const int64_t *seconds);
VYRA_OS_TIME_API int OsAscTimeSAdapt(const struct tm *tm, char *buf, size_t size);
VYRA_OS_TIME_API int OsCTimeSAdapt(const int64_t *seconds, char *buf, size_t size);
VYRA_OS_TIME_API int OsGetTimezoneAdapt(void);
VYRA_OS_TIME_API int OsSetTimezoneAdapt(int bias);
VYRA_OS_TIME_API int OsSetSysTimeAdapt(const OsSysTime *t);
VYRA_OS_TIME_API int OsIsValidSysTimeAdapt(const OsSysTime *t);
VYRA_OS_TIME_API int OsMaxDateAdapt(int year, int month);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_TIME_H */
