/*
 * The certificate client: the library through which the libraries of the process use the
 * certificate service ("omcertificate") to import, list, export and delete certificates,
 * CRLs and Diffie-Hellman parameters, to fetch a service's certificate, key and key
 * password, to verify certificate files and to ask for expiry states.
 *
 * Every operation is one synchronous bus request sent from the caller's thread to the
 * service task "task_main" or "task_use_cert" (time-out 5000 ms); none of them needs the
 * client task. The client task "cert_client", started by VyraOmCertClientInit, receives
 * the service's events 0 to 6 and hands them to the registered callbacks, one at a time,
 * on its own thread.
 *
 * Certificate buffers of up to 3932 bytes travel inline; larger ones (up to 1 MiB) travel
 * in a named shared-memory block that the service creates on request and the client fills,
 * zeroes and releases once the reply is in. Key and password bytes handed to the import are
 * zeroed after the request whatever its outcome; request buffers that held a password or
 * key are zeroed before they are freed; none of them is ever logged.
 *
 * Results: 0 success, 1 a failed request or reply, 2 refused input, and the codes below
 * where an operation names them. Counting and size queries return the count or size.
 */
#ifndef VYRA_OM_CERT_CLIENT_H
#define VYRA_OM_CERT_CLIENT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_os_msg.h"
#include "libvyra_om_cert_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define CERT_STATIC_ASSERT static_assert
#else
#define CERT_STATIC_ASSERT _Static_assert
#endif

/* ---- Names, sizes and limits ----------------------------------------------------------------- */

#define CERT_SERVER_PROC_NAME "omcertificate"
#define CERT_SERVER_MAIN_TASK "task_main"
#define CERT_SERVER_USE_TASK "task_use_cert"
#define CERT_CLIENT_TASK_NAME "cert_client"
#define CERT_CLIENT_QUEUE_DEPTH 32u
#define CERT_SYNC_TIMEOUT_MS 5000u

#define CERT_PROC_NAME_MAX 16u         /* process name, without the NUL */
#define CERT_CALLBACK_MAX 64u          /* registered event callbacks */
#define CERT_PARAM_MAX 16u             /* parameter words of one request */
#define CERT_RSP_HEAD_LEN 12u          /* result, payload length, reserved */
#define CERT_INLINE_MAX_LEN 3932u      /* largest buffer sent inline */
#define CERT_BUF_MAX_LEN 1048576u      /* largest certificate, key or CA buffer (1 MiB) */
#define CERT_SHM_NAME_LEN 96u          /* name of a shared block, with the NUL */
#define CERT_SHM_REQ_NAME_LEN 32u      /* requested block name, with the NUL */
#define CERT_SHM_GET_CERT_ID_PREFIX "certMsgGetCertId"
#define CERT_SHM_IMPORT_PREFIX "certMsgImport"

#define CERT_ID_TEXT_LEN 128u          /* issuer and serial-number fields */
#define CERT_ID_TEXT_MAX 127u          /* their longest text */
#define CERT_TYPE_NUM_MAX 100u         /* service types of one record */
#define CERT_PATH_LEN 512u
#define CERT_PWD_FIELD_LEN 64u
#define CERT_PWD_MIN_LEN 8u
#define CERT_PWD_MAX_LEN 63u      /* fits the 64-byte password field with its NUL */
#define CERT_IMPORT_NAME_MAX 512u
/* The largest shared block a request asks for: an import of the largest certificate and key with
 * the name, password and types it may carry (each text with its NUL, the four type-count bytes). */
#define CERT_SHM_BLOCK_MAX \
    (CERT_IMPORT_NAME_MAX + 1u + 2u * (CERT_BUF_MAX_LEN + 1u) + CERT_PWD_MAX_LEN + 1u + 4u + CERT_TYPE_NUM_MAX * 4u)
#define CERT_LIST_ENTRY_LEN 2872u      /* one certificate list entry */
#define CERT_CRL_ENTRY_LEN 672u        /* one CRL list entry */
#define CERT_CRL_ISSUER_MAX 128u
#define CERT_DHP_MAX_LEN 4096u
#define CERT_VERSION_BUF_MAX 64u
#define CERT_ID_OUT_LIMIT 513u         /* certificate id texts stay below this */
#define CERT_ALARM_TEXT_LEN 256u       /* issuer and serial number of an alarm request */
#define CERT_IMPORT_PATH_DATA_LEN 1488u /* path record and 100 type words */
#define CERT_DELETE_DATA_LEN 680u      /* type record and certificate id */
#define CERT_VERIFY_RSP_LEN 156u       /* reply block carrying a verification result */
#define CERT_SRV_SIZE_RSP_LEN 24u      /* reply block carrying service-certificate sizes */
#define CERT_CAPABILITY_LEN 10u
#define CERT_SERVICE_CAP_NUM 10u

