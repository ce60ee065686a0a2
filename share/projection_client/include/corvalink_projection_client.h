/*
 * The projection library: the engine that projects this computer to a room device.
 *
 * The library runs as a small message-driven engine inside the host process: bus process
 * "dpClient" with task "dpCltProc" (every request, one at a time, on thread "CLIENT_MAIN") and
 * task "dpCltNtf" (events to the application's callback, on thread "CLIENT_NOTIFY").
 *
 * An export either posts a request and returns at once (the outcome arrives later as an event),
 * reads or writes the configuration, calls another part of the engine, or does nothing.
 * Results: 0 success; 1 general failure or not initialised; 2 value out of range (brightness);
 * 18 invalid parameter; 22 configuration missing; posting exports return the post result
 * (0 queued, 0xFFFFFFFF record too large, 1 no memory, else the bus's error).
 */
#ifndef CORVALINK_PROJECTION_CLIENT_H
#define CORVALINK_PROJECTION_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "libcorvalink_data_projection_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define CORVALINK_STATIC_ASSERT static_assert
#else
#define CORVALINK_STATIC_ASSERT _Static_assert
#endif

#define CORVALINK_OK 0u
#define CORVALINK_FAIL 1u
#define CORVALINK_OUT_OF_RANGE 2u
#define PROJECTION_E_ERROR_PARAM_ERROR 18u
#define CORVALINK_NO_CONFIG 22u

/* ---- Records passed by the application --------------------------------------------------- */

#define CORVALINK_APP_TEXT_LEN 129u
typedef struct CorvalinkAppInfo {
    char clientName[CORVALINK_APP_TEXT_LEN];
    char extraInfo[CORVALINK_APP_TEXT_LEN];
} CorvalinkAppInfo;
CORVALINK_STATIC_ASSERT(sizeof(CorvalinkAppInfo) == 258, "CorvalinkAppInfo size");

#define CORVALINK_LOG_PATH_LEN 228u
typedef struct LogInfo {
    char logPath[CORVALINK_LOG_PATH_LEN];
    uint32_t level;
    uint32_t enable;
} LogInfo;
CORVALINK_STATIC_ASSERT(sizeof(LogInfo) == 236, "LogInfo size");

typedef struct SharePolicy {
    uint32_t quality;        /* 0 to 2 */
    uint32_t audioSwitch;    /* 0: the computer's audio is not shared */
    uint32_t isCompatibility;
} SharePolicy;

typedef struct CorvalinkAudioCapability {
    uint8_t bytes[16];
} CorvalinkAudioCapability;

typedef struct CorvalinkVideoCapability {
    uint32_t kind;   /* 0 to 3 */
    int32_t first;   /* not negative */
    int32_t second;  /* not negative */
    uint32_t flag;   /* 0 or 1 */
} CorvalinkVideoCapability;
CORVALINK_STATIC_ASSERT(sizeof(CorvalinkVideoCapability) == 16, "CorvalinkVideoCapability size");

#define CORVALINK_TLS_PATH_LEN 512u
#define CORVALINK_TLS_TEXT_LEN 16u
typedef struct CorvalinkTlsSettings {
    char caDir[CORVALINK_TLS_PATH_LEN];
    char secondPath[CORVALINK_TLS_PATH_LEN];
    char thirdPath[CORVALINK_TLS_PATH_LEN];
    char shortText[CORVALINK_TLS_TEXT_LEN];
    uint32_t verifyMode;     /* 1: connections verify the device certificate; 0 to 3 */
    uint32_t furtherWord;
} CorvalinkTlsSettings;
CORVALINK_STATIC_ASSERT(sizeof(CorvalinkTlsSettings) == 1560, "CorvalinkTlsSettings size");

/* The window handle is as wide as a pointer. */
typedef struct CorvalinkStartSharingInfo {
    uint32_t shareType;      /* 0: a screen */
    uintptr_t window;
    uint32_t monitorType;    /* the display screen when sharing a screen */
} CorvalinkStartSharingInfo;

typedef struct CorvalinkScreenInfo {
    uint32_t words[3];
} CorvalinkScreenInfo;

typedef struct CorvalinkRealScreenInfo {
    uint32_t height;
    uint32_t width;
    uint32_t third;
} CorvalinkRealScreenInfo;

#define CORVALINK_SYSTEM_TYPE_LEN 128u
typedef struct CorvalinkSystemInfo {
    char deviceType[CORVALINK_SYSTEM_TYPE_LEN]; /* "phone", "tablet" or "2in1" */
    uint32_t apiVersion;
} CorvalinkSystemInfo;

