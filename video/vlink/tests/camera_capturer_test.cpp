// The camera capturer through the camera layer: the file camera (a raw YUY2 file, an MJPEG
// stream) and the video4linux double playing a recorded UVC camera.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/videodev2.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "camera_internal.h"
#include "camera_file_fixture.h"
#include "camera_test_support.h"
#include "dev_capture_camera_mf.h"
#include "vlink_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_test_v4l2_camera.h"

namespace {

using vyra::test::V4l2CameraDouble;

// Drives DevCaptureCameraMf from Init through CaptureStart and the frame callback to CaptureStop,
// and checks what the callback received. The frames come from a file played by the camera layer or
// from a V4L2 double that the fixture puts in place of the system calls. Frames arrive while the
// test thread waits, so the callback records them under a mutex and the tests poll with WaitUntil.
// The replaced wait, system calls, roots and removal source are global to the camera code and are
// put back when a test is done with them.
struct Recorder {
    std::mutex lock;
    std::vector<_JBX_V_FRAME> frames;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // The callback keeps a bare pointer to the recorder, which has to stay alive for as long as
    // frames can come.
    std::function<int(_JBX_V_FRAME &)> Callback(bool keepBytes = false)
    {
        return [this, keepBytes](_JBX_V_FRAME &f) {
            if (stopped.load()) {
                afterStop.fetch_add(1);
            }
            std::lock_guard<std::mutex> g(lock);
            // Copies the frame's record but not its picture: data still points into the camera's
            // memory, which may be reused after the return. Tests that compare content ask for
            // keepBytes, which copies inside the call.
            frames.push_back(f);
            times.push_back(std::chrono::steady_clock::now());
            if (keepBytes) {
                bytes.emplace_back(f.data, f.data + f.size);
            }
            return 0;
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames.size();
    }
};

tagCameraCaptureParams Request(uint32_t w, uint32_t h, uint32_t fps)
{
    tagCameraCaptureParams p{};
    p.uiWidth = w;
    p.uiHeight = h;
    p.uiFrameRate = fps;
    return p;
}

TEST(CameraCapturer, FileCameraDeliversItsFramesAtItsRateWithoutCopies)
{
    const uint32_t w = 1280, h = 720, frameSize = w * h * 2;
    std::vector<uint8_t> file(2 * frameSize);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i / frameSize + 1);
    }
    FileCameraFixture camera(file, R"({"format":"YUY2","width":1280,"height":720,"fps":30})");
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback());
    ASSERT_EQ(capturer.Init(camera.Link()), 0);
    tagCameraCaptureParams p = Request(1280, 720, 30);
    // Taken before the start, so the measured time can only be longer than the pacing, never
    // shorter.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(capturer.CaptureStart(&p), 0);
    EXPECT_TRUE(capturer.IsCapturing());
    // Frame 30 is the thirty-first and comes 30 periods after the start at the earliest, which is
    // 1000 ms at 30 a second; the check allows 1 ms of rounding.
    ASSERT_TRUE(WaitUntil([&] { return got.Count() >= 31; }));
    auto memory = vyra::camera::FileCameraMemoryForTest();
    EXPECT_EQ(capturer.CaptureStop(), 0);
    std::lock_guard<std::mutex> g(got.lock);
    // Paced by deadlines: frame k never leaves before k periods have passed.
    EXPECT_GE(got.times[30] - start, std::chrono::milliseconds(999));
    for (size_t i = 0; i < got.frames.size(); ++i) {
        const _JBX_V_FRAME &f = got.frames[i];
        EXPECT_EQ(f.format, JBXV_IMAGE_YUY2);
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        EXPECT_EQ(f.size, static_cast<int32_t>(frameSize));
        EXPECT_EQ(f.data, memory.first + (i % 2) * frameSize); // the file's own memory
        EXPECT_EQ(f.stride + f.rotation + f.mirror + f.extFlag + f.extWord1, 0u);
    }
}

