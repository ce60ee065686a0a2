// Frames pulled from outside the library: images of each format through the header ring to a
// holding sink, against libyuv's own conversion; headers that claim more than their bytes; the
// ring running out, a stop and restart, frames coming back after the stop; and the pull rate
// following the encoder it is bound to through the node function tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "jbxv_data_container.h"
#include "virtual_encoder_node.h"
#include "vlink_test_support.h"
#include "vyra_test_wait.h"
#include "vyra_video_vlink.h"
#include "vyra_video_vlink_third_party_capture.h"
#include "yuv_private.h"

using vyra::test::WaitFor;

namespace {

// What the pull function hands out next: a header template and the bytes behind it.
struct OutsideSource {
    std::mutex mutex;
    VyraVideoImgHeader next{};
    std::vector<uint8_t> bytes;
    bool nullData = false;
    long answer = 0;
    int calls = 0;
};
OutsideSource g_source;

long PullImage(VyraVideoImgHeader *header)
{
    std::lock_guard<std::mutex> lock(g_source.mutex);
    ++g_source.calls;
    if (g_source.answer != 0) {
        return g_source.answer;
    }
    const uint32_t inUse = header->inUse;
    *header = g_source.next;
    header->inUse = inUse;
    header->data = g_source.nullData ? nullptr : g_source.bytes.data();
    return 0;
}

// The next image: format, size, strides and exactly `size` bytes of a pattern (so that a read past
// them is a heap overflow).
void Offer(uint32_t format, uint32_t w, uint32_t h, uint32_t size, uint32_t lumaStride = 0, int32_t chromaStride = -1,
           uint8_t valid = 1, bool nullData = false)
{
    std::lock_guard<std::mutex> lock(g_source.mutex);
    g_source.next = VyraVideoImgHeader{};
    g_source.next.width = w;
    g_source.next.height = h;
    g_source.next.imgFormat = format;
    g_source.next.size = size;
    g_source.next.valid = valid;
    g_source.next.lumaStride = lumaStride != 0 ? lumaStride : w;
    g_source.next.chromaStride = chromaStride >= 0 ? chromaStride : static_cast<int32_t>(w / 2);
    g_source.bytes.assign(size, 0);
    for (uint32_t i = 0; i < size; ++i) {
        g_source.bytes[i] = static_cast<uint8_t>((i * 31 + i / 977) & 0xFF);
    }
    g_source.nullData = nullData;
    g_source.answer = 0;
}

uint32_t Bytes(uint32_t format, uint32_t w, uint32_t h)
{
    return format == VYRA_VIDEO_RAW_I420 ? w * h * 3 / 2 : w * h * (format == VYRA_VIDEO_RAW_ARGB ? 4 : 3);
}

// An outside-source node started with pull rate 0: its thread ends at once and the test pulls by
// hand, one ThirdpartyCaptureProcess per tick.
struct HandPulledSource {
    std::shared_ptr<ThirdPartyCaptureNode> node;
    std::shared_ptr<VlinkHoldingSink> sink;

    explicit HandPulledSource(uint32_t id)
    {
        VideoVlinkNode::CreateNodeByUnique<ThirdPartyCaptureNode>(id);
        node = VideoVlinkNode::GetNodeByUnique<ThirdPartyCaptureNode>(id);
        ThirdPartyCaptureParams p{};
        p.imgNo = id;
        p.width = 1280;
        p.height = 720;
        p.frameRate = 0;
        p.dstFrameRate = 0;
        p.m_thirdpartyHandler = PullImage;
        EXPECT_EQ(node->SetParam(p), 0);
        sink = std::make_shared<VlinkHoldingSink>(id + 1);
        node->ConnectToNode(sink);
        EXPECT_EQ(node->StartProcess(), 0);
    }
    ~HandPulledSource()
    {
        sink->ReleaseAll();
        node->StopProcess();
        node->DisconnectFromNode(sink, true);
        const uint32_t id = node->GetNodeId();
        node.reset();
        VideoVlinkNode::DeleteNodeByUnique(id);
    }
    int Pull() { return node->Capturer()->ThirdpartyCaptureProcess(); }
    // Pulls one image and waits for it at the sink.
    OsvGraphicBuffer *PullOne()
    {
        const int before = sink->Received();
        if (Pull() != 0 || !WaitFor([&] { return sink->Received() > before; }, 30000)) {
            return nullptr;
        }
        return sink->Newest();
    }
};

} // namespace

