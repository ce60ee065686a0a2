/*
 * The login client: the library through which the system talks to the login service
 * (bus process "VyraUILogin"), which keeps the terminal's server settings, its activation
 * on a cloud or management platform, the QR-code login, the privacy statements, the user
 * accounts and the conference token.
 *
 * Each operation fills a LoginMsgParam, sends it as a synchronous request (answer awaited
 * for 5000 ms) or an asynchronous message to the service's task "LoginServer" (ids 57 to 65:
 * "LoginMultiUser"), and returns a plain result. The handshake (VyraLoginInitialize) gives a
 * connection id; until then, and again after a stop or the service's exit, every operation
 * returns LOGIN_ERR_NOT_CONNECTED without sending. Notifications of the service reach the
 * registered callbacks on the client task "LoginClient".
 *
 * Records holding a password, a code or card data are wiped over their whole size after
 * they were sent and when they are refused; none of their contents is ever logged.
 */
#ifndef VYRA_LOGIN_CLIENT_H
#define VYRA_LOGIN_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_msg.h"
#include "libvyra_login_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define LOGIN_STATIC_ASSERT static_assert
#else
#define LOGIN_STATIC_ASSERT _Static_assert
#endif

/* ---- Result codes ---------------------------------------------------------------------- */

#define LOGIN_OK 0
#define LOGIN_ERR_FAIL 10050000              /* failure of a kind not listed */
#define LOGIN_ERR_NOT_CONNECTED 10050001     /* the connection id is -1 */
#define LOGIN_ERR_NO_SERVERS_OUTPUT 10050002 /* no output for the activated servers */
#define LOGIN_ERR_PARAM 10050004             /* invalid argument or output too small */
#define LOGIN_ERR_SECURE_FUNC 10050006       /* a bounded copy failed */
#define LOGIN_ERR_MSG 10050007               /* the request or its reply failed */
#define LOGIN_ERR_USER_SETTINGS 10051000     /* user settings refused */
#define LOGIN_ERR_PWD_VALIDITY 10051013      /* password validity query refused */

/* ---- Names, ids and times --------------------------------------------------------------- */

#define LOGIN_SERVER_PROC_NAME "VyraUILogin"
#define LOGIN_SERVER_TASK_NAME "LoginServer"
#define LOGIN_MULTI_USER_TASK_NAME "LoginMultiUser"
#define LOGIN_EVENT_TASK_NAME "VyraUILogin"  /* publisher task of the process events */
#define LOGIN_CLIENT_TASK_NAME "LoginClient"
#define LOGIN_CLIENT_TASK_DEPTH 1024u
#define LOGIN_SDK_VERSION "4.1.0.1"
#define LOGIN_SYNC_TIMEOUT_MS 5000u
#define LOGIN_INIT_ATTEMPTS 10u
#define LOGIN_INIT_RETRY_PAUSE_MS 500u
#define LOGIN_CALLBACK_MAX 20u
#define LOGIN_MAX_RECV_DATA_LEN 4000u
#define LOGIN_MAX_SENT_WORDS 14u
#define LOGIN_REPLY_HEAD_LEN 72u             /* 18 words: paramNum, params, retCode, length */

#define LOGIN_MSG_INIT 0u                    /* handshake: reply word 0 is the connection id */
#define LOGIN_MSG_UNINIT 1u                  /* stop (to the service); connection id query (from it) */
#define LOGIN_MSG_NOTIFY 2u                  /* asynchronous notice from the service */
#define LOGIN_MSG_MULTI_USER_FIRST 57u
#define LOGIN_MSG_MULTI_USER_LAST 65u

/* Events handed to the callbacks besides the service's own notices. */
#define LOGIN_EVENT_SERVICE_STARTED 12u      /* data: a word holding 1 */
#define LOGIN_EVENT_SERVICE_EXITED 13u       /* no data */

/* ---- Records ----------------------------------------------------------------------------- */

typedef int (*VyraLoginCallback)(uint32_t event, void *data);

#define LOGIN_PARAM_WORDS 15u
/* The parameter block of every operation. */
typedef struct LoginMsgParam {
    uint32_t paramNum;                  /* request: words in params; reply: reply word 0 */
    uint32_t params[LOGIN_PARAM_WORDS]; /* request words (at most 14 sent); reply words 1..15 */
    uint32_t retCode;                   /* reply word 16 */
    void *data;                         /* request data */
    uint32_t dataLen;
    void *respData;                     /* reply bytes (monitored allocator); the operation frees them */
    uint32_t len;
} LoginMsgParam;
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, params) == 4, "params offset");
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, retCode) == 64, "retCode offset");
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, data) == 72, "data offset");
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, dataLen) == 80, "dataLen offset");
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, respData) == 88, "respData offset");
LOGIN_STATIC_ASSERT(offsetof(LoginMsgParam, len) == 96, "len offset");
LOGIN_STATIC_ASSERT(sizeof(LoginMsgParam) == 104, "LoginMsgParam size");

