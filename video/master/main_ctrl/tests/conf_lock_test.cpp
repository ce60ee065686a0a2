// The conference lock of the main control: binary and not recursive. Debug builds abort when the
// thread that holds it takes it again; another thread only waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "buffer_queue_internal.h"
#include "conf_internal.h"
#include "vyra_video_main_ctrl.h"

namespace {

#ifndef NDEBUG
constexpr bool kOwnerChecked = true;
#else
constexpr bool kOwnerChecked = false;
#endif

void TakeTwice(bool timed)
{
    JBXV_InitMcSemaphore();
    JBXV_sm_p(&m_stJbxvMcConfSem);
    if (timed) {
        (void)JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 1u);
    } else {
        JBXV_sm_p(&m_stJbxvMcConfSem);
    }
}

TEST(ConfLockDeathTest, HolderTakingItAgainAborts)
{
    if (!kOwnerChecked) {
        GTEST_SKIP() << "the owner check is a debug-build check";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        bool timed;
    };
    const Case cases[] = {{"plain take", false}, {"timed take", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(TakeTwice(c.timed), "m_stJbxvMcConfSem taken again by the thread that holds it");
    }
}

TEST(ConfLockTest, OtherThreadWaitsAndReleaseClearsTheHolder)
{
    JBXV_InitMcSemaphore();
    JBXV_sm_p(&m_stJbxvMcConfSem);
    std::atomic<int> got{-1};
    // Another thread is refused while the lock is held, without any abort.
    std::thread other([&] { got = JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 1u); });
    other.join();
    EXPECT_EQ(got.load(), 0);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    // Given back and taken again by the same thread: no re-entry.
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 1000u), 1);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    // Taken on one thread and given back on another: the holder mark goes with the release.
    std::thread taker([] { JBXV_sm_p(&m_stJbxvMcConfSem); });
    taker.join();
    JBXV_sm_v(&m_stJbxvMcConfSem);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    // The capture lock is not checked: a timed second take by its holder just fails.
    JBXV_sm_p(&m_stJbxvMcCapSem);
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcCapSem, 1u), 0);
    JBXV_sm_v(&m_stJbxvMcCapSem);
}

}  // namespace
