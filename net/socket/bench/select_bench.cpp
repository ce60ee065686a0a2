// KSOP_Select (poll underneath, sets rewritten to the ready handles) against a raw poll() over
// the same 64 loopback datagram sockets, 8 of them readable.
#include "vyra_socket.h"

#include "vyra_bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace {

// Both benchmarks wait on one shared group of sockets, which TheSockets() builds on first use and
// keeps until the process exits. Each iteration fills its poll array or handle set from scratch,
// makes one call that does not block, and checks the ready count. main runs both through a
// reporter that then prints their ratio.
constexpr int kSockets = 64;
constexpr int kReadable = 8;

struct Sockets {
    std::vector<int> fds;
    Sockets()
    {
        int sender = socket(AF_INET, SOCK_DGRAM, 0);
        for (int i = 0; i < kSockets; ++i) {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            socklen_t len = sizeof(a);
            // The address was bound with port 0, so the kernel chose the port; it has to be read
            // back before sendto can use the address as its destination.
            getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
            // 64 / 8 = 8, so sockets 0, 8, 16 and so on up to 56 get one byte each. Nothing
            // receives it, so they stay readable in every iteration.
            if (i % (kSockets / kReadable) == 0) {
                sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            }
            fds.push_back(s);
        }
        close(sender);
    }
    ~Sockets()
    {
        for (int s : fds) {
            close(s);
        }
    }
};

Sockets &TheSockets()
{
    static Sockets s;
    return s;
}

void BM_Base_Poll64(benchmark::State &state)
{
    const auto &fds = TheSockets().fds;
    for (auto _ : state) {
        pollfd p[kSockets];
        for (int i = 0; i < kSockets; ++i) {
            p[i].fd = fds[i];
            p[i].events = POLLIN;
            p[i].revents = 0;
        }
        int n = poll(p, kSockets, 0);
        if (n != kReadable) {
            state.SkipWithError("unexpected poll count");
        }
        benchmark::DoNotOptimize(p);
    }
}

void BM_Ksop_Select64(benchmark::State &state)
{
    const auto &fds = TheSockets().fds;
    for (auto _ : state) {
        // KSOP_Select leaves just the 8 ready handles in the set, so it is refilled each time and
        // that cost is measured too.
        KsopFdSet r;
        KSOP_FD_ZERO(&r);
        for (int s : fds) {
            KSOP_FD_SET(s, &r);
        }
        timeval tv {0, 0};
        int n = KSOP_Select(0, &r, nullptr, nullptr, &tv);
        if (n != kReadable) {
            state.SkipWithError("unexpected select count");
        }
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(BM_Base_Poll64);
BENCHMARK(BM_Ksop_Select64);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The strings repeat the function names given to BENCHMARK; renaming a function means changing
    // them here.
    reporter.PrintRatio("BM_Ksop_Select64", "BM_Base_Poll64", "KSOP_Select / raw poll, 64 sockets");
    return 0;
}
