// Wi-Fi Direct projection with the real client loaded by name over the test's control server:
// the nearby codes, a code reached over the network or paired, the link's loss, the port guard.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "fake_wpa_server.h"
#include "projection_env.h"
#include "session_links.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "code_lookup.h"
#include "wfd_loader.h"
#include "wfd_text.h"
#include "wlan_internal.h"

namespace projtest {
namespace {

std::atomic<int> g_closes{0};
uint32_t CountClose(uint32_t, const uint8_t *, uint32_t)
{
    ++g_closes;
    return 0u;
}

// A system tree with wireless support and one WLAN interface whose radio is on.
class WlanTree {
public:
    explicit WlanTree(bool wireless, const char *soft = "0") : dir_("wfdsys")
    {
        if (wireless) {
            Mkdir("/class/ieee80211/phy0");
            Write("/class/net/wlan0/ifindex", "3\n");
            Write("/class/net/wlan0/phy80211/rfkill3/soft", std::string(soft) + "\n");
        } else {
            Mkdir("/class/net/eth0");
        }
        vyra::wlan::SetSysRootForTest(dir_.path());
    }
    ~WlanTree() { vyra::wlan::SetSysRootForTest(std::string()); }
    std::string Soft()
    {
        std::ifstream in(dir_.path() + "/class/net/wlan0/phy80211/rfkill3/soft");
        std::string v;
        std::getline(in, v);
        return v;
    }

private:
    void Mkdir(const std::string &rel)
    {
        for (size_t pos = 1; pos != std::string::npos;) {
            pos = rel.find('/', pos + 1u);
            mkdir((dir_.path() + rel.substr(0, pos)).c_str(), 0755);
        }
    }
    void Write(const std::string &rel, const std::string &text)
    {
        Mkdir(rel.substr(0, rel.rfind('/')));
        std::ofstream(dir_.path() + rel) << text;
    }
    vyra::test::TempDir dir_;
};

class Wfd : public EngineTest {
protected:
    void Boot(bool wireless)
    {
        ASSERT_TRUE(server_.Ok());
        ASSERT_EQ(setenv("VYRA_P2P_CTRL_PATH", server_.Path().c_str(), 1), 0);
        tree_.reset(new WlanTree(wireless));
        ProjectionClientWfdSeamSetTimeDivisor(50u);
        if (!customLibrary_) {
            ProjectionClientWfdSeamSetLibrary(WFD_CLIENT_LIB);
        }
        g_closes.store(0);
        {
            std::lock_guard<std::mutex> hold(seenMu_);
            seen_.clear();
        }
        // Lines of the start-up may come before the engine's start clears the log: kept here.
        SetLineWatch([](const char *t) {
            std::lock_guard<std::mutex> hold(seenMu_);
            seen_.insert(t);
        });
        ProjectionClientSeamSetHandler(PROJECTION_MSG_CLOSE_CONNECTION, CountClose);
        EngineTest::SetUp();
    }
    void SetUp() override {}
    void TearDown() override
    {
        EngineTest::TearDown();
        ProjectionClientWfdSeamFailThreadStarts(0u);
        ProjectionClientSeamSetHandler(PROJECTION_MSG_CLOSE_CONNECTION, nullptr);
        ProjectionClientWfdSeamSetTimeDivisor(1u);
        ProjectionClientWfdSeamSetLibrary(nullptr);
        tree_.reset();
        unsetenv("VYRA_P2P_CTRL_PATH");
    }
    bool Started()
    {
        if (WaitFor([&] { return server_.Count("P2P_FIND 10") >= 1u; }, 30000)) {
            return true;
        }
        return false;
    }
    // The start-up's three workers all run (the code list thread posted a list): a failing
    // thread start made after this meets the test's own start, not one of theirs.
    static bool WorkersStarted()
    {
        if (ProjectionClientWfdSetNearbySearch(0u) != 0u) {
            return false;
        }
        const bool listed = WaitFor([] { return !EventsWithId(CORVALINK_ON_WFD_CODE_LIST).empty(); }, 30000);
        return ProjectionClientWfdSetNearbySearch(1u) == 0u && listed;
    }
    // Booted with wireless support, the client's search running and the radio on.
    void BootWithRadioOn()
    {
        Boot(true);
        ASSERT_TRUE(Started());
        ASSERT_TRUE(WaitSeen("wifi turn on"));
    }
    void Announce(const std::string &addr, const std::string &name)
    {
        server_.Push("P2P-DEVICE-FOUND " + addr + " p2p_dev_addr=" + addr + " name='" + name + "' new=1");
    }
    // The device's answer to the pairing: once the client asked for it (a guard only), the line.
    std::thread AnswerPairing(const std::string &line)
    {
        return std::thread([this, line] {
            if (WaitFor([&] { return server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0") == 1u; },
                        30000)) {
                server_.Push(line);
            }
        });
    }
    p2ptest::FakeWpaServer server_;
    std::unique_ptr<WlanTree> tree_;
    bool customLibrary_ = false;
    static std::mutex seenMu_;
    static std::set<std::string> seen_;
    static bool Seen(const std::string &text)
    {
        std::lock_guard<std::mutex> hold(seenMu_);
        return seen_.count(text) != 0u;
    }
    static bool WaitSeen(const std::string &text) { return WaitFor([&] { return Seen(text); }, 30000); }
};

TEST(WfdBlocks, WlanRadioAndTheHardwareText)
{
    {
        WlanTree none(false);
        EXPECT_EQ(ProjectionClientWlanInterfaceCount(), 0u);
        EXPECT_FALSE(ProjectionClientWlanIsOn());
    }
    {
        WlanTree off(true, "1");
        EXPECT_EQ(ProjectionClientWlanInterfaceCount(), 1u);
        EXPECT_FALSE(ProjectionClientWlanIsOn());
        EXPECT_TRUE(ProjectionClientWlanSwitch(1u));
        EXPECT_EQ(off.Soft(), "0");
        EXPECT_TRUE(ProjectionClientWlanIsOn());
        EXPECT_TRUE(ProjectionClientWlanSwitch(2u));
        EXPECT_EQ(off.Soft(), "1");
    }
    // This machine's adapters and firmware names; no Linux adapter carries a refused driver text.
    std::string text;
    EXPECT_FALSE(GetHardwareAndAdapterText(&text));
    EXPECT_EQ(text.rfind("\nThis computer's network adapters are :\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nlo\n"), std::string::npos) << text;
    const size_t hw = text.find("This computer's hardware info is :\n    manufacturer:");
    ASSERT_NE(hw, std::string::npos) << text;
    EXPECT_NE(text.find("\n    productName:", hw), std::string::npos) << text;
    EXPECT_NE(text.find("\n    version:", hw), std::string::npos) << text;
    EXPECT_EQ(text.find("manufacturer:\n"), std::string::npos) << "an empty name is \"Null String\"";
}

// A room device's letter code names one address for both decoders: the Wi-Fi Direct client's
// (which matches nearby devices by it) and the projection library's (which finds the device).
TEST(WfdBlocks, BothLetterCodeDecodersAgree)
{
    for (const char *code : {"AAAAAAAA", "ABCDEFGH", "HELLOABC", "MNOPQRST", "ZZZZZZZZ", "QWERTYUI", "BAAAAAAB"}) {
        DiscoverResult rec;
        ASSERT_EQ(ProjectionClientDecodeLetterCode(code, &rec), 0u) << code;
        EXPECT_EQ(wfd::DecodeLetterCode(code), rec.addr[0]) << code;
    }
}

TEST(WfdBlocks, CodeListTextAndItsBound)
{
    EXPECT_EQ(ProjectionClientWfdJoinCodes({"A", "B", "C"}), "A,B,C,");
    EXPECT_EQ(ProjectionClientWfdJoinCodes({}), "");
    std::vector<std::string> many(12000, "12345678");
    const std::string text = ProjectionClientWfdJoinCodes(many);
    EXPECT_LE(text.size(), 102400u);
    EXPECT_EQ(text.size(), 102400u / 9u * 9u);  // whole entries only
}

// This computer's addresses from its interfaces, also when its name resolves to a loopback
// address (as Debian's hosts file makes it): a private namespace with a veth pair.
TEST(WfdBlocks, LocalAddressesInAPrivateNamespace)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        if (unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0 || sethostname("wfdhost", 7) != 0) {
            _exit(77);
        }
        for (const char *step : {"ip link set lo up", "ip link add wv0 type veth peer name wv1",
                                 "ip addr add 10.1.2.3/24 dev wv0", "ip link set wv0 up", "ip link set wv1 up"}) {
            if (std::system((std::string(step) + " >/dev/null 2>&1").c_str()) != 0) {
                _exit(77);
            }
        }
        char out[4][CORVALINK_ADDR_TEXT_LEN];
        std::memset(out, 0, sizeof(out));
        const uint32_t n = NetworkGetLocalAddresses(out, 4u);
        std::string text = std::to_string(n);
        for (uint32_t i = 0; i < n; ++i) {
            text += std::string(" ") + out[i];
        }
        (void)!write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    char buf[256] = {0};
    ssize_t got = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "no private network namespace here";
    }
    ASSERT_GT(got, 0);
    EXPECT_STREQ(buf, "1 10.1.2.3");
    char one[1][CORVALINK_ADDR_TEXT_LEN];
    EXPECT_EQ(NetworkGetLocalAddresses(one, 0u), 0u);
}

std::mutex Wfd::seenMu_;
std::set<std::string> Wfd::seen_;

// A TCP socket of the test's own, listening (with address reuse) on address:port or connected to
// it; -1 when that fails.
int TcpSocket(const char *address, uint16_t port, bool listening)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    int one = 1;
    const bool ok = listening ? setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0 &&
                                    bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0 && listen(s, 4) == 0
                              : connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0;
    if (!ok && s >= 0) {
        close(s);
        return -1;
    }
    return s;
}

