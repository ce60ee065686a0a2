/*
 * The device-management client: how a library of the process reaches the device-management
 * service ("omdevm") and learns of device events, and what it may ask about the computer it
 * runs on.
 *
 * One bus task "devm_client" per process receives the service's events and hands them to the
 * registered notification callbacks (at most 64, called in registration order). The client
 * also watches the computer's unicast addresses itself and turns every real change of the
 * usable addresses into a network-change notice (callback id 113). The device queries (network
 * adapters, processor, graphics adapters, NPU, system version, Wi-Fi, chassis class) read the
 * operating system directly; every other operation of the device-management interface is
 * present with its fixed result, so that all libraries link against one set of names.
 *
 * Results: the client calls return 0 or the small codes VYRA_OM_DEVM_* below; the request
 * senders return the bus result (0 or a 0x8002xxxx code); the device queries return 0, 1 or -1
 * as each declaration says.
 */
#ifndef VYRA_OM_DEVM_CLIENT_H
#define VYRA_OM_DEVM_CLIENT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_iphlpapi.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VYRA_OM_DEVM_STATIC_ASSERT static_assert
#else
#define VYRA_OM_DEVM_STATIC_ASSERT _Static_assert
#endif

/* ---- Result codes ------------------------------------------------------------------------ */

#define VYRA_OM_DEVM_OK 0
#define VYRA_OM_DEVM_FAIL 1      /* any other failure; a refused message or value */
#define VYRA_OM_DEVM_ERR_PARAM 4 /* name missing or too long; no message; task name not set */

/* ---- The service and the client task ------------------------------------------------------ */

#define DEVM_SERVER_PROC_NAME "omdevm"
#define DEVM_SERVER_MSG_TASK "devmmsgtask"
#define DEVM_SERVER_GCU_TASK "devmGcutask"
#define DEVM_SERVER_LOWPWR_TASK "devmLowPwrtask"
#define DEVM_SERVER_CONFIG_TASK "ConfigClient" /* publisher of the network-change event */

#define DEVM_CLIENT_TASK_DEPTH 128u
#define DEVM_CLIENT_DEFAULT_WAIT_MS 5000u /* time-out of every synchronous request */
#define DEVM_CLIENT_PROC_NAME_LEN 16u     /* with the NUL: at most 15 characters */
#define DEVM_CLIENT_MAX_CALLBACKS 64u

/* The client's bus task name and the subscriber task of its subscriptions. */
extern const char *DEVM_CLIENT_TASK_NAME;

/* ---- Events and callback ids ------------------------------------------------------------------ */

#define DEVM_EVENT_NETWORK_CHANGE 249u /* from ("omdevm", "ConfigClient"); also made locally */
#define DEVM_EVENT_DEVM_NOTICE 29u     /* from ("omdevm", "devmmsgtask") */

#define VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE 1u
#define VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE 113u
#define VYRA_OM_DEVM_CB_MSG_EXTEND_CHANNEL_STATUS 133u /* known to callers; never produced here */
#define VYRA_OM_DEVM_CB_MSG_MAX 137u                   /* highest callback id a dispatcher accepts */
#define VYRA_OM_DEVM_CB_MSG_INVALID 138u               /* FindEventCbMsgId for an unknown event */

/* A notification: (callback id, first parameter, second parameter, data). The data is valid
 * only during the call; a receiver copies what it keeps. Callbacks run on the client task's
 * thread and on the address watch's thread. */
typedef void (*VyraOmDevmNotifyFunc)(uint32_t cbId, uint32_t param1, uint32_t param2, void *data);

/* ---- Network adapters --------------------------------------------------------------------------- */

/* Adapter type codes. */
#define VYRA_OM_DEVM_NET_TYPE_WLAN 1
#define VYRA_OM_DEVM_NET_TYPE_BLUETOOTH 2
#define VYRA_OM_DEVM_NET_TYPE_ETHERNET 3
#define VYRA_OM_DEVM_NET_TYPE_PPP 5
#define VYRA_OM_DEVM_NET_TYPE_OTHER 6

