/*
 * Turns the media types a camera reports into one capture choice for a requested size and rate.
 * GetSupportedFormats folds the native types into a list with one entry per width, height and
 * whole frame rate, each carrying the pixel formats found for it. GetBestCalibities sorts that
 * list and tries ever looser matches against it, and GetCapability reduces the entry picked to a
 * single format. Several passes take the first or last hit, so their results depend on the sort
 * having run before them. The functions keep no state between calls apart from a constant subtype
 * table.
 */
#include "camera_capability.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "camera_log.h"

namespace {

constexpr uint8_t kFourccBaseTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The first character sits in the lowest byte: 0x49 is 'I', then '4', '2', '0'.
constexpr uint32_t kFourccI420 = 0x30323449u;  // "I420"
constexpr uint32_t kFourccMjpg = 0x47504A4Du;  // "MJPG"
constexpr uint32_t kFourccYuy2 = 0x32595559u;  // "YUY2"
constexpr uint32_t kFourccNv12 = 0x3231564Eu;  // "NV12"
constexpr uint32_t kD3dFormatRgb24 = 0x14u;    // 24-bit RGB, bytes B, G, R
constexpr uint32_t kFourccVids = 0x73646976u;  // "vids"

struct SubtypeEntry {
    CameraGuid subtype;
    CaptureImageFormat format;
};

// Built once at load, in the order the lookup walks.
const std::vector<SubtypeEntry> &SubtypeTable()
{
    // A function-local static is initialised once, on the first call, and that is thread-safe in
    // C++11 and later.
    static const std::vector<SubtypeEntry> table = {
        {CameraSubtypeFromFourcc(kFourccI420), CAPTURE_FORMAT_I420},
        {CameraSubtypeFromFourcc(kFourccMjpg), CAPTURE_FORMAT_MJPG},
        {CameraSubtypeFromFourcc(kFourccYuy2), CAPTURE_FORMAT_YUY2},
        {CameraSubtypeFromFourcc(kFourccNv12), CAPTURE_FORMAT_NV12},
        {CameraSubtypeFromFourcc(kD3dFormatRgb24), CAPTURE_FORMAT_RGB24},
    };
    return table;
}

uint32_t Sum(const tagCameraCapabilityTemp &c) { return c.width + c.height; }

// Smallest size first; within one size (or one width + height) the highest rate first.
bool ResolutionAndRateBefore(const tagCameraCapabilityTemp &a, const tagCameraCapabilityTemp &b)
{
    // Equal sums count as one size: 1280 x 720 and 1200 x 800 both give 2000, so only their rates
    // order them. Keying on sum and then rate keeps this a strict weak order, which
    // std::stable_sort requires.
    if ((a.width == b.width && a.height == b.height) || Sum(a) == Sum(b)) {
        return a.fps > b.fps;
    }
    return Sum(a) < Sum(b);
}

uint32_t AbsDiff(uint32_t x, uint32_t y)
{
    // The unsigned difference wraps and is read back as signed: 5 - 9 gives 0xFFFFFFFC, that is
    // -4, and so 4. Negating in 64 bits keeps the lowest int32_t value from overflowing.
    int32_t d = static_cast<int32_t>(x - y);
    return d < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(d)) : static_cast<uint32_t>(d);
}

// Largest first, rates and aspect ratios deciding between near sizes. Not a strict weak order.
bool ClosenessBefore(const tagCameraCapabilityTemp &a, const tagCameraCapabilityTemp &b, uint32_t ratio,
                     uint32_t requestedHeight)
{
    // Mixing the rules can form a cycle. For a ratio of 1777, 1280 x 720 goes before 1280 x 960
    // (same width, closer ratio), that goes before 1300 x 800 (sum 2240 against 2100), and that
    // goes before 1280 x 720 (2100 against 2000). Don't pass this to std::sort.
    bool sameW = a.width == b.width;
    bool sameH = a.height == b.height;
    if (sameW && sameH) {
        return a.fps > b.fps;
    }
    if (!sameW && !sameH) {
        return Sum(a) > Sum(b);
    }
    // A zero height has no aspect ratio and would divide by zero below, so the larger sum decides
    // instead.
    if (a.height == 0 || b.height == 0 || requestedHeight == 0) {
        return Sum(a) > Sum(b);
    }
    // Ratios are in thousandths, truncated: 1280 x 720 gives 1777 and 1280 x 960 gives 1333.
    uint32_t da = AbsDiff(a.width * 1000u / a.height, ratio);
    uint32_t db = AbsDiff(b.width * 1000u / b.height, ratio);
    return da < db;
}

