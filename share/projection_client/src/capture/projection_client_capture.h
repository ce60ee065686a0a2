/*
 * The share media's negotiation tables and statistics: the H.241 codes of the device's encoder
 * information both ways, the H.264 level limits, the picture format table, the frame-rate table
 * walk, the statistics documents of the media-control service and the I-frame limiter.
 */
#ifndef PROJECTION_CLIENT_CAPTURE_H
#define PROJECTION_CLIENT_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "ctrl_frame_records.h"
#include "vyra_mediacontrol_codec_types.h"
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
/* The mouse style of a full setting: *flag gets whether the device draws the pointer as its own
 * stream, and a missing mouse frame rate becomes 60 in the information. 0; 1 for a flow-control
 * update (nothing written) or no information. */
uint32_t IsMouseIndependent(ShareEncoderInfo *info, uint8_t *flag);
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

/* ---- the local video capability (what this computer can encode) ---- */

using CtrlDataCap = decltype(CtrlMediaCapRecord::stDataCap);
using CtrlH265Cap = decltype(CtrlMediaCapRecord::stH265Cap);
using CtrlMouseCap = decltype(CtrlMediaCapRecord::stMouseCap);
using CtrlH264HwCap = decltype(CtrlMediaCapRecord::stH264HwCap);
static_assert(sizeof(CtrlDataCap) == 44 && sizeof(CtrlH265Cap) == 24 && sizeof(CtrlMouseCap) == 4 &&
                  sizeof(CtrlH264HwCap) == 84,
              "capability parts copied whole into the 20004 record");

/* 676 bytes; its parts have the layout of the same parts of the 20004 record, so they are copied
 * whole. The custom-limit byte of an H.264 entry is the byte after its profile. */
struct LocalVideoCapRecord {
    uint32_t maxBandwidth;
    uint8_t ucH264Num;
    uint8_t spare[3];
    CtrlH264Cap h264Cap[4];
    uint32_t udwReverseCtrl;
    CtrlDataCap dataCap;
    CtrlH265Cap h265Cap;
    CtrlMouseCap mouseCap;
    CtrlH264HwCap h264HwCap;
    uint8_t reserved[428];
};
static_assert(sizeof(LocalVideoCapRecord) == 676, "local video capability size");
static_assert(offsetof(LocalVideoCapRecord, h264Cap) == 8 && offsetof(LocalVideoCapRecord, udwReverseCtrl) == 88 &&
                  offsetof(LocalVideoCapRecord, dataCap) == 92 && offsetof(LocalVideoCapRecord, h265Cap) == 136 &&
                  offsetof(LocalVideoCapRecord, mouseCap) == 160 && offsetof(LocalVideoCapRecord, h264HwCap) == 164,
              "local video capability layout");

/* The screen size record (28 bytes) of the screen size query. */
struct ScreenSizeRecord {
    uint32_t currentWidth;
    uint32_t currentHeight;
    uint32_t frameRate;
    uint32_t currentScreenId;
    uint32_t mainWidth;
    uint32_t mainHeight;
    uint32_t spare;
};
static_assert(sizeof(ScreenSizeRecord) == 28, "screen size record");

/* What the local capability is made of, gathered by the caller. */
struct UserCapsInputs {
    bool inConference;
    bool hardwareAvailable;   /* hardware H.264 encoding exists */
    bool hardwareChosen;      /* the user chose the hardware encoder */
    uint32_t screenWidth;
    uint32_t screenHeight;
};
/* The local video capability this computer offers (every field not listed stays 0). */
void ProjectionClientFillUserVideoCaps(const UserCapsInputs &in, LocalVideoCapRecord *out);
/* Folds a local capability into the 20004 record: the counts, reverse control, data, H.265 and
 * mouse parts whole, and per H.264 entry (and its hardware twin) presence, custom byte and frame
 * rate, with profile and level turned into H.241 codes. */
void ProjectionClientFoldLocalCaps(const LocalVideoCapRecord &caps, CtrlMediaCapRecord *record);
/* The defaults of the 20004 record (before the local capability is folded in). */
void ProjectionClientMediaCapDefaults(CtrlMediaCapRecord *record);

/* ---- the share media block ---- */

struct FrameAdjustTable {
    FrameAdjustRow *rows;
    uint32_t rowCount;
};
/* Copies 1 to 150 rows (the byte size rounded down to whole rows); any other size or a failed
 * allocation leaves the table empty. 0 on success. */