/* Interface types of the platform (the values the type mapping starts from). */
#define DEVM_IF_TYPE_ETHERNET IF_TYPE_ETHERNET_CSMACD
#define DEVM_IF_TYPE_PPP IF_TYPE_PPP
#define DEVM_IF_TYPE_LOOPBACK IF_TYPE_SOFTWARE_LOOPBACK
#define DEVM_IF_TYPE_PROP_VIRTUAL IF_TYPE_PROP_VIRTUAL
#define DEVM_IF_TYPE_IEEE80211 IF_TYPE_IEEE80211
#define DEVM_IF_TYPE_TUNNEL IF_TYPE_TUNNEL
#define DEVM_IF_TYPE_BLUETOOTH IF_TYPE_BLUETOOTH
#define DEVM_IF_TYPE_UNKNOWN 133u /* the type cannot be read */

#define DEVM_ADAPTER_NAME_LEN 256u
#define DEVM_ADAPTER_ADDR_LEN 42u

/* One adapter: the data of a network-change notice and an entry of the adapter list. Some
 * callers name the fields description and up; both names reach the same bytes. */
typedef struct VyraOmDevmNetworkAdapterInfo {
    union {
        char name[DEVM_ADAPTER_NAME_LEN];        /* description text, UTF-8, NUL-terminated */
        char description[DEVM_ADAPTER_NAME_LEN];
    };
    int32_t type;                           /* adapter type code */
    char ipv4[DEVM_ADAPTER_ADDR_LEN];       /* dotted text, or empty */
    char ipv6[DEVM_ADAPTER_ADDR_LEN];       /* text, or empty */
    union {
        uint8_t isUp;                       /* 1: operational status up */
        uint8_t up;
    };
} VyraOmDevmNetworkAdapterInfo;

VYRA_OM_DEVM_STATIC_ASSERT(offsetof(VyraOmDevmNetworkAdapterInfo, name) == 0, "adapter name");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(VyraOmDevmNetworkAdapterInfo, type) == 256, "adapter type");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(VyraOmDevmNetworkAdapterInfo, ipv4) == 260, "adapter ipv4");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(VyraOmDevmNetworkAdapterInfo, ipv6) == 302, "adapter ipv6");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(VyraOmDevmNetworkAdapterInfo, isUp) == 344, "adapter isUp");
VYRA_OM_DEVM_STATIC_ASSERT(sizeof(VyraOmDevmNetworkAdapterInfo) == 348, "adapter record size");

#define DEVM_ADAPTER_TABLE_LEN 10u

/* The adapter list: entries must be non-null on input; on output it points to the library's
 * own table of DEVM_ADAPTER_TABLE_LEN entries, overwritten by the next call. */
typedef struct DevmAdapterList {
    VyraOmDevmNetworkAdapterInfo *entries;
    uint32_t count;
} DevmAdapterList;

/* One changed unicast address as the platform's address notification reports it (family,
 * ifIndex, addr). */
typedef MIB_UNICASTIPADDRESS_ROW DevmUnicastAddrRow;

/* Notification kinds of the address watch. */
#define DEVM_ADDR_NOTIFY_PARAMETER ((uint32_t)MibParameterNotification)
#define DEVM_ADDR_NOTIFY_ADD ((uint32_t)MibAddInstance)
#define DEVM_ADDR_NOTIFY_DELETE ((uint32_t)MibDeleteInstance)
#define DEVM_ADDR_NOTIFY_INITIAL ((uint32_t)MibInitialNotification)

/* ---- Processor, graphics, system --------------------------------------------------------------- */

#define DEVM_CPU_NAME_LEN 64u

/* The processor. Callers reserve 80 bytes; the last word is zero. */
typedef struct DevmCpuInfo {
    char name[DEVM_CPU_NAME_LEN];   /* brand text, or "Unknown CPU" */
    uint32_t physicalCores;
    uint32_t logicalProcessors;
    uint32_t frequency;             /* nominal clock in kHz, 0 when unknown */
    uint32_t reserved;
} DevmCpuInfo;

VYRA_OM_DEVM_STATIC_ASSERT(offsetof(DevmCpuInfo, physicalCores) == 64, "cpu cores");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(DevmCpuInfo, logicalProcessors) == 68, "cpu logical");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(DevmCpuInfo, frequency) == 72, "cpu frequency");
VYRA_OM_DEVM_STATIC_ASSERT(sizeof(DevmCpuInfo) == 80, "cpu record size");

#define DEVM_GPU_NAME_LEN 64u
#define DEVM_GPU_MAX_NUM 10u

