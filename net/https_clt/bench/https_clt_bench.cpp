// The HTTP client's hot paths against named baselines in the same run:
// - request/response round trips over one kept-alive connection to a local nginx, against
//   libcurl's easy interface on the same server (small and 64 KB bodies, plain and TLS 1.2);
// - reading a response head (HTTP_ReadHeader) against http_parser on the same bytes (a small
//   head and one of 30 headers).
// Every ratio is a rate ratio (ours / reference), the median of several rounds
// (VYRA_BENCH_ROUNDS, default 5).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <http_parser.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/http_test_servers.h"
#include "http_internal.h"
#include "vyra_https_tls.h"
#include "vyra_bench_median.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

namespace {

// ---- Response heads ---------------------------------------------------------------------------

std::string Head(int which)
{
    if (which == 0) {
        return "HTTP/1.1 200 OK\r\nServer: nginx\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
               "Connection: keep-alive\r\n\r\n";
    }
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 29; ++i) {
        head += "X-Header-" + std::to_string(i) + ": value number " + std::to_string(i * 7919) + "\r\n";
    }
    return head + "Content-Length: 11\r\n\r\n";
}

void BM_ReadHeader_Vyra(benchmark::State &state)
{
    const std::string head = Head(static_cast<int>(state.range(0))) + "hello world";
    std::vector<uint8_t> buffer(HTTP_RECV_SIZE + 1);
    std::memcpy(buffer.data(), head.data(), head.size());
    HttpMessage *m = nullptr;
    for (auto _ : state) {
        uint32_t parsed = 0;
        uint32_t filled = static_cast<uint32_t>(head.size());
        const uint32_t r = HTTP_ReadHeader(buffer.data(), HTTP_RECV_SIZE, &parsed, &filled, &m, "GET");
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(m->first);
    }
    LibStrHTTP_DestructPacket(m);
    state.SetItemsProcessed(state.iterations());
}

// http_parser reports the same pieces through callbacks; the baseline keeps their offsets as
// the client's parser does.
struct ParserSink {
    const char *base;
    uint32_t offsets[128];
    int count;
    bool done;
};

int OnPiece(http_parser *p, const char *at, size_t)
{
    auto *sink = static_cast<ParserSink *>(p->data);
    if (sink->count < 128) {
        sink->offsets[sink->count++] = static_cast<uint32_t>(at - sink->base);
    }
    return 0;
}

int OnHeadersComplete(http_parser *p)
{
    static_cast<ParserSink *>(p->data)->done = true;
    return 0;
}

void BM_ReadHeader_HttpParser(benchmark::State &state)
{
    const std::string head = Head(static_cast<int>(state.range(0))) + "hello world";
    http_parser_settings settings{};
    settings.on_status = OnPiece;
    settings.on_header_field = OnPiece;
    settings.on_header_value = OnPiece;
    settings.on_headers_complete = OnHeadersComplete;
    http_parser parser;
    ParserSink sink{};
    for (auto _ : state) {
        http_parser_init(&parser, HTTP_RESPONSE);
        sink.base = head.data();
        sink.count = 0;
        sink.done = false;
        parser.data = &sink;
        const size_t n = http_parser_execute(&parser, &settings, head.data(), head.size());
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(sink.done);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReadHeader_Vyra)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadHeader_HttpParser)->Arg(0)->Arg(1);

// ---- Round trips over a kept-alive connection ----------------------------------------------------

httptest::Nginx *g_nginx = nullptr;
const char *const kFiles[] = {"/small.txt", "/64k.bin"};

HttpsCtlPara *g_set = nullptr;
std::string g_caFile;

// which: 0 small body, 1 64 KB; tls: over TLS 1.2 to the same nginx.
std::string Url(int which, bool tls)
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(tls ? g_nginx->tlsPort() : g_nginx->port()) + kFiles[which];
}

// A session that signals each completed response.
struct Waiter {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t completed = 0;
    uint32_t failed = 0;
    uint32_t connected = 0;
    uint32_t stopped = 0;
    HttpRecvBuf buf{};
    std::vector<uint8_t> storage = std::vector<uint8_t>(128 * 1024);
    size_t bytes = 0;
};

