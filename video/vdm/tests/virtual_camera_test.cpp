// The virtual camera and its task with the platform's in-process driver: the test plays the
// driver (status records, visibility), the real interface and the recording engine take the
// reports, the real looper thread applies opens and closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "adapt_internal.h"
#include "screen_manager.h"
#include "vdm_internal.h"
#include "vdm_managers.h"
#include "vdm_test_engine.h"
#include "virtual_camera.h"
#include "vyra_vcam.h"
#include "vyra_video_adapt_common.h"

namespace {

std::atomic<int> g_pauses{0};
void CountPause(uint32_t ms)
{
    if (ms == 500u) {
        ++g_pauses;
    }
}

void SetStatus(uint32_t state, uint32_t w, uint32_t h, uint32_t fourcc, uint64_t interval)
{
    VirCamDeviceStatus st{};
    st.state = state;
    st.width = w;
    st.height = h;
    st.fourcc = fourcc;
    st.interval = interval;
    VyraVcamFakeSetStatus(&st, sizeof st);
}

uint32_t CamWord(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

size_t LineCount(const std::string &text)
{
    auto lines = TestEngine::Get().Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// Waits (up to 30 s) until pred holds.
template <class P> bool WaitFor(P pred)
{
    for (int i = 0; i < 3000; ++i) {
        if (pred()) {
            return true;
        }
        usleep(10000);
    }
    return pred();
}

// The vo capability reports of port 52 so far, as "w x h @ fps".
std::vector<std::string> Ddc52()
{
    std::vector<std::string> out;
    for (const RecordedMsg &m : TestEngine::Get().Msgs()) {
        if (m.id == VIDEO_VO_DDC_INFO && m.port == 52u) {
            out.push_back(std::to_string(CamWord(m.bytes, 32)) + "x" + std::to_string(CamWord(m.bytes, 36)) + "@" +
                          std::to_string(CamWord(m.bytes, 40)));
        }
    }
    return out;
}

bool VoStatus52(uint32_t value)
{
    for (const RecordedMsg &m : TestEngine::Get().Msgs()) {
        if (m.id == VIDEO_VO_PLUG_STATUS && m.port == 52u && m.param1 == value) {
            return true;
        }
    }
    return false;
}

class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VYRA_VCAM_BACKEND", "fake", 1);
        VdmScreenSeamSetManual(true);
        VdmSeamResetInterface();
        VirCamTaskSeamReset();
        VirCamSeamReset();
        VyraVcamFakeSetPresent(1);
        VyraVcamFakeSetVisibilityResult(0);
        VyraVcamFakeHoldVisibility(0);
        SetStatus(0u, 0u, 0u, 0u, 0u);
        TestEngine::Get().Reset();
        VdmSeamSetLogTap(TestEngine::Tap);
        g_pauses = 0;
        (void)VdmSeamSetSleep(CountPause);
        ASSERT_EQ(TestEngine::Get().Init(), 0);
        TestEngine::Get().Reset();
    }
    void TearDown() override
    {
        VyraVcamFakeHoldVisibility(0);
        VirCamTaskSeamReset();
        VirCamSeamReset();
        VdmSeamResetInterface();
        EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
        EXPECT_EQ(TestEngine::Get().Outstanding(), 0);
        VdmSeamSetLogTap(nullptr);
        (void)VdmSeamSetSleep(nullptr);
        AdaptSeamSetSystemRoot("");
        unsetenv("VYRA_VCAM_BACKEND");
    }
    static std::shared_ptr<VirtualCamera> OpenCamera()
    {
        std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(52u);
        EXPECT_EQ(VirtualCamera::RegisterVdmCallback(VdmPortCallbacks()), 0);
        EXPECT_EQ(cam->Open(), 0);
        return cam;
    }
};

TEST(VirCamStatus, ReaderTakesOneWholeRecordAndTurnsTheIntervalIntoARate)
{
    std::vector<uint8_t> raw(VYRA_VCAM_STATUS_SIZE, 0);
    VirCamDeviceStatus st;
    struct {
        uint64_t interval;
        uint64_t fps;
    } rows[] = {{333333u, 30u}, {400000u, 25u}, {0u, 0u}, {1u, 10000000u}, {20000001u, 0u}};
    for (const auto &r : rows) {
        std::memcpy(raw.data() + 536, &r.interval, sizeof r.interval);
        ASSERT_TRUE(VirCamParseStatus(raw.data(), raw.size(), &st));
        EXPECT_EQ(st.interval, r.fps) << r.interval;
    }
    EXPECT_FALSE(VirCamParseStatus(raw.data(), raw.size() - 1, &st));
    EXPECT_FALSE(VirCamParseStatus(raw.data(), 0, &st));
    EXPECT_FALSE(VirCamParseStatus(nullptr, raw.size(), &st));
}

TEST_F(VirtualCameraTest, OpenWithNoConsumerReportsAPullOutAtOnce)
{
    std::shared_ptr<VirtualCamera> cam = OpenCamera();
    EXPECT_EQ(VyraVcamFakeVisibility(), 1);
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));
    EXPECT_EQ(Ddc52(), (std::vector<std::string>{"0x0@0"}));
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_EQ(VyraVcamFakeVisibility(), 0);  // no consumer: hidden again
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_EQ(LineCount("VirCam[52] has been closed!"), 1u);
}

