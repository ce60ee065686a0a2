// The per-second loss and rate history of each user and its 20-second loss summary.
#ifndef STRM_STATS_H
#define STRM_STATS_H

#include <stddef.h>
#include <stdint.h>

#include "strm_model.h"

#define STRM_STAT_PERIOD_MS 1000u

// An instance's last finished second.
struct StrmSecondFigures {
    uint32_t packets;
    uint32_t lost;
    uint32_t expected;
    uint32_t bytes;
    uint32_t lossPercent;
};
bool StrmInstanceLastSecond(uint32_t rtpInstance, StrmSecondFigures *out);

// The user's one-second statistics timer, from its allocation to its release.
void StrmStartStatTimer(StrmUser *user);
void StrmStopStatTimer(StrmUser *user);
// One second (the timer's work, under the stream lock): each session's receive and send loss,
// receive rate and active receive streams into the next slot; with 20 slots filled the summary
// is written and the history starts again.
void StrmStatSecond(StrmUser *user);
// The summary line of one session ("user:%s %s latest %d seconds loss:" and an entry per second
// with loss): the characters written, 0 when no second had loss; *overThreshold tells whether a
// second's loss exceeded the application type's threshold.
size_t StrmLossSummaryLine(const StrmUser *user, uint32_t session, char *out, size_t size, bool *overThreshold);
// The summary of every session of the user ("rdc" users never write one), as "[loss] %s".
void StrmPrintLossSummary(const StrmUser *user);

#endif
