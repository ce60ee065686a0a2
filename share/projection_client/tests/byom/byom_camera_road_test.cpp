// The BYOM camera on the real receive road into the computer's virtual camera. The library opens
// BYOM as a session does: the virtual devices enabled (the virtual camera output's engine opened
// on the video service), the camera opened by an application, the placeholder picture while the
// device sends nothing, then the device's picture: the camera's decode stream with its payload
// type and anti-loss value, forked into the virtual camera stream. The real media-control server
// makes the streams from the real RTP channel, video decode stream, video decoder, virtual image,
// virtual camera transport and virtual camera output plug-ins, the real media-process service
// binds the stream's port and the real video service decodes with the software H.264 decoder and
// writes the pictures to the platform's virtual camera, whose file backend keeps every frame. The
// room device is the test peer: its test pattern encoded with libx264 (1280x720, 30 fps) and sent
// as air-protected RTP under the share's media keys and the camera's multiplex id. The frames
// written are read back: their size and format, the pattern's stamps in order and their luma PSNR
// against the pattern. Then BYOM off: the camera's engine closed again. The placeholder's frames
// are written as a stage of their own, run on demand until the road carries them (see
// kPlaceholderVariable).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "byom_streams.h"
#include "conference_family.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_device.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_pattern.h"
#include "room_peer_run.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "video_service_boot.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_command.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

namespace fixture = projtest::road;

constexpr int kWaitMs = 30000;
// The virtual camera's producer format (the file backend's default): 1280x720 YUY2, the size the
// camera is opened at.
constexpr int kWidth = int(fixture::kByomCameraWidth);
constexpr int kHeight = int(fixture::kByomCameraHeight);
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2u;
// Through the camera's road the picture is decoded and written as YUY2, whose 4:2:2 chroma leaves the
// luma as decoded: the luma at the virtual camera is the device's own within its coding loss. A
// colour range or matrix taken wrongly on the way costs far more than the margin left here.
constexpr double kPsnrMin = 40.0;
// The device codes at constant quality: under a bit rate its first pictures are squeezed into a
// buffer of two frames and read 24 dB against the pattern before the road has touched them, which
// would measure the device's rate control rather than the road's picture.
constexpr int kDeviceCrf = 18;
constexpr size_t kStampsWanted = 10u;
// The camera's decoder: H.264 High (payload type 107), 720p; the peer's Baseline is within it.
constexpr uint8_t kCameraPt = 107u;
// What the road does not carry yet: those stages are written and run on demand (the variable set
// to 1), skipped otherwise.
// The placeholder picture's frames: the virtual image device finds no image input on the video
// service (the shipped chip table has no virtual image input port, type 8), and the video
// service's device manager does not play a virtual input's picture file yet; the placeholder's
// stream does not start. The picture itself is installed (config/video/vcamera_invalid.dat).
constexpr char kPlaceholderVariable[] = "BYOM_CAMERA_ROAD_PLACEHOLDER";
constexpr char kPlaceholderMissing[] =
    "the placeholder picture's frames (the virtual image device 0x1130000 finds no virtual image input, port "
    "type 8, on the video service, and the device manager does not play a virtual input's picture file)";
bool StageRuns(const char *variable)
{
    const char *v = std::getenv(variable);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// ---- the virtual camera's frames ----

// The frames the virtual camera's file holds, whole ones only.
size_t FramesWritten(const std::string &file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? size_t(st.st_size) / kFrameBytes : 0u;
}

// Whether a descriptor of this process is open on the file (the virtual camera device open).
bool FileOpenHere(const std::string &file)
{
    std::error_code ec;
    const std::filesystem::path want = std::filesystem::weakly_canonical(file, ec);
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ec2;
        const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), ec2);
        if (!ec2 && target == want) {
            return true;
        }
    }
    return false;
}

