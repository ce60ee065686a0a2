// Certificate operations: each checks its input, sends one request, reads the reply and
// copies into outputs that are wiped over their whole capacity first.
#include <stdlib.h>
#include <cstring>
#include <string.h>

#include "boundsafe.h"
#include "cert_client_internal.h"

namespace {

bool ValidSrvType(uint32_t srvType)
{
    return srvType >= CERT_SRV_TYPE_MIN && srvType <= CERT_SRV_TYPE_MAX;
}

bool ValidQueryType(const CertFileTypeInfo *type)
{
    return type != nullptr && type->certFileType <= CERT_FILE_TYPE_QUERY_MAX && type->platform <= CERT_PLATFORM_MAX;
}

// Sends and reads the first reply word; false when no reply with data came.
bool RequestWord(const char *task, uint32_t msgId, const void *data, uint32_t dataLen, const uint32_t *params,
                 uint32_t paramNum, uint32_t &word, uint32_t &sendRet)
{
    cert::RspHolder rsp;
    sendRet = CertSynSendMsg(task, msgId, data, dataLen, params, paramNum, rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        word = 0;
        return false;
    }
    return CertGetRspSize(rsp.Data(), rsp.Len(), &word) == 0u;
}

// Text of a certificate id field for a log line: never beyond its field.
int TextLen(const char *text, size_t field)
{
    return static_cast<int>(strnlen(text, field));
}

// The id-text answer of messages 9 and 38, copied into the wiped output.
uint32_t ReadCertIdReply(const cert::RspHolder &rsp, CertBuf *out)
{
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    uint32_t ret = CERT_ERR_FAIL;
    if (CertGetRspData(rsp.Data(), rsp.Len(), &payload, &payloadLen) == 0u && payloadLen < CERT_ID_OUT_LIMIT &&
        cert::CopyOut(out->buf, out->len, payload, payloadLen)) {
        CERT_LOG(CERT_LOG_INFO, "CertId = [%.*s]", static_cast<int>(strnlen(reinterpret_cast<char *>(out->buf),
                                                                             out->len)),
                 reinterpret_cast<char *>(out->buf));
        ret = CERT_OK;
    }
    CERT_LOG(CERT_LOG_INFO, "GetCertId certId ret:%u", ret);
    return ret;
}

bool ValidOut(const CertBuf *out)
{
    return out != nullptr && out->buf != nullptr && out->len != 0u;
}

void LogVerify(uint32_t ret, const CertVerifyResult *r)
{
    CertVerifyResult empty{};
    if (r == nullptr) {
        r = &empty;
    }
    CERT_LOG(CERT_LOG_INFO,
             "verify cert result:%u, issuerName:%.*s, expire:%llu, isPubKeyLenValid:%u, isSignAlgValid:%u, "
             "isRootCert:%u, isGmCert:%u, crlVerifyValid:%u, isPrivkeyPwdMatch:%u",
             ret, TextLen(r->issuerName, sizeof(r->issuerName)), r->issuerName,
             static_cast<unsigned long long>(r->expire), r->isPubKeyLenValid, r->isSignAlgValid, r->isRootCert,
             r->isGmCert, r->crlVerifyValid, r->isPrivkeyPwdMatch);
}

// Reads a reply block whose payload must lie inside the reply: 0 with the payload, the
// service's result when not 0, or 1.
uint32_t ReadBlock(const cert::RspHolder &rsp, const uint8_t *&payload, uint32_t &payloadLen)
{
    uint32_t len = rsp.Len();
    if (len < CERT_RSP_HEAD_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "rsp datalen err:%u", len);
        return CERT_ERR_FAIL;
    }
    const uint8_t *data = static_cast<const uint8_t *>(rsp.Data());
    CertRspHead head;
    std::memcpy(&head, data, sizeof(head));
    if (head.result != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "rsp result:%u", head.result);
        return head.result;
    }
    if (static_cast<uint64_t>(head.payloadLen) + CERT_RSP_HEAD_LEN > len) {
        CERT_LOG(CERT_LOG_ERROR, "rsp len err, respLen:%u, expect:%u|%lu", len, head.payloadLen,
                 static_cast<unsigned long>(CERT_RSP_HEAD_LEN));
        return CERT_ERR_FAIL;
    }
    payload = data + CERT_RSP_HEAD_LEN;
    payloadLen = head.payloadLen;
    return CERT_OK;
}