/* A diagnosis request: a 16-byte head whose third word is the length of the data behind it. */
typedef struct CorvalinkDiagnosisHead {
    uint32_t first;
    uint32_t second;
    uint32_t dataLen;
    uint32_t fourth;
} CorvalinkDiagnosisHead;
CORVALINK_STATIC_ASSERT(sizeof(CorvalinkDiagnosisHead) == 16, "CorvalinkDiagnosisHead size");

#define CORVALINK_TOUCH_EVENT_LEN 32u
#define CORVALINK_ADDR_TEXT_LEN 128u
#define CORVALINK_MAX_DEV_ADDR 8u
#define CORVALINK_PASSWORD_LEN 128u
#define CORVALINK_CODE_LEN 64u
#define CORVALINK_HOST_LEN 257u

/* (event id, param1, param2, data or null); data is valid only during the call. */
typedef void (*NotifyCallback)(uint32_t eventId, uint32_t param1, uint32_t param2, void *data);
typedef void (*CorvalinkScreenSizeCallback)(uint32_t reportType);
typedef void (*CorvalinkAudioDataCallback)(uint32_t channel, const uint8_t *data, uint32_t length);
typedef void (*CorvalinkScreenDpiCallback)(uint32_t dpi);

/* ---- Start, stop and logging --------------------------------------------------------------- */

CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkInitialize(const CorvalinkAppInfo *appInfo, NotifyCallback callback);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkUninitialize(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t KeyAppInitialize(const CorvalinkAppInfo *appInfo, NotifyCallback callback,
                                                               CorvalinkScreenSizeCallback screenSize);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t KeyAppUninitialize(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetAppInfo(const CorvalinkAppInfo *appInfo);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetLog(const LogInfo *logInfo);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientSetLogParam(const LogInfo *logInfo);

/* The engine's internal sender (also used by the key application's own code). */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientMsgSend(
    uint32_t msgId, uint32_t value, uint32_t param1, uint32_t param2, uint32_t param3, const void *body,
    uint32_t bodyLen, const char *sendTask, uint32_t sendWord, const char *recvTask, uint32_t recvWord,
    uint32_t reserved, uint32_t isSync, uint32_t logFlag);

/* ---- Requests posted to the engine ------------------------------------------------------------ */

CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkDiscover(const char *code, const char *host, uint32_t port);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkConnect(uint32_t port, uint32_t addrNum,
                                                               const char (*devAddr)[CORVALINK_ADDR_TEXT_LEN],
                                                               char *password);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkDisconnect(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkPlay(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStop(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetSdkLastestVersion(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRemoteMicMute(uint32_t flag);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRemoteCameraMute(uint32_t flag);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRemoteSpeakerVolume(uint32_t volume);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkLeaveConference(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRemoteSpeakerMute(uint32_t flag);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkEndConference(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetRemoteServiceStatus(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetToken(const uint8_t *token, uint32_t length);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartReverseShareing(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStopReverseShareing(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkBindRender(uintptr_t renderIndex);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkUpdateRender(uintptr_t renderIndex);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkUnBindRender(uintptr_t renderIndex);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorControl(const uint8_t touchEvent[CORVALINK_TOUCH_EVENT_LEN]);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorSwitchScreen(uint32_t screenIndex);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorRollback(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorBackHomePage(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRemoteBrightness(uint32_t brightness);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorAnnotation(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetCastAuth(uint32_t clientId, uint32_t actionType,
                                                                   uint32_t castAuthValue);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartDiagnosis(const CorvalinkDiagnosisHead *request);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStopDiagnosis(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartDiagnosisFileTransfer(const char *filePath);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartP2pDiscover(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStopP2pDiscover(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkDealSurfaceInfo(uint32_t first, int32_t second, const char *text,
                                                                       uint32_t textLen);

/* ---- Configuration --------------------------------------------------------------------------- */

CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetPolicy(const SharePolicy *policy);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkKeySetPolicyCfg(const SharePolicy *policy);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetpolicy(SharePolicy *policy);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetAudioCapability(const CorvalinkAudioCapability *cap);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetVideoCapability(const CorvalinkVideoCapability *cap);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetTransparentWindow(uintptr_t window, uint32_t enable);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetTls(const CorvalinkTlsSettings *tls);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetDeviceType(uint32_t deviceType);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetDisplayScreen(uint32_t screen);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientSetDisplayScreenCfg(uint32_t screen);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetStartSharingInfo(const CorvalinkStartSharingInfo *info);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetScreenInfo(const CorvalinkScreenInfo *screen,
                                                                     const CorvalinkRealScreenInfo *realScreen);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetDeviceOSType(uint32_t osType);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetSystemInfo(const CorvalinkSystemInfo *info);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetVideoCallback(uint32_t flag);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetAudioCallback(CorvalinkAudioDataCallback callback);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetSdkVersion(char *buffer, uint32_t size);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorRegitsterDataToKey(uint32_t flag);

/* ---- Calls into other parts of the engine ------------------------------------------------------ */

CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkResolveIP(const char *code, const char *host, uint32_t port);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetShareStatus(uint32_t *status);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetByomStatus(uint32_t *status);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetConfStatus(uint64_t *state);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetACTransmitID(char *buffer, uint32_t size);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetIsSupportH264HW(uint32_t *support);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetIsSupportHardEncoder(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetHardEncoder(uint32_t mode);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetIsSupportMouseShape(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetMouseShape(uint32_t shape);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetScreenCaptureInfo(void *screenList);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSnapshotScreen(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartUltrasoundScan(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStopUltrasoundScan(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkIsSupportUltrasoundScan(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetNetworkMode(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetNearbySearch(uint32_t flag);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetNetWorkMode(uint32_t mode);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkCancelHandleCheckTlsFailed(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorRequestIFrame(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorRequestResetMilticast(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkMirrorRequestSyncServerAbility(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkGetCastClientAuthList(void);
/* The platform's log upload: a is the phone number's text (b and c the trust and update flags),
 * then a, b and c the phone number, the verification code and the file name; texts are passed
 * by their address, which needs a pointer-wide argument. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkApplyArdenhallVerifyCode(uintptr_t a, uint32_t b, uint32_t c);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkStartArdenhallUploadLog(uintptr_t a, uintptr_t b, uintptr_t c);
/* Sends a diagnosis file to the room device (login, upload location, upload, logout): record is
 * the 1416-byte upload request, result receives the result code and the last HTTP status. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t UploadDiagnosisFile(void *record, uint32_t *result);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkUpdateCertificate(void);

/* ---- The application channel to the room device --------------------------------------------- */

#define CORVALINK_APP_NAME_LEN 128u
#define CORVALINK_APP_MSG_MAX_LEN 4096u
/* An application's name on the channel, passed by value. */
typedef struct CorvalinkAppTableKey {
    char name[CORVALINK_APP_NAME_LEN];
} CorvalinkAppTableKey;
/* A message handed to a registered application; its layout belongs to the channel. */
typedef struct CorvalinkAppMsg CorvalinkAppMsg;
typedef uint32_t (*CorvalinkAppMsgCallback)(uint32_t sessionId, CorvalinkAppMsg *msg);

/* 0 posted; 1 invalid arguments or no channel in this build. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t VyraChannelRegisterApp(CorvalinkAppTableKey key,
                                                                     CorvalinkAppMsgCallback callback);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t VyraChannelUnRegisterApp(CorvalinkAppTableKey key);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t VyraChannelSendMsg(uint32_t sessionId, const uint8_t *msg, uint32_t length);
/* Asks for the session of the application of that name: the channel's thread later writes
 * {1, session id} to result (two words) when it has one and leaves it untouched otherwise, so
 * result must stay valid until the channel has handled the request. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t VyraChannelGetSessionList(CorvalinkAppTableKey key, uint32_t *result);

/* ---- Reverse control by the room device ------------------------------------------------------ */

/* Told every second while reverse control runs: 0 no presentation fills the shared screen, 1 a
 * presentation program does, 2 a slide show the device's pen can annotate. */
typedef void (*ProjectionPresentationStateCallback)(uint32_t appType, uint32_t reserved);
/* Once at the library's start-up. */
CORVALINK_DATA_PROJECTION_CLIENT_API void ProjectionClientReverseCtrlInit(ProjectionPresentationStateCallback callback);
/* At the library's end (stops it first); 0. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientReverseCtrlUninit(void);
/* The device granted the share: its input events are played on the desktop from now on. */
CORVALINK_DATA_PROJECTION_CLIENT_API void ProjectionClientReverseCtrlStart(void);
/* The share ended: no more input is played, and what the device held is released; the timer
 * layer's result. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientReverseCtrlStop(void);
/* One input event of the device (control message 36102, at most 204 bytes); always 0. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientReverseCtrlNotify(const uint8_t *data, uint32_t len);
/* The pen type seen on the cursor now (0 a pen, 1 a wide mark or no detector, 3 none, 4 a
 * medium mark). */
CORVALINK_DATA_PROJECTION_CLIENT_API int32_t ProjectionClientCheckPenType(void);
/* 0. */
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t ProjectionClientReverseCtrlSetMouseHide(void);

/* ---- Exports without effect ------------------------------------------------------------------------ */

CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSendVideoData(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSendAudioData(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSetRegisterServices(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkReportPptStatus(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkSend4KSupport(void);
CORVALINK_DATA_PROJECTION_CLIENT_API uint32_t CorvalinkRegScreenDpiCallBack(CorvalinkScreenDpiCallback callback);

#ifdef __cplusplus
}
#endif

#endif /* CORVALINK_PROJECTION_CLIENT_H */
