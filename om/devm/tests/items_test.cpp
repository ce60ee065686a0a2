// The device-information items through their handlers, with the adapter list, the system tree
// and the WLAN tree as fixtures.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devm_client_internal.h"
#include "devm_items.h"
#include "devm_server_internal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_wlan.h"
#include "wlan_internal.h"

namespace {

struct Addr {
    int family;
    const char *text;
};
struct Adapter {
    std::string description;
    uint32_t ifType;
    std::vector<Addr> addrs;
    bool up = true;
    std::string name = "eth";
};

std::vector<Adapter> g_adapters;
bool g_failList = false;

// The system's adapter list as the IP helper hands it: records and addresses in one buffer.
uint32_t FakeSource(uint32_t, uint32_t, void *, IP_ADAPTER_ADDRESSES *list, uint32_t *size)
{
    if (g_failList) {
        return 31u;
    }
    size_t need = 0;
    for (const Adapter &a : g_adapters) {
        need += sizeof(IP_ADAPTER_ADDRESSES) + a.addrs.size() * sizeof(IP_ADAPTER_UNICAST_ADDRESS);
    }
    if (list == nullptr || *size < need) {
        *size = static_cast<uint32_t>(need);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(list, 0, need);
    uint8_t *p = reinterpret_cast<uint8_t *>(list);
    IP_ADAPTER_ADDRESSES *prev = nullptr;
    uint32_t index = 1;
    for (const Adapter &a : g_adapters) {
        auto *r = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(p);
        p += sizeof(*r);
        r->ifIndex = index++;
        r->ifType = a.ifType;
        r->operStatus = a.up ? IF_OPER_STATUS_UP : 2u;
        std::snprintf(r->adapterName, sizeof(r->adapterName), "%s", a.name.c_str());
        std::snprintf(r->description, sizeof(r->description), "%s", a.description.c_str());
        IP_ADAPTER_UNICAST_ADDRESS *last = nullptr;
        for (const Addr &ad : a.addrs) {
            auto *u = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS *>(p);
            p += sizeof(*u);
            u->family = static_cast<uint16_t>(ad.family);
            EXPECT_EQ(inet_pton(ad.family, ad.text, u->addr), 1) << ad.text;
            (last != nullptr ? last->next : r->firstUnicastAddress) = u;
            last = u;
        }
        if (prev != nullptr) {
            prev->next = r;
        }
        prev = r;
    }
    return NO_ERROR;
}

std::mutex g_logMu;
std::vector<std::string> g_log;
void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_logMu);
    g_log.emplace_back(text);
}
size_t Logged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_logMu);
    size_t n = 0;
    for (const std::string &l : g_log) {
        n += l == text ? 1u : 0u;
    }
    return n;
}

class Items : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_adapters.clear();
        g_failList = false;
        DevmItemsSetAdapterSourceForTest(FakeSource);
        DevmServerSetLogTapForTest(Tap);
        std::lock_guard<std::mutex> hold(g_logMu);
        g_log.clear();
    }
    void TearDown() override
    {
        DevmItemsSetAdapterSourceForTest(nullptr);
        DevmSeamSetRoots(nullptr, nullptr);
        DevmServerSetLogTapForTest(nullptr);
    }
    static InspectItemResult Run(InspectItemHandler h, const char *text = nullptr)
    {
        InspectItemResult r;
        std::memset(&r, 0x5A, sizeof(r));
        h(text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0u, &r);
        return r;
    }
    // The "name" members of the array in the information's one member.
    static std::vector<std::string> Names(const InspectItemResult &r, const char *member)
    {
        std::vector<std::string> out;
        cJSON *root = cJSON_Parse(r.detail);
        EXPECT_NE(root, nullptr) << r.detail;
        cJSON *list = cJSON_GetObjectItemCaseSensitive(root, member);
        EXPECT_TRUE(cJSON_IsArray(list)) << r.detail;
        cJSON *e = nullptr;
        cJSON_ArrayForEach(e, list) { out.emplace_back(cJSON_GetObjectItemCaseSensitive(e, "name")->valuestring); }
        cJSON_Delete(root);
        return out;
    }
};