/* Graphics adapters: names points to the caller's DEVM_GPU_MAX_NUM names. */
typedef struct DevmGpuList {
    char (*names)[DEVM_GPU_NAME_LEN];
    uint32_t count;
} DevmGpuList;

#define DEVM_NPU_NAME_LEN 64u

#define DEVM_SYSTEM_TEXT_LEN 64u

typedef struct DevmSystemInfo {
    union {
        char osName[DEVM_SYSTEM_TEXT_LEN];       /* "Linux" */
        char systemOsName[DEVM_SYSTEM_TEXT_LEN];
    };
    union {
        char version[DEVM_SYSTEM_TEXT_LEN];      /* kernel "%ld.%ld.%ld", or "Unknown" */
        char systemOsVersion[DEVM_SYSTEM_TEXT_LEN];
    };
    union {
        uint8_t bits;                            /* 32 or 64 */
        uint8_t bitType;
    };
} DevmSystemInfo;

VYRA_OM_DEVM_STATIC_ASSERT(offsetof(DevmSystemInfo, version) == 64, "system version");
VYRA_OM_DEVM_STATIC_ASSERT(offsetof(DevmSystemInfo, bits) == 128, "system bits");
VYRA_OM_DEVM_STATIC_ASSERT(sizeof(DevmSystemInfo) == 129, "system record size");

/* Desktop classes of VyraDevmIsDesktopDevice. */
#define DEVM_CHASSIS_CLASS_LAPTOP 0
#define DEVM_CHASSIS_CLASS_DESKTOP 1
#define DEVM_CHASSIS_CLASS_SERVER 2
#define DEVM_CHASSIS_CLASS_OTHER 3

/* ---- Start, stop and callbacks ------------------------------------------------------------------- */

/* 0 started or already started; 4 name missing or 16 characters or longer; 1 other failure. */
int VyraOmDevmClientInit(const char *procName, uint32_t cpuId);
/* Task and thread only (no count, no address watch): 0, 4 or 1. */
int VyraOmDevmClientInitWithMsgReg(const char *procName, uint32_t cpuId);
/* 0 stopped or still in use by another start; 1 the bus refused to unregister the task. */
int VyraOmDevmClientUnInit(void);
/* Appends a callback; the 65th is refused with a log line. */
void VyraOmDevmNotifyCallback(VyraOmDevmNotifyFunc callback);
/* Calls every registered callback with the values given (ids above 137 call none). */
void NotifyCallBackProcess(uint32_t cbId, uint32_t param1, uint32_t param2, void *data);
/* The client task's handler: 4 no message; 1 refused; 0 dispatched. */
int DevmClientMsgHandler(TagMsgBlock *msg);
bool IsReadyInit(void);
int32_t UpdateInitFlag(int32_t delta);
void CheckIsNeedSpecialProc(void);

/* ---- Subscriptions ------------------------------------------------------------------------------- */

uint32_t DevmConstructSubscribeEvent(uint32_t eventId, const char *pubTask, OsMsgSubscribeInfo *entry,
                                     const char *subTask);
uint32_t DevmSubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask);
uint32_t UnsubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask);
void SubscribeAllDevmEvent(void);
/* 1 for 29, 113 for 249, otherwise VYRA_OM_DEVM_CB_MSG_INVALID. */
uint32_t FindEventCbMsgId(uint32_t eventId);

/* ---- Requests to the service ---------------------------------------------------------------------- */

/* Synchronous: the response belongs to the caller, who frees it with SynMsgRespFree. */
uint32_t DevmSynSendMsgtoServerBasic(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp,
                                     const char *recvTask);
uint32_t DevmSynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
uint32_t DevmSynSendGcuMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
uint32_t DevmSynSendLowPwrMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
/* As above with up to 16 parameter words carried in the header. */
uint32_t DevmSynSendClientMsgtoDevmServerBasic(uint32_t msgId, void *data, uint32_t dataLen,
                                               const uint32_t *params, uint32_t paramNum,
                                               TagMsgBlock **resp, const char *recvTask);
uint32_t DevmAsynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen);
void SynMsgRespFree(TagMsgBlock *resp);

/* ---- Configuration and masking -------------------------------------------------------------------- */

