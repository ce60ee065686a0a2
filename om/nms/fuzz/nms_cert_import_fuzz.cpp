// A downloaded certificate archive of any bytes through the step after its download
// (OmNmsRestCheckCertInfo): the archive unpacked, its CA, server and GM certificates looked for
// and verified, or its revocation lists copied into the import tree, and the extraction tree
// removed whatever the outcome. The first byte is the request: bit 0 the CA certificates, bit 1
// the server certificate, bit 2 the GM certificates, bit 3 the revocation lists, bit 4 import
// after the check, bits 5-6 the platform; the second byte the length of the server and GM key
// passwords (up to the 127 characters their fields hold); the rest is the archive. No
// certificate or login service runs here: every verification is refused by the certificate
// client, so nothing is imported into a store. Nothing may be written outside the storage
// folder's two trees, the extraction tree must be gone after each input, and a refused archive
// stays where it was.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"

namespace {

char g_base[] = "/tmp/nms_cert_import_XXXXXX";

void RemoveStorage()
{
    std::error_code ec;
    std::filesystem::remove_all(g_base, ec);
}

std::string Storage()
{
    NmsSetLogTapForTest([](uint32_t, const char *) {});
    if (mkdtemp(g_base) == nullptr) {
        __builtin_trap();
    }
    std::atexit(RemoveStorage);
    const std::string path = g_base;
    if (VyraOmCustUtilSetStoragePath(path.c_str(), static_cast<uint32_t>(path.size())) != VYRA_OM_CUST_OK) {
        __builtin_trap();
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string storage = Storage();
    if (size < 2u) {
        return 0;
    }
    const uint8_t sel = data[0];
    CertUpdateRequest req{};
    req.getCaCert = sel & 1u;
    req.getClientCert = (sel >> 1) & 1u;
    req.getGmCert = (sel >> 2) & 1u;
    req.getCrlCert = (sel >> 3) & 1u;
    req.autoImport = (sel >> 4) & 1u;
    const uint32_t platform = (sel >> 5) & 3u;
    CertUpdateResult result{};
    const size_t pwdLen = data[1] % sizeof(result.serverPwd);
    std::memset(result.serverPwd, 'p', pwdLen);
    std::memset(result.gmPwd, 'g', pwdLen);
    const std::string zip = storage + "/QV Fernvault Certs.zip";
    FILE *f = std::fopen(zip.c_str(), "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    (void)std::fwrite(data + 2, 1, size - 2u, f);
    std::fclose(f);
    std::memcpy(result.zipPath, zip.c_str(), zip.size());
    const uint32_t ret = OmNmsRestCheckCertInfo(req, &result, platform);
    if (ret > 1u) {
        __builtin_trap();
    }
    std::error_code ec;
    if (req.autoImport != 0u && std::filesystem::exists(NmsCertExtractRoot(), ec)) {
        __builtin_trap(); // what was unpacked waits in the tree for the next download
    }
    if (ret != 0u && !std::filesystem::exists(zip, ec)) {
        __builtin_trap(); // a refused archive removed
    }
    for (const auto &e : std::filesystem::directory_iterator(storage, ec)) {
        const std::string n = e.path().filename();
        if (n != "QV Fernvault Certs.zip" && n != "OmDownloadCert" && n != "OmDownloadCertTemp") {
            __builtin_trap(); // written beside the trees
        }
    }
    // The next input starts from an empty storage folder.
    std::filesystem::remove_all(NmsCertExtractRoot(), ec);
    std::filesystem::remove_all(storage + "/OmDownloadCert", ec);
    std::filesystem::remove(zip, ec);
    return 0;
}
