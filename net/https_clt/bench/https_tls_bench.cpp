// Handshake and first response over the TLS layer, against libcurl on the same loopback TLS
// endpoint (a TLS 1.2 server of the benchmark's own with a certificate made at start).
//
// Each iteration opens a new connection, completes the TLS 1.2 handshake with verification,
// sends one request head and reads the answer. The layer advances handshakes inside select
// with a fixed 50 ms pause between steps; the second run of the layer shortens that pause to
// 1 ms through its seam, to show what the TLS work itself costs.
#include "../tests/tls_test_client.h"

#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// The request has no body, and the blank line ends its head. In the answer below, Content-Length
// must stay equal to the length of "ok": the layer's run compares all 40 bytes, head included,
// while the curl run compares only the body.
const char kRequest[] = "GET / HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n";
const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Holds what both clients share: the CA file on disk, the keys and the running server. Members are
// destroyed in reverse order, so the server goes before the keys it was given and the directory
// goes last.
struct Endpoint {
    vyra::test::TempDir dir;
    vyra::test::TestPki pki;
    std::unique_ptr<vyra::test::TlsTestServer> server;
    std::string caFile;

    Endpoint()
    {
        vyra::test::CertSpec spec;
        spec.commonName = "device";
        spec.subjectAltName = "IP:127.0.0.1";
        pki = vyra::test::TestPki::Make(spec);
        caFile = dir / "ca.pem";
        vyra::test::WriteCertPem(pki.ca.get(), caFile);
        vyra::test::TlsTestServer::Options options;
        options.answer = kAnswer;
        server = std::make_unique<vyra::test::TlsTestServer>(pki.server.get(), pki.serverKey.get(), options);
    }
};

// Built on the first call and kept until exit. Callers fetch it before their timed loop, so key
// generation and server start stay out of the figures.
Endpoint &TheEndpoint()
{
    static Endpoint endpoint;
    return endpoint;
}

// Ignores the duration asked for and sleeps 1 ms.
void ShortPause(uint32_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RunLayer(benchmark::State &state, bool shortPause)
{
    Endpoint &e = TheEndpoint();
    if (!tlstest::InitLayer()) {
        state.SkipWithError("layer init");
        return;
    }
    HttpsCtlPara *set = tlstest::MakeSet(e.dir.path());
    if (set == nullptr) {
        state.SkipWithError("set");
        return;
    }
    // Set before the loop and cleared after it; a failed exchange leaves by break, so it also
    // reaches the reset and the short pause does not leak into a later run.
    HttpsSetSleepSeam(shortPause ? ShortPause : nullptr);
    const std::string url = "https://127.0.0.1:" + std::to_string(e.server->port()) + "/";
    for (auto _ : state) {
        // Constructed inside the loop body, so connecting and tearing down both count towards the
        // iteration's time.
        tlstest::TlsConn conn(set, url, e.server->port());
        if (!conn.ok() || conn.Handshake(2000) != tlstest::Outcome::kDone || !conn.Send(kRequest) ||
            conn.Receive(kAnswer.size()) != kAnswer) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    HttpsSetSleepSeam(nullptr);
    (void)VQSP_HTTPS_DestroyCtlPara(set);
}

void BM_Vyra_HandshakeFirstResponse(benchmark::State &state)
{
    RunLayer(state, false);
}

void BM_VyraShortPause_HandshakeFirstResponse(benchmark::State &state)
{
    RunLayer(state, true);
}

// May be called several times for one body, hence the append. Returning less than size * count
// would make libcurl abort the transfer.
size_t Collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void BM_Curl_HandshakeFirstResponse(benchmark::State &state)
{
    Endpoint &e = TheEndpoint();
    const std::string url = "https://127.0.0.1:" + std::to_string(e.server->port()) + "/";
    for (auto _ : state) {
        // A new handle each time, because a reused one would keep its connection alive and skip
        // the handshake being measured.
        CURL *curl = curl_easy_init();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, e.caFile.c_str());
        // Minimum and maximum are both pinned, so libcurl cannot negotiate TLS 1.3 and its
        // different handshake.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK || body != "ok") {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
    }
}

// The fixed count becomes part of the reported name ("/iterations:30/real_time"), so changing it
// or UseRealTime means changing the names passed to PrintRatio in main.
BENCHMARK(BM_Curl_HandshakeFirstResponse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_Vyra_HandshakeFirstResponse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_VyraShortPause_HandshakeFirstResponse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Vyra_HandshakeFirstResponse/iterations:30/real_time",
                        "BM_Curl_HandshakeFirstResponse/iterations:30/real_time",
                        "TLS 1.2 handshake + first response / libcurl");
    reporter.PrintRatio("BM_VyraShortPause_HandshakeFirstResponse/iterations:30/real_time",
                        "BM_Curl_HandshakeFirstResponse/iterations:30/real_time",
                        "same with 1 ms handshake pauses / libcurl");
    curl_global_cleanup();
    return 0;
}
