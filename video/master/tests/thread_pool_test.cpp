// The codec thread pool (growth, names, per-job thread parameters, keep-alive, shutdown with
// waiters) and the task thread pool (synchronous runs, batches, draining, no lost wake-ups).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_thread_pool_internal.h"
#include "master_test_support.h"
#include "task_thread_pool.h"
#include "vyra_test_wait.h"
#include "vyra_video_thread_pool.h"

namespace {

using video_master_test::Lines;

// A gate jobs wait at until the test opens it.
struct Gate {
    // One mutex guards both fields, and one condition variable carries both signals: a job has
    // arrived, and the gate is open.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
    // The job counts itself before it blocks, so once the count reaches n, n jobs are running and
    // each closed-gate job holds a worker. The count never goes down.
    void Wait()
    {
        std::unique_lock<std::mutex> g(m);
        ++waiting;
        // Jobs and the test thread sleep on the same condition variable. Waking only one could
        // pick another job and leave the test asleep.
        cv.notify_all();
        cv.wait(g, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    // Returns false when fewer than n jobs arrive within 20 seconds, so a pool that fails to start
    // a worker fails the test instead of hanging it.
    bool WaitWaiting(int n)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return waiting >= n; });
    }
};

struct JobSeen {
    explicit JobSeen(Gate *g = nullptr) : gate(g) { CPU_ZERO(&cpus); }
    Gate *gate;
    std::string name;
    cpu_set_t cpus;
};

// Fills in name and CPU set before it waits at the gate, so a test may read them while the job
// still blocks; the gate's mutex orders the write before the read.
void *RecordJob(void *arg)
{
    auto *seen = static_cast<JobSeen *>(arg);
    // Linux thread names take at most 16 bytes with the terminator. The zero fill leaves an empty
    // name if the call fails.
    char name[32] = {0};
    (void)pthread_getname_np(pthread_self(), name, sizeof name);
    seen->name = name;
    CPU_ZERO(&seen->cpus);
    (void)sched_getaffinity(0, sizeof seen->cpus, &seen->cpus);
    if (seen->gate != nullptr) {
        seen->gate->Wait();
    }
    return nullptr;
}

class CodecPoolTest : public ::testing::Test {
protected:
    void SetUp() override { video_master_test::CaptureLines(); }
    // The wait hook is not tied to one pool, so it is cleared here for the next test. Pools local
    // to the test body are already destroyed by then.
    void TearDown() override
    {
        CodecPoolSeamSetKeepAliveWait(nullptr);
        video_master_test::StopCapture();
    }
};

TEST_F(CodecPoolTest, GrowsOnlyWhenEveryWorkerIsBusyAndNamesItsWorkers)
{
    JbxvThreadPool pool(12, 40, 10000);
    Gate gate;
    JobSeen a(&gate), b(&gate);
    const JbxvThreadPoolTask *ta = pool.executeTask(RecordJob, &a);
    ASSERT_NE(ta, nullptr);
    // The second job may only be submitted once the first surely holds its worker; otherwise the
    // pool could still count an idle worker and the growth to two would not be certain.
    ASSERT_TRUE(gate.WaitWaiting(1));
    const JbxvThreadPoolTask *tb = pool.executeTask(RecordJob, &b);
    ASSERT_NE(tb, nullptr);
    ASSERT_TRUE(gate.WaitWaiting(2));
    EXPECT_EQ(pool.WorkerCount(), 2u);
    EXPECT_EQ(a.name, "VCODEC_TP_0");
    EXPECT_EQ(b.name, "VCODEC_TP_1");
    gate.Open();
    pool.waitForTask(&ta);
    pool.waitForTask(&tb);
    // A finished wait nulls the caller's handle, which is why the second wait on tc below meets a
    // null handle.
    EXPECT_EQ(ta, nullptr);
    // Both workers idle now: a third job starts no worker.
    JobSeen c;
    const JbxvThreadPoolTask *tc = pool.executeTask(RecordJob, &c);
    pool.waitForTask(&tc);
    EXPECT_EQ(pool.WorkerCount(), 2u);
    pool.waitForTask(&tc);
    EXPECT_TRUE(Lines().Contains("JbxvThreadPool task_handle is null!"));
    // A task the pool never issued: the wait reports it and leaves the handle pointing at it.
    JbxvThreadPoolTask stranger;
    stranger.taskId = 12345u;
    const JbxvThreadPoolTask *ts = &stranger;
    pool.waitForTask(&ts);
    EXPECT_TRUE(Lines().Contains("JbxvThreadPool not such a task"));
    EXPECT_EQ(ts, &stranger);
    pool.shutdown();
    EXPECT_EQ(pool.executeTask(RecordJob, &c), nullptr);
    EXPECT_TRUE(Lines().Contains("JbxvThreadPool already shutdown!"));
}

