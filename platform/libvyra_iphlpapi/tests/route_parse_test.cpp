// The parser of routing-socket batches on crafted input: which changes it reports, which
// address it takes, and that no length in a message is trusted before it is checked.
#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "iphlp_internal.h"
#include "iphlp_test_util.h"

namespace {

struct Seen {
    bool hasRow;
    uint32_t kind;
    MIB_UNICASTIPADDRESS_ROW row;
};

void Collect(void *context, const MIB_UNICASTIPADDRESS_ROW *row, uint32_t kind)
{
    Seen s{row != nullptr, kind, {}};
    if (row != nullptr) {
        s.row = *row;
    }
    static_cast<std::vector<Seen> *>(context)->push_back(s);
}

// Builds messages the way the kernel lays them out.
class Batch {
public:
    Batch &Addr(uint16_t type, uint8_t family, uint32_t index, std::vector<std::pair<uint16_t, std::vector<uint8_t>>> attrs)
    {
        std::vector<uint8_t> body(NLMSG_ALIGN(sizeof(ifaddrmsg)), 0);
        ifaddrmsg ifa{};
        ifa.ifa_family = family;
        ifa.ifa_index = index;
        std::memcpy(body.data(), &ifa, sizeof(ifa));
        for (const auto &a : attrs) {
            rtattr rta{};
            rta.rta_len = static_cast<uint16_t>(RTA_LENGTH(a.second.size()));
            rta.rta_type = a.first;
            size_t at = body.size();
            body.resize(at + RTA_SPACE(a.second.size()), 0);
            std::memcpy(body.data() + at, &rta, sizeof(rta));
            std::memcpy(body.data() + at + RTA_LENGTH(0), a.second.data(), a.second.size());
        }
        return Message(type, body);
    }
    Batch &Message(uint16_t type, const std::vector<uint8_t> &body)
    {
        nlmsghdr nh{};
        nh.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(body.size()));
        nh.nlmsg_type = type;
        size_t at = bytes.size();
        bytes.resize(at + NLMSG_SPACE(body.size()), 0);
        std::memcpy(bytes.data() + at, &nh, sizeof(nh));
        std::memcpy(bytes.data() + at + NLMSG_HDRLEN, body.data(), body.size());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> V4(const char *text)
{
    std::vector<uint8_t> a(4);
    EXPECT_EQ(1, inet_pton(AF_INET, text, a.data()));
    return a;
}

std::vector<uint8_t> V6(const char *text)
{
    std::vector<uint8_t> a(16);
    EXPECT_EQ(1, inet_pton(AF_INET6, text, a.data()));
    return a;
}

std::string Text(const Seen &s)
{
    char text[INET6_ADDRSTRLEN] = "";
    (void)inet_ntop(s.row.family, s.row.addr, text, sizeof(text));
    return text;
}

std::vector<Seen> Parse(const std::vector<uint8_t> &bytes, uint16_t family = AF_UNSPEC, size_t len = SIZE_MAX)
{
    std::vector<Seen> seen;
    size_t n = len == SIZE_MAX ? bytes.size() : len;
    // A copy of exactly n bytes: anything read beyond it is caught by the address checker.
    std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + static_cast<long>(n));
    size_t reported = iphlp::ParseRouteBatch(exact.data(), exact.size(), family, Collect, &seen);
    EXPECT_EQ(seen.size(), reported);
    return seen;
}

TEST(RouteParse, AddressAndLinkMessagesOfABatch)
{
    Batch b;
    b.Addr(RTM_NEWADDR, AF_INET, 3, {{IFA_ADDRESS, V4("10.0.0.9")}, {IFA_LOCAL, V4("10.0.0.1")}})
        .Addr(RTM_DELADDR, AF_INET6, 4, {{IFA_ADDRESS, V6("2001:db8::7")}})
        .Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0))
        .Message(RTM_NEWROUTE, std::vector<uint8_t>(12, 0))
        .Addr(RTM_NEWADDR, AF_INET, 5, {{IFA_LABEL, {'x', 0}}})
        .Message(RTM_DELLINK, std::vector<uint8_t>(16, 0));
    auto seen = Parse(b.bytes);
    ASSERT_EQ(5u, seen.size());
    // The local end, not the peer, whichever comes first.
    EXPECT_TRUE(seen[0].hasRow);
    EXPECT_EQ(static_cast<uint32_t>(MibAddInstance), seen[0].kind);
    EXPECT_EQ(AF_INET, seen[0].row.family);
    EXPECT_EQ(3u, seen[0].row.ifIndex);
    EXPECT_EQ("10.0.0.1", Text(seen[0]));
    EXPECT_EQ(static_cast<uint32_t>(MibDeleteInstance), seen[1].kind);
    EXPECT_EQ("2001:db8::7", Text(seen[1]));
    EXPECT_EQ(4u, seen[1].row.ifIndex);
    // A link change, and an address message that names no address: something changed.
    for (size_t i : {2u, 3u, 4u}) {
        EXPECT_FALSE(seen[i].hasRow) << i;
        EXPECT_EQ(static_cast<uint32_t>(MibParameterNotification), seen[i].kind) << i;
    }
}

