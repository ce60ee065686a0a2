// A/AAAA lookups through the exported calls: answers from the caches on the caller's thread,
// requests on threads of their own against a responder on loopback, what is repeated, what the
// synchronous call hands back, and what is stored.
#include "dns_internal.h"
#include "dns_test_responder.h"
#include "vyra_test_wait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kA = 1, kAaaa = 28;

// One callback's outcome, waited for by the test.
struct Outcome {
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    uint32_t result = 0;
    std::string name;
    std::vector<DnsIpAddr> records;
    std::thread::id thread;

    // Copies the name and records, so the test can look at them after the callback has returned
    // and its arguments may be gone.
    static void Callback(uint32_t result, const char *name, const DnsIpAddr *recs, uint32_t count, void *user)
    {
        auto *o = static_cast<Outcome *>(user);
        // Held through notify_all, so a waiting test can't go on and destroy this Outcome while
        // the callback is still using it.
        std::lock_guard<std::mutex> lock(o->mu);
        ++o->calls;
        o->result = result;
        o->name = name;
        o->records.assign(recs, recs + count);
        o->thread = std::this_thread::get_id();
        o->cv.notify_all();
    }
    // The predicate also covers a callback that ran before the wait began. The 30 seconds only
    // bound a failing test.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return calls > 0; });
    }
};

std::string Text(const DnsIpAddr &a)
{
    char buf[64] = {};
    inet_ntop(a.ulType == 0 ? AF_INET : AF_INET6, &a.uHost, buf, sizeof buf);
    return buf;
}

// Value initialisation leaves ulType at 0, which marks an IPv4 address; V6 has to set 1.
DnsIpAddr V4(const char *text)
{
    DnsIpAddr a{};
    inet_pton(AF_INET, text, &a.uHost.ulIPv4);
    return a;
}

DnsIpAddr V6(const char *text)
{
    DnsIpAddr a{};
    a.ulType = 1;
    inet_pton(AF_INET6, text, a.uHost.aucIPv6);
    return a;
}

// The cache and the resolver path are shared by the whole process, so both are reset around each
// test; otherwise a name stored by one test could answer another without a query.
class AsyncResolveTest : public ::testing::Test {
protected:
    void SetUp() override { VYRA_NETB_DnsCleanBuffer(); }
    void TearDown() override
    {
        // Runs before the fixture is destroyed, so the path is taken back while the temporary file
        // still exists.
        DnsSetResolverFilePath(nullptr);
        VYRA_NETB_DnsCleanBuffer();
    }
    // May be called again within a test to change servers. file_ keeps the temporary file alive
    // for as long as requests may read it.
    void UseServer(const std::string &ip)
    {
        file_.reset(new TempResolverFile("nameserver " + ip + "\n"));
        DnsSetResolverFilePath(file_->Path().c_str());
    }
    std::unique_ptr<TempResolverFile> file_;
};

TEST_F(AsyncResolveTest, CachedNameIsAnsweredOnTheCallersThreadBeforeTheCallReturns)
{
    // There is no resolver file here, so a request could not learn of a server and only the cache
    // can give the answer.
    DnsSetResolverFilePath("/nonexistent/vyra/resolv.conf");
    ASSERT_EQ(DNS_SetIpToMemCache("cached.example", V4("10.0.0.9"), 300), 0u);
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("cached.example", 0, 1, Outcome::Callback, &o, 0), 0u);
    // Read without waiting or locking: the callback has to have run on this very thread.
    EXPECT_EQ(o.calls, 1) << "the callback already ran";
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    EXPECT_EQ(o.result, 0u);
    ASSERT_EQ(o.records.size(), 1u);
    EXPECT_EQ(Text(o.records[0]), "10.0.0.9");
}

