// A transport's steps over loopback against the plain socket calls, in the same run:
// - the receive step (read, classify, match, deliver to a port) against a raw recvfrom of the
//   same datagram; each iteration sends one 1200-byte RTP datagram first, in both;
// - the paced send step of 32 queued 1200-byte packets (header into the headroom, budget,
//   sendto) against 32 raw sendto calls and one sendmmsg of 32;
// - the same send step with AES-256-GCM through the encryption queue against it without;
// - poll over the sockets of 64 transports (and the receive step of the one that is ready)
//   against poll over 64 plain sockets and one recvfrom.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "rtp_pool.h"
#include "vyra_crypto_rtp.h"
#include "vyra_bench_median.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"

namespace {

// Times the receive, send and poll steps of transports over loopback, each beside the bare socket
// calls that move the same datagrams. One Setup serves all benchmarks: a receiving transport that
// delivers to a callback, a sending transport that pulls packets through another callback, and
// plain sockets for the baselines. For sending, QueueBatch fills a global list outside the timing,
// and the transport empties it through NextQueued during the step. Settings changed for one run,
// such as encryption, have to be undone at its end because the next run uses the same transports.
constexpr size_t kDatagram = 1200;
constexpr uint32_t kBatch = 32;
constexpr uint32_t kPolled = 64;
const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kIv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};

// Delivery callback of the receiving port. It only marks the data pointer as used, so the measured
// time is that of the transport and not of a consumer.
uint32_t Take(uint32_t, TransMatch *match)
{
    benchmark::DoNotOptimize(match->packet->data);
    return 0;
}

