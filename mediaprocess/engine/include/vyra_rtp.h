/*
 * The RTP instance: the engine's endpoint for one media stream in one direction, reached by a
 * registry id (vyra_rtp_com.h) of kind RTP. This header holds the instance record with its
 * statistics block and lists, its configuration operations and the send path: a producer's
 * packet enters with RtpPutSendBuffer, gets its header rewritten and waits in the send queue;
 * the transport takes packets with RtpSendData, which keeps what it sent in a two-second
 * retransmission cache; NACK and ARQ requests move cached packets onto a priority queue that
 * RtpSendData serves first.
 *
 * Every operation takes the instance's id first and holds the instance's lock for its whole
 * run; after attachment that lock is the transport's, so the transport's loops, the tick, the
 * RTCP handlers and the stream layer's calls on one instance are serialised. Callbacks run
 * under it and must not block.
 *
 * Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_RTP_H
#define VYRA_RTP_H

#include <stdint.h>

#include "vyra_os_queue.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_list.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RTP_CLOCK_RATE_DEFAULT 90000u
#define RTP_PAYLOAD_TYPE_UNSET 0xFFu
#define RTP_SEND_QUEUE_MAX 4000u
#define RTP_QUEUE_AVG_SAMPLES 5000u
#define RTP_RETRANS_MAX 10u
#define RTP_SEND_CACHE_DELAY_MS 2000u
#define RTP_RETRANS_INTERVAL_DEFAULT_MS 60u
#define RTP_RESEND_RATE_THRESHOLD_DEFAULT 5u
#define RTP_PROBE_SEQ_STEP 9527u
#define RTP_ROUNDS 9u
#define RTP_HISTORY_SLOTS 6u
#define RTP_HISTORY_RECORDS 5u

/* RtpPutSendBuffer flags. */
#define RTP_PUT_PAYLOAD_TYPE 0x01u
#define RTP_PUT_RENUMBER 0x02u
#define RTP_PUT_RESTAMP 0x04u
#define RTP_PUT_SSRC 0x08u
#define RTP_PUT_FLAGS_USER0 10u  /* streams numbered below 0x10000 */
#define RTP_PUT_FLAGS_OTHER 255u

/* Cache modes, printed "NULL", "Arq", "Nack", "Sort", "Only". */
#define RTP_CACHE_NULL 0u
#define RTP_CACHE_ARQ 1u
#define RTP_CACHE_NACK 2u
#define RTP_CACHE_SORT 3u
#define RTP_CACHE_ONLY 4u

/* streamNotify events. */
#define RTP_NOTIFY_SENT 1u
#define RTP_NOTIFY_RECEIVED 2u

/* RtpRecvBuffer read modes. */
#define RTP_READ_RELEASED 0u /* the next packet once the cache's delay has passed for it */
#define RTP_READ_IN_ORDER 1u /* at once; across a gap only after the cache's delay */
#define RTP_READ_FORCED 2u   /* at once, with the forced mark set */
#define RTP_READ_PEEK 3u     /* the next packet, left where it is */

/* What a recovery round asks for: entries of a first extended number and a mask whose bit i
 * names first + 1 + i as missing too. */
#define RTP_RECOVERY_ENTRIES 256u
#define RTP_RECOVERY_HOOK_WORDS 512u
typedef struct RtpRecoveryEntry {
    uint32_t first;
    uint32_t mask;
} RtpRecoveryEntry;
typedef struct RtpRecoveryList {
    uint32_t count;
    RtpRecoveryEntry entries[RTP_RECOVERY_ENTRIES];
} RtpRecoveryList;

/* The eight counters of a one-second window (and of each history slot). */
typedef struct RtpWindowCounters {
    uint32_t packets;
    uint32_t bytes;
    uint32_t bytesAlt;
    uint32_t lost;
    uint32_t spare;
    uint32_t lastSecondBytes;
    uint32_t spare2[2];
} RtpWindowCounters;

typedef struct RtpWindowRecovery {
    uint32_t packets;
    uint32_t bytes;
    uint32_t bytesAlt;
    uint32_t errors;
    uint32_t lateOrDuplicate;
    uint32_t spare[3];
} RtpWindowRecovery;

