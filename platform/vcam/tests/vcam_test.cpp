// The virtual camera layer against the loopback module's double (its device calls, sysfs and
// /dev), a process tree of the test's own for the opener count, and a file of frames.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vcam_internal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_v4l2_loopback.h"
#include "vyra_vdev.h"
#include "vyra_vcam.h"

namespace {

using vyra::test::V4l2LoopbackDouble;

struct Status {
    uint32_t state, width, height, fourcc;
    uint64_t interval;
};

Status Read(VyraVcam *cam)
{
    uint8_t rec[VYRA_VCAM_STATUS_SIZE];
    EXPECT_EQ(VyraVcamReadStatus(cam, rec, sizeof rec), static_cast<int>(VYRA_VCAM_STATUS_SIZE));
    Status s{};
    std::memcpy(&s.state, rec + 512, 4);
    std::memcpy(&s.width, rec + 520, 4);
    std::memcpy(&s.height, rec + 524, 4);
    std::memcpy(&s.fourcc, rec + 532, 4);
    std::memcpy(&s.interval, rec + 536, 8);
    return s;
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VYRA_VCAM_BACKEND");
        unsetenv("VYRA_VCAM_FORMAT");
        dbl().Reset();
        static const vyra::vcam::SysOps ops{V4l2LoopbackDouble::Open, V4l2LoopbackDouble::Close,
                                            V4l2LoopbackDouble::Ioctl, V4l2LoopbackDouble::Write,
                                            V4l2LoopbackDouble::Poll};
        vyra::vcam::SetSysOpsForTest(&ops);
        vyra::vcam::SetRootsForTest(dbl().Root(), dbl().Root(), proc_.path());
    }
    void TearDown() override
    {
        EXPECT_EQ(dbl().OpenCount(), 0u);
        vyra::vcam::SetSysOpsForTest(nullptr);
        vyra::vcam::SetRootsForTest("", "", "");
        unsetenv("VYRA_VCAM_FORMAT");
        unsetenv("VYRA_VCAM_BACKEND");
    }
    static V4l2LoopbackDouble &dbl() { return V4l2LoopbackDouble::Get(); }
    vyra::test::TempDir proc_;
};

