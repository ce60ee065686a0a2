// The capability choice as pure tables: synthetic native media types in, the chosen capability,
// format and rule (its log line) out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "camera_capability.h"
#include "camera_capture_records.h"
#include "vlink_test_support.h"

namespace {

// Feeds lists of made-up native media types to the enumeration and the choice, and checks the
// size, rate, pixel format, native index and log line that come out. ListSource answers by index
// until its list runs out, so GetSupportedFormats and GetBestCalibities run without a camera. The
// cascade table covers the order of the rules; later tests take single steps apart, such as
// merging by whole frame rate, the cap on the enumeration, unreadable types and the closeness
// sort. The last one pins the byte layout of the capture request.
constexpr uint32_t kMjpg = 0x47504A4Du;
constexpr uint32_t kI420 = 0x30323449u;
constexpr uint32_t kYuy2 = 0x32595559u;
constexpr uint32_t kNv12 = 0x3231564Eu;
constexpr uint32_t kRgb24 = 0x14u;
constexpr uint32_t kH264 = 0x34363248u;
constexpr uint32_t kRgb32 = 0x16u;

// The rate stays a fraction, so that a row can describe 30000/1001 or a zero denominator.
struct Type {
    uint32_t fourcc, w, h, num, den;
};

class ListSource : public CameraMediaTypeSource {
public:
    explicit ListSource(std::vector<Type> types) : m_types(std::move(types)) {}
    long GetNativeMediaType(uint32_t index, CameraNativeMediaType &t) override
    {
        ++asked;
        if (index >= m_types.size()) {
            return kNoMoreTypes;
        }
        t = CameraNativeMediaType{};
        t.majorType = CameraMajorTypeVideo();
        t.subtype = CameraSubtypeFromFourcc(m_types[index].fourcc);
        t.width = m_types[index].w;
        t.height = m_types[index].h;
        t.rateNumerator = m_types[index].num;
        t.rateDenominator = m_types[index].den;
        return 0;
    }
    uint32_t asked = 0;

private:
    std::vector<Type> m_types;
};

// With result 0 all the expected fields count; with result 1 only the log line does, and the zeros
// in the row just fill the places.
struct CascadeRow {
    const char *name;
    std::vector<Type> types;
    tagEncodingParameters request; // fps, w, h
    int result;
    uint32_t w, h, fps;
    int32_t format;
    const char *line;
};

TEST(CameraCapability, CascadeTable)
{
    // Two rules can pick the same capability, so each row names its rule by the log text. MJPG
    // 1280x720 at 25 is the outcome both of the similar rule for a request of 720p30 and of the
    // fastest rule once the height asked is 0.
    const char *exact = "The resolution and frame rate are the same";
    const char *similar = "The resolution and fps ratio meets.";
    const char *rateMeets = "The frame rate resolution meets the requirements, but not similar";
    const char *fastest = "The resolution meets the requirement, but the frame rate does not meet the requirement.";
    const char *proper = "The resolution does not meet the requirement. The frame rate may meet the requirement.";
    // The rules are tried in order: equal size and rate, similar, large enough, and closeness when
    // nothing else fits. Take 1280x720 at 30/0 and 640x480 at 30 for a 720p30 request: the first
    // is dropped, the second is not equal, differs in shape (4:3 against 16:9) and is too small,
    // so closeness picks it. Among the large enough, the smallest that is fast enough wins; if
    // none is, the highest rate wins and a tie goes to the later one.
    const std::vector<CascadeRow> rows = {
        {"720p30 in MJPG and YUY2: exact, MJPG above 640x480",
         {{kYuy2, 1280, 720, 30, 1}, {kMjpg, 1280, 720, 30, 1}}, {30, 1280, 720}, 0, 1280, 720, 30,
         CAPTURE_FORMAT_MJPG, exact},
        {"640x480 in MJPG, YUY2 and I420: I420",
         {{kMjpg, 640, 480, 30, 1}, {kYuy2, 640, 480, 30, 1}, {kI420, 640, 480, 30, 1}}, {30, 640, 480}, 0, 640,
         480, 30, CAPTURE_FORMAT_I420, exact},
        {"640x480 without I420: MJPG", {{kYuy2, 640, 480, 30, 1}, {kMjpg, 640, 480, 30, 1}}, {30, 640, 480}, 0, 640,
         480, 30, CAPTURE_FORMAT_MJPG, exact},
        {"above 640x480 I420 is only second to MJPG",
         {{kNv12, 1280, 720, 30, 1}, {kYuy2, 1280, 720, 30, 1}, {kI420, 1280, 720, 30, 1}, {kRgb24, 1280, 720, 30, 1}},
         {30, 1280, 720}, 0, 1280, 720, 30, CAPTURE_FORMAT_I420, exact},
        {"720p30 asked, 720p25 and 1080p30 offered: similar takes 720p25",
         {{kMjpg, 1920, 1080, 30, 1}, {kMjpg, 1280, 720, 25, 1}}, {30, 1280, 720}, 0, 1280, 720, 25,
         CAPTURE_FORMAT_MJPG, similar},
        {"1080p30 asked, largest 720p30: similar before the empty large-enough list",
         {{kMjpg, 640, 480, 30, 1}, {kMjpg, 1280, 720, 30, 1}}, {30, 1920, 1080}, 0, 1280, 720, 30,
         CAPTURE_FORMAT_MJPG, similar},
        {"1080p60 asked from the same camera: the closeness fallback",
         {{kMjpg, 640, 480, 30, 1}, {kMjpg, 1280, 720, 30, 1}}, {60, 1920, 1080}, 0, 1280, 720, 30,
         CAPTURE_FORMAT_MJPG, proper},
        {"640x480@60 asked, 640x480@30 and 720p30 large enough: the later of the fastest",
         {{kYuy2, 640, 480, 30, 1}, {kYuy2, 1280, 720, 30, 1}}, {60, 640, 480}, 0, 1280, 720, 30,
         CAPTURE_FORMAT_YUY2, fastest},
        {"only H.264 and RGB32: nothing to choose", {{kH264, 1280, 720, 30, 1}, {kRgb32, 640, 480, 30, 1}},
         {30, 1280, 720}, 1, 0, 0, 0, 0, "fatal: cablites is null!"},
        {"height 0 turns the similar rule off", {{kMjpg, 1280, 720, 25, 1}}, {30, 1280, 0}, 0, 1280, 720, 25,
         CAPTURE_FORMAT_MJPG, fastest},
        {"0x0 makes every capability large enough: the smallest fast enough",
         {{kMjpg, 1280, 720, 30, 1}, {kMjpg, 640, 480, 30, 1}}, {30, 0, 0}, 0, 640, 480, 30, CAPTURE_FORMAT_MJPG,
         rateMeets},
        {"a zero rate denominator is left out", {{kMjpg, 1280, 720, 30, 0}, {kMjpg, 640, 480, 30, 1}},
         {30, 1280, 720}, 0, 640, 480, 30, CAPTURE_FORMAT_MJPG, proper},
        {"a zero denominator alone leaves nothing", {{kMjpg, 1280, 720, 30, 0}}, {30, 1280, 720}, 1, 0, 0, 0, 0,
         "fatal: cablites is null!"},
    };
    for (const CascadeRow &r : rows) {
        SCOPED_TRACE(r.name);
        VlinkLogCapture log;
        ListSource source(r.types);
        tagCameraCapability out{};
        out.width = 7; // untouched on failure
        EXPECT_EQ(GetBestCalibities(source, r.request, out), r.result);
        EXPECT_TRUE(log.Has(r.line)) << r.line;
        if (r.result != 0) {
            EXPECT_EQ(out.width, 7u);
            continue;
        }
        EXPECT_EQ(out.width, r.w);
        EXPECT_EQ(out.height, r.h);
        EXPECT_EQ(out.fps, r.fps);
        EXPECT_EQ(out.format.format, r.format);
        // The chosen index names the native type of that format and size.
        ASSERT_LT(out.format.index, r.types.size());
        // The index counts native types, not merged capabilities: in the first row YUY2 and MJPG
        // share one capability, and choosing MJPG must give 1, its place in the source list.
        const Type &t = r.types[out.format.index];
        EXPECT_EQ(t.w, r.w);
        EXPECT_EQ(CameraFormatToJbxv(CameraSubtypeFromFourcc(t.fourcc)), r.format);
    }
}

TEST(CameraCapability, RatesTruncateToSeparateCapabilities)
{
    // Size and whole frames per second decide what is merged: 30/1 gives 30, 30000/1001 is 29.97
    // and truncates to 29, and 60/2 gives 30 again. Three types so become two capabilities.
    ListSource source({{kMjpg, 1280, 720, 30, 1}, {kMjpg, 1280, 720, 30000, 1001}, {kYuy2, 1280, 720, 60, 2}});
    CameraCapabilityList list;
    ASSERT_EQ(GetSupportedFormats(source, list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fps, 30u);
    EXPECT_EQ(list[0].formats.size(), 2u); // 60/2 joins 30/1 and keeps its rate
    EXPECT_EQ(list[0].rateNumerator, 30u);
    EXPECT_EQ(list[1].fps, 29u);
    EXPECT_EQ(list[1].formats[0].index, 1u);
}

TEST(CameraCapability, EnumerationStopsAfterAThousandTypes)
{
    std::vector<Type> types;
    for (uint32_t i = 0; i < 2000; ++i) {
        // Each width is different, 16, 18, 20 and so on, so nothing merges and the list grows by
        // one for each type read.
        types.push_back({kYuy2, 16 + 2 * i, 16, 30, 1});
    }
    ListSource source(types);
    CameraCapabilityList list;
    ASSERT_EQ(GetSupportedFormats(source, list), 0);
    EXPECT_EQ(source.asked, kCameraMediaTypeMax);
    EXPECT_EQ(list.size(), kCameraMediaTypeMax);
    EXPECT_EQ(list.back().formats[0].index, kCameraMediaTypeMax - 1);
}

TEST(CameraCapability, EnumerationSkipsTypesItCannotReadAndFailsOnlyOnTheCall)
{
    // Indexes 0 to 3 each spoil one property of an otherwise good type, and index 4 is left whole,
    // so one capability must remain.
    struct Broken : CameraMediaTypeSource {
        long GetNativeMediaType(uint32_t index, CameraNativeMediaType &t) override
        {
            t = CameraNativeMediaType{};
            t.majorType = CameraMajorTypeVideo();
            t.subtype = CameraSubtypeFromFourcc(kMjpg);
            t.width = 640;
            t.height = 480;
            t.rateNumerator = 30;
            t.rateDenominator = 1;
            switch (index) {
            case 0: t.majorType = CameraSubtypeFromFourcc(0x73647561u); break; // audio
            case 1: t.subtypeResult = -5; break;
            case 2: t.rateResult = -6; break;
            case 3: t.sizeResult = -7; break;
            case 4: break;
            default: return failAt5 ? -9 : kNoMoreTypes;
            }
            return 0;
        }
        bool failAt5 = false;
    } source;
    VlinkLogCapture log;
    CameraCapabilityList list;
    EXPECT_EQ(GetSupportedFormats(source, list), 0);
    EXPECT_EQ(list.size(), 1u);
    // Checked before the second run, which logs the same failures again and would raise the count.
    // The two are index 0, whose major type is not video, and index 1.
    EXPECT_EQ(log.Count("MF_MT_MAJOR_TYPE fail!"), 2u); // the subtype's failure keeps the text
    EXPECT_TRUE(log.Has("MF_MT_FRAME_RATE fail! hr = -6"));
    EXPECT_TRUE(log.Has("MF_MT_FRAME_SIZE fail! hr = -7"));
    source.failAt5 = true;
    list.clear();
    // The good type at index 4 does not save the run: the source's own code comes back as it is,
    // while GetBestCalibities below turns it into 1 and keeps the -9 in its log line.
    EXPECT_EQ(GetSupportedFormats(source, list), -9);
    EXPECT_TRUE(log.Has("GetMediaTypeByIndex fail! hr = -9"));
    tagCameraCapability out{};
    EXPECT_EQ(GetBestCalibities(source, {30, 640, 480}, out), 1);
    EXPECT_TRUE(log.Has("GetSupportedFormats fail! hr = -9"));
}

TEST(CameraCapability, SubtypeTableKeepsTheGuidBytes)
{
    EXPECT_EQ(CameraGuidText(CameraSubtypeFromFourcc(kMjpg)), "47504A4D-0000-0010-8000-00AA00389B71");
    EXPECT_EQ(CameraGuidText(CameraSubtypeFromFourcc(kI420)), "30323449-0000-0010-8000-00AA00389B71");
    struct Row {
        uint32_t fourcc;
        CaptureImageFormat format;
    };
    for (const Row &r : {Row{kI420, CAPTURE_FORMAT_I420}, Row{kMjpg, CAPTURE_FORMAT_MJPG}, Row{kYuy2, CAPTURE_FORMAT_YUY2},
                         Row{kNv12, CAPTURE_FORMAT_NV12}, Row{kRgb24, CAPTURE_FORMAT_RGB24},
                         Row{0x33424752u /* RGB3 */, CAPTURE_FORMAT_UNSUPPORTED}, Row{kH264, CAPTURE_FORMAT_UNSUPPORTED}}) {
        EXPECT_EQ(CameraFormatToJbxv(CameraSubtypeFromFourcc(r.fourcc)), r.format) << std::hex << r.fourcc;
    }
    CameraGuid other = CameraSubtypeFromFourcc(kMjpg);
    // The last byte goes from 0x71 to 0x70 while the code in front still says MJPG, so the lookup
    // has to compare the whole GUID.
    other.data4[7] ^= 1; // one byte off: not the table's
    EXPECT_EQ(CameraFormatToJbxv(other), CAPTURE_FORMAT_UNSUPPORTED);
}

// The closeness order disagrees with itself on mixes of sizes and aspect ratios; the fallback's
// sort must stay inside the list and end whatever it is given.
TEST(CameraCapability, ClosenessFallbackEndsOnAnyMix)
{
    std::mt19937 random(1234);
    const uint32_t widths[] = {320, 640, 720, 960, 1280};
    const uint32_t heights[] = {240, 360, 480, 720, 0};
    for (int round = 0; round < 200; ++round) {
        CameraCapabilityList list;
        for (int i = 0; i < 40; ++i) {
            // The fifth value is 15, 30 or 45, since % and * bind equally and group from the left.
            // The braces evaluate left to right, which keeps the seeded draws in a fixed order.
            tagCameraCapabilityTemp c{widths[random() % 5], heights[random() % 5], 30, 1,
                                      static_cast<uint32_t>(15 + random() % 3 * 15), {}};
            c.formats.push_back({CameraSubtypeFromFourcc(kYuy2), CameraMajorTypeVideo(), CAPTURE_FORMAT_YUY2,
                                 static_cast<uint32_t>(i)});
            list.push_back(c);
        }
        CameraCapabilityList before = list;
        tagCameraCapabilityTemp out{};
        GetProperCapability(list, {static_cast<uint32_t>(30), 1920, round % 2 == 0 ? 1080u : 0u}, out);
        // A permutation of what went in, and the pick is one of them.
        auto key = [](const tagCameraCapabilityTemp &c) { return c.formats[0].index; };
        std::vector<uint32_t> a, b;
        for (auto &c : before) a.push_back(key(c));
        for (auto &c : list) b.push_back(key(c));
        // Sorting both sides leaves only the membership to compare: an entry lost or doubled by
        // the closeness sort shows up, its new position does not.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b);
        ASSERT_FALSE(out.formats.empty());
    }
}

TEST(CameraCapability, CaptureRequestRecord)
{
    tagCameraCaptureParams p{};
    static_assert(sizeof(p.deviceName) == 196, "camera id field");
    // At most 192 of the field's 196 bytes are copied, which leaves the last 4 free for a
    // terminator.
    EXPECT_EQ(kCameraIdCopyMax, 192u);
    // Besides the 196 bytes of the id, 208 leaves 12 in front, room for the width, height and
    // rate. The fields from here on take 4 bytes each, up to 220.
    EXPECT_EQ(offsetof(tagCameraCaptureParams, imgNo), 208u);
    EXPECT_EQ(offsetof(tagCameraCaptureParams, portId), 212u);
    EXPECT_EQ(offsetof(tagCameraCaptureParams, flag), 216u);
    EXPECT_EQ(sizeof(tagCameraCaptureParams), 220u);
}

} // namespace
