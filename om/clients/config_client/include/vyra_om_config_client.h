/*
 * The configuration client: how a module of the process (a service or library) talks to the
 * configuration service ("omconfig", task "MSG_TASK").
 *
 * This header owns every record of the configuration protocol: the item, its key and value
 * parts, the indexed records of instance replies and change notices, the module
 * announcement, the attributes, the watch request and the package of the service's own
 * messages. The configuration service includes it too. Records that cross the bus are a
 * wire format (little-endian); their offsets are asserted below.
 *
 * A module registers itself with VyraOmConfigInit; the client keeps the modules of the
 * process in one table, announces each to the service and runs one client task
 * "ConfigClient" on which the change notices of every module arrive and are handed to the
 * module's notification callback. A module may register a value checker, consulted by the
 * service before it stores a value; checks arrive on a second task "ConfigChecker".
 * Payloads of 4194140 bytes or more travel through named shared memory.
 *
 * Results: the record routines return 0 or -1 (int) unless stated; the client calls return
 * the u32 codes VYRA_OM_CONFIG_* below, or the service's own status for writes.
 */
#ifndef VYRA_OM_CONFIG_CLIENT_H
#define VYRA_OM_CONFIG_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_om_config_client_export.h"
#include "vyra_os_msg.h"
#include "vyra_os_shmem.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VYRA_OM_CONFIG_STATIC_ASSERT static_assert
#else
#define VYRA_OM_CONFIG_STATIC_ASSERT _Static_assert
#endif

/* ---- Sizes ------------------------------------------------------------------------------ */

#define VYRA_OM_CONFIG_KEY_LEN 128u        /* key field, NUL included: at most 127 characters */
#define VYRA_OM_CONFIG_VALUE_LEN 1024u     /* value text field: at most 1023 characters */
#define VYRA_OM_CONFIG_MODULE_NAME_LEN 16u /* module, process and task names: at most 15 */
#define VYRA_OM_CONFIG_GROUP_LEN 64u
#define VYRA_OM_CONFIG_MAX_ITEMS 500u      /* items of one list request or collection */
#define VYRA_OM_CONFIG_MAX_VALUES 255u     /* values of one collection item (a u8 count) */
#define VYRA_OM_CONFIG_NO_INSTANCE 255u    /* instance index of a key without instances */
#define VYRA_OM_CONFIG_MODULE_NUM 128u     /* entries of the module table */
#define VYRA_OM_CONFIG_VERSION_BUF_MIN 64u
#define VYRA_OM_CONFIG_IMPORT_ERR_BUF_MIN 128u
#define VYRA_OM_CONFIG_SHM_NAME_LEN 96u

/* A payload of this many bytes or more travels through named shared memory: the header's
 * paramNum is 1 and the data is the block's name with its NUL. */
#define VYRA_OM_CONFIG_SHM_THRESHOLD 4194140u

/* Time-outs of the requests in ms. */
#define VYRA_OM_CONFIG_TIMEOUT_MS 5000u
#define VYRA_OM_CONFIG_IMPORT_TIMEOUT_MS 20000u
#define VYRA_OM_CONFIG_CHECK_TIMEOUT_MS 3000u /* the service's wait for a value check */

/* Queue depth of the client tasks. */
#define VYRA_OM_CONFIG_TASK_DEPTH 32u

/* ---- Records (wire format) ---------------------------------------------------------------- */

/* A key as requests that name keys only carry it: 129 bytes. */
typedef struct ConfigKeyRecord {
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint8_t keyLen; /* strlen of key */
} ConfigKeyRecord;

/* The first 132 bytes of an item (key, length, padding), the form in which the calls that
 * take a key by value receive it. */
typedef struct VyraOmConfigKey {
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint8_t keyLen;
    uint8_t reserved[3]; /* zero */
} VyraOmConfigKey;

