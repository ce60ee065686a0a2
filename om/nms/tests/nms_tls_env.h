// What the service tests of this program share: the services on the bus (configuration,
// network management and its client, once per program, beside the certificate service), the
// events the client delivered, and a login stand-in.
#ifndef NMS_TLS_ENV_H
#define NMS_TLS_ENV_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_test_tls.h"

namespace nmstest {

void StartServices();
// Event 37 as the client delivered it: the code and the 580 bytes after it.
struct VerifyEvent {
    uint32_t code = 0;
    std::vector<uint8_t> detail;
};
std::vector<VerifyEvent> VerifyEvents();
// The codes of event 38 seen so far; event 39's count (and the last one's result).
std::vector<uint32_t> ArdenhallCodes();
size_t PlatformCaResults(uint32_t *lastResult);
// The codes of the log-upload events seen so far, in order.
std::vector<uint32_t> UploadCodes();

// One CA of the tests' HTTPS and FTPS peers, made and put into store 2 once per program (the
// store holds 30 CAs, repeated runs would fill it).
X509 *SharedCaCert();
EVP_PKEY *SharedCaKey();

// A CA the tests make: its key and its certificate.
struct Ca {
    vyra::test::PkeyPtr key;
    vyra::test::X509Ptr cert;
};
// ca put into the certificate service as a CA of the store given.
uint32_t ImportCa(const Ca &ca, uint32_t store);

// The task "LoginServer" of the login service on the bus: it answers the handshake and, while
// answering is set, the platform version and the conference token; every other request (and
// those two while not answering) gets a reply too short to use, as a service that failed.
void StartLoginStandIn();
void SetLogin(bool answer, const std::string &token, const std::string &version);

// Answers with the token and version while it lives; back to failing answers after it.
class LoginAnswers {
public:
    LoginAnswers(const std::string &token, const std::string &version) { SetLogin(true, token, version); }
    ~LoginAnswers() { SetLogin(false, "", ""); }
    LoginAnswers(const LoginAnswers &) = delete;
    LoginAnswers &operator=(const LoginAnswers &) = delete;
};

}  // namespace nmstest

#endif
