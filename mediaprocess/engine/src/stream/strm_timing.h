// The send-timing RTP header extension and what the receiver makes of it: the writer stamping
// each sent video and aux packet (and re-stamping a packet that carries the block already), the
// audio send-time stamper, the time reader, and the receive delay estimator with its
// one-second jitter update.
#ifndef STRM_TIMING_H
#define STRM_TIMING_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_os_queue.h"

#define STRM_EXT_PROFILE 0xBEDEu
#define STRM_EXT_SHORT_WORDS 3u   // element of 11 data bytes
#define STRM_EXT_LONG_WORDS 4u    // and a second element of 3
#define STRM_EXT_LONG_ID 0x32u    // the second element's header: id 3, 3 data bytes
#define STRM_EXT_SENDER_CLAMP 10000
#define STRM_EXT_BLOCK_AT 12u

// What a stamp writes.
struct StrmExtStamp {
    uint8_t id;       // element id (the session's send extension id)
    uint8_t marks;    // bits 7 and 6
    uint16_t counter; // the session's packet counter
    uint32_t timeMs;
    uint32_t bytes;   // bytes the transport sent so far plus this packet's length
    bool longForm;
    uint16_t value;   // long form only
};

// The 32-bit words of the packet's 0xBEDE block right after the fixed header, when the packet
// carries one wholly inside len; 0 otherwise.
uint32_t StrmExtBlockWords(const uint8_t *packet, uint32_t len);
// Marks, time and bytes written into the packet's own block: 0, or 1 (nothing written) when
// the block is missing or too short for the form.
uint32_t StrmExtRestamp(uint8_t *packet, uint32_t len, const StrmExtStamp &stamp);
// Stamps a sent packet: re-stamped in place when it carries an extension, else a block
// inserted after the 12-byte header (X bit set) when the buffer has the headroom; 0 stamped.
uint32_t StrmExtStampBuffer(QueueBuffer *buf, const StrmExtStamp &stamp);
// The sender's time of a packet: the block's time field, else the RTP timestamp (0 for a
// packet shorter than a header).
uint32_t StrmExtSendTime(const uint8_t *packet, uint32_t len);

// The instance hooks: the writer of video and aux send streams (12- and 16-byte forms), the
// audio send-time stamper, the time reader (RtpSendTimeFunc) and the receive estimator.
void StrmExtWriter(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
                   uint32_t isRetransmission, uint16_t value);
void StrmExtWriterLong(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
                       uint32_t isRetransmission, uint16_t value);
void StrmAudioSendTimeStamper(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t,
                              uint16_t);
uint32_t StrmExtTimeReader(QueueBuffer *buf);
void StrmRecvDelayNotify(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t, uint16_t);

// One packet into the estimator: the sender's difference from the previous packet clamped to
// ±10000, and the delay (arrival difference minus that, in ms) when the packet has the block,
// or, without it, when the clock rate is set, the difference is not 0 and the SSRC is the
// previous one (the timestamp difference scaled to ms). The first packet only sets the
// previous values. True when a delay was measured from the block.
bool StrmDelayEstimate(StrmDelayEstimator *e, const uint8_t *packet, uint32_t len, uint32_t arrivalMs,
                       uint32_t clockRate);
// The one-second jitter update: the spread of delays of the last second smoothed in (faster
// when it rises), then the spread starts again from the last delay.
void StrmDelaySecond(StrmDelayEstimator *e);

// At the enable set-up: the channel's instance gets the hooks its direction and media take.
void StrmSetTimingHooks(StrmChannel *channel);
// A millisecond clock in place of the system's (null: the system's).
typedef uint32_t (*StrmTimingClock)();
void StrmSetTimingClockForTest(StrmTimingClock clock);

#endif
