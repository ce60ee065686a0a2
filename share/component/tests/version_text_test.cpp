// Version texts compared by their numeric components, not as text.
#include <gtest/gtest.h>

#include "PublicMethod.h"

namespace {

// Feeds pairs of version texts to PublicMethod::compareVersion and checks which side counts as
// newer.
TEST(VersionText, ComparedComponentByComponentAsNumbers)
{
    // Missing components count as 0, as does the x in 2.x.1; outer spaces are ignored.
    const struct {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {{"3.10.0.0", "3.9.0.0", 1}, {"3.9.0.0", "3.10.0.0", -1}, {"1.2", "1.2.0.0", 0},
                 {"1.2.0.1", "1.2", 1},      {"0.0.0.0", "0.0.0.0", 0},   {"10.0", "9.99.99", 1},
                 {"", "0.0.0.0", 0},         {"2.x.1", "2.0.1", 0},        {" 1.0.0.2 ", "1.0.0.10", -1}};
    for (const auto &c : cases) {
        const int r = PublicMethod::compareVersion(c.a, c.b);
        // Only the sign matters: -3 would become 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
