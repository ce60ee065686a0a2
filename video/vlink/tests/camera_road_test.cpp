// The whole camera road without a camera: a file camera through the camera node and the virtual
// camera node, whose output function stands in for the engine's relay into the device manager's
// VideoVdmReceiveFrame; the device manager's virtual camera writes YUY2 frames to the platform's
// in-process virtual camera device. Then VideoDeviceDeinit, after which none of its threads runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "camera_capture_node.h"
#include "camera_file_fixture.h"
#include "camera_test_support.h"
#include "virtual_camera_node.h"
#include "vyra_vcam.h"
#include "vyra_video_vdm_interface.h"

namespace {

int Om(const char *, int) { return 0; }
std::mutex g_msgLock;
std::vector<std::pair<uint16_t, uint16_t>> g_msgs; // message id, port
// The engine takes every message; a buffer it is handed is its own to free.
int Msg(VdmMsgInfo *msg)
{
    {
        std::lock_guard<std::mutex> g(g_msgLock);
        g_msgs.emplace_back(msg->usMsgID, msg->usSubMsgID);
    }
    if (msg->ulSendMode == VDM_SEND_MODE_BUFFER) {
        delete[] reinterpret_cast<uint8_t *>(msg->ulParam1);
    }
    return 0;
}
bool ViPlugSeen(uint16_t port)
{
    std::lock_guard<std::mutex> g(g_msgLock);
    for (const auto &m : g_msgs) {
        if (m.first == VIDEO_HDMI_VI_PLUG_STATUS && m.second == port) {
            return true;
        }
    }
    return false;
}
void *Malloc(unsigned size) { return new uint8_t[size]; }
void Free(void *buffer, unsigned) { delete[] static_cast<uint8_t *>(buffer); }

// The engine's relay: the record goes on to the device manager as it came.
int EngineRelay(uint32_t port, void *record, uint32_t length, void *, uint32_t)
{
    return VideoVdmReceiveFrame(port, record, length);
}

void SetStatus(uint32_t state, uint32_t w, uint32_t h, uint32_t fourcc, uint64_t interval)
{
    std::vector<uint8_t> st(VYRA_VCAM_STATUS_SIZE, 0);
    std::memcpy(st.data() + 512, &state, 4);
    std::memcpy(st.data() + 520, &w, 4);
    std::memcpy(st.data() + 524, &h, 4);
    std::memcpy(st.data() + 532, &fourcc, 4);
    std::memcpy(st.data() + 536, &interval, 8);
    VyraVcamFakeSetStatus(st.data(), static_cast<uint32_t>(st.size()));
}

// Threads of this process with that name.
int ThreadsNamed(const std::string &name)
{
    int n = 0;
    for (const auto &t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(t.path() / "comm");
        std::string s;
        std::getline(comm, s);
        n += s == name ? 1 : 0;
    }
    return n;
}

TEST(CameraRoad, FileCameraToTheVirtualCameraDevice)
{
    constexpr uint32_t w = 320, h = 240;
    const std::vector<uint8_t> bars = ColourBars(w, h);
    FileCameraFixture file(bars, R"({"format":"I420","width":320,"height":240,"fps":60})");
    setenv("VYRA_VCAM_BACKEND", "fake", 1);
    VyraVcamFakeSetPresent(1);
    SetStatus(2u, w, h, 0x32595559u /* YUY2 */, 333333u);
    ASSERT_EQ(VideoDeviceInit(Om, Msg, Malloc, Free, 0), 0);
    ASSERT_TRUE(WaitUntil([] { return ThreadsNamed("CAMERA_MONITOR") == 1; }));
    // The camera manager reports the file camera on vi port 10.
    EXPECT_TRUE(WaitUntil([] { return ViPlugSeen(10); }));
    ASSERT_EQ(VideoOpenVoPort(52u), 0);

    VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(80);
    VideoVlinkNode::CreateNodeByUnique<VirtualCameraNode>(52);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(80);
    auto vircam = VideoVlinkNode::GetNodeByUnique<VirtualCameraNode>(52);
    camera->ConnectToNode(vircam);
    vircam->ConnectFromNode(camera);
    VoDevInfo out{};
    out.port = 52;
    out.width = w;
    out.height = h;
    out.virtualOutFunc = EngineRelay;
    ASSERT_EQ(vircam->SetParam(out), 0);
    ASSERT_EQ(vircam->StartProcess(), 0);
    tagCameraCaptureParams p{};
    p.uiWidth = w;
    p.uiHeight = h;
    p.uiFrameRate = 30;
    std::strcpy(p.deviceName, file.Link().c_str());
    p.imgNo = 80;
    ASSERT_EQ(camera->SetParam(p), 0);
    ASSERT_EQ(camera->StartProcess(), 0);

    ASSERT_TRUE(WaitUntil([] { return VyraVcamFakeFramesWritten() >= 3; }));
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_EQ(vircam->StopProcess(), 0);
    ASSERT_TRUE(WaitUntil([&] { return camera->BufferCountForTest() == 0; }));
    std::vector<uint8_t> frame(w * h * 2 + 16);
    uint32_t len = 0;
    VyraVcamFakeLastFrame(frame.data(), static_cast<uint32_t>(frame.size()), &len);
    ASSERT_EQ(len, w * h * 2); // one whole YUY2 frame
    for (uint32_t x = 0; x < w; x += 16) {
        EXPECT_EQ(frame[2 * x], bars[x]) << x; // luma of the first row, bar by bar
    }

    camera->VideoVlinkNode::DisconnectFromNode(vircam, true);
    vircam->DisconnectFromNode(camera, false);
    camera.reset();
    vircam.reset();
    VideoVlinkNode::DeleteNodeByUnique(80);
    VideoVlinkNode::DeleteNodeByUnique(52);
    EXPECT_EQ(VideoCloseVoPort(52u), 0);
    VideoDeviceDeinit();
    EXPECT_EQ(ThreadsNamed("CAMERA_MONITOR"), 0);
    EXPECT_EQ(ThreadsNamed("SCREEN_MONITOR"), 0);
    unsetenv("VYRA_VCAM_BACKEND");
}

} // namespace
