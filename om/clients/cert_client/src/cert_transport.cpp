// Request transport of the certificate client: the synchronous sender, the reply block
// readers, shared blocks made by the service, the buffer transfer, the certificate id
// checks and the combination of expiry states.
#include <cstring>
#include <string.h>

#include <atomic>

#include "boundsafe.h"
#include "cert_client_internal.h"

namespace {

std::atomic<uint32_t> g_syncTimeout{CERT_SYNC_TIMEOUT_MS};

uint32_t ReadWord(const void *data, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(data) + index * sizeof(uint32_t), sizeof(v));
    return v;
}

CertRspHead ReadHead(const void *data)
{
    CertRspHead head;
    std::memcpy(&head, data, sizeof(head));
    return head;
}

} // namespace

namespace cert {

uint32_t SyncTimeout()
{
    return g_syncTimeout.load();
}

bool CopyOut(uint8_t *out, uint32_t capacity, const uint8_t *payload, uint32_t payloadLen)
{
    Wipe(out, capacity);
    if (payloadLen > capacity) {
        return false;
    }
    if (payloadLen != 0u) {
        std::memcpy(out, payload, payloadLen);
    }
    return true;
}

uint32_t RequestOverdueState(uint32_t msgId)
{
    uint32_t state = CERT_OVERDUE_NO;
    RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(msgId, nullptr, 0u, nullptr, 0u, rsp.Slot());
    if (sendRet == OS_MSG_OK && rsp.HasData()) {
        (void)CertGetRspSize(rsp.Data(), rsp.Len(), &state);
    }
    return state;
}

uint32_t CertCreateShmByServer(const char *reqName, uint32_t size, char *nameOut, uint32_t nameSize)
{
    uint32_t param = size;
    RspHolder rsp;
    uint32_t ret = CertSynSendMsgtoServer(CERT_MSG_CREATE_SHM, reqName, static_cast<uint32_t>(strlen(reqName)),
                                          &param, 1u, rsp.Slot());
    if (ret != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "create shmMem OsMsgSynSend fail:0x%x", ret);
        return 1u;
    }
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (CertGetRspData(rsp.Data(), rsp.Len(), &payload, &payloadLen) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "create shmMem by cert server fail");
        return 1u;
    }
    // The payload is the name, with or without its NUL.
    uint32_t textLen = static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(payload), payloadLen));
    if (textLen == 0u || textLen >= nameSize) {
        CERT_LOG(CERT_LOG_ERROR, "get certId shareMem: cpy fail %d, %u|%u", -1, textLen, nameSize);
        return 1u;
    }
    std::memcpy(nameOut, payload, textLen);
    nameOut[textLen] = '\0';
    CERT_LOG(CERT_LOG_INFO, "create shm from server success:%s", nameOut);
    return 0u;
}

bool ServerShm::Open(const char *prefix, uint32_t size)
{
    char reqName[CERT_SHM_REQ_NAME_LEN] = {0};
    if (VyraOmCertGetShmReqName(prefix, reqName, sizeof(reqName)) != 0u) {
        return false;
    }
    if (CertCreateShmByServer(reqName, size, name_, sizeof(name_)) != 0u) {
        return false;
    }
    OsShmInfo info{};
    if (OsSharememGetHandle(name_, &info) != 0) {
        CERT_LOG(CERT_LOG_ERROR, "get share mem fail:%s", name_);
        return false;
    }
    info_ = info;
    mapped_ = true;
    // The client relies on the block being at least as large as it asked for.
    if (info_.addr == nullptr || info_.size < size) {
        CERT_LOG(CERT_LOG_ERROR, "get share mem fail:%s", name_);
        Release();
        return false;
    }
    return true;
}

uint32_t ServerShm::NameSize() const
{
    return static_cast<uint32_t>(strnlen(name_, sizeof(name_)) + 1u);
}

