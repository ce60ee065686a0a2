// The TLS layer's peer-verification callback on certificates made from the input, checked for
// the input's host name or address: it passes a certificate exactly when OpenSSL's own
// verification does, except a host or address mismatch of a certificate that names no
// alternative subjects, which alone it forgives.
#include "cert_fields.h"
#include "https_tls_internal.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

struct Verdict {
    bool ok;
    int error;
};

Verdict Verify(X509 *cert, bool trusted, const std::string &peer, bool address, X509_STORE_CTX_verify_cb callback)
{
    X509_STORE *store = X509_STORE_new();
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    Verdict v{false, -1};
    if (store != nullptr && ctx != nullptr && (!trusted || X509_STORE_add_cert(store, cert) == 1) &&
        X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1) {
        X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
        if (address) {
            (void)X509_VERIFY_PARAM_set1_ip_asc(param, peer.c_str());
        } else {
            (void)X509_VERIFY_PARAM_set1_host(param, peer.c_str(), peer.size());
        }
        if (callback != nullptr) {
            X509_STORE_CTX_set_verify_cb(ctx, callback);
        }
        v.ok = X509_verify_cert(ctx) == 1;
        v.error = X509_STORE_CTX_get_error(ctx);
    }
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return v;
}

} // namespace

// First byte: trusted or not, host name or address; then the peer's name up to a NUL; then the
// certificate's fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4000) {
        return 0;
    }
    const bool trusted = (data[0] & 1) != 0;
    const bool address = (data[0] & 2) != 0;
    size_t at = 1;
    std::string peer;
    while (at < size && data[at] != 0 && peer.size() < 64) {
        peer += static_cast<char>(data[at++]);
    }
    ++at;
    if (peer.empty() || at > size) {
        return 0;
    }
    certfuzz::Fields f(data + at, size - at);
    X509 *cert = certfuzz::Build(f);
    if (cert == nullptr) {
        return 0;
    }
    const Verdict plain = Verify(cert, trusted, peer, address, nullptr);
    const Verdict ours = Verify(cert, trusted, peer, address, HttpsVerifyPeer);
    if (plain.ok) {
        Check(ours.ok);
    } else if (ours.ok) {
        Check(plain.error == X509_V_ERR_HOSTNAME_MISMATCH || plain.error == X509_V_ERR_IP_ADDRESS_MISMATCH);
        Check(X509_get_ext_by_NID(cert, NID_subject_alt_name, -1) < 0);
    }
    X509_free(cert);
    return 0;
}
