/*
 * Inside the projection library: the frame record, the internal message record and its ids,
 * the event ids, the configuration record, the module log function and the calls that the
 * parts of the library make on each other.
 */
#ifndef PROJECTION_CLIENT_INTERNAL_H
#define PROJECTION_CLIENT_INTERNAL_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "corvalink_projection_client.h"
#include "corvalink_projection_records.h"
#include "vyra_os_msg.h"

/* ---- Names on the bus ------------------------------------------------------------------------ */

#define PROJECTION_PROC_NAME "dpClient"
#define PROJECTION_MAIN_TASK "dpCltProc"
#define PROJECTION_NOTIFY_TASK "dpCltNtf"
#define PROJECTION_NOTIFY_DEPTH 1024u
#define PROJECTION_SYNC_TIMEOUT_MS 5000u
#define PROJECTION_SEND_RESERVED 3u
#define PROJECTION_MSG_HEAD_WORD 2u /* the bus header word every projection send sets */

/* ---- The internal message record ---------------------------------------------------------------- */

struct ProjectionClientMsg {
    uint32_t msgId;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t value;
    uint32_t tag1;
    uint32_t len1;
    uint32_t param1;
    uint32_t tag2;
    uint32_t len2;
    uint32_t param2;
    uint32_t tag3;
    uint32_t len3;
    uint32_t param3;
    uint32_t tag4;
    uint32_t bodyLen;
    uint8_t body[];
};
#define PROJECTION_MSG_HEAD_LEN 60u
#define PROJECTION_MSG_SLACK 4u
#define PROJECTION_MSG_MAX_LEN 102400u
#define PROJECTION_MSG_MAX_BODY (PROJECTION_MSG_MAX_LEN - PROJECTION_MSG_HEAD_LEN - PROJECTION_MSG_SLACK)
#define PROJECTION_MSG_SIZE_ERR 0xFFFFFFFFu
static_assert(offsetof(ProjectionClientMsg, value) == 12, "value offset");
static_assert(offsetof(ProjectionClientMsg, param1) == 24, "param1 offset");
static_assert(offsetof(ProjectionClientMsg, param2) == 36, "param2 offset");
static_assert(offsetof(ProjectionClientMsg, param3) == 48, "param3 offset");
static_assert(offsetof(ProjectionClientMsg, bodyLen) == 56, "bodyLen offset");
static_assert(sizeof(ProjectionClientMsg) == PROJECTION_MSG_HEAD_LEN, "ProjectionClientMsg header size");

/* ProjectionClientApiMsg: the requests of task "dpCltProc". */
enum ProjectionClientApiMsg : uint32_t {
    PROJECTION_MSG_DISCOVER = 0,
    PROJECTION_MSG_CONNECT = 1,
    PROJECTION_MSG_DISCONNECT = 2,
    PROJECTION_MSG_PLAY = 3,
    PROJECTION_MSG_STOP = 4,
    PROJECTION_MSG_LATEST_VERSION = 5,
    PROJECTION_MSG_MIC_MUTE = 6,
    PROJECTION_MSG_CAMERA_MUTE = 7,
    PROJECTION_MSG_SPEAKER_VOLUME = 8,
    PROJECTION_MSG_LEAVE_CONF = 9,
    PROJECTION_MSG_SPEAKER_MUTE = 10,
    PROJECTION_MSG_END_CONF = 11,
    PROJECTION_MSG_SERVICE_STATUS = 12,
    PROJECTION_MSG_PRESENTATION_STATE = 13,
    PROJECTION_MSG_CLOSE_CONNECTION = 14,
    PROJECTION_MSG_REPORT_4K = 15,
    PROJECTION_MSG_MOUSE_SHAPE = 16,
    PROJECTION_MSG_RECONNECT = 17,
    PROJECTION_MSG_SET_TOKEN = 18,
    PROJECTION_MSG_START_REVERSE = 19,
    PROJECTION_MSG_STOP_REVERSE = 20,
    PROJECTION_MSG_BIND_RENDER = 21,
    PROJECTION_MSG_UPDATE_RENDER = 22,
    PROJECTION_MSG_UNBIND_RENDER = 23,
    PROJECTION_MSG_MIRROR_TOUCH = 24,
    PROJECTION_MSG_MIRROR_SWITCH_SCREEN = 25,
    PROJECTION_MSG_MIRROR_ROLLBACK = 26,
    PROJECTION_MSG_MIRROR_HOME = 27,
    PROJECTION_MSG_BRIGHTNESS = 28,
    PROJECTION_MSG_ANNOTATION = 29,
    PROJECTION_MSG_ANNOTATION_STATE = 30,
    PROJECTION_MSG_CAST_AUTH = 32,
    PROJECTION_MSG_UNINIT = 33,
    PROJECTION_MSG_MULTICAST_DETECT = 34,
    PROJECTION_MSG_START_DIAGNOSIS = 35,
    PROJECTION_MSG_STOP_DIAGNOSIS = 36,
    PROJECTION_MSG_DIAGNOSIS_FILE = 37,
    PROJECTION_MSG_START_P2P = 38,
    PROJECTION_MSG_STOP_P2P = 39,
    PROJECTION_MSG_SURFACE_INFO = 40,
    PROJECTION_MSG_SUBSCRIBER = 41,
    PROJECTION_MSG_REFUSE_SHARE = 42,
    PROJECTION_MSG_ID_COUNT = 43
};

