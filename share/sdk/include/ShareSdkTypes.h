/* The share SDK's records, enumerations and result codes, as the application sees them. */
#ifndef CORVALINK_SHARE_SDK_TYPES_H
#define CORVALINK_SHARE_SDK_TYPES_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

/* A native window handle as the SDK carries it. */
typedef uintptr_t CorvalinkWindowHandle;

/* Results the controller produces itself; other results are the projection library's own. */
enum CorvalinkReturnCode : int32_t {
    /* These numbers overlap other enums in this header: 3 is also CORVALINK_PLAY_WHEN_RECONNECT
       and SHARE_SERVER_STOP_CONNECT. A bare int can only be read by knowing which call or callback
       delivered it. */
    CORVALINK_RETURN_OK = 0,
    CORVALINK_RETURN_LENGTH_ERROR = 1,
    CORVALINK_RETURN_RANGE_ERROR = 2,
    CORVALINK_RETURN_MISSING_ARGUMENT = 3,
    CORVALINK_RETURN_INVALID = 4,
    CORVALINK_RETURN_WINDOW_UNUSABLE = 5,
    CORVALINK_RETURN_WINDOW_OFF_SCREEN = 6,
    CORVALINK_RETURN_REFUSED = 7,
};

/* Error codes of the projection library; values pass through unchanged. */
enum ShareAppErr : int32_t {
    CORVALINK_PLAY_WHEN_RECONNECT = 3,
    CORVALINK_TLS_CHECK_FAILED = 17,
    CORVALINK_CONNECT_UPDATING_ERROR = 20,
    CORVALINK_PLAY_BAD_NETWORK = 31,
    CORVALINK_NOT_SUPPORT_SCREEN_SIZE = 32,
    CORVALINK_START_PLAY_BUT_MIRRORING = 33,
    CORVALINK_GET_SNAPSHOT_ERROR = 36,
    CORVALINK_MIRROR_WHEN_RECONNECT = 425,
};

enum ShareAppScreenType : int32_t { SHARE_SCREEN_PRIMARY = 0, SHARE_SCREEN_EXTEND = 1, SHARE_SCREEN_THIRD = 2 };
/* An enum with a fixed int32_t base can hold every int32_t value even when it lists no names, so a
   number survives the trip through it. Turning an int into one needs a cast. */
enum ShareAppScreenTypeChoice : int32_t {};
enum ShareAppRawFormat : int32_t {};
enum ShareDeviceType : int32_t { SHARE_DEVICE_TYPE_DEFAULT = 0 };
enum ShareMouseShape : int32_t {};
enum ShareEncodeMode : int32_t {};
/* Device share status: 2 the device stopped the share, 3 the device ended the connection. */
enum ShareAppServerStatus : int32_t { SHARE_SERVER_STOP_SHARE = 2, SHARE_SERVER_STOP_CONNECT = 3 };
enum ConfSate : int32_t {};
enum AuxState : int32_t {};

/* The share configuration values kept by the SDK. */
enum ShareConfigId : int32_t {
    /* Each number equals that of the SHARE_CONFIG_ constant with the same ending in
       corvalink_inner_controller.h, for example 4 for the cursor choice in both. There the number
       picks the service key, so renumber both lists or neither. */
    CONFIG_LANGUAGE = 0,
    CONFIG_CLOSE_BUTTON = 1,
    CONFIG_HIDE_WINDOW = 2,
    CONFIG_DATA_HARD_ACCELERATE = 3,
    CONFIG_CURSOR_CHOICE = 4,
    CONFIG_ULTRASOUND_FIND_SWITCH = 5,
    CONFIG_SHOW_P2P_CARD = 6,
    CONFIG_SHOW_P2P_ENABLE = 7,
};

enum CORVALINK_LANGUAGE : int32_t { CORVALINK_LANGUAGE_UNKNOWN = 0, CORVALINK_LANGUAGE_CHINESE = 1, CORVALINK_LANGUAGE_ENGLISH = 2 };

struct AppInfo {
    std::string appId;
    std::string appExtra;
};