/* Service types of the per-service queries. */
#define CERT_SRV_TYPE_MIN 0x101u
#define CERT_SRV_TYPE_MAX 0x10Au

/* certFileType values. */
#define CERT_FILE_TYPE_SERVER 0u
#define CERT_FILE_TYPE_CA 1u
#define CERT_FILE_TYPE_CRL 2u
#define CERT_FILE_TYPE_QUERY_MAX 3u    /* counting, listing and deleting also accept 3 */
#define CERT_PLATFORM_MAX 2u

/* ---- Result codes ------------------------------------------------------------------------------ */

#define CERT_OK 0u
#define CERT_ERR_FAIL 1u        /* failed request or reply, or refused input where a row says so */
#define CERT_ERR_INPUT 2u       /* refused input */
#define CERT_ERR_FILE_LEN 11u   /* certificate or key longer than 1 MiB */
#define CERT_ERR_NAME_LEN 12u   /* import name longer than 512 bytes */
#define CERT_ERR_PWD_LEN 13u    /* key password outside 8 to 64 characters */

/* ---- Request message ids ------------------------------------------------------------------------- */

#define CERT_MSG_IMPORT 0u
#define CERT_MSG_DELETE 1u
#define CERT_MSG_MODIFY_FLAG 2u
#define CERT_MSG_GET_NUM 3u
#define CERT_MSG_GET_LIST 4u
#define CERT_MSG_EXPECTED_SIZE 5u
#define CERT_MSG_EXPORT 6u
#define CERT_MSG_SRV_CERT_SIZE 7u
#define CERT_MSG_SRV_CERT 8u
#define CERT_MSG_GET_CERT_ID 9u
#define CERT_MSG_CRL_IMPORT 10u
#define CERT_MSG_CRL_GET_NUM 11u
#define CERT_MSG_CRL_GET_LIST 12u
#define CERT_MSG_CRL_EXPECTED_SIZE 13u
#define CERT_MSG_CRL_EXPORT 14u
#define CERT_MSG_CRL_DELETE 15u
#define CERT_MSG_CHECK 16u
#define CERT_MSG_GET_VERSION 19u
#define CERT_MSG_DHP_IMPORT 20u
#define CERT_MSG_DHP_EXPECTED_SIZE 21u
#define CERT_MSG_DHP_GET 22u
#define CERT_MSG_CREATE_SHM 24u
#define CERT_MSG_CA_SIZE_BY_BUF 26u
#define CERT_MSG_CA_BY_BUF 27u
#define CERT_MSG_MAX_CHAIN_NUM 29u
#define CERT_MSG_SET_ALARM 30u
#define CERT_MSG_CHECK_CRL 31u
#define CERT_MSG_IMPORT_BY_PATH 35u
#define CERT_MSG_GET_PATH 36u
#define CERT_MSG_VERIFY 37u
#define CERT_MSG_GET_CERT_ID_SSL 38u

/* ---- Events and expiry states ------------------------------------------------------------------------ */

#define CERT_EVENT_SRV_CHANGED 0u   /* 4 bytes */
#define CERT_EVENT_CA_CHANGED 1u    /* 4 bytes */
#define CERT_EVENT_RESERVED 2u      /* not published */
#define CERT_EVENT_CRL_CHANGED 3u   /* 4 bytes */
#define CERT_EVENT_OVERDUE 4u       /* 8 bytes: certificate state, CRL state */
#define CERT_EVENT_DHP_CHANGED 5u   /* no data */
#define CERT_EVENT_STARTED 6u       /* no data */
#define CERT_EVENT_NUM 7u
#define CERT_EVENT_OVERDUE_DATA_LEN 8u

#define CERT_OVERDUE_YES 0u         /* some are expired */
#define CERT_OVERDUE_WILL 1u        /* some will expire soon */
#define CERT_OVERDUE_WILL_YES 2u    /* both */
#define CERT_OVERDUE_NO 3u          /* none is expired or about to expire */
#define CERT_OVERDUE_NOT_CHECKED 4u /* this list was not checked: keep the state known before */