// With 41 core workers against a maximum of 40 the call returns 1 and starts none; with 2 against
// 4 it starts both at once, before any job exists.
TEST_F(CodecPoolTest, CoreAboveMaxStartsNothing)
{
    JbxvThreadPool pool(41, 40, 10000);
    EXPECT_EQ(pool.initCoreWorker(), 1);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    EXPECT_TRUE(Lines().Contains("JbxvThreadPool corePoolSize is large than maxPoolSize"));
    JbxvThreadPool two(2, 4, 10000);
    EXPECT_EQ(two.initCoreWorker(), 0);
    EXPECT_EQ(two.WorkerCount(), 2u);
}

// Runs a job with a name and one CPU, then one without parameters on the same worker.
int RunJobParams()
{
    // Results are numbers, not test assertions, because a forked child hands them back as its exit
    // status: 0 is success, 1 to 5 tell which check failed, and 10 means the own CPU set could not
    // be read.
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) {
        return 10;
    }
    int first = -1;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &own)) {
            first = i;
            break;
        }
    }
    // At least two CPUs are needed, since with one the narrowed set would equal the full one. The
    // job parameters take CPU numbers 0 to 30.
    if (first < 0 || first > 30 || CPU_COUNT(&own) < 2) {
        return 0;  // nothing to narrow here
    }
    // Exactly one worker, so the second job runs on the thread whose name and CPU set the first
    // one changed, and shows whether they were put back.
    JbxvThreadPool pool(1, 1, 10000);
    TagThreadParam param;
    std::memset(&param, 0, sizeof param);
    param.nameFlag = 1;
    std::strcpy(param.name, "JobName");
    param.priority = 5;
    param.cpuNum = 1;
    param.cpus[0] = first;
    JobSeen with, without;
    const JbxvThreadPoolTask *t1 = pool.executeTask(RecordJob, &with, &param);
    pool.waitForTask(&t1);
    const JbxvThreadPoolTask *t2 = pool.executeTask(RecordJob, &without);
    pool.waitForTask(&t2);
    if (with.name != "JobName") {
        return 1;
    }
    if (CPU_COUNT(&with.cpus) != 1 || !CPU_ISSET(first, &with.cpus)) {
        return 2;
    }
    if (without.name != "VCODEC_TP_0") {
        return 3;
    }
    if (!CPU_EQUAL(&without.cpus, &own)) {
        return 4;
    }
    // A CPU outside 0..30 leaves the set alone, with its line.
    param.cpus[0] = 31;
    JobSeen wide;
    const JbxvThreadPoolTask *t3 = pool.executeTask(RecordJob, &wide, &param);
    pool.waitForTask(&t3);
    if (!CPU_EQUAL(&wide.cpus, &own)) {
        return 5;
    }
    return 0;
}