struct LogInfo {
    std::string path;
    int level = 0;
    bool recordSwitch = true;
};

struct SharePolicy {
    int shareQuality = 0;
    bool isShareAudio = false;
    bool isCompatibility = false;
};

struct ShareTlsInfo {
    std::string caCertPath;
    std::string clientCertPath;
    int tlsVersion = 0;
};

struct DiscoverResult {
    int result = 0;
    std::string password;
    std::vector<std::string> addresses;
};

struct DeviceInfo {
    std::string deviceAddress;
    std::string siteName;
    int supportRemote = 0;
    int terminalType = 0;
};

struct ScreenPropertyEntry {
    int index;
    int screenProperty;
};

/* No member has a default, unlike those of SharePolicy: a plain local variable starts with
   indeterminate values, while one declared with {} starts at zero. With 4-byte ints the record
   takes 13 * 4 + 128 * 8 = 1076 bytes. */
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
    /* Room for 128 entries is fixed; code that fills or walks the array must stop after index 127. */
    ScreenPropertyEntry screenProperty[128];
};

/* The projection library's capability record, passed through by pointer. */
struct RemoteDeviceCapabilitys;
/* A screen picture of the projection library, passed through by pointer. */
struct ShareAppSnapshot;
/* An application-channel message, passed through by pointer. */
struct CorvalinkAppMsg;

struct ShareAppScreenInfo {
    int linkState = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ShareAppScreenType screenType = SHARE_SCREEN_PRIMARY;
    /* The enum has no named value to serve as a default; the empty parentheses give 0. */
    ShareAppScreenTypeChoice screenTypeChoise = ShareAppScreenTypeChoice();
    bool screenInstalled = false;
};

struct ShareAppCastClientInfo {
    uint32_t clientID = 0;
    std::string clientName;
    int clientType = 0;
    int castAuthValue = 0;
    int serviceStatus = 0;
};

struct ShareAppCastAuthInfo {
    int32_t mirrorControlType = 0;
    int32_t projectionControlType = 0;
    int32_t mirrorAuthValue = 0;
    int32_t projectionAuthValue = 0;
};

struct ViewSize {
    int width = 0;
    int height = 0;
};

struct RemoteDeviceInfo {
    std::string reserved1;
    std::string castCode;
    std::string reserved2;
    std::string reserved3;
    std::string reserved4;
};

/* Neither member is initialised, so set numOfWnd before handing the record to a call that may
   refuse without writing to it. An index into hwndList must stay below 100 whatever the count
   says. */
struct HwndInfo {
    CorvalinkWindowHandle hwndList[100];
    uint32_t numOfWnd;
};

struct CorvalinkInfo {
    int shareType = 0;
    CorvalinkWindowHandle hwnd = 0;
    int screenChoice = 0;
};

/* Read as a C string, the name has room for 127 characters and the terminator. The array starts
   uninitialised and passing the key by value copies all 128 bytes, so zero it before writing a
   shorter name. */
struct CorvalinkAppTableKey {
    char name[128];
};

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    /* Nothing here keeps this in step with the calendar fields; code that changes one side has to
       update the other itself. */
    int64_t time = 0;
};

struct CertInfo {
    std::string subject;
    std::string issuer;
    DateTime startTime;
    DateTime endTime;
};

struct ShareDiagParam {
    uint32_t diagType = 0;
    /* This and the next two are uint8_t, not bool: a 2 stays 2, and streaming one prints a
       character and not a number. */
    uint8_t isAllowLocalStorage = 0;
    uint8_t returnInBatches = 0;
    uint8_t diagOption = 0;
    std::string param;
};

struct ShareDiagItem {
    std::string name;
    std::string result;
};

struct ShareDiagResult {
    std::vector<ShareDiagItem> list;
    bool isFinal = false;
};

struct ShareExpiredCertInfo {
    std::string user;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    bool isOverDue = false;
};

struct ShareVerifyCodeResult {
    int errCode = 0;
    ShareExpiredCertInfo expiredCertInfo;
};

#endif
