/*
 * The engine's one clock and sleeper. Every wait of the engine's tasks (once-a-second failure
 * loops, polls, heartbeats, retries) and every time stamp they take goes through these two calls,
 * so that a test can replace them and run a long wait in no time. Production uses the
 * monotonic clock and a real sleep.
 */
#ifndef AUD_CLOCK_H
#define AUD_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds of the monotonic clock. */
uint64_t AudClockNowMs(void);
/* Sleeps ms milliseconds. */
void AudClockSleepMs(uint32_t ms);

typedef struct AudClockOps {
    uint64_t (*nowMs)(void *context);
    void (*sleepMs)(void *context, uint32_t ms);
    void *context;
} AudClockOps;

/* Replaces the clock and sleeper (a test's); null puts the real ones back. The table must stay
 * valid until it is replaced. */
void AudClockSetSeam(const AudClockOps *ops);

/* Microseconds of the same clock (a replaced clock's milliseconds x 1000), for the short
 * round-trip measurements of the diagnostics. */
uint64_t AudClockNowUs(void);

/* A sleep that an event ends early: AudClockWakeSleepers ends every such sleep begun after the
 * caller read AudClockWakeCount (and one begun after a wake-up that followed that read returns
 * at once), so a task that waits for a condition sleeps until it is announced instead of polling.
 * A replaced sleeper sleeps the full ms (a test's clock runs the wait). 1 when a wake-up ended the
 * sleep, 0 when it ran its full time. */
uint32_t AudClockWakeCount(void);
uint32_t AudClockSleepWakeableMs(uint32_t ms, uint32_t seenWakeCount);
void AudClockWakeSleepers(void);
/* The wakeable sleeps begun since the process started (a test's counter). */
uint32_t AudClockWakeableSleeps(void);

#ifdef __cplusplus
}
#endif

#endif /* AUD_CLOCK_H */
