/* Error numbers and clocks. */
#include "vyra_common.h"

#include <cerrno>
#include <cstring>
#include <ctime>

extern "C" {

// errno belongs to the calling thread, so these calls neither see nor change the number of another
// thread.
VYRA_COMMON_API int KSOP_GetLastErr(void) { return errno; }
VYRA_COMMON_API void KSOP_SetLastErr(int number) { errno = number; }
VYRA_COMMON_API int KSOP_GetLastSocketErr(void) { return errno; }

VYRA_COMMON_API int KSOP_StrError_S(char *buffer, size_t size, int number)
{
    if (buffer == nullptr || size == 0) {
        return EINVAL;
    }
    char tmp[256];
    // This is the GNU form, which returns the text and may leave tmp unused, so only the returned
    // pointer is read.
    const char *text = strerror_r(number, tmp, sizeof(tmp));
    size_t n = std::strlen(text);
    // A text that just fills the buffer has no room for its NUL and is cut too: with size 4, three
    // characters remain and ERANGE is returned.
    if (n >= size) {
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
        return ERANGE;
    }
    std::memcpy(buffer, text, n + 1);
    return 0;
}

VYRA_COMMON_API uint64_t KSOP_GetSystemTime(void)
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

VYRA_COMMON_API uint32_t KSOP_GetSysTimeSec(void)
{
    return static_cast<uint32_t>(std::time(nullptr));
}

VYRA_COMMON_API uint32_t KSOP_GetSysRunTime(void)
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
    // The count wraps to 0 after 2^32 ms, about 49.7 days, so two readings are to be compared by
    // their unsigned difference.
    return static_cast<uint32_t>(ms);
}

VYRA_COMMON_API uint32_t KSOP_GetSysRunTimeSec(void) { return KSOP_GetSysRunTime() / 1000u; }

VYRA_COMMON_API int KSOP_GmTime_S(struct tm *out, const int32_t *seconds)
{
    if (out == nullptr || seconds == nullptr) {
        return -1;
    }
    time_t t = *seconds;
    // Cleared so that a number left by an earlier call is not returned as the reason for this
    // failure.
    errno = 0;
    if (gmtime_r(&t, out) == nullptr) {
        return errno != 0 ? errno : EINVAL;
    }
    return 0;
}

} // extern "C"
