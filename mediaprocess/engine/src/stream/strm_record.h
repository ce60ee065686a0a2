// The records the engine returns for a stream on request: the RTP statistics snapshot of its
// instance, the 104-byte statistics record and the 144-byte quality ("CHR") record.
#ifndef STRM_RECORD_H
#define STRM_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_mediaprocess_protocol.h"

// What an RTP instance counted over its recent seconds or in total. The records below copy its
// words by position, so the layout is fixed; 64-bit words are read and written with memcpy.
struct StrmRtpSnapshot {
    uint32_t type;
    uint32_t direction;
    uint32_t config; // one byte of the instance's configuration (its cache mode)
    float lossBefore; // percent, before recovery
    float lossAfter;  // percent, after recovery
    float markedShare; // percent of the jitter buffer's entries that are marked
    float retrans[9];  // percent of the recovered packets by the round that brought them
    uint32_t slots;    // filled per-second slots
    uint32_t packets;           // 64
    uint32_t bytes;             // 68
    uint32_t bytesAlt;          // 72: with what the instance counts separately
    uint32_t lost;              // 76
    uint32_t disorder;          // 80
    uint32_t recoveredPackets;  // 84
    uint32_t recoveredBytes;    // 88
    uint32_t residualLost;      // 92: lost and never recovered
    uint32_t recoveryErrors;    // 96
    uint32_t maxPacketStep;     // 100
    uint32_t minPacketStep;     // 104
    uint32_t maxBitrate;        // 108
    uint32_t minBitrate;        // 112
    uint32_t maxJitter;         // 116
    uint32_t maxLoss;           // 120
    uint32_t longestRun;        // 124
    uint8_t recoveredTotal[8];  // 128: 64-bit
};
static_assert(sizeof(StrmRtpSnapshot) == 136, "RTP statistics snapshot");
static_assert(offsetof(StrmRtpSnapshot, slots) == 60, "snapshot slots");
static_assert(offsetof(StrmRtpSnapshot, packets) == 64, "snapshot counters");
static_assert(offsetof(StrmRtpSnapshot, recoveredPackets) == 84, "snapshot recovery");
static_assert(offsetof(StrmRtpSnapshot, maxPacketStep) == 100, "snapshot maxima");
static_assert(offsetof(StrmRtpSnapshot, recoveredTotal) == 128, "snapshot 64-bit total");

// The snapshot of an RTP instance over its last `seconds` (1..6) per-second slots, or its totals
// for -1: the covered time in ms (-1 for totals), 0 when the id is no live RTP instance (the
// snapshot is then zero).
int32_t StrmRtpTakeSnapshot(uint32_t rtpInstance, int32_t seconds, StrmRtpSnapshot *out);

// What the records take from outside the instance's snapshot.
struct StrmRecordInputs {
    uint32_t callRate;
    uint32_t sendKbps;
    uint32_t recvKbps;
    uint32_t currentBandwidth;
    uint8_t wiredlessRecv; // a receive stream of a "wiredless" user
    uint32_t rtcpState;
    uint32_t rttMs; // 0: unknown
    uint32_t maxRttMs;
    uint32_t errorPackets;
    uint32_t ssrcErrors;
    uint32_t otherErrors;
    uint32_t jitterBuffer[4]; // the second is the depth
    uint32_t jitterMs;        // the instance's jitter value
    uint64_t jitterBufferCounter;
};

struct StrmStatRecord {
    uint32_t callRate;
    uint32_t sendKbps;
    uint32_t recvKbps;
    uint32_t currentBandwidth;
    uint32_t payloadRate;
    uint32_t lossBefore10;
    uint32_t lossAfter10;
    uint32_t lost;
    uint32_t bytesAlt;
    uint32_t packets;
    uint32_t rtcpState;
    uint32_t rttMs;
    uint32_t zero48;
    uint32_t errorPackets;
    uint32_t zero56;
    uint32_t ssrcErrors;
    uint32_t otherErrors;
    uint32_t jitterBuffer[4];
    uint32_t jitterMs;
    uint8_t jitterBufferCounter[8];
    uint8_t recoveredPackets[8];
};
static_assert(sizeof(StrmStatRecord) == MEDIAPROCESS_STATISTICS_LEN, "statistics record");
static_assert(offsetof(StrmStatRecord, payloadRate) == 16, "stream block");
static_assert(offsetof(StrmStatRecord, errorPackets) == 52, "error block");
static_assert(offsetof(StrmStatRecord, jitterBuffer) == 68, "jitter-buffer block");
static_assert(offsetof(StrmStatRecord, jitterBufferCounter) == 88, "64-bit jitter-buffer counter");
static_assert(offsetof(StrmStatRecord, recoveredPackets) == 96, "64-bit recovery total");

#define STRM_CHR_WORDS (MEDIAPROCESS_CHR_LEN / 4u)
#define STRM_DEFAULT_RTT_MS 60u

// The records from the snapshots: `recent` over `coveredMs` and, for the statistics record, the
// totals.
void StrmBuildStatRecord(const StrmRecordInputs &in, const StrmRtpSnapshot &recent, int32_t coveredMs,
                         const StrmRtpSnapshot &totals, StrmStatRecord *out);
void StrmBuildChrRecord(const StrmRecordInputs &in, const StrmRtpSnapshot &recent, uint32_t out[STRM_CHR_WORDS]);

struct StrmSession;
// Logs the queue report of the bound queue of each of the session's channels; the caller holds
// the stream lock.
void StrmPrintBufferRecord(const StrmSession *session);
// The dump of one session of a user (media type 0..2): its transports, each channel with its
// instance's dump and each RTCP item with its channel's dump; the characters written, 0 for an
// unknown user or media type.
uint32_t StrmPrintSession(uint32_t userId, uint32_t mediaType, char *text, uint32_t size);
// The dump of the user of an application type (0..5), or of every user in use for
// STRM_APP_INVALID: its call information, its stream and queue bindings, a table per session and
// a table of its streams; "\r\nmax user Id %u, but input %u" above 5, "\r\nuser %u is not
// running" for a type without user. The characters written.
uint32_t StrmPrintUser(uint32_t appId, char *text, uint32_t size);
// The engine-wide stream settings: product and H.460 modes, the user-parameter switches, the
// send-rate limit settings, the receive-buffer length, screen priority and the message pool.
uint32_t StrmPrintGlobalInfo(char *text, uint32_t size);

#endif
