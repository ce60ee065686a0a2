// The camera layer against the video4linux double (recorded enumerations of real cameras) and
// the file camera.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "camera_internal.h"
#include "vyra_camera.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_v4l2_camera.h"
#include "vyra_test_wait.h"
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vyra::test::V4l2CameraDouble;

// The initialisers are matched to the fields by position, so a change in the field order of SysOps
// must be followed here. The table is handed over by address and has static storage, so it
// outlives the tests that install it.
const vyra::camera::SysOps kDoubleOps{V4l2CameraDouble::Open,   V4l2CameraDouble::Close,  V4l2CameraDouble::Ioctl,
                                      V4l2CameraDouble::Mmap,   V4l2CameraDouble::Munmap, V4l2CameraDouble::Poll};

// The macro is wrapped in a std::string first, because two string literals can't be joined with a
// plus sign.
std::string Data(const char *name) { return std::string(CAMERA_TEST_DATA) + "/" + name; }

// Each test starts with an empty double and no file camera, and must close the streams it opens.
// The device and type lists go through the public C calls, so every test that uses them exercises
// enumeration as well.
class CameraPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A file camera left set would hide the cameras of the double, as the file camera test
        // shows, so it is cleared before anything else.
        vyra::camera::SetFileCameraForTest("");
        V4l2CameraDouble::Get().Reset();
        vyra::camera::SetSysOpsForTest(&kDoubleOps);
        vyra::camera::SetRootsForTest(V4l2CameraDouble::Get().SysRoot(), V4l2CameraDouble::Get().DevRoot());
    }
    void TearDown() override
    {
        // A null table and empty roots undo what SetUp installed, so the next suite in this
        // process doesn't run against the double.
        vyra::camera::SetSysOpsForTest(nullptr);
        vyra::camera::SetRootsForTest("", "");
        vyra::camera::SetFileCameraForTest("");
        // A stream that a test forgot to close, or an enumeration that kept a node open, shows up
        // here as a failure.
        EXPECT_EQ(V4l2CameraDouble::Get().OpenCount(), 0u);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and can't stand in a
    // function that returns one. The count starts at 0, so a failing call that leaves it alone
    // gives an empty list, and the callers that assert the size stop there.
    std::vector<VyraCameraDevice> Devices()
    {
        std::vector<VyraCameraDevice> d(16);
        uint32_t count = 0;
        EXPECT_EQ(VyraCameraEnumerate(d.data(), 16, &count), VYRA_CAMERA_OK);
        d.resize(count);
        return d;
    }
    // The array has room for the full cap, so a list that the library cuts short comes back with
    // exactly VYRA_CAMERA_TYPES_MAX entries. The cap test relies on this.
    std::vector<VyraCameraMediaType> Types(const char *link)
    {
        std::vector<VyraCameraMediaType> t(VYRA_CAMERA_TYPES_MAX);
        uint32_t count = 0;
        EXPECT_EQ(VyraCameraQueryMediaTypes(link, t.data(), VYRA_CAMERA_TYPES_MAX, &count), VYRA_CAMERA_OK);
        t.resize(count);
        return t;
    }
};