/* ---- Records that cross the bus ------------------------------------------------------------------------ */

/* Certificate id: both texts NUL-terminated and exactly their length (1 to 127). */
typedef struct CertId {
    uint32_t issuerLen;
    char issuer[CERT_ID_TEXT_LEN];
    uint32_t snLen;
    char sn[CERT_ID_TEXT_LEN];
    uint32_t is8021x;
} CertId;

CERT_STATIC_ASSERT(offsetof(CertId, issuerLen) == 0, "CertId issuerLen offset");
CERT_STATIC_ASSERT(offsetof(CertId, issuer) == 4, "CertId issuer offset");
CERT_STATIC_ASSERT(offsetof(CertId, snLen) == 132, "CertId snLen offset");
CERT_STATIC_ASSERT(offsetof(CertId, sn) == 136, "CertId sn offset");
CERT_STATIC_ASSERT(offsetof(CertId, is8021x) == 264, "CertId is8021x offset");
CERT_STATIC_ASSERT(sizeof(CertId) == 268, "CertId size");

/* Certificate type record. */
typedef struct CertFileTypeInfo {
    uint32_t certFileType;                  /* CERT_FILE_TYPE_* */
    uint32_t platform;                      /* 0 to 2 */
    uint32_t typeNum;                       /* service types that follow, at most 100 */
    uint32_t srvTypes[CERT_TYPE_NUM_MAX];
} CertFileTypeInfo;

CERT_STATIC_ASSERT(offsetof(CertFileTypeInfo, certFileType) == 0, "certFileType offset");
CERT_STATIC_ASSERT(offsetof(CertFileTypeInfo, platform) == 4, "platform offset");
CERT_STATIC_ASSERT(offsetof(CertFileTypeInfo, typeNum) == 8, "typeNum offset");
CERT_STATIC_ASSERT(offsetof(CertFileTypeInfo, srvTypes) == 12, "srvTypes offset");
CERT_STATIC_ASSERT(sizeof(CertFileTypeInfo) == 412, "CertFileTypeInfo size");

/* File path record. */
typedef struct CertFilePathInfo {
    char certFileName[CERT_PATH_LEN];
    char keyFileName[CERT_PATH_LEN];
    char keyPwd[CERT_PWD_FIELD_LEN];        /* 8 to 64 characters when present */
} CertFilePathInfo;

CERT_STATIC_ASSERT(offsetof(CertFilePathInfo, certFileName) == 0, "certFileName offset");
CERT_STATIC_ASSERT(offsetof(CertFilePathInfo, keyFileName) == 512, "keyFileName offset");
CERT_STATIC_ASSERT(offsetof(CertFilePathInfo, keyPwd) == 1024, "keyPwd offset");
CERT_STATIC_ASSERT(sizeof(CertFilePathInfo) == 1088, "CertFilePathInfo size");

/* Verification result (reply payload of the verification). */
typedef struct CertVerifyResult {
    char issuerName[128];
    uint64_t expire;
    uint8_t isPubKeyLenValid;
    uint8_t isSignAlgValid;
    uint8_t isRootCert;
    uint8_t isGmCert;
    uint8_t crlVerifyValid;
    uint8_t isPrivkeyPwdMatch;
    uint8_t reserved[2];
} CertVerifyResult;

CERT_STATIC_ASSERT(offsetof(CertVerifyResult, issuerName) == 0, "issuerName offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, expire) == 128, "expire offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, isPubKeyLenValid) == 136, "isPubKeyLenValid offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, isSignAlgValid) == 137, "isSignAlgValid offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, isRootCert) == 138, "isRootCert offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, isGmCert) == 139, "isGmCert offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, crlVerifyValid) == 140, "crlVerifyValid offset");
CERT_STATIC_ASSERT(offsetof(CertVerifyResult, isPrivkeyPwdMatch) == 141, "isPrivkeyPwdMatch offset");
CERT_STATIC_ASSERT(sizeof(CertVerifyResult) == 144, "CertVerifyResult size");

/* Head of the reply block; the payload follows it. */
typedef struct CertRspHead {
    uint32_t result;            /* 0 success, otherwise the service's error code */
    uint32_t payloadLen;
    uint32_t reserved;
} CertRspHead;

