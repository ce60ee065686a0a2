// Sleeping: whole milliseconds, yields below one, no overflow on long sleeps (checked
// through the library's sleep seam), and real sleeps that last at least as asked.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "thread_seam.h"
#include "vyra_os_thread.h"

namespace {

std::vector<uint64_t> g_slept;
int g_yields = 0;

void RecordSleep(uint64_t ms) { g_slept.push_back(ms); }
void RecordYield() { ++g_yields; }

struct SleepCase {
    const char *name;
    std::function<void()> call;
    std::vector<uint64_t> slept; /* milliseconds asked of the platform */
    int yields;
};

class SleepArithmetic : public ::testing::TestWithParam<SleepCase> {
protected:
    void SetUp() override
    {
        // The recorders write to globals, so counts left by the previous row would spill into this
        // one.
        g_slept.clear();
        g_yields = 0;
        oldSleep_ = vyra::os_thread::SetSleepSeam(RecordSleep);
        oldYield_ = vyra::os_thread::SetYieldSeam(RecordYield);
    }
    void TearDown() override
    {
        vyra::os_thread::SetSleepSeam(oldSleep_);
        vyra::os_thread::SetYieldSeam(oldYield_);
    }

private:
    vyra::os_thread::SleepMsFn oldSleep_ = nullptr;
    vyra::os_thread::YieldFn oldYield_ = nullptr;
};

TEST_P(SleepArithmetic, AsksThePlatformForWholeMilliseconds)
{
    const SleepCase &c = GetParam();
    c.call();
    EXPECT_EQ(g_slept, c.slept);
    EXPECT_EQ(g_yields, c.yields);
}

// Microseconds are rounded down: 1999 gives one sleep of 1 ms, while 999 gives a yield and no
// sleep. Zero does neither. 5000000 s becomes 5000000000 ms, which needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, SleepArithmetic,
    ::testing::Values(
        SleepCase{"USleep0", [] { OsUSleep(0); }, {}, 0},
        SleepCase{"USleep1", [] { OsUSleep(1); }, {}, 1},
        SleepCase{"USleep999", [] { OsUSleep(999); }, {}, 1},
        SleepCase{"USleep1000", [] { OsUSleep(1000); }, {1}, 0},
        SleepCase{"USleep1999", [] { OsUSleep(1999); }, {1}, 0},
        SleepCase{"USleepMax", [] { OsUSleep(4294967295u); }, {4294967}, 0},
        SleepCase{"SleepMs0", [] { OsSleepMs(0); }, {}, 0},
        SleepCase{"SleepMs5", [] { OsSleepMs(5); }, {5}, 0},
        /* ms * 1000 passes 2^32 here: a 32-bit product would sleep about 705 s */
        SleepCase{"SleepMs5000000", [] { OsSleepMs(5000000); }, {5000000}, 0},
        SleepCase{"SleepMsMax", [] { OsSleepMs(4294967295u); }, {4294967295u}, 0},
        SleepCase{"Sleep0", [] { OsSleep(0); }, {}, 0},
        SleepCase{"Sleep2", [] { OsSleep(2); }, {2000}, 0},
        SleepCase{"Sleep5000000", [] { OsSleep(5000000); }, {5000000000ull}, 0}),
    [](const ::testing::TestParamInfo<SleepCase> &info) { return std::string(info.param.name); });

TEST(RealSleep, LastsAtLeastWhatWasAsked)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    OsSleepMs(5);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5));
    start = Clock::now();
    OsUSleep(2500);
    // The bound is 2 ms, not 2.5, because 2500 microseconds is cut to whole milliseconds.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2));
}

}  // namespace
