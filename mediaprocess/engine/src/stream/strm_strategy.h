// The sender's strategies: the send-rate limits a user's call rate gives by the configured
// mode, the transmit-queue control that lowers the bitrate asked of a video encoder while its
// send queue grows, and the retransmission control that sets each sending instance's
// retransmission count and tells the encoder which residual loss its FEC must cover.
#ifndef STRM_STRATEGY_H
#define STRM_STRATEGY_H

#include <stdint.h>

#include "strm_model.h"

#define STRGY_RATE_MODES 5u
#define STRGY_MULTIPLIER_MIN 100u
#define STRGY_MULTIPLIER_MAX 2000u
#define STRGY_MULTIPLIER_DEFAULT 100u
#define STRGY_TABLE_ROWS 20u
#define STRGY_RTT_DEFAULT 60u
#define STRGY_FEC_ENTRIES 34u
#define STRM_EVENT_SEND_RATE_CTRL 5u
#define STRM_EVENT_FEC_PARAM 6u

// One row of the multiplier table.
struct SendRateMultiplier {
    uint32_t mode;
    uint32_t highestRate; // kbit/s
    uint32_t perSecond;   // percent
    uint32_t per10Ms;     // percent
};
extern const SendRateMultiplier SendRateMultiplierTable[STRGY_TABLE_ROWS];

// The limits of a rate (kbit/s) in a mode; multiplier is mode 4's percentage. 32-bit unsigned,
// truncating: the table's first row of the mode whose highest rate is at least the rate, the
// rate itself when no row matches (modes 2 and 3).
uint32_t StrgySendLimit(uint32_t mode, uint32_t multiplier, uint32_t rate, bool tenMs);
// The same with the mode and multipliers of the configuration (their defaults when unset).
uint32_t StrgyGetMaxSendRate(uint32_t rate);
uint32_t StrgyGetMaxSendRate10Ms(uint32_t rate);
// Recomputes the user's two limits from its call rate. Under the stream lock.
void StrgyUpdateUserLimits(StrmUser *user);
// Setters of the configuration: mode 0 to 4 ("no support mode:%d" and 1 above); multipliers
// each 100 to 2000 ("overrange"), the 10 ms one written first. 0, 1.
uint32_t StrgySetRateLimitMode(uint32_t mode);
// The configured mode and the two multipliers (per second, per 10 ms), defaults when unset.
void StrgyRateLimitSettings(uint32_t *mode, uint32_t *perSecond, uint32_t *per10Ms);
uint32_t StrgySetRateMultipliers(uint32_t perSecond, uint32_t per10Ms);

// ---- Transmit-queue control ----
// (Re)starts the control of the channel with a tick every periodSeconds, run once at once; 0.
uint32_t StrmStrgyInitTxQCtrl(StrgyTxQCtrl *ctrl, StrmChannel *owner, uint32_t periodSeconds);
void StrmStrgyStopTxQCtrl(StrgyTxQCtrl *ctrl);
// A depth sample into the window: 3 samples rising twice move the reduction up, a sample of 0
// moves it down; the position searches by halving towards marked positions.
void StrgyTxQSample(StrgyTxQCtrl *ctrl, uint32_t depth);
void StrgyTxQMove(StrgyTxQCtrl *ctrl, int32_t step);
// One tick (under the stream lock): the instance's smallest queue depth since the last query
// as a sample, then event 5 with the channel's bandwidth reduced.
void StrgyTxQTick(StrgyTxQCtrl *ctrl);

// ---- Retransmission control ----
void StrgyRetransStart(StrgyRetransCtrl *ctrl, StrmUser *user);
void StrgyRetransStop(StrgyRetransCtrl *ctrl);
// One tick (under the stream lock).
void StrgyRetransTick(StrgyRetransCtrl *ctrl);
// A stream's retransmissions for its round-trip time: max(1, 200 / (rtt + 60)).
uint32_t StrgyAvcRetransNum(uint32_t rttMs);
// The loss FEC must still cover (percent) after retransNum retransmissions of a loss.
float StrgyResidualLoss(float lossPercent, double power, bool nack, uint32_t protectionLevel);

// The items of the SVC budget computation, sorted by bitrate in their list.
struct StrgySvcItem {
    uint32_t rtpInstance;
    uint32_t strmNo;
    uint32_t sessionFlag;
    float loss; // percent
    uint32_t bitrate;
    uint32_t retransNum;
    float retransNumLimit;
    uint32_t rounds;
    uint32_t roundsLimit;
    uint32_t rttMs;
};
// The limits an item's round-trip time allows (maxAllowRtt: the instance's, 0 unset).
void StrgySvcItemLimits(StrgySvcItem *item, uint32_t maxAllowRtt);
// The budget loop: raises retransmissions and rounds while the total fits the budget, lowers the
// last item's while it exceeds it by 2 % or more.
void StrgySvcBudget(StrgySvcItem *items, uint32_t n, uint32_t audioBase, uint32_t budget);

// ---- Settings ----
// Level 0 to 2 kept as level + 1 (else 0) for the sending video's protection level.
void StreamSetAntiPktLoss(uint32_t strmNo, uint32_t level);
// The SVC flag of the stream's user, kept in its bandwidth-detection record when it has one.
void StreamSetSvcFlag(uint32_t strmNo, uint8_t flag);
// The FEC record of the last tick as text; the characters written.
uint32_t StrgyFecRecordText(char *text, uint32_t size);

#endif
