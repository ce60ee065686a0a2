/*
 * The key-management client.
 *
 * One interface for the services of the process to protect secrets with keys that the
 * key-management service ("omkeymserver") holds: key registration, existence query,
 * deletion, encryption and decryption travel to that service over the bus; random numbers,
 * the irreversible transformation (PBKDF2-HMAC-SHA-256), the output-size rules and the
 * key-update callbacks are done here. The client runs its own bus task "keym_client".
 *
 * The request and reply records below are the wire contract with the key-management
 * service; the service includes this header.
 *
 * Results: 0 success, 1 failure unless a call says otherwise.
 */
#ifndef VYRA_OM_KEYM_CLIENT_H
#define VYRA_OM_KEYM_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_om_keym_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define KEYM_STATIC_ASSERT static_assert
#else
#define KEYM_STATIC_ASSERT _Static_assert
#endif

/* ---- Names and sizes ------------------------------------------------------------------ */

#define KEYM_SERVER_PROC_NAME "omkeymserver"
#define KEYM_SERVER_TASK_NAME "keymServerTask"
#define KEYM_RAND_TASK_NAME "keymRandTask"
/* Publisher task of the service's own start event. */
#define KEYM_SERVER_EVENT_TASK_NAME "keym_server"
#define KEYM_CLIENT_TASK_NAME "keym_client"
#define KEYM_CLIENT_TASK_DEPTH 1024u
#define KEYM_CPU_ID 1u

#define KEYM_KEY_ID_LEN 32u           /* key id field: at most 31 characters and the NUL */
#define KEYM_PLAIN_MAX 0x5800u        /* 22528: plain text field of an encrypt request */
#define KEYM_SECRET_MAX 0x8000u       /* 32768: encrypted data field, and the encrypt output */
#define KEYM_IRR_PLAIN_MAX 128u
#define KEYM_IRR_OUT_LEN 640u
#define KEYM_IRR_MIN_ITER 10000u
#define KEYM_IRR_DERIVED_LEN 32u
#define KEYM_RANDOM_MAX 128u
#define KEYM_PUBKEY_BUF_LEN 1025u
/* What VyraOmKeymGetPubKey hands out: there is no key pair on this platform. */
#define KEYM_PUBKEY_PLACEHOLDER "nopubkeyxx"
#define KEYM_ASYM_ENC_MAX 1024u
#define KEYM_ASYM_DEC_MAX 2048u
#define KEYM_CALLBACK_MAX 10u

/* ---- Messages ------------------------------------------------------------------------- */

#define KEYM_MSG_IS_EXIST 11001u      /* sync, key id (32); reply u32: non-zero = exists */
#define KEYM_MSG_REGISTER 11002u      /* sync, key id (32); reply u32 result code */
#define KEYM_MSG_ENCRYPT 11003u       /* sync, KeymEncryptReq; reply the encrypted data */
#define KEYM_MSG_DECRYPT 11004u       /* sync, KeymDecryptReq; reply the decrypted data */
#define KEYM_MSG_DELETE 11005u        /* sync, key id (32); reply u32 result code */
#define KEYM_MSG_KEY_UPDATED 11008u   /* event of keymServerTask: a key was updated */
#define KEYM_MSG_UPDATE_DONE 11009u   /* async, key id (32): the update was handled */
#define KEYM_MSG_SERVER_STARTED 11010u /* event of keym_server: the service started */
#define KEYM_MSG_CLIENT_STARTED 11012u /* event of keym_client: 4 zero bytes */
#define KEYM_MSG_VERSION 12002u       /* sync to keymRandTask, no data; reply version text */

/* Data of an encrypt request. The plain text travels as a NUL-terminated text of exactly
 * plainLen characters; the service refuses a request whose text is shorter. */
typedef struct KeymEncryptReq {
    uint32_t plainLen;                /* as the caller gave it */
    char keyId[KEYM_KEY_ID_LEN];
    char plain[KEYM_PLAIN_MAX];
} KeymEncryptReq;
KEYM_STATIC_ASSERT(offsetof(KeymEncryptReq, keyId) == 4, "keyId offset");
KEYM_STATIC_ASSERT(offsetof(KeymEncryptReq, plain) == 36, "plain offset");
KEYM_STATIC_ASSERT(sizeof(KeymEncryptReq) == 22564, "KeymEncryptReq size");

/* Data of a decrypt request. */
typedef struct KeymDecryptReq {
    uint32_t encLen;
    char keyId[KEYM_KEY_ID_LEN];
    uint8_t data[KEYM_SECRET_MAX];
} KeymDecryptReq;
KEYM_STATIC_ASSERT(offsetof(KeymDecryptReq, keyId) == 4, "keyId offset");
KEYM_STATIC_ASSERT(offsetof(KeymDecryptReq, data) == 36, "data offset");
KEYM_STATIC_ASSERT(sizeof(KeymDecryptReq) == 32804, "KeymDecryptReq size");

/* ---- In-process records ---------------------------------------------------------------- */