TEST_F(Items, AdapterTableTakesTheFirstTenAndTheRightAddresses)
{
    g_adapters = {
        {"lo", DEVM_IF_TYPE_LOOPBACK, {{AF_INET, "127.0.0.1"}}},
        {"Intel Ethernet", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.1.2.3"}, {AF_INET6, "fe80::1"}, {AF_INET6, "2001:db8::5"}}},
        {"Hyper-V Virtual Switch", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "172.16.0.1"}}},
        {"autoconf only", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "169.254.3.4"}}},
        {"global first", DEVM_IF_TYPE_IEEE80211, {{AF_INET6, "2001:db8::9"}, {AF_INET6, "fe80::9"}}},
        {"link-local only", DEVM_IF_TYPE_ETHERNET, {{AF_INET6, "fe80::7"}}},
        {"tun0", DEVM_IF_TYPE_TUNNEL, {{AF_INET, "10.8.0.1"}}},
        {"bt", 6u + 1000u, {}, true, "Bluetooth PAN"},
        {"two IPv4", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.0.0.1"}, {AF_INET, "10.0.0.2"}}},
        {"down", DEVM_IF_TYPE_ETHERNET, {}, false},
        {"eleventh", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.9.9.9"}}},
        {"twelfth", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.9.9.10"}}},
    };
    NetworkAdapterTable t;
    ASSERT_EQ(getNetworkAdapterInfo(&t), 0);
    ASSERT_EQ(t.count, 10u);
    struct Want {
        const char *description;
        int32_t type;
        const char *ipv4;
        const char *ipv6;
        uint8_t up;
    } want[] = {
        {"", 0, "", "", 0},  // the loopback leaves its record empty
        {"Intel Ethernet", 3, "10.1.2.3", "2001:db8::5", 1},
        {"Hyper-V Virtual Switch", 3, "", "", 1},
        {"autoconf only", 3, "", "", 1},
        {"global first", 1, "", "2001:db8::9", 1},
        {"link-local only", 3, "", "fe80::7", 1},
        {"tun0", 6, "", "", 1},
        {"bt", 2, "", "", 1},
        {"two IPv4", 3, "10.0.0.2", "", 1},
        {"down", 3, "", "", 0},
    };
    for (size_t i = 0; i < 10; ++i) {
        const NetworkAdapterRecord &r = t.records[i];
        EXPECT_STREQ(r.description, want[i].description) << i;
        EXPECT_EQ(r.type, want[i].type) << i;
        EXPECT_STREQ(r.ipv4, want[i].ipv4) << i;
        EXPECT_STREQ(r.ipv6, want[i].ipv6) << i;
        EXPECT_EQ(r.up, want[i].up) << i;
    }
    EXPECT_EQ(Logged("ipv4Addr 10.*.*.3, ipv6 2001:db8::: ,adapterName Intel Ethernet"), 1u);
    g_failList = true;
    EXPECT_EQ(getNetworkAdapterInfo(&t), -1);
    EXPECT_EQ(Logged("GetAdapterAddresses failed"), 1u);
    EXPECT_EQ(getNetworkAdapterInfo(nullptr), -1);
}

TEST_F(Items, MaskingAndWordTables)
{
    struct {
        const char *in;
        const char *out;
    } masks[] = {
        {"", ""},           {"192.168.1.23", "192.*.*.23"}, {"10.1", "10.1"},
        {"fe80::1", "fe80:"
                    "::"},  // two ':' : before the last one
        {"2001:db8:1:2::5", "2001:db8:1::"},
        {"a:b", "a:b"},
    };
    for (const auto &m : masks) {
        EXPECT_EQ(MaskAddress(m.in), m.out) << m.in;
    }
    EXPECT_EQ(MaskAddress(nullptr), "");
    EXPECT_EQ(IsVirtualAdapter(DEVM_IF_TYPE_LOOPBACK, "x"), 2);
    EXPECT_EQ(IsVirtualAdapter(DEVM_IF_TYPE_PROP_VIRTUAL, "x"), 1);
    EXPECT_EQ(IsVirtualAdapter(DEVM_IF_TYPE_ETHERNET, "VirtualBox Host-Only"), 1);
    EXPECT_EQ(IsVirtualAdapter(DEVM_IF_TYPE_ETHERNET, "virtual lower case"), 0);  // case-sensitive
    EXPECT_EQ(IsVirtualAdapter(DEVM_IF_TYPE_ETHERNET, nullptr), 0);
    EXPECT_TRUE(IsP2pAdapterName("Microsoft Wi-Fi Direct Virtual Adapter"));
    EXPECT_TRUE(IsP2pAdapterName("p2p-wlan0-0 Mesh"));
    EXPECT_FALSE(IsP2pAdapterName("p2p-wlan0-0"));
}

TEST_F(Items, NetworkAdaptersAreValidJsonWhateverTheirNames)
{
    g_adapters = {
        {"lo", DEVM_IF_TYPE_LOOPBACK, {}},
        {"Quote \" and \\ slash", DEVM_IF_TYPE_ETHERNET, {}},
        {"Hyper-V", DEVM_IF_TYPE_ETHERNET, {}},
    };
    InspectItemResult r = Run(DiagnoseNetworkInterfaceCard);
    EXPECT_STREQ(r.result, "success");
    EXPECT_EQ(Names(r, "NetworkAdapter"), (std::vector<std::string>{"Quote \" and \\ slash", "Hyper-V"}));
    EXPECT_EQ(Logged(std::string("Diagnose Network Interface Card, result: ") + r.detail + "."), 2u);
    // Long names: whole entries are left out, the text stays JSON within 511 characters.
    g_adapters.clear();
    for (int i = 0; i < 10; ++i) {
        g_adapters.push_back({std::string(200, static_cast<char>('a' + i)), DEVM_IF_TYPE_ETHERNET, {}});
    }
    r = Run(DiagnoseNetworkInterfaceCard);
    EXPECT_LE(std::strlen(r.detail), 511u);
    EXPECT_EQ(Names(r, "NetworkAdapter").size(), 2u);
    // An unreadable list: still "success", with an empty list.
    g_failList = true;
    r = Run(DiagnoseNetworkInterfaceCard);
    EXPECT_STREQ(r.result, "success");
    EXPECT_STREQ(r.detail, "{\"NetworkAdapter\":[]}");
}

TEST_F(Items, LocalAddressOptions)
{
    g_adapters = {
        {"a", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.1.2.3"}, {AF_INET6, "2001:db8::5"}}},
        {"b", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "169.254.1.1"}, {AF_INET6, "fe80::2"}}},
        {"c", DEVM_IF_TYPE_ETHERNET, {{AF_INET, "10.0.0.7"}}},
    };
    struct {
        const char *request;
        const char *state;
        const char *info;
    } cases[] = {
        {nullptr, "success", R"({"IPInfo":[{"IPv4":"10.1.2.3"},{"IPv4":"10.0.0.7"}]})"},
        {R"({"ipv4":false,"ipv6":true})", "success", R"({"IPInfo":[{"IPv6":"2001:db8::5"},{"IPv6":"fe80::2"}]})"},
        {R"({"ipv4":true,"ipv6":true})", "success",
         R"({"IPInfo":[{"IPv4":"10.1.2.3","IPv6":"2001:db8::5"},{"IPv6":"fe80::2"},{"IPv4":"10.0.0.7"}]})"},
        {"not json", "success", R"({"IPInfo":[{"IPv4":"10.1.2.3"},{"IPv4":"10.0.0.7"}]})"},
        {R"({"ipv4":"x"})", "success", R"({"IPInfo":[{"IPv4":"10.1.2.3"},{"IPv4":"10.0.0.7"}]})"},
        {R"({"ipv4":false})", "fail", R"({"IPInfo":[]})"},
    };
    for (const auto &c : cases) {
        InspectItemResult r = Run(DiagnoseLocalIp, c.request);
        EXPECT_STREQ(r.result, c.state) << (c.request ? c.request : "(none)");
        EXPECT_STREQ(r.detail, c.info) << (c.request ? c.request : "(none)");
    }
    g_failList = true;
    InspectItemResult r = Run(DiagnoseLocalIp);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, R"({"IPInfo":[]})");
}