void WipeSrvFiles(CertSrvFiles *files)
{
    cert::Wipe(files->cert, files->certLen);
    cert::Wipe(files->key, files->keyLen);
    cert::Wipe(files->keyPwd, files->pwdLen);
}

} // namespace

extern "C" {

uint32_t VyraOmCertDelete(const CertFileTypeInfo *type, const CertId *certId)
{
    if (!ValidQueryType(type) || VyraOmCheckCertId(certId) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "error input type or certId");
        return CERT_ERR_INPUT;
    }
    uint8_t data[CERT_DELETE_DATA_LEN];
    std::memcpy(data, type, sizeof(*type));
    std::memcpy(data + sizeof(*type), certId, sizeof(*certId));
    uint32_t ret = CERT_ERR_FAIL;
    uint32_t sendRet = 0;
    if (!RequestWord(CERT_SERVER_MAIN_TASK, CERT_MSG_DELETE, data, sizeof(data), nullptr, 0u, ret, sendRet)) {
        ret = CERT_ERR_FAIL;
    }
    CERT_LOG(CERT_LOG_INFO, "del cert %u|%u|%s|%u|%u ret:%u", type->certFileType, type->platform, certId->issuer,
             certId->snLen, certId->is8021x, ret);
    return ret;
}

uint32_t VyraOmCertModifyFlag(const CertId *certId, uint32_t flag, uint32_t value)
{
    if (VyraOmCheckCertId(certId) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "error input certId");
        return CERT_ERR_INPUT;
    }
    uint32_t params[2] = {flag, value};
    uint32_t ret = CERT_ERR_FAIL;
    uint32_t sendRet = 0;
    if (!RequestWord(CERT_SERVER_MAIN_TASK, CERT_MSG_MODIFY_FLAG, certId, sizeof(*certId), params, 2u, ret,
                     sendRet)) {
        ret = CERT_ERR_FAIL;
    }
    CERT_LOG(CERT_LOG_INFO, "mdy cert:%s|%u|%u flag:%u|%u ret:%u", certId->issuer, certId->snLen, certId->is8021x,
             flag, value, ret);
    return ret;
}

uint32_t VyraOmCertGetCertNum(const CertFileTypeInfo *type)
{
    if (!ValidQueryType(type)) {
        CERT_LOG(CERT_LOG_ERROR, "error input type is null");
        return CERT_ERR_FAIL;
    }
    uint32_t params[2] = {type->certFileType, type->platform};
    uint32_t num = 0;
    uint32_t sendRet = 0;
    if (!RequestWord(CERT_SERVER_MAIN_TASK, CERT_MSG_GET_NUM, nullptr, 0u, params, 2u, num, sendRet)) {
        num = 0;
    }
    CERT_LOG(CERT_LOG_INFO, "certType %u|%u num is %u", type->certFileType, type->platform, num);
    return num;
}

uint32_t VyraOmCertGetList(const CertFileTypeInfo *type, CertListInfo *list)
{
    if (!ValidQueryType(type) || list == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "input is null");
        return CERT_ERR_FAIL;
    }
    if (list->num == 0u || list->entries == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input:%u", list->num);
        return CERT_ERR_FAIL;
    }
    uint32_t room = list->num;
    uint32_t params[3] = {type->certFileType, type->platform, room};
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_GET_LIST, nullptr, 0u, params, 3u, rsp.Slot());
    const uint64_t capacity = static_cast<uint64_t>(room) * CERT_LIST_ENTRY_LEN;
    cert::Wipe(list->entries, capacity);
    list->num = 0;
    uint32_t len = rsp.Len();
    if (sendRet != OS_MSG_OK || len < 2u * sizeof(uint32_t)) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
        return CERT_ERR_FAIL;
    }
    const uint8_t *data = static_cast<const uint8_t *>(rsp.Data());
    uint32_t result;
    uint32_t count;
    std::memcpy(&result, data, sizeof(result));
    std::memcpy(&count, data + 4, sizeof(count));
    // As many entries as the caller has room for and the reply really carries.
    uint32_t carried = (len - 8u) / CERT_LIST_ENTRY_LEN;
    uint32_t n = count < room ? count : room;
    n = n < carried ? n : carried;
    if (n != 0u) {
        errno_t err = memcpy_s(list->entries, capacity, data + 8, static_cast<size_t>(n) * CERT_LIST_ENTRY_LEN);
        if (err != EOK) {
            CERT_LOG(CERT_LOG_ERROR, "cpy fail:%d", err);
            return CERT_ERR_FAIL;
        }
    }
    list->num = n;
    CERT_LOG(CERT_LOG_INFO, "get cert %u|%u list num %u ret:%u", type->certFileType, type->platform, n, result);
    return result;
}

