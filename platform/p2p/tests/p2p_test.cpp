// The P2P layer against the tests' own control server: commands on the wire, events parsed and
// delivered, subscribers that leave from inside their own call, a daemon that terminates or hangs;
// and the last two against a real wpa_supplicant in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_wpa_server.h"
#include "vyra_p2p.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using p2ptest::FakeWpaServer;
using vyra::test::WaitFor;

// Checks the parsers on fixed lines, then a live handle against FakeWpaServer and a real
// wpa_supplicant. Callbacks arrive on the handle's own thread, so Sink stores events under a lock
// and SelfRemover counts with an atomic, while the test thread polls them through WaitFor.
// PingWait sets the environment before VyraP2pOpen reads it, which fixes how soon a silent daemon
// is given up. The handle has to be closed while the subscribers' contexts are still alive, since
// the close is what ends the callbacks.
struct Sink {
    std::mutex mu;
    std::vector<VyraP2pEvent> events;
    static void Take(void *ctx, const VyraP2pEvent *e)
    {
        Sink *s = static_cast<Sink *>(ctx);
        std::lock_guard<std::mutex> hold(s->mu);
        // Stores a copy, because the pointer refers to a local of Run that is gone after the call.
        s->events.push_back(*e);
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(mu);
        return events.size();
    }
};

TEST(P2pParse, EventLines)
{
    struct Case {
        const char *line;
        int rc;
        int kind;
        const char *addr;
        const char *name;
    } cases[] = {
        {"<3>P2P-DEVICE-FOUND 02:00:00:00:01:00 p2p_dev_addr=02:00:00:00:01:00 pri_dev_type=1-0050F204-1 "
         "name='Room_12345678' config_methods=0x188 dev_capab=0x27 group_capab=0x0 new=1",
         0, VYRA_P2P_EV_DEVICE_FOUND, "02:00:00:00:01:00", "Room_12345678"},
        {"P2P-DEVICE-FOUND 02:00:00:00:01:00 p2p_dev_addr=02:00:00:00:01:01 name='it's a name' config_methods=0x188 new=0",
         0, VYRA_P2P_EV_DEVICE_FOUND, "02:00:00:00:01:01", "it's a name"},
        {"P2P-DEVICE-FOUND x p2p_dev_addr=02:00:00:00:01:02 name='esc\\x41\\\\' new=1", 0, VYRA_P2P_EV_DEVICE_FOUND,
         "02:00:00:00:01:02", "escA\\"},
        {"P2P-DEVICE-FOUND x p2p_dev_addr=zz:00:00:00:01:02 name='a' new=1", -1, 0, "", ""},
        {"P2P-DEVICE-FOUND x p2p_dev_addr=02:00:00:00:01:02 name='unterminated new=1", -1, 0, "", ""},
        {"<3>P2P-DEVICE-LOST p2p_dev_addr=02:00:00:00:01:00", 0, VYRA_P2P_EV_DEVICE_LOST, "02:00:00:00:01:00", ""},
        {"<3>P2P-FIND-STOPPED", 0, VYRA_P2P_EV_FIND_STOPPED, "", ""},
        {"<3>P2P-GO-NEG-FAILURE status=-1", 0, VYRA_P2P_EV_GO_NEG_FAILURE, "", ""},
        {"<3>P2P-GO-NEG-FAILURE", -1, 0, "", ""},
        {"<3>P2P-GROUP-REMOVED p2p-wlan0-0 client reason=REQUESTED", 0, VYRA_P2P_EV_GROUP_REMOVED, "", ""},
        {"<3>P2P-GROUP-REMOVED ../etc client", -1, 0, "", ""},
        {"<3>CTRL-EVENT-SCAN-STARTED", -1, 0, "", ""},
        {"<3>CTRL-EVENT-TERMINATING", 0, VYRA_P2P_EV_LINK_LOST, "", ""},
        {"", -1, 0, "", ""},
    };
    for (const Case &c : cases) {
        // Needs no setting up, as VyraP2pParseEvent clears it; its fields are compared only for
        // lines that should parse.
        VyraP2pEvent e;
        EXPECT_EQ(VyraP2pParseEvent(c.line, static_cast<uint32_t>(strlen(c.line)), &e), c.rc) << c.line;
        if (c.rc == 0) {
            EXPECT_EQ(e.kind, c.kind) << c.line;
            EXPECT_STREQ(e.addr, c.addr) << c.line;
            EXPECT_STREQ(e.name, c.name) << c.line;
        }
    }
    VyraP2pEvent e;
    const char started[] = "<3>P2P-GROUP-STARTED p2p-wlan0-0 client ssid=\"DIRECT- go_ip_addr=6.6.6.6\" freq=2412 "
                           "psk=abc go_dev_addr=02:00:00:00:01:00 ip_addr=192.168.49.10 ip_mask=255.255.255.0 "
                           "go_ip_addr=192.168.49.1";
    ASSERT_EQ(VyraP2pParseEvent(started, sizeof(started) - 1u, &e), 0);
    EXPECT_EQ(e.kind, VYRA_P2P_EV_GROUP_STARTED);
    EXPECT_STREQ(e.ifname, "p2p-wlan0-0");
    EXPECT_EQ(e.isGo, 0u);
    EXPECT_STREQ(e.addr, "02:00:00:00:01:00");
    EXPECT_STREQ(e.ip, "192.168.49.10");
    EXPECT_STREQ(e.goIp, "192.168.49.1");  // the one after the peer's group name
    // e still holds the previous event's goIp, so this also shows that parsing clears what the new
    // line lacks.
    const char bare[] = "P2P-GROUP-STARTED p2p-wlan0-1 client ssid=\"x\" freq=2412 go_dev_addr=02:00:00:00:01:00";
    ASSERT_EQ(VyraP2pParseEvent(bare, sizeof(bare) - 1u, &e), 0);
    EXPECT_STREQ(e.goIp, "");

    char name[64];
    // A value the parser never writes, so the 1 checked below must come from group_capab=0x2.
    uint8_t persistent = 9;
    const char peer[] = "02:00:00:00:01:00\npri_dev_type=1-0050F204-1\ndevice_name=Room_ABCDEFGH\ngroup_capab=0x2\n";
    ASSERT_EQ(VyraP2pParsePeer(peer, sizeof(peer) - 1u, name, sizeof(name), &persistent), 0);
    EXPECT_STREQ(name, "Room_ABCDEFGH");
    EXPECT_EQ(persistent, 1u);
    EXPECT_NE(VyraP2pParsePeer("FAIL\n", 5u, name, sizeof(name), &persistent), 0);
}

