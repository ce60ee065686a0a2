/*
 * The network-management client: the way every other library of the process reaches the
 * network-management service ("omnms", task "omRestTask").
 *
 * Requests go to the service over the bus, asynchronous or synchronous; the service's
 * results come back as broadcast events, which the client's own task "nms_client_task"
 * receives and hands to registered callbacks (a general table and a websocket table of 64
 * each, called in registration order on that task's thread; the data pointer is valid only
 * during the call).
 *
 * Results: 0 success, 1 failure (send failed, no response, allocation or copy failure),
 * 2 invalid argument, 9/10/20 for a log file that is missing, not a ".zip" or too large.
 *
 * The request and websocket records below are shared with the network-management service,
 * which includes this header for their layout.
 */
#ifndef VYRA_OM_NMS_CLIENT_H
#define VYRA_OM_NMS_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_msg.h"
#include "libvyra_om_nms_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define NMS_STATIC_ASSERT static_assert
#else
#define NMS_STATIC_ASSERT _Static_assert
#endif

/* ---- Result codes ---------------------------------------------------------------------- */

#define VYRA_OM_NMS_OK 0
#define VYRA_OM_NMS_ERR_FAIL 1
#define VYRA_OM_NMS_ERR_PARAM 2
#define VYRA_OM_NMS_ERR_FILE_NOT_EXIST 9
#define VYRA_OM_NMS_ERR_FILE_TYPE 10
#define VYRA_OM_NMS_ERR_FILE_SIZE 20

/* ---- Names ----------------------------------------------------------------------------- */

#define NMS_SERVER_PROC_NAME "omnms"
#define NMS_SERVER_TASK_NAME "omRestTask"
#define NMS_CLIENT_TASK_NAME "nms_client_task"
#define NMS_CLIENT_TASK_DEPTH 5000u
#define NMS_CALLBACK_MAX 64u

/* ---- Requests to "omRestTask" ------------------------------------------------------------- */

#define NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE 0x2211116u /* sync, u32 mode */
#define NMS_MSG_GET_CERT_VERSION 0x2211117u          /* async, 133 bytes */
#define NMS_MSG_UPDATE_CERT 0x2211118u               /* async, 645 bytes */
#define NMS_MSG_UPLOAD_LOG 0x221111Au                /* async, 1536 bytes */
#define NMS_MSG_GET_UPGRADE_INFO 0x221111Bu          /* async, 264 bytes */
#define NMS_MSG_WEBSOCKET_STARTUP 0x221111Cu         /* sync, 5472 bytes; reply {result, link id} */
#define NMS_MSG_WEBSOCKET_DESTROY 0x221111Du         /* sync, u32 link id */
#define NMS_MSG_WEBSOCKET_SUBSCRIBE 0x221111Eu       /* sync, packed websocket message */
#define NMS_MSG_WEBSOCKET_UNSUBSCRIBE 0x221111Fu     /* sync, packed websocket message */
#define NMS_MSG_WEBSOCKET_SEND_DATA 0x2211120u       /* async, packed websocket message */
#define NMS_MSG_UPLOAD_DEVICE_INFO 0x221112Au        /* async, 520 bytes */
#define NMS_MSG_ARDENHALL_UPLOAD_LOG 0x221112Du      /* async, IdMgrUploadLogParam */
#define NMS_MSG_ARDENHALL_VERIFY_CODE 0x221112Fu     /* sync, VerifyCodeRequest; reply u32 */

#define NMS_SYNC_TIMEOUT_MS 10000u
#define NMS_VERIFY_CODE_TIMEOUT_MS 3000u

/* Lengths of the records the caller passes by pointer and the client sends as they are. */
#define NMS_CERT_VERSION_QUERY_LEN 133u
#define NMS_CERT_UPDATE_REQ_LEN 645u
#define NMS_UPGRADE_INFO_QUERY_LEN 264u
#define NMS_DEVICE_INFO_LEN 520u
#define NMS_UPLOAD_LOG_REQ_LEN 1536u       /* path (first 512 bytes) and description (1024) */
#define NMS_UPLOAD_LOG_PATH_MAX 255u       /* characters */
#define NMS_UPLOAD_LOG_SIZE_MAX 104857600u /* bytes */
#define NMS_WS_STARTUP_INFO_LEN 5472u
#define NMS_WS_STARTUP_SERVER_ADDR_OFFSET 265u /* first character of the server address */

/* ---- Events of ("omnms", "omRestTask") ------------------------------------------------------- */