TEST_F(Items, P2pItemsListButKeepFail)
{
    g_adapters = {
        {"Microsoft Wi-Fi Direct Virtual Adapter", DEVM_IF_TYPE_IEEE80211, {}},
        {"Intel Ethernet", DEVM_IF_TYPE_ETHERNET, {}},
        {"Mesh bridge", DEVM_IF_TYPE_ETHERNET, {}},
    };
    InspectItemResult r = Run(DiagnoseP2pWirelessAdapter);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "#1 Microsoft Wi-Fi Direct Virtual Adapter");
    r = Run(DiagnoseP2pAdapter);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "#1 Microsoft Wi-Fi Direct Virtual Adapter#2 Mesh bridge");
    // No Wi-Fi Direct adapter: an empty text; no adapters at all: the preset.
    g_adapters = {{"Intel Ethernet", DEVM_IF_TYPE_ETHERNET, {}}};
    EXPECT_STREQ(Run(DiagnoseP2pAdapter).detail, "");
    g_adapters.clear();
    EXPECT_STREQ(Run(DiagnoseP2pAdapter).detail, "Unknown");
    // Entries stop before the list passes 510 characters; an entry too long for its buffer
    // ends the item with the preset.
    for (int i = 0; i < 8; ++i) {
        g_adapters.push_back({"P2P " + std::string(100, 'x'), DEVM_IF_TYPE_ETHERNET, {}});
    }
    r = Run(DiagnoseP2pAdapter);
    EXPECT_EQ(std::strlen(r.detail), 4u * 107u);
    g_adapters = {{"P2P " + std::string(130, 'y'), DEVM_IF_TYPE_ETHERNET, {}}};
    EXPECT_STREQ(Run(DiagnoseP2pAdapter).detail, "Unknown");
    EXPECT_EQ(Logged("mc secure func failed, err = -1!"), 1u);
}

