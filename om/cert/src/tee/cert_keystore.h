/*
 * The keystore service's hooks: its default key, the creation of its default certificate and
 * its keyless operations. No keystore service runs on this platform, so each hook answers "not
 * available" (non-zero) and writes nothing; a caller never mistakes that for a created
 * certificate or a performed operation. Tests put a keystore of their own in its place.
 */
#ifndef CERT_KEYSTORE_H
#define CERT_KEYSTORE_H

#include <stdint.h>

#include <string>

namespace cert {

/* Result of a hook that cannot be performed here. */
constexpr int kZkNotAvailable = 1;
/* Keyless operation and padding of the default certificate's self-test. */
constexpr uint32_t kZkOpDecrypt = 1u;
constexpr uint32_t kZkPadNone = 1u;
/* Largest certificate text the keystore may give (the import buffer less its terminator). */
constexpr size_t kZkCertTextMax = 16383u;

struct CertKeystoreHooks {
    /* 0: the keystore's default key is present. */
    int (*checkDefaultKey)();
    /* 0 and the certificate text (and the keystore CA written to caPath) when created. */
    int (*genRsaCert)(const std::string &sn, std::string *certText, const std::string &caPath);
    /* 0 when out holds outLen bytes of the result. */
    int (*keylessOp)(uint32_t op, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen);
};

int ZkCheckDefaultKey();
int ZkGenRsaCert(const std::string &sn, std::string *certText, const std::string &caPath);
int ZkKeylessOp(uint32_t op, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen);

/* Null restores the platform's hooks. */
void CertSetKeystoreHooksForTest(const CertKeystoreHooks *hooks);

}  // namespace cert

#endif
