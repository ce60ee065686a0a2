// The camera node on the real graph core: frames from its capture manager wrapped without a copy
// and fanned out with their description and image number, restarts on a new size, the stop rules
// with consumers left and frames held, and the background node attached to the camera.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "camera_capture_node.h"
#include "camera_file_fixture.h"
#include "camera_test_support.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"

namespace {

// Follows camera frames through real graph nodes: a YUY2 picture enters by the capturer's
// callback, becomes an I420 buffer in the camera node and ends in a sink that holds it until told
// to let go. The fixture swaps the capturer for a CountingCapturer, whose shared counts show the
// starts and stops that SetParam, StartProcess and StopProcess cause; the last test runs the real
// capturer on a file. Nodes are kept by id and linked by pointers on both ends, so links are taken
// apart before nodes are deleted. Buffers still held delay a stop.
constexpr uint32_t kCamW = 64;
constexpr uint32_t kCamH = 48;

tagCameraCaptureParams Params(uint32_t imgNo, uint32_t w = kCamW, uint32_t h = kCamH)
{
    tagCameraCaptureParams p{};
    p.uiWidth = w;
    p.uiHeight = h;
    p.uiFrameRate = 30;
    std::strcpy(p.deviceName, "cam");
    p.imgNo = imgNo;
    p.portId = 10;
    return p;
}

class CameraNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory refers to this fixture and its counts, so TearDown removes it before they
        // go.
        CameraCaptureNode::SetProxyFactoryForTest([this] { return std::make_unique<CountingCapturer>(counts); });
    }
    void TearDown() override
    {
        CameraCaptureNode::SetProxyFactoryForTest(nullptr);
        Unlink();
        for (uint32_t id : ids) {
            VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }
    std::shared_ptr<CameraCaptureNode> MakeCamera(uint32_t id)
    {
        ids.push_back(id);
        VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(id);
        return VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(id);
    }
    std::shared_ptr<VlinkHoldingSink> MakeSink(uint32_t id)
    {
        ids.push_back(id);
        VideoVlinkNode::CreateNodeByUnique<VlinkHoldingSink>(id);
        return VideoVlinkNode::GetNodeByUnique<VlinkHoldingSink>(id);
    }
    void Link(const std::shared_ptr<VideoVlinkNode> &from, const std::shared_ptr<VideoVlinkNode> &to)
    {
        from->ConnectToNode(to);
        to->ConnectFromNode(from);
        links.emplace_back(from->GetNodeId(), to->GetNodeId());
    }
    // The links hold their nodes: they go before the nodes do.
    void Unlink()
    {
        for (const auto &l : links) {
            auto from = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(l.first);
            auto to = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(l.second);
            if (from && to) {
                // The qualified name calls the base version whatever the node's class overrides.
                // true drops the other node from the next list, false from the previous one, so a
                // link needs both calls.
                from->VideoVlinkNode::DisconnectFromNode(to, true);
                to->VideoVlinkNode::DisconnectFromNode(from, false);
            } else if (to && !from) {
                // The source is gone from the registry but still in the sink's previous list,
                // which holds its pointer; the whole list is emptied, as the missing node cannot
                // be looked up by id.
                for (const auto &prev : to->CopyPrevConnectList()) {
                    to->VideoVlinkNode::DisconnectFromNode(prev, false);
                }
            }
        }
        links.clear();
    }
    // One YUY2 frame of bars through the capturer's callback, as the capturer's thread gives it.
    int Deliver()
    {
        std::vector<uint8_t> bars = ColourBars(kCamW, kCamH);
        std::vector<uint8_t> yuy2(kCamW * kCamH * 2);
        for (uint32_t i = 0; i < kCamW * kCamH / 2; ++i) { // Y0 U Y1 V from the planes
            // Each i covers two pixels in four bytes. For i = 33, pixel 66 lies in row 1, column
            // 2: the luma comes from bars[66] and bars[67], U from bars[3072 + 1] and V from
            // bars[3840 + 1]. The width is even, so a pair never crosses a row.
            uint32_t r = (2 * i) / kCamW, c = (2 * i) % kCamW;
            yuy2[4 * i] = bars[r * kCamW + c];
            // r / 2 gives both rows of a pair the same chroma line, so going back to I420 loses
            // nothing and the frame can be compared with the bars byte for byte.
            yuy2[4 * i + 1] = bars[kCamW * kCamH + (r / 2) * (kCamW / 2) + c / 2];
            yuy2[4 * i + 2] = bars[r * kCamW + c + 1];
            yuy2[4 * i + 3] = bars[kCamW * kCamH * 5 / 4 + (r / 2) * (kCamW / 2) + c / 2];
        }
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_YUY2;
        f.width = kCamW;
        f.height = kCamH;
        // Valid only until DeliverFrame returns, while the sink may hold its frame longer, so the
        // node has to take the picture over within the call.
        f.data = yuy2.data();
        f.size = static_cast<int32_t>(yuy2.size());
        return DeliverFrame(counts, f);
    }
    CountingCapturer::Counts counts;
    std::vector<uint32_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> links;
};

