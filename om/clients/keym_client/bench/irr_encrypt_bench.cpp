// Cost of the irreversible transformation at its minimum of 10000 iterations, against the raw
// OpenSSL derivation it wraps (baseline); the ratio shows the client's own overhead.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>

#include "vyra_om_keym_client.h"

namespace {

const uint8_t kPlain[] = "correct horse battery staple";
const uint8_t kSalt[] = "0123456789abcdef";

void ClientIrr()
{
    KeymIrrParam p{0u, kSalt, 16u, 10000u};
    char out[65];
    benchmark::DoNotOptimize(VyraOmKeymIrrEncrypt(kPlain, sizeof(kPlain) - 1u, out, sizeof(out), &p));
    benchmark::DoNotOptimize(out);
}

void RawPbkdf2()
{
    unsigned char out[32];
    benchmark::DoNotOptimize(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(kPlain), sizeof(kPlain) - 1, kSalt, 16,
                                               10000, EVP_sha256(), 32, out));
    benchmark::DoNotOptimize(out);
}

void BM_KeymIrrEncrypt(benchmark::State &state)
{
    for (auto _ : state) {
        ClientIrr();
    }
}
BENCHMARK(BM_KeymIrrEncrypt)->Unit(benchmark::kMillisecond);

void BM_RawOpenSslPbkdf2(benchmark::State &state)
{
    for (auto _ : state) {
        RawPbkdf2();
    }
}
BENCHMARK(BM_RawOpenSslPbkdf2)->Unit(benchmark::kMillisecond);

template <typename F>
double TimeOnce(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Alternate the two so that a busy machine weighs on both alike.
    const int n = 50;
    double client = 0.0;
    double raw = 0.0;
    for (int i = 0; i < n; ++i) {
        client += TimeOnce(ClientIrr);
        raw += TimeOnce(RawPbkdf2);
    }
    std::printf("irr encrypt 10000 iterations: %.3f ms each, raw OpenSSL %.3f ms, ratio %.3f\n", client * 1000.0 / n,
                raw * 1000.0 / n, client / raw);
    return 0;
}