uint32_t ProjectionConfigSetFrameAdjustParamTable(FrameAdjustTable *table, const void *source, uint32_t bytes);
void ProjectionClientFreeFrameAdjustTable(FrameAdjustTable *table);
/* The media block's first frame-adjust table from rows (byte size), the second left empty. */
uint32_t ProjectionClientSetFrameAdjustTables(const void *rows, uint32_t bytes);
uint32_t ProjectionClientFrameAdjustRowCount(uint32_t table);
/* Walks the media block's first frame-adjust table over the channel; false without rows. */
bool ProjectionClientApplyFrameAdjust(uint32_t baseFrameRate, FrameAdjustChannel *channel);

/* The default media state: the 20004 record's defaults with the configured custom format, the
 * screen format code, the device's encoder information cleared, HID mode off. */
void ProjectionClientResetMediaDefaults(void);
/* The encryption flag of the share (cipher 11 when set; set with ProjectionClientSetEncryptFlag). */
uint32_t ProjectionClientGetEncryptFlag(void);
/* The screen size query: current screen (the configured display screen) and main screen. */
uint32_t ProjectionClientGetScreenSize(ScreenSizeRecord *out);
/* The user capability query (676 bytes). */
uint32_t ProjectionClientGetUserVideoCaps(LocalVideoCapRecord *out, uint32_t newTerminal);
/* The size of the display screen the share uses: the configured size of an extended screen, else
 * the current screen's; 0 x 0 when none is known. */
void ProjectionClientDisplayScreenSize(uint32_t *width, uint32_t *height);
/* The stored local capability, with the mouse part cleared when the mouse shape is not sent
 * separately. */
uint32_t GetLocalVideoCaps(LocalVideoCapRecord *out);
/* Logs every field of a local capability record, one line each (nothing for null). */
void PrintLocalVideoCap(const LocalVideoCapRecord *caps);
/* The device's common encoder information as last applied (zero before the first). */
void ProjectionClientStoreEncoderInfo(const ShareEncoderInfo &info);
ShareEncoderInfo ProjectionClientEncoderInfo(void);
/* HID mode: the share audio comes from the key's microphone ("CorvalinkKey"), enabled when set. */
void ProjectionSetIsSupportHid(uint32_t support);
bool ProjectionGetIsSupportHid(void);
/* The media block's size as the logs give it (its fields hold pointers: the native size). */
uint32_t ProjectionClientAirBasicSize(void);
/* Frees the media block (shut-down, and tests). */
void ProjectionClientFreeMedia(void);

/* ---- the codec capabilities of the media-control service ---- */

#define CODEC_CAPS_MAX_ENTRIES 8u
#define CODEC_TYPE_VIDEO_ENCODER 0x2020000u
#define CODEC_DEVICE_HARDWARE 1u
/* True when an entry has the codec type and its device-type word of the format shares a bit with
 * deviceType. Formats outside the entry's four protocol slots are refused. */
bool ProjectionClientCodecEntriesSupport(const VyraMediaVideoCodecCapability *caps, uint32_t count,
                                         uint32_t codecType, int32_t format, uint32_t deviceType);
/* The same over the entries the media-control service lists (1 to 8). */
bool ProjectionClientIsCodecSupported(uint32_t codecType, int32_t format, uint32_t deviceType);

/* ---- the encode decision and the actual encode parameters ---- */

struct EncodeDecisionInputs {
    bool inConference;
    uint32_t localW, localH, localFps;     /* the configured local maximum */
    uint32_t policyW, policyH, policyFps;  /* what the encoding policy proposed */
    bool pictureFormat;                    /* the device's picture format bounds the size */
    int32_t format;                        /* the device's picture format id */
    uint32_t infoFps;                      /* the device's frame rate */
    uint32_t screenW, screenH;
};
struct EncodeSize {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
};
/* Out of a conference the local maximum; in one the smaller long and short sides of the policy
 * and the local maximum at the policy's rate; a picture format then bounds the size, oriented as
 * the screen is. */
EncodeSize ProjectionClientDecideEncodeSize(const EncodeDecisionInputs &in);

struct ActualEncodeInputs {
    uint32_t type;             /* 0 real-time, 1 policy */
    uint32_t width, height, frameRate;       /* the video share channel */
    uint32_t dataW, dataH, dataFps;          /* the data-size record */
    uint32_t screenW, screenH;               /* the current screen */
};
/* The ten values of 20007 in host order (CtrlFrameEncodeAuxParameter gives the big-endian copy):
 * the policy report has format 0 and the data size, the real-time report the format id of the
 * channel's size (90 when none, and for the first table entry) and no data values. */
CtrlAuxParameter ProjectionClientActualEncodeParams(const ActualEncodeInputs &in);
/* The first picture format id of a size, 90 when the table has none (or only its first entry). */
uint32_t ProjectionClientPictureFormatOf(uint32_t width, uint32_t height);

#endif /* PROJECTION_CLIENT_CAPTURE_H */
