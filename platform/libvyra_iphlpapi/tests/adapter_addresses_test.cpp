// The adapter enumeration over the real interfaces of a private network namespace: the size
// protocol, the kernel's order, each adapter's unicast addresses, type and state.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphlp_test_util.h"

using namespace iphlptest;

namespace {

// Holds copies rather than pointers, because the names and addresses read during the walk live in
// a buffer that is freed when Enumerate returns.
struct Seen {
    uint32_t ifIndex = 0;
    uint32_t ipv6IfIndex = 0;
    uint32_t ifType = 0;
    uint32_t operStatus = 0;
    std::string description, friendlyName;
    std::vector<std::string> addrs; // "text/prefix"
};

// The buffer comes from malloc, so it must go back through free; the default deleter of unique_ptr
// would use delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<IP_ADAPTER_ADDRESSES, FreeDeleter>;

// Asks the size, then reads; the adapters by name and their names in order.
uint32_t Enumerate(uint32_t family, std::map<std::string, Seen> &byName, std::vector<std::string> &order)
{
    // With no buffer and a size of zero the first call can only ask for the need. Any answer other
    // than ERROR_BUFFER_OVERFLOW goes straight to the caller and leaves both containers as they
    // were.
    uint32_t size = 0;
    uint32_t ret = GetAdaptersAddresses(family, GAA_FLAG_INCLUDE_PREFIX, nullptr, nullptr, &size);
    if (ret != ERROR_BUFFER_OVERFLOW) {
        return ret;
    }
    // Allocated by byte count, not by element: the adapter entries and their address entries all
    // share this one block.
    Buffer buf(static_cast<IP_ADAPTER_ADDRESSES *>(std::malloc(size)));
    ret = GetAdaptersAddresses(family, GAA_FLAG_INCLUDE_PREFIX, nullptr, buf.get(), &size);
    if (ret != NO_ERROR) {
        return ret;
    }
    // The second call has updated size, so hi marks the end of the part in use. Each entry must
    // lie wholly between the two, which is why the checks below test the address one past the
    // entry.
    const char *lo = reinterpret_cast<const char *>(buf.get());
    const char *hi = lo + size;
    for (const IP_ADAPTER_ADDRESSES *a = buf.get(); a != nullptr; a = a->next) {
        EXPECT_TRUE(reinterpret_cast<const char *>(a) >= lo && reinterpret_cast<const char *>(a + 1) <= hi);
        Seen s;
        s.ifIndex = a->ifIndex;
        s.ipv6IfIndex = a->ipv6IfIndex;
        s.ifType = a->ifType;
        s.operStatus = a->operStatus;
        s.description = a->description;
        s.friendlyName = a->friendlyName;
        for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->firstUnicastAddress; u != nullptr; u = u->next) {
            EXPECT_TRUE(reinterpret_cast<const char *>(u) >= lo && reinterpret_cast<const char *>(u + 1) <= hi);
            char text[INET6_ADDRSTRLEN];
            EXPECT_NE(nullptr, inet_ntop(u->family, u->addr, text, sizeof(text)));
            s.addrs.push_back(std::string(text) + "/" + std::to_string(u->onLinkPrefixLength));
        }
        order.push_back(a->adapterName);
        // A repeated name would overwrite its entry here but still appear twice in order, so
        // checks on order notice duplicates.
        byName[a->adapterName] = s;
    }
    return NO_ERROR;
}

// Gives each test a veth pair with known addresses, g0 being the end under test; the tests are
// skipped where no private namespace can be entered.
class AdapterAddresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnterPrivateNetwork()) {
            GTEST_SKIP() << "no private network namespace here";
        }
        ASSERT_TRUE(Sh("ip link add g0 type veth peer name g1"));
        // A veth end has carrier only while its peer is up too, so g1 is raised although only g0
        // is examined.
        ASSERT_TRUE(Sh("ip link set g1 up && ip link set g0 up"));
        ASSERT_TRUE(Sh("ip addr add 10.9.0.1/24 dev g0 && ip addr add 10.9.1.1/16 dev g0 label g0:two"));
        // Without nodad the address would stay tentative until duplicate detection finished.
        ASSERT_TRUE(Sh("ip addr add 2001:db8:9::1/64 dev g0 nodad"));
        made_ = true;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no link to delete. Removing g0
        // takes its peer g1 with it.
        if (made_) {
            (void)Sh("ip link del g0");
        }
    }
    bool made_ = false;
};

