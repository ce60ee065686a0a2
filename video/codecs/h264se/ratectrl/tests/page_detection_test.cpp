// The page-change detector on synthetic screen sequences: per-picture classes, events and the
// lowered encode rate after page turns and scrolls, the drop rule, and pictures it refuses.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "page_detection.h"
#include "screen_pictures.h"

using namespace screenpic;

namespace {

// A sequence: geometry and the luma plane of picture n (1-based).
struct Sequence {
    uint32_t width, height, stride;
    std::function<const uint8_t *(uint32_t n)> picture;
    std::vector<std::vector<uint8_t>> keep; // planes the pictures point into
};

std::vector<JbxvChangeDetectResult> Feed(ExtRcPageDetection &d, const Sequence &s, uint32_t frames)
{
    std::vector<JbxvChangeDetectResult> out;
    for (uint32_t n = 1; n <= frames; n++) {
        RcFrameInfo f = Frame(s.width, s.height, s.stride, s.picture(n));
        JbxvChangeDetectResult r;
        std::memset(&r, 0xEE, sizeof(r));
        uint32_t t = d.GetPageChangeResult(&f, &r);
        EXPECT_EQ(t, r.motionType) << "picture " << n;
        EXPECT_EQ(r.reserved, 0) << "picture " << n;
        out.push_back(r);
    }
    return out;
}

// Slide A for the first `flip` pictures, slide B after (flip 0: A throughout).
Sequence SlideDeck(uint32_t w, uint32_t h, uint32_t flip)
{
    Sequence s{w, h, w, nullptr, {}};
    s.keep.push_back(Plane(w, h, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 1); }));
    s.keep.push_back(Plane(w, h, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 2); }));
    const uint8_t *a = s.keep[0].data(), *b = s.keep[1].data();
    s.picture = [a, b, flip](uint32_t n) { return flip == 0 || n <= flip ? a : b; };
    return s;
}

// A still slide, then from picture `moveAt` on a small square changed at the top left (inside
// the first row strip, outside every column strip).
Sequence StillThenMove(uint32_t w, uint32_t h, uint32_t moveAt)
{
    Sequence s{w, h, w, nullptr, {}};
    s.keep.push_back(Plane(w, h, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 3); }));
    s.keep.push_back(s.keep[0]);
    const uint32_t row0 = 3 * (h - 16) / 16;
    for (uint32_t y = row0; y < row0 + 16; y++) {
        std::memset(&s.keep[1][static_cast<size_t>(y) * w], 128, 32);
    }
    const uint8_t *a = s.keep[0].data(), *b = s.keep[1].data();
    s.picture = [a, b, moveAt](uint32_t n) { return n < moveAt ? a : b; };
    return s;
}

// Content moving down by `step` rows per picture, through a tall canvas.
Sequence Scroll(uint32_t w, uint32_t h, uint32_t step, uint32_t frames, bool colourful = false)
{
    Sequence s{w, h, w, nullptr, {}};
    const uint32_t rows = h + step * frames;
    s.keep.push_back(Plane(w, rows, [colourful](uint32_t x, uint32_t y) {
        return colourful ? Colourful(x, y, 4) : TwoColour(x, y, 4);
    }));
    const uint8_t *c = s.keep[0].data();
    s.picture = [c, w, step, frames](uint32_t n) { return c + static_cast<size_t>(frames - n) * step * w; };
    return s;
}

// Two-colour content whose columns at 2/12, 3/12 and 5/12 of the width move down by 10, 12 and
// 14 rows per picture while the rest stands still.
Sequence MixedScroll(uint32_t w, uint32_t h, uint32_t frames)
{
    Sequence s{w, h, w, nullptr, {}};
    for (uint32_t n = 1; n <= frames; n++) {
        s.keep.push_back(Plane(w, h, [w, n, frames](uint32_t x, uint32_t y) {
            uint32_t c = x * 12 / w;
            uint32_t shift = c == 2 ? 10 : c == 3 || c == 4 ? 12 : c == 5 || c == 6 ? 14 : 0;
            return TwoColour(x, y + (frames - n) * shift, 5);
        }));
    }
    std::vector<const uint8_t *> planes;
    for (const auto &p : s.keep) {
        planes.push_back(p.data());
    }
    s.picture = [planes](uint32_t n) { return planes[n - 1]; };
    return s;
}

