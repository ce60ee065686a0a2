// The picture trace: notes come back in the order taken with their keys, counted keys per point,
// nothing while off, and no more than the capacity however many are noted.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vyra_os_trace.h"

namespace {

std::vector<OsTraceEntry> ReadAll()
{
    std::vector<OsTraceEntry> v(OS_TRACE_CAPACITY);
    v.resize(OsTraceRead(v.data(), uint32_t(v.size())));
    return v;
}

TEST(OsTrace, NotesComeBackInOrderWithTheirKeysAndCountsPerPoint)
{
    OsTraceStart();
    OsTraceNote(OS_TRACE_SOCKET_IN, 3000u);
    OsTraceNote(OS_TRACE_DECODED, OS_TRACE_KEY_COUNT);
    OsTraceNote(OS_TRACE_PRESENTED, OS_TRACE_KEY_COUNT);
    OsTraceNote(OS_TRACE_DECODED, OS_TRACE_KEY_COUNT);
    OsTraceNote(OS_TRACE_POINTS, 1u);  // no such point: not kept
    OsTraceStop();
    OsTraceNote(OS_TRACE_SOCKET_IN, 6000u);  // off: not kept
    const std::vector<OsTraceEntry> v = ReadAll();
    ASSERT_EQ(v.size(), 4u);
    const uint32_t points[] = {OS_TRACE_SOCKET_IN, OS_TRACE_DECODED, OS_TRACE_PRESENTED, OS_TRACE_DECODED};
    const uint32_t keys[] = {3000u, 0u, 0u, 1u};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].point, points[i]) << i;
        EXPECT_EQ(v[i].key, keys[i]) << i;
        if (i > 0) {
            EXPECT_GE(v[i].atUs, v[i - 1].atUs) << i;
        }
    }
    EXPECT_EQ(OsTraceOn(), 0);
    OsTraceStart();  // a new start forgets and counts from 0 again
    EXPECT_EQ(OsTraceOn(), 1);
    OsTraceNote(OS_TRACE_DECODED, OS_TRACE_KEY_COUNT);
    const std::vector<OsTraceEntry> again = ReadAll();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].key, 0u);
    OsTraceStop();
}

TEST(OsTrace, ThreadsNoteAtOnceAndTheStoreKeepsAtMostItsCapacity)
{
    OsTraceStart();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (uint32_t i = 0; i < OS_TRACE_CAPACITY / 2u; ++i) {
                OsTraceNote(OS_TRACE_RENDER_IN, OS_TRACE_KEY_COUNT);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    OsTraceStop();
    const std::vector<OsTraceEntry> v = ReadAll();
    EXPECT_EQ(v.size(), size_t(OS_TRACE_CAPACITY));
    std::vector<bool> seen(OS_TRACE_CAPACITY * 2u, false);
    for (const OsTraceEntry &e : v) {
        ASSERT_LT(e.key, seen.size());
        EXPECT_FALSE(seen[e.key]) << e.key;  // each count is given once
        seen[e.key] = true;
    }
}

}  // namespace
