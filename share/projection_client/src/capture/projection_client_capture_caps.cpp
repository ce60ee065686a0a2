/*
 * The codes and tables of the capability negotiation: H.241 profile and level codes both ways,
 * the H.264 level limits, the picture format table and the frame-rate table walk.
 */
#include <algorithm>
#include <memory>
#include <new>

#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "session_records.h"
#include "share_records.h"
#include "vyra_mediacontrol_client.h"

namespace {

// Rows are searched by code from the start and the first hit wins, so a repeated code would hide
// the later row.
struct LevelRow {
    uint32_t code;
    uint32_t idc;
};
/* ITU-T H.241 level codes and the H.264 level_idc they stand for (1.0 ... 5.1). */
const LevelRow kLevelCodes[] = {{15u, 10u}, {22u, 11u}, {29u, 12u}, {36u, 13u}, {43u, 20u},
                                {50u, 21u}, {57u, 22u}, {64u, 30u}, {71u, 31u}, {78u, 32u},
                                {85u, 40u}, {92u, 41u}, {99u, 42u}, {106u, 50u}, {113u, 51u}};

// Holds the same 15 codes as kLevelCodes; a level added to one table needs its row in the other.
// The limits are in macroblocks of 16x16 pixels: for code 71, 1280x720 is 80 x 45 = 3600
// macroblocks, and 108000 per second allow 30 frames per second at that size.
const H264LevelLimits kLevelLimits[] = {
    {15u, 1485u, 99u, 64u, 176u, 144u},        {22u, 3000u, 396u, 192u, 352u, 352u},
    {29u, 6000u, 396u, 384u, 352u, 352u},      {36u, 11880u, 396u, 768u, 352u, 352u},
    {43u, 11880u, 396u, 2000u, 352u, 352u},    {50u, 19800u, 792u, 4000u, 704u, 288u},
    {57u, 20250u, 1620u, 4000u, 704u, 576u},   {64u, 40500u, 1620u, 10000u, 704u, 576u},
    {71u, 108000u, 3600u, 14000u, 1280u, 720u}, {78u, 216000u, 5120u, 20000u, 1280u, 1024u},
    {85u, 245760u, 8192u, 20000u, 1920u, 1080u}, {92u, 245760u, 8192u, 50000u, 1920u, 1080u},
    {99u, 522240u, 8704u, 50000u, 1920u, 1080u}, {106u, 589824u, 22080u, 135000u, 1920u, 1080u},
    {113u, 983040u, 36864u, 240000u, 1920u, 1080u}};

// 16 bits are enough, as the largest side in the table is 7680.
struct PictureSize {
    uint16_t width;
    uint16_t height;
};
// The position in the array is the picture format id, so rows must not be sorted, removed or
// inserted in between. Repeated sizes are separate ids: 1920x1080 is both 57 and 58.
const PictureSize kPictureFormats[PICTURE_FORMAT_MAX + 1] = {
    {128, 96},    {176, 144},   {320, 240},   {400, 240},   {352, 288},   {512, 288},   {480, 320},
    {640, 240},   {704, 288},   {640, 360},   {672, 384},   {576, 448},   {512, 512},   {720, 400},
    {640, 480},   {640, 480},   {768, 448},   {720, 480},   {848, 480},   {800, 480},   {704, 576},
    {848, 480},   {720, 576},   {1024, 576},  {800, 600},   {1024, 576},  {1024, 576},  {1280, 600},
    {1024, 768},  {1152, 720},  {1152, 768},  {1280, 720},  {1120, 832},  {1280, 768},  {1152, 864},
    {1280, 800},  {1152, 900},  {1360, 768},  {1024, 1024}, {1366, 768},  {1280, 854},  {1280, 960},
    {1600, 768},  {1440, 900},  {1280, 1024}, {1440, 960},  {1600, 900},  {1392, 1050}, {1400, 1050},
    {1440, 1080}, {1408, 1152}, {1600, 1024}, {2048, 858},  {1680, 1050}, {1920, 960},  {1200, 1600},
    {1600, 1200}, {1920, 1080}, {1920, 1080}, {1998, 1080}, {1920, 1200}, {2048, 1152}, {1792, 1344},
    {1828, 1332}, {2048, 1236}, {1856, 1392}, {1920, 1400}, {1920, 1440}, {2048, 1484}, {2048, 1536},
    {2048, 1556}, {2560, 1600}, {2560, 2048}, {2800, 2100}, {3200, 2048}, {4096, 1714}, {3200, 2400},
    {3840, 2160}, {3996, 2160}, {4096, 2160}, {3840, 2400}, {3656, 2664}, {4096, 3072}, {4096, 3112},
    {5120, 3200}, {5120, 4096}, {6400, 4096}, {6400, 4800}, {7680, 4320}, {7680, 4800}};

/* The channel protocol code that matches no row before the first valid one. */
constexpr uint32_t kNoProtocolCode = 6u;

}  // namespace