/* The producer (send) or reader (receive) side. */
typedef struct RtpUserCounters {
    uint32_t packets;
    uint32_t bytes;
    uint32_t bytesAlt;
    uint32_t lost;
    uint32_t disorder;
    uint32_t spare[3];
} RtpUserCounters;

typedef struct RtpChrBlock {
    uint32_t packets;
    uint32_t bitrate;
    uint32_t jitterMs;
    uint32_t lossPercent;
    uint32_t spare;
    uint64_t recoveredBytes;
    uint32_t maxStep;
    uint32_t minStep;
    uint32_t maxBitrate;
    uint32_t minBitrate;
    uint32_t maxJitter;
    uint32_t maxLoss;
    uint64_t kept; /* survives a CHR clear */
    uint8_t minStarted;
} RtpChrBlock;

typedef struct RtpErrorBlock {
    uint32_t verifyErrors;
    uint32_t ssrcChanges;
    uint32_t ssrcChangeRead;
    uint32_t ptChanges;
    uint32_t allocErrors;
    uint32_t spare;
    uint32_t fixedSsrcDrops;
    uint32_t spare2;
} RtpErrorBlock;

typedef struct RtpStatistics {
    uint32_t packets;
    uint32_t bytes;
    uint32_t bytesAlt;
    uint32_t lost;
    uint32_t reserved;
    uint32_t unused[3];
    uint32_t recoveredPackets;
    uint32_t recoveredBytes;
    uint32_t recoveredBytesAlt;
    uint32_t recoveryErrors;
    uint32_t reserved2;
    uint32_t unused2[3];
    RtpUserCounters user;
    uint32_t windowElapsedUs;
    RtpWindowCounters window;
    RtpWindowRecovery windowRecovery;
    uint32_t windowBaseSeq;
    uint32_t roundTally[RTP_ROUNDS];
    uint32_t longestRun;
    uint32_t slotLongestRun[RTP_HISTORY_SLOTS];
    RtpWindowCounters slotWindow[RTP_HISTORY_SLOTS];
    RtpWindowRecovery slotRecovery[RTP_HISTORY_SLOTS];
    uint32_t slotExpected[RTP_HISTORY_SLOTS];
    uint32_t slotRoundTally[RTP_HISTORY_SLOTS][RTP_ROUNDS];
    uint32_t seconds;
    RtpChrBlock chr;
    uint32_t userCalls;
    uint32_t sendCalls;
    RtpErrorBlock errors;
} RtpStatistics;

typedef struct RtpJitterBuffer RtpJitterBuffer;
typedef struct RtpUtilAvg RtpUtilAvg;

typedef void (*RtpStreamNotify)(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
                                uint32_t isRetransmission, uint16_t sourceTag);
typedef uint32_t (*RtpSendTimeFunc)(QueueBuffer *buf);
/* The owner's own choice of numbers to request: (owner, handle, the packet last read or first
 * held, room for the numbers, its size) -> how many it wrote (their low 16 bits count), 0 for
 * none, -1 to let the instance choose. */
typedef int32_t (*RtpCreateRecoveryFunc)(void *owner, uint32_t handle, QueueBuffer *packet, uint32_t *words,
                                         uint32_t room);
/* Called with each packet sorted into the receive cache (the cache holds it). */
typedef void (*RtpAfterSortFunc)(void *owner, uint32_t handle, QueueBuffer *packet);
/* The I-frame test of a packet. */
typedef uint32_t (*RtpIFrameHook)(const uint8_t *packet, uint32_t len);

