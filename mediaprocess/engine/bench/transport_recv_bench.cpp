// The receive step of a transport (read, classify, match, deliver to a port) against a raw
// recvfrom of the same datagram; each iteration sends one 1200-byte RTP datagram over loopback
// first, in both.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "rtp_pool.h"
#include "vyra_bench_ratio.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"

namespace {

// Both benchmarks take their state from one lazily built Setup, which brings up shared memory, the
// RTP pool and a receiving transport with an attached user, and owns the sending socket and the
// prepared datagram. Each looks up its receiver's port before timing starts, then sends and
// receives in lockstep, so the send cost sits in both results. main runs them and prints one time
// as a ratio of the other.
constexpr size_t kDatagram = 1200;

// Touching the packet pointer keeps the delivery from being optimised away; otherwise the callback
// does no work, so the transport's own cost dominates.
uint32_t Take(uint32_t, TransMatch *match)
{
    benchmark::DoNotOptimize(match->packet->data);
    return 0;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Gives the port in host order, as Loopback expects; this is how a port the kernel chose for a
// bind to port 0 becomes known.
uint16_t PortOf(int sock)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(sock, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

struct Setup {
    Setup()
    {
        // The process id keeps the shared memory names of concurrent runs apart, and the
        // destructor unlinks by this same prefix.
        prefix = "mptb" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
        if (map == nullptr || RtpPoolAttachServer(map) != 0) {
            return;
        }
        RtpPoolCreate(64);
        (void)RtpInit();
        (void)RtpComRegisterType(RTP_COM_TYPE_RTP, [](RtpComInstance *, uint32_t) { return 0u; }, nullptr, nullptr);
        (void)OsMutexInitRecursive(&lock);
        (void)OsMutexInitRecursive(&userLock);
        (void)RtpCreateInstance(nullptr, &lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_RECV, &transport, 0, 0);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        auto *in = reinterpret_cast<sockaddr_in *>(&param.local);
        *in = Loopback(0);
        (void)TransportSetLocalAddr(transport, &param);
        (void)RtpCreateInstance(nullptr, &userLock, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &user, 0, 0);
        (void)TransportAttach(transport, user, Take, nullptr, nullptr);
        (void)TransportUserControl(transport, user, 1);
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        datagram.assign(kDatagram, 0x33);
        // Version 2 with no padding, extension or CSRC entries, then payload type 96 with the
        // marker clear. The remaining header bytes stay 0x33, so every send repeats sequence
        // number 0x3333.
        datagram[0] = 0x80;
        datagram[1] = 96;
    }
    ~Setup()
    {
        close(sender);
        // The pool is detached before the queue map it was attached to is torn down.
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix);
    }
    std::string prefix;
    OsMutex lock;
    OsMutex userLock;
    uint32_t transport = 0;
    uint32_t user = 0;
    int sender = -1;
    std::vector<uint8_t> datagram;
};

Setup &Env()
{
    // Built on the first call, ahead of the timed loops, and destroyed at normal process exit.
    static Setup setup;
    return setup;
}

void BM_TransportReceive(benchmark::State &state)
{
    Setup &env = Env();
    const sockaddr_in to = Loopback(PortOf(TransportGetSocket(env.transport)));
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        // A return of 0 means another try, so the iteration ends on the first nonzero result.
        while (TransportReadDataFromNetwork(env.transport, 1, 0) == 0) {
        }
    }
}
BENCHMARK(BM_TransportReceive);

void BM_BaselineRecvfrom(benchmark::State &state)
{
    Setup &env = Env();
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = Loopback(0);
    bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    const sockaddr_in to = Loopback(PortOf(sock));
    std::vector<uint8_t> buf(2560);
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        sockaddr_in6 from{};
        // recvfrom overwrites the length, so it is reset each time: 28 bytes offered, 16 returned
        // for an IPv4 sender.
        socklen_t len = sizeof(from);
        benchmark::DoNotOptimize(recvfrom(sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len));
    }
    close(sock);
}
BENCHMARK(BM_BaselineRecvfrom);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered benchmark functions.
    reporter.PrintRatio("BM_TransportReceive", "BM_BaselineRecvfrom", "transport receive step / raw recvfrom (each with its sendto)");
    benchmark::Shutdown();
    return 0;
}