// Five nodes go in and nodes 0, 2 and 4 come out, in node order. The three survivors cover three
// kinds of link: one under by-id, one under by-path, and the sysfs class path.
TEST_F(CameraPlatformTest, EnumerationKeepsCaptureNodesWithTheirStableLinks)
{
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    ASSERT_TRUE(d.AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(1, Data("uvc_metadata.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(2, Data("rgb_camera.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(3, Data("own_virtual_camera.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(4, Data("stepwise_camera.txt")));
    std::vector<VyraCameraDevice> devices = Devices();
    ASSERT_EQ(devices.size(), 3u); // the metadata node and our own virtual camera are left out
    EXPECT_STREQ(devices[0].friendlyName, "HD Pro Webcam C920");
    EXPECT_EQ(std::string(devices[0].symbolicLink),
              d.DevRoot() + "/v4l/by-id/usb-046d_HD_Pro_Webcam_C920_8D7A1B2F-video-index0");
    EXPECT_EQ(std::string(devices[1].symbolicLink), d.DevRoot() + "/v4l/by-path/platform-rgbcam-video-index0");
    EXPECT_EQ(std::string(devices[2].symbolicLink), d.SysRoot() + "/class/video4linux/video4");
}

TEST_F(CameraPlatformTest, MediaTypesInvertIntervalsMapFormatsAndExpandRanges)
{
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    ASSERT_TRUE(d.AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(2, Data("rgb_camera.txt")));
    ASSERT_TRUE(d.AddCameraFromFile(4, Data("stepwise_camera.txt")));
    std::vector<VyraCameraDevice> devices = Devices();
    ASSERT_EQ(devices.size(), 3u);

    struct Row {
        uint32_t fourcc, deviceFourcc, w, h, num, den;
    };
    // The lambda compares both the order and the content of the list. Its ASSERT leaves only the
    // lambda, which is enough to keep the loop from indexing past a shorter list; the checks of
    // the other cameras still run.
    auto check = [&](const char *link, const std::vector<Row> &rows) {
        std::vector<VyraCameraMediaType> t = Types(link);
        ASSERT_EQ(t.size(), rows.size()) << link;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(t[i].fourcc, rows[i].fourcc) << i;
            EXPECT_EQ(t[i].deviceFourcc, rows[i].deviceFourcc) << i;
            EXPECT_EQ(t[i].width, rows[i].w) << i;
            EXPECT_EQ(t[i].height, rows[i].h) << i;
            EXPECT_EQ(t[i].rateNumerator, rows[i].num) << i;
            EXPECT_EQ(t[i].rateDenominator, rows[i].den) << i;
        }
    };
    const uint32_t mjpg = V4L2_PIX_FMT_MJPEG, yuyv = V4L2_PIX_FMT_YUYV;
    // V4L2 gives the time per frame and the media type gives frames per time, so the fraction is
    // turned over: an interval of 1/30 s becomes 30/1 and 1001/30000 s becomes 30000/1001. Kept as
    // a fraction, the second stays distinct from 30/1 at the same size.
    check(devices[0].symbolicLink, {{VYRA_CAMERA_FOURCC_MJPG, mjpg, 1920, 1080, 30, 1},
                                    {VYRA_CAMERA_FOURCC_MJPG, mjpg, 1920, 1080, 24, 1},
                                    {VYRA_CAMERA_FOURCC_MJPG, mjpg, 1280, 720, 30, 1},
                                    {VYRA_CAMERA_FOURCC_MJPG, mjpg, 1280, 720, 30000, 1001},
                                    {VYRA_CAMERA_FOURCC_MJPG, mjpg, 640, 480, 30, 1},
                                    {VYRA_CAMERA_FOURCC_YUY2, yuyv, 640, 480, 30, 1},
                                    {VYRA_CAMERA_FOURCC_YUY2, yuyv, 640, 480, 15, 1},
                                    {VYRA_CAMERA_FOURCC_YUY2, yuyv, 1280, 720, 10, 1}});
    // B, G, R is the table's 24-bit RGB; R, G, B keeps its own FourCC and has no entry.
    const uint32_t bgr3 = v4l2_fourcc('B', 'G', 'R', '3'), rgb3 = v4l2_fourcc('R', 'G', 'B', '3');
    check(devices[1].symbolicLink, {{VYRA_CAMERA_FOURCC_RGB24, bgr3, 640, 480, 30, 1}, {rgb3, rgb3, 640, 480, 30, 1}});
    // 160x120 .. 1280x720: the ladder's sizes within the range.
    check(devices[2].symbolicLink, {{VYRA_CAMERA_FOURCC_YUY2, yuyv, 320, 240, 30, 1},
                                    {VYRA_CAMERA_FOURCC_YUY2, yuyv, 640, 480, 30, 1},
                                    {VYRA_CAMERA_FOURCC_YUY2, yuyv, 1280, 720, 30, 1}});
}

// Offers 40 formats with 30 sizes and one interval each, 1200 types in all. The test has a meaning
// only while the cap is below that product, so raising the cap may call for larger loops.
TEST_F(CameraPlatformTest, MediaTypesStopAtTheCap)
{
    vyra::test::V4l2CameraDescription desc;
    desc.name = "Many";
    for (int f = 0; f < 40; ++f) {
        vyra::test::V4l2CameraDescription::Format fmt;
        // Keeps the 40 codes distinct: the first letter runs A to Z and the last character counts
        // the rounds, so f = 25 gives ZBC0, f = 26 gives ABC1 and f = 39 gives NBC1.
        fmt.fourcc = v4l2_fourcc('A' + f % 26, 'B', 'C', '0' + f / 26);
        for (int s = 0; s < 30; ++s) {
            vyra::test::V4l2CameraDescription::Size z;
            // Widths run from 64 to 122 in steps of two, so no size repeats within a format.
            z.width = 64 + 2 * s;
            z.height = 48;
            z.intervals = {{1, 30}};
            fmt.sizes.push_back(z);
        }
        desc.formats.push_back(fmt);
    }
    V4l2CameraDouble::Get().AddCamera(0, desc);
    std::vector<VyraCameraDevice> devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(Types(devices[0].symbolicLink).size(), VYRA_CAMERA_TYPES_MAX); // 1200 offered
}

// Records what a stream delivers. The callbacks run on the stream's thread while the test waits on
// its own, so the lock guards every list and the counter. The object is passed as the callback
// context and must stay alive until the stream is closed.
struct Delivery {
    std::mutex lock;
    std::condition_variable changed;
    // Keeps the raw pointers, to check where a sample lies in memory. The content is copied into
    // bytes during the callback, since a driver buffer is filled again by later frames.
    std::vector<std::pair<const uint8_t *, uint32_t>> samples;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<int> statuses;
    int flushes = 0;

    static int OnSample(void *ctx, int status, const uint8_t *data, uint32_t length)
    {
        auto *d = static_cast<Delivery *>(ctx);
        std::lock_guard<std::mutex> g(d->lock);
        // Data and length are used only with the OK status; for any other status only the code is
        // recorded.
        if (status == VYRA_CAMERA_OK) {
            d->samples.emplace_back(data, length);
            d->bytes.emplace_back(data, data + length);
        } else {
            d->statuses.push_back(status);
        }
        d->changed.notify_all();
        return 1;
    }
    static void OnFlush(void *ctx)
    {
        auto *d = static_cast<Delivery *>(ctx);
        std::lock_guard<std::mutex> g(d->lock);
        ++d->flushes;
        d->changed.notify_all();
    }
    // The predicate runs with the lock held, so it reads the fields directly and must not take the
    // lock itself, as the mutex is not recursive. The wait has no time limit and returns only once
    // the predicate is true.
    template <typename Pred>
    void WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, pred);
    }
};

// Runs the same stream twice and ends it in two ways, by a failing dequeue and by removing the
// node. Both must look alike to the caller: six samples, then a single NODEV status.
TEST_F(CameraPlatformTest, StreamDeliversDriverBuffersAndEndsOnDeviceLoss)
{
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    ASSERT_TRUE(d.AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
    std::vector<VyraCameraDevice> devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    struct Case {
        const char *name;
        bool unplug; // else a DQBUF failing with ENODEV
    };
    for (const Case &c : {Case{"dequeue ENODEV", false}, Case{"unplugged", true}}) {
        SCOPED_TRACE(c.name);
        if (c.unplug) {
            // The link read before the loop is used again after this, so the camera has to return
            // at the same node and from the same recording.
            ASSERT_TRUE(d.AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
        }
        VyraCameraStream *s = nullptr;
        ASSERT_EQ(VyraCameraStreamOpen(devices[0].symbolicLink, &s), VYRA_CAMERA_OK);
        Delivery got;
        // The camera lists this size at 30/1 before 15/1, so asking for 15 shows that the
        // requested rate reaches the driver and not just the first one listed. The driver sees it
        // turned over, as 1/15 s.
        VyraCameraMediaType type{VYRA_CAMERA_FOURCC_YUY2, V4L2_PIX_FMT_YUYV, 640, 480, 15, 1};
        ASSERT_EQ(VyraCameraStreamStart(s, &type, Delivery::OnSample, Delivery::OnFlush, &got), VYRA_CAMERA_OK);
        V4l2CameraDouble::NodeState st = d.State(0);
        EXPECT_EQ(st.format.pixelformat, V4L2_PIX_FMT_YUYV);
        EXPECT_EQ(st.format.width, 640u);
        EXPECT_EQ(st.timePerFrame.numerator, 1u);
        EXPECT_EQ(st.timePerFrame.denominator, 15u);
        for (int i = 0; i < 6; ++i) {
            // YUYV takes two bytes per pixel, so a frame is 640 * 480 * 2 = 614400 bytes. The fill
            // value i + 1 tells the frames apart, so an old buffer delivered again would be
            // noticed.
            std::vector<uint8_t> frame(640 * 480 * 2, static_cast<uint8_t>(i + 1));
            ASSERT_TRUE(d.PushFrame(0, frame)) << i; // four buffers cycle: each comes back queued
            // Waiting after each push keeps one frame in flight at a time, so the last entry, read
            // below without the lock, is the frame just pushed.
            got.WaitFor([&] { return got.samples.size() == static_cast<size_t>(i + 1); });
            // The pointer must lie within the double's mapped buffers, which shows that the sample
            // is handed over without a copy.
            EXPECT_TRUE(d.InBuffers(0, got.samples.back().first));
            EXPECT_EQ(got.samples.back().second, 640u * 480 * 2);
            EXPECT_EQ(got.bytes.back()[0], i + 1);
        }
        if (c.unplug) {
            d.RemoveCamera(0);
        } else {
            d.FailNextDequeue(0, ENODEV);
        }
        got.WaitFor([&] { return !got.statuses.empty(); });
        EXPECT_EQ(got.statuses[0], VYRA_CAMERA_ERR_NODEV);
        // A stream that lost its device still counts as started: the flush returns 0 and the flush
        // callback arrives. A stream that never started returns 1 instead.
        EXPECT_EQ(VyraCameraStreamFlush(s), 0);
        got.WaitFor([&] { return got.flushes == 1; });
        VyraCameraStreamClose(s);
        // Checked after the close, so a second status or a late sample sent while shutting down
        // would be counted too.
        EXPECT_EQ(got.statuses.size(), 1u);
        EXPECT_EQ(got.samples.size(), 6u);
    }
}

// A type that the recorded camera lists, so a start with it gets past the format check and can
// fail only later.
VyraCameraMediaType Yuyv640()
{
    return VyraCameraMediaType{VYRA_CAMERA_FOURCC_YUY2, V4L2_PIX_FMT_YUYV, 640, 480, 15, 1};
}

// The capture thread refused by the system: the start fails with the I/O code, the camera is
// switched off again, and the stream closes. A fresh process: the refusal lasts.
TEST_F(CameraPlatformTest, StreamStartWithoutAThreadStopsTheCameraAgain)
{
    // In this style gtest starts the test program anew for the child and runs this test there from
    // its beginning, SetUp included. The refusal of threads therefore never touches the process
    // that runs the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The camera is opened before threads are refused, so only the start can fail. One stream-on
    // and one stream-off show that streaming had begun before the thread was asked for and was
    // then undone; the count after the close shows that closing doesn't switch it off again. A
    // failed ASSERT returns from the block early, which gtest counts as a failed death test.
    EXPECT_EXIT(
        {
            V4l2CameraDouble &d = V4l2CameraDouble::Get();
            ASSERT_TRUE(d.AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
            std::vector<VyraCameraDevice> devices = Devices();
            ASSERT_EQ(devices.size(), 1u);
            VyraCameraStream *s = nullptr;
            ASSERT_EQ(VyraCameraStreamOpen(devices[0].symbolicLink, &s), VYRA_CAMERA_OK);
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            Delivery got;
            const VyraCameraMediaType type = Yuyv640();
            EXPECT_EQ(VyraCameraStreamStart(s, &type, Delivery::OnSample, Delivery::OnFlush, &got),
                      VYRA_CAMERA_ERR_IO);
            const V4l2CameraDouble::NodeState st = d.State(0);
            EXPECT_EQ(st.streamOns, 1u);
            EXPECT_EQ(st.streamOffs, 1u);
            EXPECT_FALSE(st.streaming);
            VyraCameraStreamClose(s);
            EXPECT_EQ(d.State(0).streamOffs, 1u) << "switched off once";
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CameraPlatformTest, StreamRefusesAFormatTheCameraDoesNotList)
{
    ASSERT_TRUE(V4l2CameraDouble::Get().AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
    std::vector<VyraCameraDevice> devices = Devices();
    VyraCameraStream *s = nullptr;
    ASSERT_EQ(VyraCameraStreamOpen(devices[0].symbolicLink, &s), VYRA_CAMERA_OK);
    Delivery got;
    // The camera has 1920x1080 only as MJPG, and YUYV only at 640x480 and 1280x720. Each value is
    // known to it by itself, so the refusal shows that format and size are matched as one entry.
    VyraCameraMediaType type{VYRA_CAMERA_FOURCC_YUY2, V4L2_PIX_FMT_YUYV, 1920, 1080, 30, 1};
    EXPECT_EQ(VyraCameraStreamStart(s, &type, Delivery::OnSample, Delivery::OnFlush, &got), VYRA_CAMERA_ERR_FORMAT);
    EXPECT_EQ(VyraCameraStreamFlush(s), 1); // nothing streams
    VyraCameraStreamClose(s);
    // A link differing in case names no camera.
    std::string upper = devices[0].symbolicLink;
    // Turns the closing index0 of the link into indexX, a name that no camera in the double has.
    upper[upper.size() - 1] = 'X';
    EXPECT_EQ(VyraCameraStreamOpen(upper.c_str(), &s), VYRA_CAMERA_ERR_NODEV);
}

// The accepted rows show that key order and white space don't matter and that 8192x8192 at 240 is
// still allowed. The refused rows mostly break one rule each: 8194 is even, so only the size limit
// can reject it, 641 is odd, and 99999999999 doesn't fit in 32 bits. A missing key, text after the
// closing brace and a missing comma fail as well.
TEST(CameraSidecarTest, Table)
{
    struct Row {
        const char *text;
        int rc;
        uint32_t fourcc, w, h, fps;
    };
    const Row rows[] = {
        {R"({"format": "YUY2", "width": 1280, "height": 720, "fps": 30})", 0, VYRA_CAMERA_FOURCC_YUY2, 1280, 720, 30},
        {"{\n \"fps\":25,\"format\":\"MJPG\",\"height\":1080,\"width\":1920\n}\n", 0, VYRA_CAMERA_FOURCC_MJPG, 1920, 1080, 25},
        {R"({"format":"NV12","width":8192,"height":8192,"fps":240})", 0, VYRA_CAMERA_FOURCC_NV12, 8192, 8192, 240},
        {R"({"format":"I420","width":8194,"height":720,"fps":30})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420","width":641,"height":480,"fps":30})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"H264","width":640,"height":480,"fps":30})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420","width":640,"height":480,"fps":0})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420","width":99999999999,"height":480,"fps":30})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420","width":640,"height":480})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420","width":640,"height":480,"fps":30} x)", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {R"({"format":"I420" "width":640})", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
        {"", VYRA_CAMERA_ERR_PARAM, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        // Starts zeroed, and the refused rows expect zeros. The parser must therefore not leave
        // half a result behind, even when it fails on the last key after reading a good format and
        // size.
        vyra::camera::FileCameraFormat f{};
        EXPECT_EQ(vyra::camera::ParseSidecar(r.text, f), r.rc) << r.text;
        EXPECT_EQ(f.fourcc, r.fourcc) << r.text;
        EXPECT_EQ(f.width, r.w) << r.text;
        EXPECT_EQ(f.height, r.h) << r.text;
        EXPECT_EQ(f.fps, r.fps) << r.text;
    }
}

// A JPEG-shaped picture: SOI, an APP0 segment, SOS with entropy data holding a stuffed FF and a
// restart marker, EOI.
std::vector<uint8_t> Picture(uint8_t fill)
{
    // A segment length counts its own two bytes, so 00 04 covers two bytes of data and 00 03
    // covers one. A splitter that searches for FF D9 without skipping segments by length would cut
    // at byte 8 instead of 22. In the entropy data FF 00 and FF D3 must be passed over too.
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xFF, 0xD9, // the APP0 data holds FF D9: not an end
            0xFF, 0xDA, 0x00, 0x03, 0x01, fill, 0xFF, 0x00, fill, 0xFF, 0xD3, fill, 0xFF, 0xD9};
}

// The pictures are 22, 27 and 22 bytes long, so the stream has 71 bytes and the expected offsets
// are 0, 22 and 49. The unequal length in the middle catches a splitter that assumes one fixed
// size.
TEST(CameraJpegStreamTest, PicturesAreCutAtTheirEndMarkers)
{
    std::vector<uint8_t> stream;
    std::vector<size_t> lengths;
    for (uint8_t i = 1; i <= 3; ++i) {
        std::vector<uint8_t> p = Picture(i);
        if (i == 2) {
            p.insert(p.begin() + 12, 5, 0x11); // a longer entropy run
        }
        lengths.push_back(p.size());
        stream.insert(stream.end(), p.begin(), p.end());
    }
    std::vector<std::pair<size_t, size_t>> pics;
    ASSERT_EQ(vyra::camera::SplitJpegStream(stream.data(), stream.size(), pics, 100), VYRA_CAMERA_OK);
    ASSERT_EQ(pics.size(), 3u);
    size_t off = 0;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pics[i].first, off);
        EXPECT_EQ(pics[i].second, lengths[i]);
        off += lengths[i];
    }
    // The cuts fall inside the first start marker, inside the APP0 length, and just before the
    // last byte of the stream. In the last case two whole pictures come first, yet the call as a
    // whole must fail.
    for (size_t cut : {size_t{1}, size_t{5}, stream.size() - 1}) {
        EXPECT_EQ(vyra::camera::SplitJpegStream(stream.data(), cut, pics, 100), VYRA_CAMERA_ERR_FORMAT) << cut;
    }
    std::vector<uint8_t> garbage = {0x00, 0x01, 0x02, 0x03};
    EXPECT_EQ(vyra::camera::SplitJpegStream(garbage.data(), garbage.size(), pics, 100), VYRA_CAMERA_ERR_FORMAT);
}