// Colourful noise: every picture a different window of a noise canvas, 7 rows and 13 columns on
// from the one before, so no strip finds its content again.
Sequence Noise(uint32_t w, uint32_t h)
{
    Sequence s{w, h, w, nullptr, {}};
    s.keep.push_back(Plane(w, 2 * h, [](uint32_t x, uint32_t y) { return Colourful(x, y, 6); }));
    const uint8_t *c = s.keep[0].data();
    s.picture = [c, w, h](uint32_t n) { return c + n * (7 * static_cast<size_t>(w) + 13) % (static_cast<size_t>(w) * h); };
    return s;
}

struct Run_ {
    uint32_t count, type;
};

std::vector<uint32_t> Expand(const std::vector<Run_> &runs)
{
    std::vector<uint32_t> v;
    for (const Run_ &r : runs) {
        v.insert(v.end(), r.count, r.type);
    }
    return v;
}

struct Case {
    const char *name;
    std::function<Sequence()> make;
    uint32_t fps, frames;
    std::vector<Run_> classes;
    std::vector<uint32_t> pageChange, pageMove, scroll; // pictures with the event, 1-based
    uint32_t lowFirst, lowLast;                          // pictures encoded at fps / 15 (0: none)
    uint8_t documentLike;                                // PageChangePlus from lowFirst to lowLast
};

std::vector<uint32_t> Pictures(const std::vector<JbxvChangeDetectResult> &r,
                               uint8_t JbxvChangeDetectResult::*flag)
{
    std::vector<uint32_t> v;
    for (size_t i = 0; i < r.size(); i++) {
        if (r[i].*flag != 0) {
            v.push_back(static_cast<uint32_t>(i + 1));
        }
    }
    return v;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v;
    for (uint32_t n = first; n <= last; n++) {
        v.push_back(n);
    }
    return v;
}

class PageDetectionSequence : public ::testing::TestWithParam<Case> {};

TEST_P(PageDetectionSequence, ClassesEventsAndEncodeRate)
{
    const Case &c = GetParam();
    Sequence s = c.make();
    auto d = ExtRcPageDetection::Create(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->InitPageDetection(c.fps, s.width * s.height / 256), 0);
    auto r = Feed(*d, s, c.frames);
    std::vector<uint32_t> classes;
    for (const auto &x : r) {
        classes.push_back(x.motionType);
    }
    EXPECT_EQ(classes, Expand(c.classes));
    EXPECT_EQ(Pictures(r, &JbxvChangeDetectResult::isPageChange), c.pageChange);
    EXPECT_EQ(Pictures(r, &JbxvChangeDetectResult::isPageMove), c.pageMove);
    EXPECT_EQ(Pictures(r, &JbxvChangeDetectResult::isPageScroll), c.scroll);
    const uint32_t low = c.fps / 15 > 1 ? c.fps / 15 : 1;
    uint32_t kept = 0;
    for (uint32_t n = 1; n <= c.frames; n++) {
        bool inLow = c.lowFirst != 0 && n >= c.lowFirst && n <= c.lowLast;
        EXPECT_EQ(r[n - 1].modifyEncFr, inLow ? low : c.fps) << "picture " << n;
        if (inLow) {
            EXPECT_EQ(r[n - 1].PageChangePlus, c.documentLike) << "picture " << n;
        }
        // A picture is dropped only while the rate set by the picture before is lowered.
        bool prevLow = c.lowFirst != 0 && n > c.lowFirst && n <= c.lowLast + 1;
        if (!prevLow) {
            EXPECT_EQ(r[n - 1].isDiscardImg, 0) << "picture " << n;
        } else {
            kept += r[n - 1].isDiscardImg == 0;
        }
    }
    if (c.lowFirst != 0 && c.lowLast < c.frames) {
        // The lowered rate kept `low` pictures of every `fps` over the lowered span.
        EXPECT_EQ(kept, (c.lowLast - c.lowFirst + 1) / c.fps * low);
    }
    EXPECT_EQ(d->DiscardNum(), static_cast<uint32_t>(std::count_if(
                                   r.begin(), r.end(), [](const JbxvChangeDetectResult &x) { return x.isDiscardImg; })));
}

