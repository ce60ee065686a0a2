/*
 * The store requests of "task_main". Each checks its request, calls one store operation and
 * answers; every change of a certificate runs the expiry check and its event 4 before the
 * answer goes out, so subscribers know the new states first. Requests of the CA kind go to the
 * CA store, those of the CRL kind to the CRL store.
 */
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_manager_srv.h"
#include "cert_requests.h"

namespace cert {

namespace {

// Holds one entry per file type, so a CA import and a CRL import do not replace each other. The
// map is touched only with the mutex held.
struct ImportPathMemory {
    std::mutex mu;
    std::map<uint32_t, CertFilePathInfo> byType;
};

// A function-local static is built on first use, and C++ guarantees that concurrent first calls
// build it once.
ImportPathMemory &ImportPaths()
{
    static ImportPathMemory memory;
    return memory;
}

// Callers send whatever is not the CA kind down the service store branch, unless they have tested
// for the CRL kind themselves.
bool IsCaKind(uint32_t fileType)
{
    return fileType == CERT_FILE_TYPE_CA;
}

/* The CA store; logged when it cannot be had. */
CertManagerCa *CaStore(const char *what)
{
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s: ca store not available", what);
    }
    return ca;
}

/* The bytes of a request that may carry a key or a password are wiped in place: the bus frees
 * its copy after the handler returns. */
void WipeRequestData(TagMsgBlock *msg)
{
    if (msg->data != nullptr && msg->dataLen != 0u) {
        // A plain memset on memory that is not read again may be optimised away; OPENSSL_cleanse
        // is made not to be.
        OPENSSL_cleanse(msg->data, msg->dataLen);
        CertWipeCheckRun(msg->data, msg->dataLen);
    }
}

// Reads words 1 and 2 without a check of its own, so the caller must have verified the word count
// first. The info structures only point at the parsed parts, so these must stay alive until the
// store call returns.
uint32_t ImportFromData(const TagMsgBlock *msg, uint8_t *data, uint32_t len)
{
    CertImportParts parts;
    if (ParseImportMsgData(msg->params, data, len, &parts) != 0u) {
        return CERT_ERR_FAIL;
    }
    const uint32_t fileType = msg->params[1];
    const uint32_t platform = msg->params[2];
    // A CA import hands over just the name and the certificate; a key, password or type list in
    // the request is not passed on.
    if (IsCaKind(fileType)) {
        CertSrvImportInfo ca;
        ca.srcPath = parts.name;
        ca.srcPathLen = parts.nameLen;
        ca.certData = parts.cert;
        ca.certLen = parts.certLen;
        CertManagerCa *store = CaStore("import");
        return store != nullptr ? store->ImportCert(CertKindPair{fileType, platform}, ca) : CERT_ERR_FAIL;
    }
    // Static because the import info keeps its address, which must stay valid beyond the block
    // that sets it.
    static const uint32_t kManagerType = kSrvTypeArdenhall;
    CertSrvImportInfo info;
    info.srcPath = parts.name;
    info.srcPathLen = parts.nameLen;
    info.certData = parts.cert;
    info.certLen = parts.certLen;
    info.keyData = parts.key;
    info.keyLen = parts.keyLen;
    info.pwd = parts.pwd;
    info.pwdLen = parts.pwdLen;
    if (platform == 1u) {
        // The management platform's certificate serves its link and nothing else.
        info.srvTypes = &kManagerType;
        info.srvTypeNum = 1u;
    } else if (!parts.types.empty()) {
        // Reached only when the platform is not 1, so for platform 1 a type list in the request is
        // ignored. With three parsed types the store gets their address and the number 3; with
        // none, both fields keep their defaults.
        info.srvTypes = parts.types.data();
        info.srvTypeNum = static_cast<uint32_t>(parts.types.size());
    }
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    if (srv == nullptr) {
        return CERT_ERR_FAIL;
    }
    return srv->ImportCert(CertKindPair{fileType, platform}, &info);
}

}  // namespace

/* The inspection reads the paths of the last import; the password has no business there. */
void CertRecordImportPath(uint32_t fileType, const CertFilePathInfo &paths)
{
    // The wipe works on a copy, because the path import still needs the password in the caller's
    // structure after this call.
    CertFilePathInfo kept = paths;
    OPENSSL_cleanse(kept.keyPwd, sizeof(kept.keyPwd));
    ImportPathMemory &m = ImportPaths();
    std::lock_guard<std::mutex> lock(m.mu);
    // A later import of the same type replaces the entry: after two CA imports by path only the
    // second is remembered.
    m.byType[fileType] = kept;
}

