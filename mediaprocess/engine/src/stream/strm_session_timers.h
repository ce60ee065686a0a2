// The two periodic timers of a session, started when it is set up and stopped at its release:
// the session second (RTCP network feedback, the jitter update handed to the receive
// instances) and the 13-second SSRC-cross check (traffic lines, crossed streams).
#ifndef STRM_SESSION_TIMERS_H
#define STRM_SESSION_TIMERS_H

#include <stdint.h>

#include "strm_model.h"

#define STRM_SECOND_MS 1000u
#define STRM_CROSS_CHECK_MS 13000u
#define STRM_CROSS_THRESHOLD 130u
#define STRM_CROSS_LOG_MS 600000u

void StrmStartSessionTimers(StrmSession *session);
void StrmStopSessionTimers(StrmSession *session);

// The timers' work, under the stream lock. The session second: RTCP network feedback of each
// RTCP item in use (but flagged items of "byom" and "screen" users), the jitter update of video
// and aux sessions and the jitter handed to each of their receive instances. The cross check:
// each RTP transport's traffic line and, for each stream whose instance saw more than 130 SSRC
// changes, "maybe stream crossed" at most once every 600000 ms per media type.
void StrmSessionSecond(StrmSession *session);
void StrmSessionCrossCheck(StrmSession *session);

// A millisecond clock for the cross check's log throttle (null: the system's); also forgets
// when each media type last logged.
typedef uint32_t (*StrmCrossClock)();
void StrmSetCrossClockForTest(StrmCrossClock clock);

#endif
