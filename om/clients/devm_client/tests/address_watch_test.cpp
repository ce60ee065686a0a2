// The address watch against real interfaces: a probe program runs in a private network and
// mount namespace made by this test, changes addresses of a veth pair and reports the notices
// per step. Also the loss notice and the type mapping on their own.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devm_test_util.h"
#include "vyra_test_paths.h"

using namespace devmtest;

namespace {

// Tests the address watch in three ways. Probe() forks a child into new namespaces, reads its text
// output through a pipe and parses it into notices per step, an adapter map and watch counts,
// which the first test compares with a table. The LocalNotices tests call the client's functions
// in the test process and read the recorded notices and the log. The WatchReopen tests swap the
// registration and pause functions through seams, report a failed watch and wait until the reopen
// counter moves. They cancel any running watch first, because a new one is not registered while
// another runs.
struct ProbeNotice {
    uint32_t cb, p1, p2;
    int hasData;
    std::string ipv4, ipv6, name;
    int type;
};

struct ProbeAdapter {
    std::string name;
    int type;
    std::string ipv4, ipv6;
    unsigned up;
};

// The defaults are values that fail the checks: a status of -1 is neither 0 nor the skip code 77,
// and listResult stays at -99 when no L line arrives.
struct ProbeOutput {
    int status = -1;
    std::map<std::string, std::vector<ProbeNotice>> steps;
    // The map sorts steps by name, so the order and number of steps as reported are kept here.
    std::vector<std::string> stepOrder;
    std::map<std::string, ProbeAdapter> adapters;
    int listResult = -99;
    unsigned listCount = 0;
    std::vector<unsigned> watches;
    std::string raw;
};

// The child becomes the probe program with its standard output on the pipe. The parent drains the
// pipe, collects the exit status and then parses the text.
ProbeOutput RunProbe()
{
    ProbeOutput out;
    int fds[2];
    if (pipe(fds) != 0) {
        return out;
    }
    pid_t pid = fork();
    if (pid == 0) {
        (void)dup2(fds[1], STDOUT_FILENO);
        (void)close(fds[0]);
        (void)close(fds[1]);
        // Done in the child, so the test process keeps its own network and mounts. Without the
        // privilege for it the child exits with 77, which REQUIRE_PROBE turns into a skip.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
            _exit(77);
        }
        execl(DEVM_NETNS_PROBE, DEVM_NETNS_PROBE, static_cast<char *>(nullptr));
        // Reached when execl fails, as it does not return on success. 78 then fails the test
        // instead of skipping it.
        _exit(78);
    }
    (void)close(fds[1]);
    char buf[4096];
    ssize_t n;
    // The read reports the end once no write end is open, which is why the parent closes its own
    // copy first. Draining comes before waitpid because a child that fills the pipe would block
    // while the parent waited for its exit.
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) {
        out.raw.append(buf, static_cast<size_t>(n));
    }
    (void)close(fds[0]);
    int st = 0;
    (void)waitpid(pid, &st, 0);
    // A child ended by a signal has no exit code and counts as -1, a failure.
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream in(out.raw);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "N") {
            std::string step;
            ProbeNotice p;
            l >> step >> p.cb >> p.p1 >> p.p2 >> p.hasData >> p.ipv4 >> p.ipv6 >> p.name >> p.type;
            out.steps[step].push_back(p);
        } else if (kind == "S") {
            std::string step;
            l >> step;
            // The step also gets an entry in the map, so a step without notices (an empty vector)
            // differs from a step that never ran (no entry).
            out.stepOrder.push_back(step);
            (void)out.steps[step];
        } else if (kind == "A") {
            unsigned idx;
            ProbeAdapter a;
            l >> idx >> a.name >> a.type >> a.ipv4 >> a.ipv6 >> a.up;
            out.adapters[a.name] = a;
        } else if (kind == "L") {
            l >> out.listResult >> out.listCount;
        } else if (kind == "W") {
            unsigned w;
            l >> w;
            out.watches.push_back(w);
        }
    }
    return out;
}

const ProbeOutput &Probe()
{
    // A function-local static: the probe runs at the first call and later calls share its result.
    static ProbeOutput out = RunProbe();
    return out;
}