// The luma of frame i of the file (YUY2: Y0 U Y1 V).
std::vector<uint8_t> FrameLuma(const std::string &file, size_t i)
{
    std::vector<uint8_t> luma;
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(i * kFrameBytes));
    std::vector<char> frame(kFrameBytes);
    if (!in.read(frame.data(), std::streamsize(frame.size()))) {
        return luma;
    }
    luma.resize(size_t(kWidth) * kHeight);
    for (size_t p = 0; p < luma.size(); ++p) {
        luma[p] = uint8_t(frame[p * 2u]);
    }
    return luma;
}

// ---- the road ----

// The video service's tasks of the decoder's road and of the virtual camera's output.
const std::vector<std::string> kVideoTasks = {"COMMON", "VCTL", "VIO",  "VCODEC", "VENCIMG", "VDECSTM", "VSPC",
                                              "VSPS",   "VSPR", "VLCM", "VRMS",   "SWHV",    "SWHV_TIMER"};

// The bus, the media-process service, the video service with the software decoder, the server
// with the plug-ins of the camera's decode stream and of the virtual camera.
void StartRoad(const vyra::test::TempDir &dir, const std::string &camFile)
{
    // The computer's virtual camera: every frame appended to a file of the run.
    setenv("VYRA_VCAM_BACKEND", ("file:" + camFile).c_str(), 1);
    fixture::Services services;
    services.plugins = {"libvyra_mediacontrol_init_module",
                        "libvyra_mediacontrol_channels_rtp",
                        "libvyra_mediacontrol_codecs_video",
                        "libvyra_mediacontrol_stream_video",
                        "libvyra_mediacontrol_device_black_screen",
                        "libvyra_mediacontrol_device_virtual_camera_out",
                        "libvyra_mediacontrol_stream_virtual_camera_transport"};
    services.video = [](const std::string &cfg) {
        projtest::realvideo::BootRoad(cfg, {kVideoTasks, H264SD_PLUGIN, "", VLINK_LIBRARY});
    };
    fixture::StartServices(dir, services);
}

struct Stamp {
    uint32_t stamp;
    double psnr;
};

