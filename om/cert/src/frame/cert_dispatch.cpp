/*
 * The one dispatcher of both tasks: the sender check, the handler maps, the three reply forms.
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include <openssl/crypto.h>

#include "cert_config.h"
#include "cert_frame.h"
#include "cert_requests.h"

namespace cert {
namespace {

using HandlerMap = std::map<uint32_t, CertMsgHandler>;

/* Each map is built by its task's own thread before the task's loop starts and only read after. */
HandlerMap &MainMap()
{
    // Being local to the function, the map is created at the first call and does not depend on the
    // order in which static objects of different files are set up.
    static HandlerMap map;
    return map;
}

HandlerMap &UseCertMap()
{
    static HandlerMap map;
    return map;
}

/* The first handler of an id stays. */
void AddHandler(HandlerMap &map, uint32_t id, CertMsgHandler handler)
{
    (void)map.emplace(id, handler);
}

/* Ids that have no handler in either task and are not logged on receipt. */
constexpr uint32_t kSilentId1 = 17u;
// Silent refers to the receipt line only: such a message still ends in the "handler is null" error
// and result 1.
constexpr uint32_t kSilentId2 = 18u;

}  // namespace

// Both tasks pass through this test. It looks at the user id alone; the sender's process name is
// used for the log and decides nothing.
bool CertSenderAllowed(uint32_t uid)
{
    return uid == CERT_UID_ROOT || uid == CERT_UID_SYSTEM;
}

// An id listed here is served by the main task only and is refused when sent to the other one.
void CertMainMsgMapInit()
{
    HandlerMap &map = MainMap();
    AddHandler(map, CERT_MSG_IMPORT, MsgImportCert);
    AddHandler(map, CERT_MSG_DELETE, MsgDeleteCert);
    AddHandler(map, CERT_MSG_MODIFY_FLAG, MsgModifyCertFlag);
    AddHandler(map, CERT_MSG_GET_NUM, MsgGetCertNum);
    AddHandler(map, CERT_MSG_GET_LIST, MsgGetCertList);
    AddHandler(map, CERT_MSG_EXPECTED_SIZE, MsgGetCertSize);
    AddHandler(map, CERT_MSG_EXPORT, MsgExportCert);
    AddHandler(map, CERT_MSG_CREATE_SHM, MsgCreateShareMem);
    AddHandler(map, CERT_MSG_SET_ALARM, MsgSetAlarmFlag);
    AddHandler(map, CERT_MSG_IMPORT_BY_PATH, MsgProcessImportCertByPath);
    AddHandler(map, CERT_MSG_CRL_IMPORT, MsgImportCrl);
    AddHandler(map, CERT_MSG_CRL_GET_NUM, MsgGetCrlNum);
    AddHandler(map, CERT_MSG_CRL_GET_LIST, MsgGetCrlList);
    AddHandler(map, CERT_MSG_CRL_EXPECTED_SIZE, MsgGetCrlSize);
    AddHandler(map, CERT_MSG_CRL_EXPORT, MsgExportCrl);
    AddHandler(map, CERT_MSG_CRL_DELETE, MsgDeleteCrl);
    AddHandler(map, CERT_MSG_CHECK, MsgGetCertOverdue);
    AddHandler(map, CERT_MSG_CHECK_CRL, MsgGetCrlOverdue);
    AddHandler(map, CERT_MSG_MAX_CHAIN_NUM, MsgGetMaxChainNum);
    AddHandler(map, CERT_MSG_DHP_IMPORT, MsgImportDhp);
    // This message and the next are posted by the service itself from cert_config.cpp and
    // addressed to the main task, so their entries have to stay in this map.
    AddHandler(map, CERT_MSG_CHECK_TIMER, MsgCheckTimer);
    AddHandler(map, CERT_MSG_THRESHOLD_CHANGED, MsgThresholdChanged);
    AddHandler(map, CERT_MSG_ZK_SRV_STARTED, MsgProcessZkSrvStarted);
    AddHandler(map, CERT_MSG_SET_SYS_STATE, MsgProcessSetSysState);
    AddHandler(map, CERT_MSG_DELETE_INITIAL, MsgDeleteInitialCert);
    AddHandler(map, CERT_MSG_ZUL_CERT_CHANGE, MsgProcessZULCertChange);
    AddHandler(map, CERT_MSG_CLOSE_GLOBAL_SIGN, MsgProcessCloseGlobalSignCACert);
    AddHandler(map, CERT_MSG_KEYM_SERVER_STARTED, MsgKeymServerStarted);
    AddHandler(map, CERT_MSG_KEYM_CLIENT_STARTED, MsgKeymClientStarted);
}

