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

// The 60-second channel log of an enabled stream: its instance's one-line summary. The timer
// starts at the stream's first enable and ends with the channel.
#define STRM_CHANNEL_LOG_PERIOD_MS 60000u
void StrmStartChannelLog(StrmChannel *channel);
void StrmRtpChannelLog(uint32_t strmNo);

// The transport log: a 1000 ms engine timer (running while any user is in use, as the engine's
// transports belong to users) acting on every sixth tick, when each transport's traffic line at its log age goes to the stream log, joined
// by newlines; the lines' counters then start again and each log age grows by 6 s.
#define STRM_STREAM_LOG_TICK_MS 1000u
#define STRM_STREAM_LOG_EVERY 6u
void StrmStartStreamLog();
void StrmStopStreamLog();
// One tick of that timer; true when it wrote the log.
bool StrmWriteStreamLog();
// The lines of one acting tick into text (the characters written), then the counters cleared
// and the ages advanced.
uint32_t StrmStreamLogText(char *text, uint32_t size);
void StrmStreamLogResetForTest();

#endif