#define LOGIN_USER_NAME_LEN 129u
#define LOGIN_PASSWORD_LEN 65u

/* The authentication record (also the user settings and password rule record, whose last
 * byte is a flag or selector). */
typedef struct LoginAuthInfo {
    uint32_t roleType;
    char userName[LOGIN_USER_NAME_LEN];
    char password[LOGIN_PASSWORD_LEN];
    uint8_t reserved;
    uint8_t flag;
} LoginAuthInfo;
LOGIN_STATIC_ASSERT(offsetof(LoginAuthInfo, userName) == 4, "userName offset");
LOGIN_STATIC_ASSERT(offsetof(LoginAuthInfo, password) == 133, "password offset");
LOGIN_STATIC_ASSERT(offsetof(LoginAuthInfo, flag) == 199, "flag offset");
LOGIN_STATIC_ASSERT(sizeof(LoginAuthInfo) == 200, "LoginAuthInfo size");

/* The login record. */
typedef struct LoginUserLoginInfo {
    char userName[LOGIN_USER_NAME_LEN];
    char password[LOGIN_PASSWORD_LEN];
    uint8_t reserved[2];
    uint32_t serverType;
} LoginUserLoginInfo;
LOGIN_STATIC_ASSERT(offsetof(LoginUserLoginInfo, password) == 129, "password offset");
LOGIN_STATIC_ASSERT(offsetof(LoginUserLoginInfo, serverType) == 196, "serverType offset");
LOGIN_STATIC_ASSERT(sizeof(LoginUserLoginInfo) == 200, "LoginUserLoginInfo size");

/* The password validity query: outputs in the caller's memory (only the role type is sent). */
typedef struct LoginPwdValidityParam {
    uint32_t roleType;
    uint32_t *leftDayNum;
    uint8_t *pwdExpireType;
} LoginPwdValidityParam;

/* Sizes of the records of the service that the client only moves. */
#define LOGIN_SERVERS_LEN 6u
#define LOGIN_SERVER_CAPS_LEN 6u
#define LOGIN_QRCODE_INFO_LEN 1560u
#define LOGIN_DEVICE_INFO_LEN 449u
#define LOGIN_PRIVACY_RECORD_LEN 588u
#define LOGIN_PRIVACY_PATH_LEN 256u
#define LOGIN_PRIVACY_VERSION_OFFSET 520u
#define LOGIN_PRIVACY_VERSION_LEN 65u
#define LOGIN_APP_INFO_LEN 1164u
#define LOGIN_SHARE_APP_INFO_LEN 520u
#define LOGIN_AUTO_DETECT_ADDR_LEN 6244u
#define LOGIN_USER_INFO_LEN 2410u
#define LOGIN_REGISTER_RESULT_LEN 524u
#define LOGIN_FORGET_PWD_LEN 449u            /* user name 321, code 128 */
#define LOGIN_FORGET_PWD_NAME_LEN 321u
#define LOGIN_FORGET_PWD_CODE_LEN 128u
#define LOGIN_RESET_USER_LEN 216u            /* authentication record, code 16 */
#define LOGIN_RESET_CODE_LEN 16u
#define LOGIN_EMAIL_RECORD_LEN 209u          /* address 128, code 65, user id 16 */
#define LOGIN_EMAIL_ADDR_LEN 128u
#define LOGIN_EMAIL_CODE_LEN 65u
#define LOGIN_EMAIL_USER_ID_LEN 16u
#define LOGIN_MULTI_USER_INFO_LEN 2416u      /* starts with the u32 role type */
#define LOGIN_MULTI_USER_LIST_LEN 19332u
#define LOGIN_CHANGE_PWD_LEN 404u            /* starts with the u32 role type */
#define LOGIN_NFC_USER_ID_LEN 129u
#define LOGIN_NFC_CARD_LEN 194u              /* its first byte is the selector */
#define LOGIN_NFC_UUID_LEN 65u
#define LOGIN_SITE_LIST_LEN 6696u
#define LOGIN_MULTI_USER_ROLE 4u
#define LOGIN_DEVICE_NAME_MAX 192u
#define LOGIN_SERVER_ADDR_MAX 128u
#define LOGIN_ACTIVATION_CODE_MAX 20u
#define LOGIN_TEXT_MAX 256u
#define LOGIN_PLATFORM_TYPE 5u

