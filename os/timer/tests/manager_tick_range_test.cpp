/* Timer manager start: a tick below 1 ms or above a day is refused with the manager's
 * error and leaves it unstarted. Each case runs in a fresh process, where the manager has
 * not been started yet. */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <unistd.h>

#include "timer_seam.h"
#include "vyra_os_timer.h"

namespace {

struct TickCase {
    const char *what;
    int32_t sec;
    int32_t usec;
    int32_t result;          /* of the first start */
    uint32_t periodMs;       /* in force after it (valid starts only) */
};

const TickCase kCases[] = {
    {"zero", 0, 0, -1, 0},
    {"below one millisecond", 0, 999, -1, 0},
    {"one millisecond", 0, 1000, 0, 1},
    {"the usual ten milliseconds", 0, 10000, 0, 10},
    {"exactly a day", 86400, 0, 0, 86400000},
    {"a day and a millisecond", 86400, 1000, -1, 0},
    {"seconds that overflow in milliseconds", 4294968, 0, -1, 0},
    {"largest seconds", INT32_MAX, 0, -1, 0},
    {"negative seconds", -1, 2000000, -1, 0},
    {"negative microseconds", 1, -1000, -1, 0},
};

class TickRangeTest : public ::testing::TestWithParam<TickCase> {};

[[noreturn]] void StartOnce(const TickCase &c) {
    int32_t rc = OsTmrManagerInit(c.sec, c.usec, 0);
    bool ok = rc == c.result;
    if (c.result == 0) {
        ok = ok && vyra_timer::ManagerPeriodMsForTest() == c.periodMs &&
             vyra_timer::ManagerConsumerRunningForTest();
    } else {
        /* refused: nothing started, and a valid start afterwards still fixes the tick */
        OsTmrInfo info{};
        info.interval10Ms = 1;
        info.callback = [](OsTmrInfo *) -> int32_t { return 0; };
        void *h = nullptr;
        ok = ok && !vyra_timer::ManagerConsumerRunningForTest() && OsTmrCreate(&info, &h) == -1;
        ok = ok && OsTmrManagerInit(0, 20000, 0) == 0 && vyra_timer::ManagerPeriodMsForTest() == 20;
    }
    std::fprintf(stderr, "%s: result %d\n", c.what, rc);
    _exit(ok ? 0 : 1);
}

TEST_P(TickRangeTest, OnlyATickFromOneMillisecondToOneDayStartsTheManager) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartOnce(GetParam()), ::testing::ExitedWithCode(0), "") << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Ticks, TickRangeTest, ::testing::ValuesIn(kCases));

}  // namespace