TEST_F(LoopbackTest, TheLabelledNodeFollowsItsConsumersAtTheProducersFormat)
{
    VyraVcam *cam = nullptr;
    EXPECT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_ERR_NODEV) << "no node";
    dbl().AddNode(3, "Integrated Camera");
    EXPECT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_ERR_NODEV) << "another label";
    dbl().AddNode(7, VYRA_VDEV_CAMERA_LABEL);
    ASSERT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_OK);
    V4l2LoopbackDouble::Node n = dbl().NodeState(7);
    ASSERT_TRUE(n.formatSet);
    EXPECT_EQ(n.format.pixelformat, static_cast<uint32_t>(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(n.format.width, 1280u);
    EXPECT_EQ(n.format.height, 720u);
    Status s = Read(cam);
    EXPECT_EQ(s.state, 0u);
    EXPECT_EQ(s.width, 1280u);
    EXPECT_EQ(s.height, 720u);
    EXPECT_EQ(s.fourcc, 0x32595559u);
    EXPECT_EQ(s.interval, 333333u);

    // The open took the module's initial count; then a consumer, two, and none: a wait ends at
    // each change.
    dbl().SetConsumers(7, 1);
    EXPECT_EQ(VyraVcamWait(cam), 0);
    EXPECT_EQ(Read(cam).state, 2u);
    dbl().SetConsumers(7, 2);
    EXPECT_EQ(VyraVcamWait(cam), 0);
    EXPECT_EQ(Read(cam).state, 2u);
    std::vector<uint8_t> frame(1280 * 720 * 2, 0x80);
    EXPECT_EQ(VyraVcamWrite(cam, frame.data(), static_cast<uint32_t>(frame.size())), static_cast<int>(frame.size()));
    std::vector<uint8_t> tooBig(frame.size() + 1, 0);
    EXPECT_EQ(VyraVcamWrite(cam, tooBig.data(), static_cast<uint32_t>(tooBig.size())), VYRA_VCAM_ERR_IO);
    EXPECT_EQ(dbl().NodeState(7).frames.size(), 1u);
    dbl().SetConsumers(7, 0);
    EXPECT_EQ(VyraVcamWait(cam), 0);
    EXPECT_EQ(Read(cam).state, 0u);

    // A wake from another thread ends a wait with nothing pending.
    std::thread waker([cam] { VyraVcamWake(cam); });
    EXPECT_EQ(VyraVcamWait(cam), 1);
    waker.join();
    VyraVcamClose(cam);
}

TEST_F(LoopbackTest, ProducerFormatFromTheSetting)
{
    const struct {
        const char *text;
        uint32_t w, h, fps, fourcc, v4l2;
    } rows[] = {
        {"640x480@15:MJPG", 640, 480, 15, 0x47504A4Du, V4L2_PIX_FMT_MJPEG},
        {"1920x1080@60:YUY2", 1920, 1080, 60, 0x32595559u, V4L2_PIX_FMT_YUYV},
        {"641x480@15:YUY2", 1280, 720, 30, 0x32595559u, V4L2_PIX_FMT_YUYV},
        {"640x480@0:YUY2", 1280, 720, 30, 0x32595559u, V4L2_PIX_FMT_YUYV},
        {"640x480@15:NV12", 1280, 720, 30, 0x32595559u, V4L2_PIX_FMT_YUYV},
        {"640x480@15:YUY2 ", 1280, 720, 30, 0x32595559u, V4L2_PIX_FMT_YUYV},
        {"", 1280, 720, 30, 0x32595559u, V4L2_PIX_FMT_YUYV},
    };
    dbl().AddNode(0, VYRA_VDEV_CAMERA_LABEL);
    for (const auto &r : rows) {
        setenv("VYRA_VCAM_FORMAT", r.text, 1);
        VyraVcam *cam = nullptr;
        ASSERT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_OK) << r.text;
        Status s = Read(cam);
        EXPECT_EQ(s.width, r.w) << r.text;
        EXPECT_EQ(s.height, r.h) << r.text;
        EXPECT_EQ(s.interval, 10000000ull / r.fps) << r.text;
        EXPECT_EQ(s.fourcc, r.fourcc) << r.text;
        EXPECT_EQ(dbl().NodeState(0).format.pixelformat, r.v4l2) << r.text;
        VyraVcamClose(cam);
    }
}

// A module without consumer events: the node's openers among the other processes are counted.
TEST_F(LoopbackTest, WithoutConsumerEventsTheOpenersAreCounted)
{
    dbl().SetUsageEvents(false);
    dbl().AddNode(2, VYRA_VDEV_CAMERA_LABEL);
    VyraVcam *cam = nullptr;
    ASSERT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_OK);
    EXPECT_EQ(Read(cam).state, 0u);
    const std::string fd = proc_.path() + "/proc/4242/fd";
    ASSERT_EQ(system(("mkdir -p '" + fd + "' '" + proc_.path() + "/proc/" + std::to_string(getpid()) + "/fd'").c_str()),
              0);
    // This process's own descriptor is not a consumer.
    ASSERT_EQ(symlink("/dev/video2", (proc_.path() + "/proc/" + std::to_string(getpid()) + "/fd/5").c_str()), 0);
    ASSERT_EQ(symlink("/dev/video2", (fd + "/9").c_str()), 0);
    EXPECT_EQ(VyraVcamWait(cam), 0);  // at the next count
    EXPECT_EQ(Read(cam).state, 2u);
    VyraVcamClose(cam);
}

