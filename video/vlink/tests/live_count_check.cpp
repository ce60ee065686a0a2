// Every test of the capture graph ends with as many frame buffers and graph nodes alive as it
// started with: a reference lost or kept on some path shows up here, in the test that caused it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "osv_graphic_buffer.h"
#include "vyra_video_vlink_node.h"

namespace {

class LiveCountCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_buffers = OsvGraphicBuffer::LiveCount();
        m_nodes = VideoVlinkNode::LiveCount();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // Frames handed back through the pool may still be on their way when the test returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((OsvGraphicBuffer::LiveCount() != m_buffers || VideoVlinkNode::LiveCount() != m_nodes) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(OsvGraphicBuffer::LiveCount(), m_buffers) << "frame buffers left alive";
        EXPECT_EQ(VideoVlinkNode::LiveCount(), m_nodes) << "graph nodes left alive";
    }
    uint32_t m_buffers = 0;
    uint32_t m_nodes = 0;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LiveCountCheck);
    return true;
}();

} // namespace
