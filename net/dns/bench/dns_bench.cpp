// DNS library figures against named baselines in the same run:
// - reading a 10-address answer: ours vs c-ares ares_parse_a_reply on the same bytes;
// - reading an SRV reply: ours vs c-ares ares_parse_srv_reply on the same bytes;
// - a memory-cache lookup among 32 entries vs a std::unordered_multimap of the same entries;
// - a cold lookup against a dnsmasq started here: ours (thread per request) vs c-ares
//   ares_gethostbyname and glibc getaddrinfo pointed at the same server, and the two parts of
//   ours apart: the server round trip on the caller's thread and the request thread's hand-off.
// Every ratio is the median of several rounds (VYRA_BENCH_ROUNDS, default 5).
#include "dns_internal.h"
#include "dns_test_dnsmasq.h"
#include "dns_test_responder.h"
#include "vyra_bench_median.h"
#include "vyra_os_sem.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/select.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint16_t kA = 1, kSrv = 33;
constexpr const char *kServerIp = "127.0.53.61";
constexpr uint16_t kId = 0x2222;

// Builds the question by hand: a 12-byte header with the id, the recursion-desired flag and a
// question count of 1, then the name, type A and class IN.
Bytes AQuery()
{
    Bytes q{static_cast<uint8_t>(kId >> 8), static_cast<uint8_t>(kId & 0xFF), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    Bytes n = EncodeName("bench.example.test");
    q.insert(q.end(), n.begin(), n.end());
    q.insert(q.end(), {0, kA, 0, 1});
    return q;
}

// The reply is built on the first call and kept. Callers fetch it before their timed loop, so
// building it is not measured.
const Bytes &TenAddressReply()
{
    static const Bytes reply = [] {
        std::vector<TestRecord> ans;
        for (uint8_t i = 1; i <= 10; ++i) {
            ans.push_back({"", kA, 300, A(10, 0, 0, i)});
        }
        return BuildReply(AQuery(), 0, ans);
    }();
    return reply;
}

const Bytes &SrvReply()
{
    static const Bytes reply = [] {
        char name[256] = "_sip._tcp.example.test";
        uint8_t msg[516];
        uint32_t len = 0;
        DNS_SrvBuildMsg(name, msg, 512, kId, &len);
        // Only the first len bytes of msg were filled in, so only those become the question that
        // the reply answers.
        Bytes q(msg, msg + len);
        std::vector<TestRecord> ans;
        for (uint16_t i = 0; i < 5; ++i) {
            // Record 4 gets 1, 40, 5064 and sip4.example.test. Because of i % 3, records 0 and 3
            // share their first value and differ in the second.
            ans.push_back({"", kSrv, 300, Srv(i % 3, 10 * i, 5060 + i, "sip" + std::to_string(i) + ".example.test")});
        }
        return BuildReply(q, 0, ans);
    }();
    return reply;
}

void BM_Vyra_ParseA(benchmark::State &state)
{
    const Bytes &r = TenAddressReply();
    DnsQuestion q{"bench.example.test", kA};
    DnsIpAddr recs[10];
    uint32_t ttls[10];
    uint32_t count = 10;
    // One checked read before the loop shows that the reply is accepted, so the loop does not time
    // a quick refusal.
    if (DnsParseAnswer(r.data(), r.size(), kId, &q, recs, &count, ttls) != 0 || count != 10) {
        state.SkipWithError("the answer does not read");
        return;
    }
    for (auto _ : state) {
        // count is the capacity on entry and the number of addresses on return, so it is set again
        // for each pass.
        count = 10;
        benchmark::DoNotOptimize(DnsParseAnswer(r.data(), r.size(), kId, &q, recs, &count, ttls));
    }
}

void BM_Base_ParseA(benchmark::State &state)
{
    const Bytes &r = TenAddressReply();
    ares_addrttl addrs[10];
    for (auto _ : state) {
        int n = 10;
        // The null argument tells c-ares not to build a hostent, which leaves only the address
        // array to fill, as on our side.
        benchmark::DoNotOptimize(ares_parse_a_reply(r.data(), static_cast<int>(r.size()), nullptr, addrs, &n));
    }
}

void BM_Vyra_ParseSrv(benchmark::State &state)
{
    const Bytes &r = SrvReply();
    uint32_t ttls[10];
    for (auto _ : state) {
        DnsList list{};
        DNS_ListInit(&list);
        uint32_t count = 10;
        uint32_t ret = DnsSrvParseReply(r.data(), r.size(), kId, "_sip._tcp.example.test", &count, &list, ttls);
        // The list is released before the result is checked, so leaving the loop on an error does
        // not leak its records. Its set-up and release are timed, just as the c-ares side times
        // freeing its reply.
        DNS_ListUninit(&list);
        if (ret != 0 || count != 5) {
            state.SkipWithError("the SRV reply does not read");
            break;
        }
    }
}

void BM_Base_ParseSrv(benchmark::State &state)
{
    const Bytes &r = SrvReply();
    for (auto _ : state) {
        ares_srv_reply *out = nullptr;
        benchmark::DoNotOptimize(ares_parse_srv_reply(r.data(), static_cast<int>(r.size()), &out));
        ares_free_data(out);
    }
}

std::string CacheName(int i) { return "host" + std::to_string(i) + ".example.test"; }

void BM_Vyra_MemCacheLookup(benchmark::State &state)
{
    // Entries left by an earlier benchmark would change the number searched, so the cache is
    // emptied before the 32 are added.
    VYRA_NETB_DnsCleanBuffer();
    for (int i = 0; i < 32; ++i) {
        DnsIpAddr a{};
        // Addresses are kept in network byte order: entry 16 is 0x0A000010, or 10.0.0.16.
        a.uHost.ulIPv4 = htonl(0x0A000000u + static_cast<uint32_t>(i));
        DNS_SetIpToMemCache(CacheName(i).c_str(), a, DNS_TTL_MAX_TIME);
    }
    std::string name = CacheName(16);
    DnsIpAddr recs[10];
    for (auto _ : state) {
        // The type in the first record tells the lookup which address family is wanted, 0 being
        // IPv4. The lookup writes its results to the same array, so the type is set again on each
        // pass.
        recs[0].ulType = 0;
        uint32_t count = 0;
        benchmark::DoNotOptimize(DNS_GetIpFromMemCache(name.c_str(), recs, &count));
    }
    VYRA_NETB_DnsCleanBuffer();
}

void BM_Base_MemCacheLookup(benchmark::State &state)
{
    std::unordered_multimap<std::string, uint32_t> cache;
    for (int i = 0; i < 32; ++i) {
        cache.emplace(CacheName(i), 0x0A000000u + static_cast<uint32_t>(i));
    }
    std::string name = CacheName(16);
    uint32_t out[10];
    for (auto _ : state) {
        auto range = cache.equal_range(name);
        uint32_t n = 0;
        // The limit of 10 matches the size of out and of the record array on our side.
        for (auto it = range.first; it != range.second && n < 10; ++it) {
            out[n++] = it->second;
        }
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(n);
    }
}

// main sets both before the benchmarks run and deletes them afterwards.
Dnsmasq *g_server = nullptr;
TempResolverFile *g_resolver = nullptr;

// On false the skip is already recorded, and the caller has to return without entering its loop.
bool ServerUp(benchmark::State &state)
{
    if (g_server == nullptr || !g_server->Ready()) {
        state.SkipWithError("dnsmasq is not available");
        return false;
    }
    return true;
}

void BM_Vyra_ResolveCold(benchmark::State &state)
{
    if (!ServerUp(state)) {
        return;
    }
    for (auto _ : state) {
        // Emptying the cache inside the loop keeps every pass cold, and its cost is part of the
        // measured time.
        VYRA_NETB_DnsCleanBuffer();
        DnsIpAddr recs[10];
        uint32_t count = 10;
        if (VYRA_NETB_DnsGetIpBySynResolveEx("bench.zone.test", 0, recs, &count, 5, 0) != 0) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}

// The part of a cold lookup that is the question to the server and its answer: the resolution
// on the caller's own thread, without the request thread, the caches or the waiting caller.
void BM_Vyra_ServerRoundTrip(benchmark::State &state)
{
    if (!ServerUp(state)) {
        return;
    }
    for (auto _ : state) {
        // A fresh writable copy of the name is made on each pass, since the host structure holds a
        // plain char pointer to it.
        char name[] = "bench.zone.test";
        DnsHostName host{0, name};
        DnsIpAddr recs[10];
        uint32_t ttls[10];
        uint32_t count = 10;
        if (DNS_Resolve(&host, recs, &count, 5, ttls) != 0) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}

// The other part: a thread started per request that hands its result to a caller waiting on a
// semaphore, with no lookup at all.
void *PostAndExit(void *arg)
{
    // Nothing joins this thread, so it detaches itself. Otherwise each pass would leave an ended
    // thread's resources behind.
    pthread_detach(pthread_self());
    OsSemPost(static_cast<OsSem *>(arg));
    return nullptr;
}

void BM_Part_RequestThreadHandOff(benchmark::State &state)
{
    OsSem sem;
    if (OsSemInit(&sem, 0, 0) != 0) {
        state.SkipWithError("no semaphore");
        return;
    }
    for (auto _ : state) {
        pthread_t t;
        // A failed start must leave the loop before the wait, because no post would ever come.
        if (pthread_create(&t, nullptr, PostAndExit, &sem) != 0) {
            state.SkipWithError("no thread");
            break;
        }
        OsSemWait(&sem);
    }
    OsSemDestroy(&sem);
}

void BM_Vyra_ResolveCached(benchmark::State &state)
{
    if (!ServerUp(state)) {
        return;
    }
    // Emptied once, outside the loop, so that later passes can be answered from what an earlier
    // one stored.
    VYRA_NETB_DnsCleanBuffer();
    for (auto _ : state) {
        DnsIpAddr recs[10];
        uint32_t count = 10;
        benchmark::DoNotOptimize(VYRA_NETB_DnsGetIpBySynResolveEx("bench.zone.test", 0, recs, &count, 5, 0));
    }
}

void AresDone(void *arg, int status, int, hostent *)
{
    *static_cast<int *>(arg) = status;
}

void BM_Base_AresResolveCold(benchmark::State &state)
{
    if (!ServerUp(state)) {
        return;
    }
    ares_channel channel;
    ares_options opts{};
    // Without this flag c-ares could also try the name with the system's search domains added,
    // which means extra queries.
    opts.flags = ARES_FLAG_NOSEARCH;
    if (ares_init_options(&channel, &opts, ARES_OPT_FLAGS) != ARES_SUCCESS ||
        ares_set_servers_csv(channel, kServerIp) != ARES_SUCCESS) {
        state.SkipWithError("c-ares set-up failed");
        return;
    }
    for (auto _ : state) {
        // No c-ares status is -1, so the value marks a lookup whose callback has not run yet.
        int status = -1;
        ares_gethostbyname(channel, "bench.zone.test", AF_INET, AresDone, &status);
        while (status == -1) {
            fd_set r, w;
            FD_ZERO(&r);
            FD_ZERO(&w);
            int nfds = ares_fds(channel, &r, &w);
            // No sockets to watch means that nothing is pending. Status then stays -1 and is
            // reported as a failure below.
            if (nfds == 0) {
                break;
            }
            // Linux select changes the timeout it is given, so it is set again each time. After a
            // timeout the sets are empty, and ares_process still handles its own expired queries.
            timeval tv{5, 0};
            select(nfds, &r, &w, nullptr, &tv);
            ares_process(channel, &r, &w);
        }
        if (status != ARES_SUCCESS) {
            state.SkipWithError("c-ares lookup failed");
            break;
        }
    }
    ares_destroy(channel);
}

void BM_Base_GetaddrinfoCold(benchmark::State &state)
{
    if (!ServerUp(state)) {
        return;
    }
    // This thread's resolver state is pointed at the bench server; the system file stays as it is.
    res_init();
    // These lines must follow res_init, which loads the system settings and would overwrite them.
    _res.nscount = 1;
    _res.nsaddr_list[0].sin_family = AF_INET;
    _res.nsaddr_list[0].sin_port = htons(53);
    inet_pton(AF_INET, kServerIp, &_res.nsaddr_list[0].sin_addr);
    // Asking for IPv4 alone avoids a second query for IPv6, and naming one socket type avoids
    // repeated entries for the same address.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    for (auto _ : state) {
        addrinfo *res = nullptr;
        if (getaddrinfo("bench.zone.test", nullptr, &hints, &res) != 0) {
            state.SkipWithError("getaddrinfo failed");
            break;
        }
        freeaddrinfo(res);
    }
}

BENCHMARK(BM_Base_ParseA);
BENCHMARK(BM_Vyra_ParseA);
BENCHMARK(BM_Base_ParseSrv);
BENCHMARK(BM_Vyra_ParseSrv);
BENCHMARK(BM_Base_MemCacheLookup);
BENCHMARK(BM_Vyra_MemCacheLookup);
// These lookups mostly wait for another process or thread, which CPU time would miss. UseRealTime
// also adds /real_time to the benchmark's name, and the pairs in main must spell it that way.
BENCHMARK(BM_Base_AresResolveCold)->UseRealTime();
BENCHMARK(BM_Base_GetaddrinfoCold)->UseRealTime();
BENCHMARK(BM_Vyra_ResolveCold)->UseRealTime();
BENCHMARK(BM_Vyra_ServerRoundTrip)->UseRealTime();
BENCHMARK(BM_Part_RequestThreadHandOff)->UseRealTime();
BENCHMARK(BM_Vyra_ResolveCached)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ares_library_init(ARES_LIB_INIT_ALL);
    // The server answers this name from its own record, so no outside network is involved.
    g_server = new Dnsmasq(kServerIp, {"--host-record=bench.zone.test,10.61.0.1"});
    g_resolver = new TempResolverFile(std::string("nameserver ") + kServerIp + "\n");
    // The library has to be pointed at the temporary file before any benchmark resolves a name.
    DnsSetResolverFilePath(g_resolver->Path().c_str());
    vyra::bench::MedianRatios({
        {"BM_Vyra_ParseA", "BM_Base_ParseA", "10-address answer read / ares_parse_a_reply"},
        {"BM_Vyra_ParseSrv", "BM_Base_ParseSrv", "5-answer SRV reply read / ares_parse_srv_reply"},
        {"BM_Vyra_MemCacheLookup", "BM_Base_MemCacheLookup", "memory-cache lookup in 32 entries / unordered_multimap"},
        {"BM_Vyra_ResolveCold/real_time", "BM_Base_AresResolveCold/real_time", "cold lookup / c-ares ares_gethostbyname"},
        {"BM_Vyra_ResolveCold/real_time", "BM_Base_GetaddrinfoCold/real_time", "cold lookup / getaddrinfo"},
        {"BM_Vyra_ResolveCached/real_time", "BM_Base_AresResolveCold/real_time", "cached lookup / c-ares cold lookup"},
        // Where a cold lookup's time goes: the server round trip and the request thread.
        {"BM_Vyra_ServerRoundTrip/real_time", "BM_Base_AresResolveCold/real_time",
         "server round trip on the caller's thread / c-ares cold lookup"},
        {"BM_Part_RequestThreadHandOff/real_time", "BM_Base_AresResolveCold/real_time",
         "request thread start and hand-off alone / c-ares cold lookup"},
    }).Run();
    // The path is reset before the file it names is deleted, and the server goes after both.
    DnsSetResolverFilePath(nullptr);
    VYRA_NETB_DnsCleanBuffer();
    delete g_resolver;
    delete g_server;
    ares_library_cleanup();
    return 0;
}
