// Device addresses for the HTTPS session: texts made into address records, and the choice of
// the first reachable of up to eight addresses (connects to all, waits from the last to the
// first).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "ctrlconn_fixture.h"

namespace ctrlconntest {
namespace {

// Checks the address parser on a table of texts and the address chooser on real loopback sockets.
// The Reachable fixture builds eight records through that same parser, opens listeners on some of
// them, runs the chooser and turns the winning record back into its list index. Its tests compare
// that index and the log line with a plan, so the order matters: listeners first, then one common
// port in every record, then the choice.
class Addresses : public CtrlConnTest {};

TEST_F(Addresses, TextsBecomeRecordsWithTheirPort)
{
    struct Row {
        const char *text;
        uint32_t result;
        uint32_t family;
        const char *urlHost;
    };
    const Row rows[] = {
        {"192.168.3.4", 0u, AF_INET, "192.168.3.4"},
        {"fe80::1", 0u, AF_INET6, "[fe80::1]"},
        {"::1", 0u, AF_INET6, "[::1]"},
        {"2001:db8::7", 0u, AF_INET6, "[2001:db8::7]"},
        {"", 1u, 0u, ""},
        {"room-device", 1u, 0u, ""},
        {"300.1.1.1", 1u, 0u, ""},
        {"1.2.3", 1u, 0u, ""},
    };
    for (const Row &r : rows) {
        ProjectionAddr a{};
        EXPECT_EQ(ProjectionClientParseAddr(r.text, 4999u, &a), r.result) << r.text;
        // A refused row ends here, so its family 0 and empty host are placeholders that are never
        // compared.
        if (r.result != 0u) {
            continue;
        }
        EXPECT_EQ(a.family, r.family) << r.text;
        EXPECT_STREQ(a.addrText, r.text);
        EXPECT_STREQ(a.urlHost, r.urlHost);
        // The ports sit in the socket structures in network byte order, hence ntohs before
        // comparing with 4999.
        if (r.family == AF_INET) {
            EXPECT_EQ(ntohs(a.v4.sin_port), 4999u);
            EXPECT_EQ(a.v4.sin_family, AF_INET);
        } else {
            EXPECT_EQ(ntohs(a.v6.sin6_port), 4999u);
            EXPECT_EQ(a.v6.sin6_family, AF_INET6);
        }
    }
    // With its terminator this text takes PROJECTION_ADDR_TEXT_LEN + 1 bytes.
    const std::string tooLong(PROJECTION_ADDR_TEXT_LEN, '1');
    ProjectionAddr a{};
    EXPECT_EQ(ProjectionClientParseAddr(tooLong.c_str(), 4999u, &a), 1u);
    // 70000 does not fit a 16-bit port, whose largest value is 65535.
    EXPECT_EQ(ProjectionClientParseAddr("1.2.3.4", 70000u, &a), 1u);
    EXPECT_EQ(ProjectionClientParseAddr(nullptr, 4999u, &a), 1u);
    EXPECT_EQ(ProjectionClientParseAddr("1.2.3.4", 4999u, nullptr), 1u);
}

// Eight loopback addresses on one port; only those in `listening` accept.
class Reachable : public CtrlConnTest {
protected:
    struct Plan {
        std::set<uint32_t> listening;
        int expected;  // index that wins, -1: none
    };

    // Returns the winner's index, -1 when the chooser reports failure, or -2 when it succeeds with
    // an address outside the list; no plan expects -2, so that fails the test.
    int Run(const Plan &plan)
    {
        // A base of eight free addresses: the first listener's port must be free on all.
        std::vector<int> listeners;
        uint16_t port = 0;
        const uint32_t base = 100u + uint32_t(getpid() % 100) ;
        std::vector<ProjectionAddr> list(8);
        for (uint32_t i = 0; i < 8; ++i) {
            const std::string addr = "127.0." + std::to_string(base) + "." + std::to_string(10 + i);
            EXPECT_EQ(ProjectionClientParseAddr(addr.c_str(), 0u, &list[i]), 0u);
        }
        // The set iterates in ascending order, so for {7, 1} address 1 binds with port 0, the
        // kernel picks a port, and address 7 then binds that same number.
        for (uint32_t i : plan.listening) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa = list[i].v4;
            sa.sin_port = htons(port);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
            EXPECT_EQ(listen(fd, 4), 0);
            if (port == 0) {
                socklen_t len = sizeof(sa);
                getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
                port = ntohs(sa.sin_port);
            }
            listeners.push_back(fd);
        }
        if (port == 0) {
            port = 9;  // nobody listens anywhere: any port will do
        }
        for (ProjectionAddr &a : list) {
            a.v4.sin_port = htons(port);
        }
        ProjectionAddr out{};
        const uint32_t ret = ProjectionClientSelectReachableAddr(list.data(), 8u, &out);
        // Nothing calls accept: the kernel completes connections from the backlog, so the
        // listeners need only stay open until the choice has returned.
        for (int fd : listeners) {
            ::close(fd);
        }
        if (ret != 0u) {
            return -1;
        }
        for (uint32_t i = 0; i < 8; ++i) {
            if (std::string(out.addrText) == list[i].addrText) {
                return int(i);
            }
        }
        return -2;
    }
};

TEST_F(Reachable, FirstWritableFromTheLastWins)
{
    const Plan plans[] = {
        {{3u}, 3},
        {{0u, 5u}, 5},
        {{0u}, 0},
        {{7u, 1u}, 7},
        {{}, -1},
    };
    for (const Plan &p : plans) {
        // Without clearing, a line logged for an earlier plan could satisfy this one.
        projtest::ClearLines();
        EXPECT_EQ(Run(p), p.expected);
        if (p.expected >= 0) {
            EXPECT_TRUE(projtest::SawLine("avaIndex[" + std::to_string(p.expected) + "], addrNum[8]"));
        } else {
            EXPECT_TRUE(projtest::SawLine("can not find select succeed socket"));
        }
    }
}

TEST_F(Reachable, BadArgumentsAreRefused)
{
    // Nine entries, so the count of 9 is refused for exceeding eight while still matching real
    // storage.
    ProjectionAddr list[9]{};
    ProjectionAddr out{};
    EXPECT_EQ(ProjectionClientSelectReachableAddr(list, 0u, &out), 1u);
    EXPECT_EQ(ProjectionClientSelectReachableAddr(list, 9u, &out), 1u);
    EXPECT_EQ(ProjectionClientSelectReachableAddr(nullptr, 1u, &out), 1u);
    EXPECT_EQ(ProjectionClientSelectReachableAddr(list, 1u, nullptr), 1u);
    // An empty record cannot be connected to.
    EXPECT_EQ(ProjectionClientSelectReachableAddr(list, 1u, &out), 1u);
}

}  // namespace
}  // namespace ctrlconntest
