// Internal to the network-management service: its parts' entry points, settings and test seams.
#ifndef NMS_INTERNAL_H
#define NMS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>

#include <unzip.h>

#include "vyra_httptrans.h"
#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#define NMS_LOG_ERROR 1u
#define NMS_LOG_WARN 2u
#define NMS_LOG_INFO 3u
#define NMS_LOG_DEBUG 4u

#define NMS_PROC_NAME "omnms"
#define NMS_INIT_TASK_NAME "omNmsInit"
#define NMS_REST_TASK_NAME "omRestTask"
#define NMS_REPORT_TASK_NAME "nms_report"
#define NMS_REST_TASK_DEPTH 1024u

#define NMS_MSG_FIRST 0x02211116u
#define NMS_MSG_LAST 0x0221112Fu
#define NMS_MSG_DIAG_UPLOAD_DEVICE_INFO 0x0221112Bu

#define NMS_CERT_SRV_TYPE_PLATFORM 266u
#define NMS_CERT_FILE_MAX 10240u
#define NMS_CTEI_CODE_LEN 126u
#define NMS_CTEI_ADDR_LEN 129u
#define NMS_CFG_PATH_LEN 256u
#define NMS_MODEL_PATH_LEN 260u

// The module log of the service: records go to module log id (0 until the log client started).
VyraOmLogTap NmsLogTap();
uint16_t NmsLogType();
void NmsSetLogId(uint16_t id);
#define NMS_LOG(level, ...) VYRA_OM_LIB_LOG(NmsLogTap(), NmsLogType(), (level), __VA_ARGS__)
// Debug-type records (storm-limited), as the bus's own output and a few start-up lines use.
#define NMS_STORM_LOG(level, ...) VYRA_OM_LIB_LOG(NmsLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

// ---- Entry and start-up ----
struct NmsServerState {
    uint32_t srvType;
    uint32_t activeState;
    uint32_t connState;
};
static_assert(sizeof(NmsServerState) == 12, "three words");

extern "C" {
int OmNmsInitEntry(OsTaskInfo *self);
void NmsServiceInit(void);
void NmsLoadNmsConfig(void);
uint32_t NmsTimerInit(void);
bool NmsCheckMsgPermission(const TagMsgBlock *msg, const char *handler);
NmsServerState *NmsGetServerState(void);
void NmsMsgLogCallback(uint32_t level, const char *text);
void NmsConfigChangeCallBack(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *changed);
void NmsDevmEventCallBack(uint32_t event, uint32_t value1, uint32_t value2, void *data);
void NmsServerCertCallBack(uint32_t event, uint32_t value1, uint32_t value2, void *data);
void NmsUpgradeEventCallBack(uint32_t flag, uint32_t value1, uint32_t value2, const void *data);
void OmNmsDiagCallBack(uint32_t msgId, uint32_t value1, uint32_t value2, const void *data);
int NmsLoginCallBack(uint32_t event, void *data);
uint32_t NmsReportNotifyLocation(void);

// ---- Paths and events ----
uint32_t GetNmsCertSrvFilePath(char *dest, uint32_t size);
uint32_t GetNmsConfigXmlPath(char *dest, uint32_t size);
uint32_t GetCwmpConfigXmlPath(char *dest, uint32_t size);
uint32_t NmsBroadcastEvent(uint32_t eventId, const void *data, uint32_t len);

// ---- Cwmp client substitutes ----
typedef void (*NmsCwmpEventFunc)(uint32_t eventId, uint32_t value1, uint32_t value2, void *data);
int VyraOmCwmpInit(void);
void VyraOmCwmpNotifyCallback(NmsCwmpEventFunc callback);
int VyraOmCwmpGetWebsocketLinkId(uint32_t *linkId);
int VyraOmCwmpSendWebsocketData(const void *record);

// ---- Configuration files ----
uint32_t NmsInitConfigXml(void);
uint32_t NmsLoadConfigXml(const char *nmsPath, const char *cwmpPath);
int32_t NmsGetRestType(void);
uint8_t NmsGetArdenhallCertAutoImport(void);
int32_t NmsGetCteiGenNum(void);
uint32_t NmsGetCteiGenConfigInfo(void *dest, uint32_t size);
void NmsConfigChangeNotify(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *changed);
uint32_t NmsParseSwitchValue(const char *text, uint32_t *value);
uint32_t NmsLoadSmSupport(void);
uint32_t NmsLoadPortMapConfig(void);

// ---- REST task ----
int OmNmsRestMsgProc(TagMsgBlock *msg);
// A request handler that may wait on a server for as long as its time-outs allow.
typedef uint32_t (*NmsTransferHandler)(TagMsgBlock *msg);
// Hands a copy of the request (header and data) to the transfer worker, which runs handler on
// it after the transfers before it; false when it cannot be queued (logged; nothing answered).
bool NmsRestQueueTransfer(const TagMsgBlock *msg, NmsTransferHandler handler);
int OmNmsRestRecvThread(OsTaskInfo *self);
void OmNmsRestLoadTlsVerifyMode(void);
void OmNmsRestConfigCallBack(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *changed);
void OmNmsRestSetTlsVerifyMode(uint32_t mode, bool save);
bool OmNmsRestGetTlsVerifyMode(void);
uint32_t CwmpGetTlsSafeMode(void);
bool OmNmsRestEnableWebsocket(void);
int NmsRestLoginEventProc(uint32_t event, void *data);
bool NmsRestIsTrustCert(const LoginCertInfo *cert);

// ---- CTEI watch and platform certificate file ----
void NmsCteiReportProc(void);
uint32_t NmsSetConfigItemValue(const char *key, const char *value);
uint32_t GetSrvCert(void);
}

