// The test input node on picture files the test writes: BMP, JPEG and raw .dat pictures sent as
// read, a PNG named ".png" and a missing file sent as the black picture, the 500 ms sender on the
// test's clock, the sender ending when every buffer is held, and a restart that replaces the
// cache instead of adding to it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jbxv_data_container.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"
#include "vyra_video_vlink_test_node.h"

using vyra::test::WaitFor;

namespace {

// The sender's pauses, counted instead of slept (1 ms real, so the thread yields).
std::atomic<int> g_pauses500{0};
void CountingSleep(uint32_t ms)
{
    if (ms == TestInputInputNode::kSendIntervalMs) {
        g_pauses500.fetch_add(1);
    }
    usleep(1000);
}
int SystemKind()
{
    return 2;
}
const VlinkClockSeam kSeam = {OsVLinkGetTimestampNs, CountingSleep, SystemKind};

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Top row first, bytes B, G, R.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t *p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(255 - x * 2);
        }
    }
    return bgr;
}

// A 24-bit bottom-up BMP of the picture.
std::vector<uint8_t> Bmp(const std::vector<uint8_t> &bgr, uint32_t w, uint32_t h)
{
    const uint32_t row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> file(54 + static_cast<size_t>(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    file[26] = 1;
    file[28] = 24;
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&file[54 + static_cast<size_t>(h - 1 - y) * row], &bgr[static_cast<size_t>(y) * w * 3], w * 3);
    }
    return file;
}

std::vector<uint8_t> I420Of(const std::vector<uint8_t> &bgr, uint32_t w, uint32_t h)
{
    uint8_t *yuv = nullptr;
    EXPECT_EQ(Trans2Yuv(bgr.data(), w, h, &yuv, true), 0);
    std::vector<uint8_t> out(yuv, yuv + static_cast<size_t>(w) * h * 3 / 2);
    delete[] yuv;
    return out;
}

struct Started {
    std::shared_ptr<TestInputInputNode> node;
    std::shared_ptr<VlinkHoldingSink> sink;

    Started(uint32_t id, const std::string &file, uint32_t w = 0, uint32_t h = 0)
    {
        VideoVlinkNode::CreateNodeByUnique<TestInputInputNode>(id);
        node = VideoVlinkNode::GetNodeByUnique<TestInputInputNode>(id);
        TestDevInfo info{};
        info.imgNo = id;
        info.frameRate = 25;
        info.width = w;
        info.height = h;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", file.c_str());
        EXPECT_EQ(node->SetParam(info), 0);
        sink = std::make_shared<VlinkHoldingSink>(id + 1);
        node->ConnectToNode(sink);
    }
    ~Started()
    {
        node->StopProcess();
        sink->StopProcess(); // frames still on their way to the sink arrive first
        sink->ReleaseAll();
        node->DisconnectFromNode(sink, true);
        const uint32_t id = node->GetNodeId();
        node.reset();
        VideoVlinkNode::DeleteNodeByUnique(id);
    }
};

class TestNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pauses500 = 0;
        VlinkSeamSetClock(&kSeam);
    }
    void TearDown() override { VlinkSeamSetClock(nullptr); }
    vyra::test::TempDir dir_;
};

} // namespace