uint32_t VyraOmCertExpectedSize(const CertId *certId)
{
    if (VyraOmCheckCertId(certId) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "input certId is null");
        return CERT_ERR_FAIL;
    }
    uint32_t size = 0;
    uint32_t sendRet = 0;
    if (!RequestWord(CERT_SERVER_MAIN_TASK, CERT_MSG_EXPECTED_SIZE, certId, sizeof(*certId), nullptr, 0u, size,
                     sendRet)) {
        size = 0;
    }
    CERT_LOG(CERT_LOG_INFO, "cert:%s size:%u", certId->issuer, size);
    return size;
}

uint32_t VyraOmCertExport(const CertId *certId, CertBuf *out)
{
    if (VyraOmCheckCertId(certId) != 0u || !ValidOut(out)) {
        CERT_LOG(CERT_LOG_ERROR, "error input certId is null");
        return CERT_ERR_FAIL;
    }
    CERT_LOG(CERT_LOG_INFO, "start export cert:%s|%u|%u buf %u", certId->issuer, certId->snLen, certId->is8021x,
             out->len);
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_EXPORT, certId, sizeof(*certId), nullptr, 0u, rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else {
        const uint8_t *payload = nullptr;
        uint32_t payloadLen = 0;
        if (CertGetRspData(rsp.Data(), rsp.Len(), &payload, &payloadLen) != 0u) {
            ret = CertGetRspResult(rsp.Data(), rsp.Len());
            ret = ret != 0u ? ret : CERT_ERR_FAIL;
        } else if (!cert::CopyOut(out->buf, out->len, payload, payloadLen)) {
            CERT_LOG(CERT_LOG_ERROR, "cpy fail src:%u,dest:%u,ret:%d", payloadLen, out->len, -1);
        } else {
            out->len = payloadLen;
            ret = CERT_OK;
        }
    }
    CERT_LOG(CERT_LOG_INFO, "export cert:%s|%u|%u ret:%u", certId->issuer, certId->snLen, certId->is8021x, ret);
    return ret;
}

uint32_t VyraOmCertGetExpectedSrvCertSize(uint32_t srvType, uint32_t sizes[3])
{
    if (!ValidSrvType(srvType) || sizes == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input srvType:0x%x", srvType);
        return CERT_ERR_FAIL;
    }
    sizes[0] = sizes[1] = sizes[2] = 0;
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_SRV_CERT_SIZE, nullptr, 0u, &srvType, 1u,
                                      rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    if (sendRet != OS_MSG_OK || rsp.Len() < CERT_SRV_SIZE_RSP_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x, len:%u", sendRet, rsp.Len());
    } else {
        const uint8_t *data = static_cast<const uint8_t *>(rsp.Data());
        std::memcpy(&ret, data, sizeof(ret));
        std::memcpy(sizes, data + 3u * sizeof(uint32_t), 3u * sizeof(uint32_t));
    }
    CERT_LOG(CERT_LOG_INFO, "cert:0x%x ret:%u size:%u|%u|%u", srvType, ret, sizes[0], sizes[1], sizes[2]);
    return ret;
}