void ServerShm::Release()
{
    if (!mapped_) {
        return;
    }
    Wipe(info_.addr, info_.size);
    (void)OsSharememFree(&info_);
    mapped_ = false;
    std::memset(&info_, 0, sizeof(info_));
}

uint32_t CertSendBufToServer(const CertBuf *certBuf, uint32_t msgId, RspHolder &rsp)
{
    if (certBuf == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "send buf to server: error input is null");
        return 1u;
    }
    if (certBuf->buf == nullptr || certBuf->len == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "send buf to server: error input certBuf:%u", certBuf->len);
        return 1u;
    }
    uint32_t ret;
    if (certBuf->len <= CERT_INLINE_MAX_LEN) {
        uint32_t param = 0;
        ret = CertSynSendMsg(CERT_SERVER_USE_TASK, msgId, certBuf->buf, certBuf->len, &param, 1u, rsp.Slot());
    } else {
        if (certBuf->len > CERT_BUF_MAX_LEN) {
            CERT_LOG(CERT_LOG_ERROR, "get certId shareMem: certBuf.len:%u is out of 1M", certBuf->len);
            CERT_LOG(CERT_LOG_ERROR, "send buf to server:copy buf to shmMem fail");
            return 1u;
        }
        ServerShm shm;
        if (!shm.Open(CERT_SHM_GET_CERT_ID_PREFIX, certBuf->len + 1u)) {
            CERT_LOG(CERT_LOG_ERROR, "send buf to server:copy buf to shmMem fail");
            return 1u;
        }
        if (memcpy_s(shm.Addr(), shm.Size(), certBuf->buf, certBuf->len) != EOK) {
            CERT_LOG(CERT_LOG_ERROR, "get certId shareMem:cpy fail");
            CERT_LOG(CERT_LOG_ERROR, "send buf to server:copy buf to shmMem fail");
            return 1u;
        }
        uint32_t param = 1;
        ret = CertSynSendMsg(CERT_SERVER_USE_TASK, msgId, shm.Name(), shm.NameSize(), &param, 1u, rsp.Slot());
        // The block is zeroed and released by shm's end, after the reply is in.
    }
    if (ret != OS_MSG_OK || !rsp.HasData()) {
        CERT_LOG(CERT_LOG_ERROR, "send buf to server: OsMsgSynSend fail 0x%x", ret);
        return 1u;
    }
    CERT_LOG(CERT_LOG_INFO, "send msg %u buf to server success", msgId);
    return 0u;
}

} // namespace cert

extern "C" {

uint32_t CertSynSendMsg(const char *recvTask, uint32_t msgId, const void *data, uint32_t dataLen,
                        const uint32_t *params, uint32_t paramNum, TagMsgBlock **resp)
{
    if (resp == nullptr) {
        return 1u;
    }
    *resp = nullptr;
    if (paramNum > CERT_PARAM_MAX || (paramNum != 0u && params == nullptr) || recvTask == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "send msg %u: error param num %u", msgId, paramNum);
        return 1u;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    msg.recvCpuId = 0;
    errno_t err = strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), CERT_SERVER_PROC_NAME);
    if (err == EOK) {
        err = strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), recvTask);
    }
    if (err != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "secure func failed, err = %d!", err);
        return static_cast<uint32_t>(err);
    }
    msg.data = const_cast<void *>(data);
    msg.dataLen = data != nullptr ? dataLen : 0u;
    msg.paramNum = paramNum;
    if (paramNum != 0u) {
        std::memcpy(msg.params, params, paramNum * sizeof(uint32_t));
    }
    return OsMsgSynSend(&msg, resp, cert::SyncTimeout());
}

uint32_t CertSynSendMsgtoServer(uint32_t msgId, const void *data, uint32_t dataLen, const uint32_t *params,
                                uint32_t paramNum, TagMsgBlock **resp)
{
    return CertSynSendMsg(CERT_SERVER_MAIN_TASK, msgId, data, dataLen, params, paramNum, resp);
}

