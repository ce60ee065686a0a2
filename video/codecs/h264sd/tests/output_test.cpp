// The picture output with real threads: pacing, the hold with the send lock released, the
// switch mark, and buffers of an old size coming back after a size change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "decoder_manager.h"
#include "h264sd_harness.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_threads.h"

namespace {

// The process's configuration directory with the video folder's terminal file holding the
// use-delay element as given (null: no such element; the file is always there).
class VideoConfiguration {
public:
    VideoConfiguration()
    {
        std::filesystem::create_directories(dir_ / "video");
        const std::string root = dir_.path();
        (void)VyraOmCustUtilSetCfgPath(root.c_str(), static_cast<uint32_t>(root.size()));
        Write(nullptr);
    }
    ~VideoConfiguration() { Write(nullptr); }
    void Write(const char *useDelay) const
    {
        std::ofstream f(dir_ / "video/vyra_video_terminal_info.xml");
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<terminal_info terminal=\"201\">\n"
             "    <chip isMaster=\"true\">0</chip>\n";
        if (useDelay != nullptr) {
            f << "    <sw_dec_use_delay>" << useDelay << "</sw_dec_use_delay>\n";
        }
        f << "</terminal_info>\n";
    }

private:
    vyra::test::TempDir dir_;
};

class H264sdOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines::Get().Install();
        Engine::Get().Start(
            [](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return DecoderManager::GetInstance().DecoderReleaseBuffer(img); });
    }
    void TearDown() override
    {
        (void)DecoderManager::GetInstance().DeleteDecoder(kChannel);
        Engine::Get().Stop();
    }
    std::shared_ptr<SoftwareDecoder> Create()
    {
        VyraVideoCodecDecParam p = MakeDecParam(kChannel);
        void *handle = nullptr;
        EXPECT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
        return std::dynamic_pointer_cast<SoftwareDecoder>(DecoderManager::GetInstance().GetDecoder(kChannel));
    }
    struct Picture {
        Picture(uint32_t w, uint32_t h) : y(w * h, 16), c(w * h / 4, 128), data{w, h, w, w / 2, 0, y.data(), c.data(), c.data()} {}
        std::vector<uint8_t> y, c;
        VlinkImageBufferData data;
    };
    static constexpr uint32_t kChannel = 20;
    VideoConfiguration config_;
};

TEST_F(H264sdOutput, PicturesAreHandedOverAtTheFramePace)
{
    auto decoder = Create();
    Picture pic(64, 64);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    }
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 12; }));
    std::vector<SeenPicture> seen = Engine::Get().pictures;
    for (size_t i = 1; i < seen.size(); ++i) {
        // One frame interval (16.666 ms) at least between two hand-overs.
        EXPECT_GE(seen[i].at - seen[i - 1].at, std::chrono::microseconds(16000)) << i;
    }
}

// A still stream queues nothing: the output thread sleeps on its queue instead of looking at it
// every 2 ms, and the next picture still goes out at once.
TEST_F(H264sdOutput, AnEmptyQueueDoesNotWakeTheOutputThread)
{
    auto decoder = Create();
    Picture pic(64, 64);
    ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 1; }));
    const long tid = vyra::test::ThreadIdNamed("SwDecodeOutputH");
    ASSERT_GT(tid, 0);
    const long before = vyra::test::VoluntarySwitches(tid);
    ASSERT_GE(before, 0);
    // A stretch with nothing queued (a count is judged, not a time: the 2 ms poll gave about
    // 150 wake-ups here, the wait at most the one that ends the frame interval).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long woke = vyra::test::VoluntarySwitches(tid) - before;
    EXPECT_LE(woke, 2) << "the output thread woke " << woke << " times with nothing queued";
    ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 2; }));
}

TEST_F(H264sdOutput, TheHoldKeepsAPictureBackWithoutHoldingUpTheDecodeSide)
{
    config_.Write("1");
    auto decoder = Create();
    Picture pic(64, 64);
    auto queued = std::chrono::steady_clock::now();
    ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    // Wait until the output thread has looked at the picture and is holding it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    EXPECT_EQ(Engine::Get().PictureCount(), 0u) << "the second picture went in while the first one was held";
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 2; }));
    EXPECT_GE(Engine::Get().pictures[0].at - queued, std::chrono::milliseconds(100)) << "held until 100 ms old";
}

TEST_F(H264sdOutput, TheSwitchMarkWithholdsAndEverySixtiethPictureRequests)
{
    auto decoder = Create();
    Picture pic(64, 64);
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().markSwitch = true;
    }
    ASSERT_EQ(decoder->DealFrameOut(pic.data), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 1; }));
    IQV264D_OUTARGS out{};
    out.iWidth = 64;
    out.iHeight = 64;
    out.iStride = 64;
    out.pY = pic.y.data();
    out.pU = pic.c.data();
    out.pV = pic.c.data();
    out.iHasPicture = 1;
    // The flag is set by the output thread right after the hand-over returned.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!decoder->SwitchFrozen() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(decoder->SwitchFrozen());
    for (int i = 0; i < 59; ++i) {
        decoder->Push264BufferInOutputQueue(out, 0);
    }
    EXPECT_EQ(Engine::Get().Requests(), 0);
    decoder->Push264BufferInOutputQueue(out, 0);
    EXPECT_EQ(Engine::Get().Requests(), 1) << "the 60th withheld picture asks for an I-frame";
    EXPECT_EQ(Engine::Get().PictureCount(), 1u);
}

TEST_F(H264sdOutput, BuffersOfAnOldSizeAreDestroyedWhenTheyComeBack)
{
    auto decoder = Create();
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().keep = true;
    }
    Picture small(1280, 720), big(1920, 1080);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(decoder->DealFrameOut(small.data), 0);
    }
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 3; }));
    ASSERT_EQ(decoder->DealFrameOut(big.data), 0);
    EXPECT_EQ(decoder->MadeCount(), 1u) << "the count starts again at the new size";
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 4; }));
    auto held = Engine::Get().TakeHeld();
    ASSERT_EQ(held.size(), 4u);
    for (auto *img : held) {
        EXPECT_EQ(DecoderManager::GetInstance().DecoderReleaseBuffer(img), 0);
    }
    EXPECT_EQ(decoder->IdleCount(), 1u) << "only the 1920 x 1080 buffer is kept";
    EXPECT_EQ(Engine::Get().pictures[3].width, 1920u);
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().keep = false;
    }
}

} // namespace