#define NMS_EVENT_CERT_VERSION 22u        /* exactly 64 bytes */
#define NMS_EVENT_CERT_DOWNLOAD 23u       /* exactly 4868 bytes */
#define NMS_EVENT_LOG_UPLOAD 25u          /* exactly 4 bytes */
#define NMS_EVENT_UPGRADE_INFO 26u        /* exactly 1428 bytes */
#define NMS_EVENT_LIST_UPDATE 27u         /* exactly 516 bytes */
#define NMS_EVENT_WS_CONNECTED 28u        /* {link id, state} */
#define NMS_EVENT_WS_CLOSED 29u           /* {link id, state} */
#define NMS_EVENT_WS_MESSAGE 30u          /* websocket packet: {link id, business type, n, n bytes} */
#define NMS_EVENT_VERIFY_CODE 37u         /* result code, then 580 bytes */
#define NMS_EVENT_ARDENHALL_UPLOAD_LOG 38u /* result code */
#define NMS_EVENT_ARDENHALL_UPDATE_CERT 39u /* exactly 516 bytes */

#define NMS_EVENT_CERT_VERSION_LEN 64u
#define NMS_EVENT_CERT_DOWNLOAD_LEN 4868u
#define NMS_EVENT_LOG_UPLOAD_LEN 4u
#define NMS_EVENT_UPGRADE_INFO_LEN 1428u
#define NMS_EVENT_LIST_UPDATE_LEN 516u
#define NMS_EVENT_WS_STATE_LEN 8u
#define NMS_EVENT_ARDENHALL_UPDATE_CERT_LEN 516u
#define NMS_VERIFY_CODE_DETAIL_LEN 580u   /* passed on unread after the result code */
#define NMS_WS_PACKET_HEAD_LEN 12u

/* ---- Records ------------------------------------------------------------------------------ */

/* A callback: (event id, first value, second value, data valid only during the call). */
typedef void (*VyraOmNmsNotifyFunc)(uint32_t eventId, uint32_t value1, uint32_t value2, void *data);

#define NMS_WS_HEADER_NUM 8u
#define NMS_WS_HEADER_NAME_LEN 256u
#define NMS_WS_HEADER_VALUE_LEN 256u

typedef struct NmsWebsocketHeader {
    char name[NMS_WS_HEADER_NAME_LEN];
    char value[NMS_WS_HEADER_VALUE_LEN];
} NmsWebsocketHeader;

/* A websocket link request in memory. On the bus it travels as its first 4112 bytes, four
 * zero bytes where the body pointer sits, then bodyLen body bytes (NMS_WS_HEAD_LEN + bodyLen
 * in all); the receiver points body at its own copy. */
typedef struct NmsWebsocketSendDataInfo {
    uint32_t linkId;
    uint32_t type;   /* 0 subscribe, 1 unsubscribe, 2 send, 3 connect, 4 disconnect, 5 send directly */
    NmsWebsocketHeader headers[NMS_WS_HEADER_NUM];
    uint32_t headerNum;
    uint32_t bodyLen;
    uint8_t *body;
} NmsWebsocketSendDataInfo;

#define NMS_WS_BODY_PTR_OFFSET 4112u
#define NMS_WS_HEAD_LEN 4116u /* the head as it travels */
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, linkId) == 0, "linkId offset");
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, type) == 4, "type offset");
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, headers) == 8, "headers offset");
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, headerNum) == 4104, "headerNum offset");
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, bodyLen) == 4108, "bodyLen offset");
NMS_STATIC_ASSERT(offsetof(NmsWebsocketSendDataInfo, body) == NMS_WS_BODY_PTR_OFFSET, "body offset");
NMS_STATIC_ASSERT(sizeof(NmsWebsocketSendDataInfo) == 4120, "NmsWebsocketSendDataInfo size");

/* Data of the verify-code request. */
#define NMS_PHONE_NUMBER_LEN 64u
typedef struct VerifyCodeRequest {
    char phoneNumber[NMS_PHONE_NUMBER_LEN];
    uint8_t needTrustCert;  /* 0 or 1 */
    uint8_t needUpdateCert; /* 0 or 1 */
} VerifyCodeRequest;
NMS_STATIC_ASSERT(offsetof(VerifyCodeRequest, needTrustCert) == 64, "needTrustCert offset");
NMS_STATIC_ASSERT(offsetof(VerifyCodeRequest, needUpdateCert) == 65, "needUpdateCert offset");
NMS_STATIC_ASSERT(sizeof(VerifyCodeRequest) == 66, "VerifyCodeRequest size");

/* Data of the verified log upload; every text NUL-terminated, unused bytes zero. */
#define NMS_IDMGR_PHONE_LEN 16u
#define NMS_IDMGR_VERIFY_CODE_LEN 16u
#define NMS_IDMGR_FILE_NAME_LEN 256u
typedef struct IdMgrUploadLogParam {
    char phoneNumber[NMS_IDMGR_PHONE_LEN];
    char verifyCode[NMS_IDMGR_VERIFY_CODE_LEN];
    char fileName[NMS_IDMGR_FILE_NAME_LEN];
} IdMgrUploadLogParam;
NMS_STATIC_ASSERT(offsetof(IdMgrUploadLogParam, verifyCode) == 16, "verifyCode offset");
NMS_STATIC_ASSERT(offsetof(IdMgrUploadLogParam, fileName) == 32, "fileName offset");
NMS_STATIC_ASSERT(sizeof(IdMgrUploadLogParam) == 288, "IdMgrUploadLogParam size");