// Runs the same checks in this process and, when it is root, again in a child that has given up
// its rights.
TEST_F(CodecPoolTest, JobParametersAppliedAndRestoredAsRootAndAsNobody)
{
    EXPECT_EQ(RunJobParams(), 0);
    EXPECT_TRUE(Lines().Contains("could not set CPU affinity, continuing..."));
    if (getuid() != 0) {
        GTEST_SKIP() << "dropping to uid 65534 needs root";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker cannot start threads in a forked child";
#endif
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: after setuid the process would no longer have the right to change
        // it. Exit code 20 lies outside the codes of RunJobParams.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(20);
        }
        // _exit ends the child without running the exit handlers and stream flushes inherited from
        // the test program.
        _exit(RunJobParams());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

uint32_t OneMs(uint32_t)
{
    return 1u;
}

// Three blocked jobs force three workers. With a core size of 1, two of them end when idle, hence
// one worker left and two exit lines.
TEST_F(CodecPoolTest, KeepAliveEndsOnlyWorkersAboveCore)
{
    // Set before the first worker exists, so that no idle wait starts with the long time.
    CodecPoolSeamSetKeepAliveWait(OneMs);
    JbxvThreadPool pool(1, 3, 10000);
    Gate gate;
    JobSeen s[3] = {JobSeen(&gate), JobSeen(&gate), JobSeen(&gate)};
    const JbxvThreadPoolTask *t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = pool.executeTask(RecordJob, &s[i]);
        ASSERT_NE(t[i], nullptr);
        ASSERT_TRUE(gate.WaitWaiting(i + 1));
    }
    EXPECT_EQ(pool.WorkerCount(), 3u);
    gate.Open();
    for (auto &h : t) {
        pool.waitForTask(&h);
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return pool.WorkerCount() == 1u; }, 20000));
    EXPECT_EQ(Lines().Count("JbxvThreadPool exit one thread!"), 2u);
}

TEST_F(CodecPoolTest, SmallerKeepAliveWakesIdleWorkers)
{
    // A core size of 0 lets the only worker end as well; 3600000 ms is one hour, far beyond the 20
    // second limit below.
    JbxvThreadPool pool(0, 2, 3600000u);
    JobSeen s;
    const JbxvThreadPoolTask *t = pool.executeTask(RecordJob, &s);
    pool.waitForTask(&t);
    EXPECT_EQ(pool.WorkerCount(), 1u);
    CodecPoolSeamSetKeepAliveWait(OneMs);  // the new, shorter wait; the old one still runs an hour
    // This call has to wake the sleeping worker. Without that it would sleep out its hour and the
    // count would stay at 1.
    pool.setKeepAliveTime(5000u);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return pool.WorkerCount() == 0u; }, 20000));
}

TEST_F(CodecPoolTest, ShutdownReleasesWaitersOfPendingJobs)
{
    // The single worker is held by the gated job, so the second job stays pending for the whole
    // test.
    auto *pool = new JbxvThreadPool(1, 1, 10000);
    Gate gate;
    JobSeen running(&gate), pending;
    const JbxvThreadPoolTask *tr = pool->executeTask(RecordJob, &running);
    ASSERT_TRUE(gate.WaitWaiting(1));
    const JbxvThreadPoolTask *tp = pool->executeTask(RecordJob, &pending);
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(pool->PendingCount(), 1u);
    std::atomic<bool> waiterDone{false};
    std::thread waiter([&] {
        pool->waitForTask(&tp);
        waiterDone = true;
    });
    // The waiter holds its task: the table keeps only the running one.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return pool->TaskCount() == 1u; }));
    // Shutdown gets its own thread so that this one stays free to open the gate that the running
    // job waits at.
    std::thread stopper([&] { pool->shutdown(); });
    // The waiter is released while the running job still holds its worker.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return waiterDone.load(); }, 20000));
    EXPECT_TRUE(pending.name.empty());  // never ran
    gate.Open();
    stopper.join();
    waiter.join();
    (void)tr;  // freed by shutdown: it was never waited for
    // Only after both joins, as the two threads use the pool until they end.
    delete pool;
}