TEST_F(CameraNodeTest, ParameterChecks)
{
    struct Row {
        uint32_t w, h;
        const char *id;
        int result;
    };
    // The limit turns with the picture: 3840x2160 and 2160x3840 pass, one pixel more on either
    // side of 3840x2160 fails. A zero width or an empty id fails, and 1x1 is the smallest that
    // passes.
    for (const Row &r : {Row{3840, 2160, "c", 0}, Row{2160, 3840, "c", 0}, Row{3841, 2160, "c", 1},
                         Row{3840, 2161, "c", 1}, Row{0, 720, "c", 1}, Row{1280, 720, "", 1}, Row{1, 1, "c", 0}}) {
        tagCameraCaptureParams p = Params(1, r.w, r.h);
        std::strcpy(p.deviceName, r.id);
        EXPECT_EQ(CameraCaptureNode::CheckParam(p), r.result) << r.w << "x" << r.h << " '" << r.id << "'";
    }
    auto camera = MakeCamera(501);
    ASSERT_EQ(camera->SetParam(Params(501)), 0);
    tagCameraCaptureParams bad = Params(501, 0, 0);
    VlinkLogCapture log;
    EXPECT_EQ(camera->SetParam(bad), 1);
    EXPECT_TRUE(log.Has("CameraCaptureNode CheckParam failed! ret[0x1]"));
    tagCameraCaptureParams kept{};
    camera->GetParam(kept);
    EXPECT_EQ(kept.uiWidth, kCamW);
    // A 191-character id is taken whole.
    tagCameraCaptureParams longId = Params(501);
    std::memset(longId.deviceName, 'i', 191);
    longId.deviceName[191] = '\0';
    EXPECT_EQ(camera->SetParam(longId), 0);
    camera->GetParam(kept);
    EXPECT_EQ(std::strlen(kept.deviceName), 191u);
}

TEST_F(CameraNodeTest, FramesReachTheSinkWithTheirDescriptionAndImageNumber)
{
    auto camera = MakeCamera(510);
    auto sink = MakeSink(511);
    Link(camera, sink);
    ASSERT_EQ(camera->SetParam(Params(510)), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    EXPECT_EQ(camera->StartProcess(), 0); // already open: nothing restarted
    EXPECT_EQ(counts.starts.load(), 1);
    ASSERT_EQ(Deliver(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sink->Held() == 1; }));
    OsvGraphicBuffer *b = sink->Newest();
    OsvGraphicBufferInfo info{};
    b->GetImageInfo(info);
    uint8_t bytes[64];
    std::memcpy(bytes, &info, sizeof bytes);
    // Reads the description as raw 32-bit words at fixed offsets, so a moved field fails here;
    // memcpy avoids any question of alignment.
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), kCamW);
    EXPECT_EQ(word(4), kCamH);
    EXPECT_EQ(word(8), kCamW);
    EXPECT_EQ(word(12), kCamW / 2);
    EXPECT_EQ(word(16), kCamW / 2);
    EXPECT_EQ(word(20), CaptureI420BlockSize(kCamW, kCamH));
    EXPECT_EQ(word(28), 0u); // I420
    EXPECT_EQ(word(32), 0u);
    for (size_t at = 36; at < 64; ++at) {
        EXPECT_EQ(bytes[at], 0) << at; // the memory kind and the repeat bytes stay the encoder's
    }
    EXPECT_EQ(b->GetSrcImgNo(), 510u);
    OsvGraphicBufferAddr addr{};
    ASSERT_EQ(b->GetImageAddr(addr), 0);
    // The planes lie back to back: 64 x 48 is 3072 bytes of luma, then 768 of U, with V right
    // after it.
    EXPECT_EQ(addr.addr[1], addr.addr[0] + kCamW * kCamH);
    EXPECT_EQ(addr.addr[2], addr.addr[1] + kCamW * kCamH / 4);
    const std::vector<uint8_t> bars = ColourBars(kCamW, kCamH);
    EXPECT_EQ(std::memcmp(addr.addr[0], bars.data(), bars.size()), 0);
    EXPECT_EQ(camera->BufferCountForTest(), 1);
    sink->ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return camera->BufferCountForTest() == 0; }));
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_EQ(counts.stops.load(), 1);
    EXPECT_FALSE(camera->IsStarted());
}