// Every call passes the same Outcome, so a single callback from any of them would show in the
// final count.
TEST_F(AsyncResolveTest, RefusedCallsStartNothingAndCallNoCallback)
{
    Outcome o;
    // One more than the 63 characters a DNS label may have.
    std::string label64(64, 'a');
    std::string long256;
    // Grows to 260 characters and is then cut to 256. Its labels have nine characters, so only the
    // total length is at fault.
    while (long256.size() < 256) {
        long256 += "abcdefghi.";
    }
    long256.resize(256);
    std::string longLabel = label64 + ".example";
    struct Case {
        const char *name;
        uint32_t type;
        int32_t timeout;
        uint32_t expect;
    } const cases[] = {
        {"ok.example", 3, 1, DNS_ERR_PARAM},
        {"ok.example", 0, -1, DNS_ERR_PARAM},
        {nullptr, 0, 1, DNS_ERR_PARAM},
        {label64.c_str(), 0, 1, DNS_ERR_NAME_TOO_LONG},
        {longLabel.c_str(), 0, 1, DNS_ERR_NAME_TOO_LONG},
        {long256.c_str(), 0, 1, DNS_ERR_NAME_TOO_LONG},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx(c.name, c.type, c.timeout, Outcome::Callback, &o, 0), c.expect);
    }
    EXPECT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("ok.example", 0, 1, nullptr, &o, 0), DNS_ERR_PARAM);
    DnsIpAddr recs[2];
    uint32_t count = 2;
    EXPECT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("ok.example", 0, recs, &count, -1, 0), DNS_ERR_PARAM);
    EXPECT_EQ(count, 2u) << "a refused call leaves the count alone";
    // A capacity of 0 is refused as a bad parameter, not treated as a lookup without results.
    count = 0;
    EXPECT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("ok.example", 0, recs, &count, 1, 0), DNS_ERR_PARAM);
    EXPECT_EQ(o.calls, 0);
}

TEST_F(AsyncResolveTest, LongestAcceptedNameReachesTheServer)
{
    // 255 characters in labels of at most 63, and a trailing dot.
    std::string name;
    // Three rounds give 192 characters; a fourth would reach 256. The 63 that remain become the
    // last label, so both limits are met exactly.
    while (name.size() + 64 <= 255) {
        name += std::string(63, 'b') + ".";
    }
    name += std::string(255 - name.size(), 'c');
    ASSERT_EQ(name.size(), 255u);
    std::atomic<int> asked{0};
    DnsTestResponder r("127.0.53.31", [&](const Bytes &q) {
        ++asked;
        return BuildReply(q, 0, {{"", kA, 60, A(10, 3, 3, 3)}});
    });
    UseServer("127.0.53.31");
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx(name.c_str(), 0, 5, Outcome::Callback, &o, 0), 0u);
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.result, 0u);
    // The callback gets the name as the caller wrote it.
    EXPECT_EQ(o.name, name);
    Outcome dotted;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("dotted.example.", 0, 5, Outcome::Callback, &dotted, 0), 0u);
    ASSERT_TRUE(dotted.Wait());
    EXPECT_EQ(dotted.result, 0u);
}

TEST_F(AsyncResolveTest, AnswerIsDeliveredOnTheRequestThreadAndStoredWithItsSmallestTtl)
{
    // The TTLs differ so that the stored value shows which one was used: both records must get 40,
    // or part of the set would outlive the rest.
    DnsTestResponder r("127.0.53.32", [](const Bytes &q) {
        return BuildReply(q, 0, {{"", kA, 300, A(10, 4, 4, 1)}, {"", kA, 40, A(10, 4, 4, 2)}});
    });
    UseServer("127.0.53.32");
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("store.example", 0, 5, Outcome::Callback, &o, 0), 0u);
    ASSERT_TRUE(o.Wait());
    EXPECT_NE(o.thread, std::this_thread::get_id());
    ASSERT_EQ(o.records.size(), 2u);
    EXPECT_EQ(Text(o.records[0]), "10.4.4.1");
    ASSERT_NE(pstDNSCache, nullptr);
    int seen = 0;
    // The list is a ring whose head holds no record: the walk starts after the head and stops on
    // coming back to it. Nothing waits here, so the records must be stored before the callback
    // runs.
    for (DnsCacheItem *i = pstDNSCache->pstList->pstNext; i != pstDNSCache->pstList; i = i->pstNext) {
        EXPECT_EQ(i->ulTtl, 40u);
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    // Asked again: from the cache, no second query.
    Outcome again;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("store.example", 0, 5, Outcome::Callback, &again, 0), 0u);
    EXPECT_EQ(again.calls, 1);
    // Still the one query of the first lookup.
    EXPECT_EQ(r.Queries(), 1);
}