/* Handlers of task "dpCltProc": (id, body, body length); id 33 also gets the bus message. */
typedef uint32_t (*ProjectionClientMsgHandler)(uint32_t msgId, const uint8_t *body, uint32_t bodyLen);
typedef uint32_t (*ProjectionClientSyncMsgHandler)(uint32_t msgId, const uint8_t *body, uint32_t bodyLen,
                                                   TagMsgBlock *msg);
/* Failure codes of 502 and above report nothing. */
#define PROJECTION_FAIL_CODE_SILENT 502u

/* Bodies of the requests. */
struct ProjectionDiscoverBody {
    char code[CORVALINK_CODE_LEN];
    uint32_t port;
    char host[CORVALINK_HOST_LEN];
};
static_assert(offsetof(ProjectionDiscoverBody, host) == 68, "discover host offset");
#define PROJECTION_DISCOVER_BODY_LEN 328u
static_assert(sizeof(ProjectionDiscoverBody) == PROJECTION_DISCOVER_BODY_LEN, "discover body size");

struct ProjectionConnectBody {
    char password[CORVALINK_PASSWORD_LEN];
    uint32_t addrNum;
    uint32_t port;
    char addr[CORVALINK_MAX_DEV_ADDR][CORVALINK_ADDR_TEXT_LEN];
};
#define PROJECTION_CONNECT_BODY_LEN 1160u
static_assert(sizeof(ProjectionConnectBody) == PROJECTION_CONNECT_BODY_LEN, "connect body size");

#define PROJECTION_UPLOAD_URL_LEN 256u
#define PROJECTION_UPLOAD_CA_LEN 512u
#define PROJECTION_UPLOAD_EMPTY_LEN 130u
#define PROJECTION_UPLOAD_PATH_LEN 512u
#define PROJECTION_UPLOAD_TIMEOUT_MS 30000u
struct ProjectionUploadRecord {
    char serverUrl[PROJECTION_UPLOAD_URL_LEN];
    char caDir[PROJECTION_UPLOAD_CA_LEN];
    char unused[PROJECTION_UPLOAD_EMPTY_LEN];
    char filePath[PROJECTION_UPLOAD_PATH_LEN];
    uint32_t timeoutMs;
};
#define PROJECTION_UPLOAD_RECORD_LEN 1416u
static_assert(offsetof(ProjectionUploadRecord, timeoutMs) == 1412, "upload time-out offset");
static_assert(sizeof(ProjectionUploadRecord) == PROJECTION_UPLOAD_RECORD_LEN, "upload record size");

#define PROJECTION_SURFACE_HEAD_LEN 12u

/* ---- Events to the application (ProjectionNotifyEvent) ----------------------------------------------- */

enum ProjectionNotifyEvent : uint32_t {
    CORVALINK_ON_ERROR_NOTIFY = 0,
    CORVALINK_ON_CONNECTED = 1,
    CORVALINK_ON_DISCOVER_RESULT = 2,
    CORVALINK_ON_DISCONNECT_RESULT = 3,
    CORVALINK_ON_START_PLAY = 4,
    CORVALINK_ON_STOP_RESULT = 5,
    CORVALINK_ON_SERVICE_STATUS = 6,
    CORVALINK_ON_SET_MIC_MUTE = 7,
    CORVALINK_ON_SET_SPEAKER_VOLUME = 8,
    CORVALINK_ON_SET_SPEAKER_MUTE = 9,
    CORVALINK_ON_SET_CAMERA_MUTE = 10,
    CORVALINK_ON_LEAVE_CONF = 11,
    CORVALINK_ON_END_CONF = 12,
    CORVALINK_ON_UPDATE_MIC = 13,
    CORVALINK_ON_UPDATE_CAMERA = 14,
    CORVALINK_ON_UPDATE_VOLUME = 15,
    CORVALINK_ON_UPDATE_SPEAKER = 16,
    CORVALINK_ON_UPDATE_END = 17,
    CORVALINK_ON_VERSION_RESULT = 19,
    CORVALINK_ON_SHARE_STATUS = 20,
    CORVALINK_ON_CONF_AUX_STATE = 21,
    CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY = 23,
    CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY = 24,
    CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS = 26,
    CORVALINK_ON_WFD_CODE_LIST = 27,
    CORVALINK_ON_INIT_FINISH = 29,
    CORVALINK_ON_SCREEN_PLUGIN = 32,
    CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED = 33,
    CORVALINK_ON_SERVER_MOUSE_SUPPORT_NOTIFY = 34,
    CORVALINK_ON_ULTRASOUND_RESULT = 35,
    CORVALINK_ON_AUDIO_DEVICE_STATUS = 36,
    CORVALINK_ON_HARD_ENCODER_STATUS = 37,
    /* The control connection is being made again: param1 the tries that failed so far, 0 once
     * the device has answered a try and the session goes on. */
    CORVALINK_ON_CONNECTION_RETRY = 39,
    CORVALINK_ON_KEY_UPLOAD_LOG_SUPPORT = 100,
    CORVALINK_ON_KEY_BEGIN_PLAY = 101,
    CORVALINK_ON_KEY_CONNECTING = 102,
    CORVALINK_ON_KEY_DIAGNOSE_FINISH = 103,
    CORVALINK_ON_START_MIRROR_CONTROL = 200,
    CORVALINK_ON_STOP_MIRROR_CONTROL = 201,
    CORVALINK_ON_AUTHORIZE_NOTIFY = 202,
    CORVALINK_ON_CONNECT_RESULT = 203,
    CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY = 204,
    CORVALINK_ON_MIRROR_SCREEN_INDEX_NOTIFY = 205,
    CORVALINK_ON_MIRROR_BRIGHTNESS_NOTIFY = 206,
    CORVALINK_ON_MIRROR_ANNOTATION_STATE_NOTIFY = 207,
    CORVALINK_ON_MIRROR_SCREENSHOT_STATE_NOTIFY = 208,
    CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY = 209,
    CORVALINK_ON_MEDIA_CAPABILITY_RESULT = 302,
    CORVALINK_ON_BYOM_STATUS_NOTIFY = 305,
    CORVALINK_ON_RESOLVE_RESULT = 307,
    CORVALINK_ON_CAST_CLIENT_LIST = 308,
    CORVALINK_ON_CAST_AUTH_REPORT = 309,
    CORVALINK_ON_DECODE_FIRST_FRAME_NOTIFY = 310,
    CORVALINK_ON_MIRROR_TOOL_STATE = 311,
    CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY = 313,
    CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT = 314,
    CORVALINK_ON_LOG_UPLOAD_RESULT = 315,
    CORVALINK_ON_DIAGNOSIS_FILE_UPLOAD_RESULT = 316,
    CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY = 317,
    CORVALINK_ON_DEFAULT_SPEAKER_CHANGE_NOTIFY = 319
};

