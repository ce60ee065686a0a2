// The exported time calls: argument checks that fix a result, then the platform step.
#include "vyra_os_time.h"

extern "C" {

// Settles the argument cases that have a fixed result and hands the rest to the platform steps.
// The Linux steps use their pointers without a null test, apart from the optional zone in
// OsGetTimeOfDay, so these checks are what keeps null away from them. No state is kept here.
// Setting the clock also passes through the validity check first.
int64_t OsGetSysTimeSec(void) { return OsGetSysTimeSecAdapt(); }

uint64_t OsGetSystemTime(void) { return OsGetSystemTimeAdapt(); }

int OsGetTimeOfDay(OsTimeVal *tv, OsTimeZone *tz)
{
    // Only the time is required; a null tz goes on to the step, which skips the zone.
    if (tv == nullptr) {
        return -1;
    }
    return OsGetTimeOfDayAdapt(tv, tz);
}

uint32_t OsGetSysRunTime(void) { return OsGetSysRunTimeAdapt(); }

uint64_t OsGetSysRunTimeSec(void) { return OsGetSysRunTimeSecAdapt(); }

struct tm *OsGetTime(struct tm *tm)
{
    if (tm == nullptr) {
        return nullptr;
    }
    return OsGetTimeAdapt(tm);
}

void OsGetTimeEx(OsTimeEx *t)
{
    if (t != nullptr) {
        OsGetTimeExAdapt(t);
    }
}

struct tm *OsLocalTime(const int64_t *seconds)
{
    return seconds == nullptr ? nullptr : OsLocalTimeAdapt(seconds);
}

struct tm *OsGmTime(const int64_t *seconds)
{
    return seconds == nullptr ? nullptr : OsGmTimeAdapt(seconds);
}

struct tm *OsLocalTimeS(struct tm *tm, const int64_t *seconds)
{
    if (tm == nullptr || seconds == nullptr) {
        return nullptr;
    }
    return OsLocalTimeSAdapt(tm, seconds);
}

struct tm *OsGmTimeS(struct tm *tm, const int64_t *seconds)
{
    if (tm == nullptr || seconds == nullptr) {
        return nullptr;
    }
    return OsGmTimeSAdapt(tm, seconds);
}

int64_t OsMkTime(struct tm *tm)
{
    return tm == nullptr ? 0 : OsMkTimeAdapt(tm);
}

int OsStrFtime(char *buf, size_t size, const char *format, const struct tm *tm)
{
    // Checked before the format, so a null buffer together with a null format gives 0, not -1.
    if (buf == nullptr || tm == nullptr) {
        return 0;
    }
    if (format == nullptr || format[0] == '\0') {
        return -1;
    }
    return OsStrFtimeAdapt(buf, size, format, tm);
}

char *OsAscTime(const struct tm *tm)
{
    return tm == nullptr ? nullptr : OsAscTimeAdapt(tm);
}

char *OsCTime(const int64_t *seconds)
{
    return seconds == nullptr ? nullptr : OsCTimeAdapt(seconds);
}

int OsAscTimeS(const struct tm *tm, char *buf, size_t size)
{
    if (tm == nullptr || buf == nullptr) {
        return -1;
    }
    return OsAscTimeSAdapt(tm, buf, size);
}

int OsCTimeS(const int64_t *seconds, char *buf, size_t size)
{
    if (seconds == nullptr || buf == nullptr) {
        return -1;
    }
    return OsCTimeSAdapt(seconds, buf, size);
}

int OsGetTimezone(void) { return OsGetTimezoneAdapt(); }

int OsSetTimezone(int bias) { return OsSetTimezoneAdapt(bias); }

int OsSetSysTime(const OsSysTime *t)
{
    // Also catches null, for which the validity check returns 0. Fields of -1 count as valid here
    // and are refused by the step.
    if (OsIsValidSysTime(t) != 1) {
        return -1;
    }
    return OsSetSysTimeAdapt(t);
}

int OsIsValidSysTime(const OsSysTime *t)
{
    if (t == nullptr) {
        return 0;
    }
    return OsIsValidSysTimeAdapt(t);
}

int OsMaxDate(int year, int month) { return OsMaxDateAdapt(year, month); }

}  // extern "C"