TEST(CameraCapturer, MjpegStreamGivesEachPictureWithItsLength)
{
    std::vector<uint8_t> stream;
    std::vector<size_t> lengths;
    // Different qualities give pictures of different lengths, so a wrong boundary in the stream
    // shows in the size as well as in the bytes.
    for (int q : {90, 60, 100}) {
        std::vector<uint8_t> jpeg = I420ToRawJpeg(ColourBars(320, 240), 320, 240, q);
        lengths.push_back(jpeg.size());
        stream.insert(stream.end(), jpeg.begin(), jpeg.end());
    }
    ASSERT_NE(lengths[0], lengths[1]);
    FileCameraFixture camera(stream, R"({"format":"MJPG","width":320,"height":240,"fps":120})");
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback(true));
    ASSERT_EQ(capturer.Init(camera.Link()), 0);
    tagCameraCaptureParams p = Request(320, 240, 30);
    ASSERT_EQ(capturer.CaptureStart(&p), 0);
    // Six frames are two passes over the three pictures, so the return to the start of the file is
    // covered too.
    ASSERT_TRUE(WaitUntil([&] { return got.Count() >= 6; }));
    EXPECT_EQ(capturer.CaptureStop(), 0);
    std::lock_guard<std::mutex> g(got.lock);
    size_t offset = 0;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got.frames[i].format, JBXV_IMAGE_MJPEG);
        EXPECT_EQ(static_cast<size_t>(got.frames[i].size), lengths[i % 3]);
        EXPECT_EQ(std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + lengths[i % 3]), got.bytes[i]);
        // With lengths a, b and c the offset goes 0, a, a + b and then a + b + c, which is the
        // stream's size and wraps to 0.
        offset = (offset + lengths[i % 3]) % stream.size();
    }
}

TEST(CameraCapturer, NoDeliveryAfterStopReturns)
{
    std::vector<uint8_t> file(64 * 48 * 2, 9);
    FileCameraFixture camera(file, R"({"format":"YUY2","width":64,"height":48,"fps":240})");
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback());
    ASSERT_EQ(capturer.Init(camera.Link()), 0);
    tagCameraCaptureParams p = Request(64, 48, 30);
    for (int i = 0; i < 1000; ++i) {
        got.stopped = false;
        ASSERT_EQ(capturer.CaptureStart(&p), 0) << i;
        // Ten of the thousand rounds wait for a frame; the others stop at once and so meet the
        // start at changing points of its progress.
        if (i % 100 == 0) {
            size_t before = got.Count();
            ASSERT_TRUE(WaitUntil([&] { return got.Count() > before; })) << i; // frames do flow
        }
        ASSERT_EQ(capturer.CaptureStop(), 0);
        got.stopped = true;
    }
    EXPECT_EQ(got.afterStop.load(), 0);
    EXPECT_FALSE(capturer.IsCapturing());
}

std::atomic<int> g_waits{0};
std::atomic<uint32_t> g_waitMs{0};

// Stands in for the condition wait of the stop: it notes the length asked for and tests the
// predicate once, so an unfulfilled wait is reported as a timeout without the time being spent.
bool RecordingWait(std::condition_variable &, std::unique_lock<std::mutex> &, uint32_t ms,
                   const std::function<bool()> &pred)
{
    g_waits.fetch_add(1);
    g_waitMs.store(ms);
    return pred(); // the whole wait passes at once
}

TEST(CameraCapturer, StopWithoutStartWaitsOnceForTheFlushAndTimesOut)
{
    VlinkLogCapture log;
    DevCaptureCameraMf::SetFlushWaitForTest(RecordingWait);
    g_waits = 0;
    DevCaptureCameraMf capturer;
    // Nothing was started, so nobody acknowledges the flush; the stop gives up after one wait of
    // 500 ms and still returns 0.
    EXPECT_EQ(capturer.CaptureStop(), 0);
    DevCaptureCameraMf::SetFlushWaitForTest(nullptr);
    EXPECT_EQ(g_waits.load(), 1);
    EXPECT_EQ(g_waitMs.load(), 500u);
    EXPECT_TRUE(log.Has("CameraMf source Shutdown timeout!"));
    EXPECT_TRUE(log.Has("No need to wait for CALLBACK release"));
}

// The order follows the members of SysOps. The table has static lifetime because the camera layer
// is given its address.
const vyra::camera::SysOps kDoubleOps{V4l2CameraDouble::Open,   V4l2CameraDouble::Close,  V4l2CameraDouble::Ioctl,
                                      V4l2CameraDouble::Mmap,   V4l2CameraDouble::Munmap, V4l2CameraDouble::Poll};