typedef struct RtpInstance {
    RtpComInstance *entry;
    uint32_t ssrc;
    uint8_t fixedSsrc;
    uint8_t payloadType;
    uint32_t clockRate;
    RtpStatistics stats;
    uint32_t lastUserTimestamp;
    uint32_t userSsrc;
    uint32_t userSeqIndex;
    RtcpReportBody lastSr;
    uint32_t lastSrTimeMs;
    RtcpReportBlock lastReportBlock;
    uint32_t maxSeqIndex;
    uint32_t firstSeqIndex;
    uint32_t firstPacketTimeUs;
    uint32_t timestampAccumulator;
    uint8_t recoveryPaused;
    char lastPacketTime[16];
    RtpPacketList retransCacheList;
    RtpPacketList recoveryList;
    RtpPacketList sendQueue;
    RtpPacketList priorityQueue;
    RtpUtilAvg *queueLengthAverage;
    RtpJitterBuffer *sendCache;
    uint32_t maxRetransNum;
    RtpJitterBuffer *recvCache;
    uint32_t cacheMode;
    uint32_t recoverCountdownUs;
    uint32_t recoverDelayLevel;
    uint32_t jitterMs;
    RtpStreamNotify streamNotify;
    RtpSendTimeFunc sendTimeCallback;
    RtpCreateRecoveryFunc createRecoveryList;
    uint32_t isRunning;
    uint32_t transport;
    uint32_t rtcp;
    uint32_t probeSeq;
    uint32_t probeInTimeMs;
    uint32_t probeOutTimeMs;
    uint32_t recvGapUs;
    uint32_t lastRecvTimeUs;
    RtpUserCounters statisticHistory[RTP_HISTORY_RECORDS];
    uint32_t retransIntervalMs;
    uint8_t reportRetransmissions;
    uint8_t judgeKeyFrame;
    uint32_t recvDelayMs; /* the receive cache's delay, kept across cache changes (0: 60 ms) */
    RtpAfterSortFunc afterSort;
    uint32_t shortTextShown[5]; /* the E, R and S counters of the last short text */
    /* The sequence state beyond the highest number (RFC 3550 A.1): a packet far from it, or of
     * another SSRC, is held (one reference) until the number after it confirms a restart. */
    QueueBuffer *heldPacket;
    uint32_t heldSsrc;
    uint16_t heldNextSeq;
    uint32_t heldPackets; /* packets held so, confirmed or not */
    uint32_t resyncs;     /* restarts of the numbering a held packet confirmed */
    uint32_t otherSourcePackets; /* packets of another SSRC dropped as the current one went on */
    uint32_t heldLogMs;
    /* A packet of the current SSRC ahead of the highest number by more than one (a gap) is
     * taken, but stays unconfirmed: a later number confirms it; a number inside its gap shows it
     * arrived alone ahead of the stream (a renumbered copy, or sent early), and it is withdrawn
     * from the receive cache to wait here (one reference) until a number after it arrives, the
     * stream pauses, or its own number is taken, so that it makes none of the numbers it jumped
     * late. */
    uint8_t gapPending;
    uint32_t gapIndex; /* the unconfirmed packet's extended number */
    uint32_t gapBase;  /* the highest number before it */
    QueueBuffer *gapPacket;
    uint32_t gapWithdrawn; /* packets withdrawn so */
    /* A send instance's newest packet: its RTP timestamp and when it was queued (µs clock), from
     * which a sender report tells the RTP time of its NTP time. */
    uint32_t lastSentTimestamp;
    uint32_t lastSentTimeUs;
    /* A receive instance's expected and received counts at its last report block, for the
     * fraction lost of the interval since (RFC 3550 A.3). */
    uint32_t expectedPrior;
    uint32_t receivedPrior;
    /* A receive instance told the readable notice since its reader last found nothing: the
     * notices of a burst come down to one. */
    uint8_t readableNoticed;
} RtpInstance;

/* ---- Life cycle (registry hooks of kind RTP) ---- */
/* Puts the hooks below into the registry once (RtpInit calls it); 0. */
uint32_t RtpRegisterInstanceType(void);
uint32_t RtpInstanceInit(RtpComInstance *entry, uint32_t direction);
void RtpInstanceDestroy(RtpComInstance *entry);
uint32_t RtpInstancePrint(RtpComInstance *entry, char *text, uint32_t room);
/* The instance's full text (appended to text): its figures as name/value rows grouped by what
 * they describe (qualities, running state, send delay, recovery, switch, configuration, errors,
 * receive cache, queues, recovery rounds, attachments, totals and the history records). The
 * characters appended. Under the instance's lock. */
uint32_t RtpInstanceFullText(const RtpInstance *rtp, char *text, uint32_t room);

uint32_t RtpConfigTransport(uint32_t handle, uint32_t transport);
uint32_t RtpConfigTransportMultiplex(uint32_t handle, uint64_t value, uint32_t length, uint32_t extra);
uint32_t RtpSetRtcpHandle(uint32_t handle, uint32_t rtcp);
uint32_t RtpSetIsRunning(uint32_t handle, uint32_t running);
uint32_t RtpGetIsRunning(uint32_t handle);
uint32_t RtpConfigCache(uint32_t handle, uint32_t mode);