TEST(P2pLink, CommandsEventsAndSubscribers)
{
    FakeWpaServer server;
    ASSERT_TRUE(server.Ok());
    // P2P_CANCEL gets FAIL to reach the error path of Command, and P2P_PEER gets lines that
    // VyraP2pParsePeer can read.
    server.SetAnswer([](const std::string &cmd) {
        if (cmd.rfind("P2P_PEER ", 0) == 0) {
            return std::string("02:00:00:00:01:00\ndevice_name=Room_12345678\ngroup_capab=0x0\n");
        }
        return cmd == "P2P_CANCEL" ? std::string("FAIL\n") : std::string("OK\n");
    });
    VyraP2p *p = VyraP2pOpen(server.Path().c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.Attached() == 1u; }, 30000));
    EXPECT_EQ(VyraP2pFind(p, 5u), 0);
    EXPECT_EQ(VyraP2pStopFind(p), 0);
    EXPECT_EQ(VyraP2pConnectPbc(p, "02:00:00:00:01:00", 0u), 0);
    EXPECT_EQ(VyraP2pProvisionPbc(p, "02:00:00:00:01:00"), 0);
    EXPECT_EQ(VyraP2pGroupRemove(p, "p2p-wlan0-0"), 0);
    EXPECT_EQ(VyraP2pCancel(p), VYRA_P2P_E_COMMAND);
    // Texts that would change the command are refused before anything is sent.
    EXPECT_EQ(VyraP2pConnectPbc(p, "02:00:00:00:01:00 pin", 0u), VYRA_P2P_E_PARAM);
    EXPECT_EQ(VyraP2pGroupRemove(p, "a b"), VYRA_P2P_E_PARAM);
    EXPECT_EQ(VyraP2pConnectPbc(p, "02:00:00:00:01:00", 16u), VYRA_P2P_E_PARAM);
    char name[64];
    uint8_t persistent = 0;
    EXPECT_EQ(VyraP2pPeer(p, "02:00:00:00:01:00", name, sizeof(name), &persistent), 0);
    EXPECT_STREQ(name, "Room_12345678");
    // The transcript holds seven commands in call order. P2P_CANCEL is there although it failed,
    // since it did reach the server; the three refused calls left no trace.
    EXPECT_EQ(server.Commands(),
              (std::vector<std::string>{"P2P_FIND 5", "P2P_STOP_FIND", "P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0",
                                        "P2P_PROV_DISC 02:00:00:00:01:00 pbc", "P2P_GROUP_REMOVE p2p-wlan0-0",
                                        "P2P_CANCEL", "P2P_PEER 02:00:00:00:01:00"}));

    Sink a;
    Sink b;
    uint32_t ha = 0;
    uint32_t hb = 0;
    ASSERT_EQ(VyraP2pSubscribe(p, Sink::Take, &a, &ha), 0);
    ASSERT_EQ(VyraP2pSubscribe(p, Sink::Take, &b, &hb), 0);
    server.Push("P2P-DEVICE-FOUND 02:00:00:00:01:00 p2p_dev_addr=02:00:00:00:01:00 name='Room_12345678' new=1");
    // The parser refuses this one, so three pushes make two events. It is sent ahead of
    // P2P-FIND-STOPPED, so once that has arrived this line has been handled as well.
    server.Push("CTRL-EVENT-SCAN-STARTED");
    server.Push("P2P-FIND-STOPPED");
    ASSERT_TRUE(WaitFor([&] { return a.Size() == 2u && b.Size() == 2u; }, 30000));
    EXPECT_EQ(a.events[0].kind, VYRA_P2P_EV_DEVICE_FOUND);
    EXPECT_EQ(a.events[1].kind, VYRA_P2P_EV_FIND_STOPPED);
    ASSERT_EQ(VyraP2pUnsubscribe(p, hb), 0);
    EXPECT_EQ(VyraP2pUnsubscribe(p, hb), VYRA_P2P_E_PARAM);
    ASSERT_EQ(VyraP2pPost(p, 77u), 0);
    ASSERT_TRUE(WaitFor([&] { return a.Size() == 3u; }, 30000));
    EXPECT_EQ(a.events[2].kind, VYRA_P2P_EV_POSTED);
    EXPECT_EQ(a.events[2].token, 77u);
    // b left before the token was posted, so it was not in the list Deliver copied.
    EXPECT_EQ(b.Size(), 2u);
    VyraP2pClose(p);
}