TEST_F(AsyncResolveTest, BothFamiliesCarryWhatOneCacheHolds)
{
    // Declared before the responder, whose handler refers to them. Locals are destroyed in reverse
    // order, so the counters outlive the handler.
    std::atomic<int> aQueries{0}, aaaaQueries{0};
    DnsTestResponder r("127.0.53.33", [&](const Bytes &q) {
        if (QuestionType(q) == kA) {
            ++aQueries;
            return BuildReply(q, 3, {}); // the A step fails
        }
        ++aaaaQueries;
        return BuildReply(q, 0, {{"", kAaaa, 60, Aaaa("2001:db8::33")}});
    });
    UseServer("127.0.53.33");
    // Only the AAAA side is cached, so a request for both families still has to ask for A.
    ASSERT_EQ(DNS_SetIpToMemCache("carry.example", V6("2001:db8::1"), 300), 0u);
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("carry.example", 2, 5, Outcome::Callback, &o, 0), 0u);
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.result, 0u) << "the lookup failed, but the cached records still count";
    ASSERT_EQ(o.records.size(), 1u);
    EXPECT_EQ(Text(o.records[0]), "2001:db8::1");
    EXPECT_EQ(aQueries.load(), 1);
    EXPECT_EQ(aaaaQueries.load(), 0) << "only the family the cache lacked is asked";

    // Nothing cached: both asked, A first; the failed A step contributes nothing.
    Outcome both;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("both.example", 2, 5, Outcome::Callback, &both, 0), 0u);
    ASSERT_TRUE(both.Wait());
    EXPECT_EQ(both.result, 0u);
    ASSERT_EQ(both.records.size(), 1u);
    EXPECT_EQ(both.records[0].ulType, 1u);
    // The counter runs on from the first lookup, which left it at 0, so this one query belongs to
    // both.example.
    EXPECT_EQ(aaaaQueries.load(), 1);
}

// The A answer has twelve records, and the ten that are kept fill the whole result, so an AAAA
// query could add nothing.
TEST_F(AsyncResolveTest, TenAddressesForAMeanNoAaaaQuery)
{
    std::atomic<int> aaaaQueries{0};
    DnsTestResponder r("127.0.53.34", [&](const Bytes &q) {
        if (QuestionType(q) == kAaaa) {
            ++aaaaQueries;
        }
        std::vector<TestRecord> ans;
        for (uint8_t i = 1; i <= 12; ++i) {
            ans.push_back({"", kA, 60, A(10, 5, 5, i)});
        }
        return BuildReply(q, 0, ans);
    });
    UseServer("127.0.53.34");
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("ten.example", 2, 5, Outcome::Callback, &o, 0), 0u);
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.records.size(), 10u);
    EXPECT_EQ(aaaaQueries.load(), 0);
}

TEST_F(AsyncResolveTest, OnlyATimeOutIsRepeatedAndAtMostTenTimes)
{
    // A time-out of 0 s: the silent server is given up at once, so the repetitions cost nothing.
    DnsTestResponder silent("127.0.53.35", [](const Bytes &) { return Bytes{}; });
    UseServer("127.0.53.35");
    struct Case {
        uint32_t retries;
        // One first try plus the repetitions, which are capped at ten: 0 gives 1, 3 gives 4 and 20
        // gives 11.
        int queries;
    } const cases[] = {{0, 1}, {3, 4}, {20, 11}};
    // The responder's count is never reset, so each case is measured from the sum of those before
    // it: 0, 1, then 5.
    int before = 0;
    for (const Case &c : cases) {
        Outcome o;
        // The same name is used for each case, so this also shows that a time-out is not
        // remembered as an answer.
        ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("silent.example", 0, 0, Outcome::Callback, &o, c.retries), 0u);
        ASSERT_TRUE(o.Wait());
        EXPECT_EQ(o.result, DNS_ERR_TIMEOUT);
        EXPECT_TRUE(o.records.empty());
        // With a time-out of 0 the callback can come before the responder has read the datagrams,
        // so the count is waited for.
        EXPECT_TRUE(vyra::test::WaitFor([&] { return silent.Queries() - before >= c.queries; }));
        before += c.queries;
    }
    // Give the last datagrams time to arrive before counting, then check none was extra.
    EXPECT_FALSE(vyra::test::WaitFor([&] { return silent.Queries() > before; }, 200));

    // This server does reply, with a name error. That is a final answer, so one query is expected
    // although five repetitions are allowed.
    DnsTestResponder refusing("127.0.53.36", [](const Bytes &q) { return BuildReply(q, 3, {}); });
    UseServer("127.0.53.36");
    Outcome o;
    ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx("nx.example", 0, 5, Outcome::Callback, &o, 5), 0u);
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.result, DNS_ERR_NO_ADDRESS);
    EXPECT_EQ(refusing.Queries(), 1);
}