uint32_t VyraOmCertGetServiceCert(uint32_t srvType, CertSrvFiles *files)
{
    if (!ValidSrvType(srvType) || files == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input srvType:0x%x", srvType);
        return CERT_ERR_FAIL;
    }
    if (files->cert == nullptr || files->certLen == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "error input certFile:len:%u", files->certLen);
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_SRV_CERT, nullptr, 0u, &srvType, 1u,
                                      rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else if ((ret = ReadBlock(rsp, payload, payloadLen)) == CERT_OK) {
        CertSrvFilesHead head{};
        if (payloadLen < sizeof(head)) {
            CERT_LOG(CERT_LOG_ERROR, "rspInfo len err, rspInfoLen:%u, expect:%u|%u|%u", payloadLen, 0u, 0u, 0u);
            ret = CERT_ERR_FAIL;
        } else {
            std::memcpy(&head, payload, sizeof(head));
            const uint32_t lens[3] = {head.certLen, head.keyLen, head.pwdLen};
            uint64_t need = static_cast<uint64_t>(lens[0]) + lens[1] + lens[2] + sizeof(head);
            const uint8_t *part = payload + sizeof(head);
            if (need > payloadLen) {
                CERT_LOG(CERT_LOG_ERROR, "rspInfo len err, rspInfoLen:%u, expect:%u|%u|%u", payloadLen, lens[0],
                         lens[1], lens[2]);
                ret = CERT_ERR_FAIL;
            } else {
                bool ok = cert::CopyOut(files->cert, files->certLen, part, lens[0]);
                part += lens[0];
                if (ok && files->key != nullptr && files->keyLen != 0u && lens[1] != 0u) {
                    ok = cert::CopyOut(files->key, files->keyLen, part, lens[1]);
                }
                part += lens[1];
                if (ok && files->keyPwd != nullptr && files->pwdLen != 0u && lens[2] != 0u) {
                    ok = cert::CopyOut(reinterpret_cast<uint8_t *>(files->keyPwd), files->pwdLen, part, lens[2]);
                }
                if (!ok) {
                    CERT_LOG(CERT_LOG_ERROR, "cpy srv cert data fail");
                    WipeSrvFiles(files);
                    ret = CERT_ERR_FAIL;
                } else {
                    CERT_LOG(CERT_LOG_INFO, "get srv cert success %u %u %u", lens[0], lens[1], lens[2]);
                }
            }
        }
    }
    CERT_LOG(CERT_LOG_INFO, "get srv cert:0x%x ret:%u", srvType, ret);
    return ret;
}

uint32_t VyraOmCertGetCertIdSSL(uint32_t key, CertBuf *out)
{
    if (out == nullptr || out->buf == nullptr || out->len == 0u) {
        if (out == nullptr) {
            CERT_LOG(CERT_LOG_ERROR, "error input is null");
        } else {
            CERT_LOG(CERT_LOG_ERROR, "error input certBuf:%u", out->len);
        }
        CERT_LOG(CERT_LOG_ERROR, "GetCertId: input is null");
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_GET_CERT_ID_SSL, nullptr, 0u, &key, 1u,
                                      rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
        CERT_LOG(CERT_LOG_INFO, "GetCertId certId ret:%u", CERT_ERR_FAIL);
        return CERT_ERR_FAIL;
    }
    return ReadCertIdReply(rsp, out);
}

uint32_t VyraOmCertGetCertId(const CertBuf *cert, CertBuf *out)
{
    if (cert == nullptr || out == nullptr || cert->buf == nullptr || cert->len == 0u || out->buf == nullptr ||
        out->len == 0u) {
        if (cert != nullptr && out != nullptr) {
            CERT_LOG(CERT_LOG_ERROR, "error input certBuf:%u", cert->len);
        } else {
            CERT_LOG(CERT_LOG_ERROR, "error input is null");
        }
        CERT_LOG(CERT_LOG_ERROR, "GetCertId: input is null");
        return CERT_ERR_FAIL;
    }
    if (out->len >= CERT_ID_OUT_LIMIT) {
        CERT_LOG(CERT_LOG_ERROR, "GetCertId: input splice certId len error %u", out->len);
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    if (cert::CertSendBufToServer(cert, CERT_MSG_GET_CERT_ID, rsp) != 0u) {
        CERT_LOG(CERT_LOG_INFO, "GetCertId certId ret:%u", CERT_ERR_FAIL);
        return CERT_ERR_FAIL;
    }
    return ReadCertIdReply(rsp, out);
}

uint32_t VyraOmCertGetCaCertSizeByCertBuffer(const CertBuf *cert)
{
    cert::RspHolder rsp;
    uint32_t size = 0;
    if (cert::CertSendBufToServer(cert, CERT_MSG_CA_SIZE_BY_BUF, rsp) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "GetCaCertSizeByCertBuffer: send buf to server fail");
        return 0u;
    }
    (void)CertGetRspSize(rsp.Data(), rsp.Len(), &size);
    CERT_LOG(CERT_LOG_INFO, "GetCaCertSizeByCertBuffer ret:%u", size);
    return size;
}