/* One value: 1028 bytes. The length counts the characters without the NUL, except in
 * replies to the instance reads, where it counts the NUL too. */
typedef struct ConfigValueRecord {
    char data[VYRA_OM_CONFIG_VALUE_LEN];
    uint32_t len;
} ConfigValueRecord;

/* One configuration item: 1160 bytes. The key part is reachable as one record (keyRec) for
 * the calls that take a key by value. */
typedef struct tagVyraOmConfigVal {
    union {
        VyraOmConfigKey keyRec;
        struct {
            char key[VYRA_OM_CONFIG_KEY_LEN]; /* dotted key, NUL-terminated */
            uint8_t keyLen;                   /* strlen of key */
            uint8_t reserved[3];              /* zero */
        };
    };
    ConfigValueRecord value; /* the item's value area */
} tagVyraOmConfigVal;

/* An item followed by its instance index: 1164 bytes. The key is the base key. */
typedef struct ConfigIndexedRecord {
    tagVyraOmConfigVal item;
    uint8_t index;       /* VYRA_OM_CONFIG_NO_INSTANCE for a key without instances */
    uint8_t reserved[3]; /* zero */
} ConfigIndexedRecord;

/* One registered module: 68 bytes. */
typedef struct ConfigModuleInfo {
    uint32_t cpuId;                                    /* recvCpuId of its change notices */
    char name[VYRA_OM_CONFIG_MODULE_NAME_LEN];         /* upper-cased module name */
    char procName[VYRA_OM_CONFIG_MODULE_NAME_LEN];     /* process of the module's endpoint */
    char taskName[VYRA_OM_CONFIG_MODULE_NAME_LEN];     /* task receiving its change notices */
    char taskNameAlias[VYRA_OM_CONFIG_MODULE_NAME_LEN]; /* carried, not used */
} ConfigModuleInfo;

/* The attributes of one key: 76 bytes. */
typedef struct ConfigAttribute {
    uint32_t multi;     /* 1 when the item has more than one instance */
    uint32_t encrypted; /* 1 when the item is marked encrypted */
    uint32_t lastDiff;  /* 1-based number of the last instance differing from its default */
    char group[VYRA_OM_CONFIG_GROUP_LEN];
} ConfigAttribute;

/* Watch and unwatch request: 258 bytes (the service accepts 258 to 386). */
typedef struct ConfigWatchRequest {
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint8_t keyLen;
    char moduleName[VYRA_OM_CONFIG_KEY_LEN];
    uint8_t moduleNameLen;
} ConfigWatchRequest;

#define VYRA_OM_CONFIG_WATCH_LEN_MIN 258u
#define VYRA_OM_CONFIG_WATCH_LEN_MAX 386u

/* Payload of the service's own messages (change notice, value check): a name and the body
 * directly behind it; the payload length is the body's plus 16. */
#define VYRA_OM_CONFIG_PACKAGE_NAME_LEN 16u
typedef struct ConfigPackage {
    char name[VYRA_OM_CONFIG_PACKAGE_NAME_LEN];
    uint8_t body[];
} ConfigPackage;

VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigKeyRecord, key) == 0, "ConfigKeyRecord key");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigKeyRecord, keyLen) == 128, "ConfigKeyRecord keyLen");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigKeyRecord) == 129, "ConfigKeyRecord size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(VyraOmConfigKey, keyLen) == 128, "VyraOmConfigKey keyLen");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(VyraOmConfigKey, reserved) == 129, "VyraOmConfigKey padding");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(VyraOmConfigKey) == 132, "VyraOmConfigKey size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigValueRecord, data) == 0, "ConfigValueRecord data");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigValueRecord, len) == 1024, "ConfigValueRecord len");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigValueRecord) == 1028, "ConfigValueRecord size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, keyRec) == 0, "item key record");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, key) == 0, "item key");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, keyLen) == 128, "item keyLen");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, reserved) == 129, "item padding");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, value) == 132, "item value area");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, value.data) == 132, "item value text");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(tagVyraOmConfigVal, value.len) == 1156, "item value length");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(tagVyraOmConfigVal) == 1160, "tagVyraOmConfigVal size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedRecord, item) == 0, "indexed item");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedRecord, index) == 1160, "indexed index");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedRecord, reserved) == 1161, "indexed padding");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigIndexedRecord) == 1164, "ConfigIndexedRecord size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigModuleInfo, cpuId) == 0, "module cpuId");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigModuleInfo, name) == 4, "module name");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigModuleInfo, procName) == 20, "module procName");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigModuleInfo, taskName) == 36, "module taskName");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigModuleInfo, taskNameAlias) == 52, "module alias");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigModuleInfo) == 68, "ConfigModuleInfo size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigAttribute, multi) == 0, "attribute multi");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigAttribute, encrypted) == 4, "attribute encrypted");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigAttribute, lastDiff) == 8, "attribute lastDiff");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigAttribute, group) == 12, "attribute group");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigAttribute) == 76, "ConfigAttribute size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigWatchRequest, key) == 0, "watch key");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigWatchRequest, keyLen) == 128, "watch keyLen");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigWatchRequest, moduleName) == 129, "watch module");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigWatchRequest, moduleNameLen) == 257, "watch module len");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigWatchRequest) == VYRA_OM_CONFIG_WATCH_LEN_MIN, "watch size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigPackage, body) == VYRA_OM_CONFIG_PACKAGE_NAME_LEN,
                             "package body");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigPackage) == VYRA_OM_CONFIG_PACKAGE_NAME_LEN, "package head");

/* ---- Collections (in memory only) ------------------------------------------------------------ */

/* One value of a collection item with its instance index. The index is a u32 whose upper
 * bytes are zero, so readers that take its first byte as a u8 index see the same value. */
typedef struct ConfigIndexedValue {
    union {
        ConfigValueRecord val;
        struct {
            char data[VYRA_OM_CONFIG_VALUE_LEN];
            uint32_t len;
        };
    };
    uint32_t index;
} ConfigIndexedValue;

/* One item of a collection: a key with its values. */
typedef struct ConfigCollectionItem {
    char key[VYRA_OM_CONFIG_KEY_LEN];
    uint8_t keyLen;
    uint8_t valueCount;       /* at most 255 */
    ConfigIndexedValue *vals; /* valueCount values */
} ConfigCollectionItem;

/* Grouped items, as reads of collections and change notices hand them out. */
typedef struct ConfigCollections {
    uint32_t count;             /* at most 500 */
    ConfigCollectionItem *item; /* count items */
} ConfigCollections;

VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedValue, data) == 0, "indexed value text");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedValue, len) == 1024, "indexed value length");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigIndexedValue, index) == 1028, "indexed value index");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigIndexedValue) == 1032, "ConfigIndexedValue size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigCollectionItem, keyLen) == 128, "collection keyLen");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigCollectionItem, valueCount) == 129, "collection count");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigCollectionItem, vals) == 136, "collection values");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigCollectionItem) == 144, "ConfigCollectionItem size");
VYRA_OM_CONFIG_STATIC_ASSERT(offsetof(ConfigCollections, item) == 8, "collections items");
VYRA_OM_CONFIG_STATIC_ASSERT(sizeof(ConfigCollections) == 16, "ConfigCollections size");

/* The names other libraries of the system use for the same records. */
typedef ConfigValueRecord tagVyraOmConfigItem;
typedef ConfigCollections VyraOmConfigCollectionList;
typedef ConfigCollectionItem VyraOmConfigCollection;
typedef ConfigCollectionItem VyraOmConfigItemCollection;
typedef ConfigIndexedValue VyraOmConfigCollectionVal;

