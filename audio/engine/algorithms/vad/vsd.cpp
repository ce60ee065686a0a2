// The speech-start detector: built and given its level limit at start; nothing feeds it, so only
// its construction is carried.
#include <cstring>
#include <new>

#include "vad_internal.h"

// Holds the detector's settings, its derived lengths and a zeroed sample ring. VsdCreate derives
// the lengths and allocates both blocks, VsdSetLimit stores the limit, and the getters report the
// derived sizes, or 0 for a null detector. VsdDestroy releases the ring and then the detector.
struct VsdDetector {
    float frameDuration;
    float historySeconds;
    float param2;
    int32_t ringFrames;
    float param4;
    float param5;
    float param6;
    float param7;
    int32_t frameLength;
    int32_t historyLength;
    float *ring; // ringFrames buffers of frameLength samples
    float limit;
};

extern "C" void *VsdCreate(float frameDuration, float historySeconds, float param2, int32_t ringDepth, float param4,
                           float param5, float param6, float param7)
{
    // Written as a negated comparison so that NaN is refused too; the duration is a divisor below.
    if (!(frameDuration > 0.0f) || ringDepth < 0) {
        return nullptr;
    }
    auto *vsd = new (std::nothrow) VsdDetector{};
    if (vsd == nullptr) {
        return nullptr;
    }
    vsd->frameDuration = frameDuration;
    vsd->historySeconds = historySeconds;
    vsd->param2 = param2;
    // One buffer more than the depth asked for, so a depth of 0 still gives one.
    vsd->ringFrames = ringDepth + 1;
    vsd->param4 = param4;
    vsd->param5 = param5;
    vsd->param6 = param6;
    vsd->param7 = param7;
    // Adding 0.5 before the cast rounds to nearest: a duration of 0.01 gives 160 samples, and a
    // history of 0.5 then gives 50 frames.
    vsd->frameLength = static_cast<int32_t>(frameDuration * 16000.0f + 0.5f);
    vsd->historyLength = static_cast<int32_t>(historySeconds / frameDuration + 0.5f);
    // The trailing parentheses zero the samples.
    vsd->ring = new (std::nothrow) float[static_cast<size_t>(vsd->ringFrames) * vsd->frameLength]();
    if (vsd->ring == nullptr) {
        delete vsd;
        return nullptr;
    }
    return vsd;
}

extern "C" void VsdSetLimit(void *detector, float limit)
{
    if (detector != nullptr) {
        static_cast<VsdDetector *>(detector)->limit = limit;
    }
}

extern "C" int32_t VsdFrameLength(const void *detector)
{
    return detector != nullptr ? static_cast<const VsdDetector *>(detector)->frameLength : 0;
}

extern "C" int32_t VsdHistoryLength(const void *detector)
{
    return detector != nullptr ? static_cast<const VsdDetector *>(detector)->historyLength : 0;
}

extern "C" int32_t VsdRingFrames(const void *detector)
{
    return detector != nullptr ? static_cast<const VsdDetector *>(detector)->ringFrames : 0;
}

// The engine keeps its detector for the process's life; tests release theirs.
void VsdDestroy(void *detector)
{
    auto *vsd = static_cast<VsdDetector *>(detector);
    if (vsd != nullptr) {
        // The ring is reached through the detector, so it goes first.
        delete[] vsd->ring;
        delete vsd;
    }
}
