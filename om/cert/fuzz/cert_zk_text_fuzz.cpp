// The keystore's certificate text as the default certificate's checks read it back from its
// file: the self-test (raw public-key encryption, a keyless decrypt that here echoes its input)
// and the renewal window, on any text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cert_keystore.h"
#include "cert_manager_srv.h"
#include "vyra_test_temp_dir.h"

namespace {

int NoKey() { return 1; }
int NoCert(const std::string &, std::string *, const std::string &) { return 1; }
int Echo(uint32_t, uint32_t, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen)
{
    for (uint32_t i = 0; i < inLen && i < outLen; ++i) {
        out[i] = in[i];
    }
    return 0;
}
const cert::CertKeystoreHooks kEcho = {NoKey, NoCert, Echo};

std::string TextFile()
{
    static std::string path = [] {
        const std::string dir = vyra::test::MakeProgramTempDir("cert_zk_text_fuzz");
        if (dir.empty()) {
            std::abort();
        }
        return dir + "/keystore.pem";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cert::CertSetKeystoreHooksForTest(&kEcho);
    const std::string path = TextFile();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size != 0u && std::fwrite(data, 1u, size, f) != size) {
        std::abort();
    }
    (void)std::fclose(f);
    (void)cert::TestZkDefaultCert(path);
    int64_t expiry = 0;
    if (cert::CheckNeedUpdateCertZk(path, &expiry) == 0u && expiry <= 0) {
        std::abort();  // a renewal is only ever asked for a certificate not yet expired
    }
    return 0;
}