TEST_F(LoopbackTest, ShowingAddsTheNodeAndHidingRemovesIt)
{
    EXPECT_EQ(VyraVcamSetVisibility(1), VYRA_VCAM_OK);
    EXPECT_EQ(dbl().Adds(), 1);
    const std::string node = vyra::vcam::FindLoopbackNode();
    ASSERT_EQ(node, "video0");
    EXPECT_EQ(dbl().NodeState(0).label, VYRA_VDEV_CAMERA_LABEL);
    EXPECT_EQ(VyraVcamSetVisibility(1), VYRA_VCAM_OK);
    EXPECT_EQ(dbl().Adds(), 1) << "visible already";
    EXPECT_EQ(VyraVcamSetVisibility(0), VYRA_VCAM_OK);
    EXPECT_EQ(dbl().Removes(), 1);
    EXPECT_FALSE(dbl().HasNode(0));
    EXPECT_EQ(VyraVcamSetVisibility(0), VYRA_VCAM_OK);
    EXPECT_EQ(dbl().Removes(), 1) << "hidden already";
    // Another camera on 0: ours is made beside it and removed by its own number.
    dbl().AddNode(0, "Integrated Camera");
    EXPECT_EQ(VyraVcamSetVisibility(1), VYRA_VCAM_OK);
    EXPECT_EQ(vyra::vcam::FindLoopbackNode(), "video1");
    EXPECT_EQ(VyraVcamSetVisibility(0), VYRA_VCAM_OK);
    EXPECT_TRUE(dbl().HasNode(0));
    EXPECT_FALSE(dbl().HasNode(1));
    // No module: nothing to add the node with.
    dbl().Reset(false);
    EXPECT_EQ(VyraVcamSetVisibility(1), VYRA_VCAM_ERR_NODEV);
}

// The device's presence as each backend has it: the labelled node only, a file always, the
// in-process driver's own presence.
TEST_F(LoopbackTest, PresenceFollowsTheChosenBackend)
{
    EXPECT_EQ(VyraVcamPresent(), 0) << "no node";
    dbl().AddNode(3, "Integrated Camera");
    EXPECT_EQ(VyraVcamPresent(), 0) << "another label";
    dbl().AddNode(7, VYRA_VDEV_CAMERA_LABEL);
    EXPECT_EQ(VyraVcamPresent(), 1);
    dbl().Reset();
    vyra::test::TempDir dir;
    setenv("VYRA_VCAM_BACKEND", ("file:" + dir.path() + "/frames").c_str(), 1);
    EXPECT_EQ(VyraVcamPresent(), 1) << "a file";
    setenv("VYRA_VCAM_BACKEND", "fake", 1);
    VyraVcamFakeSetPresent(0);
    EXPECT_EQ(VyraVcamPresent(), 0) << "the driver absent";
    VyraVcamFakeSetPresent(1);
    EXPECT_EQ(VyraVcamPresent(), 1);
}

TEST(FileBackend, FramesAreAppendedWholeAndTheFileIsAConsumer)
{
    vyra::test::TempDir dir;
    const std::string path = dir.path() + "/frames.yuy2";
    setenv("VYRA_VCAM_BACKEND", ("file:" + path).c_str(), 1);
    setenv("VYRA_VCAM_FORMAT", "64x48@25:YUY2", 1);
    VyraVcam *cam = nullptr;
    ASSERT_EQ(VyraVcamOpen(&cam), VYRA_VCAM_OK);
    Status s = Read(cam);
    EXPECT_EQ(s.state, 2u);
    EXPECT_EQ(s.width, 64u);
    EXPECT_EQ(s.interval, 400000u);
    EXPECT_EQ(VyraVcamSetVisibility(1), VYRA_VCAM_OK);
    const size_t frameBytes = 64 * 48 * 2;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame(frameBytes, static_cast<uint8_t>(i + 1));
        ASSERT_EQ(VyraVcamWrite(cam, frame.data(), static_cast<uint32_t>(frame.size())), static_cast<int>(frameBytes));
    }
    std::thread waker([cam] { VyraVcamWake(cam); });
    EXPECT_EQ(VyraVcamWait(cam), 1);
    waker.join();
    VyraVcamClose(cam);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(all.size(), 3 * frameBytes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i * frameBytes], i + 1);
        EXPECT_EQ(all[(i + 1) * frameBytes - 1], i + 1);
    }
    unsetenv("VYRA_VCAM_BACKEND");
    unsetenv("VYRA_VCAM_FORMAT");
}

}  // namespace
