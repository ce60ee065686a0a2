/*
 * What the service's parts share: the log macro and its test tap, the time seam of the ping
 * tests, the configuration lists, the local diagnosis and the ping handler.
 */
#ifndef DIAG_INTERNAL_H
#define DIAG_INTERNAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "vyra_om_diag_client.h"
#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#define DIAG_SRV_LOG_ERROR VYRA_OM_LOG_LEVEL_ERROR
#define DIAG_SRV_LOG_WARNING VYRA_OM_LOG_LEVEL_WARNING
#define DIAG_SRV_LOG_INFO VYRA_OM_LOG_LEVEL_INFO
#define DIAG_SRV_LOG_DEBUG VYRA_OM_LOG_LEVEL_DEBUG

#define DIAG_MAIN_TASK_NAME "OmDiagMain"
#define DIAG_TASK_DEPTH 16u
#define DIAG_INSPECT_CLIENT_NAME "diagInspectTask"
#define DIAG_CONFIG_MODULE "diagConfigTask"
#define DIAG_CONFIG_FILE "om/diagnostics_config.xml"
#define DIAG_RESULT_FILE "IntelligentDiagnosisResult.json"
#define DIAG_REQ_TEXT_LEN 512u
#define DIAG_PARAM_LEN_LIMIT 458u
#define DIAG_ITEM_NAME_LEN 32u
#define DIAG_PARAM_TEXT_LEN 512u

extern "C" {
// Test seams: a tap that sees every line of the service; the sleep of the ping tests (null: the
// real one); the configuration file read at start (null: the configuration directory's).
void DiagServerSetLogTapForTest(VyraOmLogTap tap);
void DiagServerSetSleepForTest(void (*sleeper)(uint32_t ms));
void DiagServerSetConfigPathForTest(const char *path);
// The result file's folder (null: the log directory of the forced log properties).
void DiagServerSetResultDirForTest(const char *dir);
}

VyraOmLogTap DiagServerLogTap();
void DiagSleep(uint32_t ms);
std::string DiagConfigPath();
std::string DiagResultDir();

#define DIAG_LOG(level, fmt, ...) \
    VYRA_OM_LIB_LOG(DiagServerLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), "<diag log> " fmt, ##__VA_ARGS__)
#define DIAG_LOG_SYSTEM(level, fmt, ...) \
    VYRA_OM_LIB_LOG(DiagServerLogTap(), VYRA_OM_LOG_TYPE_SYSTEM, (level), "<diag log> " fmt, ##__VA_ARGS__)

// ---- Configuration ---------------------------------------------------------------------------

struct DiagName {
    char text[DIAG_ITEM_NAME_LEN];
};

void DiagInitConfig();
// The configured lists: names in file order (excluded items left out when filtering).
std::vector<DiagName> DiagGetInspectBaseItemList(bool isExcludeFiltered);
std::vector<DiagName> DiagGetInspectNetItemList(bool isExcludeFiltered);
std::vector<DiagName> DiagGetInspectExtendedItemList(bool isExcludeFiltered);
// The item's parameter names (its parameter text split at every '|'); empty when it has none.
std::vector<std::string> DiagGetInspectItemParamList(const char *item);
// Reads a configuration document from text (the file reader and the fuzz target use it).
void DiagLoadConfigText(const char *text, size_t len);
void DiagResetConfigForTest();

// ---- Local diagnosis -------------------------------------------------------------------------

// The request of message 9 as the service reads it.
typedef LocalDiagParam DiagLocalDiagReq;

void ProcMsgLocalDiag(TagMsgBlock *msg);
void ProcMsgStopLocalDiag(TagMsgBlock *msg);
void ProcMsgGetLocalDiagItemList(TagMsgBlock *msg);
bool BuildInspectItemList(uint32_t diagType, bool isExcludeFiltered, std::vector<DiagName> *names);
// The request text of one item: {"name":"<item>", "cmd":<value>}; false when it cannot be made.
bool PackInspectReqMsg(const DiagLocalDiagReq *req, const char *item, std::string *text);
// {"result":...,"data":...} of one item result, at most 511 characters.
std::string MakeResultText(const InspectItemResult *result);
void InspectSingleResultNotify(const InspectItemResult *result);
void DiagInspectGroupResultNotify(const InspectGroupResult *group);
void InspectModuleCallBack(uint32_t msgId, uint32_t arg1, uint32_t arg2, const void *data);
void DiagResetRunForTest();
// Sets the run state as a start request would have left it; the pending count back.
void DiagSetRunForTest(uint8_t storage, uint8_t batches, uint32_t groupId, uint32_t groupCount, uint32_t pending);
uint32_t DiagPendingForTest();

// ---- Result file -----------------------------------------------------------------------------

struct cJSON;
void SaveLocalDiagResult(const DiagResultEntry *entries, uint32_t count);
cJSON *MakeDiagnosisDocument(const DiagResultEntry *entries, uint32_t count);
void MaskJsonNode(cJSON *node);
void MaskAddressValue(cJSON *str);
int MaskIpv4Text(const char *text, char *out, size_t outSize);
// The masked form of one text (the text itself when the rule leaves it).
std::string MaskAddressText(const std::string &text);

// ---- Ping ------------------------------------------------------------------------------------

void DiagPingInitSlots();
void DiagPingHandle(TagMsgBlock *msg);
bool CheckPingAddrVaild(const char *ipStr);
// Slots in use (tests wait for their tests to end).
uint32_t DiagPingBusySlots();
// Ping threads not yet ended, and the ping reports sent to clients so far.
uint32_t DiagPingThreadsLive();
uint64_t DiagPingReportsSent();

extern "C" {
int DiagNetdMsgProc(TagMsgBlock *msg);
int DiagnosisMsgProc(TagMsgBlock *msg);
int VyraOmDiagTaskEntry(OsTaskInfo *self);
int DiagNetdThread(OsTaskInfo *self);
int DiagnosisThread(OsTaskInfo *self);
}

#endif /* DIAG_INTERNAL_H */