// Since other values pass through, a value that is already 100 or 66 comes back unchanged and a
// second conversion does no harm.
uint32_t ProjectionClientH241ProfileToIdc(uint32_t code)
{
    if (code == H241_PROFILE_HIGH) {
        return H264_PROFILE_HIGH;
    }
    if (code == H241_PROFILE_BASELINE) {
        return H264_PROFILE_BASELINE;
    }
    return code;
}

// Code 71, for example, gives 31. The value for an unknown code, 203, lies outside the 10 to 51 of
// the table, so a caller can tell it from a real level.
uint32_t ProjectionClientH241LevelToIdc(uint32_t code)
{
    for (const LevelRow &row : kLevelCodes) {
        if (row.code == code) {
            return row.idc;
        }
    }
    return H264_LEVEL_UNKNOWN;
}

// Covers fewer levels than kLevelCodes and is not its full inverse: level 41 gives keep, although
// code 92 stands for it.
uint32_t ProjectionClientLocalLevelToH241(uint32_t level, bool hardware, uint32_t keep)
{
    if (level == 40u) {
        return 85u;
    }
    if (level == 31u) {
        return 71u;
    }
    // A software entry with level 51 falls through to keep.
    if (hardware && level == 51u) {
        return 113u;
    }
    return keep;
}

// The caller chooses through keep what a profile other than 100 and 66 becomes.
uint32_t ProjectionClientLocalProfileToH241(uint32_t profile, uint32_t keep)
{
    if (profile == H264_PROFILE_HIGH) {
        return H241_PROFILE_HIGH;
    }
    if (profile == H264_PROFILE_BASELINE) {
        return H241_PROFILE_BASELINE;
    }
    return keep;
}

// Copies the whole row for the code and returns 0. A null out or an unknown code returns 1 and
// writes nothing, so *out may be used only after a 0.
uint32_t ProjectionClientGetH264LevelLimits(uint32_t code, H264LevelLimits *out)
{
    if (out == nullptr) {
        return 1u;
    }
    for (const H264LevelLimits &row : kLevelLimits) {
        if (row.code == code) {
            *out = row;
            return 0u;
        }
    }
    return 1u;
}

// Both output pointers must be valid, as they are written without a check.
void ProjectionClientPictureFormatSize(int32_t format, uint32_t *width, uint32_t *height)
{
    // Clamping comes before the indexing and keeps it inside the 90 rows: -5 reads row 0 (128x96)
    // and 200 reads row 89 (7680x4800).
    const int32_t id = std::min(std::max(format, 0), PICTURE_FORMAT_MAX);
    *width = kPictureFormats[id].width;
    *height = kPictureFormats[id].height;
}

// With a null output pointer nothing is written and the result is still 1, so the return value
// does not tell whether a size was delivered.
uint32_t ConvertFormat2WidthHight(int32_t format, uint32_t *width, uint32_t *height)
{
    if (width != nullptr && height != nullptr) {
        ProjectionClientPictureFormatSize(format, width, height);
        PC_LOGI("ConvertFormat2WidthHight, input Format: eFormat = %d, uiH264Width = %u, uiH264Hight = %u", format,
                *width, *height);
    }
    return 1u;
}

// The null test comes first because the helper takes a reference; no information counts as no flow
// control.
bool IsFlowCtrl(const ShareEncoderInfo *info)
{
    return info != nullptr && ShareEncoderIsFlowControl(*info);
}

uint32_t IsMouseIndependent(ShareEncoderInfo *info, uint8_t *flag)
{
    if (info == nullptr || flag == nullptr) {
        PC_LOGE("encoderInfo is null.");
        return 1u;
    }
    // Tested before anything is written, so a bandwidth-only update changes neither the flag nor
    // the mouse frame rate.
    if (ShareEncoderIsFlowControl(*info)) {
        PC_LOGI("App controls flow.");
        return 1u;
    }
    *flag = info->mouseIsExist;
    // The default goes into the caller's own record, so later readers of that record see it as
    // well.
    if (info->mouseMaxFps == 0u) {
        info->mouseMaxFps = SHARE_MOUSE_DEFAULT_FPS;
    }
    return 0u;
}

// For an unsupported type *code keeps the value it had before the call.
bool ProjectionClientProtocolCode(uint32_t protocolType, uint32_t *code)
{
    switch (protocolType) {
        case 1u:
            *code = 1u;
            return true;
        case 2u:
            *code = 0u;
            return true;
        case 3u:
            *code = 2u;
            return true;
        case 6u:
            *code = 5u;
            return true;
        default:
            return false;
    }
}