TEST_F(CameraNodeTest, ANewSizeRestartsARunningCapturerBeforeItIsStored)
{
    auto camera = MakeCamera(520);
    ASSERT_EQ(camera->SetParam(Params(520)), 0);
    EXPECT_EQ(counts.starts.load(), 0); // no manager yet: nothing to restart
    ASSERT_EQ(camera->StartProcess(), 0);
    EXPECT_EQ(counts.starts.load(), 1);
    ASSERT_EQ(camera->SetParam(Params(520)), 0); // same size
    EXPECT_EQ(counts.starts.load(), 1);
    // A changed size on an open camera starts the capturer again, with the new width and not the
    // stored one.
    ASSERT_EQ(camera->SetParam(Params(520, 1280, 720)), 0);
    EXPECT_EQ(counts.starts.load(), 2);
    EXPECT_EQ(counts.lastWidth.load(), 1280u);
    EXPECT_EQ(camera->StopProcess(), 0);
}

TEST_F(CameraNodeTest, StopWithTwoConsumersKeepsTheCameraRunning)
{
    auto camera = MakeCamera(530);
    auto a = MakeSink(531);
    auto b = MakeSink(532);
    Link(camera, a);
    Link(camera, b);
    ASSERT_EQ(camera->SetParam(Params(530)), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    VlinkLogCapture log;
    // Returns 0 though the camera keeps running for its two consumers; the log line and IsStarted
    // tell the difference.
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_TRUE(log.Has("m_nodeId[530] is attach to another node"));
    EXPECT_TRUE(camera->IsStarted());
    EXPECT_EQ(counts.stops.load(), 0);
    ASSERT_EQ(Deliver(), 0); // still delivering to both
    ASSERT_TRUE(WaitUntil([&] { return a->Held() == 1 && b->Held() == 1; }));
    a->ReleaseAll();
    b->ReleaseAll();
    // Takes b out of the camera's next list only, which leaves one consumer and lets the stop go
    // through. Unlink clears b's side later.
    camera->DisconnectFromNode(b, true);
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_FALSE(camera->IsStarted());
    EXPECT_EQ(counts.stops.load(), 1);
}

TEST_F(CameraNodeTest, StopWaitsForHeldFramesUpToItsDeadline)
{
    struct Row {
        const char *name;
        int holdMs;
        bool logged;
    };
    // The wait ends at 300 ms: holding for 100 ms lets the stop finish with no frames out, holding
    // for 500 ms makes it log the 3 left and close the camera anyway.
    for (const Row &r : {Row{"released within the wait", 100, false}, Row{"held past it", 500, true}}) {
        SCOPED_TRACE(r.name);
        auto camera = MakeCamera(540);
        auto sink = MakeSink(541);
        Link(camera, sink);
        ASSERT_EQ(camera->SetParam(Params(540)), 0);
        ASSERT_EQ(camera->StartProcess(), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Deliver(), 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return sink->Held() == 3; }));
        VlinkLogCapture log;
        // The consumer lets go on its own time; the stop must not wait past 300 ms for it.
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(r.holdMs));
            sink->ReleaseAll();
        });
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(camera->StopProcess(), 0);
        auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_FALSE(camera->IsStarted());
        EXPECT_EQ(log.Has("m_bufferCnt:3 not release!"), r.logged);
        if (r.logged) {
            EXPECT_GE(took, std::chrono::milliseconds(300));
            EXPECT_EQ(camera->BufferCountForTest(), 3);
        } else {
            EXPECT_EQ(camera->BufferCountForTest(), 0);
        }
        // The thread uses sink by reference, so it must end before sink is reset; on the long row
        // it lets go only after the stop has returned.
        holder.join();
        // Late releases still return their blocks (the leak check and the live count see it).
        ASSERT_TRUE(WaitUntil([&] { return camera->BufferCountForTest() == 0; }));
        // The next row makes nodes with the same ids, so these have to be gone: first the local
        // pointers, then the links, then the registry entries.
        camera.reset();
        sink.reset();
        Unlink();
        VideoVlinkNode::DeleteNodeByUnique(540);
        VideoVlinkNode::DeleteNodeByUnique(541);
        ids.clear();
    }
}

