// One resolution against responders on loopback: literals, server order, time-outs, the
// outcome of the last server, and the question sent.
#include "dns_internal.h"
#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr uint16_t kA = 1, kAaaa = 28;

Bytes Drop(const Bytes &) { return {}; }

Bytes TwoA(const Bytes &q)
{
    return BuildReply(q, 0, {{"", kA, 40, A(10, 1, 1, 1)}, {"", kA, 30, A(10, 1, 1, 2)}});
}

class ResolveTest : public ::testing::Test {
protected:
    void UseServers(const std::string &content)
    {
        file_.reset(new TempResolverFile(content));
        DnsSetResolverFilePath(file_->Path().c_str());
    }
    void TearDown() override { DnsSetResolverFilePath(nullptr); }

    uint32_t Resolve(const char *name, uint32_t type, uint32_t timeoutSec)
    {
        strncpy(nameBuf_, name, sizeof nameBuf_ - 1);
        DnsHostName host{type, nameBuf_};
        count_ = 10;
        return DNS_Resolve(&host, recs_, &count_, timeoutSec, ttls_);
    }
    std::string Addr(uint32_t i) const
    {
        char buf[64] = {};
        inet_ntop(recs_[i].ulType == 0 ? AF_INET : AF_INET6, &recs_[i].uHost, buf, sizeof buf);
        return buf;
    }

    std::unique_ptr<TempResolverFile> file_;
    char nameBuf_[300] = {};
    DnsIpAddr recs_[10] = {};
    uint32_t ttls_[10] = {};
    uint32_t count_ = 0;
};

TEST_F(ResolveTest, LiteralsAnswerWithoutServersOnlyInTheirFamily)
{
    DnsSetResolverFilePath("/nonexistent/vyra/resolv.conf");
    EXPECT_EQ(Resolve("192.0.2.10", 0, 1), 0u);
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(recs_[0].ulType, 0u);
    EXPECT_EQ(Addr(0), "192.0.2.10");
    EXPECT_EQ(Resolve("2001:db8::5", 1, 1), 0u);
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(Addr(0), "2001:db8::5");
    // Not literals of the family asked: the servers are needed (and there are none).
    EXPECT_EQ(Resolve("192.0.2.10", 1, 1), DNS_ERR_NO_SERVER);
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(Resolve("2001:db8::5", 0, 1), DNS_ERR_NO_SERVER);
    EXPECT_EQ(Resolve("", 0, 1), DNS_ERR_PARAM);
}

TEST_F(ResolveTest, SeventeenCharacterDottedTextGoesToTheServer)
{
    DnsTestResponder r("127.0.53.11", TwoA);
    UseServers("nameserver 127.0.53.11\n");
    EXPECT_EQ(Resolve("0001.0002.0003.04", 0, 5), 0u);
    EXPECT_EQ(r.Queries(), 1);
    EXPECT_EQ(QuestionName(r.LastQuery()), "0001.0002.0003.04");
}

TEST_F(ResolveTest, AnswerDeliversAddressesAndTheirTtls)
{
    DnsTestResponder r("127.0.53.12", TwoA);
    UseServers("nameserver 127.0.53.12\n");
    ASSERT_EQ(Resolve("host.example.test.", 0, 5), 0u);
    ASSERT_EQ(count_, 2u);
    EXPECT_EQ(Addr(0), "10.1.1.1");
    EXPECT_EQ(Addr(1), "10.1.1.2");
    EXPECT_EQ(ttls_[0], 40u);
    EXPECT_EQ(ttls_[1], 30u);
    Bytes q = r.LastQuery();
    EXPECT_EQ(QuestionName(q), "host.example.test"); // the trailing dot is not sent
    EXPECT_EQ(QuestionType(q), kA);
    EXPECT_EQ(q[2], 0x01); // recursion desired
    EXPECT_EQ(q[3], 0x00);
}

TEST_F(ResolveTest, AaaaQuestionAndAnswer)
{
    DnsTestResponder r("127.0.53.13", [](const Bytes &q) {
        Bytes a(16, 0);
        a[0] = 0x20;
        a[1] = 0x01;
        a[15] = 7;
        return BuildReply(q, 0, {{"", kAaaa, 90, a}});
    });
    UseServers("nameserver 127.0.53.13\n");
    ASSERT_EQ(Resolve("v6.example.test", 1, 5), 0u);
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(recs_[0].ulType, 1u);
    EXPECT_EQ(Addr(0), "2001::7");
    EXPECT_EQ(QuestionType(r.LastQuery()), kAaaa);
}