// A subscriber that leaves from inside its own call, and a close right after: nothing waits
// on itself and nothing runs after the close.
struct SelfRemover {
    // Take needs both to remove itself: p is set before subscribing, and VyraP2pSubscribe fills in
    // handle before the first post can cause a call.
    VyraP2p *p = nullptr;
    uint32_t handle = 0;
    std::atomic<int> calls{0};
    static void Take(void *ctx, const VyraP2pEvent *)
    {
        SelfRemover *s = static_cast<SelfRemover *>(ctx);
        ++s->calls;
        (void)VyraP2pUnsubscribe(s->p, s->handle);
    }
};

TEST(P2pLink, UnsubscribeFromTheEventThread)
{
    FakeWpaServer server;
    ASSERT_TRUE(server.Ok());
    VyraP2p *p = VyraP2pOpen(server.Path().c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.Attached() == 1u; }, 30000));
    SelfRemover s;
    s.p = p;
    ASSERT_EQ(VyraP2pSubscribe(p, SelfRemover::Take, &s, &s.handle), 0);
    // Run may take several tokens in one swap and deliver them back to back. After the first call
    // the handle is out of the list, so the other four find nobody to call and the count stays at
    // 1.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(VyraP2pPost(p, static_cast<uint32_t>(i)), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return s.calls.load() >= 1; }, 30000));
    VyraP2pClose(p);
    EXPECT_EQ(s.calls.load(), 1);
}