CERT_STATIC_ASSERT(offsetof(CertRspHead, result) == 0, "result offset");
CERT_STATIC_ASSERT(offsetof(CertRspHead, payloadLen) == 4, "payloadLen offset");
CERT_STATIC_ASSERT(sizeof(CertRspHead) == CERT_RSP_HEAD_LEN, "CertRspHead size");

/* Head of the service-certificate payload; certificate, key and password follow it. */
typedef struct CertSrvFilesHead {
    uint32_t certLen;
    uint32_t keyLen;
    uint32_t pwdLen;
} CertSrvFilesHead;

CERT_STATIC_ASSERT(sizeof(CertSrvFilesHead) == 12, "CertSrvFilesHead size");

/* Capability record (all zero on this platform). */
typedef struct CertCapability {
    uint8_t cap[CERT_CAPABILITY_LEN];
} CertCapability;

CERT_STATIC_ASSERT(sizeof(CertCapability) == CERT_CAPABILITY_LEN, "CertCapability size");

/* ---- Caller records (in the caller's memory; never sent as they are) ------------------------------------ */

/* A certificate buffer, or an output whose len is its capacity. */
typedef struct CertBuf {
    uint8_t *buf;
    uint32_t len;
} CertBuf;

/* A list: num is the room on input and the entries filled on output. */
typedef struct CertListInfo {
    uint32_t num;
    uint8_t *entries;
} CertListInfo;

/* An issuer text and its length. */
typedef struct CertIssuerInfo {
    const char *issuer;
    uint32_t len;
} CertIssuerInfo;

/* Outputs of a service's certificate, key and key password; each len is a capacity. */
typedef struct CertSrvFiles {
    uint8_t *cert;
    uint32_t certLen;
    uint8_t *key;
    uint32_t keyLen;
    char *keyPwd;
    uint32_t pwdLen;
} CertSrvFiles;

/* The CRL file of an import: the data and its length (at most 1 MiB). The two leading
 * words are kept for the callers' layout and not read. */
typedef struct CertCrlFileInfo {
    uint32_t reserved[2];
    const uint8_t *fileBuf;
    uint32_t fileLen;
} CertCrlFileInfo;

/* The description of an import. The key and password bytes are zeroed by the import. */
typedef struct CertImportInfo {
    const char *name;           /* optional */
    uint32_t nameLen;           /* at most 512 */
    const uint32_t *srvTypes;   /* optional */
    uint32_t typeNum;           /* at most 100 */
    const uint8_t *fileBuf;
    uint32_t fileBufLen;        /* 1 to 1 MiB */
    uint8_t *key;               /* required for a server certificate */
    uint32_t keyLen;            /* at most 1 MiB */
    uint8_t *keyPwd;            /* required for a server certificate */
    uint32_t pwdLen;            /* 8 to 63 */
} CertImportInfo;

CERT_STATIC_ASSERT(sizeof(CertBuf) == 16, "CertBuf: pointer and length");
CERT_STATIC_ASSERT(offsetof(CertListInfo, entries) == 8, "list entries pointer");
CERT_STATIC_ASSERT(offsetof(CertCrlFileInfo, fileBuf) == 8, "CRL data pointer is the third word");
CERT_STATIC_ASSERT(offsetof(CertCrlFileInfo, fileLen) == 16, "CRL length follows the pointer");

/* Event callback: event id, first value, second value, event data (valid during the call). */
typedef void (*CertNotifyCallback)(uint32_t eventId, uint32_t value1, uint32_t value2, void *data);

/* ---- Client task, events and transport ------------------------------------------------------------------- */

/* Starts the client task (once per process); 0 started or already started, 1 failure. */
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertClientInit(const char *procName);
/* Does nothing: the task and the callbacks live as long as the process. */
VYRA_OM_CERT_CLIENT_API void VyraOmCertClientUnInit(void);
/* Appends an event callback; a 65th one is refused (logged), the table is never overwritten. */
VYRA_OM_CERT_CLIENT_API void VyraOmCertNotifyCallback(CertNotifyCallback callback);
/* 0, or 1 when missing or longer than 16 characters. */
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertSetProcessName(const char *name);
/* Output = prefix followed by the process name (at most size - 1 characters); 0 or 1. */
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetShmReqName(const char *prefix, char *out, uint32_t outSize);

