// Display parameter groups: ids from the one sequence of the library, views stored, copied
// and erased, and the recency order that SetParam keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "display_param_group.h"
#include "media_log_capture.h"

namespace {

constexpr uint32_t kScreen = 0x1050000;

TEST(DisplayParamGroup, NewViewsHaveTheDefaultsAndSetParamCopiesEveryField)
{
    DisplayParamGroup group;
    uint32_t id = group.RequestParamId(kScreen);
    const DisplayViewParam &stored = *group.GetDisplayParams().at(id);
    EXPECT_FALSE(stored.display);
    EXPECT_TRUE(stored.showVirtualWhenStopped);
    EXPECT_EQ(stored.type, 0x01880001u);
    EXPECT_EQ(stored.mode, 5u);
    EXPECT_EQ(stored.scale, 4u);
    EXPECT_EQ(stored.colorSpace, 4u);
    EXPECT_EQ(stored.level, 1);
    EXPECT_EQ(stored.priority, 0u);

    DisplayViewParam view;
    view.display = true;
    view.showVirtualWhenStopped = false;
    view.mirror = true;
    view.type = 0x1010000;
    view.id = 0x1010101;
    view.mode = 4;
    view.surface = 0x1234567890ull;
    view.rect = {-5, 7, 640, 360};
    view.scale = 2;
    view.angle = 90;
    view.colorSpace = 1;
    view.level = 3;
    view.extra = 77;
    view.priority = 5;  // overwritten by the recency order
    group.SetParam(id, view);
    EXPECT_TRUE(stored.display);
    EXPECT_FALSE(stored.showVirtualWhenStopped);
    EXPECT_TRUE(stored.mirror);
    EXPECT_EQ(stored.type, 0x1010000u);
    EXPECT_EQ(stored.id, 0x1010101u);
    EXPECT_EQ(stored.mode, 4u);
    EXPECT_EQ(stored.surface, 0x1234567890ull);
    EXPECT_EQ(stored.rect.x, -5);
    EXPECT_EQ(stored.rect.h, 360);
    EXPECT_EQ(stored.scale, 2u);
    EXPECT_EQ(stored.angle, 90u);
    EXPECT_EQ(stored.colorSpace, 1u);
    EXPECT_EQ(stored.level, 3);
    EXPECT_EQ(stored.extra, 77u);
    EXPECT_EQ(stored.priority, 0xFFFFFFFFu);

    group.FreeParamId(id);
    EXPECT_FALSE(group.CheckParamIdValid(id));
    group.FreeParamId(id);  // unknown: nothing
}

TEST(DisplayParamGroup, AnUnknownIdStoresNothingAndIsLogged)
{
    media_test::CaptureLog();
    DisplayParamGroup group;
    DisplayViewParam view;
    view.display = true;
    group.SetParam(0x0105fff0, view);
    EXPECT_TRUE(group.GetDisplayParams().empty());
    EXPECT_TRUE(media_test::Log().HasLine(
        media_test::Line(MediaLogger::ERROR, "SetParam", "DisplayParamGroup", "id[0x105fff0] no exist!")));
}

TEST(DisplayParamGroup, TheLastSetViewIsTheMostRecentAndOthersSinkToZero)
{
    DisplayParamGroup group;
    uint32_t a = group.RequestParamId(kScreen);
    uint32_t b = group.RequestParamId(kScreen);
    uint32_t never = group.RequestParamId(kScreen);
    auto priority = [&](uint32_t id) { return group.GetDisplayParams().at(id)->priority; };
    DisplayViewParam view;
    group.SetParam(a, view);
    group.SetParam(b, view);
    group.SetParam(a, view);
    EXPECT_EQ(priority(a), 0xFFFFFFFFu);
    EXPECT_EQ(priority(b), 0xFFFFFFFEu);
    EXPECT_EQ(priority(never), 0u);  // stays at 0
    group.UpdatePriority(b);
    EXPECT_EQ(priority(b), 0xFFFFFFFFu);
    EXPECT_EQ(priority(a), 0xFFFFFFFEu);

    // A higher level outranks any recency; the same level goes by recency.
    DisplayViewParam high;
    high.level = 2;
    high.priority = 0;
    DisplayViewParam recent;
    recent.priority = 0xFFFFFFFFu;
    EXPECT_TRUE(DisplayParamGroup::ComparePriority(high, recent));
    EXPECT_FALSE(DisplayParamGroup::ComparePriority(recent, high));
    DisplayViewParam older;
    older.priority = 0xFFFFFFFEu;
    EXPECT_TRUE(DisplayParamGroup::ComparePriority(recent, older));
    EXPECT_FALSE(DisplayParamGroup::ComparePriority(older, older));

    group.ClearDisplayParam();
    EXPECT_TRUE(group.GetDisplayParams().empty());
}

TEST(DisplayParamGroup, TheLowBitsWrapAndSkipIdsInUse)
{
    DisplayParamGroup group;
    // Hold the ids 0x...0000 and 0x...0001 of the next round of the sequence.
    uint32_t first = group.RequestParamId(kScreen);
    uint32_t low = first & 0xFFFFu;
    // Run the sequence up to just before the wrap.
    for (uint32_t n = low; n < 0xFFFFu; ++n) {
        (void)group.GenerateParamId(kScreen);
    }
    // The next id's low bits are 0: free, so it is handed out.
    uint32_t wrapped = group.RequestParamId(kScreen);
    EXPECT_EQ(wrapped, 0x01050000u);
    // Next round: the sequence reaches `first` again, which is in use and skipped.
    for (uint32_t n = 1; n < low; ++n) {
        (void)group.GenerateParamId(kScreen);
    }
    uint32_t next = group.RequestParamId(kScreen);
    EXPECT_EQ(next, first + 1);
    // Ids skipped in one group are free in another.
    std::set<uint32_t> ids;
    for (const auto &entry : group.GetDisplayParams()) {
        ids.insert(entry.first);
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{first, wrapped, next}));
}

} // namespace