// Afterwards CertLastImportPath returns false for each type until a path is recorded again.
void CertForgetImportPathsForTest()
{
    ImportPathMemory &m = ImportPaths();
    std::lock_guard<std::mutex> lock(m.mu);
    m.byType.clear();
}

// The entry is copied out under the lock, so the caller holds no reference into the map that a
// later import could change. When the type has no entry, *out is left as it was.
bool CertLastImportPath(uint32_t fileType, CertFilePathInfo *out)
{
    ImportPathMemory &m = ImportPaths();
    std::lock_guard<std::mutex> lock(m.mu);
    auto it = m.byType.find(fileType);
    if (it == m.byType.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

// Runs the checks of the three stores and then sends one event. The handlers that change
// certificates call it before they answer, also when the change failed. A store that cannot be had
// is skipped and its state stays CERT_OVERDUE_NO.
void CertCheckOverdueAndBroadcast()
{
    CERT_SRV_LOG(CERT_SRV_INFO, "timer cert check start");
    uint32_t srvState = CERT_OVERDUE_NO;
    uint32_t caState = CERT_OVERDUE_NO;
    uint32_t crlState = CERT_OVERDUE_NO;
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        srvState = srv->CheckOverdue(0u, true);
        (void)srv->CheckOverdue(1u, true);
    }
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        caState = ca->CheckOverdue(0u, true);
        (void)ca->CheckOverdue(1u, true);
    }
    if (CertManagerCrl *crl = CertManagerCrl::GetInstance()) {
        crlState = crl->CheckCrlOverdue(0u, true);
        (void)crl->CheckCrlOverdue(1u, true);
        // The search for missing CRLs runs for both 0 and 1 after the CRL expiry checks, and adds
        // nothing to the broadcast states.
        crl->FindMissingCrl(0u);
        crl->FindMissingCrl(1u);
    }
    // Service and CA states are merged into one, while the CRL state stays separate. Only the
    // results of the calls with 0 count here.
    const uint32_t certState = CertGetMultiOverdueType(srvState, caState);
    CERT_SRV_LOG(CERT_SRV_INFO, "timer cert check end, overdueState cert[%d] crl[%d]", static_cast<int>(certState),
                 static_cast<int>(crlState));
    // The event's data is two 32-bit words, 8 bytes in all: the certificate state first, then the
    // CRL state. Subscribers depend on this order.
    const uint32_t states[2] = {certState, crlState};
    // The return value is only logged, so a failed broadcast does not alter the answer of the
    // handler that called.
    const uint32_t ret = CertBroadcastEvent(CERT_EVENT_OVERDUE, states, sizeof(states));
    CERT_SRV_LOG(CERT_SRV_INFO, "cert overdue broadcast [%u]", ret);
}

void MsgImportCert(TagMsgBlock *msg)
{
    if (msg->paramNum != kImportParamNum) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import msg paramNum:%u|%d", msg->paramNum, static_cast<int>(kImportParamNum));
        // A request with the wrong word count may still carry a key, so its bytes are wiped on
        // this path too.
        WipeRequestData(msg);
        CertCheckOverdueAndBroadcast();
        CertSendPlainResult(msg, CERT_ERR_FAIL);
        return;
    }
    const uint32_t *w = msg->params;
    CERT_SRV_LOG(CERT_SRV_INFO,
                 "start import msgLen:%u,msgType:%u,certFileType:%u,platform:%u,fileBufLen:%u,keyLen:%u,typeNum:%u",
                 msg->dataLen, w[0], w[1], w[2], w[4], w[5], w[7]);
    // Zeroed so that a null address means no shared memory came with the request; the test below
    // and the release at the end rely on it.
    OsShmInfo shm{};
    CertRequestData data;
    uint32_t ret = CERT_ERR_FAIL;
    if (CertGetMsgData(msg, &shm, &data) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import data null");
    } else {
        auto *bytes = const_cast<uint8_t *>(data.data);
        ret = ImportFromData(msg, bytes, data.len);
        // Data that came through shared memory is a second place holding the key, which the wipe
        // of the message does not reach. It is cleared only after ImportFromData has returned,
        // since that call reads the bytes.
        if (shm.addr != nullptr) {
            OPENSSL_cleanse(shm.addr, shm.size);
            CertWipeCheckRun(shm.addr, shm.size);
        }
    }
    WipeRequestData(msg);
    CertCheckOverdueAndBroadcast();
    if (OsMsgSynSendResp(msg, &ret, sizeof(ret)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send import resp fail.");
    }
    // The release comes last and runs after a failed import or a failed send as well.
    CertShmRelease(&shm);
}