// Port 0 asks the kernel for a free port at bind; PortOf then finds out which one it chose.
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Gives a useful result only after the bind, since an unbound socket has port 0. The value is in
// host order, ready to pass to Loopback.
uint16_t PortOf(int sock)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(sock, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Packets waiting for the next send step, filled by QueueBatch. It has no lock, so filling and
// taking must not overlap.
std::vector<QueueBuffer *> g_queued;

// Called by the transport to fetch its next packet; a null out with return 0 means that nothing is
// queued. The buffer leaves the list here, so from then on the list no longer holds it.
uint32_t NextQueued(uint32_t, QueueBuffer **out)
{
    *out = nullptr;
    // Taken from the back, which is cheap for a vector and reverses the order. That changes
    // nothing here, as all queued packets are equal.
    if (!g_queued.empty()) {
        *out = g_queued.back();
        g_queued.pop_back();
    }
    return 0;
}

// AES-256-GCM of an RTP packet as a protection provider does it: the 12-byte header in clear
// and as associated data, then ciphertext and tag.
void ProtectGcm(uint32_t, void *user, uint32_t, QueueBuffer *src, QueueBuffer *result, volatile uint32_t *state)
{
    // The pointer registered with TransportSetEncryption, here the algorithm that Setup created
    // and keyed.
    auto *alg = static_cast<CryptoAlgorithm *>(user);
    alg->mode = 2;
    alg->aadLen = 12;
    uint32_t outLen = 0;
    std::memcpy(result->data, src->data, 12);
    // The input pointer starts at the header, while the length counts only the bytes to encrypt: a
    // 1200-byte packet gives 12 bytes of associated data and 1188 of plaintext. The source must
    // hold at least 12 bytes, or the unsigned subtraction wraps.
    if (CipherGcmEncryptWithOpenSSL(alg, kIv, sizeof(kIv), src->data, src->len - 12, result->data + 12, &outLen) != 0) {
        *state = 3;
        return;
    }
    // Set before the state, because the state is what announces that the result is complete.
    result->len = 12 + outLen;
    *state = TRANS_STATE_DONE;
}

struct Setup {
    Setup()
    {
        // The process id keeps the shared memory of two simultaneous runs apart, and the
        // destructor unlinks by the same prefix.
        prefix = "mptb" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
        if (map == nullptr || RtpPoolAttachServer(map) != 0) {
            return;
        }
        RtpPoolCreate(256);
        (void)RtpInit();
        (void)RtpComRegisterType(RTP_COM_TYPE_RTP, [](RtpComInstance *, uint32_t) { return 0u; }, nullptr, nullptr);
        (void)OsMutexInitRecursive(&lock);
        (void)OsMutexInitRecursive(&userLock);
        (void)RtpCreateInstance(nullptr, &lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_RECV, &transport, 0, 0);
        TransportParam param;
        // Fields that are not set here stay zero. The block is reused for the sending transport,
        // so its address is written again before the second call.
        std::memset(&param, 0, sizeof(param));
        auto *in = reinterpret_cast<sockaddr_in *>(&param.local);
        *in = Loopback(0);
        (void)TransportSetLocalAddr(transport, &param);
        (void)RtpCreateInstance(nullptr, &userLock, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &user, 0, 0);
        (void)TransportAttach(transport, user, Take, nullptr, nullptr);
        (void)TransportUserControl(transport, user, 1);
        // Never bound explicitly; the kernel gives it a port at the first sendto. The receive and
        // poll benchmarks and the raw send baselines all send from it.
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        // The sending side: a transport whose one RTP port sends to a sink socket nobody reads
        // (loopback drops what overflows it, after the same work).
        sink = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sinkAddr = Loopback(0);
        bind(sink, reinterpret_cast<sockaddr *>(&sinkAddr), sizeof(sinkAddr));
        // The bind was made with port 0, so the address is rebuilt with the port actually assigned
        // before it becomes a destination.
        sinkAddr = Loopback(PortOf(sink));
        std::memcpy(&sinkTo, &sinkAddr, sizeof(sinkAddr));
        (void)RtpCreateInstance(nullptr, &lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SEND, &sendTransport, 0, 0);
        *in = Loopback(0);  // the call above wrote the port it bound into the parameters
        (void)TransportSetLocalAddr(sendTransport, &param);
        (void)RtpCreateInstance(nullptr, &userLock, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &sendUser, 0, 0);
        (void)TransportAttachTxAddr(sendTransport, RtpComSlotOf(sendUser), &sinkTo);
        (void)TransportAttach(sendTransport, sendUser, nullptr, NextQueued, nullptr);
        (void)TransportSetPortType(sendTransport, sendUser, 1);
        (void)CryptoCreateAlgorithm(CRYPTO_AES_GCM_256, &gcm);
        (void)AlgorithmSetKey(gcm, kKey, 32);
        // The bytes not set below keep the fill, sequence number and SSRC included, so all packets
        // made from this datagram are identical.
        datagram.assign(kDatagram, 0x33);
        datagram[0] = 0x80;
        datagram[1] = 96;
    }
    // The pool is detached before the queue layer it was attached to is shut down, and the shared
    // memory names are removed last.
    ~Setup()
    {
        close(sender);
        close(sink);
        CryptoDestroyAlgorithm(&gcm);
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
    int sink = -1;
    TransSockAddr sinkTo{};
    uint32_t sendTransport = 0;
    uint32_t sendUser = 0;
    CryptoAlgorithm *gcm = nullptr;
    std::vector<uint8_t> datagram;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_TransportReceive(benchmark::State &state)
{
    Setup &env = Env();
    // Looked up once before the loop, so that getsockname is not part of the measured time.
    const sockaddr_in to = Loopback(PortOf(TransportGetSocket(env.transport)));
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        // A return of 0 means that no datagram was read yet, so the step is repeated until the one
        // just sent has been taken.
        while (TransportReadDataFromNetwork(env.transport, 1, 0) == 0) {
        }
    }
}
BENCHMARK(BM_TransportReceive);

void BM_BaselineRecvfrom(benchmark::State &state)
{
    Setup &env = Env();
    // Has its own socket, so that the datagrams of this baseline do not reach the transport.
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = Loopback(0);
    bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    const sockaddr_in to = Loopback(PortOf(sock));
    std::vector<uint8_t> buf(2560);
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        sockaddr_in6 from{};
        socklen_t len = sizeof(from);
        benchmark::DoNotOptimize(recvfrom(sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len));
    }
    close(sock);
}
BENCHMARK(BM_BaselineRecvfrom);

// kBatch packets queued on the sending port, outside the timing.
void QueueBatch(const Setup &env, benchmark::State &state)
{
    // Allocation and the 32 copies of 1200 bytes belong to the producer and would hide the cost of
    // the send step.
    state.PauseTiming();
    for (uint32_t i = 0; i < kBatch; ++i) {
        QueueBuffer *b = RtpApiAllocBuffer();
        // An exhausted pool gives a shorter batch instead of an error; the "sent" counter then
        // falls below 32 and shows it.
        if (b == nullptr) {
            break;
        }
        std::memcpy(b->data, env.datagram.data(), kDatagram);
        b->len = kDatagram;
        g_queued.push_back(b);
    }
    state.ResumeTiming();
}

// Common body of both send benchmarks, so that they differ only in the encryption callback and
// their ratio gives the cost of protecting the packets.
void SendStep(benchmark::State &state, bool protect)
{
    Setup &env = Env();
    (void)TransportSetEncryption(env.sendTransport, TRANS_ENCRYPT, protect ? env.gcm : nullptr,
                                 protect ? ProtectGcm : nullptr);
    // The transport outlives this run, so its counters are read before and after and only the
    // difference is reported: 3200 more packets over 100 iterations show as 32.
    TransCounters before{};
    (void)TransportGetCounters(env.sendTransport, &before);
    for (auto _ : state) {
        QueueBatch(env, state);
        benchmark::DoNotOptimize(TransportSendStep(env.sendTransport, 0, 1));
    }
    TransCounters after{};
    (void)TransportGetCounters(env.sendTransport, &after);
    // Datagrams that left per step (kBatch when nothing was held back or dropped).
    state.counters["sent"] = benchmark::Counter(static_cast<double>(after.TxNum - before.TxNum),
                                                benchmark::Counter::kAvgIterations);
    (void)TransportSetEncryption(env.sendTransport, TRANS_ENCRYPT, nullptr, nullptr);
    // Packets that the last step did not pull are released, so that the next run starts with an
    // empty list and no buffers are lost from the pool.
    for (QueueBuffer *b : g_queued) {
        (void)RtpApiFreeBuffer(b);
    }
    g_queued.clear();
}

void BM_TransportSendStep(benchmark::State &state)
{
    SendStep(state, false);
}
BENCHMARK(BM_TransportSendStep);

void BM_TransportSendStepGcm(benchmark::State &state)
{
    SendStep(state, true);
}
BENCHMARK(BM_TransportSendStepGcm);

// Sends the same number of bytes to the same sink as the send step, with one system call per
// packet and no queue or header work.
void BM_BaselineSendto(benchmark::State &state)
{
    Setup &env = Env();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(sendto(env.sender, env.datagram.data(), kDatagram, 0,
                                            reinterpret_cast<const sockaddr *>(&env.sinkTo), sizeof(sockaddr_in)));
        }
    }
}
BENCHMARK(BM_BaselineSendto);

