// Bandwidth detection of a user: the adaptation record and its one-second user-parameter timer
// while the user parameters switch detection on, the period's input gathered from the user's
// sessions, and the flow-control requests raised as engine event 3.
#ifndef STRM_BWDETECT_H
#define STRM_BWDETECT_H

#include <mutex>
#include <stdint.h>

#include "strm_bwadapt.h"
#include "strm_model.h"

#define STRM_BD_PERIOD_MS 1000u

// The leaf lock of a user's delay estimators (its sessions' and channels') and adaptation record.
// The receive notification estimates the delay and samples it into the record under a
// transport's lock, without the stream lock (taking it there would invert the lock order), so
// every other use of them holds this lock as well, taken last: no other lock is taken while it
// is held.
std::mutex &StrmBdLeafLock(const StrmUser *user);

// Detection on: the record (made when missing) and the timer; off: both gone. Under the lock.
void StrmBdDetectSwitch(StrmUser *user, bool on);
// The period's input of the user (the bandwidth snapshot).
StrgyPeriodInput StrmBdDetectSnapshot(const StrmUser *user);
// One second of the user's detection: the snapshot into the tick. Under the lock.
void StrmBdDetectTick(StrmUser *user);

// Delay and jitter another engine measured for a stream: the fixed jitter and the extra value go
// to every receiving audio instance of that number, and the values into the user's adaptation
// record when it has one. 0, or 1 "Not found userid".
uint32_t StrmStrgyExternalDelayAndJitter(uint32_t strmNo, int32_t totalDelay, int32_t fixedDelay, int32_t fixedJitter,
                                         int32_t currentJitter, uint32_t extra);

// The adaptation state of a user as text for the debug shell: "\r\nmax user Id %u, but input %u"
// above the last user id, "\r\nuser %u is not running" for a user not in use (or without
// detection); the characters written.
uint32_t StrmBdDetectText(uint32_t userId, char *text, uint32_t size);

#endif