// The projection ends (state 4) while the guard holds a connection: its rounds end.
void EndTheProjectionUnderTheGuard(int connection)
{
    ProjectionClientGetTcpClientGlbMngr()->airStatus.store(4u);
    ASSERT_TRUE(WaitFor([] { return SawLine("Jump out of the loop"); }, 30000));
    ProjectionClientGetTcpClientGlbMngr()->airStatus.store(PROJECTION_C_STATUS_FREE);
    close(connection);
}

TEST_F(Wfd, NotSupportedWithoutWirelessSupport)
{
    Boot(false);
    EXPECT_TRUE(WaitSeen("This computer system is not supported"));
    EXPECT_FALSE(ProjectionClientWfdFindDeviceByCode("127.0.0.1", "12345678"));
    EXPECT_TRUE(SawLine("wfdClient did not init."));
    EXPECT_FALSE(ProjectionClientWfdFindDeviceByCode("", "12345678"));
    EXPECT_TRUE(SawLine("param1 or param2 is empty. 0, 8."));
    EXPECT_EQ(server_.Count("P2P_FIND 10"), 0u);
}

TEST_F(Wfd, NearbyCodesEverySecond)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    Announce("02:00:00:00:01:00", "Room_12345678");
    Announce("02:00:00:00:02:00", "Hall_ABCDEFGH");
    EXPECT_EQ(ProjectionClientWfdSetNearbySearch(0u), 0u);
    ASSERT_TRUE(WaitFor([] {
        for (const Event &e : EventsWithId(CORVALINK_ON_WFD_CODE_LIST)) {
            if (DataText(e) == "12345678,ABCDEFGH,") {
                return true;
            }
        }
        return false;
    }, 30000));
    for (const Event &e : EventsWithId(CORVALINK_ON_WFD_CODE_LIST)) {
        EXPECT_EQ(e.p1, DataText(e).size() + 1u);
    }
    EXPECT_EQ(ProjectionClientWfdSetNearbySearch(1u), 0u);
    EXPECT_TRUE(SawLine("App pauses device watcher."));
}

