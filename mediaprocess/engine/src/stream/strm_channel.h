// Stream channel parameters and the channel's RTP instance: values stored in the channel and
// applied to the instance at once when it exists (at enable otherwise), the instance's creation,
// the SSRC rules, the per-media set-up of an enabled stream and the disable steps.
#ifndef STRM_CHANNEL_H
#define STRM_CHANNEL_H

#include <stdint.h>

#include "strm_model.h"

// Setters: 0, or 1 for an unknown or released stream.
uint32_t StreamSetPayloadType(uint32_t strmNo, uint8_t pt);
uint32_t StreamSetExemptPayloadType(uint32_t strmNo, uint8_t pt);
// A send stream's bandwidth above its user's maximum raises that maximum.
uint32_t StreamSetBandwidth(uint32_t strmNo, uint32_t kbps);
// A clock rate of 0 keeps the one set.
uint32_t StreamSetJitterAndClock(uint32_t strmNo, uint32_t jitterMs, uint32_t clockRate);
uint32_t StreamSetTransportKind(uint32_t strmNo, uint32_t kind);
// Retransmission of the stream's session: NACK and ARQ switches and the retransmission time.
uint32_t StreamSetRetrans(uint32_t strmNo, uint8_t nack, uint8_t arq);
// The send-timing extension id of a direction of the stream's session.
uint32_t StreamSetRtpBit1x(uint32_t strmNo, uint32_t direction, uint32_t extId);
// Stored when non-zero or while none is set; 0, or 1 "Not found userid %u".
uint32_t StreamSetMaxUserBandwidth(uint32_t userId, uint32_t kbps);
uint32_t StreamSsnSetBandwidth(uint32_t userId, uint32_t mediaType, uint32_t kbps);

// The recovery delay of a configured stream: a receive stream of a "screen" user waits level ms
// (100 for 0) before asking again, a send stream of one retransmits for level ms with both
// retransmission flags on; every other stream gets 0. Level 0 also applies the network
// adaptation's delay and retransmission count, another level only its count.
void StreamSetRecoverDelay(uint32_t strmNo, uint32_t level);
// Creates the channel's RTP instance when it has none.
void StreamCreateRtpChannel(uint32_t strmNo);
// 0 or the instance's result, 1 for an unknown stream. Nothing happens unless fixed is set or
// the channel has an SSRC already.
uint32_t StreamSetSSRC(uint32_t strmNo, uint32_t ssrc, uint8_t fixed);
// 0, or 1 for an invalid or unknown stream or a released channel.
uint32_t StreamDisableStrm(uint32_t strmNo, uint32_t deleting);
// A video send stream of product mode 0 takes over a fixed SSRC another send stream of its
// session holds, with that stream's timestamp and sequence, so the SSRC moves without a jump.
void StreamRefreshSsrc(uint32_t strmNo, uint32_t ssrc, uint8_t flag);
// Asks the receive instance to drop the packets first..last (video streams).
void StreamDiscardRecvBuffer(uint32_t strmNo, uint32_t first, uint32_t last);
// The instance's newest buffered packet; 0, 1.
uint32_t StreamGetLatestRecvBuffer(uint32_t strmNo, QueueBuffer **out);
// The instance's pair of jitter counters for the video processing; 0, 1.
uint32_t StreamGetInstanceCounters(uint32_t strmNo, uint32_t *windowUs, uint32_t *meanUs);
// The same pair after asking for a short window of *windowUs (0: keep it); 0, 1.
uint32_t StreamUpdateJitterWindow(uint32_t strmNo, uint32_t *windowUs, uint32_t *meanUs);
// A packet of the stream's receive instance in the read mode (RTP_READ_*); 0 with *out, 1 for an
// unknown stream, one without instance, or nothing to read. A peeked packet stays the cache's.
uint32_t StreamRecvBuffer(uint32_t strmNo, QueueBuffer **out, uint32_t mode);
// The instance's cache mode for the channel's session (NACK 2, ARQ 1, jitter length 3, else 4).
uint32_t StrmCacheModeOf(const StrmChannel *channel);
// The per-media set-up of an enabled channel; false for a session of no known media type.
bool StrmEnableSetup(StrmChannel *channel);

#endif