void CertSynMsgRespFree(TagMsgBlock *resp)
{
    if (resp != nullptr) {
        // Replies may carry a private key and its clear password.
        if (resp->data != nullptr && resp->dataLen != 0u) {
            explicit_bzero(resp->data, resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
}

uint32_t CertGetRspResult(const void *data, uint32_t len)
{
    if (data == nullptr || len < CERT_RSP_HEAD_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "rsp data err:%u", data != nullptr ? len : 0u);
        return 1u;
    }
    uint32_t result = ReadHead(data).result;
    if (result != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "rsp result err");
    }
    return result;
}

uint32_t CertGetRspSize(const void *data, uint32_t len, uint32_t *value)
{
    if (value != nullptr) {
        *value = 0;
    }
    if (data == nullptr || value == nullptr || len < sizeof(uint32_t)) {
        CERT_LOG(CERT_LOG_ERROR, "rsp data err:%u", data != nullptr ? len : 0u);
        return 1u;
    }
    *value = ReadWord(data, 0);
    return 0u;
}

uint32_t CertGetRspData(const void *data, uint32_t len, const uint8_t **payload, uint32_t *payloadLen)
{
    if (payload != nullptr) {
        *payload = nullptr;
    }
    if (payloadLen != nullptr) {
        *payloadLen = 0;
    }
    if (data == nullptr || payload == nullptr || payloadLen == nullptr || len < CERT_RSP_HEAD_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "rsp data err:%u", data != nullptr ? len : 0u);
        return 1u;
    }
    CertRspHead head = ReadHead(data);
    if (head.result != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "rsp result err");
        return 1u;
    }
    uint32_t length = head.payloadLen;
    if (length >= 0xFFFFFFF4u || len < length + CERT_RSP_HEAD_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "err rspLen:%u, expect:%u|%lu", len, length,
                 static_cast<unsigned long>(CERT_RSP_HEAD_LEN));
        return 1u;
    }
    *payload = static_cast<const uint8_t *>(data) + CERT_RSP_HEAD_LEN;
    *payloadLen = length;
    return 0u;
}

uint32_t VyraOmCertCheckBuf(const char *text, uint32_t len, uint32_t maxLen)
{
    if (text == nullptr || len == 0u || len > maxLen) {
        CERT_LOG(CERT_LOG_ERROR, "check buf failed: error bufLen %u, maxLen %u", len, maxLen);
        return 1u;
    }
    // Never read beyond len + 1 characters: the text must end exactly at len.
    size_t actual = strnlen(text, static_cast<size_t>(len) + 1u);
    if (actual != len) {
        CERT_LOG(CERT_LOG_ERROR, "check buf failed: strlen %u not equal len %u", static_cast<uint32_t>(actual), len);
        return 1u;
    }
    return 0u;
}

uint32_t VyraOmCheckCertId(const CertId *certId)
{
    if (certId == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "check cert id failed: null input");
        return 1u;
    }
    if (VyraOmCertCheckBuf(certId->issuer, certId->issuerLen, CERT_ID_TEXT_MAX) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "check cert id failed: issuer error");
        return 1u;
    }
    if (VyraOmCertCheckBuf(certId->sn, certId->snLen, CERT_ID_TEXT_MAX) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "check cert id failed: sn error");
        return 1u;
    }
    return 0u;
}

uint32_t CertGetMultiOverdueType(uint32_t a, uint32_t b)
{
    if (a == CERT_OVERDUE_WILL_YES || b == CERT_OVERDUE_WILL_YES) {
        return CERT_OVERDUE_WILL_YES;
    }
    if ((a == CERT_OVERDUE_YES && b == CERT_OVERDUE_WILL) || (a == CERT_OVERDUE_WILL && b == CERT_OVERDUE_YES)) {
        return CERT_OVERDUE_WILL_YES;
    }
    return a < b ? a : b;
}

void CertSeamSetSyncTimeout(uint32_t ms)
{
    g_syncTimeout.store(ms != 0u ? ms : CERT_SYNC_TIMEOUT_MS);
}

} // extern "C"