// A selector that does not parse leaves CERT_ERR_FAIL in place; the expiry check and the answer
// follow all the same.
void MsgDeleteCert(TagMsgBlock *msg)
{
    CertDeleteSelector selector{};
    CertId id{};
    uint32_t ret = CERT_ERR_FAIL;
    if (ParseDeleteMsgData(static_cast<const uint8_t *>(msg->data), msg->dataLen, &selector, &id) == 0u) {
        if (IsCaKind(selector.kind)) {
            CertManagerCa *ca = CaStore("delete");
            ret = ca != nullptr ? ca->DeleteCert(CertKindPair{selector.kind, selector.platform}, id) : CERT_ERR_FAIL;
        } else {
            CertManagerSrv *srv = CertManagerSrv::GetInstance();
            // The service store gets the whole selector, whereas the CA store needs only its kind
            // and platform.
            ret = srv != nullptr ? srv->DeleteCert(&selector, id) : CERT_ERR_FAIL;
        }
    }
    CertCheckOverdueAndBroadcast();
    CertSendPlainResult(msg, ret);
}

void MsgModifyCertFlag(TagMsgBlock *msg)
{
    CertId id{};
    uint32_t ret = CERT_ERR_FAIL;
    const auto *data = static_cast<const uint8_t *>(msg->data);
    // The length is compared with one full id record before the parser runs. Each failing step has
    // its own log line, and all of them fall through to the common check and answer below.
    if (data == nullptr || msg->dataLen < kCertIdRecordLen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "modify certId null");
    } else if (ParseCertIdMsgData(data, msg->dataLen, &id) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "modify cert flag: check certId failed");
    } else if (msg->paramNum <= 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "certId null");
    } else {
        CertManagerSrv *srv = CertManagerSrv::GetInstance();
        if (srv != nullptr) {
            // Word 0 goes to the store as it is; word 1 is reduced to a bool, so a value of 2 sets
            // the flag just as 1 does.
            ret = srv->ModifyCertFlagById(id, msg->params[0], msg->params[1] != 0u, false);
        }
    }
    CertCheckOverdueAndBroadcast();
    CertSendPlainResult(msg, ret);
}

void MsgGetCertNum(TagMsgBlock *msg)
{
    if (msg->paramNum <= 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert number: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // An absent store leaves the count at 0, which the caller cannot tell from an empty store.
    // Only a request with too few words gets CERT_ERR_FAIL.
    uint32_t count = 0;
    if (IsCaKind(msg->params[0])) {
        if (CertManagerCa *ca = CaStore("get cert number")) {
            count = ca->GetCertNum(msg->params[1]);
        }
    } else if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        count = srv->GetCertNum(msg->params[1]);
    }
    CertSendPlainResult(msg, count);
}

