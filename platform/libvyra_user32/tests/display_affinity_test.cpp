// The affinity table: set, read back, forget, refuse, and readers on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vyra_user32.h"

namespace {

// Checks the affinity calls through the public header alone: a window's value can be set, read
// back and forgotten, bad arguments are refused, and concurrent readers never get a value that was
// not written. The table outlives each test, so the tests use separate window ids and put back
// WDA_NONE where they recorded something.
TEST(DisplayAffinity, RecordsReadsAndForgets)
{
    // 99 is no valid affinity, so reading WDA_NONE proves the call wrote the result even for an
    // unrecorded window.
    uint32_t a = 99;
    ASSERT_EQ(1, GetWindowDisplayAffinity(0x400001, &a));
    EXPECT_EQ(WDA_NONE, a);
    ASSERT_EQ(1, SetWindowDisplayAffinity(0x400001, WDA_EXCLUDEFROMCAPTURE));
    ASSERT_EQ(1, SetWindowDisplayAffinity(0x400002, WDA_MONITOR));
    ASSERT_EQ(1, GetWindowDisplayAffinity(0x400001, &a));
    EXPECT_EQ(WDA_EXCLUDEFROMCAPTURE, a);
    ASSERT_EQ(1, GetWindowDisplayAffinity(0x400002, &a));
    EXPECT_EQ(WDA_MONITOR, a);
    ASSERT_EQ(1, SetWindowDisplayAffinity(0x400001, WDA_NONE));
    ASSERT_EQ(1, GetWindowDisplayAffinity(0x400001, &a));
    EXPECT_EQ(WDA_NONE, a);
    // Forgetting one window must leave the other's entry alone.
    ASSERT_EQ(1, GetWindowDisplayAffinity(0x400002, &a));
    EXPECT_EQ(WDA_MONITOR, a);
    SetWindowDisplayAffinity(0x400002, WDA_NONE);
}

TEST(DisplayAffinity, RefusesBadArguments)
{
    struct Case {
        uint64_t window;
        uint32_t affinity;
    };
    // 0x10 is one bit of WDA_EXCLUDEFROMCAPTURE (0x11), so its refusal shows that values are
    // compared whole and not as bit masks.
    for (const Case &c : {Case{0, WDA_EXCLUDEFROMCAPTURE}, Case{0x500001, 0x10}, Case{0x500001, 0x2},
                          Case{0x500001, 0xFFFFFFFF}}) {
        EXPECT_EQ(0, SetWindowDisplayAffinity(c.window, c.affinity)) << c.window << " " << c.affinity;
    }
    uint32_t a = 7;
    EXPECT_EQ(1, GetWindowDisplayAffinity(0x500001, &a));
    EXPECT_EQ(WDA_NONE, a); // nothing was recorded by the refused calls
    EXPECT_EQ(0, GetWindowDisplayAffinity(0, &a));
    EXPECT_EQ(0, GetWindowDisplayAffinity(0x500001, nullptr));
}

TEST(DisplayAffinity, ReadersOnOtherThreadsSeeWholeValues)
{
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                uint32_t a = 0;
                GetWindowDisplayAffinity(0x600001, &a);
                // Both values the writer alternates between are fine at any moment; anything else
                // is a torn or foreign read.
                if (a != WDA_NONE && a != WDA_EXCLUDEFROMCAPTURE) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        // Even i excludes and odd i forgets; the last i, 19999, is odd, so this window ends
        // forgotten and needs no cleanup.
        SetWindowDisplayAffinity(0x600001, i % 2 ? WDA_NONE : WDA_EXCLUDEFROMCAPTURE);
        SetWindowDisplayAffinity(0x700000 + i, WDA_EXCLUDEFROMCAPTURE); // grows the table under the readers
    }
    // Must come before the joins, or the readers would loop forever.
    stop = true;
    for (auto &t : readers) {
        t.join();
    }
    EXPECT_EQ(0, bad.load());
    for (int i = 0; i < 20000; ++i) {
        SetWindowDisplayAffinity(0x700000 + i, WDA_NONE);
    }
}

}  // namespace