void CameraPictureReachesTheVirtualCamera()
{
    vyra::test::TempDir dir("byom_camera_road");
    const std::string camFile = dir / "vcam.yuy2";
    StartRoad(dir, camFile);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const uint16_t local = fixture::FreePair();
    ASSERT_NE(local, 0u);
    roompeer::PatternStreamer::Options po;
    po.sender.address = "127.0.0.1";
    po.sender.port = local;
    po.sender.localAddress = "127.0.0.9";
    // The share's media keys as the session leaves them: key from 0x10, IV from 0x80, AAD from 0xA0.
    po.sender.keys = fixture::CountingKeys(0x10u, 0x80u, 0xA0u);
    po.sender.videoSlot = 3u;  // the BYOM camera's slot of the multiplex id
    po.sender.videoPt = kCameraPt;
    po.encoder.width = kWidth;
    po.encoder.height = kHeight;
    po.encoder.fps = 30;
    po.encoder.profile = "baseline";
    po.encoder.crf = kDeviceCrf;
    fixture::StartSession("127.0.0.1", local, "127.0.0.9", 0u);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    fixture::TapLibraryLines(true);
    ProjectionClientSetEncryptFlag(1u);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    po.sender.index = uint8_t(m->mediaHandle.load());
    roompeer::PatternStreamer device(po);
    ASSERT_TRUE(device.Start()) << "the device's sender";
    {
        HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
        std::lock_guard<std::mutex> guard(h->textLock);
        h->remoteRtpPort = device.sender().localPort();
    }

    // BYOM on, as the device's capability notice leaves it usable: every virtual device enabled
    // and the device events replayed (no camera in use yet: the device's camera stays closed). The
    // camera's enable reaches the virtual camera output device, whose output engine the video
    // service opens: its device manager opens the platform's virtual camera (the file), whose
    // consumer is there from the start, as if an application had opened the camera at the
    // producer format. That use comes back to the library as the virtual camera's resolution
    // event: the camera opened at 1280x720, 30 fps, the device asked to open its camera (which this
    // session, without the device's media capabilities, does not send).
    ProjectionClientByomSeamSetUsable(1);
    ProjectionClientByomEnable();
    EXPECT_GE(ProjectionVDevCameraStatus(), 1u) << "the virtual camera was not enabled";
    ASSERT_NE(GetSupportVideoVirtualDevice(VDEV_TYPE_VIRTUAL_CAMERA), -1) << "no virtual camera device listed";
    ASSERT_TRUE(vyra::test::WaitFor([&] { return FileOpenHere(camFile); }, kWaitMs))
        << "the video service did not open the virtual camera";
    ASSERT_TRUE(vyra::test::WaitFor(
        [] { return fixture::SawLibraryLine("Air event[Camera]: Camera Opened;width [1280], height[720], fps[30]"); },
        kWaitMs))
        << "the application's use of the camera did not reach the library";
    EXPECT_EQ(ProjectionVDevCameraStatus(), 2u);

    // The placeholder picture until the device's video comes: the virtual picture stream on the
    // virtual image device, the picture path resolved against the program folder.
    fixture::WriteByomCameraCaps();
    ASSERT_EQ(ProjectionClientByomShowPlaceholderPicture(), 0u) << "the placeholder picture";
    EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
    const std::string exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_TRUE(fixture::SawLibraryLine("\"picPath\" : \"" + exeFolder + "/config/video/vcamera_invalid.dat\""));
    uint32_t placeholderStream = MEDIA_ID_NONE;
    (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
        placeholderStream = id;
        return 0u;
    });
    EXPECT_NE(placeholderStream, MEDIA_ID_NONE) << "no virtual camera stream";
    size_t placeholderFrames = 0u;
    if (StageRuns(kPlaceholderVariable)) {
        // The placeholder's frames reach the virtual camera whole, at its producer format.
        EXPECT_TRUE(vyra::test::WaitFor([&] { return FramesWritten(camFile) >= 2u; }, kWaitMs))
            << "the placeholder picture reached the virtual camera";
        placeholderFrames = FramesWritten(camFile);
    }

    // The device's picture: the camera's decode stream with its payload type (H.264 High: 107)
    // and anti-loss value (FEC mode 0: 1), forked into the virtual camera stream.
    ASSERT_EQ(ProjectionClientByomShowDevicePicture(), 0u) << "the device's picture";
    EXPECT_EQ(ProjectionVDevGetCameraState(), 4u);
    EXPECT_TRUE(fixture::SawLibraryLine("<BYOM> VyraMediaSetVideoDecoderParam format 1, bitrate 4096, framerate 30, payload 107"));
    EXPECT_TRUE(fixture::SawLibraryLine(", antiloss 1, ret 0"));
    const uint32_t stream = ProjectionClientGetStreamId(BYOM_VIDEO);
    ASSERT_NE(stream, MEDIA_ID_NONE);
    uint32_t forkStream = MEDIA_ID_NONE;
    (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
        forkStream = id;
        return 0u;
    });
    EXPECT_NE(forkStream, MEDIA_ID_NONE) << "no fork into the virtual camera";
    EXPECT_NE(forkStream, placeholderStream) << "the placeholder's stream was kept";
    ASSERT_TRUE(vyra::test::WaitFor([local] { return fixture::ProgramHoldsPort(local); }, kWaitMs))
        << "the service bound no port";
    // While no packet has come, the camera's watch puts the placeholder on the virtual camera's
    // output as its default picture (the picture path of the program folder again).
    SetDefaultImage();
    char defaultImage[64];
    std::snprintf(defaultImage, sizeof(defaultImage), "SetDefaultImage %#x ret 0", forkStream);
    EXPECT_TRUE(fixture::SawLibraryLine(defaultImage)) << "the virtual camera's output took no default picture";
    // The device sends its pattern, one picture after the other. The camera's stream runs once the
    // video service has decoded its pictures: the decoder's format report reaches the stream.
    ASSERT_TRUE(fixture::StepUntilRunning(stream, [&] { (void)device.Step(); }, kWaitMs))
        << "the video service decoded no picture of the device's camera (state " << fixture::StreamState(stream) << ")";

    {
        // The device sends its pattern until the virtual camera has shown enough distinct stamps.
        std::vector<Stamp> seen;
        bool outOfOrder = false;
        size_t next = placeholderFrames;
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] {
                (void)device.Step();
                for (; next < FramesWritten(camFile); ++next) {
                    const std::vector<uint8_t> luma = FrameLuma(camFile, next);
                    const std::optional<uint32_t> st = roompeer::ReadStamp(luma.data(), kWidth, kHeight, kWidth);
                    if (!st || *st == 0u || (!seen.empty() && seen.back().stamp == *st)) {
                        continue;
                    }
                    if (!seen.empty() && *st < seen.back().stamp) {
                        outOfOrder = true;
                    }
                    const std::vector<uint32_t> drawn = roompeer::DrawPattern(*st, kWidth, kHeight);
                    seen.push_back({*st, roompeer::LumaPsnr(luma.data(), kWidth, drawn, kWidth, kHeight, {})});
                }
                return seen.size() >= kStampsWanted;
            },
            kWaitMs))
            << "the virtual camera showed " << seen.size() << " stamps of the device's pattern";
        EXPECT_FALSE(outOfOrder) << "the stamps came out of order";
        for (const Stamp &st : seen) {
            EXPECT_GE(st.psnr, kPsnrMin) << "stamp " << st.stamp;
        }
    }

    // The device closes its camera: the placeholder again, the decode stream gone. The
    // application stops using the camera (the file's consumer never leaves: the camera event's
    // status), then BYOM off: every virtual device disabled, the video service closes the
    // virtual camera.
    EXPECT_EQ(ProjectionClientByomShowPlaceholderPicture(), 0u);
    EXPECT_EQ(ProjectionClientGetStreamId(BYOM_VIDEO), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 0u);
    ProjectionVDevSetCameraState(1u);
    ProjectionClientByomDisable();
    EXPECT_EQ(ProjectionVDevCameraStatus(), 0u) << "the virtual camera stayed enabled";
    const bool closed = vyra::test::WaitFor([&] { return !FileOpenHere(camFile); }, kWaitMs);
    EXPECT_TRUE(closed) << "the video service kept the virtual camera open";
    // Every frame went to the file whole. Asked only once the writer has closed it: the file's
    // size grows page by page while a frame's one write is copied, so a look during the share
    // can catch a whole frame half way in.
    if (closed) {
        EXPECT_EQ(std::filesystem::file_size(camFile) % kFrameBytes, 0u) << "a frame written in part";
    }
    device.Stop();
    fixture::TapLibraryLines(false);
}

TEST(ByomCameraRoad, TheDevicesCameraReachesTheVirtualCameraThroughTheBootedVideoService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fixture::AddToReport(projtest::realvideo::PrintLines);
            CameraPictureReachesTheVirtualCamera();
            // BYOM_CAMERA_ROAD_LINES naming a file: the lines of any run, into the file.
            fixture::PrintLinesOnFailure("BYOM_CAMERA_ROAD_LINES", true);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
    if (!StageRuns(kPlaceholderVariable) && !::testing::Test::HasFailure()) {
        GTEST_SKIP() << "the road ran to the enabled camera in use, the placeholder's stream, the device's "
                        "picture at the virtual camera and back to BYOM off; not yet on the road: "
                     << kPlaceholderMissing << ", " << kPlaceholderVariable << "=1 runs it";
    }
}

}  // namespace
