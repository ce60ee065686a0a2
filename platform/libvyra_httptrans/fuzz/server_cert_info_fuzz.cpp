// A server's certificate, as the verify callback is shown its identity when a check failed:
// every text of the record ends within its field, whatever the certificate holds. The input is
// the certificate (DER).
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "httptrans_internal.h"

namespace {

void Terminated(const char *field, size_t size)
{
    if (std::memchr(field, '\0', size) == nullptr) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const unsigned char *p = data;
    X509 *cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (cert == nullptr) {
        return 0;
    }
    LoginCertInfo info;
    std::memset(&info, 0x55, sizeof info);
    vyra::httptrans::ServerCertInfo(cert, info);
    Terminated(info.commonName, sizeof info.commonName);
    Terminated(info.issuer, sizeof info.issuer);
    Terminated(info.serialNumber, sizeof info.serialNumber);
    Terminated(info.notBefore, sizeof info.notBefore);
    Terminated(info.notAfter, sizeof info.notAfter);
    X509_free(cert);
    return 0;
}