TEST_F(TestNode, PicturesOfEachKindAreSentAsRead)
{
    VlinkLogCapture log;
    const uint32_t w = 64;
    const uint32_t h = 32;
    const std::vector<uint8_t> bgr = Picture(w, h);
    const std::vector<uint8_t> i420 = I420Of(bgr, w, h);
    WriteFile(dir_.path() + "/picture.bmp", Bmp(bgr, w, h));
    WriteFile(dir_.path() + "/raw.DAT", i420);
    {
        OsvGraphicBuffer src(w, h, h, VLINK_FORMAT_I420);
        std::memcpy(src.GetData(), i420.data(), i420.size());
        OsvGraphicBuffer jpeg(256, 64, VLINK_FORMAT_BGR24, false, false);
        int bytes = I420ToJPEG(&src, 95, &jpeg);
        ASSERT_GT(bytes, 0);
        WriteFile(dir_.path() + "/photo", std::vector<uint8_t>(jpeg.GetData(), jpeg.GetData() + bytes));
    }
    // PNG bytes under a name with every letter of "dat" in it, and a missing file.
    WriteFile(dir_.path() + "/data.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0});
    struct Row {
        const char *file;
        uint32_t paramW;
        uint32_t paramH;
        uint32_t w;
        uint32_t h;
        int exact; // 1: bytes equal, 0: close (JPEG), -1: black
        const char *line;
    };
    const Row rows[] = {
        {"picture.bmp", 0, 0, w, h, 1, "BMP, width[64], height[32]"},
        {"raw.DAT", w, h, w, h, 1, "YUV, width[64], height[32]"},
        {"photo", 0, 0, w, h, 0, "MJPG, width[64], height[32]"},
        {"data.png", w, h, 1920, 1080, -1, "File format is invalid!"},
        {"missing.bmp", 0, 0, 1920, 1080, -1, "Failed to open file!"},
    };
    uint32_t id = 900;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        Started s(id, dir_.path() + "/" + row.file, row.paramW, row.paramH);
        id += 2;
        ASSERT_EQ(s.node->StartProcess(), 0);
        EXPECT_EQ(s.node->StartProcess(), 0);
        EXPECT_TRUE(log.Has("is already opened"));
        EXPECT_TRUE(log.Has(row.line));
        ASSERT_TRUE(WaitFor([&] { return s.sink->Held() >= 2; }, 30000));
        OsvGraphicBuffer *frame = s.sink->Newest();
        OsvGraphicBufferInfo info{};
        frame->GetImageInfo(info);
        EXPECT_EQ(info.width, row.w);
        EXPECT_EQ(info.height, row.h);
        EXPECT_EQ(s.node->Param().width, row.w);
        const uint8_t *p = frame->GetData();
        const size_t n = static_cast<size_t>(row.w) * row.h * 3 / 2;
        if (row.exact == 1) {
            EXPECT_EQ(std::memcmp(p, i420.data(), n), 0);
        } else if (row.exact == 0) {
            double err = 0;
            for (size_t i = 0; i < n; ++i) {
                err += std::abs(int(p[i]) - int(i420[i]));
            }
            EXPECT_LT(err / n, 6.0);
        } else {
            EXPECT_LE(p[0], 16);                             // black luma
            EXPECT_NEAR(p[static_cast<size_t>(row.w) * row.h], 128, 2); // neutral chroma
        }
        s.sink->ReleaseAll();
    }
    EXPECT_GE(g_pauses500.load(), 10);
}

TEST_F(TestNode, SenderEndsWhenEveryBufferIsHeldAndARestartReplacesTheCache)
{
    VlinkLogCapture log;
    const uint32_t liveBefore = OsvGraphicBuffer::LiveCount();
    WriteFile(dir_.path() + "/p.bmp", Bmp(Picture(16, 8), 16, 8));
    Started s(920, dir_.path() + "/p.bmp");
    ASSERT_EQ(s.node->StartProcess(), 0);
    // Nobody lets go: the sixteenth frame uses the last free buffer, then the sender gives up.
    ASSERT_TRUE(WaitFor([&] { return !s.node->SenderRunning(); }, 30000));
    // The last frames the sender handed on may still be on their way to the sink.
    EXPECT_TRUE(WaitFor([&] { return s.sink->Received() >= 16; }, 30000));
    EXPECT_EQ(s.sink->Received(), 16);
    EXPECT_EQ(g_pauses500.load(), 16);
    EXPECT_TRUE(log.Has("get cache fail"));
    EXPECT_TRUE(log.Has("[TEST_920] GetFreeCache failed!"));
    EXPECT_TRUE(s.node->IsStarted());

    // Restarted with every buffer back: the same sixteen, not sixteen more.
    s.sink->ReleaseAll();
    s.node->StopProcess();
    ASSERT_EQ(s.node->StartProcess(), 0);
    EXPECT_EQ(s.node->CacheCount(), 16u);
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore + 16);
    // Restarted while two are held: those wait with their picture until they come back.
    ASSERT_TRUE(WaitFor([&] { return s.sink->Held() >= 2; }, 30000));
    s.node->StopProcess();
    // The frames the sender handed on before it stopped reach the sink before any is let go:
    // the sink's stop waits for the deliveries it has taken.
    s.sink->StopProcess();
    s.sink->StartProcess();
    while (s.sink->Held() > 2) {
        s.sink->ReleaseOldest();
    }
    ASSERT_EQ(s.node->StartProcess(), 0);
    EXPECT_TRUE(log.Has("Memory has not been released."));
    EXPECT_EQ(s.node->CacheCount(), 16u);
    s.node->StopProcess();
    s.sink->StopProcess();
    const size_t held = s.sink->Held();
    EXPECT_GE(held, 2u);
    // The two old ones and their picture are still whole, and go when they come back.
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore + 16 + 2);
    s.sink->ReleaseAll();
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore + 16);
}