// One event of the REST task on the bus (the bus copies the data); the bus's result.
uint32_t NmsPublishFromRestTask(uint32_t eventId, const void *data, uint32_t len);

// The management server record, filled on demand from the configuration.
struct NmsServerCfg {
    char addr[256];
    uint32_t port;
};
uint32_t OmRestConfigGetServerInfo(NmsServerCfg *cfg);

// One configuration value read through the configuration client; false on any failure.
bool NmsReadConfigText(const char *key, std::string *value);

// The service's settings, built by the start-up task and published once: readers before the
// publication see the zero settings.
struct NmsCteiGenInfo {
    char barCode[9];
    char map[9];
    char tui[9];
};
static_assert(sizeof(NmsCteiGenInfo) == 27, "CTEI generation entry");

struct NmsConfigBaseInfo {
    uint8_t report = 1;
    uint8_t writable = 1;
};

struct NmsConfigMngr {
    int32_t syncTimerLen = 0;
    int32_t syncMaxItem = 0;
    int32_t configFailMaxNum = 0;
    int32_t isSupportSync = 0;
    int32_t locationReport = 0;
    int32_t restType = 0;
    uint8_t ardenhallCertAutoImport = 0;
    int32_t appManage = 0;
    char publicNetworkDomain[257] = {};
    char ventoCloudUrl[257] = {};
    NmsCteiGenInfo *cteiGenTable = nullptr;
    int32_t cteiGenNum = 0;
    std::map<std::string, NmsConfigBaseInfo> m_configBaseInfoMap;
    std::string acsNamePrefix;
    std::map<std::string, std::string> m_cfgNameToAcsNameMap;
    uint8_t isSupportSm = 0;

    NmsConfigMngr() = default;
    NmsConfigMngr(const NmsConfigMngr &) = delete;
    NmsConfigMngr &operator=(const NmsConfigMngr &) = delete;
    ~NmsConfigMngr() { std::free(cteiGenTable); }
};

// The published settings (never null: the zero settings until the start-up task published).
const NmsConfigMngr &NmsSettings();
// Loads into cfg without publishing (units and fuzzing use it); the loaders of the three files.
uint32_t NmsLoadNmsConfigFile(const char *path, NmsConfigMngr *cfg);
uint32_t NmsLoadCwmpConfigFile(const char *path, NmsConfigMngr *cfg);
void NmsPublishSettings(NmsConfigMngr *cfg);
// The CTEI table of cfg into dest when size is exactly 27 x its entries.
uint32_t NmsCopyCteiGen(const NmsConfigMngr &cfg, void *dest, uint32_t size);

// The port map tables.
struct NmsTransInfo {
    char input[64];
    char output[64];
    char openValue[64];
    char closeValue[64];
};
static_assert(sizeof(NmsTransInfo) == 256, "translation event");
struct NmsPortMap {
    NmsTransInfo events[32];
    uint8_t infoNum;
    uint8_t paramNum;
    char params[32][64];
};
uint32_t NmsLoadPortMapFile(const char *path, NmsPortMap *map);
const NmsPortMap &NmsGetPortMap();

