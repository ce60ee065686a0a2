// The quality counters of the speaker device.
#ifndef SPEAKER_CHR_STATISTICS_H
#define SPEAKER_CHR_STATISTICS_H

#include <cstdint>

struct AudioDevParam {
    float srcCapVEL;
    float srcCapNEL;
    float srcMicVolumeScale;
    float dstDownVEL;
    float dstDownNEL;
    uint32_t adfResetCnt;
    uint32_t audioCaptureAbnormal;
    uint32_t audioRenderAbnormal;
};
static_assert(sizeof(AudioDevParam) == 32, "speaker statistics");

#endif