// The wait before and after a PING, for the handles opened while it lives.
class PingWait {
public:
    // Has to be constructed before VyraP2pOpen, which reads the variable once for the handle. The
    // destructor unsets the variable and doesn't bring back an earlier value.
    explicit PingWait(const char *ms) { setenv("VYRA_P2P_PING_MS", ms, 1); }
    ~PingWait() { unsetenv("VYRA_P2P_PING_MS"); }
    PingWait(const PingWait &) = delete;
    PingWait &operator=(const PingWait &) = delete;
};

size_t LinkLosts(Sink &s)
{
    std::lock_guard<std::mutex> hold(s.mu);
    size_t n = 0;
    for (const VyraP2pEvent &e : s.events) {
        n += e.kind == VYRA_P2P_EV_LINK_LOST ? 1u : 0u;
    }
    return n;
}

// The link is lost, once, when the daemon says it terminates or stops answering; a posted token
// still arrives after it. A daemon that answers its PINGs keeps the link.
TEST(P2pLink, DaemonThatTerminatesOrHangsLosesTheLinkOnce)
{
    // 3600000 ms is the longest wait PingWaitMs accepts, so in the first case no PING falls due
    // and the loss doesn't come from a missed answer. At 50 ms the second case loses the link
    // about 100 ms after the last answer.
    struct Case {
        const char *what;
        const char *pingMs;
        bool hang;
    } cases[] = {
        {"terminating event", "3600000", false},
        {"no answer to a PING", "50", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeWpaServer server;
        ASSERT_TRUE(server.Ok());
        PingWait wait(c.pingMs);
        VyraP2p *p = VyraP2pOpen(server.Path().c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(WaitFor([&] { return server.Attached() == 1u; }, 30000));
        Sink sink;
        uint32_t handle = 0;
        ASSERT_EQ(VyraP2pSubscribe(p, Sink::Take, &sink, &handle), 0);
        if (c.hang) {
            // Answered PINGs keep the link.
            ASSERT_TRUE(WaitFor([&] { return server.Pings() >= 3u; }, 30000));
            EXPECT_EQ(LinkLosts(sink), 0u);
            server.SetSilent(true);
        } else {
            server.Stop();
        }
        ASSERT_TRUE(WaitFor([&] { return LinkLosts(sink) >= 1u; }, 30000));
        // Posting goes through the eventfd, not the daemon's socket, so the token still arrives.
        // Waiting for it also gives a second report of the loss time to show up before the count
        // is checked.
        ASSERT_EQ(VyraP2pPost(p, 5u), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Size() >= 2u; }, 30000));
        EXPECT_EQ(LinkLosts(sink), 1u);
        VyraP2pClose(p);
    }
}

// A real wpa_supplicant (wired driver on the loopback interface of a network namespace of the
// test's own): stopped, it says it terminates; frozen, it stops answering PINGs. Either way the
// handle reports the link lost.
class RealWpaSupplicant {
public:
    static constexpr const char *kBinary = "/usr/sbin/wpa_supplicant";