// A node destroyed while a consumer still holds one of its pictures: the picture stays whole
// until the consumer lets go, then it and its buffer are freed.
TEST_F(TestNode, PictureHeldPastTheNodeIsFreedOnItsLastRelease)
{
    VlinkLogCapture log;
    const uint32_t liveBefore = OsvGraphicBuffer::LiveCount();
    const uint32_t w = 16;
    const uint32_t h = 8;
    const std::vector<uint8_t> bgr = Picture(w, h);
    WriteFile(dir_.path() + "/p.bmp", Bmp(bgr, w, h));
    auto sink = std::make_shared<VlinkHoldingSink>(941);
    {
        VideoVlinkNode::CreateNodeByUnique<TestInputInputNode>(940);
        std::shared_ptr<TestInputInputNode> node = VideoVlinkNode::GetNodeByUnique<TestInputInputNode>(940);
        TestDevInfo info{};
        info.frameRate = 25;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", (dir_.path() + "/p.bmp").c_str());
        ASSERT_EQ(node->SetParam(info), 0);
        node->ConnectToNode(sink);
        ASSERT_EQ(node->StartProcess(), 0);
        ASSERT_TRUE(WaitFor([&] { return sink->Held() >= 1; }, 30000));
        node->StopProcess();
        sink->StopProcess();
        while (sink->Held() > 1) {
            sink->ReleaseNewest();
        }
        node->DisconnectFromNode(sink, true);
        node.reset();
        VideoVlinkNode::DeleteNodeByUnique(940);
    }
    EXPECT_TRUE(log.Has("The cache release is fail"));
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore + 1);
    EXPECT_EQ(std::memcmp(sink->Newest()->GetData(), I420Of(bgr, w, h).data(), w * h * 3 / 2), 0);
    sink->ReleaseAll();
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore);
}

TEST_F(TestNode, CreateEntryBoundsTheFileNameAndRefusesRateZero)
{
    VlinkLogCapture log;
    tagVyraVideoCreateNodeFun *create = nullptr;
    int count = 0;
    ASSERT_EQ(VyraVideoGetCreateNodeFuncMap(&create, &count), 0);
    auto *c = reinterpret_cast<DataContainer *>(VyraVideoGetDataContainer("Node[930]PresentParam"));
    c->SetDataByString<uint32_t>("imgNo", 930);
    c->SetDataByString<uint32_t>("portId", 3);
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));
    block->test.width = 1280;
    block->test.height = 720;
    block->test.frameRate = 0;
    block->test.pictureKind = 14;
    std::strcpy(block->test.fileName, "/no/such/picture.dat");
    EXPECT_EQ(create[4].func(930, block.get()), 1); // type 2
    EXPECT_TRUE(log.Has("invalid frameRate[0]!"));
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(930), nullptr);
    std::memset(block->test.fileName, 'x', 1024);
    block->test.frameRate = 25;
    EXPECT_EQ(create[4].func(930, block.get()), 1);
    EXPECT_TRUE(log.Has("strcpy_s fileName failed!"));
    block->test.fileName[1023] = '\0';
    ASSERT_EQ(create[4].func(930, block.get()), 0);
    std::shared_ptr<TestInputInputNode> node = VideoVlinkNode::GetNodeByUnique<TestInputInputNode>(930);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Param().portId, 3u);
    EXPECT_EQ(std::strlen(node->Param().fileName), 1023u);
    node.reset();
    tagVyraVideoDestroyNodeFun *destroy = nullptr;
    ASSERT_EQ(VyraVideoGetDestroyNodeFuncMap(&destroy, &count), 0);
    EXPECT_EQ(destroy[4].func(930), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(930), nullptr);
    VyraVideoReleaseDataContainer("Node[930]PresentParam");
}