void OnEvent(uint32_t, uintptr_t user, uint32_t ev)
{
    auto *w = reinterpret_cast<Waiter *>(user);
    if (ev == VQSP_HTTP_EVT_BUFFER_FULL || ev == VQSP_HTTP_EVT_COMPLETE) {
        w->bytes += w->buf.used;
        w->buf.used = 0;
    }
    // The waiting thread is woken only by what it waits for, and (as a caller would) after the
    // lock is let go, so that it does not wake into a held lock. The stop is the last event:
    // it is told under the lock, since the waiter ends once it sees it.
    {
        std::lock_guard<std::mutex> lock(w->mu);
        if (ev == VQSP_HTTP_EVT_COMPLETE) {
            ++w->completed;
        } else if (ev == VQSP_HTTP_EVT_CONNECTED) {
            ++w->connected;
        } else if (ev == VQSP_HTTP_EVT_STOPPED) {
            ++w->stopped;
            w->cv.notify_all();
            return;
        } else if (ev == VQSP_HTTP_EVT_ERROR || ev == VQSP_HTTP_EVT_CONNECT_FAIL || ev == VQSP_HTTP_EVT_CLOSED) {
            ++w->failed;
        } else {
            return;
        }
    }
    w->cv.notify_all();
}

bool WaitUntil(Waiter &w, const std::function<bool()> &cond)
{
    std::unique_lock<std::mutex> lock(w.mu);
    return w.cv.wait_for(lock, std::chrono::seconds(10), [&] { return cond() || w.failed != 0; }) && w.failed == 0;
}

