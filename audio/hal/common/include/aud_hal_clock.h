/* The one clock and sleeper of the HAL common code and its back ends. Tests replace both through
 * AudHalSetClockSeam so that waits of the device layer and the back ends run without sleeping. */
#ifndef AUD_HAL_CLOCK_H
#define AUD_HAL_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudHalClockSeam {
    int64_t (*monotonicNs)(void);    /* CLOCK_MONOTONIC in nanoseconds */
    void (*sleepUs)(uint32_t us);
} AudHalClockSeam;

int64_t AudHalMonotonicNs(void);
void AudHalSleepUs(uint32_t us);
void AudHalSleepMs(uint32_t ms);
/* Sleeps until the monotonic time reaches deadlineNs (at once when it has passed). */
void AudHalSleepUntilNs(int64_t deadlineNs);
/* A steady pace of whole periods on the monotonic clock. Each call sleeps until one period after
 * the previous deadline (the first call counts from now), so that the time the caller spends
 * between calls and the sleeper's lateness are not added to every period; a stall longer than
 * three periods is not caught up. Zero-initialise before the first call. */
typedef struct AudHalPace {
    int64_t deadlineNs;
    int32_t started;
} AudHalPace;
void AudHalPacePeriod(AudHalPace *pace, int64_t periodNs);
/* Null restores the system clock. Test seam. */
void AudHalSetClockSeam(const AudHalClockSeam *seam);

#ifdef __cplusplus
}
#endif

#endif