class Tree {
public:
    Tree() : root_(vyra::test::MakeTempDir("devmtree")) {}
    ~Tree() { vyra::test::RemoveTree(root_); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    void File(const std::string &rel, const std::string &text)
    {
        std::string path = root_;
        for (size_t pos = 1; (pos = rel.find('/', pos)) != std::string::npos; ++pos) {
            mkdir((root_ + rel.substr(0, pos)).c_str(), 0755);
        }
        std::ofstream(root_ + rel) << text;
    }
    const std::string &Root() const { return root_; }

private:
    std::string root_;
};

TEST_F(Items, ModelSystemAndGpu)
{
    Tree t;
    DevmSeamSetRoots(t.Root().c_str(), nullptr);
    InspectItemResult r = Run(DiagnoseDeviceModel);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "Unknown");
    EXPECT_EQ(Logged("The device model not found"), 1u);
    t.File("/class/dmi/id/product_name", "ThinkPad X1 Carbon\n");
    r = Run(DiagnoseDeviceModel);
    EXPECT_STREQ(r.result, "success");
    EXPECT_STREQ(r.detail, "ThinkPad X1 Carbon");

    r = Run(DiagnoseSystemVersion);
    EXPECT_STREQ(r.result, "success");
    unsigned a = 0, b = 0, c = 0, bits = 0;
    EXPECT_EQ(std::sscanf(r.detail, "Linux %u.%u.%u %u", &a, &b, &c, &bits), 4) << r.detail;
    EXPECT_EQ(bits, 64u);

    // Graphics adapters from the PCI tree, named through the ID database.
    Tree pci;
    pci.File("/bus/pci/devices/0000:00:02.0/class", "0x030000\n");
    pci.File("/bus/pci/devices/0000:00:02.0/vendor", "0x8086\n");
    pci.File("/bus/pci/devices/0000:00:02.0/device", "0x9a49\n");
    pci.File("/bus/pci/devices/0000:00:14.0/class", "0x0c0330\n");
    pci.File("/pci.ids", "8086  Intel Corporation\n\t9a49  TigerLake-LP \"GT2\" [Iris Xe Graphics]\n");
    DevmSeamSetRoots((pci.Root()).c_str(), nullptr);
    DevmSeamSetPciIdsPath((pci.Root() + "/pci.ids").c_str());
    r = Run(DiagnoseGpu);
    EXPECT_STREQ(r.result, "success");
    ASSERT_EQ(Names(r, "Gpu").size(), 1u) << r.detail;
    EXPECT_NE(Names(r, "Gpu")[0].find("\"GT2\""), std::string::npos) << r.detail;
    Tree none;
    none.File("/bus/pci/devices/0000:00:14.0/class", "0x0c0330\n");
    DevmSeamSetRoots(none.Root().c_str(), nullptr);
    r = Run(DiagnoseGpu);
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "Unknown");
    EXPECT_EQ(Logged("The device do not have GPU"), 1u);
    DevmSeamSetRoots(nullptr, nullptr);
    DevmSeamSetPciIdsPath(nullptr);
}

TEST_F(Items, WifiState)
{
    struct Itf {
        const char *name;
        int index;
        const char *flags;
        const char *soft;  // nullptr: no kill switch
        const char *hard;
    };
    struct {
        const char *label;
        std::vector<Itf> itfs;
        const char *info;
    } cases[] = {
        {"none", {}, "Unknown"},
        {"soft on", {{"wlan0", 3, "0x1003", "0", "1"}}, "open"},
        {"hard on only", {{"wlan0", 3, "0x1003", "1", "0"}}, "open"},
        {"both blocked", {{"wlan0", 3, "0x1003", "1", "1"}}, "close"},
        {"not ready skipped", {{"wlan0", 3, "0x1002", "0", "0"}}, "close"},
        {"second one open", {{"wlan0", 3, "0x1003", "1", "1"}, {"wlan1", 4, "0x1003", "0", "0"}}, "open"},
    };
    for (const auto &c : cases) {
        Tree t;
        t.File("/class/net/eth0/ifindex", "2\n");
        for (const Itf &i : c.itfs) {
            const std::string base = std::string("/class/net/") + i.name;
            t.File(base + "/ifindex", std::to_string(i.index) + "\n");
            t.File(base + "/flags", std::string(i.flags) + "\n");
            t.File(base + "/phy80211/rfkill" + std::to_string(i.index) + "/soft", std::string(i.soft) + "\n");
            t.File(base + "/phy80211/rfkill" + std::to_string(i.index) + "/hard", std::string(i.hard) + "\n");
        }
        vyra::wlan::SetSysRootForTest(t.Root());
        InspectItemResult r = Run(DiagnoseWifiState);
        EXPECT_STREQ(r.result, "fail") << c.label;
        EXPECT_STREQ(r.detail, c.info) << c.label;
    }
    vyra::wlan::SetSysRootForTest(std::string());
    EXPECT_GE(Logged("not found wifi"), 1u);
}

