/*
 * The records the projection library hands its application with a notification (the data
 * pointer of the callback) or fills on its request. The library owns them: its posters and the
 * application's readers use these definitions, never copies of their own.
 *
 * Layouts of the notifications that carry data:
 *   1      DeviceInfo (648 bytes)
 *   2, 307 DiscoverResult (1064 bytes)
 *   0 / 17 CertfileIssuerInfo (1592 bytes), with error code 17 in param1
 *   33     CorvalinkSnapshotInfo: the picture stays the library's and is read during the call
 *   204    CorvalinkMirrorStatus (74 32-bit values)
 *   209    the tool bar's JSON text with its terminating zero
 *   32     CorvalinkScreenCaptureEntry (one screen)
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
typedef struct CertfileIssuerInfo {
    int32_t verifyResult; /* 1 the TLS library accepted the certificate, 0 it did not */
    uint8_t reserved0[576];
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
} CertfileIssuerInfo;
CORVALINK_RECORD_ASSERT(sizeof(CertfileIssuerInfo) == 1592, "CertfileIssuerInfo size");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, comon_name) == 580, "issuer name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, subject_name) == 1028, "subject name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, hashName) == 1156, "hash name offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startTime) == 1284, "start text offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endTime) == 1412, "end text offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startYear) == 1544, "start date offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, startTimeT) == 1560, "start time offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endYear) == 1568, "end date offset");
CORVALINK_RECORD_ASSERT(offsetof(CertfileIssuerInfo, endTimeT) == 1584, "end time offset");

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