// A listener of the test on port 1444 of a loopback address outside the 127.0.0.N the room-device
// test peers take: the device is reached directly.
TEST_F(Wfd, ReachableCodeNeedsNoPairing)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    const int l = TcpSocket("127.1.0.77", 1444u, true);
    ASSERT_GE(l, 0) << "the listener";
    Announce("02:00:00:00:01:00", "Room_12345678");
    ASSERT_TRUE(WaitFor([&] {
        return ProjectionClientWfdFindDeviceByCode("127.1.0.77", "12345678");
    }, 30000));
    ASSERT_TRUE(WaitFor([] { return SawLine("App will not connect Wi-Fi Direct."); }, 30000));
    EXPECT_EQ(ProjectionClientWfdGetNetworkMode(), 0u);
    EXPECT_EQ(server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0"), 0u);
    close(l);
}

// A found device whose detection thread cannot start is reported as not found (before, the
// lookup answered true and nothing ever detected or paired the device); the next lookup works.
TEST_F(Wfd, AFoundDeviceWhoseDetectionCannotStartIsNotFound)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    const int l = TcpSocket("127.1.0.79", 1444u, true);
    ASSERT_GE(l, 0) << "the listener";
    ASSERT_TRUE(WorkersStarted());
    ProjectionClientWfdSeamFailThreadStarts(1u);
    Announce("02:00:00:00:01:00", "Room_12345678");
    bool found = true;
    ASSERT_TRUE(WaitFor([&] {
        found = ProjectionClientWfdFindDeviceByCode("127.1.0.79", "12345678");
        return SawLine("App finds nearby devices.");
    }, 30000));
    EXPECT_FALSE(found);
    EXPECT_TRUE(SawLine("App can't start Wi-Fi Direct detection."));
    EXPECT_EQ(ProjectionClientWfdGetNetworkMode(), 0u);
    ASSERT_TRUE(ProjectionClientWfdFindDeviceByCode("127.1.0.79", "12345678"));
    ASSERT_TRUE(WaitFor([] { return SawLine("App will not connect Wi-Fi Direct."); }, 30000));
    close(l);
}

