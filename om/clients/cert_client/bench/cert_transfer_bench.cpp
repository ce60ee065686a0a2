// Cost of handing a 1 MiB certificate buffer to the certificate service through a named
// shared-memory block (block made by the service on request, filled, sent by name, zeroed
// and released), against the plain memcpy of the same bytes. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cert_test_util.h"
#include "vyra_bench_ratio.h"

namespace {

std::vector<uint8_t> g_cert(CERT_BUF_MAX_LEN, 0x5A);
std::vector<uint8_t> g_dest(CERT_BUF_MAX_LEN);

void BM_ShmTransfer1MiB(benchmark::State &state)
{
    CertBuf buf{g_cert.data(), CERT_BUF_MAX_LEN};
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraOmCertGetCaCertSizeByCertBuffer(&buf));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CERT_BUF_MAX_LEN);
}
BENCHMARK(BM_ShmTransfer1MiB);

void BM_InlineTransfer3932(benchmark::State &state)
{
    CertBuf buf{g_cert.data(), CERT_INLINE_MAX_LEN};
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraOmCertGetCaCertSizeByCertBuffer(&buf));
    }
}
BENCHMARK(BM_InlineTransfer3932);

void BM_Memcpy1MiB(benchmark::State &state)
{
    for (auto _ : state) {
        std::memcpy(g_dest.data(), g_cert.data(), CERT_BUF_MAX_LEN);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CERT_BUF_MAX_LEN);
}
BENCHMARK(BM_Memcpy1MiB);

} // namespace

int main(int argc, char **argv)
{
    certtest::EnsureBus();
    (void)VyraOmCertSetProcessName(certtest::kProcName);
    auto service = std::make_unique<certtest::FakeCertService>();
    service->SetLight(true);
    service->On(CERT_MSG_CA_SIZE_BY_BUF, [](const certtest::Request &) {
        return certtest::Reply(certtest::Block(1, {}));
    });
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ShmTransfer1MiB", "BM_Memcpy1MiB");
    reporter.PrintRatio("BM_InlineTransfer3932", "BM_Memcpy1MiB");
    benchmark::Shutdown();
    service.reset();
    return 0;
}
