/*
 * The engine's loop timers: periodic OS timers whose id is not kept, so they run for the life of
 * the process (the heartbeat timers of the engine manager and the service control task). The OS
 * timer manager is the hosting process's to start. A test replaces the creator and drives the
 * callbacks itself, one tick at a time.
 */
#ifndef AUD_LOOP_TIMER_H
#define AUD_LOOP_TIMER_H

#include <stdint.h>

#include "vyra_os_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A periodic timer of interval10Ms ticks (10 ms each) without arguments: 0, or the OS timer's
 * error (-1). */
int32_t AudCreateLoopTimer(OsTmrCallback callback, uint32_t interval10Ms);

typedef int32_t (*AudLoopTimerCreator)(OsTmrCallback callback, uint32_t interval10Ms, void *context);
/* Replaces the creator (a test's); null puts the OS timer back. */
void AudLoopTimerSetSeam(AudLoopTimerCreator creator, void *context);

#ifdef __cplusplus
}
#endif

#endif /* AUD_LOOP_TIMER_H */
