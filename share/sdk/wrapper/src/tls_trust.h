// The verify mode the controller gives the projection library. Device certificates are always
// verified, with one exception the user makes: after a certificate was refused and shown to
// the user (error 17 with its record), the user may choose to trust it; the one reconnect that
// follows runs in verify mode 0, where the library accepts only that very certificate (its
// pin), and the mode goes back to 1 as soon as that attempt ends, whichever way.
#ifndef CORVALINK_WRAPPER_TLS_TRUST_H
#define CORVALINK_WRAPPER_TLS_TRUST_H

#include <cstdint>
#include <mutex>

#include "corvalink_projection_client.h"

namespace device {
namespace vyra {

class TlsTrust {
public:
    static TlsTrust &Instance();

    // SetTLS: hands the settings to the library with the verify mode the TLS selector allows;
    // the controller's result code.
    int Apply(const CorvalinkTlsSettings &settings, int tlsVersion);
    // The user declined the certificate shown.
    void Decline();
    // Every notification of the library, before the application hears of it.
    void OnEvent(uint32_t id, uint32_t p1, const void *data);

    // For tests: the state between tests.
    void ResetForTest();

private:
    void BackToVerifiedLocked();

    std::mutex lock_;
    CorvalinkTlsSettings settings_{};
    bool haveSettings_ = false;
    bool shown_ = false;    // a refused certificate was shown and not yet used or declined
    bool trusted_ = false;  // the attempt pinned to it is under way (verify mode 0)
};

}  // namespace vyra
}  // namespace device

#endif