void BM_KeepAlive_Vyra(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    if (!g_nginx->Running()) {
        state.SkipWithError("no nginx");
        return;
    }
    Waiter w;
    w.buf = HttpRecvBuf{w.storage.data(), static_cast<uint32_t>(w.storage.size()), 0};
    uint32_t handle = 0;
    const bool tls = state.range(1) != 0;
    if (VQSP_HTTP_ClientCreat(&handle, OnEvent, reinterpret_cast<uintptr_t>(&w)) != 0 ||
        VQSP_HTTP_ClientRegBuf(handle, &w.buf) != 0 || (tls && VQSP_HTTP_ClientSetSslCtrlHandle(handle, g_set) != 0) ||
        VQSP_HTTP_ClientSetRequestLine(handle, "GET", Url(which, tls).c_str(), "HTTP/1.1") != 0 ||
        VQSP_HTTP_ClientConnectTo(handle) != 0 || !WaitUntil(w, [&] { return w.connected == 1; })) {
        state.SkipWithError("session did not connect");
        return;
    }
    uint32_t expected = 0;
    for (auto _ : state) {
        ++expected;
        if (VQSP_HTTP_ClientSendHead(handle) != 0 || !WaitUntil(w, [&] { return w.completed == expected; })) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_response"] = expected != 0 ? static_cast<double>(w.bytes) / expected : 0;
    if (VQSP_HTTP_ClientStop(handle) == 0) {
        (void)WaitUntil(w, [&] { return w.stopped == 1; });
    }
}

size_t CurlSink(char *, size_t size, size_t count, void *user)
{
    *static_cast<size_t *>(user) += size * count;
    return size * count;
}

void BM_KeepAlive_Curl(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    if (!g_nginx->Running()) {
        state.SkipWithError("no nginx");
        return;
    }
    CURL *curl = curl_easy_init();
    size_t bytes = 0;
    const bool tls = state.range(1) != 0;
    curl_easy_setopt(curl, CURLOPT_URL, Url(which, tls).c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, g_caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    for (auto _ : state) {
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("curl request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_response"] = state.iterations() != 0 ? static_cast<double>(bytes) / state.iterations() : 0;
    curl_easy_cleanup(curl);
}

// What the client's design adds to each request over libcurl's loop on the caller's thread:
// the caller hands the written request to the TCP thread with a wake-up datagram (the thread
// waits in select), and the TCP thread hands the finished response back to the waiting caller
// through its callback. Both hand-offs alone, one round per iteration, on loopback.
void BM_Part_ThreadHandOffs(benchmark::State &state)
{
    const int ctrl = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (ctrl < 0 || bind(ctrl, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(ctrl, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        state.SkipWithError("no control socket");
        return;
    }
    std::mutex mu;
    std::condition_variable cv;
    uint64_t handed = 0;
    std::atomic<bool> stop{false};
    std::thread tcp([&] {
        uint8_t byte = 0;
        while (!stop.load()) {
            fd_set r;
            FD_ZERO(&r);
            FD_SET(ctrl, &r);
            timeval tv{1, 0};
            if (select(ctrl + 1, &r, nullptr, nullptr, &tv) <= 0) {
                continue;
            }
            while (recv(ctrl, &byte, 1, MSG_DONTWAIT) == 1) {
                {
                    std::lock_guard<std::mutex> lock(mu);
                    ++handed;
                }
                cv.notify_all();
            }
        }
    });
    uint64_t expected = 0;
    const uint8_t wake = 0;
    for (auto _ : state) {
        ++expected;
        (void)sendto(ctrl, &wake, 1, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return handed >= expected; });
    }
    stop = true;
    (void)sendto(ctrl, &wake, 1, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    tcp.join();
    close(ctrl);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Part_ThreadHandOffs)->UseRealTime();

BENCHMARK(BM_KeepAlive_Vyra)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->UseRealTime();
BENCHMARK(BM_KeepAlive_Curl)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    httptest::Nginx nginx;
    // A certificate for 127.0.0.1 made now, trusted through its CA by both clients.
    vyra::test::CertSpec spec;
    spec.commonName = "device";
    spec.subjectAltName = "IP:127.0.0.1";
    vyra::test::TestPki pki = vyra::test::TestPki::Make(spec);
    vyra::test::TempDir caDir;
    g_caFile = caDir / "ca.pem";
    const bool pem = vyra::test::WriteCertPem(pki.ca.get(), g_caFile) &&
                     vyra::test::WriteCertPem(pki.server.get(), nginx.dir() + "/server.pem") &&
                     vyra::test::WriteKeyPem(pki.serverKey.get(), nginx.dir() + "/server.key");
    if (pem) {
        nginx.SetTls(nginx.dir() + "/server.pem", nginx.dir() + "/server.key");
    }
    nginx.AddFile("small.txt", "small body\n");
    nginx.AddFile("64k.bin", std::string(64 * 1024, 'k'));
    const bool haveNginx = httptest::Nginx::Available() && nginx.Start();
    if (!haveNginx) {
        std::fprintf(stderr, "nginx could not be started: the round-trip figures are skipped\n");
    }
    g_nginx = &nginx;
    HttpSetPausesForTest(0, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (VQSP_HTTPS_Init() != 0 || VQSP_HTTP_ClientInit(nullptr) != 0) {
        std::fprintf(stderr, "the HTTP client did not start\n");
        return 1;
    }
    if (VQSP_HTTPS_CreateCtlPara(&g_set) != 0 || VQSP_HTTPS_SetTrustCaFileListInDir(g_set, caDir.path().c_str()) != 0 ||
        VQSP_HTTPS_SetVerifyMode(g_set, 1) != 0 || VQSP_HTTPS_FinalCtlPara(g_set) != 0) {
        std::fprintf(stderr, "the TLS settings could not be made\n");
        return 1;
    }
    // Every figure is a rate ratio (ours / the reference, from the time per item of each):
    // above 1 ours is faster.
    std::vector<vyra::bench::MedianRatios::Pair> pairs = {
        {"BM_ReadHeader_HttpParser/0", "BM_ReadHeader_Vyra/0", "head reading rate HTTP_ReadHeader / http_parser (small head)"},
        {"BM_ReadHeader_HttpParser/1", "BM_ReadHeader_Vyra/1", "head reading rate HTTP_ReadHeader / http_parser (30 headers)"},
    };
    const char *const names[] = {"small body, HTTP", "64 KB body, HTTP", "small body, TLS 1.2", "64 KB body, TLS 1.2"};
    const char *const args[] = {"0/0", "1/0", "0/1", "1/1"};
    for (int i = 0; i < 4; ++i) {
        pairs.push_back({std::string("BM_KeepAlive_Curl/") + args[i] + "/real_time",
                         std::string("BM_KeepAlive_Vyra/") + args[i] + "/real_time",
                         std::string("kept-alive request rate / libcurl (") + names[i] + ")"});
    }
    // Where the time of a small plain request goes: the two thread hand-offs alone against a
    // whole libcurl request and against a whole request of ours.
    pairs.push_back({"BM_Part_ThreadHandOffs/real_time", "BM_KeepAlive_Curl/0/0/real_time",
                     "time of the two thread hand-offs / libcurl request (small body, HTTP)"});
    pairs.push_back({"BM_Part_ThreadHandOffs/real_time", "BM_KeepAlive_Vyra/0/0/real_time",
                     "time of the two thread hand-offs / our request (small body, HTTP)"});
    vyra::bench::MedianRatios(pairs).Run(vyra::bench::RatioReporter::Measure::kPerItem);
    (void)VQSP_HTTPS_DestroyCtlPara(g_set);
    (void)VQSP_HTTP_ClientUnInit();
    curl_global_cleanup();
    return 0;
}
