// The no-stream watchdog of a desktop input on the test's own clock: the watchdog's sleeps move
// the clock, so five seconds pass in a few hundred polls.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "virtual_vi_node.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"

namespace {

struct WatchdogClock {
    std::mutex mutex;
    std::condition_variable cond;
    bool armed = false;
    std::atomic<uint64_t> now{100000};
    int systemOs = 1;
    uint64_t frameAt = 0; // clock time at which the input sends its first frame
    uint64_t armAt = 0;   // clock time at which the input's check is switched on (0: never)
    VirtualViNode *node = nullptr;
    std::vector<std::pair<unsigned, uint64_t>> reports; // status, time
};
WatchdogClock *g_watchdogClock = nullptr;

uint64_t WatchdogNowNs()
{
    return g_watchdogClock->now.load() * 1000000u;
}

void WatchdogSleep(uint32_t ms)
{
    WatchdogClock &clock = *g_watchdogClock;
    {
        std::unique_lock<std::mutex> lock(clock.mutex);
        clock.cond.wait(lock, [&] { return clock.armed; });
    }
    uint64_t now = clock.now.fetch_add(ms) + ms;
    if (clock.frameAt != 0 && now >= clock.frameAt) {
        clock.frameAt = 0;
        clock.node->BufferOut();
    }
    if (clock.armAt != 0 && now >= clock.armAt) {
        clock.armAt = 0;
        clock.node->StartCheckNoStream();
    }
}

int WatchdogSystemOs()
{
    return g_watchdogClock->systemOs;
}

void WatchdogReport(unsigned id, unsigned status)
{
    (void)id;
    g_watchdogClock->reports.emplace_back(status, g_watchdogClock->now.load());
}

const VlinkClockSeam kWatchdogSeam = {WatchdogNowNs, WatchdogSleep, WatchdogSystemOs};

} // namespace

TEST(VlinkWatchdog, ReportsAnInputWithoutAFirstFrameOnceAfterItsThreshold)
{
    struct Case {
        const char *name;
        int systemOs;
        bool check;
        uint64_t frameAfterMs; // 0: never (the case ends at 20 s)
        int predecessorMsBefore; // < 0: none; else a codec-1 input of the same id closed that long before
        bool reported;
        uint64_t armAfterMs = 0; // StartCheckNoStream that long after the start (0: never)
    };
    const Case cases[] = {
        {"no frame", 1, true, 0, -1, true},
        {"frame at 4 s", 1, true, 4000, -1, false},
        {"not checking", 1, false, 0, -1, false},
        {"checking from 3 s", 1, false, 0, -1, true, 3000},
        {"kind 4 only logs", 4, true, 3000, -1, false},
        {"kind 2 replacement within 500 ms", 2, true, 0, 400, false},
        {"kind 2 replacement after 600 ms", 2, true, 0, 600, true},
    };
    for (const Case &c : cases) {
        WatchdogClock clock;
        clock.systemOs = c.systemOs;
        g_watchdogClock = &clock;
        VlinkSeamSetClock(&kWatchdogSeam);
        VlinkLogCapture log;
        const uint64_t start = clock.now.load();
        if (c.predecessorMsBefore >= 0) {
            VlinkSetLastClosedInput({start - uint64_t(c.predecessorMsBefore), 1, 60});
        } else {
            VlinkSetLastClosedInput({0, 0, 0});
        }
        {
            VirtualViNode node(60, c.check);
            ASSERT_TRUE(node.IsUsable());
            node.SetCodecType(0);
            ViDevInfo info{};
            info.imgNo = 60;
            info.width = 1920;
            info.height = 1080;
            info.frameRate = 30;
            info.openResultNotify = WatchdogReport;
            ASSERT_EQ(node.SetParam(info), 0);
            clock.node = &node;
            clock.frameAt = start + (c.frameAfterMs != 0 ? c.frameAfterMs : 20000);
            clock.armAt = c.armAfterMs != 0 ? start + c.armAfterMs : 0;
            {
                std::lock_guard<std::mutex> lock(clock.mutex);
                clock.armed = true;
            }
            clock.cond.notify_all();
            // The watchdog moves the clock itself; it ends by a report, a frame or giving up.
            while (node.IsWaiting()) {
                std::this_thread::yield();
            }
        } // joins the watchdog
        VlinkSeamSetClock(nullptr);
        ASSERT_EQ(clock.reports.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(clock.reports[0].first, 3u);
            // Counted from the start, or from the moment the check was switched on.
            uint64_t threshold = (c.systemOs == 4 ? 2000 : 5000) + c.armAfterMs;
            EXPECT_GE(clock.reports[0].second - start, threshold) << c.name;
            EXPECT_LT(clock.reports[0].second - start, threshold + 2 * VirtualViNode::kNoStreamPollMs) << c.name;
            EXPECT_TRUE(log.Has("Report no frame error!")) << c.name;
        }
        if (c.systemOs == 4) {
            EXPECT_GT(log.Count("no stream!"), 10u);
        }
        if (c.predecessorMsBefore == 400) {
            EXPECT_TRUE(log.Has("no frame error! but not report!"));
        }
        // The closed input is recorded for its successor.
        VlinkLastClosedInput closed = VlinkGetLastClosedInput();
        EXPECT_EQ(closed.uniqueId, 60u);
        EXPECT_EQ(closed.codecType, 0u);
        g_watchdogClock = nullptr;
    }
}

TEST(VlinkWatchdog, ClosedInputRecordIsWrittenAndReadFromManyThreads)
{
    VlinkSetLastClosedInput({0, 0, 0});
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            VlinkLastClosedInput closed = VlinkGetLastClosedInput();
            // A record is written whole: id and codec type always belong together.
            if (closed.uniqueId != 0) {
                EXPECT_EQ(closed.codecType, closed.uniqueId - 70);
            }
        }
    });
    std::vector<std::thread> closers;
    for (uint32_t t = 0; t < 4; ++t) {
        closers.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                VirtualViNode node(70 + t, false);
                node.SetCodecType(t);
                ViDevInfo info{};
                info.width = 640;
                info.height = 360;
                ASSERT_EQ(node.SetParam(info), 0);
            }
        });
    }
    for (std::thread &t : closers) {
        t.join();
    }
    done.store(true);
    reader.join();
    EXPECT_GE(VlinkGetLastClosedInput().uniqueId, 70u);
}

TEST(VlinkWatchdog, AnInputWhoseWatchdogCannotStartRefusesItsParameters)
{
    VlinkLogCapture log;
    VlinkSeamRefuseWatchdog(true);
    VirtualViNode node(80, true);
    VlinkSeamRefuseWatchdog(false);
    EXPECT_FALSE(node.IsUsable());
    ViDevInfo info{};
    info.width = 640;
    info.height = 360;
    EXPECT_EQ(node.SetParam(info), 1);
    EXPECT_TRUE(log.Has("[80] no-stream watchdog cannot be started"));
}
