// The private sound server the sound tests stand on keeps every thread that moves a client's sound
// at the real-time priority its players and recorders get: the main thread, which carries each
// client's sound between its socket and the sinks, as well as the sinks' own threads. Held off by
// a loaded machine, the main thread let a sink play a player's silence and gave a recording
// nothing for as long: a hole of the server's that a test then laid at the program's door.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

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

// The helper's own cases, which need the server's program.
class PulseServerHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/pulseaudio", X_OK) != 0) {
            GTEST_SKIP() << "pulseaudio is needed";
        }
    }
};

// A server that ends by itself (killed by the kernel or another process, crashed, told to exit)
// is seen as gone by the next check, which says how it ended and what it logged last: a case that
// finds it so fails with the cause instead of with the refusals of every client after it. A
// server the test ends is no such end.
struct OwnEnd {
    const char *name;
    int signal;  // 0: the server is told to exit by a client
    const char *told;
};
class PulseServerEnds : public PulseServerHelper, public ::testing::WithParamInterface<OwnEnd> {};

TEST_P(PulseServerEnds, AServerThatEndedByItselfIsSeenGoneWithHowItEnded)
{
    vyra::test::PulseServer server({"load-module module-null-sink sink_name=spk rate=48000 channels=2"});
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.ended(), "");
    const pid_t pid = server.pid();
    if (GetParam().signal != 0) {
        ASSERT_EQ(kill(pid, GetParam().signal), 0);
    } else {
        ASSERT_EQ(server.Pactl("exit"), 0);
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !server.running(); }, 30000)) << "the server did not end";
    EXPECT_NE(server.ended().find("(pid " + std::to_string(pid) + ") had ended by itself (" + GetParam().told + ")"),
              std::string::npos)
        << server.ended();
    EXPECT_NE(server.ended().find("its log's end:"), std::string::npos) << server.ended();
    EXPECT_EQ(server.pid(), -1);
    EXPECT_FALSE(server.ready());
    EXPECT_EQ(server.unreachable(), server.ended());

    // Started again, it runs and nothing is told; ended by the test, it is not told either.
    server.Start();
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.ended(), "");
    server.Kill();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.ended(), "");
}

// What else leaves every client refused while the server runs is told as such: its socket gone
// (a folder removed under it), PULSE_SERVER naming another server or none.
TEST_F(PulseServerHelper, AServerClientsCannotReachSaysWhy)
{
    vyra::test::PulseServer server({});
    ASSERT_TRUE(server.ready());
    EXPECT_EQ(server.unreachable(), "");
    const std::string named = getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
    EXPECT_NE(server.unreachable().find("PULSE_SERVER is \"unix:/nonexistent/native\", not the private pulseaudio's"),
              std::string::npos)
        << server.unreachable();
    unsetenv("PULSE_SERVER");
    EXPECT_NE(server.unreachable().find("PULSE_SERVER is unset"), std::string::npos) << server.unreachable();
    setenv("PULSE_SERVER", named.c_str(), 1);
    EXPECT_EQ(server.unreachable(), "");
    ASSERT_EQ(unlink(server.Socket().c_str()), 0);
    EXPECT_NE(server.Pactl("info"), 0) << "a client reached a server without its socket";
    EXPECT_NE(server.unreachable().find("runs but its socket " + server.Socket() + " is gone"), std::string::npos)
        << server.unreachable();
    server.Kill();
    EXPECT_EQ(server.unreachable(), "the private pulseaudio does not run");
}

// A module's index as pactl prints it (with its newline) unloads the module, and an unload that
// fails says so: the newline would otherwise end the command before its redirection, and the
// status be that of an empty command.
TEST_F(PulseServerHelper, PactlGivesItsOwnStatusForAnIndexItPrinted)
{
    vyra::test::PulseServer server({});
    ASSERT_TRUE(server.ready());
    const std::string index = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=once");
    ASSERT_FALSE(index.empty());
    ASSERT_EQ(index.back(), '\n');
    EXPECT_EQ(server.Pactl("unload-module " + index), 0);
    EXPECT_NE(server.Pactl("unload-module " + index), 0) << "an unload of a module no longer there";
    EXPECT_NE(server.Pactl("unload-module " + index + " \n"), 0);
}

// With VYRA_TEST_PULSE_TRACE the server logs at debug level, and the log of one that failed its
// clients outlives the server's folder in the folder named; one that served to its end leaves none.
TEST_F(PulseServerHelper, TheTraceKeepsTheDebugLogOfAServerThatFailedItsClientsOnly)
{
    vyra::test::TempDir trace("pulse_trace");
    const char *outer = getenv("VYRA_TEST_PULSE_TRACE");  // a trace of the whole run goes on after
    const std::string was = outer != nullptr ? outer : "";
    setenv("VYRA_TEST_PULSE_TRACE", trace.path().c_str(), 1);
    pid_t served = -1, failed = -1, lost = -1;
    {
        vyra::test::PulseServer server({});
        ASSERT_TRUE(server.ready());
        served = server.pid();
        server.Start();
        ASSERT_TRUE(server.ready());
        failed = server.pid();
        ASSERT_EQ(kill(failed, SIGKILL), 0);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !server.running(); }, 30000));
        server.Start();
        ASSERT_TRUE(server.ready());
        lost = server.pid();
        ASSERT_EQ(unlink(server.Socket().c_str()), 0);
        EXPECT_NE(server.unreachable(), "");
    }
    if (outer != nullptr) {
        setenv("VYRA_TEST_PULSE_TRACE", was.c_str(), 1);
    } else {
        unsetenv("VYRA_TEST_PULSE_TRACE");
    }
    EXPECT_EQ(access((trace / ("pulse." + std::to_string(served) + ".log")).c_str(), F_OK), -1)
        << "the log of a server that served to its end";
    EXPECT_EQ(vyra::test::ListDir(trace.path()).size(), 2u);
    for (const pid_t pid : {failed, lost}) {
        const std::string log = vyra::test::ReadFile(trace / ("pulse." + std::to_string(pid) + ".log"));
        EXPECT_NE(log.find("D: ["), std::string::npos) << "no debug log of server " << pid << ":\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, PulseServerEnds,
                         ::testing::Values(OwnEnd{"Killed", SIGKILL, "signal 9"}, OwnEnd{"Aborted", SIGABRT, "signal 6"},
                                           OwnEnd{"ToldToExit", 0, "exit status 0"}),
                         [](const ::testing::TestParamInfo<OwnEnd> &info) { return std::string(info.param.name); });

}  // namespace