TEST_F(CameraNodeTest, AReleaseOfABufferStillReferencedFreesItAll)
{
    auto camera = MakeCamera(550);
    ASSERT_EQ(camera->SetParam(Params(550)), 0);
    uint8_t *block = new uint8_t[CaptureI420BlockSize(kCamW, kCamH)];
    auto *buffer = new OsvGraphicBuffer(block, CaptureI420BlockSize(kCamW, kCamH));
    // With this reference still open, ReleaseFrame logs it and frees the buffer with its block all
    // the same; neither pointer may be used after the call.
    buffer->IncreaseRef(); // a holder the graph gave up on
    VlinkLogCapture log;
    camera->ReleaseFrame(buffer); // buffer and block go (LeakSanitizer and the live count check it)
    EXPECT_TRUE(log.Has("released buffer still holds 1 references"));
    // This buffer was made by the test and never counted as a delivery, and the count must not
    // fall below 0 for it.
    EXPECT_EQ(camera->BufferCountForTest(), 0);
    camera->ReleaseFrame(nullptr);
    EXPECT_TRUE(log.Has("buffer is nullptr"));
}

TEST_F(CameraNodeTest, StopRemovesTheAttachedBackgroundNodeEvenWhenTheCameraStaysOpen)
{
    auto camera = MakeCamera(560);
    auto a = MakeSink(561);
    ids.push_back(5600);
    ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(5600));
    auto background = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5600);
    Link(camera, background);
    Link(camera, a);
    CameraCaptureNode::SetBgVirtualNodeId(5600, 560);
    ASSERT_EQ(camera->SetParam(Params(560)), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    background.reset();
    Link(camera, MakeSink(562)); // two consumers left after the background node goes
    // Of the three linked nodes the stop removes the background one; 561 and 562 remain, and two
    // consumers keep the camera open.
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_TRUE(camera->IsStarted());
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5600), nullptr);
    uint32_t bg = 0;
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualNodeId(560, bg), 1);
    EXPECT_EQ(camera->CopyNextConnectList().size(), 2u);
}

// The whole road from a file camera: the real capturer and manager under the node.
TEST(CameraNodeFileCamera, FramesFromTheFileReachTheSink)
{
    std::vector<uint8_t> bars = ColourBars(kCamW, kCamH);
    FileCameraFixture file(bars, R"({"format":"I420","width":64,"height":48,"fps":60})");
    VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(570);
    VideoVlinkNode::CreateNodeByUnique<VlinkHoldingSink>(571);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(570);
    auto sink = VideoVlinkNode::GetNodeByUnique<VlinkHoldingSink>(571);
    camera->ConnectToNode(sink);
    sink->ConnectFromNode(camera);
    tagCameraCaptureParams p = Params(570);
    std::strcpy(p.deviceName, file.Link().c_str());
    ASSERT_EQ(camera->SetParam(p), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sink->Held() >= 2; }));
    OsvGraphicBufferAddr addr{};
    ASSERT_EQ(sink->Newest()->GetImageAddr(addr), 0);
    EXPECT_EQ(std::memcmp(addr.addr[0], bars.data(), bars.size()), 0);
    EXPECT_EQ(sink->Newest()->GetSrcImgNo(), 570u);
    sink->ReleaseAll();
    EXPECT_EQ(camera->StopProcess(), 0); // a frame that came meanwhile only makes it wait
    // Frames may have come between the release above and the end of the stop; unless given back,
    // they would keep the count above 0.
    sink->ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return camera->BufferCountForTest() == 0; }));
    // Without the fixture the test undoes its links itself, on both ends, before it drops the
    // pointers and deletes the nodes.
    camera->VideoVlinkNode::DisconnectFromNode(sink, true);
    sink->DisconnectFromNode(camera, false);
    camera.reset();
    sink.reset();
    VideoVlinkNode::DeleteNodeByUnique(570);
    VideoVlinkNode::DeleteNodeByUnique(571);
}

} // namespace
