/*
 * The stream data paths inside the engine: the playback-call statistics of the platform stream,
 * the read counters, the cache of outgoing data (frame queues for raw, rtp and vad; rings of
 * their own for rtcp) and the switch's hand-over of outgoing data.
 */
#ifndef IAE_STREAM_DATA_H
#define IAE_STREAM_DATA_H

#include <atomic>
#include <cstdint>

#define IAE_APP_CALL_RING 1000u
#define IAE_APP_CALL_SLOW_US 16001u
#define IAE_APP_CALL_GAP_LIMIT_US 2000000u
#define IAE_PRIM_FRAME_SAMPLES 384u
#define IAE_PRIM_WRITE_BYTES 1536u  /* 384 stereo frames of 16-bit samples */
#define IAE_PRIM_READ_BYTES 6144u   /* 384 frames x 8 channels x 16 bits */
#define IAE_PRIM_READ_CHANNELS 8u
#define IAE_TTS_IN_SAMPLES 128u     /* 8 ms at 16 kHz */
#define IAE_HDMI_READ_BYTES 1536u
#define IAE_POLL_SLEEP_MS 2u
#define IAE_POLL_TIMES 500u
#define IAE_UP_RECORDPLAY_GAIN 2906   /* Q13 */
#define IAE_SUBMIX_MONO_GAIN 4105     /* Q13 */
#define IAE_SUBMIX_SCRATCH_BYTES 3840u
#define IAE_CACHE_1K 1024u
#define IAE_CACHE_2K 2048u
#define IAE_RTCP_RING_DEPTH 20u

/* Playback-call statistics of the platform stream: written by the one thread that writes that
 * stream, read by the debug commands (relaxed: a reader may see one call half counted). */
struct IAEAppPlayCallTime {
    std::atomic<uint32_t> callCount;
    std::atomic<uint32_t> prevSec;
    std::atomic<uint32_t> prevUsec;
    std::atomic<uint32_t> lastDurationUs;
    std::atomic<uint32_t> lastIntervalUs;
    std::atomic<uint32_t> durationsUs[IAE_APP_CALL_RING];
    std::atomic<uint32_t> intervalsUs[IAE_APP_CALL_RING];
    std::atomic<uint32_t> index;
    std::atomic<uint32_t> slowCalls;
    std::atomic<uint32_t> slowIntervals;
};

const IAEAppPlayCallTime *IAEGetAppPlayCallTime(void);
uint32_t IAEGetPrimHalReadCount(void);
uint32_t IAEGetHdmiReadCount(void);

extern "C" {
/* The switch's hand-over of the engine's outgoing rtp (type 1) and rtcp (type 4) of a channel. */
void IAEOnData(const void *data, uint32_t length, uint32_t type, uint32_t channel);
/* Keeps data for IAEStreamRead of the stream (type, channel); the oldest goes when full. */
void IAECacheData(const void *data, uint32_t length, uint32_t type, uint32_t channel);
}
/* IAEOnData; with hold, the owner's notice that data waits is kept back until IAENoticeHeld, so
 * that the packets of one run of the encoder wake the owner's reader once, not once each. */
void IAEOnDataHold(const void *data, uint32_t length, uint32_t type, uint32_t channel, bool hold);
/* Gives the notices IAEOnDataHold kept back. */
void IAENoticeHeld(void);

/* The cache reads of IAEStreamRead: the bytes delivered or -1. */
int32_t IAEReadFromCache(uint32_t type, uint32_t channel, void *buffer, uint32_t bufferSize);
/* The rtcp rings: drops what they hold (tests). */
void IAERtcpCacheClear(void);

#endif