uint32_t VyraOmCertGetCaCertByCertBuffer(const CertBuf *cert, CertBuf *out)
{
    if (cert == nullptr || out == nullptr || cert->buf == nullptr || out->buf == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "GetCaCertByCertBuffer: error input is null");
        return CERT_ERR_FAIL;
    }
    if (cert->len > CERT_BUF_MAX_LEN || out->len > CERT_BUF_MAX_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "get ca cert by cert buf: error certLen %u or caLen %u", cert->len, out->len);
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    uint32_t ret = CERT_ERR_FAIL;
    if (cert::CertSendBufToServer(cert, CERT_MSG_CA_BY_BUF, rsp) == 0u) {
        const uint8_t *payload = nullptr;
        uint32_t payloadLen = 0;
        if (CertGetRspData(rsp.Data(), rsp.Len(), &payload, &payloadLen) != 0u) {
            ret = CERT_ERR_FAIL;
        } else if (payloadLen > CERT_BUF_MAX_LEN) {
            CERT_LOG(CERT_LOG_ERROR, "get ca cert by cert buf: error rsp caLen %u", payloadLen);
        } else if (!cert::CopyOut(out->buf, out->len, payload, payloadLen)) {
            CERT_LOG(CERT_LOG_ERROR, "cpy fail src:%u,dest:%u,ret:%d", payloadLen, out->len, -1);
        } else {
            ret = CERT_OK;
        }
    }
    CERT_LOG(CERT_LOG_INFO, "GetCaCertByCertBuffer certId ret:%u", ret);
    return ret;
}

uint32_t VyraOmCertCheck(void)
{
    uint32_t state = cert::RequestOverdueState(CERT_MSG_CHECK);
    CERT_LOG(CERT_LOG_INFO, "cert overdue status:%u(0-yes,1-will,2-will_yes,3-no)", state);
    return state;
}

uint32_t VyraOmCertGetVersion(char *buf, uint32_t size)
{
    if (buf == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "versionBuf null");
        return CERT_ERR_FAIL;
    }
    if (size == 0u || size > CERT_VERSION_BUF_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "versionBuf invalid, bufLen[%u]", size);
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_GET_VERSION, nullptr, 0u, nullptr, 0u,
                                      rsp.Slot());
    if (sendRet != OS_MSG_OK || !rsp.HasData()) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:%d", static_cast<int>(sendRet));
        return CERT_ERR_FAIL;
    }
    const char *text = static_cast<const char *>(rsp.Data());
    size_t n = strnlen(text, rsp.Len());
    n = n < size - 1u ? n : size - 1u;
    cert::Wipe(buf, size);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    CERT_LOG(CERT_LOG_INFO, "VyraOmCertGetVersion version: %s", buf);
    return CERT_OK;
}

uint32_t VyraOmCertGetCAAndServerCertMaxChainNum(void)
{
    uint32_t num = 0;
    uint32_t sendRet = 0;
    if (!RequestWord(CERT_SERVER_MAIN_TASK, CERT_MSG_MAX_CHAIN_NUM, nullptr, 0u, nullptr, 0u, num, sendRet)) {
        num = 0;
    }
    return num;
}

uint32_t VyraOmCertSetCertCrlAlarm(const CertFileTypeInfo *type, const CertId *certId, uint8_t isAlarm)
{
    if (type == nullptr || certId == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input is null");
        return CERT_ERR_INPUT;
    }
    char text[CERT_ALARM_TEXT_LEN] = {0};
    int issuerLen = TextLen(certId->issuer, sizeof(certId->issuer));
    int snLen = TextLen(certId->sn, sizeof(certId->sn));
    int n = snprintf_s(text, sizeof(text), sizeof(text) - 1u, "%.*s%.*s", issuerLen, certId->issuer, snLen,
                       certId->sn);
    CERT_LOG(CERT_LOG_INFO,
             "VyraOmCertSetCertCrlAlarm enter type[%u], platform[%u] isAlarm[%u] issuer[%.*s], sn[%.*s], "
             "issuerSn[%s]",
             type->certFileType, type->platform, isAlarm, issuerLen, certId->issuer, snLen, certId->sn, text);
    if (n < 0) {
        CERT_LOG(CERT_LOG_ERROR, "sprintf_s err");
        return CERT_ERR_FAIL;
    }
    uint32_t params[3] = {type->certFileType, type->platform, isAlarm};
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_SET_ALARM, text, sizeof(text), params, 3u, rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
        return CERT_ERR_FAIL;
    }
    return CertGetRspResult(rsp.Data(), rsp.Len());
}