/* CorvalinkErrorStatus codes raised by the posters themselves. */
enum CorvalinkErrorStatus : uint32_t {
    CORVALINK_PLAY_WHEN_RECONNECT = 3,
    CORVALINK_ERR_TOKEN = 26,
    CORVALINK_CERT_CHECK_FAILED = 17,
    CORVALINK_PLAY_BAD_NETWORK = 31,
    CORVALINK_START_PLAY_BUT_MIRRORING = 33,
    CORVALINK_PLAY_BAD_NETWORK_DEV = 34,
    CORVALINK_PLAY_BAD_NETWORK_DEV4 = 35,
    CORVALINK_GET_SNAPSHOT_ERROR = 36,
    /* The device accepted the share but this computer could not open its picture (no screen
     * device, no encode stream): the failure is local, not the network's or the device's. */
    CORVALINK_SHARE_MEDIA_OPEN_FAILED = 43,
    /* The share goes on with its picture, without the computer's sound: its share microphone
     * cannot be had or its audio stream does not start. Not an end of anything. */
    CORVALINK_SHARE_AUDIO_UNAVAILABLE = 44,
    CORVALINK_MIRROR_WHEN_RECONNECT = 425
};

/* The error record some posters add to event 0: 260 zero bytes, then the code. */
struct ProjectionErrorRecord {
    uint8_t zero[260];
    uint32_t code;
};
static_assert(sizeof(ProjectionErrorRecord) == 264, "error record size");

#define PROJECTION_CERT_ISSUER_LEN 1624u
#define PROJECTION_DISCOVER_RESULT_LEN 1064u
#define PROJECTION_SCREEN_PLUG_LEN 32u
#define PROJECTION_CAST_AUTH_LEN 16u
static_assert(sizeof(CorvalinkCastAuthReport) == PROJECTION_CAST_AUTH_LEN, "cast permission report");

#define CAST_CLIENT_NAME_LEN 128u
struct CastClientInfo {
    uint32_t clientId;
    char clientName[CAST_CLIENT_NAME_LEN];
    int32_t clientType;
    int32_t castAuthValue;
    int32_t castAuthValueCopy;
    uint32_t serviceStatus;
};
static_assert(sizeof(CastClientInfo) == 148, "CastClientInfo size");

/* The log-upload verify-code result record. */
struct LogUploadVerifyCodeResult {
    uint32_t errCode;
    char user[256];
    char issuer[256];
    char notBefore[32];
    char notAfter[32];
    uint8_t isOverDue;
};

/* ---- The frame ---------------------------------------------------------------------------------------- */

struct ClientGlbMngr {
    uint32_t moduleType;
    pthread_t msgThread;
    std::atomic<uint32_t> bIsRuning;
    pthread_t mainThread;
    std::atomic<uint32_t> bIsMainInit;
    pthread_t notifyThread;
    std::atomic<uint32_t> bIsNotifyInit;
    std::atomic<NotifyCallback> callback;
    char appInfo[2][CORVALINK_APP_TEXT_LEN];
    std::atomic<uint32_t> bIsClosing;
    std::atomic<uint8_t> moduleInitBits;
};

ClientGlbMngr *ProjectionClientGetGlbMngr(void);
uint32_t ProjectionClientGetModuleType(void);
void ProjectionClientSetModuleInitBit(uint8_t bit);
uint32_t ProjectionClientUninit(void);
uint32_t ProjectionClientDispatchMsg(TagMsgBlock *msg);
int AirClientPorcessKSOPMsg(TagMsgBlock *msg);
int ProjectionClientNotifyMsgProc(TagMsgBlock *msg);
uint32_t ProjectionClientOsMsgAsynSend(const void *record, uint32_t len, const char *sendTask, uint32_t sendWord,
                                       const char *recvTask, uint32_t recvWord);