/* One synchronous request to ("omcertificate", recvTask); the reply belongs to the caller,
 * who releases it with CertSynMsgRespFree. 1 without reply slot or with more than 16
 * parameter words; the copy error for a task name that does not fit; else the bus result. */
VYRA_OM_CERT_CLIENT_API uint32_t CertSynSendMsg(const char *recvTask, uint32_t msgId, const void *data, uint32_t dataLen,
                        const uint32_t *params, uint32_t paramNum, TagMsgBlock **resp);
VYRA_OM_CERT_CLIENT_API uint32_t CertSynSendMsgtoServer(uint32_t msgId, const void *data, uint32_t dataLen, const uint32_t *params,
                                uint32_t paramNum, TagMsgBlock **resp);
VYRA_OM_CERT_CLIENT_API void CertSynMsgRespFree(TagMsgBlock *resp);

/* Reply block readers. */
VYRA_OM_CERT_CLIENT_API uint32_t CertGetRspResult(const void *data, uint32_t len);
VYRA_OM_CERT_CLIENT_API uint32_t CertGetRspSize(const void *data, uint32_t len, uint32_t *value);
VYRA_OM_CERT_CLIENT_API uint32_t CertGetRspData(const void *data, uint32_t len, const uint8_t **payload, uint32_t *payloadLen);

/* 0 when 1 <= len <= maxLen and the text is exactly len characters long; else 1. */
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCheckBuf(const char *text, uint32_t len, uint32_t maxLen);
/* 0 valid; 1 invalid. */
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCheckCertId(const CertId *certId);
/* Broadcasts an event as the service's task "task_main"; the bus result. */
VYRA_OM_CERT_CLIENT_API uint32_t CertBroadcastEvent(uint32_t eventId, const void *data, uint32_t dataLen);
/* The combined expiry state of two states. */
VYRA_OM_CERT_CLIENT_API uint32_t CertGetMultiOverdueType(uint32_t a, uint32_t b);

/* ---- Certificates ------------------------------------------------------------------------------------------ */

VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertImport(const CertFileTypeInfo *type, CertImportInfo *info);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertImportByPath(const CertFileTypeInfo *type, const CertFilePathInfo *path);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertDelete(const CertFileTypeInfo *type, const CertId *certId);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertModifyFlag(const CertId *certId, uint32_t flag, uint32_t value);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCertNum(const CertFileTypeInfo *type);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetList(const CertFileTypeInfo *type, CertListInfo *list);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertExpectedSize(const CertId *certId);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertExport(const CertId *certId, CertBuf *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetExpectedSrvCertSize(uint32_t srvType, uint32_t sizes[3]);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetServiceCert(uint32_t srvType, CertSrvFiles *files);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCertIdSSL(uint32_t key, CertBuf *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCertId(const CertBuf *cert, CertBuf *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCaCertSizeByCertBuffer(const CertBuf *cert);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCaCertByCertBuffer(const CertBuf *cert, CertBuf *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCheck(void);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetVersion(char *buf, uint32_t size);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCAAndServerCertMaxChainNum(void);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertSetCertCrlAlarm(const CertFileTypeInfo *type, const CertId *certId, uint8_t isAlarm);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCertPath(uint32_t certFileType, uint32_t platform, uint32_t srvType, CertFilePathInfo *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertVerify(const CertFilePathInfo *path, CertVerifyResult *result);
VYRA_OM_CERT_CLIENT_API bool VyraOmCertGetServiceCap(uint32_t number);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertGetCapability(CertCapability *out);

/* ---- CRLs ---------------------------------------------------------------------------------------------------- */

VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertImportCrl(const CertFileTypeInfo *type, const CertCrlFileInfo *crl);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCrlGetNum(const CertFileTypeInfo *type);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCrlGetList(const CertFileTypeInfo *type, CertListInfo *list);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCrlExpectedSize(const CertFileTypeInfo *type, const CertIssuerInfo *issuer);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCrlExport(const CertFileTypeInfo *type, const CertIssuerInfo *issuer, CertBuf *out);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCrlDelete(const CertFileTypeInfo *type, const CertIssuerInfo *issuer);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertCheckCrl(void);

/* ---- Diffie-Hellman parameters --------------------------------------------------------------------------------- */

VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertDhpImport(const CertBuf *params);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertDhpExpectedSize(void);
VYRA_OM_CERT_CLIENT_API uint32_t VyraOmCertDhpGet(CertBuf *out);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_CERT_CLIENT_H */