#define DEVM_LANGUAGE_KEY "UI.Language"
#define DEVM_LANGUAGE_MAX 3 /* values from here on are refused */

uint32_t DevmClientSaveIntConfig(const char *key, int32_t value);
/* Writes "UI.Language" for values below 3 (negative ones too); 1 for 3 or more. */
uint32_t VyraOmDevmSetSoftwareLanguage(int32_t language);
/* "a.**.**.d" for a four-field address, "(invalid IPv4)" otherwise; nothing for missing
 * arguments. */
void MaskIpv4Address(const char *addr, char *out, uint32_t outSize);

/* ---- Address watch -------------------------------------------------------------------------------- */

/* Registers the watch (once; a stop cancels it). */
void ProcMsgLisIpChange(void);
/* One reported address change: rescans the usable addresses and notifies on a real change.
 * row may be null when only an interface's state changed. */
void IpAddrChangeCallback(void *context, const DevmUnicastAddrRow *row, uint32_t notificationType);
/* Delivers the change notice for row, or the loss notice for none. */
void IpChangeCallback(const DevmUnicastAddrRow *row);
/* 1 found (out holds the name, or "Unknown Adapter"); 0 not found (out emptied). */
uint32_t GetInterfaceFriendlyName(uint32_t ifIndex, char *out, uint32_t size);
/* The platform interface type of the row's interface, or DEVM_IF_TYPE_UNKNOWN. */
uint32_t GetInterfaceType(const DevmUnicastAddrRow *row);
/* 6 -> 3, 23 -> 5, 71 -> 1, 132 -> 2, anything else -> 6. */
int32_t ConvertWinNetType(uint32_t ifType);

/* ---- Device information queries ------------------------------------------------------------------- */

/* 0; 1 list or entries missing; -1 the adapters cannot be enumerated. */
int VyraDevmGetNetworkAdapterInfo(DevmAdapterList *list);
/* 0; -1 missing record. */
int VyraDevmGetCPUInfo(DevmCpuInfo *info);
/* Brand text into name (DEVM_CPU_NAME_LEN bytes): 0, or -1 when a copy fails. */
int GetCpumodel(char *name);
/* 0 enumeration complete; 1 broken off (an eleventh distinct name); -1 missing list. */
int VyraDevmGetGpuInfo(DevmGpuList *list);
bool IsMicrosoftBasicGpu(const char *name);
bool IsDuplicateGpu(const DevmGpuList *list, const char *name);
bool AddGpuInfo(DevmGpuList *list, const char *name);
/* The description of the graphics adapter in the PCI device folder: 0, or -1. */
int GetAdapterDesc(const char *pciDeviceDir, char *desc, uint32_t size);
/* npu: DEVM_NPU_NAME_LEN bytes; 0 found or not; -1 missing text. */
int VyraDevmGetNPUInfo(char *npu);
/* 0; -1 missing record; 1 a copy or the version formatting failed. */
int VyraDevmGetSystemInfo(DevmSystemInfo *info);
void GetSystemBitType(uint8_t *bits);
/* 0 with 1 or 0 written; -1 missing output or the wireless state cannot be read. */
int VyraDevmIsSupportWlanSta(uint8_t *supported);
int VyraDevmIsWlanStaOpened(uint8_t *opened);
/* 0 with the desktop class written; -1 missing output. */
int VyraDevmIsDesktopDevice(int32_t *deviceClass);
int32_t GetChassisTypeFromSmbios(void);

/* ---- Operations with fixed results ------------------------------------------------------------------ */

/* Records that callers hand to operations that ignore them on this platform. */
typedef struct tagVyraOmDevmPwrState {
    uint32_t state; /* 0: the device is in low power */
} tagVyraOmDevmPwrState;

#define DEVM_EXT_DEV_NAME_LEN 32u
#define DEVM_EXT_DEV_VERSION_LEN 64u
typedef struct VyraOmDevmExtDevVersion {
    uint32_t reserved;                        /* 0 */
    char name[DEVM_EXT_DEV_NAME_LEN];
    char version[DEVM_EXT_DEV_VERSION_LEN];
} VyraOmDevmExtDevVersion;

#define DEVM_GLOBAL_VERSION_LEN 64u
typedef struct VyraOmDevmGlobalVersion {
    uint32_t reserved;
    char version[DEVM_GLOBAL_VERSION_LEN];
} VyraOmDevmGlobalVersion;

