// The quality counters of the audio encoder and decoder controls.
#ifndef AUDIO_CODEC_CHR_STATISTICS_H
#define AUDIO_CODEC_CHR_STATISTICS_H

#include <cstddef>
#include <cstdint>

// Two plain records hold the audio quality counters, one for the sending side and one for the
// receiving side. Their layout is fixed: padding is spelled out as named members, and the
// static_asserts stop the build if a size or a checked offset moves. A member that is added,
// resized or reordered therefore has to be balanced against the padding next to it.
struct AudioEncoderChrStatistics {
    float srcSndVEL;
    float srcSndNEL;
    float srcChnInputVolumeScale;
    // Three floats end at byte 12; these four bytes bring the 64-bit counter to offset 16.
    uint8_t pad0[4];
    uint64_t srcAudioPktCount;
    uint64_t srcAudioBytesCount;
    uint32_t srcAudioPktRate;
    uint32_t srcAudioBitRate;
    float srcLossFormRtcp;
    float srcRedudancyDepth;
    uint32_t encRate;
    uint8_t pad1[4];
};
static_assert(sizeof(AudioEncoderChrStatistics) == 56, "audio encoder statistics");
static_assert(offsetof(AudioEncoderChrStatistics, encRate) == 48, "encRate offset");

struct AudioDecoderChrStatistics {
    float dstRcvVEL;
    float dstRcvNEL;
    uint64_t dstPktsReceived;
    uint64_t dstBytesReceived;
    uint32_t dstAudioPktRate;
    uint32_t dstAudioBitRate;
    float dstAudioNetlostRatio;
    float dstAudioRealLostrate;
    uint32_t dstNetLostPktCount;
    uint32_t dstNetATELostPktCount;
    uint32_t dstMaxContLostcount;
    uint32_t dstMaxPktIntervalMs;
    uint32_t dstAudioDelay;
    uint32_t dstAudiojitter;
    float dstMOS;
    uint32_t dstPLCCount;
    uint32_t dstTSMCount;
    uint32_t dstAudioPktJBDepth;
    float dstAudioJBDiscardLostrate;
    uint32_t dstJBResetTimesTS;
    uint32_t dstJBResetTimesSSRC;
    uint32_t audioPacketError;
    uint32_t audioDecodeError;
    int32_t reserved0;  // -1
    uint32_t decRate;
    uint32_t decPtFailCnt;
    int32_t reserved1;  // -1
    // Text and padding form a 40-byte slot: 116 + 10 + 30 = 156, where text1 starts.
    char text0[10];
    uint8_t pad0[30];
    char text1[10];
    uint8_t pad1[30];
    uint32_t dstBurstPksLostCount;
    uint32_t dstBurstCount;
    float dstBurstLostrate;
    // This slot is 36 bytes: 208 + 9 + 27 = 244, the offset of dstJitter90.
    char text2[9];
    uint8_t pad2[27];
    uint32_t dstJitter90;
    uint32_t dstJitter95;
    uint32_t dstJitter100;
};
static_assert(sizeof(AudioDecoderChrStatistics) == 256, "audio decoder statistics");
static_assert(offsetof(AudioDecoderChrStatistics, text0) == 116, "first text offset");
static_assert(offsetof(AudioDecoderChrStatistics, text1) == 156, "second text offset");
static_assert(offsetof(AudioDecoderChrStatistics, dstBurstPksLostCount) == 196, "burst offset");
static_assert(offsetof(AudioDecoderChrStatistics, text2) == 208, "third text offset");
static_assert(offsetof(AudioDecoderChrStatistics, dstJitter90) == 244, "jitter offset");

#endif