void BM_BaselineSendmmsg(benchmark::State &state)
{
    Setup &env = Env();
    iovec iov[kBatch];
    mmsghdr msgs[kBatch];
    // Leaves the control data and flags of each message empty, so the kernel does not read stray
    // pointers.
    std::memset(msgs, 0, sizeof(msgs));
    // All 32 entries point to the one datagram and the one destination. The arrays are built once
    // and reused, which leaves just the system call in the loop.
    for (uint32_t i = 0; i < kBatch; ++i) {
        iov[i].iov_base = env.datagram.data();
        iov[i].iov_len = kDatagram;
        msgs[i].msg_hdr.msg_name = &env.sinkTo;
        // The length of an IPv4 address, and not that of the wider type that holds it.
        msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sendmmsg(env.sender, msgs, kBatch, 0));
    }
}
BENCHMARK(BM_BaselineSendmmsg);

// One datagram to one of kPolled sockets in turn; poll finds it and it is read.
void BM_TransportPoll64(benchmark::State &state)
{
    Setup &env = Env();
    // Kept across calls, because the library calls this function several times to settle the
    // iteration count; otherwise each call would open another 64 transports. The lock is static
    // too, since the instances are given its address.
    static std::vector<uint32_t> transports;
    static OsMutex lock;
    if (transports.empty()) {
        (void)OsMutexInitRecursive(&lock);
        for (uint32_t i = 0; i < kPolled; ++i) {
            uint32_t id = 0;
            TransportParam param;
            std::memset(&param, 0, sizeof(param));
            *reinterpret_cast<sockaddr_in *>(&param.local) = Loopback(0);
            if (RtpCreateInstance(nullptr, &lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_RECV, &id, 0, 0) != 0 ||
                TransportSetLocalAddr(id, &param) != 0) {
                state.SkipWithError("no transport");
                return;
            }
            transports.push_back(id);
        }
    }
    std::vector<pollfd> fds(kPolled);
    std::vector<sockaddr_in> to(kPolled);
    // Entry i of fds and of to belongs to transports[i]; the loop below relies on this to find the
    // transport of a ready socket.
    for (uint32_t i = 0; i < kPolled; ++i) {
        fds[i] = {TransportGetSocket(transports[i]), POLLIN, 0};
        to[i] = Loopback(PortOf(fds[i].fd));
    }
    uint32_t k = 0;
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to[k]),
                     sizeof(sockaddr_in));
        // Moves to the next socket, from 63 back to 0. The search below does not use k, so it has
        // to find the ready one through poll.
        k = (k + 1) % kPolled;
        uint32_t got = 0;
        // Ends once a datagram has been read. Should none arrive, poll returns 0 after a second,
        // and the iteration ends without one.
        while (got == 0 && poll(fds.data(), kPolled, 1000) > 0) {
            for (uint32_t i = 0; i < kPolled; ++i) {
                if ((fds[i].revents & POLLIN) != 0) {
                    // Adds the number of packets read; a socket that was ready but gave none
                    // leaves got at 0, and poll is called again.
                    got += TransportReadDataFromNetwork(transports[i], 1, 0);
                }
            }
        }
    }
}
BENCHMARK(BM_TransportPoll64);

