// The matting engine through its seven calls: the mode ladder's answers, the bounded queue, the
// order of the masks, and the mask's quality on a made-up scene against its true mask.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "person_mask.h"
#include "synthetic_person_scene.h"
#include "vyra_matting_client.h"

namespace {

struct Masks {
    std::mutex lock;
    std::condition_variable done;
    std::vector<const uint8_t *> order;
    std::vector<int32_t> handles;
    cv::Mat last; // the last mask, 8-bit, person where > 0.5
} g_masks;

void OnMask(const InoutDetail *d)
{
    cv::Mat m(d->maskHeight, d->maskWidth, CV_32F, d->mask);
    std::lock_guard<std::mutex> g(g_masks.lock);
    g_masks.order.push_back(d->rgb);
    g_masks.handles.push_back(d->handle);
    g_masks.last = m > 0.5f;
    g_masks.done.notify_all();
}

bool WaitMasks(size_t count)
{
    std::unique_lock<std::mutex> g(g_masks.lock);
    return g_masks.done.wait_for(g, std::chrono::seconds(30), [&] { return g_masks.order.size() >= count; });
}

void Clear()
{
    std::lock_guard<std::mutex> g(g_masks.lock);
    g_masks.order.clear();
    g_masks.handles.clear();
}

InoutDetail Detail(int32_t handle, uint8_t *rgb)
{
    return InoutDetail{handle, scene::kWidth, scene::kHeight, nullptr, scene::kWidth, scene::kHeight, rgb};
}

TEST(MattingClient, ModesAndLifecycle)
{
    ASSERT_EQ(MattingDelete(), MATTING_OK); // nothing made yet: still 0
    EXPECT_EQ(MattingCreate(MATTING_MODE_GPU), MATTING_NO_DEVICE);
    EXPECT_EQ(MattingCreate(7), MATTING_ERR);
    EXPECT_EQ(MattingInit("model.xml", OnMask), MATTING_ERR); // not made
    EXPECT_EQ(MattingStart(), MATTING_ERR);
    ASSERT_EQ(MattingCreate(MATTING_MODE_CPU), MATTING_OK);
    EXPECT_EQ(MattingCreate(MATTING_MODE_CPU), MATTING_ERR); // one engine
    EXPECT_EQ(MattingInit("model.xml", nullptr), MATTING_ERR);
    ASSERT_EQ(MattingInit("/nonexistent/model.xml", OnMask), MATTING_OK); // the path is not read
    std::vector<uint8_t> rgb(static_cast<size_t>(scene::kWidth) * scene::kHeight * 3, 80);
    InoutDetail d = Detail(9, rgb.data());
    EXPECT_EQ(MattingProcess(&d), MATTING_ERR); // not started
    ASSERT_EQ(MattingStart(), MATTING_OK);
    EXPECT_EQ(MattingStart(), MATTING_OK);
    InoutDetail bad = d;
    bad.maskWidth = 640;
    EXPECT_EQ(MattingProcess(&bad), MATTING_ERR);
    EXPECT_EQ(MattingProcess(nullptr), MATTING_ERR);
    // Faster than the engine: the queue fills and says busy rather than growing.
    Clear();
    int accepted = 0;
    int busy = 0;
    for (int i = 0; i < 50 && busy == 0; ++i) {
        const int rc = MattingProcess(&d);
        accepted += rc == MATTING_OK ? 1 : 0;
        busy += rc == MATTING_BUSY ? 1 : 0;
    }
    EXPECT_EQ(busy, 1);
    EXPECT_LE(accepted, 3);
    ASSERT_TRUE(WaitMasks(static_cast<size_t>(accepted)));
    EXPECT_EQ(g_masks.handles[0], 9);
    EXPECT_EQ(MattingStop(), MATTING_OK);
    EXPECT_EQ(MattingProcess(&d), MATTING_ERR);
    EXPECT_EQ(MattingDelete(), MATTING_OK);
    EXPECT_EQ(MattingAPPInit(), MATTING_OK);
}

// The made-up clip through the engine, one picture at a time: masks in submission order, and the
// person found both while moving and when keeping still for five seconds.
TEST(MattingClient, FindsAMovingAndAStillPersonInOrder)
{
    ASSERT_EQ(MattingCreate(MATTING_MODE_CPU), MATTING_OK);
    ASSERT_EQ(MattingInit("", OnMask), MATTING_OK);
    ASSERT_EQ(MattingStart(), MATTING_OK);
    Clear();
    std::vector<cv::Mat> pictures(2);
    // Background subtraction alone, for comparison: it takes a still person into the background.
    cv::Ptr<cv::BackgroundSubtractorMOG2> alone = cv::createBackgroundSubtractorMOG2(300, 25.0, false);
    cv::Mat aloneMask;
    double sum = 0;
    double worst = 1;
    int measured = 0;
    double lastIoU = 0;
    for (int n = 0; n < scene::kPictures; ++n) {
        pictures[n % 2] = scene::Picture(n);
        InoutDetail d = Detail(n, pictures[n % 2].data);
        ASSERT_EQ(MattingProcess(&d), MATTING_OK) << n;
        ASSERT_TRUE(WaitMasks(static_cast<size_t>(n) + 1)) << n;
        cv::Mat small;
        cv::resize(pictures[n % 2], small, {320, 180}, 0, 0, cv::INTER_AREA);
        alone->apply(small, aloneMask);
        std::lock_guard<std::mutex> g(g_masks.lock);
        ASSERT_EQ(g_masks.order.back(), pictures[n % 2].data) << n;
        ASSERT_EQ(g_masks.handles.back(), n);
        if (n < scene::kEnters) {
            EXPECT_EQ(cv::countNonZero(g_masks.last), 0) << "no person yet, picture " << n;
        }
        if (n >= scene::kEnters + 60) { // after warm-up: wholly in the picture and followed
            const double iou = scene::IoU(g_masks.last, scene::TrueMask(n));
            sum += iou;
            worst = std::min(worst, iou);
            ++measured;
            lastIoU = iou;
        }
    }
    cv::Mat aloneLast;
    cv::resize(aloneMask, aloneLast, {scene::kWidth, scene::kHeight}, 0, 0, cv::INTER_NEAREST);
    const double aloneIoU = scene::IoU(aloneLast > 127, scene::TrueMask(scene::kPictures - 1));
    std::printf("person mask IoU: mean %.3f, worst %.3f, after 5 s still %.3f (background model alone %.3f)\n",
                sum / measured, worst, lastIoU, aloneIoU);
    EXPECT_GE(sum / measured, 0.8);
    EXPECT_GE(lastIoU, 0.8);
    EXPECT_LT(aloneIoU, 0.5); // the case the following of the person is for
    EXPECT_EQ(MattingDelete(), MATTING_OK);
}

TEST(PersonMask, RefusesWhatItCannotWorkOn)
{
    vyra::matting::PersonMask masker("/nonexistent");
    EXPECT_FALSE(masker.HasCascades());
    std::vector<float> mask(64 * 64, 0.5f);
    EXPECT_FALSE(masker.Process(nullptr, 64, 64, mask.data()));
    std::vector<uint8_t> rgb(64 * 64 * 3, 1);
    EXPECT_FALSE(masker.Process(rgb.data(), 8, 8, mask.data()));
    EXPECT_TRUE(masker.Process(rgb.data(), 64, 64, mask.data()));
    EXPECT_EQ(cv::countNonZero(cv::Mat(64, 64, CV_32F, mask.data())), 0); // a flat picture has no person
    vyra::matting::PersonMask withCascades;
    EXPECT_TRUE(withCascades.HasCascades());
}

} // namespace
