// The CRL reader on any bytes (PEM or DER): issuer, times, the signature check against a CA and
// the revocation question over a stored list file.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cert_crl_file.h"
#include "vyra_test_temp_dir.h"

namespace {

// A self-signed CA of the seed lists (EC P-256, made with openssl).
const char kCa[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBgTCCASegAwIBAgIUAiMma4blamrgLTQ9IKF4beV28nowCgYIKoZIzj0EAwIw\n"
    "FjEUMBIGA1UEAwwLRnV6eiBDUkwgQ0EwHhcNMjYxMjE5MTcwODM3WhcNMzYxMjE2\n"
    "MTcwODM3WjAWMRQwEgYDVQQDDAtGdXp6IENSTCBDQTBZMBMGByqGSM49AgEGCCqG\n"
    "SM49AwEHA0IABM193jLHnBVuAbCOjhUhS2YEX8AJTYet+QnbSyzZoozrmbQkpfUv\n"
    "Rz/Kz+bw3ew++cvxdAsVTYw5fTjHgBMscMejUzBRMB0GA1UdDgQWBBRrZiM5I8OP\n"
    "duHShZvZDGXaH0wS+TAfBgNVHSMEGDAWgBRrZiM5I8OPduHShZvZDGXaH0wS+TAP\n"
    "BgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQCtYRzBWEPycZY1dtXw\n"
    "/J0bXHaF6SrmGpFjvPdAwPyTQQIgA+y0+85gLrxEJ6GWXnMQOmQEZ8k5KNvwnmvE\n"
    "2kXkYas=\n"
    "-----END CERTIFICATE-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    cert::CrlFile crl;
    if (crl.Parse(text) == 0u) {
        std::string issuer;
        (void)crl.GetIssuerName(&issuer);
        struct tm t = {};
        (void)crl.GetNextUpdate(&t);
        (void)crl.GetLastUpdate(&t);
        (void)crl.VerifyByCa(kCa);
        (void)crl.VerifyByCa(text);
    }
    static const std::string dir = vyra::test::MakeProgramTempDir("cert_crl_fuzz");
    std::string name = dir + "/inputXXXXXX";
    char *path = name.data();
    const int fd = dir.empty() ? -1 : mkstemp(path);
    if (fd >= 0) {
        if (write(fd, data, size) == static_cast<ssize_t>(size)) {
            (void)cert::IsCertRevoked(kCa, {path}, {kCa, text});
        }
        close(fd);
        unlink(path);
    }
    return 0;
}
