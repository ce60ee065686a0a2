/*
 * Inside the certificate service: its log helper, the two tasks' dispatch, the request data
 * resolution, the reply forms and what the tests reach.
 */
#ifndef CERT_FRAME_H
#define CERT_FRAME_H

#include <stdint.h>

#include <string>

#include "vyra_om_cert_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_shmem.h"
#include "vyra_os_sysctrl.h"

struct OsTmrInfo;

#define CERT_SRV_LOG_FILE "cert.log"
#define CERT_TASK_QUEUE_DEPTH 0x2000u
/* Creation words of the service's log file (the log client's meaning). */
#define CERT_LOG_MAX_SIZE 512u
#define CERT_LOG_FILE_NUM 2u
#define CERT_LOG_FILE_SIZE 0x180000u

/* Users whose requests are served: the system's own processes. */
#define CERT_UID_ROOT 0u
#define CERT_UID_SYSTEM 1000u

/* Message 24: named blocks created for clients and not yet claimed by a request. The oldest is
 * freed when one more is created. */
#define CERT_SHM_PENDING_MAX 64u
/* Parameter word 0 of a request whose data is the name of such a block. */
#define CERT_MSG_TYPE_SHM 1u

/* Messages of the service to itself. */
#define CERT_MSG_ZK_SRV_STARTED 25u
#define CERT_MSG_DELETE_INITIAL 28u
#define CERT_MSG_ZUL_CERT_CHANGE 33u
#define CERT_MSG_CLOSE_GLOBAL_SIGN 34u
#define CERT_MSG_SET_SYS_STATE 39u
/* Events of key management: its server and its client started. */
#define CERT_MSG_KEYM_SERVER_STARTED 11010u
#define CERT_MSG_KEYM_CLIENT_STARTED 11012u

/* Timer slots: eight, of which the service-certificate store runs the keystore poll and the
 * system-state check. */
#define CERT_TIMER_NUM 8u
#define CERT_TIMER_ZK_CHECK 3u
#define CERT_TIMER_DEL_INITIAL 4u
#define CERT_TIMER_ZUL_SWITCH 5u
#define CERT_TIMER_GLOBAL_SIGN 6u
#define CERT_TIMER_SYS_STATE 7u

/* Folders below the storage root. */
#define CERT_DIR_CERTFILE "data/certfile"
#define CERT_DIR_BACKUP "data/certfile/vyraui/"

typedef void (*CertMsgHandler)(TagMsgBlock *msg);

extern "C" {
/* Bus handlers and thread entries of the two tasks. */
int CertMainTaskMsgHandler(TagMsgBlock *msg);
int CertUseCertTaskMsgHandler(TagMsgBlock *msg);
int MsgInit(OsTaskInfo *self);
int VyraOmCertUseCertThread(OsTaskInfo *self);
int CertShmCheckCallback(void);
/* Registered with key management for the service's key id: protects every stored key password
 * again after the key changed; 0 when all of them were, else 1. */
struct KeymUpdateInfo;
int CertKeyUpdateCallback(struct KeymUpdateInfo *info);

/* Receives the text of every log line of the service. */
void CertSrvSetLogTapForTest(VyraOmLogTap tap);
VyraOmLogTap CertSrvLogTap(void);
/* The log type of the service's lines: its own log "cert.log" once created, the debug log before. */
uint16_t CertSrvLogType(void);
}

