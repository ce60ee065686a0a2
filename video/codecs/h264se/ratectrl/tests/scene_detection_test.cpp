// The scene-detection front end through its exported functions: lifecycle per channel, the
// controller's creation record from the control record, the relaxation window for moving
// content, the QP limits handed back, and channels created and deleted from several threads.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "heard_log.h"
#include "osv_graphic_buffer.h"
#include "scene_detection.h"
#include "screen_pictures.h"

using heardlog::Heard;

namespace {

IQV264E_CTRL_PARAM Ctrl(uint32_t w, uint32_t h, uint32_t kbps, uint32_t peak, float fps, uint32_t profile)
{
    IQV264E_CTRL_PARAM c;
    std::memset(&c, 0, sizeof(c));
    c.width = w;
    c.height = h;
    c.bitRate = kbps;
    c.maxBitRate = peak;
    c.frameRate = fps;
    c.profile = profile;
    return c;
}

TEST(SceneDetection, LifecycleAndUnknownIds)
{
    Heard heard;
    IQV264E_CTRL_PARAM c = Ctrl(1920, 1080, 2000, 2000, 30.0f, 88);
    tagRcOutParam out = {};
    IQV264E_OUTARGS o = {};
    // Unknown ids fail without side effects.
    EXPECT_EQ(SceneDetectionInit(40, &c), 1);
    EXPECT_EQ(SceneDetectionGetRes(40, &c, nullptr, &out), 1);
    EXPECT_EQ(SceneDetectionSetIFrm(40), 1);
    EXPECT_EQ(SceneDetectionUpdateParam(40, &c), 1);
    EXPECT_EQ(SceneDetectionSetPreBits(40, &o), 1);
    EXPECT_EQ(SceneDetectionDelete(40), 1);
    EXPECT_EQ(heard.Count("invalid id"), 2u); // "invalid id" and "invalid id:40"
    EXPECT_EQ(heard.Count("invalid id:40"), 1u);
    EXPECT_EQ(heard.Count("Cannot find the corresponding instance. id:40"), 4u);
    EXPECT_FALSE(SceneDetectionHas(40));

    ASSERT_EQ(SceneDetectionCreate(41), 0);
    EXPECT_EQ(heard.Count("create pg mng success. id:41"), 1u);
    ASSERT_EQ(SceneDetectionInit(41, &c), 0);
    tagRcInitParam p;
    ASSERT_TRUE(SceneDetectionParam(41, &p));
    EXPECT_EQ(p.profile, 66u); // 88 is passed on as baseline
    EXPECT_EQ(p.bitRate, 2000000u);
    EXPECT_EQ(p.frameRate, 30u);
    EXPECT_EQ(p.errFrameBytes, 250000u);
    EXPECT_EQ(p.superFrameBytes, 250000u);
    EXPECT_EQ(p.enablePageDetect, 1u);
    EXPECT_EQ(p.enableSVCRc, 0u);
    // Creating again keeps the first instance and its record.
    EXPECT_EQ(SceneDetectionCreate(41), 0);
    EXPECT_EQ(heard.Count("id:41 already exist"), 1u);
    ASSERT_TRUE(SceneDetectionParam(41, &p));
    EXPECT_EQ(p.bitRate, 2000000u);
    EXPECT_EQ(SceneDetectionSetIFrm(41), 0);
    o.frameSize = 5000;
    o.qp = 30;
    EXPECT_EQ(SceneDetectionSetPreBits(41, &o), 0);
    c.bitRate = 1500;
    c.frameRate = 29.97f;
    EXPECT_EQ(SceneDetectionUpdateParam(41, &c), 0);
    ASSERT_TRUE(SceneDetectionParam(41, &p));
    EXPECT_EQ(p.bitRate, 1500000u);
    EXPECT_EQ(p.frameRate, 29u);
    for (uint32_t profile : {100u, 77u}) {
        IQV264E_CTRL_PARAM q = Ctrl(1280, 720, 1000, 1000, 15.0f, profile);
        ASSERT_EQ(SceneDetectionInit(41, &q), 0);
        ASSERT_TRUE(SceneDetectionParam(41, &p));
        EXPECT_EQ(p.profile, profile);
    }
    EXPECT_EQ(SceneDetectionDelete(41), 0);
    EXPECT_EQ(heard.Count("channelID:41, delete pg mng success"), 1u);
    EXPECT_FALSE(SceneDetectionHas(41));
    EXPECT_EQ(SceneDetectionSetIFrm(41), 1);
}

TEST(SceneDetection, QpLimitsIntoTheControlRecord)
{
    struct Row {
        uint32_t minQP, maxQP, ctrlMin, ctrlMax;
        size_t traces;
    } rows[] = {
        {20, 51, 20, 50, 1}, {10, 30, 13, 30, 1}, {40, 30, 40, 40, 0},
        {5, 60, 13, 50, 2},  {13, 50, 13, 50, 0}, {50, 51, 50, 50, 1},
    };
    for (const Row &r : rows) {
        Heard heard;
        IQV264E_CTRL_PARAM c = Ctrl(1920, 1080, 2000, 2000, 30.0f, 100);
        tagRcOutParam o = {};
        o.minQP = r.minQP;
        o.maxQP = r.maxQP;
        SceneDetectionRestrictQP(c, o);
        EXPECT_EQ(c.minQp, r.ctrlMin) << r.minQP << "/" << r.maxQP;
        EXPECT_EQ(c.maxQp, r.ctrlMax) << r.minQP << "/" << r.maxQP;
        EXPECT_EQ(heard.Count("scene detect abnormal: got invalid qp:"), r.traces) << r.minQP << "/" << r.maxQP;
        if (r.maxQP == 51) {
            EXPECT_EQ(heard.Count("scene detect abnormal: got invalid qp:51"), 1u);
        }
    }
}

// A picture buffer of the encoder with video in a window: every picture moves.
struct MovingPictures {
    MovingPictures(uint32_t w, uint32_t h, uint32_t n) : buffer(w, h, h, VLINK_FORMAT_I420)
    {
        for (uint32_t i = 1; i <= n; i++) {
            planes.push_back(screenpic::Plane(w, h, [w, i](uint32_t x, uint32_t y) {
                return x >= w / 4 && x < w / 4 + w / 8 ? screenpic::Colourful(x, y, 100 + i)
                                                       : screenpic::TwoColour(x, y, 9);
            }));
        }
    }
    // Points the buffer's luma at picture i.
    OsvGraphicBuffer *At(uint32_t i)
    {
        OsvGraphicBufferAddr a = {};
        (void)buffer.GetImageAddr(a);
        a.addr[0] = planes[i].data();
        (void)buffer.SetImageAddr(a);
        return &buffer;
    }
    OsvGraphicBuffer buffer;
    std::vector<std::vector<uint8_t>> planes;
};

TEST(SceneDetection, RelaxationWindowForMovingContent)
{
    struct Row {
        float fps;
        uint32_t window;
    } rows[] = {{30.0f, 90}, {3.0f, 10}, {2.0f, 10}, {4.0f, 12}};
    const uint32_t w = 640, h = 360;
    MovingPictures pics(w, h, 8);
    for (const Row &r : rows) {
        ASSERT_EQ(SceneDetectionCreate(42), 0);
        IQV264E_CTRL_PARAM c = Ctrl(w, h, 1000, 0, r.fps, 100);
        ASSERT_EQ(SceneDetectionInit(42, &c), 0);
        tagRcOutParam out = {};
        for (uint32_t n = 1; n <= r.window + 5; n++) {
            ASSERT_EQ(SceneDetectionGetRes(42, &c, pics.At(n % 8), &out), 0);
            const bool moving = n >= 2; // the first picture has nothing to compare with
            ASSERT_EQ(out.motionType, moving ? 2u : 5u) << n;
            // From the window's last picture on, at least half moved: the looser limit.
            const bool relaxed = n >= r.window;
            EXPECT_EQ(out.maxQP == 45, relaxed) << r.fps << " fps, picture " << n << " maxQP " << out.maxQP;
            EXPECT_EQ(c.maxQp == 45, relaxed) << n;
            EXPECT_EQ(out.isDiscardImg, 0u);
        }
        ASSERT_EQ(SceneDetectionDelete(42), 0);
    }
}

// Encoders of different channels create, initialise and delete while others look up.
TEST(SceneDetection, ChannelsCreatedAndDeletedConcurrently)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            IQV264E_CTRL_PARAM c = Ctrl(640, 360, 500, 500, 15.0f, 100);
            for (int i = 0; i < 50; i++) {
                const uint32_t id = 100 + t;
                EXPECT_EQ(SceneDetectionCreate(id), 0);
                EXPECT_EQ(SceneDetectionInit(id, &c), 0);
                EXPECT_EQ(SceneDetectionSetIFrm(id), 0);
                EXPECT_EQ(SceneDetectionDelete(id), 0);
            }
        });
    }
    std::thread lookups([&] {
        while (!stop.load()) {
            (void)SceneDetectionHas(101);
            (void)SceneDetectionSetIFrm(200);
        }
    });
    for (auto &th : threads) {
        th.join();
    }
    stop = true;
    lookups.join();
    for (uint32_t t = 0; t < 4; t++) {
        EXPECT_FALSE(SceneDetectionHas(100 + t));
    }
}

} // namespace