uint32_t ProjectionClientOsMsgSynSend(const void *record, uint32_t len, const char *sendTask, uint32_t sendWord,
                                      const char *recvTask, uint32_t recvWord);
void ProjectionClientDevmNotify(uint32_t cbId, uint32_t param1, uint32_t param2, void *data);
void ProjectionClientNetworkChangeCallBack(uint32_t cbId, uint32_t ipExisted, uint32_t type, void *info);
/* The application's callback of the current frame, or null. */
NotifyCallback ProjectionClientGetAppCallback(void);
/* Copies the two application texts into the frame and the client name into the configuration. */
uint32_t ProjectionClientStoreAppInfo(const CorvalinkAppInfo *appInfo);

/* Shorthands of the sender for the two tasks (no sender or receiver word, asynchronous). */
uint32_t ProjectionClientPostRequest(uint32_t msgId, uint32_t param1, const void *body, uint32_t bodyLen,
                                     uint32_t logFlag);
uint32_t ProjectionClientPostEvent(uint32_t eventId, uint32_t param1, uint32_t param2, uint32_t param3,
                                   const void *data, uint32_t dataLen, uint32_t logFlag);

/* ---- Configuration ------------------------------------------------------------------------------------ */

#define CFG_NAME_LEN 256u
#define CFG_VERSION_LEN 128u

struct ProjectionLocalVideoCaps {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t valid;
};

struct ProjectionMirrorCaps {
    uint32_t codec;
    uint32_t profile;
    uint32_t level;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bandwidth;
    uint32_t fec;
};

struct ProjectionByomCaps {
    uint32_t videoCodec;
    uint32_t videoProtocol;
    uint32_t videoProfile;
    uint32_t videoLevel;
    uint32_t videoWidth;
    uint32_t videoHeight;
    uint32_t videoFrameRate;
    uint32_t videoFec;
    uint32_t audioCodec;
    uint32_t audioSampleRate;
    uint32_t audioOpus;
    uint32_t audioFec;
    uint32_t netAdaptation;
};

struct ProjectionAudioSettings {
    uint32_t codec;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t enable;
};

struct ProjectionClientGlbCfg {
    uint32_t httpsConnectWaitMs;
    char acAirCltName[CFG_NAME_LEN];
    char acAirCltVersion[CFG_VERSION_LEN];
    char acDeviceType[CFG_NAME_LEN];
    char acDeviceTypeExt[CFG_NAME_LEN];
    char osDeviceTypeExt[CFG_NAME_LEN];
    uint32_t shareQuality;
    uint32_t audioSwitch;
    uint32_t isCompatibility;
    uint8_t audioCapability[16];
    uint8_t videoCapability[16];
    char caDir[CORVALINK_TLS_PATH_LEN];
    char tlsSecondPath[CORVALINK_TLS_PATH_LEN];
    char tlsThirdPath[CORVALINK_TLS_PATH_LEN];
    char tlsShortText[CORVALINK_TLS_TEXT_LEN];
    uint32_t verifyMode;
    uint32_t tlsFurtherWord;
    uintptr_t transparentWindow;
    uintptr_t shareWindow;
    uint32_t shareType;
    uint32_t displayScreen;
    uint32_t screenNum;
    CorvalinkScreenInfo screenInfo;
    CorvalinkRealScreenInfo realScreenInfo;
    uint32_t byomMediaCapFlag;
    pthread_mutex_t capsWaitLock;
    pthread_cond_t capsWaitCond;
    uint32_t mediaSideWord;
    uint32_t devOSType;
    ProjectionAudioSettings audioSend;
    ProjectionAudioSettings audioRecv;
    ProjectionByomCaps byomCaps;
    std::atomic<uint32_t> VerifyResult; /* the TLS check of the HTTPS session, read by the connect sequence */
    uint32_t hardEncoderMode;
    uint8_t frameRateMode;
    uint16_t frameRate;
    uint32_t mouseShape;
    ProjectionLocalVideoCaps localVideoCaps;
    uint32_t mediaCapReceived;
    uint32_t mirrorAuthorisation;
    uint32_t mirrorCapValid;
    ProjectionMirrorCaps mirrorCaps;
    uint32_t videoCallbackFlag;
    CorvalinkAudioDataCallback audioDataCallback;
    /* the encode size and rate of the last encode decision, and the share stream options */
    uint32_t encodeWidth;
    uint32_t encodeHeight;
    uint32_t encodeFrameRate;
    int32_t fecMode;
    uint32_t netAteEnable;
    uint32_t displayMode;
    uint32_t mouseCapFlag;  /* the device sends the mouse pointer as a stream of its own */
    uint32_t mouseMaxFps;
};

#define CFG_DEFAULT_WAIT_MS 9000u
#define CFG_DEFAULT_CLIENT_NAME "appclient default"
#define CFG_DEFAULT_VERSION "3.2"
#define CFG_PLATFORM_VARIANT 0u

