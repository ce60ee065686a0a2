// Render records, the placement of a picture in a window, and the cleanup stack.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "dev_render_stream_proxy.h"
#include "vlink_records.h"
#include "vyra_video_notify.h"
#include "vyra_video_vlink_render.h"

static_assert(sizeof(JbxvRenderParams) == 288, "render parameters");
static_assert(sizeof(tagOS_S_SOFT_VO_CHN_PARAM) == 300, "channel record");
static_assert(sizeof(tagVyraVideoVoChnParam) == 2468, "output channel record");
static_assert(sizeof(VyraVideoDisplayWinInfo) == 80, "window report");

namespace {

struct PlacementRow {
    const char *name;
    JbxvAspectRatioMode mode;
    RenderSize size;
    float left, top, right, bottom;
    int32_t width, height;
};

TEST(RenderPlacement, TableOfModes)
{
    const PlacementRow rows[] = {
        {"tolerance fill 16:9", 1, {1920, 1080, 1280, 720}, 0, 0, 1280, 720, 1280, 720},
        {"tolerance fill 1366", 1, {1280, 720, 1366, 768}, 0, 0, 1366, 768, 1366, 768},
        {"tolerance adapt 4:3", 1, {1920, 1080, 1024, 768}, 0, 96, 1024, 672, 1024, 576},
        {"adapt bars", 4, {640, 480, 1280, 720}, 160, 0, 1120, 720, 960, 720},
        {"crop wide", 2, {1920, 1080, 1024, 768}, -170.666672f, 0, 1194.666626f, 768, 1365, 768},
        {"crop narrow", 5, {640, 480, 1280, 720}, 0, -120, 1280, 840, 1280, 960},
        {"natural", 3, {640, 480, 1920, 1080}, 0, 0, 640, 480, 640, 480},
        {"mode 7 adapts", 7, {640, 480, 1280, 720}, 160, 0, 1120, 720, 960, 720},
        {"mode -1 adapts", -1, {640, 480, 1280, 720}, 160, 0, 1120, 720, 960, 720},
        {"mode 6 adapts", 6, {640, 480, 1280, 720}, 160, 0, 1120, 720, 960, 720},
        {"equal shapes", 4, {1280, 720, 1920, 1080}, 0, 0, 1920, 1080, 1920, 1080},
        {"fill", 0, {640, 480, 1280, 720}, 0, 0, 1280, 720, 1280, 720},
        // a and b differ by exactly 6 (177 and 171): adapt.
        {"difference 6 adapts", 1, {1920, 1080, 1200, 700}, 0, 12.5f, 1200, 687.5f, 1200, 675},
        // 5 (177 and 172): fill.
        {"difference 5 fills", 1, {1920, 1080, 1206, 700}, 0, 0, 1206, 700, 1206, 700},
        {"zero source height", 1, {1920, 0, 1280, 720}, 0, 0, 0, 0, 0, 0},
        {"zero window width", 2, {1920, 1080, 0, 720}, 0, 0, 0, 0, 0, 0},
        {"zero window height", 0, {1920, 1080, 1280, 0}, 0, 0, 0, 0, 0, 0},
        {"zero source width", 3, {0, 1080, 1280, 720}, 0, 0, 0, 0, 0, 0},
    };
    for (const PlacementRow &row : rows) {
        RenderRect rect{-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(RenderGetRenderPos(row.size, rect, row.mode), 0) << row.name;
        EXPECT_NEAR(rect.left, row.left, 1e-3) << row.name;
        EXPECT_NEAR(rect.top, row.top, 1e-3) << row.name;
        EXPECT_NEAR(rect.right, row.right, 1e-3) << row.name;
        EXPECT_NEAR(rect.bottom, row.bottom, 1e-3) << row.name;
        EXPECT_EQ(rect.width, row.width) << row.name;
        EXPECT_EQ(rect.height, row.height) << row.name;
    }
}

TEST(RenderPlacement, SingleModeFunctionsSkipTheTolerance)
{
    RenderRect rect{};
    RenderGetPosAdapt({1920, 1080, 1280, 720}, rect);
    EXPECT_EQ(rect.width, 1280);
    RenderGetPosAdapt({1280, 720, 1366, 768}, rect); // shapes differ a little: bars anyway
    EXPECT_EQ(rect.height, 768);
    EXPECT_LT(rect.width, 1366);
    EXPECT_GT(rect.left, 0.0f);
    RenderGetPosCrop({1280, 720, 1366, 768}, rect);
    EXPECT_EQ(rect.width, 1366);
    EXPECT_GT(rect.bottom, 768.0f); // cut at the bottom and the top
    EXPECT_LT(rect.top, 0.0f);
    RenderGetPosNone({1, 1, 7, 9}, rect);
    EXPECT_EQ(rect.width, 7);
    EXPECT_EQ(rect.height, 9);
    RenderGetPosOrg({33, 44, 7, 9}, rect);
    EXPECT_EQ(rect.width, 33);
    EXPECT_EQ(rect.height, 44);
}

TEST(CleanupStack, RunsLastPushedFirstAndOnce)
{
    std::string order;
    {
        CleanupStack stack;
        stack.Push([&] { order += 'A'; });
        stack.Push([&] { order += 'B'; });
        stack.Push([&] { order += 'C'; });
        stack.Run();
        stack.Run();
        EXPECT_EQ(order, "CBA");
    }
    EXPECT_EQ(order, "CBA"); // the destructor does not run them again
    {
        CleanupStack stack;
        stack.Push([&] { order += 'D'; });
    }
    EXPECT_EQ(order, "CBAD"); // the destructor runs what was not run
}

TEST(CleanupStack, TwoRacingThreadsRunEachActionOnce)
{
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> runs{0};
        std::vector<int> order;
        CleanupStack stack;
        for (int i = 0; i < 20; ++i) {
            stack.Push([&, i] {
                runs.fetch_add(1);
                order.push_back(i);
            });
        }
        std::atomic<int> ready{0};
        auto racer = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            stack.Run();
        };
        std::thread a(racer);
        std::thread b(racer);
        a.join();
        b.join();
        ASSERT_EQ(runs.load(), 20);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(order[i], 19 - i);
        }
    }
}

} // namespace
