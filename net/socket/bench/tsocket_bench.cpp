// Per-call overhead of the socket layer: tsocket_send/tsocket_recv over a loopback TCP pair
// against raw send/recv on the same descriptors, and tsocket_select over 64 ids (8 readable)
// against a raw poll() over their descriptors.
#include "vyra_tsocket.h"

#include "vyra_bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#include <sys/socket.h>

#include <vector>

namespace {

// Four benchmarks, two raw and two through the layer, share one Fixture that F() builds on first
// use and that stays until the process exits. It keeps each socket both as a layer id and as the
// descriptor tsocket_getrealsocket reports, so both sides of a comparison work on the same kernel
// sockets. The send and receive pair drains what it sends in each iteration, while the poll and
// select pair leaves its datagrams queued.
constexpr int kIds = 64;
constexpr int kReadable = 8;

struct Fixture {
    int client = -1;
    int server = -1;
    int realClient = -1;
    int realServer = -1;
    std::vector<int> ids;
    std::vector<int> reals;

    Fixture()
    {
        tsocket_init();
        int l = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tsocket_bind(l, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        tsocket_listen(l, 4);
        socklen_t len = sizeof(a);
        // Port 0 was bound, so the port the kernel chose must be read back before the client can
        // connect to it.
        tsocket_getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
        client = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
        // One thread can connect before it accepts, because the kernel completes the handshake for
        // a listening socket and queues the connection until accept takes it.
        tsocket_connect(client, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        server = tsocket_accept(l, nullptr, nullptr);
        tsocket_close(l);
        tsocket_getrealsocket(client, &realClient);
        tsocket_getrealsocket(server, &realServer);

        int sender = socket(AF_INET, SOCK_DGRAM, 0);
        for (int i = 0; i < kIds; ++i) {
            int id = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
            sockaddr_in u {};
            u.sin_family = AF_INET;
            u.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            tsocket_bind(id, reinterpret_cast<sockaddr *>(&u), sizeof(u));
            socklen_t ul = sizeof(u);
            tsocket_getsockname(id, reinterpret_cast<sockaddr *>(&u), &ul);
            // 64 / 8 = 8, so the sockets at indexes 0, 8, 16 up to 56 receive a byte, which is
            // never read and keeps them readable.
            if (i % (kIds / kReadable) == 0) {
                sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr *>(&u), sizeof(u));
            }
            int real = -1;
            tsocket_getrealsocket(id, &real);
            ids.push_back(id);
            reals.push_back(real);
        }
        close(sender);
    }
};

Fixture &F()
{
    static Fixture f;
    return f;
}

void BM_Base_SendRecv(benchmark::State &state)
{
    Fixture &f = F();
    char buf[64] = {};
    for (auto _ : state) {
        send(f.realClient, buf, sizeof(buf), 0);
        size_t got = 0;
        // TCP keeps no message boundaries, so the 64 bytes may arrive in pieces: after a first
        // read of 40, the next asks for 24. Draining them all starts the next iteration with an
        // empty stream.
        while (got < sizeof(buf)) {
            got += static_cast<size_t>(recv(f.realServer, buf, sizeof(buf) - got, 0));
        }
    }
}

void BM_Tsocket_SendRecv(benchmark::State &state)
{
    Fixture &f = F();
    char buf[64] = {};
    for (auto _ : state) {
        tsocket_send(f.client, buf, sizeof(buf), 0);
        size_t got = 0;
        while (got < sizeof(buf)) {
            got += static_cast<size_t>(tsocket_recv(f.server, buf, sizeof(buf) - got, 0));
        }
    }
}

void BM_Base_Poll64(benchmark::State &state)
{
    Fixture &f = F();
    for (auto _ : state) {
        pollfd p[kIds];
        for (int i = 0; i < kIds; ++i) {
            p[i] = pollfd {f.reals[i], POLLIN, 0};
        }
        if (poll(p, kIds, 0) != kReadable) {
            state.SkipWithError("unexpected poll count");
        }
    }
}

void BM_Tsocket_Select64(benchmark::State &state)
{
    Fixture &f = F();
    for (auto _ : state) {
        TsocketSdSet r;
        tsocket_fd_zero(&r);
        for (int id : f.ids) {
            // An id n becomes bit n mod 32 of word n / 32, so id 37 is bit 5 of word 1.
            tsocket_fd_set(id, &r);
        }
        timeval tv {0, 0};
        // The first argument is 0, yet 8 ready ids are expected, so the ids to examine must come
        // from the set and not from that argument.
        if (tsocket_select(0, &r, nullptr, nullptr, &tv) != kReadable) {
            state.SkipWithError("unexpected select count");
        }
    }
}

BENCHMARK(BM_Base_SendRecv);
BENCHMARK(BM_Tsocket_SendRecv);
BENCHMARK(BM_Base_Poll64);
BENCHMARK(BM_Tsocket_Select64);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Tsocket_SendRecv", "BM_Base_SendRecv", "tsocket_send+recv / raw send+recv");
    reporter.PrintRatio("BM_Tsocket_Select64", "BM_Base_Poll64", "tsocket_select 64 ids / raw poll");
    return 0;
}