TEST(VlinkOutsideSource, ImagesArriveAsI420EqualToLibyuvsOwnConversion)
{
    VlinkLogCapture log;
    HandPulledSource source(300);
    struct Row {
        uint32_t format;
        uint32_t w;
        uint32_t h;
    };
    const Row rows[] = {
        {VYRA_VIDEO_RAW_I420, 1280, 720}, {VYRA_VIDEO_RAW_ARGB, 1280, 720}, {VYRA_VIDEO_RAW_RGB24, 1280, 720},
        {VYRA_VIDEO_RAW_I420, 1270, 710}, {VYRA_VIDEO_RAW_ARGB, 1270, 710}, {VYRA_VIDEO_RAW_RGB24, 1270, 710},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.format << " " << r.w << "x" << r.h);
        Offer(r.format, r.w, r.h, Bytes(r.format, r.w, r.h));
        std::vector<uint8_t> expected(r.w * r.h * 3 / 2);
        uint8_t *y = expected.data();
        uint8_t *u = y + r.w * r.h;
        uint8_t *v = u + r.w * r.h / 4;
        const uint8_t *in = g_source.bytes.data();
        if (r.format == VYRA_VIDEO_RAW_I420) {
            std::memcpy(y, in, expected.size());
        } else if (r.format == VYRA_VIDEO_RAW_ARGB) {
            ASSERT_EQ(libyuv::VyraYuv_ARGBToI420(in, 4 * r.w, y, r.w, u, r.w / 2, v, r.w / 2, r.w, r.h), 0);
        } else {
            ASSERT_EQ(libyuv::VyraYuv_RGB24ToI420(in, 3 * r.w, y, r.w, u, r.w / 2, v, r.w / 2, r.w, r.h), 0);
        }
        OsvGraphicBuffer *frame = source.PullOne();
        ASSERT_NE(frame, nullptr);
        OsvGraphicBufferInfo info{};
        frame->GetImageInfo(info);
        EXPECT_EQ(info.width, r.w);
        EXPECT_EQ(info.height, r.h);
        EXPECT_EQ(info.format, uint32_t{VLINK_FORMAT_I420});
        EXPECT_EQ(info.stride[0], r.w);
        EXPECT_EQ(info.stride[1], r.w / 2);
        // An RGB image keeps the whole allocation as its size.
        const uint32_t allocated = ((r.h + 15) & ~15u) * ((r.w + 15) & ~15u) * 3 / 2;
        EXPECT_EQ(info.size, r.format == VYRA_VIDEO_RAW_RGB24 ? allocated : r.w * r.h * 3 / 2);
        EXPECT_EQ(std::memcmp(frame->GetData(), expected.data(), expected.size()), 0);
        source.sink->ReleaseAll();
    }
    ASSERT_TRUE(WaitFor([&] { return source.node->Capturer()->HeadersInUse() == 0; }, 30000));
    EXPECT_FALSE(log.Has("Invalid Packet Drop"));
}

