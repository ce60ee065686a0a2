// The pausable worker thread with real threads: pause, resume, stop (also from inside a pass),
// restart, the cut-short wait, a stress of the controls, and its log records.
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include <fstream>

#include <QElapsedTimer>
#include <QMetaMethod>

#include <atomic>
#include <chrono>

#include "AccompanyingThread.h"
#include "diagnosis_test_util.h"
#include "vyra_test_threads.h"

using diagtest::WaitFor;

namespace {

// Counts its passes; each pass optionally stops the thread and then waits its slices.
class CountingThread : public QVThread {
public:
    explicit CountingThread(int slices = 1) : slices_(slices) { setObjectName("counting"); }
    ~CountingThread() override
    {
        stop();
        wait();
    }
    std::atomic<int> passes{0};
    std::atomic<bool> stopInside{false};
    std::atomic<bool> afterStopRan{false};
    std::atomic<qint64> sleepEndedMs{-1};
    std::atomic<long> tid{0};
    QElapsedTimer clock;
    bool pauseFlag() const { return m_isPause.load(); }
    bool stopFlag() const { return m_isStop.load(); }

protected:
    void process() override
    {
        tid.store(static_cast<long>(::syscall(SYS_gettid)));
        passes.fetch_add(1);
        if (stopInside.load()) {
            stop();
            afterStopRan.store(true); // the rest of the pass still runs
        }
        interruptibleSleep(slices_);
        sleepEndedMs.store(clock.isValid() ? clock.elapsed() : -1);
    }

private:
    int slices_;
};

using vyra::test::VoluntarySwitches;

// The pause between items is one wait: the thread does not wake every 100 ms slice of it, and a
// stop still ends it at once.
TEST(QVThreadTest, TheWaitBetweenPassesDoesNotWakeEverySlice)
{
    CountingThread t(600);
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() == 1 && t.tid.load() != 0; }));
    const long tid = t.tid.load();
    const long before = VoluntarySwitches(tid);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long woke = VoluntarySwitches(tid) - before;
    EXPECT_LE(woke, 2) << "woke " << woke << " times in a second of waiting";
    EXPECT_EQ(t.passes.load(), 1);
    t.stop();
    ASSERT_TRUE(t.wait(20000));
}

TEST(QVThreadTest, PauseBeforeStartHasNoEffect)
{
    CountingThread t;
    t.pause();
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= 3; }));
    EXPECT_FALSE(t.pauseFlag());
}

TEST(QVThreadTest, PauseHoldsAfterThePassAndResumeGoesOn)
{
    CountingThread t(10);
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= 1; }));
    t.pause();
    // The pass's wait ends early and no further pass begins.
    const int held = t.passes.load();
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(10);
    }
    EXPECT_LE(t.passes.load(), held + 1);
    const int frozen = t.passes.load();
    QThread::msleep(300);
    EXPECT_EQ(t.passes.load(), frozen);
    t.resume();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() > frozen; }));
}

TEST(QVThreadTest, StopWhilePausedEndsWithoutAnotherPass)
{
    CountingThread t(1);
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= 1; }));
    t.pause();
    QThread::msleep(250);
    const int frozen = t.passes.load();
    t.stop();
    ASSERT_TRUE(t.wait(5000));
    EXPECT_EQ(t.passes.load(), frozen);
    EXPECT_FALSE(t.pauseFlag());
    EXPECT_FALSE(t.stopFlag());
    EXPECT_TRUE(t.isFinished());
}

TEST(QVThreadTest, StopFromInsideTheRunningPass)
{
    CountingThread t(0);
    t.stopInside = true;
    t.start();
    ASSERT_TRUE(t.wait(5000));
    EXPECT_EQ(t.passes.load(), 1);
    EXPECT_TRUE(t.afterStopRan.load());
    EXPECT_FALSE(t.stopFlag());
}

TEST(QVThreadTest, RestartAfterStopRunsFreshPasses)
{
    CountingThread t(1);
    for (int round = 0; round < 3; ++round) {
        const int before = t.passes.load();
        t.start();
        ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= before + 2; }));
        t.stop();
        ASSERT_TRUE(t.wait(5000));
        EXPECT_FALSE(t.stopFlag());
    }
}

TEST(QVThreadTest, InterruptibleSleepEndsSoonAfterAStop)
{
    CountingThread t(10);
    t.clock.start();
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= 1; }));
    QThread::msleep(200);
    const qint64 stopAt = t.clock.elapsed();
    t.stop();
    ASSERT_TRUE(t.wait(5000));
    // The wait of ten slices ended right after the stop, not a second after the pass began.
    EXPECT_LT(t.sleepEndedMs.load() - stopAt, 500);
}

TEST(QVThreadTest, PauseResumeStopStressKeepsNoWakeUpLost)
{
    CountingThread t(0);
    QElapsedTimer deadline;
    deadline.start();
    for (int i = 0; i < 1000; ++i) {
        t.start();
        t.pause();
        t.resume();
        if (i % 2 == 0) {
            t.pause(); // a stop must wake a paused loop as well
        }
        t.stop();
        ASSERT_TRUE(t.wait(5000)) << "round " << i;
    }
    EXPECT_LT(deadline.elapsed(), 60000);
}

TEST(QVThreadTest, EnterAndExitAreLoggedAndIdleStopIsSilent)
{
    CountingThread t(1);
    diagtest::ClearLog();
    t.stop();
    EXPECT_FALSE(diagtest::Logged("stop()"));
    t.start();
    ASSERT_TRUE(WaitFor([&] { return t.passes.load() >= 1; }));
    t.stop();
    ASSERT_TRUE(t.wait(5000));
    EXPECT_TRUE(diagtest::Logged("Enter QVThread :  \"counting\""));
    EXPECT_TRUE(diagtest::Logged("Exit QVThread Success ,Name :  \"counting\""));
    EXPECT_EQ(diagtest::CountLogged("stop()"), 1u);
    diagtest::ClearLog();
    t.stop(); // ended: nothing
    EXPECT_FALSE(diagtest::Logged("stop()"));
}

TEST(QVThreadTest, MetaObjectHasTheFiveSlotsInOrder)
{
    const QMetaObject &mo = QVThread::staticMetaObject;
    EXPECT_STREQ(mo.className(), "QVThread");
    const char *want[] = {"start(Priority)", "start()", "stop()", "pause()", "resume()"};
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 5);
    for (int i = 0; i < 5; ++i) {
        QMetaMethod m = mo.method(mo.methodOffset() + i);
        EXPECT_EQ(m.methodSignature().toStdString(), want[i]);
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
    }
}

} // namespace