// The test adds a V4L2 camera too, so a list of one entry shows that the file camera replaces the
// others and doesn't join them.
TEST_F(CameraPlatformTest, FileCameraIsTheOneCameraAndDeliversFromItsMemory)
{
    const std::string dir = vyra::test::MakeTempDir();
    const std::string path = dir + "/bars.yuv";
    std::vector<uint8_t> file(3 * 64 * 48 * 2);
    for (size_t i = 0; i < file.size(); ++i) {
        // Each frame is 64 * 48 * 2 = 6144 bytes and is filled with its own number: bytes 0 to
        // 6143 hold 1, the next frame holds 2 and the last holds 3.
        file[i] = static_cast<uint8_t>(i / (64 * 48 * 2) + 1);
    }
    // The stream object is a temporary, so the file is flushed and closed at the end of this
    // statement. The same holds for the sidecar below, and both are complete before the path is
    // set.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    std::ofstream(path + ".json") << R"({"format":"YUY2","width":64,"height":48,"fps":200})";
    ASSERT_TRUE(V4l2CameraDouble::Get().AddCameraFromFile(0, Data("uvc_mjpg_yuyv.txt")));
    vyra::camera::SetFileCameraForTest(path);
    std::vector<VyraCameraDevice> devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(std::string(devices[0].symbolicLink), "file:" + path);
    std::vector<VyraCameraMediaType> types = Types(devices[0].symbolicLink);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].fourcc, VYRA_CAMERA_FOURCC_YUY2);
    EXPECT_EQ(types[0].width, 64u);
    EXPECT_EQ(types[0].rateNumerator, 200u);
    EXPECT_EQ(types[0].rateDenominator, 1u);

    VyraCameraStream *s = nullptr;
    ASSERT_EQ(VyraCameraStreamOpen(devices[0].symbolicLink, &s), VYRA_CAMERA_OK);
    Delivery got;
    ASSERT_EQ(VyraCameraStreamStart(s, &types[0], Delivery::OnSample, Delivery::OnFlush, &got), VYRA_CAMERA_OK);
    // Four samples are one more than the file has frames, the fewest that show the wrap back to
    // the first. The comparison is not an equality, because the thread goes on delivering while
    // the test wakes up.
    got.WaitFor([&] { return got.samples.size() >= 4; });
    auto memory = vyra::camera::FileCameraMemoryForTest();
    ASSERT_EQ(VyraCameraStreamFlush(s), 0);
    // The lists are read without the lock below, so the test first waits for the flush callback,
    // after which no further sample is expected.
    got.WaitFor([&] { return got.flushes == 1; });
    for (size_t i = 0; i < 4; ++i) {
        // Each sample must start inside the file camera's own memory, so the frames are passed on
        // without a copy.
        EXPECT_GE(got.samples[i].first, memory.first);
        EXPECT_LT(got.samples[i].first, memory.first + memory.second);
        EXPECT_EQ(got.samples[i].second, 64u * 48 * 2);
        EXPECT_EQ(got.bytes[i][0], (i % 3) + 1); // frame by frame, then round again
    }
    VyraCameraStreamClose(s);
    vyra::test::RemoveTree(dir);
}