TEST_F(AdapterAddresses, EveryAdapterInTheKernelOrderWithItsAddresses)
{
    std::map<std::string, Seen> seen;
    std::vector<std::string> order;
    ASSERT_EQ(NO_ERROR, Enumerate(AF_UNSPEC, seen, order));
    ASSERT_EQ((std::vector<std::string>{"lo", "g1", "g0"}), order); // g1 was made first here
    const Seen &g0 = seen["g0"];
    EXPECT_EQ(if_nametoindex("g0"), g0.ifIndex);
    EXPECT_EQ(g0.ifIndex, g0.ipv6IfIndex);
    EXPECT_EQ(IF_TYPE_ETHERNET_CSMACD, g0.ifType);
    EXPECT_EQ("g0", g0.description);
    EXPECT_EQ("g0", g0.friendlyName);
    // The labelled address belongs to its interface; IPv4 before IPv6 as the kernel lists them.
    ASSERT_GE(g0.addrs.size(), 3u);
    EXPECT_EQ("10.9.0.1/24", g0.addrs[0]);
    EXPECT_EQ("10.9.1.1/16", g0.addrs[1]);
    EXPECT_EQ("2001:db8:9::1/64", g0.addrs[2]);
    EXPECT_EQ(IF_TYPE_SOFTWARE_LOOPBACK, seen["lo"].ifType);
    EXPECT_EQ("127.0.0.1/8", seen["lo"].addrs.at(0));
    // Link state settles asynchronously, so the enumeration is repeated into fresh containers
    // until g0 reports up.
    EXPECT_TRUE(WaitFor([] {
        std::map<std::string, Seen> s;
        std::vector<std::string> o;
        return Enumerate(AF_UNSPEC, s, o) == NO_ERROR && s["g0"].operStatus == IF_OPER_STATUS_UP;
    }));

    ASSERT_TRUE(Sh("ip link set g0 down"));
    // Enumerate appends to order and never empties it, so a second pass needs both containers
    // cleared.
    seen.clear();
    order.clear();
    ASSERT_EQ(NO_ERROR, Enumerate(AF_UNSPEC, seen, order));
    EXPECT_EQ(IF_OPER_STATUS_DOWN, seen["g0"].operStatus);
}

TEST_F(AdapterAddresses, TheFamilyChoosesTheAddressesNotTheAdapters)
{
    struct Case {
        uint32_t family;
        std::vector<std::string> g0;
    } cases[] = {
        {AF_INET, {"10.9.0.1/24", "10.9.1.1/16"}},
        {AF_INET6, {"2001:db8:9::1/64"}},
    };
    for (const Case &c : cases) {
        std::map<std::string, Seen> seen;
        std::vector<std::string> order;
        ASSERT_EQ(NO_ERROR, Enumerate(c.family, seen, order)) << c.family;
        // lo, g1 and g0 are expected for either family, even though g1 was given no address.
        EXPECT_EQ(3u, order.size());
        std::vector<std::string> got;
        for (const std::string &a : seen["g0"].addrs) {
            // The kernel adds link-local addresses by itself and in its own time, so they are left
            // out of the exact comparison.
            if (a.compare(0, 5, "fe80:") != 0) {
                got.push_back(a);
            }
        }
        EXPECT_EQ(c.g0, got) << c.family;
    }
}

TEST_F(AdapterAddresses, SizeProtocolAndRefusals)
{
    uint32_t size = 0;
    ASSERT_EQ(ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size));
    ASSERT_GE(size, 3u * sizeof(IP_ADAPTER_ADDRESSES));
    // One byte short is still too small and reports the same need; the buffer stays untouched.
    std::vector<unsigned char> raw(size + sizeof(IP_ADAPTER_ADDRESSES), 0xAB);
    auto *buf = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(raw.data());
    uint32_t shortSize = size - 1u;
    EXPECT_EQ(ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, buf, &shortSize));
    EXPECT_EQ(size, shortSize);
    EXPECT_EQ(0xAB, raw[0]);
    // A larger buffer is filled and the size says how much of it was used.
    uint32_t bigSize = static_cast<uint32_t>(raw.size());
    ASSERT_EQ(NO_ERROR, GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, buf, &bigSize));
    EXPECT_EQ(size, bigSize);
    // The first byte past the reported size still has its fill value, so nothing was written
    // there.
    EXPECT_EQ(0xAB, raw[size]);

    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, nullptr));
    // AF_PACKET is a real address family, but not one this call accepts.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetAdaptersAddresses(AF_PACKET, 0, nullptr, nullptr, &size));
    int junk = 0;
    // The size pointer is valid here, so the refusal comes from the non-null third argument.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetAdaptersAddresses(AF_UNSPEC, 0, &junk, nullptr, &size));
}

} // namespace