// A macro rather than a function, because GTEST_SKIP and ASSERT_EQ return from the function they
// stand in, and that has to be the test itself.
#define REQUIRE_PROBE()                                                                   \
    do {                                                                                  \
        if (Probe().status == 77) {                                                       \
            GTEST_SKIP() << "no private network namespace with veth interfaces here";     \
        }                                                                                 \
        ASSERT_EQ(0, Probe().status) << Probe().raw;                                      \
    } while (0)

// One run of the probe: the notices of every step, the adapter list and the stop.
TEST(AddressWatch, NoticesAdapterListAndStopInAPrivateNamespace)
{
    REQUIRE_PROBE();
    const auto &p = Probe();
    ASSERT_EQ(11u, p.stepOrder.size()) << p.raw;
    // p1 1 goes with a record of the address; p1 0 with p2 6 is the loss and carries no record.
    struct Expect {
        const char *step;
        size_t count;
        uint32_t p1;
        uint32_t p2;
        int hasData;
        const char *ipv4;
        const char *ipv6;
    } table[] = {
        {"start", 0, 0, 0, 0, nullptr, nullptr},          // loopback and link-local only
        {"add", 1, 1, 3, 1, "10.1.2.3", "-"},              // first usable address
        {"fe80", 0, 0, 0, 0, nullptr, nullptr},           // a new fe80:: address changes nothing
        {"linklocal4", 0, 0, 0, 0, nullptr, nullptr},     // neither does 169.254.x.x
        {"del", 1, 0, 6, 0, "-", "-"},                    // the only usable address went away
        {"add6", 1, 1, 3, 1, "-", "2001:db8::5"},
        {"add4b", 1, 1, 3, 1, "10.1.2.4", "-"},
        {"down", 1, 0, 6, 0, "-", "-"},                   // an interface that is down has none
        {"up", 1, 1, 3, 1, "10.1.2.4", "-"},              // named by the address found up again
        {"add6b", 1, 1, 3, 1, "-", "2001:db8::9"},
        {"del6b", 1, 1, 3, 1, "10.1.2.4", "-"},           // names a remaining address, not the lost one
    };
    for (const Expect &e : table) {
        auto it = p.steps.find(e.step);
        ASSERT_NE(p.steps.end(), it) << e.step << "\n" << p.raw;
        const auto &n = it->second;
        ASSERT_EQ(e.count, n.size()) << e.step << "\n" << p.raw;
        // Rows without a notice end here, before their null strings could be compared.
        if (e.count == 0) {
            continue;
        }
        EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, n[0].cb) << e.step;
        EXPECT_EQ(e.p1, n[0].p1) << e.step;
        EXPECT_EQ(e.p2, n[0].p2) << e.step;
        EXPECT_EQ(e.hasData, n[0].hasData) << e.step;
        // A loss has no record to compare, so the address columns of "del" and "down" are not
        // looked at.
        if (e.hasData != 0) {
            EXPECT_EQ(e.ipv4, n[0].ipv4) << e.step;
            EXPECT_EQ(e.ipv6, n[0].ipv6) << e.step;
            EXPECT_EQ("a0", n[0].name) << e.step;
            EXPECT_EQ(VYRA_OM_DEVM_NET_TYPE_ETHERNET, n[0].type) << e.step;
        }
    }

    // The adapter list over a fixture tree in which a0 is backed by a device and b0 is not.
    ASSERT_EQ(0, p.listResult) << p.raw;
    EXPECT_EQ(3u, p.listCount) << p.raw; // lo, a0, b0: the loopback counted with an empty entry
    EXPECT_EQ(2u, p.adapters.count("-") + p.adapters.count("a0")) << p.raw;
    ASSERT_EQ(1u, p.adapters.count("a0")) << p.raw;
    const ProbeAdapter &a0 = p.adapters.at("a0");
    EXPECT_EQ(VYRA_OM_DEVM_NET_TYPE_ETHERNET, a0.type);
    EXPECT_EQ("10.1.2.4", a0.ipv4); // 169.254.7.7 is never chosen
    EXPECT_EQ("fe80::", a0.ipv6); // no address beyond link-local
    EXPECT_EQ(1u, a0.up);
    ASSERT_EQ(1u, p.adapters.count("b0")) << p.raw;
    const ProbeAdapter &b0 = p.adapters.at("b0");
    EXPECT_EQ("-", b0.ipv4); // a software interface gets no addresses
    EXPECT_EQ("-", b0.ipv6);
    EXPECT_EQ(VYRA_OM_DEVM_NET_TYPE_ETHERNET, b0.type);

    // A stop cancels the watch.
    ASSERT_EQ(2u, p.watches.size()) << p.raw;
    EXPECT_EQ(1u, p.watches[0]);
    EXPECT_EQ(0u, p.watches[1]);
}