void MsgGetCertList(TagMsgBlock *msg)
{
    if (msg->paramNum <= 2u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert list: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // The reply has a fixed length whatever the number of entries. Zeroed memory makes the unused
    // entries go out as zeros.
    auto *rsp = static_cast<uint8_t *>(std::calloc(1u, kListRspLen));
    if (rsp == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert list: malloc fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertListInfo list{};
    // Word 2 is the caller's limit, cut to kListMaxNum so that the store is not asked for more
    // entries than that.
    list.num = msg->params[2] < kListMaxNum ? msg->params[2] : kListMaxNum;
    // The first 8 bytes are kept for the two head words, the result and the count, which are
    // written once the store has answered.
    list.entries = rsp + 8u;
    uint32_t ret = CERT_ERR_FAIL;
    if (IsCaKind(msg->params[0])) {
        CertManagerCa *ca = CaStore("get cert list");
        if (ca != nullptr) {
            ret = ca->GetCertList(msg->params[1], &list);
        } else {
            list.num = 0u;
        }
    } else if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        ret = srv->GetCertList(msg->params[1], &list);
    }
    const uint32_t head[2] = {ret, list.num};
    std::memcpy(rsp, head, sizeof(head));
    // The full length is sent even when the list failed or is short, so the receiver must go by
    // the count in the head.
    if (OsMsgSynSendResp(msg, rsp, kListRspLen) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail.");
    }
    OPENSSL_cleanse(rsp, kListRspLen);
    CertWipeCheckRun(rsp, kListRspLen);
    std::free(rsp);
}

namespace {

/* The size of a certificate in the service store, else in the CA store; *fromCa tells which. */
uint32_t CertSizeOf(const CertId &id, bool *fromCa)
{
    *fromCa = false;
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    const uint32_t n = srv != nullptr ? srv->GetCertSize(id) : 0u;
    // A size of 0 means the service store does not hold the id, and only then is the CA store
    // asked. For an id in both, the service store's certificate wins.
    if (n != 0u) {
        return n;
    }
    CertManagerCa *ca = CertManagerCa::GetInstance();
    *fromCa = ca != nullptr;
    // *fromCa says that the CA store was asked, not that it holds the id: an id found nowhere
    // gives 0 with *fromCa set.
    return ca != nullptr ? ca->GetCertSize(id) : 0u;
}

}  // namespace

// An id that does not parse answers 0, the same as a certificate that neither store holds.
void MsgGetCertSize(TagMsgBlock *msg)
{
    CertId id{};
    uint32_t size = 0;
    if (ParseCertIdMsgData(static_cast<const uint8_t *>(msg->data), msg->dataLen, &id) == 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "get cert size start:%s", id.issuer);
        bool fromCa = false;
        size = CertSizeOf(id, &fromCa);
        CERT_SRV_LOG(CERT_SRV_INFO, "get cert size end:%s %u", id.issuer, size);
    }
    CertSendPlainResult(msg, size);
}

void MsgExportCert(TagMsgBlock *msg)
{
    const auto *data = static_cast<const uint8_t *>(msg->data);
    CertId id{};
    if (data == nullptr || msg->dataLen < kCertIdRecordLen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "export cert: certId msg err %u", msg->dataLen);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    if (ParseCertIdMsgData(data, msg->dataLen, &id) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "export cert: certId error");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "export cert start:%u|%u|%s", id.issuerLen, id.snLen, id.issuer);
    bool fromCa = false;
    const uint32_t n = CertSizeOf(id, &fromCa);
    // Tested before the head length is added, so the sum and the allocation below stay bounded.
    if (n > CERT_BUF_MAX_LEN) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // For n of 1200 the reply is the head plus 1200 bytes. For n of 0 it is the head alone,
    // carrying CERT_ERR_FAIL and length 0.
    const uint32_t total = CERT_RSP_HEAD_LEN + n;
    auto *rsp = static_cast<uint8_t *>(std::calloc(1u, total));
    if (rsp == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "export cert: malloc fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // The store writes straight behind the head, so the certificate is not copied a second time; n
    // tells it the room.
    CertBuf buf{rsp + CERT_RSP_HEAD_LEN, n};
    uint32_t ret = CERT_ERR_FAIL;
    if (n != 0u && fromCa) {
        // fromCa is set only when CertSizeOf has just obtained a non-null CA store.
        ret = CertManagerCa::GetInstance()->ExportCert(id, &buf);
    } else if (n != 0u) {
        CertManagerSrv *srv = CertManagerSrv::GetInstance();
        ret = srv != nullptr ? srv->ExportCert(id, &buf) : CERT_ERR_FAIL;
    }
    // The second word is the exported length, forced to 0 on failure. The whole buffer is sent
    // either way, so the receiver must read the result and the length before the data.
    const uint32_t head[3] = {ret, ret == 0u ? buf.len : 0u, 0u};
    std::memcpy(rsp, head, sizeof(head));
    const uint32_t sendRet = OsMsgSynSendResp(msg, rsp, total);
    CERT_SRV_LOG(CERT_SRV_INFO, "send resp len:%u ret: 0x%x", total, sendRet);
    // The reply may hold an exported certificate, so it is cleared before the memory goes back to
    // the heap.
    OPENSSL_cleanse(rsp, total);
    std::free(rsp);
}

