// The entry of one interface: its type, backing and state from a fixture interface tree (by
// name) and from the real interfaces of a private network namespace (by index and by name).
#include <net/if.h>

#include <cstring>
#include <string>

#include "iphlp_test_util.h"

using namespace iphlptest;

namespace {

// The root set by SetSysRootSeam outlasts a test, while each TempTree is a local that is gone by
// TearDown. Without the reset a later test would look in a removed directory; tests on the real
// tree set the root again through REQUIRE_PRIVATE_NETWORK.
class InterfaceEntry : public ::testing::Test {
protected:
    void TearDown() override { iphlp::SetSysRootSeam(nullptr); }
};

// The type number is 1, the same as for eth0, so only the marker can tell a wireless interface: a
// DEVTYPE=wlan line in uevent, or a folder with the marker's name.
void Wifi(const TempTree &t, const std::string &name, const char *marker)
{
    t.Write("class/net/" + name + "/type", "1\n");
    if (std::strcmp(marker, "uevent") == 0) {
        t.Write("class/net/" + name + "/uevent", "DEVTYPE=wlan\nINTERFACE=" + name + "\n");
    } else {
        t.MakeDir("class/net/" + name + "/" + marker);
    }
}

TEST_F(InterfaceEntry, TypeAndBackingFromTheInterfaceTree)
{
    TempTree t;
    t.Write("class/net/eth0/type", "1\n");
    // The device folder is what makes eth0 count as hardware; it is the only interface here that
    // has one, and the only row below expecting 1.
    t.MakeDir("class/net/eth0/device");
    Wifi(t, "wlan0", "wireless");
    Wifi(t, "wlan1", "phy80211");
    Wifi(t, "wlan2", "uevent");
    // Type 1 again, so without the DEVTYPE line this one would look like Ethernet.
    t.Write("class/net/bnep0/type", "1\n");
    t.Write("class/net/bnep0/uevent", "DEVTYPE=bluetooth\n");
    t.Write("class/net/ppp0/type", "512\n");
    t.Write("class/net/lo/type", "772\n");
    // No wireless marker here: the type number alone has to give IF_TYPE_IEEE80211.
    t.Write("class/net/mon0/type", "803\n");
    t.Write("class/net/sit0/type", "776\n");
    t.Write("class/net/gre0/type", "778\n");
    t.Write("class/net/tun0/type", "65534\n");
    t.Write("class/net/can0/type", "280\n");
    t.Write("class/net/junk0/type", "not a number\n");
    iphlp::SetSysRootSeam(t.Root().c_str());
    struct Case {
        const char *name;
        uint32_t type;
        uint8_t hardware;
    } cases[] = {
        {"eth0", IF_TYPE_ETHERNET_CSMACD, 1}, {"wlan0", IF_TYPE_IEEE80211, 0}, {"wlan1", IF_TYPE_IEEE80211, 0},
        {"wlan2", IF_TYPE_IEEE80211, 0},      {"bnep0", IF_TYPE_BLUETOOTH, 0}, {"ppp0", IF_TYPE_PPP, 0},
        {"lo", IF_TYPE_SOFTWARE_LOOPBACK, 0}, {"mon0", IF_TYPE_IEEE80211, 0},  {"sit0", IF_TYPE_TUNNEL, 0},
        {"gre0", IF_TYPE_TUNNEL, 0},          {"tun0", IF_TYPE_TUNNEL, 0},     {"can0", IF_TYPE_PROP_VIRTUAL, 0},
    };
    for (const Case &c : cases) {
        MIB_IF_ROW2 row;
        // Filled with a pattern so that a field left unwritten shows up. In a zeroed row a
        // forgotten hardwareInterface would pass as the expected 0.
        std::memset(&row, 0xEE, sizeof(row));
        ASSERT_EQ(NO_ERROR, VyraGetIfEntryByName(c.name, &row)) << c.name;
        EXPECT_EQ(c.type, row.type) << c.name;
        EXPECT_EQ(c.hardware, row.hardwareInterface) << c.name;
        EXPECT_STREQ(c.name, row.alias);
        EXPECT_STREQ(c.name, row.description);
    }
}

TEST_F(InterfaceEntry, NamesTheTreeCannotTypeAreNotFoundUnlessTheKernelHoldsThem)
{
    TempTree t;
    t.MakeDir("class/net/bare0"); // a folder without a type
    t.Write("class/net/junk0/type", "not a number\n");
    t.Write("class/net/only0/type", "1\n");
    iphlp::SetSysRootSeam(t.Root().c_str());
    MIB_IF_ROW2 row;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, VyraGetIfEntryByName("bare0", &row));
    // A type that does not parse as a number counts like a missing one, rather than as type 0.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, VyraGetIfEntryByName("junk0", &row));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, VyraGetIfEntryByName("missing0", &row));
    // Described by the tree but not held by the kernel: no index and not present.
    ASSERT_EQ(NO_ERROR, VyraGetIfEntryByName("only0", &row));
    EXPECT_EQ(0u, row.ifIndex);
    EXPECT_EQ(IF_OPER_STATUS_NOT_PRESENT, row.operStatus);
    EXPECT_EQ(IF_TYPE_ETHERNET_CSMACD, row.type);
}

