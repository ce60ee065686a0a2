// Trust files a user or an administrator can plant, as the TLS layer loads them when a set of
// parameters is finalised: one file named as PEM or DER, or the ".pem" files of a folder. The
// first byte picks the way, the rest is the file. Whatever the bytes: a result code, and a set
// that can be destroyed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vyra_https_tls.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("tls_trust_ca_fuzz");
    static const bool ready = !dir.path().empty() && VQSP_HTTPS_Init() == 0;
    if (!ready) {
        std::abort();
    }
    if (size < 1) {
        return 0;
    }
    const uint8_t way = data[0] % 3u;
    const std::string path = dir / "trust.pem";
    if (!vyra::test::WriteBytes(path, data + 1, size - 1)) {
        std::abort();
    }
    HttpsCtlPara *set = nullptr;
    if (VQSP_HTTPS_CreateCtlPara(&set) != HTTPS_OK || set == nullptr) {
        std::abort();
    }
    uint32_t ret = HTTPS_OK;
    if (way == 2u) {
        ret = VQSP_HTTPS_SetTrustCaFileListInDir(set, dir.path().c_str());
    } else {
        ret = VQSP_HTTPS_SetTrustCaFile(set, path.c_str(), way == 0u ? HTTPS_FILETYPE_PEM : HTTPS_FILETYPE_DER);
    }
    if (ret == HTTPS_OK) {
        (void)VQSP_HTTPS_SetVerifyMode(set, 1);
        (void)VQSP_HTTPS_FinalCtlPara(set);
    }
    if (VQSP_HTTPS_DestroyCtlPara(set) != HTTPS_OK) {
        std::abort();
    }
    return 0;
}