// The guard listens on the fixed Miracast port of every address: a second copy of this program
// running beside this one (another checkout's test run) holds it, and nothing can be shown then.
bool MiracastPortIsFree()
{
    const int s = TcpSocket("0.0.0.0", 7236u, true);
    if (s < 0) {
        return false;
    }
    close(s);
    return true;
}

TEST_F(Wfd, UnreachableCodeIsPairedAndItsLossEndsTheProjection)
{
    if (!MiracastPortIsFree()) {
        GTEST_SKIP() << "TCP port 7236 is held by another program on this machine";
    }
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    Announce("02:00:00:00:01:00", "Room_12345678");
    std::thread answer = AnswerPairing("P2P-GROUP-STARTED p2p-wlan0-0 client ssid=\"DIRECT-ab\" freq=2412 "
                                       "go_dev_addr=02:00:00:00:01:00 ip_addr=192.168.49.10 go_ip_addr=192.168.49.1");
    ASSERT_TRUE(WaitFor([&] { return ProjectionClientWfdFindDeviceByCode("127.1.0.78", "12345678"); }, 30000));
    answer.join();
    ASSERT_TRUE(WaitFor([] { return SawLine("App connects Wi-Fi Direct successfully."); }, 30000));
    EXPECT_EQ(ProjectionClientWfdGetNetworkMode(), 1u);
    char peer[64];
    EXPECT_EQ(ProjectionClientWfdGetPeerAddress(peer, sizeof(peer)), 0u);
    EXPECT_STREQ(peer, "192.168.49.1");
    // The port guard holds 7236 until one connection came, then ends its rounds.
    ASSERT_TRUE(WaitFor([] { return SawLine("Listening on port 7236... begin"); }, 30000));
    const int c = TcpSocket("127.0.0.1", 7236u, false);
    ASSERT_GE(c, 0) << "the connection to the guard";
    ASSERT_TRUE(WaitFor([] { return SawLine("Jump out of the loop"); }, 30000));
    EXPECT_TRUE(SawLine("Listening on port 7236... Success"));
    close(c);
    // The group ends: the projection is closed and the application hears it.
    ClearEvents();
    server_.Push("P2P-GROUP-REMOVED p2p-wlan0-0 client reason=GO_ENDING_SESSION");
    ASSERT_TRUE(WaitFor([] { return g_closes.load() == 1; }, 30000));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SHARE_STATUS, 1));
    const Event e = EventsWithId(CORVALINK_ON_SHARE_STATUS)[0];
    EXPECT_EQ(e.p1, 3u);
    EXPECT_EQ(e.p2, 2u);
}

TEST_F(Wfd, AFailedPairingIsAFailedDiscovery)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    Announce("02:00:00:00:01:00", "Room_12345678");
    std::thread answer = AnswerPairing("P2P-GO-NEG-FAILURE status=-1");
    ExpectDataLen(CORVALINK_ON_DISCOVER_RESULT, 0);
    ASSERT_TRUE(WaitFor([&] { return ProjectionClientWfdFindDeviceByCode("127.1.0.78", "12345678"); }, 30000));
    answer.join();
    ASSERT_TRUE(WaitFor([] { return SawLine("App connects Wi-Fi Direct failed."); }, 30000));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCOVER_RESULT, 1));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_DISCOVER_RESULT).back().p1, 30u);
    EXPECT_EQ(ProjectionClientWfdGetNetworkMode(), 0u);
}

// What the detection and the port guard said, for a failure message.
std::string GuardLines()
{
    std::string out;
    for (const Line &l : Lines()) {
        for (const char *key : {"Detect", "guard", "miracast", "7236", "socket", "thread", "Wi-Fi Direct"}) {
            if (l.text.find(key) != std::string::npos) {
                out += "\n  " + l.text;
                break;
            }
        }
    }
    return out;
}

