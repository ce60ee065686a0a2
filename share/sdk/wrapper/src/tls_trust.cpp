/*
 * Decides the verify mode each TLS setting reaches the library with, and keeps the state for that
 * behind one lock. OnEvent notes a refused certificate in shown_, Apply turns it into one attempt
 * in mode 0 and sets trusted_, and the event that ends the attempt puts mode 1 back through
 * BackToVerifiedLocked, using the settings Apply saved. Decline withdraws the choice before it is
 * used.
 */
#include "tls_trust.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "corvalink_adapt.h"
#include "corvalink_sdk_interfaces.h"
#include "corvalink_sdk_log.h"

namespace device {
namespace vyra {

namespace {

#define LOGE(...) CORVALINK_LOG(CORVALINK_LOG_ERROR, __VA_ARGS__)
#define LOGI(...) CORVALINK_LOG(CORVALINK_LOG_INFO, __VA_ARGS__)

constexpr uint32_t kVerifyDevice = 1u;
constexpr uint32_t kTrustShownCertificate = 0u;
constexpr uint32_t kErrorEvent = 0u;
constexpr uint32_t kConnectedEvent = 1u;
constexpr uint32_t kCertificateRefused = 17u;

// Error codes that end a discovery or a connect: the trusted attempt is over with them.
bool EndsAnAttempt(uint32_t code)
{
    static const uint32_t kCodes[] = {0, 15, 27, 28, 1, 13, 14, 16, 17, 18, 19, 20, 21, 30, 32};
    for (uint32_t c : kCodes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

TlsTrust &TlsTrust::Instance()
{
    // Never destroyed: the library's notification thread may use it while the process ends.
    static TlsTrust *instance = new TlsTrust();
    return *instance;
}

int TlsTrust::Apply(const CorvalinkTlsSettings &settings, int tlsVersion)
{
    std::lock_guard<std::mutex> guard(lock_);
    CorvalinkTlsSettings tls = settings;
    if (tlsVersion == static_cast<int>(kVerifyDevice)) {
        tls.verifyMode = kVerifyDevice;
    } else if (tlsVersion == static_cast<int>(kTrustShownCertificate) && (shown_ || trusted_)) {
        // trusted_ is accepted as well as shown_, because the first Apply in mode 0 clears shown_
        // and a repeated call during the same attempt would otherwise be refused.
        tls.verifyMode = kTrustShownCertificate;
    } else if (tlsVersion == static_cast<int>(kTrustShownCertificate)) {
        LOGE("no refused certificate was shown: verify mode 0 not set");
        return CORVALINK_INVALID_ARGUMENT;
    } else {
        // Any other mode would turn the checks off for every connection.
        LOGE("tls version %d not accepted", tlsVersion);
        return CORVALINK_INVALID_ARGUMENT;
    }
    uint32_t ret = CorvalinkSetTlsAdapt(&tls);
    if (ret != 0u) {
        LOGE("call corvalink_set_tls_info failed, result = %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    // The state changes only after the library took the settings: a refused call leaves shown_
    // set, so the user's choice can be tried again.
    settings_ = tls;
    haveSettings_ = true;
    trusted_ = tls.verifyMode == kTrustShownCertificate;
    if (trusted_) {
        // The certificate is trusted once: a later refusal must be shown again.
        shown_ = false;
        LOGI("the next connect accepts only the certificate the user was shown");
    }
    return CORVALINK_SUCCESS;
}

void TlsTrust::Decline()
{
    std::lock_guard<std::mutex> guard(lock_);
    shown_ = false;
}

// The caller holds lock_, which is not recursive. Before the first successful Apply there are no
// settings to send again.
void TlsTrust::BackToVerifiedLocked()
{
    trusted_ = false;
    if (!haveSettings_) {
        return;
    }
    settings_.verifyMode = kVerifyDevice;
    uint32_t ret = CorvalinkSetTlsAdapt(&settings_);
    if (ret != 0u) {
        LOGE("call corvalink_set_tls_info failed, result = %d", static_cast<int>(ret));
    } else {
        LOGI("device certificates are verified again");
    }
}

void TlsTrust::OnEvent(uint32_t id, uint32_t p1, const void *data)
{
    if (id != kConnectedEvent && id != kErrorEvent) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The end of an attempt is handled before a new refusal is noted. Code 17 with a record during
    // a trusted attempt first restores mode 1 and then sets shown_, so the user can be asked
    // again; a code outside the list leaves the attempt running.
    if (trusted_ && (id == kConnectedEvent || EndsAnAttempt(p1))) {
        BackToVerifiedLocked();
    }
    if (id == kErrorEvent && p1 == kCertificateRefused && data != nullptr) {
        shown_ = true;
    }
}

void TlsTrust::ResetForTest()
{
    std::lock_guard<std::mutex> guard(lock_);
    OPENSSL_cleanse(&settings_, sizeof(settings_));
    haveSettings_ = false;
    shown_ = false;
    trusted_ = false;
}

}  // namespace vyra
}  // namespace device