/* ---- Setters: 0, or 1 on an invalid handle ---- */
uint32_t RtpSetPayload(uint32_t handle, uint8_t pt);
uint32_t RtpSetSsrcValue(uint32_t handle, uint32_t ssrc, uint8_t fixed);
uint32_t RtpSetClockRate(uint32_t handle, uint32_t rate);
uint32_t RtpSetExternalJitter(uint32_t handle, uint32_t jitterMs, uint32_t rate);
uint32_t RtpSetBandwidth(uint32_t handle, uint32_t kbps);
uint32_t RtpSetBurstyBandwidth(uint32_t handle, uint32_t kbps);
uint32_t RtpSetOriginalSeqNum(uint32_t handle, uint32_t seq);
uint32_t RtpSetOriginalTimeStamp(uint32_t handle, uint32_t ts);
uint32_t RtpResetSeqNum(uint32_t handle);
uint32_t RtpSetStreamNotify(uint32_t handle, RtpStreamNotify notify);
uint32_t RtpSetPktSndTmCallback(uint32_t handle, RtpSendTimeFunc callback);
uint32_t RtpSetCreateRecvRecovery(uint32_t handle, RtpCreateRecoveryFunc callback);
uint32_t RtpSetAfterSortHook(uint32_t handle, RtpAfterSortFunc callback);
uint32_t RtpSetRetransTime(uint32_t handle, uint32_t ms, uint8_t reportRetransmissions, uint8_t judgeKeyFrame);
uint32_t RtpSetMaxRetransNum(uint32_t handle, uint32_t n);
uint32_t RtpSetRecoverDelayLevelByNetAdaptCompatible(uint32_t handle);
uint32_t RtpSetMaxRetransNumByNetAdaptCompatible(uint32_t handle);
uint32_t RtpSetQueueId(uint32_t handle, uint32_t queueId);
uint32_t RtpSetExtensionCheck(uint32_t handle, uint8_t flag);
uint32_t RtpUpdateJitterBuffer(uint32_t handle, uint32_t delayMs);

/* ---- Getters ---- */
uint32_t RtpGetSSRC(uint32_t handle);
uint32_t RtpGetMaxSeq(uint32_t handle);
uint32_t RtpGetMaxTs(uint32_t handle);
uint32_t RtpGetMaxAllowRtt(uint32_t handle);

/* ---- Send path ---- */
uint32_t RtpPutSendBuffer(uint32_t handle, QueueBuffer *buf, uint32_t flags);
uint32_t RtpSendData(uint32_t handle, QueueBuffer **out);
uint32_t RtpLiRecvRtpFb(uint32_t handle, uint32_t rtcp, uint32_t fmt, uint32_t count, const RtcpNackItem *items);
uint32_t RtpLiRecvArqRequest(uint32_t handle, uint32_t rtcp, uint32_t firstSeq, uint32_t mask);
void RtpTransportTick(uint32_t handle, uint32_t elapsedUs);

/* ---- Receive path ---- */
/* The transport's receive function: 0 consumed or dropped quietly, 1 invalid. The transport keeps
 * (and frees) its own reference of the packet. */
uint32_t RtpRecvData(uint32_t handle, TransMatch *match);
uint32_t RtpSetRecoverDelayLevel(uint32_t handle, uint32_t level);
/* The process-wide notice that a receive instance has a packet its reader can take now (with
 * the stream number); told at most once until the reader finds nothing. Null turns it off. It
 * runs under the instance's lock: it must not call back into the instance. */
