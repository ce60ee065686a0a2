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

#include "vyra_os_msg.h"
#include "libvyra_om_devm_client_export.h"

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
extern VYRA_OM_DEVM_CLIENT_API const char *DEVM_CLIENT_TASK_NAME;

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
#define DEVM_IF_TYPE_ETHERNET 6u
#define DEVM_IF_TYPE_PPP 23u
#define DEVM_IF_TYPE_LOOPBACK 24u
#define DEVM_IF_TYPE_PROP_VIRTUAL 53u
#define DEVM_IF_TYPE_IEEE80211 71u
#define DEVM_IF_TYPE_TUNNEL 131u
#define DEVM_IF_TYPE_BLUETOOTH 132u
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
 * own table of DEVM_ADAPTER_TABLE_LEN entries for the calling thread, overwritten by that
 * thread's next call (calls of other threads never touch it). */
typedef struct DevmAdapterList {
    VyraOmDevmNetworkAdapterInfo *entries;
    uint32_t count;
} DevmAdapterList;

/* One changed unicast address as the platform's address notification reports it. Its layout
 * stays inside the client: callers only pass on what the platform handed them. */
struct MIB_UNICASTIPADDRESS_ROW;
typedef struct MIB_UNICASTIPADDRESS_ROW DevmUnicastAddrRow;

/* Notification kinds of the address watch. */
#define DEVM_ADDR_NOTIFY_PARAMETER 0u
#define DEVM_ADDR_NOTIFY_ADD 1u
#define DEVM_ADDR_NOTIFY_DELETE 2u
#define DEVM_ADDR_NOTIFY_INITIAL 3u
#define DEVM_ADDR_NOTIFY_WATCH_FAILED 4u /* the watch ended for good: it is opened again */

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

/* The machine as its firmware names it (the system-information table): maker, product and
 * version, each empty when the firmware gives none. */
#define DEVM_PRODUCT_TEXT_LEN 128u
typedef struct DevmSystemProduct {
    char manufacturer[DEVM_PRODUCT_TEXT_LEN];
    char productName[DEVM_PRODUCT_TEXT_LEN];
    char version[DEVM_PRODUCT_TEXT_LEN];
} DevmSystemProduct;

/* Desktop classes of VyraDevmIsDesktopDevice. */
#define DEVM_CHASSIS_CLASS_LAPTOP 0
#define DEVM_CHASSIS_CLASS_DESKTOP 1
#define DEVM_CHASSIS_CLASS_SERVER 2
#define DEVM_CHASSIS_CLASS_OTHER 3

/* ---- Start, stop and callbacks ------------------------------------------------------------------- */

/* 0 started or already started; 4 name missing or 16 characters or longer; 1 other failure. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmClientInit(const char *procName, uint32_t cpuId);
/* Task and thread only (no count, no address watch): 0, 4 or 1. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmClientInitWithMsgReg(const char *procName, uint32_t cpuId);
/* 0 stopped or still in use by another start; 1 the bus refused to unregister the task. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmClientUnInit(void);
/* Appends a callback; the 65th is refused with a log line. */
VYRA_OM_DEVM_CLIENT_API void VyraOmDevmNotifyCallback(VyraOmDevmNotifyFunc callback);
/* Inside a callback: the length in bytes of the data of the notice being delivered on this thread
 * (0 outside a delivery or when the notice came without a length). */
VYRA_OM_DEVM_CLIENT_API uint32_t VyraOmDevmNotifyDataLen(void);
/* Calls every registered callback with the values given (ids above 137 call none). */
VYRA_OM_DEVM_CLIENT_API void NotifyCallBackProcess(uint32_t cbId, uint32_t param1, uint32_t param2, void *data);
/* The client task's handler: 4 no message; 1 refused; 0 dispatched. */
VYRA_OM_DEVM_CLIENT_API int DevmClientMsgHandler(TagMsgBlock *msg);
VYRA_OM_DEVM_CLIENT_API bool IsReadyInit(void);
VYRA_OM_DEVM_CLIENT_API int32_t UpdateInitFlag(int32_t delta);
VYRA_OM_DEVM_CLIENT_API void CheckIsNeedSpecialProc(void);