// ---- Task thread pool ----------------------------------------------------------------------------

TEST(TaskThreadPoolTest, RunsAtOnceWithoutWorkers)
{
    // Start is not called, so Add runs the job on the caller's thread and its effects can be read
    // without a lock.
    Jbxv::ThreadPool pool(2);
    std::thread::id ran;
    // Returning true asks a started pool for another run; here Add still comes back after the
    // call.
    EXPECT_EQ(pool.Add([&] {
        ran = std::this_thread::get_id();
        return true;
    }),
              0);
    EXPECT_EQ(ran, std::this_thread::get_id());
    // The empty function is called on this thread too, so its exception reaches the caller.
    EXPECT_THROW(pool.Add(std::function<bool()>()), std::bad_function_call);
    EXPECT_EQ(pool.WaitAllEnd(), 1);
    EXPECT_EQ(pool.WaitAllEndToStop(), 1);
}

TEST(TaskThreadPoolTest, RepeatingJobsRunInLaterBatchesInOrder)
{
    Jbxv::ThreadPool pool(1);
    pool.Start();
    Gate gate;
    std::mutex m;
    std::string order;
    // Blocks the only worker until A, B and C are all queued. Otherwise A could run several times
    // before B was added.
    ASSERT_EQ(pool.Add([&] {
        gate.Wait();
        return false;
    }),
              0);
    ASSERT_TRUE(gate.WaitWaiting(1));
    std::atomic<int> left{3};
    for (char name : {'A', 'B', 'C'}) {
        // The job is copied by value into the pool, and the shared pointer makes all copies count
        // in the same integer.
        auto runs = std::make_shared<int>(0);
        ASSERT_EQ(pool.Add([&, name, runs] {
            std::lock_guard<std::mutex> g(m);
            order += name;
            // The fourth run is the last: three jobs with four runs each give the twelve letters,
            // and a repeated job queues behind the others, so the order is ABC four times.
            if (++*runs == 4) {
                --left;
                return false;
            }
            return true;
        }),
                  0);
    }
    gate.Open();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return left.load() == 0; }, 20000));
    EXPECT_EQ(pool.WaitAllEndToStop(), 0);
    EXPECT_EQ(order, "ABCABCABCABC");
}

TEST(TaskThreadPoolTest, WaitAllEndDrainsAndRestarts)
{
    Jbxv::ThreadPool pool(2);
    pool.Start();
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(pool.Add([&] {
            ++ran;
            return false;
        }),
                  0);
    }
    // Draining leaves the pool usable: the job added next runs without another Start, which brings
    // the count from 50 to 51.
    EXPECT_EQ(pool.WaitAllEnd(), 0);
    ASSERT_EQ(pool.Add([&] {
        ++ran;
        return false;
    }),
              0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return ran.load() == 51; }, 20000));
    EXPECT_EQ(pool.WaitAllEndToStop(), 0);
}

TEST(TaskThreadPoolTest, NoLostWakeUpUnderManySubmitters)
{
    // A fresh pool each round also repeats the moments in which its workers are just starting.
    for (int round = 0; round < 30; ++round) {
        Jbxv::ThreadPool pool(3);
        pool.Start();
        std::atomic<int> ran{0};
        std::vector<std::thread> submitters;
        for (int s = 0; s < 4; ++s) {
            submitters.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    ASSERT_EQ(pool.Add([&] {
                        ++ran;
                        return false;
                    }),
                              0);
                }
            });
        }
        for (auto &t : submitters) {
            t.join();
        }
        // Four submitters with 200 jobs each make 800. A lost wake-up would leave a job queued
        // beside sleeping workers; the count is checked before the draining call, which could
        // otherwise hide that.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return ran.load() == 800; }, 20000)) << ran.load();
        EXPECT_EQ(pool.WaitAllEndToStop(), 0);
    }
}

}  // namespace