// The lower rank wins. Formats rank by their enum value, except that I420 goes ahead of those with
// non-negative values when the picture is small.
int32_t FormatRank(int32_t format, bool small)
{
    return small && format == CAPTURE_FORMAT_I420 ? -1 : format;
}

} // namespace

bool operator==(const CameraGuid &a, const CameraGuid &b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

CameraGuid CameraSubtypeFromFourcc(uint32_t fourcc)
{
    CameraGuid g{};
    g.data1 = fourcc;
    g.data2 = 0x0000;
    g.data3 = 0x0010;
    std::memcpy(g.data4, kFourccBaseTail, sizeof g.data4);
    return g;
}

CameraGuid CameraMajorTypeVideo() { return CameraSubtypeFromFourcc(kFourccVids); }

std::string CameraGuidText(const CameraGuid &g)
{
    // The text takes 36 characters and a terminator, so 40 bytes hold it.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

CaptureImageFormat CameraFormatToJbxv(const CameraGuid &subtype)
{
    for (const SubtypeEntry &e : SubtypeTable()) {
        if (e.subtype == subtype) {
            return e.format;
        }
    }
    return CAPTURE_FORMAT_UNSUPPORTED;
}

void SaveCapability(CameraCapabilityList &list, const tagCameraCapabilityTemp &cap, const tagFormatInfo &format)
{
    for (tagCameraCapabilityTemp &c : list) {
        // Entries merge on the truncated rate, so 30000/1001 and 29/1 at one size share an entry,
        // which keeps the fraction of whichever came first.
        if (c.width == cap.width && c.height == cap.height && c.fps == cap.fps) {
            c.formats.push_back(format);
            return;
        }
    }
    list.push_back(cap);
    // Replaces any formats that came in with cap, so a new entry starts with exactly one.
    list.back().formats.assign(1, format);
}

long GetSupportedFormats(CameraMediaTypeSource &source, CameraCapabilityList &list)
{
    const CameraGuid video = CameraMajorTypeVideo();
    // The bound ends the walk even if the source never reports its end; reaching it also counts as
    // success.
    for (uint32_t i = 0; i < kCameraMediaTypeMax; ++i) {
        CameraNativeMediaType t{};
        long hr = source.GetNativeMediaType(i, t);
        // Tested before the general failure check, so that running out of types is a success and
        // not an error. On a real failure the entries gathered so far stay in the list.
        if (hr == CameraMediaTypeSource::kNoMoreTypes) {
            return 0;
        }
        if (hr < 0) {
            CAMERA_ERR("GetMediaTypeByIndex fail! hr = %ld", hr);
            return hr;
        }
        if (t.majorResult < 0 || !(t.majorType == video)) {
            CAMERA_ERR("MF_MT_MAJOR_TYPE fail! hr = %ld", t.majorResult);
            continue;
        }
        if (t.subtypeResult < 0) {
            // The subtype's failure keeps the major type's text.
            CAMERA_ERR("MF_MT_MAJOR_TYPE fail! hr = %ld", t.subtypeResult);
            continue;
        }
        CaptureImageFormat format = CameraFormatToJbxv(t.subtype);
        if (format == CAPTURE_FORMAT_UNSUPPORTED) {
            CAMERA_DEBUG("subType = %s", CameraGuidText(t.subtype).c_str());
            continue;
        }
        if (t.rateResult < 0) {
            CAMERA_ERR("MF_MT_FRAME_RATE fail! hr = %ld", t.rateResult);
            continue;
        }
        if (t.sizeResult < 0) {
            CAMERA_ERR("MF_MT_FRAME_SIZE fail! hr = %ld", t.sizeResult);
            continue;
        }
        if (t.rateDenominator == 0) {
            // No rate can be taken from it: the type is left out.
            CAMERA_ERR("MF_MT_FRAME_RATE fail! hr = %ld", 0L);
            continue;
        }
        CAMERA_DEBUG("Format: Video, Width: %u, Height: %u, FrameRate: %u/%u, format: %d\n", t.width, t.height,
                     t.rateNumerator, t.rateDenominator, static_cast<int>(format));
        // The whole rate is a truncating division: 30000/1001 becomes 29, which does not equal a
        // request for 30.
        tagCameraCapabilityTemp cap{t.width, t.height, t.rateNumerator, t.rateDenominator,
                                    t.rateNumerator / t.rateDenominator, {}};
        // The index i is kept with the format, so the choice can be traced back to the source's
        // native type.
        tagFormatInfo info{t.subtype, t.majorType, format, i};
        SaveCapability(list, cap, info);
    }
    return 0;
}

bool GetCapability(tagCameraCapability &out, const tagCameraCapabilityTemp &temp)
{
    if (temp.formats.empty()) {
        CAMERA_ERR("The format information is empty.");
        return false;
    }
    // Sorts a copy, as temp is const. Equal ranks keep the order in which the source listed them.
    std::vector<tagFormatInfo> formats = temp.formats;
    // Both limits are inclusive: 640 x 480 is still small, 640 x 481 is not.
    bool small = !(temp.height > 480 || temp.width > 640);
    std::stable_sort(formats.begin(), formats.end(), [small](const tagFormatInfo &a, const tagFormatInfo &b) {
        return FormatRank(a.format, small) < FormatRank(b.format, small);
    });
    out.width = temp.width;
    out.height = temp.height;
    out.rateNumerator = temp.rateNumerator;
    out.rateDenominator = temp.rateDenominator;
    out.fps = temp.fps;
    out.format = formats.front();
    return true;
}

bool GetSimilarCapability(const CameraCapabilityList &list, const tagEncodingParameters &request,
                          tagCameraCapability &out)
{
    const uint32_t W = request.width;
    const uint32_t H = request.height;
    const uint32_t F = request.frameRate;
    uint32_t best = UINT32_MAX;
    const tagCameraCapabilityTemp *chosen = nullptr;
    for (const tagCameraCapabilityTemp &c : list) {
        // Both heights are divisors below. A requested height of 0 therefore rejects every entry
        // and the function returns false.
        if (H == 0 || c.height == 0) {
            continue;
        }
        uint32_t area = c.width * c.height;
        // Accepts areas from 480 x 360 to 1920 x 1080, both included.
        if (area < 172800u || area > 2073600u) {
            continue;
        }
        // A request for 30 accepts whole rates from 21 to 39.
        if (AbsDiff(F, c.fps) > 9u) {
            continue;
        }
        // Ratios are in hundredths here: 1280 x 720 gives 177 and 640 x 480 gives 133, a
        // difference of 44, so neither stands in for the other.
        if (AbsDiff(W * 100u / H, c.width * 100u / c.height) > 5u) {
            continue;
        }
        uint32_t d = AbsDiff(area, W * H);
        // The strict comparison keeps the earlier entry when two areas are equally close.
        if (d < best) {
            best = d;
            chosen = &c;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    return GetCapability(out, *chosen);
}

void SortByResolutionAndFps(CameraCapabilityList &list)
{
    std::stable_sort(list.begin(), list.end(), ResolutionAndRateBefore);
}

void GetProperCapability(CameraCapabilityList &list, const tagEncodingParameters &request,
                         tagCameraCapabilityTemp &out)
{
    if (list.empty()) {
        return;
    }
    const uint32_t ratio = request.height == 0 ? 0 : request.width * 1000u / request.height;
    // A plain insertion sort: the relation is not a strict weak order, and this stays inside the
    // list and ends for any relation.
    for (size_t i = 1; i < list.size(); ++i) {
        size_t j = i;
        while (j > 0 && ClosenessBefore(list[j], list[j - 1], ratio, request.height)) {
            std::swap(list[j], list[j - 1]);
            --j;
        }
    }
    // Takes the last entry of the leading run whose rates reach the request, stopping early at an
    // exact rate. For a request of 30, rates 60, 50, 15 give 50; rates 15, 30 stop at once and
    // leave the front entry, 15.
    out = list.front();
    for (const tagCameraCapabilityTemp &c : list) {
        if (c.fps < request.frameRate) {
            break;
        }
        out = c;
        if (c.fps == request.frameRate) {
            break;
        }
    }
}

void GetProperFps(const CameraCapabilityList &list, tagCameraCapabilityTemp &out)
{
    const tagCameraCapabilityTemp *best = nullptr;
    for (const tagCameraCapabilityTemp &c : list) {
        // On equal rates the later entry wins, which in a list sorted smallest first is the larger
        // size.
        if (best == nullptr || c.fps >= best->fps) {
            best = &c;
        }
    }
    if (best != nullptr) {
        out = *best;
    }
}

int GetBestCalibities(CameraMediaTypeSource &source, const tagEncodingParameters &request, tagCameraCapability &out)
{
    CameraCapabilityList list;
    long hr = GetSupportedFormats(source, list);
    if (hr != 0) {
        CAMERA_ERR("GetSupportedFormats fail! hr = %ld", hr);
        return 1;
    }
    if (list.empty()) {
        CAMERA_ERR("fatal: cablites is null!");
        return 1;
    }
    SortByResolutionAndFps(list);
    CameraCapabilityList large;
    // Copying in order keeps the sort, on which the first-hit loop and the GetProperFps call below
    // rely.
    for (const tagCameraCapabilityTemp &c : list) {
        if (c.width >= request.width && c.height >= request.height) {
            large.push_back(c);
        }
    }
    tagCameraCapability pick{};
    for (const tagCameraCapabilityTemp &c : large) {
        if (c.height == request.height && c.fps == request.frameRate && c.width == request.width) {
            if (GetCapability(pick, c)) {
                CAMERA_INFO("The resolution and frame rate are the same");
                out = pick;
                return 0;
            }
            // SaveCapability leaves one entry per size and rate, so no second exact match can
            // follow.
            break;
        }
    }
    // Searches the whole list, so a size somewhat below the request can win over a larger one that
    // covers it.
    if (GetSimilarCapability(list, request, pick)) {
        CAMERA_INFO("The resolution and fps ratio meets.");
        out = pick;
        return 0;
    }
    if (!large.empty()) {
        for (const tagCameraCapabilityTemp &c : large) {
            // The first hit has the smallest width + height that is fast enough, at the highest
            // rate for that sum: with 1280 x 720 at 60 and 30, a request for 20 gets 60.
            if (c.fps >= request.frameRate && GetCapability(pick, c)) {
                CAMERA_INFO("The frame rate resolution meets the requirements, but not similar");
                out = pick;
                return 0;
            }
        }
        tagCameraCapabilityTemp fastest{};
        GetProperFps(large, fastest);
        if (GetCapability(pick, fastest)) {
            CAMERA_INFO("The resolution meets the requirement, but the frame rate does not meet the requirement.");
            out = pick;
            return 0;
        }
        return 1;
    }
    // Reached only when no entry covers both requested dimensions. GetProperCapability reorders
    // the list, which nothing reads afterwards.
    tagCameraCapabilityTemp proper{};
    GetProperCapability(list, request, proper);
    if (GetCapability(pick, proper)) {
        CAMERA_INFO("The resolution does not meet the requirement. The frame rate may meet the requirement.");
        out = pick;
        return 0;
    }
    return 1;
}