TEST(VlinkOutsideSource, HeadersClaimingMoreThanTheirBytesAreDropped)
{
    VlinkLogCapture log;
    HandPulledSource source(310);
    struct Row {
        const char *what;
        std::function<void()> offer;
    };
    const uint32_t w = 640;
    const uint32_t h = 360;
    const Row rows[] = {
        {"format 1", [&] { Offer(1, w, h, w * h * 4); }},
        {"format 2", [&] { Offer(2, w, h, w * h * 4); }},
        {"format 5", [&] { Offer(5, w, h, w * h * 4); }},
        {"size 1", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, 1); }},
        {"valid 0", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2, 0, -1, 0); }},
        {"null data", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2, 0, -1, 1, true); }},
        {"short I420", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2 - 1); }},
        {"short ARGB", [&] { Offer(VYRA_VIDEO_RAW_ARGB, w, h, w * h * 4 - 1); }},
        {"short RGB24", [&] { Offer(VYRA_VIDEO_RAW_RGB24, w, h, w * h * 3 - 1); }},
        {"odd width", [&] { Offer(VYRA_VIDEO_RAW_ARGB, w + 1, h, (w + 1) * h * 4); }},
        {"odd height", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h + 1, w * (h + 1) * 2); }},
        {"width 0", [&] { Offer(VYRA_VIDEO_RAW_ARGB, 0, h, w * h * 4); }},
        {"too wide", [&] { Offer(VYRA_VIDEO_RAW_ARGB, 3842, 2, 3842 * 2 * 4); }},
        {"short luma stride", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2, w - 2); }},
        {"short chroma stride", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2, w, w / 2 - 2); }},
        {"wide luma stride over the end", [&] { Offer(VYRA_VIDEO_RAW_I420, w, h, w * h * 3 / 2, 2 * w); }},
    };
    for (const Row &row : rows) {
        const size_t drops = log.Count("Invalid Packet Drop");
        row.offer();
        EXPECT_EQ(source.Pull(), 1) << row.what;
        EXPECT_EQ(log.Count("Invalid Packet Drop"), drops + 1) << row.what;
        EXPECT_EQ(source.node->Capturer()->HeadersInUse(), 0u) << row.what;
    }
    EXPECT_EQ(source.sink->Received(), 0);
    // A handler with nothing to give costs the call and nothing else.
    {
        std::lock_guard<std::mutex> lock(g_source.mutex);
        g_source.answer = 7;
    }
    EXPECT_EQ(source.Pull(), 7);
    EXPECT_TRUE(log.Has("Get image fail! ret = 7"));
    EXPECT_EQ(source.node->Capturer()->HeadersInUse(), 0u);
    // A stride wider than the rows, with the bytes to cover it, is read.
    Offer(VYRA_VIDEO_RAW_I420, w, h, 2 * w * h * 3 / 2, 2 * w, static_cast<int32_t>(w));
    EXPECT_NE(source.PullOne(), nullptr);
}

TEST(VlinkOutsideSource, RingRunsOutRecoversAndIsRebuiltAtStart)
{
    VlinkLogCapture log;
    HandPulledSource source(320);
    Offer(VYRA_VIDEO_RAW_I420, 320, 240, Bytes(VYRA_VIDEO_RAW_I420, 320, 240));
    for (int i = 0; i < 16; ++i) {
        ASSERT_NE(source.PullOne(), nullptr) << i;
    }
    EXPECT_EQ(source.node->Capturer()->HeadersInUse(), 16u);
    EXPECT_EQ(source.Pull(), 1);
    EXPECT_TRUE(log.Has("get cache fail"));
    // Only the header used last is free: it is not looked at again, so nothing is pulled.
    source.sink->ReleaseNewest();
    ASSERT_TRUE(WaitFor([&] { return source.node->Capturer()->HeadersInUse() == 15u; }, 30000));
    const size_t misses = log.Count("get cache fail");
    EXPECT_EQ(source.Pull(), 1);
    EXPECT_EQ(log.Count("get cache fail"), misses + 1);
    const int calls = g_source.calls;
    source.sink->ReleaseOldest(); // the first header: now the next in line is free
    ASSERT_TRUE(WaitFor([&] { return source.node->Capturer()->HeadersInUse() == 14u; }, 30000));
    EXPECT_NE(source.PullOne(), nullptr);
    EXPECT_EQ(g_source.calls, calls + 1);

    // Stop with frames still out, start again: a fresh ring pulls at once.
    EXPECT_EQ(source.node->StopProcess(), 0);
    EXPECT_EQ(source.node->Capturer()->HeadersInUse(), 0u);
    EXPECT_EQ(source.node->StartProcess(), 0);
    EXPECT_NE(source.PullOne(), nullptr);
    EXPECT_EQ(source.node->Capturer()->HeadersInUse(), 1u);
    // The frames of the old ring come back and are freed (the live-count check sees them go);
    // an address the capturer never lent is refused and left alone.
    source.sink->ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return source.node->Capturer()->HeadersInUse() == 0u; }, 30000));
    uint8_t foreign[16] = {};
    source.node->Capturer()->ReleaseBuffer(foreign);
    EXPECT_TRUE(log.Has("Memory reclamation failed."));
}

