// One echo to the loopback addresses of both families, the checksum arithmetic and refusals.
#include "vyra_icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

namespace {

// The caller passes the returned length, that of the family's own structure, to the send. The port
// stays zero from the value-initialisation. Every family but AF_INET takes the IPv6 branch.
sockaddr_storage Loopback(int family, socklen_t *length)
{
    sockaddr_storage ss{};
    if (family == AF_INET) {
        auto *sin = reinterpret_cast<sockaddr_in *>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        *length = sizeof(sockaddr_in);
    } else {
        auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_addr = in6addr_loopback;
        *length = sizeof(sockaddr_in6);
    }
    return ss;
}

class IcmpEchoLoopback : public testing::TestWithParam<int> {};

// Each send takes a new sequence number from the library's shared counter, so a late reply to one
// request cannot pass for the answer to the next.
TEST_P(IcmpEchoLoopback, RepliesComeBackForEachRequestOfAHandle)
{
    VyraIcmpHandle *h = VyraIcmpOpen(GetParam());
    ASSERT_NE(h, nullptr);
    socklen_t len = 0;
    sockaddr_storage dst = Loopback(GetParam(), &len);
    std::vector<uint8_t> payload(300, 'q');
    for (int i = 0; i < 3; ++i) {
        // Starts at a value that fails the check below, so the test also notices a call that
        // reports a reply without writing the time.
        uint32_t rtt = 0xFFFFFFFF;
        EXPECT_EQ(VyraIcmpSendEcho(h, reinterpret_cast<sockaddr *>(&dst), len, payload.data(), payload.size(),
                                   1000, &rtt),
                  VYRA_ICMP_REPLY);
        EXPECT_LT(rtt, 1000u);
    }
    VyraIcmpClose(h);
}

INSTANTIATE_TEST_SUITE_P(Families, IcmpEchoLoopback, testing::Values(AF_INET, AF_INET6));

// Both handles are open before either sends, but the exchanges run one after the other. With raw
// sockets, b also receives the reply meant for a and has to skip it by identifier and sequence
// number.
TEST(IcmpEcho, TwoHandlesAtOnceEachSeeTheirOwnReply)
{
    VyraIcmpHandle *a = VyraIcmpOpen(AF_INET);
    VyraIcmpHandle *b = VyraIcmpOpen(AF_INET);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    socklen_t len = 0;
    sockaddr_storage dst = Loopback(AF_INET, &len);
    uint32_t rtt = 0;
    EXPECT_EQ(VyraIcmpSendEcho(a, reinterpret_cast<sockaddr *>(&dst), len, "abcd", 4, 1000, &rtt), VYRA_ICMP_REPLY);
    EXPECT_EQ(VyraIcmpSendEcho(b, reinterpret_cast<sockaddr *>(&dst), len, "abcd", 4, 1000, &rtt), VYRA_ICMP_REPLY);
    VyraIcmpClose(a);
    VyraIcmpClose(b);
}

TEST(IcmpEcho, RefusesOtherFamiliesAndMismatchedDestinations)
{
    EXPECT_EQ(VyraIcmpOpen(AF_UNIX), nullptr);
    VyraIcmpHandle *h = VyraIcmpOpen(AF_INET);
    ASSERT_NE(h, nullptr);
    socklen_t len = 0;
    sockaddr_storage dst6 = Loopback(AF_INET6, &len);
    // The family check refuses this before anything is sent, so the timeout is not waited out. A
    // null round-trip pointer is allowed.
    EXPECT_EQ(VyraIcmpSendEcho(h, reinterpret_cast<sockaddr *>(&dst6), len, "x", 1, 100, nullptr),
              VYRA_ICMP_SEND_FAILED);
    EXPECT_EQ(VyraIcmpSendEcho(h, nullptr, 0, "x", 1, 100, nullptr), VYRA_ICMP_SEND_FAILED);
    VyraIcmpClose(h);
}

TEST(IcmpChecksum, MatchesTheOnesComplementSum)
{
    // Worked example of the Internet checksum: the words sum to 0xddf2.
    const uint8_t even[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The words add up to 0x2ddf0, the carry folds to 0xddf2, and the complement is 0x220d. The
    // result is in network order, hence ntohs.
    EXPECT_EQ(ntohs(VyraIcmpChecksum(even, sizeof(even))), 0x220d);
    // An odd length pads the last byte with zero.
    const uint8_t odd[] = {0x00, 0x01, 0xf2};
    // The cast drops the upper bits that ~ sets once the operands are promoted to int: 0xf201
    // becomes 0x0dfe.
    EXPECT_EQ(ntohs(VyraIcmpChecksum(odd, sizeof(odd))), static_cast<uint16_t>(~(0x0001 + 0xf200)));
    // A block that carries its own checksum sums to zero.
    uint8_t block[10] = {0x08, 0, 0, 0, 0x12, 0x34, 0x00, 0x07, 'h', 'i'};
    uint16_t sum = VyraIcmpChecksum(block, sizeof(block));
    // The bytes are copied as returned, already in network order. The block sums to 0x82a4 without
    // the checksum; adding 0x7d5b gives 0xffff, whose complement is zero.
    std::memcpy(block + 2, &sum, 2);
    EXPECT_EQ(VyraIcmpChecksum(block, sizeof(block)), 0);
}

}  // namespace