/* Error buffer of VyraOmConfigGetImportErr. */
typedef struct ConfigImportErrInfo {
    char *errBuf;
    uint32_t bufLen; /* at least VYRA_OM_CONFIG_IMPORT_ERR_BUF_MIN */
} ConfigImportErrInfo;

/* ---- Message ids ----------------------------------------------------------------------------- */

typedef enum VyraOmConfigMsgId {
    VYRA_OM_CONFIG_NOTIFY = 0x10000,              /* service to module, asynchronous */
    VYRA_OM_CONFIG_REGISTER = 0x10001,            /* ConfigModuleInfo, asynchronous */
    VYRA_OM_CONFIG_WATCH = 0x10002,
    VYRA_OM_CONFIG_UNWATCH = 0x10003,
    VYRA_OM_CONFIG_IMPORT = 0x10004,
    VYRA_OM_CONFIG_EXPORT = 0x10005,
    VYRA_OM_CONFIG_RESET = 0x10006,
    VYRA_OM_CONFIG_BACKUP = 0x10007,
    VYRA_OM_CONFIG_RESTORE = 0x10008,
    VYRA_OM_CONFIG_RECOVERABLE = 0x10009,
    VYRA_OM_CONFIG_STRINGGET = 0x1000A,
    VYRA_OM_CONFIG_STRINGGETDEFAULT = 0x1000B,
    VYRA_OM_CONFIG_STRINGMGET = 0x1000C,
    VYRA_OM_CONFIG_STRINGMGETDEFAULT = 0x1000D,
    VYRA_OM_CONFIG_STRINGINSGET = 0x1000E,
    VYRA_OM_CONFIG_STRINGINSGETDEFAULT = 0x1000F,
    VYRA_OM_CONFIG_STRINGSET = 0x10010,
    VYRA_OM_CONFIG_STRINGMSET = 0x10011,
    VYRA_OM_CONFIG_SETCOLLECTIONS = 0x10012,
    VYRA_OM_CONFIG_GET = 0x10013,
    VYRA_OM_CONFIG_GETDEFAULT = 0x10014,
    VYRA_OM_CONFIG_IMPORTERR = 0x10015,
    VYRA_OM_CONFIG_ATTRIBUTE = 0x10016,
    VYRA_OM_CONFIG_VERSION = 0x10017,
    VYRA_OM_CONFIG_REGCHECKER = 0x10018,          /* asynchronous */
    VYRA_OM_CONFIG_CHECK = 0x10019,               /* service to checker, request and reply */
    VYRA_OM_CONFIG_SSHREG = 0x9999                /* debug shell to service, no reply */
} VyraOmConfigMsgId;

/* ---- Status codes ------------------------------------------------------------------------------ */

/* In the service's replies. */
#define VYRA_OM_CONFIG_STATUS_OK 0u
#define VYRA_OM_CONFIG_STATUS_WATCH_LEN 15u   /* watch request outside 258..386 bytes */
#define VYRA_OM_CONFIG_STATUS_NO_PAYLOAD 16u  /* the request has no payload */
#define VYRA_OM_CONFIG_UNKNOWN_MODULE 8u      /* manager: module name not known */
#define CONFIG_INVALID_KEY 9u
#define CONFIG_INVALID_VALUE 10u

/* Codes of the client. */
#define VYRA_OM_CONFIG_OK 0u
#define VYRA_OM_CONFIG_ERR_NO_REPLY 9u     /* no reply to a read */
#define VYRA_OM_CONFIG_ERR_NOT_INIT 11u    /* module not initialised (checker) */
#define VYRA_OM_CONFIG_ERR_EMPTY 12u       /* the reply carries no data */
#define VYRA_OM_CONFIG_ERR_SEND 13u        /* cannot be sent, or no reply */
#define VYRA_OM_CONFIG_ERR_MEM 14u         /* memory or shared-memory failure */
#define VYRA_OM_CONFIG_ERR_BAD_REPLY 15u   /* reply or notice of the wrong size or content */
#define VYRA_OM_CONFIG_ERR_NULL 16u        /* absent argument */
#define VYRA_OM_CONFIG_ERR_INVALID 17u     /* invalid argument (lengths, sizes) */
#define VYRA_OM_CONFIG_ERR_THREAD 18u      /* thread cannot start or announcement failed */
#define VYRA_OM_CONFIG_ERR_TABLE 19u       /* module table or copy failure */
/* Answer of a value check that cannot be judged (malformed check, unknown module, no memory):
 * the value is refused rather than accepted unchecked. */