/* ---- Subscriptions ------------------------------------------------------------------------------- */

VYRA_OM_DEVM_CLIENT_API uint32_t DevmConstructSubscribeEvent(uint32_t eventId, const char *pubTask, OsMsgSubscribeInfo *entry,
                                     const char *subTask);
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask);
VYRA_OM_DEVM_CLIENT_API uint32_t UnsubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask);
VYRA_OM_DEVM_CLIENT_API void SubscribeAllDevmEvent(void);
/* 1 for 29, 113 for 249, otherwise VYRA_OM_DEVM_CB_MSG_INVALID. */
VYRA_OM_DEVM_CLIENT_API uint32_t FindEventCbMsgId(uint32_t eventId);

/* ---- Requests to the service ---------------------------------------------------------------------- */

/* Synchronous: the response belongs to the caller, who frees it with SynMsgRespFree. */
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSynSendMsgtoServerBasic(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp,
                                     const char *recvTask);
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSynSendGcuMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSynSendLowPwrMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp);
/* As above with up to 16 parameter words carried in the header. */
VYRA_OM_DEVM_CLIENT_API uint32_t DevmSynSendClientMsgtoDevmServerBasic(uint32_t msgId, void *data, uint32_t dataLen,
                                               const uint32_t *params, uint32_t paramNum,
                                               TagMsgBlock **resp, const char *recvTask);
VYRA_OM_DEVM_CLIENT_API uint32_t DevmAsynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen);
VYRA_OM_DEVM_CLIENT_API void SynMsgRespFree(TagMsgBlock *resp);

/* ---- Configuration and masking -------------------------------------------------------------------- */

#define DEVM_LANGUAGE_KEY "UI.Language"
#define DEVM_LANGUAGE_MAX 3 /* values from here on are refused */

VYRA_OM_DEVM_CLIENT_API uint32_t DevmClientSaveIntConfig(const char *key, int32_t value);
/* Writes "UI.Language" for values below 3 (negative ones too); 1 for 3 or more. */
VYRA_OM_DEVM_CLIENT_API uint32_t VyraOmDevmSetSoftwareLanguage(int32_t language);
/* "a.**.**.d" for a four-field address, "(invalid IPv4)" otherwise; nothing for missing
 * arguments. */
VYRA_OM_DEVM_CLIENT_API void MaskIpv4Address(const char *addr, char *out, uint32_t outSize);

/* ---- Address watch -------------------------------------------------------------------------------- */

/* Registers the watch (once; a stop cancels it). */
VYRA_OM_DEVM_CLIENT_API void ProcMsgLisIpChange(void);
/* One reported address change: rescans the usable addresses and notifies on a real change.
 * row may be null when only an interface's state changed. */
VYRA_OM_DEVM_CLIENT_API void IpAddrChangeCallback(void *context, const DevmUnicastAddrRow *row, uint32_t notificationType);
/* Delivers the change notice for row, or the loss notice for none. */
VYRA_OM_DEVM_CLIENT_API void IpChangeCallback(const DevmUnicastAddrRow *row);
/* 1 found (out holds the name, or "Unknown Adapter"); 0 not found (out emptied). */
VYRA_OM_DEVM_CLIENT_API uint32_t GetInterfaceFriendlyName(uint32_t ifIndex, char *out, uint32_t size);
/* The platform interface type of the row's interface, or DEVM_IF_TYPE_UNKNOWN. */
VYRA_OM_DEVM_CLIENT_API uint32_t GetInterfaceType(const DevmUnicastAddrRow *row);
/* 6 -> 3, 23 -> 5, 71 -> 1, 132 -> 2, anything else -> 6. */
VYRA_OM_DEVM_CLIENT_API int32_t ConvertWinNetType(uint32_t ifType);

/* ---- Device information queries ------------------------------------------------------------------- */