ProjectionClientGlbCfg *ProjectionClientGetGlbCfg(void);
uint32_t ProjectionClientCfgInit(void);
void ProjectionClientFreeCfg(void);
/* The audio send and receive settings as a session starts with them: Opus, one channel, 48 kHz,
 * on. Set when the configuration is made and again after each disconnect. */
void ProjectionClientResetAudioSettings(ProjectionClientGlbCfg *cfg);
void ProjectionClientSetClientName(const char *name, uint32_t len);
uint32_t ProjectionClientGetDisplayScreenId(void);
void ProjectionClientSetScreenNum(uint32_t count);
void ProjectionClientUpdateLocalVideoCaps(uint32_t force);
/* A copy of the local video limits (all zero without a configuration). */
ProjectionLocalVideoCaps ProjectionClientGetLocalVideoCaps(void);
uint32_t ProjectionClientGetIsSupportMouseShape(void);
const char *ProjectionClientPlatformDeviceType(uint32_t variant);

/* ---- Logging and masking --------------------------------------------------------------------------------- */

#define PROJECTION_LOG_ERROR 1u
#define PROJECTION_LOG_WARNING 2u
#define PROJECTION_LOG_INFO 3u
#define PROJECTION_LOG_DEBUG 4u
#define PROJECTION_LOG_LINE_LEN 1024u

#define PROJECTION_LOG_CLIENT_NAME "DpClient"
#define PROJECTION_LOG_NAME "DataProjectionClient.log"
#define PROJECTION_LOG_MAX_SIZE 512u
#define PROJECTION_LOG_FILE_NUM 6u
#define PROJECTION_LOG_FILE_SIZE 3145728u
#define PROJECTION_LOG_PARAM_PATH_LEN 226u

struct ProjectionLogParam {
    uint32_t level;
    uint32_t fileSize;
    uint32_t fileNum;
    char path[PROJECTION_LOG_PARAM_PATH_LEN];
};

uint32_t InitLogPrint(void);
uint32_t SetProjectionClientLog(const ProjectionLogParam *param);
void ProjectionClientLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
uint32_t ProjectionClientMaskAddressForLog(const char *addr, uint32_t len, char *out, uint32_t outSize);
uint32_t ProjectionClientMaskCodeForLog(const char *code, uint32_t len, char *out, uint32_t outSize);
uint32_t ProjectionClientClassifyAddress(const char *text);

#define PC_LOG(level, ...) ProjectionClientLogPrint((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define PC_LOGE(...) PC_LOG(PROJECTION_LOG_ERROR, __VA_ARGS__)
#define PC_LOGW(...) PC_LOG(PROJECTION_LOG_WARNING, __VA_ARGS__)
#define PC_LOGI(...) PC_LOG(PROJECTION_LOG_INFO, __VA_ARGS__)
#define PC_LOGD(...) PC_LOG(PROJECTION_LOG_DEBUG, __VA_ARGS__)

/* ---- JSON and text helpers ------------------------------------------------------------------------------- */

namespace Json {
class Value;
}
uint32_t ProjectionClientJsonGetString(const Json::Value &obj, const char *key, uint32_t keyLen, char *buf,
                                       uint32_t bufSize);
uint32_t ProjectionClientJsonGetInt(const Json::Value &obj, const char *key, uint32_t keyLen, uint32_t *out);
uint32_t ProjectionClientJsonGetBool(const Json::Value &obj, const char *key, uint32_t keyLen, uint32_t *out);
bool ProjectionClientCheckJsonText(const char *text, uint32_t len);
const char *ProjectionClientHttpsResponseName(uint32_t type);
#define PROJECTION_JSON_TEXT_MAX 8192u

/* ---- Notifications --------------------------------------------------------------------------------------- */

uint32_t ProjectionClientNotifyErrorStatus(uint32_t code);
uint32_t ProjectionClientNotifyInitFinish(void);
uint32_t ProjectionClientNotifyDiscoverResult(uint32_t status, const void *record, uint32_t eventId);
uint32_t ProjectionClientNotifyConferenceUpdate(const void *record, uint32_t len);
uint32_t ProjectionClientNotifyConferenceSetResult(const void *record, uint32_t len);
uint32_t ProjectionClientNotifyConferenceStatus(const void *record, uint32_t len);
uint32_t ProjectionClientNotifyConfAuxState(uint32_t confState, uint32_t auxState);
uint32_t ProjectionClientNotifyDisconnect(uint32_t reason, uint32_t second);
uint32_t ProjectionClientNotifyStartPlay(void);
uint32_t ProjectionClientNotifyStopPlay(void);
uint32_t ProjectionClientNotifyShareStatus(uint32_t srvStatus, uint32_t reason);
uint32_t ProjectionClientNotifyConnectionRetry(uint32_t failedTries);
uint32_t ProjectionClientNotifyAuxResult(uint32_t result, uint32_t reason);
uint32_t ProjectionClientNotifyTokenResult(uint32_t result);
uint32_t ProjectionClientNotifyVersionResult(uint32_t result, const char *text, uint32_t len);
uint32_t ProjectionClientNotifyMouseFeature(uint32_t feature);
uint32_t ProjectionClientNotifyMouseStyle(uint32_t style);
uint32_t ProjectionClientNotifyByomStatus(uint32_t status);
uint32_t ProjectionClientNotifyRemoteDevCapabilitys(const void *data, uint32_t len);
uint32_t ProjectionClientNotifyByomErrorReason(uint32_t reason);
uint32_t ProjectionClientNotifyCertCheckFailed(const void *issuer);
uint32_t ProjectionClientNotifyPlayWhenReconnect(void);
uint32_t ProjectionClientNotifyPlayBadNetwork(void);
uint32_t ProjectionClientNotifyStartPlayButMirroring(void);
uint32_t ProjectionClientNotifyMirrorWhenReconnect(void);
uint32_t ProjectionClientNotifyShareMediaOpenFailed(void);
uint32_t ProjectionClientNotifyShareAudioUnavailable(void);
uint32_t ProjectionClientNotifyPlayBadNetworkDevice(uint32_t kind);
uint32_t NotifyCorvalinkKeyAppIsSupportUploadLog(uint32_t flag);
uint32_t NotifyCorvalinkKeyAppConnectSuccess(void);
uint32_t NotifyCorvalinkKeyAppBeginStartPlay(void);
uint32_t NotifyCorvalinkKeyAppConnecting(void);
uint32_t NotifyCorvalinkKeyDiagnoseFinish(void);
/* Event 33: a CorvalinkSnapshotInfo head (its picture pointer not used) followed by the picture's
 * dataLen bytes, param2 the picture's length; a null or empty picture reports error 36. */
