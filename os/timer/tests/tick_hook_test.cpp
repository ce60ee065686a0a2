/* Tick hooks of the relative/absolute timer service: every hook that is due in a round
 * runs, however many are registered. */
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "petimer_fixture.h"

using namespace timer_test;

namespace {

constexpr size_t kHooks = 12;   /* beside the service's own two and the fixture's counter */
std::array<std::atomic<uint32_t>, kHooks> g_hookTicks;

template <size_t N>
void Hook(uint32_t ticks) { g_hookTicks[N] += ticks; }

template <size_t... N>
constexpr std::array<PetimerHookFunc, kHooks> MakeHooks(std::index_sequence<N...>) {
    return {Hook<N>...};
}
constexpr std::array<PetimerHookFunc, kHooks> kHookFuncs = MakeHooks(std::make_index_sequence<kHooks>{});

class TickHookTest : public PetimerTest {
protected:
    void TearDown() override {
        for (PetimerHookFunc f : kHookFuncs) {
            PetimerDeregisterTickhook(f);
        }
        PetimerTest::TearDown();
    }
};

TEST_F(TickHookTest, EveryDueHookRunsInEachRound) {
    for (size_t i = 0; i < kHooks; ++i) {
        g_hookTicks[i] = 0;
        /* periods 1 and 2 alternate: in the second round every hook is due at once */
        ASSERT_EQ(0, PetimerRegisterTickhook(kHookFuncs[i], i % 2 == 0 ? 1 : 2));
    }
    uint32_t before = g_ticks.load();
    Step(4);
    EXPECT_EQ(before + 4, g_ticks.load());
    for (size_t i = 0; i < kHooks; ++i) {
        EXPECT_EQ(4u, g_hookTicks[i].load()) << "hook " << i;
    }
}

}  // namespace
