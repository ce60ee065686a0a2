/*
 * Cryptographic utilities of the system: SHA-256 digests and random bytes over OpenSSL.
 *
 * Algorithm ids: only the low 16 bits of an id count; digest id 0 is SHA-256, every other
 * digest id is refused. Results are 1 success / 0 failure for digests and 0 success /
 * 1 failure for random bytes.
 */
#ifndef VYRA_ENCRYPT_H
#define VYRA_ENCRYPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_CRYPT_SHA256 0u
#define VYRA_CRYPT_SHA256_LEN 32u

/* Log hook of the crypto functions: receives one formatted text. */
typedef void (*VyraEncryptLogFunc)(const char *text);
/* Optional random source: fills len bytes of buf, 0 on success. */
typedef int (*VyraGenRandomFunc)(unsigned char *buf, uint32_t len);

/* The crypto log hook (null: crypto errors are not reported anywhere). */
extern VyraEncryptLogFunc g_fnEncryptLogFunc;
/* The registered random source (null: OpenSSL's generator). */
extern VyraGenRandomFunc g_commonRandFunc;

void VYRA_ENCRYPT_RegisterLogFunc(VyraEncryptLogFunc func);
/* Formats at most 511 characters and hands them to the crypto log hook. */
void encrypt_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* One-shot digest of length bytes of data. out receives the digest; *outLength holds the
 * capacity of out on input (it must hold the whole digest) and the digest length on output.
 * 1 on success, 0 for a refused id, null arguments, a short buffer or a digest failure. */
int VYRA_CRYPT_digest(uint32_t id, const unsigned char *data, uint32_t length, unsigned char *out,
                      uint32_t *outLength);

/* Fills length bytes of buffer from the registered source, else from OpenSSL's DRBG.
 * 0 on success; 1 for a null buffer, a length of 0 or a failed generator (a DRBG failure is
 * logged "Error generating DRBG bits, ulRet = %d\n"). */
uint32_t VYRA_CPYPT_RealRandom(unsigned char *buffer, uint32_t length);
/* Registers the random source; null restores the DRBG. */
void VYRA_CPYPT_SetGenRandomCallBack(VyraGenRandomFunc func);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_ENCRYPT_H */
