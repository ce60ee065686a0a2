/*
 * Test seams of the timer library: drive the tick of either service by hand and read
 * internal counters, so that long waits are tested without sleeping through them. Not
 * part of the public interface.
 */
#ifndef VYRA_OS_TIMER_SEAM_H
#define VYRA_OS_TIMER_SEAM_H

#include <stdint.h>

namespace vyra_timer {

/* ---- Timer manager ---- */
/* On: the tick thread stops ticking (returns once it is parked); ticks come only from
 * ManagerTickOnce. Off: the tick thread ticks again. */
void ManagerSetManualTickForTest(bool manual);
/* One tick, exactly as the tick thread runs it (expired callbacks go to the consumer). */
void ManagerTickOnce();
/* The tick counter, with the ticks the tick thread slept through counted. */
uint32_t ManagerCurTimeForTest();
/* The tick thread's clock in microseconds (null: the monotonic clock). It sleeps to the
 * next tick with work on this clock; after moving a fake clock, ManagerClockMovedForTest
 * makes it look again, as the passing time would. */
void ManagerSetClockSeam(uint64_t (*nowUs)());
void ManagerClockMovedForTest();
/* Waits (bounded) until the tick thread sleeps for a deadline still ahead of its clock. */
bool ManagerWaitSleepingForTest();
/* Ticks from the counter to the tick the thread sleeps for. */
uint32_t ManagerSleepTicksForTest();
/* How often the thread keeping time (the idle consumer, or the tick thread standing in for
 * it) came out of a wait for the next tick. */
uint64_t ManagerTickWakeCountForTest();
/* How often the tick thread woke from its standby while the consumer kept time, and how
 * often of those it took the time over from a callback running past a period. */
uint64_t ManagerStandbyWakeCountForTest();
/* Waits (bounded) as ManagerWaitSleepingForTest; true when the thread that then sleeps for
 * the next tick is the consumer. */
bool ManagerKeeperIsConsumerForTest();
uint64_t ManagerTakeOverCountForTest();
uint32_t ManagerPeriodMsForTest();
uint32_t ManagerTimerCountForTest();
bool ManagerPlatformTimerRunningForTest();
bool ManagerConsumerRunningForTest();
uint32_t ManagerPushCountForTest();
uint32_t ManagerPopCountForTest();
uint32_t ManagerLateCountForTest();
/* Dispatches thrown away: ring full past the wait time, or no consumer. */
uint64_t ManagerDroppedCountForTest();
/* Pending dispatches in the ring. */
uint32_t ManagerPendingCountForTest();

/* ---- Relative and absolute timers ---- */
/* On: the timer thread rounds only when PetimerStepForTest asks (takes effect at its next round).
 * Set it before the thread starts for exact tick counts. */
void PetimerSetManualTicksForTest(bool manual);
/* Runs `rounds` rounds on the timer thread, each advancing the hooks by `ticksPerRound`
 * ticks, and returns when they are done; false when the thread is not running. */
bool PetimerStepForTest(uint32_t rounds, uint32_t ticksPerRound);
/* Wall-clock seconds for absolute timers (null: the system clock). */
void PetimerSetWallClockSeam(int64_t (*clock)());
/* One round of the real thread: the sleep before it and the ticks it adds. */
uint32_t PetimerRoundWaitUs(uint32_t elapsedMs);
int32_t PetimerRoundExtraTicks(uint32_t elapsedMs, int32_t *drift);
/* Ticks a relative interval takes. */
uint32_t RelTimerTicks(uint32_t intervalMs);
uint32_t RelTimerLiveCountForTest();
/* The thread's timed rounds (its wake-ups) and how often it parked because nothing
 * needed a tick; parked: waiting without a deadline. */
uint64_t PetimerRoundCountForTest();
uint64_t PetimerParkCountForTest();
bool PetimerParkedForTest();
/* Waits (bounded) until the thread is parked and has parked at least `parks` times. */
bool PetimerWaitParkedForTest(uint64_t parks);
/* Waits (bounded) until the thread sleeps in one wait through at least `minTicks` ticks. */
bool PetimerWaitSleepingForTest(uint32_t minTicks);
/* The relative wheel's tick index; read it on the timer thread (in a callback). */
uint32_t RelTickIndexForTest();
uint32_t AbsTimerLiveCountForTest();
bool PetimerRunningForTest();

}  // namespace vyra_timer

#endif