TEST_F(InterfaceEntry, TextThatCannotNameAnInterfaceIsRefused)
{
    TempTree t;
    t.Write("class/net/eth0/type", "1\n");
    t.Write("type", "1\n"); // what "class/net/.." style names would reach
    iphlp::SetSysRootSeam(t.Root().c_str());
    MIB_IF_ROW2 row;
    // Besides path parts, the list has a colon, a space and a name of 16 characters. IFNAMSIZ is
    // 16 with the terminating null, so 15 characters is the longest possible name.
    const char *bad[] = {"", ".", "..", "../..", "a/b", "eth0:1", "has space", "sixteen_chars_xx"};
    for (const char *name : bad) {
        EXPECT_EQ(ERROR_INVALID_PARAMETER, VyraGetIfEntryByName(name, &row)) << name;
    }
    EXPECT_EQ(ERROR_INVALID_PARAMETER, VyraGetIfEntryByName(nullptr, &row));
    // eth0 exists in the tree, so only the missing row can be the cause of this refusal.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, VyraGetIfEntryByName("eth0", nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetIfEntry2(nullptr));
}

TEST_F(InterfaceEntry, RealInterfacesByIndexAndByName)
{
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Sh("ip link add e0 type veth peer name e1"));
    ASSERT_TRUE(Sh("ip link set e1 up && ip link set e0 up"));
    uint32_t e0 = if_nametoindex("e0");
    uint32_t lo = if_nametoindex("lo");
    ASSERT_NE(0u, e0);
    MIB_IF_ROW2 row;
    std::memset(&row, 0, sizeof(row));
    // ifIndex is the input of GetIfEntry2 and the rest of the row is output, so it has to be set
    // before a lookup of another interface.
    row.ifIndex = e0;
    ASSERT_EQ(NO_ERROR, GetIfEntry2(&row));
    EXPECT_EQ(e0, row.ifIndex);
    EXPECT_EQ(IF_TYPE_ETHERNET_CSMACD, row.type);
    EXPECT_EQ(0u, row.hardwareInterface); // a veth pair has no device
    EXPECT_STREQ("e0", row.alias);
    // The kernel may report the state as up a little after the command returns, hence the wait.
    // Each turn reuses the index that the previous call left in row.
    EXPECT_TRUE(WaitFor([&] { return GetIfEntry2(&row) == NO_ERROR && row.operStatus == IF_OPER_STATUS_UP; }));

    ASSERT_TRUE(Sh("ip link set e0 down"));
    ASSERT_EQ(NO_ERROR, VyraGetIfEntryByName("e0", &row));
    EXPECT_EQ(e0, row.ifIndex);
    EXPECT_EQ(IF_OPER_STATUS_DOWN, row.operStatus);

    std::memset(&row, 0, sizeof(row));
    row.ifIndex = lo;
    ASSERT_EQ(NO_ERROR, GetIfEntry2(&row));
    EXPECT_EQ(IF_TYPE_SOFTWARE_LOOPBACK, row.type);
    EXPECT_STREQ("lo", row.alias);

    // A kernel interface the tree does not describe keeps its entry, typed "other".
    TempTree empty;
    // Replaces the namespace's own tree, so the alias checked below can only come from the kernel.
    iphlp::SetSysRootSeam(empty.Root().c_str());
    row.ifIndex = e0;
    ASSERT_EQ(NO_ERROR, GetIfEntry2(&row));
    EXPECT_EQ(IF_TYPE_OTHER, row.type);
    EXPECT_STREQ("e0", row.alias);

    // An index no interface here has; 0 is never a valid index on Linux. Both count as not found,
    // not as bad parameters.
    row.ifIndex = 0x7FFFFFF0u;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetIfEntry2(&row));
    row.ifIndex = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetIfEntry2(&row));
    EXPECT_TRUE(Sh("ip link del e0"));
}

} // namespace
