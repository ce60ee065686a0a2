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
#include "running_service.h"
#include "screen_manager.h"
#include "vdm_internal.h"
#include "vdm_managers.h"
#include "vdm_test_engine.h"
#include "virtual_camera.h"
#include "vcam_internal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_v4l2_loopback.h"
#include "vyra_vcam.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vdm_interface.h"
#include "yuv_private.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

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

// An I420 picture of smooth gradients (a camera's picture has no hard edges).
std::unique_ptr<OsvGraphicBuffer> Gradient(uint32_t w, uint32_t h)
{
    std::unique_ptr<OsvGraphicBuffer> buf(new OsvGraphicBuffer(w, h, VLINK_FORMAT_I420, false, false));
    OsvGraphicBufferInfo info;
    OsvGraphicBufferAddr addr;
    buf->GetImageInfo(info);
    buf->GetImageAddr(addr);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            addr.addr[0][y * info.stride[0] + x] = static_cast<uint8_t>(40 + (x * 150) / w + (y * 30) / h);
        }
    }
    for (uint32_t y = 0; y < (h + 1) / 2; ++y) {
        for (uint32_t x = 0; x < (w + 1) / 2; ++x) {
            addr.addr[1][y * info.stride[1] + x] = static_cast<uint8_t>(112 + (x * 64) / w);
            addr.addr[2][y * info.stride[2] + x] = static_cast<uint8_t>(144 - (y * 64) / h);
        }
    }
    return buf;
}

// The engine's frame record over a picture.
VdmVirCamFrameInfo Record(OsvGraphicBuffer *picture)
{
    VdmVirCamFrameInfo rec;
    std::memset(&rec, 0, sizeof rec);
    rec.pstVideoFrame = picture;
    rec.timeStampUs = OsVLinkGetTimestampUs();
    return rec;
}

double Psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        se += d * d;
    }
    if (se == 0.0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// The I420 planes of a picture packed without padding.
std::vector<uint8_t> PackedI420(OsvGraphicBuffer &buf)
{
    OsvGraphicBufferInfo info;
    OsvGraphicBufferAddr addr;
    buf.GetImageInfo(info);
    buf.GetImageAddr(addr);
    const uint32_t w = buf.GetWidth();
    const uint32_t h = buf.GetHeight();
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; ++p) {
        uint32_t pw = p == 0 ? w : (w + 1) / 2;
        uint32_t ph = p == 0 ? h : (h + 1) / 2;
        for (uint32_t y = 0; y < ph; ++y) {
            out.insert(out.end(), addr.addr[p] + y * info.stride[p], addr.addr[p] + y * info.stride[p] + pw);
        }
    }
    return out;
}

struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg's decoder into I420 (through B, G, R and libyuv, as a viewer would see it).
bool DecodeJpeg(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *bgr, uint32_t *w, uint32_t *h)
{
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr *>(c->err)->jump, 1); };
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    *w = cinfo.output_width;
    *h = cinfo.output_height;
    bgr->resize(static_cast<size_t>(*w) * *h * 3);
    while (cinfo.output_scanline < *h) {
        JSAMPROW row = &(*bgr)[static_cast<size_t>(cinfo.output_scanline) * *w * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Packed YUY2 (Y0 U Y1 V) back into I420, chroma averaged over each pair of rows: the unpacking
// a consumer does (libyuv's YUY2ToI420 is not in the adapter library's copy, and the system's
// libyuv cannot be linked beside it).
void Yuy2ToI420(const uint8_t *src, uint32_t w, uint32_t h, uint8_t *y, uint8_t *u, uint8_t *v)
{
    const uint32_t stride = w * 2;
    for (uint32_t row = 0; row < h; ++row) {
        for (uint32_t x = 0; x < w; ++x) {
            y[row * w + x] = src[row * stride + x * 2];
        }
    }
    for (uint32_t row = 0; row + 1 < h; row += 2) {
        for (uint32_t x = 0; x < w / 2; ++x) {
            const uint8_t *a = src + row * stride + x * 4;
            const uint8_t *b = a + stride;
            u[(row / 2) * (w / 2) + x] = static_cast<uint8_t>((a[1] + b[1] + 1) / 2);
            v[(row / 2) * (w / 2) + x] = static_cast<uint8_t>((a[3] + b[3] + 1) / 2);
        }
    }
}

size_t ThreadCount()
{
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

size_t FdCount()
{
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

std::vector<uint8_t> LastFrame()
{
    uint32_t len = 0;
    VyraVcamFakeLastFrame(nullptr, 0, &len);
    std::vector<uint8_t> out(len);
    VyraVcamFakeLastFrame(out.data(), len, &len);
    return out;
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

// What a consumer receives: frames at the size and in the format it asked for, scaled only when
// the engine's picture differs, converted whole (YUY2 packed 4:2:2, JPEG at quality 60) and
// decoded here by libyuv and libjpeg against the picture.
TEST_F(VirtualCameraTest, FramesAreWrittenWholeAtTheRequestedSizeAndFormat)
{
    std::shared_ptr<VirtualCamera> cam = OpenCamera();
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));
    struct {
        uint32_t w, h, fourcc;
        uint32_t srcW, srcH;
        const char *wait;  // the line that tells the buffers exist (null: the report)
        int result;        // of each frame
    } rows[] = {
        {160u, 120u, VIRCAM_FOURCC_YUY2, 160u, 120u, nullptr, 0},
        {320u, 180u, VIRCAM_FOURCC_YUY2, 1280u, 720u, nullptr, 0},
        {640u, 360u, VIRCAM_FOURCC_MJPG, 640u, 360u, nullptr, 0},
        {640u, 480u, VIRCAM_FOURCC_MJPG, 1920u, 1080u, nullptr, 0},
        {2560u, 1440u, VIRCAM_FOURCC_YUY2, 1920u, 1080u,
         "VirCam[52] request w[2560]h[1440] error, exceed max w[1920]h[1080]!", 0},
        {640u, 480u, 0x3231564Eu, 640u, 480u, "VirCam[52] not support format[842094158]!", 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " from " + std::to_string(r.srcW) + "x" +
                     std::to_string(r.srcH));
        TestEngine::Get().Reset();
        SetStatus(2u, r.w, r.h, r.fourcc, 333333u);
        if (r.wait == nullptr) {
            ASSERT_TRUE(WaitFor([] { return !Ddc52().empty(); }));
        } else {
            ASSERT_TRUE(WaitFor([&r] { return LineCount(r.wait) == 1u; }));
        }
        auto picture = Gradient(r.srcW, r.srcH);
        VdmVirCamFrameInfo rec = Record(picture.get());
        const uint32_t before = VyraVcamFakeFramesWritten();
        ASSERT_EQ(cam->ProcessFrame(&rec, sizeof rec), r.result);
        ASSERT_EQ(cam->ProcessFrame(&rec, sizeof rec), r.result);
        if (r.result != 0) {
            EXPECT_EQ(VyraVcamFakeFramesWritten(), before);
            continue;
        }
        EXPECT_EQ(VyraVcamFakeFramesWritten(), before + 2u);
        // The picture the consumer should see: the engine's, scaled to the request.
        std::unique_ptr<OsvGraphicBuffer> scaled;
        OsvGraphicBuffer *expect = picture.get();
        if (r.srcW != r.w || r.srcH != r.h) {
            scaled.reset(new OsvGraphicBuffer(r.w, r.h, VLINK_FORMAT_I420, false, false));
            ASSERT_EQ(I420Scale(picture.get(), scaled.get()), 0);
            expect = scaled.get();
        }
        std::vector<uint8_t> want = PackedI420(*expect);
        std::vector<uint8_t> frame = LastFrame();
        if (r.fourcc == VIRCAM_FOURCC_YUY2) {
            ASSERT_EQ(frame.size(), static_cast<size_t>(r.w) * r.h * 2) << "one whole YUY2 frame";
            std::vector<uint8_t> got(want.size());
            const int cw = static_cast<int>(r.w / 2);
            uint8_t *y = got.data();
            uint8_t *u = y + static_cast<size_t>(r.w) * r.h;
            uint8_t *v = u + static_cast<size_t>(cw) * (r.h / 2);
            Yuy2ToI420(frame.data(), r.w, r.h, y, u, v);
            EXPECT_GT(Psnr(got.data(), want.data(), want.size()), 35.0);
        } else {
            ASSERT_GE(frame.size(), 2u);
            EXPECT_EQ(frame[0], 0xFF);
            EXPECT_EQ(frame[1], 0xD8);
            std::vector<uint8_t> bgr;
            uint32_t dw = 0;
            uint32_t dh = 0;
            ASSERT_TRUE(DecodeJpeg(frame, &bgr, &dw, &dh));
            ASSERT_EQ(dw, r.w);
            ASSERT_EQ(dh, r.h);
            std::vector<uint8_t> ref(bgr.size());
            const uint8_t *py = want.data();
            const uint8_t *pu = py + static_cast<size_t>(r.w) * r.h;
            const uint8_t *pv = pu + static_cast<size_t>(r.w / 2) * (r.h / 2);
            libyuv::VyraYuv_I420ToRGB24(py, static_cast<int>(r.w), pu, static_cast<int>(r.w / 2), pv,
                                        static_cast<int>(r.w / 2), ref.data(), static_cast<int>(r.w * 3),
                                        static_cast<int>(r.w), static_cast<int>(r.h));
            EXPECT_GT(Psnr(bgr.data(), ref.data(), ref.size()), 35.0) << "quality 60";
        }
    }
    // A record without its picture while streaming.
    TestEngine::Get().Reset();
    SetStatus(2u, 320u, 180u, VIRCAM_FOURCC_YUY2, 333333u);
    ASSERT_TRUE(WaitFor([] { return !Ddc52().empty(); }));
    VdmVirCamFrameInfo empty = Record(nullptr);
    EXPECT_EQ(cam->ProcessFrame(&empty, sizeof empty), 1);
    EXPECT_EQ(LineCount("imgInfo->pstVideoFrame is NULL!"), 1u);
    // No consumer any more: frames are dropped again.
    SetStatus(0u, 0u, 0u, 0u, 0u);
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));
    auto picture = Gradient(320, 180);
    VdmVirCamFrameInfo rec = Record(picture.get());
    const uint32_t before = VyraVcamFakeFramesWritten();
    EXPECT_EQ(cam->ProcessFrame(&rec, sizeof rec), 0);
    EXPECT_EQ(VyraVcamFakeFramesWritten(), before);
    EXPECT_EQ(cam->Close(), 0);
}

// A user who is not an administrator: the camera is shown and hidden by the virtual-device
// service (its server, switching the in-process driver); a refusal or a missing service makes
// the open fail.
TEST_F(VirtualCameraTest, OtherUsersShowAndHideTheCameraThroughTheService)
{
    vyra::test::TempDir dir;
    auto devices = vyra::autorun::MakeSystemDevices("/nonexistent");
    vyra::autorun::RunningService service(devices.get(), vyra::autorun::Options(), dir.path());
    ASSERT_TRUE(service.Ok());
    const int admin = VdmSeamSetAdmin(0);
    std::shared_ptr<VirtualCamera> cam = OpenCamera();
    EXPECT_EQ(VyraVcamFakeVisibility(), 1);
    EXPECT_EQ(LineCount("VirCam[52] SetVisibility [1] success"), 1u);
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_EQ(VyraVcamFakeVisibility(), 0);

    // The device is busy: the service answers 23.
    VyraVcamFakeSetVisibilityResult(EBUSY);
    EXPECT_EQ(cam->Open(), 1);
    VyraVcamFakeSetVisibilityResult(0);
    EXPECT_EQ(LineCount("VirCam[52] SetVisibility [1], ret [0x17][refused by the service]"), 1u);
    EXPECT_EQ(LineCount("failed to set VirCam[52] visible."), 1u);
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
    (void)VdmSeamSetAdmin(admin);
}

TEST_F(VirtualCameraTest, OtherUserWithoutTheServiceCannotOpen)
{
    const std::string sock = std::filesystem::temp_directory_path() / ("vdm_nosvc_" + std::to_string(getpid()));
    setenv("VYRA_VDEV_SOCKET", sock.c_str(), 1);
    const int admin = VdmSeamSetAdmin(0);
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(52u);
    EXPECT_EQ(cam->Open(), 1);
    EXPECT_EQ(LineCount("VirCam[52] CoCreateInstance failed! errno [0xfffffffe][virtual-device service not reachable]"),
              1u);
    EXPECT_EQ(VyraVcamFakeOpenCount(), 0u);
    (void)VdmSeamSetAdmin(admin);
    unsetenv("VYRA_VDEV_SOCKET");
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
    auto picture = Gradient(64, 48);
    VdmVirCamFrameInfo rec = Record(picture.get());
    const uint32_t written = VyraVcamFakeFramesWritten();
    for (int i = 0; i < 1200; ++i) {
        ASSERT_EQ(cam->ProcessFrame(&rec, sizeof rec), 0);
    }
    EXPECT_EQ(LineCount("VirCam[52] has been closed!"), 2u);
    EXPECT_EQ(cam->ProcessFrame(nullptr, 0u), 1);
    EXPECT_EQ(LineCount("data is NULL!"), 1u);
    // A header of another length is refused before anything else, with a trace line only (the
    // length is the record's own size, never a number written here).
    const size_t linesBefore = TestEngine::Get().Lines().size();
    EXPECT_EQ(cam->ProcessFrame(&rec, 136u), 1);
    EXPECT_EQ(cam->ProcessFrame(&rec, sizeof rec - 1), 1);
    EXPECT_EQ(TestEngine::Get().Lines().size(), linesBefore);
    EXPECT_EQ(VyraVcamFakeFramesWritten(), written);
}

// Opens and closes run on the looper; callers only record the wanted state.
TEST_F(VirtualCameraTest, TaskCollapsesRequestsAndFramesNeverWait)
{
    VyraVcamFakeHoldVisibility(1);  // the first open waits inside its visibility change
    EXPECT_EQ(VideoOpenVoPort(52u), 0);  // returns while the open is held
    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    EXPECT_EQ(VideoOpenVoPort(52u), 0);
    auto picture = Gradient(64, 48);
    VdmVirCamFrameInfo rec = Record(picture.get());
    const void *header = &rec;
    // The looper holds the device lock for the whole open: a frame is dropped, not kept waiting.
    ASSERT_TRUE(WaitFor([] { return VirtualCamera::GetInstanceByUnique(52u) != nullptr; }));
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof rec), 1);
    VyraVcamFakeHoldVisibility(0);
    VirCamSeamDrain();
    EXPECT_EQ(LineCount("VirCam[52] open success!"), 1u);
    EXPECT_EQ(LineCount("VirtualCamera curStatus[1] is same with target!"), 2u);
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof rec), 0);  // open, no consumer: dropped

    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    VirCamSeamDrain();
    EXPECT_EQ(VirtualCamera::GetInstanceByUnique(52u), nullptr);
    EXPECT_EQ(VideoVdmReceiveFrame(52u, header, sizeof rec), 1);  // deleted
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
        auto picture = Gradient(320, 240);
        VdmVirCamFrameInfo rec = Record(picture.get());
        while (!stop.load()) {
            (void)VideoVdmReceiveFrame(52u, &rec, sizeof rec);
        }
    });
    TestEngine::Get().record = false;
    const size_t threadsBefore = ThreadCount();
    const size_t fdsBefore = FdCount();
    for (int i = 0; i < 1000; ++i) {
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
    // The listener and the request threads are gone (the looper stays), no descriptor is left.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() + 1 <= threadsBefore; })) << ThreadCount() << " " << threadsBefore;
    EXPECT_LE(FdCount(), fdsBefore);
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

namespace {

using vyra::test::V4l2LoopbackDouble;

// The camera over the loopback module (its double plays the module behind the layer's device
// calls), as an administrator: opening adds the node, a consumer opening it is a stream request
// at the producer's format, frames reach the node whole, and a close with no consumer removes it.
TEST_F(VirtualCameraTest, OverTheLoopbackModuleAsAdministrator)
{
    unsetenv("VYRA_VCAM_BACKEND");
    V4l2LoopbackDouble &dbl = V4l2LoopbackDouble::Get();
    dbl.Reset();
    static const vyra::vcam::SysOps ops{V4l2LoopbackDouble::Open, V4l2LoopbackDouble::Close, V4l2LoopbackDouble::Ioctl,
                                        V4l2LoopbackDouble::Write, V4l2LoopbackDouble::Poll};
    vyra::vcam::SetSysOpsForTest(&ops);
    vyra::test::TempDir proc;
    vyra::vcam::SetRootsForTest(dbl.Root(), dbl.Root(), proc.path());
    const int admin = VdmSeamSetAdmin(1);

    std::shared_ptr<VirtualCamera> cam = OpenCamera();
    EXPECT_EQ(dbl.Adds(), 1);
    ASSERT_TRUE(dbl.HasNode(0));
    ASSERT_TRUE(WaitFor([] { return VoStatus52(0u); }));  // no consumer yet
    TestEngine::Get().Reset();
    dbl.SetConsumers(0, 1);
    ASSERT_TRUE(WaitFor([] { return !Ddc52().empty(); }));
    EXPECT_EQ(Ddc52(), (std::vector<std::string>{"1280x720@30"}));
    auto picture = Gradient(1920, 1080);
    VdmVirCamFrameInfo rec = Record(picture.get());
    EXPECT_EQ(cam->ProcessFrame(&rec, sizeof rec), 0);
    V4l2LoopbackDouble::Node node = dbl.NodeState(0);
    ASSERT_EQ(node.frames.size(), 1u);
    EXPECT_EQ(node.frames[0].size(), 1280u * 720u * 2u);
    // Closing while consumed keeps the node; the consumer leaves; a close then removes it.
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_TRUE(dbl.HasNode(0));
    dbl.SetConsumers(0, 0);
    EXPECT_EQ(cam->Open(), 0);
    ASSERT_TRUE(WaitFor([] { return LineCount("VirCam[52] OnCameraClosed!") >= 2u; }));
    EXPECT_EQ(cam->Close(), 0);
    EXPECT_FALSE(dbl.HasNode(0));
    EXPECT_EQ(dbl.Removes(), 1);
    EXPECT_EQ(dbl.OpenCount(), 0u);

    (void)VdmSeamSetAdmin(admin);
    vyra::vcam::SetSysOpsForTest(nullptr);
    vyra::vcam::SetRootsForTest("", "", "");
    setenv("VYRA_VCAM_BACKEND", "fake", 1);
}

}  // namespace
