/*
 * The records the projection library hands its application with a notification (the data
 * pointer of the callback) or fills on its request. The library owns them: its posters and the
 * application's readers use these definitions, never copies of their own.
 *
 * Layouts of the notifications that carry data:
 *   1      DeviceInfo (648 bytes)
 *   2, 307 DiscoverResult (1064 bytes)
 *   0 / 17 CertfileIssuerInfo (1624 bytes), with error code 17 in param1
 *   33     CorvalinkSnapshotInfo: the picture stays the library's and is read during the call
 *   204    CorvalinkMirrorStatus (74 32-bit values)
 *   209    the tool bar's JSON text with its terminating zero
 *   32     CorvalinkScreenCaptureEntry (one screen)
 *   35     CorvalinkUltrasoundResult (68 bytes)
 *   6      CorvalinkRemoteServiceStatus (the conference state, six 32-bit values)
 *   7..17  CorvalinkEventValue (one 32-bit value: a request's result or one changed state)
 *   21     ConfAuxState (conference and auxiliary stream, one 32-bit value each)
 *   24     RemoteDeviceCapabilitys (92 bytes)
 *   200    CorvalinkMirrorViewSize (the mirrored picture's size)
 *   309    CorvalinkCastAuthReport
 *   315, 316 and 0 / 36 CorvalinkEventValue (an upload's result; the screen a snapshot missed)
 *   19     the version text (64 bytes, terminated)
 *   308, 313, 314 JSON texts with their terminating zero and their length in param1 (308) or
 *          param2 (313, 314)
 * CorvalinkGetScreenCaptureInfo fills a CorvalinkScreenCaptureInfo.
 */
#ifndef CORVALINK_PROJECTION_RECORDS_H
#define CORVALINK_PROJECTION_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define CORVALINK_RECORD_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define CORVALINK_RECORD_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Event 1: the device the session came up with. */
#define CORVALINK_DEVICE_ADDR_LEN 128u
#define CORVALINK_DEVICE_SITE_NAME_LEN 512u
typedef struct DeviceInfo {
    char address[CORVALINK_DEVICE_ADDR_LEN];
    char siteName[CORVALINK_DEVICE_SITE_NAME_LEN];
    uint32_t supportRemote;
    uint32_t terminalType;
} DeviceInfo;
CORVALINK_RECORD_ASSERT(sizeof(DeviceInfo) == 648, "DeviceInfo size");
CORVALINK_RECORD_ASSERT(offsetof(DeviceInfo, supportRemote) == 640, "DeviceInfo supportRemote offset");

/* Events 2 and 307, and the record a code lookup fills. */
#define DISCOVER_ADDR_NUM 8u
#define DISCOVER_ADDR_LEN 128u
#define DISCOVER_KEY_LEN 32u
typedef struct DiscoverResult {
    char addr[DISCOVER_ADDR_NUM][DISCOVER_ADDR_LEN];
    char key[DISCOVER_KEY_LEN];
    uint32_t addrNum;
    uint32_t result;
} DiscoverResult;
CORVALINK_RECORD_ASSERT(offsetof(DiscoverResult, key) == 1024, "DiscoverResult key offset");
CORVALINK_RECORD_ASSERT(offsetof(DiscoverResult, addrNum) == 1056, "DiscoverResult count offset");
CORVALINK_RECORD_ASSERT(sizeof(DiscoverResult) == 1064, "DiscoverResult size");

