#include "vyra_os_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// A set filled with a pattern no real set operation would leave behind.
OsSigSet PatternSet()
{
    OsSigSet set;
    std::memset(&set, 0x5A, sizeof set);
    return set;
}

bool SameBytes(const OsSigSet &a, const OsSigSet &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The calling thread's blocked signals as a bit mask (the set's padding is not compared).
unsigned long long CurrentThreadMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    unsigned long long bits = 0;
    for (int s = 1; s < 64; ++s) {
        if (sigismember(&mask, s) == 1) {
            bits |= 1ULL << s;
        }
    }
    return bits;
}

struct SetCall {
    const char *name;
    int (*call)(OsSigSet *set);
};

int EmptySet(OsSigSet *s) { return OsSigEmptySet(s); }
int FillSet(OsSigSet *s) { return OsSigFillSet(s); }
int AddSet(OsSigSet *s) { return OsSigAddSet(s, SIGINT); }
int DelSet(OsSigSet *s) { return OsSigDelSet(s, SIGINT); }
int IsMember(OsSigSet *s) { return OsSigIsMember(s, SIGINT); }
int Pending(OsSigSet *s) { return OsSigPending(s); }
int Suspend(OsSigSet *s) { return OsSigSuspend(s); }
int Wait(OsSigSet *s)
{
    int signo = 77;
    int rc = OsSigWait(s, &signo);
    return signo == 77 ? rc : -100;
}
int Procmask(OsSigSet *s) { return OsSigProcmask(SIG_BLOCK, s, nullptr); }
int ThreadMask(OsSigSet *s) { return OsPthreadSigmask(SIG_BLOCK, s, nullptr); }
int WaitInfo(OsSigSet *s)
{
    siginfo_t info{};
    return OsSigWaitInfo(s, &info);
}
int TimedWait(OsSigSet *s)
{
    siginfo_t info{};
    struct timespec t {
        5, 0
    };
    return OsSigTimedWait(s, &info, &t);
}

const SetCall kSetCalls[] = {
    {"EmptySet", EmptySet}, {"FillSet", FillSet}, {"AddSet", AddSet},
    {"DelSet", DelSet},     {"IsMember", IsMember}, {"Pending", Pending},
    {"Suspend", Suspend},   {"Wait", Wait},         {"Procmask", Procmask},
    {"PthreadSigmask", ThreadMask}, {"WaitInfo", WaitInfo}, {"TimedWait", TimedWait},
};

void PrintTo(const SetCall &c, std::ostream *os) { *os << c.name; }

class SignalSetCallTest : public ::testing::TestWithParam<SetCall> {};

TEST_P(SignalSetCallTest, NullSetGivesMinusOne)
{
    EXPECT_EQ(GetParam().call(nullptr), -1);
}

// Every set or mask call answers 0 at once and changes neither the set nor the thread's mask.
TEST_P(SignalSetCallTest, SetAndThreadMaskStayUntouched)
{
    const unsigned long long maskBefore = CurrentThreadMask();
    const OsSigSet pattern = PatternSet();
    OsSigSet set = pattern;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetParam().call(&set), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "must not wait";
    EXPECT_TRUE(SameBytes(set, pattern));
    EXPECT_EQ(CurrentThreadMask(), maskBefore);
}

INSTANTIATE_TEST_SUITE_P(Calls, SignalSetCallTest, ::testing::ValuesIn(kSetCalls),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OsSignalTest, MaskCallsLeaveTheOldSetUnwritten)
{
    sigset_t all;
    sigfillset(&all);
    OsSigSet old = PatternSet();
    EXPECT_EQ(OsPthreadSigmask(SIG_SETMASK, &all, &old), 0);
    EXPECT_EQ(OsSigProcmask(SIG_SETMASK, &all, &old), 0);
    EXPECT_TRUE(SameBytes(old, PatternSet()));
    EXPECT_EQ(OsPthreadSigmask(SIG_BLOCK, nullptr, &old), -1);
    EXPECT_EQ(OsSigProcmask(SIG_BLOCK, nullptr, &old), -1);
}

TEST(OsSignalTest, WaitInfoNeedsBothPointers)
{
    OsSigSet set = PatternSet();
    siginfo_t info{};
    EXPECT_EQ(OsSigWaitInfo(&set, nullptr), -1);
    EXPECT_EQ(OsSigWaitInfo(nullptr, &info), -1);
    EXPECT_EQ(OsSigTimedWait(&set, nullptr, nullptr), -1);
    EXPECT_EQ(OsSigTimedWait(nullptr, &info, nullptr), -1);
    EXPECT_EQ(OsSigTimedWait(&set, &info, nullptr), 0);
}

std::atomic<int> g_usr1Count{0};
std::atomic<int> g_usr2Count{0};
std::atomic<pthread_t> g_usr2Thread{};

void CountUsr1(int) { g_usr1Count.fetch_add(1); }
void CountUsr2(int)
{
    g_usr2Thread.store(pthread_self());
    g_usr2Count.fetch_add(1);
}

TEST(OsSignalTest, OsSignalInstallsTheHandler)
{
    g_usr1Count = 0;
    ASSERT_EQ(OsSignal(SIGUSR1, CountUsr1), 0);
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(g_usr1Count.load(), 1);
    ASSERT_EQ(OsSignal(SIGUSR1, SIG_IGN), 0);
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(g_usr1Count.load(), 1);
    OsSignal(SIGUSR1, SIG_DFL);
}

TEST(OsSignalTest, ActAndQueueDoNothing)
{
    g_usr1Count = 0;
    ASSERT_EQ(OsSignal(SIGUSR1, CountUsr1), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old;
    std::memset(&old, 0x5A, sizeof old);
    EXPECT_EQ(OsSigAct(SIGUSR1, &ignore, &old), 0);
    union sigval value;
    value.sival_int = 1;
    EXPECT_EQ(OsSigQueue(getpid(), SIGUSR1, value), 0);
    EXPECT_EQ(g_usr1Count.load(), 0) << "nothing was queued";
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(g_usr1Count.load(), 1) << "the handler was not replaced";
    OsSignal(SIGUSR1, SIG_DFL);
}

// A thread that "blocks" a signal the way the system's timer threads do still receives it
// through OsPthreadKill, which reaches exactly that thread.
TEST(OsSignalTest, PthreadKillReachesTheThreadDespiteItsMaskCalls)
{
    g_usr2Count = 0;
    ASSERT_EQ(OsSignal(SIGUSR2, CountUsr2), 0);
    std::atomic<bool> masked{false};
    std::atomic<bool> stop{false};
    std::thread target([&] {
        OsSigSet set;
        ASSERT_EQ(OsSigEmptySet(&set), 0);
        ASSERT_EQ(OsSigAddSet(&set, SIGUSR2), 0);
        ASSERT_EQ(OsPthreadSigmask(SIG_BLOCK, &set, nullptr), 0);
        masked = true;
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!masked.load()) {
        std::this_thread::yield();
    }
    pthread_t handle = target.native_handle();
    EXPECT_EQ(OsPthreadKill(handle, 0), 0);
    EXPECT_EQ(OsPthreadKill(handle, SIGUSR2), 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_usr2Count.load() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(g_usr2Count.load(), 1);
    EXPECT_TRUE(pthread_equal(g_usr2Thread.load(), handle));
    EXPECT_EQ(OsPthreadKill(handle, 100000), EINVAL);
    stop = true;
    target.join();
    OsSignal(SIGUSR2, SIG_DFL);
}

} // namespace