// A delivery thread the system refuses: the start fails with the I/O code instead of an
// exception leaving the C interface, nothing is delivered, and the stream closes. A fresh
// process: the refusal lasts.
TEST_F(CameraPlatformTest, FileCameraStartWithoutAThreadFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The directory is made and removed inside the block, because the child ends there and never
    // reaches code after it. The flush result of 1 shows that a failed start leaves the stream in
    // the same state as one never started.
    EXPECT_EXIT(
        {
            const std::string dir = vyra::test::MakeTempDir();
            const std::string path = dir + "/bars.yuv";
            std::vector<uint8_t> file(64 * 48 * 2, 7);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
            std::ofstream(path + ".json") << R"({"format":"YUY2","width":64,"height":48,"fps":200})";
            vyra::camera::SetFileCameraForTest(path);
            std::vector<VyraCameraDevice> devices = Devices();
            ASSERT_EQ(devices.size(), 1u);
            std::vector<VyraCameraMediaType> types = Types(devices[0].symbolicLink);
            ASSERT_EQ(types.size(), 1u);
            VyraCameraStream *s = nullptr;
            ASSERT_EQ(VyraCameraStreamOpen(devices[0].symbolicLink, &s), VYRA_CAMERA_OK);
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            Delivery got;
            EXPECT_EQ(VyraCameraStreamStart(s, &types[0], Delivery::OnSample, Delivery::OnFlush, &got),
                      VYRA_CAMERA_ERR_IO);
            EXPECT_EQ(VyraCameraStreamFlush(s), 1) << "not started";
            VyraCameraStreamClose(s);
            EXPECT_TRUE(got.samples.empty());
            vyra::test::RemoveTree(dir);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// A udev event of the kernel's form: the header line, then KEY=value fields, each ended by NUL.
std::string Uevent(const std::vector<std::string> &fields)
{
    // The string holds NUL bytes within it, so callers must pass data() together with size();
    // treated as a C string it would end after the first field.
    std::string e;
    for (const auto &f : fields) {
        e += f;
        e.push_back('\0');
    }
    return e;
}

// A removal yields the device node first, then the links in their order, then a sysfs class path
// made from the last part of DEVPATH. That last form matters for a camera without a by-id or
// by-path link, since enumeration gives it such a path as its link. Without DEVPATH no such name
// is added, and extra spaces in DEVLINKS give no empty names.
TEST(CameraRemovalTest, EventTable)
{
    const std::string path = "/devices/pci0000:00/usb1/1-4/1-4:1.0/video4linux/video0";
    struct Row {
        std::vector<std::string> fields;
        std::vector<std::string> names;
    };
    const std::vector<Row> rows = {
        {{"remove@" + path, "ACTION=remove", "SUBSYSTEM=video4linux", "DEVPATH=" + path, "DEVNAME=/dev/video0",
          "DEVLINKS=/dev/v4l/by-id/usb-cam-video-index0 /dev/v4l/by-path/pci-0:4-video-index0"},
         {"/dev/video0", "/dev/v4l/by-id/usb-cam-video-index0", "/dev/v4l/by-path/pci-0:4-video-index0",
          "/sys/class/video4linux/video0"}},
        {{"add@" + path, "ACTION=add", "SUBSYSTEM=video4linux", "DEVPATH=" + path, "DEVNAME=/dev/video0"}, {}},
        {{"remove@/devices/x/sound/card1", "ACTION=remove", "SUBSYSTEM=sound", "DEVNAME=/dev/snd/controlC1"}, {}},
        {{"ACTION=remove", "SUBSYSTEM=video4linux", "DEVLINKS=  /dev/v4l/by-id/a  "}, {"/dev/v4l/by-id/a"}},
        {{"ACTION=remove", "SUBSYSTEM=video4linux"}, {}}, // nothing to name the camera by
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string e = Uevent(rows[i].fields);
        // The old entry shows that the parser clears the list even when it reports no removal. Its
        // result is true exactly when at least one name was found.
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(vyra::camera::ParseRemovalEvent(e.data(), e.size(), names), !rows[i].names.empty()) << i;
        EXPECT_EQ(names, rows[i].names) << i;
    }
    std::vector<std::string> names;
    std::string many = "DEVLINKS=";
    for (int i = 0; i < 100; ++i) {
        many += "/dev/v4l/by-id/l" + std::to_string(i) + " ";
    }
    const std::string e = Uevent({"ACTION=remove", "SUBSYSTEM=video4linux", many});
    EXPECT_TRUE(vyra::camera::ParseRemovalEvent(e.data(), e.size(), names));
    // One hundred links are offered and 16 are kept; the event still counts as a removal.
    EXPECT_EQ(names.size(), 16u); // bounded
    EXPECT_FALSE(vyra::camera::ParseRemovalEvent(nullptr, 10, names));
}

// Func is called from the watching thread, so it stores a copy of the name under the lock. Count
// takes the same lock and must not be called while holding it.
struct RemovalRecorder {
    std::mutex lock;
    std::vector<std::string> names;
    static void Func(void *self, const char *name)
    {
        auto *r = static_cast<RemovalRecorder *>(self);
        std::lock_guard<std::mutex> g(r->lock);
        r->names.emplace_back(name);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return names.size();
    }
};

TEST(CameraRemovalTest, WatchersHearEachRemovalUntilTheyUnwatch)
{
    int sv[2];
    // Datagram sockets keep message boundaries, so each send arrives as one whole event, the way
    // the kernel's event socket delivers them.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
    vyra::camera::SetRemovalSourceForTest(sv[0]);
    RemovalRecorder a;
    RemovalRecorder b;
    uint32_t wa = 0;
    uint32_t wb = 0;
    EXPECT_EQ(VyraCameraWatchRemovals(nullptr, &a, &wa), VYRA_CAMERA_ERR_PARAM);
    ASSERT_EQ(VyraCameraWatchRemovals(RemovalRecorder::Func, &a, &wa), VYRA_CAMERA_OK);
    ASSERT_EQ(VyraCameraWatchRemovals(RemovalRecorder::Func, &b, &wb), VYRA_CAMERA_OK);
    EXPECT_NE(wa, wb);
    const std::string add = Uevent({"ACTION=add", "SUBSYSTEM=video4linux", "DEVNAME=/dev/video0"});
    const std::string gone = Uevent({"ACTION=remove", "SUBSYSTEM=video4linux", "DEVNAME=/dev/video0",
                                     "DEVLINKS=/dev/v4l/by-id/usb-cam-video-index0"});
    // The add event goes first. Events are read in order, so once the names of the removal have
    // arrived, the add has been handled too and must have produced nothing.
    ASSERT_EQ(send(sv[1], add.data(), add.size(), 0), static_cast<ssize_t>(add.size()));
    ASSERT_EQ(send(sv[1], gone.data(), gone.size(), 0), static_cast<ssize_t>(gone.size()));
    // One event gives each watcher two calls: one for DEVNAME and one for the single link. There
    // is no DEVPATH, so no sysfs name follows.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return a.Count() == 2 && b.Count() == 2; }));
    {
        std::lock_guard<std::mutex> g(a.lock);
        EXPECT_EQ(a.names, (std::vector<std::string>{"/dev/video0", "/dev/v4l/by-id/usb-cam-video-index0"}));
    }
    VyraCameraUnwatchRemovals(wa);
    VyraCameraUnwatchRemovals(wa); // twice: nothing
    ASSERT_EQ(send(sv[1], gone.data(), gone.size(), 0), static_cast<ssize_t>(gone.size()));
    // The second removal brings b from two names to four. That proves the event was handled, so
    // the unchanged count of a means it was left out and not merely late.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return b.Count() == 4; }));
    EXPECT_EQ(a.Count(), 2u);
    // The order matters: the thread must have ended before the source is reset and the sockets are
    // closed, or it could still be reading from a descriptor that is gone.
    VyraCameraUnwatchRemovals(wb); // the last: the thread ends
    vyra::camera::SetRemovalSourceForTest(-1);
    close(sv[0]);
    close(sv[1]);
}

} // namespace
