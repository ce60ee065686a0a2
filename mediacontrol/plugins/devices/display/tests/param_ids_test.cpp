// The one id sequence of the display library in a fresh process: it starts at 1 and every group
// of the process draws from it. The program holds this test only, so nothing drew before it.
#include <gtest/gtest.h>

#include <cstdint>

#include "display_param_group.h"

namespace {

constexpr uint32_t kScreen = 0x1050000;

TEST(DisplayParamGroupFresh, IdsComeFromOneSequenceForEveryGroup)
{
    // A repeated run in the same process continues the sequence where the last one left it.
    static uint32_t base = 0x01050000u;
    DisplayParamGroup a;
    DisplayParamGroup b;
    // Only the upper 16 bits of the media type count.
    EXPECT_EQ(a.RequestParamId(kScreen | 0x1234), base + 1);
    EXPECT_EQ(b.RequestParamId(kScreen), base + 2);
    // Generating advances the sequence too and stores nothing.
    uint32_t generated = a.GenerateParamId(kScreen);
    EXPECT_EQ(generated, base + 3);
    EXPECT_FALSE(a.CheckParamIdValid(generated));
    uint32_t requested = a.RequestParamId(kScreen);
    EXPECT_EQ(requested, base + 4);
    base = requested;
    EXPECT_TRUE(a.CheckParamIdValid(requested));
    EXPECT_FALSE(b.CheckParamIdValid(requested));
}

} // namespace