/* Parameters of the irreversible transformation. */
typedef struct KeymIrrParam {
    uint32_t algorithm;   /* 0: PBKDF2-HMAC-SHA-256, the only one */
    const uint8_t *salt;
    uint32_t saltLen;
    uint32_t iterNum;     /* at least 10000 */
} KeymIrrParam;

/* A caller's buffer. */
typedef struct KeymBuffer {
    uint8_t *data;
    uint32_t size;        /* capacity in bytes */
} KeymBuffer;

/* What a key-update callback receives: the key id and the callback itself. */
typedef struct KeymUpdateInfo KeymUpdateInfo;
typedef int (*KeymUpdateCallBack)(KeymUpdateInfo *info);
struct KeymUpdateInfo {
    char keyId[KEYM_KEY_ID_LEN];
    KeymUpdateCallBack callback;
};
KEYM_STATIC_ASSERT(offsetof(KeymUpdateInfo, callback) == 32, "callback offset");
KEYM_STATIC_ASSERT(sizeof(KeymUpdateInfo) == 40, "KeymUpdateInfo size");

/* Log sink of KeymLogPrint. */
typedef void (*KeymLogFunc)(uint32_t level, const char *file, uint32_t line, const char *text);

struct TagMsgBlock;

/* ---- Life cycle --------------------------------------------------------------------------- */

VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymInit(const char *procName);
VYRA_OM_KEYM_CLIENT_API void VyraOmKeymUnInit(void);

/* ---- Requests to the key-management service ------------------------------------------------- */

/* 2: the key id exists, 3: it does not, 1: no answer. */
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymIsExsit(const char *keyId);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymRegister(const char *keyId);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymDelete(const char *keyId);
/* plainText is a text of exactly plainLen characters (a NUL within them is refused); out must
 * hold KEYM_SECRET_MAX bytes. */
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymEncrypt(const char *keyId, const char *plainText, uint32_t plainLen, uint8_t *out,
                           uint32_t *outLen);
/* out must hold KEYM_PLAIN_MAX bytes; receives a NUL-terminated text. */
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymDecrypt(const char *keyId, const uint8_t *data, uint32_t dataLen, char *out,
                           uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymGetVersion(char *out, uint32_t size);

/* ---- Local operations ------------------------------------------------------------------------- */

VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymGetSecretDataLen(uint32_t plainLen, uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymGetIrrEncryptDataLen(const void *unused, uint32_t plainLen, uint32_t *outLen);
/* out receives 64 upper-case hexadecimal digits and a NUL (outSize at least 65). */
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymIrrEncrypt(const uint8_t *plain, uint32_t plainLen, char *out, uint32_t outSize,
                              const KeymIrrParam *param);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymGenRealRandom(uint32_t len, KeymBuffer *buf);
/* Copies KEYM_PUBKEY_PLACEHOLDER into out (KEYM_PUBKEY_BUF_LEN bytes) and its length into
 * *outLen. */
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymGetPubKey(uint32_t flag, char *out, uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymEncryptByPubKey(const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymEncryptByPriKey(const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymDecryptByPubKey(uint32_t flag, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                   uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymDecryptByPriKey(uint32_t flag, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                   uint32_t *outLen);
VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymUpdate(void);

/* ---- Key-update callbacks ---------------------------------------------------------------------- */

VYRA_OM_KEYM_CLIENT_API uint32_t VyraOmKeymRegisterCallBack(const char *keyId, KeymUpdateCallBack callback);
VYRA_OM_KEYM_CLIENT_API void KeymUpdateProcess(void);

/* ---- Internal interface ------------------------------------------------------------------------ */

VYRA_OM_KEYM_CLIENT_API int KeymMsgHandler(struct TagMsgBlock *msg);
VYRA_OM_KEYM_CLIENT_API void *KeymClientTaskMainAdapt(void *arg);
/* On 0, *resp holds the response until OsMsgSynRespFree. */
VYRA_OM_KEYM_CLIENT_API uint32_t KeymSynSendMsg(uint32_t msgId, void *data, uint32_t len, struct TagMsgBlock **resp);
VYRA_OM_KEYM_CLIENT_API uint32_t KeymAsynSendMsg(uint32_t msgId, void *data, uint32_t len);
VYRA_OM_KEYM_CLIENT_API uint32_t KeymSynSendMsgToRand(uint32_t msgId, void *data, uint32_t len, struct TagMsgBlock **resp);
VYRA_OM_KEYM_CLIENT_API uint32_t KeymIsReadyInit(void);
VYRA_OM_KEYM_CLIENT_API void KeymUpdateInitFlag(int32_t delta);
VYRA_OM_KEYM_CLIENT_API void KeymLogInit(KeymLogFunc sink);
VYRA_OM_KEYM_CLIENT_API void KeymLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
VYRA_OM_KEYM_CLIENT_API uint32_t ClearProcName(void);
VYRA_OM_KEYM_CLIENT_API uint32_t KeymUpdateAdapt(void);
VYRA_OM_KEYM_CLIENT_API uint32_t KeymRegisterCallBackAdapt(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_KEYM_CLIENT_H */
