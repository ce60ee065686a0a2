// Many threads logging at once, and the bound on lines waiting for the writer.
#include "log_test_util.h"

#include <thread>

namespace {

using logtest::CountOf;
using logtest::LogTest;
using logtest::ReadFile;
using logtest::SplitLines;
using logtest::TextOf;

class ConcurrencyTest : public LogTest {};

TEST_F(ConcurrencyTest, EightThreadsLoseNoLineAndCountsFollowFileOrder)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    // Keep every line in one file and let nothing wait long enough to be dropped.
    logger_->SetRotateLimitForTest(1ull << 32);
    logger_->SetPendingLimitForTest(kThreads * kLines + 1);
    const uint64_t droppedBefore = logger_->DroppedLinesForTest();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                OsLogPrintf(3, "OS_MSG", "t=%d i=%d", t, i);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    Drain();
    EXPECT_EQ(logger_->DroppedLinesForTest(), droppedBefore);

    std::vector<int> next(kThreads, 0);
    unsigned long long lastCount = 0;
    int total = 0;
    for (const std::string &line : SplitLines(ReadFile(LogFile()))) {
        std::string text = TextOf(line);
        int t = -1;
        int i = -1;
        if (std::sscanf(text.c_str(), "t=%d i=%d", &t, &i) != 2) {
            continue;
        }
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order: " << line;
        ++next[t];
        unsigned long long count = CountOf(line);
        if (total > 0) {
            ASSERT_EQ(count, lastCount + 1) << line; // unique, increasing, no gap
        }
        lastCount = count;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kLines) << "thread " << t;
    }
}

TEST_F(ConcurrencyTest, StalledWriterDropsOldestWaitingLinesAndCountsThem)
{
    const uint64_t droppedBefore = logger_->DroppedLinesForTest();
    logger_->HoldWriterForTest(true);
    const int extra = 7;
    const int lines = static_cast<int>(OS_LOG_PENDING_MAX) + extra;
    for (int i = 0; i < lines; ++i) {
        OsLogPrintf(3, "OS_MSG", "held %d", i);
    }
    EXPECT_EQ(logger_->DroppedLinesForTest() - droppedBefore, static_cast<uint64_t>(extra));

    testing::internal::CaptureStderr();
    logger_->HoldWriterForTest(false);
    Drain();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warn: os log dropped 7 waiting lines\n"), std::string::npos) << err;

    std::vector<int> seen;
    for (const std::string &line : SplitLines(ReadFile(LogFile()))) {
        int i = -1;
        if (std::sscanf(TextOf(line).c_str(), "held %d", &i) == 1) {
            seen.push_back(i);
        }
    }
    ASSERT_EQ(seen.size(), OS_LOG_PENDING_MAX);
    EXPECT_EQ(seen.front(), extra); // the oldest went
    EXPECT_EQ(seen.back(), lines - 1);
}

} // namespace