TEST(RouteParse, TheFamilyFilterDropsOtherAddressesButNotLinks)
{
    Batch b;
    b.Addr(RTM_NEWADDR, AF_INET, 3, {{IFA_LOCAL, V4("10.0.0.1")}})
        .Addr(RTM_NEWADDR, AF_INET6, 3, {{IFA_ADDRESS, V6("2001:db8::1")}})
        .Addr(RTM_NEWADDR, AF_PACKET, 3, {{IFA_ADDRESS, V6("2001:db8::2")}})
        .Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0));
    auto v6 = Parse(b.bytes, AF_INET6);
    ASSERT_EQ(2u, v6.size());
    EXPECT_EQ("2001:db8::1", Text(v6[0]));
    EXPECT_FALSE(v6[1].hasRow);
    auto v4 = Parse(b.bytes, AF_INET);
    ASSERT_EQ(2u, v4.size());
    EXPECT_EQ("10.0.0.1", Text(v4[0]));
    EXPECT_EQ(3u, Parse(b.bytes, AF_UNSPEC).size()); // the unknown family never
}

TEST(RouteParse, LengthsAreCheckedBeforeTheyAreRead)
{
    Batch good;
    good.Addr(RTM_NEWADDR, AF_INET6, 2, {{IFA_ADDRESS, V6("2001:db8::1")}});
    const size_t full = good.bytes.size();

    // Every cut of the batch: nothing is read beyond it and a cut message reports nothing.
    for (size_t cut = 0; cut < full; ++cut) {
        EXPECT_TRUE(Parse(good.bytes, AF_UNSPEC, cut).empty()) << cut;
    }

    // An address attribute shorter than the family's address is not taken.
    Batch shortAddr;
    shortAddr.Addr(RTM_NEWADDR, AF_INET6, 2, {{IFA_ADDRESS, V4("10.0.0.1")}});
    auto s = Parse(shortAddr.bytes);
    ASSERT_EQ(1u, s.size());
    EXPECT_FALSE(s[0].hasRow);

    // An attribute claiming more than its message holds ends the walk of that message.
    Batch bigAttr = good;
    rtattr rta;
    const size_t attrAt = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifaddrmsg));
    std::memcpy(&rta, bigAttr.bytes.data() + attrAt, sizeof(rta));
    rta.rta_len = 200;
    std::memcpy(bigAttr.bytes.data() + attrAt, &rta, sizeof(rta));
    s = Parse(bigAttr.bytes);
    ASSERT_EQ(1u, s.size());
    EXPECT_FALSE(s[0].hasRow);

    // An attribute length below its own header ends the walk too.
    rta.rta_len = 2;
    std::memcpy(bigAttr.bytes.data() + attrAt, &rta, sizeof(rta));
    EXPECT_FALSE(Parse(bigAttr.bytes)[0].hasRow);

    // A message length beyond the batch, or below a header, ends the batch.
    for (uint32_t extra : {4u, 0u}) {
        Batch m = good;
        m.Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0));
        nlmsghdr nh;
        std::memcpy(&nh, m.bytes.data(), sizeof(nh));
        nh.nlmsg_len = static_cast<uint32_t>(m.bytes.size()) + extra;
        std::memcpy(m.bytes.data(), &nh, sizeof(nh));
        EXPECT_EQ(extra == 0u ? 1u : 0u, Parse(m.bytes).size()) << extra; // the whole batch as one message
    }
    for (uint32_t bad : {8u, 0u}) {
        Batch m = good;
        m.Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0));
        nlmsghdr nh;
        std::memcpy(&nh, m.bytes.data(), sizeof(nh));
        nh.nlmsg_len = bad;
        std::memcpy(m.bytes.data(), &nh, sizeof(nh));
        EXPECT_TRUE(Parse(m.bytes).empty()) << bad;
    }

    // An address message too short for its fixed part reports nothing.
    Batch tiny;
    tiny.Message(RTM_NEWADDR, std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(Parse(tiny.bytes).empty());
    EXPECT_EQ(0u, iphlp::ParseRouteBatch(nullptr, 64, AF_UNSPEC, Collect, nullptr));
}

bool StopAfterOne(void *context)
{
    return static_cast<std::vector<Seen> *>(context)->empty();
}

TEST(RouteParse, TheWalkStopsWhenAskedTo)
{
    Batch b;
    b.Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0)).Message(RTM_NEWLINK, std::vector<uint8_t>(16, 0));
    std::vector<Seen> seen;
    EXPECT_EQ(1u, iphlp::ParseRouteBatch(b.bytes.data(), b.bytes.size(), AF_UNSPEC, Collect, &seen, StopAfterOne));
    EXPECT_EQ(1u, seen.size());
}

} // namespace

namespace {

// A batch longer than the reader's buffer is never handed on cut: it is reported lost, as the
// kernel reports messages it could not queue, so that the reader looks at the whole state again.
TEST(RouteBatchRead, ABatchLongerThanTheBufferIsReportedLost)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    std::vector<uint8_t> big(20000, 0x11);
    std::vector<uint8_t> buf(16384, 0);
    sockaddr_storage from{};
    socklen_t fromLen = sizeof(from);
    ASSERT_EQ(send(fds[1], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    errno = 0;
    EXPECT_EQ(iphlp::ReceiveRouteBatch(fds[0], buf.data(), buf.size(), reinterpret_cast<sockaddr *>(&from), &fromLen),
              -1);
    EXPECT_EQ(errno, ENOBUFS);
    ASSERT_EQ(send(fds[1], big.data(), buf.size(), 0), static_cast<ssize_t>(buf.size()));
    fromLen = sizeof(from);
    EXPECT_EQ(iphlp::ReceiveRouteBatch(fds[0], buf.data(), buf.size(), reinterpret_cast<sockaddr *>(&from), &fromLen),
              static_cast<ssize_t>(buf.size()));
    close(fds[0]);
    close(fds[1]);
}

} // namespace
