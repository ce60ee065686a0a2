// The quality counters a capture control reports: capture and output sizes and frame counts.
#ifndef VIDEO_CAPTURE_CHR_STATISTICS_H
#define VIDEO_CAPTURE_CHR_STATISTICS_H

#include <cstddef>
#include <cstdint>

struct VideoCaptureChrStatistics {
    uint32_t capWidth;
    uint32_t capHeight;
    uint32_t capFrameRate;
    uint32_t outWidth;
    uint32_t outHeight;
    uint8_t pad[4];
    uint64_t outCapFrames;
    uint64_t capOvertimeCnt;
};
static_assert(sizeof(VideoCaptureChrStatistics) == 40, "capture statistics");
static_assert(offsetof(VideoCaptureChrStatistics, outCapFrames) == 24, "outCapFrames offset");

// The same counters as an application input reports them.
struct MediaChrCaptureStatistics : VideoCaptureChrStatistics {};
static_assert(sizeof(MediaChrCaptureStatistics) == 40, "application capture statistics");

#endif