uint32_t ProjectionClientNotifySnapshotResult(uint32_t type, const CorvalinkSnapshotInfo *picture);
uint32_t ProjectionClientNotifyScreenPlugin(const void *record);
/* Event 35: the 68-byte CorvalinkUltrasoundResult. */
uint32_t ProjectionClientNotifyUltrasoundScanResult(const CorvalinkUltrasoundResult *result);
uint32_t ProjectionClientNotifyCastAuth(const void *report);
uint32_t ProjectionClientNotifyStartMirrorControl(const void *data, uint32_t len, uint32_t result);
uint32_t ProjectionClientNotifyStopMirrorControl(uint32_t result, uint32_t reason);
uint32_t ProjectionClientNotifyAuthorize(uint32_t result, uint32_t reason);
uint32_t ProjectionClientNotifyMirrorConnectResult(uint32_t result, uint32_t reason);
/* Event 204: the CorvalinkMirrorStatus record. */
uint32_t ProjectionClientNotifyMirrorControlStatus(const CorvalinkMirrorStatus *status);
uint32_t ProjectionClientNotifyDecodeFirstFrame(void);
uint32_t ProjectionClientNotifyMirrorToolState(uint32_t state);
/* Event 209: the tool bar's JSON text with its zero. */
uint32_t ProjectionClientNotifyMirrorToolbarStatus(const char *json);
uint32_t NotifyAudioDeviceStatus(uint32_t available, const char *name);
uint32_t ProjectionClientNotifyHardEncoderStatus(uint32_t available);
uint32_t ProjectionClientNotifyDiagnosisResult(const char *json);
uint32_t NotifyLogUploadVerifyCodeResult(const LogUploadVerifyCodeResult *result);
uint32_t NotifyLogUploadResult(uint32_t result);
uint32_t NotifyDiagnosisFileUploadResult(uint32_t result);
uint32_t NotifyDecDisplayAbnormal(const char *text, uint32_t len);
uint32_t ProjectionClientNotifySubscriber(uint32_t eventId, const char *text, uint32_t len);
uint32_t ProjectionClientNotifyCastClientList(const char *json, uint32_t len);

/* ---- The control-connection manager (the fields the core reads and writes) --------------------------------- */

#define PROJECTION_TRANSMIT_ID_LEN 68u
struct ProjectionClientTcpGlbMngr;
ProjectionClientTcpGlbMngr *ProjectionClientGetTcpClientGlbMngr(void);
uint32_t ProjectionClientTcpInit(void);
void ProjectionClientTcpUninit(void);
uint32_t GetServStatus(uint32_t *status);
uint32_t ProjectionClientTcpGetConfAux(uint32_t *confState, uint32_t *auxState);
/* Stores new states; 1 when they differ from the stored ones. */
uint32_t ProjectionClientTcpSwapConfAux(uint32_t confState, uint32_t auxState);
uint32_t ProjectionClientTcpGetTransmitId(char *buf, uint32_t size);
uint32_t ProjectionClientTcpGetByomStatus(uint32_t *status);
void ProjectionClientTcpSetMirrorToKey(uint32_t flag);
void ProjectionClientRegisterByomStatusCallback(void);
uint32_t ProjectionClientIsByomUsable(void);
uint32_t ProjectionClientGetAirStatus(void);
/* The cast-client list with its complete flag; the reader thread and the dispatcher both
 * change it, so it has a lock of its own. */
struct CastClientList {
    std::mutex lock;
    std::vector<CastClientInfo> clients;
    bool complete = true;
    /* Entries of the list being collected that were only counted: past the most records a
     * posted list can hold. The posted list tells the application how many were left out. */
    uint32_t dropped = 0;
};
/* The most records a posted list can hold: the styled text of a full list of the shortest records
 * still fits the largest event body the application receives. A list of longer names is cut
 * further, to what fits, when it is posted. */