class LocalNotices : public DevmTest {};

TEST_F(LocalNotices, NoRowGivesTheLossNoticeWithoutData)
{
    VyraOmDevmNotifyCallback(RecordNotice);
    // A null row is the loss: it gives the same pair, 0 and 6, as the probe's "del" step.
    IpChangeCallback(nullptr);
    auto n = Notices();
    ASSERT_EQ(1u, n.size());
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, n[0].cbId);
    EXPECT_EQ(0u, n[0].p1);
    EXPECT_EQ(static_cast<uint32_t>(VYRA_OM_DEVM_NET_TYPE_OTHER), n[0].p2);
    EXPECT_FALSE(n[0].hasData);
    EXPECT_EQ(1, LogCount("[DevmClient]process callback NO network done"));
}

TEST_F(LocalNotices, RowOfAMissingInterfaceIsNamedUnknown)
{
    VyraOmDevmNotifyCallback(RecordNotice);
    DevmUnicastAddrRow row{};
    row.family = AF_INET;
    // An index that no interface is expected to have, so name and type cannot be looked up. The
    // address is still delivered, with p1 1.
    row.ifIndex = 0x7FFFFFF0u;
    const uint8_t addr[4] = {192, 0, 2, 44};
    std::memcpy(row.addr, addr, 4);
    IpChangeCallback(&row);
    auto n = Notices();
    ASSERT_EQ(1u, n.size());
    EXPECT_EQ(1u, n[0].p1);
    EXPECT_EQ(static_cast<uint32_t>(VYRA_OM_DEVM_NET_TYPE_OTHER), n[0].p2);
    ASSERT_TRUE(n[0].hasData);
    EXPECT_STREQ("Unknown Adapter", n[0].adapter.name);
    EXPECT_STREQ("192.0.2.44", n[0].adapter.ipv4);
    EXPECT_STREQ("", n[0].adapter.ipv6);
    // The log shows only the start of the address.
    EXPECT_EQ(1, LogCount("ipAddress=[192.0.2***]"));
    EXPECT_EQ(0, LogCount("192.0.2.44"));
}

TEST_F(LocalNotices, PlatformTypeMapping)
{
    // Platform type first, the client's code second. Four types have codes of their own; the
    // others listed, 0 included, fall to 6.
    const std::pair<uint32_t, int32_t> table[] = {{6, 3},  {23, 5}, {71, 1}, {132, 2}, {24, 6},
                                                  {53, 6}, {131, 6}, {133, 6}, {0, 6}};
    for (const auto &t : table) {
        EXPECT_EQ(t.second, ConvertWinNetType(t.first)) << t.first;
    }
    // Filled beforehand, so the empty string below shows that a failed lookup clears the buffer.
    char name[8] = "zzz";
    EXPECT_EQ(0u, GetInterfaceFriendlyName(0x7FFFFFF0u, name, sizeof(name)));
    EXPECT_STREQ("", name);
    EXPECT_EQ(0u, GetInterfaceFriendlyName(1, nullptr, 0));
    EXPECT_EQ(DEVM_IF_TYPE_UNKNOWN, GetInterfaceType(nullptr));
}

// The platform reports a watch whose socket failed for good; the client opens it again with
// growing pauses and gives up after a bounded number of tries, saying so.
class WatchReopen : public DevmTest {
protected:
    // The watch is cancelled before the seams are reset, and the base fixture is torn down last.
    // Null puts the standard function back.
    void TearDown() override
    {
        devm::CancelIpWatch();
        DevmSeamSetWatchRegister(nullptr);
        DevmSeamSetWatchPause(nullptr);
        DevmTest::TearDown();
    }
};

std::atomic<int> g_refusalsLeft{0};
std::mutex g_pauseMu;
std::vector<uint32_t> g_pauses;