/* ---- Life cycle and callbacks -------------------------------------------------------------------- */

VYRA_OM_NMS_CLIENT_API int VyraOmNmsInit(void);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsUnInit(void);
/* The body of the client task's thread: subscribes the result events, then runs the loop. */
VYRA_OM_NMS_CLIENT_API void *NmsClientTaskMain(void *arg);
VYRA_OM_NMS_CLIENT_API int NmsClientMsgHandler(TagMsgBlock *msg);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsRegisterEvent(uint32_t eventId);
VYRA_OM_NMS_CLIENT_API void VyraOmNmsNotifyCallback(VyraOmNmsNotifyFunc callback);
VYRA_OM_NMS_CLIENT_API void VyraOmNmsWebsocketNotifyCallback(VyraOmNmsNotifyFunc callback);

/* ---- Requests ------------------------------------------------------------------------------------ */

VYRA_OM_NMS_CLIENT_API int VyraOmNmsSetHttpsTlsVerifyMode(uint32_t mode);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetCertificateVersion(const void *query);   /* NMS_CERT_VERSION_QUERY_LEN bytes */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsUpdateCertificate(const void *request);     /* NMS_CERT_UPDATE_REQ_LEN bytes */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetUpgradeInfo(const void *query);          /* NMS_UPGRADE_INFO_QUERY_LEN bytes */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsUploadDeviceInfo(const void *info);         /* NMS_DEVICE_INFO_LEN bytes */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsUploadLog(const void *request);             /* NMS_UPLOAD_LOG_REQ_LEN bytes */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsWebsocketStartUp(const void *startInfo, uint32_t *linkId); /* NMS_WS_STARTUP_INFO_LEN */
VYRA_OM_NMS_CLIENT_API int VyraOmNmsWebsocketSubscribe(const NmsWebsocketSendDataInfo *message);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsWebsocketUnsubscribe(const NmsWebsocketSendDataInfo *message);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsWebsocketSendData(const NmsWebsocketSendDataInfo *message);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsWebsocketDestory(uint32_t linkId);
/* The wire form of a link request in a block of the monitored allocator (the caller frees
 * it with OsMemFree), its length in *totalLen; null on failure. */
VYRA_OM_NMS_CLIENT_API uint8_t *PackNmsWebsocketSendData(const NmsWebsocketSendDataInfo *message, uint32_t *totalLen);
/* Unpacks an event-30 packet; *message is a monitored block of exactly the message length
 * that the caller frees. 0 or 1. */
VYRA_OM_NMS_CLIENT_API int DeserializePacket(const uint8_t *packet, uint32_t packetLen, uint32_t *linkId, uint32_t *businessType,
                      uint8_t **message);

/* ---- Device-management platform log collection ------------------------------------------------- */

VYRA_OM_NMS_CLIENT_API int VyraOmNmsArdenhallVerifyCode(const char *phoneNumber, uint8_t needTrustCert, uint8_t needUpdateCert);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsArdenhallUploadLog(const char *phoneNumber, const char *verifyCode, const char *fileName);
VYRA_OM_NMS_CLIENT_API int setIdMgrUploadLogParam(uint8_t *record, const char *phoneNumber, const char *verifyCode, const char *fileName);
/* Delivers the failure result of the current verify-code request (a VerifyCodeRequest). */
VYRA_OM_NMS_CLIENT_API void NmsClientDoVerifyCodeFailResult(const uint8_t *params);

/* ---- Calls that do nothing on this platform: the argument is not read; each returns 0 ------ */

VYRA_OM_NMS_CLIENT_API int VyraOmNmsActiveSnmp(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetVersion(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsReportAlarm(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsActiveByCode(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsActiveByPwd(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetAcsParam(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetSrvConnStatus(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsClearConfig(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsSetToken(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsReportResult(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsNotifySnmpActiveState(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsRegisterConfigChecker(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsRegisterConfigProcessor(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsNotifyOnlineDiagResult(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetDiagTaskInfo(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsLocalDiagReport(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsSetSigningInfo(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsDeleteBulletinResource(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetArdenhallBulletinResource(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsGetCommonCap(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraNmsUploadChrFile(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsModifyUserPwd(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsDelUser(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsModifyUserInfo(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsBindUserNfcCard(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsUnbindUserNfcCard(const void *param);
VYRA_OM_NMS_CLIENT_API int VyraOmNmsNotifyDeleteUsers(const void *param);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_NMS_CLIENT_H */