TEST_F(VirtualCameraTest, StreamRequestsAreReportedWithinTheLimits)
{
    std::shared_ptr<VirtualCamera> cam = OpenCamera();
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));
    struct {
        uint32_t w, h, fourcc;
        uint64_t interval;
        const char *report;  // nullptr: nothing reported, the line below logged
        const char *line;
    } rows[] = {
        {160u, 120u, VIRCAM_FOURCC_YUY2, 333333u, "320x180@30", "VirCam[52] request w[160]h[120], change to min w[320]h[180]!"},
        {2560u, 1440u, VIRCAM_FOURCC_YUY2, 333333u, nullptr,
         "VirCam[52] request w[2560]h[1440] error, exceed max w[1920]h[1080]!"},
        {640u, 480u, 0x3231564Eu, 333333u, nullptr, "VirCam[52] not support format[842094158]!"},
        {640u, 480u, VIRCAM_FOURCC_MJPG, 0u, "640x480@0", nullptr},
        {1920u, 1080u, VIRCAM_FOURCC_YUY2, 400000u, "1920x1080@25", nullptr},
    };
    for (const auto &r : rows) {
        TestEngine::Get().Reset();
        SetStatus(2u, r.w, r.h, r.fourcc, r.interval);
        if (r.report != nullptr) {
            ASSERT_TRUE(WaitFor([] { return !Ddc52().empty(); })) << r.w;
            EXPECT_EQ(Ddc52(), (std::vector<std::string>{r.report}));
            EXPECT_TRUE(VoStatus52(1u));
        } else {
            ASSERT_TRUE(WaitFor([&r] { return LineCount(r.line) == 1u; })) << r.line;
            EXPECT_TRUE(Ddc52().empty());
        }
        if (r.line != nullptr) {
            EXPECT_EQ(LineCount(r.line), 1u);
        }
        EXPECT_EQ(cam->Status().width, r.w);
    }
    // Closing while an application streams: a forced pull-out, and the camera stays visible.
    TestEngine::Get().Reset();
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_EQ(LineCount("VirCam[52] force report pullout!"), 1u);
    EXPECT_TRUE(VoStatus52(0u));
    EXPECT_EQ(Ddc52(), (std::vector<std::string>{"0x0@0"}));
    EXPECT_EQ(VyraVcamFakeVisibility(), 1);
}

TEST_F(VirtualCameraTest, FailedOpensLeaveTheCameraClosed)
{
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(52u);
    VyraVcamFakeSetVisibilityResult(-3);
    EXPECT_EQ(cam->Open(), 1);
    EXPECT_EQ(LineCount("failed to set VirCam[52] visible."), 1u);
    VyraVcamFakeSetVisibilityResult(0);
    VyraVcamFakeSetPresent(0);
    EXPECT_EQ(cam->Open(), 1);
    EXPECT_EQ(LineCount("failed to open CorvalinkVCamera"), 1u);
    EXPECT_EQ(VyraVcamFakeVisibility(), 1);  // left visible
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_EQ(VirtualCamera::DeleteInstanceByUnique(52u), 0);
    EXPECT_EQ(VirtualCamera::DeleteInstanceByUnique(52u), 1);
}

TEST_F(VirtualCameraTest, FramesWhileClosedAreDroppedWithThinnedLines)
{
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(52u);
    const uint8_t header[8] = {};
    for (int i = 0; i < 1200; ++i) {
        ASSERT_EQ(cam->ProcessFrame(header, sizeof header), 0);
    }
    EXPECT_EQ(LineCount("VirCam[52] has been closed!"), 2u);
    EXPECT_EQ(cam->ProcessFrame(nullptr, 0u), 1);
    EXPECT_EQ(VyraVcamFakeFramesWritten(), 0u);
}

// Opens and closes run on the looper; callers only record the wanted state.
TEST_F(VirtualCameraTest, TaskCollapsesRequestsAndFramesNeverWait)
{
    VyraVcamFakeHoldVisibility(1);  // the first open waits inside its visibility change
    EXPECT_EQ(VideoOpenVoPort(52u), 0);  // returns while the open is held
    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    EXPECT_EQ(VideoOpenVoPort(52u), 0);
    const uint8_t header[8] = {};
    // The looper holds the device lock for the whole open: a frame is dropped, not kept waiting.
    ASSERT_TRUE(WaitFor([] { return VirtualCamera::GetInstanceByUnique(52u) != nullptr; }));
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof header), 1);
    VyraVcamFakeHoldVisibility(0);
    VirCamSeamDrain();
    EXPECT_EQ(LineCount("VirCam[52] open success!"), 1u);
    EXPECT_EQ(LineCount("VirtualCamera curStatus[1] is same with target!"), 2u);
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof header), 0);  // open, no consumer: dropped

    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    VirCamSeamDrain();
    EXPECT_EQ(VirtualCamera::GetInstanceByUnique(52u), nullptr);
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof header), 1);  // deleted
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
}