typedef void (*RtpRecvReadableFunc)(uint32_t strmNo);
void RtpSetRecvReadableNotice(RtpRecvReadableFunc notice);
/* 0 with a new reference of the next packet in *out, 1 without. */
uint32_t RtpRecvBuffer(uint32_t handle, QueueBuffer **out, uint32_t mode);
/* The packet last read, still the cache's; 1 when none. */
uint32_t RtpGetLatestRecvBuffer(uint32_t handle, QueueBuffer **out);
/* Visits the packets after the read position in order until the visitor's low byte is not 0. */
typedef uint32_t (*RtpRecvVisitor)(QueueBuffer *buf, void *user);
uint32_t RtpGetRecvBuffer(uint32_t handle, RtpRecvVisitor visitor, void *user);
QueueBuffer *RtpPeekDataBySeqNum(uint32_t handle, uint16_t seq);
uint32_t RtpInsertBuffer(uint32_t handle, QueueBuffer *buf);
void RtpDiscardRecvBuffer(uint32_t handle, uint32_t from, uint32_t to);
/* count = SSRC changes since the previous call; crossed = count > threshold. */
uint32_t RtpIsStreamCrossed(uint32_t handle, uint32_t threshold, uint32_t *crossed, uint32_t *count);
/* For the instance's own lock holder (the tick, the tests). */
void RtpUpdateRecoverDelayAndCreateList(RtpInstance *rtp, RtpRecoveryList *list);
void RtpRecoverRequest(RtpInstance *rtp);

/* ---- Statistics ---- */
void RtpCountPacket(RtpInstance *rtp, uint32_t len, uint32_t lenAlt);
void RtpStatisticsTick(RtpInstance *rtp, uint32_t elapsedUs);
uint32_t RtpFillSource(uint32_t handle, RtcpReportBlock *block);
uint32_t RtpFillSendReport(uint32_t handle, uint32_t *ssrc, RtcpSenderInfo *info);
uint32_t RtpFillContinueLostNum(uint32_t handle, RtcpCtlnItem *item);
uint32_t RtpRecvContinueLostNum(uint32_t handle, uint32_t count);
uint32_t RtpLiRecvSrcList(uint32_t handle, const RtcpReportBlock *block);
uint32_t RtpLiRecvSR(uint32_t handle, uint32_t rtcp, const RtcpReportBody *sr);
uint32_t RtpGetRecoverInfo(uint32_t handle, uint32_t *out, uint32_t n);
typedef struct RtpCacheInfo {
    uint32_t cacheMode;
    uint32_t jitterMs;
    uint32_t delayMs;
    uint32_t held;
    uint32_t highSeq;
    uint32_t lowSeq;
    uint32_t latePackets;
    uint32_t lateBytes;
} RtpCacheInfo;
uint32_t RtpGetCacheInfo(uint32_t handle, RtpCacheInfo *out);
typedef struct RtpQueueInfo {
    uint32_t length;
    uint32_t largest;
    uint32_t smallest;
} RtpQueueInfo;
uint32_t RtpGetQPktInfo(uint32_t handle, RtpQueueInfo *out);
uint32_t RtpGetErrorInfo(uint32_t handle, RtpErrorBlock *out);
uint32_t RtpClearChrInfo(uint32_t handle);
uint32_t RtpUpdateJitterWindow(uint32_t handle, uint32_t *windowUs, uint32_t *meanUs);
uint32_t RtpUpdateStatisticRecord(uint32_t handle);
uint32_t RtpResetStatistics(uint32_t handle);
uint32_t RtpChannelLogPrint(uint32_t handle, char *text, uint32_t size);
/* The instance's short text for the transport's traffic line (appended to text): its stream
 * number, the error, recovery and switch counters that moved since the last short text, the
 * loss, the recent consecutive-loss counts, rtt, jitter and receive rate. *notable (may be null)
 * tells whether it shows loss, an rtt above 60 ms or a jitter above 20 ms. The characters
 * appended, 0 on an invalid handle. */
uint32_t RtpPrintShortText(uint32_t handle, char *text, uint32_t size, uint8_t *notable);
/* The stream layer's figures of an instance: its cache's short-window and long-window mean packet
 * inter-arrival times (µs), the same two RtpUpdateJitterWindow reads. 0, 1 on an invalid handle. */
uint32_t RtpGetInstanceCounters(uint32_t handle, uint32_t *windowUs, uint32_t *meanUs);

/* ---- Engine-wide settings (no handle, no lock) ---- */
void RtpSetMockLossUniform(uint32_t percent);
void RtpSetMockLossContinuous(uint32_t percent);
void RtpSetResendRateThreshold(uint32_t percent);
void RtpSetIFrameHook(RtpIFrameHook hook);

#ifdef __cplusplus
}
#endif

#endif