TEST(VlinkOutsideSource, PullRateFollowsTheBoundEncoder)
{
    VlinkLogCapture log;
    tagVyraVideoCreateNodeFun *create = nullptr;
    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    tagVyraVideoDestroyNodeFun *destroy = nullptr;
    tagVyraVideoUpdateNodeFun *update = nullptr;
    int count = 0;
    VyraVideoGetCreateNodeFuncMap(&create, &count);
    VyraVideoGetBindNodeFuncMap(&bind, &count);
    VyraVideoGetUnBindNodeFuncMap(&unbind, &count);
    VyraVideoGetDestroyNodeFuncMap(&destroy, &count);
    VyraVideoGetUpdateNodeFuncMap(&update, &count);
    for (auto [nodeId, imgNo] : {std::pair<unsigned, uint32_t>{700, 150}, {701, 151}}) {
        auto *c = reinterpret_cast<DataContainer *>(
            VyraVideoGetDataContainer(("Node[" + std::to_string(nodeId) + "]PresentParam").c_str()));
        c->SetDataByString<uint32_t>("imgNo", imgNo);
        c->SetDataByString<uint32_t>("portId", 0);
    }
    Offer(VYRA_VIDEO_RAW_ARGB, 320, 240, Bytes(VYRA_VIDEO_RAW_ARGB, 320, 240));
    auto source = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(source.get(), 0, sizeof(*source));
    source->thirdParty.frameRate = 5;
    source->thirdParty.width = 320;
    source->thirdParty.height = 240;
    source->thirdParty.pullFunc = PullImage;
    ASSERT_EQ(create[7].func(700, source.get()), 0); // type 4
    auto encoder = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(encoder.get(), 0, sizeof(*encoder));
    encoder->venc.width = 320;
    encoder->venc.height = 240;
    encoder->venc.ulFrameRate = 25;
    encoder->venc.encOutFunc = [](unsigned, unsigned, unsigned, void *) -> unsigned { return 0; };
    encoder->venc.encCreateFunc = [](unsigned, unsigned, unsigned) -> unsigned { return 0; };
    encoder->venc.codecType = 1;
    ASSERT_EQ(create[0].func(701, encoder.get()), 0); // type 10
    std::shared_ptr<ThirdPartyCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ThirdPartyCaptureNode>(150);
    ASSERT_TRUE(node);
    ASSERT_EQ(bind[9].func(701, 700), 0); // (10, 4)
    ASSERT_NE(node->Capturer(), nullptr);
    EXPECT_EQ(node->Capturer()->FrameRate(), 25u);
    EXPECT_TRUE(log.Has("links: {TPC_150->(ENC_151) } "));
    // Frames flow at that rate to the encoder (which refuses them here).
    ASSERT_TRUE(WaitFor([&] { return node->SentCount() >= 3; }, 30000));
    encoder->venc.ulFrameRate = 30;
    ASSERT_EQ(update[0].func(701, encoder.get()), 0);
    EXPECT_EQ(node->Capturer()->FrameRate(), 30u);
    EXPECT_TRUE(log.Has("update thirdparty cap framerate:[30]"));
    ASSERT_EQ(unbind[9].func(701, 700), 0);
    EXPECT_EQ(destroy[0].func(701), 0);
    EXPECT_EQ(destroy[7].func(700), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(150), nullptr);
    node.reset();
    VyraVideoReleaseDataContainer("Node[700]PresentParam");
    VyraVideoReleaseDataContainer("Node[701]PresentParam");
}