class CameraCapturerV4l2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::camera::SetFileCameraForTest("");
        V4l2CameraDouble::Get().Reset();
        vyra::camera::SetSysOpsForTest(&kDoubleOps);
        vyra::camera::SetRootsForTest(V4l2CameraDouble::Get().SysRoot(), V4l2CameraDouble::Get().DevRoot());
        ASSERT_TRUE(V4l2CameraDouble::Get().AddCameraFromFile(0, std::string(CAMERA_TEST_DATA) + "/uvc_mjpg_yuyv.txt"));
        ASSERT_TRUE(V4l2CameraDouble::Get().AddCameraFromFile(1, std::string(CAMERA_TEST_DATA) + "/uvc_metadata.txt"));
        link = V4l2CameraDouble::Get().DevRoot() + "/v4l/by-id/usb-046d_HD_Pro_Webcam_C920_8D7A1B2F-video-index0";
    }
    void TearDown() override
    {
        vyra::camera::SetSysOpsForTest(nullptr);
        vyra::camera::SetRootsForTest("", "");
        // The test's capturer is destroyed before this runs, so a descriptor still open here was
        // leaked.
        EXPECT_EQ(V4l2CameraDouble::Get().OpenCount(), 0u);
    }
    std::string link;
};

TEST_F(CameraCapturerV4l2, AnIdOfAnotherCaseNamesNoCamera)
{
    VlinkLogCapture log;
    DevCaptureCameraMf capturer;
    std::string other = link;
    for (char &c : other) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Init takes any id; the lookup happens in CaptureStart, where letter case counts.
    ASSERT_EQ(capturer.Init(other), 0);
    tagCameraCaptureParams p = Request(1280, 720, 30);
    EXPECT_EQ(capturer.CaptureStart(&p), 1);
    EXPECT_TRUE(log.Has("GetDevice fatal! ret = 1"));
    EXPECT_FALSE(capturer.IsCapturing());
    // The failed start leaves no stream to acknowledge the flush, so the replaced wait saves the
    // full timeout.
    DevCaptureCameraMf::SetFlushWaitForTest(RecordingWait);
    EXPECT_EQ(capturer.CaptureStop(), 0);
    DevCaptureCameraMf::SetFlushWaitForTest(nullptr);
}

TEST_F(CameraCapturerV4l2, ChosenTypeStreamsFromDriverBuffersAndDeviceLossEndsSilently)
{
    VlinkLogCapture log;
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback(true));
    ASSERT_EQ(capturer.Init(link), 0);
    tagCameraCaptureParams p = Request(1280, 720, 30);
    ASSERT_EQ(capturer.CaptureStart(&p), 0);
    EXPECT_TRUE(log.Has("The resolution and frame rate are the same"));
    V4l2CameraDouble::NodeState st = d.State(0);
    EXPECT_EQ(st.format.pixelformat, V4L2_PIX_FMT_MJPEG); // MJPG above 640x480
    EXPECT_EQ(st.format.width, 1280u);
    // V4L2 states the time per frame, the inverse of the rate: 30 frames a second is 1/30.
    EXPECT_EQ(st.timePerFrame.numerator, 1u);
    EXPECT_EQ(st.timePerFrame.denominator, 30u);
    std::vector<uint8_t> jpeg = I420ToRawJpeg(ColourBars(1280, 720), 1280, 720, 80);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(d.PushFrame(0, jpeg));
        ASSERT_TRUE(WaitUntil([&] { return got.Count() == i + 1; }));
    }
    {
        // The braces end the lock here. Count takes the same mutex, which is not recursive, so
        // calling it further down would otherwise deadlock.
        std::lock_guard<std::mutex> g(got.lock);
        EXPECT_TRUE(d.InBuffers(0, got.frames.back().data));
        EXPECT_EQ(got.frames.back().format, JBXV_IMAGE_MJPEG);
        EXPECT_EQ(got.bytes.back(), jpeg);
    }
    // ENODEV is what a driver reports for a device that is gone. The loop ends by itself, yet the
    // capturer still counts as capturing, and by the end of the stop exactly one STREAMOFF has
    // been made.
    d.FailNextDequeue(0, ENODEV);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Acquisition has been stopped"); }));
    (void)d.PushFrame(0, jpeg); // the loop has ended: nothing reaches the callback (checked after the stop)
    EXPECT_TRUE(capturer.IsCapturing()); // capturing without frames until the stop
    EXPECT_EQ(capturer.CaptureStop(), 0);
    EXPECT_FALSE(log.Has("CameraMf source Shutdown timeout!")); // the flush is acknowledged
    EXPECT_EQ(got.Count(), 5u);
    EXPECT_EQ(d.State(0).streamOffs, 1u);
}

