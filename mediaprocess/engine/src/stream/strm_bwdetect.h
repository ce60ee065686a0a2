// Bandwidth detection of a user: the adaptation record and its one-second user-parameter timer
// while the user parameters switch detection on, the period's input gathered from the user's
// sessions, and the flow-control requests raised as engine event 3.
#ifndef STRM_BWDETECT_H
#define STRM_BWDETECT_H

#include <stdint.h>

#include "strm_bwadapt.h"
#include "strm_model.h"

#define STRM_BD_PERIOD_MS 1000u

// Detection on: the record (made when missing) and the timer; off: both gone. Under the lock.
void StrmBdDetectSwitch(StrmUser *user, bool on);
// The period's input of the user (the bandwidth snapshot).
StrgyPeriodInput StrmBdDetectSnapshot(const StrmUser *user);
// One second of the user's detection: the snapshot into the tick. Under the lock.
void StrmBdDetectTick(StrmUser *user);

#endif
