// The callback table: a callback is kept once, and a full table keeps what it has.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <utility>

#include "fake_diag_service.h"
#include "vyra_om_diag_client.h"

namespace {

std::atomic<int> g_calls[22];

template <int N>
void Counting(uint32_t, uint32_t, uint32_t, const void *)
{
    ++g_calls[N];
}

template <int... N>
constexpr std::array<DiagNotifyCallback, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>)
{
    return {Counting<N>...};
}

TEST(DiagCallbacks, SameCallbackTwiceIsCalledOnceAndTheTwentyFirstIsRefused)
{
    // The environment's recorder holds entry 0; 19 more fill the table.
    const auto table = MakeTable(std::make_integer_sequence<int, 21>());
    VyraOmDiagNotifyCallback(nullptr);  // takes no entry
    VyraOmDiagNotifyCallback(table[0]);
    VyraOmDiagNotifyCallback(table[0]);
    for (int i = 1; i < 19; ++i) {
        VyraOmDiagNotifyCallback(table[i]);
    }
    diagtest::ClearLog();
    VyraOmDiagNotifyCallback(table[19]);
    EXPECT_TRUE(diagtest::Logged("VyraOmDiagNotifyCallback table is full, callback refused"));
    diagtest::ClearLog();
    VyraOmDiagNotifyCallback(table[0]);  // a known one is still accepted
    EXPECT_FALSE(diagtest::Logged("VyraOmDiagNotifyCallback table is full, callback refused"));

    diagtest::ClearNotices();
    const uint32_t payload = 9;
    diagtest::Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_1, &payload, 4);
    ASSERT_TRUE(diagtest::WaitFor([] { return !diagtest::Notices().empty(); }));
    ASSERT_TRUE(diagtest::WaitFor([] { return g_calls[18].load() == 1; }));
    EXPECT_EQ(g_calls[0].load(), 1);   // registered three times, called once
    EXPECT_EQ(g_calls[19].load(), 0);  // refused
    EXPECT_EQ(diagtest::Notices().size(), 1u);  // entry 0 kept its callback
}

}  // namespace