#define DEVM_HTTP_PATH_LEN 1024u
typedef struct VyraOmDevmHttpReq {
    uint32_t method;
    char path[DEVM_HTTP_PATH_LEN]; /* NUL-terminated */
    uint32_t pathLen;              /* without the NUL */
    const char *body;              /* or null */
    uint32_t bodyLen;              /* without the NUL */
} VyraOmDevmHttpReq;

#define DEVM_IPV4_BLOCK_LEN 126u
#define DEVM_IPV6_BLOCK_LEN 85u
typedef struct VyraOmDevmIpv4Block {
    uint8_t bytes[DEVM_IPV4_BLOCK_LEN];
} VyraOmDevmIpv4Block;
typedef struct VyraOmDevmIpv6Block {
    uint8_t bytes[DEVM_IPV6_BLOCK_LEN];
} VyraOmDevmIpv6Block;

#define DEVM_NET_KIND_WIRED 0u
#define DEVM_NET_KIND_WLAN_STA 2u

#define DEVM_PLATFORM_VERSION "4.1.0.1"

typedef void (*VyraHidMsgCallback)(uint32_t channel, const void *data, uint32_t len);

/* Time zone and daylight saving: 0, nothing computed. */
int GCU_TmGetWeekDay(int32_t year, int32_t month, int32_t day, int32_t *weekDay);
int GCU_SetDstInfo(const void *dstInfo);
int GCU_GetDstInfo(void *dstInfo);
int GCU_GetLocaltime(void *localTime);
int GCU_RegTimeGetHook(void *hook);
int GCU_GetUTCtime(void *utcTime);
int GCU_SetLocaltime(const void *localTime);
int GCU_IsNowInDst(int32_t *inDst);
int GCU_IsInDst(const void *time, int32_t *inDst);
int GCU_UTC2Localtime(const void *utcTime, void *localTime);
int GCU_Localtime2UTC(const void *localTime, void *utcTime);
int GCU_CalRelativeSec(const void *time, int64_t *seconds);
int GCU_GetTimeZoneName(char *name, uint32_t size);
int GCU_GetTimeZoneOffset(int32_t *offsetMinutes);
int GCU_GetSummerTime(void *dstInfo);
int GCU_CompareDate(const void *first, const void *second, int32_t *order);
int GCU_DaysBetweenDates(const void *first, const void *second, int32_t *days);
int IsDstInfoBeginEndAndDSTOffsetValid(const void *dstInfo);
int IsDSTStartRuleValid(const void *rule);
int IsDSTEndRuleValid(const void *rule);
int VyraOmDevGcuIsTimeZoneSupportDaylight(const char *timeZone, int32_t *supported);
int VyraOmDevGcuCalRelativeSec(const void *time, int64_t *seconds);
int VyraOmDevGcuUTC2LocalTime(const void *utcTime, void *localTime);
int VyraOmDevGcuLocalTime2UTC(const void *localTime, void *utcTime);
int VyraOmDevGcuGetLocaltime(void *localTime);
int VyraOmDevGcuSetSystemTime(const void *time);
int VyraOmDevGcuIsNowInDst(int32_t *inDst);
int VyraOmDevmGcuIsTimeZoneSupportDaylight(const char *timeZone, int32_t *supported);
int VyraOmDevmGcuCalRelativeSec(const void *time, int64_t *seconds);
int VyraOmDevmGcuUTC2LocalTime(const void *utcTime, void *localTime);
int VyraOmDevmGcuLocalTime2UTC(const void *localTime, void *utcTime);
int VyraOmDevmGcuGetLocaltime(void *localTime);
int VyraOmDevmGcuSetSystemTime(const void *time);
int VyraOmDevmGcuIsNowInDst(int32_t *inDst);
int VyraOmDevmGcuSetDstInfo(const void *dstInfo);
/* 1: every date and time counts as valid. */
int GCU_DateTimeChange(const void *before, const void *after);
int GCU_IsLocalTimeValid(const void *localTime);
int GCU_IsLocalTimeDataValid(const void *localTime);
int GCU_IsUTCTimeValid(const void *utcTime);
/* Nothing. */
void GCU_AddDays(void *date, int32_t days);