void MsgSetAlarmFlag(TagMsgBlock *msg)
{
    // A word that was not sent counts as 0, so a request with one word sets the kind and turns the
    // alarm off.
    const uint32_t kind = msg->paramNum > 0u ? msg->params[0] : 0u;
    const uint32_t platform = AlarmStorePlatform(msg->paramNum > 1u ? msg->params[1] : 0u);
    const bool alarm = msg->paramNum > 2u && msg->params[2] != 0u;
    std::string text;
    // Unreadable text returns at once, without the expiry check and event, because no store has
    // been touched yet.
    if (ParseAlarmText(static_cast<const uint8_t *>(msg->data), msg->dataLen, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "strcpy_s err");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgSetAlarmFlag certid [%s] isAlarm [%d]", text.c_str(), alarm ? 1 : 0);
    // A kind other than the three below keeps this value; the check and event still run before it
    // is answered.
    uint32_t ret = CERT_ERR_FAIL;
    if (kind == CERT_FILE_TYPE_SERVER) {
        // Every service certificate lives in one map, whatever the platform.
        (void)platform;
        CertManagerSrv *srv = CertManagerSrv::GetInstance();
        ret = srv != nullptr ? srv->SetAlarmFlag(text, alarm) : CERT_ERR_FAIL;
    } else if (kind == CERT_FILE_TYPE_CA) {
        CertManagerCa *ca = CaStore("set alarm");
        ret = ca != nullptr ? ca->SetAlarmFlag(platform, text, alarm) : CERT_ERR_FAIL;
    } else if (kind == CERT_FILE_TYPE_CRL) {
        CertManagerCrl *crl = CertManagerCrl::GetInstance();
        ret = crl != nullptr ? crl->SetCrlAlarmFlag(platform, text, alarm) : CERT_ERR_FAIL;
    }
    CertCheckOverdueAndBroadcast();
    CertSendRspResult(msg, ret);
}

void MsgProcessImportCertByPath(TagMsgBlock *msg)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgProcessImportCertByPath start!");
    uint32_t ret = CERT_ERR_FAIL;
    if (msg->paramNum != kImportByPathParamNum || msg->data == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import msg paramNum:%u|%d", msg->paramNum,
                     static_cast<int>(kImportByPathParamNum));
    } else {
        const uint32_t fileType = msg->params[0];
        CERT_SRV_LOG(CERT_SRV_INFO, "start import msgLen:%u,certFileType:%u,platform:%u,typeNum:%u", msg->dataLen,
                     fileType, msg->params[1], msg->params[2]);
        // The nothrow form turns a failed allocation into a null that is answered as an error. The
        // parentheses give the structure its initial values before the parser fills it.
        auto *paths = new (std::nothrow) CertFilePathInfo();
        CertImportSelector selector{};
        if (paths == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cpy import info fail:%d,cpyLen:%u", -1, msg->dataLen);
        } else if (ParseImportPathMsgData(static_cast<const uint8_t *>(msg->data), msg->dataLen, paths,
                                          selector.types) == 0u) {
            // Recorded before the import runs, so the path is remembered whatever the store's
            // result is.
            CertRecordImportPath(fileType, *paths);
            selector.kind = fileType;
            selector.platform = msg->params[1];
            selector.typeNum = msg->params[2];
            // The name is a fixed array, so the scan stops at its size even if no NUL is found.
            const std::string path(paths->certFileName, strnlen(paths->certFileName, sizeof(paths->certFileName)));
            // Tested ahead of the CA kind and the service store, which takes the kinds that
            // remain.
            if (fileType == CERT_FILE_TYPE_CRL) {
                CertManagerCrl *crl = CertManagerCrl::GetInstance();
                ret = crl != nullptr ? crl->ImportCrlByPath(CertKindPair{fileType, selector.platform}, path)
                                     : CERT_ERR_FAIL;
            } else if (IsCaKind(fileType)) {
                CertManagerCa *ca = CaStore("import by path");
                ret = ca != nullptr ? ca->ImportCertByPath(selector.platform, path) : CERT_ERR_FAIL;
            } else if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
                ret = srv->ImportCertByPath(selector, *paths);
            }
        }
        if (paths != nullptr) {
            // The structure carries the key password, so it is wiped whole before the delete. This
            // also happens when parsing failed, as part of it may already be filled.
            OPENSSL_cleanse(paths, sizeof(*paths));
            delete paths;
        }
    }
    // The message still holds the same password in its own bytes and is wiped separately, on the
    // failing paths too.
    WipeRequestData(msg);
    CertCheckOverdueAndBroadcast();
    if (OsMsgSynSendResp(msg, &ret, sizeof(ret)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send import resp fail.");
    }
}

}  // namespace cert