#define VYRA_OM_CONFIG_ERR_CHECK_REFUSED 20u
/* Results of CheckKey and CheckVal. */
#define VYRA_OM_CONFIG_CHECK_NULL 16u
#define VYRA_OM_CONFIG_CHECK_LEN 17u

/* ---- Endpoint and names ------------------------------------------------------------------------ */

extern VYRA_OM_CONFIG_CLIENT_API const char g_desProName[VYRA_OM_CONFIG_MODULE_NAME_LEN];  /* "omconfig" */
extern VYRA_OM_CONFIG_CLIENT_API const char g_desTaskName[VYRA_OM_CONFIG_MODULE_NAME_LEN]; /* "MSG_TASK" */
extern VYRA_OM_CONFIG_CLIENT_API const uint32_t g_desCpuId;                                /* 0 */
extern VYRA_OM_CONFIG_CLIENT_API const char g_taskName[VYRA_OM_CONFIG_MODULE_NAME_LEN];    /* "ConfigClient" */
#define VYRA_OM_CONFIG_CHECKER_TASK "ConfigChecker"

/* ---- Item record and value conversions ----------------------------------------------------------- */

/* Key text of 1..127 characters into the item (key and length). */
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyStr2Key(tagVyraOmConfigVal *item, const char *text);
/* Value text of 0..1023 characters into the value record. */
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyStr2Val(ConfigValueRecord *value, const char *text);
/* Key length + 1 bytes of the key and the length; non-zero for a length of 128 or more. */
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyKey(tagVyraOmConfigVal *item, VyraOmConfigKey key);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyVal(ConfigValueRecord *dest, ConfigValueRecord src);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyItem(tagVyraOmConfigVal *dest, tagVyraOmConfigVal src);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyValWithIndex(ConfigIndexedValue *dest, ConfigIndexedValue src);
/* The destination's value array must hold the source's count. */
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyCollection(ConfigCollectionItem *dest, ConfigCollectionItem src);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigcopyCollections(ConfigCollections *dest, uint32_t count, const ConfigCollectionItem *src);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigsetUintValue(ConfigValueRecord *value, uint64_t number);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigsetIntValue(ConfigValueRecord *value, int64_t number);
/* Number texts: digits only (a leading sign where signed), range of a signed 32-bit number.
 * A u8 conversion refuses values above 255. */
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigstr2U8Value(uint8_t *out, ConfigValueRecord value);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigstr2U32Value(uint32_t *out, ConfigValueRecord value);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigstr2I32Value(int32_t *out, ConfigValueRecord value);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigstr2U64Value(uint64_t *out, ConfigValueRecord value);
VYRA_OM_CONFIG_CLIENT_API int VyraOmConfigstr2I64Value(int64_t *out, ConfigValueRecord value);
/* 0 when text is a decimal number (sign allowed when signAllowed is non-zero), else -1. */
VYRA_OM_CONFIG_CLIENT_API int IsDig(const char *text, int signAllowed);
/* Signed 32-bit decimal conversion; the result is stored whatever follows. */
VYRA_OM_CONFIG_CLIENT_API int VyraConfigStrToIntValue(const char *text, int32_t *out);
/* Force a NUL at the field's last byte, then compare the stored length with strlen:
 * 0, VYRA_OM_CONFIG_CHECK_LEN or VYRA_OM_CONFIG_CHECK_NULL. */