TEST_F(VirtualCameraTest, CloseBeforeAnyOpenOnlyRecordsTheTarget)
{
    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    EXPECT_EQ(VideoOpenVoPort(52u), 0);
    VirCamSeamDrain();
    EXPECT_EQ(LineCount("VirCam[52] open success!"), 1u);
    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    VirCamSeamDrain();
}

// The close-and-reopen step runs once, at the first applied open, on the one model only.
TEST_F(VirtualCameraTest, ReopenQuirkMatchesTheExactModelText)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vdm_dmi_" + std::to_string(getpid()));
    const std::filesystem::path dmi = root / "sys/class/dmi/id";
    std::filesystem::create_directories(dmi);
    struct {
        const char *sku;
        int reopens;
    } rows[] = {{"0B6A", 1}, {"0B6AX", 0}};
    for (const auto &r : rows) {
        std::ofstream(dmi / "sys_vendor") << "Dell Inc.\n";
        std::ofstream(dmi / "product_name") << "Vostro 3420\n";
        std::ofstream(dmi / "product_sku") << r.sku << "\n";
        AdaptSeamSetSystemRoot(root.string());
        VirCamTaskSeamReset();
        TestEngine::Get().Reset();
        g_pauses = 0;
        EXPECT_EQ(VideoOpenVoPort(52u), 0);
        VirCamSeamDrain();
        EXPECT_EQ(LineCount("Force to close and open again!"), static_cast<size_t>(r.reopens)) << r.sku;
        EXPECT_EQ(g_pauses.load(), r.reopens);
        EXPECT_EQ(LineCount("VirCam[52] open success!"), static_cast<size_t>(1 + r.reopens));
        EXPECT_EQ(VideoCloseVoPort(52u), 0);
        EXPECT_EQ(VideoOpenVoPort(52u), 0);  // later opens are not repeated
        VirCamSeamDrain();
        EXPECT_EQ(LineCount("Force to close and open again!"), static_cast<size_t>(r.reopens));
        EXPECT_EQ(VideoCloseVoPort(52u), 0);
        VirCamSeamDrain();
    }
    std::filesystem::remove_all(root);
}

// Two threads opening first make one looper and keep one record; opens and closes while the
// driver reports streams leave no device or thread behind.
TEST_F(VirtualCameraTest, ConcurrentFirstOpensAndManyCycles)
{
    std::thread a([] { (void)VideoOpenVoPort(52u); });
    std::thread b([] { (void)VideoOpenVoPort(52u); });
    a.join();
    b.join();
    VirCamSeamDrain();
    EXPECT_EQ(LineCount("VirCam[52] open success!"), 1u);
    std::atomic<bool> stop{false};
    std::thread frames([&stop] {
        const uint8_t header[8] = {};
        while (!stop.load()) {
            (void)VideoVdmReceiveFrame(52u, header, sizeof header);
        }
    });
    TestEngine::Get().record = false;
    for (int i = 0; i < 200; ++i) {
        SetStatus(i % 2 == 0 ? 2u : 0u, 640u, 480u, VIRCAM_FOURCC_YUY2, 333333u);
        (void)VideoCloseVoPort(52u);
        (void)VideoOpenVoPort(52u);
    }
    VirCamSeamDrain();
    (void)VideoCloseVoPort(52u);
    VirCamSeamDrain();
    stop = true;
    frames.join();
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
}

}  // namespace

namespace {

// VideoDeviceDeinit ends the looper and closes the camera: no device, no listener and no
// report after it; an open after the next Init starts over.
TEST_F(VirtualCameraTest, DeinitClosesTheCameraAndALaterOpenStartsOver)
{
    SetStatus(2u, 640u, 480u, VIRCAM_FOURCC_YUY2, 333333u);
    EXPECT_EQ(VideoOpenVoPort(52u), 0);
    VirCamSeamDrain();
    ASSERT_TRUE(WaitFor([] { return !Ddc52().empty(); }));
    VideoDeviceDeinit();
    TestEngine::Get().closed = true;
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
    SetStatus(0u, 0u, 0u, 0u, 0u);  // a listener still running would report this
    usleep(50000);
    EXPECT_EQ(TestEngine::Get().callsWhileClosed.load(), 0);
    TestEngine::Get().closed = false;
    ASSERT_EQ(TestEngine::Get().Init(), 0);
    TestEngine::Get().Reset();
    EXPECT_EQ(VideoOpenVoPort(52u), 0);
    VirCamSeamDrain();
    EXPECT_EQ(LineCount("VirCam[52] open success!"), 1u);
    EXPECT_EQ(VyraVcamFakeOpenCount(), 1u);
}

}  // namespace