size_t ProjectionClientCastListRecordsMax(void);
CastClientList *ProjectionClientTcpCastList(void);
uint32_t ProjectionClientSendCastClientListRequest(void);
#define PROJECTION_AIR_STATUS_SHARING 5u

/* ---- The HTTPS session record and the look-up client --------------------------------------------------------- */

uint32_t ProjectionClientHttpsInit(void);
void ProjectionClientHttpsUninit(void);
/* The device address of the HTTPS session; 1 without a session record. */
uint32_t ProjectionClientHttpsGetDeviceAddr(char *buf, uint32_t size);
uint32_t ProjectionClientEuaInit(void);
void ProjectionClientEuaUninit(void);
uint32_t ProjectionClientCodeResolveIP(const char *code, const char *host, uint32_t port);
/* The same, with the addresses the code stands for written to result (never null). */
uint32_t ProjectionClientCodeResolveInto(const char *code, const char *host, uint32_t port, DiscoverResult *result);
uint32_t ProjectionClientDownloadCaBundle(void);

/* ---- Request handlers of the other parts of the engine -------------------------------------------------------- */

uint32_t ProjectionClientDiscoverProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientConnectProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientDisconnectProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientPlayProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientStopProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientLatestVersionProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientConfCtrlSetProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientConfStatusProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientPresentationStateProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientCloseConnectionProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientReport4KProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientMouseShapeProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientReconnectProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientSetTokenProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientCastAuthProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientMulticastDetectProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientStartDiagnosisProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientStopDiagnosisProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientP2pProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientSurfaceInfoProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientSubscriberProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientRefuseShareProc(uint32_t id, const uint8_t *body, uint32_t len);
uint32_t ProjectionClientUninitProc(uint32_t id, const uint8_t *body, uint32_t len, TagMsgBlock *msg);

/* ---- The media side (media, mirroring and BYOM) ------------------------------------------------------------- */