VYRA_OM_CONFIG_CLIENT_API uint32_t CheckKey(tagVyraOmConfigVal *item);
VYRA_OM_CONFIG_CLIENT_API uint32_t CheckVal(ConfigValueRecord *value);
/* Number of groups of consecutive records with equal keys; 16 for an absent array or 0. */
VYRA_OM_CONFIG_CLIENT_API uint32_t GetItemCnt(const ConfigIndexedRecord *records, uint32_t count);
/* Groups 1..500 records into new collections (freed with VyraOmConfigFreeCollections, also
 * after a failure): 0; 16 bad argument; 14 memory; 15 a group of more than 255 records. */
VYRA_OM_CONFIG_CLIENT_API uint32_t Index2collections(const ConfigIndexedRecord *records, uint32_t count, ConfigCollections **out);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigIndex2Collections(const ConfigIndexedRecord *records, uint32_t count,
                                       ConfigCollections **out);
/* Flattens collections into items with instance keys "%s.%d"; out holds the total number of
 * values. 0, 16 or 15. */
VYRA_OM_CONFIG_CLIENT_API uint32_t collections2Index(const ConfigCollections *collections, tagVyraOmConfigVal *out);
/* Frees the value arrays, the items and the record; nothing for a count above 500. */
VYRA_OM_CONFIG_CLIENT_API void VyraOmConfigFreeCollections(ConfigCollections *collections);

/* ---- Modules, client tasks, notices and checkers ---------------------------------------------------- */

/* Notification callback: (0x10000, 0, 0, changed items); the items are valid only during the
 * call. */
typedef void (*VyraOmConfigNotifyFunc)(uint32_t msgId, uint32_t reserved1, uint32_t reserved2,
                                       ConfigCollections *changed);
/* Checker callback: 0 accepts. Arguments: the first item's key, one value per item, count. */
typedef uint32_t (*VyraOmConfigCheckFunc)(ConfigKeyRecord *key, ConfigValueRecord *values, uint32_t count);

VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigInit(uint32_t cpuId, const char *procName, const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigInitWithMsgReg(uint32_t cpuId, const char *procName, const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigUnInit(const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API void VyraOmConfigNotifyCallback(VyraOmConfigNotifyFunc callback, const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigWatch(const char *key, uint8_t keyLen, const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigUnwatch(const char *key, uint8_t keyLen, const char *moduleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigWatchBasic(const char *key, uint8_t keyLen, uint32_t msgId, const char *upperModuleName);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigRegisterChecker(ConfigKeyRecord *keys, uint32_t count, VyraOmConfigCheckFunc checker,
                                     const char *moduleName);
/* Announces the module owned by the calling thread (0x10001). */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigInformServer(void);
/* Runs OsMsgMain on the calling thread until the bus is destroyed; 0. */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStart(void);
/* Thread body of the client tasks; arg is the task name. */
VYRA_OM_CONFIG_CLIENT_API void *VyraOmConfigthread(void *taskName);
/* Handler of both client tasks. */
VYRA_OM_CONFIG_CLIENT_API int VyraOmMsgProcess(TagMsgBlock *msg);
VYRA_OM_CONFIG_CLIENT_API void CreateModuleInfo(ConfigModuleInfo *info, const char *moduleName, uint32_t cpuId, const char *procName,
                      const char *taskName, const char *alias);
/* Addresses a request to ("omconfig", "MSG_TASK") and attaches the data (ConvertMsgData). */
VYRA_OM_CONFIG_CLIENT_API int InitMsgBlock(TagMsgBlock *msg, uint32_t msgId, void *data, uint32_t len);

/* ---- Large payloads ----------------------------------------------------------------------------- */

/* Name prefix of the shared-memory blocks of large payloads (at most 31 characters); before
 * it is set the bus's process name serves. */
VYRA_OM_CONFIG_CLIENT_API void SetProcName(const char *name);
/* Sets paramNum (1 for a large payload, else 0) and the data, converting large ones. */
VYRA_OM_CONFIG_CLIENT_API int ConvertMsgData(TagMsgBlock *msg, void *data, uint32_t len);
/* A payload of VYRA_OM_CONFIG_SHM_THRESHOLD bytes or more is copied into a new block; *data
 * becomes the block's name (valid until the calling thread converts the next payload), *len
 * its length with the NUL, and the header's parameter word 0 the payload's length. */
VYRA_OM_CONFIG_CLIENT_API int ConvertData(TagMsgBlock *msg, void **data, uint32_t *len);
/* Describes the payload of a received header: the mapped block for a large one, else the
 * header's data and length. A large payload's block is mapped only when it is one this
 * library created for a payload of the length declared in the header's parameter word 0
 * (ConvertData sets it) and not yet released; any other name is refused (-1). */
VYRA_OM_CONFIG_CLIENT_API int GetMsgData(const TagMsgBlock *msg, OsShmInfo *desc);
/* Releases what GetMsgData mapped, whatever its size (both the receiver's and the sender's
 * mapping); a payload that travelled in the message needs nothing. */
VYRA_OM_CONFIG_CLIENT_API int FreeMsgData(OsShmInfo *desc);
/* Answers a synchronous request, converting a large payload; the bus's result in *result. */
VYRA_OM_CONFIG_CLIENT_API int ResMsg(const TagMsgBlock *request, const void *data, uint32_t len, uint32_t *result);

/* ---- Reads ---------------------------------------------------------------------------------------- */

VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringGet(tagVyraOmConfigVal *item);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringGetDefault(tagVyraOmConfigVal *item);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringGetBasic(tagVyraOmConfigVal *item, uint32_t msgId);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringMget(tagVyraOmConfigVal *items, uint32_t count);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringMgetDefault(tagVyraOmConfigVal *items, uint32_t count);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringMgetBasic(tagVyraOmConfigVal *items, uint32_t count, uint32_t msgId);
/* *values is a new array from the monitored allocator (OsMemFree), *count its length. */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringInstGet(VyraOmConfigKey key, ConfigValueRecord **values, uint32_t *count);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringInstGetDefault(VyraOmConfigKey key, ConfigValueRecord **values, uint32_t *count);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringInstGetBasic(VyraOmConfigKey key, ConfigValueRecord **values, uint32_t *count,
                                        uint32_t msgId);
/* *out: new collections, freed with VyraOmConfigFreeCollections. */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGet(VyraOmConfigKey key, ConfigCollections **out);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGetDefault(VyraOmConfigKey key, ConfigCollections **out);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGetBasic(VyraOmConfigKey key, ConfigCollections **out, uint32_t msgId);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGetAttribute(ConfigKeyRecord *key, ConfigAttribute *attribute);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGetImportErr(ConfigImportErrInfo *errInfo);
/* *data: new buffer from the monitored allocator (OsMemFree) with the text and its NUL. */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigExport(char **data, uint32_t *len);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigGetVersion(char *buf, uint32_t len);

/* ---- Writes and commands ------------------------------------------------------------------------------ */

VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringSet(tagVyraOmConfigVal item);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringMset(tagVyraOmConfigVal *items, uint32_t count);
/* Instances 0..count-1 of the key ("%s.%u"). */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigStringInstSet(VyraOmConfigKey key, ConfigValueRecord *values, uint32_t count);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigSetCollections(ConfigCollections *collections);
/* text: len characters and a NUL; waits VYRA_OM_CONFIG_IMPORT_TIMEOUT_MS. */
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigImport(const char *text, uint32_t len);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigReset(void);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigBackup(void);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigRestore(void);
VYRA_OM_CONFIG_CLIENT_API uint32_t VyraOmConfigRecoverable(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_CONFIG_CLIENT_H */
