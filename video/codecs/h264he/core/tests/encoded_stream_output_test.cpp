// The core's output side: trimming and the size limit, key frames from the bitstream's type, the
// 90 kHz stamps, the frame_num check dropping a unit, the pool of at most 12 free buffers, and the
// dispatch thread handing units to the owner and ending on stop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <vpl/mfxstructures.h>

#include "encoded_stream_output.h"

namespace {

// What the owner got, returning every buffer as the channel does.
struct Owner {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<EncodedImage> got;
    std::vector<std::vector<uint8_t>> data;
    EncodedStreamOutput *out = nullptr;
    int answer = 0;

    EncodeCompleteCallback Callback()
    {
        return [this](EncodedImage *image) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                got.push_back(*image);
                data.emplace_back(image->_buffer, image->_buffer + image->length);
            }
            cond.notify_all();
            out->ReturnEncodedStreamBuffer(image);
            return answer;
        };
    }
    bool Wait(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
    }
};

class StreamOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.out = &out;
        out.RegisterEncodeCompleteCallback(owner.Callback());
        out.SetTimestampStep(3000);
        out.StartDispatch();
    }
    void Unit(std::vector<uint8_t> bytes, uint16_t type = 0)
    {
        out.AfterEncode(bytes.data(), static_cast<uint32_t>(bytes.size()), type, 640, 360, 5);
    }
    Owner owner; // outlives the output and its dispatch thread
    EncodedStreamOutput out;
};

TEST_F(StreamOutputTest, TrimSizeLimitKeyFramesAndStamps)
{
    out.SetMaxStreamSize(100);
    Unit({0xAB, 0xCD, 0, 0, 0}, MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR);
    Unit({0x00}, MFX_FRAMETYPE_P);
    Unit(std::vector<uint8_t>(100, 0x11), MFX_FRAMETYPE_P);
    EXPECT_FALSE(out.KeyFrameRequested());
    Unit(std::vector<uint8_t>(101, 0x11), MFX_FRAMETYPE_P); // one byte above the limit
    EXPECT_TRUE(out.TakeKeyFrameRequest());
    std::vector<uint8_t> padded(100, 0x22);
    padded.resize(150, 0); // above the limit only with its zeros
    Unit(padded, MFX_FRAMETYPE_I);
    ASSERT_TRUE(owner.Wait(4));
    std::lock_guard<std::mutex> lock(owner.mutex);
    ASSERT_EQ(owner.got.size(), 4u);
    EXPECT_EQ(owner.data[0], (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(owner.got[0].frameType, kVideoFrameKey);
    EXPECT_EQ(owner.data[1], (std::vector<uint8_t>{0x00}));
    EXPECT_EQ(owner.got[1].frameType, kVideoFrameDelta);
    EXPECT_EQ(owner.got[2].length, 100u);
    EXPECT_EQ(owner.got[3].length, 100u);
    EXPECT_EQ(owner.got[3].frameType, kVideoFrameKey); // from the bitstream's type
    // The 90 kHz stamps count delivered frames only.
    EXPECT_EQ(owner.got[0].timeStamp, 0u);
    EXPECT_EQ(owner.got[1].timeStamp, 3000u);
    EXPECT_EQ(owner.got[3].timeStamp, 9000u);
    EXPECT_EQ(owner.got[0].width, 640u);
    EXPECT_EQ(owner.got[0].rotation, 5u);
}

TEST_F(StreamOutputTest, BrokenFrameNumDropsTheUnitAndAsksForAKeyFrame)
{
    // SPS (High, 4-bit frame_num), PPS, IDR frame_num 0; then slices 1 and 3.
    const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x67, 100, 0, 40, 0xAC, 0x88, 0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80,
                                      0, 0, 0, 1, 0x65, 0xB8, 0x40};
    const std::vector<uint8_t> slice1 = {0, 0, 0, 1, 0x41, 0xE3};
    const std::vector<uint8_t> slice3 = {0, 0, 0, 1, 0x41, 0xE7};
    Unit(idr, MFX_FRAMETYPE_IDR);
    Unit(slice1, MFX_FRAMETYPE_P);
    EXPECT_FALSE(out.KeyFrameRequested());
    Unit(slice3, MFX_FRAMETYPE_P);
    EXPECT_TRUE(out.KeyFrameRequested());
    ASSERT_TRUE(owner.Wait(2));
    out.StopDispatch();
    EXPECT_EQ(owner.got.size(), 2u);
}

TEST_F(StreamOutputTest, CallbackFailureAsksForAKeyFrame)
{
    owner.answer = -1;
    Unit({1, 2, 3});
    ASSERT_TRUE(owner.Wait(1));
    out.StopDispatch(); // joins the thread: its flag is set by then
    EXPECT_TRUE(out.KeyFrameRequested());
}

TEST(H264HeStreamPool, AtMostTwelveFreeBuffersAreKept)
{
    EncodedStreamOutput out;
    std::vector<EncodedImage *> held;
    for (int i = 0; i < 13; ++i) {
        held.push_back(out.GetFreeEncodedStreamBuffer());
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(out.MadeCount(), 13u);
    for (EncodedImage *image : held) {
        image->length = 7;
        out.ReturnEncodedStreamBuffer(image);
    }
    EXPECT_EQ(out.FreeCount(), 12u); // the 13th was freed
    EncodedImage *again = out.GetFreeEncodedStreamBuffer();
    EXPECT_EQ(again->length, 0u);    // the header was cleared, the data block kept
    EXPECT_NE(again->_buffer, nullptr);
    out.ReturnEncodedStreamBuffer(again);
    EXPECT_EQ(out.MadeCount(), 13u); // steady state: nothing new
    out.ReturnEncodedStreamBuffer(nullptr);
}

TEST(H264HeStreamPool, QueuedUnitsGoBackToThePoolBeforeARebuild)
{
    EncodedStreamOutput out;
    const uint8_t unit[] = {9, 9, 9};
    out.AfterEncode(unit, 3, 0, 1, 1, 0);
    out.AfterEncode(unit, 3, 0, 1, 1, 0);
    EXPECT_EQ(out.FreeCount(), 0u);
    out.ReturnQueuedBuffers();
    EXPECT_EQ(out.FreeCount(), 2u);
    EXPECT_EQ(out.MadeCount(), 2u);
    out.StopDispatch();
}

TEST(H264HeStreamPool, StopReturnsQueuedUnitsAndEndsTheDispatchThread)
{
    EncodedStreamOutput out;
    // Units queued before any dispatch thread runs go back to the pool at stop.
    const uint8_t unit[] = {9, 9, 9};
    out.AfterEncode(unit, 3, 0, 1, 1, 0);
    out.AfterEncode(unit, 3, 0, 1, 1, 0);
    out.StopDispatch();
    EXPECT_EQ(out.FreeCount(), 0u); // freed with the pool
    // A started thread without a callback gives units straight back and ends on stop.
    out.StartDispatch();
    out.AfterEncode(unit, 3, 0, 1, 1, 0);
    out.StopDispatch();
    EXPECT_EQ(out.FreeCount(), 0u);
}

} // namespace