// The items over this kernel's own adapter list, in a private network namespace holding a veth
// pair with an IPv4 and a global IPv6 address and the loopback.
TEST_F(Items, RealAdaptersInAPrivateNamespace)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        (void)close(fds[0]);
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        const char *const steps[] = {
            "ip link set lo up", "ip link add dv0 type veth peer name dv1", "ip addr add 10.1.2.3/24 dev dv0",
            "ip -6 addr add 2001:db8::5/64 dev dv0 nodad", "ip link set dv0 up", "ip link set dv1 up"};
        for (const char *step : steps) {
            if (std::system((std::string(step) + " >/dev/null 2>&1").c_str()) != 0) {
                _exit(77);
            }
        }
        // The kernel gives the peer its link-local address on its own time once the link is up
        // (tentative until its duplicate check ends): the items read the adapters after it has.
        const char *const linkLocal =
            "ip -6 -o addr show dev dv1 scope link | grep -q fe80 && "
            "! ip -6 -o addr show dev dv1 scope link | grep -q tentative";
        for (int i = 0; std::system(linkLocal) != 0; ++i) {
            if (i == 6000) {
                _exit(78);  // no link-local address within a minute
            }
            usleep(10000);
        }
        DevmItemsSetAdapterSourceForTest(nullptr);
        std::string out;
        for (const char *request : {"", R"({"ipv4":true,"ipv6":true})"}) {
            InspectItemResult r;
            std::memset(&r, 0, sizeof(r));
            DiagnoseLocalIp(request, static_cast<uint32_t>(std::strlen(request)), &r);
            out += std::string(r.result) + " " + r.detail + "\n";
        }
        InspectItemResult nic;
        std::memset(&nic, 0, sizeof(nic));
        DiagnoseNetworkInterfaceCard(nullptr, 0u, &nic);
        out += std::string(nic.result) + " " + nic.detail + "\n";
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    (void)close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) {
        got.append(buf, static_cast<size_t>(n));
    }
    (void)close(fds[0]);
    int st = 0;
    (void)waitpid(pid, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "no private network namespace with veth interfaces here";
    }
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << got;
    std::istringstream lines(got);
    std::string v4only, both, nics;
    std::getline(lines, v4only);
    std::getline(lines, both);
    std::getline(lines, nics);
    EXPECT_EQ(v4only, R"(success {"IPInfo":[{"IPv4":"10.1.2.3"}]})");
    // The peer has only its link-local address, which counts when IPv6 is asked for.
    EXPECT_EQ(both.rfind(R"(success {"IPInfo":[)", 0), 0u) << both;
    EXPECT_NE(both.find(R"({"IPv4":"10.1.2.3","IPv6":"2001:db8::5"})"), std::string::npos) << both;
    EXPECT_NE(both.find(R"({"IPv6":"fe80::)"), std::string::npos) << both;
    EXPECT_NE(nics.find(R"({"name":"dv0"})"), std::string::npos) << nics;
    EXPECT_NE(nics.find(R"({"name":"dv1"})"), std::string::npos) << nics;
    EXPECT_EQ(nics.find(R"("lo")"), std::string::npos) << nics;
}

TEST_F(Items, NullResultIsRefused)
{
    const InspectItemHandler all[] = {DiagnoseDeviceModel, DiagnoseSystemVersion, DiagnoseNetworkInterfaceCard,
                                      DiagnoseGpu,         DiagnoseLocalIp,       DiagnoseP2pWirelessAdapter,
                                      DiagnoseP2pAdapter,  DiagnoseWifiState};
    for (InspectItemHandler h : all) {
        h(nullptr, 0u, nullptr);
    }
    EXPECT_EQ(Logged("input param is null!"), 8u);
}

}  // namespace