namespace cert {

/* A request's data after resolution. */
struct CertRequestData {
    const uint8_t *data = nullptr;
    uint32_t len = 0;
};

/* 0 when a handler ran, 1 when the request was refused or had none. */
uint32_t TaskMsgHandler(TagMsgBlock *msg, bool mainTask);
bool CertSenderAllowed(uint32_t uid);
void CertMainMsgMapInit();
void CertUseCertMsgMapInit();

/* Resolution of a request's data: inline, or a named block of message 24 handed out once. The
 * descriptor is given back with CertShmRelease after use (a no-op for inline data). */
uint32_t CertGetMsgData(const TagMsgBlock *msg, OsShmInfo *shm, CertRequestData *out);
uint32_t CertGetMsgDataString(const TagMsgBlock *msg, std::string *out);
void CertShmRelease(OsShmInfo *shm);

void CertSendRspResult(TagMsgBlock *msg, uint32_t result);
void CertSendRspData(TagMsgBlock *msg, uint32_t result, const uint8_t *bytes, uint32_t len);
/* The one-word reply of the requests that answer a bare result. */
void CertSendPlainResult(TagMsgBlock *msg, uint32_t result);

/* Message 24. */
void MsgCreateShareMem(TagMsgBlock *msg);
/* Named blocks waiting for their request; all of them cleansed and freed. */
uint32_t CertShmPendingCount();
void CertShmFreePending();

/* The capability switch of the storage; on until the capability file says otherwise. */
bool StorageEnabled();
void SetStorageEnabled(bool on);

/* Joins a path below the storage root with one '/'; empty when the root is unknown. */
std::string StoragePath(const char *relative);

/* The timer manager the service's timers run on (10 ms tick). */
uint32_t CertTimerInit();
/* The table of timer slots 0..7: a slot holds at most one timer. The description's period
 * (interval10Ms) counts seconds here, or the slot's default is taken; 0 or 1. */
uint32_t CertTimerCreate(uint32_t slot, OsTmrInfo *info, bool useDefaultPeriod);
/* 0 also when the slot holds no timer. */
uint32_t CertTimerDelete(uint32_t slot);
bool CertTimerExists(uint32_t slot);
/* An asynchronous message without data from the service to its own "task_main": 0, 1 when the
 * names do not fit, 2 when the bus refused it. */
uint32_t CertPostToMainTask(uint32_t msgId);

/* Messages the service sends itself: the keystore service came up (25), the certificate count
 * is to be checked (39). */
void MsgProcessZkSrvStarted(TagMsgBlock *msg);
void MsgProcessSetSysState(TagMsgBlock *msg);
void MsgDeleteInitialCert(TagMsgBlock *msg);
void MsgKeymServerStarted(TagMsgBlock *msg);
void MsgKeymClientStarted(TagMsgBlock *msg);
void MsgProcessZULCertChange(TagMsgBlock *msg);
void MsgProcessCloseGlobalSignCACert(TagMsgBlock *msg);
/* Slots 5 and 6: every 120 s messages 33 and 34. */
void StartZulCertSwitchTimer();
void StartGlobalSignCloseTimer();
void CertResetStartUpNoticeForTest();

/* Device management's notices: 28 a JKS conversion result (a list of count type-length-value
 * entries, type 0 the certificate, type 1 the key), 29 a request for the expiry check. */
constexpr uint32_t kDevmEventJks2Pem = 28u;
constexpr uint32_t kDevmEventCertCheck = 29u;
constexpr uint32_t kTlvValueMax = 1048576u;
/* The entry of the wanted type among the first count entries of data (dataLen bytes); 0 found. */
uint32_t CertParseTlv(uint32_t count, const uint8_t *data, uint32_t dataLen, uint32_t type, const uint8_t **out,
                      uint32_t *outLen);
void CertDevmNotifyCallback(uint32_t eventId, uint32_t taskId, uint32_t count, void *data);

/* Whether "task_main" reached its message loop (tests). */
bool MainTaskServing();

}  // namespace cert

#define CERT_SRV_LOG(level, ...) VYRA_OM_LIB_LOG(CertSrvLogTap(), CertSrvLogType(), (level), __VA_ARGS__)
#define CERT_SRV_ERR VYRA_OM_LOG_LEVEL_ERROR
#define CERT_SRV_INFO VYRA_OM_LOG_LEVEL_INFO

#endif