// The guard's rounds end when the projection ends (state 4), long before their 45 s.
TEST_F(Wfd, GuardEndsWithTheProjection)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    ProjectionClientWfdSeamSetTimeDivisor(1u);  // real 50 ms rounds
    Announce("02:00:00:00:01:00", "Room_12345678");
    ASSERT_TRUE(WaitFor([&] { return ProjectionClientWfdFindDeviceByCode("127.1.0.78", "12345678"); }, 30000));
    ASSERT_TRUE(WaitFor([] { return SawLine("Listening on port 7236... begin"); }, 30000)) << GuardLines();
    const int c = TcpSocket("127.0.0.1", 7236u, false);
    ASSERT_GE(c, 0) << "the connection to the guard";
    ASSERT_TRUE(WaitFor([] { return SawLine("Listening on port 7236... Success"); }, 30000)) << GuardLines();
    ASSERT_NO_FATAL_FAILURE(EndTheProjectionUnderTheGuard(c));
    // The code and the device's name never reach a log line unmasked.
    EXPECT_FALSE(SawLine("12345678"));
    for (const Line &l : Lines()) {
        EXPECT_EQ(l.text.find("12345678"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("127.1.0.78"), std::string::npos) << l.text;
    }
}

size_t LinesSaying(const std::string &text)
{
    size_t n = 0;
    for (const Line &l : Lines()) {
        n += l.text == text ? 1u : 0u;
    }
    return n;
}

// A guard whose thread could not be started is not running: the next pairing's guard starts
// and holds the port (before, the flag stayed set and no guard ever ran again in the process).
TEST_F(Wfd, AGuardThatFailedToStartDoesNotHoldBackTheNext)
{
    if (!MiracastPortIsFree()) {
        GTEST_SKIP() << "TCP port 7236 is held by another program on this machine";
    }
    Boot(true);
    ASSERT_TRUE(Started());
    ASSERT_TRUE(WorkersStarted());
    ProjectionClientWfdSeamSetTimeDivisor(1u);
    ProjectionClientWfdSeamFailThreadStarts(1u);
    ProjectionClientWfdStartGuard();
    EXPECT_TRUE(SawLine("create thread failed"));
    EXPECT_TRUE(SawLine("Start ban miracast thread failed."));
    ProjectionClientWfdStartGuard();
    EXPECT_EQ(LinesSaying("Start ban miracast thread."), 2u) << GuardLines();
    ASSERT_TRUE(WaitFor([] { return SawLine("Listening on port 7236... begin") || SawLine("Bind socket failed."); },
                        30000))
        << GuardLines();
    if (SawLine("Bind socket failed.")) {
        GTEST_SKIP() << "TCP port 7236 is held by another program on this machine";
    }
    // A pairing while this guard runs only re-arms it.
    ProjectionClientWfdStartGuard();
    EXPECT_EQ(LinesSaying("Start ban miracast thread."), 2u);
    const int c = TcpSocket("127.0.0.1", 7236u, false);
    ASSERT_GE(c, 0) << "the connection to the guard";
    ASSERT_TRUE(WaitFor([] { return SawLine("Listening on port 7236... Success"); }, 30000)) << GuardLines();
    ASSERT_NO_FATAL_FAILURE(EndTheProjectionUnderTheGuard(c));
}

// The engine stops while a pairing waits for its group: the pairing gives up, every worker ends
// and only then the client's library is unloaded (the sanitizers see any use after).
TEST_F(Wfd, StopDuringAPairing)
{
    ASSERT_NO_FATAL_FAILURE(BootWithRadioOn());
    Announce("02:00:00:00:01:00", "Room_12345678");
    ASSERT_TRUE(WaitFor([&] { return ProjectionClientWfdFindDeviceByCode("127.1.0.78", "12345678"); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0") == 1u; },
                        30000));
}

TEST_F(Wfd, MissingLibraryLeavesWiFiDirectOff)
{
    customLibrary_ = true;
    ProjectionClientWfdSeamSetLibrary("libvyra_no_such_library.so");
    Boot(true);
    ASSERT_TRUE(WaitSeen("App failed to load wfd client dll"));
    EXPECT_FALSE(ProjectionClientWfdFindDeviceByCode("127.0.0.1", "12345678"));
    EXPECT_TRUE(SawLine("wfdClient did not init."));
}

}  // namespace
}  // namespace projtest