typedef void (*ProjectionRealTimeReportCallback)(void);
typedef void (*ProjectionMirrorStatusCallback)(uint32_t status);
uint32_t ProjectionClientInitMedia(void);
void RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback);
void ProjectionClientSetAirBasicCallback(CorvalinkScreenSizeCallback callback);
uint32_t ProjectionClientStartScreenSizeTimer(void);
void ProjectionClientStopScreenSizeTimer(void);
uint32_t ProjectionClientInitMediaService(void);
void ProjectionClientUninitMediaService(void);
/* While set, the system refuses the thread the media start registers its events from (tests). */
void ProjectionClientSeamRefuseRegistrarThread(bool refuse);
void ProjectionMirrorRegitsterStatus(ProjectionMirrorStatusCallback callback);
uint32_t TransInitFlowManagers(void);
uint32_t MEDIA_GetIsSupportH264HW(uint32_t *support);
uint32_t ProjectionClientIsSupportH264HardEncode(void);
uint32_t ProjectionClientCapGetScreenInfo(void *screenList);
uint32_t ProjectionClientCapSnapshotScreen(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t SwitchUltrasoundScan(uint32_t on);
void MirrorRequestIFrame(void);
void MirrorCastResetMulticat(void);
void MirrorSyncServerAbility(void);
uint32_t ProjectionClientSwitchDisplayScreen(void);
uint32_t ProjectionClientCreateStreamFromDevice(void);
void ProjectionClientFreeDisplayStream(void);
uint32_t ProjectionClientStartMediaStream(uint32_t kind);
uint32_t ProjectionClientStopMediaStream(uint32_t kind);
uint32_t ProjectionClientActiveByomAudioShare(uint32_t on);
uint32_t ProjectionClientByomDriverInit(void);
uint32_t ProjectionClientScreenMouseShapeFlag(uint32_t screenId);
/* BYOM virtual devices, streams and receive bandwidth; mirror requests of the trust answers. */
uint32_t ProjectionVDevCameraStatus(void);                /* the virtual camera is active above 1 */
void ProjectionVDevSetCameraState(uint32_t state);        /* 3 placeholder, 4 device picture */
uint32_t ProjectionVDevGetCameraState(void);
uint32_t ProjectionVDevDisableCamera(void);
void ProjectionVDevEnableAll(void);
uint32_t ProjectionClientOpenByomChannel(uint32_t kind);
uint32_t ProjectionClientStopByomStream(uint32_t kind);
struct ByomRecvParams;
/* The BYOM parameters of an open as the media component keeps them for the BYOM streams. */
void WriteByomCapsParam(const ByomRecvParams *params);
uint32_t AirCM_SetByomCommonCaps(void);
uint32_t ProjectionClientFreeVirtualStreams(void);
uint32_t CreatAndStartVirtualDisplayStream(void);
uint32_t CreateAndStartVirtualPicStream(void);
void SetDefaultImage(void);
uint32_t CreateAudioShareStream(void);
/* Received packets and loss percentage of the BYOM camera stream; 1 without statistics. */
uint32_t ProjectionClientByomCameraStatistics(uint32_t *totalPackets, uint32_t *lossPercent);
/* The receive bandwidth for a loss percentage: written only when the level changes. */
uint32_t FlowCtrlBandWidthCalc(uint32_t lossPercent, uint32_t *bandwidth);
/* Starts the bandwidth machine at the bandwidth (kbit/s) the session begins with. */
uint32_t TransActiveBandWidthCtrl(uint32_t bandwidth);
/* Asks the device for this receive bandwidth of the BYOM camera (RTCP TMMBR). */
uint32_t ProjectionClientRequestByomBandwidth(uint32_t bandwidth);
uint32_t ProjectionClientSendImageCtlBoardReq(uint32_t command);
void ProjectionClientNotifyErrorReason(uint32_t reason);
void ProjectionClientDeleteMirrorChannel(void);
uint32_t MirrorDealSurfaceInfo(const uint8_t *info, uint32_t len);
/* The virtual camera's activity as a test wants it (the build has no virtual devices). */
void ProjectionClientSeamSetVDevCameraStatus(uint32_t status);
/* Handlers of the mirroring requests (19 to 30). */
uint32_t ProjectionClientMirrorRequestProc(uint32_t id, const uint8_t *body, uint32_t len);
void *ProjectionClientGetAirBasicBlock(void);
/* The BYOM media block; null before the media service was reached. */
void *ProjectionClientGetByomBasicBlock(void);
/* The virtual camera stream of the BYOM block is created and freed on "dpCltProc" and freed by a
 * camera unplug on the media-control service's notification thread: work on its id runs under the
 * block's lock (1 without the block). */
uint32_t ProjectionClientWithVirtualCameraStream(const std::function<uint32_t(uint32_t &streamId)> &work);
/* Stops and frees it (0 when there is none); 1 when the block is missing or a step failed. */
uint32_t ProjectionClientStopAndFreeVirtualCameraStream(void);
void ProjectionClientGetAirBasic(void **out);

/* ---- The extensions side (reverse control, Wi-Fi Direct, channel, diagnosis) ------------------------------- */

void ProjectionClientWfdInit(void);
uint32_t ProjectionClientChannelInit(void);
void ProjectionClientChannelUninit(void);
uint32_t VyraChannelUpdateCa(uint32_t verifyMode, const char *caDir, uint32_t len);
uint32_t ProjectionClientDiagnosisInit(void);
/* The device-management platform's log upload through the network-management service: the
 * verification code for a phone number, then the upload with the code received. */
uint32_t ApplyArdenhallVerifyCode(const char *phoneNumber, uint8_t needTrustCert, uint8_t needUpdateCert);
uint32_t StartArdenhallUploadLog(const char *phoneNumber, const char *verifyCode, const char *fileName);
uint32_t ProjectionClientWfdGetNetworkMode(void);
uint32_t ProjectionClientWfdSetNearbySearch(uint32_t value);
uint32_t ProjectionClientWfdSetNetworkMode(uint32_t value);
void ProjectionClientWfdUnconnect(void);
void ProjectionClientWfdResumeWatcher(void);
/* Stops Wi-Fi Direct's workers; Uninit also waits for them and unloads the client. */
void ProjectionClientWfdStop(void);
void ProjectionClientWfdUninit(void);
/* The Wi-Fi Direct link dropped and its device watcher resumed (both of the above). */
void ProjectionClientDropWifiDirect(void);
uint32_t NetworkGetLocalAddresses(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count);
uint32_t ProjectionClientDiagnosisFileProc(uint32_t id, const uint8_t *body, uint32_t len);
/* The diagnosis manager's start and stop. */
uint32_t ProjectionClientDiagnosisStart(const uint8_t *params, uint32_t len);
uint32_t ProjectionClientDiagnosisStop(void);

/* ---- Seams for the tests (never exported) --------------------------------------------------------------------- */

typedef void (*ProjectionClientSleepFunc)(uint32_t ms);
/* Every sleep of the frame (start-up waits and polls, teardown pauses) goes through this. */
void ProjectionClientSeamSetSleep(ProjectionClientSleepFunc fn);
/* A sleep of the frame (through the seam above). */
void ProjectionClientFrameSleep(uint32_t ms);
/* Replaces the handler of one request id (null restores the built-in one). */
void ProjectionClientSeamSetHandler(uint32_t msgId, ProjectionClientMsgHandler fn);
/* Sees each message the main task drops for the second byte of its id (the key application's
 * messages), as the bus delivered it; null stops it. */
typedef void (*ProjectionClientDroppedWatch)(const TagMsgBlock *msg);
void ProjectionClientSeamSetDroppedWatch(ProjectionClientDroppedWatch fn);
/* The frame with the application's callback, without the threads and sessions a start makes. */
uint32_t ProjectionClientSeamInitFrame(const CorvalinkAppInfo *appInfo, NotifyCallback callback);
/* Makes the main task's initialisation fail at its first step after registering. */
void ProjectionClientSeamFailMainInit(uint32_t fail);
typedef void (*ProjectionClientLogTap)(uint32_t level, const char *file, uint32_t line, const char *text);
void ProjectionClientLogSeamSetTap(ProjectionClientLogTap tap);
/* The custom-log entry that the next log set-up asks for. */
void ProjectionClientLogSeamGetEntry(uint32_t *fileNum, uint32_t *fileSize);
void ProjectionClientLogSeamResetEntry(void);
/* Empties the cast-client list and sets its complete flag (as at load). */
void ProjectionClientSeamResetCastList(void);

#endif /* PROJECTION_CLIENT_INTERNAL_H */