/* ---- Start, stop and transport ----------------------------------------------------------- */

VYRA_LOGIN_CLIENT_API int VyraLoginInitialize(VyraLoginCallback callback);
VYRA_LOGIN_CLIENT_API int VyraLoginUninitialize(void);
VYRA_LOGIN_CLIENT_API const char *VyraLoginGetSdkVersion(void);
VYRA_LOGIN_CLIENT_API int VyraLoginWriteSendMsgBlock(TagMsgBlock *msg, uint32_t msgId, const LoginMsgParam *param);
VYRA_LOGIN_CLIENT_API int LoginClientSendSyncMsgToServer(uint32_t msgId, LoginMsgParam *param);
VYRA_LOGIN_CLIENT_API int LoginClientSendAsyncMsgToServer(uint32_t msgId, const LoginMsgParam *param);
VYRA_LOGIN_CLIENT_API int LoginClientCopySyncMsgRespData(LoginMsgParam *param, const TagMsgBlock *resp);
VYRA_LOGIN_CLIENT_API int LoginSendInitMsgToServer(void);
VYRA_LOGIN_CLIENT_API int LoginClientMsgHandler(TagMsgBlock *msg);
VYRA_LOGIN_CLIENT_API int LoginClientMsgInit(void);
VYRA_LOGIN_CLIENT_API int LoginClientMsgUnInit(void);
VYRA_LOGIN_CLIENT_API void RunCallBackFunc(uint32_t event, void *data);
VYRA_LOGIN_CLIENT_API uint32_t ChangeCloudTypeToServerType(uint32_t cloudType);

/* ---- Operations -------------------------------------------------------------------------- */