void CertUseCertMsgMapInit()
{
    HandlerMap &map = UseCertMap();
    AddHandler(map, CERT_MSG_SRV_CERT_SIZE, MsgGetSrvCertSize);
    AddHandler(map, CERT_MSG_SRV_CERT, MsgGetSrvCert);
    AddHandler(map, CERT_MSG_GET_CERT_ID, MsgGetCertId);
    AddHandler(map, CERT_MSG_GET_VERSION, MsgGetVersion);
    AddHandler(map, CERT_MSG_GET_PATH, MsgGetCertPath);
    AddHandler(map, CERT_MSG_VERIFY, MsgVerifyCert);
    AddHandler(map, CERT_MSG_DHP_EXPECTED_SIZE, MsgGetDhpSize);
    AddHandler(map, CERT_MSG_DHP_GET, MsgGetDhp);
    AddHandler(map, CERT_MSG_CA_SIZE_BY_BUF, MsgGetCaCertSizeByBuf);
    AddHandler(map, CERT_MSG_CA_BY_BUF, MsgGetCaCertByBuf);
}

// Checks the sender, then looks up and runs the handler in the map of the calling task. Result 1
// means that no handler ran, and no reply is sent from here in that case. Handlers return nothing,
// so 0 says only that one was called, not that the request succeeded.
uint32_t TaskMsgHandler(TagMsgBlock *msg, bool mainTask)
{
    if (msg == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "msg is nullptr!");
        return 1u;
    }
    // Comes before the lookup, so a refused sender reaches no handler and cannot tell from the
    // result whether the id exists.
    if (!CertSenderAllowed(msg->uid)) {
        // The name may fill its field without a NUL; the additional zeroed byte ends the string
        // for the log.
        char proc[OS_MSG_NAME_LEN + 1] = {0};
        std::memcpy(proc, msg->sendProcName, OS_MSG_NAME_LEN);
        CERT_SRV_LOG(CERT_SRV_ERR, "[TaskMsgHandler]Permission deny!");
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check srcPorcName[%s] uid:[%d] msgId:[%d], permission denied", proc,
                     static_cast<int>(msg->uid), static_cast<int>(msg->msgId));
        return 1u;
    }
    if (msg->msgId != kSilentId1 && msg->msgId != kSilentId2) {
        char proc[OS_MSG_NAME_LEN + 1] = {0};
        std::memcpy(proc, msg->sendProcName, OS_MSG_NAME_LEN);
        CERT_SRV_LOG(CERT_SRV_INFO, "recv msg id:0x%x from %s", msg->msgId, proc);
    }
    const HandlerMap &map = mainTask ? MainMap() : UseCertMap();
    // Uses find because the index operator would add an empty entry for each unknown id.
    auto it = map.find(msg->msgId);
    if (it == map.end() || it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "msg id:%u handler is null", msg->msgId);
        return 1u;
    }
    it->second(msg);
    return 0u;
}

// The shortest of the three reply forms, a single 4-byte word. A handler has to use the form its
// client reads, since the other two begin with a 12-byte head.
void CertSendPlainResult(TagMsgBlock *msg, uint32_t result)
{
    if (OsMsgSynSendResp(msg, &result, sizeof(result)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail[%u].", result);
    }
}

void CertSendRspResult(TagMsgBlock *msg, uint32_t result)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "rsp result : %u", result);
    // The same head as a data reply, with length 0, so a client can read both through one layout.
    const uint32_t words[3] = {result, 0u, 0u};
    if (OsMsgSynSendResp(msg, words, sizeof(words)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail[%u].", result);
    }
}

// Sends the head of result, length and 0, followed by the bytes. If the data is too long, missing
// or cannot be buffered, the client gets CERT_ERR_FAIL without data instead of no answer. Length 0
// is valid even with a null pointer and sends the head alone.
void CertSendRspData(TagMsgBlock *msg, uint32_t result, const uint8_t *bytes, uint32_t len)
{
    // Replies never exceed the client's largest buffer; the sum cannot wrap below that.
    if (len > CERT_BUF_MAX_LEN || (len != 0u && bytes == nullptr)) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // CERT_RSP_HEAD_LEN has to equal the 12 bytes of the three head words, or the data would
    // overlap the head or leave a gap; 100 bytes of data then make a reply of 112.
    const uint32_t total = CERT_RSP_HEAD_LEN + len;
    auto *buf = static_cast<uint8_t *>(std::malloc(total));
    if (buf == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send rsp data: malloc fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const uint32_t head[3] = {result, len, 0u};
    std::memcpy(buf, head, sizeof(head));
    if (len != 0u) {
        std::memcpy(buf + CERT_RSP_HEAD_LEN, bytes, len);
    }
    if (OsMsgSynSendResp(msg, buf, total) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail.");
    }
    // Replies may carry keys and passwords.
    OPENSSL_cleanse(buf, total);
    // Has to run between the wipe and the free, while the buffer still exists. The wipe uses
    // OPENSSL_cleanse because a compiler may drop a plain memset on memory that is about to be
    // freed.
    CertWipeCheckRun(buf, total);
    std::free(buf);
}

}  // namespace cert

// The two C entry points differ only in the flag that selects the handler map.
extern "C" int CertMainTaskMsgHandler(TagMsgBlock *msg)
{
    return static_cast<int>(cert::TaskMsgHandler(msg, true));
}

extern "C" int CertUseCertTaskMsgHandler(TagMsgBlock *msg)
{
    return static_cast<int>(cert::TaskMsgHandler(msg, false));
}