// With 1920x1080 the picture has 8100 macroblocks, and 4000 kbit/s are 4000000 bit/s. A row of the
// channel's protocol with thresholds 3600 and 5000000 and rate 15 then matches, and a base rate of
// 30 becomes 15. Without a match the channel's frame rate is left alone.
bool ProjectionClientWalkFrameAdjustTable(const FrameAdjustRow *rows, uint32_t rowCount, uint32_t baseFrameRate,
                                          FrameAdjustChannel *channel)
{
    if (channel == nullptr) {
        return false;
    }
    if (rows == nullptr) {
        rowCount = 0u;
    }
    // Bounds the walk to 150 rows even if the caller passes a larger count.
    rowCount = std::min(rowCount, FRAME_ADJUST_ROWS_MAX);
    /* 64 bits: the product of a large picture or a bandwidth in bit/s must not wrap. */
    const uint64_t mb = static_cast<uint64_t>(channel->width) * channel->height / 256u;
    const uint64_t bitsPerSecond = static_cast<uint64_t>(channel->bandwidth) * 1000u;
    uint32_t code = kNoProtocolCode;
    bool matched = false;
    uint32_t index = 0;
    for (; index < rowCount; ++index) {
        const FrameAdjustRow &row = rows[index];
        if (!ProjectionClientProtocolCode(row.protocolType, &code)) {
            PC_LOGE("unsupport protocal[%u]!", row.protocolType);
        }
        // The macroblock threshold is inclusive and the bandwidth threshold exclusive: a channel
        // at exactly the row's bandwidth moves on to the next row.
        if (code != channel->protocolCode || mb < row.mbThreshold || bitsPerSecond >= row.bandwidthThreshold) {
            continue;
        }
        // The table can only lower the rate, as the result does not exceed baseFrameRate.
        channel->frameRate = std::min(baseFrameRate, row.frameRate);
        PC_LOGI("bdw in table is %u  fr is %u base fr is %u", row.bandwidthThreshold, row.frameRate, baseFrameRate);
        matched = true;
        // The first match ends the walk, so row order matters: for equal protocol and macroblock
        // threshold, a row with a higher bandwidth threshold placed first hides the lower ones
        // after it.
        break;
    }
    PC_LOGI("after adjust fr is %u bdw is %u MB is %u ", channel->frameRate, channel->bandwidth,
            static_cast<uint32_t>(mb));
    PC_LOGI("index[%u] rowNum[%u] enMediaType[%d]", index, rowCount, static_cast<int>(channel->protocolCode));
    return matched;
}

bool ProjectionClientCodecEntriesSupport(const VyraMediaVideoCodecCapability *caps, uint32_t count,
                                         uint32_t codecType, int32_t format, uint32_t deviceType)
{
    if (format < 0) {
        PC_LOGE("invalid format %d", format);
        return false;
    }
    /* The device-type word of a format lies inside the entry only for its four protocol slots. */
    if (static_cast<uint32_t>(format) >= VYRA_MEDIA_VIDEO_FORMATS) {
        PC_LOGE("invalid format %d", format);
        return false;
    }
    // Null caps give no pass through the loop and so the answer false. At most
    // CODEC_CAPS_MAX_ENTRIES entries are looked at, whatever count says.
    for (uint32_t i = 0; caps != nullptr && i < count && i < CODEC_CAPS_MAX_ENTRIES; ++i) {
        // deviceType is a bit mask: a word of 3 satisfies a request for 1, while a request for 0
        // matches nothing.
        if (caps[i].codecType == codecType && (caps[i].protocols[format].codecDeviceType & deviceType) != 0u) {
            PC_LOGI("support codecType %#x, format %d, deviceType %u", codecType, format, deviceType);
            return true;
        }
    }
    PC_LOGI("do not support codecType %#x, format %d, deviceType %u", codecType, format, deviceType);
    return false;
}

// Asks for the number of entries, fetches them into an array of that size and searches it. A
// failure at any step is reported as not supported.
bool ProjectionClientIsCodecSupported(uint32_t codecType, int32_t format, uint32_t deviceType)
{
    const uint32_t number = VyraMediaGetVideoCodecCapabilityNumber();
    if (number == 0u || number > CODEC_CAPS_MAX_ENTRIES) {
        PC_LOGE("invaild capabilityNumber: %u", number);
        return false;
    }
    // The nothrow form gives null instead of an exception, which the next check relies on; the
    // trailing parentheses zero the entries.
    std::unique_ptr<VyraMediaVideoCodecCapability[]> caps(new (std::nothrow) VyraMediaVideoCodecCapability[number]());
    if (caps == nullptr) {
        PC_LOGE("codecCaps is null");
        return false;
    }
    const uint32_t got = VyraMediaGetVideoCodecCapabilities(caps.get(), number);
    // The service may fill fewer entries than it announced, and only those are searched. A count
    // above number would lead the search past the array.
    if (got == 0u || got > number) {
        PC_LOGE("CastGetVideoCodecCaps(): returned capabilityNumber is %u", got);
        return false;
    }
    return ProjectionClientCodecEntriesSupport(caps.get(), got, codecType, format, deviceType);
}

