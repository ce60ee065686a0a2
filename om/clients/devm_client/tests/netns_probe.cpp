// Runs the address watch against real interfaces inside the private network and mount
// namespace its parent test made for it, and prints every notice per step for the test to
// judge. Exit 77: the namespace or its interfaces cannot be set up here.
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "devm_client_internal.h"
#include "devm_roots.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace {

struct Seen {
    uint32_t cb, p1, p2;
    bool hasData;
    VyraOmDevmNetworkAdapterInfo info;
};

std::mutex g_mu;
std::vector<Seen> g_seen;

void Record(uint32_t cb, uint32_t p1, uint32_t p2, void *data)
{
    Seen s{};
    s.cb = cb;
    s.p1 = p1;
    s.p2 = p2;
    s.hasData = data != nullptr;
    if (data != nullptr && cb == VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE) {
        std::memcpy(&s.info, data, sizeof(s.info));
    }
    std::lock_guard<std::mutex> g(g_mu);
    g_seen.push_back(s);
}

size_t Count()
{
    std::lock_guard<std::mutex> g(g_mu);
    return g_seen.size();
}

const char *Text(const char *s)
{
    return s[0] != '\0' ? s : "-";
}

int Run(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

// Runs one command and prints the notices that follow it: waits up to 1 s for the first,
// then lets 300 ms pass for any further one.
void Step(const char *name, const std::string &cmd)
{
    size_t start = Count();
    if (!cmd.empty() && Run(cmd) != 0) {
        std::printf("E %s command failed\n", name);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (Count() == start && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> g(g_mu);
    for (size_t i = start; i < g_seen.size(); ++i) {
        const Seen &s = g_seen[i];
        std::printf("N %s %u %u %u %d %s %s %s %d\n", name, s.cb, s.p1, s.p2, s.hasData ? 1 : 0, Text(s.info.ipv4),
                    Text(s.info.ipv6), Text(s.info.name), s.info.type);
    }
    std::printf("S %s\n", name);
    std::fflush(stdout);
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

} // namespace

int main()
{
    // Mounts made here stay in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return 77;
    }
    // Unmounted and removed on every way out (a walk of the folder would enter the mounted tree).
    const std::string sysPath = vyra::test::MakeTempDir("devm_sys");
    if (sysPath.empty()) {
        return 77;
    }
    const char *sysDir = sysPath.c_str();
    struct SysTree {
        const char *dir;
        bool mounted;
        ~SysTree()
        {
            if (mounted) {
                (void)umount(dir);
            }
            (void)rmdir(dir);
        }
    } sysTree{sysDir, mount("sysfs", sysDir, "sysfs", 0, nullptr) == 0};
    if (!sysTree.mounted) {
        return 77;
    }
    SetTreeRoots(sysDir, nullptr);
    if (Run("ip link set lo up") != 0 || Run("ip link add a0 type veth peer name b0") != 0 ||
        Run("ip link set b0 up") != 0 || Run("ip link set a0 up") != 0) {
        return 77;
    }
    if (OsMsgInit("devmprobe") != 0 || VyraOmDevmClientInit("devmprobe", 0) != 0) {
        std::printf("E init failed\n");
        return 1;
    }
    VyraOmDevmNotifyCallback(Record);
    Step("start", "");
    Step("add", "ip addr add 10.1.2.3/24 dev a0");
    Step("fe80", "ip addr add fe80::1234/64 dev a0 nodad");
    Step("linklocal4", "ip addr add 169.254.7.7/16 dev a0");
    Step("del", "ip addr del 10.1.2.3/24 dev a0");
    Step("add6", "ip addr add 2001:db8::5/64 dev a0 nodad");
    Step("add4b", "ip addr add 10.1.2.4/24 dev a0");
    Step("down", "ip link set a0 down");
    Step("up", "ip link set a0 up");
    Step("add6b", "ip addr add 2001:db8::9/64 dev a0 nodad");
    Step("del6b", "ip addr del 2001:db8::9/64 dev a0");

    // The adapter list over a tree in which a0 is backed by a device and b0 is not.
    const vyra::test::TempDir fixtureDir("devm_fix");
    if (!fixtureDir.path().empty()) {
        const std::string &f = fixtureDir.path();
        const char *fixture = f.c_str();
        for (const char *d : {"/class", "/class/net", "/class/net/lo", "/class/net/a0", "/class/net/a0/device",
                              "/class/net/b0"}) {
            (void)mkdir((f + d).c_str(), 0700);
        }
        WriteFile(f + "/class/net/lo/type", "772\n");
        WriteFile(f + "/class/net/a0/type", "1\n");
        WriteFile(f + "/class/net/b0/type", "1\n");
        SetTreeRoots(fixture, nullptr);
        VyraOmDevmNetworkAdapterInfo dummy;
        DevmAdapterList list{&dummy, 0};
        int ret = VyraDevmGetNetworkAdapterInfo(&list);
        std::printf("L %d %u\n", ret, list.count);
        for (uint32_t i = 0; ret == 0 && i < list.count; ++i) {
            const auto &e = list.entries[i];
            std::printf("A %u %s %d %s %s %u\n", i, Text(e.name), e.type, Text(e.ipv4), Text(e.ipv6), e.isUp);
        }
        SetTreeRoots(sysDir, nullptr);
    }

    std::printf("W %u\n", DevmSeamActiveWatches());
    (void)VyraOmDevmClientUnInit();
    std::printf("W %u\n", DevmSeamActiveWatches());
    std::fflush(stdout);
    return 0;
}
