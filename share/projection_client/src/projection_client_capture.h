/*
 * The share media's negotiation tables and statistics: the H.241 codes of the device's encoder
 * information both ways, the H.264 level limits, the picture format table, the frame-rate table
 * walk, the statistics documents of the media-control service and the I-frame limiter.
 */
#ifndef PROJECTION_CLIENT_CAPTURE_H
#define PROJECTION_CLIENT_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "share_records.h"

/* ---- H.241 codes ---- */

#define H241_PROFILE_HIGH 8u
#define H241_PROFILE_BASELINE 64u
#define H264_PROFILE_HIGH 100u
#define H264_PROFILE_BASELINE 66u
/* level_idc given for a level code the table does not know. */
#define H264_LEVEL_UNKNOWN 203u

/* Profile code 8 → 100, 64 → 66; any other value stays. */
uint32_t ProjectionClientH241ProfileToIdc(uint32_t code);
/* Level code 15..113 → level_idc 10..51; an unknown code gives 203. */
uint32_t ProjectionClientH241LevelToIdc(uint32_t code);
/* The level codes the local capability translates: 40 → 85, 31 → 71, and for hardware entries
 * also 51 → 113; any other level gives `keep`. Profiles 100 → 8, 66 → 64, else `keep`. */
uint32_t ProjectionClientLocalLevelToH241(uint32_t level, bool hardware, uint32_t keep);
uint32_t ProjectionClientLocalProfileToH241(uint32_t profile, uint32_t keep);

/* One row of the H.264 level limits (24 bytes). */
struct H264LevelLimits {
    uint32_t code;
    uint32_t maxMbps;
    uint32_t maxFs;
    uint32_t maxBr;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(H264LevelLimits) == 24, "level limits row");
uint32_t ProjectionClientGetH264LevelLimits(uint32_t code, H264LevelLimits *out);

/* The picture format table: ids 0..89; below 0 counts as 0, above 89 as 89. */
#define PICTURE_FORMAT_MAX 89
void ProjectionClientPictureFormatSize(int32_t format, uint32_t *width, uint32_t *height);
/* Always 1, as the encoder decision expects of it. */
uint32_t ConvertFormat2WidthHight(int32_t format, uint32_t *width, uint32_t *height);

/* ---- the device's encoder information ---- */

/* Flow control: the device only moves the bandwidth (bandwidth set, frame rate and profile 0). */
bool IsFlowCtrl(const ShareEncoderInfo *info);
/* The channel protocol code of a device protocol type (1 → 1, 2 → 0, 3 → 2, 6 → 5); false for
 * any other type. */
bool ProjectionClientProtocolCode(uint32_t protocolType, uint32_t *code);

/* ---- the frame-rate table ---- */

/* One row of a frame-adjust table: protocol type, macroblock threshold, bandwidth threshold in
 * bit/s, frame rate. */
struct FrameAdjustRow {
    uint32_t protocolType;
    uint32_t mbThreshold;
    uint32_t bandwidthThreshold;
    uint32_t frameRate;
};
static_assert(sizeof(FrameAdjustRow) == 16, "frame-adjust row");
#define FRAME_ADJUST_ROWS_MAX 150u

/* What the walk reads of the video share channel and may change. */
struct FrameAdjustChannel {
    uint32_t protocolCode;
    uint32_t width;
    uint32_t height;
    uint32_t bandwidth;  /* kbit/s */
    uint32_t frameRate;
};
/* Walks the rows in order; the first row of the channel's protocol whose macroblock threshold the
 * picture reaches and whose bandwidth threshold the channel stays below sets the frame rate to
 * min(baseFrameRate, the row's). True when a row matched. */
bool ProjectionClientWalkFrameAdjustTable(const FrameAdjustRow *rows, uint32_t rowCount, uint32_t baseFrameRate,
                                          FrameAdjustChannel *channel);

/* ---- statistics documents of the media-control service ---- */

/* Each reads one member of a statistics text strictly; a missing, null or mistyped member or a
 * text that does not parse leaves *out unchanged. 0 when read, 1 otherwise. */
uint32_t ParseFramerateJson(const char *text, size_t len, uint32_t *out);
uint32_t ParseTotalPacketsJson(const char *text, size_t len, uint32_t *out);
uint32_t ParseTotalControlRecvPacketsJson(const char *text, size_t len, uint32_t *out);
uint32_t ParseStreamFrameRateJson(const char *text, size_t len, uint32_t *out);

/* ---- the I-frame limiter ---- */

/* At most one forwarded request per second: true when a request at nowMs may be forwarded (it is
 * then remembered as the last one). */
class IFrameLimiter {
public:
    static constexpr uint64_t kIntervalMs = 1000u;
    bool Allow(uint64_t nowMs);
    void Reset() { forwarded_ = false; }

private:
    bool forwarded_ = false;
    uint64_t lastMs_ = 0;
};

#endif /* PROJECTION_CLIENT_CAPTURE_H */