TEST_F(ResolveTest, SilentServerTimesOutAndTheNextOneAnswers)
{
    DnsTestResponder silent("127.0.53.14", Drop);
    DnsTestResponder good("127.0.53.15", TwoA);
    UseServers("nameserver 127.0.53.14\nnameserver 127.0.53.15\n");
    EXPECT_EQ(Resolve("host.example.test", 0, 1), 0u);
    EXPECT_EQ(count_, 2u);
    EXPECT_EQ(silent.Queries(), 1);
    EXPECT_EQ(good.Queries(), 1);
}

TEST_F(ResolveTest, ResultIsTheLastServersOutcome)
{
    DnsTestResponder nx("127.0.53.16", [](const Bytes &q) { return BuildReply(q, 3, {}); });
    DnsTestResponder silent("127.0.53.17", Drop);
    UseServers("nameserver 127.0.53.16\nnameserver 127.0.53.17\n");
    EXPECT_EQ(Resolve("host.example.test", 0, 0), DNS_ERR_TIMEOUT);
    EXPECT_EQ(count_, 0u);
    UseServers("nameserver 127.0.53.17\nnameserver 127.0.53.16\n");
    EXPECT_EQ(Resolve("host.example.test", 0, 1), DNS_ERR_NO_ADDRESS);
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(nx.Queries(), 2);
}

// A wait that treats a quiet moment as the end of the time-out: the test responders send all
// they will send at once, so the lookups' time-outs of seconds need not be slept through.
int QuietEndsTheWait(int sock, uint32_t *leftMs)
{
    pollfd p{sock, POLLIN, 0};
    int r = poll(&p, 1, *leftMs < 300u ? static_cast<int>(*leftMs) : 300);
    if (r <= 0) {
        *leftMs = 0;
    }
    return r;
}

struct QuietWait {
    QuietWait() { DnsSetWaitSeam(QuietEndsTheWait); }
    ~QuietWait() { DnsSetWaitSeam(nullptr); }
};

TEST_F(ResolveTest, DatagramsAnsweringSomethingElseAreSetAsideUntilTheAnswerComes)
{
    struct Case {
        const char *what;
        std::function<Bytes(const Bytes &)> before;
    } cases[] = {
        {"identifier changed", [](const Bytes &q) { Bytes r = TwoA(q); r[0] ^= 0x55; return r; }},
        {"other question echoed",
         [](const Bytes &q) {
             Bytes other = q;
             other[13] = 'X';
             return TwoA(other);
         }},
        {"not a response", [](const Bytes &q) { return q; }},
        {"runt", [](const Bytes &q) { return Bytes(q.begin(), q.begin() + 5); }},
        {"several forgeries",
         [](const Bytes &q) {
             Bytes r = BuildReply(q, 0, {{"", kA, 9, A(6, 6, 6, 6)}});
             r[1] ^= 0x01;
             return r;
         }},
    };
    for (const Case &c : cases) {
        DnsTestResponder r("127.0.53.19", DnsTestResponder::BurstHandler([&c](const Bytes &q) {
                               Bytes forged = c.before(q);
                               return std::vector<Bytes>{forged, forged, TwoA(q)};
                           }));
        UseServers("nameserver 127.0.53.19\n");
        EXPECT_EQ(Resolve("host.example.test", 0, 5), 0u) << c.what;
        ASSERT_EQ(count_, 2u) << c.what;
        EXPECT_EQ(Addr(0), "10.1.1.1") << c.what;
        EXPECT_EQ(r.Queries(), 1) << c.what;
    }
}

// A reply longer than the receive buffer reaches the resolver cut; it is set aside like a
// datagram that answers something else, never read as the answer it no longer wholly is.
TEST_F(ResolveTest, AReplyLongerThanTheBufferIsSetAsideNotReadCut)
{
    auto huge = [](const Bytes &q) {
        std::vector<TestRecord> many;
        for (int i = 0; i < 250; ++i) {
            many.push_back({"", kA, 60, A(10, 9, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200))});
        }
        return BuildReply(q, 0, many);
    };
    DnsTestResponder r("127.0.53.21", DnsTestResponder::BurstHandler([&huge](const Bytes &q) {
                           return std::vector<Bytes>{huge(q), TwoA(q)};
                       }));
    UseServers("nameserver 127.0.53.21\n");
    EXPECT_EQ(Resolve("host.example.test", 0, 5), 0u);
    ASSERT_EQ(count_, 2u);
    EXPECT_EQ(Addr(0), "10.1.1.1");
    EXPECT_EQ(r.Queries(), 1);
}