TEST_F(AsyncResolveTest, SynchronousCallFillsAtMostTheCapacity)
{
    DnsTestResponder r("127.0.53.37", [](const Bytes &q) {
        if (QuestionType(q) == kAaaa) {
            return BuildReply(q, 0, {{"", kAaaa, 60, Aaaa("2001:db8::37")}});
        }
        return BuildReply(q, 0,
                          {{"", kA, 60, A(10, 7, 7, 1)}, {"", kA, 60, A(10, 7, 7, 2)}, {"", kA, 60, A(10, 7, 7, 3)}});
    });
    UseServer("127.0.53.37");
    DnsIpAddr recs[10] = {};
    // The count is the capacity on entry and the number filled on return, which is why it is set
    // again before the second call.
    uint32_t count = 1;
    ASSERT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("three.example", 0, recs, &count, 5, 0), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Text(recs[0]), "10.7.7.1");
    count = 10;
    ASSERT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("mixed.example", 2, recs, &count, 5, 0), 0u);
    // Three A records and then one AAAA record: the A results come first, so the IPv6 address is
    // at index 3.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(recs[0].ulType, 0u);
    EXPECT_EQ(Text(recs[3]), "2001:db8::37");
}

TEST_F(AsyncResolveTest, SynchronousCallThatFindsNothingGivesTheARequestsCode)
{
    DnsTestResponder silent("127.0.53.38", [](const Bytes &) { return Bytes{}; });
    UseServer("127.0.53.38");
    DnsIpAddr recs[3] = {};
    uint32_t count = 3;
    EXPECT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("quiet.example", 2, recs, &count, 0, 2), DNS_ERR_TIMEOUT);
    // Unlike a refused call, a lookup that ran and found nothing sets the count to 0.
    EXPECT_EQ(count, 0u);
    // Two repetitions make three tries, for A and for AAAA, so six queries in all.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return silent.Queries() >= 6; })) << "3 tries per family";
}

TEST_F(AsyncResolveTest, ManyRequestsAtOnceEachGetOneCallback)
{
    DnsTestResponder r("127.0.53.39", [](const Bytes &q) { return BuildReply(q, 0, {{"", kA, 60, A(10, 9, 9, 9)}}); });
    UseServer("127.0.53.39");
    constexpr int kRequests = 16;
    // Holds pointers, because a growing vector moves its elements while the requests keep the
    // address of their Outcome.
    std::vector<std::unique_ptr<Outcome>> outs;
    for (int i = 0; i < kRequests; ++i) {
        outs.emplace_back(new Outcome);
        // Each name is different, so no request can be answered from what another has stored. The
        // string is gone after each round while its request may still be running, so the call must
        // not depend on the caller's buffer.
        std::string name = "par" + std::to_string(i) + ".example";
        ASSERT_EQ(VYRA_NETB_DnsGetIpByAsynResolveEx(name.c_str(), 0, 5, Outcome::Callback, outs.back().get(), 0), 0u);
    }
    for (auto &o : outs) {
        ASSERT_TRUE(o->Wait());
        EXPECT_EQ(o->result, 0u);
    }
    EXPECT_TRUE(vyra::test::WaitFor([&] {
        for (auto &o : outs) {
            // Callbacks write calls from other threads, so it is read under the same lock.
            std::lock_guard<std::mutex> lock(o->mu);
            if (o->calls != 1) {
                return false;
            }
        }
        return true;
    }, 100));
}

} // namespace
