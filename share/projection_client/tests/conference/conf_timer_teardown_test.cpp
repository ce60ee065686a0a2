// Timer callbacks against the end of their record: a heartbeat already running when the control
// record is retired finishes with the record before it goes, never after.
#include <atomic>
#include <cstring>
#include <thread>

#include "conf_support.h"
#include "ctrl_channel.h"
#include "vyra_test_wait.h"

using namespace conftest;

namespace {

std::atomic<bool> g_tickHeld{false};
std::atomic<bool> g_retireWaits{false};
std::atomic<bool> g_uninitDone{false};

// Holds the heartbeat at its miss line until the record's end either waits for it or is over.
void HoldTickAtItsLogLine(const char *text)
{
    if (std::strstr(text, "waiting for a running timer callback") != nullptr) {
        g_retireWaits = true;
        return;
    }
    if (std::strstr(text, "Not receive the response of heart beat") != nullptr) {
        g_tickHeld = true;
        (void)vyra::test::WaitFor([] { return g_retireWaits.load() || g_uninitDone.load(); }, 20000);
    }
}

class TimerTeardown : public ConfTest {};

TEST_F(TimerTeardown, RunningHeartbeatFinishesBeforeTheRecordGoes)
{
    g_tickHeld = false;
    g_retireWaits = false;
    g_uninitDone = false;
    M()->established.store(1u);
    M()->heartAcked.store(0u);
    M()->heartMissCount.store(0u);
    projtest::SetLineWatch(HoldTickAtItsLogLine);
    std::thread end([] {
        (void)vyra::test::WaitFor([] { return g_tickHeld.load(); }, 20000);
        ProjectionClientTcpUninit();
        g_uninitDone = true;
    });
    ProjectionClientCtrlSeamHeartbeatTick();  // as the timer service runs it
    end.join();
    projtest::SetLineWatch(nullptr);
    EXPECT_TRUE(g_tickHeld.load());
    EXPECT_TRUE(g_retireWaits.load());
    EXPECT_EQ(ProjectionClientGetTcpClientGlbMngr(), nullptr);
    // A tick that comes after the end finds no record and does nothing.
    ProjectionClientCtrlSeamHeartbeatTick();
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);  // the engine's own end expects a record
}

}  // namespace
