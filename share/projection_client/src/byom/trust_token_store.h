/*
 * The trust tokens the room devices gave this computer. A token belongs to one device identity:
 * the serial number the device reports (40004 "SNR") together with the SHA-256 fingerprint of
 * the certificate this session verified, so a device that merely claims another's serial number
 * never receives that device's token. Tokens are held only as key-management ciphertext (key id
 * "BYOM"); the clear text exists only in the caller's buffers, which the callers wipe.
 *
 * The store lives in "TKConfig.dat" in the folder Corvalink/Config of the user's data folder,
 * the whole document encrypted again under "BYOM" and replaced atomically on every change, so
 * a device trusted once is offered its token again on the next connection.
 */
#ifndef PROJECTION_CLIENT_TRUST_TOKEN_STORE_H
#define PROJECTION_CLIENT_TRUST_TOKEN_STORE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#define TRUST_SN_LEN 32u
#define TRUST_FINGERPRINT_LEN 32u
#define TRUST_TOKEN_MAX 64u
#define TRUST_KEYM_KEY_ID "BYOM"
#define TRUST_SERIAL_MAX 64u
#define TRUST_TOKEN_FILE_NAME "TKConfig.dat"
#define TRUST_TOKEN_FILE_MAX 1048575u /* larger files are not read */
#define TRUST_TOKEN_CIPHER_MAX 1024u  /* one encrypted token */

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

/* ---- the file store under the identity functions ----
 * A token is bytes (a zero byte among them is kept); it is stored under the serial number and,
 * when the session verified a certificate, that certificate's fingerprint. Serial numbers of
 * more than 64 characters are refused. */
bool TrustTokenFileSet(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen,
                       const uint8_t *token, uint32_t length);
/* out holds *length bytes; on true *length is the token's length. */
bool TrustTokenFileGet(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen, uint8_t *out,
                       uint32_t *length);
bool TrustTokenFileRemove(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen);

/* The file's path in the user's data folder (XDG_DATA_HOME when absolute, else
 * HOME/.local/share), its folders made (0700) when missing; empty when neither is set. */
typedef std::function<std::string(const char *name)> TrustEnvLookup;
std::string TrustTokenConfigPath(const TrustEnvLookup &env);

/* ---- seams for the tests ---- */
/* Forgets every token and removes the file. */
void TrustTokenStoreClearForTest(void);
/* Forgets what was read: the next use reads the file again, as a new process would. */
void TrustTokenStoreReloadForTest(void);
/* Called with the written temporary file before it replaces the store's file; false stops the
 * write there, as a process killed at that point would. Null restores the plain write. */
typedef bool (*TrustTokenBeforeReplace)(const char *tempPath);
void TrustTokenStoreSetBeforeReplaceForTest(TrustTokenBeforeReplace hook);
/* The ciphertext kept for the identity (empty when none). */
std::vector<uint8_t> TrustTokenStoreCipherForTest(const TrustDeviceIdentity &id);

#endif /* PROJECTION_CLIENT_TRUST_TOKEN_STORE_H */
