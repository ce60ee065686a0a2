/*
 * Cryptographic utilities of the system over OpenSSL: Base64, SHA-256 digests, AES-CBC, random
 * bytes, secrets kept encrypted in memory, hex conversion, RSA private-key files, TLS cipher
 * lists, and the string file (a growable text buffer or a file behind one writing interface).
 *
 * Algorithm ids: only the low 16 bits count. Digest id 0 is SHA-256; cipher id 0 is
 * AES-256-CBC and 1 AES-128-CBC (PKCS#7 padding); every other id is refused.
 * Results: digests 1 success / 0 failure; ciphers, random bytes and key files 0 success /
 * 1 failure; Base64 the length produced, 0 on failure.
 */
#ifndef VYRA_ENCRYPT_H
#define VYRA_ENCRYPT_H

#include <openssl/types.h>
#include <pthread.h>
#include <stdint.h>

#include "libvyra_encrypt_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_CRYPT_SHA256 0u
#define VYRA_CRYPT_SHA256_LEN 32u
#define VYRA_CRYPT_AES256_CBC 0u
#define VYRA_CRYPT_AES128_CBC 1u
#define VYRA_CRYPT_AES_BLOCK 16u
#define VYRA_CRYPT_SECRET_KEY_LEN 32u
#define VYRA_CRYPT_SECRET_IV_LEN 16u

/* Log hook: receives one formatted text (at most 511 characters). */
typedef void (*VyraEncryptLogFunc)(const char *text);
/* Optional random source: fills len bytes of buf, 0 on success. */
typedef int (*VyraGenRandomFunc)(unsigned char *buf, uint32_t len);

/* Process-wide hooks, set once at start-up by the users. */
VYRA_ENCRYPT_API extern VyraEncryptLogFunc g_encryptLogFunc;      /* password-rule log */
VYRA_ENCRYPT_API extern VyraEncryptLogFunc g_fnEncryptLogFunc;    /* crypto log */
VYRA_ENCRYPT_API extern VyraEncryptLogFunc g_fnAntiAttackLogFunc; /* lock-out log */
VYRA_ENCRYPT_API extern uint32_t g_ulAntiLogLevel;                /* lock-out level limit: 5 */
VYRA_ENCRYPT_API extern VyraGenRandomFunc g_commonRandFunc;       /* null: OpenSSL's DRBG */
VYRA_ENCRYPT_API extern int32_t g_bRandInited;                    /* the DRBG has served a draw */
VYRA_ENCRYPT_API extern pthread_mutex_t g_random_mutex;           /* guards g_bRandInited */

VYRA_ENCRYPT_API void VYRA_EncryptRegisterLog(VyraEncryptLogFunc func);
VYRA_ENCRYPT_API void EncryptBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
VYRA_ENCRYPT_API void VYRA_ENCRYPT_RegisterLogFunc(VyraEncryptLogFunc func);
VYRA_ENCRYPT_API void encrypt_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Encode: the text length, *out a new
 * NUL-terminated text. Decode: reads exactly length characters, accepts "-" and "_" for "+" and
 * "/", skips "=", CR and LF; any other character fails the whole decoding. The byte count, *out
 * a new NUL-terminated buffer. 0 with *out null on failure or empty input. */
VYRA_ENCRYPT_API uint32_t VYRA_BASE64Encode(const unsigned char *data, uint32_t length, char **out);
VYRA_ENCRYPT_API uint32_t VYRA_BASE64Decode(const char *text, uint32_t length, unsigned char **out);
/* Frees *result and sets it to null. */
VYRA_ENCRYPT_API void VYRA_BASE64Free(void **result);

/* Digests. */
VYRA_ENCRYPT_API int VYRA_CRYPT_MD_size(uint32_t id); /* 32 for SHA-256, -1 otherwise */
/* One-shot digest of length bytes of data into out; *outLength holds out's capacity on input
 * (it must hold the whole digest) and the digest length on output. engine is not used. */
VYRA_ENCRYPT_API int VYRA_CRYPT_digest(uint32_t id, const unsigned char *data, uint32_t length, unsigned char *out,
                                       uint32_t *outLength, void *engine);
