// The application channel's send of 4096-byte messages on a loopback TLS 1.2 connection (frame
// built, then written whole) against a plain SSL_write of the same 4108 bytes on the same
// connection. A reader thread of the bench takes everything the far end receives.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <csignal>

#include <atomic>
#include <thread>
#include <vector>

#include "app_channel.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_tls.h"

namespace {

// Times AppChannelWriteFrame against a bare SSL_write on the same TLS connection and prints the
// ratio of the two. Link::Open joins two OpenSSL endpoints inside the process through a socket
// pair and starts a thread that drains the server side, so the sender does not stall on a full
// socket buffer. main sets g_link before the benchmarks run, because they take no arguments of
// their own, and closes the link after the ratio is printed.
struct Link {
    int fds[2] = {-1, -1};
    SSL_CTX *clientCtx = nullptr;
    SSL_CTX *serverCtx = nullptr;
    SSL *client = nullptr;
    SSL *server = nullptr;
    std::atomic<bool> stop{false};
    std::thread reader;

    bool Open()
    {
        vyra::test::CertSpec spec;
        vyra::test::TestPki pki = vyra::test::TestPki::MakeRsa(spec);
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            return false;
        }
        serverCtx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(serverCtx, pki.server.get());
        SSL_CTX_use_PrivateKey(serverCtx, pki.serverKey.get());
        clientCtx = SSL_CTX_new(TLS_client_method());
        // The cipher list below applies to TLS 1.2 and older, so the version has to be pinned for
        // it to decide the cipher.
        SSL_CTX_set_min_proto_version(clientCtx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(clientCtx, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(clientCtx, "ECDHE-RSA-AES256-GCM-SHA384");
        client = SSL_new(clientCtx);
        server = SSL_new(serverCtx);
        SSL_set_fd(client, fds[0]);
        SSL_set_fd(server, fds[1]);
        // The sockets block and a handshake needs both ends to answer, so the server side accepts
        // on its own thread. It is joined before the reader starts, since two threads must not use
        // one SSL object at once.
        std::thread accept([this] { (void)SSL_accept(server); });
        const bool ok = SSL_connect(client) == 1;
        accept.join();
        reader = std::thread([this] {
            char buf[16384];
            while (SSL_read(server, buf, sizeof(buf)) > 0) {
            }
        });
        return ok;
    }
    void Close()
    {
        (void)shutdown(fds[0], SHUT_RDWR);
        // The shutdown makes the reader's SSL_read return, so the join can finish. Only after that
        // may the server object be freed.
        reader.join();
        SSL_free(client);
        SSL_free(server);
        SSL_CTX_free(clientCtx);
        SSL_CTX_free(serverCtx);
        close(fds[0]);
        close(fds[1]);
    }
};

Link *g_link = nullptr;
const std::vector<uint8_t> kData(4096u, 'm');
// The 4096 data bytes plus the 12 that the channel's frame adds, so both benchmarks send the same
// amount.
const std::vector<uint8_t> kFrame(4108u, 'm');

void BM_Channel_Send(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppChannelWriteFrame(g_link->client, g_link->fds[0], 0u, 77u, kData.data(), 4096u));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Raw_SslWrite(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(SSL_write(g_link->client, kFrame.data(), static_cast<int>(kFrame.size())));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Raw_SslWrite);
BENCHMARK(BM_Channel_Send);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    (void)std::signal(SIGPIPE, SIG_IGN);  // the link's end writes to a closed socket
    Link link;
    if (!link.Open()) {
        std::fprintf(stderr, "no TLS link\n");
        return 1;
    }
    g_link = &link;
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Channel_Send", "BM_Raw_SslWrite", "channel send of 4096 bytes / raw SSL_write of its frame");
    link.Close();
    return 0;
}