/* 0; 1 list or entries missing; -1 the adapters cannot be enumerated. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetNetworkAdapterInfo(DevmAdapterList *list);
/* 0; -1 missing record. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetCPUInfo(DevmCpuInfo *info);
/* Brand text into name (DEVM_CPU_NAME_LEN bytes): 0, or -1 when a copy fails. */
VYRA_OM_DEVM_CLIENT_API int GetCpumodel(char *name);
/* 0 enumeration complete; 1 broken off (an eleventh distinct name); -1 missing list. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetGpuInfo(DevmGpuList *list);
VYRA_OM_DEVM_CLIENT_API bool IsMicrosoftBasicGpu(const char *name);
VYRA_OM_DEVM_CLIENT_API bool IsDuplicateGpu(const DevmGpuList *list, const char *name);
VYRA_OM_DEVM_CLIENT_API bool AddGpuInfo(DevmGpuList *list, const char *name);
/* The description of the graphics adapter in the PCI device folder: 0, or -1. */
VYRA_OM_DEVM_CLIENT_API int GetAdapterDesc(const char *pciDeviceDir, char *desc, uint32_t size);
/* npu: DEVM_NPU_NAME_LEN bytes; 0 found or not; -1 missing text. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetNPUInfo(char *npu);
/* 0; -1 missing record; 1 a copy or the version formatting failed. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetSystemInfo(DevmSystemInfo *info);
VYRA_OM_DEVM_CLIENT_API void GetSystemBitType(uint8_t *bits);
/* 0 with the texts filled (a text the firmware lacks is empty); -1 missing record. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetSystemProduct(DevmSystemProduct *out);
/* 0 with 1 or 0 written; -1 missing output or the wireless state cannot be read. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmIsSupportWlanSta(uint8_t *supported);
VYRA_OM_DEVM_CLIENT_API int VyraDevmIsWlanStaOpened(uint8_t *opened);
/* 0 with the desktop class written; -1 missing output. */
VYRA_OM_DEVM_CLIENT_API int VyraDevmIsDesktopDevice(int32_t *deviceClass);
VYRA_OM_DEVM_CLIENT_API int32_t GetChassisTypeFromSmbios(void);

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
VYRA_OM_DEVM_CLIENT_API int GCU_TmGetWeekDay(int32_t year, int32_t month, int32_t day, int32_t *weekDay);
VYRA_OM_DEVM_CLIENT_API int GCU_SetDstInfo(const void *dstInfo);
VYRA_OM_DEVM_CLIENT_API int GCU_GetDstInfo(void *dstInfo);
VYRA_OM_DEVM_CLIENT_API int GCU_GetLocaltime(void *localTime);
VYRA_OM_DEVM_CLIENT_API int GCU_RegTimeGetHook(void *hook);
VYRA_OM_DEVM_CLIENT_API int GCU_GetUTCtime(void *utcTime);
VYRA_OM_DEVM_CLIENT_API int GCU_SetLocaltime(const void *localTime);
VYRA_OM_DEVM_CLIENT_API int GCU_IsNowInDst(int32_t *inDst);
VYRA_OM_DEVM_CLIENT_API int GCU_IsInDst(const void *time, int32_t *inDst);
VYRA_OM_DEVM_CLIENT_API int GCU_UTC2Localtime(const void *utcTime, void *localTime);
VYRA_OM_DEVM_CLIENT_API int GCU_Localtime2UTC(const void *localTime, void *utcTime);
VYRA_OM_DEVM_CLIENT_API int GCU_CalRelativeSec(const void *time, int64_t *seconds);
VYRA_OM_DEVM_CLIENT_API int GCU_GetTimeZoneName(char *name, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int GCU_GetTimeZoneOffset(int32_t *offsetMinutes);
VYRA_OM_DEVM_CLIENT_API int GCU_GetSummerTime(void *dstInfo);
VYRA_OM_DEVM_CLIENT_API int GCU_CompareDate(const void *first, const void *second, int32_t *order);
VYRA_OM_DEVM_CLIENT_API int GCU_DaysBetweenDates(const void *first, const void *second, int32_t *days);
VYRA_OM_DEVM_CLIENT_API int IsDstInfoBeginEndAndDSTOffsetValid(const void *dstInfo);
VYRA_OM_DEVM_CLIENT_API int IsDSTStartRuleValid(const void *rule);
VYRA_OM_DEVM_CLIENT_API int IsDSTEndRuleValid(const void *rule);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuIsTimeZoneSupportDaylight(const char *timeZone, int32_t *supported);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuCalRelativeSec(const void *time, int64_t *seconds);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuUTC2LocalTime(const void *utcTime, void *localTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuLocalTime2UTC(const void *localTime, void *utcTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuGetLocaltime(void *localTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuSetSystemTime(const void *time);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevGcuIsNowInDst(int32_t *inDst);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuIsTimeZoneSupportDaylight(const char *timeZone, int32_t *supported);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuCalRelativeSec(const void *time, int64_t *seconds);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuUTC2LocalTime(const void *utcTime, void *localTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuLocalTime2UTC(const void *localTime, void *utcTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuGetLocaltime(void *localTime);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuSetSystemTime(const void *time);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuIsNowInDst(int32_t *inDst);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGcuSetDstInfo(const void *dstInfo);
/* 1: every date and time counts as valid. */
VYRA_OM_DEVM_CLIENT_API int GCU_DateTimeChange(const void *before, const void *after);
VYRA_OM_DEVM_CLIENT_API int GCU_IsLocalTimeValid(const void *localTime);
VYRA_OM_DEVM_CLIENT_API int GCU_IsLocalTimeDataValid(const void *localTime);
VYRA_OM_DEVM_CLIENT_API int GCU_IsUTCTimeValid(const void *utcTime);
/* Nothing. */
VYRA_OM_DEVM_CLIENT_API void GCU_AddDays(void *date, int32_t days);

/* Version. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetVersion(char *buf, uint32_t size);
VYRA_OM_DEVM_CLIENT_API void VyraOmDevmGetGlobalVersion(VyraOmDevmGlobalVersion *version);
/* "4.1.0.1": 0, or 1 when it does not fit. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetPlatformVersion(char *buf, uint32_t size);

/* Pluggable computer module. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsHandleTouchSceernUsb(uint32_t mode);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsGetTouchSceernUsb(uint32_t *mode);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsOpsHandleUsbMode(uint32_t mode);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsWakeUp(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmHandleOpsPowerOff(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsGetOpsIsPlugIn(uint32_t *pluggedIn);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsGetOpsPowerStatus(uint32_t *status);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetOpsStatus(void *status);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetOpsFrontState(uint32_t *state);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmOpsGetOpsType(uint32_t *type);

/* Display and indicator. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLcdSetMonitorParam(int32_t param, int32_t value);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLcdGetAllMonitorParam(void *params);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLcdRestore(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSmLcdGetSpecInfo(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSmLcdGetDispHandle(void **handle);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSmLcdSetDispContext(const void *context, uint32_t len);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSmLcdClearDispContext(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLedSetSysState(uint32_t state);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLedClearSysState(uint32_t state);

/* Wireless. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiScanApList(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiConnectAp(const void *ap);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiConnectConfigedAp(const char *ssid);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiConnectHiddenAp(const void *ap);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiDisconnectAp(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiDeleteAp(const char *ssid);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiGetApListForDisplay(void *list);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiGetWifiStatus(void *status);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiGetStaList(void *list);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetWifiChannelListByCountry(const char *country, void *channels);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiIsSupportCountryChange(uint32_t *supported);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiScanCtrlCounter(uint32_t on);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiStartCycleScan(uint32_t intervalSec);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmWifiStopCycleScan(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetWiFiCapList(void *caps);

/* Wired network and addressing. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetEthLinkState(uint32_t *state);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetEthMode(uint32_t *mode);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetEthIpv6IsEnable(uint32_t *enabled);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetUsingIface(uint32_t *kind);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetDynamicDnsInfo(uint32_t kind, void *dns);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetInterfaceNameByType(uint32_t kind, char *name, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetOpt246Info(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetNtpInfo(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetDefaultNtpInfo(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetMacAddr(uint32_t kind, char *mac, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetPortBlocklistIsValid(const char *blocklist, uint32_t *valid);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetNetCapList(void *caps);
/* Fill the caller's block with zero bytes; 0. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetIpv4Block(uint32_t kind, VyraOmDevmIpv4Block *block);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmNetGetIpv6Block(uint32_t kind, VyraOmDevmIpv6Block *block);

/* Power. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmReboot(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmPowerDown(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmResetFactory(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmCancelTimedPowerDown(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmRebootByAction(uint32_t action);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmPowerDownByAction(uint32_t action);

/* Low power. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLowPwrAddKeyEvent(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevLowPwrRemoveKeyEvent(void);
/* The key event in progress: always 0 here. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevLowPwrGetCurKeyEvent(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLowPwrSleep(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLowPwrWakeup(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLowPwrGetCurState(tagVyraOmDevmPwrState *state);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmLowPwrGetWakeLockPkgName(char *pkgName);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetLowPwrCap(void *cap);

/* Terminal facts. The two texts are absent (null) on this platform. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetLifeCycle(void *lifeCycle);
VYRA_OM_DEVM_CLIENT_API const char *VyraOmDevmGetTermModel(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetTermSize(uint32_t *size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetMemSize(uint64_t *bytes);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetTermElabel(char *buf, uint32_t size);
VYRA_OM_DEVM_CLIENT_API const char *VyraOmDevmGetTermSn(void);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetNetworkAccessLicense(char *buf, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetBoardInfo(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetCameraVersion(char *buf, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetStorageSize(uint64_t *total, uint64_t *available);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetDefaultDeviceName(char *buf, uint32_t size);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetCap(uint32_t capId, uint32_t *value);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetCapStatus(uint32_t capId, uint32_t *status);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetComCapList(void *caps);
VYRA_OM_DEVM_CLIENT_API int VyraDevmGetSlaveCap(void *caps);

/* External devices and USB. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmAddExtDevVersion(const VyraOmDevmExtDevVersion *version);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmRemoveExtDevVersion(const char *name);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetUsbStatus(uint32_t *status);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmGetUsbStatusInfo(void *info);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmModifyUsbMode(uint32_t mode);

/* Application signatures. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureAdd(const char *signature);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureImportApk(const char *path);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureGetAllNums(uint32_t *count);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureGetList(void *list, uint32_t count);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureDelete(const char *signature);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSignatureQuery(const char *signature, uint32_t *exists);

/* Other device services. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmCertTransfer(const char *path);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmImportStartupAnimation(const char *path);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSpecialLog(const char *text);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSwitchByomChannel(int32_t channel);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmSetOpeningCodeVerifyStatus(uint32_t status);

/* Touch back-channel (HID). */
VYRA_OM_DEVM_CLIENT_API int VyraHidRegisterMsgCallback(VyraHidMsgCallback callback);
VYRA_OM_DEVM_CLIENT_API int VyraHidInitialize(void);
VYRA_OM_DEVM_CLIENT_API int VyraHidSetServerName(const char *name);
VYRA_OM_DEVM_CLIENT_API int VyraHidWriteDataToSendQueue(uint32_t channel, const void *data, uint32_t len);
VYRA_OM_DEVM_CLIENT_API int VyraHidCreateChannel(uint32_t *channel);
VYRA_OM_DEVM_CLIENT_API int VyraHidSetChannelParam(uint32_t channel, const void *param);
VYRA_OM_DEVM_CLIENT_API int VyraHidStartChannel(uint32_t channel);
VYRA_OM_DEVM_CLIENT_API int VyraHidStopChannel(uint32_t channel);
VYRA_OM_DEVM_CLIENT_API int VyraHidDestroyChannel(uint32_t channel);
VYRA_OM_DEVM_CLIENT_API int VyraHidSetQueue(uint32_t channel, void *queue);
VYRA_OM_DEVM_CLIENT_API int VyraHidFreeQueue(uint32_t channel);

/* HTTP through the service: no request is carried here and no answer comes back. */
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmHttpSyncSend(uint32_t peerId, const VyraOmDevmHttpReq *request, char **answer);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmHttpAsyncSend(uint32_t peerId, const VyraOmDevmHttpReq *request);
VYRA_OM_DEVM_CLIENT_API int VyraOmDevmHttpFreeResp(char *answer);
/* The callback is never called. */
VYRA_OM_DEVM_CLIENT_API void VyraOmDevmHttpNotifyCallback(VyraOmDevmNotifyFunc callback);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_DEVM_CLIENT_H */
