// The receive pass of one stream: 64 datagrams of 1200 bytes sent over loopback to the stream's
// bound port, read by the pass (socket wait, transport read, the instance's ordering, one bulk
// write to the consumer's queue) and taken from that queue, against a raw recvfrom loop over the
// same 64 datagrams on a plain socket, in the same run. Both send the datagrams the same way.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine_test_support.h"
#include "rtp_bench_support.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "vyra_bench_ratio.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"

namespace {

// Times the receive path of a stream against plain recvfrom calls, with real datagrams over
// loopback. One Setup holds the stream, its consumer queue, the sending socket and the plain
// socket, and both benchmarks call its Send, differing only in the port they aim at. The stream
// side then repeats the pass and empties the consumer queue until the whole batch has come
// through, while the baseline reads the same number of datagrams one by one.
constexpr uint32_t kPackets = 64;
constexpr uint32_t kStream = 0x00200; // audio: whole packets, no frame assembly

// Port and address go in network byte order, as the socket calls expect.
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

struct Setup : rtpbench::PoolEngine {
    Setup() : PoolEngine("mpsrb")
    {
        // Off before the global init, so that the benchmark drives the pass itself through
        // StrmWriteNetToRecv.
        StrmSetPassThreadsForTest(false);
        if (!ok || StrmGlobalInit() != 0) {
            ok = false;
            return;
        }
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        // 256 buffers, four batches, so that packets still held for ordering do not starve the
        // next reads.
        desc.count = 4 * kPackets;
        uint32_t id = 0;
        ok = OsShmAdvancedBuffCreateQueue(&desc, &consumer) == 0 && OsShmAdvancedActivateQueue(consumer, 1) == 0 &&
             StreamInitStrmUser(STRM_APP_WIREDLESS, &id) == 0 && MediaProcessAddStrmToUser(id, kStream) == 0;
        // Port of the sending socket. It becomes the stream's remote RTP port below, so the
        // datagrams come from the peer the stream is configured for.
        uint16_t far = 0;
        sender = mptest::LoopbackUdp(&far);
        plain = mptest::LoopbackUdp(&plainPort);
        MediaProcessChannelParam p{};
        p.payload = 96;
        p.sample = 8000;
        p.jitterbufferMs = 1; // the shortest wait before an ordered packet is handed on
        const uint16_t port = mptest::EphemeralPort();
        std::strcpy(p.local.rtpAddr, "127.0.0.1");
        std::strcpy(p.local.rtcpAddr, "127.0.0.1");
        p.local.rtpPort = port;
        p.local.rtcpPort = static_cast<uint16_t>(port + 1);
        // The stream may use ports from the chosen one up to 30 above it; RTCP takes the one next
        // to RTP.
        p.local.portRangeMin = port;
        p.local.portRangeMax = static_cast<uint16_t>(port + 30);
        std::strcpy(p.remote.rtpAddr, "127.0.0.1");
        std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
        p.remote.rtpPort = far;
        p.remote.rtcpPort = static_cast<uint16_t>(far + 1);
        // Starts from the earlier ok, so a failure above is not overwritten. The order matters:
        // parameters first, then enabling, then binding to the queue.
        ok = ok && sender >= 0 && plain >= 0 && MediaProcessConfigParameter(kStream, &p) == 0 &&
             MediaProcessEnableStrm(kStream) == 0 && MediaProcessBindStrmToQueue(kStream, consumer, 1) == 0;
        // Read from p only after the configuration call, which gets p by address, and not from the
        // local port variable.
        streamPort = p.local.rtpPort;
    }
    // The sockets start at -1, so one that was never opened is not closed.
    ~Setup()
    {
        StrmResetForTest();
        if (sender >= 0) {
            close(sender);
        }
        if (plain >= 0) {
            close(plain);
        }
    }
    // Sends one batch to the given port. The sequence counter is a member and runs on across
    // iterations and both benchmarks; if it restarted, the stream's ordering would meet numbers it
    // has already passed.
    void Send(uint16_t port)
    {
        const sockaddr_in to = Loopback(port);
        uint8_t packet[1200] = {0x80, 96};
        packet[8] = 0x12;
        // Replaces the 96 from the initialiser with 0xE0: the marker bit plus payload type 96.
        packet[1] = 0x80 | 96;
        for (uint32_t i = 0; i < kPackets; ++i) {
            packet[2] = static_cast<uint8_t>(seq >> 8);
            packet[3] = static_cast<uint8_t>(seq);
            // 160 samples per packet are 20 ms at the configured 8000 Hz, so timestamps advance in
            // step with the sequence: packet 1 carries 160, packet 2 carries 320.
            const uint32_t ts = htonl(seq * 160u);
            std::memcpy(packet + 4, &ts, 4);
            seq += 1;
            (void)sendto(sender, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        }
    }
    uint32_t consumer = 0;
    int sender = -1;
    int plain = -1;
    uint16_t plainPort = 0;
    uint16_t streamPort = 0;
    uint32_t seq = 1;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_ReceivePass(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        env.Send(env.streamPort);
        uint32_t got = 0;
        // One pass may deliver only part of the batch, as ordered packets wait briefly before they
        // are handed on. The loop therefore adds up what arrives and gives up after 1000 rounds.
        for (int round = 0; round < 1000 && got < kPackets; ++round) {
            StrmWriteNetToRecv(0, 1000);
            QueueBuffer *bufs[kPackets];
            const uint32_t n = OsShmAdvancedReadBulkQueue(env.consumer, 0, bufs, kPackets);
            (void)OsShmAdvancedMemFreeBulk(bufs, n);
            got += n;
        }
        // UDP may drop datagrams even on loopback. The run is then marked as failed, since a time
        // over fewer packets would not match the baseline.
        if (got < kPackets) {
            state.SkipWithError("packets missing");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPackets);
}
BENCHMARK(BM_ReceivePass);

void BM_BaselineRecvfrom(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        env.Send(env.plainPort);
        uint8_t packet[2048];
        // Reads exactly as many datagrams as Send wrote, which leaves the socket empty for the
        // next iteration.
        for (uint32_t i = 0; i < kPackets; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            benchmark::DoNotOptimize(
                recvfrom(env.plain, packet, sizeof(packet), 0, reinterpret_cast<sockaddr *>(&from), &len));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPackets);
}
BENCHMARK(BM_BaselineRecvfrom);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ReceivePass", "BM_BaselineRecvfrom",
                        "receive pass of 64 datagrams to the consumer's queue / raw recvfrom of them");
    benchmark::Shutdown();
    return 0;
}