/* Error 17: the certificate the TLS check refused. */
#define CERT_INFO_NAME_LEN 128u
/* Why the TLS check refused it, in the record's verifyReason. */
#define CERT_REASON_UNKNOWN 0
#define CERT_REASON_UNTRUSTED 1     /* its authority is not among the trusted CA certificates */
#define CERT_REASON_EXPIRED 2
#define CERT_REASON_NOT_YET_VALID 3
#define CERT_REASON_NAME_MISMATCH 4 /* issued for another name or address */
typedef struct CertfileIssuerInfo {
    int32_t verifyResult; /* 1 the TLS library accepted the certificate, 0 it did not */
    int32_t verifyReason; /* CERT_REASON_*: the first fault the TLS library reported */
    uint8_t reserved0[572];
    char comon_name[CERT_INFO_NAME_LEN];    /* issuer common name */
    uint8_t reserved1[320];
    char subject_name[CERT_INFO_NAME_LEN];  /* subject common name */
    char hashName[CERT_INFO_NAME_LEN];      /* hash of the signature algorithm */
    char startTime[CERT_INFO_NAME_LEN];     /* validity start as the certificate's time text */
    char endTime[CERT_INFO_NAME_LEN];       /* validity end */
    uint32_t reserved2;
    int32_t startYear;
    int32_t startMonth; /* 1..12 */
    int32_t startDay;
    uint32_t reserved3;
    int64_t startTimeT; /* seconds since 1970-01-01 UTC */
    int32_t endYear;
    int32_t endMonth;
    int32_t endDay;
    uint32_t reserved4;
    int64_t endTimeT;
    /* SHA-256 of the presented certificate's DER, by which the application records a trust
     * decision; all zero when it could not be computed. */
    uint8_t leafSha256[32];
} CertfileIssuerInfo;
CORVALINK_RECORD_ASSERT(sizeof(CertfileIssuerInfo) == 1624, "CertfileIssuerInfo size");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, verifyReason) == 4, "reason offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, comon_name) == 580, "issuer name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, subject_name) == 1028, "subject name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, hashName) == 1156, "hash name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startTime) == 1284, "start text offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endTime) == 1412, "end text offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startYear) == 1544, "start date offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startTimeT) == 1560, "start time offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endYear) == 1568, "end date offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endTimeT) == 1584, "end time offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, leafSha256) == 1592, "fingerprint offset");

/* Event 33 (screen type in param1): a picture of a screen. */
typedef struct CorvalinkSnapshotInfo {
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t dataLen;
    const uint8_t *data; /* dataLen bytes, valid for the notification's call */
} CorvalinkSnapshotInfo;
CORVALINK_RECORD_ASSERT(offsetof(CorvalinkSnapshotInfo, data) == 16, "snapshot picture offset");

/* Event 204: the device's mirror status. */
#define CORVALINK_MIRROR_SCREEN_PAIRS 32u
typedef struct CorvalinkMirrorScreen {
    int32_t index;
    int32_t property;
} CorvalinkMirrorScreen;
typedef struct CorvalinkMirrorStatus {
    int32_t cameraMute;
    int32_t micMute;
    int32_t volume;
    int32_t brightness;
    int32_t screenNum;
    int32_t mirrorProjectScreen;
    int32_t annotationState;
    int32_t screenShotState;
    CorvalinkMirrorScreen screens[CORVALINK_MIRROR_SCREEN_PAIRS];
    int32_t homePageState;
    int32_t rollBackState;
} CorvalinkMirrorStatus;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkMirrorStatus) == 74 * 4, "mirror status: 74 values");
CORVALINK_RECORD_ASSERT(offsetof(CorvalinkMirrorStatus, screenShotState) == 7 * 4, "screenshot state: 8th value");
CORVALINK_RECORD_ASSERT(offsetof(CorvalinkMirrorStatus, homePageState) == 72 * 4, "home page state offset");

/* One screen of the PC (event 32, and the entries of CorvalinkGetScreenCaptureInfo). */
typedef struct CorvalinkScreenCaptureEntry {
    int32_t linkState;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t screenType;
    int32_t screenTypeChoise;
    int32_t screenInstalled;
} CorvalinkScreenCaptureEntry;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkScreenCaptureEntry) == 32, "screen entry size");

/* Event 6: the room device's conference state. */
typedef struct CorvalinkRemoteServiceStatus {
    uint32_t isMute;       /* 1: the device's microphone is off */
    uint32_t isCameraMute;
    uint32_t volume;
    uint32_t isSpeakerMute;
    uint32_t isChairman;
    uint32_t isBase;
} CorvalinkRemoteServiceStatus;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkRemoteServiceStatus) == 24, "remote service status size");
CORVALINK_RECORD_ASSERT(offsetof(CorvalinkRemoteServiceStatus, isBase) == 20, "remote service status base offset");

/* Events 7 to 17, 315 and 316, and error 36 of event 0: one value. */
typedef struct CorvalinkEventValue {
    uint32_t value;
} CorvalinkEventValue;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkEventValue) == 4, "event value size");