VYRA_LOGIN_CLIENT_API int VyraLoginGetActivedServers(uint8_t *servers);                 /* LOGIN_SERVERS_LEN bytes */
VYRA_LOGIN_CLIENT_API uint32_t VyraLoginGetServerType(void);
VYRA_LOGIN_CLIENT_API int VyraLoginSetServerType(uint32_t serverType);
VYRA_LOGIN_CLIENT_API uint32_t VyraLoginGetCloudType(void);
VYRA_LOGIN_CLIENT_API int VyraLoginGetServerAddress(uint32_t kind, char *addr, uint32_t size);
VYRA_LOGIN_CLIENT_API int VyraLoginSetServerAddress(const char *addr);
VYRA_LOGIN_CLIENT_API int VyraLoginActivation(uint32_t type, const char *code);
VYRA_LOGIN_CLIENT_API int VyraLoginDeActivation(uint32_t terminal);
VYRA_LOGIN_CLIENT_API int VyraLoginDeActivationBindPlatform(uint32_t terminal, uint8_t isBind);
VYRA_LOGIN_CLIENT_API uint32_t VyraLoginGetCloudServerStatus(void);
VYRA_LOGIN_CLIENT_API int VyraLoginStartQrCodeReq(uint32_t type);
VYRA_LOGIN_CLIENT_API int VyraLoginStartQrCodeReqTrustCertificate(uint32_t type);
VYRA_LOGIN_CLIENT_API int VyraLoginSetQrCodeInfo(const void *info);                     /* LOGIN_QRCODE_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetQrCodeInfo(void *info);                           /* LOGIN_QRCODE_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetDeviceInfo(void *info);                           /* LOGIN_DEVICE_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginSetActiveResult(uint32_t value, uint32_t cloudType, const char *text);
VYRA_LOGIN_CLIENT_API int VyraLoginSetActiveResultBindPlatform(uint32_t value, uint32_t cloudType, const char *text, uint8_t isBind);
VYRA_LOGIN_CLIENT_API int VyraLoginStartCheckQrResult(void);
VYRA_LOGIN_CLIENT_API int VyraLoginStopCheckQrResult(void);
VYRA_LOGIN_CLIENT_API int VyraLoginSignPrivacyStatement(uint32_t platType, uint32_t isSigned);
VYRA_LOGIN_CLIENT_API int VyraLoginGetPrivacyStatement(uint32_t platType, uint32_t value);
VYRA_LOGIN_CLIENT_API int VyraLoginSetPrivacyStatement(uint32_t platType, uint32_t kind, const char *path, const char *version);
VYRA_LOGIN_CLIENT_API int VyraLoginSetApplicationInfo(const void *info);                /* LOGIN_APP_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetApplicationInfo(void *info);                      /* LOGIN_APP_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginLoginAuth(LoginAuthInfo *auth);
VYRA_LOGIN_CLIENT_API int VyraLoginChangeUserInfo(LoginAuthInfo *oldInfo, LoginAuthInfo *newInfo);
VYRA_LOGIN_CLIENT_API int VyraLoginSetUserInfo(LoginAuthInfo *info);
VYRA_LOGIN_CLIENT_API int VyraLoginSetDeviceName(const char *name);
VYRA_LOGIN_CLIENT_API int VyraLoginGetDeviceName(char *name, uint32_t size);
VYRA_LOGIN_CLIENT_API int VyraLoginSetConferenceStatus(uint32_t status);
VYRA_LOGIN_CLIENT_API int VyraLoginGetConferenceStatus(uint32_t *status);
VYRA_LOGIN_CLIENT_API uint64_t VyraLoginGetPrivacySignedStatement(void);
VYRA_LOGIN_CLIENT_API int VyraLoginGetPwdValidityPeriod(LoginPwdValidityParam *param);
VYRA_LOGIN_CLIENT_API int VyraLoginSetShareAppInfo(const void *info);                   /* LOGIN_SHARE_APP_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginQueryShareAppInfo(void *info);                       /* LOGIN_SHARE_APP_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetPlatformVersion(char *version, uint32_t size);
VYRA_LOGIN_CLIENT_API int VyraLoginGetConfToken(char *token, uint32_t size);
VYRA_LOGIN_CLIENT_API int VyraLoginGetVersion(char *version, uint32_t size);
VYRA_LOGIN_CLIENT_API int VyraLoginGetServerCaps(uint8_t *caps);                        /* LOGIN_SERVER_CAPS_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetAutoDetectAddr(void *addrArray);                  /* LOGIN_AUTO_DETECT_ADDR_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginActivationTrustCertificate(uint32_t type, const char *code);
VYRA_LOGIN_CLIENT_API int VyraLoginGetPasswordRule(LoginAuthInfo *record);
VYRA_LOGIN_CLIENT_API int VyraLoginTrustCertificate(uint32_t value, uint8_t flag);
VYRA_LOGIN_CLIENT_API int VyraLoginGetLoginStatus(uint32_t *status);
VYRA_LOGIN_CLIENT_API int VyraLoginLogout(void);
VYRA_LOGIN_CLIENT_API int VyraLoginGetUserInfo(void *info);                             /* LOGIN_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginUserLogin(LoginUserLoginInfo *info);
VYRA_LOGIN_CLIENT_API int VyraLoginUserLoginTrustCert(LoginUserLoginInfo *info);
VYRA_LOGIN_CLIENT_API int VyraLoginSetRegisterResult(const void *result);               /* LOGIN_REGISTER_RESULT_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginVerificationCode(const char *code);
VYRA_LOGIN_CLIENT_API int VyraLoginForgetPassword(const char *userName, const char *code);
VYRA_LOGIN_CLIENT_API int VyraLoginSendVerificationCode(const char *email);
VYRA_LOGIN_CLIENT_API int VyraLoginResetUserInfo(LoginAuthInfo *auth, const char *code);
VYRA_LOGIN_CLIENT_API int VyraLoginSetEmailAddress(const char *email, const char *code, const char *userId);
VYRA_LOGIN_CLIENT_API int VyraLoginQueryPrivacyStatement(uint32_t platType, uint32_t value);
VYRA_LOGIN_CLIENT_API int VyraLoginUploadWhiteBoard(const char *text);
VYRA_LOGIN_CLIENT_API int VyraLoginAddUser(void *user);                                 /* LOGIN_MULTI_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginModifyUserInfo(void *user, uint8_t flag);            /* LOGIN_MULTI_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginDeleteUser(void *user);                              /* LOGIN_MULTI_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetUserInfoList(void *list);                         /* LOGIN_MULTI_USER_LIST_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetUserInfoByUserId(const char *userId, void *user); /* LOGIN_MULTI_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginGetUserInfoByUuid(const char *uuid, void *user);     /* LOGIN_MULTI_USER_INFO_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginChangeUserPwd(void *record);                         /* LOGIN_CHANGE_PWD_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginBindUserNfcCard(const char *userId, void *card);     /* LOGIN_NFC_CARD_LEN */
VYRA_LOGIN_CLIENT_API int VyraLoginUnbindUserNfcCard(const char *userId, const char *uuid, uint8_t flag);
VYRA_LOGIN_CLIENT_API int VyraLoginGetServerSiteList(uint32_t kind, void *sites);       /* LOGIN_SITE_LIST_LEN */

#ifdef __cplusplus
}
#endif

#endif /* VYRA_LOGIN_CLIENT_H */
