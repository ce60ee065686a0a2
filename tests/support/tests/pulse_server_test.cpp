// The private sound server the sound tests stand on keeps every thread that moves a client's sound
// at the real-time priority its players and recorders get: the main thread, which carries each
// client's sound between its socket and the sinks, as well as the sinks' own threads. Held off by
// a loaded machine, the main thread let a sink play a player's silence and gave a recording
// nothing for as long: a hole of the server's that a test then laid at the program's door.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "vyra_test_pulse.h"

namespace {

// Whether this process may give a thread a real-time priority (the machine may refuse it: the
// server and the tools then keep normal scheduling, and there is nothing to check).
bool RealTimeGranted()
{
    int policy = SCHED_OTHER;
    sched_param before{};
    if (pthread_getschedparam(pthread_self(), &policy, &before) != 0) {
        return false;
    }
    sched_param rt{};
    rt.sched_priority = 1;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &rt) != 0) {
        return false;
    }
    (void)pthread_setschedparam(pthread_self(), policy, &before);
    return true;
}

// The scheduling policy of each thread of a process, by thread id, with the thread's name.
struct ThreadPolicy {
    std::string name;
    int policy;
};
std::map<pid_t, ThreadPolicy> ThreadsOf(pid_t pid)
{
    std::map<pid_t, ThreadPolicy> out;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The server asks for its real-time threads' priority not to pass to its children.
        const int policy = sched_getscheduler(tid);
        out[tid] = {name, policy < 0 ? policy : policy & ~SCHED_RESET_ON_FORK};
    }
    return out;
}

TEST(PulseServerStandIn, EveryThreadThatMovesAClientsSoundRunsAtTheToolsRealTimePriority)
{
    if (access("/usr/bin/pulseaudio", X_OK) != 0) {
        GTEST_SKIP() << "pulseaudio is needed";
    }
    if (!RealTimeGranted()) {
        GTEST_SKIP() << "this machine refuses real-time priority: the server keeps normal scheduling";
    }
    vyra::test::PulseServer server({"load-module module-null-sink sink_name=spk rate=48000 channels=2"});
    ASSERT_TRUE(server.ready());
    const std::map<pid_t, ThreadPolicy> threads = ThreadsOf(server.pid());
    ASSERT_EQ(threads.count(server.pid()), 1u) << "the server's main thread";
    size_t sinkThreads = 0;
    for (const auto &t : threads) {
        const bool main = t.first == server.pid();
        if (main || t.second.name == "null-sink") {
            sinkThreads += main ? 0 : 1;
            EXPECT_EQ(t.second.policy, SCHED_RR)
                << (main ? "the main thread, which carries every client's sound," : "the sink's thread")
                << " (" << t.second.name << ", " << t.first << ") runs at normal scheduling";
        }
    }
    EXPECT_GE(sinkThreads, 1u) << "the null sink's thread";
}

}  // namespace
