// The capture side of the Xvfb test: a private Xvfb whose picture keeps changing, taken by the
// capture graph's screen capture node. Apart from the plug-in's side: the capture graph's records
// and the plug-in interface each define the decoded-picture record.
#include "xvfb_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "private_screensaver.h"
#include "screencap_test_server.h"
#include "vyra_video_vlink_screen_capture_node.h"

namespace {

// The capture thread's away mode asks the session bus for the screen saver.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Start());
        ASSERT_TRUE(saver_.Start());
    }

private:
    vyra::test::PrivateBus bus_;
    vyra::test::ScreenSaverService saver_;
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// Stands where the engine's encoder node stands: hands each captured picture on and gives the
// capture buffer back at once (the capture pool is small).
class Feed : public VideoVlinkNode {
public:
    explicit Feed(const std::function<bool(OsvGraphicBuffer &)> &onPicture)
        : VideoVlinkNode(9100, MPP_DEV_VENC), m_onPicture(onPicture)
    {
        m_isStart.store(true);
    }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        {
            // Pictures may come from more than one of the node's threads: one at a time.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_done && !m_onPicture(*buffer)) {
                m_done = true;
            }
        }
        buffer->DecreaseRef();
        return 0;
    }
    std::atomic<bool> m_done{false};

private:
    std::mutex m_mutex;
    std::function<bool(OsvGraphicBuffer &)> m_onPicture;
};

} // namespace

bool CaptureChangingScreen(uint32_t width, uint32_t height, uint32_t fps,
                           const std::function<bool(OsvGraphicBuffer &)> &onPicture, const std::function<bool()> &done)
{
    vyra::test::ScrXServer server;
    if (!server.Start(static_cast<int>(width), static_cast<int>(height))) {
        ADD_FAILURE() << "Xvfb did not start";
        return false;
    }
    server.PaintPattern();
    auto node = std::make_shared<ScreenCaptureNode>(97);
    ViDevInfo p{};
    p.imgNo = 97;
    p.width = width;
    p.height = height;
    p.frameRate = fps;
    p.dstFrameRate = fps;
    p.openResultNotify = [](unsigned, unsigned) {};
    if (node->SetParam(p) != 0) {
        ADD_FAILURE() << "capture node refused its parameters";
        return false;
    }
    node->SetEncodeResolution(width, height, 0);
    node->SetCaptureFps(fps);
    VlinkMouseParam m{};
    m.isIndependent = 1;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
    ScreenCaptureNode::SaveGlobalMouseParam(97, m);
    auto feed = std::make_shared<Feed>(onPicture);
    if (node->ConnectToNode(feed) != 0 || node->StartProcess() != 0) {
        ADD_FAILURE() << "capture node did not start";
        return false;
    }
    // The pattern moves by a few pixels at a time while it is captured (a bound for a capture
    // that never delivers).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int shift = 1; !feed->m_done && !done() && std::chrono::steady_clock::now() < give_up; ++shift) {
        server.Paint([shift](int x, int y) { return vyra::test::PatternPixel(x + shift * 8, y + shift * 2); });
    }
    node->StopProcess();
    return true;
}