// CTEI state, read under its lock.
struct NmsCteiState {
    uint32_t enable;
    char code[NMS_CTEI_CODE_LEN];
    char serverAddr[NMS_CTEI_ADDR_LEN];
};
NmsCteiState NmsCteiSnapshot();
void NmsCteiSetEnable(bool on);
bool NmsCteiSetServerAddr(const char *addr);

// The platform certificate's identifier of the last successful copy.
std::string NmsSrvCertId();

// Roots of the files: the data root (storage directory + "/data") and the product root
// (configuration directory + "/qv_product").
std::string NmsDataRoot();
std::string NmsProductRoot();

extern "C" {
// Test seams.
void NmsSetLogTapForTest(VyraOmLogTap tap);
void NmsResetForTest(void);
}


// ---- Address masking ----
// In the service's namespace: the device-management client exports a C MaskIpv4Address of
// another contract (no result, "(invalid IPv4)" text) into the same process.
namespace nms {
uint32_t MaskIpAddress(const char *input, char *output, uint32_t size);
uint32_t MaskIpv4Address(const char *input, char *output, uint32_t size);
}  // namespace nms
// Bounded printf into dest; negative (dest emptied) when the text does not fit.
int NmsSafeFormat(char *dest, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// ---- Upgrade information query ----
struct NmsUpgradeInfoReq {
    char serverAddr[256];
    uint32_t port;
    uint32_t useVersion;
};
static_assert(sizeof(NmsUpgradeInfoReq) == 264, "upgrade information request");

struct NmsUpgradeInfo {
    uint32_t result;
    char id[32];
    char pcVersionInfo[32];
    char iosVersionInfo[32];
    char androidVersionInfo[32];
    char akPcVersionInfo[15];
    char pcLink[256];
    char iosLink[256];
    char androidLink[256];
    char akPcLink[256];
    char tmsAddress[257];
};
static_assert(sizeof(NmsUpgradeInfo) == 1428, "upgrade information record");
static_assert(__builtin_offsetof(NmsUpgradeInfo, akPcVersionInfo) == 132 &&
                  __builtin_offsetof(NmsUpgradeInfo, pcLink) == 147 &&
                  __builtin_offsetof(NmsUpgradeInfo, tmsAddress) == 1171,
              "upgrade information layout");

uint32_t NmsGetUpgradeInfo(const NmsUpgradeInfoReq *req, NmsUpgradeInfo *info);
uint32_t NmsBuildUpgradeUrl(const NmsUpgradeInfoReq *req, char *url, uint32_t size);
// Takes the body (malloc) and frees it.
uint32_t NmsParseVersionInfo(char *body, NmsUpgradeInfo *info);
uint32_t NmsJointTmsUrl(const char *body, const NmsUpgradeInfoReq *req, NmsUpgradeInfo *info);
uint32_t NmsRestProcGetUpgradeInfo(TagMsgBlock *msg);


// ---- Certificates from the conference portal ----
#define NMS_CERT_STATE_IDLE 0u
#define NMS_CERT_STATE_VERSION 1u
#define NMS_CERT_STATE_DOWNLOAD 2u

struct CertVersionRequest {
    char user[129];
    uint8_t caFlag;
    uint8_t serverFlag;
    uint8_t gmFlag;
    uint8_t crlFlag;
};
static_assert(sizeof(CertVersionRequest) == 133, "certificate version request");

struct CertVersionReply {
    uint32_t result;
    char ca[15];
    char server[15];
    char gm[15];
    char crl[15];
};
static_assert(sizeof(CertVersionReply) == 64 && __builtin_offsetof(CertVersionReply, crl) == 49,
              "certificate version reply");

// The busy state of the version query and the client download: idle to busy only from idle,
// and back only by its own holder.
bool NmsCertStateEnter(uint32_t busy);
void NmsCertStateLeave(uint32_t busy);
uint32_t NmsCertState();
uint32_t OmNmsRestBuildVersionUrl(const char *addr, uint32_t port, const CertVersionRequest *req, bool caOnly,
                                  char *url, uint32_t size);
uint32_t OmNmsRestParseCertVersion(const char *body, const CertVersionRequest *req, CertVersionReply *reply);
uint32_t OmNmsRestGetCertVersion(const CertVersionRequest *req, CertVersionReply *reply);
uint32_t NmsRestProcGetCertVersion(TagMsgBlock *msg);


// ---- Certificate archives ----
// Bounds of one unpacking: what one entry and all entries together may expand to.
#define NMS_CERT_ENTRY_MAX 1048576u
#define NMS_CERT_EXPAND_MAX (16u * 1048576u)
char NmsGetPathSeparator();
// dir and name with one separator between them.
std::string NmsJoinPath(const std::string &dir, const char *name);
void NmsFillZipFileFuncs(zlib_filefunc64_def *funcs);
unzFile NmsUnzOpenUtf8(const char *path);
uint32_t OmNmsRestRemovePath(const char *path);
uint32_t OmNmsRestPrepareDir(const char *path, bool recreate);
uint32_t OmNmsRestUnzipCert(const char *zipPath, const char *dest, uint32_t type);
// Held by whoever unpacks into and imports from the certificate trees.
std::mutex &NmsCertTreeMutex();
// "<storage>/OmDownloadCertTemp", empty when it cannot be formed.
std::string NmsCertExtractRoot();
// The size and entry checks of a downloaded archive, then its unpacking into a recreated
// extraction tree (type 4 entries, all revocation lists, when crl is set).
uint32_t NmsCertCheckAndUnpack(const char *zipPath, bool crl);


struct CertUpdateRequest {
    char user[128];
    uint8_t getCaCert;
    uint8_t getClientCert;
    uint8_t getGmCert;
    uint8_t getCrlCert;
    uint8_t autoImport;
    char dir[512];
};
static_assert(sizeof(CertUpdateRequest) == 645, "certificate download request");

struct CertUpdateResult {
    uint32_t result;
    char zipPath[512];
    char caDir[512];
    char serverCert[512];
    char serverKey[512];
    char gmSignCert[512];
    char gmSignKey[512];
    char gmEncCert[512];
    char gmEncKey[512];
    char crlDir[512];
    char serverPwd[128];
    char gmPwd[128];
};
static_assert(sizeof(CertUpdateResult) == 4868 && __builtin_offsetof(CertUpdateResult, crlDir) == 4100 &&
                  __builtin_offsetof(CertUpdateResult, gmPwd) == 4740,
              "certificate download result");

// "<storage>/OmDownloadCert", empty when it cannot be formed.
std::string NmsCertImportRoot();
uint32_t OmNmsRestCheckCaCert(const std::string &extractRoot);
uint32_t OmNmsRestDoImportCaCert(const std::string &extractRoot, const std::string &importRoot,
                                 CertUpdateResult *result, uint32_t platform);
// Checks and unpacks the archive of result->zipPath and imports as the request's flags say.
uint32_t OmNmsRestCheckCertInfo(const CertUpdateRequest &req, CertUpdateResult *result, uint32_t platform);
void OmNmsRestGetCertKeyPwd(const HttpRspHeader *headers, const char *zipPath, CertUpdateResult *result);
// Starts the client-requested download (event 23 follows); 1 busy, 2 no request.
uint32_t OmNmsRestUpdateCert(const CertUpdateRequest *req);
uint32_t NmsRestProcUpdateCert(TagMsgBlock *msg);

// The data of event 39: the outcome of a platform-directed CA download.
struct CertPlatformCaResult {
    uint32_t result;
    char caDir[512];
};
static_assert(sizeof(CertPlatformCaResult) == 516, "platform CA download result");
// Downloads url into zipPath on a thread of its own and imports its CAs into store 1 (when
// autoImport is set); event 39 follows in every case, also for a refused URL (1).
uint32_t OmNmsRestDownloadPlatformCa(const char *url, const char *zipPath, uint8_t autoImport);


// ---- Log upload ----
struct UploadServerInfo {
    char protocol[12];
    char username[32];
    char password[128];  // never logged; wiped when the request ends
    char host[256];
    uint32_t port;
    char path[256];
};
// The platform's query URL for the log upload (version "V0": the ftpinfo path); 8 when it
// does not fit.
uint32_t NmsUploadQueryUrl(const char *version, const char *addr, uint32_t port, char *url, uint32_t size);
// "ftps" 0, "https" 1, "https,ftps" 2, none 0, anything else 3.
int32_t NmsUploadProtocolType(const char *protocol);
// The platform's answer: 0, 14 (empty or not JSON) or 8 (a member too long, an unknown
// protocol); a port only from decimal text of 1..65535.
uint32_t NmsParseUploadInfo(const char *body, UploadServerInfo *info, int32_t *protocolType, bool *hostIsName);

#endif