/* Version. */
int VyraOmDevmGetVersion(char *buf, uint32_t size);
void VyraOmDevmGetGlobalVersion(VyraOmDevmGlobalVersion *version);
/* "4.1.0.1": 0, or 1 when it does not fit. */
int VyraOmDevmGetPlatformVersion(char *buf, uint32_t size);

/* Pluggable computer module. */
int VyraOmDevmOpsHandleTouchSceernUsb(uint32_t mode);
int VyraOmDevmOpsGetTouchSceernUsb(uint32_t *mode);
int VyraOmDevmOpsOpsHandleUsbMode(uint32_t mode);
int VyraOmDevmOpsWakeUp(void);
int VyraOmDevmHandleOpsPowerOff(void);
int VyraOmDevmOpsGetOpsIsPlugIn(uint32_t *pluggedIn);
int VyraOmDevmOpsGetOpsPowerStatus(uint32_t *status);
int VyraOmDevmGetOpsStatus(void *status);
int VyraOmDevmGetOpsFrontState(uint32_t *state);
int VyraOmDevmOpsGetOpsType(uint32_t *type);

/* Display and indicator. */
int VyraOmDevmLcdSetMonitorParam(int32_t param, int32_t value);
int VyraOmDevmLcdGetAllMonitorParam(void *params);
int VyraOmDevmLcdRestore(void);
int VyraOmDevmSmLcdGetSpecInfo(void *spec);
int VyraOmDevmSmLcdGetDispHandle(void **handle);
int VyraOmDevmSmLcdSetDispContext(const void *context, uint32_t len);
int VyraOmDevmSmLcdClearDispContext(void);
int VyraOmDevmLedSetSysState(uint32_t state);
int VyraOmDevmLedClearSysState(uint32_t state);

/* Wireless. */
int VyraOmDevmWifiScanApList(void);
int VyraOmDevmWifiConnectAp(const void *ap);
int VyraOmDevmWifiConnectConfigedAp(const char *ssid);
int VyraOmDevmWifiConnectHiddenAp(const void *ap);
int VyraOmDevmWifiDisconnectAp(void);
int VyraOmDevmWifiDeleteAp(const char *ssid);
int VyraOmDevmWifiGetApListForDisplay(void *list);
int VyraOmDevmWifiGetWifiStatus(void *status);
int VyraOmDevmWifiGetStaList(void *list);
int VyraOmDevmGetWifiChannelListByCountry(const char *country, void *channels);
int VyraOmDevmWifiIsSupportCountryChange(uint32_t *supported);
int VyraOmDevmWifiScanCtrlCounter(uint32_t on);
int VyraOmDevmWifiStartCycleScan(uint32_t intervalSec);
int VyraOmDevmWifiStopCycleScan(void);
int VyraOmDevmGetWiFiCapList(void *caps);

/* Wired network and addressing. */
int VyraOmDevmNetGetEthLinkState(uint32_t *state);
int VyraOmDevmNetGetEthMode(uint32_t *mode);
int VyraOmDevmNetGetEthIpv6IsEnable(uint32_t *enabled);
int VyraOmDevmNetGetUsingIface(uint32_t *kind);
int VyraOmDevmNetGetDynamicDnsInfo(uint32_t kind, void *dns);
int VyraOmDevmNetGetInterfaceNameByType(uint32_t kind, char *name, uint32_t size);
int VyraOmDevmNetGetOpt246Info(void *info);
int VyraOmDevmNetGetNtpInfo(void *info);
int VyraOmDevmNetGetDefaultNtpInfo(void *info);
int VyraOmDevmNetGetMacAddr(uint32_t kind, char *mac, uint32_t size);
int VyraOmDevmNetPortBlocklistIsValid(const char *blocklist, uint32_t *valid);
int VyraOmDevmGetNetCapList(void *caps);
/* Fill the caller's block with zero bytes; 0. */
int VyraOmDevmNetGetIpv4Block(uint32_t kind, VyraOmDevmIpv4Block *block);
int VyraOmDevmNetGetIpv6Block(uint32_t kind, VyraOmDevmIpv6Block *block);

/* Power. */
int VyraOmDevmReboot(void);
int VyraOmDevmPowerDown(void);
int VyraOmDevmResetFactory(void);
int VyraOmDevmCancelTimedPowerDown(void);
int VyraOmDevmRebootByAction(uint32_t action);
int VyraOmDevmPowerDownByAction(uint32_t action);