uint32_t RefusingRegister(uint16_t family, PUNICAST_IPADDRESS_CHANGE_CALLBACK cb, void *ctx, bool initial, void **h)
{
    // fetch_sub returns the value before the subtraction. Starting from 2, the calls see 2 and 1
    // and are refused, and the third sees 0 and registers. Later calls see negative values and
    // pass too.
    if (g_refusalsLeft.fetch_sub(1) > 0) {
        return ERROR_GEN_FAILURE;
    }
    return NotifyUnicastIpAddressChange(family, cb, ctx, initial, h);
}

// Records the pause without sleeping; the longest case would otherwise wait 6200 ms.
void RecordPause(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(g_pauseMu);
    g_pauses.push_back(ms);
}

TEST_F(WatchReopen, AFailedWatchIsOpenedAgainWithBoundedRetries)
{
    // A pause comes before each try and doubles from 200. Two refusals therefore mean three tries
    // and three pauses; five refusals use up all five tries.
    struct Case {
        int refusals;
        bool reopened;
        std::vector<uint32_t> pauses;
    } cases[] = {
        {0, true, {200}},
        {2, true, {200, 400, 800}},
        {5, false, {200, 400, 800, 1600, 3200}},
    };
    DevmSeamSetWatchPause(RecordPause);
    DevmSeamSetWatchRegister(RefusingRegister);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusals);
        devm::CancelIpWatch();
        // The first registration of each case has to succeed; the refusals are armed only after
        // it.
        g_refusalsLeft = 0;
        ProcMsgLisIpChange();
        ASSERT_EQ(1u, DevmSeamActiveWatches());
        // Both counters keep running across cases, so the checks compare differences.
        const uint32_t registrations = DevmSeamWatchRegistrations();
        const uint32_t done = DevmSeamWatchReopensDone();
        {
            std::lock_guard<std::mutex> lock(g_pauseMu);
            g_pauses.clear();
        }
        StartLogCapture();
        g_refusalsLeft = c.refusals;
        // What the platform's watch thread reports when its socket failed for good.
        IpAddrChangeCallback(nullptr, nullptr, DEVM_ADDR_NOTIFY_WATCH_FAILED);
        // The counter moves once per finished reopening, whether it succeeded or gave up.
        ASSERT_TRUE(WaitFor([&] { return DevmSeamWatchReopensDone() == done + 1u; }));
        EXPECT_EQ(1, LogCount("address watch failed, opening it again"));
        EXPECT_EQ(c.refusals, LogCount("NotifyUnicastIpAddressChange error: 31"));
        {
            std::lock_guard<std::mutex> lock(g_pauseMu);
            EXPECT_EQ(c.pauses, g_pauses);
        }
        if (c.reopened) {
            EXPECT_EQ(1u, DevmSeamActiveWatches());
            // Refused tries are not counted as registrations, so the rise is 1 even after two
            // refusals.
            EXPECT_EQ(registrations + 1u, DevmSeamWatchRegistrations());
            EXPECT_EQ(1, LogCount("address watch opened again after " + std::to_string(c.refusals + 1) + " tries"));
        } else {
            EXPECT_EQ(0u, DevmSeamActiveWatches());
            EXPECT_EQ(registrations, DevmSeamWatchRegistrations());
            EXPECT_EQ(1, LogCount("address watch lost: not opened again after 5 tries"));
        }
    }
}

TEST_F(WatchReopen, ACancelDuringTheRetriesEndsThem)
{
    // The first pause cancels the watch (a stop): no try follows.
    DevmSeamSetWatchPause([](uint32_t) { devm::CancelIpWatch(); });
    // The standard registration is in place, so a try made after the cancel would succeed and
    // raise the counter checked at the end.
    DevmSeamSetWatchRegister(nullptr);
    devm::CancelIpWatch();
    ProcMsgLisIpChange();
    ASSERT_EQ(1u, DevmSeamActiveWatches());
    const uint32_t registrations = DevmSeamWatchRegistrations();
    const uint32_t done = DevmSeamWatchReopensDone();
    IpAddrChangeCallback(nullptr, nullptr, DEVM_ADDR_NOTIFY_WATCH_FAILED);
    ASSERT_TRUE(WaitFor([&] { return DevmSeamWatchReopensDone() == done + 1u; }));
    EXPECT_EQ(0u, DevmSeamActiveWatches());
    EXPECT_EQ(registrations, DevmSeamWatchRegistrations());
}

} // namespace