/* 1 and a new context in *context; 0 and null for other ids or on failure. */
VYRA_ENCRYPT_API int VYRA_CRYPT_digestInit(void **context, uint32_t id);
VYRA_ENCRYPT_API int VYRA_CRYPT_digestUpdate(void *context, const void *data, uint32_t length);
/* Writes the digest (out must hold VYRA_CRYPT_SHA256_LEN bytes); the context is freed and set
 * to null whatever the result. */
VYRA_ENCRYPT_API int VYRA_CRYPT_digestFinal(void **context, unsigned char *out, uint32_t *outLength);
VYRA_ENCRYPT_API void VYRA_CRYPT_digestFree(void **context);
/* Starts the context over as a fresh SHA-256 digest: 1, or 0 for null or on failure. */
VYRA_ENCRYPT_API int VYRA_CRYPT_digestReset(void *context);
VYRA_ENCRYPT_API const EVP_MD *get_evp_md_by_id(uint32_t id);

/* Ciphers: 0 on success, 1 on failure. The key and IV lengths given are not used: key and IV
 * must hold the cipher's own lengths (32 or 16 bytes of key, 16 of IV). out must hold length
 * plus one block (EncryptForBinary), length + 1 plus one block (Encrypt: the text and its
 * terminator are encrypted), or length bytes (decryption). */
VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_EncryptForBinary(uint32_t id, const unsigned char *key, uint32_t keyLength,
                                                      const unsigned char *iv, uint32_t ivLength,
                                                      const unsigned char *data, uint32_t length,
                                                      unsigned char *out, uint32_t *outLength);
VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_Encrypt(uint32_t id, const unsigned char *key, uint32_t keyLength,
                                             const unsigned char *iv, uint32_t ivLength, const char *text,
                                             uint32_t length, unsigned char *out, uint32_t *outLength);
VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_DecryptForBinary(uint32_t id, const unsigned char *key, uint32_t keyLength,
                                                      const unsigned char *iv, uint32_t ivLength,
                                                      const unsigned char *cipher, uint32_t length,
                                                      unsigned char *out, uint32_t *outLength);
/* *outLength is the text length: the decrypted terminator is not counted. */
VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_Decrypt(uint32_t id, const unsigned char *key, uint32_t keyLength,
                                             const unsigned char *iv, uint32_t ivLength,
                                             const unsigned char *cipher, uint32_t length, char *out,
                                             uint32_t *outLength);
VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetkeyLen(uint32_t id);   /* 32, 16, 0 */
/* The key length again (32, 16, 0), not the 16-byte IV: callers size buffers with it. */
VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetivLen(uint32_t id);
VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetblockSize(uint32_t id); /* 16, 0 */
VYRA_ENCRYPT_API const EVP_CIPHER *get_evp_cipher_by_id(uint32_t id);
/* OpenSSL's name of a TLS cipher-suite id (0x03000000 + IANA number), or null. */
VYRA_ENCRYPT_API const char *VYRA_CPYPT_GetCypherNameById(uint32_t id);

/* Random bytes: the registered source, else OpenSSL's DRBG. 0 on success; 1 for a null buffer,
 * length 0 or a failed generator. */
VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_RealRandom(unsigned char *buffer, uint32_t length);
VYRA_ENCRYPT_API void VYRA_CPYPT_SetGenRandomCallBack(VyraGenRandomFunc func);
VYRA_ENCRYPT_API void VYRA_CPYPT_Cleanup(void);

/* A secret kept encrypted in memory: AES-256-CBC cipher text under a key and IV of its own. */
typedef struct VyraCryptSecret {
    unsigned char *cipher;   /* caller's buffer */
    uint32_t cipherLength;   /* capacity on input to encryption, cipher text length after */
    unsigned char key[VYRA_CRYPT_SECRET_KEY_LEN];
    unsigned char iv[VYRA_CRYPT_SECRET_IV_LEN];
} VyraCryptSecret;
#ifdef __cplusplus
static_assert(sizeof(VyraCryptSecret) == 64, "VyraCryptSecret size");
#endif

/* Encrypts text (length characters and the terminator) with a fresh random key (keyLength
 * bytes, at least 32) and IV (ivLength bytes, at least 16) written to the caller's buffers.
 * The capacity (the smaller of *outLength on input and capacity) must hold
 * 16 * ((length + 1) / 16 + 1) bytes. 0, or 1 with *outLength 0. Length 0: out[0] = 0,
 * *outLength 0, result 0. */
