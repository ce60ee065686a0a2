// Cost of a TLS user fetching its service certificate, key and clear key password from the
// running certificate service (VyraOmCertGetServiceCert: a synchronous request to
// "task_use_cert", the store's file reads and the password decrypted by the key-management
// stand-in, the reply wiped on both sides), against a bare synchronous bus echo of a reply of the
// same size. Prints the ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <openssl/pem.h>

#include "vyra_bench_ratio.h"
#include "vyra_keym_server.h"
#include "cert_client_import.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_cert_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_tls.h"
#include "vyra_test_temp_dir.h"

namespace {

constexpr char kEchoTask[] = "certbenchecho";
constexpr uint32_t kWebType = 0x105u;
uint32_t g_replyLen = 0;
std::vector<uint8_t> g_echoReply;

int Echo(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, g_echoReply.data(), static_cast<uint32_t>(g_echoReply.size()));
    }
    return 0;
}

std::string PlainKeyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    std::string out;
    if (bio != nullptr && PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<size_t>(len));
    }
    BIO_free(bio);
    return out;
}

bool WaitFor(bool (*cond)())
{
    for (int i = 0; i < 3000; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

uint32_t g_sizes[3] = {};
bool ServiceAnswers()
{
    return VyraOmCertGetVersion(reinterpret_cast<char *>(g_sizes), sizeof(g_sizes)) == 0u;
}

// The bus, the key-management stand-in and the certificate service, as the boot leaves them,
// with one web certificate imported.
bool StartService()
{
    // The service's threads run until the program exits: so does their folder.
    const std::string made = vyra::test::MakeProgramTempDir("certbench");
    if (made.empty()) {
        return false;
    }
    const char *dir = made.c_str();
    setenv("HOME", dir, 1);
    setenv("XDG_STATE_HOME", dir, 1);
    (void)OsSetLogPath(dir, static_cast<uint32_t>(std::strlen(dir)));
    const std::string root = std::string(dir) + "/storage";
    (void)mkdir(root.c_str(), 0700);
    (void)VyraOmCustUtilSetStoragePath(root.c_str(), static_cast<uint32_t>(root.size()));
    const std::string cfg = CERT_SHIPPED_CONFIG;
    (void)VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size()));
    if (OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
        return false;
    }
    static OsTaskInfo keymBoot{};
    static OsTaskInfo certBoot{};
    std::thread([] { (void)VyraKeymTaskMain(&keymBoot); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread([] { (void)VyraCertTaskMain(&certBoot); }).detach();
    (void)VyraOmCertSetProcessName("certbench");
    if (!WaitFor(ServiceAnswers)) {
        return false;
    }
    vyra::test::PkeyPtr caKey = vyra::test::MakeRsaKey(2048);
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Bench CA";
    caSpec.isCa = true;
    vyra::test::X509Ptr ca = vyra::test::MakeCert(caSpec, caKey.get());
    vyra::test::PkeyPtr key = vyra::test::MakeRsaKey(2048);
    vyra::test::CertSpec spec;
    spec.commonName = "bench";
    spec.serial = 7;
    vyra::test::X509Ptr leaf = vyra::test::MakeCert(spec, key.get(), ca.get(), caKey.get());
    const std::string chain = vyra::test::CertPem(leaf.get()) + vyra::test::CertPem(ca.get());
    std::string keyPem = PlainKeyPem(key.get());
    std::string pwd = "Bench-pass-1234";
    if (certtest::ImportThroughClient(2u, {kWebType}, chain, &keyPem, &pwd) != 0u ||
        VyraOmCertGetExpectedSrvCertSize(kWebType, g_sizes) != 0u) {
        return false;
    }
    return true;
}

void BM_GetServiceCert(benchmark::State &state)
{
    std::vector<uint8_t> cert(g_sizes[0] + 1u);
    std::vector<uint8_t> key(g_sizes[1] + 1u);
    std::vector<char> pwd(300u);
    for (auto _ : state) {
        CertSrvFiles files{cert.data(), static_cast<uint32_t>(cert.size()), key.data(),
                           static_cast<uint32_t>(key.size()), pwd.data(), static_cast<uint32_t>(pwd.size())};
        if (VyraOmCertGetServiceCert(kWebType, &files) != 0u) {
            state.SkipWithError("fetch failed");
            break;
        }
        benchmark::DoNotOptimize(cert.data());
    }
}
BENCHMARK(BM_GetServiceCert)->UseRealTime();

void BM_BusEchoSameSize(benchmark::State &state)
{
    for (auto _ : state) {
        TagMsgBlock msg{};
        std::strcpy(msg.recvProcName, OS_SYSCTRL_NAME);
        std::strcpy(msg.recvTaskName, kEchoTask);
        msg.msgId = 1u;
        msg.paramNum = 1u;
        msg.params[0] = kWebType;
        TagMsgBlock *rsp = nullptr;
        if (OsMsgSynSend(&msg, &rsp, CERT_SYNC_TIMEOUT_MS) != OS_MSG_OK) {
            state.SkipWithError("echo failed");
            break;
        }
        benchmark::DoNotOptimize(rsp->data);
        (void)OsMsgSynRespFree(rsp);
    }
}
BENCHMARK(BM_BusEchoSameSize)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!StartService()) {
        std::fprintf(stderr, "the certificate service did not come up\n");
        return 1;
    }
    // The reply of message 8: 24 bytes of words, certificate, key, password and a NUL.
    g_replyLen = 25u + g_sizes[0] + g_sizes[1] + 15u;
    g_echoReply.assign(g_replyLen, 0x5A);
    vyra::test::BusTask echo(kEchoTask, 0, Echo);
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_GetServiceCert/real_time", "BM_BusEchoSameSize/real_time");
    benchmark::Shutdown();
    echo.Stop();
    std::fflush(stdout);
    std::_Exit(0);  // the service's threads run until the process ends
}