TEST_F(CameraCapturerV4l2, DeviceLostNamesOnlyTheCapturedCamera)
{
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback());
    ASSERT_EQ(capturer.Init(link), 0);
    tagCameraCaptureParams p = Request(640, 480, 30);
    int lost = 7;
    EXPECT_EQ(capturer.CheckDeviceLost(nullptr, nullptr), 1);
    CameraDeviceBroadcast mine{kDeviceBroadcastInterface, link.c_str()};
    EXPECT_EQ(capturer.CheckDeviceLost(&mine, &lost), 0);
    EXPECT_EQ(lost, 0); // not capturing
    ASSERT_EQ(capturer.CaptureStart(&p), 0);
    std::string upper = link;
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Here letter case does not matter, unlike in the lookup of CaptureStart.
    CameraDeviceBroadcast sameIgnoringCase{kDeviceBroadcastInterface, upper.c_str()};
    // The right name with another kind of broadcast: lost must go back from 1 to 0.
    CameraDeviceBroadcast volume{2, link.c_str()};
    EXPECT_EQ(capturer.CheckDeviceLost(&sameIgnoringCase, &lost), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(capturer.CheckDeviceLost(&volume, &lost), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(capturer.CaptureStop(), 0);
}

TEST_F(CameraCapturerV4l2, SystemRemovalOfTheCapturedCameraEndsItsDeliveries)
{
    int sv[2];
    // Datagrams keep each event in one piece, as one read gives one whole message.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
    vyra::camera::SetRemovalSourceForTest(sv[0]);
    VlinkLogCapture log;
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    DevCaptureCameraMf capturer;
    Recorder got;
    capturer.SetCaptureCallback(got.Callback(true));
    ASSERT_EQ(capturer.Init(link), 0);
    tagCameraCaptureParams p = Request(1280, 720, 30);
    ASSERT_EQ(capturer.CaptureStart(&p), 0);
    std::vector<uint8_t> jpeg = I420ToRawJpeg(ColourBars(1280, 720), 1280, 720, 80);
    ASSERT_TRUE(d.PushFrame(0, jpeg));
    ASSERT_TRUE(WaitUntil([&] { return got.Count() == 1; }));
    auto send = [&](const std::string &links) {
        // Fields are separated by NUL. They are added as single characters because a string
        // literal would end at the first one when converted.
        std::string e = std::string("ACTION=remove") + '\0' + "SUBSYSTEM=video4linux" + '\0' + "DEVLINKS=" + links;
        e.push_back('\0');
        ASSERT_EQ(::send(sv[1], e.data(), e.size(), 0), static_cast<ssize_t>(e.size()));
    };
    send(d.DevRoot() + "/v4l/by-id/another-camera"); // another camera: nothing changes
    ASSERT_TRUE(d.PushFrame(0, jpeg));
    ASSERT_TRUE(WaitUntil([&] { return got.Count() == 2; }));
    // The captured camera is the second of two links separated by a space, so the whole list has
    // to be searched.
    send(d.DevRoot() + "/v4l/by-path/x " + link);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("device lost"); }));
    (void)d.PushFrame(0, jpeg);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Acquisition has been stopped"); }));
    EXPECT_TRUE(capturer.IsCapturing());
    EXPECT_EQ(capturer.CaptureStop(), 0);
    EXPECT_EQ(got.Count(), 2u);
    // The camera layer lets go of the descriptor before it is closed and its number can be given
    // out again.
    vyra::camera::SetRemovalSourceForTest(-1);
    ::close(sv[0]);
    ::close(sv[1]);
}

} // namespace