    // Empty when it runs; otherwise why it could not start.
    std::string Start()
    {
        if (access(kBinary, X_OK) != 0) {
            return "wpa_supplicant is not installed";
        }
        const std::string ctrl = dir_.path() + "/ctrl";
        const std::string log = dir_.path() + "/wpa.log";
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own lets the destructor signal the daemon and its children
            // with one call.
            setpgid(0, 0);
            // The log descriptor closes on exec, but the copies dup2 makes at 1 and 2 don't carry
            // that flag and stay open for the daemon.
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            // The new namespace has a loopback of its own, so the daemon doesn't work on the
            // host's. This needs privileges; without them the child exits and Start returns the
            // logged reason.
            if (unshare(CLONE_NEWNET) != 0) {
                fprintf(stderr, "unshare(CLONE_NEWNET): %s\n", strerror(errno));
                _exit(77);
            }
            execl(kBinary, kBinary, "-i", "lo", "-D", "wired", "-C", ctrl.c_str(), static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and buffered output
            // copied from the parent.
            _exit(127);
        }
        if (pid_ < 0) {
            return "fork failed";
        }
        // The daemon names its control socket after the interface. A socket with a path in the
        // file system can be reached from another network namespace, so the test process can
        // connect to it.
        path_ = ctrl + "/lo";
        int status = 0;
        bool exited = false;
        const bool up = WaitFor(
            [&] {
                struct stat st {};
                if (stat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                    return true;
                }
                // Ends the wait early if the daemon has died; WNOHANG keeps the check from
                // blocking while it runs. WaitFor succeeds for both outcomes, so exited tells them
                // apart below.
                exited = waitpid(pid_, &status, WNOHANG) == pid_;
                return exited;
            },
            30000);
        if (up && !exited) {
            return "";
        }
        if (exited) {
            // Already reaped, so its number may pass to another process and must not be signalled.
            pid_ = -1;
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return std::string("wpa_supplicant did not start in a network namespace (") +
               (exited ? "exit status " + std::to_string(WEXITSTATUS(status)) : std::string("no control socket")) +
               "): " + text.str();
    }
    void Signal(int sig)
    {
        if (pid_ > 0) {
            kill(pid_, sig);
        }
    }
    const std::string &Path() const { return path_; }
    ~RealWpaSupplicant()
    {
        if (pid_ > 0) {
            // A negative pid addresses the whole group that setpgid made.
            kill(-pid_, SIGKILL);
            kill(-pid_, SIGCONT);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    // Members are destroyed after the destructor's body, so this object outlives the daemon that
    // writes into the directory.
    vyra::test::TempDir dir_{"p2pwpa"};
    pid_t pid_ = -1;
    std::string path_;
};

TEST(P2pRealDaemon, StoppedOrFrozenDaemonLosesTheLink)
{
    struct Case {
        const char *what;
        const char *pingMs;
        int signal;
    } cases[] = {
        {"stopped: the terminating event", "3600000", SIGTERM},
        {"frozen: no answer to a PING", "200", SIGSTOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RealWpaSupplicant daemon;
        const std::string why = daemon.Start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        PingWait wait(c.pingMs);
        VyraP2p *p = VyraP2pOpen(daemon.Path().c_str());
        ASSERT_NE(p, nullptr);
        Sink sink;
        uint32_t handle = 0;
        ASSERT_EQ(VyraP2pSubscribe(p, Sink::Take, &sink, &handle), 0);
        // SIGTERM lets the daemon announce its end. SIGSTOP leaves its socket in place with nobody
        // reading it, so the missing PONG is what gives it away.
        daemon.Signal(c.signal);
        // An EXPECT lets the test go on to VyraP2pClose after a timeout, which ends the callbacks
        // before sink goes out of scope.
        EXPECT_TRUE(WaitFor([&] { return LinkLosts(sink) >= 1u; }, 30000));
        VyraP2pClose(p);
        EXPECT_EQ(LinkLosts(sink), 1u);
    }
}

TEST(P2pLink, NothingToOpen)
{
    // No socket exists there, so wpa_ctrl_open fails, and VyraP2pOpen frees the handle and returns
    // null.
    EXPECT_EQ(VyraP2pOpen("/nonexistent/p2p-dev-wlan0"), nullptr);
    EXPECT_EQ(VyraP2pFind(nullptr, 1u), VYRA_P2P_E_PARAM);
    VyraP2pClose(nullptr);
}

}  // namespace
