/*
 * The SDK's vocabulary: the records passed between the application and the controller or its
 * event handler, the enumerations and the controller's own result codes. Texts are byte strings
 * whose limits come from the fixed buffers of the projection library behind the controller.
 */
#ifndef CORVALINK_SDK_TYPES_H
#define CORVALINK_SDK_TYPES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "corvalink_inner_controller.h"
#include "corvalink_projection_client.h" /* the application channel's key and message */

/* The projection library's capability record, handed to the application unchanged. */
struct RemoteDeviceCapabilitys;

/* The records live in the SDK's namespace: some of their names (LogInfo, SharePolicy) are
 * also names of the projection library's own C records. */
namespace device {
namespace vyra {

/* Results the controller produces itself; other results are the projection library's own. */
enum CorvalinkReturnCode {
    CORVALINK_SUCCESS = 0,
    CORVALINK_LENGTH_ERROR = 1,       /* a length out of range or a buffer that could not be made */
    CORVALINK_VALUE_OUT_OF_RANGE = 2,
    CORVALINK_ARG_MISSING = 3,        /* a required argument missing or empty */
    CORVALINK_INVALID_ARGUMENT = 4,   /* also: not ready, internal copy failure, service boot failure */
    CORVALINK_WINDOW_UNUSABLE = 5,
    CORVALINK_WINDOW_OFF_SCREEN = 6,
    CORVALINK_LIBRARY_REFUSED = 7,
};

/* The projection library's error codes pass through unchanged; the named ones are those the
 * application tells apart. */
enum ShareAppErr : int32_t {
    CORVALINK_PLAY_WHEN_RECONNECT = 3,
    CORVALINK_TLS_CHECK_FAILED = 17,
    CORVALINK_CONNECT_UPDATING_ERROR = 20,
    CORVALINK_PLAY_BAD_NETWORK = 31,
    CORVALINK_NOT_SUPPORT_SCREEN_SIZE = 32,
    CORVALINK_START_PLAY_BUT_MIRRORING = 33,
    CORVALINK_GET_SNAPSHOT_ERROR = 36,
    CORVALINK_SHARE_MEDIA_OPEN_FAILED = 43, /* this computer could not open the share's picture */
    CORVALINK_SHARE_AUDIO_UNAVAILABLE = 44, /* the share goes on without this computer's sound */
    CORVALINK_MIRROR_WHEN_RECONNECT = 425,
};

/* The status of an ultrasound scan result passes through unchanged as well; the application
 * tells apart a scan that has no microphone to hear with. */
enum ShareUltrasoundStatus : int32_t { SHARE_ULTRASOUND_NO_MICROPHONE = 2 };

enum ShareAppScreenType : int32_t { SHARE_SCREEN_0 = 0, SHARE_SCREEN_1 = 1, SHARE_SCREEN_2 = 2 };
enum ShareAppScreenTypeChoice : int32_t {};
enum ShareAppRawFormat : int32_t {};
enum ShareDeviceType : int32_t { SHARE_DEVICE_DEFAULT = 0 };
enum ShareMouseShape : int32_t {};
enum ShareEncodeMode : int32_t {};
/* The device's share status; 2 and 3 both mean that sharing ended, 3 with the connection. */
enum ShareAppServerStatus : int32_t { SHARE_SERVER_STOP_SHARE = 2, SHARE_SERVER_STOP_CONNECT = 3 };
enum ConfSate : int32_t {};
enum AuxState : int32_t {};

struct AppInfo {
    std::string appId;     /* 1 to 127 bytes */
    std::string appExtra;  /* 1 to 128 bytes; checked, not forwarded */
};

struct LogInfo {
    std::string path;      /* at most 225 bytes; empty: the controller's own log folder */
    int level;             /* 0 to 4 */
    bool recordSwitch;
};

struct SharePolicy {
    int shareQuality;      /* 0 to 2 */
    bool isShareAudio;
    bool isCompatibility;
};

struct ShareTlsInfo {
    std::string caCertPath;      /* at most 511 bytes */
    std::string clientCertPath;  /* at most 511 bytes */
    int tlsVersion;
};

struct DiscoverResult {
    int result;
    std::string password;               /* at most 31 bytes */
    std::vector<std::string> addresses; /* at most 8, each at most 127 bytes */
};

struct DeviceInfo {
    std::string deviceAddress;  /* at most 127 bytes */
    std::string siteName;       /* at most 511 bytes */
    int supportRemote;
    int terminalType;
};

#define SHARE_SCREEN_PROPERTY_NUM 128
struct ScreenProperty {
    int index;
    int screenProperty;  /* 0 primary screen, otherwise secondary */
};

struct RemoteServiceStatus {
    int isMute;
    int isCameraMute;
    int volume;
    int isSpeakerMute;
    int isChairman;
    int isBase;
    int brightness;
    int screenNum;
    int mirrorProjectScreen;
    int homePageState;
    int rollBackState;
    int annotationState;
    int screenShotState;
    ScreenProperty screenProperty[SHARE_SCREEN_PROPERTY_NUM];
};
static_assert(sizeof(RemoteServiceStatus) == 13 * 4 + 128 * 8, "RemoteServiceStatus size");

struct ShareAppScreenInfo {
    int linkState;
    int x;
    int y;
    int width;
    int height;
    ShareAppScreenType screenType;
    ShareAppScreenTypeChoice screenTypeChoise;
    bool screenInstalled;
};

struct ShareAppSnapshot {
    ShareAppScreenType screenType;
    ShareAppRawFormat format;
    uint32_t width;
    uint32_t height;
    uint32_t dataLen;
    const uint8_t *data;  /* owned by the projection library, valid during the call */
};

struct ShareAppCastClientInfo {
    uint32_t clientID;
    std::string clientName;  /* at most 255 bytes */
    int clientType;
    int castAuthValue;
    int serviceStatus;
};

struct ShareAppCastAuthInfo {
    int32_t mirrorControlType;
    int32_t projectionControlType;
    int32_t mirrorAuthValue;
    int32_t projectionAuthValue;
};

struct ViewSize {
    int width;
    int height;
};

struct RemoteDeviceInfo {
    std::string reserved1;
    std::string castCode;
    std::string reserved2;
    std::string reserved3;
    std::string reserved4;
};

#define SHARE_HWND_LIST_NUM 100
typedef void *HWND;  /* a native window handle, as wide as a pointer */
struct HwndInfo {
    HWND hwndList[SHARE_HWND_LIST_NUM];
    uint32_t numOfWnd;
};

struct CorvalinkInfo {
    int shareType;     /* 0 a screen, 1 one application window */
    HWND hwnd;
    int screenChoice;  /* 0 to 2 */
};

struct DateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int64_t time;  /* seconds since 1970 */
};

/* The fault the TLS check found in a device's certificate (the projection library's
 * CERT_REASON_* values). */
enum class CertReason : int32_t {
    Unknown = 0,
    Untrusted = 1,    /* its authority is not among the trusted CA certificates */
    Expired = 2,
    NotYetValid = 3,
    NameMismatch = 4, /* issued for another name or address */
};

struct CertInfo {
    std::string subject;
    std::string issuer;
    DateTime startTime;
    DateTime endTime;
    /* SHA-256 of the certificate's DER as 64 lowercase hex digits; empty when unknown. */
    std::string fingerprint;
    /* Why the TLS check refused it. */
    CertReason reason = CertReason::Unknown;
};

struct ShareDiagParam {
    uint32_t diagType;
    uint8_t isAllowLocalStorage;
    uint8_t returnInBatches;
    uint8_t diagOption;
    std::string param;  /* under 512 bytes */
};

struct ShareDiagItem {
    std::string name;
    std::string result;
};

struct ShareDiagResult {
    std::vector<ShareDiagItem> list;
    bool isFinal;
};

struct ExpiredCertInfo {
    std::string user;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    bool isOverDue;
};

struct ShareVerifyCodeResult {
    int errCode;
    ExpiredCertInfo expiredCertInfo;
};

}  // namespace vyra
}  // namespace device

#endif /* CORVALINK_SDK_TYPES_H */
