/*
 * The secure-element client library of the certificate service: keys and objects kept sealed
 * away from the service's own files, addressed by the certificate index. The service loads the
 * library at run time and binds these sixteen names; the function-pointer types below are the
 * one description of each call that both sides use. Every call answers 0 on success, a
 * CERT_CA_ERR_* code otherwise.
 */
#ifndef VYRA_CERT_CA_H
#define VYRA_CERT_CA_H

#include <stdint.h>

#include "libvyra_cert_ca_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define CERT_CA_OK 0
#define CERT_CA_ERR_PARAM 1       /* a null pointer, a bad index or id, a path too long */
#define CERT_CA_ERR_NOT_INIT 2    /* TeecInit has not succeeded */
#define CERT_CA_ERR_NO_OBJECT 3   /* nothing stored under the index or id */
#define CERT_CA_ERR_STORE 4       /* the object folder or master key cannot be used */
#define CERT_CA_ERR_SEAL 5        /* an object does not open under the master key */
#define CERT_CA_ERR_KEY 6         /* a key does not parse or is not of the expected kind */
#define CERT_CA_ERR_CRYPTO 7      /* the operation itself failed */
#define CERT_CA_ERR_SPACE 8       /* the caller's buffer is too small */

/* The legacy RSA certificate's largest text (its buffer size with the terminator). */
#define CERT_CA_LEGACY_CERT_BUF 16384u
/* The legacy SM2 block: certificate text, key text and key password at fixed places. */
#define CERT_CA_GM_BLOCK_SIZE 6400u
#define CERT_CA_GM_CERT_OFFSET 0u
#define CERT_CA_GM_KEY_OFFSET 4096u
#define CERT_CA_GM_PWD_OFFSET 6144u
/* Which legacy SM2 certificate (its key index). */
#define CERT_CA_GM_SIGN 2u
#define CERT_CA_GM_DECRYPT 3u
/* Data ids of ImportData and ExportDataToFile; 5 is the shipped CA archive. */
#define CERT_CA_DATA_CA_ARCHIVE 5u
#define CERT_CA_DATA_ID_MAX 15u
/* Longest path ExportDataToFile takes (characters, without the terminator). */
#define CERT_CA_EXPORT_PATH_MAX 63u
/* Highest key index; index 0 (the device's default key) is never deleted. */
#define CERT_CA_INDEX_MAX 4095u
/* Padding of the private-key operations. */
#define CERT_CA_PAD_NONE 0u
#define CERT_CA_PAD_PKCS1 1u

/* Folder of the sealed objects under the storage directory, and the files inside it. */
#define CERT_CA_DIR "certca"
#define CERT_CA_MASTER_FILE "master.key"
/* The shipped CA archive, under the configuration directory. */
#define CERT_CA_ARCHIVE_FILE "om/cert_ca/initial_ca.zip"

typedef int (*TeecInitFunc)(void);
typedef int (*TeecCloseFunc)(void);
/* Signs a digest (PKCS #1 v1.5 over SHA-256) with the key of the index. */
typedef int (*RsaPrvKeySignFunc)(uint32_t index, const uint8_t *digest, uint32_t digestLen, uint8_t *sig,
                                 uint32_t *sigLen);
typedef int (*RsaPrvKeyDecryptFunc)(uint32_t index, uint32_t padding, const uint8_t *in, uint32_t inLen,
                                    uint8_t *out, uint32_t *outLen);
/* The legacy RSA certificate and its key (stored under key index 1). */
typedef int (*ImportRsaLegacyCertAndPrvKeyFunc)(const char *certPem, uint32_t certLen, const char *keyPem,
                                                uint32_t keyLen, const char *pwd);
/* in: *len is the buffer size; out: the text's length, the text NUL-terminated. */
typedef int (*GetRsaLegacyCertFileFunc)(char *buf, uint32_t *len);
typedef int (*ImportLegacyJksDataFunc)(const uint8_t *data, uint32_t len);
typedef int (*GetLegacyJksDataFunc)(uint8_t *buf, uint32_t *len);
/* A block of CERT_CA_GM_BLOCK_SIZE bytes with its three NUL-terminated texts. */
typedef int (*ImportLegacyGmDataFunc)(uint32_t which, const uint8_t *block);
typedef int (*GetLegacyGmDataFunc)(uint32_t which, uint8_t *block);
/* A PEM key (encrypted under pwd, or plain when pwd is empty) stored under the index. */
typedef int (*ImportRsaPriKeyFunc)(uint32_t index, const char *pem, uint32_t len, const char *pwd);
typedef int (*RsaGenKeypairFunc)(uint32_t index, uint32_t bits);
/* The public key as DER SubjectPublicKeyInfo; *len in: buffer size, out: length. */
typedef int (*RsaGetPubkeyFunc)(uint32_t index, uint8_t *der, uint32_t *len);
typedef int (*ObjectDeleteFunc)(uint32_t index);
typedef int (*ImportDataFunc)(uint32_t id, const uint8_t *data, uint32_t len);
typedef int (*ExportDataToFileFunc)(uint32_t id, const char *path);

VYRA_CERT_CA_API int TeecInit(void);
VYRA_CERT_CA_API int TeecClose(void);
VYRA_CERT_CA_API int RsaPrvKeySign(uint32_t index, const uint8_t *digest, uint32_t digestLen, uint8_t *sig,
                                   uint32_t *sigLen);
VYRA_CERT_CA_API int RsaPrvKeyDecrypt(uint32_t index, uint32_t padding, const uint8_t *in, uint32_t inLen,
                                      uint8_t *out, uint32_t *outLen);
VYRA_CERT_CA_API int ImportRsaLegacyCertAndPrvKey(const char *certPem, uint32_t certLen, const char *keyPem,
                                                  uint32_t keyLen, const char *pwd);
VYRA_CERT_CA_API int GetRsaLegacyCertFile(char *buf, uint32_t *len);
VYRA_CERT_CA_API int ImportLegacyJksData(const uint8_t *data, uint32_t len);
VYRA_CERT_CA_API int GetLegacyJksData(uint8_t *buf, uint32_t *len);
VYRA_CERT_CA_API int ImportLegacyGmData(uint32_t which, const uint8_t *block);
VYRA_CERT_CA_API int GetLegacyGmData(uint32_t which, uint8_t *block);
VYRA_CERT_CA_API int ImportRsaPriKey(uint32_t index, const char *pem, uint32_t len, const char *pwd);
VYRA_CERT_CA_API int RsaGenKeypair(uint32_t index, uint32_t bits);
VYRA_CERT_CA_API int RsaGetPubkey(uint32_t index, uint8_t *der, uint32_t *len);
VYRA_CERT_CA_API int ObjectDelete(uint32_t index);
VYRA_CERT_CA_API int ImportData(uint32_t id, const uint8_t *data, uint32_t len);
VYRA_CERT_CA_API int ExportDataToFile(uint32_t id, const char *path);

#ifdef __cplusplus
}
#endif

#endif