// Queries the service on each call and also keeps the answer in h264HwFlag of the global manager.
// With a null support or no manager it returns 1 and changes neither.
uint32_t MEDIA_GetIsSupportH264HW(uint32_t *support)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (support == nullptr || m == nullptr) {
        PC_LOGE("get tcp param fail");
        return 1u;
    }
    *support = ProjectionClientIsSupportH264HardEncode();
    m->h264HwFlag.store(*support);
    PC_LOGI("MEDIA_GetIsSupportH264HW:%d", static_cast<int>(*support));
    return 0u;
}

uint32_t ProjectionClientIsSupportH264HardEncode(void)
{
    return ProjectionClientIsCodecSupported(CODEC_TYPE_VIDEO_ENCODER, 1, CODEC_DEVICE_HARDWARE) ? 1u : 0u;
}

// In a conference, a policy of 1280x720 and a local maximum of 1080x1920 give 1280x720, because
// long sides are compared with long sides and short with short. Picture format 31 (1280x720) on a
// 1080x1920 screen then turns this into 720x1280. Each side is bounded on its own, so the aspect
// ratio can change.
EncodeSize ProjectionClientDecideEncodeSize(const EncodeDecisionInputs &in)
{
    EncodeSize out{in.localW, in.localH, in.localFps};
    if (in.inConference) {
        out.width = std::min(std::max(in.policyW, in.policyH), std::max(in.localW, in.localH));
        out.height = std::min(std::min(in.policyW, in.policyH), std::min(in.localW, in.localH));
        out.frameRate = in.policyFps;
    }
    if (!in.pictureFormat) {
        return out;
    }
    uint32_t fw = 0;
    uint32_t fh = 0;
    ProjectionClientPictureFormatSize(in.format, &fw, &fh);
    // Without a screen size the orientation is unknown, so the size and rate decided so far are
    // returned without the format bound and without the device's frame rate.
    if (in.screenW == 0u || in.screenH == 0u) {
        PC_LOGE("invalid resulution w %u h %u", in.screenW, in.screenH);
        return out;
    }
    const uint32_t longSide = std::max(out.width, out.height);
    const uint32_t shortSide = std::min(out.width, out.height);
    const uint32_t formatLong = std::max(fw, fh);
    const uint32_t formatShort = std::min(fw, fh);
    // A square screen takes the else branch and is handled like an upright one.
    if (in.screenH < in.screenW) {
        out.width = std::min(longSide, formatLong);
        out.height = std::min(shortSide, formatShort);
    } else {
        out.width = std::min(shortSide, formatShort);
        out.height = std::min(longSide, formatLong);
    }
    // The device's frame rate replaces the earlier one only when the format bound was applied.
    out.frameRate = in.infoFps;
    return out;
}

// The match is exact and depends on orientation: 1920x1080 gives 57, the first of its two ids,
// while 1080x1920 gives 90.
uint32_t ProjectionClientPictureFormatOf(uint32_t width, uint32_t height)
{
    constexpr uint32_t kNoFormat = 90u;
    for (int32_t id = 0; id <= PICTURE_FORMAT_MAX; ++id) {
        if (kPictureFormats[id].width == width && kPictureFormats[id].height == height) {
            // Id 0 is turned into 90, so a result of 0 does not occur and stays distinct from the
            // format 0 of the policy report.
            return id == 0 ? kNoFormat : static_cast<uint32_t>(id);
        }
    }
    return kNoFormat;
}

CtrlAuxParameter ProjectionClientActualEncodeParams(const ActualEncodeInputs &in)
{
    // Zeroed at the start, which is what leaves the data values of a real-time report at 0.
    CtrlAuxParameter p{};
    p.type = in.type;
    p.frameRate = in.frameRate;
    p.encodeWidth = in.width;
    p.encodeHeight = in.height;
    p.screenWidth = in.screenW;
    p.screenHeight = in.screenH;
    // Any type other than 1 is filled as a real-time report: a 1280x720 channel gets format 31
    // there.
    if (in.type == 1u) {
        p.format = 0u;
        p.dataFrameRate = in.dataFps;
        p.dataWidth = in.dataW;
        p.dataHeight = in.dataH;
    } else {
        p.format = ProjectionClientPictureFormatOf(in.width, in.height);
    }
    return p;
}