/* Low power. */
int VyraOmDevmLowPwrAddKeyEvent(void);
int VyraOmDevLowPwrRemoveKeyEvent(void);
/* The key event in progress: always 0 here. */
int VyraOmDevLowPwrGetCurKeyEvent(void);
int VyraOmDevmLowPwrSleep(void);
int VyraOmDevmLowPwrWakeup(void);
int VyraOmDevmLowPwrGetCurState(tagVyraOmDevmPwrState *state);
int VyraOmDevmLowPwrGetWakeLockPkgName(char *pkgName);
int VyraOmDevmGetLowPwrCap(void *cap);

/* Terminal facts. The two texts are absent (null) on this platform. */
int VyraOmDevmGetLifeCycle(void *lifeCycle);
const char *VyraOmDevmGetTermModel(void);
int VyraOmDevmGetTermSize(uint32_t *size);
int VyraOmDevmGetMemSize(uint64_t *bytes);
int VyraOmDevmGetTermElabel(char *buf, uint32_t size);
const char *VyraOmDevmGetTermSn(void);
int VyraOmDevmGetNetworkAccessLicense(char *buf, uint32_t size);
int VyraOmDevmGetBoardInfo(void *info);
int VyraOmDevmGetCameraVersion(char *buf, uint32_t size);
int VyraOmDevmGetStorageSize(uint64_t *total, uint64_t *available);
int VyraOmDevmGetDefaultDeviceName(char *buf, uint32_t size);
int VyraOmDevmGetCap(uint32_t capId, uint32_t *value);
int VyraOmDevmGetCapStatus(uint32_t capId, uint32_t *status);
int VyraOmDevmGetComCapList(void *caps);
int VyraDevmGetSlaveCap(void *caps);

/* External devices and USB. */
int VyraOmDevmAddExtDevVersion(const VyraOmDevmExtDevVersion *version);
int VyraOmDevmRemoveExtDevVersion(const char *name);
int VyraOmDevmGetUsbStatus(uint32_t *status);
int VyraOmDevmGetUsbStatusInfo(void *info);
int VyraOmDevmModifyUsbMode(uint32_t mode);

/* Application signatures. */
int VyraOmDevmSignatureAdd(const char *signature);
int VyraOmDevmSignatureImportApk(const char *path);
int VyraOmDevmSignatureGetAllNums(uint32_t *count);
int VyraOmDevmSignatureGetList(void *list, uint32_t count);
int VyraOmDevmSignatureDelete(const char *signature);
int VyraOmDevmSignatureQuery(const char *signature, uint32_t *exists);

/* Other device services. */
int VyraOmDevmCertTransfer(const char *path);
int VyraOmDevmImportStartupAnimation(const char *path);
int VyraOmDevmSpecialLog(const char *text);
int VyraOmDevmSwitchByomChannel(int32_t channel);
int VyraOmDevmSetOpeningCodeVerifyStatus(uint32_t status);

/* Touch back-channel (HID). */
int VyraHidRegisterMsgCallback(VyraHidMsgCallback callback);
int VyraHidInitialize(void);
int VyraHidSetServerName(const char *name);
int VyraHidWriteDataToSendQueue(uint32_t channel, const void *data, uint32_t len);
int VyraHidCreateChannel(uint32_t *channel);
int VyraHidSetChannelParam(uint32_t channel, const void *param);
int VyraHidStartChannel(uint32_t channel);
int VyraHidStopChannel(uint32_t channel);
int VyraHidDestroyChannel(uint32_t channel);
int VyraHidSetQueue(uint32_t channel, void *queue);
int VyraHidFreeQueue(uint32_t channel);

/* HTTP through the service: no request is carried here and no answer comes back. */
int VyraOmDevmHttpSyncSend(uint32_t peerId, const VyraOmDevmHttpReq *request, char **answer);
int VyraOmDevmHttpAsyncSend(uint32_t peerId, const VyraOmDevmHttpReq *request);
int VyraOmDevmHttpFreeResp(char *answer);
/* The callback is never called. */
void VyraOmDevmHttpNotifyCallback(VyraOmDevmNotifyFunc callback);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_DEVM_CLIENT_H */