void BM_BaselinePoll64(benchmark::State &state)
{
    Setup &env = Env();
    std::vector<pollfd> fds(kPolled);
    std::vector<sockaddr_in> to(kPolled);
    // These sockets are opened for each call and closed at its end, outside the timed loop, so
    // their setup does not count.
    for (uint32_t i = 0; i < kPolled; ++i) {
        const int sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = Loopback(0);
        bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof(local));
        fds[i] = {sock, POLLIN, 0};
        to[i] = Loopback(PortOf(sock));
    }
    std::vector<uint8_t> buf(2560);
    uint32_t k = 0;
    for (auto _ : state) {
        (void)sendto(env.sender, env.datagram.data(), kDatagram, 0, reinterpret_cast<const sockaddr *>(&to[k]),
                     sizeof(sockaddr_in));
        k = (k + 1) % kPolled;
        bool got = false;
        // The same wait and scan over 64 entries as on the transport side, so the ratio compares
        // the read steps under equal polling.
        while (!got && poll(fds.data(), kPolled, 1000) > 0) {
            for (uint32_t i = 0; i < kPolled; ++i) {
                if ((fds[i].revents & POLLIN) != 0) {
                    sockaddr_in6 from{};
                    socklen_t len = sizeof(from);
                    got = recvfrom(fds[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len) > 0;
                }
            }
        }
    }
    for (const pollfd &p : fds) {
        close(p.fd);
    }
}
BENCHMARK(BM_BaselinePoll64);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Three rounds in the same run, both sides of each ratio in every round; the medians printed.
    vyra::bench::MedianRatios ratios(
        {
            {"BM_TransportReceive", "BM_BaselineRecvfrom", "transport receive step / raw recvfrom (each with its sendto)"},
            {"BM_TransportSendStep", "BM_BaselineSendmmsg", "paced send step of 32 x 1200 bytes / one sendmmsg of 32"},
            {"BM_TransportSendStep", "BM_BaselineSendto", "paced send step of 32 x 1200 bytes / 32 raw sendto"},
            {"BM_TransportSendStepGcm", "BM_TransportSendStep",
             "paced send step with AES-256-GCM through the encryption queue / without"},
            {"BM_TransportPoll64", "BM_BaselinePoll64", "poll over 64 transports + receive step / raw poll + recvfrom"},
        },
        3);
    // Runs the pairs listed above. The plain send step takes part in three of them, twice as the
    // measured side and once as the base for the encrypted step.
    ratios.Run();
    benchmark::Shutdown();
    return 0;
}
