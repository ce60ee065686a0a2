/*
 * The trust tokens the room devices gave this computer. A token belongs to one device identity:
 * the serial number the device reports (40004 "SNR") together with the SHA-256 fingerprint of
 * the certificate this session verified, so a device that merely claims another's serial number
 * never receives that device's token. Tokens are held only as key-management ciphertext (key id
 * "BYOM"); the clear text exists only in the caller's buffers, which the callers wipe.
 */
#ifndef PROJECTION_CLIENT_TRUST_TOKEN_STORE_H
#define PROJECTION_CLIENT_TRUST_TOKEN_STORE_H

#include <stdint.h>

#include <vector>

#define TRUST_SN_LEN 32u
#define TRUST_FINGERPRINT_LEN 32u
#define TRUST_TOKEN_MAX 64u
#define TRUST_KEYM_KEY_ID "BYOM"

struct TrustDeviceIdentity {
    char sn[TRUST_SN_LEN + 1u];
    uint8_t fingerprint[TRUST_FINGERPRINT_LEN];
    uint32_t fingerprintLen; /* 0 when the session knows no verified certificate */
};

/* The identity of the device of this session; false when it reported no serial number. */
bool TrustCurrentDevice(TrustDeviceIdentity *id);
/* Copies the device's token (at most 64 characters and a NUL) into out (size at least 65);
 * true when one is stored. out is an empty text otherwise. */
bool TrustTokenGet(const TrustDeviceIdentity &id, char *out, uint32_t size);
/* Stores the token (an empty one removes the stored token); true when done. */
bool TrustTokenSet(const TrustDeviceIdentity &id, const char *token, uint32_t length);

/* ---- seams for the tests ---- */
void TrustTokenStoreClearForTest(void);
/* The ciphertext kept for the identity (empty when none). */
std::vector<uint8_t> TrustTokenStoreCipherForTest(const TrustDeviceIdentity &id);

#endif /* PROJECTION_CLIENT_TRUST_TOKEN_STORE_H */
