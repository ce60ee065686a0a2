/*
 * The request handlers of the two tasks: the store requests of "task_main" (import, delete,
 * flags, count, list, size, export, alarm flag, import by path) and the use requests of
 * "task_use_cert" (sizes, the service certificate with key and password, version, paths,
 * verification), with the parsers of their request data on their own for the fuzz targets.
 * Every handler answers; data that carried a key or a password is wiped before it returns.
 */
#ifndef CERT_REQUESTS_H
#define CERT_REQUESTS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "cert_key_codec.h"
#include "cert_manager_srv.h"
#include "vyra_om_cert_client.h"
#include "vyra_os_msg.h"

namespace cert {

/* The import request's parameter words. */
constexpr uint32_t kImportParamNum = 8u;
constexpr uint32_t kImportByPathParamNum = 3u;
/* A type count from this value on carries no types. */
constexpr uint32_t kImportTypeNumLimit = 100u;
constexpr uint32_t kCertIdRecordLen = 268u;
constexpr uint32_t kCertKindRecordLen = 412u;
constexpr uint32_t kCertPathRecordLen = 1088u;
constexpr uint32_t kListMaxNum = 30u;
constexpr uint32_t kListRspLen = 8u + kListMaxNum * CERT_LIST_ENTRY_LEN;
static_assert(kListRspLen == 86168u, "list reply size");
constexpr uint32_t kAlarmTextMax = 255u;
/* Which store a platform word of the alarm request names. */
uint32_t AlarmStorePlatform(uint32_t platform);

#define CERT_SRV_VERSION "4.1.0.1"

/* What the import request carries, cut out of its data. The pointers point into the data,
 * each part followed by the NUL the cut writes; the types are copied out. */
struct CertImportParts {
    char *name = nullptr;
    uint32_t nameLen = 0;
    char *cert = nullptr;
    uint32_t certLen = 0;
    char *key = nullptr;
    uint32_t keyLen = 0;
    char *pwd = nullptr;
    uint32_t pwdLen = 0;
    std::vector<uint32_t> types;
};

/* Message 0: the length the words ask for (64 bits, never wraps). */
uint64_t ImportNeededLen(const uint32_t words[kImportParamNum]);
/* Message 0: cuts data (len bytes) by the words; 0, or 1 when it is too short (logged). */
uint32_t ParseImportMsgData(const uint32_t words[kImportParamNum], uint8_t *data, uint32_t len,
                            CertImportParts *out);
/* Message 1: the kind record then the certificate id; 0 or 1 (logged). */
uint32_t ParseDeleteMsgData(const uint8_t *data, uint32_t len, CertDeleteSelector *selector, CertId *id);
/* Messages 2, 5, 6: a certificate id of the right form at the start of the data; 0 or 1. */
uint32_t ParseCertIdMsgData(const uint8_t *data, uint32_t len, CertId *id);
/* Message 30: the issuer and serial text, at most 255 characters up to its NUL; 0 or 1. */
uint32_t ParseAlarmText(const uint8_t *data, uint32_t len, std::string *text);
/* Message 35: the path record and the 100 type words; 0 or 1 (logged). */
uint32_t ParseImportPathMsgData(const uint8_t *data, uint32_t len, CertFilePathInfo *paths, uint32_t types[100]);
/* Message 37: the path record; 0 or 1 (logged). */
uint32_t ParseCertVerifyMsgData(const uint8_t *data, uint32_t len, CertFilePathInfo *paths);

/* The expiry check with alarms of the stores and event 4 (also run after every change). */
void CertCheckOverdueAndBroadcast();

/* Handlers of "task_main". */
void MsgImportCert(TagMsgBlock *msg);
void MsgDeleteCert(TagMsgBlock *msg);
void MsgModifyCertFlag(TagMsgBlock *msg);
void MsgGetCertNum(TagMsgBlock *msg);
void MsgGetCertList(TagMsgBlock *msg);
void MsgGetCertSize(TagMsgBlock *msg);
void MsgExportCert(TagMsgBlock *msg);
void MsgSetAlarmFlag(TagMsgBlock *msg);
void MsgProcessImportCertByPath(TagMsgBlock *msg);
void MsgImportCrl(TagMsgBlock *msg);
void MsgGetCrlNum(TagMsgBlock *msg);
void MsgGetCrlList(TagMsgBlock *msg);
void MsgGetCrlSize(TagMsgBlock *msg);
void MsgExportCrl(TagMsgBlock *msg);
void MsgDeleteCrl(TagMsgBlock *msg);
void MsgGetCertOverdue(TagMsgBlock *msg);
void MsgGetCrlOverdue(TagMsgBlock *msg);
void MsgGetMaxChainNum(TagMsgBlock *msg);
void MsgImportDhp(TagMsgBlock *msg);

/* Handlers of "task_use_cert". */
void MsgGetSrvCertSize(TagMsgBlock *msg);
void MsgGetSrvCert(TagMsgBlock *msg);
void MsgGetVersion(TagMsgBlock *msg);
void MsgGetCertPath(TagMsgBlock *msg);
void MsgVerifyCert(TagMsgBlock *msg);
void MsgGetCertId(TagMsgBlock *msg);
void MsgGetDhpSize(TagMsgBlock *msg);
void MsgGetDhp(TagMsgBlock *msg);
void MsgGetCaCertSizeByBuf(TagMsgBlock *msg);
void MsgGetCaCertByBuf(TagMsgBlock *msg);

/* The last path record of an import by path per file type, its password field cleared. */
bool CertLastImportPath(uint32_t fileType, CertFilePathInfo *out);
/* Remembers the record of an import by path (message 35) for its file type. */
void CertRecordImportPath(uint32_t fileType, const CertFilePathInfo &paths);
/* Tests: as after a start, no import by path remembered. */
void CertForgetImportPathsForTest();

/* Tests: called with every buffer that held request or reply bytes just before it is given
 * back (to the bus or the allocator), so a test can see that it was wiped. */
using CertWipeCheck = void (*)(const void *data, size_t len);
void CertSetWipeCheckForTest(CertWipeCheck check);
void CertWipeCheckRun(const void *data, size_t len);

}  // namespace cert

#endif