/* Event 21: the conference and the auxiliary stream, 1 on and 0 off. */
typedef struct ConfAuxState {
    uint32_t confState;
    uint32_t auxState;
} ConfAuxState;
CORVALINK_RECORD_ASSERT(sizeof(ConfAuxState) == 8, "ConfAuxState size");

/* Event 24: what the room device can do. The image-control ("mirror control") values are the
 * device's "isSupport" and "status" of its mirror projection capability. */
#define CORVALINK_DEVICE_SN_LEN 32u
typedef struct RemoteDeviceCapabilitys {
    uint32_t camera;
    uint32_t microphone;
    uint32_t isSupportBYOM;
    uint32_t volume;               /* the device's largest volume */
    uint32_t transcode;
    uint32_t byomSwitchStatus;
    uint32_t byomDriverStatus;
    char deviceSn[CORVALINK_DEVICE_SN_LEN];
    uint32_t imageCtlSupport;      /* mirror control supported */
    uint32_t supportMultiDetection;
    uint32_t imageCtlStatus;       /* mirror control switched on */
    uint32_t maxBrightness;
    uint32_t mirrorSupportAnnotate;
    uint32_t supportRTPPriority;
    uint32_t isBYOMDriverError;
    uint32_t reserved;             /* zero */
} RemoteDeviceCapabilitys;
CORVALINK_RECORD_ASSERT(sizeof(RemoteDeviceCapabilitys) == 92, "RemoteDeviceCapabilitys size");
CORVALINK_RECORD_ASSERT(offsetof(RemoteDeviceCapabilitys, deviceSn) == 7 * 4, "serial number offset");
CORVALINK_RECORD_ASSERT(offsetof(RemoteDeviceCapabilitys, imageCtlSupport) == 15 * 4, "mirror control offset");
CORVALINK_RECORD_ASSERT(offsetof(RemoteDeviceCapabilitys, imageCtlStatus) == 17 * 4, "mirror control status offset");
CORVALINK_RECORD_ASSERT(offsetof(RemoteDeviceCapabilitys, isBYOMDriverError) == 21 * 4, "driver error offset");

/* Event 200 (result in param1): the size of the mirrored picture. */
typedef struct CorvalinkMirrorViewSize {
    int32_t width;
    int32_t height;
} CorvalinkMirrorViewSize;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkMirrorViewSize) == 8, "mirror view size");

/* Event 309: the control types and permissions of mirroring and projection. */
typedef struct CorvalinkCastAuthReport {
    int32_t mirrorControlType;
    int32_t projectionControlType;
    int32_t mirrorAuthValue;
    int32_t projectionAuthValue;
} CorvalinkCastAuthReport;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkCastAuthReport) == 16, "cast permission report size");

/* Event 35: the result of an ultrasound scan. Its status: a projection code found, none (no code
 * heard, or a code heard is gone), or the scan has no microphone to hear with (the default
 * recording device is none, or only what a speaker plays); a later result of either other status
 * means the scan hears again. */
#define CORVALINK_ULTRASOUND_CODE_FOUND 0u
#define CORVALINK_ULTRASOUND_NO_CODE 1u
#define CORVALINK_ULTRASOUND_NO_MICROPHONE 2u
#define CORVALINK_ULTRASOUND_CODE_LEN 64u
typedef struct CorvalinkUltrasoundResult {
    uint32_t status;
    char code[CORVALINK_ULTRASOUND_CODE_LEN];
} CorvalinkUltrasoundResult;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkUltrasoundResult) == 68, "ultrasound result size");

/* CorvalinkGetScreenCaptureInfo: three screens, then how many of them are valid. */
#define CORVALINK_CAPTURE_SCREENS 3u
typedef struct CorvalinkScreenCaptureInfo {
    CorvalinkScreenCaptureEntry screens[CORVALINK_CAPTURE_SCREENS];
    uint32_t count;
} CorvalinkScreenCaptureInfo;
CORVALINK_RECORD_ASSERT(sizeof(CorvalinkScreenCaptureInfo) == 100, "screen-capture record size");

#ifdef __cplusplus
}
#endif

#undef CORVALINK_RECORD_ASSERT

#endif /* CORVALINK_PROJECTION_RECORDS_H */
