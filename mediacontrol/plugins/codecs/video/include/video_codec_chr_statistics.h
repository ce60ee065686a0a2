// The quality counters of the video encoder and decoder controls.
#ifndef VIDEO_CODEC_CHR_STATISTICS_H
#define VIDEO_CODEC_CHR_STATISTICS_H

#include <cstddef>
#include <cstdint>

// Two plain records of counters, one for encoding and one for decoding, with layouts pinned at
// compile time. Each puts its 32-bit members first and its 64-bit members after them, so no
// padding arises between the groups. No member has a default value, so a local record declared
// without an initializer holds indeterminate values; value-initialize it with {} to start from
// zero.
struct VideoEncoderChrStatistics {
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t targetWidth;
    uint32_t targetHeight;
    uint32_t targetFramerate;
    uint32_t encFramerate;
    uint32_t keyRedundanceRate;
    uint32_t refRedundanceRate;
    uint32_t noRefRedundanceRate;
    uint32_t encMaxBitRateSet;
    uint32_t encMinBitRateSet;
    uint32_t encCurrentBitRateSet;
    uint32_t meanEncodeDelay;
    uint32_t sendFirRequestCount;
    uint32_t sndFirFrameKeyCount;
    uint32_t sndFirFrameArqCount;
    uint32_t sndFirFrameCount;
    uint32_t maxChannelEncodeDelay;
    uint32_t minChannelEncodeDelay;
    uint32_t meanChannelEncodeDelay;
    uint32_t currentChannelEncodeDelay;
    uint32_t secType;
    // The 22 words above take 22 * 4 = 88 bytes, a multiple of 8, so this member follows directly.
    // One more word above would move it to 96, with 4 bytes of padding.
    uint64_t encFrameCounts;
    uint64_t sendFrameCounts;
    uint64_t encBytesOut;
    uint64_t redBytesOut;
    uint64_t encOverTimeCnt;
    uint64_t encDelayOverTimeCnt;
    uint64_t channelEncodeOverTimeCnt;
    uint64_t beforePreProcessFrmCnt;
    uint64_t afterPreProcessFrmCnt;
};
// 88 bytes of words plus 9 * 8 = 72 give 160. Swapping two members of equal width passes unless it
// moves a member whose offset is checked below.
static_assert(sizeof(VideoEncoderChrStatistics) == 160, "video encoder statistics");
static_assert(offsetof(VideoEncoderChrStatistics, secType) == 84, "encoder secType offset");
static_assert(offsetof(VideoEncoderChrStatistics, encFrameCounts) == 88, "encFrameCounts offset");

struct VideoDecoderChrStatistics {
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t meanDecodeDelay;
    uint32_t currentDecodeDelay;
    uint32_t maxChannelDecodeDelay;
    uint32_t minChannelDecodeDelay;
    uint32_t meanChannelDecodeDelay;
    uint32_t currentChannelDecodeDelay;
    uint32_t codecPtError;
    uint32_t decErrorCnt;
    uint32_t noDecDataCnt;
    uint32_t decFrameRateDuration;
    uint32_t recvFrameRateDuration;
    // Unlike in the encoder record, two more words follow, so this is the 14th word, at 13 * 4 =
    // 52.
    uint32_t secType;
    uint32_t decIFrameErrorCnt;
    uint32_t decPFrameErrorCnt;
    uint64_t rcvFrameCounts;
    uint64_t decFrameCounts;
    uint64_t decBytesOut;
    uint64_t requestKeyFrameCount;
    uint64_t rcvFirFrameCount;
    uint64_t rcvRedBytes;
    uint64_t decOverTimeCnt;
    uint64_t decDelayOverTimeCnt;
    uint64_t channelDecodeOverTimeCnt;
    uint64_t decNonKeyFrameSize;
    uint64_t decNonKeyFrameCnt;
    uint64_t decKeyFrameSize;
    uint64_t decKeyFrameCnt;
    uint64_t decOver200msCnt;
    uint64_t decOver400msCnt;
    uint64_t decOver650msCnt;
    uint64_t decOverTime;
    uint64_t decOverTimeDuration;
    uint64_t decOverCountDuration;
};
// 16 * 4 = 64 bytes of words plus 19 * 8 = 152 give 216.
static_assert(sizeof(VideoDecoderChrStatistics) == 216, "video decoder statistics");
static_assert(offsetof(VideoDecoderChrStatistics, secType) == 52, "decoder secType offset");
static_assert(offsetof(VideoDecoderChrStatistics, rcvFrameCounts) == 64, "rcvFrameCounts offset");

#endif