uint32_t VyraOmCertGetCertPath(uint32_t certFileType, uint32_t platform, uint32_t srvType, CertFilePathInfo *out)
{
    if (certFileType > CERT_FILE_TYPE_CRL) {
        CERT_LOG(CERT_LOG_ERROR, "error input certFileType:0x%x", certFileType);
        return CERT_ERR_FAIL;
    }
    if (platform != 1u && platform != 2u) {
        CERT_LOG(CERT_LOG_ERROR, "error input platform:0x%x", platform);
        return CERT_ERR_FAIL;
    }
    if ((certFileType == CERT_FILE_TYPE_SERVER && !ValidSrvType(srvType)) || out == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input srvType:0x%x", srvType);
        return CERT_ERR_FAIL;
    }
    uint32_t params[3] = {certFileType, platform, srvType};
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_GET_PATH, nullptr, 0u, params, 3u, rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else if ((ret = ReadBlock(rsp, payload, payloadLen)) == CERT_OK) {
        if (!cert::CopyOut(reinterpret_cast<uint8_t *>(out), sizeof(*out), payload, payloadLen)) {
            CERT_LOG(CERT_LOG_ERROR, "cpy srv cert data fail");
            ret = CERT_ERR_FAIL;
        }
    }
    CERT_LOG(CERT_LOG_INFO, "get cert:0x%x ret:%u", certFileType, ret);
    return ret;
}

uint32_t VyraOmCertVerify(const CertFilePathInfo *path, CertVerifyResult *result)
{
    if (path == nullptr || result == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "input param is NULL");
        LogVerify(CERT_ERR_INPUT, result);
        return CERT_ERR_INPUT;
    }
    if (path->certFileName[0] == '\0') {
        CERT_LOG(CERT_LOG_ERROR, "input cerFileName is NULL");
        LogVerify(CERT_ERR_INPUT, result);
        return CERT_ERR_INPUT;
    }
    std::memset(result, 0, sizeof(*result));
    uint32_t ret = CERT_ERR_FAIL;
    auto *req = static_cast<CertFilePathInfo *>(malloc(sizeof(CertFilePathInfo)));
    if (req == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "malloc fail");
        LogVerify(ret, result);
        return ret;
    }
    errno_t err = memcpy_s(req, sizeof(*req), path, sizeof(*path));
    if (err != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "cpy cert verify info fail:%d,cpyLen:%u", err,
                 static_cast<uint32_t>(sizeof(*path)));
        cert::Wipe(req, sizeof(*req));
        free(req);
        LogVerify(ret, result);
        return ret;
    }
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_VERIFY, req, sizeof(*req), nullptr, 0u,
                                      rsp.Slot());
    // The request copy carried the key password.
    cert::Wipe(req, sizeof(*req));
    free(req);
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else if (rsp.Len() < CERT_VERIFY_RSP_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "rsp datalen err:%u", rsp.Len());
    } else {
        const uint8_t *data = static_cast<const uint8_t *>(rsp.Data());
        std::memcpy(&ret, data, sizeof(ret));
        if (ret != 0u) {
            CERT_LOG(CERT_LOG_ERROR, "rsp result:%u", ret);
        }
        if (memcpy_s(result, sizeof(*result), data + CERT_RSP_HEAD_LEN, sizeof(*result)) != EOK) {
            CERT_LOG(CERT_LOG_ERROR, "cpy srv cert data fail");
            ret = CERT_ERR_FAIL;
        }
    }
    LogVerify(ret, result);
    return ret;
}

bool VyraOmCertGetServiceCap(uint32_t number)
{
    return number < CERT_SERVICE_CAP_NUM;
}

uint32_t VyraOmCertGetCapability(CertCapability *out)
{
    if (out == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input is null");
        return CERT_ERR_INPUT;
    }
    std::memset(out, 0, sizeof(*out));
    return CERT_OK;
}

} // extern "C"