// The single reads refuse a datagram longer than their buffer instead of reading its first part.
TEST(SingleReads, ADatagramLongerThanTheBufferIsRefused)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    const Bytes big(3000, 0x41);
    uint8_t buffer[2048];
    uint32_t received = 0;
    ASSERT_EQ(send(fds[1], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    EXPECT_EQ(DNS_SrvMsgRecv(&fds[0], buffer, sizeof buffer, &received), DNS_ERR_RECV);
    ASSERT_EQ(send(fds[1], big.data(), 2048, 0), 2048);
    EXPECT_EQ(DNS_SrvMsgRecv(&fds[0], buffer, sizeof buffer, &received), 0u);
    EXPECT_EQ(received, 2048u);
    // An A/AAAA read of a cut datagram finds nothing in it.
    Bytes query = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes name = EncodeName("x.test");
    query.insert(query.end(), name.begin(), name.end());
    query.insert(query.end(), {0x00, 0x01, 0x00, 0x01});
    std::vector<TestRecord> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back({"", kA, 60, A(10, 8, 0, static_cast<uint8_t>(i))});
    }
    const Bytes reply = BuildReply(query, 0, many);
    ASSERT_GT(reply.size(), 2047u);
    ASSERT_EQ(send(fds[1], reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
    DnsIpAddr records[10] = {};
    uint32_t ttls[10] = {};
    uint32_t count = 10;
    EXPECT_NE(DNS_Read(fds[0], 0x1234, records, &count, ttls), 0u);
    EXPECT_EQ(count, 0u);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(ResolveTest, ForgedAnswersCountAsNoAnswer)
{
    QuietWait quiet;
    struct Case {
        const char *what;
        DnsTestResponder::Handler handler;
    } cases[] = {
        {"identifier changed", [](const Bytes &q) { Bytes r = TwoA(q); r[0] ^= 0x55; return r; }},
        {"other question echoed",
         [](const Bytes &q) {
             Bytes other = q;
             other[13] = 'X';
             return TwoA(other);
         }},
    };
    for (const Case &c : cases) {
        DnsTestResponder r("127.0.53.18", c.handler);
        UseServers("nameserver 127.0.53.18\n");
        EXPECT_EQ(Resolve("host.example.test", 0, 5), DNS_ERR_NO_ADDRESS) << c.what;
        EXPECT_EQ(count_, 0u) << c.what;
    }
}

TEST_F(ResolveTest, SkipsUnusableServersAndCapsAtCapacity)
{
    DnsTestResponder r("127.0.53.3", [](const Bytes &q) {
        std::vector<TestRecord> many;
        for (uint8_t i = 1; i <= 12; ++i) {
            many.push_back({"", kA, 60, A(10, 2, 0, i)});
        }
        return BuildReply(q, 0, many);
    });
    // A later 0.0.0.0 entry is passed over; the first entry decides whether there are servers.
    UseServers("nameserver 127.0.53.3\nnameserver 0.0.0.0\n");
    strncpy(nameBuf_, "many.example.test", sizeof nameBuf_);
    DnsHostName host{0, nameBuf_};
    count_ = 3;
    ASSERT_EQ(DNS_Resolve(&host, recs_, &count_, 5, ttls_), 0u);
    EXPECT_EQ(count_, 3u);
    EXPECT_EQ(Addr(2), "10.2.0.3");
    EXPECT_EQ(Resolve("many.example.test", 0, 5), 0u);
    EXPECT_EQ(count_, 10u);
}

TEST(QueryIds, SuccessiveQueriesTakeUnpredictableIds)
{
    DnsTestResponder r("127.0.53.4", Drop);
    DnsIpAddr server{};
    server.ulType = 0;
    inet_pton(AF_INET, "127.0.53.4", &server.uHost.ulIPv4);
    uint16_t ids[8];
    int distinctSteps = 0;
    for (int i = 0; i < 8; ++i) {
        char name[] = "id.example.test";
        int sock = -1;
        ASSERT_EQ(DNS_Query(name, sizeof name - 1, &server, 0, &sock, &ids[i]), 0u);
        close(sock);
        if (i > 0 && static_cast<uint16_t>(ids[i] - ids[i - 1]) != 1) {
            ++distinctSteps;
        }
    }
    // Sequential identifiers would step by one every time.
    EXPECT_GT(distinctSteps, 0);
}

TEST(QueryArgs, RefusedAndUnconnectableServers)
{
    DnsIpAddr server{};
    server.ulType = 2;
    int sock = 77;
    EXPECT_EQ(DNS_CreatSocketAndConnect(&sock, &server), DNS_ERR_ADDR_TYPE);
    EXPECT_EQ(sock, 77);
    char name[] = "x.test";
    uint16_t id = 0;
    EXPECT_EQ(DNS_Query(name, 6, &server, 0, &sock, &id), DNS_ERR_ADDR_TYPE);
}

} // namespace