// The first picture has nothing to compare with; a dropped picture is compared with the dropped
// picture before it, so the first one dropped ever finds an empty buffer and counts as moving.
const Case kCases[] = {
    {"SlideFlip1080p", [] { return SlideDeck(1920, 1080, 10); }, 30, 50,
     {{1, MOTION_INVALID}, {9, MOTION_STATIC}, {1, MOTION_PAGE}, {1, MOTION_MOVE}, {38, MOTION_STATIC}},
     {11}, {}, {}, 11, 40, 1},
    {"SlideFlip2160p", [] { return SlideDeck(3840, 2160, 4); }, 30, 70,
     {{1, MOTION_INVALID}, {3, MOTION_STATIC}, {1, MOTION_PAGE}, {1, MOTION_MOVE}, {64, MOTION_STATIC}},
     {5}, {}, {}, 5, 64, 1},
    {"SlideFlipAt60fps", [] { return SlideDeck(1280, 720, 3); }, 60, 70,
     {{1, MOTION_INVALID}, {2, MOTION_STATIC}, {1, MOTION_PAGE}, {1, MOTION_MOVE}, {65, MOTION_STATIC}},
     {4}, {}, {}, 4, 63, 1},
    {"FrameRateZeroNeverLowers", [] { return SlideDeck(1920, 1080, 5); }, 0, 12,
     {{1, MOTION_INVALID}, {4, MOTION_STATIC}, {1, MOTION_PAGE}, {6, MOTION_STATIC}}, {6}, {}, {}, 0, 0, 0},
    {"TwentySixStaticsThenMove", [] { return StillThenMove(1920, 1080, 28); }, 30, 30,
     {{1, MOTION_INVALID}, {26, MOTION_STATIC}, {1, MOTION_MOVE}, {2, MOTION_STATIC}}, {}, {28}, {}, 0, 0, 0},
    {"TwentyFiveStaticsThenMove", [] { return StillThenMove(1920, 1080, 27); }, 30, 30,
     {{1, MOTION_INVALID}, {25, MOTION_STATIC}, {1, MOTION_MOVE}, {3, MOTION_STATIC}}, {}, {}, {}, 0, 0, 0},
    {"TwoColourScrollBy10", [] { return Scroll(1920, 1080, 10, 40); }, 30, 40,
     {{1, MOTION_INVALID}, {39, MOTION_SCROLL}}, {}, {}, Range(2, 40), 2, 40, 1},
    {"TwoColourScrollBy12", [] { return Scroll(1920, 1080, 12, 12); }, 30, 12,
     {{1, MOTION_INVALID}, {11, MOTION_SCROLL}}, {}, {}, Range(2, 12), 2, 12, 1},
    {"TwoColourScrollBy14", [] { return Scroll(1920, 1080, 14, 12); }, 30, 12,
     {{1, MOTION_INVALID}, {11, MOTION_SCROLL}}, {}, {}, Range(2, 12), 2, 12, 1},
    {"TwoColourScroll10_12_14", [] { return MixedScroll(1920, 1080, 8); }, 30, 8,
     {{1, MOTION_INVALID}, {7, MOTION_SCROLL}}, {}, {}, Range(2, 8), 2, 8, 1},
    {"ColourfulScrollBy12", [] { return Scroll(1920, 1080, 12, 12, true); }, 30, 12,
     {{1, MOTION_INVALID}, {11, MOTION_MOVE}}, {}, {}, {}, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Screen, PageDetectionSequence, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The mixed scroll as the column search sees it: three strips moved by 10, 12 and 14 rows.
TEST(PageDetection, ColumnSearchFindsEachStripsShift)
{
    Sequence s = MixedScroll(1920, 1080, 2);
    auto d = ExtRcPageDetection::Create(2);
    ASSERT_NE(d, nullptr);
    d->InitPageDetection(30, 8100);
    (void)Feed(*d, s, 2);
    const int32_t *dist = d->MbDist();
    EXPECT_EQ(std::vector<int32_t>(dist, dist + 6), (std::vector<int32_t>{10, 12, 14, 0, 0, 0}));
    const JbxvMbDirection &dir = d->Direction();
    EXPECT_EQ(dir.posNum, 3u);
    EXPECT_EQ(dir.posDistDiff, 4);
    EXPECT_EQ(dir.zeroNum, 3u);
    EXPECT_EQ(d->LastShare(), 100u);
}

// Noise everywhere: every picture a page at first, judged video-like within the first second;
// from then on nothing is dropped and the encode rate is the configured one.
TEST(PageDetection, NoiseIsJudgedVideoLike)
{
    Sequence s = Noise(1280, 720);
    auto d = ExtRcPageDetection::Create(3);
    ASSERT_NE(d, nullptr);
    d->InitPageDetection(30, 3600);
    auto r = Feed(*d, s, 90);
    EXPECT_EQ(r[1].motionType, static_cast<uint32_t>(MOTION_PAGE));
    EXPECT_TRUE(d->MoveVideo());
    for (uint32_t n = 31; n <= 90; n++) {
        EXPECT_EQ(r[n - 1].modifyEncFr, 30u) << n;
        EXPECT_EQ(r[n - 1].PageChangePlus, 0) << n;
        EXPECT_EQ(r[n - 1].isDiscardImg, 0) << n;
        EXPECT_EQ(r[n - 1].motionType, static_cast<uint32_t>(MOTION_PAGE)) << n;
    }
}

// Video in a window (a quarter of each left half changing every picture): moving pictures close
// page detection once 8 fall in one second, and it re-opens when the last 3 seconds hold fewer
// than two.
TEST(PageDetection, VideoInAWindowClosesPageDetection)
{
    const uint32_t w = 1280, h = 720, moving = 40;
    std::vector<std::vector<uint8_t>> planes;
    for (uint32_t n = 1; n <= moving; n++) {
        planes.push_back(Plane(w, h, [n](uint32_t x, uint32_t y) {
            return x >= w / 4 && x < w / 4 + w / 8 ? Colourful(x, y, 100 + n) : TwoColour(x, y, 9);
        }));
    }
    Sequence s{w, h, w, [&](uint32_t n) { return planes[std::min(n, moving) - 1].data(); }, {}};
    auto d = ExtRcPageDetection::Create(8);
    ASSERT_NE(d, nullptr);
    d->InitPageDetection(30, w * h / 256);
    for (uint32_t n = 1; n <= 140; n++) {
        RcFrameInfo f = Frame(w, h, w, s.picture(n));
        JbxvChangeDetectResult r;
        uint32_t t = d->GetPageChangeResult(&f, &r);
        uint32_t want = n == 1 ? MOTION_INVALID : n <= moving ? MOTION_MOVE : MOTION_STATIC;
        // Dropped pictures are compared within their own buffer: none here, nothing is lowered.
        EXPECT_EQ(t, want) << n;
        EXPECT_EQ(r.isDiscardImg, 0) << n;
        bool open = n < 10 || n >= 130;
        EXPECT_EQ(d->PageDectOpen(), open) << n;
        EXPECT_TRUE(d->ScrollDectOpen()) << n; // nothing closes scroll detection
    }
    EXPECT_TRUE(d->MoveVideo());
}

// The drop rule keeps m of every f pictures, spread evenly.
TEST(PageDetection, DropRuleKeepsEvenly)
{
    struct Row {
        uint32_t f, m;
        std::vector<uint32_t> kept; // of pictures 1..f
    } rows[] = {
        {30, 2, {15, 30}},
        {60, 4, {15, 30, 45, 60}},
        {30, 1, {30}},
        {25, 5, {5, 10, 15, 20, 25}},
        {30, 30, Range(1, 30)},
        {30, 45, Range(1, 30)},
        {0, 0, {}},
    };
    for (const Row &row : rows) {
        std::vector<uint32_t> kept;
        for (uint32_t n = 1; n <= row.f; n++) {
            if (!ExtRcPageDetection::IsFrameDiscard(row.f, row.m, n)) {
                kept.push_back(n);
            }
        }
        EXPECT_EQ(kept, row.kept) << row.f << "/" << row.m;
        // The pattern repeats every f pictures.
        for (uint32_t n = 1; n <= row.f; n++) {
            EXPECT_EQ(ExtRcPageDetection::IsFrameDiscard(row.f, row.m, n),
                      ExtRcPageDetection::IsFrameDiscard(row.f, row.m, n + 7 * row.f));
        }
    }
}

// Pictures too small to sample, or with a stride below the width, are refused without sampling
// and without counting; the smallest accepted geometry and odd strides read inside the plane.
TEST(PageDetection, GeometryRefusedOrSampledInsideThePlane)
{
    struct Row {
        uint32_t w, h, stride;
        bool accepted;
    } rows[] = {
        {95, 1080, 95, false}, {1920, 31, 1920, false}, {1920, 1080, 1919, false}, {16, 16, 16, false},
        {96, 32, 96, true},    {97, 33, 101, true},     {1921, 1081, 1923, true},  {6145, 40, 6145, true},
        {100, 6200, 100, true},
    };
    for (const Row &row : rows) {
        auto d = ExtRcPageDetection::Create(4);
        ASSERT_NE(d, nullptr);
        d->InitPageDetection(30, row.w * row.h / 256);
        // Exactly the plane's bytes, so a read past it is caught.
        std::vector<uint8_t> plane(static_cast<size_t>(row.stride) * row.h, 77);
        for (int n = 0; n < 3; n++) {
            RcFrameInfo f = Frame(row.w, row.h, row.stride, plane.data());
            JbxvChangeDetectResult r;
            uint32_t t = d->GetPageChangeResult(&f, &r);
            if (!row.accepted) {
                EXPECT_EQ(t, static_cast<uint32_t>(MOTION_INVALID)) << row.w << "x" << row.h;
                EXPECT_EQ(r.isDiscardImg, 0);
                EXPECT_EQ(r.modifyEncFr, 30u);
            }
        }
        EXPECT_EQ(d->FrameNum(), row.accepted ? 3u : 0u) << row.w << "x" << row.h;
    }
    auto d = ExtRcPageDetection::Create(5);
    ASSERT_NE(d, nullptr);
    JbxvChangeDetectResult r;
    RcFrameInfo f = Frame(1920, 1080, 1920, nullptr);
    EXPECT_EQ(d->GetPageChangeResult(&f, &r), static_cast<uint32_t>(MOTION_INVALID));
    EXPECT_EQ(d->GetPageChangeResult(nullptr, &r), static_cast<uint32_t>(MOTION_INVALID));
    EXPECT_EQ(d->GetPageChangeResult(&f, nullptr), static_cast<uint32_t>(MOTION_INVALID));
}

// A forced discard in page mode lowers the rate at once (for one second below 10000
// macroblocks) in document-like content, and does nothing while the content is video-like.
TEST(PageDetection, ForcedDiscardLowersTheRateOfDocuments)
{
    auto d = ExtRcPageDetection::Create(6);
    ASSERT_NE(d, nullptr);
    d->InitPageDetection(30, 8100);
    d->ForceDiscardImg();
    EXPECT_EQ(d->ModifyEncFr(), 30u);
    EXPECT_FALSE(d->ReduceEncFr());
    Sequence s = SlideDeck(1920, 1080, 2);
    auto r = Feed(*d, s, 40); // a page turn at picture 3; the lowered second is over at 33
    ASSERT_EQ(r[2].motionType, static_cast<uint32_t>(MOTION_PAGE));
    ASSERT_EQ(r.back().modifyEncFr, 30u);
    ASSERT_FALSE(d->MoveVideo());
    d->ForceDiscardImg();
    EXPECT_EQ(d->ModifyEncFr(), 2u);
    EXPECT_TRUE(d->ReduceEncFr());
    EXPECT_TRUE(d->PageTurnMode());
    d->SetFramerate(60);
    EXPECT_EQ(d->ModifyEncFr(), 60u);
    EXPECT_EQ(d->FrameRate(), 60u);
}

// Statistics survive a new initialisation; the dump names the state.
TEST(PageDetection, StatisticsKeptAcrossInitAndDumped)
{
    Sequence s = SlideDeck(1920, 1080, 0);
    auto d = ExtRcPageDetection::Create(7);
    ASSERT_NE(d, nullptr);
    d->InitPageDetection(30, 8100);
    (void)Feed(*d, s, 10);
    EXPECT_EQ(d->SceneCount(1, MOTION_STATIC), 9u);
    d->InitPageDetection(30, 8100);
    EXPECT_EQ(d->SceneCount(1, MOTION_STATIC), 9u);
    std::string dump = d->GetPageDetectInfo();
    EXPECT_NE(dump.find(" --------External Rate Control [7]--------\r\n"), std::string::npos);
    EXPECT_NE(dump.find("m_DetectIdx 10        "), std::string::npos);
    EXPECT_NE(dump.find("bIsMoveVideo   1         "), std::string::npos);
}

} // namespace
