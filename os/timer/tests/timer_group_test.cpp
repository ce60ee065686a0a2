/* Timer groups: relative timers that share one callback, and their result codes. */
#include <gtest/gtest.h>

#include "petimer_fixture.h"

using namespace timer_test;

namespace {

struct GroupCall {
    uint32_t index;
    uintptr_t value;
};
std::mutex g_groupLock;
std::vector<GroupCall> g_groupCalls;

void GroupCallback(uint32_t index, uintptr_t value) {
    std::lock_guard<std::mutex> lk(g_groupLock);
    g_groupCalls.push_back({index, value});
}

size_t CallsFor(uint32_t index) {
    std::lock_guard<std::mutex> lk(g_groupLock);
    size_t n = 0;
    for (auto &c : g_groupCalls) {
        n += c.index == index ? 1 : 0;
    }
    return n;
}

class GroupTest : public PetimerTest {
protected:
    void SetUp() override {
        PetimerTest::SetUp();
        std::lock_guard<std::mutex> lk(g_groupLock);
        g_groupCalls.clear();
    }
};

TEST_F(GroupTest, InitRefusesWithItsCodes) {
    RelTimerGrp *g = nullptr;
    EXPECT_EQ(0x80030001u, OsInitReltimerGrp(nullptr, 2, GroupCallback));
    EXPECT_EQ(0x80030005u, OsInitReltimerGrp(&g, 2, nullptr));
    EXPECT_EQ(0x80030003u, OsInitReltimerGrp(&g, OS_TIMER_MAX_NUM + 1, GroupCallback));
    EXPECT_EQ(nullptr, g);
    ASSERT_EQ(0u, OsInitReltimerGrp(&g, 3, GroupCallback));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(3u, g->itemCount);
    EXPECT_EQ(1u, g->valid);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, g->items[i].running);
        EXPECT_EQ(reinterpret_cast<void *>(GroupCallback), reinterpret_cast<void *>(g->items[i].callback));
    }
    EXPECT_EQ(0u, OsFreeRelTimerGrp(g));
    Step(1);
}

TEST_F(GroupTest, ItemsRunThePeriodicGroupCallbackWithTheirIndexAndValue) {
    RelTimerGrp *g = nullptr;
    ASSERT_EQ(0u, OsInitReltimerGrp(&g, 3, GroupCallback));
    uint32_t live = vyra_timer::RelTimerLiveCountForTest();
    ASSERT_EQ(0u, OsStartRelTimerofGrp(g, 1, 20, 77, 0));
    ASSERT_EQ(0u, OsStartRelTimerofGrp(g, 2, 40, 88, 1));
    EXPECT_EQ(live + 2, vyra_timer::RelTimerLiveCountForTest());
    EXPECT_EQ(0u, OsStartRelTimerofGrp(g, 1, 500, 99, 0)) << "a running item stays as it is";
    EXPECT_EQ(live + 2, vyra_timer::RelTimerLiveCountForTest());
    EXPECT_EQ(77u, g->items[1].userValue);
    Step(31);   /* item 1: every 3 ticks (20 ms + re-arm), item 2: every 5 */
    EXPECT_EQ(10u, CallsFor(1));
    EXPECT_EQ(6u, CallsFor(2));
    EXPECT_EQ(0u, CallsFor(0));
    {
        std::lock_guard<std::mutex> lk(g_groupLock);
        for (auto &c : g_groupCalls) {
            EXPECT_EQ(c.index == 1 ? 77u : 88u, c.value);
        }
    }
    ASSERT_EQ(0u, OsStopRelTimerofGrp(g, 1));
    EXPECT_EQ(0u, g->items[1].running);
    size_t before = CallsFor(1);
    Step(20);
    EXPECT_EQ(before, CallsFor(1));
    EXPECT_GT(CallsFor(2), 6u);
    ASSERT_EQ(0u, OsFreeRelTimerGrp(g));
    EXPECT_EQ(0u, g->valid);
    EXPECT_EQ((uintptr_t)-1, g->items[2].userValue);
    EXPECT_EQ(0u, g->items[2].running);
    size_t after = CallsFor(2);
    Step(20);   /* the group's memory goes with the next tasklets */
    EXPECT_EQ(after, CallsFor(2));
    EXPECT_EQ(live, vyra_timer::RelTimerLiveCountForTest());
}

TEST_F(GroupTest, StartStopAndFreeRefuseWithTheirCodes) {
    RelTimerGrp *g = nullptr;
    ASSERT_EQ(0u, OsInitReltimerGrp(&g, 2, GroupCallback));
    RelTimerGrp invalid{};
    invalid.itemCount = 2;
    invalid.items = g->items;
    struct {
        const char *name;
        uint32_t got;
        uint32_t want;
    } cases[] = {
        {"start null", OsStartRelTimerofGrp(nullptr, 0, 10, 1, 0), 0x80030006u},
        {"start invalid", OsStartRelTimerofGrp(&invalid, 0, 10, 1, 0), 0x80030006u},
        {"start index", OsStartRelTimerofGrp(g, 2, 10, 1, 0), 0x80030008u},
        {"start mode", OsStartRelTimerofGrp(g, 0, 10, 1, 2), 0x80030009u},
        {"stop null", OsStopRelTimerofGrp(nullptr, 0), 0x8003000Bu},
        {"stop invalid", OsStopRelTimerofGrp(&invalid, 0), 0x8003000Cu},
        {"stop index", OsStopRelTimerofGrp(g, 5), 0x8003000Du},
        {"stop idle", OsStopRelTimerofGrp(g, 0), 0x8003000Fu},
        {"free null", OsFreeRelTimerGrp(nullptr), 0x80030010u},
        {"free invalid", OsFreeRelTimerGrp(&invalid), 0x80030011u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, c.got) << c.name;
    }
    EXPECT_EQ(0u, g->items[0].running);
    ASSERT_EQ(0u, OsFreeRelTimerGrp(g));
    Step(1);
}

}  // namespace