VYRA_ENCRYPT_API uint32_t VYRA_CommonEncrypt(const char *text, uint32_t length, unsigned char *key,
                                             uint32_t keyLength, unsigned char *iv, uint32_t ivLength,
                                             unsigned char *out, uint32_t *outLength, uint32_t capacity);
/* AES-256-CBC text decryption; out must hold length bytes. Length 0: empty text, 0. */
VYRA_ENCRYPT_API uint32_t VYRA_CommonDecrypt(const unsigned char *cipher, uint32_t length, const unsigned char *key,
                                             uint32_t keyLength, const unsigned char *iv, uint32_t ivLength,
                                             char *out, uint32_t *outLength);
VYRA_ENCRYPT_API uint32_t VYRA_CommonEncryptEx(const char *text, uint32_t length, VyraCryptSecret *secret,
                                               uint32_t capacity);
/* out must hold secret->cipherLength bytes. */
VYRA_ENCRYPT_API uint32_t VYRA_CommonDecryptEx(const VyraCryptSecret *secret, char *out, uint32_t *outLength);

/* Hex text <-> bytes ("%02x" per byte). */
VYRA_ENCRYPT_API void kxup_cvt_bin(const char *hex, uint32_t textLength, unsigned char *out, uint32_t count);
VYRA_ENCRYPT_API void kxup_cvt_hex(const unsigned char *bytes, uint32_t count, char *out, uint32_t capacity);

/* RSA private-key files (PEM). 0 when the question was answered, 1 otherwise. */
VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Plaintext_Check(const char *path, uint32_t *plain);
VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Ciphertext_Passwd_Check(const char *path, const char *password,
                                                            uint32_t passwordLength, uint32_t *match);
/* Writes the plain key at inPath to outPath encrypted under the password (PKCS#8, PBES2 with
 * AES-256-CBC for cipher id 0, AES-128-CBC for 1). */
VYRA_ENCRYPT_API uint32_t VYRA_Pkey_Plaintext_Encode(const char *inPath, const char *password,
                                                     uint32_t passwordLength, uint32_t cipherId,
                                                     const char *outPath);

/* Sets the context's TLS 1.2 cipher list from table ids (unknown ids and suites without server
 * authentication are skipped); with a DH parameter file also X25519 for ECDHE and those DH
 * parameters. 0, or 1 when the list is refused or memory is short. */
VYRA_ENCRYPT_API uint32_t kxup_set_tls_cipher_list(SSL_CTX *context, int32_t count, const uint32_t *ids,
                                                   const char *dhFile);

/* String file. */
#define VYRA_STRFILE_MEMORY 0u
#define VYRA_STRFILE_FILE 1u
#define VYRA_STRFILE_GROW 256u
typedef struct VyraStrFile {
    uint32_t kind;     /* VYRA_STRFILE_MEMORY or VYRA_STRFILE_FILE */
    uint32_t length;   /* bytes written */
    void *target;      /* the buffer, or the open FILE */
    uint32_t capacity; /* memory kind: buffer size */
} VyraStrFile;

VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEOpen(uint32_t capacity);
VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEOpenEx(char *text, uint32_t flag);
VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEFOpen(const char *path);
/* Memory kind: the whole buffer is overwritten with zeros before it is freed. */
VYRA_ENCRYPT_API void VYRA_STRFILEClose(VyraStrFile *file);
VYRA_ENCRYPT_API uint32_t VYRA_STRFILEReSize(VyraStrFile *file, uint32_t capacity);
VYRA_ENCRYPT_API uint32_t VYRA_STRFILEWriteBin(VyraStrFile *file, const void *data, uint32_t length);
VYRA_ENCRYPT_API uint32_t VYRA_STRFILEPrintf(VyraStrFile *file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
VYRA_ENCRYPT_API uint32_t VYRA_STRFILETell(const VyraStrFile *file);
VYRA_ENCRYPT_API char *VYRA_STRFILEBuffer(const VyraStrFile *file);
VYRA_ENCRYPT_API void VYRA_STRFILEFlush(VyraStrFile *file);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_ENCRYPT_H */
